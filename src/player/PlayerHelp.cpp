// Open from web, the Help menu's pages, the engine plugin's report and the About dialog.

#include "player/PlayerDlg.h"

#include "app/AppState.h"
#include "app/Settings.h"
#include "app/StrUtils.h"
#include "controls/Command.h"
#include "dialogs/AboutDlg.h"
#include "dialogs/FlashInfo.h"
#include "dialogs/OpenUrlDlg.h"
#include "dialogs/WebLinks.h"

// The result and the address are copied out inside the block because the dialog no longer exists
// after it, and the movie loads only once the dialog has been destroyed.
void TPlayerForm::OpenUrlCmdExecute() {
    QString address;
    bool accepted = false;
    {
        TOpenUrlForm dialog(this, SettingsFile());
        accepted = dialog.exec() == QDialog::Accepted;
        address = dialog.Address();
    } // the addresses are written when the dialog goes
    // An accepted address replaces the playlist with itself alone. If the control refuses it, it
    // gets one more try with a fresh control.
    if (accepted)
        LoadMovie(address, true, true, true);
}

void TPlayerForm::HelpCmdExecute() {
    OpenWebAddress(SiteAddress(QStringLiteral("/freeware/zentrope/help/")), true);
}

void TPlayerForm::VisitSiteMIClick() {
    OpenWebAddress(SiteAddress(QStringLiteral("/freeware/zentrope/")), true);
}

void TPlayerForm::CheckUpMIClick() {
    // The program's version text is added to the check page's query, so the page receives the
    // running version.
    OpenWebAddress(SiteAddress(QStringLiteral("/freeware/zentrope/check/?ver=") +
                               QString::fromLatin1(VersionText)),
                   false);
}

void TPlayerForm::FlashInfoCmdExecute() {
    // The info dialog's title is the Flash info command's caption after StripAccelerator. The
    // About dialog below is given the same caption unchanged.
    ShowFlashInfo(this, StripAccelerator(Cmd(QStringLiteral("FlashInfoCmd"))->Caption()));
}

void TPlayerForm::AboutCmdExecute() {
    TAboutForm dialog(this);
    dialog.SetFlashVerCaption(Cmd(QStringLiteral("FlashInfoCmd"))->Caption());
    dialog.exec();
}
