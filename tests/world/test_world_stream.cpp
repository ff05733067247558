// Streaming along a scripted camera path over the fixture map: every chunk
// of the chunk rectangle exists after its frame, the guard band's margin
// fills within the per-frame budget over the next frames, nothing outside
// the guard band stays loaded, a jump purges, and an unload leaves no
// record in the pools.

#include <cmath>

#include "WorldFixture.h"
#include "map/CMapObj.h"

using namespace world_test;

namespace {

class WorldStream : public WorldSuite {
protected:
    // Whether every existing chunk of rectangle r is loaded.
    static bool AllLoaded(const CiRect& r) {
        for (int32_t row = r.miny; row <= r.maxy; ++row) {
            for (int32_t col = r.minx; col <= r.maxx; ++col) {
                if (row > 31 || col > 31) {
                    continue;  // beyond the fixture's 2 x 2 tiles
                }
                CMapArea* area = CMap::areaTable[(row >> 4) * 64 + (col >> 4)];
                if (area == nullptr || area->chunkTable[(row & 15) * 16 + (col & 15)] == nullptr) {
                    return false;
                }
            }
        }
        return true;
    }
    // Whether a chunk outside rectangle r is loaded.
    static bool AnyOutside(const CiRect& r) {
        for (CMapChunk* c = CMap::chunkList.Head(); c; c = CMap::chunkList.Next(c)) {
            int32_t row = int32_t(c->gChunkY), col = int32_t(c->gChunkX);
            if (row < r.miny || row > r.maxy || col < r.minx || col > r.maxx) {
                return true;
            }
        }
        return false;
    }
};

}  // namespace

TEST_F(WorldStream, ScriptedCameraStreamsAndPurgesAroundTheTarget) {
    C3Vector start(17040.0f, 17040.0f, 60.0f);
    ASSERT_TRUE(CWorld::LoadMap("Fixture", 1, start, nullptr));
    EXPECT_TRUE(AllLoaded(CWorld::chunkRect));
    EXPECT_TRUE(DayNightIsInitialized());

    uint32_t now = 0xFFFFF000u;  // the millisecond clock wraps during the flight
    uint32_t frames = 0;
    for (float d = 0.0f; d <= 1000.0f; d += 12.5f, ++frames) {
        C3Vector eye(17040.0f - d, 17040.0f - 0.6f * d, 60.0f);
        C3Vector target = eye + C3Vector(-30.0f, -18.0f, -20.0f);
        Frame(eye, target, 1.0f / 30.0f, now);
        now += 33;
        SCOPED_TRACE(testing::Message() << "frame " << frames);
        ASSERT_TRUE(AllLoaded(CWorld::chunkRect));
        ASSERT_FALSE(AnyOutside(CWorld::gbChunkRect));
        EXPECT_EQ(CWorld::prepareAll, 0);
    }
    // Holding still, the guard band's margin fills within a few frames.
    C3Vector eye(16200.0f, 16500.0f, 60.0f);
    C3Vector target = eye + C3Vector(-30.0f, -18.0f, -20.0f);
    for (int i = 0; i < 400 && !AllLoaded(CWorld::gbChunkRect); ++i) {
        Frame(eye, target, 1.0f / 30.0f, now += 33);
    }
    EXPECT_TRUE(AllLoaded(CWorld::gbChunkRect));

    // A jump beyond the guard band purges everything first.
    uint32_t before = CMap::chunkHeap.InUse();
    EXPECT_GT(before, 0u);
    C3Vector far(17050.0f, 16100.0f, 60.0f);
    Frame(far, far + C3Vector(-1.0f, 0.0f, -0.5f), 1.0f / 30.0f, now += 33);
    EXPECT_EQ(CWorld::prepareAll, 1);
    EXPECT_TRUE(AllLoaded(CWorld::chunkRect));
    EXPECT_FALSE(AnyOutside(CWorld::gbChunkRect));

    CWorld::UnloadMap();
    AsyncFileReadWaitAll();
    EXPECT_FALSE(DayNightIsInitialized());  // the day and night go with their map
    EXPECT_EQ(CMap::areaHeap.InUse(), 0u);
    EXPECT_EQ(CMap::chunkHeap.InUse(), 0u);
    EXPECT_EQ(CMap::chunkLiquidHeap.InUse(), 0u);
    EXPECT_EQ(CMap::baseObjLinkHeap.InUse(), 0u);
    EXPECT_EQ(CMap::counts[3], 0u);
}

// A map load and a preload at a new place, as a teleport does: the new
// area is worked out first and its rectangle becomes the old one as well,
// and the new place's chunks are loaded when it returns, without a frame.
TEST_F(WorldStream, PreloadMovesBothRectanglesAndLoadsTheNewPlace) {
    auto same = [](const CiRect& a, const CiRect& b) {
        return a.minx == b.minx && a.miny == b.miny && a.maxx == b.maxx && a.maxy == b.maxy;
    };
    C3Vector start(17040.0f, 17040.0f, 60.0f);
    CWorld::gbChunkRect = CiRect();
    CWorld::gbChunkRectOld = CiRect();
    ASSERT_TRUE(CWorld::LoadMap("Fixture", 1, start, nullptr));
    EXPECT_TRUE(same(CWorld::gbChunkRectOld, CWorld::gbChunkRect));
    EXPECT_FALSE(same(CWorld::gbChunkRect, CiRect()));
    Frame(start, start + C3Vector(-30.0f, -18.0f, -20.0f), 1.0f / 30.0f, 1000);
    const CiRect before = CWorld::gbChunkRect;
    const C3Vector away(16200.0f, 16500.0f, 60.0f);
    ASSERT_TRUE(CWorld::Preload(away));
    EXPECT_FALSE(same(CWorld::gbChunkRect, before));
    EXPECT_TRUE(same(CWorld::gbChunkRectOld, CWorld::gbChunkRect));
    EXPECT_TRUE(AllLoaded(CWorld::chunkRect));
    CWorld::UnloadMap();
    AsyncFileReadWaitAll();
}

// A preload that purges the building's tile lets its map object go at
// once: the cache keeps nothing that no placement references.
TEST_F(WorldStream, PreloadAwayFromTheBuildingEmptiesTheMapObjectCache) {
    const C3Vector hall(16150.0f, 16990.0f, 60.0f);  // the building of the fixture map
    ASSERT_TRUE(CWorld::LoadMap("Fixture", 1, hall, nullptr));
    Frame(hall, hall + C3Vector(-30.0f, -18.0f, -20.0f), 1.0f / 30.0f, 1000);
    ASSERT_GT(CMapObj::CacheCount(), 0u);
    ASSERT_TRUE(CWorld::Preload(C3Vector(17040.0f, 16100.0f, 60.0f)));
    EXPECT_EQ(CMapObj::CacheCount(), 0u);
    CWorld::UnloadMap();
    AsyncFileReadWaitAll();
}

// The area of interest at the map's corner and off the map: rectangles stay
// clamped and hold chunkAoiSize chunks on the far side.
TEST_F(WorldStream, AreaOfInterestIsClampedAtAndBeyondTheMapEdge) {
    struct Case {
        C3Vector center;
        CiRect chunkRect;
    } cases[] = {
        {C3Vector(17066.666f, 17066.666f, 0.0f), CiRect(0, 0, 11, 11)},
        {C3Vector(99999.0f, 1.0e30f, 0.0f), CiRect(0, 0, 11, 11)},
        {C3Vector(-99999.0f, -99999.0f, 0.0f), CiRect(1012, 1012, 1023, 1023)},
        {C3Vector(0.0f, 0.0f, 0.0f), CiRect(500, 500, 522, 522)},  // 0.03 x 17066.666 lies below 512
    };
    for (const Case& c : cases) {
        C3Vector p = c.center;
        CWorld::ClampToMap(p);
        CWorld::PrepareAreaOfInterest(p);
        EXPECT_EQ(CWorld::chunkRect.miny, c.chunkRect.miny);
        EXPECT_EQ(CWorld::chunkRect.minx, c.chunkRect.minx);
        EXPECT_EQ(CWorld::chunkRect.maxy, c.chunkRect.maxy);
        EXPECT_EQ(CWorld::chunkRect.maxx, c.chunkRect.maxx);
    }
    // The guard band is two chunks wider than the chunk rectangle, and at
    // least eight chunks on each side of the centre chunk (511, 511).
    const int32_t aoi[2] = {CWorld::chunkAoiSize[0], CWorld::chunkAoiSize[1]};
    struct Band {
        int32_t aoi, from, to;
    } bands[] = {{11, 511 - 13, 511 + 13}, {3, 511 - 8, 511 + 8}, {7, 511 - 9, 511 + 9}};
    for (const Band& b : bands) {
        CWorld::chunkAoiSize[0] = CWorld::chunkAoiSize[1] = b.aoi;
        CWorld::PrepareAreaOfInterest(C3Vector(0.0f, 0.0f, 0.0f));
        EXPECT_EQ(CWorld::chunkRect.miny, 511 - b.aoi) << b.aoi;
        EXPECT_EQ(CWorld::gbChunkRect.miny, b.from) << b.aoi;
        EXPECT_EQ(CWorld::gbChunkRect.minx, b.from) << b.aoi;
        EXPECT_EQ(CWorld::gbChunkRect.maxy, b.to) << b.aoi;
        EXPECT_EQ(CWorld::gbChunkRect.maxx, b.to) << b.aoi;
    }
    CWorld::chunkAoiSize[0] = aoi[0];
    CWorld::chunkAoiSize[1] = aoi[1];
    CWorld::SetUpdateTime(0.0125f, 1000);
    EXPECT_EQ(CWorld::tickTimeMs, 12);

    // The world squares: the far clip around the centre, and that widened
    // by one chunk (33.333332) on every side.
    const float farClip = CWorld::farClip;
    CWorld::farClip = 350.0f;
    CWorld::PrepareAreaOfInterest(C3Vector(0.0f, 0.0f, 0.0f));
    CWorld::farClip = farClip;
    const CRect& a = CWorld::chunkBounds;
    EXPECT_FLOAT_EQ(a.miny, -350.0f);
    EXPECT_FLOAT_EQ(a.minx, -350.0f);
    EXPECT_FLOAT_EQ(a.maxy, 350.0f);
    EXPECT_FLOAT_EQ(a.maxx, 350.0f);
    const CRect& g = CWorld::gbChunkBounds;
    EXPECT_FLOAT_EQ(g.miny, -350.0f - 33.333332f);
    EXPECT_FLOAT_EQ(g.minx, -350.0f - 33.333332f);
    EXPECT_FLOAT_EQ(g.maxy, 350.0f + 33.333332f);
    EXPECT_FLOAT_EQ(g.maxx, 350.0f + 33.333332f);
    // Y first, as in every rectangle of the map.
    CWorld::farClip = 350.0f;
    CWorld::PrepareAreaOfInterest(C3Vector(100.0f, 200.0f, 0.0f));
    CWorld::farClip = farClip;
    EXPECT_FLOAT_EQ(CWorld::chunkBounds.miny, 200.0f - 350.0f);
    EXPECT_FLOAT_EQ(CWorld::chunkBounds.maxx, 100.0f + 350.0f);
    EXPECT_FLOAT_EQ(CWorld::gbChunkBounds.minx, 100.0f - 350.0f - 33.333332f);
}

// The purge flag asks for a guard band that shares a strictly positive
// overlap with the last one: a jump that leaves a single shared row purges
// everything, one that leaves two does not.
TEST_F(WorldStream, AGuardBandSharingOneRowWithTheLastPurgesEverything) {
    ASSERT_EQ(CWorld::chunkAoiSize[1], 11);  // a guard band of 13 rows on either side
    const float kChunk = 100.0f / 3.0f;
    auto rowCentre = [&](int32_t row) {
        const float x = 17066.666f - kChunk * (float(row) + 0.5f);
        return C3Vector(x, 16500.0f, 40.0f);
    };
    struct Case {
        int32_t to;
        int32_t prepareAll;
    } cases[] = {{38, 0}, {39, 1}, {13, 0}};
    for (const Case& c : cases) {
        const C3Vector from = rowCentre(13), to = rowCentre(c.to);
        CWorld::Update(from, from, from);
        ASSERT_EQ(CWorld::gbChunkRect.maxy, 26);
        CWorld::Update(to, to, to);
        EXPECT_EQ(CWorld::prepareAll, c.prepareAll) << "to row " << c.to;
    }
}

// Flowing textures scroll by each frame's time: an offset that rises
// starts again at 0 when it reaches 64, one that falls goes on falling.
TEST_F(WorldStream, TextureScrollFollowsTheFrameTime) {
    for (C4Vector& v : MapWorldParams().texVect) {
        v = C4Vector(0.0f, 0.0f, 0.0f, 1.0f);
    }
    auto frames = [](int count) {
        for (int i = 0; i < count; ++i) {
            CWorld::SetUpdateTime(0.25f, uint32_t(i * 250));
            CWorld::Update(C3Vector(17000.0f, 17000.0f, 50.0f), C3Vector(16990.0f, 16990.0f, 45.0f),
                           C3Vector(16990.0f, 16990.0f, 45.0f));
        }
    };
    const C4Vector* v = MapWorldParams().texVect;
    frames(100);  // 25 s
    EXPECT_FLOAT_EQ(v[4].x, 25.0f);   // +1 a second
    EXPECT_FLOAT_EQ(v[0].x, -25.0f);  // -1 a second
    EXPECT_FLOAT_EQ(v[2].y, 25.0f);
    EXPECT_FLOAT_EQ(v[5].y, -25.0f);
    EXPECT_FLOAT_EQ(v[2].x, 0.0f);  // no speed
    frames(155);  // 63.75 s
    EXPECT_FLOAT_EQ(v[4].x, 63.75f);
    frames(1);  // 64 s: it restarts
    EXPECT_FLOAT_EQ(v[4].x, 0.0f);
    EXPECT_FLOAT_EQ(v[3].y, 0.0f);
    EXPECT_FLOAT_EQ(v[0].x, -64.0f);  // no wrap downward
    frames(4);
    EXPECT_FLOAT_EQ(v[4].x, 1.0f);
    EXPECT_FLOAT_EQ(v[0].x, -65.0f);
}
