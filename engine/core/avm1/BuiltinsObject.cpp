// Object, Function, Error, AsBroadcaster and the global functions (parseInt, escape,
// setInterval, ASSetPropFlags...).

#include "engine/core/Unsupported.h"
#include "engine/core/avm1/Runtime.h"

#include <cmath>
#include <cstdio>

namespace core::avm1 {

namespace {

Value ObjectToString(Runtime&, const Value& self, Args) {
    if (Object* o = self.Obj(); o && o->IsFunction())
        return Value("[type Function]");
    return Value("[object Object]");
}

// The names that ASSetPropFlags takes: an array, a comma-separated string, or null for all.
std::vector<std::string> NameList(Runtime& rt, const Value& v, Object* on) {
    std::vector<std::string> names;
    if (v.IsNull() || v.IsUndefined()) {
        on->ForEach([&](const Property& p) { names.push_back(p.name); });
    } else if (Object* array = v.Obj()) {
        double n = rt.ToNumber(rt.GetMember(v, "length"));
        for (int i = 0; i < int(n) && i < 100000; ++i)
            names.push_back(rt.ToString(rt.GetMember(v, std::to_string(i))));
        (void)array;
    } else {
        std::string s = rt.ToString(v);
        size_t start = 0;
        while (start <= s.size()) {
            size_t comma = s.find(',', start);
            if (comma == std::string::npos)
                comma = s.size();
            names.push_back(s.substr(start, comma - start));
            start = comma + 1;
        }
    }
    return names;
}

double ParseInt(const std::string& text, int radix, bool radixGiven) {
    size_t i = 0;
    while (i < text.size() && IsWhite(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    if (!radixGiven) {
        radix = 10;
        if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
            radix = 16;
            i += 2;
        } else if (i + 1 < text.size() && text[i] == '0') {
            // A leading zero reads as octal when every digit is one.
            bool octal = true;
            for (size_t k = i; k < text.size() && !IsWhite(text[k]); ++k)
                if (text[k] < '0' || text[k] > '7')
                    octal = false;
            if (octal)
                radix = 8;
        }
    } else if (radix == 16 && i + 1 < text.size() && text[i] == '0' &&
               (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        i += 2;
    }
    if (radix < 2 || radix > 36)
        return NAN;
    double value = 0;
    size_t digits = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'z' ? c - 'a' + 10
                : c >= 'A' && c <= 'Z' ? c - 'A' + 10
                                       : 99;
        if (d >= radix)
            break;
        value = value * radix + d;
        ++digits;
    }
    if (!digits)
        return NAN;
    return negative ? -value : value;
}

double ParseFloat(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && IsWhite(text[i]))
        ++i;
    size_t start = i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    size_t digits = 0;
    while (i < text.size() && isdigit(static_cast<unsigned char>(text[i])))
        ++i, ++digits;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isdigit(static_cast<unsigned char>(text[i])))
            ++i, ++digits;
    }
    if (!digits)
        return NAN;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t k = i + 1;
        if (k < text.size() && (text[k] == '-' || text[k] == '+'))
            ++k;
        size_t e = 0;
        while (k < text.size() && isdigit(static_cast<unsigned char>(text[k])))
            ++k, ++e;
        if (e)
            i = k;
    }
    return std::strtod(text.substr(start, i - start).c_str(), nullptr);
}

std::string Escape(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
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

std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += char(std::stoi(s.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

Value SetInterval(Runtime& rt, Args args, bool once) {
    if (args.size() < 2)
        return Value();
    Runtime::Interval interval;
    size_t rest;
    if (args[0].Obj() && args[0].Obj()->IsFunction()) {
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

namespace {

// Listeners match as by strict equality: the same object, or equal primitives.
bool SameListener(const Value& a, const Value& b) {
    if (a.GetType() != b.GetType())
        return false;
    switch (a.GetType()) {
    case Value::Type::Object:
        return a.Obj() == b.Obj();
    case Value::Type::Number:
        return a.Number() == b.Number();
    case Value::Type::String:
        return a.String() == b.String();
    case Value::Type::Boolean:
        return a.Bool() == b.Bool();
    default:
        return true;
    }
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
                        uint8_t flags = 0;
                        if (Property* old = o->Find(name, rt.Caseless()))
                            flags = old->flags;
                        Property& p = o->Define(name, Value(), rt.Caseless(), flags);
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
                        if (auto id = rt.ExportedCharacter(rt.ToString(args[0]))) {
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
        functionProto);
    if (rt.Version() >= 6) // SWF 5 has functions but no Function class
        rt.DefineBuiltin(g, "Function", Value(functionCtor));
    else
        rt.nativeRoots["Function"] = functionCtor;
    // call and apply without an object for `this` run the function on _global.
    rt.DefineMethod(functionProto, "call", [](Runtime& rt, const Value& self, Args args) -> Value {
        Value thisArg = Arg(args, 0).IsNullish() ? Value(rt.global) : Arg(args, 0);
        Args rest = args.size() > 1 ? args.subspan(1) : Args();
        return rt.Call(self, thisArg, rest);
    });
    rt.DefineMethod(functionProto, "apply", [](Runtime& rt, const Value& self, Args args) -> Value {
        Value thisArg = Arg(args, 0).IsNullish() ? Value(rt.global) : Arg(args, 0);
        std::vector<Value> list;
        if (Object* a = Arg(args, 1).Obj()) {
            double n = rt.ToNumber(rt.GetMember(Value(a), "length"));
            for (int i = 0; i < int(n) && i < 100000; ++i)
                list.push_back(rt.GetMember(Value(a), std::to_string(i)));
        }
        return rt.Call(self, thisArg, list);
    });
    rt.DefineMethod(functionProto, "toString", ObjectToString);

    // ---- Error ----
    rt.errorProto = rt.NewObject();
    Object* errorCtor = rt.NewFunction([](Runtime& rt, const Value& self, Args args) -> Value {
        if (Object* o = self.Obj(); o && !Arg(args, 0).IsUndefined())
            rt.SetMember(self, "message", Arg(args, 0));
        return Value();
    });
    errorCtor->Define("prototype", Value(rt.errorProto), rt.Caseless(), PropFlag::DontEnum);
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
    rt.DefineMethod(
        broadcaster, "addListener", [](Runtime& rt, const Value& self, Args args) -> Value {
            Value list = rt.GetMember(self, "_listeners");
            if (!list.Obj())
                return Value(false);
            double n = rt.ToNumber(rt.GetMember(list, "length"));
            for (int i = 0; i < int(n); ++i) {
                Value v = rt.GetMember(list, std::to_string(i));
                if (SameListener(v, Arg(args, 0)))
                    return Value(true);
            }
            rt.SetMember(list, std::to_string(int(n)), Arg(args, 0));
            return Value(true);
        });
    rt.DefineMethod(broadcaster, "removeListener",
                    [](Runtime& rt, const Value& self, Args args) -> Value {
                        Value list = rt.GetMember(self, "_listeners");
                        if (!list.Obj())
                            return Value(false);
                        int n = int(rt.ToNumber(rt.GetMember(list, "length")));
                        for (int i = 0; i < n; ++i) {
                            Value v = rt.GetMember(list, std::to_string(i));
                            if (SameListener(v, Arg(args, 0))) {
                                for (int k = i; k + 1 < n; ++k)
                                    rt.SetMember(list, std::to_string(k),
                                                 rt.GetMember(list, std::to_string(k + 1)));
                                rt.SetMember(list, "length", Value(double(n - 1)));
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
                        int n = int(rt.ToNumber(rt.GetMember(list, "length")));
                        std::vector<Value> targets;
                        for (int i = 0; i < n; ++i)
                            targets.push_back(rt.GetMember(list, std::to_string(i)));
                        for (const Value& t : targets)
                            rt.CallMethod(t, event, args.subspan(1));
                        return n > 0 ? Value(true) : Value(); // undefined for no listener
                    });
    rt.DefineMethod(broadcaster, "initialize",
                    [broadcaster](Runtime& rt, const Value&, Args args) -> Value {
                        if (Object* o = Arg(args, 0).Obj())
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
        bool radixGiven = args.size() > 1; // even undefined: it reads as 0, no radix
        int radix = radixGiven ? rt.ToInt(args[1]) : 10;
        return Value(ParseInt(rt.ToString(Arg(args, 0)), radix, radixGiven));
    });
    rt.DefineMethod(g, "parseFloat", [](Runtime& rt, const Value&, Args args) -> Value {
        return Value(ParseFloat(rt.ToString(Arg(args, 0))));
    });
    rt.DefineMethod(g, "isNaN", [](Runtime& rt, const Value&, Args args) -> Value {
        return Value(std::isnan(rt.ToNumber(Arg(args, 0))));
    });
    rt.DefineMethod(g, "isFinite", [](Runtime& rt, const Value&, Args args) -> Value {
        return Value(std::isfinite(rt.ToNumber(Arg(args, 0))));
    });
    rt.DefineMethod(g, "escape", [](Runtime& rt, const Value&, Args args) -> Value {
        return Value(Escape(rt.ToString(Arg(args, 0))));
    });
    rt.DefineMethod(g, "unescape", [](Runtime& rt, const Value&, Args args) -> Value {
        return Value(Unescape(rt.ToString(Arg(args, 0))));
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
        uint8_t set = uint8_t(rt.ToInt(Arg(args, 2)) & 7);
        uint8_t clear = args.size() > 3 ? uint8_t(rt.ToInt(args[3]) & 7) : 0;
        // Clearing the version bits (SWF 6, 7, 8...) shows a later version's global.
        if (o == rt.global && args.size() > 3 && (rt.ToInt(args[3]) & 0x7480)) {
            std::vector<std::string> hidden;
            if (Arg(args, 1).IsNullish())
                for (auto& [name, v] : rt.hiddenGlobals)
                    hidden.push_back(name);
            else
                hidden = NameList(rt, Arg(args, 1), o);
            for (const std::string& name : hidden)
                if (auto it = rt.hiddenGlobals.find(name); it != rt.hiddenGlobals.end()) {
                    rt.DefineBuiltin(o, name, it->second);
                    rt.hiddenGlobals.erase(it);
                }
        }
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
                p->flags = uint8_t((p->flags & ~clear) | set);
        return Value();
    });
}

} // namespace core::avm1
