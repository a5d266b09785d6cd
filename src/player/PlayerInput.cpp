// The main window's keys beyond the commands' shortcuts: the snapshot key tested before any
// shortcut, the numeric keypad, Esc, F11 and Alt seen before the focused control, and game
// mode, which frees nine shortcuts so that their keys reach the movie.

#include "player/PlayerDlg.h"

#include "controls/Command.h"

#include <QApplication>
#include <QKeyEvent>
#include <QToolBar>
#include <QWindow>

#include <exception>

namespace {

// The commands whose shortcuts game mode takes away, in their fixed order.
const char* const GameModeCommands[] = {"PrevCmd",     "NextCmd",      "BackwardCmd",
                                        "ForwardCmd",  "PlayPauseCmd", "Backward1Cmd",
                                        "Forward1Cmd", "VolUpCmd",     "VolDownCmd"};

// Sees the keys of the main window before its controls and before the shortcuts are tested.
// The native window receives every key once and then hands it to the focused control.
class TFormKeyFilter final : public QObject {
public:
    explicit TFormKeyFilter(TPlayerForm* form) : QObject(form), FForm(form) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::ShortcutOverride) {
            // A claimed key is not tested against the shortcuts; it comes back as a key press.
            // The question may go to the window or to its focused control.
            auto* widget = qobject_cast<QWidget*>(watched);
            auto* key = static_cast<QKeyEvent*>(event);
            if ((watched != FForm->windowHandle() && !(widget && widget->window() == FForm)) ||
                !FForm->IsSnapshotKey(*key))
                return false;
            key->accept();
            return true;
        }
        if (type != QEvent::KeyPress || watched != FForm->windowHandle())
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        try {
            return FForm->FormShortCut(*key) || FForm->FormKeyDown(*key);
        } catch (const std::exception& e) {
            FForm->ShowError(QString::fromUtf8(e.what()));
            return true;
        }
    }

private:
    TPlayerForm* FForm;
};

} // namespace

void TPlayerForm::InitInput() {
    FSnapshotKey = 83;
    FGameModeTable.clear();
    for (const char* name : GameModeCommands) {
        TCommand* command = Cmd(QString::fromLatin1(name));
        FGameModeTable.push_back({command, command->ShortCut()});
    }
    qApp->installEventFilter(new TFormKeyFilter(this));
}

bool TPlayerForm::IsSnapshotKey(const QKeyEvent& event) const {
    // Shift and Ctrl do not matter: Ctrl+Alt+S takes a snapshot too.
    return event.key() == FSnapshotKey && (event.modifiers() & Qt::AltModifier);
}

bool TPlayerForm::FormShortCut(const QKeyEvent& event) {
    if (!IsSnapshotKey(event))
        return false;
    TakeSnapshot();
    return true;
}

bool TPlayerForm::FormKeyDown(const QKeyEvent& event) {
    const int key = event.key();
    // Keypad digits come with the keypad modifier while Num Lock is on; other modifiers do
    // not matter.
    if (event.modifiers() & Qt::KeypadModifier) {
        const char* command = key == Qt::Key_5   ? "PlayCmd"
                              : key == Qt::Key_6 ? "NextCmd"
                              : key == Qt::Key_4 ? "PrevCmd"
                                                 : nullptr;
        if (command) {
            Cmd(QString::fromLatin1(command))->Execute();
            return true;
        }
    }
    // The keys below go on to the focused control as well.
    if ((key == Qt::Key_Escape && FFullScreen) || key == Qt::Key_F11)
        Cmd(QStringLiteral("FullScreenCmd"))->Execute();
    else if (key == Qt::Key_Alt && FFullScreen)
        ShowControlBars(ToolBar->isHidden());
    return false;
}

void TPlayerForm::GameModeCmdExecute() {
    const bool on = Cmd(QStringLiteral("GameModeCmd"))->Checked();
    for (const auto& [command, shortCut] : FGameModeTable)
        command->SetShortCut(on ? 0 : shortCut);
}
