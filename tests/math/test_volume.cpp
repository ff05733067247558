/*
 * Fixes the conventions of the rectangles, boxes, planes, facets, rays and segments. Intersect and
 * Unite change the object they are called on and also return the result, while the static
 * Intersection builds a separate rectangle. Rectangles without area count as empty, yet boxes that
 * merely touch count as overlapping. Facets derive their plane from the order of their three
 * points. Inputs are mostly small whole numbers, so that many results can be compared exactly.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <limits>

#include "math/Math.h"
#include "math/MathTestUtil.h"

using namespace NVeltrax;

// The constructors take their arguments in the same order as the members: miny, minx, maxy, maxx.
// Passing x first compiles but swaps the axes.
TEST(Rect, StoresYBeforeX) {
    EXPECT_EQ(offsetof(CRect, miny), 0u);
    EXPECT_EQ(offsetof(CRect, minx), 4u);
    EXPECT_EQ(offsetof(CRect, maxy), 8u);
    EXPECT_EQ(offsetof(CRect, maxx), 12u);
    EXPECT_EQ(offsetof(CiRect, minx), 4u);
    EXPECT_EQ(offsetof(CiRect, maxx), 12u);
    // Center is x first.
    C2Vector c = CRect(0, 10, 4, 20).Center();
    // x is (10 + 20) / 2 and y is (0 + 4) / 2, so the result doesn't follow the y-first storage
    // order.
    EXPECT_EQ(c.x, 15.0f);
    EXPECT_EQ(c.y, 2.0f);
}

TEST(Rect, IntersectionIsNotAdjustedAndEmptyRules) {
    CRect a(0, 0, 1, 1), b(0, 2, 1, 3);
    // The larger minimum and the smaller maximum are kept as they come: x runs from max(0, 2) = 2
    // to min(1, 3) = 1. A caller has to ask Empty before using the extents.
    CRect i = CRect::Intersection(a, b);
    EXPECT_EQ(i.minx, 2.0f);
    EXPECT_EQ(i.maxx, 1.0f);
    EXPECT_TRUE(i.Empty());
    struct Case {
        CRect r;
        bool empty;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Zero extent on one axis is enough to be empty, and so is a NaN edge. Negative coordinates
    // are ordinary: -2..-1 by -3..5 has area.
    const Case cases[] = {
        {CRect(0, 0, 1, 1), false},  {CRect(0, 0, 1, 0), true},     {CRect(0, 0, 0, 1), true}, {CRect(), true},
        {CRect(nan, 0, 1, 1), true}, {CRect(-2, -3, -1, 5), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.r.Empty(), c.empty) << c.r.miny << " " << c.r.minx << " " << c.r.maxy << " " << c.r.maxx;
    }
    CRect r(0, 0, 10, 10);
    // y becomes max(0, 5)..min(10, 20) = 5..10 and x becomes max(0, -5)..min(10, 8) = 0..8, in r
    // itself as well as in the returned copy.
    CRect copy = r.Intersect(CRect(5, -5, 20, 8));
    EXPECT_EQ(r.miny, 5.0f);
    EXPECT_EQ(r.minx, 0.0f);
    EXPECT_EQ(r.maxy, 10.0f);
    EXPECT_EQ(r.maxx, 8.0f);
    EXPECT_EQ(copy.maxx, 8.0f);
    // The one-argument constructor fills all four edges and the operators work edge by edge: (1,
    // 2, 3, 4) doubles to (2, 4, 6, 8), loses 1, then regains 0.5 / 0.5 = 1.
    CRect q = CRect(1, 2, 3, 4) * CRect(2) - CRect(1) + CRect(0.5f) / CRect(0.5f);
    EXPECT_EQ(q.miny, 2.0f);
    EXPECT_EQ(q.maxx, 8.0f);
}

TEST(Rect, IntegerRectangles) {
    EXPECT_TRUE(CiRect().Empty());
    CiRect a(0, 0, 10, 10);
    CiRect u = a.Unite(CiRect(5, 5, 20, 20));
    EXPECT_EQ(a.miny, 0);
    EXPECT_EQ(a.maxy, 20);
    EXPECT_EQ(a.maxx, 20);
    EXPECT_EQ(u.maxx, 20);
    // Only y is inverted, 6..4, while x is a valid 1..3; one inverted axis must be enough for
    // Empty.
    CiRect i = CiRect::Intersection(CiRect(0, 0, 4, 4), CiRect(6, 1, 9, 3));
    EXPECT_EQ(i.miny, 6);
    EXPECT_EQ(i.maxy, 4);
    EXPECT_TRUE(i.Empty());
    CiRect b(0, 0, 8, 8);
    b.Intersect(CiRect(2, 3, 5, 9));
    EXPECT_EQ(b.minx, 3);
    EXPECT_EQ(b.maxx, 8);
    EXPECT_FALSE(b.Empty());
}

TEST(Box, BoundingUnionCenterDiagonal) {
    // No points give a zero box at the origin, and null is accepted with a count of 0. With a
    // count of 2 it asserts, as checked below.
    CAaBox none = CAaBox::Bounding(nullptr, 0);
    EXPECT_TRUE(Near3(none.b, C3Vector(), 0));
    EXPECT_TRUE(Near3(none.t, C3Vector(), 0));
    const C3Vector one(3, -4, 5);
    CAaBox single = CAaBox::Bounding(&one, 1);
    EXPECT_TRUE(Near3(single.b, one, 0));
    EXPECT_TRUE(Near3(single.t, one, 0));
    const C3Vector pts[] = {C3Vector(1, 5, -2), C3Vector(-3, 2, 4), C3Vector(0, 7, 1)};
    CAaBox box = CAaBox::Bounding(pts, 3);
    EXPECT_TRUE(Near3(box.b, C3Vector(-3, 2, -2), 0));
    EXPECT_TRUE(Near3(box.t, C3Vector(1, 7, 4), 0));
    // The centre is (b + t) / 2, for y (2 + 7) / 2 = 4.5, and the diagonal is t - b.
    EXPECT_TRUE(Near3(box.Center(), C3Vector(-1, 4.5f, 1), 0));
    EXPECT_TRUE(Near3(box.Diagonal(), C3Vector(4, 5, 6), 0));

    // Points inside larger records, at an odd stride.
    unsigned char records[3 * 17] = {};
    // Records of 17 bytes with the vector at byte 1 leave the vectors at uneven addresses, so they
    // are written with memcpy. The last one ends at byte 47 of 51.
    for (int i = 0; i < 3; ++i) {
        std::memcpy(records + 17 * i + 1, &pts[i], sizeof(C3Vector));
    }
    // The stride is in bytes, from the start of one vector to the start of the next.
    CAaBox strided = CAaBox::Bounding(reinterpret_cast<const C3Vector*>(records + 1), 3, 17);
    EXPECT_TRUE(Near3(strided.b, box.b, 0));
    EXPECT_TRUE(Near3(strided.t, box.t, 0));
    EXPECT_DEATH(CAaBox::Bounding(nullptr, 2), "vectors != 0");

    CAaBox other(C3Vector(0, 0, -10), C3Vector(2, 3, 0));
    // Unite overwrites box, so this has to come after the strided comparison, which still needs
    // the original bounds.
    CAaBox u = box.Unite(other);
    EXPECT_TRUE(Near3(box.b, C3Vector(-3, 0, -10), 0));
    EXPECT_TRUE(Near3(box.t, C3Vector(2, 7, 4), 0));
    EXPECT_TRUE(Near3(u.t, box.t, 0));
}

// Boxes that share a face, an edge or a corner overlap; a gap on any one axis
// (either side) separates them, and the test is symmetric.
TEST(Box, OverlapsOnEveryAxis) {
    const CAaBox unit(C3Vector(0, 0, 0), C3Vector(1, 1, 1));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The rows with a gap of 0.01 cover both sides of x, y and z one at a time, so dropping any
    // one of the six comparisons fails a row.
    struct Case {
        CAaBox other;
        bool overlaps;
    } cases[] = {
        {CAaBox(C3Vector(0.5f, 0.5f, 0.5f), C3Vector(2, 2, 2)), true},
        {CAaBox(C3Vector(0.2f, 0.2f, 0.2f), C3Vector(0.3f, 0.3f, 0.3f)), true},
        {CAaBox(C3Vector(1, 0, 0), C3Vector(2, 1, 1)), true},  // a shared face
        {CAaBox(C3Vector(1, 1, 1), C3Vector(2, 2, 2)), true},  // a shared corner
        {CAaBox(C3Vector(1.01f, 0, 0), C3Vector(2, 1, 1)), false},
        {CAaBox(C3Vector(-2, 0, 0), C3Vector(-0.01f, 1, 1)), false},
        {CAaBox(C3Vector(0, 1.01f, 0), C3Vector(1, 2, 1)), false},
        {CAaBox(C3Vector(0, -2, 0), C3Vector(1, -0.01f, 1)), false},
        {CAaBox(C3Vector(0, 0, 1.01f), C3Vector(1, 1, 2)), false},
        {CAaBox(C3Vector(0, 0, -2), C3Vector(1, 1, -0.01f)), false},
        {CAaBox(C3Vector(nan, 0, 0), C3Vector(1, 1, 1)), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(unit.Overlaps(c.other), c.overlaps) << c.other.b.x << " " << c.other.b.y << " " << c.other.b.z;
        // The NaN row must be false from this side too, so an unordered comparison has to count as
        // separated whichever box asks.
        EXPECT_EQ(c.other.Overlaps(unit), c.overlaps);
    }
}

TEST(Plane, SignedDistanceAndFacets) {
    C4Plane p;
    EXPECT_EQ(p.DistSigned(C3Vector(1, 2, 3)), 3.0f);
    EXPECT_EQ((-p).DistSigned(C3Vector(1, 2, 3)), -3.0f);

    CFacet flat(2.0f);
    EXPECT_EQ(flat.plane.DistSigned(C3Vector(5, 5, 2)), 0.0f);
    EXPECT_TRUE(Near3(flat.vertices[1], C3Vector(2, 2, 2), 0));

    struct Case {
        C3Vector p0, p1, p2;
        C3Vector n;
        float d;
    };
    // The normal is the normalised cross product of p1 - p0 and p2 - p0, and d is -n.p0. The
    // second row swaps two points and so flips the normal; in the last, n.p0 = 0.577 gives d =
    // -0.577.
    const Case cases[] = {
        {C3Vector(0, 0, 0), C3Vector(1, 0, 0), C3Vector(0, 1, 0), C3Vector(0, 0, 1), 0},
        {C3Vector(0, 0, 0), C3Vector(0, 1, 0), C3Vector(1, 0, 0), C3Vector(0, 0, -1), 0},
        {C3Vector(0, 0, 5), C3Vector(0, 1, 5), C3Vector(0, 0, 6), C3Vector(1, 0, 0), 0},
        {C3Vector(1, 0, 0), C3Vector(0, 1, 0), C3Vector(0, 0, 1), C3Vector(0.57735026f, 0.57735026f, 0.57735026f),
         -0.57735026f},
    };
    for (const Case& c : cases) {
        CFacet f;
        f.Set(c.p0, c.p1, c.p2);
        EXPECT_TRUE(Near3(f.plane.n, c.n, 1e-6f));
        EXPECT_NEAR(f.plane.d, c.d, 1e-6f);
        EXPECT_TRUE(Near3(f.vertices[2], c.p2, 0));
    }
    // Points on one line give a zero cross product, which can't be normalised, so Set asserts.
    CFacet bad;
    EXPECT_DEATH(bad.Set(C3Vector(0, 0, 0), C3Vector(1, 1, 1), C3Vector(2, 2, 2)), "s > \\(real");
}

TEST(RaySegment, Points) {
    C3Ray ray(C3Vector(1, 2, 3), C3Vector(0, 0, 2));
    // The parameter counts lengths of the direction, which isn't normalised: 1.5 along (0, 0, 2)
    // adds 3 to z. For the segment it is a fraction from start to end.
    EXPECT_TRUE(Near3(ray.Point(0), ray.origin, 0));
    EXPECT_TRUE(Near3(ray.Point(1.5f), C3Vector(1, 2, 6), 0));
    C3Segment seg(C3Vector(1, 1, 1), C3Vector(3, 5, 1));
    EXPECT_TRUE(Near3(seg.Direction(), C3Vector(2, 4, 0), 0));
    EXPECT_TRUE(Near3(seg.Point(0), seg.start, 0));
    EXPECT_TRUE(Near3(seg.Point(1), seg.end, 0));
    EXPECT_TRUE(Near3(seg.Point(0.5f), C3Vector(2, 3, 1), 0));
}
