/*
 * Measures edit-text fields in twips. Character advances come either from an embedded DefineFont,
 * chosen by name and closest style, or from built-in width tables for three device faces.
 * MeasureText splits the text into paragraphs at '\r', wraps them into lines at spaces, and
 * records each line's range, width, ascent, descent and leading. ApplyAutoSize resizes the field's
 * bounds from that measurement. MaxScroll finds the highest first line that still lets the last
 * line be seen.
 */
#include "engine/core/TextMeasure.h"

#include "engine/core/DisplayList.h"

#include <algorithm>
#include <cmath>

namespace core {

namespace {

// Bounds both the paragraph loop and the wrap loop of MeasureText together.
constexpr size_t kMaxLines = 10000; // a damaged field never measures forever

// ASCII-only lowercasing, so that font names match regardless of case; other bytes stay as they
// are.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

// Trailing NUL bytes of a font name are dropped, so "Arial\0" still matches "arial".
std::string Trimmed(const std::string& name) {
    std::string out = name;
    while (!out.empty() && out.back() == '\0')
        out.pop_back();
    return out;
}

// Advance widths (thousandths of the em) of printable ASCII in the standard faces that
// the device fonts stand for: a serif face (Times New Roman, _serif, the default), a sans
// face (Arial, Verdana, _sans...) and a fixed face (Courier New, _typewriter).
constexpr int16_t kSerifWidths[95] = {
    250, 333, 408, 500, 500, 833, 778, 180, 333, 333, 500, 564, 250, 333, 250, 278, 500, 500, 500,
    500, 500, 500, 500, 500, 500, 500, 278, 278, 564, 564, 564, 444, 921, 722, 667, 667, 722, 611,
    556, 722, 722, 333, 389, 722, 611, 889, 722, 722, 556, 722, 667, 556, 611, 722, 722, 944, 722,
    722, 611, 333, 278, 333, 469, 500, 333, 444, 500, 444, 500, 444, 333, 500, 500, 278, 278, 500,
    278, 778, 500, 500, 500, 500, 333, 389, 278, 500, 500, 722, 500, 500, 444, 480, 200, 480, 541};
// Indexed like the serif table: code c maps to entry c - 32 for codes 32 to 126.
constexpr int16_t kSansWidths[95] = {
    278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333,  278, 278, 556, 556, 556,
    556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556, 1015, 667, 667, 722, 722, 667,
    611, 778, 722, 278, 500, 667, 556, 833, 722, 778, 667, 778, 722, 667,  611, 722, 667, 944, 667,
    667, 611, 278, 278, 278, 469, 556, 333, 556, 556, 500, 556, 556, 278,  556, 556, 222, 222, 500,
    222, 833, 556, 556, 556, 556, 333, 500, 278, 556, 500, 722, 500, 500,  500, 334, 260, 334, 584};

enum class Face { Serif, Sans, Fixed };

// The fixed face is tested first, so any name containing "courier" or "mono" is fixed. Names with
// "serif" count as serif unless they also contain "sans", so "Sans Serif" is Sans. An empty name
// is serif, and every other name is sans.
Face DeviceFace(const std::string& font) {
    const std::string n = Lower(font);
    if (n == "_typewriter" || n.find("courier") != std::string::npos ||
        n.find("mono") != std::string::npos)
        return Face::Fixed;
    if (n == "_serif" || n.empty() || n.find("times") != std::string::npos ||
        n.find("serif") != std::string::npos || n.find("georgia") != std::string::npos)
        return n.find("sans") != std::string::npos ? Face::Sans : Face::Serif;
    return Face::Sans;
}

// The embedded font a format names: of the fonts with the name, the closest in style.
const swf::DefineFont* EmbeddedFont(const Dictionary& dict, const TextFormat& format) {
    const std::string want = Lower(format.font.value_or(""));
    const bool bold = format.bold.value_or(false), italic = format.italic.value_or(false);
    const swf::DefineFont* best = nullptr;
    int bestScore = -1;
    for (const auto& [id, character] : dict.All()) {
        auto* font = std::get_if<swf::DefineFont>(character.get());
        if (!font || font->glyphs.empty() || Lower(Trimmed(font->name)) != want)
            continue;
        // A style match scores 2 for bold and 1 for italic, so bold matters more. The strict `>`
        // keeps the first font met among equal scores. If no font carries the name, the result is
        // null.
        const int score = 2 * (font->bold == bold) + (font->italic == italic);
        if (score > bestScore) {
            best = font;
            bestScore = score;
        }
    }
    return best;
}

struct FontMetrics {
    const swf::DefineFont* embedded = nullptr;
    // 240 twips is the 12-point default.
    double size = 240; // twips
    Face face = Face::Serif;
    double ascent = 0, descent = 0;

    double Advance(char16_t c) const {
        if (embedded) {
            // Embedded advances are in em units: 1024 per em, or 20480 in a version-3 font. An
            // advance of 512 at size 240 in a 1024-unit font gives 512 * 240 / 1024 = 120 twips. A
            // code the font lacks advances 0.
            const double em = embedded->version == 3 ? 20480.0 : 1024.0;
            for (size_t i = 0; i < embedded->codes.size(); ++i)
                if (embedded->codes[i] == c)
                    return i < embedded->advances.size()
                               ? std::trunc(embedded->advances[i] * size / em) // whole twips
                               : 0;
            return 0;
        }
        int w = 0;
        if (face == Face::Fixed)
            w = 600;
        else if (c >= 32 && c < 127)
            w = (face == Face::Serif ? kSerifWidths : kSansWidths)[c - 32];
        else if (c == u'\t')
            w = 0;
        else
            w = face == Face::Serif ? 500 : 556; // a typical letter for the rest
        // The system renderer gives whole pixels.
        return std::round(w * size / 20 / 1000) * 20;
    }
};

FontMetrics MetricsOf(const TextFormat& format, bool embedded, const Dictionary& dict) {
    FontMetrics m;
    m.size = format.size.value_or(12) * 20;
    // If no embedded font matches, or the font has no layout, a fixed 0.9 / 0.25 of the size
    // stands in for its ascent and descent.
    if (embedded) {
        m.embedded = EmbeddedFont(dict, format);
        if (m.embedded && m.embedded->hasLayout) {
            const double em = m.embedded->version == 3 ? 20480.0 : 1024.0;
            m.ascent = m.embedded->ascent * m.size / em;
            m.descent = m.embedded->descent * m.size / em;
            return m;
        }
        m.ascent = m.size * 0.9;
        m.descent = m.size * 0.25;
        return m;
    }
    m.face = DeviceFace(format.font.value_or(""));
    // Ascent and descent of the standard faces, whole pixels.
    const double asc = m.face == Face::Serif ? 0.891 : m.face == Face::Sans ? 0.905 : 0.833;
    const double desc = m.face == Face::Serif ? 0.216 : m.face == Face::Sans ? 0.212 : 0.300;
    // For example, serif at 240 twips gives 0.891 * 12 = 10.692 px, which rounds to 11 px, or 220
    // twips.
    m.ascent = std::round(asc * m.size / 20) * 20;
    m.descent = std::round(desc * m.size / 20) * 20;
    return m;
}

} // namespace

// One format covers the whole string, and letter spacing (points × 20) is added after every
// character, including the last. Either output pointer may be null.
double MeasureString(std::u16string_view text, const TextFormat& format, bool embedded,
                     const Dictionary& dict, double* ascent, double* descent) {
    FontMetrics m = MetricsOf(format, embedded, dict);
    if (ascent)
        *ascent = m.ascent;
    if (descent)
        *descent = m.descent;
    double width = 0;
    const double spacing = format.letterSpacing.value_or(0) * 20;
    for (char16_t c : text)
        width += m.Advance(c) + spacing;
    return width;
}

TextMeasurement MeasureText(const EditTextState& state, const Dictionary& dict) {
    TextMeasurement out;
    const std::u16string& text = state.text;
    const double boxWidth = std::max(0.0, double(state.bounds.xMax - state.bounds.xMin));
    size_t runIndex = 0;
    // Scans forward from the run found last time, rewinding to the first run only when i lies
    // before it. Indexes that fall in no run take newFormat.
    auto formatAt = [&](size_t i) -> const TextFormat& {
        if (runIndex < state.runs.size() && state.runs[runIndex].begin > i)
            runIndex = 0;
        while (runIndex < state.runs.size() && state.runs[runIndex].end <= i)
            ++runIndex;
        if (runIndex < state.runs.size() && state.runs[runIndex].begin <= i)
            return state.runs[runIndex].format;
        return state.newFormat;
    };

    double height = 0;
    size_t start = 0;
    // `<=` gives empty text, or text ending in '\r', a last empty paragraph. The do-loop below
    // still makes one line for it, so that line has height.
    while (start <= text.size() && out.lines.size() < kMaxLines) {
        size_t end = text.find(u'\r', start);
        if (end == std::u16string::npos)
            end = text.size();
        // Clamped to the last character, so a trailing empty paragraph takes the format of the
        // character before it.
        const TextFormat& pf = formatAt(std::min(start, text.empty() ? 0 : text.size() - 1));
        const double left = (pf.leftMargin.value_or(0) + pf.blockIndent.value_or(0)) * 20;
        const double right = pf.rightMargin.value_or(0) * 20;
        const double indent = pf.indent.value_or(0) * 20;
        const double leading = pf.leading.value_or(0) * 20;
        // This can go negative. The `i > lineStart` test below still puts at least one character
        // on each line, so wrapping always moves forward.
        const double available = boxWidth - 2 * kTextGutter - left - right;

        FontMetrics paragraph = MetricsOf(pf, state.embedFonts, dict);
        std::vector<double> advances;
        std::vector<std::pair<double, double>> heights;
        for (size_t i = start; i < end; ++i) {
            char16_t c = state.password ? u'*' : text[i];
            const TextFormat& f = formatAt(i);
            FontMetrics m = MetricsOf(f, state.embedFonts, dict);
            advances.push_back(m.Advance(c) + f.letterSpacing.value_or(0) * 20);
            heights.emplace_back(m.ascent, m.descent);
        }
        size_t lineStart = 0;
        bool firstLine = true;
        do {
            const double lineIndent = firstLine ? indent : 0;
            double x = 0;
            size_t i = lineStart, lastBreak = std::u16string::npos;
            // Spaces never force a break, and a space marks a break point just after itself. With
            // available 100 and advances of 40, "ab cd" runs a=40, b=80, ' '=120, then 'c'
            // overflows at i=3. The line ends after the space, and "cd" starts the next line.
            for (; i < advances.size(); ++i) {
                if (text[start + i] == u' ')
                    lastBreak = i + 1;
                else if (state.wordWrap && x + advances[i] > available - lineIndent &&
                         i > lineStart)
                    break;
                x += advances[i];
            }
            size_t lineEnd = i;
            // A mid-word break at i happens only when no space follows the line's start. When the
            // loop reached the paragraph's end, the line takes everything that is left.
            if (i < advances.size() && lastBreak != std::u16string::npos && lastBreak > lineStart)
                lineEnd = lastBreak;
            MeasuredLine line;
            line.begin = start + lineStart;
            line.end = start + lineEnd;
            // Starting from the paragraph's metrics gives an empty line a height; taller
            // characters then raise it.
            line.ascent = paragraph.ascent;
            line.descent = paragraph.descent;
            double pen = 0;
            for (size_t k = lineStart; k < lineEnd; ++k) {
                pen += advances[k];
                line.ascent = std::max(line.ascent, heights[k].first);
                line.descent = std::max(line.descent, heights[k].second);
                // Trailing spaces add no width: the width stops at the pen after the last
                // non-space character.
                if (text[start + k] != u' ')
                    line.width = pen;
            }
            line.width += left + right + lineIndent;
            line.leading = leading;
            out.textWidth = std::max(out.textWidth, line.width);
            height += line.ascent + line.descent + leading;
            out.lines.push_back(line);
            lineStart = lineEnd;
            firstLine = false;
        } while (lineStart < advances.size() && out.lines.size() < kMaxLines);
        if (end >= text.size())
            break;
        start = end + 1;
    }
    // The last line's leading is not part of the text height.
    out.textHeight = std::max(0.0, height - (out.lines.empty() ? 0 : out.lines.back().leading));
    return out;
}

void ApplyAutoSize(EditTextState& state, const Dictionary& dict) {
    if (state.autoSize == AutoSize::None)
        return;
    TextMeasurement m = MeasureText(state, dict);
    swf::Rect& b = state.bounds;
    // The height always follows the text from a fixed top. The width follows it only without word
    // wrap: Left keeps xMin, Right keeps xMax, and Center keeps the middle. For example, shrinking
    // from 1000 to 600 moves xMin by 200.
    const int32_t height = int32_t(std::round(m.textHeight + 2 * kTextGutter));
    b.yMax = b.yMin + height;
    if (!state.wordWrap) {
        const int32_t width = int32_t(std::round(m.textWidth + 2 * kTextGutter));
        const int32_t old = b.xMax - b.xMin;
        if (state.autoSize == AutoSize::Center)
            b.xMin += (old - width) / 2;
        else if (state.autoSize == AutoSize::Right)
            b.xMin = b.xMax - width;
        b.xMax = b.xMin + width;
    }
    state.Changed();
}

int MaxScroll(const TextMeasurement& m, const EditTextState& s) {
    const double height = (s.bounds.yMax - s.bounds.yMin) - 2 * kTextGutter;
    double used = 0;
    int first = int(m.lines.size());
    for (int i = int(m.lines.size()) - 1; i >= 0; --i) {
        const MeasuredLine& l = m.lines[size_t(i)];
        used += l.ascent + l.descent + (i + 1 < int(m.lines.size()) ? l.leading : 0);
        if (used > height + 1 && i + 1 < int(m.lines.size()))
            break;
        first = i;
    }
    return std::max(first + 1, 1);
}

} // namespace core
