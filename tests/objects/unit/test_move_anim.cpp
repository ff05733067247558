// Movement animations seen on the model: the applied move events, the falls
// and the landings of a unit wearing a rig that has every movement sequence
// (and one that lacks the sprint), and a swimmer's stored one-shot
// animation; what the model plays afterwards is read back from the model
// itself.

#include "objects/UnitAnimFixture.h"

using namespace unitanim_test;

namespace {

constexpr const char* kMover = "Creature\\Mover\\Mover.mdx";
constexpr uint64_t kWalker = 0xF130000000000501ull;
constexpr uint64_t kSelf = 0x0000000000000601ull;

// Our animation table for these tests: every movement animation of
// priority 1, "Stop" of 2 (it holds until it ends), the death poses of 500.
void LoadMoveAnimTable() {
    std::vector<AnimationDataRec> anims;
    for (int32_t id = 0; id <= 169; ++id) {
        AnimationDataRec r{};
        r.m_ID = id;
        r.m_Name = g_AnimationDataStrings[id];
        r.m_Priority = (id == 3) ? 2 : (id == 1 || id == 6 || id == 131 || id == 132) ? 500 : 1;
        anims.push_back(r);
    }
    Reload(g_animationDataDB, anims);
}

void WriteMoverRig(const std::string& root) {
    ASSERT_EQ(std::system(("mkdir -p '" + root + "Creature/Mover'").c_str()), 0);
    WriteModel(root + "Creature/Mover/Mover.mdx", RigDescription("Mover",
                                                                 {{"Stand", 1000, false},
                                                                  {"Stop", 300, true},
                                                                  {"Walk", 800, false},
                                                                  {"Run", 600, false},
                                                                  {"Walkbackwards", 800, false},
                                                                  {"JumpStart", 300, true},
                                                                  {"JumpEnd", 300, true},
                                                                  {"Fall", 500, false},
                                                                  {"SwimIdle", 900, false},
                                                                  {"Swim", 900, false},
                                                                  {"SwimLeft", 900, false},
                                                                  {"SwimRight", 900, false},
                                                                  {"SwimBackwards", 900, false},
                                                                  {"Death", 700, true},
                                                                  {"Dead", 500, false},
                                                                  {"Drown", 700, true},
                                                                  {"Sprint", 500, false},
                                                                  {"EmoteWave", 400, true}},
                                                                 false));
}

// What a case does to the unit.
enum Action { EVENT, FALL_FAR, LAND };

struct Case {
    const char* name;
    bool self;       // the active player (its landings are predicted)
    uint32_t flags;  // movement flags when the action runs
    uint32_t health;
    float runSpeed;
    Action action;
    uint32_t id;     // EVENT: the message id
    float fallen;    // LAND: distance fallen
    int jumped;      // LAND: after a jump
    uint32_t want;   // the model's sequence afterwards
    int32_t queued;  // m_queuedAnim afterwards
};

}  // namespace

class MoveAnim : public UnitAnimSuite {
protected:
    static void SetUpTestSuite() {
        UnitAnimSuite::SetUpTestSuite();
        WriteMoverRig(s_dir->Path() + "/");
        QFile::RebuildHash();
    }
    void SetUp() override {
        UnitAnimSuite::SetUp();
        LoadMoveAnimTable();
    }
    void TearDown() override {
        CGUnit_C::m_activeMover = 0;
        UnitAnimSuite::TearDown();
    }
    // The active player, made by an update message of its own client.
    CGUnit_C* MakeSelf(uint64_t guid, uint32_t health) {
        objwrite::UpdateWriter w;
        std::vector<Field> f = Base(guid, 25, {{"UNIT_FIELD_MAXHEALTH", 1000}, {"UNIT_FIELD_FLAGS", 0x8}});
        for (Field& field : f) {
            if (field.name == "UNIT_FIELD_HEALTH") {
                field.value = health;
            }
        }
        w.Create(4, guid, objwrite::Movement{}, f, 1);
        Apply(w.Update());
        CGUnit_C* unit = Unit(guid);
        EXPECT_NE(unit, nullptr);
        if (unit != nullptr) {
            WearRig(unit, kMover);
            CGUnit_C::m_activeMover = guid;
        }
        return unit;
    }
    static uint32_t Playing(CGUnit_C* unit) {
        uint32_t id = 9999;
        EXPECT_EQ(ModelGetPrimarySequenceId(unit->m_model, &id), 1);
        return id;
    }
};

TEST_F(MoveAnim, EventsFallsAndLandingsPlayOnTheModel) {
    const uint32_t fwd = MOVEFLAG_FORWARD;
    const uint32_t swim = MOVEFLAG_SWIMMING;
    const Case cases[] = {
        {"run", false, fwd, 100, 7, EVENT, MSG_MOVE_START_FORWARD, 0, 0, 5, -1},
        {"walk", false, fwd | MOVEFLAG_WALK_MODE, 100, 7, EVENT, MSG_MOVE_START_FORWARD, 0, 0, 4, -1},
        {"back-pedal", false, MOVEFLAG_BACKWARD, 100, 7, EVENT, MSG_MOVE_START_BACKWARD, 0, 0, 13, -1},
        {"strafe", false, MOVEFLAG_STRAFE_LEFT, 100, 7, EVENT, MSG_MOVE_START_STRAFE_LEFT, 0, 0, 5, -1},
        // The stop holds (priority 2); the stand waits behind it.
        {"stop", false, 0, 100, 7, EVENT, MSG_MOVE_STOP, 0, 0, 3, 0},
        {"jump", false, fwd, 100, 7, EVENT, MSG_MOVE_JUMP, 0, 0, 37, -1},
        {"knocked back", false, 0, 100, 7, EVENT, MSG_MOVE_KNOCK_BACK_ACK, 0, 0, 40, -1},
        {"to walking", false, fwd, 100, 7, EVENT, MSG_MOVE_SET_WALK_MODE, 0, 0, 4, -1},
        {"to running", false, fwd, 100, 7, EVENT, MSG_MOVE_SET_RUN_MODE, 0, 0, 5, -1},
        {"to running fast", false, fwd, 100, 14, EVENT, MSG_MOVE_SET_RUN_MODE, 0, 0, 143, -1},
        {"to running backward", false, MOVEFLAG_BACKWARD, 100, 7, EVENT, MSG_MOVE_SET_RUN_MODE, 0, 0, 13, -1},
        {"into the water", false, swim, 100, 7, EVENT, MSG_MOVE_START_SWIM, 0, 0, 41, -1},
        {"swim on", false, swim | fwd, 100, 7, EVENT, MSG_MOVE_START_FORWARD, 0, 0, 42, -1},
        {"swim left", false, swim | MOVEFLAG_STRAFE_LEFT, 100, 7, EVENT, MSG_MOVE_START_STRAFE_LEFT, 0, 0, 43, -1},
        {"swim right", false, swim | MOVEFLAG_STRAFE_RIGHT, 100, 7, EVENT, MSG_MOVE_START_STRAFE_RIGHT, 0, 0, 44, -1},
        {"swim back", false, swim | MOVEFLAG_BACKWARD, 100, 7, EVENT, MSG_MOVE_START_BACKWARD, 0, 0, 45, -1},
        {"out of the water", false, fwd, 100, 7, EVENT, MSG_MOVE_STOP_SWIM, 0, 0, 5, -1},
        {"far fall", false, MOVEFLAG_FALLING | MOVEFLAG_FALLING_FAR, 100, 7, FALL_FAR, 0, 0, 0, 40, -1},
        // Landings: soft and moving runs on; soft after a jump stands up;
        // the active player's hard fall it survives keeps the fall; a fall
        // it cannot survive (by its health, or 70 and more) plays the death.
        {"soft landing running", false, fwd, 100, 7, LAND, 0, 5, 0, 5, -1},
        {"soft landing after a jump", false, 0, 100, 7, LAND, 0, 1, 1, 39, -1},
        {"hard landing survived", true, 0, 1000, 7, LAND, 0, 20, 0, 40, -1},
        {"hard landing deadly", true, 0, 100, 7, LAND, 0, 20, 0, 1, -1},
        {"hard landing from too high", true, 0, 1000, 7, LAND, 0, 70, 0, 1, -1},
    };
    uint64_t guid = kWalker;
    CGUnit_C* self = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One active player serves its cases, standing again for each.
        CGUnit_C* unit = !c.self           ? Make(guid++, 3, kMover)
                         : self != nullptr ? self
                                           : (self = MakeSelf(kSelf, c.health));
        ASSERT_NE(unit, nullptr);
        unit->m_unit[UNIT_FIELD_HEALTH] = c.health;
        if (c.self) {
            CGUnit_C::m_activeMover = kSelf;
            unit->PlayAnimation(0);
        }
        unit->m_move.m_runSpeed = c.runSpeed;
        if (c.action == LAND) {
            // In the air: the fall animation plays until the ground is met.
            unit->m_move.m_moveFlags = MOVEFLAG_FALLING | MOVEFLAG_FALLING_FAR;
            unit->OnCollideFalling(s_now);
            ASSERT_EQ(Playing(unit), 40u);
        }
        unit->m_move.m_moveFlags = c.flags | MOVEFLAG_SPEED_DIRTY;
        switch (c.action) {
            case EVENT: unit->ProcessLocalMoveEvent(s_now, c.id, 0); break;
            case FALL_FAR: unit->OnCollideFalling(s_now); break;
            case LAND:
                unit->m_move.m_fallStartElevation = unit->m_move.m_position.z + c.fallen;
                unit->m_move.m_jumpVelocity = 0.0f;
                unit->OnCollideFallLand(s_now, MOVEFLAG_FALLING, c.jumped);
                break;
        }
        EXPECT_EQ(Playing(unit), c.want);
        EXPECT_EQ(unit->m_currentAnims[0], int32_t(c.want));
        EXPECT_EQ(unit->m_queuedAnim, c.queued);
        CGUnit_C::m_activeMover = 0;
    }
}

// A swim speed change (229) plays the swimmer's stored one-shot animation
// once, queueing its follow-up, unless the swimmer goes forward or
// backward; otherwise, or with none stored, the swim animation.
TEST_F(MoveAnim, SwimSpeedChangePlaysTheStoredOneShot) {
    const uint32_t swim = MOVEFLAG_SWIMMING;
    constexpr int32_t kWave = 67, kStand = 0;
    struct OneShotCase {
        const char* name;
        uint32_t flags;
        int32_t anim;
        uint32_t end;
        int32_t follow;
        uint32_t want;     // the model's sequence afterwards
        uint32_t endLeft;  // the stored end time afterwards
        int32_t queued;
    };
    const OneShotCase cases[] = {
        {"floating", swim, kWave, 5000, kStand, 67, 0, kStand},
        {"floating, no follow-up", swim, kWave, 5000, -1, 67, 0, -1},
        {"strafing", swim | MOVEFLAG_STRAFE_LEFT, kWave, 5000, kStand, 67, 0, kStand},
        {"swimming on", swim | MOVEFLAG_FORWARD, kWave, 5000, kStand, 42, 5000, -1},
        {"swimming back", swim | MOVEFLAG_BACKWARD, kWave, 5000, kStand, 45, 5000, -1},
        {"already played", swim, kWave, 0, kStand, 41, 0, -1},
        {"none stored", swim, -1, 5000, kStand, 41, 5000, -1},
        {"not an animation", swim, 170, 5000, kStand, 41, 5000, -1},
    };
    uint64_t guid = kWalker;
    for (const OneShotCase& c : cases) {
        SCOPED_TRACE(c.name);
        CGUnit_C* unit = Make(guid++, 3, kMover);
        ASSERT_NE(unit, nullptr);
        unit->m_move.m_moveFlags = c.flags;
        unit->m_oneShotAnim = c.anim;
        unit->m_oneShotAnimEnd = c.end;
        unit->m_oneShotFollowAnim = c.follow;
        unit->ProcessLocalMoveEvent(s_now, MSG_FORCE_SWIM_SPEED_ACK, 0);
        EXPECT_EQ(Playing(unit), c.want);
        EXPECT_EQ(unit->m_oneShotAnimEnd, c.endLeft);
        EXPECT_EQ(unit->m_queuedAnim, c.queued);
    }
    // Once played, the next change swims on; the follow-up comes when the
    // one-shot ends.
    CGUnit_C* unit = Make(guid++, 3, kMover);
    ASSERT_NE(unit, nullptr);
    unit->m_move.m_moveFlags = swim;
    unit->m_oneShotAnim = kWave;
    unit->m_oneShotAnimEnd = 5000;
    unit->m_oneShotFollowAnim = kStand;
    unit->ProcessLocalMoveEvent(s_now, MSG_FORCE_SWIM_SPEED_ACK, 0);
    ASSERT_EQ(Playing(unit), 67u);
    unit->GenericAnimEndHandler(67);
    EXPECT_EQ(unit->m_queuedAnim, -1);
    unit->ProcessLocalMoveEvent(s_now, MSG_FORCE_SWIM_SPEED_ACK, 0);
    EXPECT_EQ(Playing(unit), 41u);
}

// Remote units play what their received move events say: the server's
// start, walk, stop, jump, swim and launch.
TEST_F(MoveAnim, RemoteMoveEventsPlayOnTheModel) {
    struct Remote {
        const char* name;
        uint32_t id;
        uint32_t flags;  // of the received status
        std::vector<float> extra;
        uint32_t want;
        bool runFirst = false;
    };
    const Remote cases[] = {
        {"starts running", 181, MOVEFLAG_FORWARD, {}, 5},
        {"walks", 195, MOVEFLAG_FORWARD | MOVEFLAG_WALK_MODE, {}, 4},
        {"back-pedals", 182, MOVEFLAG_BACKWARD, {}, 13},
        {"stops", 183, 0, {}, 3, true},
        {"jumps", 187, MOVEFLAG_FORWARD | MOVEFLAG_FALLING, {}, 37},
        {"starts swimming", 202, MOVEFLAG_SWIMMING | MOVEFLAG_FORWARD, {}, 42},
        {"is launched", 239, 0, {1.0f, 0.0f, 5.0f, -7.0f}, 40},
    };
    uint64_t guid = kWalker;
    for (const Remote& c : cases) {
        SCOPED_TRACE(c.name);
        CGUnit_C* unit = Make(guid, 3, kMover);
        ASSERT_NE(unit, nullptr);
        auto send = [&](uint32_t id, uint32_t flags, const std::vector<float>& extra) {
            objwrite::MoveStatus s;
            s.flags = flags;
            s.time = s_now;
            objwrite::Bytes body = objwrite::MoveEvent(guid, s, extra);
            CDataStore store(body.data(), uint32_t(body.size()));
            EXPECT_EQ(CGUnit_C::DispatchMovementMessage(id, s_now, &store), 1);
            // Received events are timed by the system clock and wait for the
            // movement pass: the pass runs on from that clock's time.
            s_now = OsGetAsyncTimeMsPrecise();
            CMovementGlobals* g = MovementGetGlobals();
            g->lastUpdateTime = g->currUpdateTime = s_now;
            for (int i = 0; i < 3; ++i) {
                s_now += 10;
                MovementIdleMoveUnits(nullptr, nullptr);
            }
        };
        // Standing: no map lies below, so the fall an update starts is
        // not these cases' matter.
        unit->m_move.m_moveFlags = 0;
        if (c.runFirst) {
            send(181, MOVEFLAG_FORWARD, {});
            ASSERT_EQ(Playing(unit), 5u);
        }
        send(c.id, c.flags, c.extra);
        ++guid;
        EXPECT_EQ(Playing(unit), c.want);
    }
}

// A creature on a server path walks along it, or runs with the path's run
// flag; the path's stop, and a path too short to walk, show as the stop of
// a move.
TEST_F(MoveAnim, ServerPathsRunAndStopOnTheModel) {
    CGUnit_C* unit = Make(kWalker, 3, kMover);
    ASSERT_NE(unit, nullptr);
    unit->m_move.m_moveFlags = 0;
    unit->m_move.m_runSpeed = 7.0f;
    auto send = [&](uint8_t kind, uint32_t flags, float length = 10.0f) {
        objwrite::MonsterMove mm;
        mm.guid = kWalker;
        mm.kind = kind;
        mm.points = {unit->m_move.m_position.x + length, unit->m_move.m_position.y, unit->m_move.m_position.z};
        mm.flags = flags;
        mm.duration = 2000;
        objwrite::Bytes body = objwrite::MonsterMoveBytes(mm);
        CDataStore store(body.data(), uint32_t(body.size()));
        EXPECT_EQ(CGUnit_C::DispatchMovementMessage(221, s_now, &store), 1);
    };
    send(0, 0);
    EXPECT_EQ(Playing(unit), 4u);
    send(0, 0x100);
    EXPECT_EQ(Playing(unit), 5u);
    send(1, 0);
    EXPECT_EQ(Playing(unit), 3u);
    // Running again, then a path of a tenth of a yard: no path, a stop.
    unit->m_currentAnims[0] = 0;
    send(0, 0x100);
    EXPECT_EQ(Playing(unit), 5u);
    send(0, 0x100, 0.1f);
    EXPECT_EQ(Playing(unit), 3u);
}
