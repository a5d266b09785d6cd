// Gradients: the colour ramp, spread modes at known points, focal radial gradients.
#include "RenderTestSupport.h"

#include "engine/render/Paint.h"

#include <gtest/gtest.h>

using namespace rendertest;

namespace {

swf::Gradient BlackToWhite(uint8_t spread) {
    swf::Gradient g;
    g.spreadMode = spread;
    g.records = {{0, {0, 0, 0, 255}}, {255, {255, 255, 255, 255}}};
    return g;
}

// A linear gradient 100 px wide centred at x = 50 over a 300x10 px rectangle.
QImage LinearStrip(uint8_t spread) {
    swf::FillStyle fill;
    fill.type = swf::FillType::LinearGradient;
    fill.gradient = BlackToWhite(spread);
    fill.matrix = {2000.0 / 32768, 0, 0, 1, 1000, 0};
    std::vector<swf::ShapeRecord> recs = {Style(0, 1)};
    AddRect(recs, 0, 0, 6000, 200);
    core::Dictionary dict;
    dict.Add(1, MakeShape({fill}, recs));
    core::DisplayList list;
    list.emplace(1, Placed(1, 1));
    return Render(dict, list, 300, 10, render::Quality::Low);
}

} // namespace

TEST(Gradient, RampBlendsBetweenRecords) {
    swf::Gradient g;
    g.records = {{0, {255, 0, 0, 255}}, {128, {0, 0, 255, 255}}, {255, {0, 0, 255, 0}}};
    auto ramp = render::GradientRamp(g, {}, 256);
    // Entries sit at the middles of their ratio steps.
    EXPECT_NEAR(qRed(ramp[0]), 255, 1);
    EXPECT_NEAR(qRed(ramp[64]), 127, 2);
    EXPECT_NEAR(qBlue(ramp[128]), 255, 1);
    EXPECT_NEAR(qRed(ramp[128]), 0, 1);
    EXPECT_NEAR(qAlpha(ramp[255]), 0, 1);

    // Colour transforms apply to the records before blending.
    render::ColorXf half;
    half.rMul = 0.5;
    EXPECT_NEAR(qRed(render::GradientRamp(g, half, 256)[0]), 127, 1);

    // Linear RGB blends through lighter middles than plain RGB.
    swf::Gradient bw = BlackToWhite(0);
    bw.interpolationMode = 1;
    EXPECT_GT(qRed(render::GradientRamp(bw, {}, 256)[128]), 170);
    EXPECT_TRUE(render::GradientRamp(swf::Gradient{}, {}, 4) == std::vector<QRgb>(4, 0));
}

// Pad keeps the end colours, reflect mirrors, repeat starts again.
TEST(Gradient, SpreadModes) {
    struct Case {
        const char* name;
        uint8_t spread;
        int at25, at125, at175, at230; // grey levels
    } cases[] = {
        {"pad", 0, 63, 255, 255, 255},
        {"reflect", 1, 63, 191, 63, 77},
        {"repeat", 2, 63, 63, 191, 77},
    };
    for (const auto& c : cases) {
        QImage image = LinearStrip(c.spread);
        EXPECT_NEAR(qRed(At(image, 0, 5)), 0, 3) << c.name;
        EXPECT_NEAR(qRed(At(image, 25, 5)), c.at25, 3) << c.name;
        EXPECT_NEAR(qRed(At(image, 125, 5)), c.at125, 3) << c.name;
        EXPECT_NEAR(qRed(At(image, 175, 5)), c.at175, 3) << c.name;
        EXPECT_NEAR(qRed(At(image, 230, 5)), c.at230, 3) << c.name;
    }
}

// Radial gradients grow from the centre; a focal point moves the start colour towards it.
TEST(Gradient, RadialAndFocal) {
    for (double focal : {0.0, 0.75}) {
        swf::FillStyle fill;
        fill.type = focal == 0 ? swf::FillType::RadialGradient : swf::FillType::FocalRadialGradient;
        fill.gradient = BlackToWhite(0);
        fill.gradient.focalPoint = focal;
        fill.matrix = {800.0 / 16384, 0, 0, 800.0 / 16384, 1000, 1000}; // radius 40 px at (50,50)
        std::vector<swf::ShapeRecord> recs = {Style(0, 1)};
        AddRect(recs, 0, 0, 2000, 2000);
        core::Dictionary dict;
        dict.Add(1, MakeShape({fill}, recs));
        core::DisplayList list;
        list.emplace(1, Placed(1, 1));
        QImage image = Render(dict, list, 100, 100, render::Quality::High);
        EXPECT_GE(qRed(At(image, 95, 50)), 253);
        EXPECT_GE(qRed(At(image, 2, 2)), 253);
        if (focal == 0) {
            EXPECT_LT(qRed(At(image, 50, 50)), 8);
            EXPECT_NEAR(qRed(At(image, 70, 50)), qRed(At(image, 30, 50)), 8);
        } else {
            EXPECT_LT(qRed(At(image, 80, 50)), 20); // the focal point, 30 px right of centre
            EXPECT_GT(qRed(At(image, 30, 50)), 100);
        }
    }
}
