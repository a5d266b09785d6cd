// The main window's view modes, keys and snapshots: zoom steps and the menus' checks, full
// screen with the playlist and the control strip, always on top, the keys seen before the
// controls, game mode, and snapshots by key, by the menu command and through the save dialog.

#include "FakeFlash.h"
#include "FreshPlayerState.h"

#include "app/AppState.h"
#include "app/Settings.h"
#include "app/StrUtils.h"
#include "controls/Command.h"
#include "controls/ExtPanel.h"
#include "player/PlayerDlg.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDockWidget>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// Answers the next file dialog as soon as it shows; one the answer leaves open is closed after
// a while, so that a wrong answer fails the test rather than hanging it.
void AnswerNextFileDialog(std::function<void(QFileDialog*)> answer, int tries = 250) {
    // Each try waits 20 ms for a modal QFileDialog and, if none is up yet, schedules another
    // single shot instead of looping. The event loop of the code under test keeps running that
    // way, and with the default 250 tries the helper gives up after about five seconds.
    QTimer::singleShot(20, [answer, tries] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            if (tries > 0)
                AnswerNextFileDialog(answer, tries - 1);
            return;
        }
        answer(dialog);
        // The dialog is the timer's context object, so the timer is dropped with the dialog and
        // never fires on a deleted one. If the answer left the dialog showing, reject() lets its
        // blocking exec() return and the test fail on its expectations.
        QTimer::singleShot(2000, dialog, [dialog] {
            if (dialog->isVisible())
                dialog->reject();
        });
    });
}

// Each test gets its own temporary folder for the runtime state. TearDown detaches the settings
// file so that no ini of one test is read by the next.
class ViewModesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FRuntime.isValid());
        StartFreshPlayerState(FRuntime);
    }
    void TearDown() override { SetSettingsFile(nullptr); }

    // The tests that use this call it before MakeForm, because the options they check, such as
    // GameMode or the snapshot settings, are read from the file written here.
    void PutIni(const QByteArray& text) {
        QFile f(FRuntime.filePath("zentrope.ini"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // The factory lambda stores the fake the form creates in FFake, so tests can drive and inspect
    // it. FFake points into the most recently made form only. Passing false skips showing and
    // waiting for exposure, for tests that only touch actions and menus.
    std::unique_ptr<TPlayerForm> MakeForm(bool show = true) {
        auto form = std::make_unique<TPlayerForm>([this](QWidget* parent) {
            FFake = new TFakeFlash(parent);
            return FFake;
        });
        if (show) {
            form->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        }
        return form;
    }
    // A failed ASSERT here returns from this helper only, not from the test. The item's name is
    // streamed into the failure so it shows which action was missing or disabled.
    void Trigger(TPlayerForm& form, const char* item) {
        auto* action = form.findChild<QAction*>(item);
        ASSERT_NE(action, nullptr) << item;
        ASSERT_TRUE(action->isEnabled()) << item;
        action->trigger();
    }
    bool Checked(TPlayerForm& form, const char* item) {
        return form.findChild<QAction*>(item)->isChecked();
    }
    // A key as the window system delivers it: shortcuts first, then the focused control.
    void Key(TPlayerForm& form, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(form.windowHandle(), key, modifiers);
    }
    // A solid 32×16 RGB32 image, so a snapshot read back from disk and converted to RGB32 can be
    // compared pixel for pixel.
    QImage Picture() {
        QImage image(32, 16, QImage::Format_RGB32);
        image.fill(qRgb(200, 40, 60));
        return image;
    }

    QTemporaryDir FRuntime;
    TFakeFlash* FFake = nullptr;
};

// Each factor is relative to the current zoom. N2001's 25 followed by NormalZoomMI's 400 gets back
// to the start (25×400/100 = 100). N501's 50 followed by N2001's 50 compounds to 25, the same as
// N2001 alone. NormalZoomMI at the normal zoom asks for 100, which is no change.
TEST_F(ViewModesTest, ZoomStepsAreRelativeAndALoadStartsAt100) {
    auto form = MakeForm(false);
    const struct {
        const char* item;
        int factor;
    } steps[] = {{"N2001", 25}, {"NormalZoomMI", 400}, {"N501", 50},         {"N2001", 50},
                 {"N501", 200}, {"NormalZoomMI", 200}, {"NormalZoomMI", 100}};
    for (const auto& step : steps)
        Trigger(*form, step.item);
    std::vector<int> expected;
    for (const auto& step : steps)
        expected.push_back(step.factor);
    EXPECT_EQ(FFake->FZoomCalls, expected);

    Trigger(*form, "N2001");
    EXPECT_TRUE(Checked(*form, "N2001"));
    form->FMoviePath = FRuntime.filePath("a.swf");
    // Ready state 4 with a movie path counts as a load. It moves the check back to NormalZoomMI
    // and resets the base, so N501 afterwards asks for 50 again rather than a factor relative to
    // the earlier 25.
    form->SFlashReadyStateChange(4);
    EXPECT_TRUE(Checked(*form, "NormalZoomMI"));
    FFake->FZoomCalls.clear();
    Trigger(*form, "N501");
    EXPECT_EQ(FFake->FZoomCalls, std::vector<int>{50});
}

TEST_F(ViewModesTest, QualityAndScaleItemsSetAndShowTheControl) {
    auto form = MakeForm(false);
    const struct {
        const char* item;
        const char* quality;
    } set[] = {{"LowMI", "Low"}, {"MedMI", "Medium"}, {"HighMI", "High"}};
    for (const auto& r : set) {
        Trigger(*form, r.item);
        EXPECT_EQ(FFake->Quality2(), r.quality) << r.item;
    }
    const struct {
        const char* reported;
        const char* checked;
    } shown[] = {{"low", "LowMI"},   {"MEDIUM", "MedMI"}, {"high", "HighMI"},
                 {"HIGH", "HighMI"}, {"Best", "HighMI"},  {"", "HighMI"}};
    // Emitting aboutToShow runs the menu's handler, which reads the control's quality and checks
    // exactly one item. Per these rows, the case of the string does not matter, and any other
    // value, such as "Best" or empty, checks HighMI.
    for (const auto& r : shown) {
        FFake->FQuality = r.reported;
        emit form->findChild<QMenu*>("QualityMI")->aboutToShow();
        for (const char* item : {"LowMI", "MedMI", "HighMI"})
            EXPECT_EQ(Checked(*form, item), qstrcmp(item, r.checked) == 0)
                << r.reported << " " << item;
    }

    // The index in this array is the scale mode each item sets, 0 to 3.
    const char* scaleItems[] = {"ShowAllMI", "NoborderMI", "ExactFitMI", "NoscaleMI"};
    for (int tag = 0; tag < 4; ++tag) {
        Trigger(*form, scaleItems[tag]);
        EXPECT_EQ(FFake->ScaleMode(), tag);
    }
    // For modes outside 0 to 3, such as 4 and -1, every item must end up unchecked.
    for (int mode : {2, 0, 4, -1, 3}) {
        FFake->FScaleMode = mode;
        emit form->findChild<QMenu*>("ViewMI")->aboutToShow();
        for (int tag = 0; tag < 4; ++tag)
            EXPECT_EQ(Checked(*form, scaleItems[tag]), tag == mode) << mode << " " << tag;
    }
    // "Playlist layout" only while the playlist is shown.
    auto* layout = form->findChild<QMenu*>("ListLayoutMI")->menuAction();
    // The layout submenu's enabled state follows ListCmd's check each time the View menu is about
    // to show.
    for (bool shown : {true, false}) {
        form->Cmd("ListCmd")->SetChecked(shown);
        emit form->findChild<QMenu*>("ViewMI")->aboutToShow();
        EXPECT_EQ(layout->isEnabled(), shown);
    }
}

TEST_F(ViewModesTest, FullScreenHidesAndRestoresBoundsAndPlaylist) {
    const struct {
        bool shownBefore;
        bool openedDuring;
        bool shownAfter;
    } rows[] = {{true, false, true}, {false, true, true}, {false, false, false}};
    // The rows cover three cases. A list shown before full screen comes back. A list opened while
    // full screen shows on leaving. A list hidden throughout stays hidden.
    for (const auto& r : rows) {
        auto form = MakeForm();
        form->setGeometry(130, 90, 610, 430);
        // Setting the opposite check and then executing toggles the list into the row's state
        // through the command's own handler, not by the flag alone.
        form->Cmd("ListCmd")->SetChecked(!r.shownBefore);
        form->Cmd("ListCmd")->Execute();
        const QRect before = form->geometry();

        form->Cmd("FullScreenCmd")->Execute();
        EXPECT_TRUE(form->FFullScreen);
        EXPECT_TRUE(form->isFullScreen());
        EXPECT_FALSE(form->menuBar()->isVisible());
        EXPECT_FALSE(form->BottomPanel->isVisible());
        EXPECT_FALSE(form->ToolBar->isVisible());
        EXPECT_FALSE(form->Trackbar->isVisible());
        EXPECT_TRUE(form->ControlPanel->isVisible());
        // In full screen the control strip stays as a band 5 pixels high at the bottom; the next
        // test hovers it to bring the bars back.
        EXPECT_EQ(form->ControlPanel->height(), 5);
        EXPECT_FALSE(form->ListPanel->isVisible());
        // The windowed geometry is captured on entry. Leaving full screen must restore it exactly
        // (see the geometry check below).
        EXPECT_EQ(form->FSavedBounds, before);
        // Executing ListCmd while full screen must not show the panel at once. The request takes
        // effect on leaving, as the second row expects.
        if (r.openedDuring)
            form->Cmd("ListCmd")->Execute();

        form->Cmd("FullScreenCmd")->Execute();
        EXPECT_FALSE(form->FFullScreen);
        EXPECT_FALSE(form->isFullScreen());
        EXPECT_EQ(form->geometry(), before);
        EXPECT_TRUE(form->menuBar()->isVisible());
        EXPECT_TRUE(form->BottomPanel->isVisible());
        EXPECT_TRUE(form->ToolBar->isVisible());
        EXPECT_FALSE(form->ControlPanel->isVisible());
        EXPECT_EQ(form->ListPanel->isVisible(), r.shownAfter) << r.shownBefore << r.openedDuring;
        EXPECT_EQ(form->Cmd("ListCmd")->Checked(), r.shownAfter);
    }
}

TEST_F(ViewModesTest, ControlStripShowsTheBarsAndTheMovieHidesThem) {
    auto form = MakeForm();
    // Windowed, entering the movie changes nothing.
    FFake->OnMouseEnter();
    EXPECT_TRUE(form->ToolBar->isVisible());
    form->Cmd("FullScreenCmd")->Execute();
    // The strip must be a TExtPanel, because the test calls its OnMouseEnter directly to stand in
    // for the pointer reaching the bottom band.
    auto* strip = qobject_cast<TExtPanel*>(form->ControlPanel);
    ASSERT_NE(strip, nullptr);
    strip->OnMouseEnter(strip);
    EXPECT_TRUE(form->ToolBar->isVisible());
    EXPECT_TRUE(form->Trackbar->isVisible());
    EXPECT_FALSE(form->BottomPanel->isVisible());
    // The bars sit right above the strip, the slider above the tool bar.
    EXPECT_LT(form->Trackbar->geometry().top(), form->ToolBar->geometry().top());
    // Moving back onto the movie hides both bars again. BottomPanel stays hidden throughout full
    // screen either way.
    FFake->OnMouseEnter();
    EXPECT_FALSE(form->ToolBar->isVisible());
    EXPECT_FALSE(form->Trackbar->isVisible());
}

TEST_F(ViewModesTest, AlwaysOnTopTogglesTheHintInPlace) {
    auto form = MakeForm();
    const QRect before = form->geometry();
    for (bool onTop : {true, false}) {
        form->Cmd("AlwaysOnTopCmd")->Execute();
        EXPECT_EQ(form->Cmd("AlwaysOnTopCmd")->Checked(), onTop);
        EXPECT_EQ(bool(form->windowFlags() & Qt::WindowStaysOnTopHint), onTop);
        EXPECT_EQ(bool(form->windowHandle()->flags() & Qt::WindowStaysOnTopHint), onTop);
        // In Qt, setWindowFlags on a shown widget hides it. These checks therefore require the
        // form to be visible again, at the same place, after every toggle.
        EXPECT_TRUE(form->isVisible());
        EXPECT_EQ(form->geometry(), before);
    }
}

TEST_F(ViewModesTest, KeysBeforeTheControls) {
    auto form = MakeForm();
    // Esc while windowed: nothing.
    Key(*form, Qt::Key_Escape);
    EXPECT_FALSE(form->FFullScreen);
    // Shift+F11 enters full screen just as plain F11 does later. Esc only ever leaves it.
    Key(*form, Qt::Key_F11, Qt::ShiftModifier);
    EXPECT_TRUE(form->FFullScreen);
    // Alt twice: the bars come, then go.
    Key(*form, Qt::Key_Alt);
    EXPECT_TRUE(form->ToolBar->isVisible());
    Key(*form, Qt::Key_Alt);
    EXPECT_FALSE(form->ToolBar->isVisible());
    Key(*form, Qt::Key_Escape);
    EXPECT_FALSE(form->FFullScreen);
    Key(*form, Qt::Key_F11);
    EXPECT_TRUE(form->FFullScreen);
    Key(*form, Qt::Key_F11);
    EXPECT_FALSE(form->FFullScreen);

    // Keypad 5 plays, once a movie is there to play. The fake never plays by itself, so the
    // periodic update must not see it meanwhile.
    form->findChild<QTimer*>("UpdateTimer")->stop();
    form->FMoviePath = FRuntime.filePath("a.swf");
    form->EnablePlayback(true);
    // Ctrl with keypad 5 is the chord tested. It acts only after EnablePlayback(true), and playing
    // is observed through the status text becoming FPlayingText.
    Key(*form, Qt::Key_5, Qt::KeypadModifier | Qt::ControlModifier);
    EXPECT_EQ(form->FStatusText, form->FPlayingText);
}

TEST_F(ViewModesTest, GameModeFreesNineShortcutsAndGivesThemBack) {
    const char* freed[] = {"PrevCmd",     "NextCmd",      "BackwardCmd",
                           "ForwardCmd",  "PlayPauseCmd", "Backward1Cmd",
                           "Forward1Cmd", "VolUpCmd",     "VolDownCmd"};
    for (bool onAtStart : {false, true}) {
        PutIni(onAtStart ? "[Options]\nGameMode=1\n" : "");
        auto form = MakeForm();
        // The table pairs each freed command with its design shortcut, in the order of the freed
        // array.
        ASSERT_EQ(form->FGameModeTable.size(), 9u);
        for (size_t i = 0; i < 9; ++i)
            EXPECT_EQ(form->FGameModeTable[i].first, form->Cmd(freed[i]));
        // Index 4 is PlayPauseCmd. Its stored key must be 32 even when game mode starts on from
        // the ini, so the table cannot be taken from shortcuts that were already cleared.
        EXPECT_EQ(form->FGameModeTable[4].second, 32); // the design's Space, also when on at start
        if (!onAtStart)
            form->Cmd("GameModeCmd")->Execute();
        EXPECT_TRUE(form->Cmd("GameModeCmd")->Checked());
        for (const char* name : freed)
            EXPECT_EQ(form->Cmd(name)->ShortCut(), 0) << name;
        // These four keep their keys; GameModeCmd's is what lets Alt+G below switch game mode off
        // again.
        for (const char* name : {"GameModeCmd", "FullScreenCmd", "MuteCmd", "SnapshotCmd"})
            EXPECT_NE(form->Cmd(name)->ShortCut(), 0) << name;

        // Space now goes to the movie: the player neither plays nor pauses.
        form->findChild<QTimer*>("UpdateTimer")->stop();
        form->FMoviePath = FRuntime.filePath("a.swf");
        form->EnablePlayback(true);
        // The status is forced to paused first. A Space reaching the player would switch it to
        // FPlayingText, so an unchanged status proves the key went past the player.
        form->SetStatus(form->FPausedText);
        Key(*form, Qt::Key_Space);
        EXPECT_EQ(form->FStatusText, form->FPausedText);

        Key(*form, Qt::Key_G, Qt::AltModifier);
        EXPECT_FALSE(form->Cmd("GameModeCmd")->Checked());
        // After Alt+G, every command gets back exactly the key recorded in the table. Space then
        // plays again.
        for (const auto& [command, shortCut] : form->FGameModeTable)
            EXPECT_EQ(command->ShortCut(), shortCut) << command->objectName().toStdString();
        EXPECT_EQ(form->Cmd("PlayPauseCmd")->ShortCut(), 32);
        Key(*form, Qt::Key_Space);
        EXPECT_EQ(form->FStatusText, form->FPlayingText);
    }
}

TEST_F(ViewModesTest, SnapshotKeyTakesThePictureAtOnce) {
    const QString folder = FRuntime.filePath("shots/deeper");
    // SnapAsk=0 means no dialog is shown. The folder is two levels deep and does not exist yet, so
    // the save must create it. The expected path shows that format 0 writes a .bmp named as the
    // movie's base name, a hyphen and the frame.
    PutIni(("[Options]\nSnapAsk=0\nSnapFormat=0\nSnapFolder=" + folder + "\n").toUtf8());
    auto form = MakeForm();
    FFake->FPicture = Picture();
    form->FMoviePath = "/movies/intro.swf";
    const struct {
        Qt::KeyboardModifiers modifiers;
        int frame;
    } rows[] = {{Qt::AltModifier, 41},
                {Qt::AltModifier | Qt::ShiftModifier, 42},
                {Qt::AltModifier | Qt::ControlModifier, 43}};
    // Alt+S with Shift or Ctrl added also snaps. Each row uses its own frame, so every press must
    // produce its own file.
    for (const auto& r : rows) {
        FFake->FFrame = r.frame;
        Key(*form, Qt::Key_S, r.modifiers);
        const QString path = folder + QStringLiteral("/intro-%1.bmp").arg(r.frame);
        // Written before any timer could run, and the delayed command was never started.
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
        EXPECT_FALSE(form->SnapTimer->isActive());
        EXPECT_EQ(QImage(path).convertToFormat(QImage::Format_RGB32), Picture());
    }
}

TEST_F(ViewModesTest, MenuCommandTwiceGivesOneSnapshot) {
    // No SnapFormat is given here. The expected "-5.jpg" shows a .jpg and, with no movie path, an
    // empty base name.
    const QString folder = FRuntime.filePath("shots");
    PutIni(("[Options]\nSnapAsk=0\nSnapFolder=" + folder + "\n").toUtf8());
    auto form = MakeForm();
    FFake->FPicture = Picture();
    form->Cmd("SnapshotCmd")->Execute();
    FFake->FFrame = 5;
    form->Cmd("SnapshotCmd")->Execute();
    // The menu command goes through SnapTimer rather than saving at once, so nothing exists yet.
    // The frame set between the two Executes ends up in the name, so the frame is read when the
    // delayed snap runs.
    EXPECT_FALSE(QFileInfo::exists(folder));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(folder + "/-5.jpg"), 5000);
    // The extra wait gives a second delayed snap time to write, so the listing proves the two
    // Executes produced one file only.
    QTest::qWait(700);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList{"-5.jpg"});
    EXPECT_FALSE(form->SnapTimer->isActive());
}

TEST_F(ViewModesTest, SnapshotErrorsAndTheSaveDialog) {
    auto form = MakeForm();
    FFake->FPicture = Picture();
    form->FMoviePath = "/movies/intro.swf";
    FFake->FFrame = 3;
    form->FSnapAsk = false;
    form->FSnapFolder.clear();
    // With SnapAsk off and no folder, TakeSnapshot throws a std::exception carrying this message
    // out to the caller.
    try {
        form->TakeSnapshot();
        ADD_FAILURE() << "no error for an empty folder";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Unable to create directory");
    }
    // A format without a writer saves nothing and asks nothing.
    form->FSnapAsk = true;
    // No answerer is scheduled at this point, so a file dialog here would block the test.
    // Returning shows that nothing was asked.
    form->FSnapFormat = 2;
    form->TakeSnapshot();

    form->FSnapFormat = 1;
    const QString chosen = FRuntime.filePath("chosen.jpg");
    // Rejecting must leave no file, while accepting writes to the typed path. Both times the
    // offered name is the base name, frame 3 and format 1's .jpg.
    for (bool accept : {false, true}) {
        QString offered;
        // The answerer must be scheduled before TakeSnapshot, because the dialog's exec blocks.
        // Its timer then runs inside the dialog's own event loop.
        AnswerNextFileDialog([&](QFileDialog* dialog) {
            offered = QFileInfo(dialog->selectedFiles().value(0)).fileName();
            if (!accept) {
                dialog->reject();
                return;
            }
            // Typed in, as a user does: selectFile() leaves a focused name field alone.
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(name, nullptr);
            name->setText(chosen);
            static_cast<QDialog*>(dialog)->accept(); // as the Save button does
        });
        form->TakeSnapshot();
        EXPECT_EQ(offered, "intro-3.jpg");
        EXPECT_EQ(QFileInfo::exists(chosen), accept);
    }
}

} // namespace
