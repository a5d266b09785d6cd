#pragma once
// Video decoding through libavcodec: Sorenson H.263, Screen Video 1 and 2, VP6 (with its
// alpha plane) and H.264, each picture converted to premultiplied ARGB for the renderer.

#include "engine/core/Video.h"

#include <cstdint>
#include <memory>

namespace media {

// A decoder for the format, or null when this build of libavcodec lacks the codec.
std::unique_ptr<core::VideoDecoder> NewVideoDecoder(const core::VideoFormat& format);

// Offers NewVideoDecoder to the core (core::SetVideoDecoderFactory); call once at start.
void InstallVideoDecoders();

// YUV 4:2:0 to premultiplied ARGB as Flash Player shows video: BT.601 studio range, each
// chroma sample for its 2 x 2 pixels. `alpha` may be null (opaque).
void YuvToArgb(const uint8_t* y, int yStride, const uint8_t* u, int uStride, const uint8_t* v,
               int vStride, const uint8_t* alpha, int alphaStride, int width, int height,
               uint32_t* out);

// The H.263 deblocking post-filter on one 8-bit plane of 8 x 8 blocks, at a strength of
// 1 to 12 (what the picture's quantizer asks).
void DeblockPlane(uint8_t* plane, int width, int height, int strength);

} // namespace media
