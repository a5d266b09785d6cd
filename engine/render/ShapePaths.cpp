#include "engine/render/ShapePaths.h"

#include <unordered_map>

namespace render {

namespace {

struct Point {
    int32_t x = 0, y = 0;
    bool operator==(const Point&) const = default;
    uint64_t Key() const { return (uint64_t(uint32_t(x)) << 32) | uint32_t(y); }
};

struct Edge {
    Point from, control, to;
    bool curve = false;
    Edge Reversed() const { return {to, control, from, curve}; }
};

void AppendEdge(QPainterPath& path, const Edge& e) {
    if (e.curve)
        path.quadTo(e.control.x, e.control.y, e.to.x, e.to.y);
    else
        path.lineTo(e.to.x, e.to.y);
}

// Joins directed edges into closed contours: every edge is followed by an unused edge that
// starts where it ends. The fill rule then needs nothing but the set of closed contours.
QPainterPath JoinContours(const std::vector<Edge>& edges, Qt::FillRule rule) {
    QPainterPath path;
    path.setFillRule(rule);
    if (edges.empty())
        return path;
    std::unordered_map<uint64_t, std::vector<uint32_t>> byStart;
    byStart.reserve(edges.size());
    for (uint32_t i = edges.size(); i-- > 0;)
        byStart[edges[i].from.Key()].push_back(i); // popped from the back: file order
    std::vector<bool> used(edges.size(), false);
    auto takeFrom = [&](const Point& p) -> int64_t {
        auto it = byStart.find(p.Key());
        if (it == byStart.end())
            return -1;
        auto& list = it->second;
        while (!list.empty()) {
            uint32_t i = list.back();
            list.pop_back();
            if (!used[i])
                return i;
        }
        return -1;
    };
    for (uint32_t first = 0; first < edges.size(); ++first) {
        if (used[first])
            continue;
        used[first] = true;
        const Point start = edges[first].from;
        path.moveTo(start.x, start.y);
        AppendEdge(path, edges[first]);
        Point at = edges[first].to;
        while (!(at == start)) {
            int64_t next = takeFrom(at);
            if (next < 0)
                break;
            used[next] = true;
            AppendEdge(path, edges[next]);
            at = edges[next].to;
        }
        path.closeSubpath();
    }
    return path;
}

struct LinePath {
    QPainterPath path;
    Point subpathStart;
    bool open = false; // a subpath is being extended
};

class Builder {
public:
    Builder(bool nonZero, ShapePaths& out)
        : rule_(nonZero ? Qt::WindingFill : Qt::OddEvenFill), out_(out) {}

    void SetStyles(const std::vector<swf::FillStyle>& fills,
                   const std::vector<swf::LineStyle>& lines) {
        Flush();
        fillStyles_ = &fills;
        lineStyles_ = &lines;
        fillEdges_.assign(fills.size() + 1, {});
        linePaths_.assign(lines.size() + 1, {});
    }

    void Run(const std::vector<swf::ShapeRecord>& records) {
        for (const auto& r : records) {
            switch (r.kind) {
            case swf::ShapeRecord::Kind::StyleChange:
                if (r.hasNewStyles) {
                    SetStyles(r.newFillStyles, r.newLineStyles);
                    fill0_ = fill1_ = line_ = 0;
                }
                if (r.hasMove) {
                    pen_ = {r.moveX, r.moveY};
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
            if (fill1_ > 0 && fill1_ < fillEdges_.size())
                fillEdges_[fill1_].push_back(e);
            if (fill0_ > 0 && fill0_ < fillEdges_.size())
                fillEdges_[fill0_].push_back(e.Reversed());
        }
        if (line_ > 0 && line_ < linePaths_.size()) {
            LinePath& l = linePaths_[line_];
            if (!l.open || !(l.path.currentPosition() == QPointF(e.from.x, e.from.y))) {
                l.path.moveTo(e.from.x, e.from.y);
                l.subpathStart = e.from;
                l.open = true;
            }
            AppendEdge(l.path, e);
            if (e.to == l.subpathStart && !(*lineStyles_)[line_ - 1].noClose) {
                l.path.closeSubpath();
                l.open = false;
            }
        }
        pen_ = e.to;
    }

    void Flush() {
        if (!fillStyles_)
            return;
        ShapeLayer layer;
        for (size_t i = 1; i < fillEdges_.size(); ++i) {
            if (fillEdges_[i].empty())
                continue;
            layer.fills.emplace_back();
            layer.fills.back().style = (*fillStyles_)[i - 1];
            layer.fills.back().path = JoinContours(fillEdges_[i], rule_);
        }
        for (size_t i = 1; i < linePaths_.size(); ++i) {
            if (linePaths_[i].path.isEmpty())
                continue;
            layer.strokes.emplace_back();
            layer.strokes.back().style = (*lineStyles_)[i - 1];
            layer.strokes.back().path = std::move(linePaths_[i].path);
        }
        for (auto& f : layer.fills) {
            out_.bounds |= f.path.controlPointRect();
            f.flat = Flatten(f.path, kShapeTolerance);
        }
        for (auto& s : layer.strokes)
            out_.bounds |= s.path.controlPointRect();
        if (!layer.fills.empty() || !layer.strokes.empty())
            out_.layers.push_back(std::move(layer));
        fillEdges_.clear();
        linePaths_.clear();
        fillStyles_ = nullptr;
    }

    Qt::FillRule rule_;
    ShapePaths& out_;
    const std::vector<swf::FillStyle>* fillStyles_ = nullptr;
    const std::vector<swf::LineStyle>* lineStyles_ = nullptr;
    std::vector<std::vector<Edge>> fillEdges_;
    std::vector<LinePath> linePaths_;
    Point pen_;
    uint32_t fill0_ = 0, fill1_ = 0, line_ = 0;
};

} // namespace

const FlatPath& FillPart::FlatFor(double tolerance) const {
    if (tolerance == kShapeTolerance)
        return flat;
    if (tolerance != finerTolerance_) {
        finer_ = Flatten(path, tolerance);
        finerTolerance_ = tolerance;
    }
    return finer_;
}

QPainterPath ShapePaths::FilledArea() const {
    QPainterPath area;
    area.setFillRule(Qt::WindingFill);
    for (const auto& layer : layers)
        for (const auto& f : layer.fills)
            area.addPath(f.path);
    return area;
}

ShapePaths BuildShapePaths(const swf::Shape& shape, bool nonZero) {
    ShapePaths out;
    Builder builder(nonZero, out);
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
    ShapePaths paths = BuildShapePaths(shape, false);
    QPainterPath out;
    out.setFillRule(Qt::OddEvenFill);
    for (const auto& layer : paths.layers)
        for (const auto& f : layer.fills)
            out.addPath(f.path);
    return out;
}

} // namespace render
