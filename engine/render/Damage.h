#pragma once
// Which parts of the picture a frame changed. Walking the display list as the renderer draws
// it, every drawn object leaves a record: who it is (its place in the tree), what decides its
// pixels (a signature of its character, matrix, colour transform, masks, content counters)
// and where they fall (device bounds, worked out only for objects that changed). The areas to
// draw again are the old and new bounds of every object whose record differs from the last
// frame's.

#include "engine/core/DisplayList.h"
#include "engine/render/CharacterCache.h"
#include "engine/render/ColorXf.h"

#include <QRect>
#include <QRectF>
#include <QTransform>

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

namespace render {

// One level of the stage: its display list, and what its scripts drew on the level itself
// (beginFill, lineTo... on _root), which lies under the list.
struct StageLevel {
    const core::DisplayList* objects = nullptr;
    const swf::DefineShape* drawing = nullptr;
};

// The device area an object's pixels may reach once its effects are drawn: deviceBounds are
// those of its own drawing; filters (shadows, glows, blurs) reach beyond it. filterScale:
// device pixels per stage pixel, as the renderer sizes filters.
QRectF EffectBounds(const core::DisplayObject& obj, const QRectF& deviceBounds,
                    double filterScale);

// How far a shape's strokes may reach beyond their centre lines under matrix, in device
// pixels: half the widest stroke (as it scales, or as it stands when it does not), longer
// at miter joins and square caps, and a margin for antialiasing.
double StrokeReach(const ShapePaths& paths, const QTransform& matrix);

// What an object and everything under it looks like, its own matrix and colour transform
// aside: characters, ratios, children's places and colours, effects, content counters.
uint64_t ContentSignature(const core::Dictionary& dict, const core::DisplayObject& obj,
                          int nesting = 0);

class DamageTracker {
public:
    // The areas of canvas (device pixels) whose pixels may differ from the last frame that
    // was walked; a few rectangles, empty when nothing changed. stage: stage twips to device.
    // levels: drawn one above the other, lowest first.
    std::vector<QRect> Update(const core::Dictionary& dict, CharacterCache& cache,
                              std::span<const StageLevel> levels,
                              const QTransform& stage, const QRect& canvas);
    // Forgets the last frame: the next Update reports the whole canvas.
    void Reset();

    // At most this many rectangles come out; more are merged.
    static constexpr size_t kMaxAreas = 6;

private:
    struct Record {
        uint64_t signature = 0;
        QRectF bounds; // device pixels
    };
    // clip: where the masks over this list let pixels through (device pixels).
    void Walk(const core::DisplayList& list, const QTransform& matrix, const ColorXf& cx,
              uint64_t parentKey, uint64_t maskHash, const QRectF& clip, int nesting);
    // Notes one drawn object; bounds() is only called when the object is new or changed.
    // Returns the object's bounds.
    template <typename Bounds> QRectF Note(uint64_t key, uint64_t signature, Bounds&& bounds);
    void Damage(const QRectF& area);
    uint64_t ContentSignature(const core::DisplayObject& obj, int nesting) const {
        return render::ContentSignature(*dict_, obj, nesting);
    }
    // Device bounds of an object and everything under it under matrix, effects included.
    QRectF ContentBounds(const core::DisplayObject& obj, const QTransform& matrix, int nesting);

    const core::Dictionary* dict_ = nullptr;
    CharacterCache* cache_ = nullptr;
    QRect canvas_;
    double filterScale_ = 1;
    bool valid_ = false;
    std::unordered_map<uint64_t, Record> last_, next_;
    std::vector<QRectF> damage_;
};

} // namespace render
