/*
 * Keeps an edit text field's state as UTF-16 text with format runs over character ranges. SetText
 * and SetHtmlText (which FromDefinition calls for the initial text) rebuild text and runs;
 * HtmlText writes them back as one P or LI element per paragraph, with paragraphs split at '\r'.
 * FormatOf, SetFormat and Replace read and change runs by range. SetHtmlText, SetFormat and
 * Replace end with Normalize, and every change ends with Changed(). TextFormat fields are
 * optional: Over fills unset fields from a base, and Common keeps only the fields two formats
 * share.
 */
#include "engine/core/EditText.h"

#include "engine/core/DisplayList.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace core {

namespace {

// The format stack holds at most 256 entries, counting the base. Tags opened past that are still
// read but push nothing, so their text takes the format of the deepest level kept.
constexpr size_t kMaxHtmlNesting = 256; // deeper tags are damage; their formats are dropped

// Lowers ASCII letters only; every other byte, UTF-8 ones included, passes unchanged, so tag and
// attribute names match regardless of ASCII case.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

// The font name as the movie gives it, without the terminating zeros some tools leave.
std::string FontName(const std::string& name) {
    std::string out = name;
    while (!out.empty() && out.back() == '\0')
        out.pop_back();
    return out;
}

// Copies only a set value, so an unset field of the overlay leaves the base's value.
template <typename T> void Keep(std::optional<T>& into, const std::optional<T>& from) {
    if (from)
        into = from;
}

// Clears the field when the other lacks it or holds a different value; a field already unset stays
// unset.
template <typename T> void Same(std::optional<T>& into, const std::optional<T>& other) {
    if (into && (!other || !(*into == *other)))
        into.reset();
}

// Whole values below 1e15 print with no decimal point (12.0 gives "12"); others use %g with six
// significant digits (0.5 gives "0.5", 3.14159265 gives "3.14159").
std::string Number(double v) {
    char buffer[32];
    if (v == std::floor(v) && std::abs(v) < 1e15)
        std::snprintf(buffer, sizeof buffer, "%.0f", v);
    else
        std::snprintf(buffer, sizeof buffer, "%g", v);
    return buffer;
}

// Escapes the four characters markup would misread. The apostrophe passes unchanged, which is why
// HtmlText writes every attribute in double quotes.
void EscapeInto(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '&':
            out += "&amp;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
}

// ---- HTML reading ------------------------------------------------------------------------

struct HtmlTag {
    std::string name; // lower case, without '/'
    bool closing = false;
    std::vector<std::pair<std::string, std::string>> attributes; // names in lower case

    // Returns the first attribute with that key, so later duplicates are ignored. The pointer
    // lives as long as the tag.
    const std::string* Attribute(std::string_view key) const {
        for (const auto& [k, v] : attributes)
            if (k == key)
                return &v;
        return nullptr;
    }
};

// Reads the tag starting after '<' at pos; pos ends after '>'.
HtmlTag ReadTag(std::string_view html, size_t& pos) {
    HtmlTag tag;
    auto skipSpace = [&] {
        while (pos < html.size() && std::isspace(static_cast<unsigned char>(html[pos])))
            ++pos;
    };
    skipSpace();
    // A '/' right after '<' and any blanks marks a closing tag: "</b>" gives name "b" with closing
    // set.
    if (pos < html.size() && html[pos] == '/') {
        tag.closing = true;
        ++pos;
    }
    size_t start = pos;
    // The name also stops at '/', so "<br/>" reads as "br" and the attribute loop below skips the
    // '/'.
    while (pos < html.size() && !std::isspace(static_cast<unsigned char>(html[pos])) &&
           html[pos] != '>' && html[pos] != '/')
        ++pos;
    tag.name = Lower(html.substr(start, pos - start));
    while (pos < html.size() && html[pos] != '>') {
        skipSpace();
        if (pos >= html.size() || html[pos] == '>')
            break;
        if (html[pos] == '/') {
            ++pos;
            continue;
        }
        start = pos;
        while (pos < html.size() && html[pos] != '=' && html[pos] != '>' &&
               !std::isspace(static_cast<unsigned char>(html[pos])))
            ++pos;
        // A key stops at '=', '>' or a blank. A key with no '=' after it is kept with an empty
        // value.
        std::string key = Lower(html.substr(start, pos - start));
        skipSpace();
        std::string value;
        if (pos < html.size() && html[pos] == '=') {
            ++pos;
            skipSpace();
            // A quoted value runs to its matching quote and may hold blanks and '>'. With no
            // closing quote it takes the rest of the input.
            if (pos < html.size() && (html[pos] == '"' || html[pos] == '\'')) {
                const char quote = html[pos++];
                start = pos;
                while (pos < html.size() && html[pos] != quote)
                    ++pos;
                value = std::string(html.substr(start, pos - start));
                if (pos < html.size())
                    ++pos;
            } else {
                start = pos;
                while (pos < html.size() && html[pos] != '>' &&
                       !std::isspace(static_cast<unsigned char>(html[pos])))
                    ++pos;
                value = std::string(html.substr(start, pos - start));
            }
        }
        // A key is empty only when '=' comes first, as in "<p =x>"; that value is read past and
        // dropped.
        if (!key.empty())
            tag.attributes.emplace_back(std::move(key), std::move(value));
    }
    // At the end of input with no '>', pos stays at html.size(), so the caller's loop ends.
    if (pos < html.size())
        ++pos; // '>'
    return tag;
}

// An entity starting at '&' at pos; appends its text and moves pos past ';'. Unknown
// entities stay as written.
void ReadEntity(std::string_view html, size_t& pos, std::u16string& out) {
    // The ';' must lie at most 10 characters after '&'; "&#x10FFFF;" fits with 9. Otherwise only
    // the '&' is taken, and the caller reads on from the next character.
    const size_t end = html.find(';', pos);
    if (end == std::string_view::npos || end - pos > 10) {
        out += u'&';
        ++pos;
        return;
    }
    // The name is lowered first, so "&AMP;" works, and "&#X41;" reads as hex.
    std::string name = Lower(html.substr(pos + 1, end - pos - 1));
    char32_t code = 0;
    if (name == "lt")
        code = '<';
    else if (name == "gt")
        code = '>';
    else if (name == "amp")
        code = '&';
    else if (name == "quot")
        code = '"';
    else if (name == "apos")
        code = '\'';
    else if (name == "nbsp")
        code = 0xA0;
    else if (name.size() > 1 && name[0] == '#') {
        // "#x41" gives hex digits "41", so 65; "#65" is read as decimal 65. Empty digits, trailing
        // junk, 0 or anything above 0x10FFFF leave code at 0.
        const bool hex = name[1] == 'x';
        const std::string digits = name.substr(hex ? 2 : 1);
        char* stop = nullptr;
        unsigned long value = std::strtoul(digits.c_str(), &stop, hex ? 16 : 10);
        if (!digits.empty() && stop && *stop == 0 && value > 0 && value <= 0x10FFFF)
            code = char32_t(value);
    }
    // For an unknown or invalid entity only '&' goes out. The caller then reads the rest as plain
    // text, so "&foo;" shows as written.
    if (!code) {
        out += u'&';
        ++pos;
        return;
    }
    // Code points above 0xFFFF become a surrogate pair: 0x1F600 less 0x10000 is 0xF600, giving
    // 0xD83D then 0xDE00.
    out += Utf8ToUtf16(Utf16ToUtf8(
        code <= 0xFFFF ? std::u16string(1, char16_t(code))
                       : std::u16string{char16_t(0xD800 + ((code - 0x10000) >> 10)),
                                        char16_t(0xDC00 + ((code - 0x10000) & 0x3FF))}));
    pos = end + 1;
}

// "#RRGGBB" as Flash reads it: blanks after '#' skipped, hex digits up to the first other
// character, the last six of them kept; nothing without '#' and a digit.
std::optional<uint32_t> ParseColor(const std::string& value) {
    if (value.empty() || value[0] != '#')
        return std::nullopt;
    size_t i = 1;
    while (i < value.size() && std::isspace(static_cast<unsigned char>(value[i])))
        ++i;
    uint32_t color = 0;
    bool any = false;
    for (; i < value.size() && std::isxdigit(static_cast<unsigned char>(value[i])); ++i) {
        const char c = char(std::tolower(static_cast<unsigned char>(value[i])));
        // Each digit shifts in from the right and the mask drops the oldest: "#1234567" ends as
        // 0x234567, and "# FF" as 0x0000FF.
        color = ((color << 4) | uint32_t(c <= '9' ? c - '0' : c - 'a' + 10)) & 0xFFFFFF;
        any = true;
    }
    if (!any)
        return std::nullopt;
    return color;
}

// strtod takes a leading number and ignores what follows it: "12px" gives 12, "+2" gives 2, and
// leading blanks are allowed. Text with no number, inf and nan give nothing.
std::optional<double> ParseNumber(const std::string& value) {
    char* stop = nullptr;
    double v = std::strtod(value.c_str(), &stop);
    if (!stop || stop == value.c_str() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// Compared case-insensitively. An unknown value gives nothing, so the caller keeps the inherited
// alignment.
std::optional<TextAlign> ParseAlign(const std::string& value) {
    const std::string v = Lower(value);
    if (v == "left")
        return TextAlign::Left;
    if (v == "right")
        return TextAlign::Right;
    if (v == "center")
        return TextAlign::Center;
    if (v == "justify")
        return TextAlign::Justify;
    return std::nullopt;
}

// Upper-case names for HtmlText. Any value other than right, center or justify writes LEFT.
const char* AlignName(TextAlign a) {
    switch (a) {
    case TextAlign::Right:
        return "RIGHT";
    case TextAlign::Center:
        return "CENTER";
    case TextAlign::Justify:
        return "JUSTIFY";
    default:
        return "LEFT";
    }
}

// Extends the last run when it has the same format and ends exactly where the new text starts;
// otherwise a new run begins. Empty text adds nothing, so no empty run is made here.
void AppendRun(EditTextState& state, std::u16string_view text, const TextFormat& format) {
    if (text.empty())
        return;
    const size_t begin = state.text.size();
    state.text += text;
    if (!state.runs.empty() && state.runs.back().format == format &&
        state.runs.back().end == begin) {
        state.runs.back().end = state.text.size();
        return;
    }
    state.runs.push_back({begin, state.text.size(), format});
}

// Merges neighbouring runs with the same format and drops empty ones.
void Normalize(std::vector<TextRun>& runs) {
    // Only the previously kept entry is compared, so runs are merged only when they are given in
    // text order.
    std::vector<TextRun> out;
    for (TextRun& run : runs) {
        if (run.end <= run.begin)
            continue;
        if (!out.empty() && out.back().format == run.format && out.back().end == run.begin)
            out.back().end = run.end;
        else
            out.push_back(std::move(run));
    }
    runs = std::move(out);
}

} // namespace

// ---- TextFormat --------------------------------------------------------------------------

TextFormat TextFormat::Over(const TextFormat& base) const {
    // Lays this format over base: fields set here win, and unset ones come from base. {bold=true}
    // over {bold=false, size=12} gives bold and size 12.
    TextFormat out = base;
    Keep(out.font, font);
    Keep(out.size, size);
    Keep(out.color, color);
    Keep(out.bold, bold);
    Keep(out.italic, italic);
    Keep(out.underline, underline);
    Keep(out.url, url);
    Keep(out.target, target);
    Keep(out.align, align);
    Keep(out.leftMargin, leftMargin);
    Keep(out.rightMargin, rightMargin);
    Keep(out.indent, indent);
    Keep(out.blockIndent, blockIndent);
    Keep(out.leading, leading);
    Keep(out.letterSpacing, letterSpacing);
    Keep(out.bullet, bullet);
    Keep(out.kerning, kerning);
    Keep(out.tabStops, tabStops);
    return out;
}

TextFormat TextFormat::Common(const TextFormat& other) const {
    // Keeps a field only where both formats hold the same value, so an unset field in the result
    // means the range mixes values.
    TextFormat out = *this;
    Same(out.font, other.font);
    Same(out.size, other.size);
    Same(out.color, other.color);
    Same(out.bold, other.bold);
    Same(out.italic, other.italic);
    Same(out.underline, other.underline);
    Same(out.url, other.url);
    Same(out.target, other.target);
    Same(out.align, other.align);
    Same(out.leftMargin, other.leftMargin);
    Same(out.rightMargin, other.rightMargin);
    Same(out.indent, other.indent);
    Same(out.blockIndent, other.blockIndent);
    Same(out.leading, other.leading);
    Same(out.letterSpacing, other.letterSpacing);
    Same(out.bullet, other.bullet);
    Same(out.kerning, other.kerning);
    Same(out.tabStops, other.tabStops);
    return out;
}

// ---- Edit text state ---------------------------------------------------------------------

TextFormat DefaultFormat(const swf::DefineEditText& def, const Dictionary& dict) {
    // Sets every field, so a format laid over this one with Over is complete. The font is Times
    // New Roman when there is no font or its name is empty.
    TextFormat f;
    f.font = "Times New Roman";
    f.bold = f.italic = false;
    if (def.fontId) {
        const Character* c = dict.Find(*def.fontId);
        if (auto* font = c ? std::get_if<swf::DefineFont>(c) : nullptr) {
            if (!FontName(font->name).empty())
                f.font = FontName(font->name);
            f.bold = font->bold;
            f.italic = font->italic;
        }
    } else if (!def.fontClass.empty()) {
        f.font = def.fontClass;
    }
    // Without a font the field has no height either: Flash's default of 12 holds.
    f.size = def.fontId || !def.fontClass.empty() ? def.fontHeight / 20.0 : 12.0;
    // Packs only r, g and b as 0xRRGGBB: 255, 0, 0 gives 0xFF0000.
    f.color = def.textColor ? uint32_t(def.textColor->r) << 16 | uint32_t(def.textColor->g) << 8 |
                                  def.textColor->b
                            : 0;
    f.underline = false;
    f.url = "";
    f.target = "";
    // Values 0 to 3 are cast straight to TextAlign; a larger value, or a definition without
    // layout, gives Left.
    f.align = def.hasLayout && def.align <= 3 ? TextAlign(def.align) : TextAlign::Left;
    f.leftMargin = def.leftMargin / 20.0;
    f.rightMargin = def.rightMargin / 20.0;
    // Twips to pixels, rounded half away from zero: 30 twips is 1.5, which gives 2.
    f.indent = std::round(def.indent / 20.0); // whole pixels, as scripts set it
    f.blockIndent = 0;
    f.leading = def.leading / 20.0;
    f.letterSpacing = 0;
    f.bullet = false;
    f.kerning = false;
    // Tab stops are set to an empty list rather than left unset, so the default format reports no
    // stops instead of an unknown value.
    f.tabStops = std::vector<int>{};
    return f;
}

// Copies the definition's flags onto the state, then fills the text through SetText or SetHtmlText
// once newFormat is final. A border turns on both border and background.
EditTextState EditTextState::FromDefinition(const swf::DefineEditText& def, const Dictionary& dict,
                                            int swfVersion) {
    EditTextState s;
    s.characterId = def.id;
    s.bounds = def.bounds;
    s.newFormat = DefaultFormat(def, dict);
    s.variable = def.variableName;
    s.html = def.html;
    s.editable = !def.readOnly;
    s.selectable = !def.noSelect;
    s.wordWrap = def.wordWrap;
    s.multiline = def.multiline;
    s.password = def.password;
    s.border = s.background = def.border;
    // Without a maxLength the field gets 0.
    s.maxChars = def.maxLength.value_or(0);
    s.autoSize = def.autoSize ? AutoSize::Left : AutoSize::None;
    s.embedFonts = def.useOutlines;
    if (def.rendering) {
        // gridFit 0 to 2 names the type; 3 and above leave gridFitType as it was.
        static const char* const kGridFit[] = {"none", "pixel", "subpixel"};
        s.antiAliasType = def.rendering->useFlashType == 1 ? "advanced" : "normal";
        if (def.rendering->gridFit < 3)
            s.gridFitType = kGridFit[def.rendering->gridFit];
        s.thickness = def.rendering->thickness;
        s.sharpness = def.rendering->sharpness;
    }
    (void)swfVersion;
    // HTML text starts plain: its own tags say what is bold or italic, whatever the font.
    if (def.html) {
        s.newFormat.bold = s.newFormat.italic = false;
        s.newFormat.align = TextAlign::Left;
    }
    // This runs after newFormat is complete, so the initial text's runs take the final default
    // format.
    if (def.initialText) {
        if (def.html)
            s.SetHtmlText(*def.initialText);
        else
            s.SetText(*def.initialText);
    }
    return s;
}

// A field with no definition behind it gets only the default format; with an empty dictionary, no
// font id can be found.
EditTextState EditTextState::Empty() {
    EditTextState s;
    swf::DefineEditText def;
    def.fontHeight = 240;
    s.newFormat = DefaultFormat(def, Dictionary{});
    return s;
}

std::string EditTextState::Text() const {
    return Utf16ToUtf8(text);
}

// The whole text becomes one run in newFormat, and earlier formatting is dropped. "a\r\nb" and
// "a\nb" both become "a\rb".
void EditTextState::SetText(std::string_view utf8) {
    std::u16string t = Utf8ToUtf16(utf8);
    // "\r\n" and "\n" end paragraphs as "\r" does.
    std::u16string clean;
    clean.reserve(t.size());
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] == u'\r' && i + 1 < t.size() && t[i + 1] == u'\n')
            continue;
        clean += t[i] == u'\n' ? u'\r' : t[i];
    }
    text = std::move(clean);
    runs.clear();
    if (!text.empty())
        runs.push_back({0, text.size(), newFormat});
    // The caret stays where it was while it is within the new text, otherwise it moves to the end;
    // the selection collapses onto it.
    caret = selectionBegin = selectionEnd = std::min(caret, text.size());
    Changed();
}

// Reads HTML left to right. pending collects text in the current format and is flushed before
// every format change, so each piece keeps the format it was read in.
void EditTextState::SetHtmlText(std::string_view html) {
    text.clear();
    runs.clear();
    std::vector<TextFormat> stack{newFormat};
    std::vector<std::string> open; // tag names matching the stack above its base
    std::u16string pending;
    // Lets a second <p> with no </p> before it still start a new line.
    bool paragraphOpen = false;
    auto flush = [&] {
        AppendRun(*this, pending, stack.back());
        pending.clear();
    };
    // A closed paragraph owes a break that the next text, br, p or li pays. "<p>a</p><p>b</p>"
    // gives "a\rb", and a final </p> leaves no empty line.
    bool pendingBreak = false;
    auto breakLine = [&] {
        flush();
        AppendRun(*this, u"\r", stack.back());
    };
    auto takeBreak = [&] {
        if (pendingBreak) {
            pendingBreak = false;
            breakLine();
        }
    };
    auto push = [&](const std::string& name, TextFormat format) {
        flush();
        if (stack.size() >= kMaxHtmlNesting)
            return;
        stack.push_back(format);
        open.push_back(name);
    };
    // Drops the most recent open tag of that name and every tag opened after it: in
    // "<b><i>x</b>y", the y is neither bold nor italic. A name with no match changes nothing.
    auto pop = [&](const std::string& name) {
        flush();
        for (size_t i = open.size(); i-- > 0;) {
            if (open[i] == name) {
                open.resize(i);
                stack.resize(i + 1);
                return;
            }
        }
    };
    size_t pos = 0;
    while (pos < html.size()) {
        const char c = html[pos];
        if (c == '<') {
            ++pos;
            HtmlTag tag = ReadTag(html, pos);
            TextFormat f = stack.back();
            if (tag.closing) {
                if (tag.name == "p" || tag.name == "li") {
                    pop(tag.name);
                    paragraphOpen = false;
                    pendingBreak = true; // only when something follows
                } else {
                    pop(tag.name);
                }
                continue;
            }
            // A break still owed by a closed paragraph is paid first, then this tag adds its own.
            if (tag.name == "br" || tag.name == "sbr") {
                takeBreak();
                breakLine();
            } else if (tag.name == "p" || tag.name == "li") {
                takeBreak();
                if (paragraphOpen)
                    breakLine();
                paragraphOpen = true;
                if (auto* a = tag.Attribute("align"))
                    if (auto align = ParseAlign(*a))
                        f.align = align;
                // Set to false for p, so a paragraph nested in an li is not bulleted.
                f.bullet = tag.name == "li";
                push(tag.name, f);
            } else if (tag.name == "b") {
                f.bold = true;
                push(tag.name, f);
            } else if (tag.name == "i") {
                f.italic = true;
                push(tag.name, f);
            } else if (tag.name == "u") {
                f.underline = true;
                push(tag.name, f);
            } else if (tag.name == "font") {
                if (auto* face = tag.Attribute("face"))
                    f.font = *face;
                if (auto* size = tag.Attribute("size")) {
                    if (auto v = ParseNumber(*size)) {
                        // A leading '+' or '-' makes the size relative to the current one (12 when
                        // unset): "+2" on 12 gives 14, and "-20" gives 0 after the clamp.
                        const bool relative =
                            !size->empty() && (size->at(0) == '+' || size->at(0) == '-');
                        f.size = std::max(0.0, relative ? f.size.value_or(12) + *v : *v);
                    }
                }
                if (auto* color = tag.Attribute("color"))
                    if (auto v = ParseColor(*color))
                        f.color = v;
                if (auto* spacing = tag.Attribute("letterspacing"))
                    if (auto v = ParseNumber(*spacing))
                        f.letterSpacing = v;
                // Only the exact value "1" turns kerning on; any other value turns it off.
                if (auto* kerning = tag.Attribute("kerning"))
                    f.kerning = *kerning == "1";
                push(tag.name, f);
            } else if (tag.name == "a") {
                if (auto* href = tag.Attribute("href"))
                    f.url = *href;
                if (auto* target = tag.Attribute("target"))
                    f.target = *target;
                push(tag.name, f);
            } else if (tag.name == "textformat") {
                // An attribute that does not parse leaves the inherited value.
                auto number = [&](const char* key, std::optional<double>& into) {
                    if (auto* a = tag.Attribute(key))
                        if (auto v = ParseNumber(*a))
                            into = v;
                };
                number("leftmargin", f.leftMargin);
                number("rightmargin", f.rightMargin);
                number("indent", f.indent);
                number("blockindent", f.blockIndent);
                number("leading", f.leading);
                if (auto* tabs = tag.Attribute("tabstops")) {
                    std::vector<int> stops;
                    size_t i = 0;
                    while (i < tabs->size()) {
                        // Splits at commas, and each piece is parsed alone: "10, 20,x" gives 10
                        // and 20, since strtod skips the blank and "x" is dropped. 12.7 is
                        // truncated to 12.
                        size_t j = tabs->find(',', i);
                        if (j == std::string::npos)
                            j = tabs->size();
                        if (auto v = ParseNumber(tabs->substr(i, j - i)))
                            stops.push_back(int(*v));
                        i = j + 1;
                    }
                    f.tabStops = stops;
                }
                push(tag.name, f);
            } else if (tag.name == "span") {
                push(tag.name, f);
            }
            continue;
        }
        // Text or an entity pays any break owed by a closed paragraph before it.
        takeBreak();
        if (c == '&') {
            ReadEntity(html, pos, pending);
            continue;
        }
        // Plain text up to the next tag or entity.
        size_t end = pos;
        while (end < html.size() && html[end] != '<' && html[end] != '&')
            ++end;
        std::u16string piece = Utf8ToUtf16(html.substr(pos, end - pos));
        for (char16_t ch : piece) {
            // Without condenseWhite, each '\r' or '\n' in the source becomes a paragraph break in
            // the current format; with it, each becomes a space.
            if (ch == u'\n' || ch == u'\r') {
                if (condenseWhite)
                    ch = u' ';
                else {
                    flush();
                    AppendRun(*this, u"\r", stack.back());
                    continue;
                }
            }
            // With condenseWhite, a space or tab is dropped after a space, at the start of the
            // text, or after a paragraph break: "a   b" gives "a b". Tabs that are kept turn into
            // spaces.
            if (condenseWhite && (ch == u' ' || ch == u'\t') &&
                ((!pending.empty() && pending.back() == u' ') ||
                 (pending.empty() &&
                  (text.empty() || text.back() == u' ' || text.back() == u'\r'))))
                continue;
            pending += ch == u'\t' && condenseWhite ? u' ' : ch;
        }
        pos = end;
    }
    // Normalize joins pieces split by tags whose formats ended up equal: "<b>a</b><b>b</b>" gives
    // one bold run.
    flush();
    Normalize(runs);
    caret = selectionBegin = selectionEnd = std::min(caret, text.size());
    Changed();
}

// Writes each paragraph as an optional TEXTFORMAT with its non-zero paragraph numbers, then LI or
// P ALIGN, then one FONT element per run piece. Empty text still writes one paragraph.
std::string EditTextState::HtmlText() const {
    std::string out;
    size_t paragraphStart = 0, runIndex = 0;
    while (paragraphStart <= text.size()) {
        size_t paragraphEnd = text.find(u'\r', paragraphStart);
        if (paragraphEnd == std::u16string::npos)
            paragraphEnd = text.size();
        // A paragraph takes the format of its first character. An empty last paragraph takes the
        // character before it, and newFormat fills any field left unset.
        const TextFormat pf = paragraphStart < text.size() || text.empty()
                                  ? FormatOf(paragraphStart, paragraphStart + 1).Over(newFormat)
                                  : FormatOf(paragraphStart, paragraphStart).Over(newFormat);
        std::string tf;
        // Zero and unset values are left out, so an indent of 0 writes no attribute.
        auto attr = [&](const char* name, std::optional<double> v) {
            if (v && *v != 0)
                tf += std::string(" ") + name + "=\"" + Number(*v) + "\"";
        };
        attr("LEFTMARGIN", pf.leftMargin);
        attr("RIGHTMARGIN", pf.rightMargin);
        attr("INDENT", pf.indent);
        attr("BLOCKINDENT", pf.blockIndent);
        attr("LEADING", pf.leading);
        if (pf.tabStops && !pf.tabStops->empty()) {
            tf += " TABSTOPS=\"";
            for (size_t i = 0; i < pf.tabStops->size(); ++i)
                tf += (i ? "," : "") + std::to_string((*pf.tabStops)[i]);
            tf += "\"";
        }
        if (!tf.empty())
            out += "<TEXTFORMAT" + tf + ">";
        const bool bullet = pf.bullet.value_or(false);
        out += bullet ? "<LI>"
                      : std::string("<P ALIGN=\"") + AlignName(pf.align.value_or(TextAlign::Left)) +
                            "\">";
        // Runs within the paragraph.
        size_t at = paragraphStart;
        auto writeRun = [&](size_t from, size_t to, const TextFormat& f) {
            char color[16];
            // The color always gets six hex digits: 0xFF writes "#0000FF".
            std::snprintf(color, sizeof color, "#%06X", f.color.value_or(0) & 0xFFFFFF);
            out += "<FONT FACE=\"";
            EscapeInto(out, f.font.value_or(""));
            out += "\" SIZE=\"" + Number(f.size.value_or(12)) + "\" COLOR=\"" + color +
                   "\" LETTERSPACING=\"" + Number(f.letterSpacing.value_or(0)) + "\" KERNING=\"" +
                   (f.kerning.value_or(false) ? "1" : "0") + "\">";
            const bool link = f.url && !f.url->empty();
            if (link) {
                out += "<A HREF=\"";
                EscapeInto(out, *f.url);
                out += "\" TARGET=\"";
                EscapeInto(out, f.target.value_or(""));
                out += "\">";
            }
            if (f.bold.value_or(false))
                out += "<B>";
            if (f.italic.value_or(false))
                out += "<I>";
            if (f.underline.value_or(false))
                out += "<U>";
            EscapeInto(out, Utf16ToUtf8(std::u16string_view(text).substr(from, to - from)));
            if (f.underline.value_or(false))
                out += "</U>";
            if (f.italic.value_or(false))
                out += "</I>";
            if (f.bold.value_or(false))
                out += "</B>";
            if (link)
                out += "</A>";
            out += "</FONT>";
        };
        // An empty paragraph still writes one FONT element with the paragraph's format and no
        // text.
        if (paragraphStart == paragraphEnd) {
            writeRun(at, at, pf);
        }
        // runIndex only moves forward, because runs are in text order; runs ending at or before
        // this paragraph are passed by.
        while (runIndex < runs.size() && runs[runIndex].end <= paragraphStart)
            ++runIndex;
        for (size_t k = runIndex; k < runs.size() && runs[k].begin < paragraphEnd; ++k) {
            // Pieces are clipped to the paragraph, so the '\r' is never written, and a run over
            // "a\rb" is written as two pieces.
            const size_t from = std::max(runs[k].begin, at),
                         to = std::min(runs[k].end, paragraphEnd);
            if (from >= to)
                continue;
            writeRun(from, to, runs[k].format);
            at = to;
        }
        out += bullet ? "</LI>" : "</P>";
        if (!tf.empty())
            out += "</TEXTFORMAT>";
        // Text ending in '\r' reaches here once more with an empty last paragraph before stopping:
        // "a\r" writes two paragraphs.
        if (paragraphEnd >= text.size())
            break;
        paragraphStart = paragraphEnd + 1;
    }
    return out;
}

// For an empty range, returns the format of the character before begin (index 0 when begin is 0),
// or the last run's format past the runs. For a range, returns the Common of the runs overlapping
// it, or newFormat when none do.
TextFormat EditTextState::FormatOf(size_t begin, size_t end) const {
    if (begin >= end) {
        // The character before the position, or the first one, or the new text format.
        const size_t at = begin > 0 ? begin - 1 : 0;
        for (const TextRun& run : runs)
            if (at >= run.begin && at < run.end)
                return run.format;
        return runs.empty() ? newFormat : runs.back().format;
    }
    std::optional<TextFormat> common;
    for (const TextRun& run : runs) {
        if (run.end <= begin || run.begin >= end)
            continue;
        common = common ? common->Common(run.format) : run.format;
    }
    return common.value_or(newFormat);
}

// Splits runs at begin and end and lays format over each piece inside, while the parts outside
// keep their own. With [0,10) bold, SetFormat(3, 5, italic) gives [0,3) bold, [3,5) bold italic
// and [5,10) bold. Only existing runs are changed.
void EditTextState::SetFormat(size_t begin, size_t end, const TextFormat& format) {
    end = std::min(end, text.size());
    if (begin >= end)
        return;
    std::vector<TextRun> out;
    for (const TextRun& run : runs) {
        if (run.end <= begin || run.begin >= end) {
            out.push_back(run);
            continue;
        }
        if (run.begin < begin)
            out.push_back({run.begin, begin, run.format});
        out.push_back(
            {std::max(run.begin, begin), std::min(run.end, end), format.Over(run.format)});
        if (run.end > end)
            out.push_back({end, run.end, run.format});
    }
    runs = std::move(out);
    // Paragraph fields belong to whole paragraphs.
    TextFormat paragraph;
    paragraph.align = format.align;
    paragraph.leftMargin = format.leftMargin;
    paragraph.rightMargin = format.rightMargin;
    paragraph.indent = format.indent;
    paragraph.blockIndent = format.blockIndent;
    paragraph.leading = format.leading;
    paragraph.bullet = format.bullet;
    paragraph.tabStops = format.tabStops;
    // When any paragraph field is set, the range is widened to whole paragraphs. In "ab\rcd\ref",
    // SetFormat(4, 5) finds '\r' at 2 and 5, so the paragraph fields apply to [3,6): "cd" and its
    // '\r'.
    if (!(paragraph == TextFormat{})) {
        size_t pBegin = text.rfind(u'\r', begin > 0 ? begin - 1 : 0);
        pBegin = pBegin == std::u16string::npos || pBegin >= begin ? 0 : pBegin + 1;
        if (begin == 0)
            pBegin = 0;
        size_t pEnd = text.find(u'\r', end > 0 ? end - 1 : 0);
        pEnd = pEnd == std::u16string::npos ? text.size() : pEnd + 1;
        // When the range already covers whole paragraphs, the second split is skipped.
        if (pBegin < begin || pEnd > end) {
            std::vector<TextRun> split;
            for (const TextRun& run : runs) {
                if (run.end <= pBegin || run.begin >= pEnd) {
                    split.push_back(run);
                    continue;
                }
                if (run.begin < pBegin)
                    split.push_back({run.begin, pBegin, run.format});
                split.push_back({std::max(run.begin, pBegin), std::min(run.end, pEnd),
                                 paragraph.Over(run.format)});
                if (run.end > pEnd)
                    split.push_back({pEnd, run.end, run.format});
            }
            runs = std::move(split);
        }
    }
    Normalize(runs);
    Changed();
}

// Inserted text takes the format of the character before begin, or newFormat when there are no
// runs. With "hello" bold as [0,5), Replace(1, 3, "XYZ") gives "hXYZlo" with runs [0,1), [1,4) and
// [4,6), which Normalize merges.
void EditTextState::Replace(size_t begin, size_t end, std::u16string_view insert) {
    begin = std::min(begin, text.size());
    end = std::clamp(end, begin, text.size());
    // Read before the text changes, while begin still points at the old characters.
    const TextFormat format = runs.empty() ? newFormat : FormatOf(begin, begin);
    text.replace(begin, end - begin, insert);
    const size_t added = insert.size();
    // Each run keeps what lies before the edit and what follows it, moved by the change.
    std::vector<TextRun> out;
    for (const TextRun& run : runs) {
        if (run.begin < begin)
            out.push_back({run.begin, std::min(run.end, begin), run.format});
        if (run.end > end)
            out.push_back({std::max(run.begin, end) - end + begin + added,
                           run.end - end + begin + added, run.format});
    }
    if (added)
        out.push_back({begin, begin + added, format});
    // The inserted run is appended last, so sorting puts it back in text order before Normalize.
    std::sort(out.begin(), out.end(),
              [](const TextRun& a, const TextRun& b) { return a.begin < b.begin; });
    runs = std::move(out);
    Normalize(runs);
    Changed();
}

// ---- UTF conversions ---------------------------------------------------------------------

std::u16string Utf8ToUtf16(std::string_view s) {
    std::u16string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = s[i];
        char32_t cp = 0xFFFD;
        size_t len = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 6 && i + 1 < s.size()) {
            cp = (c & 0x1F) << 6 | (s[i + 1] & 0x3F);
            len = 2;
        } else if ((c >> 4) == 14 && i + 2 < s.size()) {
            cp = (c & 0x0F) << 12 | (s[i + 1] & 0x3F) << 6 | (s[i + 2] & 0x3F);
            len = 3;
        } else if ((c >> 3) == 30 && i + 3 < s.size()) {
            cp = (c & 0x07) << 18 | (s[i + 1] & 0x3F) << 12 | (s[i + 2] & 0x3F) << 6 |
                 (s[i + 3] & 0x3F);
            len = 4;
        }
        i += len;
        // Above 0xFFFF, a surrogate pair is written: F0 9F 98 80 is 0x1F600, which gives 0xD83D
        // then 0xDE00.
        if (cp >= 0x10000 && cp <= 0x10FFFF) {
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp > 0xFFFF ? 0xFFFD : cp);
        }
    }
    return out;
}

// Chooses one to four bytes by size: 0xE9 writes C3 A9.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | cp >> 6);
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | cp >> 12);
        out += char(0x80 | (cp >> 6 & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | cp >> 18);
        out += char(0x80 | (cp >> 12 & 0x3F));
        out += char(0x80 | (cp >> 6 & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

// A high surrogate followed by a low one becomes a single code point; a lone surrogate is written
// as its own three-byte sequence.
std::string Utf16ToUtf8(std::u16string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t cp = s[i];
        if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 &&
            s[i + 1] < 0xE000) {
            // 0xD83D and 0xDE00 give 0x10000 + (0x3D << 10) + 0x200, which is 0x1F600.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        }
        AppendUtf8(out, cp);
    }
    return out;
}

} // namespace core
