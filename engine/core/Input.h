#pragma once
// What a movie knows of the mouse and keyboard: the pointer in stage twips, the object under
// it and the one a press captured, the focused object, and which keys are down (the Key
// object reads them). Movie's MouseMove/MouseDown/MouseUp/KeyDown/KeyUp keep it current.

#include "engine/core/Buttons.h"
#include "engine/core/Timeline.h"
#include "engine/swf/Records.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace core {

struct EditTextState;

struct KeyState {
    std::array<bool, 256> down{}; // by Flash key code
    int lastKeyCode = 0;          // Key.getCode()
    int lastCharCode = 0;         // Key.getAscii()
    bool capsLock = false, numLock = false, scrollLock = false; // Key.isToggled()
    bool IsDown(int keyCode) const { return keyCode >= 0 && keyCode < 256 && down[keyCode]; }
};

// An object that takes mouse events: a button, a clip with mouse handlers, or a text field.
struct MouseTarget {
    enum class Kind : uint8_t { Button, Clip, Text };
    Kind kind = Kind::Button;
    uint64_t parentId = 0; // the timeline that holds the object
    uint64_t objectId = 0; // the object's instance id (a clip's is its timeline's)
    bool trackAsMenu = false;
    bool hand = true;
    bool operator==(const MouseTarget& o) const {
        return kind == o.kind && parentId == o.parentId && objectId == o.objectId;
    }
};

struct InputState {
    double mouseX = 0, mouseY = 0; // stage twips
    bool mouseDown = false;
    std::optional<MouseTarget> hover;   // under the pointer
    std::optional<MouseTarget> pressed; // took the press; gets the release
    std::optional<MouseTarget> focus;   // text field, button or clip with keyboard focus
    // The focus highlight: key events reach the focused object's methods while it is active,
    // Enter and Space press a focused button or clip while it is visible. A mouse event ends it.
    enum class Highlight : uint8_t { Inactive, Hidden, Visible };
    Highlight highlight = Highlight::Inactive;
    bool stageFocusRect = true; // the movie's _focusrect
    std::map<uint64_t, bool> clipFocusRect; // clips' and fields' own _focusrect, by id
    std::map<uint64_t, int32_t> tabIndex;    // clips' and buttons' tabIndex, by id
    bool keyPressHandled = false;            // a button took the last key down
    bool pointerKnown = false;               // the pointer has moved over the movie
    KeyState keys;
    // Button actions by button id, read once; their bytes live in the dictionary.
    std::map<uint16_t, std::vector<ActionBlock>> buttonActions;
    std::map<uint16_t, swf::DefineButtonSound> buttonSounds;
    std::map<uint64_t, ButtonPhase> clipPhases; // clips acting as buttons, by timeline id
};

class Movie;

// The movie's side of input: live state for placed buttons and text fields, finding what
// is under the pointer, and running the transitions. Friends of Movie and Timeline.
struct InputDispatch {
    // DefineButtonCxform and DefineButtonSound: complete a button defined before.
    static void DefineButtonExtra(Movie& movie, const swf::Tag& tag);
    // Called when a button or edit text is placed (or a placed object becomes one).
    static void InitInteractive(Movie& movie, Timeline& parent, DisplayObject& object);
    // Shows the records of `shown` (ButtonShow bits), keeping children that stay.
    static void ShowRecords(Movie& movie, Timeline& parent, DisplayObject& object, uint8_t shown);
    static std::optional<MouseTarget> FindTarget(Movie& movie, double x, double y);
    static DisplayObject* FindObject(Movie& movie, const MouseTarget& target, Timeline** parent);
    // Moves a target to a phase, running the transition's actions or clip event.
    static void SetPhase(Movie& movie, const MouseTarget& target, ButtonPhase to);
    static void Broadcast(Movie& movie, uint32_t clipEvent);
    // keyPress button actions; true when a shown, enabled button took the key.
    static bool RunKeyActions(Movie& movie, int buttonKey);
    static void QueueButtonEvent(Movie& movie, Timeline& parent, DisplayObject& button,
                                 uint32_t clipEvent);
    static void TypeInto(Movie& movie, char32_t character);
    static void EditKey(Movie& movie, int keyCode);
    // The pointer is now over `target`: rollOut, rollOver, dragOut and dragOver.
    static void Hover(Movie& movie, const std::optional<MouseTarget>& target);
    // After a frame: what lies under a pointer that stayed still may have changed.
    static void UpdateHover(Movie& movie);
    static void MoveFocus(Movie& movie, bool backwards);
    // The focused button's onKeyDown / onKeyUp while the highlight is on.
    static void FocusKeyEvent(Movie& movie, uint32_t clipEvent);
    // Enter and Space press and release the focused button or clip while it is highlighted.
    static void PressFocus(Movie& movie);
    static void WriteBack(Movie& movie, Timeline& parent, EditTextState& text);
    // Text fields bound to variables show the variables' current values.
    static void SyncBoundText(Movie& movie);
};

// Flash's key code of a DefineButton2 key condition for a key: 1-19 for the special keys
// (Left 1 ... Escape 19), the character code for printable characters; 0 for none.
int ButtonKeyCode(int keyCode, int charCode);

} // namespace core
