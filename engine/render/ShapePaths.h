#pragma once
// Turns a shape's edge records into drawable paths: one closed path per fill style, rebuilt
// from the fill0/fill1 sides of the edges, and one open path per line style. Records that
// bring new style arrays start a new layer, drawn over the ones before it.

#include "engine/render/Flatten.h"
#include "engine/swf/Records.h"

#include <QPainterPath>

#include <vector>

namespace render {

struct FillPart {
    swf::FillStyle style;
    QPainterPath path;
    FlatPath flat; // path flattened to kShapeTolerance, kept for every frame that draws it
    // path flattened to another tolerance (a magnified shape), kept while it stays the same.
    const FlatPath& FlatFor(double tolerance) const;

private:
    mutable FlatPath finer_;
    mutable double finerTolerance_ = 0;
};

struct StrokePart {
    swf::LineStyle style;
    QPainterPath path;
    // The last outline drawn of path, and what it was made for, drawn again while they hold.
    mutable FlatPath outline;
    mutable double outlineTolerance = 0;
};

struct ShapeLayer {
    std::vector<FillPart> fills;     // in fill style order
    std::vector<StrokePart> strokes; // in line style order, drawn after the fills
};

struct ShapePaths {
    std::vector<ShapeLayer> layers;
    QRectF bounds; // of all fills and strokes' centre lines, twips
    // The whole filled area as one path, for masks and glyphs (non-zero winding).
    QPainterPath FilledArea() const;
};

class Workers;

// nonZero: DefineShape4's fill winding rule; otherwise even-odd. workers: threads that may
// share out the fills of a large shape (null: the caller alone).
ShapePaths BuildShapePaths(const swf::Shape& shape, bool nonZero, Workers* workers = nullptr);

// Glyph outlines and other shapes drawn with one colour: every fill edge counts, whatever
// its style index.
QPainterPath BuildOutline(const std::vector<swf::ShapeRecord>& records);

} // namespace render
