// Graphics utilities: ray tests, projection, look-at and frustum, and the
// light manager's filing and selection (table-driven).

#include <gtest/gtest.h>

#include <cmath>

#include "../gx/GxFixture.h"
#include "../gx/GxLeaks.h"
#include "TexTestUtil.h"
#include "tests/TestSupport.h"
#include "gx/CGxDevice.h"
#include "textures/Textures.h"

namespace {

constexpr float kPi = 3.14159265358979f;

TEST(GxuRay, TriangleHitsBothFacesAndBehind) {
    C3Vector a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    struct Case {
        C3Vector origin, dir;
        int hit;
        float distance;
    } cases[] = {
        {C3Vector(0.25f, 0.25f, 1), C3Vector(0, 0, -1), 1, 1.0f},
        {C3Vector(0.25f, 0.25f, -2), C3Vector(0, 0, 1), 1, 2.0f},    // back face
        {C3Vector(0.25f, 0.25f, -1), C3Vector(0, 0, -1), 1, -1.0f},  // behind the origin
        {C3Vector(2, 2, 1), C3Vector(0, 0, -1), 0, INFINITY},        // outside
        {C3Vector(0, 0, 1), C3Vector(1, 0, 0), 0, INFINITY},         // parallel
    };
    for (const Case& k : cases) {
        float d = 0;
        EXPECT_EQ(GxuTestRayAndTriangle(k.origin, k.dir, a, b, c, d), k.hit);
        EXPECT_FLOAT_EQ(d, k.distance);
    }
}

TEST(GxuRay, MeshIgnoresHitsBehindAndBadBones) {
    C3Vector pos[4] = {C3Vector(0, 0, 2), C3Vector(1, 0, 2), C3Vector(0, 1, 2), C3Vector(0, 0, 0)};
    uint8_t bones[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    uint8_t weights[16] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0};
    C44Matrix identity;
    uint16_t behind[3] = {0, 1, 2};
    float d = 0;
    uint32_t tri = 9;
    // The triangle at z = 2 is behind a ray from z = 1 going down: no hit.
    EXPECT_EQ(GxuTestRayAndMesh(C3Vector(0.25f, 0.25f, 1), C3Vector(0, 0, -1), bones, 4, weights, 4, &identity, 1, 3,
                                pos, sizeof(C3Vector), GxPrim_Triangles, 3, behind, d, tri),
              0);
    // A bone number beyond the palette adds nothing instead of reading past it.
    uint8_t badBones[16] = {7, 0, 0, 0, 7, 0, 0, 0, 7, 0, 0, 0, 7, 0, 0, 0};
    C3Vector front[3] = {C3Vector(0, 0, 0), C3Vector(1, 0, 0), C3Vector(0, 1, 0)};
    EXPECT_EQ(GxuTestRayAndMesh(C3Vector(0.25f, 0.25f, 1), C3Vector(0, 0, -1), badBones, 4, weights, 4, &identity, 1, 3,
                                front, sizeof(C3Vector), GxPrim_Triangles, 3, behind, d, tri),
              0);
    EXPECT_EQ(GxuTestRayAndMesh(C3Vector(0.25f, 0.25f, 1), C3Vector(0, 0, -1), bones, 4, weights, 4, &identity, 1, 3,
                                front, sizeof(C3Vector), GxPrim_Triangles, 3, behind, d, tri),
              1);
    EXPECT_NEAR(d, 1.0f, 1e-5f);
}

// The orthographic projection maps the box onto the clip cube, depth minZ
// to -1 and maxZ to 1 without negation.
TEST(GxuProjection, OrthoMapsTheBoxOntoTheClipCube) {
    C44Matrix m;
    GxuXformCreateOrtho(-1, 1, -1, 1, 0, 1, m);
    EXPECT_FLOAT_EQ(m.m22, 2.0f);
    EXPECT_FLOAT_EQ(m.m32, -1.0f);
    GxuXformCreateOrtho(0, 800, 0, 600, -1, 1, m);
    const C4Vector corners[2] = {C4Vector(0, 0, -1, 1), C4Vector(800, 600, 1, 1)};
    for (int i = 0; i < 2; ++i) {
        C4Vector clip = corners[i] * m;
        const float sign = i == 0 ? -1.0f : 1.0f;
        EXPECT_FLOAT_EQ(clip.x, sign);
        EXPECT_FLOAT_EQ(clip.y, sign);
        EXPECT_FLOAT_EQ(clip.z, sign);
        EXPECT_FLOAT_EQ(clip.w, 1.0f);
    }
}

// A vertex's bones add up while their weights are not 0 (the first zero
// weight ends the sum), scaled by 1/255; strips take indices i-2, i-1, i and
// fans 0, j-1, j.
TEST(GxuRay, MeshSkinsByWeightsAndWalksStripsAndFans) {
    C44Matrix bones[2];
    bones[1].m30 = 100.0f;  // bone 1 moves far away along x
    // The triangle (0,0,0) (1,0,0) (0,1,0) scaled by 128/255 on bone 0; the
    // 127 of bone 1 follows a zero weight and is not added.
    C3Vector pos[3] = {C3Vector(0, 0, 0), C3Vector(2, 0, 0), C3Vector(0, 2, 0)};
    uint8_t boneIds[12] = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0};
    uint8_t weights[12] = {128, 0, 127, 0, 128, 0, 127, 0, 128, 0, 127, 0};
    uint16_t tri[3] = {0, 1, 2};
    float d = 0;
    uint32_t t = 9;
    const C3Vector down(0, 0, -1);
    const float edge = 2.0f * 128.0f / 255.0f;  // about 1.004
    EXPECT_EQ(GxuTestRayAndMesh(C3Vector(0.99f, 0.01f, 1), down, boneIds, 4, weights, 4, bones, 2, 3, pos,
                                sizeof(C3Vector), GxPrim_Triangles, 3, tri, d, t),
              1);
    EXPECT_EQ(GxuTestRayAndMesh(C3Vector(edge + 0.01f, 0.01f, 1), down, boneIds, 4, weights, 4, bones, 2, 3, pos,
                                sizeof(C3Vector), GxPrim_Triangles, 3, tri, d, t),
              0);
    // A unit square of two triangles on bone 0 at full weight, hit where
    // only triangle 1 of the strip (below both diagonals)
    // or of the fan (above the one from (0,1) to (1,0)) lies.
    C3Vector quad[4] = {C3Vector(0, 0, 0), C3Vector(1, 0, 0), C3Vector(1, 1, 0), C3Vector(0, 1, 0)};
    uint8_t ids[16] = {};
    uint8_t full[16] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0};
    struct Case {
        EGxPrim prim;
        uint16_t indices[4];
        float x, y;
    } cases[] = {
        {GxPrim_TriangleStrip, {3, 0, 2, 1}, 0.6f, 0.2f},  // (3,0,2) then (0,2,1)
        {GxPrim_TriangleFan, {3, 0, 1, 2}, 0.3f, 0.9f},    // (3,0,1) then (3,1,2)
    };
    for (const Case& c : cases) {
        t = 9;
        EXPECT_EQ(GxuTestRayAndMesh(C3Vector(c.x, c.y, 1), down, ids, 4, full, 4, bones, 2, 4, quad,
                                    sizeof(C3Vector), c.prim, 4, c.indices, d, t),
                  1)
            << int(c.prim);
        EXPECT_EQ(t, 1u) << int(c.prim);
        EXPECT_NEAR(d, 1.0f, 1e-5f);
    }
}

TEST(GxuProjection, DepthRangeMapsToMinusOneAndOne) {
    C44Matrix m;
    ASSERT_EQ(GxuXformCreateProjection(kPi / 2, 1.0f, 1.0f, 100.0f, m), 1);
    float t = std::tan(kPi / (4 * std::sqrt(2.0f)));
    EXPECT_NEAR(m.m11, 1.0f / t, 1e-4f);
    for (float z : {1.0f, 100.0f}) {
        C4Vector clip = C4Vector(0, 0, z, 1) * m;
        EXPECT_NEAR(clip.z / clip.w, z == 1.0f ? -1.0f : 1.0f, 1e-5f);
    }
}

TEST(GxuProjection, RefusedArgumentsLeaveTheMatrix) {
    struct Case {
        float fovy, aspect, n, f;
    } cases[] = {
        {0, 1, 1, 10}, {kPi, 1, 1, 10}, {1, 0, 1, 10},
        {1, 1, 10, 1}, {1, 1, 0, 10},  // a near plane of 0 would give NaN scales
    };
    for (const Case& k : cases) {
        const int status = testsupport::RunInChild([&k] {
                               // The report is fatal; the child proves it ends without writing.
                               C44Matrix m;
                               GxuXformCreateProjection(k.fovy, k.aspect, k.n, k.f, m);
                               _exit(m.m00 == 1.0f ? 0 : 3);
                           }).status;
        EXPECT_FALSE(testsupport::ExitedWith(status, 3)) << k.n;
        EXPECT_FALSE(testsupport::ExitedWith(status, 0)) << "accepted " << k.n;
    }
}

TEST(GxuFrustum, LookAtCornersPlanesAndSphere) {
    C44Matrix view;
    ASSERT_EQ(GxuXformCreateLookAtSgCompat(C3Vector(0, 0, 5), C3Vector(0, 0, 0), C3Vector(0, 1, 0), view), 1);
    C3Vector eyeInView = C3Vector(0, 0, 5) * view;
    EXPECT_NEAR(eyeInView.x, 0, 1e-5f);
    EXPECT_NEAR(eyeInView.z, 0, 1e-5f);
    C3Vector targetInView = C3Vector(0, 0, 0) * view;
    EXPECT_NEAR(targetInView.z, 5, 1e-5f);
    C44Matrix proj;
    ASSERT_EQ(GxuXformCreateProjection(kPi / 2, 1.0f, 1.0f, 10.0f, proj), 1);
    C3Vector corners[8];
    GxuXformCalcFrustumCorners(view, proj, corners);
    for (int i = 0; i < 8; ++i) {
        float depth = (corners[i] * view).z;
        EXPECT_NEAR(depth, i < 4 ? 1.0f : 10.0f, 1e-3f) << i;
    }
    C4Vector planes[6];
    GxuXformCalcFrustumPlanes(view * proj, planes);
    struct Case {
        C3Vector c;
        float r;
        int inside;
    } cases[] = {
        {C3Vector(0, 0, 0), 0.1f, 1},    // in the middle
        {C3Vector(0, 0, 20), 1.0f, 0},   // behind the eye
        {C3Vector(0, 0, -30), 1.0f, 0},  // past the far plane
        {C3Vector(0, 0, -6), 1.0f, 1},   // touching the far plane from outside
    };
    for (const Case& k : cases) {
        EXPECT_EQ(GxuTestSphereAndFrustumPlanes(k.c, k.r, planes), k.inside) << k.c.z;
    }
    // The planes come right, left, top, bottom, far, near: a point beyond one
    // side lies outside that plane alone (the view's x is the world's x, its y
    // the world's y, and it looks down -z from z = 5).
    const C3Vector beyond[6] = {C3Vector(100, 0, 0), C3Vector(-100, 0, 0), C3Vector(0, 100, 0),
                                C3Vector(0, -100, 0), C3Vector(0, 0, -30), C3Vector(0, 0, 4.5f)};
    for (int side = 0; side < 6; ++side) {
        for (int i = 0; i < 6; ++i) {
            const C4Vector& p = planes[i];
            float d = p.x * beyond[side].x + p.y * beyond[side].y + p.z * beyond[side].z + p.w;
            EXPECT_EQ(d > 0.0f, i == side) << side << " " << i;
        }
    }
}

// An orthographic projection's corners are the box itself; a sphere just
// touching a plane from outside is inside, one a little further is not.
TEST(GxuFrustum, OrthographicCornersAndTouchingSpheres) {
    C44Matrix ortho;
    GxuXformCreateOrtho(-10, 10, -5, 5, 1, 11, ortho);
    C3Vector corners[8];
    GxuXformCalcFrustumCorners(C44Matrix(), ortho, corners);
    const C3Vector expected[8] = {C3Vector(-10, -5, 1),  C3Vector(-10, 5, 1),  C3Vector(10, 5, 1),
                                  C3Vector(10, -5, 1),   C3Vector(-10, -5, 11), C3Vector(-10, 5, 11),
                                  C3Vector(10, 5, 11),   C3Vector(10, -5, 11)};
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(corners[i].x, expected[i].x, 1e-4f) << i;
        EXPECT_NEAR(corners[i].y, expected[i].y, 1e-4f) << i;
        EXPECT_NEAR(corners[i].z, expected[i].z, 1e-4f) << i;
    }
    // x <= 2 is inside the first plane; the other five hold everything.
    C4Vector planes[6] = {C4Vector(1, 0, 0, -2)};
    for (int i = 1; i < 6; ++i) {
        planes[i] = C4Vector(0, 0, 0, -1000);
    }
    EXPECT_EQ(GxuTestSphereAndFrustumPlanes(C3Vector(3, 0, 0), 1.0f, planes), 1);
    EXPECT_EQ(GxuTestSphereAndFrustumPlanes(C3Vector(3.5f, 0, 0), 1.0f, planes), 0);
}

class GxuLightTest : public GxDeviceTest {
protected:
    static void TearDownTestSuite() {
        GxuLightShutdown();
        GxDeviceTest::TearDownTestSuite();
    }
    void TearDown() override {
        for (HGXULIGHT l : m_lights) {
            GxuLightDestroy(l);
        }
        m_lights.clear();
        GxuLightSetMaxLights(4);
    }
    HGXULIGHT Make(bool positional, C3Vector pos, float amb, float dif, float lin) {
        HGXULIGHT l = GxuLightCreate();
        CGxLight* d = GxuLightLock(l);
        d->m_isEnabled = 1;
        d->m_positional = positional ? 1 : 0;
        d->m_position = pos;
        d->m_ambIntensity = amb;
        d->m_dirIntensity = dif;
        d->m_linearAttenuation = lin;
        d->m_quadraticAttenuation = 0.0f;
        GxuLightUnlock(l);
        m_lights.push_back(l);
        return l;
    }
    std::vector<HGXULIGHT> m_lights;
};

TEST_F(GxuLightTest, BucketIndexAndReach) {
    struct Case {
        float v;
        int32_t index;
    } cases[] = {
        {0.0f, 0}, {1023.0f, 0}, {1024.0f, 0}, {1536.0f, 1}, {2048.0f, 2}, {-1.0f, -1},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(GxuLightBucketIndex(k.v), k.index) << k.v;
    }
    // Reach 20 units: a light at x = 1010 reaches bucket 1 (x 1024), one at 1000 does not.
    HGXULIGHT near = Make(true, C3Vector(1010, 10, 0), 0.5f, 0.5f, 0.0f);
    HGXULIGHT far = Make(true, C3Vector(1000, 10, 0), 0.5f, 0.5f, 0.0f);
    HGXULIGHT found[4];
    uint32_t n = GxuLightBucketLights(1100, 10, found, 4);
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(found[0], near);
    EXPECT_EQ(GxuLightBucketLights(10, 10, found, 4), 2u);
    (void)far;
}

TEST_F(GxuLightTest, AHugeReachIsFiledIntoAFewBucketsOnly) {
    // Intensity 1e30: unbounded, this light would cover millions of buckets.
    Make(true, C3Vector(10, 10, 0), 1e30f, 1e30f, 0.0f);
    HGXULIGHT found[4];
    EXPECT_EQ(GxuLightBucketLights(10, 10, found, 4), 1u);
    EXPECT_EQ(GxuLightBucketLights(8.0f * 1024.0f, 10, found, 4), 1u);
    EXPECT_EQ(GxuLightBucketLights(10.0f * 1024.0f, 10, found, 4), 0u);
    // Not a number reaches its own bucket only.
    Make(true, C3Vector(50000, 50000, 0), NAN, 1.0f, 0.0f);
    EXPECT_EQ(GxuLightBucketLights(50000, 50000, found, 4), 1u);
    EXPECT_EQ(GxuLightBucketLights(51300, 50000, found, 4), 0u);
}

TEST_F(GxuLightTest, DestroyKeepsOtherLightsOfTheBucket) {
    HGXULIGHT a = Make(true, C3Vector(100, 100, 0), 1, 1, 0);
    HGXULIGHT b = Make(true, C3Vector(120, 100, 0), 1, 1, 0);
    HGXULIGHT found[4];
    ASSERT_EQ(GxuLightBucketLights(100, 100, found, 4), 2u);
    // Re-filing or destroying one light leaves the other selectable.
    GxuLightUnlock(a), (void)GxuLightLock(a);
    GxuLightUnlock(a);
    EXPECT_EQ(GxuLightBucketLights(100, 100, found, 4), 2u);
    GxuLightDestroy(a);
    m_lights.erase(m_lights.begin());
    ASSERT_EQ(GxuLightBucketLights(100, 100, found, 4), 1u);
    EXPECT_EQ(found[0], b);
    // A disabled light is filed nowhere.
    GxuLightEnableSet(b, 0);
    EXPECT_EQ(GxuLightBucketLights(100, 100, found, 4), 0u);
    EXPECT_EQ(GxuLightEnable(b), 0);
}

// Destroyed lights' records are handed out again, oldest first, as fresh
// lights: disabled, directional, intensities 1, attenuations 0.7 and 0.03.
// (Every light given back here was edited: a record not reset would show it.)
TEST_F(GxuLightTest, ARecycledLightComesBackFresh) {
    GxuLightDestroy(Make(true, C3Vector(5, 5, 5), 3.0f, 4.0f, 0.2f));
    m_lights.clear();
    HGXULIGHT again = GxuLightCreate();
    m_lights.push_back(again);
    CGxLight* d = GxuLightLock(again);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->m_isEnabled, 0);
    EXPECT_EQ(d->m_positional, 0);
    EXPECT_EQ(d->m_ambIntensity, 1.0f);
    EXPECT_EQ(d->m_dirIntensity, 1.0f);
    EXPECT_EQ(d->m_linearAttenuation, 0.7f);
    EXPECT_EQ(d->m_quadraticAttenuation, 0.03f);
    GxuLightUnlock(again);
}

int g_resets = 0;
void CountingReset() { ++g_resets; }

// Installing functions replaces only the entries given; null keeps the rest.
TEST(GxuLightTable, FuncsSetReplacesOnlyTheEntriesGiven) {
    GxuLightFuncsSet(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, CountingReset);
    EXPECT_EQ(GxuLightResetCache, &CountingReset);
    EXPECT_EQ(GxuLightSelect, &IGxuLightSelect);
    EXPECT_EQ(GxuLightCreate, &IGxuLightCreate);
    GxuLightBucketSizeSet(512.0f);  // the size change resets through the table
    EXPECT_EQ(g_resets, 1);
    EXPECT_EQ(GxuLightBucketSize(), 512.0f);
    GxuLightBucketSizeSet(1024.0f);
    GxuLightFuncsSet(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, IGxuLightResetCache);
    EXPECT_EQ(GxuLightResetCache, &IGxuLightResetCache);
}

TEST_F(GxuLightTest, EqualWeightsLaterUnlockedFirst) {
    HGXULIGHT a = Make(true, C3Vector(100, 100, 0), 1, 1, 0);
    HGXULIGHT b = Make(true, C3Vector(100, 100, 0), 1, 1, 0);
    HGXULIGHT found[4];
    ASSERT_EQ(GxuLightBucketLights(100, 100, found, 4), 2u);
    EXPECT_EQ(found[0], b);
    EXPECT_EQ(found[1], a);
}

TEST_F(GxuLightTest, SelectionNeverLoadsMoreThanFourSlots) {
    // Six directional lights and two point lights: selection must stay in
    // slots 0 to 3 (the device refuses slot 4) whatever the maximum.
    for (int i = 0; i < 6; ++i) {
        Make(false, C3Vector(0, 0, -1), 1, 1, 0);
    }
    Make(true, C3Vector(10, 10, 0), 1, 1, 0);
    for (uint32_t max : {2u, 4u, 10u}) {
        GxuLightSelect(C3Vector(10, 10, 0), C3Vector(0, 0, 0), max);
        for (uint32_t slot = 0; slot < 4; ++slot) {
            EXPECT_TRUE(g_theGxDevicePtr->ApiLight(slot).m_enabled) << max;
            EXPECT_EQ(g_theGxDevicePtr->ApiLight(slot).m_position[3], 0.0f) << "directional, " << max;
        }
    }
}

// Directional lights take the first slots whatever the maximum; then the
// cell's point lights, strongest first, up to the maximum (and the
// manager's own); the slots left over are switched off.
TEST_F(GxuLightTest, SelectionLoadsDirectionalThenStrongestPointLights) {
    Make(false, C3Vector(0, 0, -1), 1, 1, 0);
    Make(false, C3Vector(0, -1, 0), 1, 1, 0);
    Make(true, C3Vector(12, 10, 0), 0.2f, 0.8f, 0.01f);  // weaker: weight below 1
    Make(true, C3Vector(11, 10, 0), 0.5f, 0.5f, 0.0f);   // weight 1
    struct Case {
        uint32_t maximum, managerMaximum;
        float slotX[4];  // a point light's x, or 0 for directional, -1 for off
    } cases[] = {
        {3, 4, {0, 0, 11, -1}},
        {4, 4, {0, 0, 11, 12}},
        {4, 3, {0, 0, 11, -1}},
        {1, 4, {0, 0, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.maximum << " " << c.managerMaximum);
        GxuLightSetMaxLights(c.managerMaximum);
        GxuLightSelect(C3Vector(10, 10, 0), C3Vector(0, 0, 0), c.maximum);
        for (uint32_t slot = 0; slot < 4; ++slot) {
            const CGxApiLight& api = g_theGxDevicePtr->ApiLight(slot);
            EXPECT_EQ(api.m_enabled != 0, c.slotX[slot] >= 0.0f) << "slot " << slot;
            if (c.slotX[slot] > 0.0f) {
                EXPECT_EQ(api.m_position[3], 1.0f) << "slot " << slot;
                EXPECT_EQ(api.m_position[0], c.slotX[slot]) << "slot " << slot;
            } else if (c.slotX[slot] == 0.0f) {
                EXPECT_EQ(api.m_position[3], 0.0f) << "slot " << slot;
            }
        }
    }
}

}  // namespace
