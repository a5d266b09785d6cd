#pragma once
// A window of another program on the X display, named by its id: the preview window of a
// screen-saver settings dialog, or the window XScreenSaver gives its programs. Only what the
// screen saver needs: whether it is shown, its size, and drawing a picture into it.

#include <QImage>
#include <QRect>
#include <QtGlobal>

struct xcb_connection_t;

class TForeignWindow {
public:
    // Opens its own connection to the display of $DISPLAY.
    explicit TForeignWindow(quint32 id);
    ~TForeignWindow();
    TForeignWindow(const TForeignWindow&) = delete;
    TForeignWindow& operator=(const TForeignWindow&) = delete;

    // False when there is no display or no such window (any more).
    bool Exists();
    // Mapped, and its parents too.
    bool Viewable();
    // The window's rectangle in its parent; empty when it does not exist.
    QRect Geometry();
    // Draws picture at (x, y) of the window, over what the window shows there (the first
    // call reads that background; later calls reuse it). False when nothing could be drawn.
    bool Draw(int x, int y, const QImage& picture);

private:
    xcb_connection_t* FConnection = nullptr;
    quint32 FId = 0;
    QImage FComposed;
    QPoint FComposedAt;
};
