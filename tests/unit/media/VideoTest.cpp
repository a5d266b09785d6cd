// Video through libavcodec: FLV files and SWF-embedded streams made by the ffmpeg tool (the
// tests skip without it), decoded at a time or frame, with seeks back to key frames and
// truncated or damaged data.

#include "engine/core/FlvPlayback.h"
#include "engine/core/Movie.h"
#include "engine/core/Unsupported.h"
#include "engine/core/Video.h"
#include "engine/core/avm1/BitmapData.h"
#include "engine/core/avm1/Runtime.h"
#include "engine/media/SoundDecoder.h"
#include "engine/media/VideoDecoder.h"
#include "engine/swf/Flv.h"
#include "tests/support/SwfBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <string>

#include <unistd.h>

namespace media {
namespace {

namespace fs = std::filesystem;

// Ten frames at 10 per second, 64 x 48: five red, then five blue; a key frame every third.
// Other pictures: `source` (a lavfi graph) and `options` for the encoder.
std::vector<uint8_t> MakeFlv(const std::string& codec,
                             const std::string& source =
                                 "color=red:s=64x48:r=10:d=0.5[a];color=blue:s=64x48:r=10:d=0.5[b];"
                                 "[a][b]concat=n=2[out0]",
                             const std::string& options = "-g 3 -sc_threshold 1000000000") {
    if (std::system("ffmpeg -version >/dev/null 2>&1") != 0)
        return {};
    const fs::path dir = fs::temp_directory_path() / ("zt-video-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path out = dir / (codec + ".flv");
    const std::string command =
        "ffmpeg -hide_banner -loglevel error -y -f lavfi -i '" + source + "' -an -c:v " + codec +
        " " + options + " '" + out.string() + "'";
    std::vector<uint8_t> bytes;
    if (std::system(command.c_str()) == 0) {
        std::ifstream in(out, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    fs::remove_all(dir);
    return bytes;
}

struct Rgb {
    int r, g, b;
};

Rgb Centre(const std::shared_ptr<const core::avm1::BitmapPixels>& p) {
    if (!p || p->width == 0)
        return {-1, -1, -1};
    const uint32_t c = p->At(p->width / 2, p->height / 2);
    return {int(c >> 16 & 255), int(c >> 8 & 255), int(c & 255)};
}

bool Near(Rgb a, Rgb b) {
    return std::abs(a.r - b.r) <= 16 && std::abs(a.g - b.g) <= 16 && std::abs(a.b - b.b) <= 16;
}

const Rgb kRed{255, 0, 0}, kBlue{0, 0, 255};

class VideoCodecTest : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        InstallVideoDecoders();
        flv_ = MakeFlv(GetParam());
        if (flv_.empty())
            GTEST_SKIP() << "no ffmpeg tool, or it lacks the " << GetParam() << " encoder";
    }
    std::vector<uint8_t> flv_;
};

TEST_P(VideoCodecTest, FlvPicturesFollowTheTimeAndSeekBackToKeyFrames) {
    core::FlvPlayback flv;
    ASSERT_TRUE(flv.Append(flv_));
    ASSERT_TRUE(flv.IsFlv());
    EXPECT_EQ(flv.VideoFrameCount(), 10u);
    EXPECT_DOUBLE_EQ(flv.LoadedMs(), 900);
    // Forward through the frames, then back to the third (decoded from its key frame).
    const std::pair<double, Rgb> steps[] = {
        {0, kRed}, {450, kRed}, {700, kBlue}, {900, kBlue}, {5000, kBlue}, {200, kRed},
        {600, kBlue}};
    for (const auto& [ms, colour] : steps) {
        flv.SetTime(ms);
        Rgb got = Centre(flv.CurrentPicture());
        EXPECT_TRUE(Near(got, colour)) << "at " << ms << " ms: " << got.r << "," << got.g << ","
                                       << got.b;
    }
    EXPECT_EQ(flv.Width(), 64);
    EXPECT_EQ(flv.Height(), 48);
    // A key frame every third picture at least (an encoder may add more).
    EXPECT_GE(flv.KeyFrameAtOrBefore(550), 300);
    EXPECT_LE(flv.KeyFrameAtOrBefore(550), 500);
}

TEST_P(VideoCodecTest, TruncatedOrDamagedFlvKeepsTheLastGoodPicture) {
    // Cut in the middle of the eighth frame: seven frames are there, the last one blue.
    core::FlvPlayback cut;
    std::vector<uint8_t> part(flv_.begin(), flv_.end());
    std::vector<swf::FlvTag> tags;
    size_t pos = 9; // the first tag follows the header and a previous-size field
    swf::ReadFlvTags(flv_, pos, tags);
    std::vector<size_t> videoAt;
    for (const auto& t : tags)
        if (t.type == swf::FlvTagType::Video)
            videoAt.push_back(t.offset);
    ASSERT_EQ(videoAt.size(), 10u);
    part.resize(videoAt[7] + 3);
    core::ClearUnsupported();
    ASSERT_TRUE(cut.Append(part));
    EXPECT_EQ(cut.VideoFrameCount(), 7u);
    cut.SetTime(900);
    EXPECT_TRUE(Near(Centre(cut.CurrentPicture()), kBlue));
    // Cut while it arrives is no fault; cut when it has all arrived is reported, once.
    EXPECT_TRUE(core::UnsupportedList().empty());
    cut.Finish();
    cut.Finish();
    ASSERT_EQ(core::UnsupportedList().size(), 1u);
    EXPECT_EQ(core::UnsupportedList()[0].count, 1u);
    core::FlvPlayback whole;
    ASSERT_TRUE(whole.Append(flv_));
    whole.Finish();
    EXPECT_EQ(core::UnsupportedList().size(), 1u);

    // Garbage over the data of the ninth frame (not a key frame): the eighth stays.
    std::vector<uint8_t> bad = flv_;
    for (size_t i = videoAt[8] + 1; i < videoAt[8] + 12; ++i)
        bad[i] = 0xFF;
    core::ClearUnsupported();
    core::FlvPlayback damaged;
    ASSERT_TRUE(damaged.Append(bad));
    damaged.SetTime(700);
    auto good = damaged.CurrentPicture();
    ASSERT_TRUE(Near(Centre(good), kBlue));
    damaged.SetTime(800);
    EXPECT_EQ(damaged.CurrentPicture(), good);
    // Through the damage again after a seek back: still one report.
    for (double ms : {0.0, 900.0, 100.0, 900.0}) {
        damaged.SetTime(ms);
        damaged.CurrentPicture();
    }
    size_t reports = 0;
    for (const auto& entry : core::UnsupportedList())
        reports += entry.count;
    EXPECT_EQ(reports, 1u);
}

// The FLV's frames as an embedded stream: VideoFrame tags on the timeline, each frame placing
// the video with its frame number as the ratio. `change` may alter a frame's data.
std::unique_ptr<core::Movie> EmbeddedMovie(
    const std::vector<uint8_t>& flvBytes, const std::string& codec,
    const std::function<void(uint16_t frame, std::vector<uint8_t>& data)>& change = {}) {
    const uint8_t id = codec == "flv1" ? 2 : codec == "flashsv" ? 3 : 6;
    std::vector<swf::FlvTag> tags;
    size_t pos = 9; // the first tag follows the header and a previous-size field
    swf::ReadFlvTags(flvBytes, pos, tags);
    using namespace swftest;
    Writer def;
    def.U16(1), def.U16(10), def.U16(64), def.U16(48), def.U8(0), def.U8(id);
    std::vector<Bytes> movieTags = {Tag(60, def.bytes)};
    uint16_t frame = 0;
    for (const auto& t : tags) {
        if (t.type != swf::FlvTagType::Video)
            continue;
        // Past the FLV's frame type and codec byte.
        std::vector<uint8_t> data(flvBytes.begin() + std::ptrdiff_t(t.offset) + 1,
                                  flvBytes.begin() + std::ptrdiff_t(t.offset + t.size));
        if (change)
            change(frame, data);
        Writer f;
        f.U16(1), f.U16(frame);
        for (uint8_t b : data)
            f.U8(b);
        movieTags.push_back(Tag(61, f.bytes, true));
        Place place{.depth = 1, .ratio = frame};
        if (frame == 0) {
            place.characterId = 1;
            place.name = "vid";
        } else {
            place.move = true;
        }
        movieTags.push_back(PlaceObject2(place));
        movieTags.push_back(ShowFrame());
        ++frame;
    }
    if (frame != 10)
        return nullptr;
    std::string error;
    auto movie = core::Movie::Load(Movie({.frameCount = 10}, movieTags), error);
    EXPECT_TRUE(movie) << error;
    return movie;
}

// The picture the video at depth 1 shows at a frame of the movie.
std::shared_ptr<const core::avm1::BitmapPixels> PictureAt(core::Movie& movie, uint32_t frame) {
    movie.GotoFrame(frame);
    const auto& objects = movie.Root().Objects();
    const auto found = objects.find(1);
    if (found == objects.end() || !found->second.video)
        return nullptr;
    return found->second.video->Picture(found->second.ratio);
}

TEST_P(VideoCodecTest, EmbeddedStreamShowsTheFrameOfItsRatio) {
    auto movie = EmbeddedMovie(flv_, GetParam());
    ASSERT_TRUE(movie);
    auto at = [&](uint32_t f) { return Centre(PictureAt(*movie, f)); };
    EXPECT_TRUE(Near(at(0), kRed));
    EXPECT_TRUE(Near(at(8), kBlue));
    EXPECT_TRUE(Near(at(1), kRed)); // back: decoded again from the first frame
    EXPECT_TRUE(Near(at(6), kBlue));
    // Scripts reach it by its name as a Video object, not as its parent clip.
    auto& rt = movie->Script();
    const core::avm1::Value vid =
        rt.GetMember(core::avm1::Value(rt.ClipObject(movie->Root())), "vid");
    EXPECT_EQ(rt.ToString(vid), "_level0.vid");
    EXPECT_EQ(rt.ToNumber(rt.GetMember(vid, "_width")), 64);
}

TEST_P(VideoCodecTest, DamagedEmbeddedFrameKeepsTheLastGoodPictureAndReportsOnce) {
    // Frames 0 to 4 red, 5 to 9 blue; key frames at 0, 3, 6 and 9 at least. The eighth frame
    // (blue, not a key frame) is spoilt; the movie plays on through it.
    const struct {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> spoil;
    } cases[] = {
        {"garbage", [](std::vector<uint8_t>& d) { std::fill_n(d.begin(), std::min<size_t>(d.size(), 12), 0xFF); }},
        {"truncated", [](std::vector<uint8_t>& d) { d.resize(std::min<size_t>(d.size(), 3)); }},
        {"one byte", [](std::vector<uint8_t>& d) { d.resize(1); }},
    };
    for (const auto& c : cases) {
        core::ClearUnsupported();
        auto movie = EmbeddedMovie(flv_, GetParam(), [&](uint16_t frame, std::vector<uint8_t>& d) {
            if (frame == 7)
                c.spoil(d);
        });
        ASSERT_TRUE(movie) << c.name;
        const auto good = PictureAt(*movie, 6);
        ASSERT_TRUE(Near(Centre(good), kBlue)) << c.name;
        EXPECT_EQ(PictureAt(*movie, 7), good) << c.name;
        PictureAt(*movie, 8); // after the damage: anything but a crash
        EXPECT_TRUE(Near(Centre(PictureAt(*movie, 9)), kBlue)) << c.name;
        // Played again from the start through the damage: still one report.
        for (uint32_t f = 0; f < 10; ++f)
            PictureAt(*movie, f);
        EXPECT_EQ(movie->Root().CurrentFrame(), 9u) << c.name;
        size_t reports = 0;
        for (const auto& entry : core::UnsupportedList())
            if (entry.what.find("damaged video frame") != std::string::npos)
                reports += entry.count;
        EXPECT_EQ(reports, 1u) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, VideoCodecTest, testing::Values("flv1", "flashsv", "flashsv2"),
                         [](const auto& info) { return std::string(info.param); });

TEST(VideoTest, BytesThatAreNoFlvAreRefused) {
    core::FlvPlayback flv;
    const uint8_t junk[] = {'F', 'W', 'S', 6, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(flv.Append(junk));
    EXPECT_FALSE(flv.IsFlv());
    EXPECT_EQ(flv.CurrentPicture(), nullptr);
}

TEST(VideoTest, KeyFramesAreReadFromEachCodecsHeader) {
    struct Case {
        const char* name;
        uint8_t codec;
        std::vector<uint8_t> packet;
        bool key;
    };
    const Case cases[] = {
        // H.263: start code 17 bits, version 5, temporal reference 8, size 3 (2: a fixed
        // size, no custom fields), then the picture type: 0 intra, 1 inter.
        {"h263 intra", 2, {0x00, 0x00, 0x80, 0x01, 0x00, 0x00}, true},
        {"h263 inter", 2, {0x00, 0x00, 0x80, 0x01, 0x20, 0x00}, false},
        {"h263 no start code", 2, {0x12, 0x34, 0x56, 0x78}, false},
        {"vp6 intra", 4, {0x00, 0x10}, true},
        {"vp6 inter", 4, {0x80, 0x10}, false},
        {"vp6 alpha intra", 5, {0x00, 0x00, 0x10, 0x00}, true},
        {"vp6 alpha inter", 5, {0x00, 0x00, 0x10, 0x80}, false},
        // Screen video 16 x 16 blocks of a 16 x 16 image: one block, with or without data.
        {"screen full", 3, {0x00, 0x10, 0x00, 0x10, 0x00, 0x01, 0xAA}, true},
        {"screen partial", 3, {0x00, 0x10, 0x00, 0x10, 0x00, 0x00}, false},
        {"empty", 2, {}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(core::IsVideoKeyFrame(c.codec, c.packet), c.key) << c.name;
}

TEST(VideoTest, FlvSoundOfEachCodecJoinsIntoOnePlayableSound) {
    // One second of a 440 Hz tone in an FLV file without pictures, per sound codec the
    // ffmpeg tool can write (the others are skipped): decoded whole, it lasts that second.
    if (std::system("ffmpeg -version >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no ffmpeg tool";
    const struct {
        const char* name;
        const char* encoder;
        const char* options;
        int format; // as the joined sound has it
    } codecs[] = {
        // Runs of frames, joined.
        {"mp3", "libmp3lame", "-ar 22050", 2},
        {"pcm 16-bit", "pcm_s16le", "-ar 22050", 3},
        {"pcm 8-bit", "pcm_u8", "-ar 11025 -ac 1", 0},
        {"nellymoser", "nellymoser", "-ar 22050 -ac 1", 6},
        {"nellymoser 16 kHz", "nellymoser", "-ar 16000 -ac 1", 4},
        {"nellymoser 8 kHz", "nellymoser", "-ar 8000 -ac 1", 5},
        // Each tag a packet of its own.
        {"adpcm", "adpcm_swf", "-ar 22050", 1},
        {"adpcm 11 kHz mono", "adpcm_swf", "-ar 11025 -ac 1", 1},
        {"speex", "libspeex", "-ar 16000 -ac 1", 11},
        {"aac", "aac", "-ar 44100", 10}, // after its configuration tag
    };
    const fs::path dir = fs::temp_directory_path() / ("zt-flvsound-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (const auto& c : codecs) {
        std::string file = c.name;
        std::replace(file.begin(), file.end(), ' ', '-');
        const fs::path out = dir / (file + ".flv");
        const std::string command =
            "ffmpeg -hide_banner -loglevel error -y -f lavfi -i sine=frequency=440:duration=1 "
            "-vn -c:a " + std::string(c.encoder) + " " + c.options + " '" + out.string() + "'";
        if (std::system(command.c_str()) != 0) {
            std::cout << c.name << ": no " << c.encoder << " encoder, skipped\n";
            continue;
        }
        std::ifstream in(out, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        core::FlvPlayback flv;
        ASSERT_TRUE(flv.Append(bytes)) << c.name;
        const auto joined = flv.JoinedSound();
        ASSERT_TRUE(joined) << c.name;
        EXPECT_EQ(joined->sound.format, c.format) << c.name;
        Pcm pcm;
        std::string error;
        ASSERT_TRUE(DecodeEventSound(joined->sound, pcm, error)) << c.name << ": " << error;
        const double seconds = double(pcm.size() / 2) / kOutputRate;
        EXPECT_NEAR(seconds, 1.0, 0.15) << c.name;
        EXPECT_NEAR(joined->lengthMs, 1000, 150) << c.name;
        double sum = 0;
        for (int16_t v : pcm)
            sum += double(v) * v;
        EXPECT_GT(std::sqrt(sum / double(std::max<size_t>(1, pcm.size()))), 1000) << c.name;
    }
    fs::remove_all(dir);
}

TEST(VideoTest, DeblockingEvensSmallStepsAcrossBlockEdges) {
    // A B | C D across the edge at x = 8 of a 16 x 1 plane, at a strength; the divisions
    // round down, so a step down is not the mirror of a step up.
    struct Case {
        std::array<uint8_t, 4> in;
        int strength;
        std::array<uint8_t, 4> out;
    };
    const Case cases[] = {
        {{50, 50, 50, 50}, 12, {50, 50, 50, 50}},  // flat: nothing to even
        {{0, 0, 4, 4}, 1, {0, 1, 3, 4}},           // a small step, fully evened
        {{0, 0, 10, 10}, 3, {1, 3, 7, 9}},         // the outer pixels move by half as much
        {{10, 10, 0, 0}, 3, {9, 8, 2, 1}},         // the same step down
        {{0, 0, 10, 10}, 1, {0, 0, 10, 10}},       // too large for a weak filter
        {{0, 0, 200, 200}, 12, {0, 0, 200, 200}},  // a real edge stays sharp
        {{5, 0, 0, 5}, 12, {5, 0, 0, 5}},          // a valley, no step
    };
    for (const Case& c : cases) {
        std::array<uint8_t, 16> row;
        row.fill(0);
        for (int i = 0; i < 6; ++i)
            row[size_t(i)] = c.in[0];
        for (int i = 10; i < 16; ++i)
            row[size_t(i)] = c.in[3];
        std::copy(c.in.begin(), c.in.end(), row.begin() + 6);
        DeblockPlane(row.data(), 16, 1, c.strength);
        EXPECT_EQ((std::array<uint8_t, 4>{row[6], row[7], row[8], row[9]}), c.out)
            << int(c.in[0]) << " " << int(c.in[1]) << " " << int(c.in[2]) << " " << int(c.in[3])
            << " at " << c.strength;
    }
    // No edge at the picture's border: a 9-pixel row has none inside.
    std::array<uint8_t, 9> narrow{0, 0, 0, 0, 0, 0, 0, 0, 4};
    const auto before = narrow;
    DeblockPlane(narrow.data(), 9, 1, 12);
    EXPECT_EQ(narrow, before);
}

TEST(VideoTest, YuvConvertsAsBt601StudioRange) {
    // Against the definition (Kr 0.299, Kb 0.114, luma 16-235, chroma 16-240) rounded to
    // nearest, except where the exact value lies a hair from a half.
    auto exact = [](int y, int u, int v) {
        const double l = 255.0 / 219 * (y - 16), s = 255.0 / 224;
        return std::array<double, 3>{l + s * 1.402 * (v - 128),
                                     l - s * 1.772 * 0.114 / 0.587 * (u - 128) -
                                         s * 1.402 * 0.299 / 0.587 * (v - 128),
                                     l + s * 1.772 * (u - 128)};
    };
    int checked = 0;
    for (int y = 0; y < 256; y += 3) {
        for (int u = 0; u < 256; u += 17) {
            for (int v = 0; v < 256; v += 13) {
                const uint8_t yy = uint8_t(y), uu = uint8_t(u), vv = uint8_t(v);
                uint32_t argb = 0;
                YuvToArgb(&yy, 1, &uu, 1, &vv, 1, nullptr, 0, 1, 1, &argb);
                const auto want = exact(y, u, v);
                for (int c = 0; c < 3; ++c) {
                    const double frac = want[size_t(c)] - std::floor(want[size_t(c)]);
                    if (std::abs(frac - 0.5) < 0.002)
                        continue;
                    const int expected = std::clamp(int(std::lround(want[size_t(c)])), 0, 255);
                    const int got = int(argb >> (16 - 8 * c) & 255);
                    ASSERT_EQ(got, expected) << "Y " << y << " U " << u << " V " << v << " c " << c;
                    ++checked;
                }
            }
        }
    }
    EXPECT_GT(checked, 10000);
    // Sums a hair from a half go by 16.16 fixed point: R 244.5016 up, G 188.4994 up.
    const struct {
        uint8_t y, u, v;
        uint32_t argb;
    } pinned[] = {{141, 177, 190, 0xFFF54CF4}, {114, 73, 63, 0xFF0ABD03}};
    for (const auto& p : pinned) {
        uint32_t argb = 0;
        YuvToArgb(&p.y, 1, &p.u, 1, &p.v, 1, nullptr, 0, 1, 1, &argb);
        EXPECT_EQ(argb, p.argb) << int(p.y) << " " << int(p.u) << " " << int(p.v);
    }
}

TEST(VideoTest, SorensonDeblockingFollowsTheStreamsFlagUnlessToldOtherwise) {
    // The ffmpeg tool sets the deblocking flag in each picture header; a coarse quantizer
    // leaves steps at the block edges for the filter to even.
    InstallVideoDecoders();
    const auto flv = MakeFlv("flv1", "testsrc=s=64x48:r=10:d=0.1", "-q:v 31");
    if (flv.empty())
        GTEST_SKIP() << "no ffmpeg tool, or it lacks the flv1 encoder";
    swf::FlvHeader header;
    std::string error;
    ASSERT_TRUE(swf::ReadFlvHeader(flv, header, error)) << error;
    size_t pos = header.dataOffset;
    std::vector<swf::FlvTag> tags;
    swf::ReadFlvTags(flv, pos, tags);
    std::span<const uint8_t> packet;
    for (const swf::FlvTag& tag : tags) {
        swf::FlvVideo video;
        if (tag.type == swf::FlvTagType::Video &&
            swf::DecodeFlvVideo({flv.data() + tag.offset, tag.size}, video)) {
            packet = video.data;
            break;
        }
    }
    ASSERT_FALSE(packet.empty());
    auto picture = [&](int mode) {
        core::VideoFormat format;
        format.codec = swf::VideoCodec::H263;
        auto decoder = media::NewVideoDecoder(format);
        core::VideoImage image;
        if (decoder) {
            decoder->SetDeblocking(mode);
            decoder->Decode(packet, &image);
        }
        return image;
    };
    const core::VideoImage off = picture(1), asFlagged = picture(0), on = picture(2);
    ASSERT_EQ(off.width, 64);
    ASSERT_EQ(off.argb.size(), asFlagged.argb.size());
    EXPECT_EQ(asFlagged.argb, on.argb);
    // Only the two pixels on each side of an inner block edge change.
    int changed = 0;
    for (int y = 0; y < off.height; ++y) {
        for (int x = 0; x < off.width; ++x) {
            const size_t i = size_t(y) * size_t(off.width) + size_t(x);
            if (off.argb[i] == on.argb[i])
                continue;
            ++changed;
            // Chroma blocks are 16 pixels wide on the picture: their edges move pixels too.
            const bool nearEdge = (x % 8 >= 6 || x % 8 <= 1) || (y % 8 >= 6 || y % 8 <= 1) ||
                                  (x % 16 >= 12 || x % 16 <= 3) || (y % 16 >= 12 || y % 16 <= 3);
            EXPECT_TRUE(nearEdge) << x << "," << y;
        }
    }
    EXPECT_GT(changed, 0);
}

} // namespace
} // namespace media
