#pragma once
// Brushes and pens for fill and line styles under a colour transform: solid colours,
// gradients from a 256-entry ramp as Flash builds it, and bitmap textures.

#include "engine/render/ColorXf.h"
#include "engine/swf/Records.h"

#include <QBrush>
#include <QImage>
#include <QPen>

#include <vector>
#include <functional>

namespace render {

// The colours of a gradient at size evenly spaced points across it (unpremultiplied ARGB).
std::vector<QRgb> GradientRamp(const swf::Gradient& gradient, const ColorXf& cx, int size);

// The fill's matrix as a QTransform (the file's a, b, c, d, tx, ty).
QTransform ToTransform(const swf::Matrix& m);

bool IsBitmapFill(swf::FillType type);
bool IsClippedBitmap(swf::FillType type);
bool IsSmoothedBitmap(swf::FillType type);

// Looks a bitmap up by character id, with the colour transform applied; null if missing.
using BitmapLookup = std::function<const QImage*(uint16_t id, const ColorXf& cx)>;

// A gradient fill sampled at the centres of the device pixels of area, as Flash picks ramp
// entries; deviceToGradient maps device pixels into the gradient's square.
QImage SampleGradient(const swf::FillStyle& fill, const ColorXf& cx,
                      const QTransform& deviceToGradient, const QRect& area);

bool IsGradientFill(swf::FillType type);

// A brush for any fill (bitmaps as repeating textures); Qt::NoBrush when nothing is drawn.
QBrush MakeBrush(const swf::FillStyle& fill, const ColorXf& cx, const BitmapLookup& bitmaps);

} // namespace render
