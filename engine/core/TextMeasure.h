#pragma once
// Text measured as Flash Player measures it for scripts (textWidth, textHeight, scroll
// limits, autoSize, TextFormat.getTextExtent): glyph advances of the movie's embedded fonts,
// or for device fonts the advance widths of the standard faces they stand for, in whole
// pixels as the system's font renderer gives them.

#include "engine/core/EditText.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace core {

class Dictionary;

struct MeasuredLine {
    size_t begin = 0, end = 0;                   // characters of the line in the field's text
    double width = 0;                            // twips, without trailing spaces, margins included
    double ascent = 0, descent = 0, leading = 0; // twips
};

struct TextMeasurement {
    std::vector<MeasuredLine> lines;      // at least one
    double textWidth = 0, textHeight = 0; // twips
};

constexpr double kTextGutter = 40; // twips between the box and the text on every side

// The lines of a field's text as its box, wrap and margins break them.
TextMeasurement MeasureText(const EditTextState& state, const Dictionary& dict);
// One line of text in one format; ascent and descent of the font come back too.
double MeasureString(std::u16string_view text, const TextFormat& format, bool embedded,
                     const Dictionary& dict, double* ascent = nullptr, double* descent = nullptr);
// The highest `scroll` of the field: the first line of the last boxful.
int MaxScroll(const TextMeasurement& m, const EditTextState& s);
// Applies autoSize: the box takes the text's size, anchored by the autoSize side.
void ApplyAutoSize(EditTextState& state, const Dictionary& dict);

} // namespace core
