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
        // Code points above the BMP become a surrogate pair: U+1F600 leaves 0xF600, giving 0xD800
        // + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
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

// Every method converts its receiver with the runtime's ToString first, so it also runs on other
// objects it is called on, working on their string form as UTF-16 code units.
std::u16string This(Runtime& rt, const Value& self) {
    return Decode(rt.ToString(self));
}

// Maps one code unit at a time with no locale rules: ASCII letters and three further ranges whose
// two forms lie 32 apart, each skipping the code units its test excludes; anything else is
// returned unchanged.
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

// The mirror of Lower, over the ranges 32 above Lower's.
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

// An index argument: a 32-bit integer, wrapping as Flash's do.
int32_t IntArg(Runtime& rt, Args args, size_t i) {
    // A missing argument counts as 0, so charAt() reads index 0.
    return i < args.size() ? rt.ToInt(args[i]) : 0;
}

// An index clamped to [0, length].
size_t Clamped(int32_t i, size_t length) {
    // Clamped(-3, 5) = 0 and Clamped(9, 5) = 5.
    return i < 0 ? 0 : std::min(size_t(i), length);
}

// An index that counts back from the end when negative, clamped to [0, length].
size_t FromEnd(int64_t i, size_t length) {
    // FromEnd(-2, 5) = 3; FromEnd(-9, 5) = 0, since length plus index is clamped at zero.
    if (i < 0)
        return size_t(std::max<int64_t>(0, int64_t(length) + i));
    return std::min(size_t(i), length);
}

} // namespace

void InstallString(Runtime& rt) {
    Object* proto = rt.NewObject();
    rt.stringProto = proto;
    // The first function returns a primitive string, the second an object made by ToObject from
    // the same string; with no argument both use the empty string.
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
            // Each argument is cut to its low 16 bits, so 65601 gives 65, "A"; units are appended
            // as they are, so two arguments can form one surrogate pair.
            uint32_t c = uint32_t(rt.ToInt(v)) & 0xFFFF;
            if (!c)
                break; // a 0 ends the string
            s += char16_t(c);
        }
        return Value(Encode(s));
    });
    auto valueOf = [](Runtime& rt, const Value& self, Args) -> Value {
        // A String wrapper answers its stored primitive and a primitive string answers itself;
        // only other receivers reach the conversion below.
        if (Object* o = self.Obj(); o && o->kind == ObjectKind::String)
            return o->primitive;
        if (self.IsString())
            return self;
        // Borrowed by another object, it answers that object's string; one whose own
        // conversion comes back here gets undefined instead of looping.
        thread_local bool converting = false;
        if (converting || self.IsNullish())
            return Value();
        converting = true;
        // The guard clears the flag however the call leaves, an exception included, so a later
        // call is not stuck returning undefined.
        struct Reset {
            ~Reset() { converting = false; }
        } reset;
        return Value(rt.ToString(self));
    };
    rt.DefineMethod(proto, "toString", valueOf);
    rt.DefineMethod(proto, "valueOf", valueOf);
    rt.DefineMethod(proto, "charAt", [](Runtime& rt, const Value& self, Args args) -> Value {
        std::u16string s = This(rt, self);
        int32_t i = IntArg(rt, args, 0);
        // Indexes count UTF-16 units, so for a character beyond the BMP charAt returns one half of
        // its surrogate pair.
        if (i < 0 || size_t(i) >= s.size())
            return Value("");
        return Value(Encode(s.substr(size_t(i), 1)));
    });
    rt.DefineMethod(proto, "charCodeAt", [](Runtime& rt, const Value& self, Args args) -> Value {
        std::u16string s = This(rt, self);
        int32_t i = IntArg(rt, args, 0);
        if (i >= 0 && size_t(i) >= s.size() && rt.Version() == 5)
            return Value(0.0); // SWF 5 reads past the end as 0
        if (i < 0 || size_t(i) >= s.size())
            return Value(NAN);
        return Value(double(s[size_t(i)]));
    });
    rt.DefineMethod(proto, "concat", [](Runtime& rt, const Value& self, Args args) -> Value {
        // concat needs no indexes, so it joins the UTF-8 strings without decoding.
        std::string s = rt.ToString(self);
        for (const Value& v : args)
            s += rt.ToString(v);
        return Value(s);
    });
    rt.DefineMethod(proto, "indexOf", [](Runtime& rt, const Value& self, Args args) -> Value {
        std::u16string s = This(rt, self);
        if (args.empty())
            return Value();
        std::u16string what = Decode(rt.ToString(args[0]));
        // A negative or undefined start searches from 0; a start past the end finds nothing, even
        // for an empty search string, while a start equal to the length finds an empty string
        // there.
        size_t from = args.size() > 1 && !args[1].IsUndefined()
                          ? size_t(std::max(rt.ToInt(args[1]), 0))
                          : 0;
        if (from > s.size())
            return Value(-1.0);
        size_t at = s.find(what, from);
        return Value(at == std::u16string::npos ? -1.0 : double(at));
    });
    rt.DefineMethod(proto, "lastIndexOf", [](Runtime& rt, const Value& self, Args args) -> Value {
        std::u16string s = This(rt, self);
        if (args.empty())
            return Value();
        std::u16string what = Decode(rt.ToString(args[0]));
        size_t end = s.size();
        if (args.size() > 1 && !args[1].IsUndefined()) {
            int32_t from = rt.ToInt(args[1]);
            if (from < 0)
                return Value(-1.0);
            // A match may begin at from at most, so the searched prefix ends at from plus the
            // search length: "abcabc".lastIndexOf("bc", 3) gives end min(5, 6) = 5, and the prefix
            // "abcab" gives 1, as the match at 4 starts after 3.
            end = std::min(size_t(from) + what.size(), s.size());
        }
        size_t at = s.substr(0, end).rfind(what);
        return Value(at == std::u16string::npos ? -1.0 : double(at));
    });
    rt.DefineMethod(proto, "slice", [](Runtime& rt, const Value& self, Args args) -> Value {
        if (args.empty())
            return Value();
        std::u16string s = This(rt, self);
        // Both ends may count back from the end: "hello".slice(-3, -1) gives start 2 and end 4,
        // "ll"; an end at or before the start gives "".
        size_t start = FromEnd(IntArg(rt, args, 0), s.size());
        size_t end = args.size() > 1 && !args[1].IsUndefined()
                         ? FromEnd(rt.ToInt(args[1]), s.size())
                         : s.size();
        if (end <= start)
            return Value("");
        return Value(Encode(s.substr(start, end - start)));
    });
    rt.DefineMethod(proto, "substring", [](Runtime& rt, const Value& self, Args args) -> Value {
        if (args.empty())
            return Value();
        std::u16string s = This(rt, self);
        size_t start = Clamped(IntArg(rt, args, 0), s.size());
        size_t end = args.size() > 1 && !args[1].IsUndefined()
                         ? Clamped(rt.ToInt(args[1]), s.size())
                         : s.size();
        // Unlike slice, reversed ends are swapped: "hello".substring(4, 1) gives "ell".
        if (end < start)
            std::swap(start, end);
        return Value(Encode(s.substr(start, end - start)));
    });
    rt.DefineMethod(proto, "substr", [](Runtime& rt, const Value& self, Args args) -> Value {
        if (args.empty())
            return Value();
        std::u16string s = This(rt, self);
        size_t start = FromEnd(IntArg(rt, args, 0), s.size());
        int64_t length = args.size() > 1 && !args[1].IsUndefined() ? rt.ToInt(args[1])
                                                                    : int64_t(s.size());
        // The end is start plus length, passed through FromEnd again: "hello".substr(-3, 2) gives
        // start 2, end 4, "ll".
        size_t end = FromEnd(int64_t(start) + length, s.size());
        if (end <= start)
            return Value("");
        return Value(Encode(s.substr(start, end - start)));
    });
    rt.DefineMethod(proto, "split", [](Runtime& rt, const Value& self, Args args) -> Value {
        std::u16string s = This(rt, self);
        // A negative limit becomes 0 and gives an empty array, except in the empty-string case
        // below.
        size_t limit = args.size() > 1 && !args[1].IsUndefined()
                           ? size_t(std::max(rt.ToInt(args[1]), 0))
                           : SIZE_MAX;
        // SWF 5 splits at commas by default, and an empty separator acts as none.
        bool swf5 = rt.Version() == 5;
        std::optional<std::u16string> separator;
        if (args.empty() || args[0].IsUndefined()) {
            if (swf5)
                separator = u",";
        } else {
            separator = Decode(rt.ToString(args[0]));
            if (swf5 && separator->empty())
                separator.reset();
        }
        std::vector<Value> parts;
        // With no separator the whole string is the single element.
        if (!separator) {
            parts.push_back(Value(Encode(s)));
        } else if (s.empty() && !separator->empty() && !swf5) {
            parts.push_back(Value(std::string())); // whatever the limit
        } else if (separator->empty()) {
            // An empty separator yields one element per UTF-16 unit, up to the limit.
            for (size_t i = 0; i < s.size() && parts.size() < limit; ++i)
                parts.push_back(Value(Encode(std::u16string(1, s[i]))));
        } else {
            size_t start = 0;
            // Each pass takes the text before the next separator, and once limit parts are taken
            // the rest is dropped: "a,b,c".split(",", 2) gives ["a", "b"]. When no separator is
            // left, the remaining tail, possibly "", is the last part.
            while (parts.size() < limit) {
                size_t at = s.find(*separator, start);
                if (at == std::u16string::npos) {
                    parts.push_back(Value(Encode(s.substr(start))));
                    break;
                }
                parts.push_back(Value(Encode(s.substr(start, at - start))));
                start = at + separator->size();
            }
        }
        return Value(rt.NewArray(std::move(parts)));
    });
    rt.DefineMethod(proto, "toLowerCase", [](Runtime& rt, const Value& self, Args) -> Value {
        std::u16string s = This(rt, self);
        // Each UTF-16 unit maps to exactly one unit, so the result has as many units as the input.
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
