#pragma once
// The movie control as the main window holds it: the contract between the player shell and
// the SWF engine plugin. The shell sees nothing of the engine but this class and its factory.

#include <QImage>
#include <QSize>
#include <QString>
#include <QWidget>
#include <QtPlugin>
#include <functional>
#include <memory>

class TShockwaveFlash : public QWidget {
public:
    using QWidget::QWidget;
    ~TShockwaveFlash() override = default;

    // Assigning a file path or an "http://" address starts loading it; ready-state
    // events follow. After a local file that is not a movie, FrameNum reads -1.
    virtual QString Movie() const = 0;
    virtual void SetMovie(const QString& pathOrUrl) = 0;

    virtual bool Loop() const = 0;
    virtual void SetLoop(bool loop) = 0;

    // Current frame counted from 0; assigning jumps there and leaves the movie stopped.
    virtual int FrameNum() const = 0;
    virtual void SetFrameNum(int frame) = 0;
    virtual int TotalFrames() const = 0;

    virtual bool Playing() const = 0;
    virtual void SetPlaying(bool playing) = 0;
    virtual void Play() = 0;
    virtual void Stop() = 0;

    // 0 show all, 1 no border, 2 exact fit, 3 no scale.
    virtual int ScaleMode() const = 0;
    virtual void SetScaleMode(int mode) = 0;

    // Relative zoom: 50 doubles the magnification, 200 halves it, 0 returns to 100%.
    virtual void Zoom(int percent) = 0;

    // "Low", "Medium" or "High".
    virtual QString Quality2() const = 0;
    virtual void SetQuality2(const QString& quality) = 0;

    // 0xRRGGBB, or -1 for the movie's own background colour.
    virtual int BackgroundColor() const = 0;
    virtual void SetBackgroundColor(int color) = 0;
    // "#RRGGBB"; an empty string returns to the movie's own colour.
    virtual QString BGColor() const = 0;
    virtual void SetBGColor(const QString& color) = 0;

    virtual int ReadyState() const = 0;
    // Why the last load failed (FrameNum -1 or OnMovieFailed), one line; "" when it did not.
    virtual QString LoadError() const { return QString(); }

    // The picture now shown in the control's area, for snapshots.
    virtual QImage CurrentPicture() const = 0;

    // While muted, every sound buffer is filled with zeros just before it goes out.
    virtual bool Muted() const = 0;
    virtual void SetMuted(bool muted) = 0;

    // Draws the movie anew for the control's present bounds.
    virtual void ActivateInPlace() = 0;

    // An overlay over the movie with the figures of its playback: the movie's frame rate,
    // the frames drawn per second and those skipped, the time scripts and drawing take per
    // frame, the size drawn and the memory in use. Controls without one ignore it.
    virtual void SetStatisticsShown(bool shown) { (void)shown; }
    virtual bool StatisticsShown() const { return false; }

    // Events. 4 is the ready state of a completely loaded movie.
    std::function<void(int newState)> OnReadyStateChange;
    std::function<void(int percentDone)> OnProgress;
    std::function<void()> OnMouseEnter;
    // A web page the movie asks to open (getURL): an absolute http, https or mailto address,
    // already resolved against a web movie's address; target is the movie's window name.
    std::function<void(const QString& url, const QString& target)> OnGetUrl;
    // An fscommand call of the movie's scripts; the host may ignore it.
    std::function<void(const QString& command, const QString& args)> OnFSCommand;
    // A script was stopped (a runaway loop, too deep a recursion); a one-line message.
    std::function<void(const QString& message)> OnScriptError;
    // A movie that could not be loaded after all (a web address that failed) or that had to
    // be unloaded (it ran out of memory); the reason in one line. The control then shows
    // nothing and FrameNum reads -1.
    std::function<void(const QString& reason)> OnMovieFailed;
};

// Writes a movie as a video file or as numbered pictures with an engine of its own, apart from
// any control. Run works on whatever one thread calls it and calls progress on that thread.
class TMovieExporter {
public:
    struct TSettings {
        QString Movie;  // the movie file
        QString Output; // the video file, or the folder of pictures
        QString Format; // "mp4", "webm" or "png"
        QSize Size;     // invalid: the movie's stage size
        // 0: until the movie stops on its last frame, or its frame count (60 s for a movie
        // of one frame); else at most this long.
        double Seconds = 0;
        QString Quality = QStringLiteral("High"); // "Low", "Medium" or "High"
    };
    struct TMovieInfo {
        QSize Stage;
        double FrameRate = 0;
        int Frames = 0;
        double DefaultSeconds = 0; // the length of an export without Seconds
    };
    enum TOutcome { eoWritten, eoCancelled, eoFailed };
    struct TResult {
        TOutcome Outcome = eoFailed;
        QString Error; // one line, when failed
        int Frames = 0;
        double Seconds = 0;
        bool StoppedByLength = false; // a looping or script-driven movie was cut
    };

    virtual ~TMovieExporter() = default;
    virtual bool ReadMovieInfo(const QString& movie, TMovieInfo& info, QString& error) = 0;
    // False with the reason when this build cannot write the format (an encoder is missing).
    virtual bool FormatAvailable(const QString& format, QString& reason) = 0;
    // progress(frame, frames) returns false to cancel. A failed or cancelled export leaves
    // nothing under the output's name.
    virtual TResult Run(const TSettings& settings,
                        const std::function<bool(int frame, int frames)>& progress) = 0;
};

// What the engine plugin exports: a maker of controls and exporters, plus its own description.
class TFlashControlFactory {
public:
    virtual ~TFlashControlFactory() = default;
    virtual TShockwaveFlash* CreateControl(QWidget* parent) = 0;
    // Null when the plugin was built without export.
    virtual std::unique_ptr<TMovieExporter> CreateExporter() { return nullptr; }
    virtual QString Description() const = 0;
    virtual QString Version() const = 0;
};

#define TFlashControlFactory_iid "org.zentrope.TFlashControlFactory/1.1"
Q_DECLARE_INTERFACE(TFlashControlFactory, TFlashControlFactory_iid)
