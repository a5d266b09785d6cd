// Opening what the command line names, at the window's first paint.

#include "player/PlayerDlg.h"

#include "app/StrUtils.h"

void TPlayerForm::OpenCommandLine() {
    for (const QString& parameter : CommandLineParams()) {
        if (OpenParam(parameter))
            break;
    }
}

bool TPlayerForm::OpenParam(const QString& parameter) {
    if (parameter.isEmpty() || IsSwitchParam(parameter, SwitchChars()))
        return false;
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    OpenFile(parameter, true, false);
    return true;
}

void TPlayerForm::OpenFile(const QString& path, bool openNow, bool tolerateMissing) {
    // Movie and playlist loading takes over here; until then the request is only recorded.
    FOpenRequests.append(path);
}
