/*
 * Collects an FLV file's bytes as they arrive, reads the whole tags in them, and indexes the video
 * tags by time, tag index and key flag. Append must get past the header before any tag is read; a
 * failed tag read marks the file damaged, after which bytes are still kept but no longer parsed.
 * CurrentPicture decodes the frame due at timeMs_, starting either from the nearest earlier key
 * frame or from just after the last decoded frame. JoinedSound rescans every audio tag on each
 * call and builds one DefineSound, either as one run of frames or as separate packets.
 */
#include "engine/core/FlvPlayback.h"

#include "engine/core/Unsupported.h"
#include "engine/core/avm1/BitmapData.h"

#include <algorithm>
#include <cmath>

namespace core {

FlvPlayback::FlvPlayback() = default;
FlvPlayback::~FlvPlayback() = default;

bool FlvPlayback::Append(std::span<const uint8_t> bytes) {
    if (notFlv_)
        return false;
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    if (!headerRead_) {
        // Fewer bytes than the 9-byte FLV header is not yet a verdict, so true is returned and the
        // call waits for more.
        if (bytes_.size() < 9)
            return true;
        swf::FlvHeader header;
        std::string error;
        if (!swf::ReadFlvHeader(bytes_, header, error)) {
            notFlv_ = true;
            return false;
        }
        headerRead_ = true;
        // Tag reading starts at the header's data offset, which may lie past the 9 header bytes.
        pos_ = header.dataOffset;
    }
    // A damaged file keeps collecting bytes but parses nothing more, so playback goes only as far
    // as the tags already read.
    if (damaged_)
        return true;
    // Only the tags this call appends to tags_ are indexed below.
    const size_t first = tags_.size();
    if (!swf::ReadFlvTags(bytes_, pos_, tags_)) {
        damaged_ = true;
        ReportUnsupported("damaged FLV file (played as far as read)");
    }
    for (size_t i = first; i < tags_.size(); ++i) {
        const swf::FlvTag& tag = tags_[i];
        // The largest timestamp is kept, so a tag out of order cannot lower loadedMs_.
        loadedMs_ = std::max<double>(loadedMs_, tag.timeMs);
        if (tag.type == swf::FlvTagType::Audio) {
            ++audioTags_;
        } else if (tag.type == swf::FlvTagType::Video) {
            swf::FlvVideo v;
            // A video tag whose header cannot be decoded is left out of video_ and is never shown.
            if (!swf::DecodeFlvVideo({bytes_.data() + tag.offset, tag.size}, v))
                continue;
            if (v.frameType == swf::FlvFrameType::Command)
                continue;
            if (v.codec == swf::VideoCodec::Avc && v.avcPacketType != 1)
                continue; // the configuration is read when the decoder starts
            // video_ follows tag order; DecodeAt's binary search on timeMs assumes those times do
            // not decrease.
            video_.push_back({tag.timeMs, i,
                              v.frameType == swf::FlvFrameType::Key ||
                                  v.frameType == swf::FlvFrameType::GeneratedKey});
        }
    }
    return true;
}

void FlvPlayback::Finish() {
    // finished_ makes the truncation report happen once.
    if (!headerRead_ || notFlv_ || damaged_ || finished_)
        return;
    finished_ = true;
    // Tags are read only when whole, so more than the last tag's size field left over is a
    // tag the file lost its end of.
    if (bytes_.size() > pos_ + 4)
        ReportUnsupported("truncated FLV file (played as far as it goes)");
}

// Each span points into bytes_ and holds only until a later Append grows the vector.
std::vector<std::span<const uint8_t>> FlvPlayback::ScriptData(double fromMs, double toMs) const {
    std::vector<std::span<const uint8_t>> out;
    for (const swf::FlvTag& tag : tags_)
        if (tag.type == swf::FlvTagType::Script && tag.timeMs >= fromMs && tag.timeMs < toMs)
            out.emplace_back(bytes_.data() + tag.offset, tag.size);
    return out;
}

double FlvPlayback::KeyFrameAtOrBefore(double ms) const {
    double best = 0;
    for (const VideoTag& v : video_) {
        // video_ is in time order, so the scan stops at the first frame later than ms. For keys at
        // 0 and 2000 and ms 2500, this gives 2000; before the first frame it gives 0.
        if (v.timeMs > ms)
            break;
        if (v.key)
            best = v.timeMs;
    }
    return best;
}

std::shared_ptr<const avm1::BitmapPixels> FlvPlayback::CurrentPicture() {
    DecodeAt(timeMs_);
    return picture_;
}

void FlvPlayback::DecodeAt(double ms) {
    // The last picture due at this time.
    auto after = std::upper_bound(video_.begin(), video_.end(), ms,
                                  [](double t, const VideoTag& v) { return t < v.timeMs; });
    // For frame times 0, 40 and 80 and ms 50, upper_bound lands on index 2, so target is 1.
    const int64_t target = int64_t(after - video_.begin()) - 1;
    // With nothing due yet, or the same frame already decoded, picture_ stays as it is.
    if (target < 0 || target == decoded_)
        return;
    // The decoder is set up once, from the first video frame's codec; a failed setup is not tried
    // again.
    if (!decoderTried_) {
        decoderTried_ = true;
        swf::FlvVideo first;
        const swf::FlvTag& tag = tags_[video_.front().tag];
        swf::DecodeFlvVideo({bytes_.data() + tag.offset, tag.size}, first);
        VideoFormat format;
        format.codec = codec_ = first.codec;
        if (codec_ == swf::VideoCodec::Vp6 || codec_ == swf::VideoCodec::Vp6Alpha)
            format.extradata = {first.adjustment};
        if (codec_ == swf::VideoCodec::Avc) {
            // The AVC configuration is the first sequence-header packet (type 0) among the tags
            // read so far.
            for (const swf::FlvTag& t : tags_) {
                swf::FlvVideo v;
                if (t.type == swf::FlvTagType::Video &&
                    swf::DecodeFlvVideo({bytes_.data() + t.offset, t.size}, v) &&
                    v.codec == swf::VideoCodec::Avc && v.avcPacketType == 0) {
                    format.extradata.assign(v.data.begin(), v.data.end());
                    break;
                }
            }
        }
        decoder_ = NewVideoDecoder(format);
        if (!decoder_)
            ReportUnsupported("FLV video codec " + std::to_string(codec_) +
                              " (no decoder; not shown)");
    }
    if (!decoder_)
        return;
    // The walk goes back to the nearest key frame. If it reaches the frame just after decoded_
    // first, the decoder already holds the earlier state and no reset is needed. With decoded_ 5,
    // target 8 and frames 6 to 8 not key, decoding resumes at 6.
    int64_t start = target;
    bool resume = false;
    while (start > 0 && !video_[start].key) {
        if (decoded_ >= 0 && start - 1 == decoded_) {
            resume = true;
            break;
        }
        --start;
    }
    if (!resume)
        decoder_->Reset();
    VideoImage image;
    bool produced = false;
    for (int64_t i = start; i <= target; ++i) {
        const swf::FlvTag& tag = tags_[video_[i].tag];
        swf::FlvVideo v;
        // Frames whose codec differs from the codec fixed at setup are skipped.
        if (!swf::DecodeFlvVideo({bytes_.data() + tag.offset, tag.size}, v) || v.codec != codec_)
            continue;
        // Only the target frame asks for an image; the earlier frames are decoded just to build up
        // the decoder's state.
        VideoImage* out = i == target ? &image : nullptr;
        auto result = decoder_->Decode(v.data, out);
        if (result == VideoDecoder::Result::Picture && out)
            produced = true;
        if (result == VideoDecoder::Result::Damaged && !reported_) {
            reported_ = true;
            ReportUnsupported("damaged FLV video frame (the last good picture stays)");
        }
    }
    // decoded_ moves to target even when no picture came out, so the same frame is not decoded
    // again.
    decoded_ = target;
    if (produced && image.width > 0 && image.height > 0) {
        auto pixels = std::make_shared<avm1::BitmapPixels>();
        pixels->width = width_ = image.width;
        pixels->height = height_ = image.height;
        pixels->transparent = codec_ == swf::VideoCodec::Vp6Alpha;
        pixels->argb = std::move(image.argb);
        // A fresh serial lets consumers tell this picture from the previous one.
        pixels->version = NewPictureSerial();
        picture_ = std::move(pixels);
    }
}

std::optional<FlvPlayback::Sound> FlvPlayback::JoinedSound() const {
    std::optional<Sound> out;
    uint32_t firstMs = 0, lastMs = 0;
    size_t count = 0;
    uint8_t format = 0;
    bool packets = false;
    for (const swf::FlvTag& tag : tags_) {
        if (tag.type != swf::FlvTagType::Audio)
            continue;
        swf::FlvAudio a;
        if (!swf::DecodeFlvAudio({bytes_.data() + tag.offset, tag.size}, a))
            continue;
        // The first decodable audio tag decides the format.
        if (out && a.format != format)
            continue; // a change of format midway: only the first one plays
        if (!out) {
            format = a.format;
            firstMs = tag.timeMs;
            // MP3, PCM and Nellymoser are runs of frames: their tags join into one sound.
            // Each ADPCM, Speex or AAC tag starts afresh, so it is decoded as a packet of its
            // own.
            switch (a.format) {
            case 0: case 2: case 3: case 4: case 5: case 6:
                break;
            case 14: // MP3 at 8 kHz
                a.format = 2;
                break;
            case 1: case 10: case 11:
                packets = true;
                break;
            default:
                ReportUnsupported("FLV sound format " + std::to_string(a.format) +
                                  " (not played)");
                return std::nullopt;
            }
            out.emplace();
            out->sound.format = a.format;
            out->sound.rate = a.rate;
            out->sound.is16Bit = a.is16Bit;
            out->sound.stereo = a.stereo;
            if (a.format == 2)
                out->sound.data = {0, 0}; // no seek samples
        }
        // For format 10, only packet type 1 carries sound; other packet types add nothing to data.
        if (format == 10 && a.aacPacketType != 1) {
            // The sequence header configures the decoder; the first one holds.
            if (a.aacPacketType == 0 && out->sound.config.empty())
                out->sound.config.assign(a.data.begin(), a.data.end());
            continue;
        }
        out->sound.data.insert(out->sound.data.end(), a.data.begin(), a.data.end());
        if (packets)
            out->sound.packetEnds.push_back(out->sound.data.size());
        lastMs = tag.timeMs;
        ++count;
    }
    if (!out || count == 0)
        return std::nullopt;
    if (format == 10 && out->sound.config.empty()) {
        ReportUnsupported("FLV sound in AAC without its configuration (not played)");
        return std::nullopt;
    }
    // The 2-bit rate field indexes this table; the mask keeps the index within 0 to 3.
    static constexpr double kRates[] = {5512.5, 11025, 22050, 44100};
    double rate = kRates[out->sound.rate & 3];
    const auto& s = out->sound;
    if (s.format == 0 || s.format == 3) {
        // For 16-bit stereo, a frame is 4 bytes, so 88200 bytes at 22050 Hz make 22050 frames,
        // which is 1000 ms.
        const size_t frameBytes = size_t(s.is16Bit ? 2 : 1) * (s.stereo ? 2 : 1);
        out->lengthMs = double(s.data.size() / frameBytes) * 1000 / rate;
    } else if (packets) {
        // The last packet lasts about as long as the others; the decoder knows exactly.
        out->lengthMs = lastMs + (count > 1 ? double(lastMs - firstMs) / double(count - 1) : 30.0);
        out->sound.sampleCount = 0;
        return out;
    } else {
        out->lengthMs = lastMs + 30.0; // the last tag's own sound is short
    }
    // Formats 4 and 5 use these fixed rates in place of the rate field.
    if (s.format == 4)
        rate = 16000;
    else if (s.format == 5)
        rate = 8000;
    // For example, 1000 ms at 44100 Hz gives 44100 samples.
    out->sound.sampleCount = uint32_t(std::round(out->lengthMs * rate / 1000));
    return out;
}

} // namespace core
