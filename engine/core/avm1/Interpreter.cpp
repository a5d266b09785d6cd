// The actions of SWF 3 to 7, one case each, with the version rules of their operands.

#include "engine/core/avm1/Interpreter.h"

#include "engine/core/EditText.h"

#include "engine/core/Movie.h"
#include "engine/core/Timeline.h"
#include "engine/core/Unsupported.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

namespace core::avm1 {

namespace {

// Text of a SWF 5 movie (Windows-1252) as UTF-8.
std::string FromWindows1252(const std::string& s) {
    // Indexed by the byte minus 0x80, so it covers only the bytes 0x80 to 0x9F. Every other byte
    // goes to AppendUtf8 as the code point with the same number: bytes below 0x80 as themselves,
    // and bytes from 0xA0 upward unchanged.
    static const char16_t kHigh[32] = {
        0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
    // A string with no byte at 0x80 or above has the same bytes in both encodings, so it is
    // returned without building a new one.
    bool plain = std::all_of(s.begin(), s.end(), [](char c) { return (c & 0x80) == 0; });
    if (plain)
        return s;
    std::string out;
    // Each input byte yields exactly one code point, so the output keeps the input's character
    // count. The MB* string actions below depend on that when they count characters of SWF 5 text.
    for (unsigned char c : s)
        AppendUtf8(out, c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : c);
    return out;
}

// A payload reader that never reads past its end.
struct PayloadReader {
    // The record's bytes, which may be empty for actions below 0x80. Every read is bounded by this
    // span's size.
    std::span<const uint8_t> p;
    // The read position, which never passes p.size(). The Push action sets it to the end to
    // abandon the rest of a record.
    size_t at = 0;
    bool ansi = false; // SWF 5 and older store text in the Windows code page, not UTF-8
    bool AtEnd() const { return at >= p.size(); }
    // Past the end this yields 0 and does not advance, so wider reads that run off the end fill
    // their missing bytes with zeros instead of failing.
    uint8_t U8() { return at < p.size() ? p[at++] : 0; }
    // Little-endian: the bytes 0x34 0x12 give 0x1234. With only 0x34 left the result is 0x0034.
    uint16_t U16() {
        uint16_t v = uint16_t(U8());
        return uint16_t(v | U8() << 8);
    }
    // Two U16 reads, low half first. The bytes 78 56 34 12 give 0x12345678.
    uint32_t U32() {
        uint32_t v = U16();
        return v | uint32_t(U16()) << 16;
    }
    // Reads up to a NUL byte and consumes the NUL. A missing terminator takes the rest of the
    // payload. Before SWF 6 (ansi set) the bytes are converted to UTF-8 before they are returned.
    std::string String() {
        size_t start = at;
        while (at < p.size() && p[at] != 0)
            ++at;
        std::string s(reinterpret_cast<const char*>(p.data()) + start, at - start);
        if (at < p.size())
            ++at;
        return ansi ? FromWindows1252(s) : s;
    }
    float Float() {
        // The four little-endian bytes are the IEEE single's bit pattern. They are copied with
        // memcpy rather than cast, which keeps the reinterpretation well defined.
        uint32_t bits = U32();
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }
    double Double() {
        // The two 32-bit halves come high word first.
        uint64_t high = U32();
        uint64_t low = U32();
        // A double whose bytes are b0..b7 in the record is rebuilt as the bits b4..b7 followed by
        // b0..b3, each half read little-endian.
        uint64_t bits = high << 32 | low;
        double d;
        std::memcpy(&d, &bits, 8);
        return d;
    }
};

// One generator per thread, seeded once from random_device on its first use. RandomNumber draws
// from it.
std::mt19937& Random() {
    static thread_local std::mt19937 generator(std::random_device{}());
    return generator;
}

// The comparisons of SWF 4 give booleans (which SWF 4 movies print as 1 and 0).
Value Swf4Bool(int, bool v) {
    return Value(v);
}

// 64 << 20 is 67,108,864 bytes. Add2 and StringAdd compare a joined string against it and abort
// the script with ScriptAbort when it would be longer.
constexpr size_t kMaxStringBytes = 64u << 20; // memory a movie's strings may not outgrow

// The three separators that ResolveTargetValue splits a path on. After a slash has been seen, the
// dot stops counting as one.
bool IsPathChar(char c) {
    return c == '/' || c == ':' || c == '.';
}

// Characters of a UTF-8 string (for the MB* actions and SWF 6+ string functions).
std::vector<uint32_t> Utf8Chars(const std::string& s) {
    // The lead byte sets the length: below 0x80 one byte, 110xxxxx two, 1110xxxx three, 11110xxx
    // four. Any other byte, such as a stray continuation byte, is one character with its own
    // value. For example C3 A9 gives 0x03 << 6 | 0x29 = 0xE9.
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = s[i];
        int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        uint32_t cp = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        // Continuation bytes are not checked, only their low six bits are used. A sequence cut
        // short by the end of the string keeps the bits it has.
        for (int k = 1; k < n && i + k < s.size(); ++k)
            cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        out.push_back(cp);
        // This may step past size() on a truncated sequence, which ends the loop.
        i += n;
    }
    return out;
}

// Turns one code point into its UTF-8 bytes, for the actions that build strings character by
// character.
std::string Utf8Encode(uint32_t cp) {
    std::string out;
    AppendUtf8(out, cp);
    return out;
}

} // namespace

// An empty stack yields undefined, so a damaged or underflowing script reads undefined values
// instead of stopping.
Value Interpreter::Pop(Frame& f) {
    if (f.stack.empty())
        return Value();
    Value v = std::move(f.stack.back());
    f.stack.pop_back();
    return v;
}

// Returns a copy of the top value and leaves the stack unchanged. An empty stack gives undefined.
Value Interpreter::Peek(Frame& f) {
    return f.stack.empty() ? Value() : f.stack.back();
}

// The count is popped first and clamped to the values left on the stack: NaN or a negative count
// gives none, and a count of 5 over 3 values pops 3. The first value popped becomes argument 0.
std::vector<Value> Interpreter::PopArgs(Frame& f) {
    double n = rt_.ToNumber(Pop(f));
    size_t count = std::isnan(n) || n < 0 ? 0 : size_t(std::min(n, double(f.stack.size())));
    std::vector<Value> args;
    args.reserve(count);
    for (size_t i = 0; i < count; ++i)
        args.push_back(Pop(f));
    return args;
}

// Out of range gives null. StoreRegister then stores nothing, and Push type 4 pushes undefined.
Value* Interpreter::Register(Frame& f, uint8_t reg) {
    // A function's own registers first; the rest of the first four are the global ones.
    if (reg < f.registers.size())
        return &f.registers[reg];
    if (reg < rt_.globalRegisters.size())
        return &rt_.globalRegisters[reg];
    return nullptr;
}

// The clip that timeline actions act on, looked up again by instance id each time, since any
// earlier action may have removed it.
Timeline* Interpreter::Target(Frame& f) {
    Timeline* t = rt_.GetMovie().FindTimeline(f.targetClip);
    // A removed clip without an unload handler to wait for is gone at once.
    return t && t->Removed() && t->RemovedDepth() == 0 ? nullptr : t;
}

// ---- Variables -----------------------------------------------------------------------------

Value Interpreter::LookupPlain(Frame& f, std::string_view name, bool* found) {
    // found starts true and is cleared only on the paths that find nothing. Callers may pass null.
    if (found)
        *found = true;
    bool caseless = rt_.Caseless();
    // In caseless movies only the name is lowered, so every literal passed to `is` must be
    // lowercase.
    auto is = [&](std::string_view n) { return caseless ? ToLower(name) == n : name == n; };
    // SWF 4 has no this, _root or _levelN: they are plain variable names there.
    const bool swf4 = f.version < 5;
    // A frame that has `this` as a variable uses its own value. Otherwise the called script
    // function's definerThis is used, which DefineFunction captures only from SWF 6. Outside a
    // function this gives undefined.
    if (is("this") && !swf4) {
        if (f.thisVariable)
            return f.thisv;
        const ScriptFunction* sf = f.callee ? f.callee->script.get() : nullptr;
        return sf ? sf->definerThis : Value();
    }
    // _global is a name only from SWF 6. In older movies it falls through to the scope search as
    // an ordinary variable.
    if (is("_global") && f.version >= 6)
        return Value(rt_.global);
    // This resolves to the root of the clip the script belongs to, not of the current target. With
    // no root at all the lookup falls through to the scope chain.
    if (is("_root") && !swf4) {
        Timeline* base = rt_.GetMovie().FindTimeline(f.baseClip);
        if (Timeline* root = base ? rt_.RootOf(*base) : rt_.RootTimeline())
            return Value(rt_.ClipObject(*root));
    }
    // "_level" is six characters, so only longer names can be levels. LevelNamed gives nullopt for
    // other names. A level name with no loaded level is undefined and reports not found, without
    // searching the scopes.
    if (name.size() > 6 && name[0] == '_' && !swf4) {
        if (std::optional<Timeline*> level = rt_.LevelNamed(name)) {
            if (*level)
                return Value(rt_.ClipObject(**level));
            if (found)
                *found = false;
            return Value();
        }
    }
    // super is a variable only in frames that have both a super object and the superVariable flag.
    // Otherwise "super" is looked up like any other name.
    if (is("super") && f.superObject && f.superVariable)
        return Value(f.superObject);
    // The chain is searched innermost first, so a with object or a function's locals hide a
    // timeline variable of the same name.
    for (Scope* s = f.scope; s; s = s->parent) {
        Object* o = s->object;
        // A removed clip's scripts see the root's variables in its place.
        if (Timeline* t = o && o->kind == ObjectKind::Clip
                              ? rt_.GetMovie().FindTimeline(o->clipId)
                              : nullptr;
            t && t->Removed())
            if (Timeline* root = rt_.RootTimeline())
                o = rt_.ClipObject(*root);
        if (o && swf4) {
            // SWF 4 variables are only variables: child clips are reached by paths.
            if (Property* p = rt_.FindProperty(o, name))
                return p->IsAccessor() ? rt_.GetMember(Value(o), name) : p->value;
            continue;
        }
        // HasProperty followed by GetMember, so inherited members and getters are both reached.
        if (o && rt_.HasProperty(o, name))
            return rt_.GetMember(Value(o), name);
    }
    if (found)
        *found = false;
    return Value();
}

// Walks a path one name at a time. It starts at the root for a leading slash, and otherwise at the
// current target, or at the base clip when the target is gone. Any step that yields a non-object
// makes the result undefined.
Value Interpreter::ResolveTargetValue(Frame& f, std::string_view path) {
    Value at;
    size_t i = 0;
    if (!path.empty() && path[0] == '/') {
        Timeline* root = rt_.RootTimeline();
        at = root ? Value(rt_.ClipObject(*root)) : Value();
        i = 1;
    } else {
        Timeline* target = Target(f);
        if (!target)
            target = rt_.GetMovie().FindTimeline(f.baseClip);
        at = target ? Value(rt_.ClipObject(*target)) : Value();
    }
    // Only the first name of a relative path may be a variable in scope. Later names are members
    // of what came before.
    bool first = true;
    // "../a" starts in slash syntax; ".a" names nothing.
    bool slashSeen = i > 0 || path == ".." || path.starts_with("../");
    // The separator that ended the previous name. It is used below to reject an empty name between
    // two slashes.
    char lastSeparator = i > 0 ? '/' : 0;
    if (!slashSeen && !path.empty() && path[0] == '.')
        return Value();
    // A worked case: "/a/b" sets at to the root and i to 1. "a" then "b" are read with GetMember,
    // since the path starts with a slash and so has no first-variable step.
    while (i < path.size()) {
        size_t end = i;
        if (slashSeen && path.substr(i, 2) == "..") {
            end = i + 2; // the parent, in slash syntax only
        } else {
            // After a slash a dot is part of a name ("/a.b" is the clip "a.b").
            while (end < path.size() &&
                   (!IsPathChar(path[end]) || (slashSeen && path[end] == '.')))
                ++end;
        }
        std::string_view part = path.substr(i, end - i);
        // An empty name between two slashes ends the walk with undefined. Empty names next to a
        // colon or dot are skipped.
        if (part.empty() && end < path.size() && path[end] == '/' && lastSeparator == '/')
            return Value(); // "//" names nothing; "a/:b" is b of a, "a.." is a
        if (end < path.size()) {
            lastSeparator = path[end];
            slashSeen = slashSeen || path[end] == '/';
        }
        // This steps over the separator, or stops at the end of the path.
        i = end < path.size() ? end + 1 : end;
        if (part.empty())
            continue;
        if (part == ".")
            continue;
        // ".." and "_parent" are matched exactly, whatever the movie's case rules, and both move
        // to the parent clip. A clip with no parent gives undefined, which ends the walk below.
        if (part == ".." || part == "_parent") {
            Timeline* t = rt_.ClipOf(at);
            at = t && t->Parent() ? Value(rt_.ClipObject(*t->Parent())) : Value();
        } else if (first && path[0] != '/') {
            // The first name of a relative path may be any variable in scope.
            Timeline* t = rt_.ClipOf(at);
            Timeline* child = t ? rt_.ChildNamed(*t, part) : nullptr;
            if (child)
                at = Value(rt_.ClipObject(*child));
            else if (f.version < 5 && ToLower(part) == "_root" && rt_.RootTimeline())
                at = Value(rt_.ClipObject(*rt_.RootTimeline())); // paths know _root in SWF 4
            else
                at = LookupPlain(f, part);
        } else {
            // Later names are plain member reads, so a variable holding a clip or an object is
            // followed as well.
            at = rt_.GetMember(at, part);
        }
        first = false;
        // A primitive at any step stops the walk. From SWF 5 a string, number or boolean also
        // writes the player's log line.
        if (!at.IsObject()) {
            // A path never goes through a primitive: the player does not wrap it, and its
            // log says so.
            using T = Value::Type;
            if (f.version >= 5 && (at.GetType() == T::String || at.GetType() == T::Number ||
                                   at.GetType() == T::Boolean))
                rt_.Trace("Parameters of primitive types are no longer coerced into the "
                          "required type - Object.");
            return Value();
        }
    }
    return at;
}

// An empty path means the base clip, not the current target.
Timeline* Interpreter::ResolveTarget(Frame& f, std::string_view path) {
    if (path.empty())
        return rt_.GetMovie().FindTimeline(f.baseClip);
    // "this" here resolves to no clip instead of being looked up as a name.
    if (path == "this" || (rt_.Caseless() && ToLower(path) == "this"))
        return nullptr; // `this` is a word of scripts, not the name of a clip
    return rt_.ClipOf(ResolveTargetValue(f, path));
}

// Example: "a/b:c" splits at the colon, resolves "a/b" to an object and reads its member "c". A
// part before the split that is not an object gives undefined.
Value Interpreter::GetVariable(Frame& f, std::string_view name) {
    // The last colon or dot ends the path: "a/..:b" is b of a's parent, "a/.." names a
    // variable "" of "a/." and so nothing; a path that ends in a colon ("a/::b") names none.
    size_t split = name.find_last_of(":.");
    if (split != std::string_view::npos) {
        if (split == 0 || name[split - 1] == ':')
            return Value(); // ":a" and ".a" name no variable
        Value object = ResolveTargetValue(f, name.substr(0, split));
        if (!object.IsObject())
            return Value();
        return rt_.GetMember(object, name.substr(split + 1));
    }
    // A path with slashes but no colon or dot names the clip itself. From SWF 5 that is the clip's
    // object.
    if (name.find('/') != std::string_view::npos || name == "..") {
        Value v = ResolveTargetValue(f, name);
        // SWF 4 has no values that are clips: a path to a clip names no variable.
        return f.version < 5 && rt_.ClipOf(v) ? Value() : v;
    }
    return LookupPlain(f, name);
}

// Assigning to `this` changes only this frame's value. In SWF 4 "this" is an ordinary variable
// name.
void Interpreter::SetVariable(Frame& f, std::string_view name, const Value& value) {
    if (f.version >= 5 && (name == "this" || (rt_.Caseless() && ToLower(name) == "this"))) {
        f.thisv = value; // `this` is a variable of the frame that a script may assign
        return;
    }
    size_t split = name.find_last_of(":.");
    // A split needs a non-empty name on both sides. "a." and ".a" fall through and are set as
    // plain names including the dot. A path that resolves to no object stores nothing.
    if (split != std::string_view::npos && split > 0 && split + 1 < name.size()) {
        Value object = ResolveTargetValue(f, name.substr(0, split));
        if (object.IsObject())
            rt_.SetMember(object, name.substr(split + 1), value);
        return;
    }
    // First pass: assign where the name already lives. Non-clip scopes, such as with objects and
    // locals, count only their own properties, while clips count inherited ones too. _global is
    // skipped, so a global is never overwritten this way.
    for (Scope* s = f.scope; s; s = s->parent) {
        if (!s->object || s->object == rt_.global)
            continue;
        if (rt_.HasOwnProperty(s->object, name) ||
            (s->object->kind == ObjectKind::Clip && rt_.HasProperty(s->object, name))) {
            rt_.SetMember(Value(s->object), name, value);
            return;
        }
    }
    // Not found: the variable goes to the timeline the code runs on.
    for (Scope* s = f.scope; s; s = s->parent) {
        if (s->object && s->object->kind == ObjectKind::Clip) {
            rt_.SetMember(Value(s->object), name, value);
            return;
        }
    }
    if (f.locals)
        rt_.SetMember(Value(f.locals), name, value);
}

// ---- Helpers of single actions -------------------------------------------------------------

Value Interpreter::Equals2(const Value& first, const Value& second) {
    // The second operand is looked at first; SWF 5 calls valueOf on both before comparing.
    Value a = second, b = first;
    // Up to SWF 5 both operands are converted here. From SWF 6 objects reach LooseEquals
    // unconverted, and LooseEquals converts an object only when it is compared with a primitive.
    if (rt_.Version() <= 5) {
        a = rt_.ToPrimitiveNumber(second);
        b = rt_.ToPrimitiveNumber(first);
    }
    return Value(LooseEquals(a, b));
}

// Rules checked in order: null and undefined match each other, values of one type compare
// directly, booleans become 1 or 0, numbers and strings compare as numbers, and an object is
// converted to a primitive.
bool Interpreter::LooseEquals(const Value& a, const Value& b) {
    using T = Value::Type;
    T ta = a.GetType(), tb = b.GetType();
    if (a.IsNullish() && b.IsNullish())
        return true;
    if (ta == tb) {
        switch (ta) {
        case T::Number:
            // NaN equals NaN here, unlike ECMAScript.
            return a.Number() == b.Number() || (std::isnan(a.Number()) && std::isnan(b.Number()));
        case T::String:
            return a.String() == b.String();
        case T::Boolean:
            return a.Bool() == b.Bool();
        case T::Object:
            return a.Obj() == b.Obj();
        default:
            return false;
        }
    }
    // A boolean is replaced by 1 or 0 and the comparison runs again. So true == "1" becomes 1 ==
    // "1", which the number/string rule makes true.
    if (ta == T::Boolean)
        return LooseEquals(b, Value(a.Bool() ? 1.0 : 0.0));
    if (tb == T::Boolean)
        return LooseEquals(a, Value(b.Bool() ? 1.0 : 0.0));
    if ((ta == T::Number && tb == T::String) || (ta == T::String && tb == T::Number)) {
        // A string whose number is not finite equals no number, not even Infinity.
        double fromString = rt_.ToNumber(ta == T::String ? a : b);
        double number = ta == T::Number ? a.Number() : b.Number();
        // For example "Infinity" == Infinity is false, because the string's number is not finite.
        return std::isfinite(fromString) && fromString == number;
    }
    if (ta == T::Object || tb == T::Object) {
        const Value& object = ta == T::Object ? a : b;
        const Value& other = ta == T::Object ? b : a;
        Value p = rt_.ToPrimitiveNumber(object);
        // An object whose conversion still gives an object equals no primitive.
        return !p.IsObject() && LooseEquals(other, p);
    }
    return false;
}

// A clip or text field that survives the conversion as an object is not rejected. It goes on to
// the string or number comparison.
Value Interpreter::Less(const Value& a, const Value& b) {
    // valueOf on each in turn; an object it leaves makes the comparison false.
    Value pa = rt_.ToPrimitiveNumber(a);
    if (Object* o = pa.Obj(); o && o->kind != ObjectKind::Clip && o->kind != ObjectKind::TextField)
        return Value(false);
    Value pb = rt_.ToPrimitiveNumber(b);
    if (Object* o = pb.Obj(); o && o->kind != ObjectKind::Clip && o->kind != ObjectKind::TextField)
        return Value(false);
    if (pa.IsString() && pb.IsString())
        return Value(pa.String() < pb.String());
    double x = rt_.ToNumber(pa), y = rt_.ToNumber(pb);
    // A NaN on either side gives undefined, not false. Greater shares this result.
    if (std::isnan(x) || std::isnan(y))
        return Value();
    return Value(x < y);
}

// bias is added to numeric frames only. play decides whether the target plays or stops after the
// jump.
void Interpreter::GotoValue(Frame& f, const Value& frame, bool play, uint16_t bias) {
    Timeline* target = Target(f);
    std::optional<uint32_t> index;
    if (!frame.IsNumber()) {
        // Anything but a number names a frame by its text: a label or a number.
        std::string s = rt_.ToString(frame);
        // Only the last colon splits, so "a:b:c" targets the clip path "a:b" and the frame "c".
        size_t colon = s.find_last_of(':');
        if (colon != std::string::npos) {
            target = ResolveTarget(f, s.substr(0, colon));
            s = s.substr(colon + 1);
        }
        if (!target)
            return;
        // A numeric string is a 1-based frame: "3" goes to index 2, and "0" or a negative number
        // goes to index 0. Any other text is looked up as a label, and an unknown label does
        // nothing.
        double n = StringToNumber(s, rt_.Version());
        if (!std::isnan(n) && !s.empty())
            index = n >= 1 ? uint32_t(n) - 1 : 0;
        else
            index = target->FrameOfLabel(s);
        if (!index)
            return;
    } else {
        if (!target)
            return;
        // The frame number is a 32-bit integer, and so is the 0-based frame one below it
        // (it wraps); a negative one goes nowhere.
        double n = frame.Number();
        if (std::isnan(n) || n != std::trunc(n))
            return; // a fractional frame number names no frame
        // Example: frame 1 with bias 0 gives index 0. Frame 0 gives -1 and goes nowhere. ToInt32
        // wraps 2^32 + 1 to 1 before the bias is added.
        const auto at = static_cast<int32_t>(static_cast<uint32_t>(ToInt32(n)) + bias - 1u);
        if (at < 0)
            return;
        index = uint32_t(at);
    }
    // Play or stop is set before GotoFrame, so the frame's actions run with that state already in
    // place.
    if (play)
        target->Play();
    else
        target->Stop();
    target->GotoFrame(*index);
}

// Runs one frame's actions as a subroutine, at once and on the caller's stack.
void Interpreter::CallFrame(Frame& f, const Value& frame) {
    Timeline* target = Target(f);
    // targetClip is 0 only after a SetTarget that found no clip. A targetClip naming a removed
    // clip keeps target null, and the call then does nothing.
    if (!target && !f.targetClip) {
        // Told to target a clip that does not exist: the frames are the root's, as the
        // variables are.
        Timeline* base = rt_.GetMovie().FindTimeline(f.baseClip);
        target = base ? rt_.RootOf(*base) : rt_.RootTimeline();
    }
    std::optional<uint32_t> index;
    std::string s = rt_.ToString(frame);
    size_t colon = s.find_last_of(':');
    if (colon != std::string::npos) {
        target = ResolveTarget(f, s.substr(0, colon));
        s = s.substr(colon + 1);
    }
    if (!target)
        return;
    double n = StringToNumber(s, rt_.Version());
    if (!std::isnan(n))
        index = n >= 1 ? uint32_t(n) - 1 : 0;
    else
        index = target->FrameOfLabel(s);
    // This rejects unknown labels and frames past the end. For example, frame "10" of a 5-frame
    // clip does nothing.
    if (!index || *index >= target->TotalFrames())
        return;
    // The frame's actions run at once on the caller's stack, with their own constant pool.
    uint64_t targetId = target->InstanceId();
    for (const FrameCommand& command : target->data_->frames[*index].commands) {
        auto* block = std::get_if<ActionBlock>(&command);
        // Blocks marked initSprite are not run.
        if (!block || block->initSprite)
            continue;
        target = rt_.GetMovie().FindTimeline(targetId);
        if (!target)
            return;
        Frame g;
        g.code = block->bytes;
        g.version = f.version;
        Object* clip = rt_.ClipObject(*target);
        // The new frame sees the clip and then _global, with four registers and the caller's
        // version, which governs its actions' rules.
        g.scope = g.baseScope = rt_.NewScope(clip, rt_.NewScope(rt_.global, nullptr));
        g.locals = clip;
        g.thisv = Value(clip);
        g.registers.resize(4);
        g.targetClip = g.baseClip = targetId;
        // The stack is moved in and moved back afterwards, so values the frame's actions push stay
        // on the caller's stack.
        g.stack = std::move(f.stack);
        size_t pc = 0;
        // A ScriptThrow ends only this block. Other exceptions pass through.
        try {
            Run(g, 0, g.code.size(), pc);
        } catch (const ScriptThrow&) {
            // as an uncaught throw in a frame's actions: that block ends
        }
        f.stack = std::move(g.stack);
    }
}

void Interpreter::GetUrl(Frame& f, const std::string& url, const std::string& target,
                         uint8_t method) {
    Movie& movie = rt_.GetMovie();
    std::string lower = ToLower(url);
    // rfind(…, 0) == 0 tests for a prefix, here case-insensitively on the lowered copy. The 10
    // characters of "fscommand:" are cut off, and the rest goes to the host as the command.
    if (lower.rfind("fscommand:", 0) == 0) {
        movie.ScriptFsCommand(url.substr(10), target);
        return;
    }
    if (lower.rfind("javascript:", 0) == 0)
        return; // scripts of a web page run nothing here
    // loadMovieNum ("_levelN" targets) and pages with the clip's variables as form data.
    if (Timeline* caller = Target(f))
        ScriptGetUrl(rt_, *caller, url, target, method);
    else
        movie.ScriptGetUrl(url, target, method);
}

// f.superObject->proto is the prototype above the current class. Its primitive holds the object
// whose __constructor__ super() calls.
Value Interpreter::CallSuper(Frame& f, std::string_view name, Args args) {
    // super.method(...) or super(...): looked up above the current class, run on this.
    Object* above = f.superObject->proto;
    Object* home = f.superObject->primitive.Obj();
    Value function;
    Object* holder = nullptr;
    if (name.empty()) {
        // super() calls __constructor__. The prototype of that constructor becomes the holder,
        // which is passed on so that a super call inside it looks one class further up.
        function = home ? rt_.GetMember(Value(home), "__constructor__") : Value();
        holder = function.Obj() ? rt_.GetMember(function, "prototype").Obj() : nullptr;
    } else if (above) {
        // FindProperty reports in holder the object that actually owns the member, which Call
        // receives below.
        if (rt_.FindProperty(above, name, &holder))
            function = rt_.GetMember(Value(above), name);
    }
    Object* ctor = function.Obj();
    Object* self = f.thisv.Obj();
    // This applies only to a plain `this` and a constructor with native code. Any other super()
    // runs the function on `this` like a method.
    if (name.empty() && ctor && ctor->nativeConstructor && self && self->kind == ObjectKind::Plain) {
        // super() of a subclass of a built-in class (Boolean, Array, Date...): `this` takes
        // on what the built-in constructor makes.
        Value made = ctor->nativeConstructor(rt_, Value(), args);
        if (Object* m = made.Obj(); m && m != self && m->kind != ObjectKind::Clip) {
            // `this` takes the made object's kind, primitive, host data and every property,
            // including getters and setters. The made object itself is discarded unless it is a
            // clip or `this` itself.
            self->kind = m->kind;
            self->primitive = m->primitive;
            self->host = std::move(m->host);
            m->ForEach([&](const Property& p) {
                Property& copy = self->Define(p.name, p.value, rt_.Caseless(), p.flags);
                copy.getter = p.getter;
                copy.setter = p.setter;
            });
        }
        return made;
    }
    return rt_.Call(function, f.thisv, args, holder);
}

Object* Interpreter::DefineFunction(Frame& f, std::span<const uint8_t> payload, size_t bodyStart,
                                    bool v2, size_t& bodySize, std::string& name) {
    // Payload layout: the name, the parameter count, and for v2 a register count and 16-bit flags,
    // then the parameters (each after its register byte in v2), then the body size.
    PayloadReader r{payload};
    auto sf = std::make_unique<ScriptFunction>();
    sf->name = r.String();
    uint16_t count = r.U16();
    sf->v2 = v2;
    if (v2) {
        sf->registerCount = r.U8();
        uint8_t high = r.U8(), low = r.U8();
        // The first flags byte read ends up in bits 0 to 7 and the second in bits 8 to 15.
        sf->flags = uint16_t(high | low << 8);
    }
    // This stops early at the end of the payload, so a short record gives fewer parameters than
    // the count says.
    for (uint16_t i = 0; i < count && !r.AtEnd(); ++i) {
        if (v2)
            sf->paramRegisters.push_back(r.U8());
        sf->params.push_back(r.String());
    }
    bodySize = r.U16();
    // The body is clamped to the code after bodyStart: with 100 bytes of code, a start of 90 and a
    // declared size of 20, the body is 10 bytes.
    bodySize = std::min(bodySize, f.code.size() - std::min(bodyStart, f.code.size()));
    sf->code = f.code.subspan(std::min(bodyStart, f.code.size()), bodySize);
    // The function keeps the defining frame's scope chain, constant pool and base clip. Its code
    // is a span into the defining block, which keepAlive presumably holds alive.
    sf->scope = f.scope;
    sf->constants = f.pool;
    sf->baseClip = f.baseClip;
    if (f.version >= 6) // SWF 5 functions close over nothing
        sf->definerThis = f.thisVariable ? f.thisv : Value();
    sf->version = std::max(f.version, 5); // functions keep SWF 5 rules in a SWF 4 movie
    sf->keepAlive = f.keepAlive;
    name = sf->name;
    Object* fn = rt_.NewFunction({});
    fn->script = std::move(sf);
    Object* proto = rt_.NewObject();
    // The prototype points back at the function. DontEnum keeps `constructor` out of for-in loops.
    proto->Define("constructor", Value(fn), rt_.Caseless(), PropFlag::DontEnum);
    fn->Define("prototype", Value(proto), rt_.Caseless(),
               PropFlag::DontEnum | PropFlag::DontDelete);
    // Every function is made by Function, and has it as its own constructor.
    if (auto function = rt_.nativeRoots.find("Function"); function != rt_.nativeRoots.end())
        fn->Define("constructor", Value(function->second), rt_.Caseless(), PropFlag::DontEnum);
    return fn;
}

// ---- The loop ------------------------------------------------------------------------------

Interpreter::Exit Interpreter::Run(Frame& f, size_t start, size_t end, size_t& pc) {
    // Runs actions from start to end. With and Try call this recursively on their sub-blocks. An
    // Exit::Jump reports in pc a target outside this range for the caller to continue at.
    const auto code = f.code;
    end = std::min(end, code.size());
    pc = start;
    const int version = f.version;
    rt_.CheckStack(); // With and Try blocks nest through this function
    // A script stops when a call it made removed the clip it runs on.
    const Timeline* base = rt_.GetMovie().FindTimeline(f.baseClip);
    // The watch applies only when the base clip existed and was still present at entry. A script
    // that started on an already removed clip runs to its end.
    const bool watchBase = base && !base->Removed();
    bool afterCall = false;
    while (pc < end) {
        // The removal check is made only after calls and constructions, the actions that can run
        // other scripts.
        if (afterCall && watchBase &&
            (base = rt_.GetMovie().FindTimeline(f.baseClip), !base || base->Removed()))
            return Exit::End;
        rt_.CountAction();
        size_t at = pc;
        uint8_t op = code[pc++];
        afterCall = op == 0x3D || op == 0x52 || op == 0x40 || op == 0x53; // calls and news
        // Action code 0 marks the end of a block.
        if (op == 0)
            return Exit::End;
        std::span<const uint8_t> payload;
        // Actions from 0x80 carry a 16-bit little-endian length and that many payload bytes. Lower
        // actions have no payload, and payload stays empty for them.
        if (op >= 0x80) {
            if (pc + 2 > code.size())
                return Exit::End;
            size_t length = code[pc] | code[pc + 1] << 8;
            pc += 2;
            if (pc + length > code.size())
                return Exit::End; // a damaged record ends the block
            payload = code.subspan(pc, length);
            pc += length;
        }
        // Jump and If offsets are relative to this position, just past the whole record.
        const size_t next = pc;
        PayloadReader r{payload};
        r.ansi = version < 6;
        switch (op) {
        // ---- Timeline control ----
        case 0x04: // NextFrame
            if (Timeline* t = Target(f)) {
                t->Stop();
                // NextFrame stops the clip even on its last frame, where it does not move.
                if (t->CurrentFrame() + 1 < t->TotalFrames())
                    t->GotoFrame(t->CurrentFrame() + 1);
            }
            break;
        case 0x05: // PreviousFrame
            if (Timeline* t = Target(f)) {
                t->Stop();
                if (t->CurrentFrame() > 0)
                    t->GotoFrame(t->CurrentFrame() - 1);
            }
            break;
        case 0x06: // Play
            if (Timeline* t = Target(f))
                t->Play();
            break;
        case 0x07: // Stop
            if (Timeline* t = Target(f))
                t->Stop();
            break;
        case 0x08: // ToggleQuality
            // Only a flag is flipped here.
            rt_.GetMovie().qualityToggled_ = !rt_.GetMovie().qualityToggled_;
            break;
        case 0x09: // StopSounds
            // The counter is incremented and the sounds stopped before the host's callback, if one
            // is set, is told.
            ++rt_.GetMovie().stopSounds_;
            StopAllSounds(rt_);
            if (rt_.GetMovie().onStopSounds_)
                rt_.GetMovie().onStopSounds_();
            break;
        case 0x81: // GotoFrame
            if (Timeline* t = Target(f)) {
                t->Stop();
                // The operand is a 0-based frame index used as is, with no bounds check here.
                t->GotoFrame(r.U16());
            }
            break;
        case 0x8C: // GoToLabel
            if (Timeline* t = Target(f)) {
                // An unknown label neither stops the clip nor moves it.
                if (auto frame = t->FrameOfLabel(r.String())) {
                    t->Stop();
                    t->GotoFrame(*frame);
                }
            }
            break;
        case 0x9F: { // GotoFrame2
            // Bit 0 of the flags means play after the jump. Bit 1 means a 16-bit bias follows,
            // which is added to numeric frames.
            uint8_t flags = r.U8();
            uint16_t bias = (flags & 2) ? r.U16() : 0;
            GotoValue(f, Pop(f), flags & 1, bias);
            break;
        }
        case 0x8B:   // SetTarget
        case 0x20: { // SetTarget2
            Timeline* t = nullptr;
            std::string path;
            if (op == 0x8B) {
                path = r.String();
            } else {
                Value v = Pop(f);
                t = v.IsObject() ? rt_.ClipOf(v) : nullptr;
                if (!t && !v.IsUndefined())
                    path = rt_.ToString(v); // an object's toString names the path
            }
            // An empty path, or an undefined SetTarget2 operand, returns to the script's own clip
            // and scope.
            if (!t && path.empty()) {
                f.targetClip = f.baseClip;
                f.scope = f.baseScope;
                break;
            }
            if (!t)
                t = ResolveTarget(f, path);
            // 0 marks a target that was not found. Target then yields null, and CallFrame falls
            // back to the root.
            f.targetClip = t ? t->InstanceId() : 0;
            Timeline* scopeClip = t;
            if (!t) {
                // No such clip: timeline actions act on nothing, variables are the root's.
                Timeline* base = rt_.GetMovie().FindTimeline(f.baseClip);
                scopeClip = base ? rt_.RootOf(*base) : rt_.RootTimeline();
            }
            // The target clip replaces the innermost scope of the base chain, and the scopes
            // outside it stay.
            if (scopeClip)
                f.scope = rt_.NewScope(rt_.ClipObject(*scopeClip),
                                       f.baseScope ? f.baseScope->parent : nullptr);
            break;
        }
        // When frame is above 16000 and there is a target, the next `skip` actions are stepped
        // over, each by its opcode byte plus, for opcodes from 0x80, its length field and payload.
        case 0x8A: { // WaitForFrame: the whole movie is loaded; only frames past 16000 wait
            uint16_t frame = r.U16();
            uint8_t skip = r.U8();
            Timeline* t = Target(f);
            if (t && frame > 16000) {
                for (uint8_t k = 0; k < skip && pc < end; ++k) {
                    uint8_t c = code[pc++];
                    if (c >= 0x80 && pc + 2 <= code.size())
                        pc += 2 + (code[pc] | code[pc + 1] << 8);
                }
            }
            break;
        }
        // The frame is popped and ignored. The following `skip` actions are stepped over only when
        // there is no target clip, in the same way as WaitForFrame.
        case 0x8D: { // WaitForFrame2
            uint8_t skip = r.U8();
            Pop(f); // every frame of a loaded movie counts as loaded
            Timeline* t = Target(f);
            if (!t) {
                for (uint8_t k = 0; k < skip && pc < end; ++k) {
                    uint8_t c = code[pc++];
                    if (c >= 0x80 && pc + 2 <= code.size())
                        pc += 2 + (code[pc] | code[pc + 1] << 8);
                }
            }
            break;
        }
        case 0x9E: // Call
            CallFrame(f, Pop(f));
            break;
        case 0x83: { // GetURL
            std::string url = r.String();
            std::string target = r.String();
            GetUrl(f, url, target, 0);
            break;
        }
        case 0x9A: { // GetURL2
            uint8_t flags = r.U8();
            // The target is popped before the URL, so scripts push the URL first.
            std::string target = rt_.ToString(Pop(f));
            std::string url = rt_.ToString(Pop(f));
            // When either of the top two flag bits is set, the full flags go to ScriptGetUrl.
            // Otherwise only the low two bits go to GetUrl as the method.
            if (flags & 0xC0) {
                if (Timeline* caller = Target(f))
                    ScriptGetUrl(rt_, *caller, url, target, flags);
            } else {
                GetUrl(f, url, target, flags & 3);
            }
            break;
        }
        // ---- Stack and registers ----
        case 0x96: // Push
            // One record may push many values, each led by a type byte. Type 7 is a signed 32-bit
            // integer. Types 8 and 9 index the constant pool with 8 and 16 bits, and a missing
            // pool or an index past its end pushes undefined.
            while (!r.AtEnd()) {
                uint8_t type = r.U8();
                switch (type) {
                case 0:
                    Push(f, Value(r.String()));
                    break;
                case 1:
                    Push(f, Value(double(r.Float())));
                    break;
                case 2:
                    Push(f, Value::Null());
                    break;
                case 3:
                    Push(f, Value());
                    break;
                case 4: {
                    uint8_t reg = r.U8();
                    Value* slot = Register(f, reg);
                    Push(f, slot ? *slot : Value());
                    break;
                }
                case 5:
                    Push(f, Value(r.U8() != 0));
                    break;
                case 6:
                    Push(f, Value(r.Double()));
                    break;
                case 7:
                    Push(f, Value(double(int32_t(r.U32()))));
                    break;
                case 8:
                case 9: {
                    uint16_t index = type == 8 ? r.U8() : r.U16();
                    if (f.pool && index < f.pool->size())
                        Push(f, Value((*f.pool)[index]));
                    else
                        Push(f, Value());
                    break;
                }
                default:
                    // An unknown type byte abandons the rest of the record, so the values after it
                    // are not pushed.
                    r.at = payload.size();
                    break;
                }
            }
            break;
        case 0x17: // Pop
            Pop(f);
            break;
        case 0x4C: // PushDuplicate
            Push(f, Peek(f));
            break;
        case 0x4D: { // StackSwap
            // Popping both and pushing them back in pop order swaps the top two values.
            Value a = Pop(f), b = Pop(f);
            Push(f, a);
            Push(f, b);
            break;
        }
        case 0x87: { // StoreRegister
            uint8_t reg = r.U8();
            if (Value* slot = Register(f, reg))
                *slot = Peek(f);
            break;
        }
        case 0x88: { // ConstantPool
            // A new vector each time, so functions defined earlier keep the pool they captured
            // through their shared pointer.
            auto pool = std::make_shared<std::vector<std::string>>();
            uint16_t count = r.U16();
            for (uint16_t i = 0; i < count && !r.AtEnd(); ++i)
                pool->push_back(r.String());
            f.pool = std::move(pool);
            break;
        }
        // ---- Arithmetic ----
        case 0x0A:
        case 0x0B:
        case 0x0C:
        case 0x0D: { // Add, Subtract, Multiply, Divide (SWF 4 numbers)
            Value vb = Pop(f), va = Pop(f);
            // Subtract and Divide convert their second operand first.
            double a, b;
            // The conversion order matters only when a conversion runs script and so has side
            // effects.
            if (op == 0x0B || op == 0x0D) {
                b = rt_.ToNumber(vb);
                a = rt_.ToNumber(va);
            } else {
                a = rt_.ToNumber(va);
                b = rt_.ToNumber(vb);
            }
            double v = op == 0x0A ? a + b : op == 0x0B ? a - b : op == 0x0C ? a * b : a / b;
            // SWF 4 divide by zero gives the string "#ERROR#". From SWF 5 IEEE results follow: 1/0
            // is Infinity and 0/0 is NaN.
            if (op == 0x0D && b == 0 && version < 5)
                Push(f, Value("#ERROR#"));
            else
                Push(f, Value(v));
            break;
        }
        case 0x3F: { // Modulo
            Value vb = Pop(f), va = Pop(f);
            double a = rt_.ToNumber(va), b = rt_.ToNumber(vb);
            // fmod takes the sign of the dividend: -7 % 3 is -1. A divisor of 0 gives NaN.
            Push(f, Value(std::fmod(a, b)));
            break;
        }
        case 0x0E:   // Equals
        case 0x0F: { // Less
            Value vb = Pop(f), va = Pop(f);
            double a, b;
            if (op == 0x0E) { // Equals converts its second operand first
                b = rt_.ToNumber(vb);
                a = rt_.ToNumber(va);
            } else {
                a = rt_.ToNumber(va);
                b = rt_.ToNumber(vb);
            }
            // Only numbers are compared, so "10" equals "10.0", and strings whose number is NaN
            // are never equal.
            bool v = op == 0x0E ? a == b : a < b;
            Push(f, Swf4Bool(version, v));
            break;
        }
        case 0x10:   // And
        case 0x11: { // Or
            Value vb = Pop(f), va = Pop(f);
            // Both operands are already on the stack, so nothing short-circuits here.
            bool a = rt_.ToBoolean(va), b = rt_.ToBoolean(vb);
            bool v = op == 0x10 ? a && b : a || b;
            Push(f, Swf4Bool(version, v));
            break;
        }
        case 0x12: { // Not
            Push(f, Swf4Bool(version, !rt_.ToBoolean(Pop(f))));
            break;
        }
        case 0x18: { // ToInteger
            // The player's integer is 32 bits: larger values wrap, infinities give 0.
            Push(f, Value(double(ToInt32(rt_.ToNumber(Pop(f))))));
            break;
        }
        case 0x47: { // Add2
            Value vb = Pop(f), va = Pop(f);
            Value b = rt_.ToPrimitive(vb); // the second operand converts first
            Value a = rt_.ToPrimitive(va);
            // If either primitive is a string the result is their join: 1 + "2" is "12". Otherwise
            // it is numeric addition: true + 1 is 2.
            if (a.IsString() || b.IsString()) {
                std::string joined = rt_.ToString(a) + rt_.ToString(b);
                if (joined.size() > kMaxStringBytes)
                    throw ScriptAbort{"A script in this movie built a string too large."};
                Push(f, Value(std::move(joined)));
            } else
                Push(f, Value(rt_.ToNumber(a) + rt_.ToNumber(b)));
            break;
        }
        case 0x48: { // Less2
            Value b = Pop(f), a = Pop(f);
            Push(f, Less(a, b));
            break;
        }
        case 0x67: { // Greater
            Value vb = Pop(f), va = Pop(f);
            // Greater is Less with the operands swapped, so a NaN operand also gives undefined
            // here.
            Push(f, Less(vb, va));
            break;
        }
        case 0x49: { // Equals2
            Value b = Pop(f), a = Pop(f);
            Push(f, Equals2(a, b));
            break;
        }
        case 0x66: { // StrictEquals
            Value b = Pop(f), a = Pop(f);
            // Values of one type must also match in value. null and undefined match only
            // themselves, since their type test alone leaves same true.
            bool same = a.GetType() == b.GetType();
            if (same) {
                if (a.IsNumber()) // NaN === NaN holds in Flash
                    same = a.Number() == b.Number() ||
                           (std::isnan(a.Number()) && std::isnan(b.Number()));
                else if (a.IsString())
                    same = a.String() == b.String();
                else if (a.IsBoolean())
                    same = a.Bool() == b.Bool();
                else if (a.IsObject())
                    same = a.Obj() == b.Obj();
            }
            Push(f, Value(same));
            break;
        }
        case 0x50: // Increment
            Push(f, Value(rt_.ToNumber(Pop(f)) + 1));
            break;
        case 0x51: // Decrement
            Push(f, Value(rt_.ToNumber(Pop(f)) - 1));
            break;
        case 0x4A: // ToNumber
            Push(f, Value(rt_.ToNumber(Pop(f))));
            break;
        case 0x4B: // ToString
            Push(f, Value(rt_.ToString(Pop(f))));
            break;
        case 0x60:
        case 0x61:
        case 0x62: { // BitAnd, BitOr, BitXor
            Value vb = Pop(f), va = Pop(f);
            int32_t a = rt_.ToInt(va), b = rt_.ToInt(vb);
            int32_t v = op == 0x60 ? a & b : op == 0x61 ? a | b : a ^ b;
            Push(f, Value(double(v)));
            break;
        }
        case 0x63:
        case 0x64:
        case 0x65: { // BitLShift, BitRShift, BitURShift
            Value vb = Pop(f), va = Pop(f);
            int32_t a = rt_.ToInt(va);
            // Only the low 5 bits of the count are used, so a shift by 33 is a shift by 1.
            uint32_t count = uint32_t(rt_.ToInt(vb)) & 31;
            // 0x63 shifts left with 32-bit wrap. 0x64 keeps the sign. 0x65 shifts zero bits in, so
            // -1 >>> 0 gives 4294967295.
            if (op == 0x63)
                Push(f, Value(double(int32_t(uint32_t(a) << count))));
            else if (op == 0x64)
                Push(f, Value(double(a >> count)));
            else
                Push(f, Value(double(uint32_t(a) >> count)));
            break;
        }
        // ---- Strings ----
        case 0x13: { // StringEquals
            // The comparison is byte for byte, with no number conversion, so "10" and "10.0"
            // differ.
            Value vb = Pop(f), va = Pop(f);
            std::string b = rt_.ToString(vb), a = rt_.ToString(va);
            Push(f, Swf4Bool(version, a == b));
            break;
        }
        case 0x29: { // StringLess
            Value vb = Pop(f), va = Pop(f);
            std::string b = rt_.ToString(vb), a = rt_.ToString(va);
            Push(f, Swf4Bool(version, a < b));
            break;
        }
        case 0x68: { // StringGreater
            Value vb = Pop(f), va = Pop(f);
            std::string b = rt_.ToString(vb), a = rt_.ToString(va);
            // Unlike StringLess, this pushes a plain boolean in every version.
            Push(f, Value(a > b));
            break;
        }
        case 0x21: { // StringAdd
            Value vb = Pop(f), va = Pop(f);
            std::string b = rt_.ToString(vb), a = rt_.ToString(va);
            if (a.size() + b.size() > kMaxStringBytes)
                throw ScriptAbort{"A script in this movie built a string too large."};
            Push(f, Value(a + b));
            break;
        }
        case 0x14: // StringLength: characters (a SWF 5 movie's bytes are characters already)
            // The count is of code points: "é" counts 1, though it is two bytes of UTF-8.
            Push(f, Value(double(Utf8Chars(rt_.ToString(Pop(f))).size())));
            break;
        case 0x31: // MBStringLength
            Push(f, Value(double(Utf8Chars(rt_.ToString(Pop(f))).size())));
            break;
        case 0x15:   // StringExtract
        case 0x35: { // MBStringExtract
            double count = rt_.ToNumber(Pop(f));
            double index = rt_.ToNumber(Pop(f));
            std::string s = rt_.ToString(Pop(f));
            // Characters, never bytes: a SWF 5 movie's bytes are characters already.
            auto chars = Utf8Chars(s);
            // The index is 1-based: "hello" with index 2 and count 3 gives "ell". Index 0, a
            // negative index or NaN starts at the first character. A NaN or negative count takes
            // the rest.
            int64_t from = std::isnan(index) ? 0 : std::max<int64_t>(0, int64_t(index) - 1);
            int64_t n = std::isnan(count) || count < 0 ? int64_t(chars.size()) : int64_t(count);
            std::string out;
            for (int64_t k = from; k < int64_t(chars.size()) && k < from + n; ++k)
                out += Utf8Encode(chars[k]);
            Push(f, Value(out));
            break;
        }
        case 0x32:   // CharToAscii
        case 0x36: { // MBCharToAscii
            std::string s = rt_.ToString(Pop(f));
            // An empty string gives 0. Before SWF 6 CharToAscii reads the first byte, and
            // otherwise the first code point.
            if (s.empty())
                Push(f, Value(0.0));
            else if (op == 0x36 || version >= 6)
                Push(f, Value(double(Utf8Chars(s)[0])));
            else
                Push(f, Value(double(static_cast<unsigned char>(s[0]))));
            break;
        }
        case 0x33:   // AsciiToChar
        case 0x37: { // MBAsciiToChar
            double n = rt_.ToNumber(Pop(f));
            // Character codes are 16-bit: larger numbers wrap.
            uint32_t cp = std::isnan(n) ? 0 : uint32_t(ToInt32(n)) & 0xFFFF;
            // Code 0 gives an empty string. Before SWF 6 AsciiToChar makes one raw byte from the
            // low 8 bits, and otherwise the code point is encoded as UTF-8.
            if (cp == 0)
                Push(f, Value(""));
            else if (op == 0x33 && version < 6)
                Push(f, Value(std::string(1, char(cp & 0xFF))));
            else
                Push(f, Value(Utf8Encode(cp)));
            break;
        }
        // ---- Variables ----
        case 0x1C: { // GetVariable
            std::string name = rt_.ToString(Pop(f));
            Push(f, GetVariable(f, name));
            break;
        }
        case 0x1D: { // SetVariable
            // The value is popped before the name, so scripts push the name first.
            Value value = Pop(f);
            std::string name = rt_.ToString(Pop(f));
            SetVariable(f, name, value);
            break;
        }
        case 0x3C: { // DefineLocal
            Value value = Pop(f);
            std::string name = rt_.ToString(Pop(f));
            // Inside a function, var defines the name on the locals object, marked DontDelete.
            // Elsewhere the assignment goes through SetVariable.
            if (f.isFunction && f.locals)
                f.locals->Define(name, value, rt_.Caseless(), PropFlag::DontDelete); // var: kept
            else if (name.find_first_of("/:.") != std::string::npos)
                SetVariable(f, name, value); // "var /:a = 1" sets through the path
            else
                SetVariable(f, name, value);
            break;
        }
        case 0x41: { // DefineLocal2
            std::string name = rt_.ToString(Pop(f));
            // Function code declares on its locals. Timeline code declares on the current target,
            // or on the object a "path.name" resolves to.
            Object* on =
                f.isFunction ? f.locals : (Target(f) ? rt_.ClipObject(*Target(f)) : nullptr);
            if (size_t split = name.find_last_of(":."); !f.isFunction && split != std::string::npos &&
                                                        split > 0 && split + 1 < name.size()) {
                on = ResolveTargetValue(f, name.substr(0, split)).Obj();
                name = name.substr(split + 1);
            }
            // This only declares: an existing value is left in place, and a new one starts
            // undefined.
            if (on && !rt_.HasProperty(on, name))
                on->Define(name, Value(), rt_.Caseless(),
                           uint16_t(f.isFunction ? PropFlag::DontDelete : 0));
            break;
        }
        case 0x3A:   // Delete
        case 0x3B: { // Delete2
            std::string name = rt_.ToString(Pop(f));
            if (op == 0x3A) {
                // Before SWF 7, delete on no object (an empty stack) deletes the variable
                // the name says, as Delete2 does.
                Value object = Pop(f);
                // An undefined object means an empty stack only before SWF 7. From SWF 7 it is
                // passed on as a null object, and DeleteMember decides the result.
                if (!object.IsUndefined() || version >= 7) {
                    Push(f, Value(rt_.DeleteMember(object.Obj(), name)));
                    break;
                }
            }
            bool deleted = false;
            if (size_t split = name.find_last_of(":.");
                split != std::string::npos && split > 0 && split + 1 < name.size()) {
                // "o.a" deletes a member of what the path names.
                Object* on = ResolveTargetValue(f, name.substr(0, split)).Obj();
                Push(f, Value(rt_.DeleteMember(on, name.substr(split + 1))));
                break;
            }
            // This deletes from the innermost scope object that has the name, and pushes false
            // when no scope has it.
            for (Scope* s = f.scope; s; s = s->parent)
                if (s->object && s->object->Find(name, rt_.Caseless())) {
                    deleted = rt_.DeleteMember(s->object, name);
                    break;
                }
            Push(f, Value(deleted));
            break;
        }
        case 0x26: { // Trace
            Value v = Pop(f);
            // undefined is logged as the word "undefined".
            std::string line = v.IsUndefined() ? "undefined" : rt_.ToString(v);
            std::replace(line.begin(), line.end(), '\r', '\n'); // the log breaks lines at CR too
            // A lone surrogate of a script's string is logged as U+FFFD.
            for (size_t k = 0; k + 2 < line.size(); ++k)
                if (uint8_t(line[k]) == 0xED && (uint8_t(line[k + 1]) & 0xE0) == 0xA0)
                    line.replace(k, 3, "\xEF\xBF\xBD");
            rt_.Trace(line);
            break;
        }
        // ---- Clip properties and sprites ----
        case 0x22: { // GetProperty
            double index = rt_.ToNumber(Pop(f));
            Value target = Pop(f);
            // A clip is its own target; anything else names one by its string.
            Timeline* t = target.IsObject() ? rt_.ClipOf(target) : nullptr;
            if (!t) {
                std::string path = rt_.ToString(target);
                t = path.empty() ? Target(f) : ResolveTarget(f, path);
            }
            Push(f, t && !std::isnan(index) ? rt_.GetPropertyByIndex(*t, int(index)) : Value());
            break;
        }
        case 0x23: { // SetProperty
            Value value = Pop(f);
            double index = rt_.ToNumber(Pop(f));
            Value target = Pop(f);
            Timeline* t = target.IsObject() ? rt_.ClipOf(target) : nullptr;
            if (!t) {
                std::string path = rt_.ToString(target);
                t = path.empty() ? Target(f) : ResolveTarget(f, path);
            }
            if (t && !std::isnan(index))
                rt_.SetPropertyByIndex(*t, int(index), value);
            break;
        }
        case 0x24: { // CloneSprite
            double depth = rt_.ToNumber(Pop(f));
            std::string target = rt_.ToString(Pop(f));
            Value source = Pop(f);
            Timeline* t =
                source.IsObject() ? rt_.ClipOf(source) : ResolveTarget(f, rt_.ToString(source));
            if (t) {
                // The depth passed to duplicateMovieClip is the popped depth less 16384: 16385
                // becomes 1.
                Value args[] = {Value(target), Value(depth - 16384)};
                rt_.CallMethod(Value(rt_.ClipObject(*t)), "duplicateMovieClip", args);
            }
            break;
        }
        case 0x25: { // RemoveSprite
            Value source = Pop(f);
            // A clip object is used directly, and anything else is resolved as a path string.
            Timeline* t =
                source.IsObject() ? rt_.ClipOf(source) : ResolveTarget(f, rt_.ToString(source));
            if (t)
                rt_.CallMethod(Value(rt_.ClipObject(*t)), "removeMovieClip", {});
            break;
        }
        case 0x27: { // StartDrag
            Value target = Pop(f);
            Value lock = Pop(f);
            // Pops in order: target, lock flag, constrain flag, then the four bounds from bottom y
            // and right x down to top y and left x.
            bool constrain = rt_.ToBoolean(Pop(f));
            std::vector<Value> args{lock};
            if (constrain) {
                Value y2 = Pop(f), x2 = Pop(f), y1 = Pop(f), x1 = Pop(f);
                args = {lock, x1, y1, x2, y2};
            }
            Timeline* t =
                target.IsObject() ? rt_.ClipOf(target) : ResolveTarget(f, rt_.ToString(target));
            if (t)
                rt_.CallMethod(Value(rt_.ClipObject(*t)), "startDrag", args);
            break;
        }
        case 0x28: // EndDrag
            // This clears the drag whatever clip is being dragged.
            rt_.dragClip = 0;
            break;
        case 0x45: { // TargetPath
            Value v = Pop(f);
            Timeline* t = rt_.ClipOf(v);
            Push(f, t ? Value(rt_.TargetPath(*t)) : Value());
            break;
        }
        // ---- Misc ----
        case 0x30: { // RandomNumber
            double max = rt_.ToNumber(Pop(f));
            // The maximum is truncated: 10 gives 0 to 9 and 2.9 gives 0 or 1. A NaN, zero or
            // negative maximum gives 0.
            int64_t m = std::isnan(max) ? 0 : int64_t(max);
            Push(f, Value(m > 0 ? double(std::uniform_int_distribution<int64_t>(0, m - 1)(Random()))
                                : 0.0));
            break;
        }
        case 0x34: // GetTime
            // The clock is floored to a whole number.
            Push(f, Value(std::floor(rt_.Clock())));
            break;
        case 0x44: // TypeOf
            Push(f, Value(rt_.TypeOf(Pop(f))));
            break;
        // ---- Objects ----
        case 0x42: { // InitArray
            // A count larger than the stack makes no array and takes nothing off the stack.
            if (!f.stack.empty() && f.stack.back().IsNumber() &&
                f.stack.back().Number() > double(f.stack.size() - 1)) {
                // The top value is the count itself, hence the minus one. With [a, b, 5] on the
                // stack, 5 > 2, so only the count is popped and undefined is pushed.
                Pop(f);
                Push(f, Value());
                break;
            }
            // The value popped first becomes element 0.
            std::vector<Value> items = PopArgs(f);
            Push(f, Value(rt_.NewArray(std::move(items))));
            break;
        }
        case 0x43: { // InitObject
            double n = rt_.ToNumber(Pop(f));
            // Each pair takes two values, so the count is clamped to half the stack.
            size_t count =
                std::isnan(n) || n < 0 ? 0 : size_t(std::min(n, double(f.stack.size() / 2)));
            Object* o = rt_.NewObject();
            std::vector<std::pair<std::string, Value>> pairs;
            for (size_t i = 0; i < count; ++i) {
                // The value is popped before its name. Pairs are set in pop order, so for a
                // duplicated name the pair deeper in the stack wins.
                Value value = Pop(f);
                std::string name = rt_.ToString(Pop(f));
                pairs.emplace_back(std::move(name), std::move(value));
            }
            for (auto& [name, value] : pairs)
                rt_.SetMember(Value(o), name, value);
            Push(f, Value(o));
            break;
        }
        case 0x4E: { // GetMember
            Value name = Pop(f);
            Value object = Pop(f);
            std::string key = rt_.ToString(name);
            // A read on the super object goes to its prototype, the class above.
            if (object.IsObject() && object.Obj()->kind == ObjectKind::Plain &&
                object.Obj() == f.superObject) {
                Push(f, rt_.GetMember(Value(object.Obj()->proto), key));
            } else {
                Push(f, rt_.GetMember(object, key));
            }
            break;
        }
        case 0x4F: { // SetMember
            Value value = Pop(f);
            std::string name = rt_.ToString(Pop(f));
            Value object = Pop(f);
            rt_.SetMember(object, name, value);
            break;
        }
        case 0x3D: { // CallFunction
            std::string name = rt_.ToString(Pop(f));
            std::vector<Value> args = PopArgs(f);
            // `this` is the current target clip, or undefined when there is none.
            Value function = GetVariable(f, name);
            if (f.superObject && function.Obj() == f.superObject) {
                Push(f, CallSuper(f, "", args)); // super(...) in a SWF 5 style function
                break;
            }
            Value self;
            if (Timeline* t = Target(f))
                self = Value(rt_.ClipObject(*t));
            // A function found on a with block's object is called as that object's method.
            if (name.find_first_of("/:.") == std::string::npos)
                for (Scope* s = f.scope; s; s = s->parent)
                    if (s->object && rt_.HasProperty(s->object, name)) {
                        if (s->with)
                            self = Value(s->object);
                        break;
                    }
            Push(f, rt_.Call(function, self, args));
            break;
        }
        case 0x52: { // CallMethod
            Value nameValue = Pop(f);
            Value object = Pop(f);
            std::vector<Value> args = PopArgs(f);
            // An undefined or empty name calls the object itself as a function.
            std::string name = nameValue.IsUndefined() ? "" : rt_.ToString(nameValue);
            if (object.IsObject() && object.Obj() == f.superObject && f.superObject) {
                Push(f, CallSuper(f, name, args));
                break;
            }
            // A method called on a string, number or boolean runs on the object made for it.
            if (!object.IsObject())
                if (Object* wrapper = rt_.WrapPrimitive(object))
                    object = Value(wrapper);
            if (name.empty()) {
                Push(f, rt_.Call(object, Value(), args));
                break;
            }
            Object* holder = nullptr;
            Object* obj = object.Obj();
            Value function;
            if (obj) {
                function = rt_.GetMember(object, name);
                // The holder is looked up except for a clip whose member is already a function. It
                // is passed to Call so that super inside the method resolves from there.
                if (obj->kind != ObjectKind::Clip || !function.IsObject())
                    rt_.FindProperty(obj, name, &holder);
            } else {
                function = rt_.GetMember(object, name);
            }
            Object* fn = function.Obj();
            // A missing or non-function method pushes undefined instead of raising an error.
            if (!fn || !fn->IsFunction()) {
                Push(f, Value());
                break;
            }
            Push(f, rt_.Call(function, object, args, holder));
            break;
        }
        case 0x40: { // NewObject
            std::string name = rt_.ToString(Pop(f));
            std::vector<Value> args = PopArgs(f);
            Value ctor = GetVariable(f, name);
            Push(f, rt_.Construct(ctor, args));
            break;
        }
        case 0x53: { // NewMethod
            Value nameValue = Pop(f);
            Value object = Pop(f);
            std::vector<Value> args = PopArgs(f);
            std::string name = nameValue.IsUndefined() ? "" : rt_.ToString(nameValue);
            // Only an unnamed constructor call wraps a primitive. A named one reads the member
            // straight from the value.
            if (name.empty() && !object.IsObject())
                if (Object* wrapper = rt_.WrapPrimitive(object))
                    object = Value(wrapper);
            Value ctor = name.empty() ? object : rt_.GetMember(object, name);
            Push(f, rt_.Construct(ctor, args));
            break;
        }
        case 0x54: { // InstanceOf
            Value ctor = Pop(f);
            // The object is popped second, beneath the constructor. CastOp below pops them in the
            // opposite order.
            Value object = Pop(f);
            Push(f, Value(rt_.InstanceOf(object, ctor.Obj())));
            break;
        }
        case 0x2B: { // CastOp
            Value object = Pop(f);
            Value ctor = Pop(f);
            // The object is pushed when it is an instance, and null otherwise.
            Push(f, rt_.InstanceOf(object, ctor.Obj()) ? object : Value::Null());
            break;
        }
        case 0x2C: { // ImplementsOp
            Value ctor = Pop(f);
            // The constructor is popped first, then a count and that many interfaces. Non-object
            // entries are dropped.
            std::vector<Value> interfaces = PopArgs(f);
            Object* proto = ctor.Obj() ? rt_.GetMember(ctor, "prototype").Obj() : nullptr;
            if (proto) {
                proto->interfaces.clear(); // the list replaces any before
                for (const Value& i : interfaces)
                    if (i.Obj())
                        proto->interfaces.push_back(i.Obj());
            }
            break;
        }
        case 0x69: { // Extends
            Value superclass = Pop(f);
            Value subclass = Pop(f);
            Object* superProto = rt_.GetMember(superclass, "prototype").Obj();
            if (subclass.Obj() && superclass.Obj()) {
                // The new prototype reaches the superclass's constructor through its chain;
                // from SWF 6 it names the superclass as its __constructor__ too.
                Object* proto = rt_.NewObject(superProto);
                if (f.version > 5)
                    proto->Define("__constructor__", superclass, rt_.Caseless(),
                                  PropFlag::DontEnum);
                rt_.SetMember(subclass, "prototype", Value(proto));
            }
            break;
        }
        case 0x46:   // Enumerate
        case 0x55: { // Enumerate2
            Value v = Pop(f);
            // Enumerate takes a variable name to look up, and Enumerate2 takes the object itself.
            Object* object = op == 0x55 ? v.Obj() : GetVariable(f, rt_.ToString(v)).Obj();
            // for-in loops pop names until they reach this undefined, so the names go on above it.
            Push(f, Value()); // the end marker for-in loops stop at
            if (object)
                for (const std::string& name : rt_.EnumerableNames(object))
                    Push(f, Value(name));
            break;
        }
        // ---- Control flow ----
        case 0x99:   // Jump
        case 0x9D: { // If
            // The offset is signed 16-bit from next: with next at 20, an offset of -10 lands at
            // 10. Targets outside the code end the block.
            auto offset = static_cast<int16_t>(r.U16());
            bool take = op == 0x99 || rt_.ToBoolean(Pop(f));
            if (take) {
                int64_t to = int64_t(next) + offset;
                if (to < 0 || to > int64_t(code.size()))
                    return Exit::End;
                pc = size_t(to);
                // A target outside this run's range returns Exit::Jump with the target in pc, and
                // the enclosing With or Try continues there. Landing exactly on end is a normal
                // finish.
                if (pc < start || pc >= end) {
                    if (pc == end)
                        return Exit::End;
                    return Exit::Jump;
                }
            }
            break;
        }
        case 0x3E: // Return
            // The returned value goes to f.result, and Exit::Return passes out through every
            // nested Run.
            f.result = Pop(f);
            return Exit::Return;
        case 0x9B:   // DefineFunction
        case 0x8E: { // DefineFunction2
            size_t bodySize = 0;
            std::string name;
            Object* fn = DefineFunction(f, payload, next, op == 0x8E, bodySize, name);
            // The body's bytes are part of this block, so execution continues after them.
            pc = next + bodySize;
            // An unnamed function is pushed as a value. A named one becomes a local in function
            // frames and a variable elsewhere.
            if (name.empty()) {
                Push(f, Value(fn));
            } else if (f.isFunction && f.locals) {
                f.locals->Define(name, Value(fn), rt_.Caseless());
            } else {
                SetVariable(f, name, Value(fn));
            }
            break;
        }
        case 0x94: { // With
            uint16_t size = r.U16();
            Value object = Pop(f);
            size_t bodyEnd = std::min(next + size, code.size());
            Object* o = rt_.ToObject(object);
            // An operand with no object form skips the whole body.
            if (!o) {
                pc = bodyEnd;
                break;
            }
            Scope* saved = f.scope;
            // The with object becomes the innermost scope for the body only. The old chain is
            // restored afterwards, including when an exception leaves the body.
            f.scope = rt_.NewScope(o, f.scope);
            f.scope->with = true;
            size_t out = 0;
            Exit e;
            try {
                e = Run(f, next, bodyEnd, out);
            } catch (...) {
                f.scope = saved;
                throw;
            }
            f.scope = saved;
            if (e == Exit::Return)
                return e;
            // A jump inside the body continues at its target. Anything else continues after the
            // body.
            pc = e == Exit::Jump ? out : bodyEnd;
            if (pc < start || pc >= end)
                return pc == end ? Exit::End : Exit::Jump;
            break;
        }
        case 0x8F: { // Try
            uint8_t flags = r.U8();
            // Flags: bit 0 means a catch block, bit 1 a finally block, bit 2 that the caught value
            // goes to a register instead of a named variable. Three sizes set the block
            // boundaries, each clamped to the code.
            uint16_t trySize = r.U16(), catchSize = r.U16(), finallySize = r.U16();
            bool catchInRegister = flags & 4;
            std::string catchName;
            uint8_t catchRegister = 0;
            if (catchInRegister)
                catchRegister = r.U8();
            else
                catchName = r.String();
            size_t tryStart = next;
            size_t catchStart = std::min(tryStart + trySize, code.size());
            size_t finallyStart = std::min(catchStart + catchSize, code.size());
            size_t blockEnd = std::min(finallyStart + finallySize, code.size());
            bool hasCatch = flags & 1, hasFinally = flags & 2;
            size_t out = 0;
            Exit e = Exit::End;
            std::optional<ScriptThrow> pending;
            Value savedResult;
            size_t depth = f.stack.size();
            try {
                e = Run(f, tryStart, catchStart, out);
            } catch (ScriptThrow& thrown) {
                // Values the failed try body left on the stack are dropped back to the depth at
                // entry.
                f.stack.resize(std::min(depth, f.stack.size()));
                if (hasCatch) {
                    if (catchInRegister) {
                        if (Value* slot = Register(f, catchRegister))
                            *slot = thrown.value;
                    } else if (f.isFunction && f.locals) {
                        f.locals->Define(catchName, thrown.value, rt_.Caseless());
                    } else {
                        SetVariable(f, catchName, thrown.value);
                    }
                    try {
                        e = Run(f, catchStart, finallyStart, out);
                    } catch (ScriptThrow& again) {
                        // With no finally block, an exception from the catch block leaves at once.
                        // Otherwise it waits in pending until the finally block has run.
                        if (!hasFinally)
                            throw;
                        pending = again;
                    }
                } else {
                    pending = thrown;
                }
            }
            // Compilers leave the try body by a jump over the catch block, to the finally
            // block or past it: that is the block's normal end, not a jump out of it.
            if (e == Exit::Jump && out >= catchStart && out <= blockEnd)
                e = Exit::End;
            if (hasFinally) {
                Value result = f.result;
                size_t finallyOut = 0;
                // A Return from the finally block wins over any pending exception or earlier
                // result.
                Exit fe = Run(f, finallyStart, blockEnd, finallyOut);
                if (fe == Exit::Return)
                    return fe;
                // A jump out of the finally block discards the pending exception.
                if (fe == Exit::Jump) {
                    pc = finallyOut;
                    pending.reset();
                    if (pc < start || pc >= end)
                        return pc == end ? Exit::End : Exit::Jump;
                    break;
                }
                // The result from before the finally block is restored, so a finally that does not
                // return keeps the earlier return value.
                f.result = result;
            }
            if (pending)
                throw *pending;
            if (e == Exit::Return)
                return e;
            pc = e == Exit::Jump ? out : blockEnd;
            if (pc < start || pc >= end)
                return pc == end ? Exit::End : Exit::Jump;
            break;
        }
        case 0x2A: // Throw
            // The popped value travels as a C++ exception up through nested Runs to the nearest
            // Try, or out to the caller.
            throw ScriptThrow{Pop(f)};
        case 0x89: // StrictMode
            break;
        default: {
            char text[48];
            std::snprintf(text, sizeof text, "action 0x%02X", op);
            // Unknown actions are reported and skipped. Their payload was already stepped over by
            // its length.
            ReportUnsupported(text);
            break;
        }
        }
        (void)at;
    }
    return Exit::End;
}

} // namespace core::avm1
