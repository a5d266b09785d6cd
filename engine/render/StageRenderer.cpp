#include "engine/render/StageRenderer.h"

#include <algorithm>
#include <cmath>

namespace render {

QTransform StageRenderer::StageTransform(const swf::Rect& stage, const ViewOptions& view) {
    const double stageW = std::max(1, stage.xMax - stage.xMin) / 20.0;
    const double stageH = std::max(1, stage.yMax - stage.yMin) / 20.0;
    const double outW = std::max(1, view.size.width());
    const double outH = std::max(1, view.size.height());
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
    QTransform t = QTransform::fromTranslate(-stage.xMin, -stage.yMin) *
                   QTransform::fromScale(sx / 20.0, sy / 20.0) *
                   QTransform::fromTranslate(offX, offY);
    const double zoom = view.zoom > 0 && std::isfinite(view.zoom) ? view.zoom : 1.0;
    if (zoom != 1.0) {
        const QPointF centre = view.zoomCentre.value_or(
            QPointF((stage.xMin + stage.xMax) / 2.0, (stage.yMin + stage.yMax) / 2.0));
        const QPointF at = t.map(centre);
        // The centre point moves to the middle of the output and everything grows around it.
        t = t * QTransform::fromTranslate(-at.x(), -at.y()) * QTransform::fromScale(zoom, zoom) *
            QTransform::fromTranslate(outW / 2, outH / 2);
    }
    return t;
}

void StageRenderer::Render(QImage& target, const core::Dictionary& dict,
                           const core::DisplayList& root, const swf::Rect& stage,
                           swf::Rgba background, const ViewOptions& view) {
    if (target.size() != view.size || target.format() != QImage::Format_ARGB32_Premultiplied)
        target = QImage(view.size, QImage::Format_ARGB32_Premultiplied);
    if (target.isNull())
        return;
    target.fill(view.background ? *view.background
                                : QColor(background.r, background.g, background.b));
    cache_.Bind(&dict);
    const QTransform t = StageTransform(stage, view);
    DisplayRenderer renderer(dict, cache_, target, view.quality, scratch_);
    renderer.DrawList(root, t, ColorXf{});
}

QImage StageRenderer::Render(const core::Dictionary& dict, const core::DisplayList& root,
                             const swf::Rect& stage, swf::Rgba background,
                             const ViewOptions& view) {
    QImage image;
    Render(image, dict, root, stage, background, view);
    return image;
}

} // namespace render
