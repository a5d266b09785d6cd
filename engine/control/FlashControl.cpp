#include "FlashControl.h"

#include "MovieSession.h"

#include <QEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Larger files and downloads are refused: no movie of the era comes near, and memory stays
// bounded.
constexpr qint64 kMaxMovieBytes = 256ll * 1024 * 1024;
constexpr int kTransferTimeoutMs = 30000;
// Beyond this many frames behind, the clock restarts instead of racing to catch up.
constexpr qint64 kMaxCatchUpFrames = 10;
// Frames the picture may run ahead of the stream sound before it waits: the output takes
// the sound in chunks, so the queue wavers by about a frame.
constexpr int kSoundSyncSlack = 1;

bool IsWebAddress(const QString& s) {
    return s.startsWith("http://", Qt::CaseInsensitive) ||
           s.startsWith("https://", Qt::CaseInsensitive);
}

int QualityLevel(const QString& quality) {
    if (quality == "Low")
        return 0;
    if (quality == "Medium")
        return 1;
    return 2;
}

} // namespace

TZentropeFlash::TZentropeFlash(QWidget* parent) : TShockwaveFlash(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus); // movies take keys: games, input text fields
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &TZentropeFlash::Tick);
}

TZentropeFlash::~TZentropeFlash() {
    ++loadGeneration_; // a reply finishing while it is aborted must not load anything
    if (reply_)
        reply_->abort();
}

// ---- Failures --------------------------------------------------------------------------------

namespace {

const char* const kOutOfMemory = "The movie needs more memory than it may use; it was stopped.";

} // namespace

template <typename Call>
bool TZentropeFlash::Guarded(Call call) {
    try {
        call();
        return true;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    DropMovie(QString::fromLatin1(kOutOfMemory));
    return false;
}

void TZentropeFlash::DropMovie(const QString& reason) {
    ++loadGeneration_; // what the movie still had queued is dropped with it
    timer_.stop();
    session_.reset();
    failed_ = true;
    loadError_ = reason;
    Invalidate();
    ReportFailure();
}

void TZentropeFlash::ReportFailure() {
    const int generation = loadGeneration_;
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (generation == loadGeneration_ && OnMovieFailed)
                OnMovieFailed(loadError_);
        },
        Qt::QueuedConnection);
}

bool TZentropeFlash::event(QEvent* e) {
    bool handled = false;
    Guarded([&] { handled = TShockwaveFlash::event(e); });
    return handled;
}

// ---- Loading ---------------------------------------------------------------------------------

void TZentropeFlash::Unload() {
    ++loadGeneration_;
    if (reply_) {
        QNetworkReply* old = reply_;
        reply_ = nullptr;
        old->abort();
        old->deleteLater();
    }
    timer_.stop();
    session_.reset();
    failed_ = false;
    loadError_.clear();
    readyState_ = 0;
    zoom_ = 1;
    lastGetUrl_.invalidate();
    Invalidate();
}

void TZentropeFlash::SetMovie(const QString& pathOrUrl) {
    Unload();
    movie_ = pathOrUrl;
    if (pathOrUrl.isEmpty())
        return;
    ReportReadyStates(0, 0);
    if (IsWebAddress(pathOrUrl)) {
        StartDownload(pathOrUrl);
        return;
    }
    // Local files are read whole at once, so FrameNum tells right away whether it worked.
    QString path = pathOrUrl.startsWith("file:", Qt::CaseInsensitive)
                       ? QUrl(pathOrUrl).toLocalFile()
                       : pathOrUrl;
    QFile file(path);
    std::vector<uint8_t> data;
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        loadError_ = QStringLiteral("The file cannot be opened.");
    } else if (file.size() > kMaxMovieBytes) {
        loadError_ = QStringLiteral("The file is too large to be a SWF movie.");
    } else {
        QByteArray bytes = file.readAll();
        data.assign(bytes.begin(), bytes.end());
    }
    if (!loadError_.isEmpty()) {
        failed_ = true;
        Invalidate();
        return;
    }
    if (Open(std::move(data)))
        ReportReadyStates(1, 4);
}

bool TZentropeFlash::Open(std::vector<uint8_t> data) {
    std::string error;
    QString origin =
        movie_.startsWith("file:", Qt::CaseInsensitive) ? QUrl(movie_).toLocalFile() : movie_;
    const bool opened = Guarded([&] {
        session_ = MovieSession::Open(std::move(data), error, origin.toStdString());
        if (!session_) {
            failed_ = true;
            loadError_ = QString::fromStdString(error);
        }
    });
    if (!opened || !session_) {
        Invalidate();
        return false;
    }
    // Playing from the start unless the first frame's actions stopped it.
    session_->SetLoop(loop_);
    session_->SetMuted(muted_);
    ConnectScripts();
    timer_.setInterval(std::max(1, int(std::lround(1000.0 / session_->FrameRate()))));
    RestartClock();
    Invalidate();
    return true;
}

void TZentropeFlash::StartDownload(const QString& url) {
    if (!network_)
        network_ = new QNetworkAccessManager(this);
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(kTransferTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply* reply = network_->get(request);
    reply_ = reply;
    int generation = loadGeneration_;
    connect(reply, &QNetworkReply::downloadProgress, this,
            [this, reply, generation](qint64 received, qint64 total) {
                if (generation != loadGeneration_)
                    return;
                if (received > kMaxMovieBytes || total > kMaxMovieBytes) {
                    reply->setProperty("tooLarge", true);
                    reply->abort();
                    return;
                }
                if (total > 0 && OnProgress)
                    OnProgress(int(received * 100 / total));
            });
    connect(reply, &QNetworkReply::finished, this, [this, reply, generation] {
        reply->deleteLater();
        if (generation == loadGeneration_)
            DownloadFinished(reply);
    });
}

void TZentropeFlash::DownloadFinished(QNetworkReply* reply) {
    reply_ = nullptr;
    std::vector<uint8_t> data;
    int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError && (status == 0 || status / 100 == 2)) {
        QByteArray bytes = reply->readAll();
        data.assign(bytes.begin(), bytes.end());
        int generation = loadGeneration_;
        if (OnProgress)
            OnProgress(100);
        if (generation != loadGeneration_)
            return; // the host moved on to another movie
    } else {
        failed_ = true;
        if (reply->property("tooLarge").toBool())
            loadError_ = QStringLiteral("The download is too large to be a SWF movie.");
        else if (reply->error() == QNetworkReply::OperationCanceledError ||
                 reply->error() == QNetworkReply::TimeoutError)
            loadError_ = QStringLiteral("The server did not answer in time.");
        else if (reply->error() != QNetworkReply::NoError)
            loadError_ = reply->errorString();
        else
            loadError_ = QStringLiteral("The server answered with status %1.").arg(status);
        Invalidate();
        ReportFailure();
        return;
    }
    if (Open(std::move(data)))
        ReportReadyStates(1, 4);
    else if (failed_)
        ReportFailure();
}

// The states are reported from the event loop, as a control's events are: the host may
// still be inside its own call that set the movie.
void TZentropeFlash::ReportReadyStates(int from, int to) {
    int generation = loadGeneration_;
    for (int state = from; state <= to; ++state) {
        QMetaObject::invokeMethod(
            this,
            [this, state, generation] {
                if (generation != loadGeneration_)
                    return;
                readyState_ = state;
                if (OnReadyStateChange)
                    OnReadyStateChange(state);
            },
            Qt::QueuedConnection);
    }
}

// ---- Playback --------------------------------------------------------------------------------

void TZentropeFlash::SetLoop(bool loop) {
    loop_ = loop;
    if (session_)
        session_->SetLoop(loop);
}

int TZentropeFlash::FrameNum() const {
    if (failed_)
        return -1;
    return session_ ? session_->CurrentFrame() : 0;
}

void TZentropeFlash::SetFrameNum(int frame) {
    if (!session_ || !Guarded([&] { session_->GotoFrame(frame); }))
        return;
    ReportScriptError();
    Invalidate();
}

int TZentropeFlash::TotalFrames() const {
    return session_ ? session_->TotalFrames() : 0;
}

bool TZentropeFlash::Playing() const {
    return session_ && session_->Playing();
}

// As in Flash Player, this starts and stops the main timeline; sprites keep their own pace.
void TZentropeFlash::SetPlaying(bool playing) {
    if (session_)
        session_->SetPlaying(playing);
}

void TZentropeFlash::RestartClock() {
    clock_.start();
    framesSinceClock_ = 0;
    timer_.start();
}

// Runs every frame that is due since the clock started, then paints once: a slow paint
// costs pictures, never the movie's pace. The clock runs while a movie is loaded, stopped or
// not, because its sprites go on playing; it paints only when the picture changed.
void TZentropeFlash::Tick() {
    if (!session_)
        return;
    // Rounded, so that a timer firing a little early or late still counts one frame.
    qint64 due =
        std::llround(clock_.nsecsElapsed() * session_->FrameRate() / 1e9) - framesSinceClock_;
    if (due <= 0)
        return;
    if (due > kMaxCatchUpFrames) {
        // Far behind (a stall, a suspended machine): one frame, then count from now.
        RestartClock();
        if (!Guarded([&] { session_->NextFrame(); }))
            return;
    } else {
        // The stream sound sets the pace when there is one: frames it has outrun are run
        // without being drawn, and a picture far ahead of it waits.
        int ahead = session_->StreamFramesAhead();
        qint64 run = due;
        if (ahead > 0)
            run += std::min<qint64>(ahead, kMaxCatchUpFrames);
        else if (ahead < -kSoundSyncSlack)
            run = std::max<qint64>(0, due + ahead + kSoundSyncSlack);
        if (!Guarded([&] {
                for (qint64 i = 0; i < run; ++i)
                    session_->NextFrame();
            }))
            return;
        framesSinceClock_ += due;
    }
    if (uint64_t signature = session_->Signature(); signature != shownSignature_) {
        shownSignature_ = signature;
        Invalidate();
    }
    ReportScriptError();
}

// ---- View ------------------------------------------------------------------------------------

void TZentropeFlash::SetScaleMode(int mode) {
    if (mode < 0 || mode > 3)
        return;
    scaleMode_ = mode;
    Invalidate();
}

void TZentropeFlash::Zoom(int percent) {
    if (percent == 0) {
        zoom_ = 1;
    } else if (percent > 0) {
        zoom_ = std::clamp(zoom_ * 100.0 / percent, 1.0 / 64, 64.0);
    }
    Invalidate();
}

void TZentropeFlash::SetQuality2(const QString& quality) {
    QString q = quality.trimmed().toLower();
    if (q == "low" || q == "autolow")
        quality_ = "Low";
    else if (q == "medium")
        quality_ = "Medium";
    else if (q == "high" || q == "autohigh" || q == "best")
        quality_ = "High";
    else
        return;
    Invalidate();
}

void TZentropeFlash::SetBackgroundColor(int color) {
    background_ = color < 0 ? -1 : (color & 0xFFFFFF);
    Invalidate();
}

QString TZentropeFlash::BGColor() const {
    if (background_ < 0)
        return QString();
    return QString("#%1").arg(background_, 6, 16, QChar('0')).toUpper();
}

void TZentropeFlash::SetBGColor(const QString& color) {
    QString c = color.trimmed();
    if (c.isEmpty()) {
        SetBackgroundColor(-1);
        return;
    }
    if (c.startsWith('#'))
        c.remove(0, 1);
    bool ok = false;
    int value = c.toInt(&ok, 16);
    if (ok && c.size() == 6)
        SetBackgroundColor(value);
}

void TZentropeFlash::SetMuted(bool muted) {
    muted_ = muted;
    if (session_)
        session_->SetMuted(muted);
}

void TZentropeFlash::ActivateInPlace() {
    Invalidate();
    update();
}

void TZentropeFlash::Invalidate() {
    pictureValid_ = false;
    update();
}

QImage TZentropeFlash::CurrentPicture() const {
    // Drawn in device pixels, so that the movie stays sharp on high-density screens.
    qreal ratio = devicePixelRatioF();
    QSize pixels = (QSizeF(size()) * ratio).toSize().expandedTo(QSize(1, 1));
    if (!pictureValid_ || picture_.size() != pixels) {
        SessionView view{pixels, scaleMode_, zoom_, QualityLevel(quality_), background_};
        bool drawn = false;
        if (session_) {
            try {
                session_->Render(picture_, view);
                drawn = true;
            } catch (const std::bad_alloc&) {
                // Dropped from the event loop: the host may be asking for a snapshot.
                auto* self = const_cast<TZentropeFlash*>(this);
                QMetaObject::invokeMethod(
                    self,
                    [self] {
                        if (self->session_)
                            self->DropMovie(QString::fromLatin1(kOutOfMemory));
                    },
                    Qt::QueuedConnection);
            }
        }
        if (!drawn) {
            picture_ = QImage(pixels, QImage::Format_RGB32);
            picture_.fill(background_ >= 0 ? QColor(QRgb(background_)) : QColor(Qt::white));
        }
        picture_.setDevicePixelRatio(ratio);
        pictureValid_ = true;
    }
    return picture_;
}

void TZentropeFlash::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), CurrentPicture());
}

void TZentropeFlash::resizeEvent(QResizeEvent*) {
    Invalidate();
}

void TZentropeFlash::enterEvent(QEnterEvent*) {
    if (OnMouseEnter)
        OnMouseEnter();
}
