// Fonts (DefineFont 1-3 and DefineFontInfo 1-2) and static text (DefineText 1-2).

#include "engine/swf/Decode.h"
#include "engine/swf/ShapeReader.h"

namespace swf {

namespace {

// Reads a length byte, then that many bytes, and drops any trailing NUL bytes.
std::string ReadName(ByteReader& r) {
    unsigned length = r.U8();
    auto bytes = r.Bytes(length);
    std::string name(bytes.begin(), bytes.end());
    // Names are often stored with their C terminator.
    while (!name.empty() && name.back() == '\0')
        name.pop_back();
    return name;
}

// A glyph's SHAPE from its offset to its end record. The next glyph's offset bounds it
// only when that offset is sound, so one damaged offset loses one glyph only.
bool ReadGlyph(std::span<const uint8_t> body, size_t begin, size_t next,
               std::vector<ShapeRecord>& out) {
    // Equal offsets mean an empty glyph, which counts as success.
    if (begin == next && begin <= body.size())
        return true; // a glyph without outline
    if (begin >= body.size())
        return false;
    // With offsets 10 then 5, or with a next offset past the body, the glyph is read up to the end
    // of the body instead.
    size_t end = next > begin && next <= body.size() ? next : body.size();
    ByteReader r(body.subspan(begin, end - begin));
    // Glyphs are read as version 1 shapes whatever the font version.
    return ReadShape(r, 1, out);
}

// The first offset also gives the table's size, because the first glyph follows the table: a first
// offset of 6 means 3 glyphs. All offsets are relative to the table's start.
bool DecodeFont1(const Tag& tag, DefineFont& out) {
    ByteReader r(tag.body);
    out.id = r.U16();
    const size_t tableStart = r.Position();
    uint16_t first = r.U16();
    if (r.Failed())
        return false;
    // A body holding only the id and a zero offset is a font with no glyphs.
    if (tag.body.size() == tableStart + 2 && first == 0)
        return true; // a font without glyphs
    size_t count = first / 2;
    if (count == 0 || count * 2 > tag.body.size() - tableStart)
        return false;
    std::vector<size_t> offsets{tableStart + first};
    for (size_t i = 1; i < count; ++i)
        offsets.push_back(tableStart + r.U16());
    // The end of the body closes the last glyph.
    offsets.push_back(tag.body.size());
    bool ok = r.Ok();
    out.glyphs.resize(count);
    for (size_t i = 0; i < count; ++i)
        ok = ReadGlyph(tag.body, offsets[i], offsets[i + 1], out.glyphs[i]) && ok;
    return ok;
}

bool DecodeFont23(const Tag& tag, DefineFont& out) {
    ByteReader r(tag.body);
    out.id = r.U16();
    uint8_t flags = r.U8();
    out.hasLayout = flags & 0x80;
    out.shiftJis = flags & 0x40;
    out.smallText = flags & 0x20;
    out.ansi = flags & 0x10;
    bool wideOffsets = flags & 0x08;
    // DefineFont3 is meant to have wide codes, but files do clear the flag and then store
    // narrow ones: the flag decides.
    out.wideCodes = flags & 0x04;
    out.italic = flags & 0x02;
    out.bold = flags & 0x01;
    out.languageCode = r.U8();
    out.name = ReadName(r);
    size_t count = r.U16();
    if (r.Failed())
        return false;
    const size_t tableStart = r.Position();
    const size_t offsetSize = wideOffsets ? 4 : 2;
    if (count == 0 && r.Remaining() < offsetSize)
        return true; // no glyphs and no tables at all
    // The table holds count glyph offsets plus one for the code table, each 2 or 4 bytes depending
    // on the flag. The whole table must fit before any of it is read.
    if ((count + 1) * offsetSize > r.Remaining())
        return false;
    std::vector<size_t> offsets;
    for (size_t i = 0; i <= count; ++i) // the glyph offsets, then the code table's
        offsets.push_back(tableStart + (wideOffsets ? r.U32() : r.U16()));
    bool ok = true;
    out.glyphs.resize(count);
    for (size_t i = 0; i < count; ++i)
        ok = ReadGlyph(tag.body, offsets[i], offsets[i + 1], out.glyphs[i]) && ok;

    // The codes start at the last offset and follow the order of the glyphs.
    if (!r.Seek(offsets[count]))
        return false;
    for (size_t i = 0; i < count && r.Ok(); ++i)
        out.codes.push_back(out.wideCodes ? r.U16() : r.U8());
    // Without layout, the tag ends after the codes.
    if (!out.hasLayout || r.Failed())
        return ok && r.Ok();

    out.ascent = r.U16();
    out.descent = r.U16();
    out.leading = r.S16();
    // The advance table must fit in full, while bounds and kerning stop at the first short read.
    if (count * 2 > r.Remaining())
        return false;
    for (size_t i = 0; i < count; ++i)
        out.advances.push_back(r.U16());
    for (size_t i = 0; i < count && r.Ok(); ++i)
        out.glyphBounds.push_back(ReadRect(r));
    size_t kernings = r.U16();
    for (size_t i = 0; i < kernings && r.Ok(); ++i) {
        KerningRecord k;
        // Kerning codes are 8 or 16 bits, chosen by the same flag as the code table.
        k.code1 = out.wideCodes ? r.U16() : r.U8();
        k.code2 = out.wideCodes ? r.U16() : r.U8();
        k.adjustment = r.S16();
        // A kerning record that is cut short is not kept.
        if (r.Ok())
            out.kerning.push_back(k);
    }
    return ok && r.Ok();
}

} // namespace

bool DecodeFont(const Tag& tag, DefineFont& out) {
    out = DefineFont{};
    // DefineFont2 and DefineFont3 share one layout; version records which tag it came from.
    switch (tag.code) {
    case TagCode::DefineFont:
        out.version = 1;
        return DecodeFont1(tag, out);
    case TagCode::DefineFont2:
        out.version = 2;
        return DecodeFont23(tag, out);
    case TagCode::DefineFont3:
        out.version = 3;
        return DecodeFont23(tag, out);
    default:
        return false;
    }
}

bool DecodeFontInfo(const Tag& tag, DefineFontInfo& out) {
    out = DefineFontInfo{};
    if (tag.code == TagCode::DefineFontInfo)
        out.version = 1;
    else if (tag.code == TagCode::DefineFontInfo2)
        out.version = 2;
    else
        return false;
    ByteReader r(tag.body);
    out.fontId = r.U16();
    out.name = ReadName(r);
    uint8_t flags = r.U8();
    out.smallText = flags & 0x20;
    out.shiftJis = flags & 0x10;
    out.ansi = flags & 0x08;
    out.italic = flags & 0x04;
    out.bold = flags & 0x02;
    out.wideCodes = flags & 0x01;
    if (out.version == 2)
        out.languageCode = r.U8();
    if (r.Failed())
        return false;
    // The rest of the body is the code table. With wide codes, an odd leftover byte makes the
    // result false: 5 bytes give 2 codes and then fail.
    while (r.Remaining() >= (out.wideCodes ? 2u : 1u))
        out.codes.push_back(out.wideCodes ? r.U16() : r.U8());
    return r.AtEnd();
}

bool DecodeText(const Tag& tag, DefineText& out) {
    out = DefineText{};
    if (tag.code == TagCode::DefineText)
        out.version = 1;
    else if (tag.code == TagCode::DefineText2)
        out.version = 2;
    else
        return false;
    ByteReader r(tag.body);
    out.id = r.U16();
    out.bounds = ReadRect(r);
    out.matrix = ReadMatrix(r);
    unsigned glyphBits = r.U8();
    unsigned advanceBits = r.U8();
    // Bit widths above 32 are refused.
    if (r.Failed() || glyphBits > 32 || advanceBits > 32)
        return false;
    while (r.Ok()) {
        uint8_t flags = r.U8();
        if (r.Failed())
            return false;
        if (flags == 0)
            return true; // the end of the records
        TextRecord rec;
        // Flag 0x08 brings both a font id and a height; they are stored apart, with the colour and
        // offsets between them.
        if (flags & 0x08)
            rec.fontId = r.U16();
        if (flags & 0x04)
            rec.color = out.version == 2 ? r.RgbaColor() : r.Rgb();
        if (flags & 0x01)
            rec.xOffset = r.S16();
        if (flags & 0x02)
            rec.yOffset = r.S16();
        if (flags & 0x08)
            rec.height = r.U16();
        unsigned count = r.U8();
        // Glyph entries are bit fields: glyphBits bits for the index, then advanceBits bits for a
        // signed advance.
        BitReader bits(r);
        for (unsigned i = 0; i < count && r.Ok(); ++i) {
            GlyphEntry g;
            g.index = bits.UB(glyphBits);
            g.advance = bits.SB(advanceBits);
            // A glyph is kept only when both of its fields were read whole.
            if (r.Ok())
                rec.glyphs.push_back(g);
        }
        if (r.Failed()) {
            out.records.push_back(std::move(rec)); // keep the glyphs that were whole
            return false;
        }
        out.records.push_back(std::move(rec));
    }
    return false;
}

bool DecodeTextSettings(const Tag& tag, uint16_t& textId, DefineEditText::Rendering& out) {
    out = {};
    if (tag.code != TagCode::CSMTextSettings)
        return false;
    ByteReader r(tag.body);
    textId = r.U16();
    const uint8_t flags = r.U8();
    // The top 2 bits are useFlashType and bits 3 to 5 are the grid fitting; the other bits are
    // skipped.
    out.useFlashType = flags >> 6;
    out.gridFit = (flags >> 3) & 7;
    out.thickness = r.Float();
    out.sharpness = r.Float();
    return r.Ok();
}

bool DecodeEditText(const Tag& tag, DefineEditText& out) {
    out = DefineEditText{};
    if (tag.code != TagCode::DefineEditText)
        return false;
    ByteReader r(tag.body);
    out.id = r.U16();
    out.bounds = ReadRect(r);
    uint8_t a = r.U8();
    uint8_t b = r.U8();
    out.wordWrap = a & 0x40;
    out.multiline = a & 0x20;
    out.password = a & 0x10;
    out.readOnly = a & 0x08;
    out.autoSize = b & 0x40;
    out.noSelect = b & 0x10;
    out.border = b & 0x08;
    out.wasStatic = b & 0x04;
    out.html = b & 0x02;
    out.useOutlines = b & 0x01;
    // Either a font id or a font class brings a font height, which is read after both.
    bool hasFont = a & 0x01, hasFontClass = b & 0x80;
    if (hasFont)
        out.fontId = r.U16();
    if (hasFontClass)
        out.fontClass = r.String();
    if (hasFont || hasFontClass)
        out.fontHeight = r.U16();
    if (a & 0x04)
        out.textColor = r.RgbaColor();
    if (a & 0x02)
        out.maxLength = r.U16();
    // The layout flag brings alignment, both margins, indent and leading, in that order.
    if (b & 0x20) {
        out.hasLayout = true;
        out.align = r.U8();
        out.leftMargin = r.U16();
        out.rightMargin = r.U16();
        out.indent = r.S16();
        out.leading = r.S16();
    }
    // The variable name is always present; the initial text is present only with flag 0x80 of the
    // first flags byte.
    out.variableName = r.String();
    if (a & 0x80)
        out.initialText = r.String();
    return r.Ok();
}

} // namespace swf
