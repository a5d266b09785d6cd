// The embossed grey look of disabled menu and tool-bar pictures.

#include "controls/ImageList.h"

#include <QPainter>
#include <gtest/gtest.h>

namespace {

const QColor Highlight(255, 255, 255);
const QColor Transparent(0, 0, 0, 0);

QImage Filled(const QColor& color, int w = 4, int h = 4) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

TEST(GreyOf, RangeAndRounding) {
    const struct {
        QRgb in;
        int grey;
    } cases[] = {
        {qRgb(255, 255, 255), 223}, {qRgb(0, 0, 0), 96}, {qRgb(125, 22, 0), 120},
        {qRgb(255, 0, 0), 138},     {qRgb(1, 1, 0), 96}, {qRgb(10, 10, 10), 101},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GreyOf(c.in), qRgb(c.grey, c.grey, c.grey)) << std::hex << c.in;
}

TEST(DisabledPicture, GreyOverHighlightSilhouetteOnKeyColour) {
    // A white pixel at (1, 1) and a black one at (2, 1) on a transparent 4 x 4 picture.
    QImage image = Filled(Transparent);
    image.setPixelColor(1, 1, Qt::white);
    image.setPixelColor(2, 1, Qt::black);
    const QImage picture = DisabledPicture(image, QColor(10, 200, 30));
    EXPECT_EQ(picture.pixel(1, 1), qRgb(223, 223, 223));
    EXPECT_EQ(picture.pixel(2, 1), qRgb(96, 96, 96));
    // The silhouette one pixel right and down shows where the grey picture does not cover it.
    EXPECT_EQ(picture.pixel(3, 2), qRgb(10, 200, 30));
    EXPECT_EQ(picture.pixel(2, 2), qRgb(10, 200, 30));
    EXPECT_EQ(picture.pixel(0, 0), DisabledKeyColor);
    EXPECT_EQ(picture.pixel(1, 2), DisabledKeyColor);

    // Added to a list, the key colour (the bottom-left pixel) becomes transparent.
    THImageList list(4, 4);
    list.Add(image);
    THImageList disabled;
    list.DeriveDisabledImages(&disabled, Highlight);
    ASSERT_EQ(disabled.Count(), 1);
    const QImage derived = disabled.Image(0);
    EXPECT_EQ(qAlpha(derived.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(derived.pixel(0, 3)), 0);
    EXPECT_EQ(derived.pixel(1, 1), qRgb(223, 223, 223));
    EXPECT_EQ(derived.pixel(2, 1), qRgb(96, 96, 96));
    EXPECT_EQ(derived.pixel(3, 2), qRgb(255, 255, 255));
}

TEST(DisabledPicture, EdgeCasesOfTheTransparentColour) {
    // Pixels of the exact key colour join the transparent background.
    QImage keyed = Filled(Transparent);
    keyed.setPixel(2, 0, DisabledKeyColor);
    keyed.setPixelColor(1, 1, Qt::white);
    THImageList list(4, 4);
    list.Add(keyed);

    // An opaque bottom-left pixel: its colour is the transparent one, wherever it appears.
    QImage covered = Filled(Qt::white);
    covered.setPixelColor(3, 0, Qt::black);
    list.Add(covered);

    THImageList disabled;
    list.DeriveDisabledImages(&disabled, Highlight);
    ASSERT_EQ(disabled.Count(), 2);
    EXPECT_EQ(qAlpha(disabled.Image(0).pixel(2, 0)), 0);
    EXPECT_EQ(qAlpha(disabled.Image(0).pixel(1, 1)), 255);
    const QImage second = disabled.Image(1);
    EXPECT_EQ(qAlpha(second.pixel(0, 3)), 0); // grey 223, the bottom-left colour
    EXPECT_EQ(qAlpha(second.pixel(1, 1)), 0);
    EXPECT_EQ(second.pixel(3, 0), qRgb(96, 96, 96));
}

TEST(ImageList, DeriveOnEmptyListAndNullTarget) {
    THImageList empty(20, 12);
    THImageList target(16, 16);
    target.Add(Filled(Qt::red, 16, 16));
    empty.DeriveDisabledImages(&target, Highlight);
    EXPECT_EQ(target.Count(), 0);
    EXPECT_EQ(target.Width(), 20);
    EXPECT_EQ(target.Height(), 12);
    empty.DeriveDisabledImages(nullptr, Highlight); // does nothing
}

TEST(ImageList, DrawingDisabledComposesOnTheCanvas) {
    QImage image = Filled(Transparent);
    image.setPixelColor(0, 0, Qt::black);
    THImageList list(4, 4);
    list.Add(image);
    QImage canvas(6, 6, QImage::Format_RGB32);
    canvas.fill(qRgb(1, 2, 3));
    {
        QPainter p(&canvas);
        list.Draw(p, 1, 1, 0, false, QColor(250, 0, 0));
    }
    EXPECT_EQ(canvas.pixel(1, 1), qRgb(96, 96, 96));
    EXPECT_EQ(canvas.pixel(2, 2), qRgb(250, 0, 0));
    EXPECT_EQ(canvas.pixel(3, 3), qRgb(1, 2, 3)); // the background stays
    {
        QPainter p(&canvas);
        list.Draw(p, 1, 1, 0, true, QColor(250, 0, 0));
    }
    EXPECT_EQ(canvas.pixel(1, 1), qRgb(0, 0, 0));
}

} // namespace
