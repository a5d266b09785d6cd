// TextField: the properties and methods scripts use on edit text (text, htmlText, formats,
// scrolling, sizes), MovieClip.createTextField, and TextFormat.getTextExtent. The field's
// state is the EditTextState the renderer draws, so scripts and pictures agree.

#include "engine/core/Input.h"
#include "engine/core/Movie.h"
#include "engine/core/TextMeasure.h"
#include "engine/core/Timeline.h"
#include "engine/core/Unsupported.h"
#include "engine/core/avm1/TextObjects.h"

#include <algorithm>
#include <cmath>

namespace core::avm1 {

namespace {

// Scripts see depths shifted by this amount: an object at internal depth 16384 reports getDepth()
// 0, and one at 16385 reports 1.
constexpr int kDepthOffset = 16384;

// What a TextField object keeps that the drawn state does not need.
struct TextFieldData : HostData {
    // Holds only object values; the setter clears anything else to undefined. Trace marks the
    // sheet so the collector keeps it while the field refers to it. tabIndex is a number or
    // undefined, so it needs no marking.
    Value styleSheet;
    Value tabIndex;
    void Trace(const std::function<void(Cell*)>& mark) const override {
        if (Object* o = styleSheet.Obj())
            mark(o);
    }
};

// What Field finds for a script object: the display object, the timeline holding it (used for
// variable reads and writes) and its edit text state. The ref tests true only when the state
// exists.
struct FieldRef {
    Timeline* parent = nullptr;
    DisplayObject* object = nullptr;
    EditTextState* state = nullptr;
    explicit operator bool() const { return state != nullptr; }
};

// A display object that has no editText yields a ref that tests false.
FieldRef Field(Runtime& rt, const Value& self) {
    FieldRef ref;
    ref.object = rt.TextFieldOf(self, &ref.parent);
    if (ref.object)
        ref.state = ref.object->editText.get();
    return ref;
}

// Creates the data on first use, replacing any host data of another type.
TextFieldData& DataOf(Object* o) {
    if (!dynamic_cast<TextFieldData*>(o->host.get()))
        o->host = std::make_unique<TextFieldData>();
    return static_cast<TextFieldData&>(*o->host);
}

// A bound variable changed by a script shows at once.
void Sync(Runtime& rt, FieldRef& f) {
    // Only bound fields are affected. The variable is read through the parent timeline; when it
    // differs from the last value seen (boundValue), the text is replaced, as HTML if the field is
    // HTML, and the box is resized. If the value is unchanged or unset, the text stays.
    EditTextState& s = *f.state;
    if (s.variable.empty())
        return;
    std::optional<std::string> value = rt.GetMovie().ReadVariable(*f.parent, s.variable);
    if (value && *value != s.boundValue) {
        s.boundValue = *value;
        if (s.html)
            s.SetHtmlText(*value);
        else
            s.SetText(*value);
        ApplyAutoSize(s, rt.GetMovie().Characters());
    }
}

// After the text changed: the bound variable follows, the box too when it sizes itself.
void TextChanged(Runtime& rt, FieldRef& f) {
    // The bound variable is written before the box is resized.
    if (!f.state->variable.empty())
        InputDispatch::WriteBack(rt.GetMovie(), *f.parent, *f.state);
    ApplyAutoSize(*f.state, rt.GetMovie().Characters());
}

// For changes that affect layout but not the text: the box is resized, then the state is told
// through Changed().
void LayoutChanged(Runtime& rt, FieldRef& f) {
    ApplyAutoSize(*f.state, rt.GetMovie().Characters());
    f.state->Changed();
}

// Lines that fit the box from line `first` (0-based) on; at least one.
int VisibleLines(const TextMeasurement& m, const EditTextState& s, int first) {
    const double height = (s.bounds.yMax - s.bounds.yMin) - 2 * kTextGutter;
    double used = 0;
    int count = 0;
    // A negative first line is treated as 0.
    for (size_t i = size_t(std::max(first, 0)); i < m.lines.size(); ++i) {
        const MeasuredLine& l = m.lines[i];
        used += l.ascent + l.descent;
        if (count > 0 && used > height + 1)
            break;
        used += l.leading;
        ++count;
    }
    return std::max(count, 1);
}

std::u16string ToU16(Runtime& rt, const Value& v) {
    return Utf8ToUtf16(rt.ToString(v));
}

// Text sizes are whole pixels, cut.
Value Pixels(double twips) {
    // Rounded to whole twips first, then floored: 219.6 twips gives 220 and then 11 px, and 239
    // twips gives 11.95 and then 11.
    return Value(std::floor(std::round(twips) / 20.0));
}

// ---- The properties ------------------------------------------------------------------------

using Getter = Value (*)(Runtime&, FieldRef&, Object*);
using Setter = void (*)(Runtime&, FieldRef&, Object*, const Value&);

// version is the lowest SWF version that gets the accessor, 6 when not given.
struct Accessor {
    const char* name;
    Getter get;
    Setter set; // null: read-only
    int version = 6;
};

Value Bool(bool b) {
    return Value(b);
}

const char* AutoSizeName(AutoSize a) {
    switch (a) {
    case AutoSize::Left:
        return "left";
    case AutoSize::Center:
        return "center";
    case AutoSize::Right:
        return "right";
    default:
        return "none";
    }
}

uint32_t Rgb(Runtime& rt, const Value& v) {
    // Takes ToUint32, then keeps the low 24 bits: 0x1FF0000 becomes 0xFF0000, and -1 becomes
    // 0xFFFFFF.
    return ToUint32(rt.ToNumber(v)) & 0xFFFFFF;
}

// InstallTextField turns each entry into a prototype accessor that resolves the field first, so
// these getters and setters always run with a state present.
const Accessor kAccessors[] = {
    {"gridFitType", [](Runtime&, FieldRef& f, Object*) { return Value(f.state->gridFitType); },
     [](Runtime& rt, FieldRef& f, Object*, const Value& v) {
         std::string s = rt.ToString(v);
         // Any other string is ignored and the previous value stays.
         if (s == "none" || s == "pixel" || s == "subpixel")
             f.state->gridFitType = s;
     },
     8},
    {"antiAliasType", [](Runtime&, FieldRef& f, Object*) { return Value(f.state->antiAliasType); },
     [](Runtime& rt, FieldRef& f, Object*, const Value& v) {
         std::string s = rt.ToString(v);
         if (s == "normal" || s == "advanced")
             f.state->antiAliasType = s;
     },
     8},
    {"thickness", [](Runtime&, FieldRef& f, Object*) { return Value(f.state->thickness); },
     [](Runtime& rt, FieldRef& f, Object*, const Value& v) {
         // Kept as given; only -200..200 has an effect.
         f.state->thickness = rt.ToNumber(v);
     },
     8},
    {"sharpness", [](Runtime&, FieldRef& f, Object*) { return Value(f.state->sharpness); },
     [](Runtime& rt, FieldRef& f, Object*, const Value& v) {
         // Kept as given; only -400..400 has an effect.
         f.state->sharpness = rt.ToNumber(v);
     },
     8},
    {"filters", [](Runtime& rt, FieldRef&, Object*) { return Value(rt.NewArray()); },
     [](Runtime&, FieldRef&, Object*, const Value&) {}, 8},
    {"scroll", [](Runtime&, FieldRef& f, Object*) { return Value(f.state->scroll); },
     [](Runtime& rt, FieldRef& f, Object*, const Value& v) {
         // NaN is ignored. Otherwise the value is clamped to 1..MaxScroll and cut to an int: 0
         // gives 1, and 2.7 gives 2 when the maximum is at least 2.
         double n = rt.ToNumber(v);
         if (std::isnan(n))
             return;
         TextMeasurement m = MeasureText(*f.state, rt.GetMovie().Characters());
         f.state->scroll = int(std::clamp(n, 1.0, double(MaxScroll(m, *f.state))));
         f.state->Changed();
     }},
    {"maxscroll",
     [](Runtime& rt, FieldRef& f, Object*) {
         // Measured afresh on every read.
         return Value(MaxScroll(MeasureText(*f.state, rt.GetMovie().Characters()), *f.state));
     },
     nullptr},
    {"borderColor", [](Runtime&, FieldRef& f, Object*) { return Value(f.state->borderColor); },
     [](Runtime& rt, FieldRef& f, Object*, const Value& v) {
         f.state->borderColor = Rgb(rt, v);
         f.state->Changed();
     }},
    {"backgroundColor",
     [](Runtime&, FieldRef& f, Object*) { return Value(f.state->backgroundColor); },
     [](Runtime& rt, FieldRef& f, Object*, const Value& v) {
         f.state->backgroundColor = Rgb(rt, v);
         f.state->Changed();
     }},
    {"textColor",
     [](Runtime&, FieldRef& f, Object*) {
         const EditTextState& s = *f.state;
         // The color of the first character (range 0..0 when the text is empty), filled from
         // newFormat where it is unset. The result is 0 when neither gives a color.
         return Value(s.FormatOf(0, s.text.empty() ? 0 : 1).Over(s.newFormat).color.value_or(0));
     },
     [](Runtime& rt, FieldRef& f, Object*, const Value& v) {
         // Only the color is set in this format, so SetFormat changes the color alone across the
         // whole text. newFormat is updated too, so text added later gets the same color.
         TextFormat color;
         color.color = Rgb(rt, v);
         f.state->SetFormat(0, f.state->text.size(), color);
         f.state->newFormat.color = color.color;
         f.state->Changed();
     }},
    {"tabIndex", [](Runtime&, FieldRef&, Object* o) { return DataOf(o).tabIndex; },
     // A field keeps its index as an unsigned 32-bit number (-1 reads as 4294967295).
     [](Runtime& rt, FieldRef&, Object* o, const Value& v) {
         // ToInt32, then uint32, then double: -1 becomes 4294967295, and 3.9 becomes 3. Undefined
         // clears the index.
         DataOf(o).tabIndex =
             v.IsUndefined() ? Value() : Value(double(uint32_t(ToInt32(rt.ToNumber(v)))));
     }},
    {"autoSize",
     [](Runtime&, FieldRef& f, Object*) { return Value(AutoSizeName(f.state->autoSize)); },
     [](Runtime& rt, FieldRef& f, Object*, const Value& v) {
         // A boolean true means left and false means none. A string is compared in lower case, so
         // "CENTER" gives center. Any other value, such as "middle", gives none.
         AutoSize a = AutoSize::None;
         if (v.IsBoolean()) {
             a = v.Bool() ? AutoSize::Left : AutoSize::None;
         } else {
             std::string s = ToLower(rt.ToString(v));
             if (s == "left")
                 a = AutoSize::Left;
             else if (s == "center")
                 a = AutoSize::Center;
             else if (s == "right")
                 a = AutoSize::Right;
         }
         f.state->autoSize = a;
         LayoutChanged(rt, f);
     }},
    {"text",
     [](Runtime& rt, FieldRef& f, Object*) {
         // Sync first, so a bound variable changed since the last read shows in the result.
         Sync(rt, f);
         return Value(f.state->Text());
     },
     [](Runtime& rt, FieldRef& f, Object*, const Value& v) {
         // Plain text is set even when the field is HTML.
         f.state->SetText(rt.ToString(v));
         TextChanged(rt, f);
     }},
    {"type",
     [](Runtime&, FieldRef& f, Object*) { return Value(f.state->editable ? "input" : "dynamic"); },
     [](Runtime& rt, FieldRef& f, Object*, const Value& v) {
         // The comparison ignores case; any other string leaves editable unchanged.
         std::string s = ToLower(rt.ToString(v));
         if (s == "input")
             f.state->editable = true;
         else if (s == "dynamic")
             f.state->editable = false;
     }},
    {"htmlText",
     [](Runtime& rt, FieldRef& f, Object*) {
         Sync(rt, f);
         // A non-HTML field returns its plain text for htmlText.
         return Value(f.state->html ? f.state->HtmlText() : f.state->Text());
     },
     [](Runtime& rt, FieldRef& f, Object*, const Value& v) {
         // A non-HTML field takes the value as plain text, tags and all.
         if (f.state->html) {
             f.state->newFormat.align = TextAlign::Left; // HTML paragraphs say their own
             f.state->SetHtmlText(rt.ToString(v));
         } else
             f.state->SetText(rt.ToString(v));
         TextChanged(rt, f);
     }},
    {"variable",
     [](Runtime&, FieldRef& f, Object*) {
         // An unbound field reads null.
         return f.state->variable.empty() ? Value::Null() : Value(f.state->variable);
     },
     [](Runtime& rt, FieldRef& f, Object*, const Value& v) {
         // Null, undefined or "" unbinds the field, which keeps its current text.
         f.state->variable = v.IsNullish() ? "" : rt.ToString(v);
         if (f.state->variable.empty())
             return;
         // A variable already set shows; otherwise the field sets it.
         if (auto value = rt.GetMovie().ReadVariable(*f.parent, f.state->variable)) {
             f.state->boundValue = *value;
             if (f.state->html)
                 f.state->SetHtmlText(*value);
             else
                 f.state->SetText(*value);
             ApplyAutoSize(*f.state, rt.GetMovie().Characters());
             return;
         }
         // An unset variable takes the text the field was defined with (not what it shows
         // now); a field defined without text leaves it unset.
         // (A field made by createTextField has no definition: id 0.)
         const Character* c = f.object->characterId
                                  ? rt.GetMovie().Characters().Find(f.object->characterId)
                                  : nullptr;
         const auto* def = c ? std::get_if<swf::DefineEditText>(c) : nullptr;
         if (!def || !def->initialText || def->initialText->empty())
             return;
         if (f.state->html)
             f.state->SetHtmlText(*def->initialText);
         else
             f.state->SetText(*def->initialText);
         ApplyAutoSize(*f.state, rt.GetMovie().Characters());
         // The definition text is written into the variable, so the variable is set from now on.
         InputDispatch::WriteBack(rt.GetMovie(), *f.parent, *f.state);
     }},
    {"hscroll", [](Runtime&, FieldRef& f, Object*) { return Value(f.state->hscroll); },
     [](Runtime& rt, FieldRef& f, Object*, const Value& v) {
         double n = rt.ToNumber(v);
         if (std::isnan(n))
             return;
         TextMeasurement m = MeasureText(*f.state, rt.GetMovie().Characters());
         // The box width less the gutters, in twips. The maximum is the overflow in whole pixels:
         // text 3000 twips wide in a 2000-twip box gives 50. It is never below 0.
         double box = (f.state->bounds.xMax - f.state->bounds.xMin) - 2 * kTextGutter;
         double max = std::max(0.0, std::round((m.textWidth - box) / 20));
         // NaN is ignored; setting 80 when the maximum is 50 stores 50, and -5 stores 0.
         f.state->hscroll = int(std::clamp(n, 0.0, max));
         f.state->Changed();
     }},
    {"maxhscroll",
     [](Runtime& rt, FieldRef& f, Object*) {
         TextMeasurement m = MeasureText(*f.state, rt.GetMovie().Characters());
         double box = (f.state->bounds.xMax - f.state->bounds.xMin) - 2 * kTextGutter;
         // Computed the same way as the hscroll setter's limit, measured afresh on every read.
         return Value(std::max(0.0, std::round((m.textWidth - box) / 20)));
     },
     nullptr},
    {"maxChars",
     [](Runtime&, FieldRef& f, Object*) {
         return f.state->maxChars ? Value(f.state->maxChars) : Value::Null();
     },
     [](Runtime& rt, FieldRef& f, Object*, const Value& v) {
         // Null, undefined, 0 and negative values all store 0, which the getter reports as null.
         int n = v.IsNullish() ? 0 : rt.ToInt(v);
         f.state->maxChars = uint32_t(std::max(n, 0));
     }},
    {"embedFonts", [](Runtime&, FieldRef& f, Object*) { return Bool(f.state->embedFonts); },
     [](Runtime& rt, FieldRef& f, Object*, const Value& v) {
         f.state->embedFonts = rt.ToBoolean(v);
         LayoutChanged(rt, f);
     }},
    {"html", [](Runtime&, FieldRef& f, Object*) { return Bool(f.state->html); },
     [](Runtime& rt, FieldRef& f, Object*, const Value& v) { f.state->html = rt.ToBoolean(v); }},
    {"border", [](Runtime&, FieldRef& f, Object*) { return Bool(f.state->border); },
     [](Runtime& rt, FieldRef& f, Object*, const Value& v) {
         f.state->border = rt.ToBoolean(v);
         f.state->Changed();
     }},
    {"background", [](Runtime&, FieldRef& f, Object*) { return Bool(f.state->background); },
     [](Runtime& rt, FieldRef& f, Object*, const Value& v) {
         f.state->background = rt.ToBoolean(v);
         f.state->Changed();
     }},
    {"wordWrap", [](Runtime&, FieldRef& f, Object*) { return Bool(f.state->wordWrap); },
     [](Runtime& rt, FieldRef& f, Object*, const Value& v) {
         f.state->wordWrap = rt.ToBoolean(v);
         LayoutChanged(rt, f);
     }},
    {"password", [](Runtime&, FieldRef& f, Object*) { return Bool(f.state->password); },
     [](Runtime& rt, FieldRef& f, Object*, const Value& v) {
         f.state->password = rt.ToBoolean(v);
         LayoutChanged(rt, f);
     }},
    {"multiline", [](Runtime&, FieldRef& f, Object*) { return Bool(f.state->multiline); },
     [](Runtime& rt, FieldRef& f, Object*, const Value& v) {
         f.state->multiline = rt.ToBoolean(v);
         LayoutChanged(rt, f);
     }},
    {"selectable", [](Runtime&, FieldRef& f, Object*) { return Bool(f.state->selectable); },
     [](Runtime& rt, FieldRef& f, Object*, const Value& v) {
         f.state->selectable = rt.ToBoolean(v);
     }},
    {"length",
     [](Runtime& rt, FieldRef& f, Object*) {
         Sync(rt, f);
         // Counts the same units as the indexes used by replaceText, replaceSel and getTextFormat.
         return Value(double(f.state->text.size()));
     },
     nullptr},
    {"bottomScroll",
     [](Runtime& rt, FieldRef& f, Object*) {
         TextMeasurement m = MeasureText(*f.state, rt.GetMovie().Characters());
         // scroll plus the lines visible from line scroll-1 (0-based), minus one: with scroll 3
         // and 4 lines fitting, the result is 6.
         return Value(f.state->scroll + VisibleLines(m, *f.state, f.state->scroll - 1) - 1);
     },
     nullptr},
    {"textWidth",
     [](Runtime& rt, FieldRef& f, Object*) {
         return Pixels(MeasureText(*f.state, rt.GetMovie().Characters()).textWidth);
     },
     nullptr},
    {"textHeight",
     [](Runtime& rt, FieldRef& f, Object*) {
         return Pixels(MeasureText(*f.state, rt.GetMovie().Characters()).textHeight);
     },
     nullptr},
    {"restrict",
     [](Runtime&, FieldRef& f, Object*) {
         return f.state->restrict.empty() ? Value::Null() : Value(f.state->restrict);
     },
     [](Runtime& rt, FieldRef& f, Object*, const Value& v) {
         // Null or undefined clears the setting, and the getter then reads null.
         f.state->restrict = v.IsNullish() ? "" : rt.ToString(v);
     }},
    {"condenseWhite", [](Runtime&, FieldRef& f, Object*) { return Bool(f.state->condenseWhite); },
     [](Runtime& rt, FieldRef& f, Object*, const Value& v) {
         f.state->condenseWhite = rt.ToBoolean(v);
     }},
    {"mouseWheelEnabled",
     [](Runtime&, FieldRef& f, Object*) { return Bool(f.state->mouseWheelEnabled); },
     [](Runtime& rt, FieldRef& f, Object*, const Value& v) {
         f.state->mouseWheelEnabled = rt.ToBoolean(v);
     }},
    {"styleSheet", [](Runtime&, FieldRef&, Object* o) { return DataOf(o).styleSheet; },
     [](Runtime&, FieldRef&, Object* o, const Value& v) {
         // A non-object clears the sheet to undefined.
         DataOf(o).styleSheet = v.IsObject() ? v : Value();
     },
     7},
};

// [begin, end) of getTextFormat / setTextFormat from their leading number arguments.
std::pair<size_t, size_t> Range(Runtime& rt, const EditTextState& s, Args args, size_t count) {
    // count is how many leading arguments are indexes, from 0 to 2.
    size_t length = s.text.size();
    auto index = [&](const Value& v, size_t fallback) {
        if (v.IsNullish())
            return fallback;
        double n = rt.ToNumber(v);
        if (std::isnan(n))
            return fallback;
        return size_t(std::clamp(n, 0.0, double(length)));
    };
    // With no index, the range is the whole text.
    if (count == 0)
        return {0, length};
    size_t begin = index(args[0], 0);
    // A single index selects one character. NaN or an index outside the text gives an empty range:
    // with length 5, (2) gives [2,3) and (5) gives [0,0).
    if (count == 1) {
        // One index names one character.
        double n = rt.ToNumber(args[0]);
        if (std::isnan(n) || n < 0 || n >= double(length))
            return {0, 0};
        return {begin, begin + 1};
    }
    // With two indexes, each is clamped to 0..length; null, undefined or NaN default to 0 and to
    // length. With length 5, (1, 99) gives [1,5), and (3, 1) is reversed and gives [0,0).
    size_t end = index(args[1], length);
    if (end < begin)
        return {0, 0};
    return {begin, end};
}

} // namespace

// The size text takes in a format: the object getTextExtent returns (pixels).
Value TextExtent(Runtime& rt, const TextFormat& format, Args args) {
    const Dictionary& dict = rt.GetMovie().Characters();
    // Properties the format leaves unset are taken from a blank field's newFormat.
    TextFormat f = format.Over(EditTextState::Empty().newFormat);
    std::u16string text = ToU16(rt, Arg(args, 0));
    double ascent = 0, descent = 0;
    Object* o = rt.NewObject();
    Value width = Arg(args, 1);
    double fieldWidth = 0, lines = 1, widest = 0;
    // When a width is given, the text is wrapped in a temporary multiline state whose box is that
    // many pixels wide (in twips) with height 0. The lines are counted and the widest line is
    // measured. Without a width, the text is measured as one line and the field width adds the
    // gutters.
    if (!width.IsUndefined() && !width.IsNull()) {
        // Wrapped to the width given.
        EditTextState s = EditTextState::Empty();
        s.newFormat = f;
        s.wordWrap = true;
        s.multiline = true;
        s.SetText(Utf16ToUtf8(text));
        fieldWidth = std::round(rt.ToNumber(width) * 20);
        s.bounds = {0, int32_t(fieldWidth), 0, 0};
        TextMeasurement m = MeasureText(s, dict);
        lines = double(m.lines.size());
        widest = m.textWidth;
        // An empty string is measured only to get the format's line ascent and descent.
        MeasureString(u"", f, false, dict, &ascent, &descent);
    } else {
        widest = MeasureString(text, f, false, dict, &ascent, &descent);
        fieldWidth = widest + 2 * kTextGutter;
    }
    const double lineHeight = ascent + descent;
    // Unlike Pixels, this does not floor: 219.6 twips rounds to 220 and gives 11, while 230 gives
    // 11.5.
    auto px = [](double twips) { return Value(std::round(twips) / 20.0); };
    rt.SetMember(Value(o), "ascent", px(ascent));
    rt.SetMember(Value(o), "descent", px(descent));
    rt.SetMember(Value(o), "width", px(widest));
    rt.SetMember(Value(o), "height", px(lineHeight * lines));
    // textFieldHeight adds a gutter at the top and at the bottom.
    rt.SetMember(Value(o), "textFieldHeight", px(lineHeight * lines + 2 * kTextGutter));
    // In the wrapped case this is the width given, rounded to twips.
    rt.SetMember(Value(o), "textFieldWidth", px(fieldWidth));
    return Value(o);
}

void InstallTextField(Runtime& rt) {
    Object* proto = rt.NewObject();
    // The prototype is also stored on the runtime as textFieldProto.
    rt.textFieldProto = proto;
    // new TextField() makes a plain object: fields come from the timeline or createTextField.
    Object* ctor =
        rt.NewClass([](Runtime&, const Value&, Args) -> Value { return Value(); }, proto);
    rt.DefineBuiltin(rt.global, "TextField", Value(ctor));
    // getFontList lists the name of every named DefineFont in the dictionary, then always appends
    // the seven device names. Duplicates are kept.
    rt.DefineMethod(ctor, "getFontList", [](Runtime& rt, const Value&, Args) -> Value {
        std::vector<Value> names;
        for (const auto& [id, character] : rt.GetMovie().Characters().All())
            if (auto* font = std::get_if<swf::DefineFont>(character.get());
                font && !font->name.empty())
                names.emplace_back(std::string(font->name.c_str()));
        for (const char* device : {"_sans", "_serif", "_typewriter", "Arial", "Courier New",
                                   "Times New Roman", "Verdana"})
            names.emplace_back(device);
        return Value(rt.NewArray(std::move(names)));
    });

    for (const Accessor& accessor : kAccessors) {
        // The lambdas capture a pointer into the static table, which lives for the whole program.
        const Accessor* a = &accessor;
        // Entries above the movie's version are skipped. Version-8 entries still get a plain
        // undefined slot with flags 0; styleSheet (version 7) gets nothing below 7.
        if (rt.Version() < a->version) {
            // Not in this version: a plain slot a script may fill.
            if (a->version == 8)
                rt.DefineBuiltin(proto, a->name, Value(), 0);
            continue;
        }
        rt.DefineAccessor(
            proto, a->name,
            [a](Runtime& rt, const Value& self, Args) -> Value {
                FieldRef f = Field(rt, self);
                // On an object that is not a text field, reads give undefined and writes are
                // ignored.
                return f ? a->get(rt, f, self.Obj()) : Value();
            },
            a->set ? NativeFn([a](Runtime& rt, const Value& self, Args args) -> Value {
                FieldRef f = Field(rt, self);
                if (f)
                    a->set(rt, f, self.Obj(), Arg(args, 0));
                return Value();
            })
                   : NativeFn());
        // The flags are cleared, leaving the accessors enumerable and deletable.
        proto->Find(a->name, rt.Caseless())->flags = 0;
    }

    rt.DefineMethod(proto, "replaceSel", [](Runtime& rt, const Value& self, Args args) -> Value {
        FieldRef f = Field(rt, self);
        if (!f || args.empty())
            return Value();
        EditTextState& s = *f.state;
        // The selection may be stored either way round, and min/max put it in order. The text
        // replaces the selection, and caret and selection collapse just after it: a selection 5..2
        // replaced by "ab" puts the caret at 4.
        size_t begin = std::min(s.selectionBegin, s.selectionEnd);
        size_t end = std::max(s.selectionBegin, s.selectionEnd);
        std::u16string text = ToU16(rt, args[0]);
        s.Replace(begin, end, text);
        s.caret = s.selectionBegin = s.selectionEnd = begin + text.size();
        TextChanged(rt, f);
        return Value();
    });
    rt.DefineMethod(proto, "getTextFormat", [](Runtime& rt, const Value& self, Args args) -> Value {
        FieldRef f = Field(rt, self);
        if (!f)
            return Value();
        // At most the first two arguments are read as indexes.
        auto [begin, end] = Range(rt, *f.state, args, std::min<size_t>(args.size(), 2));
        // An empty range yields an empty format.
        TextFormat format = begin < end ? f.state->FormatOf(begin, end) : TextFormat{};
        return Value(NewTextFormatObject(rt, format));
    });
    rt.DefineMethod(proto, "setTextFormat", [](Runtime& rt, const Value& self, Args args) -> Value {
        FieldRef f = Field(rt, self);
        if (!f || args.empty())
            return Value();
        // The format is the last argument and any indexes come before it: setTextFormat(2, fmt)
        // formats character 2, and setTextFormat(fmt) formats the whole text. A last argument that
        // is not a TextFormat does nothing.
        const TextFormat* format = TextFormatOf(args.back());
        if (!format)
            return Value();
        auto [begin, end] = Range(rt, *f.state, args, std::min<size_t>(args.size() - 1, 2));
        f.state->SetFormat(begin, end, *format);
        LayoutChanged(rt, f);
        return Value();
    });
    rt.DefineMethod(proto, "removeTextField", [](Runtime& rt, const Value& self, Args) -> Value {
        rt.RemoveTextField(self.Obj());
        return Value();
    });
    rt.DefineMethod(proto, "getNewTextFormat", [](Runtime& rt, const Value& self, Args) -> Value {
        FieldRef f = Field(rt, self);
        return f ? Value(NewTextFormatObject(rt, f.state->newFormat)) : Value();
    });
    rt.DefineMethod(proto, "setNewTextFormat",
                    [](Runtime& rt, const Value& self, Args args) -> Value {
                        FieldRef f = Field(rt, self);
                        const TextFormat* format = TextFormatOf(Arg(args, 0));
                        // Over fills the unset properties from the current newFormat, so only the
                        // properties set in the given format change.
                        if (f && format)
                            f.state->newFormat = format->Over(f.state->newFormat);
                        return Value();
                    });
    rt.DefineMethod(proto, "getDepth", [](Runtime& rt, const Value& self, Args) -> Value {
        FieldRef f = Field(rt, self);
        return f ? Value(int(f.object->depth) - kDepthOffset) : Value();
    });
    rt.DefineMethod(proto, "replaceText", [](Runtime& rt, const Value& self, Args args) -> Value {
        FieldRef f = Field(rt, self);
        if (!f || args.size() < 3)
            return Value();
        double b = rt.ToNumber(args[0]), e = rt.ToNumber(args[1]);
        // NaN, a negative begin, or an end before begin does nothing. Both ends are capped at the
        // length: replaceText(3, 100, "x") on 5 characters replaces 3..5.
        if (std::isnan(b) || std::isnan(e) || b < 0 || e < b)
            return Value();
        size_t length = f.state->text.size();
        f.state->Replace(size_t(std::min(b, double(length))), size_t(std::min(e, double(length))),
                         ToU16(rt, args[2]));
        TextChanged(rt, f);
        return Value();
    });

    // ---- MovieClip.createTextField ----
    rt.DefineMethod(
        rt.clipProto, "createTextField", [](Runtime& rt, const Value& self, Args args) -> Value {
            Timeline* t = rt.ClipOf(self);
            // Six arguments are needed: name, depth, x, y, width and height.
            if (!t || args.size() < 6)
                return Value();
            // Whole pixels; a negative size reaches back from the field's origin.
            auto pixels = [&](const Value& v) {
                double n = rt.ToNumber(v);
                // Cut to whole pixels, clamped so the result times 20 fits in int32, then turned
                // into twips: 10.9 gives 200 twips, and -3.5 gives -60. Non-finite values give 0.
                return std::isfinite(n)
                           ? int32_t(std::clamp(std::trunc(n), -107374182.0, 107374182.0)) * 20
                           : 0;
            };
            int32_t x = pixels(args[2]), y = pixels(args[3]);
            int32_t w = pixels(args[4]), h = pixels(args[5]);
            // Bounds are {xMin, xMax, yMin, yMax} in twips, so a negative width puts xMax left of
            // xMin.
            DisplayObject* object = rt.PlaceTextField(*t, rt.ToString(args[0]), rt.ToInt(args[1]),
                                                      {x, x + w, y, y + h});
            if (!object)
                return Value();
            Object* field = rt.TextFieldObject(*t, *object);
            // The field is created in every version, but it is returned only from version 8 on;
            // earlier versions return undefined.
            return rt.Version() >= 8 ? Value(field) : Value();
        });

    // The TextField constructor is passed on to InstallStyleSheet.
    InstallStyleSheet(rt, ctor);
    InstallTextSnapshot(rt);
}

} // namespace core::avm1
