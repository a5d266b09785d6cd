#pragma once
// An FLV file as a NetStream plays it: its bytes as they arrive, the tags read from them,
// the picture at the playing time (decoded from the nearest key frame when the time jumps)
// and its sound as one sound for the mixer. It has no clock: the caller sets the time.

#include "engine/core/Video.h"
#include "engine/swf/Flv.h"
#include "engine/swf/Records.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace core {

class FlvPlayback final : public VideoSource {
public:
    FlvPlayback();
    ~FlvPlayback() override;

    // More of the file's bytes; false once they turn out not to be an FLV file.
    bool Append(std::span<const uint8_t> bytes);
    // The whole file has arrived: a tag cut off at its end is reported (once).
    void Finish();
    const std::vector<uint8_t>& Bytes() const { return bytes_; }
    bool IsFlv() const { return headerRead_ && !notFlv_; }
    size_t BytesLoaded() const { return bytes_.size(); }

    // The time of the last tag read so far, in milliseconds.
    double LoadedMs() const { return loadedMs_; }
    bool HasVideo() const { return !video_.empty(); }
    size_t VideoFrameCount() const { return video_.size(); }
    bool HasAudio() const { return audioTags_ > 0; }

    // The script data tags (AMF0 name and value) with times in [fromMs, toMs), in order.
    std::vector<std::span<const uint8_t>> ScriptData(double fromMs, double toMs) const;
    // The time of the key frame at or before `ms` (0 without video).
    double KeyFrameAtOrBefore(double ms) const;

    // The playing position, in milliseconds; the picture follows it.
    double TimeMs() const { return timeMs_; }
    void SetTime(double ms) { timeMs_ = ms < 0 ? 0 : ms; }

    std::shared_ptr<const avm1::BitmapPixels> CurrentPicture() override;
    // The size of the last picture decoded (0 x 0 before the first).
    int Width() const { return width_; }
    int Height() const { return height_; }

    // The audio of every tag read so far as one sound the mixer can play, with its length;
    // nullopt without audio, or when its format cannot be joined (a reason is reported).
    struct Sound {
        swf::DefineSound sound;
        double lengthMs = 0;
    };
    std::optional<Sound> JoinedSound() const;

private:
    struct VideoTag {
        uint32_t timeMs = 0;
        size_t tag = 0; // index into tags_
        bool key = false;
    };
    void DecodeAt(double ms);

    std::vector<uint8_t> bytes_;
    bool headerRead_ = false, notFlv_ = false, damaged_ = false, finished_ = false;
    size_t pos_ = 0;
    std::vector<swf::FlvTag> tags_;
    std::vector<VideoTag> video_;
    size_t audioTags_ = 0;
    double loadedMs_ = 0;
    double timeMs_ = 0;

    std::unique_ptr<VideoDecoder> decoder_;
    uint8_t codec_ = 0;
    bool decoderTried_ = false;
    int64_t decoded_ = -1; // index into video_
    bool reported_ = false;
    std::shared_ptr<const avm1::BitmapPixels> picture_;
    int width_ = 0, height_ = 0;
};

// What a Video object shows of a NetStream: the file the stream plays now, which a new
// play() replaces while the attachment stays.
class StreamVideo final : public VideoSource {
public:
    std::shared_ptr<const avm1::BitmapPixels> CurrentPicture() override {
        return playback ? playback->CurrentPicture() : nullptr;
    }
    std::shared_ptr<FlvPlayback> playback;
};

} // namespace core
