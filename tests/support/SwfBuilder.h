#pragma once
// Builds SWF movies in memory for tests of every layer: bit and byte writers, the basic
// records (RECT, MATRIX, CXFORM, colours), tag framing, FWS/CWS movie assembly, a small
// shape writer and writers for the common display-list and control tags.
//
//   using namespace swftest;
//   ShapeBuilder shape(1);
//   shape.Fill({255, 0, 0}).Rectangle(0, 0, 2000, 1000);
//   Bytes movie = Movie({}, {shape.Tag(1), PlaceObject2({.depth = 1, .characterId = 1}),
//                            ShowFrame()});

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace swftest {

using Bytes = std::vector<uint8_t>;

struct Color {
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

// Bits needed to store v as a signed field (0 for 0).
inline unsigned SignedBits(int64_t v) {
    if (v == 0)
        return 0;
    unsigned n = 1;
    while (v < -(int64_t(1) << (n - 1)) || v >= (int64_t(1) << (n - 1)))
        ++n;
    return n;
}

inline unsigned UnsignedBits(uint64_t v) {
    unsigned n = 0;
    while (v >> n)
        ++n;
    return n;
}

// Byte and bit writer in one: bit fields fill bytes most significant bit first; any byte
// write (or Align) first pads the open byte with zero bits.
class Writer {
public:
    Bytes bytes;

    void UB(uint64_t v, unsigned bits) {
        for (unsigned i = bits; i-- > 0;) {
            if (used_ == 0)
                bytes.push_back(0);
            if ((v >> i) & 1)
                bytes.back() |= uint8_t(0x80 >> used_);
            used_ = (used_ + 1) % 8;
        }
    }
    void SB(int64_t v, unsigned bits) { UB(uint64_t(v) & ((uint64_t(1) << bits) - 1), bits); }
    void FB(double v, unsigned bits) { SB(std::lround(v * 65536.0), bits); }
    void Flag(bool v) { UB(v ? 1 : 0, 1); }
    void Align() { used_ = 0; }

    void U8(uint8_t v) { Align(), bytes.push_back(v); }
    void U16(uint16_t v) { U8(uint8_t(v)), U8(uint8_t(v >> 8)); }
    void S16(int16_t v) { U16(uint16_t(v)); }
    void U32(uint32_t v) { U16(uint16_t(v)), U16(uint16_t(v >> 16)); }
    void Fixed8(double v) { S16(int16_t(std::lround(v * 256))); }
    void Fixed16(double v) { U32(uint32_t(int32_t(std::lround(v * 65536)))); }
    void String(const std::string& s) {
        for (char c : s)
            U8(uint8_t(c));
        U8(0);
    }
    void Append(const Bytes& b) {
        Align();
        bytes.insert(bytes.end(), b.begin(), b.end());
    }
    void Rgb(Color c) { U8(c.r), U8(c.g), U8(c.b); }
    void Rgba(Color c) { Rgb(c), U8(c.a); }

    // RECT in twips.
    void Rect(int32_t xMin, int32_t xMax, int32_t yMin, int32_t yMax) {
        Align();
        unsigned n =
            std::max({SignedBits(xMin), SignedBits(xMax), SignedBits(yMin), SignedBits(yMax), 1u});
        UB(n, 5);
        SB(xMin, n), SB(xMax, n), SB(yMin, n), SB(yMax, n);
        Align();
    }

    // MATRIX: x' = a*x + c*y + tx, y' = b*x + d*y + ty; translation in twips.
    void Matrix(double a = 1, double b = 0, double c = 0, double d = 1, int32_t tx = 0,
                int32_t ty = 0) {
        Align();
        auto fbBits = [](double x, double y) {
            return std::max(SignedBits(std::lround(x * 65536)), SignedBits(std::lround(y * 65536)));
        };
        bool hasScale = a != 1 || d != 1;
        Flag(hasScale);
        if (hasScale) {
            unsigned n = fbBits(a, d);
            UB(n, 5), FB(a, n), FB(d, n);
        }
        bool hasRotate = b != 0 || c != 0;
        Flag(hasRotate);
        if (hasRotate) {
            unsigned n = fbBits(b, c);
            UB(n, 5), FB(b, n), FB(c, n);
        }
        unsigned n = std::max(SignedBits(tx), SignedBits(ty));
        UB(n, 5), SB(tx, n), SB(ty, n);
        Align();
    }

    // CXFORM (withAlpha false) or CXFORMWITHALPHA; multiply terms 8.8 (256 = 1).
    void ColorTransform(std::optional<std::array<int16_t, 4>> mul,
                        std::optional<std::array<int16_t, 4>> add, bool withAlpha) {
        Align();
        unsigned terms = withAlpha ? 4 : 3;
        unsigned n = 1;
        for (unsigned i = 0; i < terms; ++i) {
            if (mul)
                n = std::max(n, SignedBits((*mul)[i]));
            if (add)
                n = std::max(n, SignedBits((*add)[i]));
        }
        Flag(add.has_value()), Flag(mul.has_value()), UB(n, 4);
        for (unsigned i = 0; mul && i < terms; ++i)
            SB((*mul)[i], n);
        for (unsigned i = 0; add && i < terms; ++i)
            SB((*add)[i], n);
        Align();
    }

private:
    unsigned used_ = 0; // bits used in the last byte
};

// A tag with its header; long form when the body needs it or when forced.
inline Bytes Tag(uint16_t code, const Bytes& body, bool forceLong = false) {
    Writer w;
    if (body.size() < 0x3F && !forceLong) {
        w.U16(uint16_t(code << 6 | body.size()));
    } else {
        w.U16(uint16_t(code << 6 | 0x3F));
        w.U32(uint32_t(body.size()));
    }
    w.Append(body);
    return w.bytes;
}

struct MovieOptions {
    uint8_t version = 6;
    int width = 550, height = 400; // pixels
    double frameRate = 24;
    uint16_t frameCount = 1;
    bool endTag = true;
};

// An FWS movie of the given tags (each framed with Tag()); an End tag is added.
inline Bytes Movie(const MovieOptions& o, const std::vector<Bytes>& tags) {
    Writer w;
    w.U8('F'), w.U8('W'), w.U8('S'), w.U8(o.version);
    w.U32(0); // patched below
    w.Rect(0, o.width * 20, 0, o.height * 20);
    w.U16(uint16_t(std::lround(o.frameRate * 256)));
    w.U16(o.frameCount);
    for (const Bytes& t : tags)
        w.Append(t);
    if (o.endTag)
        w.U16(0);
    uint32_t size = uint32_t(w.bytes.size());
    for (int i = 0; i < 4; ++i)
        w.bytes[4 + i] = uint8_t(size >> (8 * i));
    return w.bytes;
}

// The same movie as CWS: everything after the 8-byte header zlib-compressed.
inline Bytes CompressedMovie(const MovieOptions& o, const std::vector<Bytes>& tags) {
    Bytes plain = Movie(o, tags);
    uLongf size = compressBound(uLong(plain.size() - 8));
    Bytes out(8 + size);
    compress2(out.data() + 8, &size, plain.data() + 8, uLong(plain.size() - 8), 9);
    out.resize(8 + size);
    std::copy(plain.begin(), plain.begin() + 8, out.begin());
    out[0] = 'C';
    return out;
}

// DefineShape 1-4 with solid fills, plain line styles and a path of style changes,
// straight and curved edges. Coordinates are in twips; edges take deltas.
class ShapeBuilder {
public:
    explicit ShapeBuilder(int version = 1) : version_(version) {}

    ShapeBuilder& Fill(Color c) { return fills_.push_back(c), *this; }
    ShapeBuilder& Line(uint16_t width, Color c) { return lines_.push_back({width, c}), *this; }

    // A style change: 1-based style indices (0 = none); unset ones stay as they are.
    ShapeBuilder& Style(std::optional<uint32_t> fill0, std::optional<uint32_t> fill1,
                        std::optional<uint32_t> line) {
        Op op;
        op.kind = Op::Change;
        op.fill0 = fill0, op.fill1 = fill1, op.line = line;
        return ops_.push_back(op), *this;
    }
    ShapeBuilder& MoveTo(int32_t x, int32_t y) {
        Op op;
        op.kind = Op::Change;
        op.move = true, op.x = x, op.y = y;
        return ops_.push_back(op), *this;
    }
    ShapeBuilder& LineBy(int32_t dx, int32_t dy) {
        Op op;
        op.kind = Op::Straight;
        op.x = dx, op.y = dy;
        return ops_.push_back(op), *this;
    }
    ShapeBuilder& CurveBy(int32_t cdx, int32_t cdy, int32_t adx, int32_t ady) {
        Op op;
        op.kind = Op::Curved;
        op.cx = cdx, op.cy = cdy, op.x = adx, op.y = ady;
        return ops_.push_back(op), *this;
    }
    // A closed rectangle filled (fill1) with the given style and outlined with the line.
    ShapeBuilder& Rectangle(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t fill = 1,
                            uint32_t line = 0) {
        Style(0, fill, line).MoveTo(x, y);
        return LineBy(w, 0).LineBy(0, h).LineBy(-w, 0).LineBy(0, -h);
    }
    // A closed polygon through the given points (absolute twips).
    ShapeBuilder& Polygon(const std::vector<std::pair<int32_t, int32_t>>& points, uint32_t fill = 1,
                          uint32_t line = 0) {
        if (points.empty())
            return *this;
        Style(0, fill, line).MoveTo(points[0].first, points[0].second);
        for (size_t i = 1; i <= points.size(); ++i) {
            auto [x0, y0] = points[i - 1];
            auto [x1, y1] = points[i % points.size()];
            LineBy(x1 - x0, y1 - y0);
        }
        return *this;
    }

    // The SHAPEWITHSTYLE body: styles, bit counts, records and the end record.
    Bytes ShapeWithStyle() const {
        Writer w;
        StyleCount(w, fills_.size());
        for (Color c : fills_) {
            w.U8(0x00);
            version_ >= 3 ? w.Rgba(c) : w.Rgb(c);
        }
        StyleCount(w, lines_.size());
        for (auto [width, c] : lines_) {
            w.U16(width);
            if (version_ == 4)
                w.U8(0), w.U8(0); // round caps and joins, no fill
            version_ >= 3 ? w.Rgba(c) : w.Rgb(c);
        }
        unsigned fillBits = UnsignedBits(fills_.size());
        unsigned lineBits = UnsignedBits(lines_.size());
        w.UB(fillBits, 4), w.UB(lineBits, 4);
        for (const Op& op : ops_) {
            if (op.kind == Op::Change) {
                w.UB(0, 1);
                w.UB(0, 1); // new styles
                w.Flag(op.line.has_value()), w.Flag(op.fill1.has_value());
                w.Flag(op.fill0.has_value()), w.Flag(op.move);
                if (op.move) {
                    unsigned n = std::max({SignedBits(op.x), SignedBits(op.y), 1u});
                    w.UB(n, 5), w.SB(op.x, n), w.SB(op.y, n);
                }
                if (op.fill0)
                    w.UB(*op.fill0, fillBits);
                if (op.fill1)
                    w.UB(*op.fill1, fillBits);
                if (op.line)
                    w.UB(*op.line, lineBits);
            } else if (op.kind == Op::Straight) {
                unsigned n = std::max({SignedBits(op.x), SignedBits(op.y), 2u});
                w.UB(1, 1), w.UB(1, 1), w.UB(n - 2, 4);
                bool general = op.x != 0 && op.y != 0;
                w.Flag(general);
                if (general) {
                    w.SB(op.x, n), w.SB(op.y, n);
                } else {
                    w.Flag(op.x == 0);
                    w.SB(op.x == 0 ? op.y : op.x, n);
                }
            } else {
                unsigned n = std::max(
                    {SignedBits(op.cx), SignedBits(op.cy), SignedBits(op.x), SignedBits(op.y), 2u});
                w.UB(1, 1), w.UB(0, 1), w.UB(n - 2, 4);
                w.SB(op.cx, n), w.SB(op.cy, n), w.SB(op.x, n), w.SB(op.y, n);
            }
        }
        w.UB(0, 6); // end of shape
        w.Align();
        return w.bytes;
    }

    // The framed DefineShape tag (code 2, 22, 32 or 83 by version).
    Bytes Tag(uint16_t id, int32_t xMin = 0, int32_t xMax = 2000, int32_t yMin = 0,
              int32_t yMax = 2000) const {
        static const uint16_t codes[] = {2, 2, 22, 32, 83};
        Writer w;
        w.U16(id);
        w.Rect(xMin, xMax, yMin, yMax);
        if (version_ == 4) {
            w.Rect(xMin, xMax, yMin, yMax);
            w.U8(0);
        }
        w.Append(ShapeWithStyle());
        return swftest::Tag(codes[version_ < 1 || version_ > 4 ? 1 : version_], w.bytes);
    }

private:
    struct Op {
        enum Kind { Change, Straight, Curved } kind = Change;
        bool move = false;
        int32_t x = 0, y = 0, cx = 0, cy = 0;
        std::optional<uint32_t> fill0, fill1, line;
    };
    void StyleCount(Writer& w, size_t n) const {
        if (n < 0xFF) {
            w.U8(uint8_t(n));
        } else {
            w.U8(0xFF);
            w.U16(uint16_t(n));
        }
    }

    int version_;
    std::vector<Color> fills_;
    std::vector<std::pair<uint16_t, Color>> lines_;
    std::vector<Op> ops_;
};

// ---- Display-list and control tags -----------------------------------------------------

struct Place {
    uint16_t depth = 1;
    std::optional<uint16_t> characterId = {};
    bool move = false;
    std::optional<std::array<double, 6>> matrix = {}; // a, b, c, d, tx, ty
    std::optional<std::array<int16_t, 4>> colorMul = {}, colorAdd = {};
    std::optional<uint16_t> ratio = {};
    std::optional<std::string> name = {};
    std::optional<uint16_t> clipDepth = {};
};

inline Bytes PlaceObject2(const Place& p) {
    Writer w;
    bool hasCx = p.colorMul || p.colorAdd;
    w.U8(uint8_t((p.clipDepth ? 0x40 : 0) | (p.name ? 0x20 : 0) | (p.ratio ? 0x10 : 0) |
                 (hasCx ? 0x08 : 0) | (p.matrix ? 0x04 : 0) | (p.characterId ? 0x02 : 0) |
                 (p.move ? 0x01 : 0)));
    w.U16(p.depth);
    if (p.characterId)
        w.U16(*p.characterId);
    if (p.matrix) {
        auto& m = *p.matrix;
        w.Matrix(m[0], m[1], m[2], m[3], int32_t(m[4]), int32_t(m[5]));
    }
    if (hasCx)
        w.ColorTransform(p.colorMul, p.colorAdd, true);
    if (p.ratio)
        w.U16(*p.ratio);
    if (p.name)
        w.String(*p.name);
    if (p.clipDepth)
        w.U16(*p.clipDepth);
    return Tag(26, w.bytes);
}

inline Bytes RemoveObject2(uint16_t depth) {
    Writer w;
    w.U16(depth);
    return Tag(28, w.bytes);
}

inline Bytes ShowFrame() {
    return Tag(1, {});
}

// DoAction with the given action bytes; the closing ActionEnd is added.
inline Bytes DoAction(Bytes actions) {
    actions.push_back(0);
    return Tag(12, actions);
}

inline Bytes FrameLabel(const std::string& name, bool namedAnchor = false) {
    Writer w;
    w.String(name);
    if (namedAnchor)
        w.U8(1);
    return Tag(43, w.bytes);
}

// DefineSprite of the given framed tags; an End tag is added.
inline Bytes DefineSprite(uint16_t id, uint16_t frameCount, const std::vector<Bytes>& tags) {
    Writer w;
    w.U16(id);
    w.U16(frameCount);
    for (const Bytes& t : tags)
        w.Append(t);
    w.U16(0);
    return Tag(39, w.bytes);
}

inline Bytes SetBackgroundColor(Color c) {
    Writer w;
    w.Rgb(c);
    return Tag(9, w.bytes);
}

} // namespace swftest
