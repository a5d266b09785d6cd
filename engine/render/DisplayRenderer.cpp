/*
 * Draws display lists onto a canvas. DrawList walks each list in depth order and keeps a stack of
 * mask areas from clip layers, then hands each visible object to DrawObject or DrawLayered.
 * DrawObject picks the drawing by what the object holds: a bitmap, button, video, text field,
 * script drawing, or a dictionary character. Shapes become FillItems, either solid colours or
 * gradient and bitmap images sampled over the device area, and the canvas fills them one shape
 * layer at a time, fills before strokes. Mask paths reach the canvas only through ApplyClip, which
 * the drawing methods here call before they fill and which does nothing unless clipDirty_ was set.
 */
#include "engine/render/DisplayRenderer.h"

#include "engine/core/Buttons.h"
#include "engine/core/EditText.h"
#include "engine/core/Timeline.h"
#include "engine/render/Damage.h"
#include "engine/render/Paint.h"

#include "engine/render/Stroker.h"
#include "engine/render/TextGlyphs.h"
#include "engine/render/Workers.h"

#include <deque>

#include <algorithm>
#include <cmath>

namespace render {

namespace {

// Any cap value other than None and Square, round included, gives round caps.
Qt::PenCapStyle ToCap(swf::CapStyle c) {
    switch (c) {
    case swf::CapStyle::None:
        return Qt::FlatCap;
    case swf::CapStyle::Square:
        return Qt::SquareCap;
    default:
        return Qt::RoundCap;
    }
}

// Any join value other than Bevel and Miter, round included, gives round joins.
Qt::PenJoinStyle ToJoin(swf::JoinStyle j) {
    switch (j) {
    case swf::JoinStyle::Bevel:
        return Qt::BevelJoin;
    case swf::JoinStyle::Miter:
        return Qt::MiterJoin;
    default:
        return Qt::RoundJoin;
    }
}

// With neither a positive alpha multiplier nor a positive alpha addend, DrawList skips the object
// and everything under it.
bool IsInvisible(const ColorXf& cx) {
    return cx.aMul <= 0 && cx.aAdd <= 0;
}

// Fill colours are kept premultiplied, so an alpha of 0 also means the colour adds nothing.
QRgb Premultiplied(const QColor& c) {
    return qPremultiply(c.rgba());
}

// Shapes are flattened in their own units, as Flash does; magnified ones finer, so that
// curves stay smooth on the device.
double PathTolerance(const QTransform& m) {
    // The tolerance never exceeds kShapeTolerance. At scale 4 it is kDeviceTolerance / 4 shape
    // units, or kShapeTolerance if that is smaller. A zero scale falls back to kShapeTolerance
    // rather than dividing by zero.
    const double scale = MaxScale(m);
    return scale > 0 ? std::min(kShapeTolerance, kDeviceTolerance / scale) : kShapeTolerance;
}

// Low gives one sample per pixel. The count goes to the canvas in the constructor.
int SubSamples(Quality q) {
    // Flash antialiases with 4x4 samples at High and 2x2 at Medium.
    return q == Quality::High ? 4 : q == Quality::Medium ? 2 : 1;
}

} // namespace

// Null when the object has no sprite, so a sprite character without a live instance draws nothing.
const core::DisplayList* SpriteObjects(const core::DisplayObject& obj) {
    return obj.sprite ? &obj.sprite->Objects() : nullptr;
}

// The canvas is built with the sample count for the quality. The scratch supplies the reused fill
// items, row extents and worker threads.
DisplayRenderer::DisplayRenderer(const core::Dictionary& dict, CharacterCache& cache,
                                 QImage& target, Quality quality, CanvasScratch& scratch)
    : dict_(dict), cache_(cache), quality_(quality), canvas_(target, SubSamples(quality), scratch),
      scratch_(scratch) {}

void DisplayRenderer::DrawDrawing(const swf::DefineShape& drawing, const QTransform& matrix,
                                  const ColorXf& cx) {
    // The same matrix goes in as object and parent, so for non-scaling strokes the object's own
    // matrix is the identity and their width is left as it stands.
    DrawShape(cache_.Drawing(drawing, ShapeSignature(drawing.shape)), matrix, matrix, cx);
}

void DisplayRenderer::DrawList(const core::DisplayList& list, const QTransform& matrix,
                               const ColorXf& cx) {
    // Lists nested kMaxNesting deep or more are not drawn, which bounds recursion through sprites
    // and buttons.
    if (level_ >= kMaxNesting)
        return;
    // The first list drawn is taken as the root, together with its matrix.
    if (!rootList_) { // masks set by scripts are found from here
        rootList_ = &list;
        rootMatrix_ = matrix;
    }
    ++level_;
    // Masks below base belong to enclosing lists. This list only removes masks that it pushed
    // itself.
    const size_t base = masks_.size();
    for (const auto& [depth, obj] : list) {
        // A mask clips the depths above it up to its clipDepth. For example, a mask at depth 3
        // with clipDepth 5 clips depths 4 and 5 and is removed when depth 6 comes. The loop runs
        // backwards so erasing does not skip entries, and it runs before the visibility test so
        // hidden objects still end masks.
        for (size_t i = masks_.size(); i-- > base;) {
            if (masks_[i].clipDepth < depth) {
                masks_.erase(masks_.begin() + i);
                clipDirty_ = true;
            }
        }
        // Hidden clip layers also stop here, so they mask nothing.
        if (!obj.visible)
            continue;
        // The object's own matrix is applied first, then the parent's.
        QTransform m = ToTransform(obj.matrix) * matrix;
        // Bounds rounded to the nearest pixel decide the shift. With left = 10.3 the content moves
        // by -0.3. With left = 10.6 it moves by +0.4, to 11.
        if (obj.cacheAsBitmap && obj.clipDepth == 0) {
            // A cached picture starts at a whole device pixel: its content moves by the
            // fraction that takes the corner of its bounds there.
            const QRectF b = ObjectBounds(obj, m, 0);
            if (b.isValid() && std::isfinite(b.left()) && std::isfinite(b.top()))
                m *= QTransform::fromTranslate(std::floor(b.left() + 0.5) - b.left(),
                                               std::floor(b.top() + 0.5) - b.top());
        }
        if (obj.clipDepth > 0) {
            // A mask is not drawn. Its filled area joins the stack, and winding fill makes
            // overlapping parts add up rather than cancel.
            Mask mask{obj.clipDepth, {}};
            mask.area.setFillRule(Qt::WindingFill);
            AddMaskArea(obj, m, mask.area, 0);
            masks_.push_back(std::move(mask));
            clipDirty_ = true;
            continue;
        }
        // The object's own colour transform is applied first, then the inherited one.
        ColorXf c = ColorXf::From(obj.colorTransform).Then(cx);
        // Objects set as masks by scripts are not drawn as content.
        if (IsInvisible(c) || obj.scriptMask)
            continue;
        if (highlightId_ && obj.instanceId == highlightId_)
            if (QRectF b = ObjectBounds(obj, m, 0); b.isValid())
                highlightBounds_ = b;
        // Masks set by scripts and scroll rectangles hold for this object alone.
        const size_t held = masks_.size();
        // PushScriptClips is used only when the object has script clips. It returns the matrix its
        // content is drawn with, and the masks it adds sit above held.
        const QTransform content = HasScriptClips(obj) ? PushScriptClips(obj, m) : m;
        if (NeedsLayer(obj))
            DrawLayered(obj, content, matrix, c);
        else
            DrawObject(obj, content, matrix, c);
        // Pops the masks this object pushed, so they do not reach its later siblings.
        if (masks_.size() > held) {
            masks_.resize(held);
            clipDirty_ = true;
        }
    }
    // Masks still open at the end of the list stop here. Marking the clip dirty makes the next
    // ApplyClip rebuild the parent's clip.
    if (masks_.size() > base) {
        masks_.resize(base);
        clipDirty_ = true;
    }
    --level_;
}

void DisplayRenderer::DrawObject(const core::DisplayObject& obj, const QTransform& m,
                                 const QTransform& parent, const ColorXf& cx) {
    // The opaque background is drawn first, so it lies under whatever the object draws.
    if (obj.opaqueBackground)
        DrawOpaqueBackground(obj, m, cx);
    if (obj.bitmap) {
        DrawPixels(*obj.bitmap, m, cx, obj.bitmapSmoothing);
        return;
    }
    // Buttons and text fields are found by their fields before any dictionary lookup.
    if (obj.button) {
        DrawList(obj.button->children, m, cx); // the records of the state on show
        return;
    }
    if (obj.video) {
        DrawVideo(obj, m, cx);
        return;
    }
    if (obj.editText) {
        // Only the text field whose instance id matches focusedTextId_ is drawn as focused; an id
        // of 0 never matches.
        DrawEditText(*obj.editText, m, cx, focusedTextId_ && obj.instanceId == focusedTextId_);
        return;
    }
    if (obj.sprite && obj.sprite->Drawing()) {
        // What a script drew (beginFill, lineTo...) lies under the clip's children.
        const swf::DefineShape& drawing = *obj.sprite->Drawing();
        DrawShape(cache_.Drawing(drawing, ShapeSignature(drawing.shape)), m, parent, cx);
        DrawList(obj.sprite->Objects(), m, cx);
        return;
    }
    // Shapes, morphs, texts, sprites and bitmaps come from the dictionary. The parent matrix goes
    // only to shapes, which need it for non-scaling strokes.
    const core::Character* c = dict_.Find(obj.characterId);
    if (!c) {
        if (obj.sprite) // an empty clip made by a script
            DrawList(obj.sprite->Objects(), m, cx);
        return;
    }
    if (auto* shape = std::get_if<swf::DefineShape>(c)) {
        DrawShape(cache_.Shape(obj.characterId, *shape), m, parent, cx);
    } else if (auto* morph = std::get_if<swf::DefineMorphShape>(c)) {
        DrawShape(cache_.Morph(obj.characterId, *morph, obj.ratio), m, parent, cx);
    } else if (auto* text = std::get_if<swf::DefineText>(c)) {
        DrawText(*text, m, cx);
    } else if (std::holds_alternative<core::SpriteDefinition>(*c)) {
        if (const core::DisplayList* children = SpriteObjects(obj))
            DrawList(*children, m, cx);
    } else if (std::holds_alternative<swf::DefineBitsJpeg>(*c) ||
               std::holds_alternative<swf::DefineBitsLossless>(*c)) {
        DrawBitmapCharacter(obj.characterId, m, cx);
    }
}

void DisplayRenderer::DrawShape(const ShapePaths& paths, const QTransform& m,
                                const QTransform& parent, const ColorXf& cx) {
    // A shape whose padded bounds miss the clip is skipped before ApplyClip, so the mask is not
    // rebuilt for it.
    if (OutsideClip(paths, m))
        return;
    ApplyClip();
    std::vector<FillItem>& items = scratch_.items;
    Samples samples;
    // A deque keeps earlier outlines in place while more are pushed, so items pointing at them
    // stay valid until the layer is filled.
    std::deque<FlatPath> outlines;
    const double tolerance = PathTolerance(m);
    // Each layer fills first and strokes second, so a layer's strokes cover its own fills and lie
    // under later layers.
    for (const auto& layer : paths.layers) {
        items.clear();
        for (const auto& f : layer.fills)
            if (auto item = MakeFillItem(f.path, m, f.style, cx, samples, &f.FlatFor(tolerance)))
                items.push_back(*item);
        canvas_.Fill(items);
        items.clear();
        for (const auto& s : layer.strokes)
            if (auto item = MakeStrokeItem(s, m, parent, cx, outlines, samples))
                items.push_back(*item);
        canvas_.Fill(items);
        // Samples and outlines are cleared only after both Fill calls, since items point into
        // them.
        samples.clear();
        outlines.clear();
    }
}

std::optional<FillItem> DisplayRenderer::MakeFillItem(const QPainterPath& path, const QTransform& m,
                                                      const swf::FillStyle& fill, const ColorXf& cx,
                                                      Samples& samples, const FlatPath* flat) {
    // The item only points at path, so the path must outlive the canvas fill.
    FillItem item;
    item.path = &path;
    item.matrix = m;
    item.tolerance = PathTolerance(m);
    item.flat = flat;
    // Solid fills need no sampling. A colour transform that leaves alpha at 0 drops the fill.
    if (fill.type == swf::FillType::Solid) {
        item.color = Premultiplied(cx.ApplyColor(fill.color));
        if (qAlpha(item.color) == 0)
            return std::nullopt;
        return item;
    }
    bool invertible = false;
    // toFill maps device pixels back into fill space. A singular fill or object matrix leaves
    // nothing to sample, so the fill is dropped.
    const QTransform toFill = (ToTransform(fill.matrix) * m).inverted(&invertible);
    if (!invertible)
        return std::nullopt;
    // Flattened bounds are used when given, as for stroke outlines, whose path is empty.
    const QRect area = DeviceArea(flat ? flat->bounds : path.controlPointRect(), m);
    if (area.isEmpty())
        return std::nullopt;
    // Only the pixels the path may cover are sampled.
    RowExtents& extents = scratch_.extents;
    // When the canvas limits the rows, extents holds each row's covered columns and sampling skips
    // the rest.
    const bool limited = canvas_.Extents(item, area.top(), area.bottom(), extents);
    if (IsGradientFill(fill.type)) {
        // Gradient sampling at Low is Blended; Medium and High use Nearest.
        const auto sampling =
            quality_ == Quality::Low ? GradientSampling::Blended : GradientSampling::Nearest;
        const GradientLookup& lookup = cache_.Gradients().Lookup(fill.gradient, cx, sampling);
        samples.push_back(SampleGradient(fill, lookup, toFill, area, scratch_.workers,
                                         limited ? &extents : nullptr));
    } else if (IsBitmapFill(fill.type)) {
        const QImage* image = cache_.Bitmap(fill.bitmapId, cx);
        if (!image)
            return std::nullopt;
        // Medium never smooths. Low does not smooth enlarged bitmaps, but like Flash it
        // filters smoothed fills drawn smaller than their size rather than dropping pixels.
        const bool shrunk = std::abs((ToTransform(fill.matrix) * m).determinant()) < 1.0;
        const bool smooth = IsSmoothedBitmap(fill.type) &&
                            (quality_ == Quality::High || (quality_ == Quality::Low && shrunk));
        // The key holds everything the sampled image depends on, so an identical fill in a later
        // frame can reuse the cached image.
        CharacterCache::SampleKey key;
        key.image = image->cacheKey();
        const double matrix[6] = {toFill.m11(), toFill.m12(), toFill.m21(),
                                  toFill.m22(), toFill.dx(),  toFill.dy()};
        std::copy(matrix, matrix + 6, key.matrix);
        key.area = area;
        key.repeat = !IsClippedBitmap(fill.type);
        key.smooth = smooth;
        // Signature 0 stands for no row limit, keeping limited and unlimited samplings under
        // different keys.
        key.extents = limited ? extents.Signature() : 0;
        samples.push_back(cache_.Sampled(key, [&](QImage&& reuse) {
            return SampleBitmap(*image, toFill, area, key.repeat, smooth,
                                limited ? &extents : nullptr, std::move(reuse));
        }));
    } else {
        return std::nullopt;
    }
    // item.image points at the sample just pushed. Its top-left corner places it on the canvas.
    item.image = &samples.back();
    item.origin = area.topLeft();
    return item;
}

std::optional<FillItem> DisplayRenderer::MakeStrokeItem(const StrokePart& stroke,
                                                        const QTransform& m,
                                                        const QTransform& parent, const ColorXf& cx,
                                                        std::deque<FlatPath>& outlines,
                                                        Samples& samples) {
    const swf::LineStyle& line = stroke.style;
    QTransform world = m;
    const QPainterPath* path = &stroke.path;
    QPainterPath scaled;
    // Worked case: with own scale 3 across and noHScale set, the path is first widened by 3, then
    // world scales by 1/3 before own. The geometry ends up the same size, while the pen width
    // passes through a net scale of 1 across.
    if (line.noHScale || line.noVScale) {
        // A non-scaling stroke keeps its width along the axes the flags name: the object's
        // own scale on those axes moves into the geometry, so the pen never sees it.
        const QTransform own = m * parent.inverted();
        // The axis lengths of the object's own matrix, once the parent's matrix is taken out.
        const double sx = std::hypot(own.m11(), own.m12());
        const double sy = std::hypot(own.m21(), own.m22());
        // An object squashed to nothing on either axis has no stroke to draw.
        if (sx <= 0 || sy <= 0)
            return std::nullopt;
        const QTransform unitOwn = QTransform::fromScale(1 / sx, 1 / sy) * own;
        scaled =
            QTransform::fromScale(line.noHScale ? sx : 1, line.noVScale ? sy : 1).map(stroke.path);
        path = &scaled;
        world = QTransform::fromScale(line.noHScale ? 1 : sx, line.noVScale ? 1 : sy) * unitOwn *
                parent;
    }
    const FlatPath* cached = nullptr;
    StrokeStyle style;
    style.cap = ToCap(line.startCap);
    style.join = ToJoin(line.join);
    style.miterLimit = std::max(1.0, line.miterLimit);
    // Flash draws every stroke at least one pixel wide; thin ones are outlined on the device.
    const double pixels = line.width * std::sqrt(std::abs(world.determinant()));
    if (pixels < 1.0) {
        style.width = 1.0;
        // The path is mapped to the device first and outlined 1 pixel wide there. World then
        // becomes the identity, since the outline is already in device pixels.
        outlines.push_back(StrokeOutline(world.map(*path), style, kDeviceTolerance));
        world = QTransform();
    } else {
        style.width = line.width;
        const double tolerance = PathTolerance(world);
        // A rescaled path is made fresh on each call, so its outline goes to the per-shape deque
        // rather than being cached.
        if (path != &stroke.path) {
            outlines.push_back(StrokeOutline(*path, style, tolerance));
        } else {
            // The outline cached on the stroke is reused while the tolerance stays the same. A
            // change of magnification rebuilds it.
            if (stroke.outlineTolerance != tolerance) {
                stroke.outline = StrokeOutline(*path, style, tolerance);
                stroke.outlineTolerance = tolerance;
            }
            cached = &stroke.outline;
        }
    }
    // The stroke is filled with its line colour, unless the line carries its own fill style.
    swf::FillStyle fill;
    fill.color = line.color;
    if (line.hasFill)
        fill = line.fill;
    static const QPainterPath kNone;
    // The outline supplies the geometry and bounds. The static empty path only fills item.path and
    // outlives every item.
    return MakeFillItem(kNone, world, fill, cx, samples, cached ? cached : &outlines.back());
}

namespace {

// Two channels of a pixel (bits 0-7 and 16-23) apart in one 64-bit word, 32 bits each.
inline uint64_t Spread(uint32_t p) {
    // Blue (bits 0-7) stays at bits 0-7, and red (bits 16-23) moves to bits 32-39. Green and alpha
    // go through the same path after a shift right by 8.
    return uint64_t(p & 0xFF) | (uint64_t(p & 0xFF0000) << 16);
}

// The pixels a, b above c, d blended by tx across and ty down (each 0..256), channel by
// channel: ((a * (256 - tx) + b * tx) * (256 - ty) + (c * (256 - tx) + d * tx) * ty + 32768)
// >> 16. Two channels at a time: no sum reaches 2^32, so the halves never mix.
inline QRgb Bilinear(QRgb a, QRgb b, QRgb c, QRgb d, uint32_t tx, uint32_t ty) {
    // The weights always sum to 256 on each axis.
    const uint64_t sx = 256 - tx, sy = 256 - ty;
    constexpr uint64_t kHalf = 32768 | (uint64_t(32768) << 32);
    auto pair = [&](uint32_t pa, uint32_t pb, uint32_t pc, uint32_t pd) {
        const uint64_t upper = Spread(pa) * sx + Spread(pb) * tx;
        const uint64_t lower = Spread(pc) * sx + Spread(pd) * tx;
        // Worked case: tx = ty = 128 with b = 255 and a = c = d = 0 gives (255 * 128 * 128 +
        // 32768) >> 16 = 64.
        const uint64_t sum = (upper * sy + lower * ty + kHalf) >> 16;
        return uint32_t(sum & 0xFF) | (uint32_t(sum >> 16) & 0xFF0000);
    };
    // The second pair brings green and alpha back to bits 8-15 and 24-31.
    return pair(a, b, c, d) | pair(a >> 8, b >> 8, c >> 8, d >> 8) << 8;
}

} // namespace

QImage DisplayRenderer::SampleBitmap(const QImage& image, const QTransform& toImage,
                                     const QRect& area, bool repeat, bool smooth,
                                     const RowExtents* extents, QImage reuse) const {
    const int w = image.width(), h = image.height();
    QImage sampled = std::move(reuse);
    // The reused image is taken only if it matches in size and format and no other QImage shares
    // its pixels; otherwise a new one is allocated.
    if (sampled.size() != area.size() || sampled.format() != QImage::Format_ARGB32_Premultiplied ||
        !sampled.isDetached())
        sampled = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
    if (sampled.isNull() || w <= 0 || h <= 0)
        return sampled;
    // Repeating wraps into 0..n-1, so with n = 4, -1 becomes 3. Clipped bitmaps clamp instead, so
    // -1 becomes 0 and 4 becomes 3.
    auto wrap = [repeat](int v, int n) {
        if (repeat) {
            v %= n;
            return v < 0 ? v + n : v;
        }
        return v < 0 ? 0 : v >= n ? n - 1 : v;
    };
    // The pixel after a wrapped one, wrapped: no second division when repeating.
    auto next = [repeat](int wrapped, int unwrapped, int n) {
        if (repeat)
            return wrapped + 1 == n ? 0 : wrapped + 1;
        return unwrapped + 1 < 0 ? 0 : unwrapped + 1 >= n ? n - 1 : unwrapped + 1;
    };
    // floor() for the clamped range below, without a call into the maths library.
    auto floorInt = [](double v) {
        // int() truncates toward zero, so -0.5 gives 0 and the test turns it into -1. The clamp to
        // kLimit keeps the value in int range.
        const int i = int(v);
        return v < i ? i - 1 : i;
    };
    const QRgb* pixels = reinterpret_cast<const QRgb*>(image.constBits());
    // The stride is counted in QRgb values, four bytes each.
    const qsizetype stride = image.bytesPerLine() / 4;
    // Far outside the picture a float cannot hold the position; such pixels take the edge.
    constexpr double kLimit = 1e9;
    // One device column to the right moves the image position by m11 across and m12 down.
    const double stepX = toImage.m11(), stepY = toImage.m12();
    uchar* const bits = sampled.bits();
    const qsizetype rowBytes = sampled.bytesPerLine();
    // Unrotated and unsheared, every row starting where the first does steps through the
    // same columns: those are worked out once. Rows stay stepped as below, so the pixels are
    // the same bits.
    struct Column {
        int a, b;   // the pixel and the one after it (smooth), or the only one
        uint32_t t; // the weight of b, 0..256
    };
    std::vector<Column> columns;
    double columnsStart = 0;
    // With no rotation or shear, a column's image x does not depend on the row.
    const bool unturned = toImage.m12() == 0 && toImage.m21() == 0;
    if (unturned) {
        // Each device pixel is sampled at its centre.
        columnsStart = toImage.map(QPointF(area.x() + 0.5, area.y() + 0.5)).x();
        columns.resize(area.width());
        double px = columnsStart;
        for (int x = 0; x < area.width(); ++x, px += stepX) {
            const double cx = std::clamp(px, -kLimit, kLimit);
            Column& c = columns[x];
            if (!smooth) {
                c = {wrap(floorInt(cx), w), 0, 0};
                continue;
            }
            // Taking 0.5 off blends between pixel centres. For example, cx = 2.75 gives fx = 2.25,
            // so t = 64: three quarters of pixel 2 and one quarter of pixel 3.
            const double fx = cx - 0.5;
            const int x0 = floorInt(fx);
            c.t = uint32_t((fx - x0) * 256);
            c.a = wrap(x0, w);
            c.b = next(c.a, x0, w);
        }
    }
    // Each row from its own start: bands on several threads agree with one thread.
    Workers::Rows(scratch_.workers, area.height(), area.width(), [&](int fromRow, int toRow) {
        for (int y = fromRow; y < toRow; ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(bits + y * rowBytes);
            // Each row's start is mapped rather than carried over from the row before, so the
            // result does not depend on how rows are split into bands.
            const QPointF start = toImage.map(QPointF(area.x() + 0.5, area.y() + y + 0.5));
            double px = start.x(), py = start.y();
            int from = 0, to = area.width();
            if (extents)
                extents->Columns(area.y() + y, area.x(), from, to);
            // The exact comparison means the table is used only where stepping along the row would
            // reach the same positions.
            if (unturned && px == columnsStart) {
                // The row's position does not change along it.
                const double cy = std::clamp(py, -kLimit, kLimit);
                if (!smooth) {
                    const QRgb* line = pixels + wrap(floorInt(cy), h) * stride;
                    for (int x = from; x < to; ++x)
                        row[x] = line[columns[x].a];
                    continue;
                }
                const double fy = cy - 0.5;
                const int y0 = floorInt(fy);
                const uint32_t ty = uint32_t((fy - y0) * 256);
                const int ya = wrap(y0, h);
                const QRgb* top = pixels + ya * stride;
                const QRgb* bottom = pixels + next(ya, y0, h) * stride;
                for (int x = from; x < to; ++x) {
                    const Column& c = columns[x];
                    row[x] = Bilinear(top[c.a], top[c.b], bottom[c.a], bottom[c.b], c.t, ty);
                }
                continue;
            }
            // Stepped to the first column the same way as when sampling all of them.
            for (int x = 0; x < from; ++x, px += stepX, py += stepY) {
            }
            for (int x = from; x < to; ++x, px += stepX, py += stepY) {
                const double cx = std::clamp(px, -kLimit, kLimit),
                             cy = std::clamp(py, -kLimit, kLimit);
                if (!smooth) {
                    row[x] = pixels[wrap(floorInt(cy), h) * stride + wrap(floorInt(cx), w)];
                    continue;
                }
                const double fx = cx - 0.5, fy = cy - 0.5;
                const int x0 = floorInt(fx), y0 = floorInt(fy);
                const uint32_t tx = uint32_t((fx - x0) * 256), ty = uint32_t((fy - y0) * 256);
                const int xa = wrap(x0, w), ya = wrap(y0, h);
                const int xb = next(xa, x0, w), yb = next(ya, y0, h);
                const QRgb* top = pixels + ya * stride;
                const QRgb* bottom = pixels + yb * stride;
                row[x] = Bilinear(top[xa], top[xb], bottom[xa], bottom[xb], tx, ty);
            }
        }
    });
    return sampled;
}

QRect DisplayRenderer::DeviceArea(const QRectF& pathBounds, const QTransform& m) const {
    // Bounds that are not finite give an empty area, and MakeFillItem then drops the fill.
    const QRectF bounds = m.mapRect(pathBounds);
    if (!std::isfinite(bounds.left()) || !std::isfinite(bounds.right()) ||
        !std::isfinite(bounds.top()) || !std::isfinite(bounds.bottom()))
        return {};
    // Rows outside the clip are never painted; columns are kept whole, so that a row's
    // samples come out the same with or without a clip.
    const QRect clip = canvas_.Clip();
    // Clipping first to the canvas grown by 1 keeps toAlignedRect within int range. The last step
    // keeps whole rows of the clip band: a clip (100, 50, 20, 10) on an 800-wide canvas gives rows
    // 50 to 59, all 800 columns.
    return bounds.intersected(QRectF(canvas_.Rect().adjusted(-1, -1, 1, 1)))
        .toAlignedRect()
        .intersected(canvas_.Rect())
        .intersected(QRect(0, clip.top(), canvas_.Width(), clip.height()));
}

bool DisplayRenderer::OutsideClip(const ShapePaths& paths, const QTransform& m) const {
    const QRect clip = canvas_.Clip();
    // With no clip narrower than the canvas, nothing is skipped.
    if (clip == canvas_.Rect())
        return false;
    // Bounds grow by the stroke reach, so strokes that overhang the fills are not culled.
    const double pad = StrokeReach(paths, m);
    const QRectF bounds = m.mapRect(paths.bounds).adjusted(-pad, -pad, pad, pad);
    // Bounds that are not finite are not culled; the fill items decide what is drawn.
    if (!std::isfinite(bounds.left()) || !std::isfinite(bounds.right()) ||
        !std::isfinite(bounds.top()) || !std::isfinite(bounds.bottom()))
        return false;
    return !bounds.intersects(QRectF(clip));
}

void DisplayRenderer::SetClip(const QRect& clip) {
    canvas_.SetClip(clip);
    // The mask is set again at the next ApplyClip.
    clipDirty_ = true;
}

void DisplayRenderer::DrawBitmapCharacter(uint16_t id, const QTransform& m, const ColorXf& cx) {
    // A bitmap placed by itself: one pixel per 20 twips.
    const QImage* image = cache_.Bitmap(id);
    if (!image)
        return;
    ApplyClip();
    QPainterPath rect;
    // The rectangle is in twips, 20 per pixel. The fill matrix scales bitmap pixels up by 20 to
    // match, so each pixel covers 20 by 20 twips.
    rect.addRect(0, 0, image->width() * 20.0, image->height() * 20.0);
    swf::FillStyle fill;
    // A clipped bitmap fill clamps at the edges instead of repeating.
    fill.type = swf::FillType::ClippedBitmap;
    fill.bitmapId = id;
    fill.matrix.a = fill.matrix.d = 20;
    Samples samples;
    if (auto item = MakeFillItem(rect, m, fill, cx, samples))
        canvas_.Fill({*item});
}

void DisplayRenderer::DrawText(const swf::DefineText& text, const QTransform& m,
                               const ColorXf& cx) {
    ApplyClip();
    const QTransform tm = ToTransform(text.matrix) * m;
    // Glyphs are black until a text record sets a colour. A colour then holds for the glyphs that
    // follow it until the next record changes it.
    QRgb color = Premultiplied(cx.ApplyColor({0, 0, 0, 255}));
    std::vector<FillItem> glyphs;
    ForEachTextGlyph(
        dict_, cache_, text,
        [&](const swf::TextRecord& rec) {
            if (rec.color)
                color = Premultiplied(cx.ApplyColor(*rec.color));
        },
        [&](const QPainterPath& glyph, const QTransform& at) {
            // Glyphs whose colour came out fully transparent are left out.
            if (qAlpha(color) == 0)
                return;
            FillItem item;
            item.path = &glyph;
            item.matrix = at * tm;
            item.tolerance = PathTolerance(item.matrix);
            item.color = color;
            glyphs.push_back(item);
        });
    canvas_.Fill(glyphs);
}

void DisplayRenderer::AddMaskArea(const core::DisplayObject& obj, const QTransform& m,
                                  QPainterPath& out, int nesting) {
    // The limit here is passed only above kMaxNesting, one level later than in DrawList.
    if (nesting > kMaxNesting)
        return;
    // Mirrored objects run their contours the other way; turn them back so that areas add up.
    auto add = [&](const QPainterPath& area, const QTransform& t) {
        // Under a winding fill, opposite contours would cancel, which is why mirrored areas are
        // reversed.
        QPainterPath mapped = t.map(area);
        out.addPath(t.determinant() < 0 ? mapped.toReversed() : mapped);
    };
    // The sprite's own script drawing goes in first, followed by its visible, non-mask children.
    if (obj.sprite && !obj.editText && !obj.button) {
        // What a script drew, then the children.
        if (const auto& drawing = obj.sprite->Drawing())
            add(BuildShapePaths(drawing->shape, false).FilledArea(), m);
        for (const auto& [depth, child] : obj.sprite->Objects()) {
            if (!child.visible || child.clipDepth != 0)
                continue;
            // Masks are drawn as outlines: a child's scroll rectangle moves what it holds
            // but cuts nothing off.
            QTransform cm = ToTransform(child.matrix) * m;
            if (child.scrollRect)
                cm = QTransform::fromTranslate(-child.scrollRect->x * 20,
                                               -child.scrollRect->y * 20) *
                     cm;
            AddMaskArea(child, cm, out, nesting + 1);
        }
        return;
    }
    const core::Character* c = dict_.Find(obj.characterId);
    // Objects whose character is not in the dictionary add no area, edit texts and buttons
    // included.
    if (!c)
        return;
    if (obj.editText) {
        AddEditTextArea(*obj.editText, m, out);
    } else if (obj.button) {
        // Each button child is added with its own matrix, without the visibility and clip tests
        // used for sprite children.
        for (const auto& [depth, child] : obj.button->children)
            AddMaskArea(child, ToTransform(child.matrix) * m, out, nesting + 1);
    } else if (auto* shape = std::get_if<swf::DefineShape>(c)) {
        add(cache_.Shape(obj.characterId, *shape).FilledArea(), m);
    } else if (auto* morph = std::get_if<swf::DefineMorphShape>(c)) {
        add(cache_.Morph(obj.characterId, *morph, obj.ratio).FilledArea(), m);
    } else if (auto* text = std::get_if<swf::DefineText>(c)) {
        const QTransform tm = ToTransform(text->matrix) * m;
        ForEachTextGlyph(dict_, cache_, *text,
                         [&](const QPainterPath& glyph, const QTransform& at) { add(glyph, at * tm); });
    } else if (std::holds_alternative<core::SpriteDefinition>(*c)) {
        if (const core::DisplayList* children = SpriteObjects(obj))
            for (const auto& [depth, child] : *children)
                if (child.visible && child.clipDepth == 0)
                    AddMaskArea(child, ToTransform(child.matrix) * m, out, nesting + 1);
    } else if (const QImage* image = cache_.Bitmap(obj.characterId)) {
        QPainterPath rect;
        rect.addRect(0, 0, image->width(), image->height());
        // The rectangle is in bitmap pixels, and the scale of 20 puts it in twips like the other
        // areas.
        add(rect, QTransform::fromScale(20, 20) * m);
    }
}

void DisplayRenderer::ApplyClip() {
    // Without a change to masks_ or the clip since the last call, the canvas mask stays as it is.
    if (!clipDirty_)
        return;
    clipDirty_ = false;
    std::vector<const QPainterPath*> areas;
    // The canvas receives every open mask, from outer lists to inner ones.
    for (const Mask& mask : masks_)
        areas.push_back(&mask.area);
    canvas_.SetMask(areas);
}

} // namespace render
