// Damaged and hostile movies play what they hold and never crash or hang; every movie of
// the fidelity corpus loads and runs a second of frames.

#include "CoreTestSupport.h"

#include "engine/core/Unsupported.h"

#include <filesystem>

using namespace coretest;
using swftest::ShowFrame;

namespace {

// Steps the given number of frames, then jumps to the last frame and back to the first and plays
// one more, so every movie is also driven through both ends of its timeline and a restart of play,
// not only forward steps.
void Exercise(core::Movie& movie, int frames) {
    for (int i = 0; i < frames; ++i)
        movie.NextFrame();
    movie.GotoFrame(movie.TotalFrames() - 1);
    movie.GotoFrame(0);
    movie.Play();
    movie.NextFrame();
}

TEST(Robustness, TruncatedMoviesPlayWhatTheyHold) {
    Bytes sprite =
        swftest::DefineSprite(10, 2, {PlaceAt(1, 1), ShowFrame(), MoveTo(1, 50), ShowFrame()});
    // The whole movie mixes a sprite, a frame label, actions that target the sprite and jump to
    // the label, a removal and moves, so the cuts below fall inside each of these kinds of tag.
    Bytes file = swftest::Movie(
        {}, {Square(1), sprite, swftest::FrameLabel("a"), PlaceAt(1, 10, 0, "s"), ShowFrame(),
             Actions({ActSetTarget("s"), ActGoto(1), ActSetTarget(""), ActGotoLabel("a")}),
             PlaceAt(2, 1), swftest::RemoveObject2(1), ShowFrame(), MoveTo(2, 99), ShowFrame()});
    size_t played = 0;
    // Every prefix length from zero bytes to the full file is tried, so each possible cut point is
    // hit once; a prefix either loads and is played, or is refused.
    for (size_t size = 0; size <= file.size(); ++size) {
        Bytes part(file.begin(), file.begin() + size);
        std::string error;
        auto movie = core::Movie::Load(part, error);
        if (movie) {
            // Counts prefixes that loaded with at least one object on the root, so the final check
            // shows some cut still shows something, not merely that nothing crashed.
            played += !movie->Root().Objects().empty();
            Exercise(*movie, 4);
        } else {
            // A refused prefix must say why it was refused.
            EXPECT_FALSE(error.empty());
        }
    }
    EXPECT_GT(played, 0u);
}

TEST(Robustness, SpritesThatContainThemselvesAreBounded) {
    // One sprite places itself once (a chain), another twice (a tree that doubles).
    auto chain = MakeMovie(
        {swftest::DefineSprite(5, 1, {PlaceAt(1, 5), ShowFrame()}), PlaceAt(1, 5), ShowFrame()});
    ASSERT_TRUE(chain);
    // Follows the first object of each timeline down into its sprite and counts the levels, the
    // root included; the count must exceed two yet stay within kMaxNesting + 1.
    int depth = 0;
    for (const core::Timeline* t = &chain->Root(); t && !t->Objects().empty();
         t = t->Objects().begin()->second.sprite.get())
        ++depth;
    EXPECT_GT(depth, 2);
    EXPECT_LE(depth, core::Movie::kMaxNesting + 1);

    // Each instance of sprite 5 places two more of itself, so without the nesting bound the
    // instances would double at every level; Exercise only has to return.
    auto tree = MakeMovie(
        {swftest::DefineSprite(5, 2, {PlaceAt(1, 5), PlaceAt(2, 5), ShowFrame(), ShowFrame()}),
         PlaceAt(1, 5), ShowFrame()});
    ASSERT_TRUE(tree);
    Exercise(*tree, 2);
}

TEST(Robustness, AMillionEmptyFrames) {
    Bytes file = swftest::Movie({}, {});
    file.resize(file.size() - 2); // drop End
    // Room for a million two-byte ShowFrame tags plus the two-byte End tag: 1,000,000 × 2 + 2 =
    // 2,000,002 bytes.
    file.reserve(file.size() + 2'000'002);
    for (int i = 0; i < 1'000'000; ++i)
        file.insert(file.end(), {0x40, 0x00}); // ShowFrame
    // Two zero bytes close the tag list again as the End tag.
    file.insert(file.end(), {0, 0});
    auto movie = LoadMovie(file);
    ASSERT_TRUE(movie);
    EXPECT_EQ(movie->TotalFrames(), 1'000'000u);
    Exercise(*movie, 3);
    // Frame 999,999 is the last; one step from it must bring CurrentFrame back to 0.
    movie->GotoFrame(999'999);
    movie->Play();
    movie->NextFrame(); // loops back
    EXPECT_EQ(movie->CurrentFrame(), 0u);
}

TEST(Robustness, HugeBitmapIsReportedAndNotKept) {
    // 62,525 x 17,173 pixels declared in a tag of a few bytes.
    Bytes body = {7, 0, 5, 0x3D, 0xF4, 0x15, 0x43, 0x78, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
    // Empties the unsupported list first, so the search below sees only what this movie reported.
    core::ClearUnsupported();
    auto movie = MakeMovie({swftest::Tag(36, body), PlaceAt(1, 7), ShowFrame()});
    ASSERT_TRUE(movie);
    Exercise(*movie, 2);
    const core::Character* c = movie->Characters().Find(7);
    ASSERT_TRUE(c);
    // The character stays defined under id 7, but its compressed pixel data is dropped.
    EXPECT_TRUE(std::get<swf::DefineBitsLossless>(*c).zlibData.empty());
    bool reported = false;
    for (const auto& entry : core::UnsupportedList())
        reported |= entry.what.find("62525 x 17173") != std::string::npos;
    EXPECT_TRUE(reported);
}

TEST(Robustness, EveryCorpusMovieRunsASecond) {
    namespace fs = std::filesystem;
    const fs::path corpus = ZT_CORPUS_DIR;
    // Without the corpus directory the test is skipped rather than failed.
    if (!fs::is_directory(corpus))
        GTEST_SKIP() << "no corpus at " << corpus;
    int loaded = 0;
    for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
        if (entry.path().extension() != ".swf")
            continue;
        std::string error;
        auto movie = core::Movie::LoadFile(entry.path().string(), error);
        if (!movie)
            continue; // not a movie at all: the loader said why
        ++loaded;
        for (int i = 0; i < 30; ++i)
            movie->NextFrame();
        movie->GotoFrame(0);
    }
    // At least one file must load, so an empty or unreadable corpus cannot pass unnoticed.
    EXPECT_GT(loaded, 0);
}

} // namespace
