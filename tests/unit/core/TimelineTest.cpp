// Display lists of the root and of sprites: placing, moving, replacing, removing, frame
// advance, looping, jumps with identity kept, labels and the frames a movie really holds.

#include "CoreTestSupport.h"

#include "engine/core/avm1/Runtime.h"

using namespace coretest;
using swftest::ShowFrame;

namespace {

TEST(Timeline, FirstBackgroundColorStays) {
    auto movie = MakeMovie({swftest::SetBackgroundColor({10, 20, 30}), ShowFrame(),
                            swftest::SetBackgroundColor({200, 0, 0}), ShowFrame()});
    ASSERT_TRUE(movie);
    movie->NextFrame();
    EXPECT_EQ(movie->BackgroundColor(), (swf::Rgba{10, 20, 30, 255}));
}

TEST(Timeline, PlaceMoveReplaceRemove) {
    auto movie = MakeMovie({
        Square(1), Square(2), swftest::SetBackgroundColor({10, 20, 30}), PlaceAt(1, 1, 20, "box"),
        PlaceAt(5, 99), ShowFrame(), // 99 is never defined
        swftest::PlaceObject2({.depth = 1,
                               .move = true,
                               .matrix = std::array<double, 6>{1, 0, 0, 1, 40, 0},
                               .name = "renamed"}), // a name is fixed when placed
        ShowFrame(), swftest::PlaceObject2({.depth = 1, .characterId = 2, .move = true}),
        ShowFrame(), swftest::RemoveObject2(1), swftest::RemoveObject2(7), ShowFrame(),
        PlaceAt(2, 1), ShowFrame(), PlaceAt(2, 2),
        ShowFrame(), // on an occupied depth: nothing happens
    });
    ASSERT_TRUE(movie);
    const core::Timeline& root = movie->Root();
    EXPECT_EQ(movie->BackgroundColor(), (swf::Rgba{10, 20, 30, 255}));

    const core::DisplayObject* box = At(root, 1);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->characterId, 1);
    EXPECT_EQ(box->name, "box");
    EXPECT_EQ(box->matrix.tx, 20);
    EXPECT_FALSE(At(root, 5));
    const uint64_t id = box->instanceId;

    movie->NextFrame();
    ASSERT_TRUE(At(root, 1));
    EXPECT_EQ(At(root, 1)->matrix.tx, 40);
    EXPECT_EQ(At(root, 1)->name, "box");
    EXPECT_EQ(At(root, 1)->instanceId, id);

    movie->NextFrame(); // replace: new character, same object, matrix kept
    ASSERT_TRUE(At(root, 1));
    EXPECT_EQ(At(root, 1)->characterId, 2);
    EXPECT_EQ(At(root, 1)->matrix.tx, 40);
    EXPECT_EQ(At(root, 1)->instanceId, id);

    movie->NextFrame();
    EXPECT_TRUE(root.Objects().empty());

    movie->NextFrame();
    ASSERT_TRUE(At(root, 2));
    const uint64_t first = At(root, 2)->instanceId;
    movie->NextFrame();
    ASSERT_TRUE(At(root, 2));
    EXPECT_EQ(At(root, 2)->characterId, 1);
    EXPECT_EQ(At(root, 2)->instanceId, first);
}

// A 3-frame sprite that moves its square to x = 0, 100, 200.
Bytes MovingSprite(uint16_t id) {
    return swftest::DefineSprite(
        id, 3,
        {PlaceAt(1, 1, 0), ShowFrame(), MoveTo(1, 100), ShowFrame(), MoveTo(1, 200), ShowFrame()});
}

TEST(Timeline, SpriteAdvancesOncePerParentFrameAndLoops) {
    auto movie = MakeMovie({Square(1), MovingSprite(10), PlaceAt(1, 10), ShowFrame(), ShowFrame(),
                            PlaceAt(2, 10), ShowFrame()});
    ASSERT_TRUE(movie);
    movie->Stop(); // children play on while the root stands still
    auto spriteAt = [&](uint16_t depth) { return At(movie->Root(), depth)->sprite.get(); };
    core::Timeline* sprite = spriteAt(1);
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->CurrentFrame(), 0u);
    EXPECT_EQ(sprite->TotalFrames(), 3u);
    const uint64_t child = At(*sprite, 1)->instanceId;

    const uint32_t expected[] = {1, 2, 0, 1};
    for (uint32_t frame : expected) {
        movie->NextFrame();
        EXPECT_EQ(sprite->CurrentFrame(), frame);
        EXPECT_EQ(At(*sprite, 1)->matrix.tx, frame * 100.0);
        EXPECT_EQ(At(*sprite, 1)->instanceId, child); // kept through the loop
    }

    // A sprite placed later shows its first frame on the frame that places it.
    movie->SetLoop(false);
    movie->Play();
    movie->NextFrame(); // root frame 1
    movie->NextFrame(); // root frame 2 places the second one
    ASSERT_TRUE(At(movie->Root(), 2));
    EXPECT_EQ(spriteAt(2)->CurrentFrame(), 0u);
    movie->NextFrame();
    EXPECT_EQ(spriteAt(2)->CurrentFrame(), 1u);
}

TEST(Timeline, GotoRebuildsAndKeepsIdentity) {
    auto movie = MakeMovie({
        Square(1), MovingSprite(10), PlaceAt(1, 1, 0), PlaceAt(2, 1, 0),
        ShowFrame(),                                            // frame 0: A, B
        PlaceAt(3, 10), ShowFrame(),                            // frame 1: sprite C
        swftest::RemoveObject2(2), PlaceAt(4, 1), ShowFrame(),  // frame 2: B goes, D comes
        swftest::RemoveObject2(4), MoveTo(1, 300), ShowFrame(), // frame 3: D goes, A moves
    });
    ASSERT_TRUE(movie);
    const core::Timeline& root = movie->Root();
    const uint64_t a = At(root, 1)->instanceId, b = At(root, 2)->instanceId;

    movie->GotoFrame(3); // forward over frames 1 and 2
    EXPECT_FALSE(movie->IsPlaying());
    EXPECT_EQ(movie->CurrentFrame(), 3u);
    EXPECT_EQ(At(root, 1)->instanceId, a);
    EXPECT_EQ(At(root, 1)->matrix.tx, 300);
    EXPECT_FALSE(At(root, 2));
    EXPECT_FALSE(At(root, 4)); // lived only in between
    ASSERT_TRUE(At(root, 3));
    const uint64_t c = At(root, 3)->instanceId;
    movie->NextFrame(); // stopped: the root stays, the sprite moves on
    EXPECT_EQ(At(root, 3)->sprite->CurrentFrame(), 1u);

    movie->GotoFrame(1); // back: A and C stay themselves, B comes back as a new object
    EXPECT_EQ(At(root, 1)->instanceId, a);
    EXPECT_EQ(At(root, 1)->matrix.tx, 0);
    ASSERT_TRUE(At(root, 2));
    EXPECT_NE(At(root, 2)->instanceId, b);
    EXPECT_EQ(At(root, 3)->instanceId, c);
    EXPECT_EQ(At(root, 3)->sprite->CurrentFrame(), 1u); // its own timeline is untouched

    movie->GotoFrame(0);
    EXPECT_FALSE(At(root, 3));
    EXPECT_EQ(root.Objects().size(), 2u);

    movie->GotoFrame(60000); // clamped to the last frame
    EXPECT_EQ(movie->CurrentFrame(), 3u);
}

TEST(Timeline, RewindKeepsAnObjectOnlyForTheSameCharacterAndRatio) {
    // Frame 2 takes the object away and places the same character again: with the ratio of
    // its new frame it is a new object after a jump back, without one it is reused.
    for (bool withRatio : {true, false}) {
        std::optional<uint16_t> ratio;
        if (withRatio)
            ratio = 2;
        auto movie = MakeMovie(
            {Square(1), PlaceAt(1, 1), ShowFrame(), ShowFrame(), swftest::RemoveObject2(1),
             swftest::PlaceObject2({.depth = 1, .characterId = 1, .ratio = ratio}), ShowFrame()});
        ASSERT_TRUE(movie);
        movie->GotoFrame(2);
        const uint64_t placed = At(movie->Root(), 1)->instanceId;
        movie->GotoFrame(1);
        ASSERT_TRUE(At(movie->Root(), 1));
        EXPECT_EQ(At(movie->Root(), 1)->instanceId == placed, !withRatio) << withRatio;
    }
}

// What a jump back does with clips that scripts touched: a clip moved out of the timeline's
// hands (swapDepths, _x) stays itself and where the script put it; a clip made by a script
// in the timeline's depths goes, one in the scripts' own depths stays; a clip kept for its
// ratio keeps its own name.
TEST(Timeline, RewindAndClipsScriptsTouched) {
    namespace avm1 = core::avm1;
    auto named = [](uint16_t depth, uint16_t id, const std::string& name) {
        return swftest::PlaceObject2({.depth = depth, .characterId = id, .name = name});
    };
    auto movie = MakeMovie({Square(1), swftest::DefineSprite(10, 1, {ShowFrame()}),
                            swftest::DefineSprite(11, 1, {ShowFrame()}), named(1, 10, "a"),
                            named(2, 11, "b"), named(3, 10, "c"), ShowFrame(), MoveTo(1, 300),
                            ShowFrame(), swftest::RemoveObject2(3), named(3, 10, "d"),
                            ShowFrame()});
    ASSERT_TRUE(movie);
    avm1::Runtime& rt = movie->Script();
    const core::Timeline& root = movie->Root();
    avm1::Value rootClip(rt.ClipObject(movie->Root()));
    auto clip = [&](const char* name) { return rt.GetMember(rootClip, name); };
    movie->GotoFrame(2);
    const uint64_t a = At(root, 1)->instanceId, b = At(root, 2)->instanceId;
    avm1::Value swapWith[] = {clip("b")};
    rt.CallMethod(clip("a"), "swapDepths", swapWith); // a to depth 2, b to depth 1
    rt.SetMember(clip("d"), "_x", avm1::Value(7));
    for (auto [name, depth] :
         {std::pair{"timelineDepth", -16380}, std::pair{"scriptDepth", 5}}) {
        avm1::Value args[] = {avm1::Value(name), avm1::Value(depth)};
        rt.CallMethod(rootClip, "createEmptyMovieClip", args);
    }
    const uint64_t d = At(root, 3)->instanceId;

    movie->GotoFrame(0);
    ASSERT_TRUE(At(root, 1) && At(root, 2) && At(root, 3));
    EXPECT_EQ(At(root, 1)->instanceId, b) << "swapped clips stay where the script put them";
    EXPECT_EQ(At(root, 2)->instanceId, a);
    EXPECT_EQ(At(root, 3)->instanceId, d) << "same character, same ratio: kept";
    EXPECT_EQ(At(root, 3)->name, "d");
    EXPECT_EQ(At(root, 3)->matrix.tx, 7 * 20) << "a script's position holds";
    EXPECT_FALSE(At(root, 4)) << "a script's clip in the timeline's depths goes";
    EXPECT_TRUE(At(root, 16384 + 5));

    movie->GotoFrame(1); // the timeline's move no longer reaches a swapped clip
    EXPECT_EQ(At(root, 1)->matrix.tx, 0);
}

// A clip taken off the stage waits, still reachable by its name, until its unload handler
// ran; the frame's actions that run before that find it.
TEST(Timeline, RemovedClipWithUnloadHandlerIsFoundByName) {
    auto typeOfA = [] {
        Bytes push{0x96, 3, 0, 0, 'a', 0};
        push.insert(push.end(), {0x1C /* GetVariable */, 0x44 /* TypeOf */, 0x26 /* Trace */});
        return push;
    };
    for (bool handler : {true, false}) {
        auto movie = MakeMovie(
            {swftest::DefineSprite(10, 1, {ShowFrame()}),
             swftest::PlaceObject2({.depth = 1, .characterId = 10, .name = "a"}), ShowFrame(),
             swftest::RemoveObject2(1), Actions({typeOfA()}), ShowFrame()});
        ASSERT_TRUE(movie);
        std::vector<std::string> lines;
        movie->SetTraceHandler([&](const std::string& line) { lines.push_back(line); });
        core::avm1::Runtime& rt = movie->Script();
        if (handler)
            rt.SetMember(rt.GetMember(core::avm1::Value(rt.ClipObject(movie->Root())), "a"),
                         "onUnload", core::avm1::Value(rt.NewFunction({})));
        movie->NextFrame();
        EXPECT_EQ(lines, std::vector<std::string>{handler ? "movieclip" : "undefined"});
    }
}

TEST(Timeline, LabelsAndLooping) {
    auto tags = std::vector<Bytes>{swftest::FrameLabel("Start"), ShowFrame(),
                                   swftest::FrameLabel("end"), ShowFrame(), ShowFrame()};
    auto movie = MakeMovie(tags, 3);
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->Root().FrameOfLabel("start"), 0u);
    EXPECT_EQ(movie->Root().FrameOfLabel("END"), 1u);
    EXPECT_FALSE(movie->Root().FrameOfLabel("middle"));

    // Loop on: back to the first frame; off: stays on the last and stops.
    for (bool loop : {true, false}) {
        movie->SetLoop(loop);
        movie->GotoFrame(2);
        movie->Play();
        movie->NextFrame();
        EXPECT_EQ(movie->CurrentFrame(), loop ? 0u : 2u) << loop;
        EXPECT_EQ(movie->IsPlaying(), loop) << loop;
    }
}

TEST(Timeline, FrameCountIsWhatTheMovieHolds) {
    struct Case {
        const char* what;
        uint16_t declared;
        std::vector<Bytes> tags;
        uint32_t frames;
    };
    const Case cases[] = {
        {"header says more", 10, {ShowFrame(), ShowFrame(), ShowFrame()}, 3},
        {"header says fewer", 1, {ShowFrame(), ShowFrame(), ShowFrame(), ShowFrame()}, 4},
        {"last frame without ShowFrame", 1, {ShowFrame(), Square(1), PlaceAt(1, 1)}, 2},
        {"no tags at all", 5, {}, 1},
    };
    for (const Case& c : cases) {
        auto movie = MakeMovie(c.tags, c.declared);
        ASSERT_TRUE(movie) << c.what;
        EXPECT_EQ(movie->TotalFrames(), c.frames) << c.what;
        EXPECT_EQ(movie->DeclaredFrameCount(), c.declared) << c.what;
        for (uint32_t i = 0; i < c.frames + 2; ++i)
            movie->NextFrame();
        EXPECT_LT(movie->CurrentFrame(), c.frames) << c.what;
    }
    // The extra frame really plays: its object appears.
    auto movie = MakeMovie(cases[2].tags);
    movie->NextFrame();
    EXPECT_TRUE(At(movie->Root(), 1));
}

TEST(Timeline, DefinitionsOfSkippedFramesAreKnownAfterAJump) {
    auto movie = MakeMovie({ShowFrame(), Square(7), ShowFrame(), PlaceAt(1, 7), ShowFrame()});
    ASSERT_TRUE(movie);
    EXPECT_FALSE(movie->Characters().Find(7)); // not reached yet
    movie->GotoFrame(2);
    EXPECT_TRUE(movie->Characters().Find(7));
    ASSERT_TRUE(At(movie->Root(), 1));
    EXPECT_EQ(At(movie->Root(), 1)->characterId, 7);
}

} // namespace
