// System (capabilities, security, IME, Product), Accessibility, ContextMenu and
// ContextMenuItem, Camera and Microphone: what a desktop player without a browser, a
// screen reader or capture devices in use tells a movie about itself.

#include "engine/core/Movie.h"
#include "engine/core/avm1/Runtime.h"

namespace core::avm1 {

void InitializeBroadcaster(Runtime& rt, Object* object, Object* broadcaster);

namespace {

constexpr uint8_t kHidden = PropFlag::DontEnum | PropFlag::DontDelete;

Value Nothing(Runtime&, const Value&, Args) {
    return Value();
}

Value False(Runtime&, const Value&, Args) {
    return Value(false);
}

// Percent-encodes a serverString value as Flash Player does (letters and digits stay).
std::string ServerEscape(std::string_view s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            out += char(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

void InstallCapabilities(Runtime& rt, Object* system) {
    Object* caps = rt.NewObject();
    rt.DefineBuiltin(system, "capabilities", Value(caps), kHidden);
    struct Flag {
        const char* name;
        const char* code;
        bool value;
    };
    // What this player has: sound and video playback, printing through the desktop; no
    // screen reader bridge, no capture devices, no debugger.
    const Flag flags[] = {
        {"hasAudio", "A", true},
        {"hasStreamingAudio", "SA", true},
        {"hasStreamingVideo", "SV", true},
        {"hasEmbeddedVideo", "EV", true},
        {"hasMP3", "MP3", true},
        {"hasAudioEncoder", "AE", false},
        {"hasVideoEncoder", "VE", false},
        {"hasAccessibility", "ACC", false},
        {"hasPrinting", "PR", true},
        {"hasScreenPlayback", "SP", true},
        {"hasScreenBroadcast", "SB", false},
        {"isDebugger", "DEB", false},
        {"avHardwareDisable", "AVD", true},
        {"localFileReadDisable", "LFD", false},
        {"windowlessDisable", "WD", false},
        {"hasTLS", "TLS", true},
        {"hasIME", "IME", false},
    };
    std::string server;
    for (const Flag& f : flags) {
        rt.DefineBuiltin(caps, f.name, Value(f.value), PropFlag::DontDelete);
        server += std::string(server.empty() ? "" : "&") + f.code + "=" + (f.value ? "t" : "f");
    }
    struct Text {
        const char* name;
        const char* code;
        Value value;
    };
    const Text texts[] = {
        {"version", "V", Value(kPlayerVersion)}, {"manufacturer", "M", Value("Adobe Linux")},
        {"screenResolutionX", "R", Value(1920)}, {"screenResolutionY", nullptr, Value(1080)},
        {"screenDPI", "DP", Value(72)},          {"screenColor", "COL", Value("color")},
        {"pixelAspectRatio", "AR", Value(1)},    {"os", "OS", Value("Linux")},
        {"language", "L", Value("en")},          {"playerType", "PT", Value("StandAlone")},
    };
    for (const Text& t : texts) {
        rt.DefineBuiltin(caps, t.name, t.value, PropFlag::DontDelete);
        if (!t.code)
            continue;
        std::string value =
            std::string(t.name) == "screenResolutionX" ? "1920x1080" : rt.ToString(t.value);
        server += std::string("&") + t.code + "=" + ServerEscape(value);
    }
    rt.DefineBuiltin(caps, "serverString", Value(server), PropFlag::DontDelete);
}

void InstallSecurity(Runtime& rt, Object* system) {
    Object* security = rt.NewObject();
    rt.DefineBuiltin(system, "security", Value(security), kHidden);
    // Movies in this player run as trusted local files; the domain lists change nothing.
    auto allow = [](Runtime&, const Value&, Args args) -> Value { return Value(!args.empty()); };
    rt.DefineMethod(security, "allowDomain", allow);
    if (rt.Version() >= 7)
        rt.DefineMethod(security, "allowInsecureDomain", allow);
    rt.DefineMethod(security, "loadPolicyFile", Nothing);
    rt.DefineBuiltin(security, "sandboxType", Value("localTrusted"), kHidden);
}

void InstallIme(Runtime& rt, Object* system) {
    Object* ime = rt.NewObject();
    rt.DefineBuiltin(system, "IME", Value(ime), kHidden);
    InitializeBroadcaster(rt, ime, rt.GetMember(Value(rt.global), "AsBroadcaster").Obj());
    for (const char* mode :
         {"ALPHANUMERIC_FULL", "ALPHANUMERIC_HALF", "CHINESE", "JAPANESE_HIRAGANA",
          "JAPANESE_KATAKANA_FULL", "JAPANESE_KATAKANA_HALF", "KOREAN", "UNKNOWN"})
        rt.DefineBuiltin(ime, mode, Value(mode), kHidden | PropFlag::ReadOnly);
    rt.DefineMethod(ime, "getEnabled", False);
    rt.DefineMethod(ime, "setEnabled", False);
    rt.DefineMethod(ime, "getConversionMode",
                    [](Runtime&, const Value&, Args) -> Value { return Value("UNKNOWN"); });
    rt.DefineMethod(ime, "setConversionMode", False);
    rt.DefineMethod(ime, "setCompositionString", False);
    rt.DefineMethod(ime, "doConversion", False);
}

void InstallSystemObject(Runtime& rt) {
    Object* system = rt.NewObject();
    rt.DefineBuiltin(rt.global, "System", Value(system));
    InstallCapabilities(rt, system);
    InstallSecurity(rt, system);
    InstallIme(rt, system);
    if (rt.Version() >= 6)
        rt.DefineBuiltin(system, "exactSettings", Value(rt.Version() >= 7), PropFlag::DontEnum);
    rt.DefineBuiltin(system, "useCodepage", Value(false), PropFlag::DontEnum);
    rt.DefineMethod(system, "setClipboard", [](Runtime& rt, const Value&, Args args) -> Value {
        rt.GetMovie().SetClipboard(rt.ToString(Arg(args, 0)));
        return Value(true);
    });
    rt.DefineMethod(system, "showSettings", Nothing);

    // Products of the Flash Central era: the object exists, nothing is ever launched.
    Object* productProto = rt.NewObject();
    Object* product = rt.NewClass(
        [](Runtime& rt, const Value& self, Args args) -> Value {
            if (self.Obj())
                rt.SetMember(self, "name", Arg(args, 0));
            return Value();
        },
        productProto);
    rt.DefineBuiltin(system, "Product", Value(product));
    rt.DefineMethod(productProto, "launch", False);
    rt.DefineMethod(productProto, "download", False);
}

void InstallAccessibility(Runtime& rt) {
    Object* accessibility = rt.NewObject();
    rt.DefineBuiltin(rt.global, "Accessibility", Value(accessibility));
    rt.DefineMethod(accessibility, "isActive", False);
    rt.DefineMethod(accessibility, "updateProperties", Nothing);
    rt.DefineMethod(accessibility, "sendEvent", Nothing);
}

// ---- ContextMenu and ContextMenuItem -------------------------------------------------------

Object* BuiltInItems(Runtime& rt, bool shown) {
    Object* items = rt.NewObject();
    // Made last to first, so that for..in lists them save first.
    for (const char* name :
         {"print", "forward_back", "rewind", "loop", "play", "quality", "zoom", "save"})
        items->Define(name, Value(shown), rt.Caseless());
    return items;
}

void InstallContextMenu(Runtime& rt) {
    // The player's menu reads these objects when it opens; here they are plain data.
    Object* menuProto = rt.NewObject();
    Object* menu = rt.NewClass(
        [](Runtime& rt, const Value& self, Args args) -> Value {
            if (!self.Obj())
                return Value();
            rt.SetMember(self, "onSelect", Arg(args, 0));
            rt.SetMember(self, "builtInItems", Value(BuiltInItems(rt, true)));
            rt.SetMember(self, "customItems",
                         rt.Construct(rt.GetMember(Value(rt.global), "Array"), {}));
            return Value();
        },
        menuProto);
    rt.DefineBuiltin(rt.global, "ContextMenu", Value(menu));
    Object* itemProto = rt.NewObject();
    Object* item = rt.NewClass(
        [](Runtime& rt, const Value& self, Args args) -> Value {
            if (!self.Obj())
                return Value();
            auto orDefault = [&](size_t i, bool fallback) {
                return Arg(args, i).IsNullish() ? Value(fallback) : args[i];
            };
            rt.SetMember(self, "caption", Arg(args, 0));
            rt.SetMember(self, "onSelect", Arg(args, 1));
            rt.SetMember(self, "separatorBefore", orDefault(2, false));
            rt.SetMember(self, "enabled", orDefault(3, true));
            rt.SetMember(self, "visible", orDefault(4, true));
            return Value();
        },
        itemProto);
    rt.DefineBuiltin(rt.global, "ContextMenuItem", Value(item));
    if (rt.Version() < 7)
        return; // the methods are for SWF 7 and later
    rt.DefineMethod(menuProto, "copy", [](Runtime& rt, const Value& self, Args) -> Value {
        Value copy = rt.Construct(rt.GetMember(Value(rt.global), "ContextMenu"), {});
        rt.SetMember(copy, "onSelect", rt.GetMember(self, "onSelect"));
        // The built-in items are shared; the custom items are copied one by one.
        rt.SetMember(copy, "builtInItems", rt.GetMember(self, "builtInItems"));
        Value items = rt.Construct(rt.GetMember(Value(rt.global), "Array"), {});
        rt.SetMember(copy, "customItems", items);
        for (int i = 0; i < 100000; ++i) {
            Value from = rt.GetMember(self, "customItems");
            if (i >= rt.ToInt(rt.GetMember(from, "length")))
                break;
            Value itemCopy = rt.CallMethod(rt.GetMember(from, std::to_string(i)), "copy", {});
            rt.CallMethod(rt.GetMember(copy, "customItems"), "push", {&itemCopy, 1});
        }
        return copy;
    });
    rt.DefineMethod(menuProto, "hideBuiltInItems", [](Runtime& rt, const Value& self, Args) {
        rt.SetMember(self, "builtInItems", Value(BuiltInItems(rt, false)));
        return Value();
    });
    rt.DefineMethod(itemProto, "copy", [](Runtime& rt, const Value& self, Args) -> Value {
        Value copy = rt.Construct(rt.GetMember(Value(rt.global), "ContextMenuItem"), {});
        for (const char* name : {"caption", "onSelect", "separatorBefore", "enabled", "visible"})
            rt.SetMember(copy, name, rt.GetMember(self, name));
        return copy;
    });
    for (Object* proto : {menuProto, itemProto})
        proto->ForEachMutable([](Property& p) { p.flags |= kHidden; });
}

// ---- Camera and Microphone -----------------------------------------------------------------

// The player reads no capture device: Camera.get and Microphone.get find none.
void InstallCaptureDevices(Runtime& rt) {
    Object* cameraProto = rt.NewObject();
    Object* camera = rt.NewClass(Nothing, cameraProto);
    rt.DefineBuiltin(rt.global, "Camera", Value(camera));
    rt.DefineMethod(camera, "get", [](Runtime&, const Value&, Args) { return Value::Null(); });
    rt.DefineBuiltin(camera, "names", Value(rt.NewArray()), kHidden);
    for (const char* name : {"setMode", "setMotionLevel", "setQuality", "setKeyFrameInterval",
                             "setLoopback", "setCursor"})
        rt.DefineMethod(cameraProto, name, Nothing);

    Object* micProto = rt.NewObject();
    Object* mic = rt.NewClass(Nothing, micProto);
    rt.DefineBuiltin(rt.global, "Microphone", Value(mic));
    rt.DefineMethod(mic, "get", [](Runtime&, const Value&, Args) { return Value::Null(); });
    rt.DefineBuiltin(mic, "names", Value(rt.NewArray()), kHidden);
    for (const char* name : {"setGain", "setRate", "setSilenceLevel", "setUseEchoSuppression"})
        rt.DefineMethod(micProto, name, Nothing);
}

} // namespace

void InstallSystem(Runtime& rt) {
    InstallSystemObject(rt);
    InstallAccessibility(rt);
    InstallContextMenu(rt);
    InstallCaptureDevices(rt);
}

} // namespace core::avm1
