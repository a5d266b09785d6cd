// Static text from glyph shapes, and shapes that damaged files make.
#include "RenderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace rendertest;

// A glyph filling the lower half of its EM square, drawn at 20 px for DefineFont (1024
// units) and DefineFont3 (20480 units), in the record's colour, advancing per glyph.
TEST(Text, GlyphsScaledPlacedAndColoured) {
    for (int version : {1, 3}) {
        const int em = version == 3 ? 20480 : 1024;
        swf::DefineFont font;
        font.version = version;
        std::vector<swf::ShapeRecord> glyph = {Style({}, 1)};
        AddRect(glyph, 0, -em / 2, em / 2, em / 2); // half an EM wide, above the baseline
        font.glyphs = {glyph};
        swf::DefineText text;
        swf::TextRecord rec;
        rec.fontId = 5;
        rec.color = swf::Rgba{0, 0, 255, 255};
        rec.xOffset = 200;
        rec.yOffset = 800; // baseline at 40 px
        rec.height = 400;  // 20 px
        rec.glyphs = {{0, 400}, {0, 400}};
        text.records = {rec};
        core::Dictionary dict;
        dict.Add(5, font);
        dict.Add(6, text);
        core::DisplayList list;
        list.emplace(1, Placed(1, 6));
        QImage image = Render(dict, list, 60, 60);
        EXPECT_EQ(At(image, 12, 35), 0xFF0000FFu) << version; // first glyph: x 10..20, y 30..40
        EXPECT_EQ(At(image, 25, 35), 0xFFFFFFFFu) << version; // gap
        EXPECT_EQ(At(image, 32, 35), 0xFF0000FFu) << version; // second glyph after 20 px
        EXPECT_EQ(At(image, 12, 25), 0xFFFFFFFFu) << version; // above the glyph
    }
}

// Style indices past the arrays, a missing font, absurd and non-finite coordinates, a
// sprite without a timeline: all draw what they can and nothing crashes.
TEST(Robustness, DamagedShapesDrawWithoutCrashing) {
    std::vector<swf::ShapeRecord> recs = {Style(7, 300, 99)};
    AddRect(recs, -2000000000, -5, 2100000000, 1000000000);
    recs.push_back(Style(0, 1));
    recs.push_back(Line(100, 100)); // never closed
    swf::DefineShape shape = MakeShape({Solid(255, 0, 0)}, recs);
    swf::DefineText text;
    swf::TextRecord rec;
    rec.fontId = 77; // no such font
    rec.glyphs = {{3, 100}};
    text.records = {rec};
    core::Dictionary dict;
    dict.Add(1, shape);
    dict.Add(2, text);
    dict.Add(3, core::SpriteDefinition{});
    core::DisplayList list;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    list.emplace(1, Placed(1, 1));
    list.emplace(2, Placed(2, 1, {1e12, 0, 0, 1e12, 0, 0}));
    list.emplace(3, Placed(3, 1, {nan, 0, 0, nan, nan, 0}));
    list.emplace(4, Placed(4, 2));
    list.emplace(5, Placed(5, 3));
    list.emplace(6, Placed(6, 999)); // no such character
    auto mask = Placed(7, 1, {0, 0, 0, 0, 0, 0});
    mask.clipDepth = 9;
    list.emplace(7, std::move(mask));
    list.emplace(8, Placed(8, 1));
    for (auto quality : {render::Quality::Low, render::Quality::Medium, render::Quality::High}) {
        QImage image = Render(dict, list, 50, 50, quality);
        EXPECT_EQ(image.size(), QSize(50, 50));
    }
}
