#pragma once
// Button instances and hit-testing. A placed button shows the records of one state (up,
// over, down) as its children; its hit-test records decide where the pointer is over it.
// Hit tests follow the display list with matrices and masks, topmost first.

#include "engine/core/DisplayList.h"
#include "engine/swf/Records.h"

#include <cstdint>
#include <optional>

namespace core {

// Where the pointer and the mouse button leave a button (Flash's four button states).
enum class ButtonPhase : uint8_t { Idle, OverUp, OverDown, OutDown };

// The record flags a phase shows: up, over or down.
enum ButtonShow : uint8_t { ShowUp = 1, ShowOver = 2, ShowDown = 4, ShowHitTest = 8 };

struct ButtonInstance {
    ButtonPhase phase = ButtonPhase::Idle;
    uint8_t shown = ShowUp;    // the records on show
    DisplayList children;      // the objects of those records, by record depth
    bool enabled = true;       // Button.enabled
    bool useHandCursor = true; // Button.useHandCursor
    std::optional<bool> trackAsMenu; // set by a script; else the definition's
    std::optional<bool> focusRect;   // _focusrect; unset follows the movie's
};

// The condition bit (swf::ButtonCondition) of a transition; 0 when it is no transition.
uint16_t ButtonTransition(ButtonPhase from, ButtonPhase to);
// What a phase shows: OutDown shows the over state for push buttons, up for menus.
uint8_t ButtonShown(ButtonPhase phase, bool trackAsMenu);

// ---- Geometry ----------------------------------------------------------------------------

// The matrix that applies child first, then parent.
swf::Matrix Concat(const swf::Matrix& child, const swf::Matrix& parent);
bool Invert(const swf::Matrix& m, swf::Matrix& out);
void Apply(const swf::Matrix& m, double x, double y, double& outX, double& outY);

// Whether a point (twips, in the shape's space) is inside the shape's fills or on its strokes.
// `nonZero`: DefineShape4's non-zero winding rule instead of even-odd.
bool ShapeContains(const swf::Shape& shape, const swf::Rect& bounds, double x, double y,
                   bool nonZero = false);

// Whether the object at (x, y) of its parent's space covers the point with anything it
// draws (a button: its hit-test records). Masks inside sprites count.
bool HitObject(const Dictionary& dict, const DisplayObject& object, double x, double y);
// Whether a timeline's drawing or objects cover a point of its own space (hitTest with the
// shape flag; mouse hits inside sprites).
bool HitTimelineShapes(const Dictionary& dict, const Timeline& timeline, double x, double y,
                       int nesting = 0);

} // namespace core
