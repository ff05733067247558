// Golden movement cases on the fixture map (our map writer's tiles with the
// fixture building standing on them): the active player walks across the
// hill, through the building's door into its hall and out again (and into
// the wall beside the door), and runs off the porch roof. Each case runs against the map's own queries and against a slow
// reference that hands the movement every facet near the course (every
// terrain triangle and every triangle of the building), and both meet the
// stored expectation: the closed form of the terrain and the building's
// floor heights. (The map's waters are shallower than a swimmer: swimming
// is the movement course's.)

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "archive/FileLayer.h"
#include "map/MapObjDef.h"
#include "map/TerrainFixture.h"
#include "tests/map/MapObjFiles.h"
#include "tests/objects/MoveTestWorld.h"

using namespace NVeltrax;
using namespace movetest;
using namespace terrain_test;

namespace {

constexpr float kRun = 7.0f;
// The building, unturned, its floor a little above the terrain at its
// porch's front (the ground falls toward +x).
constexpr float kHouseX = 16900.0f;
constexpr float kHouseY = 16900.0f;

std::vector<CFacet>& Solid() {
    static std::vector<CFacet> s;
    return s;
}

// The slow reference: every facet of the course whose bounds meet the box
// (no water lies on the courses).
bool EveryFacet(const CAaBox& box, CWFacetData* out, uint32_t flags) {
    out->Empty();
    if (flags != 0x10000) {
        for (const CFacet& f : Solid()) {
            const C3Vector* v = f.vertices;
            float minX = std::fmin(v[0].x, std::fmin(v[1].x, v[2].x)),
                  maxX = std::fmax(v[0].x, std::fmax(v[1].x, v[2].x));
            float minY = std::fmin(v[0].y, std::fmin(v[1].y, v[2].y)),
                  maxY = std::fmax(v[0].y, std::fmax(v[1].y, v[2].y));
            float minZ = std::fmin(v[0].z, std::fmin(v[1].z, v[2].z)),
                  maxZ = std::fmax(v[0].z, std::fmax(v[1].z, v[2].z));
            if (maxX < box.b.x || minX > box.t.x || maxY < box.b.y || minY > box.t.y || maxZ < box.b.z ||
                minZ > box.t.z) {
                continue;
            }
            out->AddFacet(v[0], v[1], v[2]);
        }
    }
    out->FillGuids(0);
    return true;
}

using Case = MoveCase;

class MoveFixtureMap : public MoveWorldOn<TerrainSuite> {
protected:
    static void SetUpTestSuite() {
        MoveWorldOn<TerrainSuite>::SetUpTestSuite();
        CMap::Initialize();
        SetAreaOfInterest(16700.0f, 16700.0f, 16);
        ASSERT_TRUE(CMap::Load("Fixture", 0));
        mapobjtest::Install(WmoFixtureBuilding(), kWmoFixtureName);
        s_floor = MapDescHeight(Desc(), kHouseX - 12.0f, kHouseY) + 0.05f;
        s_def = CMapObjDef::Create(kWmoFixtureName, C3Vector(kHouseX, kHouseY, s_floor), 0.0f, 1);
        ++s_def->refCount;
        CAaBox all(C3Vector(16000.0f, 16000.0f, -1000.0f), C3Vector(17066.0f, 17066.0f, 1000.0f));
        CMapObjDef::UpdateAll(all, all);
        CMapObjDef::UpdateAll(all, all);
        BuildReference();
    }
    static void TearDownTestSuite() {
        --s_def->refCount;
        CMapObjDef::Purge(s_def);
        CMapObj::ClearCache(0);
        CMap::Unload();
        CMap::Destroy();
        Solid().clear();
        MoveWorldOn<TerrainSuite>::TearDownTestSuite();
        QFileClearHash();
    }

    // The courses' ground: over the hill and around the building.
    static bool NearACourse(const C3Vector& p) {
        auto in = [&p](float x0, float y0, float x1, float y1) {
            return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1;
        };
        return in(16420.0f, 16510.0f, 16600.0f, 16560.0f) ||
               in(kHouseX - 30.0f, kHouseY - 20.0f, kHouseX + 40.0f, kHouseY + 30.0f);
    }

    // Every terrain triangle of the loaded chunks near a course and every
    // building triangle.
    static void BuildReference() {
        for (int32_t row = 0; row < 1024; ++row) {
            for (int32_t col = 0; col < 1024; ++col) {
                CMapArea* area = CMap::areaTable[(row >> 4) * 64 + (col >> 4)];
                CMapChunk* chunk = area ? area->chunkTable[(row & 15) * 16 + (col & 15)] : nullptr;
                if (!chunk) {
                    continue;
                }
                for (uint32_t r = 0; r < 8; ++r) {
                    for (uint32_t c = 0; c < 8; ++c) {
                        if (chunk->holes & (1u << (((r >> 1) & 3) * 4 + ((c >> 1) & 3)))) {
                            continue;
                        }
                        uint32_t b = 17 * r + c;
                        const uint32_t t[4][3] = {{17, 9, 0}, {9, 1, 0}, {9, 17, 18}, {9, 18, 1}};
                        for (const auto& k : t) {
                            CFacet f;
                            f.Set(chunk->vertices[b + k[0]] + chunk->chunkPos,
                                  chunk->vertices[b + k[1]] + chunk->chunkPos,
                                  chunk->vertices[b + k[2]] + chunk->chunkPos);
                            if (NearACourse(f.vertices[0])) {
                                Solid().push_back(f);
                            }
                        }
                    }
                }
            }
        }
        CMapObj* obj = s_def->mapObj;
        for (uint32_t g = 0; g < obj->GroupCount(); ++g) {
            const CMapObjGroup* group = obj->GetGroup(g, 0);
            for (uint32_t f = 0; f < group->polyList.size(); ++f) {
                // The railing lets movers through.
                if (group->polyList[f].flags & 0x04) {
                    continue;
                }
                C3Vector p[3];
                for (int k = 0; k < 3; ++k) {
                    p[k] = group->vertices[group->indices[3 * f + k]] * s_def->mat;
                }
                CFacet facet;
                facet.Set(p[0], p[1], p[2]);
                Solid().push_back(facet);
            }
        }
    }

    void Check(const Case& c) { CheckCase(c, EveryFacet, 1e-2f); }

    static float Ground(float x, float y) { return MapDescHeight(Desc(), x, y); }

    static inline CMapObjDef* s_def = nullptr;
    static inline float s_floor = 0.0f;
};

TEST_F(MoveFixtureMap, OverTheHill) {
    // From the hill's foot over its top (16533.333, 16533.333) and down the
    // far side: on the ground all the way, at the run speed.
    const float y = 16533.333f;
    const float x0 = 16440.0f;
    Case c{"over the hill", C3Vector(x0, y, Ground(x0, y)), 0.0f, {{0, MoveForward}}, {}};
    for (uint32_t t : {1000u, 6000u, 13000u, 20000u}) {
        float x = x0 + kRun * float(t) / 1000.0f;
        c.samples.push_back({t, x, y, Ground(x, y), 0.05f, MOVEFLAG_FORWARD, MOVEFLAG_FALLING});
    }
    // It did cross the top.
    EXPECT_GT(Ground(x0 + kRun * 13.0f, y), Ground(x0, y) + 10.0f);
    Check(c);
}

TEST_F(MoveFixtureMap, ThroughTheBuildingsDoor) {
    // From the porch through the door (y 4 to 6) into the hall, and back out
    // of the hall onto the porch; beside the door the front wall stops a
    // mover leaving the hall (its walls face into the rooms).
    const float floor = s_floor;
    Case in{"in through the door",
            C3Vector(kHouseX - 6.0f, kHouseY + 5.0f, floor),
            0.0f,
            {{0, MoveForward}, {2000, MoveStop}},
            {{1000, kHouseX + 1.0f, kHouseY + 5.0f, floor, 0.05f, MOVEFLAG_FORWARD},
             {2500, kHouseX + 8.0f, kHouseY + 5.0f, floor, 0.05f, 0, 0xF | MOVEFLAG_FALLING}}};
    Check(in);
    Case out{"out through the door",
             C3Vector(kHouseX + 6.0f, kHouseY + 5.0f, floor),
             float(M_PI),
             {{0, MoveForward}, {1500, MoveStop}},
             {{1500, kHouseX - 4.5f, kHouseY + 5.0f, floor, 0.05f, 0, MOVEFLAG_FALLING}}};
    Check(out);
    Case wall{"into the wall",
              C3Vector(kHouseX + 6.0f, kHouseY + 2.0f, floor),
              float(M_PI),
              {{0, MoveForward}},
              {{2000, kAny, kHouseY + 2.0f, floor, 0.05f, MOVEFLAG_FORWARD}}};
    Check(wall);
    std::vector<uint32_t> flags;
    std::vector<C3Vector> blocked = RunCase(wall, &flags);
    EXPECT_GT(blocked[0].x, kHouseX);
    EXPECT_LT(blocked[0].x, kHouseX + 1.5f);
}

TEST_F(MoveFixtureMap, OffThePorchRoof) {
    // Along the roof (4 above the floor) toward the porch, over its edge at
    // the front wall, down onto the porch floor.
    const float floor = s_floor;
    Case roof{"off the roof",
              C3Vector(kHouseX + 5.0f, kHouseY + 5.0f, floor + 4.0f),
              float(M_PI),
              {{0, MoveForward}},
              {{500, kHouseX + 1.5f, kHouseY + 5.0f, floor + 4.0f, 0.05f, MOVEFLAG_FORWARD, MOVEFLAG_FALLING},
               {1000, kAny, kHouseY + 5.0f, kAny, 0.05f, MOVEFLAG_FALLING},
               {2000, kAny, kHouseY + 5.0f, floor, 0.05f, MOVEFLAG_FORWARD, MOVEFLAG_FALLING}}};
    Check(roof);
    std::vector<uint32_t> flags;
    std::vector<C3Vector> at = RunCase(roof, &flags);
    EXPECT_LT(at[1].z, floor + 4.0f);
    EXPECT_LT(at[2].x, kHouseX - 1.0f);
}

}  // namespace
