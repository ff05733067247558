// Unit effects: the scale, colour and glow of spell procs over time, one-shot
// effects on their attach points with the per-object cap, freed with the
// pass after they end, and the standalone limit's pre-emption, a footstep's
// dust while the effects run, aura models chosen by priority with their decay
// and kept across a new model, and the melee attack requests with the ready
// poses.

#include <algorithm>
#include <string>

#include "model/anim/AnimApi.h"
#include "model/anim/ModelAnimate.h"
#include "net/ClientServices.h"
#include "objects/GameUIRecorder.h"
#include "objects/UnitAnimFixture.h"
#include "objects/player/Player_C.h"
#include "screen/SysMsg.h"
#include "world/World.h"

using namespace unitanim_test;

namespace {

constexpr const char* kRig = "Creature\\Fx\\Fx.mdx";            // link points 19, 20, 22, 34, 15
constexpr const char* kNarrowRig = "Creature\\Fx\\Narrow.mdx";  // link point 15 only
constexpr const char* kFlinchRig = "Creature\\Fx\\Flinch.mdx";  // link point 20, and a wound

// Effect records: a glow with a decay, a spark without one, one with no file.
enum : int32_t { kGlow = 1, kSpark = 2, kNoFile = 3, kGround = 4, kLoot = 5, kBurst = 6 };
// Spells, each with its own visual and state kit.
enum : int32_t { kWard = 101, kBlaze = 102, kMirror = 103, kHalo = 104, kCrown = 105 };

std::string Rig(const char* name, const std::vector<int>& links) {
    std::string d = "version 800\nmodel " + std::string(name) +
                    "\nbounds 1.5 -1 -1 0 1 1 2\n"
                    "sequence Stand 0 1000 speed=0\n"
                    "texture 0 - 0\nmaterial 0\nlayer filter=0 texture=0\n"
                    "geoset material=0 radius=1.5 min=-1,-1,0 max=1,1,2\n"
                    "vertex 0 0 0 n=0,0,1 uv=0,0 b=0,0,0,0\n"
                    "vertex 1 0 0 n=0,0,1 uv=1,0 b=0,0,0,0\n"
                    "vertex 0 1 0 n=0,0,1 uv=0,1 b=0,0,0,0\n"
                    "batch 3 0 1 2\n"
                    "bone Root geoset=0\npivot 0 0 0\n";
    for (int link : links) {
        d += "attachment Link" + std::to_string(link) + " parent=Root id=" + std::to_string(link) + "\npivot 0 0 1\n";
    }
    return d;
}

std::string Effect(const char* name, bool decay) {
    return "version 800\nmodel " + std::string(name) +
           "\nbounds 0.5 -0.5 -0.5 0 0.5 0.5 1\n"
           "sequence Stand 0 500 flags=1\nsequence Hold 600 1600\n" +
           (decay ? "sequence Decay 1700 2000 flags=1\n" : "") +
           "texture 0 - 0\nmaterial 0\nlayer filter=0 texture=0\n"
           "geoset material=0 radius=0.5 min=-0.5,-0.5,0 max=0.5,0.5,1\n"
           "vertex 0 0 0 n=0,0,1 uv=0,0 b=0,0,0,0\n"
           "vertex 0.5 0 0 n=0,0,1 uv=1,0 b=0,0,0,0\n"
           "vertex 0 0.5 0 n=0,0,1 uv=0,1 b=0,0,0,0\n"
           "batch 3 0 1 2\n"
           "bone Root geoset=0\npivot 0 0 0\n"
           "attachment Spot parent=Root id=0\npivot 0 0 0\n";
}

SpellVisualKitRec ProcKit(int32_t kind, float p0, float p1 = 0.0f, float p2 = 0.0f, float p3 = 0.0f) {
    SpellVisualKitRec kit{};
    kit.m_AnimID = -1;
    kit.m_charProc[0] = kind;
    kit.m_charProc[1] = kit.m_charProc[2] = kit.m_charProc[3] = -1;
    kit.m_charParamZero[0] = p0;
    kit.m_charParamOne[0] = p1;
    kit.m_charParamTwo[0] = p2;
    kit.m_charParamThree[0] = p3;
    return kit;
}

// The Bezier ease of a scale record: through (0, 1), (a, b s), (c, b s), (1, s).
float Ease(float a, float b, float c, float s, float w) {
    const C3Vector points[4] = {C3Vector(0.0f, 1.0f, 0.0f), C3Vector(a, b * s, 0.0f), C3Vector(c, b * s, 0.0f),
                                C3Vector(1.0f, s, 0.0f)};
    NVeltrax::C3Spline_Bezier3 spline;
    spline.SetPoints(points, 4);
    C3Vector out;
    spline.Pos(w, out, NVeltrax::C3Spline::Eval_Arclength);
    return out.y;
}

C3Vector s_cameraTarget;

}  // namespace

class UnitEffects : public UnitAnimSuite {
protected:
    static void SetUpTestSuite() {
        UnitAnimSuite::SetUpTestSuite();
        const std::string root = s_dir->Path() + "/";
        ASSERT_EQ(std::system(("mkdir -p '" + root + "Creature/Fx' '" + root + "Spells'").c_str()), 0);
        WriteModel(root + "Creature/Fx/Fx.mdx", Rig("Fx", {19, 20, 22, 34, 15}));
        WriteModel(root + "Creature/Fx/Narrow.mdx", Rig("Narrow", {15}));
        std::string flinch = Rig("Flinch", {20});
        const std::string stand = "sequence Stand 0 1000 speed=0\n";
        flinch.replace(flinch.find(stand), stand.size(), stand + "sequence StandWound 1100 1600\n");
        WriteModel(root + "Creature/Fx/Flinch.mdx", flinch);
        WriteModel(root + "Creature/Fx/Ready.mdx",
                   RigDescription("Ready", {{"Stand", 1000, false}, {g_AnimationDataStrings[25], 800, false}}, true));
        WriteModel(root + "Spells/Glow.mdx", Effect("Glow", true));
        WriteModel(root + "Spells/Spark.mdx", Effect("Spark", false));
        WriteModel(root + "Spells/Burst.mdx", Effect("Burst", false) +
                                                  "event $SND41 parent=Root times=100\npivot 0 0 0\n"
                                                  "event $HIT parent=Root times=200\npivot 0 0 0\n");
        QFile::RebuildHash();
    }
    void SetUp() override {
        UnitAnimSuite::SetUp();
        std::vector<SpellVisualEffectNameRec> effects(6);
        const char* const files[6] = {"Spells\\Glow.mdx",  "Spells\\Spark.mdx", "",
                                      "Spells\\Spark.mdx", "Spells\\Spark.mdx", "Spells\\Burst.mdx"};
        const int32_t attach[6] = {6, 1, 1, 4, 1, 1};
        for (int i = 0; i < 6; ++i) {
            effects[i].m_ID = i + 1;
            effects[i].m_FileName = files[i];
            effects[i].m_AttachPoint = attach[i];
        }
        effects[4].m_Name = "HARDCODED Loot Art";
        Reload(g_spellVisualEffectNameDB, effects);
        // Each spell's visual n names state kit n; the kits' chest, head and ground effects.
        struct SpellRow {
            int32_t id, priority, chest, head, ground;
        } rows[] = {{kWard, 5, kGlow, kSpark, 0},
                    {kBlaze, 9, kSpark, 0, 0},
                    {kMirror, 5, kSpark, 0, 0},
                    {kHalo, -1, 0, kSpark, kGround},
                    {kCrown, 5, 0, kSpark, 0}};
        std::vector<SpellRec> spells;
        std::vector<SpellVisualRec> visuals;
        std::vector<SpellVisualKitRec> kits;
        for (const SpellRow& r : rows) {
            SpellRec s{};
            s.m_ID = r.id;
            s.m_SpellVisualID = r.id;
            s.m_VisualPriority = r.priority;
            spells.push_back(s);
            SpellVisualRec v{};
            v.m_ID = r.id;
            v.m_StateKit = r.id;
            visuals.push_back(v);
            SpellVisualKitRec k = ProcKit(-1, 0.0f);
            k.m_ID = r.id;
            k.m_EffectPoint6 = r.chest;
            k.m_EffectPoint1 = r.head;
            k.m_EffectPoint4 = r.ground;
            kits.push_back(k);
        }
        Reload(g_spellDB, spells);
        Reload(g_spellVisualDB, visuals);
        Reload(g_spellVisualKitDB, kits);
        UnitEffectSetModelLoadFlags(MODEL_LOAD_BLOCKING);
        UnitEffectsInitialize();
        MirrorHandlerInitialize();
        UNITEFFECTIMPORTS imports;
        imports.cameraReference = [](C3Vector* out) {
            *out = s_cameraTarget;
            return true;
        };
        UnitEffectSetImports(&imports);
        s_cameraTarget = C3Vector();
    }
    void TearDown() override {
        UnitEffectSetImports(nullptr);
        MirrorHandlerShutdown();
        UnitEffectsShutdown();
        UnitEffectSetModelLoadFlags(0);
        UnitAnimSuite::TearDown();
        UnitProcEffectsShutdown();
        g_spellDB.Free();
        g_spellVisualDB.Free();
        g_spellVisualKitDB.Free();
        g_spellVisualEffectNameDB.Free();
    }
    CGUnit_C* FxUnit(uint64_t guid, const char* rig = kRig, uint32_t typeId = 3, std::vector<Field> more = {}) {
        return Make(guid, typeId, rig, std::move(more));
    }
    void SetAura(uint64_t guid, uint32_t slot, uint32_t spell) {
        objwrite::UpdateWriter w;
        std::vector<Field> f = {{"UNIT_FIELD_AURA", spell, slot}};
        w.Values(3, guid, f);
        Apply(w.Update());
    }
    static uint32_t Linked(CGUnit_C* unit, uint32_t link) {
        uint32_t n = 0;
        ModelGetNumLinkedAtPoint(unit->m_model, link, &n);
        return n;
    }
};

// The scale proc eases in along its Bezier (overshoot), holds, eases out
// (undershoot) and goes; the product of the records stays in 0.75..2.0.
TEST_F(UnitEffects, ScaleProcEasesAlongItsBezierWithinItsClamp) {
    struct Case {
        const char* name;
        std::vector<float> scales;  // one kit per record
        int32_t removeAt;           // ms after the start, -1 never
        int32_t at;                 // ms after the start
        float want;
    } cases[] = {
        {"fade-in starts at 1", {1.5f}, -1, 0, 1.0f},
        {"mid fade-in on the curve", {1.5f}, -1, 100, Ease(0.1f, 1.1f, 0.2f, 1.5f, 0.5f)},
        {"late fade-in on the curve", {1.5f}, -1, 180, Ease(0.1f, 1.1f, 0.2f, 1.5f, 0.9f)},
        {"held after 200 ms", {1.5f}, -1, 300, 1.5f},
        {"shrinking is eased too", {0.8f}, -1, 50, Ease(0.1f, 1.1f, 0.2f, 0.8f, 0.25f)},
        {"clamped at 2", {3.0f}, -1, 300, 2.0f},
        {"two 0.8 records give 0.75, not 0.64", {0.8f, 0.8f}, -1, 300, 0.75f},
        {"mid fade-out on the curve", {1.5f}, 300, 500, Ease(0.25f, 0.875f, 0.5f, 1.5f, 0.5f)},
        {"gone after 400 ms of fade-out", {1.5f}, 300, 701, 1.0f},
    };
    uint64_t guid = kBoar;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGUnit_C* unit = FxUnit(++guid);
        ASSERT_NE(unit, nullptr);
        const uint32_t start = 0xFFFFFF00u;  // the clock wraps during the case
        s_now = start;
        std::vector<SpellVisualKitRec> kits;
        for (float s : c.scales) {
            kits.push_back(ProcKit(SPELL_PROCEDURE_SCALE, s));
        }
        for (uint32_t i = 0; i < kits.size(); ++i) {
            unit->AddSpellProcAuraEffect(int32_t(i), &kits[i]);
            unit->m_auraEffects[i] = &kits[i];
        }
        if (c.removeAt >= 0) {
            s_now = start + uint32_t(c.removeAt);
            unit->UpdateUnitEffects(s_now);
            for (uint32_t i = 0; i < kits.size(); ++i) {
                unit->RemoveSpellProcAuraEffect(int32_t(i));
            }
        }
        s_now = start + uint32_t(c.at);
        unit->UpdateUnitEffects(s_now);
        EXPECT_NEAR(unit->m_scaleModifier, c.want, 1e-5f);
        EXPECT_NEAR(unit->GetCurrentRenderScale(), c.want, 1e-5f);
        EXPECT_EQ(unit->m_spellProcEffects[SPELL_PROCEDURE_SCALE].Head() == nullptr,
                  c.at >= c.removeAt + 401 && c.removeAt >= 0);
    }
}

// The colour proc tints the unit by its weight over time (pulse, fade-out,
// the record freed after it), and the glow totals add and take away.
TEST_F(UnitEffects, ColourAndGlowOverTime) {
    const CImVector white(0xFFFFFFFFu), green(0xFF00FF00u);
    auto tint = [&](float weight) {
        return CImVector::Blend255RGB(white, green, uint8_t(std::floor(255.0f * weight))).value;
    };
    struct Case {
        const char* name;
        float pulses;      // per second
        float fadeOut;     // seconds
        int32_t removeAt;  // -1 never
        int32_t at;
        uint32_t want;
        bool kept;  // the record is still in the list
    } cases[] = {
        {"full at once", 0.0f, 0.5f, -1, 0, green.value, true},
        {"still full later", 0.0f, 0.5f, -1, 2000, green.value, true},
        {"a pulse of 1/s is half at 500 ms", 1.0f, 0.0f, -1, 500, tint(0.5f), true},
        {"and dark at 1000 ms", 1.0f, 0.0f, -1, 1000, white.value, true},
        {"fading out: half after 250 of 500 ms", 0.0f, 0.5f, 100, 350, tint(0.5f), true},
        {"kept until the fade ends", 0.0f, 0.5f, 100, 600, white.value, true},
        {"freed after it", 0.0f, 0.5f, 100, 601, white.value, false},
    };
    uint64_t guid = kBoar;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CGUnit_C* unit = FxUnit(++guid);
        ASSERT_NE(unit, nullptr);
        const uint32_t start = 0xFFFFFE00u;
        s_now = start;
        SpellVisualKitRec kit = ProcKit(SPELL_PROCEDURE_COLOR, float(0x00FF00), c.pulses, c.fadeOut);
        unit->AddSpellProcAuraEffect(0, &kit);
        unit->m_auraEffects[0] = &kit;
        if (c.removeAt >= 0) {
            s_now = start + uint32_t(c.removeAt);
            unit->RemoveSpellProcAuraEffect(0);
        }
        s_now = start + uint32_t(c.at);
        // The frame: the display's update, the effects' step, then the
        // tint before animating.
        unit->UpdateDisplay(s_now);
        unit->PreRender(s_now, 0.0f);
        unit->PreAnimate();
        EXPECT_EQ(unit->m_lastVertexColor & 0xFFFFFFu, c.want & 0xFFFFFFu);
        EXPECT_EQ(unit->m_spellProcEffects[SPELL_PROCEDURE_COLOR].Head() != nullptr, c.kept);
        // The frame's tint step rests once no record is left.
        EXPECT_EQ(unit->VertexColorSettled(), !c.kept);
    }
    // Cleared with its records (the unit leaves the world), a tinted unit
    // turns white in its next frame and its tint rests.
    {
        CGUnit_C* cleared = FxUnit(++guid);
        ASSERT_NE(cleared, nullptr);
        SpellVisualKitRec kit = ProcKit(SPELL_PROCEDURE_COLOR, float(0x00FF00), 0.0f, 0.5f);
        cleared->AddSpellProcAuraEffect(0, &kit);
        cleared->PreAnimate();
        EXPECT_EQ(cleared->m_lastVertexColor & 0xFFFFFFu, green.value & 0xFFFFFFu);
        cleared->ClearSpellProcEffects();
        cleared->PreAnimate();
        EXPECT_EQ(cleared->m_lastVertexColor & 0xFFFFFFu, 0xFFFFFFu);
        EXPECT_TRUE(cleared->VertexColorSettled());
    }
    // Glow: two auras of (200, 0, 0) add up; each removal takes its share
    // back, and a kind without a handler keeps no record.
    CGUnit_C* unit = FxUnit(++guid);
    SpellVisualKitRec glow[2] = {ProcKit(SPELL_PROCEDURE_EMISSIVE, float(0xC80000)),
                                 ProcKit(SPELL_PROCEDURE_EMISSIVE, float(0xC80000))};
    for (int i = 0; i < 2; ++i) {
        unit->AddSpellProcAuraEffect(i, &glow[i]);
        unit->m_auraEffects[i] = &glow[i];
    }
    EXPECT_EQ(unit->m_currentEmissive[0], 400);
    ASSERT_NE(unit->m_model, nullptr);
    EXPECT_EQ(ModelGetEmissiveColor(unit->m_model).value & 0xFFFFFFu, 0xFF0000u);  // each channel at most 255
    unit->RemoveSpellProcAuraEffect(0);
    EXPECT_EQ(unit->m_currentEmissive[0], 200);
    EXPECT_EQ(ModelGetEmissiveColor(unit->m_model).value & 0xFFFFFFu, 0xC80000u);
    unit->RemoveSpellProcAuraEffect(1);
    EXPECT_EQ(unit->m_currentEmissive[0], 0);
    EXPECT_EQ(ModelGetEmissiveColor(unit->m_model).value & 0xFFFFFFu, 0u);
    EXPECT_EQ(unit->m_spellProcEffects[SPELL_PROCEDURE_EMISSIVE].Head(), nullptr);
    SpellVisualKitRec none = ProcKit(3, 1.0f);
    unit->AddSpellProcAuraEffect(2, &none);
    EXPECT_EQ(unit->m_spellProcEffects[3].Head(), nullptr);
    // The flash of kind 13 holds its colour for its duration.
    SpellVisualKitRec flash = ProcKit(SPELL_PROCEDURE_FLASH, float(0x0000FF), 0.0f, 0.25f);
    s_now = 5000;
    unit->MaybeAddSpellProcOneShotEffects(0, &flash);
    EXPECT_EQ(unit->m_flashColor, 0xFF0000FFu);
    EXPECT_EQ(unit->m_flashDuration, 250u);
    s_now = 5100;
    unit->UpdateDisplay(s_now);
    unit->PreAnimate();
    EXPECT_EQ(unit->m_lastVertexColor & 0xFFFFFFu, 0x0000FFu);
}

// Attached effects hang on their link points (the chest falls back to 15),
// a missing link point skips the effect, and one object holds at most 32.
TEST_F(UnitEffects, OneShotEffectsOnAttachPointsWithACap) {
    CGUnit_C* unit = FxUnit(kBoar);
    CGUnit_C* narrow = FxUnit(kHeron, kNarrowRig);
    ASSERT_NE(unit, nullptr);
    ASSERT_NE(narrow, nullptr);
    const SpellVisualEffectNameRec* spark = g_spellVisualEffectNameDB.GetRecord(kSpark);
    struct Case {
        const char* name;
        CGUnit_C* unit;
        UNITEFFECTATTACHPPOINT attach;
        uint32_t link;  // where it must hang
        bool plays;
    } cases[] = {
        {"head on 20", unit, UNITEFFECT_ATTACHHEAD, 20, true},
        {"base on 19", unit, UNITEFFECT_ATTACHBASE, 19, true},
        {"chest on 34", unit, UNITEFFECT_ATTACHCHEST, 34, true},
        {"chest falls back to 15", narrow, UNITEFFECT_ATTACHCHEST, 15, true},
        {"left hand missing: skipped", unit, UNITEFFECT_ATTACHLEFTHAND, 21, false},
        {"no fallback but the chest's", narrow, UNITEFFECT_ATTACHHEAD, 20, false},
        {"left hand missing again", unit, UNITEFFECT_ATTACHLEFTHAND, 21, false},
    };
    static std::vector<std::string> s_said;
    s_said.clear();
    SysMsgSetCallback([](const char* text, SYSMSG_TYPE) { s_said.push_back(text); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t before = UnitEffectAttachedCount(c.unit->GetGUID());
        UnitEffectOneShot(spark, c.unit, c.attach, 0, true, false);
        EXPECT_EQ(UnitEffectAttachedCount(c.unit->GetGUID()), before + (c.plays ? 1 : 0));
        EXPECT_EQ(Linked(c.unit, c.link), c.plays ? 1u : 0u);
    }
    SysMsgSetCallback(nullptr);
    // The missing left hand is reported once.
    EXPECT_EQ(
        std::count_if(s_said.begin(), s_said.end(),
                      [](const std::string& m) { return m.find("missing attachment: link point (21)") != m.npos; }),
        1);
    // An attached effect takes no scale: one asked for with another plays nothing.
    const uint32_t held = UnitEffectAttachedCount(unit->GetGUID());
    UnitEffectOneShotByID(kSpark, unit->GetGUID(), nullptr, 0.0f, 2.0f, false);
    EXPECT_EQ(UnitEffectAttachedCount(unit->GetGUID()), held);
    EXPECT_EQ(UnitEffectGetLinkPointFromAttachment(UNITEFFECT_ATTACHNONE), ATTACH_NONE);
    EXPECT_EQ(UnitEffectGetLinkPointFromAttachment(UNITEFFECTATTACHPPOINT(12)), ATTACH_NONE);
    // Each of the twelve points hangs on its model attachment (point 4 stands in the world).
    const int32_t links[12] = {19, 20, 21, 22, ATTACH_NONE, 17, 34, 23, 24, 25, 16, 15};
    for (int32_t a = 0; a < 12; ++a) {
        EXPECT_EQ(UnitEffectGetLinkPointFromAttachment(UNITEFFECTATTACHPPOINT(a)), links[a]) << a;
    }
    // The cap: a flood of effects on one unit stops at 32.
    for (int i = 0; i < 50; ++i) {
        UnitEffectOneShotByID(kSpark, unit->GetGUID(), nullptr, 0.0f, 1.0f, false);
    }
    EXPECT_EQ(UnitEffectAttachedCount(unit->GetGUID()), UNITEFFECT_MAX_ATTACHED);
    // Precast effects of a spell go with their cast; others stay.
    UnitEffectClear(narrow);
    UnitEffectOneShot(spark, narrow, UNITEFFECT_ATTACHCHEST, 77, false, false);
    UnitEffectOneShot(spark, narrow, UNITEFFECT_ATTACHCHEST, 78, false, false);
    UnitEffectClearSpellPrecast(narrow->GetGUID(), 77);
    EXPECT_EQ(UnitEffectAttachedCount(narrow->GetGUID()), 1u);
    // An empty file name loads the stand-in cube; a zero GUID plays nothing.
    char path[260];
    DecorateEffectFilename("", path, sizeof path);
    EXPECT_STREQ(path, "GimmeTheDorenCube");
    UnitEffectOneShotByID(kSpark, 0, nullptr, 0.0f, 1.0f, false);
    const C3Vector at(1.0f, 2.0f, 3.0f);
    UnitEffectOneShotByID(kGround, 0, &at, 0.0f, 1.0f, false);
    EXPECT_EQ(UnitEffectStandaloneCount(), 0u);
    // Clearing takes every effect off the model.
    UnitEffectClear(unit);
    EXPECT_EQ(UnitEffectAttachedCount(unit->GetGUID()), 0u);
    EXPECT_EQ(Linked(unit, 20), 0u);
    // The loot sparkle on a dead, lootable unit, and off again.
    unit->m_unit[UNIT_FIELD_HEALTH] = 0;
    unit->m_unit[UNIT_DYNAMIC_FLAGS] = 0x1;
    unit->m_displayFlags |= UNITSTATE_LOOT_ART;
    unit->MaybeTriggerLootEffect(false);
    EXPECT_EQ(UnitEffectAttachedCount(unit->GetGUID()), 1u);
    EXPECT_EQ(unit->m_displayFlags & UNITSTATE_LOOT_ART, 0u);
    UnitEffectRemoveLootArt(unit->GetGUID());
    EXPECT_EQ(UnitEffectAttachedCount(unit->GetGUID()), 0u);
    // Without a pending request only a forced one plays.
    unit->MaybeTriggerLootEffect(false);
    EXPECT_EQ(UnitEffectAttachedCount(unit->GetGUID()), 0u);
    unit->MaybeTriggerLootEffect(true);
    EXPECT_EQ(UnitEffectAttachedCount(unit->GetGUID()), 1u);
    UnitEffectRemoveLootArt(unit->GetGUID());
    // A pending sparkle waits for the end of the death.
    unit->m_displayFlags |= UNITSTATE_LOOT_ART;
    unit->m_renderFlags &= ~uint32_t(UNITRENDER_DEATH_ANIM_ENDED);
    for (int i = 0; i < 4; ++i) {
        unit->m_currentAnims[i] = 1;
    }
    unit->GenericAnimEndHandler(1);
    EXPECT_EQ(UnitEffectAttachedCount(unit->GetGUID()), 1u);
    EXPECT_EQ(unit->m_displayFlags & UNITSTATE_LOOT_ART, 0u);
    EXPECT_TRUE(unit->m_renderFlags & UNITRENDER_DEATH_ANIM_ENDED);
    // The server takes the lootable flag away: the sparkle goes with it.
    objwrite::UpdateWriter looted;
    looted.Values(3, unit->GetGUID(), {{"UNIT_DYNAMIC_FLAGS", 0}});
    Apply(looted.Update());
    EXPECT_EQ(UnitEffectAttachedCount(unit->GetGUID()), 0u);
}

// An attached effect whose sequence ended goes with the next per-frame pass
// (a precast one stays), and one the unit's clearing took first is not
// freed again there.
TEST_F(UnitEffects, FinishedEffectsGoWithTheNextPass) {
    static uint32_t s_frame = 1;
    AnimSetClockFunction(Clock);
    ModelSetFrameCounter([] { return s_frame; });
    CGUnit_C* unit = FxUnit(kBoar);
    CGUnit_C* other = FxUnit(kHeron);
    ASSERT_NE(unit, nullptr);
    ASSERT_NE(other, nullptr);
    const SpellVisualEffectNameRec* spark = g_spellVisualEffectNameDB.GetRecord(kSpark);
    UnitEffectOneShot(spark, unit, UNITEFFECT_ATTACHHEAD, 0, true, false);
    UnitEffectOneShot(spark, unit, UNITEFFECT_ATTACHBASE, 61, false, false);
    UnitEffectOneShot(spark, other, UNITEFFECT_ATTACHHEAD, 0, true, false);
    CGUnit_C* looted = FxUnit(0xF130000000000303ull);
    ASSERT_NE(looted, nullptr);
    UnitEffectAddLootArt(looted->GetGUID());
    ASSERT_EQ(UnitEffectAttachedCount(looted->GetGUID()), 1u);
    // The sparks play their 500 ms once; the frame after their end marks them.
    const C3Vector camera(0.0f, -10.0f, 2.0f), up(0.0f, 0.0f, 1.0f);
    for (uint32_t step = 0; step < 3; ++step) {
        s_now += 300;
        ++s_frame;
        for (CGUnit_C* u : {unit, other, looted}) {
            ModelAdvanceTime(u->m_model);
            ModelAnimate(u->m_model, u->GetPosition() - camera, 0.0f, up, 1.0f, camera, -camera, 0xFFFFFFFFu);
        }
    }
    EXPECT_EQ(UnitEffectAttachedCount(unit->GetGUID()), 2u) << "marked, not yet freed";
    EXPECT_EQ(UnitEffectAttachedCount(other->GetGUID()), 1u);
    UnitEffectClear(other);
    UnitEffectUpdate(camera, C3Vector());
    EXPECT_EQ(UnitEffectAttachedCount(unit->GetGUID()), 1u);
    EXPECT_EQ(Linked(unit, 20), 0u);
    EXPECT_EQ(Linked(unit, 19), 1u) << "the precast spark stays";
    EXPECT_EQ(UnitEffectAttachedCount(other->GetGUID()), 0u);
    EXPECT_EQ(Linked(looted, 20), 1u) << "the loot sparkle stays";
    ModelSetFrameCounter(nullptr);
    AnimSetClockFunction(nullptr);
}

// An attached effect's events: "$SND" and a number plays that sound;
// "$HIT" makes the unit flinch.
TEST_F(UnitEffects, AnAttachedEffectsEventsSoundAndFlinchItsUnit) {
    static uint32_t s_frame = 1;
    AnimSetClockFunction(Clock);
    ModelSetFrameCounter([] { return s_frame; });
    static std::vector<std::pair<int32_t, C3Vector>> s_sounds;
    s_sounds.clear();
    UNITSOUNDCALLS calls = {};
    calls.playSound = [](int32_t id, const C3Vector& at, int32_t, float) {
        s_sounds.push_back({id, at});
        return true;
    };
    UnitSoundSetCalls(&calls);
    CGUnit_C* unit = FxUnit(kBoar, kFlinchRig);
    ASSERT_NE(unit, nullptr);
    ASSERT_NE(unit->m_queuedAnim, 8);
    UnitEffectOneShot(g_spellVisualEffectNameDB.GetRecord(kBurst), unit, UNITEFFECT_ATTACHHEAD, 0, true, false);
    ASSERT_EQ(UnitEffectAttachedCount(unit->GetGUID()), 1u);
    const C3Vector camera(0.0f, -10.0f, 2.0f), up(0.0f, 0.0f, 1.0f);
    for (uint32_t step = 0; step < 3; ++step) {
        s_now += 150;
        ++s_frame;
        ModelAdvanceTime(unit->m_model);
        ModelAnimate(unit->m_model, unit->GetPosition() - camera, 0.0f, up, 1.0f, camera, -camera, 0xFFFFFFFFu);
        ModelProcessEvents(unit->m_model, unit->GetPosition(), 0.0f, up, 1.0f);
    }
    UnitSoundSetCalls(nullptr);
    ModelSetFrameCounter(nullptr);
    AnimSetClockFunction(nullptr);
    ASSERT_EQ(s_sounds.size(), 1u);
    EXPECT_EQ(s_sounds[0].first, 41);
    EXPECT_EQ(unit->m_queuedAnim, 8);  // StandWound, after the standing our table ranks above it
}

// A unit's footstep raises its ground's dust through the unit effects while
// they run; once they have ended the same step raises nothing.
TEST_F(UnitEffects, AFootstepRaisesItsDustWhileTheEffectsRun) {
    CGUnit_C* unit = FxUnit(kBoar);
    ASSERT_NE(unit, nullptr);
    TerrainTypeRec mud{};
    mud.m_FootstepSprayWalk = kGround;  // stands alone at the step
    Reload(g_terrainTypeDB, {mud});
    CVar::Register("showfootprintparticles", "", 0, "1", nullptr, CATEGORY_SOUND, false, nullptr);
    CreatureModelDataRec model{};
    unit->m_modelData = &model;
    unit->m_groundType = 0;
    unit->m_footprintScale = 1.0f;
    const C3Vector camera = CWorldScene::camPos;
    CWorldScene::camPos = unit->GetPosition() + C3Vector(3.0f, 0.0f, 0.0f);
    unit->HandleAnimEvent("$FL0", unit->GetPosition(), 0);
    EXPECT_EQ(UnitEffectStandaloneCount(), 1u);
    UnitEffectsShutdown();
    unit->HandleAnimEvent("$FL0", unit->GetPosition(), 0);
    EXPECT_EQ(UnitEffectStandaloneCount(), 0u);
    CWorldScene::camPos = camera;
    unit->m_modelData = nullptr;
    g_terrainTypeDB.Free();
}

// At the standalone limit a new effect nearer the camera's target than the
// farthest live one takes its place; one farther than all is dropped.
TEST_F(UnitEffects, StandaloneLimitEvictsTheFarthest) {
    // The start-up limit is 64.
    ASSERT_NE(CVar::Lookup("maxOneShotUnitEffects"), nullptr);
    EXPECT_EQ(CVar::Lookup("maxOneShotUnitEffects")->GetInt(), 64);
    CVar::Lookup("maxOneShotUnitEffects")->Set("3", true, false, false);
    const SpellVisualEffectNameRec* ground = g_spellVisualEffectNameDB.GetRecord(kGround);
    s_cameraTarget = C3Vector(100.0f, 0.0f, 0.0f);
    auto at = [](float d) { return C3Vector(100.0f + d, 0.0f, 0.0f); };
    for (float d : {10.0f, 30.0f, 20.0f}) {
        UnitEffectOneShot(ground, at(d), nullptr, 0, 0.0f, 1.0f);
    }
    auto distances = [] {
        C3Vector p[8];
        std::vector<float> out;
        for (uint32_t i = 0, n = UnitEffectStandalonePositions(p, 8); i < n; ++i) {
            out.push_back(p[i].x - 100.0f);
        }
        return out;
    };
    ASSERT_EQ(distances(), (std::vector<float>{10.0f, 30.0f, 20.0f}));
    struct Case {
        const char* name;
        float distance;
        std::vector<float> after;
    } cases[] = {
        {"farther than all: dropped", 40.0f, {10.0f, 30.0f, 20.0f}},
        {"as far as the farthest: dropped", 30.0f, {10.0f, 30.0f, 20.0f}},
        {"nearer than the farthest: takes its place", 25.0f, {10.0f, 20.0f, 25.0f}},
        {"nearest of all: the farthest goes", 1.0f, {10.0f, 20.0f, 1.0f}},
        {"the farthest goes again", 15.0f, {10.0f, 1.0f, 15.0f}},
        {"and again", -10.0f, {10.0f, 1.0f, -10.0f}},
        {"two as far: the older goes", 5.0f, {1.0f, -10.0f, 5.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnitEffectOneShot(ground, at(c.distance), nullptr, 0, 0.0f, 1.0f);
        EXPECT_EQ(distances(), c.after);
        EXPECT_EQ(UnitEffectStandaloneCount(), 3u);
    }
    // Attached effects do not count against the limit.
    CGUnit_C* unit = FxUnit(kBoar);
    UnitEffectOneShotByID(kSpark, unit->GetGUID(), nullptr, 0.0f, 1.0f, false);
    EXPECT_EQ(UnitEffectStandaloneCount(), 3u);
    EXPECT_EQ(UnitEffectAttachedCount(unit->GetGUID()), 1u);
    UnitEffectsShutdown();
    EXPECT_EQ(UnitEffectStandaloneCount(), 0u);
    CVar::Lookup("maxOneShotUnitEffects")->Set("64", true, false, false);
}

// The unit module's end leaves the effects alone while the objects live:
// an object's one-shot goes with the object, the point effects and the
// pools after the objects are gone.
TEST_F(UnitEffects, EffectsOutliveTheModulesEndUntilTheObjectsGo) {
    ASSERT_EQ(ClientServices_Initialize(nullptr), 1);
    CGUnit_C::Initialize();
    const SpellVisualEffectNameRec* ground = g_spellVisualEffectNameDB.GetRecord(kGround);
    CGUnit_C* unit = FxUnit(kBoar);
    ASSERT_NE(unit, nullptr);
    UnitEffectOneShotByID(kSpark, kBoar, nullptr, 0.0f, 1.0f, false);
    UnitEffectOneShot(ground, C3Vector(5.0f, 0.0f, 0.0f), nullptr, 0, 0.0f, 1.0f);
    ASSERT_EQ(UnitEffectAttachedCount(kBoar), 1u);
    ASSERT_EQ(UnitEffectStandaloneCount(), 1u);
    CGUnit_C::Shutdown();
    EXPECT_EQ(UnitEffectAttachedCount(kBoar), 1u);
    EXPECT_EQ(UnitEffectStandaloneCount(), 1u);
    objwrite::Bytes gone = objwrite::UpdateWriter::Destroy(kBoar);
    CDataStore store(gone.data(), uint32_t(gone.size()));
    OnObjectDestroy(nullptr, 170, 5000, &store);
    EXPECT_EQ(UnitEffectAttachedCount(kBoar), 0u);
    EXPECT_EQ(UnitEffectStandaloneCount(), 1u);
    CGUnit_C::PostShutdown();
    EXPECT_EQ(UnitEffectStandaloneCount(), 0u);
    ClientServices_Destroy();
    UnitEffectsInitialize();  // the fixture's end ends it again
}

// Aura models come and go with the aura words: the higher priority holds an
// attach point, equal priorities keep the earlier slot, a removed model with
// a decay plays it until the unit is disabled, and an aura without a spell
// record is skipped.
TEST_F(UnitEffects, AurasShowByPriorityAndDecay) {
    CGUnit_C* unit = FxUnit(kBoar);
    ASSERT_NE(unit, nullptr);
    const UNITATTACHMENT& chest = unit->m_attachments[UNITEFFECT_ATTACHCHEST];
    const UNITATTACHMENT& head = unit->m_attachments[UNITEFFECT_ATTACHHEAD];
    struct Step {
        const char* name;
        uint32_t slot;
        uint32_t spell;
        uint32_t chestSpell;
        uint32_t headSpell;
        uint32_t chestLinks;  // models on link point 34 (decays included)
    } steps[] = {
        {"ward: chest and head", 1, kWard, kWard, kWard, 1},
        {"blaze outranks it at the chest", 2, kBlaze, kBlaze, kWard, 2},  // the ward's glow decays
        {"a mirror of equal rank waits", 0, kMirror, kBlaze, kWard, 2},
        {"blaze ends: the earlier equal slot wins", 2, 0, kMirror, kWard, 2},
        {"an unknown spell is skipped", 5, 999, kMirror, kWard, 2},
        {"the ward ends: its head spark goes", 1, 0, kMirror, 0, 2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        SetAura(kBoar, s.slot, s.spell);
        EXPECT_EQ(chest.kind, s.chestSpell);
        EXPECT_EQ(head.kind, s.headSpell);
        EXPECT_EQ(Linked(unit, 34), s.chestLinks);
    }
    EXPECT_EQ(unit->AuraKit(5), nullptr);
    // The same spell again does not restart its model.
    HMODEL__* shown = chest.model;
    unit->MaybeAttachAura(UNITEFFECT_ATTACHCHEST, kSpark, kMirror, 5);
    EXPECT_EQ(chest.model, shown);
    // Disabling ends the decays at once.
    unit->Disable();
    EXPECT_EQ(Linked(unit, 34), 1u);
    // A ground aura stands in the world, not on a link point.
    CGUnit_C* other = FxUnit(kHeron);
    SetAura(kHeron, 0, kHalo);
    EXPECT_EQ(other->m_attachments[UNITEFFECT_ATTACHNONE].kind, uint32_t(kHalo));
    EXPECT_NE(other->m_attachments[UNITEFFECT_ATTACHNONE].worldObject, nullptr);
    SetAura(kHeron, 0, 0);
    EXPECT_EQ(other->m_attachments[UNITEFFECT_ATTACHNONE].worldObject, nullptr);
}

// An aura of equal rank with no model for the chest leaves the chest's
// model alone: no decay, no new model.
TEST_F(UnitEffects, AuraWithoutAModelThereLeavesThePointAlone) {
    CGUnit_C* unit = FxUnit(kBoar);
    ASSERT_NE(unit, nullptr);
    const UNITATTACHMENT& chest = unit->m_attachments[UNITEFFECT_ATTACHCHEST];
    SetAura(kBoar, 1, kWard);
    HMODEL__* glow = chest.model;
    ASSERT_NE(glow, nullptr);
    SetAura(kBoar, 2, kCrown);
    EXPECT_EQ(chest.kind, uint32_t(kWard));
    EXPECT_EQ(chest.model, glow);
    EXPECT_EQ(Linked(unit, 34), 1u) << "nothing decays at the chest";
    EXPECT_EQ(unit->m_attachments[UNITEFFECT_ATTACHHEAD].kind, uint32_t(kWard)) << "the earlier equal slot";
}

// An aura whose spell names no visual row shows nothing and says which
// visual it missed.
TEST_F(UnitEffects, AnAuraWithoutItsVisualRowSaysSo) {
    SpellRec bare{};
    bare.m_ID = 150;
    bare.m_SpellVisualID = 151;
    Reload(g_spellDB, {bare});
    CGUnit_C* unit = FxUnit(kBoar);
    ASSERT_NE(unit, nullptr);
    static std::vector<std::string> s_messages;
    s_messages.clear();
    SysMsgEnable(1);
    SysMsgSetMinDisplayLevel(SYSMSG_INFO);
    SysMsgSetMaxDisplayLevel(SYSMSG_FATAL);
    SysMsgSetFilter(SYSMSG_CAT_ALL);
    SysMsgSetCallback([](const char* text, SYSMSG_TYPE) { s_messages.push_back(text); });
    SetAura(kBoar, 1, 150);
    SysMsgSetCallback(nullptr);
    EXPECT_EQ(std::count_if(s_messages.begin(), s_messages.end(),
                            [](const std::string& m) { return m.find("SPELLVISUALIDNOTFOUND|151") != std::string::npos; }),
              1);
    EXPECT_EQ(unit->m_attachments[UNITEFFECT_ATTACHCHEST].model, nullptr);
}

// Back in range a unit takes up its procs where they are: the scale held
// while it was away is drawn again.
TEST_F(UnitEffects, BackInRangeTheProcsTakeUpWhereTheyAre) {
    CGUnit_C* unit = FxUnit(kBoar);
    ASSERT_NE(unit, nullptr);
    SpellVisualKitRec kit = ProcKit(SPELL_PROCEDURE_SCALE, 1.5f);
    unit->AddSpellProcAuraEffect(0, &kit);
    unit->m_auraEffects[0] = &kit;
    s_now += 300;
    unit->UpdateUnitEffects(s_now);
    ASSERT_NEAR(unit->m_scaleModifier, 1.5f, 1e-5f);
    unit->Disable();
    unit->m_scaleModifier = 1.0f;
    unit->Reenable();
    unit->PostReenable();
    EXPECT_NEAR(unit->m_scaleModifier, 1.5f, 1e-5f);
    unit->RemoveSpellProcAuraEffect(0);
    unit->m_auraEffects[0] = nullptr;
}

// A display change to another model: the auras still showing are linked to
// the new model, the auras whose models were gone are put on again, and the
// shape change's impact kit plays once on the new model.
TEST_F(UnitEffects, ARebuiltModelKeepsItsAurasAndPlaysThePendingShapeKit) {
    ReloadDisplaysOnModels({{31, 13, kRig}, {32, 14, kRig}});
    // The blaze's visual has an impact kit too: the chest spark.
    std::vector<SpellVisualRec> visuals;
    for (int32_t id : {kWard, kBlaze, kMirror, kHalo, kCrown}) {
        SpellVisualRec v{};
        v.m_ID = id;
        v.m_StateKit = id;
        v.m_ImpactKit = id == kBlaze ? kBlaze : 0;
        visuals.push_back(v);
    }
    Reload(g_spellVisualDB, visuals);
    static std::vector<std::pair<int32_t, int32_t>> s_shots;
    s_shots.clear();
    UNITEFFECTCALLS calls = UnitEffectCalls();
    calls.playOneShotEffect = [](CGObject_C*, int32_t effect, UNITEFFECTATTACHPPOINT point, int32_t, bool) {
        s_shots.emplace_back(effect, int32_t(point));
    };
    UnitEffectSetCalls(&calls);
    CGUnit_C* unit = FxUnit(kBoar);
    ASSERT_NE(unit, nullptr);
    const UNITATTACHMENT& chest = unit->m_attachments[UNITEFFECT_ATTACHCHEST];
    const UNITATTACHMENT& head = unit->m_attachments[UNITEFFECT_ATTACHHEAD];
    SetAura(kBoar, 1, kWard);
    ASSERT_EQ(chest.kind, uint32_t(kWard));
    HMODEL__* glow = chest.model;
    unit->RemoveAuraVisual(UNITEFFECT_ATTACHHEAD);  // the head's spark is gone, its aura is not
    ASSERT_EQ(head.model, nullptr);
    unit->m_pendingDisplaySpell = g_spellDB.GetRecord(kBlaze);
    // A reference of our own keeps the old model's handle from being reused.
    HMODEL__* old = reinterpret_cast<HMODEL__*>(HandleDuplicate(reinterpret_cast<HOBJECT__*>(unit->m_model)));
    unit->m_unit[UNIT_FIELD_DISPLAYID] = 32;
    unit->UpdateDisplayInfo();
    EXPECT_NE(unit->m_model, old);
    HandleClose(reinterpret_cast<HOBJECT__*>(old));
    ASSERT_TRUE(ModelIsLoaded(unit->m_model, 0));  // the rig the unit wore is loaded already
    EXPECT_EQ(chest.model, glow) << "the chest's glow is kept";
    EXPECT_EQ(Linked(unit, 34), 1u) << "and hangs on the new model";
    EXPECT_EQ(head.kind, uint32_t(kWard)) << "the head's spark is put on again";
    EXPECT_NE(head.model, nullptr);
    EXPECT_EQ(s_shots, (std::vector<std::pair<int32_t, int32_t>>{{kSpark, UNITEFFECT_ATTACHCHEST}}));
    EXPECT_EQ(unit->m_pendingDisplaySpell, nullptr);
    // Once only.
    unit->m_unit[UNIT_FIELD_DISPLAYID] = 31;
    unit->UpdateDisplayInfo();
    EXPECT_EQ(s_shots.size(), 1u);
    UnitEffectSetCalls(nullptr);
}

// The attack requests: one start per target, a stop first for a new
// target, and the ready pose of the main-hand weapon while attacking.
TEST_F(UnitEffects, MeleeRequestsAndReadyPoses) {
    GameUIRecorder ui;
    objwrite::UpdateWriter w;
    const uint64_t hero = kRider;
    w.Create(4, hero, objwrite::Movement{}, Base(hero, 25), 1);
    Apply(w.Update());
    CGUnit_C* player = Unit(hero);
    ASSERT_NE(player, nullptr);
    ASSERT_EQ(ClntObjMgrGetActivePlayer(), hero);
    CGUnit_C* boar = FxUnit(kBoar);
    CGUnit_C* heron = FxUnit(kHeron);
    player->AttackUnit(boar);
    EXPECT_EQ(player->m_combat.IsAttacking(), kBoar);
    EXPECT_EQ(player->m_combat.attackSent, 1u);
    EXPECT_EQ(ui.locked, kBoar);
    // A new target: only the stop is asked for; the start waits for the server.
    player->AttackUnit(heron);
    EXPECT_EQ(player->m_combat.attackStopSent, 1u);
    EXPECT_EQ(player->m_combat.IsAttacking(), kBoar);
    EXPECT_EQ(ui.locked, kHeron);
    // The server confirms the stop; the next call starts on the new target.
    player->m_combat = CCombat();
    player->AttackUnit(heron);
    EXPECT_EQ(player->m_combat.IsAttacking(), kHeron);
    // No locked target: the timer leaves combat mode (the combat spell is
    // cancelled and the asked-for attack stopped) and runs no further.
    ui.locked = 0;
    ui.lines.clear();
    player->OnCombatModeTimer();
    EXPECT_EQ(ui.Matching("cancelCombatSpell").size(), 1u);
    EXPECT_EQ(player->m_combat.attackStopSent, 1u);
    EXPECT_EQ(CGPlayer_C::CombatModeTimer(), 0u);

    struct Case {
        const char* name;
        bool attacking;
        uint32_t itemWord;  // class, subclass, -, inventory type
        int32_t want;
    } cases[] = {
        {"out of melee", false, 0x00000102u, -1},
        {"unarmed", true, 0, 25},
        {"one-handed sword", true, 0x00000702u, 26},
        {"two-handed axe", true, 0x00000102u, 27},
        {"polearm", true, 0x00000602u, 28},
        {"subclass 0", true, 0x00000002u, 26},
        {"subclass 4", true, 0x00000402u, 26},
        {"subclass 11", true, 0x00000B02u, 26},
        {"subclass 14", true, 0x00000E02u, 26},
        {"subclass 15", true, 0x00000F02u, 26},
        {"subclass 5", true, 0x00000502u, 27},
        {"subclass 8", true, 0x00000802u, 27},
        {"subclass 12", true, 0x00000C02u, 27},
        {"subclass 10", true, 0x00000A02u, 28},
        {"subclass 13", true, 0x00000D02u, 25},
        {"staff-like 17 in one hand", true, 0x15001102u, 26},
        {"staff-like 17 in two hands", true, 0x11001102u, 28},
        {"staff-like 17 held otherwise", true, 0x0D001102u, 25},
        {"not a weapon", true, 0x00000104u, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boar->m_combat.attackTarget = c.attacking ? hero : 0;
        boar->m_unit[UNIT_VIRTUAL_ITEM_SLOT_DISPLAY] = c.itemWord != 0 ? 1 : 0;
        boar->m_unit[UNIT_VIRTUAL_ITEM_INFO] = c.itemWord;
        boar->UpdateCombatStandAnim(false);
        EXPECT_EQ(boar->m_combatStandAnim, c.want);
    }
    // The pose is played: a forced update asks the boar's model for it.
    WearRig(boar, "Creature\\Fx\\Ready.mdx");
    boar->m_combat.attackTarget = hero;
    boar->m_unit[UNIT_VIRTUAL_ITEM_SLOT_DISPLAY] = 0;
    boar->UpdateCombatStandAnim(true);
    // Behind the stand of higher priority the pose waits its turn.
    EXPECT_TRUE(boar->m_currentAnims[0] == 25 || boar->m_queuedAnim == 25) << boar->m_queuedAnim;
}

// The spells and the world frame each fill and clear a table of their own:
// either one's start or stop leaves the other's entries in place.
TEST(UnitEffectImports, EachLayerFillsAndClearsOnlyItsOwnTable) {
    UNITEFFECTSPELLIMPORTS spells;
    spells.spellInitiatesCombat = [](const SpellRec*) { return false; };
    UNITEFFECTCAMERAIMPORTS camera;
    camera.setTelescope = [](float) {};
    camera.cameraReference = [](C3Vector*) { return true; };
    UnitEffectSetCameraImports(&camera);
    UnitEffectSetSpellImports(&spells);
    EXPECT_NE(UnitEffectImports().spellInitiatesCombat, nullptr);
    EXPECT_NE(UnitEffectImports().setTelescope, nullptr);
    // The spells stop and start again: the camera stays.
    UnitEffectSetSpellImports(nullptr);
    EXPECT_EQ(UnitEffectImports().spellInitiatesCombat, nullptr);
    EXPECT_NE(UnitEffectImports().setTelescope, nullptr);
    EXPECT_NE(UnitEffectImports().cameraReference, nullptr);
    UnitEffectSetSpellImports(&spells);
    // The world frame goes: the spells' entries stay.
    UnitEffectSetCameraImports(nullptr);
    EXPECT_EQ(UnitEffectImports().setTelescope, nullptr);
    EXPECT_EQ(UnitEffectImports().cameraReference, nullptr);
    EXPECT_NE(UnitEffectImports().spellInitiatesCombat, nullptr);
    UnitEffectSetImports(nullptr);
    EXPECT_EQ(UnitEffectImports().spellInitiatesCombat, nullptr);
}
