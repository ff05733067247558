// Golden movement cases on the fixture map (our map writer's tiles with the
// fixture building standing on them): the active player walks across the
// hill, through the building's door into its hall and out again (and into
// the wall beside the door), in through the door and up the hall's stairs
// onto its gallery, runs off the porch roof, and walks into the river's
// channel until it swims. Each case runs against the map's own queries and
// against a slow reference that hands the movement every facet near the
// course (every terrain triangle, every liquid tile and every triangle of
// the building), and both meet the stored expectation: the closed form of
// the terrain, the building's floor, step and gallery heights, the river's
// level.

#include <cmath>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "archive/FileLayer.h"
#include "map/MapObjDef.h"
#include "map/MapQuery.h"
#include "map/TerrainFixture.h"
#include "tests/map/MapObjFiles.h"
#include "tests/objects/GameObjFixture.h"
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

// The river course: off the channel's bank across it (the channel runs
// along y at x = 16750 between y 16265 and 16370).
constexpr float kRiverY = 16320.0f;
constexpr float kRiverX0 = 16733.0f;

std::vector<CFacet>& Solid() {
    static std::vector<CFacet> s;
    return s;
}
std::vector<CFacet>& Water() {
    static std::vector<CFacet> s;
    return s;
}

// The slow reference: every facet of the course whose bounds meet the box,
// and the liquid surfaces when they are asked for (the map's box query
// hands out its terrain with them).
bool EveryFacet(const CAaBox& box, CWFacetData* out, uint32_t flags) {
    out->Empty();
    auto add = [&box, out](const std::vector<CFacet>& list) {
        for (const CFacet& f : list) {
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
    };
    add(Solid());
    if (flags & 0x10000) {
        add(Water());
    }
    out->FillGuids(0);
    return true;
}

using Case = MoveCase;

class MoveFixtureMap : public MoveWorldOn<TerrainSuite> {
protected:
    // The hero aboard the river lift (at x 16745), its top `gap` below the
    // river's surface (at 20).
    CMovement& BoardTheRiverLift(uint64_t lift, float gap) {
        Place(C3Vector(16750.0f, kRiverY, 0.0f), 0.0f);
        CMovement& m = Move();
        m.m_position.z = 20.0f - m.m_collisionHeight - gap;
        EXPECT_EQ(m.ForceSetTransport(lift), 1);
        return m;
    }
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
        Water().clear();
        MoveWorldOn<TerrainSuite>::TearDownTestSuite();
        QFileClearHash();
    }

    // The courses' ground: over the hill, around the building and across
    // the river.
    static bool NearACourse(const C3Vector& p) {
        auto in = [&p](float x0, float y0, float x1, float y1) {
            return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1;
        };
        return in(16420.0f, 16510.0f, 16600.0f, 16560.0f) ||
               in(kHouseX - 30.0f, kHouseY - 20.0f, kHouseX + 40.0f, kHouseY + 30.0f) ||
               in(kRiverX0 - 20.0f, kRiverY - 20.0f, kRiverX0 + 50.0f, kRiverY + 20.0f);
    }

    // Every terrain triangle and liquid tile of the loaded chunks near a
    // course and every building triangle.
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
                // Each liquid tile is two triangles facing up.
                for (const CChunkLiquid* liquid : chunk->liquids) {
                    for (uint32_t t = 0; liquid != nullptr && t < 64; ++t) {
                        if ((liquid->Tile(t % 8, t / 8) & 0x0F) == 15) {
                            continue;
                        }
                        uint32_t v = (t / 8) * 9 + t % 8;
                        auto at = [&](uint32_t i) { return liquid->localVerts[i] + chunk->chunkPos; };
                        CFacet a, b;
                        a.Set(at(v), at(v + 9), at(v + 10));
                        b.Set(at(v), at(v + 10), at(v + 1));
                        if (NearACourse(a.vertices[0])) {
                            Water().push_back(a);
                            Water().push_back(b);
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

// A walker's path out of the hall straight through its front wall beside
// the door: the wall holds the walker while the path goes on, and the pass
// that leaves it more than three yards behind its place on the path puts it
// there, through the wall, so that no pass ends with it further off.
TEST_F(MoveFixtureMap, APathThroughAWallHoldsItsWalkerAtMostThreeYardsBehind) {
    const float floor = s_floor;
    const float y = kHouseY + 2.0f;
    std::vector<C3Vector> path;
    for (int k = 0; k <= 16; ++k) {
        path.push_back(C3Vector(kHouseX + 7.0f - float(k), y, floor));
    }
    Place(path[1], float(M_PI));
    CMovement& m = Move();
    const uint32_t t0 = Now();
    const uint32_t duration = 3000;
    ASSERT_TRUE(m.OnSpline(t0, path.data(), uint32_t(path.size()), duration, 0x100));
    float mostBehind = 0.0f;
    for (uint32_t at = 10; at <= 2000; at += 10) {
        Now() = t0 + at;
        MovementIdleMoveUnits(nullptr, nullptr);
        ASSERT_NE(m.m_spline, nullptr) << at;
        C3Vector place;
        m.m_spline->path.Pos(float(at) / float(duration), place, NVeltrax::C3Spline::Eval_Arclength);
        float behind = (m.m_position - place).Mag();
        mostBehind = std::fmax(mostBehind, behind);
        ASSERT_LE(behind, 3.0f + 1e-3f) << "at " << at << " ms, held at x " << m.m_position.x;
    }
    // The wall did hold it, and it went on through.
    EXPECT_GT(mostBehind, 2.5f);
    EXPECT_LT(m.m_position.x, kHouseX - 2.0f);
}

TEST_F(MoveFixtureMap, InThroughTheDoorAndUpTheStairs) {
    // From the porch through the door, along the front wall to the foot of
    // the stairs, and up them: on each tread (the volume, 0.5 about its
    // centre, clear of both its edges) at that step's height, then at rest
    // on the gallery. The run keeps its speed as it climbs.
    const float floor = s_floor, rise = kWmoFixtureStepRise, depth = kWmoFixtureStepDepth;
    const float lane = kHouseY + 0.5f * (kWmoFixtureStairsY0 + kWmoFixtureStairsY1);
    const float x0 = kHouseX - 6.0f, turnX = kHouseX + 1.0f;
    // Cases act on 10 ms passes.
    const uint32_t alongWall = 1000, upStairs = alongWall + uint32_t((lane - kHouseY - 5.0f) / kRun * 100.0f) * 10;
    const float laneAt = kHouseY + 5.0f + kRun * float(upStairs - alongWall) / 1000.0f;
    auto face = [](float facing) { return [facing](CMovement& m, uint32_t t) { m.OnSetFacingLocal(t, facing); }; };
    Case c{"up the stairs",
           C3Vector(x0, kHouseY + 5.0f, floor),
           0.0f,
           {{0, MoveForward}, {alongWall, face(float(M_PI / 2))}, {upStairs, face(0.0f)}},
           {{alongWall, turnX, kHouseY + 5.0f, floor, 0.05f, MOVEFLAG_FORWARD}}};
    // The centre of step i's tread, reached at the run speed.
    auto at = [&](float x) { return upStairs + uint32_t((x - turnX) / kRun * 1000.0f); };
    for (int i = 0; i < kWmoFixtureSteps; ++i) {
        float mid = kHouseX + kWmoFixtureStairsX + depth * (float(i) + 0.5f);
        uint32_t t = at(mid) / 10 * 10;
        c.samples.push_back({t, turnX + kRun * float(t - upStairs) / 1000.0f, laneAt, floor + rise * float(i + 1),
                             0.05f, 0, MOVEFLAG_FALLING});
    }
    const float landing = kHouseX + kWmoFixtureStairsX + depth * float(kWmoFixtureSteps);
    const uint32_t stop = at(landing + 1.5f) / 10 * 10;
    c.steps.push_back({stop, MoveStop});
    const float top = floor + rise * float(kWmoFixtureSteps + 1);
    c.samples.push_back(
        {stop + 300, turnX + kRun * float(stop - upStairs) / 1000.0f, laneAt, top, 0.05f, 0, 0xF | MOVEFLAG_FALLING});
    Check(c);
    // Each sample stands higher than the one before.
    std::vector<uint32_t> flags;
    std::vector<C3Vector> got = RunCase(c, &flags);
    for (size_t i = 1; i < got.size(); ++i) {
        EXPECT_GT(got[i].z, got[i - 1].z + 0.3f) << i;
    }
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

// With both logs on, the moves narrate their steps: the plot (turning,
// pitching, the straight and arcing moves), the speed and direction, the
// sub-moves of a request, the ground move's sweeps, pushes and step ups,
// and the fall's steps.
TEST_F(MoveFixtureMap, TheLogsNarrateEachStepOfTheMoves) {
    CMovementGlobals* g = MovementGetGlobals();
    ASSERT_EQ(MovementToggleLogging(), 1);
    ASSERT_EQ(MovementToggleFallLogging(), 1);
    const float floor = s_floor;
    auto turnLeft = [](CMovement& m, uint32_t t) { m.OnTurnStartLocal(t, 1); };
    auto swimUp = [](CMovement& m, uint32_t t) {
        m.m_moveFlags |= MOVEFLAG_SWIMMING;
        m.OnPitchStartLocal(t, 1);
    };
    const float lane = kHouseY + 0.5f * (kWmoFixtureStairsY0 + kWmoFixtureStairsY1);
    std::vector<Case> cases = {
        {"into the wall", C3Vector(kHouseX + 6.0f, kHouseY + 2.0f, floor), float(M_PI), {{0, MoveForward}},
         {{1500, kAny, kAny, kAny, 1e6f}}},
        {"up the stairs", C3Vector(kHouseX + 1.0f, lane, floor), 0.0f, {{0, MoveForward}},
         {{2500, kAny, kAny, kAny, 1e6f}}},
        {"off the roof", C3Vector(kHouseX + 5.0f, kHouseY + 5.0f, floor + 4.0f), float(M_PI), {{0, MoveForward}},
         {{2000, kAny, kAny, kAny, 1e6f}}},
        {"a turning run", C3Vector(16440.0f, 16533.333f, Ground(16440.0f, 16533.333f)), 0.0f,
         {{0, MoveForward}, {0, turnLeft}, {300, MoveStop}},
         {{600, kAny, kAny, kAny, 1e6f}}},
        {"over the hill", C3Vector(16440.0f, 16533.333f, Ground(16440.0f, 16533.333f)), 0.0f, {{0, MoveForward}},
         {{3000, kAny, kAny, kAny, 1e6f}}},
        {"a swimmer rising", C3Vector(16750.0f, kRiverY, 16.0f), 0.0f, {{0, swimUp}, {0, MoveForward}},
         {{300, kAny, kAny, kAny, 1e6f}}},
    };
    // Starts a tenth of a pass's run apart: on one of them the wall is met
    // at the very end of a pass, with no time left for the rest.
    for (int i = 1; i < 10; ++i) {
        cases.push_back({"into the wall", C3Vector(kHouseX + 3.0f + 0.007f * float(i), kHouseY + 2.0f, floor),
                         float(M_PI), {{0, MoveForward}}, {{600, kAny, kAny, kAny, 1e6f}}});
    }
    for (const Case& c : cases) {
        std::vector<uint32_t> flags;
        RunCase(c, &flags);
    }
    ASSERT_EQ(MovementToggleLogging(), 0);
    ASSERT_EQ(MovementToggleFallLogging(), 0);
    auto read = [](const char* path) {
        std::ostringstream text;
        text << std::ifstream(path).rdbuf();
        return text.str();
    };
    char fallName[272];
    MovementFallLogName(g->logFileName, fallName, sizeof fallName);
    const std::string fall = read(fallName);
    const std::string moves = read(g->logFileName);
    char heroText[32];
    std::snprintf(heroText, sizeof heroText, "0x%016llX: ", (unsigned long long)kHero);
    const std::string h = heroText;
    // Each line's fixed start, and the text after its first conversion.
    const struct {
        const std::string* log;
        std::string start, after;
    } lines[] = {
        {&moves, h + "calc direction (", ") ("},
        {&moves, h + "Updating current speed to (", ")\n"},
        {&moves, h + "Updating current speed to zero\n", ""},
        {&moves, h + "Turning for ", " secs, from ("},
        {&moves, h + "Pitching for ", " secs, from ("},
        {&moves, h + "Plotting move for ", " ms\n"},
        {&moves, h + "Want to move (", ") straight for "},
        {&moves, h + "Want to move (", ") arcing for "},
        {&fall, h + "requested move (", "), should be ("},
        {&fall, h + "lastUpdateTime (0x", "), timeUsed ("},
        {&fall, h + "****| Completed move request\n", ""},
        {&fall, h + "Wanted to move (", ") direction, actually moved ("},
        {&fall, h + "Moved (", ") to touch ground at ("},
        {&fall, h + "consumed sufficient time, stopping move\n", ""},
        {&fall, h + "Pushing (", ") up to redirect off of walkable slope\n"},
        {&fall, h + "Pushing (", ") to redirect off of unwalkable slope\n"},
        {&fall, h + "====| Moved (", ") ms, ("},
        {&fall, h + "Stepping up (", ") high over obstacle to ("},
        {&fall, h + "Falling for ", " ms, start elevation ("},
        {&fall, h + "Trying to move (", " distance)\n"},
        {&fall, h + "Moved (", "% of intended) from ("},
    };
    for (const auto& l : lines) {
        bool found = false;
        for (size_t at = l.log->find(l.start); at != std::string::npos && !found;
             at = l.log->find(l.start, at + 1)) {
            const size_t end = l.log->find('\n', at);
            found = l.log->substr(at, end - at + 1).find(l.after, l.start.size()) != std::string::npos ||
                    (l.after.empty() && l.start.back() == '\n');
        }
        EXPECT_TRUE(found) << l.start << "..." << l.after;
    }
}

// Hover starts with a jump: on land, and for a swimmer whose top is within
// 1/36 yard of the river's surface (20); a swimmer deeper down only hovers.
TEST_F(MoveFixtureMap, HoverJumpsASwimmerOnlyAtTheSurface) {
    const float level = 20.0f;
    const struct {
        float top;  // below the surface
        bool jumps;
    } cases[] = {{0.01f, true}, {-0.5f, true}, {0.05f, false}, {1.0f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.top);
        Place(C3Vector(16750.0f, kRiverY, 0.0f), 0.0f);
        CMovement& m = Move();
        m.m_position.z = level - m.m_collisionHeight - c.top;
        m.m_moveFlags = MOVEFLAG_SWIMMING;
        m.Hover(Now(), 1);
        EXPECT_TRUE(m.m_moveFlags & MOVEFLAG_HOVER);
        EXPECT_EQ((m.m_moveFlags & MOVEFLAG_FALLING) != 0, c.jumps);
        if (c.jumps) {
            EXPECT_NEAR(m.m_jumpVelocity, -9.0967484f, 1e-5f);
        }
    }
}

// The game-object fixture's record and create helpers, for a lift here.
struct LiftMaker : GameObjWorld {
    using GameObjWorld::Make;
    using GameObjWorld::Record;
};

// A lift of entry 7001 standing in the river; the game-object module and
// its tables last as long as the lift.
struct RiverLift {
    static constexpr uint64_t kGuid = 0xF120000000007001ull;
    CGGameObject_C* object = nullptr;
    RiverLift() {
        CGGameObject_C::Initialize();
        TransportAnimationRec key{};
        key.m_ID = 3;
        key.m_TransportID = 7001;
        TransportAnimationRec later = key;
        later.m_ID = 4;
        later.m_TimeIndex = 4000;
        Reload(g_transportAnimationDB, {key, later});
        LiftMaker::Record(7001, 11, {});
        object = LiftMaker::Make(kGuid, 11, 7001, 16745.0f, kRiverY, 10.0f, {{"GAMEOBJECT_FLAGS", 0x8}});
        if (object != nullptr) {
            object->m_baseObj->UpdateMovement(0, 1.0f);
        }
    }
    ~RiverLift() {
        CGGameObject_C::Shutdown();
        g_gameObjectDBCache.Clear();
        g_transportAnimationDB.Free();
    }
};

// On a lift standing in the river the water's surface is asked at the
// mover's world place and compared with its world height: a swimmer on the
// lift at the surface hovers up with a jump.
TEST_F(MoveFixtureMap, ASwimmerOnALiftAtTheSurfaceHoversWithAJump) {
    RiverLift lift;
    ASSERT_NE(lift.object, nullptr);
    CMovement& m = BoardTheRiverLift(RiverLift::kGuid, 0.01f);
    EXPECT_LT(m.m_position.z, 10.0f);  // the place in the lift's frame
    m.m_moveFlags = MOVEFLAG_SWIMMING | MOVEFLAG_ONTRANSPORT;
    m.Hover(Now(), 1);
    EXPECT_TRUE(m.m_moveFlags & MOVEFLAG_FALLING);
    EXPECT_NEAR(m.m_jumpVelocity, -9.0967484f, 1e-5f);
    m.ForceSetTransport(0);
}

// A passenger's depth is the river's under its place in the world: deep
// enough on the lift, its move update starts a swim.
TEST_F(MoveFixtureMap, APassengerFindsTheRiverUnderItsPlaceInTheWorld) {
    RiverLift lift;
    ASSERT_NE(lift.object, nullptr);
    CMovement& m = BoardTheRiverLift(RiverLift::kGuid, 0.0f);
    m.m_moveFlags = 0;
    m.m_moveQueue.DiscardAll();
    OnMoveUpdate(kHero, Now());
    ASSERT_TRUE(m.m_moveQueue.HasEntries());
    EXPECT_EQ(m.m_moveQueue.Head()->kind, int32_t(PMOVE_EVT_START_SWIM));
    m.m_moveQueue.DiscardAll();
    m.ForceSetTransport(0);
}

TEST_F(MoveFixtureMap, IntoTheRiverUntilItSwims) {
    // Off the bank down into the channel: swimming once the water is three
    // quarters of the mover's height deep, after which it keeps its depth
    // just below that mark (unpitched, it neither sinks nor rises) at the
    // swim speed. As its swim begins it sinks a little further along the
    // bank: the swimmer's query for the liquid surfaces returns the bank's
    // terrain too, turned over with them.
    const float level = 20.0f, h = Move().m_collisionHeight;
    float waterLevel = 0.0f;
    uint32_t type = 0;
    C3Vector flow;
    ASSERT_TRUE(CWorld::QueryLiquidStatus(C3Vector(16750.0f, kRiverY, 15.0f), type, waterLevel, flow));
    EXPECT_NEAR(waterLevel, level, 1e-3f);
    // Where the ground meets that depth, from the closed form.
    float lo = kRiverX0, hi = 16750.0f;
    for (int i = 0; i < 40; ++i) {
        float mid = 0.5f * (lo + hi);
        (level - Ground(mid, kRiverY) > 0.75f * h ? hi : lo) = mid;
    }
    const float swimFrom = hi;
    const float swimZ = level - 0.75f * h;
    ASSERT_GT(Ground(kRiverX0, kRiverY), level);
    ASSERT_GT(swimFrom, kRiverX0 + 5.0f);
    Case c{"into the river", C3Vector(kRiverX0, kRiverY, Ground(kRiverX0, kRiverY)), 0.0f, {{0, MoveForward}}, {}};
    c.samples.push_back({500, kAny, kRiverY, kAny, 0.01f, MOVEFLAG_FORWARD, MOVEFLAG_SWIMMING | MOVEFLAG_FALLING});
    for (uint32_t t : {2000u, 2500u, 3000u, 3500u}) {
        c.samples.push_back(
            {t, kAny, kRiverY, swimZ - 0.1f, 0.1f, MOVEFLAG_FORWARD | MOVEFLAG_SWIMMING, MOVEFLAG_FALLING});
    }
    Check(c);
    std::vector<uint32_t> flags;
    std::vector<C3Vector> got = RunCase(c, &flags);
    // On the bank it walked on the ground; in the water it swims past the
    // closed form's shore line at the swim speed.
    float mesh = 0.0f;
    ASSERT_TRUE(CMap::GetTerrainHeight(got[0], &mesh, nullptr));
    EXPECT_NEAR(got[0].z, mesh, 0.01f);
    EXPECT_NEAR(mesh, Ground(got[0].x, kRiverY), 0.1f);  // the cells' flat faces on the curved bank
    EXPECT_GT(got[1].x, swimFrom);
    for (size_t i = 2; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].z, got[1].z, 1e-3f) << i;
    }
    EXPECT_NEAR(got[4].x - got[1].x, 1.5f * Move().m_swimSpeed, 0.05f);
    EXPECT_NEAR(Move().GetCurrentSpeed(), Move().m_swimSpeed, 1e-4f);
}

// A body lying in the river is drowned when its entity's liquid stands
// more than 2/3 of a yard over it; the river's surface is at 20.
class CorpseInTheRiver : public MoveFixtureMap {
protected:
    CorpseInTheRiver() { m_playerType = PLAYER_NORMAL; }
    void SetUp() override {
        MoveFixtureMap::SetUp();
        CGCorpse_C::Initialize();
    }
    void TearDown() override {
        CGCorpse_C::Shutdown();
        MoveFixtureMap::TearDown();
    }
    // A body the server brings in at (16750, river, z); null when none came.
    CGCorpse_C* BringBody(uint64_t guid, float z) {
        objwrite::Movement at;
        at.x = 16750.0f;
        at.y = kRiverY;
        at.z = z;
        std::vector<objwrite::Field> f = objwrite::GuidField("OBJECT_FIELD_GUID", guid);
        f.push_back({"OBJECT_FIELD_TYPE", 0x81});
        f.push_back({"OBJECT_FIELD_SCALE_X", objwrite::FloatBits(1.0f)});
        objwrite::UpdateWriter w;
        w.Create(ID_CORPSE, guid, at, f);
        objwrite::Bytes body = w.Update();
        CDataStore store(body.data(), uint32_t(body.size()));
        ObjectUpdateHandler(nullptr, 169, Now(), &store);
        return static_cast<CGCorpse_C*>(OBJECT_PTR(guid));
    }
};

TEST_F(CorpseInTheRiver, DrownedBelowTwoThirdsOfAYard) {
    const struct {
        float depth;  // of the surface over the body
        int submerged;
    } cases[] = {{0.75f, 1}, {0.6f, 0}, {0.1f, 0}, {-1.0f, 0}};
    uint64_t guid = 0xF100000000007A01ull;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.depth);
        CGCorpse_C* corpse = BringBody(guid, 20.0f - c.depth);
        ASSERT_NE(corpse, nullptr);
        ASSERT_NE(corpse->m_worldObject, nullptr);
        EXPECT_EQ(corpse->m_submerged, c.submerged);
        ++guid;
    }
}

// A body in a building's dry hall is not drowned by the river under the
// building: the liquid is the one its entity stands in.
TEST_F(CorpseInTheRiver, ABodyInADryHallOverTheRiverIsNotDrowned) {
    CMapObjDef* def = CMapObjDef::Create(kWmoFixtureName, C3Vector(16745.0f, kRiverY - 5.0f, 18.5f), 0.0f, 1);
    ++def->refCount;
    CAaBox all(C3Vector(16000.0f, 16000.0f, -1000.0f), C3Vector(17066.0f, 17066.0f, 1000.0f));
    CMapObjDef::UpdateAll(all, all);
    CMapObjDef::UpdateAll(all, all);
    const uint64_t guid = 0xF100000000007B01ull;
    const float floor = 19.0f;  // the hall's floor, a yard under the river's surface
    CGCorpse_C* corpse = BringBody(guid, floor);
    ASSERT_NE(corpse, nullptr);
    ASSERT_NE(corpse->m_worldObject, nullptr);
    ASSERT_TRUE(corpse->m_worldObject->state0 & 0x80) << "inside the hall";
    uint32_t type = 0, flag = 0;
    float level = 0.0f;
    C3Vector flow;
    ASSERT_TRUE(CMapQuery::QueryLiquidStatus(C3Vector(16750.0f, kRiverY, floor), type, level, flow, flag))
        << "the river runs under the hall";
    EXPECT_EQ(corpse->m_submerged, 0);
    --def->refCount;
    CMapObjDef::Purge(def);
}

}  // namespace
