/*
 * Lays out the text of an edit text field in lines of glyphs and draws it, with its background,
 * border, underlines, selection and caret, onto the canvas. TextFonts gathers the dictionary's
 * fonts that have glyphs, and Find gives each character an outline, scale and advance: from the
 * best matching embedded font, or from a system font that OpenDeviceFont opens once per thread.
 * LayOutEditText splits the text into paragraphs at '\r', measures and wraps them, aligns the
 * lines and resizes the box for autoSize. DrawEditText and AddEditTextArea both lay the field out
 * again on each call, then fill the result or add its glyphs to a mask path. SetDeviceFontFamilies
 * swaps the global family settings under a mutex and bumps a generation that each thread's font
 * cache checks before its next use.
 */
#include "engine/render/EditTextRender.h"

#include "engine/render/DisplayRenderer.h"
#include "engine/render/Paint.h"

#include <QFont>
#include <QRawFont>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace render {

namespace {

constexpr double kGutter = 40;       // twips: Flash keeps 2 pixels between box and text
constexpr double kDevicePixels = 64; // system fonts are opened at this size and scaled
// Counts lines across all paragraphs together; both the paragraph loop and the line loop stop once
// it is reached.
constexpr size_t kMaxLines = 10000;  // a damaged field never lays out forever

// Only ASCII letters are lowered; other bytes, including those of UTF-8 sequences, pass through
// unchanged, so the comparisons and cache keys built on it ignore only ASCII case.
std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return out;
}

// Drops trailing zero bytes, so a font name stored with them still compares equal to the name a
// format asks for.
std::string Trimmed(const std::string& name) {
    std::string out = name;
    while (!out.empty() && out.back() == '\0')
        out.pop_back();
    return out;
}

std::mutex gFamiliesMutex;
DeviceFontFamilies gFamilies;
// SetDeviceFontFamilies raises this after replacing gFamilies; each thread compares it with the
// generation it last copied, without taking the lock first.
std::atomic<int> gFamiliesGeneration{0};

// The family that shows a device font: Flash's generic names to the configured or the
// system's generic families.
QString DeviceFamily(const std::string& name, const DeviceFontFamilies& families) {
    // An empty name is handled like "_sans"; only the three generic names are matched
    // case-insensitively here.
    const std::string n = Lower(name);
    auto either = [](const QString& chosen, const char* generic) {
        return chosen.isEmpty() ? QString(generic) : chosen;
    };
    if (n == "_sans" || n.empty())
        return either(families.sans, "sans-serif");
    if (n == "_serif")
        return either(families.serif, "serif");
    if (n == "_typewriter")
        return either(families.typewriter, "monospace");
    const QString asked = QString::fromStdString(name);
    // When the list is not enforced, any other name goes to Qt as written and Qt's own font
    // matching decides what is shown.
    if (!families.onlyListed)
        return asked;
    // A listed family matches regardless of case and is returned with the installed spelling.
    for (const QString& f : families.installed)
        if (f.compare(asked, Qt::CaseInsensitive) == 0)
            return f;
    // A name missing from the list falls back to the configured serif family, then the configured
    // sans family, then the generic "serif".
    return families.serif.isEmpty() ? either(families.sans, "serif") : families.serif;
}

// A system font opened once per thread: outlines and advances by character.
struct DeviceFont {
    QRawFont raw;
    // Keyed by character: the outline (null when the font has no glyph for it) and its advance in
    // font pixels at kDevicePixels.
    std::unordered_map<char16_t, std::pair<std::unique_ptr<QPainterPath>, double>> glyphs;
};

// Outline pointers taken from the returned font stay valid until this thread next calls here after
// the families changed, since that clears every cached font.
DeviceFont& OpenDeviceFont(const core::TextFormat& f) {
    thread_local std::map<std::string, std::unique_ptr<DeviceFont>> fonts;
    thread_local int generation = -1;
    thread_local DeviceFontFamilies families;
    // The generation is read again under the lock so that the families copied and the generation
    // recorded belong together.
    if (generation != gFamiliesGeneration.load()) {
        std::lock_guard lock(gFamiliesMutex);
        generation = gFamiliesGeneration.load();
        families = gFamilies;
        fonts.clear();
    }
    // Example keys: "Arial" plain gives "arial|", bold gives "arial|b", bold italic "arial|bi";
    // names differing only in ASCII case share one entry.
    const std::string key = Lower(f.font.value_or("")) + (f.bold.value_or(false) ? "|b" : "|") +
                            (f.italic.value_or(false) ? "i" : "");
    auto& slot = fonts[key];
    if (!slot) {
        slot = std::make_unique<DeviceFont>();
        QFont font(DeviceFamily(f.font.value_or(""), families));
        // Every system font is opened at 64 pixels; Find turns its units into twips with height /
        // kDevicePixels.
        font.setPixelSize(int(kDevicePixels));
        font.setBold(f.bold.value_or(false));
        font.setItalic(f.italic.value_or(false));
        // Unhinted outlines keep their proportions when scaled to other sizes.
        font.setHintingPreference(QFont::PreferNoHinting);
        slot->raw = QRawFont::fromFont(font);
    }
    return *slot;
}

} // namespace

void SetDeviceFontFamilies(const DeviceFontFamilies& families) {
    std::lock_guard lock(gFamiliesMutex);
    gFamilies = families;
    ++gFamiliesGeneration;
}

// Only fonts with glyphs are kept, in the dictionary's iteration order, which decides ties in
// EmbeddedFont.
TextFonts::TextFonts(const core::Dictionary& dict, CharacterCache& cache) : cache_(cache) {
    for (const auto& [id, character] : dict.All())
        if (auto* font = std::get_if<swf::DefineFont>(character.get());
            font && !font->glyphs.empty())
            embedded_.emplace_back(id, font);
}

// Scores each font with the asked name: a bold match 4, an italic match 2, having the character 1.
// So a font matching both styles but lacking the character (6) beats one matching neither that has
// it (1). Ties keep the earlier font; id is written only when a font is chosen, and null means no
// font has the name.
const swf::DefineFont* TextFonts::EmbeddedFont(const core::TextFormat& format, char16_t c,
                                               uint16_t& id) {
    // Movies often embed one font several times, each with the glyphs of some fields only:
    // of the fonts with the name, the closest in style that has the character.
    const std::string want = Lower(format.font.value_or(""));
    const bool bold = format.bold.value_or(false), italic = format.italic.value_or(false);
    const swf::DefineFont* best = nullptr;
    int bestScore = -1;
    for (const auto& [fontId, font] : embedded_) {
        if (Lower(Trimmed(font->name)) != want)
            continue;
        const bool has = std::find(font->codes.begin(), font->codes.end(), c) != font->codes.end();
        const int score = 4 * (font->bold == bold) + 2 * (font->italic == italic) + has;
        if (score > bestScore) {
            best = font;
            bestScore = score;
            id = fontId;
        }
    }
    return best;
}

TextFonts::Glyph TextFonts::Find(const core::TextFormat& format, bool embedded, char16_t c,
                                 Metrics& metrics) {
    // Point size, 12 by default, to twips: 12 pt gives 240.
    const double height = format.size.value_or(12) * 20; // twips
    Glyph glyph;
    if (embedded) {
        uint16_t id = 0;
        const swf::DefineFont* font = EmbeddedFont(format, c, id);
        if (!font)
            return glyph;
        // Example: a font that is not version 3 at 12 pt gives 240 / 1024 = 0.234375 twips per
        // font unit.
        const double em = font->version == 3 ? 20480.0 : 1024.0;
        glyph.scale = height / em;
        if (font->hasLayout) {
            metrics.ascent = font->ascent * glyph.scale;
            metrics.descent = font->descent * glyph.scale;
        } else {
            // Without layout data, 12 pt gives an ascent of 216 and a descent of 60 twips.
            metrics.ascent = height * 0.9;
            metrics.descent = height * 0.25;
        }
        // codes and the font's glyphs share indices, so the position of the character is also its
        // glyph index for the cache.
        for (size_t i = 0; i < font->codes.size(); ++i) {
            if (font->codes[i] != c)
                continue;
            glyph.outline = cache_.Glyph(id, *font, uint32_t(i));
            // Advances are kept in whole twips, the fraction dropped.
            if (font->hasLayout && i < font->advances.size())
                glyph.advance = std::trunc(font->advances[i] * glyph.scale);
            else if (glyph.outline)
                glyph.advance = glyph.outline->boundingRect().right() * glyph.scale;
            break;
        }
        return glyph;
    }
    DeviceFont& font = OpenDeviceFont(format);
    // Example: 12 pt gives 240 / 64 = 3.75 twips per font pixel.
    const double scale = height / kDevicePixels; // font pixels to twips
    metrics.ascent = font.raw.isValid() ? font.raw.ascent() * scale : height * 0.9;
    metrics.descent = font.raw.isValid() ? font.raw.descent() * scale : height * 0.25;
    // Metrics are still set for an invalid font so its lines keep a height, but characters get no
    // outline.
    if (!font.raw.isValid())
        return glyph;
    auto it = font.glyphs.find(c);
    if (it == font.glyphs.end()) {
        const QList<quint32> indexes = font.raw.glyphIndexesForString(QString(QChar(c)));
        std::unique_ptr<QPainterPath> path;
        double advance = 0;
        // Glyph index 0 is the font's missing glyph: such characters are cached with no outline
        // and a zero advance, so they are not looked up again.
        if (!indexes.isEmpty() && indexes[0] != 0) {
            path = std::make_unique<QPainterPath>(font.raw.pathForGlyph(indexes[0]));
            const QList<QPointF> advances = font.raw.advancesForGlyphIndexes(indexes);
            advance = advances.isEmpty() ? 0 : advances[0].x();
        }
        it = font.glyphs.emplace(c, std::make_pair(std::move(path), advance)).first;
    }
    glyph.outline = it->second.first.get();
    glyph.scale = scale;
    // The system's renderer steps by whole pixels.
    glyph.advance = std::round(it->second.second * scale / 20) * 20;
    return glyph;
}

TextLayout LayOutEditText(const core::EditTextState& state, TextFonts& fonts) {
    TextLayout layout;
    const swf::Rect& b = state.bounds;
    layout.bounds = QRectF(b.xMin, b.yMin, b.xMax - b.xMin, b.yMax - b.yMin);
    const std::u16string& text = state.text;
    const double boxWidth = std::max(0.0, double(b.xMax - b.xMin));

    size_t runIndex = 0;
    // runIndex only moves forward, so calls must come with indices that never decrease, as the
    // paragraph and glyph loops give; an index outside every run takes newFormat.
    auto formatAt = [&](size_t i) -> const core::TextFormat& {
        while (runIndex < state.runs.size() && state.runs[runIndex].end <= i)
            ++runIndex;
        if (runIndex < state.runs.size() && state.runs[runIndex].begin <= i)
            return state.runs[runIndex].format;
        return state.newFormat;
    };

    double y = kGutter;
    size_t start = 0;
    // The <= lets empty text, or text ending in '\r', still produce one empty paragraph and so one
    // line.
    while (start <= text.size() && layout.lines.size() < kMaxLines) {
        size_t end = text.find(u'\r', start);
        if (end == std::u16string::npos)
            end = text.size();
        if (!state.multiline && end < text.size())
            end = text.size(); // a single-line field shows every paragraph on its line
        // The paragraph's format comes from its first character, clamped to the last character for
        // the empty paragraph after a trailing '\r'.
        const core::TextFormat& pf = formatAt(std::min(start, text.size() ? text.size() - 1 : 0));
        const double left = (pf.leftMargin.value_or(0) + pf.blockIndent.value_or(0)) * 20;
        const double right = pf.rightMargin.value_or(0) * 20;
        const double indent = pf.indent.value_or(0) * 20;
        const double leading = pf.leading.value_or(0) * 20;
        // Example: a 2000 twip box with a 5 pt left margin leaves 2000 - 80 - 100 = 1820 twips for
        // text.
        const double available = boxWidth - 2 * kGutter - left - right;

        // Glyphs of the paragraph, then cut into lines.
        std::vector<LaidGlyph> glyphs;
        std::vector<TextFonts::Metrics> metrics;
        TextFonts::Metrics paragraphMetrics;
        // A space is looked up only for its metrics, so even an empty line is as tall as the
        // paragraph's font.
        fonts.Find(pf, state.embedFonts, u' ', paragraphMetrics);
        for (size_t i = start; i < end; ++i) {
            char16_t c = text[i];
            if (c == u'\r')
                c = u' ';
            if (state.password)
                c = u'*';
            const core::TextFormat& f = formatAt(i);
            TextFonts::Metrics m;
            TextFonts::Glyph g = fonts.Find(f, state.embedFonts, c, m);
            LaidGlyph laid;
            laid.outline = c == u' ' ? nullptr : g.outline;
            laid.scale = g.scale;
            laid.advance = g.advance + f.letterSpacing.value_or(0) * 20;
            if (c == u'\t') {
                laid.outline = nullptr;
                // A tab advances at least two ems: 480 twips at 12 pt.
                laid.advance = std::max(laid.advance, f.size.value_or(12) * 20 * 2);
            }
            laid.color = f.color.value_or(0);
            laid.underline = f.underline.value_or(false);
            laid.character = c;
            laid.index = i;
            glyphs.push_back(laid);
            metrics.push_back(m);
        }
        size_t lineStart = 0;
        bool firstLine = true;
        do {
            const double lineIndent = firstLine ? indent : 0;
            double x = 0;
            size_t i = lineStart, lastBreak = std::u16string::npos;
            // Spaces never force a break, and a glyph that overflows breaks only when it is not
            // the line's first, so each line takes at least one glyph and the loop always moves
            // on.
            for (; i < glyphs.size(); ++i) {
                if (glyphs[i].character == u' ')
                    lastBreak = i + 1;
                else if (state.wordWrap && x + glyphs[i].advance > available - lineIndent &&
                         i > lineStart)
                    break;
                x += glyphs[i].advance;
            }
            size_t lineEnd = i;
            // After an overflow the line is cut just after its last space, if it has one;
            // otherwise it breaks mid-word. Example: available 500, glyphs "ab cd" each 150 wide:
            // "c" would reach 600, so the line is "ab " and "cd" starts the next.
            if (i < glyphs.size() && lastBreak != std::u16string::npos && lastBreak > lineStart)
                lineEnd = lastBreak;
            TextLine line;
            line.ascent = paragraphMetrics.ascent;
            line.descent = paragraphMetrics.descent;
            double pen = 0;
            for (size_t k = lineStart; k < lineEnd; ++k) {
                LaidGlyph g = glyphs[k];
                g.x = pen;
                pen += g.advance;
                line.ascent = std::max(line.ascent, metrics[k].ascent);
                line.descent = std::max(line.descent, metrics[k].descent);
                // Trailing spaces do not count towards the width used for alignment.
                if (g.character != u' ')
                    line.width = pen;
                line.glyphs.push_back(g);
            }
            line.leading = leading;
            line.baseline = y + line.ascent;
            line.begin = lineStart < glyphs.size() ? glyphs[lineStart].index : end;
            // begin and end are text indices; end is the first index of the next line, or the
            // paragraph's end.
            line.end = lineEnd < glyphs.size() ? glyphs[lineEnd].index : end;
            double offset = 0;
            switch (pf.align.value_or(core::TextAlign::Left)) {
            case core::TextAlign::Right:
                offset = available - lineIndent - line.width;
                break;
            case core::TextAlign::Center:
                offset = (available - lineIndent - line.width) / 2;
                break;
            default:
                break;
            }
            if (state.autoSize != core::AutoSize::None && !state.wordWrap)
                offset = 0; // the box follows the text instead
            // A line wider than the space has a negative offset, clamped so it starts at the left
            // margin.
            line.x = b.xMin + kGutter + left + lineIndent + std::max(0.0, offset);
            layout.textWidth = std::max(layout.textWidth, line.width + left + right + lineIndent);
            y += line.ascent + line.descent + leading;
            layout.lines.push_back(std::move(line));
            lineStart = lineEnd;
            firstLine = false;
        } while (lineStart < glyphs.size() && layout.lines.size() < kMaxLines);
        if (end >= text.size())
            break;
        start = end + 1;
    }
    // The last line's leading is left out: two lines of 216 + 60 with leading 40 give y = 632 and
    // a height of 632 - 40 - 40 = 552.
    layout.textHeight = y - kGutter - (layout.lines.empty() ? 0 : layout.lines.back().leading);
    // Baselines were measured from the box's top at zero; here they move into field coordinates.
    for (TextLine& line : layout.lines)
        line.baseline += b.yMin;

    if (state.autoSize != core::AutoSize::None) {
        const double height = layout.textHeight + 2 * kGutter;
        if (!state.wordWrap) {
            const double width = layout.textWidth + 2 * kGutter;
            double x = b.xMin;
            // Example: Center with a 2000 twip box and text 600 wide gives a width of 680 at xMin
            // + 660.
            if (state.autoSize == core::AutoSize::Center)
                x = b.xMin + (boxWidth - width) / 2;
            else if (state.autoSize == core::AutoSize::Right)
                x = b.xMax - width;
            for (TextLine& line : layout.lines) {
                const double shift = x - b.xMin;
                line.x += shift;
                if (line.width < layout.textWidth) {
                    // Alignment within the new, tighter box.
                }
            }
            layout.bounds = QRectF(x, b.yMin, width, height);
        } else {
            // With word wrap the width stays and only the height follows the text.
            layout.bounds.setHeight(height);
        }
    }
    return layout;
}

// ---- Drawing -----------------------------------------------------------------------------

void DisplayRenderer::DrawEditText(const core::EditTextState& state, const QTransform& m,
                                   const ColorXf& cx, bool focused) {
    // The field is laid out again on every draw; glyph outlines point into the cache and the
    // thread's system fonts.
    TextFonts fonts(dict_, cache_);
    const TextLayout layout = LayOutEditText(state, fonts);
    const QRectF box = layout.bounds;
    ApplyClip();
    std::vector<FillItem> items;
    // A deque keeps each path at its address while later ones are added, since items hold pointers
    // to them until the fill.
    std::deque<QPainterPath> paths;
    // The colour transform is applied to the opaque colour before premultiplying.
    auto solid = [&](uint32_t rgb) {
        return qPremultiply(
            cx.ApplyColor({uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 255}).rgba());
    };
    // An upright box lies on whole device pixels, its corners taken to the nearest ones.
    const bool upright = m.m12() == 0 && m.m21() == 0 && m.m11() > 0 && m.m22() > 0;
    if ((state.background || state.border) && upright) {
        // Rounds halves down: 2.5 becomes 2, 2.6 becomes 3.
        auto snap = [](double v) { return std::ceil(v - 0.5); };
        const QPointF a = m.map(box.topLeft()), b = m.map(box.bottomRight());
        const double x0 = snap(a.x()), y0 = snap(a.y()), x1 = snap(b.x()), y1 = snap(b.y());
        if (state.background) {
            paths.emplace_back();
            paths.back().addRect(x0, y0, x1 - x0, y1 - y0);
            // The rectangle is already in device pixels, so it is filled with the identity matrix.
            items.push_back({&paths.back(), QTransform(), solid(state.backgroundColor), nullptr, {}});
        }
        if (state.border) {
            // One pixel wide, the right and bottom edges just outside the box. Fields of
            // embedded fonts are drawn with the vector renderer, whose antialiasing half
            // covers the bottom right corner; the system's text renderer leaves it out.
            paths.emplace_back();
            QPainterPath& frame = paths.back();
            frame.setFillRule(Qt::WindingFill);
            frame.addRect(x0, y0, x1 - x0, 1);
            frame.addRect(x0, y1, x1 - x0, 1);
            frame.addRect(x0, y0, 1, y1 - y0);
            frame.addRect(x1, y0, 1, y1 - y0);
            if (state.embedFonts)
                frame.addRect(x1, y1, 1, 0.5);
            items.push_back({&frame, QTransform(), solid(state.borderColor), nullptr, {}});
        }
        // Background and border are filled in their own pass, before any text, so text covers
        // them.
        canvas_.Fill(items);
        items.clear();
    } else if (state.background || state.border) {
        paths.emplace_back();
        paths.back().addRect(box);
        if (state.background) {
            items.push_back({&paths.back(), m, solid(state.backgroundColor), nullptr, {}});
        }
        if (state.border) {
            // One device pixel wide, its right and bottom edges just outside the box, and
            // like Flash's without the pixel of the bottom right corner.
            const double px = 1 / std::max(1e-9, std::sqrt(std::abs(m.determinant())));
            paths.emplace_back();
            QPainterPath& frame = paths.back();
            frame.setFillRule(Qt::WindingFill);
            frame.addRect(box.left(), box.top(), box.width(), px);
            frame.addRect(box.left(), box.bottom(), box.width(), px);
            frame.addRect(box.left(), box.top(), px, box.height());
            frame.addRect(box.right(), box.top(), px, box.height());
            items.push_back({&frame, m, solid(state.borderColor), nullptr, {}});
        }
        canvas_.Fill(items);
        items.clear();
    }
    // Lines above the scroll position are not shown; the rest is clipped to the box.
    const size_t first = size_t(std::max(0, state.scroll - 1));
    const double scrollY = first < layout.lines.size() && first > 0
                               ? layout.lines[first].baseline - layout.lines[first].ascent -
                                     (layout.lines[0].baseline - layout.lines[0].ascent)
                               : 0;
    const double scrollX = state.hscroll * 20.0;
    // The focused field shows its selection as white on black, or else its caret.
    const size_t selBegin = std::min(state.selectionBegin, state.selectionEnd);
    const size_t selEnd = std::max(state.selectionBegin, state.selectionEnd);
    const bool showSelection = focused && selBegin < selEnd;
    bool overflow = false;
    for (size_t i = first; i < layout.lines.size(); ++i) {
        const TextLine& line = layout.lines[i];
        const double top = line.baseline - line.ascent - scrollY;
        const double bottom = line.baseline + line.descent - scrollY;
        // Lines only go downwards, so the first one starting below the box ends the loop.
        if (top >= box.bottom())
            break;
        // When any shown line passes the bottom or right edge, the items are filled under a mask
        // of the box instead of directly.
        overflow |= bottom > box.bottom() || line.x + line.width > box.right();
        for (const LaidGlyph& g : line.glyphs) {
            // Selection is by text index, from selBegin up to but not including selEnd.
            const bool selected = showSelection && g.index >= selBegin && g.index < selEnd;
            if (selected) {
                paths.emplace_back();
                paths.back().addRect(line.x + g.x - scrollX, top, g.advance, bottom - top);
                items.push_back({&paths.back(), m, solid(0x000000), nullptr, {}});
            }
            const uint32_t color = selected ? 0xFFFFFF : g.color;
            if (g.outline) {
                FillItem item;
                item.path = g.outline;
                item.matrix = QTransform(g.scale, 0, 0, g.scale, line.x + g.x - scrollX,
                                         line.baseline - scrollY) *
                              m;
                item.color = solid(color);
                // Glyphs left fully transparent by the colour transform are not filled.
                if (qAlpha(item.color))
                    items.push_back(item);
            }
            if (g.underline) {
                paths.emplace_back();
                // The underline is at least 20 twips thick, else a twentieth of the line's height,
                // and lies one thickness below the baseline.
                const double thickness = std::max(20.0, (line.ascent + line.descent) / 20);
                paths.back().addRect(line.x + g.x - scrollX, line.baseline - scrollY + thickness,
                                     g.advance, thickness);
                items.push_back({&paths.back(), m, solid(color), nullptr, {}});
            }
        }
    }
    if (focused && state.editable && selBegin == selEnd && !layout.lines.empty()) {
        // The caret: one pixel wide at the left of the character it stands before, as
        // tall as its line.
        size_t at = 0;
        // The caret's line is the last one that begins at or before the caret.
        for (size_t i = 0; i < layout.lines.size(); ++i)
            if (layout.lines[i].begin <= state.caret)
                at = i;
        const TextLine& line = layout.lines[at];
        // A caret after every glyph of its line stands at the line's end.
        double x = line.x;
        if (!line.glyphs.empty())
            x += line.glyphs.back().x + line.glyphs.back().advance;
        for (const LaidGlyph& g : line.glyphs)
            if (g.index >= state.caret) {
                x = line.x + g.x;
                break;
            }
        const double top = line.baseline - line.ascent - scrollY;
        const double height = line.ascent + line.descent;
        const uint32_t color = state.FormatOf(state.caret, state.caret).color.value_or(0);
        paths.emplace_back();
        // The caret is not drawn when its line is scrolled out above or starts below the box.
        if (at >= first && top < box.bottom()) {
            if (upright) {
                const QPointF p = m.map(QPointF(x - scrollX, top));
                // An upright caret is snapped to a whole device pixel on the left and scaled to
                // the line's device height.
                paths.back().addRect(std::floor(p.x()), p.y(), 1, height * m.m22());
                items.push_back({&paths.back(), QTransform(), solid(color), nullptr, {}});
            } else {
                const double px = 1 / std::max(1e-9, std::sqrt(std::abs(m.determinant())));
                paths.back().addRect(x - scrollX, top, px, height);
                items.push_back({&paths.back(), m, solid(color), nullptr, {}});
            }
        }
    }
    if (items.empty())
        return;
    if (overflow) {
        // The box's device area is pushed as a mask only for this fill and popped after;
        // clipDirty_ is set both times so the clip is rebuilt with it and again without it.
        Mask clip{0xFFFF, {}};
        QPainterPath area;
        area.addRect(box);
        clip.area = m.map(area);
        masks_.push_back(std::move(clip));
        clipDirty_ = true;
        ApplyClip();
        canvas_.Fill(items);
        masks_.pop_back();
        clipDirty_ = true;
    } else {
        canvas_.Fill(items);
    }
}

// Only glyph outlines go into the area, at the field's layout positions mapped by m; background,
// border, underlines and scrolling are left out.
void DisplayRenderer::AddEditTextArea(const core::EditTextState& state, const QTransform& m,
                                      QPainterPath& out) {
    TextFonts fonts(dict_, cache_);
    const TextLayout layout = LayOutEditText(state, fonts);
    for (const TextLine& line : layout.lines)
        for (const LaidGlyph& g : line.glyphs)
            if (g.outline)
                out.addPath((QTransform(g.scale, 0, 0, g.scale, line.x + g.x, line.baseline) * m)
                                .map(*g.outline));
}

} // namespace render
