// The control's mouse and keyboard: widget points become stage twips through the scale mode
// and zoom of the picture, Qt keys become Flash key codes.

#include "FlashControl.h"

#include "MovieSession.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace {

// The same mapping the control uses to draw, so input is placed on the picture as it was drawn:
// Low 0, Medium 1, anything else 2.
int QualityLevelOf(const QString& quality) {
    return quality == "Low" ? 0 : quality == "Medium" ? 1 : 2;
}

// Flash's key code (Key.getCode) for a Qt key; 0 when Flash has none.
int FlashKeyCode(const QKeyEvent& event) {
    const int key = event.key();
    // Letters give their uppercase character code whether or not Shift is held: Key_A gives 65,
    // Key_Z gives 90.
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return 65 + (key - Qt::Key_A);
    // The keypad digits give 96 to 105 and the main row 48 to 57; keypad 5 gives 101.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return (event.modifiers() & Qt::KeypadModifier ? 96 : 48) + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F15)
        return 112 + (key - Qt::Key_F1);
    const bool keypad = event.modifiers() & Qt::KeypadModifier;
    // Shifted symbols arrive from Qt as their own keys but share the code of the key that types
    // them, so Colon gives the same 186 as Semicolon.
    static const struct {
        int qt, flash;
    } kKeys[] = {
        {Qt::Key_Backspace, 8},      {Qt::Key_Tab, 9},          {Qt::Key_Backtab, 9},
        {Qt::Key_Return, 13},        {Qt::Key_Enter, 13},       {Qt::Key_Shift, 16},
        {Qt::Key_Control, 17},       {Qt::Key_Alt, 18},         {Qt::Key_Pause, 19},
        {Qt::Key_CapsLock, 20},      {Qt::Key_Escape, 27},      {Qt::Key_Space, 32},
        {Qt::Key_PageUp, 33},        {Qt::Key_PageDown, 34},    {Qt::Key_End, 35},
        {Qt::Key_Home, 36},          {Qt::Key_Left, 37},        {Qt::Key_Up, 38},
        {Qt::Key_Right, 39},         {Qt::Key_Down, 40},        {Qt::Key_Insert, 45},
        {Qt::Key_Delete, 46},        {Qt::Key_NumLock, 144},    {Qt::Key_ScrollLock, 145},
        {Qt::Key_Semicolon, 186},    {Qt::Key_Colon, 186},      {Qt::Key_Equal, 187},
        {Qt::Key_Comma, 188},        {Qt::Key_Less, 188},       {Qt::Key_Underscore, 189},
        {Qt::Key_Period, 190},       {Qt::Key_Greater, 190},    {Qt::Key_Question, 191},
        {Qt::Key_QuoteLeft, 192},    {Qt::Key_AsciiTilde, 192}, {Qt::Key_BracketLeft, 219},
        {Qt::Key_BraceLeft, 219},    {Qt::Key_Backslash, 220},  {Qt::Key_Bar, 220},
        {Qt::Key_BracketRight, 221}, {Qt::Key_BraceRight, 221}, {Qt::Key_Apostrophe, 222},
        {Qt::Key_QuoteDbl, 222},
    };
    // Checked before the main-row cases and the table, so keypad Minus gives 109 rather than 189
    // and keypad Period 110 rather than 190.
    if (keypad) {
        switch (key) {
        case Qt::Key_Asterisk:
            return 106;
        case Qt::Key_Plus:
            return 107;
        case Qt::Key_Minus:
            return 109;
        case Qt::Key_Period:
            return 110;
        case Qt::Key_Slash:
            return 111;
        default:
            break;
        }
    }
    switch (key) {
    case Qt::Key_Plus:
        return 187;
    case Qt::Key_Minus:
        return 189;
    case Qt::Key_Slash:
        return 191;
    default:
        break;
    }
    // A key found nowhere gives 0, and keyPressEvent then passes the event to the base class.
    for (const auto& k : kKeys)
        if (k.qt == key)
            return k.flash;
    return 0;
}

// Key.getAscii: the character of the key, or the control code of the special keys.
int FlashCharCode(const QKeyEvent& event, int keyCode) {
    const QString text = event.text();
    // A printable character wins; control characters below 32 and DEL fall through to the key
    // code.
    if (!text.isEmpty() && text[0].unicode() >= 32 && text[0].unicode() != 127)
        return text[0].unicode();
    switch (keyCode) {
    case 8:
    case 9:
    case 13:
    case 27:
        return keyCode;
    // Delete (46) reports DEL, 127, as its character.
    case 46:
        return 127;
    default:
        return 0;
    }
}

// Backspace, Delete, Left, Right, Home and End by their Flash codes: the keys that edit a text
// field rather than type into it.
bool IsEditingKey(int keyCode) {
    return keyCode == 8 || keyCode == 46 || keyCode == 37 || keyCode == 39 || keyCode == 36 ||
           keyCode == 35;
}

} // namespace

void TZentropeFlash::mouseMoveEvent(QMouseEvent* event) {
    if (!session_)
        return;
    const qreal ratio = devicePixelRatioF();
    // Device pixels with the same view the picture is drawn with, so the session maps the point
    // through the same scale mode and zoom.
    const QSize pixels = (QSizeF(size()) * ratio).toSize().expandedTo(QSize(1, 1));
    const SessionView view{pixels, scaleMode_, zoom_, QualityLevelOf(quality_), background_};
    session_->MouseMove(event->position() * ratio, view);
    InputDone();
}

void TZentropeFlash::mousePressEvent(QMouseEvent* event) {
    // Focus is taken for every button, so keys reach the movie after any click.
    setFocus(Qt::MouseFocusReason);
    if (session_ && (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton))
        session_->OtherMouseButton(event->button() == Qt::MiddleButton);
    if (!session_ || event->button() != Qt::LeftButton) {
        TShockwaveFlash::mousePressEvent(event);
        return;
    }
    // The position is updated first, so the press goes to whatever is under the pointer now.
    mouseMoveEvent(event);
    session_->MouseDown();
    InputDone();
}

void TZentropeFlash::mouseReleaseEvent(QMouseEvent* event) {
    if (session_ && (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton))
        session_->OtherMouseButton(event->button() == Qt::MiddleButton);
    if (!session_ || event->button() != Qt::LeftButton) {
        TShockwaveFlash::mouseReleaseEvent(event);
        return;
    }
    mouseMoveEvent(event);
    session_->MouseUp();
    InputDone();
}

void TZentropeFlash::wheelEvent(QWheelEvent* event) {
    if (!session_) {
        TShockwaveFlash::wheelEvent(event);
        return;
    }
    // One notch (120 eighths of a degree) scrolls the system's lines per notch; finer
    // wheels add up to whole notches.
    wheelEighths_ += event->angleDelta().y();
    // Integer division keeps the remainder's sign: two turns of +60 make one notch with 0 left,
    // and -150 gives -1 notch with -30 kept.
    const int notches = wheelEighths_ / 120;
    wheelEighths_ -= notches * 120;
    if (notches) {
        // With three lines per notch, one notch reaches the movie as 3.
        session_->MouseWheel(notches * QApplication::wheelScrollLines());
        InputDone();
    }
    // Accepted even before a whole notch builds up, so the parent does not scroll meanwhile.
    event->accept();
}

void TZentropeFlash::keyPressEvent(QKeyEvent* event) {
    // Without a movie the code is 0 and every key goes to the base class.
    const int keyCode = session_ ? FlashKeyCode(*event) : 0;
    if (!keyCode) {
        TShockwaveFlash::keyPressEvent(event);
        return;
    }
    const int charCode = FlashCharCode(*event, keyCode);
    session_->KeyDown(keyCode, charCode);
    // After KeyDown at most one text action follows; Ctrl and Alt combinations send no text, so
    // shortcuts do not type.
    if (IsEditingKey(keyCode))
        session_->TextKey(keyCode);
    else if (keyCode == 13)
        session_->TextInput(QStringLiteral("\r"));
    else if (charCode >= 32 && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        session_->TextInput(event->text());
    InputDone();
}

void TZentropeFlash::keyReleaseEvent(QKeyEvent* event) {
    const int keyCode = session_ ? FlashKeyCode(*event) : 0;
    // Auto-repeat releases are skipped, so a held key repeats KeyDown but sends KeyUp only once,
    // on the real release.
    if (!keyCode || event->isAutoRepeat()) {
        TShockwaveFlash::keyReleaseEvent(event);
        return;
    }
    session_->KeyUp(keyCode, FlashCharCode(*event, keyCode));
    InputDone();
}

// Returning false keeps Tab in keyPressEvent, where it reaches the movie as key code 9.
bool TZentropeFlash::focusNextPrevChild(bool next) {
    // Tab moves the focus within the movie (buttons, text fields) while one is loaded.
    return session_ ? false : TShockwaveFlash::focusNextPrevChild(next);
}

void TZentropeFlash::InputDone() {
    if (!session_)
        return;
    ReportScriptError();
    setCursor(session_->CursorIsHand() ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Draws only the areas the input changed, not the whole picture.
    DrawChanges();
}
