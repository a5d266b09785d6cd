// The mouse and keyboard on a playing movie: a transformed button through its states and
// actions, masks in hit-tests, focus and typing into input text fields.

#include "CoreTestSupport.h"

#include "engine/core/Buttons.h"
#include "engine/core/EditText.h"
#include "engine/core/Input.h"
#include "engine/core/avm1/Runtime.h"

#include <cstring>
#include <initializer_list>

using namespace coretest;
using swftest::Writer;

namespace {

struct ButtonRec {
    uint8_t states; // 1 up, 2 over, 4 down, 8 hit test
    uint16_t characterId, depth;
    double scale = 1;
};
struct CondAction {
    uint16_t conditions;
    uint8_t key;
    Bytes actions; // without the end byte
};

Bytes Button2(uint16_t id, const std::vector<ButtonRec>& records,
              const std::vector<CondAction>& actions, bool menu = false) {
    Writer w;
    w.U16(id), w.U8(menu ? 1 : 0);
    Writer recs;
    for (const ButtonRec& r : records) {
        recs.U8(r.states), recs.U16(r.characterId), recs.U16(r.depth);
        recs.Matrix(r.scale, 0, 0, r.scale, 0, 0);
        recs.ColorTransform(std::nullopt, std::nullopt, true);
    }
    recs.U8(0);
    w.U16(actions.empty() ? 0 : uint16_t(2 + recs.bytes.size()));
    w.Append(recs.bytes);
    for (size_t i = 0; i < actions.size(); ++i) {
        const CondAction& a = actions[i];
        const bool last = i + 1 == actions.size();
        w.U16(last ? 0 : uint16_t(4 + a.actions.size() + 1));
        w.U8(uint8_t(a.conditions)), w.U8(uint8_t((a.conditions >> 8 & 1) | a.key << 1));
        w.Append(a.actions);
        w.U8(0);
    }
    return swftest::Tag(34, w.bytes);
}

// An input text field (no font: device text) of 100x20 pixels.
Bytes InputField(uint16_t id, uint16_t maxLength, const std::string& variable = "") {
    Writer w;
    w.U16(id);
    w.Rect(0, 2000, 0, 400);
    w.U8(0x02), w.U8(0x08);
    w.U16(maxLength);
    w.String(variable);
    return swftest::Tag(37, w.bytes);
}

// Push the strings, then SetVariable.
Bytes SetVariable(const std::string& name, const std::string& value) {
    Bytes push{0x96, 0, 0};
    for (const std::string& s : {name, value}) {
        push.push_back(0);
        push.insert(push.end(), s.begin(), s.end());
        push.push_back(0);
    }
    push[1] = uint8_t(push.size() - 3);
    push.push_back(0x1D);
    return push;
}

const core::ButtonInstance& ButtonAt(const core::Movie& movie, uint16_t depth) {
    const core::DisplayObject* obj = At(movie.Root(), depth);
    EXPECT_TRUE(obj && obj->button);
    return *obj->button;
}

uint16_t ShownCharacter(const core::Movie& movie, uint16_t depth) {
    const auto& children = ButtonAt(movie, depth).children;
    return children.empty() ? 0 : children.begin()->second.characterId;
}

std::string FieldText(const core::Movie& movie, uint16_t depth) {
    const core::DisplayObject* obj = At(movie.Root(), depth);
    EXPECT_TRUE(obj && obj->editText);
    return obj && obj->editText ? obj->editText->Text() : "";
}

constexpr uint8_t kStopSounds = 0x09, kToggleQuality = 0x08;

} // namespace

TEST(Input, TransformedButtonGoesThroughItsStates) {
    namespace C = swf::ButtonCondition;
    // Up, over and down show squares 1, 2, 3; the hit area is square 1 at twice its size, and
    // the button itself is placed at twice its size 1000 twips to the right: it covers
    // x 1000..1400, y 0..400 of the stage.
    auto movie = MakeMovie(
        {Square(1), Square(2), Square(3),
         Button2(10, {{1, 1, 1}, {2, 2, 1}, {4, 3, 1}, {8, 1, 2, 2.0}},
                 {{C::OverUpToOverDown, 0, {kStopSounds}},
                  {C::OverDownToOverUp, 0, {kToggleQuality}},
                  {C::OutDownToIdle, 0, ActGoto(1)},
                  {0, 'a', {kStopSounds}}}),
         swftest::PlaceObject2(
             {.depth = 1, .characterId = 10, .matrix = std::array<double, 6>{2, 0, 0, 2, 1000, 0}}),
         Actions({ActStop()}), swftest::ShowFrame(), swftest::ShowFrame()},
        2);
    ASSERT_TRUE(movie);
    EXPECT_EQ(ShownCharacter(*movie, 1), 1);

    movie->MouseMove(500, 100); // left of it
    EXPECT_FALSE(movie->CursorIsHand());
    movie->MouseMove(1390, 390); // the far corner, reached only through both scales
    EXPECT_EQ(ShownCharacter(*movie, 1), 2);
    EXPECT_TRUE(movie->CursorIsHand());
    movie->MouseMove(1410, 100);
    EXPECT_EQ(ShownCharacter(*movie, 1), 1);
    EXPECT_FALSE(movie->CursorIsHand());

    // Press and release on it: press, then release actions.
    movie->MouseMove(1100, 100);
    movie->MouseDown();
    EXPECT_EQ(ShownCharacter(*movie, 1), 3);
    EXPECT_EQ(movie->StopSoundsCount(), 1u);
    movie->MouseUp();
    EXPECT_EQ(ShownCharacter(*movie, 1), 2);
    EXPECT_TRUE(movie->QualityToggled());

    // Pressed, dragged off (shows over) and released outside.
    movie->MouseDown();
    EXPECT_EQ(movie->StopSoundsCount(), 2u);
    movie->MouseMove(3000, 3000);
    EXPECT_EQ(ButtonAt(*movie, 1).phase, core::ButtonPhase::OutDown);
    EXPECT_EQ(ShownCharacter(*movie, 1), 2);
    movie->MouseUp();
    EXPECT_EQ(ButtonAt(*movie, 1).phase, core::ButtonPhase::Idle);
    EXPECT_EQ(ShownCharacter(*movie, 1), 1);
    EXPECT_TRUE(movie->QualityToggled()); // no release action this time
    EXPECT_EQ(movie->CurrentFrame(), 1u); // releaseOutside's goto

    // A key condition runs wherever the pointer is.
    movie->KeyDown('A', 'a');
    EXPECT_EQ(movie->StopSoundsCount(), 3u);
    EXPECT_TRUE(movie->Input().keys.IsDown('A'));
    movie->KeyUp('A', 'a');
    EXPECT_FALSE(movie->Input().keys.IsDown('A'));
}

TEST(Input, MasksAndHigherObjectsDecideWhatIsHit) {
    // Button 10 covers 0..100 twips; a mask at depth 1 covers only the left half of it. At
    // depth 5 a plain square lies over a second button: shapes do not take the mouse, so
    // the button below still gets it, as in Flash Player's AVM1 movies.
    swftest::ShapeBuilder half(1);
    half.Fill({0, 0, 0}).Rectangle(0, 0, 50, 100);
    auto movie = MakeMovie({Square(1), half.Tag(2), Button2(10, {{1 | 8, 1, 1}}, {}),
                            swftest::PlaceObject2({.depth = 1, .characterId = 2, .clipDepth = 3}),
                            PlaceAt(2, 10), PlaceAt(4, 10, 1000), PlaceAt(5, 1, 1000),
                            swftest::ShowFrame()});
    ASSERT_TRUE(movie);
    movie->MouseMove(20, 50);
    EXPECT_TRUE(movie->CursorIsHand());
    movie->MouseMove(80, 50); // on the button, but outside its mask
    EXPECT_FALSE(movie->CursorIsHand());
    movie->MouseMove(1050, 50); // under the square above it
    EXPECT_TRUE(movie->CursorIsHand());
}

TEST(Input, TypingGoesToTheFocusedField) {
    auto movie = MakeMovie(
        {InputField(1, 5), InputField(2, 0), PlaceAt(1, 1),
         swftest::PlaceObject2(
             {.depth = 2, .characterId = 2, .matrix = std::array<double, 6>{1, 0, 0, 1, 0, 1000}}),
         swftest::ShowFrame()});
    ASSERT_TRUE(movie);
    movie->TextInput('x'); // nothing has focus yet
    EXPECT_EQ(FieldText(*movie, 1), "");

    movie->MouseMove(100, 100);
    movie->MouseDown();
    movie->MouseUp();
    for (char c : std::string("ab"))
        movie->TextInput(c);
    EXPECT_EQ(FieldText(*movie, 1), "ab");
    movie->TextKey(8); // Backspace
    EXPECT_EQ(FieldText(*movie, 1), "a");
    movie->TextInput('\r'); // a single-line field takes no line break
    for (char32_t c : std::u32string(U"bcdéfg"))
        movie->TextInput(c);
    EXPECT_EQ(FieldText(*movie, 1), "abcdé"); // maxChars 5
    movie->TextKey(37), movie->TextKey(46);   // Left, Delete: the last character goes
    EXPECT_EQ(FieldText(*movie, 1), "abcd");

    // Tab moves the focus to the field below.
    movie->KeyDown(9, 9);
    movie->KeyUp(9, 9);
    movie->TextInput('z');
    EXPECT_EQ(FieldText(*movie, 2), "z");
    EXPECT_EQ(FieldText(*movie, 1), "abcd");

    // Clicking elsewhere takes the focus away.
    movie->MouseMove(5000, 5000);
    movie->MouseDown();
    movie->TextInput('q');
    EXPECT_EQ(FieldText(*movie, 2), "z");
}

TEST(Input, TabOrderFollowsSlopedLinesAndSkipsTies) {
    // Tab order goes by 6y + x of each field's top left corner: the field a little lower but
    // far to the left comes first, and of two fields on one such line only the one drawn
    // first takes part.
    auto placeAt = [](uint16_t depth, uint16_t id, double x, double y) {
        return swftest::PlaceObject2({.depth = depth,
                                      .characterId = id,
                                      .matrix = std::array<double, 6>{1, 0, 0, 1, x, y}});
    };
    auto movie = MakeMovie({InputField(1, 0), placeAt(1, 1, 1000, 0), placeAt(2, 1, 0, 150),
                            placeAt(3, 1, 400, 100), swftest::ShowFrame()});
    ASSERT_TRUE(movie);
    auto focusedDepth = [&]() -> int {
        const auto& focus = movie->Input().focus;
        for (uint16_t depth : {1, 2, 3})
            if (focus && At(movie->Root(), depth)->instanceId == focus->objectId)
                return depth;
        return 0;
    };
    EXPECT_EQ(focusedDepth(), 0);
    int seen[4] = {};
    for (int expected : {2, 1, 2, 1}) {
        movie->KeyDown(9, 9);
        movie->KeyUp(9, 9);
        EXPECT_EQ(focusedDepth(), expected);
        ++seen[focusedDepth()];
    }
    EXPECT_EQ(seen[3], 0);
    // Shift+Tab goes back.
    movie->KeyDown(16, 0);
    movie->KeyDown(9, 9);
    EXPECT_EQ(focusedDepth(), 2);
    // A click away takes the focus and the highlight with it.
    movie->MouseMove(9000, 9000);
    movie->MouseDown();
    EXPECT_EQ(focusedDepth(), 0);
    EXPECT_EQ(movie->Input().highlight, core::InputState::Highlight::Inactive);
}

TEST(Input, ButtonKeyCodes) {
    const struct {
        int keyCode, charCode, expected;
    } cases[] = {
        {37, 0, 1}, {39, 0, 2},   {36, 0, 3},     {35, 0, 4},     {45, 0, 5},     {46, 127, 6},
        {8, 8, 8},  {13, 13, 13}, {38, 0, 14},    {40, 0, 15},    {33, 0, 16},    {34, 0, 17},
        {9, 9, 18}, {27, 27, 19}, {65, 'a', 'a'}, {65, 'A', 'A'}, {32, ' ', ' '}, {16, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(core::ButtonKeyCode(c.keyCode, c.charCode), c.expected) << c.keyCode;
}

TEST(Input, BoundFieldsFollowTheirVariable) {
    auto movie = MakeMovie({InputField(1, 0, "v"), PlaceAt(1, 1), swftest::ShowFrame(),
                            Actions({SetVariable("v", "hi")}), swftest::ShowFrame()},
                           2);
    ASSERT_TRUE(movie);
    EXPECT_EQ(FieldText(*movie, 1), "");
    movie->NextFrame();
    EXPECT_EQ(FieldText(*movie, 1), "hi");
    // Typing writes the variable back.
    movie->MouseMove(100, 100);
    movie->MouseDown();
    movie->TextInput('!');
    EXPECT_EQ(FieldText(*movie, 1), "hi!");
    EXPECT_EQ(movie->ReadVariable(movie->Root(), "v"), std::optional<std::string>("hi!"));
}

TEST(Input, SpritesOfButtonStatesPlayOncePerTickAndRestartWhenShownAgain) {
    // Sprite 5 (up and over) counts its frames into _root.n and holds sprite 7 of five
    // frames; sprite 6 shows while down. The root holds button "b" and stops.
    Bytes count = ActWithString(0x96, std::string("\0_root.n", 8));
    count.insert(count.end(), {0x96, 9, 0, 0});
    for (char c : std::string("_root.n"))
        count.push_back(uint8_t(c));
    count.insert(count.end(), {0, 0x1C, 0x96, 5, 0, 7, 1, 0, 0, 0, 0x47, 0x1D});
    std::vector<Bytes> frames{PlaceAt(1, 7)};
    for (int i = 0; i < 5; ++i) {
        frames.push_back(Actions({count}));
        frames.push_back(swftest::ShowFrame());
    }
    auto movie = MakeMovie(
        {Square(1),
         swftest::DefineSprite(7, 5, std::vector<Bytes>(5, swftest::ShowFrame())),
         swftest::DefineSprite(5, 5, frames),
         swftest::DefineSprite(6, 2, {PlaceAt(1, 1), swftest::ShowFrame(), swftest::ShowFrame()}),
         Button2(10, {{1 | 2, 5, 1}, {4, 6, 2}, {8, 1, 3, 20.0}}, {}),
         swftest::PlaceObject2({.depth = 1, .characterId = 10, .name = std::string("b")}),
         Actions({ActStop()}), swftest::ShowFrame()},
        1);
    ASSERT_TRUE(movie);
    auto child = [&](uint16_t depth) -> const core::Timeline* {
        const auto& children = ButtonAt(*movie, 1).children;
        auto it = children.find(depth);
        return it == children.end() ? nullptr : it->second.sprite.get();
    };
    auto n = [&] { return movie->ReadVariable(movie->Root(), "n").value_or(""); };
    ASSERT_TRUE(child(1));
    const core::Timeline* first = child(1);
    EXPECT_EQ(n(), "1");
    movie->NextFrame();
    movie->NextFrame();
    EXPECT_EQ(child(1)->CurrentFrame(), 2u) << "one frame a tick";
    const core::DisplayObject* inner = At(*child(1), 1);
    ASSERT_TRUE(inner && inner->sprite);
    EXPECT_EQ(inner->sprite->CurrentFrame(), 2u) << "a sprite inside plays once a tick too";
    EXPECT_EQ(n(), "3");
    core::avm1::Runtime& rt = movie->Script();
    const std::string path = rt.TargetPath(*const_cast<core::Timeline*>(first));
    EXPECT_TRUE(path.starts_with("_level0.b.instance")) << path;

    // Over shows the same sprite at the same depth: it plays on.
    movie->MouseMove(100, 100);
    EXPECT_EQ(child(1), first);
    movie->NextFrame();
    EXPECT_EQ(child(1)->CurrentFrame(), 3u);
    // Down shows only sprite 6, from its first frame; back to over, sprite 5 starts again.
    movie->MouseDown();
    EXPECT_EQ(child(1), nullptr);
    ASSERT_TRUE(child(2));
    EXPECT_EQ(child(2)->CurrentFrame(), 0u);
    movie->NextFrame();
    EXPECT_EQ(child(2)->CurrentFrame(), 1u);
    movie->MouseUp();
    ASSERT_TRUE(child(1));
    EXPECT_EQ(child(1)->CurrentFrame(), 0u);
    EXPECT_EQ(child(2), nullptr);
}

TEST(Input, WhatEndsTheFocusHighlight) {
    // A button tabbed to shows its highlight; from SWF 9 on only a press ends it, before that
    // any move, press or release of the left button and the right button too.
    enum class Event { Move, LeftDown, LeftUp, Right, Middle };
    const struct {
        uint8_t version;
        Event event;
        bool shown;
    } cases[] = {
        {8, Event::Move, false},   {8, Event::LeftDown, false}, {8, Event::LeftUp, false},
        {8, Event::Right, false},  {8, Event::Middle, true},    {9, Event::Move, true},
        {9, Event::LeftDown, false}, {9, Event::LeftUp, true},  {9, Event::Right, true},
        {9, Event::Middle, true},
    };
    for (const auto& c : cases) {
        swftest::MovieOptions options;
        options.version = c.version;
        auto movie = LoadMovie(swftest::Movie(
            options, {Square(1), Button2(10, {{1 | 8, 1, 1}}, {}), PlaceAt(1, 10, 1000),
                      swftest::ShowFrame()}));
        ASSERT_TRUE(movie);
        for (int round = 0; round < 2; ++round) { // tabbing back to it shows it again
            movie->KeyDown(9, 9);
            movie->KeyUp(9, 9);
            ASSERT_EQ(movie->Input().highlight, core::InputState::Highlight::Visible);
            switch (c.event) {
            case Event::Move:
                movie->MouseMove(9000 + round, 9000);
                break;
            case Event::LeftDown:
                movie->MouseMove(9000, 9000);
                movie->Input().highlight = core::InputState::Highlight::Visible;
                movie->MouseDown();
                movie->MouseUp();
                break;
            case Event::LeftUp:
                movie->MouseUp();
                break;
            case Event::Right:
            case Event::Middle:
                movie->OtherMouseButton(c.event == Event::Middle);
                break;
            }
            EXPECT_EQ(movie->Input().highlight == core::InputState::Highlight::Visible, c.shown)
                << int(c.version) << " " << int(c.event) << " " << round;
        }
    }
}

TEST(Input, WheelScrollsTheMultilineFieldUnderThePointer) {
    // Fields of 100x20 pixels showing one line of three; the second is single-line.
    auto field = [](uint16_t id, bool multiline) {
        Writer w;
        w.U16(id);
        w.Rect(0, 2000, 0, 400);
        w.U8(0x80 | (multiline ? 0x20 : 0)), w.U8(0);
        w.String("");
        w.String("one\rtwo\rthree");
        return swftest::Tag(37, w.bytes);
    };
    auto movie = MakeMovie(
        {field(1, true), field(2, false), PlaceAt(1, 1),
         swftest::PlaceObject2(
             {.depth = 2, .characterId = 2, .matrix = std::array<double, 6>{1, 0, 0, 1, 0, 1000}}),
         swftest::ShowFrame()});
    ASSERT_TRUE(movie);
    auto scroll = [&](uint16_t depth) { return At(movie->Root(), depth)->editText->scroll; };
    const struct {
        double y;  // pointer, twips
        int delta; // lines, positive up
        int first, second;
    } steps[] = {
        {5000, -1, 1, 1}, // over nothing
        {100, -1, 2, 1},  {100, -5, 3, 1}, // no further than the last line
        {100, 1, 2, 1},   {100, 9, 1, 1},
        {1100, -1, 1, 1}, // a single-line field does not scroll
    };
    for (const auto& s : steps) {
        movie->MouseMove(100, s.y);
        movie->MouseWheel(s.delta);
        EXPECT_EQ(scroll(1), s.first) << s.y << " " << s.delta;
        EXPECT_EQ(scroll(2), s.second) << s.y << " " << s.delta;
    }
}

namespace {

// A dynamic field with a layout (indent in twips), an optional initial text and a variable.
Bytes LaidOutField(uint16_t id, int16_t indent, const std::string& variable,
                   const std::optional<std::string>& text) {
    Writer w;
    w.U16(id);
    w.Rect(0, 2000, 0, 400);
    w.U8(text ? 0x80 : 0x00), w.U8(0x20); // HasText; HasLayout
    w.U8(0);                              // align left
    w.U16(0), w.U16(0), w.U16(uint16_t(indent)), w.U16(0);
    w.String(variable);
    if (text)
        w.String(*text);
    return swftest::Tag(37, w.bytes);
}

Bytes PushStrings(std::initializer_list<const char*> values) {
    Bytes push{0x96, 0, 0};
    for (std::string v : values) {
        push.push_back(0);
        push.insert(push.end(), v.begin(), v.end());
        push.push_back(0);
    }
    push[1] = uint8_t(push.size() - 3);
    return push;
}

// CSMTextSettings: advanced anti-aliasing, sub-pixel grid fitting, thickness, sharpness.
Bytes TextSettings(uint16_t id, float thickness, float sharpness) {
    Writer w;
    w.U16(id);
    w.U8(1 << 6 | 2 << 3);
    uint32_t bits[2];
    std::memcpy(&bits[0], &thickness, 4);
    std::memcpy(&bits[1], &sharpness, 4);
    w.U32(bits[0]), w.U32(bits[1]);
    w.U8(0);
    return swftest::Tag(74, w.bytes);
}

} // namespace

TEST(Input, FieldDefinitionsGiveWholePixelsAndRenderingSettings) {
    // The indent is signed; the format holds whole pixels.
    struct Case {
        int16_t twips;
        double pixels;
    };
    for (Case c : {Case{32767, 1638}, Case{-32768, -1638}, Case{-200, -10}, Case{30, 2}}) {
        auto movie = MakeMovie({LaidOutField(1, c.twips, "", "a"), PlaceAt(1, 1),
                                swftest::ShowFrame()});
        ASSERT_TRUE(movie);
        const core::DisplayObject* obj = At(movie->Root(), 1);
        ASSERT_TRUE(obj && obj->editText);
        EXPECT_EQ(obj->editText->newFormat.indent, c.pixels) << c.twips;
        EXPECT_EQ(obj->editText->antiAliasType, "normal");
    }
    auto movie = MakeMovie({LaidOutField(1, 0, "", "a"), TextSettings(1, 250.5f, -500),
                            PlaceAt(1, 1), swftest::ShowFrame()});
    ASSERT_TRUE(movie);
    const core::DisplayObject* obj = At(movie->Root(), 1);
    ASSERT_TRUE(obj && obj->editText);
    EXPECT_EQ(obj->editText->antiAliasType, "advanced");
    EXPECT_EQ(obj->editText->gridFitType, "subpixel");
    EXPECT_EQ(obj->editText->thickness, 250.5);
    EXPECT_EQ(obj->editText->sharpness, -500);
}

TEST(Input, UnsetVariablesTakeTheDefinedTextOnly) {
    // Placed: a field with text sets its unset variable; one without text leaves it unset.
    // Bound again by a script, the field gives the text it was defined with, not its own.
    Bytes rebind;
    for (const char* member : {"text", "variable"}) {
        // f[member] = value: Push "f", GetVariable, Push member and value, SetMember.
        Bytes step = PushStrings({"f"});
        step.push_back(0x1C);
        Bytes rest = PushStrings({member, member == std::string("text") ? "typed" : "w"});
        step.insert(step.end(), rest.begin(), rest.end());
        step.push_back(0x4F);
        rebind.insert(rebind.end(), step.begin(), step.end());
    }
    auto movie = MakeMovie({LaidOutField(1, 0, "v", "Hello"), LaidOutField(2, 0, "e", ""),
                            PlaceAt(1, 1, 0, "f"), PlaceAt(2, 2), swftest::ShowFrame(),
                            swftest::DoAction(rebind), swftest::ShowFrame()},
                           2);
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->ReadVariable(movie->Root(), "v"), std::optional<std::string>("Hello"));
    EXPECT_EQ(movie->ReadVariable(movie->Root(), "e"), std::nullopt);
    movie->NextFrame();
    EXPECT_EQ(movie->ReadVariable(movie->Root(), "w"), std::optional<std::string>("Hello"));
    EXPECT_EQ(FieldText(*movie, 1), "Hello");
}
