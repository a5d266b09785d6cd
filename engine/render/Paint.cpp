#include "engine/render/Paint.h"

#include <algorithm>
#include <cmath>

namespace render {

namespace {

// Gradients span -16384..16384 twips of their own square.
constexpr double kGradientHalf = 16384.0;
// Entries of the colour ramp that gradient pixels are picked from.
constexpr int kRampSize = 4096;

double ToLinear(double c) {
    c /= 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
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

std::vector<QRgb> GradientRamp(const swf::Gradient& g, const ColorXf& cx, int size) {
    std::vector<QRgb> ramp(size, 0);
    if (g.records.empty())
        return ramp;
    std::vector<swf::GradientRecord> recs = g.records;
    for (auto& r : recs)
        r.color = cx.Apply(r.color);
    const bool linear = g.interpolationMode == 1;
    size_t next = 0; // first record whose ratio is above the entry's
    for (int i = 0; i < size; ++i) {
        const double ratio = (i + 0.5) * 255.0 / size;
        while (next < recs.size() && recs[next].ratio <= ratio)
            ++next;
        swf::Rgba c;
        if (next == 0) {
            c = recs.front().color;
        } else if (next == recs.size()) {
            c = recs.back().color;
        } else {
            const auto& a = recs[next - 1];
            const auto& b = recs[next];
            double span = double(b.ratio) - a.ratio;
            double t = span > 0 ? (ratio - a.ratio) / span : 0.0;
            t = std::clamp(t, 0.0, 1.0);
            // Flash truncates the blended channels.
            auto mix = [t](double x, double y) { return std::floor(x + (y - x) * t + 1e-9); };
            if (linear) {
                auto lin = [t](double x, double y) {
                    return uint8_t(
                        std::lround(ToSrgb(ToLinear(x) + (ToLinear(y) - ToLinear(x)) * t)));
                };
                c.r = lin(a.color.r, b.color.r);
                c.g = lin(a.color.g, b.color.g);
                c.b = lin(a.color.b, b.color.b);
            } else {
                c.r = uint8_t(mix(a.color.r, b.color.r));
                c.g = uint8_t(mix(a.color.g, b.color.g));
                c.b = uint8_t(mix(a.color.b, b.color.b));
            }
            c.a = uint8_t(mix(a.color.a, b.color.a));
        }
        ramp[i] = qRgba(c.r, c.g, c.b, c.a);
    }
    return ramp;
}

QImage SampleGradient(const swf::FillStyle& fill, const ColorXf& cx,
                      const QTransform& deviceToGradient, const QRect& area) {
    std::vector<QRgb> ramp = GradientRamp(fill.gradient, cx, kRampSize);
    for (QRgb& c : ramp)
        c = qPremultiply(c);
    const uint8_t spread = fill.gradient.spreadMode;
    const bool linear = fill.type == swf::FillType::LinearGradient;
    const double focal = fill.type == swf::FillType::FocalRadialGradient
                             ? std::clamp(fill.gradient.focalPoint, -1.0, 1.0)
                             : 0.0;
    QImage out(area.size(), QImage::Format_ARGB32_Premultiplied);
    if (out.isNull())
        return out;
    const QTransform& t = deviceToGradient;
    for (int y = 0; y < area.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        const double dy = area.y() + y + 0.5;
        for (int x = 0; x < area.width(); ++x) {
            const double dx = area.x() + x + 0.5;
            // Gradient square coordinates scaled to -1..1.
            const double gx = (t.m11() * dx + t.m21() * dy + t.dx()) / kGradientHalf;
            const double gy = (t.m12() * dx + t.m22() * dy + t.dy()) / kGradientHalf;
            double pos; // 0..1 across the ramp
            if (linear) {
                pos = (gx + 1) / 2;
            } else if (focal == 0) {
                pos = std::sqrt(gx * gx + gy * gy);
            } else {
                // Where the ray from the focal point through this point meets the circle.
                const double fx = focal, px = gx - fx, py = gy;
                const double a = px * px + py * py;
                if (a <= 0) {
                    pos = 0;
                } else {
                    const double b = 2 * (fx * px);
                    const double c = fx * fx - 1;
                    const double disc = std::max(0.0, b * b - 4 * a * c);
                    const double s = (-b + std::sqrt(disc)) / (2 * a); // circle at focal + s*p
                    pos = s > 0 ? 1 / s : 1;
                }
            }
            double idx = pos * kRampSize;
            if (spread == 1) { // reflect
                const double m = std::fmod(std::abs(idx), 2.0 * kRampSize);
                idx = m < kRampSize ? m : 2 * kRampSize - 1 - m;
            } else if (spread == 2) { // repeat
                idx = std::fmod(idx, double(kRampSize));
                if (idx < 0)
                    idx += kRampSize;
            }
            const int i = std::clamp(int(std::floor(idx)), 0, kRampSize - 1);
            row[x] = ramp[i];
        }
    }
    return out;
}

} // namespace render
