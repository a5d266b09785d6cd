/*
 * Builds in-memory movies for the core tests: tag bytes from the shared SWF builder are wrapped
 * into a whole file and loaded, and a failed load reports the loader's error text. Other helpers
 * emit raw AVM1 action records: single-byte opcodes, or a long-form code followed by a
 * little-endian 16-bit length and a payload. Actions joins those records into one DoAction tag,
 * and At finds the display object at a depth of a timeline.
 */
#pragma once
// Small helpers for the core tests: movies from SwfBuilder tags, action bytes, lookups.

#include "engine/core/Movie.h"
#include "tests/support/SwfBuilder.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace coretest {

using swftest::Bytes;

inline std::unique_ptr<core::Movie> LoadMovie(const Bytes& file) {
    std::string error;
    auto movie = core::Movie::Load(file, error);
    // A failed load records a non-fatal failure with the error text and still returns the null
    // pointer, so callers must check it, as they do with ASSERT_TRUE.
    EXPECT_TRUE(movie) << error;
    return movie;
}

// The header's frame count defaults to 1 and is set apart from however many ShowFrame tags are in
// tags.
inline std::unique_ptr<core::Movie> MakeMovie(const std::vector<Bytes>& tags,
                                              uint16_t declaredFrames = 1) {
    swftest::MovieOptions options;
    options.frameCount = declaredFrames;
    return LoadMovie(swftest::Movie(options, tags));
}

// A 5x5 pixel red square as character `id`.
inline Bytes Square(uint16_t id) {
    swftest::ShapeBuilder shape(1);
    // 100 twips at 20 twips a pixel gives the 5 pixels.
    shape.Fill({255, 0, 0}).Rectangle(0, 0, 100, 100);
    return shape.Tag(id);
}

inline Bytes PlaceAt(uint16_t depth, uint16_t id, double x = 0,
                     std::optional<std::string> name = {}) {
    // The matrix is the identity translated by x twips along the x axis only.
    return swftest::PlaceObject2({.depth = depth,
                                  .characterId = id,
                                  .matrix = std::array<double, 6>{1, 0, 0, 1, x, 0},
                                  .name = name});
}

inline Bytes MoveTo(uint16_t depth, double x) {
    // With move set and no character id, the tag changes the object already at depth, setting its
    // matrix to a translation to x.
    return swftest::PlaceObject2(
        {.depth = depth, .move = true, .matrix = std::array<double, 6>{1, 0, 0, 1, x, 0}});
}

// Action records.
inline Bytes ActStop() {
    return {0x07};
}
inline Bytes ActPlay() {
    return {0x06};
}
inline Bytes ActGoto(uint16_t frame) {
    // Code 0x81 carries a 16-bit length of 2, then the frame number, low byte first.
    return {0x81, 2, 0, uint8_t(frame), uint8_t(frame >> 8)};
}
inline Bytes ActWithString(uint8_t code, const std::string& text) {
    // The length counts the text plus its terminating zero byte, stored low byte first.
    Bytes out{code, uint8_t(text.size() + 1), uint8_t((text.size() + 1) >> 8)};
    for (char c : text)
        out.push_back(uint8_t(c));
    out.push_back(0);
    return out;
}
inline Bytes ActGotoLabel(const std::string& label) {
    return ActWithString(0x8C, label);
}
inline Bytes ActSetTarget(const std::string& path) {
    return ActWithString(0x8B, path);
}
inline Bytes Actions(std::initializer_list<Bytes> records) {
    Bytes out;
    for (const Bytes& r : records)
        out.insert(out.end(), r.begin(), r.end());
    return swftest::DoAction(out);
}

// Returns null when no object sits at depth.
inline const core::DisplayObject* At(const core::Timeline& timeline, uint16_t depth) {
    auto it = timeline.Objects().find(depth);
    return it == timeline.Objects().end() ? nullptr : &it->second;
}

} // namespace coretest
