#pragma once
// The position slider's pictures, drawn in code: a ruler that is tiled along the groove
// ("HRULER", 6 x 10) and a thumb ("HTHUMB", 13 x 15), each with a greyed twin for the
// disabled slider ("HRULERD", "HTHUMBD"). They are 24-bit pictures whose bottom-left pixel
// colour counts as transparent, as the program's bitmaps always were.

#include <QImage>
#include <QPixmap>
#include <QProxyStyle>

// The picture of that name; a null image for a name that is not one of the four.
QImage SliderPicture(const QString& name);

// Draws a horizontal slider from a ruler and a thumb picture; everything else is the
// application's style.
class TPictureSliderStyle : public QProxyStyle {
    Q_OBJECT
public:
    explicit TPictureSliderStyle(QObject* owner);

    void SetPictures(const QImage& ruler, const QImage& thumb);

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;

private:
    QPixmap FRuler;
    QPixmap FThumb;
};
