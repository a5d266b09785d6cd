#pragma once
// FLV files, as NetStream plays them: the header, then tags of audio, video and script data,
// each with its time. Bytes may arrive in parts: the readers take only complete tags.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace swf {

namespace FlvTagType {
enum : uint8_t { Audio = 8, Video = 9, Script = 18 };
}

struct FlvHeader {
    uint8_t version = 0;
    bool hasAudio = false, hasVideo = false;
    uint32_t dataOffset = 9; // where the first tag's size field starts
};

// One tag: its type, time and where its data lies in the file.
struct FlvTag {
    uint8_t type = 0;
    uint32_t timeMs = 0;
    size_t offset = 0; // of the data, within the file
    uint32_t size = 0;
};

// Needs the first 9 bytes; false with a reason when they are not an FLV header.
bool ReadFlvHeader(std::span<const uint8_t> file, FlvHeader& out, std::string& error);
// The complete tags from `pos` (a tag start, or the header's end) on; `pos` moves past them.
// False when the data is damaged there (a tag that cannot be): nothing past it is read.
bool ReadFlvTags(std::span<const uint8_t> file, size_t& pos, std::vector<FlvTag>& out);

namespace FlvFrameType {
enum : uint8_t { Key = 1, Inter = 2, Disposable = 3, GeneratedKey = 4, Command = 5 };
}

struct FlvVideo {
    uint8_t frameType = 0;
    uint8_t codec = 0;           // VideoCodec
    uint8_t adjustment = 0;      // VP6: the right and bottom pixels to crop (4 bits each)
    uint8_t avcPacketType = 0;   // H.264: 0 configuration, 1 pictures, 2 end of sequence
    int32_t compositionMs = 0;   // H.264
    std::span<const uint8_t> data; // what the codec decodes
};
bool DecodeFlvVideo(std::span<const uint8_t> tagData, FlvVideo& out);

struct FlvAudio {
    uint8_t format = 0; // as DefineSound's, 10 AAC, 11 Speex
    uint8_t rate = 0;   // 0 5.5 kHz, 1 11 kHz, 2 22 kHz, 3 44 kHz
    bool is16Bit = false, stereo = false;
    uint8_t aacPacketType = 0; // AAC: 0 configuration, 1 frames
    std::span<const uint8_t> data;
};
bool DecodeFlvAudio(std::span<const uint8_t> tagData, FlvAudio& out);

} // namespace swf
