// libFuzzer entry: reads the input as a movie and runs every decoder on every tag
// (following sprites); the same bytes are also decoded as a lossless bitmap.

#include "engine/swf/Decode.h"
#include "tests/support/DecodeAll.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> input(data, size);
    swf::Movie movie;
    std::string error;
    if (swf::ReadMovie(input, movie, error))
        swftest::DecodeAll(movie);

    // Any tag list, and the input as the body of each kind of tag.
    std::vector<swf::Tag> tags;
    swf::ReadTags(input, 0, tags);
    if (size > 0) {
        swf::Tag tag{static_cast<uint16_t>(data[0]), 0, input.subspan(1)};
        swftest::DecodeReport report;
        swftest::DecodeTags({tag}, size > 1 ? data[1] : 6, 0, report);
    }

    // A lossless bitmap: 7 header bytes pick version, format and size; the rest is zlib data.
    if (size >= 7) {
        swf::DefineBitsLossless bitmap;
        bitmap.version = 1 + (data[0] & 1);
        bitmap.format = 3 + (data[0] >> 1) % 3;
        bitmap.width = static_cast<uint16_t>(data[1] | data[2] << 8);
        bitmap.height = static_cast<uint16_t>(data[3] | data[4] << 8);
        bitmap.colorTableSize = static_cast<uint16_t>(data[5] + 1);
        bitmap.zlibData.assign(data + 7, data + size);
        std::vector<uint32_t> pixels;
        swf::DecodeLosslessPixels(bitmap, pixels);
    }
    return 0;
}
