// The volume bar's 0..255 against the device's two 16-bit channel volumes.

#include "src/media/WaveVolume.h"

#include <gtest/gtest.h>

namespace {

TEST(WaveVolume, BarFromDeviceAddsTheHalvesAndShiftsByNine) {
    struct Case {
        uint16_t left, right;
        int bar;
    };
    for (Case c : {Case{0xFFFF, 0x0000, 127}, Case{0xFFFF, 0xFFFF, 255}, Case{0, 0, 0},
                   Case{0x7F00, 0x7F00, 127}, Case{0x0100, 0x0100, 1}, Case{0x00FF, 0x00FF, 0}}) {
        EXPECT_EQ(BarFromDeviceVolume(c.left, c.right), c.bar) << c.left << " " << c.right;
    }
}

TEST(WaveVolume, BarSetsBothHalvesToItsValueTimes256) {
    EXPECT_EQ(DeviceVolumeFromBar(127), 0x7F007F00u);
    EXPECT_EQ(ChannelFromBar(127), 0x7F00);
    EXPECT_EQ(ChannelFromBar(255), 0xFF00);
    EXPECT_EQ(ChannelFromBar(0), 0);
    // Every bar position survives the round trip through the device.
    for (int v = 0; v <= 255; ++v)
        EXPECT_EQ(BarFromDeviceVolume(ChannelFromBar(uint8_t(v)), ChannelFromBar(uint8_t(v))), v);
}

} // namespace
