// The camera turning with a transport: the unit the active camera follows
// boards a lift, leaves it, is teleported off it, is moved onto it and off by
// the server, is created on it and goes out of range on it; the camera is
// made relative to the lift and absolute again (GUID 0) each time, while a
// passenger the camera does not follow changes nothing, and without a camera
// nothing turns at all.

#include "objects/GameObjFixture.h"
#include "objects/GameUIRecorder.h"

#include <functional>

namespace {

constexpr float kPi = 3.14159265f;
constexpr uint64_t kLift = 0x8120000000007201ull;  // a first-pass GUID, as transports have
constexpr uint64_t kWolf = 0xF130000000007202ull;
constexpr uint64_t kOwl = 0xF130000000007203ull;
constexpr uint32_t kOnTransport = 0x1000000;

using Lines = std::vector<std::string>;

// A key frame of the lift's entry: up and down along z.
TransportAnimationRec Key(int32_t id, int32_t time, float z) {
    TransportAnimationRec r = {};
    r.m_ID = id;
    r.m_TransportID = 7201;
    r.m_TimeIndex = time;
    r.m_Z = z;
    return r;
}

std::string Relative(uint64_t transport) {
    char text[64];
    std::snprintf(text, sizeof text, "camera relative %llx", static_cast<unsigned long long>(transport));
    return text;
}

class CameraYaw : public GameObjWorld {
protected:
    void SetUp() override {
        GameObjWorld::SetUp();
        m_ui.camera = true;
        m_ui.cameraTarget = kHero;
        Reload(g_transportAnimationDB, {Key(1, 0, 0), Key(2, 4000, 20), Key(3, 8000, 0)});
        Record(7201, 11, {});
        m_lift = MakeTransport(kLift, 7201, 50, 60, 5, kPi / 2);
        ASSERT_NE(m_lift, nullptr);
        m_hero = MakeHero(52, 60, 5);
        ASSERT_NE(m_hero, nullptr);
    }
    void TearDown() override {
        FarSightReset();
        GameObjWorld::TearDown();
    }

    // A creature at a place, or on the lift at a place in its frame.
    static CGUnit_C* MakeCreature(uint64_t guid, float x, float y, float z, bool onLift = false) {
        objwrite::UpdateWriter w;
        w.Create(ID_UNIT, guid, Place(x, y, z, onLift), CreatureFields(guid));
        Apply(w);
        CGObject_C* object = ClntObjMgrObjectPtr(guid, __FILE__, __LINE__);
        return object != nullptr && object->IsA(TYPE_UNIT) ? static_cast<CGUnit_C*>(object) : nullptr;
    }
    // A movement block for a unit, on the lift or in the world.
    static void MoveBlock(uint64_t guid, float x, float y, float z, bool onLift) {
        objwrite::UpdateWriter w;
        w.Move(guid, Place(x, y, z, onLift));
        Apply(w);
    }
    static objwrite::Movement Place(float x, float y, float z, bool onLift) {
        objwrite::Movement at;
        at.x = x;
        at.y = y;
        at.z = z;
        if (onLift) {
            at.flags = kOnTransport;
            at.transport = kLift;
            at.tx = x - 50;
            at.ty = y - 60;
            at.tz = z - 5;
        }
        return at;
    }
    static std::vector<objwrite::Field> CreatureFields(uint64_t guid) {
        std::vector<objwrite::Field> f = objwrite::GuidField("OBJECT_FIELD_GUID", guid);
        f.push_back({"OBJECT_FIELD_TYPE", 9});
        f.push_back({"OBJECT_FIELD_SCALE_X", objwrite::FloatBits(1.0f)});
        f.push_back({"UNIT_FIELD_HEALTH", 40});
        f.push_back({"UNIT_FIELD_MAXHEALTH", 40});
        return f;
    }

    // What the camera was told while the action ran.
    Lines CameraCalls(const std::function<void()>& action) {
        m_ui.lines.clear();
        action();
        return m_ui.Matching("camera ");
    }

    GameUIRecorder m_ui;
    CGGameObject_C* m_lift = nullptr;
    CGPlayer_C* m_hero = nullptr;
};

TEST_F(CameraYaw, TheCameraTurnsWithTheLiftItsTargetRides) {
    CMovement& m = m_hero->m_move;
    struct Step {
        const char* what;
        std::function<void()> action;
        Lines calls;
    };
    const Step steps[] = {
        {"boarding", [&] { EXPECT_EQ(m.ForceSetTransport(kLift), 1); }, {Relative(kLift)}},
        {"the same lift again", [&] { EXPECT_EQ(m.ForceSetTransport(kLift), 0); }, {}},
        {"leaving", [&] { EXPECT_EQ(m.ForceSetTransport(0), 1); }, {Relative(0)}},
        {"boarding again", [&] { EXPECT_EQ(m.ForceSetTransport(kLift), 1); }, {Relative(kLift)}},
        // The teleport leaves the lift first, and each tells the camera.
        {"teleported off", [&] { m.Teleport(NVeltrax::C3Vector(200, 200, 0), 0.0f); }, {Relative(0), Relative(0)}},
        // The lift leaves range with the passenger aboard: it is let off.
        {"boarding before the lift goes", [&] { EXPECT_EQ(m.ForceSetTransport(kLift), 1); }, {Relative(kLift)}},
        {"the lift out of range", [&] { OutOfRange(kLift); }, {Relative(0)}},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(CameraCalls(s.action), s.calls) << s.what;
    }
    EXPECT_EQ(m.m_transport, 0u);
}

TEST_F(CameraYaw, OnlyThePassengerTheCameraFollowsTurnsIt) {
    CGUnit_C* wolf = MakeCreature(kWolf, 51, 60, 5);
    ASSERT_NE(wolf, nullptr);
    struct Case {
        const char* what;
        uint64_t followed;  // the camera's target (0: none yet, the active player's view)
        CMovement* boards;
        Lines calls;
    };
    const Case cases[] = {
        {"the hero, followed", kHero, &m_hero->m_move, {Relative(kLift), Relative(0)}},
        {"a creature, while the hero is followed", kHero, &wolf->m_move, {}},
        {"the hero, camera without a target yet", 0, &m_hero->m_move, {Relative(kLift), Relative(0)}},
        {"a creature the camera follows", kWolf, &wolf->m_move, {Relative(kLift), Relative(0)}},
        {"the hero, while a creature is followed", kWolf, &m_hero->m_move, {}},
    };
    for (const Case& c : cases) {
        m_ui.cameraTarget = c.followed;
        EXPECT_EQ(CameraCalls([&] {
                      EXPECT_EQ(c.boards->ForceSetTransport(kLift), 1);
                      EXPECT_EQ(c.boards->ForceSetTransport(0), 1);
                  }),
                  c.calls)
            << c.what;
    }
}

TEST_F(CameraYaw, TheServerPutsTheFollowedUnitOnTheLiftAndOff) {
    m_ui.cameraTarget = kWolf;
    // Made on the lift: its place is in the lift's frame.
    Lines made = CameraCalls([] { ASSERT_NE(MakeCreature(kWolf, 51, 61, 5, true), nullptr); });
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(made.back(), Relative(kLift));
    CGUnit_C* wolf = static_cast<CGUnit_C*>(ClntObjMgrObjectPtr(kWolf, __FILE__, __LINE__));
    EXPECT_EQ(wolf->m_move.m_transport, kLift);
    // Movement blocks in the world and back on the lift.
    EXPECT_EQ(CameraCalls([] { MoveBlock(kWolf, 80, 60, 5, false); }), Lines{Relative(0)});
    EXPECT_EQ(wolf->m_move.m_transport, 0u);
    EXPECT_EQ(CameraCalls([] { MoveBlock(kWolf, 50, 62, 5, true); }), Lines{Relative(kLift)});
    // Another creature made and moved on the lift turns nothing.
    EXPECT_EQ(CameraCalls([] {
                  ASSERT_NE(MakeCreature(kOwl, 50, 59, 5, true), nullptr);
                  MoveBlock(kOwl, 80, 60, 5, false);
              }),
              Lines{});
}

TEST_F(CameraYaw, AFollowedUnitGoingOutOfRangeOnTheLift) {
    m_ui.cameraTarget = kWolf;
    ASSERT_NE(MakeCreature(kWolf, 51, 61, 5, true), nullptr);
    ASSERT_NE(MakeCreature(kOwl, 50, 59, 5, true), nullptr);
    EXPECT_EQ(CameraCalls([] { OutOfRange(kOwl); }), Lines{});
    EXPECT_EQ(CameraCalls([] { OutOfRange(kWolf); }), Lines{Relative(0)});
    // The lift carries nobody now.
    auto* lift = static_cast<CGGameObject_C_Type_Transport*>(m_lift->m_baseObj);
    EXPECT_EQ(lift->Passengers().Head(), nullptr);
}

TEST_F(CameraYaw, FarSightMovesTheCameraAndItsTurning) {
    ASSERT_NE(MakeCreature(kWolf, 51, 60, 5), nullptr);
    // The far-sight field names the wolf: the camera follows it.
    EXPECT_EQ(CameraCalls([] {
                  objwrite::UpdateWriter w;
                  w.Values(ID_PLAYER, kHero, objwrite::GuidField("PLAYER_FARSIGHT", kWolf));
                  Apply(w);
              }),
              Lines{"camera target f130000000007202"});
    EXPECT_EQ(CGPlayer_C::GetCameraTarget(), kWolf);
    CGUnit_C* wolf = static_cast<CGUnit_C*>(ClntObjMgrObjectPtr(kWolf, __FILE__, __LINE__));
    EXPECT_EQ(CameraCalls([&] { m_hero->m_move.ForceSetTransport(kLift); }), Lines{});
    EXPECT_EQ(CameraCalls([&] { wolf->m_move.ForceSetTransport(kLift); }), Lines{Relative(kLift)});
    // Far sight ends: the camera follows the hero again.
    EXPECT_EQ(CameraCalls([] {
                  objwrite::UpdateWriter w;
                  w.Values(ID_PLAYER, kHero, objwrite::GuidField("PLAYER_FARSIGHT", 0));
                  Apply(w);
              }),
              Lines{"camera target 0"});
    EXPECT_EQ(CGPlayer_C::GetCameraTarget(), kHero);
    EXPECT_EQ(CameraCalls([&] { m_hero->m_move.ForceSetTransport(0); }), Lines{Relative(0)});
}

TEST_F(CameraYaw, FarSightOntoAUnitMadeOnTheLiftInTheSameMessage) {
    // The far-sight field comes first: the camera takes the wolf as its
    // target before the wolf's set-up, which turns the camera with the lift.
    objwrite::UpdateWriter w;
    w.Values(ID_PLAYER, kHero, objwrite::GuidField("PLAYER_FARSIGHT", kWolf));
    w.Create(ID_UNIT, kWolf, Place(51, 61, 5, true), CreatureFields(kWolf));
    EXPECT_EQ(CameraCalls([&] { Apply(w); }), (Lines{"camera target f130000000007202", Relative(kLift)}));
}

TEST_F(CameraYaw, WithoutACameraNothingTurns) {
    struct Case {
        const char* what;
        bool nullEntries;  // the interface has no camera entries at all
        uint64_t creature;
    };
    for (const Case c : {Case{"a world without its frame", false, kWolf}, Case{"no camera entries", true, kOwl}}) {
        m_ui.camera = false;
        if (c.nullEntries) {
            GAMEUIIMPORTS imports = GameUIImports();
            imports.activeCamera = nullptr;
            imports.setCameraTarget = nullptr;
            imports.cameraMakeRelativeTo = nullptr;
            GameUISetImports(&imports);
        }
        CMovement& m = m_hero->m_move;
        Lines calls = CameraCalls([&] {
            EXPECT_EQ(m.ForceSetTransport(kLift), 1);
            m.Teleport(NVeltrax::C3Vector(52, 60, 5), 0.0f);
            EXPECT_EQ(m.ForceSetTransport(kLift), 1);
            EXPECT_EQ(m.ForceSetTransport(0), 1);
            ASSERT_NE(MakeCreature(c.creature, 51, 61, 5, true), nullptr);
            MoveBlock(c.creature, 80, 60, 5, false);
            OutOfRange(c.creature);
        });
        EXPECT_EQ(calls, Lines{}) << c.what;
        // The passengers rode all the same, and the view follows the hero.
        EXPECT_NEAR(m_hero->GetPosition().x, 52.0f, 1e-3f) << c.what;
        EXPECT_EQ(CGPlayer_C::GetCameraTarget(), kHero) << c.what;
    }
}

}  // namespace
