// Movie loading and playback control of the main window, driven through its commands with a
// scriptable movie control.

#include "FreshPlayerState.h"

#include "app/AppState.h"
#include "app/Settings.h"
#include "app/StrUtils.h"
#include "controls/Command.h"
#include "player/PlayerDlg.h"
#include "playlist/PlayListHelper.h"
#include "playlist/RecentFiles.h"
#include "tests/support/SwfBuilder.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPluginLoader>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A control whose state the test sets: a file whose name contains "bad" does not load
// (FrameNum -1), any other is a movie of FTotal frames once the test reports ready state 4.
class TScriptedFlash : public TShockwaveFlash {
public:
    using TShockwaveFlash::TShockwaveFlash;
    // Returns the path last given to SetMovie, so a test can see which movie the form handed to
    // the control.
    QString Movie() const override { return FMovie; }
    // Each path is appended to FMovies, so a test can count how many loads reached the control. A
    // name containing "bad" sets the frame to -1, which LoadError turns into its message; any
    // other name starts at frame 0, not playing.
    void SetMovie(const QString& p) override {
        FMovie = p;
        FMovies << p;
        FFrame = p.contains(QLatin1String("bad")) ? -1 : 0;
        FPlaying = false;
    }
    bool Loop() const override { return FLoop; }
    void SetLoop(bool v) override { FLoop = v; }
    int FrameNum() const override { return FFrame; }
    // Clamps into [0, FTotal - 1] and stops playing. With FTotal 120, frame 200 lands on 119 and
    // -5 on 0; with FTotal 0 the range is [0, 0]. The clamp is why Backward1Cmd at frame 0 stays
    // at 0 below.
    void SetFrameNum(int f) override {
        FFrame = std::clamp(f, 0, std::max(0, FTotal - 1));
        FPlaying = false;
    }
    int TotalFrames() const override { return FTotal; }
    bool Playing() const override { return FPlaying; }
    void SetPlaying(bool v) override { FPlaying = v; }
    void Play() override { FPlaying = true; }
    void Stop() override { FPlaying = false; }
    int ScaleMode() const override { return FScale; }
    void SetScaleMode(int m) override { FScale = m; }
    void Zoom(int) override {}
    QString Quality2() const override { return FQuality; }
    void SetQuality2(const QString& q) override { FQuality = q; }
    int BackgroundColor() const override { return -1; }
    void SetBackgroundColor(int) override {}
    QString BGColor() const override { return QString(); }
    void SetBGColor(const QString&) override {}
    // Always 4, so any query sees a complete load. The completion event reaches the form only
    // through Ready.
    int ReadyState() const override { return 4; }
    // Non-empty only while FFrame is -1, that is after a "bad" SetMovie and before any
    // SetFrameNum.
    QString LoadError() const override {
        return FFrame == -1 ? QStringLiteral("The file is not a SWF movie.") : QString();
    }
    QImage CurrentPicture() const override { return QImage(); }
    bool Muted() const override { return false; }
    void SetMuted(bool) override {}
    void ActivateInPlace() override {}

    // Stands in for the engine finishing a load. It does nothing unless the form has hooked
    // OnReadyStateChange.
    void Ready() {
        if (OnReadyStateChange)
            OnReadyStateChange(4);
    }

    QString FMovie;
    // Every path ever set, in order; CompletedLoadShowsTheMovieAndPlays checks its size to prove a
    // repeated load never reached the control.
    QStringList FMovies;
    // Starts true, so a false value after LoadMovie shows that the form set it from the Repeat
    // command.
    bool FLoop = true;
    int FFrame = 0;
    // Total frames the form reads once Ready fires; tests change it before calling Ready.
    int FTotal = 120;
    bool FPlaying = false;
    int FScale = 0;
    QString FQuality = QStringLiteral("High");
};

// Answers every message box with OK while it lives, recording texts and titles.
class BoxRecorder {
public:
    // Polling starts at construction, so the recorder must exist before the call that shows a box.
    // Boxes run modally, and the timers fire inside their event loops during that call.
    BoxRecorder() : FState(std::make_shared<TState>()) { Poll(FState); }
    // Only flags the shared state; a timer already queued still holds it through its shared_ptr
    // and stops at its next tick.
    ~BoxRecorder() { FState->Alive = false; }
    const QStringList& Texts() const { return FState->Texts; }
    const QStringList& Titles() const { return FState->Titles; }

private:
    struct TState {
        QStringList Texts, Titles;
        bool Alive = true;
    };
    // Re-arms itself every 10 ms on qApp for as long as the state is alive. It answers only when
    // the active modal widget is a QMessageBox, and always with OK.
    static void Poll(std::shared_ptr<TState> state) {
        QTimer::singleShot(10, qApp, [state] {
            if (!state->Alive)
                return;
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                state->Texts << box->text();
                state->Titles << box->windowTitle();
                box->button(QMessageBox::Ok)->click();
            }
            // Re-armed whether or not a box was seen, so boxes shown later in the test are caught
            // too.
            Poll(state);
        });
    }
    std::shared_ptr<TState> FState;
};

class PlaybackTest : public ::testing::Test {
protected:
    // The factory replaces FFlash and counts each control the form makes, so FFlash always points
    // at the newest one, including those made for a retry.
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        StartFreshPlayerState(FDir);
        FForm = std::make_unique<TPlayerForm>([this](QWidget* parent) {
            FFlash = new TScriptedFlash(parent);
            ++FControlsMade;
            return FFlash;
        });
    }
    void TearDown() override {
        // The form is destroyed while the settings file is still set; only then is the settings
        // file cleared.
        FForm.reset();
        SetSettingsFile(nullptr);
    }

    QString Write(const QString& name, const QByteArray& bytes) {
        const QString path = FDir.filePath(name);
        QFile f(path);
        // A failed open is recorded without stopping the test, and the path is still returned.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // Four bytes beginning with the FWS signature. The scripted control never reads them; they
    // only have to exist on disk.
    QString Movie(const QString& name) { return Write(name, QByteArray("FWS\x05", 4)); }
    TCommand* Cmd(const char* name) { return FForm->Cmd(QString::fromLatin1(name)); }
    // Loads a movie of total frames and reports it completely loaded.
    void LoadReady(const QString& path, int total = 120) {
        // FTotal is set after LoadMovie and before Ready, so the form reads the intended total
        // when it reacts to the completed load.
        ASSERT_TRUE(FForm->LoadMovie(path, true, true, true));
        FFlash->FTotal = total;
        FFlash->Ready();
    }

    QTemporaryDir FDir;
    std::unique_ptr<TPlayerForm> FForm;
    TScriptedFlash* FFlash = nullptr;
    int FControlsMade = 0;
};

TEST_F(PlaybackTest, CompletedLoadShowsTheMovieAndPlays) {
    const QString path = Movie("clock.swf");
    Cmd("RepeatCmd")->SetChecked(false);
    ASSERT_TRUE(FForm->LoadMovie(path, true, true, true));
    // Until Ready fires, the form shows "Opening movie" and keeps playback disabled.
    EXPECT_EQ(FForm->StatusText(), "  Opening movie \"clock.swf\"..");
    EXPECT_FALSE(Cmd("PlayCmd")->Enabled());
    EXPECT_EQ(FFlash->FMovie, path);
    EXPECT_FALSE(FFlash->FLoop); // Repeat is off
    EXPECT_EQ(FForm->PlayList()->EntryCount(), 1);

    // The completed load sets the caption, the frame counter, the slider range, autoplay and the
    // recent-files entry.
    FFlash->Ready();
    EXPECT_EQ(FForm->windowTitle(), "clock.swf - Zentrope 1.5");
    EXPECT_EQ(AppState().ApplicationTitle, "clock.swf - Zentrope 1.5");
    EXPECT_EQ(FForm->TotalLabel->text(), "/ 120");
    EXPECT_EQ(FForm->Trackbar->maximum(), 120);
    EXPECT_TRUE(FForm->Trackbar->isEnabled());
    EXPECT_TRUE(Cmd("PlayCmd")->Checked());
    EXPECT_TRUE(FFlash->FPlaying);
    EXPECT_EQ(FForm->StatusText(), "  Playing");
    EXPECT_EQ(FForm->RecentFiles()->Paths(), QStringList{path});

    // The same path again changes nothing.
    ASSERT_TRUE(FForm->LoadMovie(path, true, true, true));
    // Still one path in FMovies, so the second LoadMovie never called SetMovie.
    EXPECT_EQ(FFlash->FMovies.size(), 1);
}

TEST_F(PlaybackTest, MissingFilesShowTheSystemTextAndThePath) {
    // A missing file, an ftp address and a directory; the ftp address fails with the same text as
    // a missing file.
    const QString cases[] = {FDir.filePath("gone.swf"), "ftp://example.com/a.swf", FDir.path()};
    const QString texts[] = {"No such file or directory", "No such file or directory",
                             "Is a directory"};
    for (int i = 0; i < 3; ++i) {
        // A movie was shown before: its caption and picture go with the failed load.
        LoadReady(Movie(QStringLiteral("shown%1.swf").arg(i)));
        // Created after LoadReady, so only the box from the failed load is recorded.
        BoxRecorder boxes;
        EXPECT_FALSE(FForm->LoadMovie(cases[i], true, true, true));
        ASSERT_EQ(boxes.Texts().size(), 1) << cases[i].toStdString();
        EXPECT_EQ(boxes.Texts()[0], texts[i] + QStringLiteral(" (") + cases[i] + ")");
        EXPECT_EQ(boxes.Titles()[0], "Zentrope 1.5");
        EXPECT_TRUE(FForm->FMoviePath.isEmpty());
        EXPECT_FALSE(FForm->Trackbar->isEnabled());
        EXPECT_FALSE(Cmd("SaveAsCmd")->Enabled());
        EXPECT_EQ(FForm->windowTitle(), "Zentrope 1.5");
        EXPECT_EQ(FForm->StatusText(), "  ");
        EXPECT_TRUE(FFlash->FMovie.endsWith("/player.swf")); // the idle movie
        EXPECT_EQ(FForm->PlayList()->EntryCount(), 1); // the entry stays to be tried again
    }
}

TEST_F(PlaybackTest, WebAddressesOfEitherSchemeGoToTheControl) {
    // The scheme is matched regardless of case: both addresses go to the control unchanged.
    for (const QString address : {"http://example.com/a.swf", "HTTPS://example.com/b.swf"}) {
        ASSERT_TRUE(FForm->LoadMovie(address, true, true, true));
        EXPECT_EQ(FFlash->FMovie, address);
        FFlash->Ready();
        EXPECT_EQ(FForm->windowTitle(), address + " - Zentrope 1.5");
        // Nothing on disk to copy.
        EXPECT_FALSE(Cmd("SaveAsCmd")->Enabled());
    }
}

TEST_F(PlaybackTest, MovieTheControlGivesUpIsReportedAndCleared) {
    // A web address that cannot be reached, or a movie that ran out of memory.
    const QString address = "http://127.0.0.1:9/gone.swf";
    // The scripted control never contacts the address; the failure is delivered by hand through
    // OnMovieFailed.
    ASSERT_TRUE(FForm->LoadMovie(address, true, true, true));
    BoxRecorder boxes;
    FFlash->OnMovieFailed("Connection refused");
    ASSERT_EQ(boxes.Texts().size(), 1);
    // The control's reason, followed by the address in parentheses.
    EXPECT_EQ(boxes.Texts()[0], "Connection refused (" + address + ")");
    EXPECT_TRUE(FForm->FMoviePath.isEmpty());
    EXPECT_EQ(FForm->StatusText(), "  ");
    EXPECT_FALSE(Cmd("PlayCmd")->Enabled());
    // The idle movie failing is nobody's business.
    FFlash->OnMovieFailed("Damaged");
    // Still one box: a failure arriving after the movie was cleared is not shown.
    EXPECT_EQ(boxes.Texts().size(), 1);
}

TEST_F(PlaybackTest, FileTheControlRefusesGetsOneRetryWithAFreshControl) {
    // The "bad" name makes SetMovie set frame -1, so both the first control and the retry's refuse
    // the file.
    const QString path = Write("bad.swf", "not a movie");
    BoxRecorder boxes;
    EXPECT_FALSE(FForm->LoadMovie(path, true, true, true));
    EXPECT_EQ(FControlsMade, 3); // the first, the retry's, and the one left afterwards
    // After the second refusal the load ends with the reason, not in "Opening movie".
    ASSERT_EQ(boxes.Texts().size(), 1);
    // The first line comes from the form; the second is the control's LoadError.
    EXPECT_EQ(boxes.Texts()[0], "Cannot open file \"" + path +
                                    "\". It seems it is not Macromedia Flash file.\n"
                                    "The file is not a SWF movie.");
    EXPECT_TRUE(FFlash->FMovie.endsWith("/player.swf")); // the last control shows the idle movie
    EXPECT_FALSE(Cmd("PlayCmd")->Enabled());
    EXPECT_EQ(FForm->StatusText(), "  ");
    // Flash() returns the newest control, the one the factory made last.
    EXPECT_EQ(FForm->Flash(), FFlash);
}

TEST_F(PlaybackTest, ProjectorMovieIsExtractedAndSavedAs) {
    // 4096 filler bytes, then a CWS-signed block, then 8 trailing bytes. Extraction must keep only
    // the signed block and drop the trailer.
    QByteArray exe(4096, 'x');
    exe += QByteArray("CWS\x07movie-bytes");
    exe += QByteArray(8, 't');
    const QString path = Write("Game.EXE", exe);
    ASSERT_TRUE(FForm->LoadMovie(path, true, true, true));
    // The extracted movie takes the projector's base name with a .swf suffix and is placed in the
    // form's temp folder.
    const QString extracted = FForm->GetTempFolder() + "/Game.swf";
    EXPECT_EQ(FForm->FMovieFile, extracted);
    EXPECT_EQ(FFlash->FMovie, extracted);
    QFile f(extracted);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("CWS\x07movie-bytes"));

    const QString saved = FDir.filePath("saved.swf");
    EXPECT_TRUE(FForm->CopyMovieFile(FForm->FMovieFile, saved));
    // Copying a file onto itself returns true and leaves the contents whole.
    EXPECT_TRUE(FForm->CopyMovieFile(saved, saved)); // onto itself: still whole
    QFile s(saved);
    ASSERT_TRUE(s.open(QIODevice::ReadOnly));
    EXPECT_EQ(s.readAll(), QByteArray("CWS\x07movie-bytes"));

    // A projector without a movie is not a Flash file.
    BoxRecorder boxes;
    // 9000 bytes with no signature: refused with only the form's line, since no control error
    // follows it.
    const QString empty = Write("empty.exe", QByteArray(9000, 'x'));
    EXPECT_FALSE(FForm->LoadMovie(empty, true, true, true));
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_EQ(boxes.Texts()[0],
              "Cannot open file \"" + empty + "\". It seems it is not Macromedia Flash file.");
}

TEST_F(PlaybackTest, CopyFailureNamesTheDestination) {
    BoxRecorder boxes;
    const QString dest = FDir.filePath("out.swf");
    // An empty source path is what FMovieFile holds before any load.
    EXPECT_FALSE(FForm->CopyMovieFile(QString(), dest)); // nothing loaded yet
    // A failed copy creates no destination file.
    EXPECT_FALSE(QFileInfo::exists(dest));
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_EQ(boxes.Texts()[0], "No such file or directory (" + dest + ")");
}

TEST_F(PlaybackTest, SeekStopAndPlayPause) {
    LoadReady(Movie("m.swf"));
    Cmd("PauseCmd")->Execute();
    EXPECT_FALSE(FFlash->FPlaying);
    EXPECT_EQ(FForm->StatusText(), "  Paused");
    // Each step runs one seek command while paused and gives the frame expected after it.
    struct Step {
        const char* command;
        int frame;
    } steps[] = {{"ForwardCmd", 20},  {"Forward1Cmd", 21}, {"BackwardCmd", 1},
                 {"Backward1Cmd", 0}, {"Backward1Cmd", 0}, {"ForwardCmd", 20}};
    for (const Step& s : steps) {
        Cmd(s.command)->Execute();
        EXPECT_EQ(FFlash->FFrame, s.frame) << s.command;
        EXPECT_FALSE(FFlash->FPlaying) << s.command;
    }
    // Refreshes the labels from the control, so the frame label reads 20 after the last step.
    FForm->MovieActionListUpdate();
    EXPECT_EQ(FForm->FrameLabel->text(), "20");

    // Seeking while playing plays on from there.
    Cmd("PlayPauseCmd")->Execute();
    EXPECT_TRUE(FFlash->FPlaying);
    // The seek goes through SetFrameNum, which clears FPlaying, yet playing is true afterwards:
    // the form restarts playback after seeking while playing.
    Cmd("ForwardCmd")->Execute();
    EXPECT_EQ(FFlash->FFrame, 40);
    EXPECT_TRUE(FFlash->FPlaying);

    // Stop rewinds to frame 0 and resets the slider, unlike Pause, which keeps the frame.
    Cmd("StopCmd")->Execute();
    EXPECT_TRUE(Cmd("StopCmd")->Checked());
    EXPECT_FALSE(Cmd("PlayCmd")->Checked());
    EXPECT_EQ(FFlash->FFrame, 0);
    EXPECT_EQ(FForm->Trackbar->value(), 0);
    EXPECT_EQ(FForm->StatusText(), "  Stopped");
    // After Stop the slider moves the movie without playing it.
    FForm->Trackbar->setValue(33);
    EXPECT_EQ(FFlash->FFrame, 33);
    EXPECT_FALSE(FFlash->FPlaying);
}

TEST_F(PlaybackTest, MovieThatStopsOrStartsByItselfIsFollowed) {
    // With autoplay off, a completed load ends paused.
    FForm->FAutoPlay = false; // the setting "AutoPlayOnLoad"
    LoadReady(Movie("m.swf"));
    EXPECT_TRUE(Cmd("PauseCmd")->Checked());
    EXPECT_EQ(FForm->StatusText(), "  Paused");
    // The movie starts and stops by itself; each MovieActionListUpdate copies the control's
    // Playing state into the commands and the status line.
    FFlash->FPlaying = true;
    FForm->MovieActionListUpdate();
    EXPECT_TRUE(Cmd("PlayCmd")->Checked());
    EXPECT_EQ(FForm->StatusText(), "  Playing");
    FFlash->FPlaying = false;
    FForm->MovieActionListUpdate();
    EXPECT_TRUE(Cmd("PauseCmd")->Checked());
    EXPECT_EQ(FForm->StatusText(), "  Paused");
}

TEST_F(PlaybackTest, EndOfMovieMovesThroughThePlaylist) {
    struct Case {
        int total, frame;
        bool ends;
    } cases[] = {{51, 50, true}, {51, 49, false}, {50, 49, false}, {300, 299, true}};
    for (const Case& c : cases) {
        const QString a = Movie("a.swf"), b = Movie("b.swf");
        FForm->FMovieFile.clear(); // reload a.swf afresh in each case
        // a is opened; b is only added to the playlist, so the current movie stays a until the end
        // is detected.
        FForm->OpenFile(a, true, false);
        FForm->OpenFile(b, false, false);
        // Refreshes the playlist's navigation after b was added.
        FForm->PlayList()->UpdateNavigation();
        FFlash->FTotal = c.total;
        FFlash->Ready();
        // Parks the control on the frame, stopped, as if the movie ended there.
        FFlash->SetFrameNum(c.frame); // paused there
        FForm->MovieActionListUpdate();
        EXPECT_EQ(FForm->FMoviePath, c.ends ? b : a) << c.total << " " << c.frame;
    }
}

TEST_F(PlaybackTest, PlaylistFilePlaysInTurnAndRepeatsFromTheStart) {
    const QString a = Movie("a.swf"), b = Movie("b.swf"), c = Movie("c.swf");
    // The # lines are skipped. -Subject gives the caption, and the entries are resolved against
    // the list's folder.
    const QString list = Write("three.ztr", "# Zentrope playlist\n# Version 1.5\n# x\n\n"
                                            "-Subject=Three\na.swf\nb.swf\nc.swf\n");
    Cmd("RepeatCmd")->SetChecked(true);
    FForm->OpenFile(list, true, false);
    EXPECT_EQ(FForm->FMoviePath, a);
    EXPECT_EQ(FForm->RecentLists()->Paths(), QStringList{list});
    EXPECT_EQ(FForm->ListCaptionLabel->text(), "Playlist - Three");
    // With Repeat on but three entries, Repeat moves through the list instead of looping one
    // movie.
    EXPECT_FALSE(FFlash->FLoop); // three entries never loop by themselves
    // Each simulated end moves to the next entry; after c, Repeat wraps back to a.
    for (const QString& expected : {b, c, a}) {
        FFlash->FTotal = 60;
        FFlash->Ready();
        FFlash->SetFrameNum(59);
        FForm->MovieActionListUpdate();
        EXPECT_EQ(FForm->FMoviePath, expected);
    }
    // Previous and Next move by hand.
    FForm->MovieActionListUpdate();
    // On the first entry Previous is disabled, even with Repeat on.
    EXPECT_FALSE(Cmd("PrevCmd")->Enabled());
    Cmd("NextCmd")->Execute();
    EXPECT_EQ(FForm->FMoviePath, b);
    Cmd("PrevCmd")->Execute();
    EXPECT_EQ(FForm->FMoviePath, a);

    // Close empties the list and forgets its file.
    FFlash->Ready();
    Cmd("CloseCmd")->Execute();
    EXPECT_TRUE(FForm->FMoviePath.isEmpty());
    EXPECT_EQ(FForm->PlayList()->EntryCount(), 0);
    EXPECT_EQ(FForm->ListCaptionLabel->text(), "Playlist");
    EXPECT_EQ(FForm->windowTitle(), "Zentrope 1.5");
}

TEST_F(PlaybackTest, SingleMovieWithRepeatLoopsAndReplaysAfterAPause) {
    Cmd("RepeatCmd")->SetChecked(true);
    // A single movie with Repeat on sets the control's own loop.
    LoadReady(Movie("m.swf"), 100);
    EXPECT_TRUE(FFlash->FLoop);
    FFlash->SetFrameNum(99);
    // Paused on the last of 100 frames, the form rewinds to 0 and plays again instead of staying
    // at the end.
    FForm->MovieActionListUpdate(); // paused on the last frame
    EXPECT_EQ(FFlash->FFrame, 0);
    EXPECT_TRUE(FFlash->FPlaying);
}

TEST_F(PlaybackTest, PlaylistErrorsOnTheCommandLineAreShown) {
    const QString list = FDir.filePath("missing.ztr");
    BoxRecorder boxes;
    // OpenParam returns true for a playlist path even though the file is missing; the error is
    // shown as a box that names the path.
    EXPECT_TRUE(FForm->OpenParam(list));
    ASSERT_EQ(boxes.Texts().size(), 1);
    EXPECT_TRUE(boxes.Texts()[0].contains(list));
    EXPECT_TRUE(FForm->FMoviePath.isEmpty());
    // A playlist that may be missing gives an empty list and loads nothing.
    FForm->OpenFile(list, true, true);
    EXPECT_EQ(FForm->PlayList()->EntryCount(), 0);
    EXPECT_TRUE(FForm->FMoviePath.isEmpty());
}

// The engine plugin of this build, when it was built.
TFlashControlFactory* BuiltPlugin() {
    // Static, so the loader and its plugin instance last for the whole process. instance() is null
    // when the file is missing or does not provide the factory interface, and the test is then
    // skipped.
    static QPluginLoader loader(QStringLiteral(ZT_BUILD_DIR "/plugins/libzentrope-swf.so"));
    return qobject_cast<TFlashControlFactory*>(loader.instance());
}

TEST(PlaybackWithEngine, MovieLoadsPlaysAndAFileThatIsNoMovieIsRetried) {
    TFlashControlFactory* factory = BuiltPlugin();
    if (!factory)
        GTEST_SKIP() << "engine plugin not built";
    QTemporaryDir dir;
    StartFreshPlayerState(dir);
    int made = 0;
    // The real engine builds the controls; made counts them as FControlsMade does in the fixture.
    TPlayerForm form([&](QWidget* parent) {
        ++made;
        return factory->CreateControl(parent);
    });
    form.show();

    std::vector<swftest::Bytes> frames(60, swftest::ShowFrame());
    // Sixty ShowFrame tags at 30 frames per second, about two seconds of movie.
    const swftest::Bytes bytes = swftest::Movie({.frameRate = 30, .frameCount = 60}, frames);
    const QString movie = dir.filePath("sixty.swf");
    QFile f(movie);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
    f.close();
    ASSERT_TRUE(form.LoadMovie(movie, true, true, true));
    // Waits up to 100 × 20 ms for the engine to finish loading and the caption to change.
    for (int i = 0; i < 100 && form.windowTitle() != "sixty.swf - Zentrope 1.5"; ++i)
        QTest::qWait(20);
    EXPECT_EQ(form.windowTitle(), "sixty.swf - Zentrope 1.5");
    EXPECT_EQ(form.TotalLabel->text(), "/ 60");
    EXPECT_TRUE(form.Cmd("PlayCmd")->Checked());
    // 400 ms at 30 frames per second is about 12 frames; the test only requires the counter to
    // have moved past 0.
    QTest::qWait(400);
    EXPECT_GT(form.FrameLabel->text().toInt(), 0);

    const QString notMovie = dir.filePath("notes.swf");
    QFile n(notMovie);
    ASSERT_TRUE(n.open(QIODevice::WriteOnly));
    n.write("just some text, not a movie");
    n.close();
    BoxRecorder boxes;
    EXPECT_FALSE(form.LoadMovie(notMovie, true, true, true));
    // Three controls: the first, the retry's, and the one left showing afterwards.
    EXPECT_EQ(made, 3);
    EXPECT_NE(form.Flash(), nullptr);
    EXPECT_FALSE(form.Trackbar->isEnabled());
    EXPECT_EQ(form.StatusText(), "  ");
    ASSERT_EQ(boxes.Texts().size(), 1);
    // This time the control's line comes from the real engine, which names the signatures it
    // looked for.
    EXPECT_TRUE(boxes.Texts()[0].endsWith("\nThe file is not a SWF movie (no FWS, CWS or ZWS "
                                          "signature)."))
        << boxes.Texts()[0].toStdString();
    // This test has no fixture TearDown, so it clears the settings file itself.
    SetSettingsFile(nullptr);
}

} // namespace
