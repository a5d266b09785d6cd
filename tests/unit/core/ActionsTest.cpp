// The frame actions: stop, play, frame jumps, labels, tell-target, sound and quality
// switches; unknown actions are listed as unsupported and the movie goes on.

#include "CoreTestSupport.h"

#include "engine/core/Unsupported.h"

#include <algorithm>

using namespace coretest;
using swftest::ShowFrame;

namespace {

// Frames count from 0 here: the first NextFrame reaches frame 1, whose Stop runs, so the three
// later ticks leave the movie on that frame.
TEST(Actions, StopOnAFrame) {
    auto movie = MakeMovie({ShowFrame(), Actions({ActStop()}), ShowFrame(), ShowFrame()});
    ASSERT_TRUE(movie);
    for (int i = 0; i < 4; ++i)
        movie->NextFrame();
    EXPECT_EQ(movie->CurrentFrame(), 1u);
    EXPECT_FALSE(movie->IsPlaying());
    // Play clears the stop, so the very next tick moves on to frame 2.
    movie->Play();
    movie->NextFrame();
    EXPECT_EQ(movie->CurrentFrame(), 2u);
}

// Each case builds a fresh movie in which frame 1 carries the label "loop" and frame 3 carries the
// case's actions; three ticks reach frame 3, so the actions run once before the checks.
TEST(Actions, JumpsSetTheFrameAndThePlayState) {
    struct Case {
        const char* what;
        Bytes actions; // run on frame 3
        uint32_t frame;
        bool playing;
    };
    // Label lookup ignores case, as "LOOP" finds "loop" on frame 1; a jump with no Play after it
    // leaves the movie stopped, and a jump to a missing label or past the last frame leaves the
    // frame where it was.
    const Case cases[] = {
        {"gotoAndPlay label", Actions({ActGotoLabel("LOOP"), ActPlay()}), 1, true},
        {"gotoAndStop frame", Actions({ActGoto(2)}), 2, false},
        {"unknown label is ignored", Actions({ActGotoLabel("nowhere")}), 3, true},
        {"nextFrame", Actions({{0x04}}), 4, false},
        {"prevFrame", Actions({{0x05}}), 2, false},
        {"goto past the end goes nowhere", Actions({ActGoto(999), ActPlay()}), 3, true},
    };
    for (const Case& c : cases) {
        auto movie = MakeMovie({ShowFrame(), swftest::FrameLabel("loop"), ShowFrame(), ShowFrame(),
                                c.actions, ShowFrame(), ShowFrame()});
        ASSERT_TRUE(movie) << c.what;
        for (int i = 0; i < 3; ++i)
            movie->NextFrame();
        EXPECT_EQ(movie->CurrentFrame(), c.frame) << c.what;
        EXPECT_EQ(movie->IsPlaying(), c.playing) << c.what;
    }
}

// The sprite is placed as "Kid" but targeted as "kid", so names match without case; an empty
// target returns to the root.
TEST(Actions, TellTargetActsOnTheNamedSprite) {
    Bytes sprite = swftest::DefineSprite(10, 3, {ShowFrame(), ShowFrame(), ShowFrame()});
    auto movie =
        MakeMovie({sprite, PlaceAt(1, 10, 0, "Kid"), ShowFrame(),
                   Actions({ActSetTarget("kid"), ActStop(), ActSetTarget(""),
                            ActSetTarget("/missing"), ActPlay(), ActSetTarget(""), ActStop()}),
                   ShowFrame(), ShowFrame()});
    ASSERT_TRUE(movie);
    movie->NextFrame();
    const core::Timeline* kid = At(movie->Root(), 1)->sprite.get();
    EXPECT_EQ(kid->CurrentFrame(), 1u);
    EXPECT_FALSE(kid->IsPlaying());
    EXPECT_FALSE(movie->IsPlaying());
    // A second tick leaves the kid on frame 1, so the Play sent while "/missing" was the target
    // did not start the stopped kid again.
    movie->NextFrame();
    EXPECT_EQ(kid->CurrentFrame(), 1u);
}

TEST(Actions, UnknownActionsAreListedAndTheMovieGoesOn) {
    // The unsupported list is reached through free functions rather than through the movie, so it
    // is cleared first to count only what this movie reports.
    core::ClearUnsupported();
    Bytes push = {0x96, 4, 0, 0, 'h', 'i', 0}; // Push "hi"
    Bytes trace = {0x26};
    Bytes unknown = {0x70};
    auto movie = MakeMovie({ShowFrame(), Actions({push, trace, unknown, {0x08}, {0x09}, ActStop()}),
                            ShowFrame(), ShowFrame()});
    ASSERT_TRUE(movie);
    std::vector<std::string> lines;
    // The handlers are set after the movie is made and still catch the trace, because the actions
    // sit on frame 1 and run only when the first NextFrame reaches it.
    movie->SetTraceHandler([&](const std::string& line) { lines.push_back(line); });
    int stopSounds = 0;
    movie->SetStopSoundsHandler([&] { ++stopSounds; });
    movie->NextFrame();
    movie->NextFrame();
    EXPECT_EQ(movie->CurrentFrame(), 1u); // the Stop after them still ran
    EXPECT_TRUE(movie->QualityToggled());
    EXPECT_EQ(stopSounds, 1);
    EXPECT_EQ(movie->StopSoundsCount(), 1u);
    EXPECT_EQ(lines, std::vector<std::string>{"hi"});

    auto list = core::UnsupportedList();
    auto find = [&](const std::string& what) {
        auto it = std::find_if(list.begin(), list.end(), [&](auto& e) { return e.what == what; });
        // An absent entry counts as 0, so a missing report fails the check below instead of
        // reading past the end.
        return it == list.end() ? 0 : it->count;
    };
    EXPECT_EQ(find("action 0x70"), 1u);
}

TEST(Actions, JumpSkipsAndEndlessGotosAreCut) {
    // Jump over ToggleQuality onto the Stop.
    Bytes jump = {0x99, 2, 0, 1, 0};
    // Actions placed before the first ShowFrame belong to frame 0 and run while the movie is made,
    // so these checks need no tick.
    auto movie = MakeMovie({Actions({jump, {0x08}, ActStop()}), ShowFrame(), ShowFrame()});
    ASSERT_TRUE(movie);
    EXPECT_FALSE(movie->QualityToggled());
    EXPECT_FALSE(movie->IsPlaying());

    // Two frames that jump to each other for ever: the tick still ends.
    auto loop = MakeMovie({ShowFrame(), Actions({ActGoto(2), ActPlay()}), ShowFrame(),
                           Actions({ActGoto(1), ActPlay()}), ShowFrame()});
    ASSERT_TRUE(loop);
    loop->NextFrame();
    loop->NextFrame();
    // Both ticks end even though the two frames keep sending each other back; the frame is left
    // somewhere below 3.
    EXPECT_LT(loop->CurrentFrame(), 3u);

    // The same with a jump back over a crowded frame: each rewind replays 5000 placements.
    std::vector<Bytes> tags{Square(1)};
    for (uint16_t depth = 1; depth <= 5000; ++depth)
        tags.push_back(PlaceAt(depth, 1));
    tags.insert(tags.end(), {ShowFrame(), Actions({ActGoto(2), ActPlay()}), ShowFrame(),
                             Actions({ActGoto(1), ActPlay()}), ShowFrame()});
    auto crowded = MakeMovie(tags);
    ASSERT_TRUE(crowded);
    crowded->NextFrame();
    // Exactly 5000 objects after the tick means each rewind rebuilt the display list instead of
    // piling copies on top.
    EXPECT_EQ(crowded->Root().Objects().size(), 5000u);
}

} // namespace
