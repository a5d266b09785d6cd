// MovieClip: timeline control, clips made and removed by scripts, depths, bounds and
// coordinates, dragging, and the drawing methods that build a shape on the clip.

#include "engine/core/Buttons.h"
#include "engine/core/Movie.h"
#include "engine/core/Timeline.h"
#include "engine/core/Unsupported.h"
#include "engine/core/avm1/Interpreter.h"

#include <algorithm>
#include <cmath>

namespace core::avm1 {

// Implements the MovieClip prototype for the scripting runtime. InstallMovieClip creates the class
// and defines its methods as lambdas; most of them map `this` to a Timeline through Self and
// return undefined when there is none. Frame jumps go through Goto and the Timeline's Play, Stop
// and GotoFrame. Script-made clips, removal and depth swaps go through Runtime::PlaceClip,
// RemoveClip and SwapClipDepth, which move between script and display depths by kDepthOffset.
// Bounds, coordinate and hit methods convert pixels to twips (×20) and chain parent matrices with
// ToStage. Drawing methods append style and edge records to a per-clip DefineShape made on demand,
// while pen, fill start and style indexes live in Runtime::drawStates keyed by instance id, so
// clear drops both.
std::optional<swf::Rect> TimelineBounds(Movie& movie, const Timeline& timeline);

namespace {

// Valid script depths run from -16384 to 49151, which is display depth 0 to 65535 once the offset
// is added.
constexpr int kDepthOffset = 16384; // script depth 0 is display depth 16384

// Null when rt.ClipOf finds no clip for the value; every caller checks for that and returns
// undefined or false.
Timeline* Self(Runtime& rt, const Value& self) {
    return rt.ClipOf(self);
}

// The matrix from the clip's space to the stage's.
swf::Matrix ToStage(Runtime& rt, Timeline& clip) {
    swf::Matrix m;
    // Walks from the clip up to the root but not through it, left-multiplying by each level's
    // placement matrix. The clip's own matrix is applied first and the outermost parent's last.
    // The walk stops early at a clip with no DisplayObject.
    for (Timeline* t = &clip; t && t->Parent(); t = t->Parent()) {
        DisplayObject* o = rt.ObjectOf(*t);
        if (!o)
            break;
        const swf::Matrix& p = o->matrix;
        swf::Matrix r;
        // r = p·m with the 2x2 part and the translation written out. For example, a parent with
        // a=d=2 and tx=100 over a child at tx=10 gives tx = 2·10 + 100 = 120.
        r.a = p.a * m.a + p.c * m.b;
        r.b = p.b * m.a + p.d * m.b;
        r.c = p.a * m.c + p.c * m.d;
        r.d = p.b * m.c + p.d * m.d;
        r.tx = p.a * m.tx + p.c * m.ty + p.tx;
        r.ty = p.b * m.tx + p.d * m.ty + p.ty;
        m = r;
    }
    return m;
}

// Maps the point in place as x' = a·x + c·y + tx and y' = b·x + d·y + ty, the same layout ToStage
// composes.
void Apply(const swf::Matrix& m, double& x, double& y) {
    double nx = m.a * x + m.c * y + m.tx;
    double ny = m.b * x + m.d * y + m.ty;
    x = nx, y = ny;
}

// Solves m·(x,y) = input for the point. A singular matrix (determinant 0) returns false and leaves
// x and y as they were, so each caller decides what that means.
bool Invert(const swf::Matrix& m, double& x, double& y) {
    double det = m.a * m.d - m.b * m.c;
    if (det == 0)
        return false;
    double dx = x - m.tx, dy = y - m.ty;
    x = (m.d * dx - m.c * dy) / det;
    y = (-m.b * dx + m.a * dy) / det;
    return true;
}

// Shared by gotoAndPlay and gotoAndStop. It picks the target clip and a 0-based frame from the
// first argument, sets the play state, then jumps. If no clip or frame is found, it returns
// undefined without touching the play state.
Value Goto(Runtime& rt, const Value& self, Args args, bool play) {
    Timeline* t = Self(rt, self);
    if (!t || args.empty())
        return Value();
    std::optional<uint32_t> frame;
    if (!args[0].IsNumber()) {
        // Anything but a number names a frame by its text: a label or a number.
        std::string label = rt.ToString(args[0]);
        // "path:frame" goes to a frame of another clip.
        if (size_t colon = label.find_last_of(':'); colon != std::string::npos) {
            t = rt.ResolvePath(t, label.substr(0, colon));
            if (!t)
                return Value();
            label = label.substr(colon + 1);
        }
        // Text that reads as a number is a 1-based frame number: "3" goes to index 2, and "0" or a
        // negative number goes to index 0. Other text is looked up as a label, and an unknown
        // label gives no frame.
        double n = StringToNumber(label, rt.Version());
        if (!std::isnan(n))
            frame = n >= 1 ? uint32_t(n) - 1 : 0;
        else
            frame = t->FrameOfLabel(label);
    } else {
        // The frame number is a 32-bit integer, and so is the 0-based frame one below it
        // (it wraps); a negative one goes nowhere.
        double n = rt.ToNumber(args[0]);
        // Examples: 1 gives index 0. 0 gives 0u-1 = 0xFFFFFFFF, which reads back as -1 and is
        // ignored. NaN counts as 0 and is ignored as well.
        const int32_t index = static_cast<int32_t>(
            static_cast<uint32_t>(std::isnan(n) ? 0 : ToInt32(n)) - 1u);
        if (index >= 0)
            frame = uint32_t(index);
    }
    if (!frame)
        return Value();
    if (play)
        t->Play();
    else
        t->Stop();
    t->GotoFrame(std::min(*frame, t->TotalFrames() - 1)); // the methods stop at the last frame
    return Value();
}

// ---- Drawing -------------------------------------------------------------------------------

swf::DefineShape& Drawing(Timeline& t) {
    // Makes the clip's shape on first use: a version-3 DefineShape with zero bounds, which Grow
    // reads as nothing drawn yet. DrawingForUpdate hands back the clip's own pointer, so assigning
    // it here attaches the shape to the clip.
    auto& drawing = t.DrawingForUpdate();
    if (!drawing) {
        drawing = std::make_shared<swf::DefineShape>();
        drawing->version = 3;
        drawing->bounds = {0, 0, 0, 0};
    }
    return *drawing;
}

// Widens the shape's twip bounds to take in a point padded by pad on each side, rounding outward.
// For example, x=201, y=100, pad=20 covers x 181..221 and y 80..120.
void Grow(swf::DefineShape& shape, double x, double y, double pad = 0) {
    auto& b = shape.bounds;
    // The bounds count as empty only while there is at most one record and all four bounds are
    // zero. In that case the point replaces the bounds instead of being merged with the zero box.
    bool empty =
        shape.shape.records.size() <= 1 && b.xMin == 0 && b.xMax == 0 && b.yMin == 0 && b.yMax == 0;
    int32_t x0 = int32_t(std::floor(x - pad)), x1 = int32_t(std::ceil(x + pad));
    int32_t y0 = int32_t(std::floor(y - pad)), y1 = int32_t(std::ceil(y + pad));
    if (empty) {
        b = {x0, x1, y0, y1};
        return;
    }
    b.xMin = std::min(b.xMin, x0);
    b.xMax = std::max(b.xMax, x1);
    b.yMin = std::min(b.yMin, y0);
    b.yMax = std::max(b.yMax, y1);
}

// Builds RGBA from a 0xRRGGBB number and an alpha percent. Undefined alpha means 100 and NaN means
// 0; other values clamp to 0..100 and are scaled by 2.55, so 50 gives lround(127.5) = 128 and 100
// gives 255. The byte casts drop colour bits above the low 24.
swf::Rgba Color(Runtime& rt, const Value& rgb, const Value& alpha) {
    uint32_t c = uint32_t(rt.ToInt(rgb));
    double a = alpha.IsUndefined() ? 100 : rt.ToNumber(alpha);
    if (std::isnan(a))
        a = 0;
    a = std::clamp(a, 0.0, 100.0);
    return {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), uint8_t(std::lround(a * 2.55))};
}

using DrawState = Runtime::DrawState;

// Holds the pen and style state for the drawing methods, kept in the Runtime rather than in the
// shape. The methods below use operator[], so a clip's entry is created by its first drawing call.
std::map<uint64_t, DrawState>& DrawStates(Runtime& rt) {
    return rt.drawStates;
}

// Appends a style-change record that selects the current fill as fillStyle1, with fillStyle0
// cleared, and the current line style. Both are 1-based indexes where 0 means none. With move set,
// the record also moves the pen to its position rounded to whole twips.
void StyleChange(swf::DefineShape& shape, const DrawState& s, bool move) {
    swf::ShapeRecord r;
    r.kind = swf::ShapeRecord::Kind::StyleChange;
    r.hasMove = move;
    r.moveX = int32_t(std::lround(s.pen.x));
    r.moveY = int32_t(std::lround(s.pen.y));
    r.fillStyle0 = 0;
    r.fillStyle1 = s.fill;
    r.lineStyle = s.line;
    shape.shape.records.push_back(r);
}

void CloseFill(swf::DefineShape& shape, DrawState& s) {
    // Only an open fill whose pen has left its start gets a closing edge back to fillStart, with
    // deltas taken between rounded points. Afterwards the pen stands at the start, so the next
    // record begins there.
    if (s.filling && (s.pen.x != s.fillStart.x || s.pen.y != s.fillStart.y)) {
        swf::ShapeRecord r;
        r.kind = swf::ShapeRecord::Kind::StraightEdge;
        r.deltaX = int32_t(std::lround(s.fillStart.x)) - int32_t(std::lround(s.pen.x));
        r.deltaY = int32_t(std::lround(s.fillStart.y)) - int32_t(std::lround(s.pen.y));
        // Flash Player strokes the closing edge with the current line style too.
        shape.shape.records.push_back(r);
        s.pen = s.fillStart;
    }
}

// The gradient of beginGradientFill and lineGradientStyle: (type, colors, alphas, ratios,
// matrix, spreadMethod, interpolationMethod, focalPointRatio). False when it draws nothing.
bool ReadGradient(Runtime& rt, Args args, swf::FillStyle& fill) {
    // Colours, alphas and ratios must be objects with the same positive length, and only the first
    // 15 entries become records. fill is written only on a true return, since every false return
    // comes before the matrix and type are set.
    if (args.size() < 5)
        return false;
    const std::string type = rt.ToString(args[0]);
    if (type != "linear" && type != "radial")
        return false;
    // Gives -1 for non-objects so that they fail the length check below.
    auto length = [&](const Value& v) {
        return v.IsObject() ? rt.ToInt(rt.GetMember(v, "length")) : -1;
    };
    const int n = length(args[1]);
    if (n <= 0 || n != length(args[2]) || n != length(args[3]))
        return false;
    swf::Gradient g;
    for (int i = 0; i < n && i < 15; ++i) {
        const std::string k = std::to_string(i);
        swf::GradientRecord r;
        r.color = Color(rt, rt.GetMember(args[1], k), rt.GetMember(args[2], k));
        const double ratio = rt.ToNumber(rt.GetMember(args[3], k));
        // Ratios are clamped to 0..255 and truncated; NaN becomes 0.
        r.ratio = uint8_t(std::isnan(ratio) ? 0 : std::clamp(ratio, 0.0, 255.0));
        g.records.push_back(r);
    }
    const Value m = args[4];
    if (!m.IsObject())
        return false;
    auto num = [&](const char* name) {
        const double v = rt.ToNumber(rt.GetMember(m, name));
        return std::isfinite(v) ? v : 0.0;
    };
    swf::Matrix& out = fill.matrix;
    if (rt.ToString(rt.GetMember(m, "matrixType")) == "box") {
        // The gradient square (32768 twips a side) fitted to the box, turned by r.
        const double w = num("w"), h = num("h"), angle = num("r");
        // 1638.4 is 32768 twips expressed in pixels, so the square scales to the box size. For
        // example, w=100 gives sx = 100/1638.4 ≈ 0.061, and 32768·0.061 ≈ 2000 twips = 100 px. The
        // centre goes to the middle of the box, in twips.
        const double sx = w / 1638.4, sy = h / 1638.4;
        out.a = std::cos(angle) * sx;
        out.b = std::sin(angle) * sx;
        out.c = -std::sin(angle) * sy;
        out.d = std::cos(angle) * sy;
        out.tx = (num("x") + w / 2) * 20;
        out.ty = (num("y") + h / 2) * 20;
    } else if (!rt.GetMember(m, "tx").IsUndefined()) {
        // A flash.geom.Matrix, as createGradientBox makes it.
        out.a = num("a");
        out.b = num("b");
        out.c = num("c");
        out.d = num("d");
        // Only the translation changes units, from pixels to twips; a..d are used as they stand.
        out.tx = num("tx") * 20;
        out.ty = num("ty") * 20;
    } else {
        // A 3x3 matrix {a..i} that maps the unit square to pixels.
        const double unit = 20 / 32768.0;
        out.a = num("a") * unit;
        out.b = num("b") * unit;
        out.c = num("d") * unit;
        out.d = num("e") * unit;
        out.tx = num("g") * 20;
        out.ty = num("h") * 20;
    }
    const std::string spread = rt.ToString(Arg(args, 5));
    // Missing or unknown names fall back to mode 0 for both spread and interpolation.
    g.spreadMode = spread == "reflect" ? 1 : spread == "repeat" ? 2 : 0;
    g.interpolationMode = rt.ToString(Arg(args, 6)) == "linearRGB" ? 1 : 0;
    double focal = args.size() > 7 ? rt.ToNumber(args[7]) : 0;
    focal = std::isnan(focal) ? 0 : std::clamp(focal, -1.0, 1.0);
    g.focalPoint = focal;
    // Any non-zero focal point turns a radial gradient into a focal one; linear gradients ignore
    // it.
    fill.type = type == "linear" ? swf::FillType::LinearGradient
                : focal != 0     ? swf::FillType::FocalRadialGradient
                                 : swf::FillType::RadialGradient;
    fill.gradient = std::move(g);
    return true;
}

} // namespace

// ---- Clips made by scripts -----------------------------------------------------------------

Timeline* Runtime::PlaceClip(Timeline& parent, uint16_t characterId, int depth, std::string name,
                             Object* init, const DisplayObject* like) {
    // Returns the new clip's timeline, or null when the offset depth is outside 0..65535, the
    // object limit is reached, or no sprite could be made. A characterId of 0 makes an empty clip;
    // any other id has the parent build the sprite from that character.
    int display = depth + kDepthOffset;
    if (display < 0 || display > 65535)
        return nullptr;
    if (movie_.liveObjects_ >= Movie::kMaxObjects)
        return nullptr;
    uint16_t at = uint16_t(display);
    // The clip at this depth is removed before the new sprite exists, so a failed creation still
    // leaves the depth empty.
    parent.RemoveAt(at);
    uint64_t id = movie_.NewInstanceId();
    std::unique_ptr<Timeline> sprite;
    if (characterId) {
        sprite = parent.MakeSprite(characterId, id);
    } else {
        static const auto empty = TimelineData::Build({}, 6, false);
        // An empty clip sits one nesting level below its parent and is refused past
        // Movie::kMaxNesting.
        if (parent.nesting_ + 1 <= Movie::kMaxNesting)
            sprite = std::make_unique<Timeline>(movie_, empty, &parent, id, parent.nesting_ + 1);
    }
    if (!sprite)
        return nullptr;
    DisplayObject& object = parent.objects_[at];
    // The clip counts toward kMaxObjects only once its sprite exists.
    ++movie_.liveObjects_;
    object.instanceId = id;
    object.depth = at;
    object.characterId = characterId;
    object.name = std::move(name);
    object.placeFrame = parent.CurrentFrame();
    object.dynamic = true;
    object.sprite = std::move(sprite);
    // like carries the look of a clip being duplicated: its matrix, colour transform, visibility
    // and clip actions.
    if (like) {
        object.matrix = like->matrix;
        object.colorTransform = like->colorTransform;
        object.visible = like->visible;
        object.clipActions = like->clipActions;
    }
    Timeline* made = object.sprite.get();
    // The init object's properties are there before the class constructor runs, set on an
    // instance of the class already: its setters see them.
    if (init) {
        AdoptRegisteredClass(*made);
        Object* clip = ClipObject(*made);
        // DontEnum properties of the init object are not copied.
        init->ForEach([&](const Property& p) {
            if (!(p.flags & PropFlag::DontEnum))
                SetMember(Value(clip), p.name, p.value);
        });
    }
    movie_.ObjectPlaced(object, true);
    return made;
}

// Returns false for a missing or already removed clip and for one below display depth 16384, that
// is, at a negative script depth.
bool Runtime::RemoveClip(Timeline& clip) {
    DisplayObject* object = ObjectOf(clip);
    if (!object || object->depth < kDepthOffset || clip.Removed())
        return false;
    clip.Parent()->RemoveAt(object->depth); // its unload events are queued
    return true;
}

void Runtime::SwapClipDepth(Timeline& clip, uint16_t to) {
    DisplayObject* o = ObjectOf(clip);
    // Nothing happens for the same depth, a clip with no parent, or a removed clip.
    if (!o || o->depth == to || !clip.Parent() || clip.Removed())
        return;
    auto& list = clip.Parent()->objects_;
    uint16_t from = o->depth;
    // Extracting map nodes re-keys the entries without rebuilding the DisplayObjects, which own
    // their sprites. Any occupant at the target depth is pulled out first and given the old depth,
    // which makes the move a swap.
    auto mine = list.extract(from);
    if (mine.empty())
        return; // a level or a clip already taken off its parent's list
    auto theirs = list.extract(to);
    mine.key() = to;
    mine.mapped().depth = to;
    // Both moved objects are flagged as scripted, as startDrag does for the clip it drags.
    mine.mapped().scripted = true;
    list.insert(std::move(mine));
    if (!theirs.empty()) {
        theirs.key() = from;
        theirs.mapped().depth = from;
        theirs.mapped().scripted = true;
        list.insert(std::move(theirs));
    }
}

// Resolves a path such as the part before ':' in a goto label. It runs the interpreter's resolver
// in a fresh frame rooted at base, with the scope chain base's clip and then global, and with both
// this and the target set to base. Any exception during resolution gives null.
Timeline* Runtime::ResolvePath(Timeline* base, std::string_view path) {
    if (!base)
        return nullptr;
    Interpreter in(*this);
    Frame f;
    f.version = version_;
    Object* clip = ClipObject(*base);
    f.scope = f.baseScope = NewScope(clip, NewScope(global, nullptr));
    f.locals = clip;
    f.thisv = Value(clip);
    f.targetClip = f.baseClip = base->InstanceId();
    try {
        return in.ResolveTarget(f, path);
    } catch (...) {
        return nullptr;
    }
}

// The constructor does nothing; rt.clipProto keeps the prototype. enabled and useHandCursor
// default to true and are both DontEnum and DontDelete.
void InstallMovieClip(Runtime& rt) {
    Object* proto = rt.NewObject();
    rt.clipProto = proto;
    Object* ctor =
        rt.NewClass([](Runtime&, const Value&, Args) -> Value { return Value(); }, proto);
    rt.DefineBuiltin(rt.global, "MovieClip", Value(ctor));
    // A clip with button handlers reacts and shows the hand until a script says otherwise.
    rt.DefineBuiltin(proto, "enabled", Value(true), PropFlag::DontEnum | PropFlag::DontDelete);
    rt.DefineBuiltin(proto, "useHandCursor", Value(true),
                     PropFlag::DontEnum | PropFlag::DontDelete);
    // tabIndex exists only for version 6 and later, and its value is kept by the runtime per
    // instance id.
    if (rt.Version() >= 6)
        rt.DefineAccessor(
            proto, "tabIndex",
            [](Runtime& rt, const Value& self, Args) -> Value {
                Timeline* t = Self(rt, self);
                return t ? rt.TabIndexOf(t->InstanceId()) : Value();
            },
            [](Runtime& rt, const Value& self, Args args) -> Value {
                if (Timeline* t = Self(rt, self))
                    rt.SetTabIndex(t->InstanceId(), Arg(args, 0));
                return Value();
            });

    rt.DefineMethod(proto, "play", [](Runtime& rt, const Value& self, Args) -> Value {
        if (Timeline* t = Self(rt, self))
            t->Play();
        return Value();
    });
    rt.DefineMethod(proto, "stop", [](Runtime& rt, const Value& self, Args) -> Value {
        if (Timeline* t = Self(rt, self))
            t->Stop();
        return Value();
    });
    rt.DefineMethod(proto, "gotoAndPlay", [](Runtime& rt, const Value& self, Args args) -> Value {
        return Goto(rt, self, args, true);
    });
    rt.DefineMethod(proto, "gotoAndStop", [](Runtime& rt, const Value& self, Args args) -> Value {
        return Goto(rt, self, args, false);
    });
    rt.DefineMethod(proto, "nextFrame", [](Runtime& rt, const Value& self, Args) -> Value {
        // nextFrame and prevFrame always stop the clip, even at the last or first frame where they
        // do not move.
        if (Timeline* t = Self(rt, self)) {
            t->Stop();
            if (t->CurrentFrame() + 1 < t->TotalFrames())
                t->GotoFrame(t->CurrentFrame() + 1);
        }
        return Value();
    });
    rt.DefineMethod(proto, "prevFrame", [](Runtime& rt, const Value& self, Args) -> Value {
        if (Timeline* t = Self(rt, self)) {
            t->Stop();
            if (t->CurrentFrame() > 0)
                t->GotoFrame(t->CurrentFrame() - 1);
        }
        return Value();
    });
    rt.DefineMethod(proto, "getBytesLoaded", [](Runtime& rt, const Value&, Args) -> Value {
        // Both byte counts report the size of the whole loaded file, or 0 when it has no bytes,
        // whichever clip asks.
        return Value(double(rt.GetMovie().File().bytes ? rt.GetMovie().File().bytes->size() : 0));
    });
    rt.DefineMethod(proto, "getBytesTotal", [](Runtime& rt, const Value&, Args) -> Value {
        return Value(double(rt.GetMovie().File().bytes ? rt.GetMovie().File().bytes->size() : 0));
    });

    // ---- Clips made by scripts ----
    rt.DefineMethod(
        proto, "createEmptyMovieClip", [](Runtime& rt, const Value& self, Args args) -> Value {
            // Arguments are (name, depth); character 0 makes the clip empty.
            Timeline* t = Self(rt, self);
            if (!t || args.size() < 2)
                return Value();
            Timeline* made = rt.PlaceClip(*t, 0, rt.ToInt(args[1]), rt.ToString(args[0]));
            return made ? Value(rt.ClipObject(*made)) : Value();
        });
    rt.DefineMethod(proto, "attachMovie", [](Runtime& rt, const Value& self, Args args) -> Value {
        // Arguments are (linkage id, name, depth, init). The id must name an exported sprite; a
        // non-sprite character is reported and gives undefined.
        Timeline* t = Self(rt, self);
        if (!t || args.size() < 3)
            return Value();
        auto id = rt.ExportedCharacter(rt.ToString(args[0]));
        if (!id)
            return Value();
        const Character* c = rt.GetMovie().Characters().Find(*id);
        if (!c || !std::holds_alternative<SpriteDefinition>(*c)) {
            ReportUnsupported("attachMovie of a character that is not a sprite");
            return Value();
        }
        Timeline* made =
            rt.PlaceClip(*t, *id, rt.ToInt(args[2]), rt.ToString(args[1]), Arg(args, 3).Obj());
        return made ? Value(rt.ClipObject(*made)) : Value();
    });
    rt.DefineMethod(
        proto, "duplicateMovieClip", [](Runtime& rt, const Value& self, Args args) -> Value {
            // Arguments are (name, depth, init). The copy goes into the source's parent with the
            // same character, the same look and its own copy of any script drawing. Its drawStates
            // entry is separate, under its new instance id.
            Timeline* t = Self(rt, self);
            DisplayObject* source = t ? rt.ObjectOf(*t) : nullptr;
            if (!source || args.size() < 2)
                return Value();
            Timeline* parent = t->Parent();
            DisplayObject like;
            like.matrix = source->matrix;
            like.colorTransform = source->colorTransform;
            like.visible = source->visible;
            like.clipActions = source->clipActions;
            // Taken before PlaceClip, which removes whatever stood at the target depth.
            auto drawing = t->Drawing();
            Timeline* made = rt.PlaceClip(*parent, source->characterId, rt.ToInt(args[1]),
                                          rt.ToString(args[0]), Arg(args, 2).Obj(), &like);
            if (!made)
                return Value();
            if (drawing)
                made->DrawingForUpdate() = std::make_shared<swf::DefineShape>(*drawing);
            return Value(rt.ClipObject(*made));
        });
    rt.DefineMethod(proto, "removeMovieClip", [](Runtime& rt, const Value& self, Args) -> Value {
        if (Timeline* t = Self(rt, self))
            rt.RemoveClip(*t);
        return Value();
    });
    rt.DefineMethod(proto, "getDepth", [](Runtime& rt, const Value& self, Args) -> Value {
        Timeline* t = Self(rt, self);
        // A root timeline is a level: level 0 reports -16384, level 1 reports -16383.
        if (t && !t->Parent()) // levels stand at the depths below every clip's
            return Value(double(rt.GetMovie().LevelOf(*t) - 16384));
        DisplayObject* o = t ? rt.ObjectOf(*t) : nullptr;
        // A removed clip reports the depth it was removed at.
        if (o && t->Removed())
            return Value(double(t->RemovedDepth()));
        // For example, display depth 16384 gives 0, and depth 1 gives -16383.
        return o ? Value(double(int(o->depth) - kDepthOffset)) : Value();
    });
    rt.DefineMethod(
        proto, "getNextHighestDepth", [](Runtime& rt, const Value& self, Args) -> Value {
            Timeline* t = Self(rt, self);
            if (!t)
                return Value();
            int next = 0;
            if (!t->Objects().empty())
                next = std::max(0, int(t->Objects().rbegin()->first) - kDepthOffset + 1);
            return Value(double(next));
        });
    rt.DefineMethod(proto, "getInstanceAtDepth",
                    [](Runtime& rt, const Value& self, Args args) -> Value {
                        Timeline* t = Self(rt, self);
                        if (!t || args.empty())
                            return Value();
                        // Out-of-range depths clamp to the nearest display depth. An object
                        // without a sprite gives undefined.
                        int depth = rt.ToInt(args[0]) + kDepthOffset;
                        auto it = t->Objects().find(uint16_t(std::clamp(depth, 0, 65535)));
                        if (it == t->Objects().end() || !it->second.sprite)
                            return Value();
                        return Value(rt.ClipObject(*it->second.sprite));
                    });
    rt.DefineMethod(proto, "swapDepths", [](Runtime& rt, const Value& self, Args args) -> Value {
        Timeline* t = Self(rt, self);
        DisplayObject* o = t ? rt.ObjectOf(*t) : nullptr;
        if (!o || args.empty())
            return Value();
        Timeline* parent = t->Parent();
        int to;
        // The argument is either a clip under the same parent, whose depth is taken, or a script
        // depth that is truncated and offset, so 5 becomes 16389.
        if (Timeline* other = rt.ClipOf(args[0])) {
            DisplayObject* p = rt.ObjectOf(*other);
            if (!p || other->Parent() != parent)
                return Value();
            to = p->depth;
        } else {
            double n = rt.ToNumber(args[0]);
            if (std::isnan(n))
                return Value();
            to = int(n) + kDepthOffset;
        }
        if (to < 0 || to > 65535 || to == o->depth)
            return Value();
        rt.SwapClipDepth(*t, uint16_t(to));
        return Value();
    });

    // ---- Bounds and coordinates ----
    rt.DefineMethod(proto, "getBounds", [](Runtime& rt, const Value& self, Args args) -> Value {
        Timeline* t = Self(rt, self);
        if (!t)
            return Value();
        // Bounds are in the clip's own space, in twips.
        auto b = TimelineBounds(rt.GetMovie(), *t);
        Object* out = rt.NewObject();
        // With nothing to measure, all four fields get the same fixed value.
        if (!b) {
            for (const char* k : {"xMin", "xMax", "yMin", "yMax"})
                rt.SetMember(Value(out), k, Value(6710886.35));
            return Value(out);
        }
        // The optional argument picks the target space. With no argument or a non-clip one, the
        // clip itself is used and the corners stay untransformed.
        Timeline* space = args.empty() ? t : rt.ClipOf(args[0]);
        if (!space)
            space = t;
        swf::Matrix toStage = ToStage(rt, *t), fromStage = ToStage(rt, *space);
        double xs[4] = {double(b->xMin), double(b->xMax), double(b->xMin), double(b->xMax)};
        double ys[4] = {double(b->yMin), double(b->yMin), double(b->yMax), double(b->yMax)};
        double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
        // Each corner goes to the stage and back into the target space, and the extremes form the
        // result, so rotation widens the box. If the target matrix is singular, the corners stay
        // in stage space.
        for (int i = 0; i < 4; ++i) {
            double x = xs[i], y = ys[i];
            if (space != t) {
                Apply(toStage, x, y);
                Invert(fromStage, x, y);
            }
            x0 = std::min(x0, x), x1 = std::max(x1, x);
            y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
        // Converts twips back to pixels.
        rt.SetMember(Value(out), "xMin", Value(x0 / 20));
        rt.SetMember(Value(out), "xMax", Value(x1 / 20));
        rt.SetMember(Value(out), "yMin", Value(y0 / 20));
        rt.SetMember(Value(out), "yMax", Value(y1 / 20));
        return Value(out);
    });
    rt.DefineMethod(proto, "localToGlobal", [](Runtime& rt, const Value& self, Args args) -> Value {
        Timeline* t = Self(rt, self);
        Value point = Arg(args, 0);
        // The point object is changed in place, from pixels in this clip's space to stage pixels;
        // the method itself returns undefined.
        if (!t || !point.Obj())
            return Value();
        double x = rt.ToNumber(rt.GetMember(point, "x")) * 20;
        double y = rt.ToNumber(rt.GetMember(point, "y")) * 20;
        Apply(ToStage(rt, *t), x, y);
        rt.SetMember(point, "x", Value(x / 20));
        rt.SetMember(point, "y", Value(y / 20));
        return Value();
    });
    rt.DefineMethod(proto, "globalToLocal", [](Runtime& rt, const Value& self, Args args) -> Value {
        Timeline* t = Self(rt, self);
        Value point = Arg(args, 0);
        if (!t || !point.Obj())
            return Value();
        double x = rt.ToNumber(rt.GetMember(point, "x")) * 20;
        double y = rt.ToNumber(rt.GetMember(point, "y")) * 20;
        // A singular matrix leaves the point unchanged.
        if (Invert(ToStage(rt, *t), x, y)) {
            rt.SetMember(point, "x", Value(x / 20));
            rt.SetMember(point, "y", Value(y / 20));
        }
        return Value();
    });
    rt.DefineMethod(proto, "hitTest", [](Runtime& rt, const Value& self, Args args) -> Value {
        Timeline* t = Self(rt, self);
        if (!t || args.empty())
            return Value(false);
        // Gives the axis-aligned box of the clip's transformed corners as {xMin, yMin, xMax, yMax}
        // in stage twips, or nothing when the clip has no bounds.
        auto stageBounds = [&](Timeline& clip) -> std::optional<std::array<double, 4>> {
            auto b = TimelineBounds(rt.GetMovie(), clip);
            if (!b)
                return std::nullopt;
            swf::Matrix m = ToStage(rt, clip);
            double xs[4] = {double(b->xMin), double(b->xMax), double(b->xMin), double(b->xMax)};
            double ys[4] = {double(b->yMin), double(b->yMin), double(b->yMax), double(b->yMax)};
            std::array<double, 4> r{1e300, 1e300, -1e300, -1e300};
            for (int i = 0; i < 4; ++i) {
                double x = xs[i], y = ys[i];
                Apply(m, x, y);
                r[0] = std::min(r[0], x), r[1] = std::min(r[1], y);
                r[2] = std::max(r[2], x), r[3] = std::max(r[3], y);
            }
            return r;
        };
        auto mine = stageBounds(*t);
        if (!mine)
            return Value(false);
        // This is the (x, y[, shapeFlag]) form. x and y are stage pixels converted to twips, and
        // without the flag the box test includes its edges.
        if (args.size() >= 2) {
            double x = rt.ToNumber(args[0]) * 20, y = rt.ToNumber(args[1]) * 20;
            if (args.size() >= 3 && rt.ToBoolean(args[2])) {
                // The shapes themselves, in the clip's own space.
                swf::Matrix m = ToStage(rt, *t);
                if (!Invert(m, x, y))
                    return Value(false);
                return Value(HitTimelineShapes(rt.GetMovie().Characters(), *t, x, y));
            }
            return Value(x >= (*mine)[0] && x <= (*mine)[2] && y >= (*mine)[1] && y <= (*mine)[3]);
        }
        // This is the (target) form. It is true when the two stage boxes overlap or touch, and
        // false for a non-clip target or one with no bounds.
        Timeline* other = rt.ClipOf(args[0]);
        auto theirs = other ? stageBounds(*other) : std::nullopt;
        if (!theirs)
            return Value(false);
        return Value((*mine)[0] <= (*theirs)[2] && (*theirs)[0] <= (*mine)[2] &&
                     (*mine)[1] <= (*theirs)[3] && (*theirs)[1] <= (*mine)[3]);
    });
    rt.DefineMethod(proto, "startDrag", [](Runtime& rt, const Value& self, Args args) -> Value {
        if (Timeline* t = Self(rt, self)) {
            if (DisplayObject* o = rt.ObjectOf(*t))
                o->scripted = true; // the pointer moves it now, not the timeline
            rt.dragClip = t->InstanceId();
            rt.dragLockCenter = rt.ToBoolean(Arg(args, 0));
            // The constraint (left, top, right, bottom) is set only when all four values are
            // given; otherwise any earlier one is cleared. dragClip holds a single id, so a new
            // startDrag replaces the current drag.
            if (args.size() >= 5)
                rt.dragBounds = std::array<double, 4>{rt.ToNumber(args[1]), rt.ToNumber(args[2]),
                                                      rt.ToNumber(args[3]), rt.ToNumber(args[4])};
            else
                rt.dragBounds.reset();
        }
        return Value();
    });
    rt.DefineMethod(proto, "stopDrag", [](Runtime& rt, const Value&, Args) -> Value {
        // Ends the current drag, whichever clip calls it.
        rt.dragClip = 0;
        return Value();
    });
    // Each listed method only reports itself as unsupported and returns undefined.
    for (const char* name :
         {"loadMovie", "unloadMovie", "loadVariables", "attachAudio",
          "getURL", "setScale9Grid", "beginBitmapFill"}) {
        std::string what = std::string("MovieClip.") + name;
        rt.DefineMethod(proto, name, [what](Runtime&, const Value&, Args) -> Value {
            ReportUnsupported(what);
            return Value();
        });
    }

    // ---- Drawing ----
    rt.DefineMethod(proto, "clear", [](Runtime& rt, const Value& self, Args) -> Value {
        if (Timeline* t = Self(rt, self)) {
            // Drops the shape and the pen and style state together, so the next drawing call
            // starts a new shape with no fill or line.
            t->DrawingForUpdate().reset();
            DrawStates(rt).erase(t->InstanceId());
        }
        return Value();
    });
    rt.DefineMethod(proto, "beginFill", [](Runtime& rt, const Value& self, Args args) -> Value {
        Timeline* t = Self(rt, self);
        if (!t)
            return Value();
        swf::DefineShape& shape = Drawing(*t);
        DrawState& s = DrawStates(rt)[t->InstanceId()];
        // An open fill is closed before its style is replaced, so its outline ends back at its
        // start.
        CloseFill(shape, s);
        // beginFill() or beginFill(undefined) ends filling without adding a style.
        if (args.empty() || args[0].IsUndefined()) {
            s.fill = 0;
            s.filling = false;
            return Value();
        }
        swf::FillStyle fill;
        fill.type = swf::FillType::Solid;
        fill.color = Color(rt, args[0], Arg(args, 1));
        shape.shape.fillStyles.push_back(fill);
        // Style indexes are 1-based: the first fill pushed is 1.
        s.fill = uint32_t(shape.shape.fillStyles.size());
        s.filling = true;
        s.fillStart = s.pen;
        // The move goes to where the pen already is, starting a new subpath under the new fill.
        StyleChange(shape, s, true);
        return Value();
    });
    rt.DefineMethod(proto, "endFill", [](Runtime& rt, const Value& self, Args) -> Value {
        Timeline* t = Self(rt, self);
        if (!t)
            return Value();
        swf::DefineShape& shape = Drawing(*t);
        DrawState& s = DrawStates(rt)[t->InstanceId()];
        CloseFill(shape, s);
        s.fill = 0;
        s.filling = false;
        // No move here: the pen stays where it is and only the fill is cleared.
        StyleChange(shape, s, false);
        return Value();
    });
    rt.DefineMethod(proto, "beginGradientFill",
                    [](Runtime& rt, const Value& self, Args args) -> Value {
                        Timeline* t = Self(rt, self);
                        if (!t)
                            return Value();
                        swf::DefineShape& shape = Drawing(*t);
                        DrawState& s = DrawStates(rt)[t->InstanceId()];
                        CloseFill(shape, s);
                        swf::FillStyle fill;
                        // A gradient that cannot be read ends filling, as beginFill() does.
                        if (!ReadGradient(rt, args, fill)) {
                            s.fill = 0;
                            s.filling = false;
                            return Value();
                        }
                        shape.shape.fillStyles.push_back(std::move(fill));
                        s.fill = uint32_t(shape.shape.fillStyles.size());
                        s.filling = true;
                        s.fillStart = s.pen;
                        StyleChange(shape, s, true);
                        return Value();
                    });
    rt.DefineMethod(proto, "lineGradientStyle",
                    [](Runtime& rt, const Value& self, Args args) -> Value {
                        Timeline* t = Self(rt, self);
                        if (!t)
                            return Value();
                        swf::DefineShape& shape = Drawing(*t);
                        DrawState& s = DrawStates(rt)[t->InstanceId()];
                        swf::FillStyle fill;
                        // A current line style is needed as the base to copy. Without one, or with
                        // an unreadable gradient, nothing changes.
                        if (s.line == 0 || s.line > shape.shape.lineStyles.size() ||
                            !ReadGradient(rt, args, fill))
                            return Value();
                        // Lines from here on take the gradient; those drawn keep their colour.
                        swf::LineStyle line = shape.shape.lineStyles[s.line - 1];
                        line.hasFill = true;
                        line.fill = std::move(fill);
                        shape.shape.lineStyles.push_back(std::move(line));
                        s.line = uint32_t(shape.shape.lineStyles.size());
                        StyleChange(shape, s, false);
                        return Value();
                    });
    rt.DefineMethod(proto, "lineStyle", [](Runtime& rt, const Value& self, Args args) -> Value {
        Timeline* t = Self(rt, self);
        if (!t)
            return Value();
        swf::DefineShape& shape = Drawing(*t);
        DrawState& s = DrawStates(rt)[t->InstanceId()];
        if (args.empty() || args[0].IsUndefined()) {
            s.line = 0;
            s.lineWidth = 0;
        } else {
            swf::LineStyle line;
            // Width is in pixels, clamped to 0..255 and stored in twips, so 2 becomes 40. NaN
            // passes through the clamp unchanged and becomes 0.
            double width = std::clamp(rt.ToNumber(args[0]), 0.0, 255.0);
            line.width = uint16_t(std::isnan(width) ? 0 : std::lround(width * 20));
            line.color = Color(rt, Arg(args, 1), Arg(args, 2));
            // SWF 8: pixelHinting, noScale, capsStyle, jointStyle, miterLimit.
            line.pixelHinting = rt.ToBoolean(Arg(args, 3));
            const std::string scale = rt.ToString(Arg(args, 4));
            // "horizontal" turns off horizontal scaling only and "vertical" vertical only; "none"
            // turns off both, and anything else keeps both.
            line.noHScale = scale == "none" || scale == "horizontal";
            line.noVScale = scale == "none" || scale == "vertical";
            const std::string caps = rt.ToString(Arg(args, 5));
            line.startCap = line.endCap = caps == "none"     ? swf::CapStyle::None
                                          : caps == "square" ? swf::CapStyle::Square
                                                             : swf::CapStyle::Round;
            const std::string joint = rt.ToString(Arg(args, 6));
            line.join = joint == "miter"   ? swf::JoinStyle::Miter
                        : joint == "bevel" ? swf::JoinStyle::Bevel
                                           : swf::JoinStyle::Round;
            // Without an eighth argument the miter limit keeps the LineStyle default. NaN gives 3,
            // and other values clamp to 1..255.
            if (args.size() > 7) {
                const double limit = rt.ToNumber(args[7]);
                line.miterLimit = std::isnan(limit) ? 3 : std::clamp(limit, 1.0, 255.0);
            }
            shape.shape.lineStyles.push_back(line);
            s.line = uint32_t(shape.shape.lineStyles.size());
            s.lineWidth = line.width;
        }
        // Emitted even when lines are turned off, so later edges are drawn with no stroke.
        StyleChange(shape, s, false);
        return Value();
    });
    rt.DefineMethod(proto, "moveTo", [](Runtime& rt, const Value& self, Args args) -> Value {
        Timeline* t = Self(rt, self);
        if (!t || args.size() < 2)
            return Value();
        swf::DefineShape& shape = Drawing(*t);
        DrawState& s = DrawStates(rt)[t->InstanceId()];
        // Moving closes an open fill, and the new pen position becomes the point the next fill
        // closes to.
        CloseFill(shape, s);
        s.pen = {rt.ToNumber(args[0]) * 20, rt.ToNumber(args[1]) * 20};
        // A NaN coordinate resets the pen to a default-constructed point.
        if (std::isnan(s.pen.x) || std::isnan(s.pen.y))
            s.pen = {};
        s.fillStart = s.pen;
        StyleChange(shape, s, true);
        return Value();
    });
    rt.DefineMethod(proto, "lineTo", [](Runtime& rt, const Value& self, Args args) -> Value {
        Timeline* t = Self(rt, self);
        if (!t || args.size() < 2)
            return Value();
        swf::DefineShape& shape = Drawing(*t);
        DrawState& s = DrawStates(rt)[t->InstanceId()];
        double x = rt.ToNumber(args[0]) * 20, y = rt.ToNumber(args[1]) * 20;
        if (std::isnan(x) || std::isnan(y))
            return Value();
        // The first record of a shape is a style change moving to the pen, so edges have a start
        // point and the current styles.
        if (shape.shape.records.empty())
            StyleChange(shape, s, true);
        swf::ShapeRecord r;
        r.kind = swf::ShapeRecord::Kind::StraightEdge;
        // Deltas are taken between rounded twip positions rather than by rounding the difference,
        // so rounding does not build up along a path. For example, pen at 0 and x=10.03 px: 200.6
        // rounds to 201, giving a delta of 201.
        r.deltaX = int32_t(std::lround(x)) - int32_t(std::lround(s.pen.x));
        r.deltaY = int32_t(std::lround(y)) - int32_t(std::lround(s.pen.y));
        shape.shape.records.push_back(r);
        // Both ends, padded by half the line width, widen the bounds; a 40-twip line pads each
        // point by 20.
        Grow(shape, s.pen.x, s.pen.y, s.lineWidth / 2);
        Grow(shape, x, y, s.lineWidth / 2);
        s.pen = {x, y};
        return Value();
    });
    rt.DefineMethod(proto, "curveTo", [](Runtime& rt, const Value& self, Args args) -> Value {
        Timeline* t = Self(rt, self);
        if (!t || args.size() < 4)
            return Value();
        swf::DefineShape& shape = Drawing(*t);
        DrawState& s = DrawStates(rt)[t->InstanceId()];
        double cx = rt.ToNumber(args[0]) * 20, cy = rt.ToNumber(args[1]) * 20;
        double x = rt.ToNumber(args[2]) * 20, y = rt.ToNumber(args[3]) * 20;
        if (std::isnan(cx) || std::isnan(cy) || std::isnan(x) || std::isnan(y))
            return Value();
        if (shape.shape.records.empty())
            StyleChange(shape, s, true);
        swf::ShapeRecord r;
        r.kind = swf::ShapeRecord::Kind::CurvedEdge;
        // The control delta is taken from the pen and the anchor delta from the control point,
        // each between rounded positions.
        r.controlDX = int32_t(std::lround(cx)) - int32_t(std::lround(s.pen.x));
        r.controlDY = int32_t(std::lround(cy)) - int32_t(std::lround(s.pen.y));
        r.anchorDX = int32_t(std::lround(x)) - int32_t(std::lround(cx));
        r.anchorDY = int32_t(std::lround(y)) - int32_t(std::lround(cy));
        shape.shape.records.push_back(r);
        // The control point is included as well: a quadratic curve lies inside the triangle of its
        // three points, so the bounds contain the whole curve.
        Grow(shape, s.pen.x, s.pen.y, s.lineWidth / 2);
        Grow(shape, cx, cy, s.lineWidth / 2);
        Grow(shape, x, y, s.lineWidth / 2);
        s.pen = {x, y};
        return Value();
    });
}

} // namespace core::avm1
