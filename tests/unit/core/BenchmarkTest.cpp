// Speed of the timeline work, printed, never asserted. Run with
//   unit_core --gtest_also_run_disabled_tests --gtest_filter='*Benchmark*'

#include "CoreTestSupport.h"

#include <chrono>
#include <cstdio>

using namespace coretest;
using swftest::ShowFrame;

namespace {

// Runs work repeats times back to back and returns the mean time of one call in milliseconds. The
// steady clock is used so that changes to the wall clock during the run cannot skew the result.
// repeats must be positive.
double MillisecondsOf(const std::function<void()>& work, int repeats) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < repeats; ++i)
        work();
    std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    return spent.count() / repeats;
}

TEST(DISABLED_Benchmark, BusyTimeline) {
    // 300 frames; 500 objects, each moved on every frame, 50 of them 3-frame sprites.
    constexpr int kFrames = 300, kObjects = 500;
    // Character 1 is the square. Sprite 2 places it and then moves it on each of its 3 frames, so
    // every tenth object also animates inside itself.
    std::vector<Bytes> tags{Square(1),
                            swftest::DefineSprite(2, 3,
                                                  {PlaceAt(1, 1), ShowFrame(), MoveTo(1, 20),
                                                   ShowFrame(), MoveTo(1, 40), ShowFrame()})};
    for (int d = 1; d <= kObjects; ++d)
        tags.push_back(PlaceAt(uint16_t(d), d % 10 == 0 ? 2 : 1, d));
    tags.push_back(ShowFrame());
    for (int f = 1; f < kFrames; ++f) {
        for (int d = 1; d <= kObjects; ++d)
            tags.push_back(MoveTo(uint16_t(d), d + f));
        tags.push_back(ShowFrame());
    }
    auto movie = MakeMovie(tags, kFrames);
    ASSERT_TRUE(movie);

    // Averaged over 900 ticks, three times the frame count.
    double tick = MillisecondsOf([&] { movie->NextFrame(); }, 3 * kFrames);
    double rewind = MillisecondsOf(
        [&] {
            // Jumping near the end and then back to kFrames / 2 = 150 makes the second jump go
            // backwards, so each of the 20 rounds times a rewind as well as a forward jump.
            movie->GotoFrame(kFrames - 1);
            movie->GotoFrame(kFrames / 2);
        },
        20);
    std::printf("tick of %d moving objects: %.3f ms; jump to the end and back to the middle: "
                "%.3f ms\n",
                kObjects, tick, rewind);
}

} // namespace
