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

} // namespace swf
