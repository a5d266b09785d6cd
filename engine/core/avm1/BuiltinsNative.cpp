// ASnative and its kin: Flash Player numbers its native functions (major, minor), and movies
// reach them by number (ASnative, ASSetNative, ASSetNativeAccessor, ASconstructor), often to
// get a method a SWF version hides. The numbers point at the built-ins already installed.

#include "engine/core/Unsupported.h"
#include "engine/core/avm1/Runtime.h"

#include <cmath>
#include <string>

namespace core::avm1 {

namespace {

// One row of kNatives: the number pair a movie passes to ASnative and the path of the installed
// built-in it stands for. InstallNative resolves every row once, and a row whose path finds
// nothing gets no number, so ASnative then treats that pair as unknown.
struct NativeEntry {
    int major;
    int minor;
    // A path from _global through own properties; ":get" or ":set" names an accessor's half.
    const char* path;
};

// Flash Player's numbering of the natives this engine has.
constexpr NativeEntry kNatives[] = {
    {100, 0, "escape"},
    {100, 1, "unescape"},
    {100, 2, "parseInt"},
    {100, 3, "parseFloat"},
    {101, 0, "Object.prototype.watch"},
    {101, 1, "Object.prototype.unwatch"},
    {101, 2, "Object.prototype.addProperty"},
    {101, 3, "Object.prototype.valueOf"},
    {101, 4, "Object.prototype.toString"},
    {101, 5, "Object.prototype.hasOwnProperty"},
    {101, 6, "Object.prototype.isPrototypeOf"},
    {101, 7, "Object.prototype.isPropertyEnumerable"},
    {101, 8, "Object.registerClass"},
    {104, 200, "MovieClip.prototype.createTextField"},
    {103, 0, "Date.prototype.getFullYear"},
    {103, 1, "Date.prototype.getYear"},
    {103, 2, "Date.prototype.getMonth"},
    {103, 3, "Date.prototype.getDate"},
    {103, 4, "Date.prototype.getDay"},
    {103, 5, "Date.prototype.getHours"},
    {103, 6, "Date.prototype.getMinutes"},
    {103, 7, "Date.prototype.getSeconds"},
    {103, 8, "Date.prototype.getMilliseconds"},
    {103, 9, "Date.prototype.setFullYear"},
    {103, 10, "Date.prototype.setMonth"},
    {103, 11, "Date.prototype.setDate"},
    {103, 12, "Date.prototype.setHours"},
    {103, 13, "Date.prototype.setMinutes"},
    {103, 14, "Date.prototype.setSeconds"},
    {103, 15, "Date.prototype.setMilliseconds"},
    {103, 16, "Date.prototype.getTime"},
    {103, 17, "Date.prototype.setTime"},
    {103, 18, "Date.prototype.getTimezoneOffset"},
    {103, 19, "Date.prototype.toString"},
    {103, 20, "Date.prototype.setYear"},
    {103, 128, "Date.prototype.getUTCFullYear"},
    {103, 129, "Date.prototype.getUTCYear"},
    {103, 130, "Date.prototype.getUTCMonth"},
    {103, 131, "Date.prototype.getUTCDate"},
    {103, 132, "Date.prototype.getUTCDay"},
    {103, 133, "Date.prototype.getUTCHours"},
    {103, 134, "Date.prototype.getUTCMinutes"},
    {103, 135, "Date.prototype.getUTCSeconds"},
    {103, 136, "Date.prototype.getUTCMilliseconds"},
    {103, 137, "Date.prototype.setUTCFullYear"},
    {103, 138, "Date.prototype.setUTCMonth"},
    {103, 139, "Date.prototype.setUTCDate"},
    {103, 140, "Date.prototype.setUTCHours"},
    {103, 141, "Date.prototype.setUTCMinutes"},
    {103, 142, "Date.prototype.setUTCSeconds"},
    {103, 143, "Date.prototype.setUTCMilliseconds"},
    {103, 256, "Date"},
    {103, 257, "Date.UTC"},
    {200, 0, "Math.abs"},
    {200, 1, "Math.min"},
    {200, 2, "Math.max"},
    {200, 3, "Math.sin"},
    {200, 4, "Math.cos"},
    {200, 5, "Math.atan2"},
    {200, 6, "Math.tan"},
    {200, 7, "Math.exp"},
    {200, 8, "Math.log"},
    {200, 9, "Math.sqrt"},
    {200, 10, "Math.round"},
    {200, 11, "Math.random"},
    {200, 12, "Math.floor"},
    {200, 13, "Math.ceil"},
    {200, 14, "Math.atan"},
    {200, 15, "Math.asin"},
    {200, 16, "Math.acos"},
    {200, 17, "Math.pow"},
    {200, 18, "isNaN"},
    {200, 19, "isFinite"},
    {251, 1, "String.prototype.valueOf"},
    {251, 2, "String.prototype.toString"},
    {251, 3, "String.prototype.toUpperCase"},
    {251, 4, "String.prototype.toLowerCase"},
    {251, 5, "String.prototype.charAt"},
    {251, 6, "String.prototype.charCodeAt"},
    {251, 7, "String.prototype.concat"},
    {251, 8, "String.prototype.indexOf"},
    {251, 9, "String.prototype.lastIndexOf"},
    {251, 10, "String.prototype.slice"},
    {251, 11, "String.prototype.substring"},
    {251, 12, "String.prototype.split"},
    {251, 13, "String.prototype.substr"},
    {251, 14, "String.fromCharCode"},
    {252, 0, "Array.prototype.push"},
    {252, 1, "Array.prototype.pop"},
    {252, 2, "Array.prototype.concat"},
    {252, 3, "Array.prototype.shift"},
    {252, 4, "Array.prototype.unshift"},
    {252, 5, "Array.prototype.slice"},
    {252, 6, "Array.prototype.join"},
    {252, 7, "Array.prototype.splice"},
    {252, 8, "Array.prototype.toString"},
    {252, 9, "Array.prototype.sort"},
    {252, 10, "Array.prototype.reverse"},
    {252, 11, "Array.prototype.sortOn"},
    {900, 8, "MovieClip.prototype.attachAudio"},
    {900, 9, "MovieClip.prototype.attachVideo"},
    {900, 10, "MovieClip.prototype.getDepth"},
    {900, 11, "MovieClip.prototype.setMask"},
    {900, 26, "MovieClip.prototype.getRect"},
    {901, 0, "MovieClip.prototype.createEmptyMovieClip"},
    {901, 1, "MovieClip.prototype.beginFill"},
    {901, 2, "MovieClip.prototype.beginGradientFill"},
    {901, 3, "MovieClip.prototype.moveTo"},
    {901, 4, "MovieClip.prototype.lineTo"},
    {901, 5, "MovieClip.prototype.curveTo"},
    {901, 6, "MovieClip.prototype.lineStyle"},
    {901, 7, "MovieClip.prototype.endFill"},
    {901, 8, "MovieClip.prototype.clear"},
    {901, 9, "MovieClip.prototype.lineGradientStyle"},
    {4, 0, "ASSetNative"},
    {4, 1, "ASSetNativeAccessor"},
    {666, 1, "Stage.scaleMode:get"},
    {666, 2, "Stage.scaleMode:set"},
    {666, 3, "Stage.align:get"},
    {666, 4, "Stage.align:set"},
    {666, 5, "Stage.width:get"},
    {666, 6, "Stage.width:set"},
    {666, 7, "Stage.height:get"},
    {666, 8, "Stage.height:set"},
    {666, 9, "Stage.showMenu:get"},
    {666, 10, "Stage.showMenu:set"},
};

// Name under which a native sits in the ASnative table: (200, 5) gives "200,5". Filling and
// reading the table both go through here, so the two always agree on the format.
std::string Key(int major, int minor) {
    return std::to_string(major) + "," + std::to_string(minor);
}

// The function a path names, or null when this engine has none there.
Object* Resolve(Runtime& rt, std::string_view path) {
    // Anything after a colon picks an accessor's half and is cut off the path, so
    // "Stage.width:get" walks Stage, then width, and returns that property's getter.
    std::string_view half;
    if (size_t colon = path.find(':'); colon != std::string_view::npos) {
        half = path.substr(colon + 1);
        path = path.substr(0, colon);
    }
    Object* at = rt.global;
    Property* p = nullptr;
    // Each pass takes the next dotted part and looks it up among the properties of `at` with the
    // runtime's case rule. For "Math.abs": part "Math" leaves path "abs" and moves `at` to the
    // Math object; part "abs" empties path, so `at` becomes null, the loop stops and p is the abs
    // property.
    while (at && !path.empty()) {
        size_t dot = path.find('.');
        std::string_view part = path.substr(0, dot);
        path = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
        p = at->Find(part, rt.Caseless());
        if (!p)
            return nullptr;
        // Only a part with more parts after it needs its value as an object to search in next.
        at = path.empty() ? nullptr : p->value.Obj();
    }
    // Reached only for an empty path, where the loop never ran.
    if (!p)
        return nullptr;
    // "get" gives the getter and any other suffix the setter; either may be null when the property
    // has no such half.
    if (!half.empty()) {
        if (half == "get")
            return p->getter;
        return p->setter;
    }
    // A plain path must end at a function; a data property holding anything else counts as absent.
    Object* f = p->value.Obj();
    return f && f->IsFunction() ? f : nullptr;
}

// The table InstallNative keeps in nativeRoots; null before it runs, in which case every number is
// unknown.
Object* Table(Runtime& rt) {
    auto it = rt.nativeRoots.find("ASnative");
    return it == rt.nativeRoots.end() ? nullptr : it->second;
}

// A fresh function object standing for native (major, minor); undefined when unknown.
Value NativeFunction(Runtime& rt, int major, int minor) {
    Object* table = Table(rt);
    // Looked up case-sensitively: keys are digits and a comma, so case plays no part.
    Property* p = table ? table->Find(Key(major, minor), false) : nullptr;
    // Only major 200 has a fallback; other unknown numbers are reported below.
    if (!p && major == 200) {
        // The Math group converts its first two arguments before it looks at the number;
        // a number it does not know gives NaN.
        return Value(rt.NewFunction([](Runtime& rt, const Value&, Args args) -> Value {
            // The conversions run only for what they may call on the arguments, such as valueOf;
            // their results are dropped. So a Math number missing from the table, such as (200,
            // 30), still converts at most two arguments and then gives NaN.
            for (size_t i = 0; i < args.size() && i < 2; ++i)
                rt.ToNumber(args[i]);
            return Value(NAN);
        }));
    }
    // Any other unknown pair is reported and the movie gets undefined, which ASconstructor and
    // ASSetNativeAccessor check for.
    if (!p) {
        ReportUnsupported("ASnative " + Key(major, minor));
        return Value();
    }
    Object* target = p->value.Obj();
    // Each call makes a new wrapper, so two ASnative calls with the same numbers give different
    // objects; the wrapper passes the caller's this and arguments straight to the built-in.
    Object* f = rt.NewFunction([target](Runtime& rt, const Value& self, Args args) -> Value {
        return rt.Call(Value(target), self, args);
    });
    // new on a native constructor builds what the built-in builds, but the object's
    // prototype is this function's own (none unless the movie gives it one), so a Date made
    // this way has no Date methods.
    f->nativeConstructor = [target, f](Runtime& rt, const Value&, Args args) -> Value {
        // The built-in does the construction; only the result's prototype and hidden
        // __constructor__ are replaced, and only when the result is an object.
        Value made = rt.Construct(Value(target), args);
        if (Object* o = made.Obj()) {
            // The prototype is read at construction time, so a prototype the movie sets on the
            // wrapper later is the one later instances get.
            o->proto = rt.GetMember(Value(f), "prototype").Obj();
            o->Define("__constructor__", Value(f), rt.Caseless(), PropFlag::DontEnum);
        }
        return made;
    };
    // A built-in that neither constructs natively nor has its own prototype, such as Math.abs,
    // leaves the wrapper without a native constructor.
    if (!target->nativeConstructor && !target->Find("prototype", false))
        f->nativeConstructor = {};
    return Value(f);
}

// The names of ASSetNative: comma-separated, an empty name still takes its number.
std::vector<std::string> SplitNames(const std::string& s) {
    // Names stay raw here; version digits and empty names are handled per name by the callers.
    std::vector<std::string> names;
    size_t start = 0;
    // The <= lets a final empty piece through: "a," gives "a" and "", and "" gives one empty name,
    // so every comma advances the number. "a,,b" gives "a", "", "b".
    while (start <= s.size()) {
        size_t comma = s.find(',', start);
        if (comma == std::string::npos)
            comma = s.size();
        names.push_back(s.substr(start, comma - start));
        start = comma + 1;
    }
    return names;
}

// A leading digit of an ASSetNative name gives the version bit the property carries: 6 to 9
// name their versions, "10" SWF 10; a lone leading 1 is dropped and other digits stay part of
// the name.
std::string_view StripVersion(std::string_view name, uint16_t& flags) {
    // Flags start at zero so a name without a version digit carries no version bit.
    flags = 0;
    if (name.empty())
        return name;
    switch (name[0]) {
    case '6':
        flags = PropFlag::Swf6;
        break;
    case '7':
        flags = PropFlag::Swf7;
        break;
    case '8':
        flags = PropFlag::Swf8;
        break;
    case '9':
        flags = PropFlag::Swf9;
        break;
    // "10foo" becomes "foo" with Swf10: one character is dropped here and one below. "1foo"
    // becomes "foo" with no bit, and "12x" becomes "2x".
    case '1':
        if (name.size() > 1 && name[1] == '0') {
            flags = PropFlag::Swf10;
            name.remove_prefix(1);
        }
        break;
    // Any other first character, such as the 5 of "5x", leaves the name and flags untouched.
    default:
        return name;
    }
    // "7foo" becomes "foo" with Swf7; a name that is only "7" becomes empty, and the callers then
    // skip it.
    name.remove_prefix(1);
    return name;
}

} // namespace

void InstallNative(Runtime& rt) {
    // No prototype, so a key lookup sees only the numbers stored below and nothing inherited.
    Object* table = rt.NewObject(nullptr);
    rt.nativeRoots["ASnative"] = table;
    Object* g = rt.global;
    rt.DefineMethod(g, "ASnative", [](Runtime& rt, const Value&, Args args) -> Value {
        // With fewer than two arguments nothing is looked up and nothing is reported.
        if (args.size() < 2)
            return Value();
        return NativeFunction(rt, rt.ToInt(args[0]), rt.ToInt(args[1]));
    });
    rt.DefineMethod(g, "ASconstructor", [](Runtime& rt, const Value&, Args args) -> Value {
        if (args.size() < 2)
            return Value();
        // Unlike ASnative, the wrapper gets its own prototype whose hidden constructor points back
        // at it, so the native constructor in NativeFunction hands that prototype to the objects
        // it makes.
        Value f = NativeFunction(rt, rt.ToInt(args[0]), rt.ToInt(args[1]));
        if (Object* o = f.Obj()) {
            Object* proto = rt.NewObject();
            proto->Define("constructor", f, rt.Caseless(), PropFlag::DontEnum);
            o->Define("prototype", Value(proto), rt.Caseless(), PropFlag::DontEnum);
        }
        return f;
    });
    rt.DefineMethod(g, "ASSetNative", [](Runtime& rt, const Value&, Args args) -> Value {
        Object* target = Arg(args, 0).Obj();
        // Without a target object and a names argument the call does nothing.
        if (!target || args.size() < 3)
            return Value();
        int major = rt.ToInt(args[1]);
        std::string names = rt.ToString(args[2]);
        // The starting minor defaults to 0 and rises by one per name.
        int minor = args.size() > 3 ? rt.ToInt(args[3]) : 0;
        for (const std::string& full : SplitNames(names)) {
            uint16_t flags = 0;
            std::string_view name = StripVersion(full, flags);
            // The number is taken before the empty check, so an empty name still uses one: names
            // "a,,b" from minor 5 give a=5 and b=7.
            int id = minor++;
            if (name.empty())
                continue;
            // An existing property is assigned and keeps its flags; a new one carries only
            // the version bit.
            bool had = target->Find(name, rt.Caseless()) != nullptr;
            // The ordinary assignment path is used, so an unknown number assigns undefined.
            rt.SetMember(Value(target), name, NativeFunction(rt, major, id));
            // Only a property this call created gets the version bit as its flags, replacing
            // whatever the assignment gave it.
            if (!had)
                if (Property* p = target->Find(name, rt.Caseless()))
                    p->flags = flags;
        }
        return Value();
    });
    rt.DefineMethod(g, "ASSetNativeAccessor", [](Runtime& rt, const Value&, Args args) -> Value {
        Object* target = Arg(args, 0).Obj();
        if (!target || args.size() < 3)
            return Value();
        int major = rt.ToInt(args[1]);
        std::string names = rt.ToString(args[2]);
        int minor = args.size() > 3 ? rt.ToInt(args[3]) : 0;
        for (const std::string& full : SplitNames(names)) {
            uint16_t flags = 0;
            std::string_view name = StripVersion(full, flags);
            // Each name takes two numbers, getter first: "scaleMode,align" from major 666, minor 1
            // gives scaleMode 1 and 2, align 3 and 4, matching the Stage rows of kNatives.
            int getterId = minor, setterId = minor + 1;
            minor += 2;
            if (name.empty())
                continue;
            Object* getter = NativeFunction(rt, major, getterId).Obj();
            // Without a getter the name is skipped and an existing property is left as it was; a
            // missing setter only leaves the setter null.
            if (!getter)
                continue;
            Object* setter = NativeFunction(rt, major, setterId).Obj();
            // Unlike ASSetNative, an existing property is redefined and takes the version bit as
            // its only flags.
            Property& p = target->Define(name, Value(), rt.Caseless(), flags);
            p.getter = getter;
            p.setter = setter;
            p.flags = flags;
        }
        return Value();
    });
    // Paths are resolved against _global as it stands now, so InstallNative must run after the
    // built-ins it numbers; ASSetNative and ASSetNativeAccessor are defined above, so their rows
    // (4, 0) and (4, 1) resolve.
    for (const NativeEntry& e : kNatives)
        if (Object* f = Resolve(rt, e.path))
            table->Define(Key(e.major, e.minor), Value(f), false);
    // ASnew: whether the running script function was called by new.
    table->Define(Key(2, 0), Value(rt.NewFunction([](Runtime& rt, const Value&, Args) -> Value {
                      // The answer comes from the runtime's state at call time; the function reads
                      // no arguments.
                      return Value(rt.InScriptConstructor());
                  })),
                  false);
}

} // namespace core::avm1
