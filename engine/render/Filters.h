#pragma once
// The bitmap filters of SWF 8 (drop shadow, blur, glow, bevel, gradient glow, gradient bevel,
// convolution, colour matrix), applied to a picture of premultiplied ARGB32 pixels. The same
// code serves filters placed on objects and BitmapData.applyFilter.
//
// Blurs are box blurs repeated once per pass, as Flash Player does them (three passes come
// close to a Gaussian); a box of width w takes whole pixels within (w - 1) / 2 of the centre
// and the two next ones by the fraction left, so that widths need not be odd.

#include "engine/swf/Records.h"

#include <QImage>
#include <QMargins>

#include <vector>

namespace render {

// Pixels a filter may paint beyond the object's own on each side, with blur widths and
// distances multiplied by `scale` (device pixels per filter pixel).
QMargins FilterReach(const swf::Filter& filter, double scale);
QMargins FilterReach(const std::vector<swf::Filter>& filters, double scale);

class Workers;

// Applies one filter in place. `image` (ARGB32 premultiplied) must already hold room for the
// filter's reach around what it shows; pixels beyond it count as transparent. Blurs share
// their rows and columns out to `workers` when given.
void ApplyFilter(QImage& image, const swf::Filter& filter, double scale,
                 Workers* workers = nullptr);

// One box blur pass over an 8-bit plane (width * height, row by row), horizontally by
// `blurX` and vertically by `blurY` pixels of box width; widths up to 1 leave it as it is.
void BoxBlurPlane(std::vector<uint8_t>& plane, int width, int height, double blurX, double blurY);

} // namespace render
