// The movie's sound: definitions, the decoded cache, stream blocks into the mixer, and the
// position of the stream sound against the frames.

#include "engine/media/SoundPlayer.h"

#include "engine/core/Unsupported.h"

#include <algorithm>
#include <cmath>

namespace media {

SoundPlayer::SoundPlayer(double frameRate, Output output)
    : frameRate_(frameRate > 0 ? frameRate : 12.0) {
    if (output == Output::Server)
        output_ = SoundOutput::Open([this](int16_t* out, size_t frames) { Render(out, frames); },
                                    outputError_);
    else
        output_ = SoundOutput::OpenNull();
}

SoundPlayer::~SoundPlayer() { output_.reset(); }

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
    std::shared_ptr<const Pcm> pcm;
    if (!info.syncStop) {
        pcm = Decoded(soundId);
        if (!pcm)
            return;
    }
    std::lock_guard lock(mutex_);
    mixer_.Play(soundId, std::move(pcm), info);
}

void SoundPlayer::StopAllSounds() {
    std::lock_guard lock(mutex_);
    mixer_.StopAll();
    for (auto& [id, stream] : streams_)
        stream.restart = true;
}

void SoundPlayer::StreamHead(uint64_t timelineId, const swf::SoundStreamHead& head) {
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

void SoundPlayer::StreamBlock(uint64_t timelineId, uint32_t frame,
                              std::span<const uint8_t> data) {
    auto it = streams_.find(timelineId);
    if (it == streams_.end() || !it->second.decoder)
        return;
    Stream& stream = it->second;
    // Going back means a jump the caller did not announce; a forward gap is silence.
    if (!stream.restart && frame <= stream.lastFrame && frame != 0)
        stream.restart = true;
    if (!stream.restart && frame == 0 && stream.lastFrame != 0)
        stream.restart = true;

    const int rate = SourceFormat{stream.head.format, stream.head.rate}.Rate();
    int64_t seek = 0;
    if (stream.head.format == kMp3) {
        // SampleCount, then SeekSamples: where this frame's sound starts in the block.
        if (data.size() < 4)
            return;
        seek = static_cast<int16_t>(data[2] | (data[3] << 8));
        data = data.subspan(4);
    }
    if (stream.restart) {
        stream.decoder->Reset();
        stream.restart = false;
        stream.startFrame = frame;
        stream.skipFrames = seek > 0 ? ToOutputFrames(seek, rate) : 0;
        std::lock_guard lock(mutex_);
        mixer_.StreamClear(timelineId);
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
    auto it = streams_.find(0);
    if (it == streams_.end() || it->second.restart || output_->IsNull())
        return 0;
    const Stream& stream = it->second;
    int64_t played;
    {
        std::lock_guard lock(mutex_);
        played = mixer_.StreamPlayedFrames(0);
    }
    const int64_t heard = std::max<int64_t>(0, played - output_->LatencyFrames());
    const double perFrame = kOutputRate / frameRate_;
    const auto soundFrame =
        static_cast<int64_t>(stream.startFrame) + static_cast<int64_t>(heard / perFrame);
    return static_cast<int>(std::clamp<int64_t>(soundFrame - stream.lastFrame, -1000, 1000));
}

} // namespace media
