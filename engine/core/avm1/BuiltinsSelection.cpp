// Keyboard focus and the Selection object: which text field, button or clip holds the focus,
// the focus events (onSetFocus, onKillFocus, Selection listeners), the focus highlight, tab
// order (tabIndex, else the objects' places on the stage), and a focused field's selection.

#include "engine/core/EditText.h"
#include "engine/core/Input.h"
#include "engine/core/Movie.h"
#include "engine/core/Timeline.h"
#include "engine/core/avm1/Interpreter.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace core::avm1 {

// Defined with the Object builtins; here it gives the Selection object its own _listeners array
// and the addListener, removeListener and broadcastMessage methods of AsBroadcaster.
void InitializeBroadcaster(Runtime& rt, Object* object, Object* broadcaster);
// Used both for a clip's place in the tab order and, when it gives nothing, as the sign that a
// clip draws nothing and so gets no highlight.
std::optional<swf::Rect> TimelineBounds(Movie& movie, const Timeline& timeline); // Clips.cpp

namespace {

// Bounds how deep the tab-stop walk follows nested clips; a clip more than 64 levels below the
// root is not searched.
constexpr int kMaxNesting = 64;

swf::Rect Transform(const swf::Rect& r, const swf::Matrix& m) {
    double xs[4] = {double(r.xMin), double(r.xMax), double(r.xMin), double(r.xMax)};
    double ys[4] = {double(r.yMin), double(r.yMin), double(r.yMax), double(r.yMax)};
    // Sentinels far outside any coordinate, so the first corner sets all four.
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (int i = 0; i < 4; ++i) {
        double x = m.a * xs[i] + m.c * ys[i] + m.tx;
        double y = m.b * xs[i] + m.d * ys[i] + m.ty;
        x0 = std::min(x0, x), x1 = std::max(x1, x);
        y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    return {int32_t(std::floor(x0)), int32_t(std::ceil(x1)), int32_t(std::floor(y0)),
            int32_t(std::ceil(y1))};
}

// The bounds of a button's hit area in its own space.
std::optional<swf::Rect> HitBounds(Movie& movie, const DisplayObject& object) {
    // Anything that is not a DefineButton, or a missing character, has no hit area.
    const Character* c = movie.Characters().Find(object.characterId);
    auto* def = c ? std::get_if<swf::DefineButton>(c) : nullptr;
    if (!def)
        return std::nullopt;
    std::optional<swf::Rect> bounds;
    // Only the records shown in the hit-test state count; their union is the hit area.
    for (const swf::ButtonRecord& rec : def->records) {
        if (!rec.stateHitTest)
            continue;
        const Character* rc = movie.Characters().Find(rec.characterId);
        std::optional<swf::Rect> b;
        // Only shapes, static text and edit text carry bounds here; records of any other kind are
        // skipped.
        if (auto* shape = rc ? std::get_if<swf::DefineShape>(rc) : nullptr)
            b = shape->bounds;
        else if (auto* text = rc ? std::get_if<swf::DefineText>(rc) : nullptr)
            b = text->bounds;
        else if (auto* edit = rc ? std::get_if<swf::DefineEditText>(rc) : nullptr)
            b = edit->bounds;
        if (!b)
            continue;
        // Each record's bounds are moved into the button's space by the record's matrix before the
        // union.
        swf::Rect r = Transform(*b, rec.matrix);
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

// The focused text field's editing state, or nullptr when the focus is no text field or its object
// is no longer found; the Selection index methods turn nullptr into -1.
EditTextState* FocusedText(Runtime& rt) {
    Movie& movie = rt.GetMovie();
    const InputState& in = movie.Input();
    if (!in.focus || in.focus->kind != MouseTarget::Kind::Text)
        return nullptr;
    DisplayObject* object = InputDispatch::FindObject(movie, *in.focus, nullptr);
    return object && object->editText ? object->editText.get() : nullptr;
}

// A property a script may set on the object, read as a boolean; `fallback` when unset.
bool BoolProperty(Runtime& rt, const Value& object, std::string_view name, bool fallback) {
    // Only undefined falls back, so a script's null reads through ToBoolean as false.
    Value v = rt.GetMember(object, name);
    return v.IsUndefined() ? fallback : rt.ToBoolean(v);
}

// tabIndex: none when unset or -1.
std::optional<int32_t> TabIndex(Runtime& rt, const Value& object) {
    Value v = rt.GetMember(object, "tabIndex");
    // Null, undefined and -1 all mean no index; any other value is truncated to an int32 by ToInt.
    if (v.IsNullish())
        return std::nullopt;
    int32_t index = rt.ToInt(v);
    if (index == -1)
        return std::nullopt;
    return index;
}

} // namespace

// Maps a focus target to its script object: a clip by its own timeline id, a text field or button
// through the timeline that holds it. Null when there is no target, the object is gone, or its
// kind does not match the target's.
Value Runtime::FocusValue(const std::optional<MouseTarget>& target) {
    if (!target)
        return Value::Null();
    if (target->kind == MouseTarget::Kind::Clip) {
        Timeline* clip = movie_.FindTimeline(target->objectId);
        return clip ? Value(ClipObject(*clip)) : Value::Null();
    }
    Timeline* parent = nullptr;
    DisplayObject* object = InputDispatch::FindObject(movie_, *target, &parent);
    if (!object)
        return Value::Null();
    if (target->kind == MouseTarget::Kind::Text && object->editText)
        return Value(TextFieldObject(*parent, *object));
    if (target->kind == MouseTarget::Kind::Button && object->button)
        return Value(ButtonObject(*parent, *object));
    return Value::Null();
}

// Turns a script object back into a focus target, the reverse of FocusValue; none for primitives,
// removed clips or objects of any other kind.
std::optional<MouseTarget> Runtime::FocusTargetOf(const Value& value) {
    Object* o = value.Obj();
    if (!o)
        return std::nullopt;
    Timeline* parent = nullptr;
    if (o->kind == ObjectKind::Clip) {
        Timeline* clip = ClipOf(o);
        if (!clip)
            return std::nullopt;
        Timeline* owner = clip->Parent();
        // The root has no parent, so its owner id is 0.
        return MouseTarget{MouseTarget::Kind::Clip, owner ? owner->InstanceId() : 0,
                           clip->InstanceId()};
    }
    if (o->kind == ObjectKind::TextField) {
        if (DisplayObject* object = TextFieldOf(value, &parent))
            return MouseTarget{MouseTarget::Kind::Text, parent->InstanceId(), object->instanceId,
                               false, false};
    }
    if (o->kind == ObjectKind::Button) {
        if (DisplayObject* object = ButtonOf(value, &parent))
            return MouseTarget{MouseTarget::Kind::Button, parent->InstanceId(),
                               object->instanceId, false, object->button->useHandCursor};
    }
    return std::nullopt;
}

// True only while this object holds the focus and the highlight is not Inactive.
bool Runtime::HasKeyFocus(uint64_t objectId) {
    const InputState& in = movie_.Input();
    return in.focus && in.focus->objectId == objectId &&
           in.highlight != InputState::Highlight::Inactive;
}

// Starts from the movie's _focusrect; from SWF 6 a button's own focusRect or a clip's own
// _focusrect overrides it. Text fields never get the highlight.
bool Runtime::HighlightShown(const MouseTarget& to) {
    // Hidden for text fields and where _focusrect is off, else drawn.
    InputState& in = movie_.Input();
    bool rect = in.stageFocusRect;
    if (version_ >= 6 && to.kind == MouseTarget::Kind::Button)
        if (DisplayObject* b = InputDispatch::FindObject(movie_, to, nullptr);
            b && b->button && b->button->focusRect)
            rect = *b->button->focusRect;
    if (version_ >= 6 && to.kind == MouseTarget::Kind::Clip)
        if (auto it = in.clipFocusRect.find(to.objectId); it != in.clipFocusRect.end())
            rect = it->second;
    // Nothing drawn, nothing to highlight.
    if (to.kind == MouseTarget::Kind::Clip)
        if (Timeline* clip = movie_.FindTimeline(to.objectId);
            !clip || !TimelineBounds(movie_, *clip))
            rect = false;
    return to.kind != MouseTarget::Kind::Text && rect;
}

void Runtime::SetFocus(const std::optional<MouseTarget>& to, bool moveHover) {
    InputState& in = movie_.Input();
    if (moveHover) {
        // The pointer's state follows the focus: rollOut of what it was over, rollOver of
        // the new focus, even when the focus stays where it was.
        std::optional<MouseTarget> hover = in.hover;
        // The new hover is stored before the phases change, so both phase changes see it.
        in.hover = to;
        if (hover)
            InputDispatch::SetPhase(movie_, *hover, ButtonPhase::Idle);
        if (to)
            InputDispatch::SetPhase(movie_, *to, ButtonPhase::OverUp);
        // Tabbing runs them before the focus events; a script's setFocus, after itself.
        if (!draining)
            movie_.DrainActions();
    }

    // Copied, since in.focus is overwritten before the handlers run.
    const std::optional<MouseTarget> old = in.focus;
    if (old != to) {
        // Both objects are resolved while the old target is still current, so the handlers receive
        // the object that loses the focus and the one that gains it.
        Value oldValue = FocusValue(old);
        Value newValue = FocusValue(to);
        in.focus = to;
        using H = InputState::Highlight;
        // No focus gives Inactive; otherwise HighlightShown picks Visible or Hidden.
        in.highlight = !to ? H::Inactive : HighlightShown(*to) ? H::Visible : H::Hidden;
        if (old && old->kind == MouseTarget::Kind::Text)
            if (DisplayObject* t = InputDispatch::FindObject(movie_, *old, nullptr);
                t && t->editText) {
                // The field losing the focus keeps its caret but drops its selection.
                t->editText->selectionBegin = t->editText->selectionEnd = t->editText->caret;
                t->editText->Changed();
            }
        if (to && to->kind == MouseTarget::Kind::Text)
            if (DisplayObject* t = InputDispatch::FindObject(movie_, *to, nullptr);
                t && t->editText && t->editText->editable) {
                // An input field is selected whole when it takes the focus.
                t->editText->selectionBegin = 0;
                // For example, an input field holding "abc" gets begin 0 and end = caret = 3.
                t->editText->selectionEnd = t->editText->caret = t->editText->text.size();
                t->editText->Changed();
            }
        // Both values are held on pinned_ for the length of the handler calls and popped after.
        pinned_.push_back(oldValue);
        pinned_.push_back(newValue);
        // onKillFocus and onSetFocus exist from SWF 6; a throw from onKillFocus skips onSetFocus,
        // but Selection listeners are still told below.
        try {
            if (version_ >= 6) {
                if (oldValue.IsObject())
                    CallMethod(oldValue, "onKillFocus", std::span<const Value>(&newValue, 1));
                if (newValue.IsObject())
                    CallMethod(newValue, "onSetFocus", std::span<const Value>(&oldValue, 1));
            }
        } catch (const ScriptThrow&) {
        }
        // Selection listeners receive (old, new) in every version.
        const Value args[] = {oldValue, newValue};
        DispatchListeners(selectionObject, "onSetFocus", args);
        pinned_.pop_back();
        pinned_.pop_back();
    }
}

// Collects every tab stop, orders them, then steps from the current focus with wrap-around; with
// no focus, or a focus that is not a stop, it gives the first stop (the last when backwards). None
// when no stop exists.
std::optional<MouseTarget> Runtime::NextTabStop(bool backwards) {
    struct Stop {
        MouseTarget target;
        Value object;
        swf::Rect bounds; // on the stage
        std::optional<int32_t> tabIndex;
    };
    std::vector<Stop> stops;
    // Every visible object that tabs, in drawing order; a clip's children unless its
    // tabChildren is false.
    std::function<void(Timeline&, const swf::Matrix&, int)> collect =
        [&](Timeline& list, const swf::Matrix& m, int nesting) {
            if (nesting > kMaxNesting)
                return;
            const uint64_t ownerId = list.InstanceId();
            // Depths are copied and each object is looked up again, since the property reads below
            // may run scripts that change or remove this display list; if the timeline itself is
            // gone the walk of it stops.
            std::vector<uint16_t> depths;
            for (auto& [depth, obj] : list.objects_)
                depths.push_back(depth);
            for (uint16_t depth : depths) {
                Timeline* live = movie_.FindTimeline(ownerId);
                if (!live)
                    return;
                Timeline& owner = *live;
                auto it = owner.objects_.find(depth);
                if (it == owner.objects_.end())
                    continue;
                DisplayObject& obj = it->second;
                if (!obj.visible)
                    continue;
                // The object's matrix combined with its parent's world matrix, giving stage
                // coordinates for the bounds.
                const swf::Matrix world = Concat(obj.matrix, m);
                // Everything the stop needs is read before scripts run (tabEnabled may be a
                // getter that changes the display list).
                if (obj.button) {
                    // Buttons tab only from SWF 6.
                    if (version_ < 6)
                        continue;
                    Stop stop{{MouseTarget::Kind::Button, owner.InstanceId(), obj.instanceId,
                               false, obj.button->useHandCursor},
                              Value(ButtonObject(owner, obj)),
                              Transform(HitBounds(movie_, obj).value_or(swf::Rect{}), world),
                              std::nullopt};
                    if (BoolProperty(*this, stop.object, "tabEnabled", true)) {
                        stop.tabIndex = TabIndex(*this, stop.object);
                        stops.push_back(std::move(stop));
                    }
                } else if (obj.editText) {
                    // Only editable text fields are tab stops.
                    if (!obj.editText->editable)
                        continue;
                    Stop stop{{MouseTarget::Kind::Text, owner.InstanceId(), obj.instanceId, false,
                               false},
                              Value(TextFieldObject(owner, obj)),
                              Transform(obj.editText->bounds, world), std::nullopt};
                    if (BoolProperty(*this, stop.object, "tabEnabled", true)) {
                        stop.tabIndex = TabIndex(*this, stop.object);
                        stops.push_back(std::move(stop));
                    }
                } else if (obj.sprite) {
                    const uint64_t id = obj.sprite->InstanceId();
                    const Value object(ClipObject(*obj.sprite));
                    Stop stop{{MouseTarget::Kind::Clip, owner.InstanceId(), id}, object,
                              Transform(TimelineBounds(movie_, *obj.sprite).value_or(swf::Rect{}),
                                        world),
                              std::nullopt};
                    // A clip's tabEnabled defaults to whether it acts as a button, unlike buttons
                    // and text fields, which default to true.
                    const bool wantsMouse = ClipWantsMouse(*obj.sprite);
                    if (BoolProperty(*this, stop.object, "tabEnabled", wantsMouse)) {
                        stop.tabIndex = TabIndex(*this, stop.object);
                        stops.push_back(std::move(stop));
                    }
                    // Children are collected even when the clip itself is not a stop; the clip is
                    // found again by id, as the reads above may have removed it.
                    if (BoolProperty(*this, object, "tabChildren", true))
                        if (Timeline* clip = movie_.FindTimeline(id))
                            collect(*clip, world, nesting + 1);
                }
            }
        };
    Timeline& root = movie_.Root();
    // With the root's tabChildren false nothing is collected and there is no next stop.
    if (BoolProperty(*this, Value(ClipObject(root)), "tabChildren", true))
        collect(root, swf::Matrix{}, 0);

    // A single tabIndex anywhere switches the whole movie to index order.
    const bool custom =
        std::any_of(stops.begin(), stops.end(), [](const Stop& s) { return s.tabIndex; });
    if (custom) {
        // Only objects with a tabIndex take part, by index, ties in drawing order.
        std::erase_if(stops, [](const Stop& s) { return !s.tabIndex; });
        // Stable, so for indexes 2, 1, 2 the order is 1, then the two 2s in drawing order.
        std::stable_sort(stops.begin(), stops.end(),
                         [](const Stop& a, const Stop& b) { return *a.tabIndex < *b.tabIndex; });
    } else {
        // By the top left corner, along lines that fall gently to the left (6y + x); of
        // objects on one line only the first in drawing order stays.
        auto key = [](const Stop& s) { return int64_t(s.bounds.yMin) * 6 + s.bounds.xMin; };
        std::stable_sort(stops.begin(), stops.end(),
                         [&](const Stop& a, const Stop& b) { return key(a) < key(b); });
        stops.erase(std::unique(stops.begin(), stops.end(),
                                [&](const Stop& a, const Stop& b) { return key(a) == key(b); }),
                    stops.end());
    }
    if (stops.empty())
        return std::nullopt;
    const std::optional<MouseTarget>& focus = movie_.Input().focus;
    const size_t n = stops.size();
    if (focus) {
        // From the first stop backwards wraps to the last: (0 + n - 1) % n.
        for (size_t i = 0; i < n; ++i)
            if (stops[i].target == *focus)
                return stops[backwards ? (i + n - 1) % n : (i + 1) % n].target;
    }
    return stops[backwards ? n - 1 : 0].target;
}

// Undefined when no tabIndex was set for this instance.
Value Runtime::TabIndexOf(uint64_t instanceId) {
    const auto& indexes = movie_.Input().tabIndex;
    auto it = indexes.find(instanceId);
    return it != indexes.end() ? Value(double(it->second)) : Value();
}

// Undefined removes the entry, so the object falls back to the order by position.
void Runtime::SetTabIndex(uint64_t instanceId, const Value& value) {
    auto& indexes = movie_.Input().tabIndex;
    if (value.IsUndefined()) {
        indexes.erase(instanceId);
        return;
    }
    // The player's own conversion: whatever is no 32-bit integer (NaN, out of range)
    // becomes the lowest one.
    const double n = ToNumber(value);
    // Truncation toward zero: 3.7 gives 3, -1.5 gives -1; 3e9 or NaN fail the test and give
    // INT32_MIN.
    const bool fits = n > -2147483649.0 && n < 2147483648.0;
    indexes[instanceId] = fits ? int32_t(n) : std::numeric_limits<int32_t>::min();
}

// The root, and every clip before SWF 6, reads the movie's setting: a boolean from SWF 6, 1 or 0
// before it. A clip with no setting of its own reads null.
Value Runtime::FocusRectOf(Timeline& clip) {
    InputState& in = movie_.Input();
    // Before SWF 6 clips have no _focusrect of their own: theirs is the movie's.
    if (!clip.Parent() || version_ < 6)
        return version_ >= 6 ? Value(in.stageFocusRect) : Value(in.stageFocusRect ? 1.0 : 0.0);
    auto it = in.clipFocusRect.find(clip.InstanceId());
    return it != in.clipFocusRect.end() ? Value(it->second) : Value::Null();
}

// From SWF 6 a clip other than the root keeps its own setting: null or undefined removes it,
// anything else is stored as a boolean. Otherwise the value goes to the movie's setting.
void Runtime::SetFocusRect(Timeline& clip, const Value& value) {
    InputState& in = movie_.Input();
    if (clip.Parent() && version_ >= 6) {
        if (value.IsNullish())
            in.clipFocusRect.erase(clip.InstanceId());
        else
            in.clipFocusRect[clip.InstanceId()] = ToBoolean(value);
        return;
    }
    // The movie's setting takes numbers; what reads as no number leaves it as it was, and
    // an object turns it off.
    switch (value.GetType()) {
    case Value::Type::Boolean:
        in.stageFocusRect = value.Bool();
        break;
    case Value::Type::Number:
    case Value::Type::String: {
        double n = value.IsNumber() ? value.Number() : StringToNumber(value.String(), version_);
        if (!std::isnan(n))
            in.stageFocusRect = n != 0;
        break;
    }
    case Value::Type::Object:
        in.stageFocusRect = false;
        break;
    default:
        break;
    }
}

// ---- The Selection object ------------------------------------------------------------------

void InstallSelection(Runtime& rt) {
    // The object is made and kept as a native root in every version; only from SWF 5 is it
    // reachable as _global.Selection.
    Object* selection = rt.NewObject();
    rt.selectionObject = selection;
    rt.nativeRoots["Selection"] = selection;
    if (rt.Version() >= 5)
        rt.DefineBuiltin(rt.global, "Selection", Value(selection));
    // Takes the broadcaster methods from whatever AsBroadcaster is on _global at this point, so it
    // must already be installed; without it Selection gets no listener support.
    if (Object* broadcaster = rt.GetMember(Value(rt.global), "AsBroadcaster").Obj())
        InitializeBroadcaster(rt, selection, broadcaster);
    constexpr uint8_t kFlags = PropFlag::DontEnum | PropFlag::DontDelete | PropFlag::ReadOnly;
    // Replaces the flags DefineMethod gave with read-only, undeletable and hidden.
    auto method = [&](const char* name, NativeFn fn) {
        rt.DefineMethod(selection, name, std::move(fn));
        selection->Find(name, rt.Caseless())->flags = kFlags;
    };
    method("getFocus", [](Runtime& rt, const Value&, Args) -> Value {
        // The focused object's string form, or null when nothing is focused or its object is gone.
        Value focus = rt.FocusValue(rt.GetMovie().Input().focus);
        return focus.IsObject() ? Value(rt.ToString(focus)) : Value::Null();
    });
    method("setFocus", [](Runtime& rt, const Value&, Args args) -> Value {
        Value target = Arg(args, 0);
        // The path is read as a variable in a frame on the root clip, with the root's scope over
        // _global's.
        if (target.IsString()) {
            // A target path, seen from the root.
            Interpreter in(rt);
            Frame f;
            f.version = rt.Version();
            Timeline& root = rt.GetMovie().Root();
            Object* clip = rt.ClipObject(root);
            f.scope = f.baseScope = rt.NewScope(clip, rt.NewScope(rt.global, nullptr));
            f.locals = clip;
            f.thisv = Value(clip);
            f.targetClip = f.baseClip = root.InstanceId();
            target = in.GetVariable(f, target.String());
            // A path that names no object fails without touching the focus.
            if (!target.IsObject())
                return Value(false);
        }
        // Null or undefined clears the focus.
        if (target.IsNullish()) {
            rt.SetFocus(std::nullopt);
            return Value(true);
        }
        std::optional<MouseTarget> to = rt.FocusTargetOf(target);
        if (!to)
            return Value(false);
        // Clips take the focus when focusEnabled is set or they act as buttons.
        if (to->kind == MouseTarget::Kind::Clip && to != rt.GetMovie().Input().focus) {
            Timeline* clip = rt.ClipOf(target);
            Value enabled = rt.GetMember(target, "focusEnabled");
            // A removed clip, or one neither focusEnabled nor acting as a button, is refused.
            if (!clip || !(rt.ToBoolean(enabled) || rt.ClipWantsMouse(*clip)))
                return Value(false);
        }
        rt.SetFocus(to);
        return Value(true);
    });
    // -1 while no text field holds the focus, as in the two index methods below.
    method("getBeginIndex", [](Runtime& rt, const Value&, Args) -> Value {
        EditTextState* text = FocusedText(rt);
        return text ? Value(double(text->selectionBegin)) : Value(-1.0);
    });
    method("getEndIndex", [](Runtime& rt, const Value&, Args) -> Value {
        EditTextState* text = FocusedText(rt);
        return text ? Value(double(text->selectionEnd)) : Value(-1.0);
    });
    method("getCaretIndex", [](Runtime& rt, const Value&, Args) -> Value {
        EditTextState* text = FocusedText(rt);
        return text ? Value(double(text->caret)) : Value(-1.0);
    });
    // Without a focused field, or with no arguments, nothing changes.
    method("setSelection", [](Runtime& rt, const Value&, Args args) -> Value {
        EditTextState* text = FocusedText(rt);
        if (!text || args.empty())
            return Value();
        const double size = double(text->text.size());
        auto index = [&](const Value& v, double fallback) {
            // ToInt, then clamped into the text: on "hello", setSelection(-3, 99) selects 0..5.
            double n = v.IsUndefined() ? fallback : double(rt.ToInt(v));
            return size_t(std::clamp(n, 0.0, size));
        };
        // A missing end stands for the text's length.
        size_t from = index(Arg(args, 0), 0), to = index(Arg(args, 1), size);
        text->selectionBegin = std::min(from, to);
        text->selectionEnd = std::max(from, to);
        // The caret goes to the second index even when it is the smaller: setSelection(4, 1) on
        // "hello" gives begin 1, end 4, caret 1.
        text->caret = to;
        text->Changed();
        return Value();
    });
}

} // namespace core::avm1
