// Output through libpulse's threaded main loop, with a short target latency so that mute,
// stop and jumps are heard at once.

#include "engine/media/SoundOutput.h"

#include "engine/media/SoundDecoder.h"

#include <pulse/pulseaudio.h>

#include <algorithm>
#include <cstring>

namespace media {

// Render is always called, so the mix consumes its samples even while muted; only afterwards are
// the frames * 2 interleaved samples zeroed.
void SoundOutput::Fill(const Render& render, int16_t* out, size_t frames) const {
    render(out, frames);
    if (Muted())
        std::memset(out, 0, frames * 2 * sizeof(int16_t));
}

namespace {

// At 44100 Hz stereo 16-bit, 60 ms is 2646 frames, or 10584 bytes of target length; 10 ms (441
// frames, 1764 bytes) is the smallest request the server makes.
constexpr pa_usec_t kTargetLatency = 60 * 1000; // what the server keeps queued
constexpr pa_usec_t kRequestSize = 10 * 1000;

// Never pulls the render function, so nothing is mixed, and it reports no queued frames.
class NullOutput final : public SoundOutput {
public:
    bool IsNull() const override { return true; }
    int64_t LatencyFrames() const override { return 0; }
};

class PulseOutput final : public SoundOutput {
public:
    explicit PulseOutput(Render render) : render_(std::move(render)) {}

    // The write callback is detached under the lock, so the loop thread cannot render into a dying
    // object. The stream goes before its context, and the loop is stopped only after unlocking.
    ~PulseOutput() override {
        // A null loop means Start failed at its first step and nothing else was created.
        if (!loop_)
            return;
        pa_threaded_mainloop_lock(loop_);
        if (stream_) {
            pa_stream_set_write_callback(stream_, nullptr, nullptr);
            pa_stream_disconnect(stream_);
            pa_stream_unref(stream_);
        }
        if (context_) {
            pa_context_disconnect(context_);
            pa_context_unref(context_);
        }
        pa_threaded_mainloop_unlock(loop_);
        pa_threaded_mainloop_stop(loop_);
        pa_threaded_mainloop_free(loop_);
    }

    // On failure the objects made so far stay in the members; the destructor releases them when
    // Open drops this output.
    bool Start(std::string& error) {
        loop_ = pa_threaded_mainloop_new();
        if (!loop_) {
            error = "cannot start the sound thread";
            return false;
        }
        pa_proplist* props = pa_proplist_new();
        pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Zentrope");
        pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "video");
        context_ =
            pa_context_new_with_proplist(pa_threaded_mainloop_get_api(loop_), "Zentrope", props);
        pa_proplist_free(props);
        if (!context_) {
            error = "cannot reach the sound server";
            return false;
        }
        pa_context_set_state_callback(context_, &PulseOutput::Signal, this);
        // Without autospawn, a missing server fails here and Open falls back to the silent output.
        if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
            pa_threaded_mainloop_start(loop_) < 0) {
            error = pa_strerror(pa_context_errno(context_));
            return false;
        }
        // The waits below need the lock. pa_threaded_mainloop_wait releases it while waiting, and
        // Signal wakes it on each state change.
        pa_threaded_mainloop_lock(loop_);
        bool ok = WaitContext(error) && OpenStream(error);
        pa_threaded_mainloop_unlock(loop_);
        return ok;
    }

    bool IsNull() const override { return false; }

    // Takes the loop lock, which the loop thread holds while Write renders, so callers must not
    // hold the mixer's lock here. For example, 60000 µs gives 60000 * 44100 / 1000000 = 2646
    // frames; a negative latency counts as 0.
    int64_t LatencyFrames() const override {
        pa_threaded_mainloop_lock(loop_);
        pa_usec_t usec = 0;
        int negative = 0;
        int64_t frames = 0;
        if (stream_ && pa_stream_get_latency(stream_, &usec, &negative) >= 0 && !negative)
            frames = static_cast<int64_t>(usec * kOutputRate / 1000000);
        pa_threaded_mainloop_unlock(loop_);
        return frames;
    }

private:
    // Both only wake the waiting thread; the waiting loop re-reads the state itself.
    static void Signal(pa_context*, void* self) {
        pa_threaded_mainloop_signal(static_cast<PulseOutput*>(self)->loop_, 0);
    }
    static void StreamSignal(pa_stream*, void* self) {
        pa_threaded_mainloop_signal(static_cast<PulseOutput*>(self)->loop_, 0);
    }

    // Loops until the context is ready, or returns false once it has failed or terminated.
    bool WaitContext(std::string& error) {
        for (;;) {
            pa_context_state_t state = pa_context_get_state(context_);
            if (state == PA_CONTEXT_READY)
                return true;
            if (!PA_CONTEXT_IS_GOOD(state)) {
                error = pa_strerror(pa_context_errno(context_));
                return false;
            }
            pa_threaded_mainloop_wait(loop_);
        }
    }

    bool OpenStream(std::string& error) {
        // Matches Pcm: interleaved signed 16-bit little-endian stereo at kOutputRate.
        pa_sample_spec sampleFormat{PA_SAMPLE_S16LE, kOutputRate, 2};
        stream_ = pa_stream_new(context_, "Movie sound", &sampleFormat, nullptr);
        if (!stream_) {
            error = pa_strerror(pa_context_errno(context_));
            return false;
        }
        pa_stream_set_state_callback(stream_, &PulseOutput::StreamSignal, this);
        pa_stream_set_write_callback(stream_, &PulseOutput::Write, this);
        pa_buffer_attr attr;
        // Each -1 leaves that size to the server. PA_STREAM_ADJUST_LATENCY makes tlength the
        // overall latency target.
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = static_cast<uint32_t>(pa_usec_to_bytes(kTargetLatency, &sampleFormat));
        attr.prebuf = static_cast<uint32_t>(-1);
        attr.minreq = static_cast<uint32_t>(pa_usec_to_bytes(kRequestSize, &sampleFormat));
        attr.fragsize = static_cast<uint32_t>(-1);
        auto flags = static_cast<pa_stream_flags_t>(
            PA_STREAM_ADJUST_LATENCY | PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_INTERPOLATE_TIMING);
        if (pa_stream_connect_playback(stream_, nullptr, &attr, flags, nullptr, nullptr) < 0) {
            error = pa_strerror(pa_context_errno(context_));
            return false;
        }
        // Waits the same way as WaitContext, now for the stream.
        for (;;) {
            pa_stream_state_t state = pa_stream_get_state(stream_);
            if (state == PA_STREAM_READY)
                return true;
            if (!PA_STREAM_IS_GOOD(state)) {
                error = pa_strerror(pa_context_errno(context_));
                return false;
            }
            pa_threaded_mainloop_wait(loop_);
        }
    }

    // On the main loop's thread, when the server wants more.
    static void Write(pa_stream* stream, size_t bytes, void* data) {
        auto* self = static_cast<PulseOutput*>(data);
        // Four bytes make one stereo frame; a remainder below that is left unwritten.
        while (bytes >= 4) {
            void* buffer = nullptr;
            size_t size = bytes;
            // The server may hand back a smaller buffer than asked; size is updated to it.
            if (pa_stream_begin_write(stream, &buffer, &size) < 0 || !buffer)
                return;
            // Rounds down to whole frames, for example 1766 bytes to 1764, which is 441 frames.
            size &= ~size_t{3};
            if (size == 0) {
                // A buffer under one frame is released unwritten.
                pa_stream_cancel_write(stream);
                return;
            }
            self->Fill(self->render_, static_cast<int16_t*>(buffer), size / 4);
            if (pa_stream_write(stream, buffer, size, nullptr, 0, PA_SEEK_RELATIVE) < 0)
                return;
            // std::min keeps the unsigned count from wrapping.
            bytes -= std::min(bytes, size);
        }
    }

    Render render_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;
};

} // namespace

// On failure the Pulse output is destroyed on return, `error` keeps the reason, and the silent
// output takes its place.
std::unique_ptr<SoundOutput> SoundOutput::Open(Render render, std::string& error) {
    auto pulse = std::make_unique<PulseOutput>(std::move(render));
    if (pulse->Start(error))
        return pulse;
    return OpenNull();
}

std::unique_ptr<SoundOutput> SoundOutput::OpenNull() {
    return std::make_unique<NullOutput>();
}

} // namespace media
