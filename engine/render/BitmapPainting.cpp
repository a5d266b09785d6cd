/*
 * Gives the script layer's bitmap painter three callbacks: drawing a display object or a raw pixel
 * buffer into a BitmapData's pixels, and running a filter from one pixel buffer into another. Both
 * kinds of draw go through DrawInto. It renders the source alone onto a transparent layer the size
 * of the target, then composites that layer straight onto the target's own memory, masked to the
 * clip rectangle when one is given. The filter path copies the source rectangle into a padded work
 * image, filters it there and writes it back pixel by pixel. After each change, targets that are
 * not transparent get their alpha forced back to 255.
 */
#include "engine/render/BitmapPainting.h"

#include "engine/core/Timeline.h"
#include "engine/core/avm1/BitmapData.h"
#include "engine/render/BlendModes.h"
#include "engine/render/DisplayRenderer.h"
#include "engine/render/Filters.h"
#include "engine/render/Paint.h"

#include <algorithm>

namespace render {

namespace {

using core::avm1::BitmapPixels;
using Rect = core::avm1::BitmapPainter::Rect;

// The image shares the buffer's memory rather than copying it, so drawing on it changes the pixels
// directly, and the buffer must not be resized while the image lives. Each row is width * 4 bytes,
// one 32-bit pixel per column.
QImage Wrap(BitmapPixels& p) {
    return QImage(reinterpret_cast<uchar*>(p.argb.data()), p.width, p.height, p.width * 4,
                  QImage::Format_ARGB32_Premultiplied);
}

// Rejects empty sizes and buffers shorter than width * height pixels, so neither Wrap nor the row
// arithmetic below reaches past the end.
bool Usable(const BitmapPixels& p) {
    return p.width > 0 && p.height > 0 && p.argb.size() >= size_t(p.width) * p.height;
}

// Draws `source` alone into a picture of the target's size, then composites it there.
void DrawInto(BitmapPixels& target, const core::Dictionary& dict,
              const core::DisplayObject& source, const swf::Matrix& matrix,
              const swf::ColorTransform& cx, uint8_t blendMode, std::optional<Rect> clip) {
    if (!Usable(target))
        return;
    QImage layer(target.width, target.height, QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull())
        return;
    // The layer starts fully transparent, so only what the source itself draws reaches the target.
    layer.fill(Qt::transparent);
    {
        // The braces end the renderer, cache and scratch before the layer is composited.
        CharacterCache cache;
        cache.Bind(&dict);
        CanvasScratch scratch;
        DisplayRenderer renderer(dict, cache, layer, Quality::High, scratch);
        // The matrix's translation is in pixels; the object's space is in twips.
        const QTransform m = QTransform::fromScale(1 / 20.0, 1 / 20.0) * ToTransform(matrix);
        // The scale acts before the matrix, so a point 200 twips from the object's origin becomes
        // 10 pixels and is then moved by the matrix.
        renderer.DrawAlone(source, m, ColorXf::From(cx));
    }
    // Coverage has one byte per target pixel, row by row: 255 inside the clip and 0 elsewhere. The
    // clip is first cut to the layer, so a clip wholly outside it leaves every byte 0 and the
    // target unchanged.
    std::vector<uint8_t> coverage;
    if (clip) {
        coverage.assign(size_t(target.width) * target.height, 0);
        const QRect area =
            QRect(clip->x, clip->y, clip->width, clip->height).intersected(layer.rect());
        for (int y = area.top(); y <= area.bottom(); ++y)
            std::fill_n(coverage.begin() + size_t(y) * target.width + area.left(), area.width(),
                        uint8_t(255));
    }
    QImage out = Wrap(target);
    Composite(out, layer, {}, ToBlendMode(blendMode), clip ? coverage.data() : nullptr);
    // An opaque target gets every pixel's alpha set back to 255, since modes such as erase or
    // alpha can lower it.
    if (!target.transparent)
        for (uint32_t& p : target.argb)
            p |= 0xFF000000;
}

} // namespace

void InstallBitmapPainter() {
    core::avm1::BitmapPainter& painter = core::avm1::Painter();
    // The trailing flag is not used on this path.
    painter.drawObject = [](BitmapPixels& target, const core::Dictionary& dict,
                            const core::DisplayObject& source, const swf::Matrix& matrix,
                            const swf::ColorTransform& cx, uint8_t blendMode,
                            std::optional<Rect> clip, bool) {
        DrawInto(target, dict, source, matrix, cx, blendMode, clip);
    };
    painter.drawPixels = [](BitmapPixels& target, const BitmapPixels& source,
                            const swf::Matrix& matrix, const swf::ColorTransform& cx,
                            uint8_t blendMode, std::optional<Rect> clip, bool smooth) {
        if (!Usable(source))
            return;
        // The pixels are copied into a bare display object holding only a bitmap and drawn with an
        // empty dictionary shared by every call, so both kinds of draw take the same route.
        core::DisplayObject shown;
        shown.bitmap = std::make_shared<BitmapPixels>(source);
        shown.bitmapSmoothing = smooth;
        static const core::Dictionary kNone;
        DrawInto(target, kNone, shown, matrix, cx, blendMode, clip);
    };
    painter.applyFilter = [](BitmapPixels& target, const BitmapPixels& source, Rect from,
                             int destX, int destY, const swf::Filter& filter) {
        if (!Usable(target) || !Usable(source))
            return;
        const QRect area = QRect(from.x, from.y, from.width, from.height)
                               .intersected(QRect(0, 0, source.width, source.height));
        if (area.isEmpty())
            return;
        // The work image is grown by the filter's reach on each side so blurs and shadows have
        // room to spread; only the part lying over the source rectangle is copied back.
        const QMargins reach = FilterReach(filter, 1);
        QImage work(area.size().grownBy(reach), QImage::Format_ARGB32_Premultiplied);
        if (work.isNull())
            return;
        work.fill(Qt::transparent);
        for (int y = 0; y < area.height(); ++y) {
            const uint32_t* row = source.argb.data() + size_t(area.y() + y) * source.width;
            std::copy_n(row + area.x(), area.width(),
                        reinterpret_cast<uint32_t*>(work.scanLine(y + reach.top())) +
                            reach.left());
        }
        ApplyFilter(work, filter, 1);
        // The result lands where the source rectangle's corner meets destPoint.
        const int offX = destX + (area.x() - from.x), offY = destY + (area.y() - from.y);
        for (int y = 0; y < area.height(); ++y) {
            const int ty = offY + y;
            if (ty < 0 || ty >= target.height)
                continue;
            const uint32_t* row =
                reinterpret_cast<const uint32_t*>(work.constScanLine(y + reach.top()));
            for (int x = 0; x < area.width(); ++x) {
                const int tx = offX + x;
                if (tx < 0 || tx >= target.width)
                    continue;
                // Each target pixel is replaced, not blended, and rows or columns that fall
                // outside the target are skipped.
                uint32_t p = row[x + reach.left()];
                target.argb[size_t(ty) * target.width + tx] =
                    target.transparent ? p : p | 0xFF000000;
            }
        }
    };
}

} // namespace render
