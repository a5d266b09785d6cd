/*
 * Keeps converted characters across frames. Shapes and decoded bitmaps sit in maps keyed by
 * character id, each entry holding a byte estimate and the frame that last used it, so NextFrame
 * can drop the least recently drawn entries until each budget is met. Morph ratios, script
 * drawings, tinted bitmaps and resampled fills live in short lists capped by count; when a list is
 * full, the entry at its front goes. Filtered pictures have their own byte budget and expire a
 * fixed number of frames after their last use. ShapeSignature hashes a whole shape so that
 * drawings can be matched without comparing them.
 */
#include "engine/render/CharacterCache.h"

#include "engine/render/Bitmaps.h"
#include "engine/render/HashMix.h"
#include "engine/render/Morph.h"

#include <algorithm>
#include <cstring>

namespace render {

namespace {
// Count caps rather than byte budgets: ratios kept per morph, tinted copies, and script drawings.
// When a list is at its cap, the entry at its front is erased before a new one is added.
constexpr size_t kMorphRatiosKept = 8;
constexpr size_t kTintedKept = 32;
constexpr size_t kDrawingsKept = 64;
// Folds every field of a fill style into h in a fixed order, so a change to any colour, matrix
// term, gradient stop or bitmap id changes the hash.
void MixFill(uint64_t& h, const swf::FillStyle& f) {
    Mix(h, uint64_t(f.type));
    Mix(h, (uint64_t(f.color.r) << 24) | (f.color.g << 16) | (f.color.b << 8) | f.color.a);
    for (double v : {f.matrix.a, f.matrix.b, f.matrix.c, f.matrix.d, f.matrix.tx, f.matrix.ty})
        MixDouble(h, v);
    Mix(h, (f.gradient.spreadMode << 8) | f.gradient.interpolationMode);
    MixDouble(h, f.gradient.focalPoint);
    // Stops are mixed in order, each as one word that packs the ratio above the four colour bytes.
    for (const swf::GradientRecord& r : f.gradient.records)
        Mix(h, (uint64_t(r.ratio) << 32) | (uint64_t(r.color.r) << 24) | (r.color.g << 16) |
                   (r.color.b << 8) | r.color.a);
    Mix(h, f.bitmapId);
}

// Cap, join and the flag fields are packed at distinct bit offsets into one word. The fill is
// mixed only when hasFill is set, so an unused fill field never alters the hash.
void MixLine(uint64_t& h, const swf::LineStyle& l) {
    Mix(h, l.width);
    Mix(h, (uint64_t(l.color.r) << 24) | (l.color.g << 16) | (l.color.b << 8) | l.color.a);
    Mix(h, (uint64_t(l.startCap) << 0) | (uint64_t(l.endCap) << 8) | (uint64_t(l.join) << 16) |
               (uint64_t(l.noHScale) << 24) | (uint64_t(l.noVScale) << 25) |
               (uint64_t(l.pixelHinting) << 26) | (uint64_t(l.noClose) << 27) |
               (uint64_t(l.hasFill) << 28));
    MixDouble(h, l.miterLimit);
    if (l.hasFill)
        MixFill(h, l.fill);
}

} // namespace

// Starts from a fixed seed, then mixes the fill list, a fixed marker, the line list and every
// record in order. The marker keeps the same styles split differently between the two lists from
// hashing alike.
uint64_t ShapeSignature(const swf::Shape& shape) {
    uint64_t h = 0x6A09E667F3BCC909ull;
    for (const swf::FillStyle& f : shape.fillStyles)
        MixFill(h, f);
    Mix(h, 0xF111);
    for (const swf::LineStyle& l : shape.lineStyles)
        MixLine(h, l);
    for (const swf::ShapeRecord& r : shape.records) {
        Mix(h, uint64_t(r.kind));
        if (r.kind == swf::ShapeRecord::Kind::StyleChange) {
            Mix(h, r.hasMove);
            // Each signed coordinate is cast to uint32_t before packing, so a negative value fills
            // only its own 32-bit half instead of sign-extending over the other.
            Mix(h, (uint64_t(uint32_t(r.moveX)) << 32) | uint32_t(r.moveY));
            for (const auto& style : {r.fillStyle0, r.fillStyle1, r.lineStyle})
                Mix(h, style ? uint64_t(*style) + 1 : 0);
            if (r.hasNewStyles) {
                Mix(h, 0x5E11);
                for (const swf::FillStyle& f : r.newFillStyles)
                    MixFill(h, f);
                Mix(h, 0xF111);
                for (const swf::LineStyle& l : r.newLineStyles)
                    MixLine(h, l);
            }
        } else {
            Mix(h, (uint64_t(uint32_t(r.deltaX)) << 32) | uint32_t(r.deltaY));
            Mix(h, (uint64_t(uint32_t(r.controlDX)) << 32) | uint32_t(r.controlDY));
            Mix(h, (uint64_t(uint32_t(r.anchorDX)) << 32) | uint32_t(r.anchorDY));
        }
    }
    return h;
}

// Clears only when the dictionary pointer changes; binding the same dictionary again keeps
// everything.
void CharacterCache::Bind(const core::Dictionary* dict) {
    if (dict != dict_) {
        Clear();
        dict_ = dict;
    }
}

// Byte totals are reset together with their maps so that budgets count from zero again. frame_ is
// left as it is, so frame numbers stay increasing.
void CharacterCache::Clear() {
    shapes_.clear();
    shapeBytes_ = bitmapBytes_ = 0;
    morphs_.clear();
    drawings_.clear();
    bitmaps_.clear();
    tinted_.clear();
    sampled_.clear();
    filtered_.clear();
    filteredBytes_ = 0;
    glyphs_.clear();
    gradients_.Clear();
}

namespace {

// An estimate: the path object plus one Element per element.
size_t PathBytes(const QPainterPath& path) {
    return sizeof(QPainterPath) + size_t(path.elementCount()) * sizeof(QPainterPath::Element);
}

// Uses capacity, not size, because reserved memory is held too.
size_t FlatBytes(const FlatPath& flat) {
    return flat.points.capacity() * sizeof(QPointF) + flat.starts.capacity() * sizeof(uint32_t);
}

// The paths and their flattened points; outlines made later for strokes are left out.
size_t PathsBytes(const ShapePaths& paths) {
    size_t bytes = sizeof(ShapePaths);
    for (const ShapeLayer& layer : paths.layers) {
        for (const FillPart& f : layer.fills)
            bytes += sizeof(FillPart) + PathBytes(f.path) + FlatBytes(f.flat);
        for (const StrokePart& s : layer.strokes)
            bytes += sizeof(StrokePart) + PathBytes(s.path);
    }
    return bytes;
}

// Drops the entries drawn longest ago (never those of the current frame) until `bytes`
// fits `budget`.
template <typename Map> void Evict(Map& map, size_t& bytes, size_t budget, uint64_t frame) {
    // Under budget nothing is sorted or dropped.
    if (bytes <= budget)
        return;
    std::vector<std::pair<uint64_t, uint16_t>> order;
    order.reserve(map.size());
    for (const auto& [id, entry] : map)
        if (entry.used < frame)
            order.push_back({entry.used, id});
    // The pairs sort by last-used frame first, so the oldest go first; ties fall to the lower id.
    std::sort(order.begin(), order.end());
    for (const auto& [used, id] : order) {
        if (bytes <= budget)
            break;
        auto it = map.find(id);
        // Clamped so the unsigned total stops at zero rather than wrapping.
        bytes -= std::min(bytes, it->second.bytes);
        map.erase(it);
    }
}

} // namespace

// frame_ is advanced before evicting, so everything used in the frame just finished is older than
// the new frame and can be evicted; nothing is marked with the new frame yet.
void CharacterCache::NextFrame() {
    ++frame_;
    Evict(shapes_, shapeBytes_, shapeBudget_, frame_);
    Evict(bitmaps_, bitmapBytes_, bitmapBudget_, frame_);
    // An entry stays while used + kFilteredFrames >= frame_. One used at frame 10 is kept through
    // frame 130 and dropped when NextFrame reaches 131.
    std::erase_if(filtered_, [&](const auto& entry) {
        if (entry.second.used + kFilteredFrames >= frame_)
            return false;
        filteredBytes_ -= std::min<size_t>(filteredBytes_, entry.second.image.sizeInBytes());
        return true;
    });
}

// A hit stamps the entry with the current frame, which keeps it from expiring and makes it the
// last choice when KeepFiltered needs room.
const QImage* CharacterCache::Filtered(uint64_t key, QRect* drawn) {
    auto it = filtered_.find(key);
    if (it == filtered_.end())
        return nullptr;
    it->second.used = frame_;
    if (drawn)
        *drawn = it->second.drawn;
    return &it->second.image;
}

void CharacterCache::KeepFiltered(uint64_t key, const QImage& image, const QRect& drawn) {
    const size_t bytes = size_t(image.sizeInBytes());
    // A picture larger than half the budget is never stored, so a single entry cannot push out
    // most of the others.
    if (bytes > kFilteredBudget / 2)
        return;
    // Those used longest ago make room.
    while (filteredBytes_ + bytes > kFilteredBudget && !filtered_.empty()) {
        auto oldest = filtered_.begin();
        for (auto it = filtered_.begin(); it != filtered_.end(); ++it)
            if (it->second.used < oldest->second.used)
                oldest = it;
        filteredBytes_ -= std::min<size_t>(filteredBytes_, oldest->second.image.sizeInBytes());
        filtered_.erase(oldest);
    }
    // When the key already exists, the old picture's size is subtracted before the new one is
    // added, so filteredBytes_ stays the sum over the entries.
    auto [it, added] = filtered_.try_emplace(key);
    if (!added)
        filteredBytes_ -= std::min<size_t>(filteredBytes_, it->second.image.sizeInBytes());
    it->second = {image, drawn, frame_};
    filteredBytes_ += bytes;
}

// Built on first request from the records, with the shape's fill rule and the workers if set. The
// byte estimate taken here is what Evict subtracts later.
const ShapePaths& CharacterCache::Shape(uint16_t id, const swf::DefineShape& shape) {
    auto it = shapes_.find(id);
    if (it == shapes_.end()) {
        ShapeEntry entry{BuildShapePaths(shape.shape, shape.usesFillWindingRule, workers_)};
        entry.bytes = PathsBytes(entry.paths);
        shapeBytes_ += entry.bytes;
        it = shapes_.emplace(id, std::move(entry)).first;
    }
    it->second.used = frame_;
    return it->second.paths;
}

// Not counted against any byte budget. A hit does not move its entry, so when the list is full the
// ratio built earliest is erased even if it was just used.
const ShapePaths& CharacterCache::Morph(uint16_t id, const swf::DefineMorphShape& morph,
                                        uint16_t ratio) {
    auto& list = morphs_[id];
    for (auto& e : list)
        if (e.ratio == ratio)
            return e.paths;
    if (list.size() >= kMorphRatiosKept)
        list.erase(list.begin());
    // Ratio 0..65535 maps to 0..1; for example, 32768 morphs at about 0.50.
    swf::DefineShape at = MorphAt(morph, ratio / 65535.0);
    list.push_back({ratio, BuildShapePaths(at.shape, false)});
    return list.back().paths;
}

// A hit is rotated to the back, so the front always holds the drawing asked for longest ago, and
// that is the one erased at kDrawingsKept.
const ShapePaths& CharacterCache::Drawing(const swf::DefineShape& drawing, uint64_t signature) {
    for (size_t i = 0; i < drawings_.size(); ++i) {
        if (drawings_[i].signature == signature) {
            std::rotate(drawings_.begin() + i, drawings_.begin() + i + 1, drawings_.end());
            return drawings_.back().paths;
        }
    }
    if (drawings_.size() >= kDrawingsKept)
        drawings_.erase(drawings_.begin());
    drawings_.push_back({signature, BuildShapePaths(drawing.shape, false)});
    return drawings_.back().paths;
}

// Decodes on first request only. A missing or undecodable character is stored as a null image
// worth just its entry size, so it is not decoded again each frame, and it returns null.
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
        BitmapEntry entry{std::move(image)};
        // A null image can report a negative size, hence the floor at zero.
        entry.bytes =
            sizeof(BitmapEntry) + size_t(std::max<qsizetype>(0, entry.image.sizeInBytes()));
        bitmapBytes_ += entry.bytes;
        it = bitmaps_.emplace(id, std::move(entry)).first;
    }
    it->second.used = frame_;
    return it->second.image.isNull() ? nullptr : &it->second.image;
}

// With no bitmap or an identity transform, the plain bitmap is returned and no copy is made.
const QImage* CharacterCache::Bitmap(uint16_t id, const ColorXf& cx) {
    const QImage* plain = Bitmap(id);
    if (!plain || cx.IsIdentity())
        return plain;
    // A hit needs both the same id and an equal transform, and is moved to the back of the list.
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
    // Converted back to premultiplied, the format every other bitmap here is returned in.
    tinted_.push_back({id, cx, image.convertToFormat(QImage::Format_ARGB32_Premultiplied)});
    return &tinted_.back().image;
}

// Outlines are built lazily, one glyph at a time. Only Clear drops them.
const QPainterPath* CharacterCache::Glyph(uint16_t fontId, const swf::DefineFont& font,
                                          uint32_t index) {
    if (index >= font.glyphs.size())
        return nullptr;
    auto& list = glyphs_[fontId];
    // Sized to the font's glyph count. Resizing keeps the outlines already built at indices still
    // in range.
    if (list.size() != font.glyphs.size())
        list.resize(font.glyphs.size());
    if (!list[index])
        list[index] = std::make_unique<QPainterPath>(BuildOutline(font.glyphs[index]));
    return list[index].get();
}

// Compares all six matrix terms exactly, as well as the source, area, flags and extents signature;
// any difference means a new resample.
bool CharacterCache::SampleKey::operator==(const SampleKey& o) const {
    return image == o.image && std::equal(matrix, matrix + 6, o.matrix) && area == o.area &&
           repeat == o.repeat && smooth == o.smooth && extents == o.extents;
}

QImage CharacterCache::Sampled(const SampleKey& key,
                               const std::function<QImage(QImage&& reuse)>& make) {
    // A hit moves its entry to the back and returns it as a QImage, which Qt shares implicitly
    // rather than copying its pixels.
    for (size_t i = 0; i < sampled_.size(); ++i) {
        if (sampled_[i].key == key) {
            std::rotate(sampled_.begin() + i, sampled_.begin() + i + 1, sampled_.end());
            sampled_.back().used = frame_;
            return sampled_.back().image;
        }
    }
    // A few full-screen pictures at most: enough for a frame's bitmaps to be kept. One
    // drawn neither in this frame nor in the one before is given up, its memory filled
    // again: a bitmap that moves on every frame then costs no fresh memory.
    constexpr size_t kKept = 16;
    QImage reuse;
    // The front entry, the least recently used, is recycled when the list is full or when it was
    // last drawn two or more frames ago. One used at frame 5 may be reused from frame 7 on.
    if (!sampled_.empty() && (sampled_.size() >= kKept || sampled_.front().used + 1 < frame_)) {
        reuse = std::move(sampled_.front().image);
        sampled_.erase(sampled_.begin());
    }
    // make receives the recycled pixels by move. The cache then keeps a shared handle to what make
    // returns.
    QImage image = make(std::move(reuse));
    sampled_.push_back({key, image, frame_});
    return image;
}

} // namespace render
