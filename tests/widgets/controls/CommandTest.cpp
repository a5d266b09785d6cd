/*
 * Exercises the command list's check rules, run order and error routing through a fixture of five
 * named commands: three share group 1, three auto-check, and each handler records its name when it
 * runs. Checked() joins the checked commands in list order, so each step compares a single string.
 * Further tests cover the list's OnUpdate hook, triggering the QAction directly, handler
 * exceptions, and the mapping of shortcut numbers to key sequences.
 */
#include "controls/Command.h"

#include <QApplication>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

class CommandTest : public ::testing::Test {
protected:
    // Play and Pause are grouped and auto-check, Stop is grouped without auto-check, Repeat
    // auto-checks alone and Open has neither, so the steps below meet every mix of the two
    // settings.
    CommandTest() : FList(nullptr) {
        for (const char* name : {"PlayCmd", "PauseCmd", "StopCmd", "RepeatCmd", "OpenCmd"})
            FList.Add(name);
        for (const char* name : {"PlayCmd", "PauseCmd", "StopCmd"})
            Cmd(name)->SetGroupIndex(1);
        for (const char* name : {"PlayCmd", "PauseCmd", "RepeatCmd"})
            Cmd(name)->SetAutoCheck(true);
        // Handlers are set after the settings so that every command appends its name to FRan when
        // its handler runs; the tests read FRan to see whether, and in what order, handlers ran.
        for (TCommand* c : FList.Commands())
            c->SetHandler([this, c] { FRan << c->objectName(); });
    }
    TCommand* Cmd(const char* name) { return FList.Find(name); }
    // Names come in the list's own order, so the expected text is "PauseCmd,RepeatCmd" whatever
    // order they were checked in.
    QString Checked() {
        QStringList names;
        for (TCommand* c : FList.Commands())
            if (c->Checked())
                names << c->objectName();
        return names.join(',');
    }

    TCommandList FList;
    QStringList FRan;
};

TEST_F(CommandTest, ToggleAndRadioGroupRules) {
    struct Step {
        const char* run;
        const char* checkedAfter;
    };
    const Step steps[] = {
        {"PlayCmd", "PlayCmd"},
        {"PlayCmd", "PlayCmd"},   // a group member stays checked
        {"PauseCmd", "PauseCmd"}, // and unchecks the others
        {"RepeatCmd", "PauseCmd,RepeatCmd"},
        {"RepeatCmd", "PauseCmd"}, // a plain toggle inverts
        {"StopCmd", "PauseCmd"},   // no auto-check: its handler decides
        {"OpenCmd", "PauseCmd"},
    };
    for (const Step& s : steps) {
        EXPECT_TRUE(Cmd(s.run)->Execute());
        EXPECT_EQ(Checked(), s.checkedAfter) << "after " << s.run;
        EXPECT_EQ(FRan.last(), s.run);
    }
    // Checking from code keeps the group rule; unchecking leaves the others unchecked.
    Cmd("StopCmd")->SetChecked(true);
    EXPECT_EQ(Checked(), "StopCmd");
    Cmd("StopCmd")->SetChecked(false);
    EXPECT_EQ(Checked(), "");
    // Play auto-checks, so its QAction is checkable; Open has neither setting, so its QAction is
    // not.
    EXPECT_TRUE(Cmd("PlayCmd")->Action()->isCheckable());
    EXPECT_FALSE(Cmd("OpenCmd")->Action()->isCheckable());
}

TEST_F(CommandTest, UpdateRunsFirstAndDisabledCommandDoesNothing) {
    // A disabled command returns false, leaves its check alone and never calls its handler.
    Cmd("RepeatCmd")->SetEnabled(false);
    EXPECT_FALSE(Cmd("RepeatCmd")->Execute());
    EXPECT_FALSE(Cmd("RepeatCmd")->Checked());
    EXPECT_TRUE(FRan.isEmpty());

    // The update may enable the command just before it runs, or disable it.
    FList.OnUpdate = [this] { Cmd("RepeatCmd")->SetEnabled(true); };
    EXPECT_TRUE(Cmd("RepeatCmd")->Execute());
    EXPECT_TRUE(Cmd("RepeatCmd")->Checked());
    // This hook disables Play just before it would run, so Execute refuses and FRan keeps only the
    // earlier Repeat entry.
    FList.OnUpdate = [this] { Cmd("PlayCmd")->SetEnabled(false); };
    EXPECT_FALSE(Cmd("PlayCmd")->Execute());
    EXPECT_EQ(FRan, QStringList{"RepeatCmd"});
}

TEST_F(CommandTest, TriggeringTheActionFollowsTheSameRules) {
    // A menu or shortcut triggers the QAction; its own check flip must not double the toggle.
    Cmd("RepeatCmd")->Action()->trigger();
    EXPECT_TRUE(Cmd("RepeatCmd")->Checked());
    EXPECT_TRUE(Cmd("RepeatCmd")->Action()->isChecked());
    // Play is in a group, so the second trigger leaves it checked instead of toggling it off,
    // while its handler runs both times.
    Cmd("PlayCmd")->Action()->trigger();
    Cmd("PlayCmd")->Action()->trigger();
    EXPECT_TRUE(Cmd("PlayCmd")->Action()->isChecked());
    EXPECT_EQ(FRan, (QStringList{"RepeatCmd", "PlayCmd", "PlayCmd"}));
}

TEST_F(CommandTest, HandlerExceptionGoesToTheErrorRoutine) {
    QString shown;
    FList.OnError = [&shown](const QString& message) { shown = message; };
    // Even though the handler throws, Execute still reports true and the message goes to OnError
    // rather than out of Execute.
    Cmd("OpenCmd")->SetHandler([] { throw std::runtime_error("Unable to write to /x.ini"); });
    EXPECT_TRUE(Cmd("OpenCmd")->Execute());
    EXPECT_EQ(shown, "Unable to write to /x.ini");
    EXPECT_TRUE(Cmd("PauseCmd")->Execute()); // the program goes on
}

TEST(ShortCuts, NumbersMapToKeySequences) {
    // The table shows modifiers adding to the key number: Ctrl+F1 (16496) is F1 (112) plus 16384,
    // Alt+F1 (32880) is 112 plus 32768, Ctrl+Shift+O exceeds Ctrl+O by 8192, and 0 gives an empty
    // sequence.
    const std::pair<int, const char*> cases[] = {
        {16463, "Ctrl+O"},
        {24655, "Ctrl+Shift+O"},
        {32851, "Alt+S"},
        {32781, "Alt+Return"},
        {190, "."},
        {32, "Space"},
        {16421, "Ctrl+Left"},
        {37, "Left"},
        {112, "F1"},
        {32880, "Alt+F1"},
        {16496, "Ctrl+F1"},
        {45, "Ins"},
        {46, "Del"},
        {16422, "Ctrl+Up"},
        {0, ""},
    };
    for (const auto& [number, text] : cases)
        EXPECT_EQ(ShortCutToKeySequence(number).toString(), QString(text)) << number;
}

} // namespace
