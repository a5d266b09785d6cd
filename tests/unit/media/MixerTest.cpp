// The mixer: sums and clipping, envelopes, loops across their loop point, event rules and
// the stream channel.

#include "engine/media/Mixer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace media {
namespace {

// Interleaved stereo: each frame pushes its left sample, then its right.
std::shared_ptr<const Pcm> Constant(size_t frames, int16_t left, int16_t right) {
    auto pcm = std::make_shared<Pcm>();
    for (size_t i = 0; i < frames; ++i) {
        pcm->push_back(left);
        pcm->push_back(right);
    }
    return pcm;
}

// A tone whose period divides its length, so that looping it is seamless by construction.
std::shared_ptr<const Pcm> Tone(size_t frames, size_t period) {
    auto pcm = std::make_shared<Pcm>();
    for (size_t i = 0; i < frames; ++i) {
        // Peak 20000 with a period of 100 frames, so 1000 frames hold exactly 10 cycles; the right
        // channel is the left one negated.
        auto v = int16_t(20000 * std::sin(2 * M_PI * double(i) / double(period)));
        pcm->push_back(v);
        pcm->push_back(int16_t(-v));
    }
    return pcm;
}

// Renders in uneven chunks, as an output asks, to catch state lost between calls.
Pcm Render(Mixer& mixer, size_t frames) {
    Pcm out(2 * frames);
    size_t done = 0;
    // Chunk sizes run 1, 10, 37, 118, 361 and so on, clipped to what remains; 120 frames are
    // rendered as 1 + 10 + 37 + 72.
    for (size_t chunk = 1; done < frames; chunk = chunk * 3 + 7) {
        size_t n = std::min(chunk, frames - done);
        mixer.Mix(out.data() + 2 * done, n);
        done += n;
    }
    return out;
}

TEST(Mixer, SoundsAreSummedAndClipped) {
    struct Case {
        int16_t a, b, expected;
    };
    // 20000 + 20000 exceeds 32767 and clips to it. 32767 + -32768 stays in range and sums exactly
    // to -1.
    for (Case c : {Case{1000, 2000, 3000}, Case{20000, 20000, 32767}, Case{-20000, -20000, -32768},
                   Case{32767, -32768, -1}}) {
        SCOPED_TRACE(std::to_string(c.a) + " + " + std::to_string(c.b));
        Mixer mixer;
        mixer.Play(1, Constant(100, c.a, c.a), {});
        mixer.Play(2, Constant(100, c.b, c.b), {});
        Pcm out = Render(mixer, 120);
        EXPECT_EQ(out[0], c.expected);
        // The right channel of frame 99, the last frame both sounds hold.
        EXPECT_EQ(out[2 * 99 + 1], c.expected);
        EXPECT_EQ(out[2 * 100], 0); // both ended
        EXPECT_EQ(mixer.EventCount(), 0u);
    }
}

TEST(Mixer, EnvelopeLevelsAreInterpolatedPerChannel) {
    Mixer mixer;
    swf::SoundInfo info;
    // Left fades out and right fades in over frames 100..300; levels hold outside.
    info.envelope = {{100, 32768, 0}, {300, 0, 32768}};
    mixer.Play(1, Constant(400, 10000, 10000), info);
    Pcm out = Render(mixer, 400);
    struct Point {
        size_t frame;
        int16_t left, right;
    };
    // Between the points the levels are interpolated linearly. Frame 200 is halfway, so each
    // channel gets 10000 × 1/2 = 5000. Frame 250 is three quarters of the way, so the left channel
    // gets 10000 × 1/4 and the right 10000 × 3/4.
    for (Point p : {Point{0, 10000, 0}, Point{100, 10000, 0}, Point{200, 5000, 5000},
                    Point{250, 2500, 7500}, Point{300, 0, 10000}, Point{399, 0, 10000}}) {
        EXPECT_EQ(out[2 * p.frame], p.left) << p.frame;
        EXPECT_EQ(out[2 * p.frame + 1], p.right) << p.frame;
    }
}

TEST(Mixer, LoopsRunOnAcrossTheLoopPointWithoutAGap) {
    struct Case {
        const char* name;
        std::optional<uint32_t> in, out;
        uint16_t loops;
    };
    auto tone = Tone(1000, 100);
    for (Case c : {Case{"whole sound", {}, {}, 3}, Case{"between in and out points", 100, 600, 4},
                   Case{"out point past the end", 200, 5000, 2}}) {
        SCOPED_TRACE(c.name);
        Mixer mixer;
        swf::SoundInfo info;
        info.inPoint = c.in;
        info.outPoint = c.out;
        info.loopCount = c.loops;
        mixer.Play(1, tone, info);
        // The out point is clamped to the sound's 1000 frames. In the third case 200..5000 becomes
        // 200..1000, a length of 800, and 2 loops make 1600 frames.
        const size_t in = c.in.value_or(0), out = std::min<size_t>(c.out.value_or(1000), 1000);
        const size_t length = out - in, total = length * c.loops;
        Pcm rendered = Render(mixer, total + 50);
        for (size_t i = 0; i < total; ++i) {
            // Each pass restarts at the in point. With in 100 and length 500, rendered frame 500
            // comes from source frame 100.
            const size_t source = in + i % length;
            ASSERT_EQ(rendered[2 * i], (*tone)[2 * source]) << "frame " << i;
            ASSERT_EQ(rendered[2 * i + 1], (*tone)[2 * source + 1]) << "frame " << i;
        }
        // Continuous: no step across a loop point larger than the tone's own steepest one.
        for (size_t i = 1; i < total; ++i)
            ASSERT_LE(std::abs(rendered[2 * i] - rendered[2 * i - 2]), 1300) << "frame " << i;
        // Once every loop has played, the sound ends and the output is silence.
        for (size_t i = total; i < total + 50; ++i)
            ASSERT_EQ(rendered[2 * i], 0);
    }
}

TEST(Mixer, StopNoMultipleAndStopAll) {
    Mixer mixer;
    swf::SoundInfo once;
    once.syncNoMultiple = true;
    mixer.Play(1, Constant(1000, 100, 100), once);
    mixer.Play(1, Constant(1000, 100, 100), once); // ignored: already playing
    // The second start was ignored, so one instance plays and the sample is 100, not 200.
    EXPECT_EQ(Render(mixer, 10)[0], 100);
    mixer.Play(1, Constant(1000, 100, 100), {}); // a plain start adds another
    mixer.Play(2, Constant(1000, 7, 7), {});
    // Two instances of sound 1 plus sound 2: 100 + 100 + 7.
    EXPECT_EQ(Render(mixer, 10)[0], 207);
    swf::SoundInfo stop;
    stop.syncStop = true;
    mixer.Play(1, nullptr, stop); // stops every instance of sound 1
    EXPECT_FALSE(mixer.IsPlaying(1));
    EXPECT_EQ(Render(mixer, 10)[0], 7);
    // StopAll also silences this stream block, not only the event sounds.
    mixer.StreamPush(9, Pcm(200, 5));
    mixer.StopAll();
    EXPECT_EQ(Render(mixer, 10)[0], 0);
    EXPECT_EQ(mixer.EventCount(), 0u);
}

TEST(Mixer, BadPointsAndTooManySoundsStayBounded) {
    Mixer mixer;
    swf::SoundInfo reversed;
    reversed.inPoint = 500;
    reversed.outPoint = 100;
    // An in point after the out point leaves no frames, and an empty sound has none either.
    // Neither one counts as an event.
    mixer.Play(1, Constant(1000, 1, 1), reversed); // nothing to play
    mixer.Play(2, std::make_shared<Pcm>(), {});
    EXPECT_EQ(mixer.EventCount(), 0u);
    swf::SoundInfo forever;
    forever.loopCount = 65535;
    // Each start would loop almost forever. The event count stops at kMaxEvents, and because each
    // instance adds 1 to the output, the first sample equals that cap.
    for (int i = 0; i < 1000; ++i)
        mixer.Play(3, Constant(10, 1, 1), forever);
    EXPECT_EQ(mixer.EventCount(), Mixer::kMaxEvents);
    EXPECT_EQ(Render(mixer, 5)[0], int(Mixer::kMaxEvents));
}

TEST(Mixer, StreamPlaysBlocksInOrderThenSilence) {
    Mixer mixer;
    mixer.StreamPush(0, Pcm{1, 2, 3, 4});
    mixer.StreamPush(0, Pcm{5, 6});
    Pcm out = Render(mixer, 5);
    // Each block holds interleaved stereo: {1,2,3,4} is two frames and {5,6} is one, so three
    // frames play before silence.
    EXPECT_EQ(out, (Pcm{1, 2, 3, 4, 5, 6, 0, 0, 0, 0}));
    EXPECT_EQ(mixer.StreamPlayedFrames(0), 3);
    mixer.StreamPush(0, Pcm{7, 8, 9, 10});
    // Drops one frame from the front of the queued {7,8,9,10}, so {9,10} plays next.
    mixer.StreamDrop(0, 1);
    EXPECT_EQ(Render(mixer, 1), (Pcm{9, 10}));
    mixer.StreamClear(0);
    EXPECT_EQ(mixer.StreamPlayedFrames(0), 0);
}

} // namespace
} // namespace media
