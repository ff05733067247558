#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "math/Math.h"
#include "math/MathTestUtil.h"

using namespace NVeltrax;

// Expected values worked from the generator's rules: lanes walk back 1, 3, 6
// and 7 words (mod 47, 53, 59, 61), and the value gains
// rotl(T0, 1) ^ rotl(T1, 2) ^ rotl(T2, 3) ^ T3. For seed 0 the first step
// lands on words 46, 50, 53, 54: rotl(FB732C67, 1) = F6E658CF,
// rotl(42193474, 2) = 0864D1D1, rotl(6F3AF260, 3) = 79D79303, T3 = 91EB90B4,
// whose xor is 16BE8AA9.
TEST(RndSeed, SeededSequencesFollowTheTableWalk) {
    CRndSeed s;
    s.SetSeed(12345);
    EXPECT_EQ(s.m_value, 0x3039u);
    EXPECT_EQ(s.m_tableIndices, 0x7CC4385Cu);

    struct Case {
        uint32_t seed;
        uint32_t values[3];
        uint32_t lanesAfter;
    };
    const Case cases[] = {
        {0, {0x16BE8AA9u, 0xBA39C860u, 0xB1DFD560u}, (44u << 26) | (44u << 18) | (41u << 10) | (40u << 2)},
        {12345, {0xA04D0406u, 0x3098DC7Du, 0xA3886C37u}, (28u << 26) | (40u << 18) | (55u << 10) | (2u << 2)},
    };
    for (const Case& c : cases) {
        CRndSeed r(c.seed);
        for (uint32_t v : c.values) {
            EXPECT_EQ(CRandom::uint32_(r), v) << c.seed;
        }
        EXPECT_EQ(r.m_tableIndices, c.lanesAfter) << c.seed;
    }
    CRndSeed zero;
    zero.SetSeed(0);
    zero.Next();
    EXPECT_EQ(zero.m_tableIndices, (46u << 26) | (50u << 18) | (53u << 10) | (54u << 2));

    // Seeds alike give the same sequence; a copy forks it.
    CRndSeed a(777), b(777);
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(a.Next(), b.Next());
    }
    CRndSeed fork = a;
    EXPECT_EQ(fork.Next(), a.Next());
}

TEST(RndSeed, LanesStayInsideTheirWalks) {
    CRndSeed r(0xFFFFFFFFu);
    for (int i = 0; i < 5000; ++i) {
        r.Next();
        uint32_t lanes = r.m_tableIndices;
        ASSERT_LT((lanes >> 24) / 4, 47u);
        ASSERT_LT(((lanes >> 16) & 0xFF) / 4, 53u);
        ASSERT_LT(((lanes >> 8) & 0xFF) / 4, 59u);
        ASSERT_LT((lanes & 0xFF) / 4, 61u);
        ASSERT_EQ(lanes & 0x03030303u, 0u);
    }
}

TEST(Random, DerivedValues) {
    // dice_ is the high word of sides × value: 6 × the values of seed 12345.
    CRndSeed d(12345);
    EXPECT_EQ(CRandom::dice_(6, d), 3u);
    EXPECT_EQ(CRandom::dice_(6, d), 1u);
    EXPECT_EQ(CRandom::dice_(6, d), 3u);
    CRndSeed r(99);
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(CRandom::dice_(1, r), 0u);
        ASSERT_LT(CRandom::dice_(7, r), 7u);
        ASSERT_LT(CRandom::dice_(0xFFFFFFFFu, r), 0xFFFFFFFFu);
    }
    EXPECT_DEATH(CRandom::dice_(0, r), "sides > 0");

    // The float of a value: exponent of 1.0, the low 23 bits as mantissa.
    EXPECT_EQ(CRandom::UnitFloat(0xFF800000u), 1.0f);
    EXPECT_EQ(CRandom::UnitFloat(0x00400000u), 1.5f);
    EXPECT_EQ(CRandom::UnitFloat(0x007FFFFFu), 1.99999988f);
    CRndSeed f(5);
    for (int i = 0; i < 2000; ++i) {
        CRndSeed peek = f;
        uint32_t v = peek.Next();
        float s = CRandom::floatm11_(f);
        if (v & 0x80000000u) {
            ASSERT_TRUE(s > 0.0f && s <= 1.0f);
        } else {
            ASSERT_TRUE(s >= -1.0f && s < 0.0f);
        }
        float u = CRandom::float01_(f);
        ASSERT_TRUE(u >= 0.0f && u < 1.0f);
        float a = CRandom::angle_(f);
        ASSERT_TRUE(a >= 0.0f && a < 6.2831855f);
    }
}

TEST(Random, UnitVectors) {
    CRndSeed r(31337);
    C3Vector mean;
    for (int i = 0; i < 4000; ++i) {
        C2Vector v2 = CRandom::C2Vector_(r);
        ASSERT_NEAR(v2.x * v2.x + v2.y * v2.y, 1.0f, 1e-6f);
        C3Vector v3 = CRandom::C3Vector_(r);
        ASSERT_NEAR(v3.SquaredMag(), 1.0f, 1e-6f);
        mean += v3;
    }
    EXPECT_TRUE(Near3(mean * (1.0f / 4000), C3Vector(), 0.05f));  // spread over the sphere
    // z comes from the first draw, the angle from the second.
    CRndSeed a(8), b(8);
    float z = CRandom::floatm11_(b);
    float angle = CRandom::angle_(b);
    EXPECT_TRUE(Near3(CRandom::C3Vector_(a), CRandom::unit3V_(z, angle), 0));
    EXPECT_TRUE(Near3(CRandom::unit3V_(1.0f, 2.0f), C3Vector(0, 0, 1), 0));
    EXPECT_DEATH(CRandom::unit3V_(1.5f, 0.0f), "z >= -_1 && z <= _1");
}

TEST(FastMath, Exp2) {
    struct Case {
        double x;
        double expect;
    };
    const Case cases[] = {
        {0, 1},
        {10, 1024},
        {-1, 0.5},
        {0.5, 1.4142135623730951},
        {-3.25, 0.10511205190671431},
        {7.0078125, 128.69502734243875},
        {-1020.5, 6.293459255965435e-308},
        {1023.5, 1.2711610061536464e+308},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(CMath::exp2_(c.x), c.expect, std::fabs(c.expect) * 1e-15) << c.x;
    }
    EXPECT_EQ(CMath::exp2_(-1023), 0.0);
    EXPECT_EQ(CMath::exp2_(-1021.5), 0.0);  // the exponent field 0 builds no subnormals
    EXPECT_EQ(CMath::exp2_(-5000), 0.0);
    EXPECT_EQ(CMath::exp2_(2000), HUGE_VAL);
    EXPECT_EQ(CMath::exp2_(1e300), HUGE_VAL);
}

TEST(FastMath, QuadraticsAndSmallHelpers) {
    struct Case {
        float a, b, c;
        int roots;
        float r0, r1;
    };
    const Case cases[] = {
        {1, -3, 2, 1, 1, 2},   {1, 2, 1, 0, 0, 0},   {1, 0, 1, 0, 0, 0},
        {2, 2, -12, 1, -3, 2}, {-1, 0, 4, 1, -2, 2}, {1, 1e4f, 1, 1, -1e4f, -1e-4f},
    };
    for (const Case& c : cases) {
        float r0 = 99, r1 = 99;
        ASSERT_EQ(CMath::solvequad_(c.a, c.b, c.c, r0, r1), c.roots) << c.a << " " << c.b << " " << c.c;
        if (c.roots) {
            EXPECT_NEAR(r0, c.r0, std::fabs(c.r0) * 1e-6f);
            EXPECT_NEAR(r1, c.r1, std::fabs(c.r1) * 1e-6f);
        } else {
            EXPECT_EQ(r0, 99.0f);
        }
    }

    EXPECT_EQ(CMath::clamp_(5, 0, 1), 1.0f);
    EXPECT_EQ(CMath::clamp_(-5, 0, 1), 0.0f);
    EXPECT_EQ(CMath::clamp_(0.25f, 0, 1), 0.25f);
    EXPECT_TRUE(std::isnan(CMath::clamp_(std::numeric_limits<float>::quiet_NaN(), 0, 1)));
    EXPECT_EQ(CMath::mulhwu_(0x80000000u, 6), 3u);
    EXPECT_EQ(CMath::mulhwu_(0xFFFFFFFFu, 0xFFFFFFFFu), 0xFFFFFFFEu);
    EXPECT_EQ(Sqr(3.0f), 9.0f);
    EXPECT_TRUE(CMath::fequalz_(1.0f, 1.05f, 0.1f));
    EXPECT_FALSE(CMath::fequalz_(1.0f, 1.1f, 0.1f));
    EXPECT_NEAR(CMath::atan2_(1.0f, -1.0f), 2.3561945f, 1e-7f);

    // The reciprocal square root estimate, bit for bit: the constant minus
    // the argument's bits shifted right once and masked to 30 bits (so the
    // sign bit drops out); within 5% of the true value for positive x.
    struct RsqrtCase {
        float x;
        uint32_t bits;
    } rsqrt[] = {{1.0f, 0x3F7997BBu}, {4.0f, 0x3EF997BBu}, {0.25f, 0x3FF997BBu}, {-1.0f, 0x3F7997BBu}};
    for (const RsqrtCase& c : rsqrt) {
        float y = CMath::frsqrte_(c.x, 0x5F3997BBu);
        uint32_t bits = 0;
        std::memcpy(&bits, &y, sizeof bits);
        EXPECT_EQ(bits, c.bits) << c.x;
    }
    for (float x : {0.25f, 2.0f, 1e-4f, 12345.0f}) {
        EXPECT_NEAR(CMath::frsqrte_(x, 0x5F3997BBu), 1.0 / std::sqrt(double(x)), 0.05 / std::sqrt(x)) << x;
    }
    float x = 3, y = -4;
    CMath::normalize_(x, y);
    EXPECT_FLOAT_EQ(x, 0.6f);
    EXPECT_FLOAT_EQ(y, -0.8f);
    float zx = 0, zy = 1e-8f;
    EXPECT_DEATH(CMath::normalize_(zx, zy), "s > \\(real");
}
