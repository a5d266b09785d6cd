// The Sound class: a handle on a clip's sound volume, pan and channel mix. Playing library
// sounds from a script is not built yet and is reported as such.

#include "engine/core/Unsupported.h"
#include "engine/core/avm1/Runtime.h"

#include <cmath>

namespace core::avm1 {

namespace {

constexpr uint8_t kFixed = PropFlag::DontEnum | PropFlag::DontDelete | PropFlag::ReadOnly;

// Percentages, as Flash keeps them: the whole volume and the four channel weights.
struct SoundState : HostData {
    double volume = 100;
    double ll = 100, lr = 0, rr = 100, rl = 0;
};

SoundState* StateOf(const Value& self) {
    Object* o = self.Obj();
    return o ? dynamic_cast<SoundState*>(o->host.get()) : nullptr;
}

double Percent(Runtime& rt, const Value& v) {
    double n = rt.ToNumber(v);
    return std::isfinite(n) ? double(ToInt32(n)) : 0;
}

} // namespace

void InstallSound(Runtime& rt) {
    Object* proto = rt.NewObject();
    Object* sound = rt.NewClass(
        [](Runtime& rt, const Value& self, Args args) -> Value {
            if (Object* o = self.Obj()) {
                o->host = std::make_unique<SoundState>();
                if (!args.empty())
                    o->Define("target", args[0], rt.Caseless(), kFixed);
            }
            return self;
        },
        proto);
    rt.DefineBuiltin(rt.global, "Sound", Value(sound));

    auto method = [&](const char* name, NativeFn fn) {
        rt.DefineBuiltin(proto, name, Value(rt.NewFunction(std::move(fn))), kFixed);
    };
    method("getVolume", [](Runtime&, const Value& self, Args) -> Value {
        SoundState* s = StateOf(self);
        return s ? Value(s->volume) : Value();
    });
    method("setVolume", [](Runtime& rt, const Value& self, Args args) -> Value {
        if (SoundState* s = StateOf(self))
            s->volume = Percent(rt, Arg(args, 0));
        return Value();
    });
    method("getPan", [](Runtime&, const Value& self, Args) -> Value {
        SoundState* s = StateOf(self);
        if (!s)
            return Value();
        return Value(s->ll < 100 ? 100 - s->ll : s->rr - 100);
    });
    method("setPan", [](Runtime& rt, const Value& self, Args args) -> Value {
        if (SoundState* s = StateOf(self)) {
            double pan = Percent(rt, Arg(args, 0));
            s->ll = pan >= 0 ? 100 - pan : 100;
            s->rr = pan >= 0 ? 100 : 100 + pan;
            s->lr = s->rl = 0;
        }
        return Value();
    });
    method("getTransform", [](Runtime& rt, const Value& self, Args) -> Value {
        SoundState* s = StateOf(self);
        if (!s)
            return Value();
        Value out(rt.NewObject());
        rt.SetMember(out, "ll", Value(s->ll));
        rt.SetMember(out, "lr", Value(s->lr));
        rt.SetMember(out, "rr", Value(s->rr));
        rt.SetMember(out, "rl", Value(s->rl));
        return out;
    });
    method("setTransform", [](Runtime& rt, const Value& self, Args args) -> Value {
        SoundState* s = StateOf(self);
        Object* from = Arg(args, 0).Obj();
        if (!s || !from)
            return Value();
        // Only the weights the object carries change.
        for (auto [name, slot] : {std::pair{"ll", &s->ll}, std::pair{"lr", &s->lr},
                                  std::pair{"rr", &s->rr}, std::pair{"rl", &s->rl}})
            if (rt.HasProperty(from, name))
                *slot = Percent(rt, rt.GetMember(Arg(args, 0), name));
        return Value();
    });
    // What a sound loaded or attached would report; nothing is, so they answer undefined.
    for (const char* name : {"getDuration", "setDuration", "getPosition", "setPosition",
                             "getBytesLoaded", "getBytesTotal"})
        method(name, [](Runtime&, const Value&, Args) -> Value { return Value(); });
    for (const char* name : {"attachSound", "start", "stop", "loadSound"}) {
        std::string what = std::string("Sound.") + name;
        method(name, [what](Runtime&, const Value&, Args) -> Value {
            ReportUnsupported(what);
            return Value();
        });
    }
}

} // namespace core::avm1
