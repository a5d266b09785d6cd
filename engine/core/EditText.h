#pragma once
// The live state of one placed edit text (DefineEditText): its text with format runs, the
// TextField properties a movie sets from ActionScript, scroll, caret and selection. The
// interpreter's TextField object and the renderer both work on this one state; layout
// (line breaks, measured sizes) is computed from it on demand.

#include "engine/swf/Records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace core {

class Dictionary;

enum class TextAlign : uint8_t { Left = 0, Right = 1, Center = 2, Justify = 3 };
enum class AutoSize : uint8_t { None, Left, Center, Right };

// A TextFormat: every field may be unset (a TextFormat object built by a movie, or the
// format of a range whose characters differ in that field).
struct TextFormat {
    std::optional<std::string> font;
    std::optional<double> size;    // pixels (Flash's points)
    std::optional<uint32_t> color; // 0xRRGGBB
    std::optional<bool> bold, italic, underline;
    std::optional<std::string> url, target;
    std::optional<TextAlign> align;
    std::optional<double> leftMargin, rightMargin, indent, blockIndent, leading; // pixels
    std::optional<double> letterSpacing;
    std::optional<bool> bullet, kerning;
    std::optional<std::vector<int>> tabStops;

    // Fields set here replace those of `base`.
    TextFormat Over(const TextFormat& base) const;
    // Only the fields equal in both stay set.
    TextFormat Common(const TextFormat& other) const;
    bool operator==(const TextFormat&) const = default;
};

// The format of text[begin, end); runs cover the text without gaps, in order.
struct TextRun {
    size_t begin = 0, end = 0;
    TextFormat format; // every field set
};

struct EditTextState {
    uint16_t characterId = 0;
    swf::Rect bounds; // twips, in the object's space; autoSize and _width change it

    // Text in UTF-16 code units, as ActionScript counts them; "\r" ends a paragraph.
    std::u16string text;
    std::vector<TextRun> runs;
    TextFormat newFormat; // what typed and assigned text gets (getNewTextFormat); all set

    std::string variable;   // bound variable path, "" when none
    std::string boundValue; // the variable's value as last shown or written back
    bool html = false;
    bool editable = false, selectable = true;
    bool wordWrap = false, multiline = false, password = false;
    bool border = false, background = false;
    uint32_t borderColor = 0x000000, backgroundColor = 0xFFFFFF;
    uint32_t maxChars = 0; // 0: no limit
    AutoSize autoSize = AutoSize::None;
    bool embedFonts = false; // draws with the movie's font outlines
    bool condenseWhite = false;
    std::string restrict; // characters that typing may enter; "" allows all

    int scroll = 1;  // first visible line, from 1
    int hscroll = 0; // pixels
    size_t caret = 0, selectionBegin = 0, selectionEnd = 0;

    uint64_t changeCount = 0; // grows with every change, for caches and redraws

    // Set and read back by scripts only.
    std::string antiAliasType = "normal", gridFitType = "pixel";
    double sharpness = 0, thickness = 0;
    bool mouseWheelEnabled = true;

    // The state a placed DefineEditText starts with; fonts looked up in dict for names.
    static EditTextState FromDefinition(const swf::DefineEditText& def, const Dictionary& dict,
                                        int swfVersion);
    // The state of a field made by createTextField: empty, Times New Roman 12, black.
    static EditTextState Empty();

    // Plain text as UTF-8 ("\r" between paragraphs).
    std::string Text() const;
    // Replaces everything with plain text in newFormat (maxChars does not apply).
    void SetText(std::string_view utf8);
    // The HTML subset: <p align>, <b>, <i>, <u>, <font face size color>, <br>, <a href
    // target>, <li>, <textformat ...>, <span> and the entities. Unknown tags are skipped.
    void SetHtmlText(std::string_view html);
    // The text as Flash writes it back: one <P> per paragraph with <FONT> runs.
    std::string HtmlText() const;
    // What the variable binding or `text` shows (the HTML source when html is set).
    std::string DisplayValue() const { return html ? HtmlText() : Text(); }

    // The common format of [begin, end); an empty range gives the character before it.
    TextFormat FormatOf(size_t begin, size_t end) const;
    // Applies the set fields of format to [begin, end) (paragraph fields to whole paragraphs).
    void SetFormat(size_t begin, size_t end, const TextFormat& format);
    // Replaces [begin, end) with text in the format of the character before begin (or
    // newFormat), as typing and replaceSel do.
    void Replace(size_t begin, size_t end, std::u16string_view text);

    void Changed() { ++changeCount; }
};

// The full format a definition's text starts in: the font's name, the size, colour and layout.
TextFormat DefaultFormat(const swf::DefineEditText& def, const Dictionary& dict);

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view text);
void AppendUtf8(std::string& out, char32_t codePoint);

} // namespace core
