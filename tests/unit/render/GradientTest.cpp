// Gradients: the 256-entry colour ramp as Flash builds it, the two ways pixels pick from it,
// spread modes, and radial and focal gradients on screen.
#include "RenderTestSupport.h"

#include "engine/render/Paint.h"

#include <gtest/gtest.h>

using namespace rendertest;

namespace {

swf::Gradient Records(std::vector<swf::GradientRecord> records, uint8_t spread = 0) {
    swf::Gradient g;
    g.spreadMode = spread;
    g.records = std::move(records);
    return g;
}

swf::Gradient BlackToWhite(uint8_t spread) {
    return Records({{0, {0, 0, 0, 255}}, {255, {255, 255, 255, 255}}}, spread);
}

const swf::Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kBlack{0, 0, 0, 255};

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

QRgb Rgb(const swf::Rgba& c) {
    return qRgba(c.r, c.g, c.b, c.a);
}

} // namespace

TEST(Gradient, RampBlendsBetweenRecords) {
    auto g = Records({{0, kRed}, {128, kBlue}, {255, {0, 0, 255, 0}}});
    auto ramp = render::BuildGradientRamp(g, {});
    EXPECT_EQ(ramp[0], Rgb(kRed));
    EXPECT_EQ(ramp[64], qRgba(127, 0, 127, 255)); // blended channels are truncated
    EXPECT_EQ(ramp[128], Rgb(kBlue));
    EXPECT_EQ(qAlpha(ramp[255]), 0);

    // Colour transforms apply to the records before blending.
    render::ColorXf half;
    half.rMul = 0.5;
    EXPECT_EQ(qRed(render::BuildGradientRamp(g, half)[0]), 127);

    // Linear RGB blends through lighter middles than plain RGB.
    swf::Gradient bw = BlackToWhite(0);
    bw.interpolationMode = 1;
    EXPECT_GT(qRed(render::BuildGradientRamp(bw, {})[128]), 170);

    // No records: nothing is drawn.
    EXPECT_EQ(render::BuildGradientRamp(swf::Gradient{}, {})[100], 0u);
}

// Records are drawn in file order, each blend up to its own ratio: a record at the ratio of
// the one before gets the next entry, a blend back to a lower ratio draws one entry of the
// colour before it, and what runs past the end is dropped.
TEST(Gradient, RampRepeatedAndOutOfOrderRatios) {
    struct Case {
        const char* name;
        std::vector<swf::GradientRecord> records;
        std::vector<std::pair<int, QRgb>> expect; // entry, colour
    } cases[] = {
        {"before the first and after the last",
         {{100, kRed}, {200, kBlue}},
         {{0, Rgb(kRed)}, {100, Rgb(kRed)}, {200, Rgb(kBlue)}, {255, Rgb(kBlue)}}},
        {"same ratios step one entry each",
         {{10, kRed}, {10, kGreen}, {10, kBlue}, {20, kBlack}},
         {{10, Rgb(kRed)},
          {11, Rgb(kRed)},
          {12, Rgb(kGreen)},
          {13, qRgba(0, 0, 178, 255)},
          {20, Rgb(kBlack)}}},
        {"a lower ratio draws one entry and the blend goes on from it",
         {{0, kRed}, {100, kGreen}, {50, kBlue}, {150, kBlack}},
         {{100, Rgb(kGreen)}, {101, Rgb(kGreen)}, {102, qRgba(0, 0, 122, 255)}}},
        {"records pushed past the end are dropped",
         {{0, kRed}, {255, kGreen}, {255, kBlue}},
         {{255, Rgb(kGreen)}}},
    };
    for (const auto& c : cases) {
        auto ramp = render::BuildGradientRamp(Records(c.records), {});
        for (const auto& [entry, color] : c.expect)
            EXPECT_EQ(ramp[entry], color) << c.name << ", entry " << entry;
    }
}

// Blended sampling puts entries at the middles of 256 equal steps and blends between them;
// nearest sampling takes the entry the position falls in.
TEST(Gradient, LookupBlendedAndNearest) {
    const auto g = Records({{0, kBlack}, {1, {255, 255, 255, 255}}}); // entries 0, 255, 255...
    const render::GradientLookup blended(g, {}, render::GradientSampling::Blended);
    const render::GradientLookup nearest(g, {}, render::GradientSampling::Nearest);
    EXPECT_EQ(qRed(blended.At(0.5 / 256)), 0);
    EXPECT_EQ(qRed(blended.At(1.0 / 256)), 128); // half way to the next entry
    EXPECT_EQ(qRed(blended.At(1.5 / 256)), 255);
    EXPECT_EQ(qRed(nearest.At(0.99 / 256)), 0);
    EXPECT_EQ(qRed(nearest.At(1.0 / 256)), 255);
    for (const auto* lookup : {&blended, &nearest}) {
        EXPECT_EQ(qRed(lookup->At(-3)), 0);
        EXPECT_EQ(qRed(lookup->At(3)), 255);
        EXPECT_EQ(qRed(lookup->At(std::nan(""))), 0);
    }
    // Premultiplied colours.
    const auto faded = Records({{0, {255, 255, 255, 128}}, {255, {255, 255, 255, 128}}});
    EXPECT_EQ(render::GradientLookup(faded, {}, render::GradientSampling::Nearest).At(0.5),
              qRgba(128, 128, 128, 128));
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
    // A repeating gradient blends its last entry back into its first.
    const render::GradientLookup repeat(BlackToWhite(2), {}, render::GradientSampling::Blended);
    EXPECT_NEAR(qRed(repeat.At(1.0)), 128, 1);
}

// Radial gradients grow from the centre; a focal point moves the start colour towards it,
// but never closer to the edge than Flash lets it.
TEST(Gradient, RadialAndFocal) {
    auto render = [](double focal, render::Quality quality) {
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
        return Render(dict, list, 100, 100, quality);
    };
    for (auto quality : {render::Quality::Low, render::Quality::High}) {
        for (double focal : {0.0, 0.75}) {
            QImage image = render(focal, quality);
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
    EXPECT_TRUE(render(1.0, render::Quality::Low) == render(0.98, render::Quality::Low));
    EXPECT_FALSE(render(0.9, render::Quality::Low) == render(0.98, render::Quality::Low));
}

// A gradient drawn again is looked up, not rebuilt; another colour transform is its own.
TEST(Gradient, CacheKeepsLookups) {
    render::GradientCache cache;
    const auto g = BlackToWhite(0);
    render::ColorXf redder;
    redder.rAdd = 100;
    const auto* first = &cache.Lookup(g, {}, render::GradientSampling::Nearest);
    const auto* tinted = &cache.Lookup(g, redder, render::GradientSampling::Nearest);
    EXPECT_EQ(&cache.Lookup(g, {}, render::GradientSampling::Nearest), first);
    EXPECT_NE(tinted, first);
    EXPECT_EQ(qRed(tinted->At(0)), 100);
    EXPECT_EQ(qRed(cache.Lookup(g, {}, render::GradientSampling::Blended).At(0.5)), 128);
}

// A gradient of one colour paints exactly what a solid fill of that colour paints on a
// slanted shape, whatever its kind: every pixel the shape covers is sampled.
TEST(Gradient, OneColourGradientPaintsLikeItsColour) {
    const swf::Rgba colour{30, 160, 90, 255};
    std::vector<swf::ShapeRecord> recs = {Style(0, 1),      Move(100, 100),    Line(1500, 300),
                                          Line(-900, 1100), Line(-600, -1400), Move(1700, 50),
                                          Line(60, 1500),   Line(-20, 0),      Line(-40, -1500)};
    for (swf::FillType type : {swf::FillType::LinearGradient, swf::FillType::RadialGradient,
                               swf::FillType::FocalRadialGradient}) {
        swf::FillStyle fill;
        fill.type = type;
        fill.gradient = Records({{0, colour}, {255, colour}});
        fill.gradient.focalPoint = 0.5;
        fill.matrix = {0.05, 0.02, -0.02, 0.05, 900, 700};
        swf::FillStyle solid;
        solid.color = colour;
        for (auto quality : {render::Quality::Low, render::Quality::High}) {
            core::Dictionary dict;
            dict.Add(1, MakeShape({fill}, recs));
            dict.Add(2, MakeShape({solid}, recs));
            const swf::Matrix m{0.9, 0.4, -0.4, 0.9, 400, 40};
            core::DisplayList withGradient, withSolid;
            withGradient.emplace(1, Placed(1, 1, m));
            withSolid.emplace(1, Placed(1, 2, m));
            EXPECT_EQ(Render(dict, withGradient, 100, 90, quality),
                      Render(dict, withSolid, 100, 90, quality))
                << "fill " << int(type) << ", quality " << int(quality);
        }
    }
}
