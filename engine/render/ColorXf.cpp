/*
 * Implements colour transforms: From divides the multiply terms by 256 into factors, Then composes
 * a child's transform with its parent's, and Apply transforms each channel with truncation and
 * clamping.
 */
#include "engine/render/ColorXf.h"

#include <algorithm>
#include <cmath>

namespace render {

namespace {
uint8_t Channel(uint8_t c, double mul, double add) {
    // Flash works in 8.8 fixed point and truncates.
    double v = std::floor(c * mul + add);
    return static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
}
} // namespace

ColorXf ColorXf::From(const swf::ColorTransform& c) {
    ColorXf x;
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

// Applying this and then p gives (c*m1 + a1)*m2 + a2, so the factors multiply and this add term is
// scaled by p's factor before p's add joins it.
ColorXf ColorXf::Then(const ColorXf& p) const {
    ColorXf x;
    x.rMul = rMul * p.rMul;
    x.gMul = gMul * p.gMul;
    x.bMul = bMul * p.bMul;
    x.aMul = aMul * p.aMul;
    x.rAdd = rAdd * p.rMul + p.rAdd;
    x.gAdd = gAdd * p.gMul + p.gAdd;
    x.bAdd = bAdd * p.bMul + p.bAdd;
    x.aAdd = aAdd * p.aMul + p.aAdd;
    return x;
}

bool ColorXf::IsIdentity() const {
    return *this == ColorXf{};
}

bool ColorXf::IsAlphaOnly() const {
    return rMul == 1 && gMul == 1 && bMul == 1 && rAdd == 0 && gAdd == 0 && bAdd == 0 && aAdd == 0;
}

swf::Rgba ColorXf::Apply(swf::Rgba c) const {
    return {Channel(c.r, rMul, rAdd), Channel(c.g, gMul, gAdd), Channel(c.b, bMul, bAdd),
            Channel(c.a, aMul, aAdd)};
}

QColor ColorXf::ApplyColor(swf::Rgba c) const {
    swf::Rgba t = Apply(c);
    return QColor(t.r, t.g, t.b, t.a);
}

} // namespace render
