#pragma once
// Where mixed sound leaves the engine: the user's sound server through libpulse, or nothing
// when there is no server. It pulls buffers from a render function on its own thread; this
// is the mute point, where a muted buffer is zero-filled just before it is handed on.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace media {

class SoundOutput {
public:
    // Fills `frames` interleaved stereo frames at the output rate; called on the output's thread.
    using Render = std::function<void(int16_t* out, size_t frames)>;

    // The sound server's output, or the silent one (with the reason in `error`) when no
    // server answers. Never null.
    static std::unique_ptr<SoundOutput> Open(Render render, std::string& error);
    static std::unique_ptr<SoundOutput> OpenNull();
    virtual ~SoundOutput() = default;

    virtual bool IsNull() const = 0;
    // Frames handed to the server but not heard yet.
    virtual int64_t LatencyFrames() const = 0;

    void SetMuted(bool muted) { muted_.store(muted, std::memory_order_relaxed); }
    bool Muted() const { return muted_.load(std::memory_order_relaxed); }

protected:
    // Renders a buffer and, while muted, zero-fills it: time moves on, nothing is heard.
    void Fill(const Render& render, int16_t* out, size_t frames) const;

private:
    std::atomic<bool> muted_{false};
};

} // namespace media
