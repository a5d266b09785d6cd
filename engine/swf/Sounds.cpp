// Sound tags: event sounds, their start and button sounds, and stream heads. The sample
// data stays encoded for the media layer.

#include "engine/swf/Decode.h"
#include "engine/swf/Reader.h"

namespace swf {

namespace {

// The low four flag bits choose which optional fields follow, in this order: in point, out point,
// loop count and envelope. Each envelope point takes 8 bytes, and a point cut short is dropped.
// Failure is not returned; the callers check r.Ok().
SoundInfo ReadSoundInfo(ByteReader& r) {
    SoundInfo info;
    uint8_t flags = r.U8();
    info.syncStop = flags & 0x20;
    info.syncNoMultiple = flags & 0x10;
    if (flags & 0x01)
        info.inPoint = r.U32();
    if (flags & 0x02)
        info.outPoint = r.U32();
    if (flags & 0x04)
        info.loopCount = r.U16();
    if (flags & 0x08) {
        unsigned points = r.U8();
        for (unsigned i = 0; i < points && r.Ok(); ++i) {
            SoundEnvelopePoint p;
            p.position44 = r.U32();
            p.leftLevel = r.U16();
            p.rightLevel = r.U16();
            if (r.Ok())
                info.envelope.push_back(p);
        }
    }
    return info;
}

} // namespace

bool DecodeSound(const Tag& tag, DefineSound& out) {
    out = DefineSound{};
    if (tag.code != TagCode::DefineSound)
        return false;
    ByteReader r(tag.body);
    out.id = r.U16();
    uint8_t flags = r.U8();
    // For example, a flag byte of 0x2F gives format 2, rate 3, 16-bit and stereo.
    out.format = flags >> 4;
    out.rate = (flags >> 2) & 3;
    out.is16Bit = flags & 0x02;
    out.stereo = flags & 0x01;
    out.sampleCount = r.U32();
    // Everything after the sample count is the encoded sound data. It is copied into out.data.
    auto data = r.Rest();
    out.data.assign(data.begin(), data.end());
    return r.Ok();
}

bool DecodeStartSound(const Tag& tag, StartSound& out) {
    out = StartSound{};
    ByteReader r(tag.body);
    // StartSound names the sound by id and StartSound2 by class name. The same sound info follows
    // in both.
    if (tag.code == TagCode::StartSound)
        out.soundId = r.U16();
    else if (tag.code == TagCode::StartSound2)
        out.className = r.String();
    else
        return false;
    out.info = ReadSoundInfo(r);
    return r.Ok();
}

bool DecodeButtonSound(const Tag& tag, DefineButtonSound& out) {
    out = DefineButtonSound{};
    if (tag.code != TagCode::DefineButtonSound)
        return false;
    ByteReader r(tag.body);
    out.buttonId = r.U16();
    // The four transitions are read in this fixed order. A sound id of 0 has no sound info after
    // it.
    for (auto* entry :
         {&out.overUpToIdle, &out.idleToOverUp, &out.overUpToOverDown, &out.overDownToOverUp}) {
        entry->soundId = r.U16();
        if (entry->soundId != 0)
            entry->info = ReadSoundInfo(r);
    }
    return r.Ok();
}

bool DecodeSoundStreamHead(const Tag& tag, SoundStreamHead& out) {
    // Both bytes use the same bit layout as DefineSound's flags. The playback byte's top four bits
    // are ignored.
    out = SoundStreamHead{};
    if (tag.code != TagCode::SoundStreamHead && tag.code != TagCode::SoundStreamHead2)
        return false;
    ByteReader r(tag.body);
    uint8_t playback = r.U8();
    out.playbackRate = (playback >> 2) & 3;
    out.playbackIs16Bit = playback & 0x02;
    out.playbackStereo = playback & 0x01;
    uint8_t stream = r.U8();
    out.format = stream >> 4;
    out.rate = (stream >> 2) & 3;
    out.is16Bit = stream & 0x02;
    out.stereo = stream & 0x01;
    out.samplesPerFrame = r.U16();
    // Once the 4-byte head has been read, the result is true even if no latency seek follows.
    if (r.Failed())
        return false;
    // MP3 heads carry a latency seek; some writers leave it out.
    if (out.format == 2 && r.Remaining() >= 2)
        out.latencySeek = r.S16();
    return true;
}

} // namespace swf
