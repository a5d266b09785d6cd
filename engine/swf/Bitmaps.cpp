// Bitmap tags: the JPEG family (kept encoded for the renderer) and the zlib-compressed
// lossless bitmaps, with their pixel decoding.

#include "engine/swf/Decode.h"
#include "engine/swf/Limits.h"
#include "engine/swf/Reader.h"

#include <algorithm>

namespace swf {

namespace {

// Copies the data, dropping the four bytes of stray when they open it; data shorter than four
// bytes, or starting with other bytes, is copied whole.
std::vector<uint8_t> WithoutStrayHeader(std::span<const uint8_t> data) {
    static const uint8_t stray[] = {0xFF, 0xD9, 0xFF, 0xD8};
    if (data.size() >= 4 && std::equal(stray, stray + 4, data.begin()))
        data = data.subspan(4);
    return {data.begin(), data.end()};
}

// Packs the four channels as 0xAARRGGBB without scaling them. Callers pass either colours that are
// already premultiplied or opaque ones with alpha 255.
uint32_t Premultiplied(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

// Colours already premultiplied in the file; bad values are clamped to stay valid.
uint32_t ClampedPremultiplied(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
    // For example, a = 128 and r = 200 give r = 128, so no channel ends up above its alpha.
    return Premultiplied(a, std::min(r, a), std::min(g, a), std::min(b, a));
}

} // namespace

// Any of the four JPEG tag codes fills out; other codes return false. Version 3 and 4 bodies store
// an alpha offset before the image, and version 4 also stores a deblocking value.
bool DecodeBitsJpeg(const Tag& tag, DefineBitsJpeg& out) {
    out = DefineBitsJpeg{};
    switch (tag.code) {
    case TagCode::DefineBits:
        out.version = 1;
        break;
    case TagCode::DefineBitsJPEG2:
        out.version = 2;
        break;
    case TagCode::DefineBitsJPEG3:
        out.version = 3;
        break;
    case TagCode::DefineBitsJPEG4:
        out.version = 4;
        break;
    default:
        return false;
    }
    ByteReader r(tag.body);
    out.id = r.U16();
    if (out.version <= 2) {
        out.imageData = WithoutStrayHeader(r.Rest());
        return r.Ok();
    }
    uint32_t alphaOffset = r.U32();
    if (out.version == 4)
        out.deblockParam = r.U16();
    if (r.Failed())
        return false;
    // Suppose 100 bytes remain and the offset is 150. Then ok becomes false, the image takes all
    // 100 bytes and the alpha below is empty, but the record is still filled.
    bool ok = alphaOffset <= r.Remaining();
    // A damaged offset leaves everything to the image and no alpha.
    auto image = r.Bytes(std::min<size_t>(alphaOffset, r.Remaining()));
    out.imageData = WithoutStrayHeader(image);
    // Whatever follows the image is the alpha data, copied as stored.
    auto alpha = r.Rest();
    out.alphaData.assign(alpha.begin(), alpha.end());
    return ok;
}

bool DecodeJpegTables(const Tag& tag, std::vector<uint8_t>& out) {
    if (tag.code != TagCode::JPEGTables)
        return false;
    // The tables have the same leading four bytes removed as DefineBits image data.
    out = WithoutStrayHeader(tag.body);
    return true;
}

bool DecodeBitsLossless(const Tag& tag, DefineBitsLossless& out) {
    out = DefineBitsLossless{};
    if (tag.code == TagCode::DefineBitsLossless)
        out.version = 1;
    else if (tag.code == TagCode::DefineBitsLossless2)
        out.version = 2;
    else
        return false;
    ByteReader r(tag.body);
    out.id = r.U16();
    out.format = r.U8();
    out.width = r.U16();
    out.height = r.U16();
    // Only format 3 has a colour table. Its size byte stores the count minus one, so sizes run
    // from 1 to 256.
    if (out.format == 3)
        out.colorTableSize = static_cast<uint16_t>(r.U8() + 1);
    if (r.Failed())
        return false;
    auto data = r.Rest();
    out.zlibData.assign(data.begin(), data.end());
    // An unknown format still leaves the header and the zlib data filled, but it returns false.
    return out.format == 3 || out.format == 4 || out.format == 5;
}

bool DecodeLosslessPixels(const DefineBitsLossless& bitmap, std::vector<uint32_t>& pixels) {
    pixels.clear();
    const uint64_t w = bitmap.width, h = bitmap.height;
    // The size limit is checked before any allocation or inflation.
    if (!BitmapSizeAllowed(w, h))
        return false;
    bool alpha = bitmap.version == 2;
    uint64_t rowBytes, tableBytes = 0;
    switch (bitmap.format) {
    case 3:
        // Rows in formats 3 and 4 are padded to a multiple of 4 bytes. Width 5 gives 8 bytes in
        // format 3, and 10 bytes rounded up to 12 in format 4; format 5 rows are never padded.
        rowBytes = (w + 3) & ~uint64_t(3);
        // Table entries of Lossless2 carry alpha and take 4 bytes; those of Lossless take 3.
        tableBytes = uint64_t(bitmap.colorTableSize) * (alpha ? 4 : 3);
        break;
    case 4:
        rowBytes = (w * 2 + 3) & ~uint64_t(3);
        break;
    case 5:
        rowBytes = w * 4;
        break;
    default:
        return false;
    }
    uint64_t expected = tableBytes + rowBytes * h;
    // Sizes that the zlib data could not expand to are refused, so a small tag cannot claim a huge
    // bitmap.
    if (expected > bitmap.zlibData.size() * kMaxInflateRatio + 1024)
        return false;
    std::vector<uint8_t> data;
    // Inflation stops at expected bytes. A short stream keeps what it produced and sets ok to
    // false, and decoding below goes on with that partial data.
    bool ok = Inflate(bitmap.zlibData, expected, data) && data.size() == expected;
    // Every pixel starts transparent, so pixels that short data does not reach stay 0.
    pixels.assign(w * h, 0);
    if (w * h == 0)
        return ok;

    if (bitmap.format == 3) {
        uint32_t table[256] = {};
        size_t entries = std::min<size_t>(bitmap.colorTableSize, 256);
        size_t stride = alpha ? 4 : 3;
        // Table entries that lie past the inflated data stay 0.
        for (size_t i = 0; i < entries && (i + 1) * stride <= data.size(); ++i) {
            const uint8_t* p = &data[i * stride];
            table[i] = alpha ? ClampedPremultiplied(p[3], p[0], p[1], p[2])
                             : Premultiplied(255, p[0], p[1], p[2]);
        }
        for (uint64_t y = 0; y < h; ++y) {
            uint64_t row = tableBytes + y * rowBytes;
            // Checking against data.size() stops a row at the end of short data.
            for (uint64_t x = 0; x < w && row + x < data.size(); ++x) {
                uint8_t index = data[row + x];
                // An index past the table shows nothing.
                pixels[y * w + x] = index < entries ? table[index] : 0;
            }
        }
    } else if (bitmap.format == 4) {
        for (uint64_t y = 0; y < h; ++y) {
            uint64_t row = y * rowBytes;
            for (uint64_t x = 0; x < w && row + x * 2 + 1 < data.size(); ++x) {
                // Each pixel is two bytes, high byte first, with 5 bits per channel and the top
                // bit unused. expand copies a channel's high bits into its low ones, so 31 maps to
                // 255, 0 to 0 and 16 to 132.
                uint16_t v = uint16_t(data[row + x * 2] << 8 | data[row + x * 2 + 1]);
                auto expand = [](unsigned c) { return uint8_t(c << 3 | c >> 2); };
                pixels[y * w + x] = Premultiplied(255, expand((v >> 10) & 31),
                                                  expand((v >> 5) & 31), expand(v & 31));
            }
        }
    } else {
        // Format 5 rows are unpadded, so pixels are read straight through. The first byte is alpha
        // in Lossless2; in Lossless it is ignored and the pixel is opaque.
        size_t n = std::min<size_t>(w * h, data.size() / 4);
        for (size_t i = 0; i < n; ++i) {
            const uint8_t* p = &data[i * 4];
            pixels[i] = alpha ? ClampedPremultiplied(p[0], p[1], p[2], p[3])
                              : Premultiplied(255, p[1], p[2], p[3]);
        }
    }
    return ok;
}

} // namespace swf
