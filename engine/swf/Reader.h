#pragma once
// Bounded readers over a byte span. A read past the end sets failed, returns zero and
// leaves the position at the end, so a decoder can read a whole record and check once.

#include "engine/swf/Records.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace swf {

class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> data) : data_(data) {}

    bool Ok() const { return !failed_; }
    bool Failed() const { return failed_; }
    void Fail() {
        failed_ = true;
        pos_ = data_.size();
    }
    size_t Position() const { return pos_; }
    size_t Remaining() const { return data_.size() - pos_; }
    bool AtEnd() const { return pos_ >= data_.size(); }
    std::span<const uint8_t> Data() const { return data_; }

    // Moves to an absolute position within the data; false (and failed) when outside it.
    bool Seek(size_t pos);
    bool Skip(size_t count);

    uint8_t U8();
    uint16_t U16();
    uint32_t U32();
    int16_t S16() { return static_cast<int16_t>(U16()); }
    int32_t S32() { return static_cast<int32_t>(U32()); }
    double Fixed8();  // signed 8.8
    double Fixed16(); // signed 16.16
    float Float();    // IEEE single, little-endian
    // A NUL-terminated string; an unterminated one runs to the end of the data (not failed).
    std::string String();
    std::span<const uint8_t> Bytes(size_t count);
    std::span<const uint8_t> Rest();

    Rgba Rgb();
    Rgba RgbaColor();
    Rgba Argb();

private:
    std::span<const uint8_t> data_;
    size_t pos_ = 0;
    bool failed_ = false;
};

// Bit fields read most significant bit first from a ByteReader's current position. Bytes
// are taken from the byte reader as needed, so after Align() (or when the bit reader goes
// away) the byte reader stands on the first byte not touched by bit fields.
class BitReader {
public:
    explicit BitReader(ByteReader& bytes) : bytes_(bytes) {}

    // Widths above 32 cannot be stored and fail the reader.
    uint32_t UB(unsigned bits);
    int32_t SB(unsigned bits);
    double FB(unsigned bits) { return SB(bits) / 65536.0; }
    bool Flag() { return UB(1) != 0; }
    void Align() { left_ = 0; }
    bool Ok() const { return bytes_.Ok(); }
    ByteReader& Bytes() { return bytes_; }

private:
    ByteReader& bytes_;
    uint8_t current_ = 0;
    unsigned left_ = 0;
};

// The basic records every tag shares.
Rect ReadRect(ByteReader& r);
Matrix ReadMatrix(ByteReader& r);
ColorTransform ReadColorTransform(ByteReader& r, bool withAlpha);
// A FILTERLIST (PlaceObject3, DefineButton2): the filters read whole before any damage.
bool ReadFilterList(ByteReader& r, std::vector<Filter>& out);

} // namespace swf
