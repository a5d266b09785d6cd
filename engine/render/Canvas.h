#pragma once
// The renderer's own scanline filler. It fills a set of paths in one pass over an
// ARGB32 premultiplied image: where paths overlap the later one wins, as in Flash's shape
// renderer, and coverage comes from sub-scanlines with exact horizontal spans (one
// sub-scanline and pixel centres at Low quality, where Flash picks whole pixels). A mask of
// coverage values limits what is painted.

#include "engine/render/Flatten.h"

#include <QImage>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace render {

struct FillItem {
    const QPainterPath* path = nullptr; // its fill rule counts
    QTransform matrix;                  // path to device pixels
    QRgb color = 0;                     // premultiplied, when there is no image
    const QImage* image = nullptr;      // premultiplied device pixels starting at origin
    QPoint origin;
    const FlatPath* flat = nullptr; // the path already flattened: used instead when set
    double tolerance = 0; // flattening of path in its own units; 0: a tenth of a device pixel
};

class Workers;

// The columns of each row of an area that filling an item may read from its picture:
// [left, right) for the row top + i; left >= right when none.
struct RowExtents {
    int top = 0;
    std::vector<int> left, right;
    // A hash of the columns, for telling two sets apart.
    uint64_t Signature() const;
    // Narrows [from, to), columns of an area whose first column is areaLeft, to those of row.
    void Columns(int row, int areaLeft, int& from, int& to) const {
        const int i = row - top;
        if (i < 0 || i >= int(left.size()) || left[i] >= right[i]) {
            from = to = 0;
            return;
        }
        from = std::max(from, left[i] - areaLeft);
        to = std::max(from, std::min(to, right[i] - areaLeft));
    }
};

// Buffers kept from frame to frame so that drawing does not allocate.
struct CanvasScratch {
    struct Edge {
        double x0, y0, x1, y1; // y0 < y1
        double slope;
        int item;
        int winding;
    };
    // Pixels [from, to) of a row that one item covers across their whole width.
    struct CoverRun {
        int item, from, to;
    };
    // What one band of rows needs while it is filled; each band has its own.
    struct Band {
        std::vector<std::vector<CoverRun>> runs; // per sub-scanline of the row
        std::vector<CoverRun> common, merged;
        struct Active {
            double x, x0, y0, slope, y1;
            int item, winding;
        };
        // An active edge's x at the sub-scanline and where it is kept: sorting moves these
        // small keys, never the edges.
        struct Key {
            double x;
            uint32_t slot;
        };
        std::vector<Key> keys;
        std::vector<float> acc;
        std::vector<uint32_t> start, order, fill;
        std::vector<int> count;
        std::vector<int> slotItem;
        std::vector<float> slotWeight;
        std::vector<Active> active, pending; // active: the edges the keys point at
        std::vector<int> inside;
    };
    std::vector<Edge> edges;
    std::vector<Band> bands;
    std::vector<FillItem> items;
    RowExtents extents;
    FlatPath flat;
    // Threads that fill large areas band by band; null: the caller fills alone.
    Workers* workers = nullptr;
};

class Canvas {
public:
    // subSamples: sub-scanlines per pixel row; 1 means aliased pixel-centre sampling.
    Canvas(QImage& target, int subSamples, CanvasScratch& scratch);

    int Width() const { return width_; }
    int Height() const { return height_; }
    QRect Rect() const { return {0, 0, width_, height_}; }

    // Only pixels inside clip are painted (and masks are only worked out there); pixels
    // inside come out exactly as without a clip.
    void SetClip(const QRect& clip) { clip_ = clip.intersected(Rect()); }
    const QRect& Clip() const { return clip_; }

    void Fill(const std::vector<FillItem>& items);

    // Masks: coverage of the intersection of the given device-space areas; none = no mask.
    void SetMask(const std::vector<const QPainterPath*>& areas);
    bool HasMask() const { return !mask_.empty(); }
    // The mask's coverage per pixel (width * height), or null when there is none.
    const uint8_t* MaskCoverage() const { return mask_.empty() ? nullptr : mask_.data(); }
    QImage& Target() { return target_; }

    // Where item may paint in the rows top..bottom, which Fill reads its picture at; false
    // when that cannot be told (the path has points no float holds after the matrix).
    bool Extents(const FillItem& item, int top, int bottom, RowExtents& out) const;

    // Coverage (0..255) of a device-space path alone, row by row.
    std::vector<uint8_t> Coverage(const QPainterPath& area) const;

private:
    using Edge = CanvasScratch::Edge;
    using Band = CanvasScratch::Band;
    using CoverRun = CanvasScratch::CoverRun;
    // Returns how many edges were dropped for points no float holds.
    size_t CollectEdges(const std::vector<FillItem>& items, std::vector<Edge>& edges) const;
    // The rows the edges touch within the clip; false when none.
    bool RowsOf(const std::vector<Edge>& edges, int& first, int& last) const;
    // Runs fill(band, from, to) over the rows first..last, cut into bands for the threads
    // when the area is large enough to pay for them.
    template <typename BandFill>
    void InBands(int first, int last, double width, BandFill&& fill) const;
    // Calls span(row, item, x0, x1, weight, sub) for every horizontal piece of every sub-scanline
    // of the rows from..to, and rowDone(row) after a row that had any.
    template <typename Span, typename RowDone>
    void Scan(const std::vector<Edge>& edges, size_t items, const std::vector<uint8_t>& evenOdd,
              int from, int to, Band& band, Span&& span, RowDone&& rowDone) const;

    QImage& target_;
    int width_, height_;
    int subSamples_;
    QRect clip_;
    std::vector<uint8_t> mask_; // width*height coverage, empty when unmasked
    CanvasScratch& scratch_;
};

} // namespace render
