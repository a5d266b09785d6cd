// What the movie's scripts ask of the player: web pages open in the user's browser, a
// stopped script shows its message in the status line, fscommand calls are only logged.

#include "player/PlayerDlg.h"

#include "dialogs/WebLinks.h"

#include <QLoggingCategory>
#include <QUrl>

namespace {

Q_LOGGING_CATEGORY(scriptLog, "zentrope.script", QtInfoMsg)

// The control hands over web and mail addresses only; checked again here because the
// browser opener would also open files and start other schemes' programs.
bool IsWebPage(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return !url.path().isEmpty();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

} // namespace

void TPlayerForm::ConnectScriptEvents() {
    FFlash->OnGetUrl = [](const QString& url, const QString&) {
        if (IsWebPage(url))
            OpenWebAddress(url, false);
        else
            qCWarning(scriptLog) << "getURL refused:" << url;
    };
    FFlash->OnFSCommand = [](const QString& command, const QString& args) {
        qCInfo(scriptLog) << "fscommand" << command << args;
    };
    FFlash->OnScriptError = [this](const QString& message) { SetStatus(message); };
}
