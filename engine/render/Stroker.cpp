/*
 * Builds the outline of a stroke as a FlatPath made of many small polygons. StrokeOutline walks
 * the centre path and flattens its quadratic curves to the tolerance into polylines, marking the
 * points inside each curve as smooth. Outline turns each polyline into one quad per segment, plus
 * a piece for each join and each end cap. Every piece is stored with the same orientation, so the
 * non-zero fill unites overlapping pieces without holes. Round pieces are fans whose angle step
 * keeps their error within the tolerance.
 */
#include "engine/render/Stroker.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace render {

namespace {

// Twice the signed area of the triangle 0, a, b; its sign tells which way b turns from a.
double Cross(QPointF a, QPointF b) {
    return a.x() * b.y() - a.y() * b.x();
}

// A zero vector stays zero instead of dividing by zero.
QPointF Unit(QPointF v) {
    const double length = std::hypot(v.x(), v.y());
    return length > 0 ? v / length : QPointF();
}

class Outline {
public:
    // A polygon edge spanning angle s on radius r strays r(1 - cos(s/2)) from the arc, which gives
    // s = 2 acos(1 - tolerance/r). Half width 10 and tolerance 0.5 give a step of about 0.635 rad,
    // so five edges per half turn. A tolerance of a whole width clamps to a step of 2π.
    Outline(const StrokeStyle& style, double tolerance) : half_(style.width / 2), style_(style) {
        // Round pieces as polygons within the tolerance.
        const double ratio = std::clamp(1 - tolerance / std::max(half_, 1e-9), -1.0, 1.0);
        // The π/128 floor limits a full turn to 256 edges.
        step_ = std::max(2 * std::acos(ratio), std::numbers::pi / 128);
        out_.rule = Qt::WindingFill;
    }

    // smooth[i]: point i was cut out of a curve, where the outline follows the curve
    // (offset edges meet at their crossing) whatever the join style.
    void Polyline(const std::vector<QPointF>& points, const std::vector<bool>& smooth) {
        // Repeated points are dropped, and each keeps its smooth flag, so no segment has zero
        // length and Unit never yields a zero normal inside a segment.
        std::vector<QPointF> pts;
        std::vector<bool> cut;
        for (size_t i = 0; i < points.size(); ++i) {
            if (!pts.empty() && points[i] == pts.back())
                continue;
            pts.push_back(points[i]);
            cut.push_back(i < smooth.size() && smooth[i]);
        }
        // A lone point gets two opposite caps, forming a dot or square; flat caps give nothing.
        if (pts.size() == 1) {
            Cap(pts[0], QPointF(1, 0));
            Cap(pts[0], QPointF(-1, 0));
            return;
        }
        // After duplicates are dropped, a closed line needs at least three points.
        const bool closed = pts.size() > 2 && pts.front() == pts.back();
        for (size_t i = 0; i + 1 < pts.size(); ++i)
            Segment(pts[i], pts[i + 1]);
        for (size_t i = 1; i + 1 < pts.size(); ++i)
            Join(pts[i - 1], pts[i], pts[i + 1], cut[i]);
        if (closed) {
            // The seam joins the last segment to the first and is never treated as smooth.
            Join(pts[pts.size() - 2], pts[0], pts[1], false);
        } else {
            // The outward direction at the start points from the second point back to the first.
            Cap(pts.front(), Unit(pts[0] - pts[1]));
            Cap(pts.back(), Unit(pts.back() - pts[pts.size() - 2]));
        }
    }

    // Bounds cover every corner. out_ is moved from, so Take is meant to be called once.
    FlatPath Take() {
        if (!out_.points.empty()) {
            double x0 = out_.points[0].x(), x1 = x0, y0 = out_.points[0].y(), y1 = y0;
            for (const QPointF& q : out_.points) {
                x0 = std::min(x0, q.x());
                x1 = std::max(x1, q.x());
                y0 = std::min(y0, q.y());
                y1 = std::max(y1, q.y());
            }
            out_.bounds = QRectF(QPointF(x0, y0), QPointF(x1, y1));
        }
        return std::move(out_);
    }

private:
    // Every piece runs the same way round, so that the non-zero rule unites them.
    void Add(std::initializer_list<QPointF> corners) { Add(std::vector<QPointF>(corners)); }
    // Shoelace sum: the square (0,0),(1,0),(1,1),(0,1) sums to 2 and is reversed, so every piece
    // ends with a sum of zero or less.
    void Add(std::vector<QPointF> corners) {
        double area = 0;
        for (size_t i = 0; i < corners.size(); ++i)
            area += Cross(corners[i], corners[(i + 1) % corners.size()]);
        if (area > 0)
            std::reverse(corners.begin(), corners.end());
        // starts marks where each piece begins, so pieces stay separate polygons.
        out_.starts.push_back(uint32_t(out_.points.size()));
        out_.points.insert(out_.points.end(), corners.begin(), corners.end());
    }

    // The pie from at + from round to at + to (both half a width long), the shorter way.
    void Arc(QPointF at, QPointF from, QPointF to) {
        // The sweep is wrapped into −π to π so the pie takes the shorter way. From 170° to −170°,
        // the raw −340° becomes +20°.
        const double a0 = std::atan2(from.y(), from.x());
        double sweep = std::atan2(to.y(), to.x()) - a0;
        if (sweep > std::numbers::pi)
            sweep -= 2 * std::numbers::pi;
        if (sweep < -std::numbers::pi)
            sweep += 2 * std::numbers::pi;
        ArcSweep(at, from, to, a0, sweep);
    }

    void ArcSweep(QPointF at, QPointF from, QPointF to, double a0, double sweep) {
        // A fan from the centre: intermediate points lie half a width out, and a zero sweep leaves
        // a triangle.
        const int steps = int(std::ceil(std::abs(sweep) / step_));
        std::vector<QPointF> corners{at, at + from};
        for (int k = 1; k < steps; ++k) {
            const double a = a0 + sweep * k / steps;
            corners.push_back(at + QPointF(std::cos(a), std::sin(a)) * half_);
        }
        corners.push_back(at + to);
        Add(std::move(corners));
    }

    void Segment(QPointF a, QPointF b) {
        const QPointF d = Unit(b - a);
        // n is the left normal scaled to half a width, so the quad spans the full width.
        const QPointF n(-d.y() * half_, d.x() * half_);
        Add({a + n, b + n, b - n, a - n});
    }

    void Join(QPointF prev, QPointF at, QPointF next, bool smooth) {
        const QPointF d0 = Unit(at - prev), d1 = Unit(next - at);
        const double turn = Cross(d0, d1);
        // A straight continuation needs no piece. A full reversal has zero turn but a negative dot
        // product, so it still gets one.
        if (std::abs(turn) <= 1e-12 && d0.x() * d1.x() + d0.y() * d1.y() > 0)
            return;
        // The outer side is the one the line turns away from.
        const double side = turn > 0 ? -1 : 1;
        const QPointF n0 = QPointF(-d0.y(), d0.x()) * (half_ * side);
        const QPointF n1 = QPointF(-d1.y(), d1.x()) * (half_ * side);
        // Smooth points skip round joins and fall through to the miter branch with a limit of 4,
        // whatever the style.
        if (style_.join == Qt::RoundJoin && !smooth) {
            Arc(at, n0, n1);
            return;
        }
        if (style_.join == Qt::MiterJoin || smooth) {
            const QPointF mid = Unit(n0 + n1);
            // cosHalf is the cosine of half the angle between the normals, and 1/cosHalf is the
            // miter's reach in half widths. A 90° turn gives 1.414, within the default 3, so it is
            // mitred. An 80° half angle gives 5.76, so it is bevelled.
            const double cosHalf = (mid.x() * n0.x() + mid.y() * n0.y()) / half_;
            if (cosHalf > 0 && 1 / cosHalf <= (smooth ? 4.0 : style_.miterLimit)) {
                Add({at, at + n0, at + mid * (half_ / cosHalf), at + n1});
                return;
            }
        }
        // The bevel: a triangle across the outer gap.
        Add({at, at + n0, at + n1});
    }

    // outward: the direction the line leaves through this end.
    void Cap(QPointF end, QPointF outward) {
        const QPointF n(-outward.y() * half_, outward.x() * half_);
        if (style_.cap == Qt::RoundCap) {
            // Half a turn from one side of the line round its end to the other.
            const double a0 = std::atan2(n.y(), n.x());
            // The sign makes the half turn pass through the outward side rather than back over the
            // line.
            const double sweep = Cross(n, outward) > 0 ? std::numbers::pi : -std::numbers::pi;
            ArcSweep(end, n, -n, a0, sweep);
        } else if (style_.cap == Qt::SquareCap) {
            // A square cap reaches half a width past the end; flat caps add nothing.
            const QPointF reach = outward * half_;
            Add({end + n, end + reach + n, end + reach - n, end - n});
        }
    }

    double half_;
    StrokeStyle style_;
    double step_ = 1; // the largest angle one edge of a round piece may span
    FlatPath out_;
};

} // namespace

// Walks the path's elements: a MoveTo flushes the current polyline, and a LineTo with no polyline
// open starts from the pen, which begins at the origin.
FlatPath StrokeOutline(const QPainterPath& centre, const StrokeStyle& style, double tolerance) {
    Outline outline(style, tolerance);
    std::vector<QPointF> line;
    std::vector<bool> smooth;
    QPointF pen;
    const int count = centre.elementCount();
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element el = centre.elementAt(i);
        const QPointF p(el.x, el.y);
        if (el.type == QPainterPath::MoveToElement) {
            if (!line.empty())
                outline.Polyline(line, smooth);
            line.assign(1, p);
            smooth.assign(1, false);
        } else if (el.type == QPainterPath::LineToElement) {
            if (line.empty()) {
                line.push_back(pen);
                smooth.push_back(false);
            }
            line.push_back(p);
            smooth.push_back(false);
        } else if (el.type == QPainterPath::CurveToElement && i + 2 < count) {
            const QPointF to(centre.elementAt(i + 2).x, centre.elementAt(i + 2).y);
            i += 2;
            if (line.empty()) {
                line.push_back(pen);
                smooth.push_back(false);
            }
            // Stroked centre lines come from quadTo: its control point, back from the cubic's.
            FlattenQuad(pen, pen + (p - pen) * 1.5, to, tolerance, line);
            // The points the curve adds are smooth, except its end, which may be a real corner.
            smooth.resize(line.size(), true);
            smooth.back() = false;
            pen = to;
            continue;
        }
        pen = p;
    }
    if (!line.empty())
        outline.Polyline(line, smooth);
    return outline.Take();
}

} // namespace render
