// Shape paths: fills rebuilt from edge sides, fill rules, strokes, morphs and quality.
#include "RenderTestSupport.h"

#include "engine/render/Morph.h"
#include "engine/render/ShapePaths.h"

#include <gtest/gtest.h>

#include <set>

using namespace rendertest;

namespace {

constexpr QRgb kWhite = 0xFFFFFFFF, kRed = 0xFFFF0000, kBlue = 0xFF0000FF;

core::DisplayList One(uint16_t id, swf::Matrix m = {}) {
    core::DisplayList list;
    list.emplace(1, Placed(1, id, m));
    return list;
}

} // namespace

// A square whose edges run in mixed directions, naming its fill on either side, and a square
// with a hole: the fill is rebuilt the same whatever the edge order.
TEST(ShapeFill, RebuildsFillsFromBothEdgeSides) {
    // 40x40 px square at (20,20): top and right edges clockwise with the fill on side 1,
    // bottom and left edges drawn the other way round with the fill on side 0.
    std::vector<swf::ShapeRecord> mixed = {
        Style(0, 1), Move(400, 400), Line(800, 0), Line(0, 800),
        Style(1, 0), Move(400, 400), Line(0, 800), Line(800, 0),
    };
    // 60x60 px square with a 20x20 px hole in its middle, the hole drawn the other way round.
    std::vector<swf::ShapeRecord> holed = {Style(0, 1)};
    AddRect(holed, 200, 200, 1200, 1200);
    holed.push_back(Style(1, 0));
    AddRect(holed, 600, 600, 400, 400);

    struct Case {
        const char* name;
        std::vector<swf::ShapeRecord> records;
        std::vector<std::pair<QPoint, QRgb>> expect;
    } cases[] = {
        {"mixed",
         mixed,
         {{{30, 30}, kRed}, {{55, 55}, kRed}, {{10, 10}, kWhite}, {{65, 30}, kWhite}}},
        {"hole",
         holed,
         {{{15, 15}, kRed}, {{40, 40}, kWhite}, {{65, 65}, kRed}, {{75, 75}, kWhite}}},
    };
    for (const auto& c : cases) {
        core::Dictionary dict;
        dict.Add(1, MakeShape({Solid(255, 0, 0)}, c.records));
        for (auto quality : {render::Quality::Low, render::Quality::High}) {
            QImage image = Render(dict, One(1), 80, 80, quality);
            for (const auto& [p, color] : c.expect)
                EXPECT_EQ(At(image, p.x(), p.y()), color)
                    << c.name << " at " << p.x() << "," << p.y();
        }
    }
}

// Two overlapping squares of one fill drawn the same way round: even-odd leaves their
// overlap empty, the non-zero rule of DefineShape4 fills it.
TEST(ShapeFill, EvenOddAndNonZero) {
    std::vector<swf::ShapeRecord> recs = {Style(0, 1)};
    AddRect(recs, 200, 200, 800, 800);
    AddRect(recs, 600, 600, 800, 800);
    for (bool nonZero : {false, true}) {
        core::Dictionary dict;
        swf::DefineShape shape = MakeShape({Solid(0, 0, 255)}, recs, 4);
        shape.usesFillWindingRule = nonZero;
        dict.Add(1, shape);
        QImage image = Render(dict, One(1), 80, 80);
        EXPECT_EQ(At(image, 15, 15), kBlue);
        EXPECT_EQ(At(image, 65, 65), kBlue);
        EXPECT_EQ(At(image, 40, 40), nonZero ? kBlue : kWhite) << "nonZero " << nonZero;
    }
}

// New style arrays start a new layer drawn over the old one; later fills of one layer win.
TEST(ShapeFill, LayersDrawInOrder) {
    swf::ShapeRecord second = Style(0, 1);
    second.hasNewStyles = true;
    second.newFillStyles = {Solid(0, 0, 255)};
    std::vector<swf::ShapeRecord> recs = {Style(0, 1)};
    AddRect(recs, 0, 0, 1000, 1000);
    recs.push_back(second);
    AddRect(recs, 400, 400, 200, 200);
    core::Dictionary dict;
    dict.Add(1, MakeShape({Solid(255, 0, 0)}, recs));
    QImage image = Render(dict, One(1), 50, 50);
    EXPECT_EQ(At(image, 10, 10), kRed);
    EXPECT_EQ(At(image, 25, 25), kBlue);
}

// Low quality paints whole pixels only; High blends the edges of a circle-like curve.
TEST(ShapeFill, LowQualityHasNoIntermediateColours) {
    std::vector<swf::ShapeRecord> recs = {Style(0, 1), Move(1000, 210)};
    swf::ShapeRecord c;
    c.kind = swf::ShapeRecord::Kind::CurvedEdge;
    for (auto [cx, cy, ax, ay] : std::initializer_list<std::array<int, 4>>{
             {790, 0, 0, 790}, {0, 790, -790, 0}, {-790, 0, 0, -790}, {0, -790, 790, 0}}) {
        c.controlDX = cx, c.controlDY = cy, c.anchorDX = ax, c.anchorDY = ay;
        recs.push_back(c);
    }
    core::Dictionary dict;
    dict.Add(1, MakeShape({Solid(255, 0, 0)}, recs));
    for (auto quality : {render::Quality::Low, render::Quality::High}) {
        QImage image = Render(dict, One(1, {1.013, 0, 0, 0.987, 3.3, 7.7}), 100, 100, quality);
        std::set<QRgb> colours;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                colours.insert(At(image, x, y));
        if (quality == render::Quality::Low)
            EXPECT_EQ(colours, (std::set<QRgb>{kWhite, kRed}));
        else
            EXPECT_GT(colours.size(), 4u);
    }
}

// Without antialiasing a pixel is filled when its centre is inside; a centre on the left or
// top edge counts, one on the right or bottom edge does not.
TEST(ShapeFill, LowQualityPixelCentres) {
    std::vector<swf::ShapeRecord> recs = {Style(0, 1)};
    AddRect(recs, 30, 30, 60, 60); // 1.5 .. 4.5 px
    core::Dictionary dict;
    dict.Add(1, MakeShape({Solid(255, 0, 0)}, recs));
    QImage image = Render(dict, One(1), 8, 8);
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(At(image, x, 2), x >= 1 && x <= 3 ? kRed : kWhite) << x;
    for (int y = 0; y < 8; ++y)
        EXPECT_EQ(At(image, 2, y), y >= 1 && y <= 3 ? kRed : kWhite) << y;
}

// Edge ends land on the rasteriser's 1/256 pixel grid before pixel centres are tested: a
// shift smaller than half a step leaves a centre on the edge, a larger one moves the edge.
TEST(ShapeFill, LowQualityEdgesOnSubpixelGrid) {
    std::vector<swf::ShapeRecord> recs = {Style(0, 1)};
    AddRect(recs, 30, 30, 60, 60); // 1.5 .. 4.5 px
    core::Dictionary dict;
    dict.Add(1, MakeShape({Solid(255, 0, 0)}, recs));
    struct Case {
        double tx; // twips
        int first, last;
    } cases[] = {
        {0.02, 1, 3}, // 0.001 px: back on 1.5 .. 4.5
        {0.2, 2, 4},  // 0.01 px: 1.51 .. 4.51
    };
    for (const auto& c : cases) {
        swf::Matrix m;
        m.tx = c.tx;
        QImage image = Render(dict, One(1, m), 8, 8);
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(At(image, x, 2), x >= c.first && x <= c.last ? kRed : kWhite)
                << c.tx << " " << x;
    }
}

// Strokes: width in twips scaled with the object, hairlines and thin lines one pixel wide,
// non-scaling strokes keeping their width.
TEST(ShapeStroke, Widths) {
    struct Case {
        const char* name;
        uint16_t width;
        bool noScale;
        double scale;
        int expectedPixels; // across a horizontal line
    } cases[] = {
        {"scaled", 100, false, 2.0, 10},
        {"hairline", 0, false, 4.0, 1},
        {"thin", 5, false, 1.0, 1},
        {"non-scaling", 100, true, 3.0, 5},
    };
    for (const auto& c : cases) {
        swf::LineStyle line;
        line.width = c.width;
        line.color = {0, 0, 255, 255};
        line.startCap = line.endCap = swf::CapStyle::None;
        line.noHScale = line.noVScale = c.noScale;
        swf::DefineShape shape;
        shape.shape.lineStyles = {line};
        shape.shape.records = {Style({}, {}, 1), Move(0, 500), Line(500, 0)};
        core::Dictionary dict;
        dict.Add(1, shape);
        QImage image =
            Render(dict, One(1, {c.scale, 0, 0, c.scale, 0, 0}), 100, 100, render::Quality::Low);
        int covered = 0;
        const int column = int(25 * c.scale / 2); // middle of the line
        for (int y = 0; y < 100; ++y)
            covered += At(image, column, y) == kBlue;
        EXPECT_EQ(covered, c.expectedPixels) << c.name;
    }
}

// A morph drawn at half its ratio lies halfway between its start and end shapes.
TEST(Morph, DrawnAtRatio) {
    swf::DefineMorphShape morph;
    swf::MorphFillStyle fill;
    fill.startColor = {255, 0, 0, 255};
    fill.endColor = {0, 0, 255, 255};
    morph.fillStyles = {fill};
    morph.startEdges = {Style(0, 1)};
    AddRect(morph.startEdges, 0, 0, 400, 400); // 20 px
    AddRect(morph.endEdges, 0, 0, 1200, 1200); // 60 px
    core::Dictionary dict;
    dict.Add(1, morph);
    core::DisplayList list;
    auto obj = Placed(1, 1);
    obj.ratio = 32768;
    list.emplace(1, std::move(obj));
    QImage image = Render(dict, list, 80, 80);
    // Colours mix in fixed point and drop the fraction: halfway, both channels are 127.
    EXPECT_EQ(qRed(At(image, 35, 35)), 127);
    EXPECT_EQ(qBlue(At(image, 35, 35)), 127);
    EXPECT_EQ(At(image, 45, 10), kWhite);

    // Damaged morphs whose end edges are fewer than the start's draw what they can.
    morph.endEdges.resize(2);
    EXPECT_NO_THROW(render::MorphAt(morph, 0.5));
}
