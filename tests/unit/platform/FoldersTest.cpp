/*
 * Tests the folder helpers on temporary folders. ClearFolder removes or empties a folder without
 * reaching through symlinks. ForcePrivateFolder creates a folder, or tightens an existing one, to
 * mode 0700 and refuses symlinks. PrivateTempFolder picks the runtime folder or a per-user name
 * under /tmp. SettingsFilePath puts the ini file beside the executable or under the configuration
 * folder. Environment variables set by a test are unset again before it ends.
 */
#include "platform/Folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

void Touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
}

// The tree has a read-only file, a 0500 folder whose entries can't be removed as it stands, and
// links to a folder and a file outside. The whole tree must go while everything the links point to
// survives.
TEST(ClearFolder, NeverFollowsLinksOutOfTheFolder) {
    QTemporaryDir root;
    const QString outside = root.filePath("outside");
    const QString tmp = root.filePath("__ztr__");
    ASSERT_TRUE(QDir().mkpath(outside + "/deep"));
    Touch(outside + "/keep.txt");
    Touch(outside + "/deep/keep2.txt");
    ASSERT_TRUE(QDir().mkpath(tmp + "/sub/subsub"));
    Touch(tmp + "/player.swf");
    Touch(tmp + "/sub/subsub/movie.swf");
    Touch(tmp + "/readonly.swf");
    chmod(QFile::encodeName(tmp + "/readonly.swf").constData(), 0400);
    chmod(QFile::encodeName(tmp + "/sub/subsub").constData(), 0500);
    ASSERT_TRUE(QFile::link(outside, tmp + "/dirlink"));
    ASSERT_TRUE(QFile::link(outside + "/keep.txt", tmp + "/sub/filelink"));

    ClearFolder(tmp, true);

    EXPECT_FALSE(QFileInfo::exists(tmp));
    EXPECT_TRUE(QFileInfo::exists(outside + "/keep.txt"));
    EXPECT_TRUE(QFileInfo::exists(outside + "/deep/keep2.txt"));
}

TEST(ClearFolder, FolderThatIsALinkIsRemovedAsALink) {
    QTemporaryDir root;
    const QString outside = root.filePath("outside");
    ASSERT_TRUE(QDir().mkpath(outside));
    Touch(outside + "/keep.txt");
    ASSERT_TRUE(QFile::link(outside, root.filePath("__ztr__")));
    // When the path itself is a symlink, the link is removed and the folder it points to keeps its
    // content.
    ClearFolder(root.filePath("__ztr__"), true);
    EXPECT_FALSE(QFileInfo(root.filePath("__ztr__")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(outside + "/keep.txt"));
    // Keeping the folder keeps it, emptied.
    const QString kept = root.filePath("kept");
    ASSERT_TRUE(QDir().mkpath(kept));
    Touch(kept + "/a");
    ClearFolder(kept, false);
    EXPECT_TRUE(QFileInfo(kept).isDir());
    EXPECT_TRUE(QDir(kept).isEmpty());
}

TEST(ForcePrivateFolder, CreatesUserOnlyFolderAndRefusesLinks) {
    QTemporaryDir root;
    const QString folder = root.filePath("a/b/__ztr__");
    ASSERT_TRUE(ForcePrivateFolder(folder));
    struct stat st {};
    ASSERT_EQ(stat(QFile::encodeName(folder).constData(), &st), 0);
    // Only the permission bits are compared, so the file-type bits in st_mode don't matter.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    chmod(QFile::encodeName(folder).constData(), 0777);
    EXPECT_TRUE(ForcePrivateFolder(folder)); // tightened again
    ASSERT_EQ(stat(QFile::encodeName(folder).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_TRUE(QFile::link(root.path(), root.filePath("planted")));
    // A symlink to a real folder is refused even though the target exists.
    EXPECT_FALSE(ForcePrivateFolder(root.filePath("planted")));
}

TEST(PrivateTempFolder, RuntimeFolderOrPerUserTmp) {
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    // The runtime folder is used only when XDG_RUNTIME_DIR names an existing folder. A missing
    // folder or an unset variable falls back to /tmp/__ztr__-<uid>, for example /tmp/__ztr__-1000
    // for uid 1000.
    EXPECT_EQ(PrivateTempFolder(), runtime.path() + "/__ztr__");
    qputenv("XDG_RUNTIME_DIR", "/no/such/folder");
    EXPECT_EQ(PrivateTempFolder(), QString("/tmp/__ztr__-%1").arg(getuid()));
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(PrivateTempFolder(), QString("/tmp/__ztr__-%1").arg(getuid()));
}

TEST(SettingsFilePath, BesideTheExecutableOrInTheConfigFolder) {
    QTemporaryDir dir;
    // The ini name is the executable's name with its extension replaced, so "ztr.scr" gives
    // "ztr.ini" and "zentrope" gives "zentrope.ini".
    EXPECT_EQ(SettingsFilePath(dir.filePath("zentrope")), dir.filePath("zentrope.ini"));
    EXPECT_EQ(SettingsFilePath(dir.filePath("ztr.scr")), dir.filePath("ztr.ini"));
    // A folder that cannot be written (here: one that does not exist) sends it to the
    // configuration folder.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("cfg")));
    EXPECT_EQ(SettingsFilePath(dir.filePath("missing/zentrope")),
              dir.filePath("cfg/zentrope/zentrope.ini"));
    qunsetenv("XDG_CONFIG_HOME");
}

} // namespace
