// A unit's animation events and sounds over the fixture map: the steps of
// a walking creature leave footprints on the grass and, wading through the
// river, rings on the water; its footfalls, wings, stand and death events ask
// the sound interface (a recorder here) for the sounds its sound record and
// the unit sound table name, with the chances and cooldowns of the table.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "db/ClientDB.h"
#include "events/Events.h"
#include "net/NetClient.h"
#include "objects/Objects.h"
#include "tools/dbc/DBCImage.h"
#include "db/DbTestUtil.h"
#include "tools/objwrite/ObjWriter.h"
#include "world/WorldFixture.h"

using namespace world_test;
using objwrite::Field;

namespace {

constexpr uint64_t kHeron = 0xF130000000000301ull;

// What the unit asked of the sound interface.
struct ASKED {
    const char* kind;
    int32_t id;
    int32_t category;
    C3Vector position;
    uint32_t ground = 0;
    bool splashing = false;
    bool large = false;
};
std::vector<ASKED> s_asked;
int32_t s_nextHandle = 0x10000;

const UNITSOUNDCALLS kRecorder = {
    [](SOUNDCATEGORIES category, int32_t id, const C3Vector& p, int32_t, float) {
        s_asked.push_back({"category", id, category, p});
        return true;
    },
    [](int32_t id, const C3Vector& p, int32_t, float) {
        s_asked.push_back({"sound", id, -1, p});
        return true;
    },
    [](int32_t material, const C3Vector& p) {
        s_asked.push_back({"foley", material, -1, p});
    },
    [](int32_t id, const C3Vector& p, uint32_t ground, bool splashing, bool large) {
        s_asked.push_back({"footstep", id, -1, p, ground, splashing, large});
    },
    [](const VirtualItemInfo* item, bool sheathed, const C3Vector& p) {
        s_asked.push_back({"sheathe", item->subclass, sheathed ? 1 : 0, p});
    },
    [](int32_t id, const C3Vector& p) {
        s_asked.push_back({"loop", id, -1, p});
        return s_nextHandle++;
    },
    [](int32_t handle) {
        s_asked.push_back({"unloop", handle, -1, C3Vector()});
    },
    [](int32_t handle, const C3Vector& p) {
        s_asked.push_back({"moveloop", handle, -1, p});
        return true;
    },
    nullptr,  // spell sounds: the cast's
};

// The one-shot effects asked for: (effect, by id, z).
struct EFFECT {
    int32_t effect;
    bool byId;
    float z;
};
std::vector<EFFECT> s_effects;
void RecordEffect(CGUnit_C*, int32_t effect, bool byId, const C3Vector* p, float, float, bool) {
    s_effects.push_back({effect, byId, p != nullptr ? p->z : -1.0f});
}

uint32_t s_now = 50000;
uint32_t Clock() { return s_now; }

class UnitEvents : public WorldSuite {
protected:
    static void SetUpTestSuite() {
        WorldSuite::SetUpTestSuite();
        ObjectAllocInitialize();
    }
    void SetUp() override {
        WorldSuite::SetUp();
        EventSetClock(Clock);
        FootprintTexturesRec tex{};
        tex.m_ID = 2;
        tex.m_TexturePath = "Textures\\moon.ztx";
        Reload(g_footprintTexturesDB, {tex});
        // Terrain types 0 mud (prints, sound 1), 1 rock (no prints, sound 2).
        TerrainTypeRec mud{}, rock{};
        mud.m_Flags = 1;
        mud.m_TerrainSoundID = 1;
        mud.m_FootstepSprayWalk = 31;
        mud.m_FootstepSprayRun = 32;
        rock.m_TerrainSoundID = 2;
        Reload(g_terrainTypeDB, {mud, rock});
        Reload(g_terrainTypeSoundsDB, {TerrainTypeSoundsRec{0}, TerrainTypeSoundsRec{1}, TerrainTypeSoundsRec{2}});
        // Death thuds: size class 1 on mud 61 (in water 62); the later row loses.
        Reload(g_deathThudLookupsDB, {DeathThudLookupsRec{1, 1, 1, 61, 62}, DeathThudLookupsRec{2, 1, 1, 5, 5},
                                      DeathThudLookupsRec{3, 7, 1, 6, 6}});
        CVar::Register("showfootprintparticles", "", 0, "1", nullptr, CATEGORY_SOUND, false, nullptr);

        ClntObjMgrInitializeShared();
        m_mgr = ClntObjMgrCreate(m_playerType, nullptr);
        ClntObjMgrSetCurrent(m_mgr);
        MovementInitialize("unit_events_move.txt");
        objwrite::UpdateWriter w;
        objwrite::Movement move;
        move.x = kLand.x;
        move.y = kLand.y;
        move.z = 0.0f;
        std::vector<Field> f = objwrite::GuidField("OBJECT_FIELD_GUID", kHeron);
        f.push_back({"OBJECT_FIELD_TYPE", 9});
        f.push_back({"OBJECT_FIELD_SCALE_X", objwrite::FloatBits(1.0f)});
        f.push_back({"UNIT_FIELD_HEALTH", 40});
        w.Create(3, kHeron, move, f);
        objwrite::Bytes m = w.Update();
        CDataStore store(m.data(), uint32_t(m.size()));
        ObjectUpdateHandler(nullptr, 169, 1000, &store);
        m_unit = static_cast<CGUnit_C*>(ClntObjMgrObjectPtr(kHeron, __FILE__, __LINE__));
        ASSERT_NE(m_unit, nullptr);
        CMap::DestroyFootprints();
        CMap::InitializeFootprints();
        ASSERT_TRUE(CWorld::LoadMap("Fixture", 1, kRiver, nullptr));
        CWorld::SetUpdateTime(0.0f, 1000);
        ASSERT_TRUE(CMap::GetTerrainHeight(kLand, &m_ground, nullptr));
        // The river (a wading unit stands in it, below its surface).
        uint32_t type = 15;
        C3Vector flow;
        ASSERT_TRUE(CWorld::QueryLiquidStatus(C3Vector(kRiver.x, kRiver.y, -1000.0f), type, m_level, flow));

        m_model = CreatureModelDataRec{};
        m_model.m_SizeClass = 1;
        m_model.m_FootprintTextureID = 2;
        m_model.m_FootprintSizeX = 21.6f;  // 36ths of a yard
        m_model.m_FootprintSizeY = 43.2f;
        m_model.m_FootstepEffectScale = 1.0f;
        m_model.m_FoleySoundID = 4;
        m_unit->m_modelData = &m_model;
        m_unit->m_footprintTexture = 2;
        m_unit->m_footprintSize = C2Vector(0.6f, 1.2f);
        m_unit->m_footprintScale = 1.0f;
        m_sounds = CreatureSoundDataRec{};
        for (int32_t c = 0; c < 4; ++c) {
            m_sounds.m_SoundEventID[c] = 140 + c;
        }
        m_sounds.m_SoundAttackID = 101;
        m_sounds.m_SoundAttackCriticalID = 102;
        m_sounds.m_SoundWoundID = 103;
        m_sounds.m_SoundWoundCriticalID = 104;
        m_sounds.m_SoundWoundCrushingID = 105;
        m_sounds.m_SoundDeathID = 106;
        m_sounds.m_SoundKind5ID = 107;
        m_sounds.m_SoundStandID = 108;
        m_sounds.m_SoundFootstepID = 109;
        m_sounds.m_SoundReaction2ID = 110;
        m_sounds.m_SoundWngEventID = 111;
        m_sounds.m_SoundWggEventID = 112;
        m_sounds.m_SoundReaction0ID = 113;
        m_sounds.m_CreatureLoopSoundID = 123;
        m_sounds.m_SoundKind14ID = 125;
        m_sounds.m_SoundLandID = 126;
        m_unit->m_soundData = &m_sounds;
        m_unit->m_groundType = 0;
        m_unit->m_objectHeight = 1.0f;
        m_unit->m_move.m_collisionHeight = 1.0f;
        UnitSoundSetCalls(&kRecorder);
        UnitSoundInitialize();
        s_asked.clear();
        s_now += 1;
    }
    void TearDown() override {
        UnitSetOneShotEffect(nullptr);
        UnitSoundShutdown();
        UnitSoundSetCalls(nullptr);
        MovementDestroy();
        ClntObjMgrDestroy();
        ClntObjMgrDestruct(m_mgr);
        ClntObjMgrDestroyShared();
        CWorld::UnloadMap();
        AsyncFileReadWaitAll();
        for (void (*free)() : {+[] { g_footprintTexturesDB.Free(); }, +[] { g_terrainTypeDB.Free(); },
                               +[] { g_terrainTypeSoundsDB.Free(); }, +[] { g_deathThudLookupsDB.Free(); }}) {
            free();
        }
        CMap::DestroyFootprints();
        CMap::InitializeFootprints();
        EventSetClock(nullptr);
        WorldSuite::TearDown();
    }
    void PlaceAt(const C3Vector& p, uint32_t flags) {
        m_unit->m_move.m_position = p;
        m_unit->m_move.m_moveFlags = flags;
        m_unit->m_move.m_walkSpeed = 2.5f;
        m_unit->m_move.m_runSpeed = 7.0f;
        CWorldScene::camPos = p + C3Vector(5.0f, 0.0f, 3.0f);
    }
    static uint32_t Footprints() {
        uint32_t n = 0;
        for (uint32_t i = 0; i < MAP_FOOTPRINTS; ++i) {
            n += MapFootprintSlot(i)->vertices.Count() != 0 ? 1 : 0;
        }
        return n;
    }

    static inline const C3Vector kLand = C3Vector(16750.0f, 16460.0f, 0.0f);
    PLAYER_TYPE m_playerType = PLAYER_BOT;  // the breath needs a player of this client's own
    static inline const C3Vector kRiver = C3Vector(16790.0f, 16353.0f, 0.0f);
    ClntObjMgr* m_mgr = nullptr;
    CGUnit_C* m_unit = nullptr;
    CreatureModelDataRec m_model{};
    CreatureSoundDataRec m_sounds{};
    float m_ground = 0.0f;
    float m_level = 0.0f;
};

TEST_F(UnitEvents, AWalkingUnitLeavesFootprintsOnLandAndRipplesInTheRiver) {
    PlaceAt(C3Vector(kLand.x, kLand.y, m_ground), MOVEFLAG_FORWARD);
    // Both feet, by any of the step codes; only four characters count.
    for (const char* name : {"$WL0", "$WR1", "$FL3.extra", "$RR2"}) {
        m_unit->HandleAnimEvent(name, m_unit->GetPosition(), 0);
    }
    EXPECT_EQ(Footprints(), 4u);
    // Stealthed: no print, sound or dust.
    m_unit->m_unit[UNIT_FIELD_BYTES_1] |= 0x02u << 24;
    m_unit->HandleAnimEvent("$WL1", m_unit->GetPosition(), 0);
    m_unit->HandleAnimEvent("$FSD", m_unit->GetPosition(), 0);
    EXPECT_EQ(Footprints(), 4u);
    EXPECT_TRUE(s_asked.empty());
    m_unit->m_unit[UNIT_FIELD_BYTES_1] &= ~(0x02u << 24);
    // Beyond 50 yards of the camera nothing is printed.
    CWorldScene::camPos = m_unit->GetPosition() + C3Vector(51.0f, 0.0f, 0.0f);
    m_unit->HandleAnimEvent("$WL1", m_unit->GetPosition(), 0);
    EXPECT_EQ(Footprints(), 4u);
    // Rock takes no prints.
    PlaceAt(m_unit->GetPosition(), MOVEFLAG_FORWARD);
    m_unit->m_groundType = 1;
    m_unit->HandleAnimEvent("$WL1", m_unit->GetPosition(), 0);
    EXPECT_EQ(Footprints(), 4u);
    // Dry land makes no ripple.
    m_unit->CreateRipple(0);
    EXPECT_EQ(MapRippleLiveCount(), 0u);

    // Wading the river, a third of a yard deep.
    PlaceAt(C3Vector(kRiver.x, kRiver.y, m_level - 0.3f), MOVEFLAG_FORWARD);
    m_unit->CreateRipple(0);
    ASSERT_EQ(MapRippleLiveCount(), 1u);
    EXPECT_EQ(MapRippleRecord(32)->texIndex, 1u);  // a moving unit's wake
    EXPECT_NEAR(MapRippleRecord(32)->centre.z, m_level, 1e-3f);
    // Rate-limited: running at 7 the next ring comes 1000 x 0.25 x 2.5 / 7 ms later.
    m_unit->CreateRipple(0);
    EXPECT_EQ(MapRippleLiveCount(), 1u);
    s_now += 88;
    m_unit->CreateRipple(0);
    EXPECT_EQ(MapRippleLiveCount(), 1u);
    s_now += 1;
    m_unit->CreateRipple(0);
    EXPECT_EQ(MapRippleLiveCount(), 2u);
    // Entering water starts one at once; standing still rings are splashes.
    PlaceAt(m_unit->GetPosition(), 0);
    m_unit->CreateRipple(201);
    EXPECT_EQ(MapRippleLiveCount(), 3u);
    EXPECT_EQ(MapRippleRecord(34)->texIndex, 0u);
    // Deeper than three times its height: none.
    s_now += 1000;
    PlaceAt(C3Vector(kRiver.x, kRiver.y, m_level - 3.5f), 0);
    m_unit->CreateRipple(201);
    EXPECT_EQ(MapRippleLiveCount(), 3u);

    // The footfall in the shallows: a splashing footstep of the record's
    // footstep sound on the unit's ground, then its foley.
    PlaceAt(C3Vector(kRiver.x, kRiver.y, m_level - 0.3f), MOVEFLAG_FORWARD);
    m_unit->HandleAnimEvent("$FSD", m_unit->GetPosition(), 0);
    ASSERT_EQ(s_asked.size(), 2u);
    EXPECT_STREQ(s_asked[0].kind, "footstep");
    EXPECT_EQ(s_asked[0].id, 109);
    EXPECT_TRUE(s_asked[0].splashing);
    EXPECT_FALSE(s_asked[0].large);
    EXPECT_STREQ(s_asked[1].kind, "foley");
    EXPECT_EQ(s_asked[1].id, 4);
    // Deeper than 2/3 does not splash; slightly less does; above the surface neither.
    EXPECT_FALSE(m_unit->IsSplashing(C3Vector(kRiver.x, kRiver.y, m_level - 0.67f)));
    EXPECT_FALSE(m_unit->IsSplashing(C3Vector(kRiver.x, kRiver.y, m_level + 0.1f)));
    EXPECT_TRUE(m_unit->IsSplashing(C3Vector(kRiver.x, kRiver.y, m_level - 0.66f)));
}

// A unit that has never rippled may ripple at once, whatever the clock
// reads: also once it has passed 2^31 ms.
TEST_F(UnitEvents, AUnitThatNeverRippledRipplesPastHalfTheClock) {
    const uint32_t saved = s_now;
    for (uint32_t now : {0x00001000u, 0x80000010u, 0xFFFFFF00u}) {
        SCOPED_TRACE(now);
        s_now = now;
        const uint32_t before = MapRippleLiveCount();
        PlaceAt(C3Vector(kRiver.x, kRiver.y, m_level - 0.3f), 0);
        m_unit->m_nextRippleTime = 0;
        m_unit->CreateRipple(0);
        EXPECT_EQ(MapRippleLiveCount(), before + 1);
        EXPECT_NE(m_unit->m_nextRippleTime, 0u);
    }
    s_now = saved;
}

// The frame's ripple runs at the time the frame gives PreAnimate, whatever
// the event clock reads, and the first one comes at once even on a clock
// past half its range (just below the wrap).
TEST_F(UnitEvents, TheFramesRippleComesAtTheFramesTimeTheFirstAtOnce) {
    PlaceAt(C3Vector(kRiver.x, kRiver.y, m_level - 0.3f), MOVEFLAG_FORWARD);
    const uint32_t frame = 0xFFFFFF00u;
    m_unit->PreAnimate(frame);
    ASSERT_EQ(MapRippleLiveCount(), 1u);
    // Running at 7 the next ring is due 89 ms on, by the frame's clock.
    m_unit->PreAnimate(frame + 88);
    EXPECT_EQ(MapRippleLiveCount(), 1u);
    m_unit->PreAnimate(frame + 89);
    EXPECT_EQ(MapRippleLiveCount(), 2u);
    EXPECT_EQ(m_unit->m_nextRippleTime, frame + 89 + 89);
}

TEST_F(UnitEvents, StepsRaiseDustOrSpray) {
    UnitSetOneShotEffect(RecordEffect);
    CVar::Register("ShowBreath", "", 0, "1", nullptr, CATEGORY_SOUND, false, nullptr);
    // Walking on mud: the terrain's slow dust, by id; running: its fast one.
    PlaceAt(C3Vector(kLand.x, kLand.y, m_ground), MOVEFLAG_FORWARD | MOVEFLAG_WALK_MODE);
    m_unit->HandleAnimEvent("$FL0", m_unit->GetPosition(), 0);
    PlaceAt(C3Vector(kLand.x, kLand.y, m_ground), MOVEFLAG_FORWARD);
    m_unit->m_move.m_runSpeed = 7.0f;
    m_unit->HandleAnimEvent("$FR0", m_unit->GetPosition(), 0);
    // Backward: none; beyond 25 yards of the camera: none.
    PlaceAt(C3Vector(kLand.x, kLand.y, m_ground), MOVEFLAG_BACKWARD);
    m_unit->HandleAnimEvent("$FL0", m_unit->GetPosition(), 0);
    PlaceAt(C3Vector(kLand.x, kLand.y, m_ground), MOVEFLAG_FORWARD);
    CWorldScene::camPos = m_unit->GetPosition() + C3Vector(26.0f, 0.0f, 0.0f);
    m_unit->HandleAnimEvent("$FL0", m_unit->GetPosition(), 0);
    // Wading a third of a yard deep: the walking spray on the surface.
    PlaceAt(C3Vector(kRiver.x, kRiver.y, m_level - 0.3f), MOVEFLAG_FORWARD | MOVEFLAG_WALK_MODE);
    m_unit->HandleAnimEvent("$FL0", m_unit->GetPosition(), 0);
    // Deeper than half its height: no spray.
    PlaceAt(C3Vector(kRiver.x, kRiver.y, m_level - 0.6f), MOVEFLAG_FORWARD);
    m_unit->HandleAnimEvent("$FL0", m_unit->GetPosition(), 0);
    ASSERT_EQ(s_effects.size(), 3u);
    EXPECT_EQ(s_effects[0].effect, 31);
    EXPECT_TRUE(s_effects[0].byId);
    EXPECT_EQ(s_effects[1].effect, 32);
    EXPECT_EQ(s_effects[2].effect, 1);
    EXPECT_FALSE(s_effects[2].byId);
    EXPECT_NEAR(s_effects[2].z, m_level, 1e-4f);

    // Breath: a client without a player of its own (this manager's kind)
    // shows none, even far under water.
    s_effects.clear();
    PlaceAt(C3Vector(kRiver.x, kRiver.y, m_level - 6.5f), 0);
    EXPECT_EQ(m_unit->DetermineBreathEffect(), -1);
    m_unit->HandleAnimEvent("$BTH", m_unit->GetPosition(), 0);
    EXPECT_TRUE(s_effects.empty());
}

// The shakes the unit asked of the spell visuals' camera.
struct SHAKE {
    uint32_t id;
    C3Vector at;
};
std::vector<SHAKE> s_shakes;

// A step shakes the camera by the model's footstep shake wherever it leaves
// a print (50 yards), also past the dust's 25 yards; a model without one
// shakes nothing.
TEST_F(UnitEvents, StepsShakeTheCameraByTheModelsFootstepShake) {
    UNITEFFECTSPELLIMPORTS imports;
    imports.playCameraShake = [](uint32_t id, const C3Vector& at) { s_shakes.push_back({id, at}); };
    UnitEffectSetSpellImports(&imports);
    s_shakes.clear();
    m_model.m_FootstepShakeID = 9;
    const C3Vector step(kLand.x, kLand.y, m_ground);
    PlaceAt(step, MOVEFLAG_FORWARD);
    m_unit->FootstepAnimEventHit(step + C3Vector(0.25f, 0.0f, 0.0f), true);
    ASSERT_EQ(s_shakes.size(), 1u);
    EXPECT_EQ(s_shakes[0].id, 9u);
    EXPECT_FLOAT_EQ(s_shakes[0].at.x, step.x + 0.25f);
    EXPECT_FLOAT_EQ(s_shakes[0].at.y, step.y);
    EXPECT_FLOAT_EQ(s_shakes[0].at.z, step.z);
    CWorldScene::camPos = step + C3Vector(40.0f, 0.0f, 0.0f);
    m_unit->FootstepAnimEventHit(step, false);
    EXPECT_EQ(s_shakes.size(), 2u);
    CWorldScene::camPos = step + C3Vector(51.0f, 0.0f, 0.0f);
    m_unit->FootstepAnimEventHit(step, false);
    EXPECT_EQ(s_shakes.size(), 2u);
    m_model.m_FootstepShakeID = 0;
    PlaceAt(step, MOVEFLAG_FORWARD);
    m_unit->FootstepAnimEventHit(step, false);
    EXPECT_EQ(s_shakes.size(), 2u);
    UnitEffectSetSpellImports(nullptr);
}

// The water's depth is measured against the unit's collision height, not
// its model's: a short collider on a tall model neither sprays nor rings as
// deep as the model would.
TEST_F(UnitEvents, SprayAndRipplesReachByTheCollisionHeight) {
    UnitSetOneShotEffect(RecordEffect);
    m_unit->m_objectHeight = 3.0f;
    m_unit->m_move.m_collisionHeight = 1.0f;
    s_effects.clear();
    PlaceAt(C3Vector(kRiver.x, kRiver.y, m_level - 0.8f), MOVEFLAG_FORWARD);
    m_unit->FootstepAnimEventHit(m_unit->GetPosition(), true);
    EXPECT_TRUE(s_effects.empty());
    PlaceAt(C3Vector(kRiver.x, kRiver.y, m_level - 0.3f), MOVEFLAG_FORWARD);
    m_unit->FootstepAnimEventHit(m_unit->GetPosition(), true);
    EXPECT_EQ(s_effects.size(), 1u);

    // Reach 3 x 1.0: none at 3.5 deep; at 2.0 a ring faded by
    // 0.5 (3 - 2) / 1.5 + 0.5.
    const uint32_t before = MapRippleLiveCount();
    PlaceAt(C3Vector(kRiver.x, kRiver.y, m_level - 3.5f), MOVEFLAG_FORWARD);
    m_unit->m_nextRippleTime = 0;
    m_unit->CreateRipple(0);
    EXPECT_EQ(MapRippleLiveCount(), before);
    PlaceAt(C3Vector(kRiver.x, kRiver.y, m_level - 2.0f), MOVEFLAG_FORWARD);
    m_unit->CreateRipple(0);
    ASSERT_EQ(MapRippleLiveCount(), before + 1);
    const float fade = 0.5f * (3.0f - 2.0f) / 1.5f + 0.5f;
    // A moving unit's next ring waits 1000 x 0.25 x (2.5 / 7) x fade ms.
    EXPECT_EQ(m_unit->m_nextRippleTime, s_now + uint32_t(int32_t(1000.0f * 0.25f * (2.5f / 7.0f) * fade)));
    // Faster than 20 counts as 20.
    const float run = m_unit->m_move.m_runSpeed;
    m_unit->m_move.m_runSpeed = 30.0f;
    m_unit->m_nextRippleTime = 0;
    m_unit->CreateRipple(0);
    EXPECT_EQ(m_unit->m_nextRippleTime, s_now + uint32_t(int32_t(1000.0f * 0.25f * (2.5f / 20.0f) * fade)));
    m_unit->m_move.m_runSpeed = run;
}

// The AI's reactions: 0 sounds the alert, 2 the hostile call, the others
// nothing; a unit that is not there, a reaction past the last and a cut
// message play nothing either.
TEST_F(UnitEvents, AIReactionsSoundTheirKinds) {
    PlaceAt(C3Vector(kLand.x, kLand.y, m_ground), 0);
    const auto react = [](uint64_t guid, int32_t reaction, uint32_t size) {
        uint8_t body[12];
        std::memcpy(body, &guid, 8);
        std::memcpy(body + 8, &reaction, 4);
        CDataStore store(body, size);
        EXPECT_EQ(CGUnit_C::DispatchMovementMessage(314, 1000, &store), 1);
    };
    const uint64_t guid = m_unit->GetGUID();
    const struct {
        uint64_t guid;
        int32_t reaction;
        uint32_t size;
        int32_t want;  // the sound id, 0 none
    } cases[] = {
        {guid, 0, 12, 113}, {guid, 2, 12, 110}, {guid, 1, 12, 0},       {guid, 3, 12, 0},
        {guid, 5, 12, 0},   {guid, -1, 12, 0},  {guid + 1000, 0, 12, 0}, {guid, 0, 11, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reaction);
        s_asked.clear();
        react(c.guid, c.reaction, c.size);
        if (c.want == 0) {
            EXPECT_TRUE(s_asked.empty());
            continue;
        }
        ASSERT_EQ(s_asked.size(), 1u);
        EXPECT_EQ(s_asked[0].id, c.want);
    }
}

TEST_F(UnitEvents, SoundsFollowTheSoundTable) {
    PlaceAt(C3Vector(kLand.x, kLand.y, m_ground), 0);
    struct CASE {
        uint32_t type;
        int32_t id;
        int32_t category;
    } cases[] = {
        {0, 101, 5}, {1, 102, 5}, {2, 103, 7},  {3, 104, 7},  {4, 106, 0},  {5, 107, 0},  {6, 108, 0},  {7, 0, 0},
        {8, 0, 0},   {9, 110, 0}, {10, 111, 0}, {11, 113, 0}, {12, 105, 7}, {13, 112, 0}, {14, 125, 0}, {15, 126, 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.type);
        s_asked.clear();
        m_unit->PlayUnitSound(c.type, 1);
        if (c.id == 0) {
            EXPECT_TRUE(s_asked.empty());
            continue;
        }
        ASSERT_EQ(s_asked.size(), 1u);
        EXPECT_STREQ(s_asked[0].kind, "category");
        EXPECT_EQ(s_asked[0].id, c.id);
        EXPECT_EQ(s_asked[0].category, c.category);
        EXPECT_FLOAT_EQ(s_asked[0].position.x, kLand.x);
    }
    EXPECT_EQ(GetSoundID(&m_sounds, 7), 0);
    EXPECT_EQ(GetSoundID(nullptr, 4), 0);
    // Unforced, a creature cries by its chances: a draw of 0 to 100 of at
    // most 70 for an attack, at most 60 for a wound.
    auto seedFor = [](uint32_t draw) {
        for (uint32_t seed = 1; seed < 100000; ++seed) {
            NVeltrax::CRndSeed s(seed);
            if (NVeltrax::CRandom::dice_(101, s) == draw) {
                return seed;
            }
        }
        return 0u;
    };
    const NVeltrax::CRndSeed seedBefore = g_rndSeed;
    const struct {
        uint32_t type, draw;
        int32_t id;  // 0: silent
    } chances[] = {{0, 70, 101}, {0, 71, 0}, {2, 60, 103}, {2, 61, 0}};
    for (const auto& c : chances) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " draw " << c.draw);
        ASSERT_NE(seedFor(c.draw), 0u);
        g_rndSeed.SetSeed(seedFor(c.draw));
        s_now += 1;
        s_asked.clear();
        m_unit->PlayUnitSound(c.type, 0);
        ASSERT_EQ(s_asked.size(), c.id != 0 ? 1u : 0u);
        if (c.id != 0) {
            EXPECT_EQ(s_asked[0].id, c.id);
        }
    }
    g_rndSeed = seedBefore;
    // The impact kind of a creature's sound record: 0..3 give 0, 8, 7, 9; any other value, or no record, 0.
    const void* ownSounds = m_unit->m_soundData;
    CreatureSoundDataRec impact{};
    m_unit->m_soundData = &impact;
    const std::pair<int32_t, uint32_t> impacts[] = {{0, 0}, {1, 8}, {2, 7}, {3, 9}, {4, 0}, {-1, 0}};
    for (const auto& [kind, want] : impacts) {
        impact.m_CreatureImpactType = kind;
        EXPECT_EQ(m_unit->GetImpactType(), want) << kind;
    }
    m_unit->m_soundData = nullptr;
    EXPECT_EQ(m_unit->GetImpactType(), 0u);
    m_unit->m_soundData = ownSounds;

    // A mount's sound record serves every type, footsteps included.
    CreatureSoundDataRec mount{};
    mount.m_SoundDeathID = 206;
    mount.m_SoundFootstepID = 209;
    m_unit->m_mountSoundData = &mount;
    s_now += 1;
    s_asked.clear();
    m_unit->PlayUnitSound(4, 1);
    m_unit->HandleAnimEvent("$FSD", m_unit->GetPosition(), 0);
    ASSERT_GE(s_asked.size(), 2u);
    EXPECT_EQ(s_asked[0].id, 206);
    EXPECT_EQ(s_asked[1].id, 209);
    m_unit->m_mountSoundData = nullptr;

    // Events that play sounds: wings, stand sounds 1 to 4 raised 2 yards,
    // 5 to 9 nothing; the death thud by size class and ground.
    s_now += 1;
    s_asked.clear();
    for (const char* name : {"$WNG", "$FD2", "$FD5", "$DTH"}) {
        s_now += 1;
        m_unit->HandleAnimEvent(name, m_unit->GetPosition(), 0);
    }
    ASSERT_EQ(s_asked.size(), 3u);
    EXPECT_EQ(s_asked[0].id, 111);
    EXPECT_EQ(s_asked[1].id, 141);
    EXPECT_FLOAT_EQ(s_asked[1].position.z, m_ground + 2.0f);
    EXPECT_EQ(s_asked[2].id, 61);
    // In shallow water the thud is the ground's water sound; deeper than 2
    // yards there is none.
    const int32_t landGround = m_unit->m_groundType;
    for (const auto& [depth, want] : {std::pair<float, int32_t>{1.0f, 62}, {2.5f, 0}}) {
        PlaceAt(C3Vector(kRiver.x, kRiver.y, m_level - depth), 0);
        m_unit->m_groundType = landGround;
        s_asked.clear();
        s_now += 1;
        m_unit->HandleAnimEvent("$DTH", m_unit->GetPosition(), 0);
        if (want == 0) {
            EXPECT_TRUE(s_asked.empty()) << depth;
        } else {
            ASSERT_EQ(s_asked.size(), 1u) << depth;
            EXPECT_EQ(s_asked[0].id, want);
        }
    }
    PlaceAt(C3Vector(kLand.x, kLand.y, m_ground), 0);

    // The loop sound lives while the unit does.
    s_asked.clear();
    m_unit->CheckLoopSound();
    m_unit->CheckLoopSound();
    m_unit->m_unit[UNIT_FIELD_HEALTH] = 0;
    m_unit->CheckLoopSound();
    ASSERT_EQ(s_asked.size(), 2u);
    EXPECT_STREQ(s_asked[0].kind, "loop");
    EXPECT_EQ(s_asked[0].id, 123);
    EXPECT_STREQ(s_asked[1].kind, "unloop");
    EXPECT_EQ(m_unit->m_creatureLoopSound, 0);

    // The death flag: the loop stops and the death cry plays; cleared, the
    // loop comes back.
    m_unit->m_unit[UNIT_FIELD_HEALTH] = 40;
    m_unit->CheckLoopSound();
    s_now += 1;
    s_asked.clear();
    const uint32_t before = m_unit->m_unit[UNIT_FIELD_FLAGS];
    m_unit->m_unit[UNIT_FIELD_FLAGS] = before | 0x4000;
    m_unit->OnFlagChanged(before);
    ASSERT_EQ(s_asked.size(), 2u);
    EXPECT_STREQ(s_asked[0].kind, "unloop");
    EXPECT_STREQ(s_asked[1].kind, "category");
    EXPECT_EQ(s_asked[1].id, 106);
    s_asked.clear();
    m_unit->m_unit[UNIT_FIELD_FLAGS] = before;
    m_unit->OnFlagChanged(before | 0x4000);
    ASSERT_EQ(s_asked.size(), 1u);
    EXPECT_STREQ(s_asked[0].kind, "loop");
}

// The creature's loop and the spell's loop sound go where the unit goes:
// the frame's display work moves both.
TEST_F(UnitEvents, LoopSoundsFollowTheUnit) {
    PlaceAt(C3Vector(kLand.x, kLand.y, m_ground), 0);
    SoundEntriesRec hum{};
    hum.m_ID = 124;
    Reload(g_soundEntriesDB, {hum});
    m_unit->CheckLoopSound();
    m_unit->PlaySpellLoopedSound(124, 9);
    const int32_t handles[2] = {m_unit->m_creatureLoopSound, m_unit->m_loopedSoundHandle};
    ASSERT_NE(handles[0], 0);
    ASSERT_NE(handles[1], 0);
    PlaceAt(C3Vector(kRiver.x, kRiver.y, m_level), 0);
    s_asked.clear();
    m_unit->UpdateDisplay(s_now);
    for (int32_t handle : handles) {
        const auto moved = std::find_if(s_asked.begin(), s_asked.end(), [&](const ASKED& a) {
            return std::strcmp(a.kind, "moveloop") == 0 && a.id == handle;
        });
        ASSERT_NE(moved, s_asked.end()) << handle;
        EXPECT_FLOAT_EQ(moved->position.x, kRiver.x);
        EXPECT_FLOAT_EQ(moved->position.y, kRiver.y);
    }
    m_unit->KillSpellLoopedSound(9);
    Reload(g_soundEntriesDB, std::vector<SoundEntriesRec>{});
}

// The unit sounds' start registers the footstep switch, in the default
// help category, on by default; a value the settings file gave first stays.
TEST_F(UnitEvents, TheFootstepSwitchIsRegisteredAtStart) {
    CVar* footsteps = CVar::LookupRegistered("FootstepSounds");
    ASSERT_NE(footsteps, nullptr);
    EXPECT_EQ(footsteps->GetCategory(), uint32_t(CATEGORY_DEFAULT));
    EXPECT_STREQ(footsteps->GetString(), "1");
    EXPECT_STREQ(footsteps->GetDefault(), "1");
    CVar::Destroy();
    CVar::Register("FootstepSounds", "", 0, "0", nullptr, 0, true, nullptr);
    ASSERT_EQ(CVar::LookupRegistered("FootstepSounds"), nullptr) << "set, not registered";
    UnitSoundInitialize();
    footsteps = CVar::LookupRegistered("FootstepSounds");
    ASSERT_NE(footsteps, nullptr);
    EXPECT_STREQ(footsteps->GetString(), "0");
}

TEST_F(UnitEvents, ARefusedSoundStillPushesItsCooldownBack) {
    // Right after start every type is refused within the same millisecond.
    s_now -= 1;
    UnitSoundInitialize();
    EXPECT_FALSE(CheckUnitSoundTimer(0));
    s_now += 1;
    EXPECT_TRUE(CheckUnitSoundTimer(0));
    // Type 6 (10 s): a request 5 s after an allowed one is refused and
    // starts the wait again.
    EXPECT_TRUE(CheckUnitSoundTimer(6));
    s_now += 5000;
    EXPECT_FALSE(CheckUnitSoundTimer(6));
    s_now += 6000;
    EXPECT_FALSE(CheckUnitSoundTimer(6));  // 11 s after the first, 6 s after the refused one
    s_now += 10001;
    EXPECT_TRUE(CheckUnitSoundTimer(6));
    // Across the wrap of the millisecond clock.
    s_now = 0xFFFFF000u;
    UnitSoundInitialize();
    s_now += 0x2000;
    EXPECT_TRUE(CheckUnitSoundTimer(6));
    s_now += 9999;
    EXPECT_FALSE(CheckUnitSoundTimer(6));
    s_now = 50000;
}

TEST_F(UnitEvents, UnknownEventsAreReportedAndBadTableValuesClamped) {
    PlaceAt(C3Vector(kLand.x, kLand.y, m_ground), 0);
    for (const char* name : {"$ZZZ", "", "$F", "%s%n%s", "$FDY"}) {
        m_unit->HandleAnimEvent(name, m_unit->GetPosition(), 0);
    }
    EXPECT_TRUE(s_asked.empty());
    EXPECT_EQ(Footprints(), 0u);
    m_model.m_SizeClass = 9;
    EXPECT_EQ(m_unit->GetUnitSize(), 4);
    m_model.m_SizeClass = -3;
    EXPECT_EQ(m_unit->GetUnitSize(), 0);
    // A ground type past the terrain table thuds nothing.
    m_model.m_SizeClass = 1;
    m_unit->m_groundType = 77;
    m_unit->PlayDeathThud();
    EXPECT_TRUE(s_asked.empty());
    // The class's array holds one cell per terrain sound group (three): a
    // ground type at or past that length thuds nothing, though its terrain
    // row exists and names a group that has a thud.
    TerrainTypeRec mud{};
    mud.m_TerrainSoundID = 1;
    Reload(g_terrainTypeDB, {mud, mud, mud, mud});
    for (int32_t ground : {2, 3}) {
        SCOPED_TRACE(ground);
        s_asked.clear();
        m_unit->m_groundType = ground;
        m_unit->PlayDeathThud();
        if (ground == 2) {
            ASSERT_EQ(s_asked.size(), 1u);
            EXPECT_EQ(s_asked[0].id, 61);
        } else {
            EXPECT_TRUE(s_asked.empty());
        }
    }
}

// In a client of its own player, a unit breathes cold where the zone (or
// the zone it lies in) shows breath particles; under deep water it
// breathes bubbles whatever the zone.
class UnitBreath : public UnitEvents {
protected:
    UnitBreath() { m_playerType = PLAYER_NORMAL; }
    void TearDown() override {
        g_areaTableDB.Free();
        UnitEvents::TearDown();
    }
};

TEST_F(UnitBreath, ColdZonesShowTheBreath) {
    PlaceAt(C3Vector(kLand.x, kLand.y, m_ground), 0);
    const int32_t here = int32_t(CWorld::QueryAreaId(m_unit->GetPosition()));
    ASSERT_NE(here, 0);
    struct Case {
        uint32_t flags;
        uint32_t parentFlags;
        int32_t effect;
    } cases[] = {{0x1, 0, 3}, {0, 0x1, 3}, {0, 0, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        AreaTableRec zone{}, sub{};
        zone.m_ID = here + 1000;
        zone.m_Flags = c.parentFlags;
        sub.m_ID = here;
        sub.m_ParentAreaID = zone.m_ID;
        sub.m_Flags = c.flags;
        Reload(g_areaTableDB, {zone, sub});
        EXPECT_EQ(m_unit->DetermineBreathEffect(), c.effect);
    }
    AreaTableRec cold{};
    cold.m_ID = here;
    cold.m_Flags = 0x1;
    Reload(g_areaTableDB, {cold});
    PlaceAt(C3Vector(kRiver.x, kRiver.y, m_level - 6.5f), 0);
    EXPECT_EQ(m_unit->DetermineBreathEffect(), 2);
    // Deep is measured against the height the model is drawn at: a unit
    // drawn twice as tall has its head above the bubbles' depth here.
    ASSERT_LT(m_unit->m_objectHeight, 1.5f);
    ASSERT_GT(m_unit->m_objectHeight, 0.75f);
    m_unit->m_scaleModifier = 2.0f;
    EXPECT_NE(m_unit->DetermineBreathEffect(), 2);
    m_unit->m_scaleModifier = 1.0f;
}

}  // namespace

namespace {

// A sheathe event moves the hand's item to its sheath (the sheathed state
// of the hand follows the unit's); a release event lets go of the shot,
// its drawn string and its pending missile at the event's place.
TEST_F(UnitEvents, SheatheAndReleaseEventsMoveTheItemAndTheShot) {
    PlaceAt(C3Vector(kLand.x, kLand.y, m_ground), 0);
    m_unit->m_unit[UNIT_VIRTUAL_ITEM_SLOT_DISPLAY] = 501;
    m_unit->m_unit[UNIT_VIRTUAL_ITEM_INFO] = 0x0702;  // a weapon of subclass 7
    m_unit->m_unit[UNIT_VIRTUAL_ITEM_INFO + 1] = 1;
    m_unit->m_nativeDisplayID = int32_t(m_unit->m_unit[UNIT_FIELD_DISPLAYID]);
    for (uint8_t sheathed : {1, 0}) {
        m_unit->m_sheathed = sheathed;
        m_unit->HandleAnimEvent("$SHR", m_unit->GetPosition(), 0);
        EXPECT_EQ((m_unit->m_renderFlags & 0x400) != 0, sheathed != 0);
    }
    m_unit->m_unit[UNIT_VIRTUAL_ITEM_SLOT_DISPLAY] = 0;
    // A missile waiting for the release leaves with it.
    m_unit->m_displayFlags |= UNITSTATE_BOW_DRAWN;
    SpellVisualRec visual{};
    MISSILESTRUCT* missile =
        m_unit->StoreSpellMissileEffect(0, m_unit->GetPosition(), 20.0f, 0, 0, &visual, true, MISS_MISS, 0);
    ASSERT_NE(missile, nullptr);
    ASSERT_EQ(m_unit->m_missiles.Count(), 1u);
    m_unit->HandleAnimEvent("$BWR", m_unit->GetPosition(), 0);
    EXPECT_FALSE(m_unit->m_displayFlags & UNITSTATE_BOW_DRAWN);
    EXPECT_EQ(m_unit->m_missiles.Count(), 0u);
}

}  // namespace
