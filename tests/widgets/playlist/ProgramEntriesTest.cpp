/*
 * Tests splitting a command-line string into program and parameters, starting programs with or
 * without a handle to wait on, and a wait thread that reports when the latest program it was given
 * ends. Helper programs are shell scripts written into temporary directories and made executable.
 * RunUntil pumps the event loop so that OnFinished can be called while the test waits. Environment
 * variables carry output paths into the scripts.
 */
#include "playlist/ExecEntries.h"

#include "tests/support/QStringPrinter.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <signal.h>

namespace {

void WriteScript(const QString& path, const QByteArray& body) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n" + body);
    f.close();
    // The owner execute bit is added so that the script can be started directly by its path.
    f.setPermissions(f.permissions() | QFile::ExeOwner);
}

// Lets the event loop run until done() holds or a generous limit passes.
bool RunUntil(const std::function<bool()>& done) {
    // The limit is 20000 ms, and each processEvents call waits at most 50 ms, so done() is checked
    // again often.
    QDeadlineTimer limit(20000);
    while (!done() && !limit.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Checking once more lets a condition met in the last pass still count.
    return done();
}

QByteArray Contents(const QString& path) {
    QFile f(path);
    // A file that was never written gives an empty array.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(SplitCommandLine, ProgramAndParameters) {
    QTemporaryDir dir;
    const QString spaced = dir.filePath("my game.sh");
    WriteScript(spaced, "exit 0\n");
    // %NAME% is replaced by the variable's value; an unset one such as %UNSET_ZT_NAME% stays
    // literal.
    qputenv("ZT_SPLIT_TEST", "/opt/games");
    const struct {
        QString text;
        QString program;
        QString parameters;
    } cases[] = {
        // An existing file is started whole, blanks and all.
        {spaced, spaced, ""},
        {"/usr/bin/viewer notes.txt", "/usr/bin/viewer", "notes.txt"},
        {"\"/opt/My Game/run\" -level 2", "/opt/My Game/run", "-level 2"},
        // A comma ends the program even inside quotes.
        {"\"/opt/a,b\" x", "/opt/a", "b\" x"},
        {"%ZT_SPLIT_TEST%/run %UNSET_ZT_NAME%", "/opt/games/run", "%UNSET_ZT_NAME%"},
        {"\\??\\C:\\prog.exe /s", "C:\\prog.exe", "/s"},
        {"rundll32.exe shell32.dll,Control_RunDLL", "shell32.dll", "Control_RunDLL"},
        // A blank at the end leaves no parameters.
        {"  /usr/bin/tool ", "/usr/bin/tool", ""},
        {"", "", ""},
    };
    // When a case fails, its input text is printed with the failure.
    for (const auto& c : cases) {
        const TCommandLine split = SplitCommandLine(c.text);
        EXPECT_EQ(split.Program, c.program) << c.text.toStdString();
        EXPECT_EQ(split.Parameters, c.parameters) << c.text.toStdString();
    }
}

TEST(LaunchProgram, ArgumentsNeverGoThroughAShell) {
    QTemporaryDir dir;
    const QString out = dir.filePath("out.txt");
    const QString script = dir.filePath("args.sh");
    // The script prints each argument it gets in brackets, so the output shows exactly how the
    // line was split.
    WriteScript(script, "for a in \"$@\"; do printf '[%s]' \"$a\"; done > \"$ZT_OUT\"\n");
    qputenv("ZT_OUT", QFile::encodeName(out));
    // The file named by ZT_MARK would only appear if a shell ran the substitutions in the command
    // line.
    qputenv("ZT_MARK", QFile::encodeName(dir.filePath("pwned")));

    TWaitThread waiter;
    int finished = 0;
    waiter.OnFinished = [&finished] { ++finished; };
    const TLaunchResult launched =
        LaunchEntry(script + " \"two words\" $(touch $ZT_MARK) ; `touch $ZT_MARK`", true);
    ASSERT_TRUE(launched.Error.isEmpty()) << launched.Error.toStdString();
    ASSERT_TRUE(launched.Handle);
    waiter.WaitFor(launched.Handle);
    ASSERT_TRUE(RunUntil([&] { return finished == 1; }));
    // Only the quoted words stay together; $(...), ";" and backticks arrive as plain arguments,
    // split at blanks.
    EXPECT_EQ(Contents(out), "[two words][$(touch][$ZT_MARK)][;][`touch][$ZT_MARK`]");
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("pwned")));
}

TEST(LaunchProgram, FailuresAndStartsWithoutWaiting) {
    const TLaunchResult missing = LaunchProgram("/nonexistent/zentrope-test-program", "", true);
    EXPECT_FALSE(missing.Handle);
    // The error text names the program that could not be started.
    EXPECT_TRUE(missing.Error.contains("zentrope-test-program"));
    const TLaunchResult unknown = LaunchProgram("zentrope-no-such-command-anywhere", "", true);
    EXPECT_FALSE(unknown.Handle);
    EXPECT_FALSE(unknown.Error.isEmpty());

    // Found in PATH; without waiting there is nothing to wait for.
    const TLaunchResult noWait = LaunchProgram("true", "", false);
    EXPECT_TRUE(noWait.Error.isEmpty());
    // When asked not to wait, no handle comes back, even on success.
    EXPECT_FALSE(noWait.Handle);
}

TEST(WaitThread, WaitsForTheLatestProgramOnly) {
    QTemporaryDir dir;
    const QString quick = dir.filePath("quick.sh");
    WriteScript(quick, "exit 0\n");
    const TLaunchResult slow = LaunchProgram("sleep", "60", true);
    ASSERT_TRUE(slow.Handle);

    TWaitThread waiter;
    int finished = 0;
    waiter.OnFinished = [&finished] { ++finished; };
    waiter.WaitFor(slow.Handle);
    const TLaunchResult next = LaunchProgram(quick, "", true);
    ASSERT_TRUE(next.Handle);
    // Waiting for a second handle takes over from the first, so only the quick script's end is
    // counted.
    waiter.WaitFor(next.Handle);
    // The quick program's end is reported while the first still runs.
    ASSERT_TRUE(RunUntil([&] { return finished == 1; }));
    // Signal 0 only checks that the sleep process is still alive; SIGTERM then ends it so that it
    // does not outlive the test.
    EXPECT_EQ(kill(static_cast<pid_t>(slow.Handle->ProcessId()), 0), 0);
    kill(static_cast<pid_t>(slow.Handle->ProcessId()), SIGTERM);
}

} // namespace
