// Unit animation selection against the sequence lists of two rigs (one with
// a split body, one without): the unit's state picks the animation, the
// fallback chain maps it to one the model has, priorities decide which
// bones take it; stand states, death, mounts, emote queues and anim ends.

#include <algorithm>
#include <cstring>

#include "objects/UnitAnimFixture.h"
#include "objects/player/PlayerServices.h"
#include "objects/unit/UnitAnim.h"

using namespace unitanim_test;

namespace {

constexpr const char* kSplit = "Creature\\Split\\Split.mdx";
constexpr const char* kWhole = "Creature\\Whole\\Whole.mdx";
constexpr const char* kTurner = "Creature\\Turner\\Turner.mdx";

// What a case does: the movement animation of its state, or one request.
constexpr int32_t kMovement = -1;
constexpr int32_t kDeadPose = -2;

struct Case {
    const char* name;
    const char* rig;
    uint32_t typeId;  // 3 creature, 4 player
    uint32_t moveFlags;
    uint32_t bytes1;  // stand state, loyalty, form, visibility
    int32_t health;
    uint32_t emoteState;
    bool runFirst;              // running before the request
    int32_t request;            // an animation id, kMovement or kDeadPose
    std::vector<int32_t> want;  // m_currentAnims afterwards
    int result;                 // what PlayAnimation answered (-1 not asked)
    int32_t queued;
};

}  // namespace

class UnitAnim : public UnitAnimSuite {};

// One table from unit state to (animation, bone, fallback taken).
TEST_F(UnitAnim, StateSelectsAnimationBoneAndFallback) {
    const std::vector<int32_t> stand = {0, 0, 0, 0};
    const Case cases[] = {
        {"idle", kSplit, 3, 0, 0, 100, 0, false, kMovement, stand, -1, -1},
        {"running", kSplit, 3, MOVEFLAG_FORWARD, 0, 100, 0, false, kMovement, {5, 5, 5, 5}, -1, -1},
        {"walking",
         kSplit,
         3,
         MOVEFLAG_FORWARD | MOVEFLAG_WALK_MODE,
         0,
         100,
         0,
         false,
         kMovement,
         {4, 4, 4, 4},
         -1,
         -1},
        {"fast runner sprints", kSplit, 3, MOVEFLAG_FORWARD, 0, 100, 0, false, kMovement, {143, 143, 143, 143}, -1, -1},
        {"swimming still", kSplit, 3, MOVEFLAG_SWIMMING, 0, 100, 0, false, kMovement, {41, 41, 41, 41}, -1, -1},
        {"swimming on",
         kSplit,
         3,
         MOVEFLAG_SWIMMING | MOVEFLAG_FORWARD,
         0,
         100,
         0,
         false,
         kMovement,
         {42, 42, 42, 42},
         -1,
         -1},
        // No "SwimBackwards" and no link onward: the request fails, nothing changes.
        {"swimming back", kSplit, 3, MOVEFLAG_SWIMMING | MOVEFLAG_BACKWARD, 0, 100, 0, false, kMovement, stand, -1, -1},
        // Stealth: "StealthStand" falls back to "Stand", "StealthWalk" to "Walk".
        {"stealthed still", kSplit, 3, 0, 0x02000000, 100, 0, true, kMovement, stand, -1, -1},
        {"stealthed moving", kSplit, 3, MOVEFLAG_FORWARD, 0x02000000, 100, 0, false, kMovement, {4, 4, 4, 4}, -1, -1},
        {"seated", kSplit, 3, 0, 1, 100, 0, false, kMovement, {97, 97, 97, 97}, -1, -1},
        // A stand state the client does not know is standing.
        {"stand state 9", kSplit, 3, 0, 9, 100, 0, true, kMovement, stand, -1, -1},
        {"stand state 200", kSplit, 3, 0, 200, 100, 0, true, kMovement, stand, -1, -1},
        {"emote state", kSplit, 3, 0, 0, 100, 1, false, kMovement, {0, 60, 60, 60}, -1, -1},
        // Dead and still: nothing is played; the lying pose is "Dead".
        {"dead still", kSplit, 3, 0, 0, 0, 0, true, kMovement, {5, 5, 5, 5}, -1, -1},
        {"dead pose", kSplit, 3, 0, 0, 0, 0, false, kDeadPose, {6, 6, 6, 6}, -1, -1},
        // Upper body over running legs; the arms follow the upper body.
        {"attack while running", kSplit, 3, MOVEFLAG_FORWARD, 0, 100, 0, true, 16, {5, 16, 16, 16}, 1, -1},
        // 86 walks 86, 19, 18, 17 and ends on 16 "AttackUnarmed".
        {"fallback chain", kSplit, 3, 0, 0, 100, 0, false, 86, {0, 16, 16, 16}, 1, -1},
        // A player keeps its request; the model lacks it, nothing plays, and
        // the request (priority 0 under "Stand"'s 1) waits.
        {"player keeps id", kSplit, 4, 0, 0, 100, 0, false, 86, stand, 0, 86},
        // ... unless in a creature form (form 1's flags lack bit 0).
        {"player in form", kSplit, 4, 0, 0x00010000, 100, 0, false, 86, {0, 16, 16, 16}, 1, -1},
        // A form without a record: not shapeshifted.
        {"player unknown form", kSplit, 4, 0, 0x00090000, 100, 0, false, 86, stand, 0, 86},
        {"player stop", kSplit, 4, 0, 0, 100, 0, true, 3, stand, 1, -1},
        // An id past the table plays "Stand".
        {"id past table", kSplit, 3, 0, 0, 100, 0, true, 400, stand, 1, -1},
        // Lower priority on the same bone: refused and queued; with queue flag 0x04 dropped.
        {"refused queued", kSplit, 3, 0, 0, 100, 0, false, -100 - 5, {66, 66, 66, 66}, 0, 5},
        {"refused dropped", kSplit, 3, 0, 0, 100, 0, false, -100 - 95, {66, 66, 66, 66}, 0, -1},
        // Whole-body models store the id on every bone.
        {"whole body run", kWhole, 3, MOVEFLAG_FORWARD, 0, 100, 0, false, kMovement, {5, 5, 5, 5}, -1, -1},
        {"whole body attack", kWhole, 3, MOVEFLAG_FORWARD, 0, 100, 0, true, 17, {16, 16, 16, 16}, 1, -1},
        {"whole body refused queued", kWhole, 3, 0, 0, 100, 0, false, -100 - 5, {66, 66, 66, 66}, 0, 5},
        {"whole body refused dropped", kWhole, 3, 0, 0, 100, 0, false, -100 - 95, {66, 66, 66, 66}, 0, -1},
    };
    uint64_t guid = kBoar;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGUnit_C* unit = Make(++guid, c.typeId, c.rig);
        ASSERT_NE(unit, nullptr);
        uint32_t* fields = unit->m_unit;
        fields[UNIT_FIELD_BYTES_1] = c.bytes1;
        fields[UNIT_NPC_EMOTESTATE] = c.emoteState;
        unit->m_move.m_runSpeed = std::string(c.name) == "fast runner sprints" ? 14.0f : 7.0f;
        if (c.runFirst) {
            unit->m_move.m_moveFlags = MOVEFLAG_FORWARD | MOVEFLAG_SPEED_DIRTY;
            uint32_t keep = fields[UNIT_FIELD_BYTES_1];
            fields[UNIT_FIELD_BYTES_1] = 0;
            unit->PlayMovementAnim();
            fields[UNIT_FIELD_BYTES_1] = keep;
            ASSERT_EQ(Anims(unit), (std::vector<int32_t>{5, 5, 5, 5}));
        }
        fields[UNIT_FIELD_HEALTH] = uint32_t(c.health);
        unit->m_move.m_moveFlags = c.moveFlags | MOVEFLAG_SPEED_DIRTY;
        int result = -1;
        if (c.request == kMovement) {
            unit->PlayMovementAnim();
        } else if (c.request == kDeadPose) {
            unit->PlayDeadAnim();
        } else if (c.request <= -100) {
            // A whole-body bow of priority 20 first, then the request.
            ASSERT_EQ(unit->PlayAnimation(66), 1);
            result = unit->PlayAnimation(uint32_t(-100 - c.request));
        } else {
            result = unit->PlayAnimation(uint32_t(c.request));
        }
        EXPECT_EQ(Anims(unit), c.want);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(unit->m_queuedAnim, c.queued);
    }
}

// The speed that picks the sprint is the mover's own current speed: a
// unit on a server path goes at the path's pace, whatever its run speed.
TEST_F(UnitAnim, APathFastEnoughSprints) {
    struct Row {
        const char* what;
        uint32_t duration;  // of a 10-yard path
        int32_t anim;
    } rows[] = {
        {"20 yards a second", 500, 143},
        {"5 yards a second", 2000, 5},
    };
    uint64_t guid = kBoar;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        CGUnit_C* unit = Make(++guid, 3, kSplit);
        ASSERT_NE(unit, nullptr);
        unit->m_move.m_runSpeed = 7.0f;
        objwrite::MonsterMove mm;
        mm.guid = guid;
        mm.points = {10, 0, 0};
        mm.duration = r.duration;
        mm.flags = 0x100;  // run
        const objwrite::Bytes body = objwrite::MonsterMoveBytes(mm);
        CDataStore store(body.data(), uint32_t(body.size()));
        ASSERT_EQ(CGUnit_C::DispatchMovementMessage(221, s_now, &store), 1);
        ASSERT_TRUE(unit->m_move.IsSplineActive());
        unit->PlayMovementAnim();
        EXPECT_EQ(unit->m_currentAnims[0], r.anim);
    }
}

// The walk on a model that lacks the ids: a final link ends it on its
// target whether or not the model has that one ("Walk" and "Stand" are
// missing from the bare rig), a link that is not final goes on, an id with
// no link of its own stays.
// Turning on the spot plays the shuffle toward the turn as the unit's own
// animation, once, and "Stop" when the body has caught up with the facing.
TEST_F(UnitAnim, TurningOnTheSpotShufflesThenStops) {
    CGUnit_C* boar = Make(kBoar, 3, kTurner);
    ASSERT_NE(boar, nullptr);
    boar->m_move.m_moveFlags = 0;
    boar->m_move.m_turnRate = 3.14159265f;
    boar->m_renderFlags = 0;
    struct Step {
        const char* name;
        float delta;  // smooth facing minus display facing
        int32_t body;
    } steps[] = {
        {"a turn to the left shuffles left", 0.8f, 11},
        {"the next frame keeps the shuffle", 0.8f, 11},
        {"a turn to the right shuffles right", -0.8f, 12},
        {"caught up: the shuffle stops", 0.0f, 3},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.name);
        boar->m_turnStopTime = s_now - 100;
        boar->m_smoothFacing = 1.0f + st.delta;
        boar->m_displayFacing = 1.0f;
        boar->UpdateDisplayFacing(s_now);
        EXPECT_EQ(boar->m_currentAnims[0], st.body);
    }
}

TEST_F(UnitAnim, FallbackWalkStopsAtAFinalLink) {
    static const RigSequence kRun[] = {{"Run", 600, false}};
    const std::string path = s_dir->Path() + "/Creature/Bare/Bare.mdx";
    ASSERT_EQ(std::system(("mkdir -p '" + s_dir->Path() + "/Creature/Bare'").c_str()), 0);
    WriteModel(path, RigDescription("Bare", {kRun[0]}, false));
    // A two-handed fighter: "Attack2HL" and "Attack2H", no "AttackUnarmed".
    const std::string pole = s_dir->Path() + "/Creature/Pole/Pole.mdx";
    ASSERT_EQ(std::system(("mkdir -p '" + s_dir->Path() + "/Creature/Pole'").c_str()), 0);
    WriteModel(pole, RigDescription("Pole", {{"Attack2HL", 500, false}, {"Attack2H", 500, false}}, false));
    QFile::RebuildHash();
    struct Case {
        const char* rig;
        uint32_t request;
        uint32_t want;
    } cases[] = {
        {kWhole, 3, 0},                       // "Stop" ends on "Stand"
        {kWhole, 119, 4},                     // ends on "Walk", which the rig lacks
        {kWhole, 10, 0},                      // 10, 9, 8, then "Stand"
        {"Creature\\Bare\\Bare.mdx", 9, 0},  // 9, 8, then "Stand" although it lacks it
        {"Creature\\Bare\\Bare.mdx", 3, 0},
        {kWhole, 136, 62},                    // 62 has no link: the walk ends there
        {kWhole, 5, 5},                       // "Run" is there
        {"Creature\\Pole\\Pole.mdx", 86, 19},  // the loose pierce falls back to "Attack2HL"
    };
    uint64_t guid = kBoar;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.rig) + " " + std::to_string(c.request));
        CGUnit_C* unit = Make(++guid, 3, c.rig);
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(unit->GetFallbackAnim(unit->m_model, c.request), c.want);
    }
}

// The body slot of an animation's flags: 0x8 before 0x2 before 0x4.
TEST(UnitAnimBones, FlagsChooseTheSlotInTheirOrder) {
    const std::pair<uint32_t, int> rows[] = {{0x0, ANIMBONE_ROOT},  {0x1, ANIMBONE_ROOT},  {0x2, ANIMBONE_ARM_R},
                                             {0x4, ANIMBONE_ARM_L}, {0x6, ANIMBONE_ARM_R}, {0x8, ANIMBONE_UPPER},
                                             {0xA, ANIMBONE_UPPER}, {0xC, ANIMBONE_UPPER}, {0xE, ANIMBONE_UPPER}};
    for (auto [flags, bone] : rows) {
        AnimationDataRec rec{};
        rec.m_Flags = flags;
        EXPECT_EQ(UnitAnimBone(rec), bone) << flags;
    }
}

// Sheathing: each hand with an item plays its own arm's sheathe, to the
// hip for sheathe kinds 3 and 7, to the back otherwise; an empty hand
// plays nothing; a hand already sheathing puts the item away at once.
TEST_F(UnitAnim, SheathingPlaysEachHandsOwnArm) {
    struct Case {
        const char* name;
        uint32_t mainDisplay, offDisplay;
        uint8_t mainSheathe, offSheathe;
        std::vector<int32_t> want;
    } cases[] = {
        {"two weapons, back and hip", 501, 502, 1, 3, {0, 0, 89, 90}},
        {"main hand at the hip", 501, 0, 7, 0, {0, 0, 90, 0}},
        {"no weapons", 0, 0, 1, 1, {0, 0, 0, 0}},
    };
    uint64_t guid = kBoar;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGUnit_C* unit = Make(++guid, 3, kSplit);
        uint32_t* f = unit->m_unit;
        f[UNIT_VIRTUAL_ITEM_SLOT_DISPLAY + 0] = c.mainDisplay;
        f[UNIT_VIRTUAL_ITEM_SLOT_DISPLAY + 1] = c.offDisplay;
        f[UNIT_VIRTUAL_ITEM_INFO + 1] = c.mainSheathe;
        f[UNIT_VIRTUAL_ITEM_INFO + 3] = c.offSheathe;
        unit->StartSheathSeq();
        EXPECT_EQ(Anims(unit), c.want);
        unit->StartSheathSeq();  // already sheathing: nothing new plays
        EXPECT_EQ(Anims(unit), c.want);
    }
    // A sheathe belongs to the arm that plays it, whatever its flags say: a
    // whole-body request of lower priority leaves both arms sheathing.
    std::vector<AnimationDataRec> anims;
    for (int32_t id = 0; id <= 169; ++id) {
        AnimationDataRec r = *g_animationDataDB.GetRecord(id);
        r.m_Name = g_AnimationDataStrings[id];
        if (id == 90) {
            r.m_Flags = 0;  // "HipSheath" of the whole body by its flags
            r.m_Priority = 10;
        }
        anims.push_back(r);
    }
    Reload(g_animationDataDB, anims);
    CGUnit_C* unit = Make(++guid, 3, kSplit);
    unit->m_unit[UNIT_VIRTUAL_ITEM_SLOT_DISPLAY + 0] = 501;
    unit->m_unit[UNIT_VIRTUAL_ITEM_SLOT_DISPLAY + 1] = 502;
    unit->m_unit[UNIT_VIRTUAL_ITEM_INFO + 1] = 1;
    unit->m_unit[UNIT_VIRTUAL_ITEM_INFO + 3] = 3;
    unit->StartSheathSeq();
    ASSERT_EQ(Anims(unit), (std::vector<int32_t>{0, 0, 89, 90}));
    unit->PlayAnimation(91);  // "Mount", whole body, priority 1
    EXPECT_EQ(Anims(unit), (std::vector<int32_t>{91, 91, 89, 90}));
}

// Priority 500 holds its bone; a 0x20 animation hurries and makes the
// request wait, unless the request has queue flag 0x08.
TEST_F(UnitAnim, PriorityFiveHundredAndHurriedAnimations) {
    CGUnit_C* unit = Make(kBoar, 3, kSplit);
    ASSERT_EQ(unit->PlayAnimation(1), 1);
    for (uint32_t anim : {0u, 16u, 66u, 131u}) {
        EXPECT_EQ(unit->PlayAnimation(anim), 0) << anim;
        EXPECT_EQ(Anims(unit), (std::vector<int32_t>{1, 1, 1, 1})) << anim;
    }
    CGUnit_C* roarer = Make(kHeron, 3, kSplit);
    ASSERT_EQ(roarer->PlayAnimation(55), 1);  // "BattleRoar", whole body, flag 0x20
    EXPECT_EQ(roarer->PlayAnimation(66), 0);
    EXPECT_EQ(roarer->m_queuedAnim, 66);
    EXPECT_EQ(Anims(roarer), (std::vector<int32_t>{55, 55, 55, 55}));
    roarer->m_queuedAnim = -1;
    // "SpellCastDirected" has queue flag 0x08: it does not wait.
    EXPECT_EQ(roarer->PlayAnimation(53), 1);
    EXPECT_EQ(Anims(roarer), (std::vector<int32_t>{53, 53, 53, 53}));
    EXPECT_EQ(roarer->m_queuedAnim, -1);
    // The same on a model without body slots.
    CGUnit_C* whole = Make(kHeron + 1, 3, kWhole);
    ASSERT_EQ(whole->PlayAnimation(55), 1);
    EXPECT_EQ(whole->PlayAnimation(66), 0);
    EXPECT_EQ(whole->m_queuedAnim, 66);
    whole->m_queuedAnim = -1;
    EXPECT_EQ(whole->PlayAnimation(53), 1);
    EXPECT_EQ(Anims(whole), (std::vector<int32_t>{53, 53, 53, 53}));
    EXPECT_EQ(whole->m_queuedAnim, -1);
}

// An animation that holds the mover still (body flag 0x80) coming to the
// root and leaving it: each change has the input control apply the held
// keys again, for the active mover only.
TEST_F(UnitAnim, AStillnessAnimationTellsTheInputControl) {
    std::vector<AnimationDataRec> anims;
    for (int32_t id = 0; id <= 169; ++id) {
        AnimationDataRec r = *g_animationDataDB.GetRecord(id);
        // the loaded name goes with the table the reload frees
        r.m_Name = g_AnimationDataStrings[id];
        if (id == 66) {
            r.m_Flags |= 0x80;
        }
        anims.push_back(r);
    }
    Reload(g_animationDataDB, anims);
    static std::vector<int> s_updates;
    s_updates.clear();
    const GAMEUIIMPORTS before = GameUIImports();
    GAMEUIIMPORTS imports = before;
    imports.inputUpdatePlayer = [](uint32_t, int allowed) { s_updates.push_back(allowed); };
    GameUISetImports(&imports);
    CGUnit_C* bystander = Make(kHeron, 3, kSplit);
    CGUnit_C* unit = Make(kBoar, 3, kSplit);
    CGUnit_C::m_activeMover = kBoar;
    ASSERT_EQ(bystander->PlayAnimation(66), 1);
    EXPECT_TRUE(s_updates.empty());
    ASSERT_EQ(unit->PlayAnimation(66), 1);
    EXPECT_TRUE(unit->AnimSuppressesMovement());
    EXPECT_EQ(s_updates, std::vector<int>{1});
    ASSERT_EQ(unit->PlayAnimation(1), 1);  // "Death" takes the root over
    EXPECT_FALSE(unit->AnimSuppressesMovement());
    EXPECT_EQ(s_updates, (std::vector<int>{1, 1}));
    CGUnit_C::m_activeMover = 0;
    GameUISetImports(&before);
}

// The end of an upper-body attack over running legs joins the upper body
// and arms to the run again; a looping idle restarts; the queued animation
// plays after the ended one's handler.
TEST_F(UnitAnim, AnimEndsRejoinRestartAndPlayTheQueue) {
    CGUnit_C* unit = Make(kBoar, 3, kSplit);
    unit->m_move.m_moveFlags = MOVEFLAG_FORWARD;
    unit->m_move.m_runSpeed = 7.0f;
    unit->PlayMovementAnim();
    ASSERT_EQ(unit->PlayAnimation(16), 1);
    ASSERT_EQ(Anims(unit), (std::vector<int32_t>{5, 16, 16, 16}));
    unit->GenericAnimEndHandler(16);
    EXPECT_EQ(Anims(unit), (std::vector<int32_t>{5, 5, 5, 5}));
    // A looping sequence restarts on its own bones.
    unit->GenericAnimEndHandler(5);
    EXPECT_EQ(Anims(unit), (std::vector<int32_t>{5, 5, 5, 5}));
    // An ended animation no bone plays changes nothing.
    unit->GenericAnimEndHandler(60);
    EXPECT_EQ(Anims(unit), (std::vector<int32_t>{5, 5, 5, 5}));
    // Queued behind a bow: played when the bow ends.
    unit->m_move.m_moveFlags = 0;
    ASSERT_EQ(unit->PlayAnimation(66), 1);
    EXPECT_EQ(unit->PlayAnimation(5), 0);
    EXPECT_EQ(unit->m_queuedAnim, 5);
    unit->GenericAnimEndHandler(66);
    EXPECT_EQ(unit->m_queuedAnim, -1);
    EXPECT_EQ(Anims(unit), (std::vector<int32_t>{5, 5, 5, 5}));
    // While a cast runs, its animation comes back after another one ends.
    unit->m_castingSpell = 1;
    unit->m_castAnim = 66;
    ASSERT_EQ(unit->PlayAnimation(16), 1);
    unit->GenericAnimEndHandler(16);
    EXPECT_EQ(Anims(unit), (std::vector<int32_t>{66, 66, 66, 66}));
    unit->m_castingSpell = 0;
    unit->m_castAnim = -1;
    unit->GenericAnimEndHandler(66);
    ASSERT_EQ(Anims(unit), (std::vector<int32_t>{0, 0, 0, 0}));
    // A looting unit keeps its looting pose when "Loot" ends; one that has
    // stopped looting leaves it.
    for (bool looting : {true, false}) {
        unit->m_unit[UNIT_FIELD_FLAGS] = looting ? 0x400u : 0u;
        ASSERT_EQ(unit->PlayAnimation(50), 1);
        unit->GenericAnimEndHandler(50);
        EXPECT_EQ(unit->m_currentAnims[0] == 50, looting) << looting;
    }
    unit->m_unit[UNIT_FIELD_FLAGS] = 0;
}

// Death: "Death" then the lying "Dead"; a model without "Dead" holds the
// end of "Death" on every bone. The death shows once.
TEST_F(UnitAnim, DeathEndsLyingOrHoldingTheLastFrame) {
    CGUnit_C* split = Make(kBoar, 3, kSplit);
    CGUnit_C* whole = Make(kHeron, 3, kWhole);
    for (CGUnit_C* unit : {split, whole}) {
        unit->m_unit[UNIT_FIELD_HEALTH] = 0;
        unit->OnDeathAnimate();
        EXPECT_EQ(Anims(unit), (std::vector<int32_t>{1, 1, 1, 1}));
        EXPECT_TRUE(unit->m_renderFlags & UNITRENDER_DEATH_ANIM_PLAYED);
        s_now += 700;
        unit->GenericAnimEndHandler(1);
        EXPECT_TRUE(unit->m_renderFlags & UNITRENDER_DEATH_ANIM_ENDED);
        EXPECT_EQ(unit->m_deathAnimEndTime, s_now);
    }
    EXPECT_EQ(Anims(split), (std::vector<int32_t>{6, 6, 6, 6}));
    EXPECT_EQ(Anims(whole), (std::vector<int32_t>{1, 1, 1, 1}));
}

// Stand states: sitting down plays "SitGroundDown" then holds "SitGround";
// standing up plays "SitGroundUp"; the local change is sent once and the
// server's matching field change does not replay it.
TEST_F(UnitAnim, StandStateTransitionsAndTheLocalChange) {
    CGUnit_C* unit = Make(kBoar, 3, kSplit);
    unit->UpdateStandStateAnimation(0);
    unit->m_unit[UNIT_FIELD_BYTES_1] = 1;
    unit->UpdateStandStateAnimation(0);
    EXPECT_EQ(Anims(unit), (std::vector<int32_t>{96, 96, 96, 96}));
    unit->GenericAnimEndHandler(96);
    EXPECT_EQ(Anims(unit), (std::vector<int32_t>{97, 97, 97, 97}));
    unit->m_unit[UNIT_FIELD_BYTES_1] = 0;
    unit->UpdateStandStateAnimation(1);
    EXPECT_EQ(Anims(unit), (std::vector<int32_t>{98, 98, 98, 98}));
    unit->GenericAnimEndHandler(98);
    EXPECT_EQ(Anims(unit), (std::vector<int32_t>{0, 0, 0, 0}));
    // Dead to standing: every bone back, then the movement animation.
    unit->m_unit[UNIT_FIELD_BYTES_1] = 7;
    unit->UpdateStandStateAnimation(0);
    EXPECT_EQ(Anims(unit), (std::vector<int32_t>{1, 1, 1, 1}));
    unit->m_unit[UNIT_FIELD_BYTES_1] = 0;
    unit->UpdateStandStateAnimation(7);
    EXPECT_EQ(Anims(unit), (std::vector<int32_t>{0, 0, 0, 0}));
    // Locally: refused while running, taken standing still.
    unit->m_move.m_moveFlags = MOVEFLAG_FORWARD;
    unit->ChangeStandState(1);
    EXPECT_EQ(unit->m_localStandState, -1);
    unit->m_move.m_moveFlags = 0;
    unit->ChangeStandState(1);
    EXPECT_EQ(unit->m_localStandState, 1);
    EXPECT_EQ(unit->GetStandState(), 1u);
    EXPECT_EQ(unit->m_currentAnims[0], 96);
    unit->ChangeStandState(4);  // chairs are the server's
    EXPECT_EQ(unit->m_localStandState, 1);
    // Sleep waits until the unit stops turning, either way.
    for (uint32_t turning : {0x10u, 0x20u}) {
        unit->m_move.m_moveFlags = turning;
        unit->ChangeStandState(3);
        EXPECT_EQ(unit->m_localStandState, 1) << turning;
    }
    unit->m_move.m_moveFlags = 0;
    unit->ChangeStandState(3);
    EXPECT_EQ(unit->m_localStandState, 3);
}

// A mount display with its records puts the unit on the mount's model with
// the rider linked on it; the mount plays body-flag-0x01 animations; a
// display without records or a model file gives no mount; dismounting
// brings the rider back.
TEST_F(UnitAnim, MountsComeAndGo) {
    CGUnit_C* unit = Make(kBoar, 3, kSplit);
    HMODEL__* rider = unit->m_model;
    // The mount's file is in the cache already (its load is asynchronous).
    HMODEL__* cached = ObjectModelCreate(kWhole, TYPE_UNIT, MODEL_LOAD_BLOCKING);
    unit->m_unit[UNIT_FIELD_MOUNTDISPLAYID] = 21;
    unit->CreateUnitMount();
    ASSERT_TRUE(unit->m_displayFlags & UNITSTATE_TEMP_CHAR_MODEL);
    EXPECT_EQ(unit->m_tempCharModel, rider);
    EXPECT_NE(unit->m_model, rider);
    EXPECT_NE(unit->m_mountSoundData, nullptr);
    EXPECT_FLOAT_EQ(unit->m_mountFootprintSize[0], 1.0f);
    EXPECT_FLOAT_EQ(unit->m_mountFootprintSize[1], 0.5f);
    uint32_t linked = 0;
    ASSERT_TRUE(ModelGetNumLinkedAtPoint(unit->m_model, 0, &linked));
    EXPECT_EQ(linked, 1u);
    EXPECT_EQ(unit->m_currentAnims[0], 91);  // the rider sits
    // "MountSpecial" is the mount's; the call answers 0 and the rider keeps "Mount".
    EXPECT_EQ(unit->PlayAnimation(94), 0);
    EXPECT_EQ(unit->m_mountAnim, 94);
    EXPECT_EQ(unit->m_currentAnims[0], 91);
    unit->DestroyUnitMount();
    EXPECT_FALSE(unit->m_displayFlags & UNITSTATE_TEMP_CHAR_MODEL);
    EXPECT_EQ(unit->m_model, rider);
    EXPECT_EQ(unit->m_tempCharModel, nullptr);
    EXPECT_EQ(unit->m_mountSoundData, nullptr);
    EXPECT_EQ(unit->m_currentAnims[0], 0);
    // No records, no model file, or a display id nothing names: no mount.
    for (uint32_t display : {22u, 99u, 0x7FFFFFFFu}) {
        unit->m_unit[UNIT_FIELD_MOUNTDISPLAYID] = display;
        unit->CreateUnitMount();
        EXPECT_FALSE(unit->m_displayFlags & UNITSTATE_TEMP_CHAR_MODEL) << display;
        EXPECT_EQ(unit->m_model, rider) << display;
        // Animations stay the rider's.
        EXPECT_EQ(unit->PlayAnimation(16), 1) << display;
        unit->ClearAnimation(16);
    }
    HandleClose(reinterpret_cast<HOBJECT__*>(cached));
}

// The active player's flying mount calls out now and then when its "Fly"
// ends: a forced sound of the mount's first kind on about 46 ends of 100;
// never for another animation, nor on a mount that does not fly.
TEST_F(UnitAnim, AFlyingMountCallsOutAtTheEndOfItsFlyNowAndThen) {
    CreatureSoundDataRec call{};
    call.m_ID = 5;
    call.m_SoundAttackID = 77;
    Reload(g_creatureSoundDataDB, {call});
    objwrite::UpdateWriter w;
    w.Create(4, kRider, objwrite::Movement{}, Base(kRider, 25), 1);
    Apply(w.Update());
    CGUnit_C* rider = Unit(kRider);
    ASSERT_NE(rider, nullptr);
    ASSERT_TRUE(rider->IsActivePlayer());
    WearRig(rider, kSplit);
    HMODEL__* cached = ObjectModelCreate(kWhole, TYPE_UNIT, MODEL_LOAD_BLOCKING);
    rider->m_unit[UNIT_FIELD_MOUNTDISPLAYID] = 21;
    rider->CreateUnitMount();
    ASSERT_TRUE(rider->m_displayFlags & UNITSTATE_TEMP_CHAR_MODEL);
    static std::vector<int32_t> s_calls;
    static const UNITSOUNDCALLS kCalls = {
        [](SOUNDCATEGORIES, int32_t id, const C3Vector&, int32_t, float) {
            s_calls.push_back(id);
            return true;
        },
        nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    UnitSoundSetCalls(&kCalls);
    g_rndSeed.SetSeed(4417);
    s_now += 100000;  // past the waits a run before this one left
    const struct {
        const char* what;
        uint32_t unitFlags;
        uint32_t anim;
        size_t fewest, most;
    } cases[] = {
        {"a flying mount's Fly", 0x00100000, 135, 60, 130},
        {"a flying mount's Run", 0x00100000, 5, 0, 0},
        {"a mount that does not fly", 0, 135, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        s_calls.clear();
        rider->m_unit[UNIT_FIELD_FLAGS] = c.unitFlags;
        // The call-outs of the Fly ends: a draw of 0..99 from the seed at most 45.
        NVeltrax::CRndSeed copy = g_rndSeed;
        size_t drawn = 0;
        for (int i = 0; i < 200 && c.fewest > 0; ++i) {
            drawn += NVeltrax::CRandom::dice_(100, copy) <= 45 ? 1 : 0;
        }
        for (int i = 0; i < 200; ++i) {
            s_now += 10;  // past the kind's wait
            rider->GenericAnimEndHandler(c.anim);
        }
        EXPECT_GE(s_calls.size(), c.fewest);
        EXPECT_LE(s_calls.size(), c.most);
        EXPECT_EQ(s_calls.size(), drawn);
        for (int32_t id : s_calls) {
            EXPECT_EQ(id, 77);
        }
    }
    UnitSoundSetCalls(nullptr);
    rider->DestroyUnitMount();
    HandleClose(reinterpret_cast<HOBJECT__*>(cached));
}

// A unit drawn at twice its size rides at that size: the mount takes the
// unit's scale, and the rider sits on it at its own scale over the mount's.
TEST_F(UnitAnim, ARiderSitsAtItsOwnScale) {
    CGUnit_C* unit = Make(kBoar, 3, kSplit);
    HMODEL__* cached = ObjectModelCreate(kWhole, TYPE_UNIT, MODEL_LOAD_BLOCKING);
    unit->m_renderScale = 2.0f;
    unit->m_unit[UNIT_FIELD_MOUNTDISPLAYID] = 21;
    unit->CreateUnitMount();
    ASSERT_TRUE(unit->m_displayFlags & UNITSTATE_TEMP_CHAR_MODEL);
    C44Matrix placement;
    placement.Scale(unit->GetCurrentRenderScale());
    ModelAnimate(unit->m_model, placement, unit->GetCurrentRenderScale(), C3Vector(), C3Vector(0, 1, 0), 0xFFFFFFFFu);
    // The rigs' centres are a yard above their roots and the seat is a yard
    // above the mount's root: at twice the size, the mount's centre is 2
    // high, the seat 2 and the rider's centre 2 above the seat.
    const auto centreAt = [](HMODEL__* model, float z) {
        float distance = 0.0f;
        return ModelHitTestSphere(model, 0.01f, C3Vector(-5, 0, z), C3Vector(5, 0, z), 0, &distance) == 1;
    };
    EXPECT_TRUE(centreAt(unit->m_model, 2.0f));
    EXPECT_TRUE(centreAt(unit->m_tempCharModel, 4.0f));
    unit->DestroyUnitMount();
    HandleClose(reinterpret_cast<HOBJECT__*>(cached));
}

// An attached effect model the unit holds when it is set up goes onto its
// character model at its attach point's link.
TEST_F(UnitAnim, SetUpLinksTheAttachedModels) {
    WriteModel(s_dir->Path() + "/Creature/Whole/Crested.mdx",
               RigDescription("Crested", {{"Stand", 1000, false}}, false) +
                   "attachment Head parent=Root id=19\npivot 0 0 2\n");
    QFile::RebuildHash();
    CGUnit_C* unit = Make(kBoar, 3, "Creature\\Whole\\Crested.mdx");
    ASSERT_NE(unit, nullptr);
    unit->m_attachments[0].model = ObjectModelCreate(kWhole, TYPE_UNIT, MODEL_LOAD_BLOCKING);
    uint32_t linked = 0;
    ASSERT_TRUE(ModelGetNumLinkedAtPoint(unit->m_model, 19, &linked));
    ASSERT_EQ(linked, 0u);
    unit->PostInit(1000, CClientObjCreate());
    ASSERT_TRUE(ModelGetNumLinkedAtPoint(unit->m_model, 19, &linked));
    EXPECT_EQ(linked, 1u);
}

// The analog speed change of a running unit replays its stride at the new
// speed: fast enough, the sprint.
TEST_F(UnitAnim, ASpeedChangeReplaysTheStride) {
    CGUnit_C* unit = Make(kBoar, 3, kSplit);
    ASSERT_EQ(unit->m_currentAnims[0], 0);
    unit->m_move.m_moveFlags = MOVEFLAG_FORWARD;
    unit->OnAllSpeedChangeCheat(s_now, 11.9f);
    EXPECT_EQ(unit->m_currentAnims[0], 5);
    unit->OnAllSpeedChangeCheat(s_now, 12.0f);
    EXPECT_EQ(unit->m_currentAnims[0], 143);
    unit->OnAllSpeedChangeCheat(s_now, 14.0f);
    EXPECT_EQ(unit->m_currentAnims[0], 143);
}

// The server's word on stand states and mounts of other units: a refused
// stand change made ahead of it ends the local state and the unit shows the
// state the field holds again (the refusal of another state changes
// nothing); another unit's mount plays its special animation.
TEST_F(UnitAnim, RefusedStandChangesAndOthersMountAnimations) {
    const auto send = [](uint32_t id, uint64_t guid, const uint32_t* value) {
        uint8_t body[12];
        std::memcpy(body, &guid, 8);
        if (value != nullptr) {
            std::memcpy(body + 8, value, 4);
        }
        CDataStore store(body, value != nullptr ? 12 : 8);
        EXPECT_EQ(CGUnit_C::DispatchMovementMessage(id, 1000, &store), 1);
    };
    CGUnit_C* unit = Make(kBoar, 3, kSplit, {{"UNIT_FIELD_BYTES_1", 1}});  // seated
    ASSERT_EQ(unit->GetStandState(), 1u);
    unit->ChangeStandState(0);
    ASSERT_EQ(unit->m_localStandState, 0);
    ASSERT_EQ(unit->m_currentAnims[0], 98);  // getting up
    const uint32_t sleep = 3, stand = 0;
    send(607, kBoar, &sleep);
    EXPECT_EQ(unit->m_localStandState, 0);
    EXPECT_EQ(unit->m_queuedAnim, -1);
    send(607, kBoar, &stand);
    EXPECT_EQ(unit->m_localStandState, -1);
    EXPECT_EQ(unit->GetStandState(), 1u);
    EXPECT_EQ(unit->m_queuedAnim, 97);  // seated again once the getting up ends
    CGUnit_C* rider = Make(kHeron, 3, kWhole);
    send(368, kHeron, nullptr);
    EXPECT_EQ(rider->m_currentAnims[0], 94);
}

// The release of a shot takes the nocked arrow off the string's hand.
TEST_F(UnitAnim, AReleaseTakesTheNockedArrowOff) {
    WriteModel(s_dir->Path() + "/Creature/Whole/Archer.mdx",
               RigDescription("Archer", {{"Stand", 1000, false}}, false) +
                   "attachment Nock parent=Root id=35\npivot 0 0 1\n");
    QFile::RebuildHash();
    CGUnit_C* unit = Make(kBoar, 3, "Creature\\Whole\\Archer.mdx");
    ASSERT_NE(unit, nullptr);
    HMODEL__* arrow = ObjectModelCreate(kWhole, TYPE_UNIT, MODEL_LOAD_BLOCKING);
    ASSERT_TRUE(ModelAddLink(unit->m_model, 35, arrow, 1.0f));
    uint32_t linked = 0;
    ASSERT_TRUE(ModelGetNumLinkedAtPoint(unit->m_model, 35, &linked));
    ASSERT_EQ(linked, 1u);
    unit->HandleAnimEvent("$BWR", unit->GetPosition(), 0);
    ASSERT_TRUE(ModelGetNumLinkedAtPoint(unit->m_model, 35, &linked));
    EXPECT_EQ(linked, 0u);
    HandleClose(reinterpret_cast<HOBJECT__*>(arrow));
}

// The set-up follows the state a unit comes in with: made dead, it is seen
// dead from its update's time on; made on a mount, it sits on it.
TEST_F(UnitAnim, SetUpFollowsTheStateTheUnitComesIn) {
    HMODEL__* cached = ObjectModelCreate(kWhole, TYPE_UNIT, MODEL_LOAD_BLOCKING);
    objwrite::UpdateWriter w;
    w.Create(3, kBoar, objwrite::Movement{},
             objwrite::Base(kBoar, 9, {{"UNIT_FIELD_HEALTH", 0}, {"UNIT_FIELD_MAXHEALTH", 100}}));
    w.Create(3, kHeron, objwrite::Movement{},
             objwrite::Base(kHeron, 9,
                            {{"UNIT_FIELD_HEALTH", 100},
                             {"UNIT_FIELD_MAXHEALTH", 100},
                             {"UNIT_FIELD_DISPLAYID", 21},
                             {"UNIT_FIELD_MOUNTDISPLAYID", 21}}));
    Apply(w.Update());
    CGUnit_C* dead = Unit(kBoar);
    CGUnit_C* rider = Unit(kHeron);
    ASSERT_NE(dead, nullptr);
    ASSERT_NE(rider, nullptr);
    EXPECT_EQ(dead->m_renderFlags & 0x48, 0x48u);
    EXPECT_EQ(dead->m_deathTime, 1000u);
    EXPECT_FALSE(rider->m_renderFlags & 0x48);
    EXPECT_TRUE(rider->m_displayFlags & UNITSTATE_TEMP_CHAR_MODEL);
    HandleClose(reinterpret_cast<HOBJECT__*>(cached));
}

// A queue of three emotes where the second names no emote: the first and
// the third play, the third at the end of the first's animation plus its
// delay plus 500 ms, across the clock's wrap.
TEST_F(UnitAnim, EmoteQueuePlaysOnTimeAcrossTheWrap) {
    CGUnit_C* unit = Make(kBoar, 3, kSplit);
    s_now = 0xFFFFFF00u;
    const QUESTGIVEREMOTENODE nodes[] = {{200, 1}, {100, 55}, {300, 2}, {0, 7}};
    unit->SetEmoteQueue(nodes, 4);
    EXPECT_EQ(unit->m_emoteQueue[0][1], 1);
    EXPECT_EQ(unit->m_emoteQueue[1][1], 2);
    EXPECT_EQ(unit->m_emoteQueue[2][1], 0);
    unit->PreAnimate();
    EXPECT_EQ(unit->m_currentAnims[1], 0);
    s_now += 200;
    unit->PreAnimate();
    EXPECT_EQ(unit->m_currentAnims[1], 60);  // the talk, 1200 ms
    uint32_t due = s_now + 1200 + 300 + 500;
    EXPECT_EQ(uint32_t(unit->m_emoteQueue[1][0]), due);
    unit->PreAnimate();  // before the wrap, due after it: not yet
    EXPECT_NE(unit->m_currentAnims[0], 66);
    s_now = due - 1;  // past the wrap already
    unit->PreAnimate();
    EXPECT_NE(unit->m_currentAnims[0], 66);
    s_now = due;
    unit->PreAnimate();
    // The bow takes the legs; the talk goes on above them.
    EXPECT_EQ(Anims(unit), (std::vector<int32_t>{66, 60, 60, 60}));
    EXPECT_EQ(unit->m_emoteQueue[0][1], -1);
    // Nodes with nothing valid end the queue at once.
    const QUESTGIVEREMOTENODE bad[] = {{0, 0}, {0, 7}};
    unit->SetEmoteQueue(bad, 2);
    EXPECT_EQ(unit->m_emoteQueue[0][1], 0);
}

// The talk gestures: the first emote in table order with a talk bit holds
// that talk (a row with two bits only its lowest); a unit swimming or in
// stand state 3 makes none.
TEST_F(UnitAnim, TalkGesturesTakeTheFirstRowAndNoneWhileSwimmingOrAsleep) {
    auto row = [](int32_t id, int32_t anim, uint32_t flags) {
        EmotesRec r{};
        r.m_ID = id;
        r.m_AnimID = anim;
        r.m_Flags = flags;
        return r;
    };
    Reload(g_emotesDB, {row(5, 60, 0x8), row(6, 66, 0x8), row(7, 16, 0x18), row(8, 66, 0x10)});
    InitTalkEmotes();
    const struct {
        const char* what;
        uint32_t talk;
        uint32_t moveFlags;
        int32_t stand;
        int32_t plays;  // 0: nothing
    } cases[] = {
        {"the first of talk 0", 0, 0, 0, 60},
        {"talk 1 from its own row", 1, 0, 0, 66},
        {"no row for talk 2", 2, 0, 0, 0},
        {"swimming", 0, MOVEFLAG_SWIMMING, 0, 0},
        {"stand state 3", 0, 0, 3, 0},
        {"stand state 1", 0, 0, 1, 60},
    };
    uint64_t guid = kBoar;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CGUnit_C* unit = Make(++guid, 3, kSplit);
        ASSERT_NE(unit, nullptr);
        unit->m_move.m_moveFlags = c.moveFlags;
        unit->m_localStandState = c.stand;
        const std::vector<int32_t> before = Anims(unit);
        unit->RequestTalkEmote(c.talk);
        const std::vector<int32_t> after = Anims(unit);
        if (c.plays == 0) {
            EXPECT_EQ(after, before);
        } else {
            EXPECT_NE(std::find(after.begin(), after.end(), c.plays), after.end());
        }
    }
    LoadAnimTables();
    InitTalkEmotes();
}

// A unit whose frames found its queue empty and stopped looking at it
// still plays a queue set later, when it is due.
TEST_F(UnitAnim, AnEmoteQueuedAfterIdleFramesPlays) {
    CGUnit_C* unit = Make(kBoar, 3, kSplit);
    ASSERT_NE(unit, nullptr);
    s_now = 5000;
    unit->PreAnimate();
    unit->PreAnimate();
    const QUESTGIVEREMOTENODE nodes[] = {{100, 1}};
    unit->SetEmoteQueue(nodes, 1);
    unit->PreAnimate();
    EXPECT_EQ(unit->m_currentAnims[1], 0);
    s_now += 100;
    unit->PreAnimate();
    EXPECT_EQ(unit->m_currentAnims[1], 60);
    EXPECT_EQ(unit->m_emoteQueue[0][1], -1);
}

// The frame's fade step is left out only while the fade has nothing to do:
// a fade of no length shows its alpha at once and is over, and a settled
// unit whose ceiling drops or rises follows it in the next frame.
TEST_F(UnitAnim, TheFrameFadeSettlesAndFollowsTheCeiling) {
    CGUnit_C* unit = Make(kBoar, 3, kSplit);
    ASSERT_NE(unit, nullptr);
    unit->DoFade(90, 0);
    unit->PreAnimate();
    EXPECT_EQ(unit->m_alpha, 90);
    EXPECT_TRUE(unit->EaseSettled()) << "a fade of no length is over";
    struct Case {
        uint8_t ceiling;
        uint8_t want;
    } cases[] = {{40, 40}, {255, 90}, {90, 90}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.ceiling));
        unit->m_maxAlpha = c.ceiling;
        unit->PreAnimate();
        EXPECT_EQ(unit->m_alpha, c.want);
        EXPECT_TRUE(unit->EaseSettled());
    }
}

namespace {

constexpr uint64_t kRider = 0x0000000000000B31ull;
std::vector<int32_t> s_poofs;

// A player gets on a mount and off again through the mount display's
// handler: each change shows the mount poof; the mount carries the rider's
// spell-effect scale times the race's mount scale and gives it back; the
// aura model an attach point holds goes onto the rider again afterwards.
TEST_F(UnitAnim, AMountCarriesTheScaleAndGivesBackTheAuras) {
    WriteModel(s_dir->Path() + "/Creature/Whole/Rider.mdx",
               RigDescription("Rider", {{"Stand", 1000, false}, {"Mount", 900, false}}, false) +
                   "attachment Head parent=Root id=19\npivot 0 0 2\n");
    QFile::RebuildHash();
    ChrRacesRec race{};
    race.m_ID = 3;
    race.m_MountScale = 0.5f;
    Reload(g_chrRacesDB, {race});
    const UNITONESHOTEFFECT before = UnitOneShotEffect();
    s_poofs.clear();
    UnitSetOneShotEffect([](CGUnit_C*, int32_t effect, bool, const C3Vector*, float, float, bool) {
        s_poofs.push_back(effect);
    });
    CGUnit_C* hero = Make(kRider, 4, "Creature\\Whole\\Rider.mdx", {{"UNIT_FIELD_BYTES_0", 3}});
    ASSERT_NE(hero, nullptr);
    HMODEL__* rider = hero->m_model;
    HMODEL__* cached = ObjectModelCreate(kWhole, TYPE_UNIT, MODEL_LOAD_BLOCKING);
    hero->m_attachments[0].model = ObjectModelCreate(kWhole, TYPE_UNIT, MODEL_LOAD_BLOCKING);
    uint32_t previous = 0;
    hero->m_unit[UNIT_FIELD_MOUNTDISPLAYID] = 21;
    MountDisplayIDUpdateHandler(hero->GetGUID(), 4 * UNIT_FIELD_MOUNTDISPLAYID, 4, &previous, nullptr);
    ASSERT_TRUE(hero->m_displayFlags & UNITSTATE_TEMP_CHAR_MODEL);
    EXPECT_FLOAT_EQ(hero->m_scaleModifier, 0.5f);
    EXPECT_EQ(s_poofs, std::vector<int32_t>{6});
    previous = 21;
    hero->m_unit[UNIT_FIELD_MOUNTDISPLAYID] = 0;
    MountDisplayIDUpdateHandler(hero->GetGUID(), 4 * UNIT_FIELD_MOUNTDISPLAYID, 4, &previous, nullptr);
    EXPECT_EQ(hero->m_model, rider);
    EXPECT_FLOAT_EQ(hero->m_scaleModifier, 1.0f);
    EXPECT_EQ(s_poofs, (std::vector<int32_t>{6, 6}));
    uint32_t linked = 0;
    ASSERT_TRUE(ModelGetNumLinkedAtPoint(rider, 19, &linked));
    EXPECT_EQ(linked, 1u);
    UnitSetOneShotEffect(before);
    HandleClose(reinterpret_cast<HOBJECT__*>(cached));
    g_chrRacesDB.Free();
}

}  // namespace

// An emote from the server plays on a unit that stands on dry ground; a
// unit in stand state 3 or swimming keeps its pose.
TEST_F(UnitAnim, ServerEmotesPassOverSleepersAndSwimmers) {
    struct Case {
        const char* name;
        uint32_t bytes1, moveFlags;
        bool plays;
    } cases[] = {
        {"standing", 0, 0, true},
        {"stand state 3", 3, 0, false},
        {"swimming", 0, MOVEFLAG_SWIMMING, false},
    };
    uint64_t guid = kBoar + 0x40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGUnit_C* unit = Make(++guid, 3, kSplit);
        ASSERT_NE(unit, nullptr);
        unit->m_unit[UNIT_FIELD_BYTES_1] = c.bytes1;
        unit->m_move.m_moveFlags = c.moveFlags;
        uint8_t body[12];
        const int32_t bow = 2;
        std::memcpy(body, &bow, 4);
        std::memcpy(body + 4, &guid, 8);
        CDataStore msg(body, sizeof body);
        EXPECT_EQ(OnPlayEmote(nullptr, 257, 0, &msg), 1);
        const std::vector<int32_t> anims = Anims(unit);
        EXPECT_EQ(std::count(anims.begin(), anims.end(), 66) > 0, c.plays);
    }
}
