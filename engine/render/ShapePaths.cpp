/*
 * Turns SWF shape records into Qt paths, one layer for each set of styles. Builder walks the
 * records with a pen and sends each edge to the fill styles on its two sides, reversed for fill 0,
 * and to the current line style's stroke path. New styles, and the end of the records, flush the
 * layer. Flushing groups the fill edges by style with a counting sort; JoinContours then links
 * each style's edges into closed contours, which are flattened, sometimes with the fills shared
 * among worker threads. The shape's bounds grow from the control points of every path.
 */
#include "engine/render/ShapePaths.h"

#include "engine/render/Workers.h"

#include <algorithm>

namespace render {

namespace {

struct Point {
    int32_t x = 0, y = 0;
    bool operator==(const Point&) const = default;
    // Packs x into the high 32 bits and y into the low ones, so equal points get equal keys;
    // negative coordinates keep their bit patterns, which changes only the sort order, not the
    // matching.
    uint64_t Key() const { return (uint64_t(uint32_t(x)) << 32) | uint32_t(y); }
};

struct Edge {
    Point from, control, to;
    bool curve = false;
    // Keeps the control point, so a reversed curve traces the same arc backwards.
    Edge Reversed() const { return {to, control, from, curve}; }
};

// Adds only the segment's end; the caller must already stand at e.from, by a moveTo or the
// previous edge.
void AppendEdge(QPainterPath& path, const Edge& e) {
    if (e.curve)
        path.quadTo(e.control.x, e.control.y, e.to.x, e.to.y);
    else
        path.lineTo(e.to.x, e.to.y);
}

// Buffers the joining reuses from style to style.
struct JoinScratch {
    // An edge's index in the edges array beside the key of its start point.
    struct Start {
        uint64_t key;
        uint32_t edge;
    };
    std::vector<Start> byStart;
    std::vector<uint32_t> cursor;
    std::vector<uint8_t> used;
};

// Joins directed edges into closed contours: every edge is followed by an unused edge that
// starts where it ends. The fill rule then needs nothing but the set of closed contours.
QPainterPath JoinContours(const Edge* edges, uint32_t count, Qt::FillRule rule,
                          JoinScratch& scratch) {
    QPainterPath path;
    // With no edges the result is still an empty path that carries the requested fill rule.
    if (count == 0) {
        path.setFillRule(rule);
        return path;
    }
    // Edges by start point, each point's edges in file order; a cursor per point skips
    // those already taken.
    using Start = JoinScratch::Start;
    std::vector<Start>& byStart = scratch.byStart;
    byStart.resize(count);
    size_t elements = 0;
    for (uint32_t i = 0; i < count; ++i) {
        byStart[i] = {edges[i].from.Key(), i};
        elements += edges[i].curve ? 3 : 1;
    }
    std::sort(byStart.begin(), byStart.end(), [](const Start& a, const Start& b) {
        return a.key != b.key ? a.key < b.key : a.edge < b.edge;
    });
    std::vector<uint32_t>& cursor = scratch.cursor; // at a point's first entry: the next to try
    cursor.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        cursor[i] = i;
    std::vector<uint8_t>& used = scratch.used;
    used.assign(count, 0);
    path.reserve(qsizetype(elements + 2));
    path.setFillRule(rule);
    // Finds the point's group by binary search and returns its next unused edge, or -1 when none
    // is left; the group's cursor only moves forward, which holds because used edges never become
    // free again.
    auto takeFrom = [&](const Point& p) -> int64_t {
        const uint64_t key = p.Key();
        auto it = std::lower_bound(byStart.begin(), byStart.end(), key,
                                   [](const Start& s, uint64_t k) { return s.key < k; });
        if (it == byStart.end() || it->key != key)
            return -1;
        uint32_t& next = cursor[uint32_t(it - byStart.begin())];
        while (next < count && byStart[next].key == key) {
            const uint32_t i = byStart[next++].edge;
            if (!used[i])
                return i;
        }
        return -1;
    };
    // Every still unused edge, in file order, starts a contour, which follows ends to starts until
    // it is back at its start or nothing continues it.
    for (uint32_t first = 0; first < count; ++first) {
        if (used[first])
            continue;
        used[first] = 1;
        const Point start = edges[first].from;
        path.moveTo(start.x, start.y);
        AppendEdge(path, edges[first]);
        Point at = edges[first].to;
        while (!(at == start)) {
            int64_t next = takeFrom(at);
            if (next < 0)
                break;
            used[next] = 1;
            AppendEdge(path, edges[next]);
            at = edges[next].to;
        }
        // A chain that ran out without reaching its start is closed here too, by a straight
        // segment back to it.
        path.closeSubpath();
    }
    return path;
}

struct LinePath {
    QPainterPath path;
    Point subpathStart;
    bool open = false; // a subpath is being extended
};

// Walks shape records and fills in a ShapePaths; styles are 1-based indices into the current style
// arrays, and 0 means none.
class Builder {
public:
    Builder(bool nonZero, ShapePaths& out, Workers* workers)
        : rule_(nonZero ? Qt::WindingFill : Qt::OddEvenFill), out_(out), workers_(workers) {}

    void SetStyles(const std::vector<swf::FillStyle>& fills,
                   const std::vector<swf::LineStyle>& lines) {
        Flush();
        fillStyles_ = &fills;
        lineStyles_ = &lines;
        fillEdges_.clear();
        // Slot 0 stays unused, so a line style index addresses its stroke path directly.
        linePaths_.assign(lines.size() + 1, {});
    }

    void Run(const std::vector<swf::ShapeRecord>& records) {
        fillEdges_.reserve(2 * records.size()); // an edge adds to two fills at most
        for (const auto& r : records) {
            switch (r.kind) {
            case swf::ShapeRecord::Kind::StyleChange:
                if (r.hasNewStyles) {
                    SetStyles(r.newFillStyles, r.newLineStyles);
                    // New styles start a new layer, in which the old style indices mean nothing,
                    // so all three are reset.
                    fill0_ = fill1_ = line_ = 0;
                }
                if (r.hasMove) {
                    pen_ = {r.moveX, r.moveY};
                    // A move breaks every stroke, so the next edge of each line style begins a new
                    // subpath.
                    for (auto& l : linePaths_)
                        l.open = false;
                }
                if (r.fillStyle0)
                    fill0_ = *r.fillStyle0;
                if (r.fillStyle1)
                    fill1_ = *r.fillStyle1;
                if (r.lineStyle) {
                    line_ = *r.lineStyle;
                    for (auto& l : linePaths_)
                        l.open = false;
                }
                break;
            case swf::ShapeRecord::Kind::StraightEdge:
                AddEdge({pen_, {}, {pen_.x + r.deltaX, pen_.y + r.deltaY}, false});
                break;
            case swf::ShapeRecord::Kind::CurvedEdge: {
                // The anchor is relative to the control point, not to the pen: from pen (0,0),
                // with control delta (10,0) and anchor delta (0,10), the edge runs to (10,10).
                Point c{pen_.x + r.controlDX, pen_.y + r.controlDY};
                AddEdge({pen_, c, {c.x + r.anchorDX, c.y + r.anchorDY}, true});
                break;
            }
            }
        }
        Flush();
    }

private:
    void AddEdge(const Edge& e) {
        if (fill0_ == fill1_) {
            // The same fill on both sides adds nothing to it.
        } else {
            const size_t styles = fillStyles_ ? fillStyles_->size() : 0;
            // Fill 1 takes the edge as drawn and fill 0 takes its reverse, so each style's edges
            // run the same way around its area; indices past the style array are dropped.
            if (fill1_ > 0 && fill1_ <= styles)
                fillEdges_.push_back({e, fill1_});
            if (fill0_ > 0 && fill0_ <= styles)
                fillEdges_.push_back({e.Reversed(), fill0_});
        }
        if (line_ > 0 && line_ < linePaths_.size()) {
            LinePath& l = linePaths_[line_];
            // A new subpath is needed when this line style's stroke was broken or closed, or when
            // the edge doesn't start where its path stands.
            if (!l.open || !(l.path.currentPosition() == QPointF(e.from.x, e.from.y))) {
                l.path.moveTo(e.from.x, e.from.y);
                l.subpathStart = e.from;
                l.open = true;
            }
            AppendEdge(l.path, e);
            // An edge that returns to its subpath's start closes it, unless the style has noClose;
            // line_ - 1 indexes the style because slot 0 is unused.
            if (e.to == l.subpathStart && !(*lineStyles_)[line_ - 1].noClose) {
                l.path.closeSubpath();
                l.open = false;
            }
        }
        pen_ = e.to;
    }

    void Flush() {
        // There is nothing to flush before the first styles or right after a flush, which nulls
        // fillStyles_.
        if (!fillStyles_)
            return;
        ShapeLayer layer;
        // Each style's edges together, in the order they came (a counting sort).
        const size_t styles = fillStyles_->size();
        // first[s] ends as the index in sorted_ of style s's first edge, and first[s+1] as one
        // past its last. With two styles and edges of styles 2, 1, 2, the counts [0,0,1,2] sum to
        // [0,0,1,3]: style 1 owns [0,1) and style 2 owns [1,3).
        std::vector<uint32_t>& first = styleStart_;
        first.assign(styles + 2, 0);
        for (const StyledEdge& se : fillEdges_)
            ++first[se.style + 1];
        size_t filled = 0;
        for (size_t i = 1; i <= styles + 1; ++i) {
            filled += first[i] != 0;
            first[i] += first[i - 1];
        }
        sorted_.resize(fillEdges_.size());
        {
            // The write cursors start at each style's first slot, so edges keep their arrival
            // order within a style.
            std::vector<uint32_t> at(first.begin(), first.end() - 1);
            for (const StyledEdge& se : fillEdges_)
                sorted_[at[se.style]++] = se.edge;
        }
        layer.fills.reserve(filled);
        std::vector<uint32_t> styleOf; // of each fill
        styleOf.reserve(filled);
        // Only styles that got at least one edge become fills, in style order; styleOf maps each
        // fill back to its style.
        for (size_t i = 1; i <= styles; ++i) {
            if (first[i] == first[i + 1])
                continue;
            layer.fills.emplace_back();
            layer.fills.back().style = (*fillStyles_)[i - 1];
            styleOf.push_back(uint32_t(i));
        }
        // Each fill's contours and polygons depend on its own edges only: many fills are
        // shared out among the threads.
        auto build = [&](size_t from, size_t to, JoinScratch& scratch) {
            for (size_t f = from; f < to; ++f) {
                const uint32_t i = styleOf[f];
                FillPart& part = layer.fills[f];
                part.path = JoinContours(sorted_.data() + first[i], first[i + 1] - first[i], rule_,
                                         scratch);
                part.flat = Flatten(part.path, kShapeTolerance);
            }
        };
        constexpr size_t kFillsPerPart = 64;
        const size_t count = layer.fills.size();
        if (workers_ && workers_->Threads() > 1 && count >= 2 * kFillsPerPart) {
            // Each part gets at least 64 fills, and there are no more than four parts per thread;
            // each part has its own scratch buffers, and each fill is written by one part alone.
            const int parts = int(std::min<size_t>(count / kFillsPerPart, 4 * workers_->Threads()));
            std::vector<JoinScratch> scratch(parts);
            workers_->Run(parts, [&](int part) {
                build(count * part / parts, count * (part + 1) / parts, scratch[part]);
            });
        } else {
            build(0, count, join_);
        }
        // Strokes come after the fills, in line style order, with empty ones skipped; their paths
        // are moved out, and linePaths_ is cleared below.
        for (size_t i = 1; i < linePaths_.size(); ++i) {
            if (linePaths_[i].path.isEmpty())
                continue;
            layer.strokes.emplace_back();
            layer.strokes.back().style = (*lineStyles_)[i - 1];
            layer.strokes.back().path = std::move(linePaths_[i].path);
        }
        for (auto& f : layer.fills)
            out_.bounds |= f.path.controlPointRect();
        for (auto& s : layer.strokes)
            out_.bounds |= s.path.controlPointRect();
        if (!layer.fills.empty() || !layer.strokes.empty())
            out_.layers.push_back(std::move(layer));
        // Clearing fillStyles_ makes a second Flush do nothing until SetStyles is called again.
        fillEdges_.clear();
        linePaths_.clear();
        fillStyles_ = nullptr;
    }

    Qt::FillRule rule_;
    ShapePaths& out_;
    Workers* workers_;
    const std::vector<swf::FillStyle>* fillStyles_ = nullptr;
    const std::vector<swf::LineStyle>* lineStyles_ = nullptr;
    struct StyledEdge {
        Edge edge;
        uint32_t style;
    };
    std::vector<StyledEdge> fillEdges_; // every fill edge of the layer, with its style
    std::vector<Edge> sorted_;          // the same by style
    std::vector<uint32_t> styleStart_;
    JoinScratch join_;
    std::vector<LinePath> linePaths_;
    Point pen_;
    uint32_t fill0_ = 0, fill1_ = 0, line_ = 0;
};

} // namespace

// The stored flattening serves the standard tolerance; one other tolerance is kept, and it is
// built again whenever a different tolerance is asked for.
const FlatPath& FillPart::FlatFor(double tolerance) const {
    if (tolerance == kShapeTolerance)
        return flat;
    if (tolerance != finerTolerance_) {
        finer_ = Flatten(path, tolerance);
        finerTolerance_ = tolerance;
    }
    return finer_;
}

// Adds every fill's contours under the winding rule, whatever rule each fill was built with.
QPainterPath ShapePaths::FilledArea() const {
    QPainterPath area;
    area.setFillRule(Qt::WindingFill);
    for (const auto& layer : layers)
        for (const auto& f : layer.fills)
            area.addPath(f.path);
    return area;
}

ShapePaths BuildShapePaths(const swf::Shape& shape, bool nonZero, Workers* workers) {
    ShapePaths out;
    Builder builder(nonZero, out, workers);
    // SetStyles comes first, since Run switches styles only on records that carry new ones.
    builder.SetStyles(shape.fillStyles, shape.lineStyles);
    builder.Run(shape.records);
    return out;
}

QPainterPath BuildOutline(const std::vector<swf::ShapeRecord>& records) {
    // Glyphs name fill style 1 (sometimes 0 and 1); one solid style stands for all.
    static const std::vector<swf::FillStyle> oneFill(1);
    swf::Shape shape;
    shape.fillStyles = oneFill;
    shape.records = records;
    // Built with the even-odd rule, and the combined outline keeps that rule.
    ShapePaths paths = BuildShapePaths(shape, false);
    QPainterPath out;
    out.setFillRule(Qt::OddEvenFill);
    for (const auto& layer : paths.layers)
        for (const auto& f : layer.fills)
            out.addPath(f.path);
    return out;
}

} // namespace render
