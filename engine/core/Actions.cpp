// The movie's side of ActionScript: the queue of frame actions and clip events in Flash
// Player's order, the tick that advances timelines in that order, and the entry points the
// host and the input layer call. The language itself lives in engine/core/avm1/.

#include "engine/core/Loading.h"
#include "engine/core/Movie.h"
#include "engine/core/Unsupported.h"
#include "engine/core/avm1/Interpreter.h"

#include <algorithm>
#include <cstdio>

namespace core {

void Movie::QueueActions(const Timeline& timeline, const ActionBlock& block) {
    // Init actions run before the other actions of their frame.
    if (block.initSprite)
        urgent_.push_back({timeline.InstanceId(), &block});
    else
        queue_.push_back({timeline.InstanceId(), &block});
}

void Movie::DrainActions() {
    if (avm1_->draining)
        return; // the outer drain runs what is queued now
    avm1_->draining = true;
    avm1_->BeginTick();
    gotoWork_ = 0;
    size_t budget = kMaxActionsPerTick;
    size_t next = 0;
    // Actions may queue more (a goto queues its target frame's); they run in this pass.
    while (true) {
        QueuedActions entry;
        if (!urgent_.empty()) {
            entry = urgent_.front();
            urgent_.pop_front();
        } else if (!constructs_.empty()) {
            entry = constructs_.front();
            constructs_.pop_front();
        } else if (next < queue_.size()) {
            entry = queue_[next++];
        } else {
            break;
        }
        if (gotoWork_ > kMaxGotoWorkPerTick) {
            ReportUnsupported("frame actions that never end (stopped after a limit)");
            avm1_->ReportError("A script in this movie jumps between frames without end; it "
                               "was stopped.");
            break;
        }
        if (entry.block)
            RunActions(entry.timelineId, *entry.block, budget);
        else if (entry.buttonId)
            avm1_->RunButtonEvent(entry.timelineId, entry.buttonId, entry.clipEvent);
        else
            avm1_->RunClipEvent(entry.timelineId, entry.clipEvent);
    }
    queue_.clear();
    urgent_.clear();
    constructs_.clear();
    removedClips_.clear(); // their unload events ran
    avm1_->draining = false;
    avm1_->Collect();
}

void Movie::RunActions(uint64_t timelineId, const ActionBlock& block, size_t& budget) {
    (void)budget; // the interpreter keeps its own time limit
    Timeline* timeline = FindTimeline(timelineId);
    if (!timeline)
        return; // removed by an earlier action: its actions do nothing
    if (block.initSprite) {
        if (!avm1_->MarkInitDone(*block.initSprite))
            return;
        // Init actions run on the root of the movie that holds them, whatever sprite they
        // belong to: a movie loaded into a clip has that clip as its root.
        Timeline* base = timeline;
        while (base->parent_ && !loading_->LoadedBytes(*base))
            base = base->parent_;
        avm1_->RunBlock(*base, block.bytes);
        return;
    }
    avm1_->RunBlock(*timeline, block.bytes);
}

void Movie::RunTick() {
    avm1_->BeginTick();
    avm1_->TickClock(FrameRate());
    avm1_->RunIntervals();
    avm1::TickSounds(*avm1_);
    avm1::TickNetStreams(*avm1_);
    // Newest clips first, each with its enterFrame event and then its next frame; clips made
    // during this tick wait for the next one.
    std::vector<Timeline*> order;
    order.reserve(timelines_.size());
    for (auto& [id, timeline] : timelines_)
        if (timeline->bornTick_ != tick_ && !timeline->removed_ &&
            (!timeline->parent_ || avm1_->ObjectOf(*timeline) ||
             avm1_->ButtonRecordOf(*timeline)))
            order.push_back(timeline);
    std::sort(order.begin(), order.end(),
              [](Timeline* a, Timeline* b) { return a->InstanceId() > b->InstanceId(); });
    std::vector<uint64_t> ids;
    ids.reserve(order.size());
    for (Timeline* t : order)
        ids.push_back(t->InstanceId());
    for (uint64_t id : ids) {
        Timeline* timeline = FindTimeline(id);
        if (!timeline)
            continue;
        queue_.push_back({id, nullptr, swf::ClipEvent::EnterFrame});
        timeline->AdvanceFrame();
    }
}

// ObjectPlaced and ObjectRemoved: ClipOrder.cpp.

// ---- Entry points of the host and the input layer ------------------------------------------

void Movie::ClipEvent(Timeline& clip, uint32_t clipEventFlags) {
    if (avm1_->draining) {
        queue_.push_back({clip.InstanceId(), nullptr, clipEventFlags});
        return;
    }
    avm1_->BeginTick();
    avm1_->RunClipEvent(clip.InstanceId(), clipEventFlags);
    DrainActions();
}

bool Movie::ClipWantsMouse(const Timeline& clip) const {
    return avm1_->ClipWantsMouse(clip);
}

std::optional<std::string> Movie::ReadVariable(Timeline& scope, std::string_view path) {
    avm1::Interpreter in(*avm1_);
    avm1::Frame f;
    f.version = Version();
    avm1::Object* clip = avm1_->ClipObject(scope);
    f.scope = f.baseScope = avm1_->NewScope(clip, avm1_->NewScope(avm1_->global, nullptr));
    f.locals = clip;
    f.thisv = avm1::Value(clip);
    f.targetClip = f.baseClip = scope.InstanceId();
    try {
        avm1::Value v = in.GetVariable(f, path);
        if (v.IsUndefined())
            return std::nullopt;
        return avm1_->ToString(v);
    } catch (...) {
        return std::nullopt;
    }
}

void Movie::WriteVariable(Timeline& scope, std::string_view path, std::string_view value) {
    avm1::Interpreter in(*avm1_);
    avm1::Frame f;
    f.version = Version();
    avm1::Object* clip = avm1_->ClipObject(scope);
    f.scope = f.baseScope = avm1_->NewScope(clip, avm1_->NewScope(avm1_->global, nullptr));
    f.locals = clip;
    f.thisv = avm1::Value(clip);
    f.targetClip = f.baseClip = scope.InstanceId();
    try {
        in.SetVariable(f, path, avm1::Value(value));
    } catch (...) {
    }
}

void Movie::DispatchKeyListeners(bool down) {
    avm1_->BeginTick();
    avm1_->DispatchKeyListeners(down);
    DrainActions();
}

std::string Movie::TakeScriptError() {
    return avm1_->TakeError();
}

void Movie::SetTraceHandler(std::function<void(const std::string&)> handler) {
    avm1_->SetTraceHandler(std::move(handler));
}

void Movie::AdvanceClock(double milliseconds) {
    avm1_->AdvanceClock(milliseconds);
}

Timeline* Movie::ResolveTarget(Timeline& base, std::string_view path) {
    return avm1_->ResolvePath(&base, path);
}

} // namespace core
