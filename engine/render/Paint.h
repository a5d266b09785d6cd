#pragma once
// Fill styles under a colour transform: gradient colour ramps and gradients sampled at
// device pixels as Flash picks their colours, and the fill type tests.

#include "engine/render/ColorXf.h"
#include "engine/swf/Records.h"

#include <QImage>
#include <QTransform>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace render {

class Workers;
struct RowExtents;

// Flash draws a gradient from 256 colours, one per ratio.
constexpr int kGradientEntries = 256;
using GradientRamp = std::array<QRgb, kGradientEntries>;

// The colours of a gradient at ratios 0..255 (unpremultiplied ARGB), blended as Flash
// blends them: records under the colour transform, in file order.
GradientRamp BuildGradientRamp(const swf::Gradient& gradient, const ColorXf& cx);

// How gradient pixels take their colour. Without antialiasing Flash samples each pixel's
// centre and blends the two nearest entries; with it, each pixel's top left corner and the
// entry there.
enum class GradientSampling { Blended, Nearest };

// A gradient's colours ready for sampling: premultiplied, with the steps between two
// entries filled in when blended, and the spread mode applied to positions outside 0..1.
class GradientLookup {
public:
    GradientLookup(const swf::Gradient& gradient, const ColorXf& cx, GradientSampling sampling);
    // The colour at pos, 0 at the gradient's start and 1 at its end.
    QRgb At(double pos) const { return AtEntry(pos * kGradientEntries); }
    // The same with the position in entries: 0 at the start and 256 at the end.
    QRgb AtEntry(double u) const {
        if (spread_ != 0)
            u = Spread(u);
        if (!(u > 0)) // also NaN
            u = 0;
        if (sampling_ == GradientSampling::Nearest)
            return colors_[u < kGradientEntries - 1 ? size_t(u) : kGradientEntries - 1];
        // Entries sit at the middles of their steps.
        double t = u - 0.5;
        if (t < 0)
            t = spread_ == 2 ? t + kGradientEntries : 0;
        return colors_[size_t(std::min(t, maxT_) * kSteps)];
    }
    // AtEntry at n positions.
    void AtEntries(const double* positions, int n, QRgb* out) const;
    GradientSampling Sampling() const { return sampling_; }

private:
    static constexpr int kSteps = 16; // sub-steps between two entries
    // Folds a position outside the gradient back into it by the spread mode.
    double Spread(double u) const;

    uint8_t spread_;
    GradientSampling sampling_;
    double maxT_; // the last blended position
    std::vector<QRgb> colors_;
};

// Gradient lookups kept between frames: a gradient drawn again under the same colour
// transform is not built again. Holds the most recently used ones.
class GradientCache {
public:
    const GradientLookup& Lookup(const swf::Gradient& gradient, const ColorXf& cx,
                                 GradientSampling sampling);
    void Clear() { entries_.clear(); }

private:
    struct Entry {
        swf::Gradient gradient;
        ColorXf cx;
        GradientSampling sampling;
        std::unique_ptr<GradientLookup> lookup;
    };
    std::vector<Entry> entries_; // most recently used last
};

// The fill's matrix as a QTransform (the file's a, b, c, d, tx, ty).
QTransform ToTransform(const swf::Matrix& m);

bool IsGradientFill(swf::FillType type);
bool IsBitmapFill(swf::FillType type);
bool IsClippedBitmap(swf::FillType type);
bool IsSmoothedBitmap(swf::FillType type);

// A gradient fill sampled at the device pixels of area (premultiplied) the way its lookup
// says; deviceToGradient maps device pixels into the gradient's square. extents: when
// given, only those pixels of each row are sampled.
QImage SampleGradient(const swf::FillStyle& fill, const GradientLookup& lookup,
                      const QTransform& deviceToGradient, const QRect& area,
                      Workers* workers = nullptr, const RowExtents* extents = nullptr);

} // namespace render
