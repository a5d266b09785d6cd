// Video decoding through libavcodec. The pictures come out as YUV (converted here, the way
// Flash Player converts them) or as BGR (Screen Video); anything else goes through swscale.

#include "engine/media/VideoDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace media {

namespace {

AVCodecID CodecOf(uint8_t codec) {
    switch (codec) {
    case swf::VideoCodec::H263:
        return AV_CODEC_ID_FLV1;
    case swf::VideoCodec::ScreenVideo:
        return AV_CODEC_ID_FLASHSV;
    case swf::VideoCodec::Vp6:
        return AV_CODEC_ID_VP6F;
    case swf::VideoCodec::Vp6Alpha:
        return AV_CODEC_ID_VP6A;
    case swf::VideoCodec::ScreenVideo2:
        return AV_CODEC_ID_FLASHSV2;
    case swf::VideoCodec::Avc:
        return AV_CODEC_ID_H264;
    default:
        return AV_CODEC_ID_NONE;
    }
}

inline uint8_t Clamp8(int v) {
    return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// What a Sorenson H.263 picture header says about deblocking: the flag and the picture's
// quantizer. Nullopt when the packet is too short to hold a header.
struct SparkHeader {
    bool deblock = false;
    int quant = 0;
};
std::optional<SparkHeader> ReadSparkHeader(std::span<const uint8_t> packet) {
    size_t bit = 0;
    auto read = [&](int n) -> std::optional<uint32_t> {
        if (bit + size_t(n) > packet.size() * 8)
            return std::nullopt;
        uint32_t v = 0;
        for (int i = 0; i < n; ++i, ++bit)
            v = v << 1 | ((packet[bit / 8] >> (7 - bit % 8)) & 1);
        return v;
    };
    // Start code (17 bits), version (5), temporal reference (8), then the size.
    if (read(17) != 1u || !read(5) || !read(8))
        return std::nullopt;
    const auto size = read(3);
    if (!size)
        return std::nullopt;
    if (*size == 0 && !read(16)) // width and height in 8 bits each
        return std::nullopt;
    if (*size == 1 && !read(32)) // in 16 bits each
        return std::nullopt;
    const auto type = read(2), deblock = read(1), quant = read(5);
    if (!type || !deblock || !quant)
        return std::nullopt;
    return SparkHeader{*deblock != 0, int(*quant)};
}

// The H.263 deblocking filter (ITU-T H.263 Annex J) as a post-filter: the strength by the
// picture's quantizer, then the four pixels A B | C D across every 8 x 8 block edge inside
// the picture, the horizontal edges first. The divisions are arithmetic shifts (rounding
// down), as Flash Player's filter computes them.
constexpr int kDeblockStrength[32] = {0, 1, 1, 2, 2, 3, 3, 4, 4, 4, 5, 5, 6, 6, 7, 7,
                                      7, 8, 8, 8, 9, 9, 9, 10, 10, 10, 11, 11, 11, 12, 12, 12};

inline void FilterEdge(uint8_t& pa, uint8_t& pb, uint8_t& pc, uint8_t& pd, int strength) {
    const int a = pa, b = pb, c = pc, d = pd;
    const int delta = (a - 4 * b + 4 * c - d) >> 3;
    // Up-down ramp: full correction for small steps, none for real edges.
    const int magnitude = std::abs(delta);
    const int ramp = std::max(0, magnitude - std::max(0, 2 * (magnitude - strength)));
    const int d1 = delta < 0 ? -ramp : ramp;
    const int limit = std::abs(d1 >> 1);
    const int d2 = std::clamp((a - d) >> 2, -limit, limit);
    pa = Clamp8(a - d2);
    pb = Clamp8(b + d1);
    pc = Clamp8(c - d1);
    pd = Clamp8(d + d2);
}

class AvVideoDecoder final : public core::VideoDecoder {
public:
    ~AvVideoDecoder() override {
        av_frame_free(&frame_);
        av_packet_free(&packet_);
        avcodec_free_context(&context_);
        sws_freeContext(sws_);
    }

    bool Open(const core::VideoFormat& format) {
        format_ = format;
        const AVCodec* codec = avcodec_find_decoder(CodecOf(format.codec));
        if (!codec)
            return false;
        context_ = avcodec_alloc_context3(codec);
        packet_ = av_packet_alloc();
        frame_ = av_frame_alloc();
        if (!context_ || !packet_ || !frame_)
            return false;
        context_->thread_count = 1; // one picture out for each packet in, without delay
        // Flash Player's Sorenson decoder transforms with the floating-point AAN IDCT; the
        // others round differently, by a level here and there.
        if (format.codec == swf::VideoCodec::H263)
            context_->idct_algo = FF_IDCT_FAAN;
        if (format.width > 0 && format.height > 0) {
            context_->width = format.width;
            context_->height = format.height;
        }
        if (!format.extradata.empty()) {
            context_->extradata = static_cast<uint8_t*>(
                av_mallocz(format.extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
            if (!context_->extradata)
                return false;
            std::memcpy(context_->extradata, format.extradata.data(), format.extradata.size());
            context_->extradata_size = int(format.extradata.size());
        }
        return avcodec_open2(context_, codec, nullptr) >= 0;
    }

    Result Decode(std::span<const uint8_t> data, core::VideoImage* out) override {
        if (data.empty())
            return Result::NoPicture;
        deblockStrength_ = 0;
        if (format_.codec == swf::VideoCodec::H263) {
            // The stream's flag asks, unless the movie or a script says otherwise.
            const int mode = deblocking_ >= 0 ? deblocking_ : format_.deblocking;
            const auto header = ReadSparkHeader(data);
            if (header && header->quant > 0 && (mode >= 2 || (mode == 0 && header->deblock)))
                deblockStrength_ = kDeblockStrength[header->quant];
        }
        buffer_.assign(data.begin(), data.end());
        buffer_.resize(data.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
        av_packet_unref(packet_);
        packet_->data = buffer_.data();
        packet_->size = int(data.size());
        int sent = avcodec_send_packet(context_, packet_);
        if (sent < 0 && sent != AVERROR(EAGAIN))
            return Result::Damaged;
        bool got = false, damaged = false;
        while (true) {
            int r = avcodec_receive_frame(context_, frame_);
            if (r < 0)
                break;
            if (frame_->decode_error_flags || (frame_->flags & AV_FRAME_FLAG_CORRUPT)) {
                // A picture patched over damaged data: the last good one stays instead.
                damaged = true;
                av_frame_unref(frame_);
                continue;
            }
            got = true;
            if (out)
                Convert(*out);
            av_frame_unref(frame_);
        }
        if (got)
            return Result::Picture;
        return damaged ? Result::Damaged : Result::NoPicture;
    }

    void Reset() override { avcodec_flush_buffers(context_); }
    void SetDeblocking(int mode) override { deblocking_ = mode; }

private:
    void Convert(core::VideoImage& out) {
        int w = frame_->width, h = frame_->height;
        // VP6 in SWF carries no size adjustment: the declared size crops the coded one.
        const bool vp6 = format_.codec == swf::VideoCodec::Vp6 ||
                         format_.codec == swf::VideoCodec::Vp6Alpha;
        if (vp6 && format_.extradata.empty() && format_.width > 0 && format_.height > 0) {
            w = std::min(w, format_.width);
            h = std::min(h, format_.height);
        }
        if (w <= 0 || h <= 0)
            return;
        out.width = w;
        out.height = h;
        out.argb.assign(size_t(w) * size_t(h), 0);
        const auto fmt = AVPixelFormat(frame_->format);
        if (fmt == AV_PIX_FMT_YUV420P || fmt == AV_PIX_FMT_YUVJ420P ||
            fmt == AV_PIX_FMT_YUVA420P) {
            const bool alpha = fmt == AV_PIX_FMT_YUVA420P;
            const uint8_t* planes[3] = {frame_->data[0], frame_->data[1], frame_->data[2]};
            int strides[3] = {frame_->linesize[0], frame_->linesize[1], frame_->linesize[2]};
            if (deblockStrength_ > 0) {
                // The filter works on a copy: the decoder predicts from the unfiltered picture.
                for (int p = 0; p < 3; ++p) {
                    const int pw = p ? (w + 1) / 2 : w, ph = p ? (h + 1) / 2 : h;
                    scratch_[p].resize(size_t(pw) * size_t(ph));
                    for (int row = 0; row < ph; ++row)
                        std::memcpy(scratch_[p].data() + size_t(row) * pw,
                                    planes[p] + ptrdiff_t(row) * strides[p], size_t(pw));
                    DeblockPlane(scratch_[p].data(), pw, ph, deblockStrength_);
                    planes[p] = scratch_[p].data();
                    strides[p] = pw;
                }
            }
            YuvToArgb(planes[0], strides[0], planes[1], strides[1], planes[2], strides[2],
                      alpha ? frame_->data[3] : nullptr, alpha ? frame_->linesize[3] : 0, w, h,
                      out.argb.data());
            return;
        }
        if (fmt == AV_PIX_FMT_BGR24) {
            for (int y = 0; y < h; ++y) {
                const uint8_t* row = frame_->data[0] + ptrdiff_t(y) * frame_->linesize[0];
                uint32_t* o = out.argb.data() + size_t(y) * w;
                for (int x = 0; x < w; ++x, row += 3)
                    o[x] = 0xFF000000u | uint32_t(row[2]) << 16 | uint32_t(row[1]) << 8 | row[0];
            }
            return;
        }
        // Other layouts (4:2:2 or 4:4:4 H.264...): through swscale into BGRA.
        sws_ = sws_getCachedContext(sws_, frame_->width, frame_->height, fmt, w, h,
                                    AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!sws_)
            return;
        uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(out.argb.data()), nullptr, nullptr, nullptr};
        int dstStride[4] = {w * 4, 0, 0, 0};
        sws_scale(sws_, frame_->data, frame_->linesize, 0, frame_->height, dst, dstStride);
        for (uint32_t& p : out.argb)
            p |= 0xFF000000u;
    }

    core::VideoFormat format_;
    int deblocking_ = -1; // a script's Video.deblocking; -1 none
    int deblockStrength_ = 0; // of the packet being decoded; 0 no filter
    std::vector<uint8_t> scratch_[3];
    AVCodecContext* context_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* frame_ = nullptr;
    SwsContext* sws_ = nullptr;
    std::vector<uint8_t> buffer_;
};

} // namespace

void DeblockPlane(uint8_t* plane, int width, int height, int strength) {
    if (!plane || width <= 0 || height <= 0 || strength <= 0)
        return;
    strength = std::min(strength, 12);
    for (int y = 8; y + 1 < height; y += 8) {
        uint8_t* c = plane + size_t(y) * width;
        for (int x = 0; x < width; ++x)
            FilterEdge(c[x - 2 * width], c[x - width], c[x], c[x + width], strength);
    }
    for (int y = 0; y < height; ++y) {
        uint8_t* row = plane + size_t(y) * width;
        for (int x = 8; x + 1 < width; x += 8)
            FilterEdge(row[x - 2], row[x - 1], row[x], row[x + 1], strength);
    }
}

void YuvToArgb(const uint8_t* y, int yStride, const uint8_t* u, int uStride, const uint8_t* v,
               int vStride, const uint8_t* alpha, int alphaStride, int width, int height,
               uint32_t* out) {
    // BT.601 (Kr 0.299, Kb 0.114) from studio range, in 16.16 fixed point with each
    // coefficient rounded to nearest and each sum rounded to nearest; each chroma sample
    // serves its 2 x 2 luma pixels as it is, unfiltered, as Flash Player shows it.
    constexpr int kShift = 16;
    constexpr int64_t kHalf = int64_t(1) << (kShift - 1);
    constexpr auto fixed = [](double k) { return int64_t(k * (1 << kShift) + 0.5); };
    constexpr double kLuma = 255.0 / 219, kChroma = 255.0 / 224, kR = 0.299, kB = 0.114;
    constexpr double kG = 1 - kR - kB;
    constexpr int64_t kY = fixed(kLuma);
    constexpr int64_t kRv = fixed(kChroma * 2 * (1 - kR));
    constexpr int64_t kGu = fixed(kChroma * 2 * (1 - kB) * kB / kG);
    constexpr int64_t kGv = fixed(kChroma * 2 * (1 - kR) * kR / kG);
    constexpr int64_t kBu = fixed(kChroma * 2 * (1 - kB));
    for (int row = 0; row < height; ++row) {
        const uint8_t* yr = y + ptrdiff_t(row) * yStride;
        const uint8_t* ur = u + ptrdiff_t(row / 2) * uStride;
        const uint8_t* vr = v + ptrdiff_t(row / 2) * vStride;
        const uint8_t* ar = alpha ? alpha + ptrdiff_t(row) * alphaStride : nullptr;
        uint32_t* o = out + size_t(row) * width;
        for (int x = 0; x < width; ++x) {
            const int64_t luma = int64_t(yr[x] - 16) * kY + kHalf;
            const int cu = ur[x / 2] - 128, cv = vr[x / 2] - 128;
            uint32_t R = Clamp8(int((luma + kRv * cv) >> kShift));
            uint32_t G = Clamp8(int((luma - kGu * cu - kGv * cv) >> kShift));
            uint32_t B = Clamp8(int((luma + kBu * cu) >> kShift));
            uint32_t A = 255;
            if (ar) {
                // Flash Player takes the alpha plane as it is coded and the colour as already
                // multiplied by it, so no channel may exceed it.
                A = ar[x];
                R = std::min(R, A);
                G = std::min(G, A);
                B = std::min(B, A);
            }
            o[x] = A << 24 | R << 16 | G << 8 | B;
        }
    }
}

std::unique_ptr<core::VideoDecoder> NewVideoDecoder(const core::VideoFormat& format) {
    auto decoder = std::make_unique<AvVideoDecoder>();
    if (!decoder->Open(format))
        return nullptr;
    return decoder;
}

void InstallVideoDecoders() {
    // Damaged frames are reported once through the unsupported list, not logged per frame.
    av_log_set_level(AV_LOG_FATAL);
    core::SetVideoDecoderFactory(
        [](const core::VideoFormat& format) { return media::NewVideoDecoder(format); });
}

} // namespace media
