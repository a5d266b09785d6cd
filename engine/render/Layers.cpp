// Objects drawn as one picture before they reach their parent: those with filters or a blend
// mode other than normal. The object is drawn alone into a picture of its own (grown by the
// filters' reach), filtered, given its colour transform, and composited with its blend mode
// under the masks that hold at its depth.

#include "engine/render/DisplayRenderer.h"

#include "engine/core/Buttons.h"
#include "engine/core/EditText.h"
#include "engine/core/Timeline.h"
#include "engine/core/avm1/BitmapData.h"
#include "engine/render/BlendModes.h"
#include "engine/render/Damage.h"
#include "engine/render/Filters.h"
#include "engine/render/HashMix.h"
#include "engine/render/Paint.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace render {

namespace {

constexpr int kMaxLayerSide = 8192;
constexpr qint64 kMaxLayerPixels = 16 * 1024 * 1024;

QRectF Mapped(const swf::Rect& r, const QTransform& m) {
    if (r.xMax < r.xMin || r.yMax < r.yMin)
        return {};
    return m.mapRect(QRectF(r.xMin, r.yMin, double(r.xMax) - r.xMin, double(r.yMax) - r.yMin));
}

void ApplyColorXf(QImage& image, const ColorXf& cx) {
    if (cx.IsIdentity())
        return;
    // The transform works on each channel alone: one table per channel, and runs of equal
    // pixels (transparent margins, flat fills) worked out once.
    std::array<std::array<uint8_t, 256>, 4> table;
    for (int v = 0; v < 256; ++v) {
        const swf::Rgba c = cx.Apply({uint8_t(v), uint8_t(v), uint8_t(v), uint8_t(v)});
        table[0][v] = c.r;
        table[1][v] = c.g;
        table[2][v] = c.b;
        table[3][v] = c.a;
    }
    auto apply = [&](QRgb in) {
        const QRgb p = qUnpremultiply(in);
        return qPremultiply(qRgba(table[0][qRed(p)], table[1][qGreen(p)], table[2][qBlue(p)],
                                  table[3][qAlpha(p)]));
    };
    QRgb lastIn = 0, lastOut = apply(0);
    for (int y = 0; y < image.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (row[x] != lastIn) {
                lastIn = row[x];
                lastOut = apply(lastIn);
            }
            row[x] = lastOut;
        }
    }
}

// Whether a colour transform leaves transparent pixels transparent.
bool TransparentStays(const ColorXf& cx) {
    return cx.Apply({0, 0, 0, 0}).a == 0;
}

// The smallest rectangle that holds every pixel of a picture that is not wholly transparent.
QRect DrawnPart(const QImage& image) {
    int top = image.height(), bottom = -1, left = image.width(), right = -1;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int x = 0;
        while (x < image.width() && row[x] == 0)
            ++x;
        if (x == image.width())
            continue;
        int last = image.width() - 1;
        while (row[last] == 0)
            --last;
        top = std::min(top, y);
        bottom = y;
        left = std::min(left, x);
        right = std::max(right, last);
    }
    return bottom < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// Finds the object with this instance id below `list` and its matrix to the device.
const core::DisplayObject* FindObject(const core::DisplayList& list, uint64_t id,
                                      const QTransform& matrix, QTransform& found, int nesting) {
    if (nesting > DisplayRenderer::kMaxNesting)
        return nullptr;
    for (const auto& [depth, obj] : list) {
        const QTransform m = ToTransform(obj.matrix) * matrix;
        if (obj.instanceId == id) {
            found = m;
            return &obj;
        }
        const core::DisplayList* children = obj.sprite   ? &obj.sprite->Objects()
                                            : obj.button ? &obj.button->children
                                                         : nullptr;
        if (children)
            if (const core::DisplayObject* o = FindObject(*children, id, m, found, nesting + 1))
                return o;
    }
    return nullptr;
}

// How far around a pixel the filters read to work it out (each reads what the one before
// made): blurs, shadows' offsets on either side, convolution matrices.
QMargins InputReach(const std::vector<swf::Filter>& filters, double scale) {
    QMargins total;
    for (const swf::Filter& f : filters) {
        if (f.type == swf::Filter::Type::ColorMatrix)
            continue;
        if (f.type == swf::Filter::Type::Convolution) {
            const int x = f.matrixX / 2 + 1, y = f.matrixY / 2 + 1;
            total += QMargins(x, y, x, y);
            continue;
        }
        // A bevel's reach is its blur and offset on both sides, whatever the filter.
        swf::Filter both = f;
        both.type = swf::Filter::Type::Bevel;
        both.innerShadow = false;
        total += FilterReach(both, scale) + QMargins(1, 1, 1, 1);
    }
    return total;
}

// True when a clip under obj is masked by a script: its mask may lie anywhere and move on its
// own, so what obj shows depends on more than itself.
bool MaskedWithin(const core::DisplayObject& obj, int nesting) {
    if (nesting > DisplayRenderer::kMaxNesting)
        return true;
    const core::DisplayList* children = obj.sprite   ? &obj.sprite->Objects()
                                        : obj.button ? &obj.button->children
                                                     : nullptr;
    if (children)
        for (const auto& [depth, child] : *children)
            if (child.maskedBy || MaskedWithin(child, nesting + 1))
                return true;
    return false;
}

void MixMatrix(uint64_t& h, const QTransform& m) {
    for (double v : {m.m11(), m.m12(), m.m21(), m.m22(), m.dx(), m.dy()})
        MixDouble(h, v);
}

} // namespace

QTransform DisplayRenderer::PushScriptClips(const core::DisplayObject& obj, const QTransform& m) {
    QTransform content = m;
    if (obj.maskedBy && rootList_) {
        QTransform maskMatrix;
        if (const core::DisplayObject* mask =
                FindObject(*rootList_, obj.maskedBy, rootMatrix_, maskMatrix, 0)) {
            Mask area{0xFFFF, {}};
            area.area.setFillRule(Qt::WindingFill);
            AddMaskArea(*mask, maskMatrix, area.area, 0);
            masks_.push_back(std::move(area));
            clipDirty_ = true;
        }
    }
    if (obj.scrollRect) {
        // The rectangle's corner moves to the object's origin, and nothing shows beyond it.
        const auto& r = *obj.scrollRect;
        Mask area{0xFFFF, {}};
        QPainterPath rect;
        rect.addRect(0, 0, r.width * 20, r.height * 20);
        area.area = m.map(rect);
        masks_.push_back(std::move(area));
        clipDirty_ = true;
        content = QTransform::fromTranslate(-r.x * 20, -r.y * 20) * m;
    }
    return content;
}

void DisplayRenderer::DrawOpaqueBackground(const core::DisplayObject& obj, const QTransform& m,
                                           const ColorXf& cx) {
    const QRectF local = ObjectBounds(obj, QTransform(), 0);
    if (!local.isValid())
        return;
    QPainterPath rect;
    rect.addRect(local);
    const uint32_t rgb = *obj.opaqueBackground;
    FillItem item;
    item.path = &rect;
    item.matrix = m;
    item.color = qPremultiply(cx.ApplyColor({uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 255}).rgba());
    if (qAlpha(item.color) == 0)
        return;
    ApplyClip();
    canvas_.Fill({item});
}

void DisplayRenderer::DrawPixels(const core::avm1::BitmapPixels& pixels, const QTransform& m,
                                 const ColorXf& cx, bool smooth, qint64 pictureKey) {
    const int w = pixels.width, h = pixels.height;
    if (w <= 0 || h <= 0 || pixels.argb.size() < size_t(w) * h)
        return;
    const QImage image(reinterpret_cast<const uchar*>(pixels.argb.data()), w, h, w * 4,
                       QImage::Format_ARGB32_Premultiplied);
    const QRectF local(0, 0, w * 20.0, h * 20.0);
    const QRect area = DeviceArea(local, m);
    bool invertible = false;
    const QTransform toImage = (QTransform::fromScale(20, 20) * m).inverted(&invertible);
    if (area.isEmpty() || !invertible)
        return;
    const bool smoothed = smooth && quality_ == Quality::High;
    QImage sampled;
    if (pictureKey != 0) {
        // A picture that stays (a video between its frames) is not sampled again.
        CharacterCache::SampleKey key;
        key.image = pictureKey;
        const double matrix[6] = {toImage.m11(), toImage.m12(), toImage.m21(),
                                  toImage.m22(), toImage.dx(),  toImage.dy()};
        std::copy(matrix, matrix + 6, key.matrix);
        key.area = area;
        key.smooth = smoothed;
        sampled = cache_.Sampled(key, [&](QImage&& reuse) {
            return SampleBitmap(image, toImage, area, false, smoothed, nullptr, std::move(reuse));
        });
    } else {
        sampled = SampleBitmap(image, toImage, area, false, smoothed);
    }
    ApplyColorXf(sampled, cx);
    QPainterPath rect;
    rect.addRect(local);
    FillItem item;
    item.path = &rect;
    item.matrix = m;
    item.tolerance = 0;
    item.image = &sampled;
    item.origin = area.topLeft();
    ApplyClip();
    canvas_.Fill({item});
}

void DisplayRenderer::DrawVideo(const core::DisplayObject& obj, const QTransform& m,
                                const ColorXf& cx) {
    auto picture = obj.video->Picture(obj.ratio);
    if (!picture || picture->width <= 0 || picture->height <= 0)
        return;
    // The picture fills the video object's own size, whatever size the stream has.
    const auto& stream = obj.video->Stream();
    const double sx = stream.width > 0 ? double(stream.width) / picture->width : 1;
    const double sy = stream.height > 0 ? double(stream.height) / picture->height : 1;
    // Negative keys: apart from the ones Qt gives its images.
    DrawPixels(*picture, QTransform::fromScale(sx, sy) * m, cx, obj.video->smoothing,
               -qint64(picture->version));
}

void DisplayRenderer::DrawAlone(const core::DisplayObject& obj, const QTransform& m,
                                const ColorXf& cx) {
    ++level_;
    DrawObject(obj, m, m, cx);
    --level_;
}

const std::vector<swf::Filter>& DisplayRenderer::FiltersOf(const core::DisplayObject& obj) const {
    static const std::vector<swf::Filter> none;
    return filtersShown_ ? obj.filters : none;
}

bool DisplayRenderer::NeedsLayer(const core::DisplayObject& obj) const {
    return !FiltersOf(obj).empty() || render::NeedsLayer(ToBlendMode(obj.blendMode));
}

QRectF DisplayRenderer::ObjectBounds(const core::DisplayObject& obj, const QTransform& m,
                                     int nesting) const {
    if (nesting > kMaxNesting)
        return {};
    QRectF out;
    auto unite = [&](const QRectF& r) {
        if (r.isValid())
            out = out.isValid() ? out.united(r) : r;
    };
    auto children = [&](const core::DisplayList& list) {
        for (const auto& [depth, child] : list)
            if (child.visible) {
                QRectF r = ObjectBounds(child, ToTransform(child.matrix) * m, nesting + 1);
                if (r.isValid() && !FiltersOf(child).empty())
                    r = r.marginsAdded(QMarginsF(FilterReach(child.filters, filterScale_)));
                unite(r);
            }
    };
    if (obj.button) {
        children(obj.button->children);
        return out;
    }
    if (obj.editText) {
        unite(Mapped(obj.editText->bounds, m));
        return out;
    }
    if (obj.bitmap) {
        unite(m.mapRect(QRectF(0, 0, obj.bitmap->width * 20.0, obj.bitmap->height * 20.0)));
        return out;
    }
    if (obj.video) {
        const auto& stream = obj.video->Stream();
        unite(m.mapRect(QRectF(0, 0, stream.width * 20.0, stream.height * 20.0)));
        return out;
    }
    if (obj.sprite) {
        if (const auto& drawing = obj.sprite->Drawing())
            unite(Mapped(drawing->bounds, m));
        children(obj.sprite->Objects());
        return out;
    }
    const core::Character* c = dict_.Find(obj.characterId);
    if (!c)
        return out;
    if (auto* shape = std::get_if<swf::DefineShape>(c)) {
        unite(Mapped(shape->bounds, m));
    } else if (auto* morph = std::get_if<swf::DefineMorphShape>(c)) {
        unite(Mapped(morph->startBounds, m));
        unite(Mapped(morph->endBounds, m));
    } else if (auto* text = std::get_if<swf::DefineText>(c)) {
        unite(Mapped(text->bounds, m));
    } else if (const QImage* image = cache_.Bitmap(obj.characterId)) {
        unite(m.mapRect(QRectF(0, 0, image->width() * 20.0, image->height() * 20.0)));
    }
    return out;
}

void DisplayRenderer::DrawLayered(const core::DisplayObject& obj, const QTransform& m,
                                  const QTransform& parent, const ColorXf& cx) {
    const BlendMode mode = ToBlendMode(obj.blendMode);
    // Alpha and erase act on the layer they are drawn into; straight on the stage, whose
    // opacity nothing shows, they leave no trace.
    if (!inLayer_ && (mode == BlendMode::Alpha || mode == BlendMode::Erase))
        return;
    const std::vector<swf::Filter>& filters = FiltersOf(obj);
    const QMargins reach = FilterReach(filters, filterScale_);
    QRectF bounds = ObjectBounds(obj, m, 0);
    if (!bounds.isValid() || !std::isfinite(bounds.width()) || !std::isfinite(bounds.height()))
        return;
    // What lies just off the canvas may still throw a shadow onto it, and is blurred with
    // what lies beyond it in turn.
    const QRect reachable = canvas_.Rect().marginsAdded(reach + reach);
    QRect area = bounds.marginsAdded(QMarginsF(reach))
                     .intersected(QRectF(reachable))
                     .toAlignedRect()
                     .intersected(reachable);
    if (area.isEmpty() || area.width() > kMaxLayerSide || area.height() > kMaxLayerSide ||
        qint64(area.width()) * area.height() > kMaxLayerPixels)
        return;
    // Only what the filters read to work out the clip's pixels is drawn and filtered; the
    // layer keeps its place, so those pixels come out as when all of it is.
    const QRect needed =
        canvas_.Clip() == canvas_.Rect()
            ? area
            : canvas_.Clip().marginsAdded(InputReach(filters, filterScale_)).intersected(area);
    if (needed.isEmpty())
        return;
    const QTransform shift = QTransform::fromTranslate(-area.left(), -area.top());
    // A filtered object drawn as it was last time, at the same place within its layer, has
    // the same filtered picture: it is kept rather than drawn and filtered again.
    uint64_t key = 0;
    if (!filters.empty() && !MaskedWithin(obj, 0)) {
        key = ContentSignature(dict_, obj);
        MixMatrix(key, m * shift);
        MixMatrix(key, parent * shift);
        Mix(key, uint64_t(uint32_t(area.width())) << 32 | uint32_t(area.height()));
        MixDouble(key, filterScale_);
        Mix(key, uint64_t(quality_));
        Mix(key, uint64_t(level_));
        Mix(key, focusedTextId_);
        if (key == 0)
            key = 1;
    }
    // The picture in its colours is kept too, for an object that stays as it is.
    uint64_t colored = key;
    if (key != 0 && !cx.IsIdentity()) {
        for (double v : {cx.rMul, cx.gMul, cx.bMul, cx.aMul, cx.rAdd, cx.gAdd, cx.bAdd, cx.aAdd})
            MixDouble(colored, v);
        colored |= 1;
    }
    // Only what falls within the clip reaches the canvas, and where the picture is wholly
    // transparent it changes nothing, save in alpha mode (which clears what it does not cover).
    const QRect shown = needed.intersected(canvas_.Clip());
    auto composite = [&](const QImage& picture, const QRect& drawn) {
        const QRect part = mode == BlendMode::Alpha
                               ? shown
                               : shown.intersected(drawn.translated(area.topLeft()));
        if (part.isEmpty())
            return;
        // A view of the part, not a copy.
        const QPoint at = part.topLeft() - area.topLeft();
        const QImage piece(picture.constBits() + at.y() * picture.bytesPerLine() + at.x() * 4,
                           part.width(), part.height(), picture.bytesPerLine(),
                           QImage::Format_ARGB32_Premultiplied);
        ApplyClip();
        Composite(canvas_.Target(), piece, part.topLeft(), mode, canvas_.MaskCoverage(),
                  scratch_.workers);
    };
    // Puts the colour transform on a filtered picture and keeps the result; a transform
    // that makes transparent pixels visible makes the whole picture drawn.
    auto keepColored = [&](QImage& picture, QRect& drawn) {
        ApplyColorXf(picture, cx);
        if (!TransparentStays(cx))
            drawn = picture.rect();
        cache_.KeepFiltered(colored, picture, drawn);
    };
    if (key != 0) {
        QRect drawn;
        if (const QImage* kept = cache_.Filtered(colored, &drawn)) {
            composite(*kept, drawn);
            return;
        }
        if (const QImage* kept = cache_.Filtered(key, &drawn)) {
            QImage picture = *kept;
            keepColored(picture, drawn);
            composite(picture, drawn);
            return;
        }
    }
    QImage layer(area.size(), QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull())
        return;
    layer.fill(Qt::transparent);
    {
        CanvasScratch scratch;
        scratch.workers = scratch_.workers;
        DisplayRenderer inner(dict_, cache_, layer, quality_, scratch);
        inner.level_ = level_;
        inner.filterScale_ = filterScale_;
        inner.filtersShown_ = filtersShown_;
        inner.inLayer_ = true;
        inner.focusedTextId_ = focusedTextId_;
        inner.rootList_ = rootList_;
        inner.rootMatrix_ = rootMatrix_ * shift;
        if (needed != area)
            inner.SetClip(needed.translated(-area.topLeft()));
        inner.DrawObject(obj, m * shift, parent * shift, ColorXf{});
    }
    if (needed != area)
        layer = layer.copy(needed.translated(-area.topLeft()));
    for (const swf::Filter& f : filters)
        ApplyFilter(layer, f, filterScale_, scratch_.workers);
    if (key != 0 && needed == area) {
        QRect drawn = DrawnPart(layer);
        cache_.KeepFiltered(key, layer, drawn);
        if (colored != key)
            keepColored(layer, drawn);
        composite(layer, drawn);
        return;
    }
    if (shown.isEmpty())
        return;
    if (shown != needed)
        layer = layer.copy(shown.translated(-needed.topLeft()));
    ApplyColorXf(layer, cx);
    ApplyClip();
    Composite(canvas_.Target(), layer, shown.topLeft(), mode, canvas_.MaskCoverage(),
                  scratch_.workers);
}

} // namespace render
