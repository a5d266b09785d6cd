#pragma once
// The outline of a stroke, built as a scanline renderer strokes a flattened line: every
// straight piece of the flattened centre line becomes a rectangle of the stroke's width,
// joins and caps pieces of their own, all filled together with the non-zero rule.

#include "engine/render/Flatten.h"

#include <QPainterPath>

namespace render {

struct StrokeStyle {
    double width = 20;
    Qt::PenCapStyle cap = Qt::RoundCap;
    Qt::PenJoinStyle join = Qt::RoundJoin;
    double miterLimit = 3; // the miter's reach in half widths
};

// centre and tolerance in the same units; a subpath that ends where it starts is closed.
FlatPath StrokeOutline(const QPainterPath& centre, const StrokeStyle& style, double tolerance);

} // namespace render
