// zentrope-render: the engine without a window. Prints a movie's header facts and tags,
// renders its frames to PNG files, measures rendering speed, lists what the engine met but
// does not support yet, and exports movies to video files.

#include "engine/core/Movie.h"
#include "engine/core/Unsupported.h"
#include "engine/media/VideoDecoder.h"
#include "engine/render/StageRenderer.h"
#include "engine/swf/Decode.h"
#include "engine/tools/ExportCommand.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace {

// Printed by --help and after the messages for an unknown option, a missing movie or nothing to
// do; keep it in step with the options ParseArguments accepts.
const char* const kUsage =
    "usage: zentrope-render MOVIE.swf [--info] [--frames N] [--out DIR] [--size WxH]\n"
    "                       [--quality low|medium|high] [--bench [--json]] [--trace]\n"
    "                       [--unsupported] [--threads N] [--full] [--no-filters]\n"
    "       zentrope-render MOVIE.swf --export OUT [--size WxH] [--quality Q]\n"
    "                       [--frames N | --seconds S] [--crf N] [--quiet]\n"
    "  --info         header facts and the tag list (sprites' tags indented)\n"
    "  --frames N     run frames 1 to N (default: every frame of the movie)\n"
    "  --out DIR      write each frame as DIR/NNNN.png\n"
    "  --size WxH     picture size, the stage shown whole (default: the stage size)\n"
    "  --quality Q    low, medium or high (default high)\n"
    "  --bench        render without writing (at least 20 frames unless --frames says) and\n"
    "                 print the median and 95th percentile ms for scripts (advancing a\n"
    "                 frame) and for drawing; the median ms per frame is printed last\n"
    "  --json         with --bench: the figures as one JSON object instead\n"
    "  --threads N    drawing threads (default: one per core, at most four)\n"
    "  --full         draw every frame whole, not only what changed\n"
    "  --no-filters   draw objects without their filters (to see what filters cost)\n"
    "  --trace        print the movie's trace output, one line each\n"
    "  --unsupported  list what the movie used that the engine does not support yet\n"
    "  --export OUT   write the movie with its sound as a video: OUT.mp4 (H.264, AAC),\n"
    "                 OUT.webm or OUT.mkv (VP9, Opus); or DIR/ for DIR/000001.png...\n"
    "                 It ends where the movie stops on its last frame, else after\n"
    "                 --frames N or --seconds S (default: the movie's frame count, or 60 s\n"
    "                 for a movie of one frame)\n"
    "  --crf N        the video encoder's constant quality (lower is better)\n"
    "  --quiet        no progress line and no summary\n";

// The parsed command line; ParseArguments fills it and checks which options may go together, and
// main and RunFrames only read it.
struct Options {
    std::string movie;
    bool info = false, bench = false, json = false, trace = false, unsupported = false;
    bool full = false;
    bool noFilters = false;
    int threads = 0;
    // Empty when --frames was not given, so RunFrames can tell an explicit count from the movie's
    // own frame count and the benchmark minimum.
    std::optional<int> frames;
    std::string outDir;
    // Invalid (a default QSize) until --size sets it; RunFrames then falls back to the stage size.
    QSize size;
    render::Quality quality = render::Quality::High;
    std::string exportTo;
    std::optional<double> seconds;
    // -1 when --crf was not given; handed on unchanged to the export request.
    int crf = -1;
    bool quiet = false;
};

// Ends the process with exit code 1 after one prefixed line on stderr; the value lambda in
// ParseArguments relies on it never returning.
[[noreturn]] void Fail(const std::string& reason) {
    std::fprintf(stderr, "zentrope-render: %s\n", reason.c_str());
    std::exit(1);
}

// sscanf must match exactly three fields: "1280x720" gives 3 and passes, "1280x720p" gives 4 and
// "1280 x 720" puts a space into x, so both fail; each side must lie in 1..16384, and out is left
// untouched on failure.
bool ParseSize(const std::string& s, QSize& out) {
    int w = 0, h = 0;
    char x = 0, extra = 0;
    if (std::sscanf(s.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || (x != 'x' && x != 'X'))
        return false;
    if (w < 1 || h < 1 || w > 16384 || h > 16384)
        return false;
    out = QSize(w, h);
    return true;
}

Options ParseArguments(int argc, char** argv) {
    Options o;
    // Takes the argument after option i and moves i onto it, so the loop skips it; an option given
    // last with no value ends the process.
    auto value = [&](int& i) -> std::string {
        if (i + 1 >= argc)
            Fail(std::string(argv[i]) + " needs a value");
        return argv[++i];
    };
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--info") {
            o.info = true;
        } else if (a == "--bench") {
            o.bench = true;
        } else if (a == "--full") {
            o.full = true;
        } else if (a == "--no-filters") {
            o.noFilters = true;
        } else if (a == "--threads") {
            std::string v = value(i);
            char* end = nullptr;
            long n = std::strtol(v.c_str(), &end, 10);
            // A non-zero *end catches trailing text such as "4x"; an empty value reads no digits,
            // gives 0 and so fails the lower bound.
            if (*end || n < 1 || n > 16)
                Fail("--threads wants a number from 1 to 16");
            o.threads = int(n);
        } else if (a == "--json") {
            o.json = true;
        } else if (a == "--trace") {
            o.trace = true;
        } else if (a == "--unsupported") {
            o.unsupported = true;
        } else if (a == "--frames") {
            std::string v = value(i);
            char* end = nullptr;
            long n = std::strtol(v.c_str(), &end, 10);
            if (*end || n < 1 || n > 10000000)
                Fail("--frames wants a number from 1");
            o.frames = int(n);
        } else if (a == "--export") {
            o.exportTo = value(i);
            if (o.exportTo.empty())
                Fail("--export wants a file or a folder");
        } else if (a == "--seconds") {
            std::string v = value(i);
            char* end = nullptr;
            double s = std::strtod(v.c_str(), &end);
            // !(s > 0) also refuses NaN, which fails every comparison; the upper bound is one day
            // in seconds.
            if (*end || !(s > 0) || s > 24 * 3600)
                Fail("--seconds wants a length in seconds above 0");
            o.seconds = s;
        } else if (a == "--crf") {
            std::string v = value(i);
            char* end = nullptr;
            long n = std::strtol(v.c_str(), &end, 10);
            if (*end || n < 0 || n > 63)
                Fail("--crf wants a number from 0 to 63");
            o.crf = int(n);
        } else if (a == "--quiet") {
            o.quiet = true;
        } else if (a == "--out") {
            o.outDir = value(i);
        } else if (a == "--size") {
            if (!ParseSize(value(i), o.size))
                Fail("--size wants WxH, for example 1280x720");
        } else if (a == "--quality") {
            std::string q = value(i);
            if (q == "low")
                o.quality = render::Quality::Low;
            else if (q == "medium")
                o.quality = render::Quality::Medium;
            else if (q == "high")
                o.quality = render::Quality::High;
            else
                Fail("--quality wants low, medium or high");
        } else if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (!a.empty() && a[0] == '-') {
            Fail("unknown option " + a + "\n" + kUsage);
        } else if (o.movie.empty()) {
            o.movie = a;
        } else {
            Fail("only one movie at a time");
        }
    }
    if (o.movie.empty())
        Fail(std::string("no movie given\n") + kUsage);
    // These checks run after the whole line is read, so options may come in any order.
    if (!o.exportTo.empty() && (o.bench || o.trace || o.unsupported || !o.outDir.empty()))
        Fail("--export goes alone (with --info at most)");
    // --frames and --seconds are refused together only for an export; --seconds without --export
    // is refused just below.
    if (o.seconds && o.frames && !o.exportTo.empty())
        Fail("--frames and --seconds exclude each other");
    if (o.seconds && o.exportTo.empty())
        Fail("--seconds is for --export");
    if (o.json && !o.bench)
        Fail("--json goes with --bench");
    // --info alone passes here; main prints it and returns before any Qt application is created.
    if (!o.info && !o.bench && !o.trace && !o.unsupported && o.outDir.empty() && o.exportTo.empty())
        Fail(std::string("nothing to do\n") + kUsage);
    return o;
}

// ---- --info ------------------------------------------------------------------------------

void PrintTags(const std::vector<swf::Tag>& tags, int indent, int nesting) {
    // Each line shows the numeric tag code, its name and its body size in bytes; sprites are
    // decoded and their own tags printed four columns further in, down to 16 levels of nesting.
    for (const swf::Tag& tag : tags) {
        std::printf("%*s%3u %-28s %zu\n", indent, "", unsigned(tag.code), swf::TagName(tag.code),
                    tag.body.size());
        if (tag.code == swf::TagCode::DefineSprite && nesting < 16) {
            swf::DefineSprite sprite;
            swf::DecodeSprite(tag, sprite);
            PrintTags(sprite.tags, indent + 4, nesting + 1);
        }
    }
}

void PrintInfo(const swf::Movie& m) {
    const swf::Rect& r = m.frameSize;
    int shown = 0;
    std::optional<swf::Rgba> background;
    // Counts ShowFrame among top-level tags only, so it can be set beside the header's frame
    // count; the first SetBackgroundColor that decodes gives the colour.
    for (const swf::Tag& tag : m.tags) {
        if (tag.code == swf::TagCode::ShowFrame)
            ++shown;
        swf::Rgba c;
        if (!background && tag.code == swf::TagCode::SetBackgroundColor &&
            swf::DecodeSetBackgroundColor(tag, c))
            background = c;
    }
    std::printf("signature: %s\n", m.signature.c_str());
    std::printf("version: %u\n", unsigned(m.version));
    std::printf("file length: %u\n", m.declaredLength);
    // Stage bounds are in twips, 20 to a pixel: xMin 0 and xMax 11000 print as 550 px wide.
    std::printf("stage: %gx%g px (twips %d,%d to %d,%d)\n", (r.xMax - r.xMin) / 20.0,
                (r.yMax - r.yMin) / 20.0, r.xMin, r.yMin, r.xMax, r.yMax);
    std::printf("frame rate: %g\n", m.frameRate);
    std::printf("frame count: %u (ShowFrame tags: %d)\n", unsigned(m.frameCount), shown);
    if (background)
        std::printf("background: #%02X%02X%02X\n", background->r, background->g, background->b);
    else
        std::printf("background: none (white)\n");
    for (const std::string& w : m.warnings)
        std::printf("warning: %s\n", w.c_str());
    std::printf("tags: %zu\n", m.tags.size());
    PrintTags(m.tags, 2, 0);
}

// ---- Frames ------------------------------------------------------------------------------

QSize StageSize(const swf::Rect& r) {
    // Rounds up, so 11010 twips (550.5 px) gives 551 px and no part of the stage is cut off; an
    // inverted rectangle gives zero or less, raised to 1 by the clamp.
    int w = int(std::ceil((r.xMax - r.xMin) / 20.0));
    int h = int(std::ceil((r.yMax - r.yMin) / 20.0));
    // A damaged header may claim anything; keep pictures of a sane size.
    return QSize(std::clamp(w, 1, 8192), std::clamp(h, 1, 8192));
}

// Takes v by value so sorting leaves the caller's vector in frame order; 0 for no samples, and
// with four samples the mean of the second and third smallest.
double Median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The nearest-rank percentile.
double Percentile(std::vector<double> v, double p) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    // With 10 samples and p 95, 9.5 rounds up to rank 10, the largest; the clamp turns rank 0 (p
    // 0) into the smallest.
    const size_t rank = size_t(std::ceil(p / 100.0 * double(v.size())));
    return v[std::clamp<size_t>(rank, 1, v.size()) - 1];
}

std::string JsonEscaped(const std::string& s) {
    std::string out;
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char code[8];
            std::snprintf(code, sizeof code, "\\u%04x", c);
            out += code;
        } else {
            out += char(c);
        }
    }
    return out;
}

// Resident memory of the process in bytes, 0 when unknown.
long long ResidentBytes() {
    long long pages = 0, resident = 0;
    // statm gives sizes in pages, the second field being the resident set; each page is counted as
    // 4096 bytes, and when the file cannot be opened or parsed the result stays 0.
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%lld %lld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * 4096;
}

// CPU time of every thread of the process: on a busy machine it shows the work done, which
// the clock on the wall does not.
double ProcessCpuMs() {
    timespec t{};
    // Sums the time of all threads, so with several drawing threads the CPU figure for a frame can
    // exceed its wall time.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

// Short movies are benchmarked over this many frames (looping, or held on their last frame),
// so that the median shows the steady state rather than the first, uncached frame.
constexpr int kMinBenchFrames = 20;

int RunFrames(const Options& o, core::Movie& movie) {
    // Without --frames the movie's own frame count is used, raised to kMinBenchFrames only for a
    // benchmark.
    int frames = o.frames.value_or(int(movie.TotalFrames()));
    if (o.bench && !o.frames)
        frames = std::max(frames, kMinBenchFrames);
    render::ViewOptions view;
    view.size = o.size.isValid() ? o.size : StageSize(movie.StageRect());
    view.scaleMode = render::ScaleMode::ShowAll;
    view.quality = o.quality;
    view.threads = o.threads;
    view.incremental = !o.full;
    view.filters = !o.noFilters;
    // Only --bench and --out need pictures; a run for --trace or --unsupported alone just advances
    // frames, and its drawing times stay near zero.
    bool draw = o.bench || !o.outDir.empty();
    if (!o.outDir.empty() && !QDir().mkpath(QString::fromStdString(o.outDir)))
        Fail("cannot create the folder " + o.outDir);

    render::StageRenderer renderer;
    // Reused for every frame; with incremental drawing (no --full) the renderer redraws only what
    // changed, which ChangedPixels reports after each Render.
    QImage picture;
    std::vector<double> scripts, drawing, times, drawingCpu;
    int64_t changedPixels = 0; // drawn again after the first frame
    QElapsedTimer clock;
    // One wall clock per frame: the time up to advanced is the script share, and total minus
    // advanced is the drawing share.
    for (int frame = 1; frame <= frames; ++frame) {
        clock.start();
        // The first frame is shown on loading; each later one is one tick.
        if (frame > 1)
            movie.NextFrame();
        const double advanced = clock.nsecsElapsed() / 1e6;
        const double cpuBefore = ProcessCpuMs();
        if (draw)
            renderer.Render(picture, movie.Characters(), render::StageRenderer::Levels(movie),
                            movie.StageRect(), movie.BackgroundColor(), view);
        const double total = clock.nsecsElapsed() / 1e6;
        // Pushed even when nothing is drawn, so all four vectors hold exactly one entry per frame.
        drawingCpu.push_back(ProcessCpuMs() - cpuBefore);
        if (draw && frame > 1)
            changedPixels += renderer.ChangedPixels();
        scripts.push_back(advanced);
        drawing.push_back(total - advanced);
        times.push_back(total);
        if (!o.outDir.empty()) {
            // Frame 7 with --out out becomes out/0007.png; past frame 9999 the number simply has
            // more digits.
            QString path = QString("%1/%2.png")
                               .arg(QString::fromStdString(o.outDir))
                               .arg(frame, 4, 10, QChar('0'));
            if (!picture.save(path, "PNG"))
                Fail("cannot write " + path.toStdString());
        }
    }
    // Printed after all frames have run, so the list covers everything met during them.
    if (o.unsupported) {
        for (const core::UnsupportedEntry& e : core::UnsupportedList())
            std::printf("%8llu  %s\n", static_cast<unsigned long long>(e.count), e.what.c_str());
    }
    if (o.bench) {
        // The first frame converts every character; the steady state shows in the later ones.
        std::vector<double> laterDrawing(drawing.begin() + std::min<size_t>(1, drawing.size()),
                                         drawing.end());
        std::vector<double> laterCpu(drawingCpu.begin() + std::min<size_t>(1, drawingCpu.size()),
                                     drawingCpu.end());
        const double firstCpu = drawingCpu.empty() ? 0 : drawingCpu.front();
        const double rate = movie.FrameRate();
        const long long memory = ResidentBytes();
        // The share of the picture drawn again per frame after the first.
        const double changed =
            frames > 1 ? double(changedPixels) /
                             (double(frames - 1) * view.size.width() * view.size.height())
                       : 1.0;
        // The JSON object replaces the text report, hence the early return; threads shows the
        // engine's default when --threads was not given.
        if (o.json) {
            std::printf(
                "{\"movie\": \"%s\", \"width\": %d, \"height\": %d, \"frames\": %d, "
                "\"rate\": %g, \"scripts_median_ms\": %.3f, \"scripts_p95_ms\": %.3f, "
                "\"drawing_median_ms\": %.3f, \"drawing_p95_ms\": %.3f, "
                "\"drawing_first_ms\": %.3f, \"drawing_later_median_ms\": %.3f, "
                "\"drawing_cpu_first_ms\": %.3f, \"drawing_cpu_later_median_ms\": %.3f, "
                "\"frame_median_ms\": %.3f, \"frame_p95_ms\": %.3f, "
                "\"changed_share\": %.4f, \"threads\": %d, \"resident_bytes\": %lld}\n",
                JsonEscaped(o.movie).c_str(), view.size.width(), view.size.height(), frames, rate,
                Median(scripts), Percentile(scripts, 95), Median(drawing), Percentile(drawing, 95),
                drawing.empty() ? 0 : drawing.front(), Median(laterDrawing), firstCpu,
                Median(laterCpu), Median(times), Percentile(times, 95), changed,
                view.threads > 0 ? view.threads : render::Workers::DefaultThreads(), memory);
            return 0;
        }
        // The text report; the per-frame median comes last, as the usage text states.
        std::printf("frames: %d at %dx%d, movie rate %g fps, resident memory %.1f MB\n", frames,
                    view.size.width(), view.size.height(), rate, memory / 1048576.0);
        std::printf("scripts: median %.3f ms, p95 %.3f ms\n", Median(scripts),
                    Percentile(scripts, 95));
        std::printf("drawing: median %.3f ms, p95 %.3f ms, first frame %.3f ms, later frames "
                    "median %.3f ms\n",
                    Median(drawing), Percentile(drawing, 95), drawing.empty() ? 0 : drawing.front(),
                    Median(laterDrawing));
        std::printf("drawing, CPU time of all threads: first frame %.3f ms, later frames median "
                    "%.3f ms\n",
                    firstCpu, Median(laterCpu));
        std::printf("changed: %.1f%% of the picture per frame after the first\n", changed * 100);
        std::printf("median: %.3f ms per frame (p95 %.3f ms)\n", Median(times),
                    Percentile(times, 95));
    }
    return 0;
}

// The offscreen platform's notes about the session's folders are noise for a tool.
void QuietMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // Debug output and QStandardPaths notes are dropped; everything else goes to stderr, and a
    // fatal message still ends the process.
    if (type == QtDebugMsg || message.startsWith("QStandardPaths:"))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(message));
    if (type == QtFatalMsg)
        std::abort();
}

} // namespace

int main(int argc, char** argv) {
    // ParseArguments ends the process itself on a bad command line, so o is complete and
    // consistent here.
    Options o = ParseArguments(argc, argv);

    swf::Movie file;
    std::string error;
    // The file is read and --info printed before any Qt application exists, so --info alone never
    // starts the Gui platform.
    if (!swf::ReadMovieFile(o.movie, file, error))
        Fail(o.movie + ": " + error);
    if (o.info)
        PrintInfo(file);
    if (!o.bench && !o.trace && !o.unsupported && o.outDir.empty() && o.exportTo.empty())
        return 0;

    // Text and fonts need a Gui application; no window is ever shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Installed before QGuiApplication is created so the platform's start-up messages already pass
    // through QuietMessages; a QT_QPA_PLATFORM the user set is left as it is.
    qInstallMessageHandler(QuietMessages);
    QGuiApplication app(argc, argv);
    media::InstallVideoDecoders();

    // An export hands over the movie's path rather than the file already read and returns
    // RunExport's exit code; quality becomes 0, 1 or 2 as ExportRequest expects, and 0 frames or
    // seconds means none given.
    if (!o.exportTo.empty()) {
        tool::ExportRequest request;
        request.movie = o.movie;
        request.output = o.exportTo;
        request.size = o.size;
        request.quality = o.quality == render::Quality::Low      ? 0
                          : o.quality == render::Quality::Medium ? 1
                                                                 : 2;
        request.frames = o.frames.value_or(0);
        request.seconds = o.seconds.value_or(0);
        request.crf = o.crf;
        request.quiet = o.quiet;
        return tool::RunExport(request);
    }

    // file is moved into the movie here and must not be used after this line.
    core::Movie movie(std::move(file), nullptr, o.movie);
    if (o.trace)
        movie.SetTraceHandler([](const std::string& line) {
            // Each trace line is written unchanged and followed by a newline, with no prefix.
            std::fwrite(line.data(), 1, line.size(), stdout);
            std::fputc('\n', stdout);
        });
    return RunFrames(o, movie);
}
