#pragma once
// The volume bar's own input: the mouse wheel anywhere over the main window, and the Home
// and End keys inside the bar, which go to the loudest and the silent end.

#include <QSlider>

// Moves an enabled bar by the delta div 12 (toward zero: a notch of 120 is 10 steps); the bar
// clamps and reports the change, which sets the volume.
void WheelVolumeBar(QSlider& bar, int wheelDelta);

// Home: the maximum; End: the minimum. True when the key was one of them (it is consumed).
bool VolumeBarKey(QSlider& bar, int key);
