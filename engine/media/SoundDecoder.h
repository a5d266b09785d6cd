#pragma once
// Turns the encoded samples of a movie's sounds into 16-bit stereo PCM at the output rate:
// uncompressed samples directly, ADPCM, MP3, Nellymoser, Speex and AAC through libavcodec, every
// rate through libswresample. One decoder follows one sound, fed whole or block by block.

#include "engine/swf/Records.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace media {

constexpr int kOutputRate = 44100;
using Pcm = std::vector<int16_t>; // interleaved left, right at kOutputRate

// Codes as in DefineSound and SoundStreamHead.
enum SoundFormat : uint8_t {
    kUncompressedNative = 0,
    kAdpcm = 1,
    kMp3 = 2,
    kUncompressedLittleEndian = 3,
    kNellymoser16k = 4,
    kNellymoser8k = 5,
    kNellymoser = 6,
    kAac = 10, // FLV files only
    kSpeex = 11,
};

struct SourceFormat {
    uint8_t format = 0;
    uint8_t rateCode = 0; // 0 5.5 kHz, 1 11 kHz, 2 22 kHz, 3 44 kHz
    bool is16Bit = true;
    bool stereo = false;

    int Rate() const; // in Hz, what the codec really runs at
};

class SoundDecoder {
public:
    // Null with a reason for a format this build cannot decode. `config` is the codec's
    // configuration where it has one (AAC's AudioSpecificConfig).
    static std::unique_ptr<SoundDecoder> Create(const SourceFormat& format, std::string& error,
                                                std::span<const uint8_t> config = {});
    virtual ~SoundDecoder() = default;

    // Decodes a piece and appends what it gives to `out`. False when the piece was damaged;
    // what could be decoded is kept and the next piece decodes on its own.
    virtual bool Decode(std::span<const uint8_t> data, Pcm& out) = 0;
    // The end of the sound: what the codec and the resampler still hold.
    virtual void Flush(Pcm& out) = 0;
    // A jump: forget what was held, the next piece starts afresh.
    virtual void Reset() = 0;
};

// An event sound, decoded whole: MP3's leading seek samples skipped and the result cut to
// the sample count the tag declares. False with a reason when nothing could be decoded.
bool DecodeEventSound(const swf::DefineSound& sound, Pcm& out, std::string& error);

// Source samples at `rate` as frames at the output rate (for seek samples and sample counts).
int64_t ToOutputFrames(int64_t samples, int rate);

} // namespace media
