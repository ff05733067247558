// Movement of units this client does not move: server splines (positions
// over time, refused paths, drift, banking, the events that end a path, the
// transport frame), the remote movement events and their edge cases, the
// catch-up of late records, the unit's movement messages with the monster
// move's decoding, a table of malformed messages that change nothing, and
// the tracker with the smoothed facing (its use of a game object it arrives
// at, at our own world server).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "base/Quarn.h"
#include "events/Events.h"
#include "net/NetClient.h"
#include "objects/Objects.h"
#include "objects/WorldGameFixture.h"
#include "tools/objwrite/ObjWriter.h"

using NVeltrax::C2Vector;
using NVeltrax::C3Vector;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint64_t kHero = 0x0000000000000301ull;
constexpr uint64_t kWolf = 0xF130000000000D01ull;
constexpr uint64_t kHawk = 0xF130000000000D02ull;
constexpr uint64_t kCrate = 0xF110000000000E01ull;
constexpr uint32_t kNow = 5000;

using objwrite::Base;

// A manager with the active player, two creatures and a crate.
class MoveRemote : public testing::Test {
protected:
    static void SetUpTestSuite() { ObjectAllocInitialize(); }

    void SetUp() override {
        ConsoleCommandInitialize();
        ClntObjMgrInitializeShared();
        m_mgr = ClntObjMgrCreate(PLAYER_BOT, nullptr);
        ClntObjMgrSetCurrent(m_mgr);
        MovementInitialize((m_root.Path() + "/move.txt").c_str());
        objwrite::UpdateWriter w;
        objwrite::Movement heroAt;
        heroAt.x = 10.0f;
        heroAt.y = 10.0f;
        w.Create(4, kHero, heroAt, Base(kHero, 25, {{"UNIT_FIELD_HEALTH", 100}}), 1);
        objwrite::Movement wolfAt;
        wolfAt.x = 20.0f;
        wolfAt.y = 10.0f;
        wolfAt.flags = MOVEFLAG_FORWARD;
        w.Create(3, kWolf, wolfAt, Base(kWolf, 9, {{"UNIT_FIELD_HEALTH", 50}}));
        objwrite::Movement hawkAt;
        hawkAt.x = 30.0f;
        hawkAt.y = 10.0f;
        hawkAt.z = 5.0f;
        hawkAt.flags = MOVEFLAG_FORWARD;
        w.Create(3, kHawk, hawkAt, Base(kHawk, 9, {{"UNIT_FIELD_HEALTH", 50}}));
        w.Create(5, kCrate, objwrite::Movement{}, Base(kCrate, 33));
        Bytes m = w.Update();
        CDataStore store(m.data(), uint32_t(m.size()));
        ObjectUpdateHandler(nullptr, 169, kNow, &store);
        ASSERT_NE(Unit(kWolf), nullptr);
        ASSERT_NE(Unit(kHero), nullptr);
        // The movement pass and the units' clocks stand after every record
        // the tests send: each is due, on time, and applies at once, however
        // slow the machine.
        CMovementGlobals* g = MovementGetGlobals();
        g->lastUpdateTime = g->currUpdateTime = OsGetAsyncTimeMsPrecise() + 100000;
        for (uint64_t guid : {kHero, kWolf, kHawk}) {
            Unit(guid)->m_move.m_lastStatusLocalTime = g->lastUpdateTime;
        }
    }
    void TearDown() override {
        MovementDestroy();
        ClntObjMgrDestroy();
        ClntObjMgrDestruct(m_mgr);
        ClntObjMgrDestroyShared();
        ConsoleCommandDestroy();
        QRegDestroy();
    }

    static CGUnit_C* Unit(uint64_t guid) {
        CGObject_C* o = ClntObjMgrObjectPtr(guid, __FILE__, __LINE__);
        return o && o->IsA(TYPE_UNIT) ? static_cast<CGUnit_C*>(o) : nullptr;
    }
    static int Dispatch(uint32_t id, const Bytes& body) {
        CDataStore store(body.data(), uint32_t(body.size()));
        return CGUnit_C::DispatchMovementMessage(id, kNow, &store);
    }
    static objwrite::MoveStatus StatusAt(float x, float y, float z, uint32_t flags = 0, float facing = 0.0f) {
        objwrite::MoveStatus s;
        s.x = x;
        s.y = y;
        s.z = z;
        s.flags = flags;
        s.facing = facing;
        return s;
    }

    testsupport::TempFolder m_root{"moveremote"};
    ClntObjMgr* m_mgr = nullptr;
};

// A straight path from (0,0,0) to (10,0,0) a yard a point (with the point
// behind and the copy of the last).
std::vector<C3Vector> Straight() {
    std::vector<C3Vector> p;
    for (int x = -1; x <= 10; ++x) {
        p.push_back(C3Vector(float(x), 0, 0));
    }
    p.push_back(C3Vector(10, 0, 0));
    return p;
}

TEST_F(MoveRemote, SplinePositionsOverTime) {
    CMovement& m = Unit(kWolf)->m_move;
    std::vector<C3Vector> path = Straight();
    m.m_position = C3Vector(0, 0, 0);
    const uint32_t t0 = 0xFFFFFC00u;  // the path runs across the clock's wrap
    ASSERT_TRUE(m.OnSpline(t0, path.data(), uint32_t(path.size()), 2000, 0x100 | SPLINEFLAG_FACE_ANGLE));
    m.OnSplineDoneFace(1.25f);
    EXPECT_TRUE(m.IsSplineActive());
    EXPECT_TRUE(m.IsInMoversList());
    EXPECT_TRUE(m.m_moveFlags & MOVEFLAG_FORWARD);
    EXPECT_FALSE(m.m_moveFlags & MOVEFLAG_WALK_MODE);  // the run flag
    // The speed along the path is its length over its time.
    EXPECT_NEAR(m.GetCurrentSpeed(), 5.0f, 0.05f);
    struct Case {
        int32_t at;
        float x;
    };
    const Case cases[] = {{-300, 0.0f}, {0, 0.0f}, {500, 2.5f}, {1000, 5.0f}, {1500, 7.5f}};
    for (const Case& c : cases) {
        m.StepSplineMover(t0 + uint32_t(c.at));
        EXPECT_NEAR(m.m_position.x, c.x, 0.1f) << c.at;
        EXPECT_NEAR(m.m_position.y, 0.0f, 0.01f) << c.at;
        EXPECT_NEAR(m.m_facing, 0.0f, 0.01f) << c.at;
        EXPECT_TRUE(m.m_moveFlags & MOVEFLAG_FORWARD) << c.at;
    }
    // At the end: done, stopped at the destination, facing as asked.
    m.StepSplineMover(t0 + 2500);
    EXPECT_NEAR(m.m_position.x, 10.0f, 0.01f);
    EXPECT_FALSE(m.m_moveFlags & MOVEFLAG_FORWARD);
    EXPECT_FLOAT_EQ(m.m_facing, 1.25f);
    EXPECT_FALSE(m.IsSplineActive());
    EXPECT_FALSE(m.IsInMoversList());
}

TEST_F(MoveRemote, UnusablePathsAreRefused) {
    CMovement& m = Unit(kHawk)->m_move;
    struct Case {
        const char* name;
        std::vector<C3Vector> points;
        uint32_t duration;
    };
    const Case cases[] = {
        {"three points", {C3Vector(0, 0, 0), C3Vector(1, 0, 0), C3Vector(2, 0, 0)}, 1000},
        {"no time", Straight(), 0},
        {"not a number", {C3Vector(0, 0, 0), C3Vector(1, NAN, 0), C3Vector(2, 0, 0), C3Vector(3, 0, 0)}, 1000},
        {"off the map", {C3Vector(0, 0, 0), C3Vector(1, 0, 0), C3Vector(3e9f, 0, 0), C3Vector(3, 0, 0)}, 1000},
        {"interior in one place", {C3Vector(0, 0, 0), C3Vector(1, 0, 0), C3Vector(1, 0, 0), C3Vector(3, 0, 0)}, 1000},
    };
    for (const Case& c : cases) {
        C3Vector before = m.m_position;
        uint32_t flags = m.m_moveFlags;
        EXPECT_FALSE(m.OnSpline(kNow, c.points.data(), uint32_t(c.points.size()), c.duration, 0)) << c.name;
        EXPECT_EQ(m.m_spline, nullptr) << c.name;
        EXPECT_EQ(m.m_moveFlags, flags) << c.name;
        EXPECT_FLOAT_EQ(m.m_position.x, before.x) << c.name;
    }
}

TEST_F(MoveRemote, MoversFarFromTheirPathArePutBackOnIt) {
    CMovement& m = Unit(kWolf)->m_move;
    std::vector<C3Vector> path = Straight();
    struct Case {
        float off;
        int result;
        float y;
    };
    const Case cases[] = {{2.9f, 1, 2.9f}, {3.1f, 0, 0.0f}};
    for (const Case& c : cases) {
        m.m_position = C3Vector(0, 0, 0);
        ASSERT_TRUE(m.OnSpline(kNow, path.data(), uint32_t(path.size()), 2000, 0));
        m.m_position = C3Vector(5.0f, c.off, 0.0f);
        C3Vector offset;
        EXPECT_EQ(m.PlotUnitSplineMovement(kNow + 1000, &offset), c.result) << c.off;
        EXPECT_NEAR(m.m_position.y, c.y, 1e-4f) << c.off;
        EXPECT_NEAR(offset.x, 5.0f, 0.1f) << c.off;  // from the anchor at the start
    }
    // Frozen: nothing computed, success.
    m.m_spline->flags |= 0x80000000u;
    m.m_position = C3Vector(50, 50, 0);
    C3Vector offset(7, 7, 7);
    EXPECT_EQ(m.PlotUnitSplineMovement(kNow + 1500, &offset), 1);
    EXPECT_FLOAT_EQ(offset.x, 7.0f);
}

TEST_F(MoveRemote, FlyersBankIntoTheirTurnsAtMostAQuarterTurn) {
    CMovement& m = Unit(kHawk)->m_move;
    // A quarter circle to the left, then the same to the right.
    auto arc = [](float side) {
        std::vector<C3Vector> p;
        p.push_back(C3Vector(-1, 0, 5));
        for (int i = 0; i <= 8; ++i) {
            float a = 1.5707964f * float(i) / 8.0f;
            p.push_back(C3Vector(10.0f * std::sin(a), side * 10.0f * (1.0f - std::cos(a)), 5));
        }
        p.push_back(p.back());
        return p;
    };
    float tilt[2];
    for (int k = 0; k < 2; ++k) {
        std::vector<C3Vector> p = arc(k == 0 ? 1.0f : -1.0f);
        ASSERT_TRUE(m.OnSpline(kNow, p.data(), uint32_t(p.size()), 4000, 0x200));
        EXPECT_TRUE(m.IsBankingSpline());
        m.StepSplineMover(kNow + 1000);
        C3Vector n = m.m_groundNormal;
        EXPECT_NEAR(n.Mag(), 1.0f, 1e-3f);
        EXPECT_GE(n.z, -1e-4f);  // never past a quarter turn
        EXPECT_LT(n.z, 0.999f);  // but banked
        // The side the normal leans to, across the direction of travel.
        C3Vector d = m.m_direction;
        tilt[k] = d.x * n.y - d.y * n.x;
    }
    EXPECT_LT(tilt[0] * tilt[1], 0.0f);  // left and right bank opposite ways
}

// Paths flown by the movement pass itself, a pass every 100 ms: on the path
// at each pass, then stopped at the destination, facing as asked, and out of
// the movers list.
TEST_F(MoveRemote, ThePassFliesPathsToTheirEnd) {
    // The hawk starts at (30,10,5): east along y = 10, or a quarter circle
    // of radius 10 to the left (its centre at (30,20,5)).
    auto straight = [] {
        std::vector<C3Vector> p;
        for (int x = 29; x <= 40; ++x) {
            p.push_back(C3Vector(float(x), 10, 5));
        }
        p.push_back(p.back());
        return p;
    };
    auto arc = [] {
        std::vector<C3Vector> p = {C3Vector(29, 10, 5)};
        for (int i = 0; i <= 8; ++i) {
            float a = 1.5707964f * float(i) / 8.0f;
            p.push_back(C3Vector(30.0f + 10.0f * std::sin(a), 20.0f - 10.0f * std::cos(a), 5));
        }
        p.push_back(p.back());
        return p;
    };
    struct Case {
        const char* name;
        std::vector<C3Vector> path;
        uint32_t flags;
        C3Vector end;
        bool banks;      // leans into its turn on the way
        bool facePoint;  // faces a point at the end, not an angle
    };
    // The path ends at its last point but one: the last only shapes the curve.
    std::vector<C3Vector> outer = straight();
    outer.back() = C3Vector(41.5f, 10, 5);
    const Case cases[] = {
        {"straight flyer", straight(), 0x200, C3Vector(40, 10, 5), false, false},
        {"turning flyer", arc(), 0x200, C3Vector(40, 20, 5), true, false},
        {"an outer last point, facing a point", outer, 0x200, C3Vector(40, 10, 5), false, true},
    };
    CMovementGlobals* g = MovementGetGlobals();
    for (const Case& c : cases) {
        CMovement& m = Unit(kHawk)->m_move;
        m.m_position = C3Vector(30, 10, 5);
        uint32_t t = g->lastUpdateTime;
        ASSERT_TRUE(m.OnSpline(t, c.path.data(), uint32_t(c.path.size()), 2000, c.flags)) << c.name;
        if (c.facePoint) {
            m.OnSplineDoneFace(C3Vector(40, 20, 5));
        } else {
            m.OnSplineDoneFace(2.5f);
        }
        ASSERT_TRUE(m.IsInMoversList()) << c.name;
        bool leaned = false;
        for (uint32_t pass = 1; pass <= 19; ++pass) {
            CMovement::MoveUnits(t + 100, t);
            t += 100;
            g->currUpdateTime = g->lastUpdateTime = t;
            ASSERT_TRUE(m.m_moveFlags & MOVEFLAG_FORWARD) << c.name << " pass " << pass;
            if (c.banks) {
                EXPECT_NEAR((m.m_position - C3Vector(30, 20, 5)).Mag(), 10.0f, 0.2f) << c.name << " pass " << pass;
                leaned = leaned || m.m_groundNormal.z < 0.99f;
            } else {
                EXPECT_NEAR(m.m_position.x, 30.0f + 0.5f * float(pass), 0.1f) << c.name << " pass " << pass;
                EXPECT_NEAR(m.m_position.y, 10.0f, 1e-3f) << c.name;
                EXPECT_NEAR(m.m_facing, 0.0f, 1e-3f) << c.name;
                EXPECT_NEAR(m.m_groundNormal.z, 1.0f, 1e-3f) << c.name;
            }
            EXPECT_NEAR(m.m_position.z, 5.0f, 1e-3f) << c.name;
        }
        EXPECT_EQ(leaned, c.banks) << c.name;
        // The pass that reaches the end of the path ends it.
        CMovement::MoveUnits(t + 200, t);
        t += 200;
        g->currUpdateTime = g->lastUpdateTime = t;
        EXPECT_NEAR((m.m_position - c.end).Mag(), 0.0f, 0.01f) << c.name;
        EXPECT_FALSE(m.m_moveFlags & MOVEFLAG_FORWARD) << c.name;
        EXPECT_NEAR(m.m_facing, c.facePoint ? 1.5707964f : 2.5f, 1e-5f) << c.name;
        EXPECT_FALSE(m.IsSplineActive()) << c.name;
        EXPECT_FALSE(m.IsInMoversList()) << c.name;
    }
}

// The pass keeps the segment a mover was last on between passes. Whatever
// order the times come in and however the path was given, the place,
// heading and facing are bit for bit those of the path's own frame at that
// time, and a flyer banks toward the path's own place a second ahead.
TEST_F(MoveRemote, PathsAreFollowedExactlyAsTheirCurveGivesThem) {
    auto bits = [](const C3Vector& v) {
        uint32_t b[3];
        std::memcpy(b, &v.x, sizeof(b));
        return std::vector<uint32_t>(b, b + 3);
    };
    // Ten points winding a yard and a half apart; segments of very unequal
    // lengths; a sharp zigzag (the heading falls back on the chord); a
    // vertical climb (no side vector); a single segment.
    std::vector<C3Vector> winding;
    for (int k = 0; k < 10; ++k) {
        winding.push_back(
            C3Vector(40.0f + 1.5f * float(k), 40.0f + float((k * 7 + 3) % 5) * 0.5f, 20.0f + float(k % 3)));
    }
    const std::vector<C3Vector> uneven = {C3Vector(0, 0, 1),  C3Vector(1, 0, 1),     C3Vector(1.2f, 0, 1),
                                          C3Vector(30, 2, 1), C3Vector(30.5f, 3, 1), C3Vector(31, 3, 1),
                                          C3Vector(60, 9, 4), C3Vector(61, 9, 4)};
    const std::vector<C3Vector> zigzag = {C3Vector(0, 0, 0), C3Vector(1, 0, 0), C3Vector(2, 3, 0), C3Vector(3, 0, 0),
                                          C3Vector(4, 3, 0), C3Vector(5, 0, 0), C3Vector(6, 0, 0)};
    const std::vector<C3Vector> climb = {C3Vector(5, 5, 0), C3Vector(5, 5, 1), C3Vector(5, 5, 4),
                                         C3Vector(5, 5, 8), C3Vector(5, 5, 9), C3Vector(5, 5, 10)};
    const std::vector<C3Vector> single = {C3Vector(0, 0, 2), C3Vector(1, 1, 2), C3Vector(4, 2, 2), C3Vector(6, 6, 2)};
    struct Case {
        const char* name;
        const std::vector<C3Vector>* path;
    };
    const Case cases[] = {
        {"winding", &winding}, {"uneven", &uneven}, {"zigzag", &zigzag}, {"climb", &climb}, {"single", &single}};
    // Forward a frame at a time, back to the start, jumps over several
    // segments both ways, and both ends.
    std::vector<int32_t> times;
    for (int32_t at = 0; at <= 8000; at += 16) {
        times.push_back(at);
    }
    for (int32_t at : {100, 7900, 2500, 2400, 6000, 0, 8000, 9000, -50, 4000}) {
        times.push_back(at);
    }
    // The bank the path asks for, worked out from the curve's own frame and
    // look-ahead place: twice the turn toward that place, at most a quarter
    // turn, the frame's up vector turned that much about the heading.
    auto bankedUp = [](const NVeltrax::C3Spline& path, const NVeltrax::C44Matrix& frame, float ahead,
                       const C3Vector& from) {
        C3Vector next;
        path.Pos(ahead, next, NVeltrax::C3Spline::Eval_Arclength);
        if (ahead <= 0.0f || ahead >= 1.0f) {
            next = path.Point(ahead <= 0.0f ? 1 : path.PointCount() - 2);
        }
        double ax = frame.m00, ay = frame.m01, bx = next.x - from.x, by = next.y - from.y;
        double la = std::hypot(ax, ay), lb = std::hypot(bx, by);
        double bank = 0.0;
        if (la > 1e-6 && lb > 1e-6) {
            double c = std::fmax(-1.0, std::fmin(1.0, (ax * bx + ay * by) / (la * lb)));
            double turn = (ax * by - ay * bx >= 0.0 ? -1.0 : 1.0) * std::acos(c);
            bank = std::fmax(-1.5707964, std::fmin(1.5707964, 2.0 * turn));
        }
        double k[3] = {frame.m00, frame.m01, frame.m02}, up[3] = {frame.m20, frame.m21, frame.m22};
        double kl = std::sqrt(k[0] * k[0] + k[1] * k[1] + k[2] * k[2]);
        for (double& e : k) {
            e /= kl;
        }
        double kxu[3] = {k[1] * up[2] - k[2] * up[1], k[2] * up[0] - k[0] * up[2], k[0] * up[1] - k[1] * up[0]};
        double kdu = k[0] * up[0] + k[1] * up[1] + k[2] * up[2];
        double n[3];
        for (int i = 0; i < 3; ++i) {
            n[i] = up[i] * std::cos(bank) + kxu[i] * std::sin(bank) + k[i] * kdu * (1.0 - std::cos(bank));
        }
        return C3Vector(float(n[0]), float(n[1]), float(n[2]));
    };
    // Each path is first given moved aside (the same segment lengths) and
    // flown into, then given as it is: by a monster move, by a move update,
    // or carried back into place as into a transport's frame.
    enum class Given { Move, Update, Carried };
    for (Given given : {Given::Move, Given::Update, Given::Carried}) {
        for (uint32_t flyer : {0u, 0x200u}) {
            for (const Case& c : cases) {
                std::string name = std::string(c.name) + (flyer ? " flyer" : " walker") +
                                   (given == Given::Update    ? " by update"
                                    : given == Given::Carried ? " carried"
                                                              : " by move");
                CMovement& m = Unit(flyer ? kHawk : kWolf)->m_move;
                const std::vector<C3Vector>& p = *c.path;
                std::vector<C3Vector> aside = p;
                for (C3Vector& q : aside) {
                    q += C3Vector(2.5f, -1.5f, 0.75f);
                }
                m.m_position = aside[1];
                ASSERT_TRUE(m.OnSpline(kNow, aside.data(), uint32_t(aside.size()), 8000, flyer | 0x100)) << name;
                C3Vector offset;
                m.PlotUnitSplineMovement(kNow + 4000, &offset);
                m.m_position = p[1];
                if (given == Given::Move) {
                    ASSERT_TRUE(m.OnSpline(kNow, p.data(), uint32_t(p.size()), 8000, flyer | 0x100)) << name;
                } else if (given == Given::Carried) {
                    NVeltrax::C44Matrix back;
                    back.m30 = -2.5f;
                    back.m31 = 1.5f;
                    back.m32 = -0.75f;
                    m.TransformSpline(back, 0.0f);
                } else {
                    CClientMoveUpdate u;
                    u.status.flags = MOVEFLAG_SPLINE | MOVEFLAG_FORWARD;
                    u.status.position = p[1];
                    u.runSpeed = 7.0f;
                    u.splineFlags = flyer | 0x100;
                    u.splineStartTime = kNow;
                    u.splineTime = 8000;
                    u.spline.SetPoints(p.data(), uint32_t(p.size()));
                    m.SetUpdateInfo(kNow, u, false);
                    ASSERT_NE(m.m_spline, nullptr) << name;
                }
                std::vector<int32_t> order = {4000};
                order.insert(order.end(), times.begin(), times.end());
                for (int32_t at : order) {
                    const NVeltrax::C3Spline& path = m.m_spline->path;
                    float u = at <= 0 ? 0.0f : at >= 8000 ? 1.0f : float(at) / 8000.0f;
                    NVeltrax::C44Matrix frame;
                    frame.m00 = m.m_direction.x;
                    frame.m01 = m.m_direction.y;
                    frame.m02 = m.m_direction.z;
                    path.Frame(u, frame, NVeltrax::C3Spline::Eval_Arclength);
                    C3Vector heading(frame.m00, frame.m01, frame.m02);
                    C3Vector place(frame.m30, frame.m31, frame.m32);
                    float facing = std::atan2(heading.y, heading.x);
                    if (facing < 0.0f) {
                        facing += 6.2831855f;
                    }
                    float ahead = std::fmin(1.0f, std::fmax(0.0f, (float(at) + 1000.0f) / 8000.0f));
                    C3Vector up = bankedUp(path, frame, ahead, m.m_position);
                    m.PlotUnitSplineMovement(kNow + uint32_t(at), &offset);
                    ASSERT_EQ(bits(m.m_direction), bits(heading)) << name << " at " << at;
                    ASSERT_EQ(bits(offset), bits(place - m.m_anchorPosition)) << name << " at " << at;
                    ASSERT_EQ(std::memcmp(&m.m_facing, &facing, sizeof(float)), 0) << name << " at " << at;
                    if (flyer) {
                        ASSERT_NEAR((m.m_groundNormal - up).Mag(), 0.0f, 1e-4f) << name << " at " << at;
                    }
                    m.m_position = m.m_anchorPosition + offset;
                }
            }
        }
    }
}

// Paths given to many movers, every third dropped and given again: each
// live path's record starts on a line of its own (its head, which the pass
// reads, then takes two lines) and no two live records overlap.
TEST_F(MoveRemote, PathRecordsStartOnLinesAndAreNeverShared) {
    std::vector<uint64_t> guids;
    for (uint64_t i = 0; i < 24; ++i) {
        guids.push_back(0xF130000000000F00ull + i);
    }
    std::vector<std::unique_ptr<CMovement>> movers;
    std::vector<C3Vector> path = Straight();
    for (const uint64_t& guid : guids) {
        movers.push_back(std::make_unique<CMovement>(path[1], 0.0f, guid));
        ASSERT_TRUE(movers.back()->OnSpline(kNow, path.data(), uint32_t(path.size()), 2000, 0x200));
    }
    for (size_t i = 0; i < movers.size(); i += 3) {
        movers[i]->RemoveSpline(PMOVE_EVT_STOP);
        ASSERT_EQ(movers[i]->m_spline, nullptr);
    }
    for (size_t i = 0; i < movers.size(); i += 3) {
        ASSERT_TRUE(movers[i]->OnSpline(kNow, path.data(), uint32_t(path.size()), 2000, 0x200));
    }
    std::vector<uintptr_t> at;
    for (const auto& m : movers) {
        ASSERT_NE(m->m_spline, nullptr);
        at.push_back(reinterpret_cast<uintptr_t>(m->m_spline));
        EXPECT_EQ(at.back() % 64, 0u);
        // Each record is whole: its head is read, and its path stays its own.
        C3Vector offset;
        m->PlotUnitSplineMovement(kNow + 1000, &offset);
        EXPECT_EQ(m->m_spline->path.PointCount(), path.size());
    }
    std::sort(at.begin(), at.end());
    for (size_t i = 1; i < at.size(); ++i) {
        EXPECT_GE(at[i] - at[i - 1], sizeof(CMoveSpline));
    }
}

TEST_F(MoveRemote, EventKindsThatEndAPath) {
    CMovement& m = Unit(kWolf)->m_move;
    std::vector<C3Vector> path = Straight();
    for (uint32_t kind = 0; kind <= 40; ++kind) {
        ASSERT_TRUE(m.OnSpline(kNow, path.data(), uint32_t(path.size()), 2000, 0));
        m.RemoveSpline(kind);
        bool ends = kind <= 13 || (kind >= 16 && kind <= 18) || kind == 21 || kind == 30 || kind == 36;
        EXPECT_EQ(m.m_spline == nullptr, ends) << kind;
    }
}

// The idle pass applies each queued event after letting the path end when
// the event's kind ends it; the other kinds leave the path.
TEST_F(MoveRemote, TheIdlePassEndsThePathForThePathEndingKinds) {
    CMovement& m = Unit(kWolf)->m_move;
    std::vector<C3Vector> path = Straight();
    const uint32_t t = MovementGetGlobals()->currUpdateTime;
    for (int32_t kind = 0; kind < int32_t(NUM_PMOVE_EVTS); ++kind) {
        SCOPED_TRACE(kind);
        m.m_moveQueue.DiscardAll();
        ASSERT_TRUE(m.OnSpline(kNow, path.data(), uint32_t(path.size()), 2000, 0));
        m.m_moveFlags &= ~uint32_t(MOVEFLAG_SPEED_DIRTY);
        m.AddPlayerMoveEvent(t, kind);
        ASSERT_EQ(m.m_moveQueue.Count(), 1u);
        m.UpdatePlayerMovement(t);
        const bool ends = kind <= 13 || (kind >= 16 && kind <= 18) || kind == 21 || kind == 30 || kind == 36;
        EXPECT_EQ(m.m_spline == nullptr, ends);
    }
}

TEST_F(MoveRemote, PathsTakenIntoAnotherFrame) {
    CMovement& m = Unit(kWolf)->m_move;
    std::vector<C3Vector> path = Straight();
    ASSERT_TRUE(m.OnSpline(kNow, path.data(), uint32_t(path.size()), 2000, 0));
    m.OnSplineDoneFace(C3Vector(1, 2, 3));
    m.OnSplineDoneFace(6.0f);
    NVeltrax::C44Matrix shift;
    shift.Translate(C3Vector(100, 0, 0));
    m.TransformSpline(shift, 0.5f);
    EXPECT_NEAR(m.m_spline->faceData.angle, 6.5f - 6.2831855f, 1e-5f);
    EXPECT_NEAR(m.m_spline->faceData.point.x, 101.0f, 1e-4f);
    EXPECT_NEAR(m.m_spline->path.Point(12).x, 110.0f, 1e-4f);
    EXPECT_NEAR(m.m_spline->path.Length(), 10.0f, 0.05f);
}

TEST_F(MoveRemote, RemoteEventEdgeCases) {
    CMovement& m = Unit(kWolf)->m_move;
    CMovementStatus s;
    s.position = m.m_position;
    s.flags = MOVEFLAG_FORWARD;
    // A stop while falling waits for the landing.
    m.m_moveFlags |= MOVEFLAG_FORWARD | MOVEFLAG_FALLING;
    EXPECT_EQ(m.OnMoveStop(kNow, s), 0);
    EXPECT_TRUE(m.m_moveFlags & MOVEFLAG_FORWARD);
    // A stop for a unit with only a pending start: 1, nothing logged.
    m.m_moveFlags = MOVEFLAG_PENDING_FORWARD;
    s.flags = 0;
    EXPECT_EQ(m.OnMoveStop(kNow, s), 1);
    // A spline mover stopped by the server stays where it stopped.
    std::vector<C3Vector> path = Straight();
    ASSERT_TRUE(m.OnSpline(kNow, path.data(), uint32_t(path.size()), 2000, 0));
    m.StepSplineMover(kNow + 1000);
    s.position = m.m_position;
    s.flags = 0;
    EXPECT_EQ(m.OnMoveStop(kNow, s), 1);
    ASSERT_NE(m.m_spline, nullptr);
    EXPECT_TRUE(m.m_spline->flags & 0x4);
    C3Vector stopped = m.m_position;
    m.StepSplineMover(kNow + 1800);
    EXPECT_FLOAT_EQ(m.m_position.x, stopped.x);
    // Speeds: the same value changes nothing; 0 is refused.
    m.m_moveFlags = 0;
    float run = m.m_runSpeed;
    EXPECT_EQ(m.OnRunSpeedChange(kNow, s, run), 0);
    EXPECT_EQ(m.OnRunSpeedChange(kNow, s, 0.0f), 0);
    EXPECT_FLOAT_EQ(m.m_runSpeed, run);
    EXPECT_EQ(m.OnTurnRateChange(kNow, s, 2.0f), 1);
    EXPECT_FLOAT_EQ(m.m_turnRate, 2.0f);
    EXPECT_EQ(m.OnWalkSpeedChange(kNow, s, 1.5f), 1);
    EXPECT_TRUE(m.m_moveFlags & MOVEFLAG_SPEED_DIRTY);
    // A jump of a swimmer below the surface (no water here) is ignored.
    s.flags = MOVEFLAG_SWIMMING;
    EXPECT_EQ(m.OnJump(kNow, s), 0);
    EXPECT_FALSE(m.m_moveFlags & MOVEFLAG_FALLING);
    s.flags = 0;
    EXPECT_EQ(m.OnJump(kNow, s), 1);
    EXPECT_FLOAT_EQ(m.m_jumpVelocity, -7.9555473f);
    // A root while falling keeps the fall and turns the moves into pending stops.
    m.m_moveFlags |= MOVEFLAG_FORWARD | MOVEFLAG_STRAFE_LEFT | MOVEFLAG_TURN_LEFT;
    m.Root();
    EXPECT_EQ(m.m_moveFlags & (MOVEFLAG_FALLING | MOVEFLAG_ROOT | MOVEFLAG_PENDING_STOP | MOVEFLAG_PENDING_STRAFE_STOP |
                               MOVEFLAG_TURN_LEFT),
              uint32_t(MOVEFLAG_FALLING | MOVEFLAG_ROOT | MOVEFLAG_PENDING_STOP | MOVEFLAG_PENDING_STRAFE_STOP));
    // Standing, a root clears every motion and leaves the movers list.
    m.m_moveFlags = MOVEFLAG_FORWARD | MOVEFLAG_PENDING_STRAFE_LEFT;
    m.JoinMovers();
    m.Root();
    EXPECT_EQ(m.m_moveFlags & ~uint32_t(MOVEFLAG_SPEED_DIRTY), uint32_t(MOVEFLAG_ROOT));
    EXPECT_FALSE(m.IsInMoversList());
}

// The changes that follow a record's own: a swim start ends the fall and
// carries out the stop it waited for, a facing outside 0 to 2pi is brought
// into it anchors and all, and a teleport ends the motion the record names.
TEST_F(MoveRemote, SwimStartFacingAndTeleportFinishWhatTheRecordBegins) {
    CMovement& m = Unit(kWolf)->m_move;
    auto at = [](float x, float y, uint32_t flags, float facing = 0.0f) {
        CMovementStatus r;
        r.position = C3Vector(x, y, 0);
        r.flags = flags;
        r.facing = facing;
        return r;
    };
    m.m_moveFlags = MOVEFLAG_FORWARD | MOVEFLAG_FALLING;
    CMovementStatus s = at(20, 10, MOVEFLAG_FORWARD | MOVEFLAG_PENDING_STOP | MOVEFLAG_STEPPING_UP);
    m.OnSwimStart(kNow, s);
    EXPECT_TRUE(m.m_moveFlags & MOVEFLAG_SWIMMING);
    EXPECT_EQ(m.m_moveFlags & (MOVEFLAG_FALLING | MOVEFLAG_FORWARD | MOVEFLAG_PENDING_STOP | MOVEFLAG_STEPPING_UP), 0u);

    m.m_moveFlags = 0;
    m.OnSetFacing(kNow, at(20, 10, 0, -0.5f));
    EXPECT_NEAR(m.m_facing, 6.2831855f - 0.5f, 1e-5f);
    EXPECT_NEAR(m.m_anchorFacing, 6.2831855f - 0.5f, 1e-5f);

    EXPECT_EQ(m.OnTeleport(kNow, at(60, 70, MOVEFLAG_FORWARD)), 1);
    EXPECT_FLOAT_EQ(m.m_position.x, 60.0f);
    EXPECT_FALSE(m.m_moveFlags & MOVEFLAG_FORWARD);
}

TEST_F(MoveRemote, LateRecordsAreCaughtUpAtMostSixtyYardsASecond) {
    CMovement& m = Unit(kWolf)->m_move;
    struct Case {
        float run;
        float expect;
    };
    // 500 ms late: at 8 yards a second 4 yards on; at 1000 only 30. Nothing
    // stands in the way (the wall's case is the collision tests').
    MovementGetGlobals()->ignoreObstacles = true;
    const Case cases[] = {{8.0f, 4.0f}, {1000.0f, 30.0f}};
    for (const Case& c : cases) {
        m.m_moveFlags = MOVEFLAG_FORWARD;
        m.m_runSpeed = c.run;
        m.m_lastStatusLocalTime = kNow;
        m.m_lastStatusServerTime = 100;
        CMovementStatus s;
        s.time = 100;  // stands for kNow; arrives 500 ms after it
        s.flags = MOVEFLAG_FORWARD;
        s.position = C3Vector(0, 0, 0);
        int32_t delta = 0;
        MovementGetGlobals()->lastUpdateTime = kNow + 500;
        ASSERT_EQ(m.UpdateStatusInternal(kNow + 500, s, &delta, false), 1);
        EXPECT_EQ(m.m_timeMoved, 500u);
        EXPECT_NEAR(m.m_position.x, c.expect, 1e-3f) << c.run;
        EXPECT_FLOAT_EQ(m.m_anchorPosition.x, 0.0f);
    }
    MovementGetGlobals()->ignoreObstacles = false;
}

// A record that arrives before the time it stands for waits in the queue
// for the movement pass of that time; the mover is unchanged meanwhile.
TEST_F(MoveRemote, AnEarlyRecordWaitsForItsPass) {
    CMovement& wolf = Unit(kWolf)->m_move;
    const uint32_t pass = MovementGetGlobals()->lastUpdateTime;
    wolf.m_moveFlags = MOVEFLAG_FORWARD;
    wolf.m_lastStatusServerTime = 1000;
    CMovementStatus s;
    s.time = 1300;  // 300 ms of the sender's time, arriving at once
    s.flags = MOVEFLAG_FORWARD | MOVEFLAG_TURN_LEFT;
    s.position = C3Vector(25, 10, 0);
    EXPECT_EQ(wolf.UpdateStatus(pass, s, PMOVE_EVT_START_TURN_LEFT, 0.0f), 0);
    ASSERT_EQ(wolf.m_moveQueue.Count(), 1u);
    EXPECT_EQ(wolf.m_moveQueue.Head()->kind, PMOVE_EVT_START_TURN_LEFT);
    EXPECT_EQ(wolf.m_moveQueue.Head()->time, pass + 300);
    EXPECT_EQ(wolf.m_lastStatusLocalTime, pass + 300);
    EXPECT_FALSE(wolf.m_moveFlags & MOVEFLAG_TURN_LEFT);
    EXPECT_FLOAT_EQ(wolf.m_position.x, 20.0f);
}

TEST_F(MoveRemote, AUnitLeftAtRestByAnUpdateStartsToFall) {
    CMovement& wolf = Unit(kWolf)->m_move;
    CClientMoveUpdate u;
    u.status.position = C3Vector(1, 2, 3);
    u.runSpeed = 7.0f;
    wolf.SetUpdateInfo(0, u, false);
    EXPECT_TRUE(wolf.m_moveFlags & MOVEFLAG_FALLING);
    EXPECT_TRUE(wolf.IsInMoversList());
    EXPECT_FLOAT_EQ(wolf.m_fallStartElevation, 3.0f);
    // The active mover's fall waits for its own pass.
    CMovement& hero = Unit(kHero)->m_move;
    hero.SetUpdateInfo(0, u, true);
    EXPECT_FALSE(hero.m_moveFlags & MOVEFLAG_FALLING);
    ASSERT_NE(hero.m_moveQueue.Head(), nullptr);
    EXPECT_EQ(hero.m_moveQueue.Head()->kind, PMOVE_EVT_FALL);
    EXPECT_EQ(hero.m_moveQueue.Head()->time, hero.m_lastStatusLocalTime);
}

TEST_F(MoveRemote, MovementMessagesReachTheirUnits) {
    CGUnit_C* wolf = Unit(kWolf);
    CMovement& m = wolf->m_move;
    m.m_moveFlags = 0;
    m.m_moverLink.Unlink();
    EXPECT_EQ(Dispatch(181, objwrite::MoveEvent(kWolf, StatusAt(40, 10, 0, MOVEFLAG_FORWARD))), 1);
    EXPECT_TRUE(m.m_moveFlags & MOVEFLAG_FORWARD);
    EXPECT_FLOAT_EQ(m.m_position.x, 40.0f);
    EXPECT_TRUE(m.IsInMoversList());
    EXPECT_EQ(Dispatch(205, objwrite::MoveEvent(kWolf, StatusAt(41, 10, 0, MOVEFLAG_FORWARD), {9.5f})), 1);
    EXPECT_FLOAT_EQ(m.m_runSpeed, 9.5f);
    EXPECT_EQ(Dispatch(188, objwrite::MoveEvent(kWolf, StatusAt(41, 10, 0, MOVEFLAG_FORWARD))), 1);
    EXPECT_TRUE(m.m_moveFlags & MOVEFLAG_TURN_LEFT);
    EXPECT_EQ(Dispatch(183, objwrite::MoveEvent(kWolf, StatusAt(42, 10, 0, MOVEFLAG_TURN_LEFT))), 1);
    EXPECT_FALSE(m.m_moveFlags & MOVEFLAG_FORWARD);
    EXPECT_EQ(Dispatch(218, objwrite::MoveEvent(kWolf, StatusAt(42, 10, 0, 0, 2.0f))), 1);
    EXPECT_FALSE(m.m_moveFlags & MOVEFLAG_TURN_LEFT);
    EXPECT_FLOAT_EQ(m.m_facing, 2.0f);
    EXPECT_FALSE(m.IsInMoversList());
    // Rooted: a start only logs; 235 unroots without taking its record.
    EXPECT_EQ(Dispatch(234, objwrite::MoveEvent(kWolf, StatusAt(43, 10, 0))), 1);
    EXPECT_TRUE(m.m_moveFlags & MOVEFLAG_ROOT);
    EXPECT_EQ(Dispatch(181, objwrite::MoveEvent(kWolf, StatusAt(99, 10, 0, MOVEFLAG_FORWARD))), 1);
    EXPECT_FALSE(m.m_moveFlags & MOVEFLAG_FORWARD);
    EXPECT_FLOAT_EQ(m.m_position.x, 43.0f);
    EXPECT_EQ(Dispatch(235, objwrite::MoveEvent(kWolf, StatusAt(77, 10, 0))), 1);
    EXPECT_FALSE(m.m_moveFlags & MOVEFLAG_ROOT);
    EXPECT_FLOAT_EQ(m.m_position.x, 43.0f);
    // Stunned: a turn start is ignored, a turn stop applies.
    wolf->m_unit[UNIT_FIELD_FLAGS] |= 0x40000;
    EXPECT_EQ(Dispatch(189, objwrite::MoveEvent(kWolf, StatusAt(43, 10, 0, MOVEFLAG_TURN_RIGHT))), 1);
    EXPECT_FALSE(m.m_moveFlags & MOVEFLAG_TURN_RIGHT);
    m.m_moveFlags |= MOVEFLAG_TURN_RIGHT;
    EXPECT_EQ(Dispatch(190, objwrite::MoveEvent(kWolf, StatusAt(43, 10, 0))), 1);
    EXPECT_FALSE(m.m_moveFlags & MOVEFLAG_TURN_RIGHT);
    // A teleport of a remote unit.
    EXPECT_EQ(Dispatch(197, objwrite::MoveEvent(kWolf, StatusAt(300, 200, 10, 0, 1.0f))), 1);
    EXPECT_FLOAT_EQ(m.m_position.x, 300.0f);
    // 224 is read and left alone.
    Bytes active = objwrite::StatusBytes(StatusAt(1, 1, 1));
    EXPECT_EQ(Dispatch(224, active), 0);
}

TEST_F(MoveRemote, MonsterMovesBecomePaths) {
    CGUnit_C* wolf = Unit(kWolf);
    CMovement& m = wolf->m_move;
    m.m_runSpeed = 7.0f;
    m.m_position = C3Vector(0, 0, 0);
    m.m_facing = 0.0f;
    // One point, no whole points: behind, here, destination, destination.
    objwrite::MonsterMove mm;
    mm.guid = kWolf;
    mm.points = {10, 0, 0};
    ASSERT_EQ(Dispatch(221, objwrite::MonsterMoveBytes(mm)), 1);
    ASSERT_NE(m.m_spline, nullptr);
    ASSERT_EQ(m.m_spline->path.PointCount(), 4u);
    EXPECT_FLOAT_EQ(m.m_spline->path.Point(0).x, -1.0f);
    EXPECT_FLOAT_EQ(m.m_spline->path.Point(2).x, 10.0f);
    // Duration 0: four times the run speed.
    EXPECT_NEAR(m.GetCurrentSpeed(), 28.0f, 0.3f);
    EXPECT_EQ(wolf->m_debugPathControlPoints, 5u);
    // Every point sent whole (0x200): the cap is ten times the run speed.
    m.m_position = C3Vector(0, 0, 0);
    mm.flags = 0x200;
    mm.points = {100, 0, 0};
    ASSERT_EQ(Dispatch(221, objwrite::MonsterMoveBytes(mm)), 1);
    EXPECT_NEAR(m.GetCurrentSpeed(), 70.0f, 0.7f);
    mm.flags = 0;
    mm.points = {10, 0, 0};
    // Duration 1000 on a 10-yard path: 10 a second.
    m.m_position = C3Vector(0, 0, 0);
    mm.duration = 1000;
    ASSERT_EQ(Dispatch(221, objwrite::MonsterMoveBytes(mm)), 1);
    EXPECT_EQ(m.m_spline->duration, 1000u);
    // Packed offsets: the intermediate points are the destination less them.
    m.m_position = C3Vector(0, 0, 0);
    mm.points = {4, 0, 0, 4, 6, 2, 4, 6, 0};
    mm.kind = 4;
    mm.angle = 3.0f;
    ASSERT_EQ(Dispatch(221, objwrite::MonsterMoveBytes(mm)), 1);
    ASSERT_EQ(m.m_spline->path.PointCount(), 6u);
    EXPECT_FLOAT_EQ(m.m_spline->path.Point(2).x, 4.0f);
    EXPECT_FLOAT_EQ(m.m_spline->path.Point(3).z, 2.0f);
    EXPECT_TRUE(m.m_spline->flags & SPLINEFLAG_FACE_ANGLE);
    EXPECT_EQ(objwrite::PackOffset(0.25f, 0, 0), 0x1u);
    EXPECT_EQ(objwrite::PackOffset(-256.0f, 0, 0), 0x400u);
    EXPECT_EQ(objwrite::PackOffset(0, 0, -128.0f), 0x80000000u);
    // A path of a sixth of a yard or less stops and turns at once.
    m.m_position = C3Vector(4, 6, 0);
    mm.points = {4.1f, 6, 0};
    mm.kind = 2;
    mm.point[0] = 4;
    mm.point[1] = 10;
    mm.point[2] = 0;
    ASSERT_EQ(Dispatch(221, objwrite::MonsterMoveBytes(mm)), 1);
    EXPECT_FALSE(m.m_moveFlags & MOVEFLAG_FORWARD);
    EXPECT_NEAR(m.m_facing, 1.5707964f, 1e-5f);
    // Just over a sixth of a yard it is a path.
    m.m_position = C3Vector(4, 6, 0);
    mm.points = {4.18f, 6, 0};
    mm.kind = 0;
    ASSERT_EQ(Dispatch(221, objwrite::MonsterMoveBytes(mm)), 1);
    EXPECT_TRUE(m.m_moveFlags & MOVEFLAG_FORWARD);
    // Kind 1: a stop, the body ends after the kind.
    mm.points = {20, 6, 0};
    mm.kind = 0;
    ASSERT_EQ(Dispatch(221, objwrite::MonsterMoveBytes(mm)), 1);
    EXPECT_TRUE(m.m_moveFlags & MOVEFLAG_FORWARD);
    mm.kind = 1;
    ASSERT_EQ(Dispatch(221, objwrite::MonsterMoveBytes(mm)), 1);
    EXPECT_FALSE(m.m_moveFlags & MOVEFLAG_FORWARD);
}

// What a malformed message must leave as it was.
struct Snapshot {
    C3Vector position;
    float facing;
    uint32_t flags;
    float run;
    float swim;
    bool spline;
    bool linked;
    static Snapshot Of(const CMovement& m) {
        return {m.m_position,      m.m_facing,    m.m_moveFlags & ~uint32_t(MOVEFLAG_SPEED_DIRTY),
                m.m_runSpeed,      m.m_swimSpeed, m.m_spline != nullptr,
                m.IsInMoversList()};
    }
    bool operator==(const Snapshot& o) const {
        return position.x == o.position.x && position.y == o.position.y && position.z == o.position.z &&
               facing == o.facing && flags == o.flags && run == o.run && swim == o.swim && spline == o.spline &&
               linked == o.linked;
    }
};

TEST_F(MoveRemote, MalformedMovementMessagesChangeNothing) {
    Bytes status = objwrite::MoveEvent(kWolf, StatusAt(60, 60, 0, MOVEFLAG_FORWARD));
    Bytes cut = status;
    cut.resize(cut.size() - 3);
    Bytes over = status;
    over.push_back(0);
    objwrite::MonsterMove mm;
    mm.guid = kWolf;
    mm.points = {90, 60, 0, 95, 60, 0};
    auto monster = [&](auto change) {
        objwrite::MonsterMove copy = mm;
        change(copy);
        return objwrite::MonsterMoveBytes(copy);
    };
    Bytes pointsCut = objwrite::MonsterMoveBytes(mm);
    pointsCut.resize(pointsCut.size() - 2);
    auto guidOnly = [](uint64_t guid, std::vector<float> extra) {
        Bytes b;
        for (int i = 0; i < 8; ++i) {
            b.push_back(uint8_t(guid >> (8 * i)));
        }
        for (float f : extra) {
            uint32_t v = objwrite::FloatBits(f);
            for (int i = 0; i < 4; ++i) {
                b.push_back(uint8_t(v >> (8 * i)));
            }
        }
        return b;
    };
    struct Case {
        const char* name;
        uint32_t id;
        Bytes body;
        uint64_t who;
    };
    const Case cases[] = {
        {"status cut short", 181, cut, kWolf},
        {"bytes over", 181, over, kWolf},
        {"place not a number", 181, objwrite::MoveEvent(kWolf, StatusAt(NAN, 0, 0, MOVEFLAG_FORWARD)), kWolf},
        {"place off every map", 197, objwrite::MoveEvent(kWolf, StatusAt(1e30f, 0, 0)), kWolf},
        {"facing not a number", 218, objwrite::MoveEvent(kWolf, StatusAt(60, 60, 0, 0, NAN)), kWolf},
        {"run speed 0", 205, objwrite::MoveEvent(kWolf, StatusAt(60, 60, 0), {0.0f}), kWolf},
        {"turn rate 0", 216, objwrite::MoveEvent(kWolf, StatusAt(60, 60, 0), {0.0f}), kWolf},
        {"swim speed not a number", 211, objwrite::MoveEvent(kWolf, StatusAt(60, 60, 0), {NAN}), kWolf},
        {"speed missing", 205, status, kWolf},
        {"launch cut short", 239, objwrite::MoveEvent(kWolf, StatusAt(60, 60, 0), {1, 0, 5}), kWolf},
        {"collision of the local mover", 217, objwrite::MoveEvent(kHero, StatusAt(60, 60, 0, MOVEFLAG_NO_COLLISION)),
         kHero},
        {"unknown unit", 181, objwrite::MoveEvent(0xF13000000000FFFFull, StatusAt(60, 60, 0, MOVEFLAG_FORWARD)), kWolf},
        {"not a unit", 181, objwrite::MoveEvent(kCrate, StatusAt(60, 60, 0, MOVEFLAG_FORWARD)), kWolf},
        {"monster move of no points", 221, monster([](auto& c) { c.points.clear(); }), kWolf},
        {"monster move of no whole points", 221, monster([](auto& c) {
             c.points.clear();
             c.flags = 0x200;
         }),
         kWolf},
        {"monster move count past the bytes", 221, monster([](auto& c) { c.countOverride = 3; }), kWolf},
        {"monster move count that wraps", 221, monster([](auto& c) { c.countOverride = 0x40000001; }), kWolf},
        {"whole points past the bytes", 221, monster([](auto& c) {
             c.flags = 0x200;
             c.countOverride = 0x15555556;
         }),
         kWolf},
        {"monster move points cut", 221, pointsCut, kWolf},
        {"monster move off the map", 221, monster([](auto& c) {
             c.points[0] = 3e20f;
             c.flags = 0x200;
         }),
         kWolf},
        {"monster move face angle not a number", 221, monster([](auto& c) {
             c.kind = 4;
             c.angle = NAN;
         }),
         kWolf},
        {"forced run speed 0", 226, guidOnly(kHero, {0.0f}), kHero},
        {"forced swim speed cut", 228, guidOnly(kHero, {}), kHero},
        {"forced root with bytes over", 230, guidOnly(kHero, {1.0f}), kHero},
        {"knockback cut short", 237, guidOnly(0, {1.0f}), kHero},
        {"knockback not a number", 237, Bytes{0, 0, 0x80, 0x7F, 0, 0, 0, 0, 0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F}, kHero},
    };
    CGUnit_C::m_activeMover = kHero;
    for (const Case& c : cases) {
        Snapshot before = Snapshot::Of(Unit(c.who)->m_move);
        CDataStore store(c.body.data(), uint32_t(c.body.size()));
        CGUnit_C::DispatchMovementMessage(c.id, kNow, &store);
        EXPECT_TRUE(Snapshot::Of(Unit(c.who)->m_move) == before) << c.name;
        EXPECT_FALSE(store.IsOverrun() && store.Tell() > store.Size() + 1) << c.name;
    }
    CGUnit_C::m_activeMover = 0;
}

// A flight whose points meet is no curve: the unit keeps its points for the
// debug display, and no curve through them.
TEST_F(MoveRemote, AFlightWhosePointsMeetIsNoCurve) {
    objwrite::MonsterMove mm;
    mm.guid = kHawk;
    mm.points = {90, 60, 5, 90, 60, 5, 95, 60, 5};
    mm.flags = 0x200;
    const Bytes body = objwrite::MonsterMoveBytes(mm);
    CDataStore store(body.data(), uint32_t(body.size()));
    CGUnit_C::DispatchMovementMessage(221, kNow, &store);
    CGUnit_C* hawk = Unit(kHawk);
    EXPECT_EQ(hawk->m_move.m_spline, nullptr);
    EXPECT_EQ(hawk->m_debugPath.Count(), hawk->m_debugPathControlPoints);
}

TEST_F(MoveRemote, LaunchesOfFlyersAreRefused) {
    CMovement& m = Unit(kHawk)->m_move;
    std::vector<C3Vector> path = {C3Vector(29, 10, 5), C3Vector(30, 10, 5), C3Vector(40, 10, 5), C3Vector(40, 10, 5)};
    ASSERT_TRUE(m.OnSpline(kNow, path.data(), 4, 2000, 0x200));
    CMovementStatus s;
    s.position = m.m_position;
    s.flags = MOVEFLAG_FORWARD;
    m.OnLaunch(kNow, s, C2Vector(1, 0), 10.0f, -5.0f);
    EXPECT_FALSE(m.m_moveFlags & MOVEFLAG_FALLING);
    // A knockback is queued and applied by the movement pass, which ends
    // the path first (a launch ends a path): the flyer is thrown too; on the
    // ground it throws the mover along its direction.
    m.OnLaunchLocal(kNow, C2Vector(1, 0), 10.0f, -5.0f);
    m.UpdatePlayerMovement(kNow + 1000);
    EXPECT_EQ(m.m_spline, nullptr);
    EXPECT_TRUE(m.m_moveFlags & MOVEFLAG_FALLING);
    CMovement& hero = Unit(kHero)->m_move;
    hero.OnLaunchLocal(kNow, C2Vector(0, 1), 6.0f, 4.0f);  // 4 up: a velocity of -4
    hero.UpdatePlayerMovement(kNow + 1000);
    EXPECT_TRUE(hero.m_moveFlags & MOVEFLAG_FALLING);
    EXPECT_TRUE(hero.m_moveFlags & MOVEFLAG_PENDING_STOP);
    EXPECT_FLOAT_EQ(hero.m_direction2d.y, 1.0f);
    EXPECT_FLOAT_EQ(hero.m_jumpVelocity, -4.0f);
    // A remote launch counts its vertical speed the same way.
    CMovement& wolf = Unit(kWolf)->m_move;
    s.position = wolf.m_position;
    s.flags = 0;
    wolf.OnLaunch(kNow, s, C2Vector(1, 0), 3.0f, 5.0f);
    if (wolf.m_moveQueue.HasEntries()) {
        wolf.UpdatePlayerMovement(kNow + 1000);
    }
    EXPECT_TRUE(wolf.m_moveFlags & MOVEFLAG_FALLING);
    EXPECT_FLOAT_EQ(wolf.m_jumpVelocity, -5.0f);
    EXPECT_FLOAT_EQ(wolf.m_currentSpeed, 3.0f);
}

TEST_F(MoveRemote, MovementLogsStopAtTheirCap) {
    CMovementGlobals* g = MovementGetGlobals();
    g->logCap = 300;
    ASSERT_EQ(MovementToggleLogging(), 1);
    for (int i = 0; i < 50; ++i) {
        MovementLogWrite("0x%016llX: a line of the log %d\n", 0x1234ull, i);
    }
    ASSERT_EQ(MovementToggleLogging(), 0);
    FILE* f = std::fopen(g->logFileName, "rb");
    ASSERT_NE(f, nullptr);
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    std::fclose(f);
    EXPECT_LE(size, 300 + 64);
    EXPECT_GT(size, 200);
}

// The tracker: one for the whole client, driven on the active mover.
class Tracking : public MoveRemote {
protected:
    void SetUp() override {
        MoveRemote::SetUp();
        CGUnit_C::ResetTracker();
        CGUnit_C::m_activeMover = kHero;
        s_errors.clear();
        GAMEUIIMPORTS ui;
        ui.displayError = [](uint32_t e, const char*, va_list*) { s_errors.push_back(int32_t(e)); };
        GameUISetImports(&ui);
    }
    void TearDown() override {
        UnitSpellSetImports(nullptr);
        GameUISetImports(nullptr);
        CGUnit_C::ResetTracker();
        CGUnit_C::m_activeMover = 0;
        CVar::Destroy();
        MoveRemote::TearDown();
    }
    static void Place(uint64_t guid, float x, float y) {
        CMovement& m = Unit(guid)->m_move;
        m.m_position = m.m_anchorPosition = C3Vector(x, y, 0);
    }
    static inline std::vector<int32_t> s_errors;
};

// A follow tells the interface whom it follows when it begins and ends;
// the other kinds say nothing.
TEST_F(Tracking, AFollowIsAnnouncedWhenItBeginsAndEnds) {
    static std::vector<std::string> s_events;
    s_events.clear();
    GAMEUIIMPORTS ui = GameUIImports();
    ui.signalEvent = [](uint32_t slot, const char* format, va_list* args) {
        char text[128] = "";
        if (format != nullptr && args != nullptr) {
            va_list copy;
            va_copy(copy, *args);
            std::vsnprintf(text, sizeof text, format, copy);
            va_end(copy);
        }
        s_events.push_back(std::to_string(slot) + " " + text);
    };
    GameUISetImports(&ui);
    CGUnit_C* hero = Unit(kHero);
    Place(kHero, 0, 0);
    Place(kWolf, 10, 0);
    Place(kHawk, 15, 0);
    const std::string wolf = Unit(kWolf)->GetUnitName();
    ASSERT_TRUE(hero->SetTrackingTarget(kWolf, CGUnit_C::TRACK_FOLLOW));
    EXPECT_EQ(s_events, std::vector<std::string>{"339 " + wolf});
    // A new follow ends the old one first.
    ASSERT_TRUE(hero->SetTrackingTarget(kHawk, CGUnit_C::TRACK_FOLLOW));
    const std::string hawk = Unit(kHawk)->GetUnitName();
    EXPECT_EQ(s_events, (std::vector<std::string>{"339 " + wolf, "340 " + wolf, "339 " + hawk}));
    hero->ClearTrackingTarget(false, true);
    ASSERT_TRUE(hero->SetTrackingTarget(kWolf, CGUnit_C::TRACK_COMBAT));
    hero->ClearTrackingTarget(false, true);
    EXPECT_EQ(s_events, (std::vector<std::string>{"339 " + wolf, "340 " + wolf, "339 " + hawk, "340 " + hawk}));
}

// The tracker's turns stand a sleeping mover up: the turn toward its
// target each frame, and the last look at it on arrival.
TEST_F(Tracking, ItsTurnsWakeASleepingMover) {
    CGUnit_C* hero = Unit(kHero);
    Place(kHero, 0, 0);
    hero->m_move.m_facing = 3.0f;
    Place(kWolf, 10, 0);
    hero->m_localStandState = 3;
    ASSERT_TRUE(hero->SetTrackingTarget(kWolf, CGUnit_C::TRACK_FOLLOW));
    hero->HandleFollowTarget();
    EXPECT_EQ(hero->GetStandState(), 0u);
    CVar::Register("AutoInteract", "", 0, "1", nullptr, 0, false, nullptr);
    Place(kHero, 5, 0);  // the crate stands at the origin
    ASSERT_TRUE(hero->SetTrackingGameObj(kCrate, 100.0f));
    hero->m_localStandState = 3;
    hero->ClearTrackingTarget(true, true);
    EXPECT_EQ(hero->GetStandState(), 0u);
    // Without the last look it sleeps on.
    ASSERT_TRUE(hero->SetTrackingGameObj(kCrate, 100.0f));
    hero->m_localStandState = 3;
    hero->ClearTrackingTarget(false, true);
    EXPECT_EQ(hero->GetStandState(), 3u);
}

// A fight and a corpse are reached at the player's reach to them: both
// combat reaches and a third of a yard, a twentieth more for the corpse.
TEST_F(Tracking, AFightAndACorpseAreReachedAtThePlayersReach) {
    CGUnit_C* hero = Unit(kHero);
    auto setReach = [](uint64_t guid, float reach) {
        std::memcpy(&Unit(guid)->m_unit[UNIT_FIELD_COMBATREACH], &reach, 4);
    };
    setReach(kHero, 1.0f);
    setReach(kWolf, 2.0f);
    const float fight = 1.0f + 4.0f / 3.0f + 2.0f;  // 4.33
    struct Case {
        int32_t kind;
        float at;
        int arrived;
    } cases[] = {
        {CGUnit_C::TRACK_COMBAT, fight + 0.05f, 0},
        {CGUnit_C::TRACK_COMBAT, fight - 0.05f, 1},
        {CGUnit_C::TRACK_LOOT, fight * 1.05f + 0.05f, 0},
        {CGUnit_C::TRACK_LOOT, fight * 1.05f - 0.05f, 1},
    };
    for (const Case& c : cases) {
        Place(kHero, 0, 0);
        hero->m_move.m_facing = 0.0f;
        Place(kWolf, 10, 0);
        Unit(kWolf)->m_unit[UNIT_FIELD_HEALTH] = c.kind == CGUnit_C::TRACK_LOOT ? 0 : 50;
        ASSERT_TRUE(hero->SetTrackingTarget(kWolf, c.kind)) << c.kind;
        Place(kWolf, c.at, 0);
        EXPECT_EQ(hero->HandleFollowTarget(), c.arrived) << c.kind << " at " << c.at;
        hero->ClearTrackingTarget(false, true);
    }
}

// An idle unit faces the victim it last stopped fighting, else its target,
// else the corpse it loots, else the player who talks to it.
TEST_F(Tracking, IdleUnitsFaceTheirVictimTheirLootOrTheirListener) {
    CGUnit_C::m_activeMover = 0;
    static uint64_t s_interact = 0;
    s_interact = 0;
    GAMEUIIMPORTS ui = GameUIImports();
    ui.interactTarget = [] { return s_interact; };
    GameUISetImports(&ui);
    CGUnit_C* wolf = Unit(kWolf);
    CGUnit_C* hero = Unit(kHero);
    wolf->m_move.m_moveFlags = 0;
    hero->m_move.m_moveFlags = 0;
    wolf->m_move.m_facing = 0.0f;
    hero->m_move.m_facing = 0.0f;
    Place(kWolf, 20, 10);
    Place(kHero, 10, 10);  // west of the wolf: pi
    Place(kHawk, 20, 20);  // north of the wolf: pi / 2, south of the hero's east
    constexpr float kPi = 3.1415927f;
    auto faced = [](CGUnit_C* unit) {
        unit->SetSmoothFacing(0.0f);
        unit->UpdateSmoothFacing();
        return 2.0f * unit->GetSmoothFacing();  // half the way per update
    };
    // Nothing to face: its own facing.
    EXPECT_NEAR(faced(wolf), 0.0f, 1e-5f);
    // The player talking to it.
    s_interact = kWolf;
    EXPECT_NEAR(faced(wolf), kPi, 1e-5f);
    // Its target comes first.
    wolf->m_unit[UNIT_FIELD_TARGET] = uint32_t(kHawk);
    wolf->m_unit[UNIT_FIELD_TARGET + 1] = uint32_t(kHawk >> 32);
    EXPECT_NEAR(faced(wolf), kPi / 2, 1e-5f);
    // The victim of its last fight before all.
    wolf->m_attackStopFacing = 1.0f;
    wolf->m_displayFlags |= UNITSTATE_TURN_TO_VICTIM;
    EXPECT_NEAR(faced(wolf), 1.0f, 1e-5f);
    // Sitting down by a local stand change (the field still says standing): not idle, its own facing.
    wolf->m_localStandState = 1;
    EXPECT_NEAR(faced(wolf), 0.0f, 1e-5f);
    wolf->m_localStandState = -1;
    // A player looting the wolf's corpse looks at it.
    static_cast<CGPlayer_C*>(hero)->m_unitBeingLooted = kWolf;
    EXPECT_NEAR(faced(hero), 0.0f, 1e-5f);
    Place(kWolf, 10, 12);
    EXPECT_NEAR(faced(hero), kPi / 2, 1e-5f);
    static_cast<CGPlayer_C*>(hero)->m_unitBeingLooted = 0;
}

TEST_F(Tracking, FollowStartsWithinRangeStopsAtThreeAndGoesOn) {
    CGUnit_C* hero = Unit(kHero);
    Place(kHero, 0, 0);
    hero->m_move.m_facing = 0.0f;
    Place(kWolf, 31, 0);
    EXPECT_FALSE(hero->SetTrackingTarget(kWolf, CGUnit_C::TRACK_FOLLOW));
    EXPECT_EQ(s_errors, std::vector<int32_t>{283});
    EXPECT_EQ(CGUnit_C::TrackType(), CGUnit_C::TRACK_NONE);
    Place(kWolf, 29, 0);
    ASSERT_TRUE(hero->SetTrackingTarget(kWolf, CGUnit_C::TRACK_FOLLOW));
    EXPECT_TRUE(hero->IsAutoTracking());
    // Facing the target: the tracker starts the mover (a queued start that
    // does not end its own tracking).
    EXPECT_EQ(hero->HandleFollowTarget(), 0);
    ASSERT_TRUE(hero->m_move.m_moveQueue.HasEntries());
    EXPECT_EQ(hero->m_move.m_moveQueue.Head()->kind, PMOVE_EVT_START_FORWARD);
    EXPECT_EQ(CGUnit_C::TrackType(), CGUnit_C::TRACK_FOLLOW);
    // Within 3 yards: it stops, and the follow goes on.
    hero->m_move.UpdatePlayerMovement(MovementGetGlobals()->lastUpdateTime + 100000);
    Place(kWolf, 2.5f, 0);
    EXPECT_EQ(hero->HandleFollowTarget(), 1);
    EXPECT_EQ(hero->m_move.m_moveQueue.Head()->kind, PMOVE_EVT_STOP);
    EXPECT_EQ(CGUnit_C::TrackType(), CGUnit_C::TRACK_FOLLOW);
    // A move of the player's own ends it.
    hero->OnMoveStartLocal(MovementGetGlobals()->lastUpdateTime, 1);
    EXPECT_EQ(CGUnit_C::TrackType(), CGUnit_C::TRACK_NONE);
}

// A mover that runs on without getting anywhere (less than 1/72 in each
// coordinate since the last frame, facing its target so it did not turn)
// gives up a fight; a follow has no such check.
TEST_F(Tracking, AMoverStuckAtAWallGivesUpAFightButNotAFollow) {
    CGUnit_C* hero = Unit(kHero);
    for (int32_t kind : {int32_t(CGUnit_C::TRACK_COMBAT), int32_t(CGUnit_C::TRACK_FOLLOW)}) {
        SCOPED_TRACE(kind);
        Place(kHero, 0, 0);
        hero->m_move.m_facing = 0.0f;
        Place(kWolf, 10, 0);
        ASSERT_TRUE(hero->SetTrackingTarget(kWolf, kind));
        hero->m_move.m_moveFlags = MOVEFLAG_FORWARD;
        Place(kHero, 0.015f, 0);  // a little more than 1/72: still going
        hero->HandleFollowTarget();
        EXPECT_EQ(CGUnit_C::TrackType(), kind);
        Place(kHero, 0.028f, 0);  // 0.013 on: stuck
        hero->HandleFollowTarget();
        EXPECT_EQ(CGUnit_C::TrackType(), kind == CGUnit_C::TRACK_COMBAT ? CGUnit_C::TRACK_NONE : kind);
        hero->ClearTrackingTarget(false, true);
        hero->m_move.m_moveFlags = 0;
    }
}

TEST_F(Tracking, ArrivalLeavesItsActionForTheModulesAbove) {
    CGUnit_C* hero = Unit(kHero);
    Place(kHero, 0, 0);
    Place(kWolf, 10, 0);
    // A corpse to loot, its death shown.
    CGUnit_C* wolf = Unit(kWolf);
    wolf->m_unit[UNIT_FIELD_HEALTH] = 0;
    wolf->m_unit[UNIT_DYNAMIC_FLAGS] = 0x1;
    wolf->m_renderFlags |= UNITRENDER_DEATH_ANIM_PLAYED;
    wolf->m_deathAnimEndTime = OsGetAsyncTimeMsPrecise() - 1;
    auto* player = static_cast<CGPlayer_C*>(hero);
    ASSERT_TRUE(hero->SetTrackingTarget(kWolf, CGUnit_C::TRACK_LOOT));
    hero->HandleFollowTarget();
    Place(kWolf, 1, 0);  // within the loot reach of two bare units
    EXPECT_EQ(hero->HandleFollowTarget(), 1);
    EXPECT_EQ(CGUnit_C::TrackType(), CGUnit_C::TRACK_NONE);
    EXPECT_EQ(player->m_lootSource, 0u);
    // The player asks for the loot once, standing (the empty world has no
    // ground to stop its fall): not at a stop while it still turns, at the
    // stop of its last motion.
    hero->m_move.m_moveFlags = MOVEFLAG_TURN_LEFT;
    hero->ProcessLocalMoveEvent(1000, MSG_MOVE_STOP, 0);
    EXPECT_EQ(player->m_lootSource, 0u);
    hero->m_move.m_moveFlags = 0;
    hero->ProcessLocalMoveEvent(1010, MSG_MOVE_STOP, 0);
    EXPECT_EQ(player->m_lootSource, kWolf);
    player->m_lootSource = 0;
    CGUnit_C::HandlePendingTrackEvents();
    EXPECT_EQ(player->m_lootSource, 0u);
}

// A spell walked into range is handed to the spells on arrival: a ranged
// cast with its item and target, an object's spell as ended tracking.
TEST_F(Tracking, ArrivalHandsItsSpellToTheSpells) {
    static std::vector<std::string> s_spells;
    UNITSPELLIMPORTS spells;
    spells.trackedCast = [](int32_t spell, uint64_t item, uint64_t target) {
        s_spells.push_back("cast " + std::to_string(spell) + " " + std::to_string(item) + " " +
                           std::to_string(target == kWolf));
    };
    spells.autoTrackComplete = [](int32_t spell) { s_spells.push_back("complete " + std::to_string(spell)); };
    UnitSpellSetImports(&spells);
    CVar* autoInteract = CVar::Register("AutoInteract", "", 0, "0", nullptr, 0, false, nullptr);
    autoInteract->Set("1", true, false, false);
    CGUnit_C* hero = Unit(kHero);
    const struct {
        int32_t kind;
        const char* handed;
    } cases[] = {
        {CGUnit_C::TRACK_SPELL_RANGE, "cast 7301 44 1"},
        {CGUnit_C::TRACK_SPELL_OBJECT, "complete 7301"},
    };
    for (const auto& c : cases) {
        CGUnit_C::ResetTracker();  // no lockout after the last arrival
        s_spells.clear();
        Place(kWolf, 0, 0);
        Place(kHero, 20, 0);
        ASSERT_TRUE(hero->SetTrackingSpellObject(kWolf, 5.0f, 7301, 44, c.kind)) << c.handed;
        hero->HandleFollowTarget();
        Place(kHero, 2, 0);
        EXPECT_EQ(hero->HandleFollowTarget(), 1) << c.handed;
        EXPECT_TRUE(s_spells.empty()) << "handed over only by the pending events";
        hero->m_move.m_moveFlags = 0;
        CGUnit_C::HandlePendingTrackEvents();
        CGUnit_C::HandlePendingTrackEvents();
        EXPECT_EQ(s_spells, std::vector<std::string>{c.handed});
    }
    // Without the spells nothing is handed, and nothing fails.
    UnitSpellSetImports(nullptr);
    CGUnit_C::ResetTracker();
    s_spells.clear();
    Place(kHero, 20, 0);
    ASSERT_TRUE(hero->SetTrackingSpellObject(kWolf, 5.0f, 7301, 44, CGUnit_C::TRACK_SPELL_RANGE));
    hero->HandleFollowTarget();
    Place(kHero, 2, 0);
    EXPECT_EQ(hero->HandleFollowTarget(), 1);
    CGUnit_C::HandlePendingTrackEvents();
    EXPECT_TRUE(s_spells.empty());
}

// A game object out of reach is walked to; only with "AutoInteract" on and
// within 80 yards. (Its use on arrival is checked at our world server below.)
TEST_F(Tracking, AGameObjectOutOfReachIsWalkedTo) {
    CGUnit_C* hero = Unit(kHero);
    CVar* autoInteract = CVar::Register("AutoInteract", "", 0, "0", nullptr, 0, false, nullptr);
    Place(kHero, 20, 0);
    EXPECT_FALSE(hero->SetTrackingGameObj(kCrate, 5.0f));  // silently: auto-interaction is off
    EXPECT_TRUE(s_errors.empty());
    autoInteract->Set("1", true, false, false);
    EXPECT_FALSE(hero->SetTrackingGameObj(kWolf, 5.0f));  // no game object
    Place(kHero, 81, 0);
    EXPECT_FALSE(hero->SetTrackingGameObj(kCrate, 5.0f));
    EXPECT_EQ(s_errors, std::vector<int32_t>{283});
    EXPECT_EQ(CGUnit_C::TrackType(), CGUnit_C::TRACK_NONE);
    Place(kHero, 20, 0);
    ASSERT_TRUE(hero->SetTrackingGameObj(kCrate, 5.0f));
    EXPECT_EQ(CGUnit_C::TrackType(), CGUnit_C::TRACK_GAMEOBJECT);
    hero->HandleFollowTarget();
    Place(kHero, 4, 0);
    EXPECT_EQ(hero->HandleFollowTarget(), 1);
    CGUnit_C::HandlePendingTrackEvents();
}

TEST_F(Tracking, ATargetAtTheMoversOwnPlaceGivesNoDirection) {
    CGUnit_C* hero = Unit(kHero);
    Place(kHero, 5, 5);
    hero->m_move.m_facing = 1.0f;
    CVar::Register("AutoInteract", "", 0, "1", nullptr, 0, false, nullptr);
    ASSERT_TRUE(hero->SetTrackingPosition(C3Vector(5, 5, 0)));
    EXPECT_EQ(hero->HandleFollowTarget(), 1);  // there already
    EXPECT_EQ(CGUnit_C::TrackType(), CGUnit_C::TRACK_NONE);
    EXPECT_FLOAT_EQ(hero->m_move.m_facing, 1.0f);
    // A unit standing on its target: still no turn and no number that is not one.
    Place(kWolf, 29, 0);
    ASSERT_TRUE(hero->SetTrackingTarget(kWolf, CGUnit_C::TRACK_COMBAT));
    Place(kWolf, 5, 5);
    EXPECT_EQ(hero->HandleFollowTarget(), 1);
    EXPECT_FLOAT_EQ(hero->m_move.m_facing, 1.0f);
    EXPECT_FALSE(hero->m_move.m_moveQueue.HasEntries() &&
                 hero->m_move.m_moveQueue.Head()->kind == PMOVE_EVT_SET_FACING);
}

// An idle player under unit flag 0x8 keeps its own facing; the player
// without the flag, and a creature under it, turn toward their target.
TEST_F(Tracking, AnIdlePlayerWithUnitFlag8KeepsItsOwnFacing) {
    CGUnit_C::m_activeMover = 0;
    Place(kHero, 10, 10);
    Place(kWolf, 20, 10);
    struct Case {
        const char* what;
        uint64_t mover, target;
        uint32_t flags;
        float turned;  // the smoothed facing after one step from 1
    };
    const Case cases[] = {
        {"a player under flag 0x8", kHero, kWolf, 0x8, 1.0f},
        {"a player", kHero, kWolf, 0, 0.5f},
        {"a creature under flag 0x8", kWolf, kHero, 0x8, 0.5f * (1.0f + 3.1415927f)},
    };
    for (const Case& c : cases) {
        CGUnit_C* unit = Unit(c.mover);
        unit->m_move.m_moveFlags = 0;
        unit->m_move.m_facing = 1.0f;
        unit->m_unit[UNIT_FIELD_FLAGS] = c.flags;
        unit->m_unit[UNIT_FIELD_TARGET] = uint32_t(c.target);
        unit->m_unit[UNIT_FIELD_TARGET + 1] = uint32_t(c.target >> 32);
        unit->SetSmoothFacing(1.0f);
        unit->UpdateSmoothFacing();
        EXPECT_NEAR(unit->GetSmoothFacing(), c.turned, 1e-5f) << c.what;
    }
}

TEST_F(Tracking, IdleUnitsTurnHalfTheRemainingAngleTowardTheirTarget) {
    CGUnit_C* wolf = Unit(kWolf);
    wolf->m_move.m_moveFlags = 0;
    Place(kWolf, 20, 10);
    Place(kHero, 10, 10);  // straight behind: pi
    wolf->m_unit[UNIT_FIELD_TARGET] = uint32_t(kHero);
    wolf->m_unit[UNIT_FIELD_TARGET + 1] = uint32_t(kHero >> 32);
    wolf->SetSmoothFacing(0.0f);
    wolf->UpdateSmoothFacing();
    EXPECT_NEAR(wolf->GetSmoothFacing(), 3.1415927f * 0.5f, 1e-5f);
    wolf->UpdateSmoothFacing();
    EXPECT_NEAR(wolf->GetSmoothFacing(), 3.1415927f * 0.75f, 1e-5f);
    // Within 0.01 it snaps; a little more is still halved.
    wolf->SetSmoothFacing(3.1415927f - 0.005f);
    wolf->UpdateSmoothFacing();
    EXPECT_NEAR(wolf->GetSmoothFacing(), 3.1415927f, 1e-5f);
    wolf->SetSmoothFacing(3.1415927f - 0.04f);
    wolf->UpdateSmoothFacing();
    EXPECT_NEAR(wolf->GetSmoothFacing(), 3.1415927f - 0.02f, 1e-5f);
    // Moving, it turns toward its own movement facing instead.
    wolf->m_move.m_moveFlags = MOVEFLAG_FORWARD;
    wolf->m_move.m_facing = 0.5f;
    wolf->SetSmoothFacing(0.5f - 0.004f);
    wolf->UpdateSmoothFacing();
    EXPECT_NEAR(wolf->GetSmoothFacing(), 0.5f, 1e-5f);
}

// The tracker arriving at a game object uses it: the world server receives
// the use request.
class TrackingAtOurServer : public worldgame::WorldGame {
protected:
    void TearDown() override {
        if (m_started) {
            CGUnit_C::ResetTracker();
            CGGameObject_C::Shutdown();
            CGPlayer_C::Shutdown();
            CGUnit_C::Shutdown();
            StopObjects();
            CGUnit_C::PostShutdown();
            ClientServices_Disconnect();
            CGUnit_C::m_activeMover = 0;
        }
        WorldGame::TearDown();
    }
    bool m_started = false;
};

TEST_F(TrackingAtOurServer, ArrivingAtAGameObjectUsesIt) {
    constexpr uint64_t kWalker = 0x0000000000000311ull;
    constexpr uint64_t kChest = 0xF110000000000E11ull;  // three yards east
    constexpr uint32_t kMark = 0x3FE;                   // a message our server keeps and ignores
    {
        objwrite::UpdateWriter w;
        w.Create(4, kWalker, objwrite::Movement{},
                 Base(kWalker, 25, {{"UNIT_FIELD_HEALTH", 100}, {"UNIT_FIELD_FLAGS", 0x8}}), 1);
        objwrite::Movement chestAt;
        chestAt.x = 3.0f;
        w.Create(5, kChest, chestAt,
                 Base(kChest, 0x21,
                      {{"OBJECT_FIELD_ENTRY", 6210},
                       {"GAMEOBJECT_TYPE_ID", GAMEOBJECT_TYPE_CHEST},
                       {"GAMEOBJECT_STATE", GO_STATE_READY},
                       {"GAMEOBJECT_ROTATION", objwrite::FloatBits(1.0f), 3}}));
        Connect(kWalker, "Ysolde", w.Update());
    }
    ASSERT_FALSE(HasFatalFailure());
    StartObjects("trackingatourserver_move.txt");
    m_started = true;
    CGUnit_C::ClientInitialize();
    CGUnit_C::Initialize();
    CGPlayer_C::Initialize();
    CGGameObject_C::Initialize();
    ClientServices_CharacterLogin(kWalker, 0, nullptr);
    ASSERT_TRUE(Pump([] { return OBJECT_PTR(kChest) != nullptr && OBJECT_PTR(kWalker) != nullptr; }));
    CGUnit_C::ResetTracker();
    CGUnit_C::m_activeMover = kWalker;
    CVar::Register("AutoInteract", "", 0, "0", nullptr, 0, false, nullptr)->Set("1", true, false, false);
    CGUnit_C* walker = static_cast<CGUnit_C*>(OBJECT_PTR(kWalker));
    walker->m_move.m_moveFlags = 0;

    ASSERT_TRUE(walker->SetTrackingGameObj(kChest, 5.0f));
    EXPECT_EQ(walker->HandleFollowTarget(), 1);  // in reach already
    CGUnit_C::HandlePendingTrackEvents();
    CDataStoreCache<16> mark;
    mark.Put(kMark);
    mark.Finalize();
    ClientServices_Send(&mark);
    WaitSent({kMark}, 1);
    Bytes use = {177, 0, 0, 0};
    for (int i = 0; i < 8; ++i) {
        use.push_back(uint8_t(kChest >> (8 * i)));
    }
    EXPECT_EQ(Sent({177}), std::vector<Bytes>{use});
}

}  // namespace
