// What ends a screen-saver run: the mouse beyond 5 pixels, a click, an ordinary key, the
// application losing its activation; not Alt, not keys with Alt, not small moves. And the
// window ids of the preview and of XScreenSaver.

#include "media/ScreenSaver.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

const QPoint Start(400, 300);

QMouseEvent MoveTo(QPoint global) {
    return QMouseEvent(QEvent::MouseMove, QPointF(10, 10), QPointF(global), Qt::NoButton,
                       Qt::NoButton, Qt::NoModifier);
}

TEST(ScreenSaverHook, EndsOnTheUsersReturnOnly) {
    TScreenSaverHook hook(Start, {});
    const struct {
        const char* what;
        std::function<std::unique_ptr<QEvent>()> make;
        bool ends;
    } cases[] = {
        {"move by 5 and 5", [] { return std::make_unique<QMouseEvent>(MoveTo(Start + QPoint(5, 5))); }, false},
        {"move by -5 and -5", [] { return std::make_unique<QMouseEvent>(MoveTo(Start - QPoint(5, 5))); }, false},
        {"move by 6 across", [] { return std::make_unique<QMouseEvent>(MoveTo(Start + QPoint(6, 0))); }, true},
        {"move by 6 down", [] { return std::make_unique<QMouseEvent>(MoveTo(Start + QPoint(0, 6))); }, true},
        {"move by -6 up", [] { return std::make_unique<QMouseEvent>(MoveTo(Start - QPoint(0, 6))); }, true},
        {"click in place",
         [] {
             return std::make_unique<QMouseEvent>(QEvent::MouseButtonPress, QPointF(1, 1),
                                                  QPointF(Start), Qt::LeftButton,
                                                  Qt::LeftButton, Qt::NoModifier);
         },
         true},
        {"key A", [] { return std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier); }, true},
        {"Shift", [] { return std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier); }, true},
        {"Alt alone", [] { return std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier); }, false},
        {"Alt+Tab", [] { return std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_Tab, Qt::AltModifier); }, false},
        {"F10", [] { return std::make_unique<QKeyEvent>(QEvent::KeyPress, Qt::Key_F10, Qt::NoModifier); }, false},
        {"key release", [] { return std::make_unique<QKeyEvent>(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier); }, false},
        {"paint", [] { return std::make_unique<QEvent>(QEvent::Paint); }, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hook.EndsRun(c.make().get()), c.ends) << c.what;
}

TEST(ScreenSaverHook, LosingActivationEndsOnlyAfterHavingIt) {
    TScreenSaverHook hook(Start, {});
    QApplicationStateChangeEvent inactive(Qt::ApplicationInactive);
    QApplicationStateChangeEvent active(Qt::ApplicationActive);
    if (QGuiApplication::applicationState() != Qt::ApplicationActive)
        EXPECT_FALSE(hook.EndsRun(&inactive)) << "never active yet";
    EXPECT_FALSE(hook.EndsRun(&active));
    EXPECT_TRUE(hook.EndsRun(&inactive));
}

TEST(ScreenSaverHook, CallsBackOnceFromTheEventLoopAndConsumesNothing) {
    int ended = 0;
    QWidget widget;
    TScreenSaverHook hook(Start, [&ended] { ++ended; });
    widget.installEventFilter(&hook);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(&widget, &key);
    QApplication::sendEvent(&widget, &key);
    EXPECT_EQ(ended, 0) << "not inside the event itself";
    QApplication::processEvents();
    EXPECT_EQ(ended, 1);
}

TEST(ScreenSaverWindowId, DecimalOrHexadecimalLow32Bits) {
    const struct {
        const char* text;
        quint32 id;
    } cases[] = {
        {"12345", 12345},   {"0x1e00007", 0x1e00007}, {"0X1E00007", 0x1e00007},
        {"0", 0},           {"", 0},                  {"window", 0},
        {"0x", 0},          {"4294967297", 1},        {" 77 ", 77},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseWindowId(QString::fromLatin1(c.text)), c.id) << c.text;
}

} // namespace
