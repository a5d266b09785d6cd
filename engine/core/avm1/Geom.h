#pragma once
// The flash.geom classes as native code sees them: making Points, Rectangles, Matrices and
// ColorTransforms for scripts, and reading them back from script objects.

#include "engine/core/avm1/Runtime.h"
#include "engine/swf/Records.h"

#include <optional>
#include <string_view>

namespace core::avm1 {

// The package object of a dotted name ("flash.geom"), made on first use. Movies older than
// SWF 8 do not see `flash` until ASSetPropFlags shows it, as in Flash Player.
Object* Package(Runtime& rt, std::string_view path);
// A class of a package ("flash.geom", "Point"); null when a script replaced it.
Object* PackageClass(Runtime& rt, std::string_view package, std::string_view name);

Value NewPoint(Runtime& rt, const Value& x, const Value& y);
Value NewRectangle(Runtime& rt, double x, double y, double width, double height);
// Matrices in pixels (translation not in twips).
Value NewMatrix(Runtime& rt, const swf::Matrix& m);
swf::Matrix ReadMatrix(Runtime& rt, const Value& v);

// A colour transform as ActionScript holds it: multipliers as fractions, offsets in 0..255.
struct ColorXform {
    double rMul = 1, gMul = 1, bMul = 1, aMul = 1;
    double rAdd = 0, gAdd = 0, bAdd = 0, aAdd = 0;
    static ColorXform From(const swf::ColorTransform& c);
    swf::ColorTransform ToSwf() const;
    // This transform applied after `inner`.
    ColorXform Concat(const ColorXform& inner) const;
};
Value NewColorTransform(Runtime& rt, const ColorXform& c);
// The transform of a ColorTransform object; nullopt for anything else.
std::optional<ColorXform> ColorTransformOf(const Value& v);

// Reads {x, y} of a Point-like object.
bool ReadPoint(Runtime& rt, const Value& v, double& x, double& y);
// Reads {x, y, width, height} of a Rectangle-like object; false for a non-object.
bool ReadRect(Runtime& rt, const Value& v, double& x, double& y, double& w, double& h);

} // namespace core::avm1
