// Spell, buff and talent tooltips on the whole road over loopback: the
// client enters the world against our own servers with a test interface
// whose GameTooltip has thirty line slots. Our spell rows give the cost,
// range, cast time, cooldown, reagent and description lines; the player's
// own aura fields give the buff tooltips; our talent rows give the talent
// lines; a table of "$" texts gives their expansions; a table of effects,
// auras and enchantments gives their descriptions; and the interface's own
// scripts reach all of it through the tooltip's methods.

#include "../../app/WorldRoad.h"

#include <lua.hpp>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/ClientInit.h"
#include "archive/Archive.h"
#include "textures/Font.h"
#include "db/DbTestUtil.h"
#include "dbcache/DBCache.h"
#include "dbcache/DBCacheRecord.h"
#include "gameui/GameUI.h"
#include "gameui/macros/Macros.h"
#include "gameui/actions/Actions.h"
#include "gameui/chat/Chat.h"
#include "objects/Objects.h"
#include "tools/objwrite/ObjWriter.h"
#include "ui/FrameScript.h"

#include "../AuraRows.h"
#include "../TooltipRoad.h"

using namespace nettest;
using NVeltrax::CImVector;

namespace {

constexpr uint64_t kHero = 0x0000000000003E01ull;
// InterfaceXml turns this count into numbered left and right font strings, so raising or lowering
// it changes how many lines the test tooltip can hold.
constexpr uint32_t kLines = 30;
// The colours have alpha in the top byte, then red, green and blue. The red is the same shade as
// the |cffff2020 code inside the reagent line, but there it is part of the text, so that line's
// own colour is still expected to be white.
constexpr uint32_t kGold = 0xFFFFD200u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kRed = 0xFFFF2020u;
constexpr uint32_t kGrey = 0xFF808080u;
constexpr uint32_t kGreen = 0xFF00FF00u;

// Spells of the staged tables.
enum : int32_t {
    kBolt = 100,    // cast time, recast, range, cost and a description
    kSlam = 101,    // on the next swing, rage, a recast of minutes
    kRitual = 103,  // reagents, one of them not cached
    kStrike = 104,  // the attack: a chance line
    kShot = 105,    // a ranged spell without a cast time: on the next shot
    kWard = 300,    // an aura with an aura description
    kHidden = 301,  // an aura never shown
    kFlame = 302,   // an aura described by its effect
    kRoot = 400,    // talent ranks
    kRoot2 = 401,
    kDeep = 402,
    kOther = 500,  // a spell whose values another text reads
};
// Item ids of the ritual's two reagents. The first test caches kDust before it builds any tooltip
// and kLateDust near its end, so the reagent line is seen both with and without the second name.
constexpr int32_t kDust = 600, kLateDust = 601;

// The strings the client looks up by name, kept short so that the expected lines are easy to read.
// _ERRORMESSAGE stores a script error in LastError, which is how Run gets hold of it. GetText
// ignores gender and ordinal and returns the plain global. PROC_EVENT512_DESC ends in %n%x on
// purpose: these characters must come out unchanged, which shows that the finished text isn't used
// as a format again. A key renamed here must still match the tokens in StageTables.
const char* const kGlobalStrings = R"lua(
function GetPluralIndex(n) if n == 1 then return 1 end return 2 end
function GetText(key, gender, ordinal) return getglobal(key) end
function _ERRORMESSAGE(m) LastError = m end
MANA_COST = "%d Mana"
RAGE_COST = "%d Rage"
MANA_COST_PER_TIME = "%d Mana, plus %d per sec"
SPELL_SKILL_LINE = "%s"
SPELL_CAST_TIME_SEC = "%.1f sec cast"
SPELL_CAST_TIME_MIN = "%.1f min cast"
SPELL_CAST_TIME_INSTANT = "Instant"
SPELL_ON_NEXT_SWING = "Next melee"
SPELL_ON_NEXT_RANGED = "Next ranged"
SPELL_RECAST_TIME_SEC = "%.1f sec cooldown"
SPELL_RECAST_TIME_MIN = "%.1f min cooldown"
SPELL_RANGE = "%s yd range"
SPELL_REAGENTS = "Reagents: "
ITEM_COOLDOWN_TIME = "Cooldown remaining: %d min"
ITEM_COOLDOWN_TIME_SEC = "Cooldown remaining: %d sec"
CHANCE_TO_CRIT = "%.2f%% chance to crit"
SPELL_POINTS_SPREAD_TEMPLATE = "%.0f to %.0f"
SPELL_DURATION_SEC = "%.2f sec"
SPELL_DURATION_MIN = "%.2f min"
SPELL_DURATION_UNTIL_CANCELLED = "until cancelled"
HOME_INN = "your inn"
TOOLTIP_TALENT_RANK = "Rank %d/%d"
TOOLTIP_TALENT_PREREQ = "Requires %d point in %s"
TOOLTIP_TALENT_TIER_POINTS = "Requires %d points in %s Talents"
TOOLTIP_TALENT_LEARN = "Click to learn"
TOOLTIP_TALENT_NEXT_RANK = "Next rank:"
SPELL_SCHOOL2_NAME = "Fire"
SPELL_STAT0_NAME = "Strength"
SPELL_EFFECT_HEAL = "Heals %s damage"
SPELL_EFFECT_ADD_EXTRA_ATTACKS = "%s extra attacks"
SPELL_EFFECT_WEAPON_PERCENT_DAMAGE = "%s%% weapon damage"
SPELL_EFFECT_SCHOOL_DAMAGE = "%s %s damage"
SPELL_EFFECT_SCHOOL_DAMAGE_NOSCHOOL = "%s damage"
SPELL_EFFECT_SCHOOL_DAMAGE_ADD = "Adds %s %s damage"
SPELL_EFFECT_SCHOOL_DAMAGE_NOSCHOOL_ADD = "Adds %s damage"
SPELL_EFFECT_SUMMON_WILD = "Summons %s %ss"
SPELL_EFFECT_SUMMON_WILD_SINGLE = "Summons a %s"
SPELL_AURA_MOD_DECREASE_SPEED = "Slows to %s%%"
SPELL_AURA_MOD_STAT = "Raises %s by %s"
SPELL_AURA_MOD_STAT_NEG = "Lowers %s by %s"
SPELL_AURA_PERIODIC_DAMAGE = "%s %s damage every %d sec"
SPELL_AURA_MOD_SLEEP = "Asleep"
SPELL_AURA_MOD_DAMAGE_DONE_GEN = "More %s damage"
SPELL_AURA_PROC_TRIGGER_SPELL = "Casts %s %s"
PROC_EVENT512_DESC = "when hit by %s spells %n%x"
ITEM_ENCHANTMENT_ADD_RESISTANCE = "%s resistance +%s"
ITEM_ENCHANTMENT_ADD_ARMOR = "+%s Armor"
SPELL_TARGET_TEMPLATE = "Target: %s"
SPELL_TARGET_CHAIN_TEMPLATE = "%s, jumping to %d"
SPELL_TARGET_MULTIPLE_TEMPLATE = "%s within %d yd %s"
SPELL_TARGET_TYPE3_DESC = "an enemy"
SPELL_TARGET_TYPE13_DESC = "enemies"
SPELL_TARGET_CENTER_CASTER = "of the caster"
ATTACK = "Attack"
SPELL_TIME_REMAINING_MIN = "%d min left"
SPELL_TIME_REMAINING_SEC = "%d sec left"
)lua";

// Builds the markup for two frames. UIParent comes first because GameTooltip names it as its
// parent, and Enter later looks it up as the tooltip's owner. The tooltip starts hidden, so the
// visibility check in the first test can pass once SetSpell has shown it.
std::string InterfaceXml() {
    std::string lines;
    for (uint32_t i = 1; i <= kLines; ++i) {
        const std::string n = std::to_string(i);
        // Each number gets a left and a right string, since one tooltip line can carry two texts,
        // such as the cast time and the cooldown.
        for (const char* side : {"Left", "Right"}) {
            lines += std::string("<FontString name=\"$parentText") + side + n +
                     "\" font=\"Fonts\\DejaVuSans.ttf\" hidden=\"true\"><FontHeight><AbsValue val=\"12\"/>"
                     "</FontHeight></FontString>";
        }
    }
    return "<Ui>\n<Frame name=\"UIParent\"><Size><AbsDimension x=\"1024\" y=\"768\"/></Size>"
           "<Anchors><Anchor point=\"TOPLEFT\"/></Anchors></Frame>\n"
           "<GameTooltip name=\"GameTooltip\" parent=\"UIParent\" hidden=\"true\"><Layers><Layer level=\"ARTWORK\">" +
           lines + "</Layer></Layers></GameTooltip>\n</Ui>\n";
}

// Puts the same pointer in every language slot, so the text is found whatever language the client
// runs in. The characters aren't copied: the text has to outlive the row, which string literals
// do.
DBLocString Loc(const char* text) {
    DBLocString s{};
    for (const char*& slot : s.m_text) {
        slot = text;
    }
    return s;
}

// Starts from an all-zero record and points each text at a real string, if only an empty one, so
// no text pointer stays null. The item class is set to -1 because zero would be a value like any
// other. Callers then fill in just the fields their case is about.
SpellRec Spell(int32_t id, const char* name, const char* description = "") {
    SpellRec s{};
    s.m_ID = id;
    s.m_Name = Loc(name);
    s.m_Description = Loc(description);
    s.m_AuraDescription = Loc("");
    s.m_NameSubtext = Loc("");
    s.m_EquippedItemClass = -1;
    return s;
}

// Effect points min..max on effect e (level 0 growth): base + 1 die of `sides`.
void Points(SpellRec& s, uint32_t e, int32_t minimum, int32_t maximum) {
    // For 10 to 12 this gives one die of 3 sides on a base of 9, so the lowest roll is 9 + 1 = 10
    // and the highest 9 + 3 = 12. Equal bounds give a one-sided die and thus a single value: -5 to
    // -5 becomes a base of -6 plus 1.
    s.m_EffectBaseDice[e] = 1;
    s.m_EffectDieSides[e] = maximum - minimum + 1;
    s.m_EffectBasePoints[e] = minimum - 1;
}

// The rows refer to the small tables of StageTables by index (cast time, range, duration, dispel
// type), so a changed index here changes the expected lines in the tests.
std::vector<SpellRec> Spells() {
    std::vector<SpellRec> rows;
    SpellRec bolt = Spell(kBolt, "Ember Bolt", "Hurls a bolt for $s1 fire damage.");
    bolt.m_ManaCost = 30;
    // Row 1 of the cast times holds 2500 ms, which prints as "2.5 sec cast"; the 8000 ms below
    // print as "8.0 sec cooldown" on the right of the same line.
    bolt.m_CastingTimeIndex = 1;
    bolt.m_RecoveryTime = 8000;
    bolt.m_RangeIndex = 2;
    bolt.m_Effect[0] = 2;
    Points(bolt, 0, 10, 12);
    bolt.m_NameSubtext = Loc("Rank 2");
    rows.push_back(bolt);
    SpellRec slam = Spell(kSlam, "Slam");
    // With power type 1 the stored cost is in tenths, so 150 is expected as "15 Rage", while the
    // bolt's 30 is shown as it stands.
    slam.m_PowerType = 1;
    slam.m_ManaCost = 150;
    // This attribute gives the "Next melee" line and also drops the range line, which is why a
    // range row is set below: without one, the missing line would prove nothing.
    slam.m_Attributes = 0x400;
    // 90000 ms is over a minute, so it prints in minutes as 1.5. It also makes this spell the one
    // that can show a remaining cooldown in a compact tooltip.
    slam.m_CategoryRecoveryTime = 90000;
    slam.m_RangeIndex = 2;
    rows.push_back(slam);
    SpellRec ritual = Spell(kRitual, "Ritual");
    ritual.m_Reagent[0] = kDust;
    // A count of 2 is printed as "(2)" after the name, while the count of 1 below adds nothing.
    ritual.m_ReagentCount[0] = 2;
    ritual.m_Reagent[1] = kLateDust;
    ritual.m_ReagentCount[1] = 1;
    ritual.m_Attributes = 0x40;
    rows.push_back(ritual);
    SpellRec strike = Spell(kStrike, "Strike");
    strike.m_Attributes = 0x10;  // an ability: the book's other list
    // The chance line comes with this effect: no description or cost is set, so the name and the
    // chance are all that the tooltip shows.
    strike.m_Effect[0] = 78;
    rows.push_back(strike);
    SpellRec shot = Spell(kShot, "Aimed Shot");
    // This attribute gives "Next ranged". Unlike the slam, the spell is expected to keep its range
    // line, although both use range row 2.
    shot.m_Attributes = 0x2;
    shot.m_RangeIndex = 2;
    rows.push_back(shot);
    SpellRec ward = Spell(kWard, "Ward");
    // The value is multiplied by the aura's applications: 10 points times the hero's three
    // applications read "Absorbs 30 damage."
    ward.m_AuraDescription = Loc("Absorbs $s1 damage.");
    ward.m_DispelType = 1;
    ward.m_DurationIndex = 2;
    ward.m_Effect[0] = 6;
    ward.m_EffectAura[0] = 69;
    Points(ward, 0, 10, 10);
    rows.push_back(ward);
    SpellRec hidden = Spell(kHidden, "Hidden");
    // Marks the aura as not shown. It sits in aura slot 1, between the two visible ones, so buff
    // number 2 must skip it and land on Flame Shroud.
    hidden.m_Attributes = 0x80;
    rows.push_back(hidden);
    SpellRec flame = Spell(kFlame, "Flame Shroud");
    // The aura description stays empty, so the tooltip has to build its line from the effect: aura
    // type 13 with school 2 gives "More Fire damage".
    flame.m_School = 2;
    flame.m_Effect[0] = 6;
    flame.m_EffectAura[0] = 13;
    rows.push_back(flame);
    // The $d reads duration row 1, 30000 ms, and becomes "30.00 sec" in the talent tooltip.
    SpellRec root = Spell(kRoot, "Deep Roots", "Roots you for $d.");
    root.m_DurationIndex = 1;
    rows.push_back(root);
    rows.push_back(Spell(kRoot2, "Deep Roots"));
    rows.push_back(Spell(kDeep, "Deep Wounds", "Wounds deeply."));
    SpellRec other = Spell(kOther, "Other");
    // Array index 1 is the second effect, which spell texts count from 1: "$500s2" in another
    // spell's text reads this 7.
    Points(other, 1, 7, 7);
    rows.push_back(other);
    return rows;
}

// The hero: race 1, class 1, male, level 20, three talent points, 5.5%
// critical strike chance; auras: Ward (three applications, level 20),
// a hidden one, Flame Shroud.
WorldServerConfig World() {
    WorldServerConfig wc;
    // The guid must be the same in the character list, in the created object and in the login call
    // of Enter, or the player who logs in would not be the one with these fields.
    wc.characters = {{kHero, "Tamsin", 20}};
    objwrite::Movement at;
    at.x = 100.0f;
    at.y = 200.0f;
    objwrite::UpdateWriter w;
    // The applications field holds one less than the count, so 2 stands for three applications of
    // Ward. The crit chance is a float sent as its raw bits in a 32-bit field, and 5.5 comes back
    // as "5.50%". Its three free talent points let the first talent offer "Click to learn".
    w.Create(4, kHero, at,
             objwrite::Base(kHero, 25,
                            {{"UNIT_FIELD_HEALTH", 250},
                             {"UNIT_FIELD_MAXHEALTH", 300},
                             {"UNIT_FIELD_LEVEL", 20},
                             {"UNIT_FIELD_BYTES_0", 0x00000101},
                             {"UNIT_FIELD_AURA", uint32_t(kWard), 0},
                             {"UNIT_FIELD_AURA", uint32_t(kHidden), 1},
                             {"UNIT_FIELD_AURA", uint32_t(kFlame), 2},
                             {"UNIT_FIELD_AURAFLAGS", 0x898},
                             {"UNIT_FIELD_AURALEVELS", 20},
                             {"UNIT_FIELD_AURAAPPLICATIONS", 2},
                             {"PLAYER_CHARACTER_POINTS1", 3},
                             {"PLAYER_CRIT_PERCENTAGE", objwrite::FloatBits(5.5f)}}),
             1);
    // The login spells and the action bar (Ember Bolt and the attack) come
    // before the player, as on a real login.
    Bytes spells = {0};
    // The count must match the number of ids in the loop below; each id is followed by a 16-bit
    // zero, and the zero after the loop closes the message with an empty second list.
    PutU16(spells, 2);
    for (int32_t id : {kBolt, kStrike}) {
        PutU16(spells, uint16_t(id));
        PutU16(spells, 0);
    }
    PutU16(spells, 0);
    Bytes buttons;
    // All 120 slots are written, with zero for an empty one. Slots count from 0 here but from 1 in
    // the scripts, so the bolt in slot 0 is what SetAction(1) shows.
    for (uint32_t i = 0; i < 120; ++i) {
        PutU32(buttons, i == 0 ? uint32_t(kBolt) : i == 1 ? uint32_t(kStrike) : 0);
    }
    // Enter waits for something from each of these messages: a known spell, a filled button and
    // the player in the world.
    wc.replies[61] = {ServerMsg(296, spells), ServerMsg(295, buttons), ServerMsg(169, w.Update())};
    return wc;
}

using tooltiptest::Line;
using tooltiptest::Lines;

// The name is duplicated, so the record holds its own string rather than the literal passed in.
// Adding an item also answers tooltips that wait for it: the first test calls this for kLateDust
// and then finds the ritual rebuilt.
void CacheItem(int32_t id, const char* name) {
    ItemStats_C rec{};
    rec.m_name[0] = DBCacheDupString(name);
    rec.m_classID = 7;
    g_itemDBCache.AddItem(std::move(rec), id);
}

// Gives the summon effects a name to print: they find the creature by the id in the effect's misc
// value.
void CacheCreature(int32_t id, const char* name) {
    CreatureStats_C rec{};
    rec.m_name[0] = DBCacheDupString(name);
    g_creatureDBCache.AddItem(std::move(rec), id);
}

}  // namespace

// Stages the interface and tables before a test and empties them after it. A test first builds its
// servers from World(), then calls Enter, which logs the hero in and sets m_tip and m_owner;
// neither pointer may be used earlier. The tests then drive the tooltip directly, or through Run
// where the script methods themselves are being checked.
class SpellTooltipRoad : public tooltiptest::SmallInterfaceRoad {
protected:
    void SetUp() override {
        WorldRoad::SetUp();
        StartInterface("SpellTooltip.xml",
                       {{"SpellTooltip.xml", InterfaceXml()}, {"GlobalStrings.lua", kGlobalStrings}});
        // A fatal assertion leaves just the function it stands in, so a failed interface start
        // would otherwise carry on here and stage tables for an interface that isn't there.
        if (HasFatalFailure()) {
            return;
        }
        StageTables();
    }
    void TearDown() override {
        // A test can fail before the game is loaded, so there may be nothing to destroy.
        if (ClientIsGameLoaded()) {
            ClientDestroyGame(0, 0, 0);
        }
        // Stops what StageTables started, while the aura rows it was built from are still loaded;
        // these are emptied further down.
        ZynClientRunStep("SpellVisualsShutdown", false);
        StopInterface();
        // The caches and tables are globals shared by the whole test program. Whatever is staged
        // here has to be emptied, or later tests would find these spells, items and creatures. A
        // table newly filled in StageTables needs its own line here.
        g_itemDBCache.Clear();
        g_creatureDBCache.Clear();
        Reload(g_spellDB, {});
        Reload(g_spellCastTimesDB, {});
        Reload(g_spellRangeDB, {});
        Reload(g_spellRadiusDB, {});
        Reload(g_spellDurationDB, {});
        Reload(g_spellDispelTypeDB, {});
        Reload(g_spellAuraNamesDB, {});
        Reload(g_spellItemEnchantmentDB, {});
        Reload(g_talentDB, {});
        Reload(g_talentTabDB, {});
        WorldRoad::TearDown();
    }
    // Fills the tables that the spell rows index. The ids set here are the links: a spell with
    // range index 2 reads the row with m_ID 2, whatever its position in the list. A failed
    // start-up step returns before the talent tables are filled.
    static void StageTables() {
        Reload(g_spellDB, Spells());
        SpellCastTimesRec cast{};
        cast.m_ID = 1;
        cast.m_Base = 2500;
        Reload(g_spellCastTimesDB, {cast});
        // The first row keeps a range of 0. The others serve the texts: 30 for the plain range
        // line, 5.5 for "5.5 yards", and 0.5 for the plural rule, where the ceiling of 0.5 is 1
        // and so the word is "yard".
        SpellRangeRec self{}, near{}, close{}, touch{};
        self.m_ID = 1;
        near.m_ID = 2;
        near.m_RangeMax = 30.0f;
        close.m_ID = 3;
        close.m_RangeMax = 5.5f;
        touch.m_ID = 4;
        touch.m_RangeMax = 0.5f;
        Reload(g_spellRangeDB, {self, near, close, touch});
        SpellRadiusRec radius{};
        radius.m_ID = 1;
        // The fraction is there to show that a radius is cut and not rounded: 8.9 is expected as
        // "8 yd".
        radius.m_Radius = 8.9f;
        Reload(g_spellRadiusDB, {radius});
        // One duration for each wording: 30000 ms prints in seconds, 120000 ms in minutes, and the
        // zero of the third row reads "until cancelled".
        SpellDurationRec half{}, two{}, none{};
        half.m_ID = 1;
        half.m_Duration = half.m_MaxDuration = 30000;
        two.m_ID = 2;
        two.m_Duration = two.m_MaxDuration = 120000;
        none.m_ID = 3;
        Reload(g_spellDurationDB, {half, two, none});
        SpellDispelTypeRec magic{};
        magic.m_ID = 1;
        magic.m_Name = Loc("Magic");
        Reload(g_spellDispelTypeDB, {magic});
        std::vector<SpellAuraNamesRec> auras;
        // Each token is also the stem of the names in kGlobalStrings: type 29 reads
        // SPELL_AURA_MOD_STAT, or the same name with _NEG for negative points, and type 13 reads
        // the one with _GEN. Types 12 and 69 have no string of their own, because the stun case
        // expects the sleep wording and Ward brings its own aura description.
        for (auto [type, token] : std::vector<std::pair<int32_t, const char*>>{{3, "SPELL_AURA_PERIODIC_DAMAGE"},
                                                                               {12, "SPELL_AURA_MOD_STUN"},
                                                                               {13, "SPELL_AURA_MOD_DAMAGE_DONE"},
                                                                               {29, "SPELL_AURA_MOD_STAT"},
                                                                               {33, "SPELL_AURA_MOD_DECREASE_SPEED"},
                                                                               {42, "SPELL_AURA_PROC_TRIGGER_SPELL"},
                                                                               {69, "SPELL_AURA_SCHOOL_ABSORB"}}) {
            SpellAuraNamesRec a{};
            a.m_EnumID = type;
            a.m_TextKey = token;
            a.m_Name = Loc(token);
            auras.push_back(a);
        }
        // Every other aura type gets a placeholder row, and the aura-name
        // table is built by the client's own start-up step.
        Reload(g_spellAuraNamesDB, auratest::AllAuraRows(auras));
        // This must come after the rows are loaded, because the step builds its lookup from them;
        // rows loaded later would not be in it.
        ASSERT_TRUE(ZynClientRunStep("SpellVisualsInitialize", true));
        // The race mask of the first tab stays 0, which leaves it open to the hero. The second
        // allows bit 0x2 alone, while the hero's race 1 is bit 0x1, so SetTalent(2, 1) has nothing
        // to show.
        TalentTabRec arms{}, foreign{};
        arms.m_ID = 1;
        arms.m_Name = Loc("Arms");
        arms.m_ClassMask = 0x1;
        foreign.m_ID = 2;  // the hero's class but another race
        foreign.m_Name = Loc("Foreign");
        foreign.m_ClassMask = 0x1;
        foreign.m_RaceMask = 0x2;
        Reload(g_talentTabDB, {arms, foreign});
        TalentRec roots{}, wounds{};
        roots.m_ID = 10;
        roots.m_TabID = 1;
        // Two filled ranks make the talent read "Rank 0/2"; the other talents have one.
        roots.m_SpellRank[0] = kRoot;
        roots.m_SpellRank[1] = kRoot2;
        wounds.m_ID = 11;
        wounds.m_TabID = 1;
        // Tiers count from 0, and tier 1 asks for five points in the tab: "Requires 5 points in
        // Arms Talents".
        wounds.m_TierID = 1;
        wounds.m_SpellRank[0] = kDeep;
        // Refers to the talent's id, not to its spell. The red line then takes the name from the
        // spell of that talent: "Requires 1 point in Deep Roots".
        wounds.m_PrereqTalent[0] = 10;
        TalentRec stranger{};
        stranger.m_ID = 12;
        stranger.m_TabID = 2;
        stranger.m_SpellRank[0] = kOther;
        Reload(g_talentDB, {roots, wounds, stranger});
    }
    // Logs the hero in and waits until the world has answered, then finds the tooltip and its
    // owner. The interface was loaded in SetUp, so both frames exist by name.
    void Enter(RoadServers& road) {
        m_world = &road.world;
        ASSERT_NE(EnterGame(road), nullptr);
        ClientServices_CharacterLogin(kHero, 0, nullptr);
        // The messages arrive over a socket, one after another, so each is waited for on its own.
        // The strike is the last spell in the login list and the last filled button, so once both
        // checks hold, the bolt before it has been read too.
        ASSERT_TRUE(Pump([] {
            return CGGameUI::IsInWorld() && CGSpellBook::IsKnown(kStrike) &&
                   CGActionBar::GetAction(1) == uint32_t(kStrike);
        }));
        m_tip = CGTooltip::GetGameTooltip();
        ASSERT_NE(m_tip, nullptr);
        m_owner = SimpleFrameRegistryGetEntry("UIParent", 0);
        ASSERT_NE(m_owner, nullptr);
    }
    // The call's one result as text, or the error it raised.
    static std::string Run(const std::string& call) {
        // Both globals are cleared first, or a call that fails would be answered with the result
        // of the one before it.
        FrameScript_Execute("LastError = nil TooltipText = nil", "test");
        // The inner parentheses cut the call down to exactly one value. A method that returns
        // nothing then gives tostring(nil), which is "nil"; without them tostring would get no
        // argument and raise an error of its own.
        FrameScript_Execute(("TooltipText = tostring((" + call + "))").c_str(), "test");
        const char* text = nullptr;
        if (FrameScript_GetVariable("LastError", &text) && text != nullptr) {
            return text;
        }
        return FrameScript_GetVariable("TooltipText", &text) && text != nullptr ? text : "<none>";
    }

    CGTooltip* m_tip = nullptr;
    CSimpleFrame* m_owner = nullptr;
};

TEST_F(SpellTooltipRoad, SpellRecordsGiveCostRangeCastTimeCooldownAndDescription) {
    RoadServers road(World());
    Enter(road);
    // kLateDust is left out of the cache on purpose: the ritual's line has to skip it until it
    // arrives at the end of the test.
    CacheItem(kDust, "Ember Dust");
    struct Case {
        const char* name;
        int32_t spell;
        int compact;
        uint32_t cooldown;
        bool changes;  // the tooltip holds a line that changes while shown
        std::vector<Line> lines;
    };
    // Each case gives the full list of lines, so an extra line fails it as surely as a missing
    // one. The compact case passes 5000 ms of cooldown to a spell with a recast of 8000 ms: since
    // that is under a minute, no remaining time is shown and nothing on the tooltip changes with
    // time.
    const Case cases[] = {
        {"cost, cast and recast, range, the parsed description",
         kBolt,
         0,
         0,
         false,
         {{"Ember Bolt", kWhite},
          {"30 Mana", kWhite},
          {"2.5 sec cast", kWhite, "8.0 sec cooldown", kWhite},
          {"30 yd range", kWhite},
          {"Hurls a bolt for 10 to 12 fire damage.", kGold}}},
        {"next swing: no range line; rage in tens; a recast of minutes",
         kSlam,
         0,
         0,
         false,
         {{"Slam", kWhite}, {"15 Rage", kWhite}, {"Next melee", kWhite, "1.5 min cooldown", kWhite}}},
        {"next shot: a ranged spell keeps its range line",
         kShot,
         0,
         0,
         false,
         {{"Aimed Shot", kWhite}, {"Next ranged", kWhite}, {"30 yd range", kWhite}}},
        {"compact: rank, no cost and no cast line; no cooldown line below a minute's recast",
         kBolt,
         1,
         5000,
         false,
         {{"Ember Bolt", kWhite}, {"Rank 2", kGrey}}},
        {"a missing reagent in red; an uncached one left out",
         kRitual,
         0,
         0,
         false,
         {{"Ritual", kWhite}, {"Reagents: |cffff2020Ember Dust (2)|r", kWhite}}},
        {"the attack gives the chance line",
         kStrike,
         0,
         0,
         true,
         {{"Strike", kWhite}, {"5.50% chance to crit", kWhite}}},
    };
    for (const Case& c : cases) {
        m_tip->SetOwner(m_owner, ANCHOR_RIGHT, 0.0f);
        // The returned flag tells whether a line changes while the tooltip is shown. Among these
        // cases that holds for the attack, with its chance line; a remaining cooldown further down
        // sets it too.
        EXPECT_EQ(m_tip->SetSpell(uint32_t(c.spell), c.compact, c.cooldown, 0, nullptr), c.changes) << c.name;
        EXPECT_EQ(Lines(m_tip), c.lines) << c.name;
        EXPECT_TRUE(m_tip->IsVisible()) << c.name;
    }
    // The cooldown left of a spell whose recast is a minute or more: a
    // started minute counts whole.
    const SpellRec* slam = g_spellDB.GetRecord(kSlam);
    ASSERT_NE(slam, nullptr);
    // 61000 ms is one minute and one second, so it rounds up to 2 min; 59000 ms is below a minute
    // and is given as 59 sec. Both stay under the slam's recast of 90000 ms.
    for (auto [left, text] : std::vector<std::pair<uint32_t, const char*>>{{61000, "Cooldown remaining: 2 min"},
                                                                           {59000, "Cooldown remaining: 59 sec"}}) {
        EXPECT_TRUE(m_tip->SetSpell(kSlam, 1, left, 0, nullptr));
        EXPECT_EQ(Lines(m_tip).back(), Line(text, kWhite));
    }
    // The uncached reagent arrives: the ritual is built again with it, once
    // the last record it waited for is in; a reply for another spell does
    // nothing.
    m_tip->SetSpell(kRitual, 1, 0, 0, nullptr);
    // The second argument carries the spell id that the reply was asked for. Here it is the bolt's
    // while the tooltip shows the ritual, so the reply is stale and the two lines must stay as
    // they are.
    TooltipSpellItemStatsCallback(kLateDust, 0xB000000000000000ull | kBolt, &CGTooltip::m_spellID, true);
    EXPECT_EQ(Lines(m_tip).size(), 2u);
    // Putting the record in the cache is all it takes: no further SetSpell is called before the
    // lines are checked again.
    CacheItem(kLateDust, "Late Dust");
    // Both names are red because the hero carries neither item, and the separating comma stays
    // outside the colour codes.
    const std::vector<Line> rebuilt = {{"Ritual", kWhite},
                                       {"Reagents: |cffff2020Ember Dust (2)|r, |cffff2020Late Dust|r", kWhite}};
    EXPECT_EQ(Lines(m_tip), rebuilt);
}

TEST_F(SpellTooltipRoad, SpellTextsExpandTheirValues) {
    RoadServers road(World());
    Enter(road);
    struct Case {
        const char* text;
        // Changes the probe spell before its text is parsed; null leaves the record as Spell made
        // it. The lambdas capture nothing, which is what lets them convert to a plain function
        // pointer.
        void (*edit)(SpellRec& s);
        const char* expected;
        // What the parser is expected to return: false when the text names a spell without a
        // record or holds a code that can't be read. Some output is still written then, and it is
        // checked as well.
        bool complete;
    };
    // Values worth tracing: $/10 turns 15 into 1.5, and $*2 turns -15 into 30, because the sign is
    // dropped. $t1 reads "5" despite its 2000 ms when the spell has proc flag 0x8, while 2500 ms
    // without the flag is cut to 2. An unreadable code stays in the text as written, but
    // "$12345s1" loses the id of the absent spell. The hero is male, so $g picks the first word,
    // trimmed of its spaces.
    const Case cases[] = {
        {"No values here.", nullptr, "No values here.", true},
        {"$s1 and $m1 to $M1", [](SpellRec& s) { Points(s, 0, 10, 20); }, "10 to 20 and 10 to 20", true},
        {"$s1", [](SpellRec& s) { Points(s, 0, 15, 15); }, "15", true},
        {"$/10;s1", [](SpellRec& s) { Points(s, 0, 15, 15); }, "1.5", true},
        {"$*2;s1", [](SpellRec& s) { Points(s, 0, -15, -15); }, "30", true},
        {"$/0;s1", [](SpellRec& s) { Points(s, 0, 15, 15); }, "15", true},  // a divisor of 0 leaves the value
        {"%s $s1 %n 100%", [](SpellRec& s) { Points(s, 0, 15, 15); }, "%s 15 %n 100%", true},  // never a format
        {"$o1 over time",
         [](SpellRec& s) {
             // A total over time: 30000 ms of duration with a tick every 3000 ms makes 10 ticks of
             // 10 points, so 100. The next case sets no period and expects 60, which is a tick
             // every 5 seconds: 6 times 10.
             Points(s, 0, 10, 10);
             s.m_EffectAuraPeriod[0] = 3000;
             s.m_DurationIndex = 1;
         },
         "100 over time", true},
        {"$o1", [](SpellRec& s) { Points(s, 0, 10, 10), s.m_DurationIndex = 1; }, "60", true},
        {"$d", [](SpellRec& s) { s.m_DurationIndex = 1; }, "30.00 sec", true},
        {"$d", [](SpellRec& s) { s.m_DurationIndex = 2; }, "2.00 min", true},
        {"$d", [](SpellRec& s) { s.m_DurationIndex = 3; }, "until cancelled", true},
        {"every $t1 sec", [](SpellRec& s) { s.m_ProcFlags = 0x8, s.m_EffectAuraPeriod[0] = 2000; }, "every 5 sec",
         true},
        {"every $t2 sec", [](SpellRec& s) { s.m_EffectAuraPeriod[1] = 2500; }, "every 2 sec", true},
        {"$r $lyard:yards; and $u $lpoint:points;", [](SpellRec& s) { s.m_RangeIndex = 3, s.m_TextValueU = 1; },
         "5.5 yards and 1 point", true},
        // The range counts for a plural by its ceiling; the points by the value shown.
        {"$r $lyard:yards;", [](SpellRec& s) { s.m_RangeIndex = 4; }, "0.5 yard", true},
        {"$m1 $lpoint:points; to $M1 $lpoint:points;", [](SpellRec& s) { Points(s, 0, 1, 3); }, "1 point to 3 points",
         true},
        {"$s5", [](SpellRec& s) { Points(s, 0, 15, 15); }, "15", true},  // digits past 3 mean the first effect
        {"$a1 yd", [](SpellRec& s) { s.m_EffectRadiusIndex[0] = 1; }, "8 yd", true},
        {"$500s2 from another spell", nullptr, "7 from another spell", true},
        {"$12345s1", nullptr, "$s1", false},
        {"$q and a $", nullptr, "$q and a $", false},
        {"$/2s1", nullptr, "$/2s1", false},
        {"$ghe:she; $g he : she ; $gher", nullptr, "he he her", true},
        {"$z", nullptr, "your inn", true},
        {"$x1 targets", [](SpellRec& s) { s.m_EffectChainTargets[0] = 3; }, "3 targets", true},
    };
    for (const Case& c : cases) {
        // The probe's id is in no staged table. The parser works on the record it is handed, so
        // the row needn't be loaded; looking up another spell, as in "$500s2", does go through the
        // table.
        SpellRec spell = Spell(kOther + 1, "Probe", c.text);
        if (c.edit != nullptr) {
            c.edit(spell);
        }
        char out[256];
        EXPECT_EQ(SpellParserParseText(&spell, out, sizeof out, false, 0, false, 1, false), c.complete) << c.text;
        EXPECT_STREQ(out, c.expected) << c.text;
    }
    // A result that does not fit is cut at the buffer's end; no record, no text.
    SpellRec spell = Spell(kOther + 1, "Probe", "$s1$s1$s1$s1");
    // Four times "123" is twelve characters. The buffer of 8 keeps seven of them and the closing
    // zero, so the third number is cut after its first digit.
    Points(spell, 0, 123, 123);
    char small[8];
    SpellParserParseText(&spell, small, sizeof small, false, 0, false, 1, false);
    EXPECT_STREQ(small, "1231231");
    EXPECT_FALSE(SpellParserParseText(nullptr, small, sizeof small, false, 0, false, 1, false));
}

// The aura descriptions read the aura-name table the client's start-up
// builds from the loaded rows: without it (after the client's stop) no
// aura type has a row, though the rows are still loaded, and the next
// start builds it again.
TEST_F(SpellTooltipRoad, AuraDescriptionsReadTheTableTheClientsStartBuilds) {
    RoadServers road(World());
    Enter(road);
    SpellRec slow = Spell(kOther + 2, "Probe");
    // Effect 6 with aura type 33 prints 100 less the points, so 30 reads "Slows to 70%".
    slow.m_Effect[0] = 6;
    slow.m_EffectAura[0] = 33;
    Points(slow, 0, 30, 30);
    // The buffer starts with a marker text, so a call that wrote nothing would not pass for an
    // empty description. It is filled anew for each call.
    auto line = [&slow] {
        char out[256] = "untouched";
        CGTooltip::GetSpellEffectString(out, sizeof out, &slow, 0, 0, 0, TOOLTIP_DETAIL_NORMAL);
        return std::string(out);
    };
    EXPECT_EQ(line(), "Slows to 70%");
    EXPECT_STREQ(GetSpellAuraEffectToken(33), "SPELL_AURA_MOD_DECREASE_SPEED");
    ZynClientRunStep("SpellVisualsShutdown", false);
    // Shows that the rows themselves are still there, so the fallback token below can come from
    // nothing but the missing lookup.
    ASSERT_EQ(g_spellAuraNamesDB.GetNumRecords(), NUM_SPELL_AURA_TYPES);
    EXPECT_STREQ(GetSpellAuraEffectToken(33), "INVALID_SPELL_AURA_EFFECT");
    EXPECT_NE(line(), "Slows to 70%");
    // Starting the step again also leaves it running, which is the state TearDown finds after the
    // other tests when it stops it.
    ASSERT_TRUE(ZynClientRunStep("SpellVisualsInitialize", true));
    EXPECT_STREQ(GetSpellAuraEffectToken(33), "SPELL_AURA_MOD_DECREASE_SPEED");
    EXPECT_EQ(line(), "Slows to 70%");
}

TEST_F(SpellTooltipRoad, EffectAuraAndEnchantmentDescriptions) {
    RoadServers road(World());
    Enter(road);
    // The summon cases name this id in the first effect's misc value.
    CacheCreature(900, "Hound");
    struct Case {
        const char* name;
        void (*edit)(SpellRec& s);
        TOOLTIP_DETAIL detail;
        const char* expected;
    };
    // The value shown isn't the raw points in several cases: extra attacks add 1 (0 gives "1"),
    // weapon damage adds 100 (50 gives "150%"), and negative stat points lose their sign because
    // the wording already says "Lowers". Attribute 0x6 is 0x2 and 0x4 together, and there the 0x4
    // wins. Three creatures take the string that adds an s to the name, while one takes the string
    // with "a" and prints no number.
    const Case cases[] = {
        {"heal", [](SpellRec& s) { s.m_Effect[0] = 10, Points(s, 0, 50, 60); }, TOOLTIP_DETAIL_NORMAL,
         "Heals 50-60 damage"},
        {"heal at the general level says nothing", [](SpellRec& s) { s.m_Effect[0] = 10, Points(s, 0, 50, 60); },
         TOOLTIP_DETAIL_GENERAL, ""},
        {"extra attacks count one more", [](SpellRec& s) { s.m_Effect[0] = 19, Points(s, 0, 0, 0); },
         TOOLTIP_DETAIL_NORMAL, "1 extra attacks"},
        {"weapon percent adds a hundred", [](SpellRec& s) { s.m_Effect[0] = 31, Points(s, 0, 50, 50); },
         TOOLTIP_DETAIL_NORMAL, "150% weapon damage"},
        {"school damage of a spell without a school", [](SpellRec& s) { s.m_Effect[0] = 2, Points(s, 0, 5, 5); },
         TOOLTIP_DETAIL_NORMAL, "5 damage"},
        {"school damage with its school", [](SpellRec& s) { s.m_Effect[0] = 2, s.m_School = 2, Points(s, 0, 5, 5); },
         TOOLTIP_DETAIL_NORMAL, "5 Fire damage"},
        {"school damage added to a swing (attribute 0x2)",
         [](SpellRec& s) { s.m_Effect[0] = 2, s.m_School = 2, s.m_Attributes = 0x2, Points(s, 0, 5, 5); },
         TOOLTIP_DETAIL_NORMAL, "Adds 5 Fire damage"},
        {"school damage added (attribute 0x400) without a school",
         [](SpellRec& s) { s.m_Effect[0] = 2, s.m_Attributes = 0x400, Points(s, 0, 5, 5); }, TOOLTIP_DETAIL_NORMAL,
         "Adds 5 damage"},
        {"attribute 0x4 takes the adding wording away",
         [](SpellRec& s) { s.m_Effect[0] = 2, s.m_School = 2, s.m_Attributes = 0x6, Points(s, 0, 5, 5); },
         TOOLTIP_DETAIL_NORMAL, "5 Fire damage"},
        {"one wild creature", [](SpellRec& s) { s.m_Effect[0] = 41, s.m_EffectMiscValue[0] = 900, Points(s, 0, 1, 1); },
         TOOLTIP_DETAIL_NORMAL, "Summons a Hound"},
        {"three wild creatures",
         [](SpellRec& s) { s.m_Effect[0] = 41, s.m_EffectMiscValue[0] = 900, Points(s, 0, 3, 3); },
         TOOLTIP_DETAIL_NORMAL, "Summons 3 Hounds"},
        {"an aura of type 33 reads 100 less",
         [](SpellRec& s) { s.m_Effect[0] = 6, s.m_EffectAura[0] = 33, Points(s, 0, 30, 30); }, TOOLTIP_DETAIL_NORMAL,
         "Slows to 70%"},
        {"negative points take the negative wording with positive numbers",
         [](SpellRec& s) { s.m_Effect[0] = 6, s.m_EffectAura[0] = 29, Points(s, 0, -5, -5); }, TOOLTIP_DETAIL_NORMAL,
         "Lowers 5 by Strength"},
        {"a period of 3000 ms ticks every 3 seconds",
         [](SpellRec& s) {
             s.m_Effect[0] = 6, s.m_EffectAura[0] = 3, s.m_School = 2, s.m_EffectAuraPeriod[0] = 3000;
             Points(s, 0, 4, 4);
         },
         TOOLTIP_DETAIL_NORMAL, "4 Fire damage every 3 sec"},
        {"a period of 2500 ms ticks every 2 seconds",
         [](SpellRec& s) {
             // 2500 ms is two and a half seconds; the string takes a whole number, and the half is
             // cut rather than rounded up.
             s.m_Effect[0] = 6, s.m_EffectAura[0] = 3, s.m_School = 2, s.m_EffectAuraPeriod[0] = 2500;
             Points(s, 0, 4, 4);
         },
         TOOLTIP_DETAIL_NORMAL, "4 Fire damage every 2 sec"},
        {"a stun that is a sleep",
         [](SpellRec& s) { s.m_Effect[0] = 6, s.m_EffectAura[0] = 12, s.m_AuraInterruptFlags = 1; },
         TOOLTIP_DETAIL_NORMAL, "Asleep"},
        {"the proc text names the school but is never a format",
         [](SpellRec& s) {
             // Two strings are nested: flag 512 picks PROC_EVENT512_DESC, whose %s becomes "Fire",
             // and the result goes into the second %s of "Casts %s %s". Its %n%x must survive that
             // second step.
             s.m_Effect[0] = 6, s.m_EffectAura[0] = 42, s.m_School = 2, s.m_ProcFlags = 512;
             // This must be a spell of the staged table, since its name is read from there. The
             // next case uses 999, which has no row, and expects the error text instead.
             s.m_EffectTriggerSpell[0] = kBolt;
         },
         TOOLTIP_DETAIL_NORMAL, "Casts Ember Bolt when hit by Fire spells %n%x"},
        {"a proc spell without a record",
         [](SpellRec& s) { s.m_Effect[0] = 6, s.m_EffectAura[0] = 42, s.m_EffectTriggerSpell[0] = 999; },
         TOOLTIP_DETAIL_NORMAL, "Invalid proc spell (999)!  Tell Marten"},
    };
    for (const Case& c : cases) {
        SpellRec spell = Spell(kOther + 2, "Probe");
        // The call has no null check, unlike the one in the parser test, so each case here needs
        // an edit function.
        c.edit(spell);
        char out[256] = "untouched";
        CGTooltip::GetSpellEffectString(out, sizeof out, &spell, 0, 0, 0, c.detail);
        EXPECT_STREQ(out, c.expected) << c.name;
    }
    // A type number that is too large or negative has no row and gives the fallback token; a known
    // type gives its own.
    EXPECT_STREQ(GetSpellAuraEffectToken(131), "INVALID_SPELL_AURA_EFFECT");
    EXPECT_STREQ(GetSpellAuraEffectToken(-1), "INVALID_SPELL_AURA_EFFECT");
    EXPECT_STREQ(GetSpellAuraEffectToken(13), "SPELL_AURA_MOD_DAMAGE_DONE");
    // Enchantments: a resistance names the school first, then the value.
    SpellItemEnchantmentRec ench{};
    // One enchantment record holds three effects, and the loop below asks for them one at a time.
    // The argument 2 is the school, so this slot reads "Fire resistance +10", with a single number
    // because both bounds are 10.
    ench.m_Effect[0] = 4, ench.m_EffectPointsMin[0] = ench.m_EffectPointsMax[0] = 10, ench.m_EffectArg[0] = 2;
    // The same effect with its argument left at 0 reads as armor instead of a resistance, and the
    // two different bounds give the range "3-5".
    ench.m_Effect[1] = 4, ench.m_EffectPointsMin[1] = 3, ench.m_EffectPointsMax[1] = 5;
    // An effect number without a wording here must give the notice text, not an empty line.
    ench.m_Effect[2] = 9;
    const char* const expected[3] = {"Fire resistance +10", "+3-5 Armor", "Missing tooltip info! Please /bug"};
    for (uint32_t i = 0; i < 3; ++i) {
        char out[128];
        CGTooltip::GetItemEnchantString(out, sizeof out, &ench, i, TOOLTIP_DETAIL_NORMAL);
        EXPECT_STREQ(out, expected[i]) << i;
    }
    // Whom an effect hits.
    struct Target {
        void (*edit)(SpellRec& s);
        const char* expected;
    };
    // The implicit target isn't the number in the string's name: 6 reads the words of type 3, and
    // 15 those of type 13. A chain count replaces the "Target:" wording, and a radius adds the
    // distance, with 8.9 cut to 8. The last two cases must overwrite the marker text with an empty
    // string, which shows that the function writes its buffer even when there is nothing to say.
    const Target targets[] = {
        {[](SpellRec& s) { s.m_ImplicitTargetA[0] = 6; }, "Target: an enemy"},
        {[](SpellRec& s) { s.m_ImplicitTargetA[0] = 6, s.m_EffectChainTargets[0] = 3; }, "an enemy, jumping to 3"},
        {[](SpellRec& s) { s.m_ImplicitTargetA[0] = 15, s.m_EffectRadiusIndex[0] = 1; },
         "enemies within 8 yd of the caster"},
        {[](SpellRec& s) { s.m_ImplicitTargetA[0] = 1, s.m_RangeIndex = 1; }, ""},
        {[](SpellRec&) {}, ""},
    };
    for (const Target& t : targets) {
        SpellRec spell = Spell(kOther + 3, "Probe");
        t.edit(spell);
        char out[256] = "untouched";
        CGTooltip::GetSpellTargetString(out, sizeof out, &spell, 0);
        EXPECT_STREQ(out, t.expected);
    }
}

TEST_F(SpellTooltipRoad, BuffAndTalentTooltipsThroughTheScriptMethods) {
    RoadServers road(World());
    Enter(road);
    struct Case {
        const char* script;
        const char* answer;  // the call's result or the error it raised
        std::vector<Line> lines;
    };
    // Here each call goes through the script binding. The first two take the buff's number among
    // the visible ones, counted from 1, whereas SetPlayerBuff counts from 0 and adds the time
    // left. The answer is "nil" when nothing on the tooltip changes, and "1" for the attack's
    // chance line. Action slots give the compact form, so the bolt shows its rank there but its
    // cost and range in the spell book. The attack in slot 2 takes its title from the ATTACK
    // string.
    const Case cases[] = {
        {"GameTooltip:SetUnitBuff('player', 1)",
         "nil",
         {{"Ward", kGold, "Magic", kGold}, {"Absorbs 30 damage.", kWhite}}},
        {"GameTooltip:SetUnitBuff('player', 2)", "nil", {{"Flame Shroud", kGold}, {"More Fire damage", kWhite}}},
        {"GameTooltip:SetPlayerBuff(0)",
         "nil",
         {{"Ward", kGold, "Magic", kGold}, {"Absorbs 30 damage.", kWhite}, {"2 min left", kGold}}},
        {"GameTooltip:SetTalent(1, 1)",
         "nil",
         {{"Deep Roots", kWhite},
          {"Rank 0/2", kWhite},
          {"Roots you for 30.00 sec.", kGold},
          {"Click to learn", kGreen}}},
        {"GameTooltip:SetTalent(1, 2)",
         "nil",
         {{"Deep Wounds", kWhite},
          {"Rank 0/1", kWhite},
          {"Requires 1 point in Deep Roots", kRed},
          {"Requires 5 points in Arms Talents", kRed},
          {"Wounds deeply.", kGold}}},
        {"GameTooltip:SetSpell(1, 'Ability')", "1", {{"Strike", kWhite}, {"5.50% chance to crit", kWhite}}},
        {"GameTooltip:SetSpell(1, 'spell')",
         "nil",
         {{"Ember Bolt", kWhite},
          {"30 Mana", kWhite},
          {"2.5 sec cast", kWhite, "8.0 sec cooldown", kWhite},
          {"30 yd range", kWhite},
          {"Hurls a bolt for 10 to 12 fire damage.", kGold}}},
        {"GameTooltip:SetAction(1)", "nil", {{"Ember Bolt", kWhite}, {"Rank 2", kGrey}}},
        {"GameTooltip:SetAction(2)", "nil", {{"Attack", kWhite}}},
        {"GameTooltip:SetAction(3)", "nil", {{"Ember Bolt", kWhite}, {"Rank 2", kGrey}}},
        {"GameTooltip:SetAction(4)", "nil", {{"Rally", kWhite}}},
    };
    // The bar and the book are the interface's own: a slot filled here and
    // the time the server reports for an aura show at once.
    CGActionBar::SetAction(2, uint32_t(kBolt), 0);
    // The macro's id is known only at run time. It has to be above zero to count as created, and
    // the slot set below is built from it.
    const int32_t rally = CGUIMacros::CreateMacro("Rally", nullptr, "/say rally", 0);
    ASSERT_GT(rally, 0);
    // The bit tells the bar that the number is a macro and not a spell. Index 3 here is slot 4 for
    // the scripts, and the tooltip then shows the macro's name, "Rally".
    CGActionBar::SetAction(3, ACTION_MACRO_BIT | uint32_t(rally), 0);
    // 90000 ms is a minute and a half, which the buff tooltip rounds up to "2 min left". This has
    // to be set before the loop, since SetPlayerBuff(0) reads it there.
    CGBuffBar::UpdateDuration(0, 90000);
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.script), c.answer) << c.script;
        EXPECT_EQ(Lines(m_tip), c.lines) << c.script;
    }
    // Calls that show nothing leave the tooltip as it was; bad arguments
    // raise their usage errors.
    const Case idle[] = {
        {"GameTooltip:SetUnitDebuff('player', 9)", "nil", {}},
        {"GameTooltip:SetUnitBuff('player', 3)", "nil", {}},
        {"GameTooltip:SetTalent(2, 1)", "nil", {}},
        {"GameTooltip:SetSpell(0, 'spell')", "Invalid spell slot in SetSpell", {}},
        {"GameTooltip:SetSpell(1025, 'spell')", "Invalid spell slot in SetSpell", {}},
        {"GameTooltip:SetUnitBuff()", "Usage: SetUnitBuff(\"unit\", index)", {}},
        {"GameTooltip:SetTalent('a')", "Usage: SetTalent(tabIndex, talentIndex)", {}},
        {"GameTooltip:SetAction()", "Usage: SetAction(slot)", {}},
        {"GameTooltip:SetTrainerService(1)", "Invalid trainer service in SetTrainerService(index)", {}},
    };
    // Puts known lines on the tooltip, so that a call that cleared or changed it would be seen.
    // The list is taken once, before the loop, and holds for all the calls after it.
    m_tip->SetSpell(kStrike, 0, 0, 0, nullptr);
    const std::vector<Line> before = Lines(m_tip);
    for (const Case& c : idle) {
        const std::string answer = Run(c.script);
        // The expected text is searched for inside the answer rather than compared whole, because
        // a raised error can carry more than the message itself.
        EXPECT_NE(answer.find(c.answer), std::string::npos) << c.script << " -> " << answer;
        EXPECT_EQ(Lines(m_tip), before) << c.script;
    }
}
