// Reading and writing ".ztr" files: round trips, the reader's edge cases, fixtures of real files,
// and the save's failure handling.

#include "playlist/PlayListFormat.h"
#include "playlist/PlayListHelper.h"
#include "playlist/PlayerError.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <random>

namespace {

// ZT_SOURCE_DIR is set at build time, and the fixture playlists live below it.
const QString FixtureDir = QStringLiteral(ZT_SOURCE_DIR "/tests/fixtures/playlists/");

// One entry in a line: path, title, exec mode, extra flags, description.
QString Describe(const TEntryInfo& e) {
    // Each "\r\n" in the description is shown as "/", so a description of several lines compares
    // as one text.
    return QStringLiteral("%1 | %2 | %3 | %4 | %5")
        .arg(e.Path(), e.Title())
        .arg(e.ExecMode())
        .arg(e.ExtraFlags().join(u'+'), QString(e.Description()).replace("\r\n", "/"));
}

QStringList Describe(const TPlayListHelper& list) {
    QStringList out;
    for (int i = 0; i < list.EntryCount(); ++i)
        out.append(Describe(*list.Entry(i)));
    return out;
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    // On failure the EXPECT records the error and the read goes on, returning empty bytes.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // An ASSERT in a void helper ends only the helper, not the test that called it.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

TEST(PlaylistFile, RoundTripKeepsEntriesAndSettings) {
    QTemporaryDir dir;
    const QString base = dir.path() + u'/';
    TPlayListHelper list;
    // Settings are kept as raw "name=value" texts, commas and quotes included.
    list.SetListSettings({"Subject=Demo, \"one\"", "Other=1"});

    TEntryInfo* e = list.AddEntry(base + "intro.swf");
    e->SetTitle("Intro movie");
    // Leading blanks, a lone "\n" and trailing empty lines are expected to read back as "line
    // one/line, \"two\"".
    e->SetDescription("  line one\r\nline, \"two\"\n\n");
    e->SetExecMode(1);
    e->SetExtraFlags({"fast"});
    list.AddEntry(base + "sub/deep.swf");
    list.AddEntry("http://example.com/x.swf")->SetTitle("Web");
    list.AddEntry("/elsewhere/other.swf")->SetTitle("OTHER"); // differs only in case
    list.AddEntry(base + "-dash.swf");                        // would read as a setting
    list.AddEntry(base + "#hash.swf");                        // would read as a comment
    // A description of blanks only reads back empty.
    list.AddEntry(base + "blank.swf")->SetDescription(" \t ");
    TEntryInfo* p = list.AddEntry(base + "tool.sh");
    p->SetExecMode(2);
    p->SetExtraFlags({"a", "b"});
    list.AddEntry(base + "Title Case.swf")->SetTitle("");

    const QString file = base + "list.ztr";
    // SavePlaylist returns the name it wrote to.
    EXPECT_EQ(list.SavePlaylist(file), file);
    EXPECT_FALSE(list.Modified());
    EXPECT_EQ(list.FileName(), ""); // the save commands set it, not the save itself

    TPlayListHelper back;
    back.LoadPlaylist(file, false, false);
    // A title equal to the file name without its extension reads back as that default. So "OTHER"
    // returns as "other", and the empty title of "Title Case.swf" becomes "Title Case".
    const QStringList expected = {
        base + "intro.swf | Intro movie | 1 | fast | line one/line, \"two\"",
        base + "sub/deep.swf | deep | 0 |  | ",
        "http://example.com/x.swf | Web | 0 |  | ",
        "/elsewhere/other.swf | other | 0 |  | ",
        base + "-dash.swf | -dash | 0 |  | ",
        base + "#hash.swf | #hash | 0 |  | ",
        base + "blank.swf | blank | 0 |  | ",
        base + "tool.sh | tool | 2 | a+b | ",
        base + "Title Case.swf | Title Case | 0 |  | ",
    };
    EXPECT_EQ(Describe(back), expected);
    EXPECT_EQ(back.ListSettings(), list.ListSettings());
    EXPECT_EQ(back.PlaylistSetting("SUBJECT"), "Demo, \"one\"");
    // Loading names the list after the file and leaves it unmodified.
    EXPECT_EQ(back.FileName(), file);
    EXPECT_FALSE(back.Modified());

    // Entries in the list's folder or below follow the file to its new folder.
    QTemporaryDir other;
    const QString moved = other.path() + "/moved.ztr";
    ASSERT_TRUE(QFile::copy(file, moved));
    TPlayListHelper elsewhere;
    elsewhere.LoadPlaylist(moved, false, false);
    // Entry 1 lay below the old folder and follows the file; entry 3 was an absolute path outside
    // it and keeps its path.
    EXPECT_EQ(elsewhere.Entry(1)->Path(), other.path() + "/sub/deep.swf");
    EXPECT_EQ(elsewhere.Entry(3)->Path(), "/elsewhere/other.swf");
}

// Many entries with awkward texts: quotes, commas, brackets, bars, blanks, non-ASCII letters,
// names that look like settings or comments, empty description lines.
TEST(PlaylistFile, RoundTripOfAwkwardTexts) {
    // A fixed seed makes the generated texts the same on every run.
    std::mt19937 random(20261216);
    const QString letters = QString::fromUtf8("ab Z\"',|[]#-.é€\t");
    auto text = [&](int maxLength) {
        QString out;
        // The length runs from 0 to maxLength inclusive, so empty texts occur too.
        const int length = std::uniform_int_distribution<int>(0, maxLength)(random);
        for (int i = 0; i < length; ++i)
            out += letters[std::uniform_int_distribution<int>(0, letters.size() - 1)(random)];
        return out;
    };
    auto lineBreak = [&] {
        const char* breaks[] = {"\r\n", "\n", "\r"};
        // Descriptions mix all three line-break forms.
        return QString::fromLatin1(breaks[std::uniform_int_distribution<int>(0, 2)(random)]);
    };

    QTemporaryDir dir;
    const QString base = dir.path() + u'/';
    TPlayListHelper list;
    QStringList expected;
    for (int i = 0; i < 300; ++i) {
        // Names have no bar and end in their index, which keeps every path distinct.
        QString name = TrimControl(text(12)).remove(u'|') + QString::number(i);
        // Every seventh name starts with "-", like the "-dash" entry of the round trip above.
        if (i % 7 == 0)
            name = u'-' + name;
        // Every fifth path lies outside the list's folder, so both absolute and relative path
        // fields are written.
        const QString path = (i % 5 == 0 ? QStringLiteral("/elsewhere/") : base) + name;
        TEntryInfo* e = list.AddEntry(path);
        e->SetTitle(TrimControl(text(10)).remove(u'\t'));
        QString description;
        for (int lines = std::uniform_int_distribution<int>(0, 3)(random); lines > 0; --lines)
            description += text(15) + lineBreak();
        e->SetDescription(description);
        e->SetExecMode(i % 3);
        if (i % 4 == 0)
            e->SetExtraFlags({QStringLiteral("f%1").arg(i), QStringLiteral("x")});

        // The expected title follows the reader's rule: an empty title, or one equal to the
        // default ignoring ASCII case, reads back as the default.
        const QString title = e->Title().isEmpty() || SameTextAscii(e->Title(), DefaultTitle(path))
                                  ? DefaultTitle(path)
                                  : e->Title();
        QString lines = TrimControl(description);
        // Every line-break form becomes "\n" and then "/", to match what Describe shows for the
        // read-back description.
        lines.replace("\r\n", "\n").replace(u'\r', u'\n').replace("\n", "/");
        expected.append(QStringLiteral("%1 | %2 | %3 | %4 | %5")
                            .arg(path, title)
                            .arg(i % 3)
                            .arg(e->ExtraFlags().join(u'+'), lines));
    }
    const QString file = base + "awkward.ztr";
    list.SavePlaylist(file);
    TPlayListHelper back;
    back.LoadPlaylist(file, false, false);
    const QStringList got = Describe(back);
    // The sizes are asserted first, so a lost entry stops the test instead of shifting every later
    // comparison.
    ASSERT_EQ(got.size(), expected.size());
    for (int i = 0; i < got.size(); ++i)
        EXPECT_EQ(got[i], expected[i]) << i;
}

TEST(PlaylistFile, WriterProducesTheDocumentedLines) {
    QTemporaryDir dir;
    const QString base = dir.path() + u'/';
    TPlayListHelper list;
    list.SetListSettings({"Subject=Demo"});
    TEntryInfo* e = list.AddEntry(base + "intro.swf");
    e->SetTitle("Start");
    e->SetDescription("first line\r\nsecond line");
    e->SetExecMode(1);
    list.AddEntry(base + "plain.swf");
    list.AddEntry(base + "Named.swf")->SetTitle("NAMED");
    list.AddEntry("/other/case.swf")->SetTitle("Other title");
    const QString file = base + "demo.ztr";
    list.SavePlaylist(file);

    // The whole file uses CRLF, and settings are written as "-" lines. Exec mode 1 becomes an "[E]
    // " prefix. "|2" counts the title and description lines after the path, and an empty line
    // follows them. Paths in the list's folder are relative. plain.swf and Named.swf need no count
    // because their titles match the default ignoring case. The description's lines are written as
    // quoted, comma-separated fields.
    const QByteArray expected =
        "# Zentrope playlist\r\n"
        "# Version 1.5\r\n"
        "# Zentrope on the web: http://www.zentrope.org/freeware/zentrope/\r\n"
        "\r\n"
        "-Subject=Demo\r\n"
        "[E] intro.swf|2\r\n"
        "Start\r\n"
        "\"first line\",\"second line\"\r\n"
        "\r\n"
        "plain.swf\r\n"
        "Named.swf\r\n" +
        QByteArray("/other/case.swf|1\r\nOther title\r\n\r\n");
    EXPECT_EQ(ReadAll(file), expected);
}

// The path field keeps the letter case of the folder: on Linux a folder that differs in case
// is another folder, so its entries are written whole.
TEST(PlaylistFile, FolderOfDifferentCaseIsNotRelative) {
    TPlayListHelper list;
    list.AddEntry("/data/Movies/a.swf");
    list.AddEntry("/data/movies/b.swf");
    QStringList lines;
    // Only the path that starts with "/data/movies/" exactly is shortened to its relative form.
    list.WriteLines(lines, "/data/movies/");
    EXPECT_EQ(lines, QStringList({"/data/Movies/a.swf", "b.swf"}));
}

// A case holds the input lines, the entries expected as Describe shows them, and whether HasNext
// is expected.
struct ReaderCase {
    const char* name;
    QStringList lines;
    QStringList entries;
    bool hasNext;
};

TEST(PlaylistReader, EdgeCases) {
    // A flag prefix is a bracketed, comma-separated list without blanks; "[E N] x.swf" holds a
    // blank, so the whole line is a path. "E" gives exec mode 1 and "EN" gives 2, letter case is
    // ignored, a later flag wins, and an unknown flag such as "x" is kept as an extra flag. A line
    // "[E]" alone applies to the next path only, and a path's own prefix overrides it.
    const ReaderCase cases[] = {
        {"pending flags reach the next line only",
         {"[E]", "game.exe", "other.exe"},
         {"/b/game.exe | game | 1 |  | ", "/b/other.exe | other | 0 |  | "},
         true},
        {"a blank ends the flag search",
         {"[E N] x.swf"},
         {"/b/[E N] x.swf | [E N] x | 0 |  | "},
         false},
        {"count on the last line", {"a.swf|1"}, {"/b/a.swf | a | 0 |  | "}, false},
        {"count that is no number",
         {"a.swf|x", "b.swf"},
         {"/b/a.swf | a | 0 |  | ", "/b/b.swf | b | 0 |  | "},
         true},
        {"description line missing", {"a.swf|2", "Title"}, {"/b/a.swf | Title | 0 |  | "}, false},
        {"title kept as it stands",
         {"a.swf|1", "  spaced  "},
         {"/b/a.swf |   spaced   | 0 |  | "},
         false},
        {"later exec flag wins, letter case ignored",
         {"[e,x,En] a.swf"},
         {"/b/a.swf | a | 2 | x | "},
         false},
        {"own prefix beats pending flags",
         {"[E]", "[EN] a.swf", "b.swf"},
         {"/b/a.swf | a | 2 |  | ", "/b/b.swf | b | 0 |  | "},
         true},
        {"flag line at the end", {"a.swf", "[E]"}, {"/b/a.swf | a | 0 |  | "}, false},
        {"settings and comments", {"-Subject=S", "  # note", "#x.swf"}, {}, false},
        {"web address and absolute paths stay whole",
         {"[E] HTTP://h/a.swf", "/abs/b.swf", "c:\\win\\c.swf"},
         {"HTTP://h/a.swf | HTTP://h/a | 1 |  | ", "/abs/b.swf | b | 0 |  | ",
          "c:\\win\\c.swf | c | 0 |  | "},
         true},
        {"backslashes of a relative path",
         {"sub\\dir\\a.swf"},
         {"/b/sub/dir/a.swf | a | 0 |  | "},
         false},
        {"description in comma text",
         {"a.swf|2", "T", "\"x, y\" z", "", "b.swf"},
         {"/b/a.swf | T | 0 |  | x, y/z", "/b/b.swf | b | 0 |  | "},
         true},
        {"a bare bar line is no entry", {"|1", "T"}, {}, false},
        {"lone bracket is a path", {"["}, {"/b/[ | [ | 0 |  | "}, false},
    };
    // A count after "|" says how many lines follow: the title, then the description, read as comma
    // text in which quoted fields keep their commas. A count that is no number, or lines missing
    // at the end, leave the defaults. "|1" with nothing before the bar adds no entry and still
    // takes its title line.
    for (const auto& c : cases) {
        TPlayListHelper list;
        list.ParseLines(c.lines, "/b/", false);
        // Settings start with "-", and comments start with "#" even after blanks. Web addresses,
        // absolute paths and drive paths are kept whole, while backslashes in a relative path
        // become slashes.
        EXPECT_EQ(Describe(list), c.entries) << c.name;
        EXPECT_EQ(list.HasNext(), c.hasNext) << c.name;
        EXPECT_FALSE(list.HasPrevious()) << c.name;
        EXPECT_FALSE(list.Modified()) << c.name;
        // A fresh parse never has a previous entry and is not modified; it selects row 0 when
        // there is any entry, else NoRow.
        EXPECT_EQ(list.SelectedRow(), c.entries.isEmpty() ? NoRow : 0) << c.name;
    }
}

TEST(PlaylistReader, ReplacingAndAppending) {
    TPlayListHelper list;
    list.ParseLines({"-Subject=first", "a.swf", "b.swf"}, "/b/", false);
    list.SetCurrent(1);
    // Appending keeps the entries and the current row, and adds the new settings after the old
    // ones.
    list.ParseLines({"-Subject=second", "c.swf"}, "/b/", true);
    EXPECT_EQ(list.EntryCount(), 3);
    EXPECT_EQ(list.Current(), 1);
    EXPECT_EQ(list.ListSettings(), QStringList({"Subject=first", "Subject=second"}));
    // PlaylistSetting ignores case and returns the first match.
    EXPECT_EQ(list.PlaylistSetting("subject"), "first");
    EXPECT_FALSE(list.Modified());

    // A replacing parse clears the entries, the current row and the settings. With an empty base,
    // "d.swf" stays as written.
    list.ParseLines({"d.swf"}, "", false);
    EXPECT_EQ(Describe(list), QStringList({"d.swf | d | 0 |  | "}));
    EXPECT_EQ(list.Current(), NoRow);
    EXPECT_TRUE(list.ListSettings().isEmpty());
    EXPECT_EQ(list.PlaylistSetting("Subject"), "");
}

TEST(PlaylistLoad, HeaderOnlyMissingAndUnreadableFiles) {
    QTemporaryDir dir;
    TPlayListHelper list;
    // A file with only a header gives no entries but still names the list.
    list.LoadPlaylist(FixtureDir + "header-only.ztr", false, false);
    EXPECT_EQ(list.EntryCount(), 0);
    EXPECT_FALSE(list.HasNext());
    EXPECT_EQ(list.FileName(), FixtureDir + "header-only.ztr");

    // A missing file that only has to be read when it exists leaves an empty list.
    list.ParseLines({"a.swf"}, "/b/", false);
    const QString missing = dir.path() + "/missing.ztr";
    list.LoadPlaylist(missing, true, false);
    EXPECT_EQ(list.EntryCount(), 0);
    // The list takes the name even though nothing was read.
    EXPECT_EQ(list.FileName(), missing);

    // A file that cannot be read raises before any entry is touched.
    list.ParseLines({"a.swf", "b.swf"}, "/b/", false);
    list.SetFileName("kept.ztr");
    // A missing file and a folder both fail to open, with the same message.
    for (const QString& bad : {missing, dir.path()}) {
        try {
            list.LoadPlaylist(bad, false, true);
            ADD_FAILURE() << "no error for " << bad.toStdString();
        } catch (const EPlayerError& error) {
            EXPECT_EQ(error.Message(), "Cannot open file " + bad);
        }
        EXPECT_EQ(list.EntryCount(), 2);
        EXPECT_EQ(list.FileName(), "kept.ztr"); // appending keeps the name
    }
    // A replacing load of an unreadable file raises too, and the existing entries remain.
    EXPECT_THROW(list.LoadPlaylist(missing, false, false), EPlayerError);
    EXPECT_EQ(list.EntryCount(), 2);
    EXPECT_EQ(list.FileName(), missing); // a replacing load names the file first
}

TEST(PlaylistLoad, Fixtures) {
    const QString f = FixtureDir;
    // The CR, LF and CRLF fixtures read the same, and a NUL mid-file still leaves both entries. In
    // relative Windows paths, backslashes become slashes and ".." stays a segment, while drive and
    // UNC paths stay whole. Web entries are titled by the whole address minus its extension, and
    // the cp1252 fixture reads back with the letters shown.
    const std::pair<const char*, QStringList> cases[] = {
        {"full.ztr",
         {f + "intro.swf | intro | 0 |  | ",
          f + "games/game.exe | The Game | 1 |  | first line/second, line",
          "http://example.com/movie.swf | Online movie | 0 |  | ",
          f + "tools/run.sh | run | 2 | fast+x,y | "}},
        {"crlf.ztr",
         {f + "a.swf | a | 0 |  | ", f + "sub/b.swf | Bee | 0 |  | ", f + "c.swf | c | 0 |  | "}},
        {"lone-cr.ztr",
         {f + "a.swf | a | 0 |  | ", f + "sub/b.swf | Bee | 0 |  | ", f + "c.swf | c | 0 |  | "}},
        {"lone-lf.ztr",
         {f + "a.swf | a | 0 |  | ", f + "sub/b.swf | Bee | 0 |  | ", f + "c.swf | c | 0 |  | "}},
        {"nul-middle.ztr", {f + "a.swf | a | 0 |  | ", f + "b.swf | b | 0 |  | "}},
        {"comments-settings.ztr", {f + "one.swf | one | 0 |  | ", f + "two.swf | two | 0 |  | "}},
        {"windows-relative.ztr",
         {f + "movies/intro.swf | intro | 0 |  | ", f + "../shared/logo.swf | logo | 0 |  | ",
          "C:\\Games\\game.swf | game | 0 |  | ", "\\\\server\\share\\x.swf | x | 0 |  | "}},
        {"web.ztr",
         {"http://example.com/a.swf | http://example.com/a | 0 |  | ",
          "HTTP://EXAMPLE.COM/B.SWF | HTTP://EXAMPLE.COM/B | 0 |  | ",
          "https://example.com/c.swf | https://example.com/c | 0 |  | "}},
        {"cp1252.ztr",
         {f + QString::fromUtf8("café.swf | Café € – song | 0 |  | "),
          f + QString::fromUtf8("naïve.swf | naïve | 0 |  | ")}},
    };
    for (const auto& [name, entries] : cases) {
        TPlayListHelper list;
        list.LoadPlaylist(f + name, false, false);
        EXPECT_EQ(Describe(list), entries) << name;
    }

    TPlayListHelper settings;
    settings.LoadPlaylist(f + "comments-settings.ztr", false, false);
    // Settings keep their order and duplicates. "noequals" has no "=" and gives an empty value,
    // and the case-blind lookup takes the first "Subject".
    EXPECT_EQ(settings.ListSettings(),
              QStringList({"Subject=Week 12", "noequals", "subject=late"}));
    EXPECT_EQ(settings.PlaylistSetting("Subject"), "Week 12");
    EXPECT_EQ(settings.PlaylistSetting("noequals"), "");

    TPlayListHelper full;
    full.LoadPlaylist(f + "full.ztr", false, false);
    EXPECT_EQ(full.PlaylistSetting("Subject"), "Cartoons");

    TPlayListHelper longLines;
    longLines.LoadPlaylist(f + "long-lines.ztr", false, false);
    ASSERT_EQ(longLines.EntryCount(), 2);
    // A 5000-character path and a 20000-character title are read whole.
    EXPECT_EQ(longLines.Entry(0)->Path(), f + QString(5000, u'x') + ".swf");
    EXPECT_EQ(longLines.Entry(0)->Title(), QString(20000, u'T'));
}

// Garbage loads as some entries or not at all; it never takes the program down, and what
// it gives can be saved and read again.
TEST(PlaylistLoad, DamagedFile) {
    QTemporaryDir dir;
    QStringList files = {FixtureDir + "damaged.ztr"};
    // More garbage, weighted towards the bytes the reader treats specially.
    std::mt19937 random(7);
    const QByteArray special = "\r\n|[]\" ,-#E\x80\xc3\xff";
    for (int n = 0; n < 20; ++n) {
        QByteArray bytes;
        for (int i = 0; i < 4000; ++i) {
            const unsigned pick = random();
            bytes +=
                (pick & 1) ? special[(pick >> 1) % special.size()] : char(1 + (pick >> 1) % 255);
        }
        files.append(dir.path() + QStringLiteral("/garbage%1.ztr").arg(n));
        WriteAll(files.back(), bytes);
    }
    for (const QString& file : files) {
        TPlayListHelper list;
        list.LoadPlaylist(file, false, false);
        for (int i = 0; i < list.EntryCount(); ++i)
            EXPECT_FALSE(list.Entry(i)->Path().isEmpty());
        const QString copy = dir.path() + "/copy.ztr";
        // Whatever was loaded must survive a save and a load with the same number of entries.
        list.SavePlaylist(copy);
        TPlayListHelper back;
        back.LoadPlaylist(copy, false, false);
        EXPECT_EQ(back.EntryCount(), list.EntryCount()) << file.toStdString();
    }
}

TEST(PlaylistLoad, TenThousandEntries) {
    QTemporaryDir dir;
    QByteArray bytes = "# Zentrope playlist\r\n# Version 1.5\r\n\r\n";
    for (int i = 0; i < 10000; ++i)
        bytes += "movies/movie" + QByteArray::number(i) + ".swf|1\r\nMovie " +
                 QByteArray::number(i) + "\r\n\r\n";
    const QString file = dir.path() + "/big.ztr";
    WriteAll(file, bytes);
    TPlayListHelper list;
    list.LoadPlaylist(file, false, false);
    ASSERT_EQ(list.EntryCount(), 10000);
    EXPECT_EQ(list.Entry(9999)->Title(), "Movie 9999");
    // The relative path is resolved against the file's folder.
    EXPECT_EQ(list.Entry(9999)->Path(), dir.path() + "/movies/movie9999.swf");
}

TEST(PlaylistSave, AppendingAPlaylistByAddPath) {
    QTemporaryDir dir;
    TPlayListHelper list;
    list.ParseLines({"a.swf"}, "/b/", false);
    list.SetFileName("/b/main.ztr");
    list.AddPath(FixtureDir + "crlf.ztr", false);
    // The three entries of the fixture playlist are added after "a.swf", and the list keeps its
    // own name.
    EXPECT_EQ(list.EntryCount(), 4);
    EXPECT_EQ(list.FileName(), "/b/main.ztr");
    EXPECT_FALSE(list.Modified());
    // A missing playlist adds nothing and raises nothing.
    list.AddPath(dir.path() + "/none.ZTR", false);
    EXPECT_EQ(list.EntryCount(), 4);
}

TEST(PlaylistSave, AsksForANameAndHandlesFailure) {
    QTemporaryDir dir;
    TPlayListHelper list;
    list.AddEntry("/m/a.swf");
    QString answer;
    int asked = 0;
    // SavePlaylist given an empty name asks this callback and uses its answer as the name.
    list.SetAskSaveName([&] {
        ++asked;
        return answer;
    });

    EXPECT_EQ(list.SavePlaylist(""), ""); // cancelled
    EXPECT_EQ(asked, 1);
    // A cancelled save leaves the list modified.
    EXPECT_TRUE(list.Modified());

    answer = dir.path() + "/chosen.ztr";
    EXPECT_EQ(list.SavePlaylist(""), answer);
    EXPECT_FALSE(list.Modified());
    EXPECT_TRUE(QFile::exists(answer));

    // Replacing a longer file leaves nothing of it and no temporary file beside it.
    WriteAll(dir.path() + "/old.ztr", QByteArray(10000, 'x'));
    list.SavePlaylist(dir.path() + "/old.ztr");
    // None of the old 10000 bytes remain after the shorter file is written.
    EXPECT_FALSE(ReadAll(dir.path() + "/old.ztr").contains('x'));
    // Only chosen.ztr and old.ztr are left, so no temporary file remains.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);

    list.AddEntry("/m/b.swf");
    // The parent is a file, so nothing can be created at this path.
    const QString bad = dir.path() + "/old.ztr/inside.ztr";
    try {
        list.SavePlaylist(bad);
        ADD_FAILURE() << "no error";
    } catch (const EPlayerError& error) {
        EXPECT_EQ(error.Message(), "Cannot create file " + bad);
    }
    // A failed save leaves the list modified and the earlier file intact.
    EXPECT_TRUE(list.Modified());
    EXPECT_TRUE(ReadAll(dir.path() + "/old.ztr").startsWith("# Zentrope playlist\r\n"));
}

} // namespace
