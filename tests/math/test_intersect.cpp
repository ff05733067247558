#include <gtest/gtest.h>

#include <cmath>

#include "math/Math.h"
#include "math/MathTestUtil.h"

using namespace NVeltrax;

TEST(IntersectRayPlane, ParallelNormalAndBehind) {
    const C4Plane ground;  // z = 0
    float t = -99;
    C3Vector p(9, 9, 9);
    EXPECT_TRUE(Intersect(C3Ray(C3Vector(0, 0, 5), C3Vector(0, 0, -2)), ground, &t, &p, 1e-4f));
    EXPECT_FLOAT_EQ(t, 2.5f);
    EXPECT_TRUE(Near3(p, C3Vector(0, 0, 0), 1e-6f));
    // Pointing away still hits, behind the origin.
    EXPECT_TRUE(Intersect(C3Ray(C3Vector(1, 0, 5), C3Vector(0, 0, 1)), ground, &t, &p, 1e-4f));
    EXPECT_FLOAT_EQ(t, -5.0f);
    EXPECT_TRUE(Near3(p, C3Vector(1, 0, 0), 0));
    // Parallel: a hit at the origin only when it lies on the plane.
    EXPECT_TRUE(Intersect(C3Ray(C3Vector(3, 4, 1e-5f), C3Vector(1, 0, 0)), ground, &t, &p, 1e-4f));
    EXPECT_EQ(t, 0.0f);
    EXPECT_TRUE(Near3(p, C3Vector(3, 4, 1e-5f), 0));
    t = -99;
    EXPECT_FALSE(Intersect(C3Ray(C3Vector(3, 4, 0.5f), C3Vector(1, 0, 0)), ground, &t, &p, 1e-4f));
    EXPECT_EQ(t, -99.0f);
    EXPECT_FALSE(Intersect(C3Ray(C3Vector(3, 4, 5e-4f), C3Vector(1, 0, 0)), ground, &t, &p, 1e-4f));
    // A direction within 0.0001 of the plane counts as parallel.
    EXPECT_FALSE(Intersect(C3Ray(C3Vector(3, 4, 0.5f), C3Vector(1, 0, -5e-5f)), ground, &t, &p, 1e-4f));
    // An origin within epsilon of the plane gives t = 0; null outputs are allowed.
    EXPECT_TRUE(Intersect(C3Ray(C3Vector(0, 0, 1e-5f), C3Vector(0, 1, -1)), ground, &t, nullptr, 1e-4f));
    EXPECT_EQ(t, 0.0f);
    EXPECT_TRUE(Intersect(C3Ray(C3Vector(0, 0, 1), C3Vector(0, 1, -1)), ground, nullptr, nullptr, 1e-4f));
}

TEST(IntersectRayFacet, HitInsideMissOutside) {
    CFacet f;
    f.Set(C3Vector(0, 0, 0), C3Vector(4, 0, 0), C3Vector(0, 4, 0));
    float t = -1;
    C3Vector p;
    EXPECT_TRUE(Intersect(C3Ray(C3Vector(1, 1, 5), C3Vector(0, 0, -1)), f, &t, &p, 1e-4f));
    EXPECT_FLOAT_EQ(t, 5.0f);
    EXPECT_TRUE(Near3(p, C3Vector(1, 1, 0), 1e-6f));
    t = -1;
    EXPECT_FALSE(Intersect(C3Ray(C3Vector(3, 3, 5), C3Vector(0, 0, -1)), f, &t, &p, 1e-4f));
    EXPECT_EQ(t, -1.0f);  // untouched on a miss
    // A steep facet is projected along its normal's major axis (x here).
    CFacet wall;
    wall.Set(C3Vector(2, 0, 0), C3Vector(2, 4, 0), C3Vector(2, 0, 4));
    EXPECT_TRUE(Intersect(C3Ray(C3Vector(0, 1, 1), C3Vector(1, 0, 0)), wall, &t, &p, 1e-4f));
    EXPECT_FLOAT_EQ(t, 2.0f);
    EXPECT_FALSE(Intersect(C3Ray(C3Vector(0, 3, 3), C3Vector(1, 0, 0)), wall, &t, &p, 1e-4f));
}

TEST(IntersectPolygon, CrossingsTestAndEdgeRule) {
    const C3Vector square[] = {C3Vector(0, 0, 0), C3Vector(2, 0, 0), C3Vector(2, 2, 0), C3Vector(0, 2, 0)};
    struct Case {
        C3Vector p;
        bool inside;
    };
    const Case cases[] = {
        {C3Vector(1, 1, 7), true},     {C3Vector(3, 1, 0), false}, {C3Vector(-0.5f, 1, 0), false},
        {C3Vector(1, 0, 0), false},  // level with the bottom vertices: they count as above it
        {C3Vector(1, 2, 0), true},   // level with the top vertices
        {C3Vector(1, 2.5f, 0), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Intersect(c.p, square, 4, C3Vector::C3AXIS_Z), c.inside) << c.p.x << " " << c.p.y;
    }
    // Along x the polygon is seen in (y, z); along y in (z, x).
    const C3Vector side[] = {C3Vector(5, 0, 0), C3Vector(5, 2, 0), C3Vector(5, 2, 2), C3Vector(5, 0, 2)};
    EXPECT_TRUE(Intersect(C3Vector(-9, 1, 1), side, 4, C3Vector::C3AXIS_X));
    EXPECT_FALSE(Intersect(C3Vector(-9, 1, 3), side, 4, C3Vector::C3AXIS_X));
    const C3Vector floor[] = {C3Vector(0, 3, 0), C3Vector(2, 3, 0), C3Vector(2, 3, 2), C3Vector(0, 3, 2)};
    EXPECT_TRUE(Intersect(C3Vector(1, 0, 1), floor, 4, C3Vector::C3AXIS_Y));
    EXPECT_FALSE(Intersect(C3Vector(3, 0, 1), floor, 4, C3Vector::C3AXIS_Y));
    EXPECT_FALSE(Intersect(C3Vector(1, 1, 0), square, 0, C3Vector::C3AXIS_Z));
    EXPECT_DEATH(Intersect(C3Vector(), square, 4, C3Vector::EAxis(3)), "axis <= C3Vector::C3AXIS_Z");
}

TEST(IntersectTriangle, MoellerTrumboreWithBothIndexWidths) {
    const C3Vector verts[] = {C3Vector(9, 9, 9), C3Vector(0, 0, 0), C3Vector(1, 0, 0), C3Vector(0, 1, 0)};
    const uint16_t i16[] = {1, 2, 3};
    const uint32_t i32[] = {1, 2, 3};
    float t = 0;
    C2Vector bary;
    EXPECT_TRUE(Intersect(C3Ray(C3Vector(0.25f, 0.5f, 2), C3Vector(0, 0, -1)), verts, i16, &t, &bary, 0));
    EXPECT_FLOAT_EQ(t, 2.0f);
    EXPECT_FLOAT_EQ(bary.x, 0.25f);
    EXPECT_FLOAT_EQ(bary.y, 0.5f);
    EXPECT_TRUE(Intersect(C3Ray(C3Vector(0.25f, 0.5f, -3), C3Vector(0, 0, 1)), verts, i32, &t, nullptr, 0));
    EXPECT_FLOAT_EQ(t, 3.0f);
    // Behind the origin: a negative t is allowed.
    EXPECT_TRUE(Intersect(C3Ray(C3Vector(0.2f, 0.2f, -1), C3Vector(0, 0, -1)), verts, i32, &t, nullptr, 0));
    EXPECT_FLOAT_EQ(t, -1.0f);

    struct Case {
        float x, y, eps;
        bool hit;
    };
    const Case cases[] = {
        {0.0f, 0.5f, 0.0f, true},                                // u = 0 exactly on an edge
        {-1e-6f, 0.5f, 0.0f, false},                             // u = -tiny
        {-1e-6f, 0.5f, 1e-5f, true},  {0.5f, 0.5f, 0.0f, true},  // on the hypotenuse
        {0.5f, 0.5001f, 0.0f, false}, {0.5f, 0.5001f, 1e-3f, true}, {1.2f, 0.1f, 0.0f, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Intersect(C3Ray(C3Vector(c.x, c.y, 1), C3Vector(0, 0, -1)), verts, i16, nullptr, nullptr, c.eps),
                  c.hit)
            << c.x << " " << c.y << " " << c.eps;
    }
    t = 7;
    EXPECT_FALSE(Intersect(C3Ray(C3Vector(0.2f, 0.2f, 1), C3Vector(1, 0, 0)), verts, i16, &t, &bary, 0.1f));
    EXPECT_EQ(t, 7.0f);  // parallel: untouched
    // Nearly parallel (det 5e-7, inside the 1e-6 band) counts as parallel.
    EXPECT_FALSE(Intersect(C3Ray(C3Vector(0.2f, 0.2f, 0), C3Vector(1, 0, -5e-7f)), verts, i16, &t, &bary, 0.1f));
    EXPECT_DEATH(Intersect(C3Ray(), static_cast<const C3Vector*>(nullptr), i16, &t, &bary, 0), "verts");
}

TEST(Intersect2d, FourSolidHollowModes) {
    const CAaBox box(C3Vector(0, 0, -1), C3Vector(10, 10, 1));
    struct Case {
        C3Vector c;
        float r;
        bool modes[4];
    };
    const Case cases[] = {
        {C3Vector(5, 5, 0), 1, {false, false, true, true}},     // circle wholly inside the box
        {C3Vector(5, 5, 0), 6, {true, true, true, true}},       // outlines cross
        {C3Vector(5, 5, 0), 8, {false, true, false, true}},     // circle encloses the box
        {C3Vector(15, 5, 0), 6, {true, true, true, true}},      // overlaps the right side
        {C3Vector(15, 5, 0), 4, {false, false, false, false}},  // apart
        {C3Vector(15, 5, 500), 6, {true, true, true, true}},    // z is ignored
        {C3Vector(1, 5, 0), 2, {true, true, true, true}},       // inside, near the left side
    };
    for (const Case& c : cases) {
        for (int mode = 0; mode < 4; ++mode) {
            EXPECT_EQ(Intersect2d(box, CAaSphere(c.c, c.r), SolidIntersect(mode)), c.modes[mode])
                << "centre " << c.c.x << " r " << c.r << " mode " << mode;
        }
    }
    EXPECT_DEATH(Intersect2d(box, CAaSphere(C3Vector(), 1), SolidIntersect(7)), "SolidIntersect");
}

TEST(WorldMath, TransformAABoxMatchesTheEightCorners) {
    const CAaBox in(C3Vector(-1, 2, -3), C3Vector(4, 5, 0.5f));
    C44Matrix scaled = C44Matrix::Rotation(0.9f, C3Vector(1, -2, 0.5f), false);
    scaled.Scale(C3Vector(2, -0.5f, 3));
    scaled.Translate(C3Vector(10, -20, 5));
    C44Matrix turned = C44Matrix::Rotation(2.2f, C3Vector(0, 0, 1), true);
    turned.Row3AsVec3() = C3Vector(1, 1, 1);
    const C44Matrix cases[] = {C44Matrix(), scaled, turned, C44Matrix(-1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 7, 0, 0, 1)};
    for (const C44Matrix& m : cases) {
        C3Vector lo(1e30f), hi(-1e30f);
        for (int k = 0; k < 8; ++k) {
            C3Vector corner((k & 1) ? in.t.x : in.b.x, (k & 2) ? in.t.y : in.b.y, (k & 4) ? in.t.z : in.b.z);
            C3Vector p = corner * m;
            lo = C3Vector::Min(lo, p);
            hi = C3Vector::Max(hi, p);
        }
        CAaBox out;
        CWorldMath::TransformAABox(m, in, out);
        EXPECT_TRUE(Near3(out.b, lo, 1e-5f));
        EXPECT_TRUE(Near3(out.t, hi, 1e-5f));

        CAaBox out33;
        CWorldMath::TransformAABox(C33Matrix(m), in, out33);
        C3Vector move(m.m30, m.m31, m.m32);
        EXPECT_TRUE(Near3(out33.b, lo - move, 1e-5f));
        EXPECT_TRUE(Near3(out33.t, hi - move, 1e-5f));
    }
}

TEST(WorldMath, VectorIntersectAABox2) {
    const CAaBox box(C3Vector(0, 0, 0), C3Vector(1, 1, 1));
    struct Case {
        C3Vector s, e;
        bool hit;
    };
    const Case cases[] = {
        {C3Vector(0.5f, 0.5f, 0.5f), C3Vector(5, 5, 5), true},        // starts inside
        {C3Vector(0, 0.5f, 0.5f), C3Vector(-5, -5, -5), true},        // starts on a face
        {C3Vector(-1, 0.5f, 0.5f), C3Vector(-0.5f, 2, 2), false},     // both before the x slab
        {C3Vector(-1, 2, 0.5f), C3Vector(2, 2, 0.5f), false},         // both beyond y max
        {C3Vector(-1, 0.5f, 0.5f), C3Vector(2, 0.5f, 0.5f), true},    // enters through x min
        {C3Vector(2, 0.5f, 0.5f), C3Vector(0.5f, 0.5f, 0.5f), true},  // enters through x max
        {C3Vector(-1, 1.5f, 0.5f), C3Vector(1, -0.5f, 0.5f), true},   // y enters first, x face last
        {C3Vector(-1, 0.5f, 0.5f), C3Vector(0.5f, 2, 0.5f), false},   // passes the corner
        {C3Vector(-1, 1.00001f, 0.5f), C3Vector(1, 1.00001f, 0.5f), false},
        {C3Vector(-1, 0.5f, 1.000005f), C3Vector(1, 0.5f, 1.000005f), false},  // z beyond max: starts outside on z too
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CWorldMath::VectorIntersectAABox2(box, c.s, c.e), c.hit)
            << c.s.x << " " << c.s.y << " " << c.s.z << " -> " << c.e.x << " " << c.e.y << " " << c.e.z;
    }
    // Within the 1e-5 tolerance on the other axes: the entry point at y = 1 + 5e-6.
    EXPECT_TRUE(
        CWorldMath::VectorIntersectAABox2(box, C3Vector(-1, 0.5f, 0.5f), C3Vector(1, 1.000005f * 2 - 0.5f, 0.5f)));
}
