// The floating combat text of melee rounds and spells over their victims
// (kind, text and colour by who struck and how, the pet switches, the
// rounds that show nothing), the round's feedback and name-plate flash,
// the blood a wound shows on the side it was struck from, the kits of
// environmental damage, and the effects and log line of a pet's loyalty.

#include "objects/GameUIRecorder.h"
#include "objects/SpellEffectsFixture.h"
#include "net/ClientServices.h"
#include "tools/objwrite/CombatWriter.h"

using namespace spellfx_test;

namespace {

constexpr uint64_t kHero = 0x0000000000000A11ull;
constexpr uint64_t kPet = 0xF130000000000A24ull;
constexpr uint64_t kStranger = 0xF130000000000A25ull;  // nobody the player controls
constexpr int32_t kBloodLevels = 61, kBloodMild = 62, kBloodFull = 63;
constexpr int32_t kSpurtFront = 71, kSpurtBack = 72;  // the heavier columns name no effect

struct TEXT {
    uint32_t type;
    std::string text;
    uint32_t color;
    bool operator==(const TEXT& o) const { return type == o.type && text == o.text && color == o.color; }
};
std::ostream& operator<<(std::ostream& os, const TEXT& t) {
    return os << "{" << t.type << " \"" << t.text << "\" " << std::hex << t.color << std::dec << "}";
}

class CombatText : public SpellEffectsSuite {
protected:
    void SetUp() override {
        m_playerType = PLAYER_NORMAL;  // floating texts are the normal client's
        SpellEffectsSuite::SetUp();
        CGUnit_C::ClientInitialize();
        PlayerNameInitialize();
        objwrite::UpdateWriter w;
        w.Create(4, kHero, objwrite::Movement{}, Base(kHero, 25, {}), 1);
        objwrite::Movement at;
        at.x = 2.0f;
        w.Create(3, kPet, at, Base(kPet, 9, objwrite::GuidField("UNIT_FIELD_CREATEDBY", kHero)));
        w.Create(3, kStranger, at, Base(kStranger, 9, {}));
        Apply(w.Update());
        for (uint64_t guid : {kHero, kPet, kStranger, kTarget}) {
            CGUnit_C* unit = Unit(guid);
            ASSERT_NE(unit, nullptr);
            if (unit->m_model == nullptr) {
                WearRig(unit, "Creature\\Caster\\Caster.mdx");
            }
            ASSERT_EQ(unit->UpdateModelLoadStatus(), 1);
            ASSERT_NE(unit->m_playerName, nullptr);
        }
        m_ui.lines.clear();
    }
    void TearDown() override {
        PlayerNameShutdown();
        SpellEffectsSuite::TearDown();
        UnitBloodShutdown();  // the splats the units gave back
    }
    // The unit module as the game starts it, on a connection of no server.
    static void StartUnitModule() {
        ASSERT_EQ(ClientServices_Initialize(nullptr), 1);
        CGUnit_C::Initialize();
    }
    static void StopUnitModule() {
        CGUnit_C::Shutdown();
        ClientServices_Destroy();
    }
    // The texts rising over a unit, and their end.
    static std::vector<TEXT> Texts(CGUnit_C* unit) {
        std::vector<TEXT> out;
        for (HWORLDTEXT__*& handle : PlayerNameRecord(unit->m_playerName)->m_worldText) {
            if (const WORLDTEXTSTRING* t = WorldTextObject(handle)) {
                out.push_back({t->type, t->text, t->params.color.value});
                HandleClose(reinterpret_cast<HOBJECT__*>(handle));
                handle = nullptr;
            }
        }
        return out;
    }
    static ATTACKROUNDINFO Round(uint64_t attacker, uint32_t hitInfo, int32_t damage, uint32_t state) {
        ATTACKROUNDINFO r;
        r.attacker = attacker;
        r.victim = kTarget;
        r.hitInfo = hitInfo;
        r.totalDamage = damage;
        r.newVictimState = state;
        return r;
    }

    GameUIRecorder m_ui;
};

constexpr uint32_t kWhite = 0xFFFFFFFFu, kPetMelee = 0xFFFF8400u, kSpell = 0xFFFFDE00u;

TEST_F(CombatText, RoundsShowTheirTextOverTheVictim) {
    struct Case {
        const char* what;
        ATTACKROUNDINFO round;
        uint32_t state2, state3;
        const char* petMelee;
        std::vector<TEXT> texts;
    };
    const Case cases[] = {
        {"the player's hit", Round(kHero, 0x2, 25, 1), 0, 0, "1", {{0, "25", kWhite}}},
        {"the player's critical", Round(kHero, 0xA, 40, 1), 0, 0, "1", {{2, "40", kWhite}}},
        {"the pet's hit", Round(kPet, 0x2, 12, 1), 0, 0, "1", {{0, "12", kPetMelee}}},
        {"the pet's hit, switched off", Round(kPet, 0x2, 12, 1), 0, 0, "0", {}},
        {"a stranger's hit", Round(kStranger, 0x2, 12, 1), 0, 0, "1", {}},
        {"a dodge", Round(kHero, 0, 0, 2), 0, 0, "1", {{4, "DODGE_CAPS", kWhite}}},
        {"a parry", Round(kHero, 0, 0, 3), 0, 0, "1", {{4, "PARRY_CAPS", kWhite}}},
        {"a block", Round(kHero, 0, 0, 5), 0, 0, "1", {{4, "BLOCK_CAPS", kWhite}}},
        {"an evade", Round(kHero, 0, 0, 6), 0, 0, "1", {{4, "EVADE_CAPS", kWhite}}},
        {"immune", Round(kHero, 0, 0, 7), 0, 0, "1", {{4, "IMMUNE_CAPS", kWhite}}},
        {"a deflection", Round(kHero, 0, 0, 8), 0, 0, "1", {{4, "DEFLECTED_CAPS", kWhite}}},
        {"a miss", Round(kHero, 0x1, 0, 0), 0, 0, "1", {{4, "MISS_CAPS", kWhite}}},
        {"all absorbed", Round(kHero, 0x10000, 0, 1), 0, 0, "1", {{1, "ABSORB_CAPS", kWhite}}},
        {"a miss that asks for no text", Round(kHero, 0x20000, 0, 0), 0, 0, "1", {}},
        {"the third state word", Round(kHero, 0x2, 25, 1), 1, 0, "1", {}},
        {"the fourth state word on a dodge", Round(kHero, 0, 0, 2), 0, 1, "1", {}},
        {"the fourth state word on a plain hit", Round(kHero, 0x2, 25, 1), 0, 1, "1", {{0, "25", kWhite}}},
    };
    for (const Case& c : cases) {
        CVar::Lookup("PetMeleeDamage")->Set(c.petMelee, true, false, false);
        ATTACKROUNDINFO round = c.round;
        round.stateValues[1] = c.state2;
        round.stateValues[2] = c.state3;
        m_ui.lines.clear();
        m_target->PlayCombatVictimAnim(round);
        EXPECT_EQ(Texts(m_target), c.texts) << c.what;
        // The portrait feedback of the round comes with its text.
        const bool shown = c.state3 == 0 || (c.state2 == 0 && round.newVictimState == 1);
        EXPECT_EQ(m_ui.Matching("round").size(), shown ? 1u : 0u) << c.what;
    }
    // No miss word over the active player itself (its pet's round on it).
    Unit(kHero)->PlayCombatVictimAnim([] {
        ATTACKROUNDINFO r = Round(kPet, 0x1, 0, 0);
        r.victim = kHero;
        return r;
    }());
    EXPECT_TRUE(Texts(Unit(kHero)).empty());
    // Nor over the unit the player charms, or else the one it summoned.
    for (uint32_t field : {uint32_t(UNIT_FIELD_CHARM), uint32_t(UNIT_FIELD_SUMMON)}) {
        Unit(kHero)->m_unit[field] = uint32_t(kTarget);
        Unit(kHero)->m_unit[field + 1] = uint32_t(kTarget >> 32);
        m_target->PlayCombatVictimAnim(Round(kHero, 0x1, 0, 0));
        EXPECT_TRUE(Texts(m_target).empty()) << field;
        Unit(kHero)->m_unit[field] = Unit(kHero)->m_unit[field + 1] = 0;
    }
}

TEST_F(CombatText, SpellTextsTakeTheSpellColour) {
    DEFERREDSPELLDAMAGE d{};
    d.target = kTarget;
    struct Case {
        const char* what;
        uint64_t caster;
        int32_t damage, absorbed, blocked;
        bool critical;
        const char* petSpell;
        std::vector<TEXT> texts;
    };
    const Case cases[] = {
        {"the player's bolt", kHero, 30, 0, 0, false, "1", {{0, "30", kSpell}}},
        {"the player's critical bolt", kHero, 55, 0, 0, true, "1", {{2, "55", kSpell}}},
        {"the pet's bolt", kPet, 8, 0, 0, false, "1", {{0, "8", kSpell}}},
        {"the pet's bolt, switched off", kPet, 8, 0, 0, false, "0", {}},
        {"the player's bolt, pet switch off", kHero, 30, 0, 0, false, "0", {{0, "30", kSpell}}},
        {"absorbed", kHero, 0, 20, 0, false, "1", {{1, "ABSORB_CAPS", kSpell}}},
        {"blocked", kHero, 0, 0, 6, false, "1", {{4, "BLOCK_CAPS", kSpell}}},
        {"a stranger's bolt", kStranger, 30, 0, 0, false, "1", {}},
    };
    for (const Case& c : cases) {
        CVar::Lookup("PetSpellDamage")->Set(c.petSpell, true, false, false);
        d.caster = c.caster;
        d.damage = c.damage;
        d.absorbed = c.absorbed;
        d.blocked = c.blocked;
        d.critical = c.critical;
        ProcessSpellDamageFeedback(d);
        EXPECT_EQ(Texts(m_target), c.texts) << c.what;
    }
    // Misses by reason; the unarmed target's parry shows as a deflection.
    CVar::Lookup("PetSpellDamage")->Set("1", true, false, false);
    ShowSpellMissFeedback(kTarget, kHero, MISS_RESIST);
    ShowSpellMissFeedback(kTarget, kHero, MISS_PARRY);
    ShowSpellMissFeedback(kTarget, kHero, MISS_NONE);
    EXPECT_EQ(Texts(m_target), (std::vector<TEXT>{{4, "RESIST_CAPS", kSpell}, {4, "DEFLECTED_CAPS", kSpell}}));
}

// Our blood tables: levels naming a mild and a full record; each spurts
// from the front on the head and from behind as a standing effect.
void LoadBloodTables() {
    UnitBloodLevelsRec levels{};
    levels.m_ID = kBloodLevels;
    levels.m_UnitBloodID[0] = 0;
    levels.m_UnitBloodID[1] = kBloodMild;
    levels.m_UnitBloodID[2] = kBloodFull;
    Reload(g_unitBloodLevelsDB, {levels});
    UnitBloodRec mild{}, full{};
    mild.m_ID = kBloodMild;
    mild.m_CombatBloodSpurtFront[0] = kSpurtFront;
    mild.m_CombatBloodSpurtFront[1] = 0;
    mild.m_CombatBloodSpurtBack[0] = kSpurtBack;
    mild.m_CombatBloodSpurtBack[1] = 0;
    full = mild;
    full.m_ID = kBloodFull;
    Reload(g_unitBloodDB, {mild, full});
    SpellVisualEffectNameRec front{}, back{};
    front.m_ID = kSpurtFront;
    front.m_Name = "";
    front.m_FileName = "Spells\\Frost_Head.mdx";
    front.m_AttachPoint = UNITEFFECT_ATTACHHEAD;
    back = front;
    back.m_ID = kSpurtBack;
    back.m_AttachPoint = UNITEFFECT_ATTACHNONE;
    Reload(g_spellVisualEffectNameDB, {front, back});
}

TEST_F(CombatText, BloodSpurtsOnTheSideStruckFrom) {
    LoadBloodTables();
    CVar::Register("violenceLevel", "", 0, "2", nullptr, 5, false, nullptr);
    m_target->m_bloodRec = g_unitBloodLevelsDB.GetRecord(kBloodLevels);
    CGUnit_C* pet = Unit(kPet);  // 2 yards east of the target, which faces east
    struct Case {
        const char* what;
        float facing;
        const char* violence;
        int heavier;
        uint32_t attached, standalone, splats;
        float splatX;  // the side of the target the splat lies on
    };
    const Case cases[] = {
        {"struck from the front", 0.0f, "2", 0, 1, 0, 1, 1.0f},
        {"struck from behind", 3.14159265f, "2", 0, 0, 1, 1, -1.0f},
        {"the heavier spurt names no effect", 0.0f, "2", 1, 0, 0, 1, 1.0f},
        {"violence level 1: the mild record", 0.0f, "1", 0, 1, 0, 1, 1.0f},
        {"violence level 0: no blood", 0.0f, "0", 0, 0, 0, 0, 0.0f},
    };
    for (const Case& c : cases) {
        CVar::Lookup("violenceLevel")->Set(c.violence, true, false, false);
        m_target->m_displayFacing = c.facing;
        m_target->m_move.m_facing = c.facing;
        UnitEffectClear(m_target);
        UnitEffectsShutdown();
        m_target->ExpireBloodSplats(s_now + 1000);
        m_target->ShowBloodSpurt(pet, c.heavier);
        EXPECT_EQ(UnitEffectAttachedCount(kTarget), c.attached) << c.what;
        EXPECT_EQ(UnitEffectStandaloneCount(), c.standalone) << c.what;
        uint32_t splats = 0;
        for (BLOODSPLATNODE* n = m_target->m_bloodSplats.Head(); n != nullptr; n = m_target->m_bloodSplats.Next(n)) {
            ++splats;
            // Two thirds of a yard to the side, scattered by a sixth at most.
            const float x = n->position.x * c.splatX * (c.facing == 0.0f ? 1.0f : -1.0f);
            EXPECT_GE(x, 0.66f - 0.17f) << c.what;
            EXPECT_LE(x, 0.67f + 0.17f) << c.what;
            EXPECT_EQ(n->due, s_now + 500) << c.what;
        }
        EXPECT_EQ(splats, c.splats) << c.what;
    }
    // The splat waits 500 ms, then goes back to the free list.
    CVar::Lookup("violenceLevel")->Set("2", true, false, false);
    m_target->m_displayFacing = m_target->m_move.m_facing = 0.0f;
    m_target->ShowBloodSpurt(pet, 0);
    m_target->ExpireBloodSplats(s_now + 499);
    EXPECT_NE(m_target->m_bloodSplats.Head(), nullptr);
    m_target->ExpireBloodSplats(s_now + 500);
    EXPECT_EQ(m_target->m_bloodSplats.Head(), nullptr);
    // The unit's frame returns them in its turn.
    m_target->ShowBloodSpurt(pet, 0);
    m_target->PreAnimate(s_now + 499);
    EXPECT_NE(m_target->m_bloodSplats.Head(), nullptr);
    m_target->PreAnimate(s_now + 500);
    EXPECT_EQ(m_target->m_bloodSplats.Head(), nullptr);

    // A round spurts only for a wound with damage: a hit or an interrupt.
    for (uint32_t state : {1u, 4u, 2u, 5u}) {
        UnitEffectClear(m_target);
        m_target->PlayCombatVictimAnim(Round(kPet, 0x2, state == 2 || state == 5 ? 0 : 9, state));
        EXPECT_EQ(UnitEffectAttachedCount(kTarget), state == 1 || state == 4 ? 1u : 0u) << state;
    }
    UnitEffectClear(m_target);

    // The blood pool of a badly wounded unit: its next check 2 to 5 s on.
    for (int i = 0; i < 20; ++i) {
        const uint32_t now = s_now + uint32_t(i) * 6000u;  // crosses the wrap
        m_target->HandleBloodPool(now);
        EXPECT_GE(m_target->m_bloodPool - now, 2000u);
        EXPECT_LT(m_target->m_bloodPool - now, 5000u);
        const uint32_t next = m_target->m_bloodPool;
        m_target->HandleBloodPool(now + 1999);
        EXPECT_EQ(m_target->m_bloodPool, next) << "not before its time";
    }
    m_target->m_bloodRec = nullptr;
    g_unitBloodDB.Free();
    g_unitBloodLevelsDB.Free();
}

TEST_F(CombatText, EnvironmentalDamagePlaysTheKitOfItsType) {
    std::vector<EnvironmentalDamageRec> rows;
    for (int32_t type : {0, 2, 3}) {
        EnvironmentalDamageRec r{};
        r.m_ID = 100 + type;
        r.m_EnumID = type;
        r.m_VisualKitID = type == 3 ? kBlessKit : kBoltImpact;
        rows.push_back(r);
    }
    Reload(g_environmentalDamageDB, rows);
    StartUnitModule();
    struct Case {
        uint8_t type;
        std::vector<int32_t> effects;
    };
    const Case cases[] = {
        {0, {kFxSpark, kFxChest, kFxBase, kFxWorld}},  // the impact kit
        {1, {}},                                       // no row for drowning
        {2, {}},                                       // a fall shows its landing, not a kit
        {3, {kFxBase}},
    };
    for (const Case& c : cases) {
        s_effects.clear();
        const objwrite::Bytes body = objwrite::EnvironmentalDamageBytes(kTarget, c.type, 30);
        CDataStore store(body.data(), uint32_t(body.size()));
        EXPECT_EQ(OnUnitCombatEvent(nullptr, 506, 1000, &store), 1);
        std::vector<int32_t> effects;
        for (const EFFECTASKED& e : s_effects) {
            EXPECT_EQ(e.guid, kTarget);
            effects.push_back(e.effect);
        }
        EXPECT_EQ(effects, c.effects) << int(c.type);
    }
    StopUnitModule();
    g_environmentalDamageDB.Free();
}

TEST_F(CombatText, PetLoyaltyShowsItsEffectsAndLine) {
    StartUnitModule();  // the field-change handlers and the hard-coded effect names
    m_ui.texts["PET_LOYALTY_GAIN"] = "Your pet is more loyal.";
    m_ui.texts["PET_LOYALTY_LOSS"] = "Your pet is less loyal.";
    struct Case {
        uint32_t loyalty;
        std::string line;
    };
    const Case cases[] = {{3, "chat 27 Your pet is more loyal."},
                          {5, "chat 27 Your pet is more loyal."},
                          {2, "chat 27 Your pet is less loyal."}};
    for (const Case& c : cases) {
        m_ui.lines.clear();
        objwrite::UpdateWriter w;
        w.Values(3, kPet, {{"UNIT_FIELD_BYTES_1", c.loyalty << 8}});
        Apply(w.Update());
        EXPECT_EQ(m_ui.Matching("chat"), std::vector<std::string>{c.line}) << c.loyalty;
    }
    StopUnitModule();
}

}  // namespace
