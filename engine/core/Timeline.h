#pragma once
// A timeline: the root movie's or a sprite instance's. It owns the display list of its
// objects and moves through frames when its movie ticks. The frames themselves
// (TimelineData) are decoded once and shared by every instance of a sprite.

#include "engine/core/DisplayList.h"
#include "engine/swf/Records.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace core {

class Movie;

// The action records of one DoAction tag, read once when the frames are indexed.
struct ActionBlock {
    std::vector<swf::ActionRecord> records;
};

// One display or control step of a frame, in the order of the tags.
using FrameCommand = std::variant<swf::PlaceObject, swf::RemoveObject, ActionBlock, swf::Rgba>;

struct FrameData {
    std::vector<FrameCommand> commands;
    std::vector<swf::Tag> definitions; // root only: the Define* tags met in this frame
};

struct TimelineData {
    std::vector<FrameData> frames;                        // never empty
    std::vector<std::pair<std::string, uint32_t>> labels; // name in lower case, 0-based frame

    // Indexes the tags of a body into frames. The frame count is what the tags hold:
    // one per ShowFrame, and a last frame without ShowFrame when it holds tags.
    static std::shared_ptr<const TimelineData> Build(std::span<const swf::Tag> tags, int swfVersion,
                                                     bool isRoot);
    std::optional<uint32_t> FindLabel(std::string_view name) const;
};

class Timeline {
public:
    Timeline(Movie& movie, std::shared_ptr<const TimelineData> data, Timeline* parent,
             uint64_t instanceId, int nesting);
    ~Timeline();
    Timeline(const Timeline&) = delete;
    Timeline& operator=(const Timeline&) = delete;

    const DisplayList& Objects() const { return objects_; }
    uint32_t CurrentFrame() const { return current_; } // 0-based
    uint32_t TotalFrames() const { return static_cast<uint32_t>(data_->frames.size()); }
    bool IsPlaying() const { return playing_; }
    void Play() { playing_ = true; }
    void Stop() { playing_ = false; }
    std::optional<uint32_t> FrameOfLabel(std::string_view name) const;
    // Every frame label (in lower case: labels match ignoring case) with its 0-based frame.
    const std::vector<std::pair<std::string, uint32_t>>& Labels() const { return data_->labels; }
    Timeline* Parent() const { return parent_; }
    uint64_t InstanceId() const { return instanceId_; }
    // The sprite instance of this timeline named `name` (instance names ignore case).
    Timeline* FindChild(std::string_view name);

    // One tick: this timeline's next frame when playing (sprites loop; the root loops or
    // stops by the movie's Loop flag), then each child sprite's tick, in depth order.
    void Advance();
    // Jumps to a frame (clamped to the last); display lists are rebuilt as if played there,
    // objects that stay keep their identity. Play state is the caller's business.
    void GotoFrame(uint32_t frame);

private:
    friend class Movie;
    struct Pending;

    void Start(); // shows the first frame; a placed sprite does so at once
    void RunFrame(uint32_t frame);
    void RunPlace(const swf::PlaceObject& place, uint32_t frame);
    DisplayObject* PlaceNew(const swf::PlaceObject& place, uint16_t characterId, uint32_t frame);
    void ApplyFields(DisplayObject& object, const swf::PlaceObject& place, bool creating);
    void ReplaceCharacter(DisplayObject& object, uint16_t characterId);
    std::unique_ptr<Timeline> MakeSprite(uint16_t characterId, uint64_t instanceId);
    void QueueFrameActions(uint32_t frame);
    void RemoveAt(uint16_t depth);

    Movie& movie_;
    std::shared_ptr<const TimelineData> data_;
    Timeline* parent_;
    uint64_t instanceId_;
    int nesting_;
    uint64_t bornTick_;
    uint32_t current_ = 0;
    bool playing_ = true;
    DisplayList objects_;
};

} // namespace core
