// The map's queries over the fixture terrain with the fixture building
// placed on it (turned and partly sunk into the slope), each against a
// brute-force loop over the same triangles: facets in boxes and frusta,
// chunk-liquid triangles and facets, the nearest facet along a segment,
// segment hits, the floor below for linking, liquid status and liquid
// sounds, map-object liquid, the map object under the viewer, and game
// objects answering through the collision handler.

#include <cfloat>
#include <cmath>
#include <random>

#include "map/MapEntity.h"
#include "map/MapObjDef.h"
#include "map/MapQuery.h"
#include "archive/FileLayer.h"
#include "gx/GxLeaks.h"
#include "map/TerrainFixture.h"
#include "tests/map/MapObjFiles.h"

using namespace terrain_test;
using namespace NVeltrax;

namespace {

// World x and y run against the file's axes and the map's rows and columns: an offset from the
// map's edge is kCentre minus the world coordinate. For kBuilding, x gives 266.67 yards (cell row
// 64 at 0.24 cells per yard) and y gives 256.67 (cell column 61), so the building stands near the
// corner where the counts begin.
constexpr float kCentre = 17066.666f;
const C3Vector kBuilding(16800.0f, 16810.0f, 18.9f);

// The common form in which the brute-force loops see terrain and building, with the points in
// world space. The polygon flags mean something only when building is set, and the cell fields
// only when it is not; the other side keeps zeros. The order of p matters, because facets are
// matched vertex by vertex.
struct Tri {
    C3Vector p[3];
    bool building;
    uint32_t polyFlags;
    int32_t cellRow = 0, cellCol = 0;  // terrain: the cell of the triangle
};

// The map and the placed building are set up once and shared by the tests of this suite. A test
// that changes something shared, such as the building's flags, the model functions or the
// collision handler, has to put it back before it ends.
class MapQueryTest : public TerrainSuite {
protected:
    static void SetUpTestSuite() {
        TerrainSuite::SetUpTestSuite();
        CMap::Initialize();
        // The point is 533.33 yards in from the map's edge on both axes, which is chunk 16 (533.33
        // x 0.24 / 8). Tests that walk chunk rows and columns 0 to 31 rely on those chunks being
        // loaded, and the liquid sound test reads them without a null check.
        SetAreaOfInterest(16533.333f, 16533.333f, 16);
        ASSERT_TRUE(CMap::Load("Fixture", 0));
        mapobjtest::Install(WmoFixtureBuilding(), kWmoFixtureName);
        // A tile record: file axes a = centre - y, b = z, c = centre - x;
        // turned 30 degrees (plus the half turn of the file convention).
        uint8_t record[64] = {};
        // Writes a float at a byte offset of the raw record; memcpy keeps this free of alignment
        // and aliasing trouble. Offsets 8 to 16 take the position, 24 the turn, 32 to 40 the low
        // corner of the bounds and 44 to 52 the high corner, 40 yards to either side of the
        // position.
        auto f32 = [&](uint32_t at, float v) { std::memcpy(record + at, &v, 4); };
        uint32_t id = 4242;
        std::memcpy(record + 4, &id, 4);
        f32(8, kCentre - kBuilding.y);
        f32(12, kBuilding.z);
        f32(16, kCentre - kBuilding.x);
        f32(24, 30.0f);
        f32(32, kCentre - kBuilding.y - 40.0f);
        f32(36, kBuilding.z - 40.0f);
        f32(40, kCentre - kBuilding.x - 40.0f);
        f32(44, kCentre - kBuilding.y + 40.0f);
        f32(48, kBuilding.z + 40.0f);
        f32(52, kCentre - kBuilding.x + 40.0f);
        // The vector is the same centre the record's coordinates were measured from, so the
        // placement comes out at kBuilding in world space. The files must already be installed
        // under this name.
        s_def = CMapObjDef::Create(kWmoFixtureName, record, C3Vector(kCentre, kCentre, 0.0f));
        ++s_def->refCount;  // held as a chunk would hold it
        CAaBox all(C3Vector(16000.0f, 16000.0f, -1000.0f), C3Vector(17066.0f, 17066.0f, 1000.0f));
        CMapObjDef::UpdateAll(all, all);
        CMapObjDef::UpdateAll(all, all);
    }
    static void TearDownTestSuite() {
        // Gives back the count taken in the set-up, so that the placement can be purged. The order
        // runs from user to used: the placement points at its map object, so it goes before the
        // object cache is cleared, and both go before the map is unloaded and destroyed.
        --s_def->refCount;
        CMapObjDef::Purge(s_def);
        CMapObj::ClearCache(0);
        CMap::Unload();
        CMap::Destroy();
        TerrainSuite::TearDownTestSuite();
        QFileClearHash();  // the file layer's name table lives until the program ends
    }

    // Every triangle of the loaded terrain and of the placed building.
    static std::vector<Tri> AllTris() {
        std::vector<Tri> out;
        // Rows and columns count chunks over the whole map, 64 tiles of 16 chunks a side. The
        // upper bits pick the tile and the lower four the chunk in it: row 35 is chunk row 3 of
        // tile row 2. Tiles and chunks that are not loaded are null and add nothing.
        for (int32_t row = 0; row < 1024; ++row) {
            for (int32_t col = 0; col < 1024; ++col) {
                CMapArea* area = CMap::areaTable[(row >> 4) * 64 + (col >> 4)];
                CMapChunk* chunk = area ? area->chunkTable[(row & 15) * 16 + (col & 15)] : nullptr;
                if (!chunk) {
                    continue;
                }
                for (uint32_t r = 0; r < 8; ++r) {
                    for (uint32_t c = 0; c < 8; ++c) {
                        // The hole mask has one bit for a block of two by two cells. Cell row 5,
                        // column 2 gives bit 2 * 4 + 1 = 9, which also covers row 4 and column 3.
                        if (chunk->holes & (1u << (((r >> 1) & 3) * 4 + ((c >> 1) & 3)))) {
                            continue;
                        }
                        // Chunk vertices come in strides of 17, nine corners and then eight cell
                        // centres. For r = 2, c = 3 the base is 37: corners 37, 38, 54 and 55,
                        // centre 46. The four triangles fan around the centre (offset 9), and
                        // their vertex order must stay as it is, since the tests compare facets
                        // with them vertex by vertex.
                        uint32_t b = 17 * r + c;
                        const uint32_t t[4][3] = {{17, 9, 0}, {9, 1, 0}, {9, 17, 18}, {9, 18, 1}};
                        for (const auto& k : t) {
                            Tri tri{{chunk->vertices[b + k[0]] + chunk->chunkPos,
                                     chunk->vertices[b + k[1]] + chunk->chunkPos,
                                     chunk->vertices[b + k[2]] + chunk->chunkPos},
                                    false,
                                    0};
                            // Cells are numbered across the whole map, so chunk row 8 with r = 3
                            // is cell row 67. The tests use this to keep to the cells that lie
                            // under a box or frustum.
                            tri.cellRow = row * 8 + int32_t(r);
                            tri.cellCol = col * 8 + int32_t(c);
                            out.push_back(tri);
                        }
                    }
                }
            }
        }
        CMapObj* obj = s_def->mapObj;
        for (uint32_t g = 0; g < obj->GroupCount(); ++g) {
            const CMapObjGroup* group = obj->GetGroup(g, 0);
            for (uint32_t f = 0; f < group->polyList.size(); ++f) {
                // Building faces have three indices each, so face f starts at 3 * f. The points
                // are taken to world space with the placement's matrix and the flags are kept, so
                // that a caller can choose the face classes later.
                Tri tri{{}, true, group->polyList[f].flags};
                for (int k = 0; k < 3; ++k) {
                    tri.p[k] = group->vertices[group->indices[3 * f + k]] * s_def->mat;
                }
                out.push_back(tri);
            }
        }
        return out;
    }

    static CMapObjDef* s_def;
};

CMapObjDef* MapQueryTest::s_def = nullptr;

// Returns the nearest hit as a fraction of the segment, 1 when there is none, and writes the
// normal only on a hit. A hit 5 yards along a 20-yard segment gives 0.25. The mask names the faces
// to leave out: a building face with any of its bits is skipped, while terrain is tested whatever
// the mask. The segment must have a length, as its direction is divided by it.
float Brute(const std::vector<Tri>& tris, const C3Segment& seg, uint32_t mask, C3Vector* normal) {
    float best = 1.0f;
    C3Vector d = seg.Direction();
    float len = d.Mag();
    C3Ray ray(seg.start, d / len);
    for (const Tri& t : tris) {
        if (t.building && (t.polyFlags & mask)) {
            continue;
        }
        // The cross product's length is twice the triangle's area. A triangle shrunk to a line or
        // a point has no usable normal, so it must not reach the plane set-up.
        if (C3Vector::Cross(t.p[1] - t.p[0], t.p[2] - t.p[0]).Mag() <= 1e-6f) {
            continue;
        }
        CFacet f;
        f.Set(t.p[0], t.p[1], t.p[2]);
        float e;
        // The ray has a unit direction and no end, so e is in yards. The test for e >= 0 drops
        // hits behind the start, and comparing e / len with best, which begins at 1, drops those
        // at or past the end. This is why a result of exactly 1 can stand for no hit.
        if (Intersect(ray, f, &e, nullptr, 0.01f) && e >= 0.0f && e / len < best) {
            best = e / len;
            *normal = f.plane.n;
        }
    }
    return best;
}

}  // namespace

TEST_F(MapQueryTest, BuildingIsPlacedWithItsGroups) {
    ASSERT_TRUE(s_def->mapObj->IsAllLoaded());
    EXPECT_NE(s_def->GetDefGroup(0), nullptr);
    EXPECT_NE(s_def->GetDefGroup(2), nullptr);
    EXPECT_EQ(CMapObjDef::Find(4242), s_def);
    // The record shared by unique id.
    uint8_t record[64] = {};
    uint32_t id = 4242;
    std::memcpy(record + 4, &id, 4);
    // Only the id is filled in, and the position and the offset are zero, so getting the same
    // pointer back shows that the existing placement was found and no second one was made from
    // these values.
    EXPECT_EQ(CMapObjDef::Create(kWmoFixtureName, record, C3Vector()), s_def);
}

TEST_F(MapQueryTest, SegmentsMatchTheBruteForceLoop) {
    const std::vector<Tri> tris = AllTris();
    std::mt19937 rng(21);
    std::uniform_real_distribution<float> off(-30.0f, 30.0f), h(-5.0f, 12.0f);
    int buildingHits = 0;
    C3Segment floorSeg;
    float floorT = 1.0f;
    for (int i = 0; i < 200; ++i) {
        C3Vector a = kBuilding + C3Vector(off(rng), off(rng), h(rng));
        // Every third segment drops straight down for 20 yards, so that floors and the ground
        // below them are crossed often; the others join two random points around the building. One
        // of the vertical ones is kept as floorSeg for the checks after the loop.
        C3Vector b = (i % 3 == 0) ? a - C3Vector(0.0f, 0.0f, 20.0f) : kBuilding + C3Vector(off(rng), off(rng), h(rng));
        C3Segment seg(a, b);
        C3Vector normal;
        float expect = Brute(tris, seg, MapObjPolyMask(0x111), &normal);

        float t = 1.0f;
        C4Plane plane;
        bool hit = CMapQuery::GetFacet(seg, t, plane, 0x111);
        EXPECT_EQ(hit, expect < 1.0f) << "segment " << i;
        EXPECT_NEAR(t, expect, 2e-4f) << "segment " << i;
        if (hit) {
            // The absolute value accepts a plane facing either way: only the line of the normal
            // has to agree with the loop's triangle.
            EXPECT_NEAR(std::fabs(C3Vector::Dot(plane.n, normal)), 1.0f, 1e-3f) << "segment " << i;
            C3Vector at = seg.Point(t);
            EXPECT_NEAR(plane.DistSigned(at), 0.0f, 2e-2f);
        }

        float f = 1.0f;
        C3Vector ip;
        bool vhit = CMapQuery::VectorIntersect(a, b, &ip, &f, 0x111);
        EXPECT_EQ(vhit, expect < 1.0f) << "segment " << i;
        EXPECT_NEAR(f, expect, 2e-4f) << "segment " << i;
        SMOPoly poly;
        CMapObj* obj = nullptr;
        CMapObjDef* def = nullptr;
        float fm = 1.0f;
        // Asks the building alone. Its fraction is then compared with that of the whole map and
        // with that of the ground, which flag 0x100 gives by itself.
        if (CMapQuery::VectorIntersectMapObjs(a, b, 0x111, 0, &fm, &poly, &obj, &def)) {
            ++buildingHits;
            EXPECT_EQ(def, s_def);
            float ground = 1.0f;
            C4Plane below;
            CMapQuery::GetFacet(seg, ground, below, 0x100);
            // The kept segment must meet the building first (t equals fm), with the ground at
            // least a hundredth of its length, 0.2 yards of 20, further on. Only then does
            // switching off the building's collision move the result measurably.
            if (i % 3 == 0 && buildingHits < 100 && std::fabs(t - fm) < 1e-4f && ground > fm + 0.01f) {
                // The counter doubles as a marker: adding 100 makes the condition above fail from
                // then on, so a later segment can't replace the kept one. With the 100 added, 11
                // counted hits are enough to pass the check for more than 110.
                buildingHits += 100;  // the first vertical one through a floor above the ground
                floorSeg = seg;
                floorT = fm;
            }
        }
    }
    EXPECT_GT(buildingHits, 110);

    // A building whose collision is off is passed through to what lies
    // beyond it; a segment shorter than a hundredth of a yard meets nothing.
    float t = 1.0f, beyond = 1.0f;
    C4Plane plane;
    // The ground alone, with its result kept as a bool because the segment may also end before it
    // reaches any. The query with the building's collision off must give the same answer and the
    // very same fraction.
    const bool ground = CMapQuery::GetFacet(floorSeg, beyond, plane, 0x100);
    s_def->flags |= CMapBaseObj::Flag_NoCollision;
    EXPECT_EQ(CMapQuery::GetFacet(floorSeg, t, plane, 0x111), ground);
    // The placement is shared by the suite, and the checks below need the floor to be solid again.
    s_def->flags &= ~uint32_t(CMapBaseObj::Flag_NoCollision);
    EXPECT_EQ(t, beyond);
    EXPECT_NE(t, floorT);
    const C3Vector at = floorSeg.Point(floorT);
    // A step of 0.004 yards along the segment. One step to either side of the floor makes a
    // segment of 0.008 yards, under the limit of 0.01, which must miss although it crosses the
    // face. Five steps to either side make 0.04 yards, which must hit.
    const C3Vector step = floorSeg.Direction() * (0.004f / floorSeg.Direction().Mag());
    t = 1.0f;
    EXPECT_FALSE(CMapQuery::GetFacet(C3Segment(at - step, at + step), t, plane, 0x111));
    EXPECT_EQ(t, 1.0f);
    t = 1.0f;
    EXPECT_TRUE(CMapQuery::GetFacet(C3Segment(at - step * 5.0f, at + step * 5.0f), t, plane, 0x111));
}

TEST_F(MapQueryTest, BoxFacetsMatchTheBruteForceLoop) {
    const std::vector<Tri> tris = AllTris();
    std::mt19937 rng(8);
    std::uniform_real_distribution<float> off(-25.0f, 25.0f), size(0.5f, 6.0f);
    for (int i = 0; i < 60; ++i) {
        // The height is spread over 5 yards up and down, against 25 on the ground, so that the
        // boxes stay near the slope and the building.
        C3Vector lo = kBuilding + C3Vector(off(rng), off(rng), off(rng) * 0.2f);
        CAaBox box(lo, lo + C3Vector(size(rng), size(rng), size(rng)));
        CWFacetData facets;
        ASSERT_TRUE(CMapQuery::GetFacets(box, &facets, 0x111, nullptr)) << "box " << i;
        // The two arrays run side by side: entry k of guids names the owner of facet k.
        ASSERT_EQ(facets.guids.Count(), facets.facets.Count());
        // Every facet is one of the triangles, with a unit normal; the
        // building's facets come first.
        uint32_t n = facets.facets.Count();
        bool terrainSeen = false;
        uint32_t buildingFacets = 0;
        for (uint32_t k = 0; k < n; ++k) {
            const CFacet& fc = facets.facets[k];
            EXPECT_NEAR(fc.plane.n.Mag(), 1.0f, 1e-4f);
            int found = -1;
            // The match compares the three vertices in order, so a facet with the right corners
            // but another starting vertex would count as not found.
            for (const Tri& t : tris) {
                if ((t.p[0] - fc.vertices[0]).Mag() < 1e-3f && (t.p[1] - fc.vertices[1]).Mag() < 1e-3f &&
                    (t.p[2] - fc.vertices[2]).Mag() < 1e-3f) {
                    found = t.building ? 1 : 0;
                    break;
                }
            }
            ASSERT_NE(found, -1) << "box " << i << " facet " << k;
            if (found == 0) {
                terrainSeen = true;
            }
            if (found == 1) {
                ++buildingFacets;
                EXPECT_FALSE(terrainSeen) << "building facets come first";
            }
        }
        // Building: the faces of its classes that the box, taken into the
        // building's frame, does not reject.
        C3Vector c = box.Center();
        CAaBox turned;
        // The matrix here has no translation, so the box is turned about its own centre and the
        // centre is moved separately. The result is the upright box around the turned one and
        // therefore larger: a half width of 1 yard turned by 30 degrees becomes 0.866 + 0.5 =
        // 1.366. Faces that touch only this larger box are expected too.
        CWorldMath::TransformAABox(C33Matrix(s_def->invMat), CAaBox(box.b - c, box.t - c), turned);
        C3Vector lc = c * s_def->invMat;
        CAaBox local(turned.b + lc, turned.t + lc);
        uint32_t expectBuilding = 0;
        CMapObj* obj = s_def->mapObj;
        for (uint32_t g = 0; g < obj->GroupCount(); ++g) {
            const CAaBox& gb = obj->groupInfo[g].bounds;
            if (!gb.Overlaps(local)) {
                continue;
            }
            const CMapObjGroup* group = obj->GetGroup(g, 0);
            for (uint32_t f = 0; f < group->polyList.size(); ++f) {
                // The mask holds the classes to reject, so a face with any of its bits is not
                // expected.
                if (group->polyList[f].flags & MapObjPolyMask(0x111)) {
                    continue;
                }
                bool out = false;
                // A face is out only when its three vertices lie strictly beyond the same side on
                // one axis. A large face that passes a corner of the box without touching it
                // therefore still counts, and so does one that just touches a side.
                for (uint32_t a = 0; a < 3 && !out; ++a) {
                    int above = 0, below = 0;
                    for (int k = 0; k < 3; ++k) {
                        float v = group->vertices[group->indices[3 * f + k]][a];
                        above += v > local.t[a];
                        below += v < local.b[a];
                    }
                    out = above == 3 || below == 3;
                }
                expectBuilding += !out;
            }
        }
        EXPECT_EQ(buildingFacets, expectBuilding) << "box " << i;
        // Terrain: every non-hole triangle whose vertices are not all
        // beyond one face of the box (with the margin) is present.
        // The cells under the box: rows from x, columns from y, each bound
        // the nearest integer of 0.24 x (centre - bound) - 0.5.
        auto cell = [](float m) { return int32_t(std::lrint(m * 0.24f - 0.5f)); };
        // Rows grow as x falls, so the box's top gives the lowest row. With x from 16802 to 16805
        // the top gives 261.67 * 0.24 - 0.5 = 62.3, row 62, and the bottom gives 63.02, row 63.
        const int32_t minRow = cell(kCentre - box.t.x), maxRow = cell(kCentre - box.b.x);
        const int32_t minCol = cell(kCentre - box.t.y), maxCol = cell(kCentre - box.b.y);
        uint32_t expectTerrain = 0;
        for (const Tri& t : tris) {
            if (t.building) {
                continue;
            }
            // The cell test can't be dropped in favour of the box test below: the margin there
            // would let in triangles from a neighbouring cell that lies a hair outside the box but
            // is not under it.
            if (t.cellRow < minRow || t.cellRow > maxRow || t.cellCol < minCol || t.cellCol > maxCol) {
                continue;
            }
            bool out = false;
            for (int a = 0; a < 3 && !out; ++a) {
                int above = 0, below = 0;
                for (int k = 0; k < 3; ++k) {
                    float c = t.p[k][uint32_t(a)];
                    // The margin widens the box. With the top at 10, a vertex at 10.01 gives
                    // 0.0094 and is still in, while one at 10.03 gives -0.0106 and is beyond.
                    above += box.t[uint32_t(a)] - c + 0.019444445f < 0.0f;
                    below += c - box.b[uint32_t(a)] + 0.019444445f < 0.0f;
                }
                out = above == 3 || below == 3;
            }
            expectTerrain += !out;
        }
        uint32_t terrainFacets = 0;
        for (uint32_t k = 0; k < n; ++k) {
            for (const Tri& t : tris) {
                // The first two vertices are enough to name a terrain triangle. One of them is the
                // cell's centre, and the pairs (17, 9), (9, 1), (9, 17) and (9, 18) differ within
                // a cell. The break counts a facet once.
                if (!t.building && (t.p[0] - facets.facets[k].vertices[0]).Mag() < 1e-3f &&
                    (t.p[1] - facets.facets[k].vertices[1]).Mag() < 1e-3f) {
                    ++terrainFacets;
                    break;
                }
            }
        }
        EXPECT_EQ(terrainFacets, expectTerrain) << "box " << i;
    }
}

TEST_F(MapQueryTest, ViewerLocationAndLiquidStatus) {
    // The points are given in the building's own coordinates and taken to the world through its
    // matrix, so the table does not depend on where the building stands or how it is turned. The
    // group is compared only for points inside; 0xFFFF just fills the place for the others.
    struct Case {
        const char* what;
        C3Vector local;  // in the building's coordinates
        bool inside;
        uint32_t group;
        int liquid;
    };
    const Case cases[] = {
        {"hall", C3Vector(5, 5, 1.5f), true, 1, 0},
        {"side room, over the pool", C3Vector(12, 2, 0.3f), true, 2, 1},
        {"side room, dry tile", C3Vector(12, 7, 1.5f), true, 2, 0},
        {"porch", C3Vector(-6, 5, 1.5f), false, 0xFFFF, 0},
        {"above the roof", C3Vector(5, 5, 8.0f), false, 0xFFFF, 0},
        {"far outside", C3Vector(-40, -30, 3.0f), false, 0xFFFF, 0},
    };
    for (const Case& c : cases) {
        C3Vector p = c.local * s_def->mat;
        float t = 1.0f;
        CMapObjDef* def = nullptr;
        uint32_t groups[2];
        bool in = CMapQuery::LocateViewerMapObjs(p, p - C3Vector(0.0f, 0.0f, 1760.0f), t, def, groups);
        EXPECT_EQ(in, c.inside) << c.what;
        if (c.inside) {
            EXPECT_EQ(def, s_def) << c.what;
            EXPECT_EQ(groups[0], c.group) << c.what;
        }
        // 99 is no expected type, so finding 0 afterwards shows that the query wrote it.
        uint32_t type = 99;
        float level = 0.0f;
        C3Vector flow;
        EXPECT_EQ(CMapQuery::QueryLiquidStatusMapObjs(p, type, level, flow), c.liquid) << c.what;
        if (c.liquid) {
            EXPECT_EQ(type, 0u);
            // The pool's surface is at 0.5 in the building's coordinates, and the tested point at
            // 0.3 is just under it. The level comes back as a world height, hence the trip through
            // the matrix.
            EXPECT_NEAR(level, (C3Vector(12, 2, 0.5f) * s_def->mat).z, 1e-3f);
        }
    }
}

// Area id, shadow and liquid at points inside, outside and on the boundary
// of the building, against the chunk tables and the map's closed form.
TEST_F(MapQueryTest, PositionQueriesAroundTheBuilding) {
    const C3Vector local[] = {C3Vector(5, 5, 1),   C3Vector(12, 2, 0.2f), C3Vector(-6, 5, 1), C3Vector(0, 5, 1),
                              C3Vector(20, 10, 1), C3Vector(-40, -30, 1), C3Vector(60, 60, 1)};
    for (const C3Vector& l : local) {
        C3Vector p = l * s_def->mat;
        CMapChunk* chunk = CMap::GetChunk(p.x, p.y);
        ASSERT_NE(chunk, nullptr);
        EXPECT_EQ(CMapQuery::QueryAreaId(p), chunk->areaId);
        EXPECT_EQ(CMapQuery::QueryShadow(p), MapDescShadow(Desc(), p.x, p.y) ? 1 : 0) << p.x << "," << p.y;
        uint32_t type = 99, flag = 0;
        float level = 0.0f;
        C3Vector flow;
        int in = CMapQuery::QueryLiquidStatus(p, type, level, flow, flag);
        uint32_t t2 = 0;
        float l2 = 0.0f;
        C3Vector f2;
        // Asks the building alone. With no terrain liquid nearby, the full query has nothing to
        // add and must return the same.
        int inBuilding = CMapQuery::QueryLiquidStatusMapObjs(p, t2, l2, f2);
        EXPECT_EQ(in, inBuilding) << "no terrain liquid near the building";
    }
    // Without the ground-effect table no point has a ground type.
    uint32_t ground = 77;
    EXPECT_EQ(CMapQuery::QueryGroundType(kBuilding, ground), 0);
    // The query leaves its output alone when it has no answer, so a caller has to look at the
    // return value first.
    EXPECT_EQ(ground, 77u);
    // Off the map: nothing, never a stop.
    uint32_t type = 0, flag = 0;
    float level = 0.0f;
    C3Vector flow;
    EXPECT_EQ(CMapQuery::QueryAreaId(C3Vector(20000.0f, 0.0f, 0.0f)), 0u);
    EXPECT_EQ(CMapQuery::QueryShadow(C3Vector(0.0f, 20000.0f, 0.0f)), 0);
    // Filled with a value other than zero on purpose: unlike the ground type above, the flow must
    // be cleared even when the answer is no liquid.
    flow = C3Vector(1.0f, 2.0f, 3.0f);
    EXPECT_EQ(CMapQuery::QueryLiquidStatus(C3Vector(20000.0f, 0.0f, 0.0f), type, level, flow, flag), 0);
    EXPECT_EQ(flow.SquaredMag(), 0.0f);  // no stale flow
}

namespace {

// A chunk liquid's triangle: world points, their heights relative to the
// chunk and the chunk's height, and its liquid tile's cell on the map.
struct LiquidTri {
    C3Vector p[3];
    // The heights are stored as the liquid holds them. Getting them back from p by subtracting the
    // chunk's height would round, and could tip a vertex over the margin in LiquidInBox.
    float lz[3];
    float oz;
    int32_t cellRow, cellCol;
};

std::vector<LiquidTri> AllLiquidTris() {
    std::vector<LiquidTri> out;
    for (int32_t row = 0; row < 1024; ++row) {
        for (int32_t col = 0; col < 1024; ++col) {
            CMapArea* area = CMap::areaTable[(row >> 4) * 64 + (col >> 4)];
            CMapChunk* chunk = area ? area->chunkTable[(row & 15) * 16 + (col & 15)] : nullptr;
            if (!chunk) {
                continue;
            }
            // A chunk has several liquid slots, any of which may be null. The triangles of each
            // one present are added, so a cell can appear more than once.
            for (const CChunkLiquid* liquid : chunk->liquids) {
                if (!liquid) {
                    continue;
                }
                for (uint32_t r = 0; r < 8; ++r) {
                    for (uint32_t c = 0; c < 8; ++c) {
                        // The low four bits of a tile are its kind, and 15 means the tile has no
                        // liquid. Tile takes the column first and then the row.
                        if ((liquid->Tile(c, r) & 0x0F) == 15) {
                            continue;
                        }
                        // Liquid vertices have nine to a row and no cell centres, unlike the
                        // terrain's. For r = 2, c = 3 the corners are 21, 22, 30 and 31, and the
                        // tile is split into two triangles along the diagonal from 21 to 31.
                        const uint32_t v = r * 9 + c;
                        const uint32_t tri[2][3] = {{v, v + 9, v + 10}, {v, v + 10, v + 1}};
                        for (const auto& k : tri) {
                            LiquidTri t{};
                            for (int i = 0; i < 3; ++i) {
                                t.p[i] = liquid->localVerts[k[i]] + chunk->chunkPos;
                                t.lz[i] = liquid->localVerts[k[i]].z;
                            }
                            t.oz = chunk->chunkPos.z;
                            t.cellRow = row * 8 + int32_t(r);
                            t.cellCol = col * 8 + int32_t(c);
                            out.push_back(t);
                        }
                    }
                }
            }
        }
    }
    return out;
}

// Turns yards from the map's edge into a cell number. Taking off a half and rounding acts as a
// floor between cell borders: 10 yards gives 2.4 - 0.5 = 1.9, cell 2. On a border the tie goes to
// the even number under the default rounding: 12.5 yards gives 2.5 and so cell 2, where a floor
// would give 3.
int32_t CellIndex(float m) { return int32_t(std::lrint(m * 0.24f - 0.5f)); }

// Compares in order with a tolerance of a thousandth of a yard for each vertex, so the same
// corners listed from another start do not match.
bool SamePoints(const C3Vector* a, const C3Vector* b) {
    for (int k = 0; k < 3; ++k) {
        if ((a[k] - b[k]).Mag() > 1e-3f) {
            return false;
        }
    }
    return true;
}

// The liquid triangles of the cells under the box that reach its height
// range (with the 7/360-yard margin).
std::vector<const LiquidTri*> LiquidInBox(const std::vector<LiquidTri>& all, const CAaBox& box) {
    const int32_t minRow = CellIndex(kCentre - box.t.x), maxRow = CellIndex(kCentre - box.b.x);
    const int32_t minCol = CellIndex(kCentre - box.t.y), maxCol = CellIndex(kCentre - box.b.y);
    // The result points into the list passed in, which must outlive it and must not grow
    // meanwhile.
    std::vector<const LiquidTri*> out;
    for (const LiquidTri& t : all) {
        if (t.cellRow < minRow || t.cellRow > maxRow || t.cellCol < minCol || t.cellCol > maxCol) {
            continue;
        }
        int below = 0, above = 0;
        for (int k = 0; k < 3; ++k) {
            // The box is moved to the chunk's height before comparing, so that both sides are
            // small numbers. A triangle is dropped only when its three vertices are below the box
            // or all above it; x and y are settled by the cell alone.
            below += t.lz[k] - (box.b.z - t.oz) + 0.019444445f < 0.0f;
            above += (box.t.z - t.oz) - t.lz[k] + 0.019444445f < 0.0f;
        }
        if (below < 3 && above < 3) {
            out.push_back(&t);
        }
    }
    return out;
}

}  // namespace

TEST_F(MapQueryTest, LiquidTrianglesAndFacetsMatchTheBruteForceLoop) {
    const std::vector<LiquidTri> liquid = AllLiquidTris();
    ASSERT_GT(liquid.size(), 100u);  // the fixture's river and ocean
    std::mt19937 rng(5);
    std::uniform_int_distribution<size_t> pick(0, liquid.size() - 1);
    std::uniform_real_distribution<float> off(-6.0f, 6.0f), size(0.5f, 12.0f), dz(-2.0f, 2.0f);
    uint32_t reached = 0, cut = 0;
    for (int i = 0; i < 80; ++i) {
        // Starting from a vertex of a random liquid triangle keeps the boxes near liquid; boxes
        // spread over the whole map would hardly meet any.
        const C3Vector c = liquid[pick(rng)].p[0];
        // Even boxes reach the surface's height, odd ones lie wholly below it
        // or, from the height range alone, only just reach it.
        const float below = i % 2 ? 1.0f + std::fabs(dz(rng)) : 0.5f;
        const C3Vector lo = c + C3Vector(off(rng), off(rng), -below);
        // The box is one yard high. An even one spans half a yard below the vertex to half a yard
        // above it, while the top of an odd one is up to 2 yards below the vertex.
        C3Vector hi = lo + C3Vector(size(rng), size(rng), 1.0f);
        hi.x = std::min(hi.x, 17066.0f);  // the ocean lies along the map's edge
        hi.y = std::min(hi.y, 17066.0f);
        const CAaBox box(lo, hi);
        const std::vector<const LiquidTri*> expect = LiquidInBox(liquid, box);
        reached += !expect.empty();

        // The batches, their count and the result flags are static, so without the reset the
        // triangles of the previous box would be counted again.
        CWTriData::Reset();
        CWTriData tris;
        EXPECT_EQ(CMapQuery::GetTris(box, tris, CMapQuery::WQF_liquid), !expect.empty()) << "box " << i;
        uint32_t count = 0;
        for (uint32_t b = 0; b < CWTriData::nBatches; ++b) {
            const CWTriData::Batch& batch = CWTriData::batches[b];
            for (uint32_t k = 0; k + 2 < batch.indexCount; k += 3) {
                C3Vector p[3];
                for (int j = 0; j < 3; ++j) {
                    // A batch keeps its vertices in a space of its own, and its matrix takes them
                    // to the world, where they can be compared with the loop's triangles.
                    p[j] = batch.vertices[batch.vertexIndices[k + j]] * *batch.matrix;
                }
                bool found = false;
                for (const LiquidTri* t : expect) {
                    found = found || SamePoints(t->p, p);
                }
                EXPECT_TRUE(found) << "box " << i << " triangle " << k / 3;
                ++count;
            }
        }
        EXPECT_EQ(count, expect.size()) << "box " << i;
        EXPECT_EQ(CWTriData::resultFlags, 0u);

        // The same triangles as facets of the box query, with no owner.
        CWFacetData facets;
        EXPECT_TRUE(CMapQuery::GetFacets(box, &facets, CMapQuery::WQF_liquid, nullptr)) << "box " << i;
        ASSERT_EQ(facets.guids.Count(), facets.facets.Count());
        uint32_t liquidFacets = 0;
        for (uint32_t k = 0; k < facets.facets.Count(); ++k) {
            for (const LiquidTri* t : expect) {
                if (SamePoints(t->p, facets.facets[k].vertices)) {
                    ++liquidFacets;
                    EXPECT_EQ(facets.guids[k], 0u);
                    break;
                }
            }
        }
        EXPECT_EQ(liquidFacets, expect.size()) << "box " << i;
        // Without the liquid flag only the terrain answers.
        CWFacetData dry;
        CMapQuery::GetFacets(box, &dry, 0x100, nullptr);
        // Counts the boxes where the terrain's facets plus the expected liquid triangles make up
        // the whole answer. The check for 80 below asks this of every box, so the liquid flag has
        // to add the liquid and change nothing else.
        cut += dry.facets.Count() + expect.size() == facets.facets.Count();
    }
    // The bounds make sure that the boxes were a real mix: some must meet liquid and some must
    // miss it, or the comparisons would show little.
    EXPECT_GT(reached, 25u);
    EXPECT_LT(reached, 70u);
    EXPECT_EQ(cut, 80u);
}

// Liquid status over the river and the ocean: the level of the surface
// between the liquid tile's four vertices, in liquid just below it and out
// of it just above; the ocean counts only below sea level.
TEST_F(MapQueryTest, LiquidStatusFollowsTheSurface) {
    std::mt19937 rng(13);
    std::uniform_real_distribution<float> frac(0.1f, 0.9f);
    uint32_t river = 0, ocean = 0;
    for (int32_t row = 0; row < 32; ++row) {
        for (int32_t col = 0; col < 32; ++col) {
            CMapArea* area = CMap::areaTable[(row >> 4) * 64 + (col >> 4)];
            ASSERT_NE(area, nullptr);
            CMapChunk* chunk = area->chunkTable[(row & 15) * 16 + (col & 15)];
            ASSERT_NE(chunk, nullptr);
            uint32_t present = 0;
            for (const CChunkLiquid* l : chunk->liquids) {
                present += l != nullptr;
            }
            // Only chunks with a single liquid are used, since with two over the same tile the
            // expected kind and level would not be clear. The loop below then finds that one,
            // whichever slot it is in.
            if (present != 1) {
                continue;
            }
            const CChunkLiquid* liquid = nullptr;
            for (const CChunkLiquid* l : chunk->liquids) {
                liquid = l ? l : liquid;
            }
            // Takes every fifth tile and shifts the start from chunk to chunk, so that different
            // tiles are covered. Row 3, column 4 starts at 7 % 5 = 2 and takes tiles 2, 7, 12 and
            // so on up to 62.
            for (uint32_t tile = uint32_t(row + col) % 5; tile < 64; tile += 5) {
                const uint32_t r = tile / 8, c = tile % 8;
                const uint32_t kind = liquid->Tile(c, r) & 0x0F;
                if (kind == 15) {
                    continue;
                }
                // Staying between 0.1 and 0.9 keeps the point off the tile's borders, where
                // rounding could put it in the neighbouring tile.
                const float fx = frac(rng), fy = frac(rng);
                auto H = [&](uint32_t i) { return liquid->localVerts[i].z + chunk->chunkPos.z; };
                const uint32_t v = r * 9 + c;
                // Interpolates along the columns on both edges of the tile and then between the
                // edges. Corners 10 and 12 over 14 and 16 with fx = 0.5 and fy = 0.25 give 11 and
                // 15, and so a height of 12.
                const float top = H(v) + (H(v + 1) - H(v)) * fx, bottom = H(v + 9) + (H(v + 10) - H(v + 9)) * fx;
                const float h = top + (bottom - top) * fy;
                // x falls with the row and y with the column, so fy goes with x and fx with y. The
                // point lies a quarter of a yard under the surface.
                const C3Vector at(chunk->chunkPos.x - MAP_CELL_SIZE * (float(r) + fy),
                                  chunk->chunkPos.y - MAP_CELL_SIZE * (float(c) + fx), h - 0.25f);
                uint32_t type = 99, flag = 0;
                float level = 0.0f;
                // Starts away from zero so that the check for no flow shows the query wrote it.
                C3Vector flow(5.0f, 5.0f, 5.0f);
                const int in = CMapQuery::QueryLiquidStatus(at, type, level, flow, flag);
                if ((kind & 3) == 1) {
                    ++ocean;
                    EXPECT_EQ(in, at.z < 0.0f ? 1 : 0) << row << "," << col;
                    // The sea level itself is dry; a yard below it is ocean at level 0.
                    uint32_t seaType = 99, seaFlag = 0;
                    float seaLevel = 5.0f;
                    C3Vector seaFlow;
                    EXPECT_EQ(CMapQuery::QueryLiquidStatus(C3Vector(at.x, at.y, 0.0f), seaType, seaLevel, seaFlow,
                                                           seaFlag),
                              0);
                    ASSERT_EQ(CMapQuery::QueryLiquidStatus(C3Vector(at.x, at.y, -1.0f), seaType, seaLevel, seaFlow,
                                                           seaFlag),
                              1);
                    EXPECT_EQ(seaType, 1u);
                    EXPECT_EQ(seaLevel, 0.0f);
                } else {
                    ++river;
                    ASSERT_EQ(in, 1) << row << "," << col;
                    EXPECT_EQ(type, kind & 3);
                    EXPECT_NEAR(level, h, 2e-3f);
                    // An entity standing here takes the liquid's level and
                    // flow, none of its earlier place's.
                    CMapEntity entity;
                    entity.position = at;
                    entity.liquidNormal = C3Vector(5.0f, 5.0f, 5.0f);
                    entity.Update();
                    EXPECT_TRUE(entity.state0 & 0x4);
                    EXPECT_NEAR(entity.liquidLevel, h, 2e-3f);
                    EXPECT_EQ(entity.liquidNormal.SquaredMag(), 0.0f);
                    // The entity is a local, so any link to it must leave the map's lists before
                    // it goes out of scope.
                    entity.Unlink();
                }
                EXPECT_EQ(flow.SquaredMag(), 0.0f);  // the fixture's liquids have no flows
                const C3Vector dry(at.x, at.y, h + 0.25f);
                EXPECT_EQ(CMapQuery::QueryLiquidStatus(dry, type, level, flow, flag), 0);
            }
        }
    }
    // Guards against a test that passes because it found no tile of one sort to check.
    EXPECT_GT(river, 3u);
    EXPECT_GT(ocean, 3u);
}

namespace {

// A view frustum from an eye along a direction: near and far rectangles of
// the given half sizes, planes facing inwards.
CMapObjFrustum ViewFrustum(const C3Vector& eye, const C3Vector& dir, float nearDist, float farDist, float nearHalf,
                           float farHalf) {
    C3Vector f = dir / dir.Mag();
    // The direction must not be vertical: its cross product with the z axis would be zero, and the
    // next line divides by its length.
    C3Vector side = C3Vector::Cross(f, C3Vector(0.0f, 0.0f, 1.0f));
    side = side / side.Mag();
    const C3Vector up = C3Vector::Cross(side, f);
    CMapObjFrustum out;
    const float dist[2] = {nearDist, farDist}, half[2] = {nearHalf, farHalf};
    for (int k = 0; k < 2; ++k) {
        // The corners go round each rectangle from -side -up over -side +up and +side +up to +side
        // -up, the near one in 0 to 3 and the far one in 4 to 7. The face table below depends on
        // this numbering.
        const C3Vector c = eye + f * dist[k];
        out.corners[4 * k + 0] = c - side * half[k] - up * half[k];
        out.corners[4 * k + 1] = c - side * half[k] + up * half[k];
        out.corners[4 * k + 2] = c + side * half[k] + up * half[k];
        out.corners[4 * k + 3] = c + side * half[k] - up * half[k];
    }
    C3Vector centre;
    for (const C3Vector& c : out.corners) {
        centre = centre + c * 0.125f;
    }
    // Three corners for each plane: near, far, the two sides, top and bottom. Their winding need
    // not be consistent, because a plane that has the frustum's centre on its negative side is
    // turned round.
    const int faces[6][3] = {{0, 1, 2}, {4, 6, 5}, {0, 4, 1}, {3, 2, 7}, {1, 5, 2}, {0, 3, 4}};
    out.planeCount = 6;
    for (int i = 0; i < 6; ++i) {
        const C3Vector& a = out.corners[faces[i][0]];
        C3Vector n = C3Vector::Cross(out.corners[faces[i][1]] - a, out.corners[faces[i][2]] - a);
        n = n / n.Mag();
        C4Plane p(n, -C3Vector::Dot(n, a));
        out.planes[i] = p.DistSigned(centre) < 0.0f ? -p : p;
    }
    return out;
}

// Sets bit i when the point is beyond plane i. A negative tolerance lets a point lie that far
// outside and still count as in. Anding the codes of three vertices leaves the planes that reject
// all three: 0101, 0100 and 0110 leave 0100, so plane 2 alone puts the triangle out.
uint32_t Code(const CMapObjFrustum& f, const C3Vector& p, float tolerance) {
    uint32_t code = 0;
    for (uint32_t i = 0; i < f.planeCount; ++i) {
        code |= (f.planes[i].DistSigned(p) < tolerance ? 1u : 0u) << i;
    }
    return code;
}

}  // namespace

// Facets in view frusta looking at the building from around it: the
// terrain cells under the frustum's bounds whose corners no plane rejects
// (with the scene's 7/360-yard margin), then the building's faces of the
// camera's classes that its BSP reaches, against loops over every triangle.
TEST_F(MapQueryTest, FrustumFacetsMatchTheBruteForceLoop) {
    const std::vector<Tri> tris = AllTris();
    std::mt19937 rng(77);
    std::uniform_real_distribution<float> angle(0.0f, 6.2831855f), h(2.0f, 14.0f), reach(5.0f, 25.0f);
    const uint32_t flags = 0x161;
    const uint32_t mask = MapObjPolyMask(flags);
    CMapObj* obj = s_def->mapObj;
    uint32_t withBuilding = 0;
    for (int i = 0; i < 30; ++i) {
        const float a = angle(rng);
        // The eye stands on a circle of 30 yards around the building and looks at a point over its
        // origin. The far plane is 20 to 40 yards away, so some frusta end before that point and
        // others go past it.
        const C3Vector eye = kBuilding + C3Vector(std::cos(a), std::sin(a), 0.0f) * 30.0f + C3Vector(0, 0, h(rng));
        const C3Vector target = kBuilding + C3Vector(0.0f, 0.0f, 2.0f);
        const CMapObjFrustum frustum = ViewFrustum(eye, target - eye, 0.5f, reach(rng) + 15.0f, 0.3f, 6.0f);
        CWFacetData facets;
        const bool any = CMapQuery::GetFacets(frustum, &facets, flags, nullptr);
        // For a frustum the return value only says whether there are facets, so no facets is a
        // proper answer here; the box test asks for true every time.
        EXPECT_EQ(any, facets.facets.Count() > 0);

        const CAaBox bounds = frustum.Bounds();
        const int32_t minRow = CellIndex(kCentre - bounds.t.x), maxRow = CellIndex(kCentre - bounds.b.x);
        const int32_t minCol = CellIndex(kCentre - bounds.t.y), maxCol = CellIndex(kCentre - bounds.b.y);
        uint32_t expectTerrain = 0;
        for (const Tri& t : tris) {
            if (t.building || t.cellRow < minRow || t.cellRow > maxRow || t.cellCol < minCol || t.cellCol > maxCol) {
                continue;
            }
            expectTerrain += (Code(frustum, t.p[0], -7.0f / 360.0f) & Code(frustum, t.p[1], -7.0f / 360.0f) &
                              Code(frustum, t.p[2], -7.0f / 360.0f)) == 0;
        }
        CMapObjFrustum local;
        // The building's faces are tested in its own space. The bounds are taken after the
        // transform, from the moved corners, which gives a tighter box than turning the world
        // bounds would.
        frustum.Transform(s_def->invMat, local);
        const CAaBox lb = local.Bounds();
        uint32_t expectBuilding = 0;
        for (uint32_t g = 0; g < obj->GroupCount(); ++g) {
            const CAaBox& gb = obj->groupInfo[g].bounds;
            if (!gb.Overlaps(lb)) {
                continue;
            }
            const CMapObjGroup* group = obj->GetGroup(g, 0);
            for (uint32_t f = 0; f < group->polyList.size(); ++f) {
                if (group->polyList[f].flags & mask) {
                    continue;
                }
                C3Vector v[3];
                for (int k = 0; k < 3; ++k) {
                    v[k] = group->vertices[group->indices[3 * f + k]];
                }
                // No margin here, unlike for the terrain. The planes come first and then the
                // frustum's bounds, because a large face can lie wholly beyond the bounds on one
                // axis although no single plane rejects its three vertices.
                bool out = (Code(local, v[0], 0.0f) & Code(local, v[1], 0.0f) & Code(local, v[2], 0.0f)) != 0;
                for (uint32_t ax = 0; ax < 3 && !out; ++ax) {
                    int above = 0, below = 0;
                    for (int k = 0; k < 3; ++k) {
                        above += v[k][ax] > lb.t[ax];
                        below += v[k][ax] < lb.b[ax];
                    }
                    out = above == 3 || below == 3;
                }
                expectBuilding += !out;
            }
        }
        withBuilding += expectBuilding > 0;
        uint32_t terrainFacets = 0, buildingFacets = 0;
        // The order is the reverse of the box query's: here the terrain's facets precede the
        // building's.
        bool buildingSeen = false;
        for (uint32_t k = 0; k < facets.facets.Count(); ++k) {
            int found = -1;
            for (const Tri& t : tris) {
                if (SamePoints(t.p, facets.facets[k].vertices)) {
                    found = t.building ? 1 : 0;
                    break;
                }
            }
            ASSERT_NE(found, -1) << "frustum " << i << " facet " << k;
            if (found == 1) {
                ++buildingFacets;
                buildingSeen = true;
            } else {
                ++terrainFacets;
                EXPECT_FALSE(buildingSeen) << "the terrain's facets come first";
            }
        }
        EXPECT_EQ(terrainFacets, expectTerrain) << "frustum " << i;
        EXPECT_EQ(buildingFacets, expectBuilding) << "frustum " << i;
    }
    // At least 16 of the 30 frusta must expect a building face, or the building's half of the
    // comparison would hardly be tested.
    EXPECT_GT(withBuilding, 15u);
}

namespace {

// A game object's model in the tests: one facet a yard above its origin
// and a collision plane at that height.
int GameObjFacets(HMODEL__*, const C44Matrix& m, float, const CAaBox&, TQGrowableArray<CFacet>* facets) {
    // The matrix takes the points to the world, so the first vertex comes out one yard above the
    // object's origin. The test recognises the facet by that height.
    facets->New()->Set(C3Vector(0, 0, 1) * m, C3Vector(1, 0, 1) * m, C3Vector(0, 1, 1) * m);
    return 1;
}

bool GameObjCollide(HMODEL__*, const C44Matrix& m, const C3Vector& p0, const C3Vector& p1, float& f) {
    // The plane is level and has no edges: x and y play no part. For a segment from 3 yards above
    // the origin to 5 below it, the fraction is (3 - 1) / 8 = 0.25.
    const float z = m.m32 + 1.0f;
    // Both ends on the same side is a miss, while an end exactly on the plane is a hit. The second
    // condition keeps a level segment lying in the plane from dividing by zero.
    if ((p0.z - z) * (p1.z - z) > 0.0f || p0.z == p1.z) {
        return false;
    }
    f = (p0.z - z) / (p0.z - p1.z);
    return true;
}

// The test sets this before it queries, and Handler builds the object's bounds and matrix from it,
// so it must follow the entity's position.
C3Vector s_objectAt;
uint32_t s_handlerCalls = 0;

int Handler(uint64_t guid, uint32_t param, WorldObjCollisionHandlerData* data, uint32_t) {
    ++s_handlerCalls;
    static int s_model = 0;
    // The model handle only has to be non-null; the two model functions above never read it, so
    // the address of any static will do.
    data->model = reinterpret_cast<HMODEL__*>(&s_model);
    data->bounds = CAaBox(s_objectAt - C3Vector(1, 1, 0), s_objectAt + C3Vector(1, 1, 2));
    data->scale = 1.0f;
    data->matrix = C44Matrix();
    data->matrix.Translate(s_objectAt);
    // The data is filled in for every caller, but only this GUID together with this parameter is
    // accepted. That checks that the entity's own values reach the handler.
    return guid == 0x99 && param == 7;
}

}  // namespace

// A game object standing on the terrain and one linked in the hall: its
// facets carry its GUID and segments stop on it, only through the collision
// handler and only for an entity that collides; on the terrain only with
// flag 0x1, inside a building whatever that flag is.
TEST_F(MapQueryTest, GameObjectsAnswerThroughTheCollisionHandler) {
    MAPDOODADMODELFUNCS funcs;
    funcs.AddCollisionFacets = GameObjFacets;
    funcs.CollisionVectorIntersect = GameObjCollide;
    CMapDoodadDef::SetModelFuncs(&funcs);
    struct Place {
        const char* what;
        C3Vector at;
        bool inBuilding;
    };
    const Place places[] = {{"terrain", C3Vector(16700.0f, 16650.0f, 0.0f), false},
                            {"hall", C3Vector(5, 5, 0.05f) * s_def->mat, true}};
    for (const Place& place : places) {
        C3Vector at = place.at;
        if (!place.inBuilding) {
            float z = 0.0f;
            ASSERT_TRUE(CMap::GetTerrainHeight(at, &z, nullptr));
            at.z = z + 0.05f;
        }
        s_objectAt = at;
        CMapEntity entity;
        entity.position = at;
        entity.guid = 0x99;
        entity.handlerParam = 7;
        if (place.inBuilding) {
            // The sunk building's hall floor lies under the terrain, which
            // the entity's own linking prefers: linked to the hall here.
            CMapObjDefGroup* g = s_def->GetDefGroup(1);
            // Links the entity by hand: the link names its entity and its parent group and is then
            // put in the group's entity list. Unlink at the end of the loop removes it as it does
            // a link made by Link.
            CMapBaseObjLink* link = CMap::AllocBaseObjLink(&entity);
            link->parent = g;
            g->entityLinkList.LinkNode(link, LINK_BEFORE, nullptr);
        } else {
            entity.Link();
            ASSERT_NE(entity.parentLinkList.Head(), nullptr) << place.what;
            EXPECT_EQ(entity.state0 & 0x80, 0) << place.what;
        }

        struct Case {
            bool handler;
            uint8_t state;
            uint32_t flags;
            bool expect;
        };
        // The first row is the plain hit. The second drops flag 0x1, which matters on the terrain
        // but not for the facets in the building. The third has no handler, and the fourth clears
        // bit 0x20 of the entity's state, so neither may find the object.
        const Case cases[] = {
            {true, 0x20, 0x111, true},
            {true, 0x20, 0x110, place.inBuilding},
            {false, 0x20, 0x111, false},
            {true, 0x00, 0x111, false},
        };
        const CAaBox box(at - C3Vector(1, 1, 1), at + C3Vector(1, 1, 2));
        for (const Case& c : cases) {
            CMapQuery::entityCollisionHandler = c.handler ? Handler : nullptr;
            // Replaces bit 0x20 alone, so that the other state bits, which linking may have set,
            // stay as they are.
            entity.state0 = uint8_t((entity.state0 & ~0x20) | c.state);
            CWFacetData facets;
            CMapQuery::GetFacets(box, &facets, c.flags, nullptr);
            ASSERT_EQ(facets.guids.Count(), facets.facets.Count());
            uint32_t mine = 0;
            for (uint32_t k = 0; k < facets.facets.Count(); ++k) {
                if (facets.guids[k] == 0x99) {
                    ++mine;
                    EXPECT_NEAR(facets.facets[k].vertices[0].z, at.z + 1.0f, 1e-4f);
                }
            }
            EXPECT_EQ(mine, c.expect ? 1u : 0u) << place.what << " flags " << c.flags;

            // Straight down from under the hall's ceiling onto its collision
            // plane (tested with 0x1 only).
            float t = 1.0f;
            C3Vector ip;
            // The segment is 8 yards long and the object's plane lies 2 yards along it, at 0.25.
            // The terrain under the first object is met only at 3.05 / 8 = 0.38, so the fraction
            // tells what stopped the segment.
            const C3Vector top = at + C3Vector(0, 0, 3), bottom = at - C3Vector(0, 0, 5);
            const bool hit = CMapQuery::VectorIntersect(top, bottom, &ip, &t, c.flags);
            // Facets and segments differ in the building with flags 0x110: the facet is returned,
            // but the segment must pass the object, since that needs 0x1.
            const bool onObject = c.expect && (c.flags & 1);
            EXPECT_TRUE(hit) << place.what;  // the ground or floor under it at least
            EXPECT_EQ(std::fabs(t - 0.25f) < 1e-4f, onObject) << place.what << " t " << t;
        }
        // The handler is static, so it would stay in force for later queries. The entity is a
        // local and must leave the map's lists before the next turn of the loop.
        CMapQuery::entityCollisionHandler = nullptr;
        entity.Unlink();
    }
    EXPECT_GT(s_handlerCalls, 0u);
    // The function table is a local of this test, so the map must not go on using it afterwards.
    CMapDoodadDef::SetModelFuncs(nullptr);
}

// The floor below an entity or doodad: the nearest building face of the
// floor classes along the segment, against the loop over the building.
TEST_F(MapQueryTest, LinkingFindsTheNearestFloorBelow) {
    std::vector<Tri> building;
    for (const Tri& t : AllTris()) {
        if (t.building) {
            building.push_back(t);
        }
    }
    struct Case {
        const char* what;
        C3Vector local;
        uint32_t group;  // 0xFFFF: no floor below
    };
    const Case cases[] = {
        {"hall", C3Vector(5, 5, 1.5f), 1},
        {"side room", C3Vector(12, 7, 1.5f), 2},
        {"porch", C3Vector(-6, 5, 1.5f), 0},
        {"on the porch roof", C3Vector(5, 5, 9.0f), 0},
        {"far outside", C3Vector(-40, -30, 3.0f), 0xFFFF},
    };
    for (const Case& c : cases) {
        // The segment starts 1.5 yards above the point, so a floor at or slightly above the point
        // itself is still found.
        const C3Vector p0 = c.local * s_def->mat + C3Vector(0, 0, 1.5f);
        const C3Vector p1 = p0 - C3Vector(0, 0, 1760.0f);
        C3Vector normal;
        const float expect = Brute(building, C3Segment(p0, p1), 0x84, &normal);
        // Starts at 0.5 to show that the query sets it: for the point far outside the loop gives
        // 1, and t has to match that although nothing is found.
        float t = 0.5f;
        CMapObjDef* def = nullptr;
        CMapObjDefGroup* group = nullptr;
        const bool found = CMapQuery::LinkIntersectMapObjs(p0, p1, t, def, group);
        EXPECT_EQ(found, c.group != 0xFFFF) << c.what;
        // Over 1760 yards a difference of 1e-5 is about 0.018 yards, so the floor's height is
        // still checked closely.
        EXPECT_NEAR(t, expect, 1e-5f) << c.what;
        if (found) {
            EXPECT_EQ(def, s_def) << c.what;
            ASSERT_NE(group, nullptr);
            EXPECT_EQ(group->groupIndex, c.group) << c.what;
        } else {
            EXPECT_EQ(def, nullptr);
            EXPECT_EQ(group, nullptr);
        }
    }
}

// Liquid sounds from the terrain: with a radius that reaches every loaded
// tile the nearest liquid tile of each kind over every chunk; nothing from
// chunks the radius does not reach, nothing at all past 1066 yards.
TEST_F(MapQueryTest, TerrainLiquidSoundsFindTheNearestTiles) {
    struct Point {
        C3Vector at;
        uint32_t kind;
    };
    std::vector<Point> points;
    for (int32_t row = 0; row < 32; ++row) {
        for (int32_t col = 0; col < 32; ++col) {
            const CMapChunk* chunk =
                CMap::areaTable[(row >> 4) * 64 + (col >> 4)]->chunkTable[(row & 15) * 16 + (col & 15)];
            for (const CChunkLiquid* l : chunk->liquids) {
                if (!l) {
                    continue;
                }
                for (uint32_t j = 0; j < 8; ++j) {
                    for (uint32_t i = 0; i < 8; ++i) {
                        if ((l->Tile(i, j) & 0x0F) == 15) {
                            continue;
                        }
                        // A tile is heard from its corner with the lowest row and column, not from
                        // its middle, at the mean of the liquid's lowest and highest levels. Those
                        // two are used as world heights, so the chunk's height is not added as it
                        // is for the vertices.
                        points.push_back({C3Vector(chunk->chunkPos.x - MAP_CELL_SIZE * float(j),
                                                   chunk->chunkPos.y - MAP_CELL_SIZE * float(i),
                                                   0.5f * (l->minHeight + l->maxHeight)),
                                          uint32_t(l->Tile(i, j) & 0x0F)});
                    }
                }
            }
        }
    }
    ASSERT_FALSE(points.empty());
    const C3Vector listeners[] = {kBuilding, C3Vector(16900.0f, 16400.0f, 30.0f), C3Vector(17050.0f, 16100.0f, 12.0f)};
    for (const C3Vector& at : listeners) {
        // The slots are indexed by the four-bit kind. Tiles of kind 15 were left out above, so
        // slot 15 must stay not found.
        int expectFound[16] = {};
        float expectSq[16];
        C3Vector expectOff[16];
        for (float& v : expectSq) {
            v = FLT_MAX;
        }
        for (const Point& p : points) {
            const C3Vector off = p.at - at;
            expectFound[p.kind] = 1;
            if (off.SquaredMag() < expectSq[p.kind]) {
                expectSq[p.kind] = off.SquaredMag();
                expectOff[p.kind] = off;
            }
        }
        // The first two radii must be accepted and the third refused. The 1066.5 below only tells
        // these apart and is not the query's own limit.
        for (const float radius : {1000.0f, 1066.0f, 1067.0f}) {
            int found[16] = {};
            float sq[16];
            C3Vector off[16];
            for (float& v : sq) {
                v = FLT_MAX;
            }
            CMapQuery::QueryLiquidSounds(at, radius, found, off, sq);
            const bool refused = radius > 1066.5f;
            for (uint32_t k = 0; k < 16; ++k) {
                EXPECT_EQ(found[k], refused ? 0 : expectFound[k]) << k;
                // A refused query must leave the distances at the FLT_MAX they were given.
                // Otherwise the squared distance has to be exactly that of the loop, while the
                // offset is allowed a small error.
                EXPECT_EQ(sq[k], refused ? FLT_MAX : expectSq[k]) << k;
                if (!refused && expectFound[k]) {
                    EXPECT_LT((off[k] - expectOff[k]).Mag(), 1e-3f);
                }
            }
        }
    }
    // A short radius around the building searches only the chunks next to
    // its own, which hold no liquid.
    int found[16] = {};
    float sq[16];
    C3Vector off[16];
    for (float& v : sq) {
        v = FLT_MAX;
    }
    CMapQuery::QueryLiquidSounds(kBuilding, 4.0f, found, off, sq);
    for (uint32_t k = 0; k < 16; ++k) {
        EXPECT_EQ(found[k], 0) << k;
    }
}
