#pragma once
// Folding values into a 64-bit key for the caches' and the changed-area's signatures.

#include <cstdint>
#include <cstring>

namespace render {

inline void Mix(uint64_t& h, uint64_t v) {
    h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
}

inline void MixDouble(uint64_t& h, double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    Mix(h, bits);
}

} // namespace render
