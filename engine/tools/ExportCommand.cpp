// The export command of zentrope-render over the export layer.

#include "engine/tools/ExportCommand.h"

#ifdef ZT_HAVE_EXPORT
#include "engine/export/MovieExport.h"

extern "C" {
#include <libavutil/log.h>
}
#endif

#include <QElapsedTimer>

#include <cstdio>
#include <unistd.h>

namespace tool {

#ifdef ZT_HAVE_EXPORT

namespace {

std::string Clock(double seconds) {
    const int s = int(seconds + 0.5);
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%d:%02d", s / 60, s % 60);
    return text;
}

} // namespace

int RunExport(const ExportRequest& r) {
    exporting::ExportSettings settings;
    settings.output = r.output;
    settings.size = r.size;
    // A quality of 0 is low, 1 is medium and any other value is high.
    settings.quality = r.quality == 0   ? render::Quality::Low
                       : r.quality == 1 ? render::Quality::Medium
                                        : render::Quality::High;
    settings.frames = r.frames;
    settings.seconds = r.seconds;
    settings.crf = r.crf;

    // Quiet also means the encoders' notes and closing statistics; their errors still show.
    if (r.quiet)
        av_log_set_level(AV_LOG_ERROR);
    // One line, rewritten in place a few times a second, on a terminal only.
    const bool showProgress = !r.quiet && ::isatty(STDERR_FILENO);
    QElapsedTimer clock, shown;
    clock.start();
    bool drawn = false;
    // Redraws at most every 200 ms, but the first call and a frame at or past the limit are always
    // drawn. The fps comes from wall-clock time since the export began, and the time left is the
    // remaining frames divided by that rate. The trailing spaces cover what is left of a longer
    // previous line. The callback always returns true.
    auto progress = [&](const exporting::ExportProgress& p) {
        if (!showProgress || (drawn && shown.elapsed() < 200 && p.frame < p.limit))
            return true;
        shown.start();
        drawn = true;
        const double elapsed = clock.nsecsElapsed() / 1e9;
        const double fps = elapsed > 0 ? p.frame / elapsed : 0;
        const double left = fps > 0 ? (p.limit - p.frame) / fps : 0;
        std::fprintf(stderr, "\rframe %d/%d  %s  %.1f fps  %s left   ", p.frame, p.limit,
                     Clock(p.frame / p.frameRate).c_str(), fps, Clock(left).c_str());
        std::fflush(stderr);
        return true;
    };
    const exporting::ExportResult result = exporting::ExportMovie(r.movie, settings, progress);
    // Ends the rewritten progress line, so later messages start on a line of their own.
    if (drawn)
        std::fputc('\n', stderr);
    if (!result.Ok()) {
        std::fprintf(stderr, "zentrope-render: %s\n", result.error.c_str());
        return 1;
    }
    if (r.quiet)
        return 0;
    // This note appears only when the export hit the default length rather than the movie's own
    // end.
    if (result.end == exporting::ExportEnd::DefaultLimit)
        std::fprintf(stderr,
                     "zentrope-render: the movie did not stop on its last frame (it loops or "
                     "scripts drive it): stopped after %.1f s; --seconds sets another length\n",
                     result.seconds);
    const double elapsed = clock.nsecsElapsed() / 1e9;
    std::printf("wrote %s: %d frames, %.1f s (%s) in %.1f s, %.1f frames a second\n",
                result.output.c_str(), result.frames, result.seconds, result.codecs.c_str(),
                elapsed, elapsed > 0 ? result.frames / elapsed : 0);
    return 0;
}

#else

// Without the export layer, the command always fails with status 1 after explaining why.
int RunExport(const ExportRequest&) {
    std::fprintf(stderr, "zentrope-render: this build has no export (FFmpeg's libavformat and "
                         "libswscale were missing)\n");
    return 1;
}

#endif

} // namespace tool
