// The character dictionary: what each defining tag becomes, font infos merged into their
// fonts, shared JPEG tables, and the first definition of an id winning.

#include "CoreTestSupport.h"

using namespace coretest;
using swftest::ShowFrame;
using swftest::Tag;

namespace {

TEST(Dictionary, DefinitionsBecomeCharacters) {
    swftest::ShapeBuilder blue(1);
    blue.Fill({0, 0, 255}).Rectangle(0, 0, 100, 100);
    auto movie = MakeMovie({
        Square(1),
        blue.Tag(1),                                           // the second id 1 is ignored
        Tag(8, {0xFF, 0xD8, 0xFF, 0xD9}),                      // JPEGTables
        Tag(10, {3, 0, 2, 0, 0x10, 0x00}),                     // DefineFont: one empty glyph
        Tag(13, {3, 0, 5, 'A', 'r', 'i', 'a', 'l', 0x02, 65}), // DefineFontInfo: bold, 'A'
        Tag(37, {5, 0}), // DefineEditText cut short: kept as far as read
        swftest::DefineSprite(6, 1, {ShowFrame()}),
        ShowFrame(),
    });
    ASSERT_TRUE(movie);
    const core::Dictionary& dict = movie->Characters();

    auto* shape = std::get_if<swf::DefineShape>(dict.Find(1));
    ASSERT_TRUE(shape);
    ASSERT_EQ(shape->shape.fillStyles.size(), 1u);
    EXPECT_EQ(shape->shape.fillStyles[0].color, (swf::Rgba{255, 0, 0, 255}));

    EXPECT_EQ(dict.jpegTables, (std::vector<uint8_t>{0xFF, 0xD8, 0xFF, 0xD9}));

    auto* font = std::get_if<swf::DefineFont>(dict.Find(3));
    ASSERT_TRUE(font);
    EXPECT_EQ(font->glyphs.size(), 1u);
    EXPECT_EQ(font->name, "Arial");
    EXPECT_TRUE(font->bold);
    EXPECT_EQ(font->codes, (std::vector<uint16_t>{65}));

    ASSERT_TRUE(dict.Find(5));
    EXPECT_TRUE(std::holds_alternative<swf::DefineEditText>(*dict.Find(5)));
    ASSERT_TRUE(dict.Find(6));
    EXPECT_TRUE(std::holds_alternative<core::SpriteDefinition>(*dict.Find(6)));
    EXPECT_FALSE(dict.Find(2));
}

} // namespace
