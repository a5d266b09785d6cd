#pragma once
// Fill styles under a colour transform: gradient colour ramps and gradients sampled at
// device pixels as Flash picks their colours, and the fill type tests.

#include "engine/render/ColorXf.h"
#include "engine/swf/Records.h"

#include <QImage>
#include <QTransform>

#include <vector>

namespace render {

// The colours of a gradient at size evenly spaced points across it (unpremultiplied ARGB).
std::vector<QRgb> GradientRamp(const swf::Gradient& gradient, const ColorXf& cx, int size);

// The fill's matrix as a QTransform (the file's a, b, c, d, tx, ty).
QTransform ToTransform(const swf::Matrix& m);

bool IsGradientFill(swf::FillType type);
bool IsBitmapFill(swf::FillType type);
bool IsClippedBitmap(swf::FillType type);
bool IsSmoothedBitmap(swf::FillType type);

// A gradient fill sampled at the centres of the device pixels of area (premultiplied);
// deviceToGradient maps device pixels into the gradient's square.
QImage SampleGradient(const swf::FillStyle& fill, const ColorXf& cx,
                      const QTransform& deviceToGradient, const QRect& area);

} // namespace render
