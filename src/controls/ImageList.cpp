/*
 * THImageList keeps images converted to ARGB32 and scaled to its width and height. The disabled
 * look is built in three steps. The image is drawn over the key colour and turned grey. A
 * silhouette in the highlight colour is painted one pixel down and right. The grey picture, with
 * its key-grey pixels clear, goes on top. DeriveDisabledImages stores these pictures in another
 * list, with the bottom-left colour made transparent. Draw builds the look on the fly. Icon
 * combines a normal image and a stored disabled image.
 */
#include "controls/ImageList.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

namespace {

// Step 2 and 3 of the disabled look: the image over the key colour, every pixel made grey.
QImage GreyPicture(const QImage& image) {
    QImage picture(image.size(), QImage::Format_RGB32);
    // Transparent parts of the image show the key colour and so become the key grey below.
    picture.fill(DisabledKeyColor);
    {
        QPainter p(&picture);
        p.drawImage(0, 0, image);
    }
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x)
            line[x] = GreyOf(line[x]);
    }
    return picture;
}

// The silhouette: every pixel of the grey picture that is not the key colour's grey.
void PaintSilhouette(QPainter& painter, const QImage& grey, int x, int y, const QColor& highlight) {
    const QRgb keyGrey = GreyOf(DisabledKeyColor);
    for (int row = 0; row < grey.height(); ++row) {
        const auto* line = reinterpret_cast<const QRgb*>(grey.constScanLine(row));
        for (int col = 0; col < grey.width(); ++col) {
            // Pixels are filled one at a time in the highlight colour.
            if (line[col] != keyGrey)
                painter.fillRect(x + col, y + row, 1, 1, highlight);
        }
    }
}

// The grey picture with its key-grey pixels left out.
QImage TransparentGrey(const QImage& grey) {
    const QRgb keyGrey = GreyOf(DisabledKeyColor);
    QImage out = grey.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            if (line[x] == keyGrey)
                line[x] = 0;
        }
    }
    return out;
}

} // namespace

QRgb GreyOf(QRgb color) {
    // Example: white (255, 255, 255) gives 127 + 96 = 223 and black gives 96, so every grey lies
    // between 96 and 223.
    const int c = ((qRed(color) + qGreen(color) + qBlue(color)) / 3) / 2 + 96;
    return qRgb(c, c, c);
}

QImage DisabledPicture(const QImage& image, const QColor& highlight) {
    const QImage grey = GreyPicture(image);
    QImage result(image.size(), QImage::Format_RGB32);
    result.fill(DisabledKeyColor);
    QPainter p(&result);
    // The silhouette goes first, offset by one pixel, and the grey picture covers it at (0, 0).
    // The highlight therefore shows as an edge to the lower right.
    PaintSilhouette(p, grey, 1, 1, highlight);
    p.drawImage(0, 0, TransparentGrey(grey));
    return result;
}

QImage MaskedByBottomLeft(const QImage& picture) {
    QImage out = picture.convertToFormat(QImage::Format_ARGB32);
    if (out.isNull())
        return out;
    // Every pixel with the bottom-left pixel's colour becomes fully transparent.
    const QRgb transparent = out.pixel(0, out.height() - 1);
    for (int y = 0; y < out.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            if (line[x] == transparent)
                line[x] = 0;
        }
    }
    return out;
}

QColor SystemHighlight() {
    // Without a QGuiApplication there is no palette to read, so white is used.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return Qt::white;
    return QGuiApplication::palette().color(QPalette::Light);
}

int THImageList::Add(const QImage& image) {
    QImage scaled = image.convertToFormat(QImage::Format_ARGB32);
    if (scaled.size() != QSize(FWidth, FHeight))
        scaled = scaled.scaled(FWidth, FHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    FImages.push_back(scaled);
    return Count() - 1;
}

void THImageList::DeriveDisabledImages(THImageList* target, const QColor& highlight) const {
    if (!target)
        return;
    // The target takes this list's size and loses its old images before the derived ones are
    // added.
    target->FWidth = FWidth;
    target->FHeight = FHeight;
    target->Clear();
    for (const QImage& image : FImages)
        target->FImages.push_back(MaskedByBottomLeft(DisabledPicture(image, highlight)));
}

void THImageList::Draw(QPainter& painter, int x, int y, int index, bool enabled,
                       const QColor& highlight) const {
    // An index out of range draws nothing.
    if (index < 0 || index >= Count())
        return;
    if (enabled) {
        painter.drawImage(x, y, FImages[index]);
        return;
    }
    const QImage grey = GreyPicture(FImages[index]);
    PaintSilhouette(painter, grey, x + 1, y + 1, highlight);
    painter.drawImage(x, y, TransparentGrey(grey));
}

QIcon THImageList::Icon(int index, const THImageList* disabled) const {
    QIcon icon;
    if (index < 0 || index >= Count())
        return icon;
    icon.addPixmap(QPixmap::fromImage(FImages[index]), QIcon::Normal);
    // The disabled image is added only when the disabled list has that index; otherwise QIcon
    // produces its own disabled form.
    if (disabled && index < disabled->Count())
        icon.addPixmap(QPixmap::fromImage(disabled->Image(index)), QIcon::Disabled);
    return icon;
}
