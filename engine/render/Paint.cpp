#include "engine/render/Paint.h"

#include "engine/render/Workers.h"

#include <algorithm>
#include <cmath>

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
                      const QTransform& deviceToGradient, const QRect& area, Workers* workers) {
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
        for (int y = fromRow; y < toRow; ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(bits + y * stride);
            const double dx = area.x() + offset, dy = area.y() + y + offset;
            double gx = (t.m11() * dx + t.m21() * dy + t.dx()) * scale;
            double gy = (t.m12() * dx + t.m22() * dy + t.dy()) * scale;
            const int width = area.width();
            if (linear) {
                for (int x = 0; x < width; ++x, gx += stepX)
                    row[x] = lookup.AtEntry(gx + kGradientEntries / 2);
            } else if (focal == 0) {
                for (int x = 0; x < width; ++x, gx += stepX, gy += stepY)
                    row[x] = lookup.AtEntry(std::sqrt(gx * gx + gy * gy));
            } else {
                for (int x = 0; x < width; ++x, gx += stepX, gy += stepY) {
                    // Where the ray from the focal point through this point meets the circle.
                    const double fx = focal, px = gx / kGradientEntries - fx;
                    const double py = gy / kGradientEntries;
                    const double a = px * px + py * py;
                    double pos = 0;
                    if (a > 0) {
                        const double b = 2 * (fx * px);
                        const double c = fx * fx - 1;
                        const double disc = std::max(0.0, b * b - 4 * a * c);
                        const double s = (-b + std::sqrt(disc)) / (2 * a); // circle at focal + s*p
                        pos = s > 0 ? 1 / s : 1;
                    }
                    row[x] = lookup.AtEntry(pos * kGradientEntries);
                }
            }
        }
    });
    return out;
}

} // namespace render
