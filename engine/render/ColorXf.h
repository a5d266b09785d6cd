#pragma once
// A colour transform as the renderer combines it down the display list: multiply terms as
// factors (1.0 = unchanged), add terms in 0..255 units.

#include "engine/swf/Records.h"

#include <QColor>

namespace render {

struct ColorXf {
    double rMul = 1, gMul = 1, bMul = 1, aMul = 1;
    double rAdd = 0, gAdd = 0, bAdd = 0, aAdd = 0;

    static ColorXf From(const swf::ColorTransform& c);
    // The transform of a child placed under this one: the child's applies first.
    ColorXf Then(const ColorXf& parent) const;
    bool IsIdentity() const;
    // Changes nothing but alpha, by a factor only.
    bool IsAlphaOnly() const;
    swf::Rgba Apply(swf::Rgba c) const;
    QColor ApplyColor(swf::Rgba c) const;
    bool operator==(const ColorXf&) const = default;
};

} // namespace render
