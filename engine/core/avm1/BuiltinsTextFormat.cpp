// TextFormat: a set of character and paragraph settings where every field may be unset
// (null). Its fields are accessors on the prototype over a core::TextFormat, so that text
// fields and TextFormat objects share one representation.

#include "engine/core/avm1/Geom.h"
#include "engine/core/avm1/TextObjects.h"

#include <cmath>

namespace core::avm1 {

namespace {

// Host data hung on a TextFormat object. Each TextFormat field is an optional that reads back as
// null when unset. `display` lives beside the format rather than in it, and it is never unset.
struct TextFormatData : HostData {
    TextFormat format;
    std::string display = "block";
};

// Yields null for non-objects and for objects whose host data is something else. Every accessor
// checks this and returns undefined when it is null.
TextFormatData* DataOf(const Value& v) {
    Object* o = v.Obj();
    return o ? dynamic_cast<TextFormatData*>(o->host.get()) : nullptr;
}

constexpr size_t kMaxFontName = 64; // Flash keeps no more of a font name

std::string FontName(Runtime& rt, const Value& v) {
    std::string s = rt.ToString(v);
    // Cut at a whole UTF-8 character.
    if (s.size() > kMaxFontName) {
        // Start at byte 64 and step back over UTF-8 continuation bytes (10xxxxxx), so the cut
        // lands on the lead byte of a character that straddles the limit and drops that character
        // whole. Example: 63 ASCII bytes and then a 2-byte character gives s[64] as a continuation
        // byte, so cut becomes 63.
        size_t cut = kMaxFontName;
        while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80)
            --cut;
        s.resize(cut);
    }
    return s;
}

// The match ignores case. An unknown name gives nullopt: the align setter then leaves the old
// value, while the constructor stores it as unset.
std::optional<TextAlign> AlignOf(const std::string& s) {
    std::string l = ToLower(s);
    if (l == "left")
        return TextAlign::Left;
    if (l == "right")
        return TextAlign::Right;
    if (l == "center")
        return TextAlign::Center;
    if (l == "justify")
        return TextAlign::Justify;
    return std::nullopt;
}

// Left and any value not listed both map to "left".
const char* AlignName(TextAlign a) {
    switch (a) {
    case TextAlign::Right:
        return "right";
    case TextAlign::Center:
        return "center";
    case TextAlign::Justify:
        return "justify";
    default:
        return "left";
    }
}

// Numbers the setters take: rounded to the nearest even from SWF 8, cut before.
double SetterNumber(Runtime& rt, const Value& v) {
    double n = rt.ToNumber(v);
    // NaN and ±infinity never reach the rounding. Example: from SWF 8, 2.5 becomes 2 and 3.5
    // becomes 4 (ties go to even under the default rounding mode). Before SWF 8, -2.7 becomes -2.
    if (std::isnan(n) || std::isinf(n))
        return rt.Version() >= 8 ? -2147483648.0 : 0.0;
    return rt.Version() >= 8 ? std::nearbyint(n) : std::trunc(n);
}

// These helpers turn an unset optional into null, which is what scripts read for a field that was
// never given.
Value Number(const std::optional<double>& v) {
    return v ? Value(*v) : Value::Null();
}
Value Boolean(const std::optional<bool>& v) {
    return v ? Value(*v) : Value::Null();
}
Value String(const std::optional<std::string>& v) {
    return v ? Value(*v) : Value::Null();
}

// Builds a new array on every read, so editing the returned array leaves the format unchanged
// until it is assigned back.
Value TabStops(Runtime& rt, const std::optional<std::vector<int>>& stops) {
    if (!stops)
        return Value::Null();
    std::vector<Value> items;
    for (int s : *stops)
        items.emplace_back(s);
    return Value(rt.NewArray(std::move(items)));
}

// A value with no object unsets the field. The length is capped at 1000. A negative length skips
// the loop and stores an empty but set list.
std::optional<std::vector<int>> ReadTabStops(Runtime& rt, const Value& v) {
    Object* o = v.Obj();
    if (!o)
        return std::nullopt;
    std::vector<int> stops;
    int n = std::min(rt.ToInt(rt.GetMember(v, "length")), 1000);
    for (int i = 0; i < n; ++i)
        stops.push_back(rt.ToInt(rt.GetMember(v, std::to_string(i))));
    return stops;
}

// One field of the format: how scripts read and write it.
struct Field {
    // `name` is the accessor's name on the prototype. `get` builds the script value. `clear` runs
    // instead of `set` when a script assigns null or undefined.
    const char* name;
    Value (*get)(Runtime&, const TextFormatData&);
    void (*set)(Runtime&, TextFormatData&, const Value&); // never called with null/undefined
    void (*clear)(TextFormatData&);
};

// Resetting the optional makes the field read back as null.
#define TF_CLEAR(member) [](TextFormatData& d) { d.format.member.reset(); }

// Accessors are defined on the prototype in this table's order.
const Field kFields[] = {
    {"font", [](Runtime&, const TextFormatData& d) { return String(d.format.font); },
     [](Runtime& rt, TextFormatData& d, const Value& v) { d.format.font = FontName(rt, v); },
     TF_CLEAR(font)},
    {"size", [](Runtime&, const TextFormatData& d) { return Number(d.format.size); },
     [](Runtime& rt, TextFormatData& d, const Value& v) { d.format.size = SetterNumber(rt, v); },
     TF_CLEAR(size)},
    {"color",
     [](Runtime&, const TextFormatData& d) {
         // Read back as an unsigned number, so 0xFF0000 reads as 16711680 and never as negative.
         return d.format.color ? Value(double(*d.format.color)) : Value::Null();
     },
     [](Runtime& rt, TextFormatData& d, const Value& v) {
         // Goes through ToUint32 rather than SetterNumber, so color has no version-dependent
         // rounding and no NaN special case.
         d.format.color = ToUint32(rt.ToNumber(v));
     },
     TF_CLEAR(color)},
    {"url", [](Runtime&, const TextFormatData& d) { return String(d.format.url); },
     [](Runtime& rt, TextFormatData& d, const Value& v) { d.format.url = rt.ToString(v); },
     TF_CLEAR(url)},
    {"target", [](Runtime&, const TextFormatData& d) { return String(d.format.target); },
     [](Runtime& rt, TextFormatData& d, const Value& v) { d.format.target = rt.ToString(v); },
     TF_CLEAR(target)},
    {"bold", [](Runtime&, const TextFormatData& d) { return Boolean(d.format.bold); },
     [](Runtime& rt, TextFormatData& d, const Value& v) { d.format.bold = rt.ToBoolean(v); },
     TF_CLEAR(bold)},
    {"italic", [](Runtime&, const TextFormatData& d) { return Boolean(d.format.italic); },
     [](Runtime& rt, TextFormatData& d, const Value& v) { d.format.italic = rt.ToBoolean(v); },
     TF_CLEAR(italic)},
    {"underline", [](Runtime&, const TextFormatData& d) { return Boolean(d.format.underline); },
     [](Runtime& rt, TextFormatData& d, const Value& v) { d.format.underline = rt.ToBoolean(v); },
     TF_CLEAR(underline)},
    {"align",
     [](Runtime&, const TextFormatData& d) {
         return d.format.align ? Value(AlignName(*d.format.align)) : Value::Null();
     },
     [](Runtime& rt, TextFormatData& d, const Value& v) {
         // AlignOf lowercases the name, so "CENTER" is accepted.
         if (auto a = AlignOf(rt.ToString(v)))
             d.format.align = a;
     },
     [](TextFormatData&) {}}, // only a known name changes it
    {"leftMargin", [](Runtime&, const TextFormatData& d) { return Number(d.format.leftMargin); },
     [](Runtime& rt, TextFormatData& d, const Value& v) {
         // Margins are floored at 0 in every version. From SWF 8 a NaN becomes -2147483648 and
         // then 0.
         d.format.leftMargin = std::max(0.0, SetterNumber(rt, v));
     },
     TF_CLEAR(leftMargin)},
    {"rightMargin", [](Runtime&, const TextFormatData& d) { return Number(d.format.rightMargin); },
     [](Runtime& rt, TextFormatData& d, const Value& v) {
         d.format.rightMargin = std::max(0.0, SetterNumber(rt, v));
     },
     TF_CLEAR(rightMargin)},
    {"indent", [](Runtime&, const TextFormatData& d) { return Number(d.format.indent); },
     [](Runtime& rt, TextFormatData& d, const Value& v) {
         // From SWF 8 a negative indent is kept; before that it is floored at 0. Example: -5 stays
         // -5 in SWF 8 and becomes 0 in SWF 7.
         double n = SetterNumber(rt, v);
         d.format.indent = rt.Version() >= 8 ? n : std::max(0.0, n);
     },
     TF_CLEAR(indent)},
    {"leading", [](Runtime&, const TextFormatData& d) { return Number(d.format.leading); },
     [](Runtime& rt, TextFormatData& d, const Value& v) {
         double n = SetterNumber(rt, v);
         // Same version rule as indent: negatives are kept only from SWF 8.
         d.format.leading = rt.Version() >= 8 ? n : std::max(0.0, n);
     },
     TF_CLEAR(leading)},
    {"blockIndent", [](Runtime&, const TextFormatData& d) { return Number(d.format.blockIndent); },
     [](Runtime& rt, TextFormatData& d, const Value& v) {
         double n = SetterNumber(rt, v);
         // Same version rule as indent and leading.
         d.format.blockIndent = rt.Version() >= 8 ? n : std::max(0.0, n);
     },
     TF_CLEAR(blockIndent)},
    {"tabStops",
     [](Runtime& rt, const TextFormatData& d) { return TabStops(rt, d.format.tabStops); },
     [](Runtime& rt, TextFormatData& d, const Value& v) {
         // A non-object value unsets tab stops, just as null would.
         d.format.tabStops = ReadTabStops(rt, v);
     },
     TF_CLEAR(tabStops)},
    {"bullet", [](Runtime&, const TextFormatData& d) { return Boolean(d.format.bullet); },
     [](Runtime& rt, TextFormatData& d, const Value& v) { d.format.bullet = rt.ToBoolean(v); },
     TF_CLEAR(bullet)},
    {"display", [](Runtime&, const TextFormatData& d) { return Value(d.display); },
     [](Runtime& rt, TextFormatData& d, const Value& v) {
         // Only the three names are accepted, matched without case and stored lowercase; any other
         // string leaves display as it was. Clearing restores "block", so this getter never
         // returns null.
         std::string s = ToLower(rt.ToString(v));
         if (s == "inline" || s == "none" || s == "block")
             d.display = s;
     },
     [](TextFormatData& d) { d.display = "block"; }},
    {"letterSpacing",
     [](Runtime&, const TextFormatData& d) { return Number(d.format.letterSpacing); },
     [](Runtime& rt, TextFormatData& d, const Value& v) {
         // Fractions are kept with no rounding, and non-finite input becomes 0 in every version.
         // This accessor exists only from SWF 8.
         double n = rt.ToNumber(v);
         d.format.letterSpacing = std::isfinite(n) ? n : 0.0;
     },
     TF_CLEAR(letterSpacing)},
    {"kerning", [](Runtime&, const TextFormatData& d) { return Boolean(d.format.kerning); },
     [](Runtime& rt, TextFormatData& d, const Value& v) { d.format.kerning = rt.ToBoolean(v); },
     TF_CLEAR(kerning)},
};

#undef TF_CLEAR

// The constructor's arguments, in order; numbers are cut to integers.
void Construct(Runtime& rt, TextFormatData& d, Args args) {
    // A missing, null or undefined argument leaves its field unset.
    auto has = [&](size_t i) { return i < args.size() && !args[i].IsNullish(); };
    // The constructor uses ToInt instead of SetterNumber. Constructor numbers therefore skip the
    // setters' version rules and the floor at 0 for margins.
    auto integer = [&](size_t i) { return double(rt.ToInt(args[i])); };
    TextFormat& f = d.format;
    if (has(0))
        f.font = FontName(rt, args[0]);
    if (has(1))
        f.size = integer(1);
    // Color is taken through ToInt and cast to uint32_t, unlike the setter's ToUint32 on the raw
    // number.
    if (has(2))
        f.color = uint32_t(rt.ToInt(args[2]));
    if (has(3))
        f.bold = rt.ToBoolean(args[3]);
    if (has(4))
        f.italic = rt.ToBoolean(args[4]);
    if (has(5))
        f.underline = rt.ToBoolean(args[5]);
    if (has(6))
        f.url = rt.ToString(args[6]);
    if (has(7))
        f.target = rt.ToString(args[7]);
    // An unknown align name stores nullopt here, which leaves the field unset.
    if (has(8))
        f.align = AlignOf(rt.ToString(args[8]));
    if (has(9))
        f.leftMargin = integer(9);
    if (has(10))
        f.rightMargin = integer(10);
    if (has(11))
        f.indent = integer(11);
    if (has(12))
        f.leading = integer(12);
}

} // namespace

Object* NewTextFormatObject(Runtime& rt, const TextFormat& format) {
    // Runs the stored constructor, not global TextFormat, so the instance still gets its prototype
    // and getTextExtent after a script replaces the global. A plain object is the fallback when
    // construction yields none.
    Object* o = rt.Construct(Value(rt.textFormatCtor), {}).Obj();
    if (!o)
        o = rt.NewObject();
    // Replaces the empty host data the constructor attached, so the copied format wins and display
    // starts as "block".
    auto data = std::make_unique<TextFormatData>();
    data->format = format;
    o->host = std::move(data);
    return o;
}

// The pointer aims into the object's host data and stays valid only while that host data is kept.
const TextFormat* TextFormatOf(const Value& value) {
    TextFormatData* d = DataOf(value);
    return d ? &d->format : nullptr;
}

Value TextExtent(Runtime& rt, const TextFormat& format, Args args); // BuiltinsTextField.cpp

// flash.text.TextRenderer: the settings of Flash Player's advanced anti-aliasing. This
// renderer draws text its own way, so the table a movie sets changes nothing.
static void InstallTextRenderer(Runtime& rt) {
    Object* proto = rt.NewObject();
    // The constructor does nothing. setAdvancedAntialiasingTable accepts any table and returns
    // undefined, and maxLevel and displayMode are read-only constants.
    Object* renderer = rt.NewClass([](Runtime&, const Value&, Args) { return Value(); }, proto);
    rt.DefineBuiltin(Package(rt, "flash.text"), "TextRenderer", Value(renderer), 0);
    rt.DefineBuiltin(renderer, "setAdvancedAntialiasingTable",
                     Value(rt.NewFunction([](Runtime&, const Value&, Args) { return Value(); })),
                     0);
    rt.DefineBuiltin(renderer, "maxLevel", Value(4), PropFlag::ReadOnly);
    rt.DefineBuiltin(renderer, "displayMode", Value("default"), PropFlag::ReadOnly);
}

void InstallTextFormat(Runtime& rt) {
    InstallTextRenderer(rt);
    Object* proto = rt.NewObject();
    // getTextExtent is every instance's own method.
    Object* extent = rt.NewFunction([](Runtime& rt, const Value& self, Args args) -> Value {
        TextFormatData* d = DataOf(self);
        return d ? TextExtent(rt, d->format, args) : Value();
    });
    Object* ctor = rt.NewClass(
        [extent](Runtime& rt, const Value& self, Args args) -> Value {
            // A call with no object to fill does nothing.
            Object* o = self.Obj();
            if (!o)
                return Value();
            auto data = std::make_unique<TextFormatData>();
            Construct(rt, *data, args);
            o->host = std::move(data);
            // Defined only after the host data is set, so a call through this method finds the
            // format.
            rt.DefineBuiltin(o, "getTextExtent", Value(extent));
            return Value();
        },
        proto);
    // Stored so that NewTextFormatObject does not depend on the global name.
    rt.textFormatCtor = ctor;
    for (const Field& field : kFields) {
        // Before SWF 8, letterSpacing and kerning get no accessor, so they read as undefined.
        if (rt.Version() < 8 && (std::string_view(field.name) == "letterSpacing" ||
                                 std::string_view(field.name) == "kerning"))
            continue;
        // Points into the static table, which outlives every accessor that captures it.
        const Field* f = &field;
        rt.DefineAccessor(
            proto, field.name,
            [f](Runtime& rt, const Value& self, Args) -> Value {
                TextFormatData* d = DataOf(self);
                return d ? f->get(rt, *d) : Value();
            },
            [f](Runtime& rt, const Value& self, Args args) -> Value {
                TextFormatData* d = DataOf(self);
                if (!d)
                    return Value();
                // Null or undefined goes to clear, which is what lets every set function ignore
                // those values.
                if (Arg(args, 0).IsNullish())
                    f->clear(*d);
                else
                    f->set(rt, *d, args[0]);
                return Value();
            });
        // Every accessor except kerning has its property flags reset to 0; kerning keeps the flags
        // DefineAccessor gave it.
        if (std::string_view(field.name) != "kerning")
            proto->Find(field.name, rt.Caseless())->flags = 0;
    }
    rt.DefineBuiltin(rt.global, "TextFormat", Value(ctor));
}

} // namespace core::avm1
