// The JPEG family of bitmap tags and lossless bitmaps with their pixel formats.

#include "engine/swf/Decode.h"
#include "tests/support/SwfBuilder.h"

#include <gtest/gtest.h>

using namespace swftest;

namespace {

Bytes Deflate(const Bytes& data) {
    uLongf size = compressBound(uLong(data.size()));
    Bytes out(size);
    compress2(out.data(), &size, data.data(), uLong(data.size()), 9);
    out.resize(size);
    return out;
}

swf::DefineBitsLossless Lossless(int version, uint8_t format, uint16_t w, uint16_t h,
                                 const Bytes& data, uint16_t tableSize = 0) {
    swf::DefineBitsLossless b;
    b.version = version;
    b.format = format;
    b.width = w;
    b.height = h;
    b.colorTableSize = tableSize;
    b.zlibData = Deflate(data);
    return b;
}

} // namespace

TEST(Bitmaps, JpegTagsSplitImageAndAlpha) {
    const Bytes jpeg = {0xFF, 0xD8, 1, 2, 3, 0xFF, 0xD9};
    Bytes stray = {0xFF, 0xD9, 0xFF, 0xD8};
    stray.insert(stray.end(), jpeg.begin(), jpeg.end());

    Writer v2;
    v2.U16(3), v2.Append(stray);
    swf::DefineBitsJpeg out;
    ASSERT_TRUE(swf::DecodeBitsJpeg({21, 0, v2.bytes}, out));
    EXPECT_EQ(out.id, 3);
    EXPECT_EQ(out.version, 2);
    EXPECT_EQ(out.imageData, jpeg); // the stray EOI+SOI is gone

    Writer v3;
    v3.U16(4), v3.U32(uint32_t(jpeg.size())), v3.Append(jpeg), v3.Append({9, 8, 7});
    ASSERT_TRUE(swf::DecodeBitsJpeg({35, 0, v3.bytes}, out));
    EXPECT_EQ(out.imageData, jpeg);
    EXPECT_EQ(out.alphaData, (Bytes{9, 8, 7}));

    Writer v4;
    v4.U16(5), v4.U32(uint32_t(jpeg.size())), v4.U16(0x0180), v4.Append(jpeg), v4.Append({6});
    ASSERT_TRUE(swf::DecodeBitsJpeg({90, 0, v4.bytes}, out));
    EXPECT_EQ(out.version, 4);
    EXPECT_EQ(out.deblockParam, 0x0180);
    EXPECT_EQ(out.imageData, jpeg);
    EXPECT_EQ(out.alphaData, (Bytes{6}));

    // An alpha offset past the tag: the image keeps all the data and the tag is damaged.
    Writer bad;
    bad.U16(6), bad.U32(1000), bad.Append(jpeg);
    EXPECT_FALSE(swf::DecodeBitsJpeg({35, 0, bad.bytes}, out));
    EXPECT_EQ(out.imageData, jpeg);
    EXPECT_TRUE(out.alphaData.empty());

    Bytes tablesBody = stray;
    std::vector<uint8_t> tables;
    ASSERT_TRUE(swf::DecodeJpegTables({8, 0, tablesBody}, tables));
    EXPECT_EQ(tables, jpeg);
}

TEST(Bitmaps, LosslessTagFields) {
    Writer w;
    w.U16(7), w.U8(3), w.U16(5), w.U16(2), w.U8(15), w.Append({0x78, 0x9C});
    swf::DefineBitsLossless out;
    ASSERT_TRUE(swf::DecodeBitsLossless({36, 0, w.bytes}, out));
    EXPECT_EQ(out.id, 7);
    EXPECT_EQ(out.version, 2);
    EXPECT_EQ(out.format, 3);
    EXPECT_EQ(out.width, 5);
    EXPECT_EQ(out.height, 2);
    EXPECT_EQ(out.colorTableSize, 16);
    EXPECT_EQ(out.zlibData, (Bytes{0x78, 0x9C}));
    w.bytes[2] = 6; // no such format
    EXPECT_FALSE(swf::DecodeBitsLossless({20, 0, w.bytes}, out));
}

TEST(Bitmaps, LosslessPixelFormats) {
    struct Case {
        const char* name;
        swf::DefineBitsLossless bitmap;
        std::vector<uint32_t> pixels;
    } cases[] = {
        // Colour map of 2 RGB entries; 3-pixel rows padded to 4 bytes.
        {"colormap",
         Lossless(1, 3, 3, 2, {255, 0, 0, 0, 0, 255, 0, 1, 0, 9, 1, 1, 0, 9}, 2),
         {0xFFFF0000, 0xFF0000FF, 0xFFFF0000, 0xFF0000FF, 0xFF0000FF, 0xFFFF0000}},
        // RGBA colour map (premultiplied), an index past the table is transparent.
        {"colormap alpha",
         Lossless(2, 3, 2, 1, {128, 0, 0, 128, 0, 0, 0, 0, 0, 5, 0, 0}, 2),
         {0x80800000, 0}},
        // 15-bit pixels, 1-pixel rows padded to 4 bytes.
        {"pix15",
         Lossless(1, 4, 1, 2, {0x7C, 0x00, 0, 0, 0x03, 0xE0, 0, 0}),
         {0xFFFF0000, 0xFF00FF00}},
        // xRGB.
        {"pix24", Lossless(1, 5, 2, 1, {0, 1, 2, 3, 99, 4, 5, 6}), {0xFF010203, 0xFF040506}},
        // Premultiplied ARGB; a channel above its alpha is clamped.
        {"argb", Lossless(2, 5, 2, 1, {128, 64, 32, 16, 16, 200, 0, 16}), {0x80402010, 0x10100010}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint32_t> pixels;
        EXPECT_TRUE(swf::DecodeLosslessPixels(c.bitmap, pixels));
        EXPECT_EQ(pixels, c.pixels);
    }
}

TEST(Bitmaps, DamagedAndHugeLosslessData) {
    // Data for half the image: the rest is transparent and the bitmap counts as damaged.
    auto bitmap = Lossless(1, 5, 2, 2, {0, 1, 1, 1, 0, 2, 2, 2});
    std::vector<uint32_t> pixels;
    EXPECT_FALSE(swf::DecodeLosslessPixels(bitmap, pixels));
    EXPECT_EQ(pixels, (std::vector<uint32_t>{0xFF010101, 0xFF020202, 0, 0}));

    bitmap.zlibData = {1, 2, 3};
    EXPECT_FALSE(swf::DecodeLosslessPixels(bitmap, pixels));

    // Sizes that cannot be real are refused before anything is allocated.
    for (auto [w, h] : {std::pair{65535, 65535}, std::pair{8000, 8000}}) {
        auto huge = Lossless(2, 5, uint16_t(w), uint16_t(h), Bytes(64, 0));
        EXPECT_FALSE(swf::DecodeLosslessPixels(huge, pixels));
        EXPECT_TRUE(pixels.empty());
    }
    auto empty = Lossless(1, 5, 0, 10, {});
    EXPECT_TRUE(swf::DecodeLosslessPixels(empty, pixels));
    EXPECT_TRUE(pixels.empty());
}
