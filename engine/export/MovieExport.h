#pragma once
// Turns a movie into a video file or a folder of numbered PNG pictures: every frame drawn in
// turn at exactly the movie's rate (no clock, no window, nothing skipped), its sound mixed by
// the engine's mixer and encoded in step. A failed or cancelled export leaves nothing under
// the chosen name: the output is written under a temporary name and renamed at the end.

#include "engine/render/DisplayRenderer.h"

#include <QSize>

#include <functional>
#include <string>

namespace exporting {

enum class Format {
    ByName,   // from the output's name: .mp4 .m4v .mov, .webm, .mkv, or a folder ending in "/"
    Mp4,      // H.264 (MPEG-4 Part 2 without libx264) and AAC
    WebM,     // VP9 and Opus
    Matroska, // VP9 and Opus
    Pictures, // DIR/000001.png, DIR/000002.png...
};

struct ExportSettings {
    std::string output;
    Format format = Format::ByName;
    QSize size; // invalid: the stage's size
    render::Quality quality = render::Quality::High;
    // Limits; a movie that stops at its last frame ends the export sooner. Without either,
    // the movie's frame count, or 60 seconds for a movie of one frame.
    int frames = 0;
    double seconds = 0;
    int crf = -1; // the encoder's constant quality; -1 its usual default
};

struct ExportProgress {
    int frame = 0; // frames written so far
    int limit = 0; // frames the export will write at most
    double frameRate = 0;
};

enum class ExportEnd {
    MovieEnded,   // the movie stopped on its last frame
    LimitReached, // the frames or seconds asked for were written
    DefaultLimit, // a looping or script-driven movie stopped by the default length
    Cancelled,
    Failed,
};

struct ExportResult {
    ExportEnd end = ExportEnd::Failed;
    int frames = 0;
    double seconds = 0;
    std::string error;  // one line, when Failed
    std::string codecs; // "h264, aac", "png"...
    std::string output; // the file or folder written

    bool Ok() const { return end != ExportEnd::Failed && end != ExportEnd::Cancelled; }
};

// Facts about a movie that an export dialog shows before it starts.
struct MovieFacts {
    QSize stage;
    double frameRate = 0;
    int frames = 0;
    double DefaultSeconds() const;
};
bool ReadMovieFacts(const std::string& path, MovieFacts& facts, std::string& error);

// The format an output name asks for; ByName when the name says nothing known.
Format FormatOfName(const std::string& output);
// Whether this build can write the format (an encoder of FFmpeg may be missing).
bool FormatAvailable(Format format, std::string* reason = nullptr);

// Returning false from the progress function cancels the export.
using ProgressFunction = std::function<bool(const ExportProgress&)>;

// Exports the movie file at moviePath. Needs a QGuiApplication (text is drawn with Qt's
// fonts); runs on any one thread, beside other movies playing on others.
ExportResult ExportMovie(const std::string& moviePath, const ExportSettings& settings,
                         const ProgressFunction& progress = {});

} // namespace exporting
