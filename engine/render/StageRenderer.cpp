/*
 * Draws a frame of one or more levels into a QImage. StageTransform maps stage twips to output
 * pixels by scale mode, centring and zoom. Render then asks the damage tracker which areas
 * changed, and either paints the whole target or redraws each changed area in a side picture and
 * copies it in. A Shown snapshot and the target's cacheKey decide whether the kept picture may be
 * patched. A change of dictionary, size, transform, quality, background, highlight, focused text
 * or filter setting, or any change to the target made elsewhere, forces a whole redraw.
 */
#include "engine/render/StageRenderer.h"

#include "engine/render/BitmapPainting.h"

#include "engine/core/Input.h"
#include "engine/core/Movie.h"

#include <algorithm>
#include <cmath>

namespace render {

namespace {
// BitmapData.draw and applyFilter reach the renderer from the first frame's scripts on.
[[maybe_unused]] const bool kPainterInstalled = (InstallBitmapPainter(), true);

// Clips to the image first so scanLine is never asked for a row outside it; the colour is written
// as given, so callers must pass it already premultiplied for this format.
void FillRect(QImage& image, const QRect& area, QRgb color) {
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        std::fill_n(reinterpret_cast<QRgb*>(image.scanLine(y)) + r.left(), r.width(), color);
}

// Only the part of the area inside both images is copied, row by row, with no format conversion.
void CopyRect(const QImage& from, QImage& to, const QRect& area) {
    const QRect r = area.intersected(from.rect()).intersected(to.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        std::copy_n(reinterpret_cast<const QRgb*>(from.constScanLine(y)) + r.left(), r.width(),
                    reinterpret_cast<QRgb*>(to.scanLine(y)) + r.left());
}

// Flash Player's focus rectangle: a yellow band three pixels wide inside the bounds.
void DrawFocusRect(QImage& target, const QRectF& bounds) {
    // Bounds are rounded to whole pixels and right and bottom are made inclusive: bounds 10.4 to
    // 50.6 give columns 10 through 50.
    const QRect r =
        QRect(QPoint(int(std::lround(bounds.left())), int(std::lround(bounds.top()))),
              QPoint(int(std::lround(bounds.right())) - 1, int(std::lround(bounds.bottom())) - 1));
    // Pixels inside r but outside inner form the band; when r is six pixels or less across, inner
    // is empty and the whole rectangle is painted.
    const QRect inner = r.adjusted(3, 3, -3, -3);
    const QRect area = r.intersected(target.rect());
    // Only pixels inside the target are visited, so a highlighted object partly off screen shows
    // just the visible part of its band.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(target.scanLine(y));
        for (int x = area.left(); x <= area.right(); ++x)
            if (!inner.contains(x, y))
                row[x] = 0xFFFFFF00;
    }
}

// A level's own drawing lies under its objects, as a clip's does.
void DrawLevel(DisplayRenderer& renderer, const StageLevel& level, const QTransform& stage) {
    // The drawing goes first so the level's objects cover it.
    if (level.drawing)
        renderer.DrawDrawing(*level.drawing, stage, ColorXf{});
    if (level.objects)
        renderer.DrawList(*level.objects, stage, ColorXf{});
}

} // namespace

QTransform StageRenderer::StageTransform(const swf::Rect& stage, const ViewOptions& view) {
    // Clamping to 1 keeps an empty or inverted stage from dividing by zero. Dividing by 20 turns
    // twips into pixels.
    const double stageW = std::max(1, stage.xMax - stage.xMin) / 20.0;
    const double stageH = std::max(1, stage.yMax - stage.yMin) / 20.0;
    const double outW = std::max(1, view.size.width());
    const double outH = std::max(1, view.size.height());
    // Example: a 550 by 400 pixel stage in a 1100 by 600 output gives sx 2 and sy 1.5. ShowAll
    // takes 1.5, so the stage is 825 pixels wide and offX is 137.5.
    double sx = outW / stageW, sy = outH / stageH;
    switch (view.scaleMode) {
    case ScaleMode::ShowAll:
        sx = sy = std::min(sx, sy);
        break;
    case ScaleMode::NoBorder:
        sx = sy = std::max(sx, sy);
        break;
    case ScaleMode::ExactFit:
        break;
    case ScaleMode::NoScale:
        sx = sy = 1;
        break;
    }
    // Centred, as the standalone player aligns the stage.
    const double offX = (outW - stageW * sx) / 2;
    const double offY = (outH - stageH * sy) / 2;
    // Applied left to right: the stage's corner moves to the origin, twips scale to pixels, then
    // the centring offset is added.
    QTransform t = QTransform::fromTranslate(-stage.xMin, -stage.yMin) *
                   QTransform::fromScale(sx / 20.0, sy / 20.0) *
                   QTransform::fromTranslate(offX, offY);
    // A zero, negative or non-finite zoom counts as no zoom.
    const double zoom = view.zoom > 0 && std::isfinite(view.zoom) ? view.zoom : 1.0;
    if (zoom != 1.0) {
        const QPointF centre = view.zoomCentre.value_or(
            QPointF((stage.xMin + stage.xMax) / 2.0, (stage.yMin + stage.yMax) / 2.0));
        // at is where the zoom centre lands before zooming. Moving it to the origin, scaling, then
        // moving it to the middle of the output enlarges everything around that point.
        const QPointF at = t.map(centre);
        // The centre point moves to the middle of the output and everything grows around it.
        t = t * QTransform::fromTranslate(-at.x(), -at.y()) * QTransform::fromScale(zoom, zoom) *
            QTransform::fromTranslate(outW / 2, outH / 2);
    }
    return t;
}

// The levels hold pointers into the movie's timelines, so they are only good while those timelines
// live.
std::vector<StageLevel> StageRenderer::Levels(const core::Movie& movie) {
    std::vector<StageLevel> levels;
    for (const core::Timeline* level : movie.Levels())
        levels.push_back({&level->Objects(), level->Drawing().get()});
    return levels;
}

void StageRenderer::Render(QImage& target, const core::Dictionary& dict,
                           const core::DisplayList& root, const swf::Rect& stage,
                           swf::Rgba background, const ViewOptions& view) {
    const StageLevel levels[] = {{&root}};
    Render(target, dict, levels, stage, background, view);
}

void StageRenderer::Render(QImage& target, const core::Dictionary& dict,
                           std::span<const StageLevel> levels, const swf::Rect& stage,
                           swf::Rgba background, const ViewOptions& view) {
    // The movie's background alpha is ignored; the picture is always painted on an opaque colour.
    const QColor fill =
        view.background ? *view.background : QColor(background.r, background.g, background.b);
    const QTransform t = StageTransform(stage, view);
    const Shown shown{&dict, view.size, t, view.quality, fill.rgb(), view.highlight,
                      view.focusedText, view.filters};
    // The focus rectangle is drawn over the finished picture: while one shows, frames are
    // drawn whole so that it never stays behind where its object was.
    bool whole = !view.incremental || view.highlight != 0 || !shown_ || !(*shown_ == shown) ||
                 target.cacheKey() != keptPicture_;
    // A new image has undefined pixels, so nothing in it can be kept.
    if (target.size() != view.size || target.format() != QImage::Format_ARGB32_Premultiplied) {
        target = QImage(view.size, QImage::Format_ARGB32_Premultiplied);
        whole = true;
    }
    changed_.clear();
    // A null target, from an empty size or a failed allocation, draws nothing. Forgetting shown_
    // makes the next frame whole.
    if (target.isNull()) {
        shown_.reset();
        return;
    }
    const int threads = view.threads > 0 ? view.threads : Workers::DefaultThreads();
    // The pool is rebuilt only when the thread count changes; the old pool joins its threads as it
    // is destroyed.
    if (!workers_ || workers_->Threads() != threads)
        workers_ = std::make_unique<Workers>(threads);
    scratch_.workers = workers_.get();
    cache_.SetWorkers(workers_.get());
    cache_.Bind(&dict);
    cache_.NextFrame();
    if (whole)
        damage_.Reset();
    changed_ = damage_.Update(dict, cache_, levels, t, target.rect());
    // A single area covering the whole target is drawn straight into it, with no side picture or
    // copy.
    if (changed_.size() == 1 && changed_.front() == target.rect()) {
        target.fill(fill);
        // Only the first level that reports highlight bounds gives the focus rectangle.
        std::optional<QRectF> highlight;
        for (const StageLevel& level : levels) {
            DisplayRenderer renderer(dict, cache_, target, view.quality, scratch_);
            renderer.SetFilterScale(MaxScale(t) * 20);
            renderer.SetFiltersShown(view.filters);
            renderer.SetHighlight(view.highlight);
            renderer.SetFocusedText(view.focusedText);
            DrawLevel(renderer, level, t);
            if (!highlight)
                highlight = renderer.HighlightBounds();
        }
        if (highlight)
            DrawFocusRect(target, *highlight);
    } else if (!changed_.empty()) {
        // Each area is drawn afresh from the background up, in a picture of its own: what
        // lies outside the area stays as it was whatever the drawing does there.
        for (const QRect& area : changed_) {
            // work_ is reused across areas and frames while it matches the target's size and
            // format.
            if (work_.size() != target.size() || work_.format() != target.format())
                work_ = QImage(target.size(), target.format());
            if (work_.isNull()) {
                shown_.reset();
                return;
            }
            // Premultiplied here because FillRect writes raw values, whereas QImage::fill converts
            // the QColor itself.
            FillRect(work_, area, qPremultiply(fill.rgba()));
            for (const StageLevel& level : levels) {
                // No highlight is set here, because a nonzero highlight always makes whole true
                // above.
                DisplayRenderer renderer(dict, cache_, work_, view.quality, scratch_);
                renderer.SetFilterScale(MaxScale(t) * 20);
                renderer.SetFiltersShown(view.filters);
                renderer.SetFocusedText(view.focusedText);
                // The clip keeps drawing inside the area, so the copy below carries only freshly
                // drawn pixels.
                renderer.SetClip(area);
                DrawLevel(renderer, level, t);
            }
            CopyRect(work_, target, area);
        }
    }
    // Stored only after a successful draw, so the next call can compare against exactly this
    // picture. Any later write to the target changes its cacheKey.
    shown_ = shown;
    keptPicture_ = target.cacheKey();
}

int64_t StageRenderer::ChangedPixels() const {
    // Counted in 64 bits so large outputs cannot overflow int.
    int64_t pixels = 0;
    for (const QRect& r : changed_)
        pixels += int64_t(r.width()) * r.height();
    return pixels;
}

uint64_t StageRenderer::FocusHighlight(const core::Movie& movie) {
    const core::InputState& in = movie.Input();
    // Text fields get no rectangle; they show a caret through FocusedText instead, so at most one
    // of the two returns an id.
    if (in.highlight != core::InputState::Highlight::Visible || !in.focus ||
        in.focus->kind == core::MouseTarget::Kind::Text)
        return 0;
    return in.focus->objectId;
}

uint64_t StageRenderer::FocusedText(const core::Movie& movie) {
    const core::InputState& in = movie.Input();
    return in.focus && in.focus->kind == core::MouseTarget::Kind::Text ? in.focus->objectId : 0;
}

QImage StageRenderer::Render(const core::Dictionary& dict, const core::DisplayList& root,
                             const swf::Rect& stage, swf::Rgba background,
                             const ViewOptions& view) {
    // The image starts null, so the call below sizes it and draws it whole.
    QImage image;
    Render(image, dict, root, stage, background, view);
    return image;
}

} // namespace render
