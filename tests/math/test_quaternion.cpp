/*
 * These tests pin down the conventions of the quaternion class, its 64-bit packed form and their
 * exchange with rotation matrices. Most expected values are worked by hand or taken from a second
 * route to the same rotation, such as a matrix or a double-precision formula. A quaternion and its
 * negation are the same rotation, so comparisons either fix the expected sign or go through a
 * helper that accepts both. The shared sample table is read by position as well as in loops, so
 * reordering it changes what several tests check.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "math/Math.h"
#include "math/MathTestUtil.h"

using namespace NVeltrax;

namespace {

const float kPi = 3.14159265358979f;

// Scales to length 1. At least one component must be nonzero, since the length is a divisor.
C4Quaternion Unit(float x, float y, float z, float w) {
    float n = std::sqrt(x * x + y * y + z * z + w * w);
    return C4Quaternion(x / n, y / n, z / n, w / n);
}

C4Quaternion Neg(const C4Quaternion& q) { return C4Quaternion(-q.x, -q.y, -q.z, -q.w); }

// q or -q within the tolerance.
testing::AssertionResult SameRotation(const C4Quaternion& a, const C4Quaternion& b, float tol) {
    if (Near4(a, b, tol) || Near4(a, Neg(b), tol)) {
        return testing::AssertionSuccess();
    }
    // Both signs have failed here, so the plain comparison is returned as the failure, measured
    // against b itself.
    return Near4(a, b, tol);
}

const C4Quaternion kSamples[] = {
    Unit(0, 0, 0, 1),
    Unit(0.2057f, 0, 0.2743f, 0.9394f),
    Unit(0, -0.9927f, 0, 0.1205f),
    Unit(1, 2, 3, 4),
    Unit(-0.7f, 0.1f, 0.1f, -0.7f),
    Unit(0.3f, -0.9f, 0.2f, 0.05f),
    Unit(0.5f, 0.5f, 0.5f, 0.5f),
    Unit(0, 0, 1, 0),
    Unit(-0.1f, 0.6f, -0.75f, 0.2f),
};

}  // namespace

TEST(Quaternion, FromAngleAxisAndItsMatrix) {
    C4Quaternion q = C4Quaternion::FromAngleAxis(kPi / 2, C3Vector(0, 0, 1));
    // The components hold the sine and cosine of half the angle: a quarter turn about z gives sin
    // 45° = cos 45° = 0.7071 in z and w.
    EXPECT_TRUE(Near4(q, C4Vector(0, 0, 0.70710677f, 0.70710677f), 1e-7f));
    EXPECT_TRUE(Near4(C4Quaternion(), C4Vector(0, 0, 0, 1), 0));
    // The axis must already have length 1; it is checked, not normalized.
    EXPECT_DEATH(C4Quaternion::FromAngleAxis(1.0f, C3Vector(0, 0, 2)), "CMath::fequal_\\(mag, 1.0f\\)");

    struct Case {
        float angle;
        C3Vector axis;
    };
    const Case cases[] = {
        {kPi / 2, C3Vector(0, 0, 1)},         {0.3f, C3Vector(1, 0, 0)},        {-1.2f, C3Vector(0, 1, 0)},
        {2.9f, C3Vector(0.48f, 0.6f, 0.64f)}, {4.0f, C3Vector(-0.8f, 0, 0.6f)},
    };
    // The angles include a negative one and one beyond half a turn, where w is negative (cos 2 =
    // -0.416).
    for (const Case& c : cases) {
        C33Matrix fromQ = C4Quaternion::FromAngleAxis(c.angle, c.axis);
        EXPECT_TRUE(Near33(fromQ, C33Matrix::Rotation(c.angle, c.axis, true), 2e-6f)) << c.angle;
    }
}

TEST(Quaternion, ProductsComposeAndVectorsRotateByTheInverse) {
    C4Quaternion q = C4Quaternion::FromAngleAxis(kPi / 2, C3Vector(0, 0, 1));
    // The quaternion applied from the left turns x to -y, while the row vector times the matrix of
    // the same quaternion turns x to +y.
    EXPECT_TRUE(Near3(q * C3Vector(1, 0, 0), C3Vector(0, -1, 0), 1e-6f));
    EXPECT_TRUE(Near3(C3Vector(1, 0, 0) * C33Matrix(q), C3Vector(0, 1, 0), 1e-6f));

    C4Quaternion a = q;
    C4Quaternion b = C4Quaternion::FromAngleAxis(kPi / 2, C3Vector(1, 0, 0));
    // Matrices act on row vectors, so the product order flips: a * b means b's matrix first, then
    // a's.
    EXPECT_TRUE(Near33(C33Matrix(a * b), C33Matrix(b) * C33Matrix(a), 1e-6f));
    EXPECT_TRUE(Near4(q * 2.0f, C4Vector(0, 0, 1.41421354f, 1.41421354f), 1e-6f));

    C44Matrix m;
    m.Translate(C3Vector(1, 2, 3));
    m.Rotate(q);  // the rotation applies before the translation
    // (1, 0, 0) turns to (0, 1, 0), then moves by (1, 2, 3) to (1, 3, 3). The other order would
    // give a different point.
    EXPECT_TRUE(Near3(C3Vector(1, 0, 0) * m, C3Vector(1, 3, 3), 1e-6f));
}

TEST(Quaternion, FromRotationMatrixReturnsPlusOrMinusQWithTheSignRule) {
    C4Quaternion r;
    r.FromRotationMatrix(C33Matrix(kSamples[1]));
    EXPECT_TRUE(Near4(r, kSamples[1], 1e-6f));
    r.FromRotationMatrix(C33Matrix(kSamples[2]));
    EXPECT_TRUE(Near4(r, Neg(kSamples[2]), 1e-6f));  // (0, 0.9927, 0, -0.1205)
    // A turn of 110 degrees: the trace, 1 + 2 cos 110°, is small but positive.
    const C4Quaternion turn = C4Quaternion::FromAngleAxis(1.9198622f, C3Vector(0, 0, -1));
    // Half of 110° is 55°, so w is 0.574 and z is -0.819. Although z is the larger, w decides the
    // sign and stays positive.
    r.FromRotationMatrix(C33Matrix(turn));
    EXPECT_TRUE(Near4(r, turn, 1e-6f));

    for (const C4Quaternion& q : kSamples) {
        r.FromRotationMatrix(C33Matrix(q));
        EXPECT_TRUE(SameRotation(r, q, 2e-6f)) << q.x << " " << q.y << " " << q.z << " " << q.w;
        // The trace of a unit quaternion's matrix is 4w² - 1, which is positive exactly when |w|
        // is above 0.5. Below that, the largest of x, y and z is the positive one.
        if (std::fabs(q.w) > 0.5f) {
            EXPECT_GT(r.w, 0.0f);
        } else {
            float big = r.x;
            if (std::fabs(r.y) > std::fabs(big)) {
                big = r.y;
            }
            if (std::fabs(r.z) > std::fabs(big)) {
                big = r.z;
            }
            EXPECT_GT(big, 0.0f);
        }
        C4Quaternion inv;
        inv.FromRotationMatrixInv(C33Matrix(q));
        // Reading the matrix as its inverse gives the conjugate: x, y and z negated, w kept.
        EXPECT_TRUE(SameRotation(inv, C4Quaternion(-r.x, -r.y, -r.z, r.w), 2e-6f));
    }
}

TEST(Quaternion, Slerp) {
    const C4Quaternion a = kSamples[3], b = kSamples[5];
    for (float t : {0.0f, 0.3f, 1.0f}) {
        EXPECT_TRUE(Near4(C4Quaternion::Slerp(t, a, a), a, 0)) << t;
    }
    // Opposite quaternions are the same rotation, so there is no arc to follow and the first
    // operand comes back unchanged.
    EXPECT_TRUE(Near4(C4Quaternion::Slerp(0.3f, a, Neg(a)), a, 0));
    EXPECT_TRUE(Near4(C4Quaternion::Slerp(0.5f, C4Quaternion(), C4Quaternion(0, 0, 1, 0)),
                      C4Vector(0, 0, 0.70710677f, 0.70710677f), 1e-7f));
    // The next check only means something if the operands lie more than 90 degrees apart as 4D
    // vectors; then b is negated to take the shorter way.
    ASSERT_LT(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w, 0.0f);
    EXPECT_TRUE(Near4(C4Quaternion::Slerp(1.0f, a, b), Neg(b), 1e-6f));  // the shorter arc
    EXPECT_TRUE(Near4(C4Quaternion::Slerp(0.0f, a, b), a, 1e-6f));
    // Along one axis the angle interpolates linearly.
    const C3Vector n(0.48f, 0.6f, 0.64f);
    for (float t : {0.25f, 0.5f, 0.9f}) {
        C4Quaternion got = C4Quaternion::Slerp(t, C4Quaternion(), C4Quaternion::FromAngleAxis(2.0f, n));
        EXPECT_TRUE(Near4(got, C4Quaternion::FromAngleAxis(2.0f * t, n), 1e-6f)) << t;
    }
}

TEST(Quaternion, SquadEnds) {
    const C4Quaternion q0 = kSamples[1], q1 = kSamples[3], q2 = kSamples[6], q3 = kSamples[8];
    EXPECT_TRUE(Near4(C4Quaternion::Squad(0.0f, q0, q1, q2, q3), q0, 1e-6f));
    // Shorter-arc blending may arrive at the negated end point, so either sign is accepted here.
    EXPECT_TRUE(SameRotation(C4Quaternion::Squad(1.0f, q0, q1, q2, q3), q3, 1e-6f));
}

TEST(QuaternionCompressed, BitLayoutAndEdges) {
    EXPECT_TRUE(Near4(C4Quaternion(C4QuaternionCompressed()), C4Vector(0, 0, 0, 1), 0));
    EXPECT_EQ(C4QuaternionCompressed(C4Quaternion()).Value(), 0u);

    // x = 0.5 → 2^20 in 22 bits; y = 0.25 → 2^18; z = -0.125 → -2^17 in 21 bits.
    C4QuaternionCompressed c(C4Quaternion(0.5f, 0.25f, -0.125f, 0.8292f));
    // x starts at bit 42, y at bit 21 and z at bit 0. So 2^20 lands on bit 62 and 2^18 on bit 39,
    // which are 0x40000000 and 0x80 of the high word; -2^17 in 21 bits is 0x1E0000.
    EXPECT_EQ(c.High(), 0x40000080u);
    EXPECT_EQ(c.Low(), 0x001E0000u);
    // w is not stored but rebuilt as sqrt(1 - 0.25 - 0.0625 - 0.015625) = 0.81968, so the 0.8292
    // passed in does not come back.
    EXPECT_TRUE(Near4(C4Quaternion(c), C4Vector(0.5f, 0.25f, -0.125f, 0.81967980f), 1e-6f));

    struct Case {
        C4Quaternion in;
        C4Vector out;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {C4Quaternion(0, 1, 0, 0), C4Vector(0, -1, 0, 0)},  // 2^20 reads back as -2^20
        {C4Quaternion(1, 0, 0, 0), C4Vector(-1, 0, 0, 0)},
        {C4Quaternion(0.6f, 0, 0, -0.8f), C4Vector(-0.6f, 0, 0, 0.8f)},             // stored negated
        {C4Quaternion(0.5f, 0.5f, 0.5f, -0.0f), C4Vector(0.5f, 0.5f, 0.5f, 0.5f)},  // -0 is >= 0
        {C4Quaternion(0.5f, 0, 0, nan), C4Vector(-0.5f, 0, 0, 0.8660254f)},         // NaN w: sign -1
    };
    for (const Case& k : cases) {
        EXPECT_TRUE(Near4(C4Quaternion(C4QuaternionCompressed(k.in)), k.out, 2e-6f)) << k.in.x;
    }

    // x² + y² + z² = 1 exactly gives w = 0; 1.5 fails the square root.
    C4QuaternionCompressed unitVector(0x00000000u | (0x100000u >> 11), (0x100000u & 0x7FFu) << 21);
    // 0x100000 is the sign bit of the 21-bit y field, hence y = -1. The field straddles the two
    // words, with its low 11 bits at the top of the low word.
    EXPECT_TRUE(Near4(C4Quaternion(unitVector), C4Vector(0, -1, 0, 0), 0));
    // x = 1258291 / 2^21 and y = 838861 / 2^20: x² + y² is 1 + 1.8e-7, within
    // 2^-20 of 1, so w is 0 rather than the root of a negative number.
    uint64_t nearUnit = (uint64_t(1258291) << 42) | (uint64_t(838861) << 21);
    C4Quaternion unpacked(C4QuaternionCompressed(uint32_t(nearUnit >> 32), uint32_t(nearUnit)));
    EXPECT_EQ(unpacked.w, 0.0f);
    uint64_t v = (uint64_t(0x100000) << 42) | (uint64_t(0x100000) << 21) | 0x80000u;  // 0.5, -1, 0.5
    C4QuaternionCompressed tooLong(uint32_t(v >> 32), uint32_t(v));
    EXPECT_DEATH((void)C4Quaternion(tooLong), "x >= .0f");
    // Comparisons with NaN are false, so a NaN in x fails the check, whereas a NaN in w only
    // affects the sign, as in the table above.
    EXPECT_DEATH(C4QuaternionCompressed(C4Quaternion(nan, 0, 0, 1)), "r >= .0f");
}

TEST(QuaternionCompressed, RoundTripStaysWithinThePackingPrecision) {
    for (const C4Quaternion& q : kSamples) {
        if (std::fabs(q.x) == 1 || std::fabs(q.y) == 1 || std::fabs(q.z) == 1) {
            continue;  // a component of exactly 1 wraps to -1 (the edge cases above)
        }
        C4Quaternion back = C4QuaternionCompressed(q);
        // Packing negates a quaternion with negative w, because the rebuilt w is a nonnegative
        // root.
        C4Quaternion expect = q.w >= 0 ? q : Neg(q);
        EXPECT_GE(back.w, 0.0f);
        // Each tolerance is one step of the stored field; x has one bit more than y and z.
        EXPECT_NEAR(back.x, expect.x, 1.0 / (1 << 21));
        EXPECT_NEAR(back.y, expect.y, 1.0 / (1 << 20));
        EXPECT_NEAR(back.z, expect.z, 1.0 / (1 << 20));
        // The error of the rebuilt w is roughly that of x, y and z divided by w. Their combined
        // 1.4e-6 at w = 0.04 gives about 3.6e-5, and it grows without bound towards zero.
        if (std::fabs(expect.w) > 0.04f) {
            EXPECT_NEAR(back.w, expect.w, 1e-4);
        }
    }
    C4QuaternionCompressed a(kSamples[1]), b(kSamples[6]);
    // Zero tolerance: blending packed values must equal unpacking them first and blending the
    // results.
    EXPECT_TRUE(Near4(C4QuaternionCompressed::Slerp(0.4f, a, b),
                      C4Quaternion::Slerp(0.4f, C4Quaternion(a), C4Quaternion(b)), 0));
    C4QuaternionCompressed c(kSamples[3]), d(kSamples[8]);
    EXPECT_TRUE(Near4(C4QuaternionCompressed::Squad(0.7f, a, b, c, d),
                      C4Quaternion::Squad(0.7f, C4Quaternion(a), C4Quaternion(b), C4Quaternion(c), C4Quaternion(d)),
                      0));
}

TEST(Quaternion, SlerpMatchesTheDoublePrecisionRecipe) {
    // The recipe with the C library's double atan2 and sin, rounded to single.
    auto recipe = [](float t, const C4Quaternion& a, const C4Quaternion& b) {
        float c = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
        float sign = c < 0 ? -1.0f : 1.0f;
        c = std::fabs(c);
        float sn = std::sqrt(std::fabs(1.0f - c * c));
        // The limit is 2^-21, whose square is far below the float spacing next to 1, so this
        // branch is taken only when c is 1 to single precision. It also keeps the division by sn
        // away from zero.
        if (sn < 4.76837158203125e-07f) {
            return a;
        }
        double omega = std::atan2(double(sn), double(c));
        float inv = 1.0f / sn;
        float k0 = float(std::sin(double(1.0f - t) * omega)) * inv;
        // The sign goes on b's weight alone, so the result starts at a and ends at b or -b.
        float k1 = sign * float(std::sin(double(t) * omega)) * inv;
        return C4Quaternion(k0 * a.x + k1 * b.x, k0 * a.y + k1 * b.y, k0 * a.z + k1 * b.z, k0 * a.w + k1 * b.w);
    };
    CRndSeed seed(4242);
    int differing = 0;
    for (int i = 0; i < 20000; ++i) {
        C4Quaternion a = Unit(CRandom::floatm11_(seed), CRandom::floatm11_(seed), CRandom::floatm11_(seed),
                              CRandom::floatm11_(seed));
        C4Quaternion b = Unit(CRandom::floatm11_(seed), CRandom::floatm11_(seed), CRandom::floatm11_(seed),
                              CRandom::floatm11_(seed));
        if (i % 7 == 0) {
            // A small angle makes sn small, which magnifies rounding errors in the weights.
            b = Unit(a.x + 1e-3f, a.y, a.z - 1e-3f, a.w);  // nearly parallel
        }
        float t = i % 11 == 0 ? 1.7f : CRandom::float01_(seed);  // also beyond [0, 1]
        C4Quaternion got = C4Quaternion::Slerp(t, a, b);
        C4Quaternion want = recipe(t, a, b);
        ASSERT_TRUE(Near4(got, want, 2.5e-7f)) << i;
        // Exact comparison on purpose: it counts results that pass the tolerance but are not
        // identical.
        if (got.x != want.x || got.y != want.y || got.z != want.z || got.w != want.w) {
            ++differing;
        }
    }
    // Both are double-precision evaluations rounded to single: they agree to
    // the bit except where a double result lies within an ulp of a rounding
    // boundary of the float.
    EXPECT_LE(differing, 2);
}
