#pragma once
// Small builders for render tests: shapes from edge lists, one-object display lists, and
// rendering a dictionary and display list at stage size.

#include "engine/core/DisplayList.h"
#include "engine/core/Timeline.h"
#include "engine/render/StageRenderer.h"

#include <QImage>

#include <initializer_list>
#include <utility>

namespace rendertest {

inline swf::ShapeRecord Style(std::optional<uint32_t> fill0, std::optional<uint32_t> fill1,
                              std::optional<uint32_t> line = {}) {
    swf::ShapeRecord r;
    r.fillStyle0 = fill0;
    r.fillStyle1 = fill1;
    r.lineStyle = line;
    return r;
}

inline swf::ShapeRecord Move(int32_t x, int32_t y) {
    swf::ShapeRecord r;
    r.hasMove = true;
    r.moveX = x;
    r.moveY = y;
    return r;
}

inline swf::ShapeRecord Line(int32_t dx, int32_t dy) {
    swf::ShapeRecord r;
    r.kind = swf::ShapeRecord::Kind::StraightEdge;
    r.deltaX = dx;
    r.deltaY = dy;
    return r;
}

// A closed rectangle (twips) drawn clockwise on screen from its top left corner.
inline void AddRect(std::vector<swf::ShapeRecord>& recs, int32_t x, int32_t y, int32_t w,
                    int32_t h) {
    recs.push_back(Move(x, y));
    recs.push_back(Line(w, 0));
    recs.push_back(Line(0, h));
    recs.push_back(Line(-w, 0));
    recs.push_back(Line(0, -h));
}

inline swf::FillStyle Solid(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    swf::FillStyle f;
    f.color = {r, g, b, a};
    return f;
}

// A shape of one fill style whose records follow.
inline swf::DefineShape MakeShape(std::vector<swf::FillStyle> fills,
                                  std::vector<swf::ShapeRecord> records, int version = 3) {
    swf::DefineShape s;
    s.version = version;
    s.shape.fillStyles = std::move(fills);
    s.shape.records = std::move(records);
    return s;
}

inline core::DisplayObject Placed(uint16_t depth, uint16_t id, swf::Matrix m = {}) {
    core::DisplayObject o;
    o.depth = depth;
    o.characterId = id;
    o.matrix = m;
    return o;
}

inline QImage Render(const core::Dictionary& dict, const core::DisplayList& list, int w, int h,
                     render::Quality quality = render::Quality::Low,
                     swf::Rgba background = {255, 255, 255, 255}) {
    render::StageRenderer renderer;
    render::ViewOptions view;
    view.size = QSize(w, h);
    view.quality = quality;
    return renderer.Render(dict, list, swf::Rect{0, w * 20, 0, h * 20}, background, view);
}

inline QRgb At(const QImage& image, int x, int y) {
    return image.pixel(x, y);
}

} // namespace rendertest
