#include "engine/render/Canvas.h"

#include "engine/render/Workers.h"

#include <algorithm>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace render {

namespace {

// Edge ends land on the 1/256 pixel grid of the rasteriser, which decides which pixel centres
// an aliased edge takes when it passes through them.
constexpr double kSubpixels = 256.0;
QPointF SnapToGrid(QPointF p) {
    return {std::round(p.x() * kSubpixels) / kSubpixels,
            std::round(p.y() * kSubpixels) / kSubpixels};
}

bool Finite(QPointF p) {
    return std::isfinite(p.x()) && std::isfinite(p.y());
}

// Source-over of premultiplied pixels.
inline QRgb Over(QRgb src, QRgb dst) {
    const uint32_t a = qAlpha(src);
    if (a == 255)
        return src;
    if (a == 0)
        return dst;
    const uint32_t inv = 255 - a;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= (((src >> shift) & 0xFF) + (((dst >> shift) & 0xFF) * inv + 127) / 255) << shift;
    return out;
}

// The pixels whose centres lie in [xa, xb), kept to the painted columns [x0, x1): [p0, p1).
inline void CentredPixels(double xa, double xb, int x0, int x1, int width, int& p0, int& p1) {
    p0 = std::max(x0, int(std::ceil(std::max(xa, -1.0) - 0.5)));
    p1 = std::min(x1, int(std::ceil(std::min(xb, width + 1.0) - 0.5)));
}

// A span [xa, xb) cut to the painted columns [x0, x1); false when nothing is left. p0 and p1
// are the first and last pixels it touches.
inline bool ClipSpan(double& xa, double& xb, int x0, int x1, int& p0, int& p1) {
    xa = std::max(xa, double(x0));
    xb = std::min(xb, double(x1));
    if (xb <= xa)
        return false;
    p0 = int(xa);
    p1 = std::min(x1 - 1, int(xb));
    return true;
}

// How much of pixel px a span [xa, xb) of weight w covers: across a row, too, Flash samples
// each pixel at sub-pixel centres.
inline float SubPixelCover(double xa, double xb, double w, int px, int subSamples) {
    const int first = std::max(0, int(std::ceil((xa - px) * subSamples - 0.5)));
    const int last = std::min(subSamples, int(std::ceil((xb - px) * subSamples - 0.5)));
    return float(std::max(0, last - first) * w / subSamples);
}

// A premultiplied colour over a pixel it covers whole, as the coverage sums blend it: each
// channel s + d * (1 - alpha / 255) + 0.5, truncated and kept to 0..255; alpha 0 paints
// nothing. (The same float operations as the general blend at full weight.)
inline QRgb CoverPixel(QRgb c, QRgb d) {
    const uint32_t alpha = qAlpha(c);
    if (alpha == 255)
        return c;
    if (alpha == 0)
        return d;
    const float keep = 1.f - float(alpha) / 255.f;
    auto mix = [&](int s, int dc) { return std::clamp(int(float(s) + dc * keep + 0.5f), 0, 255); };
    return qRgba(mix(qRed(c), qRed(d)), mix(qGreen(c), qGreen(d)), mix(qBlue(c), qBlue(d)),
                 mix(int(alpha), qAlpha(d)));
}

#if defined(__SSE2__)
// Four pixels' channels as floats, one pixel per vector (B, G, R, A).
inline void Unpack4(__m128i p, __m128& p0, __m128& p1, __m128& p2, __m128& p3) {
    const __m128i zero = _mm_setzero_si128();
    const __m128i lo = _mm_unpacklo_epi8(p, zero), hi = _mm_unpackhi_epi8(p, zero);
    p0 = _mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, zero));
    p1 = _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, zero));
    p2 = _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, zero));
    p3 = _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, zero));
}
// s + d * keep + 0.5 truncated, for one pixel's four channels.
inline __m128i Mix4(__m128 s, __m128 d, __m128 keep) {
    return _mm_cvttps_epi32(_mm_add_ps(_mm_add_ps(s, _mm_mul_ps(d, keep)), _mm_set1_ps(0.5f)));
}
// Four pixels' results packed to bytes (saturating: the clamp to 0..255).
inline __m128i Pack4(__m128i a, __m128i b, __m128i c, __m128i d) {
    return _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
}
#endif

// CoverPixel over n pixels of dst: from src, or colour when src is null.
void CoverWhole(QRgb* dst, const QRgb* src, QRgb colour, int n) {
    if (!src) {
        const uint32_t alpha = qAlpha(colour);
        if (alpha == 0)
            return;
        if (alpha == 255) {
            std::fill(dst, dst + n, colour);
            return;
        }
    }
    int i = 0;
#if defined(__SSE2__)
    if (!src) {
        __m128 s, unused1, unused2, unused3;
        Unpack4(_mm_set1_epi32(int(colour)), s, unused1, unused2, unused3);
        const __m128 keep = _mm_set1_ps(1.f - float(qAlpha(colour)) / 255.f);
        for (; i + 4 <= n; i += 4) {
            __m128 d0, d1, d2, d3;
            Unpack4(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i)), d0, d1, d2, d3);
            _mm_storeu_si128(
                reinterpret_cast<__m128i*>(dst + i),
                Pack4(Mix4(s, d0, keep), Mix4(s, d1, keep), Mix4(s, d2, keep), Mix4(s, d3, keep)));
        }
    } else {
        const __m128 one = _mm_set1_ps(1.f), full = _mm_set1_ps(255.f);
        for (; i + 4 <= n; i += 4) {
            const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
            const __m128i alpha = _mm_srli_epi32(c, 24);
            if (_mm_movemask_epi8(_mm_cmpeq_epi32(alpha, _mm_set1_epi32(255))) == 0xFFFF) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), c); // all opaque
                continue;
            }
            const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
            const __m128 keep = _mm_sub_ps(one, _mm_div_ps(_mm_cvtepi32_ps(alpha), full));
            __m128 s0, s1, s2, s3, d0, d1, d2, d3;
            Unpack4(c, s0, s1, s2, s3);
            Unpack4(d, d0, d1, d2, d3);
            const __m128i mixed = Pack4(Mix4(s0, d0, _mm_shuffle_ps(keep, keep, 0x00)),
                                        Mix4(s1, d1, _mm_shuffle_ps(keep, keep, 0x55)),
                                        Mix4(s2, d2, _mm_shuffle_ps(keep, keep, 0xAA)),
                                        Mix4(s3, d3, _mm_shuffle_ps(keep, keep, 0xFF)));
            // Alpha 0 leaves the pixel as it was.
            const __m128i none = _mm_cmpeq_epi32(alpha, _mm_setzero_si128());
            _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i),
                             _mm_or_si128(_mm_and_si128(none, d), _mm_andnot_si128(none, mixed)));
        }
    }
#endif
    for (; i < n; ++i)
        dst[i] = CoverPixel(src ? src[i] : colour, dst[i]);
}

} // namespace

Canvas::Canvas(QImage& target, int subSamples, CanvasScratch& scratch)
    : target_(target), width_(target.width()), height_(target.height()),
      subSamples_(std::max(1, subSamples)), clip_(Rect()), scratch_(scratch) {}

size_t Canvas::CollectEdges(const std::vector<FillItem>& items, std::vector<Edge>& edges) const {
    size_t dropped = 0;
    for (size_t index = 0; index < items.size(); ++index) {
        const FillItem& item = items[index];
        const FlatPath* flat = item.flat;
        QTransform m = item.matrix;
        if (!flat && item.path) {
            if (item.tolerance > 0) {
                scratch_.flat = Flatten(*item.path, item.tolerance);
            } else {
                scratch_.flat = Flatten(m.map(*item.path), kDeviceTolerance);
                m = QTransform();
            }
            flat = &scratch_.flat;
        }
        if (!flat)
            continue;
        auto line = [&](QPointF a, QPointF b) {
            if (!Finite(a) || !Finite(b)) {
                ++dropped;
                return;
            }
            if (a.y() == b.y())
                return;
            Edge e;
            if (a.y() < b.y())
                e = {a.x(), a.y(), b.x(), b.y(), 0, int(index), 1};
            else
                e = {b.x(), b.y(), a.x(), a.y(), 0, int(index), -1};
            e.slope = (e.x1 - e.x0) / (e.y1 - e.y0);
            edges.push_back(e);
        };
        const std::vector<QPointF>& points = flat->points;
        const double m11 = m.m11(), m12 = m.m12(), m21 = m.m21(), m22 = m.m22();
        const double dx = m.dx(), dy = m.dy();
        auto map = [&](QPointF p) {
            return SnapToGrid({m11 * p.x() + m21 * p.y() + dx, m12 * p.x() + m22 * p.y() + dy});
        };
        for (size_t k = 0; k < flat->starts.size(); ++k) {
            const size_t from = flat->starts[k];
            const size_t to = k + 1 < flat->starts.size() ? flat->starts[k + 1] : points.size();
            if (to <= from)
                continue;
            const QPointF first = map(points[from]);
            QPointF prev = first;
            for (size_t i = from + 1; i < to; ++i) {
                const QPointF p = map(points[i]);
                line(prev, p);
                prev = p;
            }
            line(prev, first); // every polygon is filled as if closed
        }
    }
    return dropped;
}

bool Canvas::Extents(const FillItem& item, int top, int bottom, RowExtents& out) const {
    const int rows = std::max(0, bottom - top + 1);
    out.top = top;
    out.left.assign(rows, std::numeric_limits<int>::max());
    out.right.assign(rows, std::numeric_limits<int>::min());
    std::vector<Edge>& edges = scratch_.edges; // Fill starts it afresh
    edges.clear();
    if (CollectEdges({item}, edges) != 0)
        return false;
    // Each edge's x at both ends of every row it crosses; a column more on both sides for
    // the rounding of the x the scan works out at each sub-scanline.
    for (const Edge& e : edges) {
        const int from = int(std::max(double(top), std::floor(e.y0)));
        const int to = int(std::min(double(bottom), std::ceil(e.y1) - 1));
        for (int row = from; row <= to; ++row) {
            const double ya = std::max(e.y0, double(row)), yb = std::min(e.y1, row + 1.0);
            const double xa = e.x0 + (ya - e.y0) * e.slope, xb = e.x0 + (yb - e.y0) * e.slope;
            const double lo = std::clamp(std::min(xa, xb), -2.0, width_ + 2.0);
            const double hi = std::clamp(std::max(xa, xb), -2.0, width_ + 2.0);
            int& left = out.left[row - top];
            int& right = out.right[row - top];
            left = std::min(left, int(std::floor(lo)) - 1);
            right = std::max(right, int(std::ceil(hi)) + 2);
        }
    }
    return true;
}

uint64_t RowExtents::Signature() const {
    uint64_t h = 0xCBF29CE484222325ull ^ uint64_t(uint32_t(top));
    for (size_t i = 0; i < left.size(); ++i) {
        h = (h ^ uint32_t(left[i])) * 0x100000001B3ull;
        h = (h ^ uint32_t(right[i])) * 0x100000001B3ull;
    }
    return h;
}

bool Canvas::RowsOf(const std::vector<Edge>& edges, int& first, int& last) const {
    if (edges.empty() || clip_.isEmpty())
        return false;
    double top = edges.front().y0, bottom = edges.front().y1;
    for (const Edge& e : edges) {
        top = std::min(top, e.y0);
        bottom = std::max(bottom, e.y1);
    }
    first = std::max(clip_.top(), int(std::max(-1.0, std::floor(top))));
    last = std::min(clip_.bottom(), int(std::min(double(height_), std::ceil(bottom))));
    return first <= last;
}

template <typename BandFill>
void Canvas::InBands(int first, int last, double width, BandFill&& fill) const {
    // Below this many pixels waking the threads costs more than it saves.
    constexpr double kParallelPixels = 24000;
    constexpr int kMinBandRows = 8;
    const int rows = last - first + 1;
    int parts = 1;
    Workers* workers = scratch_.workers;
    if (workers && workers->Threads() > 1 && rows >= 2 * kMinBandRows &&
        rows * std::min(width, double(clip_.width())) >= kParallelPixels)
        parts = std::min(rows / kMinBandRows, 2 * workers->Threads());
    if (scratch_.bands.size() < size_t(parts))
        scratch_.bands.resize(parts);
    auto band = [&](int part) {
        const int from = first + int(int64_t(rows) * part / parts);
        const int to = first + int(int64_t(rows) * (part + 1) / parts) - 1;
        if (from <= to)
            fill(scratch_.bands[part], from, to);
    };
    if (parts == 1)
        band(0);
    else
        workers->Run(parts, band);
}

template <typename Span, typename RowDone>
void Canvas::Scan(const std::vector<Edge>& edges, size_t items, const std::vector<uint8_t>& evenOdd,
                  int from, int to, Band& band, Span&& span, RowDone&& rowDone) const {
    // Edges bucketed by the row where they start within the band, those begun above it in
    // its first row (counting sort: no comparisons). An edge's x is worked out afresh at each
    // sub-scanline, never stepped, so that a band gives the same pixels as the whole.
    const int rows = to - from + 1;
    std::vector<uint32_t>& start = band.start;
    start.assign(rows + 1, 0);
    auto inBand = [&](const Edge& e) { return e.y1 > from && e.y0 < to + 1; };
    auto rowOf = [&](const Edge& e) {
        return std::clamp(int(std::floor(e.y0)) - from, 0, rows - 1);
    };
    for (const Edge& e : edges)
        if (inBand(e))
            ++start[rowOf(e) + 1];
    for (int r = 0; r < rows; ++r)
        start[r + 1] += start[r];
    std::vector<uint32_t>& order = band.order;
    order.resize(start[rows]);
    {
        std::vector<uint32_t>& fill = band.fill;
        fill.assign(start.begin(), start.end() - 1);
        for (uint32_t i = 0; i < edges.size(); ++i)
            if (inBand(edges[i]))
                order[fill[rowOf(edges[i])]++] = i;
    }

    using Active = Band::Active;
    using Key = Band::Key;
    std::vector<Active>& active = band.active;   // edges reached, in the order they came
    std::vector<Key>& keys = band.keys;          // those not finished, kept sorted by x
    std::vector<Active>& pending = band.pending; // started in this row, not yet reached
    active.clear();
    keys.clear();
    pending.clear();
    std::vector<int>& count = band.count;
    count.assign(items, 0);
    std::vector<int>& inside = band.inside; // items the current interval lies in
    inside.clear();
    const double weight = 1.0 / subSamples_;
    for (int row = from; row <= to; ++row) {
        const int r = row - from;
        for (uint32_t k = start[r]; k < start[r + 1]; ++k) {
            const Edge& e = edges[order[k]];
            pending.push_back({e.x0, e.x0, e.y0, e.slope, e.y1, e.item, e.winding});
        }
        bool any = false;
        for (int k = 0; k < subSamples_; ++k) {
            const double cy = row + (k + 0.5) / subSamples_;
            // Advance, drop finished edges (an edge covers sample rows in [y0, y1)).
            size_t keep = 0;
            for (size_t i = 0; i < keys.size(); ++i) {
                const Active& a = active[keys[i].slot];
                if (a.y1 <= cy)
                    continue;
                keys[keep++] = {a.x0 + (cy - a.y0) * a.slope, keys[i].slot};
            }
            keys.resize(keep);
            if (keys.empty())
                active.clear(); // nothing points into it any more
            for (size_t i = 0; i < pending.size();) {
                if (pending[i].y0 <= cy) {
                    if (pending[i].y1 > cy) {
                        Active a = pending[i];
                        a.x = a.x0 + (cy - a.y0) * a.slope;
                        keys.push_back({a.x, uint32_t(active.size())});
                        active.push_back(a);
                    }
                    pending[i] = pending.back();
                    pending.pop_back();
                } else {
                    ++i;
                }
            }
            // Nearly sorted already: insertion sort is linear here. Edges at the same x may
            // come in either order; no span lies between them.
            for (size_t i = 1; i < keys.size(); ++i) {
                const Key a = keys[i];
                size_t j = i;
                while (j > 0 && keys[j - 1].x > a.x) {
                    keys[j] = keys[j - 1];
                    --j;
                }
                keys[j] = a;
            }
            int topItem = -1;
            for (size_t i = 0; i < keys.size(); ++i) {
                const Active& c = active[keys[i].slot];
                const double x = keys[i].x;
                const bool was = count[c.item] != 0;
                count[c.item] = evenOdd[c.item] ? count[c.item] ^ 1 : count[c.item] + c.winding;
                const bool is = count[c.item] != 0;
                if (was != is) {
                    if (is)
                        inside.push_back(c.item);
                    else
                        inside.erase(std::find(inside.begin(), inside.end(), c.item));
                    topItem = inside.empty() ? -1 : *std::max_element(inside.begin(), inside.end());
                }
                if (topItem >= 0 && i + 1 < keys.size() && keys[i + 1].x > x) {
                    span(row, topItem, x, keys[i + 1].x, weight, k);
                    any = true;
                }
            }
            // Damaged paths may leave counts behind; every sub-scanline starts clean.
            for (int item : inside)
                count[item] = 0;
            inside.clear();
        }
        if (any)
            rowDone(row);
    }
}

void Canvas::Fill(const std::vector<FillItem>& items) {
    if (items.empty() || width_ <= 0 || height_ <= 0 || clip_.isEmpty())
        return;
    std::vector<Edge>& edges = scratch_.edges;
    edges.clear();
    size_t points = 0;
    for (const FillItem& item : items)
        points += item.flat ? item.flat->points.size() : 0;
    edges.reserve(points); // one edge per polygon corner at most
    CollectEdges(items, edges);
    int firstRow = 0, lastRow = -1;
    if (!RowsOf(edges, firstRow, lastRow))
        return;
    std::vector<uint8_t> evenOdd(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        const Qt::FillRule rule = items[i].flat   ? items[i].flat->rule
                                  : items[i].path ? items[i].path->fillRule()
                                                  : Qt::WindingFill;
        evenOdd[i] = rule == Qt::OddEvenFill;
    }
    double left = edges.front().x0, right = left;
    for (const Edge& e : edges) {
        left = std::min({left, e.x0, e.x1});
        right = std::max({right, e.x0, e.x1});
    }

    const bool aliased = subSamples_ == 1;
    const int clipX0 = clip_.left(), clipX1 = clip_.right() + 1; // painted: [clipX0, clipX1)
    // Pictures' sizes and pixels read once: colourAt runs for every covered pixel.
    struct Picture {
        const uchar* bits = nullptr;
        qsizetype stride = 0;
        int width = 0, height = 0;
    };
    std::vector<Picture> pictures(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        if (const QImage* image = items[i].image)
            pictures[i] = {image->constBits(), image->bytesPerLine(), image->width(),
                           image->height()};
    }
    auto colourAt = [&](int row, int itemIndex, int px) -> QRgb {
        const FillItem& item = items[itemIndex];
        if (!item.image)
            return item.color;
        const Picture& pic = pictures[itemIndex];
        const int ix = px - item.origin.x(), iy = row - item.origin.y();
        if (ix < 0 || iy < 0 || ix >= pic.width || iy >= pic.height || !pic.bits)
            return 0;
        return reinterpret_cast<const QRgb*>(pic.bits + iy * pic.stride)[ix];
    };
    auto addColour = [](float* a, QRgb c, float w) {
        a[0] += qRed(c) * w;
        a[1] += qGreen(c) * w;
        a[2] += qBlue(c) * w;
        a[3] += qAlpha(c) * w;
    };
    uchar* const bits = target_.bits();
    const qsizetype stride = target_.bytesPerLine();
    auto rowPixels = [&](int row) { return reinterpret_cast<QRgb*>(bits + row * stride); };

    auto fillBand = [&](Band& band, int from, int to) {
        // Premultiplied colour times coverage, per pixel of the row being built.
        std::vector<float>& acc = band.acc;
        acc.assign(size_t(width_) * 4, 0.f);
        int minX = width_, maxX = -1;
        // Most pixels of a row belong to one item: its coverage is summed first and its
        // colour fetched once; a second item at the same pixel adds its colour at once.
        std::vector<int>& slotItem = band.slotItem;
        std::vector<float>& slotWeight = band.slotWeight;
        slotItem.assign(width_, -1);
        slotWeight.assign(width_, 0.f);
        auto add = [&](int row, int itemIndex, int px, float w) {
            if (slotItem[px] == itemIndex) {
                slotWeight[px] += w;
            } else if (slotItem[px] < 0) {
                slotItem[px] = itemIndex;
                slotWeight[px] = w;
            } else {
                addColour(&acc[size_t(px) * 4], colourAt(row, itemIndex, px), w);
            }
        };
        // Without a mask, the pixels inside a span (covered across their whole width) are
        // kept as runs, one list per sub-scanline: where every sub-scanline has the same
        // item's run, a pixel is that item's colour at full weight and nothing else.
        const bool runsKept = mask_.empty();
        const float interior = float(1.0 / subSamples_); // a sub-scanline's share of a pixel
        std::vector<std::vector<CoverRun>>& runs = band.runs;
        runs.resize(subSamples_);
        for (auto& list : runs)
            list.clear();
        auto span = [&](int row, int itemIndex, double xa, double xb, double w, int sub) {
            const FillItem& item = items[itemIndex];
            if (aliased) {
                // Pixels whose centres lie in [xa, xb) take the item's colour at once: at one
                // sample per pixel nothing needs adding up.
                int p0 = 0, p1 = 0;
                CentredPixels(xa, xb, clipX0, clipX1, width_, p0, p1);
                QRgb* dst = rowPixels(row);
                const uint8_t* mask = mask_.empty() ? nullptr : mask_.data() + size_t(row) * width_;
                const QRgb* src = nullptr;
                int from = p0, to = p1;
                if (item.image) {
                    const int iy = row - item.origin.y();
                    if (iy < 0 || iy >= item.image->height())
                        return;
                    src = reinterpret_cast<const QRgb*>(item.image->constScanLine(iy)) -
                          item.origin.x();
                    from = std::max(from, item.origin.x());
                    to = std::min(to, item.origin.x() + item.image->width());
                }
                for (int px = from; px < to; ++px) {
                    if (mask && mask[px] < 128)
                        continue;
                    dst[px] = Over(src ? src[px] : item.color, dst[px]);
                }
                return;
            }
            int p0 = 0, p1 = 0;
            if (!ClipSpan(xa, xb, clipX0, clipX1, p0, p1))
                return;
            minX = std::min(minX, p0);
            maxX = std::max(maxX, p1);
            auto cover = [&](int px) { return SubPixelCover(xa, xb, w, px, subSamples_); };
            if (p0 == p1) {
                add(row, itemIndex, p0, cover(p0));
                return;
            }
            add(row, itemIndex, p0, cover(p0));
            if (runsKept) {
                if (p1 > p0 + 1)
                    runs[sub].push_back({itemIndex, p0 + 1, p1});
            } else {
                for (int px = p0 + 1; px < p1; ++px)
                    add(row, itemIndex, px, float(w));
            }
            if (xb > p1)
                add(row, itemIndex, p1, cover(p1));
        };
        // A pixel's premultiplied colour sum a (times the mask m) over what dst holds.
        auto blend = [](const float* a, float m, QRgb& dst) {
            const float alpha = std::min(255.f, a[3] * m);
            if (alpha > 0.f) {
                const float keep = 1.f - alpha / 255.f;
                const QRgb d = dst;
                auto mix = [&](float s, int dc) {
                    return std::clamp(int(s * m + dc * keep + 0.5f), 0, 255);
                };
                dst = qRgba(mix(a[0], qRed(d)), mix(a[1], qGreen(d)), mix(a[2], qBlue(d)),
                            std::clamp(int(alpha + qAlpha(d) * keep + 0.5f), 0, 255));
            }
        };
        // The pixels from..to (inclusive) as their sums say.
        auto finishPixels = [&](int row, QRgb* dst, const uint8_t* mask, int from, int to) {
            for (int px = from; px <= to; ++px) {
                float* a = &acc[size_t(px) * 4];
                if (slotItem[px] >= 0) {
                    const QRgb c = colourAt(row, slotItem[px], px);
                    // Most pixels: one opaque colour covering the whole pixel, nothing to mix.
                    if (!mask && slotWeight[px] == 1.f && qAlpha(c) == 255 && a[0] == 0.f &&
                        a[1] == 0.f && a[2] == 0.f && a[3] == 0.f) {
                        dst[px] = c;
                        slotItem[px] = -1;
                        continue;
                    }
                    addColour(a, c, slotWeight[px]);
                    slotItem[px] = -1;
                }
                blend(a, mask ? mask[px] / 255.f : 1.f, dst[px]);
                a[0] = a[1] = a[2] = a[3] = 0.f;
            }
        };
        std::vector<CoverRun>& common = band.common;
        std::vector<CoverRun>& merged = band.merged;
        // The runs every sub-scanline shares, item for item, in x order.
        auto findCommon = [&] {
            common.assign(runs[0].begin(), runs[0].end());
            for (int k = 1; k < subSamples_ && !common.empty(); ++k) {
                merged.clear();
                const std::vector<CoverRun>& other = runs[k];
                size_t i = 0, j = 0;
                while (i < common.size() && j < other.size()) {
                    const CoverRun& a = common[i];
                    const CoverRun& b = other[j];
                    const int from = std::max(a.from, b.from), to = std::min(a.to, b.to);
                    if (from < to && a.item == b.item)
                        merged.push_back({a.item, from, to});
                    if (a.to < b.to)
                        ++i;
                    else
                        ++j;
                }
                common.swap(merged);
            }
        };
        auto rowDone = [&](int row) {
            if (maxX < minX)
                return;
            QRgb* dst = rowPixels(row);
            const uint8_t* mask = mask_.empty() ? nullptr : mask_.data() + size_t(row) * width_;
            common.clear();
            if (runsKept) {
                findCommon();
                // What each sub-scanline's runs cover outside the shared runs is added up
                // pixel by pixel.
                for (int k = 0; k < subSamples_; ++k) {
                    size_t c = 0;
                    for (const CoverRun& run : runs[k]) {
                        int px = run.from;
                        while (px < run.to) {
                            while (c < common.size() && common[c].to <= px)
                                ++c;
                            const int stop =
                                c < common.size() ? std::min(run.to, common[c].from) : run.to;
                            for (; px < stop; ++px)
                                add(row, run.item, px, interior);
                            if (c < common.size() && px >= common[c].from)
                                px = std::min(run.to, common[c].to);
                        }
                    }
                    runs[k].clear();
                }
            }
            int px = minX;
            for (const CoverRun& run : common) {
                finishPixels(row, dst, mask, px, run.from - 1);
                const FillItem& item = items[run.item];
                const Picture& pic = pictures[run.item];
                if (!item.image) {
                    CoverWhole(dst + run.from, nullptr, item.color, run.to - run.from);
                } else if (pic.bits) {
                    // Outside its picture an item's colour is transparent: nothing to paint.
                    const int iy = row - item.origin.y();
                    const int x0 = std::max(run.from, item.origin.x());
                    const int x1 = std::min(run.to, item.origin.x() + pic.width);
                    if (iy >= 0 && iy < pic.height && x0 < x1)
                        CoverWhole(dst + x0,
                                   reinterpret_cast<const QRgb*>(pic.bits + iy * pic.stride) +
                                       (x0 - item.origin.x()),
                                   0, x1 - x0);
                }
                px = run.to;
            }
            finishPixels(row, dst, mask, px, maxX);
            minX = width_;
            maxX = -1;
        };
        Scan(edges, items.size(), evenOdd, from, to, band, span, rowDone);
    };
    InBands(firstRow, lastRow, right - left, fillBand);
}

std::vector<uint8_t> Canvas::Coverage(const QPainterPath& area) const {
    std::vector<uint8_t> out(size_t(std::max(0, width_)) * std::max(0, height_), 0);
    FillItem item;
    item.path = &area;
    std::vector<Edge> edges;
    CollectEdges({item}, edges);
    int firstRow = 0, lastRow = -1;
    if (!RowsOf(edges, firstRow, lastRow))
        return out;
    const bool aliased = subSamples_ == 1;
    const int clipX0 = clip_.left(), clipX1 = clip_.right() + 1;
    const std::vector<uint8_t> evenOdd{uint8_t(area.fillRule() == Qt::OddEvenFill)};
    auto coverBand = [&](Band& band, int from, int to) {
        std::vector<float>& acc = band.acc;
        acc.assign(std::max(0, width_), 0.f);
        auto span = [&](int row, int, double xa, double xb, double w, int) {
            if (aliased) {
                int p0 = 0, p1 = 0;
                CentredPixels(xa, xb, clipX0, clipX1, width_, p0, p1);
                for (int px = p0; px < p1; ++px)
                    acc[px] = 1.f;
                return;
            }
            int p0 = 0, p1 = 0;
            if (!ClipSpan(xa, xb, clipX0, clipX1, p0, p1))
                return;
            auto cover = [&](int px) { return SubPixelCover(xa, xb, w, px, subSamples_); };
            acc[p0] += cover(p0);
            for (int px = p0 + 1; px < p1; ++px)
                acc[px] += float(w);
            if (p1 > p0 && xb > p1)
                acc[p1] += cover(p1);
        };
        auto rowDone = [&](int row) {
            uint8_t* dst = out.data() + size_t(row) * width_;
            for (int px = clipX0; px < clipX1; ++px) {
                dst[px] = uint8_t(std::clamp(int(acc[px] * 255.f + 0.5f), 0, 255));
                acc[px] = 0.f;
            }
        };
        Scan(edges, 1, evenOdd, from, to, band, span, rowDone);
    };
    InBands(firstRow, lastRow, clip_.width(), coverBand);
    return out;
}

void Canvas::SetMask(const std::vector<const QPainterPath*>& areas) {
    mask_.clear();
    for (const QPainterPath* area : areas) {
        std::vector<uint8_t> cover = Coverage(*area);
        if (mask_.empty()) {
            mask_ = std::move(cover);
            continue;
        }
        for (size_t i = 0; i < mask_.size(); ++i)
            mask_[i] = uint8_t((mask_[i] * cover[i] + 127) / 255);
    }
}

} // namespace render
