// What the movie's scripts ask of the host: pages to open (getURL), fscommand calls, and the
// message of a script that was stopped. The host hears of them from the event loop, never
// from inside a frame, so that it may load another movie or close the control in reply.

#include "FlashControl.h"

#include "MovieSession.h"

#include <QUrl>

namespace {

constexpr qint64 kMinGetUrlIntervalMs = 1000;

// The address a movie's getURL may hand to the browser, or "" when it must not go out.
// Only web and mail addresses leave: a file or another scheme's handler would let a movie
// open local files or start programs. Relative addresses count only for a web movie.
QString BrowserAddress(const QString& movie, const QString& request) {
    const QString text = request.trimmed();
    if (text.isEmpty())
        return QString();
    QUrl url(text);
    if (!url.isValid())
        return QString();
    if (url.isRelative()) {
        const QUrl base(movie);
        const QString baseScheme = base.scheme().toLower();
        if (baseScheme != "http" && baseScheme != "https")
            return QString();
        url = base.resolved(url);
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == "mailto")
        return url.path().isEmpty() ? QString() : url.toString(QUrl::FullyEncoded);
    if ((scheme != "http" && scheme != "https") || url.host().isEmpty())
        return QString();
    return url.toString(QUrl::FullyEncoded);
}

} // namespace

void TZentropeFlash::ConnectScripts() {
    const int generation = loadGeneration_;
    auto later = [this, generation](auto call) {
        QMetaObject::invokeMethod(
            this,
            [this, generation, call] {
                if (generation == loadGeneration_)
                    call();
            },
            Qt::QueuedConnection);
    };
    session_->SetGetUrlHandler([this, later](const std::string& url, const std::string& target) {
        later([this, url = QString::fromStdString(url), target = QString::fromStdString(target)] {
            ScriptGetUrl(url, target);
        });
    });
    session_->SetFsCommandHandler(
        [this, later](const std::string& command, const std::string& args) {
            later([this, command = QString::fromStdString(command),
                   args = QString::fromStdString(args)] {
                if (OnFSCommand)
                    OnFSCommand(command, args);
            });
        });
}

void TZentropeFlash::ScriptGetUrl(const QString& url, const QString& target) {
    // "_level1" and the like load a movie into a level: no page for the browser.
    if (target.startsWith("_level", Qt::CaseInsensitive))
        return;
    const QString address = BrowserAddress(movie_, url);
    if (address.isEmpty() || !OnGetUrl)
        return;
    // A script asking every frame must not flood the desktop with browser windows.
    if (lastGetUrl_.isValid() && lastGetUrl_.elapsed() < kMinGetUrlIntervalMs)
        return;
    lastGetUrl_.start();
    OnGetUrl(address, target);
}

void TZentropeFlash::ReportScriptError() {
    if (!session_)
        return;
    const std::string message = session_->TakeScriptError();
    if (message.empty())
        return;
    const int generation = loadGeneration_;
    QMetaObject::invokeMethod(
        this,
        [this, generation, text = QString::fromStdString(message)] {
            if (generation == loadGeneration_ && OnScriptError)
                OnScriptError(text);
        },
        Qt::QueuedConnection);
}
