// The default sink's volume through libpulse, asked synchronously on a main loop of our own
// that is run only until each answer comes (or a deadline passes), so nothing runs between
// calls and no thread is needed.

#include "platform/SoundServer.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <chrono>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

// Deadlines for the first connection, for each later reconnect attempt, and for each answer; each
// blocks the caller at most that long.
constexpr auto kConnectDeadline = std::chrono::milliseconds(1500);
constexpr auto kReconnectDeadline = std::chrono::milliseconds(200);
constexpr auto kAnswerDeadline = std::chrono::milliseconds(500);
constexpr int kPollsBetweenReconnects = 10; // a server that went away is looked for again
// The server's name for whichever sink is the default at the time of the query.
constexpr const char* kDefaultSink = "@DEFAULT_SINK@";

bool IsLeft(pa_channel_position_t p) {
    return p == PA_CHANNEL_POSITION_FRONT_LEFT || p == PA_CHANNEL_POSITION_REAR_LEFT ||
           p == PA_CHANNEL_POSITION_FRONT_LEFT_OF_CENTER || p == PA_CHANNEL_POSITION_SIDE_LEFT ||
           p == PA_CHANNEL_POSITION_TOP_FRONT_LEFT || p == PA_CHANNEL_POSITION_TOP_REAR_LEFT;
}

bool IsRight(pa_channel_position_t p) {
    return p == PA_CHANNEL_POSITION_FRONT_RIGHT || p == PA_CHANNEL_POSITION_REAR_RIGHT ||
           p == PA_CHANNEL_POSITION_FRONT_RIGHT_OF_CENTER || p == PA_CHANNEL_POSITION_SIDE_RIGHT ||
           p == PA_CHANNEL_POSITION_TOP_FRONT_RIGHT || p == PA_CHANNEL_POSITION_TOP_REAR_RIGHT;
}

// The server's volume (100% = PA_VOLUME_NORM) and ours (100% = 65535), rounded both ways so
// that a value written reads back the same.
uint16_t ToChannel(pa_volume_t v) {
    // PA_VOLUME_NORM is 65536, so 100% maps to 65535 and louder values clamp there. Round trip:
    // 32768 goes to the server as 32769 and comes back as 32768.
    uint64_t scaled = (uint64_t(v) * 65535 + PA_VOLUME_NORM / 2) / PA_VOLUME_NORM;
    return uint16_t(std::min<uint64_t>(scaled, 65535));
}

pa_volume_t ToServer(uint16_t v) {
    return pa_volume_t((uint64_t(v) * PA_VOLUME_NORM + 65535 / 2) / 65535);
}

// Filled by the sink-info callback: found is set once a sink was reported, done when the list
// ended or the query failed.
struct TSinkState {
    bool done = false;
    bool found = false;
    std::string name;
    pa_cvolume volume{};
    pa_channel_map map{};
};

class TPulseVolume final : public TSoundServerVolume {
public:
    ~TPulseVolume() override { Disconnect(); }

    bool Connect(Clock::duration deadline) {
        // Any earlier loop and context are freed first, so Connect also serves for reconnecting.
        Disconnect();
        loop_ = pa_mainloop_new();
        if (!loop_)
            return false;
        context_ = pa_context_new(pa_mainloop_get_api(loop_), "Zentrope");
        // PA_CONTEXT_NOAUTOSPAWN keeps the call from starting a server when none is running.
        if (!context_ ||
            pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            Disconnect();
            return false;
        }
        bool ready = Run(
            [this] {
                pa_context_state_t state = pa_context_get_state(context_);
                return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
            },
            deadline);
        // Run also stops on a failed state, so the state is checked again to tell ready from
        // failed.
        if (!ready || pa_context_get_state(context_) != PA_CONTEXT_READY) {
            Disconnect();
            return false;
        }
        return true;
    }

    bool GetVolume(TChannelVolume& volume) override {
        TSinkState sink;
        if (!QuerySink(sink))
            return false;
        volume = FromSink(sink);
        return true;
    }

    bool SetVolume(TChannelVolume volume) override {
        TSinkState sink;
        if (!QuerySink(sink))
            return false;
        // Starting from the current volume keeps any channel beyond the channel map unchanged.
        pa_cvolume target = sink.volume;
        for (unsigned i = 0; i < target.channels && i < sink.map.channels; ++i) {
            pa_channel_position_t p = sink.map.map[i];
            // Left and right positions take their side's value, and the rest, such as centre or
            // LFE, take the louder one. Example: left 30000 and right 60000 set a centre channel
            // to 60000.
            uint16_t v = IsLeft(p)    ? volume.left
                         : IsRight(p) ? volume.right
                                      : std::max(volume.left, volume.right);
            target.values[i] = ToServer(v);
        }
        bool done = false, ok = false;
        // The callback writes through pointers to these locals, so Finish must either see the
        // answer or cancel the operation before they go out of scope.
        struct TResult {
            bool* done;
            bool* ok;
        } result{&done, &ok};
        pa_operation* op = pa_context_set_sink_volume_by_name(
            context_, sink.name.c_str(), &target,
            [](pa_context*, int success, void* data) {
                auto* r = static_cast<TResult*>(data);
                *r->ok = success != 0;
                *r->done = true;
            },
            &result);
        return Finish(op, done) && ok;
    }

private:
    // Runs the loop until `finished` holds, the connection fails or the deadline passes.
    template <typename Finished>
    bool Run(Finished finished, Clock::duration deadline) {
        const auto end = Clock::now() + deadline;
        while (!finished()) {
            auto left = std::chrono::duration_cast<std::chrono::microseconds>(end - Clock::now());
            if (left.count() <= 0)
                return false;
            // Each poll waits at most 50 ms, given here in microseconds, so the deadline is
            // checked again at least that often.
            if (pa_mainloop_prepare(loop_, int(std::min<int64_t>(left.count(), 50000))) < 0 ||
                pa_mainloop_poll(loop_) < 0 || pa_mainloop_dispatch(loop_) < 0)
                return false;
        }
        return true;
    }

    // Waits for an operation; a connection lost meanwhile is dropped, to be sought again.
    bool Finish(pa_operation* op, const bool& done) {
        if (!op) {
            Disconnect();
            return false;
        }
        bool answered = Run(
            [&] {
                return done || pa_context_get_state(context_) != PA_CONTEXT_READY;
            },
            kAnswerDeadline);
        // A cancelled operation no longer calls its callback, which keeps it from writing into the
        // caller's stack after return.
        if (!answered || !done)
            pa_operation_cancel(op);
        pa_operation_unref(op);
        // A context that failed meanwhile is dropped, so that QuerySink's reconnect path takes
        // over.
        if (pa_context_get_state(context_) != PA_CONTEXT_READY)
            Disconnect();
        return answered && done;
    }

    bool QuerySink(TSinkState& sink) {
        if (!context_) {
            // While disconnected, only every tenth call tries again. A steady poll of the volume
            // therefore blocks for a reconnect deadline at most once in ten calls.
            if (++pollsSinceLost_ < kPollsBetweenReconnects)
                return false;
            pollsSinceLost_ = 0;
            if (!Connect(kReconnectDeadline))
                return false;
        }
        pa_operation* op = pa_context_get_sink_info_by_name(
            context_, kDefaultSink,
            [](pa_context*, const pa_sink_info* info, int eol, void* data) {
                auto* s = static_cast<TSinkState*>(data);
                // A lookup by name gives one sink and then an end-of-list call. A failed lookup
                // gives only the end call, leaving found false.
                if (eol != 0 || !info) {
                    s->done = true;
                    return;
                }
                s->found = true;
                s->name = info->name ? info->name : "";
                s->volume = info->volume;
                s->map = info->channel_map;
            },
            &sink);
        return Finish(op, sink.done) && sink.found && sink.volume.channels > 0;
    }

    static TChannelVolume FromSink(const TSinkState& sink) {
        pa_volume_t left = 0, right = 0, all = 0;
        bool hasLeft = false, hasRight = false;
        for (unsigned i = 0; i < sink.volume.channels; ++i) {
            pa_volume_t v = sink.volume.values[i];
            pa_channel_position_t p =
                i < sink.map.channels ? sink.map.map[i] : PA_CHANNEL_POSITION_INVALID;
            // Each side reports its loudest channel. Channels beyond the map count as an invalid
            // position and only feed the overall maximum.
            all = std::max(all, v);
            if (IsLeft(p))
                left = std::max(left, v), hasLeft = true;
            if (IsRight(p))
                right = std::max(right, v), hasRight = true;
        }
        // A mono sink (or one without sides) is heard on both sides alike.
        return {ToChannel(hasLeft ? left : all), ToChannel(hasRight ? right : all)};
    }

    void Disconnect() {
        if (context_) {
            // The context is released before the main loop it was created on is freed.
            pa_context_disconnect(context_);
            pa_context_unref(context_);
            context_ = nullptr;
        }
        if (loop_) {
            pa_mainloop_free(loop_);
            loop_ = nullptr;
        }
    }

    pa_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    int pollsSinceLost_ = 0;
};

} // namespace

std::unique_ptr<TSoundServerVolume> ConnectSoundServerVolume() {
    auto server = std::make_unique<TPulseVolume>();
    TChannelVolume volume;
    // A first read is required as well, so a server without a default sink gives null rather than
    // an object whose calls always fail.
    if (!server->Connect(kConnectDeadline) || !server->GetVolume(volume))
        return nullptr;
    return server;
}
