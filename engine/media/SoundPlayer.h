#pragma once
// A movie's sound: the core's SoundSink over one mixer and one output. Event sounds are
// decoded on first play and kept; stream sound is decoded block by block as frames show.
// Calls come from the engine's thread; the output pulls from its own. The sound server is
// reached only once the movie first plays a sound, so a silent movie holds no stream open.

#include "engine/core/SoundSink.h"
#include "engine/media/Mixer.h"
#include "engine/media/SoundDecoder.h"
#include "engine/media/SoundOutput.h"

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace media {

class SoundPlayer final : public core::SoundSink {
public:
    // Server: the user's sound server pulls the mix on its own thread. None: nothing is
    // heard (tests). Pulled: the caller renders the mix in step with the frames it draws
    // (an export); stream sound plays as soon as its blocks arrive, with no prebuffer.
    enum class Output { Server, None, Pulled };
    // Stream sound beyond this much waiting to be heard is dropped, oldest first.
    static constexpr size_t kMaxStreamQueueFrames = 5 * kOutputRate;

    explicit SoundPlayer(double frameRate, Output output = Output::Server);
    ~SoundPlayer() override;
    // The movie's pace changed (a movie loaded into _level0): stream sync follows it.
    void SetFrameRate(double frameRate);
    // Opens the server's output (once). Otherwise the first sound opens it; a movie with
    // sound opens it before its first frame, so that the first sound is heard on time.
    void OpenOutput();

    void DefineSound(const swf::DefineSound& sound) override;
    void StartSound(uint16_t soundId, const swf::SoundInfo& info) override;
    void StartSoundOnChannel(uint16_t soundId, const swf::SoundInfo& info, uint64_t channel,
                             const Mix& mix) override;
    void StopAllSounds() override;
    void StreamHead(uint64_t timelineId, const swf::SoundStreamHead& head) override;
    void StreamBlock(uint64_t timelineId, uint32_t frame, std::span<const uint8_t> data) override;
    void StreamRestart(uint64_t timelineId) override;
    int StreamFramesAhead() const override;
    void DefineScriptSound(const swf::DefineSound& sound) override;
    void StartChannel(uint64_t channel, uint16_t soundId, uint32_t inPoint44, uint32_t loops,
                      const Mix& mix) override;
    void StopChannel(uint64_t channel) override;
    void SetChannelMix(uint64_t channel, const Mix& mix) override;
    int64_t ChannelHeard44(uint64_t channel) const override;

    // The mute point's switch (the player's Mute command).
    void SetMuted(bool muted) {
        muted_ = muted;
        output_->SetMuted(muted);
    }
    bool Muted() const { return muted_; }
    // False before the first sound and when no sound server answered: nothing is heard and
    // nothing fails.
    bool HasOutput() const { return !output_->IsNull(); }
    const std::string& OutputError() const { return outputError_; }

    // Frames of stream sound kept queued ahead of what is heard: about 100 ms, at least 2.
    size_t PrebufferFrames() const { return prebufferFrames_; }
    // The sync rule behind StreamFramesAhead: with `queued` output frames of stream sound not
    // yet mixed, how many frames the picture must skip to bring the queue back to
    // prebuffer - 1 frames (negative: the picture runs ahead by that many).
    static int FramesAhead(size_t queued, double samplesPerFrame, size_t prebufferFrames);

    // What the output pulls; public so that tests can render without a server.
    void Render(int16_t* out, size_t frames);
    bool IsPlaying(uint16_t soundId) const;

private:
    struct Stream {
        swf::SoundStreamHead head;
        std::unique_ptr<SoundDecoder> decoder;
        bool restart = true;
        uint32_t lastFrame = 0;
        int64_t skipFrames = 0; // output frames still to drop after a restart
    };
    std::shared_ptr<const Pcm> Decoded(uint16_t soundId);

    double frameRate_ = 12;
    size_t prebufferFrames_ = 2;
    std::map<uint16_t, swf::DefineSound> definitions_;
    std::map<uint16_t, std::shared_ptr<const Pcm>> decoded_; // null: could not be decoded
    std::map<uint64_t, Stream> streams_;
    mutable std::mutex mutex_; // guards mixer_
    Mixer mixer_;
    std::string outputError_;
    Pcm scratch_;
    bool wantServer_;
    bool pulled_;
    bool outputTried_ = false;
    bool muted_ = false;
    mutable bool rootFed_ = false;        // a block of the root's stream came since the last sync
    std::unique_ptr<SoundOutput> output_; // last: its thread stops before the rest goes
};

} // namespace media
