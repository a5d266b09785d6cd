// corpus-runner: runs every visual test of the fidelity corpus through the engine, compares
// our pictures with the expected ones within each test's tolerance, and prints one line per
// test and a closing count; with --avm1, the ActionScript tests, compared by trace output.
// Each test runs in a child process of its own, so that a crash or a hang of the engine costs
// that test only.

#include "Avm1Corpus.h"
#include "CorpusTest.h"
#include "InputReplay.h"
#include "MovieFeatures.h"

#include "engine/core/Loading.h"
#include "engine/core/Movie.h"
#include "engine/core/Unsupported.h"
#include "engine/media/VideoDecoder.h"
#include "engine/render/EditTextRender.h"
#include "engine/render/StageRenderer.h"
#include "engine/swf/Decode.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Each child process gets 120000 ms, that is 120 s. When that runs out, RunInChild kills the child
// and fails the test with "timed out after 120 s".
constexpr int kTestTimeoutMs = 120000;

// Set by --check-drawing. The parent reads it to pass the flag on to each child, and the child
// reads it in RunTest to draw every frame twice.
bool gCheckDrawing = false;

// ZT_CORPUS_DIR must be a string literal, since it is joined to the neighbouring literals at
// compile time. --help prints this text to stdout; option errors print it to stderr.
const char* const kUsage =
    "usage: corpus-runner [--corpus DIR] [--out DIR] [--avm1] [--check-drawing] [NAME-PART...]\n"
    "  --corpus DIR  the corpus folder (default: " ZT_CORPUS_DIR ")\n"
    "  --avm1        run the ActionScript trace tests (corpus/avm1) instead of the visual ones\n"
    "  --out DIR     save our pictures and difference pictures in DIR/TEST/\n"
    "  --check-drawing  also draw every frame whole with one thread and fail a test whose\n"
    "                frames differ from those drawn by changes with the drawing threads\n"
    "  NAME-PART     run only the tests whose name contains one of these\n";

// The parent's view of one test. The child prints a PASS, SKIP or FAIL line that is parsed back
// into this type, so AVM1 results end up here too. A default-constructed outcome is a failure.
struct Outcome {
    enum Kind { Pass, Fail, Skip } kind = Fail;
    std::string detail;
};

// ---- One test, in the child process --------------------------------------------------------

// Channel values (R, G, B, A of every pixel) further apart than the tolerance.
int64_t Outliers(const QImage& ours, const QImage& expected, int tolerance) {
    // Counts channels, not pixels, so one pixel adds 0 to 4. For example, (10,20,30,255) against
    // (13,20,30,255) at tolerance 2 adds 1. Both pictures must be ARGB32 and of equal size, which
    // Compare ensures before calling.
    int64_t count = 0;
    for (int y = 0; y < ours.height(); ++y) {
        auto* a = reinterpret_cast<const QRgb*>(ours.constScanLine(y));
        auto* b = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
        for (int x = 0; x < ours.width(); ++x) {
            QRgb p = a[x], q = b[x];
            count += std::abs(qRed(p) - qRed(q)) > tolerance;
            count += std::abs(qGreen(p) - qGreen(q)) > tolerance;
            count += std::abs(qBlue(p) - qBlue(q)) > tolerance;
            count += std::abs(qAlpha(p) - qAlpha(q)) > tolerance;
        }
    }
    return count;
}

// Black where equal; the larger a pixel's difference, the brighter its red.
QImage DifferencePicture(const QImage& ours, const QImage& expected) {
    // m is the largest channel difference of the pixel. Red is min(255, 64 + 4m), so m = 1 gives
    // 68 and stays visible, and m of 48 or more saturates at 255.
    QImage diff(ours.size(), QImage::Format_RGB32);
    for (int y = 0; y < ours.height(); ++y) {
        auto* a = reinterpret_cast<const QRgb*>(ours.constScanLine(y));
        auto* b = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
        auto* d = reinterpret_cast<QRgb*>(diff.scanLine(y));
        for (int x = 0; x < ours.width(); ++x) {
            int m = std::max(
                {std::abs(qRed(a[x]) - qRed(b[x])), std::abs(qGreen(a[x]) - qGreen(b[x])),
                 std::abs(qBlue(a[x]) - qBlue(b[x])), std::abs(qAlpha(a[x]) - qAlpha(b[x]))});
            d[x] = m == 0 ? qRgb(0, 0, 0) : qRgb(std::min(255, 64 + m * 4), 0, 0);
        }
    }
    return diff;
}

// Empty when the picture passes every check, else why not.
std::string Compare(const corpus::TestCase& tc, const corpus::ImageComparison& c,
                    const QImage& rendered, const QString& outDir) {
    // Both pictures are read as QRgb words per scanline, hence the ARGB32 conversion. Our picture
    // is saved before the expected one is checked, so it is kept even when the expected file is
    // missing.
    QImage ours = rendered.convertToFormat(QImage::Format_ARGB32);
    QString expectedPath = QString::fromStdString(tc.folder + "/" + c.name + ".expected.png");
    QImage expected(expectedPath);
    if (!outDir.isEmpty())
        ours.save(outDir + "/" + QString::fromStdString(c.name) + ".png");
    if (expected.isNull())
        return c.name + ": expected picture missing";
    expected = expected.convertToFormat(QImage::Format_ARGB32);
    if (expected.size() != ours.size())
        return c.name + ": size " + std::to_string(ours.width()) + "x" +
               std::to_string(ours.height()) + ", expected " + std::to_string(expected.width()) +
               "x" + std::to_string(expected.height());
    // The difference picture is written only after the sizes matched, because DifferencePicture
    // indexes both pictures by our picture's width and height.
    if (!outDir.isEmpty())
        DifferencePicture(ours, expected)
            .save(outDir + "/" + QString::fromStdString(c.name) + ".diff.png");
    // Every check must hold, and the first failing one is reported. With no checks left (all
    // filtered out), any picture of the right size passes.
    for (const corpus::ImageCheck& check : c.checks) {
        int64_t outliers = Outliers(ours, expected, check.tolerance);
        if (outliers > check.maxOutliers)
            return c.name + ": " + std::to_string(outliers) + " channel values beyond " +
                   std::to_string(check.tolerance) + " (" + std::to_string(check.maxOutliers) +
                   " allowed)";
    }
    return {};
}

// Frame rectangles are in twips, 20 per pixel. For example, 0 to 11010 twips gives 550.5, rounded
// up to 551. The clamp keeps an empty, inverted or huge rectangle within 1 to 8192 pixels.
QSize StageSize(const swf::Rect& r) {
    int w = int(std::ceil((r.xMax - r.xMin) / 20.0));
    int h = int(std::ceil((r.yMax - r.yMin) / 20.0));
    return QSize(std::clamp(w, 1, 8192), std::clamp(h, 1, 8192));
}

// Steps run in order: read test.toml, skip if ignored, read the movie, skip ActionScript 3, skip
// when there is nothing to compare. A malformed test.toml therefore fails even when the test is
// marked ignore.
Outcome RunTest(const std::string& folder, const QString& outRoot) {
    corpus::TestCase tc;
    std::string error;
    if (!corpus::LoadTestCase(folder, tc, error))
        return {Outcome::Fail, error};
    if (tc.ignore)
        return {Outcome::Skip, "marked ignore in test.toml"};

    swf::Movie file;
    if (!swf::ReadMovieFile(folder + "/test.swf", file, error))
        return {Outcome::Fail, error};
    if (corpus::NeedsActionScript3(file))
        return {Outcome::Skip, "needs ActionScript 3 (AVM2)"};
    if (tc.comparisons.empty())
        return {Outcome::Skip, "no pictures to compare"};

    QString outDir;
    if (!outRoot.isEmpty()) {
        outDir = outRoot + "/" + QString::fromStdString(tc.name);
        QDir().mkpath(outDir);
    }

    // The device fonts the test supplies stand in for the system's, as they did when its
    // pictures were made.
    if (!tc.fonts.empty() || !tc.defaultFonts.empty()) {
        // With onlyListed set, only the families registered below serve as device fonts. A font
        // file that cannot be added fails the test at once.
        render::DeviceFontFamilies families;
        families.onlyListed = true;
        for (const corpus::FontFile& f : tc.fonts) {
            const QString path = QString::fromStdString(folder + "/" + f.path);
            if (QFontDatabase::addApplicationFont(path) < 0)
                return {Outcome::Fail, "cannot open the font " + f.path};
            families.installed.push_back(QString::fromStdString(f.family));
        }
        // Gives the first family listed for the kind, or an empty string when the kind is absent
        // or its list is empty.
        auto first = [&](const char* kind) {
            auto it = tc.defaultFonts.find(kind);
            return it == tc.defaultFonts.end() || it->second.empty()
                       ? QString()
                       : QString::fromStdString(it->second.front());
        };
        families.sans = first("sans");
        families.serif = first("serif");
        families.typewriter = first("typewriter");
        render::SetDeviceFontFamilies(families);
    }

    render::ViewOptions view;
    // LoadTestCase sets width and height together, so checking width alone is enough before
    // dereferencing both.
    view.size = tc.width ? QSize(*tc.width, *tc.height) : StageSize(file.frameSize);
    // LoadTestCase has already turned "best" into "high". Any value other than low or medium draws
    // at High.
    view.quality = tc.quality == "low"      ? render::Quality::Low
                   : tc.quality == "medium" ? render::Quality::Medium
                                            : render::Quality::High;
    corpus::InputReplay input; // recorded mouse and keys, after each tick
    // input.json is optional, but a present file that fails to load fails the test.
    const bool hasInput = QFileInfo::exists(QString::fromStdString(folder + "/input.json"));
    if (hasInput && !input.Load(folder + "/input.json", error))
        return {Outcome::Fail, error};
    // Recorded positions are in the viewport's pixels; the stage is fitted into it.
    const double stageW = (file.frameSize.xMax - file.frameSize.xMin) / 20.0;
    const double stageH = (file.frameSize.yMax - file.frameSize.yMin) / 20.0;
    // fit is the scale of the stage inside the viewport. A 550x400 stage in a 1100x800 viewport
    // gives fit 2, so recorded positions are scaled by 0.5. A zero-sized stage divides by zero,
    // giving an infinite or NaN fit, and then no scale is set.
    const double fit = std::min(view.size.width() / stageW, view.size.height() / stageH);
    if (stageW > 0 && stageH > 0 && fit > 0 && std::isfinite(fit))
        input.SetScale(1 / fit);

    // As the reference harness did, the test's folder is the movie's own ("test.swf"), so
    // that the files it loads are found beside it.
    const QString oldDir = QDir::currentPath();
    // Restore puts the old directory back on every return below, early failures included. Because
    // movie is declared after restore, the movie is destroyed while the test folder is still
    // current.
    QDir::setCurrent(QString::fromStdString(folder));
    struct Restore {
        QString dir;
        ~Restore() { QDir::setCurrent(dir); }
    } restore{oldDir};
    // Every fetch the movie makes is answered by FetchLocalFile, with the URL resolved against
    // "test.swf" in the current folder.
    auto connect = [&](core::Movie& movie) {
        movie.SetFetcher([](const core::FetchRequest& request, core::FetchDone done) {
            done(core::FetchLocalFile("test.swf", request.url));
        });
    };
    core::Movie movie(std::move(file), nullptr, "test.swf", connect);
    // With --out, what the movie traces goes beside the pictures, to compare with output.txt.
    std::unique_ptr<QFile> traceFile;
    // The trace file is written only with --out. If it cannot be opened, no handler is set and the
    // trace goes nowhere.
    if (!outDir.isEmpty()) {
        traceFile = std::make_unique<QFile>(outDir + "/trace.txt");
        if (traceFile->open(QIODevice::WriteOnly | QIODevice::Truncate))
            movie.SetTraceHandler([file = traceFile.get()](const std::string& line) {
                file->write(line.data(), qint64(line.size()));
                file->write("\n");
            });
    }
    render::StageRenderer renderer;
    QImage picture;
    std::vector<std::string> failures;
    // compared counts the pictures dealt with. fs_command pictures are counted here as failures,
    // so they do not also raise the "beyond the frames run" message.
    size_t compared = 0;
    for (const auto& c : tc.comparisons)
        if (c.onFsCommand) {
            failures.push_back(c.name + ": pictures taken on fscommand are not taken here");
            ++compared;
        }
    // The check draws each frame twice: by changes on the drawing threads, and whole by one
    // thread; the two must agree to the bit.
    render::StageRenderer plain;
    // plainView copies view before the thread count is set, so the reference drawing always uses
    // one thread and redraws the whole frame.
    render::ViewOptions plainView = view;
    plainView.threads = 1;
    plainView.incremental = false;
    // Only the checked run uses 4 drawing threads. The plain run above is the single-threaded
    // whole-frame reference to compare against.
    view.threads = gCheckDrawing ? 4 : 0;
    QImage whole;
    // Frame 1 is shown on loading, so with 3 iterations NextFrame runs twice. Recorded input is
    // applied after each advance.
    for (int i = 1; i <= tc.iterations; ++i) {
        if (i > 1)
            movie.NextFrame(); // the first frame shows on loading
        if (hasInput)
            input.Next(movie);
        // A mismatch returns at once, so the frame's picture comparisons and the later frames are
        // not evaluated.
        if (gCheckDrawing) {
            view.highlight = plainView.highlight = render::StageRenderer::FocusHighlight(movie);
            view.focusedText = plainView.focusedText = render::StageRenderer::FocusedText(movie);
            renderer.Render(picture, movie.Characters(), render::StageRenderer::Levels(movie),
                            movie.StageRect(), movie.BackgroundColor(), view);
            plain.Render(whole, movie.Characters(), render::StageRenderer::Levels(movie),
                         movie.StageRect(), movie.BackgroundColor(), plainView);
            if (picture != whole)
                return {Outcome::Fail, "frame " + std::to_string(i) +
                                           " drawn by changes on threads differs from the "
                                           "whole frame drawn by one thread"};
        }
        for (const auto& c : tc.comparisons) {
            // A trigger of 0 means the last iteration. With 10 iterations, trigger 0 compares at i
            // = 10 and trigger 4 at i = 4. Trigger 12 never matches, which leaves compared short.
            int when = c.trigger ? c.trigger : tc.iterations;
            if (c.onFsCommand || when != i)
                continue;
            view.highlight = render::StageRenderer::FocusHighlight(movie);
            view.focusedText = render::StageRenderer::FocusedText(movie);
            renderer.Render(picture, movie.Characters(), render::StageRenderer::Levels(movie),
                            movie.StageRect(), movie.BackgroundColor(), view);
            ++compared;
            // Known failures still fail the test; the note only marks that the reference player
            // fails them too.
            if (std::string why = Compare(tc, c, picture, outDir); !why.empty())
                failures.push_back(why + (c.knownFailure ? " (reference player fails too)" : ""));
        }
    }
    // One message covers any number of unreached triggers.
    if (compared < tc.comparisons.size())
        failures.push_back("a picture's trigger lies beyond the " + std::to_string(tc.iterations) +
                           " frames run");
    if (failures.empty())
        return {Outcome::Pass, {}};
    std::string detail;
    // Failures are joined with "; " so the whole detail fits on the single result line the child
    // prints.
    for (const auto& f : failures)
        detail += (detail.empty() ? "" : "; ") + f;
    return {Outcome::Fail, detail};
}

// Drops debug messages and QStandardPaths warnings. Everything else goes to stderr, which the
// parent forwards rather than parses.
void QuietMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtDebugMsg || message.startsWith("QStandardPaths:"))
        return;
    std::fprintf(stderr, "%s\n", qPrintable(message));
}

// The result line is printed last, after the UNSUPPORTED lines, because the parent takes the last
// line of stdout as the result. The exit code stays 0, since the result travels on stdout.
int RunChild(const std::string& folder, const QString& outRoot, bool avm1) {
    if (avm1) {
        corpus::Avm1Outcome a = corpus::RunAvm1Test(folder);
        // What the engine lacked, for the parent's summary of failures.
        for (const std::string& what : a.unsupported)
            std::printf("UNSUPPORTED\t%s\n", what.c_str());
        const char* kind = a.kind == corpus::Avm1Outcome::Pass   ? "PASS"
                           : a.kind == corpus::Avm1Outcome::Skip ? "SKIP"
                                                                 : "FAIL";
        std::printf("%s\t%s\n", kind, a.detail.c_str());
        return 0;
    }
    // Cleared first so that the list printed afterwards holds only what this test met.
    core::ClearUnsupported();
    Outcome o = RunTest(folder, outRoot);
    for (const core::UnsupportedEntry& e : core::UnsupportedList())
        std::printf("UNSUPPORTED\t%s\n", e.what.c_str());
    const char* kind = o.kind == Outcome::Pass ? "PASS" : o.kind == Outcome::Skip ? "SKIP" : "FAIL";
    std::printf("%s\t%s\n", kind, o.detail.c_str());
    return 0;
}

// ---- The whole run, in the parent process ----------------------------------------------

Outcome RunInChild(const QString& self, const std::string& folder, const QString& outRoot,
                   bool avm1, std::vector<std::string>* unsupported = nullptr) {
    // Reruns this executable with --single and the same flags. stdout is captured for the result,
    // and stderr goes straight to the parent's stderr.
    QProcess child;
    QStringList args{"--single", QString::fromStdString(folder)};
    if (avm1)
        args << "--avm1";
    if (gCheckDrawing)
        args << "--check-drawing";
    if (!outRoot.isEmpty())
        args << "--out" << outRoot;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(self, args);
    // After kill, waitForFinished reaps the process before the outcome is returned.
    if (!child.waitForFinished(kTestTimeoutMs)) {
        child.kill();
        child.waitForFinished();
        return {Outcome::Fail, "timed out after " + std::to_string(kTestTimeoutMs / 1000) + " s"};
    }
    if (child.exitStatus() != QProcess::NormalExit)
        return {Outcome::Fail, "crashed"};
    // For "FAIL\tframe 3 ...", kind is FAIL and the detail is everything after the first tab.
    // Empty output gives one empty line; its kind matches nothing, so the test fails with "no
    // result" and the exit code.
    QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).trimmed().split('\n');
    QString line = lines.last();
    if (unsupported)
        for (const QString& l : lines)
            if (l.startsWith("UNSUPPORTED\t"))
                unsupported->push_back(l.section('\t', 1).toStdString());
    QString kind = line.section('\t', 0, 0), detail = line.section('\t', 1);
    Outcome o{Outcome::Fail, detail.toStdString()};
    if (kind == "PASS")
        o.kind = Outcome::Pass;
    else if (kind == "SKIP")
        o.kind = Outcome::Skip;
    else if (kind != "FAIL")
        o.detail = "no result (exit code " + std::to_string(child.exitCode()) + ")";
    return o;
}

} // namespace

int main(int argc, char** argv) {
    // Defaults to drawing offscreen so the runner needs no display. A platform already set in the
    // environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Installed before QGuiApplication is built, so messages during its startup are filtered too.
    qInstallMessageHandler(QuietMessages);
    QGuiApplication app(argc, argv);
    media::InstallVideoDecoders();

    QString corpusDir = ZT_CORPUS_DIR, outRoot;
    std::string single;
    bool avm1 = false;
    std::vector<std::string> filters;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Consumes the next argument as the option's value. Without one, it prints usage and exits
        // with status 2.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "corpus-runner: %s needs a value\n%s", a.c_str(), kUsage);
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--corpus")
            corpusDir = QString::fromStdString(value());
        else if (a == "--out")
            outRoot = QDir(QString::fromStdString(value())).absolutePath();
        else if (a == "--single")
            single = value();
        else if (a == "--avm1")
            avm1 = true;
        else if (a == "--check-drawing")
            gCheckDrawing = true;
        else if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (!a.empty() && a[0] == '-') {
            std::fprintf(stderr, "corpus-runner: unknown option %s\n%s", a.c_str(), kUsage);
            return 2;
        } else
            filters.push_back(a);
    }
    // --single marks a child: it runs one folder and prints its result for the parent.
    if (!single.empty())
        return RunChild(single, outRoot, avm1);

    const char* part = avm1 ? "avm1" : "visual";
    QDir visual(corpusDir + "/" + part);
    if (!visual.exists()) {
        std::fprintf(stderr, "corpus-runner: no %s tests in %s\n", part, qPrintable(corpusDir));
        return 2;
    }
    QString self = QCoreApplication::applicationFilePath();
    int passed = 0, failed = 0, skipped = 0;
    std::map<std::string, int> lacking; // what failing tests met but the engine lacks
    // Test folders run in name order. A folder runs when no filters are given or its name contains
    // any one of them.
    for (const QString& name : visual.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        std::string n = name.toStdString();
        if (!filters.empty() && std::none_of(filters.begin(), filters.end(), [&](auto& f) {
                return n.find(f) != std::string::npos;
            }))
            continue;
        std::vector<std::string> unsupported;
        Outcome o =
            RunInChild(self, visual.filePath(name).toStdString(), outRoot, avm1, &unsupported);
        // Only failing tests feed the summary of missing features.
        if (o.kind == Outcome::Fail)
            for (const std::string& what : unsupported)
                ++lacking[what];
        const char* kind = o.kind == Outcome::Pass   ? "PASS"
                           : o.kind == Outcome::Skip ? "SKIP"
                                                     : "FAIL";
        (o.kind == Outcome::Pass ? passed : o.kind == Outcome::Skip ? skipped : failed)++;
        std::printf("%s  %s%s%s\n", kind, n.c_str(), o.detail.empty() ? "" : ": ",
                    o.detail.c_str());
        std::fflush(stdout);
    }
    if (!lacking.empty()) {
        // The largest groups of failures, by what the engine met but lacks.
        std::vector<std::pair<int, std::string>> top;
        for (const auto& [what, count] : lacking)
            top.emplace_back(count, what);
        // Sorted by count, largest first, with ties broken alphabetically. At most 25 entries are
        // printed.
        std::sort(top.begin(), top.end(), [](auto& a, auto& b) {
            return a.first != b.first ? a.first > b.first : a.second < b.second;
        });
        std::printf("unsupported features in failing tests (tests each):\n");
        for (size_t i = 0; i < top.size() && i < 25; ++i)
            std::printf("%6d  %s\n", top[i].first, top[i].second.c_str());
    }
    // The score counts every test that ran; skipped ones (ActionScript 3) stand apart.
    const int ran = passed + failed;
    // Skipped tests are left out of the score. For example, 30 passed, 10 failed and 5 skipped
    // give "score 30 of 40 (75.0%)". With nothing run the percentage is 0.0 instead of a division
    // by zero.
    std::printf("%s corpus: %d passed, %d failed, %d skipped; score %d of %d (%.1f%%)\n", part,
                passed, failed, skipped, passed, ran, ran ? 100.0 * passed / ran : 0.0);
    // Exits with 1 when any test failed, so a calling script can detect failure.
    return failed ? 1 : 0;
}
