// The unit script functions on a player and a creature of our world server:
// each row's answer as a script sees it, against the units' own fields and
// relations, with a token that names no one and a missing argument.

#include <cstring>
#include <functional>
#include <string>

#include "PanelRoad.h"
#include "db/DbTestUtil.h"
#include "gameui/GameUI.h"
#include "db/DBClient.h"
#include "gameui/party/PartyInfo.h"
#include "gameui/panels/character/Character.h"

using namespace nettest;
using namespace panelroad;
using namespace gameerror;

namespace {

constexpr uint64_t kHero = 0x0000000000002F01ull;
constexpr uint64_t kWolf = 0xF130000000002F10ull;
// The hero's template names no enemy; the wolf's takes the hero's group for
// its enemy. Neither faction keeps a reputation.
constexpr int32_t kHeroTemplate = 9901;
constexpr int32_t kWolfTemplate = 9902;

std::vector<FactionTemplateRec> Templates() {
    FactionTemplateRec hero{};
    hero.m_ID = kHeroTemplate;
    hero.m_Faction = 9911;
    hero.m_FactionGroup = 0x1;
    FactionTemplateRec wolf{};
    wolf.m_ID = kWolfTemplate;
    wolf.m_Faction = 9912;
    wolf.m_FactionGroup = 0x8;
    wolf.m_EnemyGroup = 0x1;
    return {hero, wolf};
}

Bytes World() {
    objwrite::UpdateWriter w;
    objwrite::Movement here, there;
    there.x = 3.0f;
    // Race 2, class 1, sex 1, rage: rage is kept in tenths.
    w.Create(4, kHero, here,
             objwrite::Base(kHero, 25,
                            {{"UNIT_FIELD_HEALTH", 250},
                             {"UNIT_FIELD_MAXHEALTH", 300},
                             {"UNIT_FIELD_LEVEL", 12},
                             {"UNIT_FIELD_BYTES_0", 0x01010102},
                             {"UNIT_FIELD_POWER2", 1000},
                             {"UNIT_FIELD_MAXPOWER2", 1000},
                             {"UNIT_FIELD_FLAGS", 0x08000008},
                             {"UNIT_FIELD_FACTIONTEMPLATE", uint32_t(kHeroTemplate)},
                             {"UNIT_FIELD_AURA", 102, 0},
                             {"UNIT_FIELD_AURA", 103, 1},
                             {"UNIT_FIELD_AURA", 101, 2},
                             {"UNIT_FIELD_AURAFLAGS", 0x291},
                             {"UNIT_FIELD_RESISTANCES", 30, 6},
                             {"PLAYER_FIELD_RESISTANCEBUFFMODSPOSITIVE", 5, 6},
                             {"PLAYER_BYTES_2", 0x21},    // resting, and the party leader
                             {"PLAYER_BYTES_3", 0x6400},  // fully drunk
                             {"PLAYER_XP", 1234},
                             {"PLAYER_FIELD_COINAGE", 98765}}),
             1);
    // Happiness is kept in thousandths; the wolf feigns death and is tapped
    // by the player.
    w.Create(3, kWolf, there,
             objwrite::Base(kWolf, 9,
                            {{"UNIT_FIELD_HEALTH", 40},
                             {"UNIT_FIELD_MAXHEALTH", 60},
                             {"UNIT_FIELD_LEVEL", 20},
                             {"UNIT_FIELD_BYTES_0", 0x04000000},
                             {"UNIT_FIELD_POWER5", 250000},
                             {"UNIT_FIELD_MAXPOWER5", 999999},
                             {"UNIT_FIELD_FLAGS", 0x4040},
                             {"UNIT_FIELD_FACTIONTEMPLATE", uint32_t(kWolfTemplate)},
                             {"UNIT_DYNAMIC_FLAGS", 0xC},
                             {"UNIT_FIELD_BASEATTACKTIME", 2500},
                             {"UNIT_FIELD_AURA", 104, 32},
                             {"UNIT_FIELD_AURAFLAGS", 0x4, 4},
                             {"UNIT_FIELD_STAT0", uint32_t(-3), 4}}));
    return ServerMsg(169, w.Update());
}

class UnitFunctions : public PanelRoad {
protected:
    void SetUp() override {
        PanelRoad::SetUp();
        for (int32_t i = 0; i < g_factionTemplateDB.GetNumRecords(); ++i) {
            m_templates.push_back(*g_factionTemplateDB.GetRecordByIndex(i));
        }
        std::vector<FactionTemplateRec> templates = m_templates;
        for (const FactionTemplateRec& row : Templates()) {
            templates.push_back(row);
        }
        Reload(g_factionTemplateDB, templates);
        WorldServerConfig wc;
        wc.characters = {{kHero, "Tamsin", 12}};
        wc.replies[61] = {World()};
        Connect(std::move(wc));
        // Spell 102 is only flagged as present, 103 is hidden: neither shows.
        std::vector<SpellRec> spells;
        for (int32_t id : {101, 102, 103, 104}) {
            SpellRec spell{};
            spell.m_ID = id;
            spell.m_SpellIconID = id;
            spell.m_Attributes = id == 103 ? 0x80 : 0;
            spells.push_back(spell);
        }
        Reload(g_spellDB, spells);
        Reload(g_spellIconDB, {SpellIconRec{101, "Icons\\Shield"}, SpellIconRec{102, "Icons\\Mark"},
                               SpellIconRec{103, "Icons\\Hidden"}, SpellIconRec{104, "Icons\\Bleed"}});
        StartInterface();
        StartGame();
        ClientServices_CharacterLogin(kHero, 0, nullptr);
        ASSERT_TRUE(Pump([] { return OBJECT_PTR(kHero) != nullptr && OBJECT_PTR(kWolf) != nullptr; }));
        CGGameUI::SetInteractTarget(kWolf, 30.0f);
        Run("function J(...) local s = '' for i = 1, arg.n do s = s .. (i > 1 and ',' or '') .. tostring(arg[i]) "
            "end return s end");
    }
    void TearDown() override {
        CGGameUI::SetInteractTarget(0, 0.0f);
        StopGame();
        StopInterface();
        Reload(g_spellDB, {});
        Reload(g_spellIconDB, {});
        Reload(g_factionTemplateDB, m_templates);
        PanelRoad::TearDown();
    }
    std::vector<FactionTemplateRec> m_templates;
    // The interface's own event table names every slot, so any event the
    // game fires reaches the script host; the watcher hears none of them.
    void NameEverySlot() { m_watcher.UnregisterAllScriptEvents(); }
    // The results of a call, joined by commas ("nil" for each nil).
    static std::string Answer(const std::string& call) {
        Run("Answer = nil");
        Run(("Answer = J(" + call + ")").c_str());
        const char* text = nullptr;
        return FrameScript_GetVariable("Answer", &text) ? text : "<none>";
    }
};

std::string Yes(bool yes) { return yes ? "1" : "nil"; }

TEST_F(UnitFunctions, AnswerFromTheUnitsFields) {
    auto* hero = static_cast<CGUnit_C*>(OBJECT_PTR(kHero));
    auto* wolf = static_cast<CGUnit_C*>(OBJECT_PTR(kWolf));
    const char* heroName = hero->GetUnitName();
    const ChrRacesRec* race = g_chrRacesDB.GetRecord(2);
    const ChrClassesRec* klass = g_chrClassesDB.GetRecord(1);
    struct Case {
        std::string call;
        std::string expected;
    };
    const Case cases[] = {
        {"UnitExists('player')", "1"},
        {"UnitExists('npc')", "1"},
        {"UnitExists('target')", "nil"},
        {"UnitExists(nil)", "nil"},
        {"UnitName('player')", heroName != nullptr ? heroName : ""},
        {"UnitName('target')", "nil"},
        {"UnitLevel('player')", "12"},
        {"UnitLevel('npc')", "15"},  // seen through the drink
        {"UnitLevel('target')", "0"},
        {"UnitHealth('player')", "250"},
        {"UnitHealth('npc')", "0"},  // feigning death
        {"UnitHealthMax('npc')", "60"},
        {"UnitHealth('target')", "0"},
        {"UnitMana('player')", "100"},
        {"UnitManaMax('player')", "100"},
        {"UnitMana('npc')", "250"},
        {"UnitPowerType('player')", "1"},
        {"UnitPowerType('npc')", "4"},
        {"UnitIsDead('player')", "nil"},
        {"UnitIsDead('npc')", "1"},
        {"UnitIsPlayer('player')", "1"},
        {"UnitIsPlayer('npc')", "nil"},
        {"UnitPlayerControlled('player')", "1"},
        {"UnitIsPlusMob('npc')", "1"},
        {"UnitIsPlusMob('player')", "nil"},
        {"UnitIsCharmed('npc')", "nil"},
        {"UnitIsTapped('npc')", "1"},
        {"UnitIsTappedByPlayer('npc')", "1"},
        {"UnitIsTapped('player')", "nil"},
        {"UnitSex('player')", "1"},
        {"UnitSex('target')", "nil"},
        {"UnitClassification('player')", "normal"},
        {"UnitClassification('target')", "normal"},
        {"UnitIsUnit('player', 'PLAYER')", "1"},
        {"UnitIsUnit('player', 'npc')", "nil"},
        {"UnitIsUnit('target', 'mouseover')", "nil"},
        // Reactions are 1 higher for scripts: the hero is neutral toward the
        // wolf (its template names no enemy), the wolf hostile toward the
        // hero (its enemy group holds the hero's), and a unit friendly to
        // itself.
        {"UnitReaction('player', 'npc')", "4"},
        {"UnitReaction('npc', 'player')", "2"},
        {"UnitReaction('player', 'player')", "5"},
        {"UnitReaction('player', 'target')", "nil"},
        {"UnitIsEnemy('player', 'npc')", "nil"},
        {"UnitIsEnemy('npc', 'player')", "1"},
        {"UnitIsFriend('player', 'npc')", "nil"},
        {"UnitIsFriend('npc', 'player')", "nil"},
        {"UnitIsFriend('player', 'player')", "1"},
        // A player-controlled unit may attack a creature it is not friendly
        // to; the creature may attack what it is hostile to.
        {"UnitCanAttack('player', 'npc')", "1"},
        {"UnitCanAttack('npc', 'player')", "1"},
        {"UnitCanAttack('player', 'player')", "nil"},
        {"UnitCanAssist('player', 'npc')", "nil"},  // the tapped wolf is no ally
        {"UnitCanCooperate('player', 'player')", "nil"},  // never with itself
        {"UnitRace('player')",
         race != nullptr ? std::string(race->m_DisplayName.Get()) + "," + race->m_ClientFileString : "nil,nil"},
        {"UnitClass('player')",
         klass != nullptr ? std::string(klass->m_DisplayName.Get()) + "," + klass->m_Filename : "nil,nil"},
        {"UnitRace('target')", "nil,nil"},
        {"UnitFacing('target')", "0"},
        {"UnitIsDeadOrGhost('npc')", "1"},
        {"UnitInParty('player')", "1"},
        {"UnitInParty('npc')", "nil"},
        {"UnitIsPartyLeader('player')", "1"},
        {"UnitIsPartyLeader('npc')", "nil"},
        {"UnitIsPVP('npc')", Yes(wolf->GetPVPEnabled())},
        {"UnitIsTrivial('npc')", Yes(CGPlayer_C::UnitIsTrivial(wolf))},
        {"UnitCreatureType('target')", "nil"},
        {"UnitCreatureFamily('target')", "nil"},
        {"UnitFactionGroup('target')", "nil,nil"},
        {"UnitIsGhost('player')", "nil"},
        {"UnitXP('player')", "1234"},
        {"UnitXP('npc')", "0"},
        {"GetMoney()", "98765"},
        {"IsResting()", "1"},
        {"IsInGuild()", "nil"},
        {"UnitResistance('player', 6.9)", "25,30,30,5,0"},
        {"UnitResistance('npc', 6)", "0,0,0,0,0"},
        {"UnitStat('npc', 5)", "-3,0,0,0"},
        {"UnitAttackBothHands('npc')", "100,0,100,0"},
        {"UnitAttackSpeed('npc')", "2.5,nil"},
        {"UnitAttackSpeed('target')", "0,nil"},
        {"UnitBuff('player', 1)", "Icons\\Shield"},
        {"UnitBuff('player', 2)", "nil"},
        {"UnitDebuff('npc', 1)", "Icons\\Bleed"},
        {"UnitDebuff('player', 1)", "nil"},
        {"UnitBuff('player', 0)", "nil"},
        {"UnitBuff('player', 33)", "nil"},
        {"UnitDebuff('npc', 9)", "nil"},
        {"UnitResistance('player', 7)", "error Invalid resistance index in UnitResistance"},
        {"UnitResistance('player', -1)", "error Invalid resistance index in UnitResistance"},
        {"UnitStat('player', 0)", "error Invalid stat index in UnitStat"},
        {"UnitBuff('player')", "error Usage: UnitBuff(\"unit\", index)"},
        // A token that names no one and a missing argument stop the script.
        {"UnitHealth('players')", "error Unknown unit name: players"},
        {"UnitName(nil)", "error Usage: UnitName(\"unit\")"},
        {"UnitCanAttack('player')", "error Usage: UnitCanAttack(\"unit\", \"otherUnit\")"},
    };
    for (const Case& c : cases) {
        std::string answer = Answer(c.call);
        std::vector<std::string> log = Take();
        if (c.expected.compare(0, 6, "error ") == 0) {
            EXPECT_EQ(answer, "<none>") << c.call;
            ASSERT_EQ(log.size(), 1u) << c.call;
            EXPECT_NE(log[0].find(c.expected.substr(6)), std::string::npos) << log[0];
        } else {
            EXPECT_EQ(answer, c.expected) << c.call;
            EXPECT_TRUE(log.empty()) << c.call << ": " << (log.empty() ? "" : log[0]);
        }
    }
    // The drink's share of five levels is rounded to the nearest: 10 of 100
    // takes one level off the level-20 wolf, 9 none.
    uint32_t& drink = static_cast<CGPlayer_C*>(hero)->m_playerData[PLAYER_BYTES_3];
    const uint32_t full = drink;
    for (auto [share, level] : {std::pair<uint32_t, const char*>{10, "19"}, {9, "20"}, {250, "15"}}) {
        drink = (full & ~0xFF00u) | (share << 8);
        EXPECT_EQ(Answer("UnitLevel('npc')"), level) << share;
    }
    drink = full;
}

// The combat values, control, combo points and guild rank a script reads
// from the player's own fields, each against a unit that has none of them,
// and the rule that only units the player may assist show their buffs.
TEST_F(UnitFunctions, CombatValuesControlAndRank) {
    auto* hero = static_cast<CGPlayer_C*>(OBJECT_PTR(kHero));
    auto* wolf = static_cast<CGUnit_C*>(OBJECT_PTR(kWolf));
    auto bits = [](float f) {
        uint32_t u = 0;
        std::memcpy(&u, &f, 4);
        return u;
    };
    uint32_t* p = hero->m_playerData;
    p[PLAYER_NEXT_LEVEL_XP] = 5000;
    p[PLAYER_CHARACTER_POINTS1] = 3;
    p[PLAYER_CHARACTER_POINTS2] = 2;
    hero->m_unit[UNIT_FIELD_RESISTANCES] = 240;
    p[PLAYER_FIELD_RESISTANCEBUFFMODSPOSITIVE] = 30;
    p[PLAYER_FIELD_RESISTANCEBUFFMODSNEGATIVE] = uint32_t(-10);
    wolf->m_unit[UNIT_FIELD_RESISTANCES] = uint32_t(-5);
    hero->m_unit[UNIT_FIELD_MINDAMAGE] = bits(12.5f);
    hero->m_unit[UNIT_FIELD_MAXDAMAGE] = bits(20.0f);
    p[PLAYER_FIELD_MOD_DAMAGE_DONE_POS] = 7;
    p[PLAYER_FIELD_MOD_DAMAGE_DONE_NEG] = uint32_t(-2);
    p[PLAYER_FIELD_MOD_DAMAGE_DONE_PCT] = bits(1.5f);
    wolf->m_unit[UNIT_FIELD_MINDAMAGE] = bits(3.0f);
    wolf->m_unit[UNIT_FIELD_MAXDAMAGE] = bits(4.0f);
    hero->m_unit[UNIT_FIELD_ATTACKPOWER] = 150;
    p[PLAYER_FIELD_ATTACKPOWERMODPOS] = 25;
    p[PLAYER_FIELD_ATTACKPOWERMODNEG] = uint32_t(-5);
    wolf->m_unit[UNIT_FIELD_ATTACKPOWER] = 60;
    p[PLAYER_DODGE_PERCENTAGE] = bits(5.5f);
    p[PLAYER_BLOCK_PERCENTAGE] = bits(4.25f);
    p[PLAYER_PARRY_PERCENTAGE] = bits(3.0f);
    p[PLAYER_GUILDID] = 7;
    p[PLAYER_FIELD_BYTES] = 3;  // combo points
    p[PLAYER__FIELD_COMBO_TARGET] = uint32_t(kWolf);
    p[PLAYER__FIELD_COMBO_TARGET + 1] = uint32_t(kWolf >> 32);
    // A buff on the wolf, which carries no flag that shows its buffs to all.
    wolf->m_unit[UNIT_FIELD_AURA] = 101;
    wolf->m_unit[UNIT_FIELD_AURAFLAGS] = 0x9;
    // Armour is the physical damage class's resistance, class 0 here.
    std::vector<ResistancesRec> classes(7);
    for (int32_t i = 0; i < 7; ++i) {
        classes[size_t(i)].m_ID = i;
    }
    classes[0].m_Flags = 0x1;
    Reload(g_resistancesDB, classes);
    char error[128] = "";
    ASSERT_TRUE(ClientDBCheckDamageClasses(error, sizeof error)) << error;
    // Control and the target tell the scripts.
    NameEverySlot();
    int32_t skill = 0, modifier = 0;
    hero->GetDefenseSkillRank(&skill, &modifier);
    if (skill + modifier < 0) {
        modifier = -skill;
    }
    CGGameUI::OnClientControlChanged(1);
    struct Case {
        std::function<void()> set;
        std::string call;
        std::string expected;
    };
    auto none = [] {};
    auto setFlags = [](CGUnit_C* unit, uint32_t flags) { return [unit, flags] { unit->m_unit[UNIT_FIELD_FLAGS] = flags; }; };
    const uint32_t heroFlags = hero->m_unit[UNIT_FIELD_FLAGS];
    const Case cases[] = {
        {none, "UnitXPMax('player')", "5000"},
        {none, "UnitXPMax('npc')", "0"},
        {none, "UnitCharacterPoints('player')", "3,2"},
        {none, "UnitCharacterPoints('npc')", "0,0"},
        {none, "UnitArmor('player')", "220,240,240,30,-10"},
        {none, "UnitArmor('npc')", "-5,0,-5,0,0"},
        {none, "UnitArmor('target')", "0,0,0,0,0"},
        {none, "UnitDefense('player')", std::to_string(skill) + "," + std::to_string(modifier)},
        {none, "UnitDefense('npc')", "100,0"},
        {none, "UnitDefense('target')", "0,0"},
        {none, "UnitDamage('player')", "12.5,20,7,-2,1.5"},
        {none, "UnitDamage('npc')", "3,4,0,0,1"},
        {none, "UnitDamage('target')", "0,0,0,0,0"},
        {none, "UnitAttackPower('player')", "150,25,-5"},
        {none, "UnitAttackPower('npc')", "60,0,0"},
        {none, "UnitAttackPower('target')", "0,0,0"},
        {none, "GetDodgeChance(), GetBlockChance(), GetParryChance()", "5.5,4.25,3"},
        {none, "HasFullControl()", "1"},
        {setFlags(hero, heroFlags | 0x00100000), "HasFullControl()", "nil"},
        {setFlags(hero, heroFlags), "HasFullControl()", "1"},
        {[] { CGGameUI::OnClientControlChanged(0); }, "HasFullControl()", "nil"},
        {[] { CGGameUI::OnClientControlChanged(1); }, "IsGuildLeader()", "1"},
        {[p] { p[PLAYER_GUILDRANK] = 2; }, "IsGuildLeader()", "nil"},
        {[p] { p[PLAYER_GUILDRANK] = 0, p[PLAYER_GUILDID] = 0; }, "IsGuildLeader()", "nil"},
        // Combo points count for the classes that have them, on the combo
        // target only.
        {[] { CGGameUI::Target(kWolf, 0); }, "GetComboPoints()", "0"},
        {[hero] { hero->m_unit[UNIT_FIELD_BYTES_0] = 0x01010402; }, "GetComboPoints()", "3"},
        {[] { CGGameUI::Target(0, 0); }, "GetComboPoints()", "0"},
        {[hero] { hero->m_unit[UNIT_FIELD_BYTES_0] = 0x01010B02; }, "GetComboPoints()", "0"},
        {[] { CGGameUI::Target(kWolf, 0); }, "GetComboPoints()", "3"},
        {[] { CGGameUI::Target(0, 0); }, "UnitBuff('npc', 1)", "nil"},
        {setFlags(wolf, 0x08004040), "UnitBuff('npc', 1)", "Icons\\Shield"},
        // The player may assist itself: its own buffs show.
        {setFlags(hero, heroFlags & ~0x08000000u), "UnitBuff('player', 1)", "Icons\\Shield"},
    };
    for (const Case& c : cases) {
        c.set();
        EXPECT_EQ(Answer(c.call), c.expected) << c.call;
        std::vector<std::string> log = Take();
        EXPECT_TRUE(log.empty()) << c.call << ": " << (log.empty() ? "" : log[0]);
    }
    EXPECT_FALSE(hero->CanAssist(wolf));
    Reload(g_resistancesDB, {});
}

// A charmed party member that is also the target, the interaction target and
// the unit under the mouse is named by five tokens at once, all of them.
// The rest bonus is shown in rest state 1 only: row 1's multiplier times the
// player's rest experience, nil in any other state or without row 1.
TEST_F(UnitFunctions, RestBonusExperienceInTheRestedStateOnly) {
    auto* hero = static_cast<CGPlayer_C*>(OBJECT_PTR(kHero));
    uint32_t* p = hero->m_playerData;
    p[PLAYER_REST_STATE_EXPERIENCE] = 300;
    Reload(g_exhaustionDB, {{1, 0, 2.0f, {}, {}, 0}, {2, 0, 0.5f, {}, {}, 0}});
    p[PLAYER_BYTES_2] = 0x01000021;
    EXPECT_EQ(Answer("GetXPExhaustion()"), "600");
    p[PLAYER_BYTES_2] = 0x02000021;
    EXPECT_EQ(Answer("GetXPExhaustion()"), "nil");
    Reload(g_exhaustionDB, {{2, 0, 0.5f, {}, {}, 0}});
    p[PLAYER_BYTES_2] = 0x01000021;
    EXPECT_EQ(Answer("GetXPExhaustion()"), "nil");
    g_exhaustionDB.Free();
}

TEST_F(UnitFunctions, OneUnitNamedByEveryTokenAtOnce) {
    auto* hero = static_cast<CGUnit_C*>(OBJECT_PTR(kHero));
    hero->m_unit[UNIT_FIELD_CHARM] = uint32_t(kWolf);
    hero->m_unit[UNIT_FIELD_CHARM + 1] = uint32_t(kWolf >> 32);
    // The list takes a GUID twice; only its first slot names it.
    CGPartyInfo::AddMember(kWolf, 1);
    CGPartyInfo::AddMember(kWolf, 1);
    CGGameUI::Target(kWolf, 0);
    CGGameUI::SetCurrentObjectTrack(kWolf);
    uint32_t count = 0;
    char** names = Script_GetNamesFromGUID(kWolf, count);
    ASSERT_NE(names, nullptr);
    std::vector<std::string> tokens(names, names + count);
    EXPECT_EQ(tokens, (std::vector<std::string>{"pet", "target", "party1", "npc", "mouseover"}));
    for (const char* token : {"pet", "target", "party1", "npc", "mouseover"}) {
        EXPECT_EQ(Script_GetGUIDFromName(token), kWolf) << token;
        EXPECT_EQ(Script_GetUnitFromName(token), OBJECT_PTR(kWolf)) << token;
    }
    names = Script_GetNamesFromGUID(kHero, count);
    EXPECT_EQ(std::vector<std::string>(names, names + count), std::vector<std::string>{"player"});
    CGGameUI::SetCurrentObjectTrack(0);
    CGGameUI::Target(0, 0);
    CGPartyInfo::RemoveAll();
    hero->m_unit[UNIT_FIELD_CHARM] = 0;
    hero->m_unit[UNIT_FIELD_CHARM + 1] = 0;
}

// Targeting by name, by the target's own target and by following: the
// longest shared beginning wins, then nearness; a whole name wins at once.
// A unit that may not be selected is never the target, and clearing the
// target closes the loot window that shows its loot.
TEST_F(UnitFunctions, TargetsByNameAssistAndFollow) {
    auto* hero = static_cast<CGPlayer_C*>(OBJECT_PTR(kHero));
    auto* wolf = static_cast<CGUnit_C*>(OBJECT_PTR(kWolf));
    NameEverySlot();
    GameUIRegisterScriptFunctions();
    // The wolf's name shares the player's first three letters, then goes
    // its own way.
    const std::string heroName = hero->GetUnitName();
    ASSERT_GE(heroName.size(), 3u);
    const std::string three = heroName.substr(0, 3);
    std::string wolfName = three + "~arack";
    CreatureStats_C named{};
    named.m_name[0] = wolfName.data();
    wolf->m_creatureStats = &named;
    auto target = [] { return CGGameUI::GetLockedTarget(); };
    // The game errors reach the scripts with their texts.
    Run("ERR_UNIT_NOT_FOUND = 'No one by that name.' ERR_GENERIC_NO_TARGET = 'No target.' "
        "ERR_INVALID_FOLLOW_TARGET = 'Cannot follow that.'");
    m_watcher.RegisterScriptEvent("UI_ERROR_MESSAGE");
    auto error = [](uint32_t e) {
        const char* text = e == ERR_UNIT_NOT_FOUND      ? "No one by that name."
                           : e == ERR_GENERIC_NO_TARGET ? "No target."
                                                        : "Cannot follow that.";
        return std::vector<std::string>{std::string("UI_ERROR_MESSAGE ") + text};
    };
    struct Case {
        std::string call;
        uint64_t target;
        std::vector<std::string> log;
    };
    const Case cases[] = {
        {"TargetByName('" + three + "~a')", kWolf, {}},  // five shared beat three nearer
        {"TargetByName('" + three + "')", kHero, {}},    // equal shares: the nearer
        {"TargetByName('" + heroName + "')", kHero, {}},
        {"TargetByName('" + three + "~ARACK')", kWolf, {}},
        {"TargetByName('Zed')", kWolf, error(ERR_UNIT_NOT_FOUND)},
        {"TargetByName('')", kWolf, error(ERR_GENERIC_NO_TARGET)},
        {"ClearTarget() AssistUnit('npc')", 0, {}},                 // the wolf has no target
        {"AssistUnit('target')", 0, error(ERR_GENERIC_NO_TARGET)},
        {"AssistByName('" + three + "')", kWolf, {}},  // the player's selection
        {"ClearTarget() AssistByName('')", 0, error(ERR_GENERIC_NO_TARGET)},
        {"AssistByName('Zed')", 0, error(ERR_UNIT_NOT_FOUND)},
        {"FollowUnit('npc')", 0, error(ERR_INVALID_FOLLOW_TARGET)},
        {"FollowUnit('target')", 0, error(ERR_GENERIC_NO_TARGET)},
        {"FollowByName('Zed')", 0, error(ERR_UNIT_NOT_FOUND)},
        {"FollowByName('')", 0, error(ERR_GENERIC_NO_TARGET)},
        {"TargetByName('" + three + "~a') FollowByName('')", kWolf, error(ERR_INVALID_FOLLOW_TARGET)},
    };
    hero->m_playerData[PLAYER_SELECTION] = uint32_t(kWolf);
    hero->m_playerData[PLAYER_SELECTION + 1] = uint32_t(kWolf >> 32);
    for (const Case& c : cases) {
        Run(c.call.c_str());
        EXPECT_EQ(target(), c.target) << c.call;
        EXPECT_EQ(Take(), c.log) << c.call;
    }
    EXPECT_EQ(CGGameUI::ClosestObjectMatch((three + "~a").c_str(), TYPE_PLAYER), kHero);
    EXPECT_EQ(CGGameUI::ClosestObjectMatch("x", TYPE_UNIT), 0u);

    // Clearing the target closes the loot window showing the target's loot,
    // not one showing another's.
    CGGameUI::Target(0, 0);
    CGLootInfo::SetObject(kWolf, 5, 1);
    ASSERT_EQ(CGLootInfo::Object(), kWolf);
    CGGameUI::Target(kHero, 0);
    EXPECT_EQ(CGLootInfo::Object(), kWolf);
    CGGameUI::Target(kWolf, 0);
    CGGameUI::Target(0, 0);
    EXPECT_EQ(CGLootInfo::Object(), 0u);
    Take();

    // A looted corpse whose loot window is open is cleared once: the window's
    // close deselects a corpse itself, and the clear that closed it must not
    // fire the event again, nor drop the watch another holder keeps.
    wolf->m_unit[UNIT_FIELD_HEALTH] = 0;
    CGUnitRegisterScript(kWolf);
    CGGameUI::Target(kWolf, 0);
    CGLootInfo::SetObject(kWolf, 5, 1);
    ASSERT_EQ(CGUnitScriptReferences(kWolf), 2u);
    m_watcher.RegisterScriptEvent("PLAYER_TARGET_CHANGED");
    Take();
    Run("ClearTarget()");
    EXPECT_EQ(Take(), (std::vector<std::string>{"PLAYER_TARGET_CHANGED"}));
    EXPECT_EQ(CGLootInfo::Object(), 0u);
    EXPECT_EQ(CGUnitScriptReferences(kWolf), 1u);
    m_watcher.UnregisterAllScriptEvents();
    CGUnitUnregisterScript(kWolf);
    wolf->m_unit[UNIT_FIELD_HEALTH] = 40;

    // A unit flagged as not selectable is refused by every road.
    wolf->m_unit[UNIT_FIELD_FLAGS] |= 0x02000000;
    Run(("TargetUnit('npc') TargetByName('" + three + "~a')").c_str());
    CGGameUI::Target(kWolf, 0);
    EXPECT_EQ(target(), 0u);
    CGGameUI::Target(kHero, 0);
    EXPECT_EQ(target(), kHero);
    CGGameUI::Target(0, 0);
    wolf->m_unit[UNIT_FIELD_FLAGS] &= ~0x02000000u;
    wolf->m_creatureStats = nullptr;
    named.m_name[0] = nullptr;  // the test's own text, not the record's
    GameUIUnregisterScriptFunctions();
    Take();
}

// A party token names the member of its last character, wherever it is:
// "party12" is the second member; a last character outside 1 to 4 names
// no one.
TEST_F(UnitFunctions, PartyTokensNameTheMemberOfTheirLastCharacter) {
    constexpr uint64_t kFar = 0x0000000000002F77ull;  // a member out of sight
    NameEverySlot();
    CGPartyInfo::AddMember(kFar, 1);
    CGPartyInfo::AddMember(kWolf, 1);
    const std::pair<const char*, uint64_t> cases[] = {
        {"party1", kFar}, {"party2", kWolf}, {"PARTY2", kWolf}, {"party12", kWolf}, {"party41", kFar},
        {"party3", 0},    {"party5", 0},     {"party0", 0},     {"party", 0},       {"partyx", 0},
    };
    for (const auto& [token, guid] : cases) {
        EXPECT_EQ(Script_GetGUIDFromName(token), guid) << token;
        EXPECT_EQ(Script_GetUnitFromName(token), guid == kWolf ? OBJECT_PTR(kWolf) : nullptr) << token;
    }
    EXPECT_EQ(Answer("UnitExists('party12'), UnitHealthMax('party12'), UnitExists('party43')"), "1,60,nil");
    CGPartyInfo::RemoveAll();
}

}  // namespace

namespace {

// Following a friendly player, by its token or as the target of the
// by-name command without a name, makes it the player's tracking target
// of the follow kind and tells the scripts whom the player follows.
TEST_F(UnitFunctions, FollowingAFriendlyPlayerTracksIt) {
    constexpr uint64_t kFriend = 0x0000000000002F02ull;
    objwrite::UpdateWriter w;
    objwrite::Movement near;
    near.x = 2.0f;
    w.Create(4, kFriend, near, objwrite::Base(kFriend, 25, {{"UNIT_FIELD_HEALTH", 100}, {"UNIT_FIELD_FLAGS", 0x8}}));
    const objwrite::Bytes m = w.Update();
    CDataStore store(m.data(), uint32_t(m.size()));
    ObjectUpdateHandler(nullptr, 169, 1000, &store);
    auto* friendly = static_cast<CGUnit_C*>(OBJECT_PTR(kFriend));
    ASSERT_NE(friendly, nullptr);
    CGPartyInfo::AddMember(kFriend, 1);  // a party member is friendly
    GameUIRegisterScriptFunctions();
    m_watcher.RegisterScriptEvent("AUTOFOLLOW_BEGIN");
    for (const char* call : {"FollowUnit('party1')", "TargetUnit('party1') FollowByName('')"}) {
        SCOPED_TRACE(call);
        CGUnit_C::ResetTracker();
        Take();
        Run(call);
        EXPECT_EQ(CGUnit_C::TrackType(), CGUnit_C::TRACK_FOLLOW);
        EXPECT_EQ(Take(), std::vector<std::string>{std::string("AUTOFOLLOW_BEGIN ") + friendly->GetUnitName()});
    }
    CGUnit_C::ResetTracker();
    CGGameUI::Target(0, 0);
    CGPartyInfo::RemoveAll();
}

// Emptying the cursor fires CURSOR_UPDATE, even when it was empty; an item,
// from a bag or a virtual one, fires it again once stored; coins, spells,
// pet actions and stable pets fire only the one of the emptying.
TEST_F(UnitFunctions, CursorUpdateFiresOnEmptyingAndAfterStoringItems) {
    constexpr uint64_t kStone = 0x4000000000002F20ull;
    CGGameUI::OnClientControlChanged(1);
    ASSERT_TRUE(CGGameUI::HasControl());
    m_watcher.RegisterScriptEvent("CURSOR_UPDATE");
    struct Case {
        const char* what;
        std::function<void()> put;
        int updates;
        UICURSORTYPE held;
    };
    const Case cases[] = {
        {"emptying an empty cursor", [] { CursorClear(1); }, 1, UICURSOR_NONE},
        {"an item", [] { CursorSetItem(kStone, kHero, 23, 1, 0); }, 2, UICURSOR_ITEM},
        {"no item", [] { CursorSetItem(0, kHero, 23, 1, 0); }, 1, UICURSOR_NONE},
        {"a virtual item", [] { CursorSetVirtualItem(4242, 0, 3, UICURSOR_MERCHANTITEM); }, 2, UICURSOR_MERCHANTITEM},
        {"coins", [] { CursorSetMoney(100); }, 1, UICURSOR_MONEY},
        {"a spell", [] { CursorSetSpell(101, 0); }, 1, UICURSOR_SPELL},
        {"a pet action", [] { CursorSetPetAction(0x07000001u, "Interface\\Icons\\Spell_Fire"); }, 1,
         UICURSOR_PETACTION},
        {"a stable pet", [] { CursorSetStablePet(2, "Interface\\Icons\\Spell_Fire"); }, 1, UICURSOR_STABLEPET},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CursorContentsReset();
        Take();
        c.put();
        EXPECT_EQ(CursorContents().type, c.held);
        const std::vector<std::string> seen = Take();
        EXPECT_EQ(std::count_if(seen.begin(), seen.end(),
                                [](const std::string& line) { return line.rfind("CURSOR_UPDATE", 0) == 0; }),
                  c.updates);
    }
    // A pet action leaves the pet bar's grid when emptied, not the action
    // bar's.
    m_watcher.RegisterScriptEvent("PET_BAR_HIDEGRID");
    m_watcher.RegisterScriptEvent("ACTIONBAR_HIDEGRID");
    CursorSetPetAction(0x07000001u, "Interface\\Icons\\Spell_Fire");
    Take();
    CursorClear(1);
    EXPECT_EQ(Take(), (std::vector<std::string>{"PET_BAR_HIDEGRID", "CURSOR_UPDATE"}));
    CursorContentsReset();
}

// The player picks up at most the coins it has (98765 here), and neither
// none nor less than none.
TEST_F(UnitFunctions, PickupPlayerMoneyTakesNoMoreThanThePlayerHas) {
    CGGameUI::OnClientControlChanged(1);
    GameUIRegisterScriptFunctions();
    for (auto [amount, held] : {std::pair<const char*, uint32_t>{"98766", 0}, {"0", 0}, {"-5", 0}, {"98765", 98765},
                                {"12.9", 12}}) {
        CursorContentsReset();
        Run((std::string("PickupPlayerMoney(") + amount + ")").c_str());
        EXPECT_EQ(CursorContents().money, held) << amount;
        EXPECT_EQ(CursorContents().type, held != 0 ? UICURSOR_MONEY : UICURSOR_NONE) << amount;
    }
    CursorContentsReset();
    GameUIUnregisterScriptFunctions();
}

// The interface's watch of a unit outlives the unit leaving range: back in
// range its field handlers are there again for its script events.
TEST_F(UnitFunctions, AWatchedUnitKeepsItsEventsAcrossLeavingRange) {
    auto apply = [](const objwrite::UpdateWriter& w) {
        const objwrite::Bytes m = w.Update();
        CDataStore store(m.data(), uint32_t(m.size()));
        ObjectUpdateHandler(nullptr, 169, 1000, &store);
    };
    auto watched = [] {
        auto* wolf = static_cast<CGUnit_C*>(OBJECT_PTR(kWolf));
        return wolf != nullptr && wolf->GetMirrorHandlers(ID_UNIT, UNIT_FIELD_HEALTH) != nullptr &&
               wolf->GetMirrorHandlers(ID_UNIT, UNIT_FIELD_HEALTH)->Head() != nullptr;
    };
    // No token names the wolf: the watch fires no events here. The road's
    // own imports take the interface's in-range call.
    CGGameUI::SetInteractTarget(0, 0.0f);
    GAMEUIIMPORTS imports = GameUIImports();
    imports.unitScriptInRange = CGUnitScriptInRange;
    GameUISetImports(&imports);
    CGUnitRegisterScript(kWolf);
    ASSERT_TRUE(watched());
    objwrite::UpdateWriter away;
    away.OutOfRange({kWolf});
    apply(away);
    ASSERT_EQ(OBJECT_PTR(kWolf), nullptr);
    objwrite::UpdateWriter back;
    back.Near({kWolf});
    apply(back);
    ASSERT_NE(OBJECT_PTR(kWolf), nullptr);
    EXPECT_TRUE(watched());
    EXPECT_GE(CGUnitScriptReferences(kWolf), 1u);
    CGUnitUnregisterScript(kWolf);
}

}  // namespace
