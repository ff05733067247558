// Collision facets of a placed model's collision box: the triangles a query
// box may touch, in world space, planes rotated but not scaled.

#include <gtest/gtest.h>

#include "model/IModel.h"
#include "model/build/CollisionData.h"
#include "model/build/Model.h"

using namespace NVeltrax;

void CollisionDataAddFacets(HCOLLISIONDATA__* collide, const C44Matrix& placement, float scale, const CAaBox& box,
                            TQGrowableArray<CFacet>* facets);
int TriangleIsClippedOut(const CAaBox& box, const C3Vector* c);

TEST(AnimCollision, FacetsInsideTheQueryBoxScaledPlacement) {
    HCOLLISIONDATA__* box = CollisionDataCreate(CAaBox(C3Vector(0, 0, 0), C3Vector(1, 1, 1)));
    ASSERT_NE(box, nullptr);
    TQGrowableArray<CFacet> facets;
    *facets.New() = CFacet();  // the caller's facets stay in front
    C44Matrix placement;
    placement.Translate(C3Vector(10, 0, 0));
    placement.Scale(2.0f);
    CollisionDataAddFacets(box, placement, 2.0f, CAaBox(C3Vector(-100, -100, -100), C3Vector(100, 100, 100)), &facets);
    ASSERT_EQ(facets.Count(), 13u);
    for (uint32_t i = 1; i < facets.Count(); ++i) {
        const CFacet& f = facets[i];
        EXPECT_NEAR(f.plane.n.Mag(), 1.0f, 1e-5f) << i;  // rotated, not scaled
        for (const C3Vector& v : f.vertices) {
            EXPECT_GE(v.x, 10.0f - 1e-4f);
            EXPECT_LE(v.x, 12.0f + 1e-4f);  // the unit box scaled by 2
            EXPECT_NEAR(f.plane.DistSigned(v), 0.0f, 1e-4f);
        }
    }
    // A turned placement turns the planes with the corners.
    TQGrowableArray<CFacet> turned;
    C44Matrix turn;
    turn.Rotate(1.0f, C3Vector(0, 0, 1), true);
    turn.Translate(C3Vector(5, 0, 0));
    CollisionDataAddFacets(box, turn, 1.0f, CAaBox(C3Vector(-100, -100, -100), C3Vector(100, 100, 100)), &turned);
    ASSERT_EQ(turned.Count(), 12u);
    for (uint32_t i = 0; i < turned.Count(); ++i) {
        for (const C3Vector& v : turned[i].vertices) {
            EXPECT_NEAR(turned[i].plane.DistSigned(v), 0.0f, 1e-4f) << i;
        }
    }
    // A query box far away adds nothing.
    CollisionDataAddFacets(box, placement, 2.0f, CAaBox(C3Vector(50, 50, 50), C3Vector(60, 60, 60)), &facets);
    EXPECT_EQ(facets.Count(), 13u);
    // Corners on both sides of the box in x and y: not wholly beyond one face.
    const C3Vector straddle[3] = {C3Vector(-5, 0.5f, 0.5f), C3Vector(5, -5, 0.5f), C3Vector(5, 5, 0.5f)};
    EXPECT_EQ(TriangleIsClippedOut(CAaBox(C3Vector(0, 0, 0), C3Vector(1, 1, 1)), straddle), 0);
    // Wholly beyond any one of the six faces.
    const C3Vector beyond[6][3] = {
        {C3Vector(-2, 0, 0), C3Vector(-3, 1, 0), C3Vector(-2, 1, 1)},  // min x
        {C3Vector(2, 0, 0), C3Vector(3, 1, 0), C3Vector(2, 1, 1)},     // max x
        {C3Vector(0, -2, 0), C3Vector(1, -3, 0), C3Vector(1, -2, 1)},  // min y
        {C3Vector(0, 2, 0), C3Vector(1, 3, 0), C3Vector(1, 2, 1)},     // max y
        {C3Vector(0, 0, -2), C3Vector(1, 0, -3), C3Vector(0, 1, -2)},  // min z
        {C3Vector(0, 0, 2), C3Vector(1, 0, 3), C3Vector(0, 1, 2)},     // max z
    };
    for (const auto& corners : beyond) {
        EXPECT_EQ(TriangleIsClippedOut(CAaBox(C3Vector(0, 0, 0), C3Vector(1, 1, 1)), corners), 1) << corners[0].x
                                                                                                  << corners[0].y
                                                                                                  << corners[0].z;
    }
    // Corners on a face are not beyond it: only strictly outside clips.
    const C3Vector onFace[3] = {C3Vector(0, 0, 0), C3Vector(0, 1, 0), C3Vector(0, 0, 1)};
    EXPECT_EQ(TriangleIsClippedOut(CAaBox(C3Vector(0, 0, 0), C3Vector(1, 1, 1)), onFace), 0);
    const C3Vector onTop[3] = {C3Vector(0, 0, 1), C3Vector(1, 0, 1), C3Vector(0, 1, 1)};
    EXPECT_EQ(TriangleIsClippedOut(CAaBox(C3Vector(0, 0, 0), C3Vector(1, 1, 1)), onTop), 0);
    HandleClose(reinterpret_cast<HOBJECT__*>(box));
}
