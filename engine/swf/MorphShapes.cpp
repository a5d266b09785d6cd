// DefineMorphShape and DefineMorphShape2: paired start and end styles, two edge lists.

#include "engine/swf/Decode.h"
#include "engine/swf/ShapeReader.h"

namespace swf {

namespace {

// Reads one fill style as a start/end pair. A type byte outside the listed solid, gradient and
// bitmap codes fails the reader, which makes the caller's style loop stop. The type field is set
// only after the whole body has been read.
bool ReadMorphFillStyle(ByteReader& r, MorphFillStyle& out) {
    uint8_t type = r.U8();
    switch (type) {
    case 0x00:
        out.startColor = r.RgbaColor();
        out.endColor = r.RgbaColor();
        break;
    case 0x10:
    case 0x12:
    case 0x13: {
        out.startMatrix = ReadMatrix(r);
        out.endMatrix = ReadMatrix(r);
        // One byte packs three fields: the spread mode in the top two bits, the interpolation mode
        // in the next two and the record count in the low four. Example: 0x52 gives spread 1,
        // interpolation 1 and 2 records.
        uint8_t head = r.U8();
        out.spreadMode = head >> 6;
        out.interpolationMode = (head >> 4) & 3;
        unsigned count = head & 0x0F;
        for (unsigned i = 0; i < count && r.Ok(); ++i) {
            MorphGradientRecord rec;
            rec.startRatio = r.U8();
            rec.startColor = r.RgbaColor();
            rec.endRatio = r.U8();
            rec.endColor = r.RgbaColor();
            // A record cut off by the end of the data is dropped rather than kept half-filled.
            if (r.Ok())
                out.gradient.push_back(rec);
        }
        if (type == 0x13) {
            out.startFocalPoint = r.Fixed8();
            out.endFocalPoint = r.Fixed8();
        }
        break;
    }
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x43:
        out.bitmapId = r.U16();
        out.startMatrix = ReadMatrix(r);
        out.endMatrix = ReadMatrix(r);
        break;
    default:
        r.Fail();
        return false;
    }
    out.type = static_cast<FillType>(type);
    return r.Ok();
}

// Version 1 holds only the two widths and two RGBA colours. Version 2 reads the flag fields, then
// either a whole morph fill or the two colours.
bool ReadMorphLineStyle(ByteReader& r, int version, MorphLineStyle& out) {
    out.startWidth = r.U16();
    out.endWidth = r.U16();
    if (version == 1) {
        out.startColor = r.RgbaColor();
        out.endColor = r.RgbaColor();
        return r.Ok();
    }
    ReadLineStyle2Flags(r, out);
    if (out.hasFill) {
        ReadMorphFillStyle(r, out.fill);
        // The colours mirror the fill's, which sets them only for a solid fill. For gradient or
        // bitmap fills they keep Rgba's defaults.
        out.startColor = out.fill.startColor;
        out.endColor = out.fill.endColor;
    } else {
        out.startColor = r.RgbaColor();
        out.endColor = r.RgbaColor();
    }
    return r.Ok();
}

} // namespace

// Returns false for a tag that is neither morph shape code, when the header up to the end-edges
// offset is cut short, or when an edge list fails. Styles that fail to read are left out.
bool DecodeMorphShape(const Tag& tag, DefineMorphShape& out) {
    out = DefineMorphShape{};
    if (tag.code == TagCode::DefineMorphShape)
        out.version = 1;
    else if (tag.code == TagCode::DefineMorphShape2)
        out.version = 2;
    else
        return false;
    ByteReader r(tag.body);
    out.id = r.U16();
    out.startBounds = ReadRect(r);
    out.endBounds = ReadRect(r);
    if (out.version == 2) {
        out.startEdgeBounds = ReadRect(r);
        out.endEdgeBounds = ReadRect(r);
        uint8_t flags = r.U8();
        out.usesNonScalingStrokes = flags & 0x02;
        out.usesScalingStrokes = flags & 0x01;
    }
    uint32_t endEdgesOffset = r.U32();
    // The offset counts from the byte just after the offset field. Example: a field ending at
    // position 34 with the value 100 puts the end edges at 134.
    size_t endEdgesAt = r.Position() + endEdgesOffset;
    if (r.Failed())
        return false;

    unsigned fills = ReadStyleCount(r, true);
    for (unsigned i = 0; i < fills && r.Ok(); ++i) {
        MorphFillStyle f;
        if (ReadMorphFillStyle(r, f))
            out.fillStyles.push_back(std::move(f));
    }
    unsigned lines = ReadStyleCount(r, true);
    for (unsigned i = 0; i < lines && r.Ok(); ++i) {
        MorphLineStyle l;
        if (ReadMorphLineStyle(r, out.version, l))
            out.lineStyles.push_back(std::move(l));
    }
    // Morph edges carry no new styles: read them as version 1 records with RGBA colours.
    bool startOk = r.Ok() && ReadShape(r, 1, out.startEdges);
    // The end edges start at the stored offset; a damaged offset falls back to where the
    // start edges ended.
    if (endEdgesOffset != 0 && endEdgesAt < tag.body.size()) {
        // A separate reader starts at the stored offset, so the end edges are found there however
        // far the start edges were read.
        ByteReader end(tag.body);
        end.Seek(endEdgesAt);
        bool endOk = ReadShape(end, 1, out.endEdges);
        return startOk && endOk;
    }
    if (!startOk)
        return false;
    // Reached when the offset is zero or points past the body. The end edges are then read from
    // wherever the start edges stopped.
    return ReadShape(r, 1, out.endEdges);
}

} // namespace swf
