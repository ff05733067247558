/*
 * Pins the arithmetic of the vector types, the scalar helpers and the colour types to literal
 * results. Where the result is exact the comparison uses EXPECT_EQ or a tolerance of 0; where
 * rounding enters, a small tolerance is given. The tests share no state, so they can run in any
 * order. Broken preconditions are checked as death tests that match the text of the failed
 * assertion, so rewording an assertion in the library fails them too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <limits>

#include "math/Math.h"
#include "math/MathTestUtil.h"

using namespace NVeltrax;

// The offsets step by 4 bytes, so the components follow one another without padding, and
// reordering or inserting a member fails here.
TEST(Vector, LayoutIsPackedComponentsInOrder) {
    EXPECT_EQ(offsetof(C3Vector, x), 0u);
    EXPECT_EQ(offsetof(C3Vector, y), 4u);
    EXPECT_EQ(offsetof(C3Vector, z), 8u);
    EXPECT_EQ(offsetof(C4Vector, w), 12u);
    // Default construction must zero the components; the Normalize death check further down relies
    // on the same for C3Vector.
    C4Vector v;
    EXPECT_TRUE(Near4(v, C4Vector(0, 0, 0, 0), 0));
    C2iVector i;
    EXPECT_EQ(i.x, 0);
    EXPECT_EQ(i.y, 0);
}

TEST(Vector, ArithmeticAndTheComponentProduct) {
    // The product of two vectors is component-wise, not the dot product.
    EXPECT_TRUE(Near3(C3Vector(1, 2, 3) * C3Vector(4, 5, 6), C3Vector(4, 10, 18), 0));
    // 1*4 + 2*5 + 3*6 = 32.
    EXPECT_EQ(C3Vector::Dot(C3Vector(1, 2, 3), C3Vector(4, 5, 6)), 32.0f);
    // The scalar is divided by each component: 2/1, 2/4, 2/-8. These quotients are exact in
    // binary, so a tolerance of 0 holds.
    EXPECT_TRUE(Near3(2.0f / C3Vector(1, 4, -8), C3Vector(2, 0.5f, -0.25f), 0));
    EXPECT_TRUE(Near3(C3Vector(1, 2, 3) - 1.0f, C3Vector(0, 1, 2), 0));
    EXPECT_TRUE(Near3(C3Vector(2.0f), C3Vector(2, 2, 2), 0));
    // Conversion to a shorter vector is implicit and drops the trailing components without any
    // division by them.
    C2Vector flat = C3Vector(7, 8, 9);
    EXPECT_EQ(flat.x, 7.0f);
    EXPECT_EQ(flat.y, 8.0f);
    C3Vector dropped = C4Vector(1, 2, 3, 4);
    EXPECT_TRUE(Near3(dropped, C3Vector(1, 2, 3), 0));

    // /= multiplies by the reciprocal formed once, so 5 /= 3 differs from 5 / 3.
    C3Vector v(5, 5, 5);
    v /= 3.0f;
    // This literal and the one below are neighbouring floats, so the comparison must be exact;
    // EXPECT_FLOAT_EQ would accept either one.
    EXPECT_EQ(v.x, 1.66666675f);
    EXPECT_EQ((C3Vector(5, 5, 5) / 3.0f).x, 1.66666663f);
}

TEST(Vector, CrossProductsIncludingTheFlatForms) {
    EXPECT_TRUE(Near3(C3Vector::Cross(C3Vector(1, 0, 0), C3Vector(0, 1, 0)), C3Vector(0, 0, 1), 0));
    // (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4) = (-3, 6, -3).
    EXPECT_TRUE(Near3(C3Vector::Cross(C3Vector(1, 2, 3), C3Vector(4, 5, 6)), C3Vector(-3, 6, -3), 0));
    // The C2Vector operand counts as (x, y, 0).
    EXPECT_TRUE(Near3(C3Vector::Cross(C3Vector(1, 2, 3), C2Vector(4, 5)), C3Vector(-15, 12, -3), 0));
    EXPECT_TRUE(Near3(C3Vector::Cross(C2Vector(1, 2), C3Vector(4, 5, 6)), C3Vector(12, -6, -3), 0));
}

TEST(Vector, MinMaxTakeTheFirstOperandOnlyWhenStrictlyBetter) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // A comparison with NaN is false, so the second operand is taken: NaN in the first gives 5,
    // NaN in the second comes through. Swapping the operands therefore changes the result.
    C3Vector mn = C3Vector::Min(C3Vector(nan, 1, 0.0f), C3Vector(5, nan, -0.0f));
    EXPECT_EQ(mn.x, 5.0f);
    EXPECT_TRUE(std::isnan(mn.y));
    EXPECT_TRUE(std::signbit(mn.z));  // a tie goes to the second operand
    C3Vector mx = C3Vector::Max(C3Vector(nan, 3, -0.0f), C3Vector(-5, 2, 0.0f));
    EXPECT_EQ(mx.x, -5.0f);
    EXPECT_EQ(mx.y, 3.0f);
    // -0 and +0 compare equal, so the second operand's +0 wins; only the sign bit can show which
    // one was taken.
    EXPECT_FALSE(std::signbit(mx.z));
}

TEST(Vector, MajorAndMinorAxisTieRules) {
    struct Case {
        C3Vector v;
        int major;
        int minor;
    };
    // Axes are 0, 1, 2 for x, y, z and are ranked by magnitude, so -4 beats 3. A tie for major
    // goes to the later axis. A tie for minor goes to y if y is part of it, otherwise to z, so x
    // is minor only when strictly smallest.
    const Case cases[] = {
        {C3Vector(1, 1, 1), 2, 1},  {C3Vector(1, 1, 0), 1, 2},  {C3Vector(0, 0, 5), 2, 1},
        {C3Vector(3, -4, 1), 1, 2}, {C3Vector(-5, 1, 1), 0, 1}, {C3Vector(1, 0, 1), 2, 1},
        {C3Vector(1, 2, 3), 2, 0},  {C3Vector(1, 2, 1), 1, 2},  {C3Vector(2, 1, 1), 0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.v.MajorAxis(), c.major) << c.v.x << " " << c.v.y << " " << c.v.z;
        EXPECT_EQ(c.v.MinorAxis(), c.minor) << c.v.x << " " << c.v.y << " " << c.v.z;
    }
}

TEST(Vector, SafeNormalizeLeavesTinyVectorsAlone) {
    // Lengths 0 and 1e-8 come back unchanged, so a caller can't assume unit length afterwards. The
    // (3, 4) vector has length 5 and is divided by it.
    C2Vector zero(0, 0), tiny(1e-8f, 0), v(3, 4);
    zero.SafeNormalize();
    tiny.SafeNormalize();
    v.SafeNormalize();
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(tiny.x, 1e-8f);
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_FLOAT_EQ(v.y, 0.8f);
}

TEST(Vector, BarycentricWeights) {
    const C4Vector p[3] = {C4Vector(1, 2, 3, 4), C4Vector(10, 20, 30, 40), C4Vector(-4, 0, 4, 8)};
    EXPECT_TRUE(Near4(CVector_Bary(C2Vector(0, 0), p), p[0], 0));
    EXPECT_TRUE(Near4(CVector_Bary(C2Vector(1, 0), p), p[1], 0));
    EXPECT_TRUE(Near4(CVector_Bary(C2Vector(0, 1), p), p[2], 0));
    // The weights are 1 - u - v, u and v for p[0], p[1] and p[2]. Here 0.5, 0.25 and 0.25 give x =
    // 0.5 + 2.5 - 1 = 2.
    EXPECT_TRUE(Near4(CVector_Bary(C2Vector(0.25f, 0.25f), p), C4Vector(2, 6, 10, 14), 1e-6f));
}

TEST(Vector, ChecksOnProgrammerErrors) {
    C4Vector v(1, 2, 3, 4);
    EXPECT_EQ(v[3], 4.0f);
    EXPECT_DEATH(v[4], "sub < eComponents");
    EXPECT_DEATH(CMath::sqrt_(-1.0f), "x >= .0f");
    // NaN fails the check because the assertion asks for x >= 0 to be true, not for x < 0 to be
    // false.
    EXPECT_DEATH(CMath::sqrt_(std::numeric_limits<float>::quiet_NaN()), "x >= .0f");
    C3Vector zero;
    // The pattern is a regular expression, so the parentheses of the assertion text are escaped.
    EXPECT_DEATH(zero.Normalize(), "s > \\(real\\(1.19209290e-07F\\)\\)");
    C3Vector ok(0, 3, 4);
    ok.Normalize();
    EXPECT_TRUE(Near3(ok, C3Vector(0, 0.6f, 0.8f), 1e-7f));
}

TEST(CMathTolerance, EqualityBoundsAndFloatToByte) {
    EXPECT_TRUE(CMath::fequal_(1.0f, 1.0f + 1.19e-7f));
    // The difference is exactly 2^-22, the bound itself, and already counts as unequal. The wider
    // fequal8_ is tested the same way at 2^-20.
    EXPECT_FALSE(CMath::fequal_(0.0f, 2.384185791015625e-07f));  // strict bound
    EXPECT_TRUE(CMath::fequal8_(0.0f, 9.0e-07f));
    EXPECT_FALSE(CMath::fequal8_(0.0f, 9.5367431640625e-07f));
    EXPECT_TRUE(CMath::fnotequal_(0.0f, 1e-6f));

    struct Case {
        float x;
        int byte;
    };
    // Accepted input runs from -0.5 to 256.5 while the result stays within 0..255, so 256.4 gives
    // 255. Fractions are otherwise cut off: 2.9999 is too far below 3 to be carried up.
    const Case cases[] = {
        {0.0f, 0},       {-0.4f, 0},       {127.5f, 127}, {254.9f, 254},
        {255.999f, 255}, {256.4f, 255},    {2.9999f, 2},  {2.99998474f, 3},  // within 2^-15 below 3: carried up
        {256.0f, 255},   {255.9995f, 255},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CMath::ftol_0_256_(c.x), c.byte) << c.x;
    }
    EXPECT_DEATH(CMath::ftol_0_256_(-0.6f), "x >= -0.5f");
    EXPECT_DEATH(CMath::ftol_0_256_(256.6f), "x <= 256.5f");
    // NaN fails the lower bound, the first one checked, hence that pattern.
    EXPECT_DEATH(CMath::ftol_0_256_(std::numeric_limits<float>::quiet_NaN()), "x >= -0.5f");
}

TEST(Color, ChannelsByBitPosition) {
    // The constructor takes alpha, red, green, blue, from the top byte of the word down. The
    // setters below must replace one byte and leave 0x22 and 0x33 alone.
    CImVector c(0x11, 0x22, 0x33, 0x44);
    EXPECT_EQ(c.value, 0x11223344u);
    EXPECT_EQ(c.a(), 0x11);
    EXPECT_EQ(c.r(), 0x22);
    EXPECT_EQ(c.g(), 0x33);
    EXPECT_EQ(c.b(), 0x44);
    c.a(0xFE);
    c.b(0x01);
    EXPECT_EQ(c.value, 0xFE223301u);
    EXPECT_EQ(CImVector().value, 0u);
}

TEST(Color, FloatConversions) {
    CImVector c;
    c = C3Vector(1, 0.5f, 0);
    EXPECT_EQ(c.value, 0xFFFF7F00u);  // 127.5 truncates
    // 1.003 * 255 = 255.77 is still within the accepted overshoot and gives 255, whereas 1.01 *
    // 255 = 257.55 and -0.01 * 255 = -2.55 fall outside and assert.
    c = C3Vector(1.003f, 0, 0);
    EXPECT_EQ(c.r(), 255);
    EXPECT_DEATH(c = C3Vector(1.01f, 0, 0), "x <= 256.5f");
    EXPECT_DEATH(c = C3Vector(0, -0.01f, 0), "x >= -0.5f");

    C3Vector rgb = CImVector(0x00FF8000u);
    EXPECT_EQ(rgb.x, 1.0f);
    EXPECT_NEAR(rgb.y, 128.0 / 255.0, 1e-7);
    EXPECT_EQ(rgb.z, 0.0f);
    // Alpha moves from the top byte to w, while red, green and blue become x, y and z; 0x33 is 51,
    // and 51/255 = 0.2.
    C4Vector argb = CArgbToC4Vector(CImVector(0x80FF0033u));
    EXPECT_TRUE(Near4(argb, C4Vector(1.0f, 0.0f, 0.2f, 128.0f / 255.0f), 1e-7f));
}

TEST(Color, Blend255RGB) {
    CImVector a(255, 200, 10, 50);
    CImVector b(0, 100, 250, 50);
    struct Case {
        uint8_t t;
        CImVector expect;
    };
    // A channel moves by floor((b - a) * t / 256), so t = 128 is exactly half. At t = 255 that
    // formula would leave green at 10 + 239 = 249, yet b's 250 is expected.
    const Case cases[] = {
        {0, a},
        {128, CImVector(255, 150, 130, 50)},
        {255, CImVector(255, 100, 250, 50)},  // b's colour, a's alpha
        {1, CImVector(255, 199, 10, 50)},     // floor(-100/256) = -1; 240/256 floors to 0
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CImVector::Blend255RGB(a, b, c.t).value, c.expect.value) << int(c.t);
    }
    // Red 200 toward 99 at t = 1: floor(-101/256) = -1.
    EXPECT_EQ(CImVector::Blend255RGB(CImVector(255, 200, 0, 0), CImVector(0, 99, 0, 0), 1).r(), 199);
}

TEST(Color, RgbToHsvCases) {
    struct Case {
        C3Vector rgb;
        C3Vector hsv;
    };
    // Hue is in degrees, with -1 for greys, which have none. Saturation is (max - min) / max, so
    // 0.4, 0.8, 0.4 gives 0.5, and black gives 0. For the last row the hue is 60 * -0.25 = -15,
    // wrapped to 345.
    const Case cases[] = {
        {C3Vector(0, 0, 0), C3Vector(-1, 0, 0)},      {C3Vector(0.5f, 0.5f, 0.5f), C3Vector(-1, 0, 0.5f)},
        {C3Vector(1, 0, 0), C3Vector(0, 1, 1)},       {C3Vector(0, 1, 0), C3Vector(120, 1, 1)},
        {C3Vector(0, 0, 1), C3Vector(240, 1, 1)},     {C3Vector(1, 0, 1), C3Vector(300, 1, 1)},
        {C3Vector(1, 1, 0), C3Vector(60, 1, 1)},      {C3Vector(0.4f, 0.8f, 0.4f), C3Vector(120, 0.5f, 0.8f)},
        {C3Vector(1, 0, 0.25f), C3Vector(345, 1, 1)},
    };
    for (const Case& c : cases) {
        C3Vector hsv;
        RGBtoHSV(c.rgb, hsv);
        EXPECT_TRUE(Near3(hsv, c.hsv, 1e-4f)) << c.rgb.x << " " << c.rgb.y << " " << c.rgb.z;
    }
}

TEST(Color, HsvToRgbCasesAndRoundTrips) {
    struct Case {
        C3Vector hsv;
        C3Vector rgb;
    };
    // Hue 200 is 3.333 sectors of 60 degrees: red is 0.6 * (1 - 0.25) = 0.45 and green 0.6 * (1 -
    // 0.25 * 0.333) = 0.55. Hue 360 must act as 0.
    const Case cases[] = {
        {C3Vector(360, 1, 1), C3Vector(1, 0, 0)},
        {C3Vector(0, 1, 1), C3Vector(1, 0, 0)},
        {C3Vector(350, 1, 1), C3Vector(1, 0, 1.0f / 6.0f)},  // sector 5
        {C3Vector(-1, 0, 0.7f), C3Vector(0.7f, 0.7f, 0.7f)},
        {C3Vector(-100, 0, 0.7f), C3Vector(0.7f, 0.7f, 0.7f)},  // no saturation: the hue is never read
        {C3Vector(120, 0.5f, 0.8f), C3Vector(0.4f, 0.8f, 0.4f)},
        {C3Vector(200, 0.25f, 0.6f), C3Vector(0.45f, 0.55f, 0.6f)},
    };
    for (const Case& c : cases) {
        C3Vector rgb;
        HSVtoRGB(c.hsv, rgb);
        EXPECT_TRUE(Near3(rgb, c.rgb, 1e-6f)) << c.hsv.x;
    }
    // The grey entry makes the trip with hue -1, which works because zero saturation bypasses the
    // hue.
    const C3Vector colours[] = {C3Vector(0.2f, 0.4f, 0.9f), C3Vector(0.9f, 0.1f, 0.3f), C3Vector(0.5f, 0.5f, 0.1f),
                                C3Vector(0.3f, 0.3f, 0.3f), C3Vector(0.0f, 0.7f, 0.6f)};
    for (const C3Vector& in : colours) {
        C3Vector hsv, out;
        RGBtoHSV(in, hsv);
        HSVtoRGB(hsv, out);
        EXPECT_TRUE(Near3(out, in, 1e-6f)) << in.x << " " << in.y << " " << in.z;
    }
    C3Vector rgb;
    // The text is that of the ftol_0_256_ lower bound; -31 / 60 = -0.517 lies just under -0.5.
    EXPECT_DEATH(HSVtoRGB(C3Vector(-31, 1, 1), rgb), "x >= -0.5f");
}

TEST(Color, PackedWordsByTheirBitTables) {
    struct Case {
        uint16_t got;
        uint16_t expect;
    };
    // Single-channel rows show where a field sits. The 0x1F row shows masking: without it, bit 4
    // of blue would spill into green and give 0x001F.
    const Case cases[] = {
        {CRgb565(31, 0, 0).value, 0xF800},      {CRgb565(0, 63, 0).value, 0x07E0},
        {CRgb565(0, 0, 31).value, 0x001F},      {CRgb565(0x3F, 0x7F, 0x3F).value, 0xFFFF},
        {CArgb1555(1, 0, 0, 0).value, 0x8000},  {CArgb1555(0, 31, 0, 0).value, 0x7C00},
        {CArgb1555(0, 0, 31, 0).value, 0x03E0}, {CArgb1555(0, 0, 0, 31).value, 0x001F},
        {CArgb4444(15, 0, 0, 0).value, 0xF000}, {CArgb4444(0, 15, 0, 0).value, 0x0F00},
        {CArgb4444(0, 0, 15, 0).value, 0x00F0}, {CArgb4444(0, 0, 0, 0x1F).value, 0x000F},
        {CArgb4444(0x1234).value, 0x1234},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got, c.expect);
    }
}
