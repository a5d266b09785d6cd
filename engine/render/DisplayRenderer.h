#pragma once
// Draws a display list, and the sprites inside it, onto an image: each object under its
// parent's matrix and colour transform, masks by clip depth. Shapes are filled layer by
// layer in one pass of the canvas, strokes as outlines after their layer's fills.

#include "engine/core/DisplayList.h"
#include "engine/render/Canvas.h"
#include "engine/render/CharacterCache.h"
#include "engine/render/ColorXf.h"

#include <QImage>

#include <deque>
#include <optional>
#include <vector>

namespace render {

enum class Quality { Low, Medium, High };

class DisplayRenderer {
public:
    static constexpr int kMaxNesting = 64; // sprites deeper than this are damage, not art

    // target: ARGB32 premultiplied, already cleared to the background.
    DisplayRenderer(const core::Dictionary& dict, CharacterCache& cache, QImage& target,
                    Quality quality, CanvasScratch& scratch);

    void DrawList(const core::DisplayList& list, const QTransform& matrix, const ColorXf& cx);
    // What a script drew (beginFill, lineTo...) on a timeline that is no placed object (a
    // level), under `matrix`.
    void DrawDrawing(const swf::DefineShape& drawing, const QTransform& matrix,
                     const ColorXf& cx);
    // One object by itself, its own matrix, colour transform and filters left out (as
    // BitmapData.draw draws): `matrix` takes its space to the device.
    void DrawAlone(const core::DisplayObject& obj, const QTransform& matrix, const ColorXf& cx);
    // The object whose device bounds HighlightBounds gives once it was drawn.
    void SetHighlight(uint64_t instanceId) { highlightId_ = instanceId; }
    std::optional<QRectF> HighlightBounds() const { return highlightBounds_; }
    // The text field with keyboard focus: it shows its caret, or its selection.
    void SetFocusedText(uint64_t instanceId) { focusedTextId_ = instanceId; }
    // Device pixels per stage pixel, for the sizes of filters.
    void SetFilterScale(double scale) { filterScale_ = scale; }
    // Off: objects are drawn as if they had no filters (to measure what filters cost).
    void SetFiltersShown(bool shown) { filtersShown_ = shown; }

    // Draws only the pixels inside clip (device pixels); the rest of the target is left as
    // it is. Whatever draws into the target must keep to Clip().
    void SetClip(const QRect& clip);
    QRect Clip() const { return canvas_.Clip(); }

private:
    // Pictures sampled for one pass of the canvas (gradients, bitmaps) live here until it ends.
    using Samples = std::deque<QImage>;

    // matrix: the object's own matrix joined with its parent's.
    void DrawObject(const core::DisplayObject& obj, const QTransform& matrix,
                    const QTransform& parent, const ColorXf& cx);
    void DrawShape(const ShapePaths& paths, const QTransform& matrix, const QTransform& parent,
                   const ColorXf& cx);
    void DrawText(const swf::DefineText& text, const QTransform& matrix, const ColorXf& cx);
    // EditTextRender.cpp: an edit text field, and its glyphs as a mask area.
    void DrawEditText(const core::EditTextState& state, const QTransform& matrix, const ColorXf& cx,
                      bool focused = false);
    void AddEditTextArea(const core::EditTextState& state, const QTransform& matrix,
                         QPainterPath& out);
    void DrawBitmapCharacter(uint16_t id, const QTransform& matrix, const ColorXf& cx);
    // An item painting path with a fill style; nothing when it would paint nothing.
    // flat: path already flattened to kShapeTolerance, if it is.
    std::optional<FillItem> MakeFillItem(const QPainterPath& path, const QTransform& matrix,
                                         const swf::FillStyle& fill, const ColorXf& cx,
                                         Samples& samples, const FlatPath* flat = nullptr);
    // The outline of a stroke as a fillable path, and the matrix it is drawn with.
    std::optional<FillItem> MakeStrokeItem(const StrokePart& stroke, const QTransform& matrix,
                                           const QTransform& parent, const ColorXf& cx,
                                           std::deque<FlatPath>& outlines, Samples& samples);
    // extents: when given, only the pixels of each row that filling may read are sampled.
    // reuse: a picture whose memory is filled when it has the size and no other user.
    QImage SampleBitmap(const QImage& image, const QTransform& deviceToImage, const QRect& area,
                        bool repeat, bool smooth, const RowExtents* extents = nullptr,
                        QImage reuse = QImage()) const;
    // Device pixels a path covers within the target (the clip's rows only).
    QRect DeviceArea(const QRectF& pathBounds, const QTransform& matrix) const;
    // True when a shape drawn under matrix cannot reach the clip.
    bool OutsideClip(const ShapePaths& paths, const QTransform& matrix) const;
    // The filled area of an object in device pixels, for use as a mask.
    void AddMaskArea(const core::DisplayObject& obj, const QTransform& matrix, QPainterPath& out,
                     int nesting);
    void ApplyClip();

    // Layers.cpp: objects drawn as one picture first (filters, blend modes).
    bool NeedsLayer(const core::DisplayObject& obj) const;
    // The filters drawn on an object: none when filters are not shown.
    const std::vector<swf::Filter>& FiltersOf(const core::DisplayObject& obj) const;
    void DrawLayered(const core::DisplayObject& obj, const QTransform& matrix,
                     const QTransform& parent, const ColorXf& cx);
    // Script masks (setMask) and scroll rectangles: pushes their areas as masks and returns
    // the matrix the object's content is drawn with.
    static bool HasScriptClips(const core::DisplayObject& obj) {
        return obj.maskedBy || obj.scrollRect;
    }
    QTransform PushScriptClips(const core::DisplayObject& obj, const QTransform& matrix);
    void DrawOpaqueBackground(const core::DisplayObject& obj, const QTransform& matrix,
                              const ColorXf& cx);
    // The pixels of a BitmapData shown by an object, one pixel per 20 twips.
    void DrawVideo(const core::DisplayObject& obj, const QTransform& matrix, const ColorXf& cx);
    // `pictureKey`: nonzero for pixels that never change under that key, whose samples are
    // then kept from frame to frame.
    void DrawPixels(const core::avm1::BitmapPixels& pixels, const QTransform& matrix,
                    const ColorXf& cx, bool smooth, qint64 pictureKey = 0);
    // Device bounds of what an object draws, its children's filters included.
    QRectF ObjectBounds(const core::DisplayObject& obj, const QTransform& matrix,
                        int nesting) const;

    struct Mask {
        uint16_t clipDepth;
        QPainterPath area; // device pixels
    };

    const core::Dictionary& dict_;
    CharacterCache& cache_;
    Quality quality_;
    Canvas canvas_;
    CanvasScratch& scratch_;
    int level_ = 0;
    std::vector<Mask> masks_;
    bool clipDirty_ = true;
    double filterScale_ = 1;
    bool filtersShown_ = true;
    uint64_t highlightId_ = 0;
    uint64_t focusedTextId_ = 0;
    std::optional<QRectF> highlightBounds_;
    const core::DisplayList* rootList_ = nullptr; // the first list drawn, and its matrix
    QTransform rootMatrix_;
    bool inLayer_ = false; // drawing into a layer of an object (alpha and erase act on it)
};

// The display list of a sprite object, or null when it has none.
const core::DisplayList* SpriteObjects(const core::DisplayObject& obj);

} // namespace render
