#pragma once
// The pixels of a flash.display.BitmapData: premultiplied ARGB, as Flash Player keeps them
// (which is why a colour read back may differ slightly from the one written).

#include "engine/core/avm1/Object.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace core::avm1 {

struct BitmapPixels {
    int width = 0, height = 0;
    bool transparent = true;
    std::vector<uint32_t> argb; // premultiplied, row by row
    uint64_t version = 0;       // bumped on every change, for whoever caches a picture of it

    uint32_t& At(int x, int y) { return argb[size_t(y) * size_t(width) + size_t(x)]; }
    uint32_t At(int x, int y) const { return argb[size_t(y) * size_t(width) + size_t(x)]; }
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

// The native state of a BitmapData object; `pixels` is null once disposed.
struct BitmapDataHost : HostData {
    std::shared_ptr<BitmapPixels> pixels;
};

// Straight ARGB to the stored form (opaque bitmaps force full alpha), and back.
uint32_t Premultiply(uint32_t argb, bool transparent);
uint32_t Unmultiply(uint32_t premultiplied);

// The pixels of a live BitmapData object; null for anything else or a disposed one.
std::shared_ptr<BitmapPixels> BitmapPixelsOf(const Value& v);

} // namespace core::avm1
