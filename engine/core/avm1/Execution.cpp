// Running action blocks and script functions, and the events that run scripts: clip events,
// intervals and listeners.

#include "engine/core/Loading.h"
#include "engine/core/Movie.h"
#include "engine/core/Timeline.h"
#include "engine/core/Unsupported.h"
#include "engine/core/avm1/Interpreter.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace core::avm1 {

namespace {

// Decrements on every exit from scope, exceptions included; the caller increments first.
struct DepthGuard {
    int& depth;
    ~DepthGuard() { --depth; }
};

// Puts back the saved SWF version on scope exit, so a block or function from a movie of another
// version does not change the rules for its caller.
struct VersionGuard {
    int& version;
    int saved;
    ~VersionGuard() { version = saved; }
};

// Pairs a clip event flag with the method name that RunClipEvent looks up on the clip object.
struct EventMethod {
    uint32_t flag;
    const char* name;
};

// The order here is the order the methods run when one call carries several flags.
constexpr EventMethod kEventMethods[] = {
    {swf::ClipEvent::Construct, "onConstruct"}, // a new clip, once it is an instance
    {swf::ClipEvent::Load, "onLoad"},
    {swf::ClipEvent::EnterFrame, "onEnterFrame"},
    {swf::ClipEvent::Unload, "onUnload"},
    {swf::ClipEvent::MouseMove, "onMouseMove"},
    {swf::ClipEvent::MouseDown, "onMouseDown"},
    {swf::ClipEvent::MouseUp, "onMouseUp"},
    {swf::ClipEvent::KeyDown, "onKeyDown"},
    {swf::ClipEvent::KeyUp, "onKeyUp"},
    {swf::ClipEvent::Data, "onData"},
    {swf::ClipEvent::Press, "onPress"},
    {swf::ClipEvent::Release, "onRelease"},
    {swf::ClipEvent::ReleaseOutside, "onReleaseOutside"},
    {swf::ClipEvent::RollOver, "onRollOver"},
    {swf::ClipEvent::RollOut, "onRollOut"},
    {swf::ClipEvent::DragOver, "onDragOver"},
    {swf::ClipEvent::DragOut, "onDragOut"},
};

// Flash Player logs an exception no script caught.
void TraceUncaught(Runtime& rt, const Value& thrown) {
    // Turning the value into text can itself run script and throw; such errors are swallowed so
    // that logging never raises a second one.
    try {
        rt.Trace("Warning: Uncaught exception, " + rt.ToString(thrown));
    } catch (const ScriptThrow&) {
    } catch (const ScriptAbort&) {
    }
}

// The button-like events; any of these as a function on a clip makes ClipWantsMouse true.
constexpr uint32_t kMouseEvents = swf::ClipEvent::Press | swf::ClipEvent::Release |
                                  swf::ClipEvent::ReleaseOutside | swf::ClipEvent::RollOver |
                                  swf::ClipEvent::RollOut | swf::ClipEvent::DragOver |
                                  swf::ClipEvent::DragOut;

} // namespace

// Runs one action block as timeline code of the clip: `this` and the local variables are the clip
// object. Once the runtime is aborted, nothing runs. keepAlive is held by the frame while the code
// runs.
void Runtime::RunBlock(Timeline& timeline, std::span<const uint8_t> code,
                       std::shared_ptr<const void> keepAlive) {
    if (aborted_ || code.empty())
        return;
    Interpreter in(*this);
    VersionGuard version{version_, version_};
    // A movie loaded into another runs by the rules of its own SWF version.
    version_ = movie_.Loads().VersionOf(timeline);
    ++blockDepth_;
    DepthGuard blocks{blockDepth_};
    // Each action block starts with empty global registers; a nested one leaves them as they were.
    struct RegisterGuard {
        std::array<Value, 4>& registers;
        std::array<Value, 4> saved;
        ~RegisterGuard() { registers = saved; }
    } keepRegisters{globalRegisters, std::exchange(globalRegisters, {})};
    Frame f;
    f.code = code;
    f.version = version_;
    Object* clip = ClipObject(timeline);
    // SWF 4 had no global object: its scripts see only their timeline's variables.
    f.scope = f.baseScope = NewScope(clip, version_ < 5 ? nullptr : NewScope(global, nullptr));
    f.locals = clip;
    f.thisv = Value(clip);
    f.targetClip = f.baseClip = timeline.InstanceId();
    f.keepAlive = std::move(keepAlive);
    size_t pc = 0;
    // An abort also marks the runtime aborted, so later blocks and events return at once until
    // RunIntervals resets the flag.
    try {
        in.Run(f, 0, code.size(), pc);
    } catch (const ScriptThrow& thrown) {
        // An exception nobody caught ends the block, as in Flash Player.
        TraceUncaught(*this, thrown.value);
    } catch (const ScriptAbort& abort) {
        ReportError(abort.reason);
        aborted_ = true;
    }
}

Value Runtime::ScriptCall(Object* function, const Value& self, Args args, Object* home) {
    // The construct request applies to this call alone: it is cleared here and pushed onto
    // constructing_ for the call's length, so nested calls are not taken as constructions.
    bool constructing = std::exchange(constructNext_, false);
    CheckStack();
    // The check runs before the count goes up, so a limit of N lets at most N-1 calls nest.
    if (callDepth_ + 1 >= maxCallDepth)
        throw ScriptAbort{std::to_string(maxCallDepth) +
                          " levels of recursion were exceeded in one action list."};
    ++callDepth_;
    DepthGuard guard{callDepth_};
    constructing_.push_back(constructing);
    struct ConstructGuard {
        std::vector<bool>& stack;
        ~ConstructGuard() { stack.pop_back(); }
    } constructGuard{constructing_};
    const ScriptFunction& sf = *function->script;
    VersionGuard version{version_, version_};
    version_ = sf.version; // a function keeps the rules of the movie it was defined in
    Interpreter in(*this);
    Frame f;
    f.code = sf.code;
    f.version = sf.version;
    f.pool = sf.constants;
    f.isFunction = true;
    f.keepAlive = sf.keepAlive;
    f.callee = function;
    // A prototype-less object holds the call's local variables and named parameters.
    Object* activation = NewObject(nullptr);
    f.locals = activation;
    f.scope = f.baseScope = NewScope(activation, sf.scope);
    f.thisv = self;
    Timeline* thisClip = ClipOf(self);
    // Timeline actions act on the clip the function was defined on (SWF 6 and later) or on
    // `this` when it is a clip (SWF 5).
    Timeline* defined = movie_.FindTimeline(sf.baseClip);
    if (sf.version <= 5 && thisClip)
        defined = thisClip;
    if (!defined)
        defined = thisClip;
    f.targetClip = f.baseClip = defined ? defined->InstanceId() : sf.baseClip;
    if (sf.version <= 5 && defined) {
        // SWF 5 functions close over nothing: their scope is the clip they act on.
        f.scope = f.baseScope =
            NewScope(activation, NewScope(ClipObject(*defined), NewScope(global, nullptr)));
    }
    if (home && sf.version >= 6) { // SWF 5 has no super: there it is a plain name
        // Lookups through `super` start at the home object's prototype; the home itself is kept in
        // `primitive`.
        f.superObject = NewObject(home->proto);
        f.superObject->primitive = Value(home); // where super() finds __constructor__
    }
    // `arguments` is a copy of every argument; callee and caller are hidden from for-in.
    Object* arguments = NewArray(std::vector<Value>(args.begin(), args.end()));
    arguments->Define("callee", Value(function), Caseless(), PropFlag::DontEnum);
    arguments->Define("caller", activeFunction ? Value(activeFunction) : Value::Null(), Caseless(),
                      PropFlag::DontEnum);
    struct ActiveGuard {
        Object*& active;
        Object* saved;
        ~ActiveGuard() { active = saved; }
    } active{activeFunction, activeFunction};
    activeFunction = function;

    if (sf.v2) {
        f.registers.resize(sf.registerCount);
        // Preloads fill registers from 1 in a fixed order: this, arguments, super, _root, _parent,
        // _global. Each requested value takes the next number even when it lies beyond
        // registerCount and is dropped. Flags 0x01|0x04|0x100 put `this` in r1, `arguments` in r2
        // and _global in r3.
        size_t reg = 1;
        auto preload = [&](Value v) {
            if (reg < f.registers.size())
                f.registers[reg] = std::move(v);
            ++reg;
        };
        Timeline* root = RootTimeline();
        Timeline* base = movie_.FindTimeline(f.baseClip);
        // A suppressed value is not passed even where the preload flag asks for it.
        f.thisVariable = !(sf.flags & 0x03);
        f.superVariable = !(sf.flags & 0x30);
        if (sf.flags & 0x01)
            preload(sf.flags & 0x02 ? Value() : self);
        if (sf.flags & 0x04)
            preload(Value(arguments));
        if (sf.flags & 0x10)
            preload(f.superObject && !(sf.flags & 0x20) ? Value(f.superObject) : Value());
        if (sf.flags & 0x40)
            preload(root ? Value(ClipObject(*root)) : Value());
        if (sf.flags & 0x80)
            preload(base && base->Parent() ? Value(ClipObject(*base->Parent())) : Value());
        if (sf.flags & 0x100)
            preload(Value(global));
        // `arguments` becomes a local only when it is neither suppressed (0x08) nor preloaded
        // (0x04).
        if (!(sf.flags & 0x08) && !(sf.flags & 0x04))
            activation->Define("arguments", Value(arguments), Caseless());
    } else {
        activation->Define("arguments", Value(arguments), Caseless());
    }
    // Register 0 means the parameter is a named local. Missing arguments are undefined; extra ones
    // are only in `arguments`.
    for (size_t i = 0; i < sf.params.size(); ++i) {
        Value arg = i < args.size() ? args[i] : Value();
        uint8_t reg = i < sf.paramRegisters.size() ? sf.paramRegisters[i] : 0;
        if (reg != 0) {
            if (reg < f.registers.size())
                f.registers[reg] = std::move(arg);
        } else {
            activation->Define(sf.params[i], std::move(arg), Caseless());
        }
    }
    size_t pc = 0;
    // Only an explicit return yields a value; running off the end gives undefined.
    if (in.Run(f, 0, f.code.size(), pc) == Interpreter::Exit::Return)
        return f.result;
    return Value();
}

// ---- Clip events ---------------------------------------------------------------------------

Value Runtime::AdoptRegisteredClass(Timeline& timeline) {
    // For a clip whose character has a registered class, swaps in the class prototype and records
    // the constructor. It returns the constructor for the caller to run after the clip's own event
    // actions; otherwise it returns undefined.
    DisplayObject* object = ObjectOf(timeline);
    if (!object)
        return Value();
    auto it = registeredClasses_.find(object->characterId);
    if (it == registeredClasses_.end() || !it->second)
        return Value();
    Object* clip = ClipObject(timeline);
    Value proto = GetMember(Value(it->second), "prototype");
    if (proto.Obj())
        clip->proto = proto.Obj();
    clip->Define("__constructor__", Value(it->second), Caseless(), PropFlag::DontEnum);
    // Before SWF 7 the clip also gets a plain `constructor`.
    if (version_ < 7)
        clip->Define("constructor", Value(it->second), Caseless(), PropFlag::DontEnum);
    return Value(it->second);
}

// Runs in order: class adoption, the clip's onClipEvent records that match, the class constructor,
// then the matching named methods. One uncaught exception stops everything after it for this
// event.
void Runtime::RunClipEvent(uint64_t timelineId, uint32_t flags, uint8_t keyCode) {
    Timeline* timeline = movie_.FindTimeline(timelineId);
    if (!timeline || aborted_)
        return;
    if (timeline->Removed() && !(flags & swf::ClipEvent::Unload))
        return; // a removed clip hears nothing but its unload
    DisplayObject* object = ObjectOf(*timeline);
    Object* clip = ClipObject(*timeline);
    Value constructor; // of a registered class, called after the initialize events
    try {
        if (flags & swf::ClipEvent::Construct)
            constructor = AdoptRegisteredClass(*timeline);
        if (object && object->clipActions) {
            // Holding a copy of the shared list keeps the records alive while a handler may remove
            // or replace the clip.
            auto keep = object->clipActions;
            for (const swf::ClipActionRecord& record : *keep) {
                if (!(record.eventFlags & flags))
                    continue;
                // A key-press record that matched only on the key-press flag runs just for its own
                // key code; if another of its flags matched too, it runs regardless.
                if ((record.eventFlags & swf::ClipEvent::KeyPress) &&
                    !(record.eventFlags & flags & ~swf::ClipEvent::KeyPress) &&
                    record.keyCode != keyCode)
                    continue;
                RunBlock(*timeline, record.actions, keep);
                // A handler may have destroyed the clip, so it is found again by id before going
                // on.
                timeline = movie_.FindTimeline(timelineId);
                if (!timeline)
                    return;
            }
        }
        if (constructor.Obj())
            Call(constructor, Value(clip), {}, GetMember(constructor, "prototype").Obj());
        for (const EventMethod& event : kEventMethods) {
            if (!(flags & event.flag))
                continue;
            if ((event.flag & (swf::ClipEvent::KeyDown | swf::ClipEvent::KeyUp)) &&
                !HasKeyFocus(timelineId))
                continue; // key methods reach the focused clip alone
            // The lookup goes through the prototype, so methods from a registered class count.
            Value method = GetMember(Value(clip), event.name);
            if (Object* fn = method.Obj(); fn && fn->IsFunction())
                Call(method, Value(clip), {});
        }
    } catch (const ScriptThrow& thrown) {
        TraceUncaught(*this, thrown.value);
    } catch (const ScriptAbort& abort) {
        ReportError(abort.reason);
        aborted_ = true;
    }
}

bool Runtime::ClipWantsMouse(const Timeline& clip) {
    // Clips with no script object yet answer false, and no object is made here.
    auto it = clipObjects_.find(clip.InstanceId());
    if (it == clipObjects_.end())
        return false;
    Object* object = it->second;
    for (const EventMethod& event : kEventMethods) {
        if (!(event.flag & kMouseEvents))
            continue;
        Property* p = FindProperty(object, event.name);
        if (p && p->value.Obj() && p->value.Obj()->IsFunction())
            return true;
    }
    return false;
}

// ---- Intervals and listeners ---------------------------------------------------------------

void Runtime::RunIntervals() {
    // The abort flag is reset each tick from the disabled setting, so an abort in an earlier tick
    // does not stop intervals.
    aborted_ = scriptsDisabled_;
    // Each due interval runs once per tick at most; a slow movie does not pile up calls.
    std::vector<int> due;
    // Ids are gathered first because callbacks may add or clear intervals; each is found again by
    // id before it runs.
    for (const Interval& interval : intervals_)
        if (interval.due <= clockMs_)
            due.push_back(interval.id);
    for (int id : due) {
        auto it = std::find_if(intervals_.begin(), intervals_.end(),
                               [&](const Interval& i) { return i.id == id; });
        if (it == intervals_.end())
            continue;
        // Copied before the erase below, so a one-time interval still has its target and arguments
        // for the call.
        Interval interval = *it;
        // The next run is one period later but never at or before now: with due 100, period 10 and
        // clock 250, it becomes max(110, 251) = 251, and the missed runs are dropped.
        it->due = std::max(it->due + it->period, clockMs_ + 1);
        if (interval.once)
            intervals_.erase(it);
        try {
            // With no method name, the target itself is called with undefined `this`; otherwise
            // the named method is called on it.
            if (interval.method.empty())
                Call(interval.target, Value(), interval.args);
            else
                CallMethod(interval.target, interval.method, interval.args);
        } catch (const ScriptThrow& thrown) {
            TraceUncaught(*this, thrown.value);
        } catch (const ScriptAbort& abort) {
            ReportError(abort.reason);
            aborted_ = true;
        }
    }
}

void Runtime::DispatchListeners(Object* source, std::string_view event, Args args) {
    if (!source)
        return;
    Value listeners = GetMember(Value(source), "_listeners");
    Object* list = listeners.Obj();
    if (!list)
        return;
    // The listeners are copied out first, so adding or removing listeners during dispatch does not
    // change this round. At most 100000 entries are read, and an exception from one listener stops
    // those after it.
    double n = ToNumber(GetMember(listeners, "length"));
    std::vector<Value> targets;
    for (int i = 0; i < int(n) && i < 100000; ++i)
        targets.push_back(GetMember(listeners, std::to_string(i)));
    try {
        for (const Value& target : targets)
            CallMethod(target, event, args);
    } catch (const ScriptThrow& thrown) {
        TraceUncaught(*this, thrown.value);
    } catch (const ScriptAbort& abort) {
        ReportError(abort.reason);
        aborted_ = true;
    }
}

void Runtime::DispatchKeyListeners(bool down) {
    // Key listeners hang on the Key object and take no arguments.
    DispatchListeners(keyObject, down ? "onKeyDown" : "onKeyUp", {});
}

} // namespace core::avm1
