/*
 * Only the wave channel is backed by a device. When it exists, the constructor reads it once and
 * starts a 500 ms timer that calls RefreshBars. Each refresh shows the device volume on the bar
 * with the bar's change link cut, then links it again, so that only a user's move reaches
 * BarChanged and from there SetVolume. Reads and successful writes share FLastWave, and vertical
 * bars run upside down.
 */
#include "media/VolumeControl.h"

#include "media/WaveVolume.h"

#include <algorithm>

namespace {

constexpr int kDefaultInterval = 500;
// The top of every bar's range and of the 0..255 volume.
constexpr int kMaxVolume = 255;

} // namespace

TVolumeControl::TVolumeControl(QObject* owner)
    : TVolumeControl(ConnectSoundServerVolume(), owner) {}

TVolumeControl::TVolumeControl(std::unique_ptr<TSoundServerVolume> waveDevice, QObject* owner)
    : QObject(owner), FWaveDevice(std::move(waveDevice)), FTimer(new QTimer(this)) {
    FTimer->setInterval(kDefaultInterval);
    connect(FTimer, &QTimer::timeout, this, &TVolumeControl::RefreshBars);
    // Without a device nothing is ever polled.
    if (FWaveDevice) {
        // Fills FLastWave before the first poll.
        FWaveDevice->GetVolume(FLastWave);
        FTimer->start();
    }
}

TVolumeControl::~TVolumeControl() {
    FTimer->stop();
    // Cuts every bar's link before the device and the timer go with the object.
    for (TChannel channel : {vcCD, vcWave, vcMidi})
        Disconnect(channel);
}

uint8_t TVolumeControl::Volume(TChannel channel) const {
    TSoundServerVolume* device = Device(channel);
    if (!device)
        return 0;
    device->GetVolume(FLastWave);
    // Example: 51200 on both sides adds to 102400, and 102400 >> 9 is 200.
    return BarFromDeviceVolume(FLastWave.left, FLastWave.right);
}

void TVolumeControl::SetVolume(TChannel channel, uint8_t volume) {
    TSoundServerVolume* device = Device(channel);
    if (!device)
        return;
    // The same value goes to both sides: 200 becomes 200 * 256 = 51200, which reads back as 200.
    const uint16_t half = ChannelFromBar(volume);
    // FLastWave follows only a write the device accepted.
    if (device->SetVolume({half, half}))
        FLastWave = {half, half};
}

void TVolumeControl::SetTrackBar(TChannel channel, QSlider* bar) {
    if (FBars[channel] == bar)
        return;
    // The old bar loses its link, so moving it no longer sets any volume.
    Disconnect(channel);
    FBars[channel] = bar;
    RefreshBars();
}

void TVolumeControl::RefreshBars() {
    for (TChannel channel : {vcCD, vcWave, vcMidi}) {
        QSlider* bar = FBars[channel];
        if (!bar)
            continue;
        // Unhooked while it moves, so that showing a volume never writes one.
        Disconnect(channel);
        // setRange can itself move the value, which is why the link is already cut at this point.
        bar->setRange(0, kMaxVolume);
        const int volume = Volume(channel);
        // Vertical bars are inverted: a volume of 200 puts the value at 55.
        bar->setValue(bar->orientation() == Qt::Vertical ? kMaxVolume - volume : volume);
        // Nothing here enables a bar again.
        if (!HasDevice(channel))
            bar->setEnabled(false);
        Connect(channel);
    }
}

void TVolumeControl::Connect(TChannel channel) {
    if (QSlider* bar = FBars[channel])
        FChangeLinks[channel] =
            connect(bar, &QSlider::valueChanged, this, [this, channel] { BarChanged(channel); });
}

void TVolumeControl::Disconnect(TChannel channel) {
    if (FChangeLinks[channel])
        disconnect(FChangeLinks[channel]);
    // Reset, so Disconnect can be called again and a bar can be linked anew.
    FChangeLinks[channel] = {};
}

void TVolumeControl::BarChanged(TChannel channel) {
    QSlider* bar = FBars[channel];
    if (!bar)
        return;
    const int position = bar->orientation() == Qt::Vertical ? kMaxVolume - bar->value()
                                                            : bar->value();
    // The clamp keeps the uint8_t cast in range even for a bar value outside 0..255.
    SetVolume(channel, uint8_t(std::clamp(position, 0, kMaxVolume)));
}
