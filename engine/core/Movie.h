#pragma once
// A playing movie: its character dictionary, its root timeline with the sprites below it,
// and the frame actions they queue. It has no clock: each NextFrame() is one tick at the
// movie's frame rate, driven by the caller.

#include "engine/core/DisplayList.h"
#include "engine/core/Timeline.h"
#include "engine/swf/Decode.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace core {

class Movie {
public:
    // Limits that keep damaged or hostile movies finite.
    static constexpr int kMaxNesting = 32;        // sprites inside sprites
    static constexpr size_t kMaxObjects = 100000; // placed objects of the whole movie
    static constexpr size_t kMaxActionsPerTick = 200000;
    static constexpr size_t kMaxGotoWorkPerTick = 1000000; // frames and tags that gotos fold

    explicit Movie(swf::Movie file); // shows the first frame
    ~Movie();
    Movie(const Movie&) = delete;
    Movie& operator=(const Movie&) = delete;

    // Reads and starts a movie; null with a one-line reason when it is not a SWF movie.
    // A damaged movie loads as far as it could be read.
    static std::unique_ptr<Movie> Load(std::span<const uint8_t> bytes, std::string& error);
    static std::unique_ptr<Movie> LoadFile(const std::string& path, std::string& error);

    const swf::Movie& File() const { return file_; }
    int Version() const { return file_.version; }
    const swf::Rect& StageRect() const { return file_.frameSize; } // twips
    double FrameRate() const { return file_.frameRate; }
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

private:
    friend class Timeline;
    struct QueuedActions {
        uint64_t timelineId;
        const ActionBlock* block;
    };

    uint64_t NewInstanceId() { return nextInstanceId_++; }
    uint64_t Tick() const { return tick_; }
    void Register(Timeline* timeline) { timelines_[timeline->InstanceId()] = timeline; }
    void Unregister(Timeline* timeline) { timelines_.erase(timeline->InstanceId()); }
    Timeline* FindTimeline(uint64_t id) const;
    std::shared_ptr<const TimelineData> SpriteData(uint16_t id) const;
    void DefineThrough(uint32_t frame); // the root's definitions up to this frame
    void Define(const swf::Tag& tag);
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

    swf::Movie file_;
    Dictionary dictionary_;
    std::map<uint16_t, std::shared_ptr<const TimelineData>> sprites_;
    std::shared_ptr<const TimelineData> rootData_;
    std::unique_ptr<Timeline> root_;
    std::unordered_map<uint64_t, Timeline*> timelines_;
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
};

} // namespace core
