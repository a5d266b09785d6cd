#pragma once
// The one mixer of a movie: event sounds (in and out points, loops, envelopes) and stream
// channels fed block by block, summed into 16-bit stereo at the output rate and clipped.
// Plain and deterministic: it renders exactly what it is asked for, with no clock.

#include "engine/media/SoundDecoder.h"

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace media {

class Mixer {
public:
    // Event sounds heard at once; a further start drops the oldest.
    static constexpr size_t kMaxEvents = 32;

    // Starts an event sound. With info.syncStop it stops the sound instead; with
    // info.syncNoMultiple it does nothing while that sound already plays. A channel other
    // than 0 names it for StopChannel and SetChannelMix, with `mix` as PlayChannel's.
    void Play(uint16_t soundId, std::shared_ptr<const Pcm> pcm, const swf::SoundInfo& info,
              uint64_t channel = 0, const std::array<double, 4>& mix = {1, 0, 1, 0});
    void Stop(uint16_t soundId);
    // A sound of a script: a channel of its own, from `in` (frames of the source), played
    // `loops` times, each side weighted into both speakers (ll, lr, rr, rl; 1 is unity).
    void PlayChannel(uint64_t channel, uint16_t soundId, std::shared_ptr<const Pcm> pcm, size_t in,
                     uint32_t loops, const std::array<double, 4>& mix);
    void StopChannel(uint64_t channel);
    void SetChannelMix(uint64_t channel, const std::array<double, 4>& mix);
    // The next frame of its sound that a channel mixes; -1 when the channel is not playing.
    int64_t ChannelPosition(uint64_t channel) const;
    void StopAll(); // event sounds and streams
    bool IsPlaying(uint16_t soundId) const;
    size_t EventCount() const { return events_.size(); }

    // A stream channel: samples pushed as blocks arrive, played in order, silence when empty.
    // A new channel waits until `frames` are queued, so that the blocks still to come
    // arrive before the queue runs dry.
    void SetStreamPrebuffer(size_t frames) { prebuffer_ = frames; }
    void StreamPush(uint64_t streamId, const Pcm& samples);
    void StreamClear(uint64_t streamId);
    void StreamDrop(uint64_t streamId, size_t frames); // the oldest, unheard
    size_t StreamQueuedFrames(uint64_t streamId) const;
    // Frames of the stream played since its last clear.
    int64_t StreamPlayedFrames(uint64_t streamId) const;

    // Renders `frames` stereo frames into `out` (2 * frames samples) and moves time on.
    void Mix(int16_t* out, size_t frames);

private:
    struct Event {
        uint16_t soundId;
        std::shared_ptr<const Pcm> pcm;
        size_t in, out; // frames of the source
        size_t position;
        uint32_t loopsLeft; // plays after the current one
        std::vector<swf::SoundEnvelopePoint> envelope;
        uint64_t played = 0; // frames since the start, across loops
        uint64_t channel = 0; // a script's sound, 0 for the timelines'
        std::array<int32_t, 4> mix{}; // ll, lr, rr, rl of a channel
    };
    struct Stream {
        std::deque<int16_t> samples;
        int64_t played = 0;
        bool started = false;
    };

    static void Gains(const Event& event, int32_t& left, int32_t& right);

    std::vector<Event> events_;
    std::map<uint64_t, Stream> streams_;
    std::vector<int32_t> accumulator_;
    size_t prebuffer_ = 0;
};

} // namespace media
