#pragma once
// The volume of the default sink of the user's sound server (PulseAudio or PipeWire): the
// player's "wave volume", with each channel side mapped to 0..65535 (100% is 65535; louder
// than 100% reads as 65535). Calls block the calling thread for at most a short deadline.

#include <cstdint>
#include <memory>

struct TChannelVolume {
    uint16_t left = 0, right = 0;
    bool operator==(const TChannelVolume&) const = default;
};

class TSoundServerVolume {
public:
    virtual ~TSoundServerVolume() = default;
    // False when the server or its default sink is gone (the value is then left alone).
    virtual bool GetVolume(TChannelVolume& volume) = 0;
    virtual bool SetVolume(TChannelVolume volume) = 0;
};

// The user's sound server; null when no server answers or it has no sink.
std::unique_ptr<TSoundServerVolume> ConnectSoundServerVolume();
