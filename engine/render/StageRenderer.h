#pragma once
// The one entry point for drawing a movie's frame: places the stage in the output picture by
// scale mode and zoom, paints the background, and draws the root display list. Keeps the
// converted characters between frames; one renderer per playing movie.

#include "engine/core/DisplayList.h"
#include "engine/render/CharacterCache.h"
#include "engine/render/Damage.h"
#include "engine/render/DisplayRenderer.h"
#include "engine/render/Workers.h"

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QSize>
#include <QTransform>

#include <memory>
#include <optional>
#include <span>
#include <vector>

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
    int threads = 0;        // drawing threads; 0: one per core (at most four)
    // Draw only what changed since the last picture drawn into the same target.
    bool incremental = true;
    // Off: objects are drawn without their filters (to measure what filters cost).
    bool filters = true;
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
    // When target still holds the picture this renderer drew last, only the areas that
    // changed are drawn again (see ChangedAreas).
    void Render(QImage& target, const core::Dictionary& dict, const core::DisplayList& root,
                const swf::Rect& stage, swf::Rgba background, const ViewOptions& view);
    // The same for several levels, drawn one above the other (lowest first) on one stage.
    void Render(QImage& target, const core::Dictionary& dict, std::span<const StageLevel> levels,
                const swf::Rect& stage, swf::Rgba background, const ViewOptions& view);
    // What a movie shows: _level0 and every level loaded above it, in order, each with
    // what its scripts drew on it.
    static std::vector<StageLevel> Levels(const core::Movie& movie);
    QImage Render(const core::Dictionary& dict, const core::DisplayList& root,
                  const swf::Rect& stage, swf::Rgba background, const ViewOptions& view);

    // Forgets converted characters (for a new movie with a dictionary at the same address).
    void ClearCache() {
        cache_.Clear();
        damage_.Reset();
    }

    // The areas (device pixels) the last Render drew again; empty when nothing changed.
    const std::vector<QRect>& ChangedAreas() const { return changed_; }
    // Pixels the last Render drew again.
    int64_t ChangedPixels() const;

private:
    struct Shown {
        const core::Dictionary* dict = nullptr;
        QSize size;
        QTransform stage;
        Quality quality = Quality::High;
        QRgb background = 0;
        uint64_t highlight = 0;
        uint64_t focusedText = 0;
        bool filters = true;
        bool operator==(const Shown&) const = default;
    };

    CharacterCache cache_;
    CanvasScratch scratch_;
    DamageTracker damage_;
    std::unique_ptr<Workers> workers_;
    std::vector<QRect> changed_;
    QImage work_;                // where changed areas are drawn before they are copied in
    std::optional<Shown> shown_; // what the kept picture was drawn for
    qint64 keptPicture_ = 0;     // cacheKey of the target after the last Render
};

} // namespace render
