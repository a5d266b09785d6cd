#pragma once
// Reading the pieces that shapes, morph shapes and fonts share: fill and line style
// arrays and shape record streams.

#include "engine/swf/Reader.h"
#include "engine/swf/Records.h"

namespace swf {

// shapeVersion is 1..4 for DefineShape..DefineShape4 (colours are RGBA from 3 on).
bool ReadFillStyle(ByteReader& r, int shapeVersion, FillStyle& out);
bool ReadFillStyles(ByteReader& r, int shapeVersion, std::vector<FillStyle>& out);
bool ReadLineStyles(ByteReader& r, int shapeVersion, std::vector<LineStyle>& out);

// Shape records up to the end record, with the current fill and line index widths. A
// stream that ends early keeps the whole records before the break and returns false.
bool ReadShapeRecords(ByteReader& r, int shapeVersion, unsigned fillBits, unsigned lineBits,
                      std::vector<ShapeRecord>& out);

// A SHAPE: the index widths, then the records (glyphs, morph edges).
bool ReadShape(ByteReader& r, int shapeVersion, std::vector<ShapeRecord>& out);

// Style counts: one byte, 0xFF announcing a 16-bit count when extended is allowed.
uint16_t ReadStyleCount(ByteReader& r, bool extended);

// The flags of a LINESTYLE2 (DefineShape4 and DefineMorphShape2 alike) and the miter limit
// that follows them for miter joins; the fill, when hasFill is set, is left to the caller.
template <class Style> void ReadLineStyle2Flags(ByteReader& r, Style& out) {
    uint8_t a = r.U8();
    uint8_t b = r.U8();
    auto cap = [](unsigned v) { return v <= 2 ? static_cast<CapStyle>(v) : CapStyle::Round; };
    out.startCap = cap(a >> 6);
    unsigned join = (a >> 4) & 3;
    out.join = join <= 2 ? static_cast<JoinStyle>(join) : JoinStyle::Round;
    out.hasFill = a & 0x08;
    out.noHScale = a & 0x04;
    out.noVScale = a & 0x02;
    out.pixelHinting = a & 0x01;
    out.noClose = b & 0x04;
    out.endCap = cap(b & 3);
    if (join == 2)
        out.miterLimit = r.U16() / 256.0;
}

} // namespace swf
