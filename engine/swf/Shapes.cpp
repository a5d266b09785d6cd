// DefineShape 1-4: fill and line styles, gradients and the shape record stream.

#include "engine/swf/Decode.h"
#include "engine/swf/ShapeReader.h"

namespace swf {

namespace {

// Accepts only the eight type bytes that ReadFillStyle has a branch for: 0x00 (solid colour), the
// three gradient types below 0x40 and the four bitmap types from 0x40. Any other byte makes
// ReadFillStyle fail the reader.
bool IsKnownFillType(uint8_t type) {
    switch (type) {
    case 0x00:
    case 0x10:
    case 0x12:
    case 0x13:
    case 0x40:
    case 0x41:
    case 0x42:
    case 0x43:
        return true;
    default:
        return false;
    }
}

// The head byte packs the spread mode into its top two bits, the interpolation mode into the next
// two and the record count into the low four, so there are at most 15 stops. For example, 0x52
// gives spread 1, interpolation 1 and 2 records.
Gradient ReadGradient(ByteReader& r, int shapeVersion, bool focal) {
    Gradient g;
    uint8_t head = r.U8();
    g.spreadMode = head >> 6;
    g.interpolationMode = (head >> 4) & 3;
    unsigned count = head & 0x0F;
    for (unsigned i = 0; i < count && r.Ok(); ++i) {
        GradientRecord rec;
        rec.ratio = r.U8();
        rec.color = shapeVersion >= 3 ? r.RgbaColor() : r.Rgb();
        // A stop cut short by the end of the data is dropped. The caller sees the failure through
        // r.Ok().
        if (r.Ok())
            g.records.push_back(rec);
    }
    // Only type 0x13 carries a focal point after its stops.
    if (focal)
        g.focalPoint = r.Fixed8();
    return g;
}

// Before version 4 a line style is a width and a colour, RGB for versions 1-2 and RGBA for version
// 3. Version 4 reads the LINESTYLE2 flags and then either a full fill style or an RGBA colour.
bool ReadLineStyle(ByteReader& r, int shapeVersion, LineStyle& out) {
    out.width = r.U16();
    if (shapeVersion < 4) {
        out.color = shapeVersion >= 3 ? r.RgbaColor() : r.Rgb();
        return r.Ok();
    }
    ReadLineStyle2Flags(r, out);
    if (out.hasFill) {
        ReadFillStyle(r, shapeVersion, out.fill);
        // Copying the fill's colour means code that reads only color still gets the colour of a
        // solid fill.
        out.color = out.fill.color;
    } else {
        out.color = r.RgbaColor();
    }
    return r.Ok();
}

} // namespace

// For example, the bytes FF 2C 01 give 300 when extended is set. Without it they give 255, and the
// two following bytes stay unread.
uint16_t ReadStyleCount(ByteReader& r, bool extended) {
    uint16_t n = r.U8();
    if (n == 0xFF && extended)
        n = r.U16();
    return n;
}

// An unknown type byte puts the reader into its failed state with r.Fail(). That ends the callers'
// r.Ok() loops. The function returns false exactly when the reader has failed.
bool ReadFillStyle(ByteReader& r, int shapeVersion, FillStyle& out) {
    uint8_t type = r.U8();
    if (r.Failed() || !IsKnownFillType(type)) {
        r.Fail();
        return false;
    }
    out.type = static_cast<FillType>(type);
    if (type == 0x00) {
        out.color = shapeVersion >= 3 ? r.RgbaColor() : r.Rgb();
    } else if (type < 0x40) {
        out.matrix = ReadMatrix(r);
        out.gradient = ReadGradient(r, shapeVersion, type == 0x13);
    } else {
        out.bitmapId = r.U16();
        out.matrix = ReadMatrix(r);
    }
    return r.Ok();
}

bool ReadFillStyles(ByteReader& r, int shapeVersion, std::vector<FillStyle>& out) {
    // The 0xFF escape to a 16-bit count is honoured only from version 2 on. For version 1, 0xFF
    // means 255 fills.
    unsigned count = ReadStyleCount(r, shapeVersion >= 2);
    for (unsigned i = 0; i < count && r.Ok(); ++i) {
        FillStyle f;
        if (ReadFillStyle(r, shapeVersion, f))
            out.push_back(std::move(f));
    }
    return r.Ok();
}

bool ReadLineStyles(ByteReader& r, int shapeVersion, std::vector<LineStyle>& out) {
    // Line style counts always accept the 0xFF escape, whatever the version.
    unsigned count = ReadStyleCount(r, true);
    for (unsigned i = 0; i < count && r.Ok(); ++i) {
        LineStyle l;
        if (ReadLineStyle(r, shapeVersion, l))
            out.push_back(std::move(l));
    }
    return r.Ok();
}

// Records are bit-packed through a BitReader over r. A zero 5-bit flag field after a clear edge
// bit is the end record and returns true. Otherwise the flags select, from bit 0x01 up: a move,
// fill 0, fill 1, a line style and new styles.
bool ReadShapeRecords(ByteReader& r, int shapeVersion, unsigned fillBits, unsigned lineBits,
                      std::vector<ShapeRecord>& out) {
    BitReader bits(r);
    while (r.Ok()) {
        ShapeRecord rec;
        bool isEdge = bits.Flag();
        if (!isEdge) {
            unsigned flags = bits.UB(5);
            if (r.Failed())
                return false;
            if (flags == 0)
                return true; // the end record
            rec.kind = ShapeRecord::Kind::StyleChange;
            if (flags & 0x01) {
                unsigned n = bits.UB(5);
                rec.hasMove = true;
                rec.moveX = bits.SB(n);
                rec.moveY = bits.SB(n);
            }
            if (flags & 0x02)
                rec.fillStyle0 = bits.UB(fillBits);
            if (flags & 0x04)
                rec.fillStyle1 = bits.UB(fillBits);
            if (flags & 0x08)
                rec.lineStyle = bits.UB(lineBits);
            // New styles exist from DefineShape2 on; in older shapes the bit means nothing.
            if ((flags & 0x10) && shapeVersion >= 2) {
                // The new style arrays are byte-aligned and read through r directly, so the bit
                // reader must drop the rest of its partial byte first.
                bits.Align();
                rec.hasNewStyles = true;
                ReadFillStyles(r, shapeVersion, rec.newFillStyles);
                ReadLineStyles(r, shapeVersion, rec.newLineStyles);
                // The new index widths replace the parameters, so every later record in this call
                // uses them.
                fillBits = bits.UB(4);
                lineBits = bits.UB(4);
            }
        } else {
            bool straight = bits.Flag();
            // The 4-bit width field is stored minus 2, so deltas are 2 to 17 bits wide. For
            // example, 0b0011 gives 5-bit deltas.
            unsigned n = bits.UB(4) + 2;
            if (straight) {
                rec.kind = ShapeRecord::Kind::StraightEdge;
                // A set general-line flag means both deltas follow. Otherwise a second flag picks
                // a vertical line (deltaY only) or a horizontal one (deltaX only).
                if (bits.Flag()) {
                    rec.deltaX = bits.SB(n);
                    rec.deltaY = bits.SB(n);
                } else if (bits.Flag()) {
                    rec.deltaY = bits.SB(n);
                } else {
                    rec.deltaX = bits.SB(n);
                }
            } else {
                rec.kind = ShapeRecord::Kind::CurvedEdge;
                rec.controlDX = bits.SB(n);
                rec.controlDY = bits.SB(n);
                rec.anchorDX = bits.SB(n);
                rec.anchorDY = bits.SB(n);
            }
        }
        // A record cut short is not appended, so out keeps only whole records.
        if (r.Failed())
            return false;
        out.push_back(std::move(rec));
    }
    return false;
}

bool ReadShape(ByteReader& r, int shapeVersion, std::vector<ShapeRecord>& out) {
    uint8_t counts = r.U8();
    if (r.Failed())
        return false;
    // For example, a counts byte of 0x21 starts with 2-bit fill indices and 1-bit line indices.
    return ReadShapeRecords(r, shapeVersion, counts >> 4, counts & 0x0F, out);
}

// Resets out and takes the version from the tag code; any other code returns false. Version 4 adds
// edge bounds and a flag byte. The fill styles, line styles and records then follow in that order.
bool DecodeShape(const Tag& tag, DefineShape& out) {
    out = DefineShape{};
    switch (tag.code) {
    case TagCode::DefineShape:
        out.version = 1;
        break;
    case TagCode::DefineShape2:
        out.version = 2;
        break;
    case TagCode::DefineShape3:
        out.version = 3;
        break;
    case TagCode::DefineShape4:
        out.version = 4;
        break;
    default:
        return false;
    }
    ByteReader r(tag.body);
    out.id = r.U16();
    out.bounds = ReadRect(r);
    if (out.version == 4) {
        out.edgeBounds = ReadRect(r);
        uint8_t flags = r.U8();
        out.usesFillWindingRule = flags & 0x04;
        out.usesNonScalingStrokes = flags & 0x02;
        out.usesScalingStrokes = flags & 0x01;
    }
    // If either style array fails, the records are not read at all.
    if (!ReadFillStyles(r, out.version, out.shape.fillStyles) ||
        !ReadLineStyles(r, out.version, out.shape.lineStyles))
        return false;
    return ReadShape(r, out.version, out.shape.records);
}

} // namespace swf
