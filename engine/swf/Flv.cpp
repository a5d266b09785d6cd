/*
 * Reads FLV data in three steps. ReadFlvHeader checks the 9-byte header and gives the offset of
 * the tags. ReadFlvTags walks the complete tags from there and records the type, time and data
 * location of each audio, video or script tag. DecodeFlvVideo or DecodeFlvAudio then parse the
 * leading bytes of one tag's data, leaving the payload as a span into it. The caller keeps pos
 * between calls, and it stops at the first incomplete tag, so ReadFlvTags can be called again as
 * bytes arrive.
 */
#include "engine/swf/Flv.h"

namespace swf {

namespace {

uint32_t Be24(const uint8_t* p) {
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}
uint32_t Be32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | Be24(p + 1);
}

constexpr uint32_t kMaxTagSize = 16 * 1024 * 1024; // what the 24-bit size field allows

} // namespace

bool ReadFlvHeader(std::span<const uint8_t> file, FlvHeader& out, std::string& error) {
    out = FlvHeader{};
    if (file.size() < 9 || file[0] != 'F' || file[1] != 'L' || file[2] != 'V') {
        error = "not an FLV file";
        return false;
    }
    out.version = file[3];
    out.hasAudio = file[4] & 0x04;
    out.hasVideo = file[4] & 0x01;
    // Multi-byte fields are big-endian. An offset below 9 would point into the header itself.
    out.dataOffset = Be32(&file[5]);
    if (out.dataOffset < 9) {
        error = "damaged FLV header";
        return false;
    }
    return true;
}

bool ReadFlvTags(std::span<const uint8_t> file, size_t& pos, std::vector<FlvTag>& out) {
    // Each tag follows the 4-byte size of the one before it.
    while (pos + 4 + 11 <= file.size()) {
        // pos sits at the previous tag's 4-byte size field, and the 11-byte tag header follows it.
        // From pos 9 with a size of 100, the data starts at 24 and the next tag at 124.
        const uint8_t* h = &file[pos + 4];
        const uint8_t type = h[0] & 0x1F; // the upper bits mark filtered (encrypted) tags
        const uint32_t size = Be24(h + 1);
        if (size > kMaxTagSize)
            return false;
        const size_t end = pos + 4 + 11 + size_t(size);
        // pos stays at this tag, so a later call with more bytes reads it from the start.
        if (end > file.size())
            break; // not all here yet
        if (!(h[0] & 0x20) && (type == FlvTagType::Audio || type == FlvTagType::Video ||
                              type == FlvTagType::Script)) {
            FlvTag tag;
            tag.type = type;
            // The 24-bit time takes one extra byte as its top 8 bits: 0x000010 with 0x01 gives
            // 0x01000010.
            tag.timeMs = Be24(h + 4) | uint32_t(h[7]) << 24;
            tag.offset = pos + 4 + 11;
            tag.size = size;
            out.push_back(tag);
        }
        pos = end;
    }
    return true;
}

bool DecodeFlvVideo(std::span<const uint8_t> d, FlvVideo& out) {
    out = FlvVideo{};
    if (d.empty())
        return false;
    out.frameType = d[0] >> 4;
    out.codec = d[0] & 15;
    size_t at = 1;
    switch (out.codec) {
    case 4: // VP6
    case 5: // VP6 with alpha
        if (d.size() < 2)
            return false;
        out.adjustment = d[1];
        at = 2;
        break;
    case 7: // H.264
        if (d.size() < 5)
            return false;
        out.avcPacketType = d[1];
        // Shifting left and then right by 8 sign-extends the 24-bit value, so 0xFFFFFF gives -1.
        out.compositionMs = int32_t(Be24(&d[2]) << 8) >> 8;
        at = 5;
        break;
    default:
        break;
    }
    out.data = d.subspan(at);
    return true;
}

bool DecodeFlvAudio(std::span<const uint8_t> d, FlvAudio& out) {
    out = FlvAudio{};
    if (d.empty())
        return false;
    out.format = d[0] >> 4;
    out.rate = (d[0] >> 2) & 3;
    out.is16Bit = d[0] & 2;
    out.stereo = d[0] & 1;
    size_t at = 1;
    if (out.format == 10) {
        if (d.size() < 2)
            return false;
        out.aacPacketType = d[1];
        at = 2;
    }
    out.data = d.subspan(at);
    return true;
}

} // namespace swf
