// Opening what the command line names, at the window's first paint.

#include "player/PlayerDlg.h"

#include "app/StrUtils.h"

#include <exception>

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
    // Nothing catches errors on this path (it runs from the event loop): show them here.
    try {
        OpenFile(parameter, true, false);
    } catch (const std::exception& e) {
        ShowError(QString::fromStdString(e.what()));
    }
    return true;
}
