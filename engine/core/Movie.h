#pragma once
// A playing movie: its character dictionary, its root timeline with the sprites below it,
// and the frame actions they queue. It has no clock: each NextFrame() is one tick at the
// movie's frame rate, driven by the caller.

#include "engine/core/DisplayList.h"
#include "engine/core/SoundSink.h"
#include "engine/core/Timeline.h"
#include "engine/swf/Decode.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace core {

namespace avm1 {
class Runtime;
class Interpreter;
} // namespace avm1
struct InputState;
std::shared_ptr<InputState> NewInputState();
struct ImportedFile;
class Loading;
class SharedObjectStore;
struct FetchRequest;
struct FetchResponse;
using FetchDone = std::function<void(FetchResponse)>;
using Fetcher = std::function<void(const FetchRequest&, FetchDone)>;

class Movie {
public:
    // Limits that keep damaged or hostile movies finite.
    static constexpr int kMaxNesting = 32;        // sprites inside sprites
    static constexpr size_t kMaxObjects = 100000; // placed objects of the whole movie
    static constexpr size_t kMaxActionsPerTick = 200000;
    static constexpr size_t kMaxGotoWorkPerTick = 1000000; // frames and tags that gotos fold

    // Shows the first frame. The sound goes to `sound` (silent when null), which must
    // outlive the movie. `url` is where the movie came from (a file path or web address):
    // the files it imports from are found beside it; without it the movie reads no files.
    // `beforeFirstFrame` may set handlers (trace, fetcher...) that the first frame uses.
    explicit Movie(swf::Movie file, SoundSink* sound = nullptr, std::string url = {},
                   const std::function<void(Movie&)>& beforeFirstFrame = {});
    ~Movie();
    Movie(const Movie&) = delete;
    Movie& operator=(const Movie&) = delete;

    // Reads and starts a movie; null with a one-line reason when it is not a SWF movie.
    // A damaged movie loads as far as it could be read.
    static std::unique_ptr<Movie> Load(std::span<const uint8_t> bytes, std::string& error,
                                       std::string url = {});
    static std::unique_ptr<Movie> LoadFile(const std::string& path, std::string& error);

    const swf::Movie& File() const { return file_; }
    const std::string& Url() const { return url_; }
    int Version() const { return file_.version; }
    const swf::Rect& StageRect() const { return file_.frameSize; } // twips
    // The header's rate, or that of a movie a script loaded into _level0 since.
    double FrameRate() const { return frameRate_; }
    swf::Rgba BackgroundColor() const { return background_; } // white until the movie sets one
    const Dictionary& Characters() const { return dictionary_; }
    const Timeline& Root() const { return *root_; }
    Timeline& Root() { return *root_; }

    uint32_t TotalFrames() const { return root_->TotalFrames(); }    // what the movie holds
    uint32_t DeclaredFrameCount() const { return file_.frameCount; } // the header's
    uint32_t CurrentFrame() const { return root_->CurrentFrame(); }  // 0-based
    bool IsPlaying() const { return root_->IsPlaying(); }
    void Play() { root_->Play(); }
    void Stop() { root_->Stop(); }
    // At the last frame: true starts again at the first, false stays there and stops.
    bool Loop() const { return loop_; }
    void SetLoop(bool loop) { loop_ = loop; }

    // Jumps to a frame (clamped) and stays stopped there; the frame's actions run.
    void GotoFrame(uint32_t frame);
    // One tick of the whole tree: the root's frame, then its sprites', then the actions
    // those frames queued, in order.
    void NextFrame();

    // ActionToggleQuality flips this; the host decides what lower quality means.
    bool QualityToggled() const { return qualityToggled_; }
    // ActionStopSounds: counted, and handed to the sound layer when it listens.
    uint64_t StopSoundsCount() const { return stopSounds_; }
    void SetStopSoundsHandler(std::function<void()> handler) { onStopSounds_ = std::move(handler); }
    // Where sounds go from the next frame on (null: nowhere); it must outlive the movie.
    void SetSoundSink(SoundSink* sink) { sink_ = sink ? sink : &nullSink_; }
    SoundSink& Sound() const { return *sink_; }
    // An event sound of `owner`'s frame or button: its volume and pan follow the clip's.
    void StartEventSound(const Timeline& owner, uint16_t soundId, const swf::SoundInfo& info);
    // The length in milliseconds of a DefineSound of the movie; nullopt for other ids.
    std::optional<double> SoundLength(uint16_t id) const {
        auto it = soundLengths_.find(id);
        return it == soundLengths_.end() ? std::nullopt : std::optional(it->second);
    }
    // A live timeline by its instance id (the owners of sounds); null when it is gone.
    Timeline* TimelineById(uint64_t id) const { return FindTimeline(id); }
    // A sound a script loaded, under an id no character has; 0 when none is left.
    uint16_t DefineLoadedSound(swf::DefineSound sound, double lengthMs);

    // ---- ActionScript (engine/core/avm1) ----
    // Runs the clip's onClipEvent handlers matching the swf::ClipEvent bits, and for events
    // with an AS2 method (onPress, onRelease, onRollOver, onKeyDown...) that method.
    void ClipEvent(Timeline& clip, uint32_t clipEventFlags);
    // The clip has a mouse handler (onPress, onRelease, onRollOver...): it acts as a button.
    bool ClipWantsMouse(const Timeline& clip) const;
    // The variable of an edit text bound to `path`, seen from `scope`; nullopt when unset.
    std::optional<std::string> ReadVariable(Timeline& scope, std::string_view path);
    void WriteVariable(Timeline& scope, std::string_view path, std::string_view value);
    // Calls onKeyDown / onKeyUp of the Key listeners (after the key state was updated).
    void DispatchKeyListeners(bool down);
    // Calls the Mouse listeners' onMouseMove / onMouseDown / onMouseUp.
    void DispatchMouseListeners(const char* event);
    // The last script error meant for the status line (a runaway loop), once; "" when none.
    std::string TakeScriptError();
    // Receives each line of trace output; lines traced before it is set wait for it.
    void SetTraceHandler(std::function<void(const std::string&)> handler);
    // Real time passed since the last tick, for setInterval and getTimer; without it each
    // tick counts as one frame at the movie's rate.
    void AdvanceClock(double milliseconds);
    // The movie's ActionScript machine (Runtime.h), for tools and tests.
    avm1::Runtime& Script() { return *avm1_; }
    // fscommand calls of the scripts (command, arguments); the host may ignore them.
    // Calls made before a handler is set (the first frame's) wait for it, as trace lines do.
    void SetFsCommandHandler(std::function<void(const std::string&, const std::string&)> handler) {
        onFsCommand_ = std::move(handler);
        for (const auto& [command, args] : std::exchange(earlyFsCommands_, {}))
            ScriptFsCommand(command, args);
    }
    // Web addresses the scripts ask to open (getURL), with their window target.
    void SetGetUrlHandler(std::function<void(const std::string&, const std::string&)> handler) {
        onGetUrl_ = std::move(handler);
        for (const auto& [url, target] : std::exchange(earlyGetUrls_, {}))
            ScriptGetUrl(url, target, 0);
    }
    // Text the scripts put on the clipboard (System.setClipboard); dropped without a handler.
    void SetClipboardHandler(std::function<void(const std::string&)> handler) {
        onClipboard_ = std::move(handler);
    }
    void SetClipboard(const std::string& text) {
        if (onClipboard_)
            onClipboard_(text);
    }

    // ---- Loading (Loading.cpp) ----
    // How the movie's scripts reach files and web addresses (loadMovie, loadVariables,
    // LoadVars...). Without one, local files beside the movie are read and the web is not.
    void SetFetcher(Fetcher fetcher);
    // _level0 is the root; loadMovieNum makes the others. Null when the level is empty.
    Timeline* Level(int number);
    // The level a root timeline stands for; -1 for a clip.
    int LevelOf(const Timeline& timeline) const;
    // Every level's root, lowest first.
    std::vector<Timeline*> Levels();
    std::vector<const Timeline*> Levels() const;
    Loading& Loads() { return *loading_; }
    // A web page the scripts ask for (getURL, LoadVars.send): "fscommand:" goes to the
    // fscommand handler, "javascript:" runs nothing, the rest to the navigate handler (or
    // the getURL handler without one).
    void Navigate(const FetchRequest& request, const std::string& window);
    void SetNavigateHandler(std::function<void(const FetchRequest&, const std::string&)> handler) {
        onNavigate_ = std::move(handler);
    }
    // Where SharedObject.getLocal keeps its data (SharedObjects.h); in memory until set.
    void SetSharedObjectStore(std::shared_ptr<SharedObjectStore> store) {
        sharedObjects_ = std::move(store);
    }
    std::shared_ptr<SharedObjectStore> SharedObjects() const { return sharedObjects_; }

    // ---- Mouse and keyboard (Input.cpp, Buttons.cpp) ----
    // The pointer in stage twips; buttons and clips under it change state, their actions run.
    void MouseMove(double x, double y);
    void MouseDown();
    void MouseUp();
    // The right or middle button went down or up: movies see neither, but before SWF 9 the
    // right one ends the focus highlight as the left one does.
    void OtherMouseButton(bool middle);
    // keyCode: Flash's key code (65 for A, 37 Left...); charCode: the character typed, 0 none.
    void KeyDown(int keyCode, int charCode);
    void KeyUp(int keyCode, int charCode);
    // A character typed (after KeyDown): goes to the focused input text field.
    void TextInput(char32_t character);
    // An editing key for the focused text field (8 Backspace, 46 Delete, 37/39 Left/Right,
    // 36/35 Home/End); KeyDown does not edit, so that hosts send both.
    void TextKey(int keyCode);
    // The wheel turned by `delta` lines (positive up): scrolls the text field under the
    // pointer, then Mouse listeners get onMouseWheel.
    void MouseWheel(int delta);
    // The pointer is over something clickable that shows the hand.
    bool CursorIsHand() const;
    const InputState& Input() const { return *input_; }
    InputState& Input() { return *input_; }

private:
    friend class Timeline;
    friend class avm1::Runtime;
    friend class avm1::Interpreter;
    friend struct InputDispatch; // Buttons.cpp, Input.cpp
    friend class Loading;
    struct QueuedActions {
        uint64_t timelineId;
        const ActionBlock* block;   // null for a clip event
        uint32_t clipEvent = 0;     // swf::ClipEvent bits when block is null
        uint64_t buttonId = 0;      // a button's event methods (timelineId: its parent)
    };

    uint64_t NewInstanceId() { return nextInstanceId_++; }
    uint64_t Tick() const { return tick_; }
    void Register(Timeline* timeline) { timelines_[timeline->InstanceId()] = timeline; }
    void Unregister(Timeline* timeline) { timelines_.erase(timeline->InstanceId()); }
    Timeline* FindTimeline(uint64_t id) const;
    std::shared_ptr<const TimelineData> SpriteData(uint16_t id) const;
    void DefineThrough(uint32_t frame); // the root's definitions up to this frame
    // `from`: a definition of an imported movie, whose ids are mapped into this movie's.
    void Define(const swf::Tag& tag, ImportedFile* from = nullptr);
    void Import(const swf::Tag& tag); // ImportAssets, Imports.cpp
    void ReserveOwnIds(); // before ids are given to characters of other movies
    uint16_t ImportedId(ImportedFile& from, uint16_t sourceId);
    void DefineImported(ImportedFile& from, uint16_t sourceId, uint16_t id);
    void QueueActions(const Timeline& timeline, const ActionBlock& block);
    void DrainActions();
    void RunActions(uint64_t timelineId, const ActionBlock& block, size_t& budget);
    Timeline* ResolveTarget(Timeline& base, std::string_view path);
    // Flash Player keeps the first SetBackgroundColor of a movie; later ones change nothing.
    void SetBackground(swf::Rgba color) {
        if (!backgroundSet_)
            background_ = color;
        backgroundSet_ = true;
    }
    // A movie loaded into _level0 brings its frame rate and background; the stage keeps
    // its size.
    void TakeRateAndBackground(const swf::Movie& file);

    swf::Movie file_;
    double frameRate_ = 0;
    std::string url_;
    Dictionary dictionary_;
    std::vector<std::unique_ptr<ImportedFile>> imports_;
    std::set<uint16_t> reservedIds_; // never given to an imported dependency
    uint16_t nextFreeId_ = 65535;
    std::map<uint16_t, std::shared_ptr<const TimelineData>> sprites_;
    std::shared_ptr<const TimelineData> rootData_;
    std::unique_ptr<Timeline> root_;
    std::unordered_map<uint64_t, Timeline*> timelines_;
    std::shared_ptr<SharedObjectStore> sharedObjects_;
    std::unique_ptr<Loading> loading_;                 // files loaded by scripts
    std::map<int, std::unique_ptr<Timeline>> levels_; // _level1 and up
    std::function<void(const FetchRequest&, const std::string&)> onNavigate_;
    std::vector<QueuedActions> queue_;
    swf::Rgba background_{255, 255, 255, 255};
    bool backgroundSet_ = false;
    int64_t definedThrough_ = -1;
    uint64_t nextInstanceId_ = 1;
    uint64_t tick_ = 0;
    size_t liveObjects_ = 0;
    size_t gotoWork_ = 0; // of this tick's actions
    bool loop_ = true;
    bool qualityToggled_ = false;
    uint64_t stopSounds_ = 0;
    std::function<void()> onStopSounds_;
    NullSoundSink nullSink_;
    std::map<uint16_t, double> soundLengths_;
    SoundSink* sink_ = &nullSink_;
    std::unique_ptr<avm1::Runtime> avm1_;
    std::function<void(const std::string&, const std::string&)> onFsCommand_, onGetUrl_;
    std::function<void(const std::string&)> onClipboard_;
    std::deque<QueuedActions> urgent_; // init actions and constructors run first
    std::deque<QueuedActions> constructs_; // then onClipEvent(construct), before the rest
    // Clips taken off the stage during this drain; kept until their unload events ran.
    std::vector<DisplayObject> removedClips_;
    std::vector<std::pair<std::string, std::string>> earlyFsCommands_, earlyGetUrls_;
    void ScriptFsCommand(const std::string& command, const std::string& args) {
        if (onFsCommand_)
            onFsCommand_(command, args);
        else if (earlyFsCommands_.size() < 100)
            earlyFsCommands_.emplace_back(command, args);
    }
    void ScriptGetUrl(const std::string& url, const std::string& target, int /*method*/) {
        if (onGetUrl_)
            onGetUrl_(url, target);
        else if (earlyGetUrls_.size() < 100)
            earlyGetUrls_.emplace_back(url, target);
    }
    void RunTick(); // the frame advance of NextFrame, in Flash Player's order
    // A new clip's class, clip events, load event and first frame; `byScript`: made by
    // attachMovie and the like, which construct it at once.
    void ObjectPlaced(DisplayObject& object, bool byScript = false, bool nameGiven = false);
    void ObjectRemoved(DisplayObject& object); // takes the object over (ClipOrder.cpp)
    void QueueUnload(Timeline& clip); // marks it removed; children first, as Flash does
    std::shared_ptr<InputState> input_ = NewInputState(); // Input.h
};

} // namespace core
