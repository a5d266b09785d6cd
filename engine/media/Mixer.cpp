// Mixing: 32-bit sums of every channel, clipped once at the end.

#include "engine/media/Mixer.h"

#include <algorithm>
#include <cmath>

namespace media {

namespace {
// Gains and mix weights are fixed point with this value as 1.0, so a sample times a gain is
// divided by it again; a level of 16384 halves a sample.
constexpr int32_t kUnity = 32768; // envelope level of full volume

// Non-finite weights become 0, and the rest are clamped to ±100 before scaling, so each weight
// stays within ±3,276,800; for example, 0.5 gives 16384 and -1 gives -32768.
std::array<int32_t, 4> Weights(const std::array<double, 4>& mix) {
    std::array<int32_t, 4> out{};
    for (size_t i = 0; i < 4; ++i) {
        const double w = std::isfinite(mix[i]) ? std::clamp(mix[i], -100.0, 100.0) : 0.0;
        out[i] = static_cast<int32_t>(std::lround(w * kUnity));
    }
    return out;
}
} // namespace

// The sync flags are checked before the PCM, so a stop request works even with no samples. The PCM
// is interleaved stereo, so its frame count is half its size; an odd last sample is never read.
void Mixer::Play(uint16_t soundId, std::shared_ptr<const Pcm> pcm, const swf::SoundInfo& info,
                 uint64_t channel, const std::array<double, 4>& mix) {
    if (info.syncStop) {
        Stop(soundId);
        return;
    }
    if (info.syncNoMultiple && IsPlaying(soundId))
        return;
    if (!pcm || pcm->size() < 2)
        return;
    const size_t length = pcm->size() / 2;
    // Before the points are applied, the event covers the whole source (in 0, out equal to length)
    // from frame 0, with no loops left.
    Event event{soundId, std::move(pcm), 0, length, 0, 0, info.envelope};
    // Points are counted in 44 kHz samples, which is our rate.
    if (info.outPoint && *info.outPoint > 0)
        event.out = std::min<size_t>(*info.outPoint, length);
    if (info.inPoint)
        event.in = std::min<size_t>(*info.inPoint, event.out);
    // An empty range, such as in 500 and out 500, starts nothing.
    if (event.in >= event.out)
        return;
    event.position = event.in;
    // A loop count of 0 or 1 plays once.
    event.loopsLeft = info.loopCount && *info.loopCount > 1 ? *info.loopCount - 1 : 0;
    event.channel = channel;
    event.mix = Weights(mix);
    // Events are only appended at the back, so the front is the oldest and is the one dropped to
    // make room.
    if (events_.size() >= kMaxEvents)
        events_.erase(events_.begin());
    events_.push_back(std::move(event));
}

void Mixer::PlayChannel(uint64_t channel, uint16_t soundId, std::shared_ptr<const Pcm> pcm,
                        size_t in, uint32_t loops, const std::array<double, 4>& mix) {
    // The channel is stopped before the input is checked, so a call with no PCM or an in frame
    // past the end still silences the channel.
    StopChannel(channel);
    if (!pcm || pcm->size() < 2)
        return;
    const size_t length = pcm->size() / 2;
    if (in >= length)
        return;
    // An empty envelope makes Mix skip Gains and use full level; loops of 0 or 1 play once, so 3
    // leaves 2 further plays.
    Event event{soundId, std::move(pcm), in, length, in, loops > 1 ? loops - 1 : 0, {}};
    event.channel = channel;
    event.mix = Weights(mix);
    if (events_.size() >= kMaxEvents)
        events_.erase(events_.begin());
    events_.push_back(std::move(event));
}

void Mixer::StopChannel(uint64_t channel) {
    std::erase_if(events_, [&](const Event& e) { return e.channel == channel; });
}

void Mixer::SetChannelMix(uint64_t channel, const std::array<double, 4>& mix) {
    for (Event& e : events_)
        if (e.channel == channel)
            e.mix = Weights(mix);
}

// Returns the position of the first event found on that channel.
int64_t Mixer::ChannelPosition(uint64_t channel) const {
    for (const Event& e : events_)
        if (e.channel == channel)
            return static_cast<int64_t>(e.position);
    return -1;
}

// Every event with this id is removed, including those started on a script channel.
void Mixer::Stop(uint16_t soundId) {
    std::erase_if(events_, [&](const Event& e) { return e.soundId == soundId; });
}

void Mixer::StopAll() {
    events_.clear();
    // The stream entries stay, so their played counts and started flags survive; only StreamClear
    // resets those.
    for (auto& [id, stream] : streams_)
        stream.samples.clear();
}

bool Mixer::IsPlaying(uint16_t soundId) const {
    return std::any_of(events_.begin(), events_.end(),
                       [&](const Event& e) { return e.soundId == soundId; });
}

// Only whole frames are queued: 5 samples push 4, and the odd last one is lost.
void Mixer::StreamPush(uint64_t streamId, const Pcm& samples) {
    auto& queue = streams_[streamId].samples;
    queue.insert(queue.end(), samples.begin(), samples.begin() + (samples.size() & ~size_t{1}));
}

void Mixer::StreamClear(uint64_t streamId) {
    // Erasing the entry resets played to 0 and started to false, so the next push waits for the
    // prebuffer again.
    streams_.erase(streamId);
}

void Mixer::StreamDrop(uint64_t streamId, size_t frames) {
    auto it = streams_.find(streamId);
    if (it == streams_.end())
        return;
    auto& queue = it->second.samples;
    // At most the queued samples are removed, and dropped frames are not added to played.
    queue.erase(queue.begin(),
                queue.begin() + static_cast<ptrdiff_t>(std::min(queue.size(), 2 * frames)));
}

size_t Mixer::StreamQueuedFrames(uint64_t streamId) const {
    auto it = streams_.find(streamId);
    return it == streams_.end() ? 0 : it->second.samples.size() / 2;
}

int64_t Mixer::StreamPlayedFrames(uint64_t streamId) const {
    auto it = streams_.find(streamId);
    return it == streams_.end() ? 0 : it->second.played;
}

// Levels between envelope points are interpolated linearly; before the first point the first
// level holds, after the last the last one.
void Mixer::Gains(const Event& event, int32_t& left, int32_t& right) {
    const auto& points = event.envelope;
    if (points.empty()) {
        left = right = kUnity;
        return;
    }
    const uint64_t at = event.played;
    if (at <= points.front().position44) {
        left = points.front().leftLevel;
        right = points.front().rightLevel;
        return;
    }
    // Reaching point i means at was not before points[i - 1] (the front check, or the previous
    // pass), so span is at least 1 and the division is safe. For example, levels 0 to 32768
    // between 0 and 1000 give 8192 at 250.
    for (size_t i = 1; i < points.size(); ++i) {
        const auto& a = points[i - 1];
        const auto& b = points[i];
        if (at < b.position44) {
            const int64_t span = static_cast<int64_t>(b.position44) - a.position44;
            const int64_t into = static_cast<int64_t>(at) - a.position44;
            left = static_cast<int32_t>(a.leftLevel + (b.leftLevel - a.leftLevel) * into / span);
            right =
                static_cast<int32_t>(a.rightLevel + (b.rightLevel - a.rightLevel) * into / span);
            return;
        }
    }
    left = points.back().leftLevel;
    right = points.back().rightLevel;
}

void Mixer::Mix(int16_t* out, size_t frames) {
    // Sums are kept in 32 bits so that several loud sources add up without wrapping; assign also
    // clears the last call's sums.
    accumulator_.assign(frames * 2, 0);
    int32_t* acc = accumulator_.data();

    for (auto& event : events_) {
        const int16_t* src = event.pcm->data();
        for (size_t i = 0; i < frames; ++i) {
            // At the out point, a loop restarts at the in point. Without loops left, the event
            // stops for this call and is removed after the loop.
            if (event.position >= event.out) {
                if (event.loopsLeft == 0)
                    break;
                --event.loopsLeft;
                event.position = event.in;
            }
            int32_t gl = kUnity, gr = kUnity;
            if (!event.envelope.empty())
                Gains(event, gl, gr);
            // Reads stay in bounds because out never exceeds the source length.
            int32_t left = src[2 * event.position] * gl / kUnity;
            int32_t right = src[2 * event.position + 1] * gr / kUnity;
            // The channel weights only apply to script sounds; timeline sounds keep their sides as
            // they are.
            if (event.channel) {
                const auto& m = event.mix;
                // The products are done in 64 bits because a full-scale sample times a weight of
                // 100 exceeds 32 bits.
                const int64_t l = left, r = right;
                left = static_cast<int32_t>((l * m[0] + r * m[1]) / kUnity);
                right = static_cast<int32_t>((r * m[2] + l * m[3]) / kUnity);
            }
            acc[2 * i] += left;
            acc[2 * i + 1] += right;
            ++event.position;
            ++event.played;
        }
    }
    std::erase_if(events_, [](const Event& e) { return e.position >= e.out && e.loopsLeft == 0; });

    for (auto& [id, stream] : streams_) {
        // At least one frame must be queued even with no prebuffer set. Once started, a stream
        // never waits again: a short queue plays what it has and leaves the rest of the call
        // silent.
        if (!stream.started && stream.samples.size() / 2 < std::max<size_t>(prebuffer_, 1))
            continue;
        stream.started = true;
        const size_t take = std::min(frames, stream.samples.size() / 2);
        auto it = stream.samples.begin();
        for (size_t i = 0; i < 2 * take; ++i, ++it)
            acc[i] += *it;
        stream.samples.erase(stream.samples.begin(), it);
        stream.played += static_cast<int64_t>(take);
    }

    // Clipping happens once on the sum, so 30000 plus 30000 becomes 32767, not a wrapped value.
    for (size_t i = 0; i < frames * 2; ++i)
        out[i] = static_cast<int16_t>(std::clamp<int32_t>(acc[i], -32768, 32767));
}

} // namespace media
