// The movie's sound: definitions, the decoded cache, stream blocks into the mixer, and the
// position of the stream sound against the frames.

#include "engine/media/SoundPlayer.h"

#include "engine/core/Unsupported.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace media {

SoundPlayer::SoundPlayer(double frameRate, Output output)
    : wantServer_(output == Output::Server), pulled_(output == Output::Pulled),
      output_(SoundOutput::OpenNull()) {
    SetFrameRate(frameRate);
}

void SoundPlayer::SetFrameRate(double frameRate) {
    frameRate_ = frameRate > 0 && frameRate < 1000 ? frameRate : 12.0;
    prebufferFrames_ = std::max<size_t>(2, static_cast<size_t>(std::ceil(frameRate_ * 0.1)));
    // Without a clock nothing can arrive late: a pulled mix needs no reserve.
    if (pulled_)
        return;
    std::lock_guard lock(mutex_);
    mixer_.SetStreamPrebuffer(
        static_cast<size_t>(static_cast<double>(prebufferFrames_) * kOutputRate / frameRate_));
}

void SoundPlayer::OpenOutput() {
    if (!wantServer_ || outputTried_)
        return;
    outputTried_ = true;
    auto output = SoundOutput::Open([this](int16_t* out, size_t frames) { Render(out, frames); },
                                    outputError_);
    output->SetMuted(muted_);
    output_ = std::move(output);
}

SoundPlayer::~SoundPlayer() {
    output_.reset();
}

void SoundPlayer::Render(int16_t* out, size_t frames) {
    std::lock_guard lock(mutex_);
    mixer_.Mix(out, frames);
}

bool SoundPlayer::IsPlaying(uint16_t soundId) const {
    std::lock_guard lock(mutex_);
    return mixer_.IsPlaying(soundId);
}

void SoundPlayer::DefineSound(const swf::DefineSound& sound) {
    // A second definition of an id is ignored, as for every character.
    definitions_.try_emplace(sound.id, sound);
}

std::shared_ptr<const Pcm> SoundPlayer::Decoded(uint16_t soundId) {
    if (auto it = decoded_.find(soundId); it != decoded_.end())
        return it->second;
    auto definition = definitions_.find(soundId);
    if (definition == definitions_.end())
        return nullptr;
    auto pcm = std::make_shared<Pcm>();
    std::string error;
    if (!DecodeEventSound(definition->second, *pcm, error)) {
        core::ReportUnsupported("sound " + std::to_string(soundId) + ": " + error);
        pcm.reset();
    }
    definitions_.erase(definition); // the samples are kept decoded, or not at all
    decoded_[soundId] = pcm;
    return pcm;
}

void SoundPlayer::StartSound(uint16_t soundId, const swf::SoundInfo& info) {
    StartSoundOnChannel(soundId, info, 0, Mix{});
}

void SoundPlayer::StartSoundOnChannel(uint16_t soundId, const swf::SoundInfo& info,
                                      uint64_t channel, const Mix& mix) {
    std::shared_ptr<const Pcm> pcm;
    if (!info.syncStop) {
        pcm = Decoded(soundId);
        if (!pcm)
            return;
        OpenOutput();
    }
    std::lock_guard lock(mutex_);
    mixer_.Play(soundId, std::move(pcm), info, channel, {mix.ll, mix.lr, mix.rr, mix.rl});
}

void SoundPlayer::DefineScriptSound(const swf::DefineSound& sound) {
    decoded_.erase(sound.id);
    definitions_.insert_or_assign(sound.id, sound);
}

void SoundPlayer::StartChannel(uint64_t channel, uint16_t soundId, uint32_t inPoint44,
                               uint32_t loops, const Mix& mix) {
    std::shared_ptr<const Pcm> pcm = Decoded(soundId);
    if (!pcm)
        return;
    OpenOutput();
    std::lock_guard lock(mutex_);
    // Points are counted in 44 kHz samples, which is the output rate.
    mixer_.PlayChannel(channel, soundId, std::move(pcm), inPoint44, loops,
                       {mix.ll, mix.lr, mix.rr, mix.rl});
}

void SoundPlayer::StopChannel(uint64_t channel) {
    std::lock_guard lock(mutex_);
    mixer_.StopChannel(channel);
}

void SoundPlayer::SetChannelMix(uint64_t channel, const Mix& mix) {
    std::lock_guard lock(mutex_);
    mixer_.SetChannelMix(channel, {mix.ll, mix.lr, mix.rr, mix.rl});
}

int64_t SoundPlayer::ChannelHeard44(uint64_t channel) const {
    if (output_->IsNull())
        return -1;
    // The output's lock is taken alone: its thread holds it while it pulls from the mixer.
    const int64_t unheard = output_->LatencyFrames();
    int64_t position;
    {
        std::lock_guard lock(mutex_);
        position = mixer_.ChannelPosition(channel);
    }
    return position < 0 ? -1 : std::max<int64_t>(0, position - unheard);
}

void SoundPlayer::StopAllSounds() {
    std::lock_guard lock(mutex_);
    mixer_.StopAll();
    for (auto& [id, stream] : streams_)
        stream.restart = true;
}

void SoundPlayer::StreamHead(uint64_t timelineId, const swf::SoundStreamHead& head) {
    // The same head met again (a looping timeline passing its first frame) changes nothing.
    if (auto it = streams_.find(timelineId); it != streams_.end()) {
        const auto& old = it->second.head;
        if (old.format == head.format && old.rate == head.rate && old.is16Bit == head.is16Bit &&
            old.stereo == head.stereo)
            return;
    }
    OpenOutput();
    Stream stream;
    stream.head = head;
    std::string error;
    SourceFormat format{head.format, head.rate, head.is16Bit, head.stereo};
    stream.decoder = SoundDecoder::Create(format, error);
    if (!stream.decoder)
        core::ReportUnsupported("stream sound: " + error);
    streams_[timelineId] = std::move(stream);
    std::lock_guard lock(mutex_);
    mixer_.StreamClear(timelineId);
}

void SoundPlayer::StreamRestart(uint64_t timelineId) {
    auto it = streams_.find(timelineId);
    if (it == streams_.end())
        return;
    it->second.restart = true;
    std::lock_guard lock(mutex_);
    mixer_.StreamClear(timelineId);
}

void SoundPlayer::StreamBlock(uint64_t timelineId, uint32_t frame, std::span<const uint8_t> data) {
    auto it = streams_.find(timelineId);
    if (it == streams_.end() || !it->second.decoder)
        return;
    Stream& stream = it->second;
    if (timelineId == 0)
        rootFed_ = true;
    // Going back without a restart is the movie looping: the decoder starts afresh but what
    // is queued plays out, so the loop is heard without a cut. A forward gap is silence.
    bool looped = !stream.restart && frame <= stream.lastFrame;

    const int rate = SourceFormat{stream.head.format, stream.head.rate}.Rate();
    int64_t seek = 0;
    if (stream.head.format == kMp3) {
        // SampleCount, then SeekSamples: where this frame's sound starts in the block.
        if (data.size() < 4)
            return;
        seek = static_cast<int16_t>(data[2] | (data[3] << 8));
        data = data.subspan(4);
    }
    if (stream.restart || looped) {
        stream.decoder->Reset();
        stream.skipFrames = seek > 0 ? ToOutputFrames(seek, rate) : 0;
        if (stream.restart) {
            std::lock_guard lock(mutex_);
            mixer_.StreamClear(timelineId);
        }
        stream.restart = false;
    }
    stream.lastFrame = frame;

    scratch_.clear();
    stream.decoder->Decode(data, scratch_);
    size_t skip = std::min(scratch_.size() / 2, static_cast<size_t>(stream.skipFrames));
    stream.skipFrames -= static_cast<int64_t>(skip);
    if (skip)
        scratch_.erase(scratch_.begin(), scratch_.begin() + static_cast<ptrdiff_t>(2 * skip));

    std::lock_guard lock(mutex_);
    mixer_.StreamPush(timelineId, scratch_);
    size_t queued = mixer_.StreamQueuedFrames(timelineId);
    if (queued > kMaxStreamQueueFrames)
        mixer_.StreamDrop(timelineId, queued - kMaxStreamQueueFrames);
}

int SoundPlayer::StreamFramesAhead() const {
    const bool fed = std::exchange(rootFed_, false);
    auto it = streams_.find(0);
    if (!fed || it == streams_.end() || it->second.restart || output_->IsNull())
        return 0;
    size_t queued;
    {
        std::lock_guard lock(mutex_);
        queued = mixer_.StreamQueuedFrames(0);
    }
    return FramesAhead(queued, kOutputRate / frameRate_, prebufferFrames_);
}

// Blocks arrive one a frame as the picture moves on and the output drains the queue at the
// sound's own pace: a queue shorter than it should be means frames came late.
int SoundPlayer::FramesAhead(size_t queued, double samplesPerFrame, size_t prebufferFrames) {
    if (samplesPerFrame <= 0)
        return 0;
    const auto queuedFrames = static_cast<int64_t>(static_cast<double>(queued) / samplesPerFrame);
    const int64_t ahead = static_cast<int64_t>(prebufferFrames) - 1 - queuedFrames;
    return static_cast<int>(std::clamp<int64_t>(ahead, -1000, 1000));
}

} // namespace media
