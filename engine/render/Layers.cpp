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
#include "engine/render/Filters.h"
#include "engine/render/Paint.h"

#include <algorithm>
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
    for (int y = 0; y < image.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = qUnpremultiply(row[x]);
            const swf::Rgba c = cx.Apply(
                {uint8_t(qRed(p)), uint8_t(qGreen(p)), uint8_t(qBlue(p)), uint8_t(qAlpha(p))});
            row[x] = qPremultiply(qRgba(c.r, c.g, c.b, c.a));
        }
    }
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

bool DisplayRenderer::NeedsLayer(const core::DisplayObject& obj) const {
    return !obj.filters.empty() || render::NeedsLayer(ToBlendMode(obj.blendMode));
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
                if (r.isValid() && !child.filters.empty())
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
    const QMargins reach = FilterReach(obj.filters, filterScale_);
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
    QImage layer(area.size(), QImage::Format_ARGB32_Premultiplied);
    if (layer.isNull())
        return;
    // Only what the filters read to work out the clip's pixels is drawn and filtered; the
    // layer keeps its place, so those pixels come out as when all of it is.
    const QRect needed =
        canvas_.Clip() == canvas_.Rect()
            ? area
            : canvas_.Clip().marginsAdded(InputReach(obj.filters, filterScale_)).intersected(area);
    if (needed.isEmpty())
        return;
    layer.fill(Qt::transparent);
    {
        CanvasScratch scratch;
        scratch.workers = scratch_.workers;
        DisplayRenderer inner(dict_, cache_, layer, quality_, scratch);
        inner.level_ = level_;
        inner.filterScale_ = filterScale_;
        inner.inLayer_ = true;
        inner.focusedTextId_ = focusedTextId_;
        inner.rootList_ = rootList_;
        inner.rootMatrix_ = rootMatrix_ * QTransform::fromTranslate(-area.left(), -area.top());
        if (needed != area)
            inner.SetClip(needed.translated(-area.topLeft()));
        const QTransform shift = QTransform::fromTranslate(-area.left(), -area.top());
        inner.DrawObject(obj, m * shift, parent * shift, ColorXf{});
    }
    if (needed != area)
        layer = layer.copy(needed.translated(-area.topLeft()));
    for (const swf::Filter& f : obj.filters)
        ApplyFilter(layer, f, filterScale_);
    ApplyColorXf(layer, cx);
    ApplyClip();
    Composite(canvas_.Target(), layer, needed.topLeft(), mode, canvas_.MaskCoverage());
}

} // namespace render
