// PlaceObject 1-3 (filters, blend modes, clip actions), RemoveObject, labels, background
// colour, sprites and action blocks.

#include "engine/swf/Decode.h"
#include "tests/support/DecodeAll.h"
#include "tests/support/SwfBuilder.h"

#include <gtest/gtest.h>

using namespace swftest;

namespace {

// Strips the record header from a tag framed by the builder and wraps the rest as a tag body at
// offset 0. The low six bits of the first byte hold the short length, and 0x3F there means a
// four-byte length follows, so the header is 6 bytes instead of 2. The body is a view into framed,
// so framed must outlive the returned tag.
swf::Tag AsTag(const Bytes& framed, uint16_t code) {
    // Tags built here use the short header unless they are long.
    size_t header = (framed[0] & 0x3F) == 0x3F ? 6 : 2;
    return {code, 0, std::span<const uint8_t>(framed).subspan(header)};
}

} // namespace

// Sets every field PlaceObject2 can carry, frames it with the builder and checks that the decoder
// gives each one back. The checks show the first, fourth, fifth and sixth matrix entries returning
// as a, d, tx and ty: 2, 0.5, 200 and -40.
TEST(DisplayTags, PlaceObject2RoundTrip) {
    Place p;
    p.depth = 7;
    p.characterId = 3;
    p.move = true;
    p.matrix = std::array<double, 6>{2, 0, 0, 0.5, 200, -40};
    // Only multipliers are given, so rAdd decoding as 0 below shows that absent add terms read as
    // zero.
    p.colorMul = std::array<int16_t, 4>{256, 128, 0, 64};
    p.ratio = 9;
    p.name = "clip";
    p.clipDepth = 12;
    Bytes framed = PlaceObject2(p);
    swf::PlaceObject out;
    // The second argument is the movie version, which the clip-action test shows changes how the
    // body is read.
    ASSERT_TRUE(swf::DecodePlaceObject(AsTag(framed, 26), 6, out));
    EXPECT_EQ(out.version, 2);
    EXPECT_EQ(out.depth, 7);
    EXPECT_TRUE(out.move);
    EXPECT_EQ(out.characterId, 3);
    ASSERT_TRUE(out.matrix);
    EXPECT_DOUBLE_EQ(out.matrix->a, 2);
    EXPECT_DOUBLE_EQ(out.matrix->d, 0.5);
    EXPECT_EQ(out.matrix->tx, 200);
    EXPECT_EQ(out.matrix->ty, -40);
    ASSERT_TRUE(out.colorTransform);
    EXPECT_EQ(out.colorTransform->gMul, 128);
    EXPECT_EQ(out.colorTransform->aMul, 64);
    EXPECT_EQ(out.colorTransform->rAdd, 0);
    EXPECT_EQ(out.ratio, 9);
    EXPECT_EQ(out.name, "clip");
    EXPECT_EQ(out.clipDepth, 12);
    // PlaceObject2 has no filter list, so this optional stays empty.
    EXPECT_FALSE(out.filters);

    // Only a depth: a move of whatever is there.
    Place bare;
    bare.depth = 2;
    bare.move = true;
    // out still holds the full placement from above, so this also checks that each decode resets
    // every optional field instead of leaving old values behind.
    ASSERT_TRUE(swf::DecodePlaceObject(AsTag(PlaceObject2(bare), 26), 6, out));
    EXPECT_FALSE(out.characterId || out.matrix || out.colorTransform || out.name);

    // Cut anywhere inside, it fails without reading past the body.
    const Bytes body(framed.begin() + 2, framed.end());
    for (size_t cut = 0; cut < body.size(); ++cut) {
        Bytes part(body.begin(), body.begin() + cut);
        EXPECT_FALSE(swf::DecodePlaceObject({26, 0, part}, 6, out)) << cut;
    }
}

TEST(DisplayTags, PlaceObjectAndRemoveObjectVersion1) {
    Writer w;
    // The version 1 order is character id, then depth, then the matrix and a colour transform.
    w.U16(4), w.U16(10), w.Matrix(1, 0, 0, 1, 20, 40);
    // The transform is written without alpha terms (the false argument), so the 0 given as the
    // fourth multiplier never reaches the body and aMul decodes as 256.
    w.ColorTransform(std::array<int16_t, 4>{512, 256, 256, 0}, std::nullopt, false);
    swf::PlaceObject place;
    ASSERT_TRUE(swf::DecodePlaceObject({4, 0, w.bytes}, 1, place));
    EXPECT_EQ(place.version, 1);
    EXPECT_EQ(place.characterId, 4);
    EXPECT_EQ(place.depth, 10);
    EXPECT_EQ(place.matrix->tx, 20);
    EXPECT_EQ(place.colorTransform->rMul, 512);
    EXPECT_EQ(place.colorTransform->aMul, 256);

    // RemoveObject (code 5) carries the character id and the depth, little-endian 4 and 10.
    // RemoveObject2 (code 28) carries the depth alone.
    uint8_t remove1[] = {4, 0, 10, 0}, remove2[] = {10, 0};
    swf::RemoveObject remove;
    ASSERT_TRUE(swf::DecodeRemoveObject({5, 0, remove1}, remove));
    EXPECT_EQ(remove.characterId, 4);
    EXPECT_EQ(remove.depth, 10);
    ASSERT_TRUE(swf::DecodeRemoveObject({28, 0, remove2}, remove));
    EXPECT_FALSE(remove.characterId);
    EXPECT_EQ(remove.depth, 10);
    // One byte cannot hold the two-byte depth, so the decode fails.
    EXPECT_FALSE(swf::DecodeRemoveObject({28, 0, std::span(remove2, 1)}, remove));
}

TEST(DisplayTags, PlaceObject3FiltersBlendModeAndCache) {
    Writer w;
    w.U8(0x02 | 0x20),
        w.U8(0x08 | 0x04 | 0x02 | 0x01); // character, name; class, cache, blend, filters
    // The checks fix the field order: depth 5, class name "Foo", character 8, then instance name
    // "inst".
    w.U16(5), w.String("Foo"), w.U16(8), w.String("inst");
    // This is the filter count; eight filters follow, one of each id from 0 to 7.
    w.U8(8); // filters
    // Drop shadow
    w.U8(0), w.Rgba({1, 2, 3, 4}), w.Fixed16(4), w.Fixed16(5), w.Fixed16(0.5), w.Fixed16(6);
    // In the drop shadow's flag byte, 0x80 gives innerShadow, 0x20 compositeSource and the low
    // bits three passes. The blur keeps its passes above the low three bits (2 << 3 reads as 2),
    // and the glow's 0x40 sets knockout.
    w.Fixed8(1.5), w.U8(0x80 | 0x20 | 3);
    // Blur
    w.U8(1), w.Fixed16(2), w.Fixed16(3), w.U8(2 << 3);
    // Glow
    w.U8(2), w.Rgba({9, 9, 9, 9}), w.Fixed16(1), w.Fixed16(1), w.Fixed8(2), w.U8(0x40 | 1);
    // Bevel
    w.U8(3), w.Rgba({0, 0, 0, 255}), w.Rgba({255, 255, 255, 255}), w.Fixed16(1), w.Fixed16(1);
    // The bevel writes a shadow colour and then a highlight colour, so it decodes with two
    // colours. Its flag 0x10 sets onTop and the low bits give two passes.
    w.Fixed16(0.25), w.Fixed16(2), w.Fixed8(1), w.U8(0x10 | 2);
    // Gradient glow with two colours
    w.U8(4), w.U8(2), w.Rgba({1, 1, 1, 1}), w.Rgba({2, 2, 2, 2}), w.U8(0), w.U8(255);
    // The gradient glow's count of 2 is followed by both colours, then both ratios (0 and 255),
    // then the blur, angle, distance and strength fields.
    w.Fixed16(1), w.Fixed16(1), w.Fixed16(0), w.Fixed16(0), w.Fixed8(1), w.U8(1);
    // 2x1 convolution
    auto f32 = [&](float f) { w.U32(std::bit_cast<uint32_t>(f)); };
    // The convolution is 2 columns by 1 row, so two matrix floats (1 and -1) follow the divisor 2
    // and the float after it. Floats are stored as raw IEEE bits through the lambda, and flag byte
    // 3 sets clamp and preserveAlpha.
    w.U8(5), w.U8(2), w.U8(1), f32(2), f32(0.5f), f32(1), f32(-1), w.Rgba({5, 6, 7, 8}), w.U8(3);
    // Colour matrix
    w.U8(6);
    // The colour matrix has no count and always takes 20 floats. The values 0 to 19 let the last
    // one be checked by position.
    for (int i = 0; i < 20; ++i)
        f32(float(i));
    // Gradient bevel with one colour
    w.U8(7), w.U8(1), w.Rgba({3, 3, 3, 3}), w.U8(128);
    w.Fixed16(1), w.Fixed16(1), w.Fixed16(0), w.Fixed16(0), w.Fixed8(1), w.U8(1);
    w.U8(3); // blend mode multiply
    w.U8(1); // cache as bitmap
    swf::PlaceObject out;
    // The tag is decoded as part of a version 8 movie.
    ASSERT_TRUE(swf::DecodePlaceObject({70, 0, w.bytes}, 8, out));
    EXPECT_EQ(out.version, 3);
    EXPECT_EQ(out.className, "Foo");
    EXPECT_EQ(out.characterId, 8);
    EXPECT_EQ(out.name, "inst");
    EXPECT_EQ(out.blendMode, 3);
    EXPECT_EQ(out.cacheAsBitmap, true);
    ASSERT_TRUE(out.filters);
    const auto& f = *out.filters;
    ASSERT_EQ(f.size(), 8u);
    using T = swf::Filter::Type;
    EXPECT_EQ(f[0].type, T::DropShadow);
    EXPECT_EQ(f[0].colors[0], (swf::Rgba{1, 2, 3, 4}));
    EXPECT_DOUBLE_EQ(f[0].blurY, 5);
    EXPECT_DOUBLE_EQ(f[0].angle, 0.5);
    EXPECT_DOUBLE_EQ(f[0].distance, 6);
    EXPECT_DOUBLE_EQ(f[0].strength, 1.5);
    EXPECT_TRUE(f[0].innerShadow && f[0].compositeSource && !f[0].knockout);
    EXPECT_EQ(f[0].passes, 3);
    EXPECT_EQ(f[1].type, T::Blur);
    EXPECT_DOUBLE_EQ(f[1].blurX, 2);
    EXPECT_EQ(f[1].passes, 2);
    EXPECT_TRUE(f[2].knockout);
    EXPECT_EQ(f[3].colors.size(), 2u);
    EXPECT_TRUE(f[3].onTop);
    EXPECT_EQ(f[3].passes, 2);
    EXPECT_EQ(f[4].ratios, (std::vector<uint8_t>{0, 255}));
    EXPECT_EQ(f[5].matrixX, 2);
    EXPECT_EQ(f[5].matrix, (std::vector<float>{1, -1}));
    EXPECT_FLOAT_EQ(f[5].divisor, 2);
    EXPECT_TRUE(f[5].clamp && f[5].preserveAlpha);
    EXPECT_EQ(f[6].matrix.size(), 20u);
    EXPECT_FLOAT_EQ(f[6].matrix[19], 19);
    EXPECT_EQ(f[7].type, T::GradientBevel);
    EXPECT_EQ(f[7].ratios, (std::vector<uint8_t>{128}));

    // Visibility and opaque background (SWF 11 files) have flags of their own.
    Writer shown;
    // Depth 3, then a visibility byte of 0, then the background colour, in that order, read for a
    // version 11 movie.
    shown.U8(0x01), shown.U8(0x20 | 0x40), shown.U16(3), shown.U8(0), shown.Rgba({4, 5, 6, 7});
    ASSERT_TRUE(swf::DecodePlaceObject({70, 0, shown.bytes}, 11, out));
    EXPECT_EQ(out.visible, false);
    EXPECT_EQ(out.backgroundColor, (swf::Rgba{4, 5, 6, 7}));
    // out is reused, so the filters, blend mode and class name from the previous decode must be
    // gone.
    EXPECT_FALSE(out.filters || out.blendMode || out.className);

    // An unknown filter id ends the list and the tag as damaged.
    Writer bad;
    // The flags ask for a character and filters: depth 1, character 2, then one filter whose id,
    // 9, is none of the ids 0 to 7 used above.
    bad.U8(0x02), bad.U8(0x01), bad.U16(1), bad.U16(2), bad.U8(1), bad.U8(9);
    EXPECT_FALSE(swf::DecodePlaceObject({70, 0, bad.bytes}, 8, out));
}

// Event flags are 16 bits wide up to SWF 5 and 32 bits from SWF 6; key presses carry a key.
TEST(DisplayTags, ClipActionsFollowTheMovieVersion) {
    for (int version : {5, 6}) {
        SCOPED_TRACE(version);
        // Writes an event mask two bytes wide for version 5 and four bytes wide for version 6.
        auto flags = [&](Writer& w, uint32_t v) { version <= 5 ? w.U16(uint16_t(v)) : w.U32(v); };
        Writer w;
        // 0x80 asks for clip actions and 0x02 for a character; then depth 1 and character 9.
        w.U8(0x80 | 0x02), w.U16(1), w.U16(9); // clip actions, character
        // A 16-bit zero comes before the all-events mask.
        w.U16(0);
        // The all-events mask is the union of the records' masks, so KeyPress joins it only in
        // version 6.
        uint32_t keyPress = version <= 5 ? 0u : uint32_t(swf::ClipEvent::KeyPress);
        flags(w, swf::ClipEvent::Load | swf::ClipEvent::EnterFrame | keyPress);
        flags(w, swf::ClipEvent::Load | swf::ClipEvent::EnterFrame);
        // The record size 2 covers the two action bytes that follow.
        w.U32(2), w.U8(0x07), w.U8(0); // play, end
        if (version >= 6) {
            flags(w, swf::ClipEvent::KeyPress);
            // For a key-press record the size of 3 counts the key code byte 13 as well as the two
            // action bytes.
            w.U32(3), w.U8(13), w.U8(0x06), w.U8(0);
        }
        // An all-zero mask ends the record list.
        flags(w, 0);
        swf::PlaceObject out;
        ASSERT_TRUE(swf::DecodePlaceObject({26, 0, w.bytes}, version, out));
        ASSERT_EQ(out.clipActions.size(), version >= 6 ? 2u : 1u);
        EXPECT_EQ(out.clipActions[0].eventFlags, swf::ClipEvent::Load | swf::ClipEvent::EnterFrame);
        EXPECT_EQ(out.clipActions[0].actions, (std::vector<uint8_t>{0x07, 0}));
        if (version >= 6) {
            EXPECT_EQ(out.clipActions[1].keyCode, 13);
            EXPECT_EQ(out.clipActions[1].actions, (std::vector<uint8_t>{0x06, 0}));
        }
        // A record claiming more bytes than the tag has keeps the records before it.
        Bytes cut(w.bytes.begin(), w.bytes.end() - (version >= 6 ? 6 : 4));
        EXPECT_FALSE(swf::DecodePlaceObject({26, 0, cut}, version, out));
        EXPECT_EQ(out.clipActions.size(), version >= 6 ? 1u : 0u);
    }
}

TEST(DisplayTags, LabelsBackgroundAndSprites) {
    swf::FrameLabel label;
    // The second builder argument sets the named-anchor flag that the next decode checks.
    ASSERT_TRUE(swf::DecodeFrameLabel(AsTag(FrameLabel("intro"), 43), label));
    EXPECT_EQ(label.name, "intro");
    EXPECT_FALSE(label.namedAnchor);
    ASSERT_TRUE(swf::DecodeFrameLabel(AsTag(FrameLabel("top", true), 43), label));
    EXPECT_TRUE(label.namedAnchor);

    swf::Rgba color;
    // An RGB body decodes with alpha 255.
    ASSERT_TRUE(swf::DecodeSetBackgroundColor(AsTag(SetBackgroundColor({10, 20, 30}), 9), color));
    EXPECT_EQ(color, (swf::Rgba{10, 20, 30, 255}));
    EXPECT_FALSE(swf::DecodeSetBackgroundColor({9, 0, std::span<const uint8_t>()}, color));

    Bytes sprite = DefineSprite(12, 2, {ShowFrame(), FrameLabel("b"), ShowFrame()});
    swf::DefineSprite out;
    // The sprite is placed at movie offset 100, and subspan(2) drops its short header.
    ASSERT_TRUE(swf::DecodeSprite({39, 100, std::span<const uint8_t>(sprite).subspan(2)}, out));
    EXPECT_EQ(out.id, 12);
    EXPECT_EQ(out.frameCount, 2);
    ASSERT_EQ(out.tags.size(), 3u);
    EXPECT_EQ(out.tags[1].code, 43);
    // The value is 100, plus 4 for the sprite id and frame count, plus 2 for the empty ShowFrame's
    // header, plus 2 for the label's own header. Child offsets count from the start of the movie.
    EXPECT_EQ(out.tags[1].offset, 100u + 4 + 2 + 2); // body offset within the movie
}

// Codes of 0x80 and up carry a two-byte length and a payload. Push at offset 1 has length 3, so
// GotoFrame starts at 1 + 1 + 2 + 3 = 7. The End at offset 12 stops the read and is not kept,
// which leaves three records.
TEST(DisplayTags, ReadsActionRecords) {
    // Play; Push "a"; GotoFrame 3; End; (ignored after End) Stop.
    Bytes block = {0x06, 0x96, 3, 0, 0, 'a', 0, 0x81, 2, 0, 3, 0, 0x00, 0x07};
    std::vector<swf::ActionRecord> actions;
    ASSERT_TRUE(swf::ReadActions(block, actions));
    ASSERT_EQ(actions.size(), 3u);
    EXPECT_EQ(actions[0].code, 0x06);
    EXPECT_TRUE(actions[0].payload.empty());
    EXPECT_EQ(actions[1].code, 0x96);
    EXPECT_EQ(actions[1].offset, 1u);
    EXPECT_EQ(actions[1].payload.size(), 3u);
    EXPECT_EQ(actions[2].offset, 7u);
    EXPECT_EQ(actions[2].payload[0], 3);

    // A payload longer than the block: the records before it stay.
    Bytes cut = {0x06, 0x96, 9, 0, 0, 'a'};
    actions.clear();
    // 0x96 claims 9 bytes where only 3 remain, so the read fails but keeps the Play before it.
    EXPECT_FALSE(swf::ReadActions(cut, actions));
    EXPECT_EQ(actions.size(), 1u);
    // No ActionEnd: the block ends with its data.
    actions.clear();
    // Without an End, the read runs to the end of the data and still succeeds.
    EXPECT_TRUE(swf::ReadActions(Bytes{0x06, 0x07}, actions));
    EXPECT_EQ(actions.size(), 2u);
}

// Sprites inside sprites are not legal but occur; each level decodes, and walking them
// stops at the depth bound however deep a file nests them.
TEST(DisplayTags, NestedSpritesDecodeLevelByLevel) {
    // Builds 40 levels: id 1 is innermost, and each outer sprite holds the previous one followed
    // by a ShowFrame.
    Bytes sprite = DefineSprite(1, 1, {ShowFrame()});
    for (uint16_t id = 2; id <= 40; ++id)
        sprite = DefineSprite(id, 1, {sprite, ShowFrame()});
    swf::Movie movie;
    std::string error;
    ASSERT_TRUE(swf::ReadMovie(Movie({}, {sprite}), movie, error));
    swf::Tag tag = movie.tags.at(0);
    // Walks down three levels from 40 by decoding each sprite's first child.
    for (int level = 40; level >= 38; --level) {
        swf::DefineSprite out;
        ASSERT_TRUE(swf::DecodeSprite(tag, out));
        EXPECT_EQ(out.id, level);
        ASSERT_EQ(out.tags.size(), 2u);
        tag = out.tags[0];
    }
    swftest::DecodeReport report = swftest::DecodeAll(movie);
    // The walk counts two child tags per level, so this total pins it to MaxSpriteDepth levels,
    // and reaching that bound is not reported as a failure.
    EXPECT_EQ(report.tags, 1 + 2 * swf::MaxSpriteDepth); // the top tag, then two per level
    EXPECT_TRUE(report.failures.empty());
}
