// A recent list in its menu: items after the anchor in list order, literal ampersands, the
// placeholder, a chosen item, and the list kept in the settings file.

#include "playlist/RecentFiles.h"

#include "app/IniFile.h"

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class RecentMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        FIni = std::make_unique<TIniFile>(FDir.filePath(QStringLiteral("zentrope.ini")));
    }

    // The texts of the menu's items; separators as "-".
    static QStringList Texts(const QMenu& menu) {
        QStringList texts;
        for (QAction* a : menu.actions())
            texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return texts;
    }

    QTemporaryDir FDir;
    std::unique_ptr<TIniFile> FIni;
};

TEST_F(RecentMenuTest, FileMenuItemsFollowTheAnchor) {
    QMenu file;
    file.addAction(QStringLiteral("Open"));
    QAction* anchor = file.addSeparator();
    file.addSeparator();
    file.addAction(QStringLiteral("Exit"));
    FIni->WriteString("Recent", "Count", "3");
    FIni->WriteString("Recent", "Item0", "/m/b.swf");
    FIni->WriteString("Recent", "Item1", "/m/Tom & Jerry.swf");
    FIni->WriteString("Recent", "Item2", "/m/a.swf");

    TRecentFiles recent(&file, anchor, 0, 10, "Recent", FIni.get());
    EXPECT_EQ(Texts(file), (QStringList{"Open", "-", "/m/b.swf", "/m/Tom && Jerry.swf", "/m/a.swf",
                                        "-", "Exit"}));

    // Choosing an item opens its path.
    QStringList opened;
    recent.OnOpen = [&](const QString& p) { opened << p; };
    recent.Items()[1]->trigger();
    EXPECT_EQ(opened, QStringList{"/m/Tom & Jerry.swf"});

    // The same path first: nothing moves; a listed path moves to the top; a long one is cut.
    recent.AddRecent("/m/b.swf");
    recent.AddRecent("/m/a.swf");
    const QString longPath = QStringLiteral("/home/user/some/deep/folder/with/movies/long.swf");
    recent.AddRecent(longPath);
    EXPECT_EQ(Texts(file), (QStringList{"Open", "-", ShortenPath(longPath), "/m/a.swf", "/m/b.swf",
                                        "/m/Tom && Jerry.swf", "-", "Exit"}));
    recent.Items()[0]->trigger();
    EXPECT_EQ(opened.last(), longPath);

    recent.SaveRecent();
    EXPECT_EQ(FIni->ReadInteger("Recent", "Count", 0), 4);
    EXPECT_EQ(FIni->ReadString("Recent", "Item0", ""), longPath);
    EXPECT_EQ(FIni->ReadString("Recent", "Item3", ""), "/m/Tom & Jerry.swf");
}

TEST_F(RecentMenuTest, PlaceholderGoesWithTheFirstPlaylist) {
    QMenu popup;
    QAction* anchor = popup.addSeparator();
    QAction* none = popup.addAction(QStringLiteral("(No playlists)"));
    none->setData(-1);

    TRecentFiles lists(&popup, anchor, -1, 5, "RecentLists", FIni.get());
    EXPECT_EQ(Texts(popup), (QStringList{"-", "(No playlists)"}));
    QStringList opened;
    lists.OnOpen = [&](const QString& p) { opened << p; };
    none->trigger(); // does nothing
    EXPECT_TRUE(opened.isEmpty());

    lists.AddRecent("/l/one.ztr");
    EXPECT_EQ(Texts(popup), (QStringList{"-", "/l/one.ztr"}));
    lists.AddRecent("/l/two.ztr");
    EXPECT_EQ(Texts(popup), (QStringList{"-", "/l/two.ztr", "/l/one.ztr"}));
    lists.Items()[1]->trigger();
    EXPECT_EQ(opened, QStringList{"/l/one.ztr"});

    // Without a settings file the list lives in memory only.
    QMenu other;
    QAction* otherAnchor = other.addSeparator();
    TRecentFiles memory(&other, otherAnchor, 0, 2, "Recent", nullptr);
    for (const char* p : {"/1", "/2", "/3"})
        memory.AddRecent(p);
    EXPECT_EQ(memory.Paths(), (QStringList{"/3", "/2"}));
    EXPECT_EQ(Texts(other), (QStringList{"-", "/3", "/2"}));
    memory.SaveRecent();
}

} // namespace
