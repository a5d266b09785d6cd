/*
 * The timer calls Step, which moves FTop up one pixel and asks for a repaint. paintEvent draws
 * line i at FTop plus i line heights. Restart places the first line one line height below the
 * bottom edge. Start restarts and runs the timer, and SetText restarts without starting it.
 */
#include "controls/CreditsScroller.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>

TCreditsScroller::TCreditsScroller(QWidget* parent) : QWidget(parent) {
    QFont face(QStringLiteral("Tahoma"));
    face.setStyleHint(QFont::SansSerif);
    setFont(face);
    // Every pixel is painted in paintEvent, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    FTimer.setInterval(20);
    connect(&FTimer, &QTimer::timeout, this, &TCreditsScroller::Step);
}

void TCreditsScroller::SetText(const QString& text) {
    // Any of CR LF, a lone CR or a lone LF ends a line.
    FLines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    Restart();
    update();
}

void TCreditsScroller::SetTextColor(const QColor& color) {
    FTextColor = color;
    update();
}

int TCreditsScroller::LineHeight() const {
    // The extent of the letter "A" in the text font: the font's whole line height.
    return qMax(1, QFontMetrics(font()).boundingRect(QStringLiteral("A")).height());
}

void TCreditsScroller::Restart() {
    // Example: a height of 100 and a line height of 14 give FTop 114, so the text enters from
    // below.
    FTop = height() + LineHeight();
}

void TCreditsScroller::Start() {
    Restart();
    FTimer.start();
}

void TCreditsScroller::Step() {
    --FTop;
    // Example: 10 lines of 14 pixels restart once FTop drops below -140, when the last line has
    // left the top.
    if (FTop < -int(FLines.size()) * LineHeight())
        Restart();
    update();
}

void TCreditsScroller::paintEvent(QPaintEvent*) {
    // Drawn off screen first, then copied in one piece, so that the text never flickers.
    QPixmap picture(size());
    picture.fill(Qt::black);
    {
        QPainter p(&picture);
        p.setPen(Qt::white);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        p.setFont(font());
        p.setPen(FTextColor);
        const int lineHeight = LineHeight();
        const QFontMetrics metrics(font());
        for (int i = 0; i < FLines.size(); ++i) {
            const int top = FTop + i * lineHeight;
            // Lines wholly above or below the control are skipped.
            if (top > height() || top + metrics.height() < 0)
                continue;
            // The line is inset by one pixel on each side, so text never covers the white border.
            const QRect line(1, top, width() - 2, metrics.height());
            p.drawText(line, Qt::AlignHCenter | Qt::AlignTop, FLines[i]);
        }
    }
    QPainter(this).drawPixmap(0, 0, picture);
}

void TCreditsScroller::mouseReleaseEvent(QMouseEvent* event) {
    // The click counts only when the left button is released inside the control, so a press
    // dragged outside does nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        OnClick)
        OnClick();
}
