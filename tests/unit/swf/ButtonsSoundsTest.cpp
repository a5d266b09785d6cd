// Buttons, sounds, edit text and exported names.

#include "engine/swf/Decode.h"
#include "tests/support/SwfBuilder.h"

#include <gtest/gtest.h>

using namespace swftest;

// DefineButton2 body: the offset field counts from its own start, so 2 plus the record bytes lands
// on the first condition action. The first record has flags 0x01|0x02 (up and over) and a colour
// transform with alpha multiplied by 128. The second has flags 0x08 (hit test), 0x10 (a filter
// list) and 0x20 (a blend mode), then one filter of type 1: blur with both radii 2 and passes 1 in
// the top five bits. A zero byte ends the record list.
TEST(Buttons, DefineButton2RecordsAndConditionActions) {
    Writer w;
    w.U16(20), w.U8(1); // id, track as menu
    Writer records;
    records.U8(0x01 | 0x02), records.U16(3), records.U16(1), records.Matrix(1, 0, 0, 1, 40, 0);
    records.ColorTransform(std::array<int16_t, 4>{256, 256, 256, 128}, std::nullopt, true);
    records.U8(0x20 | 0x10 | 0x08), records.U16(4), records.U16(2), records.Matrix();
    records.ColorTransform(std::nullopt, std::nullopt, true);
    records.U8(1), records.U8(1), records.Fixed16(2), records.Fixed16(2), records.U8(1 << 3);
    records.U8(5); // blend mode
    records.U8(0);
    w.U16(uint16_t(2 + records.bytes.size()));
    w.Append(records.bytes);
    // On release: Play. On key 'a' (code 65 << 1): Stop. Last one has size 0.
    w.U16(6), w.U8(0x08), w.U8(0), w.U8(0x06), w.U8(0);
    // A size of 0 marks the last condition action. The key code sits above the low bit of the
    // second condition byte, hence 65 << 1. The key code is returned on its own and the conditions
    // come out as 0.
    w.U16(0), w.U8(0), w.U8(65 << 1), w.U8(0x07), w.U8(0);
    swf::DefineButton button;
    ASSERT_TRUE(swf::DecodeButton({34, 0, w.bytes}, button));
    EXPECT_EQ(button.id, 20);
    EXPECT_EQ(button.version, 2);
    EXPECT_TRUE(button.trackAsMenu);
    ASSERT_EQ(button.records.size(), 2u);
    const auto& up = button.records[0];
    EXPECT_TRUE(up.stateUp && up.stateOver && !up.stateDown && !up.stateHitTest);
    EXPECT_EQ(up.characterId, 3);
    EXPECT_EQ(up.matrix.tx, 40);
    EXPECT_EQ(up.colorTransform.aMul, 128);
    const auto& hit = button.records[1];
    EXPECT_TRUE(hit.stateHitTest);
    ASSERT_EQ(hit.filters.size(), 1u);
    EXPECT_EQ(hit.filters[0].type, swf::Filter::Type::Blur);
    EXPECT_EQ(hit.blendMode, 5);
    ASSERT_EQ(button.actions.size(), 2u);
    EXPECT_EQ(button.actions[0].conditions, swf::ButtonCondition::OverDownToOverUp);
    EXPECT_EQ(button.actions[0].actions, (Bytes{0x06, 0}));
    EXPECT_EQ(button.actions[1].keyCode, 65);
    EXPECT_EQ(button.actions[1].conditions, 0);
    EXPECT_EQ(button.actions[1].actions, (Bytes{0x07, 0}));

    // A condition action claiming to run past the tag is damage; the ones before stay.
    Bytes bad = w.bytes;
    // Each of the two actions is 6 bytes, so size - 12 is the low byte of the first action's size
    // field. A size of 60 points the next action past the end of the tag.
    bad[bad.size() - 6 - 6] = 60;
    EXPECT_FALSE(swf::DecodeButton({34, 0, bad}, button));
    EXPECT_EQ(button.records.size(), 2u);
}

// DefineButton (version 1) has no colour transforms in its records and no condition header. After
// the zero that ends the records, the bytes to the end are one action, reported under
// OverDownToOverUp.
TEST(Buttons, DefineButtonCxformAndSound) {
    Writer v1;
    v1.U16(2), v1.U8(0x08), v1.U16(9), v1.U16(1), v1.Matrix(), v1.U8(0), v1.U8(0x06), v1.U8(0);
    swf::DefineButton button;
    ASSERT_TRUE(swf::DecodeButton({7, 0, v1.bytes}, button));
    ASSERT_EQ(button.records.size(), 1u);
    EXPECT_TRUE(button.records[0].stateHitTest);
    EXPECT_EQ(button.records[0].colorTransform.aMul, 256);
    ASSERT_EQ(button.actions.size(), 1u);
    EXPECT_EQ(button.actions[0].conditions, swf::ButtonCondition::OverDownToOverUp);
    EXPECT_EQ(button.actions[0].actions, (Bytes{0x06, 0}));

    // Add terms only, without alpha: the final flag leaves the alpha term out, so the third add
    // term becomes bAdd.
    Writer cx;
    cx.U16(2), cx.ColorTransform(std::nullopt, std::array<int16_t, 4>{10, 20, 30, 0}, false);
    uint16_t id = 0;
    swf::ColorTransform transform;
    ASSERT_TRUE(swf::DecodeButtonCxform({23, 0, cx.bytes}, id, transform));
    EXPECT_EQ(id, 2);
    EXPECT_EQ(transform.bAdd, 30);

    // Four sound slots after the button id. A sound id of 0 has no sound info after it. Slot 2 has
    // info flag 0x04 (loop count 3). Slot 4 has 0x20 (sync stop).
    Writer sound;
    sound.U16(2), sound.U16(0), sound.U16(5), sound.U8(0x04), sound.U16(3), sound.U16(0);
    sound.U16(6), sound.U8(0x20);
    swf::DefineButtonSound sounds;
    ASSERT_TRUE(swf::DecodeButtonSound({17, 0, sound.bytes}, sounds));
    EXPECT_EQ(sounds.overUpToIdle.soundId, 0);
    EXPECT_EQ(sounds.idleToOverUp.soundId, 5);
    EXPECT_EQ(sounds.idleToOverUp.info.loopCount, 3);
    EXPECT_EQ(sounds.overDownToOverUp.soundId, 6);
    EXPECT_TRUE(sounds.overDownToOverUp.info.syncStop);
}

// Packed flags: format 2 in the top four bits, rate 3 in bits 2 and 3, 0x02 for 16-bit, 0x01 for
// stereo.
TEST(Sounds, SoundTagsAndSoundInfo) {
    Writer def;
    def.U16(8), def.U8(2 << 4 | 3 << 2 | 0x02 | 0x01), def.U32(44100), def.Append({1, 2, 3});
    swf::DefineSound sound;
    ASSERT_TRUE(swf::DecodeSound({14, 0, def.bytes}, sound));
    EXPECT_EQ(sound.id, 8);
    EXPECT_EQ(sound.format, 2);
    EXPECT_EQ(sound.rate, 3);
    EXPECT_TRUE(sound.is16Bit && sound.stereo);
    EXPECT_EQ(sound.sampleCount, 44100u);
    EXPECT_EQ(sound.data, (Bytes{1, 2, 3}));

    // The flags ask for, in this order: in point, out point, loops, an envelope (0x08) and no
    // multiple (0x10). Each of the 2 envelope points is a 32-bit position and two 16-bit levels,
    // so dropping one byte cuts the last point short.
    Writer start;
    start.U16(8), start.U8(0x10 | 0x08 | 0x04 | 0x02 | 0x01);
    start.U32(100), start.U32(900), start.U16(4), start.U8(2);
    start.U32(0), start.U16(32768), start.U16(0), start.U32(500), start.U16(0), start.U16(32768);
    swf::StartSound s;
    ASSERT_TRUE(swf::DecodeStartSound({15, 0, start.bytes}, s));
    EXPECT_EQ(s.soundId, 8);
    EXPECT_TRUE(s.info.syncNoMultiple);
    EXPECT_EQ(s.info.inPoint, 100u);
    EXPECT_EQ(s.info.outPoint, 900u);
    EXPECT_EQ(s.info.loopCount, 4);
    ASSERT_EQ(s.info.envelope.size(), 2u);
    EXPECT_EQ(s.info.envelope[1].position44, 500u);
    EXPECT_EQ(s.info.envelope[1].rightLevel, 32768);
    start.bytes.pop_back();
    EXPECT_FALSE(swf::DecodeStartSound({15, 0, start.bytes}, s));

    // StartSound2 names the sound by class. The zero byte is a sound info with no flags set.
    Writer byName;
    byName.String("Beep"), byName.U8(0);
    ASSERT_TRUE(swf::DecodeStartSound({89, 0, byName.bytes}, s));
    EXPECT_EQ(s.className, "Beep");

    // Stream heads, MP3 with and without its latency seek.
    for (bool latency : {true, false}) {
        // First byte: playback rate 2, 16-bit, mono. Second byte: format 2, the same rate, 16-bit,
        // stereo. When the two seek bytes are absent, latencySeek decodes as 0.
        Writer head;
        head.U8(2 << 2 | 0x02), head.U8(2 << 4 | 2 << 2 | 0x02 | 0x01), head.U16(1152);
        if (latency)
            head.S16(-576);
        swf::SoundStreamHead h;
        ASSERT_TRUE(swf::DecodeSoundStreamHead({45, 0, head.bytes}, h));
        EXPECT_EQ(h.playbackRate, 2);
        EXPECT_TRUE(h.playbackIs16Bit && !h.playbackStereo);
        EXPECT_EQ(h.format, 2);
        EXPECT_TRUE(h.stereo);
        EXPECT_EQ(h.samplesPerFrame, 1152);
        EXPECT_EQ(h.latencySeek, latency ? -576 : 0);
    }
}

// First flag byte: text, word wrap, multiline, colour, max length, font. Second: layout (0x20),
// border (0x08), html (0x02). The layout is align, left margin, right margin, indent, then signed
// leading.
TEST(EditText, AllFieldsAndMinimalOne) {
    Writer w;
    w.U16(12), w.Rect(-40, 2000, -40, 400);
    w.U8(0x80 | 0x40 | 0x20 | 0x04 | 0x02 | 0x01), w.U8(0x20 | 0x08 | 0x02);
    w.U16(3), w.U16(240), w.Rgba({10, 20, 30, 255}), w.U16(50);
    w.U8(2), w.U16(40), w.U16(60), w.U16(20), w.S16(-10);
    w.String("_root.score"), w.String("<b>Hi</b>");
    swf::DefineEditText text;
    ASSERT_TRUE(swf::DecodeEditText({37, 0, w.bytes}, text));
    EXPECT_EQ(text.id, 12);
    EXPECT_EQ(text.bounds.xMin, -40);
    EXPECT_TRUE(text.wordWrap && text.multiline && !text.password && text.border && text.html);
    EXPECT_EQ(text.fontId, 3);
    EXPECT_EQ(text.fontHeight, 240);
    EXPECT_EQ(text.textColor, (swf::Rgba{10, 20, 30, 255}));
    EXPECT_EQ(text.maxLength, 50);
    EXPECT_EQ(text.align, 2);
    EXPECT_EQ(text.rightMargin, 60);
    EXPECT_EQ(text.leading, -10);
    EXPECT_EQ(text.variableName, "_root.score");
    EXPECT_EQ(text.initialText, "<b>Hi</b>");

    // With both flag bytes zero only the variable name follows, so the optional font, text and
    // colour stay unset.
    Writer minimal;
    minimal.U16(1), minimal.Rect(0, 100, 0, 100), minimal.U8(0), minimal.U8(0), minimal.String("");
    ASSERT_TRUE(swf::DecodeEditText({37, 0, minimal.bytes}, text));
    EXPECT_FALSE(text.fontId || text.initialText || text.textColor);
}

// A count, then id and name pairs. Raising the count to 3 runs out of data: decoding fails and the
// two entries already read remain.
TEST(Exports, NamesOfExportedCharacters) {
    Writer w;
    w.U16(2), w.U16(5), w.String("Ball"), w.U16(9), w.String("Bat");
    std::vector<swf::ExportedAsset> assets;
    ASSERT_TRUE(swf::DecodeExportAssets({56, 0, w.bytes}, assets));
    ASSERT_EQ(assets.size(), 2u);
    EXPECT_EQ(assets[1].characterId, 9);
    EXPECT_EQ(assets[1].name, "Bat");
    w.bytes[0] = 3; // claims a third one
    EXPECT_FALSE(swf::DecodeExportAssets({56, 0, w.bytes}, assets));
    EXPECT_EQ(assets.size(), 2u);
}
