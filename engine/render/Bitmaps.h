#pragma once
// Decoding bitmap characters into premultiplied ARGB32 images: JPEG through libjpeg (with
// the movie's shared tables and JPEG3/4 alpha planes), PNG and GIF through Qt's loaders,
// and the lossless formats. Damaged data gives a null image, never a crash.

#include "engine/swf/Records.h"

#include <QImage>

#include <span>

namespace render {

// A JPEG stream (optionally preceded by an abbreviated tables stream) into RGB32.
QImage DecodeJpeg(std::span<const uint8_t> data, std::span<const uint8_t> tables = {});

// DefineBits, DefineBitsJPEG2/3/4; tables are the movie's JPEGTables (DefineBits only).
QImage DecodeBitsJpeg(const swf::DefineBitsJpeg& bits, std::span<const uint8_t> tables);

// DefineBitsLossless and DefineBitsLossless2.
QImage DecodeBitsLossless(const swf::DefineBitsLossless& bits);

} // namespace render
