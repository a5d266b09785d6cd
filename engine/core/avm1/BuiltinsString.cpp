// String: methods work on characters (code points of the UTF-8 text), as Flash's do on
// the characters of its strings.

#include "engine/core/avm1/Runtime.h"

#include "engine/core/EditText.h"

#include <algorithm>
#include <cmath>

namespace core::avm1 {

namespace {

// Flash strings are UTF-16: characters beyond the BMP count as two (surrogate pairs).
std::u16string Decode(const std::string& s) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = s[i];
        int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        char32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        for (int k = 1; k < n && i + k < s.size(); ++k)
            cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
        i += n;
    }
    return out;
}

std::string Encode(const std::u16string& s) {
    return Utf16ToUtf8(s);
}

std::u16string This(Runtime& rt, const Value& self) {
    return Decode(rt.ToString(self));
}

char16_t Lower(char16_t c) {
    if (c >= 'A' && c <= 'Z')
        return c + 32;
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7))
        return c + 32;
    if (c >= 0x391 && c <= 0x3A9 && c != 0x3A2)
        return c + 32;
    if (c >= 0x410 && c <= 0x42F)
        return c + 32;
    return c;
}

char16_t Upper(char16_t c) {
    if (c >= 'a' && c <= 'z')
        return c - 32;
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return c - 32;
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2)
        return c - 32;
    if (c >= 0x430 && c <= 0x44F)
        return c - 32;
    return c;
}

double IntArg(Runtime& rt, Args args, size_t i, double fallback) {
    if (i >= args.size() || args[i].IsUndefined())
        return fallback;
    double n = rt.ToNumber(args[i]);
    return std::isnan(n) ? 0 : std::trunc(n);
}

} // namespace

void InstallString(Runtime& rt) {
    Object* proto = rt.NewObject();
    rt.stringProto = proto;
    Object* ctor = rt.NewClass(
        [](Runtime& rt, const Value&, Args args) -> Value {
            return Value(args.empty() ? std::string() : rt.ToString(args[0]));
        },
        proto,
        [](Runtime& rt, const Value&, Args args) -> Value {
            return Value(rt.ToObject(Value(args.empty() ? std::string() : rt.ToString(args[0]))));
        });
    rt.DefineBuiltin(rt.global, "String", Value(ctor));
    rt.DefineMethod(ctor, "fromCharCode", [](Runtime& rt, const Value&, Args args) -> Value {
        std::u16string s;
        for (const Value& v : args) {
            uint32_t c = uint32_t(rt.ToInt(v)) & 0xFFFF;
            if (c)
                s += char16_t(c);
        }
        return Value(Encode(s));
    });
    auto valueOf = [](Runtime& rt, const Value& self, Args) -> Value {
        if (Object* o = self.Obj(); o && o->kind == ObjectKind::String)
            return o->primitive;
        return Value(rt.ToString(self));
    };
    rt.DefineMethod(proto, "toString", valueOf);
    rt.DefineMethod(proto, "valueOf", valueOf);
    rt.DefineMethod(proto, "charAt", [](Runtime& rt, const Value& self, Args args) -> Value {
        std::u16string s = This(rt, self);
        double i = IntArg(rt, args, 0, 0);
        if (i < 0 || i >= double(s.size()))
            return Value("");
        return Value(Encode(s.substr(size_t(i), 1)));
    });
    rt.DefineMethod(proto, "charCodeAt", [](Runtime& rt, const Value& self, Args args) -> Value {
        std::u16string s = This(rt, self);
        double i = IntArg(rt, args, 0, 0);
        if (i < 0 || i >= double(s.size()))
            return Value(NAN);
        return Value(double(s[size_t(i)]));
    });
    rt.DefineMethod(proto, "concat", [](Runtime& rt, const Value& self, Args args) -> Value {
        std::string s = rt.ToString(self);
        for (const Value& v : args)
            s += rt.ToString(v);
        return Value(s);
    });
    rt.DefineMethod(proto, "indexOf", [](Runtime& rt, const Value& self, Args args) -> Value {
        std::u16string s = This(rt, self);
        std::u16string what = Decode(rt.ToString(Arg(args, 0)));
        double from = std::max(0.0, IntArg(rt, args, 1, 0));
        if (from > double(s.size()))
            return Value(what.empty() ? double(s.size()) : -1.0);
        size_t at = s.find(what, size_t(from));
        return Value(at == std::u16string::npos ? -1.0 : double(at));
    });
    rt.DefineMethod(proto, "lastIndexOf", [](Runtime& rt, const Value& self, Args args) -> Value {
        std::u16string s = This(rt, self);
        std::u16string what = Decode(rt.ToString(Arg(args, 0)));
        double from = IntArg(rt, args, 1, double(s.size()));
        if (from < 0)
            return Value(-1.0);
        size_t at = s.rfind(what, size_t(std::min(from, double(s.size()))));
        return Value(at == std::u16string::npos ? -1.0 : double(at));
    });
    rt.DefineMethod(proto, "slice", [](Runtime& rt, const Value& self, Args args) -> Value {
        std::u16string s = This(rt, self);
        double n = double(s.size());
        double start = IntArg(rt, args, 0, 0), end = IntArg(rt, args, 1, n);
        if (start < 0)
            start = std::max(0.0, n + start);
        if (end < 0)
            end = std::max(0.0, n + end);
        start = std::min(start, n);
        end = std::min(end, n);
        if (end <= start)
            return Value("");
        return Value(Encode(s.substr(size_t(start), size_t(end - start))));
    });
    rt.DefineMethod(proto, "substring", [](Runtime& rt, const Value& self, Args args) -> Value {
        std::u16string s = This(rt, self);
        double n = double(s.size());
        double start = std::clamp(IntArg(rt, args, 0, 0), 0.0, n);
        double end = std::clamp(IntArg(rt, args, 1, n), 0.0, n);
        if (end < start)
            std::swap(start, end);
        return Value(Encode(s.substr(size_t(start), size_t(end - start))));
    });
    rt.DefineMethod(proto, "substr", [](Runtime& rt, const Value& self, Args args) -> Value {
        std::u16string s = This(rt, self);
        double n = double(s.size());
        double start = IntArg(rt, args, 0, 0);
        if (start < 0)
            start = std::max(0.0, n + start);
        start = std::min(start, n);
        double length = IntArg(rt, args, 1, n - start);
        if (length < 0)
            length = std::max(0.0, n - start + length);
        length = std::clamp(length, 0.0, n - start);
        return Value(Encode(s.substr(size_t(start), size_t(length))));
    });
    rt.DefineMethod(proto, "split", [](Runtime& rt, const Value& self, Args args) -> Value {
        std::u16string s = This(rt, self);
        std::vector<Value> parts;
        double limit =
            args.size() > 1 && !args[1].IsUndefined() ? rt.ToNumber(args[1]) : 4294967295.0;
        if (args.empty() || args[0].IsUndefined()) {
            parts.push_back(Value(Encode(s)));
        } else {
            std::u16string sep = Decode(rt.ToString(args[0]));
            if (sep.empty()) {
                for (char16_t c : s)
                    parts.push_back(Value(Encode(std::u16string(1, c))));
            } else {
                size_t start = 0;
                while (true) {
                    size_t at = s.find(sep, start);
                    if (at == std::u16string::npos) {
                        parts.push_back(Value(Encode(s.substr(start))));
                        break;
                    }
                    parts.push_back(Value(Encode(s.substr(start, at - start))));
                    start = at + sep.size();
                }
            }
        }
        if (!std::isnan(limit) && limit >= 0 && double(parts.size()) > limit)
            parts.resize(size_t(limit));
        return Value(rt.NewArray(std::move(parts)));
    });
    rt.DefineMethod(proto, "toLowerCase", [](Runtime& rt, const Value& self, Args) -> Value {
        std::u16string s = This(rt, self);
        for (char16_t& c : s)
            c = Lower(c);
        return Value(Encode(s));
    });
    rt.DefineMethod(proto, "toUpperCase", [](Runtime& rt, const Value& self, Args) -> Value {
        std::u16string s = This(rt, self);
        for (char16_t& c : s)
            c = Upper(c);
        return Value(Encode(s));
    });
}

} // namespace core::avm1
