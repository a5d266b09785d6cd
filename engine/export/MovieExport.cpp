// The export's frame loop: one tick of the movie, its picture, then exactly the sound that
// belongs to that frame's time, until the movie ends or the length is reached.

#include "engine/export/MovieExport.h"

#include "engine/core/Movie.h"
#include "engine/export/FrameSink.h"
#include "engine/media/SoundPlayer.h"
#include "engine/media/VideoDecoder.h"
#include "engine/render/StageRenderer.h"
#include "engine/swf/Decode.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <numeric>
#include <vector>

namespace exporting {

namespace {

constexpr double kDefaultSecondsOfOneFrame = 60;
constexpr int kMaxFrames = 10'000'000;

// The header's 8.8 fixed-point rate as a fraction; nonsense rates play at 12, as in the
// player, and very high ones are capped.
FrameRate RateOf(double rate) {
    if (!(rate >= 0.5))
        return {12, 1};
    rate = std::min(rate, 120.0);
    int num = int(std::lround(rate * 256)), den = 256;
    const int g = std::gcd(num, den);
    return {num / g, den / g};
}

QSize StageSize(const swf::Rect& r) {
    int w = int(std::ceil((r.xMax - r.xMin) / 20.0));
    int h = int(std::ceil((r.yMax - r.yMin) / 20.0));
    return QSize(std::clamp(w, 1, 8192), std::clamp(h, 1, 8192));
}

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

bool IsVideo(Format f) {
    return f == Format::Mp4 || f == Format::WebM || f == Format::Matroska;
}

} // namespace

double MovieFacts::DefaultSeconds() const {
    if (frames <= 1 || frameRate <= 0)
        return kDefaultSecondsOfOneFrame;
    return frames / frameRate;
}

bool ReadMovieFacts(const std::string& path, MovieFacts& facts, std::string& error) {
    swf::Movie file;
    if (!swf::ReadMovieFile(path, file, error))
        return false;
    facts.stage = StageSize(file.frameSize);
    facts.frameRate = RateOf(file.frameRate).Value();
    int shown = 0;
    for (const swf::Tag& tag : file.tags)
        shown += tag.code == swf::TagCode::ShowFrame;
    facts.frames = std::max(shown, 1);
    return true;
}

Format FormatOfName(const std::string& output) {
    if (output.empty())
        return Format::ByName;
    std::error_code ec;
    if (output.back() == '/' || std::filesystem::is_directory(output, ec))
        return Format::Pictures;
    const std::string ext = Lower(std::filesystem::path(output).extension().string());
    if (ext == ".mp4" || ext == ".m4v" || ext == ".mov")
        return Format::Mp4;
    if (ext == ".webm")
        return Format::WebM;
    if (ext == ".mkv")
        return Format::Matroska;
    return Format::ByName;
}

bool FormatAvailable(Format format, std::string* reason) {
    if (format == Format::Pictures)
        return true;
    if (!IsVideo(format)) {
        if (reason)
            *reason = "unknown format";
        return false;
    }
    return VideoEncodersAvailable(format, reason);
}

ExportResult ExportMovie(const std::string& moviePath, const ExportSettings& settings,
                         const ProgressFunction& progress) {
    ExportResult result;
    result.output = settings.output;
    Format format =
        settings.format == Format::ByName ? FormatOfName(settings.output) : settings.format;
    if (format == Format::ByName) {
        result.error = "cannot tell the format of " + settings.output +
                       ": name a .mp4, .webm or .mkv file, or a folder ending in /";
        return result;
    }

    swf::Movie file;
    if (!swf::ReadMovieFile(moviePath, file, result.error)) {
        result.error = moviePath + ": " + result.error;
        return result;
    }
    const FrameRate rate = RateOf(file.frameRate);
    render::ViewOptions view;
    view.size = settings.size.isValid() ? settings.size : StageSize(file.frameSize);
    view.size = view.size.boundedTo(QSize(8192, 8192));
    // YUV 4:2:0 wants even sides.
    if (IsVideo(format))
        view.size = QSize((view.size.width() + 1) & ~1, (view.size.height() + 1) & ~1);
    view.scaleMode = render::ScaleMode::ShowAll;
    view.quality = settings.quality;

    // The sound player first: the movie hands it the first frame's sounds as it starts.
    media::SoundPlayer sound(rate.Value(), media::SoundPlayer::Output::Pulled);
    media::InstallVideoDecoders();
    core::Movie movie(std::move(file), &sound, moviePath);
    const int total = int(movie.TotalFrames());

    int limit;
    const bool asked = settings.frames > 0 || settings.seconds > 0;
    if (settings.frames > 0)
        limit = settings.frames;
    else if (settings.seconds > 0)
        limit = int(std::ceil(settings.seconds * rate.Value() - 1e-6));
    else if (total > 1)
        limit = total;
    else
        limit = int(std::ceil(kDefaultSecondsOfOneFrame * rate.Value()));
    limit = std::clamp(limit, 1, kMaxFrames);

    std::unique_ptr<FrameSink> sink =
        format == Format::Pictures
            ? OpenPictureFolder(settings.output, result.error)
            : OpenVideoFile(settings.output, format, view.size, rate, settings.crf, result.error);
    if (!sink)
        return result;

    render::StageRenderer renderer;
    QImage picture;
    std::vector<int16_t> mix;
    int64_t soundFrames = 0; // mixed so far, at the mixer's rate
    bool ended = false;
    int frame = 1;
    for (; frame <= limit; ++frame) {
        // The first frame is shown on loading; each later one is one tick.
        if (frame > 1)
            movie.NextFrame();
        renderer.Render(picture, movie.Characters(), render::StageRenderer::Levels(movie),
                        movie.StageRect(), movie.BackgroundColor(), view);
        if (!sink->WriteFrame(picture, result.error))
            return result;
        // The sound of this frame's time span, exact over the whole export.
        const int64_t until = int64_t(frame) * kSoundRate * rate.den / rate.num;
        const size_t count = size_t(until - soundFrames);
        mix.resize(2 * count);
        sound.Render(mix.data(), count);
        soundFrames = until;
        if (!sink->WriteSound(mix.data(), count, result.error))
            return result;
        if (progress && !progress({frame, limit, rate.Value()})) {
            result.end = ExportEnd::Cancelled;
            result.frames = frame;
            return result; // the sink removes what it wrote
        }
        // A movie of several frames that stopped on its last one has ended.
        if (total > 1 && !movie.IsPlaying() && int(movie.CurrentFrame()) == total - 1) {
            ended = true;
            break;
        }
    }
    result.frames = std::min(frame, limit);
    result.seconds = result.frames / rate.Value();
    if (!sink->Finish(result.error))
        return result;
    result.codecs = sink->Codecs();
    result.end =
        ended ? ExportEnd::MovieEnded : (asked ? ExportEnd::LimitReached : ExportEnd::DefaultLimit);
    return result;
}

} // namespace exporting
