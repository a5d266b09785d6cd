/*
 * Wheel deltas and the Home and End keys only set the bar's position; the bar's own change report
 * then carries it on to the volume.
 */
#include "media/VolumeBarInput.h"

void WheelVolumeBar(QSlider& bar, int wheelDelta) {
    if (bar.isEnabled())
        bar.setValue(bar.value() + wheelDelta / 12);
}

bool VolumeBarKey(QSlider& bar, int key) {
    if (key == Qt::Key_Home) {
        bar.setValue(bar.maximum());
        return true;
    }
    if (key == Qt::Key_End) {
        bar.setValue(bar.minimum());
        return true;
    }
    return false;
}
