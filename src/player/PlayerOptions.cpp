// The options command: the dialog filled from the player's present state, and its results
// applied after OK in a fixed order (associations, open option, background colour, language).

#include "player/PlayerDlg.h"

#include "app/AppState.h"
#include "app/Settings.h"
#include "i18n/LoadLang.h"
#include "i18n/TranslateComponent.h"
#include "options/FileAssoc.h"
#include "options/OptionsDlg.h"

#include <QCheckBox>
#include <QRadioButton>

void TPlayerForm::OptionsCmdExecute() {
    // The dialog is filled from the present state: whether the movie type is handled by this
    // program, the open option, the control's background colour and the snapshot settings.
    TOptionsForm dialog(this);
    const TFileTypeContext context = TFileTypeContext::ForPlayer(AppState().ExecutablePath);
    const bool wasAssociated =
        IsFileTypeHandler(context, QStringLiteral(".swf"), QStringLiteral("Open"));
    dialog.SWFBox->setChecked(wasAssociated);
    if (AppState().OpenInNewPlayer)
        dialog.OpenInNewButton->setChecked(true);
    if (FFlash)
        dialog.SetBackgroundChoice(FFlash->BackgroundColor());
    dialog.Snapshot = {FSnapFormat, FSnapFolder, FSnapAsk};
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Snapshot values are taken back only when that page was filled; otherwise the player's own
    // values stay.
    if (dialog.SnapPageFilled()) {
        FSnapFormat = dialog.Snapshot.Format;
        FSnapFolder = dialog.Snapshot.Folder;
        FSnapAsk = dialog.Snapshot.Ask;
    }

    TIniFile* ini = SettingsFile();
    // Checking the box registers both the playlist and movie types. The movie type also needs the
    // settings file. Unchecking restores the movie type only if it was associated before and the
    // settings file exists.
    if (dialog.SWFBox->isChecked()) {
        RegisterPlaylistType(context);
        if (ini) {
            try {
                RegisterMovieType(context, *ini);
            } catch (const EIniFileError&) {
                // Associations fail silently; the next opening shows the real state.
            }
        }
    } else if (wasAssociated && ini) {
        RestoreMovieType(context, *ini);
    }

    AppState().OpenInNewPlayer = dialog.OpenInNewButton->isChecked();

    if (FFlash) {
        FFlash->SetBackgroundColor(dialog.BackgroundChoice());
        ApplyBackgroundColor();
    }

    const QString language = dialog.SelectedLanguageFile();
    // A choice of "-1", or no settings file, ends the command here with the language unchanged.
    if (language == QLatin1String("-1") || !ini)
        return;
    try {
        // When ApplyLanguageChoice returns false, no restart is offered; its settings-file errors
        // are shown instead.
        if (!ApplyLanguageChoice(*ini, language))
            return;
    } catch (const EIniFileError& e) {
        ShowError(e.Message());
        return;
    }
    // On Yes, a restart is requested with the current movie path as its parameter and the window
    // closes; on No, the player keeps running.
    if (ShowMessageBox(Lang()->TranslateString(QStringLiteral("NeedRestart")), QStringLiteral(" "),
                       mbYesNo | mbIconInformation) == idYes) {
        AppState().RestartRequest = true;
        AppState().RestartParam = FMoviePath;
        close();
    }
}
