// Text fields as script objects: the TextField object of each placed edit text, found by
// instance name on its parent, its display properties (_x, _width, _name...), and the
// fields scripts make with createTextField.

#include "engine/core/EditText.h"
#include "engine/core/Input.h"
#include "engine/core/Movie.h"
#include "engine/core/Timeline.h"
#include "engine/core/avm1/Runtime.h"

#include <algorithm>
#include <cmath>

namespace core::avm1 {

void InitializeBroadcaster(Runtime& rt, Object* object, Object* broadcaster);

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kDepthOffset = 16384; // script depth 0 is display depth 16384

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ToLower(a) == ToLower(b);
}

// The field's box in its parent's space, in twips.
swf::Rect ParentBounds(const DisplayObject& object) {
    const swf::Rect& r = object.editText->bounds;
    const swf::Matrix& m = object.matrix;
    double xs[4] = {double(r.xMin), double(r.xMax), double(r.xMin), double(r.xMax)};
    double ys[4] = {double(r.yMin), double(r.yMin), double(r.yMax), double(r.yMax)};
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

} // namespace

Object* Runtime::TextFieldObject(Timeline& parent, DisplayObject& object) {
    // One entry per instance id, so repeated lookups of the same field return the same script
    // object; an entry whose object was cleared is rebuilt below instead of handing out null.
    auto [it, inserted] = textFields.try_emplace(object.instanceId);
    if (inserted || !it->second.object) {
        // Falls back to the plain object prototype when no TextField prototype is installed, so a
        // field can be made before the text classes exist.
        Object* o = NewObject(textFieldProto ? textFieldProto : objectProto);
        o->kind = ObjectKind::TextField;
        o->clipId = object.instanceId;
        it->second = {o, parent.InstanceId()};
        // Every field broadcasts its events (onChanged, onScroller) to itself first.
        if (Object* broadcaster = GetMember(Value(global), "AsBroadcaster").Obj()) {
            InitializeBroadcaster(*this, o, broadcaster);
            SetMember(GetMember(Value(o), "_listeners"), "0", Value(o));
        }
    }
    // Refreshed on every call, cached or new, so TextFieldOf searches whichever parent last
    // resolved this field.
    it->second.parentId = parent.InstanceId();
    return it->second.object;
}

// Resolves a script object back to its live display object by scanning the recorded parent's
// children for the same instance id; null when the value is not a TextField, the parent timeline
// is gone or the field has been removed from it.
DisplayObject* Runtime::TextFieldOf(const Value& value, Timeline** parentOut) {
    Object* o = value.Obj();
    if (!o || o->kind != ObjectKind::TextField || !o->clipId)
        return nullptr;
    auto it = textFields.find(o->clipId);
    if (it == textFields.end())
        return nullptr;
    Timeline* parent = movie_.FindTimeline(it->second.parentId);
    if (!parent)
        return nullptr;
    // A linear search: objects are keyed by depth, not id, and the field may have moved depth
    // since it was cached.
    for (auto& [depth, object] : parent->objects_) {
        if (object.instanceId == o->clipId && object.editText) {
            if (parentOut)
                *parentOut = parent;
            return &object;
        }
    }
    return nullptr;
}

// Matches the first edit text child whose instance name equals `name` case-insensitively; an empty
// name never matches, even an unnamed field.
Object* Runtime::TextFieldChild(Timeline& parent, std::string_view name) {
    if (name.empty())
        return nullptr;
    for (auto& [depth, object] : parent.objects_)
        if (object.editText && SameName(object.name, name))
            return TextFieldObject(parent, object);
    return nullptr;
}

// Builds the field's path from its parent's target path; for a parent at root "/" the slash form
// is "/name", and for "/a" it is "/a/name".
std::string Runtime::TextFieldPath(Object* field, bool slash) {
    Timeline* parent = nullptr;
    DisplayObject* object = TextFieldOf(Value(field), &parent);
    if (!object)
        return slash ? "" : field->clipPath;
    std::string base = TargetPath(*parent, slash);
    if (slash)
        return (base == "/" ? "" : base) + "/" + object->name;
    std::string path = base + "." + object->name;
    field->clipPath = path;
    return path;
}

// Drops entries whose field has left the stage and marks the rest, so their script objects survive
// collection only while the field lives; erase returns the next iterator, keeping the loop valid.
void Runtime::MarkTextFields() {
    for (auto it = textFields.begin(); it != textFields.end();) {
        if (!TextFieldOf(Value(it->second.object))) {
            it = textFields.erase(it);
            continue;
        }
        Mark(it->second.object);
        ++it;
    }
}

// Script depth 0 lands at display depth 16384, so script depths from -16384 to 49151 fit the
// 16-bit range and the rest fail, as does placing past the movie's object limit.
DisplayObject* Runtime::PlaceTextField(Timeline& parent, std::string name, int depth,
                                       const swf::Rect& bounds) {
    int display = depth + kDepthOffset;
    if (display < 0 || display > 65535 || movie_.liveObjects_ >= Movie::kMaxObjects)
        return nullptr;
    uint16_t at = uint16_t(display);
    // Whatever already sits at that depth is removed first, so the field replaces it.
    parent.RemoveAt(at);
    DisplayObject& object = parent.objects_[at];
    ++movie_.liveObjects_;
    object.instanceId = movie_.NewInstanceId();
    object.depth = at;
    object.name = std::move(name);
    object.placeFrame = parent.CurrentFrame();
    object.dynamic = true;
    // The box's corner becomes the translation and the text bounds start at 0: a rect from (100,
    // 40) to (300, 90) places the field at tx 100, ty 40 with bounds 0..200 by 0..50.
    object.matrix.tx = bounds.xMin;
    object.matrix.ty = bounds.yMin;
    auto state = std::make_shared<EditTextState>(EditTextState::Empty());
    const int32_t w = bounds.xMax - bounds.xMin, h = bounds.yMax - bounds.yMin;
    // A reversed box keeps its size on the negative side, so a width of -50 gives xMin -50 and
    // xMax 0.
    state->bounds = {std::min(w, 0), std::max(w, 0), std::min(h, 0), std::max(h, 0)};
    object.editText = std::move(state);
    return &object;
}

bool Runtime::RemoveTextField(Object* field) {
    Timeline* parent = nullptr;
    DisplayObject* object = TextFieldOf(Value(field), &parent);
    // Only fields at display depth 16384 or more, the script range, can be removed this way;
    // fields placed lower by the timeline report false.
    if (!object || object->depth < kDepthOffset)
        return false;
    parent->RemoveAt(object->depth);
    return true;
}

// ---- Display properties --------------------------------------------------------------------

std::optional<Value> Runtime::GetTextFieldProperty(Object* field, std::string_view rawName) {
    // Names without a leading underscore, unknown names and fields no longer on stage give
    // nullopt, so the caller can treat the name as an ordinary member.
    if (rawName.empty() || rawName[0] != '_')
        return std::nullopt;
    std::string name = ToLower(rawName);
    Timeline* parent = nullptr;
    DisplayObject* object = TextFieldOf(Value(field), &parent);
    if (!object)
        return std::nullopt;
    const swf::Matrix& m = object->matrix;
    if (name == "_x")
        return Value(m.tx / 20.0);
    if (name == "_y")
        return Value(m.ty / 20.0);
    if (name == "_xscale")
        return Value(std::sqrt(m.a * m.a + m.b * m.b) * 100);
    if (name == "_yscale")
        return Value(std::sqrt(m.c * m.c + m.d * m.d) * 100);
    // An alpha multiplier of 256 reads as 100.
    if (name == "_alpha")
        return Value(object->colorTransform.aMul / 256.0 * 100);
    if (name == "_visible")
        return Value(object->visible);
    if (name == "_width" || name == "_height") {
        // Width and height are those of the transformed box's axis-aligned bounds in the parent,
        // so rotation widens them.
        swf::Rect r = ParentBounds(*object);
        return Value((name == "_width" ? r.xMax - r.xMin : r.yMax - r.yMin) / 20.0);
    }
    if (name == "_rotation")
        return Value(std::atan2(m.b, m.a) * 180 / kPi);
    if (name == "_target")
        return Value(TextFieldPath(field, true));
    if (name == "_name")
        return Value(object->name);
    if (name == "_parent")
        return Value(ClipObject(*parent));
    if (name == "_url")
        return Value(movie_.Url());
    if (name == "_focusrect") { // the field's own, null until set
        auto& own = movie_.Input().clipFocusRect;
        auto it = own.find(object->instanceId);
        return it != own.end() ? Value(it->second) : Value::Null();
    }
    if (name == "_highquality")
        return Value(1.0);
    if (name == "_quality")
        return Value("HIGH");
    if (name == "_soundbuftime")
        return Value(5.0);
    if (name == "_xmouse" || name == "_ymouse") {
        // The pointer in the field's own coordinates.
        Value px = GetClipProperty(*parent, name).value_or(Value(0.0));
        double p = ToNumber(px) * 20;
        double x = name == "_xmouse" ? p : ToNumber(*GetClipProperty(*parent, "_xmouse")) * 20;
        double y = name == "_ymouse" ? p : ToNumber(*GetClipProperty(*parent, "_ymouse")) * 20;
        double det = m.a * m.d - m.b * m.c;
        // A matrix with no inverse has no local point, so both coordinates read 0.
        if (det == 0)
            return Value(0.0);
        double dx = x - m.tx, dy = y - m.ty;
        double lx = (m.d * dx - m.c * dy) / det, ly = (-m.b * dx + m.a * dy) / det;
        return Value(std::round((name == "_xmouse" ? lx : ly) / 20));
    }
    return std::nullopt;
}

bool Runtime::SetTextFieldProperty(Object* field, std::string_view rawName, const Value& value) {
    if (rawName.empty() || rawName[0] != '_')
        return false;
    std::string name = ToLower(rawName);
    DisplayObject* object = TextFieldOf(Value(field));
    if (!object)
        return false;
    static const char* const kNames[] = {
        "_x",      "_y",           "_xscale",    "_yscale",  "_alpha",       "_visible", "_width",
        "_height", "_rotation",    "_name",      "_target",  "_parent",      "_url",     "_xmouse",
        "_ymouse", "_highquality", "_focusrect", "_quality", "_soundbuftime"};
    // Any known name, even a read-only one or one given a non-finite number, counts as handled and
    // returns true, so it is never stored as an ordinary member.
    if (std::find_if(std::begin(kNames), std::end(kNames),
                     [&](const char* n) { return name == n; }) == std::end(kNames))
        return false;
    // Set before the value is checked, so even an ignored write marks the object as scripted.
    object->scripted = true;
    swf::Matrix& m = object->matrix;
    EditTextState& text = *object->editText;
    double n = ToNumber(value);
    const bool valid = !std::isnan(n) && !std::isinf(n);
    // Positions and sizes are cut to whole twips.
    if (name == "_x" && valid) {
        m.tx = std::trunc(n * 20);
    } else if (name == "_y" && valid) {
        m.ty = std::trunc(n * 20);
    } else if ((name == "_xscale" || name == "_yscale") && valid) {
        const bool x = name == "_xscale";
        // Keeps the angle of the column being scaled and replaces only its length: _xscale 50 on a
        // 1, b 0 gives a 0.5.
        double rotation = std::atan2(x ? m.b : -m.c, x ? m.a : m.d);
        double scale = n / 100;
        if (x) {
            m.a = scale * std::cos(rotation);
            m.b = scale * std::sin(rotation);
        } else {
            m.c = -scale * std::sin(rotation);
            m.d = scale * std::cos(rotation);
        }
    } else if (name == "_alpha" && valid) {
        // 50 becomes 128; out-of-range values are clamped to int16 before the cast.
        object->colorTransform.aMul = int16_t(std::clamp(n * 2.56, -32768.0, 32767.0));
    } else if (name == "_visible") {
        object->visible = ToBoolean(value);
        // A hidden object loses the focus at once.
        if (const auto& focus = movie_.Input().focus;
            !object->visible && focus && focus->objectId == object->instanceId)
            SetFocus(std::nullopt);
    } else if ((name == "_width" || name == "_height") && valid && n >= 0) {
        // A text field's size is its box, not a scale.
        const bool x = name == "_width";
        double scale = x ? std::sqrt(m.a * m.a + m.b * m.b) : std::sqrt(m.c * m.c + m.d * m.d);
        if (scale <= 0)
            scale = 1;
        // The displayed width is the box times the x scale, so the box is the requested size
        // divided by it: _width 100 with a scale of 2 gives 1000 twips.
        int32_t size = int32_t(std::trunc(n * 20 / scale));
        if (x)
            text.bounds.xMax = text.bounds.xMin + size;
        else
            text.bounds.yMax = text.bounds.yMin + size;
        text.Changed();
    } else if (name == "_rotation" && valid) {
        double sx = std::sqrt(m.a * m.a + m.b * m.b), sy = std::sqrt(m.c * m.c + m.d * m.d);
        // fmod keeps the sign, so -90 stays -90. Both column lengths are kept but any skew is
        // dropped, since the matrix is rebuilt as a plain rotation and scale.
        double r = std::fmod(n, 360.0) * kPi / 180;
        m.a = sx * std::cos(r);
        m.b = sx * std::sin(r);
        m.c = -sy * std::sin(r);
        m.d = sy * std::cos(r);
    } else if (name == "_name") {
        object->name = ToString(value);
    } else if (name == "_focusrect") {
        // Null or undefined removes the field's own setting, so reading _focusrect gives null
        // again.
        if (value.IsNullish())
            movie_.Input().clipFocusRect.erase(object->instanceId);
        else
            movie_.Input().clipFocusRect[object->instanceId] = ToBoolean(value);
    }
    return true;
}

} // namespace core::avm1
