// When a clip's events run as it comes and goes, in Flash Player's order: a placed clip's
// initialize events and class constructor first, then its load event and first frame, then
// its construct event; a removed clip's unload events, children first, with the clip kept
// until they ran.

#include "engine/core/Movie.h"
#include "engine/core/avm1/Runtime.h"

namespace core {

namespace {

constexpr int kDepthOffset = 16384; // script depth 0 is display depth 16384

} // namespace

void Movie::ObjectPlaced(DisplayObject& object, bool byScript) {
    // Clips, buttons and text fields placed without a name are called instanceN, counted
    // over the whole movie.
    const Character* c = dictionary_.Find(object.characterId);
    bool named = object.sprite || (c && (std::holds_alternative<swf::DefineButton>(*c) ||
                                         std::holds_alternative<swf::DefineEditText>(*c)));
    if (named && object.name.empty())
        object.name = "instance" + std::to_string(++avm1_->instanceCounter);
    if (!object.sprite)
        return;
    Timeline& clip = *object.sprite;
    uint64_t id = clip.InstanceId();
    // A clip made by a script is an instance of its class at once; one the timeline places
    // waits for the actions queued before it.
    if (byScript)
        avm1_->RunClipEvent(id, swf::ClipEvent::Initialize);
    else
        urgent_.push_back({id, nullptr, swf::ClipEvent::Initialize});
    queue_.push_back({id, nullptr, swf::ClipEvent::Load});
    constructs_.push_back({id, nullptr, swf::ClipEvent::Construct}); // before its children's
    clip.Start();
}

void Movie::QueueUnload(Timeline& clip) {
    clip.removed_ = true;
    for (auto& [depth, object] : clip.objects_)
        if (object.sprite)
            QueueUnload(*object.sprite);
    queue_.push_back({clip.InstanceId(), nullptr, swf::ClipEvent::Unload});
}

void Movie::ObjectRemoved(DisplayObject& object) {
    if (!object.sprite)
        return;
    Timeline& clip = *object.sprite;
    // A clip with an unload handler stays reachable, moved below every other depth, until
    // the handler ran; any other is gone for scripts at once.
    bool handler = false;
    if (object.clipActions)
        for (const swf::ClipActionRecord& record : *object.clipActions)
            handler |= (record.eventFlags & swf::ClipEvent::Unload) != 0;
    const avm1::Property* onUnload = avm1_->FindProperty(avm1_->ClipObject(clip), "onUnload");
    if (onUnload && !onUnload->IsAccessor() && onUnload->value.Obj())
        handler |= onUnload->value.Obj()->IsFunction();
    if (handler)
        clip.removedDepth_ = -32769 - (int(object.depth) - kDepthOffset);
    QueueUnload(clip);
    removedClips_.push_back(std::move(object));
}

} // namespace core
