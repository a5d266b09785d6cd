// The messages of a second start: come to the front, then open what it was given.

#include "player/PlayerDlg.h"

#include "app/InstanceMessages.h"

void TPlayerForm::InstanceRestore() {
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
}

void TPlayerForm::InstanceParams(const QString& joinedCommandLine) {
    // The parameters are walked as the command line of a start is: switches are passed over
    // and the walk ends at the first one that was opened.
    for (const QString& parameter : SplitJoinedCommandLine(joinedCommandLine)) {
        if (OpenParam(parameter))
            break;
    }
}
