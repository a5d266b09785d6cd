// The volume component over a fake sound device: binding and refreshing a bar never writes,
// moving it does, polling follows changes made elsewhere, and without a device the bar is
// disabled. Also the bar's wheel and Home/End rules.

#include "media/VolumeBarInput.h"
#include "media/VolumeControl.h"

#include <QSlider>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Stands in for the sound device. Reads return the stored volume. Each write is recorded in order
// and becomes the new volume, so a test can tell showing a volume apart from writing one.
class TFakeDevice final : public TSoundServerVolume {
public:
    TChannelVolume volume{0x8000, 0x8000};
    std::vector<TChannelVolume> writes;
    bool GetVolume(TChannelVolume& v) override {
        v = volume;
        return true;
    }
    bool SetVolume(TChannelVolume v) override {
        writes.push_back(v);
        volume = v;
        return true;
    }
};

// device is created before control, which takes ownership of it. The raw pointer stays valid while
// the Bound lives. The starting range 0..50 differs from what binding sets, so the tests see that
// binding replaces it.
struct Bound {
    TFakeDevice* device = new TFakeDevice;
    TVolumeControl control{std::unique_ptr<TSoundServerVolume>(device), nullptr};
    QSlider bar{Qt::Horizontal};

    Bound() {
        bar.setRange(0, 50);
        bar.setSingleStep(4);
    }
};

TEST(VolumeControl, BindingShowsTheDeviceVolumeWithoutWriting) {
    Bound b;
    // With the left channel full and the right silent, the bar shows a single value, 127. A later
    // write sets both channels to 127 × 256 = 0x7F00.
    b.device->volume = {0xFFFF, 0x0000};
    b.control.SetWaveTrackBar(&b.bar);
    EXPECT_EQ(b.bar.minimum(), 0);
    EXPECT_EQ(b.bar.maximum(), 255);
    EXPECT_EQ(b.bar.value(), 127);
    EXPECT_TRUE(b.bar.isEnabled());
    EXPECT_TRUE(b.device->writes.empty());
    EXPECT_EQ(b.control.Interval(), 500);
    EXPECT_TRUE(b.control.Polling());

    b.bar.setValue(127); // unchanged: nothing reported, nothing written
    EXPECT_TRUE(b.device->writes.empty());
    b.bar.setValue(126);
    b.bar.setValue(127);
    // Going 127 → 126 → 127 writes twice, so each change is written, even a return to the first
    // value.
    ASSERT_EQ(b.device->writes.size(), 2u);
    EXPECT_EQ(b.device->writes.back(), (TChannelVolume{0x7F00, 0x7F00}));
}

TEST(VolumeControl, UpAtTheTopWritesNothing) {
    Bound b;
    b.device->volume = {0xFFFF, 0xFFFF};
    b.control.SetWaveTrackBar(&b.bar);
    ASSERT_EQ(b.bar.value(), 255);
    // 255 + 4 is clamped back to 255 by the slider. The value doesn't change, so nothing is
    // reported or written.
    b.bar.setValue(b.bar.value() + b.bar.singleStep());
    EXPECT_EQ(b.bar.value(), 255);
    EXPECT_TRUE(b.device->writes.empty());
}

TEST(VolumeControl, PollingFollowsChangesMadeElsewhere) {
    Bound b;
    b.control.SetWaveTrackBar(&b.bar);
    b.control.SetInterval(50);
    b.device->volume = {0x2000, 0x2000};
    // The wait covers several 50 ms intervals, so a poll has read 0x2000, which the bar shows as
    // its high byte, 32.
    QTest::qWait(200);
    EXPECT_EQ(b.bar.value(), 32);
    EXPECT_TRUE(b.device->writes.empty()); // showing a volume never writes one
}

TEST(VolumeControl, VerticalBarsCountFromTheTop) {
    Bound b;
    QSlider vertical(Qt::Vertical);
    b.device->volume = {0x4000, 0x4000}; // 64
    b.control.SetWaveTrackBar(&vertical);
    // On a vertical bar the top is loudest. 0x4000 is 64 and shows as 255 − 64 = 191. Moving the
    // bar to 155 writes 100 × 256 on each channel.
    EXPECT_EQ(vertical.value(), 255 - 64);
    vertical.setValue(255 - 100);
    ASSERT_EQ(b.device->writes.size(), 1u);
    EXPECT_EQ(b.device->writes.back(), (TChannelVolume{100 * 256, 100 * 256}));
}

TEST(VolumeControl, WithoutADeviceTheBarIsDisabledAndNothingIsPolled) {
    TVolumeControl control(std::unique_ptr<TSoundServerVolume>(), nullptr);
    QSlider bar(Qt::Horizontal);
    control.SetWaveTrackBar(&bar);
    EXPECT_FALSE(control.HasDevice(TVolumeControl::vcWave));
    EXPECT_FALSE(control.Polling());
    EXPECT_FALSE(bar.isEnabled());
    EXPECT_EQ(control.WaveVolume(), 0);
    // Without a device the new volume is dropped, and reading still gives 0.
    control.SetWaveVolume(200); // ignored
    EXPECT_EQ(control.WaveVolume(), 0);
}

// Only the wave channel is backed by the device. The CD bar is disabled and MIDI reads 0 even
// though a device is present.
TEST(VolumeControl, OnlyTheWaveChannelHasADevice) {
    Bound b;
    QSlider cd(Qt::Horizontal);
    b.control.SetTrackBar(TVolumeControl::vcCD, &cd);
    EXPECT_FALSE(cd.isEnabled());
    EXPECT_EQ(b.control.Volume(TVolumeControl::vcMidi), 0);
}

TEST(VolumeControl, ARemovedBarIsUnbound) {
    Bound b;
    // The bar is made on the heap so it can be deleted while still bound. The control must notice
    // the destruction and drop its pointer.
    auto* bar = new QSlider(Qt::Horizontal);
    b.control.SetWaveTrackBar(bar);
    delete bar;
    EXPECT_EQ(b.control.WaveTrackBar(), nullptr);
    b.control.RefreshBars(); // nothing to show it on, and no crash
}

TEST(VolumeBarInput, WheelMovesByTheDeltaDivTwelve) {
    struct Case {
        int delta, moved;
    };
    // Each bar starts at 128 from the device's 0x8000. A move is the delta divided by 12, rounded
    // toward zero: 50 gives 4, 11 gives 0 and −13 gives −1. A zero move writes nothing.
    for (Case c : {Case{120, 10}, Case{-120, -10}, Case{50, 4}, Case{11, 0}, Case{-13, -1}}) {
        Bound b;
        b.control.SetWaveTrackBar(&b.bar);
        const int start = b.bar.value();
        WheelVolumeBar(b.bar, c.delta);
        EXPECT_EQ(b.bar.value(), start + c.moved) << c.delta;
        EXPECT_EQ(b.device->writes.size(), c.moved ? 1u : 0u) << c.delta;
    }
    // A disabled bar ignores the wheel entirely.
    QSlider disabled(Qt::Horizontal);
    disabled.setRange(0, 255);
    disabled.setValue(100);
    disabled.setEnabled(false);
    WheelVolumeBar(disabled, 120);
    EXPECT_EQ(disabled.value(), 100);
}

TEST(VolumeBarInput, HomeIsLoudestAndEndSilent) {
    Bound b;
    b.control.SetWaveTrackBar(&b.bar);
    // Home jumps to 255 and writes once. A second Home is still reported as handled but writes
    // nothing, since the value is unchanged. Keys such as Left are not handled here and are left
    // to the slider.
    EXPECT_TRUE(VolumeBarKey(b.bar, Qt::Key_Home));
    EXPECT_EQ(b.bar.value(), 255);
    EXPECT_TRUE(VolumeBarKey(b.bar, Qt::Key_Home)); // already there: consumed, no write
    EXPECT_EQ(b.device->writes.size(), 1u);
    EXPECT_TRUE(VolumeBarKey(b.bar, Qt::Key_End));
    EXPECT_EQ(b.bar.value(), 0);
    EXPECT_EQ(b.device->writes.back(), (TChannelVolume{0, 0}));
    EXPECT_FALSE(VolumeBarKey(b.bar, Qt::Key_Left));
}

} // namespace
