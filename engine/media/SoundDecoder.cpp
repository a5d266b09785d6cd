// Sound decoding: libavcodec for the compressed formats, libswresample for every rate, and
// the uncompressed formats read here.

#include "engine/media/SoundDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <mutex>

namespace media {

// The Nellymoser 16k and 8k formats and Speex have fixed rates and ignore the rate code; the
// others use its low two bits, so code 3 gives 44100 and code 7 gives 44100 too.
int SourceFormat::Rate() const {
    switch (format) {
    case kNellymoser16k:
    case kSpeex:
        return 16000;
    case kNellymoser8k:
        return 8000;
    default:
        break;
    }
    static constexpr int kRates[] = {5512, 11025, 22050, 44100};
    return kRates[rateCode & 3];
}

int64_t ToOutputFrames(int64_t samples, int rate) {
    if (rate <= 0)
        return 0;
    // Rounds to the nearest output frame, with halves going up; a rate of 0 or less gives 0.
    return (samples * kOutputRate + rate / 2) / rate;
}

namespace {

// Any rate, sample format and channel count in; interleaved 16-bit stereo at the output rate
// out. Mono is copied to both sides at full level (a resampler's own upmix would lower it).
class Resampler {
public:
    ~Resampler() { Clear(); }

    void Push(const uint8_t* const* planes, int samples, int rate, AVSampleFormat format,
              const AVChannelLayout& layout, Pcm& out) {
        // Only the first two channels are kept; the output layout has that many channels and is
        // later spread to stereo by Append.
        if (samples <= 0 || rate <= 0 || layout.nb_channels <= 0)
            return;
        const int channels = std::min(layout.nb_channels, 2);
        // S16 is interleaved, so planes[0] holds all channels. The converter is dropped here, so a
        // later change back to a converted format builds a fresh one.
        if (rate == kOutputRate && format == AV_SAMPLE_FMT_S16 && layout.nb_channels <= 2) {
            // Nothing to convert: copy exactly (keeps the decoders testable to the sample).
            Clear();
            auto* in = reinterpret_cast<const int16_t*>(planes[0]);
            Append(in, samples, channels, out);
            return;
        }
        // A new converter is built whenever the rate, sample format or layout differs from the
        // last input. If building fails, this block's samples are dropped and the next call tries
        // again, because swr_ is then null.
        if (!swr_ || rate != inRate_ || format != inFormat_ ||
            av_channel_layout_compare(&layout, &inLayout_) != 0) {
            Clear();
            AVChannelLayout outLayout;
            av_channel_layout_default(&outLayout, channels);
            if (swr_alloc_set_opts2(&swr_, &outLayout, AV_SAMPLE_FMT_S16, kOutputRate,
                                    const_cast<AVChannelLayout*>(&layout), format, rate, 0,
                                    nullptr) < 0 ||
                swr_init(swr_) < 0) {
                Clear();
                return;
            }
            av_channel_layout_copy(&inLayout_, &layout);
            inRate_ = rate;
            inFormat_ = format;
            outChannels_ = channels;
        }
        Convert(const_cast<const uint8_t**>(planes), samples, out);
    }

    // Converting with no input drains the samples the converter still holds, so the tail of the
    // sound is not lost before Clear.
    void Flush(Pcm& out) {
        if (swr_)
            Convert(nullptr, 0, out);
        Clear();
    }

    void Clear() {
        swr_free(&swr_);
        av_channel_layout_uninit(&inLayout_);
        // swr_ is already null after swr_free, so the next Push rebuilds the converter in any
        // case.
        inRate_ = 0;
    }

private:
    void Convert(const uint8_t** in, int samples, Pcm& out) {
        // The converter's bound on output for this input plus its buffered samples sizes the
        // buffer, so a single swr_convert call takes everything it can give.
        int room = swr_get_out_samples(swr_, samples);
        if (room <= 0)
            return;
        buffer_.resize(static_cast<size_t>(room) * outChannels_);
        uint8_t* dst = reinterpret_cast<uint8_t*>(buffer_.data());
        int got = swr_convert(swr_, &dst, room, in, samples);
        if (got > 0)
            Append(buffer_.data(), got, outChannels_, out);
    }

    // The left side takes the first channel and the right side the last, so mono (channels 1) puts
    // the same sample on both sides at full level.
    static void Append(const int16_t* in, int frames, int channels, Pcm& out) {
        size_t start = out.size();
        out.resize(start + static_cast<size_t>(frames) * 2);
        int16_t* dst = out.data() + start;
        for (int i = 0; i < frames; ++i) {
            dst[2 * i] = in[i * channels];
            dst[2 * i + 1] = in[i * channels + channels - 1];
        }
    }

    SwrContext* swr_ = nullptr;
    AVChannelLayout inLayout_{};
    int inRate_ = 0;
    AVSampleFormat inFormat_ = AV_SAMPLE_FMT_NONE;
    int outChannels_ = 2;
    std::vector<int16_t> buffer_;
};

// 8-bit samples are unsigned, 16-bit ones little-endian; "native" movies were written on
// little-endian machines, so both codes read the same.
class UncompressedDecoder final : public SoundDecoder {
public:
    explicit UncompressedDecoder(const SourceFormat& format) : format_(format) {
        av_channel_layout_default(&layout_, format.stereo ? 2 : 1);
    }

    // The data is converted to interleaved S16 here and passed to the resampler for the rate
    // change. An 8-bit 128 becomes 0, 0 becomes -32768 and 255 becomes 32512.
    bool Decode(std::span<const uint8_t> data, Pcm& out) override {
        const int channels = format_.stereo ? 2 : 1;
        const size_t bytesPerFrame = (format_.is16Bit ? 2 : 1) * channels;
        const size_t frames = data.size() / bytesPerFrame;
        samples_.resize(frames * channels);
        for (size_t i = 0; i < samples_.size(); ++i) {
            if (format_.is16Bit)
                samples_[i] = static_cast<int16_t>(data[2 * i] | (data[2 * i + 1] << 8));
            else
                samples_[i] = static_cast<int16_t>((data[i] - 128) << 8);
        }
        const uint8_t* planes[] = {reinterpret_cast<const uint8_t*>(samples_.data())};
        resampler_.Push(planes, static_cast<int>(frames), format_.Rate(), AV_SAMPLE_FMT_S16,
                        layout_, out);
        // A trailing partial frame is ignored and reported as false, while the whole frames before
        // it are still output.
        return data.size() % bytesPerFrame == 0;
    }
    void Flush(Pcm& out) override { resampler_.Flush(out); }
    void Reset() override { resampler_.Clear(); }

private:
    SourceFormat format_;
    AVChannelLayout layout_{};
    std::vector<int16_t> samples_;
    Resampler resampler_;
};

class CodecDecoder final : public SoundDecoder {
public:
    ~CodecDecoder() override {
        av_parser_close(parser_);
        avcodec_free_context(&context_);
        av_packet_free(&packet_);
        av_frame_free(&frame_);
    }

    // The configuration bytes are kept because Reset reopens the context from them.
    bool Open(const SourceFormat& format, std::span<const uint8_t> config, std::string& error) {
        AVCodecID id = AV_CODEC_ID_NONE;
        switch (format.format) {
        case kAdpcm:
            id = AV_CODEC_ID_ADPCM_SWF;
            break;
        case kMp3:
            id = AV_CODEC_ID_MP3;
            break;
        case kNellymoser16k:
        case kNellymoser8k:
        case kNellymoser:
            id = AV_CODEC_ID_NELLYMOSER;
            break;
        case kSpeex:
            id = AV_CODEC_ID_SPEEX;
            break;
        case kAac:
            id = AV_CODEC_ID_AAC;
            break;
        default:
            error = "unknown sound format " + std::to_string(format.format);
            return false;
        }
        codec_ = avcodec_find_decoder(id);
        if (!codec_) {
            error = std::string("no decoder for ") + avcodec_get_name(id);
            return false;
        }
        format_ = format;
        config_.assign(config.begin(), config.end());
        packet_ = av_packet_alloc();
        frame_ = av_frame_alloc();
        if (!packet_ || !frame_ || !OpenContext()) {
            error = std::string("cannot open the decoder for ") + avcodec_get_name(id);
            return false;
        }
        return true;
    }

    bool Decode(std::span<const uint8_t> data, Pcm& out) override {
        bool ok = true;
        // Without a parser, each call's data is sent as one packet. With one (MP3 only), the data
        // is cut into frames.
        if (!parser_)
            return Send(data.data(), data.size(), out);
        while (!data.empty()) {
            uint8_t* piece = nullptr;
            int pieceSize = 0;
            int used =
                av_parser_parse2(parser_, context_, &piece, &pieceSize, data.data(),
                                 static_cast<int>(data.size()), AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
            if (used < 0)
                return false;
            data = data.subspan(static_cast<size_t>(used));
            if (pieceSize > 0)
                ok = Send(piece, static_cast<size_t>(pieceSize), out) && ok;
            // If the parser neither consumes nor yields anything, the loop would never end, so the
            // rest is left undecoded.
            if (used == 0 && pieceSize == 0)
                break;
        }
        return ok;
    }

    void Flush(Pcm& out) override {
        if (parser_) {
            uint8_t* piece = nullptr;
            int pieceSize = 0;
            av_parser_parse2(parser_, context_, &piece, &pieceSize, nullptr, 0, AV_NOPTS_VALUE,
                             AV_NOPTS_VALUE, 0);
            if (pieceSize > 0)
                Send(piece, static_cast<size_t>(pieceSize), out);
        }
        // A null packet puts the codec into draining, and Receive collects the frames it still
        // holds. After that the codec accepts no more packets, so Reset reopens it to make the
        // decoder usable again.
        if (avcodec_send_packet(context_, nullptr) >= 0)
            Receive(out);
        resampler_.Flush(out);
        Reset();
    }

    void Reset() override {
        resampler_.Clear();
        av_parser_close(parser_);
        parser_ = nullptr;
        avcodec_free_context(&context_);
        // If reopening fails, context_ stays null and later Sends return false.
        OpenContext();
    }

private:
    bool OpenContext() {
        context_ = avcodec_alloc_context3(codec_);
        if (!context_)
            return false;
        context_->sample_rate = format_.Rate();
        av_channel_layout_default(&context_->ch_layout, format_.stereo ? 2 : 1);
        // Nellymoser 8k and Speex are always opened as mono, whatever the stereo flag says.
        if (format_.format == kNellymoser8k || format_.format == kSpeex)
            av_channel_layout_default(&context_->ch_layout, 1);
        if (!config_.empty()) {
            // The rate and channels come from the configuration.
            const size_t size = config_.size();
            // libavcodec reads extradata with zeroed padding after its end, so the copy is
            // allocated with AV_INPUT_BUFFER_PADDING_SIZE extra bytes, zero-filled.
            context_->extradata =
                static_cast<uint8_t*>(av_mallocz(size + AV_INPUT_BUFFER_PADDING_SIZE));
            if (!context_->extradata) {
                avcodec_free_context(&context_);
                return false;
            }
            std::memcpy(context_->extradata, config_.data(), size);
            context_->extradata_size = static_cast<int>(size);
        }
        if (avcodec_open2(context_, codec_, nullptr) < 0) {
            avcodec_free_context(&context_);
            return false;
        }
        if (format_.format == kMp3)
            parser_ = av_parser_init(AV_CODEC_ID_MP3);
        return true;
    }

    bool Send(const uint8_t* data, size_t size, Pcm& out) {
        // An empty piece counts as success as long as there is a codec context.
        if (!context_ || size == 0)
            return context_ != nullptr;
        if (av_new_packet(packet_, static_cast<int>(size)) < 0)
            return false;
        // The data is copied into a freshly allocated packet, which has the padding libavcodec
        // needs past the end.
        std::memcpy(packet_->data, data, size);
        int sent = avcodec_send_packet(context_, packet_);
        av_packet_unref(packet_);
        // Frames are drained even when sending failed, so output already decoded is not held back.
        bool ok = Receive(out);
        return sent >= 0 && ok;
    }

    bool Receive(Pcm& out) {
        for (;;) {
            int got = avcodec_receive_frame(context_, frame_);
            // EAGAIN means the codec wants more input and EOF that draining is done; neither is a
            // failure.
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return true;
            if (got < 0)
                return false;
            // Each frame is resampled at its own rate and layout, so a stream that changes them
            // mid-way is followed.
            resampler_.Push(frame_->extended_data, frame_->nb_samples, frame_->sample_rate,
                            static_cast<AVSampleFormat>(frame_->format), frame_->ch_layout, out);
            av_frame_unref(frame_);
        }
    }

    SourceFormat format_;
    std::vector<uint8_t> config_;
    const AVCodec* codec_ = nullptr;
    AVCodecContext* context_ = nullptr;
    AVCodecParserContext* parser_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    Resampler resampler_;
};

} // namespace

std::unique_ptr<SoundDecoder> SoundDecoder::Create(const SourceFormat& format, std::string& error,
                                                   std::span<const uint8_t> config) {
    // Damaged sound is common in old movies: the decoders report it through their results,
    // not through the library's log on the player's terminal.
    static std::once_flag quiet;
    // call_once lowers the log level a single time, even when decoders are created from several
    // threads.
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_FATAL); });
    if (format.format == kUncompressedNative || format.format == kUncompressedLittleEndian)
        return std::make_unique<UncompressedDecoder>(format);
    auto decoder = std::make_unique<CodecDecoder>();
    if (!decoder->Open(format, config, error))
        return nullptr;
    return decoder;
}

bool DecodeEventSound(const swf::DefineSound& sound, Pcm& out, std::string& error) {
    out.clear();
    SourceFormat format{sound.format, sound.rate, sound.is16Bit, sound.stereo};
    auto decoder = SoundDecoder::Create(format, error, sound.config);
    if (!decoder)
        return false;
    std::span<const uint8_t> data = sound.data;
    int64_t seek = 0;
    // MP3 event data starts with a signed 16-bit little-endian count of source samples to skip.
    // The packet ends below are offsets into the data that follows it.
    if (sound.format == kMp3) {
        if (data.size() < 2) {
            error = "MP3 sound without data";
            return false;
        }
        seek = static_cast<int16_t>(data[0] | (data[1] << 8));
        data = data.subspan(2);
    }
    // Results of Decode are ignored: damaged parts are tolerated, and only a sound with no samples
    // at all fails.
    if (sound.packetEnds.empty()) {
        decoder->Decode(data, out);
    } else {
        size_t from = 0;
        for (size_t end : sound.packetEnds) {
            // The first end that goes backwards or past the data stops the splitting, and the rest
            // is not decoded.
            if (end < from || end > data.size())
                break;
            decoder->Decode(data.subspan(from, end - from), out);
            from = end;
        }
    }
    decoder->Flush(out);
    const int rate = format.Rate();
    if (seek > 0) {
        // The skip count is in source samples, so it is converted to output frames and doubled for
        // stereo samples.
        size_t skip = std::min(out.size(), static_cast<size_t>(ToOutputFrames(seek, rate)) * 2);
        out.erase(out.begin(), out.begin() + static_cast<ptrdiff_t>(skip));
    }
    if (sound.sampleCount > 0) {
        // sampleCount limits the output to the declared length, cutting any extra samples decoded
        // past the end; for example, 11025 samples at 11025 Hz keep one second of output.
        size_t keep = static_cast<size_t>(ToOutputFrames(sound.sampleCount, rate)) * 2;
        if (out.size() > keep)
            out.resize(keep);
    }
    if (out.empty()) {
        error = "the sound holds no samples that could be decoded";
        return false;
    }
    return true;
}

} // namespace media
