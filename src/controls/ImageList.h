#pragma once
// The pictures of the menus and tool bars, and the embossed grey look of their disabled state:
// each picture turned grey (96 to 223) over a highlight silhouette one pixel right and down.
// Qt shows a QIcon's Disabled pixmap for disabled actions, so the derived pictures go there.

#include <QColor>
#include <QIcon>
#include <QImage>
#include <vector>

class QPainter;

// The colour that marks the background of a picture while its disabled look is made.
constexpr QRgb DisabledKeyColor = 0xFF7D1600; // red 125, green 22, blue 0

// The grey of a colour: ((R + G + B) / 3) / 2 + 96, with integer divisions.
QRgb GreyOf(QRgb color);

// The disabled look of image (drawn with its transparency) at its own size, with the key
// colour where nothing is drawn: the grey picture over the silhouette in highlight.
QImage DisabledPicture(const QImage& image, const QColor& highlight);

// The picture with every pixel of the colour of its bottom-left pixel made transparent.
QImage MaskedByBottomLeft(const QImage& picture);

// The desktop's 3-D highlight colour.
QColor SystemHighlight();

// Pictures of one size, in order.
class THImageList {
public:
    explicit THImageList(int width = 16, int height = 16) : FWidth(width), FHeight(height) {}

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    int Count() const { return static_cast<int>(FImages.size()); }
    void Clear() { FImages.clear(); }
    // Adds image scaled to the list's size; returns its index.
    int Add(const QImage& image);
    const QImage& Image(int index) const { return FImages.at(index); }

    // Target takes this list's size and, for each image in order, its disabled picture with the
    // colour of that picture's bottom-left pixel made transparent. Nothing for a null target.
    void DeriveDisabledImages(THImageList* target, const QColor& highlight) const;

    // Draws image index at (x, y): as it is when enabled, else in the disabled look composed
    // directly on the painter (silhouette at x + 1, y + 1 in highlight, the grey picture over it).
    void Draw(QPainter& painter, int x, int y, int index, bool enabled,
              const QColor& highlight) const;

    // An icon of image index, with disabled's picture of the same index as its disabled state.
    QIcon Icon(int index, const THImageList* disabled) const;

private:
    int FWidth;
    int FHeight;
    std::vector<QImage> FImages;
};
