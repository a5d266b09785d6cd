// The main window's side of program entries (the executing state, the next entry when the
// program ends) and of the browser cache import commands.

#include "FakeFlash.h"
#include "FreshPlayerState.h"
#include "app/AppState.h"
#include "app/Settings.h"
#include "app/StrUtils.h"
#include "controls/Command.h"
#include "player/PlayerDlg.h"
#include "playlist/PlayListHelper.h"

#include "tests/support/QStringPrinter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDockWidget>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Spins the event loop in slices of at most 50 ms for up to 20 s; done() is asked once more at the
// end so a condition met right at the deadline still counts.
bool RunUntil(const std::function<bool()>& done) {
    QDeadlineTimer limit(20000);
    while (!done() && !limit.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    return done();
}

// The file is truncated if it exists; a failed open aborts only this helper, not the calling test.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Each test gets its own temporary folder and default state, with XDG_CACHE_HOME pointed into that
// folder so the Firefox cache lookup sees only folders the test makes.
class EntriesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        StartFreshPlayerState(FDir);
        // Saved before being replaced so TearDown can put the caller's value back.
        FSavedCache = qgetenv("XDG_CACHE_HOME");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(FDir.filePath("cache")));
        // The factory gives the form a TFakeFlash instead of a real movie control.
        FForm = std::make_unique<TPlayerForm>([](QWidget* p) { return new TFakeFlash(p); });
        FForm->show();
        QApplication::processEvents();
    }
    void TearDown() override {
        // The form is destroyed before the settings file is cleared, so it never outlives the
        // settings it was built with.
        FForm.reset();
        SetSettingsFile(nullptr);
        qputenv("XDG_CACHE_HOME", FSavedCache);
    }
    TCommand* Cmd(const char* name) const { return FForm->Cmd(QString::fromLatin1(name)); }
    TPlayListHelper& List() const { return *FForm->PlayList(); }

    QTemporaryDir FDir;
    QByteArray FSavedCache;
    std::unique_ptr<TPlayerForm> FForm;
};

TEST_F(EntriesTest, ProgramEntryHoldsThePlayerUntilItEnds) {
    // The program ends once the test lets it.
    const QString go = FDir.filePath("go");
    // The script polls every 0.1 s and exits only once the file at go exists.
    const QString program = FDir.filePath("game.sh");
    WriteFile(program,
              "#!/bin/sh\nwhile [ ! -e \"" + QFile::encodeName(go) + "\" ]; do sleep 0.1; done\n");
    // Without the owner execute bit the entry could not be run as a program.
    QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner);
    // A file that begins with FWS is accepted as a movie by the player's check.
    WriteFile(FDir.filePath("a.swf"), "FWS");
    WriteFile(FDir.filePath("b.swf"), "FWS");
    FForm->FAllowExecute = true;
    FForm->FMinimizeOnExec = false;

    // In the middle of the list the next entry follows; as the last entry the player stays.
    for (const bool last : {false, true}) {
        const QString ztr = FDir.filePath("list.ztr");
        // Row 1 is the program entry in both passes; only the first pass has b.swf after it.
        WriteFile(ztr, last ? "a.swf\n[E] game.sh\n" : "a.swf\n[E] game.sh\nb.swf\n");
        // Clears the file left by the previous pass so the script waits again.
        QFile::remove(go);
        ASSERT_TRUE(FForm->OpenFile(ztr, true, false));
        List().SelectItem(1);
        FForm->PlaySelected();
        ASSERT_TRUE(FForm->Executing());
        EXPECT_FALSE(FForm->FIsMovie);
        // Refreshes command states before they are checked.
        FForm->MovieActionListUpdate();
        EXPECT_FALSE(Cmd("PrevCmd")->Enabled());
        EXPECT_FALSE(Cmd("NextCmd")->Enabled());
        EXPECT_FALSE(Cmd("PlayCmd")->Enabled());
        // Double-click and Enter do not play another row meanwhile.
        List().SelectItem(0);
        // Ignored while the program runs, so the current row stays 1.
        FForm->PlaySelected();
        EXPECT_EQ(List().Current(), 1);

        // Lets the script finish; the player notices only through the event loop, hence RunUntil.
        WriteFile(go, "");
        ASSERT_TRUE(RunUntil([&] { return !FForm->Executing(); })) << last;
        // First pass: current becomes 2 and b.swf opens; second pass: current stays 1 and the
        // movie path stays the program's.
        EXPECT_EQ(List().Current(), last ? 1 : 2);
        EXPECT_EQ(FForm->FMoviePath, FDir.filePath(last ? "game.sh" : "b.swf"));
    }
}

// Without FAllowExecute the entry goes through the movie check, which the script's content fails,
// so an error box appears, OpenFile returns false and the script never runs.
TEST_F(EntriesTest, WithoutAllowExecuteAProgramEntryIsOpenedAsAMovie) {
    const QString ran = FDir.filePath("ran");
    const QString program = FDir.filePath("setup.exe");
    WriteFile(program, "#!/bin/sh\ntouch \"" + QFile::encodeName(ran) + "\"\n");
    QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeOwner);
    WriteFile(FDir.filePath("list.ztr"), "[E] setup.exe\n");
    ASSERT_FALSE(FForm->FAllowExecute);
    QString message;
    // The timer fires inside the message box's modal loop; if no box is active at 50 ms, message
    // stays empty and the expectation fails.
    QTimer::singleShot(50, [&message] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            message = box->text();
            box->button(QMessageBox::Ok)->click();
        }
    });
    EXPECT_FALSE(FForm->OpenFile(FDir.filePath("list.ztr"), true, false));
    EXPECT_EQ(message,
              "Cannot open file \"" + program + "\". It seems it is not Macromedia Flash file.");
    EXPECT_TRUE(FForm->FIsMovie);
    EXPECT_FALSE(FForm->Executing());
    // The marker file would exist only if the script had been started.
    EXPECT_FALSE(QFile::exists(ran));
}

TEST_F(EntriesTest, FirefoxCacheCommand) {
    // A file name is set so the import can be shown to keep it.
    List().SetFileName("/keep/list.ztr");
    List().AddPath(FDir.filePath("old.swf"), true);
    QString message;
    QTimer::singleShot(50, [&message] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            message = box->text();
            box->button(QMessageBox::Ok)->click();
        }
    });
    // The fresh cache folder has no Firefox profile yet, so the command only reports and the list
    // keeps its one entry.
    Cmd("FirefoxCacheCmd")->Execute();
    EXPECT_EQ(message, "It seems Firefox not installed, cache folder not found.");
    EXPECT_EQ(List().EntryCount(), 1);

    const QString entries = FDir.filePath("cache") + "/mozilla/firefox/p.default/cache2/entries";
    ASSERT_TRUE(QDir().mkpath(entries));
    // Only the entry starting with CWS is imported; the GIF entry is skipped.
    WriteFile(entries + "/00AA", "CWS compressed");
    WriteFile(entries + "/00BB", "GIF89a");
    // The panel is hidden first so the import can be seen to show it again.
    Cmd("ListCmd")->SetChecked(false);
    FForm->ShowPlaylist(false);
    Cmd("FirefoxCacheCmd")->Execute();
    EXPECT_TRUE(Cmd("ListCmd")->Checked());
    EXPECT_TRUE(FForm->ListPanel->isVisible());
    // The import replaces the entries, old.swf included, but not the playlist file name.
    ASSERT_EQ(List().EntryCount(), 1);
    EXPECT_EQ(List().Entry(0)->Path(), entries + "/00AA");
    EXPECT_EQ(List().FileName(), "/keep/list.ztr");
}

} // namespace
