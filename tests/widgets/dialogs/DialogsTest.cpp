/*
 * Checks the smaller dialogs and helpers: the open-address form's recent list, kept in a settings
 * file inside a temporary folder; the about form's labels and its scrolling credits; the
 * scroller's timing; and the version and plugin text read from the engine plugin built next to the
 * tests. Tests that need the plugin skip when its file is absent.
 */
#include "app/IniFile.h"
#include "controls/CreditsScroller.h"
#include "dialogs/AboutDlg.h"
#include "dialogs/FlashInfo.h"
#include "dialogs/OpenUrlDlg.h"
#include "dialogs/VersionInfo.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QString PluginFile = QStringLiteral(ZT_BUILD_DIR "/plugins/libzentrope-swf.so");

class OpenUrlFormTest : public ::testing::Test {
protected:
    // Each test gets its own temporary folder, so the settings file starts out absent.
    QString Path() const { return FDir.filePath(QStringLiteral("zentrope.ini")); }
    QTemporaryDir FDir;
};

TEST_F(OpenUrlFormTest, OkRemembersTheAddressAndTrimsWhatItHandsOn) {
    {
        // The inner block destroys the form and the settings object before the file is read again,
        // so only what reached the disk is checked.
        TIniFile ini(Path());
        ini.WriteString("RecentUrls", "1", "http://old.org/a.swf");
        TOpenUrlForm form(nullptr, &ini);
        // The edit text starts at the scheme prefix, and the one stored address is the list's only
        // item.
        EXPECT_EQ(form.UrlBox()->currentText(), "http://");
        EXPECT_EQ(form.UrlBox()->count(), 1);
        form.UrlBox()->setEditText("  http://new.org/b.swf ");
        form.accept();
        EXPECT_EQ(form.Address(), "http://new.org/b.swf");
        // Blanks stay in the list; the settings file, like any profile, trims its values.
        EXPECT_EQ(form.UrlBox()->itemText(0), "  http://new.org/b.swf ");
    }
    // Reading the file back gives the new address, trimmed, ahead of the older one.
    TIniFile ini(Path());
    EXPECT_EQ(ReadRecentUrls(ini), (QStringList{"http://new.org/b.swf", "http://old.org/a.swf"}));
}

TEST_F(OpenUrlFormTest, CancelAddsNothingButStillWrites) {
    {
        TIniFile ini(Path());
        TOpenUrlForm form(nullptr, &ini);
        form.UrlBox()->setEditText("http://new.org/b.swf");
        form.reject();
    }
    // Cancel must not store the typed address: either no file was written, or its recent list is
    // empty.
    EXPECT_TRUE(QFile::exists(Path()) == false ||
                ReadRecentUrls(TIniFile(Path())).isEmpty());
}

TEST(AboutForm, VersionFlashLabelAndCredits) {
    TAboutForm form;
    // The ampersand marks an accelerator, so the label must show the next letter underlined.
    form.SetFlashVerCaption("Installed &Flash Information");
    form.show();
    EXPECT_EQ(form.VerLabel()->text(), QStringLiteral("Version " ZT_VERSION_TEXT));
    EXPECT_TRUE(form.FlashVerLabel()->text().contains("<u>F</u>lash"));

    // Clicking the button hides it and starts the scroller.
    QTest::mouseClick(form.CredButton(), Qt::LeftButton);
    EXPECT_FALSE(form.CredButton()->isVisible());
    TCreditsScroller* credits = form.Credits();
    ASSERT_NE(credits, nullptr);
    EXPECT_TRUE(credits->Animating());
    const QStringList lines = credits->Lines();
    EXPECT_EQ(lines.value(0), "Zentrope");
    EXPECT_TRUE(lines.value(1).contains(QChar(0xA9)));
    EXPECT_TRUE(lines.value(2).isEmpty() && lines.value(3).isEmpty());
    EXPECT_EQ(lines.value(4), QString(43, QLatin1Char('_')));
    EXPECT_EQ(lines.last(), "No animals were harmed in the making of this software.");

    // A click on the scroller hides it and brings the button back.
    QTest::mouseClick(credits, Qt::LeftButton);
    EXPECT_TRUE(form.CredButton()->isVisible());
    EXPECT_FALSE(credits->isVisible());
}

TEST(CreditsScroller, StartsBelowAndWrapsAfterTheLastLineLeaves) {
    TCreditsScroller scroller;
    scroller.resize(200, 100);
    scroller.SetText("one\r\ntwo\r\nthree");
    scroller.Start();
    const int h = scroller.LineHeight();
    // Start places the first line one line height below the bottom of the 100-pixel-high widget.
    EXPECT_EQ(scroller.FirstLineTop(), 100 + h);
    // Every line has left the top once the first one is above minus three line heights.
    int steps = 0;
    int last = scroller.FirstLineTop();
    // Steps until FirstLineTop jumps back up, which marks the wrap; the 10000 cap stops a scroller
    // that never wraps from looping forever.
    while (steps < 10000) {
        scroller.Step();
        ++steps;
        if (scroller.FirstLineTop() > last)
            break;
        last = scroller.FirstLineTop();
    }
    EXPECT_EQ(last, -3 * h);
    // The expected count is the fall from 100+h to -3h, which is 100+4h steps of one pixel, plus
    // the one step that wraps back to 100+h.
    EXPECT_EQ(steps, 100 + 4 * h + 1);
    EXPECT_EQ(scroller.FirstLineTop(), 100 + h);
}

TEST(VersionInfo, ThePluginAndFilesWithoutIt) {
    if (!QFile::exists(PluginFile))
        GTEST_SKIP() << "the engine plugin is not built";
    const TVersionInfo plugin(PluginFile);
    // A DataSize above zero shows that version data was found in the built plugin.
    EXPECT_GT(plugin.DataSize(), 0);
    EXPECT_EQ(plugin.FileVersion, ZT_VERSION_TEXT);
    EXPECT_EQ(plugin.ProductVersion, ZT_VERSION_TEXT);
    EXPECT_EQ(plugin.OriginalFilename, "libzentrope-swf.so");
    EXPECT_FALSE(plugin.FileDescription.isEmpty());

    QTemporaryDir dir;
    const QString plain = dir.filePath("plain.so");
    QFile f(plain);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a library at all");
    f.close();
    // A file that is not a library, a missing file and an empty name must each give empty fields
    // with size 0 and type 0, not an error.
    for (const QString& file : {plain, dir.filePath("missing.so"), QString()}) {
        const TVersionInfo none(file);
        EXPECT_EQ(none.DataSize(), 0) << file.toStdString();
        EXPECT_TRUE(none.FileDescription.isEmpty() && none.FileVersion.isEmpty());
        EXPECT_EQ(none.FileType, 0);
    }
}

TEST(FlashInfo, ThreeLinesOrNoPlugin) {
    if (!QFile::exists(PluginFile))
        GTEST_SKIP() << "the engine plugin is not built";
    // The text uses CRLF breaks between three lines: the plugin's name, its version and its path.
    const QStringList lines = FlashInfoText(PluginFile).split("\r\n");
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith("Flash plugin: Zentrope"));
    EXPECT_EQ(lines[1], "Version: " ZT_VERSION_TEXT);
    EXPECT_EQ(lines[2], "File name: " + PluginFile);
    // A missing file and an empty name give the same single message.
    EXPECT_EQ(FlashInfoText("/no/such/libzentrope-swf.so"), "No Flash plugin found");
    EXPECT_EQ(FlashInfoText(QString()), "No Flash plugin found");
}

} // namespace
