/*
 * Works out from a packet's own header whether a video packet starts a picture afresh, keeps one
 * decoder factory for the whole program, and gives each placed video object its picture. Picture
 * takes either the attached source's current picture or an embedded frame that DecodeUpTo decodes.
 * DecodeUpTo builds a decoder once, on first need. It then either goes on from the frame decoded
 * last or resets at the nearest key frame, and decodes through the target. It wraps the target's
 * picture as BitmapPixels with a fresh serial. Clear hides the picture only until a different one
 * comes.
 */
#include "engine/core/Video.h"

#include "engine/core/Unsupported.h"
#include "engine/core/avm1/BitmapData.h"
#include "engine/swf/Reader.h"

#include <atomic>
#include <mutex>

namespace core {

namespace {

// Guards the factory. NewVideoDecoder copies it under this lock and calls the copy after the lock
// is released, so building a decoder never holds the lock.
std::mutex factoryMutex;
VideoDecoderFactory& Factory() {
    static VideoDecoderFactory factory;
    return factory;
}

// Serials start at 1 and rise by one per call. The atomic increment lets any thread take one
// without a lock.
std::atomic<uint64_t> pictureSerial{1};

// Big-endian bits of a packet header.
class Bits {
public:
    explicit Bits(std::span<const uint8_t> data) : data_(data) {}
    // Reads n bits, most significant first, from where the last read stopped. Past the data it
    // returns 0 and leaves Ok false for good. Example: for bytes {0x00, 0x00, 0x80}, Read(17)
    // gives 1.
    uint32_t Read(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++pos_) {
            size_t byte = pos_ / 8;
            if (byte >= data_.size()) {
                ok_ = false;
                return 0;
            }
            v = v << 1 | ((data_[byte] >> (7 - pos_ % 8)) & 1);
        }
        return v;
    }
    bool Ok() const { return ok_; }

private:
    std::span<const uint8_t> data_;
    size_t pos_ = 0;
    bool ok_ = true;
};

bool H263KeyFrame(std::span<const uint8_t> packet) {
    Bits b(packet);
    // The 17-bit start code must equal 1.
    if (b.Read(17) != 1)
        return false;
    b.Read(5);  // version
    b.Read(8);  // temporal reference
    // Codes 0 and 1 are followed by 16 or 32 more bits that must be stepped over. Other codes add
    // none.
    switch (b.Read(3)) {
    case 0:
        b.Read(16);
        break;
    case 1:
        b.Read(32);
        break;
    default:
        break;
    }
    // A 2-bit type of 0 marks a key frame. A packet cut short fails through Ok even if the bits
    // read as 0.
    return b.Read(2) == 0 && b.Ok();
}

// Screen Video has no frame type in SWF: a frame that carries every block starts afresh.
bool ScreenVideoKeyFrame(std::span<const uint8_t> packet) {
    if (packet.size() < 4)
        return false;
    // The high nibble holds the block size in 16s, minus one; the low 12 bits hold the image size.
    // Example: bytes 0x10 0x40 give blockW 32 and imageW 64.
    const int blockW = ((packet[0] >> 4) + 1) * 16, imageW = (packet[0] & 15) << 8 | packet[1];
    const int blockH = ((packet[2] >> 4) + 1) * 16, imageH = (packet[2] & 15) << 8 | packet[3];
    if (imageW == 0 || imageH == 0)
        return false;
    const size_t blocks =
        size_t((imageW + blockW - 1) / blockW) * size_t((imageH + blockH - 1) / blockH);
    size_t pos = 4;
    for (size_t i = 0; i < blocks; ++i) {
        if (pos + 2 > packet.size())
            return false;
        const size_t size = size_t(packet[pos]) << 8 | packet[pos + 1];
        // A zero size means the block is not carried, so the frame builds on the one before.
        if (size == 0)
            return false;
        pos += 2 + size;
    }
    return true;
}

} // namespace

uint64_t NewPictureSerial() {
    return pictureSerial++;
}

void SetVideoDecoderFactory(VideoDecoderFactory factory) {
    std::lock_guard lock(factoryMutex);
    Factory() = std::move(factory);
}

std::unique_ptr<VideoDecoder> NewVideoDecoder(const VideoFormat& format) {
    VideoDecoderFactory factory;
    {
        std::lock_guard lock(factoryMutex);
        factory = Factory();
    }
    // With no factory installed, every format gets null.
    return factory ? factory(format) : nullptr;
}

bool IsVideoKeyFrame(uint8_t codec, std::span<const uint8_t> packet) {
    switch (codec) {
    case swf::VideoCodec::H263:
        return H263KeyFrame(packet);
    case swf::VideoCodec::ScreenVideo:
        return ScreenVideoKeyFrame(packet);
    case swf::VideoCodec::Vp6:
        return !packet.empty() && !(packet[0] & 0x80);
    case swf::VideoCodec::Vp6Alpha:
        // Vp6Alpha is judged by the same bit three bytes further in.
        return packet.size() > 3 && !(packet[3] & 0x80);
    default:
        return false;
    }
}

VideoPlayback::VideoPlayback(VideoStreamDefinition definition)
    : smoothing(definition.stream.smoothing), deblocking(definition.stream.deblocking),
      definition_(std::move(definition)) {}

VideoPlayback::~VideoPlayback() = default;

void VideoPlayback::Attach(std::shared_ptr<VideoSource> source) {
    source_ = std::move(source);
    // Forgetting the last shown picture makes the new source's first non-null picture end any
    // Clear. Attaching null makes Picture decode embedded frames again, from the state left
    // before.
    sourcePicture_.reset();
    cleared_ = false;
}

void VideoPlayback::Clear() {
    cleared_ = true;
}

std::shared_ptr<const avm1::BitmapPixels> VideoPlayback::Picture(uint32_t frame) {
    if (source_) {
        auto picture = source_->CurrentPicture();
        // Clear lasts only until the source hands out a different picture.
        if (picture != sourcePicture_) {
            sourcePicture_ = std::move(picture);
            cleared_ = false;
        }
        return cleared_ ? nullptr : sourcePicture_;
    }
    const int64_t before = decoded_;
    DecodeUpTo(frame);
    // Clear ends only when decoding moved to another frame. Asking again for the same frame keeps
    // showing nothing.
    if (decoded_ != before)
        cleared_ = false;
    return cleared_ ? nullptr : picture_;
}

void VideoPlayback::DecodeUpTo(uint32_t frame) {
    const auto& frames = definition_.frames ? definition_.frames->frames
                                            : std::vector<std::span<const uint8_t>>{};
    if (frames.empty())
        return;
    // Past the stream's end the last frame stays.
    const int64_t target = std::min<int64_t>(frame, int64_t(frames.size()) - 1);
    if (target == decoded_)
        return;
    // The decoder is sought only once. When none is offered, the report is made once and this
    // playback never decodes.
    if (!decoderTried_) {
        decoderTried_ = true;
        VideoFormat format;
        format.codec = definition_.stream.codec;
        format.width = definition_.stream.width;
        format.height = definition_.stream.height;
        format.deblocking = definition_.stream.deblocking;
        decoder_ = NewVideoDecoder(format);
        if (!decoder_)
            ReportUnsupported("video codec " + std::to_string(format.codec) +
                              " (no decoder; not shown)");
    }
    if (!decoder_)
        return;
    // Applied on each decode so that a script's change to deblocking takes effect at the next
    // frame.
    decoder_->SetDeblocking(deblocking);
    const uint8_t codec = definition_.stream.codec;
    auto isKey = [&](int64_t i) {
        return i == 0 || (!frames[i].empty() && IsVideoKeyFrame(codec, frames[i]));
    };
    // Go on from the frame decoded last when it lies before the target and no key frame
    // comes between; otherwise start again at the nearest key frame at or before it.
    int64_t start = target;
    bool resume = false;
    // Example: key frames at 0 and 5, target 8. With decoded_ 6 the walk stops at 7 and resumes
    // there. With decoded_ 3 it reaches 5, resets, and decodes 5 to 8. A target that is itself a
    // key frame always resets.
    while (!isKey(start)) {
        if (decoded_ >= 0 && start - 1 == decoded_) {
            resume = true;
            break;
        }
        --start; // ends at frame 0, a key frame by definition
    }
    if (!resume)
        decoder_->Reset();
    VideoImage image;
    bool produced = false;
    for (int64_t i = start; i <= target; ++i) {
        if (frames[i].empty())
            continue;
        // Only the target asks for an image. Earlier frames are decoded just to build the
        // decoder's references.
        VideoImage* out = i == target ? &image : nullptr;
        switch (decoder_->Decode(frames[i], out)) {
        case VideoDecoder::Result::Picture:
            // When the target gives no picture or is damaged, picture_ keeps the last good one.
            produced = out != nullptr;
            break;
        case VideoDecoder::Result::NoPicture:
            break;
        case VideoDecoder::Result::Damaged:
            // The exchange makes the report once per stream, across every playback that shares its
            // frames.
            if (!definition_.frames->damageReported.exchange(true))
                ReportUnsupported("damaged video frame (the last good picture stays)");
            break;
        }
    }
    // Set even when nothing came out, so asking again for the same frame does no work.
    decoded_ = target;
    if (produced && image.width > 0 && image.height > 0) {
        auto pixels = std::make_shared<avm1::BitmapPixels>();
        pixels->width = image.width;
        pixels->height = image.height;
        pixels->transparent = codec == swf::VideoCodec::Vp6Alpha;
        pixels->argb = std::move(image.argb);
        // Each picture gets a new serial, so caches keyed on it draw it again.
        pixels->version = NewPictureSerial();
        picture_ = std::move(pixels);
    }
}

} // namespace core
