/*
 * Answers whether a point hits a display object, and which state a button shows. HitObject takes a
 * point in the parent's coordinates and inverts the object's matrix. It then hands off to
 * HitButton, which checks only hit-test records, or to HitCharacter. HitCharacter tests shapes
 * exactly, tests text, bitmaps, video and morphs by their boxes, and passes sprites to
 * HitTimelineShapes. That function checks the clip's drawing and then its display list through
 * HitList, which resolves masks before the objects they cover. The remaining functions map button
 * phases to condition flags and to the state shown, and handle the affine matrices.
 */
#include "engine/core/Buttons.h"

#include "engine/core/EditText.h"
#include "engine/core/Timeline.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

namespace core {

namespace {

constexpr int kMaxHitNesting = 32;
constexpr int kMaxButtonNesting = 4; // buttons within buttons' hit areas
constexpr int kCurveSteps = 8;       // straight pieces per curved edge when hit-testing

bool InRect(const swf::Rect& r, double x, double y) {
    return x >= r.xMin && x <= r.xMax && y >= r.yMin && y <= r.yMax;
}

// Squared distance from the point to the nearest point of the segment. The projection t is clamped
// to the segment's ends, and a zero-length segment measures to its start. Example: point (5,5) and
// segment (0,0)-(10,0) give t 0.5 and 25.
double SegmentDistance2(double px, double py, double x0, double y0, double x1, double y1) {
    const double dx = x1 - x0, dy = y1 - y0;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((px - x0) * dx + (py - y0) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    const double ex = x0 + t * dx - px, ey = y0 + t * dy - py;
    return ex * ex + ey * ey;
}

bool HitList(const Dictionary& dict, const DisplayList& list, double x, double y, int nesting);

// x and y are already in the object's own coordinates, because the caller has inverted its matrix.
bool HitCharacter(const Dictionary& dict, const DisplayObject& obj, double x, double y,
                  int nesting) {
    if (nesting > kMaxHitNesting)
        return false;
    if (obj.editText)
        return InRect(obj.editText->bounds, x, y);
    if (obj.button)
        return false; // buttons hit by their hit-test records, see HitObject
    const Character* c = dict.Find(obj.characterId);
    if (!c)
        return false;
    if (auto* shape = std::get_if<swf::DefineShape>(c))
        return ShapeContains(shape->shape, shape->bounds, x, y, shape->usesFillWindingRule);
    if (auto* morph = std::get_if<swf::DefineMorphShape>(c)) {
        // Only the morph's bounds, blended by its ratio, are tested: ratio 0 uses the start
        // bounds, 65535 the end bounds, and 32768 about halfway between.
        const double t = obj.ratio / 65535.0;
        auto mix = [t](int32_t a, int32_t b) { return a + (b - a) * t; };
        const auto &s = morph->startBounds, &e = morph->endBounds;
        return x >= mix(s.xMin, e.xMin) && x <= mix(s.xMax, e.xMax) && y >= mix(s.yMin, e.yMin) &&
               y <= mix(s.yMax, e.yMax);
    }
    if (auto* text = std::get_if<swf::DefineText>(c))
        return InRect(text->bounds, x, y);
    if (auto* bits = std::get_if<swf::DefineBitsLossless>(c))
        return x >= 0 && y >= 0 && x < bits->width * 20.0 && y < bits->height * 20.0;
    if (auto* video = std::get_if<VideoStreamDefinition>(c))
        return x >= 0 && y >= 0 && x < video->stream.width * 20.0 && y < video->stream.height * 20.0;
    if (obj.sprite)
        return HitTimelineShapes(dict, *obj.sprite, x, y, nesting + 1);
    return false;
}

bool HitButton(const Dictionary& dict, const DisplayObject& obj, double x, double y, int nesting) {
    const Character* c = dict.Find(obj.characterId);
    auto* def = c ? std::get_if<swf::DefineButton>(c) : nullptr;
    // A character that is not a button, or one nested more than kMaxButtonNesting buttons deep,
    // never hits.
    if (!def || nesting > kMaxButtonNesting)
        return false;
    for (const swf::ButtonRecord& rec : def->records) {
        if (!rec.stateHitTest)
            continue;
        swf::Matrix inverse;
        // A record with a singular matrix cannot map the point and is skipped.
        if (!Invert(rec.matrix, inverse))
            continue;
        double lx, ly;
        Apply(inverse, x, y, lx, ly);
        DisplayObject probe;
        probe.characterId = rec.characterId;
        const Character* rc = dict.Find(rec.characterId);
        if (!rc)
            continue;
        if (std::holds_alternative<swf::DefineButton>(*rc)) {
            // The nested button gets a fresh instance with no shown children, so its sprite
            // records cannot count and only its other hit records decide.
            probe.button = std::make_shared<ButtonInstance>();
            if (HitButton(dict, probe, lx, ly, nesting + 1))
                return true;
        } else if (std::holds_alternative<SpriteDefinition>(*rc)) {
            // The hit area of a sprite record is its first frame's shapes, which the button's
            // shown children hold when the record is also shown; otherwise its bounds are
            // unknown here and the record does not count.
            if (obj.button)
                if (auto it = obj.button->children.find(rec.depth);
                    it != obj.button->children.end() && it->second.characterId == rec.characterId &&
                    HitCharacter(dict, it->second, lx, ly, nesting + 1))
                    return true;
        } else if (auto* text = std::get_if<swf::DefineEditText>(rc)) {
            if (InRect(text->bounds, lx, ly))
                return true;
        } else if (HitCharacter(dict, probe, lx, ly, nesting + 1)) {
            return true;
        }
    }
    return false;
}

bool HitList(const Dictionary& dict, const DisplayList& list, double x, double y, int nesting) {
    // Masks first: an object under a mask counts only where the mask covers the point.
    std::vector<std::pair<uint16_t, uint16_t>> maskedOut; // depth ranges whose mask misses
    for (const auto& [depth, obj] : list) {
        if (obj.clipDepth == 0)
            continue;
        swf::Matrix inverse;
        double lx, ly;
        bool inside = Invert(obj.matrix, inverse);
        if (inside) {
            Apply(inverse, x, y, lx, ly);
            inside = HitCharacter(dict, obj, lx, ly, nesting + 1);
        }
        if (!inside)
            maskedOut.emplace_back(depth, obj.clipDepth);
    }
    // Walks the list in reverse and stops at the first hit; invisible objects and masks themselves
    // never hit.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        const DisplayObject& obj = it->second;
        if (!obj.visible || obj.clipDepth > 0)
            continue;
        bool masked = false;
        // Example: a mask at depth 3 with clipDepth 6 that misses the point hides depths 4 to 6,
        // while depth 3 itself and depth 7 still count.
        for (auto [from, to] : maskedOut)
            masked |= it->first > from && it->first <= to;
        if (!masked && HitObject(dict, obj, x, y))
            return true;
    }
    return false;
}

} // namespace

// Looks up the condition flag for one phase change. A pair that is not in the table, such as Idle
// to OutDown or a phase to itself, gives 0.
uint16_t ButtonTransition(ButtonPhase from, ButtonPhase to) {
    using P = ButtonPhase;
    namespace C = swf::ButtonCondition;
    static constexpr struct {
        P from, to;
        uint16_t condition;
    } kTable[] = {
        {P::Idle, P::OverUp, C::IdleToOverUp},
        {P::OverUp, P::Idle, C::OverUpToIdle},
        {P::OverUp, P::OverDown, C::OverUpToOverDown},
        {P::OverDown, P::OverUp, C::OverDownToOverUp},
        {P::OverDown, P::OutDown, C::OverDownToOutDown},
        {P::OutDown, P::OverDown, C::OutDownToOverDown},
        {P::OutDown, P::Idle, C::OutDownToIdle},
        {P::Idle, P::OverDown, C::IdleToOverDown},
        {P::OverDown, P::Idle, C::OverDownToIdle},
    };
    for (const auto& t : kTable)
        if (t.from == from && t.to == to)
            return t.condition;
    return 0;
}

uint8_t ButtonShown(ButtonPhase phase, bool trackAsMenu) {
    switch (phase) {
    case ButtonPhase::OverUp:
        return ShowOver;
    case ButtonPhase::OverDown:
        return ShowDown;
    case ButtonPhase::OutDown:
        // Dragged off while pressed: a menu-tracking button shows its up state, any other button
        // its over state.
        return trackAsMenu ? ShowUp : ShowOver;
    default:
        return ShowUp;
    }
}

// The result maps a point through c first and then through p: for c a move by 10 and p a scale by
// 2, a point at 0 ends at 20.
swf::Matrix Concat(const swf::Matrix& c, const swf::Matrix& p) {
    swf::Matrix m;
    m.a = p.a * c.a + p.c * c.b;
    m.b = p.b * c.a + p.d * c.b;
    m.c = p.a * c.c + p.c * c.d;
    m.d = p.b * c.c + p.d * c.d;
    m.tx = p.a * c.tx + p.c * c.ty + p.tx;
    m.ty = p.b * c.tx + p.d * c.ty + p.ty;
    return m;
}

bool Invert(const swf::Matrix& m, swf::Matrix& out) {
    const double det = m.a * m.d - m.b * m.c;
    // A non-finite or near-zero determinant fails and leaves out untouched. Example: scale 2 with
    // tx 10 inverts to scale 0.5 with tx -5, which sends 10 back to 0.
    if (!std::isfinite(det) || std::abs(det) < 1e-12)
        return false;
    out.a = m.d / det;
    out.b = -m.b / det;
    out.c = -m.c / det;
    out.d = m.a / det;
    out.tx = -(out.a * m.tx + out.c * m.ty);
    out.ty = -(out.b * m.tx + out.d * m.ty);
    return true;
}

void Apply(const swf::Matrix& m, double x, double y, double& outX, double& outY) {
    outX = m.a * x + m.c * y + m.tx;
    outY = m.b * x + m.d * y + m.ty;
}

bool ShapeContains(const swf::Shape& shape, const swf::Rect& bounds, double px, double py,
                   bool nonZero) {
    if (!InRect(bounds, px, py))
        return false;
    // Crossings of a ray to the right, counted per fill style of each style layer: an odd
    // count for any style puts the point inside that fill (edges between two areas of the
    // same style do not count).
    std::map<std::pair<int, uint32_t>, int> crossings;
    const std::vector<swf::LineStyle>* lines = &shape.lineStyles;
    // Each style-change record with new styles starts a new layer, so fill index 1 of one layer
    // and fill index 1 of the next are counted apart.
    int layer = 0;
    uint32_t fill0 = 0, fill1 = 0, line = 0;
    double x = 0, y = 0;
    bool onStroke = false;
    auto segment = [&](double x0, double y0, double x1, double y1) {
        // An edge counts only when it separates two different fills and straddles the point's
        // height. The strict > places an end lying exactly at py on one side only, so a shared
        // vertex is not counted twice.
        if (fill0 != fill1 && ((y0 > py) != (y1 > py))) {
            const double xi = x0 + (py - y0) * (x1 - x0) / (y1 - y0);
            if (xi > px) {
                // Even-odd counts crossings; non-zero adds the edge's direction, the fill on
                // its right going one way and the fill on its left the other.
                const int dir = !nonZero ? 1 : (y1 > y0 ? 1 : -1);
                if (fill0)
                    crossings[{layer, fill0}] -= dir;
                // Example: point (0,0) and an edge from (10,-5) to (10,5) with fill1 1 and fill0 0
                // cross at x 10. That adds 1 to style 1, and the odd count puts the point inside.
                if (fill1)
                    crossings[{layer, fill1}] += dir;
            }
        }
        // Line styles are numbered from 1, with 0 meaning none. A stroke is treated as at least 20
        // wide, and once the point lies on any stroke this check stops.
        if (line && line <= lines->size() && !onStroke) {
            const double half = std::max(20.0, double((*lines)[line - 1].width)) / 2;
            onStroke = SegmentDistance2(px, py, x0, y0, x1, y1) <= half * half;
        }
    };
    for (const swf::ShapeRecord& rec : shape.records) {
        switch (rec.kind) {
        case swf::ShapeRecord::Kind::StyleChange:
            if (rec.hasNewStyles) {
                ++layer;
                lines = &rec.newLineStyles;
                fill0 = fill1 = line = 0;
            }
            if (rec.hasMove) {
                x = rec.moveX;
                y = rec.moveY;
            }
            if (rec.fillStyle0)
                fill0 = *rec.fillStyle0;
            if (rec.fillStyle1)
                fill1 = *rec.fillStyle1;
            if (rec.lineStyle)
                line = *rec.lineStyle;
            break;
        case swf::ShapeRecord::Kind::StraightEdge:
            segment(x, y, x + rec.deltaX, y + rec.deltaY);
            x += rec.deltaX;
            y += rec.deltaY;
            break;
        case swf::ShapeRecord::Kind::CurvedEdge: {
            // The control point is relative to the start and the anchor is relative to the
            // control; the quadratic curve is cut into kCurveSteps chords.
            const double cx = x + rec.controlDX, cy = y + rec.controlDY;
            const double ax = cx + rec.anchorDX, ay = cy + rec.anchorDY;
            double lx = x, ly = y;
            for (int i = 1; i <= kCurveSteps; ++i) {
                const double t = double(i) / kCurveSteps, u = 1 - t;
                const double nx = u * u * x + 2 * u * t * cx + t * t * ax;
                const double ny = u * u * y + 2 * u * t * cy + t * t * ay;
                segment(lx, ly, nx, ny);
                lx = nx;
                ly = ny;
            }
            x = ax;
            y = ay;
            break;
        }
        }
    }
    if (onStroke)
        return true;
    for (const auto& [key, count] : crossings)
        if (nonZero ? count != 0 : count % 2 != 0)
            return true;
    return false;
}

bool HitTimelineShapes(const Dictionary& dict, const Timeline& timeline, double x, double y,
                       int nesting) {
    if (nesting > kMaxHitNesting)
        return false;
    // What the drawing methods drew lies under the clip's objects.
    if (const auto& drawing = timeline.Drawing();
        drawing && ShapeContains(drawing->shape, drawing->bounds, x, y))
        return true;
    return HitList(dict, timeline.Objects(), x, y, nesting + 1);
}

// Entry point for one object: the point arrives in the parent's coordinates and nesting starts at
// 0. An object scaled to zero has no inverse and is never hit.
bool HitObject(const Dictionary& dict, const DisplayObject& object, double x, double y) {
    swf::Matrix inverse;
    if (!Invert(object.matrix, inverse))
        return false;
    double lx, ly;
    Apply(inverse, x, y, lx, ly);
    if (object.button)
        return HitButton(dict, object, lx, ly, 0);
    return HitCharacter(dict, object, lx, ly, 0);
}

} // namespace core
