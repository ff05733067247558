// Golden movement cases on the movement course (a map of one building made
// by our map writer: stairs, a walkable and a too-steep ramp, a ledge, a
// high ledge, a low ceiling and a river): the active player from a start
// state and its move events to positions at chosen times. Every case runs
// twice, against the world's facet query and against a slow reference that
// hands the collision volume every triangle of the map, and both must meet
// the stored expectation.

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "map/Map.h"
#include "world/World.h"
#include "tests/map/MapObjFiles.h"
#include "tests/objects/MoveTestWorld.h"

using namespace NVeltrax;
using namespace movetest;

namespace {

constexpr float kGravity = 19.291103f;
constexpr float kTerminal = 60.148003f;

// Every triangle of the course (placed at the origin, unturned) and its
// water surface, as the reference hands them to the movement.
std::vector<CFacet>& Solid() {
    static std::vector<CFacet> s;
    return s;
}
std::vector<CFacet>& Water() {
    static std::vector<CFacet> s;
    return s;
}

void BuildReference() {
    WmoDesc d = WmoMovementCourse();
    for (const WmoTri& t : d.groups[0].tris) {
        CFacet f;
        f.Set(C3Vector(t.p[0].x, t.p[0].y, t.p[0].z), C3Vector(t.p[1].x, t.p[1].y, t.p[1].z),
              C3Vector(t.p[2].x, t.p[2].y, t.p[2].z));
        Solid().push_back(f);
    }
    const WmoLiquidDesc& l = d.groups[0].liquid;
    const float tile = 4.1666665f;
    for (int32_t j = 0; j < l.tilesY; ++j) {
        for (int32_t i = 0; i < l.tilesX; ++i) {
            float x0 = l.corner.x + tile * float(i), y0 = l.corner.y + tile * float(j);
            C3Vector a(x0, y0, l.height), b(x0 + tile, y0, l.height), c(x0 + tile, y0 + tile, l.height),
                e(x0, y0 + tile, l.height);
            CFacet f1, f2;
            f1.Set(a, b, c);
            f2.Set(a, c, e);
            Water().push_back(f1);
            Water().push_back(f2);
        }
    }
}

// The slow reference: every facet of the map, whatever the box.
bool EveryFacet(const CAaBox&, CWFacetData* out, uint32_t flags) {
    out->Empty();
    auto add = [out](const std::vector<CFacet>& list) {
        for (const CFacet& f : list) {
            out->AddFacet(f.vertices[0], f.vertices[1], f.vertices[2]);
        }
    };
    if (flags != 0x10000) {
        add(Solid());
    }
    if (flags & 0x10000) {
        add(Water());
    }
    out->FillGuids(0);
    return true;
}

using Case = MoveCase;
constexpr auto Forward = MoveForward;
constexpr auto Stop = MoveStop;

class MoveGolden : public MoveWorld {
protected:
    static void SetUpTestSuite() {
        MoveWorld::SetUpTestSuite();
        BuildReference();
        mapobjtest::InstallNoModels(true);
        CMap::Initialize();
        CMap::bDungeon = 1;
        mapobjtest::Install(WmoMovementCourse(), kWmoCourseName);
        s_def = CMapObjDef::Create(kWmoCourseName, C3Vector(0.0f, 0.0f, 0.0f), 0.0f, 1);
        ++s_def->refCount;
        CAaBox all(C3Vector(-1e4f), C3Vector(1e4f));
        CMapObjDef::UpdateAll(all, all);
    }
    static void TearDownTestSuite() {
        --s_def->refCount;
        CMapObjDef::Purge(s_def);
        mapobjtest::CloseBuildingsMap();
    }

    void Check(const Case& c) { CheckCase(c, EveryFacet, 1e-3f); }

    static CMapObjDef* s_def;
};

CMapObjDef* MoveGolden::s_def = nullptr;

TEST_F(MoveGolden, WalkingClimbingAndBlocked) {
    const float run = 7.0f;
    const Case cases[] = {
        {"flat floor",
         C3Vector(-5, -5, 0),
         0.0f,
         {{0, Forward}, {1000, Stop}},
         {{500, -5 + 0.5f * run, -5, 0, 0.02f, MOVEFLAG_FORWARD}, {1200, -5 + run, -5, 0, 0.02f, 0, 0xF}}},
        {"up the stairs",
         C3Vector(5, kWmoCourseStairsY, 0),
         0.0f,
         {{0, Forward}, {1800, Stop}},
         {{300, 7.1f, kWmoCourseStairsY, 0, 0.05f}, {1900, kAny, kWmoCourseStairsY, 2.0f, 0.02f, 0, MOVEFLAG_FALLING}}},
        {"up the walkable ramp",
         C3Vector(5, kWmoCourseRamp45Y, 0),
         0.0f,
         {{0, Forward}, {2000, Stop}},
         {{1000, 12.0f, kWmoCourseRamp45Y, 2.0f, 0.1f}, {2100, kAny, kWmoCourseRamp45Y, 5.0f, 0.02f}}},
        {"the steep ramp stops the climb",
         C3Vector(5, kWmoCourseRamp55Y, 0),
         0.0f,
         {{0, Forward}},
         {{2000, kAny, kWmoCourseRamp55Y, kAny, 0.05f, MOVEFLAG_FORWARD}}},
        {"off the ledge",
         C3Vector(14, kWmoCourseLedgeY, 5),
         0.0f,
         {{0, Forward}, {1500, Stop}},
         {{1000, kAny, kWmoCourseLedgeY, kAny, 0.05f, MOVEFLAG_FALLING},
          {2000, kAny, kWmoCourseLedgeY, 0.0f, 0.02f, 0, MOVEFLAG_FALLING | 0xF}}},
    };
    for (const Case& c : cases) {
        Check(c);
    }
    // The steep ramp: the mover got nowhere near its top. The ledge: the
    // fall began past its edge and ended beyond it on the floor.
    std::vector<uint32_t> flags;
    std::vector<C3Vector> steep = RunCase(cases[3], &flags);
    EXPECT_LT(steep[0].x, 11.0f);
    EXPECT_LT(steep[0].z, 1.5f);
    std::vector<C3Vector> ledge = RunCase(cases[4], &flags);
    EXPECT_GT(ledge[0].x, 20.0f);
    EXPECT_GT(ledge[1].x, 21.0f);
}

TEST_F(MoveGolden, LandingsOffTheLedgesFollowTheDamageRule) {
    // Off the ledge (5): soft. Off the high ledge (20) with 1000 of 1000
    // health: hard, survived (floor(7 / 57 x 1000) = 122); with 100 of
    // 1000: predicted dead.
    struct Landing {
        float y, top;
        uint32_t health;
        CGUnit_C::FallOutcome outcome;
    };
    const Landing landings[] = {{kWmoCourseLedgeY, 5.0f, 1000, CGUnit_C::FALL_SOFT},
                                {kWmoCourseHighLedgeY, 20.0f, 1000, CGUnit_C::FALL_HARD},
                                {kWmoCourseHighLedgeY, 20.0f, 100, CGUnit_C::FALL_DEATH}};
    for (const Landing& l : landings) {
        Hero()->m_unit[UNIT_FIELD_HEALTH] = l.health;
        Place(C3Vector(17, l.y, l.top), 0.0f);
        Move().OnMoveStartLocal(Now(), 1);
        for (int i = 0; i < 80 && (Move().m_position.x < 20.5f || (Move().m_moveFlags & MOVEFLAG_FALLING)); ++i) {
            Run(50, 50);
        }
        EXPECT_FALSE(Move().m_moveFlags & MOVEFLAG_FALLING) << l.y;
        EXPECT_NEAR(Move().m_position.z, 0.0f, 0.02f);
        EXPECT_EQ(Hero()->PredictFallLanding(Move().GetDistanceFallen(), Move().m_moveFlags), l.outcome)
            << l.y << " " << l.health;
        Move().OnMoveStopLocal(Now());
        Run(50);
    }
}

TEST_F(MoveGolden, FallingFollowsTheClosedFormUntilTheFloor) {
    Case c{"free fall",
           C3Vector(-5, -5, 40),
           0.0f,
           {{0,
             [](CMovement& m, uint32_t) {
                 m.StartFalling();
                 m.JoinMovers();
             }}},
           {}};
    for (uint32_t t : {200u, 600u, 1000u, 1500u}) {
        float s = float(t) / 1000.0f;
        float drop = std::fmin(kGravity * s * s * 0.5f, 1e9f);
        c.samples.push_back({t, -5, -5, 40.0f - drop, 0.02f, MOVEFLAG_FALLING});
    }
    // 40 units take sqrt(2 x 40 / g) = 2.036 s: on the floor by then.
    c.samples.push_back({2300, -5, -5, 0.0f, 0.02f, 0, MOVEFLAG_FALLING});
    Check(c);
    // The long fall reaches the terminal velocity after 3.118 s, having
    // dropped 93.77.
    float t1 = kTerminal / kGravity;
    EXPECT_NEAR(t1, 3.118f, 0.001f);
    EXPECT_NEAR(kGravity * t1 * t1 * 0.5f, 93.77f, 0.01f);
}

TEST_F(MoveGolden, JumpsRiseToTheirPeakOrToTheCeiling) {
    // Free: 7.9555473^2 / 2g = 1.6404 above the floor. Under the ceiling
    // at 2.6 the 2.0 tall volume stops at 0.6.
    struct Jumper {
        C3Vector at;
        float peak;
    };
    for (const Jumper& j : {Jumper{C3Vector(-5, -5, 0), 1.6404f}, Jumper{C3Vector(10, kWmoCourseCeilingY, 0), 0.6f}}) {
        for (MOVEFACETQUERY q : {static_cast<MOVEFACETQUERY>(nullptr), EveryFacet}) {
            MovementSetFacetQuery(q);
            Place(j.at, 0.0f);
            Move().OnJumpLocal(Now());
            float peak = 0.0f;
            for (int i = 0; i < 150; ++i) {
                Run(10, 10);
                peak = std::fmax(peak, Move().m_position.z);
            }
            EXPECT_NEAR(peak, j.peak, 0.03f);
            EXPECT_NEAR(Move().m_position.z, 0.0f, 0.02f);
            EXPECT_FALSE(Move().m_moveFlags & MOVEFLAG_FALLING);
        }
    }
    MovementSetFacetQuery(nullptr);
}

TEST_F(MoveGolden, IntoTheRiverAndUpToItsSurface) {
    Case c{"river",
           C3Vector(25, 10, 0),
           0.0f,
           {{0, Forward},
            {1500, [](CMovement& m, uint32_t t) { m.OnSetPitchLocal(t, -0.8f); }},
            {2200, [](CMovement& m, uint32_t t) { m.OnSetPitchLocal(t, 1.2f); }}},
           {}};
    // Off the bank at x 30 into water three deep: swimming once three
    // quarters of its height are under the surface.
    c.samples.push_back({1400, kAny, 10, kAny, 0.05f, MOVEFLAG_SWIMMING, MOVEFLAG_FALLING});
    // Pitched down it dives to the bed; pitched up it rises until three
    // quarters of its height are under the surface (1 - 0.75 x 2).
    c.samples.push_back({2200, kAny, 10, -2.0f, 0.05f, MOVEFLAG_SWIMMING});
    for (uint32_t t = 3500; t <= 4000; t += 50) {
        c.samples.push_back({t, kAny, 10, kWmoCourseRiverLevel - 1.5f, 0.005f, MOVEFLAG_SWIMMING, MOVEFLAG_FALLING});
    }
    Check(c);
}

}  // namespace
