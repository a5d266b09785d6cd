// Clips as script objects: the object of each timeline, target paths, and the display
// properties (_x, _alpha, _width...) that read and write the clip's place in its parent.

#include "engine/core/Input.h"
#include "engine/core/Loading.h"
#include "engine/core/Movie.h"
#include "engine/core/Timeline.h"
#include "engine/core/avm1/Runtime.h"

#include <algorithm>
#include <cmath>

namespace core::avm1 {

namespace {

// Used to turn the matrix angle from atan2 into degrees for _rotation, and degrees back into
// radians when _rotation is set.
constexpr double kPi = 3.14159265358979323846;

// The position in this list is the property index that GetPropertyByIndex and SetPropertyByIndex
// switch on, so "_alpha" at 6 is case 6 there. The names must stay lowercase because lookups
// lowercase the script's name first, and reordering the list would send names to the wrong cases.
const char* const kPropertyNames[] = {
    "_x",           "_y",           "_xscale",       "_yscale",       "_currentframe",
    "_totalframes", "_alpha",       "_visible",      "_width",        "_height",
    "_rotation",    "_target",      "_framesloaded", "_name",         "_droptarget",
    "_url",         "_highquality", "_focusrect",    "_soundbuftime", "_quality",
    "_xmouse",      "_ymouse",
};

// Maps all four corners through the matrix and keeps their extremes, rounding the minimum down and
// the maximum up so the box holds every corner. For example, 0..100 by 0..50 turned 90 degrees
// (a=0, b=1, c=-1, d=0) gives corners (0,0), (0,100), (-50,0) and (-50,100), so the result is x
// -50..0 and y 0..100. The result is built in the order xMin, xMax, yMin, yMax.
swf::Rect Transform(const swf::Rect& r, const swf::Matrix& m) {
    double xs[4] = {double(r.xMin), double(r.xMax), double(r.xMin), double(r.xMax)};
    double ys[4] = {double(r.yMin), double(r.yMin), double(r.yMax), double(r.yMax)};
    // The extremes start far out of range, so the first corner sets both ends on each axis.
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (int i = 0; i < 4; ++i) {
        double x = m.a * xs[i] + m.c * ys[i] + m.tx;
        double y = m.b * xs[i] + m.d * ys[i] + m.ty;
        x0 = std::min(x0, x), x1 = std::max(x1, x);
        y0 = std::min(y0, y), y1 = std::max(y1, y);
    }
    return {int32_t(std::floor(x0)), int32_t(std::ceil(x1)), int32_t(std::floor(y0)),
            int32_t(std::ceil(y1))};
}

// An empty box takes `r` unchanged; otherwise the box grows until it covers both.
void Union(std::optional<swf::Rect>& into, const swf::Rect& r) {
    if (!into) {
        into = r;
        return;
    }
    into->xMin = std::min(into->xMin, r.xMin);
    into->xMax = std::max(into->xMax, r.xMax);
    into->yMin = std::min(into->yMin, r.yMin);
    into->yMax = std::max(into->yMax, r.yMax);
}

} // namespace

// Declared ahead because this function and TimelineBounds call each other for sprites nested in
// sprites.
std::optional<swf::Rect> CharacterBounds(Movie& movie, const DisplayObject& object);

// A timeline's bounds in its own space: its drawing and every object, transformed.
std::optional<swf::Rect> TimelineBounds(Movie& movie, const Timeline& timeline) {
    // Stays empty when there is no drawing with area and no child has bounds; callers read an
    // empty result as zero size.
    std::optional<swf::Rect> bounds;
    if (const auto& drawing = timeline.Drawing(); drawing && !drawing->bounds.IsEmpty())
        Union(bounds, drawing->bounds);
    // Each child's box is in the child's own space, so it is moved through the child's placement
    // matrix before it joins the union.
    for (const auto& [depth, object] : timeline.Objects()) {
        if (auto b = CharacterBounds(movie, object))
            Union(bounds, Transform(*b, object.matrix));
    }
    return bounds;
}

std::optional<swf::Rect> CharacterBounds(Movie& movie, const DisplayObject& object) {
    // A sprite instance measures its live contents rather than a stored definition box.
    if (object.sprite)
        return TimelineBounds(movie, *object.sprite);
    // An id with no definition gives no bounds, and neither does any definition kind not handled
    // below.
    const Character* c = movie.Characters().Find(object.characterId);
    if (!c)
        return std::nullopt;
    if (auto* shape = std::get_if<swf::DefineShape>(c))
        return shape->bounds;
    // A morph reports its start shape's box whatever ratio it is shown at.
    if (auto* morph = std::get_if<swf::DefineMorphShape>(c))
        return morph->startBounds;
    if (auto* text = std::get_if<swf::DefineText>(c))
        return Transform(text->bounds, text->matrix);
    if (auto* edit = std::get_if<swf::DefineEditText>(c))
        return edit->bounds;
    if (auto* video = std::get_if<VideoStreamDefinition>(c))
        return swf::Rect{0, int32_t(video->stream.width) * 20, 0, int32_t(video->stream.height) * 20};
    return std::nullopt;
}

// One script object per timeline instance id, made on first request and cached in clipObjects_.
// Later calls return the same object, so properties a script sets on it persist until ClipRemoved
// drops the entry.
Object* Runtime::ClipObject(Timeline& timeline) {
    auto [it, inserted] = clipObjects_.try_emplace(timeline.InstanceId(), nullptr);
    if (inserted) {
        Object* o = NewObject(clipProto);
        o->kind = ObjectKind::Clip;
        o->clipId = timeline.InstanceId();
        it->second = o;
        // Only a timeline with no parent gets `$version`.
        if (!timeline.Parent()) // a level's root carries the player's version
            o->Define("$version", Value(kPlayerVersion), Caseless());
    }
    return it->second;
}

// Gives null for anything that is not a clip object and for a clip whose timeline can no longer be
// found.
Timeline* Runtime::ClipOf(const Object* object) {
    if (!object || object->kind != ObjectKind::Clip)
        return nullptr;
    Timeline* t = movie_.FindTimeline(object->clipId);
    // A removed clip is gone for scripts, unless it waits for its own unload handler.
    if (t && t->Removed() && t->RemovedDepth() == 0)
        return nullptr;
    return t;
}

Timeline* Runtime::ClipOf(const Value& value) {
    return ClipOf(value.Obj());
}

Timeline* Runtime::RootTimeline() {
    return movie_.root_.get();
}

// Finds the placement record of a timeline by scanning its parent's objects for the one holding
// this sprite. Removed clips are searched in the removed list instead. A root has no record and
// gets null.
DisplayObject* Runtime::ObjectOf(Timeline& timeline) {
    Timeline* parent = timeline.Parent();
    if (!parent)
        return nullptr;
    for (auto& [depth, object] : parent->objects_)
        if (object.sprite.get() == &timeline)
            return &object;
    if (timeline.Removed())
        for (DisplayObject& object : movie_.removedClips_)
            if (object.sprite.get() == &timeline)
                return &object;
    return nullptr;
}

// Collects names from the clip up to its root, then joins them after the level. For clip b inside
// a on level 0, the names are [b, a]: slash form gives "/a/b" and dot form gives "_level0.a.b".
// The root itself is "/" in slash form and "_level0" in dot form. Slash form names other levels as
// "_levelN/a".
std::string Runtime::TargetPath(Timeline& timeline, bool slash) {
    std::vector<std::string> names;
    Timeline* t = &timeline;
    int guard = 0;
    // The walk stops after 256 ancestors.
    while (t->Parent() && guard++ < 256) {
        DisplayObject* o = ObjectOf(*t);
        // Only when the timeline has no placement record: a button state's sprite puts its
        // record's name first and then the button's name, so the path passes through the button.
        if (DisplayObject* record = o ? nullptr : ButtonRecordOf(*t)) {
            names.push_back(record->name); // a sprite of a button's state: under the button
            o = ButtonHolding(*t);
        }
        names.push_back(o ? o->name : "");
        t = t->Parent();
    }
    // Negative level numbers are shown as level 0.
    int level = std::max(0, movie_.LevelOf(*t));
    std::string path = slash && level == 0 ? "" : "_level" + std::to_string(level);
    for (auto it = names.rbegin(); it != names.rend(); ++it)
        path += (slash ? "/" : ".") + *it;
    if (slash && path.empty())
        path = "/";
    return path;
}

// The keys are lowercased, so linkage names match whatever their case.
std::optional<uint16_t> Runtime::ExportedCharacter(std::string_view name) {
    auto it = exports_.find(ToLower(name));
    if (it == exports_.end())
        return std::nullopt;
    return it->second;
}

// Checks the clip and then each ancestor, but only those that already have a script object. A
// plain data `_lockroot` that converts to true is honoured; an accessor is ignored. With no such
// clip, the topmost timeline is the root.
Timeline* Runtime::RootOf(Timeline& clip) {
    // A clip whose _lockroot is set stands as _root for the clips of the movie loaded into it.
    Timeline* t = &clip;
    for (int guard = 0; t->Parent() && guard < 256; ++guard) {
        auto it = clipObjects_.find(t->InstanceId());
        if (it != clipObjects_.end())
            if (const Property* lock = it->second->Find("_lockroot", Caseless());
                lock && !lock->IsAccessor() && ToBoolean(lock->value))
                return t;
        t = t->Parent();
    }
    return t;
}

// An empty optional means the name is not a level name at all. A present optional holding null
// means a well-formed level name with no movie on that level.
std::optional<Timeline*> Runtime::LevelNamed(std::string_view name) {
    // Needs the six-letter prefix plus at least one digit.
    if (name.size() < 7)
        return std::nullopt;
    // "_flashN" is the player's older name of "_levelN".
    const std::string prefix =
        version_ >= 7 ? std::string(name.substr(0, 6)) : ToLower(name.substr(0, 6));
    if (prefix != "_level" && prefix != "_flash")
        return std::nullopt;
    int n = 0;
    for (char c : name.substr(6)) {
        // Only digits are allowed. Stopping once n passes 100000 keeps the next multiply within
        // int range. Leading zeros are accepted, so "_level007" is level 7.
        if (c < '0' || c > '9' || n > 100000)
            return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return movie_.Level(n);
}

// The next ClipObject call for this id builds a fresh object, so properties set on the old one are
// lost.
void Runtime::ClipRemoved(uint64_t timelineId) {
    clipObjects_.erase(timelineId);
}

void Runtime::ClipPlaced(Timeline&) {}

// ---- Display properties --------------------------------------------------------------------

std::optional<Value> Runtime::GetClipProperty(Timeline& clip, std::string_view rawName) {
    // Returns nothing for names not handled here, including anything not starting with an
    // underscore. The display properties match in any case and map to their index in
    // kPropertyNames.
    if (rawName.empty() || rawName[0] != '_')
        return std::nullopt;
    std::string name = ToLower(rawName);
    for (int i = 0; i < int(std::size(kPropertyNames)); ++i)
        if (name == kPropertyNames[i])
            return GetPropertyByIndex(clip, i);
    // From SWF 7 the path names are case-sensitive, unlike the display properties.
    if (version_ >= 7 && (name == "_parent" || name == "_root" || name == "_global" ||
                          name.starts_with("_level")))
        name = rawName;
    if (name == "_parent") {
        // From SWF 6, a button state's sprite, which has no placement record, reports the button
        // as its parent.
        if (version_ >= 6 && clip.Parent() && !ObjectOf(clip))
            if (DisplayObject* button = ButtonHolding(clip)) // a sprite of a button's state
                return Value(ButtonObject(*clip.Parent(), *button));
        if (Timeline* p = clip.Parent())
            return Value(ClipObject(*p));
        return Value();
    }
    if (name == "_root" && version_ >= 5) { // SWF 4 had no _root
        if (Timeline* r = RootOf(clip))
            return Value(ClipObject(*r));
    }
    // `_flashN` is accepted as well. A name that fails LevelNamed falls through to the checks
    // below, and an empty level gives undefined.
    if ((name.starts_with("_level") || name.starts_with("_flash")) && version_ >= 5) {
        if (std::optional<Timeline*> level = LevelNamed(name))
            return *level ? Value(ClipObject(**level)) : Value();
    }
    // `_global` only exists from SWF 6.
    if (name == "_global" && version_ >= 6)
        return Value(global);
    return std::nullopt;
}

// Only the display properties can be written here. The path names (_parent, _root, _levelN) are
// read-only, so setting them returns false. True means the name was handled, even when the value
// was then ignored.
bool Runtime::SetClipProperty(Timeline& clip, std::string_view rawName, const Value& value) {
    if (rawName.empty() || rawName[0] != '_')
        return false;
    std::string name = ToLower(rawName);
    for (int i = 0; i < int(std::size(kPropertyNames)); ++i) {
        if (name == kPropertyNames[i]) {
            SetPropertyByIndex(clip, i, value);
            return true;
        }
    }
    return false;
}

// Reads from the placement record's matrix. A root has none, so it reads as identity: _x is 0 and
// _xscale is 100.
Value Runtime::GetPropertyByIndex(Timeline& clip, int index) {
    DisplayObject* object = ObjectOf(clip);
    if (!object)
        object = ButtonRecordOf(clip); // a sprite of a button's state, in the button's space
    swf::Matrix m = object ? object->matrix : swf::Matrix{};
    switch (index) {
    case 0:
        // Twips to pixels: tx 200 gives 10.
        return Value(m.tx / 20.0);
    case 1:
        return Value(m.ty / 20.0);
    case 2:
        // Scale is the length of the axis vector, so a=0.5, b=0 gives 50. A mirrored axis still
        // reads as positive.
        return Value(std::sqrt(m.a * m.a + m.b * m.b) * 100);
    case 3:
        return Value(std::sqrt(m.c * m.c + m.d * m.d) * 100);
    case 4:
        // A clip made empty by a script has never entered a frame.
        if (object && object->dynamic && object->characterId == 0)
            return Value(0.0);
        // CurrentFrame counts from zero; scripts see frames counted from one.
        return Value(double(clip.CurrentFrame() + 1));
    case 5:
    case 12:
        return Value(double(clip.TotalFrames()));
    case 6:
        // A multiplier of 256 is fully opaque, so 128 reads as 50.
        return Value(object ? object->colorTransform.aMul / 256.0 * 100 : 100.0);
    case 7:
        return Value(object ? object->visible : true);
    case 8:
    case 9: {
        // The clip's bounds in its own space are pushed through its placement matrix, so scale and
        // rotation count. Content 2000 twips wide with a=0.5 reads as 50 pixels. An empty clip
        // reads 0.
        std::optional<swf::Rect> b = TimelineBounds(movie_, clip);
        if (!b)
            return Value(0.0);
        swf::Rect r = Transform(*b, m);
        return Value((index == 8 ? r.xMax - r.xMin : r.yMax - r.yMin) / 20.0);
    }
    case 10:
        // In degrees from -180 to 180, taken from the x axis alone.
        return Value(std::atan2(m.b, m.a) * 180 / kPi);
    case 11:
        return Value(TargetPath(clip, true));
    case 13:
        return Value(object ? object->name : std::string());
    case 14:
        // Always an empty string.
        return Value("");
    case 15:
        return Value(movie_.Loads().UrlOf(clip));
    case 16:
        return Value(1.0);
    case 17:
        return FocusRectOf(clip);
    case 18:
        return Value(5.0);
    case 19:
        return Value("HIGH");
    case 20:
    case 21: {
        // The pointer in the clip's own coordinates.
        double x = movie_.Input().mouseX, y = movie_.Input().mouseY;
        // Collects the placement matrices from the clip up to the root, then undoes them outermost
        // first, taking the pointer from the root's space into the clip's. Any matrix with a zero
        // determinant gives 0. The result is in pixels, rounded half away from zero: 2010 twips
        // gives 100.5 and reads as 101.
        std::vector<swf::Matrix> chain;
        for (Timeline* t = &clip; t && t->Parent(); t = t->Parent())
            if (DisplayObject* o = ObjectOf(*t))
                chain.push_back(o->matrix);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const swf::Matrix& k = *it;
            // Each step applies the inverse of the 2x2 part after removing the translation.
            double det = k.a * k.d - k.b * k.c;
            if (det == 0)
                return Value(0.0);
            double dx = x - k.tx, dy = y - k.ty;
            x = (k.d * dx - k.c * dy) / det;
            y = (-k.b * dx + k.a * dy) / det;
        }
        return Value(std::round(index == 20 ? x / 20 : y / 20));
    }
    default:
        return Value();
    }
}

void Runtime::SetPropertyByIndex(Timeline& clip, int index, const Value& value) {
    // _focusrect is handled before looking for a placement record, so it also works on a root.
    if (index == 17) {
        SetFocusRect(clip, value);
        return;
    }
    DisplayObject* object = ObjectOf(clip);
    if (!object)
        object = ButtonRecordOf(clip);
    if (!object) {
        return; // the root keeps its place
    }
    double n = ToNumber(value);
    swf::Matrix& m = object->matrix;
    // Number-valued properties ignore NaN and infinities and keep their old value.
    auto valid = [&] { return !std::isnan(n) && !std::isinf(n); };
    // Place, size and turn set by a script take the clip out of the timeline's moves.
    if (index <= 3 || (index >= 8 && index <= 10))
        object->scripted = true;
    switch (index) {
    case 0:
        if (valid())
            m.tx = std::round(n * 20);
        break;
    case 1:
        if (valid())
            m.ty = std::round(n * 20);
        break;
    case 2:
    case 3: {
        if (!valid())
            break;
        // Keeps the axis's current angle and replaces only its length. The x axis angle comes from
        // (a, b) and the y axis angle from (d, -c). Setting _xscale to 50 on identity gives a=0.5,
        // b=0. A negative value points the axis the other way.
        double rotation = std::atan2(index == 2 ? m.b : -m.c, index == 2 ? m.a : m.d);
        double scale = n / 100;
        if (index == 2) {
            m.a = scale * std::cos(rotation);
            m.b = scale * std::sin(rotation);
        } else {
            m.c = -scale * std::sin(rotation);
            m.d = scale * std::cos(rotation);
        }
        break;
    }
    case 6:
        if (valid())
            object->colorTransform.aMul = int16_t(std::clamp(n * 2.56, -32768.0, 32767.0));
        break;
    case 7:
        // Takes any value through ToBoolean, without the number check.
        object->visible = ToBoolean(value);
        // A hidden object loses the focus at once.
        if (const auto& focus = movie_.Input().focus;
            !object->visible && focus && focus->objectId == clip.InstanceId())
            SetFocus(std::nullopt);
        break;
    case 8:
    case 9: {
        // Negative sizes are ignored; zero collapses that axis.
        if (!valid() || n < 0)
            break;
        std::optional<swf::Rect> b = TimelineBounds(movie_, clip);
        if (!b)
            break;
        // The unscaled size in pixels of the clip's own content; scale = n / local, so 100-pixel
        // content set to _width 50 gets scale 0.5 on its x axis.
        double local = (index == 8 ? b->xMax - b->xMin : b->yMax - b->yMin) / 20.0;
        // Content with no extent on that axis cannot be scaled to a size, so it is left unchanged
        // instead of dividing by zero.
        if (local <= 0)
            break;
        double scale = n / local;
        if (index == 8) {
            double r = std::atan2(m.b, m.a);
            m.a = scale * std::cos(r);
            m.b = scale * std::sin(r);
        } else {
            double r = std::atan2(-m.c, m.d);
            m.c = -scale * std::sin(r);
            m.d = scale * std::cos(r);
        }
        break;
    }
    case 10: {
        if (!valid())
            break;
        // Keeps both axis lengths and sets both axes to the new angle, so any skew is lost. 450
        // wraps to 90 through fmod; -90 stays -90.
        double sx = std::sqrt(m.a * m.a + m.b * m.b), sy = std::sqrt(m.c * m.c + m.d * m.d);
        double r = std::fmod(n, 360.0) * kPi / 180;
        m.a = sx * std::cos(r);
        m.b = sx * std::sin(r);
        m.c = -sy * std::sin(r);
        m.d = sy * std::cos(r);
        break;
    }
    case 13:
        // Renames the placement record, which changes target paths from then on.
        object->name = ToString(value);
        break;
    // The read-only properties land here and ignore the write.
    default:
        break;
    }
}

} // namespace core::avm1
