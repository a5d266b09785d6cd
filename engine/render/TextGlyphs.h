#pragma once
// The glyphs of a static text where Flash lays them out: a record may change the font, the
// height and the pen's position, and every glyph moves the pen by its advance.

#include "engine/core/DisplayList.h"
#include "engine/render/CharacterCache.h"
#include "engine/swf/Records.h"

#include <QPainterPath>
#include <QTransform>
#include <variant>

namespace render {

// onRecord(record) at the start of each record, then visit(glyph, placement) for each glyph of
// a known font, the placement in the text's own space (its matrix not applied).
template <typename OnRecord, typename Visit>
void ForEachTextGlyph(const core::Dictionary& dict, CharacterCache& cache,
                      const swf::DefineText& text, OnRecord&& onRecord, Visit&& visit) {
    const swf::DefineFont* font = nullptr;
    uint16_t fontId = 0;
    double height = 0, x = 0, y = 0;
    for (const auto& rec : text.records) {
        if (rec.fontId) {
            fontId = *rec.fontId;
            const core::Character* c = dict.Find(fontId);
            font = c ? std::get_if<swf::DefineFont>(c) : nullptr;
            height = rec.height;
        }
        if (rec.xOffset)
            x = *rec.xOffset;
        if (rec.yOffset)
            y = *rec.yOffset;
        onRecord(rec);
        const double scale = font ? height / (font->version == 3 ? 20480.0 : 1024.0) : 0;
        for (const auto& g : rec.glyphs) {
            if (font)
                if (const QPainterPath* path = cache.Glyph(fontId, *font, g.index))
                    visit(*path, QTransform(scale, 0, 0, scale, x, y));
            x += g.advance;
        }
    }
}

template <typename Visit>
void ForEachTextGlyph(const core::Dictionary& dict, CharacterCache& cache,
                      const swf::DefineText& text, Visit&& visit) {
    ForEachTextGlyph(dict, cache, text, [](const auto&) {}, visit);
}

} // namespace render
