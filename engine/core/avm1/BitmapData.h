#pragma once
// The pixels of a flash.display.BitmapData: premultiplied ARGB, as Flash Player keeps them
// (which is why a colour read back may differ slightly from the one written).

#include "engine/core/avm1/Object.h"
#include "engine/swf/Records.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace core {
class Dictionary;
struct DisplayObject;
} // namespace core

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

// The filter a flash.filters object stands for; nullopt for anything else.
std::optional<swf::Filter> FilterOf(const Value& v);

// What BitmapData needs of the renderer, a layer above this one, which fills these in when
// it is linked. Without them draw and applyFilter change nothing.
struct BitmapPainter {
    struct Rect {
        int x = 0, y = 0, width = 0, height = 0;
    };
    // Draws an object (its own matrix and colour transform left out) into `target`: `matrix`
    // (translation in pixels) takes the object's pixels to the bitmap's; `clip` limits the
    // pixels drawn.
    std::function<void(BitmapPixels& target, const Dictionary& dict, const DisplayObject& source,
                       const swf::Matrix& matrix, const swf::ColorTransform& cx,
                       uint8_t blendMode, std::optional<Rect> clip, bool smooth)>
        drawObject;
    // Draws the pixels of another bitmap the same way; `matrix` from its pixels to target's.
    std::function<void(BitmapPixels& target, const BitmapPixels& source,
                       const swf::Matrix& matrix, const swf::ColorTransform& cx,
                       uint8_t blendMode, std::optional<Rect> clip, bool smooth)>
        drawPixels;
    // Filters `sourceRect` of `source` into `target` at (destX, destY).
    std::function<void(BitmapPixels& target, const BitmapPixels& source, Rect sourceRect,
                       int destX, int destY, const swf::Filter& filter)>
        applyFilter;
};
BitmapPainter& Painter();

} // namespace core::avm1
