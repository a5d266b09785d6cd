#pragma once
// Sizes the engine refuses before it allocates anything for them.

#include <cstdint>

namespace swf {

// Flash's own limits for a bitmap: 8,191 pixels a side and 16,777,215 pixels in all. A bitmap
// beyond them is not shown, and nothing is allocated for it.
constexpr uint64_t kMaxBitmapSide = 8191;
constexpr uint64_t kMaxBitmapPixels = 16777215;
constexpr bool BitmapSizeAllowed(uint64_t width, uint64_t height) {
    return width <= kMaxBitmapSide && height <= kMaxBitmapSide &&
           width * height <= kMaxBitmapPixels;
}

// deflate never expands data by more than this factor (plus a few bytes): a zlib stream can
// only hold about this many times its own size.
constexpr uint64_t kMaxInflateRatio = 1032;

} // namespace swf
