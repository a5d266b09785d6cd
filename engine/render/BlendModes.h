#pragma once
// Compositing a picture onto another with one of the blend modes of SWF 8. Both pictures are
// ARGB32 premultiplied. The separable modes follow the usual rule: where both are opaque the
// mode's formula decides, where only one is, that one shows:
//   out = src * (1 - dstA) + dst * (1 - srcA) + srcA * dstA * B(src, dst)
// on colours divided by their alpha, and out alpha = srcA + dstA * (1 - srcA).
// Add and subtract work on premultiplied values straight. Alpha and erase change only the
// backdrop's opacity under the source: alpha keeps it where the source is opaque, erase
// where it is transparent.

#include <QImage>
#include <QPoint>

#include <cstdint>

namespace render {

class Workers;

enum class BlendMode : uint8_t {
    Normal = 1, Layer = 2, Multiply = 3, Screen = 4, Lighten = 5, Darken = 6,
    Difference = 7, Add = 8, Subtract = 9, Invert = 10, Alpha = 11, Erase = 12,
    Overlay = 13, Hardlight = 14
};

// The mode of a PlaceObject3 or `blendMode` value; 0 and unknown values are normal.
BlendMode ToBlendMode(uint8_t value);
// Whether drawing with this mode needs the object drawn as one picture first.
inline bool NeedsLayer(BlendMode m) {
    return m != BlendMode::Normal;
}

// One premultiplied pixel of src composited onto dst.
QRgb Blend(BlendMode mode, QRgb src, QRgb dst);

// Composites src with its top-left corner at `origin` of dst. `coverage`, when not null, holds
// one value (0..255) per pixel of dst, row by row, that scales the source there (a mask).
// workers: drawing threads that may share the rows out; null: the caller alone.
void Composite(QImage& dst, const QImage& src, QPoint origin, BlendMode mode,
               const uint8_t* coverage = nullptr, Workers* workers = nullptr);

} // namespace render
