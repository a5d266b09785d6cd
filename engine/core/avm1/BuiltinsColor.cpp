// The Color class of SWF 5: a handle on a clip's colour transform, found again through its
// `target` (a clip or a path) on every call.

#include "engine/core/avm1/Runtime.h"

#include "engine/core/DisplayList.h"
#include "engine/core/Timeline.h"

namespace core::avm1 {

namespace {

constexpr uint8_t kFixed = PropFlag::DontEnum | PropFlag::DontDelete | PropFlag::ReadOnly;

// Finds the Color's target (a clip or button, or a path, or an object whose text is a path)
// once per call; false when there is none. `object` stays null for the root, which has no transform.
bool ColorTarget(Runtime& rt, const Value& self, DisplayObject*& object) {
    object = nullptr;
    Value target = rt.GetMember(self, "target");
    if (target.IsUndefined())
        return false;
    if (DisplayObject* button = rt.ButtonOf(target)) {
        object = button; // a button has a colour transform as a clip has
        return true;
    }
    Timeline* clip = rt.ClipOf(target);
    if (!clip) {
        // A path names a clip; an empty one names none.
        Timeline* root = rt.RootTimeline();
        std::string path = rt.ToString(target);
        clip = root && !path.empty() ? rt.ResolvePath(root, path) : nullptr;
    }
    if (!clip)
        return false;
    object = rt.ObjectOf(*clip);
    return true;
}

int16_t Wrap16(double v) {
    return int16_t(uint16_t(uint32_t(ToInt32(v)) & 0xFFFF));
}

} // namespace

void InstallColor(Runtime& rt) {
    Object* proto = rt.NewObject();
    Object* color = rt.NewClass(
        [](Runtime& rt, const Value& self, Args args) -> Value {
            if (Object* o = self.Obj())
                o->Define("target", Arg(args, 0), rt.Caseless(), kFixed);
            return self;
        },
        proto);
    rt.DefineBuiltin(rt.global, "Color", Value(color));

    rt.DefineBuiltin(
        proto, "getRGB", Value(rt.NewFunction([](Runtime& rt, const Value& self, Args) -> Value {
            DisplayObject* o = nullptr;
            if (!ColorTarget(rt, self, o))
                return Value();
            swf::ColorTransform c = o ? o->colorTransform : swf::ColorTransform{};
            return Value(double(c.rAdd << 16 | c.gAdd << 8 | c.bAdd));
        })),
        kFixed);
    rt.DefineBuiltin(
        proto, "getTransform",
        Value(rt.NewFunction([](Runtime& rt, const Value& self, Args) -> Value {
            DisplayObject* o = nullptr;
            if (!ColorTarget(rt, self, o))
                return Value();
            swf::ColorTransform c = o ? o->colorTransform : swf::ColorTransform{};
            Object* out = rt.NewObject();
            Value v(out);
            rt.SetMember(v, "ra", Value(c.rMul / 256.0 * 100));
            rt.SetMember(v, "ga", Value(c.gMul / 256.0 * 100));
            rt.SetMember(v, "ba", Value(c.bMul / 256.0 * 100));
            rt.SetMember(v, "aa", Value(c.aMul / 256.0 * 100));
            rt.SetMember(v, "rb", Value(double(c.rAdd)));
            rt.SetMember(v, "gb", Value(double(c.gAdd)));
            rt.SetMember(v, "bb", Value(double(c.bAdd)));
            rt.SetMember(v, "ab", Value(double(c.aAdd)));
            return v;
        })),
        kFixed);
    rt.DefineBuiltin(
        proto, "setRGB", Value(rt.NewFunction([](Runtime& rt, const Value& self, Args args) {
            DisplayObject* o = nullptr;
            if (ColorTarget(rt, self, o) && o) {
                int32_t rgb = rt.ToInt(Arg(args, 0));
                swf::ColorTransform& c = o->colorTransform;
                c.rMul = c.gMul = c.bMul = 0;
                c.rAdd = int16_t((rgb >> 16) & 0xFF);
                c.gAdd = int16_t((rgb >> 8) & 0xFF);
                c.bAdd = int16_t(rgb & 0xFF);
                o->scripted = true;
            }
            return Value();
        })),
        kFixed);
    rt.DefineBuiltin(
        proto, "setTransform",
        Value(rt.NewFunction([](Runtime& rt, const Value& self, Args args) -> Value {
            DisplayObject* o = nullptr;
            ColorTarget(rt, self, o);
            Object* t = rt.ToObject(Arg(args, 0));
            if (!o || !t)
                return Value();
            swf::ColorTransform& c = o->colorTransform;
            Value tv(t);
            // Only the object's own fields count; the prototype's are ignored.
            auto mul = [&](const char* name, int16_t& out) {
                if (rt.HasOwnProperty(t, name))
                    out = Wrap16(rt.ToNumber(rt.GetMember(tv, name)) * 256.0 / 100.0);
            };
            auto add = [&](const char* name, int16_t& out) {
                if (rt.HasOwnProperty(t, name))
                    out = Wrap16(rt.ToNumber(rt.GetMember(tv, name)));
            };
            mul("ra", c.rMul);
            mul("ga", c.gMul);
            mul("ba", c.bMul);
            mul("aa", c.aMul);
            add("rb", c.rAdd);
            add("gb", c.gAdd);
            add("bb", c.bAdd);
            add("ab", c.aAdd);
            o->scripted = true;
            return Value();
        })),
        kFixed);
}

} // namespace core::avm1
