// Buttons as script objects: the Button class, the object of each placed button (found by
// instance name on its parent, from SWF 6 on), its display properties (_x, _width, _name...)
// and the button properties (enabled, useHandCursor, trackAsMenu, _focusrect...).

#include "engine/core/Buttons.h"
#include "engine/core/Input.h"
#include "engine/core/Movie.h"
#include "engine/core/Timeline.h"
#include "engine/core/avm1/Runtime.h"

#include <algorithm>
#include <cmath>

namespace core::avm1 {

std::optional<swf::Rect> CharacterBounds(Movie& movie, const DisplayObject& object); // Clips.cpp

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kDepthOffset = 16384; // script depth 0 is display depth 16384

// Compares instance names without regard to case; the length test turns most mismatches away
// before both strings are lowered.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ToLower(a) == ToLower(b);
}

// A rotated or skewed rectangle is no longer axis-aligned, so all four corners go through the
// matrix and the box around them is taken. For example, 0..100 by 0..50 under a 90° turn (a=0,
// b=1, c=-1, d=0) gives x -50..0 and y 0..100.
swf::Rect Transform(const swf::Rect& r, const swf::Matrix& m) {
    double xs[4] = {double(r.xMin), double(r.xMax), double(r.xMin), double(r.xMax)};
    double ys[4] = {double(r.yMin), double(r.yMin), double(r.yMax), double(r.yMax)};
    // The sentinels make the first corner set all four extremes.
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (int i = 0; i < 4; ++i) {
        double x = m.a * xs[i] + m.c * ys[i] + m.tx;
        double y = m.b * xs[i] + m.d * ys[i] + m.ty;
        x0 = std::min(x0, x), x1 = std::max(x1, x);
        y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    // Minimums are floored and maximums ceiled, so the integer box never cuts off part of the
    // exact one.
    return {int32_t(std::floor(x0)), int32_t(std::ceil(x1)), int32_t(std::floor(y0)),
            int32_t(std::ceil(y1))};
}

// The button's shown records in its own space.
std::optional<swf::Rect> ButtonBounds(Movie& movie, const DisplayObject& object) {
    // This stays empty until a record has bounds, and the first such record seeds it, so the
    // origin is never pulled into the union; with no measurable record the result is empty.
    std::optional<swf::Rect> bounds;
    for (const auto& [depth, child] : object.button->children) {
        std::optional<swf::Rect> b = CharacterBounds(movie, child);
        if (!b)
            continue;
        // Record bounds are in the record's own space; its matrix brings them into the button's
        // space before the union.
        swf::Rect r = Transform(*b, child.matrix);
        if (!bounds) {
            bounds = r;
            continue;
        }
        bounds->xMin = std::min(bounds->xMin, r.xMin);
        bounds->xMax = std::max(bounds->xMax, r.xMax);
        bounds->yMin = std::min(bounds->yMin, r.yMin);
        bounds->yMax = std::max(bounds->yMax, r.yMax);
    }
    return bounds;
}

// Yields the button definition of the object's character, or null when the id is unknown or names
// another kind of character.
const swf::DefineButton* Definition(Movie& movie, const DisplayObject& object) {
    const Character* c = movie.Characters().Find(object.characterId);
    return c ? std::get_if<swf::DefineButton>(c) : nullptr;
}

// The placed button together with the timeline it sits on; truth tests only the object, and parent
// stays null when the lookup fails.
struct ButtonRef {
    Timeline* parent = nullptr;
    DisplayObject* object = nullptr;
    explicit operator bool() const { return object != nullptr; }
};

ButtonRef Button(Runtime& rt, const Value& self) {
    ButtonRef ref;
    ref.object = rt.ButtonOf(self, &ref.parent);
    return ref;
}

} // namespace

// Keeps one script object per button instance id, so repeated lookups give the same object. A slot
// without an object is refilled, and the parent id is refreshed on every call so ButtonOf searches
// the timeline the button was last reached through. Without the registered prototype the object
// falls back to the plain object prototype.
Object* Runtime::ButtonObject(Timeline& parent, DisplayObject& object) {
    auto [it, inserted] = buttons.try_emplace(object.instanceId);
    if (inserted || !it->second.object) {
        auto proto = nativeRoots.find("Button.prototype");
        Object* o = NewObject(proto != nativeRoots.end() ? proto->second : objectProto);
        o->kind = ObjectKind::Button;
        o->clipId = object.instanceId;
        it->second = {o, parent.InstanceId()};
    }
    it->second.parentId = parent.InstanceId();
    return it->second.object;
}

// Resolves only while every link holds: a button-kind object with an id, a cached entry, a parent
// timeline that still exists and an object there with that id and button state. Otherwise it gives
// null, and parentOut is written only on success.
DisplayObject* Runtime::ButtonOf(const Value& value, Timeline** parentOut) {
    Object* o = value.Obj();
    if (!o || o->kind != ObjectKind::Button || !o->clipId)
        return nullptr;
    auto it = buttons.find(o->clipId);
    if (it == buttons.end())
        return nullptr;
    Timeline* parent = movie_.FindTimeline(it->second.parentId);
    if (!parent)
        return nullptr;
    for (auto& [depth, object] : parent->objects_) {
        if (object.instanceId == o->clipId && object.button) {
            if (parentOut)
                *parentOut = parent;
            return &object;
        }
    }
    return nullptr;
}

// Takes the first button in the parent's object order whose name matches without regard to case;
// an empty name matches nothing.
Object* Runtime::ButtonChild(Timeline& parent, std::string_view name) {
    if (name.empty())
        return nullptr;
    for (auto& [depth, object] : parent.objects_)
        if (object.button && SameName(object.name, name))
            // SWF 5 buttons are no objects: their name leads to the clip that holds them.
            return version_ >= 6 ? ButtonObject(parent, object) : ClipObject(parent);
    return nullptr;
}

namespace {
// The record of `button`'s state (or of a button among its records) that shows `clip`, with
// the button whose record it is.
DisplayObject* FindButtonRecord(DisplayObject& button, const Timeline& clip,
                                DisplayObject** holder, int nesting = 0) {
    // The nesting cap lets the search go at most five levels deep, levels 0 through 4. Holder is
    // written only on a match, and it names the innermost button whose record shows the clip.
    if (!button.button || nesting > 4)
        return nullptr;
    for (auto& [depth, child] : button.button->children) {
        if (child.sprite.get() == &clip) {
            *holder = &button;
            return &child;
        }
        if (DisplayObject* found = FindButtonRecord(child, clip, holder, nesting + 1))
            return found;
    }
    return nullptr;
}
} // namespace

// Searches every object on the clip's parent timeline and gives the button owning the record;
// ButtonRecordOf below gives the record itself.
DisplayObject* Runtime::ButtonHolding(Timeline& clip) {
    DisplayObject* holder = nullptr;
    if (Timeline* parent = clip.Parent())
        for (auto& [depth, object] : parent->objects_)
            if (FindButtonRecord(object, clip, &holder))
                return holder;
    return nullptr;
}

DisplayObject* Runtime::ButtonRecordOf(Timeline& clip) {
    DisplayObject* holder = nullptr;
    if (Timeline* parent = clip.Parent())
        for (auto& [depth, object] : parent->objects_)
            if (DisplayObject* found = FindButtonRecord(object, clip, &holder))
                return found;
    return nullptr;
}

// In slash form a root base is dropped before joining, so parent "/" and name "b" give "/b", and
// "/a" gives "/a/b". The dot form is cached in clipPath, which is what a button that no longer
// resolves reports; its slash form is then empty.
std::string Runtime::ButtonPath(Object* button, bool slash) {
    Timeline* parent = nullptr;
    DisplayObject* object = ButtonOf(Value(button), &parent);
    if (!object)
        return slash ? "" : button->clipPath;
    std::string base = TargetPath(*parent, slash);
    if (slash)
        return (base == "/" ? "" : base) + "/" + object->name;
    std::string path = base + "." + object->name;
    button->clipPath = path;
    return path;
}

// Entries whose button no longer resolves are erased, and the survivors are marked so their script
// objects outlive collection. Erasing uses the iterator that erase returns, so the walk can go on.
void Runtime::MarkButtons() {
    for (auto it = buttons.begin(); it != buttons.end();) {
        if (!ButtonOf(Value(it->second.object))) {
            it = buttons.erase(it);
            continue;
        }
        Mark(it->second.object);
        ++it;
    }
}

// Handlers run in the table's order, not the order the events happened, one call for each set flag
// whose member is a function. Nothing runs before SWF 6 or once the runtime has aborted.
void Runtime::RunButtonEvent(uint64_t parentId, uint64_t buttonId, uint32_t flags) {
    namespace E = swf::ClipEvent;
    static constexpr std::pair<uint32_t, const char*> kMethods[] = {
        {E::Press, "onPress"},         {E::Release, "onRelease"},
        {E::ReleaseOutside, "onReleaseOutside"}, {E::RollOver, "onRollOver"},
        {E::RollOut, "onRollOut"},     {E::DragOver, "onDragOver"},
        {E::DragOut, "onDragOut"},     {E::KeyDown, "onKeyDown"},
        {E::KeyUp, "onKeyUp"},
    };
    Timeline* parent = movie_.FindTimeline(parentId);
    if (!parent || aborted_ || version_ < 6)
        return;
    auto it = std::find_if(parent->objects_.begin(), parent->objects_.end(),
                           [&](const auto& entry) { return entry.second.instanceId == buttonId; });
    if (it == parent->objects_.end() || !it->second.button)
        return;
    // Going through ButtonObject makes the handlers see the same object scripts already hold for
    // this button.
    Value button(ButtonObject(*parent, it->second));
    try {
        for (auto [flag, name] : kMethods) {
            if (!(flags & flag))
                continue;
            Value method = GetMember(button, name);
            if (Object* fn = method.Obj(); fn && fn->IsFunction())
                Call(method, button, {});
        }
    } catch (const ScriptThrow&) {
    } catch (const ScriptAbort& abort) {
        ReportError(abort.reason);
        aborted_ = true;
    }
}

// ---- Display properties --------------------------------------------------------------------

std::optional<Value> Runtime::GetButtonProperty(Object* button, std::string_view rawName) {
    // Child sprites are matched before any property, so a child named like one of the properties
    // below wins. Names without an underscore then yield no value.
    Timeline* parent = nullptr;
    DisplayObject* object = ButtonOf(Value(button), &parent);
    if (!object || rawName.empty())
        return std::nullopt;
    // The sprites of the state on show, by instance name.
    for (auto& [depth, child] : object->button->children)
        if (child.sprite && SameName(child.name, rawName))
            return Value(ClipObject(*child.sprite));
    if (rawName[0] != '_')
        return std::nullopt;
    // Lowered so "_X" and "_x" reach the same branch.
    std::string name = ToLower(rawName);
    if (name == "_root" || name == "_level0")
        return GetClipProperty(*parent, name);
    const swf::Matrix& m = object->matrix;
    // Positions are stored in twips: tx 200 reads as 10.
    if (name == "_x")
        return Value(m.tx / 20.0);
    if (name == "_y")
        return Value(m.ty / 20.0);
    // The length of the column (a, b) is independent of rotation: a=0 and b=1 still read 100.
    if (name == "_xscale")
        return Value(std::sqrt(m.a * m.a + m.b * m.b) * 100);
    if (name == "_yscale")
        return Value(std::sqrt(m.c * m.c + m.d * m.d) * 100);
    // aMul 256 is full opacity: 256 reads 100, 128 reads 50.
    if (name == "_alpha")
        return Value(object->colorTransform.aMul / 256.0 * 100);
    if (name == "_visible")
        return Value(object->visible);
    if (name == "_width" || name == "_height") {
        // The button's own box goes through its matrix into parent space and is read in pixels;
        // with no measurable record the size is 0.
        std::optional<swf::Rect> b = ButtonBounds(movie_, *object);
        if (!b)
            return Value(0.0);
        swf::Rect r = Transform(*b, m);
        return Value((name == "_width" ? r.xMax - r.xMin : r.yMax - r.yMin) / 20.0);
    }
    if (name == "_rotation")
        return Value(std::atan2(m.b, m.a) * 180 / kPi);
    if (name == "_target")
        return Value(ButtonPath(button, true));
    if (name == "_name")
        return Value(object->name);
    if (name == "_parent")
        return Value(ClipObject(*parent));
    if (name == "_url")
        return Value(movie_.Url());
    if (name == "_focusrect") {
        const std::optional<bool>& rect = object->button->focusRect;
        return rect ? Value(*rect) : Value::Null();
    }
    if (name == "_highquality")
        return Value(1.0);
    if (name == "_quality")
        return Value("HIGH");
    if (name == "_soundbuftime")
        return Value(5.0);
    if (name == "_xmouse" || name == "_ymouse") {
        // The parent's mouse position in twips is mapped through the inverted matrix into button
        // space and rounded to whole pixels. A matrix that can't be inverted, such as zero scale,
        // reads 0.
        double x = ToNumber(*GetClipProperty(*parent, "_xmouse")) * 20;
        double y = ToNumber(*GetClipProperty(*parent, "_ymouse")) * 20;
        swf::Matrix inverse;
        if (!Invert(m, inverse))
            return Value(0.0);
        double lx, ly;
        Apply(inverse, x, y, lx, ly);
        return Value(std::round((name == "_xmouse" ? lx : ly) / 20));
    }
    return std::nullopt;
}

bool Runtime::SetButtonProperty(Object* button, std::string_view rawName, const Value& value) {
    // Returns true for every listed name, even ones it ignores such as _target or a NaN number, so
    // the caller takes them as handled. It returns false for other names or a button that no
    // longer resolves.
    if (rawName.empty() || rawName[0] != '_')
        return false;
    std::string name = ToLower(rawName);
    DisplayObject* object = ButtonOf(Value(button));
    if (!object)
        return false;
    static const char* const kNames[] = {"_x",        "_y",       "_xscale", "_yscale", "_alpha",
                                         "_visible",  "_width",   "_height", "_rotation",
                                         "_name",     "_target",  "_parent", "_url",
                                         "_xmouse",   "_ymouse",  "_highquality",
                                         "_focusrect", "_quality", "_soundbuftime"};
    if (std::find_if(std::begin(kNames), std::end(kNames),
                     [&](const char* n) { return name == n; }) == std::end(kNames))
        return false;
    // Set for any listed name, before the value is checked.
    object->scripted = true;
    swf::Matrix& m = object->matrix;
    double n = ToNumber(value);
    // NaN and infinite numbers leave the numeric properties unchanged.
    const bool valid = !std::isnan(n) && !std::isinf(n);
    if (name == "_x" && valid) {
        // Rounded to whole twips: 10.03 becomes 200.6 and then 201.
        m.tx = std::round(n * 20);
    } else if (name == "_y" && valid) {
        m.ty = std::round(n * 20);
    } else if ((name == "_xscale" || name == "_yscale") && valid) {
        const bool x = name == "_xscale";
        // The existing angle of the chosen axis is kept and only its length changes. _xscale 50 on
        // an unrotated button gives a=0.5 and b=0; the y axis reads its angle from (-c, d), the
        // convention the _rotation setter writes.
        double rotation = std::atan2(x ? m.b : -m.c, x ? m.a : m.d);
        double scale = n / 100;
        if (x) {
            m.a = scale * std::cos(rotation);
            m.b = scale * std::sin(rotation);
        } else {
            m.c = -scale * std::sin(rotation);
            m.d = scale * std::cos(rotation);
        }
    } else if (name == "_alpha" && valid) {
        // Percent becomes the 256-based multiplier, clamped to int16: 50 gives 128. Values over
        // 100 are kept.
        object->colorTransform.aMul = int16_t(std::clamp(n * 2.56, -32768.0, 32767.0));
    } else if (name == "_visible") {
        object->visible = ToBoolean(value);
        // A hidden object loses the focus at once.
        if (const auto& focus = movie_.Input().focus;
            !object->visible && focus && focus->objectId == object->instanceId)
            SetFocus(std::nullopt);
    } else if ((name == "_width" || name == "_height") && valid && n >= 0) {
        std::optional<swf::Rect> b = ButtonBounds(movie_, *object);
        const bool x = name == "_width";
        // The target is divided by the size of the button's own box. A box 100 px wide with _width
        // 50 gives scale 0.5; a zero-size box or no measurable record leaves the matrix alone.
        double local = b ? (x ? b->xMax - b->xMin : b->yMax - b->yMin) / 20.0 : 0;
        if (local > 0) {
            double scale = n / local;
            double r = x ? std::atan2(m.b, m.a) : std::atan2(-m.c, m.d);
            if (x) {
                m.a = scale * std::cos(r);
                m.b = scale * std::sin(r);
            } else {
                m.c = -scale * std::sin(r);
                m.d = scale * std::cos(r);
            }
        }
    } else if (name == "_rotation" && valid) {
        // Both axis lengths are kept and a, b, c and d are rebuilt from the new angle, so any skew
        // is dropped. fmod keeps the sign: 370 becomes 10, and -30 stays -30.
        double sx = std::sqrt(m.a * m.a + m.b * m.b), sy = std::sqrt(m.c * m.c + m.d * m.d);
        double r = std::fmod(n, 360.0) * kPi / 180;
        m.a = sx * std::cos(r);
        m.b = sx * std::sin(r);
        m.c = -sy * std::sin(r);
        m.d = sy * std::cos(r);
    } else if (name == "_name") {
        // Renaming changes what ButtonChild and the child lookup in GetButtonProperty match from
        // then on.
        object->name = ToString(value);
    } else if (name == "_focusrect") {
        // Null and undefined go back to following the movie's setting.
        if (value.IsNullish())
            object->button->focusRect.reset();
        else
            object->button->focusRect = ToBoolean(value);
    }
    return true;
}

// ---- The Button class ----------------------------------------------------------------------

void InstallButton(Runtime& rt) {
    // The constructor does nothing and returns undefined. The prototype is registered in
    // nativeRoots so that ButtonObject can give it to button objects made after this.
    Object* proto = rt.NewObject();
    Object* ctor = rt.NewClass([](Runtime&, const Value&, Args) -> Value { return Value(); },
                               proto);
    rt.nativeRoots["Button.prototype"] = proto;
    rt.DefineBuiltin(rt.global, "Button", Value(ctor));

    rt.DefineMethod(proto, "getDepth", [](Runtime& rt, const Value& self, Args) -> Value {
        ButtonRef b = Button(rt, self);
        // Scripts see depths shifted down by the offset: display depth 16385 reads 1. A value that
        // isn't a live button gives undefined.
        return b ? Value(double(int(b.object->depth) - kDepthOffset)) : Value();
    });
    rt.DefineAccessor(
        proto, "enabled",
        [](Runtime& rt, const Value& self, Args) -> Value {
            ButtonRef b = Button(rt, self);
            // Reading from a detached button gives undefined, and the setters below ignore it.
            return b ? Value(b.object->button->enabled) : Value();
        },
        [](Runtime& rt, const Value& self, Args args) -> Value {
            if (ButtonRef b = Button(rt, self))
                b.object->button->enabled = rt.ToBoolean(Arg(args, 0));
            return Value();
        });
    rt.DefineAccessor(
        proto, "useHandCursor",
        [](Runtime& rt, const Value& self, Args) -> Value {
            ButtonRef b = Button(rt, self);
            return b ? Value(b.object->button->useHandCursor) : Value();
        },
        [](Runtime& rt, const Value& self, Args args) -> Value {
            if (ButtonRef b = Button(rt, self))
                b.object->button->useHandCursor = rt.ToBoolean(Arg(args, 0));
            return Value();
        });
    // Below SWF 6 the property isn't defined on the prototype at all.
    if (rt.Version() >= 6) {
        rt.DefineAccessor(
            proto, "tabIndex",
            [](Runtime& rt, const Value& self, Args) -> Value {
                ButtonRef b = Button(rt, self);
                return b ? rt.TabIndexOf(b.object->instanceId) : Value();
            },
            [](Runtime& rt, const Value& self, Args args) -> Value {
                if (ButtonRef b = Button(rt, self))
                    rt.SetTabIndex(b.object->instanceId, Arg(args, 0));
                return Value();
            });
        // Unlike a clip's, a button's tabIndex shows in for..in.
        if (Property* p = proto->Find("tabIndex", true))
            p->flags &= uint16_t(~PropFlag::DontEnum);
    }
    rt.DefineAccessor(
        proto, "trackAsMenu",
        [](Runtime& rt, const Value& self, Args) -> Value {
            ButtonRef b = Button(rt, self);
            if (!b)
                return Value();
            // A value set by script overrides the definition's flag; with no definition found it
            // reads false.
            if (b.object->button->trackAsMenu)
                return Value(*b.object->button->trackAsMenu);
            const swf::DefineButton* def = Definition(rt.GetMovie(), *b.object);
            return Value(def && def->trackAsMenu);
        },
        [](Runtime& rt, const Value& self, Args args) -> Value {
            if (ButtonRef b = Button(rt, self))
                b.object->button->trackAsMenu = rt.ToBoolean(Arg(args, 0));
            return Value();
        });
}

} // namespace core::avm1
