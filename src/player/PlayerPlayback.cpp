// Playback control: the completed load, the play, pause, stop and seek commands, the position
// slider, and the periodic update that follows the movie and decides what its end leads to.

#include "player/PlayerDlg.h"

#include "app/AppState.h"
#include "controls/Command.h"
#include "playlist/CacheImport.h"
#include "playlist/PlayListFormat.h"
#include "playlist/PlayListHelper.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QSlider>
#include <QTimer>

#include <exception>

namespace {

// How often the update looks at the movie when no command runs: the control has no
// end-of-movie event, and a movie that stops by itself must be noticed promptly.
constexpr int UpdateIntervalMs = 50;

// The display name of a path: a web address whole, otherwise its file-name part.
QString CaptionName(const QString& path) {
    if (IsWebAddress(path))
        return path;
    QString name = path;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

void TPlayerForm::InitPlayback() {
    FCommands->OnUpdate = [this] { MovieActionListUpdate(); };
    Trackbar->setSingleStep(1);
    connect(Trackbar, &QSlider::valueChanged, this, [this] { TrackbarChange(); });
    auto* timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("UpdateTimer"));
    timer->setInterval(UpdateIntervalMs);
    connect(timer, &QTimer::timeout, this, [this] { UpdateActions(); });
    timer->start();
}

void TPlayerForm::UpdateActions() {
    // Not while a dialog or message box is open, nor for a window the user cannot see.
    if (!isVisible() || !isEnabled() || QApplication::activeModalWidget())
        return;
    try {
        MovieActionListUpdate();
    } catch (const std::exception& e) {
        ShowError(QString::fromStdString(e.what()));
    }
}

void TPlayerForm::SFlashReadyStateChange(int newState) {
    if (FMoviePath.isEmpty() || newState != 4 || !FFlash)
        return;
    try {
        // A web movie lives in the control's memory; Save As copies a browser's cached copy
        // when there is one.
        if (IsWebAddress(FMoviePath))
            FMovieFile = FindCachedCopy(FMoviePath);
        FTotalFrames = FFlash->TotalFrames();
        TotalLabel->setText(QStringLiteral("/ ") + QString::number(FTotalFrames));
        setWindowTitle(CaptionName(FMoviePath) + QStringLiteral(" - ") + FIdleCaption);
        AppState().ApplicationTitle = windowTitle();
        AddRecentFile(FMoviePath);
        FZoom = 100;
        if (auto* normalZoom = findChild<QAction*>(QStringLiteral("NormalZoomMI")))
            normalZoom->setChecked(true);
        EnablePlayback(true);
        // Keys go to the movie at once (its input fields and key listeners); the player's
        // own shortcuts still come first.
        FFlash->setFocus(Qt::OtherFocusReason);
        FSliderLock = true;
        Trackbar->setMaximum(FTotalFrames);
        FSliderLock = false;
        // The next update writes the frame counter, whatever the last movie's frame was.
        FLastFrame = -1;
        SetStatus(FPausedText);
        if (FAutoPlay)
            Cmd(QStringLiteral("PlayCmd"))->Execute();
        else
            Cmd(QStringLiteral("PauseCmd"))->SetChecked(true);
    } catch (const std::exception& e) {
        ShowError(QString::fromStdString(e.what()));
    }
}

void TPlayerForm::UpdateLoop() {
    if (FFlash)
        FFlash->SetLoop(FPlayList->EntryCount() == 1 &&
                        Cmd(QStringLiteral("RepeatCmd"))->Checked());
}

void TPlayerForm::MovieActionListUpdate() {
    if (FUpdating)
        return;
    FUpdating = true;
    struct TReset {
        bool& flag;
        ~TReset() { flag = false; }
    } reset{FUpdating};

    TCommand* play = Cmd(QStringLiteral("PlayCmd"));
    TCommand* pause = Cmd(QStringLiteral("PauseCmd"));
    TCommand* next = Cmd(QStringLiteral("NextCmd"));
    TCommand* repeat = Cmd(QStringLiteral("RepeatCmd"));
    // While a started program is waited for, its end decides what comes next.
    Cmd(QStringLiteral("PrevCmd"))->SetEnabled(FPlayList->HasPrevious() && !FExecuting);
    next->SetEnabled(FPlayList->HasNext() && !FExecuting);
    const bool slider = Trackbar->isEnabled();
    for (const char* name : {"ForwardCmd", "BackwardCmd", "Forward1Cmd", "Backward1Cmd"})
        Cmd(QString::fromLatin1(name))->SetEnabled(slider);

    if (FMoviePath.isEmpty()) {
        play->SetChecked(false);
        pause->SetChecked(false);
        SetStatus(QString());
        return;
    }
    if (!FIsMovie || !FFlash)
        return;

    // The movie may have started or stopped by itself.
    const bool playing = FFlash->Playing();
    if (pause->Checked() && playing) {
        play->SetChecked(true);
        SetStatus(FPlayingText);
    } else if (play->Checked() && !playing) {
        pause->SetChecked(true);
        SetStatus(FPausedText);
    }

    const int frame = FFlash->FrameNum();
    if (frame != FLastFrame && slider) {
        FLastFrame = frame;
        if (frame != Trackbar->value()) {
            FSliderLock = true;
            Trackbar->setValue(frame);
            FSliderLock = false;
        }
        FrameLabel->setText(QString::number(FLastFrame));
    }

    // A long movie paused on its last frame has ended. Short banners that stop or loop never
    // move the playlist on.
    if (!pause->Checked() || FTotalFrames <= FMinLengthForAutoNext || FTotalFrames - frame >= 2)
        return;
    if (next->Enabled()) {
        next->Execute();
    } else if (FAutoClose) {
        QCoreApplication::exit(0);
    } else if (repeat->Checked() && FPlayList->HasPrevious()) {
        LoadMovie(FPlayList->MoveFirst(), false, false, true);
    } else if (repeat->Checked()) {
        FFlash->SetFrameNum(0);
        play->Execute();
    }
}

void TPlayerForm::PlayCmdExecute() {
    if (FFlash)
        FFlash->Play();
    Cmd(QStringLiteral("PlayCmd"))->SetChecked(true);
    SetStatus(FPlayingText);
}

void TPlayerForm::PauseCmdExecute() {
    if (FFlash && FFlash->Playing()) {
        FFlash->SetPlaying(false);
        SetStatus(FPausedText);
    } else {
        Cmd(QStringLiteral("PlayCmd"))->Execute();
    }
}

void TPlayerForm::StopCmdExecute() {
    Cmd(QStringLiteral("StopCmd"))->SetChecked(true);
    FSliderLock = true;
    Trackbar->setValue(0);
    FSliderLock = false;
    if (FFlash) {
        FFlash->Stop();
        FFlash->SetFrameNum(0);
    }
    SetStatus(FStoppedText);
}

void TPlayerForm::PlayPauseCmdExecute() {
    if (FFlash && FFlash->Playing())
        Cmd(QStringLiteral("PauseCmd"))->Execute();
    else
        Cmd(QStringLiteral("PlayCmd"))->Execute();
}

// The slider clamps to its range, so the control only ever gets frames 0 to FTotalFrames.
void TPlayerForm::ForwardCmdExecute() {
    Trackbar->setValue(Trackbar->value() + 20);
}

void TPlayerForm::BackwardCmdExecute() {
    Trackbar->setValue(Trackbar->value() - 20);
}

void TPlayerForm::Forward1CmdExecute() {
    Trackbar->setValue(Trackbar->value() + 1);
}

void TPlayerForm::Backward1CmdExecute() {
    Trackbar->setValue(Trackbar->value() - 1);
}

void TPlayerForm::RepeatCmdExecute() {
    UpdateLoop();
}

void TPlayerForm::TrackbarChange() {
    if (FSliderLock || !FFlash)
        return;
    const bool wasPlaying = Cmd(QStringLiteral("PlayCmd"))->Checked();
    // Jumping leaves the movie paused on that frame.
    FFlash->SetFrameNum(Trackbar->value());
    if (wasPlaying)
        Cmd(QStringLiteral("PlayCmd"))->Execute();
}
