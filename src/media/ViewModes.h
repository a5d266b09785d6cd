#pragma once
// The rules of the View menu that need no window: the relative factor the movie control is
// zoomed by, and which quality and scale items show the control's state.

#include <QString>

// Zoom levels are tags: 100 for "100%", 50 for "200%", 25 for "400%". The control zooms
// relative to its present view, so going from the level in force to the chosen one takes
// chosen * 100 div current (100 to 200% is 50, 400% back to 100% is 400).
int ZoomFactor(int currentTag, int chosenTag);

// The quality text set by the item with this tag: 0 "Low", 1 "Medium", anything else "High".
QString QualityForTag(int tag);

// The item (0 Low, 1 Medium, 2 High) that shows a quality the control reports; case does not
// matter and a text it does not know shows as High.
int QualityItemForText(const QString& quality);

// The scale item (0 show all .. 3 no scale) that shows a scale mode; -1 checks none.
int ScaleItemForMode(int scaleMode);
