// The Video class and the script object of each placed video (found by instance name on its
// parent): attachVideo shows a NetStream's pictures instead of the embedded frames, clear
// empties the picture, and the display properties (_x, _width...) with smoothing, deblocking
// and the stream's own width and height.

#include "engine/core/FlvPlayback.h"
#include "engine/core/Movie.h"
#include "engine/core/Timeline.h"
#include "engine/core/Unsupported.h"
#include "engine/core/Video.h"
#include "engine/core/avm1/BitmapData.h"
#include "engine/core/avm1/Runtime.h"

#include <algorithm>
#include <cmath>

namespace core::avm1 {

// The pictures a NetStream object shows; null for other values (BuiltinsNetStream.cpp).
std::shared_ptr<StreamVideo> NetStreamPictures(const Value& value);

namespace {

// Converts between the radians of the matrix and the degrees that _rotation reads and writes.
constexpr double kPi = 3.14159265358979323846;

// Instance names match without regard to case; the length test rejects names of different length
// before either one is lowered.
bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && ToLower(a) == ToLower(b);
}

// Takes the length of the matrix's x column (a, b), so rotation does not change it: a = 0, b = 2
// (turned 90°) still gives 2.
double ScaleX(const swf::Matrix& m) {
    return std::sqrt(m.a * m.a + m.b * m.b);
}
double ScaleY(const swf::Matrix& m) {
    return std::sqrt(m.c * m.c + m.d * m.d);
}

// Keeps the angle of the chosen column and sets its length to `scale`. For example, a = b = 1
// (45°, length √2) with scale 1 becomes a = b ≈ 0.707.
void SetScale(swf::Matrix& m, bool x, double scale) {
    if (x) {
        const double r = std::atan2(m.b, m.a);
        m.a = scale * std::cos(r);
        m.b = scale * std::sin(r);
    } else {
        // A rotation stores c as −sin·scale, so atan2(−c, d) gives the same angle as the x column;
        // an unrotated c = 0, d = 1 gives r = 0.
        const double r = std::atan2(-m.c, m.d);
        m.c = -scale * std::sin(r);
        m.d = scale * std::cos(r);
    }
}

} // namespace

// Keeps one script object per instance id in `videos`, and makes it again when the entry is new or
// its object was cleared. The prototype falls back to objectProto until InstallVideo has
// registered "Video.prototype".
Object* Runtime::VideoObject(Timeline& parent, DisplayObject& object) {
    auto [it, inserted] = videos.try_emplace(object.instanceId);
    if (inserted || !it->second.object) {
        auto proto = nativeRoots.find("Video.prototype");
        Object* o = NewObject(proto != nativeRoots.end() ? proto->second : objectProto);
        o->kind = ObjectKind::Video;
        o->clipId = object.instanceId;
        it->second = {o, parent.InstanceId()};
    }
    // The parent id is refreshed on every call, so VideoOf searches the timeline the video was
    // last reached through.
    it->second.parentId = parent.InstanceId();
    return it->second.object;
}

// Maps a script object back to its display object in three steps: clipId into `videos`, parentId
// to a timeline, then a scan of that timeline for the same instance id that still has a video. It
// returns null if any step fails, and sets *parentOut only on success.
DisplayObject* Runtime::VideoOf(const Value& value, Timeline** parentOut) {
    Object* o = value.Obj();
    if (!o || o->kind != ObjectKind::Video || !o->clipId)
        return nullptr;
    auto it = videos.find(o->clipId);
    if (it == videos.end())
        return nullptr;
    Timeline* parent = movie_.FindTimeline(it->second.parentId);
    if (!parent)
        return nullptr;
    for (auto& [depth, object] : parent->objects_) {
        if (object.instanceId == o->clipId && object.video) {
            if (parentOut)
                *parentOut = parent;
            return &object;
        }
    }
    return nullptr;
}

// Returns the first video child in the container's order whose name matches. An empty name never
// matches, so unnamed videos get no script object here.
Object* Runtime::VideoChild(Timeline& parent, std::string_view name) {
    if (name.empty())
        return nullptr;
    for (auto& [depth, object] : parent.objects_)
        if (object.video && SameName(object.name, name))
            return VideoObject(parent, object);
    return nullptr;
}

// Names are matched without case. It returns nullopt for unknown names or a video that no longer
// resolves, which leaves the lookup to the caller.
std::optional<Value> Runtime::GetVideoProperty(Object* video, std::string_view rawName) {
    Timeline* parent = nullptr;
    DisplayObject* object = VideoOf(Value(video), &parent);
    if (!object || rawName.empty())
        return std::nullopt;
    const std::string name = ToLower(rawName);
    const swf::Matrix& m = object->matrix;
    const auto& stream = object->video->Stream();
    if (name == "smoothing")
        return Value(object->video->smoothing);
    if (name == "deblocking")
        return Value(double(object->video->deblocking));
    if (name == "width" || name == "height") {
        // The size of the pictures shown: the attached stream's, else the embedded one's.
        int w = stream.width, h = stream.height;
        // An attached StreamVideo without playback reports 0 × 0, and with no attachment the
        // embedded stream's size is used.
        if (auto* source = dynamic_cast<StreamVideo*>(object->video->Attached().get())) {
            w = source->playback ? source->playback->Width() : 0;
            h = source->playback ? source->playback->Height() : 0;
        }
        return Value(double(name == "width" ? w : h));
    }
    // Positions are in twips, 20 to a pixel: tx = 200 reads as _x 10.
    if (name == "_x")
        return Value(m.tx / 20.0);
    if (name == "_y")
        return Value(m.ty / 20.0);
    if (name == "_xscale")
        return Value(ScaleX(m) * 100);
    if (name == "_yscale")
        return Value(ScaleY(m) * 100);
    // Uses the embedded stream's width even while a NetStream is attached: a 320-wide stream at
    // scale 0.5 gives 160.
    if (name == "_width")
        return Value(stream.width * ScaleX(m));
    if (name == "_height")
        return Value(stream.height * ScaleY(m));
    // aMul 256 is full opacity, so it reads as 100.
    if (name == "_alpha")
        return Value(object->colorTransform.aMul / 256.0 * 100);
    if (name == "_visible")
        return Value(object->visible);
    // Reads the angle from the x column: a = 0, b = 1 gives 90.
    if (name == "_rotation")
        return Value(std::atan2(m.b, m.a) * 180 / kPi);
    if (name == "_name")
        return Value(object->name);
    if (name == "_parent")
        return Value(ClipObject(*parent));
    // The root's path "/" is dropped, so a video on the root gives "/name" and not "//name".
    if (name == "_target") {
        std::string base = TargetPath(*parent, true);
        return Value((base == "/" ? "" : base) + "/" + object->name);
    }
    return std::nullopt;
}

// Returns false for unknown names or a video that no longer resolves, so the caller can store the
// value as an ordinary member. Known names return true even when the value is ignored.
bool Runtime::SetVideoProperty(Object* video, std::string_view rawName, const Value& value) {
    DisplayObject* object = VideoOf(Value(video));
    if (!object || rawName.empty())
        return false;
    const std::string name = ToLower(rawName);
    swf::Matrix& m = object->matrix;
    const double n = ToNumber(value);
    // NaN and infinities leave every numeric field unchanged.
    const bool valid = std::isfinite(n);
    const auto& stream = object->video->Stream();
    if (name == "smoothing") {
        object->video->smoothing = ToBoolean(value);
    } else if (name == "deblocking") {
        // Clamped to 0..6 and then truncated, so 2.7 becomes 2.
        if (valid)
            object->video->deblocking = int(std::clamp(n, 0.0, 6.0));
    } else if (name == "width" || name == "height" || name == "_name" || name == "_parent" ||
               name == "_target") {
        // Read-only.
    } else if (name == "_x") {
        // Rounded to whole twips: 10.03 gives 200.6, stored as 201.
        if (valid)
            m.tx = std::round(n * 20);
    } else if (name == "_y") {
        if (valid)
            m.ty = std::round(n * 20);
    } else if (name == "_xscale" || name == "_yscale") {
        // Percent to factor: 50 becomes scale 0.5, and the column's angle is kept.
        if (valid)
            SetScale(m, name == "_xscale", n / 100);
    } else if (name == "_width" || name == "_height") {
        const bool x = name == "_width";
        const int local = x ? stream.width : stream.height;
        // Negative sizes and a stream of zero size are ignored; 160 on a 320-wide stream gives
        // scale 0.5.
        if (valid && n >= 0 && local > 0)
            SetScale(m, x, n / local);
    } else if (name == "_alpha") {
        // 100 becomes 256. The clamp keeps the int16 range, so 20000 (51200) stores 32767.
        if (valid)
            object->colorTransform.aMul = int16_t(std::clamp(n * 2.56, -32768.0, 32767.0));
    } else if (name == "_visible") {
        object->visible = ToBoolean(value);
    } else if (name == "_rotation") {
        if (valid) {
            // Keeps both column lengths and replaces the angle, so any skew is lost. fmod keeps
            // the sign: −450 becomes −90.
            const double sx = ScaleX(m), sy = ScaleY(m);
            const double r = std::fmod(n, 360.0) * kPi / 180;
            m.a = sx * std::cos(r);
            m.b = sx * std::sin(r);
            m.c = -sy * std::sin(r);
            m.d = sy * std::cos(r);
        }
    } else {
        return false;
    }
    // Every accepted name sets this, including the read-only ones and writes whose value was
    // ignored.
    object->scripted = true;
    return true;
}

// The constructor does nothing and returns undefined; script objects come from VideoObject, which
// looks up the prototype registered at the end.
void InstallVideo(Runtime& rt) {
    Object* proto = rt.NewObject();
    Object* video = rt.NewClass([](Runtime&, const Value&, Args) { return Value(); }, proto);
    rt.DefineMethod(proto, "attachVideo", [](Runtime& rt, const Value& self, Args args) -> Value {
        DisplayObject* object = rt.VideoOf(self);
        if (!object)
            return Value();
        const Value source = Arg(args, 0);
        // Attaches a NetStream's pictures. Any other value detaches: a non-object such as null
        // does so silently, and an object (a camera) is also reported.
        if (auto pictures = NetStreamPictures(source)) {
            object->video->Attach(std::move(pictures));
        } else {
            if (source.IsObject())
                ReportUnsupported("Video.attachVideo of a camera");
            object->video->Attach(nullptr);
        }
        return Value();
    });
    // A video that no longer resolves is left alone.
    rt.DefineMethod(proto, "clear", [](Runtime& rt, const Value& self, Args) -> Value {
        if (DisplayObject* object = rt.VideoOf(self))
            object->video->Clear();
        return Value();
    });
    rt.DefineBuiltin(rt.global, "Video", Value(video));
    rt.nativeRoots["Video.prototype"] = proto;
}

} // namespace core::avm1
