#pragma once
// Where an export's frames and sound go: a video file through FFmpeg, or a folder of PNG
// pictures. Everything is written under a temporary name beside the output and moved under
// the chosen name by Finish; a sink destroyed unfinished removes what it wrote.

#include "engine/export/MovieExport.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <string>

namespace exporting {

// The sound every sink receives: interleaved 16-bit stereo at the mixer's rate.
constexpr int kSoundRate = 44100;

struct FrameRate {
    int num = 12, den = 1; // frames per second as a fraction
    double Value() const { return double(num) / den; }
};

class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual bool WriteFrame(const QImage& picture, std::string& error) = 0;
    virtual bool WriteSound(const int16_t* samples, size_t frames, std::string& error) = 0;
    // Flushes and moves the output under its name; the sink takes nothing more afterwards.
    virtual bool Finish(std::string& error) = 0;
    virtual std::string Codecs() const = 0;
};

// A video file of the format (Mp4, WebM or Matroska) for pictures of `size` (even numbers).
std::unique_ptr<FrameSink> OpenVideoFile(const std::string& path, Format format, QSize size,
                                         FrameRate rate, int crf, std::string& error);
// Numbered PNG pictures in a folder (created, or added to when it exists).
std::unique_ptr<FrameSink> OpenPictureFolder(const std::string& path, std::string& error);
bool VideoEncodersAvailable(Format format, std::string* reason);

// A file or folder made under a fresh name beside `target`, removed unless committed.
class TemporaryPlace {
public:
    TemporaryPlace() = default;
    ~TemporaryPlace();
    TemporaryPlace(const TemporaryPlace&) = delete;
    TemporaryPlace& operator=(const TemporaryPlace&) = delete;

    bool Create(const std::string& target, bool folder, std::string& error);
    const std::string& Path() const { return path_; }
    // A file replaces the target; a folder becomes the target, or empties its pictures into
    // it when it exists.
    bool Commit(std::string& error);

private:
    std::string target_, path_;
    bool folder_ = false, committed_ = false;
};

} // namespace exporting
