#include "controls/ExtPanel.h"

#include <QEnterEvent>

void TExtPanel::enterEvent(QEnterEvent* event) {
    QFrame::enterEvent(event);
    if (OnMouseEnter)
        OnMouseEnter(this);
}

void TExtPanel::leaveEvent(QEvent* event) {
    // The frame's own leave handling is replaced, not extended.
    if (OnMouseLeave)
        OnMouseLeave(this);
    event->accept();
}
