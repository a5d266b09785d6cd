// The movie's sound as the core drives it: event sounds by id, stream blocks by frame,
// restarts, and the rule that keeps the picture in step with the stream.

#include "engine/media/SoundPlayer.h"
#include "Encode.h"
#include "engine/core/Unsupported.h"

#include <gtest/gtest.h>

namespace media {
namespace {

// 44100 / 25 = 1764.
constexpr double kFrameRate = 25; // 1764 output frames a movie frame
constexpr size_t kPerFrame = 1764;

// 16-bit little endian, low byte first: 1000 becomes 0xE8, 0x03.
std::vector<uint8_t> Samples16(size_t count, int16_t value) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < count; ++i) {
        bytes.push_back(uint8_t(value & 0xFF));
        bytes.push_back(uint8_t((value >> 8) & 0xFF));
    }
    return bytes;
}

swf::SoundStreamHead Head(uint8_t format) {
    swf::SoundStreamHead head;
    head.format = format;
    head.rate = 3;
    head.is16Bit = true;
    head.samplesPerFrame = kPerFrame;
    return head;
}

// Renders in one call, not in chunks as the mixer tests do.
Pcm Render(SoundPlayer& player, size_t frames) {
    Pcm out(2 * frames);
    player.Render(out.data(), frames);
    return out;
}

TEST(SoundPlayer, EventSoundsStartByIdAndStop) {
    SoundPlayer player(kFrameRate, SoundPlayer::Output::None);
    EXPECT_FALSE(player.HasOutput());
    swf::DefineSound sound;
    sound.id = 5;
    sound.format = kUncompressedLittleEndian;
    sound.rate = 3;
    sound.is16Bit = true;
    sound.data = Samples16(100, 1000);
    player.DefineSound(sound);
    player.StartSound(5, {});
    player.StartSound(5, {});
    player.StartSound(99, {}); // never defined
    // The two starts of sound 5 sum to 1000 + 1000. The undefined id adds nothing.
    EXPECT_EQ(Render(player, 10)[0], 2000);
    swf::SoundInfo stop;
    stop.syncStop = true;
    player.StartSound(5, stop);
    EXPECT_FALSE(player.IsPlaying(5));
    player.StartSound(5, {}); // decoded once, played again
    EXPECT_EQ(Render(player, 10)[0], 1000);
    player.StopAllSounds();
    EXPECT_EQ(Render(player, 10)[0], 0);
}

TEST(SoundPlayer, UndecodableSoundIsReportedAndSkipped) {
    // The unsupported list is global, so it is cleared first so that the counts seen come only
    // from this test.
    core::ClearUnsupported();
    SoundPlayer player(kFrameRate, SoundPlayer::Output::None);
    swf::DefineSound sound;
    sound.id = 7;
    sound.format = kMp3;
    // Five bytes that cannot decode as MP3.
    sound.data = {0, 0, 1, 2, 3};
    player.DefineSound(sound);
    player.StartSound(7, {});
    player.StartSound(7, {});
    EXPECT_FALSE(player.IsPlaying(7));
    auto list = core::UnsupportedList();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_NE(list[0].what.find("sound 7"), std::string::npos);
    EXPECT_EQ(list[0].count, 1u); // decoding is not tried again
}

TEST(SoundPlayer, StreamBlocksPlayInFrameOrderAfterThePrebuffer) {
    SoundPlayer player(kFrameRate, SoundPlayer::Output::None);
    ASSERT_EQ(player.PrebufferFrames(), 3u);
    player.StreamHead(0, Head(kUncompressedLittleEndian));
    player.StreamBlock(0, 0, Samples16(kPerFrame, 1));
    player.StreamBlock(0, 1, Samples16(kPerFrame, 2));
    // Two blocks are queued, fewer than the prebuffer of 3, so nothing plays yet.
    EXPECT_EQ(Render(player, 10)[0], 0); // still filling
    player.StreamBlock(0, 2, Samples16(kPerFrame, 3));
    Pcm out = Render(player, 3 * kPerFrame + 10);
    for (size_t frame = 0; frame < 3; ++frame) {
        // The left channel of each movie frame's first sample and the right channel of its last
        // sample both carry that block's value.
        EXPECT_EQ(out[2 * frame * kPerFrame], int16_t(frame + 1));
        EXPECT_EQ(out[2 * (frame * kPerFrame + kPerFrame - 1) + 1], int16_t(frame + 1));
    }
    EXPECT_EQ(out[2 * 3 * kPerFrame], 0); // ran dry: silence, not a stretch

    // The movie loops: what is queued plays out. A jump drops it.
    player.StreamBlock(0, 3, Samples16(kPerFrame, 4));
    // Neither a block for frame 0 nor the head met again drops the queue, so the frame-3 block
    // still plays next.
    player.StreamBlock(0, 0, Samples16(kPerFrame, 1));
    player.StreamHead(0, Head(kUncompressedLittleEndian)); // met again on the first frame
    EXPECT_EQ(Render(player, 1)[0], 4);
    // A restart drops everything queued, so the next sample is silence.
    player.StreamRestart(0);
    EXPECT_EQ(Render(player, 1)[0], 0);
    // Blocks starting at frame 10 are accepted after the restart, and three of them refill the
    // prebuffer.
    for (uint32_t frame = 10; frame < 13; ++frame)
        player.StreamBlock(0, frame, Samples16(kPerFrame, 11));
    EXPECT_EQ(Render(player, 1)[0], 11);
    player.StopAllSounds();
    EXPECT_EQ(Render(player, 1)[0], 0);
}

TEST(SoundPlayer, FramesAheadFollowsTheStreamQueue) {
    struct Case {
        size_t queued;
        int expected;
    };
    // Prebuffer 3: a queue of 2 to 3 frames is in step; less means the picture fell behind.
    for (Case c : {Case{3 * kPerFrame, -1}, Case{2 * kPerFrame + 5, 0}, Case{2 * kPerFrame, 0},
                   Case{2 * kPerFrame - 1, 1}, Case{kPerFrame / 2, 2}, Case{0, 2},
                   Case{10 * kPerFrame, -8}}) {
        // The cases fit 2 minus the whole frames queued. 2 × 1764 + 5 holds 2 whole frames, giving
        // 0. 2 × 1764 − 1 holds 1, giving 1, and 10 × 1764 gives −8.
        EXPECT_EQ(SoundPlayer::FramesAhead(c.queued, kPerFrame, 3), c.expected) << c.queued;
    }
    SoundPlayer player(kFrameRate, SoundPlayer::Output::None);
    player.StreamHead(0, Head(kUncompressedLittleEndian));
    player.StreamBlock(0, 0, Samples16(kPerFrame, 1));
    // Even with a block queued, the player reports 0 because it has no output.
    EXPECT_EQ(player.StreamFramesAhead(), 0); // nothing is heard without an output
}

TEST(SoundPlayer, Mp3StreamHonoursSeekSamplesWhereItStarts) {
    // Half a second of mono at 44100 Hz.
    auto encoded = test::EncodeTone("libmp3lame", 44100, 1, 0.5);
    if (encoded.packets.empty())
        GTEST_SKIP() << "no MP3 encoder in this libavcodec";
    // Each block: SampleCount, SeekSamples, then the MP3 frames of about one movie frame.
    auto blocks = [&](int16_t firstSeek) {
        std::vector<std::vector<uint8_t>> result;
        // Packs two encoder packets into each block.
        for (size_t p = 0; p < encoded.packets.size(); p += 2) {
            std::vector<uint8_t> block(4);
            // SampleCount and SeekSamples are both 16-bit little endian; only the first block
            // carries a nonzero seek.
            block[0] = uint8_t(kPerFrame & 0xFF);
            block[1] = uint8_t(kPerFrame >> 8);
            int16_t seek = result.empty() ? firstSeek : 0;
            block[2] = uint8_t(seek & 0xFF);
            block[3] = uint8_t(seek >> 8);
            for (size_t q = p; q < std::min(p + 2, encoded.packets.size()); ++q)
                block.insert(block.end(), encoded.packets[q].begin(), encoded.packets[q].end());
            result.push_back(std::move(block));
        }
        return result;
    };
    Pcm plain, seeked;
    // Renders the same packets twice: once with no seek and once skipping 1000 samples at the
    // start.
    for (int16_t seek : {0, 1000}) {
        SoundPlayer player(kFrameRate, SoundPlayer::Output::None);
        swf::SoundStreamHead head = Head(kMp3);
        player.StreamHead(0, head);
        uint32_t frame = 0;
        for (const auto& block : blocks(seek))
            player.StreamBlock(0, frame++, block);
        (seek ? seeked : plain) = Render(player, 15000);
    }
    // The plain render must really carry the tone, otherwise the comparison below would pass on
    // silence.
    EXPECT_GT(test::Rms(plain.data() + 4000, 20000), 5000);
    // The seeked output should equal the plain one shifted by 1000 stereo frames, which is 2000
    // values. Every 101st value is checked.
    for (size_t i = 0; i < 2 * 13000; i += 101)
        ASSERT_EQ(seeked[i], plain[i + 2 * 1000]) << i;
}

TEST(SoundPlayer, DamagedStreamBlocksNeverCrash) {
    // Uses a spread of format codes, each fed 20 blocks of junk. The junk's length runs frame × 37
    // mod 700, so it includes an empty block.
    for (uint8_t format : {0, 1, 2, 3, 4, 5, 6, 11, 9}) {
        SoundPlayer player(kFrameRate, SoundPlayer::Output::None);
        player.StreamHead(0, Head(format));
        std::vector<uint8_t> junk;
        for (uint32_t frame = 0; frame < 20; ++frame) {
            junk.resize(frame * 37 % 700);
            for (size_t i = 0; i < junk.size(); ++i)
                junk[i] = uint8_t(i * 131 + frame);
            player.StreamBlock(0, frame, junk);
        }
        player.StreamBlock(1, 0, junk); // a timeline without a head
        // The test passes as long as rendering returns without crashing.
        Render(player, 5000);
    }
}

} // namespace
} // namespace media
