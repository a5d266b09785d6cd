#pragma once
// The one entry point for drawing a movie's frame: places the stage in the output picture by
// scale mode and zoom, paints the background, and draws the root display list. Keeps the
// converted characters between frames; one renderer per playing movie.

#include "engine/core/DisplayList.h"
#include "engine/render/CharacterCache.h"
#include "engine/render/DisplayRenderer.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QSize>
#include <QTransform>

#include <optional>

namespace core {
class Movie;
}

namespace render {

enum class ScaleMode { ShowAll = 0, NoBorder = 1, ExactFit = 2, NoScale = 3 };

struct ViewOptions {
    QSize size; // output picture in pixels
    ScaleMode scaleMode = ScaleMode::ShowAll;
    double zoom = 1.0;                 // relative: 2 shows half the width, twice as large
    std::optional<QPointF> zoomCentre; // stage point (twips) kept in the middle; default its centre
    Quality quality = Quality::High;
    std::optional<QColor> background; // overrides the movie's colour
    uint64_t highlight = 0; // instance id of the object with the yellow focus rectangle
    uint64_t focusedText = 0; // instance id of the text field with keyboard focus (caret)
};

class StageRenderer {
public:
    // The object whose focus rectangle shows (keyboard focus, highlight on); 0 for none.
    static uint64_t FocusHighlight(const core::Movie& movie);
    // The text field with keyboard focus, which shows its caret or selection; 0 for none.
    static uint64_t FocusedText(const core::Movie& movie);

    // Stage twips to output pixels for these options.
    static QTransform StageTransform(const swf::Rect& stage, const ViewOptions& view);

    // Draws into target, which is resized (ARGB32 premultiplied) to view.size when needed.
    void Render(QImage& target, const core::Dictionary& dict, const core::DisplayList& root,
                const swf::Rect& stage, swf::Rgba background, const ViewOptions& view);
    QImage Render(const core::Dictionary& dict, const core::DisplayList& root,
                  const swf::Rect& stage, swf::Rgba background, const ViewOptions& view);

    // Forgets converted characters (for a new movie with a dictionary at the same address).
    void ClearCache() { cache_.Clear(); }

private:
    CharacterCache cache_;
    CanvasScratch scratch_;
};

} // namespace render
