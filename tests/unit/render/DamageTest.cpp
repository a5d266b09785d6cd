// Drawing only what changed, and drawing with several threads: both must give the very
// pixels of a whole picture drawn by one thread. And the memory kept from frame to frame.
#include "RenderTestSupport.h"

#include "engine/core/Movie.h"
#include "engine/core/avm1/BitmapData.h"
#include "tests/support/SwfBuilder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

using namespace rendertest;

namespace {

// Builds a shape tag for a rectangle given in stage pixels, scaled to twips by 20. A nonzero line
// adds a dark outline of that many twips. It also widens the tag's bounds by the same amount on
// every side, so the stroke stays inside them. For example, Rect(1, 0, 0, 60, 40, c, 40) gives x
// bounds of -40..1240 twips.
swftest::Bytes Rect(uint16_t id, int x, int y, int w, int h, swftest::Color c, uint16_t line = 0) {
    swftest::ShapeBuilder shape(3);
    shape.Fill(c);
    if (line)
        shape.Line(line, {20, 20, 20, 255});
    shape.Rectangle(x * 20, y * 20, w * 20, h * 20, 1, line ? 1 : 0);
    return shape.Tag(id, x * 20 - line, (x + w) * 20 + line, y * 20 - line, (y + h) * 20 + line);
}

// A triangle: slanted edges, so that antialiasing reaches beyond whole pixels.
swftest::Bytes Triangle(uint16_t id, int size, swftest::Color c) {
    swftest::ShapeBuilder shape(3);
    // The vertices are in twips: (0,0), (size*20, size*7) and (size*6, size*20). For size 100 that
    // is (0,0), (100,35) and (30,100) in pixels, inside the bounds of 0..size*20 given to the tag.
    shape.Fill(c).Polygon({{0, 0}, {size * 20, size * 7}, {size * 6, size * 20}});
    return shape.Tag(id, 0, size * 20, 0, size * 20);
}

// Wraps the tags in a movie with the given stage size in pixels and frame count, then loads it. On
// failure it records a non-fatal failure carrying the loader's error and returns null, so each
// caller follows it with ASSERT_TRUE.
std::unique_ptr<core::Movie> Load(const std::vector<swftest::Bytes>& tags, int w, int h,
                                  uint16_t frames) {
    swftest::MovieOptions options;
    options.width = w;
    options.height = h;
    options.frameCount = frames;
    std::string error;
    auto movie = core::Movie::Load(swftest::Movie(options, tags), error);
    EXPECT_TRUE(movie) << error;
    return movie;
}

// Returns a placement matrix as a, b, c, d, tx, ty: a rotation by turn radians scaled by scale,
// moved to pixel (x, y) in twips. For example, At(150, 20, 0.3) gives about 0.955, 0.296, -0.296,
// 0.955, 3000, 400.
std::array<double, 6> At(double x, double y, double turn = 0, double scale = 1) {
    return {scale * std::cos(turn),
            scale * std::sin(turn),
            -scale * std::sin(turn),
            scale * std::cos(turn),
            x * 20,
            y * 20};
}

// A one-frame movie of one triangle.
std::unique_ptr<core::Movie> StillTriangle() {
    // A 200x150 stage with the triangle at depth 1 and a single frame, so a later NextFrame has
    // nothing to change.
    return Load({Triangle(1, 100, {10, 120, 200}),
                 swftest::PlaceObject2({.depth = 1, .characterId = 1}), swftest::ShowFrame()},
                200, 150, 1);
}

// Sums the rectangles' areas in 64 bits. Overlapping rectangles are counted once each, so this can
// exceed the pixels actually covered.
int64_t Pixels(const std::vector<QRect>& areas) {
    int64_t n = 0;
    for (const QRect& r : areas)
        n += int64_t(r.width()) * r.height();
    return n;
}

} // namespace

// One change of each kind per frame, with still frames between. Every frame drawn by
// changes only, on several threads, equals the frame drawn whole by one thread; still
// frames draw nothing.
TEST(Damage, ChangesDrawnAloneMatchWholeFrames) {
    using swftest::PlaceObject2;
    // Character 5 is a sprite holding the triangle with its alpha multiplied by 140/256. Depth 3,
    // with clip depth 4, masks the green backdrop at depth 4. Each later frame changes one kind of
    // thing, so a wrong changed area shows up as a pixel mismatch in that frame.
    const std::vector<swftest::Bytes> tags = {
        swftest::SetBackgroundColor({240, 240, 250}),
        Rect(1, 0, 0, 60, 40, {200, 30, 30}, 40),
        Triangle(2, 90, {30, 30, 200}),
        Rect(3, 0, 0, 120, 90, {0, 0, 0}), // a mask
        Rect(4, 0, 0, 320, 240, {30, 160, 60}),
        swftest::DefineSprite(
            5, 1,
            {PlaceObject2({.depth = 1,
                           .characterId = 2,
                           .colorMul = std::array<int16_t, 4>{256, 256, 256, 140}}),
             swftest::ShowFrame()}),
        // 1: everything placed.
        PlaceObject2({.depth = 1, .characterId = 1, .matrix = At(20.3, 30.7)}),
        PlaceObject2({.depth = 2, .characterId = 2, .matrix = At(150, 20, 0.3)}),
        PlaceObject2({.depth = 3, .characterId = 3, .matrix = At(100, 120), .clipDepth = 4}),
        PlaceObject2({.depth = 4, .characterId = 4}),
        PlaceObject2({.depth = 6, .characterId = 5, .matrix = At(40, 100, -0.2, 1.3)}),
        swftest::ShowFrame(),
        // 2: still.
        swftest::ShowFrame(),
        // 3: a move, a turn.
        PlaceObject2({.depth = 1, .move = true, .matrix = At(33.1, 41.9)}),
        PlaceObject2({.depth = 2, .move = true, .matrix = At(150, 20, 0.5)}),
        swftest::ShowFrame(),
        // 4: a colour transform.
        PlaceObject2({.depth = 6,
                      .move = true,
                      .colorMul = std::array<int16_t, 4>{128, 256, 64, 256},
                      .colorAdd = std::array<int16_t, 4>{40, 0, 0, 0}}),
        swftest::ShowFrame(),
        // 5: the mask moves.
        PlaceObject2({.depth = 3, .move = true, .matrix = At(180, 100)}),
        swftest::ShowFrame(),
        // 6: still.
        swftest::ShowFrame(),
        // 7: one removed, one new above the others.
        swftest::RemoveObject2(1),
        PlaceObject2({.depth = 0x100, .characterId = 1, .matrix = At(250, 200, 1.0, 0.5)}),
        swftest::ShowFrame(),
        // 8: the character at a depth replaced.
        swftest::RemoveObject2(2),
        PlaceObject2({.depth = 2, .characterId = 1, .matrix = At(150, 20, 0.3)}),
        swftest::ShowFrame(),
    };
    // The frames whose tags hold only ShowFrame, so nothing on the display list differs from the
    // frame before.
    const std::set<int> still = {2, 6};
    for (const auto quality : {render::Quality::High, render::Quality::Low}) {
        SCOPED_TRACE(quality == render::Quality::High ? "high" : "low");
        // The movie is loaded again for each quality, because NextFrame below moves it on and each
        // pass must start at frame 1.
        auto movie = Load(tags, 320, 240, 8);
        ASSERT_TRUE(movie);
        // The "changes" renderer keeps its picture and redraws only changed areas on 3 threads.
        // The "whole" renderer, with incremental drawing off and one thread, draws each frame from
        // scratch as the reference.
        render::StageRenderer changes, whole;
        render::ViewOptions view;
        view.size = QSize(640, 480); // twice the stage: bands of rows for the threads
        view.quality = quality;
        view.threads = 3;
        // Copying view keeps size and quality equal, so only threads and incremental differ
        // between the two renderers.
        render::ViewOptions plain = view;
        plain.threads = 1;
        plain.incremental = false;
        QImage kept, fresh;
        for (int frame = 1; frame <= 8; ++frame) {
            SCOPED_TRACE(frame);
            // Frame 1 is the state right after loading; each later pass advances one frame before
            // drawing.
            if (frame > 1)
                movie->NextFrame();
            changes.Render(kept, movie->Characters(), movie->Root().Objects(), movie->StageRect(),
                           movie->BackgroundColor(), view);
            whole.Render(fresh, movie->Characters(), movie->Root().Objects(), movie->StageRect(),
                         movie->BackgroundColor(), plain);
            // Compares every pixel exactly; no tolerance is allowed between the two ways of
            // drawing.
            ASSERT_EQ(kept, fresh);
            if (frame == 1)
                EXPECT_EQ(changes.ChangedAreas(), std::vector<QRect>{kept.rect()});
            else if (still.count(frame))
                EXPECT_TRUE(changes.ChangedAreas().empty());
            else
                EXPECT_GT(changes.ChangedPixels(), 0);
            // Most changes are small: far less than the picture is drawn again.
            if (frame == 3) {
                // Half of 640x480 is 153600 pixels; the move and turn of frame 3 must damage less
                // than that.
                EXPECT_LT(Pixels(changes.ChangedAreas()), 640 * 480 / 2);
            }
        }
    }
}

// The second frame of a still movie draws no pixels and leaves the picture as it was.
TEST(Damage, StillMovieDrawsNothingAfterItsFirstFrame) {
    auto movie = StillTriangle();
    ASSERT_TRUE(movie);
    render::StageRenderer renderer;
    render::ViewOptions view;
    view.size = QSize(400, 300);
    QImage picture;
    renderer.Render(picture, movie->Characters(), movie->Root().Objects(), movie->StageRect(),
                    movie->BackgroundColor(), view);
    const QImage first = picture.copy();
    // The first render has no kept picture, so all 400x300 = 120000 pixels count as changed.
    EXPECT_EQ(renderer.ChangedPixels(), 400 * 300);
    movie->NextFrame();
    renderer.Render(picture, movie->Characters(), movie->Root().Objects(), movie->StageRect(),
                    movie->BackgroundColor(), view);
    EXPECT_TRUE(renderer.ChangedAreas().empty());
    EXPECT_EQ(renderer.ChangedPixels(), 0);
    EXPECT_EQ(picture, first);
}

// Whatever the kept picture was drawn for no longer holds: the whole frame is drawn again.
TEST(Damage, NewViewOrTargetDrawsEverything) {
    auto movie = StillTriangle();
    ASSERT_TRUE(movie);
    render::StageRenderer renderer;
    render::ViewOptions view;
    view.size = QSize(200, 150);
    QImage picture;
    // Renders with the current view into target and returns how many pixels the renderer reports
    // as redrawn.
    auto draw = [&](QImage& target) {
        renderer.Render(target, movie->Characters(), movie->Root().Objects(), movie->StageRect(),
                        movie->BackgroundColor(), view);
        return Pixels(renderer.ChangedAreas());
    };
    draw(picture);
    const struct {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"size", [&] { view.size = QSize(300, 150); }},
        {"zoom", [&] { view.zoom = 2; }},
        {"quality", [&] { view.quality = render::Quality::Low; }},
        {"background", [&] { view.background = QColor(Qt::black); }},
        {"picture changed by someone else", [&] { picture.fill(Qt::red); }},
        {"another picture", [&] { picture = QImage(view.size, picture.format()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Drawing again with nothing changed must redraw nothing. This also shows the previous
        // case's full redraw left the kept state consistent.
        EXPECT_EQ(draw(picture), 0); // nothing changed
        // The changes accumulate: each case keeps the view and picture that the earlier cases
        // left.
        c.change();
        // After the change, the whole view is redrawn. After the size case, for example, that is
        // 300x150 = 45000 pixels.
        EXPECT_EQ(draw(picture), int64_t(view.size.width()) * view.size.height());
        // A fresh renderer with no kept state gives the reference picture for the changed view.
        QImage fresh;
        render::StageRenderer other;
        other.Render(fresh, movie->Characters(), movie->Root().Objects(), movie->StageRect(),
                     movie->BackgroundColor(), view);
        EXPECT_EQ(picture, fresh);
    }
}

// Properties scripts set (scroll rectangles, opaque backgrounds, masks set by setMask, shown
// bitmap data, filters) change pixels as much as the timeline does: each change, drawn by
// changes only, gives the whole frame's pixels.
TEST(Damage, ScriptSetPropertiesDrawnAloneMatchWholeFrames) {
    // Only the movie's characters are used; the display list is built by hand below, so the test
    // sets the script properties directly.
    auto movie = Load({Triangle(1, 100, {10, 120, 200}), Rect(2, 0, 0, 40, 30, {200, 40, 40}),
                       swftest::ShowFrame()},
                      320, 240, 1);
    ASSERT_TRUE(movie);
    core::DisplayList list;
    // Puts an object at depth, using the depth as its instance id, with a uniform scale and a
    // translation in twips. It returns a pointer that the steps use to change the object later.
    auto place = [&](uint16_t depth, uint16_t character, double x, double y, double scale = 1) {
        core::DisplayObject& o = list[depth];
        o.instanceId = depth;
        o.depth = depth;
        o.characterId = character;
        o.matrix = {scale, 0, 0, scale, x * 20, y * 20};
        return &o;
    };
    core::DisplayObject* tri = place(1, 1, 10, 10);
    core::DisplayObject* small = place(2, 1, 200, 150, 0.2); // filters keep the stage's scale
    core::DisplayObject* masked = place(3, 1, 150, 20);
    core::DisplayObject* mask = place(4, 2, 160, 30);
    // Character 0, with a bitmap attached, draws the 30x20 BitmapPixels set up below.
    core::DisplayObject* shown = place(5, 0, 20, 160);
    auto pixels = std::make_shared<core::avm1::BitmapPixels>();
    pixels->width = 30;
    pixels->height = 20;
    pixels->argb.assign(30 * 20, 0xFF204080);
    shown->bitmap = pixels;
    // A strong, wide glow (blur 24, two passes) reaches well beyond the small object, so its
    // changed area must include the glow.
    swf::Filter glow;
    glow.type = swf::Filter::Type::Glow;
    glow.colors = {{255, 200, 0, 255}};
    glow.blurX = glow.blurY = 24;
    glow.strength = 2;
    glow.passes = 2;

    // The steps run in order, and each one starts from the state the earlier steps left.
    const struct {
        const char* what;
        std::function<void()> change;
    } steps[] = {
        {"scroll rectangle set",
         [&] {
             tri->scrollRect = {{20, 10, 50, 40}};
         }},
        {"scroll rectangle scrolled", [&] { tri->scrollRect->x = 45; }},
        {"scroll rectangle removed", [&] { tri->scrollRect.reset(); }},
        {"opaque background", [&] { tri->opaqueBackground = 0x00FF00; }},
        {"opaque background's colour", [&] { tri->opaqueBackground = 0x0000FF; }},
        {"glow on a small object", [&] { small->filters = {glow}; }},
        {"glowing object moved", [&] { small->matrix.tx += 30 * 20; }},
        {"mask set",
         [&] {
             // Both fields are set: the mask is flagged as a script mask, and the masked object
             // names it by instance id.
             mask->scriptMask = true;
             masked->maskedBy = mask->instanceId;
         }},
        {"mask moved", [&] { mask->matrix.tx += 25 * 20; }},
        {"mask hidden: it still masks", [&] { mask->visible = false; }},
        {"hidden mask moved", [&] { mask->matrix.ty += 15 * 20; }},
        {"mask removed",
         [&] {
             masked->maskedBy = 0;
             mask->scriptMask = false;
             mask->visible = true;
         }},
        {"bitmap data drawn on",
         [&] {
             // Rows 5 to 7 turn white. The same shared object stays attached, so the raised
             // version is the only sign of new content.
             std::fill_n(pixels->argb.begin() + 30 * 5, 30 * 3, 0xFFFFFFFF);
             ++pixels->version;
         }},
        {"another bitmap data",
         [&] {
             // A copy with the same size but half-transparent green pixels, attached as a
             // different object.
             auto other = std::make_shared<core::avm1::BitmapPixels>(*pixels);
             other->argb.assign(other->argb.size(), 0x80008000);
             shown->bitmap = other;
         }},
    };
    render::StageRenderer changes, whole;
    render::ViewOptions view;
    view.size = QSize(480, 360);
    view.threads = 3;
    render::ViewOptions plain = view;
    plain.threads = 1;
    plain.incremental = false;
    QImage kept, fresh;
    auto draw = [&] {
        changes.Render(kept, movie->Characters(), list, movie->StageRect(),
                       movie->BackgroundColor(), view);
        whole.Render(fresh, movie->Characters(), list, movie->StageRect(), movie->BackgroundColor(),
                     plain);
    };
    // The first draw fills the kept picture, so each step then measures only its own damage.
    draw();
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        draw();
        EXPECT_GT(changes.ChangedPixels(), 0);
        // Each step touches only part of the 480x360 view, so a full redraw here would fail.
        EXPECT_LT(changes.ChangedPixels(), 480 * 360);
        ASSERT_EQ(kept, fresh);
        // Drawing again without a change must find nothing to redraw.
        draw();
        EXPECT_EQ(changes.ChangedPixels(), 0); // and still again
    }
}

// Shapes kept from frame to frame stay within the cache's budget: the one drawn longest ago
// goes first, and comes back when it is drawn again.
TEST(CharacterCache, ShapesKeepToTheBudgetDrawnLongestAgoFirst) {
    // Three rectangles of the same size, so each cached shape should take the same number of
    // bytes.
    auto movie = Load({Rect(1, 0, 0, 10, 10, {200, 0, 0}), Rect(2, 0, 0, 10, 10, {0, 200, 0}),
                       Rect(3, 0, 0, 10, 10, {0, 0, 200}), swftest::ShowFrame()},
                      100, 100, 1);
    ASSERT_TRUE(movie);
    auto shape = [&](uint16_t id) -> const swf::DefineShape& {
        return std::get<swf::DefineShape>(*movie->Characters().Find(id));
    };
    render::CharacterCache cache;
    // The cache is bound to the movie's dictionary first; NextFrame then opens the frame in which
    // shape 1 is drawn.
    cache.Bind(&movie->Characters());
    cache.NextFrame();
    // Shape 1's bounds are kept, to check that it is rebuilt the same after it has been evicted.
    const QRectF bounds = cache.Shape(1, shape(1)).bounds;
    const size_t one = cache.ShapeBytes();
    ASSERT_GT(one, 0u);
    // The shape budget is room for two and a half shapes, so three shapes exceed it by half a
    // shape.
    cache.SetBudgets(one * 2 + one / 2, render::CharacterCache::kBitmapBudget);
    cache.NextFrame();
    // The address is kept, to show later that shape 2 was never rebuilt.
    const render::ShapePaths* second = &cache.Shape(2, shape(2));
    cache.NextFrame();
    cache.Shape(3, shape(3));
    EXPECT_EQ(cache.ShapeBytes(), 3 * one); // a frame's shapes stay while it draws
    cache.NextFrame();
    // The frame boundary trims the cache to budget. Shape 1, last drawn in the first frame, is the
    // oldest.
    EXPECT_EQ(cache.ShapeBytes(), 2 * one); // shape 1 went
    // The same address means the entry stayed in place and was not evicted.
    EXPECT_EQ(&cache.Shape(2, shape(2)), second);
    // Shape 1 is rebuilt with the same bounds and grows the cache back to three shapes.
    EXPECT_EQ(cache.Shape(1, shape(1)).bounds, bounds);
    EXPECT_EQ(cache.ShapeBytes(), 3 * one);
    // Shapes 1 and 2 were drawn in this frame and shape 3 in the one before, so trimming removes
    // shape 3.
    cache.NextFrame();
    EXPECT_EQ(cache.ShapeBytes(), 2 * one); // shape 3, drawn longest ago now
}
