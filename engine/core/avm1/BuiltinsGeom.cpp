// flash.geom: Point, Rectangle, Matrix, ColorTransform and Transform, and MovieClip.transform.
// Point, Rectangle and Matrix are plain script objects whose methods read and write their
// properties through the ordinary property rules (in Flash Player's order, which scripts can
// observe); ColorTransform and Transform keep native state.

#include "engine/core/avm1/Geom.h"

#include "engine/core/DisplayList.h"
#include "engine/core/Timeline.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace core::avm1 {

namespace {

// Reads go through the runtime's member lookup, so prototype chains and script getters on the
// object take part.
Value Get(Runtime& rt, const Value& o, std::string_view name) {
    return rt.GetMember(o, name);
}
// Writes go through the runtime's member store, so setters defined by scripts run.
void Set(Runtime& rt, const Value& o, std::string_view name, const Value& v) {
    rt.SetMember(o, name, v);
}
// Converts the fetched member with the script number rules; an object member goes through its
// valueOf.
double Num(Runtime& rt, const Value& o, std::string_view name) {
    return rt.ToNumber(rt.GetMember(o, name));
}
// The + operator: joins when either side is a string.
Value Plus(Runtime& rt, const Value& a, const Value& b) {
    // Both sides become primitives before the choice, so an object whose valueOf gives a string
    // also joins. For example, "1" plus 2 gives "12", while 1 plus 2 gives 3.
    Value pa = rt.ToPrimitive(a), pb = rt.ToPrimitive(b);
    if (pa.IsString() || pb.IsString())
        return Value(rt.ToString(pa) + rt.ToString(pb));
    return Value(rt.ToNumber(pa) + rt.ToNumber(pb));
}
// Both sides become numbers, so a side that does not convert, such as a non-numeric string, yields
// NaN.
Value Minus(Runtime& rt, const Value& a, const Value& b) {
    return Value(rt.ToNumber(a) - rt.ToNumber(b));
}
Value Times(Runtime& rt, const Value& a, const Value& b) {
    return Value(rt.ToNumber(a) * rt.ToNumber(b));
}
// The == operator for the values these classes compare (numbers, strings, objects).
bool LooseEquals(Runtime& rt, const Value& a, const Value& b) {
    // Null and undefined equal only each other. A nullish value never equals 0, false or an empty
    // string here.
    if (a.IsNullish() || b.IsNullish())
        return a.IsNullish() && b.IsNullish();
    // Two objects are equal only when they are the same object; their contents are not compared.
    if (a.IsObject() && b.IsObject())
        return a.Obj() == b.Obj();
    if (a.IsString() && b.IsString())
        return a.String() == b.String();
    // Mixed operands fall back to primitives and then to numbers, so "5" equals 5, while NaN on
    // either side never compares equal.
    Value pa = rt.ToPrimitive(a), pb = rt.ToPrimitive(b);
    if (pa.IsString() && pb.IsString())
        return pa.String() == pb.String();
    return rt.ToNumber(pa) == rt.ToNumber(pb);
}

// Point and Rectangle are script classes in the player: the members they add are plain
// assignments, so for..in lists them.
void ShowAddedMembers(Object* o) {
    // Clears DontEnum on every member except the four link names, whether or not the member was
    // added by this code.
    o->ForEachMutable([](Property& p) {
        if (p.name != "constructor" && p.name != "__constructor__" && p.name != "prototype" &&
            p.name != "__proto__")
            p.flags &= ~PropFlag::DontEnum;
    });
}

// The < operator: false when valueOf leaves an object, undefined when either side is NaN.
Value LessValue(Runtime& rt, const Value& a, const Value& b) {
    // Clips and text fields count as primitives here, so only other objects left by
    // ToPrimitiveNumber end the comparison with false.
    auto plainObject = [](const Value& v) {
        Object* o = v.Obj();
        return o && o->kind != ObjectKind::Clip && o->kind != ObjectKind::TextField;
    };
    Value pa = rt.ToPrimitiveNumber(a);
    if (plainObject(pa))
        return Value(false);
    Value pb = rt.ToPrimitiveNumber(b);
    if (plainObject(pb))
        return Value(false);
    // Two strings compare by byte order, so "10" < "9" is true.
    if (pa.IsString() && pb.IsString())
        return Value(pa.String() < pb.String());
    double x = rt.ToNumber(pa), y = rt.ToNumber(pb);
    // NaN gives undefined, not false, so a caller that passes the result on, as contains does, can
    // return undefined.
    if (std::isnan(x) || std::isnan(y))
        return Value();
    return Value(x < y);
}
// Collapses LessValue to a boolean, so undefined from a NaN reads as false.
bool IsLess(Runtime& rt, const Value& a, const Value& b) {
    return rt.ToBoolean(LessValue(rt, a, b));
}

// Math.max and Math.min: NaN when either side is.
double MathMax(double a, double b) {
    // std::max alone would not pass a NaN through, so it is tested first. For example, MathMax(3,
    // NaN) is NaN and MathMax(3, 7) is 7.
    return std::isnan(a) || std::isnan(b) ? std::numeric_limits<double>::quiet_NaN()
                                          : std::max(a, b);
}
double MathMin(double a, double b) {
    return std::isnan(a) || std::isnan(b) ? std::numeric_limits<double>::quiet_NaN()
                                          : std::min(a, b);
}

// Looks the class up in the runtime's registry of native roots. Each Install function below fills
// its own entry, so a lookup before that entry exists gives null.
Object* Class(Runtime& rt, const char* name) {
    auto it = rt.nativeRoots.find(name);
    return it == rt.nativeRoots.end() ? nullptr : it->second;
}

// Uses the runtime's instanceof, so an object whose prototype chain leads to the registered class
// counts, whatever its own fields are.
bool IsInstance(Runtime& rt, const Value& v, const char* className) {
    return rt.InstanceOf(v, Class(rt, className));
}

// ---- ColorTransform ----

struct ColorTransformData : HostData {
    // Native channel state behind the ColorTransform script accessors; script code reaches it only
    // through them.
    ColorXform c;
};

// Gives null for a non-object and for any object whose host data is not a ColorTransform, such as
// a plain object with the same property names.
ColorTransformData* ColorData(const Value& v) {
    Object* o = v.Obj();
    return o ? dynamic_cast<ColorTransformData*>(o->host.get()) : nullptr;
}

std::string ColorXformString(Runtime& rt, const Value& self) {
    // Each field is read through GetMember, so prototype getters run and an override in the
    // prototype chain shows up in the text.
    auto n = [&](const char* name) { return rt.ToString(rt.GetMember(self, name)); };
    return "(redMultiplier=" + n("redMultiplier") + ", greenMultiplier=" + n("greenMultiplier") +
           ", blueMultiplier=" + n("blueMultiplier") + ", alphaMultiplier=" +
           n("alphaMultiplier") + ", redOffset=" + n("redOffset") + ", greenOffset=" +
           n("greenOffset") + ", blueOffset=" + n("blueOffset") + ", alphaOffset=" +
           n("alphaOffset") + ")";
}

// ---- Transform ----

struct TransformData : HostData {
    // Not owned; Trace reports it to the collector's mark callback so tracing through a Transform
    // reaches the clip object.
    Object* clip = nullptr; // the MovieClip object it describes
    void Trace(const std::function<void(Cell*)>& mark) const override { mark(clip); }
};

// Null when self is not a Transform, or when the stored clip object no longer maps to a timeline
// through ClipOf.
Timeline* TransformClip(Runtime& rt, const Value& self) {
    Object* o = self.Obj();
    auto* data = o ? dynamic_cast<TransformData*>(o->host.get()) : nullptr;
    return data ? rt.ClipOf(data->clip) : nullptr;
}

// Composes two affine matrices so that inner applies to a point first and outer second. For
// example, an inner translation tx 5 under an outer scale a 2 gives r.tx 10.
swf::Matrix Multiply(const swf::Matrix& outer, const swf::Matrix& inner) {
    swf::Matrix r;
    r.a = inner.a * outer.a + inner.b * outer.c;
    r.b = inner.a * outer.b + inner.b * outer.d;
    r.c = inner.c * outer.a + inner.d * outer.c;
    r.d = inner.c * outer.b + inner.d * outer.d;
    r.tx = inner.tx * outer.a + inner.ty * outer.c + outer.tx;
    r.ty = inner.tx * outer.b + inner.ty * outer.d + outer.ty;
    return r;
}

// Display objects keep translation in twips, twenty to a pixel, while scripts see pixels. For
// example, tx 200 becomes 10.
swf::Matrix InPixels(swf::Matrix m) {
    m.tx /= 20;
    m.ty /= 20;
    return m;
}

// Builds the object directly instead of calling the Transform constructor, which accepts a clip
// object only.
Value MakeTransform(Runtime& rt, Object* clipObject) {
    Object* ctor = Class(rt, "Transform");
    // Falls back to the base object prototype when the Transform class is not registered or its
    // prototype member is not an object.
    Value proto = ctor ? rt.GetMember(Value(ctor), "prototype") : Value();
    Object* t = rt.NewObject(proto.Obj() ? proto.Obj() : rt.objectProto);
    auto data = std::make_unique<TransformData>();
    data->clip = clipObject;
    t->host = std::move(data);
    return Value(t);
}

// The Point class. The static and prototype methods below use the same property rules as script,
// so overriding subtract, x or y in script changes their results too.
void InstallPoint(Runtime& rt, Object* geom) {
    Object* proto = rt.NewObject();
    Object* point = rt.NewClass(
        [](Runtime& rt, const Value& self, Args args) -> Value {
            // With no arguments, y is stored before x; scripts that watch these properties can see
            // the order.
            if (args.empty()) {
                Set(rt, self, "y", Value(0.0));
                Set(rt, self, "x", Value(0.0));
            } else {
                Set(rt, self, "x", args[0]);
                Set(rt, self, "y", Arg(args, 1));
            }
            return Value();
        },
        proto);
    rt.DefineBuiltin(geom, "Point", Value(point));
    rt.nativeRoots["Point"] = point;

    // Calls the first argument's subtract method as a script method, then reads the length of the
    // result, so a replaced subtract or length changes the distance.
    rt.DefineMethod(point, "distance", [](Runtime& rt, const Value&, Args args) -> Value {
        Value a = Arg(args, 0), b = Arg(args, 1);
        Value diff = rt.CallMethod(a, "subtract", std::span<const Value>(&b, 1));
        return Get(rt, diff, "length");
    });
    // The angle is in radians. For example, polar(2, 0) gives the point (2, 0).
    rt.DefineMethod(point, "polar", [](Runtime& rt, const Value&, Args args) -> Value {
        double len = rt.ToNumber(Arg(args, 0)), angle = rt.ToNumber(Arg(args, 1));
        return NewPoint(rt, Value(len * std::cos(angle)), Value(len * std::sin(angle)));
    });
    rt.DefineMethod(point, "interpolate", [](Runtime& rt, const Value&, Args args) -> Value {
        Value p1 = Arg(args, 0), p2 = Arg(args, 1), f = Arg(args, 2);
        // Computes p2 + (p1 - p2) * f, y before x. For example, f 0 gives p2 and f 1 gives p1.
        // Plus joins strings, so a string coordinate in p2 produces a string result.
        Value y = Plus(rt, Get(rt, p2, "y"),
                       Times(rt, Minus(rt, Get(rt, p1, "y"), Get(rt, p2, "y")), f));
        Value x = Plus(rt, Get(rt, p2, "x"),
                       Times(rt, Minus(rt, Get(rt, p1, "x"), Get(rt, p2, "x")), f));
        return NewPoint(rt, x, y);
    });

    // Length is read-only in effect: the setter accepts a value and discards it.
    rt.DefineAccessor(
        proto, "length",
        [](Runtime& rt, const Value& self, Args) -> Value {
            double x = Num(rt, self, "x"), y = Num(rt, self, "y");
            return Value(std::sqrt(x * x + y * y));
        },
        [](Runtime&, const Value&, Args) -> Value { return Value(); });
    rt.DefineMethod(proto, "clone", [](Runtime& rt, const Value& self, Args) -> Value {
        // Reads y before x, in the same observable order as the constructor.
        Value y = Get(rt, self, "y");
        Value x = Get(rt, self, "x");
        return NewPoint(rt, x, y);
    });
    rt.DefineMethod(proto, "offset", [](Runtime& rt, const Value& self, Args args) -> Value {
        // Uses Plus, so a string x or dx joins text instead of adding numbers.
        Set(rt, self, "x", Plus(rt, Get(rt, self, "x"), Arg(args, 0)));
        Set(rt, self, "y", Plus(rt, Get(rt, self, "y"), Arg(args, 1)));
        return Value();
    });
    rt.DefineMethod(proto, "equals", [](Runtime& rt, const Value& self, Args args) -> Value {
        Value other = Arg(args, 0);
        // The other value must be a Point instance; a plain object with equal x and y gives false.
        return Value(IsInstance(rt, other, "Point") &&
                     LooseEquals(rt, Get(rt, other, "x"), Get(rt, self, "x")) &&
                     LooseEquals(rt, Get(rt, other, "y"), Get(rt, self, "y")));
    });
    // Returns self minus the argument as a new Point, reading y before x.
    rt.DefineMethod(proto, "subtract", [](Runtime& rt, const Value& self, Args args) -> Value {
        Value v = Arg(args, 0);
        Value y = Minus(rt, Get(rt, self, "y"), Get(rt, v, "y"));
        Value x = Minus(rt, Get(rt, self, "x"), Get(rt, v, "x"));
        return NewPoint(rt, x, y);
    });
    // Returns a new Point and leaves self unchanged, unlike offset, which changes self in place.
    rt.DefineMethod(proto, "add", [](Runtime& rt, const Value& self, Args args) -> Value {
        Value v = Arg(args, 0);
        Value y = Plus(rt, Get(rt, self, "y"), Get(rt, v, "y"));
        Value x = Plus(rt, Get(rt, self, "x"), Get(rt, v, "x"));
        return NewPoint(rt, x, y);
    });
    // Reads length through the property rules, so an overridden length getter sets the scale.
    rt.DefineMethod(proto, "normalize", [](Runtime& rt, const Value& self, Args args) -> Value {
        double current = rt.ToNumber(Get(rt, self, "length"));
        // A zero or NaN length leaves the point unchanged. For example, (3, 4) with normalize(10)
        // has length 5 and scale 2, which gives (6, 8).
        if (!(current > 0))
            return Value();
        double scale = rt.ToNumber(Arg(args, 0)) / current;
        Set(rt, self, "x", Value(Num(rt, self, "x") * scale));
        Set(rt, self, "y", Value(Num(rt, self, "y") * scale));
        return Value();
    });
    rt.DefineMethod(proto, "toString", [](Runtime& rt, const Value& self, Args) -> Value {
        return Value("(x=" + rt.ToString(Get(rt, self, "x")) +
                     ", y=" + rt.ToString(Get(rt, self, "y")) + ")");
    });
    // Runs after every member is defined so that for..in lists both prototype methods and static
    // ones such as polar, and not only those from earlier lines.
    ShowAddedMembers(proto);
    ShowAddedMembers(point);
}

// Writes zeros in the order height, width, y, x, which setters on these names can observe.
void SetEmpty(Runtime& rt, const Value& self) {
    Set(rt, self, "height", Value(0.0));
    Set(rt, self, "width", Value(0.0));
    Set(rt, self, "y", Value(0.0));
    Set(rt, self, "x", Value(0.0));
}

bool IsEmptyRect(Runtime& rt, const Value& r) {
    // `width <= 0 || height <= 0` as compiled script, that is !(0 < width): a size that is
    // NaN, or an object whose valueOf gives no number, makes the rectangle empty.
    return !IsLess(rt, Value(0.0), Get(rt, r, "width")) ||
           !IsLess(rt, Value(0.0), Get(rt, r, "height"));
}

// Calls isEmpty as a script method, so an override in a subclass or prototype decides the answer;
// IsEmptyRect reads the sizes directly.
bool RectIsEmptyCall(Runtime& rt, const Value& r) {
    return rt.ToBoolean(rt.CallMethod(r, "isEmpty", {}));
}

// The Rectangle class. Its members use the ordinary property rules, so the edge accessors and set
// methods build on x, y, width and height, and script overrides of these names change them.
void InstallRectangle(Runtime& rt, Object* geom) {
    Object* proto = rt.NewObject();
    Object* rect = rt.NewClass(
        [](Runtime& rt, const Value& self, Args args) -> Value {
            if (args.empty()) {
                // The no-argument path goes through the script method setEmpty, so an override of
                // setEmpty runs during construction.
                rt.CallMethod(self, "setEmpty", {});
            } else {
                Set(rt, self, "x", args[0]);
                Set(rt, self, "y", Arg(args, 1));
                Set(rt, self, "width", Arg(args, 2));
                Set(rt, self, "height", Arg(args, 3));
            }
            return Value();
        },
        proto);
    rt.DefineBuiltin(geom, "Rectangle", Value(rect));
    rt.nativeRoots["Rectangle"] = rect;

    rt.DefineMethod(proto, "clone", [](Runtime& rt, const Value& self, Args) -> Value {
        // Calls the registered constructor with the four current values; a missing or non-numeric
        // field is passed as it stands.
        Value args[] = {Get(rt, self, "x"), Get(rt, self, "y"), Get(rt, self, "width"),
                        Get(rt, self, "height")};
        return rt.Construct(Value(Class(rt, "Rectangle")), args);
    });
    rt.DefineMethod(proto, "setEmpty", [](Runtime& rt, const Value& self, Args) -> Value {
        SetEmpty(rt, self);
        return Value();
    });
    rt.DefineMethod(proto, "isEmpty", [](Runtime& rt, const Value& self, Args) -> Value {
        return Value(IsEmptyRect(rt, self));
    });
    rt.DefineAccessor(
        proto, "left", [](Runtime& rt, const Value& self, Args) { return Get(rt, self, "x"); },
        [](Runtime& rt, const Value& self, Args args) -> Value {
            Value left = Arg(args, 0);
            // Moves the left edge while keeping the right edge: width grows by the old x minus the
            // new left. For example, x 10 and width 20 with left set to 5 gives width 25 and x 5,
            // so right stays 30.
            Set(rt, self, "width",
                Plus(rt, Get(rt, self, "width"), Minus(rt, Get(rt, self, "x"), left)));
            Set(rt, self, "x", left);
            return Value();
        });
    rt.DefineAccessor(
        proto, "right",
        [](Runtime& rt, const Value& self, Args) {
            return Plus(rt, Get(rt, self, "x"), Get(rt, self, "width"));
        },
        [](Runtime& rt, const Value& self, Args args) -> Value {
            // Keeps x and changes only width, so setting right below x gives a negative width,
            // which isEmpty then reports as empty.
            Set(rt, self, "width", Minus(rt, Arg(args, 0), Get(rt, self, "x")));
            return Value();
        });
    rt.DefineAccessor(
        proto, "top", [](Runtime& rt, const Value& self, Args) { return Get(rt, self, "y"); },
        [](Runtime& rt, const Value& self, Args args) -> Value {
            Value top = Arg(args, 0);
            // Same as the left setter, but for the vertical edge: height absorbs the move so
            // bottom stays put.
            Set(rt, self, "height",
                Plus(rt, Get(rt, self, "height"), Minus(rt, Get(rt, self, "y"), top)));
            Set(rt, self, "y", top);
            return Value();
        });
    rt.DefineAccessor(
        proto, "bottom",
        [](Runtime& rt, const Value& self, Args) {
            return Plus(rt, Get(rt, self, "y"), Get(rt, self, "height"));
        },
        [](Runtime& rt, const Value& self, Args args) -> Value {
            // Keeps y fixed; height becomes the new bottom minus y.
            Set(rt, self, "height", Minus(rt, Arg(args, 0), Get(rt, self, "y")));
            return Value();
        });
    rt.DefineAccessor(
        proto, "topLeft",
        [](Runtime& rt, const Value& self, Args) {
            // Returns a new Point each time, so changing it does not move the rectangle.
            return NewPoint(rt, Get(rt, self, "x"), Get(rt, self, "y"));
        },
        [](Runtime& rt, const Value& self, Args args) -> Value {
            Value p = Arg(args, 0);
            // Reads p.x and p.y again for each use, so a getter on the point runs more than once;
            // width and height are adjusted before x and y move, which keeps the bottom-right
            // corner fixed.
            Set(rt, self, "width",
                Plus(rt, Get(rt, self, "width"), Minus(rt, Get(rt, self, "x"), Get(rt, p, "x"))));
            Set(rt, self, "height",
                Plus(rt, Get(rt, self, "height"),
                     Minus(rt, Get(rt, self, "y"), Get(rt, p, "y"))));
            Set(rt, self, "x", Get(rt, p, "x"));
            Set(rt, self, "y", Get(rt, p, "y"));
            return Value();
        });
    rt.DefineAccessor(
        proto, "bottomRight",
        [](Runtime& rt, const Value& self, Args) {
            return NewPoint(rt, Plus(rt, Get(rt, self, "x"), Get(rt, self, "width")),
                            Plus(rt, Get(rt, self, "y"), Get(rt, self, "height")));
        },
        [](Runtime& rt, const Value& self, Args args) -> Value {
            Value p = Arg(args, 0);
            // Moves only the far corner: x and y stay, and width and height become the point's
            // coordinates minus them.
            Set(rt, self, "width", Minus(rt, Get(rt, p, "x"), Get(rt, self, "x")));
            Set(rt, self, "height", Minus(rt, Get(rt, p, "y"), Get(rt, self, "y")));
            return Value();
        });
    rt.DefineAccessor(
        proto, "size",
        [](Runtime& rt, const Value& self, Args) {
            return NewPoint(rt, Get(rt, self, "width"), Get(rt, self, "height"));
        },
        [](Runtime& rt, const Value& self, Args args) -> Value {
            Value p = Arg(args, 0);
            Set(rt, self, "width", Get(rt, p, "x"));
            Set(rt, self, "height", Get(rt, p, "y"));
            return Value();
        });
    // Grows the rectangle by dx on both the left and right sides, and by dy on both top and
    // bottom. For example, (10, 10, 20, 20) inflated by (5, 2) becomes (5, 8, 30, 24).
    auto inflate = [](Runtime& rt, const Value& self, const Value& dx, const Value& dy) {
        Set(rt, self, "x", Minus(rt, Get(rt, self, "x"), dx));
        Set(rt, self, "width", Plus(rt, Get(rt, self, "width"), Times(rt, dx, Value(2.0))));
        Set(rt, self, "y", Minus(rt, Get(rt, self, "y"), dy));
        Set(rt, self, "height", Plus(rt, Get(rt, self, "height"), Times(rt, dy, Value(2.0))));
    };
    rt.DefineMethod(proto, "inflate", [inflate](Runtime& rt, const Value& self, Args args) {
        inflate(rt, self, Arg(args, 0), Arg(args, 1));
        return Value();
    });
    rt.DefineMethod(proto, "inflatePoint", [inflate](Runtime& rt, const Value& self, Args args) {
        Value p = Arg(args, 0);
        inflate(rt, self, Get(rt, p, "x"), Get(rt, p, "y"));
        return Value();
    });
    // Shifts the origin only; width and height are untouched. Plus is used, so string deltas join
    // text.
    auto offset = [](Runtime& rt, const Value& self, const Value& dx, const Value& dy) {
        Set(rt, self, "x", Plus(rt, Get(rt, self, "x"), dx));
        Set(rt, self, "y", Plus(rt, Get(rt, self, "y"), dy));
    };
    rt.DefineMethod(proto, "offset", [offset](Runtime& rt, const Value& self, Args args) {
        offset(rt, self, Arg(args, 0), Arg(args, 1));
        return Value();
    });
    rt.DefineMethod(proto, "offsetPoint", [offset](Runtime& rt, const Value& self, Args args) {
        Value p = Arg(args, 0);
        offset(rt, self, Get(rt, p, "x"), Get(rt, p, "y"));
        return Value();
    });
    // x >= left && x < left + width && y >= top && y < top + height, as compiled script:
    // `>=` is the negated `<`, `+` joins strings, and `&&` gives the operand that ends it
    // (so a NaN makes the answer undefined).
    auto contains = [](Runtime& rt, const Value& self, const Value& vx, const Value& vy) {
        // Left, width, top and height are each read only when the chain before them has not ended,
        // so a false early test skips later getters.
        Value left = Get(rt, self, "x");
        if (IsLess(rt, vx, left))
            return Value(false);
        // The upper bound is exclusive: for x 0 and width 10, x 10 is outside. A NaN width makes r
        // undefined, and undefined is returned as it stands.
        Value r = LessValue(rt, vx, Plus(rt, left, Get(rt, self, "width")));
        if (!rt.ToBoolean(r))
            return r;
        Value top = Get(rt, self, "y");
        if (IsLess(rt, vy, top))
            return Value(false);
        return LessValue(rt, vy, Plus(rt, top, Get(rt, self, "height")));
    };
    rt.DefineMethod(proto, "contains", [contains](Runtime& rt, const Value& self, Args args) {
        return contains(rt, self, Arg(args, 0), Arg(args, 1));
    });
    rt.DefineMethod(proto, "containsPoint",
                    [contains](Runtime& rt, const Value& self, Args args) {
                        Value p = Arg(args, 0);
                        return contains(rt, self, Get(rt, p, "x"), Get(rt, p, "y"));
                    });
    // Each corner of the other inside this one, as compiled script (see contains).
    rt.DefineMethod(proto, "containsRectangle",
                    [](Runtime& rt, const Value& self, Args args) -> Value {
                        // All eight bounds are computed before any test, so every getter on both
                        // rectangles runs once even when the first test fails.
                        Value r = Arg(args, 0);
                        Value rx = Get(rt, r, "x"), ry = Get(rt, r, "y");
                        Value right = Plus(rt, rx, Get(rt, r, "width"));
                        Value bottom = Plus(rt, ry, Get(rt, r, "height"));
                        Value x = Get(rt, self, "x"), y = Get(rt, self, "y");
                        Value selfRight = Plus(rt, x, Get(rt, self, "width"));
                        Value selfBottom = Plus(rt, y, Get(rt, self, "height"));
                        // a >= b, a < b, a > b and a <= b in turn, each ending the chain.
                        struct Step {
                            const Value& a;
                            const Value& b;
                            bool negate;
                        };
                        // In order: rx >= x, rx < selfRight, ry >= y, ry < selfBottom, right > x,
                        // right <= selfRight, bottom > y, bottom <= selfBottom. The second and
                        // fourth steps are strict, so a rectangle sharing this one's right or
                        // bottom edge is still inside.
                        const Step steps[] = {{rx, x, true},          {rx, selfRight, false},
                                              {ry, y, true},          {ry, selfBottom, false},
                                              {x, right, false},      {selfRight, right, true},
                                              {y, bottom, false},     {selfBottom, bottom, true}};
                        Value result;
                        for (const Step& step : steps) {
                            result = LessValue(rt, step.a, step.b);
                            if (step.negate)
                                result = Value(!rt.ToBoolean(result));
                            // The first step that fails ends the chain, and its value is returned,
                            // which may be undefined from a NaN in an unnegated step.
                            if (!rt.ToBoolean(result))
                                return result;
                        }
                        return result;
                    });
    rt.DefineMethod(proto, "intersection", [](Runtime& rt, const Value& self, Args args) {
        Value other = Arg(args, 0);
        // The result is built before the emptiness checks, so its constructor, and through it
        // setEmpty, runs even when one side is empty.
        Value result = rt.Construct(Value(Class(rt, "Rectangle")), {});
        if (RectIsEmptyCall(rt, self) || RectIsEmptyCall(rt, other)) {
            SetEmpty(rt, result);
            return result;
        }
        // Math.max semantics, so a NaN coordinate makes the result NaN. For example, (0, 0, 10,
        // 10) and (5, 5, 10, 10) give x 5, y 5, width 5, height 5.
        double x = MathMax(Num(rt, self, "x"), Num(rt, other, "x"));
        double y = MathMax(Num(rt, self, "y"), Num(rt, other, "y"));
        Set(rt, result, "x", Value(x));
        Set(rt, result, "y", Value(y));
        // The right edges use Plus before conversion, so a string x joined with a width converts
        // back as one number string, or to NaN.
        double otherRight = rt.ToNumber(Plus(rt, Get(rt, other, "x"), Get(rt, other, "width")));
        double right = rt.ToNumber(Plus(rt, Get(rt, self, "x"), Get(rt, self, "width")));
        Set(rt, result, "width", Value(MathMin(right, otherRight) - x));
        double otherBottom =
            rt.ToNumber(Plus(rt, Get(rt, other, "y"), Get(rt, other, "height")));
        double bottom = rt.ToNumber(Plus(rt, Get(rt, self, "y"), Get(rt, self, "height")));
        Set(rt, result, "height", Value(MathMin(bottom, otherBottom) - y));
        // Rectangles that do not overlap leave a zero or negative size here, and the result is
        // reset to all zeros. For example, (0, 0, 5, 5) and (10, 10, 5, 5) give width -5 and so
        // (0, 0, 0, 0).
        if (IsEmptyRect(rt, result))
            SetEmpty(rt, result);
        return result;
    });
    rt.DefineMethod(proto, "intersects", [](Runtime& rt, const Value& self, Args args) {
        // All arguments are passed on to the script method intersection, so an override there
        // changes intersects too.
        Value r = rt.CallMethod(self, "intersection", args);
        return Value(!RectIsEmptyCall(rt, r));
    });
    rt.DefineMethod(proto, "union", [](Runtime& rt, const Value& self, Args args) {
        Value other = Arg(args, 0);
        // An empty self returns the other's clone, not a copy of self; the other's clone method
        // decides its type.
        if (RectIsEmptyCall(rt, self))
            return rt.CallMethod(other, "clone", {});
        if (RectIsEmptyCall(rt, other))
            return rt.CallMethod(self, "clone", {});
        Value result = rt.Construct(Value(Class(rt, "Rectangle")), {});
        // For example, (0, 0, 10, 10) and (20, 5, 5, 5) give x 0, y 0, width 25, height 10. Unlike
        // intersection, no emptiness check runs on the result.
        double x = MathMin(Num(rt, self, "x"), Num(rt, other, "x"));
        double y = MathMin(Num(rt, self, "y"), Num(rt, other, "y"));
        Set(rt, result, "x", Value(x));
        Set(rt, result, "y", Value(y));
        double otherRight = rt.ToNumber(Plus(rt, Get(rt, other, "x"), Get(rt, other, "width")));
        double right = rt.ToNumber(Plus(rt, Get(rt, self, "x"), Get(rt, self, "width")));
        Set(rt, result, "width", Value(MathMax(right, otherRight) - x));
        double otherBottom =
            rt.ToNumber(Plus(rt, Get(rt, other, "y"), Get(rt, other, "height")));
        double bottom = rt.ToNumber(Plus(rt, Get(rt, self, "y"), Get(rt, self, "height")));
        Set(rt, result, "height", Value(MathMax(bottom, otherBottom) - y));
        return result;
    });
    rt.DefineMethod(proto, "equals", [](Runtime& rt, const Value& self, Args args) -> Value {
        Value o = Arg(args, 0);
        // A non-Rectangle is never equal, even with matching fields; the fields are then compared
        // in the order x, y, width, height, and the comparison stops at the first that differs.
        if (!IsInstance(rt, o, "Rectangle"))
            return Value(false);
        for (const char* n : {"x", "y", "width", "height"})
            if (!LooseEquals(rt, Get(rt, o, n), Get(rt, self, n)))
                return Value(false);
        return Value(true);
    });
    rt.DefineMethod(proto, "toString", [](Runtime& rt, const Value& self, Args) -> Value {
        return Value("(x=" + rt.ToString(Get(rt, self, "x")) +
                     ", y=" + rt.ToString(Get(rt, self, "y")) +
                     ", w=" + rt.ToString(Get(rt, self, "width")) +
                     ", h=" + rt.ToString(Get(rt, self, "height")) + ")");
    });
    ShowAddedMembers(proto);
}

// Writes the six fields in the order d, a, c, b, ty, tx, which setters can observe.
void Identity(Runtime& rt, const Value& self) {
    Set(rt, self, "d", Value(1.0));
    Set(rt, self, "a", Value(1.0));
    Set(rt, self, "c", Value(0.0));
    Set(rt, self, "b", Value(0.0));
    Set(rt, self, "ty", Value(0.0));
    Set(rt, self, "tx", Value(0.0));
}

// Builds through the registered Matrix constructor, so its prototype and any script-visible
// construction apply.
Value MatrixOf(Runtime& rt, double a, double b, double c, double d, double tx, double ty) {
    Value args[] = {Value(a), Value(b), Value(c), Value(d), Value(tx), Value(ty)};
    return rt.Construct(Value(Class(rt, "Matrix")), args);
}

// The Matrix class. rotate and scale build a Matrix and call concat, createBox calls identity,
// rotate and scale, and invert calls deltaTransformPoint, all as script methods, so replacing one
// of these methods changes the others.
void InstallMatrix(Runtime& rt, Object* geom) {
    Object* proto = rt.NewObject();
    Object* matrix = rt.NewClass(
        [](Runtime& rt, const Value& self, Args args) -> Value {
            // With no arguments the script method identity runs; any argument count switches to
            // the six-field path, where missing arguments come from Arg.
            if (args.empty()) {
                rt.CallMethod(self, "identity", {});
                return Value();
            }
            const char* names[] = {"a", "b", "c", "d", "tx", "ty"};
            for (size_t i = 0; i < 6; ++i)
                Set(rt, self, names[i], Arg(args, i));
            return Value();
        },
        proto);
    rt.DefineBuiltin(geom, "Matrix", Value(matrix));
    rt.nativeRoots["Matrix"] = matrix;

    rt.DefineMethod(proto, "concat", [](Runtime& rt, const Value& self, Args args) -> Value {
        Value m = Arg(args, 0);
        // Multiplies self by m, with self applied first. The diagonal products and translation are
        // computed first; the shear terms are added only when some b or c is non-zero, so a
        // scale-only pair never reads any b or c past the check.
        double a = Num(rt, self, "a") * Num(rt, m, "a");
        double d = Num(rt, self, "d") * Num(rt, m, "d");
        double b = 0, c = 0;
        double tx = Num(rt, self, "tx") * Num(rt, m, "a") + Num(rt, m, "tx");
        double ty = Num(rt, self, "ty") * Num(rt, m, "d") + Num(rt, m, "ty");
        double sb = Num(rt, self, "b"), sc = Num(rt, self, "c");
        double mb = Num(rt, m, "b"), mc = Num(rt, m, "c");
        // For example, self a 2 with tx 3, and m as a translation tx 10, give a 2 and tx 3 * 1 +
        // 10, which is 13, and the branch is skipped.
        if (sb != 0 || sc != 0 || mb != 0 || mc != 0) {
            a += sb * mc;
            d += sc * mb;
            b += Num(rt, self, "a") * mb + sb * Num(rt, m, "d");
            c += sc * Num(rt, m, "a") + Num(rt, self, "d") * mc;
            tx += Num(rt, self, "ty") * mc;
            ty += Num(rt, self, "tx") * mb;
        }
        Set(rt, self, "a", Value(a));
        Set(rt, self, "b", Value(b));
        Set(rt, self, "c", Value(c));
        Set(rt, self, "d", Value(d));
        Set(rt, self, "tx", Value(tx));
        Set(rt, self, "ty", Value(ty));
        return Value();
    });
    rt.DefineMethod(proto, "invert", [](Runtime& rt, const Value& self, Args) -> Value {
        // Fast path for matrices without shear. For example, a 2, d 4, tx 10, ty 8 become a 0.5, d
        // 0.25, tx -5, ty -2. A zero a or d gives an infinite factor rather than the identity.
        if (Num(rt, self, "b") == 0 && Num(rt, self, "c") == 0) {
            double a = 1 / Num(rt, self, "a"), d = 1 / Num(rt, self, "d");
            Set(rt, self, "a", Value(a));
            Set(rt, self, "d", Value(d));
            Set(rt, self, "c", Value(0.0));
            Set(rt, self, "b", Value(0.0));
            Set(rt, self, "tx", Value(-a * Num(rt, self, "tx")));
            Set(rt, self, "ty", Value(-d * Num(rt, self, "ty")));
            return Value();
        }
        double a = Num(rt, self, "a"), b = Num(rt, self, "b");
        double c = Num(rt, self, "c"), d = Num(rt, self, "d");
        double det = a * d - b * c;
        // A singular matrix, such as a 1, b 2, c 2, d 4, has det 0 and is reset to the identity
        // instead of being inverted.
        if (det == 0) {
            Identity(rt, self);
            return Value();
        }
        det = 1 / det;
        Set(rt, self, "a", Value(d * det));
        Set(rt, self, "b", Value(-b * det));
        Set(rt, self, "c", Value(-c * det));
        Set(rt, self, "d", Value(a * det));
        // The inverse's linear part is stored first, then the old translation is carried through
        // it by deltaTransformPoint and negated. This order is why a, b, c and d are written
        // before tx and ty are read.
        Value ty = Get(rt, self, "ty");
        Value tx = Get(rt, self, "tx");
        Value pt = NewPoint(rt, tx, ty);
        Value out = rt.CallMethod(self, "deltaTransformPoint", std::span<const Value>(&pt, 1));
        Set(rt, self, "tx", Value(-Num(rt, out, "x")));
        Set(rt, self, "ty", Value(-Num(rt, out, "y")));
        return Value();
    });
    rt.DefineMethod(proto, "createBox", [](Runtime& rt, const Value& self, Args args) -> Value {
        // Translation defaults to 0 only when fewer arguments are passed; an explicit undefined is
        // kept. Rotation has no default and is passed on as it stands.
        Value tx = args.size() < 4 ? Value(0.0) : args[3];
        Value ty = args.size() < 5 ? Value(0.0) : args[4];
        // Order matters: the identity is rotated first and then scaled, and tx and ty replace the
        // translation rather than add to it.
        rt.CallMethod(self, "identity", {});
        Value rotation = Arg(args, 2);
        rt.CallMethod(self, "rotate", std::span<const Value>(&rotation, 1));
        Value scale[] = {Arg(args, 0), Arg(args, 1)};
        rt.CallMethod(self, "scale", scale);
        Set(rt, self, "tx", tx);
        Set(rt, self, "ty", ty);
        return Value();
    });
    rt.DefineMethod(proto, "createGradientBox",
                    [](Runtime& rt, const Value& self, Args args) -> Value {
                        Value width = Arg(args, 0), height = Arg(args, 1);
                        Value rotation = args.size() < 3 ? Value(0.0) : args[2];
                        Value tx = args.size() < 4 ? Value(0.0) : args[3];
                        Value ty = args.size() < 5 ? Value(0.0) : args[4];
                        // Centres the box: each translation is the offset plus half the size. For
                        // example, width 200 with tx 10 gives boxX 110. The scales are the size
                        // divided by 1638.4.
                        Value boxY = Plus(rt, ty, Value(rt.ToNumber(height) / 2));
                        Value boxX = Plus(rt, tx, Value(rt.ToNumber(width) / 2));
                        Value scaleY(rt.ToNumber(height) / 1638.4);
                        Value scaleX(rt.ToNumber(width) / 1638.4);
                        Value box[] = {scaleX, scaleY, rotation, boxX, boxY};
                        rt.CallMethod(self, "createBox", box);
                        return Value();
                    });
    rt.DefineMethod(proto, "clone", [](Runtime& rt, const Value& self, Args) -> Value {
        // Reads the fields from ty back to a, which a script getter can observe.
        Value ty = Get(rt, self, "ty"), tx = Get(rt, self, "tx"), d = Get(rt, self, "d");
        Value c = Get(rt, self, "c"), b = Get(rt, self, "b"), a = Get(rt, self, "a");
        Value args[] = {a, b, c, d, tx, ty};
        return rt.Construct(Value(Class(rt, "Matrix")), args);
    });
    rt.DefineMethod(proto, "identity", [](Runtime& rt, const Value& self, Args) -> Value {
        Identity(rt, self);
        return Value();
    });
    rt.DefineMethod(proto, "rotate", [](Runtime& rt, const Value& self, Args args) -> Value {
        double angle = rt.ToNumber(Arg(args, 0));
        double cos = std::cos(angle), sin = std::sin(angle);
        // Passes cos, sin, -sin, cos to concat, so the angle is in radians. For example, rotate(0)
        // concatenates the identity.
        Value m = MatrixOf(rt, cos, sin, -sin, cos, 0, 0);
        rt.CallMethod(self, "concat", std::span<const Value>(&m, 1));
        return Value();
    });
    rt.DefineMethod(proto, "translate", [](Runtime& rt, const Value& self, Args args) -> Value {
        // Adds the offsets to the current translation with Plus, unlike createBox, which replaces
        // it.
        Set(rt, self, "tx", Plus(rt, Get(rt, self, "tx"), Arg(args, 0)));
        Set(rt, self, "ty", Plus(rt, Get(rt, self, "ty"), Arg(args, 1)));
        return Value();
    });
    rt.DefineMethod(proto, "scale", [](Runtime& rt, const Value& self, Args args) -> Value {
        // The scale goes through a new Matrix and concat, so any existing rotation and translation
        // are scaled too.
        Value margs[] = {Arg(args, 0), Value(0.0), Value(0.0), Arg(args, 1), Value(0.0),
                         Value(0.0)};
        Value m = rt.Construct(Value(Class(rt, "Matrix")), margs);
        rt.CallMethod(self, "concat", std::span<const Value>(&m, 1));
        return Value();
    });
    rt.DefineMethod(proto, "deltaTransformPoint",
                    [](Runtime& rt, const Value& self, Args args) -> Value {
                        Value p = Arg(args, 0);
                        double px = Num(rt, p, "x"), py = Num(rt, p, "y");
                        // Applies only a, b, c and d; tx and ty are ignored, which invert relies
                        // on.
                        double y = Num(rt, self, "d") * py + Num(rt, self, "b") * px;
                        double x = Num(rt, self, "a") * px + Num(rt, self, "c") * py;
                        return NewPoint(rt, Value(x), Value(y));
                    });
    rt.DefineMethod(proto, "transformPoint",
                    [](Runtime& rt, const Value& self, Args args) -> Value {
                        Value p = Arg(args, 0);
                        double px = Num(rt, p, "x"), py = Num(rt, p, "y");
                        // The translation is added with Plus, so a string tx or ty joins text
                        // instead of adding a number.
                        Value y = Plus(rt, Value(Num(rt, self, "d") * py + Num(rt, self, "b") * px),
                                       Get(rt, self, "ty"));
                        Value x = Plus(rt, Value(Num(rt, self, "a") * px + Num(rt, self, "c") * py),
                                       Get(rt, self, "tx"));
                        return NewPoint(rt, x, y);
                    });
    rt.DefineMethod(proto, "toString", [](Runtime& rt, const Value& self, Args) -> Value {
        auto s = [&](const char* n) { return rt.ToString(Get(rt, self, n)); };
        return Value("(a=" + s("a") + ", b=" + s("b") + ", c=" + s("c") + ", d=" + s("d") +
                     ", tx=" + s("tx") + ", ty=" + s("ty") + ")");
    });
}

void InstallColorTransform(Runtime& rt, Object* geom) {
    Object* proto = rt.NewObject();
    Object* ctor = rt.NewClass(
        [](Runtime& rt, const Value& self, Args args) -> Value {
            // A call with no object this does nothing; otherwise the host data is replaced, so
            // calling the constructor on an existing object resets its state.
            Object* o = self.Obj();
            if (!o)
                return Value();
            auto data = std::make_unique<ColorTransformData>();
            double* fields[] = {&data->c.rMul, &data->c.gMul, &data->c.bMul, &data->c.aMul,
                                &data->c.rAdd, &data->c.gAdd, &data->c.bAdd, &data->c.aAdd};
            // Arguments fill the fields in the order red, green, blue, alpha multipliers, then the
            // four offsets. Fields past the argument count keep ColorXform's defaults, and
            // arguments past eight are ignored.
            for (size_t i = 0; i < 8 && i < args.size(); ++i)
                *fields[i] = rt.ToNumber(args[i]);
            o->host = std::move(data);
            return Value();
        },
        proto);
    rt.DefineBuiltin(geom, "ColorTransform", Value(ctor));
    rt.nativeRoots["ColorTransform"] = ctor;
    struct Field {
        const char* name;
        double ColorXform::*member;
    };
    // Each name maps to a member pointer, so the eight accessors share one getter body and one
    // setter body.
    for (Field f : {Field{"redMultiplier", &ColorXform::rMul},
                    {"greenMultiplier", &ColorXform::gMul},
                    {"blueMultiplier", &ColorXform::bMul},
                    {"alphaMultiplier", &ColorXform::aMul},
                    {"redOffset", &ColorXform::rAdd},
                    {"greenOffset", &ColorXform::gAdd},
                    {"blueOffset", &ColorXform::bAdd},
                    {"alphaOffset", &ColorXform::aAdd}}) {
        // Copied out of the loop variable so each lambda captures its own member pointer.
        auto member = f.member;
        rt.DefineAccessor(
            proto, f.name,
            [member](Runtime&, const Value& self, Args) -> Value {
                ColorTransformData* d = ColorData(self);
                // Gives undefined on an object without native ColorTransform state, for example
                // one whose prototype was set by hand.
                return d ? Value(d->c.*member) : Value();
            },
            [member](Runtime& rt, const Value& self, Args args) -> Value {
                if (ColorTransformData* d = ColorData(self))
                    d->c.*member = rt.ToNumber(Arg(args, 0));
                return Value();
            });
    }
    rt.DefineAccessor(
        proto, "rgb",
        [](Runtime&, const Value& self, Args) -> Value {
            ColorTransformData* d = ColorData(self);
            if (!d)
                return Value();
            // Each offset is truncated to an integer and reduced to its low byte, so an offset of
            // 300 reads as 44 and -1 reads as 255.
            auto part = [](double v) { return uint32_t(ToInt32(v)) & 0xFF; };
            return Value(double(part(d->c.rAdd) << 16 | part(d->c.gAdd) << 8 | part(d->c.bAdd)));
        },
        [](Runtime& rt, const Value& self, Args args) -> Value {
            ColorTransformData* d = ColorData(self);
            if (!d)
                return Value();
            // Splits the value into three bytes; for example, 0x010203 sets the red, green and
            // blue offsets to 1, 2 and 3. The colour multipliers become 0 so the offsets alone set
            // the colour, while alpha is left as it was.
            uint32_t rgb = ToUint32(rt.ToNumber(Arg(args, 0)));
            d->c.rAdd = (rgb >> 16) & 0xFF;
            d->c.gAdd = (rgb >> 8) & 0xFF;
            d->c.bAdd = rgb & 0xFF;
            d->c.rMul = d->c.gMul = d->c.bMul = 0;
            return Value();
        });
    rt.DefineMethod(proto, "concat", [](Runtime&, const Value& self, Args args) -> Value {
        ColorTransformData* d = ColorData(self);
        ColorTransformData* other = ColorData(Arg(args, 0));
        // Self is the outer transform and the argument the inner one; a non-ColorTransform
        // argument leaves self unchanged.
        if (d && other)
            d->c = d->c.Concat(other->c);
        return Value();
    });
    rt.DefineMethod(proto, "toString", [](Runtime& rt, const Value& self, Args) -> Value {
        return Value(ColorXformString(rt, self));
    });
}

void InstallTransform(Runtime& rt, Object* geom) {
    Object* proto = rt.NewObject();
    // The first function does nothing. The second one, given a clip object that maps to a
    // timeline, returns a fresh Transform from MakeTransform; with anything else it returns
    // undefined.
    Object* ctor = rt.NewClass([](Runtime&, const Value&, Args) -> Value { return Value(); },
                               proto, [](Runtime& rt, const Value&, Args args) -> Value {
                                   Object* clip = Arg(args, 0).Obj();
                                   if (!clip || !rt.ClipOf(clip))
                                       return Value();
                                   return MakeTransform(rt, clip);
                               });
    rt.DefineBuiltin(geom, "Transform", Value(ctor));
    rt.nativeRoots["Transform"] = ctor;

    rt.DefineAccessor(
        proto, "matrix",
        [](Runtime& rt, const Value& self, Args) -> Value {
            // A Transform whose clip no longer maps to a timeline reads as undefined.
            Timeline* clip = TransformClip(rt, self);
            if (!clip)
                return Value();
            DisplayObject* object = rt.ObjectOf(*clip);
            // A timeline with no display object gives a default swf::Matrix.
            return NewMatrix(rt, object ? InPixels(object->matrix) : swf::Matrix{});
        },
        [](Runtime& rt, const Value& self, Args args) -> Value {
            Timeline* clip = TransformClip(rt, self);
            Value m = Arg(args, 0);
            // Requires a Matrix instance; a plain object with the six fields is ignored.
            if (!clip || !IsInstance(rt, m, "Matrix"))
                return Value();
            if (DisplayObject* object = rt.ObjectOf(*clip)) {
                swf::Matrix read = ReadMatrix(rt, m);
                // Converts pixels back to whole twips; for example, tx 1.234 becomes 24.68 and
                // rounds to 25, so some pixel precision is lost on each write.
                read.tx = std::round(read.tx * 20);
                read.ty = std::round(read.ty * 20);
                object->matrix = read;
            }
            return Value();
        });
    rt.DefineAccessor(
        proto, "colorTransform",
        [](Runtime& rt, const Value& self, Args) -> Value {
            Timeline* clip = TransformClip(rt, self);
            if (!clip)
                return Value();
            DisplayObject* object = rt.ObjectOf(*clip);
            // Returns a new object each read, so changing it does not affect the clip until it is
            // assigned back.
            return NewColorTransform(
                rt, object ? ColorXform::From(object->colorTransform) : ColorXform{});
        },
        [](Runtime& rt, const Value& self, Args args) -> Value {
            Timeline* clip = TransformClip(rt, self);
            // Accepts any object with native ColorTransform state; the prototype chain is not
            // checked.
            auto c = ColorTransformOf(Arg(args, 0));
            if (!clip || !c)
                return Value();
            if (DisplayObject* object = rt.ObjectOf(*clip))
                object->colorTransform = c->ToSwf();
            return Value();
        });
    rt.DefineAccessor(
        proto, "concatenatedMatrix",
        [](Runtime& rt, const Value& self, Args) -> Value {
            Timeline* clip = TransformClip(rt, self);
            if (!clip)
                return Value();
            swf::Matrix m;
            // Walks from the clip up through its parents, putting each ancestor's matrix outside
            // the product so far; a timeline with no display object is skipped.
            for (Timeline* t = clip; t; t = t->Parent())
                if (DisplayObject* object = rt.ObjectOf(*t))
                    m = Multiply(object->matrix, m);
            return NewMatrix(rt, InPixels(m));
        },
        {});
    rt.DefineAccessor(
        proto, "concatenatedColorTransform",
        [](Runtime& rt, const Value& self, Args) -> Value {
            Timeline* clip = TransformClip(rt, self);
            if (!clip)
                return Value();
            ColorXform c;
            for (Timeline* t = clip; t; t = t->Parent())
                if (DisplayObject* object = rt.ObjectOf(*t))
                    c = ColorXform::From(object->colorTransform).Concat(c);
            return NewColorTransform(rt, c);
        },
        {});
    rt.DefineAccessor(
        proto, "pixelBounds",
        [](Runtime& rt, const Value& self, Args) -> Value {
            Timeline* clip = TransformClip(rt, self);
            if (!clip)
                return Value();
            Value target;
            // With no root timeline the target is undefined, and getBounds is called with that.
            if (Timeline* root = rt.RootTimeline())
                target = Value(rt.ClipObject(*root));
            Value b =
                rt.CallMethod(Value(rt.ClipObject(*clip)), "getBounds",
                              std::span<const Value>(&target, 1));
            double xMin = Num(rt, b, "xMin"), yMin = Num(rt, b, "yMin");
            double xMax = Num(rt, b, "xMax"), yMax = Num(rt, b, "yMax");
            // Reversed or NaN bounds and very large x values give an all-zero rectangle. Otherwise
            // the bounds are widened to whole pixels: for example, xMin 1.2 and xMax 5.5 give x 1
            // and width 5.
            if (!(xMax >= xMin) || std::fabs(xMin) > 1e8)
                return NewRectangle(rt, 0, 0, 0, 0);
            return NewRectangle(rt, std::floor(xMin), std::floor(yMin),
                                std::ceil(xMax) - std::floor(xMin),
                                std::ceil(yMax) - std::floor(yMin));
        },
        {});

    // MovieClip.transform: a new Transform of the clip on every read.
    rt.DefineAccessor(
        rt.clipProto, "transform",
        [](Runtime& rt, const Value& self, Args) -> Value {
            // Each read creates a new Transform, so two reads are never the same object.
            Object* clip = self.Obj();
            if (!clip || !rt.ClipOf(clip))
                return Value();
            return MakeTransform(rt, clip);
        },
        [](Runtime& rt, const Value& self, Args args) -> Value {
            Timeline* to = rt.ClipOf(self);
            // The argument must be a Transform whose clip still maps to a timeline, or nothing
            // changes.
            Timeline* from = TransformClip(rt, Arg(args, 0));
            if (!to || !from)
                return Value();
            DisplayObject* target = rt.ObjectOf(*to);
            DisplayObject* source = rt.ObjectOf(*from);
            if (target && source) {
                // Copies the source clip's current matrix and colour transform; later changes to
                // either clip are not linked.
                target->matrix = source->matrix;
                target->colorTransform = source->colorTransform;
            }
            return Value();
        });
}

} // namespace

// Resolves a dotted path one part at a time from the global object, creating an empty object for
// each missing part. For example, "flash.geom" reuses or makes global.flash, then flash.geom.
Object* Package(Runtime& rt, std::string_view path) {
    Object* at = nullptr;
    size_t start = 0;
    // The test uses <= so the last part, with no dot after it, is handled; an empty path or a
    // trailing dot yields an empty part name that is looked up or created like any other.
    while (start <= path.size()) {
        size_t dot = path.find('.', start);
        if (dot == std::string_view::npos)
            dot = path.size();
        std::string part(path.substr(start, dot - start));
        start = dot + 1;
        Object* next = nullptr;
        if (!at) {
            // Lookup follows the runtime's case rule. An accessor or a non-object value with that
            // name is not used, and a new object replaces it.
            if (Property* p = rt.global->Find(part, rt.Caseless()); p && !p->IsAccessor())
                next = p->value.Obj();
            if (!next) {
                next = rt.NewObject();
                rt.DefineBuiltin(rt.global, part, Value(next)); // hidden before SWF 8
            }
        } else {
            if (Property* p = at->Find(part, rt.Caseless()); p && !p->IsAccessor())
                next = p->value.Obj();
            if (!next) {
                next = rt.NewObject();
                rt.DefineBuiltin(at, part, Value(next));
            }
        }
        at = next;
    }
    return at;
}

// Gives null when the package has no object member of that name.
Object* PackageClass(Runtime& rt, std::string_view package, std::string_view name) {
    return rt.GetMember(Value(Package(rt, package)), name).Obj();
}

Value NewPoint(Runtime& rt, const Value& x, const Value& y) {
    Value args[] = {x, y};
    return rt.Construct(Value(Class(rt, "Point")), args);
}

// Numbers only, unlike the script constructor, which stores arguments as they stand.
Value NewRectangle(Runtime& rt, double x, double y, double width, double height) {
    Value args[] = {Value(x), Value(y), Value(width), Value(height)};
    return rt.Construct(Value(Class(rt, "Rectangle")), args);
}

Value NewMatrix(Runtime& rt, const swf::Matrix& m) {
    return MatrixOf(rt, m.a, m.b, m.c, m.d, m.tx, m.ty);
}

swf::Matrix ReadMatrix(Runtime& rt, const Value& v) {
    swf::Matrix m;
    // A non-object gives a default swf::Matrix rather than reading fields from a primitive.
    if (!v.IsObject())
        return m;
    m.a = Num(rt, v, "a");
    m.b = Num(rt, v, "b");
    m.c = Num(rt, v, "c");
    m.d = Num(rt, v, "d");
    m.tx = Num(rt, v, "tx");
    m.ty = Num(rt, v, "ty");
    return m;
}

// SWF multipliers are scaled by 256, so 256 reads as 1.0 and 128 as 0.5; offsets pass through
// unchanged.
ColorXform ColorXform::From(const swf::ColorTransform& c) {
    ColorXform x;
    x.rMul = c.rMul / 256.0;
    x.gMul = c.gMul / 256.0;
    x.bMul = c.bMul / 256.0;
    x.aMul = c.aMul / 256.0;
    x.rAdd = c.rAdd;
    x.gAdd = c.gAdd;
    x.bAdd = c.bAdd;
    x.aAdd = c.aAdd;
    return x;
}

swf::ColorTransform ColorXform::ToSwf() const {
    auto fixed = [](double v) {
        // NaN becomes 0, and other values are truncated toward zero and clamped to the signed
        // 16-bit range before the cast.
        return int16_t(std::isnan(v) ? 0 : std::clamp(std::trunc(v), -32768.0, 32767.0));
    };
    swf::ColorTransform c;
    // For example, a multiplier of 0.5 becomes 128, and 200 becomes 51200, which is clamped to
    // 32767.
    c.rMul = fixed(rMul * 256);
    c.gMul = fixed(gMul * 256);
    c.bMul = fixed(bMul * 256);
    c.aMul = fixed(aMul * 256);
    c.rAdd = fixed(rAdd);
    c.gAdd = fixed(gAdd);
    c.bAdd = fixed(bAdd);
    c.aAdd = fixed(aAdd);
    return c;
}

// Applies inner first, then this. For example, this with rMul 0.5 and rAdd 10, and inner with rMul
// 1 and rAdd 100, give rMul 0.5 and rAdd 100 * 0.5 + 10, which is 60.
ColorXform ColorXform::Concat(const ColorXform& inner) const {
    ColorXform r;
    r.rMul = rMul * inner.rMul;
    r.gMul = gMul * inner.gMul;
    r.bMul = bMul * inner.bMul;
    r.aMul = aMul * inner.aMul;
    r.rAdd = inner.rAdd * rMul + rAdd;
    r.gAdd = inner.gAdd * gMul + gAdd;
    r.bAdd = inner.bAdd * bMul + bAdd;
    r.aAdd = inner.aAdd * aMul + aAdd;
    return r;
}

// Passes all eight fields, so the constructor fills every channel instead of keeping defaults.
Value NewColorTransform(Runtime& rt, const ColorXform& c) {
    Value args[] = {Value(c.rMul), Value(c.gMul), Value(c.bMul), Value(c.aMul),
                    Value(c.rAdd), Value(c.gAdd), Value(c.bAdd), Value(c.aAdd)};
    return rt.Construct(Value(Class(rt, "ColorTransform")), args);
}

// Returns a copy of the native state, so changes to the result do not reach the object.
std::optional<ColorXform> ColorTransformOf(const Value& v) {
    if (ColorTransformData* d = ColorData(v))
        return d->c;
    return std::nullopt;
}

// A non-object returns false and leaves x and y as they were.
bool ReadPoint(Runtime& rt, const Value& v, double& x, double& y) {
    if (!v.IsObject())
        return false;
    x = Num(rt, v, "x");
    y = Num(rt, v, "y");
    return true;
}

// Same contract as ReadPoint: a non-object returns false and leaves all four outputs unchanged.
bool ReadRect(Runtime& rt, const Value& v, double& x, double& y, double& w, double& h) {
    if (!v.IsObject())
        return false;
    x = Num(rt, v, "x");
    y = Num(rt, v, "y");
    w = Num(rt, v, "width");
    h = Num(rt, v, "height");
    return true;
}

// Each Install call defines its class on flash.geom and records it in the runtime's native roots,
// where Class finds it later.
void InstallGeom(Runtime& rt) {
    Object* geom = Package(rt, "flash.geom");
    InstallPoint(rt, geom);
    InstallRectangle(rt, geom);
    InstallMatrix(rt, geom);
    InstallColorTransform(rt, geom);
    InstallTransform(rt, geom);
}

} // namespace core::avm1
