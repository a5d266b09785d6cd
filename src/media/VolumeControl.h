#pragma once
// TVolumeControl: binds track bars to the volumes of the sound device and keeps them in step,
// polling the device twice a second so that changes made elsewhere show on the bars. Only
// the wave channel (the sound server's default sink) ever has a device; the CD and MIDI
// channels read 0, ignore writes and disable a bound bar.

#include "platform/SoundServer.h"

#include <QObject>
#include <QPointer>
#include <QSlider>
#include <QTimer>

#include <array>
#include <cstdint>
#include <memory>

class TVolumeControl : public QObject {
    Q_OBJECT
public:
    enum TChannel { vcCD = 0, vcWave = 1, vcMidi = 2 };

    // Discovers the device: the sound server's default sink, or the one given (tests).
    explicit TVolumeControl(QObject* owner = nullptr);
    TVolumeControl(std::unique_ptr<TSoundServerVolume> waveDevice, QObject* owner);
    ~TVolumeControl() override;

    int Interval() const { return FTimer->interval(); }
    void SetInterval(int milliseconds) { FTimer->setInterval(milliseconds); }
    bool Polling() const { return FTimer->isActive(); }

    bool HasDevice(TChannel channel) const { return Device(channel) != nullptr; }
    // 0..255; 0 without a device.
    uint8_t Volume(TChannel channel) const;
    void SetVolume(TChannel channel, uint8_t volume);
    uint8_t WaveVolume() const { return Volume(vcWave); }
    void SetWaveVolume(uint8_t volume) { SetVolume(vcWave, volume); }

    QSlider* TrackBar(TChannel channel) const { return FBars[channel]; }
    // Binding a different bar refreshes the bars at once.
    void SetTrackBar(TChannel channel, QSlider* bar);
    QSlider* WaveTrackBar() const { return TrackBar(vcWave); }
    void SetWaveTrackBar(QSlider* bar) { SetTrackBar(vcWave, bar); }

    // Shows each channel's volume on its bar without writing any volume back.
    void RefreshBars();

private:
    TSoundServerVolume* Device(TChannel channel) const {
        return channel == vcWave ? FWaveDevice.get() : nullptr;
    }
    void Connect(TChannel channel);
    void Disconnect(TChannel channel);
    void BarChanged(TChannel channel);

    std::unique_ptr<TSoundServerVolume> FWaveDevice;
    std::array<QPointer<QSlider>, 3> FBars;
    std::array<QMetaObject::Connection, 3> FChangeLinks;
    // The last volume read, kept while the device does not answer.
    mutable TChannelVolume FLastWave;
    QTimer* FTimer;
};
