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
namespace avm1 {
class Runtime;
class Interpreter;
} // namespace avm1

// The action records of one DoAction tag, read once when the frames are indexed. `bytes`
// is the whole block (the interpreter runs from it: jumps and functions are byte ranges);
// it must outlive the movie's use of the block. DoInitAction blocks carry their sprite id.
struct ActionBlock {
    std::vector<swf::ActionRecord> records;
    std::span<const uint8_t> bytes;
    std::optional<uint16_t> initSprite;
    // Init actions whose sprite is defined by a later tag of the same frame: when the frame
    // is first reached the sprite does not exist yet, so they do not run then.
    bool spriteDefinedLater = false;
};

// The sound of one frame of a timeline's stream: a SoundStreamBlock's body.
struct StreamBlock {
    std::span<const uint8_t> data;
};

// One display, control or sound step of a frame, in the order of the tags.
using FrameCommand = std::variant<swf::PlaceObject, swf::RemoveObject, ActionBlock, swf::Rgba,
                                  swf::StartSound, swf::SoundStreamHead, StreamBlock>;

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
    // Taken off the stage; it lives on until its unload events ran (scripts see it removed).
    bool Removed() const { return removed_; }
    int RemovedDepth() const { return removedDepth_; } // script depth it was moved to
    uint64_t InstanceId() const { return instanceId_; }
    // What the clip's drawing methods (beginFill, lineTo...) drew; shown under its objects.
    const std::shared_ptr<swf::DefineShape>& Drawing() const { return drawing_; }
    std::shared_ptr<swf::DefineShape>& DrawingForUpdate() { return drawing_; }
    // The sprite instance of this timeline named `name` (instance names ignore case).
    Timeline* FindChild(std::string_view name);
    // The same, with the caller's rule of what names are the same (scripts' case rules).
    Timeline* FindChild(std::string_view name,
                        bool (*same)(std::string_view a, std::string_view b));

    // This timeline's next frame when playing (sprites loop; the root loops or stops by the
    // movie's Loop flag). The movie's tick calls it for every live timeline, sprites of
    // buttons' states included.
    void AdvanceFrame();
    // Jumps to a frame (none past the last); display lists are rebuilt as if played there,
    // objects that stay keep their identity. Play state is the caller's business.
    void GotoFrame(uint32_t frame);

private:
    friend class Movie;
    friend class avm1::Runtime;
    friend class avm1::Interpreter;
    friend struct InputDispatch; // buttons' sprites, Input.cpp
    friend class Loading;        // a loaded movie replaces the content
    struct Pending;

    void Start(); // shows the first frame; a placed sprite does so at once
    void RunFrame(uint32_t frame);
    // A goto; `jump` false for a timeline looping to its first frame, whose stream goes on.
    void Seek(uint32_t frame, bool jump);
    // The sound steps of a frame reached by a goto: its event sounds, and on a loop its block.
    void SeekSound(uint32_t frame, const swf::SoundStreamHead* head, bool jump);
    uint64_t StreamId() const { return parent_ ? instanceId_ : 0; } // the sink's name for it
    void RunPlace(const swf::PlaceObject& place, uint32_t frame);
    DisplayObject* PlaceNew(const swf::PlaceObject& place, uint16_t characterId, uint32_t frame);
    void ApplyFields(DisplayObject& object, const swf::PlaceObject& place, bool creating);
    void ReplaceCharacter(DisplayObject& object, uint16_t characterId);
    std::unique_ptr<Timeline> MakeSprite(uint16_t characterId, uint64_t instanceId);
    void QueueFrameActions(uint32_t frame); // its DoAction blocks
    // A DoInitAction block; `firstShowing`: the root reaches its frame for the first time.
    void QueueInitAction(const ActionBlock& block, bool firstShowing);
    bool FirstShowing(uint32_t frame) const; // the movie's root reaching a frame first
    void RemoveAt(uint16_t depth);

    Movie& movie_;
    std::shared_ptr<const TimelineData> data_;
    Timeline* parent_;
    uint64_t instanceId_;
    int nesting_;
    uint64_t bornTick_;
    uint32_t current_ = 0;
    bool playing_ = true;
    bool streamed_ = false; // stream sound was handed to the sink
    bool removed_ = false;
    int removedDepth_ = 0;
    DisplayList objects_;
    std::shared_ptr<swf::DefineShape> drawing_;
};

} // namespace core
