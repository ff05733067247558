// The trainer, skill, trade-skill, craft, reputation, duel and battlefield
// panels over loopback: a test interface at our world server reads a
// trainer's list (its service text and cost first), trains a spell and sees
// it become used; talent and trade-skill trainers group their own way; a
// trade skill and a craft open by casting their spells and make an item or
// cast a craft; skill-ups are planned within the points; a 33rd skill line
// stays hidden; and one table of server messages drives reputation, duels
// and battlefields, each row checked by the scripts' answers and the
// requests the world server receives.

#include <algorithm>
#include <array>
#include <deque>
#include <set>

#include "../../AuraRows.h"
#include "../../PanelRoad.h"
#include "app/ClientInit.h"
#include "db/DbTestUtil.h"
#include "dbcache/DBCacheRecord.h"
#include "gameui/GameUI.h"
#include "gameui/actions/Actions.h"
#include "gameui/panels/skills/PanelSkillsInternal.h"
#include "gameui/panels/framework/Framework.h"
#include "gameui/panels/skills/Skills.h"
#include "spells/Spells.h"

using namespace nettest;
using namespace panelroad;

namespace {

constexpr uint64_t kHero = 0x0000000000003101ull;
constexpr uint64_t kTrainer = 0xF130000000003110ull;
constexpr uint64_t kRival = 0x0000000000003102ull;
constexpr uint64_t kShunned = 0x0000000000003103ull;  // on the player's ignore list
constexpr uint64_t kMaster = 0xF130000000003111ull;
constexpr uint64_t kScraps = 0x4000000000003120ull;  // in backpack slot 23
constexpr int32_t kStitchery = 164, kFieldcraft = 165;
constexpr int32_t kGuardService = 2001, kGuard = 2002, kVolleyService = 2003, kVolley = 2004;
constexpr int32_t kOpenStitchery = 3000, kBelt = 3001;
constexpr int32_t kBeastTraining = 3100, kGrowl = 3101, kDash = 3102;
constexpr int32_t kApprentice = 2100, kBeltRecipe = 2101;
constexpr int32_t kDuelFlag = 3200;
constexpr uint32_t kBeltItem = 7301, kScrap = 7311;

using objwrite::Field;

Bytes World() {
    objwrite::UpdateWriter w;
    objwrite::Movement here, near;
    near.x = 2.0f;
    std::vector<Field> hero = objwrite::Base(kHero, 25,
                                             {{"UNIT_FIELD_HEALTH", 100},
                                              {"UNIT_FIELD_MAXHEALTH", 100},
                                              {"UNIT_FIELD_LEVEL", 10},
                                              {"UNIT_FIELD_BYTES_0", 0x0101},
                                              {"UNIT_FIELD_FLAGS", 0x8},
                                              {"PLAYER_FIELD_COINAGE", 2000},
                                              {"PLAYER_CHARACTER_POINTS2", 5},
                                              {"PLAYER_SKILL_INFO_1_1", kStitchery | (2u << 16), 0},
                                              {"PLAYER_SKILL_INFO_1_1", 50u | (75u << 16), 1}});
    hero.push_back({"PLAYER_FIELD_INV_SLOT_HEAD", uint32_t(kScraps), 46});
    hero.push_back({"PLAYER_FIELD_INV_SLOT_HEAD", uint32_t(kScraps >> 32), 47});
    w.Create(4, kHero, here, hero, 1);
    w.Create(3, kTrainer, near,
             objwrite::Base(kTrainer, 9,
                            {{"UNIT_FIELD_HEALTH", 100}, {"UNIT_FIELD_MAXHEALTH", 100}, {"UNIT_NPC_FLAGS", 0x10}}));
    w.Create(4, kRival, near, objwrite::Base(kRival, 25, {{"UNIT_FIELD_HEALTH", 100}, {"UNIT_FIELD_MAXHEALTH", 100}}));
    w.Create(3, kMaster, near,
             objwrite::Base(kMaster, 9, {{"UNIT_FIELD_HEALTH", 100}, {"UNIT_FIELD_MAXHEALTH", 100}}));
    std::vector<Field> scraps =
        objwrite::Base(kScraps, 3, {{"OBJECT_FIELD_ENTRY", kScrap}, {"ITEM_FIELD_STACK_COUNT", 7}});
    auto holder = objwrite::GuidField("ITEM_FIELD_CONTAINED", kHero);
    scraps.insert(scraps.end(), holder.begin(), holder.end());
    w.Create(1, kScraps, here, scraps);
    return ServerMsg(169, w.Update());
}

Bytes InitialSpells(std::initializer_list<int32_t> spells) {
    Bytes b = Le({{0, 1}, {spells.size(), 2}});
    for (int32_t spell : spells) {
        Append(b, Le({{uint32_t(spell), 2}, {0, 2}}));
    }
    Append(b, Le({{0, 2}}));
    return ServerMsg(296, b);
}

Bytes Learned(int32_t spell) { return ServerMsg(297, Le({{uint32_t(spell), 2}, {0, 2}})); }

Bytes TrainerFlags(uint32_t flags) {
    objwrite::UpdateWriter w;
    w.Values(3, kTrainer, {{"UNIT_NPC_FLAGS", flags, 0}});
    return ServerMsg(169, w.Update());
}

Bytes Coinage(uint32_t copper) {
    objwrite::UpdateWriter w;
    w.Values(4, kHero, {{"PLAYER_FIELD_COINAGE", copper, 0}});
    return ServerMsg(169, w.Update());
}

// Two services: one the hero may take, one that needs level 20.
Bytes TrainerList() {
    Bytes b = Le({{kTrainer, 8}, {0, 4}, {2, 4}});
    Append(b, Le({{kGuardService, 4}, {0, 1}, {500, 4}, {0, 4}, {0, 4}, {5, 1}, {0, 4}, {0, 4}}));
    Append(b, Le({{0, 4}, {0, 4}, {0, 4}}));
    Append(b, Le({{kVolleyService, 4}, {0, 1}, {900, 4}, {0, 4}, {0, 4}, {20, 1}, {0, 4}, {0, 4}}));
    Append(b, Le({{0, 4}, {0, 4}, {0, 4}}));
    AppendText(b, "Steel yourself.");
    return ServerMsg(431, b);
}

SpellRec Spell(int32_t id, const char* name, const char* rank = "") {
    SpellRec s{};
    s.m_ID = id;
    s.m_Name.m_text[0] = name;
    s.m_NameSubtext.m_text[0] = rank;
    s.m_Description.m_text[0] = "";
    s.m_SpellIconID = 11;
    return s;
}

void StageTables() {
    SpellRec guardService = Spell(kGuardService, "Tempered Guard", "Rank 1");
    guardService.m_Effect[0] = 36;
    guardService.m_EffectTriggerSpell[0] = kGuard;
    guardService.m_Description.m_text[0] = "Teaches the guard stance.";
    SpellRec volleyService = Spell(kVolleyService, "Reed Volley", "Rank 2");
    volleyService.m_Effect[0] = 36;
    volleyService.m_EffectTriggerSpell[0] = kVolley;
    SpellRec guard = Spell(kGuard, "Tempered Guard", "Rank 1");
    guard.m_CastingTimeIndex = 1;
    guard.m_RangeIndex = 0;  // ranges below 2 read the first row
    guard.m_ManaCost = 25;
    SpellRec open = Spell(kOpenStitchery, "Stitchery");
    open.m_Effect[0] = 47;
    SpellRec belt = Spell(kBelt, "Stitched Belt");
    belt.m_Attributes = 0x20;
    belt.m_Effect[0] = 24;
    belt.m_EffectItemType[0] = int32_t(kBeltItem);
    belt.m_EffectBasePoints[0] = 0;
    belt.m_EffectBaseDice[0] = 1;
    belt.m_EffectDieSides[0] = 1;
    belt.m_Reagent[0] = int32_t(kScrap);
    belt.m_ReagentCount[0] = 3;
    belt.m_ImplicitTargetA[0] = 1;
    SpellRec training = Spell(kBeastTraining, "Beast Training");
    training.m_Effect[0] = 47;
    training.m_EffectMiscValue[0] = 1;
    auto teaching = [](int32_t id, const char* name, const char* rank) {
        SpellRec t = Spell(id, name, rank);
        t.m_CastUIType = 1;
        t.m_Effect[0] = 24;
        t.m_ImplicitTargetA[0] = 1;
        return t;
    };
    SpellRec apprentice = Spell(kApprentice, "Apprentice Stitchery");
    apprentice.m_Effect[0] = 44;
    apprentice.m_EffectMiscValue[0] = kStitchery;
    apprentice.m_EffectBasePoints[0] = 1;
    SpellRec beltRecipe = Spell(kBeltRecipe, "Stitched Belt");
    beltRecipe.m_Effect[0] = 36;
    beltRecipe.m_EffectTriggerSpell[0] = kBelt;
    // The volley heals the caster, hurts an enemy and slows it for 30 seconds.
    SpellRec volley = Spell(kVolley, "Reed Volley", "Rank 2");
    volley.m_DurationIndex = 1;
    for (auto [e, code, aura, target, points] : {std::array<int32_t, 5>{0, 10, 0, 1, 5}, {1, 2, 0, 6, 12},
                                                 {2, 6, 33, 6, 40}}) {
        volley.m_Effect[e] = code;
        volley.m_EffectAura[e] = aura;
        volley.m_ImplicitTargetA[e] = target;
        volley.m_EffectBaseDice[e] = 1;
        volley.m_EffectDieSides[e] = 1;
        volley.m_EffectBasePoints[e] = points - 1;
    }
    SpellRec duel = Spell(kDuelFlag, "Duel");
    duel.m_Effect[0] = 83;
    duel.m_ImplicitTargetA[0] = 6;
    duel.m_RangeIndex = 1;
    SpellRec otherDuel = duel;  // a duel spell the book does not keep
    otherDuel.m_ID = kDuelFlag - 1;
    // The growl's description speaks of the player's sex; the dash has none
    // of its own and teaches the pet the growl.
    SpellRec growl = teaching(kGrowl, "Growl", "Rank 1");
    growl.m_Description.m_text[0] = "Calls the foe to $ghim:her; for $u sec.";
    growl.m_TextValueU = 6;
    SpellRec dash = teaching(kDash, "Dash", "Rank 2");
    dash.m_Effect[1] = 57;
    dash.m_EffectTriggerSpell[1] = kGrowl;
    Reload(g_spellDB, {guardService, volleyService, guard, volley, open, belt, training, growl, dash, apprentice,
                       beltRecipe, otherDuel, duel});
    SpellIconRec icon{11, "Interface\\Icons\\Guard"};
    Reload(g_spellIconDB, {icon});
    SpellCastTimesRec cast{1, 1500, 0, 0};
    Reload(g_spellCastTimesDB, {cast});
    Reload(g_spellDurationDB, {SpellDurationRec{1, 30000, 0, 30000}});
    SpellAuraNamesRec slow{};
    slow.m_EnumID = 33;
    slow.m_TextKey = "SPELL_AURA_MOD_DECREASE_SPEED";
    slow.m_Name.m_text[0] = "Slow";
    Reload(g_spellAuraNamesDB, auratest::AllAuraRows({slow}));
    SpellRangeRec range{};
    range.m_ID = 1;
    range.m_RangeMax = 5.0f;
    range.m_DisplayName.m_text[0] = "Melee Range";
    range.m_DisplayNameShort.m_text[0] = "Melee";
    Reload(g_spellRangeDB, {range});
    auto line = [](int32_t id, const char* name) {
        SkillLineRec r{};
        r.m_ID = id;
        r.m_CategoryID = 9;
        r.m_SkillCostsID = 5;
        r.m_DisplayName.m_text[0] = name;
        r.m_Description.m_text[0] = "Needle and thread.";
        return r;
    };
    Reload(g_skillLineDB, {line(kStitchery, "Stitchery"), line(kFieldcraft, "Fieldcraft")});
    auto ability = [](int32_t id, int32_t skill, int32_t spell, int32_t high) {
        SkillLineAbilityRec r{};
        r.m_ID = id;
        r.m_SkillLine = skill;
        r.m_Spell = spell;
        r.m_TrivialSkillLineRankHigh = high;
        r.m_RaceMask = 1;
        r.m_ClassMask = 1;
        return r;
    };
    Reload(g_skillLineAbilityDB, {ability(1, kFieldcraft, kGuard, 0), ability(2, kFieldcraft, kVolley, 0),
                                  ability(3, kStitchery, kOpenStitchery, 0), ability(4, kStitchery, kBelt, 100),
                                  ability(5, kFieldcraft, kGrowl, 0), ability(6, kStitchery, kDash, 0)});
    ItemSubClassRec leather{};
    leather.m_classID = 4;
    leather.m_subClassID = 2;
    leather.m_DisplayName.m_text[0] = "Leather";
    leather.m_ListName.m_text[0] = "";
    Reload(g_itemSubClassDB, {leather});
    ChrRacesRec race{};
    race.m_ID = 1;
    race.m_ClientPrefix = "";
    race.m_ClientFileString = "";
    race.m_DisplayName.m_text[0] = "Reedfolk";
    race.m_FactionID = 40;
    Reload(g_chrRacesDB, {race});
    // The race's side is the first (group bit 4), so battlefields tell its
    // description.
    FactionTemplateRec side{};
    side.m_ID = 40;
    side.m_FactionGroup = 0x4;
    Reload(g_factionTemplateDB, {side});
    auto map = [](int32_t id, const char* name, const char* ours, const char* theirs, int32_t base) {
        MapRec m{};
        m.m_ID = id;
        m.m_Directory = "";
        m.m_MapName.m_text[0] = name;
        m.m_BattlefieldText0.m_text[0] = ours;
        m.m_BattlefieldText1.m_text[0] = theirs;
        for (int32_t i = 0; i < 3; ++i) {
            m.m_BattlefieldValues[i] = base + i;
        }
        m.m_BattlefieldFloats[0] = 0.5f;
        m.m_BattlefieldFloats[1] = 1.25f;
        return m;
    };
    Reload(g_mapDB, {map(30, "Sedge Flats", "Hold the flats.", "Take the flats.", 10),
                     map(31, "Ember Gulch", "Guard the gulch.", "Storm the gulch.", 20)});
    ChrClassesRec cls{};
    cls.m_ID = 1;
    cls.m_PetNameToken = "";
    cls.m_Filename = "";
    cls.m_DisplayName.m_text[0] = "Warden";
    Reload(g_chrClassesDB, {cls});
    CharBaseInfoRec base{};
    base.m_RaceID = 1;
    base.m_ClassID = 1;
    Reload(g_charBaseInfoDB, {base});
    Reload(g_skillRaceClassInfoDB, {SkillRaceClassInfoRec{1, kStitchery, 0, 0, 0, 0, 0, 0},
                                    SkillRaceClassInfoRec{2, kFieldcraft, 0, 0, 0, 0, 0, 0}});
    SkillLineCategoryRec professions{};
    professions.m_ID = 9;
    professions.m_DisplayName.m_text[0] = "Professions";
    professions.m_SortIndex = 1;
    Reload(g_skillLineCategoryDB, {professions});
    // Ranks 1 to 80 of the cost group: 2 points each.
    std::vector<SkillCostsDataRec> costs;
    for (int32_t r = 1; r <= 80; ++r) {
        costs.push_back(SkillCostsDataRec{r, 5, {2, 2, 2}});
    }
    Reload(g_skillCostsDataDB, costs);
    auto faction = [](int32_t id, int32_t slot, const char* name) {
        FactionRec f{};
        f.m_ID = id;
        f.m_reputationIndex = slot;
        f.m_Name.m_text[0] = name;
        return f;
    };
    // The court starts the hero's race at 100; its name sorts first only
    // when names compare without case.
    FactionRec court = faction(72, 8, "amber Court");
    court.m_ReputationRaceMask[1] = 1;
    court.m_ReputationBase[1] = 100;
    Reload(g_factionDB, {faction(70, 3, "Marsh Wardens"), faction(71, 5, "Bog Lords"), court});
    SpellTableInitialize();
    // The aura names, as the client's start-up builds them from the rows.
    ASSERT_TRUE(ZynClientRunStep("SpellVisualsInitialize", true));
}

void UnstageTables() {
    ZynClientRunStep("SpellVisualsShutdown", false);
    SpellTableDestroy();
    Reload(g_spellDB, {});
    Reload(g_spellIconDB, {});
    Reload(g_spellCastTimesDB, {});
    Reload(g_spellDurationDB, {});
    Reload(g_spellAuraNamesDB, {});
    Reload(g_spellRangeDB, {});
    Reload(g_skillLineDB, {});
    Reload(g_skillLineAbilityDB, {});
    Reload(g_itemSubClassDB, {});
    Reload(g_chrRacesDB, {});
    Reload(g_factionTemplateDB, {});
    Reload(g_mapDB, {});
    Reload(g_chrClassesDB, {});
    Reload(g_charBaseInfoDB, {});
    Reload(g_skillRaceClassInfoDB, {});
    Reload(g_skillLineCategoryDB, {});
    Reload(g_skillCostsDataDB, {});
    Reload(g_factionDB, {});
}

void CacheItems() {
    ItemStats_C belt{};
    belt.m_name[0] = DBCacheDupString("Stitched Belt");
    belt.m_classID = 4;
    belt.m_subClassID = 2;
    belt.m_inventoryType = 6;
    belt.m_quality = 2;
    belt.m_itemLevel = 12;
    belt.m_resistance[0] = 14;
    g_itemDBCache.AddItem(std::move(belt), int32_t(kBeltItem));
    ItemStats_C scrap{};
    scrap.m_name[0] = DBCacheDupString("Linen Scrap");
    g_itemDBCache.AddItem(std::move(scrap), int32_t(kScrap));
}

// The spell book's part the panels read: the known-spell bits, filled as
// the player learns.
uint8_t s_known[1024];

void StartSpellBook() {
    std::fill(std::begin(s_known), std::end(s_known), 0);
    GAMEUIIMPORTS imports = GameUIImports();
    imports.spellBookAddKnownSpell = [](int32_t spell, int32_t, int) {
        if (spell >= 0 && spell < int32_t(8 * sizeof s_known)) {
            s_known[spell >> 3] |= uint8_t(1u << (spell & 7));
        }
    };
    GameUISetImports(&imports);
}

// The book's bits, as the spells hand them to the unit's spell checks.
const uint8_t* KnownSpellBits(uint32_t* bits) {
    *bits = 8 * sizeof s_known;
    return s_known;
}

class SkillPanels : public PanelRoad {
protected:
    void SetUp() override {
        PanelRoad::SetUp();
        StageTables();
    }
    void TearDown() override {
        UnstageTables();
        PanelRoad::TearDown();
    }
    // The world, the interface and the game as the client starts them, with
    // the spells' window calls wired as the interface wires them.
    void Enter(WorldServerConfig wc) {
        wc.characters = {{kHero, "Tamsin", 12}};
        wc.replies[61] = m_beforeWorld;
        wc.replies[61].push_back(InitialSpells({kOpenStitchery, kBelt, kBeastTraining, kGrowl, kDash}));
        wc.replies[61].push_back(World());
        m_road = std::make_unique<RoadServers>(std::move(wc));
        m_world = &m_road->world;
        EnterCharacterList(m_road->login.Port());
        StartInterface();
        CacheItems();
        StartGame();
        Run("ARMOR = 'Armor' INCREASE_POTENTIAL = '%s +%d' TRAINER_MANA_COST = '%d Mana' "
            "TRAINER_RANGE = '%s (%d yd)' TRAINER_CAST_TIME_SEC = '%d sec cast' "
            "TRAINER_COOLDOWN_TIME_INSTANT = 'No cooldown' DUEL_WINNER_KNOCKOUT = '%1$s has beaten %2$s' "
            "DUEL_WINNER_RETREAT = '%2$s fled from %1$s %n'");
        StartSpellBook();
        SPELLUIIMPORTS spells;
        spells.setSkillLine = CGTradeSkillInfo::SetSkillLine;
        spells.setCraftType = CGCraftInfo::SetCraftType;
        spells.knownSpellBits = KnownSpellBits;
        SpellUISetImports(&spells);
        ClientServices_CharacterLogin(kHero, 0, nullptr);
        Spell_C_Initialize();
        ASSERT_TRUE(Pump([] { return OBJECT_PTR(kScraps) != nullptr && OBJECT_PTR(kMaster) != nullptr; }));
        CGPlayer_C* hero = static_cast<CGPlayer_C*>(OBJECT_PTR(kHero));
        ASSERT_TRUE(hero != nullptr && hero->IsActivePlayer());
        ASSERT_TRUE(Pump([hero] { return hero->IsSpellKnown(kBelt); }));
        EnterWorld();
        Take();
    }
    void Leave() {
        LeaveWorld();
        Spell_C_Destroy();
        SpellUISetImports(nullptr);
        UnitSpellSetImports(nullptr);
        StopGame();
        StopInterface();
    }
    // Messages the world sends before the character's objects.
    std::vector<Bytes> m_beforeWorld;
};

TEST_F(SkillPanels, TrainsASpellAfterShowingItsTextAndCost) {
    WorldServerConfig wc;
    wc.replies[430] = {TrainerList()};
    wc.replies[432] = {Learned(kGuard), Coinage(1500)};
    wc.replies[9100] = {TrainerFlags(0)};
    Enter(std::move(wc));

    CGPlayer_C::TalkToTrainer(kTrainer);
    ASSERT_TRUE(Until("TRAINER_SHOW"));
    EXPECT_EQ(PanelsInteractTarget(), kTrainer);
    // The header of the one skill line first, then the services by level.
    Run("Log(GetNumTrainerServices(), GetTrainerGreetingText(), GetTrainerSelectionIndex())"
        "for i = 1, 3 do Log(GetTrainerServiceInfo(i)) end "
        "Log(GetTrainerServiceDescription(2)) Log(GetTrainerServiceCost(2)) Log(GetTrainerServiceLevelReq(3))"
        "Log(GetTrainerServiceSpellStats(2)) Log(GetTrainerServiceIcon(2)) Log(GetTrainerSkillLines())");
    // The statuses are worked out again: the level 20 service is not for a
    // level 10 hero, and buying it sends nothing.
    CGClassTrainer::RefreshList();
    Run("Log(GetTrainerServiceInfo(3)) BuyTrainerService(3) BuyTrainerService(2)");
    // The learned spell and the money it cost each renew the statuses.
    ASSERT_TRUE(Until("TRAINER_UPDATE", 3));
    Run("Log(GetTrainerServiceInfo(3)) SetTrainerServiceTypeFilter('used', 1, 1) Log(GetNumTrainerServices())"
        "CollapseTrainerSkillLine(1) Log(GetNumTrainerServices(), GetTrainerServiceInfo(1))");
    const std::vector<std::string> log = Take();
    ASSERT_GE(log.size(), 19u);
    const std::vector<std::string> head(log.begin(), log.begin() + 12);
    EXPECT_EQ(head, (std::vector<std::string>{"TRAINER_CLOSED", "TRAINER_SHOW", "3 Steel yourself. 1", "Fieldcraft  header 1",
                                              "Tempered Guard Rank 1 available 1", "Reed Volley Rank 2 available 1",
                                              "Teaches the guard stance.", "500 0 0", "20",
                                              "25 Mana Melee (5 yd) 1 sec cast No cooldown", "Interface\\Icons\\Guard",
                                              "Fieldcraft"}));
    EXPECT_EQ(std::vector<std::string>(log.begin() + 12, log.end()),
              (std::vector<std::string>{"TRAINER_UPDATE", "Reed Volley Rank 2 unavailable 1", "TRAINER_UPDATE",
                                        "TRAINER_UPDATE", "Tempered Guard Rank 1 used 1", "TRAINER_UPDATE", "2",
                                        "TRAINER_UPDATE",
                                        "1 Fieldcraft  header"}));
    ASSERT_GE(WaitSent({430, 432}, 2).size(), 2u);
    EXPECT_EQ(Sent({430, 432}), (std::vector<Bytes>{Request(430, Le({{kTrainer, 8}})),
                                                    Request(432, Le({{kTrainer, 8}, {kGuardService, 4}}))}));
    // The trainer stops training: its window closes.
    CDataStore ask;
    ask.Put(uint32_t(9100));
    ask.Finalize();
    ClientServices_Send(&ask);
    ASSERT_TRUE(Until("TRAINER_CLOSED"));
    EXPECT_EQ(Take(), std::vector<std::string>{"TRAINER_CLOSED"});
    EXPECT_EQ(PanelsInteractTarget(), 0u);
    Leave();
}

// Fills the trainer window as the list message does, for a trainer kind.
void OpenTrainer(uint64_t trainer, int32_t type, const std::vector<int32_t>& spells) {
    const uint32_t n = uint32_t(spells.size());
    std::vector<int32_t> zeros(n, 0);
    std::vector<uint32_t> money(n, 10), none(n, 0);
    std::vector<uint8_t> levels(n, 1), statuses(n, 0);
    CGClassTrainer::SetTrainer(trainer, type);
    CGClassTrainer::AddServices(n, spells.data(), money.data(), zeros.data(), zeros.data(), levels.data(), none.data(),
                                none.data(), none.data(), zeros.data(), zeros.data(), zeros.data(), statuses.data(),
                                "");
}

TEST_F(SkillPanels, AServiceListsTheEffectsOfTheSpellItTeaches) {
    Enter(WorldServerConfig());
    Run("function GetText(key) return getglobal(key) end function GetPluralIndex(n) return n == 1 and 1 or 2 end "
        "SPELL_INSTANT_EFFECT = 'Instant:' SPELL_LASTING_EFFECT = 'Lasting, %s:' SPELL_DURATION_SEC = '%d sec' "
        "SPELL_EFFECT_HEAL = 'Heals %s' SPELL_EFFECT_SCHOOL_DAMAGE_NOSCHOOL = 'Hits for %s' "
        "SPELL_AURA_MOD_DECREASE_SPEED = 'Slows to %s%%' SPELL_TARGET_TEMPLATE = 'Target: %s' "
        "SPELL_TARGET_TYPE0_DESC = 'you' SPELL_TARGET_TYPE3_DESC = 'an enemy'");
    OpenTrainer(kTrainer, 0, {kGuardService, kVolleyService});
    // The two direct effects aim apart, so each names its target; the one
    // aura names its target after it. The guard teaches nothing with an
    // effect, and a header teaches nothing at all.
    Run("for i = 1, 3 do Log(GetTrainerServiceInfo(i)) Log(GetTrainerServiceEffects(i)) end");
    EXPECT_EQ(Take(), (std::vector<std::string>{"TRAINER_SHOW", "Fieldcraft  header 1", "",
                                                "Reed Volley Rank 2 available 1",
                                                "Instant: Heals 5 Target: you Hits for 12 Target: an enemy "
                                                "Lasting, 30 sec: Slows to 60% Target: an enemy",
                                                "Tempered Guard Rank 1 available 1", ""}));
    Leave();
}

TEST_F(SkillPanels, ADuelIsAskedWithTheSpellBooksDuelSpell) {
    Enter(WorldServerConfig());
    CGGameUI::SetCurrentObjectTrack(kRival);
    // The player knows two duel spells; the one the book keeps is cast on
    // the rival.
    for (int32_t spell : {kDuelFlag - 1, kDuelFlag}) {
        s_known[spell >> 3] |= uint8_t(1u << (spell & 7));
    }
    CGSpellBook::InitializeGame();  // this road leaves the book to its own imports
    CGSpellBook::AddKnownSpell(kDuelFlag, 0, 0, 0);
    EXPECT_EQ(CGSpellBook::DuelSpell(), kDuelFlag);
    Run("StartDuelUnit('mouseover')");
    ASSERT_EQ(WaitSent({CMSG_CAST_SPELL}, 1).size(), 1u);
    const std::vector<Bytes> sent = Sent({CMSG_CAST_SPELL});
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(GetU32(sent[0].data() + 4), uint32_t(kDuelFlag));
    CGSpellBook::ShutdownGame();
    Leave();
}

TEST_F(SkillPanels, TalentAndTradeSkillTrainersGroupTheirOwnWay) {
    Enter(WorldServerConfig());
    Run("Log(IsTalentTrainer())");
    // The talent trainer's known-talents group has no rows: its header stays hidden.
    OpenTrainer(kHero, 1, {});
    EXPECT_EQ(PanelsInteractTarget(), 0u);
    Run("Log(GetNumTrainerServices(), IsTalentTrainer(), GetTrainerServiceInfo(1))");
    // Skill steps come before recipes, each under its fixed header.
    OpenTrainer(kTrainer, 2, {kBeltRecipe, kApprentice});
    Run("Log(GetNumTrainerServices(), IsTradeskillTrainer(), IsTalentTrainer()) for i = 1, 4 do "
        "Log(GetTrainerServiceInfo(i)) end Log(IsTrainerServiceSkillStep(2), IsTrainerServiceTradeSkill(4))"
        "Log(GetTrainerServiceStepIncrease(2)) Log(GetTrainerServiceIcon(4)) Log(GetTrainerServiceItemStats(4))"
        "BuyTrainerService(0)");
    EXPECT_EQ(Take(), (std::vector<std::string>{"1", "TRAINER_SHOW", "0 1 KNOWN_TALENTS_HEADER  header 1",
                                                "TRAINER_SHOW", "4 1", "TRADESKILL_SERVICE_STEP  header 1",
                                                "Apprentice Stitchery  available 1",
                                                "TRADESKILL_SERVICE_LEARN  header 1", "Stitched Belt  available 1",
                                                "1 1", "Stitchery +5", "INV_Misc_QuestionMark",
                                                "INVTYPE_WAIST Leather 14 Armor"}));
    ASSERT_GE(WaitSent({432}, 2).size(), 2u);
    EXPECT_EQ(Sent({432}), (std::vector<Bytes>{Request(432, Le({{kTrainer, 8}, {kApprentice, 4}})),
                                               Request(432, Le({{kTrainer, 8}, {kBeltRecipe, 4}}))}));
    Leave();
}

// One service of a list as the list message gives it.
struct ListedService {
    int32_t spell;
    uint8_t status;
    int32_t pointCost1;
    uint32_t skillLine, skillRank;
};

// A trainer list (and, when asked, the statuses worked out again with the
// spells the player knows), the script run over it and the log it leaves.
struct TrainerCase {
    const char* name;
    uint64_t trainer;
    int32_t type;
    std::vector<ListedService> services;
    std::vector<int32_t> known;  // learned before the statuses are worked out again
    bool refresh;
    const char* script;
    std::vector<std::string> log;
};

TEST_F(SkillPanels, ServiceStatusesGroupsAndFiltersFollowTheTrainersKind) {
    Enter(WorldServerConfig());
    const std::vector<TrainerCase> cases = {
        {"a group whose every service costs points sorts after the others",
         kTrainer, 0, {{kGuardService, 0, 1, 0, 0}, {kBeltRecipe, 0, 0, 0, 0}}, {}, false,
         "for i = 1, 4 do Log(GetTrainerServiceInfo(i)) end Log(GetTrainerSkillLines())",
         {"TRAINER_SHOW", "Stitchery  header 1", "Stitched Belt  available 1", "Fieldcraft  header 1",
          "Tempered Guard Rank 1 available 1", "Stitchery Fieldcraft"}},
        {"the talent trainer shows available and used talents, the known ones first, and never the hidden",
         kHero, 1, {{kGuardService, 2, 0, 0, 0}, {kVolleyService, 0, 0, 0, 0}, {kBeltRecipe, 3, 0, 0, 0}}, {}, false,
         "Log(GetNumTrainerServices()) for i = 1, 4 do Log(GetTrainerServiceInfo(i)) end "
         "SetTrainerServiceTypeFilter('all') Log(GetNumTrainerServices())",
         {"TRAINER_SHOW", "4", "KNOWN_TALENTS_HEADER  header 1", "Tempered Guard Rank 1 used 1", "Fieldcraft  header 1",
          "Reed Volley Rank 2 available 1", "TRAINER_UPDATE", "4"}},
        {"a talent learned since the list moves under the known talents",
         kHero, 1, {{kVolleyService, 0, 0, 0, 0}}, {kVolley}, true,
         "Log(GetNumTrainerServices()) for i = 1, 2 do Log(GetTrainerServiceInfo(i)) end",
         {"TRAINER_SHOW", "TRAINER_UPDATE", "2", "KNOWN_TALENTS_HEADER  header 1", "Reed Volley Rank 2 used 1"}},
        {"a skill rank above the player's makes a service unavailable",
         kTrainer, 0, {{kVolleyService, 0, 0, kStitchery, 51}, {kGuardService, 0, 0, kStitchery, 50}}, {}, true,
         "for i = 1, 3 do Log(GetTrainerServiceInfo(i)) end Log(GetTrainerServiceSkillReq(2)) "
         "Log(GetTrainerServiceSkillReq(3))",
         {"TRAINER_SHOW", "TRAINER_UPDATE", "Fieldcraft  header 1", "Tempered Guard Rank 1 available 1",
          "Reed Volley Rank 2 unavailable 1", "Stitchery 50 1", "Stitchery 51"}},
        {"a pet spell with no pet summoned is unavailable",
         kTrainer, 2, {{kDash, 0, 0, 0, 0}}, {}, true,
         "Log(GetTrainerServiceInfo(2)) Log(IsTrainerServiceLearnSpell(2))",
         {"TRAINER_SHOW", "TRAINER_UPDATE", "Dash Rank 2 unavailable 1", "1 1"}},
    };
    for (const TrainerCase& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t n = uint32_t(c.services.size());
        std::vector<int32_t> spells, costs1, zeros(n, 0);
        std::vector<uint32_t> money(n, 10), lines, ranks, none(n, 0);
        std::vector<uint8_t> levels(n, 1), statuses;
        for (const ListedService& s : c.services) {
            spells.push_back(s.spell);
            statuses.push_back(s.status);
            costs1.push_back(s.pointCost1);
            lines.push_back(s.skillLine);
            ranks.push_back(s.skillRank);
        }
        CGClassTrainer::SetTrainer(c.trainer, c.type);
        CGClassTrainer::AddServices(n, spells.data(), money.data(), costs1.data(), zeros.data(), levels.data(),
                                    lines.data(), ranks.data(), none.data(), zeros.data(), zeros.data(), zeros.data(),
                                    statuses.data(), "");
        for (int32_t spell : c.known) {
            s_known[spell >> 3] |= uint8_t(1u << (spell & 7));
        }
        if (c.refresh) {
            CGClassTrainer::RefreshList();
        }
        Run(c.script);
        for (int32_t spell : c.known) {
            s_known[spell >> 3] &= uint8_t(~(1u << (spell & 7)));
        }
        EXPECT_EQ(Take(), c.log);
        CGClassTrainer::SetTrainer(0, 0);
        Take();
    }
    Leave();
}

TEST_F(SkillPanels, MakesAnItemFromATradeSkill) {
    Enter(WorldServerConfig());
    // Casting the line's spell opens the window; its recipe makes a belt
    // from three scraps of the seven carried.
    Spell_C_CastSpell(kOpenStitchery, nullptr, 0);
    ASSERT_TRUE(Until("TRADE_SKILL_SHOW"));
    Run("Log(GetTradeSkillLine(), GetNumTradeSkills()) Log(GetTradeSkillInfo(1)) Log(GetTradeSkillInfo(2))"
        "Log(GetTradeSkillNumReagents(2), GetTradeSkillReagentInfo(2, 1)) Log(GetTradeSkillItemStats(2))"
        "Log(GetTradeSkillInvSlots()) Log(GetTradeSkillSubClasses()) Log(GetFirstTradeSkill())"
        "CollapseTradeSkillSubClass(0) Log(GetNumTradeSkills()) ExpandTradeSkillSubClass(0) DoTradeSkill(1)"
        "DoTradeSkill(2)");
    EXPECT_EQ(Take(), (std::vector<std::string>{"TRADE_SKILL_UPDATE", "TRADE_SKILL_SHOW", "Stitchery 2",
                                                "Leather header 0 1", "Stitched Belt optimal 2",
                                                "1 Linen Scrap INV_Misc_QuestionMark 3 7", "INVTYPE_WAIST Leather 14 Armor",
                                                "WAISTSLOT", "Leather", "2", "TRADE_SKILL_UPDATE", "1",
                                                "TRADE_SKILL_UPDATE"}));
    const std::vector<Bytes> casts = WaitSent({300}, 1);
    ASSERT_EQ(casts.size(), 1u);
    const Bytes head = Request(300, Le({{kBelt, 4}}));
    EXPECT_TRUE(std::equal(head.begin(), head.end(), casts[0].begin()));
    // The open line's spell again closes the window.
    Spell_C_CastSpell(kOpenStitchery, nullptr, 0);
    EXPECT_EQ(Take(), std::vector<std::string>{"TRADE_SKILL_CLOSE"});
    Leave();
}

// The staged spells, for a test to change and load again; their texts are
// held here, as the table's own go with its reload.
std::vector<SpellRec> StagedSpells() {
    static std::deque<std::string> s_texts;
    s_texts.clear();
    std::vector<SpellRec> spells;
    for (int32_t i = 0; i < g_spellDB.GetNumRecords(); ++i) {
        SpellRec spell = *g_spellDB.GetRecordByIndex(i);
        for (DBLocString* text :
             {&spell.m_Name, &spell.m_NameSubtext, &spell.m_Description, &spell.m_AuraDescription}) {
            for (const char*& slot : text->m_text) {
                slot = slot != nullptr ? s_texts.emplace_back(slot).c_str() : nullptr;
            }
        }
        spells.push_back(spell);
    }
    return spells;
}

// An item a recipe makes or needs that the cache lacks is asked for as the
// recipe's spell (its id under the high word 0xB0000000), from the trainer's
// item lines and from the trade skill's reagents alike.
TEST_F(SkillPanels, ItemsARecipeNeedsAreAskedForAsTheRecipesSpell) {
    Enter(WorldServerConfig());
    g_itemDBCache.Clear();
    const uint64_t query = 0xB000000000000000ull | uint32_t(kBelt);
    OpenTrainer(kTrainer, 2, {kBeltRecipe});
    Run("Log(Count(GetTrainerServiceItemStats(2)))");
    CGClassTrainer::SetTrainer(0, 0);
    Spell_C_CastSpell(kOpenStitchery, nullptr, 0);
    ASSERT_TRUE(Until("TRADE_SKILL_SHOW"));
    Run("Log(GetTradeSkillReagentInfo(1, 1))");
    EXPECT_EQ(Take(), (std::vector<std::string>{"TRAINER_SHOW", "0", "TRAINER_CLOSED", "TRADE_SKILL_SHOW", "3 7"}));
    ASSERT_GE(WaitSent({86}, 2).size(), 2u);
    EXPECT_EQ(Sent({86}), (std::vector<Bytes>{Request(86, Le({{kBeltItem, 4}, {query, 8}})),
                                              Request(86, Le({{kScrap, 4}, {query, 8}}))}));
    // The awaited item's arrival rebuilds the list with its group; the
    // reagent's refreshes it again.
    CacheItems();
    Run("Log(GetNumTradeSkills(), GetTradeSkillInfo(1))");
    EXPECT_EQ(Take(), (std::vector<std::string>{"TRADE_SKILL_UPDATE", "TRADE_SKILL_UPDATE", "2 Leather header 0 1"}));
    Leave();
}

// Four recipes of three sub-classes: the groups by item class, then by
// name; within one the easier recipe first, then the higher item level; a
// slot filter hides the headers of groups left empty; a group filtered out
// stays out when the list is rebuilt; a line without recipes shows nothing;
// the selection survives opening the same line again, not another.
TEST_F(SkillPanels, TradeSkillRowsOrderAndFilterByGroupDifficultyAndLevel) {
    constexpr int32_t kCloak = 3002, kGloves = 3003, kBag = 3004, kVest = 3005;
    constexpr uint32_t kOddment = 7312;  // a reagent the hero does not carry
    struct Recipe {
        int32_t spell;
        const char* name;
        uint32_t item;
        int32_t itemClass, subClass, inventoryType, level, high, low;
        std::vector<std::pair<uint32_t, int32_t>> reagents;
    };
    const std::vector<Recipe> recipes = {
        {kCloak, "Reed Cloak", 7302, 4, 1, 16, 10, 100, 0, {{kScrap, 2}}},
        {kGloves, "Marsh Gloves", 7303, 4, 2, 10, 20, 60, 40, {{kScrap, 1}, {kOddment, 1}}},
        {kBag, "Sedge Bag", 7304, 1, 0, 18, 5, 100, 0, {}},
        {kVest, "Bog Vest", 7305, 4, 2, 5, 15, 100, 0, {{kScrap, 3}}},
    };
    std::vector<SpellRec> spells = StagedSpells();
    std::vector<SkillLineAbilityRec> abilities;
    for (int32_t i = 0; i < g_skillLineAbilityDB.GetNumRecords(); ++i) {
        abilities.push_back(*g_skillLineAbilityDB.GetRecordByIndex(i));
    }
    for (const Recipe& r : recipes) {
        SpellRec spell = Spell(r.spell, r.name);
        spell.m_Attributes = 0x20;
        spell.m_Effect[0] = 24;
        spell.m_EffectItemType[0] = int32_t(r.item);
        for (size_t k = 0; k < r.reagents.size(); ++k) {
            spell.m_Reagent[k] = int32_t(r.reagents[k].first);
            spell.m_ReagentCount[k] = r.reagents[k].second;
        }
        spells.push_back(spell);
        SkillLineAbilityRec ability{};
        ability.m_ID = 100 + r.spell;
        ability.m_SkillLine = kStitchery;
        ability.m_Spell = r.spell;
        ability.m_TrivialSkillLineRankHigh = r.high;
        ability.m_TrivialSkillLineRankLow = r.low;
        ability.m_RaceMask = 1;
        ability.m_ClassMask = 1;
        abilities.push_back(ability);
    }
    auto subClass = [](int32_t itemClass, int32_t sub, const char* name) {
        ItemSubClassRec r{};
        r.m_classID = itemClass;
        r.m_subClassID = sub;
        r.m_DisplayName.m_text[0] = name;
        r.m_ListName.m_text[0] = "";
        return r;
    };
    SpellTableDestroy();
    Reload(g_spellDB, spells);
    Reload(g_skillLineAbilityDB, abilities);
    Reload(g_itemSubClassDB, {subClass(4, 2, "Leather"), subClass(4, 1, "Cloth"), subClass(1, 0, "Bag")});
    SpellTableInitialize();
    Enter(WorldServerConfig());
    for (const Recipe& r : recipes) {
        ItemStats_C item{};
        item.m_name[0] = DBCacheDupString(r.name);
        item.m_classID = r.itemClass;
        item.m_subClassID = r.subClass;
        item.m_inventoryType = r.inventoryType;
        item.m_itemLevel = r.level;
        g_itemDBCache.AddItem(std::move(item), int32_t(r.item));
    }
    CGPlayer_C* hero = static_cast<CGPlayer_C*>(OBJECT_PTR(kHero));
    for (const Recipe& r : recipes) {
        hero->AddKnownSpell(r.spell, 0, 1, 0);
    }
    Spell_C_CastSpell(kOpenStitchery, nullptr, 0);
    ASSERT_TRUE(Until("TRADE_SKILL_SHOW"));
    Take();
    // The hero's stitchery is 50: the gloves (40 to 60, middle 50) are easy,
    // the others (75 to 100) optimal; seven scraps make three cloaks, two
    // vests and no gloves, whose other reagent he lacks.
    Run("Log(GetNumTradeSkills()) for i = 1, 8 do Log(GetTradeSkillInfo(i)) end Log(GetTradeSkillInvSlots())");
    EXPECT_EQ(Take(), (std::vector<std::string>{"8", "Bag header 0 1", "Sedge Bag optimal 0", "Cloth header 0 1",
                                                "Reed Cloak optimal 3", "Leather header 0 1", "Bog Vest optimal 2",
                                                "Stitched Belt optimal 2", "Marsh Gloves easy 0",
                                                "CHESTSLOT WAISTSLOT HANDSSLOT BACKSLOT BAGSLOT"}));
    Run("SetTradeSkillInvSlotFilter(4, 1, 1) Log(GetNumTradeSkills(), GetTradeSkillInfo(1)) "
        "SetTradeSkillInvSlotFilter(0) SetTradeSkillSubClassFilter(2, 0) SelectTradeSkill(2)");
    EXPECT_EQ(Take(), (std::vector<std::string>{"TRADE_SKILL_UPDATE", "2 Cloth header 0 1", "TRADE_SKILL_UPDATE",
                                                "TRADE_SKILL_UPDATE"}));
    CGTradeSkillInfo::RefreshList(1);
    Run("Log(GetNumTradeSkills(), GetTradeSkillSubClassFilter(2), GetTradeSkillSelectionIndex())");
    EXPECT_EQ(Take(), (std::vector<std::string>{"TRADE_SKILL_UPDATE", "6 2"}));
    // Closed and opened again, the line keeps its selection; another line,
    // one without recipes, shows nothing and drops it.
    Spell_C_CastSpell(kOpenStitchery, nullptr, 0);
    Spell_C_CastSpell(kOpenStitchery, nullptr, 0);
    Run("Log(GetTradeSkillSelectionIndex())");
    CGTradeSkillInfo::SetSkillLine(kFieldcraft);
    CGTradeSkillInfo::SetSkillLine(kStitchery);
    Run("Log(GetTradeSkillSelectionIndex())");
    EXPECT_EQ(Take(), (std::vector<std::string>{"TRADE_SKILL_CLOSE", "TRADE_SKILL_UPDATE", "TRADE_SKILL_SHOW", "2",
                                                "TRADE_SKILL_UPDATE", "TRADE_SKILL_SHOW", "0"}));
    Leave();
}

// A ring, a trinket and a bag each offer one slot to the filter (the first
// finger, the first trinket, the first bag), and an item worn nowhere
// offers the slot of things not worn; the slots offered gather while the
// same line opens again.
TEST_F(SkillPanels, ARecipesSlotsAreTheOnesItsItemFillsFirst) {
    Enter(WorldServerConfig());
    const std::vector<std::pair<int32_t, const char*>> cases = {
        {11, "FINGER0SLOT"},
        {12, "FINGER0SLOT TRINKETSLOT"},
        {18, "FINGER0SLOT TRINKETSLOT BAGSLOT"},
        {24, "FINGER0SLOT TRINKETSLOT BAGSLOT NONEQUIPSLOT"},
    };
    for (const auto& [type, slots] : cases) {
        ItemStats_C item{};
        item.m_name[0] = DBCacheDupString("Stitched Belt");
        item.m_classID = 4;
        item.m_subClassID = 2;
        item.m_inventoryType = type;
        g_itemDBCache.AddItem(std::move(item), int32_t(kBeltItem));
        Spell_C_CastSpell(kOpenStitchery, nullptr, 0);
        ASSERT_TRUE(Until("TRADE_SKILL_SHOW")) << type;
        Take();
        Run("Log(GetTradeSkillInvSlots())");
        EXPECT_EQ(Take(), std::vector<std::string>{slots}) << type;
        Spell_C_CastSpell(kOpenStitchery, nullptr, 0);
        EXPECT_EQ(Take(), std::vector<std::string>{"TRADE_SKILL_CLOSE"}) << type;
    }
    Leave();
}

// The recipe's item tells its level once it needs a level at all, and the
// level it needs from 2 up, red while the level-10 hero is below it.
TEST_F(SkillPanels, TheRequiredLevelLineFollowsTheItemsLevel) {
    Enter(WorldServerConfig());
    Run("ITEM_LEVEL = 'Item Level %d' ITEM_MIN_LEVEL = 'Requires Level %d'");
    const std::vector<std::pair<int32_t, const char*>> cases = {
        {0, "INVTYPE_WAIST Leather"},
        {1, "INVTYPE_WAIST Leather Item Level 12"},
        {2, "INVTYPE_WAIST Leather Item Level 12 Requires Level 2"},
        {10, "INVTYPE_WAIST Leather Item Level 12 Requires Level 10"},
        {11, "INVTYPE_WAIST Leather Item Level 12 |cffff2020Requires Level 11|r"},
    };
    for (const auto& [level, stats] : cases) {
        ItemStats_C item{};
        item.m_name[0] = DBCacheDupString("Stitched Belt");
        item.m_classID = 4;
        item.m_subClassID = 2;
        item.m_inventoryType = 6;
        item.m_itemLevel = 12;
        item.m_requiredLevel = level;
        g_itemDBCache.AddItem(std::move(item), int32_t(kBeltItem));
        Spell_C_CastSpell(kOpenStitchery, nullptr, 0);
        ASSERT_TRUE(Until("TRADE_SKILL_SHOW")) << level;
        Take();
        Run("Log(GetTradeSkillItemStats(2))");
        EXPECT_EQ(Take(), std::vector<std::string>{stats}) << level;
        Spell_C_CastSpell(kOpenStitchery, nullptr, 0);
        Take();
    }
    Leave();
}

TEST_F(SkillPanels, CraftsByTheKindItsSpellOpens) {
    Enter(WorldServerConfig());
    // The teaching spells fall in two skill lines: one header each, by name.
    Spell_C_CastSpell(kBeastTraining, nullptr, 0);
    ASSERT_TRUE(Until("CRAFT_SHOW"));
    Run("Log(GetCraftName(), GetCraftButtonToken(), GetNumCrafts()) Log(GetCraftInfo(1)) Log(GetCraftInfo(2))"
        "Log(GetCraftInfo(3)) Log(GetCraftIcon(2), GetCraftSkillLine(2)) CollapseCraftSkillLine(1)"
        "Log(GetNumCrafts(), GetCraftInfo(2)) ExpandCraftSkillLine(0) SelectCraft(4) Log(GetCraftSelectionIndex())"
        "DoCraft(4)");
    Run("CollapseCraftSkillLine(2)");
    // Descriptions go through the spell text parser: its own, else the one of
    // the spell it teaches; a header has none.
    Run("Log(GetCraftDescription(2)) Log(GetCraftDescription(4)) Log(Count(GetCraftDescription(1)))");
    EXPECT_EQ(Take(), (std::vector<std::string>{"CRAFT_UPDATE", "CRAFT_SHOW", "Beast Training TRAIN 4",
                                                "Fieldcraft header 0 1", "Growl Rank 1 none 0",
                                                "Stitchery header 0 1", "Interface\\Icons\\Guard Fieldcraft",
                                                "CRAFT_UPDATE", "3 Stitchery header 0 1", "CRAFT_UPDATE", "4",
                                                "script error Bad skill line in CollapseCraftSkillLine",
                                                "Calls the foe to him for 6 sec.", "Calls the foe to him for 6 sec.",
                                                "1"}));
    const std::vector<Bytes> casts = WaitSent({300}, 1);
    ASSERT_EQ(casts.size(), 1u);
    const Bytes head = Request(300, Le({{kDash, 4}}));
    EXPECT_TRUE(std::equal(head.begin(), head.end(), casts[0].begin()));
    Spell_C_CastSpell(kBeastTraining, nullptr, 0);
    EXPECT_EQ(Take(), std::vector<std::string>{"CRAFT_CLOSE"});
    Leave();
}

TEST_F(SkillPanels, PlansSkillUpsWithinThePointsAndSendsTheVisibleOnes) {
    Enter(WorldServerConfig());
    // Two ranks at 2 points fit in 5; a third does not.
    Run("Log(GetNumSkillLines()) Log(GetSkillLineInfo(1)) Log(GetSkillLineInfo(2))"
        "AddSkillUp(2) AddSkillUp(2) AddSkillUp(2) Log(GetAdjustedSkillPoints(), GetSkillLineInfo(2))"
        "RemoveSkillUp(2) Log(GetAdjustedSkillPoints()) AcceptSkillUps() Log(GetAdjustedSkillPoints())"
        "SetSelectedSkill(2) CollapseSkillHeader(1) Log(GetNumSkillLines(), GetSelectedSkill())"
        "ExpandSkillHeader(0) AbandonSkill(2) AbandonSkill(9)");
    EXPECT_EQ(Take(), (std::vector<std::string>{
                          "2", "Professions 1 1 0 0 0 0 0 0", "Stitchery 50 0 0 75 2 0 1 Needle and thread.",
                          "SKILL_LINES_CHANGED", "SKILL_LINES_CHANGED",
                          "1 Stitchery 50 2 0 75 2 0 1 Needle and thread.", "SKILL_LINES_CHANGED", "3", "5",
                          "SKILL_LINES_CHANGED", "1 0", "SKILL_LINES_CHANGED"}));
    ASSERT_GE(WaitSent({512, 542}, 2).size(), 2u);
    EXPECT_EQ(Sent({512, 542}), (std::vector<Bytes>{Request(542, Le({{1, 4}, {kStitchery, 4}, {1, 4}})),
                                                    Request(512, Le({{kStitchery, 4}}))}));
    Leave();
}

// A plan accepted while one of its skills' category is collapsed sends only
// the skill-ups of the rows still shown; the hidden one's are dropped with
// the rest of the plan.
TEST_F(SkillPanels, AcceptingSendsOnlyTheSkillUpsOfShownCategories) {
    // Fieldcraft in a category of its own, after the professions.
    auto line = [](int32_t id, int32_t category, const char* name, const char* description) {
        SkillLineRec r{};
        r.m_ID = id;
        r.m_CategoryID = category;
        r.m_SkillCostsID = 5;
        r.m_DisplayName.m_text[0] = name;
        r.m_Description.m_text[0] = description;
        return r;
    };
    Reload(g_skillLineDB,
           {line(kStitchery, 9, "Stitchery", "Needle and thread."), line(kFieldcraft, 10, "Fieldcraft", "")});
    auto category = [](int32_t id, const char* name, int32_t order) {
        SkillLineCategoryRec r{};
        r.m_ID = id;
        r.m_DisplayName.m_text[0] = name;
        r.m_SortIndex = order;
        return r;
    };
    Reload(g_skillLineCategoryDB, {category(9, "Professions", 1), category(10, "Weapons", 2)});
    // The hero learns fieldcraft (rank 10 of 20) once in the world.
    objwrite::UpdateWriter learn;
    learn.Values(4, kHero, {{"PLAYER_SKILL_INFO_1_1", uint32_t(kFieldcraft), 3},
                            {"PLAYER_SKILL_INFO_1_1", 10u | (20u << 16), 4}});
    WorldServerConfig wc;
    wc.replies[9100] = {ServerMsg(169, learn.Update())};
    Enter(std::move(wc));
    CDataStore ask;
    ask.Put(uint32_t(9100));
    ask.Finalize();
    ClientServices_Send(&ask);
    ASSERT_TRUE(Until("SKILL_LINES_CHANGED"));
    Take();
    // One rank of each skill (2 points each of 5), then the second category
    // collapsed before the plan is accepted.
    Run("Log(GetSkillLineInfo(2)) Log(GetSkillLineInfo(4)) AddSkillUp(2) AddSkillUp(4) CollapseSkillHeader(3) "
        "Log(GetNumSkillLines(), GetAdjustedSkillPoints()) AcceptSkillUps() ExpandSkillHeader(0) "
        "Log(GetAdjustedSkillPoints(), GetSkillLineInfo(4))");
    EXPECT_EQ(Take(), (std::vector<std::string>{"Stitchery 50 0 0 75 2 0 1 Needle and thread.",
                                                "Fieldcraft 10 0 0 20 2 0 1 ", "SKILL_LINES_CHANGED",
                                                "SKILL_LINES_CHANGED", "SKILL_LINES_CHANGED", "3 1",
                                                "SKILL_LINES_CHANGED", "5 Fieldcraft 10 0 0 20 2 0 1 "}));
    ASSERT_GE(WaitSent({542}, 1).size(), 1u);
    EXPECT_EQ(Sent({542}), (std::vector<Bytes>{Request(542, Le({{1, 4}, {kStitchery, 4}, {1, 4}}))}));
    Leave();
}

// The skill list by each skill's race and class record: one listed at rank
// 0 by its flag sorts after the learned ones, one at rank 0 waits for its
// minimum level, one is never listed; the next step costs what its tier
// says and only when the record lets it be bought; a plan stops at the
// maximum, gives back the cost of its last rank and is dropped when the
// skills change.
TEST_F(SkillPanels, ListsAndPlansSkillsByTheirRaceAndClassRecords) {
    constexpr int32_t kAngling = 170, kBeekeeping = 171, kCartography = 172, kDowsing = 173;
    auto line = [](int32_t id, const char* name, const char* description) {
        SkillLineRec r{};
        r.m_ID = id;
        r.m_CategoryID = 9;
        r.m_SkillCostsID = 5;
        r.m_DisplayName.m_text[0] = name;
        r.m_Description.m_text[0] = description;
        return r;
    };
    Reload(g_skillLineDB, {line(kStitchery, "Stitchery", "Needle and thread."), line(kFieldcraft, "Fieldcraft", ""),
                           line(kAngling, "Angling", ""), line(kBeekeeping, "Beekeeping", ""),
                           line(kCartography, "Cartography", ""), line(kDowsing, "Dowsing", "")});
    // Fields: id, skill, race mask, class mask, flags, minimum level, tier, cost index.
    Reload(g_skillRaceClassInfoDB, {SkillRaceClassInfoRec{1, kStitchery, 0, 0, 0x4, 0, 1, 0},
                                    SkillRaceClassInfoRec{2, kFieldcraft, 0, 0, 0, 0, 0, 0},
                                    SkillRaceClassInfoRec{3, kAngling, 0, 0, 0x1 | 0x8, 0, 2, 0},
                                    SkillRaceClassInfoRec{4, kBeekeeping, 0, 0, 0x4, 12, 1, 0},
                                    SkillRaceClassInfoRec{5, kCartography, 0, 0, 0x2, 0, 0, 0},
                                    SkillRaceClassInfoRec{6, kDowsing, 0, 0, 0x4, 10, 1, 0}});
    SkillTiersRec tier1{}, tier2{};
    tier1.m_ID = 1;
    tier1.m_Cost[0] = 3;
    tier1.m_Cost[2] = 4;
    tier2.m_ID = 2;
    tier2.m_Cost[0] = 9;
    Reload(g_skillTiersDB, {tier1, tier2});
    // Every rank costs 2 points but rank 52, which costs 3.
    std::vector<SkillCostsDataRec> costs;
    for (int32_t r = 1; r <= 80; ++r) {
        costs.push_back(SkillCostsDataRec{r, 5, {r == 52 ? 3 : 2, 2, 2}});
    }
    Reload(g_skillCostsDataDB, costs);
    SpellTableDestroy();
    SpellTableInitialize();
    // The hero (level 10) gets four more skills once in the world.
    objwrite::UpdateWriter learn;
    learn.Values(4, kHero, {{"PLAYER_SKILL_INFO_1_1", uint32_t(kAngling), 3},
                            {"PLAYER_SKILL_INFO_1_1", uint32_t(kBeekeeping), 6},
                            {"PLAYER_SKILL_INFO_1_1", uint32_t(kCartography), 9},
                            {"PLAYER_SKILL_INFO_1_1", 5u | (10u << 16), 10},
                            {"PLAYER_SKILL_INFO_1_1", uint32_t(kDowsing), 12}});
    WorldServerConfig wc;
    wc.replies[9100] = {ServerMsg(169, learn.Update())};
    Enter(std::move(wc));
    Run("AddSkillUp(2) Log(GetAdjustedSkillPoints())");
    EXPECT_EQ(Take(), (std::vector<std::string>{"SKILL_LINES_CHANGED", "3"}));
    CDataStore ask;
    ask.Put(uint32_t(9100));
    ask.Finalize();
    ClientServices_Send(&ask);
    ASSERT_TRUE(Until("SKILL_LINES_CHANGED"));
    Take();
    Run("Log(GetNumSkillLines(), GetAdjustedSkillPoints()) for i = 1, 4 do Log(GetSkillLineInfo(i)) end "
        "AddSkillUp(4) Log(GetAdjustedSkillPoints()) AddSkillUp(2) AddSkillUp(2) AddSkillUp(2) RemoveSkillUp(2) "
        "Log(GetAdjustedSkillPoints()) BuySkillTier(3) BuySkillTier(4) CancelSkillUps()");
    EXPECT_EQ(Take(), (std::vector<std::string>{"4 5", "Professions 1 1 0 0 0 0 0 0",
                                                "Stitchery 50 0 0 75 2 0 1 Needle and thread.",
                                                "Angling 0 0 0 0 9 2 0 1 ", "Dowsing 0 0 0 0 3 2 10 1 ", "5",
                                                "SKILL_LINES_CHANGED", "SKILL_LINES_CHANGED", "SKILL_LINES_CHANGED",
                                                "3", "SKILL_LINES_CHANGED"}));
    ASSERT_GE(WaitSent({541}, 1).size(), 1u);
    EXPECT_EQ(Sent({541}), (std::vector<Bytes>{Request(541, Le({{kDowsing, 4}}))}));
    Leave();
    Reload(g_skillTiersDB, {});
}

// A craft whose spells all fall in one skill line lists them without a
// header row.
TEST_F(SkillPanels, ACraftOfOneSkillLineHasNoHeader) {
    // The dash is fieldcraft's too, as the growl is.
    std::vector<SkillLineAbilityRec> abilities;
    for (int32_t i = 0; i < g_skillLineAbilityDB.GetNumRecords(); ++i) {
        SkillLineAbilityRec row = *g_skillLineAbilityDB.GetRecordByIndex(i);
        if (row.m_Spell == kDash) {
            row.m_SkillLine = kFieldcraft;
        }
        abilities.push_back(row);
    }
    SpellTableDestroy();
    Reload(g_skillLineAbilityDB, abilities);
    SpellTableInitialize();
    Enter(WorldServerConfig());
    Spell_C_CastSpell(kBeastTraining, nullptr, 0);
    ASSERT_TRUE(Until("CRAFT_SHOW"));
    Run("Log(GetNumCrafts()) Log(GetCraftInfo(1)) Log(GetCraftInfo(2)) Log(Count(GetCraftInfo(3)))");
    Run("CollapseCraftSkillLine(1)");
    Run("CollapseCraftSkillLine(0) Log(GetNumCrafts())");
    EXPECT_EQ(Take(), (std::vector<std::string>{"CRAFT_UPDATE", "CRAFT_SHOW", "2", "Growl Rank 1 none 0",
                                                "Dash Rank 2 none 0", "4",
                                                "script error Bad skill line in CollapseCraftSkillLine",
                                                "CRAFT_UPDATE", "2"}));
    Spell_C_CastSpell(kBeastTraining, nullptr, 0);
    Leave();
}

// A craft spell whose first teaching effect teaches what its target knows
// is "used", and sorts after the others; one aimed at the pet asks the pet,
// and with no pet summoned it is not used, whatever the player knows.
TEST_F(SkillPanels, ACraftAlreadyTaughtIsUsedAndSortsLast) {
    std::vector<SpellRec> spells = StagedSpells();
    for (SpellRec& spell : spells) {
        if (spell.m_ID == kGrowl || spell.m_ID == kDash) {
            const uint32_t e = spell.m_ID == kGrowl ? 1 : 2;
            spell.m_Effect[e] = 36;
            spell.m_EffectTriggerSpell[e] = kBelt;
            spell.m_ImplicitTargetA[e] = spell.m_ID == kGrowl ? 5 : 1;
        }
    }
    std::vector<SkillLineAbilityRec> abilities;
    for (int32_t i = 0; i < g_skillLineAbilityDB.GetNumRecords(); ++i) {
        SkillLineAbilityRec row = *g_skillLineAbilityDB.GetRecordByIndex(i);
        if (row.m_Spell == kDash) {
            row.m_SkillLine = kFieldcraft;
        }
        abilities.push_back(row);
    }
    SpellTableDestroy();
    Reload(g_spellDB, spells);
    Reload(g_skillLineAbilityDB, abilities);
    SpellTableInitialize();
    Enter(WorldServerConfig());
    Spell_C_CastSpell(kBeastTraining, nullptr, 0);
    ASSERT_TRUE(Until("CRAFT_SHOW"));
    Run("Log(GetNumCrafts()) Log(GetCraftInfo(1)) Log(GetCraftInfo(2))");
    EXPECT_EQ(Take(), (std::vector<std::string>{"CRAFT_UPDATE", "CRAFT_SHOW", "2", "Growl Rank 1 none 0",
                                                "Dash Rank 2 used 0"}));
    Spell_C_CastSpell(kBeastTraining, nullptr, 0);
    Leave();
}

// The group masks are 32 bits wide: a 33rd skill line is never shown, and
// filtering or expanding it changes nothing.
TEST_F(SkillPanels, ATrainersThirtyThirdSkillLineStaysHidden) {
    constexpr uint32_t kLines = 33;
    std::vector<SpellRec> spells;
    std::vector<SkillLineRec> lines;
    std::vector<SkillLineAbilityRec> abilities;
    std::vector<SkillRaceClassInfoRec> infos;
    static std::vector<std::string> names;
    names.clear();
    for (uint32_t i = 0; i < kLines; ++i) {
        names.push_back("Line " + std::to_string(10 + i));
    }
    for (uint32_t i = 0; i < kLines; ++i) {
        SpellRec service = Spell(int32_t(5000 + i), names[i].c_str());
        service.m_Effect[0] = 36;
        service.m_EffectTriggerSpell[0] = int32_t(6000 + i);
        spells.push_back(service);
        spells.push_back(Spell(int32_t(6000 + i), names[i].c_str()));
        SkillLineRec line{};
        line.m_ID = int32_t(400 + i);
        line.m_CategoryID = 9;
        line.m_DisplayName.m_text[0] = names[i].c_str();
        line.m_Description.m_text[0] = "";
        lines.push_back(line);
        SkillLineAbilityRec ability{};
        ability.m_ID = int32_t(100 + i);
        ability.m_SkillLine = line.m_ID;
        ability.m_Spell = int32_t(6000 + i);
        abilities.push_back(ability);
        infos.push_back(SkillRaceClassInfoRec{int32_t(10 + i), line.m_ID, 0, 0, 0, 0, 0, 0});
    }
    SpellTableDestroy();
    Reload(g_spellDB, spells);
    Reload(g_skillLineDB, lines);
    Reload(g_skillLineAbilityDB, abilities);
    Reload(g_skillRaceClassInfoDB, infos);
    SpellTableInitialize();
    Enter(WorldServerConfig());
    std::vector<int32_t> ids, zeros(kLines, 0);
    std::vector<uint32_t> money(kLines, 10), none(kLines, 0);
    std::vector<uint8_t> levels(kLines, 1), statuses(kLines, 0);
    for (uint32_t i = 0; i < kLines; ++i) {
        ids.push_back(int32_t(5000 + i));
    }
    CGClassTrainer::SetTrainer(kTrainer, 0);
    CGClassTrainer::AddServices(kLines, ids.data(), money.data(), zeros.data(), zeros.data(), levels.data(),
                                none.data(), none.data(), none.data(), zeros.data(), zeros.data(), zeros.data(),
                                statuses.data(), "");
    Run("Log(GetNumTrainerServices(), GetTrainerServiceInfo(63)) Log(GetTrainerServiceInfo(64))"
        "SetTrainerSkillLineFilter(33, 1) ExpandTrainerSkillLine(0) Log(GetNumTrainerServices())"
        "Log(GetTrainerSkillLineFilter(33), GetTrainerSkillLineFilter(32))"
        "SetTrainerSkillLineFilter(33, 1, 1) Log(GetNumTrainerServices())");
    EXPECT_EQ(Take(), (std::vector<std::string>{"TRAINER_SHOW", "64 Line 41  header 1", "Line 41  available 1",
                                                "TRAINER_UPDATE", "TRAINER_UPDATE", "64", "1",
                                                "TRAINER_UPDATE", "0"}));
    Leave();
}

// One server message (or none), the script run after it, the log it
// leaves and the requests it makes.
struct MessageCase {
    const char* name;
    Bytes message;
    const char* script;
    std::vector<std::string> log;
    std::vector<Bytes> sent;
};

Bytes Factions() {
    Bytes b = Le({{64, 4}});
    for (uint32_t slot = 0; slot < 64; ++slot) {
        Append(b, Le({{slot == 3 ? 1u : 0u, 1}, {slot == 3 ? 299u : 0u, 4}}));
    }
    return ServerMsg(288, b);
}

Bytes DuelWinner(uint8_t retreat) {
    Bytes b = {retreat};
    AppendText(b, "Tamsin");
    AppendText(b, "Rook");
    return ServerMsg(361, b);
}

TEST_F(SkillPanels, ServerMessagesDriveReputationDuelsAndBattlefields) {
    constexpr uint32_t kMarker = 633;
    constexpr uint64_t kArbiter = 0xF130000000003130ull;
    const std::vector<MessageCase> cases = {
        {"the faction table: one slot shown, at 299 of level 3",
         {},
         "Log(GetNumFactions(), GetFactionInfo(1))",
         {"1 Marsh Wardens 3 0.99666666666667 1"},
         {}},
        {"a drop to level 1 shows the slot at war; a rise to 300 is level 4 at 0",
         ServerMsg(290, Le({{2, 4}, {5, 4}, {uint32_t(-450), 4}, {3, 4}, {300, 4}})),
         "Log(GetNumFactions()) Log(GetFactionInfo(1)) Log(GetFactionInfo(2)) FactionToggleAtWar(1) "
         "FactionToggleAtWar(2) Log(GetFactionInfo(2))",
         // Only the first pair writes the combat log (whose texts this
         // interface lacks: the key stands for its text).
         {"chat 27 FACTION_STANDING_DECREASED", "QUEST_LOG_UPDATE",
          "UPDATE_FACTION", "2", "Bog Lords 1 0.5 1", "Marsh Wardens 4 0 1",
          "Marsh Wardens 4 0 1 1"},
         {Request(291, Le({{3, 4}, {1, 1}}))}},
        {"a faction shown joins the list by name",
         ServerMsg(289, Le({{8, 4}})),
         "Log(GetNumFactions(), GetFactionInfo(1))",
         {"UPDATE_FACTION", "3 amber Court 3 0.33333333333333 1"},
         {}},
        {"slots above 63 are dropped", ServerMsg(289, Le({{64, 4}})), "Log(GetNumFactions())", {"3"}, {}},
        {"a standing for a slot above 63 changes nothing but the event",
         ServerMsg(290, Le({{1, 4}, {99, 4}, {5, 4}})),
         "Log(GetNumFactions(), GetFactionInfo(3))",
         {"UPDATE_FACTION", "3 Marsh Wardens 4 0 1 1"},
         {}},
        {"a standings count past the message reads what it holds",
         ServerMsg(290, Le({{1000000, 4}, {8, 4}, {20, 4}})),
         "Log(GetFactionInfo(1))",
         {"chat 27 FACTION_STANDING_INCREASED", "UPDATE_FACTION",
          "amber Court 3 0.4 1"},
         {}},
        {"a new faction table replaces the list", Factions(), "Log(GetNumFactions(), GetFactionInfo(1))",
         {"1 Marsh Wardens 3 0.99666666666667 1"}, {}},
        {"a duel request is answered by the script",
         ServerMsg(357, Le({{kArbiter, 8}, {kRival, 8}})),
         "AcceptDuel()",
         {"DUEL_REQUESTED Unknown Being"},
         {Request(362, Le({{kArbiter, 8}}))}},
        {"the bounds warnings", ServerMsg(358), "", {"DUEL_OUTOFBOUNDS"}, {}},
        {"the bounds warnings end", ServerMsg(359), "", {"DUEL_INBOUNDS"}, {}},
        {"a duel cancelled", ServerMsg(360, {0}), "", {"error 299", "DUEL_FINISHED"}, {}},
        {"a duel complete while none is known does nothing", ServerMsg(360, {1}), "", {}, {}},
        {"a duel request from an ignored player is declined unseen",
         ServerMsg(357, Le({{kArbiter, 8}, {kShunned, 8}})), "", {}, {Request(363, Le({{kArbiter, 8}}))}},
        {"the declined request leaves no duel to finish", ServerMsg(360, {0}), "", {}, {}},
        {"the player's own request is accepted at once", ServerMsg(357, Le({{kArbiter, 8}, {kHero, 8}})), "",
         {"error 298"}, {Request(362, Le({{kArbiter, 8}}))}},
        {"the winner's line goes to chat through the checked format", DuelWinner(1), "", {"chat 9 Rook fled from Tamsin "},
         {}},
        {"a battle master's list opens the window",
         ServerMsg(571, Le({{kMaster, 8}, {2, 4}, {30, 4}, {7, 4}, {1, 1}, {31, 4}, {8, 4}, {0, 1}})),
         "Log(GetNumBattlefields()) SetSelectedBattlefield(2) Log(GetSelectedBattlefield()) JoinBattlefield(2) "
         "JoinBattlefield(3) Log(GetBattlefieldInfo(1)) Log(GetBattlefieldInfo(2)) Log(Count(GetBattlefieldInfo(3))) "
         "SetSelectedBattlefield(3) Log(GetSelectedBattlefield()) SetSelectedBattlefield(2)",
         // Each entry reads its map's record with the player's side's
         // description; the eighth answer is the entry's flag.
         {"BATTLEFIELDS_SHOW", "2", "2", "Sedge Flats Hold the flats. 10 11 12 0.5 1.25 1",
          "Ember Gulch Guard the gulch. 20 21 22 0.5 1.25", "0", "0"},
         {Request(572, Le({{kMaster, 8}, {8, 4}}))}},
        {"a new list keeps the selected map where it now stands",
         ServerMsg(571, Le({{kMaster, 8}, {1, 4}, {31, 4}, {9, 4}, {0, 1}})),
         "Log(GetSelectedBattlefield())",
         {"BATTLEFIELDS_CLOSED", "BATTLEFIELDS_SHOW", "1"},
         {}},
        {"a list for no master closes the window and replaces the list",
         ServerMsg(571, Le({{0, 8}, {0, 4}})),
         "Log(GetNumBattlefields(), GetSelectedBattlefield())",
         {"BATTLEFIELDS_CLOSED", "BATTLEFIELDS_SHOW", "0 0"},
         {}},
        {"a list that claims more entries than it holds is dropped",
         ServerMsg(571, Le({{kMaster, 8}, {0x7FFFFFFF, 4}, {31, 4}, {9, 4}, {0, 1}})),
         "Log(GetNumBattlefields())",
         {"0"},
         {}},
        {"a battlefield won is announced", ServerMsg(573), "", {"message PvP Won!"}, {}},
        {"a battlefield lost is announced", ServerMsg(574), "", {"message PvP Lost!"}, {}},
    };
    WorldServerConfig wc;
    for (uint32_t i = 0; i < cases.size(); ++i) {
        if (!cases[i].message.empty()) {
            wc.replies[9000 + i] = {cases[i].message};
        }
    }
    // The faction table comes with the world; a marker message after each
    // case's message tells that the client has handled it.
    wc.replies[9998] = {ServerMsg(kMarker)};
    m_beforeWorld = {Factions()};
    Enter(std::move(wc));
    GAMEUIIMPORTS imports = GameUIImports();
    imports.addChatMessage = [](const char* text, uint32_t type, uint64_t, uint32_t, const char*) {
        Log().push_back("chat " + std::to_string(type) + " " + text);
    };
    imports.isIgnored = [](uint64_t guid) { return guid == kShunned; };
    GameUISetImports(&imports);
    Run("function message(text) Log('message ' .. text) end");
    static int s_markers = 0;
    s_markers = 0;
    // The marker borrows the id of a log message our server never sends.
    ClientServices_ClearMessageHandler(kMarker);
    ClientServices_SetMessageHandler(
        kMarker,
        [](void*, uint32_t, uint32_t, CDataStore*) {
            ++s_markers;
            return 1;
        },
        nullptr);
    const std::set<uint32_t> requests = {291, 362, 363, 572};
    size_t sent = 0;
    for (uint32_t i = 0; i < cases.size(); ++i) {
        const MessageCase& c = cases[i];
        for (uint32_t id : {9000 + i, 9998u}) {
            CDataStore ask;
            ask.Put(id);
            ask.Finalize();
            ClientServices_Send(&ask);
        }
        ASSERT_TRUE(Pump([&] { return s_markers > int(i); })) << c.name;
        Run(c.script);
        EXPECT_EQ(Take(), c.log) << c.name;
        sent += c.sent.size();
        const std::vector<Bytes> got = WaitSent(requests, sent);
        EXPECT_EQ(std::vector<Bytes>(got.end() - std::min(got.size(), c.sent.size()), got.end()), c.sent) << c.name;
    }
    EXPECT_EQ(Sent(requests).size(), sent);
    // The battle master's window closed with the list for no master.
    EXPECT_EQ(PanelsInteractTarget(), 0u);
    ClientServices_ClearMessageHandler(kMarker);
    ClientServices_SetMessageHandler(kMarker, OnSpellDispelLog, nullptr);
    Leave();
}

}  // namespace

namespace {

// A script number that names no row (NaN, far beyond any list, 2^31) is no
// row to every panel function that takes one, and 0 or -1 keeps its own
// meaning (every group, the active pet): each call answers or raises its
// error, and none reads outside its list.
TEST_F(SkillPanels, NumbersThatNameNoRowReadNothing) {
    Enter(WorldServerConfig());
    // Each call with what the log holds after it (its events, then the count
    // of its results; "!" its error) for a number that names no row, and for
    // 0 and -1, which mean every group or the active pet.
    struct Row {
        const char* call;
        const char* none;
        const char* belowOne;
    };
    static const Row kRows[] = {
        {"CollapseSkillHeader(%s)", "0", "SKILL_LINES_CHANGED|0"},
        {"ExpandSkillHeader(%s)", "0", "SKILL_LINES_CHANGED|0"},
        {"CollapseTrainerSkillLine(%s)", "!Bad skill line in CollapseTrainerSkillLine", "TRAINER_UPDATE|0"},
        {"ExpandTrainerSkillLine(%s)", "!Bad skill line in ExpandTrainerSkillLine", "TRAINER_UPDATE|0"},
        {"BuyTrainerService(%s)", "0", "0"},
        {"GetTrainerSkillLineFilter(%s)", "!Bad skill line in GetTrainerSkillLineFilter", "1"},
        {"SetTrainerSkillLineFilter(%s, 1)", "!Bad skill line in SetTrainerSkillLineFilter", "TRAINER_UPDATE|0"},
        {"CollapseTradeSkillSubClass(%s)", "!Bad sub class in CollapseTradeSkillSubClass", "TRADE_SKILL_UPDATE|0"},
        {"ExpandTradeSkillSubClass(%s)", "!Bad skill line in ExpandTradeSkillSubClass", "TRADE_SKILL_UPDATE|0"},
        {"GetTradeSkillSubClassFilter(%s)", "!Bad sub class in GetTradeSkillSubClassFilter", "1"},
        {"SetTradeSkillSubClassFilter(%s, 1)", "!Bad sub class in SetTradeSkillSubClassFilter", "TRADE_SKILL_UPDATE|0"},
        {"CollapseCraftSkillLine(%s)", "!Bad skill line in CollapseCraftSkillLine", "CRAFT_UPDATE|0"},
        {"ExpandCraftSkillLine(%s)", "!Bad skill line in ExpandCraftSkillLine", "CRAFT_UPDATE|0"},
        {"GetStablePetInfo(%s)", "5", "5"},
        {"GetStablePetFoodTypes(%s)", "0", "0"},
        {"ClickStablePet(%s)", "0", "0"},
        {"PickupStablePet(%s)", "0", "0"},
        {"UnstablePet(%s)", "0", "0"},
        {"GetQuestLogItemLink(\"reward\", %s)", "1", "1"},
    };
    for (const char* value : {"0/0", "1e10", "1e300", "2^31", "0", "-1"}) {
        for (const Row& row : kRows) {
            char call[128];
            std::snprintf(call, sizeof call, row.call, value);
            SCOPED_TRACE(call);
            Run(("Log(Count(" + std::string(call) + "))").c_str());
            const std::string v = value;
            std::string answer = v == "0" || v == "-1" ? row.belowOne : row.none;
            std::vector<std::string> expected;
            for (size_t at = 0; at != std::string::npos;) {
                const size_t bar = answer.find('|', at);
                std::string line = answer.substr(at, bar == std::string::npos ? bar : bar - at);
                expected.push_back(line[0] == '!' ? "script error " + line.substr(1) : line);
                at = bar == std::string::npos ? bar : bar + 1;
            }
            EXPECT_EQ(Take(), expected);
        }
    }
    Leave();
}

// A recipe's difficulty from its ability's thresholds: a lower threshold of
// 0 sits 25 below the upper one, but not below 0; the middle is truncated.
TEST(TradeSkillDifficulty, ThresholdsAndTheirMiddle) {
    struct Case {
        int32_t high, low, rank, difficulty;
    };
    const Case cases[] = {
        {150, 0, 124, 0}, {150, 0, 125, 1}, {150, 0, 136, 1}, {150, 0, 137, 2}, {150, 0, 149, 2},
        {150, 0, 150, 3}, {100, 0, 74, 0},  {100, 0, 80, 1},  {100, 0, 90, 2},  {100, 0, 100, 3},
        {20, 0, 0, 1},    {20, 0, 5, 1},    {20, 0, 9, 1},    {20, 0, 10, 2},   {20, 0, 15, 2},   {20, 0, 20, 3},
        {50, 40, 39, 0},  {50, 40, 40, 1},  {50, 40, 45, 2},  {50, 40, 50, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(panelskills::Difficulty(c.high, c.low, c.rank), c.difficulty)
            << c.high << " " << c.low << " " << c.rank;
    }
}

}  // namespace
