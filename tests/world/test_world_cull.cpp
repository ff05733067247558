// Culling: the chunks the scene makes visible against a brute-force test of
// every loaded chunk's box against the camera frustum, the bucket order of
// the visible list, the horizon clip buffer hiding what lies behind a
// raised line, and the frustum's own tests.

#include <set>

#include "WorldFixture.h"

using namespace world_test;

namespace {

class WorldCull : public WorldSuite {};

}  // namespace

TEST_F(WorldCull, VisibleChunksMatchABruteForceFrustumTestInBucketOrder) {
    struct Camera {
        C3Vector eye, target;
    } cameras[] = {
        {C3Vector(16700.0f, 16690.0f, 140.0f), C3Vector(16533.0f, 16533.0f, 60.0f)},
        {C3Vector(16880.0f, 16880.0f, 45.0f), C3Vector(17040.0f, 16780.0f, 12.0f)},
        {C3Vector(16300.0f, 16900.0f, 300.0f), C3Vector(16350.0f, 16850.0f, 0.0f)},
    };
    uint32_t saved = CWorld::enables;
    CWorld::enables &= ~WORLD_ENABLE_TERRAIN_CULL;  // the frustum alone decides here
    for (const Camera& cam : cameras) {
        ASSERT_TRUE(CWorld::LoadMap("Fixture", 1, cam.target, nullptr));
        Frame(cam.eye, cam.target, 0.0f, 1000);
        CWorldScene::FrustumSet(CWorldScene::camFrustumCorners);
        CWFrustum brute(CWorldScene::camFrustumCorners);
        std::set<const CMapChunk*> expect;
        for (CMapChunk* c = CMap::chunkList.Head(); c; c = CMap::chunkList.Next(c)) {
            const CiRect& gb = CWorld::gbChunkRect;
            bool inBand = int32_t(c->gChunkY) >= gb.miny && int32_t(c->gChunkY) <= gb.maxy &&
                          int32_t(c->gChunkX) >= gb.minx && int32_t(c->gChunkX) <= gb.maxx;
            C3Vector far = c->vertices[CMapChunk::cornerVertexIndex[CWorldScene::chunkFarCornerIndex]] + c->chunkPos;
            bool inTable = CWorldScene::Bucket(CWorldScene::camPlaneXY.DistSigned(far)) >= 0;
            const CAaBox& fb = CWorldScene::camFrustumBounds;
            bool nearBounds = c->aaBox.Overlaps(fb);
            if (inBand && inTable && nearBounds && c->holes != 0xFFFF && brute.Cull(c->aaBox) != 0) {
                expect.insert(c);
            }
        }
        CWorldScene::ClipBufferReset();
        CWorldScene::CullSortTable(CRect(0.0f, 0.0f, 1.0f, 1.0f));
        std::set<const CMapChunk*> got;
        int32_t lastBucket = 0;
        for (CMapChunk* c = CWorldScene::sortTable.visChunkList.Head(); c;
             c = CWorldScene::sortTable.visChunkList.Next(c)) {
            got.insert(c);
            C3Vector far = c->vertices[CMapChunk::cornerVertexIndex[CWorldScene::chunkFarCornerIndex]] + c->chunkPos;
            int32_t bucket = CWorldScene::Bucket(CWorldScene::camPlaneXY.DistSigned(far));
            EXPECT_GE(bucket, lastBucket);  // nearest bucket first
            lastBucket = bucket;
        }
        EXPECT_FALSE(expect.empty());
        EXPECT_EQ(got, expect);
        CWorldScene::sortTable.Update();
        CWorldScene::sortTable.visChunkList.UnlinkAll();
        CWorldScene::sortTable.visAreaLowList.UnlinkAll();
        CWorld::UnloadMap();
    }
    CWorld::enables = saved;
}

TEST_F(WorldCull, BucketsAndTheHorizonLine) {
    struct Case {
        float distance;
        int32_t bucket;
    } cases[] = {{-50.0f, 0}, {0.0f, 0}, {33.3f, 0}, {33.34f, 1}, {899.0f, 26}, {900.0f, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(CWorldScene::Bucket(c.distance), c.bucket) << c.distance;
    }
    // A camera at the origin looking along +X: a raised line hides a box
    // far behind it but never one nearer than 50 units.
    SetCamera(C3Vector(), C3Vector(1.0f, 0.0f, 0.0f));
    Frame(C3Vector(), C3Vector(1.0f, 0.0f, 0.0f), 0.0f, 0);
    uint32_t saved = CWorld::enables;
    CWorld::enables |= WORLD_ENABLE_TERRAIN_CULL;
    CWorldScene::ClipBufferReset();
    CAaBox far(C3Vector(300.0f, -5.0f, -5.0f), C3Vector(310.0f, 5.0f, 5.0f));
    CAaBox near(C3Vector(20.0f, -1.0f, -1.0f), C3Vector(22.0f, 1.0f, 1.0f));
    EXPECT_EQ(CWorldScene::ClipBufferCull(far, 0), 0);
    C3Vector wall[2] = {C3Vector(100.0f, -400.0f, 60.0f), C3Vector(100.0f, 400.0f, 60.0f)};
    uint16_t idx[2] = {0, 1};
    CWorldScene::ClipBufferUpdate(wall, idx, 2, C3Vector());
    EXPECT_EQ(CWorldScene::ClipBufferCull(far, 0), 1);
    EXPECT_EQ(CWorldScene::ClipBufferCull(near, 0), 0);
    EXPECT_EQ(CWorldScene::ClipBufferCull(C3Vector(305.0f, 0.0f, 0.0f), 4.0f, 0), 1);
    // The near exemption holds for spheres too, and flag 0x8 lifts it.
    EXPECT_EQ(CWorldScene::ClipBufferCull(C3Vector(21.0f, 0.0f, 0.0f), 1.0f, 0), 0);
    EXPECT_EQ(CWorldScene::ClipBufferCull(C3Vector(21.0f, 0.0f, 0.0f), 1.0f, 0x8), 1);
    EXPECT_EQ(CWorldScene::ClipBufferCull(near, 0x8), 1);
    CWorld::enables &= ~WORLD_ENABLE_TERRAIN_CULL;
    EXPECT_EQ(CWorldScene::ClipBufferCull(far, 0), 0);
    CWorld::enables = saved;
}

TEST_F(WorldCull, FrustumTestsAndStack) {
    CWFrustum f(C3Vector(0.0f, 0.0f, 0.0f), C3Vector(10.0f, 0.0f, 0.0f), C3Vector(0.0f, 0.0f, 1.0f), 90.0f, 1.0f, 1.0f,
                100.0f);
    uint32_t mask = 0;
    f.Cull(C3Vector(50.0f, 0.0f, 0.0f), mask);
    EXPECT_EQ(mask, 0u);
    f.Cull(C3Vector(-5.0f, 0.0f, 0.0f), mask);
    EXPECT_NE(mask & (1u << 5), 0u);  // behind the camera: outside the near plane
    EXPECT_EQ(f.Cull(CAaBox(C3Vector(40.0f, -1.0f, -1.0f), C3Vector(42.0f, 1.0f, 1.0f))), 3);
    EXPECT_EQ(f.Cull(CAaBox(C3Vector(-40.0f, -1.0f, -1.0f), C3Vector(-38.0f, 1.0f, 1.0f))), 0);
    EXPECT_EQ(f.Cull(CAaBox(C3Vector(200.0f, -1.0f, -1.0f), C3Vector(210.0f, 1.0f, 1.0f))), 0);
    // Outside a plane means more than 7/360 beyond it, for points and boxes
    // alike: the far plane stands at x = 100.
    f.Cull(C3Vector(100.01f, 0.0f, 0.0f), mask);
    EXPECT_EQ(mask, 0u);
    f.Cull(C3Vector(100.03f, 0.0f, 0.0f), mask);
    EXPECT_EQ(mask, 1u << 4);
    EXPECT_EQ(f.Cull(CAaBox(C3Vector(100.01f, -1.0f, -1.0f), C3Vector(101.0f, 1.0f, 1.0f))), 3);
    EXPECT_EQ(f.Cull(CAaBox(C3Vector(100.03f, -1.0f, -1.0f), C3Vector(101.0f, 1.0f, 1.0f))), 0);
    const C33Matrix turn(0.0f, 1.0f, 0.0f, -1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);  // object x to world y
    const CAaBox local(C3Vector(-1.0f, -1.0f, -1.0f), C3Vector(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(f.Cull(local, turn, C3Vector(101.01f, 0.0f, 0.0f)), 3);
    EXPECT_EQ(f.Cull(local, turn, C3Vector(101.03f, 0.0f, 0.0f)), 0);
    // Translating moves what is culled with it.
    CWFrustum moved = f;
    moved.Translate(C3Vector(0.0f, 500.0f, 0.0f));
    moved.Cull(C3Vector(50.0f, 500.0f, 0.0f), mask);
    EXPECT_EQ(mask, 0u);
    // The stack refuses the 32nd push and a pop at the bottom.
    CWorldScene::frustumIndex = 0;
    int pushes = 0;
    while (CWorldScene::FrustumPush()) {
        ++pushes;
    }
    EXPECT_EQ(pushes, 31);
    while (CWorldScene::FrustumPop()) {
    }
    EXPECT_EQ(CWorldScene::frustumIndex, 0);
    // A degenerate corner set keeps the previous planes.
    C3Vector same[8];
    CWFrustum g = f;
    EXPECT_FALSE(g.CalcPlanesFromCorners(same));
    EXPECT_EQ(g.planes[0].d, f.planes[0].d);
}

// The scene frustum narrowed to a screen rectangle (fractions of the view,
// (0, 0) at the bottom left): the whole view keeps the planes; the left
// half keeps what lies left of the view's centre line, the top strip what
// lies above it.
TEST_F(WorldCull, TheFrustumNarrowsToAScreenRectangle) {
    const CWFrustum f(C3Vector(0.0f, 0.0f, 0.0f), C3Vector(10.0f, 0.0f, 0.0f), C3Vector(0.0f, 0.0f, 1.0f), 90.0f, 1.0f,
                      1.0f, 100.0f);
    C3Vector corners[8];
    for (uint32_t i = 0; i < 8; ++i) {
        corners[i] = f.Corner(i);
    }
    CWorldScene::frustumIndex = 0;
    ASSERT_TRUE(CWorldScene::FrustumPush());
    CWorldScene::FrustumSet(corners, CRect(0.0f, 0.0f, 1.0f, 1.0f));
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(CWorldScene::Frustum().planes[i].d, f.planes[i].d, 1e-3f) << i;
        EXPECT_NEAR(CWorldScene::Frustum().planes[i].n.x, f.planes[i].n.x, 1e-5f) << i;
        EXPECT_NEAR(CWorldScene::Frustum().planes[i].n.y, f.planes[i].n.y, 1e-5f) << i;
        EXPECT_NEAR(CWorldScene::Frustum().planes[i].n.z, f.planes[i].n.z, 1e-5f) << i;
    }
    // Looking along +x with z up, the left of the view is +y; at x = 50 the
    // view reaches 31 to each side.
    const struct {
        const char* what;
        CRect rect;  // miny, minx, maxy, maxx
        C3Vector kept, culled;
    } rows[] = {
        {"left half", CRect(0.0f, 0.0f, 1.0f, 0.5f), C3Vector(50.0f, 20.0f, 0.0f), C3Vector(50.0f, -20.0f, 0.0f)},
        {"right half", CRect(0.0f, 0.5f, 1.0f, 1.0f), C3Vector(50.0f, -20.0f, 0.0f), C3Vector(50.0f, 20.0f, 0.0f)},
        {"top strip", CRect(0.75f, 0.0f, 1.0f, 1.0f), C3Vector(50.0f, 0.0f, 25.0f), C3Vector(50.0f, 0.0f, 0.0f)},
        {"bottom left corner", CRect(0.0f, 0.0f, 0.25f, 0.25f), C3Vector(50.0f, 25.0f, -25.0f),
         C3Vector(50.0f, 25.0f, 25.0f)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        CWorldScene::FrustumSet(corners, r.rect);
        uint32_t mask = 0;
        CWorldScene::Frustum().Cull(r.kept, mask);
        EXPECT_EQ(mask, 0u);
        CWorldScene::Frustum().Cull(r.culled, mask);
        EXPECT_NE(mask, 0u);
        EXPECT_TRUE(CWorldScene::FrustumCull(CAaBox(r.culled - C3Vector(0.5f), r.culled + C3Vector(0.5f))));
        EXPECT_FALSE(CWorldScene::FrustumCull(CAaBox(r.kept - C3Vector(0.5f), r.kept + C3Vector(0.5f))));
    }
    ASSERT_TRUE(CWorldScene::FrustumPop());
}
