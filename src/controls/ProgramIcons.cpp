/*
 * Draws each of the program's pictures with QPainter into a fresh 16 by 16 image. ProgramPicture
 * clears the image to transparent, turns on antialiasing and hands the painter to Draw. Draw picks
 * the shapes by the enum value and builds them from a few small helpers. Pen and brush are painter
 * state that the helpers set and leave behind, so a later shape in the same case inherits them
 * unless the case resets them.
 */
#include "controls/ProgramIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace {

// Shared colours: Ink serves for outlines and dark glyphs, and Paper for sheets and labels.
const QColor Ink(40, 60, 110);
const QColor Green(30, 140, 50);
const QColor Red(190, 40, 40);
const QColor Paper(250, 250, 240);
const QColor Folder(220, 170, 50);

// Fills with the given colour and outlines with whatever pen is current, so the caller chooses the
// edge.
void Triangle(QPainter& p, QPointF a, QPointF b, QPointF c, const QColor& fill) {
    p.setBrush(fill);
    p.drawPolygon(QPolygonF({a, b, c}));
}

void Sheet(QPainter& p) {
    p.setPen(QPen(Ink, 1));
    p.setBrush(Paper);
    // Half-pixel coordinates put a one-pixel antialiased line on pixel centres, so an edge covers
    // one pixel fully instead of two pixels at half strength.
    p.drawRect(QRectF(3.5, 1.5, 9, 13));
}

void FolderShape(QPainter& p) {
    p.setPen(QPen(Folder.darker(160), 1));
    p.setBrush(Folder);
    p.drawRect(QRectF(1.5, 4.5, 13, 9));
    // The tab above the folder's left side, drawn with the same pen and brush.
    p.drawRect(QRectF(1.5, 2.5, 5, 2));
}

void Disk(QPainter& p) {
    p.setPen(QPen(Ink, 1));
    p.setBrush(QColor(70, 100, 170));
    p.drawRect(QRectF(1.5, 1.5, 13, 13));
    p.setBrush(Paper);
    p.drawRect(QRectF(4.5, 1.5, 7, 5));
    p.setBrush(QColor(200, 200, 200));
    p.drawRect(QRectF(4.5, 9.5, 7, 5));
}

// Rows start at top and are 2.5 pixels apart, running from x 5 to 11; top 4 with four rows gives y
// 4.5, 7, 9.5 and 12.
void Lines(QPainter& p, int top, int count) {
    p.setPen(QPen(Ink, 1));
    for (int i = 0; i < count; ++i)
        p.drawLine(QPointF(5, top + 2.5 * i + 0.5), QPointF(11, top + 2.5 * i + 0.5));
}

void Plus(QPainter& p, QPointF c) {
    p.setPen(QPen(Green, 2));
    p.drawLine(c + QPointF(-3, 0), c + QPointF(3, 0));
    p.drawLine(c + QPointF(0, -3), c + QPointF(0, 3));
}

// A red X with a 2-pixel pen, its arms running r pixels each way from c on both axes.
void Cross(QPainter& p, QPointF c, double r) {
    p.setPen(QPen(Red, 2));
    p.drawLine(c + QPointF(-r, -r), c + QPointF(r, r));
    p.drawLine(c + QPointF(-r, r), c + QPointF(r, -r));
}

void Draw(QPainter& p, TProgramPicture picture) {
    using P = TProgramPicture;
    // No outline by default; cases that want one set a pen themselves.
    p.setPen(Qt::NoPen);
    switch (picture) {
    case P::Open:
        FolderShape(p);
        // The triangle takes FolderShape's darker pen as its outline.
        Triangle(p, {8, 7}, {14, 10}, {8, 13}, Green);
        break;
    case P::OpenUrl:
        p.setPen(QPen(Ink, 1));
        p.setBrush(QColor(120, 170, 230));
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.drawLine(QPointF(1.5, 8), QPointF(14.5, 8));
        p.drawEllipse(QRectF(5.5, 1.5, 5, 13));
        break;
    case P::SaveAs:
    case P::SaveList:
        Disk(p);
        if (picture == P::SaveList)
            Lines(p, 10, 2);
        break;
    case P::Close:
        Sheet(p);
        Cross(p, {8, 8}, 3);
        break;
    case P::Snapshot:
        p.setPen(QPen(Ink, 1));
        p.setBrush(QColor(90, 90, 100));
        p.drawRect(QRectF(1.5, 4.5, 13, 9));
        p.drawRect(QRectF(5.5, 2.5, 5, 2));
        p.setBrush(QColor(150, 200, 240));
        p.drawEllipse(QRectF(5, 6, 6, 6));
        break;
    case P::FullScreen:
        p.setPen(QPen(Ink, 1));
        p.setBrush(QColor(150, 200, 240));
        p.drawRect(QRectF(1.5, 2.5, 13, 11));
        // This 2-pixel pen draws the diagonal and also outlines both arrow heads.
        p.setPen(QPen(Ink, 2));
        p.drawLine(QPointF(4, 5), QPointF(12, 11));
        Triangle(p, {4, 5}, {8, 5}, {4, 8}, Ink);
        Triangle(p, {12, 11}, {8, 11}, {12, 8}, Ink);
        break;
    case P::Options:
        p.setPen(QPen(Ink, 2));
        p.setBrush(QColor(170, 170, 180));
        p.drawEllipse(QRectF(3, 3, 10, 10));
        p.setBrush(Paper);
        p.drawEllipse(QRectF(6, 6, 4, 4));
        break;
    case P::Playlist:
        Sheet(p);
        Lines(p, 4, 4);
        break;
    case P::Play:
        p.setPen(QPen(Green.darker(150), 1));
        Triangle(p, {4, 2}, {13, 8}, {4, 14}, Green);
        break;
    case P::Pause:
        p.setBrush(Ink);
        p.drawRect(QRectF(3, 3, 4, 10));
        p.drawRect(QRectF(9, 3, 4, 10));
        break;
    case P::Stop:
        p.setBrush(Red);
        p.drawRect(QRectF(3, 3, 10, 10));
        break;
    case P::Previous:
        p.setBrush(Ink);
        p.drawRect(QRectF(2, 3, 2, 10));
        Triangle(p, {14, 3}, {4, 8}, {14, 13}, Ink);
        break;
    case P::Next:
        p.setBrush(Ink);
        p.drawRect(QRectF(12, 3, 2, 10));
        Triangle(p, {2, 3}, {12, 8}, {2, 13}, Ink);
        break;
    case P::Mute:
        p.setBrush(Ink);
        p.drawRect(QRectF(1, 6, 3, 4));
        Triangle(p, {4, 6}, {8, 2}, {8, 14}, Ink);
        p.drawRect(QRectF(4, 6, 1, 4));
        Cross(p, {12, 8}, 2.5);
        break;
    case P::Help:
    case P::About: {
        p.setBrush(picture == P::Help ? Green : QColor(50, 100, 200));
        p.drawEllipse(QRectF(1, 1, 14, 14));
        p.setPen(QPen(Qt::white, 2));
        if (picture == P::About) {
            p.drawLine(QPointF(8, 7), QPointF(8, 12));
            p.drawPoint(QPointF(8, 4.5));
        } else {
            QPainterPath hook;
            hook.moveTo(5.5, 6);
            hook.cubicTo(5.5, 2.5, 11, 2.5, 10.5, 6);
            hook.cubicTo(10, 8, 8, 8, 8, 10);
            // Without clearing the brush, the open hook path would be filled as a closed shape.
            p.setBrush(Qt::NoBrush);
            p.drawPath(hook);
            p.drawPoint(QPointF(8, 12.5));
        }
        break;
    }
    case P::AddToList:
        Sheet(p);
        Lines(p, 4, 2);
        Plus(p, {10, 11});
        break;
    case P::DelFromList:
        Sheet(p);
        Lines(p, 4, 2);
        Cross(p, {10, 11}, 2.5);
        break;
    case P::OpenList:
        FolderShape(p);
        p.setPen(QPen(Paper, 1));
        for (int i = 0; i < 3; ++i)
            p.drawLine(QPointF(4, 7.5 + 2 * i), QPointF(12, 7.5 + 2 * i));
        break;
    // Count is the number of pictures, not a picture, so the image stays transparent.
    case P::Count:
        break;
    }
}

} // namespace

QImage ProgramPicture(TProgramPicture picture) {
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    Draw(p, picture);
    // The painter ends before the image is converted, so all of the drawing is in the image that
    // is read.
    p.end();
    // The image is painted in the premultiplied format and handed back as plain ARGB32, so callers
    // that read pixels get unscaled colour values.
    return image.convertToFormat(QImage::Format_ARGB32);
}
