// TextSnapshot: the static text (DefineText) a clip shows, as characters scripts can count,
// search and select (MovieClip.getTextSnapshot).

#include "engine/core/Movie.h"
#include "engine/core/Timeline.h"
#include "engine/core/Unsupported.h"
#include "engine/core/avm1/TextObjects.h"

#include <algorithm>
#include <cmath>

namespace core::avm1 {

namespace {

// `text` holds one UTF-16 unit per glyph that has a known code. `selected` is parallel to it and
// has the same length (filled in make). `selectColor` keeps only 24 bits.
struct SnapshotData : HostData {
    std::u16string text;
    std::vector<bool> selected;
    uint32_t selectColor = 0xFFFF00;
};

SnapshotData* DataOf(const Value& v) {
    Object* o = v.Obj();
    return o ? dynamic_cast<SnapshotData*>(o->host.get()) : nullptr;
}

// The characters of the clip's static text objects, in depth order.
std::u16string StaticText(Movie& movie, const Timeline& clip) {
    std::u16string out;
    for (const auto& [depth, object] : clip.Objects()) {
        const Character* c = movie.Characters().Find(object.characterId);
        auto* text = c ? std::get_if<swf::DefineText>(c) : nullptr;
        if (!text)
            continue;
        const swf::DefineFont* font = nullptr;
        for (const swf::TextRecord& record : text->records) {
            if (record.fontId) {
                const Character* f = movie.Characters().Find(*record.fontId);
                font = f ? std::get_if<swf::DefineFont>(f) : nullptr;
            }
            for (const swf::GlyphEntry& glyph : record.glyphs)
                if (font && glyph.index < font->codes.size())
                    out += char16_t(font->codes[glyph.index]);
        }
    }
    return out;
}

// Folds only ASCII A–Z, so case-insensitive search ignores case for those letters only.
char16_t Fold(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c - u'A' + u'a') : c;
}

std::pair<size_t, size_t> Span(Runtime& rt, const SnapshotData& d, const Value& from,
                               const Value& to) {
    // Turns (from, to) into a half-open range inside the text. A NaN start becomes 0, a NaN end
    // selects one character, and end is never below start. Example with 5 characters: (3, NaN)
    // gives [3,4), (-2, 10) gives [0,5), (4, 2) gives [4,4), and 1.7 truncates to 1.
    double b = rt.ToNumber(from), e = rt.ToNumber(to);
    const double n = double(d.text.size());
    if (std::isnan(b))
        b = 0;
    if (std::isnan(e))
        e = b + 1;
    b = std::clamp(b, 0.0, n);
    e = std::clamp(e, b, n);
    return {size_t(b), size_t(e)};
}

} // namespace

void InstallTextSnapshot(Runtime& rt) {
    Object* proto = rt.NewObject();
    auto make = [](Runtime& rt, Object* o, const Value& clip) {
        // Only a clip gives a snapshot; anything else makes an object whose methods do nothing.
        Timeline* t = rt.ClipOf(clip);
        // Leaves the object without host data, so DataOf fails and every method returns undefined.
        if (!t)
            return;
        auto data = std::make_unique<SnapshotData>();
        data->text = StaticText(rt.GetMovie(), *t);
        // Matching lengths let setSelected and getSelectedText index `selected` with text
        // positions.
        data->selected.assign(data->text.size(), false);
        o->host = std::move(data);
    };
    Object* ctor = rt.NewClass(
        [make](Runtime& rt, const Value& self, Args args) -> Value {
            if (Object* o = self.Obj())
                make(rt, o, Arg(args, 0));
            return Value();
        },
        proto);
    rt.DefineBuiltin(rt.global, "TextSnapshot", Value(ctor));
    // Each method is defined on the prototype and then has its flags reset to 0.
    auto method = [&](const char* name, NativeFn fn) {
        rt.DefineMethod(proto, name, std::move(fn));
        proto->Find(name, rt.Caseless())->flags = 0;
    };
    method("getCount", [](Runtime&, const Value& self, Args) -> Value {
        SnapshotData* d = DataOf(self);
        return d ? Value(double(d->text.size())) : Value();
    });
    method("setSelected", [](Runtime& rt, const Value& self, Args args) -> Value {
        SnapshotData* d = DataOf(self);
        if (!d || args.size() < 3)
            return Value();
        auto [b, e] = Span(rt, *d, args[0], args[1]);
        for (size_t i = b; i < e; ++i)
            d->selected[i] = rt.ToBoolean(args[2]);
        return Value();
    });
    method("getSelected", [](Runtime& rt, const Value& self, Args args) -> Value {
        SnapshotData* d = DataOf(self);
        if (!d || args.size() < 2)
            return Value();
        auto [b, e] = Span(rt, *d, args[0], args[1]);
        // True if any character in the range is selected; an empty range gives false.
        return Value(std::any_of(d->selected.begin() + long(b), d->selected.begin() + long(e),
                                 [](bool s) { return s; }));
    });
    method("getText", [](Runtime& rt, const Value& self, Args args) -> Value {
        SnapshotData* d = DataOf(self);
        if (!d || args.size() < 2)
            return Value();
        auto [b, e] = Span(rt, *d, args[0], args[1]);
        return Value(Utf16ToUtf8(std::u16string_view(d->text).substr(b, e - b)));
    });
    method("getSelectedText", [](Runtime&, const Value& self, Args) -> Value {
        SnapshotData* d = DataOf(self);
        if (!d)
            return Value();
        std::u16string out;
        for (size_t i = 0; i < d->text.size(); ++i)
            if (d->selected[i])
                out += d->text[i];
        return Value(Utf16ToUtf8(out));
    });
    method("hitTestTextNearPos", [](Runtime&, const Value& self, Args args) -> Value {
        if (!DataOf(self) || args.size() < 2)
            return Value();
        ReportUnsupported("TextSnapshot.hitTestTextNearPos");
        // Gives -1 after the report, whatever the coordinates.
        return Value(-1);
    });
    method("findText", [](Runtime& rt, const Value& self, Args args) -> Value {
        SnapshotData* d = DataOf(self);
        if (!d || args.size() != 3)
            return Value();
        double start = rt.ToNumber(args[0]);
        std::u16string needle = Utf8ToUtf16(rt.ToString(args[1]));
        const bool caseSensitive = rt.ToBoolean(args[2]);
        // An empty needle or a start outside the text gives -1 with no search. A fractional start
        // is truncated by the loop below.
        if (std::isnan(start) || start < 0 || needle.empty() || start >= double(d->text.size()))
            return Value(-1);
        // Plain scan from start that returns the first index where the whole needle matches.
        // Example: "abcabc" searched for "C" from 3 without case sensitivity gives 5.
        for (size_t i = size_t(start); i + needle.size() <= d->text.size(); ++i) {
            size_t k = 0;
            for (; k < needle.size(); ++k) {
                char16_t a = d->text[i + k], b = needle[k];
                if (caseSensitive ? a != b : Fold(a) != Fold(b))
                    break;
            }
            if (k == needle.size())
                return Value(double(i));
        }
        return Value(-1);
    });
    method("setSelectColor", [](Runtime& rt, const Value& self, Args args) -> Value {
        if (SnapshotData* d = DataOf(self); d && !args.empty())
            d->selectColor = ToUint32(rt.ToNumber(args[0])) & 0xFFFFFF;
        return Value();
    });
    method("getTextRunInfo", [](Runtime& rt, const Value& self, Args) -> Value {
        if (!DataOf(self))
            return Value();
        ReportUnsupported("TextSnapshot.getTextRunInfo");
        // Always an empty array for an object with snapshot data.
        return Value(rt.NewArray());
    });

    // The snapshot comes from whatever _global.TextSnapshot is now.
    rt.DefineMethod(rt.clipProto, "getTextSnapshot",
                    [](Runtime& rt, const Value& self, Args) -> Value {
                        // Undefined unless self is a clip.
                        if (!rt.ClipOf(self))
                            return Value();
                        Value ctor = rt.GetMember(Value(rt.global), "TextSnapshot");
                        // Self is passed as the only argument, which make reads as the clip.
                        return rt.Construct(ctor, std::span<const Value>(&self, 1));
                    });
}

} // namespace core::avm1
