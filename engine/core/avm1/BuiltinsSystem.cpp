// System (capabilities, security, IME, Product), Accessibility, ContextMenu and
// ContextMenuItem, Camera and Microphone: what a desktop player without a browser, a
// screen reader or capture devices in use tells a movie about itself.

#include "engine/core/Movie.h"
#include "engine/core/avm1/Runtime.h"

#include <algorithm>

namespace core::avm1 {

// InstallIme calls this to make System.IME a broadcaster, passing it the global AsBroadcaster
// object.
void InitializeBroadcaster(Runtime& rt, Object* object, Object* broadcaster);

namespace {

// These members are hidden from for..in and kept from delete; used for the capabilities, security
// and IME sub-objects, several constants, and every prototype member of ContextMenu and
// ContextMenuItem.
constexpr uint8_t kHidden = PropFlag::DontEnum | PropFlag::DontDelete;

// Stub for methods that accept any arguments, ignore them and return undefined.
Value Nothing(Runtime&, const Value&, Args) {
    return Value();
}

// Stub for methods that report failure or a disabled feature: the result is always false, whatever
// the arguments.
Value False(Runtime&, const Value&, Args) {
    return Value(false);
}

// Percent-encodes a serverString value as Flash Player does (letters and digits stay).
std::string ServerEscape(std::string_view s) {
    // Every other byte becomes '%' plus its high and low nibble in uppercase hex, so a space
    // (0x20) gives "%20" and '.' gives "%2E". Because c is unsigned char, bytes above 0x7F are
    // escaped one byte at a time.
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

// Builds System.capabilities. Each flag and text value becomes a DontDelete property, and the same
// values are folded in table order into serverString, a string of CODE=value pairs joined by '&'.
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
    // The flags come first, so only the first pair is written without '&'. The first two give
    // "A=t&SA=t".
    std::string server;
    for (const Flag& f : flags) {
        // DontDelete only: members of capabilities stay enumerable, unlike the hidden members of
        // System itself.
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
    // The text pairs always follow the flag pairs, so each one starts with '&'.
    for (const Text& t : texts) {
        rt.DefineBuiltin(caps, t.name, t.value, PropFlag::DontDelete);
        // screenResolutionY has no code of its own; its value is carried inside the R pair.
        if (!t.code)
            continue;
        // The X entry reports both sizes, giving "R=1920x1080". Other values go through ToString
        // and ServerEscape: "StandAlone" stays as it is, and a value with a space would carry
        // "%20".
        std::string value =
            std::string(t.name) == "screenResolutionX" ? "1920x1080" : rt.ToString(t.value);
        server += std::string("&") + t.code + "=" + ServerEscape(value);
    }
    // Defined after both loops, so serverString holds every pair built above.
    rt.DefineBuiltin(caps, "serverString", Value(server), PropFlag::DontDelete);
}

// System.security: the allow methods return true only when given at least one argument, and
// sandboxType reads "localTrusted".
void InstallSecurity(Runtime& rt, Object* system) {
    Object* security = rt.NewObject();
    rt.DefineBuiltin(system, "security", Value(security), kHidden);
    // Movies in this player run as trusted local files; the domain lists change nothing.
    auto allow = [](Runtime&, const Value&, Args args) -> Value { return Value(!args.empty()); };
    rt.DefineMethod(security, "allowDomain", allow);
    // allowDomain exists in every version; allowInsecureDomain only from SWF version 7 on.
    if (rt.Version() >= 7)
        rt.DefineMethod(security, "allowInsecureDomain", allow);
    // loadPolicyFile accepts its argument and ignores it.
    rt.DefineMethod(security, "loadPolicyFile", Nothing);
    rt.DefineBuiltin(security, "sandboxType", Value("localTrusted"), kHidden);
}

// System.IME: a broadcaster with constant mode names and methods that report no IME, in line with
// hasIME=false in capabilities.
void InstallIme(Runtime& rt, Object* system) {
    Object* ime = rt.NewObject();
    rt.DefineBuiltin(system, "IME", Value(ime), kHidden);
    // AsBroadcaster must already be on the global object when this runs, because it is looked up
    // by name here.
    InitializeBroadcaster(rt, ime, rt.GetMember(Value(rt.global), "AsBroadcaster").Obj());
    // Each mode constant holds its own name as a string: IME.KOREAN is "KOREAN". These constants
    // are read-only as well as hidden.
    for (const char* mode :
         {"ALPHANUMERIC_FULL", "ALPHANUMERIC_HALF", "CHINESE", "JAPANESE_HIRAGANA",
          "JAPANESE_KATAKANA_FULL", "JAPANESE_KATAKANA_HALF", "KOREAN", "UNKNOWN"})
        rt.DefineBuiltin(ime, mode, Value(mode), kHidden | PropFlag::ReadOnly);
    // Every query and setter below returns false. getConversionMode always answers "UNKNOWN".
    rt.DefineMethod(ime, "getEnabled", False);
    rt.DefineMethod(ime, "setEnabled", False);
    rt.DefineMethod(ime, "getConversionMode",
                    [](Runtime&, const Value&, Args) -> Value { return Value("UNKNOWN"); });
    rt.DefineMethod(ime, "setConversionMode", False);
    rt.DefineMethod(ime, "setCompositionString", False);
    rt.DefineMethod(ime, "doConversion", False);
}

// Creates the global System object with its capabilities, security and IME sub-objects, plus the
// settings flags, setClipboard and the Product class.
void InstallSystemObject(Runtime& rt) {
    Object* system = rt.NewObject();
    rt.DefineBuiltin(rt.global, "System", Value(system));
    InstallCapabilities(rt, system);
    InstallSecurity(rt, system);
    InstallIme(rt, system);
    // Below version 6 the property is absent. Version 6 gets false; version 7 and later get true.
    if (rt.Version() >= 6)
        rt.DefineBuiltin(system, "exactSettings", Value(rt.Version() >= 7), PropFlag::DontEnum);
    rt.DefineBuiltin(system, "useCodepage", Value(false), PropFlag::DontEnum);
    // setClipboard passes its first argument through ToString to the movie's clipboard and always
    // returns true.
    rt.DefineMethod(system, "setClipboard", [](Runtime& rt, const Value&, Args args) -> Value {
        rt.GetMovie().SetClipboard(rt.ToString(Arg(args, 0)));
        return Value(true);
    });
    rt.DefineMethod(system, "showSettings", Nothing);

    // Products of the Flash Central era: the object exists, nothing is ever launched.
    Object* productProto = rt.NewObject();
    // The Product constructor stores its first argument as name only when it has an object to
    // fill. Without one it sets nothing and still returns undefined.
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

// Accessibility always reports inactive; updateProperties and sendEvent do nothing.
void InstallAccessibility(Runtime& rt) {
    Object* accessibility = rt.NewObject();
    rt.DefineBuiltin(rt.global, "Accessibility", Value(accessibility));
    rt.DefineMethod(accessibility, "isActive", False);
    rt.DefineMethod(accessibility, "updateProperties", Nothing);
    rt.DefineMethod(accessibility, "sendEvent", Nothing);
}

// ---- ContextMenu and ContextMenuItem -------------------------------------------------------

Object* BuiltInItems(Runtime& rt, bool shown) {
    // Each of the eight built-in entries is a property holding `shown`, named under the runtime's
    // case rule. A new menu gets true for all of them; hideBuiltInItems makes a new set holding
    // false.
    Object* items = rt.NewObject();
    // Made last to first, so that for..in lists them save first.
    for (const char* name :
         {"print", "forward_back", "rewind", "loop", "play", "quality", "zoom", "save"})
        items->Define(name, Value(shown), rt.Caseless());
    return items;
}

// The constructors fill instance fields. copy and hideBuiltInItems go on the prototypes, and the
// loop at the end hides every prototype member.
void InstallContextMenu(Runtime& rt) {
    // The player's menu reads these objects when it opens; here they are plain data.
    Object* menuProto = rt.NewObject();
    // Without an object to fill, the constructor returns undefined and sets nothing.
    Object* menu = rt.NewClass(
        [](Runtime& rt, const Value& self, Args args) -> Value {
            if (!self.Obj())
                return Value();
            rt.SetMember(self, "onSelect", Arg(args, 0));
            rt.SetMember(self, "builtInItems", Value(BuiltInItems(rt, true)));
            // customItems is built through the global Array constructor, so push and length behave
            // as on any script array.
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
            // Arguments 2 to 4 take their default when missing, null or undefined: new
            // ContextMenuItem("Go", f, null) gives separatorBefore false, enabled true, visible
            // true. Any other value is stored as given, with no conversion to boolean.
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
    // copy looks up the global ContextMenu by name, so it uses whatever the global holds at call
    // time.
    rt.DefineMethod(menuProto, "copy", [](Runtime& rt, const Value& self, Args) -> Value {
        Value copy = rt.Construct(rt.GetMember(Value(rt.global), "ContextMenu"), {});
        rt.SetMember(copy, "onSelect", rt.GetMember(self, "onSelect"));
        // The built-in items are shared; the custom items are copied one by one.
        rt.SetMember(copy, "builtInItems", rt.GetMember(self, "builtInItems"));
        // This empty array replaces the one the constructor made for the copy.
        Value items = rt.Construct(rt.GetMember(Value(rt.global), "Array"), {});
        rt.SetMember(copy, "customItems", items);
        // customItems and its length are read again on every pass, so the loop follows changes
        // made while items are copied. It stops at the length, or after 100000 items at most.
        for (int i = 0; i < 100000; ++i) {
            Value from = rt.GetMember(self, "customItems");
            if (i >= rt.ToInt(rt.GetMember(from, "length")))
                break;
            // Each item is copied by calling its own copy method. A script-defined copy on an item
            // is therefore honoured, while a plain ContextMenuItem copies its five fields.
            Value itemCopy = rt.CallMethod(rt.GetMember(from, std::to_string(i)), "copy", {});
            // Pushes onto the copy's customItems as it reads at this moment.
            rt.CallMethod(rt.GetMember(copy, "customItems"), "push", {&itemCopy, 1});
        }
        return copy;
    });
    // hideBuiltInItems replaces the object rather than changing it. A copy made earlier keeps the
    // old, shared object with its entries still shown.
    rt.DefineMethod(menuProto, "hideBuiltInItems", [](Runtime& rt, const Value& self, Args) {
        rt.SetMember(self, "builtInItems", Value(BuiltInItems(rt, false)));
        return Value();
    });
    // Shallow copy: the five fields are copied as values, so the copy's onSelect refers to the
    // same function.
    rt.DefineMethod(itemProto, "copy", [](Runtime& rt, const Value& self, Args) -> Value {
        Value copy = rt.Construct(rt.GetMember(Value(rt.global), "ContextMenuItem"), {});
        for (const char* name : {"caption", "onSelect", "separatorBefore", "enabled", "visible"})
            rt.SetMember(copy, name, rt.GetMember(self, name));
        return copy;
    });
    // This runs after copy and hideBuiltInItems are defined, so they are hidden too. Methods a
    // script adds later are not affected.
    for (Object* proto : {menuProto, itemProto})
        proto->ForEachMutable([](Property& p) { p.flags |= kHidden; });
}

// ---- Camera and Microphone -----------------------------------------------------------------

// The player opens no capture device. As Flash Player does on a machine without one in use,
// Camera.get and Microphone.get give one object each whose properties read the documented
// defaults, with -1 where only a device could say (its picture size, its activity); the set
// methods change what they describe.
struct DeviceDefault {
    const char* name;
    Value value;
};

// Host data of a device object: name/value pairs that Find searches in order, returning null for
// an unknown name. The getters read these values and the set methods write them.
struct CaptureDevice : HostData {
    std::vector<std::pair<std::string, Value>> values;
    Value* Find(std::string_view name) {
        for (auto& [key, value] : values)
            if (key == name)
                return &value;
        return nullptr;
    }
};

// The order of this list is the order in which the accessors are defined on the prototype.
const std::vector<DeviceDefault>& CameraDefaults() {
    static const std::vector<DeviceDefault> kDefaults = {
        {"activityLevel", Value(-1)},    {"bandwidth", Value(16384)},
        {"currentFps", Value(0)},        {"fps", Value(-1)},
        {"height", Value(-1)},           {"index", Value("0")},
        {"keyFrameInterval", Value(15)}, {"loopback", Value(false)},
        {"motionLevel", Value(50)},      {"motionTimeout", Value(2000)},
        {"muted", Value(true)},          {"name", Value("")},
        {"quality", Value(0)},           {"width", Value(-1)},
    };
    return kDefaults;
}

const std::vector<DeviceDefault>& MicrophoneDefaults() {
    static const std::vector<DeviceDefault> kDefaults = {
        {"activityLevel", Value(-1)},
        {"gain", Value(50)},
        {"index", Value(0)},
        {"muted", Value(true)},
        {"name", Value("")},
        {"rate", Value(8)},
        {"silenceLevel", Value(10)},
        {"silenceTimeout", Value(2000)},
        {"useEchoSuppression", Value(0)},
    };
    return kDefaults;
}

// Gives null when self is not an object or carries host data of another type, such as a plain
// object or a call with the wrong this.
CaptureDevice* DeviceOf(const Value& self) {
    Object* o = self.Obj();
    return o ? dynamic_cast<CaptureDevice*>(o->host.get()) : nullptr;
}

// Sets a device value from argument `index` when it was given, clamped to [low, high].
void SetFromArg(Runtime& rt, const Value& self, Args args, size_t index, const char* name,
                double low, double high) {
    CaptureDevice* device = DeviceOf(self);
    // A missing or undefined argument leaves the stored value unchanged. Null is not skipped; it
    // goes through ToNumber.
    if (!device || index >= args.size() || args[index].IsUndefined())
        return;
    // Only names in the defaults list can be set. The number is clamped: setGain(150) stores 100,
    // and setRate(2) stores 5.
    if (Value* v = device->Find(name))
        *v = Value(std::clamp(rt.ToNumber(args[index]), low, high));
}

// Class.get(): the one device object, its read-only properties put on the prototype then.
Object* InstallDevice(Runtime& rt, const char* className,
                      const std::vector<DeviceDefault>& defaults) {
    // The constructor is Nothing, so new Camera() yields an object without device data, and the
    // accessors read undefined on it.
    Object* proto = rt.NewObject();
    Object* ctor = rt.NewClass(Nothing, proto);
    rt.DefineBuiltin(rt.global, className, Value(ctor));
    // names is an empty array: no device is listed.
    rt.DefineBuiltin(ctor, "names", Value(rt.NewArray()), kHidden);
    // Key such as "Camera.instance" under which the single device object is kept in nativeRoots.
    // Later get calls find it there and return the same object.
    std::string root = std::string(className) + ".instance";
    // defaults is captured by reference. CameraDefaults and MicrophoneDefaults return
    // function-local statics, which live until the program ends.
    rt.DefineMethod(ctor, "get", [proto, root, &defaults](Runtime& rt, const Value&, Args) {
        // Only the first get call defines the accessors and makes the object; every later call
        // returns the stored one.
        if (Object* made = rt.nativeRoots[root])
            return Value(made);
        for (const DeviceDefault& d : defaults) {
            std::string name = d.name;
            // The accessor has a getter only, reading the named value from the device's host data.
            // The stored values change only through the set methods.
            rt.DefineAccessor(proto, name,
                              [name](Runtime&, const Value& self, Args) -> Value {
                                  CaptureDevice* device = DeviceOf(self);
                                  Value* v = device ? device->Find(name) : nullptr;
                                  return v ? *v : Value();
                              },
                              {});
        }
        // The object takes the shared prototype, so the set methods added by InstallCaptureDevices
        // reach it through DeviceOf(self).
        Object* device = rt.NewObject(proto);
        auto state = std::make_unique<CaptureDevice>();
        for (const DeviceDefault& d : defaults)
            state->values.emplace_back(d.name, d.value);
        device->host = std::move(state);
        rt.nativeRoots[root] = device;
        return Value(device);
    });
    return proto;
}

void InstallCaptureDevices(Runtime& rt) {
    // InstallDevice returns the prototype, and the methods below go onto it.
    Object* camera = InstallDevice(rt, "Camera", CameraDefaults());
    rt.DefineMethod(camera, "setMode", Nothing); // the picture size is the device's
    rt.DefineMethod(camera, "setMotionLevel", [](Runtime& rt, const Value& self, Args args) {
        SetFromArg(rt, self, args, 0, "motionLevel", 0, 100);
        // The second argument has only the lower bound 0; 1e9 is its upper bound.
        SetFromArg(rt, self, args, 1, "motionTimeout", 0, 1e9);
        return Value();
    });
    rt.DefineMethod(camera, "setQuality", [](Runtime& rt, const Value& self, Args args) {
        SetFromArg(rt, self, args, 0, "bandwidth", 0, 1e9);
        SetFromArg(rt, self, args, 1, "quality", 0, 100);
        return Value();
    });
    rt.DefineMethod(camera, "setKeyFrameInterval", [](Runtime& rt, const Value& self, Args args) {
        // Clamped to 1..48, so 0 becomes 1 and 60 becomes 48.
        SetFromArg(rt, self, args, 0, "keyFrameInterval", 1, 48);
        return Value();
    });
    rt.DefineMethod(camera, "setLoopback", [](Runtime& rt, const Value& self, Args args) {
        // The first argument is stored after ToBoolean.
        if (CaptureDevice* device = DeviceOf(self))
            *device->Find("loopback") = Value(rt.ToBoolean(Arg(args, 0)));
        return Value();
    });
    rt.DefineMethod(camera, "setCursor", Nothing);

    Object* mic = InstallDevice(rt, "Microphone", MicrophoneDefaults());
    rt.DefineMethod(mic, "setGain", [](Runtime& rt, const Value& self, Args args) {
        SetFromArg(rt, self, args, 0, "gain", 0, 100);
        return Value();
    });
    rt.DefineMethod(mic, "setRate", [](Runtime& rt, const Value& self, Args args) {
        // The rate is kept within 5..44: setRate(3) stores 5, and setRate(48) stores 44.
        SetFromArg(rt, self, args, 0, "rate", 5, 44);
        return Value();
    });
    rt.DefineMethod(mic, "setSilenceLevel", [](Runtime& rt, const Value& self, Args args) {
        SetFromArg(rt, self, args, 0, "silenceLevel", 0, 100);
        SetFromArg(rt, self, args, 1, "silenceTimeout", 0, 1e9);
        return Value();
    });
    rt.DefineMethod(mic, "setUseEchoSuppression", [](Runtime& rt, const Value& self, Args args) {
        if (CaptureDevice* device = DeviceOf(self))
            *device->Find("useEchoSuppression") = Value(rt.ToBoolean(Arg(args, 0)) ? 1 : 0);
        return Value();
    });
}

// ---- PrintJob -----------------------------------------------------------------------------

// Printing from a movie is not offered: start answers false, as when the user cancels the
// print dialog, and the page sizes stay 0. The size properties are put on the prototype by
// the first job made, as Flash Player does.
void InstallPrintJob(Runtime& rt) {
    // Each job's constructor checks for orientation on the prototype, so only the first job
    // defines the five size accessors.
    Object* proto = rt.NewObject();
    Object* ctor = rt.NewClass(
        [proto](Runtime& rt, const Value& self, Args) -> Value {
            // Looked up under the runtime's case rule, the same rule Define uses below.
            if (!proto->Find("orientation", rt.Caseless()))
                for (const char* name :
                     {"paperHeight", "paperWidth", "pageHeight", "pageWidth", "orientation"}) {
                    // Defined with flags 0, so the accessors are enumerable and deletable. Each
                    // one reads 0 and has no setter.
                    Property& p = proto->Define(name, Value(), rt.Caseless(), 0);
                    p.getter =
                        rt.NewFunction([](Runtime&, const Value&, Args) { return Value(0); });
                }
            // Returns the job object itself.
            return self;
        },
        proto);
    rt.DefineBuiltin(rt.global, "PrintJob", Value(ctor));
    // start and addPage always answer false; send does nothing.
    rt.DefineMethod(proto, "start", False);
    rt.DefineMethod(proto, "addPage", False);
    rt.DefineMethod(proto, "send", Nothing);
}

} // namespace

// System must be installed before anything else here, and AsBroadcaster must already be on the
// global object, because InstallIme reads it during install. Array and the ContextMenu
// constructors are looked up only when the methods run.
void InstallSystem(Runtime& rt) {
    InstallSystemObject(rt);
    InstallAccessibility(rt);
    InstallContextMenu(rt);
    InstallCaptureDevices(rt);
    InstallPrintJob(rt);
}

} // namespace core::avm1
