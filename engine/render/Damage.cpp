/*
 * Works out which parts of the canvas changed between frames. Update walks each level's display
 * list; every object gets a key from its place in the tree and a signature of everything that
 * decides its pixels. Note compares these with the records of the last frame and damages the old
 * and new bounds of anything whose signature differs. Records the walk did not meet again are
 * damaged as removed. Bounds come from ContentBounds, widened by stroke reach, filter reach and a
 * margin, and the resulting rectangles are clipped to the canvas and merged until few enough
 * remain.
 */
#include "engine/render/Damage.h"

#include "engine/core/Buttons.h"
#include "engine/core/EditText.h"
#include "engine/core/Timeline.h"
#include "engine/core/avm1/BitmapData.h"
#include "engine/render/EditTextRender.h"
#include "engine/render/Filters.h"
#include "engine/render/Flatten.h"
#include "engine/render/HashMix.h"
#include "engine/render/TextGlyphs.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace render {

namespace {

// Walk goes no deeper, ContentSignature ignores children past it, and ContentBounds returns empty
// beyond it.
constexpr int kMaxNesting = 64; // as deep as the renderer draws
// Antialiasing, the snapping of edges and the one-pixel minimum of strokes reach this far
// beyond an object's outline.
constexpr double kMargin = 2.0;

void MixMatrix(uint64_t& h, const QTransform& m) {
    for (double v : {m.m11(), m.m12(), m.m21(), m.m22(), m.dx(), m.dy()})
        MixDouble(h, v);
}

void MixColor(uint64_t& h, const ColorXf& c) {
    for (double v : {c.rMul, c.gMul, c.bMul, c.aMul, c.rAdd, c.gAdd, c.bAdd, c.aAdd})
        MixDouble(h, v);
}

// Every filter parameter goes in, with the flags packed by bit position, so any filter change
// alters the object's signature.
void MixFilters(uint64_t& h, const std::vector<swf::Filter>& filters) {
    for (const swf::Filter& f : filters) {
        Mix(h, uint64_t(f.type));
        for (const swf::Rgba& c : f.colors)
            Mix(h, (uint64_t(c.r) << 24) | (c.g << 16) | (c.b << 8) | c.a);
        for (uint8_t r : f.ratios)
            Mix(h, r);
        for (double v :
             {f.blurX, f.blurY, f.angle, f.distance, f.strength, double(f.divisor), double(f.bias)})
            MixDouble(h, v);
        Mix(h, (f.innerShadow << 0) | (f.knockout << 1) | (f.compositeSource << 2) |
                   (f.onTop << 3) | (f.clamp << 4) | (f.preserveAlpha << 5));
        Mix(h, f.passes);
        Mix(h, (f.matrixX << 8) | f.matrixY);
        for (float v : f.matrix)
            MixDouble(h, v);
        Mix(h, (uint64_t(f.defaultColor.r) << 24) | (f.defaultColor.g << 16) |
                   (f.defaultColor.b << 8) | f.defaultColor.a);
    }
}

// With both alpha terms at or below zero, Channel gives alpha 0 for every input, so the object
// paints nothing and can be skipped.
bool IsInvisible(const ColorXf& cx) {
    return cx.aMul <= 0 && cx.aAdd <= 0;
}

// A non-finite edge becomes a huge rectangle, so the damage covers everything rather than nothing.
QRectF Finite(const QRectF& r) {
    if (!std::isfinite(r.left()) || !std::isfinite(r.right()) || !std::isfinite(r.top()) ||
        !std::isfinite(r.bottom()))
        return QRectF(-1e9, -1e9, 2e9, 2e9); // anywhere: everything is drawn again
    return r;
}

// A shape's paths under m: fills and strokes' centre lines, widened by the widest stroke
// (scaled, or as it stands when it does not scale) and the margin.
QRectF ShapeBounds(const ShapePaths& paths, const QTransform& m) {
    if (paths.bounds.isNull() && paths.layers.empty())
        return {};
    // StrokeReach already includes kMargin, so no further margin is added here.
    const double pad = StrokeReach(paths, m);
    return Finite(m.mapRect(paths.bounds)).adjusted(-pad, -pad, pad, pad);
}

// Unites each glyph's control-point rectangle, placed by the glyph's offset, the text matrix and
// then m. Control points enclose the curves, so the result is never smaller than the outlines.
QRectF TextBounds(const core::Dictionary& dict, CharacterCache& cache, const swf::DefineText& text,
                  const QTransform& m) {
    const QTransform tm = ToTransform(text.matrix) * m;
    QRectF out;
    ForEachTextGlyph(dict, cache, text, [&](const QPainterPath& glyph, const QTransform& at) {
        out |= (at * tm).mapRect(glyph.controlPointRect());
    });
    return Finite(out).adjusted(-kMargin, -kMargin, kMargin, kMargin);
}

QRectF Grown(const QRectF& r, double by) {
    return r.adjusted(-by, -by, by, by);
}

} // namespace

double StrokeReach(const ShapePaths& paths, const QTransform& m) {
    const double scale = MaxScale(m);
    double reach = 0;
    for (const ShapeLayer& layer : paths.layers) {
        for (const StrokePart& s : layer.strokes) {
            // Takes the scaled width, but never less than the width over 20. Example: width 40
            // under scale 0.01 gives max(0.4, 2) = 2, and a round join reaches 2 / 2 * 1.5 = 1.5,
            // plus the margin = 3.5.
            const double width = std::max(double(s.style.width) * scale, s.style.width / 20.0);
            // A miter reaches out to its limit, a square cap to half a diagonal.
            const double corner =
                s.style.join == swf::JoinStyle::Miter ? std::max(1.5, s.style.miterLimit) : 1.5;
            reach = std::max(reach, width / 2 * corner);
        }
    }
    // A non-finite reach becomes 1e9, so the bounds cover everything.
    return std::isfinite(reach) ? reach + kMargin : 1e9;
}

QRectF EffectBounds(const core::DisplayObject& obj, const QRectF& deviceBounds,
                    double filterScale) {
    if (obj.filters.empty() || deviceBounds.isEmpty())
        return deviceBounds;
    // As far as the filters paint when the object is drawn as a layer of its own, and the
    // rounding of that layer to whole pixels.
    const QMargins reach = FilterReach(obj.filters, filterScale);
    return Finite(deviceBounds.adjusted(-reach.left() - kMargin, -reach.top() - kMargin,
                                        reach.right() + kMargin, reach.bottom() + kMargin));
}

void DamageTracker::Reset() {
    valid_ = false;
    last_.clear();
    next_.clear();
}

// An unchanged signature carries the old record over, with no damage and no bounds computed. A
// changed one damages both the new and the old bounds. A new key damages only its new bounds.
// Whatever is still in last_ when Update finishes was not met again this frame.
template <typename Bounds>
QRectF DamageTracker::Note(uint64_t key, uint64_t signature, Bounds&& bounds) {
    // The same object met twice (a clip shown by two buttons' states) counts twice.
    while (next_.count(key))
        Mix(key, 0x51ED27);
    auto old = last_.find(key);
    if (old != last_.end() && old->second.signature == signature) {
        // Copied before the erase, which would otherwise leave it dangling.
        const Record r = old->second;
        next_.emplace(key, r);
        last_.erase(old);
        return r.bounds;
    }
    // bounds() runs only here, so measuring content costs time only for objects that changed.
    Record r{signature, bounds()};
    Damage(r.bounds);
    if (old != last_.end()) {
        Damage(old->second.bounds);
        last_.erase(old);
    }
    next_.emplace(key, r);
    return r.bounds;
}

void DamageTracker::Damage(const QRectF& area) {
    if (!area.isEmpty())
        damage_.push_back(area);
}

// Hashes what an object shows apart from its own placement: the character id and the address of
// its definition, flags, effects, and the state of its bitmap, video, text and children.
// Children's matrices and colour transforms are mixed in, so a moving child changes its parent's
// signature.
uint64_t ContentSignature(const core::Dictionary& dict, const core::DisplayObject& obj,
                          int nesting) {
    uint64_t h = 0;
    Mix(h, obj.characterId);
    Mix(h, reinterpret_cast<uintptr_t>(dict.Find(obj.characterId)));
    Mix(h, obj.ratio);
    Mix(h, obj.visible);
    Mix(h, obj.clipDepth);
    Mix(h, obj.blendMode);
    Mix(h, obj.cacheAsBitmap);
    MixFilters(h, obj.filters);
    if (obj.scrollRect)
        for (double v :
             {obj.scrollRect->x, obj.scrollRect->y, obj.scrollRect->width, obj.scrollRect->height})
            MixDouble(h, v);
    // A bit above the 32 colour bits marks that a background is set, so a background of colour 0
    // differs from none.
    Mix(h, obj.opaqueBackground ? uint64_t(*obj.opaqueBackground) | 1ull << 32 : 0);
    Mix(h, obj.maskedBy);
    Mix(h, obj.scriptMask);
    if (obj.bitmap) {
        Mix(h, reinterpret_cast<uintptr_t>(obj.bitmap.get()));
        Mix(h, obj.bitmap->version);
        Mix(h, uint64_t(uint32_t(obj.bitmap->width)) << 32 | uint32_t(obj.bitmap->height));
        Mix(h, obj.bitmapSmoothing);
    }
    if (obj.video) {
        // The picture on show: a new frame of the stream, or of the NetStream attached.
        const auto picture = obj.video->Picture(obj.ratio);
        Mix(h, picture ? picture->version : 0);
        Mix(h, obj.video->smoothing);
    }
    if (obj.editText) {
        const core::EditTextState& t = *obj.editText;
        Mix(h, t.changeCount);
        Mix(h, uint64_t(t.scroll) << 32 | uint32_t(t.hscroll));
        Mix(h, t.caret);
        Mix(h, t.selectionBegin);
        Mix(h, t.selectionEnd);
        for (int v : {t.bounds.xMin, t.bounds.xMax, t.bounds.yMin, t.bounds.yMax})
            Mix(h, uint32_t(v));
    }
    const core::DisplayList* children = nullptr;
    if (obj.button) {
        Mix(h, obj.button->shown);
        children = &obj.button->children;
    } else if (obj.sprite) {
        if (obj.sprite->Drawing()) {
            Mix(h, ShapeSignature(obj.sprite->Drawing()->shape));
        }
        children = &obj.sprite->Objects();
    }
    if (children && nesting < kMaxNesting) {
        for (const auto& [depth, child] : *children) {
            Mix(h, depth);
            Mix(h, child.instanceId);
            const swf::Matrix& m = child.matrix;
            for (double v : {m.a, m.b, m.c, m.d, m.tx, m.ty})
                MixDouble(h, v);
            const swf::ColorTransform& c = child.colorTransform;
            for (int v : {c.rMul, c.gMul, c.bMul, c.aMul, c.rAdd, c.gAdd, c.bAdd, c.aAdd})
                Mix(h, uint32_t(v));
            Mix(h, ContentSignature(dict, child, nesting + 1));
        }
    }
    return h;
}

// Bounds in device space of everything the object may paint under placed. Bitmaps, video and
// bitmap characters use their pixel size times 20. Buttons and sprites unite their children, text
// unites its laid-out box with its field rectangle, and shapes use their paths. Declared bounds
// are added for drawings, shapes, morphs and static text. A scroll rectangle shifts the content
// and cuts it, and filters widen the result last.
QRectF DamageTracker::ContentBounds(const core::DisplayObject& obj, const QTransform& placed,
                                    int nesting) {
    if (nesting > kMaxNesting)
        return {};
    // A scroll rectangle moves the content under it and shows nothing beyond it.
    const QTransform m =
        obj.scrollRect
            ? QTransform::fromTranslate(-obj.scrollRect->x * 20, -obj.scrollRect->y * 20) * placed
            : placed;
    QRectF out;
    // The bounds a movie declares may lie beyond what its paths reach; effects drawn as a
    // layer (and opaque backgrounds) take the declared ones.
    auto declared = [&](const swf::Rect& r) {
        // A rectangle whose max lies below its min adds nothing.
        if (r.xMax >= r.xMin && r.yMax >= r.yMin)
            out |= Grown(Finite(m.mapRect(QRectF(r.xMin, r.yMin, double(r.xMax) - r.xMin,
                                                 double(r.yMax) - r.yMin))),
                         kMargin);
    };
    auto children = [&](const core::DisplayList& list) {
        for (const auto& [depth, child] : list)
            if (child.visible || child.scriptMask)
                out |= ContentBounds(child, ToTransform(child.matrix) * m, nesting + 1);
    };
    const core::Character* c = dict_->Find(obj.characterId);
    if (obj.bitmap) {
        out = Grown(
            Finite(m.mapRect(QRectF(0, 0, obj.bitmap->width * 20.0, obj.bitmap->height * 20.0))),
            kMargin);
    } else if (obj.video) {
        const auto& stream = obj.video->Stream();
        out = Grown(Finite(m.mapRect(QRectF(0, 0, stream.width * 20.0, stream.height * 20.0))),
                    kMargin);
    } else if (obj.button) {
        children(obj.button->children);
    } else if (obj.editText) {
        TextFonts fonts(*dict_, *cache_);
        const QRectF box = LayOutEditText(*obj.editText, fonts).bounds;
        const QRectF own(obj.editText->bounds.xMin, obj.editText->bounds.yMin,
                         obj.editText->bounds.xMax - obj.editText->bounds.xMin,
                         obj.editText->bounds.yMax - obj.editText->bounds.yMin);
        out = Grown(Finite(m.mapRect(box | own)), kMargin);
    } else if (obj.sprite) {
        if (const auto& drawing = obj.sprite->Drawing()) {
            out = ShapeBounds(cache_->Drawing(*drawing, ShapeSignature(drawing->shape)), m);
            declared(drawing->bounds);
        }
        children(obj.sprite->Objects());
    } else if (!c) {
        return {};
    } else if (auto* shape = std::get_if<swf::DefineShape>(c)) {
        out = ShapeBounds(cache_->Shape(obj.characterId, *shape), m);
        declared(shape->bounds);
    } else if (auto* morph = std::get_if<swf::DefineMorphShape>(c)) {
        out = ShapeBounds(cache_->Morph(obj.characterId, *morph, obj.ratio), m);
        declared(morph->startBounds);
        declared(morph->endBounds);
    } else if (auto* text = std::get_if<swf::DefineText>(c)) {
        out = TextBounds(*dict_, *cache_, *text, m);
        declared(text->bounds);
    } else if (const QImage* image = cache_->Bitmap(obj.characterId)) {
        out = Grown(Finite(m.mapRect(QRectF(0, 0, image->width() * 20.0, image->height() * 20.0))),
                    kMargin);
    }
    // The cut uses placed, not m, because the visible window stays where the object is placed
    // while its content scrolls.
    if (obj.scrollRect)
        out &= Grown(Finite(placed.mapRect(
                         QRectF(0, 0, obj.scrollRect->width * 20, obj.scrollRect->height * 20))),
                     kMargin);
    return EffectBounds(obj, out, filterScale_);
}

// Visits one display list in depth order. Masks opened in this list feed two values: masked, a
// hash that every masked object mixes into its signature, and inside, the rectangle its damage is
// cut to. Objects whose effects take in all their content are noted as one record. Plain buttons
// and sprites are descended into, so only the children that changed are damaged.
void DamageTracker::Walk(const core::DisplayList& list, const QTransform& matrix, const ColorXf& cx,
                         uint64_t parentKey, uint64_t maskHash, const QRectF& clip, int nesting) {
    if (nesting >= kMaxNesting)
        return;
    struct Mask {
        uint16_t clipDepth;
        uint64_t hash;
        QRectF bounds;
    };
    std::vector<Mask> masks; // this list's masks, still open
    uint64_t masked = maskHash;
    QRectF inside = clip; // objects under masks change pixels only inside them
    for (const auto& entry : list) {
        // Named, not bound: the lambdas below capture them.
        const uint16_t depth = entry.first;
        const core::DisplayObject& obj = entry.second;
        const size_t open = masks.size();
        // A mask covers depths up to its clipDepth. One at depth 1 with clipDepth 5 covers depths
        // 2 to 5 and closes at depth 6, after which masked and inside are rebuilt from the masks
        // still open.
        std::erase_if(masks, [&](const Mask& k) { return k.clipDepth < depth; });
        if (masks.size() != open) {
            masked = maskHash;
            inside = clip;
            for (const Mask& k : masks) {
                Mix(masked, k.hash);
                inside &= k.bounds;
            }
        }
        // Built from the parent key, depth, instance and character, so the same object finds its
        // record again in the next frame.
        uint64_t key = parentKey;
        Mix(key, depth);
        Mix(key, obj.instanceId);
        Mix(key, obj.characterId);
        const QTransform m = ToTransform(obj.matrix) * matrix;
        if (obj.scriptMask) {
            // Not drawn, but it cuts what the clips it masks show (hidden or not), anywhere.
            uint64_t signature = ContentSignature(obj, nesting);
            MixMatrix(signature, m);
            Note(key, signature, [&] { return ContentBounds(obj, m, nesting); });
            continue;
        }
        if (!obj.visible)
            continue;
        const ColorXf c = ColorXf::From(obj.colorTransform).Then(cx);
        // Masks, and objects whose effects take in all they hold, change as a whole.
        const bool whole = obj.clipDepth > 0 || !obj.filters.empty() || obj.blendMode > 1 ||
                           obj.cacheAsBitmap || obj.scrollRect || obj.opaqueBackground ||
                           obj.maskedBy || obj.bitmap;
        if (whole) {
            uint64_t signature = ContentSignature(obj, nesting);
            MixMatrix(signature, m);
            // For a mask, only content and matrix enter the signature, and an invisible colour
            // transform does not skip it.
            if (obj.clipDepth == 0) {
                if (IsInvisible(c))
                    continue;
                MixColor(signature, c);
                Mix(signature, masked);
            }
            if (obj.clipDepth > 0) {
                const QRectF bounds =
                    Note(key, signature, [&] { return ContentBounds(obj, m, nesting); });
                // Everything under this mask mixes key ^ signature into its own signature, so a
                // change to the mask's content or place damages all it masks. The mask's own
                // bounds are not cut to inside.
                masks.push_back({obj.clipDepth, key ^ signature, bounds});
                Mix(masked, key ^ signature);
                inside &= bounds;
            } else {
                Note(key, signature,
                     [&] { return ContentBounds(obj, m, nesting).intersected(inside); });
            }
            continue;
        }
        if (IsInvisible(c))
            continue;
        // What an object's placement contributes: its matrix, combined colour and the masks over
        // it.
        uint64_t placed = 0;
        MixMatrix(placed, m);
        MixColor(placed, c);
        Mix(placed, masked);
        // A button is not noted itself; only its children are.
        if (obj.button) {
            Walk(obj.button->children, m, c, key, masked, inside, nesting + 1);
            continue;
        }
        if (obj.sprite) {
            if (obj.sprite->Drawing()) {
                const uint64_t drawn = ShapeSignature(obj.sprite->Drawing()->shape);
                uint64_t signature = placed;
                Mix(signature, drawn);
                // A distinct key keeps the sprite's drawing apart from records keyed for the
                // sprite itself.
                uint64_t drawingKey = key;
                Mix(drawingKey, 0xD4A3);
                Note(drawingKey, signature, [&] {
                    return ShapeBounds(cache_->Drawing(*obj.sprite->Drawing(), drawn), m)
                        .intersected(inside);
                });
            }
            // A sprite that also holds text is noted as a whole below instead of being walked.
            if (!obj.editText) {
                Walk(obj.sprite->Objects(), m, c, key, masked, inside, nesting + 1);
                continue;
            }
        }
        uint64_t signature = ContentSignature(obj, nesting);
        Mix(signature, placed);
        Note(key, signature, [&] { return ContentBounds(obj, m, nesting).intersected(inside); });
    }
}

// Each level gets its own key, advanced by a fixed constant after each level, so equal depths in
// different levels do not share records. On the first call, or when the canvas changes, every
// object is still recorded, but the whole canvas is returned.
std::vector<QRect> DamageTracker::Update(const core::Dictionary& dict, CharacterCache& cache,
                                         std::span<const StageLevel> levels,
                                         const QTransform& stage, const QRect& canvas) {
    dict_ = &dict;
    cache_ = &cache;
    filterScale_ = MaxScale(stage) * 20;
    const bool whole = !valid_ || canvas != canvas_;
    canvas_ = canvas;
    valid_ = true;
    damage_.clear();
    next_.clear();
    uint64_t levelKey = 0x2545F4914F6CDD1Dull;
    for (const StageLevel& level : levels) {
        if (const swf::DefineShape* drawing = level.drawing) {
            const uint64_t drawn = ShapeSignature(drawing->shape);
            uint64_t signature = drawn;
            MixMatrix(signature, stage);
            uint64_t drawingKey = levelKey;
            Mix(drawingKey, 0xD4A3);
            Note(drawingKey, signature,
                 [&] { return ShapeBounds(cache_->Drawing(*drawing, drawn), stage); });
        }
        if (level.objects)
            Walk(*level.objects, stage, ColorXf{}, levelKey, 0, QRectF(-1e9, -1e9, 2e9, 2e9), 0);
        Mix(levelKey, 0x1E7E1);
    }
    // What is left of the last frame is gone from this one.
    for (const auto& [key, record] : last_)
        Damage(record.bounds);
    last_.swap(next_);
    next_.clear();
    if (whole)
        return canvas.isEmpty() ? std::vector<QRect>{} : std::vector<QRect>{canvas};

    std::vector<QRect> areas;
    for (const QRectF& d : damage_) {
        const QRectF inside = d.intersected(QRectF(canvas));
        if (!inside.isEmpty())
            areas.push_back(inside.toAlignedRect().intersected(canvas));
    }
    // Overlapping areas become one; beyond kMaxAreas the two whose union adds the least
    // are joined, until few enough are left.
    auto area = [](const QRect& r) { return int64_t(r.width()) * r.height(); };
    // The scan restarts after every join, because a grown area may now overlap ones already
    // passed.
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < areas.size() && !merged; ++i)
            for (size_t j = i + 1; j < areas.size() && !merged; ++j)
                if (areas[i].intersects(areas[j])) {
                    areas[i] |= areas[j];
                    areas.erase(areas.begin() + j);
                    merged = true;
                }
        if (!merged && areas.size() > kMaxAreas) {
            size_t bi = 0, bj = 1;
            int64_t best = INT64_MAX;
            for (size_t i = 0; i < areas.size(); ++i)
                for (size_t j = i + 1; j < areas.size(); ++j) {
                    // Added area of a join: two 10x10 areas 10 pixels apart in a row unite to
                    // 30x10, so the cost is 300 - 100 - 100 = 100.
                    const int64_t cost =
                        area(areas[i] | areas[j]) - area(areas[i]) - area(areas[j]);
                    if (cost < best) {
                        best = cost;
                        bi = i;
                        bj = j;
                    }
                }
            areas[bi] |= areas[bj];
            areas.erase(areas.begin() + bj);
            merged = true;
        }
    }
    return areas;
}

} // namespace render
