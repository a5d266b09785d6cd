// The Sound class: library sounds attached by linkage name and MP3 files loaded beside the
// movie, played through the movie's sound sink, each start a channel of its own. Volume and
// pan belong to the owner clip (every Sound of a clip shares them; a Sound without a target
// owns the whole movie) and multiply down the clips that hold it. Playing time follows the
// movie's clock, so that onSoundComplete comes at the same tick with or without a speaker.

#include "engine/core/Loading.h"
#include "engine/core/Movie.h"
#include "engine/core/Unsupported.h"
#include "engine/core/avm1/Runtime.h"

#include <algorithm>
#include <cmath>

namespace core::avm1 {

namespace {

// Flags for Sound's prototype methods and for the target property set by the constructor.
constexpr uint8_t kFixed = PropFlag::DontEnum | PropFlag::DontDelete | PropFlag::ReadOnly;
// Volume, then the four channel weights, in percent.
using Transform = std::array<double, 5>;
// Volume 100, ll 100, lr 0, rr 100, rl 0: each side heard fully, nothing crossing over.
constexpr Transform kIdentity{100, 100, 0, 100, 0};
constexpr uint32_t kMaxLoops = 1000000;

// Host data of a Sound object. Transforms live in rt.soundTransforms by owner, not here, so Sounds
// of the same clip share them.
struct SoundState : HostData {
    // badTarget marks a constructor argument that was neither a clip nor a string; OwnerOf then
    // yields nullopt and the object controls nothing.
    bool hasTarget = false, badTarget = false;
    std::string targetPath; // resolved at each use: a renamed clip is no longer the owner
    // Mutable because OwnerOf updates it through a const reference each time the path resolves.
    mutable uint64_t targetId = 0; // the clip last found there, which owns on while it unloads
    uint16_t soundId = 0;   // attached or loaded; 0 none
    double durationMs = 0;
    bool attached = false; // a sound is there (duration and position answer)
    bool loading = false;
    bool streaming = false;
    // Counts start calls made while an event sound loads; SoundArrived replays that many starts.
    int startsWhileLoading = 0;
    size_t bytesLoaded = 0, bytesTotal = 0;
    // getBytesLoaded and getBytesTotal answer only when set; loadSound sets it and attachSound
    // clears it.
    bool hasBytes = false;
    // Each start plays on while the next begins; the position is the latest one's.
    struct Playing {
        // A fresh number from rt.lastSoundChannel, used to stop or remix this start alone in the
        // sink.
        uint64_t channel = 0;
        // Both in milliseconds of rt.Clock(), which TickSounds compares against to find the end.
        double startClock = 0, offsetMs = 0;
        uint32_t loops = 1;
        // InstanceId of the owning clip at start time, 0 for the whole movie; MixOf walks up from
        // it.
        uint64_t ownerKey = 0;
        // The mix last sent to the sink; TickSounds resends only when the recomputed one differs.
        SoundSink::Mix mix;
    };
    std::vector<Playing> playing;
    // Set by Start to the offset and by TickSounds from the latest start; getPosition floors it.
    double positionMs = 0;
};

SoundState* StateOf(const Value& self) {
    Object* o = self.Obj();
    return o ? dynamic_cast<SoundState*>(o->host.get()) : nullptr;
}

// Flash truncates to a 32-bit integer, and what does not fit (NaN too) becomes the lowest.
double Percent(Runtime& rt, const Value& v) {
    // E.g. 50.7 gives 50, -3.9 gives -3, NaN or 3e9 give -2147483648, and a missing argument gives
    // 0.
    if (v.IsUndefined())
        return 0;
    const double n = rt.ToNumber(v);
    if (!(n > -2147483649.0 && n < 2147483648.0))
        return -2147483648.0;
    return std::trunc(n);
}

// The clip whose sounds this object controls: null for the whole movie; nullopt when the
// target is gone.
std::optional<Timeline*> OwnerOf(Runtime& rt, const SoundState& s) {
    // No target means the whole movie, shown as a null owner with a value.
    if (!s.hasTarget)
        return nullptr;
    if (s.badTarget)
        return std::nullopt;
    // The path is resolved from the root at each use, and the clip found is remembered for the
    // unload case below.
    if (Timeline* t = rt.ResolvePath(rt.RootTimeline(), s.targetPath)) {
        s.targetId = t->InstanceId();
        return t;
    }
    // A removed clip that waits for its onUnload handler keeps its sounds.
    if (Timeline* t = s.targetId ? rt.GetMovie().TimelineById(s.targetId) : nullptr;
        t && t->Removed() && t->RemovedDepth() != 0)
        return t;
    return std::nullopt;
}

// With create false a missing owner entry reads as kIdentity without adding one. With create true
// an entry copied from kIdentity is inserted. A gone target yields null, so getters return
// undefined and setters do nothing.
Transform* TransformOf(Runtime& rt, const SoundState& s, bool create) {
    auto owner = OwnerOf(rt, s);
    if (!owner)
        return nullptr;
    uint64_t key = *owner ? (*owner)->InstanceId() : 0;
    auto it = rt.soundTransforms.find(key);
    if (it == rt.soundTransforms.end()) {
        if (!create)
            return const_cast<Transform*>(&kIdentity);
        it = rt.soundTransforms.emplace(key, kIdentity).first;
    }
    return &it->second;
}

// The mix heard: the owner's transform, its parents', and the whole movie's, multiplied.
SoundSink::Mix MixOf(Runtime& rt, uint64_t ownerKey) {
    // Each level scales its four weights by its volume and multiplies them into the mix so far.
    // With identity weights, volume 50 on the clip and 80 on the movie scale every weight of the
    // starting mix by 0.5 and then 0.8, i.e. 0.4.
    SoundSink::Mix mix;
    auto apply = [&](uint64_t key) {
        auto it = rt.soundTransforms.find(key);
        if (it == rt.soundTransforms.end())
            return;
        const Transform& t = it->second;
        const double v = t[0] / 100;
        SoundSink::Mix m{t[1] / 100 * v, t[2] / 100 * v, t[3] / 100 * v, t[4] / 100 * v};
        // Left out = ll * left + lr * right, right out = rr * right + rl * left.
        SoundSink::Mix out;
        out.ll = m.ll * mix.ll + m.lr * mix.rl;
        out.lr = m.ll * mix.lr + m.lr * mix.rr;
        out.rr = m.rr * mix.rr + m.rl * mix.lr;
        out.rl = m.rr * mix.rl + m.rl * mix.ll;
        mix = out;
    };
    Timeline* t = ownerKey ? rt.GetMovie().TimelineById(ownerKey) : nullptr;
    // Walks at most 64 levels from the owner upward; levels with no transform entry leave the mix
    // unchanged.
    for (int guard = 0; t && guard < 64; ++guard, t = t->Parent())
        apply(t->InstanceId());
    // The whole movie's transform, key 0, is applied last, after all clips.
    apply(0);
    return mix;
}

void Track(Runtime& rt, Object* o) {
    // Each object is listed once; TickSounds only advances objects in this list.
    if (std::find(rt.activeSounds.begin(), rt.activeSounds.end(), o) == rt.activeSounds.end())
        rt.activeSounds.push_back(o);
}

// A script throw from the handler is swallowed; an abort is reported instead of escaping into the
// caller's tick.
void CallHandler(Runtime& rt, Object* o, const char* name, std::vector<Value> args = {}) {
    try {
        rt.CallMethod(Value(o), name, args);
    } catch (const ScriptThrow&) {
    } catch (const ScriptAbort& abort) {
        rt.ReportError(abort.reason);
    }
}

// duration and position appear on the object once it has a sound, unless a script set
// both first.
void DefineTimes(Runtime& rt, Object* o) {
    // If both names already exist nothing is redefined. Otherwise each is replaced by an accessor
    // that calls getDuration or getPosition through the object, so a script's own versions of
    // those methods answer. Writes do nothing.
    if (o->Find("duration", rt.Caseless()) && o->Find("position", rt.Caseless()))
        return;
    for (const char* name : {"duration", "position"}) {
        o->Remove(name, false);
        bool isDuration = name[0] == 'd';
        rt.DefineAccessor(
            o, name,
            [isDuration](Runtime& rt, const Value& self, Args) -> Value {
                return rt.CallMethod(self, isDuration ? "getDuration" : "getPosition", {});
            },
            [](Runtime&, const Value&, Args) -> Value { return Value(); });
        if (Property* p = o->Find(name, rt.Caseless()))
            p->flags |= PropFlag::DontEnum;
    }
}

// Only this object's own channels stop; other Sounds sharing the owner play on.
void StopPlaying(Runtime& rt, SoundState& s) {
    for (const auto& p : s.playing)
        rt.GetMovie().Sound().StopChannel(p.channel);
    s.playing.clear();
}

constexpr size_t kMaxPlayingPerSound = 32; // as many as the mixer hears at once

void Start(Runtime& rt, Object* o, SoundState& s, double offsetSeconds, uint32_t loops) {
    auto owner = OwnerOf(rt, s);
    // Nothing plays without a sound or while the target cannot be resolved.
    if (!s.soundId || !owner)
        return;
    // At 32 starts the oldest is stopped to make room, so the newest always plays.
    if (s.playing.size() >= kMaxPlayingPerSound) {
        rt.GetMovie().Sound().StopChannel(s.playing.front().channel);
        s.playing.erase(s.playing.begin());
    }
    SoundState::Playing& p = s.playing.emplace_back();
    p.ownerKey = *owner ? (*owner)->InstanceId() : 0;
    p.channel = ++rt.lastSoundChannel;
    // The offset is kept within the sound, e.g. -1 s gives 0 and 99 s on a 3000 ms sound gives
    // 3000.
    p.offsetMs = std::clamp(offsetSeconds * 1000, 0.0, s.durationMs);
    p.loops = std::clamp<uint32_t>(loops, 1, kMaxLoops);
    p.startClock = rt.Clock();
    p.mix = MixOf(rt, p.ownerKey);
    s.positionMs = p.offsetMs;
    rt.GetMovie().Sound().StartChannel(p.channel, s.soundId,
                                       static_cast<uint32_t>(p.offsetMs * 44.1), p.loops, p.mix);
    Track(rt, o);
}

// ---- MP3 files (loadSound) ----

struct Mp3Facts {
    int rate = 0;
    bool stereo = false;
    uint64_t samples = 0;
};

// The size bytes carry 7 bits each: 0,0,2,1 give 2*128+1 = 257, plus the 10-byte header, plus 10
// more when flag bit 0x10 is set. The total is capped at the buffer size.
size_t Id3Size(std::span<const uint8_t> b) {
    if (b.size() < 10 || b[0] != 'I' || b[1] != 'D' || b[2] != '3')
        return 0;
    size_t size = (size_t(b[6] & 0x7f) << 21) | (size_t(b[7] & 0x7f) << 14) |
                  (size_t(b[8] & 0x7f) << 7) | size_t(b[9] & 0x7f);
    return std::min(b.size(), size + 10 + ((b[5] & 0x10) ? 10 : 0));
}

// Walks the frame headers: the rate of the first frame and the samples of all.
Mp3Facts ReadMp3(std::span<const uint8_t> b) {
    static constexpr int kBitrates[2][16] = {
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}};
    static constexpr int kRates[3] = {44100, 48000, 32000};
    Mp3Facts facts;
    size_t at = Id3Size(b);
    while (at + 4 <= b.size()) {
        // Bytes are skipped one at a time until a sync (0xFF then the top three bits set) begins a
        // header.
        if (b[at] != 0xff || (b[at + 1] & 0xe0) != 0xe0) {
            ++at;
            continue;
        }
        const int version = (b[at + 1] >> 3) & 3; // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
        const int layer = (b[at + 1] >> 1) & 3;   // 1: layer III
        const int bitrateIndex = b[at + 2] >> 4;
        const int rateIndex = (b[at + 2] >> 2) & 3;
        // Headers with the reserved version, a layer other than III, a free or invalid bitrate
        // index, or the reserved rate index are treated as noise.
        if (version == 1 || layer != 1 || bitrateIndex == 0 || bitrateIndex == 15 ||
            rateIndex == 3) {
            ++at;
            continue;
        }
        const bool mpeg1 = version == 3;
        // Rate index 0 gives 44100 for MPEG-1, 22050 for MPEG-2 and 11025 for MPEG-2.5.
        const int rate = kRates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
        const int bitrate = kBitrates[mpeg1 ? 0 : 1][bitrateIndex] * 1000;
        const int padding = (b[at + 2] >> 1) & 1;
        // E.g. MPEG-1 at 128 kbps and 44100 Hz without padding: 144*128000/44100 = 417 bytes.
        const size_t length = (mpeg1 ? 144 : 72) * size_t(bitrate) / rate + padding;
        if (!facts.rate) {
            facts.rate = rate;
            facts.stereo = (b[at + 3] >> 6) != 3;
        }
        // 1152 samples per MPEG-1 layer III frame, 576 for the others.
        facts.samples += mpeg1 ? 1152 : 576;
        // At least 4 bytes are stepped, so the loop always advances.
        at += std::max<size_t>(length, 4);
    }
    return facts;
}

// The ID3 fields Flash names (version 2 frames, else the version 1 tail).
std::vector<std::pair<std::string, std::string>> ReadId3(std::span<const uint8_t> b) {
    std::vector<std::pair<std::string, std::string>> out;
    const size_t end = Id3Size(b);
    // Version 2 frames are read only for tag versions 3 and up. Otherwise the version 1 tail below
    // is tried.
    if (end >= 10 && b[3] >= 3) {
        size_t at = 10;
        // The walk stops at a frame id not starting with an uppercase letter, which ends the
        // frames before padding.
        while (at + 10 <= end && b[at] >= 'A' && b[at] <= 'Z') {
            std::string id(b.begin() + at, b.begin() + at + 4);
            // Version 4 frame sizes use 7 bits per byte like the tag size; version 3 uses plain
            // big-endian 32-bit.
            size_t size = b[3] == 4 ? (size_t(b[at + 4] & 0x7f) << 21) |
                                          (size_t(b[at + 5] & 0x7f) << 14) |
                                          (size_t(b[at + 6] & 0x7f) << 7) | size_t(b[at + 7] & 0x7f)
                                    : (size_t(b[at + 4]) << 24) | (size_t(b[at + 5]) << 16) |
                                          (size_t(b[at + 6]) << 8) | size_t(b[at + 7]);
            at += 10;
            // A frame running past the tag ends the walk; the frames before it are kept.
            if (size > end - at)
                break;
            // Only text frames (id starting with 'T') longer than one byte are kept, at most 64.
            // The first byte, the encoding, is skipped.
            if (id[0] == 'T' && size > 1 && out.size() < 64) {
                // Latin-1 and UTF-8 texts are kept; UTF-16 ones lose their zero bytes.
                std::string text;
                for (size_t i = at + 1; i < at + size; ++i)
                    if (b[i])
                        text += char(b[i]);
                out.emplace_back(id, text);
            }
            at += size;
        }
    } else if (b.size() >= 128 && b[b.size() - 128] == 'T' && b[b.size() - 127] == 'A' &&
               b[b.size() - 126] == 'G') {
        // A fixed-width field of the 128-byte tail, cut at its first zero byte and trimmed of
        // trailing spaces.
        auto field = [&](size_t from, size_t n) {
            std::string s(b.begin() + b.size() - 128 + from, b.begin() + b.size() - 128 + from + n);
            s.erase(std::find(s.begin(), s.end(), '\0'), s.end());
            while (!s.empty() && s.back() == ' ')
                s.pop_back();
            return s;
        };
        out = {{"songname", field(3, 30)}, {"artist", field(33, 30)}, {"album", field(63, 30)},
               {"year", field(93, 4)}, {"comment", field(97, 30)}};
    }
    static const std::pair<const char*, const char*> kNames[] = {
        {"TIT2", "songname"}, {"TPE1", "artist"}, {"TALB", "album"}, {"TYER", "year"},
        {"TCON", "genre"},    {"TRCK", "track"},  {"COMM", "comment"}};
    // Known frame ids become the names Flash uses; other ids stay as their four letters.
    for (auto& [id, text] : out)
        for (auto [frame, name] : kNames)
            if (id == frame)
                id = name;
    return out;
}

} // namespace

void SoundArrived(Runtime& rt, Object* o, const FetchResponse& response) {
    SoundState* s = o ? dynamic_cast<SoundState*>(o->host.get()) : nullptr;
    // A response for an object no longer loading is dropped, e.g. after attachSound cleared
    // loading.
    if (!s || !s->loading)
        return;
    s->loading = false;
    // Taken and reset before any handler runs, so a start from onLoad plays at once rather than
    // being counted.
    const int starts = std::exchange(s->startsWhileLoading, 0);
    Mp3Facts facts;
    if (response.ok)
        facts = ReadMp3(response.bytes);
    // On failure onLoad(false) runs, soundId stays 0, and the byte counts stay 0.
    if (!response.ok || !facts.rate || !facts.samples) {
        CallHandler(rt, o, "onLoad", {Value(false)});
        return;
    }
    s->bytesLoaded = s->bytesTotal = response.bytes.size();
    s->hasBytes = true;

    auto id3 = ReadId3(response.bytes);
    // onID3 runs before onLoad, and only when some tag field was found.
    if (!id3.empty()) {
        Object* tags = rt.NewObject();
        for (const auto& [name, text] : id3)
            rt.SetMember(Value(tags), name, Value(text));
        rt.SetMember(Value(o), "id3", Value(tags));
        CallHandler(rt, o, "onID3");
    }

    // The file as an MP3 DefineSound: the rate code nearest below, the count at that rate.
    swf::DefineSound sound;
    sound.format = 2;
    // E.g. 48000 and 44100 give code 3, 32000 and 22050 give 2, 16000 gives 1, 8000 gives 0.
    sound.rate = facts.rate >= 44100 ? 3 : facts.rate >= 22050 ? 2 : facts.rate >= 11025 ? 1 : 0;
    static constexpr double kRates[] = {5512.5, 11025, 22050, 44100};
    sound.is16Bit = true;
    sound.stereo = facts.stereo;
    // The count is rescaled to the code's rate: 480000 samples at 48000 Hz become
    // 480000*44100/48000 = 441000.
    sound.sampleCount =
        static_cast<uint32_t>(double(facts.samples) * kRates[sound.rate] / facts.rate);
    sound.data = {0, 0}; // no seek samples
    // The ID3 tag is left out of the sound data.
    const size_t from = Id3Size(response.bytes);
    sound.data.insert(sound.data.end(), response.bytes.begin() + from, response.bytes.end());
    // Duration from the file's own rate: 480000 samples at 48000 Hz is 10000 ms.
    const double length = std::round(double(facts.samples) * 1000 / facts.rate);
    s->soundId = rt.GetMovie().DefineLoadedSound(std::move(sound), length);
    s->durationMs = length;
    s->attached = s->soundId != 0;
    CallHandler(rt, o, "onLoad", {Value(true)});
    // A streaming sound plays as it arrives; starts asked while an event sound loaded wait
    // for it.
    for (int i = 0; i < (s->streaming ? 1 : starts) && s->soundId; ++i)
        Start(rt, o, *s, 0, 1);
}

void StartTimelineSound(Runtime& rt, uint64_t ownerKey, uint16_t soundId,
                        const swf::SoundInfo& info) {
    SoundSink& sink = rt.GetMovie().Sound();
    // A stop request goes straight to the sink, and every tracked timeline entry of that sound is
    // forgotten.
    if (info.syncStop) {
        sink.StartSound(soundId, info);
        std::erase_if(rt.timelineSounds,
                      [&](const Runtime::TimelineSound& t) { return t.soundId == soundId; });
        return;
    }
    const std::optional<double> length = rt.GetMovie().SoundLength(soundId);
    // A sound of unknown length is played but not tracked, so later volume or pan changes do not
    // reach it.
    if (!length) {
        sink.StartSound(soundId, info); // the sink ignores ids it does not know
        return;
    }
    // How long the mixer plays it: from the in point to the out point (44 kHz samples), as
    // many times as it loops.
    double outMs = *length;
    if (info.outPoint && *info.outPoint > 0)
        outMs = std::min(outMs, *info.outPoint / 44.1);
    const double inMs = info.inPoint ? std::min(outMs, *info.inPoint / 44.1) : 0;
    const double loops = info.loopCount && *info.loopCount > 1 ? *info.loopCount : 1;
    Runtime::TimelineSound t;
    t.channel = ++rt.lastSoundChannel;
    t.ownerKey = ownerKey;
    t.soundId = soundId;
    // E.g. in at 500 ms, out at 2000 ms, two loops: the entry ends 3000 ms from now.
    t.endClock = rt.Clock() + (outMs - inMs) * loops;
    t.mix = MixOf(rt, ownerKey);
    sink.StartSoundOnChannel(soundId, info, t.channel, t.mix);
    // At 32 tracked entries the oldest leaves the list before the new one is added.
    if (rt.timelineSounds.size() >= kMaxPlayingPerSound)
        rt.timelineSounds.erase(rt.timelineSounds.begin());
    rt.timelineSounds.push_back(t);
}

void StopAllSounds(Runtime& rt) {
    // Only bookkeeping is cleared here. Cleared starts never reach TickSounds' done list, so no
    // onSoundComplete follows, and the objects drop out of activeSounds on the next tick.
    rt.timelineSounds.clear();
    for (Object* o : rt.activeSounds)
        if (SoundState* s = dynamic_cast<SoundState*>(o->host.get()))
            s->playing.clear();
}

void TickSounds(Runtime& rt) {
    std::erase_if(rt.timelineSounds,
                  [&](const Runtime::TimelineSound& t) { return t.endClock <= rt.Clock(); });
    for (Runtime::TimelineSound& t : rt.timelineSounds) {
        // The mix is recomputed each tick, so a volume or pan set on any clip above reaches sounds
        // already playing.
        SoundSink::Mix mix = MixOf(rt, t.ownerKey);
        if (!(mix == t.mix)) {
            t.mix = mix;
            rt.GetMovie().Sound().SetChannelMix(t.channel, mix);
        }
    }
    std::vector<Object*> sounds = rt.activeSounds;
    std::vector<Object*> done; // once per instance that ended
    for (Object* o : sounds) {
        SoundState* s = dynamic_cast<SoundState*>(o->host.get());
        if (!s)
            continue;
        for (size_t i = 0; i < s->playing.size();) {
            SoundState::Playing& p = s->playing[i];
            // Only the most recent start moves positionMs; older ones just run until they end.
            const bool latest = i + 1 == s->playing.size();
            const double played = rt.Clock() - p.startClock;
            const double each = s->durationMs - p.offsetMs;
            // E.g. duration 3000, offset 1000, two loops: each pass is 2000 ms, so the start ends
            // once 4000 ms have passed. An offset at the end ends it at once.
            if (each <= 0 || played >= each * p.loops) {
                if (latest)
                    s->positionMs = s->durationMs;
                s->playing.erase(s->playing.begin() + i);
                // One entry per ended start, so two starts ending in the same tick fire
                // onSoundComplete twice.
                done.push_back(o);
                continue;
            }
            if (latest)
                s->positionMs = p.offsetMs + std::fmod(played, each);
            SoundSink::Mix mix = MixOf(rt, p.ownerKey);
            if (!(mix == p.mix)) {
                p.mix = mix;
                rt.GetMovie().Sound().SetChannelMix(p.channel, mix);
            }
            ++i;
        }
    }
    // Objects stay listed while any start plays or a load is pending.
    std::erase_if(rt.activeSounds, [](Object* o) {
        SoundState* s = dynamic_cast<SoundState*>(o->host.get());
        return !s || (s->playing.empty() && !s->loading);
    });
    // Handlers run after all bookkeeping; a start from onSoundComplete adds a new channel and
    // lists the object again.
    for (Object* o : done)
        CallHandler(rt, o, "onSoundComplete");
}

void InstallSound(Runtime& rt) {
    Object* proto = rt.NewObject();
    Object* sound = rt.NewClass(
        [](Runtime& rt, const Value& self, Args args) -> Value {
            if (Object* o = self.Obj()) {
                auto state = std::make_unique<SoundState>();
                const Value target = Arg(args, 0);
                // A clip target stores both its path and its id. A string target stores a path,
                // resolved at each use. Undefined, null or no argument mean the whole movie.
                if (Timeline* t = rt.ClipOf(target)) {
                    state->hasTarget = true;
                    state->targetPath = rt.TargetPath(*t);
                    state->targetId = t->InstanceId();
                } else if (target.IsString()) {
                    state->hasTarget = true;
                    state->targetPath = rt.ToString(target);
                } else if (!target.IsUndefined() && !target.IsNull()) {
                    state->hasTarget = state->badTarget = true; // owns nothing
                }
                o->host = std::move(state);
                // Each Sound carries it; the loads here read only beside the movie or
                // through the host's fetcher, so no policy file is asked for.
                o->Define("checkPolicyFile", Value(false), rt.Caseless(), PropFlag::DontEnum);
                // target exists whenever an argument was passed, even undefined, and cannot be
                // changed or deleted.
                if (!args.empty())
                    o->Define("target", args[0], rt.Caseless(), kFixed);
            }
            return self;
        },
        proto);
    rt.DefineBuiltin(rt.global, "Sound", Value(sound));

    auto method = [&](const char* name, NativeFn fn) {
        // Every method is DontEnum, DontDelete and ReadOnly on the prototype.
        rt.DefineBuiltin(proto, name, Value(rt.NewFunction(std::move(fn))), kFixed);
    };
    method("getVolume", [](Runtime& rt, const Value& self, Args) -> Value {
        SoundState* s = StateOf(self);
        Transform* t = s ? TransformOf(rt, *s, false) : nullptr;
        return t ? Value((*t)[0]) : Value();
    });
    method("setVolume", [](Runtime& rt, const Value& self, Args args) -> Value {
        SoundState* s = StateOf(self);
        if (Transform* t = s ? TransformOf(rt, *s, true) : nullptr)
            (*t)[0] = Percent(rt, Arg(args, 0));
        return Value();
    });
    method("getPan", [](Runtime& rt, const Value& self, Args) -> Value {
        SoundState* s = StateOf(self);
        Transform* t = s ? TransformOf(rt, *s, false) : nullptr;
        if (!t)
            return Value();
        // Flash reads the pan back from the weight a pan lowers: the left one unless it is
        // whole, then the right one; by size, in 32-bit integers.
        auto wrap = [](int64_t n) { return static_cast<double>(static_cast<int32_t>(n)); };
        const int64_t ll = static_cast<int64_t>((*t)[1]), rr = static_cast<int64_t>((*t)[3]);
        // E.g. setPan(30) leaves ll 70, giving 100 - 70 = 30; setPan(-30) leaves ll 100 and rr 70,
        // giving 70 - 100 = -30.
        return Value(ll != 100 ? wrap(100 - wrap(std::abs(ll))) : wrap(wrap(std::abs(rr)) - 100));
    });
    method("setPan", [](Runtime& rt, const Value& self, Args args) -> Value {
        SoundState* s = StateOf(self);
        if (Transform* t = s ? TransformOf(rt, *s, true) : nullptr) {
            // A positive pan lowers the left weight and a negative one the right; the cross
            // weights are reset to 0.
            double pan = Percent(rt, Arg(args, 0));
            (*t)[1] = pan >= 0 ? 100 - pan : 100;
            (*t)[3] = pan >= 0 ? 100 : 100 + pan;
            (*t)[2] = (*t)[4] = 0;
        }
        return Value();
    });
    method("getTransform", [](Runtime& rt, const Value& self, Args) -> Value {
        SoundState* s = StateOf(self);
        Transform* t = s ? TransformOf(rt, *s, false) : nullptr;
        if (!t)
            return Value();
        Value out(rt.NewObject());
        rt.SetMember(out, "ll", Value((*t)[1]));
        rt.SetMember(out, "lr", Value((*t)[2]));
        rt.SetMember(out, "rr", Value((*t)[3]));
        rt.SetMember(out, "rl", Value((*t)[4]));
        return out;
    });
    method("setTransform", [](Runtime& rt, const Value& self, Args args) -> Value {
        SoundState* s = StateOf(self);
        Object* from = Arg(args, 0).Obj();
        Transform* t = s && from ? TransformOf(rt, *s, true) : nullptr;
        if (!t)
            return Value();
        // Only the weights the object itself carries change (not its prototype's); these
        // wrap to 32 bits as integers do.
        int slot = 1;
        for (const char* name : {"ll", "lr", "rr", "rl"}) {
            if (from->Find(name, rt.Caseless()))
                (*t)[slot] = rt.ToInt(rt.GetMember(Arg(args, 0), name));
            ++slot;
        }
        return Value();
    });
    method("attachSound", [](Runtime& rt, const Value& self, Args args) -> Value {
        SoundState* s = StateOf(self);
        if (!s || args.empty())
            return Value();
        // The linkage name must name a sound with a known length and the target must resolve;
        // otherwise nothing changes.
        auto id = rt.ExportedCharacter(rt.ToString(args[0]));
        auto length = id ? rt.GetMovie().SoundLength(*id) : std::nullopt;
        if (!length || !OwnerOf(rt, *s))
            return Value();
        // This object's earlier starts stop before the sound changes; its position restarts at 0.
        StopPlaying(rt, *s);
        s->soundId = *id;
        s->durationMs = *length;
        s->positionMs = 0;
        s->attached = true;
        s->loading = false;
        s->hasBytes = false;
        DefineTimes(rt, self.Obj());
        return Value();
    });
    method("start", [](Runtime& rt, const Value& self, Args args) -> Value {
        SoundState* s = StateOf(self);
        if (!s)
            return Value();
        // While loading, a streaming sound ignores start (it starts on arrival) and an event sound
        // counts it.
        if (s->loading) {
            if (!s->streaming)
                ++s->startsWhileLoading;
            return Value();
        }
        double offset = args.size() > 0 ? rt.ToNumber(args[0]) : 0;
        double loops = args.size() > 1 ? rt.ToNumber(args[1]) : 1;
        // A non-finite offset becomes 0; loops of 1 or less or non-finite become 1, and higher
        // counts are capped at kMaxLoops.
        Start(rt, self.Obj(), *s, std::isfinite(offset) ? offset : 0,
              std::isfinite(loops) && loops > 1 ? uint32_t(std::min<double>(loops, kMaxLoops))
                                                : 1);
        return Value();
    });
    method("stop", [](Runtime& rt, const Value& self, Args args) -> Value {
        SoundState* s = StateOf(self);
        if (!s)
            return Value();
        std::optional<uint16_t> only;
        if (!args.empty()) {
            only = rt.ExportedCharacter(rt.ToString(args[0]));
            // An unknown linkage name stops nothing.
            if (!only)
                return Value();
        }
        auto owner = OwnerOf(rt, *s);
        if (!owner)
            return Value();
        // Without a target every sound stops, streams too; with one, the sounds of that clip
        // and the clips inside it.
        if (!*owner && !only)
            rt.GetMovie().Sound().StopAllSounds();
        // True when the owner is the whole movie or the sound's clip is the owner or lies inside
        // it. Stops that channel as it answers.
        auto owned = [&](uint64_t ownerKey, uint64_t channel) {
            bool inside = !*owner;
            for (Timeline* t = rt.GetMovie().TimelineById(ownerKey); t && !inside;
                 t = t->Parent())
                inside = t == *owner;
            if (inside)
                rt.GetMovie().Sound().StopChannel(channel);
            return inside;
        };
        for (Object* o : rt.activeSounds) {
            SoundState* other = dynamic_cast<SoundState*>(o->host.get());
            if (!other || (only && other->soundId != *only))
                continue;
            std::erase_if(other->playing, [&](const SoundState::Playing& p) {
                return owned(p.ownerKey, p.channel);
            });
        }
        std::erase_if(rt.timelineSounds, [&](const Runtime::TimelineSound& t) {
            return (!only || t.soundId == *only) && owned(t.ownerKey, t.channel);
        });
        return Value();
    });
    method("loadSound", [](Runtime& rt, const Value& self, Args args) -> Value {
        SoundState* s = StateOf(self);
        if (!s || args.empty())
            return Value();
        StopPlaying(rt, *s);
        // The old sound is dropped at once; duration and position read 0 until the file arrives.
        s->soundId = 0;
        s->durationMs = 0;
        s->positionMs = 0;
        s->attached = true;
        s->loading = true;
        // The second argument chooses streaming: one start on arrival instead of replayed counted
        // starts.
        s->streaming = args.size() > 1 && rt.ToBoolean(args[1]);
        s->startsWhileLoading = 0;
        // Byte counts read 0 from now until a successful arrival sets both to the file size.
        s->hasBytes = true;
        s->bytesLoaded = s->bytesTotal = 0;
        DefineTimes(rt, self.Obj());
        Loading::Request request;
        request.kind = Loading::Kind::Sound;
        // The request carries the Sound object itself as loader, which SoundArrived takes as its
        // object.
        request.loader = self.Obj();
        request.fetch.url = rt.ToString(args[0]);
        request.fetch.method = "GET";
        rt.GetMovie().Loads().Start(std::move(request));
        // Listed so the object is kept in activeSounds while loading, even with nothing playing.
        Track(rt, self.Obj());
        return Value();
    });
    method("getDuration", [](Runtime&, const Value& self, Args) -> Value {
        SoundState* s = StateOf(self);
        return s && s->attached ? Value(s->durationMs) : Value();
    });
    method("getPosition", [](Runtime&, const Value& self, Args) -> Value {
        SoundState* s = StateOf(self);
        // Floored, so 1499.9 ms reads as 1499.
        return s && s->attached ? Value(std::floor(s->positionMs)) : Value();
    });
    method("getBytesLoaded", [](Runtime&, const Value& self, Args) -> Value {
        SoundState* s = StateOf(self);
        return s && s->hasBytes ? Value(double(s->bytesLoaded)) : Value();
    });
    method("getBytesTotal", [](Runtime&, const Value& self, Args) -> Value {
        SoundState* s = StateOf(self);
        return s && s->hasBytes ? Value(double(s->bytesTotal)) : Value();
    });
    // Flash ignores these setters; the names exist.
    for (const char* name : {"setDuration", "setPosition"})
        method(name, [](Runtime&, const Value&, Args) -> Value { return Value(); });
}

} // namespace core::avm1
