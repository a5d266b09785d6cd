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

void Movie::ObjectPlaced(DisplayObject& object, bool byScript, bool nameGiven) {
    // Clips, buttons and text fields placed without a name are called instanceN, counted
    // over the whole movie; one placed with an empty name keeps it.
    const Character* c = dictionary_.Find(object.characterId);
    bool named = object.sprite || (c && (std::holds_alternative<swf::DefineButton>(*c) ||
                                         std::holds_alternative<swf::DefineEditText>(*c)));
    if (named && object.name.empty() && !nameGiven)
        object.name = "instance" + std::to_string(++avm1_->instanceCounter);
    if (!object.sprite)
        return;
    Timeline& clip = *object.sprite;
    uint64_t id = clip.InstanceId();
    // A clip made by a script is an instance of its class at once, with the children of its
    // first frame in place. One the timeline places hears its initialize event in the order
    // of the frame's tags (among init actions), and becomes an instance of its class (its
    // construct event, then the constructor) once those ran: a class registered by a later
    // tag of the frame applies.
    if (!byScript) {
        urgent_.push_back({id, nullptr, swf::ClipEvent::Initialize});
        constructs_.push_back({id, nullptr, swf::ClipEvent::Construct}); // before its children's
    }
    queue_.push_back({id, nullptr, swf::ClipEvent::Load});
    clip.Start();
    if (byScript)
        avm1_->RunClipEvent(id, swf::ClipEvent::Initialize | swf::ClipEvent::Construct);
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
