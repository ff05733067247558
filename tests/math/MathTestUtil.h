/*
 * Tolerance comparisons for vectors and matrices that return a gtest AssertionResult, so a failed
 * EXPECT_TRUE prints the values instead of just "false". The vector forms compare their components
 * directly, while both matrix forms hand a pointer to m00 to one shared element loop. A tolerance
 * of 0 asks finite values to be equal.
 */
#ifndef TESTS_MATH_MATHTESTUTIL_H
#define TESTS_MATH_MATHTESTUTIL_H

// Comparisons shared by the math tests.

#include <gtest/gtest.h>

#include "math/Math.h"

namespace NVeltrax {

inline testing::AssertionResult Near3(const C3Vector& a, const C3Vector& b, float tol) {
    // A NaN component makes its <= false, so it lands in the failure branch.
    if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y
                                       << ", " << b.z << ")";
}

inline testing::AssertionResult Near4(const C4Vector& a, const C4Vector& b, float tol) {
    if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol &&
        std::fabs(a.w - b.w) <= tol) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ", " << a.w << ") vs (" << b.x
                                       << ", " << b.y << ", " << b.z << ", " << b.w << ")";
}

// Element by element over square matrices of `rows` rows stored row by row
// from m00; a failure names the first element off by more than `tol`.
inline testing::AssertionResult NearElements(const float* pa, const float* pb, int rows, float tol) {
    for (int i = 0; i < rows * rows; ++i) {
        // The negated <= also rejects NaN, which a plain > would let through. With 4 rows, i = 6
        // is reported as element (1, 2).
        if (!(std::fabs(pa[i] - pb[i]) <= tol)) {
            return testing::AssertionFailure()
                   << "element (" << i / rows << ", " << i % rows << "): " << pa[i] << " vs " << pb[i];
        }
    }
    return testing::AssertionSuccess();
}

inline testing::AssertionResult Near44(const C44Matrix& a, const C44Matrix& b, float tol) {
    // Needs the sixteen floats to lie without gaps from m00.
    return NearElements(&a.m00, &b.m00, 4, tol);
}

inline testing::AssertionResult Near33(const C33Matrix& a, const C33Matrix& b, float tol) {
    return NearElements(&a.m00, &b.m00, 3, tol);
}

}  // namespace NVeltrax

#endif
