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
    double startFocalPoint = 0, endFocalPoint = 0; // focal radial gradients only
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
// Old encoders put a stray EOI+SOI (FF D9 FF D8) before the JPEG's own SOI; the decoder
// strips it from the front of imageData (and of JPEGTables), so imageData starts at a real
// SOI. Markers in the middle (tables and image joined) are left for the JPEG reader.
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
    uint16_t ascent = 0, descent = 0;
    int16_t leading = 0;
    std::vector<uint16_t> advances; // unsigned as Flash reads them: a wide glyph is not negative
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

// Clip event flags as the file's bytes read little-endian: the first byte in bits 0-7, the
// second in bits 8-15 and (SWF 6 and later) the third in bits 16-23.
namespace ClipEvent {
enum : uint32_t {
    Load = 1u << 0, EnterFrame = 1u << 1, Unload = 1u << 2, MouseMove = 1u << 3,
    MouseDown = 1u << 4, MouseUp = 1u << 5, KeyDown = 1u << 6, KeyUp = 1u << 7,
    Data = 1u << 8, Initialize = 1u << 9, Press = 1u << 10, Release = 1u << 11,
    ReleaseOutside = 1u << 12, RollOver = 1u << 13, RollOut = 1u << 14, DragOver = 1u << 15,
    DragOut = 1u << 16, KeyPress = 1u << 17, Construct = 1u << 18,
};
}

struct ClipActionRecord {
    uint32_t eventFlags = 0; // ClipEvent bits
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

// ---- Buttons -----------------------------------------------------------------------------

// One character of a button in the states it shows in.
struct ButtonRecord {
    bool stateUp = false, stateOver = false, stateDown = false, stateHitTest = false;
    uint16_t characterId = 0;
    uint16_t depth = 0;
    Matrix matrix;
    ColorTransform colorTransform; // DefineButton2; identity for DefineButton
    std::vector<Filter> filters;   // DefineButton2 records of SWF 8
    uint8_t blendMode = 0;         // 0 when the record has none
};

// Button transitions that run actions: the first condition byte read least significant bit
// first, then OverDownToIdle from the second byte.
namespace ButtonCondition {
enum : uint16_t {
    IdleToOverUp = 1u << 0, OverUpToIdle = 1u << 1, OverUpToOverDown = 1u << 2,
    OverDownToOverUp = 1u << 3, OverDownToOutDown = 1u << 4, OutDownToOverDown = 1u << 5,
    OutDownToIdle = 1u << 6, IdleToOverDown = 1u << 7, OverDownToIdle = 1u << 8,
};
}

struct ButtonAction {
    uint16_t conditions = 0; // ButtonCondition bits
    uint8_t keyCode = 0;     // a key press that runs the actions; 0 for none
    std::vector<uint8_t> actions; // raw action bytes
};

// DefineButton (7) and DefineButton2 (34). DefineButton's single action block runs on
// release (OverDownToOverUp).
struct DefineButton {
    uint16_t id = 0;
    int version = 1;
    bool trackAsMenu = false;
    std::vector<ButtonRecord> records;
    std::vector<ButtonAction> actions;
};

// ---- Sounds ------------------------------------------------------------------------------

struct SoundEnvelopePoint {
    uint32_t position44 = 0; // in samples at 44 kHz
    uint16_t leftLevel = 0, rightLevel = 0; // 0..32768
};

struct SoundInfo {
    bool syncStop = false;
    bool syncNoMultiple = false;
    std::optional<uint32_t> inPoint, outPoint; // in samples at 44 kHz
    std::optional<uint16_t> loopCount;
    std::vector<SoundEnvelopePoint> envelope;
};

// Format: 0 uncompressed (native), 1 ADPCM, 2 MP3, 3 uncompressed little-endian,
// 4-6 Nellymoser, 11 Speex (10 AAC only from FLV files). Rate: 0 5.5 kHz, 1 11 kHz,
// 2 22 kHz, 3 44 kHz.
struct DefineSound {
    uint16_t id = 0;
    uint8_t format = 0;
    uint8_t rate = 0;
    bool is16Bit = false;
    bool stereo = false;
    uint32_t sampleCount = 0;
    std::vector<uint8_t> data;
    // Where packets that are each decoded alone end in `data` (the audio tags of an FLV file
    // in ADPCM, Speex or AAC); empty when the data is one stream.
    std::vector<size_t> packetEnds;
    // The decoder's configuration (AAC's AudioSpecificConfig); empty for other formats.
    std::vector<uint8_t> config;
};

// StartSound (15) and StartSound2 (89, by class name).
struct StartSound {
    uint16_t soundId = 0;
    std::string className;
    SoundInfo info;
};

// DefineButtonSound (17): the sound of each transition, 0 for none.
struct DefineButtonSound {
    uint16_t buttonId = 0;
    struct Entry {
        uint16_t soundId = 0;
        SoundInfo info;
    };
    Entry overUpToIdle, idleToOverUp, overUpToOverDown, overDownToOverUp;
};

// SoundStreamHead (18) and SoundStreamHead2 (45); codes as in DefineSound.
struct SoundStreamHead {
    uint8_t playbackRate = 0;
    bool playbackIs16Bit = false, playbackStereo = false;
    uint8_t format = 0;
    uint8_t rate = 0;
    bool is16Bit = false, stereo = false;
    uint16_t samplesPerFrame = 0;
    int16_t latencySeek = 0; // MP3 only
};

// ---- Video -------------------------------------------------------------------------------

// Video codec ids of DefineVideoStream and of FLV video tags.
namespace VideoCodec {
enum : uint8_t { H263 = 2, ScreenVideo = 3, Vp6 = 4, Vp6Alpha = 5, ScreenVideo2 = 6, Avc = 7 };
}

// DefineVideoStream (60).
struct DefineVideoStream {
    uint16_t id = 0;
    uint16_t frameCount = 0;
    uint16_t width = 0, height = 0; // pixels
    uint8_t deblocking = 0;         // 0 as the stream says, 1 off, 2 and up levels of filtering
    bool smoothing = false;
    uint8_t codec = 0;
};

// VideoFrame (61): one encoded picture of a stream; `data` points into the movie's bytes.
struct VideoFrame {
    uint16_t streamId = 0;
    uint16_t frame = 0;
    std::span<const uint8_t> data;
};

// ---- Edit text ---------------------------------------------------------------------------

// DefineEditText (37).
struct DefineEditText {
    uint16_t id = 0;
    Rect bounds;
    bool wordWrap = false, multiline = false, password = false, readOnly = false;
    bool autoSize = false, noSelect = false, border = false, wasStatic = false;
    bool html = false, useOutlines = false;
    std::optional<uint16_t> fontId;
    std::string fontClass;
    uint16_t fontHeight = 0; // twips
    std::optional<Rgba> textColor;
    std::optional<uint16_t> maxLength;
    bool hasLayout = false;
    uint8_t align = 0; // 0 left, 1 right, 2 centre, 3 justify
    uint16_t leftMargin = 0, rightMargin = 0;
    int16_t indent = 0; // signed: a negative first-line indent hangs
    int16_t leading = 0;
    std::string variableName;
    std::optional<std::string> initialText;
    // Set by a later CSMTextSettings tag for this field.
    struct Rendering {
        uint8_t useFlashType = 0; // 0 normal, 1 advanced anti-aliasing
        uint8_t gridFit = 1;      // 0 none, 1 pixel, 2 subpixel
        float thickness = 0, sharpness = 0;
    };
    std::optional<Rendering> rendering;
};

// ExportAssets (56): the names under which characters are exported.
struct ExportedAsset {
    uint16_t characterId = 0;
    std::string name;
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
