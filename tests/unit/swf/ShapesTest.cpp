// DefineShape 1-4 and DefineMorphShape 1-2: styles, gradients and record streams.

#include "engine/swf/Decode.h"
#include "tests/support/SwfBuilder.h"

#include <gtest/gtest.h>

using namespace swftest;
using Kind = swf::ShapeRecord::Kind;

namespace {

// Builds a Tag from a code and a body whose header is already stripped, so the decoders see only
// body bytes.
swf::Tag Body(uint16_t code, const Bytes& body) {
    return {code, 0, body};
}

// The low six bits of the first header byte hold the short length, and 0x3F there means a long
// header: 2 code bytes plus a 4-byte length, 6 bytes in all. For example, a 40-byte body gets a
// 2-byte header whose first byte ends in the value 40.
Bytes Unframed(const Bytes& framed) {
    size_t header = (framed[0] & 0x3F) == 0x3F ? 6 : 2;
    return Bytes(framed.begin() + header, framed.end());
}

ShapeBuilder SampleShape(int version) {
    ShapeBuilder s(version);
    s.Fill({255, 0, 0, 128}).Fill({0, 0, 255, 255}).Line(40, {0, 255, 0, 64});
    s.Rectangle(100, 200, 1000, 500, 1, 1);
    s.Style(2, 0, 0).MoveTo(-50, -60).CurveBy(10, -20, 30, 40).LineBy(0, 7);
    return s;
}

} // namespace

TEST(Shapes, DecodesEachVersion) {
    // Indexed by version: tag codes 2, 22, 32 and 83 are DefineShape 1 to 4, and slot 0 is unused
    // because versions start at 1.
    const uint16_t codes[] = {0, 2, 22, 32, 83};
    for (int version = 1; version <= 4; ++version) {
        SCOPED_TRACE(version);
        // The builder gets id 9 and bounds of -100 to 2000 by -200 to 3000, and Unframed strips
        // the header so that only the body reaches DecodeShape.
        Bytes body = Unframed(SampleShape(version).Tag(9, -100, 2000, -200, 3000));
        swf::DefineShape shape;
        ASSERT_TRUE(swf::DecodeShape(Body(codes[version], body), shape));
        EXPECT_EQ(shape.id, 9);
        EXPECT_EQ(shape.version, version);
        EXPECT_EQ(shape.bounds.xMin, -100);
        EXPECT_EQ(shape.bounds.yMax, 3000);
        ASSERT_EQ(shape.shape.fillStyles.size(), 2u);
        // Colours carry alpha from DefineShape3 on.
        uint8_t alpha = version >= 3 ? 128 : 255;
        EXPECT_EQ(shape.shape.fillStyles[0].color, (swf::Rgba{255, 0, 0, alpha}));
        ASSERT_EQ(shape.shape.lineStyles.size(), 1u);
        EXPECT_EQ(shape.shape.lineStyles[0].width, 40);
        EXPECT_EQ(shape.shape.lineStyles[0].color.a, version >= 3 ? 64 : 255);

        const auto& recs = shape.shape.records;
        // Ten records: the rectangle's style change and its move come as two records (0 and 1),
        // then four edges (2 to 5), then the second style change, its move, the curve and the
        // closing edge (6 to 9).
        ASSERT_EQ(recs.size(), 10u);
        EXPECT_EQ(recs[0].kind, Kind::StyleChange);
        EXPECT_EQ(recs[0].fillStyle0, 0u);
        EXPECT_EQ(recs[0].fillStyle1, 1u);
        EXPECT_EQ(recs[0].lineStyle, 1u);
        EXPECT_FALSE(recs[0].hasMove);
        EXPECT_TRUE(recs[1].hasMove);
        EXPECT_EQ(recs[1].moveX, 100);
        EXPECT_EQ(recs[1].moveY, 200);
        EXPECT_EQ(recs[2].kind, Kind::StraightEdge);
        EXPECT_EQ(recs[2].deltaX, 1000); // horizontal
        EXPECT_EQ(recs[3].deltaY, 500);  // vertical
        EXPECT_EQ(recs[4].deltaX, -1000);
        // Record 6 is the Style(2,0,0) change, so fill0 switches to the second fill.
        EXPECT_EQ(recs[6].fillStyle0, 2u);
        EXPECT_EQ(recs[7].moveX, -50);
        EXPECT_EQ(recs[8].kind, Kind::CurvedEdge);
        EXPECT_EQ(recs[8].controlDX, 10);
        EXPECT_EQ(recs[8].controlDY, -20);
        EXPECT_EQ(recs[8].anchorDX, 30);
        EXPECT_EQ(recs[8].anchorDY, 40);
        EXPECT_EQ(recs[9].deltaY, 7);
    }
}

// A record stream cut short keeps the whole records before the cut, and says so.
TEST(Shapes, StreamEndingEarlyKeepsWholeRecords) {
    Bytes body = Unframed(SampleShape(3).Tag(1));
    swf::DefineShape whole;
    ASSERT_TRUE(swf::DecodeShape(Body(32, body), whole));
    // Every prefix of the body, from empty up to one byte short, must fail, and the records that
    // survive must match the full decode one by one, in kind and deltaX.
    for (size_t cut = 0; cut < body.size(); ++cut) {
        swf::DefineShape shape;
        // The output struct is fresh on each pass, so its records are only what this cut left.
        EXPECT_FALSE(swf::DecodeShape(Body(32, Bytes(body.begin(), body.begin() + cut)), shape));
        const auto& recs = shape.shape.records;
        ASSERT_LE(recs.size(), whole.shape.records.size());
        for (size_t i = 0; i < recs.size(); ++i) {
            EXPECT_EQ(recs[i].kind, whole.shape.records[i].kind) << cut;
            EXPECT_EQ(recs[i].deltaX, whole.shape.records[i].deltaX) << cut;
        }
    }
}

TEST(Shapes, ExtendedAndOversizedStyleCounts) {
    ShapeBuilder many(2);
    // 300 fills exceed the 255 that one count byte can give, so the extended count is needed, and
    // an index of 300 needs 9 bits in the edge stream.
    for (int i = 0; i < 300; ++i)
        many.Fill({uint8_t(i), 0, 0});
    many.Rectangle(0, 0, 100, 100, 300);
    swf::DefineShape shape;
    ASSERT_TRUE(swf::DecodeShape(Body(22, Unframed(many.Tag(1))), shape));
    EXPECT_EQ(shape.shape.fillStyles.size(), 300u);
    EXPECT_EQ(shape.shape.records[0].fillStyle1, 300u); // a 9-bit index

    // Counts the data cannot hold fail quickly, keeping the styles that were whole.
    for (Bytes counts : {Bytes{0xFF, 0xFF, 0xFF}, Bytes{0x00, 0xFF, 0xFF, 0xFF}}) {
        Writer w;
        w.U16(1), w.Rect(0, 10, 0, 10), w.Append(counts);
        w.U8(0), w.Rgb({1, 2, 3}); // a single style follows
        EXPECT_FALSE(swf::DecodeShape(Body(22, w.bytes), shape));
        EXPECT_LE(shape.shape.fillStyles.size() + shape.shape.lineStyles.size(), 1u);
    }
}

// New styles inside the stream replace the arrays and change the index widths.
TEST(Shapes, NewStylesChangeIndexWidths) {
    Writer w;
    w.U16(1), w.Rect(0, 100, 0, 100);
    w.U8(1), w.U8(0), w.Rgb({1, 1, 1}); // one fill
    w.U8(0);                            // no lines
    // Fill and line index widths start at 1 and 0 bits, so the first change writes fill1 in one
    // bit and no line index.
    w.UB(1, 4), w.UB(0, 4);
    w.UB(0, 1), w.UB(0x10 | 0x04, 5), w.UB(1, 1); // new styles and fill1 = 1 (1 bit)
    w.Align();
    w.U8(3);
    for (uint8_t i = 0; i < 3; ++i)
        w.U8(0), w.Rgb({i, i, i});
    w.U8(1), w.U16(20), w.Rgb({9, 9, 9});
    // The new widths of 2 fill bits and 1 line bit apply only after the new arrays, so the next
    // change reads fill1 = 3 from 2 bits and the line from 1 bit; read with the old widths, the
    // stream would fall out of step.
    w.UB(2, 4), w.UB(1, 4);
    w.UB(0, 1), w.UB(0x08 | 0x04, 5), w.UB(3, 2), w.UB(1, 1); // fill1 = 3 (2 bits), line 1
    // A straight edge with a delta width of 2 plus the stored 2, so 4 bits; it is neither general
    // nor vertical, so it carries only dx.
    w.UB(1, 1), w.UB(1, 1), w.UB(2, 4), w.UB(0, 1), w.UB(0, 1), w.SB(5, 4); // dx 5
    // Six zero bits form the end record: a non-edge record whose five flags are all clear.
    w.UB(0, 6);
    swf::DefineShape shape;
    ASSERT_TRUE(swf::DecodeShape(Body(22, w.bytes), shape));
    const auto& recs = shape.shape.records;
    ASSERT_GE(recs.size(), 2u);
    EXPECT_TRUE(recs[0].hasNewStyles);
    EXPECT_EQ(recs[0].fillStyle1, 1u);
    EXPECT_EQ(recs[0].newFillStyles.size(), 3u);
    EXPECT_EQ(recs[0].newFillStyles[2].color, (swf::Rgba{2, 2, 2, 255}));
    ASSERT_EQ(recs[0].newLineStyles.size(), 1u);
    EXPECT_EQ(recs[0].newLineStyles[0].width, 20);
    EXPECT_EQ(recs[1].fillStyle1, 3u);
    EXPECT_EQ(recs[1].lineStyle, 1u);
}

TEST(Shapes, GradientsBitmapsAndLineStyle2) {
    Writer w;
    w.U16(3), w.Rect(0, 100, 0, 100), w.Rect(5, 95, 5, 95);
    w.U8(0x04 | 0x01); // winding rule, scaling strokes
    w.U8(3);
    // Focal radial gradient: reflect, linear RGB, two stops, focal -0.5.
    w.U8(0x13), w.Matrix(0.5, 0, 0, 0.5, 10, 10);
    // The header byte packs spread mode in its top two bits (1), interpolation in the next two (1)
    // and the stop count in the low four (2); each stop is a ratio byte followed by an RGBA
    // colour.
    w.U8(1 << 6 | 1 << 4 | 2), w.U8(0), w.Rgba({255, 0, 0, 255}), w.U8(255), w.Rgba({0, 0, 255, 0});
    w.Fixed8(-0.5);
    // Clipped bitmap.
    w.U8(0x41), w.U16(77), w.Matrix(20, 0, 0, 20);
    // Linear gradient.
    w.U8(0x10), w.Matrix(), w.U8(1), w.U8(128), w.Rgba({1, 2, 3, 4});
    // In the first LINESTYLE2, the first flag byte puts start cap 2 and join 2 in its top bits,
    // with 0x04 for no horizontal scaling; the second byte has 0x04 for no close and end cap 1 in
    // its low bits. A miter join is followed by a 16-bit 8.8 limit, so 640/256 = 2.5. In the
    // second style, 0x08 means a fill style follows in place of a colour.
    w.U8(2);
    // LINESTYLE2: square start cap, miter join 2.5, no close, none end cap, solid colour.
    w.U16(60), w.U8(2 << 6 | 2 << 4 | 0x04), w.U8(0x04 | 1), w.U16(640), w.Rgba({7, 8, 9, 10});
    // LINESTYLE2 painted with a linear gradient.
    w.U16(30), w.U8(0x08), w.U8(0), w.U8(0x10), w.Matrix(), w.U8(1), w.U8(0), w.Rgba({5, 5, 5, 5});
    w.U8(0x22); // two bits for fills and lines
    // The edge stream is only the end record, so the shape has styles but no edges.
    w.UB(0, 6);
    swf::DefineShape shape;
    ASSERT_TRUE(swf::DecodeShape(Body(83, w.bytes), shape));
    EXPECT_EQ(shape.edgeBounds.xMin, 5);
    EXPECT_TRUE(shape.usesFillWindingRule);
    EXPECT_FALSE(shape.usesNonScalingStrokes);
    EXPECT_TRUE(shape.usesScalingStrokes);
    const auto& fills = shape.shape.fillStyles;
    ASSERT_EQ(fills.size(), 3u);
    EXPECT_EQ(fills[0].type, swf::FillType::FocalRadialGradient);
    EXPECT_DOUBLE_EQ(fills[0].matrix.a, 0.5);
    EXPECT_EQ(fills[0].gradient.spreadMode, 1);
    EXPECT_EQ(fills[0].gradient.interpolationMode, 1);
    ASSERT_EQ(fills[0].gradient.records.size(), 2u);
    EXPECT_EQ(fills[0].gradient.records[1].ratio, 255);
    EXPECT_EQ(fills[0].gradient.records[1].color, (swf::Rgba{0, 0, 255, 0}));
    EXPECT_DOUBLE_EQ(fills[0].gradient.focalPoint, -0.5);
    EXPECT_EQ(fills[1].type, swf::FillType::ClippedBitmap);
    EXPECT_EQ(fills[1].bitmapId, 77);
    EXPECT_DOUBLE_EQ(fills[1].matrix.a, 20);
    EXPECT_EQ(fills[2].gradient.records.size(), 1u);
    const auto& lines = shape.shape.lineStyles;
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].startCap, swf::CapStyle::Square);
    EXPECT_EQ(lines[0].endCap, swf::CapStyle::None);
    EXPECT_EQ(lines[0].join, swf::JoinStyle::Miter);
    EXPECT_DOUBLE_EQ(lines[0].miterLimit, 2.5);
    EXPECT_TRUE(lines[0].noHScale);
    EXPECT_TRUE(lines[0].noClose);
    EXPECT_EQ(lines[0].color, (swf::Rgba{7, 8, 9, 10}));
    EXPECT_TRUE(lines[1].hasFill);
    EXPECT_EQ(lines[1].fill.type, swf::FillType::LinearGradient);

    // An unknown fill type is damage.
    Writer bad;
    // Fill type 0x30 matches no known type, so decoding must fail rather than skip the style.
    bad.U16(1), bad.Rect(0, 1, 0, 1), bad.U8(1), bad.U8(0x30);
    EXPECT_FALSE(swf::DecodeShape(Body(2, bad.bytes), shape));
}

TEST(Shapes, MorphShapesOfBothVersions) {
    for (int version : {1, 2}) {
        SCOPED_TRACE(version);
        Writer edges;
        edges.U8(0x11); // one bit for fills and lines
        // A style change with a move and fill1. The move comes first: a 5-bit width of 4, then
        // 4-bit fields for 5 and -5. Fill1 follows in a single bit.
        edges.UB(0, 1), edges.UB(0x01 | 0x04, 5), edges.UB(4, 5), edges.SB(5, 4), edges.SB(-5, 4);
        edges.UB(1, 1);
        // A general straight edge with 4 + 2 = 6-bit deltas, so dy = -31 sits near the bottom of
        // the 6-bit signed range of -32 to 31.
        edges.UB(1, 1), edges.UB(1, 1), edges.UB(4, 4), edges.UB(1, 1), edges.SB(30, 6),
            edges.SB(-31, 6);
        edges.UB(0, 6);
        Writer end;
        // The end shape has zero fill and line bits, so its style change can only move; it sets no
        // style indices.
        end.U8(0x00);
        end.UB(0, 1), end.UB(0x01, 5), end.UB(6, 5), end.SB(20, 6), end.SB(-20, 6);
        end.UB(1, 1), end.UB(0, 1), end.UB(4, 4), end.SB(1, 6), end.SB(2, 6), end.SB(3, 6),
            end.SB(4, 6);
        end.UB(0, 6);

        // Each morph fill holds a start and an end value: a solid fill with two colours, then a
        // radial gradient (0x12) with two matrices and one stop that carries a start and end ratio
        // and colour.
        Writer styles;
        styles.U8(2);
        styles.U8(0x00), styles.Rgba({255, 0, 0, 255}), styles.Rgba({0, 255, 0, 128});
        styles.U8(0x12), styles.Matrix(), styles.Matrix(2, 0, 0, 2), styles.U8(1);
        styles.U8(0), styles.Rgba({1, 1, 1, 1}), styles.U8(255), styles.Rgba({2, 2, 2, 2});
        styles.U8(1);
        // Version 1 lines hold the start width, end width and two colours. Version 2 adds two flag
        // bytes: 0x10 puts join 1 in the top of the first, and 0x02 puts end cap 2 in the low bits
        // of the second, with no miter limit following.
        if (version == 1) {
            styles.U16(20), styles.U16(60), styles.Rgba({0, 0, 0, 255}), styles.Rgba({9, 9, 9, 9});
        } else {
            styles.U16(20), styles.U16(60), styles.U8(0x10), styles.U8(0x02);
            styles.Rgba({0, 0, 0, 255}), styles.Rgba({9, 9, 9, 9});
        }

        Writer w;
        w.U16(4), w.Rect(0, 100, 0, 100), w.Rect(0, 200, 0, 200);
        // Version 2 adds start and end edge bounds and a flags byte, in which 0x02 is the
        // non-scaling-strokes flag checked below.
        if (version == 2)
            w.Rect(0, 90, 0, 90), w.Rect(0, 190, 0, 190), w.U8(0x02);
        // The 32-bit offset counts from after itself to the end edges, that is the styles plus the
        // start edges, so the decoder can find the end shape.
        w.U32(uint32_t(styles.bytes.size() + edges.bytes.size()));
        w.Append(styles.bytes), w.Append(edges.bytes), w.Append(end.bytes);
        swf::DefineMorphShape morph;
        // Tag codes 46 and 84 select DefineMorphShape and DefineMorphShape2.
        ASSERT_TRUE(swf::DecodeMorphShape(Body(version == 1 ? 46 : 84, w.bytes), morph));
        EXPECT_EQ(morph.id, 4);
        EXPECT_EQ(morph.endBounds.xMax, 200);
        ASSERT_EQ(morph.fillStyles.size(), 2u);
        EXPECT_EQ(morph.fillStyles[0].endColor, (swf::Rgba{0, 255, 0, 128}));
        EXPECT_DOUBLE_EQ(morph.fillStyles[1].endMatrix.a, 2);
        ASSERT_EQ(morph.fillStyles[1].gradient.size(), 1u);
        EXPECT_EQ(morph.fillStyles[1].gradient[0].endRatio, 255);
        ASSERT_EQ(morph.lineStyles.size(), 1u);
        EXPECT_EQ(morph.lineStyles[0].endWidth, 60);
        EXPECT_EQ(morph.lineStyles[0].endColor, (swf::Rgba{9, 9, 9, 9}));
        ASSERT_EQ(morph.startEdges.size(), 2u);
        EXPECT_EQ(morph.startEdges[0].moveX, 5);
        EXPECT_EQ(morph.startEdges[1].deltaY, -31);
        ASSERT_EQ(morph.endEdges.size(), 2u);
        EXPECT_EQ(morph.endEdges[0].moveY, -20);
        EXPECT_EQ(morph.endEdges[1].anchorDY, 4);
        if (version == 2) {
            EXPECT_EQ(morph.startEdgeBounds.xMax, 90);
            EXPECT_TRUE(morph.usesNonScalingStrokes);
            EXPECT_EQ(morph.lineStyles[0].join, swf::JoinStyle::Bevel);
            EXPECT_EQ(morph.lineStyles[0].endCap, swf::CapStyle::Square);
        }
    }
}
