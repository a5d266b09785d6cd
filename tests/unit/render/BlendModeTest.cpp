// Blend modes against a slow reference written from the modes' definitions in floating
// point, and layer grouping through the display list: a blended object composes as one
// picture, alpha and erase act on their parent's layer.
#include "RenderTestSupport.h"

#include "engine/core/Movie.h"
#include "engine/render/BlendModes.h"
#include "engine/render/Workers.h"
#include "tests/support/SwfBuilder.h"

#include <gtest/gtest.h>

#include <random>

#include <algorithm>
#include <cmath>

using namespace rendertest;
using render::BlendMode;

namespace {

// Straight (not premultiplied) colours in 0..1.
struct Straight {
    double r, g, b, a;
};

Straight FromPremultiplied(QRgb p) {
    const double a = qAlpha(p) / 255.0;
    if (a == 0)
        return {0, 0, 0, 0};
    return {qRed(p) / 255.0 / a, qGreen(p) / 255.0 / a, qBlue(p) / 255.0 / a, a};
}

double Formula(BlendMode m, double s, double d) {
    switch (m) {
    case BlendMode::Multiply: return s * d;
    case BlendMode::Screen: return s + d - s * d;
    case BlendMode::Lighten: return std::max(s, d);
    case BlendMode::Darken: return std::min(s, d);
    case BlendMode::Difference: return std::abs(s - d);
    case BlendMode::Add: return std::min(1.0, s + d);
    case BlendMode::Subtract: return std::max(0.0, d - s);
    case BlendMode::Invert: return 1 - d;
    case BlendMode::Overlay: return d <= 0.5 ? 2 * s * d : 1 - 2 * (1 - s) * (1 - d);
    case BlendMode::Hardlight: return s <= 0.5 ? 2 * s * d : 1 - 2 * (1 - s) * (1 - d);
    default: return s;
    }
}

// The reference: premultiplied result of src onto dst.
std::array<double, 4> Reference(BlendMode m, QRgb src, QRgb dst) {
    const Straight s = FromPremultiplied(src), d = FromPremultiplied(dst);
    if (m == BlendMode::Alpha)
        return {d.r * d.a * s.a, d.g * d.a * s.a, d.b * d.a * s.a, d.a * s.a};
    if (m == BlendMode::Erase)
        return {d.r * d.a * (1 - s.a), d.g * d.a * (1 - s.a), d.b * d.a * (1 - s.a),
                d.a * (1 - s.a)};
    if (m == BlendMode::Add || m == BlendMode::Subtract) {
        const double sign = m == BlendMode::Add ? 1 : -1;
        const double a = s.a + d.a * (1 - s.a);
        auto sum = [&](double sc, double dc) {
            return std::min(a, std::clamp(dc * d.a + sign * sc * s.a, 0.0, 1.0));
        };
        return {sum(s.r, d.r), sum(s.g, d.g), sum(s.b, d.b), a};
    }
    auto channel = [&](double sc, double dc) {
        const double b = m == BlendMode::Normal || m == BlendMode::Layer ? sc : Formula(m, sc, dc);
        return sc * s.a * (1 - d.a) + dc * d.a * (1 - s.a) + s.a * d.a * b;
    };
    return {channel(s.r, d.r), channel(s.g, d.g), channel(s.b, d.b), s.a + d.a * (1 - s.a)};
}

} // namespace

// Every mode on pairs of pixels: opaque on opaque, half-transparent on opaque, opaque on
// transparent, and dark and light values on both sides of the overlay threshold.
TEST(BlendModes, MatchTheReferenceOnEveryMode) {
    const QRgb pixels[] = {
        qRgba(255, 0, 0, 255),         qRgba(20, 200, 90, 255),
        qPremultiply(qRgba(40, 80, 240, 128)), qPremultiply(qRgba(250, 250, 10, 64)),
        qRgba(0, 0, 0, 0),             qRgba(128, 127, 129, 255),
        qRgba(255, 255, 255, 255),     qRgba(0, 0, 0, 255),
    };
    for (int mode = 1; mode <= 14; ++mode) {
        const BlendMode m = BlendMode(mode);
        for (QRgb src : pixels)
            for (QRgb dst : pixels) {
                const QRgb got = render::Blend(m, src, dst);
                const auto want = Reference(m, src, dst);
                const int values[4] = {qRed(got), qGreen(got), qBlue(got), qAlpha(got)};
                for (int c = 0; c < 4; ++c)
                    EXPECT_NEAR(values[c], want[c] * 255, 3)
                        << "mode " << mode << " channel " << c << " src " << std::hex << src
                        << " dst " << dst;
            }
    }
}

// Composited normally, each channel is the source's plus the backdrop's times 255 minus the
// source's alpha, over 255 and rounded; the same on any number of threads.
TEST(BlendModes, NormalCompositeRoundsEachChannel) {
    std::mt19937 random(5);
    QImage src(97, 61, QImage::Format_ARGB32_Premultiplied);
    QImage dst(120, 80, QImage::Format_ARGB32_Premultiplied);
    for (QImage* image : {&src, &dst})
        for (int y = 0; y < image->height(); ++y)
            for (int x = 0; x < image->width(); ++x)
                image->setPixel(x, y, qPremultiply(qRgba(random() % 256, random() % 256,
                                                         random() % 256, random() % 256)));
    QImage want = dst.copy();
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x) {
            const QRgb s = src.pixel(x, y), d = want.pixel(x + 9, y + 7);
            const int keep = 255 - qAlpha(s);
            auto mul = [keep](int c) { return (c * keep + 127) / 255; };
            want.setPixel(x + 9, y + 7, qRgba(qRed(s) + mul(qRed(d)), qGreen(s) + mul(qGreen(d)),
                                              qBlue(s) + mul(qBlue(d)), qAlpha(s) + mul(qAlpha(d))));
        }
    render::Workers threads(3);
    for (render::Workers* workers : {(render::Workers*)nullptr, &threads}) {
        QImage got = dst.copy();
        render::Composite(got, src, {9, 7}, BlendMode::Normal, nullptr, workers);
        EXPECT_EQ(got, want) << (workers ? "threads" : "alone");
    }
}

TEST(BlendModes, ValuesOfTheFormat) {
    EXPECT_EQ(render::ToBlendMode(0), BlendMode::Normal);
    EXPECT_EQ(render::ToBlendMode(1), BlendMode::Normal);
    EXPECT_EQ(render::ToBlendMode(3), BlendMode::Multiply);
    EXPECT_EQ(render::ToBlendMode(14), BlendMode::Hardlight);
    EXPECT_EQ(render::ToBlendMode(15), BlendMode::Normal); // reserved
}

namespace {

constexpr uint16_t kRedSquare = 1, kHalfBlue = 2;

// A red 40x40 square at (10,10) on white, and over its right half and beyond a blue square
// of half alpha placed with the given blend mode.
core::Dictionary BlendScene() {
    core::Dictionary dict;
    std::vector<swf::ShapeRecord> a{Style(std::nullopt, 1)}, b{Style(std::nullopt, 1)};
    AddRect(a, 200, 200, 800, 800);
    AddRect(b, 600, 200, 800, 800);
    dict.Add(kRedSquare, MakeShape({Solid(255, 0, 0)}, a));
    dict.Add(kHalfBlue, MakeShape({Solid(0, 0, 255, 128)}, b));
    for (uint16_t id : {kRedSquare, kHalfBlue}) {
        auto& shape = std::get<swf::DefineShape>(*dict.FindForUpdate(id));
        shape.bounds = id == kRedSquare ? swf::Rect{200, 1000, 200, 1000}
                                        : swf::Rect{600, 1400, 200, 1000};
    }
    return dict;
}

} // namespace

// Through the renderer each mode gives what the per-pixel rule gives: over the red square,
// beside it over the white background.
TEST(BlendModes, DrawnObjectsUseTheirMode) {
    core::Dictionary dict = BlendScene();
    const QRgb blue = qPremultiply(qRgba(0, 0, 255, 128));
    for (int mode : {3, 4, 5, 6, 7, 8, 9, 10, 13, 14}) {
        core::DisplayList list;
        list[1] = Placed(1, kRedSquare);
        list[2] = Placed(2, kHalfBlue);
        list[2].blendMode = uint8_t(mode);
        const QImage image = Render(dict, list, 80, 60);
        const BlendMode m = BlendMode(mode);
        EXPECT_EQ(At(image, 40, 30), render::Blend(m, blue, 0xFFFF0000)) << "mode " << mode;
        EXPECT_EQ(At(image, 60, 30), render::Blend(m, blue, 0xFFFFFFFF)) << "mode " << mode;
        EXPECT_EQ(At(image, 20, 30), 0xFFFF0000u) << "mode " << mode; // red alone
    }
}

namespace {

// PlaceObject3 of a character with a blend mode.
swftest::Bytes PlaceBlended(uint16_t depth, uint16_t id, uint8_t mode) {
    swftest::Writer w;
    w.U8(0x02);  // has character
    w.U8(0x02);  // has blend mode
    w.U16(depth);
    w.U16(id);
    w.U8(mode);
    return swftest::Tag(70, w.bytes);
}

swftest::Bytes Rect(uint16_t id, int x, int y, int w, int h, swftest::Color c) {
    swftest::ShapeBuilder shape(3);
    shape.Fill(c).Rectangle(x * 20, y * 20, w * 20, h * 20);
    return shape.Tag(id, x * 20, (x + w) * 20, y * 20, (y + h) * 20);
}

QImage RenderTags(const std::vector<swftest::Bytes>& tags, int w, int h) {
    swftest::MovieOptions options;
    options.version = 8;
    options.width = w;
    options.height = h;
    std::string error;
    auto movie = core::Movie::Load(swftest::Movie(options, tags), error);
    EXPECT_TRUE(movie) << error;
    if (!movie)
        return {};
    render::StageRenderer renderer;
    render::ViewOptions view;
    view.size = QSize(w, h);
    view.quality = render::Quality::Low;
    return renderer.Render(movie->Characters(), movie->Root().Objects(), movie->StageRect(),
                           movie->BackgroundColor(), view);
}

} // namespace

// Alpha and erase inside a sprite drawn as a layer cut into the sprite's own picture under
// them, so that the stage shows through; straight on the stage they leave no trace.
TEST(BlendModes, AlphaAndEraseActOnTheEnclosingLayer) {
    struct Case {
        uint8_t mode;
        QRgb left, overlap; // the red square alone, and under the half-transparent blue
    };
    const Case cases[] = {
        {11, 0xFFFF0000, qRgb(255, 127, 127)}, // alpha: kept where blue is, by its alpha
        {12, 0xFFFF0000, qRgb(255, 128, 128)}, // erase: taken where blue is, by its alpha
    };
    for (const Case& c : cases) {
        const QImage layered = RenderTags(
            {swftest::SetBackgroundColor({255, 255, 255}), Rect(1, 10, 10, 40, 40, {255, 0, 0}),
             Rect(2, 30, 10, 40, 40, {0, 0, 255, 128}),
             swftest::DefineSprite(3, 1, {swftest::PlaceObject2({.depth = 1, .characterId = 1}),
                                          PlaceBlended(2, 2, c.mode), swftest::ShowFrame()}),
             PlaceBlended(1, 3, 2), swftest::ShowFrame()},
            80, 60);
        ASSERT_FALSE(layered.isNull());
        EXPECT_EQ(At(layered, 20, 30), c.left) << "mode " << int(c.mode);
        const QRgb got = At(layered, 40, 30);
        EXPECT_NEAR(qRed(got), qRed(c.overlap), 2) << "mode " << int(c.mode);
        EXPECT_NEAR(qGreen(got), qGreen(c.overlap), 2) << "mode " << int(c.mode);
        EXPECT_NEAR(qBlue(got), qBlue(c.overlap), 2) << "mode " << int(c.mode);
        EXPECT_EQ(At(layered, 60, 30), 0xFFFFFFFFu) << "mode " << int(c.mode); // blue unseen

        core::Dictionary dict = BlendScene();
        core::DisplayList stage;
        stage[1] = Placed(1, kRedSquare);
        stage[2] = Placed(2, kHalfBlue);
        stage[2].blendMode = c.mode;
        const QImage flat = Render(dict, stage, 80, 60);
        EXPECT_EQ(At(flat, 40, 30), 0xFFFF0000u) << "mode " << int(c.mode);
        EXPECT_EQ(At(flat, 60, 30), 0xFFFFFFFFu) << "mode " << int(c.mode);
    }
}
