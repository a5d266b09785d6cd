/*
 * Tests the editor that adds or replaces one entry in the "programs:" list of a screen-saver
 * preferences text, the shell quoting of the command put in that entry, and the writing of the
 * edited text back to a file. SetXScreenSaverProgram works on bytes: it is checked against exact
 * expected texts and against a second run that must change nothing. SetXScreenSaverProgramInFile
 * is checked through a symbolic link, on a missing file and in a folder without write permission.
 */
#include "platform/XScreenSaverFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString Name = QStringLiteral("Zentrope Screen Saver");
const QString Scr = QStringLiteral("ztr.scr");
const QByteArray Command = "/home/u/.local/share/zentrope/ztr.scr /s";
// Our entry as it is written on a line of its own.
const QByteArray Line = "\t\t\t\t\"Zentrope Screen Saver\"\t/home/u/.local/share/zentrope/ztr.scr /s\t\\n";
// Entry is the same name and command without the leading tabs and the trailing separator. It is
// what replaces an existing entry, whose own separator and continuation stay in place.
const QByteArray Entry = "\"Zentrope Screen Saver\"\t/home/u/.local/share/zentrope/ztr.scr /s";

// A file as XScreenSaver writes it: other settings around a list whose entries have names,
// visuals, a disabled mark and one command continued on a second line.
const QByteArray Head = "# XScreenSaver Preferences File\n"
                        "mode:\t\trandom\n"
                        "textLiteral:\tnot a list \\\n"
                        "programs: inside another value\n";
// The "programs:" inside Head sits on a continuation line of textLiteral, so only this List is the
// real list. List closes its value with an empty line, and its "Qix" entry spans two lines.
const QByteArray List = "programs:\t\t\t\t\t\t\t      \\\n"
                        "\t\t\t\tmaze -root\t\t\t\t    \\n\\\n"
                        "  GL: \t\t\t\tsuperquadrics -root\t\t\t    \\n\\\n"
                        "-\t\t\"Qix (xor)\" \tqix -root -linear -count 5\t      \\\n"
                        "\t\t\t\t  -spread 30 -xor\t\t\t    \\n\\\n"
                        "\t\t\t\txsnow -root\t\t\t\t    \\n\\\n"
                        "\n";
// Tail follows the list so that the cases show bytes after the list staying untouched.
const QByteArray Tail = "\npointerPollTime:\t0:00:05\n";

TEST(XScreenSaverEditor, AddsOrReplacesTheEntryAndKeepsEveryOtherByte) {
    // Each "after" is the whole expected file. An added Line is followed by a continuation "\\\n"
    // when the value goes on past it, or by a plain line break when it ends the value. An entry
    // that ended the value first gains a separator or a continuation. For the list with
    // continuation lines, List.left(size - 1) drops the empty line that closes the value, so the
    // new Line goes after the last entry and the empty line follows it again.
    const struct {
        const char* what;
        QByteArray before;
        QByteArray after;
    } cases[] = {
        {"missing or empty file", "", "programs:\t\\\n" + Line + "\\\n\n"},
        {"settings without a list, no final line break", "mode:\t\trandom",
         "mode:\t\trandom\nprograms:\t\\\n" + Line + "\\\n\n"},
        {"list with continuation lines: added after the last entry", Head + List + Tail,
         Head + List.left(List.size() - 1) + Line + "\\\n" + "\n" + Tail},
        {"last entry ends the value without a separator",
         "programs:\t\\\n\t\tmaze -root\n" + Tail,
         "programs:\t\\\n\t\tmaze -root\t\\n\\\n" + Line + "\n" + Tail},
        {"last entry ends the value after its separator",
         "programs:\t\\\n\t\tmaze -root  \\n\n" + Tail,
         "programs:\t\\\n\t\tmaze -root  \\n\\\n" + Line + "\n" + Tail},
        {"empty list", "programs:\n" + Tail, "programs:\\\n" + Line + "\n" + Tail},
        {"our entry, disabled and elsewhere: replaced in place",
         "programs:\t\\\n\t\tmaze -root\t\\n\\\n-\t\"Old\" /opt/old/ztr.scr /s\t\\n\\\n"
         "\t\txsnow -root\t\\n\\\n\n",
         "programs:\t\\\n\t\tmaze -root\t\\n\\\n" + Entry +
             "\t\\n\\\n\t\txsnow -root\t\\n\\\n\n"},
        {"our entry with a quoted path and a visual", "programs: default: '/a b/ztr.scr' /s\n",
         "programs: " + Entry + "\n"},
        {"another program that merely contains the name",
         "programs:\tnot-ztr.scr -root \\n\\\n\n",
         "programs:\tnot-ztr.scr -root \\n\\\n" + Line + "\\\n\n"},
    };
    for (const auto& c : cases) {
        // Our entry is told apart by Scr as a whole file name. The disabled "Old" entry with
        // another path is replaced in place and enabled, while "not-ztr.scr" is left alone and a
        // new entry is added after it.
        const QByteArray got = SetXScreenSaverProgram(c.before, Scr, Name, Command);
        EXPECT_EQ(got.toStdString(), c.after.toStdString()) << c.what;
        // Installing again changes nothing more.
        EXPECT_EQ(SetXScreenSaverProgram(got, Scr, Name, Command).toStdString(),
                  got.toStdString())
            << c.what;
    }
}

// Expected texts are the bytes placed in the list, so each backslash of the shell quoting appears
// doubled ("\\\\" in the literal). A single quote becomes the '\'' sequence. A bare path needs no
// quotes, while a space, "$" or backslash each bring single quotes. A path with a line break gives
// an empty command.
TEST(XScreenSaverEditor, CommandQuotesOnlyWhatTheShellNeeds) {
    const struct {
        const char* program;
        QByteArray command;
    } cases[] = {
        {"/home/u/.local/share/zentrope/ztr.scr", "/home/u/.local/share/zentrope/ztr.scr /s"},
        {"/home/a b/ztr.scr", "'/home/a b/ztr.scr' /s"},
        {"/home/it's/ztr.scr", "'/home/it'\\\\''s/ztr.scr' /s"},
        {"/home/$HOME/ztr.scr", "'/home/$HOME/ztr.scr' /s"},
        {"/home/back\\slash/ztr.scr", "'/home/back\\\\slash/ztr.scr' /s"},
        {"/home/line\nbreak/ztr.scr", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(XScreenSaverCommand(QString::fromUtf8(c.program), QStringLiteral("/s")),
                  c.command)
            << c.program;
}

// A file that cannot be opened reads as "<unreadable>", so it never compares equal to an expected
// text.
QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

TEST(XScreenSaverEditor, FileIsWrittenWholeThroughLinksAndKeepsItsMode) {
    QTemporaryDir dir;
    const QString real = dir.filePath("dotfiles/xscreensaver");
    const QString link = dir.filePath(".xscreensaver");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("dotfiles")));
    {
        QFile f(real);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(Head + List + Tail);
    }
    // A mode other than the default makes it visible whether the rewritten file kept its
    // permissions.
    ASSERT_EQ(chmod(QFile::encodeName(real).constData(), 0640), 0);
    ASSERT_TRUE(QFile::link(real, link));
    ASSERT_TRUE(SetXScreenSaverProgramInFile(link, Scr, Name, Command));
    // The link must still be a link after the write, so the new contents went to the file it
    // points to.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    // The expected contents come from the byte-level editor run on the same input, so this line
    // checks the file handling alone.
    EXPECT_EQ(ReadAll(real), SetXScreenSaverProgram(Head + List + Tail, Scr, Name, Command));
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(real).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // A missing file is made; a file in a folder that cannot be written is left alone.
    const QString fresh = dir.filePath("home/.xscreensaver");
    ASSERT_TRUE(QDir().mkpath(dir.filePath("home")));
    ASSERT_TRUE(SetXScreenSaverProgramInFile(fresh, Scr, Name, Command));
    EXPECT_EQ(ReadAll(fresh), "programs:\t\\\n" + Line + "\\\n\n");
    // Root is not bound by folder permissions, so the read-only folder check runs only for other
    // users.
    if (geteuid() != 0) {
        ASSERT_EQ(chmod(QFile::encodeName(dir.filePath("home")).constData(), 0500), 0);
        // A different command would change the file if the write got through, and the unchanged
        // read below shows that it did not.
        EXPECT_FALSE(SetXScreenSaverProgramInFile(fresh, Scr, Name, "/other/ztr.scr /s"));
        EXPECT_EQ(ReadAll(fresh), "programs:\t\\\n" + Line + "\\\n\n");
        // Write permission is given back so that QTemporaryDir can delete the folder.
        chmod(QFile::encodeName(dir.filePath("home")).constData(), 0700);
    }
}

} // namespace
