// Curve flattening and stroke outlines: pieces within the tolerance and no more of them than
// the curve needs, quadratics recognised in painter paths, caps and joins of strokes.
#include "engine/render/Flatten.h"
#include "engine/render/Canvas.h"
#include "engine/render/Stroker.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace render;

namespace {

QPointF QuadAt(QPointF p0, QPointF c, QPointF p2, double t) {
    const double u = 1 - t;
    return p0 * (u * u) + c * (2 * u * t) + p2 * (t * t);
}

double DistanceToSegment(QPointF p, QPointF a, QPointF b) {
    const QPointF d = b - a;
    const double len2 = d.x() * d.x() + d.y() * d.y();
    const double t =
        len2 > 0 ? std::clamp(((p - a).x() * d.x() + (p - a).y() * d.y()) / len2, 0.0, 1.0) : 0.0;
    const QPointF q = a + d * t;
    return std::hypot(p.x() - q.x(), p.y() - q.y());
}

// How far the curve strays from the polyline that replaces it.
double Deviation(QPointF p0, QPointF c, QPointF p2, const std::vector<QPointF>& points) {
    std::vector<QPointF> line{p0};
    line.insert(line.end(), points.begin(), points.end());
    double worst = 0;
    for (int i = 0; i <= 1000; ++i) {
        const QPointF p = QuadAt(p0, c, p2, i / 1000.0);
        double best = 1e300;
        for (size_t k = 0; k + 1 < line.size(); ++k)
            best = std::min(best, DistanceToSegment(p, line[k], line[k + 1]));
        worst = std::max(worst, best);
    }
    return worst;
}

} // namespace

TEST(Flatten, QuadraticWithinToleranceWithFewPieces) {
    struct Case {
        const char* name;
        QPointF p0, c, p2;
        int maxPieces;
    } cases[] = {
        {"gentle", {0, 0}, {500, 60}, {1000, 0}, 5},
        {"round", {0, 0}, {0, 1000}, {1000, 1000}, 17},
        {"sharp tip", {0, 0}, {2000, 10}, {0, 20}, 12},
        {"tiny", {0, 0}, {5, 5}, {10, 0}, 2},
    };
    for (const auto& c : cases) {
        std::vector<QPointF> points;
        FlattenQuad(c.p0, c.c, c.p2, 2.0, points);
        ASSERT_FALSE(points.empty()) << c.name;
        EXPECT_EQ(points.back(), c.p2) << c.name;
        EXPECT_LE(Deviation(c.p0, c.c, c.p2, points), 2.0 * 1.1) << c.name;
        EXPECT_LE(int(points.size()), c.maxPieces) << c.name;
    }
}

// A curve that strays no further than the tolerance is one edge; one whose control point
// lies on the chord's line beyond an end still reaches its far point.
TEST(Flatten, FlatAndDegenerateCurves) {
    std::vector<QPointF> points;
    FlattenQuad({0, 0}, {50, 1.9}, {100, 0}, 1.0, points); // strays 0.95
    EXPECT_EQ(points, std::vector<QPointF>{QPointF(100, 0)});
    points.clear();
    FlattenQuad({0, 0}, {200, 0}, {100, 0}, 1.0, points); // runs out to x = 133.3 and back
    ASSERT_EQ(points.size(), 2u);
    EXPECT_NEAR(points[0].x(), 400.0 / 3, 1e-9);
    EXPECT_EQ(points[1], QPointF(100, 0));
}

// QPainterPath keeps quadTo as a cubic: it is flattened as the quadratic it was.
TEST(Flatten, PainterPathQuadraticsAndPolygons) {
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    path.moveTo(0, 0);
    path.quadTo(0, 1000, 1000, 1000);
    path.lineTo(1000, 0);
    path.moveTo(5, 5); // two points enclose nothing
    path.lineTo(6, 6);
    const FlatPath flat = Flatten(path, 2.0);
    std::vector<QPointF> expected{QPointF(0, 0)};
    FlattenQuad({0, 0}, {0, 1000}, {1000, 1000}, 2.0, expected);
    expected.push_back({1000, 0});
    ASSERT_EQ(flat.starts, std::vector<uint32_t>{0});
    ASSERT_EQ(flat.points.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(flat.points[i].x(), expected[i].x(), 1e-6) << i;
        EXPECT_NEAR(flat.points[i].y(), expected[i].y(), 1e-6) << i;
    }
    EXPECT_EQ(flat.rule, Qt::WindingFill);
    EXPECT_EQ(flat.bounds, QRectF(0, 0, 1000, 1000));
}

TEST(Stroke, CapsReachBeyondTheEnds) {
    QPainterPath line;
    line.moveTo(0, 0);
    line.lineTo(100, 0);
    struct Case {
        Qt::PenCapStyle cap;
        double left, right;
    } cases[] = {{Qt::FlatCap, 0, 100}, {Qt::SquareCap, -10, 110}, {Qt::RoundCap, -10, 110}};
    for (const auto& c : cases) {
        StrokeStyle style;
        style.width = 20;
        style.cap = c.cap;
        const FlatPath outline = StrokeOutline(line, style, 0.1);
        EXPECT_NEAR(outline.bounds.left(), c.left, 1e-9) << c.cap;
        EXPECT_NEAR(outline.bounds.right(), c.right, 1e-9) << c.cap;
        EXPECT_NEAR(outline.bounds.top(), -10, 1e-9) << c.cap;
        EXPECT_NEAR(outline.bounds.bottom(), 10, 1e-9) << c.cap;
    }
}

// A closed square stroked with each join: the outer corner is filled by a miter, cut by a
// bevel, rounded by a round join; the pieces unite without holes.
TEST(Stroke, JoinsAtCorners) {
    QPainterPath square;
    square.moveTo(10, 10);
    square.lineTo(30, 10);
    square.lineTo(30, 30);
    square.lineTo(10, 30);
    square.lineTo(10, 10);
    struct Case {
        Qt::PenJoinStyle join;
        bool corner; // the outer corner pixel (6, 6)
    } cases[] = {{Qt::MiterJoin, true}, {Qt::BevelJoin, false}, {Qt::RoundJoin, false}};
    for (const auto& c : cases) {
        StrokeStyle style;
        style.width = 8;
        style.join = c.join;
        const FlatPath outline = StrokeOutline(square, style, 0.1);
        QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
        image.fill(0);
        CanvasScratch scratch;
        Canvas canvas(image, 1, scratch);
        FillItem item;
        item.flat = &outline;
        item.color = 0xFF000000;
        canvas.Fill({item});
        EXPECT_EQ(qAlpha(image.pixel(6, 6)) != 0, c.corner) << c.join;
        for (int x = 8; x < 32; ++x)
            EXPECT_NE(qAlpha(image.pixel(x, 8)), 0) << c.join << " " << x; // along the top side
        EXPECT_EQ(qAlpha(image.pixel(20, 20)), 0) << c.join;               // the hole stays
    }
}
