// What the timelines hand to the sound layer: sound definitions, event sounds of the frames
// reached, the stream of the root and of sprites block by block, restarts on jumps but not
// on loops, and the actions that stop sound.

#include "CoreTestSupport.h"

#include "engine/core/SoundSink.h"
#include "engine/core/avm1/Runtime.h"
#include "engine/swf/Decode.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <variant>
#include <vector>

using namespace coretest;
using swftest::ShowFrame;
using swftest::Tag;

namespace {

// Writes down every call, one line each, for comparison with what was expected.
class RecordingSink final : public core::SoundSink {
public:
    // One line per call, in the order the calls arrive; Take empties it, so each check sees only
    // the calls since the previous Take.
    std::vector<std::string> log;

    void DefineSound(const swf::DefineSound& sound) override {
        log.push_back("define " + std::to_string(sound.id) + " samples " +
                      std::to_string(sound.sampleCount));
    }
    // Writes "stop" or "start" by the syncStop flag, and adds the loop count only when the tag
    // carried one, so "start 1" means no loop count was given.
    void StartSound(uint16_t soundId, const swf::SoundInfo& info) override {
        std::string line = (info.syncStop ? "stop " : "start ") + std::to_string(soundId);
        if (info.loopCount)
            line += " loops " + std::to_string(*info.loopCount);
        log.push_back(line);
    }
    // Channel sounds log the same line as plain event sounds; the channel is kept so a test can
    // later look for the mix line sent to it.
    void StartSoundOnChannel(uint16_t soundId, const swf::SoundInfo& info, uint64_t channel,
                             const Mix&) override {
        StartSound(soundId, info);
        lastEventChannel = channel;
    }
    uint64_t lastEventChannel = 0;
    void StopAllSounds() override { log.push_back("stop all"); }
    void StreamHead(uint64_t id, const swf::SoundStreamHead& head) override {
        log.push_back("head " + std::to_string(id) + " format " + std::to_string(head.format));
    }
    // Logs the block's first byte, which Block() sets as a marker, or -1 for an empty block, so
    // the log shows which block came for which frame.
    void StreamBlock(uint64_t id, uint32_t frame, std::span<const uint8_t> data) override {
        log.push_back("block " + std::to_string(id) + " frame " + std::to_string(frame) +
                      " byte " + std::to_string(data.empty() ? -1 : data[0]));
    }
    void StreamRestart(uint64_t id) override { log.push_back("restart " + std::to_string(id)); }
    int StreamFramesAhead() const override { return 0; }
    void StartChannel(uint64_t channel, uint16_t soundId, uint32_t inPoint44, uint32_t loops,
                      const Mix& mix) override {
        log.push_back("channel " + std::to_string(channel) + " sound " + std::to_string(soundId) +
                      " from " + std::to_string(inPoint44) + " loops " + std::to_string(loops) +
                      " mix " + MixText(mix));
    }
    void StopChannel(uint64_t channel) override {
        log.push_back("stop channel " + std::to_string(channel));
    }
    void SetChannelMix(uint64_t channel, const Mix& mix) override {
        log.push_back("mix " + std::to_string(channel) + " " + MixText(mix));
    }
    // Prints the four factors in the order ll, lr, rr, rl with %g, so 0.5 prints as "0.5" and 0 as
    // "0", matching the expected strings.
    static std::string MixText(const Mix& m) {
        char text[64];
        std::snprintf(text, sizeof text, "%g %g %g %g", m.ll, m.lr, m.rr, m.rl);
        return text;
    }

    // Returns everything logged so far and leaves the log empty.
    std::vector<std::string> Take() { return std::exchange(log, {}); }
};

swftest::Bytes DefineSound(uint16_t id) {
    // Uncompressed 8-bit mono at 5.5 kHz, four samples.
    return Tag(14, {uint8_t(id), uint8_t(id >> 8), 0x00, 4, 0, 0, 0, 1, 2, 3, 4});
}

// The id goes low byte first, then a flags byte with 0x20 for a stop and 0x04 when a loop count
// follows as two more bytes, low first; StartSound(3, 2) gives 3, 0, 0x04, 2, 0.
swftest::Bytes StartSound(uint16_t id, std::optional<uint16_t> loops = {}, bool stop = false) {
    swftest::Bytes body{uint8_t(id), uint8_t(id >> 8),
                        uint8_t((stop ? 0x20 : 0) | (loops ? 0x04 : 0))};
    if (loops)
        body.insert(body.end(), {uint8_t(*loops), uint8_t(*loops >> 8)});
    return Tag(15, body);
}

// SoundStreamHead2 of an MP3 stream at 44 kHz stereo.
swftest::Bytes StreamHead() {
    return Tag(45, {0x0F, 0x2F, 0x30, 0x06, 0, 0});
}

// A block whose first byte names it, so that the log shows which one arrived.
swftest::Bytes Block(uint8_t mark) {
    // The marker is the first of the five body bytes; the rest stay the same in every block.
    return Tag(19, {mark, 0, 0, 0, 0xAA});
}

swftest::Bytes StopSoundsAction() {
    return Actions({swftest::Bytes{0x09}});
}

// The sink is declared before the movie, so it is destroyed after the movie that was given its
// address.
struct SoundMovie {
    RecordingSink sink;
    std::unique_ptr<core::Movie> movie;

    // The caller passes the number of ShowFrame tags as frames; the sink is given at construction,
    // so the first frame's commands reach it before any NextFrame.
    SoundMovie(const std::vector<swftest::Bytes>& tags, uint16_t frames) {
        swftest::MovieOptions options;
        options.frameCount = frames;
        swf::Movie file;
        std::string error;
        EXPECT_TRUE(swf::ReadMovie(swftest::Movie(options, tags), file, error)) << error;
        movie = std::make_unique<core::Movie>(std::move(file), &sink);
    }
};

// Construction alone delivers frame 0: the definition, the start with two loops, the root's stream
// head as id 0 and block 10 for frame 0; the next frame brings only its stop and block 11.
TEST(SoundCommands, FirstFrameSoundsReachTheSinkGivenAtConstruction) {
    SoundMovie m({DefineSound(3), StartSound(3, 2), StreamHead(), Block(10), ShowFrame(),
                  StartSound(3, {}, true), Block(11), ShowFrame()},
                 2);
    EXPECT_EQ(m.sink.Take(), (std::vector<std::string>{"define 3 samples 4", "start 3 loops 2",
                                                       "head 0 format 2", "block 0 frame 0 byte 10"}));
    m.movie->NextFrame();
    EXPECT_EQ(m.sink.Take(), (std::vector<std::string>{"stop 3", "block 0 frame 1 byte 11"}));
}

// Three steps play blocks 11 and 12 and wrap; the wrap sends the head, frame 0's start and block
// 10 again, with no restart line.
TEST(SoundCommands, LoopHandsOnTheFirstBlockWithoutRestart) {
    SoundMovie m({DefineSound(1), StreamHead(), StartSound(1), Block(10), ShowFrame(), Block(11),
                  ShowFrame(), Block(12), ShowFrame()},
                 3);
    m.sink.Take();
    m.movie->NextFrame();
    m.movie->NextFrame();
    m.movie->NextFrame(); // back to the first frame
    EXPECT_EQ(m.sink.Take(),
              (std::vector<std::string>{"block 0 frame 1 byte 11", "block 0 frame 2 byte 12",
                                        "head 0 format 2", "start 1", "block 0 frame 0 byte 10"}));
}

// Blocks 10 to 13 mark frames 0 to 3; the jump must skip frame 1's sound and the stream must
// resume at block 13, not at 12.
TEST(SoundCommands, JumpsRestartTheStreamAndPlayOnlyTheTargetFramesSounds) {
    SoundMovie m({DefineSound(1), DefineSound(2), StreamHead(), Block(10), ShowFrame(),
                  StartSound(1), Block(11), ShowFrame(), StartSound(2), Block(12), ShowFrame(),
                  Block(13), ShowFrame()},
                 4);
    m.sink.Take();
    m.movie->GotoFrame(2); // frame 1's sound is passed over
    // The jump restarts root stream 0 and plays only frame 2's event sound, without a block for
    // frame 2.
    EXPECT_EQ(m.sink.Take(), (std::vector<std::string>{"restart 0", "start 2"}));
    m.movie->Play();
    m.movie->NextFrame(); // the stream goes on with the next block
    EXPECT_EQ(m.sink.Take(), (std::vector<std::string>{"block 0 frame 3 byte 13"}));
    // Jumping back from frame 3 sends the head again before the restart; the repeated jump to the
    // same frame adds no lines.
    m.movie->GotoFrame(2);
    m.movie->GotoFrame(2); // no move: nothing
    EXPECT_EQ(m.sink.Take(), (std::vector<std::string>{"head 0 format 2", "restart 0", "start 2"}));
}

// With looping off, the step past the last frame stops play and restarts the stream instead of
// wrapping to block 10.
TEST(SoundCommands, RootStoppingAtItsEndRestartsTheStream) {
    SoundMovie m({StreamHead(), Block(10), ShowFrame(), Block(11), ShowFrame()}, 2);
    m.movie->SetLoop(false);
    m.sink.Take();
    m.movie->NextFrame();
    m.movie->NextFrame();
    EXPECT_FALSE(m.movie->IsPlaying());
    EXPECT_EQ(m.sink.Take(), (std::vector<std::string>{"block 0 frame 1 byte 11", "restart 0"}));
}

// Action 0x09 in frame 1 reaches the sink as one StopAllSounds call, and the movie counts it.
TEST(SoundCommands, StopSoundsActionStopsEverySound) {
    SoundMovie m({ShowFrame(), StopSoundsAction(), ShowFrame()}, 2);
    m.sink.Take();
    m.movie->NextFrame();
    EXPECT_EQ(m.sink.Take(), (std::vector<std::string>{"stop all"}));
    EXPECT_EQ(m.movie->StopSoundsCount(), 1u);
}

// The sprite's stream is keyed by the instance id of its placed clip rather than 0, so the root
// and each sprite instance have separate streams.
TEST(SoundCommands, SpriteStreamUsesItsInstanceAndFallsSilentWhenRemoved) {
    SoundMovie m({swftest::DefineSprite(5, 2, {StreamHead(), Block(20), ShowFrame(), Block(21),
                                               ShowFrame()}),
                  PlaceAt(1, 5), ShowFrame(), ShowFrame(), swftest::RemoveObject2(1), ShowFrame()},
                 3);
    const core::DisplayObject* clip = At(m.movie->Root(), 1);
    ASSERT_TRUE(clip);
    const std::string id = std::to_string(clip->instanceId);
    EXPECT_EQ(m.sink.Take(),
              (std::vector<std::string>{"head " + id + " format 2", "block " + id + " frame 0 byte 20"}));
    m.movie->NextFrame();
    EXPECT_EQ(m.sink.Take(), (std::vector<std::string>{"block " + id + " frame 1 byte 21"}));
    m.movie->NextFrame(); // removed (the sprite may have looped first)
    std::vector<std::string> log = m.sink.Take();
    ASSERT_FALSE(log.empty());
    // Only the last line is checked, since the sprite may have looped and sent more before its
    // removal.
    EXPECT_EQ(log.back(), "restart " + id);
}

// Script bytes: strings and integers pushed, then the given action codes.
swftest::Bytes Script(std::initializer_list<std::variant<std::string, int, uint8_t>> items) {
    swftest::Bytes code;
    for (const auto& item : items) {
        // A bare byte is written as an action code with no length, as codes below 0x80 carry none.
        if (auto* op = std::get_if<uint8_t>(&item)) {
            code.push_back(*op);
            continue;
        }
        swftest::Bytes body;
        if (auto* text = std::get_if<std::string>(&item)) {
            body.push_back(0);
            body.insert(body.end(), text->begin(), text->end());
            body.push_back(0);
        } else {
            const int n = std::get<int>(item);
            body = {7, uint8_t(n), uint8_t(n >> 8), uint8_t(n >> 16), uint8_t(n >> 24)};
        }
        code.insert(code.end(), {0x96, uint8_t(body.size()), 0});
        code.insert(code.end(), body.begin(), body.end());
    }
    // A zero byte ends the action list, and the whole is wrapped in tag 12.
    code.push_back(0);
    return Tag(12, code);
}

constexpr uint8_t kNew = 0x40, kSetVar = 0x1D, kGetVar = 0x1C, kCallMethod = 0x52, kPop = 0x17;

// Each call pushes its arguments last first, then their count, the object and the method name; for
// start the pushes 2, 500, 1000, divide, 2 leave 2, 0.5 and a count of 2 under r and "start", so
// the call is r.start(0.5, 2).
TEST(SoundCommands, ScriptSoundPlaysOnItsChannelWithItsClipsMixAndCompletesOnTheClock) {
    // A library sound of one second (11025 samples at 11 kHz), exported as "beep".
    swftest::Bytes sound = Tag(14, {3, 0, 0x04, 0x11, 0x2B, 0, 0, 1, 2, 3, 4});
    // Exports character 3 as "beep": a count of 1, the id low byte first, then the zero-terminated
    // name.
    swftest::Bytes exports = Tag(56, {1, 0, 3, 0, 'b', 'e', 'e', 'p', 0});
    // _root's Sound at 50, the whole movie's panned hard left:
    // r = new Sound(_root); r.setVolume(50); g = new Sound(); g.setPan(-100);
    // r.attachSound("beep"); r.start(0.5, 2)
    SoundMovie m({sound, exports,
                  Script({"r", "_root", kGetVar, 1, "Sound", kNew, kSetVar,
                          50, 1, "r", kGetVar, "setVolume", kCallMethod, kPop,
                          "g", 0, "Sound", kNew, kSetVar,
                          -100, 1, "g", kGetVar, "setPan", kCallMethod, kPop,
                          "beep", 1, "r", kGetVar, "attachSound", kCallMethod, kPop,
                          2, 500, 1000, uint8_t(0x0D) /* divide: 0.5 */, 2, "r", kGetVar, "start",
                          kCallMethod, kPop}),
                  ShowFrame()},
                 1);
    // The script's start comes last; its in-point is in 44 kHz samples, so the offset of 0.5 s
    // gives 0.5 × 44100 = 22050.
    std::vector<std::string> log = m.sink.Take();
    ASSERT_FALSE(log.empty());
    // Left stays whole at half volume; the right side is silenced by the movie's pan.
    EXPECT_EQ(log.back(), "channel 1 sound 3 from 22050 loops 2 mix 0.5 0 0 0");
    core::avm1::Runtime& rt = m.movie->Script();
    // The script's variables are set on the root clip's object, so r is read there.
    core::avm1::Value r = rt.GetMember(core::avm1::Value(rt.ClipObject(m.movie->Root())), "r");
    int completed = 0;
    rt.SetMember(r, "onSoundComplete",
                 core::avm1::Value(rt.NewFunction(
                     [&](core::avm1::Runtime&, const core::avm1::Value&, core::avm1::Args) {
                         ++completed;
                         return core::avm1::Value();
                     })));
    auto position = [&] { return rt.ToNumber(rt.CallMethod(r, "getPosition", {})); };
    EXPECT_EQ(rt.ToNumber(rt.CallMethod(r, "getDuration", {})), 1000);
    // The position starts at the offset, 500 ms into the 1000 ms sound.
    EXPECT_EQ(position(), 500);
    // Two plays of the half second from the offset: 1000 ms, 24 ticks at 24 frames a second.
    for (int i = 0; i < 6; ++i)
        m.movie->NextFrame();
    // Six ticks at 24 a second add 250 ms: 500 + 250 = 750.
    EXPECT_EQ(position(), 750);
    for (int i = 0; i < 17; ++i)
        m.movie->NextFrame();
    // After 23 of the 24 ticks the two plays are not yet over; two more ticks pass the end.
    EXPECT_EQ(completed, 0);
    m.movie->NextFrame();
    m.movie->NextFrame();
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(position(), 1000);
    // No mix line came after the start, since neither clip's volume nor pan changed.
    EXPECT_TRUE(m.sink.Take().empty()) << "the mix did not change";
}

TEST(SoundCommands, FrameSoundsFollowTheirClipsVolumeAndStopSoundsEndsScriptSounds) {
    swftest::Bytes sound = Tag(14, {3, 0, 0x04, 0x11, 0x2B, 0, 0, 1, 2, 3, 4}); // one second
    swftest::Bytes exports = Tag(56, {1, 0, 3, 0, 'b', 'e', 'e', 'p', 0});
    constexpr uint8_t kStop = 0x07, kStopSounds = 0x09;
    // Frame 1: the timeline starts the sound, and s = new Sound(); s.attachSound("beep");
    // s.start(). Frame 2: new Sound(_root).setVolume(50). Frame 3: stopAllSounds(); stop().
    SoundMovie m({sound, exports, StartSound(3),
                  Script({"s", 0, "Sound", kNew, kSetVar,
                          "beep", 1, "s", kGetVar, "attachSound", kCallMethod, kPop,
                          0, "s", kGetVar, "start", kCallMethod, kPop}),
                  ShowFrame(),
                  Script({50, 1, "_root", kGetVar, 1, "Sound", kNew, "setVolume", kCallMethod,
                          kPop}),
                  ShowFrame(), Script({kStopSounds, kStop}), ShowFrame()},
                 3);
    // The timeline's own sound goes through StartSoundOnChannel, so its channel is known and
    // nonzero; the expected mix line below names it.
    const std::string frameChannel = std::to_string(m.sink.lastEventChannel);
    ASSERT_NE(m.sink.lastEventChannel, 0u);
    core::avm1::Runtime& rt = m.movie->Script();
    core::avm1::Value s = rt.GetMember(core::avm1::Value(rt.ClipObject(m.movie->Root())), "s");
    int completed = 0;
    rt.SetMember(s, "onSoundComplete",
                 core::avm1::Value(rt.NewFunction(
                     [&](core::avm1::Runtime&, const core::avm1::Value&, core::avm1::Args) {
                         ++completed;
                         return core::avm1::Value();
                     })));
    m.sink.Take();
    // Frame 2 runs new Sound(_root).setVolume(50), built as pushes 50, 1, _root, 1, "Sound", new,
    // then "setVolume".
    m.movie->NextFrame();
    // The new volume reaches the playing sound at the next tick, before frame 3 stops all.
    m.movie->NextFrame();
    std::vector<std::string> log = m.sink.Take();
    // Volume 50 with no pan halves both ll and rr, giving 0.5 0 0.5 0 for the timeline's sound.
    auto mixed = std::find(log.begin(), log.end(), "mix " + frameChannel + " 0.5 0 0.5 0");
    EXPECT_NE(mixed, log.end());
    // The stop-all line must come after that mix line in the same log.
    EXPECT_NE(std::find(mixed, log.end(), "stop all"), log.end());
    // 48 ticks are two seconds at 24 a second, well past the sound's one second, so a completion
    // would have been counted by now.
    for (int i = 0; i < 48; ++i)
        m.movie->NextFrame();
    EXPECT_EQ(completed, 0) << "a sound stopped by stopAllSounds does not complete";
    EXPECT_TRUE(m.sink.Take().empty()) << "nothing is left to mix";
}

} // namespace
