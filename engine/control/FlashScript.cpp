// What the movie's scripts ask of the host: pages to open (getURL), fscommand calls, and the
// message of a script that was stopped. The host hears of them from the event loop, never
// from inside a frame, so that it may load another movie or close the control in reply.

#include "FlashControl.h"

#include "MovieSession.h"

#include "engine/core/Loading.h"
#include "engine/core/SharedObjects.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QUrl>

namespace {

constexpr qint64 kMinGetUrlIntervalMs = 1000;
constexpr qint64 kMaxLoadBytes = 256ll * 1024 * 1024;
constexpr int kLoadTimeoutMs = 30000;

// The web address a script's load names, or an invalid URL when it names a local file: a
// relative address counts as web only for a movie that came from the web.
QUrl WebAddress(const QString& movie, const QString& request) {
    QUrl url(request.trimmed());
    if (!url.isValid())
        return QUrl();
    if (url.isRelative()) {
        const QUrl base(movie);
        const QString baseScheme = base.scheme().toLower();
        if (baseScheme != "http" && baseScheme != "https")
            return QUrl();
        url = base.resolved(url);
    }
    const QString scheme = url.scheme().toLower();
    return scheme == "http" || scheme == "https" ? url : QUrl();
}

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
    // Loads from web addresses go through Qt Network without blocking the frame clock; local
    // files (never for a movie from the web) follow the engine's rule of the movie's folder.
    session_->SetFetcher([this](const core::FetchRequest& request,
                                std::function<void(core::FetchResponse)> done) {
        const QUrl web = WebAddress(movie_, QString::fromStdString(request.url));
        if (!web.isValid()) {
            const QString origin = movie_.startsWith("file:", Qt::CaseInsensitive)
                                       ? QUrl(movie_).toLocalFile()
                                       : movie_;
            done(core::FetchLocalFile(origin.toStdString(), request.url));
            return;
        }
        if (!network_)
            network_ = new QNetworkAccessManager(this);
        QNetworkRequest out(web);
        out.setTransferTimeout(kLoadTimeoutMs);
        out.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
        QNetworkReply* reply = nullptr;
        if (request.method == "POST") {
            out.setHeader(QNetworkRequest::ContentTypeHeader,
                          QString::fromStdString(request.contentType));
            reply = network_->post(out, QByteArray::fromStdString(request.body));
        } else {
            reply = network_->get(out);
        }
        connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 got, qint64 total) {
            if (got > kMaxLoadBytes || total > kMaxLoadBytes)
                reply->abort();
        });
        connect(reply, &QNetworkReply::finished, this, [reply, done = std::move(done)] {
            reply->deleteLater();
            core::FetchResponse response;
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (reply->error() == QNetworkReply::NoError && (status == 0 || status / 100 == 2)) {
                const QByteArray bytes = reply->readAll();
                response.bytes.assign(bytes.begin(), bytes.end());
                response.ok = true;
            } else {
                response.error = reply->errorString().toStdString();
            }
            done(std::move(response)); // ignored when the movie is gone
        });
    });
    // Shared objects live under the user's data folder, one file per object and movie.
    const QString sharedObjects =
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/sharedobjects";
    session_->SetSharedObjectStore(
        std::make_shared<core::FolderSharedObjectStore>(sharedObjects.toStdString()));
    session_->SetClipboardHandler([later](const std::string& text) {
        later([text = QString::fromStdString(text)] {
            if (QClipboard* clipboard = QGuiApplication::clipboard())
                clipboard->setText(text);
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
