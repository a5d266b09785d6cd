// What ends a screen-saver run: the mouse beyond 5 pixels, a click, an ordinary key, the
// application losing its activation; not Alt, not keys with Alt, not small moves. And the
// window ids of the preview and of XScreenSaver.

#include "media/ScreenSaver.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

// The hook is built with this point as the pointer's position when the run began, and every move
// case below is measured from it.
const QPoint Start(400, 300);

// Only the global position varies between cases. The local position is always (10, 10), so the
// outcome can rest only on the distance from Start.
std::unique_ptr<QEvent> MoveTo(QPoint global) {
    return std::make_unique<QMouseEvent>(QEvent::MouseMove, QPointF(10, 10), QPointF(global),
                                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
}

std::unique_ptr<QEvent> Key(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers) {
    return std::make_unique<QKeyEvent>(type, key, modifiers);
}

// Moving 5 pixels on both axes at once keeps the run going, while 6 along a single axis ends it,
// so the limit is per axis and not the diagonal length. Shift alone ends the run, but Alt, Alt+Tab
// and F10 do not. Key releases and paint events never end it.
TEST(ScreenSaverHook, EndsOnTheUsersReturnOnly) {
    TScreenSaverHook hook(Start, {});
    using TMake = std::unique_ptr<QEvent> (*)();
    const struct {
        const char* what;
        TMake make;
        bool ends;
    } cases[] = {
        {"move by 5 and 5", [] { return MoveTo(Start + QPoint(5, 5)); }, false},
        {"move by -5 and -5", [] { return MoveTo(Start - QPoint(5, 5)); }, false},
        {"move by 6 across", [] { return MoveTo(Start + QPoint(6, 0)); }, true},
        {"move by 6 down", [] { return MoveTo(Start + QPoint(0, 6)); }, true},
        {"move by -6 up", [] { return MoveTo(Start - QPoint(0, 6)); }, true},
        {"click in place",
         []() -> std::unique_ptr<QEvent> {
             return std::make_unique<QMouseEvent>(QEvent::MouseButtonPress, QPointF(1, 1),
                                                  QPointF(Start), Qt::LeftButton,
                                                  Qt::LeftButton, Qt::NoModifier);
         },
         true},
        {"key A", [] { return Key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier); }, true},
        {"Shift", [] { return Key(QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier); }, true},
        {"Alt alone", [] { return Key(QEvent::KeyPress, Qt::Key_Alt, Qt::AltModifier); }, false},
        {"Alt+Tab", [] { return Key(QEvent::KeyPress, Qt::Key_Tab, Qt::AltModifier); }, false},
        {"F10", [] { return Key(QEvent::KeyPress, Qt::Key_F10, Qt::NoModifier); }, false},
        {"key release", [] { return Key(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier); }, false},
        {"paint", []() -> std::unique_ptr<QEvent> { return std::make_unique<QEvent>(QEvent::Paint); }, false},
    };
    // Each event is made fresh and freed after its check, and the case's text names the failing
    // row.
    for (const auto& c : cases)
        EXPECT_EQ(hook.EndsRun(c.make().get()), c.ends) << c.what;
}

TEST(ScreenSaverHook, LosingActivationEndsOnlyAfterHavingIt) {
    TScreenSaverHook hook(Start, {});
    QApplicationStateChangeEvent inactive(Qt::ApplicationInactive);
    QApplicationStateChangeEvent active(Qt::ApplicationActive);
    // If the application is already active when the test starts, the "never active yet" step can't
    // be shown and is skipped; the active-then-inactive order below still holds.
    if (QGuiApplication::applicationState() != Qt::ApplicationActive)
        EXPECT_FALSE(hook.EndsRun(&inactive)) << "never active yet";
    EXPECT_FALSE(hook.EndsRun(&active));
    EXPECT_TRUE(hook.EndsRun(&inactive));
}

// Two key presses go straight through the installed filter. The callback runs neither during
// sendEvent nor twice: it runs once only after processEvents, so ending is posted to the event
// loop, and triggers that come before it runs fold into one call.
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

// Hex accepts 0x or 0X. Text that isn't a number, an empty string and a bare "0x" all give 0.
// Surrounding spaces are ignored. 4294967297, which is 2^32 + 1, keeps only its low 32 bits and
// gives 1.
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
