// The entry dialog of the playlist, and entries that are programs: starting one, the executing
// state while it runs, and going on with the next entry when it ends.

#include "player/PlayerDlg.h"

#include "controls/Command.h"
#include "playlist/EntryPropsDlg.h"
#include "playlist/ExecEntries.h"
#include "playlist/PlayListHelper.h"

void TPlayerForm::EntryCmdExecute() {
    TEntryInfo* entry = FPlayList->SelectedEntry();
    if (!entry)
        return;
    TEntryPropsForm dialog(this);
    dialog.SetAllowExecute(FAllowExecute);
    dialog.SetEntry(entry);
    // The row's caption follows the entry's title by itself.
    dialog.exec();
}

void TPlayerForm::LaunchCurrentEntry(TEntryInfo* entry, const QString& path) {
    const TLaunchResult launched = LaunchEntry(path, entry->ExecMode() == 1);
    if (!launched.Error.isEmpty()) {
        ShowError(launched.Error);
        return;
    }
    if (!launched.Handle)
        return;
    FRunningProgram = launched.Handle;
    SetExecuting(true);
    if (!FWaitThread) {
        FWaitThread = new TWaitThread(this);
        FWaitThread->OnFinished = [this] { ExecutionFinished(); };
    }
    FWaitThread->WaitFor(launched.Handle);
}

void TPlayerForm::ForgetRunningProgram() {
    if (!FRunningProgram)
        return;
    FRunningProgram.reset();
    if (FWaitThread)
        FWaitThread->WaitFor(nullptr);
    // Something else is loaded now: the program's end no longer moves the playlist on.
    if (FExecuting)
        SetExecuting(false);
}

void TPlayerForm::SetExecuting(bool on) {
    FExecuting = on;
    EnablePlayback(!on);
    if (!FMinimizeOnExec)
        return;
    if (on) {
        setWindowState(windowState() | Qt::WindowMinimized);
    } else {
        setWindowState(windowState() & ~Qt::WindowMinimized);
        show();
        raise();
        activateWindow();
    }
}

void TPlayerForm::ExecutionFinished() {
    FRunningProgram.reset();
    SetExecuting(false);
    // Runs only when an entry follows (the command's update comes first).
    Cmd(QStringLiteral("NextCmd"))->Execute();
}
