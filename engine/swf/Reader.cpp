/*
 * Implements the bounded byte reader, the bit reader, and the rect, matrix and colour transform
 * records built on them. ByteReader reads little-endian values and, once a read fails, stays
 * failed: later reads return zero or empty. BitReader pulls whole bytes from its ByteReader as
 * fields need them. Each record function therefore makes its own bit reader so that it starts at a
 * byte boundary, and it leaves the byte reader past the last byte it touched.
 */
#include "engine/swf/Reader.h"

#include <bit>
#include <cstring>

namespace swf {

bool ByteReader::Seek(size_t pos) {
    // A failed reader cannot be moved back into its data; the failure is sticky.
    if (failed_ || pos > data_.size()) {
        Fail();
        return false;
    }
    pos_ = pos;
    return true;
}

bool ByteReader::Skip(size_t count) {
    // After a failure Remaining is 0, so only a zero-length skip succeeds.
    if (count > Remaining()) {
        Fail();
        return false;
    }
    pos_ += count;
    return true;
}

uint8_t ByteReader::U8() {
    if (Remaining() < 1) {
        Fail();
        return 0;
    }
    return data_[pos_++];
}

uint16_t ByteReader::U16() {
    if (Remaining() < 2) {
        Fail();
        return 0;
    }
    // Little-endian: the bytes 0x34 0x12 give 0x1234.
    uint16_t v = static_cast<uint16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
    pos_ += 2;
    return v;
}

uint32_t ByteReader::U32() {
    if (Remaining() < 4) {
        Fail();
        return 0;
    }
    uint32_t v = uint32_t(data_[pos_]) | uint32_t(data_[pos_ + 1]) << 8 |
                 uint32_t(data_[pos_ + 2]) << 16 | uint32_t(data_[pos_ + 3]) << 24;
    pos_ += 4;
    return v;
}

double ByteReader::Fixed8() {
    // Example: 0x0180 gives 1.5 and 0xFF80 gives -0.5.
    return static_cast<int16_t>(U16()) / 256.0;
}

double ByteReader::Fixed16() {
    return static_cast<int32_t>(U32()) / 65536.0;
}

float ByteReader::Float() {
    return std::bit_cast<float>(U32());
}

std::string ByteReader::String() {
    if (failed_)
        return {};
    size_t start = pos_;
    while (pos_ < data_.size() && data_[pos_] != 0)
        ++pos_;
    std::string s(reinterpret_cast<const char*>(data_.data()) + start, pos_ - start);
    if (pos_ < data_.size())
        ++pos_; // the terminator
    return s;
}

std::span<const uint8_t> ByteReader::Bytes(size_t count) {
    if (count > Remaining()) {
        Fail();
        return {};
    }
    // The span views the reader's data without copying, so it is valid only while that data lives.
    auto s = data_.subspan(pos_, count);
    pos_ += count;
    return s;
}

std::span<const uint8_t> ByteReader::Rest() {
    if (failed_)
        return {};
    auto s = data_.subspan(pos_);
    pos_ = data_.size();
    return s;
}

Rgba ByteReader::Rgb() {
    // Alpha keeps Rgba's default of 255.
    Rgba c;
    c.r = U8();
    c.g = U8();
    c.b = U8();
    return c;
}

Rgba ByteReader::RgbaColor() {
    Rgba c = Rgb();
    c.a = U8();
    return c;
}

Rgba ByteReader::Argb() {
    Rgba c;
    c.a = U8();
    c.r = U8();
    c.g = U8();
    c.b = U8();
    return c;
}

uint32_t BitReader::UB(unsigned bits) {
    if (bits > 32) {
        bytes_.Fail();
        return 0;
    }
    uint64_t v = 0;
    while (bits > 0) {
        if (left_ == 0) {
            // Running out in the middle of a field fails the reader and returns 0, dropping the
            // bits already taken.
            if (bytes_.AtEnd()) {
                bytes_.Fail();
                return 0;
            }
            current_ = bytes_.U8();
            left_ = 8;
        }
        // Bits are taken from the top of the current byte down. Example: 5 bits from 0xB8
        // (10111000) give 23 and leave 3 bits of that byte for the next field.
        unsigned take = bits < left_ ? bits : left_;
        unsigned shift = left_ - take;
        v = (v << take) | ((current_ >> shift) & ((1u << take) - 1));
        left_ -= take;
        bits -= take;
    }
    return static_cast<uint32_t>(v);
}

int32_t BitReader::SB(unsigned bits) {
    if (bits == 0)
        return 0;
    uint32_t v = UB(bits);
    // The top bit of an n-bit field is its sign, so a 5-bit 0x1E becomes -2. At 32 bits the cast
    // alone gives the sign.
    if (bits < 32 && (v & (1u << (bits - 1))))
        v |= ~0u << bits; // sign extension
    return static_cast<int32_t>(v);
}

Rect ReadRect(ByteReader& r) {
    BitReader bits(r);
    // All four edges share one width taken from the 5-bit count, so each is at most 31 bits.
    unsigned n = bits.UB(5);
    Rect rect;
    rect.xMin = bits.SB(n);
    rect.xMax = bits.SB(n);
    rect.yMin = bits.SB(n);
    rect.yMax = bits.SB(n);
    return rect;
}

Matrix ReadMatrix(ByteReader& r) {
    BitReader bits(r);
    Matrix m;
    // The scale and rotate parts are each optional and keep the identity when absent. The
    // translation is always present; a width of 0 gives 0 for both.
    if (bits.Flag()) {
        unsigned n = bits.UB(5);
        m.a = bits.FB(n);
        m.d = bits.FB(n);
    }
    if (bits.Flag()) {
        unsigned n = bits.UB(5);
        m.b = bits.FB(n);
        m.c = bits.FB(n);
    }
    unsigned n = bits.UB(5);
    m.tx = bits.SB(n);
    m.ty = bits.SB(n);
    return m;
}

ColorTransform ReadColorTransform(ByteReader& r, bool withAlpha) {
    BitReader bits(r);
    ColorTransform cx;
    // The add flag is stored before the multiply flag, but the multiply terms come first in the
    // data. Terms whose flag is clear keep the identity values 256 and 0.
    bool hasAdd = bits.Flag();
    bool hasMul = bits.Flag();
    unsigned n = bits.UB(4);
    // Terms are at most 15 bits wide; the 16-bit fields hold them without loss.
    if (hasMul) {
        cx.rMul = static_cast<int16_t>(bits.SB(n));
        cx.gMul = static_cast<int16_t>(bits.SB(n));
        cx.bMul = static_cast<int16_t>(bits.SB(n));
        if (withAlpha)
            cx.aMul = static_cast<int16_t>(bits.SB(n));
    }
    if (hasAdd) {
        cx.rAdd = static_cast<int16_t>(bits.SB(n));
        cx.gAdd = static_cast<int16_t>(bits.SB(n));
        cx.bAdd = static_cast<int16_t>(bits.SB(n));
        if (withAlpha)
            cx.aAdd = static_cast<int16_t>(bits.SB(n));
    }
    return cx;
}

} // namespace swf
