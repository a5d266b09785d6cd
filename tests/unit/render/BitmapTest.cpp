// Bitmaps: JPEG through libjpeg (shared tables, alpha planes, damage), the lossless formats,
// and bitmap fills clipped and repeating.
#include "RenderTestSupport.h"

#include "engine/render/Bitmaps.h"

#include <gtest/gtest.h>
#include <jpeglib.h>
#include <zlib.h>

#include <cmath>
#include <cstdio>

using namespace rendertest;

namespace {

std::vector<uint8_t> Deflate(const std::vector<uint8_t>& data) {
    uLongf size = compressBound(uLong(data.size()));
    std::vector<uint8_t> out(size);
    compress2(out.data(), &size, data.data(), uLong(data.size()), 9);
    out.resize(size);
    return out;
}

// A 16x16 JPEG of one colour: a whole stream, or a tables-only stream and an abbreviated
// image stream as DefineBits and JPEGTables hold them.
struct Jpeg {
    std::vector<uint8_t> whole, tables, image;
};

std::vector<uint8_t> Take(unsigned char* buffer, unsigned long size) {
    std::vector<uint8_t> out(buffer, buffer + size);
    free(buffer);
    return out;
}

Jpeg MakeJpeg(uint8_t r, uint8_t g, uint8_t b) {
    Jpeg out;
    std::vector<uint8_t> pixels;
    for (int i = 0; i < 16 * 16; ++i)
        pixels.insert(pixels.end(), {r, g, b});
    for (int pass = 0; pass < 3; ++pass) {
        jpeg_compress_struct info;
        jpeg_error_mgr err;
        info.err = jpeg_std_error(&err);
        jpeg_create_compress(&info);
        unsigned char* buffer = nullptr;
        unsigned long size = 0;
        jpeg_mem_dest(&info, &buffer, &size);
        info.image_width = info.image_height = 16;
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, 95, TRUE);
        if (pass == 1) {
            jpeg_write_tables(&info);
            jpeg_destroy_compress(&info);
            out.tables = Take(buffer, size);
            continue;
        }
        jpeg_start_compress(&info, pass == 0 ? TRUE : FALSE); // pass 2: tables left out
        for (int y = 0; y < 16; ++y) {
            JSAMPROW row = pixels.data() + y * 48;
            jpeg_write_scanlines(&info, &row, 1);
        }
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
        (pass == 0 ? out.whole : out.image) = Take(buffer, size);
    }
    return out;
}

bool Near(QRgb c, int r, int g, int b, int a = 255, int tolerance = 6) {
    return std::abs(qRed(c) - r) <= tolerance && std::abs(qGreen(c) - g) <= tolerance &&
           std::abs(qBlue(c) - b) <= tolerance && qAlpha(c) == a;
}

} // namespace

TEST(Jpeg, SharedTablesAndOlderHeaders) {
    Jpeg jpeg = MakeJpeg(200, 40, 40);
    swf::DefineBitsJpeg bits;
    bits.version = 1;
    bits.imageData = jpeg.image;
    QImage withTables = render::DecodeBitsJpeg(bits, jpeg.tables);
    ASSERT_EQ(withTables.size(), QSize(16, 16));
    EXPECT_TRUE(Near(withTables.pixel(8, 8), 200, 40, 40));

    // DefineBitsJPEG2 carries its own tables; old encoders put EOI+SOI in front.
    bits.version = 2;
    bits.imageData = {0xFF, 0xD9, 0xFF, 0xD8};
    bits.imageData.insert(bits.imageData.end(), jpeg.whole.begin(), jpeg.whole.end());
    QImage self = render::DecodeBitsJpeg(bits, {});
    ASSERT_FALSE(self.isNull());
    EXPECT_TRUE(Near(self.pixel(3, 3), 200, 40, 40));
}

TEST(Jpeg, Jpeg3AlphaPlane) {
    Jpeg jpeg = MakeJpeg(100, 100, 100);
    swf::DefineBitsJpeg bits;
    bits.version = 3;
    bits.imageData = jpeg.whole;
    std::vector<uint8_t> alpha(16 * 16, 255);
    for (int x = 0; x < 16; ++x)
        alpha[x] = 0; // first row transparent
    bits.alphaData = Deflate(alpha);
    QImage image = render::DecodeBitsJpeg(bits, {});
    ASSERT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(qAlpha(image.pixel(5, 0)), 0);
    EXPECT_TRUE(Near(image.pixel(5, 5), 100, 100, 100));

    // A short alpha plane leaves the rest opaque rather than reading past it.
    bits.alphaData = Deflate(std::vector<uint8_t>(10, 0));
    image = render::DecodeBitsJpeg(bits, {});
    EXPECT_EQ(qAlpha(image.pixel(15, 15)), 255);
}

// Damaged data gives a null or partial picture and never takes the player down.
TEST(Jpeg, DamagedDataDoesNotCrash) {
    Jpeg jpeg = MakeJpeg(10, 200, 10);
    std::vector<std::vector<uint8_t>> damaged = {
        {},
        {0xFF, 0xD8},
        {0xFF, 0xD8, 0xFF, 0xC0, 0x00, 0x11, 0x08, 0xFF, 0xFF, 0xFF, 0xFF},
        std::vector<uint8_t>(jpeg.whole.begin(), jpeg.whole.begin() + jpeg.whole.size() / 2),
        std::vector<uint8_t>(300, 0xFF),
    };
    std::vector<uint8_t> flipped = jpeg.whole;
    for (size_t i = 20; i < flipped.size(); i += 7)
        flipped[i] ^= 0x5A;
    damaged.push_back(flipped);
    for (const auto& data : damaged) {
        swf::DefineBitsJpeg bits;
        bits.version = 2;
        bits.imageData = data;
        QImage image = render::DecodeBitsJpeg(bits, {});
        if (!image.isNull()) {
            EXPECT_LE(image.width(), 16);
        }
    }
    // Tables that are garbage as well.
    swf::DefineBitsJpeg bits;
    bits.imageData = jpeg.image;
    EXPECT_NO_FATAL_FAILURE(render::DecodeBitsJpeg(bits, std::vector<uint8_t>(50, 0x42)));
}

TEST(Lossless, AllFormats) {
    struct Case {
        const char* name;
        int version;
        uint8_t format;
        uint16_t tableSize;
        std::vector<uint8_t> data; // before compression, for a 2x1 picture
        QRgb left, right;          // premultiplied
    } cases[] = {
        // Colour-mapped: table of RGB, then rows of indices padded to 4 bytes.
        {"mapped", 1, 3, 2, {255, 0, 0, 0, 0, 255, 1, 0, 0, 0}, 0xFF0000FF, 0xFFFF0000},
        // Colour-mapped with RGBA table entries.
        {"mapped alpha", 2, 3, 2, {255, 0, 0, 128, 0, 0, 0, 0, 0, 1, 0, 0}, 0x80800000, 0x00000000},
        // 15-bit: 0RRRRRGGGGGBBBBB big-endian, rows padded to 4 bytes.
        {"15-bit", 1, 4, 0, {0x7C, 0x00, 0x00, 0x1F}, 0xFFFF0000, 0xFF0000FF},
        // 24-bit: X R G B.
        {"24-bit", 1, 5, 0, {0, 0, 255, 0, 0, 10, 20, 30}, 0xFF00FF00, 0xFF0A141E},
        // 32-bit: A R G B premultiplied.
        {"32-bit", 2, 5, 0, {128, 64, 0, 0, 255, 0, 0, 255}, 0x80400000, 0xFF0000FF},
    };
    for (const auto& c : cases) {
        swf::DefineBitsLossless bits;
        bits.version = c.version;
        bits.format = c.format;
        bits.width = 2;
        bits.height = 1;
        bits.colorTableSize = c.tableSize;
        bits.zlibData = Deflate(c.data);
        QImage image = render::DecodeBitsLossless(bits);
        ASSERT_EQ(image.size(), QSize(2, 1)) << c.name;
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(0));
        EXPECT_EQ(row[0], c.left) << c.name;
        EXPECT_EQ(row[1], c.right) << c.name;
    }
    // Missing pixel data leaves transparent pixels, not a crash.
    swf::DefineBitsLossless broken;
    broken.width = 300;
    broken.height = 300;
    broken.zlibData = {1, 2, 3};
    QImage image = render::DecodeBitsLossless(broken);
    ASSERT_EQ(image.size(), QSize(300, 300));
    EXPECT_EQ(qAlpha(image.pixel(299, 299)), 0);
}

// Bitmaps beyond Flash's size limits give no picture and allocate nothing for it; those
// within them decode whatever their data holds.
TEST(Lossless, SizesBeyondFlashLimitsAreRefused) {
    struct Case {
        uint16_t width, height;
        bool shown;
    } cases[] = {{62525, 17173, false}, {8192, 1, false},   {1, 8192, false},
                 {4096, 4096, false},   {8191, 2048, true}, {4095, 4095, true}};
    for (const auto& c : cases) {
        swf::DefineBitsLossless bits;
        bits.version = 2;
        bits.format = 5;
        bits.width = c.width;
        bits.height = c.height;
        bits.zlibData = Deflate(std::vector<uint8_t>(16, 0xFF));
        QImage image = render::DecodeBitsLossless(bits);
        EXPECT_EQ(!image.isNull(), c.shown) << c.width << " x " << c.height;
    }
}

// A 2x2 bitmap drawn at 10 px per bitmap pixel over a 60 px square: a clipped fill extends
// its edge pixels, a repeating one tiles.
TEST(BitmapFill, ClippedAndRepeating) {
    swf::DefineBitsLossless bits;
    bits.version = 1;
    bits.format = 5;
    bits.width = bits.height = 2;
    bits.zlibData = Deflate({0, 255, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 255, 0, 0});
    // red blue / green red
    struct Case {
        swf::FillType type;
        QRgb at25x5, at45x5, at5x25;
    } cases[] = {
        {swf::FillType::NonSmoothedClippedBitmap, 0xFF0000FF, 0xFF0000FF, 0xFF00FF00},
        {swf::FillType::NonSmoothedRepeatingBitmap, 0xFFFF0000, 0xFFFF0000, 0xFFFF0000},
    };
    for (const auto& c : cases) {
        core::Dictionary dict;
        dict.Add(7, bits);
        swf::FillStyle fill;
        fill.type = c.type;
        fill.bitmapId = 7;
        fill.matrix = {200, 0, 0, 200, 0, 0}; // 10 px per bitmap pixel
        std::vector<swf::ShapeRecord> recs = {Style(0, 1)};
        AddRect(recs, 0, 0, 1200, 1200);
        dict.Add(1, MakeShape({fill}, recs));
        core::DisplayList list;
        list.emplace(1, Placed(1, 1));
        for (auto quality : {render::Quality::Low, render::Quality::High}) {
            QImage image = Render(dict, list, 60, 60, quality);
            EXPECT_EQ(At(image, 5, 5), 0xFFFF0000u);
            EXPECT_EQ(At(image, 15, 5), 0xFF0000FFu);
            EXPECT_EQ(At(image, 25, 5), c.at25x5) << int(c.type);
            EXPECT_EQ(At(image, 45, 5), c.at45x5) << int(c.type);
            EXPECT_EQ(At(image, 5, 25), c.at5x25) << int(c.type);
        }
    }
}

// A bitmap of one colour paints exactly what a solid fill of that colour paints, on a
// slanted shape, at every quality, frame after frame in one renderer while the shape turns
// and the colour changes: no pixel the shape covers is left unsampled or keeps what an
// earlier picture held.
TEST(BitmapFill, OneColourBitmapPaintsLikeItsColour) {
    auto oneColour = [](uint8_t r, uint8_t g, uint8_t b) {
        swf::DefineBitsLossless bits;
        bits.version = 1;
        bits.format = 5;
        bits.width = bits.height = 3;
        std::vector<uint8_t> pixels;
        for (int i = 0; i < 9; ++i)
            pixels.insert(pixels.end(), {0, r, g, b});
        bits.zlibData = Deflate(pixels);
        return bits;
    };
    const swf::Rgba colours[] = {{200, 30, 60, 255}, {10, 120, 240, 255}};
    // A triangle and a long thin sliver beside it.
    std::vector<swf::ShapeRecord> recs = {Style(0, 1),      Move(100, 100),    Line(1500, 300),
                                          Line(-900, 1100), Line(-600, -1400), Move(1700, 50),
                                          Line(60, 1500),   Line(-20, 0),      Line(-40, -1500)};
    for (swf::FillType type :
         {swf::FillType::ClippedBitmap, swf::FillType::RepeatingBitmap,
          swf::FillType::NonSmoothedClippedBitmap, swf::FillType::NonSmoothedRepeatingBitmap}) {
        for (auto quality :
             {render::Quality::Low, render::Quality::Medium, render::Quality::High}) {
            core::Dictionary dict;
            dict.Add(7, oneColour(colours[0].r, colours[0].g, colours[0].b));
            dict.Add(8, oneColour(colours[1].r, colours[1].g, colours[1].b));
            for (int k = 0; k < 2; ++k) {
                swf::FillStyle fill;
                fill.type = type;
                fill.bitmapId = uint16_t(7 + k);
                fill.matrix = {20, 0, 0, 20, 0, 0};
                dict.Add(uint16_t(1 + k), MakeShape({fill}, recs));
                swf::FillStyle solid;
                solid.color = colours[k];
                dict.Add(uint16_t(3 + k), MakeShape({solid}, recs));
            }
            render::StageRenderer bitmaps, solids;
            render::ViewOptions view;
            view.size = QSize(100, 90);
            view.quality = quality;
            QImage a, b;
            for (int frame = 0; frame < 6; ++frame) {
                const double turn = 0.2 * frame;
                const swf::Matrix m{std::cos(turn), std::sin(turn),     -std::sin(turn),
                                    std::cos(turn), 300.0 + 40 * frame, 60.0};
                core::DisplayList withBitmap, withSolid;
                withBitmap.emplace(1, Placed(1, uint16_t(1 + frame % 2), m));
                withSolid.emplace(1, Placed(1, uint16_t(3 + frame % 2), m));
                const swf::Rect stage{0, 2000, 0, 1800};
                bitmaps.Render(a, dict, withBitmap, stage, {255, 255, 255, 255}, view);
                solids.Render(b, dict, withSolid, stage, {255, 255, 255, 255}, view);
                ASSERT_EQ(a, b) << "fill " << int(type) << ", quality " << int(quality)
                                << ", frame " << frame;
            }
        }
    }
}

// A smoothed 2x2 bitmap enlarged 16 times: every pixel is its four nearest texels blended
// by their distances in 1/256ths (edges extended), channel by channel, whether drawn
// upright or turned a quarter.
TEST(BitmapFill, SmoothedPixelsBlendTheirFourTexels) {
    const QRgb texels[4] = {qRgb(200, 10, 90), qRgb(100, 60, 0), qRgb(0, 255, 30),
                            qRgb(17, 140, 251)};
    swf::DefineBitsLossless bits;
    bits.version = 1;
    bits.format = 5;
    bits.width = bits.height = 2;
    std::vector<uint8_t> pixels;
    for (QRgb t : texels)
        pixels.insert(pixels.end(), {0, uint8_t(qRed(t)), uint8_t(qGreen(t)), uint8_t(qBlue(t))});
    bits.zlibData = Deflate(pixels);
    core::Dictionary dict;
    dict.Add(7, bits);
    swf::FillStyle fill;
    fill.type = swf::FillType::ClippedBitmap;
    fill.bitmapId = 7;
    fill.matrix = {320, 0, 0, 320, 0, 0}; // 16 px per texel
    std::vector<swf::ShapeRecord> recs = {Style(0, 1)};
    AddRect(recs, 0, 0, 640, 640);
    dict.Add(1, MakeShape({fill}, recs));
    auto expected = [&](int x, int y) {
        auto axis = [](int device, int& first, int& second, uint32_t& weight) {
            const double f = (device + 0.5) / 16 - 0.5;
            const int i = int(std::floor(f));
            weight = uint32_t((f - i) * 256);
            first = std::clamp(i, 0, 1);
            second = std::clamp(i + 1, 0, 1);
        };
        int x0, x1, y0, y1;
        uint32_t tx, ty;
        axis(x, x0, x1, tx);
        axis(y, y0, y1, ty);
        auto channel = [&](int (*of)(QRgb)) {
            const uint32_t upper =
                of(texels[y0 * 2 + x0]) * (256 - tx) + of(texels[y0 * 2 + x1]) * tx;
            const uint32_t lower =
                of(texels[y1 * 2 + x0]) * (256 - tx) + of(texels[y1 * 2 + x1]) * tx;
            return int((upper * (256 - ty) + lower * ty + 32768) >> 16);
        };
        return qRgb(channel(qRed), channel(qGreen), channel(qBlue));
    };
    core::DisplayList upright, turned;
    upright.emplace(1, Placed(1, 1));
    turned.emplace(1, Placed(1, 1, swf::Matrix{0, 1, -1, 0, 640, 0}));
    const QImage a = Render(dict, upright, 32, 32, render::Quality::High);
    const QImage b = Render(dict, turned, 32, 32, render::Quality::High);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            ASSERT_EQ(At(a, x, y), expected(x, y)) << x << ", " << y;
            ASSERT_EQ(At(b, 31 - y, x), expected(x, y)) << x << ", " << y;
        }
    }
}
