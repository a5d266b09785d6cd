// Display-list and control tags: PlaceObject 1-3 (with filters and clip actions),
// RemoveObject, FrameLabel, SetBackgroundColor and DefineSprite.

#include "engine/swf/Decode.h"
#include "engine/swf/Reader.h"

namespace swf {

namespace {

// Reads one filter with a type id from 0 to 7. A larger id fails the reader, which also ends the
// enclosing filter list.
bool ReadFilter(ByteReader& r, Filter& f) {
    uint8_t id = r.U8();
    if (id > 7) {
        r.Fail();
        return false;
    }
    f.type = static_cast<Filter::Type>(id);
    // Gradient filters store all n colours first and then all n ratios, not colour-ratio pairs.
    auto readGradient = [&] {
        unsigned n = r.U8();
        for (unsigned i = 0; i < n && r.Ok(); ++i)
            f.colors.push_back(r.RgbaColor());
        for (unsigned i = 0; i < n && r.Ok(); ++i)
            f.ratios.push_back(r.U8());
    };
    auto readBlur = [&] {
        f.blurX = r.Fixed16();
        f.blurY = r.Fixed16();
    };
    switch (f.type) {
    case Filter::Type::DropShadow:
    case Filter::Type::Glow: {
        f.colors.push_back(r.RgbaColor());
        readBlur();
        if (f.type == Filter::Type::DropShadow) {
            f.angle = r.Fixed16();
            f.distance = r.Fixed16();
        }
        f.strength = r.Fixed8();
        // Strength is 8.8 fixed point. The next byte holds three flags, and its low 5 bits hold
        // the pass count.
        uint8_t bits = r.U8();
        f.innerShadow = bits & 0x80;
        f.knockout = bits & 0x40;
        f.compositeSource = bits & 0x20;
        f.passes = bits & 0x1F;
        break;
    }
    case Filter::Type::Blur:
        readBlur();
        // The blur's pass count sits in the top 5 bits of its byte; the low 3 bits are skipped.
        f.passes = r.U8() >> 3;
        break;
    case Filter::Type::Bevel:
    case Filter::Type::GradientGlow:
    case Filter::Type::GradientBevel: {
        if (f.type == Filter::Type::Bevel) {
            // Flash writes the highlight colour first, the reverse of the documented order.
            f.colors.push_back(r.RgbaColor()); // highlight
            f.colors.push_back(r.RgbaColor()); // shadow
        } else {
            readGradient();
        }
        readBlur();
        f.angle = r.Fixed16();
        f.distance = r.Fixed16();
        f.strength = r.Fixed8();
        uint8_t bits = r.U8();
        f.innerShadow = bits & 0x80;
        f.knockout = bits & 0x40;
        f.compositeSource = bits & 0x20;
        f.onTop = bits & 0x10;
        // These filters have one more flag (onTop), which leaves 4 bits for the pass count.
        f.passes = bits & 0x0F;
        break;
    }
    case Filter::Type::Convolution: {
        f.matrixX = r.U8();
        f.matrixY = r.U8();
        f.divisor = r.Float();
        f.bias = r.Float();
        // The matrix size is checked against the remaining bytes, at 4 bytes per value, before any
        // value is read. A 255 by 255 matrix needs 260100 bytes, so a short tag fails at once
        // instead of pushing tens of thousands of values.
        size_t n = size_t(f.matrixX) * f.matrixY;
        if (n * 4 > r.Remaining()) {
            r.Fail();
            return false;
        }
        for (size_t i = 0; i < n; ++i)
            f.matrix.push_back(r.Float());
        f.defaultColor = r.RgbaColor();
        uint8_t bits = r.U8();
        f.clamp = bits & 0x02;
        f.preserveAlpha = bits & 0x01;
        break;
    }
    case Filter::Type::ColorMatrix:
        // A colour matrix holds 20 floats; reading stops early if the data ends.
        for (int i = 0; i < 20 && r.Ok(); ++i)
            f.matrix.push_back(r.Float());
        break;
    }
    return r.Ok();
}

} // namespace

// Reads a count byte and then that many filters. A filter that fails is not added, and because it
// leaves the reader failed, the loop ends there.
bool ReadFilterList(ByteReader& r, std::vector<Filter>& out) {
    unsigned n = r.U8();
    for (unsigned i = 0; i < n && r.Ok(); ++i) {
        Filter f;
        if (ReadFilter(r, f))
            out.push_back(std::move(f));
    }
    return r.Ok();
}

namespace {

// SWF 5 and earlier store clip event flags in 16 bits; later versions use 32.
uint32_t ReadEventFlags(ByteReader& r, int swfVersion) {
    return swfVersion <= 5 ? r.U16() : r.U32();
}

// Skips the reserved field and the union of events, then reads records until a zero flags word.
// Each record's size must fit in the bytes that remain.
bool ReadClipActions(ByteReader& r, int swfVersion, std::vector<ClipActionRecord>& out) {
    r.U16();                       // reserved
    ReadEventFlags(r, swfVersion); // the union of all events below
    while (r.Ok()) {
        uint32_t flags = ReadEventFlags(r, swfVersion);
        if (r.Failed())
            return false;
        if (flags == 0)
            return true;
        uint32_t size = r.U32();
        if (r.Failed() || size > r.Remaining()) {
            r.Fail();
            return false;
        }
        ClipActionRecord rec;
        rec.eventFlags = flags;
        // A key-press record starts with its key code, which is counted in size: a size of 10
        // gives one key code byte and 9 action bytes.
        if ((flags & ClipEvent::KeyPress) && size > 0) {
            rec.keyCode = r.U8();
            --size;
        }
        auto actions = r.Bytes(size);
        rec.actions.assign(actions.begin(), actions.end());
        out.push_back(std::move(rec));
    }
    return false;
}

bool DecodePlaceObject1(ByteReader& r, PlaceObject& out) {
    out.characterId = r.U16();
    out.depth = r.U16();
    out.matrix = ReadMatrix(r);
    if (r.Failed())
        return false;
    // The colour transform is present only when bytes follow the matrix. A damaged one fails the
    // tag and leaves colorTransform unset.
    if (!r.AtEnd()) {
        ColorTransform cx = ReadColorTransform(r, false);
        if (r.Failed())
            return false;
        out.colorTransform = cx;
    }
    return true;
}

} // namespace

bool DecodePlaceObject(const Tag& tag, int swfVersion, PlaceObject& out) {
    out = PlaceObject{};
    ByteReader r(tag.body);
    if (tag.code == TagCode::PlaceObject) {
        out.version = 1;
        return DecodePlaceObject1(r, out);
    }
    if (tag.code != TagCode::PlaceObject2 && tag.code != TagCode::PlaceObject3)
        return false;
    out.version = tag.code == TagCode::PlaceObject2 ? 2 : 3;
    // PlaceObject2 has no second flags byte, so flags2 stays 0 and none of the PlaceObject3 fields
    // below are read.
    uint8_t flags = r.U8();
    uint8_t flags2 = out.version == 3 ? r.U8() : 0;
    out.depth = r.U16();
    out.move = flags & 0x01;
    bool hasCharacter = flags & 0x02;
    bool hasImage = flags2 & 0x10;
    // The class name is read when its own flag is set, or when both the image and character bits
    // are set.
    if ((flags2 & 0x08) || (hasImage && hasCharacter))
        out.className = r.String();
    // Each optional field is read in the order the file stores it, so these checks must keep this
    // order.
    if (hasCharacter)
        out.characterId = r.U16();
    if (flags & 0x04)
        out.matrix = ReadMatrix(r);
    if (flags & 0x08)
        out.colorTransform = ReadColorTransform(r, true);
    if (flags & 0x10)
        out.ratio = r.U16();
    if (flags & 0x20)
        out.name = r.String();
    if (flags & 0x40)
        out.clipDepth = r.U16();
    if (flags2 & 0x01) {
        std::vector<Filter> filters;
        // Filters are read into a local vector; any failure there is caught by the Failed check
        // below.
        ReadFilterList(r, filters);
        out.filters = std::move(filters);
    }
    if (flags2 & 0x02)
        out.blendMode = r.U8();
    if (flags2 & 0x04)
        out.cacheAsBitmap = r.U8() != 0;
    if (flags2 & 0x20)
        out.visible = r.U8() != 0;
    if (flags2 & 0x40)
        out.backgroundColor = r.RgbaColor();
    // All fields are checked before the clip actions, which are read last and decide the result
    // themselves.
    if (r.Failed())
        return false;
    if (flags & 0x80)
        return ReadClipActions(r, swfVersion, out.clipActions);
    return true;
}

bool DecodeRemoveObject(const Tag& tag, RemoveObject& out) {
    out = RemoveObject{};
    ByteReader r(tag.body);
    // RemoveObject stores a character id before the depth; RemoveObject2 stores only the depth.
    if (tag.code == TagCode::RemoveObject)
        out.characterId = r.U16();
    else if (tag.code != TagCode::RemoveObject2)
        return false;
    out.depth = r.U16();
    return r.Ok();
}

bool DecodeFrameLabel(const Tag& tag, FrameLabel& out) {
    out = FrameLabel{};
    if (tag.code != TagCode::FrameLabel)
        return false;
    ByteReader r(tag.body);
    out.name = r.String();
    // The anchor flag byte is optional.
    if (!r.AtEnd())
        out.namedAnchor = r.U8() != 0;
    return true;
}

bool DecodeSetBackgroundColor(const Tag& tag, Rgba& out) {
    ByteReader r(tag.body);
    // The colour is read before the code is checked, and out changes only when both succeed.
    Rgba c = r.Rgb();
    if (r.Failed() || tag.code != TagCode::SetBackgroundColor)
        return false;
    out = c;
    return true;
}

bool DecodeSprite(const Tag& tag, DefineSprite& out) {
    out = DefineSprite{};
    if (tag.code != TagCode::DefineSprite)
        return false;
    ByteReader r(tag.body);
    out.id = r.U16();
    out.frameCount = r.U16();
    if (r.Failed())
        return false;
    // Nested tags start after the 4 bytes of id and frame count. baseOffset moves by the same 4,
    // so their offsets stay on the same scale as tag.offset.
    return ReadTags(tag.body.subspan(4), tag.offset + 4, out.tags);
}

bool DecodeExportAssets(const Tag& tag, std::vector<ExportedAsset>& out) {
    out.clear();
    if (tag.code != TagCode::ExportAssets)
        return false;
    ByteReader r(tag.body);
    unsigned count = r.U16();
    for (unsigned i = 0; i < count && r.Ok(); ++i) {
        ExportedAsset asset;
        asset.characterId = r.U16();
        // An id with no bytes after it fails the reader, so the loop ends and false is returned;
        // assets read before it are kept.
        if (r.AtEnd()) {
            r.Fail(); // an id without its name
            break;
        }
        asset.name = r.String();
        out.push_back(std::move(asset));
    }
    return r.Ok();
}

} // namespace swf
