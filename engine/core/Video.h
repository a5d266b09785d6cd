#pragma once
// Video on the stage: a DefineVideoStream character with its frames, the decoders that the
// media layer offers for its codecs, and the picture state of each placed video object.
// An embedded stream shows the frame its placement's ratio names; a script may attach a
// stream of its own (NetStream) instead.

#include "engine/swf/Records.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace core {

namespace avm1 {
struct BitmapPixels;
}

// The encoded frames of an embedded stream, by frame number (empty where the movie has none).
struct VideoFrames {
    std::vector<std::span<const uint8_t>> frames;
    std::shared_ptr<const std::vector<uint8_t>> bytes; // keeps the spans' movie alive
    // Damage is reported once per stream, however often and wherever it is played.
    mutable std::atomic<bool> damageReported{false};
};

// The character of a DefineVideoStream.
struct VideoStreamDefinition {
    swf::DefineVideoStream stream;
    std::shared_ptr<const VideoFrames> frames;
};

// What a decoder needs to know before the first packet.
struct VideoFormat {
    uint8_t codec = 0;               // swf::VideoCodec
    int width = 0, height = 0;       // the picture's size as declared (0: the stream's own)
    std::vector<uint8_t> extradata;  // AVC configuration, or the VP6 size adjustment byte
    int deblocking = 0;              // as DefineVideoStream has it
};

// One decoded picture: premultiplied ARGB, row by row.
struct VideoImage {
    int width = 0, height = 0;
    std::vector<uint32_t> argb;
};

class VideoDecoder {
public:
    virtual ~VideoDecoder() = default;
    enum class Result { Picture, NoPicture, Damaged };
    // Decodes one frame's packet; when a picture came out and `out` is given, it is
    // converted into `out` (seeking passes null for the frames it only goes through).
    // Damaged leaves `out` alone.
    virtual Result Decode(std::span<const uint8_t> packet, VideoImage* out) = 0;
    // Forgets the reference pictures, before decoding from a key frame again.
    virtual void Reset() = 0;
    // Video.deblocking as a script set it: 0 as the stream says, 1 off, 2 and up on (for
    // the codecs that have a filter).
    virtual void SetDeblocking(int mode) { (void)mode; }
};

// The decoders on offer; the media layer installs them. Without them, video shows nothing.
using VideoDecoderFactory = std::function<std::unique_ptr<VideoDecoder>(const VideoFormat&)>;
void SetVideoDecoderFactory(VideoDecoderFactory factory);
std::unique_ptr<VideoDecoder> NewVideoDecoder(const VideoFormat& format);

// A number no other decoded picture has, for caches of what is drawn from it.
uint64_t NewPictureSerial();

// The codec's own word on whether a packet starts a picture afresh (of SWF VideoFrame data).
// Unknown: false, except that the first frame always counts as a key frame.
bool IsVideoKeyFrame(uint8_t codec, std::span<const uint8_t> packet);

// The picture shown by a Video object, by the stream a script attached (NetStream).
class VideoSource {
public:
    virtual ~VideoSource() = default;
    virtual std::shared_ptr<const avm1::BitmapPixels> CurrentPicture() = 0;
};

// The state of one placed video object.
class VideoPlayback {
public:
    explicit VideoPlayback(VideoStreamDefinition definition);
    ~VideoPlayback();

    const swf::DefineVideoStream& Stream() const { return definition_.stream; }
    // The picture for the embedded frame `frame` (decoding from the nearest key frame when
    // needed), or the attached stream's; null when there is nothing to show. A damaged
    // frame keeps the last good picture.
    std::shared_ptr<const avm1::BitmapPixels> Picture(uint32_t frame);

    // Video.attachVideo: null detaches and shows the embedded frames again.
    void Attach(std::shared_ptr<VideoSource> source);
    const std::shared_ptr<VideoSource>& Attached() const { return source_; }
    // Video.clear: nothing is shown until the next picture comes.
    void Clear();

    // Video.smoothing and Video.deblocking as scripts set them (the stream's at first).
    bool smoothing = false;
    int deblocking = 0;

private:
    void DecodeUpTo(uint32_t frame);

    VideoStreamDefinition definition_;
    std::unique_ptr<VideoDecoder> decoder_;
    bool decoderTried_ = false;
    int64_t decoded_ = -1; // the last embedded frame handed to the decoder
    std::shared_ptr<const avm1::BitmapPixels> picture_;
    std::shared_ptr<VideoSource> source_;
    std::shared_ptr<const avm1::BitmapPixels> sourcePicture_; // the last one shown
    bool cleared_ = false;
};

// The state of a new object of `character`; null unless it is a video stream.
template <typename Character>
std::shared_ptr<VideoPlayback> MakeVideoPlayback(const Character& character) {
    if (auto* video = std::get_if<VideoStreamDefinition>(&character))
        return std::make_shared<VideoPlayback>(*video);
    return nullptr;
}

} // namespace core
