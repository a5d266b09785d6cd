#pragma once
// The plain records that SWF tags decode into. No behaviour here: the format layer fills
// them (Decode.h), the core and render layers read them. Coordinates are in twips
// (1/20 pixel) as in the file; shape edges keep the deltas the file stores.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace swf {

struct Rect {
    int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    bool IsEmpty() const { return xMax <= xMin || yMax <= yMin; }
};

// x' = a*x + c*y + tx, y' = b*x + d*y + ty (a = ScaleX, b = RotateSkew0, c = RotateSkew1,
// d = ScaleY; translation in twips).
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1;
    double tx = 0, ty = 0;
};

struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Rgba&) const = default;
};

// Multiply terms in 8.8 fixed point (256 = 1.0), add terms in 0..255 units.
struct ColorTransform {
    int16_t rMul = 256, gMul = 256, bMul = 256, aMul = 256;
    int16_t rAdd = 0, gAdd = 0, bAdd = 0, aAdd = 0;
};

// ---- Shapes ------------------------------------------------------------------------------

struct GradientRecord {
    uint8_t ratio = 0;
    Rgba color;
};

struct Gradient {
    uint8_t spreadMode = 0;        // 0 pad, 1 reflect, 2 repeat
    uint8_t interpolationMode = 0; // 0 normal RGB, 1 linear RGB
    std::vector<GradientRecord> records;
    double focalPoint = 0; // -1..1, focal radial gradients only
};

enum class FillType : uint8_t {
    Solid = 0x00,
    LinearGradient = 0x10,
    RadialGradient = 0x12,
    FocalRadialGradient = 0x13,
    RepeatingBitmap = 0x40,
    ClippedBitmap = 0x41,
    NonSmoothedRepeatingBitmap = 0x42,
    NonSmoothedClippedBitmap = 0x43,
};

struct FillStyle {
    FillType type = FillType::Solid;
    Rgba color;         // solid
    Matrix matrix;      // gradients and bitmaps
    Gradient gradient;  // gradients
    uint16_t bitmapId = 0; // bitmaps; 0xFFFF means no bitmap
};

enum class CapStyle : uint8_t { Round = 0, None = 1, Square = 2 };
enum class JoinStyle : uint8_t { Round = 0, Bevel = 1, Miter = 2 };

// LINESTYLE (DefineShape 1-3) and LINESTYLE2 (DefineShape4) in one record.
struct LineStyle {
    uint16_t width = 0; // twips; 0 is a hairline
    Rgba color;
    CapStyle startCap = CapStyle::Round;
    CapStyle endCap = CapStyle::Round;
    JoinStyle join = JoinStyle::Round;
    double miterLimit = 3; // miter joins only (8.8 fixed in the file)
    bool noHScale = false;
    bool noVScale = false;
    bool pixelHinting = false;
    bool noClose = false;
    bool hasFill = false;
    FillStyle fill; // when hasFill: the stroke is painted with this fill
};

struct ShapeRecord {
    enum class Kind : uint8_t { StyleChange, StraightEdge, CurvedEdge };
    Kind kind = Kind::StyleChange;

    // StyleChange. Style indices are 1-based into the current style arrays, 0 = none.
    bool hasMove = false;
    int32_t moveX = 0, moveY = 0; // absolute, in the shape's space
    std::optional<uint32_t> fillStyle0;
    std::optional<uint32_t> fillStyle1;
    std::optional<uint32_t> lineStyle;
    bool hasNewStyles = false; // DefineShape2 and later: replaces the style arrays
    std::vector<FillStyle> newFillStyles;
    std::vector<LineStyle> newLineStyles;

    // StraightEdge: (deltaX, deltaY). CurvedEdge: control point (controlDX, controlDY)
    // relative to the pen, then anchor (anchorDX, anchorDY) relative to the control point.
    int32_t deltaX = 0, deltaY = 0;
    int32_t controlDX = 0, controlDY = 0;
    int32_t anchorDX = 0, anchorDY = 0;
};

struct Shape {
    std::vector<FillStyle> fillStyles;
    std::vector<LineStyle> lineStyles;
    std::vector<ShapeRecord> records;
};

struct DefineShape {
    uint16_t id = 0;
    int version = 1; // 1..4 for DefineShape..DefineShape4
    Rect bounds;
    Rect edgeBounds; // DefineShape4 only
    bool usesFillWindingRule = false; // DefineShape4: non-zero instead of even-odd
    bool usesNonScalingStrokes = false;
    bool usesScalingStrokes = false;
    Shape shape;
};

struct MorphGradientRecord {
    uint8_t startRatio = 0;
    Rgba startColor;
    uint8_t endRatio = 0;
    Rgba endColor;
};

struct MorphFillStyle {
    FillType type = FillType::Solid;
    Rgba startColor, endColor;
    Matrix startMatrix, endMatrix;
    uint8_t spreadMode = 0;
    uint8_t interpolationMode = 0;
    std::vector<MorphGradientRecord> gradient;
    uint16_t bitmapId = 0;
};

struct MorphLineStyle {
    uint16_t startWidth = 0, endWidth = 0;
    Rgba startColor, endColor;
    CapStyle startCap = CapStyle::Round;
    CapStyle endCap = CapStyle::Round;
    JoinStyle join = JoinStyle::Round;
    double miterLimit = 3;
    bool noHScale = false;
    bool noVScale = false;
    bool pixelHinting = false;
    bool noClose = false;
    bool hasFill = false;
    MorphFillStyle fill;
};

struct DefineMorphShape {
    uint16_t id = 0;
    int version = 1; // 1 DefineMorphShape, 2 DefineMorphShape2
    Rect startBounds, endBounds;
    Rect startEdgeBounds, endEdgeBounds; // version 2
    bool usesNonScalingStrokes = false;
    bool usesScalingStrokes = false;
    std::vector<MorphFillStyle> fillStyles;
    std::vector<MorphLineStyle> lineStyles;
    // Both edge lists use the shared style arrays above; the end edges carry no styles.
    std::vector<ShapeRecord> startEdges;
    std::vector<ShapeRecord> endEdges;
};

// ---- Bitmaps -----------------------------------------------------------------------------

// DefineBits (6), DefineBitsJPEG2 (21), DefineBitsJPEG3 (35), DefineBitsJPEG4 (90).
struct DefineBitsJpeg {
    uint16_t id = 0;
    int version = 1; // 1 DefineBits (needs JPEGTables), 2, 3, 4
    std::vector<uint8_t> imageData; // JPEG, or PNG/GIF89a for versions 2-4
    std::vector<uint8_t> alphaData; // zlib-compressed alpha plane, versions 3-4
    uint16_t deblockParam = 0;      // version 4 (8.8)
};

// DefineBitsLossless (20) and DefineBitsLossless2 (36).
struct DefineBitsLossless {
    uint16_t id = 0;
    int version = 1;    // 2 has alpha
    uint8_t format = 5; // 3 colour-mapped, 4 15-bit (version 1 only), 5 24/32-bit
    uint16_t width = 0, height = 0;
    uint16_t colorTableSize = 0; // entries (the file's value + 1), format 3 only
    std::vector<uint8_t> zlibData;
};

// ---- Fonts and static text ---------------------------------------------------------------

struct KerningRecord {
    uint16_t code1 = 0, code2 = 0;
    int16_t adjustment = 0;
};

// DefineFont (10), DefineFont2 (48), DefineFont3 (75); glyph outlines use fill style 1.
struct DefineFont {
    uint16_t id = 0;
    int version = 1; // 1, 2 or 3 (3: EM square of 20480 instead of 1024)
    std::string name;
    bool bold = false, italic = false, smallText = false;
    bool shiftJis = false, ansi = false, wideCodes = false;
    uint8_t languageCode = 0;
    std::vector<std::vector<ShapeRecord>> glyphs;
    std::vector<uint16_t> codes; // code of each glyph (DefineFont2/3, or from DefineFontInfo)
    bool hasLayout = false;
    int16_t ascent = 0, descent = 0, leading = 0;
    std::vector<int16_t> advances;
    std::vector<Rect> glyphBounds;
    std::vector<KerningRecord> kerning;
};

// DefineFontInfo (13) and DefineFontInfo2 (62): names and codes for a DefineFont.
struct DefineFontInfo {
    uint16_t fontId = 0;
    int version = 1;
    std::string name;
    bool bold = false, italic = false, smallText = false;
    bool shiftJis = false, ansi = false, wideCodes = false;
    uint8_t languageCode = 0;
    std::vector<uint16_t> codes;
};

struct GlyphEntry {
    uint32_t index = 0;
    int32_t advance = 0;
};

struct TextRecord {
    std::optional<uint16_t> fontId;
    std::optional<Rgba> color; // DefineText: alpha always 255
    std::optional<int16_t> xOffset;
    std::optional<int16_t> yOffset;
    uint16_t height = 0; // twips; valid when fontId is set
    std::vector<GlyphEntry> glyphs;
};

// DefineText (11) and DefineText2 (33).
struct DefineText {
    uint16_t id = 0;
    int version = 1;
    Rect bounds;
    Matrix matrix;
    std::vector<TextRecord> records;
};

// ---- Display list ------------------------------------------------------------------------

// A filter of PlaceObject3, decoded for the renderer of a later stage.
struct Filter {
    enum class Type : uint8_t {
        DropShadow = 0, Blur = 1, Glow = 2, Bevel = 3,
        GradientGlow = 4, Convolution = 5, ColorMatrix = 6, GradientBevel = 7
    };
    Type type = Type::Blur;
    std::vector<Rgba> colors;      // one for shadow/glow/bevel (two for bevel), n for gradients
    std::vector<uint8_t> ratios;   // gradient filters
    double blurX = 0, blurY = 0;   // 16.16
    double angle = 0, distance = 0; // 16.16
    double strength = 0;            // 8.8
    bool innerShadow = false, knockout = false, compositeSource = false, onTop = false;
    uint8_t passes = 1;
    std::vector<float> matrix;      // colour matrix (20) or convolution (w*h)
    uint8_t matrixX = 0, matrixY = 0;
    float divisor = 1, bias = 0;
    Rgba defaultColor;
    bool clamp = false, preserveAlpha = false;
};

struct ClipActionRecord {
    uint32_t eventFlags = 0;
    uint8_t keyCode = 0;
    std::vector<uint8_t> actions; // raw action bytes
};

// PlaceObject (4), PlaceObject2 (26), PlaceObject3 (70).
struct PlaceObject {
    int version = 1;
    uint16_t depth = 0;
    bool move = false; // PlaceFlagMove: modify (or replace) the object at depth
    std::optional<uint16_t> characterId;
    std::optional<Matrix> matrix;
    std::optional<ColorTransform> colorTransform;
    std::optional<uint16_t> ratio;
    std::optional<std::string> name;
    std::optional<uint16_t> clipDepth;
    std::optional<std::string> className; // PlaceObject3
    std::optional<std::vector<Filter>> filters;
    std::optional<uint8_t> blendMode;
    std::optional<bool> cacheAsBitmap;
    std::optional<bool> visible;
    std::optional<Rgba> backgroundColor;
    std::vector<ClipActionRecord> clipActions;
};

// RemoveObject (5) and RemoveObject2 (28).
struct RemoveObject {
    uint16_t depth = 0;
    std::optional<uint16_t> characterId;
};

struct FrameLabel {
    std::string name;
    bool namedAnchor = false;
};

// ---- Actions -----------------------------------------------------------------------------

// One action record: code, and for codes >= 0x80 the payload bytes.
struct ActionRecord {
    uint8_t code = 0;
    uint32_t offset = 0; // of the record within its action block
    std::span<const uint8_t> payload;
};

// ---- Tags and the movie ------------------------------------------------------------------

struct Tag {
    uint16_t code = 0;
    uint32_t offset = 0; // of the tag body within the movie's decompressed bytes
    std::span<const uint8_t> body;
};

struct DefineSprite {
    uint16_t id = 0;
    uint16_t frameCount = 0;
    std::vector<Tag> tags;
};

} // namespace swf
