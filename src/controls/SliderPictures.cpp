/*
 * Paints the slider's ruler and thumb pictures on a key-coloured background and uses them in a
 * proxy style that draws horizontal sliders itself. SliderPicture hands back a picture by name.
 * SetPictures turns a ruler and a thumb into masked pixmaps, keyed on the colour of each picture's
 * bottom-left pixel. pixelMetric and drawComplexControl use the pixmaps only while both are set
 * and pass everything else to the application's style.
 */
#include "controls/SliderPictures.h"

#include <QApplication>
#include <QBitmap>
#include <QPainter>
#include <QPolygon>
#include <QStyleOptionSlider>

namespace {

// The fill of every picture. The bottom-left pixel of both the ruler and the thumb is never
// painted over, so it always holds this colour for WithKeyColour.
const QColor Transparent(255, 0, 255);

struct TRulerColours {
    QColor shadow, dark, channel, light;
};
struct TThumbColours {
    QColor outline, face, highlight, shade;
};

QImage Ruler(const TRulerColours& c) {
    // 24 bits with no alpha channel, so see-through pixels come only from the key colour.
    QImage image(6, 10, QImage::Format_RGB888);
    image.fill(Transparent);
    QPainter p(&image);
    // A sunken channel three pixels high in the middle of the ruler.
    p.fillRect(0, 3, 6, 1, c.shadow);
    p.fillRect(0, 4, 6, 1, c.dark);
    p.fillRect(0, 5, 6, 1, c.channel);
    p.fillRect(0, 6, 6, 1, c.light);
    return image;
}

QImage Thumb(const TThumbColours& c) {
    QImage image(13, 15, QImage::Format_RGB888);
    image.fill(Transparent);
    // No antialiasing, so each edge pixel is either the key colour or a drawn colour, and the key
    // mask follows the outline exactly.
    QPainter p(&image);
    // A body with a point toward the ruler below it.
    const QPolygon outline(
        {QPoint(0, 0), QPoint(12, 0), QPoint(12, 9), QPoint(6, 14), QPoint(0, 9)});
    p.setPen(c.outline);
    p.setBrush(c.face);
    p.drawPolygon(outline);
    p.setPen(c.highlight);
    p.drawLine(1, 1, 11, 1);
    p.drawLine(1, 1, 1, 9);
    p.setPen(c.shade);
    p.drawLine(11, 2, 11, 9);
    p.drawLine(10, 10, 7, 12);
    return image;
}

QPixmap WithKeyColour(const QImage& image) {
    if (image.isNull())
        return QPixmap();
    QPixmap pixmap = QPixmap::fromImage(image);
    // The key is whatever colour the bottom-left pixel holds, and the mask is built from every
    // pixel of that colour.
    const QColor key = image.pixelColor(0, image.height() - 1);
    pixmap.setMask(QBitmap::fromImage(image.createMaskFromColor(key.rgb(), Qt::MaskInColor)));
    return pixmap;
}

} // namespace

QImage SliderPicture(const QString& name) {
    if (name == QLatin1String("HRULER"))
        return Ruler(
            {QColor(90, 90, 90), QColor(40, 40, 40), QColor(70, 110, 170), QColor(255, 255, 255)});
    if (name == QLatin1String("HRULERD"))
        return Ruler({QColor(150, 150, 150), QColor(120, 120, 120), QColor(190, 190, 190),
                      QColor(255, 255, 255)});
    if (name == QLatin1String("HTHUMB"))
        return Thumb(
            {QColor(30, 40, 70), QColor(90, 130, 200), QColor(190, 210, 245), QColor(50, 70, 130)});
    if (name == QLatin1String("HTHUMBD"))
        return Thumb({QColor(120, 120, 120), QColor(190, 190, 190), QColor(235, 235, 235),
                      QColor(150, 150, 150)});
    return QImage();
}

TPictureSliderStyle::TPictureSliderStyle(QObject* owner) {
    // Made without a base style, so the proxy wraps the application's style; the owner, as QObject
    // parent, deletes it.
    setParent(owner);
}

void TPictureSliderStyle::SetPictures(const QImage& ruler, const QImage& thumb) {
    // Null pictures give null pixmaps, which keep the style on its fallback path. Nothing here
    // repaints the slider or lays it out again.
    FRuler = WithKeyColour(ruler);
    FThumb = WithKeyColour(thumb);
}

int TPictureSliderStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                                     const QWidget* widget) const {
    if (!FThumb.isNull()) {
        // A 13 by 15 thumb makes the handle 13 long and the slider 15 thick.
        if (metric == PM_SliderLength)
            return FThumb.width();
        if (metric == PM_SliderThickness || metric == PM_SliderControlThickness)
            return FThumb.height();
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

void TPictureSliderStyle::drawComplexControl(ComplexControl control,
                                             const QStyleOptionComplex* option, QPainter* painter,
                                             const QWidget* widget) const {
    const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_Slider || !slider || slider->orientation != Qt::Horizontal ||
        FRuler.isNull() || FThumb.isNull()) {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        return;
    }
    const QRect handle = subControlRect(CC_Slider, slider, SC_SliderHandle, widget);
    // The ruler runs from the thumb's centre at the minimum to its centre at the maximum.
    const int half = FThumb.width() / 2;
    // Bottom-aligned with the handle: a 10-high ruler starts 9 rows above the handle's last row.
    const QRect ruler(slider->rect.left() + half, handle.bottom() - FRuler.height() + 1,
                      slider->rect.width() - 2 * half, FRuler.height());
    // Only the ruler and the thumb are drawn; these sliders show no tick marks or focus frame.
    painter->drawTiledPixmap(ruler, FRuler);
    painter->drawPixmap(handle.topLeft(), FThumb);
}
