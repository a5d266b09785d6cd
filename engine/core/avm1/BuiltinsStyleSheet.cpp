// TextField.StyleSheet: named CSS styles (setStyle, parseCSS), kept as given in _css and
// as TextFormat objects (transform) in _styles, as Flash Player's own class keeps them.

#include "engine/core/Unsupported.h"
#include "engine/core/avm1/TextObjects.h"

#include <cctype>
#include <cstdlib>

namespace core::avm1 {

namespace {

// Applied to each prototype method right after it is defined, so the methods are hidden from
// enumeration and cannot be deleted or overwritten.
constexpr uint8_t kLocked = PropFlag::DontEnum | PropFlag::DontDelete | PropFlag::ReadOnly;

// A shallow copy of a style object; null for anything else.
Value CopyStyle(Runtime& rt, const Value& style) {
    // Copies the style's enumerable members one level deep, so nested objects are shared with the
    // source; any non-object, undefined included, gives null.
    Object* from = style.Obj();
    if (!from)
        return Value::Null();
    Object* copy = rt.NewObject();
    for (const std::string& name : rt.EnumerableNames(from))
        rt.SetMember(Value(copy), name, rt.GetMember(style, name));
    return Value(copy);
}

// Returns the hidden table stored under name, creating it when the member is not an object; for a
// receiver that is not an object the new table is returned but stored nowhere.
Value Table(Runtime& rt, const Value& self, const char* name) {
    Value table = rt.GetMember(self, name);
    if (!table.IsObject()) {
        table = Value(rt.NewObject());
        if (Object* o = self.Obj())
            o->Define(name, table, rt.Caseless(), PropFlag::DontEnum);
    }
    return table;
}

void SetStyle(Runtime& rt, const Value& self, const std::string& name, const Value& style) {
    Value css = Table(rt, self, "_css");
    Value styles = Table(rt, self, "_styles");
    // _css keeps its own copy, so later edits to the object the movie passed do not reach the
    // sheet; a style that is not an object removes the name instead.
    Value copy = CopyStyle(rt, style);
    if (copy.IsNull()) {
        rt.DeleteMember(css.Obj(), name);
    } else {
        rt.SetMember(css, name, copy);
    }
    // transform gets yet another copy, so it cannot change the one just kept in _css. It is called
    // by name on the sheet, and a result that is not an object, as the built-in transform gives
    // for null, removes the name from _styles.
    Value arg = copy.IsNull() ? Value::Null() : CopyStyle(rt, copy);
    Value transformed = rt.CallMethod(self, "transform", std::span<const Value>(&arg, 1));
    if (transformed.IsObject())
        rt.SetMember(styles, name, transformed);
    else
        rt.DeleteMember(styles.Obj(), name);
}

// With right false only leading whitespace goes; declaration values are trimmed this way, so
// "color: #FF0000 " keeps "#FF0000 ".
std::string Trim(std::string_view s, bool right = true) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b])))
        ++b;
    while (right && e > b && std::isspace(static_cast<unsigned char>(s[e - 1])))
        --e;
    return std::string(s.substr(b, e - b));
}

// font-family -> fontFamily
std::string CamelCase(std::string_view name) {
    // Each dash is dropped and the next character upper-cased: "text-align" becomes "textAlign".
    std::string out;
    bool upper = false;
    for (char c : name) {
        if (c == '-') {
            upper = true;
            continue;
        }
        out += upper ? char(std::toupper(static_cast<unsigned char>(c))) : c;
        upper = false;
    }
    return out;
}

// CSS text into selector -> declarations; false when it is not CSS.
bool ParseCss(
    std::string_view css,
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>& out) {
    // Reads "selectors { declarations }" blocks one after another. Text after the last block must
    // be whitespace only, and a block missing its "}" takes the rest of the text as its body.
    size_t pos = 0;
    while (pos < css.size()) {
        size_t open = css.find('{', pos);
        if (open == std::string_view::npos)
            return Trim(css.substr(pos)).empty();
        std::string selectors = Trim(css.substr(pos, open - pos));
        size_t close = css.find('}', open);
        std::string_view body =
            css.substr(open + 1, (close == std::string_view::npos ? css.size() : close) - open - 1);
        pos = close == std::string_view::npos ? css.size() : close + 1;
        std::vector<std::pair<std::string, std::string>> declarations;
        size_t at = 0;
        while (at < body.size()) {
            size_t end = body.find(';', at);
            if (end == std::string_view::npos)
                end = body.size();
            std::string_view decl = body.substr(at, end - at);
            // Declarations are split at ';'; empty ones are skipped, one without ':' fails the
            // whole text, and one with an empty name is dropped.
            at = end + 1;
            if (Trim(decl).empty())
                continue;
            size_t colon = decl.find(':');
            if (colon == std::string_view::npos)
                return false;
            std::string key = Trim(decl.substr(0, colon));
            if (!key.empty())
                declarations.emplace_back(CamelCase(key), Trim(decl.substr(colon + 1), false));
        }
        if (selectors.empty())
            return false;
        size_t s = 0;
        // Selectors are split at commas, and "<=" lets a trailing empty piece be checked, so "h1,"
        // fails like an empty or spaced selector. Each selector gets its own copy of the block's
        // declarations: "h1, p { font-size: 12 }" gives h1 and p each with fontSize "12".
        while (s <= selectors.size()) {
            size_t comma = selectors.find(',', s);
            if (comma == std::string::npos)
                comma = selectors.size();
            std::string name = Trim(std::string_view(selectors).substr(s, comma - s));
            if (name.empty() || name.find(' ') != std::string::npos)
                return false;
            out.emplace_back(name, declarations);
            s = comma + 1;
        }
    }
    return true;
}

std::optional<uint32_t> CssColor(const std::string& v) {
    // Needs "#" and at least one hex digit; strtoul stops at the first non-hex character and the
    // value is cut to 24 bits, so "#ff0000" gives 0xFF0000 and "#1234567" gives 0x234567.
    if (v.size() < 2 || v[0] != '#')
        return std::nullopt;
    char* end = nullptr;
    unsigned long n = std::strtoul(v.c_str() + 1, &end, 16);
    if (end == v.c_str() + 1)
        return std::nullopt;
    return uint32_t(n & 0xFFFFFF);
}

} // namespace

void InstallStyleSheet(Runtime& rt, Object* textField) {
    Object* proto = rt.NewObject();
    // The constructor sets nothing; _css and _styles are made by Table on the first setStyle or
    // parseCSS, and getStyle answers null until then.
    Object* ctor =
        rt.NewClass([](Runtime&, const Value&, Args) -> Value { return Value(); }, proto);
    rt.DefineBuiltin(textField, "StyleSheet", Value(ctor));
    auto method = [&](const char* name, NativeFn fn) {
        rt.DefineMethod(proto, name, std::move(fn));
        proto->Find(name, rt.Caseless())->flags = kLocked;
    };
    method("clear", [](Runtime& rt, const Value& self, Args) -> Value {
        if (Object* o = self.Obj()) {
            // clear replaces both tables with new empty ones rather than emptying the old ones.
            o->Define("_css", Value(rt.NewObject()), rt.Caseless(), PropFlag::DontEnum);
            o->Define("_styles", Value(rt.NewObject()), rt.Caseless(), PropFlag::DontEnum);
        }
        return Value();
    });
    method("getStyle", [](Runtime& rt, const Value& self, Args args) -> Value {
        Value css = rt.GetMember(self, "_css");
        if (!css.IsObject())
            return Value::Null();
        // The style is returned as a copy, so changing it leaves the sheet alone; an unknown name
        // gives null.
        return CopyStyle(rt, rt.GetMember(css, rt.ToString(Arg(args, 0))));
    });
    method("getStyleNames", [](Runtime& rt, const Value& self, Args) -> Value {
        std::vector<Value> names;
        if (Object* css = rt.GetMember(self, "_css").Obj())
            for (const std::string& name : rt.EnumerableNames(css))
                names.emplace_back(name);
        return Value(rt.NewArray(std::move(names)));
    });
    method("load", [](Runtime&, const Value&, Args) -> Value {
        // Loading is reported as unsupported and always answers false.
        ReportUnsupported("TextField.StyleSheet.load");
        return Value(false);
    });
    method("parseCSS", [](Runtime& rt, const Value& self, Args args) -> Value {
        std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>
            parsed;
        // The whole text is parsed before any style is set, so text that fails leaves the sheet
        // unchanged. A selector seen twice ends with its later block, since SetStyle replaces the
        // whole style.
        if (!ParseCss(rt.ToString(Arg(args, 0)), parsed))
            return Value(false);
        for (auto& [selector, declarations] : parsed) {
            Object* style = rt.NewObject();
            for (auto& [key, value] : declarations)
                rt.SetMember(Value(style), key, Value(value));
            SetStyle(rt, self, selector, Value(style));
        }
        return Value(true);
    });
    method("setStyle", [](Runtime& rt, const Value& self, Args args) -> Value {
        // A second argument that is not an object removes the style from _css, and with the
        // built-in transform from _styles too.
        SetStyle(rt, self, rt.ToString(Arg(args, 0)), Arg(args, 1));
        return Value();
    });
    method("transform", [](Runtime& rt, const Value&, Args args) -> Value {
        Value style = Arg(args, 0);
        if (!style.IsObject())
            return Value::Null();
        TextFormat f;
        // Only members that read as undefined are skipped; any other value is used in its string
        // form.
        auto text = [&](const char* name) -> std::optional<std::string> {
            Value v = rt.GetMember(style, name);
            if (v.IsUndefined())
                return std::nullopt;
            return rt.ToString(v);
        };
        if (auto v = text("color"))
            f.color = CssColor(*v);
        if (auto v = text("fontFamily"))
            f.font = *v;
        if (auto v = text("fontSize")) {
            // atof reads the leading number, so "12px" gives 12; zero, negative and non-numeric
            // sizes leave size unset.
            double n = std::atof(v->c_str());
            if (n > 0)
                f.size = n;
        }
        if (auto v = text("fontWeight"))
            f.bold = *v == "bold";
        if (auto v = text("fontStyle"))
            f.italic = *v == "italic";
        if (auto v = text("textDecoration"))
            f.underline = *v == "underline";
        if (auto v = text("textAlign")) {
            // Other alignment words leave align unset.
            if (*v == "left")
                f.align = TextAlign::Left;
            else if (*v == "right")
                f.align = TextAlign::Right;
            else if (*v == "center")
                f.align = TextAlign::Center;
            else if (*v == "justify")
                f.align = TextAlign::Justify;
        }
        if (auto v = text("marginLeft"))
            f.leftMargin = std::atof(v->c_str());
        if (auto v = text("marginRight"))
            f.rightMargin = std::atof(v->c_str());
        if (auto v = text("textIndent"))
            f.indent = std::atof(v->c_str());
        if (auto v = text("letterSpacing"))
            f.letterSpacing = std::atof(v->c_str());
        if (auto v = text("kerning"))
            f.kerning = *v == "true";
        return Value(NewTextFormatObject(rt, f));
    });
}

} // namespace core::avm1
