#pragma once
// Where the timeline hands its sound: event sounds, the stream sound of a timeline and the
// commands that stop sound. The media layer implements it; the null version keeps the
// core's tests and the command-line tools silent.

#include "engine/swf/Records.h"

#include <cstdint>
#include <span>

namespace core {

class SoundSink {
public:
    virtual ~SoundSink() = default;

    // A DefineSound met while defining characters; the samples are decoded when first played.
    virtual void DefineSound(const swf::DefineSound& sound) = 0;
    // StartSound (and StartSound2 once its class name is resolved to an id): starts, or with
    // info.syncStop stops, the sound. Unknown ids are ignored.
    virtual void StartSound(uint16_t soundId, const swf::SoundInfo& info) = 0;
    // ActionStopSounds, and the player's Stop: every sound, events and streams.
    virtual void StopAllSounds() = 0;

    // The stream sound of a timeline (the root is timeline 0 to the sink; a sprite may pass
    // its instance id). A different head replaces the stream the timeline had; the same one
    // again is ignored.
    virtual void StreamHead(uint64_t timelineId, const swf::SoundStreamHead& head) = 0;
    // The SoundStreamBlock of `frame` (0-based) of that timeline, as its tag body.
    virtual void StreamBlock(uint64_t timelineId, uint32_t frame,
                             std::span<const uint8_t> data) = 0;
    // A jump or a stop broke the run of frames: the stream restarts at the next block.
    virtual void StreamRestart(uint64_t timelineId) = 0;
    // Keeps the picture in step with the root's stream sound, which is never stretched: the
    // sound plays at its own pace from the blocks already handed over. Positive: the picture
    // has fallen that many frames behind the sound, and the caller should advance that many
    // frames more without drawing them. Negative: the picture runs ahead. Zero without a
    // stream, without a sound server, or when no block of the root's stream came since the
    // last call (its sound ended, or the root stopped): silence sets no pace.
    virtual int StreamFramesAhead() const = 0;

    // Sounds started by scripts (the Sound object). Each start is a channel of its own, named
    // by the caller, so that it can be stopped and mixed alone: its owner clip's volume and
    // pan as fractions of each input side in each speaker.
    struct Mix {
        double ll = 1, lr = 0, rr = 1, rl = 0;
        bool operator==(const Mix&) const = default;
    };
    // A sound a script loaded (loadSound): defined under an id no character of the movie has.
    virtual void DefineScriptSound(const swf::DefineSound& sound) { DefineSound(sound); }
    // Plays `soundId` from `inPoint44` (samples at 44 kHz), `loops` times in all.
    virtual void StartChannel(uint64_t channel, uint16_t soundId, uint32_t inPoint44,
                              uint32_t loops, const Mix& mix) {
        (void)channel, (void)soundId, (void)inPoint44, (void)loops, (void)mix;
    }
    // A timeline's event sound (StartSound, button sounds) on a channel of its own, so that
    // its clip's volume and pan reach it; the channel is never reused.
    virtual void StartSoundOnChannel(uint16_t soundId, const swf::SoundInfo& info,
                                     uint64_t channel, const Mix& mix) {
        (void)channel, (void)mix;
        StartSound(soundId, info);
    }
    virtual void StopChannel(uint64_t channel) { (void)channel; }
    // Where a channel's sound is being heard now, in 44 kHz samples of its sound (what the
    // output still holds is not heard yet); -1 when that is not known: no sound server, or
    // the channel has ended. A video stream keeps its picture to this clock.
    virtual int64_t ChannelHeard44(uint64_t channel) const {
        (void)channel;
        return -1;
    }
    virtual void SetChannelMix(uint64_t channel, const Mix& mix) { (void)channel, (void)mix; }
};

class NullSoundSink : public SoundSink {
public:
    void DefineSound(const swf::DefineSound&) override {}
    void StartSound(uint16_t, const swf::SoundInfo&) override {}
    void StopAllSounds() override {}
    void StreamHead(uint64_t, const swf::SoundStreamHead&) override {}
    void StreamBlock(uint64_t, uint32_t, std::span<const uint8_t>) override {}
    void StreamRestart(uint64_t) override {}
    int StreamFramesAhead() const override { return 0; }
};

} // namespace core
