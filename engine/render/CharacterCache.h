#pragma once
// Characters converted once and drawn many times: shape paths per character id (morphs per
// ratio), decoded bitmaps (and colour-transformed copies of the hot ones), glyph outlines.
// Bound to one dictionary; a different dictionary empties it. Shapes and decoded bitmaps
// keep to a byte budget: between frames, those drawn longest ago go first.

#include "engine/core/DisplayList.h"
#include "engine/render/ColorXf.h"
#include "engine/render/Paint.h"
#include "engine/render/ShapePaths.h"

#include <QImage>
#include <QPainterPath>

#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace render {

class Workers;

// A hash of everything in a shape: styles and records.
uint64_t ShapeSignature(const swf::Shape& shape);

class CharacterCache {
public:
    // Forgets everything when dict is not the dictionary the cache was filled from.
    void Bind(const core::Dictionary* dict);
    void Clear();
    // Starts a frame: forgets the shapes and bitmaps drawn longest ago while they hold more
    // than their budgets. What was handed out before stays valid until this is called.
    void NextFrame();
    // Bytes (near enough) the shapes and the decoded bitmaps hold.
    size_t ShapeBytes() const { return shapeBytes_; }
    size_t BitmapBytes() const { return bitmapBytes_; }
    void SetBudgets(size_t shapeBytes, size_t bitmapBytes) {
        shapeBudget_ = shapeBytes;
        bitmapBudget_ = bitmapBytes;
    }
    static constexpr size_t kShapeBudget = size_t(96) << 20;
    static constexpr size_t kBitmapBudget = size_t(384) << 20;

    // Threads that may share out the conversion of a large shape; null: the caller alone.
    void SetWorkers(Workers* workers) { workers_ = workers; }

    const ShapePaths& Shape(uint16_t id, const swf::DefineShape& shape);
    const ShapePaths& Morph(uint16_t id, const swf::DefineMorphShape& morph, uint16_t ratio);
    // What a clip's scripts drew, kept while it stays the same; signature: ShapeSignature.
    const ShapePaths& Drawing(const swf::DefineShape& drawing, uint64_t signature);
    // A bitmap character as premultiplied ARGB32; null when missing or undecodable.
    const QImage* Bitmap(uint16_t id);
    const QImage* Bitmap(uint16_t id, const ColorXf& cx);
    // A glyph outline in font units; null when the index is out of range.
    const QPainterPath* Glyph(uint16_t fontId, const swf::DefineFont& font, uint32_t index);

    // A bitmap fill resampled for the device: a picture drawn the same way as in the frame
    // before is not sampled again. make(reuse) builds it when it is not kept; reuse holds
    // a picture no longer wanted (or nothing), whose memory make may fill again.
    struct SampleKey {
        qint64 image = 0; // QImage::cacheKey of the source
        double matrix[6] = {};
        QRect area;
        bool repeat = false, smooth = false;
        uint64_t extents = 0; // RowExtents::Signature of the pixels sampled; 0: all of them
        bool operator==(const SampleKey& o) const;
    };
    QImage Sampled(const SampleKey& key, const std::function<QImage(QImage&& reuse)>& make);

    // Filtered pictures of objects, under a key that holds all their pixels depend on: an
    // object drawn again as it was takes its picture from here. Kept to a byte budget and
    // for a while after their last use.
    // `drawn`: the part of the picture that is not wholly transparent.
    const QImage* Filtered(uint64_t key, QRect* drawn = nullptr);
    void KeepFiltered(uint64_t key, const QImage& image, const QRect& drawn);
    static constexpr size_t kFilteredBudget = size_t(96) << 20;
    static constexpr uint64_t kFilteredFrames = 120;

    // Gradient colour lookups, kept between frames like the characters.
    GradientCache& Gradients() { return gradients_; }

private:
    struct MorphEntry {
        uint16_t ratio;
        ShapePaths paths;
    };
    struct DrawingEntry {
        uint64_t signature;
        ShapePaths paths;
    };
    struct TintedBitmap {
        uint16_t id;
        ColorXf cx;
        QImage image;
    };
    struct ShapeEntry {
        ShapePaths paths;
        size_t bytes = 0;
        uint64_t used = 0; // the frame that drew it last
    };
    struct BitmapEntry {
        QImage image;
        size_t bytes = 0;
        uint64_t used = 0;
    };
    const core::Dictionary* dict_ = nullptr;
    Workers* workers_ = nullptr;
    uint64_t frame_ = 0;
    size_t shapeBytes_ = 0, bitmapBytes_ = 0;
    size_t shapeBudget_ = kShapeBudget, bitmapBudget_ = kBitmapBudget;
    std::unordered_map<uint16_t, ShapeEntry> shapes_;
    std::unordered_map<uint16_t, std::vector<MorphEntry>> morphs_;
    std::unordered_map<uint16_t, BitmapEntry> bitmaps_;
    std::vector<DrawingEntry> drawings_; // most recently used last
    std::vector<TintedBitmap> tinted_;   // most recently used last
    struct SampledEntry {
        SampleKey key;
        QImage image;
        uint64_t used = 0;
    };
    std::vector<SampledEntry> sampled_; // most recently used last
    struct FilteredEntry {
        QImage image;
        QRect drawn;
        uint64_t used = 0;
    };
    std::unordered_map<uint64_t, FilteredEntry> filtered_;
    size_t filteredBytes_ = 0;
    GradientCache gradients_;
    std::unordered_map<uint16_t, std::vector<std::unique_ptr<QPainterPath>>> glyphs_;
};

} // namespace render
