// The mimeapps.list editor and the desktop entry texts.

#include "options/MimeAppsList.h"
#include "options/DesktopEntry.h"

#include <gtest/gtest.h>

namespace {

// The one type that every SetDefault case edits.
const char* Flash = "application/x-shockwave-flash";

// Each case parses the text, makes zentrope.desktop the flash default and compares the whole
// result. Only the flash line under [Default Applications] may change or be added. For example, "=
// gnash.desktop;other.desktop" with CRLF endings becomes
// "=zentrope.desktop;gnash.desktop;other.desktop;". Ours goes first, the earlier ids keep their
// order, a trailing ';' is added, the spaces go and the CRLF stays.
TEST(MimeAppsList, SetDefaultKeepsEveryOtherByte) {
    // The cases cover several layouts. A missing section is appended after a blank line, and a
    // last line without an ending gets one first. A new key goes after the section's last entry,
    // before the blank line. Our id already in the list moves to the front. Lines without '=' or
    // without a key stay as they are.
    const struct {
        const char* name;
        const char* before;
        const char* after;
    } cases[] = {
        {"missing file", "",
         "[Default Applications]\napplication/x-shockwave-flash=zentrope.desktop;\n"},
        {"no section, other sections and comments kept",
         "# mine\n[Added Associations]\ntext/plain=gedit.desktop;\n",
         "# mine\n[Added Associations]\ntext/plain=gedit.desktop;\n\n"
         "[Default Applications]\napplication/x-shockwave-flash=zentrope.desktop;\n"},
        {"last line without a line ending", "[Added Associations]\ntext/plain=gedit.desktop;",
         "[Added Associations]\ntext/plain=gedit.desktop;\n\n"
         "[Default Applications]\napplication/x-shockwave-flash=zentrope.desktop;\n"},
        {"other defaults kept, the key added at the end of the section",
         "[Default Applications]\ntext/html=firefox.desktop\n\n[Added Associations]\nx=y;\n",
         "[Default Applications]\ntext/html=firefox.desktop\n"
         "application/x-shockwave-flash=zentrope.desktop;\n\n[Added Associations]\nx=y;\n"},
        {"previous default kept behind ours",
         "[Default Applications]\r\napplication/x-shockwave-flash = gnash.desktop;other.desktop\r\n"
         "text/html=firefox.desktop;\r\n",
         "[Default Applications]\r\n"
         "application/x-shockwave-flash=zentrope.desktop;gnash.desktop;other.desktop;\r\n"
         "text/html=firefox.desktop;\r\n"},
        {"an entry already ours",
         "[Default Applications]\napplication/x-shockwave-flash=zentrope.desktop;\n",
         "[Default Applications]\napplication/x-shockwave-flash=zentrope.desktop;\n"},
        {"ours moved to the front, not doubled",
         "[Default Applications]\napplication/x-shockwave-flash=a.desktop;zentrope.desktop;\n",
         "[Default Applications]\napplication/x-shockwave-flash=zentrope.desktop;a.desktop;\n"},
        {"damaged lines kept as they are",
         "\xff\xfe junk\n[Default Applications]\nno equals sign\n=no key\n",
         "\xff\xfe junk\n[Default Applications]\nno equals sign\n=no key\n"
         "application/x-shockwave-flash=zentrope.desktop;\n"},
        {"a key of the same name in another section is not ours to change",
         "[Added Associations]\napplication/x-shockwave-flash=a.desktop;\n"
         "[Default Applications]\n",
         "[Added Associations]\napplication/x-shockwave-flash=a.desktop;\n"
         "[Default Applications]\napplication/x-shockwave-flash=zentrope.desktop;\n"},
    };
    for (const auto& c : cases) {
        TMimeAppsList list(c.before);
        EXPECT_TRUE(list.SetDefault(Flash, "zentrope.desktop")) << c.name;
        EXPECT_EQ(list.Text().toStdString(), std::string(c.after)) << c.name;
        // Parsing the output again checks that the written text reads back to the same default,
        // not only that the string matches.
        EXPECT_EQ(TMimeAppsList(list.Text()).Default(Flash), "zentrope.desktop") << c.name;
    }
}

TEST(MimeAppsList, RestoringThePreviousDefault) {
    const QByteArray ours = "[Default Applications]\n"
                            "application/x-shockwave-flash=zentrope.desktop;gnash.desktop;\n"
                            "text/html=firefox.desktop;\n";
    TMimeAppsList list(ours);
    EXPECT_EQ(list.Default(Flash), "zentrope.desktop");
    // The third argument is the id to drop. Here "zentrope.desktop;gnash.desktop;" becomes
    // "gnash.desktop;", with the restored id alone.
    list.SetDefault(Flash, "gnash.desktop", "zentrope.desktop");
    EXPECT_EQ(list.Text(), "[Default Applications]\napplication/x-shockwave-flash=gnash.desktop;\n"
                           "text/html=firefox.desktop;\n");

    // With nothing to restore, only our own id goes.
    TMimeAppsList alone("[Default Applications]\napplication/x-shockwave-flash=zentrope.desktop;\n"
                        "image/png=zentrope.desktop;viewer.desktop;\n");
    // Only the given id goes. The flash line, left with no ids, is removed entirely, while the
    // image/png line keeps "viewer.desktop;".
    alone.RemoveDefault(Flash, "zentrope.desktop");
    alone.RemoveDefault("image/png", "zentrope.desktop");
    EXPECT_EQ(alone.Text(), "[Default Applications]\nimage/png=viewer.desktop;\n");
}

// SetDefault returns false and changes nothing for any of these: an empty id, an id containing a
// newline, ';', '=' or a space, or a type containing a newline. Each would break the one-line
// key=ids form or start a new section.
TEST(MimeAppsList, RefusesWhatALineCannotHold) {
    TMimeAppsList list("[Default Applications]\n");
    for (const char* bad : {"", "a.desktop\n[Evil]", "a;b.desktop", "x=y.desktop", "a b.desktop"})
        EXPECT_FALSE(list.SetDefault(Flash, QString::fromUtf8(bad))) << bad;
    EXPECT_FALSE(list.SetDefault("text/plain\nx", "a.desktop"));
    EXPECT_EQ(list.Text(), "[Default Applications]\n");
}

// Paths with spaces, quotes or ';' are written in double quotes. Inside them, '"', '$', '`' and
// '\' are escaped with two backslashes in the stored text, and '%' is doubled so it is not read as
// a field code. ParseExecLine must undo every form and give back the exact path.
TEST(DesktopEntry, ExecArgumentsRoundTrip) {
    const struct {
        const char* path;
        const char* written;
    } cases[] = {
        {"/opt/zentrope/zentrope", "/opt/zentrope/zentrope"},
        {"/home/u/My Apps/zentrope", "\"/home/u/My Apps/zentrope\""},
        {"/x/a\"b$c`d\\e", "\"/x/a\\\\\"b\\\\$c\\\\`d\\\\\\\\e\""},
        {"/x/100%/zentrope", "/x/100%%/zentrope"},
        {"/x/it's;here", "\"/x/it's;here\""},
    };
    for (const auto& c : cases) {
        const QString written = ExecArgument(QString::fromUtf8(c.path));
        EXPECT_EQ(written.toStdString(), std::string(c.written));
        EXPECT_EQ(ParseExecLine(written + " %f"), QStringList({c.path, "%f"})) << c.path;
    }
    // A newline cannot be written in an Exec value, so ExecArgument returns an empty string. An
    // unterminated quote makes ParseExecLine return an empty list.
    EXPECT_TRUE(ExecArgument("/x/new\nline").isEmpty());
    EXPECT_TRUE(ParseExecLine("\"/unterminated %f").isEmpty());
}

TEST(DesktopEntry, EntryAndPackageTexts) {
    // The entry's Exec holds the quoted path followed by %f, its Icon is "zentrope", and every
    // MIME type is ended by ';'. A path containing a newline gives empty text.
    const QByteArray entry =
        DesktopEntryText("/opt/z t/zentrope", {Flash, "application/x-zentrope-playlist"});
    EXPECT_EQ(DesktopEntryValue(entry, "Exec"), "\"/opt/z t/zentrope\" %f");
    EXPECT_EQ(DesktopEntryValue(entry, "Icon"), "zentrope");
    EXPECT_EQ(DesktopEntryValue(entry, "MimeType"),
              "application/x-shockwave-flash;application/x-zentrope-playlist;");
    EXPECT_TRUE(DesktopEntryText("/bad\npath", {Flash}).isEmpty());
    // Only the [Desktop Entry] group counts.
    EXPECT_EQ(
        DesktopEntryValue("[Desktop Action x]\nExec=a\n[Desktop Entry]\nExec = b %f\n", "Exec"),
        "b %f");

    const QByteArray package =
        MimePackageText("application/x-zentrope-playlist", "Zentrope playlist file", "*.ztr");
    EXPECT_TRUE(package.contains("<mime-type type=\"application/x-zentrope-playlist\">"));
    EXPECT_TRUE(package.contains("<comment>Zentrope playlist file</comment>"));
    EXPECT_TRUE(package.contains("<glob pattern=\"*.ztr\"/>"));
}

} // namespace
