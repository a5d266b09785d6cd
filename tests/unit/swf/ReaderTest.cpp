// The byte and bit readers and the basic records, against the test builder's writers.

#include "engine/swf/Reader.h"
#include "tests/support/SwfBuilder.h"

#include <gtest/gtest.h>

using namespace swftest;

// Writes unsigned, signed and fixed-point fields back to back so several straddle byte boundaries
// (3 and 4 bits share the first byte, then the 20-bit field starts in its last bit), then reads
// them back with the same widths in the same order; one wrong width would shift every later field.
TEST(Reader, ReadsBitFieldsAcrossBytes) {
    Writer w;
    w.UB(5, 3), w.SB(-3, 4), w.UB(0xABCDE, 20), w.SB(-70000, 18), w.FB(1.5, 19), w.UB(1, 1);
    w.UB(0xFFFFFFFFu, 32), w.SB(-1, 32);
    swf::ByteReader bytes(w.bytes);
    swf::BitReader bits(bytes);
    EXPECT_EQ(bits.UB(3), 5u);
    EXPECT_EQ(bits.SB(4), -3);
    EXPECT_EQ(bits.UB(20), 0xABCDEu);
    EXPECT_EQ(bits.SB(18), -70000);
    EXPECT_DOUBLE_EQ(bits.FB(19), 1.5);
    EXPECT_TRUE(bits.Flag());
    EXPECT_EQ(bits.UB(32), 0xFFFFFFFFu);
    EXPECT_EQ(bits.SB(32), -1);
    // A zero-width read returns 0 and must leave the reader healthy, which the Ok check after it
    // confirms.
    EXPECT_EQ(bits.UB(0), 0u);
    EXPECT_TRUE(bytes.Ok());
    // The fields total 3+4+20+18+19+1+32+32 = 129 bits, so Align skips the 7 pad bits of the
    // seventeenth byte, and only then may the byte reader report its end.
    bits.Align();
    EXPECT_TRUE(bytes.AtEnd());
    // Past the end, and widths no field can have, fail the reader.
    EXPECT_EQ(bits.UB(1), 0u);
    EXPECT_TRUE(bytes.Failed());
    // A fresh reader shows that a width above 32 fails at once, even with data still left, not
    // only when the end is reached.
    swf::ByteReader more(w.bytes);
    swf::BitReader wide(more);
    EXPECT_EQ(wide.UB(33), 0u);
    EXPECT_TRUE(more.Failed());
}

// Each fixed-width and fixed-point value round-trips through the writer; the final 'x' has no
// terminator, yet String still returns it without failing, and only the next read past the end
// returns 0 and marks the reader failed.
TEST(Reader, ReadsBytesAndStopsAtTheEnd) {
    Writer w;
    w.U8(0x12), w.U16(0xBEEF), w.U32(0xDEADBEEF), w.Fixed8(-1.5), w.Fixed16(2.25), w.String("hi");
    w.U8('x'); // an unterminated string at the end
    swf::ByteReader r(w.bytes);
    EXPECT_EQ(r.U8(), 0x12);
    EXPECT_EQ(r.U16(), 0xBEEF);
    EXPECT_EQ(r.U32(), 0xDEADBEEFu);
    EXPECT_DOUBLE_EQ(r.Fixed8(), -1.5);
    EXPECT_DOUBLE_EQ(r.Fixed16(), 2.25);
    EXPECT_EQ(r.String(), "hi");
    EXPECT_EQ(r.String(), "x");
    EXPECT_TRUE(r.Ok());
    EXPECT_EQ(r.U16(), 0);
    EXPECT_TRUE(r.Failed());
    // Asking for one byte more than the whole buffer returns nothing at all, not a partial slice,
    // and fails the reader.
    swf::ByteReader s(w.bytes);
    EXPECT_TRUE(s.Bytes(w.bytes.size() + 1).empty());
    EXPECT_TRUE(s.Failed());
}

TEST(Reader, ReadsRectMatrixAndColorTransform) {
    struct MatrixCase {
        double a, b, c, d;
        int32_t tx, ty;
    } matrices[] = {{1, 0, 0, 1, 0, 0},
                    {2.5, 0, 0, -0.5, 100, -200},
                    {0, 1, -1, 0, 3, 4},
                    {0.70710678, 0.70710678, -0.70710678, 0.70710678, -40000, 40000}};
    for (const auto& m : matrices) {
        Writer w;
        w.Rect(-20, 11000, 5, 8000);
        w.Matrix(m.a, m.b, m.c, m.d, m.tx, m.ty);
        w.ColorTransform(std::array<int16_t, 4>{128, 256, -256, 512},
                         std::array<int16_t, 4>{-255, 0, 255, 10}, true);
        // This transform has no multiply terms, so the decoder must report rMul as the default 256
        // and read only the add terms.
        w.ColorTransform(std::nullopt, std::array<int16_t, 4>{1, 2, 3, 0}, false);
        swf::ByteReader r(w.bytes);
        swf::Rect rect = swf::ReadRect(r);
        EXPECT_EQ(rect.xMin, -20);
        EXPECT_EQ(rect.xMax, 11000);
        EXPECT_EQ(rect.yMin, 5);
        EXPECT_EQ(rect.yMax, 8000);
        swf::Matrix mx = swf::ReadMatrix(r);
        EXPECT_NEAR(mx.a, m.a, 1e-4);
        EXPECT_NEAR(mx.b, m.b, 1e-4);
        EXPECT_NEAR(mx.c, m.c, 1e-4);
        EXPECT_NEAR(mx.d, m.d, 1e-4);
        EXPECT_EQ(mx.tx, m.tx);
        EXPECT_EQ(mx.ty, m.ty);
        swf::ColorTransform cx = swf::ReadColorTransform(r, true);
        EXPECT_EQ(cx.rMul, 128);
        EXPECT_EQ(cx.bMul, -256);
        EXPECT_EQ(cx.aMul, 512);
        EXPECT_EQ(cx.rAdd, -255);
        EXPECT_EQ(cx.bAdd, 255);
        EXPECT_EQ(cx.aAdd, 10);
        swf::ColorTransform add = swf::ReadColorTransform(r, false);
        EXPECT_EQ(add.rMul, 256);
        EXPECT_EQ(add.gAdd, 2);
        EXPECT_EQ(add.bAdd, 3);
        EXPECT_TRUE(r.Ok());
        // Ok and AtEnd together show that the rect, the matrix and both transforms consumed
        // exactly the written bytes.
        EXPECT_TRUE(r.AtEnd());
    }
}
