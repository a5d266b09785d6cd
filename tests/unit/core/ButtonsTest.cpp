// Button states, transitions and hit-testing of shapes.

#include "engine/core/Buttons.h"
#include "engine/swf/Decode.h"
#include "tests/support/SwfBuilder.h"

#include <gtest/gtest.h>

using core::ButtonPhase;
namespace C = swf::ButtonCondition;

TEST(ButtonStates, TransitionsAndShownRecords) {
    const struct {
        ButtonPhase from, to;
        uint16_t condition;
    } cases[] = {
        {ButtonPhase::Idle, ButtonPhase::OverUp, C::IdleToOverUp},
        {ButtonPhase::OverUp, ButtonPhase::Idle, C::OverUpToIdle},
        {ButtonPhase::OverUp, ButtonPhase::OverDown, C::OverUpToOverDown},
        {ButtonPhase::OverDown, ButtonPhase::OverUp, C::OverDownToOverUp},
        {ButtonPhase::OverDown, ButtonPhase::OutDown, C::OverDownToOutDown},
        {ButtonPhase::OutDown, ButtonPhase::OverDown, C::OutDownToOverDown},
        {ButtonPhase::OutDown, ButtonPhase::Idle, C::OutDownToIdle},
        {ButtonPhase::Idle, ButtonPhase::OverDown, C::IdleToOverDown},
        {ButtonPhase::OverDown, ButtonPhase::Idle, C::OverDownToIdle},
        {ButtonPhase::Idle, ButtonPhase::Idle, 0},
        {ButtonPhase::Idle, ButtonPhase::OutDown, 0}, // never happens: no condition
        {ButtonPhase::OverUp, ButtonPhase::OutDown, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(core::ButtonTransition(c.from, c.to), c.condition)
            << int(c.from) << " -> " << int(c.to);

    EXPECT_EQ(core::ButtonShown(ButtonPhase::Idle, false), core::ShowUp);
    EXPECT_EQ(core::ButtonShown(ButtonPhase::OverUp, false), core::ShowOver);
    EXPECT_EQ(core::ButtonShown(ButtonPhase::OverDown, false), core::ShowDown);
    // Dragged off a pressed push button it shows "over"; a menu button goes back to "up".
    EXPECT_EQ(core::ButtonShown(ButtonPhase::OutDown, false), core::ShowOver);
    EXPECT_EQ(core::ButtonShown(ButtonPhase::OutDown, true), core::ShowUp);
}

namespace {

swf::DefineShape Decoded(const swftest::Bytes& tag) {
    std::vector<swf::Tag> tags;
    EXPECT_TRUE(swf::ReadTags(tag, 0, tags));
    swf::DefineShape shape;
    EXPECT_TRUE(swf::DecodeShape(tags.at(0), shape));
    return shape;
}

} // namespace

TEST(ButtonHit, ShapeFillsHolesCurvesAndStrokes) {
    // A 50x50 pixel square with a hole (same style, so even-odd), a second style beside
    // it, a curved bump on top, and a stroke at the bottom left.
    swftest::ShapeBuilder b(1);
    b.Fill({255, 0, 0}).Fill({0, 0, 255}).Line(40, {0, 0, 0});
    b.Rectangle(0, 0, 1000, 1000);
    b.Rectangle(300, 300, 400, 400);
    b.Style(0, 2, 0)
        .MoveTo(1000, 1000)
        .LineBy(500, 0)
        .LineBy(0, -1000)
        .LineBy(-500, 0)
        .LineBy(0, 1000);
    b.Style(0, 1, 0).MoveTo(0, 0).CurveBy(500, -600, 500, 600).LineBy(-1000, 0);
    b.Style(0, 0, 1).MoveTo(-500, 1200).LineBy(400, 0);
    const swf::DefineShape shape = Decoded(b.Tag(1));

    const struct {
        double x, y;
        bool inside;
        const char* what;
    } points[] = {
        {100, 100, true, "square"},
        {500, 500, false, "hole"},
        {1200, 500, true, "second style"},
        {500, -150, true, "under the curve"},
        {50, -250, false, "beside the curve"},
        {-300, 1205, true, "on the stroke"},
        {-300, 1300, false, "below the stroke"},
        {3000, 500, false, "beyond everything"},
    };
    const swf::Rect bounds{-5000, 5000, -5000, 5000};
    for (const auto& p : points)
        EXPECT_EQ(core::ShapeContains(shape.shape, bounds, p.x, p.y), p.inside) << p.what;
    // The bounds come first: nothing outside them is inside.
    EXPECT_FALSE(core::ShapeContains(shape.shape, swf::Rect{0, 50, 0, 50}, 100, 100));
}

TEST(ButtonHit, NonZeroWindingFillsHolesDrawnTheSameWay) {
    // Two nested squares drawn in the same direction with one fill: a hole under the even-odd
    // rule, filled under DefineShape4's non-zero rule; a square drawn the other way stays a
    // hole under both.
    swftest::ShapeBuilder b(1);
    b.Fill({255, 0, 0});
    b.Rectangle(0, 0, 1000, 1000);
    b.Rectangle(300, 300, 400, 400);
    b.Style(0, 1, 0).MoveTo(2000, 0).LineBy(1000, 0).LineBy(0, 1000).LineBy(-1000, 0).LineBy(0,
                                                                                             -1000);
    b.Style(1, 0, 0).MoveTo(2300, 300).LineBy(400, 0).LineBy(0, 400).LineBy(-400, 0).LineBy(0,
                                                                                           -400);
    const swf::DefineShape shape = Decoded(b.Tag(1));
    const swf::Rect bounds{-5000, 5000, -5000, 5000};
    const struct {
        double x, y;
        bool evenOdd, nonZero;
        const char* what;
    } points[] = {
        {100, 100, true, true, "ring"},
        {500, 500, false, true, "hole drawn the same way"},
        {2100, 100, true, true, "second ring"},
        {2500, 500, false, false, "hole drawn the other way"},
        {1500, 500, false, false, "between"},
    };
    for (const auto& p : points) {
        EXPECT_EQ(core::ShapeContains(shape.shape, bounds, p.x, p.y, false), p.evenOdd) << p.what;
        EXPECT_EQ(core::ShapeContains(shape.shape, bounds, p.x, p.y, true), p.nonZero) << p.what;
    }
}

TEST(ButtonHit, MatricesInvertAndConcatenate) {
    swf::Matrix scale{2, 0, 0, 3, 100, 200};
    swf::Matrix rotate{0, 1, -1, 0, 0, 0}; // 90 degrees
    swf::Matrix both = core::Concat(scale, rotate);
    double x, y;
    core::Apply(both, 10, 10, x, y); // scale: (120, 230), then rotate: (-230, 120)
    EXPECT_DOUBLE_EQ(x, -230);
    EXPECT_DOUBLE_EQ(y, 120);
    swf::Matrix inverse;
    ASSERT_TRUE(core::Invert(both, inverse));
    double bx, by;
    core::Apply(inverse, x, y, bx, by);
    EXPECT_NEAR(bx, 10, 1e-9);
    EXPECT_NEAR(by, 10, 1e-9);
    EXPECT_FALSE(core::Invert(swf::Matrix{0, 0, 0, 0, 5, 5}, inverse)); // squashed flat
}
