#pragma once
// The screen-saver roles of the ".scr" copy: the preview drawn into another program's window,
// the message hook that ends a screen-saver run, and the window XScreenSaver hands its
// programs.

#include <QObject>
#include <QPoint>
#include <QStringList>
#include <functional>

// The window id of a command-line or environment text: decimal or "0x" hexadecimal, as a
// 64-bit number whose low 32 bits are the id; 0 when the text is no number.
quint32 ParseWindowId(const QString& text);

// The window that $XSCREENSAVER_WINDOW names; 0 when it is unset or no number.
quint32 XScreenSaverWindow();

// The preview of the "/p" switch: draws the program's 32 x 32 icon in the middle of the
// window named by the second parameter, again and again while that window is shown. Returns
// the exit code (0).
int RunScreenSaverPreview(const QStringList& params);

// Sees every event of the application during a screen-saver run and calls onEnd (once) when
// the user comes back: a mouse move more than 5 pixels away from the start position in either
// direction, a mouse click, a key press that is not a system key (Alt alone, Alt with another
// key, F10), or the application losing the activation it had. Events are never consumed.
class TScreenSaverHook : public QObject {
    Q_OBJECT
public:
    TScreenSaverHook(QPoint startCursorPos, std::function<void()> onEnd, QObject* parent = nullptr);

    // Whether the event ends the run; also used by tests.
    bool EndsRun(const QEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPoint FStartCursorPos;
    std::function<void()> FOnEnd;
    bool FWasActive = false;
    bool FEnded = false;
};
