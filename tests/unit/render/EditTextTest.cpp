// Edit text: the HTML subset read into runs and written back, edits keeping the runs whole,
// line breaking and alignment with an embedded font, and the field drawn.

#include "RenderTestSupport.h"

#include "engine/core/EditText.h"
#include "engine/render/EditTextRender.h"

#include <gtest/gtest.h>

using namespace rendertest;

namespace {

core::EditTextState Field() {
    core::EditTextState s;
    s.newFormat = core::DefaultFormat(swf::DefineEditText{}, core::Dictionary{});
    s.newFormat.font = "Arial";
    s.newFormat.size = 12;
    return s;
}

// A font "Test" of two glyphs, 'a' (a square filling the lower half of the EM) and ' ',
// each half an EM wide.
swf::DefineFont TestFont() {
    swf::DefineFont font;
    font.version = 2;
    font.name = "Test";
    std::vector<swf::ShapeRecord> square = {Style({}, 1)};
    AddRect(square, 0, -512, 512, 512);
    font.glyphs = {square, {}};
    font.codes = {'a', ' '};
    font.hasLayout = true;
    font.ascent = 800;
    font.descent = 200;
    font.advances = {512, 512};
    return font;
}

// A 100x50 pixel field at 20 px in the test font, blue on the default white.
core::EditTextState EmbeddedField(const core::Dictionary& dict, uint8_t align, bool wrap) {
    swf::DefineEditText def;
    def.bounds = {0, 2000, 0, 1000};
    def.fontId = 1;
    def.fontHeight = 400;
    def.textColor = swf::Rgba{0, 0, 255, 255};
    def.hasLayout = true;
    def.align = align;
    def.wordWrap = wrap;
    def.multiline = true;
    def.useOutlines = true;
    return core::EditTextState::FromDefinition(def, dict, 8);
}

} // namespace

TEST(EditTextHtml, SubsetReadsIntoTextAndRuns) {
    const struct {
        const char* html;
        std::u16string text;
    } cases[] = {
        {"<p>a</p><p>b</p>", u"a\rb"},
        {"a<br>b<BR/>c", u"a\rb\rc"},
        {"&lt;&amp;&gt;&quot;&apos;&#65;&#x42;&nbsp;", u"<&>\"'AB\u00A0"},
        {"a &bogus; &", u"a &bogus; &"},
        {"<b>x</b><blink>y</blink>", u"xy"},
        {"unclosed <b>bold", u"unclosed bold"},
        {"<li>one</li><li>two</li>", u"one\rtwo"},
        {"<p align='center'><font size=\"20\">t</font></p>", u"t"},
        {"<textformat leading='3'><p>t</p></textformat>", u"t"},
        {"<font face=\"Arial\"", u""}, // a tag cut short
    };
    for (const auto& c : cases) {
        core::EditTextState s = Field();
        s.SetHtmlText(c.html);
        EXPECT_EQ(s.text, c.text) << c.html;
        // Runs tile the text.
        size_t at = 0;
        for (const core::TextRun& run : s.runs) {
            EXPECT_EQ(run.begin, at) << c.html;
            at = run.end;
        }
        EXPECT_EQ(at, s.text.size()) << c.html;
    }

    const struct {
        const char* html;
        size_t index;
        std::function<bool(const core::TextFormat&)> check;
        const char* what;
    } formats[] = {
        {"<b>x</b>y", 0, [](auto& f) { return f.bold == true; }, "bold"},
        {"<b>x</b>y", 1, [](auto& f) { return f.bold == false; }, "bold ends"},
        {"<i><u>z</u></i>", 0, [](auto& f) { return f.italic == true && f.underline == true; },
         "italic underline"},
        {"<font color='#FF0000' face=Times size='+2'>r</font>", 0,
         [](auto& f) { return f.color == 0xFF0000u && f.font == "Times" && f.size == 14.0; },
         "font"},
        {"<p align='center'>c</p>", 0, [](auto& f) { return f.align == core::TextAlign::Center; },
         "align"},
        {"<a href='http://x/' target='_blank'>l</a>", 0,
         [](auto& f) { return f.url == "http://x/" && f.target == "_blank"; }, "link"},
        {"<textformat leftmargin='5' indent='2' leading='3'>t</textformat>", 0,
         [](auto& f) { return f.leftMargin == 5.0 && f.indent == 2.0 && f.leading == 3.0; },
         "textformat"},
        {"<li>i</li>", 0, [](auto& f) { return f.bullet == true; }, "bullet"},
    };
    for (const auto& c : formats) {
        core::EditTextState s = Field();
        s.SetHtmlText(c.html);
        EXPECT_TRUE(c.check(s.FormatOf(c.index, c.index + 1))) << c.what;
    }
}

TEST(EditTextHtml, WrittenBackAsFlashDoes) {
    core::EditTextState s = Field();
    s.SetText("a\nb<");
    EXPECT_EQ(s.text, u"a\rb<");
    EXPECT_EQ(s.HtmlText(), "<P ALIGN=\"LEFT\"><FONT FACE=\"Arial\" SIZE=\"12\" COLOR=\"#000000\" "
                            "LETTERSPACING=\"0\" KERNING=\"0\">a</FONT></P><P ALIGN=\"LEFT\"><FONT "
                            "FACE=\"Arial\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" "
                            "KERNING=\"0\">b&lt;</FONT></P>");
    // What is written back reads in to the same text and formats.
    s.SetHtmlText("<p align='right'><b>bo</b>ld</p><p><font color='#00FF00'>g</font></p>");
    core::EditTextState again = Field();
    again.SetHtmlText(s.HtmlText());
    EXPECT_EQ(again.text, s.text);
    ASSERT_EQ(again.runs.size(), s.runs.size());
    for (size_t i = 0; i < s.runs.size(); ++i)
        EXPECT_EQ(again.runs[i].format, s.runs[i].format) << i;
}

TEST(EditTextEdits, FormatsAndReplacementsKeepRunsWhole) {
    core::EditTextState s = Field();
    s.SetText("hello world");
    core::TextFormat bold;
    bold.bold = true;
    s.SetFormat(0, 5, bold);
    EXPECT_EQ(s.FormatOf(0, 5).bold, true);
    EXPECT_FALSE(s.FormatOf(0, 11).bold.has_value()); // mixed
    EXPECT_EQ(s.FormatOf(0, 11).font, "Arial");       // the same everywhere

    s.Replace(5, 6, u"__"); // "hello__world": the new text takes the format before it
    EXPECT_EQ(s.Text(), "hello__world");
    EXPECT_EQ(s.FormatOf(5, 7).bold, true);
    EXPECT_EQ(s.FormatOf(7, 12).bold, false);
    s.Replace(0, 12, u""); // everything gone
    EXPECT_TRUE(s.text.empty());
    EXPECT_TRUE(s.runs.empty());
    s.Replace(99, 99, u"x"); // past the end: appended
    EXPECT_EQ(s.Text(), "x");

    // Paragraph fields reach the whole paragraph.
    s.SetText("one\rtwo");
    core::TextFormat centre;
    centre.align = core::TextAlign::Center;
    s.SetFormat(1, 2, centre);
    EXPECT_EQ(s.FormatOf(0, 4).align, core::TextAlign::Center);
    EXPECT_EQ(s.FormatOf(4, 7).align, core::TextAlign::Left);
}

TEST(EditTextLayout, WrapsAndAligns) {
    core::Dictionary dict;
    dict.Add(1, TestFont());
    render::CharacterCache cache;
    cache.Bind(&dict);
    render::TextFonts fonts(dict, cache);
    // Glyphs are 10 px wide at 20 px; the field has 96 px inside its 2 px gutters.
    const struct {
        uint8_t align;
        bool wrap;
        size_t lines;
        double firstX, lastX; // twips
    } cases[] = {
        {0, false, 1, 40, 40},
        {0, true, 2, 40, 40},
        {1, true, 2, 40 + 1920 - 1800, 40 + 1920 - 800},
        {2, true, 2, 40 + (1920 - 1800) / 2.0, 40 + (1920 - 800) / 2.0},
    };
    for (const auto& c : cases) {
        core::EditTextState s = EmbeddedField(dict, c.align, c.wrap);
        s.SetText("aaaa aaaa aaaa");
        const render::TextLayout layout = render::LayOutEditText(s, fonts);
        ASSERT_EQ(layout.lines.size(), c.lines) << int(c.align) << c.wrap;
        EXPECT_DOUBLE_EQ(layout.lines.front().x, c.firstX) << int(c.align);
        EXPECT_DOUBLE_EQ(layout.lines.back().x, c.lastX) << int(c.align);
        EXPECT_DOUBLE_EQ(layout.lines.front().baseline, 40 + 400 * 800 / 1024.0);
        if (c.wrap) {
            EXPECT_DOUBLE_EQ(layout.lines.front().width, 1800); // the trailing space not counted
        }
    }

    // A word longer than the line breaks inside itself; an empty field has one line.
    core::EditTextState s = EmbeddedField(dict, 0, true);
    s.SetText(std::string(30, 'a')); // 9 glyphs a line
    EXPECT_EQ(render::LayOutEditText(s, fonts).lines.size(), 4u);
    s.SetText("");
    EXPECT_EQ(render::LayOutEditText(s, fonts).lines.size(), 1u);
}

TEST(EditTextLayout, AdvancesInWholeTwips) {
    // 500 units at 20 px are 195.3125 twips: Flash steps by 195, the fraction dropped, so
    // that long lines do not drift right. Wide advances (past 32767) are not negative.
    swf::DefineFont font = TestFont();
    font.advances = {500, 40000};
    core::Dictionary dict;
    dict.Add(1, font);
    render::CharacterCache cache;
    cache.Bind(&dict);
    render::TextFonts fonts(dict, cache);
    core::EditTextState s = EmbeddedField(dict, 0, false);
    s.SetText("aaa a");
    const render::TextLayout layout = render::LayOutEditText(s, fonts);
    ASSERT_EQ(layout.lines.size(), 1u);
    const std::vector<render::LaidGlyph>& g = layout.lines[0].glyphs;
    ASSERT_EQ(g.size(), 5u);
    const double expected[] = {0, 195, 390, 585, 585 + 15625};
    for (size_t i = 0; i < g.size(); ++i)
        EXPECT_DOUBLE_EQ(g[i].x, expected[i]) << i;
}

TEST(EditTextDraw, BorderBackgroundAndGlyphs) {
    core::Dictionary dict;
    dict.Add(1, TestFont());
    core::EditTextState s = EmbeddedField(dict, 0, false);
    s.border = s.background = true;
    s.backgroundColor = 0xFFFF00;
    s.SetText("a a");
    core::DisplayList list;
    core::DisplayObject obj = Placed(1, 2);
    obj.editText = std::make_shared<core::EditTextState>(s);
    list.emplace(1, std::move(obj));
    const QImage image = Render(dict, list, 120, 60);
    EXPECT_EQ(At(image, 0, 20), 0xFF000000u);   // border
    EXPECT_EQ(At(image, 50, 40), 0xFFFFFF00u);  // background
    EXPECT_EQ(At(image, 5, 12), 0xFF0000FFu);   // first glyph: x 2..12, y 7.6..17.6
    EXPECT_EQ(At(image, 17, 12), 0xFFFFFF00u);  // the space
    EXPECT_EQ(At(image, 25, 12), 0xFF0000FFu);  // the second glyph
    EXPECT_EQ(At(image, 110, 20), 0xFFFFFFFFu); // beyond the field
}

TEST(EditTextDraw, BoxOnWholePixelsCaretAndSelection) {
    core::Dictionary dict;
    dict.Add(1, TestFont());
    core::EditTextState s = EmbeddedField(dict, 0, false); // 100x50 px, glyphs 10 px wide
    s.border = true;
    s.editable = true;
    auto draw = [&](const core::EditTextState& state, bool focused) {
        core::DisplayList list;
        swf::Matrix m;
        m.tx = 105; // 5.25 px: the box takes the nearest whole pixels
        m.ty = 105;
        core::DisplayObject obj = Placed(1, 2, m);
        obj.instanceId = 7;
        obj.editText = std::make_shared<core::EditTextState>(state);
        list.emplace(1, std::move(obj));
        render::StageRenderer renderer;
        render::ViewOptions view;
        view.size = QSize(120, 70);
        view.quality = render::Quality::High;
        view.focusedText = focused ? 7 : 0;
        return renderer.Render(dict, list, swf::Rect{0, 2400, 0, 1400}, {255, 255, 255, 255},
                               view);
    };
    const QImage empty = draw(s, true);
    EXPECT_EQ(At(empty, 5, 30), 0xFF000000u);   // left edge, crisp
    EXPECT_EQ(At(empty, 6, 30), 0xFFFFFFFFu);
    EXPECT_EQ(At(empty, 105, 30), 0xFF000000u); // right edge just outside the box
    EXPECT_EQ(At(empty, 104, 30), 0xFFFFFFFFu);
    EXPECT_EQ(At(empty, 50, 55), 0xFF000000u);  // bottom edge
    const int corner = qRed(At(empty, 105, 55)); // half covered by the vector renderer
    EXPECT_GT(corner, 64);
    EXPECT_LT(corner, 192);
    // The caret of the empty field, in the text's colour: one whole pixel at the left
    // gutter, as tall as the line.
    EXPECT_EQ(At(empty, 7, 10), 0xFF0000FFu);
    EXPECT_EQ(At(empty, 8, 10), 0xFFFFFFFFu);
    EXPECT_EQ(At(empty, 7, 30), 0xFFFFFFFFu); // below the line
    EXPECT_EQ(At(draw(s, false), 7, 10), 0xFFFFFFFFu); // not focused: no caret
    s.editable = false;
    EXPECT_EQ(At(draw(s, true), 7, 10), 0xFFFFFFFFu); // not editable: no caret

    // A selection shows white glyphs on black while the field has focus.
    s.SetText("a a");
    s.selectionBegin = 0;
    s.selectionEnd = 1;
    const QImage selected = draw(s, true);
    EXPECT_EQ(At(selected, 12, 8), 0xFF000000u);  // above the glyph, inside the selection
    EXPECT_EQ(At(selected, 12, 18), 0xFFFFFFFFu); // the glyph itself
    EXPECT_EQ(At(selected, 32, 18), 0xFF0000FFu); // the third character, not selected
    EXPECT_EQ(At(draw(s, false), 12, 8), 0xFFFFFFFFu);
}
