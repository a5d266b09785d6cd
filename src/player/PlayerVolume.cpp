// The main window's sound: the volume component bound to the volume bar, the volume and mute
// commands, the mouse wheel over the window and the volume bar's Home and End keys. Mute is
// the movie control's mute point, which zero-fills every buffer of the movie's sound just
// before it goes to the sound server; the system volume is never touched by it.

#include "player/PlayerDlg.h"

#include "controls/Command.h"
#include "media/VolumeBarInput.h"
#include "media/VolumeControl.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSlider>
#include <QStyle>
#include <QWheelEvent>

namespace {

// Hands the window's wheel turns and the volume bar's keys to the window's handlers.
class TVolumeInputFilter final : public QObject {
public:
    explicit TVolumeInputFilter(TPlayerForm* form) : QObject(form), FForm(form) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Wheel) {
            // Every wheel turn over the window is the volume's, whichever control is under it.
            auto* widget = qobject_cast<QWidget*>(watched);
            auto* wheel = static_cast<QWheelEvent*>(event);
            if (widget && widget->window() == FForm && wheel->angleDelta().y() != 0)
                return FForm->FormMouseWheel(wheel->angleDelta().y());
        } else if (event->type() == QEvent::KeyPress && watched == FForm->VolumeBar) {
            return FForm->VolumeBarKeyDown(static_cast<QKeyEvent*>(event)->key());
        }
        return false;
    }

private:
    TPlayerForm* FForm;
};

} // namespace

void TPlayerForm::CreateVolumeControl() {
    FVolume = new TVolumeControl(this);
    FVolume->SetWaveTrackBar(VolumeBar);
    const bool hasDevice = FVolume->HasDevice(TVolumeControl::vcWave);
    for (const char* name : {"MuteCmd", "VolUpCmd", "VolDownCmd"})
        Cmd(QString::fromLatin1(name))->SetEnabled(hasDevice);
    auto* filter = new TVolumeInputFilter(this);
    qApp->installEventFilter(filter);
    VolumeBar->installEventFilter(filter);
    ShowMuteState();
}

void TPlayerForm::VolUpCmdExecute() {
    VolumeBar->setValue(VolumeBar->value() + VolumeBar->singleStep());
}

void TPlayerForm::VolDownCmdExecute() {
    VolumeBar->setValue(VolumeBar->value() - VolumeBar->singleStep());
}

void TPlayerForm::MuteCmdExecute() {
    if (FFlash)
        FFlash->SetMuted(Cmd(QStringLiteral("MuteCmd"))->Checked());
    ShowMuteState();
}

void TPlayerForm::ShowMuteState() {
    TCommand* mute = Cmd(QStringLiteral("MuteCmd"));
    mute->Action()->setIcon(style()->standardIcon(mute->Checked() ? QStyle::SP_MediaVolumeMuted
                                                                  : QStyle::SP_MediaVolume));
}

bool TPlayerForm::FormMouseWheel(int wheelDelta) {
    WheelVolumeBar(*VolumeBar, wheelDelta);
    return true; // consumed also while the bar is disabled
}

bool TPlayerForm::VolumeBarKeyDown(int key) {
    return VolumeBarKey(*VolumeBar, key);
}
