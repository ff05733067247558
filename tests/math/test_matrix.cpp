/*
 * Pins down the matrix conventions of the math library: points are row vectors multiplied from the
 * left, translation sits in the last row, and in-place Translate, Rotate and Scale act before the
 * transform already held. Most expected values are worked by hand, while inverses are multiplied
 * back and compared with the identity. Tolerance 0 marks results that must come out exactly. The
 * death tests match the text of the failed assertion, so rewording an assertion in the library
 * breaks them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "math/Math.h"
#include "math/MathTestUtil.h"

using namespace NVeltrax;

namespace {

const float kPi = 3.14159265358979f;
const C3Vector kX(1, 0, 0), kY(0, 1, 0), kZ(0, 0, 1);

// Sixteen consecutive values in row order, so a swapped row or column shows up: Ints(1) has m00 =
// 1, m10 = 5 and m33 = 16.
C44Matrix Ints(float base) {
    return C44Matrix(base + 0, base + 1, base + 2, base + 3, base + 4, base + 5, base + 6, base + 7, base + 8, base + 9,
                     base + 10, base + 11, base + 12, base + 13, base + 14, base + 15);
}

// The axis need not be unit length, since passing false has it normalised. Writing row 3 directly
// keeps t as given; calling Translate here would rotate it first.
C44Matrix Affine(float angle, const C3Vector& axis, const C3Vector& t) {
    C44Matrix m = C44Matrix::Rotation(angle, axis, false);
    m.Row3AsVec3() = t;
    return m;
}

}  // namespace

TEST(Matrix44, ProductIsRowByColumnAndSelfProductWorks) {
    C44Matrix a = Ints(1);
    C44Matrix b(2, 0, 1, -1, 0, 3, -2, 1, 1, 1, 1, 1, -1, 2, 0, 4);
    // Row 0 of a is (1, 2, 3, 4) and column 0 of b is (2, 0, 1, -1), so the first element is 2 + 0
    // + 3 - 4 = 1.
    C44Matrix expect(1, 17, 0, 20, 9, 41, 0, 40, 17, 65, 0, 60, 25, 89, 0, 80);
    EXPECT_TRUE(Near44(a * b, expect, 0));
    // Source and destination are the same object, so the product must not overwrite elements it
    // still has to read.
    a *= a;
    EXPECT_TRUE(Near44(a, C44Matrix(90, 100, 110, 120, 202, 228, 254, 280, 314, 356, 398, 440, 426, 484, 542, 600), 0));
    EXPECT_TRUE(Near44(2.0f * C44Matrix(), C44Matrix(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2), 0));
    C44Matrix sum = Ints(0);
    sum += Ints(1);
    EXPECT_TRUE(Near44(sum, Ints(0) + Ints(1), 0));
    EXPECT_EQ(sum.m33, 31.0f);
}

TEST(Matrix44, InequalityCountsNaNAsUnequal) {
    C44Matrix a, b;
    EXPECT_FALSE(a != b);
    b.m21 = 0.5f;
    EXPECT_TRUE(a != b);
    C44Matrix n;
    n.m12 = std::numeric_limits<float>::quiet_NaN();
    // The copy holds the same elements, yet it compares unequal because NaN differs even from
    // itself.
    C44Matrix same = n;
    EXPECT_TRUE(n != same);
}

TEST(Matrix44, RotationIsRightHandedAndChecksItsAxis) {
    C44Matrix r = C44Matrix::Rotation(kPi / 2, kZ, true);
    // Row 0 is the image of the x axis, so a right-handed quarter turn about z puts (0, 1, 0)
    // there.
    EXPECT_TRUE(Near44(r, C44Matrix(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1), 1e-7f));
    EXPECT_TRUE(Near44(C44Matrix::Rotation(kPi / 2, C3Vector(0, 0, 2), false), r, 0));
    struct Case {
        C3Vector axis;
        C3Vector from;
        C3Vector to;
    };
    const Case cases[] = {{kZ, kX, kY}, {kX, kY, kZ}, {kY, kZ, kX}};
    for (const Case& c : cases) {
        EXPECT_TRUE(Near3(c.from * C44Matrix::Rotation(kPi / 2, c.axis, true), c.to, 1e-7f));
        EXPECT_TRUE(Near3(c.from * C33Matrix::Rotation(kPi / 2, c.axis, true), c.to, 1e-7f));
    }
    // Passing true promises a unit axis, and the promise is asserted. The pattern is a regular
    // expression, hence the escaped parentheses.
    EXPECT_DEATH(C44Matrix::Rotation(1.0f, C3Vector(0, 0, 2), true), "CMath::fequal_\\(axis_.Mag\\(\\), 1.0f\\)");
    // Passing false normalises the axis, which a zero vector cannot survive.
    EXPECT_DEATH(C44Matrix::Rotation(1.0f, C3Vector(0, 0, 0), false), "s > \\(real");
}

TEST(Matrix44, StepsApplyBeforeTheExistingTransform) {
    C44Matrix m;
    m.Translate(C3Vector(1, 2, 3));
    EXPECT_TRUE(Near4(C4Vector(m.m30, m.m31, m.m32, m.m33), C4Vector(1, 2, 3, 1), 0));
    EXPECT_TRUE(Near3(C3Vector(0, 0, 0) * m, C3Vector(1, 2, 3), 0));
    // If the turn came after the translation, x would go to (2, 2, 3) and then to (-2, 2, 3).
    m.Rotate(kPi / 2, kZ, true);
    EXPECT_TRUE(Near3(kX * m, C3Vector(1, 3, 3), 1e-6f));  // rotated, then translated

    // A × B applies A first.
    C44Matrix a;
    a.Translate(kX);
    C44Matrix b = C44Matrix::Rotation(kPi / 2, kZ, true);
    // The origin moves to (1, 0, 0) and the turn then carries it to (0, 1, 0).
    EXPECT_TRUE(Near3(C3Vector(0, 0, 0) * (a * b), kY, 1e-7f));
    EXPECT_TRUE(Near3(kX * (a * b), C3Vector(0, 2, 0), 1e-6f));

    // The row and column forms rotate in opposite senses; only p × A translates.
    C44Matrix rt = b;
    rt.Row3AsVec3() = C3Vector(5, 5, 5);
    EXPECT_TRUE(Near3(kX * rt, C3Vector(5, 6, 5), 1e-6f));
    // The column form picks out column 0 of the rotation, (0, -1, 0), and adds column 3, which is
    // zero here. Row 3 plays no part.
    EXPECT_TRUE(Near3(rt * kX, C3Vector(0, -1, 0), 1e-7f));
    EXPECT_TRUE(Near3(C44Matrix::mul3v33m_(kX, rt), kY, 1e-7f));
    C3Vector p = kX;
    C3Vector copy = (p *= rt);
    EXPECT_TRUE(Near3(p, C3Vector(5, 6, 5), 1e-6f));
    EXPECT_TRUE(Near3(copy, p, 0));

    // Scale works on rows 0-2 only: it applies before, and leaves the translation.
    C44Matrix s;
    s.Translate(C3Vector(1, 2, 3));
    s.Scale(2.0f);
    // (1, 1, 1) doubles to (2, 2, 2) and then moves by (1, 2, 3).
    EXPECT_TRUE(Near3(C3Vector(1, 1, 1) * s, C3Vector(3, 4, 5), 0));
    s.Scale(C3Vector(1, 2, 3));
    // The two scales multiply to (2, 4, 6) before the unchanged translation is added.
    EXPECT_TRUE(Near3(C3Vector(1, 1, 1) * s, C3Vector(3, 6, 9), 0));
    EXPECT_TRUE(Near3(s.Row3AsVec3(), C3Vector(1, 2, 3), 0));
}

TEST(Matrix44, VectorProductsAndColumns) {
    C44Matrix m = Ints(0);
    C4Vector v = C4Vector(1, 0, -1, 2) * m;
    EXPECT_TRUE(Near4(v, C4Vector(16, 18, 20, 22), 0));
    EXPECT_TRUE(Near4(m.Col2(), C4Vector(2, 6, 10, 14), 0));
    EXPECT_TRUE(Near4(m.Col3(), C4Vector(3, 7, 11, 15), 0));
    EXPECT_TRUE(Near3(m * C3Vector(1, 1, 1), C3Vector(6, 22, 38), 0));  // column form adds column 3
    C33Matrix upper = m;
    EXPECT_TRUE(Near33(upper, C33Matrix(0, 1, 2, 4, 5, 6, 8, 9, 10), 0));
}

TEST(Matrix44, DeterminantAdjointAndInverse) {
    C44Matrix d(2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 5);
    EXPECT_EQ(d.Determinant(), 120.0f);
    C44Matrix g(4, 3, 2, 1, 0, 1, -1, 2, 1, 0, 3, -2, 2, 1, 0, 1);
    // Cofactors of row 0 are -1, 7, -3, -5: 4·(-1) + 3·7 + 2·(-3) + 1·(-5) = 6.
    EXPECT_FLOAT_EQ(g.Determinant(), 6.0f);
    // A matrix times its adjoint is the determinant times the identity, which checks the cofactors
    // and their transposed placement together.
    EXPECT_TRUE(Near44(g * g.Adjoint(), 6.0f * C44Matrix(), 1e-5f));
    const C44Matrix cases[] = {
        d,
        g,
        Affine(0.7f, C3Vector(1, 2, 3), C3Vector(4, -5, 6)),
        C44Matrix(1, 2, 0, 0, 0, 1, 3, 0, 0, 0, 1, 4, 5, 0, 0, 1),
    };
    for (const C44Matrix& m : cases) {
        EXPECT_TRUE(Near44(m * m.Inverse(), C44Matrix(), 2e-6f));
    }
    C44Matrix zeroRow = Ints(1);
    // Every term of the determinant takes a factor from each row, so a zero row makes it 0 without
    // relying on rounding.
    zeroRow.m20 = zeroRow.m21 = zeroRow.m22 = zeroRow.m23 = 0;
    EXPECT_DEATH(zeroRow.Inverse(), "CMath::fequal_\\(det, 0.0f\\) == false");
}

TEST(Matrix44, AffineInverseForms) {
    const C44Matrix rigid[] = {
        Affine(0.0f, kZ, C3Vector(1, 2, 3)),
        Affine(kPi / 2, kZ, C3Vector(-1, 0, 5)),
        Affine(1.3f, C3Vector(1, 1, 0), C3Vector(10, 20, 30)),
        Affine(-2.5f, C3Vector(0.2f, -0.7f, 0.4f), C3Vector(0.5f, -8, 2)),
    };
    for (const C44Matrix& m : rigid) {
        // With rotation and translation only, no scale argument is needed. Both orders are tried
        // because a wrong translation row must not pass on one side.
        EXPECT_TRUE(Near44(m * m.AffineInverse(), C44Matrix(), 1e-5f));
        EXPECT_TRUE(Near44(m.AffineInverse() * m, C44Matrix(), 1e-5f));
    }
    // |s - 1| < 2^-20 takes the unscaled path exactly.
    const C44Matrix& m = rigid[2];
    // 2^-20 is about 9.5e-7, so an offset of 5e-7 gives an identical matrix and one of 2e-6 does
    // not.
    EXPECT_FALSE(m.AffineInverse(1.0000005f) != m.AffineInverse());
    EXPECT_TRUE(m.AffineInverse(1.000002f) != m.AffineInverse());

    C44Matrix scaled = rigid[3];
    scaled.Scale(2.0f);
    // The upper part is 2R, whose inverse is its transpose divided by 4, so the caller has to
    // supply the factor.
    EXPECT_TRUE(Near44(scaled * scaled.AffineInverse(2.0f), C44Matrix(), 1e-5f));
    EXPECT_TRUE(Near44(scaled.AffineInverse(C3Vector(2, 2, 2)), scaled.AffineInverse(2.0f), 1e-6f));

    // Unequal factors give D·Rᵀ·D, which is not the inverse of a rotated matrix.
    C44Matrix r = C44Matrix::Rotation(kPi / 2, kZ, true);
    r.Scale(C3Vector(2, 3, 4));
    r.Row3AsVec3() = C3Vector(1, 0, 0);
    C44Matrix inv = r.AffineInverse(C3Vector(2, 3, 4));
    // Element (0, 1) works out as r.m10 / (2 × 3) = -3 / 6 = -0.5, where the true inverse has
    // -1/3. Row 3 is minus the old translation times the new upper part, giving (0, 0.5, 0).
    EXPECT_TRUE(Near44(inv, C44Matrix(0, -0.5f, 0, 0, 1.0f / 3, 0, 0, 0, 0, 0, 0.25f, 0, 0, 0.5f, 0, 1), 1e-7f));
    // Without rotation it is the inverse.
    C44Matrix diag(2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 8, 0, 3, 3, 3, 1);
    // On the diagonal both divisors are the same factor, as in 4 / (4 × 4) = 1/4, so unequal
    // factors still invert.
    EXPECT_TRUE(Near44(diag * diag.AffineInverse(C3Vector(2, 4, 8)), C44Matrix(), 1e-6f));
}

TEST(Matrix44, MatrixRemove) {
    // Rows of lengths 2, 3, 4 in a rotated frame, a translation, and column 3 marked.
    C44Matrix base = C44Matrix::Rotation(0.6f, C3Vector(1, 2, 2), false);
    base.Scale(C3Vector(2, 3, 4));
    base.Row3AsVec3() = C3Vector(7, 8, 9);
    base.m03 = 0.25f;
    base.m13 = 0.5f;
    base.m23 = 0.75f;

    C44Matrix m = base;
    // Bit 1 clears the translation and leaves the upper rows alone.
    MatrixRemove(&m, 1);
    EXPECT_TRUE(Near3(m.Row3AsVec3(), C3Vector(0, 0, 0), 0));
    EXPECT_EQ(m.m00, base.m00);
    EXPECT_EQ(m.m22, base.m22);

    m = base;
    // 6 joins bits 2 and 4: without scale and rotation the upper 3x3 is the identity, while the
    // translation stays.
    MatrixRemove(&m, 6);
    EXPECT_TRUE(Near33(C33Matrix(m), C33Matrix(), 0));
    EXPECT_EQ(m.m31, 8.0f);

    m = base;
    // Bit 4 drops the rotation but keeps the row lengths, which end up on the diagonal.
    MatrixRemove(&m, 4 | 1);
    EXPECT_TRUE(Near33(C33Matrix(m), C33Matrix(2, 0, 0, 0, 3, 0, 0, 0, 4), 1e-6f));
    EXPECT_EQ(m.m30, 0.0f);

    m = base;
    // Bit 2 brings each of rows 0-2 to unit length, leaving the pure rotation.
    MatrixRemove(&m, 2);
    EXPECT_TRUE(Near33(C33Matrix(m), C33Matrix::Rotation(0.6f, C3Vector(1, 2, 2), false), 1e-6f));
    EXPECT_TRUE(Near4(m.Col3(), C4Vector(0.25f, 0.5f, 0.75f, 1), 0));  // never touched

    C44Matrix flat = base;
    flat.m10 = flat.m11 = flat.m12 = 0;
    // A row of length zero has no direction to keep, so removing the scale asserts.
    EXPECT_DEATH(MatrixRemove(&flat, 2), "s > \\(real");
}

TEST(Matrix33, EulerAnglesMatchSingleAxisRotations) {
    const float a = 0.4f, b = -1.1f, c = 2.3f;
    // The angles are given in the order z, y, x. Two zero angles reduce the product to a single
    // rotation exactly, hence tolerance 0.
    EXPECT_TRUE(Near33(C33Matrix::FromEulerAnglesZYX(a, 0, 0), C33Matrix::Rotation(a, kZ, true), 0));
    EXPECT_TRUE(Near33(C33Matrix::FromEulerAnglesZYX(0, b, 0), C33Matrix::Rotation(b, kY, true), 0));
    EXPECT_TRUE(Near33(C33Matrix::FromEulerAnglesZYX(0, 0, c), C33Matrix::Rotation(c, kX, true), 0));
    // A point turns about x by c first, then about y by b, then about z by a.
    const C3Vector p(0.3f, -2, 5);
    C3Vector stepwise =
        ((p * C33Matrix::Rotation(c, kX, true)) * C33Matrix::Rotation(b, kY, true)) * C33Matrix::Rotation(a, kZ, true);
    EXPECT_TRUE(Near3(p * C33Matrix::FromEulerAnglesZYX(a, b, c), stepwise, 1e-5f));
}

TEST(Matrix33, AlgebraAndTwoDimensionalSteps) {
    C33Matrix m(2, 1, 0, 1, 3, 1, 0, 1, 4);
    // Expanding along row 0: 2·(3·4 - 1·1) - 1·(1·4 - 1·0) = 22 - 4 = 18.
    EXPECT_FLOAT_EQ(m.Determinant(), 18.0f);
    EXPECT_TRUE(Near33(m * m.Inverse(), C33Matrix(), 1e-6f));
    EXPECT_TRUE(Near33(m * m.Adjoint(), C33Matrix() * 18.0f, 1e-5f));
    EXPECT_TRUE(Near33(m.Transpose(), C33Matrix(2, 1, 0, 1, 3, 1, 0, 1, 4), 0));  // symmetric
    // A symmetric matrix cannot reveal a missing transpose, so this one is not symmetric.
    EXPECT_TRUE(Near33(C33Matrix(1, 2, 3, 4, 5, 6, 7, 8, 9).Transpose(), C33Matrix(1, 4, 7, 2, 5, 8, 3, 6, 9), 0));
    EXPECT_TRUE(Near33(m / 2.0f, C33Matrix(1, 0.5f, 0, 0.5f, 1.5f, 0.5f, 0, 0.5f, 2), 0));
    // The row form returns row 0 and the column form below returns column 0.
    EXPECT_TRUE(Near3(C3Vector(1, 0, 0) * C33Matrix(1, 2, 3, 4, 5, 6, 7, 8, 9), C3Vector(1, 2, 3), 0));
    EXPECT_TRUE(Near3(C33Matrix(1, 2, 3, 4, 5, 6, 7, 8, 9) * C3Vector(1, 0, 0), C3Vector(1, 4, 7), 0));
    // Row 1 is twice row 0, so the determinant is 0.
    EXPECT_DEATH(C33Matrix(1, 2, 3, 2, 4, 6, 0, 0, 1).Inverse(), "CMath::fequal_\\(det, 0.0f\\) == false");

    // 2-D affine: (u, 1) × M with row 2 the translation; steps apply first.
    C33Matrix t;
    t.Translate(C2Vector(5, 6));
    t.Scale(C2Vector(2, 3));
    EXPECT_FLOAT_EQ(1 * t.m00 + 1 * t.m10 + t.m20, 7.0f);  // (1, 1) scaled to (2, 3), moved by 5
    EXPECT_FLOAT_EQ(1 * t.m01 + 1 * t.m11 + t.m21, 9.0f);
    // The 2-D scale must leave the homogeneous corner at 1.
    EXPECT_EQ(t.m22, 1.0f);
    C33Matrix r;
    r.Rotate(kPi / 2, kZ, true);
    r.Scale(2, 1, 1);
    // x is doubled first and then turned. The other order would give (0, 1, 0), since the scale
    // leaves y alone.
    EXPECT_TRUE(Near3(kX * r, C3Vector(0, 2, 0), 1e-6f));
}

TEST(Matrix34, AffineProductTranslateAndRotate) {
    C34Matrix a;
    a.Translate(C3Vector(1, 0, 0));
    C34Matrix b = C34Matrix::Rotation(kPi / 2, kZ, true);
    C34Matrix ab = a * b;  // translate, then rotate
    // Row 3 is the image of the origin: moved to (1, 0, 0), then turned onto y.
    EXPECT_NEAR(ab.m30, 0.0f, 1e-7f);
    EXPECT_NEAR(ab.m31, 1.0f, 1e-7f);
    b.Translate(C3Vector(0, 0, 2));
    // The offset runs along the rotation axis, so the turn leaves it unchanged.
    EXPECT_TRUE(Near3(C3Vector(b.m30, b.m31, b.m32), C3Vector(0, 0, 2), 1e-6f));
    C34Matrix c;
    c.Translate(C3Vector(1, 2, 3));
    c.Rotate(kPi / 2, kZ, true);                              // the rotation applies before the translation
    C3Vector p(c.m00 + c.m30, c.m01 + c.m31, c.m02 + c.m32);  // (1, 0, 0) transformed
    EXPECT_TRUE(Near3(p, C3Vector(1, 3, 3), 1e-6f));
}
