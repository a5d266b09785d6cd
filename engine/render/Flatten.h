#pragma once
// Curves into straight edges. Flash-era renderers flatten a shape once, in the shape's own
// units, and draw the polygons under any matrix; quadratic curves are cut where their
// curvature needs it (the parabola method), so that no piece strays further than the
// tolerance from the curve.

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QTransform>

#include <cstdint>
#include <vector>

namespace render {

// Closed polygons in the units of the path they came from.
struct FlatPath {
    std::vector<QPointF> points;
    std::vector<uint32_t> starts; // index of each polygon's first point
    Qt::FillRule rule = Qt::OddEvenFill;
    QRectF bounds;
    bool IsEmpty() const { return points.empty(); }
};

// Where the tolerance is not given, paths are flattened to a tenth of a device pixel.
constexpr double kDeviceTolerance = 0.1;
// Shapes' and glyphs' own tolerance, in their units (twips: a tenth of a pixel at 1:1).
constexpr double kShapeTolerance = 2.0;

// Appends the points that replace the quadratic curve from p0 (not appended) to p2.
void FlattenQuad(QPointF p0, QPointF c, QPointF p2, double tolerance, std::vector<QPointF>& out);

// Every subpath of path as a closed polygon; quadratic curves (QPainterPath keeps them as
// cubics) are recognised and cut as quadratics.
FlatPath Flatten(const QPainterPath& path, double tolerance);

// The path units' largest stretch under m (device pixels per unit).
double MaxScale(const QTransform& m);

} // namespace render
