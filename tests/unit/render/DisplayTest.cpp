// The display list: masks by clip depth, colour transforms inherited through sprites, stage
// placement by scale mode and zoom, and the background.
#include "RenderTestSupport.h"

#include "engine/core/Loading.h"
#include "engine/core/Movie.h"
#include "engine/swf/Decode.h"
#include "tests/support/SwfBuilder.h"

#include <gtest/gtest.h>

using namespace rendertest;
using swftest::Place;

namespace {

constexpr QRgb kWhite = 0xFFFFFFFF, kRed = 0xFFFF0000;

// A shape tag of one rectangle in pixels.
swftest::Bytes Rect(uint16_t id, int x, int y, int w, int h, swftest::Color c) {
    swftest::ShapeBuilder shape(3);
    shape.Fill(c).Rectangle(x * 20, y * 20, w * 20, h * 20);
    return shape.Tag(id, x * 20, (x + w) * 20, y * 20, (y + h) * 20);
}

QImage RenderMovie(const std::vector<swftest::Bytes>& tags, int w, int h,
                   render::Quality quality = render::Quality::Low) {
    swftest::MovieOptions options;
    options.width = w;
    options.height = h;
    swftest::Bytes bytes = swftest::Movie(options, tags);
    std::string error;
    auto movie = core::Movie::Load(bytes, error);
    EXPECT_TRUE(movie) << error;
    if (!movie)
        return {};
    render::StageRenderer renderer;
    render::ViewOptions view;
    view.size = QSize(w, h);
    view.quality = quality;
    return renderer.Render(movie->Characters(), movie->Root().Objects(), movie->StageRect(),
                           movie->BackgroundColor(), view);
}

// Action bytes of target.method(args...), its result dropped.
swftest::Bytes CallMethod(const std::string& target, const std::string& method,
                          const std::vector<int32_t>& args) {
    swftest::Bytes items;
    auto integer = [&items](int32_t v) {
        items.push_back(7);
        for (int i = 0; i < 4; ++i)
            items.push_back(uint8_t(uint32_t(v) >> (8 * i)));
    };
    auto string = [&items](const std::string& v) {
        items.push_back(0);
        items.insert(items.end(), v.begin(), v.end());
        items.push_back(0);
    };
    auto push = [&items](swftest::Bytes& out) { // ActionPush of what was gathered
        out.insert(out.end(), {0x96, uint8_t(items.size()), uint8_t(items.size() >> 8)});
        out.insert(out.end(), items.begin(), items.end());
        items.clear();
    };
    swftest::Bytes out;
    for (auto a = args.rbegin(); a != args.rend(); ++a)
        integer(*a);
    integer(int32_t(args.size()));
    string(target);
    push(out);
    out.push_back(0x1C); // GetVariable
    string(method);
    push(out);
    out.insert(out.end(), {0x52 /* CallMethod */, 0x17 /* Pop */});
    return out;
}

} // namespace

// A mask shows the objects above it up to its clip depth through its filled area and is
// not drawn itself; nested masks intersect; objects above the clip depth are unmasked.
TEST(Masks, ClipDepthAndNesting) {
    std::vector<swftest::Bytes> tags = {
        swftest::SetBackgroundColor({255, 255, 255}),
        Rect(1, 0, 0, 50, 100, {0, 255, 0}),  // left half mask
        Rect(2, 0, 0, 100, 50, {0, 255, 0}),  // top half mask
        Rect(3, 0, 0, 100, 100, {255, 0, 0}), // red everywhere
        Rect(4, 90, 90, 10, 10, {0, 0, 255}), // blue corner above the masks
        swftest::PlaceObject2({.depth = 1, .characterId = 1, .clipDepth = 5}),
        swftest::PlaceObject2({.depth = 2, .characterId = 2, .clipDepth = 5}),
        swftest::PlaceObject2({.depth = 3, .characterId = 3}),
        swftest::PlaceObject2({.depth = 6, .characterId = 4}),
        swftest::ShowFrame(),
    };
    for (auto quality : {render::Quality::Low, render::Quality::High}) {
        QImage image = RenderMovie(tags, 100, 100, quality);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(At(image, 25, 25), kRed);        // inside both masks
        EXPECT_EQ(At(image, 75, 25), kWhite);      // outside the left-half mask
        EXPECT_EQ(At(image, 25, 75), kWhite);      // outside the top-half mask
        EXPECT_EQ(At(image, 95, 95), 0xFF0000FFu); // above the clip depth
    }
}

// A mask whose clip depth is not above its own depth masks nothing and is not drawn.
TEST(Masks, ClipDepthBelowItsOwnDepth) {
    QImage image =
        RenderMovie({Rect(1, 0, 0, 50, 50, {0, 255, 0}), Rect(2, 0, 0, 100, 100, {255, 0, 0}),
                     swftest::PlaceObject2({.depth = 1, .characterId = 2}),
                     swftest::PlaceObject2({.depth = 2, .characterId = 1, .clipDepth = 2}),
                     swftest::ShowFrame()},
                    100, 100);
    EXPECT_EQ(At(image, 25, 25), kRed);
    EXPECT_EQ(At(image, 75, 75), kRed);
}

// A sprite's colour transform applies to its children on top of their own.
TEST(ColorTransform, InheritedThroughSprites) {
    std::vector<swftest::Bytes> tags = {
        Rect(1, 0, 0, 100, 100, {200, 100, 50}),
        swftest::DefineSprite(
            2, 1,
            {swftest::PlaceObject2({.depth = 1,
                                    .characterId = 1,
                                    .colorMul = std::array<int16_t, 4>{128, 256, 256, 256}}),
             swftest::ShowFrame()}),
        swftest::PlaceObject2(
            {.depth = 1, .characterId = 2, .colorAdd = std::array<int16_t, 4>{0, 0, 100, 0}}),
        swftest::ShowFrame(),
    };
    QImage image = RenderMovie(tags, 100, 100);
    EXPECT_EQ(At(image, 50, 50), qRgb(100, 100, 150));

    // Alpha multiplies through: half transparent red over white.
    std::vector<swftest::Bytes> faded = {
        Rect(1, 0, 0, 100, 100, {255, 0, 0}),
        swftest::DefineSprite(
            2, 1,
            {swftest::PlaceObject2({.depth = 1,
                                    .characterId = 1,
                                    .colorMul = std::array<int16_t, 4>{256, 256, 256, 128}}),
             swftest::ShowFrame()}),
        swftest::PlaceObject2(
            {.depth = 1, .characterId = 2, .colorMul = std::array<int16_t, 4>{256, 256, 256, 256}}),
        swftest::ShowFrame(),
    };
    image = RenderMovie(faded, 100, 100);
    EXPECT_EQ(qRed(At(image, 50, 50)), 255);
    EXPECT_NEAR(qGreen(At(image, 50, 50)), 127, 1);
}

TEST(ColorTransform, Arithmetic) {
    swf::ColorTransform t;
    t.rMul = 128;
    t.aMul = 512;
    t.gAdd = -300;
    t.bAdd = 40;
    const render::ColorXf x = render::ColorXf::From(t);
    EXPECT_EQ(x.Apply({200, 200, 200, 100}), (swf::Rgba{100, 0, 240, 200}));
    render::ColorXf parent;
    parent.rMul = 0.5;
    parent.rAdd = 10;
    const render::ColorXf joined = x.Then(parent);
    EXPECT_EQ(joined.Apply({200, 0, 0, 255}).r, 60); // (200 * 0.5) * 0.5 + 10
}

// A 200x100 px stage placed in a 400x400 px picture by each scale mode, centred.
TEST(Stage, ScaleModes) {
    const swf::Rect stage{0, 4000, 0, 2000};
    struct Case {
        render::ScaleMode mode;
        QPointF topLeft, bottomRight;
    } cases[] = {
        {render::ScaleMode::ShowAll, {0, 100}, {400, 300}},
        {render::ScaleMode::NoBorder, {-200, 0}, {600, 400}},
        {render::ScaleMode::ExactFit, {0, 0}, {400, 400}},
        {render::ScaleMode::NoScale, {100, 150}, {300, 250}},
    };
    for (const auto& c : cases) {
        render::ViewOptions view;
        view.size = QSize(400, 400);
        view.scaleMode = c.mode;
        const QTransform t = render::StageRenderer::StageTransform(stage, view);
        EXPECT_EQ(t.map(QPointF(0, 0)), c.topLeft) << int(c.mode);
        EXPECT_EQ(t.map(QPointF(4000, 2000)), c.bottomRight) << int(c.mode);
    }
    // Zoom doubles the size around the chosen stage point, which moves to the middle.
    render::ViewOptions view;
    view.size = QSize(400, 400);
    view.zoom = 2;
    view.zoomCentre = QPointF(1000, 1000);
    const QTransform t = render::StageRenderer::StageTransform(stage, view);
    EXPECT_EQ(t.map(QPointF(1000, 1000)), QPointF(200, 200));
    EXPECT_EQ(t.map(QPointF(2000, 1000)), QPointF(400, 200));
}

// The movie's colour fills the whole picture, letterbox included; an override replaces it.
TEST(Stage, Background) {
    core::Dictionary dict;
    core::DisplayList list;
    render::StageRenderer renderer;
    render::ViewOptions view;
    view.size = QSize(40, 20);
    QImage image = renderer.Render(dict, list, {0, 200, 0, 200}, {10, 20, 30, 255}, view);
    EXPECT_EQ(image.pixel(0, 0), qRgb(10, 20, 30));
    EXPECT_EQ(image.pixel(39, 19), qRgb(10, 20, 30));
    view.background = QColor(1, 2, 3);
    image = renderer.Render(dict, list, {0, 200, 0, 200}, {10, 20, 30, 255}, view);
    EXPECT_EQ(image.pixel(20, 10), qRgb(1, 2, 3));
    // A zero-sized picture is no error.
    view.size = QSize(0, 0);
    EXPECT_TRUE(renderer.Render(dict, list, {0, 200, 0, 200}, {}, view).isNull());
}

// A cached object is drawn as a picture that starts at a whole device pixel: the corner of
// its bounds moves to the nearest one. Without the cache the edge falls where it is.
TEST(CacheAsBitmap, StartsAtWholePixels) {
    std::vector<swf::ShapeRecord> records = {Style({}, 1)};
    AddRect(records, 0, 0, 1500, 1500); // 75 px
    swf::DefineShape shape = MakeShape({Solid(255, 0, 0)}, records);
    shape.bounds = {0, 1500, 0, 1500};
    core::Dictionary dict;
    dict.Add(1, shape);
    const struct {
        bool cached;
        int tx;            // twips
        int first, last;   // the filled columns
    } cases[] = {
        {false, 250, 12, 86}, // 12.5 px: pixel centres 12.5 .. 86.5 lie inside
        {true, 250, 13, 87},  // moved to 13
        {true, 245, 12, 86},  // 12.25 px moves back to 12
        {true, 260, 13, 87},
    };
    for (const auto& c : cases) {
        core::DisplayList list;
        swf::Matrix m;
        m.tx = c.tx;
        core::DisplayObject obj = Placed(1, 1, m);
        obj.cacheAsBitmap = c.cached;
        list.emplace(1, std::move(obj));
        const QImage image = Render(dict, list, 100, 80);
        EXPECT_EQ(At(image, c.first - 1, 40), kWhite) << c.cached << " " << c.tx;
        EXPECT_EQ(At(image, c.first, 40), kRed) << c.cached << " " << c.tx;
        EXPECT_EQ(At(image, c.last, 40), kRed) << c.cached << " " << c.tx;
        EXPECT_EQ(At(image, c.last + 1, 40), kWhite) << c.cached << " " << c.tx;
    }
}

// A movie loaded into _level1 is drawn above _level0 on the same stage, whatever stage size
// it declares itself; loading into _level0 then takes the whole stage, with the new movie's
// frame rate and background but level 0's stage size.
TEST(Levels, LoadedLevelDrawsAboveLevelZeroOnItsStage) {
    swftest::MovieOptions childOptions;
    childOptions.width = childOptions.height = 400; // ignored: level 0's stage holds
    childOptions.frameRate = 8;
    const swftest::Bytes child =
        swftest::Movie(childOptions, {swftest::SetBackgroundColor({0, 255, 0}),
                                      Rect(1, 50, 0, 50, 100, {0, 0, 255}),
                                      swftest::PlaceObject2({.depth = 1, .characterId = 1}),
                                      swftest::ShowFrame()});
    // loadMovieNum(url, 1): GetURL2 of the url into "_level1".
    auto load = [](const std::string& url, const std::string& level) {
        swftest::Bytes push{0x96, 0, 0};
        for (const std::string& s : {url, level}) {
            push.push_back(0);
            push.insert(push.end(), s.begin(), s.end());
            push.push_back(0);
        }
        push[1] = uint8_t(push.size() - 3);
        push.insert(push.end(), {0x9A, 1, 0, 0, 0x07 /* stop */, 0});
        return swftest::Tag(12, push);
    };
    swftest::MovieOptions options;
    options.width = options.height = 100;
    const swftest::Bytes main = swftest::Movie(
        options,
        {swftest::SetBackgroundColor({255, 255, 255}), Rect(1, 0, 0, 100, 100, {255, 0, 0}),
         swftest::PlaceObject2({.depth = 1, .characterId = 1}), load("child.swf", "_level1"),
         swftest::ShowFrame(), load("child.swf", "_level0"), swftest::ShowFrame()});
    swf::Movie parsed;
    std::string error;
    ASSERT_TRUE(swf::ReadMovie(main, parsed, error)) << error;
    std::vector<std::string> asked;
    core::Movie movie(std::move(parsed), nullptr, "file:///movies/main.swf", [&](core::Movie& m) {
        m.SetFetcher([&](const core::FetchRequest& request, core::FetchDone done) {
            asked.push_back(request.url);
            core::FetchResponse response;
            response.ok = true;
            response.bytes = child;
            done(response);
        });
    });
    movie.NextFrame(); // the answer is applied; the level shows its first frame next
    movie.NextFrame();
    ASSERT_EQ(asked.size(), 1u);
    ASSERT_EQ(movie.Levels().size(), 2u);
    render::StageRenderer renderer;
    render::ViewOptions view;
    view.size = QSize(200, 200); // twice the stage
    view.quality = render::Quality::Low;
    QImage picture;
    renderer.Render(picture, movie.Characters(), render::StageRenderer::Levels(movie),
                    movie.StageRect(), movie.BackgroundColor(), view);
    EXPECT_EQ(At(picture, 50, 100), kRed) << "level 0 shows where level 1 draws nothing";
    EXPECT_EQ(At(picture, 150, 100), 0xFF0000FFu) << "level 1 lies above, scaled like level 0";
    EXPECT_EQ(movie.FrameRate(), 24) << "a level above 0 keeps the movie's pace";
    EXPECT_EQ(movie.BackgroundColor().g, 255);
    EXPECT_EQ(movie.BackgroundColor().r, 255) << "and its background";

    // Frame 2 loads the same movie into _level0: it replaces the stage, level 1 goes.
    movie.GotoFrame(1);
    movie.NextFrame();
    movie.NextFrame();
    EXPECT_EQ(movie.Levels().size(), 1u);
    EXPECT_EQ(movie.FrameRate(), 8);
    EXPECT_EQ(movie.StageRect().xMax, 100 * 20);
    renderer.Render(picture, movie.Characters(), render::StageRenderer::Levels(movie),
                    movie.StageRect(), movie.BackgroundColor(), view);
    EXPECT_EQ(At(picture, 50, 100), 0xFF00FF00u) << "the new movie's background";
    EXPECT_EQ(At(picture, 150, 100), 0xFF0000FFu);
}

// What a script draws on a level itself (_root.beginFill...) shows under the level's objects,
// and the changed-area tracking sees it come and go.
TEST(Levels, ScriptDrawingOnTheRootIsShownUnderItsObjects) {
    auto actions = [](const std::vector<swftest::Bytes>& calls) {
        swftest::Bytes a;
        for (const swftest::Bytes& call : calls)
            a.insert(a.end(), call.begin(), call.end());
        return swftest::DoAction(a);
    };
    const swftest::Bytes file = swftest::Movie(
        {.width = 100, .height = 100, .frameCount = 2},
        {swftest::SetBackgroundColor({255, 255, 255}), Rect(1, 40, 0, 60, 100, {255, 0, 0}),
         swftest::PlaceObject2({.depth = 1, .characterId = 1}),
         actions({CallMethod("_root", "beginFill", {0x0000FF, 100}),
                  CallMethod("_root", "moveTo", {0, 0}), CallMethod("_root", "lineTo", {50, 0}),
                  CallMethod("_root", "lineTo", {50, 100}),
                  CallMethod("_root", "lineTo", {0, 100}), CallMethod("_root", "endFill", {}),
                  {0x07} /* stop */}),
         swftest::ShowFrame(), actions({CallMethod("_level0", "clear", {})}),
         swftest::ShowFrame()});
    std::string error;
    auto movie = core::Movie::Load(file, error);
    ASSERT_TRUE(movie) << error;
    render::StageRenderer renderer;
    render::ViewOptions view;
    view.size = QSize(100, 100);
    view.quality = render::Quality::Low;
    QImage picture;
    auto render = [&] {
        renderer.Render(picture, movie->Characters(), render::StageRenderer::Levels(*movie),
                        movie->StageRect(), movie->BackgroundColor(), view);
    };
    render();
    EXPECT_EQ(At(picture, 20, 50), 0xFF0000FFu) << "the root's drawing";
    EXPECT_EQ(At(picture, 45, 50), kRed) << "under the root's objects";
    EXPECT_EQ(At(picture, 70, 50), kRed);

    movie->GotoFrame(1); // clears the drawing
    render();
    EXPECT_FALSE(renderer.ChangedAreas().empty());
    EXPECT_EQ(At(picture, 20, 50), kWhite) << "the cleared drawing is drawn over";
    EXPECT_EQ(At(picture, 45, 50), kRed);
}
