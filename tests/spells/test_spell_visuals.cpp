// The spell visuals over a manager of our own objects and a clock the test
// moves: the point impact of a missile spell waits for the missile's time
// of flight; a chain of lightning over three targets shows each bolt on its
// own times and ends after the last; kept strands show while their ends
// exist and go once released; the visual kit message plays only on units.

#include <gtest/gtest.h>

#include "base/ObjectHeap.h"
#include "base/os/Time.h"
#include "db/ClientDB.h"
#include "net/CDataStore.h"
#include "spells/Spells.h"
#include "spells/SpellsInternal.h"
#include "tools/dbc/DBCImage.h"
#include "tools/objwrite/ObjWriter.h"
#include "world/Lightning.h"

#include "VisualsWorld.h"

namespace {

constexpr uint64_t kHero = 0x0000000000005B01ull;
constexpr uint64_t kTargets[] = {0xF130000000005B10ull, 0xF130000000005B11ull, 0xF130000000005B12ull};
constexpr int32_t kMissile = 301, kSlowCast = 302, kInstant = 303, kChain = 7;
// A cast that faces its target, and two instants whose visuals differ only
// in flag 0x2; their precast and cast kits shake the camera with shakes of
// their own, so the camera hears which kit played.
constexpr int32_t kFacingCast = 304, kFlaggedInstant = 305, kPlainInstant = 306, kPlainCast = 307, kScrollingChain = 8;
constexpr int32_t kStrike = 308, kForm = 309;  // instant hits with an impact kit
constexpr int32_t kPrecastShake = 121, kCastShake = 122;
constexpr int32_t kAttachment = 1;  // the unit code's kind: any but 0

class SpellVisualsTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        ObjectAllocInitialize();
        std::string error;
        SpellRec missile{};
        missile.m_ID = kMissile;
        missile.m_Speed = 20.0f;
        missile.m_SpellVisualID = 1;
        SpellRec slow{}, instant{};
        slow.m_ID = kSlowCast;
        slow.m_CastingTimeIndex = 1;
        slow.m_SpellVisualID = 1;
        instant.m_ID = kInstant;
        SpellRec facing = slow, flagged{}, plain{};
        facing.m_ID = kFacingCast;
        facing.m_Attributes = 0x00400000u;
        facing.m_SpellVisualID = 2;
        flagged.m_ID = kFlaggedInstant;
        flagged.m_SpellVisualID = 2;
        plain.m_ID = kPlainInstant;
        plain.m_SpellVisualID = 3;
        SpellRec unturned = facing;  // a cast time, but no turn to the target
        unturned.m_ID = kPlainCast;
        unturned.m_Attributes = 0;
        SpellRec strike{}, form{};
        strike.m_ID = kStrike;
        strike.m_Effect[0] = 2;
        strike.m_SpellVisualID = 4;
        form.m_ID = kForm;  // each effect an aura kind: its kit waits for the cast animation
        form.m_Effect[0] = 6;
        form.m_Effect[1] = 27;
        form.m_Effect[2] = 35;
        form.m_SpellVisualID = 4;
        DBCReloadTable(g_spellDB, {missile, slow, instant, facing, flagged, plain, unturned, strike, form}, &error);
        SpellCastTimesRec twoSeconds{};
        twoSeconds.m_ID = 1;
        twoSeconds.m_Base = 2000;
        DBCReloadTable(g_spellCastTimesDB, {twoSeconds}, &error);
        SpellVisualRec visual{};
        visual.m_ID = 1;
        visual.m_AreaKit = 1;
        SpellVisualRec kits{};
        kits.m_ID = 2;
        kits.m_PrecastKit = 2;
        kits.m_CastKit = 3;
        kits.m_Flags = 0x2u;
        SpellVisualRec unflagged = kits;
        unflagged.m_ID = 3;
        unflagged.m_Flags = 0;
        SpellVisualRec impact{};
        impact.m_ID = 4;
        impact.m_ImpactKit = 3;
        DBCReloadTable(g_spellVisualDB, {visual, kits, unflagged, impact}, &error);
        SpellVisualKitRec kit{}, precastKit{}, castKit{};
        kit.m_ID = 1;
        precastKit.m_ID = 2;
        precastKit.m_ShakeID = 2;
        castKit.m_ID = 3;
        castKit.m_ShakeID = 3;
        DBCReloadTable(g_spellVisualKitDB, {kit, precastKit, castKit}, &error);
        SpellChainEffectsRec chain{};
        chain.m_ID = kChain;
        chain.m_SegmentLength = 1.0f;
        chain.m_Width = 0.5f;
        chain.m_BoltDuration = 300;
        chain.m_BoltDelay = 100;
        SpellChainEffectsRec scrolling = chain;
        scrolling.m_ID = kScrollingChain;
        scrolling.m_TextureScrollPeriod = 10.0f;
        DBCReloadTable(g_spellChainEffectsDB, {chain, scrolling}, &error);
    }
    void SetUp() override {
        m_objects.Start(0xFFFFFF00u, "spell_visuals_move.txt");  // just below the wrap
        objwrite::UpdateWriter w;
        std::vector<objwrite::Field> hero = objwrite::GuidField("OBJECT_FIELD_GUID", kHero);
        hero.push_back({"OBJECT_FIELD_TYPE", 25});
        hero.push_back({"UNIT_FIELD_HEALTH", 100});
        w.Create(4, kHero, objwrite::Movement{}, hero, 1);
        float x = 10.0f;
        for (uint64_t guid : kTargets) {
            std::vector<objwrite::Field> f = objwrite::GuidField("OBJECT_FIELD_GUID", guid);
            f.push_back({"OBJECT_FIELD_TYPE", 9});
            f.push_back({"UNIT_FIELD_HEALTH", 100});
            objwrite::Movement m;
            m.x = x;
            x += 10.0f;
            w.Create(3, guid, m, f);
        }
        visualstest::VisualsWorld::Land(w);
        ASSERT_NE(OBJECT_PTR(kTargets[2]), nullptr);
    }
    void TearDown() override { m_objects.Stop(); }
    void At(uint32_t ms) { m_objects.Tick(ms); }
    static CGUnit_C* Unit(uint64_t guid) { return static_cast<CGUnit_C*>(OBJECT_PTR(guid)); }
    // The bolts of the world's manager that show, with their far ends' x.
    static std::vector<float> Shown() {
        std::vector<float> ends;
        CLightningManager& manager = LightningManager();
        for (uint32_t id = 0; id < manager.SlotCount(); ++id) {
            if (const CLightning* bolt = manager.Bolt(id); bolt != nullptr && bolt->IsVisible()) {
                ends.push_back(bolt->m_destination.x);
            }
        }
        return ends;
    }

    visualstest::VisualsWorld m_objects;
};

TEST_F(SpellVisualsTest, APointImpactWaitsForTheMissilesFlight) {
    SpellCast cast;
    cast.targetFlags = 0x40;
    cast.destination = {30.0f, 0.0f, 0.0f};  // 30 yards at 20 yards a second
    SpellVisualsHandleSpellStartHits(g_spellDB.GetRecord(kMissile), cast, Unit(kHero), nullptr, 0, 0, 0, 0);
    EXPECT_EQ(SpellVisualsPendingImpacts(), 1u);
    At(1499);
    EXPECT_EQ(SpellVisualsPendingImpacts(), 1u);
    At(1500);
    EXPECT_EQ(SpellVisualsPendingImpacts(), 0u);
    // Without a point, or with the no-impact flag, nothing waits.
    SpellVisualsHandleSpellStartHits(g_spellDB.GetRecord(kMissile), cast, Unit(kHero), nullptr, 0, 0, 0, 0x10);
    EXPECT_EQ(SpellVisualsPendingImpacts(), 0u);
    // Shut down with an impact pending: it goes back to the pool.
    SpellVisualsHandleSpellStartHits(g_spellDB.GetRecord(kMissile), cast, Unit(kHero), nullptr, 0, 0, 0, 0);
    SpellVisualsShutdown();
    EXPECT_EQ(SpellVisualsPendingImpacts(), 0u);
    SpellVisualsInitialize();
}

TEST_F(SpellVisualsTest, AChainShowsEachBoltOnItsTimes) {
    SpellVisualGetLightning(Unit(kHero), kChain, 3, false, kAttachment, kTargets, 3, nullptr, 0);
    EXPECT_EQ(SpellVisualsLightningCount(), 1u);  // a one-shot request makes one strand
    struct Step {
        uint32_t ms;
        std::vector<float> ends;
    };
    const Step steps[] = {
        {50, {10.0f}},         {150, {10.0f, 20.0f}}, {250, {10.0f, 20.0f, 30.0f}},
        {350, {20.0f, 30.0f}}, {450, {30.0f}},        {600, {}},
    };
    for (const Step& s : steps) {
        At(s.ms);
        std::vector<float> ends = Shown();
        ASSERT_EQ(ends.size(), s.ends.size()) << s.ms;
        for (size_t i = 0; i < ends.size(); ++i) {
            EXPECT_NEAR(ends[i], s.ends[i], 2.0f) << s.ms;
        }
    }
    At(899);
    EXPECT_EQ(SpellVisualsLightningCount(), 1u);
    At(900);
    EXPECT_EQ(SpellVisualsLightningCount(), 0u);
}

// A kit may ask for more parallel strands than a chain carries: three at most.
TEST_F(SpellVisualsTest, AChainRunsAtMostThreeParallelStrands) {
    void* kept[9] = {};
    SpellVisualGetLightning(Unit(kHero), kChain, 9, true, kAttachment, kTargets, 1, kept, 9);
    EXPECT_EQ(SpellVisualsLightningCount(), 3u);
    EXPECT_EQ(kept[3], nullptr);
    for (void* strand : kept) {
        if (strand != nullptr) {
            SpellVisualClearLightning(strand);
        }
    }
    At(5000);
    EXPECT_EQ(SpellVisualsLightningCount(), 0u);
}

TEST_F(SpellVisualsTest, KeptStrandsLastUntilReleased) {
    void* kept[3] = {};
    SpellVisualGetLightning(Unit(kHero), kChain, 3, true, kAttachment, kTargets, 1, kept, 3);
    EXPECT_EQ(SpellVisualsLightningCount(), 3u);
    ASSERT_NE(kept[2], nullptr);
    At(5000);
    EXPECT_EQ(Shown().size(), 3u);
    // Its far end leaves the world: hidden, still kept.
    objwrite::UpdateWriter w;
    w.OutOfRange({kTargets[0]});
    objwrite::Bytes body = w.Update();
    CDataStore store(body.data(), uint32_t(body.size()));
    ObjectUpdateHandler(nullptr, 169, 1000, &store);
    At(5100);
    EXPECT_EQ(Shown().size(), 0u);
    EXPECT_EQ(SpellVisualsLightningCount(), 3u);
    for (void* strand : kept) {
        SpellVisualClearLightning(strand);
    }
    At(5200);
    EXPECT_EQ(SpellVisualsLightningCount(), 0u);
    EXPECT_EQ(LightningManager().Bolt(0), nullptr);
}

TEST_F(SpellVisualsTest, TheEclipseFadesInHoldsAndFadesOut) {
    SpellVisualsHandleEclipse(NVeltrax::CImVector(0xFF102030u), 0.25f, kSlowCast);
    const std::pair<uint32_t, float> steps[] = {{250, 0.5f}, {500, 1.0f}, {1999, 1.0f}, {2050, 0.5f}, {2100, 0.0f}};
    for (auto [ms, amount] : steps) {
        EXPECT_NEAR(SpellVisualsEclipseUpdate(m_objects.T0() + ms), amount, 1e-4f) << ms;
    }
    EXPECT_EQ(SpellVisualsEclipseUpdate(m_objects.T0() + 2200), -1.0f);
    // An instant spell holds nothing and fades over 100 ms.
    SpellVisualsHandleEclipse(NVeltrax::CImVector(0xFF102030u), 0.5f, kInstant);
    EXPECT_NEAR(SpellVisualsEclipseUpdate(m_objects.T0() + 50), 0.5f, 1e-4f);
    EXPECT_EQ(SpellVisualsEclipseUpdate(m_objects.T0() + 100), 0.0f);
}

TEST_F(SpellVisualsTest, AFishingLineSagsAtItsMiddle) {
    NVeltrax::C3Vector points[SPELL_FISHING_LINE_POINTS];
    SpellVisualsFishingLinePoints({0.0f, 0.0f, 0.0f}, {10.0f, 0.0f, 0.0f}, points);
    EXPECT_NEAR(points[100].z, -0.5f, 1e-3f);
    EXPECT_NEAR(points[100].x, 5.0f, 1e-3f);
    EXPECT_NEAR(points[0].z, 0.0f, 1e-6f);
    EXPECT_NEAR(points[200].x, 10.0f, 1e-3f);
    EXPECT_NEAR(points[200].z, 0.0f, 1e-3f);
    EXPECT_EQ(SpellVisualsFishingLineCreate(nullptr, kTargets[0], kHero, NVeltrax::CImVector()), nullptr);
    void* line = SpellVisualsFishingLineCreate(g_spellVisualKitDB.GetRecord(1), kTargets[0], kHero,
                                               NVeltrax::CImVector(0xFFFFFFFFu));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(SpellVisualsFishingLineCount(), 1u);
    SpellVisualsFishingLineDestroy(line);
    EXPECT_EQ(SpellVisualsFishingLineCount(), 0u);
}

// A line is drawn only while its bobber's model has loaded and its caster
// plays the fishing loop: a caster that reels in or stands leaves it undrawn.
TEST_F(SpellVisualsTest, AFishingLineShowsOnlyWhileTheCasterFishes) {
    CGObject_C* bobber = OBJECT_PTR(kTargets[0]);
    CGUnit_C* caster = Unit(kHero);
    ASSERT_NE(bobber, nullptr);
    ASSERT_NE(caster, nullptr);
    bobber->m_objectFlags |= OBJFLAG_MODEL_LOADED;
    struct Case {
        int32_t casterAnim;
        bool bobberLoaded;
        bool shows;
    } cases[] = {{134, true, true}, {0, true, false}, {133, true, false}, {134, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.casterAnim);
        caster->m_currentAnims[1] = c.casterAnim;
        bobber->m_objectFlags = c.bobberLoaded ? (bobber->m_objectFlags | OBJFLAG_MODEL_LOADED)
                                               : (bobber->m_objectFlags & ~uint32_t(OBJFLAG_MODEL_LOADED));
        EXPECT_EQ(spellsinternal::FishingLineShows(kTargets[0], kHero), c.shows);
    }
    EXPECT_FALSE(spellsinternal::FishingLineShows(0, kHero));
    EXPECT_FALSE(spellsinternal::FishingLineShows(kTargets[0], 0xF130000000005BFFull));
}

// A cast's start sets the caster's casting spell (with its fizzle timer)
// only for a spell with a visual; its stop clears it only for that spell.
TEST_F(SpellVisualsTest, CastStartAndStopSetTheCastersSpell) {
    CGUnit_C* hero = Unit(kHero);
    SpellCast cast;
    SpellVisualsHandleCastStart(999, cast, hero, 5000);
    EXPECT_EQ(hero->m_castingSpell, 0) << "no record";
    SpellVisualsHandleCastStart(kInstant, cast, hero, 5000);
    EXPECT_EQ(hero->m_castingSpell, 0) << "no visual";
    SpellVisualsHandleCastStart(kSlowCast, cast, hero, 5000);
    EXPECT_EQ(hero->m_castingSpell, kSlowCast);
    SpellVisualsHandleCastStop(kMissile, hero, 1, SPELL_FAILED_ERROR);
    EXPECT_EQ(hero->m_castingSpell, kSlowCast) << "another spell's stop";
    SpellVisualsHandleCastStop(kSlowCast, hero, 1, SPELL_FAILED_ERROR);
    EXPECT_EQ(hero->m_castingSpell, 0);
    SpellVisualsHandleCastStop(kSlowCast, nullptr, 1, SPELL_FAILED_ERROR);
}

// The kits of a cast's start, heard as the camera shakes they ask for.
class CastKitsTest : public SpellVisualsTest {
protected:
    void SetUp() override {
        SpellVisualsTest::SetUp();
        s_shakes.clear();
        SpellEffectCameraShakesRec precast{}, cast{};
        precast.m_ID = 2;
        precast.m_CameraShake[0] = kPrecastShake;
        cast.m_ID = 3;
        cast.m_CameraShake[0] = kCastShake;
        std::string error;
        ASSERT_TRUE(DBCReloadTable(g_spellEffectCameraShakesDB, {precast, cast}, &error)) << error;
        SPELLUIIMPORTS ui = SpellUIImports();
        ui.addCameraShake = [](int32_t shake, const NVeltrax::C3Vector&) { s_shakes.push_back(shake); };
        SpellUISetImports(&ui);
        CGUnit_C::ResetTracker();
        CGUnit_C::SetActiveMover(kHero);  // the player's own tracking ends only on its mover
    }
    void TearDown() override {
        CGUnit_C::ResetTracker();
        CGUnit_C::SetActiveMover(0);
        SPELLUIIMPORTS ui = SpellUIImports();
        ui.addCameraShake = nullptr;
        SpellUISetImports(&ui);
        g_spellEffectCameraShakesDB.Free();
        SpellVisualsTest::TearDown();
    }
    static SpellCast AtTheFirstTarget() {
        SpellCast cast;
        cast.targetFlags = TARGET_FLAG_UNIT;
        cast.unitTarget = kTargets[0];
        return cast;
    }
    static inline std::vector<int32_t> s_shakes;
};

// A cast with a casting time plays its precast kit on any caster, and only
// the player's own cast of a facing spell at a unit turns the player to it;
// an instant plays its cast kit only for the player and only when its
// visual asks for it.
TEST_F(CastKitsTest, CastStartPlaysThePrecastOrTheInstantKit) {
    const SpellCast none;
    struct Case {
        const char* what;
        uint64_t caster;
        int32_t spell;
        SpellCast cast;
        std::vector<int32_t> shakes;
        int32_t track;
    } cases[] = {
        {"the player's facing cast", kHero, kFacingCast, AtTheFirstTarget(), {kPrecastShake}, CGUnit_C::TRACK_CAST},
        {"no unit target", kHero, kFacingCast, none, {kPrecastShake}, CGUnit_C::TRACK_NONE},
        {"the player's cast that does not face", kHero, kPlainCast, AtTheFirstTarget(), {kPrecastShake},
         CGUnit_C::TRACK_NONE},
        {"another caster", kTargets[1], kFacingCast, AtTheFirstTarget(), {kPrecastShake}, CGUnit_C::TRACK_NONE},
        {"the player's flagged instant",
         kHero,
         kFlaggedInstant,
         AtTheFirstTarget(),
         {kCastShake},
         CGUnit_C::TRACK_NONE},
        {"an instant without the flag", kHero, kPlainInstant, AtTheFirstTarget(), {}, CGUnit_C::TRACK_NONE},
        {"another's flagged instant", kTargets[1], kFlaggedInstant, AtTheFirstTarget(), {}, CGUnit_C::TRACK_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s_shakes.clear();
        CGUnit_C::ResetTracker();
        SpellVisualsHandleCastStart(c.spell, c.cast, Unit(c.caster), 5000);
        EXPECT_EQ(s_shakes, c.shakes);
        EXPECT_EQ(CGUnit_C::TrackType(), c.track);
        SpellVisualsHandleCastStop(c.spell, Unit(c.caster), 1, SPELL_FAILED_ERROR);
    }
}

// An instant hit (cast flag 0x01) plays its impact kit on the target at
// once, unless every effect of the spell is an aura kind; then, as for any
// other hit, the kit waits for the caster's cast animation.
TEST_F(CastKitsTest, AnInstantHitPlaysItsImpactAtOnceUnlessAllItsEffectsAreAuras) {
    SpellCast cast = AtTheFirstTarget();
    const uint64_t hits[] = {kTargets[0]};
    struct Case {
        int32_t spell;
        uint16_t castFlags;
        std::vector<int32_t> shakes;
    } cases[] = {{kStrike, 0x01, {kCastShake}}, {kForm, 0x01, {}}, {kStrike, 0, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.spell << " flags " << c.castFlags);
        s_shakes.clear();
        SpellVisualsHandleSpellStartHits(g_spellDB.GetRecord(c.spell), cast, Unit(kHero), hits, 1, 0, 0, c.castFlags);
        EXPECT_EQ(s_shakes, c.shakes);
    }
}

// A stop for a combat interruption only stores the spell as the pending
// interrupted precast and keeps the player facing its target; any other
// stop ends the facing and stores nothing.
TEST_F(CastKitsTest, CastStopEndsTheFacingUnlessInterruptedByCombat) {
    CGUnit_C* hero = Unit(kHero);
    struct Case {
        uint8_t kind;
        uint8_t reason;
        int32_t pending;
        int32_t track;
    } cases[] = {
        {2, SPELL_FAILED_INTERRUPTED_COMBAT, kFacingCast, CGUnit_C::TRACK_CAST},
        {2, SPELL_FAILED_ERROR, 0, CGUnit_C::TRACK_NONE},
        {1, SPELL_FAILED_INTERRUPTED_COMBAT, 0, CGUnit_C::TRACK_NONE},
        {0, 0, 0, CGUnit_C::TRACK_NONE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.kind) << "/" << int(c.reason));
        CGUnit_C::ResetTracker();
        hero->m_pendingPrecastSpell = 0;
        SpellVisualsHandleCastStart(kFacingCast, AtTheFirstTarget(), hero, 5000);
        ASSERT_EQ(CGUnit_C::TrackType(), CGUnit_C::TRACK_CAST);
        SpellVisualsHandleCastStop(kFacingCast, hero, c.kind, c.reason);
        EXPECT_EQ(hero->m_castingSpell, 0);
        EXPECT_EQ(hero->m_pendingPrecastSpell, c.pending);
        EXPECT_EQ(CGUnit_C::TrackType(), c.track);
    }
    hero->m_pendingPrecastSpell = 0;
}

// The bolts' texture scrolls by the time since the previous tick; the first
// tick after start-up moves it by nothing.
TEST_F(SpellVisualsTest, BoltsScrollByTheTimeSinceTheLastTick) {
    void* kept[1] = {};
    SpellVisualGetLightning(Unit(kHero), kScrollingChain, 1, true, kAttachment, kTargets, 1, kept, 1);
    ASSERT_NE(kept[0], nullptr);
    auto time = [] {
        CLightningManager& manager = LightningManager();
        for (uint32_t id = 0; id < manager.SlotCount(); ++id) {
            if (const CLightning* bolt = manager.Bolt(id); bolt != nullptr && bolt->IsVisible()) {
                return bolt->Time();
            }
        }
        return -1.0f;
    };
    const std::pair<uint32_t, float> steps[] = {{1000, 0.0f}, {1250, 0.25f}, {1750, 0.75f}, {1760, 0.76f}};
    for (auto [ms, scrolled] : steps) {
        At(ms);
        EXPECT_NEAR(time(), scrolled, 1e-4f) << ms;
    }
    SpellVisualClearLightning(kept[0]);
}

TEST_F(SpellVisualsTest, AShardAreaLivesUntilLetGo) {
    EXPECT_EQ(SpellVisualsKorvestaCreate({0.0f, 0.0f, 0.0f}, 5.0f, 0, 6, 2.5f), nullptr);
    KorvestaObject* area = SpellVisualsKorvestaCreate({0.0f, 0.0f, 0.0f}, 5.0f, 0, 0, 2.5f);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(SpellVisualsShardAreaCount(), 1u);
    At(100);
    EXPECT_EQ(SpellVisualsShardCount(area), 0u);  // no model has loaded: the owed shards are dropped
    SpellVisualsKorvestaDestroy(area);
    EXPECT_EQ(area, nullptr);
    At(200);
    EXPECT_EQ(SpellVisualsShardAreaCount(), 0u);
    // The pooled area is taken again.
    KorvestaObject* again = SpellVisualsKorvestaCreate({1.0f, 0.0f, 0.0f}, 5.0f, 0, 1, 1.0f);
    EXPECT_NE(again, nullptr);
    EXPECT_EQ(SpellVisualsShardAreaCount(), 1u);
}

// The units' camera shakes (a kit's, a missile's, a death thud's) go
// through the shake table to the camera while the visuals run, and shake
// nothing once they are shut down.
TEST_F(SpellVisualsTest, TheUnitsCameraShakesReachTheCamera) {
    static std::vector<int32_t> s_shakes;
    s_shakes.clear();
    SpellEffectCameraShakesRec row{};
    row.m_ID = 5;
    row.m_CameraShake[0] = 11;
    row.m_CameraShake[2] = 12;
    std::string error;
    ASSERT_TRUE(DBCReloadTable(g_spellEffectCameraShakesDB, {row}, &error)) << error;
    SPELLUIIMPORTS ui = SpellUIImports();
    ui.addCameraShake = [](int32_t shake, const NVeltrax::C3Vector&) { s_shakes.push_back(shake); };
    SpellUISetImports(&ui);
    ASSERT_NE(UnitEffectImports().playCameraShake, nullptr);
    UnitEffectImports().playCameraShake(5, NVeltrax::C3Vector(1.0f, 2.0f, 3.0f));
    UnitEffectImports().playCameraShake(6, NVeltrax::C3Vector(1.0f, 2.0f, 3.0f));  // no row: nothing
    EXPECT_EQ(s_shakes, (std::vector<int32_t>{11, 12}));
    SpellVisualsShutdown();
    EXPECT_EQ(UnitEffectImports().playCameraShake, nullptr);
    SpellVisualsInitialize();
    ui.addCameraShake = nullptr;
    SpellUISetImports(&ui);
    g_spellEffectCameraShakesDB.Free();
}

TEST_F(SpellVisualsTest, MissingPiecesMakeNothing) {
    SpellVisualGetLightning(Unit(kHero), 999, 1, false, kAttachment, kTargets, 3, nullptr, 0);
    SpellVisualGetLightning(Unit(kHero), kChain, 1, false, kAttachment, kTargets, 0, nullptr, 0);
    SpellVisualGetLightning(nullptr, kChain, 1, false, kAttachment, kTargets, 3, nullptr, 0);
    SpellVisualGetLightning(Unit(kHero), kChain, 0, false, kAttachment, kTargets, 3, nullptr, 0);
    SpellVisualGetLightning(Unit(kHero), kChain, 1, false, 0, kTargets, 3, nullptr, 0);
    EXPECT_EQ(SpellVisualsLightningCount(), 0u);
    const uint8_t body[] = {0x01, 0x5B, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};  // the hero, kit 1
    CDataStore msg(body, sizeof body);
    EXPECT_EQ(Spell_C_HandleMessage(SMSG_PLAY_SPELL_VISUAL_KIT, 0, &msg), 1);
    EXPECT_EQ(SpellVisualsAuraName(0), nullptr);  // no aura names in our tables
}

}  // namespace
