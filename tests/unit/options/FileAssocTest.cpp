// Associations in a throw-away set of freedesktop folders: registering, the previous default,
// restoring it, and what is never touched.

#include "options/FileAssoc.h"

#include "app/IniFile.h"
#include "app/Settings.h"
#include "options/DesktopEntry.h"
#include "options/MimeAppsList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// These are the two names the fixture's lookup gives for ".swf", movie name first. The tests
// expect both to get the same default, so registration has to cover every name the lookup returns.
const QString Flash = QStringLiteral("application/x-shockwave-flash");
const QString FlashMovie = QStringLiteral("application/vnd.adobe.flash.movie");

// Gives an empty array when the file can't be opened, so a missing mimeapps.list reads like an
// empty one and Default() on it returns "".
QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Parent folders are created first because the temporary freedesktop tree starts out empty.
// ASSERT_TRUE inside a void helper only returns from the helper, not from the calling test.
void Write(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Points every freedesktop location, the executable path and the settings file into one temporary
// folder, so no real user configuration is read or written.
class FileAssoc : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FRoot.isValid());
        FContext.Places.ConfigHome = FRoot.filePath("home/.config");
        FContext.Places.DataHome = FRoot.filePath("home/.local/share");
        FContext.Places.ConfigDirs = {FRoot.filePath("etc/xdg")};
        FContext.Places.DataDirs = {FRoot.filePath("usr/share")};
        FContext.Places.Desktops.clear();
        FContext.Executable = FRoot.filePath("opt/zentrope/zentrope");
        FContext.UpdateDatabases = false;
        FContext.IconSvg = "<svg/>";
        // The system knows .swf under two names; .ztr only once something declares it.
        FContext.TypeNames = [this](const QString& suffix) -> QStringList {
            if (suffix == "swf")
                return {FlashMovie, Flash};
            return FZtrTypes;
        };
        // Each test gets its own settings file in the temporary root, and PrevAssoc in section
        // Options is read from and written to it.
        FIni = std::make_unique<TIniFile>(FRoot.filePath("zentrope.ini"));
    }
    QString MimeApps() const { return FContext.Places.UserMimeAppsList(); }
    QString UserEntry(const QString& id) const {
        return FContext.Places.UserApplications() + "/" + id;
    }
    void InstallViewer(const QString& id) {
        Write(FRoot.filePath("usr/share/applications/") + id,
              "[Desktop Entry]\nType=Application\nName=Viewer\nExec=/usr/bin/viewer %f\n");
    }
    // Parses the list from disk on every call, so it shows what the code under test last wrote.
    QString Default(const QString& type) const {
        return TMimeAppsList(Read(MimeApps())).Default(type);
    }

    QTemporaryDir FRoot;
    TFileTypeContext FContext;
    QStringList FZtrTypes;
    std::unique_ptr<TIniFile> FIni;
};

// Starting from an empty home, registering both types writes three things: the desktop entry, the
// playlist MIME package and the SVG icon. It makes the entry the default for both flash names and
// the playlist type. With no earlier default, nothing is saved as PrevAssoc.
TEST_F(FileAssoc, FreshHomeRegistersBothTypes) {
    EXPECT_FALSE(IsFileTypeHandler(FContext, ".swf", "Open"));
    RegisterPlaylistType(FContext);
    RegisterMovieType(FContext, *FIni);

    const QByteArray entry = Read(UserEntry("zentrope.desktop"));
    // The Exec value must split back into exactly the executable path and the %f field code.
    EXPECT_EQ(ParseExecLine(DesktopEntryValue(entry, "Exec")),
              QStringList({FContext.Executable, "%f"}));
    EXPECT_EQ(DesktopEntryValue(entry, "Icon"), "zentrope");
    EXPECT_TRUE(DesktopEntryValue(entry, "MimeType").contains("application/x-zentrope-playlist;"));
    const QByteArray package = Read(FContext.Places.DataHome + "/mime/packages/zentrope.xml");
    EXPECT_TRUE(package.contains("<comment>Zentrope playlist file</comment>"));
    EXPECT_TRUE(
        QFileInfo::exists(FContext.Places.DataHome + "/icons/hicolor/scalable/apps/zentrope.svg"));

    for (const QString& type :
         {Flash, FlashMovie, QStringLiteral("application/x-zentrope-playlist")})
        EXPECT_EQ(Default(type), "zentrope.desktop") << type.toStdString();
    EXPECT_FALSE(FIni->ValueExists("Options", "PrevAssoc"));
    EXPECT_TRUE(IsFileTypeHandler(FContext, ".swf", "Open"));

    // Another copy of the player is not this one; the same file through a link is.
    Write(FContext.Executable, "player");
    Write(FRoot.filePath("elsewhere/zentrope"), "player");
    ASSERT_TRUE(QFile::link(FContext.Executable, FRoot.filePath("bin-zentrope")));
    TFileTypeContext other = FContext;
    other.Executable = FRoot.filePath("elsewhere/zentrope");
    EXPECT_FALSE(IsFileTypeHandler(other, ".swf", "Open"));
    other.Executable = FRoot.filePath("bin-zentrope");
    EXPECT_TRUE(IsFileTypeHandler(other, ".swf", "Open"));
}

// The previous default is saved in PrevAssoc and ours takes both flash names. Restoring then puts
// the old id back alone and keeps the comment line and the unrelated defaults byte for byte.
TEST_F(FileAssoc, PreviousDefaultKeptAndRestored) {
    // Seeds a system desktop entry so that the earlier default names an installed application.
    InstallViewer("gnash.desktop");
    const QByteArray before = "# kept\n[Default Applications]\n"
                              "application/x-shockwave-flash=gnash.desktop;\n"
                              "text/html=firefox.desktop;\n";
    Write(MimeApps(), before);

    RegisterMovieType(FContext, *FIni);
    EXPECT_EQ(FIni->ReadString("Options", "PrevAssoc", ""), "gnash.desktop");
    EXPECT_EQ(Default(Flash), "zentrope.desktop");
    EXPECT_EQ(Default(FlashMovie), "zentrope.desktop");

    // A second run finds its own entry: nothing replaced, PrevAssoc stays.
    EXPECT_EQ(RegisterFileType(FContext, ".swf", "", "Open", "", ""), "");
    RegisterMovieType(FContext, *FIni);
    EXPECT_EQ(FIni->ReadString("Options", "PrevAssoc", ""), "gnash.desktop");

    // After restoring, the list holds only the old id, and PrevAssoc stays stored, as checked at
    // the end.
    RestoreMovieType(FContext, *FIni);
    EXPECT_EQ(Default(Flash), "gnash.desktop");
    EXPECT_EQ(TMimeAppsList(Read(MimeApps())).Defaults(Flash), QStringList{"gnash.desktop"});
    EXPECT_TRUE(Read(MimeApps()).startsWith("# kept\n[Default Applications]\n"));
    EXPECT_TRUE(Read(MimeApps()).contains("\ntext/html=firefox.desktop;\n"));
    EXPECT_FALSE(IsFileTypeHandler(FContext, ".swf", "Open"));
    EXPECT_EQ(FIni->ReadString("Options", "PrevAssoc", ""), "gnash.desktop");
}

// In both cases, registering and then restoring must leave the list exactly as seeded. With
// nothing usable in PrevAssoc, restoring only drops our id, and the emptied flash line disappears
// with it.
TEST_F(FileAssoc, RemovingWithoutAPreviousDefault) {
    const struct {
        const char* name;
        const char* prevAssoc; // as stored
    } cases[] = {
        {"nothing stored", nullptr},
        {"a command from another system", "?C:\\Viewer\\viewer.exe? ?%1?"},
    };
    // Each pass seeds the list again, but the settings file in FIni is shared by both passes.
    for (const auto& c : cases) {
        Write(MimeApps(), "[Default Applications]\ntext/html=firefox.desktop;\n");
        if (c.prevAssoc)
            FIni->WriteString("Options", "PrevAssoc", c.prevAssoc);
        RegisterMovieType(FContext, *FIni);
        ASSERT_TRUE(IsFileTypeHandler(FContext, ".swf", "Open")) << c.name;
        RestoreMovieType(FContext, *FIni);
        EXPECT_EQ(Read(MimeApps()), "[Default Applications]\ntext/html=firefox.desktop;\n")
            << c.name;
        EXPECT_FALSE(IsFileTypeHandler(FContext, ".swf", "Open")) << c.name;
    }
}

// Each double quote is stored as a question mark and turned back into a quote when read. For
// example, "/usr/bin/v" "%1" is stored as ?/usr/bin/v? ?%1?.
TEST_F(FileAssoc, PrevAssocStoredWithQuestionMarks) {
    EXPECT_EQ(StoredPrevAssoc("\"/usr/bin/v\" \"%1\""), "?/usr/bin/v? ?%1?");
    EXPECT_EQ(ReadBackPrevAssoc("?/usr/bin/v? ?%1?"), "\"/usr/bin/v\" \"%1\"");
}

// When the system already has a type for ".ztr", registration makes us the default for that type.
// It gives the own playlist type no default and writes no MIME package.
TEST_F(FileAssoc, PlaylistExtensionNamingAnotherType) {
    FZtrTypes = {"text/x-other-ztr"};
    RegisterPlaylistType(FContext);
    EXPECT_EQ(Default("text/x-other-ztr"), "zentrope.desktop");
    EXPECT_EQ(Default("application/x-zentrope-playlist"), "");
    EXPECT_FALSE(QFileInfo::exists(FContext.Places.DataHome + "/mime/packages/zentrope.xml"));
}

// With the lookup returning no type, RegisterFileType returns "" and creates neither the list nor
// the desktop entry.
TEST_F(FileAssoc, NothingWrittenWhereItCannotBe) {
    // No type for the extension: left alone.
    FContext.TypeNames = [](const QString&) { return QStringList(); };
    EXPECT_EQ(RegisterFileType(FContext, ".swf", "", "Open", "", ""), "");
    EXPECT_FALSE(QFileInfo::exists(MimeApps()));
    EXPECT_FALSE(QFileInfo::exists(UserEntry("zentrope.desktop")));
}

// A plain file stands where the config folder should be, so nothing can be created under it.
// Registration must store no PrevAssoc, report no handler and leave that file unchanged.
TEST_F(FileAssoc, UnwritableConfigFolderFailsSilently) {
    Write(FContext.Places.ConfigHome, "a file where the folder should be");
    RegisterMovieType(FContext, *FIni);
    EXPECT_FALSE(FIni->ValueExists("Options", "PrevAssoc"));
    EXPECT_FALSE(IsFileTypeHandler(FContext, ".swf", "Open"));
    EXPECT_EQ(Read(FContext.Places.ConfigHome), "a file where the folder should be");
}

// The user list is a symlink to a private file elsewhere. After registering, the path must still
// be a link, and the new default must land in the target. The target must not gain group or other
// read permission.
TEST_F(FileAssoc, LinkedListStaysALink) {
    const QString real = FRoot.filePath("dotfiles/mimeapps.list");
    Write(real, "[Default Applications]\n");
    QDir().mkpath(FContext.Places.ConfigHome);
    ASSERT_TRUE(QFile::link(real, MimeApps()));
    QFile::setPermissions(real, QFile::ReadOwner | QFile::WriteOwner);
    RegisterMovieType(FContext, *FIni);
    EXPECT_TRUE(QFileInfo(MimeApps()).isSymLink());
    EXPECT_EQ(TMimeAppsList(Read(real)).Default(Flash), "zentrope.desktop");
    // A private file stays private.
    EXPECT_EQ(QFile::permissions(real) & (QFile::ReadGroup | QFile::ReadOther), 0);
}

} // namespace
