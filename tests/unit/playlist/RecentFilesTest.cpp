// The recent lists' rules: menu captions, the order and length of the list, and its section of
// the settings file.

#include "playlist/RecentFiles.h"

#include "app/IniFile.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(ShortenPath, KeepsShortPathsAndCutsTheMiddleOfLongOnes) {
    const QString p45 = QStringLiteral("/home/user/movies/") + QString(27, QLatin1Char('a'));
    ASSERT_EQ(p45.size(), 45);
    EXPECT_EQ(ShortenPath(p45), p45);
    EXPECT_EQ(ShortenPath(QString()), QString());

    // Paths of up to 45 characters are kept whole. A longer one keeps its first 20 and last 21
    // characters joined by "...", for 44 in all. For example, the 50-character p46 becomes
    // "/home/user/movies/ab" + "..." + "klmnopqrstu-vwxyz.swf".
    const QString p46 = QStringLiteral("/home/user/movies/abcdefghij/klmnopqrstu-vwxyz.swf");
    ASSERT_EQ(p46.size(), 50);
    const QString exact46 = QStringLiteral("0123456789ABCDEFGHIJ") + QStringLiteral("xxxxx") +
                            QStringLiteral("abcdefghijklmnopqrstu");
    ASSERT_EQ(exact46.size(), 46);
    EXPECT_EQ(ShortenPath(exact46), QStringLiteral("0123456789ABCDEFGHIJ...abcdefghijklmnopqrstu"));
    EXPECT_EQ(ShortenPath(exact46).size(), 44);
    EXPECT_EQ(ShortenPath(p46), QStringLiteral("/home/user/movies/ab...klmnopqrstu-vwxyz.swf"));
}

TEST(RecentList, AddFollowsTheRules) {
    const struct {
        const char* what;
        int maximum;
        QStringList before;
        QString added;
        QStringList after;
        bool changed;
        int removed;
    } cases[] = {
        {"first path", 10, {}, "/m/a.swf", {"/m/a.swf"}, true, -1},
        {"already first: nothing changes",
         10,
         {"/m/a.swf", "/m/b.swf"},
         "/m/a.swf",
         {"/m/a.swf", "/m/b.swf"},
         false,
         -1},
        {"third moves to the top, length kept",
         5,
         {"/a", "/b", "/c", "/d"},
         "/c",
         {"/c", "/a", "/b", "/d"},
         true,
         2},
        {"an eleventh drops the oldest",
         10,
         {"/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8", "/9", "/10"},
         "/11",
         {"/11", "/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8", "/9"},
         true,
         9},
        {"another letter case is another file",
         10,
         {"/m/a.swf"},
         "/m/A.swf",
         {"/m/A.swf", "/m/a.swf"},
         true,
         -1},
        {"a maximum of 0 keeps one path", 0, {"/a"}, "/b", {"/b"}, true, 0},
        {"a negative maximum keeps one path", -3, {"/a"}, "/b", {"/b"}, true, 0},
        {"an empty path is not listed", 10, {"/a"}, "", {"/a"}, false, -1},
        {"a path with \"..\" is the file it names",
         10,
         {"/m/a.swf", "/m/b.swf"},
         "/m/x/../b.swf",
         {"/m/b.swf", "/m/a.swf"},
         true,
         1},
        {"web addresses are kept as written", 10, {}, "https://h/a/../b.swf", {"https://h/a/../b.swf"}, true, -1},
    };
    for (const auto& c : cases) {
        TRecentList list(c.maximum);
        // Each Add puts its path first, so adding before in reverse rebuilds it in its listed
        // order.
        for (auto it = c.before.rbegin(); it != c.before.rend(); ++it)
            list.Add(*it);
        ASSERT_EQ(list.Paths(), c.before) << c.what;
        // Removed is the old row that was dropped, or -1 if none was. Moving "/c" up from row 2
        // reports 2; an eleventh path with a maximum of 10 drops row 9.
        const TRecentList::TChange change = list.Add(c.added);
        EXPECT_EQ(list.Paths(), c.after) << c.what;
        EXPECT_EQ(change.Changed, c.changed) << c.what;
        EXPECT_EQ(change.Removed, c.removed) << c.what;
    }
}

TEST(RecentList, SectionOfTheSettingsFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("zentrope.ini"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Count says 8 and Item1 is empty. The [Recent] section has an item but no Count.
    file.write("[RecentLists]\nCount=8\nItem0=/l/0.ztr\nItem1=\nItem2=/l/2.ztr\nItem3=/l/3.ztr\n"
               "Item4=/l/4.ztr\nItem5=/l/5.ztr\nItem6=/l/6.ztr\nItem7=/l/7.ztr\n"
               "[Recent]\nItem0=/m/never.swf\n");
    file.close();
    TIniFile ini(path);

    // Only Item0 to Item4 are read; the empty one is skipped.
    TRecentList lists(5);
    lists.Load(ini, QStringLiteral("RecentLists"));
    EXPECT_EQ(lists.Paths(), (QStringList{"/l/0.ztr", "/l/2.ztr", "/l/3.ztr", "/l/4.ztr"}));
    // The new path brings the list to its maximum of 5, so Save writes Count 5 with the new path
    // as Item0.
    lists.Add(QStringLiteral("/l/new.ztr"));
    lists.Save(ini, QStringLiteral("RecentLists"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("RecentLists"), QStringLiteral("Count"), 0), 5);
    EXPECT_EQ(ini.ReadString(QStringLiteral("RecentLists"), QStringLiteral("Item0"), QString()),
              QStringLiteral("/l/new.ztr"));
    // Keys beyond Count stay; Count makes them unused.
    EXPECT_EQ(ini.ReadString(QStringLiteral("RecentLists"), QStringLiteral("Item7"), QString()),
              QStringLiteral("/l/7.ztr"));

    // Without "Count" nothing is read.
    TRecentList movies(10);
    movies.Load(ini, QStringLiteral("Recent"));
    EXPECT_TRUE(movies.Paths().isEmpty());

    // What was written reads back the same.
    TRecentList again(5);
    // A fresh list loaded through the same TIniFile sees exactly what Save wrote.
    again.Load(ini, QStringLiteral("RecentLists"));
    EXPECT_EQ(again.Paths(), lists.Paths());
}

} // namespace
