/*
 * Blends a morph shape's start and end states into an ordinary shape at ratio t (0 gives the
 * start, 1 the end). Bounds, fill styles, line styles and gradient records are mixed field by
 * field. Start and end edge records are walked in step: each pair is brought to absolute points
 * with its own pen, mixed, rounded to whole twips, and written back as deltas from the output's
 * own pen. Style-change records pass through from the start list and carry a blended move when
 * either list moves its pen.
 */
#include "engine/render/Morph.h"

#include <algorithm>
#include <cmath>

namespace render {

namespace {

double Mix(double a, double b, double t) {
    return a + (b - a) * t;
}

// Flash mixes colour channels in fixed point and drops the fraction.
uint8_t MixByte(uint8_t a, uint8_t b, double t) {
    // The 1e-6 keeps a value that should be whole, but lands just under it in floating point, from
    // losing a step: mixing 0 and 255 at t = 0.2 should give 51, not 50.
    return uint8_t(std::clamp(std::floor(Mix(a, b, t) + 1e-6), 0.0, 255.0));
}

swf::Rgba MixColor(swf::Rgba a, swf::Rgba b, double t) {
    return {MixByte(a.r, b.r, t), MixByte(a.g, b.g, t), MixByte(a.b, b.b, t), MixByte(a.a, b.a, t)};
}

swf::Matrix MixMatrix(const swf::Matrix& a, const swf::Matrix& b, double t) {
    return {Mix(a.a, b.a, t), Mix(a.b, b.b, t),   Mix(a.c, b.c, t),
            Mix(a.d, b.d, t), Mix(a.tx, b.tx, t), Mix(a.ty, b.ty, t)};
}

swf::FillStyle MixFill(const swf::MorphFillStyle& m, double t) {
    swf::FillStyle f;
    f.type = m.type;
    f.color = MixColor(m.startColor, m.endColor, t);
    f.matrix = MixMatrix(m.startMatrix, m.endMatrix, t);
    f.gradient.spreadMode = m.spreadMode;
    f.gradient.interpolationMode = m.interpolationMode;
    for (const auto& g : m.gradient)
        f.gradient.records.push_back(
            {MixByte(g.startRatio, g.endRatio, t), MixColor(g.startColor, g.endColor, t)});
    f.bitmapId = m.bitmapId;
    return f;
}

swf::LineStyle MixLine(const swf::MorphLineStyle& m, double t) {
    swf::LineStyle l;
    // Widths round to the nearest twip rather than dropping the fraction as colours do.
    l.width = uint16_t(std::lround(Mix(m.startWidth, m.endWidth, t)));
    l.color = MixColor(m.startColor, m.endColor, t);
    l.startCap = m.startCap;
    l.endCap = m.endCap;
    l.join = m.join;
    l.miterLimit = m.miterLimit;
    l.noHScale = m.noHScale;
    l.noVScale = m.noVScale;
    l.pixelHinting = m.pixelHinting;
    l.noClose = m.noClose;
    l.hasFill = m.hasFill;
    if (m.hasFill)
        l.fill = MixFill(m.fill, t);
    return l;
}

struct Pen {
    double x = 0, y = 0;
};

// An edge as control and anchor points in absolute coordinates; a straight edge gets its
// midpoint as control so that it blends with a curve.
struct AbsEdge {
    double cx, cy, ax, ay;
};

// Advances pen to the edge's anchor. A curve's anchor delta counts from its control point, not
// from the pen. With the pen at (0, 0), a straight delta of (100, 40) gives control (50, 20) and
// anchor (100, 40).
AbsEdge Absolute(const swf::ShapeRecord& r, Pen& pen) {
    AbsEdge e{};
    if (r.kind == swf::ShapeRecord::Kind::StraightEdge) {
        e.ax = pen.x + r.deltaX;
        e.ay = pen.y + r.deltaY;
        e.cx = (pen.x + e.ax) / 2;
        e.cy = (pen.y + e.ay) / 2;
    } else {
        e.cx = pen.x + r.controlDX;
        e.cy = pen.y + r.controlDY;
        e.ax = e.cx + r.anchorDX;
        e.ay = e.cy + r.anchorDY;
    }
    pen = {e.ax, e.ay};
    return e;
}

} // namespace

swf::DefineShape MorphAt(const swf::DefineMorphShape& morph, double t) {
    swf::DefineShape out;
    out.id = morph.id;
    out.version = 3;
    out.bounds = {int32_t(std::lround(Mix(morph.startBounds.xMin, morph.endBounds.xMin, t))),
                  int32_t(std::lround(Mix(morph.startBounds.xMax, morph.endBounds.xMax, t))),
                  int32_t(std::lround(Mix(morph.startBounds.yMin, morph.endBounds.yMin, t))),
                  int32_t(std::lround(Mix(morph.startBounds.yMax, morph.endBounds.yMax, t)))};
    for (const auto& f : morph.fillStyles)
        out.shape.fillStyles.push_back(MixFill(f, t));
    for (const auto& l : morph.lineStyles)
        out.shape.lineStyles.push_back(MixLine(l, t));

    Pen startPen, endPen;
    int32_t outX = 0, outY = 0; // the output's pen, rounded to twips
    // Both pens are mixed and rounded, and the output pen jumps there, so the next edge's deltas
    // start from it.
    auto moveOut = [&](swf::ShapeRecord& rec) {
        rec.hasMove = true;
        rec.moveX = int32_t(std::lround(Mix(startPen.x, endPen.x, t)));
        rec.moveY = int32_t(std::lround(Mix(startPen.y, endPen.y, t)));
        outX = rec.moveX;
        outY = rec.moveY;
    };
    const auto& ends = morph.endEdges;
    // Index of the next unread record in the end list; it moves only forward, in step with the
    // start list.
    size_t j = 0;
    for (const auto& s : morph.startEdges) {
        if (s.kind == swf::ShapeRecord::Kind::StyleChange) {
            swf::ShapeRecord rec = s;
            rec.hasNewStyles = false; // morphs have one style array
            rec.newFillStyles.clear();
            rec.newLineStyles.clear();
            if (s.hasMove)
                startPen = {double(s.moveX), double(s.moveY)};
            bool endMoved = false;
            // An end style change is consumed here only when it stands opposite this one;
            // otherwise it is left for the loop below.
            if (j < ends.size() && ends[j].kind == swf::ShapeRecord::Kind::StyleChange) {
                if (ends[j].hasMove) {
                    endPen = {double(ends[j].moveX), double(ends[j].moveY)};
                    endMoved = true;
                }
                ++j;
            }
            // The move is emitted if either list moved, since the blended position differs from
            // the previous one even when only the end pen changed.
            if (rec.hasMove || endMoved)
                moveOut(rec);
            out.shape.records.push_back(std::move(rec));
            continue;
        }
        // The end list may move the pen where the start list does not.
        while (j < ends.size() && ends[j].kind == swf::ShapeRecord::Kind::StyleChange) {
            if (ends[j].hasMove) {
                endPen = {double(ends[j].moveX), double(ends[j].moveY)};
                swf::ShapeRecord rec;
                moveOut(rec);
                out.shape.records.push_back(rec);
            }
            ++j;
        }
        if (j >= ends.size())
            break; // the end shape has fewer edges: the rest cannot be blended
        AbsEdge a = Absolute(s, startPen);
        AbsEdge b = Absolute(ends[j], endPen);
        ++j;
        swf::ShapeRecord rec;
        // Anchors are mixed in absolute terms: at t = 0.5, anchors 10 and 21 give 15.5, rounded to
        // 16.
        int32_t ax = int32_t(std::lround(Mix(a.ax, b.ax, t)));
        int32_t ay = int32_t(std::lround(Mix(a.ay, b.ay, t)));
        // Only a pair of straight edges stays straight; a straight edge facing a curve blends
        // through its midpoint control.
        if (s.kind == swf::ShapeRecord::Kind::StraightEdge &&
            ends[j - 1].kind == swf::ShapeRecord::Kind::StraightEdge) {
            rec.kind = swf::ShapeRecord::Kind::StraightEdge;
            // Deltas count from the rounded output pen, not from a mixed delta, so rounding never
            // builds up along a path.
            rec.deltaX = ax - outX;
            rec.deltaY = ay - outY;
        } else {
            int32_t cx = int32_t(std::lround(Mix(a.cx, b.cx, t)));
            int32_t cy = int32_t(std::lround(Mix(a.cy, b.cy, t)));
            rec.kind = swf::ShapeRecord::Kind::CurvedEdge;
            rec.controlDX = cx - outX;
            rec.controlDY = cy - outY;
            rec.anchorDX = ax - cx;
            rec.anchorDY = ay - cy;
        }
        outX = ax;
        outY = ay;
        out.shape.records.push_back(rec);
    }
    return out;
}

} // namespace render
