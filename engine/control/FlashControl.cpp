#include "FlashControl.h"

#include "MovieSession.h"

#include <QEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPaintEvent>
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
// A timer may fire this much of a frame early and still count the frame as due.
constexpr double kEarlyFrame = 0.25;
// The statistics overlay is brought up to date this often.
constexpr int kStatisticsMs = 500;

// Resident memory of the process in bytes, 0 when unknown.
qint64 ResidentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * 4096 : 0;
}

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
    timer_.setSingleShot(true); // each tick sets the time of the next by the clock
    connect(&timer_, &QTimer::timeout, this, &TZentropeFlash::Tick);
    statisticsTimer_.setInterval(kStatisticsMs);
    connect(&statisticsTimer_, &QTimer::timeout, this, &TZentropeFlash::UpdateStatistics);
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

template <typename Call> bool TZentropeFlash::Guarded(Call call) {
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
    ScheduleTick();
}

// The next tick falls when the next frame is due by the clock, so that timer rounding never
// adds up into drift.
void TZentropeFlash::ScheduleTick() {
    if (!session_)
        return;
    const double rate = session_->FrameRate();
    const double nextMs = (framesSinceClock_ + 1 - kEarlyFrame) * 1000.0 / rate;
    const double waitMs = nextMs - clock_.nsecsElapsed() / 1e6;
    timer_.start(std::clamp(int(std::ceil(waitMs)), 0, 1000));
}

// Runs every frame that is due since the clock started, then draws once: a slow drawing
// costs pictures, never the movie's pace; frames run without being drawn are counted as
// skipped. The clock runs while a movie is loaded, stopped or not, because its sprites go
// on playing; only what changed is drawn, and only those areas of the widget are painted.
void TZentropeFlash::Tick() {
    if (!session_)
        return;
    const double rate = session_->FrameRate();
    qint64 due =
        qint64(std::floor(clock_.nsecsElapsed() * rate / 1e9 + kEarlyFrame)) - framesSinceClock_;
    if (due <= 0) {
        ScheduleTick();
        return;
    }
    QElapsedTimer scripts;
    scripts.start();
    qint64 run = 0;
    if (due > kMaxCatchUpFrames) {
        // Far behind (a stall, a suspended machine): one frame, then count from now.
        if (!Guarded([&] { session_->NextFrame(); }))
            return;
        run = 1;
        clock_.start();
        framesSinceClock_ = 0;
    } else {
        // The stream sound sets the pace when there is one: frames it has outrun are run
        // without being drawn, and a picture far ahead of it waits.
        int ahead = session_->StreamFramesAhead();
        run = due;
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
    // A movie loaded into _level0 brought another frame rate: count from now at its pace.
    if (session_ && session_->FrameRate() != rate) {
        clock_.start();
        framesSinceClock_ = 0;
    }
    stats_.advanced += run;
    stats_.scriptNs += scripts.nsecsElapsed();
    if (DrawChanges())
        stats_.skipped += std::max<qint64>(0, run - 1);
    ReportScriptError();
    ScheduleTick();
}

bool TZentropeFlash::DrawChanges() {
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize().expandedTo(QSize(1, 1));
    if (!session_ || !pictureValid_ || picture_.size() != pixels) {
        Invalidate();
        return true;
    }
    // The renderer finds what changed (everything that decides an object's pixels), and
    // draws nothing when nothing did.
    QElapsedTimer drawing;
    drawing.start();
    if (!Guarded([&] { session_->Render(picture_, View(pixels)); }))
        return false;
    if (session_->ChangedAreas().empty())
        return false;
    stats_.drawNs += drawing.nsecsElapsed();
    ++stats_.drawn;
    for (const QRect& area : session_->ChangedAreas()) {
        // Device pixels to the widget's own, rounded outwards.
        const QRectF logical(area.x() / ratio, area.y() / ratio, area.width() / ratio,
                             area.height() / ratio);
        update(logical.toAlignedRect());
    }
    return true;
}

SessionView TZentropeFlash::View(QSize pixels) const {
    return SessionView{pixels, scaleMode_, zoom_, QualityLevel(quality_), background_};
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
        bool drawn = false;
        if (session_) {
            try {
                QElapsedTimer drawing;
                drawing.start();
                session_->Render(picture_, View(pixels));
                stats_.drawNs += drawing.nsecsElapsed();
                ++stats_.drawn;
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
    // Qt clips to the areas asked for: only those are copied to the screen.
    painter.drawImage(QPointF(0, 0), CurrentPicture());
    if (statisticsShown_)
        DrawStatistics(painter);
}

// ---- Statistics ------------------------------------------------------------------------------

void TZentropeFlash::SetStatisticsShown(bool shown) {
    if (shown == statisticsShown_)
        return;
    statisticsShown_ = shown;
    if (shown) {
        stats_ = {};
        stats_.window.start();
        shownStats_.clear();
        statisticsTimer_.start();
    } else {
        statisticsTimer_.stop();
    }
    update(statisticsArea_);
}

// Turns the counts of the last half second into the figures shown, and starts counting anew.
void TZentropeFlash::UpdateStatistics() {
    const double seconds = std::max(1e-3, stats_.window.nsecsElapsed() / 1e9);
    const double rate = session_ ? session_->FrameRate() : 0;
    const QSize pixels = picture_.size();
    auto ms = [](qint64 ns, qint64 count) { return count > 0 ? ns / 1e6 / count : 0.0; };
    totalSkipped_ += stats_.skipped;
    shownStats_ = {
        session_ ? QStringLiteral("Movie: %1 fps").arg(rate, 0, 'f', 1)
                 : QStringLiteral("No movie"),
        QStringLiteral("Drawn: %1 fps, skipped: %2 (%3 in all)")
            .arg(stats_.drawn / seconds, 0, 'f', 1)
            .arg(stats_.skipped)
            .arg(totalSkipped_),
        QStringLiteral("Scripts: %1 ms per frame")
            .arg(ms(stats_.scriptNs, stats_.advanced), 0, 'f', 2),
        QStringLiteral("Drawing: %1 ms per frame").arg(ms(stats_.drawNs, stats_.drawn), 0, 'f', 2),
        QStringLiteral("Size: %1x%2").arg(pixels.width()).arg(pixels.height()),
        QStringLiteral("Memory: %1 MB").arg(ResidentBytes() / 1048576.0, 0, 'f', 1),
    };
    stats_ = {};
    stats_.window.start();
    update(statisticsArea_);
}

void TZentropeFlash::DrawStatistics(QPainter& painter) {
    const QFontMetrics metrics = painter.fontMetrics();
    int width = 0;
    for (const QString& line : shownStats_)
        width = std::max(width, metrics.horizontalAdvance(line));
    const int margin = 6, lineHeight = metrics.height();
    const QRect box(8, 8, width + 2 * margin, int(shownStats_.size()) * lineHeight + 2 * margin);
    painter.fillRect(box, QColor(0, 0, 0, 170));
    painter.setPen(Qt::white);
    for (int i = 0; i < shownStats_.size(); ++i)
        painter.drawText(box.left() + margin,
                         box.top() + margin + i * lineHeight + metrics.ascent(), shownStats_[i]);
    // What the next refresh repaints: this box, and room for longer lines.
    statisticsArea_ = box.adjusted(0, 0, 120, lineHeight);
}

void TZentropeFlash::resizeEvent(QResizeEvent*) {
    Invalidate();
}

void TZentropeFlash::enterEvent(QEnterEvent*) {
    if (OnMouseEnter)
        OnMouseEnter();
}
