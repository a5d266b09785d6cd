#pragma once
// Lays out and draws edit text: the runs of an EditTextState broken into lines (word wrap,
// alignment, margins, indent, leading) with glyphs from the movie's embedded fonts or from
// the system's fonts (fontconfig through Qt), plus border and background.

#include "engine/core/DisplayList.h"
#include "engine/core/EditText.h"
#include "engine/render/CharacterCache.h"

#include <QPainterPath>
#include <QRectF>

#include <vector>

namespace render {

// One character placed on a line; coordinates in twips of the text field's space.
struct LaidGlyph {
    const QPainterPath* outline = nullptr; // null for spaces and missing glyphs
    double scale = 1;                      // outline units to twips
    double x = 0;                          // pen position on the line
    double advance = 0;
    uint32_t color = 0; // 0xRRGGBB
    bool underline = false;
    char16_t character = 0;
    size_t index = 0; // in the field's text
};

struct TextLine {
    std::vector<LaidGlyph> glyphs;
    double x = 0;        // where the line starts (alignment applied)
    double baseline = 0; // y of the baseline
    double ascent = 0, descent = 0, leading = 0;
    double width = 0; // without trailing spaces
    size_t begin = 0, end = 0; // the line's characters in the field's text
};

struct TextLayout {
    std::vector<TextLine> lines;
    QRectF bounds;                        // the field's box after autoSize, twips
    double textWidth = 0, textHeight = 0; // twips
};

// Font outlines and advances for edit text; keeps the system fonts it opened.
class TextFonts {
public:
    TextFonts(const core::Dictionary& dict, CharacterCache& cache);

    struct Glyph {
        const QPainterPath* outline = nullptr;
        double scale = 0;   // outline units to twips
        double advance = 0; // twips
    };
    struct Metrics {
        double ascent = 0, descent = 0; // twips
    };
    // size in pixels; embedded: only the movie's fonts.
    Glyph Find(const core::TextFormat& format, bool embedded, char16_t c, Metrics& metrics);

private:
    const swf::DefineFont* EmbeddedFont(const core::TextFormat& format, char16_t c, uint16_t& id);

    CharacterCache& cache_;
    std::vector<std::pair<uint16_t, const swf::DefineFont*>> embedded_; // with glyphs
};

TextLayout LayOutEditText(const core::EditTextState& state, TextFonts& fonts);

// Installed families that stand for Flash's device fonts. An empty entry keeps the system's
// generic family (fontconfig's sans-serif, serif, monospace). With `onlyListed`, a font name
// that is none of `installed` shows in the serif face (or the sans one when no serif is set),
// as Flash shows a device font the system lacks.
struct DeviceFontFamilies {
    QString sans, serif, typewriter;
    std::vector<QString> installed;
    bool onlyListed = false;
};
void SetDeviceFontFamilies(const DeviceFontFamilies& families);

} // namespace render
