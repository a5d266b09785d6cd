#include "engine/render/CharacterCache.h"

#include "engine/render/Bitmaps.h"
#include "engine/render/Morph.h"

#include <algorithm>

namespace render {

namespace {
constexpr size_t kMorphRatiosKept = 8;
constexpr size_t kTintedKept = 32;
} // namespace

void CharacterCache::Bind(const core::Dictionary* dict) {
    if (dict != dict_) {
        Clear();
        dict_ = dict;
    }
}

void CharacterCache::Clear() {
    shapes_.clear();
    morphs_.clear();
    bitmaps_.clear();
    tinted_.clear();
    sampled_.clear();
    glyphs_.clear();
    gradients_.Clear();
}

const ShapePaths& CharacterCache::Shape(uint16_t id, const swf::DefineShape& shape) {
    auto it = shapes_.find(id);
    if (it == shapes_.end())
        it = shapes_.emplace(id, BuildShapePaths(shape.shape, shape.usesFillWindingRule)).first;
    return it->second;
}

const ShapePaths& CharacterCache::Morph(uint16_t id, const swf::DefineMorphShape& morph,
                                        uint16_t ratio) {
    auto& list = morphs_[id];
    for (auto& e : list)
        if (e.ratio == ratio)
            return e.paths;
    if (list.size() >= kMorphRatiosKept)
        list.erase(list.begin());
    swf::DefineShape at = MorphAt(morph, ratio / 65535.0);
    list.push_back({ratio, BuildShapePaths(at.shape, false)});
    return list.back().paths;
}

const QImage* CharacterCache::Bitmap(uint16_t id) {
    auto it = bitmaps_.find(id);
    if (it == bitmaps_.end()) {
        QImage image;
        if (const core::Character* c = dict_ ? dict_->Find(id) : nullptr) {
            if (auto* jpeg = std::get_if<swf::DefineBitsJpeg>(c))
                image = DecodeBitsJpeg(*jpeg, dict_->jpegTables);
            else if (auto* lossless = std::get_if<swf::DefineBitsLossless>(c))
                image = DecodeBitsLossless(*lossless);
        }
        it = bitmaps_.emplace(id, std::move(image)).first;
    }
    return it->second.isNull() ? nullptr : &it->second;
}

const QImage* CharacterCache::Bitmap(uint16_t id, const ColorXf& cx) {
    const QImage* plain = Bitmap(id);
    if (!plain || cx.IsIdentity())
        return plain;
    for (size_t i = 0; i < tinted_.size(); ++i) {
        if (tinted_[i].id == id && tinted_[i].cx == cx) {
            std::rotate(tinted_.begin() + i, tinted_.begin() + i + 1, tinted_.end());
            return &tinted_.back().image;
        }
    }
    if (tinted_.size() >= kTintedKept)
        tinted_.erase(tinted_.begin());
    // The transform works on unpremultiplied colour, as for solid fills.
    QImage image = plain->convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            swf::Rgba c = cx.Apply({uint8_t(qRed(row[x])), uint8_t(qGreen(row[x])),
                                    uint8_t(qBlue(row[x])), uint8_t(qAlpha(row[x]))});
            row[x] = qRgba(c.r, c.g, c.b, c.a);
        }
    }
    tinted_.push_back({id, cx, image.convertToFormat(QImage::Format_ARGB32_Premultiplied)});
    return &tinted_.back().image;
}

const QPainterPath* CharacterCache::Glyph(uint16_t fontId, const swf::DefineFont& font,
                                          uint32_t index) {
    if (index >= font.glyphs.size())
        return nullptr;
    auto& list = glyphs_[fontId];
    if (list.size() != font.glyphs.size())
        list.resize(font.glyphs.size());
    if (!list[index])
        list[index] = std::make_unique<QPainterPath>(BuildOutline(font.glyphs[index]));
    return list[index].get();
}

bool CharacterCache::SampleKey::operator==(const SampleKey& o) const {
    return image == o.image && std::equal(matrix, matrix + 6, o.matrix) && area == o.area &&
           repeat == o.repeat && smooth == o.smooth;
}

QImage CharacterCache::Sampled(const SampleKey& key, const std::function<QImage()>& make) {
    for (size_t i = 0; i < sampled_.size(); ++i) {
        if (sampled_[i].first == key) {
            std::rotate(sampled_.begin() + i, sampled_.begin() + i + 1, sampled_.end());
            return sampled_.back().second;
        }
    }
    // A few full-screen pictures at most: enough for a frame's bitmaps to be kept.
    constexpr size_t kKept = 16;
    if (sampled_.size() >= kKept)
        sampled_.erase(sampled_.begin());
    sampled_.emplace_back(key, make());
    return sampled_.back().second;
}

} // namespace render
