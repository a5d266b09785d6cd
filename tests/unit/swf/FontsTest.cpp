// DefineFont 1-3, DefineFontInfo 1-2 and DefineText 1-2.

#include "engine/swf/Decode.h"
#include "tests/support/SwfBuilder.h"

#include <gtest/gtest.h>

using namespace swftest;

namespace {

// A glyph: a SHAPE with one fill bit, a move and a straight edge.
Bytes Glyph(int32_t dx) {
    Writer w;
    // The header byte 0x10 gives one fill-index bit and no line bits.
    w.U8(0x10);
    // A style change with move-to (0x01) and fill-style-1 (0x04) moves to 10, -100 using 8-bit
    // values, then picks fill 1 with a single bit.
    w.UB(0, 1), w.UB(0x01 | 0x04, 5), w.UB(8, 5), w.SB(10, 8), w.SB(-100, 8), w.UB(1, 1);
    // Next comes a straight edge. A count of 8 means 10-bit deltas, and with the general-line and
    // vertical flags clear only dx is stored, so dx must lie within -512 to 511.
    w.UB(1, 1), w.UB(1, 1), w.UB(8, 4), w.UB(0, 1), w.UB(0, 1), w.SB(dx, 10);
    // Six zero bits end the shape, and Align pads it to a byte.
    w.UB(0, 6);
    w.Align();
    return w.bytes;
}

// The body of a DefineFont2 or DefineFont3 with two glyphs, codes 'A' and 0x263A.
Bytes Font(bool wideOffsets, bool withLayout) {
    std::vector<Bytes> glyphs = {Glyph(100), Glyph(-200)};
    size_t offsetSize = wideOffsets ? 4 : 2;
    Writer w;
    w.U16(1);
    // Flag bits: 0x80 layout, 0x08 four-byte offsets, 0x04 wide codes, 0x02 italic.
    w.U8(uint8_t((withLayout ? 0x80 : 0) | (wideOffsets ? 0x08 : 0) | 0x04 | 0x02));
    w.U8(1);
    // The name length of 5 includes the terminating zero, which the decoder drops.
    w.U8(5), w.Append({'S', 'a', 'n', 's', 0});
    w.U16(2);
    // Offsets count from the start of the table. The table has one entry per glyph plus one for
    // the code table, so the first glyph starts after 3 entries: 6 bytes, or 12 when wide.
    size_t offset = offsetSize * 3;
    for (const Bytes& g : glyphs) {
        wideOffsets ? w.U32(uint32_t(offset)) : w.U16(uint16_t(offset));
        offset += g.size();
    }
    wideOffsets ? w.U32(uint32_t(offset)) : w.U16(uint16_t(offset));
    for (const Bytes& g : glyphs)
        w.Append(g);
    // Codes are two bytes each because the wide-codes flag is set.
    w.U16('A'), w.U16(0x263A);
    if (withLayout) {
        // Ascent, descent and leading, in that order.
        w.S16(900), w.S16(200), w.S16(-30);
        w.S16(500), w.U16(40000); // a wide advance reads as unsigned
        w.Rect(0, 400, -800, 0), w.Rect(10, 600, -700, 20);
        // One kerning pair with two-byte codes and an adjustment of -40.
        w.U16(1), w.U16('A'), w.U16(0x263A), w.S16(-40);
    }
    return w.bytes;
}

} // namespace

TEST(Fonts, DefineFontWithOffsetTable) {
    Bytes g0 = Glyph(100), g1 = Glyph(-200);
    Writer w;
    // DefineFont 1 stores no glyph count; the first offset, 4, divided by two bytes per entry
    // gives two glyphs.
    w.U16(2), w.U16(4), w.U16(uint16_t(4 + g0.size())), w.Append(g0), w.Append(g1);
    swf::DefineFont font;
    ASSERT_TRUE(swf::DecodeFont({10, 0, w.bytes}, font));
    EXPECT_EQ(font.id, 2);
    EXPECT_EQ(font.version, 1);
    ASSERT_EQ(font.glyphs.size(), 2u);
    ASSERT_EQ(font.glyphs[1].size(), 2u);
    EXPECT_EQ(font.glyphs[0][0].fillStyle1, 1u);
    EXPECT_EQ(font.glyphs[0][0].moveY, -100);
    EXPECT_EQ(font.glyphs[1][1].deltaX, -200);

    // An offset past the tag loses that glyph only.
    w.bytes[5] = 0x70;
    EXPECT_FALSE(swf::DecodeFont({10, 0, w.bytes}, font));
    ASSERT_EQ(font.glyphs.size(), 2u);
    EXPECT_EQ(font.glyphs[0].size(), 2u);
    EXPECT_TRUE(font.glyphs[1].empty());
}

TEST(Fonts, DefineFont2And3WithLayoutAndKerning) {
    struct Case {
        uint16_t code;
        bool wideOffsets, layout;
    } cases[] = {{48, false, true}, {48, true, false}, {75, true, true}, {75, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " wide " << c.wideOffsets);
        Bytes body = Font(c.wideOffsets, c.layout);
        swf::DefineFont font;
        ASSERT_TRUE(swf::DecodeFont({c.code, 0, body}, font));
        EXPECT_EQ(font.version, c.code == 75 ? 3 : 2);
        EXPECT_EQ(font.name, "Sans");
        EXPECT_TRUE(font.italic);
        EXPECT_FALSE(font.bold);
        EXPECT_TRUE(font.wideCodes);
        EXPECT_EQ(font.languageCode, 1);
        ASSERT_EQ(font.glyphs.size(), 2u);
        EXPECT_EQ(font.glyphs[1][1].deltaX, -200);
        EXPECT_EQ(font.codes, (std::vector<uint16_t>{'A', 0x263A}));
        EXPECT_EQ(font.hasLayout, c.layout);
        if (c.layout) {
            EXPECT_EQ(font.ascent, 900);
            EXPECT_EQ(font.leading, -30);
            EXPECT_EQ(font.advances, (std::vector<uint16_t>{500, 40000}));
            ASSERT_EQ(font.glyphBounds.size(), 2u);
            EXPECT_EQ(font.glyphBounds[1].yMax, 20);
            ASSERT_EQ(font.kerning.size(), 1u);
            EXPECT_EQ(font.kerning[0].code2, 0x263A);
            EXPECT_EQ(font.kerning[0].adjustment, -40);
        }
        // Cut anywhere, the decoder fails cleanly.
        for (size_t cut = 0; cut < body.size(); ++cut)
            EXPECT_FALSE(swf::DecodeFont({c.code, 0, std::span(body).first(cut)}, font)) << cut;
    }
}

TEST(Fonts, NarrowCodesEvenInDefineFont3) {
    // Files do write DefineFont3 with the wide-codes flag clear and one-byte codes.
    Writer w;
    // Font id 1, flags 0 (so codes are one byte), language 0, an empty name and one glyph.
    w.U16(1), w.U8(0), w.U8(0), w.U8(0), w.U16(1);
    Bytes g = Glyph(5);
    // Two offsets, then the glyph, then its single one-byte code.
    w.U16(4), w.U16(uint16_t(4 + g.size())), w.Append(g), w.U8('z');
    swf::DefineFont font;
    ASSERT_TRUE(swf::DecodeFont({75, 0, w.bytes}, font));
    EXPECT_FALSE(font.wideCodes);
    EXPECT_EQ(font.codes, (std::vector<uint16_t>{'z'}));
}

TEST(Fonts, FontInfoBothVersions) {
    Writer v1;
    // Id 3, then a name of length 4; flags 0x04 and 0x02 give italic and bold. Without wide codes,
    // each remaining byte is one code.
    v1.U16(3), v1.U8(4), v1.Append({'A', 'r', 'i', 'l'}), v1.U8(0x04 | 0x02), v1.U8('a'),
        v1.U8('b');
    swf::DefineFontInfo info;
    ASSERT_TRUE(swf::DecodeFontInfo({13, 0, v1.bytes}, info));
    EXPECT_EQ(info.fontId, 3);
    EXPECT_EQ(info.name, "Aril");
    EXPECT_TRUE(info.italic && info.bold && !info.wideCodes);
    EXPECT_EQ(info.codes, (std::vector<uint16_t>{'a', 'b'}));

    Writer v2;
    // Empty name, then flag 0x01 for wide codes, then language 2 and two-byte codes.
    v2.U16(3), v2.U8(0), v2.U8(0x01), v2.U8(2), v2.U16(0x3042), v2.U16(0x3044);
    ASSERT_TRUE(swf::DecodeFontInfo({62, 0, v2.bytes}, info));
    EXPECT_EQ(info.version, 2);
    EXPECT_EQ(info.languageCode, 2);
    EXPECT_EQ(info.codes, (std::vector<uint16_t>{0x3042, 0x3044}));
    // An odd trailing byte cannot form a two-byte code, so the decode fails.
    v2.U8(1); // half a code
    EXPECT_FALSE(swf::DecodeFontInfo({62, 0, v2.bytes}, info));
}

TEST(Fonts, TextRecordsWithGlyphAndAdvanceWidths) {
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        Writer w;
        // Text id 8 with bounds and a matrix translating by 40, 60.
        w.U16(8), w.Rect(0, 2000, 0, 400), w.Matrix(1, 0, 0, 1, 40, 60);
        // Each glyph entry holds a 3-bit index and a 9-bit advance.
        w.U8(3), w.U8(9); // glyph bits, advance bits
        // The style record's 0x80 bit marks it, and 0x08, 0x04 and 0x01 ask for font, colour and x
        // offset. Font 1, the colour, the x offset and then the height follow.
        w.U8(0x80 | 0x08 | 0x04 | 0x01), w.U16(1);
        // DefineText stores RGB and DefineText2 (code 33) stores RGBA.
        version == 2 ? w.Rgba({1, 2, 3, 4}) : w.Rgb({1, 2, 3});
        w.S16(-20), w.U16(240), w.U8(2);
        // Two entries of 3 + 9 bits fill exactly three bytes; 200 and -100 both fit in 9 signed
        // bits.
        w.UB(5, 3), w.SB(200, 9), w.UB(7, 3), w.SB(-100, 9);
        // The second record sets only the y offset (0x02), so fontId stays empty.
        w.U8(0x80 | 0x02), w.S16(300), w.U8(1), w.UB(1, 3), w.SB(0, 9);
        // A zero byte ends the record list.
        w.U8(0);
        swf::DefineText text;
        ASSERT_TRUE(swf::DecodeText({uint16_t(version == 1 ? 11 : 33), 0, w.bytes}, text));
        EXPECT_EQ(text.id, 8);
        EXPECT_EQ(text.matrix.ty, 60);
        ASSERT_EQ(text.records.size(), 2u);
        const auto& r0 = text.records[0];
        EXPECT_EQ(r0.fontId, 1);
        EXPECT_EQ(r0.color, (swf::Rgba{1, 2, 3, uint8_t(version == 2 ? 4 : 255)}));
        EXPECT_EQ(r0.xOffset, -20);
        EXPECT_FALSE(r0.yOffset);
        EXPECT_EQ(r0.height, 240);
        ASSERT_EQ(r0.glyphs.size(), 2u);
        EXPECT_EQ(r0.glyphs[0].index, 5u);
        EXPECT_EQ(r0.glyphs[0].advance, 200);
        EXPECT_EQ(r0.glyphs[1].advance, -100);
        EXPECT_FALSE(text.records[1].fontId);
        EXPECT_EQ(text.records[1].yOffset, 300);
        EXPECT_EQ(text.records[1].glyphs[0].index, 1u);
    }
    // Glyph widths no field can have are damage.
    Writer wide;
    // 40 index bits with 8 advance bits, and no records follow.
    wide.U16(1), wide.Rect(0, 1, 0, 1), wide.Matrix(), wide.U8(40), wide.U8(8);
    swf::DefineText text;
    EXPECT_FALSE(swf::DecodeText({11, 0, wide.bytes}, text));
}
