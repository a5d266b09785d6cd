#include "engine/render/Flatten.h"

#include <algorithm>
#include <cmath>

namespace render {

namespace {

// The parabola method (R. Levien, "Flattening quadratic Béziers", 2019): the number of
// pieces a parabola arc needs grows with the integral of the square root of its curvature,
// and placing the cuts evenly along that integral spreads the error evenly. These are the
// method's closed-form approximations of the integral and its inverse.
double ApproxIntegral(double x) {
    constexpr double d = 0.67;
    return x / (1 - d + std::sqrt(std::sqrt(d * d * d * d + 0.25 * x * x)));
}

double ApproxInverseIntegral(double x) {
    constexpr double b = 0.39;
    return x * (1 - b + std::sqrt(b * b + 0.25 * x * x));
}

double Cross(QPointF a, QPointF b) {
    return a.x() * b.y() - a.y() * b.x();
}

double Dot(QPointF a, QPointF b) {
    return a.x() * b.x() + a.y() * b.y();
}

QPointF QuadAt(QPointF p0, QPointF c, QPointF p2, double t) {
    const double u = 1 - t;
    return p0 * (u * u) + c * (2 * u * t) + p2 * (t * t);
}

// Pieces a cubic is cut into, evenly in t, so that none strays tolerance from it.
int CubicPieces(QPointF a, QPointF b, QPointF c, QPointF d, double tolerance) {
    const double dd = std::max(std::hypot(a.x() - 2 * b.x() + c.x(), a.y() - 2 * b.y() + c.y()),
                               std::hypot(b.x() - 2 * c.x() + d.x(), b.y() - 2 * c.y() + d.y()));
    const double n = std::ceil(std::sqrt(dd * 0.75 / tolerance));
    return std::isfinite(n) ? int(std::clamp(n, 1.0, 100.0)) : 1;
}

bool Finite(QPointF p) {
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

} // namespace

void FlattenQuad(QPointF p0, QPointF c, QPointF p2, double tolerance, std::vector<QPointF>& out) {
    const QPointF dd = c * 2 - p0 - p2;
    const QPointF chord = p2 - p0;
    const double cross = Cross(chord, dd);
    const double chordLength = std::hypot(chord.x(), chord.y());
    // The curve strays at most half its control point's distance from the chord: within
    // the tolerance one edge will do, unless the curve runs out past an end of the chord.
    const double along = Dot(c - p0, chord);
    if (chordLength > 0 && std::abs(cross) / (4 * chordLength) <= tolerance && along >= 0 &&
        along <= chordLength * chordLength) {
        out.push_back(p2);
        return;
    }
    if (std::abs(cross) <= 1e-9 * std::max(1.0, Dot(dd, dd))) {
        // Control point on the chord's line: the curve runs out to its far point and back.
        const double dd2 = Dot(dd, dd);
        const double t = dd2 > 0 ? Dot(p0 - c, p0 - c * 2 + p2) / dd2 : 0.0;
        if (t > 0 && t < 1)
            out.push_back(QuadAt(p0, c, p2, t));
        out.push_back(p2);
        return;
    }
    // Map the curve onto the unit parabola y = x^2 between x0 and x2.
    const double x0 = Dot(c - p0, dd) / cross;
    const double x2 = Dot(p2 - c, dd) / cross;
    const double scale = std::abs(cross) / (std::hypot(dd.x(), dd.y()) * std::abs(x2 - x0));
    const double a0 = ApproxIntegral(x0), a2 = ApproxIntegral(x2);
    const double count = 0.5 * std::abs(a2 - a0) * std::sqrt(scale / tolerance);
    const int n = std::isfinite(count) ? int(std::clamp(std::ceil(count), 1.0, 1000.0)) : 1;
    const double u0 = ApproxInverseIntegral(a0), u2 = ApproxInverseIntegral(a2);
    for (int k = 1; k < n; ++k) {
        const double u = ApproxInverseIntegral(a0 + (a2 - a0) * k / n);
        out.push_back(QuadAt(p0, c, p2, (u - u0) / (u2 - u0)));
    }
    out.push_back(p2);
}

FlatPath Flatten(const QPainterPath& path, double tolerance) {
    FlatPath flat;
    flat.rule = path.fillRule();
    const int count = path.elementCount();
    flat.points.reserve(count);
    auto closePolygon = [&] {
        // A polygon needs three corners to enclose anything.
        if (!flat.starts.empty() && flat.points.size() - flat.starts.back() < 3) {
            flat.points.resize(flat.starts.back());
            flat.starts.pop_back();
        }
    };
    QPointF pen;
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element el = path.elementAt(i);
        const QPointF p(el.x, el.y);
        if (!Finite(p))
            continue;
        if (el.type == QPainterPath::MoveToElement || flat.starts.empty()) {
            closePolygon();
            flat.starts.push_back(uint32_t(flat.points.size()));
            flat.points.push_back(p);
            if (el.type != QPainterPath::MoveToElement)
                flat.points.push_back(p);
        } else if (el.type == QPainterPath::LineToElement) {
            flat.points.push_back(p);
        } else if (el.type == QPainterPath::CurveToElement && i + 2 < count) {
            const QPointF c2(path.elementAt(i + 1).x, path.elementAt(i + 1).y);
            const QPointF to(path.elementAt(i + 2).x, path.elementAt(i + 2).y);
            i += 2;
            if (!Finite(c2) || !Finite(to))
                continue;
            // quadTo stores control points two thirds of the way to the quadratic's one.
            const QPointF q1 = pen + (p - pen) * 1.5, q2 = to + (c2 - to) * 1.5;
            const double size = std::max({1.0, std::abs(q1.x()), std::abs(q1.y())});
            if (std::abs(q1.x() - q2.x()) <= 1e-9 * size &&
                std::abs(q1.y() - q2.y()) <= 1e-9 * size) {
                FlattenQuad(pen, q1, to, tolerance, flat.points);
            } else {
                const int n = CubicPieces(pen, p, c2, to, tolerance);
                for (int k = 1; k < n; ++k) {
                    const double t = double(k) / n, u = 1 - t;
                    flat.points.push_back(pen * (u * u * u) + p * (3 * u * u * t) +
                                          c2 * (3 * u * t * t) + to * (t * t * t));
                }
                flat.points.push_back(to);
            }
            pen = to;
            continue;
        }
        pen = p;
    }
    closePolygon();
    if (!flat.points.empty()) {
        double x0 = flat.points[0].x(), x1 = x0, y0 = flat.points[0].y(), y1 = y0;
        for (const QPointF& q : flat.points) {
            x0 = std::min(x0, q.x());
            x1 = std::max(x1, q.x());
            y0 = std::min(y0, q.y());
            y1 = std::max(y1, q.y());
        }
        flat.bounds = QRectF(QPointF(x0, y0), QPointF(x1, y1));
    }
    return flat;
}

double MaxScale(const QTransform& m) {
    // The larger singular value of the 2x2 part.
    const double a = m.m11(), b = m.m12(), c = m.m21(), d = m.m22();
    const double s = a * a + b * b + c * c + d * d;
    const double det = a * d - b * c;
    return std::sqrt(std::max(0.0, (s + std::sqrt(std::max(0.0, s * s - 4 * det * det))) / 2));
}

} // namespace render
