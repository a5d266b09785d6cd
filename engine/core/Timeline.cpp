#include "engine/core/Timeline.h"

#include "engine/core/Input.h"
#include "engine/core/Movie.h"
#include "engine/core/Unsupported.h"
#include "engine/swf/Decode.h"

#include <algorithm>
#include <map>
#include <set>

namespace core {

namespace {

constexpr uint16_t kDepthOffset = 16384; // script depth 0

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Tags that carry nothing for playback (or are read elsewhere, like the header's facts).
bool IsInertTag(uint16_t code) {
    using namespace swf::TagCode;
    switch (code) {
    case FileAttributes:
    case Metadata:
    case Protect:
    case EnableDebugger:
    case EnableDebugger2:
    case ScriptLimits:
    case DefineFontAlignZones:
    case DefineFontName:
    case ExportAssets:
    case SetTabIndex:
    case 41: // ProductInfo
    case 63: // DebugID
    case VideoFrame: // gathered by the stream's definition
        return true;
    default:
        return false;
    }
}

bool IsDefinitionTag(const swf::Tag& tag) {
    return tag.code == swf::TagCode::JPEGTables || tag.code == swf::TagCode::DefineFontInfo ||
           tag.code == swf::TagCode::DefineButtonCxform ||
           tag.code == swf::TagCode::DefineButtonSound ||
           tag.code == swf::TagCode::DefineFontInfo2 || tag.code == swf::TagCode::ImportAssets ||
           tag.code == swf::TagCode::CSMTextSettings ||
           tag.code == swf::TagCode::ImportAssets2 || swf::DefinedCharacterId(tag).has_value();
}

// Copies the fields a later PlaceObject sets over those of an earlier one. Name and clip
// depth are fixed when an object is made, so later tags do not change them.
void MergeFields(swf::PlaceObject& into, const swf::PlaceObject& from) {
    if (from.characterId)
        into.characterId = from.characterId;
    if (from.matrix)
        into.matrix = from.matrix;
    if (from.colorTransform)
        into.colorTransform = from.colorTransform;
    if (from.ratio)
        into.ratio = from.ratio;
    if (from.filters)
        into.filters = from.filters;
    if (from.blendMode)
        into.blendMode = from.blendMode;
    if (from.cacheAsBitmap)
        into.cacheAsBitmap = from.cacheAsBitmap;
    if (from.visible)
        into.visible = from.visible;
    if (from.backgroundColor)
        into.backgroundColor = from.backgroundColor;
}


} // namespace

// ---- Frames ------------------------------------------------------------------------------

std::shared_ptr<const TimelineData> TimelineData::Build(std::span<const swf::Tag> tags,
                                                        int swfVersion, bool isRoot) {
    auto data = std::make_shared<TimelineData>();
    data->frames.emplace_back();
    bool frameHasTags = false;
    std::set<uint16_t> defined;       // character ids defined so far
    std::vector<size_t> waiting;      // this frame's init actions for undefined sprites
    for (const swf::Tag& tag : tags) {
        using namespace swf::TagCode;
        if (tag.code == End)
            break;
        FrameData& frame = data->frames.back();
        if (tag.code == ShowFrame) {
            data->frames.emplace_back();
            frameHasTags = false;
            waiting.clear();
            continue;
        }
        if (std::optional<uint16_t> id = swf::DefinedCharacterId(tag)) {
            defined.insert(*id);
            for (size_t at : waiting) {
                auto& block = std::get<ActionBlock>(data->frames.back().commands[at]);
                block.spriteDefinedLater |= block.initSprite == *id;
            }
        }
        frameHasTags = true;
        auto frameIndex = static_cast<uint32_t>(data->frames.size() - 1);
        switch (tag.code) {
        case PlaceObject:
        case PlaceObject2:
        case PlaceObject3: {
            swf::PlaceObject place;
            if (swf::DecodePlaceObject(tag, swfVersion, place))
                frame.commands.emplace_back(std::move(place));
            else
                ReportUnsupported("damaged PlaceObject tag");
            break;
        }
        case RemoveObject:
        case RemoveObject2: {
            swf::RemoveObject remove;
            if (swf::DecodeRemoveObject(tag, remove))
                frame.commands.emplace_back(remove);
            break;
        }
        case DoAction: {
            ActionBlock block;
            swf::ReadActions(tag.body, block.records); // a damaged block keeps what was read
            block.bytes = tag.body;
            frame.commands.emplace_back(std::move(block));
            break;
        }
        case DoInitAction: {
            if (tag.body.size() < 2)
                break;
            ActionBlock block;
            block.initSprite = static_cast<uint16_t>(tag.body[0] | tag.body[1] << 8);
            block.bytes = tag.body.subspan(2);
            swf::ReadActions(block.bytes, block.records);
            if (!defined.count(*block.initSprite))
                waiting.push_back(frame.commands.size());
            frame.commands.emplace_back(std::move(block));
            break;
        }
        case FrameLabel: {
            swf::FrameLabel label;
            if (swf::DecodeFrameLabel(tag, label)) {
                std::string key = Lower(label.name);
                if (!data->FindLabel(key))
                    data->labels.emplace_back(std::move(key), frameIndex);
            }
            break;
        }
        case SetBackgroundColor: {
            swf::Rgba color;
            if (swf::DecodeSetBackgroundColor(tag, color))
                frame.commands.emplace_back(color);
            break;
        }
        case StartSound: {
            swf::StartSound start;
            if (swf::DecodeStartSound(tag, start))
                frame.commands.emplace_back(std::move(start));
            else
                ReportUnsupported("damaged StartSound");
            break;
        }
        case StartSound2:
            ReportUnsupported("StartSound2 (a sound named by its class)");
            break;
        case SoundStreamHead:
        case SoundStreamHead2: {
            swf::SoundStreamHead head;
            if (swf::DecodeSoundStreamHead(tag, head))
                frame.commands.emplace_back(head);
            else
                ReportUnsupported("damaged SoundStreamHead");
            break;
        }
        case SoundStreamBlock:
            frame.commands.emplace_back(StreamBlock{tag.body});
            break;
        default:
            if (IsDefinitionTag(tag)) {
                if (isRoot)
                    frame.definitions.push_back(tag);
                else
                    ReportUnsupported("definition tag inside a sprite");
            } else if (!IsInertTag(tag.code)) {
                ReportUnsupported(std::string("tag ") + std::to_string(tag.code) + " " +
                                  swf::TagName(tag.code));
            }
            break;
        }
    }
    // The frame after the last ShowFrame counts only when it holds tags.
    if (!frameHasTags && data->frames.size() > 1)
        data->frames.pop_back();
    return data;
}

std::optional<uint32_t> TimelineData::FindLabel(std::string_view name) const {
    std::string key = Lower(name);
    for (const auto& [label, frame] : labels)
        if (label == key)
            return frame;
    return std::nullopt;
}

// ---- Timeline ----------------------------------------------------------------------------

Timeline::Timeline(Movie& movie, std::shared_ptr<const TimelineData> data, Timeline* parent,
                   uint64_t instanceId, int nesting)
    : movie_(movie), data_(std::move(data)), parent_(parent), instanceId_(instanceId),
      nesting_(nesting), bornTick_(movie.Tick()) {
    movie_.Register(this);
}

Timeline::~Timeline() {
    if (streamed_ && parent_)
        movie_.Sound().StreamRestart(StreamId()); // a removed sprite's stream falls silent
    movie_.liveObjects_ -= objects_.size();
    movie_.Unregister(this);
}

std::optional<uint32_t> Timeline::FrameOfLabel(std::string_view name) const {
    return data_->FindLabel(name);
}

Timeline* Timeline::FindChild(std::string_view name) {
    return FindChild(name,
                     [](std::string_view a, std::string_view b) { return Lower(a) == Lower(b); });
}

Timeline* Timeline::FindChild(std::string_view name,
                              bool (*same)(std::string_view a, std::string_view b)) {
    for (auto& [depth, object] : objects_) {
        if (object.name.empty() || object.button || object.editText || object.video ||
            !same(object.name, name))
            continue;
        // A named shape has no object of its own: scripts reach its clip through it. Buttons,
        // text fields and videos are objects of their own, found by their own lookups.
        return object.sprite ? object.sprite.get() : this;
    }
    // A removed clip waiting for its unload handler is still found by its name.
    for (const DisplayObject& object : movie_.removedClips_)
        if (object.sprite && object.sprite->parent_ == this && object.sprite->removedDepth_ &&
            same(object.name, name))
            return object.sprite.get();
    return nullptr;
}

bool Timeline::FirstShowing(uint32_t frame) const {
    return this == movie_.root_.get() && int64_t(frame) > movie_.definedThrough_;
}

void Timeline::Start() {
    current_ = 0;
    RunFrame(0);
}

void Timeline::QueueInitAction(const ActionBlock& block, bool firstShowing) {
    // Init actions name a sprite defined by the time their tag is reached; those for any
    // other id never run, and those whose sprite comes later in the frame not on the
    // frame's first showing (the root's characters are defined when it first reaches them).
    if (block.spriteDefinedLater && firstShowing)
        return;
    const Character* sprite = movie_.Characters().Find(*block.initSprite);
    if (sprite && std::holds_alternative<SpriteDefinition>(*sprite))
        movie_.QueueActions(*this, block);
}

void Timeline::RunFrame(uint32_t frame) {
    const bool firstShowing = FirstShowing(frame);
    if (!parent_)
        movie_.DefineThrough(frame);
    for (const FrameCommand& command : data_->frames[frame].commands) {
        if (auto* place = std::get_if<swf::PlaceObject>(&command))
            RunPlace(*place, frame);
        else if (auto* remove = std::get_if<swf::RemoveObject>(&command))
            RemoveAt(remove->depth);
        else if (auto* actions = std::get_if<ActionBlock>(&command); actions && actions->initSprite)
            QueueInitAction(*actions, firstShowing);
        else if (actions)
            movie_.QueueActions(*this, *actions);
        else if (auto* color = std::get_if<swf::Rgba>(&command))
            movie_.SetBackground(*color);
        else if (auto* start = std::get_if<swf::StartSound>(&command))
            movie_.StartEventSound(*this, start->soundId, start->info);
        else if (auto* head = std::get_if<swf::SoundStreamHead>(&command)) {
            streamed_ = true;
            movie_.Sound().StreamHead(StreamId(), *head);
        } else if (auto* block = std::get_if<StreamBlock>(&command)) {
            streamed_ = true;
            movie_.Sound().StreamBlock(StreamId(), frame, block->data);
        }
    }
}

void Timeline::RunPlace(const swf::PlaceObject& place, uint32_t frame) {
    auto it = objects_.find(place.depth);
    if (it == objects_.end()) {
        if (place.characterId)
            PlaceNew(place, *place.characterId, frame);
        return;
    }
    if (!place.move)
        return; // Flash Player places nothing on an occupied depth
    if (place.characterId)
        ReplaceCharacter(it->second, *place.characterId);
    ApplyFields(it->second, place, false);
}

DisplayObject* Timeline::PlaceNew(const swf::PlaceObject& place, uint16_t characterId,
                                  uint32_t frame) {
    const Character* character = movie_.Characters().Find(characterId);
    if (!character)
        return nullptr; // Flash places nothing for an undefined id
    RemoveAt(place.depth);
    if (movie_.liveObjects_ >= Movie::kMaxObjects) {
        ReportUnsupported("more placed objects than the engine allows");
        return nullptr;
    }
    uint64_t id = movie_.NewInstanceId();
    std::unique_ptr<Timeline> sprite;
    if (std::holds_alternative<SpriteDefinition>(*character)) {
        sprite = MakeSprite(characterId, id);
        if (!sprite)
            return nullptr;
    }
    DisplayObject& object = objects_[place.depth];
    ++movie_.liveObjects_;
    object.instanceId = id;
    object.depth = place.depth;
    object.characterId = characterId;
    object.placeFrame = frame;
    ApplyFields(object, place, true);
    if (!place.clipActions.empty())
        object.clipActions =
            std::make_shared<const std::vector<swf::ClipActionRecord>>(place.clipActions);
    object.sprite = std::move(sprite);
    object.video = MakeVideoPlayback(*character);
    // default name; class, clip events, first frame
    movie_.ObjectPlaced(object, false, place.name.has_value());
    InputDispatch::InitInteractive(movie_, *this, object); // buttons and edit text
    return &object;
}

std::unique_ptr<Timeline> Timeline::MakeSprite(uint16_t characterId, uint64_t instanceId) {
    if (nesting_ + 1 > Movie::kMaxNesting) {
        ReportUnsupported("sprites nested too deep (a sprite that contains itself)");
        return nullptr;
    }
    auto data = movie_.SpriteData(characterId);
    if (!data)
        return nullptr;
    return std::make_unique<Timeline>(movie_, std::move(data), this, instanceId, nesting_ + 1);
}

void Timeline::ApplyFields(DisplayObject& object, const swf::PlaceObject& place, bool creating) {
    // Once a script moved an object, the timeline's moves leave its place and colour alone.
    if (place.matrix && !object.scripted)
        object.matrix = *place.matrix;
    if (place.colorTransform && !object.scripted)
        object.colorTransform = *place.colorTransform;
    if (place.ratio)
        object.ratio = *place.ratio;
    if (creating && place.name)
        object.name = *place.name;
    if (creating && place.clipDepth)
        object.clipDepth = *place.clipDepth;
    if (place.filters)
        object.filters = *place.filters;
    if (place.blendMode)
        object.blendMode = *place.blendMode;
    if (place.cacheAsBitmap)
        object.cacheAsBitmap = *place.cacheAsBitmap;
    if (place.visible)
        object.visible = *place.visible;
    if (place.backgroundColor) {
        const swf::Rgba& c = *place.backgroundColor;
        object.opaqueBackground = uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
    }
}

void Timeline::ReplaceCharacter(DisplayObject& object, uint16_t characterId) {
    if (object.characterId == characterId)
        return;
    const Character* character = movie_.Characters().Find(characterId);
    if (!character)
        return;
    // The object keeps its identity; a sprite character brings a timeline of its own.
    std::unique_ptr<Timeline> sprite;
    if (std::holds_alternative<SpriteDefinition>(*character)) {
        sprite = MakeSprite(characterId, movie_.NewInstanceId());
        if (!sprite)
            return;
    }
    object.characterId = characterId;
    object.sprite = std::move(sprite);
    object.video = MakeVideoPlayback(*character);
    if (object.sprite)
        object.sprite->Start();
    InputDispatch::InitInteractive(movie_, *this, object);
}

void Timeline::RemoveAt(uint16_t depth) {
    auto it = objects_.find(depth);
    if (it == objects_.end())
        return;
    auto node = objects_.extract(it);
    --movie_.liveObjects_;
    movie_.ObjectRemoved(node.mapped());
}

void Timeline::QueueFrameActions(uint32_t frame) {
    for (const FrameCommand& command : data_->frames[frame].commands)
        if (auto* block = std::get_if<ActionBlock>(&command); block && !block->initSprite)
            movie_.QueueActions(*this, *block);
}

void Timeline::AdvanceFrame() {
    if (playing_) {
        uint32_t total = TotalFrames();
        if (current_ + 1 < total) {
            ++current_;
            RunFrame(current_);
        } else if (!parent_ && total < movie_.DeclaredFrameCount()) {
            // The rest of the movie never came: Flash Player waits here for it.
        } else if (!parent_ && !movie_.Loop()) {
            playing_ = false;
            if (streamed_)
                movie_.Sound().StreamRestart(StreamId());
        } else if (total > 1) {
            Seek(0, false);
        }
    }
}

// What a goto leaves at one depth: a new placement (full state) or changes to the object
// already there.
struct Timeline::Pending {
    bool create = false;
    uint32_t placeFrame = 0;
    const swf::PlaceObject* first = nullptr; // most depths see one tag: no copy for them
    std::optional<swf::PlaceObject> merged;

    const swf::PlaceObject& Fields() const { return merged ? *merged : *first; }
    void Merge(const swf::PlaceObject& later) {
        if (!merged)
            merged = *first;
        MergeFields(*merged, later);
    }
};

void Timeline::GotoFrame(uint32_t frame) {
    if (frame >= TotalFrames())
        return; // a script's goto past the loaded frames goes nowhere
    Seek(frame, true);
}

void Timeline::Seek(uint32_t frame, bool jump) {
    frame = std::min(frame, TotalFrames() - 1);
    if (frame == current_)
        return;
    const bool rewind = frame < current_;
    const bool rootFirst = this == movie_.root_.get(); // its frames not reached before
    const int64_t definedBefore = movie_.definedThrough_;
    if (!parent_)
        movie_.DefineThrough(frame);

    // Fold the display commands of the frames passed over into one change per depth, so
    // that objects living only in between are never made.
    std::map<uint16_t, Pending> pending;
    std::set<uint16_t> removed; // live objects that go (forward only)
    std::vector<uint16_t> order; // depths in the order of their tags: clips are made so
    const swf::SoundStreamHead* head = nullptr; // the last one passed over
    auto liveAt = [&](uint16_t depth) {
        return !rewind && objects_.count(depth) && !removed.count(depth);
    };
    for (uint32_t f = rewind ? 0 : current_ + 1; f <= frame; ++f) {
        movie_.gotoWork_ += 1 + data_->frames[f].commands.size();
        for (const FrameCommand& command : data_->frames[f].commands) {
            // Init actions of every frame reached run once, those of frames passed over too.
            if (auto* block = std::get_if<ActionBlock>(&command); block && block->initSprite)
                QueueInitAction(*block, rootFirst && int64_t(f) > definedBefore);
            if (auto* place = std::get_if<swf::PlaceObject>(&command)) {
                auto it = pending.find(place->depth);
                bool occupied = it != pending.end() || liveAt(place->depth);
                if (!occupied) {
                    if (place->characterId) {
                        pending[place->depth] = {true, f, place, std::nullopt};
                        order.push_back(place->depth);
                    }
                } else if (!place->move) {
                    // nothing is placed on an occupied depth
                } else if (it != pending.end()) {
                    it->second.Merge(*place);
                } else {
                    pending[place->depth] = {false, f, place, std::nullopt};
                    order.push_back(place->depth);
                }
            } else if (auto* remove = std::get_if<swf::RemoveObject>(&command)) {
                pending.erase(remove->depth);
                if (liveAt(remove->depth))
                    removed.insert(remove->depth);
            } else if (auto* color = std::get_if<swf::Rgba>(&command)) {
                movie_.SetBackground(*color);
            } else if (auto* h = std::get_if<swf::SoundStreamHead>(&command)) {
                head = h;
            }
        }
    }
    current_ = frame;
    SeekSound(frame, head, jump);

    if (rewind) {
        // Going back replays the frames from the first. A clip the timeline placed stays
        // itself when the replay places an object with the same ratio at its depth (the
        // authoring tool writes the frame of placement into the ratio for this), whatever
        // its character; a shape only for the same shape. Anything else in the timeline's
        // depths goes, clips made by scripts included; the scripts' own depths (0 and up)
        // keep what the replay does not place there.
        for (auto it = objects_.begin(); it != objects_.end();) {
            const DisplayObject& old = it->second;
            auto p = pending.find(it->first);
            bool keep;
            if (p == pending.end()) {
                keep = it->first >= kDepthOffset;
            } else {
                const swf::PlaceObject& fields = p->second.Fields();
                const bool clip = old.sprite || old.button || old.editText;
                keep = !old.dynamic && fields.ratio.value_or(0) == old.ratio &&
                       (clip || fields.characterId == old.characterId);
            }
            if (!keep) {
                auto node = objects_.extract(it++);
                --movie_.liveObjects_;
                movie_.ObjectRemoved(node.mapped());
            } else {
                ++it;
            }
        }
    } else {
        for (uint16_t depth : removed)
            RemoveAt(depth);
    }
    // Clips of the frames passed over come first, then the frame's own actions are queued,
    // then the clips this frame itself places: their first frames' actions run after it.
    std::set<uint16_t> applied;
    auto apply = [&](bool ofThisFrame) {
        for (uint16_t depth : order) {
            auto found = pending.find(depth);
            if (found == pending.end() || applied.count(depth))
                continue;
            Pending& change = found->second;
            const swf::PlaceObject& fields = change.Fields();
            auto it = objects_.find(depth);
            const bool placing = it == objects_.end();
            if (placing && (change.placeFrame == frame) != ofThisFrame)
                continue;
            applied.insert(depth);
            if (placing) {
                if (fields.characterId)
                    PlaceNew(fields, *fields.characterId, change.placeFrame);
            } else if (change.create) {
                // Still there from before the jump back: the same object, keeping its name,
                // at the place the timeline gives it unless a script moved it.
                if (!it->second.scripted) {
                    it->second.matrix = fields.matrix.value_or(swf::Matrix{});
                    it->second.colorTransform =
                        fields.colorTransform.value_or(swf::ColorTransform{});
                }
            } else {
                if (fields.characterId)
                    ReplaceCharacter(it->second, *fields.characterId);
                ApplyFields(it->second, fields, false);
            }
        }
    };
    apply(false);
    QueueFrameActions(frame);
    apply(true);
}

void Timeline::SeekSound(uint32_t frame, const swf::SoundStreamHead* head, bool jump) {
    SoundSink& sound = movie_.Sound();
    if (head) {
        streamed_ = true;
        sound.StreamHead(StreamId(), *head);
    }
    // A jump restarts the stream with the next frame's block; a loop hands on this frame's
    // block, so that the sound runs on across the loop point.
    if (jump && streamed_)
        sound.StreamRestart(StreamId());
    // The event sounds of the frames passed over are not heard; those of the frame reached are.
    for (const FrameCommand& command : data_->frames[frame].commands) {
        if (auto* start = std::get_if<swf::StartSound>(&command))
            sound.StartSound(start->soundId, start->info);
        else if (auto* block = std::get_if<StreamBlock>(&command); block && !jump && streamed_)
            sound.StreamBlock(StreamId(), frame, block->data);
    }
}

} // namespace core
