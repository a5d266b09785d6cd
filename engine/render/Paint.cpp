#include "engine/render/Paint.h"

#include "engine/render/Canvas.h"
#include "engine/render/Workers.h"

#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace render {

namespace {

// Gradients span -16384..16384 twips of their own square.
constexpr double kGradientHalf = 16384.0;
// Flash keeps a focal point this far inside the circle at most.
constexpr double kMaxFocal = 0.98;

// A channel level (0..255) in linear light (0..1).
double ToLinear(uint8_t level) {
    static const auto levels = [] {
        std::array<double, 256> t{};
        for (int i = 0; i < 256; ++i) {
            const double c = i / 255.0;
            t[i] = c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
        }
        return t;
    }();
    return levels[level];
}

double ToSrgb(double l) {
    double c = l <= 0.0031308 ? l * 12.92 : 1.055 * std::pow(l, 1 / 2.4) - 0.055;
    return std::clamp(c * 255.0, 0.0, 255.0);
}

// Radial positions in ramp entries: the distance from the centre. Two at a time where the
// CPU has SSE2 (every x86-64 one does); the square root is exact either way, so both
// paths give the same bits.
void RadialPositions(const double* gx, const double* gy, int n, double* out) {
    int x = 0;
#if defined(__SSE2__)
    for (; x + 2 <= n; x += 2) {
        const __m128d px = _mm_loadu_pd(gx + x), py = _mm_loadu_pd(gy + x);
        _mm_storeu_pd(out + x, _mm_sqrt_pd(_mm_add_pd(_mm_mul_pd(px, px), _mm_mul_pd(py, py))));
    }
#endif
    for (; x < n; ++x)
        out[x] = std::sqrt(gx[x] * gx[x] + gy[x] * gy[x]);
}

// Focal positions (0..1 and past it): where the ray from the focal point through each
// point meets the circle.
double FocalPosition(double gx, double gy, double fx) {
    const double px = gx / kGradientEntries - fx;
    const double py = gy / kGradientEntries;
    const double a = px * px + py * py;
    if (!(a > 0))
        return 0;
    const double b = 2 * (fx * px);
    const double c = fx * fx - 1;
    const double disc = std::max(0.0, b * b - 4 * a * c);
    const double s = (-b + std::sqrt(disc)) / (2 * a); // the circle at focal + s * p
    return s > 0 ? 1 / s : 1;
}

void FocalPositions(const double* gx, const double* gy, int n, double fx, double* out) {
    int x = 0;
#if defined(__SSE2__)
    // The same operations in the same order as FocalPosition, on two points at once.
    const __m128d entries = _mm_set1_pd(kGradientEntries), focal = _mm_set1_pd(fx);
    const __m128d zero = _mm_setzero_pd(), one = _mm_set1_pd(1), two = _mm_set1_pd(2),
                  four = _mm_set1_pd(4);
    const __m128d sign = _mm_set1_pd(-0.0);
    const __m128d c = _mm_sub_pd(_mm_mul_pd(focal, focal), one);
    for (; x + 2 <= n; x += 2) {
        const __m128d px = _mm_sub_pd(_mm_div_pd(_mm_loadu_pd(gx + x), entries), focal);
        const __m128d py = _mm_div_pd(_mm_loadu_pd(gy + x), entries);
        const __m128d a = _mm_add_pd(_mm_mul_pd(px, px), _mm_mul_pd(py, py));
        const __m128d b = _mm_mul_pd(two, _mm_mul_pd(focal, px));
        // max(disc, 0) takes 0 for NaN, as std::max(0.0, disc) does.
        const __m128d disc =
            _mm_max_pd(_mm_sub_pd(_mm_mul_pd(b, b), _mm_mul_pd(_mm_mul_pd(four, a), c)), zero);
        const __m128d s =
            _mm_div_pd(_mm_add_pd(_mm_xor_pd(b, sign), _mm_sqrt_pd(disc)), _mm_mul_pd(two, a));
        const __m128d inverse = _mm_div_pd(one, s);
        const __m128d positive = _mm_cmpgt_pd(s, zero);
        const __m128d pos = _mm_or_pd(_mm_and_pd(positive, inverse), _mm_andnot_pd(positive, one));
        _mm_storeu_pd(out + x, _mm_and_pd(_mm_cmpgt_pd(a, zero), pos));
    }
#endif
    for (; x < n; ++x)
        out[x] = FocalPosition(gx[x], gy[x], fx);
}

} // namespace

QTransform ToTransform(const swf::Matrix& m) {
    return QTransform(m.a, m.b, m.c, m.d, m.tx, m.ty);
}

bool IsGradientFill(swf::FillType t) {
    return (uint8_t(t) & 0xF0) == 0x10;
}
bool IsBitmapFill(swf::FillType t) {
    return (uint8_t(t) & 0xF0) == 0x40;
}
bool IsClippedBitmap(swf::FillType t) {
    return t == swf::FillType::ClippedBitmap || t == swf::FillType::NonSmoothedClippedBitmap;
}
bool IsSmoothedBitmap(swf::FillType t) {
    return t == swf::FillType::RepeatingBitmap || t == swf::FillType::ClippedBitmap;
}

GradientRamp BuildGradientRamp(const swf::Gradient& g, const ColorXf& cx) {
    GradientRamp ramp{};
    if (g.records.empty())
        return ramp;
    std::vector<swf::GradientRecord> recs = g.records;
    for (auto& r : recs)
        r.color = cx.Apply(r.color);
    const bool linear = g.interpolationMode == 1;
    auto blend = [linear](const swf::Rgba& a, const swf::Rgba& b, double t) {
        // Flash truncates the blended channels.
        auto mix = [t](double x, double y) { return uint8_t(std::floor(x + (y - x) * t + 1e-9)); };
        auto lin = [t](uint8_t x, uint8_t y) {
            return uint8_t(std::lround(ToSrgb(ToLinear(x) + (ToLinear(y) - ToLinear(x)) * t)));
        };
        if (linear)
            return qRgba(lin(a.r, b.r), lin(a.g, b.g), lin(a.b, b.b), mix(a.a, b.a));
        return qRgba(mix(a.r, b.r), mix(a.g, b.g), mix(a.b, b.b), mix(a.a, b.a));
    };
    // The ramp is drawn record by record, in file order, each blend up to its record's
    // ratio. A blend that has no entries left (a record at or below the ratio already
    // drawn) still takes one entry, in the colour it starts from; what runs past the last
    // entry is dropped.
    int pos = 0;
    auto put = [&](int end, const swf::Rgba& a, const swf::Rgba& b, int from, int to) {
        for (; pos <= std::min(end, kGradientEntries - 1); ++pos) {
            const double t =
                to > from ? std::clamp(double(pos - from) / (to - from), 0.0, 1.0) : 0.0;
            ramp[pos] = blend(a, b, t);
        }
    };
    put(recs.front().ratio, recs.front().color, recs.front().color, 0, 0);
    for (size_t k = 1; k < recs.size(); ++k) {
        const auto& a = recs[k - 1];
        const auto& b = recs[k];
        put(std::max<int>(b.ratio, pos), a.color, b.color, a.ratio, b.ratio);
    }
    put(kGradientEntries - 1, recs.back().color, recs.back().color, 0, 0);
    return ramp;
}

GradientLookup::GradientLookup(const swf::Gradient& g, const ColorXf& cx, GradientSampling sampling)
    : spread_(g.spreadMode), sampling_(sampling),
      maxT_(spread_ == 2 ? kGradientEntries - 1.0 / kSteps : kGradientEntries - 1.0) {
    const GradientRamp ramp = BuildGradientRamp(g, cx);
    if (sampling_ == GradientSampling::Nearest) {
        colors_.resize(kGradientEntries);
        for (int i = 0; i < kGradientEntries; ++i)
            colors_[i] = qPremultiply(ramp[i]);
        return;
    }
    // Between two entries the colour blends like a filtered texture lookup; a repeating
    // gradient blends its last entry back into its first.
    colors_.resize(kGradientEntries * kSteps + 1);
    for (int i = 0; i < kGradientEntries; ++i) {
        const QRgb a = qPremultiply(ramp[i]);
        const QRgb b = qPremultiply(i + 1 < kGradientEntries ? ramp[i + 1]
                                    : spread_ == 2           ? ramp[0]
                                                             : ramp[i]);
        for (int s = 0; s < kSteps; ++s) {
            auto mix = [s](int x, int y) {
                return (x * (kSteps - s) + y * s + kSteps / 2) / kSteps;
            };
            colors_[i * kSteps + s] = qRgba(mix(qRed(a), qRed(b)), mix(qGreen(a), qGreen(b)),
                                            mix(qBlue(a), qBlue(b)), mix(qAlpha(a), qAlpha(b)));
        }
    }
    colors_.back() = qPremultiply(ramp.back());
}

double GradientLookup::Spread(double u) const {
    if (spread_ == 1) { // reflect
        u = std::fmod(std::abs(u), 2.0 * kGradientEntries);
        return u > kGradientEntries ? 2.0 * kGradientEntries - u : u;
    }
    if (spread_ == 2) { // repeat
        u = std::fmod(u, double(kGradientEntries));
        return u < 0 ? u + kGradientEntries : u;
    }
    return u;
}

void GradientLookup::AtEntries(const double* positions, int n, QRgb* out) const {
    // AtEntry's steps with the lookup's fields held in registers.
    const QRgb* colors = colors_.data();
    const bool spread = spread_ != 0, repeat = spread_ == 2;
    if (sampling_ == GradientSampling::Nearest) {
        for (int i = 0; i < n; ++i) {
            double u = positions[i];
            if (spread)
                u = Spread(u);
            if (!(u > 0))
                u = 0;
            out[i] = colors[u < kGradientEntries - 1 ? size_t(u) : kGradientEntries - 1];
        }
        return;
    }
    const double maxT = maxT_;
    for (int i = 0; i < n; ++i) {
        double u = positions[i];
        if (spread)
            u = Spread(u);
        if (!(u > 0))
            u = 0;
        double t = u - 0.5;
        if (t < 0)
            t = repeat ? t + kGradientEntries : 0;
        out[i] = colors[size_t(std::min(t, maxT) * kSteps)];
    }
}

const GradientLookup& GradientCache::Lookup(const swf::Gradient& g, const ColorXf& cx,
                                            GradientSampling sampling) {
    constexpr size_t kKept = 64;
    auto same = [&](const Entry& e) {
        if (e.sampling != sampling || !(e.cx == cx) || e.gradient.spreadMode != g.spreadMode ||
            e.gradient.interpolationMode != g.interpolationMode ||
            e.gradient.records.size() != g.records.size())
            return false;
        for (size_t i = 0; i < g.records.size(); ++i) {
            const auto &a = e.gradient.records[i], &b = g.records[i];
            if (a.ratio != b.ratio || a.color.r != b.color.r || a.color.g != b.color.g ||
                a.color.b != b.color.b || a.color.a != b.color.a)
                return false;
        }
        return true;
    };
    auto it = std::find_if(entries_.begin(), entries_.end(), same);
    if (it == entries_.end()) {
        if (entries_.size() >= kKept)
            entries_.erase(entries_.begin());
        entries_.push_back({g, cx, sampling, std::make_unique<GradientLookup>(g, cx, sampling)});
    } else if (it + 1 != entries_.end()) {
        std::rotate(it, it + 1, entries_.end());
    }
    return *entries_.back().lookup;
}

QImage SampleGradient(const swf::FillStyle& fill, const GradientLookup& lookup,
                      const QTransform& deviceToGradient, const QRect& area, Workers* workers,
                      const RowExtents* extents) {
    // Blended gradients are sampled at pixel centres, nearest-entry ones at pixel corners.
    const double offset = lookup.Sampling() == GradientSampling::Blended ? 0.5 : 0.0;
    const bool linear = fill.type == swf::FillType::LinearGradient;
    // Flash keeps the focal point a little inside the circle.
    const double focal = fill.type == swf::FillType::FocalRadialGradient
                             ? std::clamp(fill.gradient.focalPoint, -kMaxFocal, kMaxFocal)
                             : 0.0;
    QImage out(area.size(), QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return out;
    // Gradient square coordinates in ramp entries (the square's half is 128 entries wide
    // for linear gradients, 256 for radial ones), stepped along each row.
    const QTransform& t = deviceToGradient;
    const double scale = (linear ? 0.5 : 1.0) * kGradientEntries / kGradientHalf;
    const double stepX = t.m11() * scale, stepY = t.m12() * scale;
    uchar* const bits = out.bits();
    const qsizetype stride = out.bytesPerLine();
    // Rows are sampled each from its own start, so bands on several threads agree.
    Workers::Rows(workers, area.height(), area.width(), [&](int fromRow, int toRow) {
        struct {
            std::vector<double> xs, ys, pos;
        } buffers;
        const double sx = stepX, sy = stepY; // kept in registers while stepping
        for (int y = fromRow; y < toRow; ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(bits + y * stride);
            const double dx = area.x() + offset, dy = area.y() + y + offset;
            double gx = (t.m11() * dx + t.m21() * dy + t.dx()) * scale;
            double gy = (t.m12() * dx + t.m22() * dy + t.dy()) * scale;
            int from = 0, width = area.width();
            if (extents)
                extents->Columns(area.y() + y, area.x(), from, width);
            // Stepped to the first column the same way as when sampling all of them.
            for (int x = 0; x < from; ++x, gx += sx, gy += sy) {
            }
            row += from;
            width -= from;
            if (width <= 0)
                continue;
            // Positions first, in a loop of their own; then the colours.
            std::vector<double>& pos = buffers.pos;
            pos.resize(width);
            if (linear) {
                for (int x = 0; x < width; ++x, gx += sx)
                    pos[x] = gx + kGradientEntries / 2;
                lookup.AtEntries(pos.data(), width, row);
                continue;
            }
            std::vector<double>& xs = buffers.xs;
            std::vector<double>& ys = buffers.ys;
            xs.resize(width);
            ys.resize(width);
            for (int x = 0; x < width; ++x, gx += sx, gy += sy) {
                xs[x] = gx;
                ys[x] = gy;
            }
            if (focal == 0) {
                RadialPositions(xs.data(), ys.data(), width, pos.data());
            } else {
                FocalPositions(xs.data(), ys.data(), width, focal, pos.data());
                for (int x = 0; x < width; ++x)
                    pos[x] = pos[x] * kGradientEntries;
            }
            lookup.AtEntries(pos.data(), width, row);
        }
    });
    return out;
}

} // namespace render
