/*
 * Adds a selection band to a standard slider. SetSelection keeps an ordered start and end, and
 * SetSelRangeVisible switches the band on or off. paintEvent draws the band over what the slider
 * itself painted. Each setter repaints only when the band on screen can change.
 */
#include "controls/NTrackBar.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

#include <algorithm>

TNTrackBar::TNTrackBar(Qt::Orientation orientation, QWidget* parent)
    : QSlider(orientation, parent) {
    // The thumb's length along the groove.
    if (orientation == Qt::Horizontal)
        setMinimumHeight(18);
    else
        setMinimumWidth(18);
}

void TNTrackBar::SetSelRangeVisible(bool visible) {
    // An unchanged value returns before the repaint.
    if (visible == FSelRangeVisible)
        return;
    FSelRangeVisible = visible;
    update();
}

void TNTrackBar::SetSelection(int start, int end) {
    // Stored in order, so SetSelection(70, 20) gives the band 20..70 rather than none.
    FSelStart = std::min(start, end);
    FSelEnd = std::max(start, end);
    if (FSelRangeVisible)
        update();
}

void TNTrackBar::paintEvent(QPaintEvent* event) {
    // The band is drawn after the slider, so it lies over both the groove and the thumb where they
    // meet.
    QSlider::paintEvent(event);
    // Nothing is drawn for an empty band, or for a range with no width (maximum <= minimum).
    if (!FSelRangeVisible || FSelEnd <= FSelStart || maximum() <= minimum())
        return;
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove =
        style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    // Maps a value to a pixel offset along the groove: with 0..100 and a 200-pixel groove, 25 and
    // 75 give 50 and 150, so the band starts 50 pixels in and is 100 wide.
    const auto at = [&](int value) {
        const int span = orientation() == Qt::Horizontal ? groove.width() : groove.height();
        return QStyle::sliderPositionFromValue(minimum(), maximum(), value, span,
                                               option.upsideDown);
    };
    QPainter p(this);
    const QColor band = palette().color(QPalette::Highlight);
    // The band is three pixels across, centred on the groove's middle row or column.
    if (orientation() == Qt::Horizontal)
        p.fillRect(groove.left() + at(FSelStart), groove.center().y() - 1,
                   at(FSelEnd) - at(FSelStart), 3, band);
    else
        p.fillRect(groove.center().x() - 1, groove.top() + at(FSelStart), 3,
                   at(FSelEnd) - at(FSelStart), band);
}
