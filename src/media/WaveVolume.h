#pragma once
// The volume bar's 0..255 against the device's two 16-bit channel volumes (left, right).

#include <cstdint>

// The two halves added and shifted right by 9 bits: 0..255.
constexpr uint8_t BarFromDeviceVolume(uint16_t left, uint16_t right) {
    return uint8_t((uint32_t(left) + uint32_t(right)) >> 9);
}

// V * 0x01000100 as one 32-bit device value: each 16-bit half becomes V * 256.
constexpr uint32_t DeviceVolumeFromBar(uint8_t volume) {
    return uint32_t(volume) * 0x01000100u;
}
constexpr uint16_t ChannelFromBar(uint8_t volume) {
    return uint16_t(DeviceVolumeFromBar(volume) & 0xFFFF);
}
