// The exporter the plugin hands to the player: the contract's plain Qt types over the export
// layer. Each Run builds its own movie, sound mixer and renderer.

#include "app/ShockwaveFlash.h"

#ifdef ZT_HAVE_EXPORT
#include "engine/export/MovieExport.h"
#endif

namespace {

#ifdef ZT_HAVE_EXPORT

// Maps the contract's format names to export formats by exact, case-sensitive comparison, so "MP4"
// or any other unlisted name yields ByName, which Run refuses outright and FormatAvailable passes
// to the export layer unchanged.
exporting::Format FormatOf(const QString& name) {
    if (name == QLatin1String("mp4"))
        return exporting::Format::Mp4;
    if (name == QLatin1String("webm"))
        return exporting::Format::WebM;
    if (name == QLatin1String("mkv"))
        return exporting::Format::Matroska;
    if (name == QLatin1String("png"))
        return exporting::Format::Pictures;
    return exporting::Format::ByName;
}

// Adapts the export layer to the player's exporter contract; it holds no state, so one instance
// can serve any number of calls.
class TEngineExporter final : public TMovieExporter {
public:
    // On failure only error is written and info is left as the caller passed it.
    bool ReadMovieInfo(const QString& movie, TMovieInfo& info, QString& error) override {
        exporting::MovieFacts facts;
        std::string reason;
        if (!exporting::ReadMovieFacts(movie.toStdString(), facts, reason)) {
            error = QString::fromStdString(reason);
            return false;
        }
        info.Stage = facts.stage;
        info.FrameRate = facts.frameRate;
        info.Frames = facts.frames;
        info.DefaultSeconds = facts.DefaultSeconds();
        return true;
    }

    // reason is overwritten on every call, including when the format is available, with whatever
    // the export layer put in why.
    bool FormatAvailable(const QString& format, QString& reason) override {
        std::string why;
        const bool ok = exporting::FormatAvailable(FormatOf(format), &why);
        reason = QString::fromStdString(why);
        return ok;
    }

    TResult Run(const TSettings& s,
                const std::function<bool(int frame, int frames)>& progress) override {
        exporting::ExportSettings settings;
        settings.output = s.Output.toStdString();
        settings.format = FormatOf(s.Format);
        // An unknown format ends the run before the movie is touched: the result carries only the
        // error, with its other fields at their defaults.
        if (settings.format == exporting::Format::ByName) {
            TResult failed;
            failed.Error = QStringLiteral("unknown format ") + s.Format;
            return failed;
        }
        settings.size = s.Size;
        settings.seconds = s.Seconds;
        // Quality names compare case-insensitively, unlike formats; any name other than Low or
        // Medium, including an empty one, becomes High.
        settings.quality = s.Quality.compare(QLatin1String("Low"), Qt::CaseInsensitive) == 0
                               ? render::Quality::Low
                           : s.Quality.compare(QLatin1String("Medium"), Qt::CaseInsensitive) == 0
                               ? render::Quality::Medium
                               : render::Quality::High;
        const exporting::ExportResult r = exporting::ExportMovie(
            s.Movie.toStdString(), settings, [&](const exporting::ExportProgress& p) {
                // The export goes on while this returns true; with no progress callback it never
                // cancels.
                return !progress || progress(p.frame, p.limit);
            });
        TResult result;
        // Cancelled is tested first, so a cancelled run reports eoCancelled whatever Ok() returns.
        result.Outcome = r.end == exporting::ExportEnd::Cancelled ? eoCancelled
                         : r.Ok()                                 ? eoWritten
                                                                  : eoFailed;
        result.Error = QString::fromStdString(r.error);
        result.Frames = r.frames;
        result.Seconds = r.seconds;
        result.StoppedByLength = r.end == exporting::ExportEnd::DefaultLimit;
        return result;
    }
};

#endif

} // namespace

// Without ZT_HAVE_EXPORT no exporter exists and callers receive null.
std::unique_ptr<TMovieExporter> NewMovieExporter() {
#ifdef ZT_HAVE_EXPORT
    return std::make_unique<TEngineExporter>();
#else
    return nullptr;
#endif
}
