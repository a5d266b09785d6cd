// Bitmap pixels and the flash package through the runtime: colours read back from a
// premultiplied bitmap as Flash Player reads them, and movies before SWF 8 seeing `flash`
// only once ASSetPropFlags shows it.

#include "CoreTestSupport.h"

#include "engine/core/avm1/BitmapData.h"
#include "engine/core/avm1/Runtime.h"

using namespace coretest;
using core::avm1::Runtime;
using core::avm1::Value;

namespace {

std::unique_ptr<core::Movie> EmptyMovie(uint8_t version) {
    swftest::MovieOptions options;
    options.version = version;
    std::string error;
    auto movie = core::Movie::Load(swftest::Movie(options, {swftest::ShowFrame()}), error);
    EXPECT_TRUE(movie) << error;
    return movie;
}

TEST(Avm1Bitmap, ColoursRoundTripThroughPremultipliedPixels) {
    struct Case {
        uint32_t written, read;
    };
    // Values Flash Player itself reads back (half steps round down when unmultiplying).
    for (Case c : {Case{0xAABBCCDD, 0xAABBCCDC}, Case{0x12345678, 0x12395571},
                   Case{0xFF345678, 0xFF345678}, Case{0x00FFFFFF, 0x00000000},
                   Case{0x80FF0000, 0x80FF0000}}) {
        uint32_t stored = core::avm1::Premultiply(c.written, true);
        EXPECT_EQ(core::avm1::Unmultiply(stored), c.read) << std::hex << c.written;
    }
    // An opaque bitmap keeps the colour and forces full alpha.
    EXPECT_EQ(core::avm1::Premultiply(0x12345678, false), 0xFF345678u);
}

TEST(Avm1Bitmap, OlderMoviesSeeFlashPackageOnlyWhenShown) {
    auto old = EmptyMovie(7);
    ASSERT_TRUE(old);
    Runtime& rt = old->Script();
    EXPECT_TRUE(rt.GetMember(Value(rt.global), "flash").IsUndefined());
    Value args[] = {Value(rt.global), Value("flash"), Value(0), Value(5248)};
    rt.CallMethod(Value(rt.global), "ASSetPropFlags", args);
    Value flash = rt.GetMember(Value(rt.global), "flash");
    ASSERT_TRUE(flash.IsObject());
    EXPECT_TRUE(rt.GetMember(rt.GetMember(flash, "geom"), "Point").IsObject());

    auto current = EmptyMovie(8);
    ASSERT_TRUE(current);
    Runtime& rt8 = current->Script();
    EXPECT_TRUE(rt8.GetMember(Value(rt8.global), "flash").IsObject());
}

TEST(Avm1Bitmap, InvalidSizesMakeNoBitmap) {
    auto movie = EmptyMovie(8);
    ASSERT_TRUE(movie);
    Runtime& rt = movie->Script();
    Value ctor = rt.GetMember(rt.GetMember(rt.GetMember(Value(rt.global), "flash"), "display"),
                              "BitmapData");
    struct Case {
        double width, height;
        bool made;
    };
    for (Case c : {Case{2880, 2880, true}, Case{2881, 1, false}, Case{0, 5, false},
                   Case{-1, 5, false}}) {
        Value args[] = {Value(c.width), Value(c.height)};
        Value made = rt.Construct(ctor, args);
        EXPECT_EQ(made.IsObject(), c.made) << c.width << "x" << c.height;
    }
}

} // namespace
