// The display properties of SWF 8 clips that scripts set and the renderer draws:
// opaqueBackground, scrollRect, setMask and attachBitmap (blendMode and cacheAsBitmap live
// with the filters).

#include "engine/core/DisplayList.h"
#include "engine/core/Timeline.h"
#include "engine/core/avm1/BitmapData.h"
#include "engine/core/avm1/Geom.h"
#include "engine/core/avm1/Runtime.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace core::avm1 {

namespace {

DisplayObject* ObjectOfSelf(Runtime& rt, const Value& self) {
    Timeline* clip = rt.ClipOf(self);
    return clip ? rt.ObjectOf(*clip) : nullptr;
}

// A clip property backed by its display object.
void ClipProperty(Runtime& rt, const char* name, Value (*get)(Runtime&, DisplayObject&),
              void (*set)(Runtime&, DisplayObject&, const Value&)) {
    struct Fns {
        Value (*get)(Runtime&, DisplayObject&);
        void (*set)(Runtime&, DisplayObject&, const Value&);
    };
    const Fns fns{get, set};
    rt.DefineAccessor(
        rt.clipProto, name,
        [fns](Runtime& rt, const Value& self, Args) -> Value {
            DisplayObject* o = ObjectOfSelf(rt, self);
            return o ? fns.get(rt, *o) : Value();
        },
        [fns](Runtime& rt, const Value& self, Args args) -> Value {
            if (DisplayObject* o = ObjectOfSelf(rt, self))
                fns.set(rt, *o, Arg(args, 0));
            return Value();
        });
}

// Every clip's display object below `timeline`, for `visit` (which may change it).
template <typename Visit>
void ForEachClip(Runtime& rt, Timeline& timeline, Visit&& visit, int nesting = 0) {
    if (nesting > 64)
        return;
    for (const auto& [depth, child] : timeline.Objects())
        if (Timeline* sprite = child.sprite.get()) {
            if (DisplayObject* o = rt.ObjectOf(*sprite))
                visit(*o);
            ForEachClip(rt, *sprite, visit, nesting + 1);
        }
}

// A mask masks one clip and a clip has one mask: links that a new one replaces are undone,
// and a mask that no longer masks anything shows again.
void Unlink(Runtime& rt, DisplayObject& maskee, uint64_t mask) {
    Timeline* root = rt.RootTimeline();
    if (!root)
        return;
    const uint64_t oldMask = maskee.maskedBy;
    ForEachClip(rt, *root, [&](DisplayObject& o) {
        if (mask && o.maskedBy == mask && &o != &maskee)
            o.maskedBy = 0;
        if (oldMask && o.instanceId == oldMask)
            o.scriptMask = false;
    });
    if (auto it = rt.textFields.find(oldMask); oldMask && it != rt.textFields.end())
        if (DisplayObject* field = rt.TextFieldOf(Value(it->second.object)))
            field->scriptMask = false;
    maskee.maskedBy = 0;
}

} // namespace

void InstallDisplay(Runtime& rt) {
    ClipProperty(
        rt, "opaqueBackground",
        [](Runtime&, DisplayObject& o) -> Value {
            return o.opaqueBackground ? Value(*o.opaqueBackground) : Value();
        },
        [](Runtime& rt, DisplayObject& o, const Value& v) {
            if (v.IsNullish()) {
                o.opaqueBackground.reset();
                return;
            }
            const double n = rt.ToNumber(v);
            if (std::isnan(n))
                o.opaqueBackground.reset();
            else
                o.opaqueBackground = ToUint32(n) & 0xFFFFFF;
        });
    ClipProperty(
        rt, "scrollRect",
        [](Runtime& rt, DisplayObject& o) -> Value {
            if (!o.scrollRect)
                return Value();
            const auto& r = *o.scrollRect;
            return NewRectangle(rt, r.x, r.y, r.width, r.height);
        },
        [](Runtime& rt, DisplayObject& o, const Value& v) {
            double x, y, w, h;
            if (!v.IsObject() || !ReadRect(rt, v, x, y, w, h) || !std::isfinite(x) ||
                !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h)) {
                o.scrollRect.reset();
                return;
            }
            o.scrollRect = DisplayObject::ScrollRect{x, y, std::max(0.0, w), std::max(0.0, h)};
        });

    // setMask(clip): the clip's shape masks this one and is no longer drawn itself;
    // setMask(null) undoes it. A name is looked up as a target path, then as a variable of
    // the clip's parent. True when done, false when the mask is not found.
    rt.DefineMethod(rt.clipProto, "setMask", [](Runtime& rt, const Value& self, Args args) -> Value {
        Timeline* clip = rt.ClipOf(self);
        DisplayObject* o = clip ? rt.ObjectOf(*clip) : nullptr;
        if (!o || args.empty())
            return Value();
        const Value v = args[0];
        if (v.IsNullish()) {
            Unlink(rt, *o, 0);
            return Value(true);
        }
        Timeline* maskClip = v.IsObject() ? rt.ClipOf(v) : nullptr;
        if (!maskClip && !v.IsObject()) {
            const std::string name = rt.ToString(v);
            Timeline* parent = clip->Parent() ? clip->Parent() : clip;
            maskClip = rt.ResolvePath(parent, name);
            if (!maskClip)
                maskClip = rt.ResolvePath(clip, name);
            if (!maskClip)
                maskClip = rt.ClipOf(rt.GetMember(Value(rt.ClipObject(*parent)), name));
        }
        DisplayObject* mask = maskClip ? rt.ObjectOf(*maskClip) : nullptr;
        if (!mask && v.IsObject())
            mask = rt.TextFieldOf(v); // a text field masks with its glyphs
        if (!mask || mask == o)
            return Value(false);
        // A mask of the timeline (clip depth) stays what the timeline made it.
        if (o->clipDepth || mask->clipDepth)
            return Value(true);
        Unlink(rt, *o, mask->instanceId);
        o->maskedBy = mask->instanceId;
        mask->scriptMask = true;
        return Value(true);
    });

    // attachBitmap(bitmapData, depth, pixelSnapping, smoothing): an object showing the bitmap.
    rt.DefineMethod(rt.clipProto, "attachBitmap",
                    [](Runtime& rt, const Value& self, Args args) -> Value {
                        Timeline* parent = rt.ClipOf(self);
                        std::shared_ptr<BitmapPixels> pixels = BitmapPixelsOf(Arg(args, 0));
                        if (!parent || !pixels || args.size() < 2)
                            return Value();
                        Timeline* made = rt.PlaceClip(*parent, 0, rt.ToInt(args[1]), "");
                        DisplayObject* o = made ? rt.ObjectOf(*made) : nullptr;
                        if (!o)
                            return Value();
                        o->bitmap = pixels;
                        o->bitmapSmoothing = rt.ToBoolean(Arg(args, 3));
                        return Value();
                    });
}

} // namespace core::avm1
