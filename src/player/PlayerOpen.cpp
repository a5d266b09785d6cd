// Opening what the command line names, at the window's first paint.

#include "player/PlayerDlg.h"

#include "app/StrUtils.h"
#include "playlist/PlayListHelper.h"

#include <exception>

void TPlayerForm::OpenCommandLine() {
    const QStringList parameters = CommandLineParams();
    qsizetype i = 0;
    while (i < parameters.size() && !OpenParam(parameters[i]))
        ++i;
    // The files after the first join its playlist, in their order; the first plays.
    bool added = false;
    for (++i; i < parameters.size(); ++i) {
        const QString& parameter = parameters[i];
        if (parameter.isEmpty() || IsSwitchParam(parameter, SwitchChars()))
            continue;
        try {
            OpenFile(AbsoluteCleanPath(parameter), false, false);
            added = true;
        } catch (const std::exception& e) {
            ShowError(QString::fromStdString(e.what()));
            break;
        }
    }
    if (added) {
        FPlayList->UpdateNavigation(FPlayList->Current());
        UpdateLoop();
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
        OpenFile(AbsoluteCleanPath(parameter), true, false);
    } catch (const std::exception& e) {
        ShowError(QString::fromStdString(e.what()));
    }
    return true;
}
