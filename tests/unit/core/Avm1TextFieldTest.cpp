// Text field measurement and autoSize as scripts see them, without a movie.

#include "engine/core/DisplayList.h"
#include "engine/core/EditText.h"
#include "engine/core/TextMeasure.h"

#include <gtest/gtest.h>

namespace {

// Builds an empty field whose horizontal bounds run from 1000 to 1000 plus width, with the given
// text.
core::EditTextState Field(const char* text, int32_t width) {
    core::EditTextState s = core::EditTextState::Empty();
    s.bounds = {1000, 1000 + width, 0, 400};
    s.SetText(text);
    return s;
}

TEST(Avm1TextField, AutoSizeKeepsTheAnchoredEdge) {
    const core::Dictionary dict;
    struct Case {
        core::AutoSize side;
        bool keepsLeft, keepsRight;
    };
    // Each case pairs an autoSize side with which original edge, 1000 on the left or 5000 on the
    // right, must survive the shrink.
    for (Case c :
         {Case{core::AutoSize::Left, true, false}, Case{core::AutoSize::Right, false, true},
          Case{core::AutoSize::Center, false, false}}) {
        // Four narrow glyphs in a 4000-wide field, so autoSize has to shrink the width.
        core::EditTextState s = Field("iiii", 4000);
        s.autoSize = c.side;
        core::ApplyAutoSize(s, dict);
        const int32_t width = s.bounds.xMax - s.bounds.xMin;
        EXPECT_LT(width, 4000);
        EXPECT_EQ(s.bounds.xMin == 1000, c.keepsLeft);
        EXPECT_EQ(s.bounds.xMax == 5000, c.keepsRight);
        if (c.side == core::AutoSize::Center) {
            // Centered sizing keeps the midpoint of the original 1000 to 5000 span at 3000.
            EXPECT_NEAR((s.bounds.xMin + s.bounds.xMax) / 2.0, 3000, 1);
        }
        // Text plus the two-pixel gutters on each side.
        const double text = core::MeasureText(s, dict).textWidth;
        EXPECT_NEAR(width, text + 2 * core::kTextGutter, 1);
    }
}

TEST(Avm1TextField, WordWrapBreaksAtSpacesAndStacksLineHeights) {
    const core::Dictionary dict;
    // A 1000-wide field is too narrow for the three words on one line once wrapping is on.
    core::EditTextState s = Field("aaaa bbbb cccc", 1000);
    core::TextMeasurement one = core::MeasureText(s, dict);
    ASSERT_EQ(one.lines.size(), 1u);
    s.wordWrap = true;
    core::TextMeasurement wrapped = core::MeasureText(s, dict);
    ASSERT_EQ(wrapped.lines.size(), 3u);
    // The second line starts at index 5, just after "aaaa ".
    EXPECT_EQ(wrapped.lines[1].begin, 5u);
    EXPECT_DOUBLE_EQ(wrapped.textHeight, 3 * one.textHeight);
    EXPECT_LT(wrapped.textWidth, one.textWidth);
}

TEST(Avm1TextField, HtmlColorsKeepTheLastSixDigits) {
    struct Case {
        const char* color;
        uint32_t expected;
    };
    // The last two colors are expected to be rejected, so 'b' keeps the outer 0x123456. "#23g45"
    // keeps only the digits before 'g'.
    for (Case c : {Case{"#23456789", 0x456789}, Case{"#  abc", 0xABC}, Case{"#23g45", 0x23},
                   Case{"202020", 0x123456}, Case{"#g10", 0x123456}}) {
        core::EditTextState s = core::EditTextState::Empty();
        s.html = true;
        s.SetHtmlText(std::string("<font color=\"#123456\">a<font color=\"") + c.color +
                      "\">b</font></font>");
        ASSERT_EQ(s.text, u"ab");
        // The range 1 to 2 covers only 'b', the inner font's character.
        EXPECT_EQ(s.FormatOf(1, 2).color, c.expected) << c.color;
    }
}

} // namespace
