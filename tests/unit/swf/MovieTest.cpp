// The file header, decompression, the tag list and tag names.

#include "engine/swf/Decode.h"
#include "engine/swf/Limits.h"
#include "tests/support/SwfBuilder.h"

#include <gtest/gtest.h>
#include <lzma.h>

using namespace swftest;

namespace {

// Seven tags whose codes, in order, are 9, 2, 26, 43, 1, 28, 1.
std::vector<Bytes> SampleTags() {
    ShapeBuilder shape(1);
    shape.Fill({255, 0, 0}).Rectangle(0, 0, 2000, 1000);
    return {SetBackgroundColor({1, 2, 3}),
            shape.Tag(1),
            PlaceObject2({.depth = 1, .characterId = 1}),
            FrameLabel("start"),
            ShowFrame(),
            RemoveObject2(1),
            ShowFrame()};
}

// ZWS: the common header, the compressed length, 5 property bytes, the raw LZMA stream.
Bytes LzmaMovie(const Bytes& plain) {
    // Compresses everything after the 8-byte header with the .lzma encoder at preset 6. The output
    // buffer is twice the input plus 1024 so that a single LZMA_FINISH call completes.
    lzma_options_lzma opts;
    lzma_lzma_preset(&opts, 6);
    lzma_stream strm = LZMA_STREAM_INIT;
    EXPECT_EQ(lzma_alone_encoder(&strm, &opts), LZMA_OK);
    Bytes packed(plain.size() * 2 + 1024);
    strm.next_in = plain.data() + 8;
    strm.avail_in = plain.size() - 8;
    strm.next_out = packed.data();
    strm.avail_out = packed.size();
    EXPECT_EQ(lzma_code(&strm, LZMA_FINISH), LZMA_STREAM_END);
    packed.resize(packed.size() - strm.avail_out);
    lzma_end(&strm);
    // The .lzma header is 5 property bytes and an 8-byte size; ZWS keeps only the former.
    Bytes out(plain.begin(), plain.begin() + 8);
    // Only the first signature byte changes; bytes 4 to 7 keep the declared uncompressed length.
    out[0] = 'Z';
    // If packed is 113 bytes, compressed is 100 and the file is 8 + 4 + 5 + 100 = 117 bytes.
    uint32_t compressed = uint32_t(packed.size() - 13);
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(compressed >> (8 * i)));
    out.insert(out.end(), packed.begin(), packed.begin() + 5);
    out.insert(out.end(), packed.begin() + 13, packed.end());
    return out;
}

std::vector<uint16_t> Codes(const std::vector<swf::Tag>& tags) {
    std::vector<uint16_t> codes;
    for (const auto& t : tags)
        codes.push_back(t.code);
    return codes;
}

} // namespace

TEST(Movie, ReadsEachCompression) {
    MovieOptions opts{
        .version = 8, .width = 320, .height = 240, .frameRate = 12.5, .frameCount = 2};
    Bytes plain = Movie(opts, SampleTags());
    struct Case {
        const char* signature;
        Bytes file;
    } cases[] = {
        {"FWS", plain}, {"CWS", CompressedMovie(opts, SampleTags())}, {"ZWS", LzmaMovie(plain)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signature);
        swf::Movie movie;
        std::string error;
        ASSERT_TRUE(swf::ReadMovie(c.file, movie, error)) << error;
        EXPECT_EQ(movie.signature, c.signature);
        EXPECT_EQ(movie.version, 8);
        // The declared length is the uncompressed size in all three kinds of file.
        EXPECT_EQ(movie.declaredLength, plain.size());
        EXPECT_EQ(movie.frameSize.xMax, 6400);
        EXPECT_EQ(movie.frameSize.yMax, 4800);
        EXPECT_DOUBLE_EQ(movie.frameRate, 12.5);
        EXPECT_EQ(movie.frameCount, 2);
        EXPECT_FALSE(movie.truncated);
        EXPECT_TRUE(movie.warnings.empty());
        // The header keeps the file's signature; the rest is the plain movie.
        EXPECT_TRUE(std::equal(movie.bytes->begin() + 3, movie.bytes->end(), plain.begin() + 3,
                               plain.end()));
        EXPECT_EQ(Codes(movie.tags), (std::vector<uint16_t>{9, 2, 26, 43, 1, 28, 1}));
        // Bodies point into the decompressed bytes at their offsets.
        for (const auto& t : movie.tags)
            EXPECT_EQ(t.body.data(), movie.bytes->data() + t.offset);
    }
}

TEST(Movie, RefusesWhatIsNotAMovie) {
    // The inputs are empty data, a signature alone, another file format and a lowercase signature.
    for (std::string text : {"", "FWS", "GIF89a\x01\x00\x01\x00", "fws\x06\x10\x00\x00\x00"}) {
        swf::Movie movie;
        std::string error;
        EXPECT_FALSE(swf::ReadMovie(Bytes(text.begin(), text.end()), movie, error)) << text;
        EXPECT_FALSE(error.empty());
    }
    swf::Movie movie;
    std::string error;
    // A path that cannot be opened also fails.
    EXPECT_FALSE(swf::ReadMovieFile("/nonexistent/movie.swf", movie, error));
}

// Every cut of every kind of file reads as a prefix of the whole movie, marked truncated.
TEST(Movie, TruncatedFilesKeepWhatWasRead) {
    MovieOptions opts;
    Bytes plain = Movie(opts, SampleTags());
    swf::Movie whole;
    std::string error;
    ASSERT_TRUE(swf::ReadMovie(plain, whole, error));
    std::vector<uint16_t> all = Codes(whole.tags);
    for (Bytes file : {plain, CompressedMovie(opts, SampleTags()), LzmaMovie(plain)}) {
        SCOPED_TRACE(std::string(file.begin(), file.begin() + 3));
        for (size_t cut = 0; cut < file.size(); ++cut) {
            swf::Movie movie;
            Bytes part(file.begin(), file.begin() + cut);
            bool ok = swf::ReadMovie(part, movie, error);
            // A full 8-byte header is enough to read; anything shorter fails.
            ASSERT_EQ(ok, cut >= 8) << cut;
            if (!ok)
                continue;
            // Only a compressed stream cut in its checksum yields the whole movie.
            bool whole = movie.bytes->size() == plain.size() && movie.tags.size() == all.size();
            EXPECT_TRUE(movie.truncated || whole) << cut;
            // A truncated movie always carries a warning, and a whole one never does.
            EXPECT_EQ(movie.truncated, !movie.warnings.empty()) << cut;
            std::vector<uint16_t> codes = Codes(movie.tags);
            // The tags read must be a prefix of the full list.
            ASSERT_LE(codes.size(), all.size()) << cut;
            EXPECT_TRUE(std::equal(codes.begin(), codes.end(), all.begin())) << cut;
        }
    }
}

TEST(Movie, DecompressesNoMoreThanTheDeclaredLength) {
    Bytes file = CompressedMovie({}, SampleTags());
    // The length sits little-endian in bytes 4 to 7.
    file[4] = 40, file[5] = file[6] = file[7] = 0; // claims 40 bytes in all
    swf::Movie movie;
    std::string error;
    ASSERT_TRUE(swf::ReadMovie(file, movie, error));
    // Output stops at 40 bytes including the header, and the tags run past that, so the movie is
    // marked truncated.
    EXPECT_EQ(movie.bytes->size(), 40u);
    EXPECT_TRUE(movie.truncated);
}

TEST(Movie, HeaderClaimingMoreThanTheDataCanHoldIsCapped) {
    Bytes file = CompressedMovie({}, SampleTags());
    const size_t plainSize = swftest::Movie({}, SampleTags()).size();
    file[4] = file[5] = file[6] = file[7] = 0xFF; // claims 4 GB
    swf::Movie movie;
    std::string error;
    ASSERT_TRUE(swf::ReadMovie(file, movie, error));
    EXPECT_EQ(movie.bytes->size(), plainSize);
    // Nothing near the claimed size was set aside.
    EXPECT_LT(movie.bytes->capacity(), file.size() * swf::kMaxInflateRatio + 2048);
    EXPECT_EQ(Codes(movie.tags).size(), SampleTags().size() - 0);
    bool warned = false;
    for (const std::string& w : movie.warnings)
        warned |= w.find("more than the compressed data can hold") != std::string::npos;
    EXPECT_TRUE(warned);
}

TEST(Movie, TagRunningPastItsParentEndsTheList) {
    // A DefineShape header claiming 62 bytes where the file has 10 left.
    uint16_t header = 2 << 6 | 62;
    Bytes bad = {uint8_t(header), uint8_t(header >> 8)};
    // 2 header bytes plus 10 zero body bytes.
    bad.resize(12, 0);
    // With no End tag, the overlong tag is the last thing in the file.
    Bytes file = Movie({.endTag = false}, {ShowFrame(), SetBackgroundColor({}), bad});
    swf::Movie movie;
    std::string error;
    ASSERT_TRUE(swf::ReadMovie(file, movie, error));
    // The ShowFrame and background tags are kept and the shape is dropped.
    EXPECT_EQ(Codes(movie.tags), (std::vector<uint16_t>{1, 9}));
    EXPECT_TRUE(movie.truncated);

    // The same inside a sprite: the sprite's own length is the limit.
    Bytes inner = Tag(1, Bytes(20, 0), true);
    // The long header keeps the length little-endian in bytes 2 to 5, so this raises it from 20 to
    // 200.
    inner[2] = 200; // long length 200 inside a sprite of 30-odd bytes
    Bytes sprite = DefineSprite(5, 2, {ShowFrame(), inner});
    file = Movie({}, {sprite, ShowFrame()});
    ASSERT_TRUE(swf::ReadMovie(file, movie, error));
    ASSERT_EQ(Codes(movie.tags), (std::vector<uint16_t>{39, 1}));
    // The sprite itself fits the file, so the outer list is whole; the overrun shows only when the
    // sprite is decoded.
    EXPECT_FALSE(movie.truncated);
    swf::DefineSprite decoded;
    EXPECT_FALSE(swf::DecodeSprite(movie.tags[0], decoded));
    // The failed decode still keeps the id and the ShowFrame read before the bad tag.
    EXPECT_EQ(decoded.id, 5);
    EXPECT_EQ(Codes(decoded.tags), (std::vector<uint16_t>{1}));
}

TEST(Movie, ReadsShortAndLongTagHeaders) {
    Bytes body(100, 7);
    // Tag 77 forces a long header on a 3-byte body. The 100-byte body needs one anyway, because a
    // short header holds at most 62, and the last tag is empty.
    Bytes file = Movie({}, {Tag(77, Bytes(3, 1), true), Tag(87, body), Tag(1, {})});
    swf::Movie movie;
    std::string error;
    ASSERT_TRUE(swf::ReadMovie(file, movie, error));
    ASSERT_EQ(Codes(movie.tags), (std::vector<uint16_t>{77, 87, 1}));
    EXPECT_EQ(movie.tags[0].body.size(), 3u);
    EXPECT_EQ(movie.tags[1].body.size(), 100u);
    EXPECT_EQ(movie.tags[1].body[99], 7);
    EXPECT_TRUE(movie.tags[2].body.empty());
}

TEST(Movie, NamesTagsAndTheCharactersTheyDefine) {
    struct Case {
        uint16_t code;
        const char* name;
        bool definesCharacter;
    } cases[] = {{0, "End", false},
                 {1, "ShowFrame", false},
                 {2, "DefineShape", true},
                 {6, "DefineBits", true},
                 {8, "JPEGTables", false},
                 {13, "DefineFontInfo", false},
                 {26, "PlaceObject2", false},
                 {37, "DefineEditText", true},
                 {39, "DefineSprite", true},
                 {46, "DefineMorphShape", true},
                 {62, "DefineFontInfo2", false},
                 {70, "PlaceObject3", false},
                 {83, "DefineShape4", true},
                 {90, "DefineBitsJPEG4", true},
                 {91, "DefineFont4", true},
                 {27, "Unknown", false},
                 {500, "Unknown", false}};
    // The first two bytes read little-endian as id 0x1234.
    uint8_t body[] = {0x34, 0x12, 0};
    for (const Case& c : cases) {
        EXPECT_STREQ(swf::TagName(c.code), c.name) << c.code;
        swf::Tag tag{c.code, 0, body};
        auto id = swf::DefinedCharacterId(tag);
        EXPECT_EQ(id.has_value(), c.definesCharacter) << c.code;
        if (id) {
            EXPECT_EQ(*id, 0x1234);
        }
    }
    // A single byte cannot hold a two-byte id.
    EXPECT_FALSE(swf::DefinedCharacterId({2, 0, std::span<const uint8_t>(body, 1)}));
}

TEST(Movie, InflateStopsAtItsBound) {
    // 100000 repeated bytes compressed with zlib at level 9.
    Bytes plain(100000, 'x');
    uLongf size = compressBound(plain.size());
    Bytes packed(size);
    compress2(packed.data(), &size, plain.data(), plain.size(), 9);
    packed.resize(size);
    Bytes out;
    EXPECT_TRUE(swf::Inflate(packed, 1000000, out));
    EXPECT_EQ(out, plain);
    // A limit of 10 stops the output at 10 bytes and still counts as success.
    EXPECT_TRUE(swf::Inflate(packed, 10, out));
    EXPECT_EQ(out.size(), 10u);
    // Half the stream fails but leaves partial output in out.
    EXPECT_FALSE(swf::Inflate(std::span(packed).first(packed.size() / 2), 1000000, out));
    EXPECT_LT(out.size(), plain.size());
    // Four arbitrary bytes are not a zlib stream.
    EXPECT_FALSE(swf::Inflate(Bytes{1, 2, 3, 4}, 100, out));
}
