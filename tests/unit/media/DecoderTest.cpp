// Decoding each sound format into stereo PCM at the output rate.

#include "Encode.h"
#include "engine/media/SoundDecoder.h"

#include <gtest/gtest.h>

#include <random>

namespace media {
namespace {

// Writes fields most significant bit first, as SWF bit fields are stored.
class BitWriter {
public:
    void Put(uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            if (used_ == 0)
                bytes_.push_back(0);
            if ((value >> i) & 1)
                bytes_.back() |= uint8_t(0x80 >> used_);
            used_ = (used_ + 1) & 7;
        }
    }
    std::vector<uint8_t> bytes_;

private:
    int used_ = 0;
};

struct AdpcmCase {
    const char* name;
    int bits;                                   // 2..5
    std::vector<std::pair<int16_t, int>> heads; // initial sample and step index per channel
    std::vector<int> codes;                     // interleaved by channel
    uint32_t sampleCount;
    std::vector<std::vector<int16_t>> expected; // per channel, worked out by hand
};

// Worked by hand from the step table (index 0: 7, 8, 9, 10, 11, 12, 13, 14, 16, 17,
// 10: 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 20: 50, 55, 60, 66, 73, ...) and the index
// tables of each code size: the difference is step/2^(bits-1) plus step, step/2, ... for
// each magnitude bit set, subtracted when the sign bit is set.
const AdpcmCase kAdpcmCases[] = {
    // 4 bits, index 0 (step 7): 0111 -> +7+3+1+0 = 11, index 8 (16); 1010 -> -(8+2) = 1,
    // index 7 (14); 0000 -> +1 = 2, index 6 (13); 1111 -> -(13+6+3+1) = -21.
    {"4 bits mono", 4, {{0, 0}}, {0x7, 0xA, 0x0, 0xF}, 5, {{0, 11, 1, 2, -21}}},
    // 2 bits, 100 at index 10 (19): 01 -> +19+9 = 128, index 12 (23); 11 -> -(23+11) = 94,
    // index 14 (28); 00 -> +14 = 108, index 13 (25); 10 -> -12 = 96.
    {"2 bits mono", 2, {{100, 10}}, {1, 3, 0, 2}, 5, {{100, 128, 94, 108, 96}}},
    // 3 bits stereo; left 1000 at index 20 (50): 011 -> +50+25+12 = 1087, index 24 (73);
    // 100 -> -18 = 1069. Right -1000 at index 0 (7): 101 -> -(3+1) = -1004, index stays 0;
    // 010 -> +7+1 = -996. The padding bits of the last byte are cut by the sample count.
    {"3 bits stereo",
     3,
     {{1000, 20}, {-1000, 0}},
     {3, 5, 4, 2},
     3,
     {{1000, 1087, 1069}, {-1000, -1004, -996}}},
};

TEST(SoundDecoder, AdpcmMatchesHandComputedSamples) {
    for (const auto& c : kAdpcmCases) {
        SCOPED_TRACE(c.name);
        BitWriter w;
        w.Put(c.bits - 2, 2);
        for (auto [sample, index] : c.heads) {
            w.Put(uint16_t(sample), 16);
            w.Put(index, 6);
        }
        for (int code : c.codes)
            w.Put(code, c.bits);
        swf::DefineSound sound;
        sound.format = kAdpcm;
        sound.rate = 3;
        sound.is16Bit = true;
        sound.stereo = c.heads.size() == 2;
        sound.sampleCount = c.sampleCount;
        sound.data = w.bytes_;
        Pcm pcm;
        std::string error;
        ASSERT_TRUE(DecodeEventSound(sound, pcm, error)) << error;
        ASSERT_EQ(pcm.size(), 2 * c.expected[0].size());
        for (size_t i = 0; i < c.expected[0].size(); ++i) {
            EXPECT_EQ(pcm[2 * i], c.expected[0][i]) << "left " << i;
            EXPECT_EQ(pcm[2 * i + 1], c.expected.back()[i]) << "right " << i;
        }
    }
}

TEST(SoundDecoder, UncompressedSamplesAreReadExactly) {
    struct Case {
        const char* name;
        uint8_t format;
        bool is16Bit, stereo;
        std::vector<uint8_t> data;
        Pcm expected;
    };
    const Case cases[] = {
        {"8-bit mono is unsigned",
         kUncompressedNative,
         false,
         false,
         {0x80, 0xFF, 0x00},
         {0, 0, 0x7F00, 0x7F00, -32768, -32768}},
        {"16-bit stereo little-endian",
         kUncompressedLittleEndian,
         true,
         true,
         {0x34, 0x12, 0xFF, 0xFF, 0x00, 0x80, 0x01, 0x00},
         {0x1234, -1, -32768, 1}},
        {"a torn last sample is dropped",
         kUncompressedLittleEndian,
         true,
         false,
         {1, 0, 7},
         {1, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        swf::DefineSound sound;
        sound.format = c.format;
        sound.rate = 3;
        sound.is16Bit = c.is16Bit;
        sound.stereo = c.stereo;
        sound.data = c.data;
        Pcm pcm;
        std::string error;
        ASSERT_TRUE(DecodeEventSound(sound, pcm, error)) << error;
        EXPECT_EQ(pcm, c.expected);
    }
}

TEST(SoundDecoder, LowerRatesAreResampledToTheOutputRate) {
    for (uint8_t rateCode : {0, 1, 2}) {
        SCOPED_TRACE(int(rateCode));
        const int rate = SourceFormat{0, rateCode}.Rate();
        swf::DefineSound sound;
        sound.format = kUncompressedLittleEndian;
        sound.rate = rateCode;
        sound.is16Bit = true;
        sound.sampleCount = uint32_t(rate); // one second of a 200 Hz tone
        for (int i = 0; i < rate; ++i) {
            auto v = int16_t(10000 * std::sin(2 * M_PI * 200 * i / rate));
            sound.data.push_back(uint8_t(v & 0xFF));
            sound.data.push_back(uint8_t((v >> 8) & 0xFF));
        }
        Pcm pcm;
        std::string error;
        ASSERT_TRUE(DecodeEventSound(sound, pcm, error)) << error;
        EXPECT_NEAR(double(pcm.size() / 2), kOutputRate, 50);
        EXPECT_NEAR(test::Rms(pcm), 10000 / std::sqrt(2.0), 300);
    }
}

TEST(SoundDecoder, Mp3EventSoundDecodesWholeAndSkipsSeekSamples) {
    auto encoded = test::EncodeTone("libmp3lame", 44100, 2, 1.0);
    if (encoded.packets.empty())
        GTEST_SKIP() << "no MP3 encoder in this libavcodec";
    auto frames = test::Join(encoded);
    Pcm whole, skipped;
    for (int16_t seek : {0, 1000}) {
        swf::DefineSound sound;
        sound.format = kMp3;
        sound.rate = 3;
        sound.is16Bit = true;
        sound.stereo = true;
        sound.sampleCount = 30000;
        sound.data.resize(2 + frames.size());
        sound.data[0] = uint8_t(seek & 0xFF);
        sound.data[1] = uint8_t(seek >> 8);
        std::copy(frames.begin(), frames.end(), sound.data.begin() + 2);
        std::string error;
        ASSERT_TRUE(DecodeEventSound(sound, seek ? skipped : whole, error)) << error;
    }
    EXPECT_EQ(whole.size(), 2u * 30000); // cut to the declared count
    EXPECT_NEAR(test::Rms(whole.data() + 20000, 40000), 16000 / std::sqrt(2.0), 800);
    // Skipping 1000 samples shifts the sound by exactly that much.
    ASSERT_GE(skipped.size(), 2u * 20000);
    for (size_t i = 0; i < 2 * 20000; i += 997)
        ASSERT_EQ(skipped[i], whole[i + 2000]) << i;
}

TEST(SoundDecoder, NellymoserAndSpeexDecode) {
    struct Case {
        const char* encoder;
        uint8_t format;
        int rate;
    };
    for (const Case& c :
         {Case{"nellymoser", kNellymoser16k, 16000}, Case{"nellymoser", kNellymoser8k, 8000},
          Case{"libspeex", kSpeex, 16000}}) {
        SCOPED_TRACE(c.encoder + std::to_string(c.rate));
        auto encoded = test::EncodeTone(c.encoder, c.rate, 1, 1.0, 440, 12000);
        if (encoded.packets.empty()) {
            ADD_FAILURE() << "no encoder " << c.encoder; // both ship with Debian's libavcodec
            continue;
        }
        std::string error;
        auto decoder = SoundDecoder::Create(SourceFormat{c.format, 0, true, false}, error);
        ASSERT_TRUE(decoder) << error;
        Pcm pcm;
        for (const auto& packet : encoded.packets) // one packet a block, as streams carry them
            decoder->Decode(packet, pcm);
        decoder->Flush(pcm);
        EXPECT_NEAR(double(pcm.size() / 2), kOutputRate, kOutputRate * 0.1);
        EXPECT_GT(test::Rms(pcm), 12000 / std::sqrt(2.0) * 0.5); // a tone, not silence
    }
}

TEST(SoundDecoder, DamagedDataNeverCrashes) {
    std::mt19937 random(8);
    for (uint8_t format : {0, 1, 2, 3, 4, 5, 6, 11, 7, 15}) {
        for (int round = 0; round < 20; ++round) {
            swf::DefineSound sound;
            sound.format = format;
            sound.rate = uint8_t(round & 3);
            sound.stereo = round & 4;
            sound.is16Bit = round & 8;
            sound.sampleCount = random();
            sound.data.resize(random() % 3000);
            for (auto& b : sound.data)
                b = uint8_t(random());
            Pcm pcm;
            std::string error;
            if (!DecodeEventSound(sound, pcm, error)) {
                EXPECT_FALSE(error.empty());
            }
        }
    }
}

} // namespace
} // namespace media
