#pragma once
// The movie control the player shell hosts: loads a movie from a file or a web address,
// drives it by a timer at the movie's frame rate and paints it with the scale mode, zoom,
// quality and background colour the shell chose.

#include "app/ShockwaveFlash.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <vector>

class QNetworkAccessManager;
class QNetworkReply;
class MovieSession;
class QPainter;
struct SessionView;

class TZentropeFlash final : public TShockwaveFlash {
    Q_OBJECT
public:
    explicit TZentropeFlash(QWidget* parent = nullptr);
    ~TZentropeFlash() override;

    QString Movie() const override { return movie_; }
    void SetMovie(const QString& pathOrUrl) override;

    bool Loop() const override { return loop_; }
    void SetLoop(bool loop) override;

    int FrameNum() const override;
    void SetFrameNum(int frame) override;
    int TotalFrames() const override;

    bool Playing() const override;
    void SetPlaying(bool playing) override;
    void Play() override { SetPlaying(true); }
    void Stop() override { SetPlaying(false); }

    int ScaleMode() const override { return scaleMode_; }
    void SetScaleMode(int mode) override;
    void Zoom(int percent) override;

    QString Quality2() const override { return quality_; }
    void SetQuality2(const QString& quality) override;

    int BackgroundColor() const override { return background_; }
    void SetBackgroundColor(int color) override;
    QString BGColor() const override;
    void SetBGColor(const QString& color) override;

    int ReadyState() const override { return readyState_; }
    QString LoadError() const override { return loadError_; }
    QImage CurrentPicture() const override;

    bool Muted() const override { return muted_; }
    void SetMuted(bool muted) override;

    void ActivateInPlace() override;

    void SetStatisticsShown(bool shown) override;
    bool StatisticsShown() const override { return statisticsShown_; }

protected:
    // Every event the movie handles is guarded: a movie that runs out of memory is dropped.
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    // FlashInput.cpp: the pointer and keys go to the movie.
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void Unload();
    // Runs a call into the movie; when the movie runs out of memory inside it, the movie is
    // dropped (the player goes on) and false is returned.
    template <typename Call>
    bool Guarded(Call call);
    void DropMovie(const QString& reason);
    // OnMovieFailed with loadError_, from the event loop.
    void ReportFailure();
    void StartDownload(const QString& url);
    void DownloadFinished(QNetworkReply* reply);
    // Parses a whole movie; false when the data is not a SWF movie.
    bool Open(std::vector<uint8_t> data);
    void ReportReadyStates(int from, int to);
    void Tick();
    void RestartClock();
    void ScheduleTick();
    // Draws what changed of the picture and repaints those areas (the whole picture when
    // it is not kept); false when nothing changed.
    bool DrawChanges();
    SessionView View(QSize pixels) const;
    void Invalidate();
    void UpdateStatistics();
    void DrawStatistics(QPainter& painter);
    // Repaints when input changed the picture, and shows the hand over buttons.
    void InputDone();
    // FlashScript.cpp: the scripts' requests and errors go to the host from the event loop.
    void ConnectScripts();
    void ScriptGetUrl(const QString& url, const QString& target);
    void ReportScriptError();

    QString movie_;
    std::unique_ptr<MovieSession> session_;
    bool failed_ = false; // the last load was not a movie
    QString loadError_;
    int readyState_ = 0;
    int loadGeneration_ = 0; // events of an older load are dropped

    bool loop_ = true;
    int scaleMode_ = 0;
    double zoom_ = 1; // magnification on top of the scale mode's
    QString quality_ = "High";
    int background_ = -1;
    bool muted_ = false;

    int wheelEighths_ = 0; // wheel turn not yet a whole notch (eighths of a degree)

    QTimer timer_;
    QElapsedTimer clock_;
    qint64 framesSinceClock_ = 0;

    QNetworkAccessManager* network_ = nullptr;
    QPointer<QNetworkReply> reply_;

    QElapsedTimer lastGetUrl_; // a movie opens at most one page a second

    mutable QImage picture_;
    mutable bool pictureValid_ = false;

    // Counts since the statistics were last brought up to date.
    struct Counts {
        QElapsedTimer window;
        qint64 advanced = 0, skipped = 0, drawn = 0;
        qint64 scriptNs = 0, drawNs = 0;
    };
    bool statisticsShown_ = false;
    QTimer statisticsTimer_;
    mutable Counts stats_;
    qint64 totalSkipped_ = 0;
    QStringList shownStats_;
    QRect statisticsArea_{0, 0, 400, 140};
};
