// NetStream: FLV files played through a NetConnection connected to null (progressive
// download). The file comes through the movie's loader (local files beside the movie, web
// addresses through the host), the picture follows the stream's time, the sound plays
// through the movie's sound sink from the same time, and the script hears onStatus,
// onMetaData and onCuePoint as Flash Player sends them.

#include "engine/core/FlvPlayback.h"
#include "engine/core/Loading.h"
#include "engine/core/Movie.h"
#include "engine/core/Unsupported.h"
#include "engine/core/avm1/Amf.h"
#include "engine/core/avm1/Runtime.h"

#include <algorithm>
#include <cmath>

namespace core::avm1 {

namespace {

constexpr uint8_t kHidden = PropFlag::DontEnum | PropFlag::DontDelete;
constexpr double kDefaultBufferSeconds = 0.1;
// An output that has taken no sound for this long (a stalled sound server) no longer sets
// the stream's time: the movie's clock does.
constexpr double kSoundStallMs = 1000;

struct NetStreamState : HostData {
    std::shared_ptr<StreamVideo> pictures = std::make_shared<StreamVideo>();
    std::string url;
    bool loading = false;
    bool playing = false; // play() took and the file is there
    bool paused = false;
    bool ended = false;
    double bufferSeconds = kDefaultBufferSeconds;
    double startClock = 0, startMs = 0; // time = startMs + (clock - startClock) while running
    double deliveredMs = 0;             // script data before this time went out
    size_t bytesTotal = 0;
    uint16_t soundId = 0;
    double soundLengthMs = 0;
    uint64_t channel = 0; // the sound now playing; 0 none
    double soundFromMs = 0;         // where that sound started
    double heardMs = -1, heardClock = 0; // how far it was heard, and when that last moved on

    FlvPlayback* Flv() const { return pictures->playback.get(); }
    bool Running() const { return playing && !paused && !ended; }
    double TimeMs(double clock) const {
        return Running() ? startMs + std::max(0.0, clock - startClock) : startMs;
    }
};

NetStreamState* StateOf(const Value& v) {
    Object* o = v.Obj();
    return o ? dynamic_cast<NetStreamState*>(o->host.get()) : nullptr;
}

void CallHandler(Runtime& rt, Object* o, const char* name, std::vector<Value> args = {}) {
    try {
        rt.CallMethod(Value(o), name, args);
    } catch (const ScriptThrow&) {
    } catch (const ScriptAbort& abort) {
        rt.ReportError(abort.reason);
    }
}

void Status(Runtime& rt, Object* o, const char* level, const char* code) {
    Object* event = rt.NewObject();
    event->Define("code", Value(code), rt.Caseless());
    event->Define("level", Value(level), rt.Caseless());
    CallHandler(rt, o, "onStatus", {Value(event)});
}

void Track(Runtime& rt, Object* o) {
    if (std::find(rt.activeStreams.begin(), rt.activeStreams.end(), o) == rt.activeStreams.end())
        rt.activeStreams.push_back(o);
}

void StopSound(Runtime& rt, NetStreamState& s) {
    if (s.channel)
        rt.GetMovie().Sound().StopChannel(s.channel);
    s.channel = 0;
}

// The sound plays from the stream's time, so that picture and sound keep one clock.
void StartSound(Runtime& rt, NetStreamState& s) {
    StopSound(rt, s);
    if (!s.soundId || !s.Running() || s.startMs >= s.soundLengthMs)
        return;
    s.channel = ++rt.lastSoundChannel;
    s.soundFromMs = s.startMs;
    s.heardMs = -1;
    s.heardClock = rt.Clock();
    rt.GetMovie().Sound().StartChannel(s.channel, s.soundId, uint32_t(s.startMs * 44.1), 1,
                                       SoundSink::Mix{});
}

// While its sound is heard, the stream's time is the sound's: the picture waits for a sound
// that the output is late with and skips ahead of one that runs on, so that the two never
// part however the frames are paced.
void FollowSound(Runtime& rt, NetStreamState& s) {
    if (!s.channel)
        return;
    const int64_t heard = rt.GetMovie().Sound().ChannelHeard44(s.channel);
    if (heard < 0)
        return; // no output, or the sound has ended: the clock goes on from the last anchor
    const double ms = std::max(s.soundFromMs, double(heard) / 44.1);
    const double clock = rt.Clock();
    if (ms > s.heardMs) {
        s.heardMs = ms;
        s.heardClock = clock;
    } else if (clock - s.heardClock > kSoundStallMs) {
        return;
    }
    s.startMs = s.heardMs;
    s.startClock = clock;
}

// The script data tags (onMetaData, onCuePoint...) between the last delivery and `toMs`:
// each calls the stream's method of its name with its value.
void DeliverScriptData(Runtime& rt, Object* o, NetStreamState& s, double toMs) {
    FlvPlayback* flv = s.Flv();
    if (!flv || toMs < s.deliveredMs)
        return;
    auto tags = flv->ScriptData(s.deliveredMs, toMs);
    s.deliveredMs = toMs;
    for (std::span<const uint8_t> data : tags) {
        Amf0Reader reader(rt, data);
        auto name = reader.Value();
        if (!name || !name->IsString())
            continue;
        auto value = reader.Value();
        CallHandler(rt, o, name->String().c_str(), {value.value_or(Value())});
    }
}

void Seek(Runtime& rt, Object* o, NetStreamState& s, double seconds) {
    FlvPlayback* flv = s.Flv();
    if (!flv || !s.playing)
        return;
    double ms = std::isfinite(seconds) ? std::max(0.0, seconds * 1000) : 0;
    if (ms > flv->LoadedMs()) {
        Status(rt, o, "error", "NetStream.Seek.InvalidTime");
        return;
    }
    // Pictures start afresh only at key frames.
    ms = flv->KeyFrameAtOrBefore(ms);
    s.startMs = ms;
    s.startClock = rt.Clock();
    s.deliveredMs = ms;
    s.ended = false;
    flv->SetTime(ms);
    StartSound(rt, s);
    Status(rt, o, "status", "NetStream.Seek.Notify");
}

void Close(Runtime& rt, NetStreamState& s) {
    StopSound(rt, s);
    s.playing = s.paused = s.ended = s.loading = false;
    s.startMs = 0;
}

} // namespace

std::shared_ptr<StreamVideo> NetStreamPictures(const Value& value) {
    NetStreamState* s = StateOf(value);
    return s ? s->pictures : nullptr;
}

void NetStreamArrived(Runtime& rt, Object* o, const FetchResponse& response) {
    NetStreamState* s = o ? dynamic_cast<NetStreamState*>(o->host.get()) : nullptr;
    if (!s || !s->loading)
        return;
    s->loading = false;
    auto flv = std::make_shared<FlvPlayback>();
    if (!response.ok || !flv->Append(response.bytes) || !flv->IsFlv()) {
        Status(rt, o, "error", "NetStream.Play.StreamNotFound");
        return;
    }
    flv->Finish();
    s->pictures->playback = flv;
    s->bytesTotal = response.bytes.size();
    s->playing = true;
    s->ended = false;
    s->startMs = 0;
    s->startClock = rt.Clock();
    s->deliveredMs = 0;
    if (auto sound = flv->JoinedSound()) {
        s->soundLengthMs = sound->lengthMs;
        s->soundId = rt.GetMovie().DefineLoadedSound(std::move(sound->sound), sound->lengthMs);
    } else {
        s->soundId = 0;
    }
    Status(rt, o, "status", "NetStream.Play.Start");
    DeliverScriptData(rt, o, *s, 1); // the metadata at the start
    Status(rt, o, "status", "NetStream.Buffer.Full");
    StartSound(rt, *s);
}

void TickNetStreams(Runtime& rt) {
    std::vector<Object*> streams = rt.activeStreams;
    for (Object* o : streams) {
        NetStreamState* s = dynamic_cast<NetStreamState*>(o->host.get());
        if (!s || !s->Running() || !s->Flv())
            continue;
        FlvPlayback& flv = *s->Flv();
        FollowSound(rt, *s);
        const double now = s->TimeMs(rt.Clock());
        // The stream ends a frame after its last tag.
        const double end = flv.LoadedMs() + 1000.0 / std::max(1.0, rt.GetMovie().FrameRate());
        flv.SetTime(std::min(now, flv.LoadedMs()));
        DeliverScriptData(rt, o, *s, std::min(now, end));
        if (now >= end) {
            s->startMs = flv.LoadedMs();
            s->ended = true;
            StopSound(rt, *s);
            Status(rt, o, "status", "NetStream.Buffer.Flush");
            Status(rt, o, "status", "NetStream.Play.Stop");
            Status(rt, o, "status", "NetStream.Buffer.Empty");
        }
    }
    std::erase_if(rt.activeStreams, [](Object* o) {
        NetStreamState* s = dynamic_cast<NetStreamState*>(o->host.get());
        return !s || (!s->loading && !s->Running());
    });
}

void InstallNetStream(Runtime& rt) {
    Object* proto = rt.NewObject();
    Object* ctor = rt.NewClass(
        [](Runtime& rt, const Value& self, Args args) -> Value {
            Object* o = self.Obj();
            if (!o || o->kind != ObjectKind::Plain)
                return Value();
            // A stream needs a connection made with connect(null).
            Object* nc = Arg(args, 0).Obj();
            Object* ncProto = nullptr;
            if (Object* ncCtor = rt.GetMember(Value(rt.global), "NetConnection").Obj())
                ncProto = rt.GetMember(Value(ncCtor), "prototype").Obj();
            const bool connected = nc && ncProto && nc->proto == ncProto &&
                                   rt.GetMember(Value(nc), "isConnected").IsBoolean() &&
                                   rt.ToBoolean(rt.GetMember(Value(nc), "isConnected"));
            if (!connected)
                return Value();
            o->host = std::make_unique<NetStreamState>();
            // Once a stream has a connection, its properties appear on the prototype.
            Object* on = o->proto;
            if (!on)
                return Value();
            auto define = [&](const char* name, NativeFn getter) {
                if (!on->Find(name, rt.Caseless()))
                    rt.DefineAccessor(on, name, std::move(getter), {});
            };
            define("time", [](Runtime& rt, const Value& self, Args) -> Value {
                NetStreamState* s = StateOf(self);
                return s ? Value(s->TimeMs(rt.Clock()) / 1000) : Value();
            });
            define("bufferTime", [](Runtime&, const Value& self, Args) -> Value {
                NetStreamState* s = StateOf(self);
                return s ? Value(s->bufferSeconds) : Value();
            });
            define("bufferLength", [](Runtime& rt, const Value& self, Args) -> Value {
                NetStreamState* s = StateOf(self);
                if (!s)
                    return Value();
                if (!s->Flv() || !s->playing)
                    return Value(0.0);
                const double left = s->Flv()->LoadedMs() - s->TimeMs(rt.Clock());
                return Value(std::max(0.0, left) / 1000);
            });
            define("bytesLoaded", [](Runtime&, const Value& self, Args) -> Value {
                NetStreamState* s = StateOf(self);
                if (!s)
                    return Value();
                return Value(double(s->Flv() ? s->Flv()->BytesLoaded() : 0));
            });
            define("bytesTotal", [](Runtime&, const Value& self, Args) -> Value {
                NetStreamState* s = StateOf(self);
                return s ? Value(double(s->bytesTotal)) : Value();
            });
            define("currentFps", [](Runtime& rt, const Value& self, Args) -> Value {
                NetStreamState* s = StateOf(self);
                if (!s)
                    return Value();
                return Value(s->Running() ? std::round(rt.GetMovie().FrameRate()) : 0.0);
            });
            define("liveDelay", [](Runtime&, const Value& self, Args) -> Value {
                return StateOf(self) ? Value(0.0) : Value();
            });
            return Value();
        },
        proto);
    rt.DefineBuiltin(rt.global, "NetStream", Value(ctor));
    rt.DefineMethod(proto, "play", [](Runtime& rt, const Value& self, Args args) -> Value {
        NetStreamState* s = StateOf(self);
        if (!s || args.empty())
            return Value();
        Close(rt, *s);
        s->pictures->playback.reset();
        s->url = rt.ToString(args[0]);
        s->loading = true;
        s->bytesTotal = 0;
        Loading::Request request;
        request.kind = Loading::Kind::Stream;
        request.loader = self.Obj();
        request.fetch.url = s->url;
        request.fetch.method = "GET";
        rt.GetMovie().Loads().Start(std::move(request));
        Track(rt, self.Obj());
        return Value();
    });
    rt.DefineMethod(proto, "pause", [](Runtime& rt, const Value& self, Args args) -> Value {
        NetStreamState* s = StateOf(self);
        if (!s || !s->playing)
            return Value();
        // No argument toggles; true pauses, false resumes.
        const bool pause = args.empty() || args[0].IsUndefined() ? !s->paused
                                                                 : rt.ToBoolean(args[0]);
        if (pause == s->paused)
            return Value();
        if (pause) {
            s->startMs = s->TimeMs(rt.Clock());
            s->paused = true;
            StopSound(rt, *s);
        } else {
            s->paused = false;
            s->startClock = rt.Clock();
            StartSound(rt, *s);
            Track(rt, self.Obj());
        }
        return Value();
    });
    rt.DefineMethod(proto, "seek", [](Runtime& rt, const Value& self, Args args) -> Value {
        if (NetStreamState* s = StateOf(self)) {
            Seek(rt, self.Obj(), *s, rt.ToNumber(Arg(args, 0)));
            Track(rt, self.Obj());
        }
        return Value();
    });
    if (rt.Version() >= 6) {
        rt.DefineMethod(proto, "close", [](Runtime& rt, const Value& self, Args) -> Value {
            if (NetStreamState* s = StateOf(self))
                Close(rt, *s);
            return Value();
        });
        rt.DefineMethod(proto, "setBufferTime", [](Runtime& rt, const Value& self, Args args) {
            if (NetStreamState* s = StateOf(self)) {
                const double seconds = rt.ToNumber(Arg(args, 0));
                if (std::isfinite(seconds) && seconds >= 0)
                    s->bufferSeconds = seconds;
            }
            return Value();
        });
    }
    // Publishing and media-server calls: no server is ever reached.
    for (const char* name :
         {"receiveAudio", "receiveVideo", "attachAudio", "attachVideo", "publish", "send"})
        rt.DefineMethod(proto, name, [](Runtime&, const Value&, Args) { return Value(); });
    proto->ForEachMutable([](Property& p) { p.flags = kHidden; });
}

} // namespace core::avm1
