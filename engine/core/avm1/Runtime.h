#pragma once
// The ActionScript 1/2 virtual machine of one movie: its heap and collector, the global
// object with the built-in classes, the conversions and property rules of the language,
// and the interpreter that runs action blocks on the movie's timelines.

#include "engine/core/SoundSink.h"
#include "engine/core/avm1/Object.h"
#include "engine/core/avm1/Value.h"
#include "engine/core/avm1/Versions.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace swf {
struct ClipActionRecord;
struct Rect;
}

namespace core {
class Movie;
class Timeline;
struct DisplayObject;
struct ActionBlock;
struct MouseTarget;
struct FetchResponse;
} // namespace core

namespace core::avm1 {

// A script-level throw: carries the thrown value up to the nearest Try.
struct ScriptThrow {
    Value value;
};
// The movie's scripts stop for this tick (a runaway loop, too deep a recursion).
struct ScriptAbort {
    std::string reason;
};

class Runtime {
public:
    int maxCallDepth = 256; // ScriptLimits may change it
    // Flash Player asks to stop a script after 15 s; a desktop player should not freeze that
    // long, so scripts stop after this (settable for tests).
    double maxSecondsPerTick = 5;

    explicit Runtime(Movie& movie);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    Movie& GetMovie() { return movie_; }
    int Version() const { return version_; }
    bool Caseless() const { return version_ <= 6; }

    // ---- Heap ----
    Object* NewObject(Object* proto);
    Object* NewObject() { return NewObject(objectProto); }
    Object* NewArray(std::vector<Value> items = {});
    Object* NewFunction(NativeFn fn, int length = 0);
    // A constructor with its prototype object (constructor and prototype linked).
    Object* NewClass(NativeFn call, Object* prototype, NativeFn construct = {});
    Scope* NewScope(Object* object, Scope* parent);
    // Mark and sweep from the movie's roots; never while a script runs.
    void Collect();
    size_t HeapSize() const { return heap_.size(); }

    // ---- Conversions ----
    double ToNumber(const Value& v);
    std::string ToString(const Value& v);
    bool ToBoolean(const Value& v);
    Value ToPrimitive(const Value& v, bool preferString = false);
    // valueOf's result for an object that is not a clip (maybe an object); else `v`.
    Value ToPrimitiveNumber(const Value& v);
    bool FunctionAsSwf5Primitive(Object* o) const;
    Object* ToObject(const Value& v); // null for undefined and null
    // The object a string, number or boolean stands as when a script reads a member of it
    // or calls a method on it: made by the class _global names now (String, Number,
    // Boolean), so a script that replaces the class sees its own objects. Null for other
    // values or when that name holds no function.
    Object* WrapPrimitive(const Value& v);
    std::string TypeOf(const Value& v);
    int32_t ToInt(const Value& v) { return ToInt32(ToNumber(v)); }

    // ---- Properties ----
    // Whether the movie's SWF version sees a property (its version bits).
    bool Visible(const Property& p) const { return VisibleIn(p.flags, version_); }
    // The child clip `name` of `t` by the movie's case rules (SWF 7 and later: exact).
    Timeline* ChildNamed(Timeline& t, std::string_view name);
    Value GetMember(const Value& target, std::string_view name);
    // A member of a string, number or boolean read without making its object, when that
    // gives the same answer; nullopt when the object is needed.
    std::optional<Value> PrimitiveMember(const Value& v, std::string_view name);
    void SetMember(const Value& target, std::string_view name, const Value& value);
    bool HasProperty(Object* object, std::string_view name);
    bool HasOwnProperty(Object* object, std::string_view name);
    bool DeleteMember(Object* object, std::string_view name);
    // The property along the prototype chain, and the object holding it.
    Property* FindProperty(Object* object, std::string_view name, Object** holder = nullptr);
    // Enumerable names of the object and its prototypes, as for..in yields them.
    std::vector<std::string> EnumerableNames(Object* object);
    void DefineBuiltin(Object* on, std::string_view name, Value value,
                       uint16_t flags = PropFlag::DontEnum);
    Object* DefineMethod(Object* on, std::string_view name, NativeFn fn, int length = 0);
    void DefineAccessor(Object* on, std::string_view name, NativeFn getter, NativeFn setter);

    // ---- Calls ----
    Value Call(const Value& function, const Value& self, Args args, Object* home = nullptr);
    Value CallMethod(const Value& target, std::string_view name, Args args);
    Value Construct(const Value& constructor, Args args);
    bool InstanceOf(const Value& value, Object* constructor);

    // ---- Running scripts ----
    // Runs one action block on a timeline (frame actions, button actions, init actions).
    void RunBlock(Timeline& timeline, std::span<const uint8_t> code,
                  std::shared_ptr<const void> keepAlive = {});
    void RunClipEvent(uint64_t timelineId, uint32_t flags, uint8_t keyCode = 0);
    // Makes a clip an instance of the class registered for its symbol (prototype and
    // __constructor__) and gives that class; undefined when none is registered.
    Value AdoptRegisteredClass(Timeline& clip);
    bool ClipWantsMouse(const Timeline& clip);
    void Trace(const std::string& line);
    // Lines traced before a handler is set wait for it.
    void SetTraceHandler(std::function<void(const std::string&)> handler);
    std::string TakeError() { return std::exchange(error_, {}); }
    void ReportError(std::string message);
    // One tick's time for setInterval and getTimer.
    void AdvanceClock(double ms);
    void TickClock(double frameRate);
    double Clock() const { return clockMs_; }
    void RunIntervals();
    void DispatchKeyListeners(bool down);
    void DispatchListeners(Object* source, std::string_view event, Args args);
    void BeginTick() { tickStart_ = std::chrono::steady_clock::now(); }

    // ---- Clips ----
    Object* ClipObject(Timeline& timeline);
    Timeline* ClipOf(const Value& value);
    Timeline* ClipOf(const Object* object);
    Timeline* ResolvePath(Timeline* base, std::string_view path);
    // Clips made by scripts (attachMovie, createEmptyMovieClip, duplicateMovieClip) at a
    // script depth; characterId 0 makes an empty clip.
    // `init`: properties set before the class constructor; `like`: the placement to copy.
    Timeline* PlaceClip(Timeline& parent, uint16_t characterId, int depth, std::string name,
                        Object* init = nullptr, const DisplayObject* like = nullptr);
    bool RemoveClip(Timeline& clip);
    void SwapClipDepth(Timeline& clip, uint16_t depth); // with whatever is at `depth`
    std::string TargetPath(Timeline& timeline, bool slash = false);
    DisplayObject* ObjectOf(Timeline& timeline);
    Timeline* RootTimeline();
    // _root as seen from a clip: its level's root, or the nearest clip with _lockroot set.
    Timeline* RootOf(Timeline& clip);
    // "_levelN": nullopt when the name is no level name, null when the level is empty.
    std::optional<Timeline*> LevelNamed(std::string_view name);
    std::optional<Value> GetClipProperty(Timeline& clip, std::string_view name);
    bool SetClipProperty(Timeline& clip, std::string_view name, const Value& value);
    Value GetPropertyByIndex(Timeline& clip, int index);
    void SetPropertyByIndex(Timeline& clip, int index, const Value& value);
    void ClipRemoved(uint64_t timelineId);
    void ClipPlaced(Timeline& clip);
    // ---- Text fields (TextFields.cpp) ----
    // The script object of a placed edit text, made on first use.
    Object* TextFieldObject(Timeline& parent, DisplayObject& object);
    // The edit text a TextField object stands for (and its parent); null once removed.
    DisplayObject* TextFieldOf(const Value& value, Timeline** parent = nullptr);
    Object* TextFieldChild(Timeline& parent, std::string_view name); // a named edit text
    std::optional<Value> GetTextFieldProperty(Object* field, std::string_view name);
    bool SetTextFieldProperty(Object* field, std::string_view name, const Value& value);
    std::string TextFieldPath(Object* field, bool slash = false);
    // createTextField: an empty field at a script depth; bounds in twips.
    DisplayObject* PlaceTextField(Timeline& parent, std::string name, int depth,
                                  const swf::Rect& bounds);
    bool RemoveTextField(Object* field); // fields at script depths only
    void MarkTextFields();
    struct TextFieldEntry {
        Object* object = nullptr;
        uint64_t parentId = 0;
    };
    std::unordered_map<uint64_t, TextFieldEntry> textFields; // by the edit text's instance id
    // ---- Buttons (BuiltinsButton.cpp) ----
    // The script object of a placed button (SWF 6 on), made on first use.
    Object* ButtonObject(Timeline& parent, DisplayObject& object);
    // The button a Button object stands for (and its parent); null once removed.
    DisplayObject* ButtonOf(const Value& value, Timeline** parent = nullptr);
    Object* ButtonChild(Timeline& parent, std::string_view name); // a named button
    // For a sprite shown by a button's state: the button, and the sprite's own record.
    DisplayObject* ButtonHolding(Timeline& clip);
    DisplayObject* ButtonRecordOf(Timeline& clip);
    std::optional<Value> GetButtonProperty(Object* button, std::string_view name);
    bool SetButtonProperty(Object* button, std::string_view name, const Value& value);
    std::string ButtonPath(Object* button, bool slash = false);
    void MarkButtons();
    // A button's event methods (onPress, onRollOver, onKeyDown...) for swf::ClipEvent bits.
    void RunButtonEvent(uint64_t parentId, uint64_t buttonId, uint32_t flags);
    std::unordered_map<uint64_t, TextFieldEntry> buttons; // by the button's instance id
    // ---- Video objects (BuiltinsVideo.cpp) ----
    // The script object of a placed video, made on first use.
    Object* VideoObject(Timeline& parent, DisplayObject& object);
    // The video a Video object stands for (and its parent); null once removed.
    DisplayObject* VideoOf(const Value& value, Timeline** parent = nullptr);
    Object* VideoChild(Timeline& parent, std::string_view name); // a named video
    std::optional<Value> GetVideoProperty(Object* video, std::string_view name);
    bool SetVideoProperty(Object* video, std::string_view name, const Value& value);
    std::unordered_map<uint64_t, TextFieldEntry> videos; // by the video's instance id
    // NetStreams that load or play, kept alive until closed (BuiltinsNetStream.cpp).
    std::vector<Object*> activeStreams;
    // ---- Keyboard focus (BuiltinsSelection.cpp) ----
    // The script object of a focus target; null for none.
    Value FocusValue(const std::optional<MouseTarget>& target);
    std::optional<MouseTarget> FocusTargetOf(const Value& value);
    // Moves the focus: the pointer's rollOut/rollOver follow it (unless the pointer moved it),
    // then onKillFocus,
    // onSetFocus and the Selection listeners' onSetFocus when it changed.
    void SetFocus(const std::optional<MouseTarget>& to, bool moveHover = true);
    // Whether an object with keyboard focus shows its highlight (else it is hidden).
    bool HighlightShown(const MouseTarget& to);
    // The next object in tab order (tabIndex, else position on the stage).
    std::optional<MouseTarget> NextTabStop(bool backwards);
    // Key methods (onKeyDown, onKeyUp) reach an object only while it holds the focus.
    bool HasKeyFocus(uint64_t objectId);
    Object* selectionObject = nullptr;
    // _focusrect: the root's is the movie's setting; a clip's own is null until set.
    Value FocusRectOf(Timeline& clip);
    void SetFocusRect(Timeline& clip, const Value& value);
    // tabIndex of clips and buttons: undefined until set.
    Value TabIndexOf(uint64_t instanceId);
    void SetTabIndex(uint64_t instanceId, const Value& value);
    // Exported symbol names to character ids (attachMovie).
    std::optional<uint16_t> ExportedCharacter(std::string_view name);
    void AddExport(std::string_view name, uint16_t id) { exports_.try_emplace(ToLower(name), id); }
    // Init actions run once per sprite id.
    bool MarkInitDone(uint16_t spriteId) { return initDone_.insert({spriteId, true}).second; }
    std::map<uint16_t, Object*>& RegisteredClasses() { return registeredClasses_; }
    // Object.registerClass names by which objects of a class travel in AMF, oldest first.
    std::vector<std::pair<std::string, Object*>>& ClassAliases() { return classAliases_; }

    // Built-in prototypes and constructors.
    Object* global = nullptr;
    Object* objectProto = nullptr;
    Object* functionProto = nullptr;
    Object* arrayProto = nullptr;
    Object* stringProto = nullptr;
    Object* numberProto = nullptr;
    Object* booleanProto = nullptr;
    Object* dateProto = nullptr;
    Object* errorProto = nullptr;
    Object* clipProto = nullptr;
    Object* textFieldProto = nullptr;
    Object* textFormatCtor = nullptr;
    Object* keyObject = nullptr;
    Object* mouseObject = nullptr;
    Object* stageObject = nullptr;
    Object* arrayCtor = nullptr;
    Object* objectCtor = nullptr;
    // Further objects native code keeps by name (a class's constructor or prototype).
    std::map<std::string, Object*, std::less<>> nativeRoots;
    // Sound objects: the volume and mix each clip's sounds have (0: the whole movie's), and
    // the objects that play or load a sound, kept alive until they end (BuiltinsSound.cpp).
    std::map<uint64_t, std::array<double, 5>> soundTransforms;
    std::vector<Object*> activeSounds;
    uint64_t lastSoundChannel = 0;
    // Event sounds of timelines still playing, so that their clips' mixes follow them.
    struct TimelineSound {
        uint64_t channel = 0, ownerKey = 0;
        uint16_t soundId = 0;
        double endClock = 0;
        SoundSink::Mix mix;
    };
    std::vector<TimelineSound> timelineSounds;
    uint64_t dragClip = 0; // the clip startDrag moves with the mouse
    bool dragLockCenter = false;
    std::optional<std::array<double, 4>> dragBounds; // left, top, right, bottom
    bool draining = false;                           // the movie's action queue is running
    uint64_t instanceCounter = 0;                    // for the default names of placed objects
    Object* activeFunction = nullptr; // the script function running, arguments.caller of the next
    std::array<Value, 4> globalRegisters; // the registers of timeline scripts
    // The drawing methods' pen and styles, per clip.
    struct DrawState {
        struct Pen {
            double x = 0, y = 0; // twips
        } pen, fillStart;
        bool filling = false;
        uint32_t fill = 0, line = 0;
        double lineWidth = 0;
    };
    std::map<uint64_t, DrawState> drawStates;

    struct Interval {
        int id;
        Value target; // a function, or an object whose method is named
        std::string method;
        std::vector<Value> args;
        double period;
        double due;
        bool once = false;
    };

private:
    friend class Interpreter;
    void InstallBuiltins();
    void Mark(const Value& v);
    void Mark(Cell* cell);
    Value ScriptCall(Object* function, const Value& self, Args args, Object* home);

    Movie& movie_;
    int version_;
    std::vector<std::unique_ptr<Cell>> heap_;
    std::vector<Cell*> markStack_;
    size_t lastLive_ = 0;
    std::unordered_map<uint64_t, Object*> clipObjects_;
    std::map<uint16_t, bool> initDone_;
    std::map<uint16_t, Object*> registeredClasses_;
    std::vector<std::pair<std::string, Object*>> classAliases_;
    std::unordered_map<std::string, uint16_t> exports_;
    std::function<void(const std::string&)> trace_;
    std::vector<std::string> pendingTrace_;
    std::string error_;
    bool aborted_ = false;
    bool scriptsDisabled_ = false; // after a script ran past the time limit
    int callDepth_ = 0;
    std::vector<bool> constructing_; // one per running script function
    bool constructNext_ = false;     // the next script call is a construction
    uint64_t actionCount_ = 0;
    std::chrono::steady_clock::time_point tickStart_;
    double clockMs_ = 0;
    double hostTime_ = 0;
    int nextIntervalId_ = 1;
    std::vector<Interval> intervals_;
    std::vector<Value> pinned_; // values held by native code across calls

public:
    std::vector<Interval>& Intervals() { return intervals_; }
    int NewIntervalId() { return nextIntervalId_++; }
    void CountAction();
    // Stops a script before it runs the thread out of stack, whatever depth the movie's
    // ScriptLimits allow and however large this build's stack frames are.
    void CheckStack();
    int& CallDepth() { return callDepth_; }
    // Whether the innermost running script function was called by `new` (natives between
    // it and the caller do not count).
    bool InScriptConstructor() const { return !constructing_.empty() && constructing_.back(); }

    // ---- Getters, setters and watchers (Properties.cpp) ----
    Value CallGetter(Object* holder, const Value& self, std::string_view name);
    void CallSetter(Object* holder, const Value& self, std::string_view name, const Value& value);
    // The watcher's answer for an assignment, or `value` when none runs.
    Value CallWatcher(Object* object, const Value& self, std::string_view name,
                      const Value& value);
    // A missing property read through __resolve along the prototype chain.
    Value Resolve(Object* object, const Value& self, std::string_view name);
    // Arrays: "length" follows the highest index set, wrapping at 32 bits as in Flash.
    int32_t ArrayLength(Object* array);
    void SetArrayLength(Object* array, int32_t length);

private:
    // Enters a getter, setter or watcher of `holder.name`; false when Flash would not (the
    // same property busy in SWF 6 and older, or 65 such calls deep).
    bool EnterProperty(Object* holder, std::string_view name, bool watcher);
    void LeaveProperty();
    struct BusyProperty {
        Object* holder;
        std::string name;
        bool watcher;
    };
    std::vector<BusyProperty> busyProperties_;
    int blockDepth_ = 0; // action blocks running (RunBlock), to stop a script safely

public:
    bool InScript() const { return blockDepth_ > 0 || callDepth_ > 0; }
};

// The built-in classes, one installer per file.
void InstallObjectAndFunction(Runtime& rt);
void InstallArray(Runtime& rt);
// Keeps an array's length in step before `name` is stored on it (Properties.cpp).
void ArrayPropertySet(Runtime& rt, Object* array, std::string_view name, const Value& value);
void InstallString(Runtime& rt);
void InstallNumberBooleanMath(Runtime& rt);
void InstallDate(Runtime& rt);
void InstallGlobals(Runtime& rt);
void InstallMovieClip(Runtime& rt);
void InstallInputObjects(Runtime& rt);
void InstallLoading(Runtime& rt); // MovieClipLoader, LoadVars, MovieClip.loadMovie...
// GetURL2 and the clip methods that load: a movie into a clip or level (flags 0x40, or a
// "_levelN" target), variables (0x80), else a web page; the low bits are the method.
void ScriptGetUrl(Runtime& rt, Timeline& caller, const std::string& url,
                  const std::string& target, uint8_t flags);
void InstallXml(Runtime& rt);
void InstallSystem(Runtime& rt);
void InstallExternalInterface(Runtime& rt);
void InstallSharedObject(Runtime& rt);
void InstallNet(Runtime& rt);
// Calls the built-in classes keep for the end of the frame (LocalConnection messages...).
void RunFrameEnd(Runtime& rt);
// Writes every open shared object to the movie's store, as Flash Player does at the end.
void FlushSharedObjects(Runtime& rt);
// $version and System.capabilities.version: a current player, so that movies checking it run.
inline constexpr const char* kPlayerVersion = "LNX 32,0,0,0";
void InstallGeom(Runtime& rt);
void InstallColor(Runtime& rt);
void InstallSound(Runtime& rt);
// Once per tick: sounds of scripts that ended call onSoundComplete; owners' mixes follow.
void TickSounds(Runtime& rt);
// A timeline's event sound, mixed as its clip's sounds are.
void StartTimelineSound(Runtime& rt, uint64_t ownerKey, uint16_t soundId,
                        const swf::SoundInfo& info);
// ActionStopSounds: every sound ends at once, and no onSoundComplete follows.
void StopAllSounds(Runtime& rt);
// The answer to loadSound.
void SoundArrived(Runtime& rt, Object* sound, const FetchResponse& response);
// NetStream: the file a play() asked for arrived (or failed); each tick moves the streams on.
void NetStreamArrived(Runtime& rt, Object* stream, const FetchResponse& response);
void TickNetStreams(Runtime& rt);
void InstallBitmapData(Runtime& rt);
void InstallFilters(Runtime& rt);
// opaqueBackground, scrollRect, setMask, attachBitmap.
void InstallDisplay(Runtime& rt);
void InstallTextField(Runtime& rt);
// ASnative, ASSetNative, ASSetNativeAccessor and ASconstructor over the installed built-ins.
void InstallNative(Runtime& rt);
void InstallVideo(Runtime& rt);
void InstallTextFormat(Runtime& rt);
void InstallButton(Runtime& rt);
void InstallSelection(Runtime& rt);

// An argument or undefined.
inline Value Arg(Args args, size_t i) {
    return i < args.size() ? args[i] : Value();
}

} // namespace core::avm1
