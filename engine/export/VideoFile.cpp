// A video file through libavformat and libavcodec: pictures converted to YUV 4:2:0 by
// libswscale, the mixer's sound resampled by libswresample into the audio encoder's format
// and cut into its frame size, both streams encoded in step and interleaved by the muxer.

#include "engine/export/FrameSink.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <vector>

namespace exporting {

namespace {

std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

struct Encoders {
    const AVCodec* video = nullptr;
    const AVCodec* audio = nullptr;
};

// The first encoder of the list this build of FFmpeg has.
const AVCodec* FirstEncoder(std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (const AVCodec* codec = avcodec_find_encoder_by_name(name))
            return codec;
    return nullptr;
}

// MP4 prefers libx264 and falls back to mpeg4. Any other format, WebM or Matroska, uses VP9 and
// Opus. Both a video and an audio encoder must be found.
bool FindEncoders(Format format, Encoders& e, std::string& error) {
    if (format == Format::Mp4) {
        e.video = FirstEncoder({"libx264", "mpeg4"});
        e.audio = FirstEncoder({"aac"});
    } else {
        e.video = FirstEncoder({"libvpx-vp9"});
        e.audio = FirstEncoder({"libopus"});
    }
    if (!e.video) {
        error = format == Format::Mp4
                    ? "this build of FFmpeg has neither an H.264 nor an MPEG-4 video encoder"
                    : "this build of FFmpeg has no VP9 encoder (libvpx); choose MP4";
        return false;
    }
    if (!e.audio) {
        error = format == Format::Mp4 ? "this build of FFmpeg has no AAC encoder"
                                      : "this build of FFmpeg has no Opus encoder (libopus)";
        return false;
    }
    return true;
}

const char* MuxerName(Format format) {
    switch (format) {
    case Format::WebM:
        return "webm";
    case Format::Matroska:
        return "matroska";
    default:
        // Mp4 and any other format not named above get the mp4 muxer.
        return "mp4";
    }
}

class VideoFile final : public FrameSink {
public:
    // Runs in whatever state Open stopped. FFmpeg's free calls accept members that are still null;
    // only the FIFO is checked first.
    ~VideoFile() override {
        if (output_) {
            if (output_->pb)
                avio_closep(&output_->pb);
            avformat_free_context(output_);
        }
        avcodec_free_context(&video_);
        avcodec_free_context(&audio_);
        av_frame_free(&picture_);
        av_frame_free(&sound_);
        av_packet_free(&packet_);
        sws_freeContext(scaler_);
        swr_free(&resampler_);
        if (fifo_)
            av_audio_fifo_free(fifo_);
        // place_ removes the unfinished file last.
    }

    bool Open(const std::string& path, Format format, QSize size, FrameRate rate, int crf,
              std::string& error);
    bool WriteFrame(const QImage& picture, std::string& error) override;
    bool WriteSound(const int16_t* samples, size_t frames, std::string& error) override;
    bool Finish(std::string& error) override;
    std::string Codecs() const override { return codecs_; }

private:
    bool OpenVideo(const AVCodec* codec, QSize size, FrameRate rate, int crf, std::string& error);
    bool OpenAudio(const AVCodec* codec, std::string& error);
    bool Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame, std::string& error);
    bool EncodeSound(bool last, std::string& error);
    bool Failed(const std::string& what, int code, std::string& error) {
        error = what + ": " + AvError(code);
        return false;
    }

    // Declared first, so it is destroyed last, after the output has been closed.
    TemporaryPlace place_;
    std::string target_, codecs_;
    AVFormatContext* output_ = nullptr;
    AVCodecContext* video_ = nullptr;
    AVCodecContext* audio_ = nullptr;
    AVStream* videoStream_ = nullptr;
    AVStream* audioStream_ = nullptr;
    AVFrame* picture_ = nullptr;
    AVFrame* sound_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* scaler_ = nullptr;
    SwrContext* resampler_ = nullptr;
    AVAudioFifo* fifo_ = nullptr;
    // picturePts_ counts pictures in units of one frame; soundPts_ counts samples at the encoder's
    // sample rate.
    int64_t picturePts_ = 0, soundPts_ = 0;
    // The default chunk size, kept when the encoder reports a frame size of 0.
    int soundFrameSize_ = 1024;
    bool finished_ = false;
};

bool VideoFile::Open(const std::string& path, Format format, QSize size, FrameRate rate, int crf,
                     std::string& error) {
    Encoders encoders;
    // The encoders are looked up before the temporary file is created, so a missing encoder leaves
    // nothing on disk.
    if (!FindEncoders(format, encoders, error))
        return false;
    if (!place_.Create(path, false, error))
        return false;
    target_ = path;
    // The streams are added below, before avio_open and the header; the header is written only
    // once both encoders are open.
    int r =
        avformat_alloc_output_context2(&output_, nullptr, MuxerName(format), place_.Path().c_str());
    if (r < 0 || !output_)
        return Failed("cannot start the file", r, error);
    packet_ = av_packet_alloc();
    if (!packet_ || !OpenVideo(encoders.video, size, rate, crf, error) ||
        !OpenAudio(encoders.audio, error))
        return false;
    codecs_ = std::string(avcodec_get_name(encoders.video->id)) + ", " +
              avcodec_get_name(encoders.audio->id);

    r = avio_open(&output_->pb, place_.Path().c_str(), AVIO_FLAG_WRITE);
    if (r < 0)
        return Failed("cannot write " + path, r, error);
    AVDictionary* options = nullptr;
    if (format == Format::Mp4)
        av_dict_set(&options, "movflags", "+faststart", 0); // playable while it downloads
    r = avformat_write_header(output_, &options);
    av_dict_free(&options);
    if (r < 0)
        return Failed("cannot write " + path, r, error);
    return true;
}

bool VideoFile::OpenVideo(const AVCodec* codec, QSize size, FrameRate rate, int crf,
                          std::string& error) {
    video_ = avcodec_alloc_context3(codec);
    videoStream_ = avformat_new_stream(output_, nullptr);
    picture_ = av_frame_alloc();
    if (!video_ || !videoStream_ || !picture_) {
        error = "out of memory";
        return false;
    }
    video_->width = size.width();
    video_->height = size.height();
    // One tick per frame. At 12.5 frames per second, RateOf gives 25/2, so the time base is 2/25
    // of a second.
    video_->time_base = AVRational{rate.den, rate.num};
    video_->framerate = AVRational{rate.num, rate.den};
    video_->pix_fmt = AV_PIX_FMT_YUV420P;
    video_->sample_aspect_ratio = AVRational{1, 1};
    // Pictures are converted with the BT.709 matrix and say so.
    video_->colorspace = AVCOL_SPC_BT709;
    video_->color_primaries = AVCOL_PRI_BT709;
    video_->color_trc = AVCOL_TRC_BT709;
    video_->color_range = AVCOL_RANGE_MPEG;
    // A key frame at least every ten seconds, so that players can seek.
    video_->gop_size = std::clamp(int(rate.Value() * 10), 12, 600);
    if (codec->id == AV_CODEC_ID_H264) {
        av_opt_set(video_->priv_data, "preset", "veryfast", 0);
        av_opt_set(video_->priv_data, "tune", "animation", 0);
        av_opt_set_double(video_->priv_data, "crf", crf >= 0 ? std::min(crf, 51) : 20, 0);
    } else if (codec->id == AV_CODEC_ID_VP9) {
        video_->bit_rate = 0; // constant quality
        av_opt_set_int(video_->priv_data, "crf", crf >= 0 ? std::min(crf, 63) : 31, 0);
        av_opt_set(video_->priv_data, "deadline", "good", 0);
        av_opt_set_int(video_->priv_data, "cpu-used", 5, 0);
        av_opt_set_int(video_->priv_data, "row-mt", 1, 0);
    } else {
        // MPEG-4 Part 2 has a fixed quantiser instead: 2 (best) to 31.
        video_->flags |= AV_CODEC_FLAG_QSCALE;
        // The crf scale is divided by 6: crf 23 gives quantiser 3, crf 6 is raised to 2, and no
        // crf gives 3.
        const int q = crf >= 0 ? std::clamp(crf / 6, 2, 31) : 3;
        video_->global_quality = FF_QP2LAMBDA * q;
        video_->max_b_frames = 0;
    }
    // Containers that want codec headers out of band get them in the stream's extradata.
    if (output_->oformat->flags & AVFMT_GLOBALHEADER)
        video_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int r = avcodec_open2(video_, codec, nullptr);
    if (r < 0)
        return Failed(std::string("cannot start the ") + codec->name + " encoder", r, error);
    r = avcodec_parameters_from_context(videoStream_->codecpar, video_);
    if (r < 0)
        return Failed("cannot start the video stream", r, error);
    // The muxer may change the stream time base when the header is written, which is why Encode
    // rescales every packet.
    videoStream_->time_base = video_->time_base;
    videoStream_->avg_frame_rate = video_->framerate;

    picture_->format = video_->pix_fmt;
    picture_->width = video_->width;
    picture_->height = video_->height;
    r = av_frame_get_buffer(picture_, 0);
    if (r < 0)
        return Failed("cannot hold a picture", r, error);
    // Same size on both sides: the scaler only converts RGB32 to YUV 4:2:0.
    scaler_ =
        sws_getContext(video_->width, video_->height, AV_PIX_FMT_RGB32, video_->width,
                       video_->height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!scaler_) {
        error = "cannot convert the pictures for the encoder";
        return false;
    }
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    // Arguments: default source coefficients with full source range, BT.709 destination with
    // limited (MPEG) range, brightness 0, and contrast and saturation at 1.0 in 16.16 fixed point.
    // This matches the color fields set on the encoder.
    sws_setColorspaceDetails(scaler_, sws_getCoefficients(SWS_CS_DEFAULT), 1, bt709, 0, 0, 1 << 16,
                             1 << 16);
    return true;
}

bool VideoFile::OpenAudio(const AVCodec* codec, std::string& error) {
    audio_ = avcodec_alloc_context3(codec);
    audioStream_ = avformat_new_stream(output_, nullptr);
    sound_ = av_frame_alloc();
    if (!audio_ || !audioStream_ || !sound_) {
        error = "out of memory";
        return false;
    }
    // The encoder's own sample format and rate (Opus runs at 48 kHz), planar float if it can.
    audio_->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
    for (const AVSampleFormat* f = codec->sample_fmts; f && *f != AV_SAMPLE_FMT_NONE; ++f)
        if (*f == AV_SAMPLE_FMT_FLTP)
            audio_->sample_fmt = *f;
    // 44100 when listed or when no list is given; otherwise 48000 when listed, else the first rate
    // listed.
    int rate = kSoundRate;
    if (const int* rates = codec->supported_samplerates) {
        rate = rates[0];
        for (const int* r = rates; *r; ++r)
            if (*r == kSoundRate)
                rate = *r;
        for (const int* r = rates; *r && rate != kSoundRate; ++r)
            if (*r == 48000)
                rate = *r;
    }
    audio_->sample_rate = rate;
    av_channel_layout_default(&audio_->ch_layout, 2);
    audio_->bit_rate = codec->id == AV_CODEC_ID_OPUS ? 128000 : 160000;
    audio_->time_base = AVRational{1, rate};
    if (output_->oformat->flags & AVFMT_GLOBALHEADER)
        audio_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    int r = avcodec_open2(audio_, codec, nullptr);
    if (r < 0)
        return Failed(std::string("cannot start the ") + codec->name + " encoder", r, error);
    r = avcodec_parameters_from_context(audioStream_->codecpar, audio_);
    if (r < 0)
        return Failed("cannot start the sound stream", r, error);
    audioStream_->time_base = audio_->time_base;
    if (audio_->frame_size > 0)
        soundFrameSize_ = audio_->frame_size;

    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    // The mixer's interleaved 16-bit stereo at 44100 is converted to the encoder's layout, format
    // and rate.
    r = swr_alloc_set_opts2(&resampler_, &audio_->ch_layout, audio_->sample_fmt, rate, &stereo,
                            AV_SAMPLE_FMT_S16, kSoundRate, 0, nullptr);
    if (r < 0 || (r = swr_init(resampler_)) < 0)
        return Failed("cannot convert the sound for the encoder", r, error);
    // Room for four encoder frames to start with; av_audio_fifo_write grows the queue as needed.
    fifo_ = av_audio_fifo_alloc(audio_->sample_fmt, 2, soundFrameSize_ * 4);
    if (!fifo_) {
        error = "out of memory";
        return false;
    }
    return true;
}

bool VideoFile::Encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame,
                       std::string& error) {
    // A null frame flushes the encoder. Afterwards every delayed packet is drained until
    // AVERROR_EOF.
    int r = avcodec_send_frame(codec, frame);
    if (r < 0)
        return Failed("the encoder failed", r, error);
    for (;;) {
        r = avcodec_receive_packet(codec, packet_);
        // EAGAIN means the encoder wants more input before it can give another packet.
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return true;
        if (r < 0)
            return Failed("the encoder failed", r, error);
        av_packet_rescale_ts(packet_, codec->time_base, stream->time_base);
        packet_->stream_index = stream->index;
        // The muxer takes the packet's contents, so packet_ can be reused on the next loop.
        r = av_interleaved_write_frame(output_, packet_);
        if (r < 0)
            return Failed("cannot write " + target_, r, error);
    }
}

bool VideoFile::WriteFrame(const QImage& source, std::string& error) {
    QImage picture = source;
    // These three formats share RGB32's byte layout, which the scaler was set up to read; other
    // formats are converted first.
    if (picture.format() != QImage::Format_ARGB32_Premultiplied &&
        picture.format() != QImage::Format_RGB32 && picture.format() != QImage::Format_ARGB32)
        picture = picture.convertToFormat(QImage::Format_RGB32);
    if (picture.width() != video_->width || picture.height() != video_->height)
        picture = picture.scaled(video_->width, video_->height);
    // The encoder may still reference the previous picture's buffer, so a fresh one is made if
    // needed before it is overwritten.
    int r = av_frame_make_writable(picture_);
    if (r < 0)
        return Failed("cannot hold a picture", r, error);
    const uint8_t* planes[1] = {picture.constBits()};
    const int strides[1] = {int(picture.bytesPerLine())};
    sws_scale(scaler_, planes, strides, 0, picture.height(), picture_->data, picture_->linesize);
    // One pts step per picture, which is one frame in the video time base.
    picture_->pts = picturePts_++;
    return Encode(video_, videoStream_, picture_, error);
}

bool VideoFile::WriteSound(const int16_t* samples, size_t frames, std::string& error) {
    if (frames > 0) {
        // An upper bound on output, counting what the resampler holds. At 30 fps one frame's 1470
        // samples at 44100 become 1600 at 48000.
        const int room = swr_get_out_samples(resampler_, int(frames));
        uint8_t** converted = nullptr;
        // At least one sample is allocated, since a size of zero cannot be allocated.
        int r = av_samples_alloc_array_and_samples(&converted, nullptr, 2, std::max(room, 1),
                                                   audio_->sample_fmt, 0);
        if (r < 0)
            return Failed("out of memory", r, error);
        const uint8_t* in[1] = {reinterpret_cast<const uint8_t*>(samples)};
        const int made = swr_convert(resampler_, converted, room, in, int(frames));
        if (made > 0)
            av_audio_fifo_write(fifo_, reinterpret_cast<void**>(converted), made);
        // The buffers are freed before made is checked, so the failure path does not keep them.
        av_freep(&converted[0]);
        av_freep(&converted);
        if (made < 0)
            return Failed("cannot convert the sound", made, error);
    }
    return EncodeSound(false, error);
}

// Whole encoder frames from the queue; at the end also the short rest.
bool VideoFile::EncodeSound(bool last, std::string& error) {
    // With frames of 1024 and 2500 samples queued, two frames are sent and 452 stay queued; when
    // last is true, those 452 go out as one short frame.
    while (av_audio_fifo_size(fifo_) >= soundFrameSize_ ||
           (last && av_audio_fifo_size(fifo_) > 0)) {
        const int n = std::min(av_audio_fifo_size(fifo_), soundFrameSize_);
        // A new buffer for each frame, since the encoder may keep a reference to the one it was
        // given.
        av_frame_unref(sound_);
        sound_->nb_samples = n;
        sound_->format = audio_->sample_fmt;
        sound_->sample_rate = audio_->sample_rate;
        av_channel_layout_copy(&sound_->ch_layout, &audio_->ch_layout);
        int r = av_frame_get_buffer(sound_, 0);
        if (r < 0)
            return Failed("cannot hold the sound", r, error);
        av_audio_fifo_read(fifo_, reinterpret_cast<void**>(sound_->data), n);
        // Counting pts in samples matches the audio time base of 1/rate.
        sound_->pts = soundPts_;
        soundPts_ += n;
        if (!Encode(audio_, audioStream_, sound_, error))
            return false;
    }
    return true;
}

bool VideoFile::Finish(std::string& error) {
    if (finished_)
        return true;
    // What the resampler still holds, then the encoders' delayed packets.
    const int room = swr_get_out_samples(resampler_, 0);
    if (room > 0) {
        uint8_t** converted = nullptr;
        if (av_samples_alloc_array_and_samples(&converted, nullptr, 2, room, audio_->sample_fmt,
                                               0) >= 0) {
            const int made = swr_convert(resampler_, converted, room, nullptr, 0);
            if (made > 0)
                av_audio_fifo_write(fifo_, reinterpret_cast<void**>(converted), made);
            av_freep(&converted[0]);
            av_freep(&converted);
        }
    }
    // Both encoders are flushed only after the last sound frame is encoded. Then come the trailer
    // and the close, and only then the rename.
    if (!EncodeSound(true, error) || !Encode(video_, videoStream_, nullptr, error) ||
        !Encode(audio_, audioStream_, nullptr, error))
        return false;
    int r = av_write_trailer(output_);
    if (r < 0)
        return Failed("cannot write " + target_, r, error);
    r = avio_closep(&output_->pb);
    if (r < 0)
        return Failed("cannot write " + target_, r, error);
    if (!place_.Commit(error))
        return false;
    // Set only after the rename, so a repeat call after success does nothing.
    finished_ = true;
    return true;
}

} // namespace

bool VideoEncodersAvailable(Format format, std::string* reason) {
    Encoders encoders;
    std::string error;
    const bool ok = FindEncoders(format, encoders, error);
    // On success the reason is set to the empty error string.
    if (reason)
        *reason = error;
    return ok;
}

std::unique_ptr<FrameSink> OpenVideoFile(const std::string& path, Format format, QSize size,
                                         FrameRate rate, int crf, std::string& error) {
    auto sink = std::make_unique<VideoFile>();
    // On failure the partly opened sink is destroyed here: its FFmpeg state is freed and the
    // temporary file is removed.
    if (!sink->Open(path, format, size, rate, crf, error))
        return nullptr;
    return sink;
}

} // namespace exporting
