// Bitmap filters against slow references written from the filters' definitions: the box blur
// per pass, shadows and glows from the blurred alpha, bevels, colour matrix and convolution;
// and through the renderer, an object's bounds growing by its filters' reach.
#include "RenderTestSupport.h"

#include "engine/render/Filters.h"
#include "engine/render/Workers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>

using namespace rendertest;
using Type = swf::Filter::Type;

namespace {

// The box of width w at offset k from its centre: whole pixels within (w - 1) / 2, the next
// ones by the fraction left.
double BoxWeight(double w, int k) {
    const double r = (w - 1) / 2;
    const int whole = int(std::floor(r));
    if (std::abs(k) <= whole)
        return 1;
    if (std::abs(k) == whole + 1)
        return r - whole;
    return 0;
}

// A naive separable box blur, in doubles, of one pass.
std::vector<double> NaiveBlur(const std::vector<double>& in, int w, int h, double bx, double by) {
    std::vector<double> mid(in.size()), out(in.size());
    auto sample = [&](const std::vector<double>& p, int x, int y) {
        return x < 0 || y < 0 || x >= w || y >= h ? 0.0 : p[size_t(y) * w + x];
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double sum = 0;
            if (bx <= 1) {
                sum = sample(in, x, y);
            } else {
                for (int k = -int(bx) - 1; k <= int(bx) + 1; ++k)
                    sum += BoxWeight(bx, k) * sample(in, x + k, y);
                sum /= bx;
            }
            mid[size_t(y) * w + x] = sum;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double sum = 0;
            if (by <= 1) {
                sum = sample(mid, x, y);
            } else {
                for (int k = -int(by) - 1; k <= int(by) + 1; ++k)
                    sum += BoxWeight(by, k) * sample(mid, x, y + k);
                sum /= by;
            }
            out[size_t(y) * w + x] = sum;
        }
    return out;
}

// A transparent picture with an opaque square of `color` at (x, y).
QImage Square(int w, int h, int x, int y, int side, QRgb color = 0xFFFF0000) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    for (int j = y; j < y + side; ++j)
        for (int i = x; i < x + side; ++i)
            image.setPixel(i, j, color);
    return image;
}

swf::Filter Shadow(Type type, double blur, double distance, double angle, int passes = 1) {
    swf::Filter f;
    f.type = type;
    f.colors = {{0, 0, 0, 255}};
    f.blurX = f.blurY = blur;
    f.distance = distance;
    f.angle = angle;
    f.strength = 1;
    f.passes = uint8_t(passes);
    f.compositeSource = true;
    return f;
}

QRgb Pixel(const QImage& image, int x, int y) {
    return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x];
}

} // namespace

// One pass of the box blur on random planes, for odd, even and fractional widths, matches
// the naive sum within rounding; a constant plane stays constant inside.
TEST(Filters, BoxBlurMatchesTheNaiveSum) {
    std::mt19937 random(7);
    const int w = 23, h = 17;
    for (double bx : {1.0, 2.0, 3.0, 4.0, 4.5, 7.0, 12.25}) {
        for (double by : {1.0, 3.0, 5.5}) {
            std::vector<uint8_t> plane(size_t(w) * h);
            std::vector<double> naive(plane.size());
            for (size_t i = 0; i < plane.size(); ++i)
                naive[i] = plane[i] = uint8_t(random() % 256);
            render::BoxBlurPlane(plane, w, h, bx, by);
            naive = NaiveBlur(naive, w, h, bx, by);
            for (size_t i = 0; i < plane.size(); ++i)
                ASSERT_NEAR(plane[i], naive[i], 1.01) << "blur " << bx << "x" << by << " at " << i;
        }
    }
    std::vector<uint8_t> flat(size_t(w) * h, 200);
    render::BoxBlurPlane(flat, w, h, 5, 5);
    EXPECT_EQ(flat[size_t(8) * w + 11], 200);
}

// The box's rounding in whole numbers, from its definition: 256 for each whole sample within
// reach, the fraction (in 256ths) for the two next ones, divided by the total and rounded.
std::vector<uint8_t> IntegerBoxLine(const std::vector<uint8_t>& in, double width) {
    const double r = (width - 1) / 2;
    const int whole = int(std::floor(r));
    const uint64_t frac = uint64_t(std::lround((r - whole) * 256));
    const uint64_t total = uint64_t(2 * whole + 1) * 256 + 2 * frac;
    const int n = int(in.size());
    std::vector<uint8_t> out(in.size());
    for (int x = 0; x < n; ++x) {
        uint64_t sum = 0;
        for (int k = -whole - 1; k <= whole + 1; ++k) {
            if (x + k < 0 || x + k >= n)
                continue;
            sum += (std::abs(k) <= whole ? 256 : frac) * in[x + k];
        }
        out[x] = uint8_t(std::min<uint64_t>(255, (sum + total / 2) / total));
    }
    return out;
}

// Wide boxes (up to the largest blur at a large scale) round exactly as the integer box,
// along rows and down columns; sharing the work among threads changes no pixel.
TEST(Filters, BoxBlurRoundsExactlyOnAnyThreads) {
    std::mt19937 random(11);
    for (double width : {2.0, 3.3, 17.75, 255.0, 637.5, 2000.0}) {
        const int n = 700;
        std::vector<uint8_t> line(n);
        for (uint8_t& v : line)
            v = uint8_t(random() % 256);
        std::vector<uint8_t> row = line, column = line;
        render::BoxBlurPlane(row, n, 1, width, 1);
        render::BoxBlurPlane(column, 1, n, 1, width);
        const std::vector<uint8_t> want = IntegerBoxLine(line, width);
        EXPECT_EQ(row, want) << "along a row, width " << width;
        EXPECT_EQ(column, want) << "down a column, width " << width;
    }
    QImage picture(300, 200, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qPremultiply(qRgba(random() % 256, random() % 256,
                                                      random() % 256, random() % 256)));
    render::Workers threads(3);
    swf::Filter glow = Shadow(Type::Glow, 13.5, 0, 0, 3);
    swf::Filter blur = glow;
    blur.type = Type::Blur;
    swf::Filter bevel = Shadow(Type::Bevel, 7, 4, 0.6, 2);
    bevel.colors = {{255, 255, 255, 255}, {0, 0, 0, 255}};
    for (const swf::Filter& f : {glow, blur, bevel}) {
        QImage alone = picture.copy(), shared = picture.copy();
        render::ApplyFilter(alone, f, 1.5);
        render::ApplyFilter(shared, f, 1.5, &threads);
        EXPECT_EQ(alone, shared) << "filter type " << int(f.type);
    }
}

// Filters reach as far as their blur (per pass) and offset, on the side the offset points.
TEST(Filters, ReachGrowsWithBlurPassesAndDistance) {
    struct Case {
        swf::Filter filter;
        double scale;
        QMargins reach; // left, top, right, bottom
    };
    swf::Filter blur = Shadow(Type::Blur, 5, 0, 0, 3);
    swf::Filter inner = Shadow(Type::Glow, 8, 0, 0);
    inner.innerShadow = true;
    swf::Filter matrix;
    matrix.type = Type::ColorMatrix;
    const Case cases[] = {
        {blur, 1, {6, 6, 6, 6}},                          // 2 per pass, 3 passes
        {blur, 2, {15, 15, 15, 15}},                      // width 10: 5 per pass
        {Shadow(Type::DropShadow, 1, 4, 0), 1, {0, 0, 4, 0}},
        {Shadow(Type::DropShadow, 3, 4, M_PI), 1, {5, 1, 1, 1}},
        {Shadow(Type::Bevel, 3, 2, M_PI / 2), 1, {1, 3, 1, 3}},
        {inner, 1, {}},  // inside the object only
        {matrix, 1, {}}, // colours only
    };
    for (const Case& c : cases)
        EXPECT_EQ(render::FilterReach(c.filter, c.scale), c.reach)
            << "filter type " << int(c.filter.type);
}

// Blur, drop shadow, glow and their knockout, inner and hidden forms on a red square, each
// against the naive model: the shadow is the blurred, moved alpha in the shadow's colour.
TEST(Filters, ShadowsFollowTheBlurredAlpha) {
    const int w = 40, h = 40;
    const QImage source = Square(w, h, 12, 12, 12);
    std::vector<double> alpha(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            alpha[size_t(y) * w + x] = qAlpha(Pixel(source, x, y)) / 255.0;
    auto moved = [&](const std::vector<double>& p, int dx, int dy) {
        std::vector<double> out(p.size(), 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (x - dx >= 0 && x - dx < w && y - dy >= 0 && y - dy < h)
                    out[size_t(y) * w + x] = p[size_t(y - dy) * w + x - dx];
        return out;
    };
    struct Case {
        const char* name;
        swf::Filter filter;
        int dx;
    };
    swf::Filter knockout = Shadow(Type::DropShadow, 3, 5, 0);
    knockout.knockout = true;
    swf::Filter hidden = Shadow(Type::DropShadow, 3, 5, 0);
    hidden.compositeSource = false;
    const Case cases[] = {
        {"drop shadow", Shadow(Type::DropShadow, 3, 5, 0), 5},
        {"glow", Shadow(Type::Glow, 4, 0, 0), 0},
        {"knockout", knockout, 5},
        {"hidden object", hidden, 5},
        {"two passes", Shadow(Type::DropShadow, 3, 5, 0, 2), 5},
    };
    for (const Case& c : cases) {
        QImage image = source.copy();
        render::ApplyFilter(image, c.filter, 1);
        std::vector<double> shade = moved(alpha, c.dx, 0);
        for (int pass = 0; pass < c.filter.passes; ++pass)
            shade = NaiveBlur(shade, w, h, c.filter.blurX, c.filter.blurY);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const double sa = alpha[size_t(y) * w + x];
                const double s = std::min(1.0, shade[size_t(y) * w + x]);
                // Premultiplied red of the object over (or instead of) a black shadow.
                double red = 0, a = 0;
                if (c.filter.knockout) {
                    a = s * (1 - sa);
                } else if (!c.filter.compositeSource) {
                    a = s;
                } else {
                    red = sa;
                    a = sa + s * (1 - sa);
                }
                const QRgb p = Pixel(image, x, y);
                ASSERT_NEAR(qAlpha(p), a * 255, 3) << c.name << " at " << x << "," << y;
                ASSERT_NEAR(qRed(p), red * 255, 3) << c.name << " at " << x << "," << y;
            }
    }
}

// An inner shadow darkens the object's edge on the side away from the light and stays
// within the object.
TEST(Filters, InnerShadowStaysInside) {
    QImage image = Square(40, 40, 10, 10, 20);
    swf::Filter f = Shadow(Type::DropShadow, 1, 4, 0);
    f.innerShadow = true;
    render::ApplyFilter(image, f, 1);
    EXPECT_EQ(Pixel(image, 5, 20), 0u);            // outside: nothing
    EXPECT_EQ(Pixel(image, 11, 20), 0xFF000000u);  // the left edge lies in the shadow
    EXPECT_EQ(Pixel(image, 25, 20), 0xFFFF0000u);  // the rest shows the object
}

// A bevel lights the edges the angle comes from and shades the others; an inner bevel only
// inside, an outer one only outside.
TEST(Filters, BevelLightsAndShades) {
    for (bool inner : {true, false}) {
        QImage image = Square(50, 50, 15, 15, 20, 0xFF808080);
        swf::Filter f = Shadow(Type::Bevel, 1, 2, M_PI / 4);
        f.colors = {{255, 255, 255, 255}, {0, 0, 0, 255}}; // highlight, shadow
        f.innerShadow = inner;
        render::ApplyFilter(image, f, 1);
        const QRgb lit = Pixel(image, 15 + (inner ? 0 : -1), 25);
        const QRgb shaded = Pixel(image, 34 + (inner ? 0 : 1), 25);
        EXPECT_EQ(lit, 0xFFFFFFFFu) << (inner ? "inner" : "outer");
        EXPECT_EQ(shaded, 0xFF000000u) << (inner ? "inner" : "outer");
        EXPECT_EQ(Pixel(image, 25, 25), 0xFF808080u); // the middle keeps its colour
        EXPECT_EQ(Pixel(image, 2, 2), 0u);
    }
}

// The colour matrix works on colours divided by their alpha, and clamps.
TEST(Filters, ColorMatrixMatchesTheReference) {
    swf::Filter f;
    f.type = Type::ColorMatrix;
    f.matrix = {0.5f, 0.5f, 0, 0, 10,  0, 1, 0, 0, 0, 0, 0, 0, 0, 255,
                0,    0,    0, 1, -20};
    const QRgb inputs[] = {qRgba(200, 100, 50, 255), qRgba(10, 250, 0, 255),
                           qPremultiply(qRgba(240, 40, 80, 128))};
    for (QRgb in : inputs) {
        QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
        image.setPixel(0, 0, in);
        render::ApplyFilter(image, f, 1);
        const QRgb s = qUnpremultiply(in);
        const int r = std::clamp(int(0.5 * qRed(s) + 0.5 * qGreen(s) + 10), 0, 255);
        const int a = std::clamp(qAlpha(s) - 20, 0, 255);
        const QRgb got = qUnpremultiply(Pixel(image, 0, 0));
        EXPECT_EQ(qAlpha(got), a);
        EXPECT_NEAR(qRed(got), r, 3);
        EXPECT_NEAR(qGreen(got), qGreen(s), 3);
        EXPECT_EQ(qBlue(got), 255);
    }
}

// A 3x3 convolution against the sum written out; outside pixels take the default colour,
// or the nearest edge pixel when clamping.
TEST(Filters, ConvolutionSumsTheNeighbourhood) {
    for (bool clamp : {false, true}) {
        QImage image(4, 3, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                image.setPixel(x, y, qRgba(x * 60, y * 100, 30, 255));
        const QImage source = image.copy();
        swf::Filter f;
        f.type = Type::Convolution;
        f.matrixX = f.matrixY = 3;
        f.matrix = {0, 1, 0, 1, 1, 1, 0, 1, 0};
        f.divisor = 5;
        f.bias = 0;
        f.defaultColor = {0, 0, 0, 255};
        f.clamp = clamp;
        f.preserveAlpha = true;
        render::ApplyFilter(image, f, 1);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x) {
                int sum = 0;
                for (auto [dx, dy] : {std::pair{0, 0}, {1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                    int sx = x + dx, sy = y + dy;
                    if (sx < 0 || sy < 0 || sx >= 4 || sy >= 3) {
                        if (!clamp)
                            continue; // the default colour's red is 0
                        sx = std::clamp(sx, 0, 3);
                        sy = std::clamp(sy, 0, 2);
                    }
                    sum += qRed(Pixel(source, sx, sy));
                }
                EXPECT_NEAR(qRed(Pixel(image, x, y)), sum / 5, 1) << x << "," << y;
                EXPECT_EQ(qAlpha(Pixel(image, x, y)), 255);
            }
    }
}

// Through the renderer: a glow reaches beyond the object's own pixels, and its size follows
// the view's scale, not the object's.
TEST(Filters, PlacedFiltersGrowTheObject) {
    core::Dictionary dict;
    std::vector<swf::ShapeRecord> recs{Style(std::nullopt, 1)};
    AddRect(recs, 0, 0, 400, 400);
    swf::DefineShape shape = MakeShape({Solid(0, 0, 255)}, recs);
    shape.bounds = {0, 400, 0, 400};
    dict.Add(1, shape);
    core::DisplayList list;
    list[1] = Placed(1, 1);
    list[1].matrix.tx = list[1].matrix.ty = 400; // a 20x20 square at (20, 20)
    swf::Filter glow = Shadow(Type::Glow, 9, 0, 0);
    glow.colors = {{255, 0, 0, 255}};
    list[1].filters = {glow};
    const QImage image = Render(dict, list, 60, 60);
    EXPECT_EQ(At(image, 30, 30), 0xFF0000FFu); // the square
    const QRgb near = At(image, 17, 30);       // three pixels left of it: reddened
    EXPECT_GT(qRed(near), 250);
    EXPECT_LT(qGreen(near), 220);
    EXPECT_EQ(At(image, 10, 30), 0xFFFFFFFFu); // beyond the reach of a 9 pixel box
}

// A filtered object's picture is kept between frames; whatever changes what it shows, or
// where within its pixels it falls, is drawn afresh, exactly as a renderer that kept nothing
// draws it. With filters off, the object shows as if it had none.
TEST(Filters, KeptPicturesMatchFreshOnes) {
    core::Dictionary dict;
    for (uint16_t id : {1, 2}) {
        std::vector<swf::ShapeRecord> recs{Style(std::nullopt, 1)};
        AddRect(recs, 0, 0, 400, 400);
        swf::DefineShape shape = MakeShape({id == 1 ? Solid(0, 0, 255) : Solid(0, 160, 0)}, recs);
        shape.bounds = {0, 400, 0, 400};
        dict.Add(id, shape);
    }
    swf::Filter glow = Shadow(Type::Glow, 6, 0, 0, 2);
    glow.colors = {{255, 0, 0, 255}};
    auto list = [&](const std::function<void(core::DisplayObject&)>& change) {
        core::DisplayList l;
        l[1] = Placed(1, 1);
        l[1].matrix.tx = l[1].matrix.ty = 400;
        l[1].filters = {glow, Shadow(Type::DropShadow, 4, 3, 0.7)};
        change(l[1]);
        return l;
    };
    const core::DisplayList first = list([](core::DisplayObject&) {});
    struct Case {
        const char* change;
        std::function<void(core::DisplayObject&)> apply;
    };
    const Case cases[] = {
        {"nothing", [](core::DisplayObject&) {}},
        {"moved by whole pixels", [](core::DisplayObject& o) { o.matrix.tx += 100; }},
        {"moved by a fraction", [](core::DisplayObject& o) { o.matrix.tx += 7; }},
        {"scaled", [](core::DisplayObject& o) { o.matrix.a = 1.5; }},
        {"other character", [](core::DisplayObject& o) { o.characterId = 2; }},
        {"faded", [](core::DisplayObject& o) { o.colorTransform.aMul = 128; }},
        {"other blur", [](core::DisplayObject& o) { o.filters[0].blurX = 9; }},
        {"glow gone", [](core::DisplayObject& o) { o.filters.erase(o.filters.begin()); }},
    };
    for (const Case& c : cases) {
        render::StageRenderer kept;
        render::ViewOptions view;
        view.size = QSize(60, 60);
        view.quality = render::Quality::Low;
        view.incremental = false;
        const swf::Rect stage{0, 1200, 0, 1200};
        const swf::Rgba white{255, 255, 255, 255};
        kept.Render(dict, first, stage, white, view);
        kept.Render(dict, first, stage, white, view); // drawn from what was kept
        const core::DisplayList second = list(c.apply);
        const QImage again = kept.Render(dict, second, stage, white, view);
        EXPECT_EQ(again, Render(dict, second, 60, 60)) << c.change;
    }
    render::StageRenderer renderer;
    render::ViewOptions view;
    view.size = QSize(60, 60);
    view.quality = render::Quality::Low;
    view.filters = false;
    const core::DisplayList plain = list([](core::DisplayObject& o) { o.filters.clear(); });
    EXPECT_EQ(renderer.Render(dict, first, swf::Rect{0, 1200, 0, 1200}, {255, 255, 255, 255}, view),
              Render(dict, plain, 60, 60));
}
