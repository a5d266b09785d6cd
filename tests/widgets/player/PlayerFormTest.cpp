/*
 * Tests the main player window on its own, with a fake control from TFakeFlash and a fresh runtime
 * folder and settings per test. The tests check the command table, the layout, how EnablePlayback
 * switches commands, the statistics toggle, the status line, the extraction of the idle movie, the
 * missing-plugin path, handler errors, ini round trips and command-line opening. Settings are read
 * while the form is built, so PutIni and SetCommandLineParams must come before MakeForm.
 * BoxAnswerer answers the modal boxes that appear during a call, from timer ticks that run inside
 * the boxes' own event loops.
 */
#include "FakeFlash.h"
#include "FreshPlayerState.h"

#include "app/AppState.h"
#include "app/Settings.h"
#include "app/StrUtils.h"
#include "controls/Command.h"
#include "i18n/TranslateComponent.h"
#include "player/PlayerDlg.h"
#include "playlist/PlayListHelper.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

class PlayerFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FRuntime.isValid());
        StartFreshPlayerState(FRuntime);
    }
    // Clears the settings file that StartFreshPlayerState or a test installed.
    void TearDown() override { SetSettingsFile(nullptr); }

    // SettingsRoundTrip writes this file and the form reads it, so it is the form's settings file
    // in the runtime folder.
    QString IniPath() const { return FRuntime.filePath("zentrope.ini"); }
    void PutIni(const QByteArray& text) {
        QFile f(IniPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // FFake follows the newest control the form creates.
    std::unique_ptr<TPlayerForm> MakeForm() {
        return std::make_unique<TPlayerForm>([this](QWidget* parent) {
            FFake = new TFakeFlash(parent);
            return FFake;
        });
    }

    QTemporaryDir FRuntime;
    TFakeFlash* FFake = nullptr;
};

// Answers the next message boxes in turn, recording their texts and titles.
class BoxAnswerer {
public:
    // Polling starts at construction, so the answerer must be built before the code that shows
    // boxes. MissingPluginShowsBothMessagesAndStops builds it before the form.
    explicit BoxAnswerer(std::vector<QMessageBox::StandardButton> answers)
        : FAnswers(std::move(answers)) {
        Poll();
    }
    QStringList Texts, Titles;
    std::vector<QMessageBox::Icon> Icons;
    std::vector<QMessageBox::StandardButtons> Buttons;

private:
    void Poll() {
        // Captures this, not a shared state, so every tick reads the answerer's own fields.
        QTimer::singleShot(10, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                Texts << box->text();
                Titles << box->windowTitle();
                Icons.push_back(box->icon());
                Buttons.push_back(box->standardButtons());
                // Answers are taken in turn; with {No, Ok} the first box gets No and the second
                // gets Ok. The modulo keeps the index inside the list.
                box->button(FAnswers[FNext++ % FAnswers.size()])->click();
            }
            // Polling stops once as many boxes have been answered as there are answers; until then
            // it re-arms every 10 ms.
            if (FNext < FAnswers.size())
                Poll();
        });
    }
    std::vector<QMessageBox::StandardButton> FAnswers;
    size_t FNext = 0;
};

TEST_F(PlayerFormTest, EveryCommandWithItsCaptionAndShortcut) {
    struct Row {
        const char* name;
        const char* caption;
        int shortCut;
        bool toggles;
    };
    // shortCut is the integer form of each key sequence, checked as it stands; OpenCmd's value is
    // tied to Ctrl+O by the last check. toggles is the command's AutoCheck.
    const Row rows[] = {
        {"OpenCmd", "Open", 16463, false},
        {"OpenUrlCmd", "Open from web", 24655, false},
        {"SaveAsCmd", "Save &As...", 0, false},
        {"CloseCmd", "Close", 0, false},
        {"IECacheCmd", "&Internet Explorer", 0, false},
        {"FirefoxCacheCmd", "Mozilla &Firefox", 0, false},
        {"OperaCacheCmd", "&Opera", 0, false},
        {"SnapshotCmd", "Take a snapshot", 32851, false},
        {"ExportVideoCmd", "Export video...", 0, false},
        {"SetAsScreenSaverCmd", "Set as screen saver", 0, false},
        {"FullScreenCmd", "&Full screen", 32781, false},
        {"AlwaysOnTopCmd", "Always on Top", 16468, true},
        {"OptionsCmd", "Options...", 0, false},
        {"ListCmd", "Playlist &editor", 32837, true},
        {"PlayCmd", "&Play", 0, true},
        {"PauseCmd", "P&ause", 0, true},
        {"StopCmd", "&Stop", 190, false},
        {"PlayPauseCmd", "&Play/Pause", 32, false},
        {"PrevCmd", "Previous movie", 16421, false},
        {"NextCmd", "Next movie", 16423, false},
        {"Backward1Cmd", "Rewind 1 frame", 32805, false},
        {"Forward1Cmd", "Forward 1 frame", 32807, false},
        {"BackwardCmd", "Rewind 20 frames", 37, false},
        {"ForwardCmd", "Forward 20 frames", 39, false},
        {"GameModeCmd", "Game mode", 32839, true},
        {"RepeatCmd", "&Repeat", 0, true},
        {"VolUpCmd", "Up", 16422, false},
        {"VolDownCmd", "Down", 16424, false},
        {"MuteCmd", "Mute", 16461, true},
        {"HelpCmd", "Online &help", 112, false},
        {"FlashInfoCmd", "Installed &Flash Information", 32880, false},
        {"AboutCmd", "&About Zentrope...", 16496, false},
        {"AddToListCmd", "&Add to list", 45, false},
        {"DelFromList", "&Delete from list", 46, false},
        {"OpenListCmd", "&Open playlist...", 0, false},
        {"SaveListCmd", "&Save playlist", 0, false},
        {"SaveAsListCmd", "Save playlist as...", 0, false},
        {"EntryCmd", "Playlist &entry", 0, false},
        {"StatisticsCmd", "Statistics", 24659, true},
    };
    auto form = MakeForm();
    // The table must list every command the form owns, no more and no fewer.
    ASSERT_EQ(form->Commands()->Commands().size(), std::size(rows));
    for (const Row& r : rows) {
        TCommand* c = form->Cmd(r.name);
        ASSERT_NE(c, nullptr) << r.name;
        EXPECT_EQ(c->Caption(), r.caption) << r.name;
        EXPECT_EQ(c->ShortCut(), r.shortCut) << r.name;
        EXPECT_EQ(c->AutoCheck(), r.toggles) << r.name;
        // Commands without their handler yet never look usable.
        if (!c->HasHandler()) {
            EXPECT_FALSE(c->Enabled()) << r.name;
        }
    }
    // Stop and Play share a group index.
    EXPECT_EQ(form->Cmd("StopCmd")->GroupIndex(), form->Cmd("PlayCmd")->GroupIndex());
    EXPECT_EQ(form->Cmd("SaveAsCmd")->Hint(), "Save As...");
    EXPECT_EQ(form->Cmd("OpenCmd")->Action()->shortcut(), QKeySequence("Ctrl+O"));
}

TEST_F(PlayerFormTest, LayoutNamesAndCaption) {
    auto form = MakeForm();
    EXPECT_EQ(form->objectName(), "PlayerForm");
    EXPECT_EQ(form->windowTitle(), "Zentrope 1.5");
    // Each name must belong to some child object; only existence is checked.
    for (const char* name : {"FlashPanel",       "Trackbar",        "ToolBar",      "BottomPanel",
                             "StatusLabel",      "FrameLabel",      "TotalLabel",   "ControlPanel",
                             "sepPanel",         "MuteButton",      "VolumeBar",    "ListPanel",
                             "ListCaptionPanel", "CloseInfoButton", "PlayListView", "MainMenu",
                             "FileMI",           "ViewMI",          "MovieMI",      "HelpMI",
                             "ExitMI",           "RecentMI",        "QualityMI",    "ZoomMI",
                             "ListLayoutMI",     "VisitSiteMI",     "CheckUpMI",    "Lang"})
        EXPECT_NE(form->findChild<QObject*>(name), nullptr) << name;
    // Export comes right after the snapshot on the File menu.
    const QList<QAction*> file = form->findChild<QMenu*>("FileMI")->actions();
    EXPECT_EQ(file.indexOf(form->Cmd("ExportVideoCmd")->Action()),
              file.indexOf(form->Cmd("SnapshotCmd")->Action()) + 1);
    // Fixed heights of the slider and the bottom panel.
    EXPECT_EQ(form->Trackbar->height(), 27);
    EXPECT_EQ(form->BottomPanel->height(), 29);
    EXPECT_EQ(form->FrameLabel->text(), "1");
    // With no movie loaded the counters show 1 and / 100.
    EXPECT_EQ(form->TotalLabel->text(), "/ 100");
    EXPECT_EQ(form->FPlayingText, "Playing");
    EXPECT_EQ(form->FStoppedText, "Stopped");
    EXPECT_EQ(FFake->BackgroundColor(), -1);
    EXPECT_EQ(TranslateString("PausedState"), "Paused");
}

TEST_F(PlayerFormTest, EnablePlaybackSwitchesSliderCommandsAndCounters) {
    auto form = MakeForm();
    form->show();
    const char* playback[] = {"CloseCmd",     "PlayCmd",       "PauseCmd", "StopCmd",
                              "PlayPauseCmd", "ExportVideoCmd"};
    // true, false, true covers enabling, disabling and enabling again. FTotalFrames is set to 77
    // on each pass because disabling resets it to 0.
    for (bool value : {true, false, true}) {
        form->FTotalFrames = 77;
        form->EnablePlayback(value);
        EXPECT_EQ(form->Trackbar->isEnabled(), value);
        for (const char* name : playback)
            EXPECT_EQ(form->Cmd(name)->Enabled(), value) << name << " " << value;
        EXPECT_EQ(form->FrameLabel->isVisible(), value);
        EXPECT_EQ(form->TotalLabel->isVisible(), value);
        EXPECT_EQ(form->FTotalFrames, value ? 77 : 0);
        // Commands outside playback keep their state.
        EXPECT_FALSE(form->Cmd("NextCmd")->Enabled());
    }
}

// View > Statistics (Ctrl+Shift+S) turns the control's overlay on and off.
TEST_F(PlayerFormTest, StatisticsToggleTheControlsOverlay) {
    auto form = MakeForm();
    QMenu* view = form->findChild<QMenu*>("ViewMI");
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->actions().contains(form->Cmd("StatisticsCmd")->Action()));
    EXPECT_EQ(form->Cmd("StatisticsCmd")->Action()->shortcut(), QKeySequence("Ctrl+Shift+S"));
    // The first Execute turns the overlay on and the second turns it off.
    for (bool shown : {true, false}) {
        form->Cmd("StatisticsCmd")->Execute();
        EXPECT_EQ(FFake->StatisticsShown(), shown);
    }
}

TEST_F(PlayerFormTest, StatusLine) {
    auto form = MakeForm();
    form->SetStatus("Opening movie \"a.swf\"..");
    // The shown text gets two leading spaces.
    EXPECT_EQ(form->StatusText(), "  Opening movie \"a.swf\"..");
    FFake->OnProgress(45);
    // Progress from the control is appended after a space to the current text.
    EXPECT_EQ(form->StatusText(), "  Opening movie \"a.swf\".. 45");
    form->SetStatus("Paused");
    // FStatusText keeps the text without the leading spaces.
    EXPECT_EQ(form->FStatusText, "Paused");
}

TEST_F(PlayerFormTest, IdleMovieIsExtractedOnceAndShown) {
    auto form = MakeForm();
    form->show();
    // The idle movie lives in __ztr__ inside the runtime folder.
    const QString path = FRuntime.filePath("__ztr__/player.swf");
    EXPECT_EQ(FFake->Movie(), path);
    EXPECT_TRUE(FFake->FBGColorSet); // the movie's own colour while BackgroundColor is -1
    QFile logo(path), resource(":/LOGO");
    ASSERT_TRUE(logo.open(QIODevice::ReadOnly));
    ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
    EXPECT_TRUE(logo.readAll().startsWith("FWS"));
    EXPECT_EQ(AppState().ApplicationTitle, "Zentrope 1.5");
    logo.close();

    // A player.swf already there (from another player) is used as it is.
    QFile other(path);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly | QIODevice::Truncate));
    other.write("FWS other");
    other.close();
    // Calling it again returns the same path without rewriting the file.
    EXPECT_EQ(form->ExtractLogoMovie(), path);
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    EXPECT_EQ(other.readAll(), "FWS other");
    other.close();

    form.reset(); // destruction removes the temporary folder
    EXPECT_FALSE(QFileInfo::exists(FRuntime.filePath("__ztr__")));
}

// A symlink stands where __ztr__ would be created. The form shows no idle movie, and destroying it
// must not delete through the link: the marker file survives.
TEST_F(PlayerFormTest, IdleMovieRefusesAPlantedLink) {
    QTemporaryDir elsewhere;
    ASSERT_TRUE(QFile::link(elsewhere.path(), FRuntime.filePath("__ztr__")));
    auto form = MakeForm();
    form->show();
    EXPECT_TRUE(FFake->Movie().isEmpty());
    EXPECT_EQ(form->windowTitle(), "Zentrope 1.5");
    QFile marker(elsewhere.filePath("keep"));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.close();
    form.reset();
    EXPECT_TRUE(QFileInfo::exists(elsewhere.filePath("keep")));
}

TEST_F(PlayerFormTest, MissingPluginShowsBothMessagesAndStops) {
    BoxAnswerer answers({QMessageBox::No, QMessageBox::Ok});
    // The factory returns no control, which starts the missing-plugin path. No is the answer to
    // the download offer, and Ok closes the final notice.
    TPlayerForm form([](QWidget*) { return nullptr; });
    EXPECT_TRUE(form.PluginMissing());
    ASSERT_EQ(answers.Texts.size(), 2);
    EXPECT_EQ(answers.Texts[0], "Zentrope requires Macromedia Flash Player plugin, which is not "
                                "found at this system. Go to the Macromedia site to download and "
                                "install plugin?");
    EXPECT_EQ(answers.Buttons[0], QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(answers.Icons[0], QMessageBox::Critical);
    EXPECT_EQ(answers.Texts[1], "Macromedia Flash Player plugin required for running this "
                                "software. Install it first. Program will be terminated now.");
    EXPECT_EQ(answers.Buttons[1], QMessageBox::Ok);
    EXPECT_EQ(answers.Titles[1], "Zentrope");
    // Nothing is saved and nothing else of the creation ran.
    EXPECT_FALSE(QFileInfo::exists(IniPath()));
}

TEST_F(PlayerFormTest, HandlerExceptionShowsErrorBox) {
    auto form = MakeForm();
    // Any exception thrown from a command handler is caught and shown in a critical box titled
    // with the application title.
    form->Cmd("ListCmd")->SetHandler([] { throw std::runtime_error("Unable to write to x"); });
    BoxAnswerer answers({QMessageBox::Ok});
    form->Cmd("ListCmd")->Execute();
    ASSERT_EQ(answers.Texts.size(), 1);
    EXPECT_EQ(answers.Texts[0], "Unable to write to x");
    EXPECT_EQ(answers.Titles[0], AppState().ApplicationTitle);
    EXPECT_EQ(answers.Icons[0], QMessageBox::Critical);
}

TEST_F(PlayerFormTest, SettingsRoundTrip) {
    // BackColor uses a $ hex prefix (0xFF00, 65280) and MinMovieLengthForAutoNext a 0x prefix
    // (16). The quotes around SnapFolder are dropped on reading.
    PutIni("[Options]\n"
           "OnTop=1\nRepeat=0\nGameMode=1\nShowList=0\nMute=1\nDock=0\nListWidth=300\n"
           "FloatX=5\nSnapFormat=0\nSnapFolder=\"/home/u/my snaps\"\nSnapAsk=0\n"
           "Quality2=Low\nScaleMode=2\nBackColor=$FF00\nOpenInNewPlayer=1\n"
           "AllowExecute=1\nMinMovieLengthForAutoNext=0x10\n"
           "[PlayerForm]\nW=700\nH=500\nT=30\nL=40\n");
    auto form = MakeForm();
    EXPECT_TRUE(form->Cmd("AlwaysOnTopCmd")->Checked());
    EXPECT_FALSE(form->Cmd("RepeatCmd")->Checked());
    EXPECT_TRUE(form->Cmd("GameModeCmd")->Checked());
    EXPECT_FALSE(form->Cmd("ListCmd")->Checked());
    EXPECT_TRUE(form->Cmd("MuteCmd")->Checked());
    EXPECT_EQ(FFake->Quality2(), "Low");
    EXPECT_EQ(FFake->ScaleMode(), 2);
    EXPECT_EQ(FFake->BackgroundColor(), 0xFF00);
    EXPECT_EQ(form->FSnapFolder, "/home/u/my snaps");
    EXPECT_EQ(form->FMinLengthForAutoNext, 16);
    EXPECT_TRUE(form->FAllowExecute);
    EXPECT_TRUE(AppState().OpenInNewPlayer);
    EXPECT_EQ(form->size(), QSize(700, 500));

    // BackColor is written back in decimal as 65280. MinMovieLengthForAutoNext is not written, so
    // the user's "0x10" stays.
    form->SaveSettings();
    TIniFile ini(IniPath());
    const std::pair<const char*, const char*> expected[] = {
        {"OnTop", "1"},           {"Repeat", "0"},     {"GameMode", "1"},
        {"ShowList", "0"},        {"Mute", "1"},       {"Dock", "0"},
        {"ListWidth", "300"},     {"SnapFormat", "0"}, {"SnapAsk", "0"},
        {"Quality2", "Low"},      {"ScaleMode", "2"},  {"BackColor", "65280"},
        {"OpenInNewPlayer", "1"}, {"FullScreen", "0"}, {"SnapFolder", "/home/u/my snaps"},
    };
    for (const auto& [key, value] : expected)
        EXPECT_EQ(ini.ReadString("Options", key, "?"), value) << key;
    // Keys the program never writes stay as the user wrote them.
    EXPECT_EQ(ini.ReadString("Options", "MinMovieLengthForAutoNext", ""), "0x10");
    EXPECT_EQ(ini.ReadInteger("PlayerForm", "W", 0), 700);
    // A normal window writes window state 0.
    EXPECT_EQ(ini.ReadInteger("PlayerForm", "WS", -1), 0);
}

TEST_F(PlayerFormTest, FullScreenSwitchLeavesLayoutKeysAlone) {
    // With -f on the command line, the layout keys stay as they were and FullScreen is not
    // written, even after the user shows the playlist.
    PutIni("[Options]\nShowList=0\nDock=0\nListWidth=300\n");
    SetCommandLineParams({"-f"});
    auto form = MakeForm();
    form->Cmd("ListCmd")->Execute(); // the user shows the playlist
    form->SaveSettings();
    TIniFile ini(IniPath());
    EXPECT_EQ(ini.ReadString("Options", "ShowList", ""), "0");
    EXPECT_FALSE(ini.ValueExists("Options", "FullScreen"));
    EXPECT_EQ(ini.ReadString("Options", "Mute", ""), "0"); // the rest is written
}

TEST_F(PlayerFormTest, MaximisedWindowKeepsEarlierSize) {
    PutIni("[PlayerForm]\nW=640\nH=480\nT=10\nL=20\n");
    auto form = MakeForm();
    form->show();
    // Maximised, the form writes window state 2 and keeps the earlier 640 × 480 as W and H. The
    // test is skipped where the platform does not maximise.
    form->showMaximized();
    QApplication::processEvents();
    if (!form->isMaximized())
        GTEST_SKIP() << "the platform does not maximise";
    form->SaveSettings();
    TIniFile ini(IniPath());
    EXPECT_EQ(ini.ReadInteger("PlayerForm", "WS", -1), 2);
    EXPECT_EQ(ini.ReadInteger("PlayerForm", "W", 0), 640);
    EXPECT_EQ(ini.ReadInteger("PlayerForm", "H", 0), 480);
}

TEST_F(PlayerFormTest, CloseSavesEvenWhenTheFileRefuses) {
    // The settings file sits in a folder that does not exist, so saving it fails; closing must
    // still be accepted.
    SetSettingsFile(std::make_unique<TIniFile>(FRuntime.filePath("missing/zentrope.ini")));
    auto form = MakeForm();
    form->show();
    EXPECT_TRUE(form->close()); // closing is never refused
}

TEST_F(PlayerFormTest, CommandLineOpensTheFirstFileAtFirstPaintAndListsTheOthers) {
    // -f and /s are switches, not files; the three paths are opened or listed.
    SetCommandLineParams({"-f", "/movies/a b.swf", "/s", "second.swf", "sub/../third.swf"});
    // The first file does not exist, so one box appears and is answered with Ok.
    BoxAnswerer missing({QMessageBox::Ok}); // the file does not exist
    auto form = MakeForm();
    form->show();
    // The first file opens at first paint; events are processed for up to 50 rounds of 20 ms until
    // all three requests are seen.
    for (int i = 0; i < 50 && form->OpenRequests().size() < 3; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    // The first is opened; the others join its playlist, with absolute and clean paths.
    const QStringList expected{"/movies/a b.swf", QDir::current().absoluteFilePath("second.swf"),
                               QDir::current().absoluteFilePath("third.swf")};
    EXPECT_EQ(form->OpenRequests(), expected);
    EXPECT_EQ(form->PlayList()->EntryCount(), 3);
    // OpenParam refuses an unknown switch and an empty argument.
    EXPECT_FALSE(form->OpenParam("-x"));
    EXPECT_FALSE(form->OpenParam(""));
}

} // namespace
