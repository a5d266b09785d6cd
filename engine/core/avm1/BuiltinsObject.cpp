// Object, Function, Error, AsBroadcaster and the global functions (parseInt, escape,
// setInterval, ASSetPropFlags...).

#include "engine/core/EditText.h"
#include "engine/core/Unsupported.h"
#include "engine/core/avm1/Interpreter.h"
#include "engine/core/avm1/Runtime.h"

#include <cmath>
#include <cstdio>
#include <optional>

namespace core::avm1 {

namespace {

Value ObjectToString(Runtime&, const Value& self, Args) {
    if (Object* o = self.Obj(); o && o->IsFunction())
        return Value("[type Function]");
    return Value("[object Object]");
}

// parseInt as Flash Player reads it. Before any white space, "0x" is a hexadecimal prefix
// whatever the radix ("0x100" in radix 36 is 1296); after a sign it makes NaN unless the radix
// has "x" as a digit, and then the sign is ignored; "0" and octal digits alone read as octal
// when no radix is given. Then white space, a sign and the digits of the radix.
double ParseInt(std::string_view text, std::optional<int> radix) {
    if (radix && (*radix < 2 || *radix > 36))
        return NAN;
    auto hexPrefix = [](std::string_view t) {
        return t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X');
    };
    bool ignoreSign = false;
    int base = radix.value_or(10);
    if (!text.empty() && (text[0] == '+' || text[0] == '-') && hexPrefix(text.substr(1))) {
        if (!radix || *radix <= 33)
            return NAN;
        ignoreSign = true;
    } else if (hexPrefix(text)) {
        text.remove_prefix(2);
        base = radix.value_or(16);
    } else if (!radix) {
        std::string_view body = text;
        if (!body.empty() && (body[0] == '+' || body[0] == '-'))
            body.remove_prefix(1);
        if (!body.empty() && body[0] == '0' &&
            body.find_first_not_of("01234567") == std::string_view::npos)
            base = 8;
    }
    size_t i = 0;
    while (i < text.size() &&
           (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-' && !ignoreSign;
    double value = 0;
    size_t digits = 0;
    for (; i < text.size(); ++i, ++digits) {
        char c = text[i];
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'z' ? c - 'a' + 10
                : c >= 'A' && c <= 'Z' ? c - 'A' + 10
                                       : 99;
        if (d >= base)
            break;
        value = value * base + d;
    }
    if (!digits)
        return NAN;
    return negative ? -value : value;
}

// Windows-1252 above 0x7F, the code page SWF 5 movies' strings are in.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

// The bytes a string has in the movie's encoding: UTF-8 from SWF 6, the code page before
// (characters it lacks become "?").
std::string MovieBytes(const std::string& s, int version) {
    if (version >= 6)
        return s;
    std::string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = s[i];
        int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        char32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        for (int k = 1; k < n && i + k < s.size(); ++k)
            cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        i += n;
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            out += char(cp);
            continue;
        }
        char byte = '?';
        for (int k = 0; k < 32; ++k)
            if (kCp1252High[k] == cp)
                byte = char(0x80 + k);
        out += byte;
    }
    return out;
}

// Bytes in the movie's encoding back to a string: the code page before SWF 6; UTF-8 from
// SWF 6, where a byte that starts no valid sequence stands for itself (Latin-1).
std::string FromMovieBytes(const std::string& bytes, int version) {
    std::string out;
    for (size_t i = 0; i < bytes.size();) {
        unsigned char c = bytes[i];
        if (c < 0x80) {
            out += char(c);
            ++i;
            continue;
        }
        if (version < 6) {
            AppendUtf8(out, c < 0xA0 ? kCp1252High[c - 0x80] : c);
            ++i;
            continue;
        }
        int n = (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        bool valid = n > 0 && i + n <= bytes.size();
        for (int k = 1; valid && k < n; ++k)
            valid = (static_cast<unsigned char>(bytes[i + k]) & 0xC0) == 0x80;
        if (valid) {
            out.append(bytes, i, size_t(n));
            i += size_t(n);
        } else {
            AppendUtf8(out, c);
            ++i;
        }
    }
    return out;
}

// escape: every byte but letters and digits as %XX (upper-case hex).
std::string Escape(const std::string& s, int version) {
    std::string out;
    for (unsigned char c : MovieBytes(s, version)) {
        if (isalnum(c)) {
            out += char(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

std::string Unescape(const std::string& s, int version) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else if (s[i] == '%' && i + 1 == s.size()) {
            break; // a '%' that ends the string escapes nothing and goes
        } else {
            out += s[i];
        }
    }
    return FromMovieBytes(out, version);
}

Value SetInterval(Runtime& rt, Args args, bool once) {
    if (args.size() < 2)
        return Value();
    Runtime::Interval interval;
    size_t rest;
    // The period must be given (null reads as 0); a method needs an object to call it on.
    bool function = args[0].Obj() && args[0].Obj()->IsFunction();
    size_t periodAt = function ? 1 : 2;
    if (!args[0].Obj() || periodAt >= args.size() || args[periodAt].IsUndefined())
        return Value();
    if (function) {
        interval.target = args[0];
        interval.period = rt.ToNumber(args[1]);
        rest = 2;
    } else {
        if (args.size() < 3)
            return Value();
        interval.target = args[0];
        interval.method = rt.ToString(args[1]);
        interval.period = rt.ToNumber(args[2]);
        rest = 3;
    }
    if (std::isnan(interval.period) || interval.period < 0)
        interval.period = 0;
    interval.args.assign(args.begin() + std::min(rest, args.size()), args.end());
    interval.id = rt.NewIntervalId();
    interval.due = rt.Clock() + std::max(interval.period, 1.0);
    interval.period = std::max(interval.period, 1.0);
    interval.once = once;
    rt.Intervals().push_back(interval);
    return Value(double(interval.id));
}

Value ClearInterval(Runtime& rt, const Value&, Args args) {
    double id = rt.ToNumber(Arg(args, 0));
    auto& list = rt.Intervals();
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->id == id) {
            list.erase(it);
            break;
        }
    return Value();
}

} // namespace


// Makes `object` a broadcaster: _listeners with addListener, removeListener and
// broadcastMessage.
void InitializeBroadcaster(Runtime& rt, Object* object, Object* broadcaster) {
    object->Define("_listeners", Value(rt.NewArray()), rt.Caseless(), PropFlag::DontEnum);
    for (const char* name : {"addListener", "removeListener", "broadcastMessage"})
        object->Define(name, rt.GetMember(Value(broadcaster), name), rt.Caseless(),
                       PropFlag::DontEnum);
}

void InstallObjectAndFunction(Runtime& rt) {
    Object* g = rt.global;
    // ---- Object ----
    Object* objectProto = rt.objectProto;
    rt.objectCtor = rt.NewClass(
        [](Runtime& rt, const Value&, Args args) -> Value {
            Value v = Arg(args, 0);
            if (Object* o = rt.ToObject(v))
                return Value(o);
            return Value(rt.NewObject());
        },
        objectProto,
        [](Runtime& rt, const Value&, Args args) -> Value {
            Value v = Arg(args, 0);
            if (Object* o = rt.ToObject(v))
                return Value(o);
            return Value(rt.NewObject());
        });
    rt.DefineBuiltin(g, "Object", Value(rt.objectCtor));
    // Object.prototype stays what every chain ends in: a script cannot replace it.
    rt.objectCtor->Find("prototype", rt.Caseless())->flags |= PropFlag::ReadOnly;
    rt.DefineMethod(objectProto, "toString", ObjectToString);
    rt.DefineMethod(objectProto, "toLocaleString", ObjectToString);
    rt.DefineMethod(objectProto, "valueOf",
                    [](Runtime&, const Value& self, Args) -> Value { return self; });
    rt.DefineMethod(objectProto, "hasOwnProperty",
                    [](Runtime& rt, const Value& self, Args args) -> Value {
                        Object* o = self.Obj();
                        if (!o)
                            return Value(false);
                        // A clip's children and display properties are not properties of
                        // its object; __proto__ is one wherever an object has a prototype.
                        std::string name = rt.ToString(Arg(args, 0));
                        if (rt.Caseless() ? ToLower(name) == "__proto__" : name == "__proto__")
                            return Value(o->proto != nullptr);
                        if (o->kind == ObjectKind::Clip)
                            return Value(o->Find(name, rt.Caseless()) != nullptr);
                        return Value(rt.HasOwnProperty(o, name));
                    });
    rt.DefineMethod(objectProto, "isPropertyEnumerable",
                    [](Runtime& rt, const Value& self, Args args) -> Value {
                        Object* o = self.Obj();
                        Property* p =
                            o ? o->Find(rt.ToString(Arg(args, 0)), rt.Caseless()) : nullptr;
                        return Value(p && !(p->flags & PropFlag::DontEnum));
                    });
    rt.DefineMethod(
        objectProto, "isPrototypeOf", [](Runtime&, const Value& self, Args args) -> Value {
            Object* o = Arg(args, 0).Obj();
            int guard = 0;
            for (Object* p = o ? o->proto : nullptr; p && guard < 256; p = p->proto, ++guard)
                if (p == self.Obj())
                    return Value(true);
            return Value(false);
        });
    rt.DefineMethod(objectProto, "addProperty",
                    [](Runtime& rt, const Value& self, Args args) -> Value {
                        Object* o = self.Obj();
                        std::string name = rt.ToString(Arg(args, 0));
                        Object* getter = Arg(args, 1).Obj();
                        Object* setter = Arg(args, 2).Obj();
                        if (!o || name.empty() || !getter || !getter->IsFunction())
                            return Value(false);
                        // The setter must be a function or null (read-only); left out, fails.
                        if (!Arg(args, 2).IsNull() && (!setter || !setter->IsFunction()))
                            return Value(false);
                        // A plain value already there stays behind the accessors (a watcher
                        // sees it as the old value).
                        uint16_t flags = 0;
                        Value kept;
                        if (Property* old = o->Find(name, rt.Caseless())) {
                            flags = old->flags;
                            kept = old->value;
                        }
                        Property& p = o->Define(name, kept, rt.Caseless(), flags);
                        p.getter = getter;
                        p.setter = setter && setter->IsFunction() ? setter : nullptr;
                        return Value(true);
                    });
    rt.DefineMethod(objectProto, "watch", [](Runtime& rt, const Value& self, Args args) -> Value {
        Object* o = self.Obj();
        Object* callback = Arg(args, 1).Obj();
        if (!o || args.empty() || !callback || !callback->IsFunction())
            return Value(false);
        std::string name = rt.ToString(args[0]);
        bool caseless = rt.Caseless();
        for (Object::Watch& w : o->watches)
            if (caseless ? ToLower(w.name) == ToLower(name) : w.name == name) {
                w.callback = callback;
                w.userData = Arg(args, 2);
                return Value(true);
            }
        o->watches.push_back({name, callback, Arg(args, 2)});
        return Value(true);
    });
    rt.DefineMethod(objectProto, "unwatch",
                    [](Runtime& rt, const Value& self, Args args) -> Value {
                        Object* o = self.Obj();
                        if (!o || args.empty())
                            return Value(false);
                        std::string name = rt.ToString(args[0]);
                        bool caseless = rt.Caseless();
                        for (auto it = o->watches.begin(); it != o->watches.end(); ++it)
                            if (caseless ? ToLower(it->name) == ToLower(name) : it->name == name) {
                                o->watches.erase(it);
                                return Value(true);
                            }
                        return Value(false);
                    });
    rt.DefineMethod(rt.objectCtor, "registerClass",
                    [](Runtime& rt, const Value&, Args args) -> Value {
                        // A constructor function, or null to unregister; any name does.
                        if (args.size() < 2)
                            return Value(false);
                        Object* ctor = args[1].Obj();
                        if (!args[1].IsNull() && (!ctor || !ctor->IsFunction()))
                            return Value(false);
                        // The name is also the class's alias in AMF: a later call with the
                        // same name replaces the class, a later name for a class wins.
                        std::string alias = rt.ToString(args[0]);
                        auto& aliases = rt.ClassAliases();
                        std::erase_if(aliases, [&](const auto& a) { return a.first == alias; });
                        if (ctor)
                            aliases.emplace_back(alias, ctor);
                        if (auto id = rt.ExportedCharacter(alias)) {
                            if (ctor)
                                rt.RegisteredClasses()[*id] = ctor;
                            else
                                rt.RegisteredClasses().erase(*id);
                        }
                        return Value(true);
                    });

    // ---- Function ----
    Object* functionProto = rt.functionProto;
    Object* functionCtor = rt.NewClass(
        [](Runtime& rt, const Value&, Args args) -> Value {
            // Function(x) gives x back; Function() a bare object without a prototype.
            return args.empty() ? Value(rt.NewObject(nullptr)) : args[0];
        },
        functionProto,
        [](Runtime& rt, const Value&, Args) -> Value {
            // new Function(): an object of Function.prototype, made as any constructor makes
            // one (not a function).
            Object* function = rt.nativeRoots["Function"];
            Object* o = rt.NewObject(rt.functionProto);
            o->Define("__constructor__", Value(function), rt.Caseless(), PropFlag::DontEnum);
            if (rt.Version() < 7)
                o->Define("constructor", Value(function), rt.Caseless(), PropFlag::DontEnum);
            return Value(o);
        });
    rt.DefineBuiltin(g, "Function", Value(functionCtor)); // hidden from SWF 5 (Versions.cpp)
    rt.nativeRoots["Function"] = functionCtor;
    for (Object* made : {rt.objectCtor, functionCtor}) // the two made before Function was
        made->Define("constructor", Value(functionCtor), rt.Caseless(), PropFlag::DontEnum);
    // call and apply without an object for `this` run the function on _global.
    // `this` of call and apply: a primitive stands as the object made for it, and with none
    // (undefined, null, no class to make it) the function runs on _global.
    auto thisOf = [](Runtime& rt, const Value& v) -> Value {
        if (v.IsObject())
            return v;
        Object* wrapper = rt.WrapPrimitive(v);
        return Value(wrapper ? wrapper : rt.global);
    };
    rt.DefineMethod(functionProto, "call", [thisOf](Runtime& rt, const Value& self, Args args) -> Value {
        Value thisArg = thisOf(rt, Arg(args, 0));
        Args rest = args.size() > 1 ? args.subspan(1) : Args();
        return rt.Call(self, thisArg, rest);
    });
    rt.DefineMethod(functionProto, "apply", [thisOf](Runtime& rt, const Value& self, Args args) -> Value {
        Value thisArg = thisOf(rt, Arg(args, 0));
        std::vector<Value> list;
        if (Object* a = Arg(args, 1).Obj()) {
            double n = rt.ToNumber(rt.GetMember(Value(a), "length"));
            for (int i = 0; i < int(n) && i < 100000; ++i)
                list.push_back(rt.GetMember(Value(a), std::to_string(i)));
        }
        return rt.Call(self, thisArg, list);
    });

    // ---- Error ----
    rt.errorProto = rt.NewObject();
    Object* errorCtor = rt.NewFunction([](Runtime& rt, const Value& self, Args args) -> Value {
        if (Object* o = self.Obj(); o && !Arg(args, 0).IsUndefined())
            rt.SetMember(self, "message", Arg(args, 0));
        return Value();
    });
    errorCtor->Define("prototype", Value(rt.errorProto), rt.Caseless(),
                      PropFlag::DontEnum | PropFlag::DontDelete);
    rt.errorProto->Define("constructor", Value(errorCtor), rt.Caseless(), PropFlag::DontEnum);
    rt.errorProto->Define("message", Value("Error"), rt.Caseless(), PropFlag::DontEnum);
    rt.errorProto->Define("name", Value("Error"), rt.Caseless(), PropFlag::DontEnum);
    rt.DefineMethod(rt.errorProto, "toString", [](Runtime& rt, const Value& self, Args) -> Value {
        return rt.GetMember(self, "message"); // as it is, even an object
    });
    rt.DefineBuiltin(g, "Error", Value(errorCtor));

    // ---- AsBroadcaster ----
    // A function that makes nothing; its methods are what movies use.
    Object* broadcaster = rt.NewFunction([](Runtime&, const Value&, Args) { return Value(); });
    if (rt.Version() >= 6) {
        Object* proto = rt.NewObject();
        proto->Define("constructor", Value(broadcaster), rt.Caseless(), PropFlag::DontEnum);
        broadcaster->Define("prototype", Value(proto), rt.Caseless(), PropFlag::DontEnum);
    }
    // The three methods work only through the object's own members: removeListener and
    // _listeners.push, splice and length, found at call time, so a script may replace them.
    rt.DefineMethod(broadcaster, "addListener",
                    [](Runtime& rt, const Value& self, Args args) -> Value {
                        Value listener = Arg(args, 0);
                        rt.CallMethod(self, "removeListener", {&listener, 1});
                        rt.CallMethod(rt.GetMember(self, "_listeners"), "push", {&listener, 1});
                        return Value(true);
                    });
    rt.DefineMethod(broadcaster, "removeListener",
                    [](Runtime& rt, const Value& self, Args args) -> Value {
                        Value list = rt.GetMember(self, "_listeners");
                        if (!list.Obj())
                            return Value(false);
                        Interpreter in(rt);
                        double n = rt.ToNumber(rt.GetMember(list, "length"));
                        for (int i = 0; i < n; ++i) {
                            // Compared with ==, so an object's valueOf takes part.
                            if (in.Equal(rt.GetMember(list, std::to_string(i)), Arg(args, 0))) {
                                Value where[] = {Value(double(i)), Value(1.0)};
                                rt.CallMethod(list, "splice", where);
                                return Value(true);
                            }
                        }
                        return Value(false);
                    });
    rt.DefineMethod(broadcaster, "broadcastMessage",
                    [](Runtime& rt, const Value& self, Args args) -> Value {
                        if (args.empty())
                            return Value();
                        Value list = rt.GetMember(self, "_listeners");
                        if (!list.Obj())
                            return Value();
                        std::string event = rt.ToString(args[0]);
                        double n = rt.ToNumber(rt.GetMember(list, "length"));
                        if (!(n > 0))
                            return Value(); // undefined for no listener
                        // Listeners added or removed by a handler wait for the next message.
                        std::vector<Value> targets;
                        for (int i = 0; i < n && i < (1 << 20); ++i)
                            targets.push_back(rt.GetMember(list, std::to_string(i)));
                        for (const Value& t : targets)
                            rt.CallMethod(t, event, args.subspan(1));
                        return Value(true);
                    });
    rt.DefineMethod(broadcaster, "initialize",
                    [broadcaster](Runtime& rt, const Value&, Args args) -> Value {
                        Object* o = Arg(args, 0).Obj();
                        // A clip that was removed takes nothing.
                        if (o && (o->kind != ObjectKind::Clip || rt.ClipOf(o)))
                            InitializeBroadcaster(rt, o, broadcaster);
                        return Value();
                    });
    if (rt.Version() < 6) // SWF 5 movies see the function without initialize
        broadcaster->Remove("initialize", rt.Caseless());
    rt.DefineBuiltin(g, "AsBroadcaster", Value(broadcaster));
}

void InstallGlobals(Runtime& rt) {
    Object* g = rt.global;
    rt.DefineBuiltin(g, "NaN", Value(NAN), PropFlag::DontEnum);
    rt.DefineBuiltin(g, "Infinity", Value(INFINITY), PropFlag::DontEnum);
    rt.DefineMethod(g, "parseInt", [](Runtime& rt, const Value&, Args args) -> Value {
        if (args.empty())
            return Value(); // with nothing to read, Flash answers undefined rather than NaN
        // A radix given as undefined reads as 0, which no number has.
        std::optional<int> radix;
        if (args.size() > 1)
            radix = rt.ToInt(args[1]);
        return Value(ParseInt(rt.ToString(args[0]), radix));
    });
    rt.DefineMethod(g, "parseFloat", [](Runtime& rt, const Value&, Args args) -> Value {
        return Value(ParseDecimal(rt.ToString(Arg(args, 0)), false));
    });
    rt.DefineMethod(g, "isNaN", [](Runtime& rt, const Value&, Args args) -> Value {
        // A missing argument is NaN in every version (undefined would be 0 before SWF 7).
        return Value(args.empty() || std::isnan(rt.ToNumber(args[0])));
    });
    rt.DefineMethod(g, "isFinite", [](Runtime& rt, const Value&, Args args) -> Value {
        return Value(!args.empty() && std::isfinite(rt.ToNumber(args[0])));
    });
    rt.DefineMethod(g, "escape", [](Runtime& rt, const Value&, Args args) -> Value {
        if (args.empty())
            return Value();
        return Value(Escape(rt.ToString(args[0]), rt.Version()));
    });
    rt.DefineMethod(g, "unescape", [](Runtime& rt, const Value&, Args args) -> Value {
        if (args.empty())
            return Value();
        return Value(Unescape(rt.ToString(args[0]), rt.Version()));
    });
    rt.DefineMethod(g, "setInterval", [](Runtime& rt, const Value&, Args args) -> Value {
        return SetInterval(rt, args, false);
    });
    rt.DefineMethod(g, "setTimeout", [](Runtime& rt, const Value&, Args args) -> Value {
        return SetInterval(rt, args, true);
    });
    rt.DefineMethod(g, "clearInterval", ClearInterval);
    rt.DefineMethod(g, "clearTimeout", ClearInterval);
    rt.DefineMethod(g, "updateAfterEvent",
                    [](Runtime&, const Value&, Args) -> Value { return Value(); });
    rt.DefineMethod(g, "ASSetPropFlags", [](Runtime& rt, const Value&, Args args) -> Value {
        Object* o = Arg(args, 0).Obj();
        if (!o)
            return Value();
        // The access bits and the version bits (Versions.h) alike.
        uint16_t set = uint16_t(rt.ToInt(Arg(args, 2)) & PropFlag::All);
        uint16_t clear = args.size() > 3 ? uint16_t(rt.ToInt(args[3]) & PropFlag::All) : 0;
        if (args.size() < 2)
            return Value();
        // null means every property; anything else is read as a comma-separated list.
        std::vector<std::string> names;
        if (args[1].IsNull()) {
            o->ForEach([&](const Property& p) { names.push_back(p.name); });
        } else {
            std::string list = rt.ToString(args[1]);
            for (size_t start = 0;;) {
                size_t comma = list.find(',', start);
                names.push_back(list.substr(start, comma - start));
                if (comma == std::string::npos)
                    break;
                start = comma + 1;
            }
        }
        for (const std::string& name : names)
            if (Property* p = o->Find(name, rt.Caseless()))
                p->flags = uint16_t((p->flags & ~clear) | set);
        return Value();
    });
}

} // namespace core::avm1
