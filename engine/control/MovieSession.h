#pragma once
// One loaded movie as the control drives it: the engine's movie, its sound, its frame clock
// state and the renderer that turns its current frame into a picture.

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace core {
struct FetchRequest;
struct FetchResponse;
class SharedObjectStore;
} // namespace core

struct SessionView {
    QSize size;
    int scaleMode = 0;   // 0 show all, 1 no border, 2 exact fit, 3 no scale
    double zoom = 1;     // magnification on top of the scale mode
    int quality = 2;     // 0 low, 1 medium, 2 high
    int background = -1; // 0xRRGGBB, or -1 for the movie's own
};

class MovieSession {
public:
    // Nullptr with a one-line reason when the data is not a SWF movie. A damaged movie
    // still opens and plays what could be read. `url`: where the movie came from (a file
    // path or web address), for the files it imports; empty: it reads none.
    static std::unique_ptr<MovieSession> Open(std::vector<uint8_t> data, std::string& error,
                                              std::string url = {});
    ~MovieSession();

    int TotalFrames() const;
    int CurrentFrame() const; // from 0
    double FrameRate() const; // frames per second, always a usable value
    bool Playing() const;
    // Stopping also silences the movie: its event sounds end and its stream starts afresh.
    void SetPlaying(bool playing);
    void SetLoop(bool loop);
    // One tick of the movie's clock: the main timeline's next frame when it plays, and
    // the sprites' in any case.
    void NextFrame();
    // Jumps to a frame (clamped) and stays stopped there.
    void GotoFrame(int frame);
    // Frames the picture lags behind the movie's stream sound (see core::SoundSink).
    int StreamFramesAhead() const;
    // The mute point of the movie's sound output.
    void SetMuted(bool muted);

    // Draws the current frame into target (resized to the view when needed). When target
    // holds the last picture drawn, only what changed is drawn again: ChangedAreas.
    void Render(QImage& target, const SessionView& view) const;
    // The areas (device pixels) the last Render drew; empty when the picture stayed the same.
    std::vector<QRect> ChangedAreas() const;

    // Input. The pointer at a point of the picture (device pixels) drawn
    // with view; buttons and clips under it react.
    void MouseMove(QPointF point, const SessionView& view);
    void MouseDown();
    void MouseUp();
    void OtherMouseButton(bool middle); // right or middle, down or up
    void MouseWheel(int lines);         // positive up
    // Flash key codes; text typed goes to the focused input text field.
    void KeyDown(int keyCode, int charCode);
    void KeyUp(int keyCode, int charCode);
    void TextInput(const QString& text);
    void TextKey(int keyCode);
    bool CursorIsHand() const;

    // Requests of the movie's scripts, called from inside NextFrame, GotoFrame and input:
    // getURL (address, window target) and fscommand (command, arguments), in UTF-8.
    using ScriptRequest = std::function<void(const std::string&, const std::string&)>;
    void SetGetUrlHandler(ScriptRequest handler);
    void SetFsCommandHandler(ScriptRequest handler);
    // How the scripts' loads (loadMovie, loadVariables, LoadVars...) are fetched; `done` is
    // called once, from the thread that drives the movie, at once or later.
    using Fetcher = std::function<void(const core::FetchRequest&,
                                       std::function<void(core::FetchResponse)> done)>;
    void SetFetcher(Fetcher fetcher);
    // Where the movie's shared objects are kept, and where System.setClipboard's text goes.
    void SetSharedObjectStore(std::shared_ptr<core::SharedObjectStore> store);
    void SetClipboardHandler(std::function<void(const std::string&)> handler);
    // The message of the last script that was stopped, once; "" when none.
    std::string TakeScriptError();

private:
    MovieSession();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
