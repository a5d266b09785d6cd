/*
 * Generates test audio at run time and measures loudness. EncodeTone synthesizes a sine wave, with
 * optional deterministic noise, and passes it through a libavcodec encoder. It opens the encoder,
 * sends one frame of frameSize samples at a time and drains the ready packets after each send. It
 * then flushes with a null frame and drains once more. Join concatenates the packets into one byte
 * stream, and Rms gives the root mean square of int16 samples, counting every channel's samples
 * alike.
 */
#pragma once
// Test movies' sound made at test time: a tone, encoded with libavcodec's encoders.

#include "engine/media/SoundDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
}

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace media::test {

// Returns the square root of the mean of the squared samples, so {3, -4} gives sqrt(25 / 2) ≈
// 3.54; zero samples yields 0 rather than dividing by zero.
inline double Rms(const int16_t* samples, size_t count) {
    if (count == 0)
        return 0;
    double sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    return std::sqrt(sum / count);
}
inline double Rms(const Pcm& pcm) {
    return Rms(pcm.data(), pcm.size());
}

// A tone of `frequency` Hz at `amplitude` (of 32767), `seconds` long, encoded by the named
// encoder at `rate` Hz. Each packet is returned apart, with the samples it holds; empty when
// the encoder is missing.
struct Encoded {
    // One entry per encoder packet, each a copy of that packet's bytes.
    std::vector<std::vector<uint8_t>> packets;
    int frameSize = 0; // samples a packet
};

inline Encoded EncodeTone(const char* encoderName, int rate, int channels, double seconds,
                          double frequency = 440, double amplitude = 16000, double noise = 0) {
    // A linear congruential generator restarted at 1 on every call, so the same arguments always
    // give the same noise and the same packets.
    uint32_t seed = 1; // noise fills the spectrum, as music does
    Encoded result;
    const AVCodec* codec = avcodec_find_encoder_by_name(encoderName);
    if (!codec)
        return result;
    AVCodecContext* ctx = avcodec_alloc_context3(codec);
    ctx->sample_rate = rate;
    av_channel_layout_default(&ctx->ch_layout, channels);
    // Uses the first sample format the encoder lists, or 16-bit interleaved when it lists none;
    // the sample switch below writes whichever was chosen.
    ctx->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    // 64 kbit/s per channel, so stereo asks for 128000.
    ctx->bit_rate = channels * 64000;
    if (avcodec_open2(ctx, codec, nullptr) < 0) {
        avcodec_free_context(&ctx);
        return result;
    }
    // An encoder that reports no fixed frame size is fed 1024-sample frames.
    result.frameSize = ctx->frame_size > 0 ? ctx->frame_size : 1024;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    // Samples per channel; 0.5 s at 44100 Hz is 22050. Only whole frames are sent, so with
    // 1024-sample frames 22 frames carry 22528 samples and the tone runs past the requested
    // length.
    const long total = long(seconds * rate);
    // Pulls packets until the encoder has none ready, copying each one's bytes before unref
    // returns the packet for reuse.
    auto drain = [&] {
        while (avcodec_receive_packet(ctx, packet) == 0) {
            result.packets.emplace_back(packet->data, packet->data + packet->size);
            av_packet_unref(packet);
        }
    };
    for (long at = 0; at < total; at += result.frameSize) {
        frame->nb_samples = result.frameSize;
        frame->format = ctx->sample_fmt;
        // av_frame_unref at the end of each pass clears the frame, so its layout and buffer must
        // be set again on every pass.
        av_channel_layout_copy(&frame->ch_layout, &ctx->ch_layout);
        frame->sample_rate = rate;
        av_frame_get_buffer(frame, 0);
        const bool planar = av_sample_fmt_is_planar(ctx->sample_fmt);
        for (int i = 0; i < result.frameSize; ++i) {
            // Scales amplitude to a full scale of 1, so 16000 gives a peak of about 0.488 before
            // conversion to the chosen format.
            double v = amplitude / 32768.0 * std::sin(2 * M_PI * frequency * (at + i) / rate);
            if (noise > 0) {
                seed = seed * 1664525u + 1013904223u;
                // Takes the top 24 bits of the seed as a fraction in [0, 1) and centres it, so the
                // noise spans ±noise/2 on the 32768 scale.
                v += noise / 32768.0 * (double(seed >> 8) / double(1 << 24) - 0.5);
            }
            for (int c = 0; c < channels; ++c) {
                int plane = planar ? c : 0;
                // Planar formats keep one plane per channel, indexed by sample; interleaved
                // formats keep plane 0, with channels alternating within each sample.
                int index = planar ? i : i * channels + c;
                switch (ctx->sample_fmt) {
                case AV_SAMPLE_FMT_FLT:
                case AV_SAMPLE_FMT_FLTP:
                    reinterpret_cast<float*>(frame->data[plane])[index] = float(v);
                    break;
                case AV_SAMPLE_FMT_S32:
                case AV_SAMPLE_FMT_S32P:
                    reinterpret_cast<int32_t*>(frame->data[plane])[index] =
                        int32_t(v * 2147483647.0);
                    break;
                default:
                    reinterpret_cast<int16_t*>(frame->data[plane])[index] = int16_t(v * 32767);
                }
            }
        }
        avcodec_send_frame(ctx, frame);
        av_frame_unref(frame);
        drain();
    }
    // A null frame flushes the encoder, so the packets it still holds come out in the final drain.
    avcodec_send_frame(ctx, nullptr);
    drain();
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&ctx);
    return result;
}

// Concatenates the packets in order, for encoders whose packets form one continuous stream.
inline std::vector<uint8_t> Join(const Encoded& encoded) {
    std::vector<uint8_t> all;
    for (const auto& p : encoded.packets)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

} // namespace media::test
