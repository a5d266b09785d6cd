/*
 * Wraps one decoded movie for the control. Open parses the bytes and builds a sound player at a
 * usable frame rate. It opens that player's output early when any tag holds sound, then hands the
 * player and the source address to the engine's movie. The other methods pass the clock, input and
 * script handlers on to that movie and keep the sound player's rate in step after each tick.
 * Render and MouseMove turn a SessionView into renderer options, Render to draw the frame and
 * MouseMove to map the pointer back onto the stage.
 */
#include "MovieSession.h"

#include "engine/core/Buttons.h"
#include "engine/core/EditText.h"
#include "engine/core/Loading.h"
#include "engine/core/Movie.h"
#include "engine/media/SoundPlayer.h"
#include "engine/media/VideoDecoder.h"
#include "engine/render/StageRenderer.h"
#include "engine/swf/Decode.h"

#include <algorithm>
#include <cstring>

namespace {

// True when the movie defines or streams sound, in its own tags or its sprites'.
bool HasSound(const std::vector<swf::Tag>& tags, int nesting = 0) {
    for (const swf::Tag& tag : tags) {
        switch (tag.code) {
        case swf::TagCode::DefineSound:
        case swf::TagCode::SoundStreamHead:
        case swf::TagCode::SoundStreamHead2:
            return true;
        case swf::TagCode::DefineSprite: {
            swf::DefineSprite sprite;
            // Returns at the first sound tag it meets. A sprite is decoded and searched only while
            // nesting is below 4, so sound more than four sprites deep, or inside a sprite that
            // fails to decode, is not seen.
            if (nesting < 4 && swf::DecodeSprite(tag, sprite) && HasSound(sprite.tags, nesting + 1))
                return true;
            break;
        }
        default:
            break;
        }
    }
    return false;
}

double UsableFrameRate(double rate) {
    // A rate of 0 (or nonsense) would stall the clock; very high rates are capped.
    if (!(rate >= 0.5))
        return 12;
    return std::min(rate, 120.0);
}

} // namespace

struct MovieSession::Impl {
    std::unique_ptr<media::SoundPlayer> sound; // first: the movie calls it until its end
    std::unique_ptr<core::Movie> movie;
    // Kept across Render calls: ChangedAreas reports what its last Render drew.
    render::StageRenderer renderer;
    double soundRate = 0; // the frame rate the sound's stream sync counts with
};

MovieSession::MovieSession() : impl_(std::make_unique<Impl>()) {}
MovieSession::~MovieSession() = default;

std::unique_ptr<MovieSession> MovieSession::Open(std::vector<uint8_t> data, std::string& error,
                                                 std::string url) {
    swf::Movie file;
    if (!swf::ReadMovie(data, file, error))
        return nullptr;
    std::unique_ptr<MovieSession> session(new MovieSession);
    Impl& impl = *session->impl_;
    // Starting soundRate from the file's rate means NextFrame calls SetFrameRate only once the
    // movie's own rate changes.
    impl.soundRate = UsableFrameRate(file.frameRate);
    impl.sound = std::make_unique<media::SoundPlayer>(impl.soundRate);
    // The sound server takes a moment to connect and start: done before the first frame.
    if (HasSound(file.tags))
        impl.sound->OpenOutput();
    media::InstallVideoDecoders();
    // The movie gets a plain pointer to the sound player; Impl owns both.
    impl.movie = std::make_unique<core::Movie>(std::move(file), impl.sound.get(), std::move(url));
    return session;
}

int MovieSession::TotalFrames() const {
    return int(impl_->movie->TotalFrames());
}
int MovieSession::CurrentFrame() const {
    return int(impl_->movie->CurrentFrame());
}

double MovieSession::FrameRate() const {
    // Clamped the same way as soundRate, so NextFrame's exact comparison fires only on a real
    // change of pace.
    return UsableFrameRate(impl_->movie->FrameRate());
}

bool MovieSession::Playing() const {
    return impl_->movie->IsPlaying();
}

void MovieSession::SetPlaying(bool playing) {
    if (playing) {
        impl_->movie->Play();
    } else {
        impl_->movie->Stop();
        impl_->sound->StopAllSounds();
    }
}

void MovieSession::SetLoop(bool loop) {
    impl_->movie->SetLoop(loop);
}

void MovieSession::NextFrame() {
    impl_->movie->NextFrame();
    // A movie loaded into _level0 sets a new pace.
    if (const double rate = FrameRate(); rate != impl_->soundRate) {
        impl_->soundRate = rate;
        impl_->sound->SetFrameRate(rate);
    }
}

void MovieSession::GotoFrame(int frame) {
    // Negative frames become 0; the upper bound is left to the engine's movie.
    impl_->movie->GotoFrame(uint32_t(std::max(0, frame)));
    impl_->movie->Stop();
}

int MovieSession::StreamFramesAhead() const {
    return impl_->sound->StreamFramesAhead();
}

void MovieSession::SetMuted(bool muted) {
    impl_->sound->SetMuted(muted);
}

void MovieSession::Render(QImage& target, const SessionView& view) const {
    render::ViewOptions options;
    options.size = view.size;
    // Out-of-range modes are clamped: 7 becomes 3 (no scale) and -1 becomes 0 (show all).
    options.scaleMode = static_cast<render::ScaleMode>(std::clamp(view.scaleMode, 0, 3));
    options.zoom = view.zoom;
    const core::Movie& m = *impl_->movie;
    int quality = view.quality;
    // The movie's own toggleHighQuality: high becomes low, anything else high.
    if (m.QualityToggled())
        quality = quality >= 2 ? 0 : 2;
    options.quality = quality <= 0   ? render::Quality::Low
                      : quality == 1 ? render::Quality::Medium
                                     : render::Quality::High;
    // A QColor built from a QRgb is opaque, so 0xRRGGBB needs no alpha; -1 leaves
    // options.background at its default.
    if (view.background >= 0)
        options.background = QColor(QRgb(view.background));
    options.highlight = render::StageRenderer::FocusHighlight(m);
    options.focusedText = render::StageRenderer::FocusedText(m);
    impl_->renderer.Render(target, m.Characters(), render::StageRenderer::Levels(m), m.StageRect(),
                           m.BackgroundColor(), options);
}

std::vector<QRect> MovieSession::ChangedAreas() const {
    return impl_->renderer.ChangedAreas();
}

// ---- Input -------------------------------------------------------------------------------

void MovieSession::MouseMove(QPointF point, const SessionView& view) {
    render::ViewOptions options;
    options.size = view.size;
    options.scaleMode = static_cast<render::ScaleMode>(std::clamp(view.scaleMode, 0, 3));
    options.zoom = view.zoom;
    bool invertible = false;
    // Built from the same size, scale mode and zoom as Render, so the inverted stage transform
    // maps device pixels back to stage coordinates; quality and background move nothing.
    const QTransform toStage =
        render::StageRenderer::StageTransform(impl_->movie->StageRect(), options)
            .inverted(&invertible);
    // A degenerate transform has no inverse, so the move is dropped rather than sent to a wrong
    // spot.
    if (!invertible)
        return;
    const QPointF stage = toStage.map(point);
    impl_->movie->MouseMove(stage.x(), stage.y());
}

void MovieSession::MouseDown() {
    impl_->movie->MouseDown();
}

void MovieSession::MouseUp() {
    impl_->movie->MouseUp();
}

void MovieSession::OtherMouseButton(bool middle) {
    impl_->movie->OtherMouseButton(middle);
}

void MovieSession::MouseWheel(int lines) {
    impl_->movie->MouseWheel(lines);
}

void MovieSession::KeyDown(int keyCode, int charCode) {
    impl_->movie->KeyDown(keyCode, charCode);
}

void MovieSession::KeyUp(int keyCode, int charCode) {
    impl_->movie->KeyUp(keyCode, charCode);
}

void MovieSession::TextInput(const QString& text) {
    // Split into code points so that a character outside the BMP reaches the movie once, not as
    // two surrogate halves.
    for (char32_t c : text.toUcs4())
        impl_->movie->TextInput(c);
}

void MovieSession::TextKey(int keyCode) {
    impl_->movie->TextKey(keyCode);
}

bool MovieSession::CursorIsHand() const {
    return impl_->movie->CursorIsHand();
}

// ---- Script requests ---------------------------------------------------------------------

void MovieSession::SetGetUrlHandler(ScriptRequest handler) {
    // These setters only forward; the session keeps no handler of its own.
    impl_->movie->SetGetUrlHandler(std::move(handler));
}

void MovieSession::SetFetcher(Fetcher fetcher) {
    impl_->movie->SetFetcher(std::move(fetcher));
}

void MovieSession::SetSharedObjectStore(std::shared_ptr<core::SharedObjectStore> store) {
    impl_->movie->SetSharedObjectStore(std::move(store));
}

void MovieSession::SetClipboardHandler(std::function<void(const std::string&)> handler) {
    impl_->movie->SetClipboardHandler(std::move(handler));
}

void MovieSession::SetFsCommandHandler(ScriptRequest handler) {
    impl_->movie->SetFsCommandHandler(std::move(handler));
}

std::string MovieSession::TakeScriptError() {
    return impl_->movie->TakeScriptError();
}
