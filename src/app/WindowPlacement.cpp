/*
 * Keeps a form's placement in the settings file under the section objectName + suffix, through
 * ReadSettingInt and WriteSetting. Loading resizes and moves the form at once but only returns the
 * state. The caller passes that state to ApplyWindowState later. Saving writes the state first
 * and, for a window that is not maximised, its size and, on request, its position.
 */
#include "app/WindowPlacement.h"

#include "app/Settings.h"

#include <QGuiApplication>
#include <QScreen>

namespace {

// These codes (0 normal, 1 minimised, 2 maximised) are shared by loading, saving and applying. A
// window that is both minimised and maximised counts as minimised.
int StateOf(const QWidget* form) {
    if (form->isMinimized())
        return 1;
    if (form->isMaximized())
        return 2;
    return 0;
}

// A position saved on a screen that is gone would put the window out of reach.
bool OnSomeScreen(const QRect& rect) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    // When no screen is known, the stored position is taken as it is.
    if (screens.isEmpty())
        return true;
    for (const QScreen* screen : screens) {
        if (screen->availableGeometry().intersects(rect))
            return true;
    }
    return false;
}

} // namespace

int LoadWindowPlacement(const TIniFile& ini, QWidget* form, const QString& suffix) {
    const QString section = form->objectName() + suffix;
    // Each default is the form's current value, so a missing key leaves that part of the form
    // unchanged.
    const int state = ReadSettingInt(ini, TSetting::WindowState, StateOf(form), section);
    const int h = ReadSettingInt(ini, TSetting::WindowHeight, form->height(), section);
    const int w = ReadSettingInt(ini, TSetting::WindowWidth, form->width(), section);
    const int t = ReadSettingInt(ini, TSetting::WindowTop, form->y(), section);
    const int l = ReadSettingInt(ini, TSetting::WindowLeft, form->x(), section);
    // A stored size of zero or less is ignored and the form keeps its size.
    if (w > 0 && h > 0)
        form->resize(w, h);
    // The test uses the size just applied, so a stored position is used whenever any part of the
    // window would overlap a screen's available area.
    if (OnSomeScreen(QRect(l, t, form->width(), form->height())))
        form->move(l, t);
    return state;
}

void SaveWindowPlacement(TIniFile& ini, QWidget* form, const QString& suffix, bool savePosition) {
    const QString section = form->objectName() + suffix;
    const int state = StateOf(form);
    WriteSetting(ini, TSetting::WindowState, state, section);
    // For a maximised window, the size and position written before stay in the file for the next
    // normal show.
    if (state == 2)
        return;
    // A minimised window still reports its normal geometry.
    const QRect normal = form->isMinimized() ? form->normalGeometry() : form->geometry();
    // The position comes from the frame, title bar included. The size comes from the client area.
    const QRect frame = form->frameGeometry();
    // When no valid normal geometry is reported, the widget's current size is written instead.
    const QSize size = normal.isValid() ? normal.size() : form->size();
    WriteSetting(ini, TSetting::WindowHeight, size.height(), section);
    WriteSetting(ini, TSetting::WindowWidth, size.width(), section);
    if (savePosition) {
        WriteSetting(ini, TSetting::WindowTop, frame.top(), section);
        WriteSetting(ini, TSetting::WindowLeft, frame.left(), section);
    }
}

void ApplyWindowState(QWidget* form, int state) {
    // The state is added to the existing flags; state 0 and any unknown value change nothing.
    if (state == 1)
        form->setWindowState(form->windowState() | Qt::WindowMinimized);
    else if (state == 2)
        form->setWindowState(form->windowState() | Qt::WindowMaximized);
}
