#include "media/ScreenSaver.h"

#include "platform/ForeignWindow.h"

#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QThread>

namespace {

// How far the mouse may move before the run ends, in pixels each way.
constexpr int MouseSlack = 5;
// The preview waits this long for its window to be shown.
constexpr int PreviewShowWaitMs = 10000;
constexpr int PreviewFrameMs = 10;

} // namespace

quint32 ParseWindowId(const QString& text) {
    const QString t = text.trimmed();
    bool ok = false;
    qulonglong value = 0;
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = t.mid(2).toULongLong(&ok, 16);
    else
        value = qulonglong(t.toLongLong(&ok, 10));
    return ok ? quint32(value & 0xFFFFFFFFu) : 0;
}

quint32 XScreenSaverWindow() {
    return ParseWindowId(qEnvironmentVariable("XSCREENSAVER_WINDOW"));
}

int RunScreenSaverPreview(const QStringList& params) {
    const quint32 id = params.size() > 1 ? ParseWindowId(params[1]) : 0;
    if (id == 0)
        return 0;
    TForeignWindow window(id);
    if (!window.Exists())
        return 0;
    for (int waited = 0; !window.Viewable(); waited += PreviewFrameMs) {
        if (waited >= PreviewShowWaitMs || !window.Exists())
            return 0;
        QThread::msleep(PreviewFrameMs);
    }
    // Sizes as the settings dialogs count them: one more than the width and the height.
    const QRect rect = window.Geometry();
    const int w = rect.width() + 1;
    const int h = rect.height() + 1;
    const int x = w / 2 - 16;
    const int y = h / 2 - 16;
    // The program's icon at the size of a desktop icon.
    const QImage icon = QImage(QStringLiteral(":/icons/zentrope-256.png"))
                            .scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    while (window.Viewable()) {
        window.Draw(x, y, icon);
        QThread::msleep(PreviewFrameMs);
    }
    return 0;
}

TScreenSaverHook::TScreenSaverHook(QPoint startCursorPos, std::function<void()> onEnd,
                                   QObject* parent)
    : QObject(parent), FStartCursorPos(startCursorPos), FOnEnd(std::move(onEnd)) {
    FWasActive = QGuiApplication::applicationState() == Qt::ApplicationActive;
}

bool TScreenSaverHook::EndsRun(const QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseMove: {
        const QPoint at = static_cast<const QMouseEvent*>(event)->globalPosition().toPoint();
        return qAbs(at.x() - FStartCursorPos.x()) > MouseSlack ||
               qAbs(at.y() - FStartCursorPos.y()) > MouseSlack;
    }
    case QEvent::MouseButtonPress:
        return true;
    case QEvent::KeyPress: {
        const auto* key = static_cast<const QKeyEvent*>(event);
        // System keys: Alt alone, keys held with Alt, and F10 open no window's input.
        return key->key() != Qt::Key_Alt && key->key() != Qt::Key_AltGr &&
               key->key() != Qt::Key_F10 && !(key->modifiers() & Qt::AltModifier);
    }
    case QEvent::ApplicationStateChange: {
        const Qt::ApplicationState state =
            static_cast<const QApplicationStateChangeEvent*>(event)->applicationState();
        if (state == Qt::ApplicationActive) {
            FWasActive = true;
            return false;
        }
        return FWasActive;
    }
    default:
        return false;
    }
}

bool TScreenSaverHook::eventFilter(QObject* watched, QEvent* event) {
    if (!FEnded && EndsRun(event)) {
        FEnded = true;
        // Closing runs from the event loop, not inside another object's event.
        if (FOnEnd)
            QMetaObject::invokeMethod(this, FOnEnd, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}
