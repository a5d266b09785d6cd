/*
 * Routes pointer, key and text input to buttons, to clips acting as buttons and to text fields.
 * The movie's entry points record state in InputState, broadcast clip events and script listeners,
 * then hit-test the levels with FindTarget and pass target changes to Hover and SetPhase. SetPhase
 * turns a phase change into a button condition, which selects the records to show, the sound to
 * play and the action blocks and events to queue; queued actions run at the DrainActions calls
 * made after each stage. Per-instance button state lives in ButtonInstance on the display object,
 * while parsed action blocks are cached per button definition in InputState. Variable-bound text
 * fields are kept in step both ways by WriteBack and SyncBoundText.
 */
#include "engine/core/Input.h"

#include "engine/core/EditText.h"
#include "engine/core/Movie.h"
#include "engine/core/TextMeasure.h"
#include "engine/core/Unsupported.h"
#include "engine/core/avm1/Runtime.h"
#include "engine/swf/Decode.h"

#include <algorithm>
#include <functional>
#include <set>

namespace core {

std::shared_ptr<InputState> NewInputState() {
    return std::make_shared<InputState>();
}

namespace {

// Depth limit shared by WalkObjects, TargetSearch::Search and SyncBoundText; anything nested
// deeper is not visited.
constexpr int kMaxWalkNesting = 64;

// The clip event a transition means to a clip acting as a button.
uint32_t ClipEventOf(uint16_t condition) {
    namespace C = swf::ButtonCondition;
    namespace E = swf::ClipEvent;
    // Example: both OverDownToOutDown and OverDownToIdle give DragOut. Unlisted conditions give 0,
    // for which QueueButtonEvent queues nothing.
    switch (condition) {
    case C::IdleToOverUp:
        return E::RollOver;
    case C::OverUpToIdle:
        return E::RollOut;
    case C::OverUpToOverDown:
        return E::Press;
    case C::OverDownToOverUp:
        return E::Release;
    case C::OverDownToOutDown:
    case C::OverDownToIdle:
        return E::DragOut;
    case C::OutDownToOverDown:
    case C::IdleToOverDown:
        return E::DragOver;
    case C::OutDownToIdle:
        return E::ReleaseOutside;
    default:
        return 0;
    }
}

bool IsTextTarget(const EditTextState& text) {
    // A field that is neither editable nor selectable lets the pointer reach what lies below it.
    return text.editable || text.selectable;
}

// Calls fn(parent, object) for every object of a list and below, topmost first.
void WalkObjects(Timeline& owner, const std::function<void(Timeline&, DisplayObject&)>& fn,
                 int nesting) {
    // Objects come in descending key order, each sprite's contents right after the sprite and
    // before the next object of its parent.
    if (nesting > kMaxWalkNesting)
        return;
    auto& objects = const_cast<DisplayList&>(owner.Objects());
    for (auto it = objects.rbegin(); it != objects.rend(); ++it) {
        fn(owner, it->second);
        if (it->second.sprite)
            WalkObjects(*it->second.sprite, fn, nesting + 1);
    }
}

// One hit search across levels: Visit sets found, and the first object that covers the point ends
// the search.
struct TargetSearch {
    Movie& movie;
    const Dictionary& dict;
    std::optional<MouseTarget> found;

    // x, y in the space of `owner`'s objects. True when something of the list covered the
    // point (so that nothing below it is reached).
    bool Search(Timeline& owner, double x, double y, int nesting) {
        if (nesting > kMaxWalkNesting)
            return false;
        const DisplayList& list = owner.Objects();
        std::vector<std::pair<uint16_t, uint16_t>> maskedOut;
        // A mask at depth 3 with clipDepth 6 that misses the point hides depths 4 to 6; a mask
        // that covers it hides nothing. Masks themselves are never targets.
        for (const auto& [depth, obj] : list)
            if (obj.clipDepth > 0 && !HitObject(dict, obj, x, y))
                maskedOut.emplace_back(depth, obj.clipDepth);
        // Highest depth first, so the topmost object is tried first; an invisible object is passed
        // over together with its contents.
        for (auto it = list.rbegin(); it != list.rend(); ++it) {
            const DisplayObject& obj = it->second;
            if (!obj.visible || obj.clipDepth > 0)
                continue;
            bool masked = false;
            for (auto [from, to] : maskedOut)
                masked |= it->first > from && it->first <= to;
            if (masked)
                continue;
            if (Visit(owner, obj, x, y, nesting))
                return true;
        }
        return false;
    }

    bool Visit(Timeline& owner, const DisplayObject& obj, double x, double y, int nesting) {
        if (obj.button) {
            // A disabled button, or one the point misses, lets the search go on below.
            if (!obj.button->enabled || !HitObject(dict, obj, x, y))
                return false;
            const Character* c = dict.Find(obj.characterId);
            auto* def = c ? std::get_if<swf::DefineButton>(c) : nullptr;
            // trackAsMenu comes from the instance when it is set there and otherwise from the
            // definition; the hand cursor flag comes from the instance.
            found = MouseTarget{MouseTarget::Kind::Button, owner.InstanceId(), obj.instanceId,
                                obj.button->trackAsMenu.value_or(def && def->trackAsMenu),
                                obj.button->useHandCursor};
            return true;
        }
        if (obj.editText) {
            if (!HitObject(dict, obj, x, y))
                return false;
            if (IsTextTarget(*obj.editText))
                found = MouseTarget{MouseTarget::Kind::Text, owner.InstanceId(), obj.instanceId,
                                    false, false};
            // A field that is hit but is no target still returns false, so the search continues
            // beneath it.
            return IsTextTarget(*obj.editText);
        }
        if (obj.sprite) {
            // A clip that wants the mouse is the target as a whole, with a hand cursor, and its
            // contents are not searched.
            if (movie.ClipWantsMouse(*obj.sprite)) {
                if (!HitObject(dict, obj, x, y))
                    return false;
                found = MouseTarget{MouseTarget::Kind::Clip, owner.InstanceId(),
                                    obj.sprite->InstanceId(), false, true};
                return true;
            }
            swf::Matrix inverse;
            // A matrix with no inverse, such as a zero scale, means the clip covers nothing.
            if (!Invert(obj.matrix, inverse))
                return false;
            double lx, ly;
            // The point moves into the clip's own space before its list is searched.
            Apply(inverse, x, y, lx, ly);
            return Search(*obj.sprite, lx, ly, nesting + 1);
        }
        // Shapes and static texts are never targets and never hide what is below them.
        return false;
    }
};

} // namespace

// Table keys map first, so Left (37) gives 1 and Backspace (8) stays 8 whatever the charCode;
// otherwise a printable ASCII charCode is its own key, charCode 97 giving 97. Anything else gives
// 0, which RunKeyActions ignores.
int ButtonKeyCode(int keyCode, int charCode) {
    static constexpr std::pair<int, int> kSpecial[] = {
        {37, 1},  {39, 2},  {36, 3},  {35, 4},  {45, 5},  {46, 6}, {8, 8},
        {13, 13}, {38, 14}, {40, 15}, {33, 16}, {34, 17}, {9, 18}, {27, 19},
    };
    for (auto [flash, button] : kSpecial)
        if (keyCode == flash)
            return button;
    if (charCode >= 32 && charCode <= 126)
        return charCode;
    return 0;
}

// ---- Live state of placed objects --------------------------------------------------------

void InputDispatch::DefineButtonExtra(Movie& movie, const swf::Tag& tag) {
    // try_emplace keeps the first DefineButtonSound for a button; later ones are ignored.
    if (tag.code == swf::TagCode::DefineButtonSound) {
        swf::DefineButtonSound sounds;
        if (swf::DecodeButtonSound(tag, sounds))
            movie.Input().buttonSounds.try_emplace(sounds.buttonId, sounds);
        else
            ReportUnsupported("damaged DefineButtonSound");
        return;
    }
    // Any other tag is read as DefineButtonCxform.
    uint16_t id = 0;
    swf::ColorTransform cx;
    if (!swf::DecodeButtonCxform(tag, id, cx)) {
        ReportUnsupported("damaged DefineButtonCxform");
        return;
    }
    // It colours every record of a DefineButton.
    Character* c = movie.dictionary_.FindForUpdate(id);
    // Only a version 1 DefineButton takes it, replacing each record's own transform; an unknown id
    // or another kind of character is left unchanged.
    if (auto* button = c ? std::get_if<swf::DefineButton>(c) : nullptr;
        button && button->version == 1)
        for (swf::ButtonRecord& rec : button->records)
            rec.colorTransform = cx;
}

void InputDispatch::InitInteractive(Movie& movie, Timeline& parent, DisplayObject& object) {
    // Both are dropped first, so an object whose character changed keeps no stale button or field
    // state.
    object.button.reset();
    object.editText.reset();
    const Character* c = movie.Characters().Find(object.characterId);
    if (!c)
        return;
    if (auto* text = std::get_if<swf::DefineEditText>(c)) {
        object.editText = std::make_shared<EditTextState>(
            EditTextState::FromDefinition(*text, movie.Characters(), movie.Version()));
        EditTextState& state = *object.editText;
        if (!state.variable.empty()) {
            // A bound variable that is already set shows its value; otherwise the text
            // field sets it, unless it has no text to give.
            if (auto value = movie.ReadVariable(parent, state.variable)) {
                state.boundValue = *value;
                if (state.html)
                    state.SetHtmlText(*value);
                else
                    state.SetText(*value);
            } else if (text->initialText && !text->initialText->empty()) {
                // An unset variable takes the field's initial text; with empty initial text it
                // stays unset.
                WriteBack(movie, parent, state);
            }
        }
        return;
    }
    if (auto* def = std::get_if<swf::DefineButton>(c)) {
        // Each instance gets its own ButtonInstance, while blocks are parsed once per definition
        // id and shared; block i always matches def->actions[i], which SetPhase, RunKeyActions and
        // PressFocus rely on.
        object.button = std::make_shared<ButtonInstance>();
        auto& actions = movie.Input().buttonActions;
        if (!actions.count(def->id)) {
            std::vector<ActionBlock> blocks;
            for (const swf::ButtonAction& action : def->actions) {
                ActionBlock block;
                block.bytes = action.actions;
                swf::ReadActions(block.bytes, block.records);
                blocks.push_back(std::move(block));
            }
            actions.emplace(def->id, std::move(blocks));
        }
        // A new button starts by showing its up records.
        ShowRecords(movie, parent, object, ShowUp);
    }
}

// shown is a mask of ShowUp, ShowOver and ShowDown; a record appears when any state it belongs to
// is in the mask, and the children are rebuilt from the records on each call.
void InputDispatch::ShowRecords(Movie& movie, Timeline& parent, DisplayObject& object,
                                uint8_t shown) {
    if (!object.button)
        return;
    const Character* c = movie.Characters().Find(object.characterId);
    auto* def = c ? std::get_if<swf::DefineButton>(c) : nullptr;
    if (!def)
        return;
    // Buttons among the records of buttons: a few levels, never a cycle.
    thread_local int nesting = 0;
    // Counts calls on this thread, including those reached through InitInteractive of a nested
    // button: five levels are shown, and a sixth returns at once.
    if (nesting > 4)
        return;
    // Guard undoes the count on every return path.
    struct Guard {
        Guard() { ++nesting; }
        ~Guard() { --nesting; }
    } guard;
    ButtonInstance& button = *object.button;
    button.shown = shown;
    DisplayList next;
    for (const swf::ButtonRecord& rec : def->records) {
        const bool show = (shown & ShowUp && rec.stateUp) || (shown & ShowOver && rec.stateOver) ||
                          (shown & ShowDown && rec.stateDown);
        // The first record at a depth wins; later ones there, and records whose character is
        // missing, are skipped.
        if (!show || next.count(rec.depth))
            continue;
        const Character* rc = movie.Characters().Find(rec.characterId);
        if (!rc)
            continue;
        DisplayObject child;
        auto old = button.children.find(rec.depth);
        // A kept child moves over with its instance id and sprite; children not carried over are
        // dropped when button.children is replaced below.
        if (old != button.children.end() && old->second.characterId == rec.characterId) {
            child = std::move(old->second); // stays itself: a sprite keeps playing
        } else {
            child.instanceId = movie.NewInstanceId();
            child.characterId = rec.characterId;
            // The name comes from the script runtime's counter, e.g. "instance7" after six earlier
            // names.
            if (std::holds_alternative<SpriteDefinition>(*rc) ||
                std::holds_alternative<swf::DefineButton>(*rc) ||
                std::holds_alternative<swf::DefineEditText>(*rc))
                child.name = "instance" + std::to_string(++movie.Script().instanceCounter);
            if (std::holds_alternative<SpriteDefinition>(*rc)) {
                // Made by the button's parent timeline and started at once; if it cannot be made,
                // the child has no sprite.
                child.sprite = parent.MakeSprite(rec.characterId, child.instanceId);
                if (child.sprite)
                    child.sprite->Start();
            } else if (std::holds_alternative<swf::DefineButton>(*rc) ||
                       std::holds_alternative<swf::DefineEditText>(*rc)) {
                InitInteractive(movie, parent, child);
            }
        }
        // Placement comes from the record every time, so a kept child still takes the matrix,
        // colours, blend mode and filters of the record now shown.
        child.depth = rec.depth;
        child.matrix = rec.matrix;
        child.colorTransform = rec.colorTransform;
        child.blendMode = rec.blendMode;
        child.filters = rec.filters;
        next.emplace(rec.depth, std::move(child));
    }
    button.children = std::move(next);
}

// ---- Finding objects ---------------------------------------------------------------------

std::optional<MouseTarget> InputDispatch::FindTarget(Movie& movie, double x, double y) {
    // found stays empty when nothing covers the point.
    TargetSearch search{movie, movie.Characters(), std::nullopt};
    // Higher levels lie above the lower ones.
    std::vector<Timeline*> levels = movie.Levels();
    // The first level where something covers the point ends the search; lower levels never see it.
    for (auto it = levels.rbegin(); it != levels.rend(); ++it)
        if (search.Search(**it, x, y, 0))
            break;
    return search.found;
}

DisplayObject* InputDispatch::FindObject(Movie& movie, const MouseTarget& target,
                                         Timeline** parent) {
    // parentId names the timeline holding the object; *parent is set even when no object matches.
    Timeline* owner = movie.FindTimeline(target.parentId);
    if (!owner)
        return nullptr;
    if (parent)
        *parent = owner;
    for (auto& [depth, obj] : owner->objects_) {
        // A clip target carries its sprite's timeline id instead of an object instance id, so both
        // are compared.
        if (obj.instanceId == target.objectId ||
            (obj.sprite && obj.sprite->InstanceId() == target.objectId))
            return &obj;
        // Button children are searched one level down only.
        if (obj.button) // text fields inside buttons
            for (auto& [d, child] : obj.button->children)
                if (child.instanceId == target.objectId)
                    return &child;
    }
    return nullptr;
}

// ---- Transitions -------------------------------------------------------------------------

void InputDispatch::SetPhase(Movie& movie, const MouseTarget& target, ButtonPhase to) {
    if (target.kind == MouseTarget::Kind::Text)
        return;
    if (target.kind == MouseTarget::Kind::Clip) {
        // A clip's phase lives in clipPhases under its timeline id. OverUp to OverDown, for
        // example, gives OverUpToOverDown and is sent as Press; a zero condition sends nothing.
        ButtonPhase& phase = movie.Input().clipPhases[target.objectId];
        const uint16_t condition = ButtonTransition(phase, to);
        phase = to;
        Timeline* clip = movie.FindTimeline(target.objectId);
        if (clip && condition)
            movie.ClipEvent(*clip, ClipEventOf(condition));
        return;
    }
    Timeline* parent = nullptr;
    DisplayObject* object = FindObject(movie, target, &parent);
    if (!object || !object->button)
        return;
    ButtonInstance& button = *object->button;
    const uint16_t condition = ButtonTransition(button.phase, to);
    button.phase = to;
    // Without a transition, records, sounds and actions stay untouched.
    if (!condition)
        return;
    const Character* c = movie.Characters().Find(object->characterId);
    auto* def = c ? std::get_if<swf::DefineButton>(c) : nullptr;
    if (!def)
        return;
    // Records are rebuilt only when the mask differs.
    const uint8_t shown = ButtonShown(to, def->trackAsMenu);
    if (shown != button.shown)
        ShowRecords(movie, *parent, *object, shown);
    // Button sounds play on the four transitions DefineButtonSound names.
    if (auto it = movie.Input().buttonSounds.find(def->id);
        it != movie.Input().buttonSounds.end()) {
        namespace C = swf::ButtonCondition;
        const swf::DefineButtonSound& sounds = it->second;
        const swf::DefineButtonSound::Entry* entry = nullptr;
        // Any other condition plays no sound; a zero soundId marks an empty entry.
        if (condition == C::OverUpToIdle)
            entry = &sounds.overUpToIdle;
        else if (condition == C::IdleToOverUp)
            entry = &sounds.idleToOverUp;
        else if (condition == C::OverUpToOverDown)
            entry = &sounds.overUpToOverDown;
        else if (condition == C::OverDownToOverUp)
            entry = &sounds.overDownToOverUp;
        if (entry && entry->soundId)
            movie.StartEventSound(*parent, entry->soundId, entry->info);
    }
    auto actions = movie.Input().buttonActions.find(def->id);
    // With no blocks cached for the definition, only the event is queued.
    if (actions == movie.Input().buttonActions.end()) {
        QueueButtonEvent(movie, *parent, *object, ClipEventOf(condition));
        return;
    }
    // Every block whose conditions include this transition is queued in definition order, ahead of
    // the button's event.
    for (size_t i = 0; i < def->actions.size() && i < actions->second.size(); ++i)
        if (def->actions[i].conditions & condition)
            movie.QueueActions(*parent, actions->second[i]);
    QueueButtonEvent(movie, *parent, *object, ClipEventOf(condition));
}

void InputDispatch::QueueButtonEvent(Movie& movie, Timeline& parent, DisplayObject& button,
                                     uint32_t clipEvent) {
    // The button object's methods (onPress...) run after its actions, from SWF 6 on.
    if (clipEvent && movie.Version() >= 6)
        movie.queue_.push_back({parent.InstanceId(), nullptr, clipEvent, button.instanceId});
}

void InputDispatch::Broadcast(Movie& movie, uint32_t clipEvent) {
    std::vector<uint64_t> clips; // ids first: handlers may change the display list
    std::vector<Timeline*> levels = movie.Levels();
    // Order: levels top to bottom; within each, objects topmost first with every clip's contents
    // right after it, and the level's root last.
    for (auto level = levels.rbegin(); level != levels.rend(); ++level) { // topmost first
        WalkObjects(
            **level,
            [&](Timeline&, DisplayObject& obj) {
                if (obj.sprite)
                    clips.push_back(obj.sprite->InstanceId());
            },
            0);
        clips.push_back((*level)->InstanceId());
    }
    // Each id is looked up again, so a clip removed by an earlier handler is skipped.
    for (uint64_t id : clips)
        if (Timeline* clip = movie.FindTimeline(id))
            movie.ClipEvent(*clip, clipEvent);
}

bool InputDispatch::RunKeyActions(Movie& movie, int buttonKey) {
    // 0 is what ButtonKeyCode returns for keys with no button code.
    if (buttonKey == 0)
        return false;
    std::vector<std::pair<uint64_t, const ActionBlock*>> queued;
    std::set<uint64_t> hidden; // timelines under an invisible clip
    std::vector<Timeline*> levels = movie.Levels();
    for (auto level = levels.rbegin(); level != levels.rend(); ++level) { // topmost first
        WalkObjects(
            **level,
            [&](Timeline& parent, DisplayObject& obj) {
                // WalkObjects reaches a sprite before its contents, so marking the sprite here
                // hides everything below it. Only sprite lists are walked, not button children.
                if (hidden.count(parent.InstanceId()) || !obj.visible) {
                    if (obj.sprite)
                        hidden.insert(obj.sprite->InstanceId());
                    return;
                }
                // The topmost button with the key takes it alone.
                if (!obj.button || !obj.button->enabled || !queued.empty())
                    return;
                const Character* c = movie.Characters().Find(obj.characterId);
                auto* def = c ? std::get_if<swf::DefineButton>(c) : nullptr;
                auto blocks = def ? movie.Input().buttonActions.find(def->id)
                                  : movie.Input().buttonActions.end();
                if (blocks == movie.Input().buttonActions.end())
                    return;
                // A button with no block for this key leaves queued empty and the walk goes on;
                // the first one that matches queues all its matching blocks.
                for (size_t i = 0; i < def->actions.size() && i < blocks->second.size(); ++i)
                    if (def->actions[i].keyCode == buttonKey)
                        queued.emplace_back(parent.InstanceId(), &blocks->second[i]);
            },
            0);
    }
    // Parents are found again by id; one gone by now is skipped.
    for (auto [id, block] : queued)
        if (Timeline* parent = movie.FindTimeline(id))
            movie.QueueActions(*parent, *block);
    // True makes KeyDown skip Tab and Enter, and TextInput skip the character.
    return !queued.empty();
}

// ---- Text input --------------------------------------------------------------------------

void InputDispatch::WriteBack(Movie& movie, Timeline& parent, EditTextState& text) {
    if (text.variable.empty())
        return;
    // boundValue is set before the variable is written, so SyncBoundText sees no change and leaves
    // the field as typed.
    text.boundValue = text.DisplayValue();
    movie.WriteVariable(parent, text.variable, text.boundValue);
}

void InputDispatch::SyncBoundText(Movie& movie) {
    // Covers the root timeline and everything below it, button children included; other levels are
    // not visited.
    std::function<void(Timeline&, DisplayList&, int)> sync = [&](Timeline& owner, DisplayList& list,
                                                                 int nesting) {
        if (nesting > kMaxWalkNesting)
            return;
        for (auto& [depth, obj] : list) {
            if (obj.editText && !obj.editText->variable.empty()) {
                EditTextState& text = *obj.editText;
                std::optional<std::string> value = movie.ReadVariable(owner, text.variable);
                // Only a value that differs from the last one applied changes the text; an unset
                // variable leaves the field as it is.
                if (value && *value != text.boundValue) {
                    text.boundValue = *value;
                    if (text.html)
                        text.SetHtmlText(*value);
                    else
                        text.SetText(*value);
                }
            }
            if (obj.button)
                sync(owner, obj.button->children, nesting + 1);
            if (obj.sprite)
                sync(*obj.sprite, obj.sprite->objects_, nesting + 1);
        }
    };
    sync(movie.Root(), movie.Root().objects_, 0);
}

void InputDispatch::TypeInto(Movie& movie, char32_t character) {
    InputState& in = movie.Input();
    // Only an editable text field with the focus takes characters.
    if (!in.focus || in.focus->kind != MouseTarget::Kind::Text)
        return;
    Timeline* parent = nullptr;
    DisplayObject* object = FindObject(movie, *in.focus, &parent);
    if (!object || !object->editText || !object->editText->editable)
        return;
    EditTextState& text = *object->editText;
    // Newlines become carriage returns, which single-line fields drop; all other control
    // characters below 32 are dropped everywhere.
    if (character == '\n')
        character = '\r';
    if (character == '\r' && !text.multiline)
        return;
    if (character < 32 && character != '\r')
        return;
    // The character must occur literally among restrict's UTF-16 units, so one above U+FFFF never
    // passes a non-empty restrict; carriage returns bypass it.
    if (!text.restrict.empty() && character != '\r') {
        std::u16string allowed = Utf8ToUtf16(text.restrict);
        if (character > 0xFFFF || allowed.find(char16_t(character)) == std::u16string::npos)
            return;
    }
    std::u16string insert;
    // U+1F600 minus 0x10000 is 0xF600, which gives the pair 0xD83D 0xDE00.
    if (character > 0xFFFF) {
        character -= 0x10000;
        insert += char16_t(0xD800 + (character >> 10));
        insert += char16_t(0xDC00 + (character & 0x3FF));
    } else {
        insert += char16_t(character);
    }
    // Clamping keeps a stale selection inside the text, with begin not after end.
    size_t begin = std::min(text.selectionBegin, text.text.size());
    size_t end = std::clamp(text.selectionEnd, begin, text.text.size());
    // maxChars 0 means no limit. 10 units with 2 selected plus 1 inserted makes 9, allowed when
    // maxChars is 9 or more; a surrogate pair counts as 2.
    if (text.maxChars && text.text.size() - (end - begin) + insert.size() > text.maxChars)
        return;
    text.Replace(begin, end, insert);
    // The caret lands after the insertion with the selection collapsed there.
    text.caret = text.selectionBegin = text.selectionEnd = begin + insert.size();
    WriteBack(movie, *parent, text);
}

void InputDispatch::EditKey(Movie& movie, int keyCode) {
    InputState& in = movie.Input();
    if (!in.focus || in.focus->kind != MouseTarget::Kind::Text)
        return;
    Timeline* parent = nullptr;
    DisplayObject* object = FindObject(movie, *in.focus, &parent);
    if (!object || !object->editText)
        return;
    EditTextState& text = *object->editText;
    // Positions are UTF-16 units clamped to the text; a read-only field still moves its caret but
    // ignores Backspace and Delete.
    const size_t size = text.text.size();
    size_t begin = std::min(text.selectionBegin, size);
    size_t end = std::clamp(text.selectionEnd, begin, size);
    size_t caret = std::min(text.caret, size);
    bool edited = false;
    switch (keyCode) {
    case 8: // Backspace
        if (!text.editable)
            return;
        // With nothing selected Backspace takes the unit before the point and Delete the one
        // after; at the start or end nothing is removed, yet the caret still collapses there.
        if (begin == end && begin > 0)
            --begin;
        if (begin != end) {
            text.Replace(begin, end, u"");
            caret = begin;
            edited = true;
        }
        break;
    case 46: // Delete
        if (!text.editable)
            return;
        if (begin == end && end < size)
            ++end;
        if (begin != end) {
            text.Replace(begin, end, u"");
            caret = begin;
            edited = true;
        }
        break;
    case 37: // Left
        // With a selection, Left goes to its start and Right to its end; otherwise they step one
        // unit, stopping at 0 and at the length.
        caret = begin != end ? begin : (caret > 0 ? caret - 1 : 0);
        break;
    case 39: // Right
        caret = begin != end ? end : std::min(caret + 1, size);
        break;
    case 36: // Home
        caret = 0;
        break;
    case 35: // End
        caret = size;
        break;
    // Other keys return before the caret or selection changes.
    default:
        return;
    }
    // Every handled key collapses the selection at the caret and marks the field changed; only
    // removals write the bound variable.
    text.caret = text.selectionBegin = text.selectionEnd = caret;
    text.Changed();
    if (edited)
        WriteBack(movie, *parent, text);
}

void InputDispatch::MoveFocus(Movie& movie, bool backwards) {
    avm1::Runtime& rt = movie.Script();
    // With no next tab stop, focus and highlight stay as they are.
    if (std::optional<MouseTarget> next = rt.NextTabStop(backwards)) {
        rt.SetFocus(next);
        // Tabbing to the object that has the focus shows its highlight again after a click.
        InputState& in = movie.Input();
        // HighlightShown picks between Visible and Hidden, and only when the focus is now next and
        // the highlight was Inactive.
        if (in.focus == next && in.highlight == InputState::Highlight::Inactive)
            in.highlight = rt.HighlightShown(*next) ? InputState::Highlight::Visible
                                                    : InputState::Highlight::Hidden;
    }
}

void InputDispatch::FocusKeyEvent(Movie& movie, uint32_t clipEvent) {
    // A focused button hears its keys (a focused clip's are among its clip events).
    InputState& in = movie.Input();
    // Only a focused button gets this, and only while its highlight is Visible or Hidden; any
    // mouse press makes it Inactive.
    if (!in.focus || in.focus->kind != MouseTarget::Kind::Button ||
        in.highlight == InputState::Highlight::Inactive)
        return;
    Timeline* parent = nullptr;
    if (DisplayObject* object = FindObject(movie, *in.focus, &parent); object && object->button)
        QueueButtonEvent(movie, *parent, *object, clipEvent);
}

void InputDispatch::PressFocus(Movie& movie) {
    // Enter or Space on a focused button or clip: a press and a release at once.
    InputState& in = movie.Input();
    // Text fields, and any focus whose highlight is not Visible, take no press.
    if (!in.focus || in.focus->kind == MouseTarget::Kind::Text ||
        in.highlight != InputState::Highlight::Visible)
        return;
    const MouseTarget target = *in.focus;
    if (target.kind == MouseTarget::Kind::Clip) {
        if (Timeline* clip = movie.FindTimeline(target.objectId)) {
            movie.ClipEvent(*clip, swf::ClipEvent::Press);
            // Looked up again because the Press handler may remove the clip.
            if ((clip = movie.FindTimeline(target.objectId)))
                movie.ClipEvent(*clip, swf::ClipEvent::Release);
        }
        return;
    }
    Timeline* parent = nullptr;
    DisplayObject* object = FindObject(movie, target, &parent);
    if (!object || !object->button || !object->button->enabled)
        return;
    // Press and release bypass SetPhase, so shown records and sounds stay as they are, and the
    // phase is restored afterwards.
    const ButtonPhase phase = object->button->phase;
    namespace C = swf::ButtonCondition;
    const Character* c = movie.Characters().Find(object->characterId);
    auto* def = c ? std::get_if<swf::DefineButton>(c) : nullptr;
    auto& all = movie.Input().buttonActions;
    auto blocks = def ? all.find(def->id) : all.end();
    // Press comes first, then release: blocks and event for OverUpToOverDown, then for
    // OverDownToOverUp.
    for (uint16_t condition : {uint16_t(C::OverUpToOverDown), uint16_t(C::OverDownToOverUp)}) {
        if (blocks != all.end())
            for (size_t i = 0; i < def->actions.size() && i < blocks->second.size(); ++i)
                if (def->actions[i].conditions & condition)
                    movie.QueueActions(*parent, blocks->second[i]);
        QueueButtonEvent(movie, *parent, *object, ClipEventOf(condition));
    }
    object->button->phase = phase;
}

// ---- The movie's entry points ------------------------------------------------------------

namespace {
// A button a script disabled hears nothing: it keeps the state it had, and the pointer
// leaves it without a rollOut.
bool IsDisabledButton(Movie& movie, const std::optional<MouseTarget>& target) {
    // Only button targets can be disabled; a target whose object is gone counts as not disabled.
    if (!target || target->kind != MouseTarget::Kind::Button)
        return false;
    DisplayObject* obj = InputDispatch::FindObject(movie, *target, nullptr);
    return obj && obj->button && !obj->button->enabled;
}
} // namespace

void InputDispatch::Hover(Movie& movie, const std::optional<MouseTarget>& target) {
    InputState& in = movie.Input();
    // Dropping a disabled button from hover and pressed keeps any Idle or OutDown transition from
    // reaching it.
    if (IsDisabledButton(movie, in.hover))
        in.hover.reset();
    if (IsDisabledButton(movie, in.pressed))
        in.pressed.reset();
    // With the mouse up, a new target sends Idle to the old one and OverUp to the new one, a
    // rollOut then a rollOver.
    if (!in.mouseDown) {
        if (target != in.hover) {
            if (in.hover)
                SetPhase(movie, *in.hover, ButtonPhase::Idle);
            if (target)
                SetPhase(movie, *target, ButtonPhase::OverUp);
        }
    } else if (target != in.hover) {
        // While a non-menu button is held, only it changes: OverDown when the pointer is back on
        // it, OutDown when off; other targets get no rollOver.
        const bool overPressed = in.pressed && target && *target == *in.pressed;
        if (in.pressed && !in.pressed->trackAsMenu) {
            SetPhase(movie, *in.pressed, overPressed ? ButtonPhase::OverDown : ButtonPhase::OutDown);
        } else {
            // Menu buttons follow the pointer while the mouse button is down.
            if (in.hover && in.hover->trackAsMenu)
                SetPhase(movie, *in.hover, ButtonPhase::Idle);
            if (target && target->trackAsMenu)
                SetPhase(movie, *target, ButtonPhase::OverDown);
        }
    }
    // hover follows the pointer even when no transition was sent.
    in.hover = target;
}

void InputDispatch::UpdateHover(Movie& movie) {
    // A pointer that stays still leaves a button that moves, hides or goes away.
    InputState& in = movie.Input();
    // Before the first MouseMove the position is unknown, so nothing is tested.
    if (!in.pointerKnown)
        return;
    std::optional<MouseTarget> target = FindTarget(movie, in.mouseX, in.mouseY);
    // While the hovered button is disabled nothing changes here; Hover clears it on the next
    // pointer move.
    if (target == in.hover || IsDisabledButton(movie, in.hover))
        return;
    Hover(movie, target);
    movie.DrainActions();
}

void Movie::MouseMove(double x, double y) {
    InputState& in = *input_;
    // Stored first, so handlers and later hit tests see the new position.
    in.mouseX = x;
    in.mouseY = y;
    in.pointerKnown = true;
    // From SWF 9 on only a press ends the focus highlight.
    if (Version() < 9)
        in.highlight = InputState::Highlight::Inactive;
    // Clip events and Mouse listeners run before the hit test, so objects they move or remove
    // change which target is found.
    InputDispatch::Broadcast(*this, swf::ClipEvent::MouseMove);
    DispatchMouseListeners("onMouseMove");
    InputDispatch::Hover(*this, InputDispatch::FindTarget(*this, x, y));
    DrainActions();
}

void Movie::OtherMouseButton(bool middle) {
    // The middle button never ends the highlight; others do only before SWF 9.
    if (!middle && Version() < 9)
        input_->highlight = InputState::Highlight::Inactive;
}

void Movie::MouseDown() {
    InputState& in = *input_;
    in.mouseDown = true;
    // Any press ends the focus highlight, whatever the version.
    in.highlight = InputState::Highlight::Inactive;
    InputDispatch::Broadcast(*this, swf::ClipEvent::MouseDown);
    DispatchMouseListeners("onMouseDown");
    std::optional<MouseTarget> target = InputDispatch::FindTarget(*this, in.mouseX, in.mouseY);
    // Taken only for a new button target while the old hover is absent or no longer found.
    if (target && target != in.hover && target->kind == MouseTarget::Kind::Button &&
        (!in.hover || !InputDispatch::FindObject(*this, *in.hover, nullptr))) {
        // What was under the pointer went away (a frame replaced it): its successor takes
        // its place quietly, as Flash Player does, so the press is an ordinary one.
        Timeline* parent = nullptr;
        if (DisplayObject* obj = InputDispatch::FindObject(*this, *target, &parent);
            obj && obj->button && obj->button->phase == ButtonPhase::Idle) {
            // Setting the phase directly bypasses SetPhase: no rollOver condition, sound or action
            // is produced, only the OverUp records are shown.
            obj->button->phase = ButtonPhase::OverUp;
            const Character* c = Characters().Find(obj->characterId);
            auto* def = c ? std::get_if<swf::DefineButton>(c) : nullptr;
            InputDispatch::ShowRecords(*this, *parent, *obj,
                                       ButtonShown(ButtonPhase::OverUp, def && def->trackAsMenu));
        }
    }
    // Set before the press, so the next Hover compares against this target.
    in.hover = target;
    if (target && target->kind == MouseTarget::Kind::Text) {
        // A click focuses a text field; clicks elsewhere take the focus away.
        if (in.focus != target) {
            avm1_->BeginTick();
            avm1_->SetFocus(target, false);
            if (DisplayObject* obj = InputDispatch::FindObject(*this, *target, nullptr);
                obj && obj->editText) {
                // A newly focused field puts its caret at the end with nothing selected; clicking
                // the field that already has the focus leaves its caret alone.
                obj->editText->caret = obj->editText->selectionBegin = obj->editText->selectionEnd =
                    obj->editText->text.size();
                obj->editText->Changed();
            }
        }
    } else {
        // A press on anything but a text field, or on nothing, removes the focus; a target then
        // becomes pressed and receives OverDown.
        if (in.focus) {
            avm1_->BeginTick();
            avm1_->SetFocus(std::nullopt, false);
        }
        if (target) {
            in.pressed = target;
            InputDispatch::SetPhase(*this, *target, ButtonPhase::OverDown);
        }
    }
    DrainActions();
}

void Movie::MouseUp() {
    InputState& in = *input_;
    in.mouseDown = false;
    if (Version() < 9)
        in.highlight = InputState::Highlight::Inactive;
    InputDispatch::Broadcast(*this, swf::ClipEvent::MouseUp);
    DispatchMouseListeners("onMouseUp");
    std::optional<MouseTarget> target = InputDispatch::FindTarget(*this, in.mouseX, in.mouseY);
    // A button disabled while held is released without any transition.
    if (IsDisabledButton(*this, in.pressed))
        in.pressed.reset();
    if (in.pressed) {
        const MouseTarget pressed = *in.pressed;
        in.pressed.reset();
        // Release over the pressed target gives it OverUp; elsewhere it goes Idle and the target
        // now under the pointer, if any, gets OverUp.
        if (target && *target == pressed) {
            InputDispatch::SetPhase(*this, pressed, ButtonPhase::OverUp);
        } else {
            InputDispatch::SetPhase(*this, pressed, ButtonPhase::Idle);
            if (target && target->trackAsMenu)
                InputDispatch::SetPhase(*this, *target, ButtonPhase::OverUp);
            else if (target)
                InputDispatch::SetPhase(*this, *target, ButtonPhase::OverUp);
        }
    }
    in.hover = target;
    DrainActions();
}

void Movie::KeyDown(int keyCode, int charCode) {
    InputState& in = *input_;
    // Only codes 0 to 255 are kept in keys.down; every code updates lastKeyCode.
    if (keyCode >= 0 && keyCode < 256)
        in.keys.down[keyCode] = true;
    // Each press of these codes flips its lock state.
    if (keyCode == 20)
        in.keys.capsLock = !in.keys.capsLock;
    else if (keyCode == 144)
        in.keys.numLock = !in.keys.numLock;
    else if (keyCode == 145)
        in.keys.scrollLock = !in.keys.scrollLock;
    in.keys.lastKeyCode = keyCode;
    in.keys.lastCharCode = charCode;
    // Flash's order: clip events (the focused object's onKeyDown among them), the Key
    // listeners, keyPress buttons; then, unless a button took the key, Tab moves the focus
    // and Enter presses the focused button or clip.
    InputDispatch::Broadcast(*this, swf::ClipEvent::KeyDown);
    InputDispatch::FocusKeyEvent(*this, swf::ClipEvent::KeyDown);
    DrainActions();
    DispatchKeyListeners(true);
    // Kept so TextInput can skip the character of a key a button took.
    in.keyPressHandled = InputDispatch::RunKeyActions(*this, ButtonKeyCode(keyCode, charCode));
    DrainActions();
    if (!in.keyPressHandled) {
        if (keyCode == 9) {
            avm1_->BeginTick();
            // Backwards while key code 16 is held.
            InputDispatch::MoveFocus(*this, in.keys.IsDown(16));
        } else if (keyCode == 13) {
            InputDispatch::PressFocus(*this);
        }
    }
    DrainActions();
}

void Movie::KeyUp(int keyCode, int charCode) {
    InputState& in = *input_;
    if (keyCode >= 0 && keyCode < 256)
        in.keys.down[keyCode] = false;
    in.keys.lastKeyCode = keyCode;
    // A zero charCode keeps the previous character code.
    if (charCode)
        in.keys.lastCharCode = charCode;
    // Cleared so the next key's character is handled again.
    in.keyPressHandled = false;
    InputDispatch::Broadcast(*this, swf::ClipEvent::KeyUp);
    InputDispatch::FocusKeyEvent(*this, swf::ClipEvent::KeyUp);
    DrainActions();
    DispatchKeyListeners(false);
    DrainActions();
}

void Movie::TextInput(char32_t character) {
    InputState& in = *input_;
    if (in.keyPressHandled)
        return; // a keyPress button took the key
    // Space on a focused button or clip presses it; otherwise the character goes to the focused
    // field, if any.
    if (character == ' ' && in.focus && in.focus->kind != MouseTarget::Kind::Text) {
        InputDispatch::PressFocus(*this);
    } else {
        InputDispatch::TypeInto(*this, character);
    }
    DrainActions();
}

void Movie::TextKey(int keyCode) {
    InputDispatch::EditKey(*this, keyCode);
    DrainActions();
}

void Movie::MouseWheel(int delta) {
    InputState& in = *input_;
    // A zero delta sends no onMouseWheel.
    if (delta == 0)
        return;
    avm1_->BeginTick();
    avm1::Value scrollTarget;
    // Without a known pointer there is no target, and listeners get scrollTarget as
    // default-constructed.
    std::optional<MouseTarget> target =
        in.pointerKnown ? InputDispatch::FindTarget(*this, in.mouseX, in.mouseY) : std::nullopt;
    if (target && target->kind == MouseTarget::Kind::Text) {
        Timeline* parent = nullptr;
        if (DisplayObject* obj = InputDispatch::FindObject(*this, *target, &parent);
            obj && obj->editText && parent) {
            EditTextState& s = *obj->editText;
            if (s.mouseWheelEnabled && s.multiline) {
                // Up (positive) shows earlier lines.
                const int max = MaxScroll(MeasureText(s, Characters()), s);
                // scroll runs from 1 to max(maxScroll, 1) and a positive delta lowers it: scroll 3
                // with delta 1 gives 2, with delta 5 gives 1.
                const int next = std::clamp(s.scroll - delta, 1, std::max(max, 1));
                if (next != s.scroll) {
                    s.scroll = next;
                    s.Changed();
                }
            }
            // The field is passed to listeners even when it does not scroll.
            if (avm1::Object* o = avm1_->TextFieldObject(*parent, *obj))
                scrollTarget = avm1::Value(o);
        }
    } else if (target && target->kind == MouseTarget::Kind::Clip) {
        Timeline* parent = nullptr;
        if (DisplayObject* obj = InputDispatch::FindObject(*this, *target, &parent);
            obj && obj->sprite)
            scrollTarget = avm1::Value(avm1_->ClipObject(*obj->sprite));
    }
    // Listeners get the delta and the text field or clip under the pointer.
    const avm1::Value args[] = {avm1::Value(double(delta)), scrollTarget};
    avm1_->DispatchListeners(avm1_->mouseObject, "onMouseWheel", args);
    DrainActions();
}

void Movie::DispatchMouseListeners(const char* event) {
    // Each dispatch begins a runtime tick and drains what the listeners queued.
    avm1_->BeginTick();
    avm1_->DispatchListeners(avm1_->mouseObject, event, {});
    DrainActions();
}

bool Movie::CursorIsHand() const {
    const InputState& in = *input_;
    // Text fields never show the hand; buttons use their instance flag, and clips that want the
    // mouse get true from Visit.
    return in.hover && in.hover->kind != MouseTarget::Kind::Text && in.hover->hand;
}

} // namespace core
