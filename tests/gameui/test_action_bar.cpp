// The action bar, the spell book and the buff bar on the whole road over
// loopback: the client enters the world against our own servers with the
// character's spells, action slots and auras, a small test interface of
// our own (action buttons, a book button, a buff button) calls the script
// functions from its frames' handlers, and the world server receives the
// casts, the slot changes, the book positions and the cancelled auras.

#include "InstallRoad.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/Archive.h"
#include "dbcache/DBCache.h"
#include "dbcache/DBCacheRecord.h"
#include "gameui/GameUI.h"
#include "gameui/actions/Actions.h"
#include "gameui/bindings/KeyBindings.h"
#include "gameui/models/Models.h"
#include "gameui/panels/character/Character.h"
#include "gx/Gx.h"
#include "model/IModel.h"
#include "textures/Textures.h"
#include "spells/Spells.h"
#include "tools/dbc/DBCImage.h"
#include "tools/objwrite/ObjWriter.h"
#include "tools/ztx/ZtxWriter.h"
#include "ui/CSimpleTexture.h"
#include "ui/SimpleRegistry.h"
#include "ui/FrameScript.h"
#include "worldframe/WorldFrame.h"

using namespace nettest;

namespace {

constexpr uint64_t kHero = 0x0000000000002E01ull;
constexpr uint64_t kBread = 0x4000000000002E20ull;  // in backpack slot 23
constexpr uint32_t kBreadId = 7201;
constexpr uint32_t kMissingItem = 7999;
constexpr uint64_t kFlask = 0x4000000000002E21ull;  // in backpack slot 24, three charges left
constexpr uint32_t kFlaskId = 7202;
constexpr uint32_t kBreadSpell = 220;
constexpr uint32_t CMSG_USE_ITEM = 0xAB;
constexpr uint32_t CMSG_SET_ACTION_BUTTON = 0x126;
constexpr uint32_t CMSG_SET_SPELL_POSITION = 0x12B;
constexpr uint32_t CMSG_CAST_SPELL = 0x12C;
constexpr uint32_t CMSG_CANCEL_AURA = 0x134;
// Requests our world server answers with the next changes (601 is the
// settling mark).
constexpr uint32_t kToBear = 600;     // the player takes bear form
constexpr uint32_t kNewRank = 602;    // Ember Bolt is superseded
constexpr uint32_t kDuration = 603;   // Shield's duration
constexpr uint32_t kAurasMove = 604;  // auras come, go and move
constexpr uint32_t kBreadGone = 605;  // the last bread is eaten
constexpr uint32_t kLearn = 606;      // a new spell is learned
constexpr uint32_t kPetSpells = 607;  // the pet's spells
constexpr uint64_t kWolf = 0xF130000000002E30ull;
constexpr uint32_t kMeet = 608;    // another player comes into view
constexpr uint32_t kDrain = 609;   // the hero loses health and mana
constexpr uint32_t kUnflag = 610;  // Shield's slot loses its flags alone
constexpr uint64_t kRival = 0x0000000000002E40ull;

enum : uint32_t {
    kEmber = 201,       // spell list, 30 mana
    kGreatEmber = 202,  // spell list, 500 mana
    kStrike = 203,      // the melee attack (ability)
    kStoneSkin = 204,   // passive
    kBear = 205,        // a shapeshift form (ability)
    kShield = 206,      // a toggled aura
    kGlimmer = 207,     // asks for a taken book slot
    kVeiled = 208,      // hidden aura
    kBleed = 209,       // harmful aura
    kWarmth = 210,      // helpful aura on two slots, no duration
    kFooting = 211,     // passive aura
    kEmber2 = 212,      // Ember Bolt's next rank
    kBlessing = 213,    // a new helpful aura
    kSpark = 214,       // learned in the game, no position
    kBite = 215,        // the pet's
    kRiddle = 216,      // asks for a text target
    kNoRecord = 217,    // a login spell the spell table lacks
};

uint32_t s_now = 0;

SpellRec Spell(uint32_t id, const char* name, const char* rank = "") {
    SpellRec s{};
    s.m_ID = int32_t(id);
    s.m_RangeIndex = 1;
    s.m_EquippedItemClass = -1;
    s.m_SpellIconID = int32_t(id);
    for (const char*& text : s.m_Name.m_text) {
        text = name;
    }
    for (const char*& text : s.m_NameSubtext.m_text) {
        text = rank;
    }
    return s;
}

void LoadTables() {
    std::vector<SpellRec> spells;
    SpellRec ember = Spell(kEmber, "Ember Bolt", "Rank 1");
    ember.m_ManaCost = 30;
    SpellRec great = Spell(kGreatEmber, "Great Ember", "Rank 1");
    great.m_ManaCost = 500;
    SpellRec strike = Spell(kStrike, "Strike");
    strike.m_Effect[0] = 78;
    strike.m_Attributes = 0x10;
    SpellRec stone = Spell(kStoneSkin, "Stone Skin");
    stone.m_Attributes = 0x40;
    SpellRec bear = Spell(kBear, "Bear Form");
    bear.m_Attributes = 0x10;
    bear.m_EffectAura[0] = 36;
    bear.m_EffectMiscValue[0] = 1;
    SpellRec shield = Spell(kShield, "Shield");
    shield.m_ActiveIconID = 299;
    shield.m_DurationIndex = 1;
    shield.m_Effect[2] = 35;  // counts for nothing on a slot the player may cancel
    SpellRec glimmer = Spell(kGlimmer, "Glimmer");
    SpellRec veiled = Spell(kVeiled, "Veiled");
    veiled.m_Attributes = 0x80;
    SpellRec ember2 = Spell(kEmber2, "Ember Bolt", "Rank 2");
    ember2.m_ManaCost = 40;
    // Bleed lasts until cancelled by its negative duration, Footing by its
    // effect 35 on a slot the player cannot cancel, whatever its duration.
    SpellRec bleed = Spell(kBleed, "Bleed");
    bleed.m_DurationIndex = 2;
    SpellRec footing = Spell(kFooting, "Footing");
    footing.m_DurationIndex = 1;
    footing.m_Effect[1] = 35;
    SpellRec riddle = Spell(kRiddle, "Riddle");
    riddle.m_Targets = 0x2000;
    spells = {ember,
              great,
              strike,
              stone,
              bear,
              shield,
              glimmer,
              veiled,
              bleed,
              Spell(kWarmth, "Warmth"),
              footing,
              ember2,
              Spell(kBlessing, "Blessing"),
              Spell(kBreadSpell, "Eat"),
              Spell(kSpark, "Spark"),
              Spell(kBite, "Bite"),
              riddle};
    std::string error;
    ASSERT_TRUE(DBCReloadTable(g_spellDB, spells, &error)) << error;
    // Every spell's icon is "Interface\Icons\Spell_<id>"; 299 is Shield's
    // toggled icon.
    static std::vector<std::string> s_paths;
    s_paths.clear();
    const uint32_t iconIds[] = {201, 202, 203, 204, 205, 206, 207, 209, 210, 211, 212, 213, 215, 299};
    for (uint32_t id : iconIds) {
        s_paths.push_back("Interface\\Icons\\Spell_" + std::to_string(id));
    }
    std::vector<SpellIconRec> icons;
    for (size_t i = 0; i < s_paths.size(); ++i) {
        icons.push_back(SpellIconRec{int32_t(iconIds[i]), s_paths[i].c_str()});
    }
    ASSERT_TRUE(DBCReloadTable(g_spellIconDB, icons, &error)) << error;
    SpellRangeRec near{};
    near.m_ID = 1;
    near.m_RangeMax = 30.0f;
    ASSERT_TRUE(DBCReloadTable(g_spellRangeDB, {near}, &error)) << error;
    SpellDurationRec minute{};
    minute.m_ID = 1;
    minute.m_Duration = 60000;
    SpellDurationRec endless{};
    endless.m_ID = 2;
    endless.m_Duration = -1;
    ASSERT_TRUE(DBCReloadTable(g_spellDurationDB, {minute, endless}, &error)) << error;
    SpellShapeshiftFormRec none{}, bearForm{};
    none.m_ID = 0;
    bearForm.m_ID = 1;
    bearForm.m_BonusActionBar = 3;
    bearForm.m_Flags = 0x1;
    bearForm.m_AttackIconID = 205;  // the bear's paw
    ASSERT_TRUE(DBCReloadTable(g_spellShapeshiftFormDB, {none, bearForm}, &error)) << error;
    ASSERT_TRUE(DBCReloadTable(g_stringLookupsDB,
                               {StringLookupsRec{0, ""}, StringLookupsRec{1, ""}, StringLookupsRec{2, ""},
                                StringLookupsRec{3, "Interface\\Icons"}},
                               &error))
        << error;
}

void ClearTables() {
    DBCReloadTable(g_spellDB, {});
    DBCReloadTable(g_spellIconDB, {});
    DBCReloadTable(g_spellRangeDB, {});
    DBCReloadTable(g_spellDurationDB, {});
    DBCReloadTable(g_spellShapeshiftFormDB, {});
    DBCReloadTable(g_stringLookupsDB, {});
}

void CacheBread() {
    ItemStats_C record{};
    record.m_name[0] = DBCacheDupString("Marsh Bread");
    record.m_quality = 1;
    record.m_stackable = 20;
    record.m_allowableClass = -1;
    record.m_allowableRace = -1;
    record.m_spellID[0] = int32_t(kBreadSpell);
    record.m_spellTrigger[0] = 0;
    record.m_spellCharges[0] = 0;
    g_itemDBCache.AddItem(std::move(record), int32_t(kBreadId));
    // The flask's spell has charges: its slot counts them, not flasks.
    ItemStats_C flask{};
    flask.m_name[0] = DBCacheDupString("Marsh Flask");
    flask.m_quality = 1;
    flask.m_stackable = 1;
    flask.m_allowableClass = -1;
    flask.m_allowableRace = -1;
    flask.m_spellID[0] = int32_t(kBreadSpell);
    flask.m_spellTrigger[0] = 0;
    flask.m_spellCharges[0] = -3;
    g_itemDBCache.AddItem(std::move(flask), int32_t(kFlaskId));
}

Bytes Le(std::initializer_list<std::pair<uint64_t, int>> values) {
    Bytes b;
    for (auto [v, width] : values) {
        for (int i = 0; i < width; ++i) {
            b.push_back(uint8_t(v >> (8 * i)));
        }
    }
    return b;
}

Bytes ActionButtons() {
    uint32_t slots[NUM_ACTION_SLOTS] = {};
    slots[0] = kEmber;
    slots[1] = kGreatEmber;
    slots[2] = kStrike;
    slots[3] = ACTION_ITEM_BIT | kBreadId;
    slots[4] = ACTION_ITEM_BIT | kMissingItem;  // none in the bags: stored as empty
    slots[5] = ACTION_MACRO_BIT | 7;
    slots[6] = kShield;
    slots[7] = 299;          // a spell the player does not know: skipped
    slots[8] = 0x20000000u;  // no kind at all
    slots[9] = kBear;
    slots[10] = kNoRecord;  // a login spell without a spell record: skipped
    slots[40] = ACTION_ITEM_BIT | kFlaskId;
    Bytes b;
    for (uint32_t v : slots) {
        Bytes one = Le({{v, 4}});
        b.insert(b.end(), one.begin(), one.end());
    }
    return b;
}

Bytes InitialSpells() {
    // Glimmer asks for the first slot, which Ember Bolt holds.
    const std::pair<uint32_t, int32_t> spells[] = {{kEmber, 1},  {kGreatEmber, 2}, {kStrike, -1}, {kBear, -2},
                                                   {kShield, 3}, {kStoneSkin, 4},  {kGlimmer, 1},
                                                   {kNoRecord, 5}};
    Bytes b = Le({{0, 1}, {sizeof spells / sizeof spells[0], 2}});
    for (auto [spell, slot] : spells) {
        Bytes one = Le({{spell, 2}, {uint16_t(int16_t(slot)), 2}});
        b.insert(b.end(), one.begin(), one.end());
    }
    Bytes none = Le({{0, 2}});
    b.insert(b.end(), none.begin(), none.end());
    return b;
}

WorldServerConfig World() {
    WorldServerConfig wc;
    wc.characters = {{kHero, "Tamsin", 12}};
    objwrite::UpdateWriter w;
    objwrite::Movement here;
    // Auras: Shield (cancelable), Veiled (hidden), Warmth twice, Bleed
    // (harmful), Footing (passive).
    w.Create(4, kHero, here,
             objwrite::Base(kHero, 25,
                            {{"UNIT_FIELD_HEALTH", 250},
                             {"UNIT_FIELD_MAXHEALTH", 300},
                             {"UNIT_FIELD_LEVEL", 12},
                             {"UNIT_FIELD_BYTES_0", 0x00000101},
                             {"UNIT_FIELD_POWER1", 100},
                             {"UNIT_FIELD_MAXPOWER1", 100},
                             {"UNIT_FIELD_AURA", kShield, 0},
                             {"UNIT_FIELD_AURA", kVeiled, 1},
                             {"UNIT_FIELD_AURA", kWarmth, 2},
                             {"UNIT_FIELD_AURA", kWarmth, 3},
                             {"UNIT_FIELD_AURA", kBleed, 32},
                             {"UNIT_FIELD_AURA", kFooting, 40},
                             {"UNIT_FIELD_AURAFLAGS", 0x2223, 0},
                             {"UNIT_FIELD_AURAFLAGS", 0x02, 4},
                             {"UNIT_FIELD_AURAFLAGS", 0x02, 5},
                             {"PLAYER_FIELD_INV_SLOT_HEAD", uint32_t(kBread), 46},
                             {"PLAYER_FIELD_INV_SLOT_HEAD", uint32_t(kBread >> 32), 47},
                             {"PLAYER_FIELD_INV_SLOT_HEAD", uint32_t(kFlask), 48},
                             {"PLAYER_FIELD_INV_SLOT_HEAD", uint32_t(kFlask >> 32), 49}}),
             1);
    std::vector<objwrite::Field> bread =
        objwrite::Base(kBread, 3, {{"OBJECT_FIELD_ENTRY", kBreadId}, {"ITEM_FIELD_STACK_COUNT", 5}});
    for (const char* holder : {"ITEM_FIELD_CONTAINED", "ITEM_FIELD_OWNER"}) {
        auto guid = objwrite::GuidField(holder, kHero);
        bread.insert(bread.end(), guid.begin(), guid.end());
    }
    w.Create(1, kBread, here, bread);
    std::vector<objwrite::Field> flask = objwrite::Base(
        kFlask, 3, {{"OBJECT_FIELD_ENTRY", kFlaskId}, {"ITEM_FIELD_STACK_COUNT", 1}, {"ITEM_FIELD_SPELL_CHARGES", uint32_t(-3)}});
    for (const char* holder : {"ITEM_FIELD_CONTAINED", "ITEM_FIELD_OWNER"}) {
        auto guid = objwrite::GuidField(holder, kHero);
        flask.insert(flask.end(), guid.begin(), guid.end());
    }
    w.Create(1, kFlask, here, flask);
    wc.replies[61] = {ServerMsg(295, ActionButtons()), ServerMsg(296, InitialSpells()), ServerMsg(169, w.Update())};
    objwrite::UpdateWriter bear;
    bear.Values(4, kHero, {{"UNIT_FIELD_BYTES_1", 0x00010000}});
    wc.replies[kToBear] = {ServerMsg(169, bear.Update())};
    wc.replies[kNewRank] = {ServerMsg(298, Le({{kEmber, 2}, {kEmber2, 2}}))};
    wc.replies[kDuration] = {ServerMsg(309, Le({{0, 1}, {30000, 4}}))};
    // Slot 0 and 2 empty, Blessing in 4, Shield in 5 (cancelable).
    objwrite::UpdateWriter moved;
    moved.Values(4, kHero,
                 {{"UNIT_FIELD_AURA", 0, 0},
                  {"UNIT_FIELD_AURA", 0, 2},
                  {"UNIT_FIELD_AURA", kBlessing, 4},
                  {"UNIT_FIELD_AURA", kShield, 5},
                  {"UNIT_FIELD_AURAFLAGS", 0x00322020, 0}});
    wc.replies[kAurasMove] = {ServerMsg(169, moved.Update())};
    objwrite::UpdateWriter eaten;
    eaten.Values(4, kHero, {{"PLAYER_FIELD_INV_SLOT_HEAD", 0, 46}, {"PLAYER_FIELD_INV_SLOT_HEAD", 0, 47}});
    wc.replies[kBreadGone] = {ServerMsg(169, eaten.Update()), ServerMsg(170, Le({{kBread, 8}}))};
    wc.replies[kLearn] = {ServerMsg(297, Le({{kSpark, 2}, {0, 2}}))};
    // The wolf's spells: its value and orders, ten empty bar actions, Bite
    // and a spell without a record, no cooldowns.
    Bytes pet = Le({{kWolf, 8}, {0, 4}, {0, 4}});
    for (int i = 0; i < 10; ++i) {
        Bytes none = Le({{0, 4}});
        pet.insert(pet.end(), none.begin(), none.end());
    }
    Bytes spells = Le({{2, 1}, {kBite, 2}, {4444, 2}, {0, 1}});
    pet.insert(pet.end(), spells.begin(), spells.end());
    wc.replies[kPetSpells] = {ServerMsg(375, pet)};
    // Another player comes into view; later the hero is hurt and drained.
    objwrite::UpdateWriter rival;
    objwrite::Movement near;
    near.x = 4.0f;
    rival.Create(4, kRival, near,
                 objwrite::Base(kRival, 25,
                                {{"UNIT_FIELD_HEALTH", 90},
                                 {"UNIT_FIELD_MAXHEALTH", 120},
                                 {"UNIT_FIELD_LEVEL", 9},
                                 {"UNIT_FIELD_BYTES_0", 0x00010202},
                                 {"UNIT_FIELD_POWER1", 40},
                                 {"UNIT_FIELD_MAXPOWER1", 80}}));
    wc.replies[kMeet] = {ServerMsg(169, rival.Update())};
    objwrite::UpdateWriter drained;
    drained.Values(4, kHero, {{"UNIT_FIELD_HEALTH", 200}, {"UNIT_FIELD_POWER1", 10}});
    wc.replies[kDrain] = {ServerMsg(169, drained.Update())};
    objwrite::UpdateWriter unflagged;
    unflagged.Values(4, kHero, {{"UNIT_FIELD_AURAFLAGS", 0x2220, 0}});
    wc.replies[kUnflag] = {ServerMsg(169, unflagged.Update())};
    return wc;
}

// The test interface: three action buttons, a spell book button and a buff
// button whose handlers call the script functions, and a watcher of the
// bars' events.
const char kInterface[] = R"(<Ui>
  <Button name="BarButton1" parent="UIParent" id="1">
    <Size><AbsDimension x="36" y="36"/></Size>
    <Anchors><Anchor point="BOTTOMLEFT"><Offset><AbsDimension x="10" y="10"/></Offset></Anchor></Anchors>
    <Scripts>
      <OnLoad>this:RegisterForClicks("LeftButtonDown", "RightButtonDown")</OnLoad>
      <OnClick>BarSaw("click " .. this:GetID()); UseAction(this:GetID(), 1)</OnClick>
    </Scripts>
  </Button>
  <Button name="BarButton7" parent="UIParent" id="7">
    <Size><AbsDimension x="36" y="36"/></Size>
    <Anchors><Anchor point="BOTTOMLEFT"><Offset><AbsDimension x="60" y="10"/></Offset></Anchor></Anchors>
    <Scripts>
      <OnLoad>this:RegisterForClicks("LeftButtonDown")</OnLoad>
      <OnClick>UseAction(this:GetID(), 1)</OnClick>
    </Scripts>
  </Button>
  <Button name="BarButton4" parent="UIParent" id="4">
    <Size><AbsDimension x="36" y="36"/></Size>
    <Anchors><Anchor point="BOTTOMLEFT"><Offset><AbsDimension x="110" y="10"/></Offset></Anchor></Anchors>
    <Scripts>
      <OnLoad>this:RegisterForClicks("LeftButtonDown")</OnLoad>
      <OnClick>UseAction(this:GetID(), 1)</OnClick>
    </Scripts>
  </Button>
  <Button name="BookButton2" parent="UIParent" id="2">
    <Size><AbsDimension x="36" y="36"/></Size>
    <Anchors><Anchor point="BOTTOMLEFT"><Offset><AbsDimension x="160" y="10"/></Offset></Anchor></Anchors>
    <Scripts>
      <OnLoad>this:RegisterForClicks("LeftButtonDown")</OnLoad>
      <OnClick>CastSpell(this:GetID(), "spell")</OnClick>
    </Scripts>
  </Button>
  <Button name="PetButton1" parent="UIParent" id="1">
    <Size><AbsDimension x="36" y="36"/></Size>
    <Anchors><Anchor point="BOTTOMLEFT"><Offset><AbsDimension x="260" y="10"/></Offset></Anchor></Anchors>
    <Scripts>
      <OnLoad>this:RegisterForClicks("LeftButtonDown")</OnLoad>
      <OnClick>CastSpell(this:GetID(), "pet")</OnClick>
    </Scripts>
  </Button>
  <Button name="FormButton1" parent="UIParent" id="1">
    <Size><AbsDimension x="36" y="36"/></Size>
    <Anchors><Anchor point="BOTTOMLEFT"><Offset><AbsDimension x="210" y="10"/></Offset></Anchor></Anchors>
    <Scripts>
      <OnLoad>this:RegisterForClicks("LeftButtonDown")</OnLoad>
      <OnClick>CastShapeshiftForm(this:GetID())</OnClick>
    </Scripts>
  </Button>
  <Button name="BuffButton0" parent="UIParent" id="0">
    <Size><AbsDimension x="36" y="36"/></Size>
    <Anchors><Anchor point="TOPRIGHT"><Offset><AbsDimension x="-10" y="-10"/></Offset></Anchor></Anchors>
    <Scripts>
      <OnLoad>this:RegisterForClicks("RightButtonDown")</OnLoad>
      <OnClick>CancelPlayerBuff(this:GetID())</OnClick>
    </Scripts>
  </Button>
  <Frame name="BarWatcher" parent="UIParent">
    <Scripts>
      <OnLoad>
        this:RegisterEvent("ACTIONBAR_SLOT_CHANGED");
        this:RegisterEvent("UPDATE_BONUS_ACTIONBAR");
        this:RegisterEvent("ACTIONBAR_PAGE_CHANGED");
        this:RegisterEvent("SPELLS_CHANGED");
        this:RegisterEvent("PLAYER_AURAS_CHANGED");
        this:RegisterEvent("UPDATE_SHAPESHIFT_FORMS");
        this:RegisterEvent("ACTIONBAR_SHOWGRID");
        this:RegisterEvent("ACTIONBAR_HIDEGRID");
        this:RegisterEvent("UI_ERROR_MESSAGE");
        this:RegisterEvent("SPELLCAST_FAILED");
      </OnLoad>
      <OnEvent>BarSaw(event, arg1)</OnEvent>
    </Scripts>
  </Frame>
</Ui>)";

const char kInterfaceScript[] = R"(
BarSeen = {}
function BarSaw(name, first)
    if first then table.insert(BarSeen, name .. " " .. first) else table.insert(BarSeen, name) end
end
function _ERRORMESSAGE(m) BarSaw("error " .. m) end
function J(...)
    local s = ''
    for i = 1, arg.n do s = s .. (i > 1 and ',' or '') .. tostring(arg[i]) end
    return s
end
function BuffList(filter)
    local s, i = '', 0
    while true do
        local index, untilCancelled = GetPlayerBuff(i, filter)
        if index < 0 then return s end
        s = s .. (i > 0 and ' ' or '') .. index .. ':' .. untilCancelled
        i = i + 1
    end
end
)";

std::string s_macroName;
bool s_macroRunning = false;
std::vector<int32_t> s_macrosRun;

class ActionRoad : public InstallRoad {
protected:
    void SetUp() override {
        InstallRoad::SetUp();
        LoadTables();
        s_now = 0xFFFFF000u;  // just below the wrap
        CGGameUI::SetClock([] { return s_now; });
        s_macroRunning = false;
        s_macrosRun.clear();

        m_road = std::make_unique<RoadServers>(World());
        m_world = &m_road->world;
        ASSERT_NE(EnterGame(*m_road), nullptr);
        // Macros of the test's own in place of the macro table the game's
        // start joined to the bar.
        ACTIONBARMACROS macros;
        macros.name = [](int32_t id) -> const char* { return id == 7 ? s_macroName.c_str() : nullptr; };
        macros.fullIconPath = [](int32_t id, char* buffer, uint32_t size) {
            QStrCopy(buffer, id == 7 ? "Interface\\Icons\\Macro_Hail" : "", size);
        };
        macros.run = [](int32_t id) { s_macrosRun.push_back(id); };
        macros.running = [] { return s_macroRunning; };
        ActionBarSetMacros(&macros);
        s_macroName = "Hail";
        CacheBread();
        FrameScript_Execute(kInterfaceScript, "action road");
        CStatus status;
        FrameXML_ProcessBuffer("Interface\\FrameXML\\ActionRoad.xml", kInterface, uint32_t(sizeof kInterface - 1),
                               &status);
        FrameXML_FreeHashNodes();
        ClientServices_CharacterLogin(kHero, 0, nullptr);
        ASSERT_TRUE(Pump([] { return CGGameUI::IsInWorld() && OBJECT_PTR(kBread) != nullptr; }));
    }
    void TearDown() override {
        ClientDestroyGame(0, 0, 0);
        ClientServices_Disconnect();
        m_road.reset();
        ActionBarSetMacros(nullptr);
        CGGameUI::SetClock(nullptr);
        g_itemDBCache.Clear();
        ClearTables();
        InstallRoad::TearDown();
    }

    // The results of a script call joined by commas ("nil" for nil), or
    // "error <message>" when the call raised one.
    static std::string Answer(const std::string& call) {
        FrameScript_Execute("BarSeen = {} BarAnswer = '<none>'", "test");
        FrameScript_Execute(("BarAnswer = J(" + call + ")").c_str(), "test");
        const char* text = nullptr;
        std::string answer = FrameScript_GetVariable("BarAnswer", &text) ? text : "<none>";
        std::string seen = Seen();
        return seen.rfind("error ", 0) == 0 ? seen : answer;
    }
    static std::string Seen() {
        FrameScript_Execute("BarText = table.concat(BarSeen, '|')", "test");
        const char* text = nullptr;
        return FrameScript_GetVariable("BarText", &text) ? text : "<none>";
    }
    static void Forget() { FrameScript_Execute("BarSeen = {}", "test"); }
    static void Run(const char* script) { FrameScript_Execute(script, "test"); }

    // A press of the mouse on a frame of the test interface, as the frame
    // engine hands it over.
    static void Press(const char* frame, uint32_t button = MOUSE_BUTTON_LEFT) {
        auto* target = dynamic_cast<CSimpleButton*>(SimpleFrameRegistryGetEntry(frame, 0));
        ASSERT_NE(target, nullptr) << frame;
        CRect rect;
        ASSERT_TRUE(target->GetRect(&rect)) << frame;
        CMouseEvent event;
        event.data.button = button;
        event.data.x = (rect.minx + rect.maxx) / 2;
        event.data.y = (rect.miny + rect.maxy) / 2;
        EXPECT_EQ(target->OnLayerMouseDown(event), 1) << frame;
        target->OnLayerMouseUp(event);
    }

    // The client's messages of an id, once every earlier message is in.
    std::vector<Bytes> Messages(uint32_t id) {
        Settle();
        return Received(id);
    }
    static Bytes Slot(uint8_t slot, uint32_t value) { return Le({{CMSG_SET_ACTION_BUTTON, 4}, {slot, 1}, {value, 4}}); }
    static Bytes Position(uint32_t spell, int32_t position) {
        return Le({{CMSG_SET_SPELL_POSITION, 4}, {spell, 4}, {uint32_t(position), 4}});
    }
    // The server's answer to a cast is not waited for: the cast ends here.
    static void EndCast() { Spell_C_CancelSpell(false, false, SPELL_FAILED_ERROR); }
    static uint32_t SpellOf(const Bytes& message) {
        uint32_t spell = 0;
        std::memcpy(&spell, message.data() + 4, 4);
        return spell;
    }

    std::unique_ptr<RoadServers> m_road;
};

struct Case {
    std::string call;
    std::string expected;
};

void Expect(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        std::string answer = c.call;
        FrameScript_Execute("BarSeen = {} BarAnswer = '<none>'", "test");
        FrameScript_Execute(("BarAnswer = J(" + c.call + ")").c_str(), "test");
        const char* text = nullptr;
        answer = FrameScript_GetVariable("BarAnswer", &text) ? text : "<none>";
        FrameScript_Execute("BarText = table.concat(BarSeen, '|')", "test");
        const char* seen = nullptr;
        std::string log = FrameScript_GetVariable("BarText", &seen) ? seen : "";
        if (c.expected.rfind("error ", 0) == 0) {
            EXPECT_NE(log.find(c.expected.substr(6)), std::string::npos) << c.call << ": " << log;
        } else {
            EXPECT_EQ(answer, c.expected) << c.call;
            EXPECT_EQ(log.find("error"), std::string::npos) << c.call << ": " << log;
        }
    }
}

TEST_F(ActionRoad, SlotsShowTheirContentsAndThePlayersState) {
    // The server's values, as the player code stores them at world entry:
    // the missing item, the unknown spell and nothing else are left out.
    EXPECT_EQ(CGActionBar::GetAction(0), kEmber);
    EXPECT_EQ(CGActionBar::GetAction(4), 0u);
    EXPECT_EQ(CGActionBar::GetAction(7), 0u);
    EXPECT_EQ(CGActionBar::GetAction(8), 0x20000000u);
    EXPECT_EQ(CGActionBar::GetAction(10), 0u);
    EXPECT_EQ(CGActionBar::KindOf(CGActionBar::GetAction(3)), ACTIONKIND_ITEM);
    EXPECT_EQ(CGActionBar::IdOf(CGActionBar::GetAction(5)), 7);
    EXPECT_TRUE(Messages(CMSG_SET_ACTION_BUTTON).empty()) << "the server's own values go back to nobody";

    Expect({
        // slot contents
        {"HasAction(1)", "1"},
        {"HasAction(5)", "nil"},
        {"HasAction(9)", "1"},
        {"GetActionTexture(1)", "Interface\\Icons\\Spell_201"},
        {"GetActionTexture(3)", "Interface\\Buttons\\Spell-Reset"},  // the attack, empty-handed
        {"GetActionTexture(4)", "Interface\\Icons\\INV_Misc_QuestionMark"},
        {"GetActionTexture(6)", "Interface\\Icons\\Macro_Hail"},
        {"GetActionTexture(7)", "Interface\\Icons\\Spell_299"},  // Shield's aura is on: its toggled icon
        {"GetActionTexture(9)", "nil"},
        {"GetActionTexture(12)", "nil"},
        {"GetActionText(6)", "Hail"},
        {"GetActionText(1)", "nil"},
        {"GetActionCount(4)", "5"},
        {"GetActionCount(41)", "3"},  // the flask's charges
        {"GetActionCount(1)", "0"},
        {"GetActionCooldown(1)", "0,0,1"},
        {"GetActionCooldown(12)", "0,0,0"},
        {"IsAttackAction(3)", "1"},
        {"IsAttackAction(1)", "nil"},
        {"IsAutoRepeatAction(1)", "nil"},
        {"IsCurrentAction(1)", "nil"},
        {"IsCurrentAction(3)", "nil"},
        // usable, and the reason
        {"IsUsableAction(1)", "1,nil"},
        {"IsUsableAction(2)", "nil,1"},  // 500 mana of 100
        {"IsUsableAction(3)", "1,nil"},
        {"IsUsableAction(4)", "1,nil"},
        {"IsUsableAction(6)", "1,nil"},
        {"IsUsableAction(7)", "1,nil"},
        {"IsUsableAction(9)", "nil,nil"},
        {"IsUsableAction(12)", "nil,nil"},
        {"GetBonusBarOffset()", "0"},
        // slots outside the bar are refused with nil, never read
        {"HasAction(0)", "nil"},
        {"HasAction(121)", "nil"},
        {"HasAction(-3)", "nil"},
        {"HasAction(1e300)", "nil"},
        {"GetActionTexture(0.5)", "nil"},
        {"GetActionCooldown(500)", "nil"},
        {"IsUsableAction(-1)", "nil,nil"},
        {"UseAction(0)", ""},
        {"UseAction(121, 0)", ""},
        {"PickupAction(-1)", ""},
        {"PickupAction(4294967296)", ""},
        {"PlaceAction(999)", ""},
        {"HasAction(120.9)", "nil"},
        {"HasAction(120)", "nil"},
        // the usage errors
        {"HasAction('one')", "error Usage: HasAction(slot)"},
        {"UseAction()", "error Usage: UseAction(slot, [checkCursor])"},
        {"IsAutoRepeatAction(nil)", "error Usage: IsAutorepeatAction(slot)"},
    });
    EXPECT_TRUE(Messages(CMSG_SET_ACTION_BUTTON).empty());

    // A running cooldown: start and duration in seconds with fractions.
    Spell_C_SetCooldownLeft(int32_t(kEmber), 0, 0, 1500, 0, false, SPELL_HISTORY_PLAYER);
    for (const char* call : {"GetActionCooldown(1)", "GetSpellCooldown(1, 'spell')"}) {
        const std::string cooldown = Answer(call);
        const size_t comma = cooldown.find(',');
        ASSERT_NE(comma, std::string::npos) << cooldown;
        EXPECT_GT(std::stod(cooldown.substr(0, comma)), 0.0) << cooldown;
        EXPECT_EQ(cooldown.substr(comma + 1), "1.5,1") << call;
    }

    // A change of form moves the bonus bar; its event tells the scripts.
    Forget();
    Ask(kToBear);
    ASSERT_TRUE(Pump([] { return CGActionBar::GetBonusPage() == 3; }));
    EXPECT_NE(Seen().find("UPDATE_BONUS_ACTIONBAR"), std::string::npos) << Seen();
    Expect({{"GetBonusBarOffset()", "3"},
            {"IsCurrentAction(10)", "1"},
            {"IsUsableAction(4)", "1,nil"},
            {"GetActionTexture(3)", "Interface\\Icons\\Spell_205"}});  // the attack shows the form's own icon
    Forget();
    Run("ChangeActionBarPage()");
    EXPECT_EQ(Seen(), "ACTIONBAR_PAGE_CHANGED");
}

TEST_F(ActionRoad, ButtonsCastUseAndMoveActions) {
    // A press on the action button casts its spell; the same call from a
    // script that no press started does nothing.
    Forget();
    Press("BarButton1");
    std::vector<Bytes> casts = Messages(CMSG_CAST_SPELL);
    ASSERT_EQ(casts.size(), 1u) << Seen();
    EXPECT_EQ(SpellOf(casts[0]), kEmber);
    EXPECT_EQ(Seen(), "click 1");
    // The scripts stop the cast they see; nothing waits for a target.
    EXPECT_EQ(Answer("SpellIsTargeting()"), "nil");
    EXPECT_EQ(Answer("SpellStopCasting()"), "1");
    EXPECT_EQ(Answer("SpellStopCasting()"), "nil");
    EXPECT_EQ(Answer("SpellStopTargeting()"), "nil");
    std::vector<Bytes> stops = Messages(0x12D);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(SpellOf(stops[0]), kEmber);
    Run("UseAction(1) BarButton1:Click()");
    EXPECT_EQ(Messages(CMSG_CAST_SPELL).size(), 1u);
    // The toggled spell's button cancels its aura; the bread's uses a loaf.
    Press("BarButton7");
    std::vector<Bytes> cancels = Messages(CMSG_CANCEL_AURA);
    ASSERT_EQ(cancels.size(), 1u);
    EXPECT_EQ(SpellOf(cancels[0]), kShield);
    Press("BarButton4");
    EXPECT_EQ(Messages(CMSG_USE_ITEM).size(), 1u) << Seen();
    EndCast();

    // Picking a spell up empties the slot and tells the server; placing it
    // in an empty slot moves it, the cursor empty again.
    Forget();
    Run("PickupAction(1)");
    EXPECT_EQ(CursorContents().type, UICURSOR_SPELL);
    EXPECT_EQ(CursorContents().spell, int32_t(kEmber));
    Run("PlaceAction(11)");
    EXPECT_EQ(CursorContents().type, UICURSOR_NONE);
    EXPECT_EQ(CGActionBar::GetAction(10), kEmber);
    EXPECT_EQ(Messages(CMSG_SET_ACTION_BUTTON), (std::vector<Bytes>{Slot(0, 0), Slot(10, kEmber)}));
    EXPECT_EQ(Seen(), "ACTIONBAR_SHOWGRID|ACTIONBAR_SLOT_CHANGED 1|ACTIONBAR_HIDEGRID|ACTIONBAR_SLOT_CHANGED 11");
    // The held spell dropped on the slot that holds it only empties the
    // cursor; a passive spell is refused and stays held.
    CGSpellBook::PickupSpell(0, UI_SPELL_TYPE_SPELL);
    ASSERT_EQ(CursorContents().spell, int32_t(kEmber));
    Run("PlaceAction(11)");
    EXPECT_EQ(CursorContents().type, UICURSOR_NONE);
    CGSpellBook::PickupSpell(3, UI_SPELL_TYPE_SPELL);
    ASSERT_EQ(CursorContents().spell, int32_t(kStoneSkin));
    Run("PlaceAction(12)");
    EXPECT_EQ(CGActionBar::GetAction(11), 0u);
    EXPECT_EQ(CursorContents().spell, int32_t(kStoneSkin));
    // Placing onto a full slot swaps: the slot's spell goes onto the cursor.
    CursorClear(1);
    Run("PickupAction(2) PlaceAction(11)");
    EXPECT_EQ(CGActionBar::GetAction(10), kGreatEmber);
    EXPECT_EQ(CursorContents().spell, int32_t(kEmber));
    CursorClear(1);
    EXPECT_EQ(Messages(CMSG_SET_ACTION_BUTTON),
              (std::vector<Bytes>{Slot(0, 0), Slot(10, kEmber), Slot(1, 0), Slot(10, kGreatEmber)}));

    // The bag's bread dragged onto an empty slot stores the item type; the
    // item stays in its bag.
    CursorSetItem(kBread, kHero, 23, 1, 0);
    ASSERT_EQ(CursorContents().type, UICURSOR_ITEM);
    Run("PlaceAction(13)");
    EXPECT_EQ(CGActionBar::GetAction(12), ACTION_ITEM_BIT | kBreadId);
    EXPECT_EQ(CursorContents().type, UICURSOR_NONE);
    // Picking an item slot up holds the action item; placing puts it back.
    Run("PickupAction(13)");
    EXPECT_EQ(CursorContents().type, UICURSOR_ACTIONITEM);
    EXPECT_EQ(CursorContents().virtualID, kBreadId);
    Run("PlaceAction(14)");
    EXPECT_EQ(CGActionBar::GetAction(13), ACTION_ITEM_BIT | kBreadId);

    // The last bread eaten clears every slot that held the type, each
    // change sent.
    Ask(kBreadGone);
    ASSERT_TRUE(Pump([] { return CGActionBar::GetAction(3) == 0; }));
    EXPECT_EQ(CGActionBar::GetAction(13), 0u);
    std::vector<Bytes> changes = Messages(CMSG_SET_ACTION_BUTTON);
    ASSERT_GE(changes.size(), 2u);
    EXPECT_EQ(std::vector<Bytes>(changes.end() - 2, changes.end()), (std::vector<Bytes>{Slot(3, 0), Slot(13, 0)}));

    // A macro slot runs its macro on a press; deleting a macro in two slots
    // clears the lower one only.
    CGActionBar::SetAction(20, ACTION_MACRO_BIT | 7, 1);
    CGActionBar::RemoveMacro(7);
    EXPECT_EQ(CGActionBar::GetAction(5), 0u);
    EXPECT_EQ(CGActionBar::GetAction(20), ACTION_MACRO_BIT | 7);
}

// A spell that wants a text waits in targeting mode until a script gives
// the text: the cast then goes with it, and no later text is taken.
TEST_F(ActionRoad, ATextTargetSpellTakesItsTextFromTheScripts) {
    Expect({{"SpellTargetText('early')", "nil"}, {"SpellTargetText()", "error Usage: SpellTargetText(\"text\")"}});
    const size_t before = Messages(CMSG_CAST_SPELL).size();
    ASSERT_EQ(Spell_C_CastSpell(int32_t(kRiddle), nullptr, 0), 1);
    EXPECT_EQ(Answer("SpellIsTargeting()"), "1");
    EXPECT_EQ(Messages(CMSG_CAST_SPELL).size(), before);
    Expect({{"SpellTargetText('Harbour')", "1"}, {"SpellIsTargeting()", "nil"}, {"SpellTargetText('again')", "nil"}});
    const std::vector<Bytes> casts = Messages(CMSG_CAST_SPELL);
    ASSERT_EQ(casts.size(), before + 1);
    EXPECT_EQ(SpellOf(casts.back()), kRiddle);
    const std::string sent(casts.back().begin() + 10, casts.back().end());
    EXPECT_EQ(sent.substr(0, 8), std::string("Harbour\0", 8));
    EndCast();
}

TEST_F(ActionRoad, TheBookOrdersCastsAndFollowsNewRanks) {
    // The server's positions where free; the spell whose slot was taken
    // goes to the first free one and the server is told.
    Expect({
        {"GetSpellName(1, 'spell')", "Ember Bolt,Rank 1"},
        {"GetSpellName(2, 'SPELL')", "Great Ember,Rank 1"},
        {"GetSpellName(3, 'spell')", "Shield,"},
        {"GetSpellName(4, 'spell')", "Stone Skin,"},
        {"GetSpellName(5, 'spell')", "Glimmer,"},
        {"GetSpellName(6, 'spell')", "nil,nil"},
        {"GetSpellName(1, 'ability')", "Strike,"},
        {"GetSpellName(2, 'ability')", "Bear Form,"},
        {"GetSpellTexture(1, 'ability')", "Interface\\Buttons\\Spell-Reset"},
        {"GetSpellTexture(1, 'spell')", "Interface\\Icons\\Spell_201"},
        {"GetSpellTexture(6, 'spell')", "nil"},
        {"IsSpellPassive(4, 'spell')", "1"},
        {"IsSpellPassive(1, 'spell')", "nil"},
        {"GetSpellCooldown(1, 'spell')", "0,0,1"},
        {"PlayerHasSpells()", "1"},
        {"HasPetSpells()", "nil,nil"},
        {"GetNumShapeshiftForms()", "1"},
        {"GetShapeshiftFormInfo(1)", "Interface\\Icons\\Spell_205,Bear Form,nil,1"},
        {"GetShapeshiftFormInfo(2)", "nil,nil,nil,nil"},
        {"GetShapeshiftFormCooldown(2)", "0,0,1"},
        {"IsCurrentCast(1, 'spell')", "nil"},
        {"GetSpellName(0, 'spell')", "error Invalid spell slot in GetSpellName"},
        {"GetSpellName(1025, 'spell')", "error Invalid spell slot in GetSpellName"},
        // The slot is n - 1 truncated toward zero: 0.5 names the first; NaN
        // and numbers past the list name none.
        {"GetSpellName(0.5, 'spell')", "Ember Bolt,Rank 1"},
        {"GetSpellName(1024.9, 'spell')", "nil,nil"},
        {"GetSpellName(0/0, 'spell')", "error Invalid spell slot in GetSpellName"},
        {"GetSpellName(-1e300, 'spell')", "error Invalid spell slot in GetSpellName"},
        {"CastSpell(1, 'book')", "error Invalid spell slot in CastSpell"},
        {"GetShapeshiftFormInfo(0)", "error Usage: GetShapeshiftFormInfo(index)"},
    });
    EXPECT_EQ(Messages(CMSG_SET_SPELL_POSITION), (std::vector<Bytes>{Position(kGlimmer, 5)}));
    EXPECT_TRUE(CGSpellBook::IsKnown(kGlimmer));
    EXPECT_FALSE(CGSpellBook::IsKnown(kVeiled));
    EXPECT_EQ(CGSpellBook::GetSpell(1, UI_SPELL_TYPE_ABILITY), int32_t(kBear));

    // Dragging a spell onto another of its list swaps them; each position
    // goes to the server.
    Run("PickupSpell(1, 'spell') PickupSpell(2, 'spell')");
    EXPECT_EQ(CGSpellBook::GetSpell(0, UI_SPELL_TYPE_SPELL), int32_t(kGreatEmber));
    EXPECT_EQ(CGSpellBook::GetSpell(1, UI_SPELL_TYPE_SPELL), int32_t(kEmber));
    EXPECT_EQ(CursorContents().type, UICURSOR_NONE);
    EXPECT_EQ(Messages(CMSG_SET_SPELL_POSITION),
              (std::vector<Bytes>{Position(kGlimmer, 5), Position(kGreatEmber, 1), Position(kEmber, 2)}));
    // An ability dropped on the spell list is only dropped.
    Run("PickupSpell(1, 'ability') PickupSpell(6, 'spell')");
    EXPECT_EQ(CGSpellBook::GetSpell(5, UI_SPELL_TYPE_SPELL), 0);
    EXPECT_EQ(CGSpellBook::GetSpell(0, UI_SPELL_TYPE_ABILITY), int32_t(kStrike));

    // The book button casts the spell of its slot on a press only.
    Run("CastSpell(1, 'spell')");
    Press("BookButton2");
    std::vector<Bytes> casts = Messages(CMSG_CAST_SPELL);
    ASSERT_EQ(casts.size(), 1u) << Seen();
    EXPECT_EQ(SpellOf(casts[0]), kEmber);
    // While it is cast its book slot and its action slot are current.
    EXPECT_EQ(Answer("IsCurrentCast(2, 'spell')"), "1");
    EXPECT_EQ(Answer("IsCurrentCast(1, 'spell')"), "nil");
    EXPECT_EQ(Answer("IsCurrentAction(1)"), "1");
    EndCast();
    EXPECT_EQ(Answer("IsCurrentCast(2, 'spell')"), "nil");
    // Casting by name: nothing outside a macro; inside one the first spell
    // whose name and rank begin with the texts.
    Run("CastSpellByName('ember bolt(Rank 1)')");
    EXPECT_EQ(Messages(CMSG_CAST_SPELL).size(), 1u);
    s_macroRunning = true;
    Run("CastSpellByName('ember bolt(Rank 1)')");
    EndCast();
    Run("CastSpellByName('Glim') CastSpellByName('Ember Bolt (Rank 3)')");
    EndCast();
    s_macroRunning = false;
    casts = Messages(CMSG_CAST_SPELL);
    ASSERT_EQ(casts.size(), 3u);
    EXPECT_EQ(SpellOf(casts[1]), kEmber);
    EXPECT_EQ(SpellOf(casts[2]), kGlimmer);

    // The form button takes the form; in the form the same press leaves it.
    Press("FormButton1");
    casts = Messages(CMSG_CAST_SPELL);
    ASSERT_EQ(casts.size(), 4u);
    EXPECT_EQ(SpellOf(casts[3]), kBear);
    EndCast();
    Ask(kToBear);
    ASSERT_TRUE(Pump([] { return ActionsPlayerForm() == 1; }));
    EXPECT_EQ(Answer("GetShapeshiftFormInfo(1)"), "Interface\\Icons\\Spell_205,Bear Form,1,1");
    EXPECT_EQ(Answer("IsCurrentCast(2, 'ability')"), "1");
    Press("FormButton1");
    std::vector<Bytes> cancels = Messages(CMSG_CANCEL_AURA);
    ASSERT_EQ(cancels.size(), 1u);
    EXPECT_EQ(SpellOf(cancels[0]), kBear);
    // A script outside a press takes or leaves no form; a form that keeps
    // the player in it is not left by its button.
    Run("CastShapeshiftForm(1)");
    EXPECT_EQ(Messages(CMSG_CANCEL_AURA).size(), 1u);
    EXPECT_EQ(Messages(CMSG_CAST_SPELL).size(), 4u);
    {
        SpellShapeshiftFormRec none{}, kept{};
        kept.m_ID = 1;
        kept.m_BonusActionBar = 3;
        kept.m_Flags = 0x3;
        std::string error;
        ASSERT_TRUE(DBCReloadTable(g_spellShapeshiftFormDB, {none, kept}, &error)) << error;
        Press("FormButton1");
        EXPECT_EQ(Messages(CMSG_CANCEL_AURA).size(), 1u);
        EXPECT_EQ(Messages(CMSG_CAST_SPELL).size(), 4u);
        kept.m_Flags = 0x1;
        kept.m_AttackIconID = 205;
        ASSERT_TRUE(DBCReloadTable(g_spellShapeshiftFormDB, {none, kept}, &error)) << error;
    }

    // A new rank takes the old one's book slot and action slot; the server
    // hears both.
    Forget();
    Ask(kNewRank);
    ASSERT_TRUE(Pump([] { return CGSpellBook::GetSpell(1, UI_SPELL_TYPE_SPELL) == int32_t(kEmber2); }));
    EXPECT_FALSE(CGSpellBook::IsKnown(kEmber));
    EXPECT_EQ(CGActionBar::GetAction(0), kEmber2);
    std::vector<Bytes> positions = Messages(CMSG_SET_SPELL_POSITION);
    ASSERT_EQ(positions.size(), 4u);
    EXPECT_EQ(positions.back(), Position(kEmber2, 2));
    EXPECT_EQ(Messages(CMSG_SET_ACTION_BUTTON), (std::vector<Bytes>{Slot(0, 0), Slot(0, kEmber2)}));
    EXPECT_NE(Seen().find("SPELLS_CHANGED"), std::string::npos) << Seen();

    // A spell learned in the game without a position takes the first free
    // slot, which the server is told; the scripts hear of it.
    Forget();
    Ask(kLearn);
    ASSERT_TRUE(Pump([] { return CGSpellBook::IsKnown(kSpark); }));
    EXPECT_EQ(CGSpellBook::GetSpell(5, UI_SPELL_TYPE_SPELL), int32_t(kSpark));
    EXPECT_EQ(Messages(CMSG_SET_SPELL_POSITION).back(), Position(kSpark, 6));
    EXPECT_NE(Seen().find("SPELLS_CHANGED"), std::string::npos) << Seen();

    // The pet's spells fill the pet list (a spell without a record stays
    // out); a press casts one as the pet's action.
    Ask(kPetSpells);
    ASSERT_TRUE(Pump([] { return CGSpellBook::KnowsPetSpells(); }));
    Expect({{"HasPetSpells()", "1,PET"}, {"GetSpellName(1, 'pet')", "Bite,"}, {"GetSpellName(2, 'pet')", "nil,nil"}});
    Press("PetButton1");
    std::vector<Bytes> actions = Messages(0x173);
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0], Le({{0x173, 4}, {ActionsPetGuid(), 8}, {0x01000000u | kBite, 4}, {0, 8}}));

    // Forgetting ids outside the spell table touches nothing.
    for (int32_t id : {0, -1, 99999, INT32_MIN, INT32_MAX}) {
        CGSpellBook::DelKnownSpell(id, 0);
    }
    EXPECT_EQ(CGSpellBook::NumKnownSpells(), 6);
}

// A pet spell picked up from the book shows the pet bar's grid, not the
// action bar's, and dropping it back hides the pet bar's grid again.
TEST_F(ActionRoad, APetSpellFromTheBookShowsThePetBarsGrid) {
    Ask(kPetSpells);
    ASSERT_TRUE(Pump([] { return CGSpellBook::KnowsPetSpells(); }));
    CGGameUI::OnClientControlChanged(1);  // a pet's spell needs control
    Run("BarWatcher:RegisterEvent('PET_BAR_SHOWGRID') BarWatcher:RegisterEvent('PET_BAR_HIDEGRID')");
    Forget();
    Run("PickupSpell(1, 'pet')");
    EXPECT_EQ(CursorContents().type, UICURSOR_PETSPELL);
    EXPECT_EQ(CursorContents().spell, int32_t(kBite));
    EXPECT_EQ(Seen(), "PET_BAR_SHOWGRID");
    Forget();
    Run("PickupSpell(1, 'pet')");
    EXPECT_EQ(CursorContents().type, UICURSOR_NONE);
    EXPECT_EQ(Seen(), "PET_BAR_HIDEGRID");
    // The player's own spell shows the action bar's grid.
    Forget();
    Run("PickupSpell(1, 'spell') PickupSpell(1, 'spell')");
    EXPECT_EQ(Seen(), "ACTIONBAR_SHOWGRID|ACTIONBAR_HIDEGRID");
}

// The flags alone say whether a slot holds its aura: a change of the flag
// words only rebuilds the list.
TEST_F(ActionRoad, TheBuffBarFollowsTheAuraFlagsAlone) {
    ASSERT_EQ(CGBuffBar::GetBuffByIndex(0)->m_spellID, int32_t(kShield));
    Forget();
    Ask(kUnflag);
    ASSERT_TRUE(Pump([] { return CGBuffBar::GetBuffByIndex(0)->m_spellID != int32_t(kShield); })) << Seen();
    EXPECT_EQ(CGBuffBar::GetBuffByIndex(0)->m_spellID, int32_t(kWarmth));
    EXPECT_EQ(Seen(), "PLAYER_AURAS_CHANGED");
    Expect({{"BuffList('HELPFUL')", "0:1"}});
}

TEST_F(ActionRoad, TheBuffBarListsAurasWithTimeLeftAndCancels) {
    // One entry per spell, from its first slot; the hidden aura is left out.
    Expect({
        {"BuffList()", "0:0 1:1 2:1 3:1"},
        {"BuffList('HELPFUL')", "0:0 1:1"},
        {"BuffList('helpful CANCELABLE')", "0:0"},
        {"BuffList('HELPFUL|NOT_CANCELABLE')", "1:1"},
        {"BuffList('NOT_CANCELABLE')", ""},
        {"BuffList('HARMFUL')", "2:1"},
        {"BuffList('PASSIVE harmful')", "2:1 3:1"},
        {"GetPlayerBuff(-1)", "-1,0"},
        {"GetPlayerBuff(1e9)", "-1,0"},
        {"GetPlayerBuffTexture(0)", "Interface\\Icons\\Spell_206"},
        {"GetPlayerBuffTexture(2)", "Interface\\Icons\\Spell_209"},
        {"GetPlayerBuffTexture(4)", "nil"},
        {"GetPlayerBuffTexture(56)", "nil"},
        {"GetPlayerBuffTexture(-7)", "nil"},
        {"GetPlayerBuffTimeLeft(0)", "0"},
        {"GetPlayerBuffTimeLeft(1e12)", "0"},
        {"CancelPlayerBuff(99)", ""},
        {"GetPlayerBuff('x')", "error Usage: GetPlayerBuff(index [, \"filter\"])"},
        {"GetPlayerBuffTimeLeft()", "error Usage: GetPlayerBuffTimeLeft(buffIndex)"},
    });

    // The server's duration counts down on the clock, across its wrap.
    Ask(kDuration);
    ASSERT_TRUE(Pump([] { return CGBuffBar::GetBuffTimeLeftByIndex(0) != 0; }));
    EXPECT_EQ(Answer("GetPlayerBuffTimeLeft(0)"), "30");
    s_now += 10500;
    EXPECT_EQ(Answer("GetPlayerBuffTimeLeft(0)"), "19.5");
    EXPECT_EQ(Answer("GetPlayerBuffTimeLeft(1)"), "0");
    s_now += 20000;
    EXPECT_EQ(Answer("GetPlayerBuffTimeLeft(0)"), "0");

    // The buff button's press cancels its helpful, cancelable aura; the
    // harmful and the fixed ones are never sent.
    Run("CancelPlayerBuff(2) CancelPlayerBuff(1) CancelPlayerBuff(3)");
    EXPECT_TRUE(Messages(CMSG_CANCEL_AURA).empty());
    Press("BuffButton0", MOUSE_BUTTON_RIGHT);
    std::vector<Bytes> cancels = Messages(CMSG_CANCEL_AURA);
    ASSERT_EQ(cancels.size(), 1u);
    EXPECT_EQ(SpellOf(cancels[0]), kShield);

    // In one update Shield moves to slot 5 and keeps its place; Warmth's
    // first slot goes but its second holds it; Blessing is new and comes
    // last.
    Forget();
    Ask(kAurasMove);
    ASSERT_TRUE(Pump([] { return CGBuffBar::GetBuffByIndex(4)->m_spellID == int32_t(kBlessing); })) << Seen();
    EXPECT_EQ(CGBuffBar::GetBuffByIndex(0)->m_spellID, int32_t(kShield));
    EXPECT_EQ(CGBuffBar::GetBuffByIndex(0)->m_auraIndex, 5);
    EXPECT_EQ(CGBuffBar::GetBuffByIndex(1)->m_auraIndex, 3);
    EXPECT_NE(Seen().find("PLAYER_AURAS_CHANGED"), std::string::npos) << Seen();
    EXPECT_EQ(CGBuffBar::GetBuffByIndex(56), nullptr);
    EXPECT_EQ(CGBuffBar::GetBuffByIndex(-1), nullptr);
}

// ---- the whole interface ----------------------------------------------------

// A unit frame of the showcase: NAME's portrait, health and mana bars, the
// frame anchored at POINT.
std::string ShowcaseUnitFrame(const std::string& name, const char* point) {
    return "  <Frame name=\"" + name + "Frame\" parent=\"UIParent\">\n"
           "    <Size><AbsDimension x=\"200\" y=\"64\"/></Size>\n"
           "    <Anchors><Anchor point=\"" + point + "\"/></Anchors>\n"
           "    <Layers>\n"
           "      <Layer level=\"ARTWORK\">\n"
           "        <Texture name=\"" + name + "Portrait\">\n"
           "          <Size><AbsDimension x=\"64\" y=\"64\"/></Size>\n"
           "          <Anchors><Anchor point=\"LEFT\"/></Anchors>\n"
           "        </Texture>\n"
           "      </Layer>\n"
           "    </Layers>\n"
           "    <Frames>\n"
           "      <StatusBar name=\"" + name + "Health\">\n"
           "        <Size><AbsDimension x=\"120\" y=\"12\"/></Size>\n"
           "        <Anchors><Anchor point=\"TOPRIGHT\"/></Anchors>\n"
           "      </StatusBar>\n"
           "      <StatusBar name=\"" + name + "Mana\">\n"
           "        <Size><AbsDimension x=\"120\" y=\"12\"/></Size>\n"
           "        <Anchors><Anchor point=\"BOTTOMRIGHT\"/></Anchors>\n"
           "      </StatusBar>\n"
           "    </Frames>\n"
           "  </Frame>\n";
}

// An action button of the showcase for slot ID with its icon, X to the right
// of the bottom middle.
std::string ShowcaseSlot(int id, int x) {
    const std::string name = "ShowcaseSlot" + std::to_string(id);
    const std::string anchor =
        x == 0 ? "<Anchor point=\"BOTTOM\"/>"
               : "<Anchor point=\"BOTTOM\"><Offset><AbsDimension x=\"" + std::to_string(x) +
                     "\" y=\"0\"/></Offset></Anchor>";
    return "  <Button name=\"" + name + "\" parent=\"UIParent\" id=\"" + std::to_string(id) + "\">\n"
           "    <Size><AbsDimension x=\"36\" y=\"36\"/></Size>\n"
           "    <Anchors>" + anchor + "</Anchors>\n"
           "    <Layers>\n"
           "      <Layer level=\"ARTWORK\"><Texture name=\"" + name + "Icon\" setAllPoints=\"true\"/></Layer>\n"
           "    </Layers>\n"
           "  </Button>\n";
}

// The showcase's frame that follows the units and the bar.
const char kShowcaseWatcher[] = R"(
  <Frame name="Showcase" parent="UIParent">
    <Scripts>
      <OnLoad>
        this:RegisterEvent("UNIT_HEALTH");
        this:RegisterEvent("UNIT_MAXHEALTH");
        this:RegisterEvent("UNIT_MANA");
        this:RegisterEvent("UNIT_MAXMANA");
        this:RegisterEvent("UNIT_PORTRAIT_UPDATE");
        this:RegisterEvent("PLAYER_TARGET_CHANGED");
        this:RegisterEvent("ACTIONBAR_SLOT_CHANGED");
        this:RegisterEvent("ACTIONBAR_UPDATE_USABLE");
        Showcase_Update();
      </OnLoad>
      <OnEvent>Showcase_Update()</OnEvent>
    </Scripts>
  </Frame>
</Ui>)";

const char kShowcaseScript[] = R"(
function Showcase_Unit(unit, prefix)
    SetPortraitTexture(getglobal(prefix .. "Portrait"), unit)
    local health, mana = getglobal(prefix .. "Health"), getglobal(prefix .. "Mana")
    health:SetMinMaxValues(0, UnitHealthMax(unit))
    health:SetValue(UnitHealth(unit))
    mana:SetMinMaxValues(0, UnitManaMax(unit))
    mana:SetValue(UnitMana(unit))
end
function Showcase_Slot(id)
    local icon = getglobal("ShowcaseSlot" .. id .. "Icon")
    icon:SetTexture(GetActionTexture(id))
    local usable, notEnoughMana = IsUsableAction(id)
    if usable then
        icon:SetVertexColor(1, 1, 1)
    elseif notEnoughMana then
        icon:SetVertexColor(0.5, 0.5, 1)
    else
        icon:SetVertexColor(0.4, 0.4, 0.4)
    end
end
function Showcase_Update()
    Showcase_Unit("player", "Hero")
    Showcase_Unit("target", "Foe")
    Showcase_Slot(1)
    Showcase_Slot(2)
    Showcase_Slot(9)
end
function Showcase_Bar(name)
    local low, high = getglobal(name):GetMinMaxValues()
    return getglobal(name):GetValue() .. "/" .. high
end
)";

// The road with the offscreen device the portraits render on, the races'
// prepared pictures in the install and the races' rows.
class InterfaceRoad : public ActionRoad {
protected:
    static void SetUpTestSuite() {
        ActionRoad::SetUpTestSuite();
        if (g_theGxDevicePtr == nullptr) {
            C2iVector size;
            size.x = 800;
            size.y = 600;
            GxDevCreate(GxApi_OpenGl, nullptr,
                        CGxFormat(true, size, CGxFormat::Fmt_ArgbX888, CGxFormat::Fmt_Ds24X, 60, false, true, false));
        }
    }
    // The device stays until the program ends: destroying it lets SDL unload
    // the GL driver, whose own strings would then show as leaks.
    void SetUp() override {
        ASSERT_NE(g_theGxDevicePtr, nullptr);
        // With a device the units' models and the portraits' textures are
        // made: their libraries run for the test.
        AsyncFileReadInitialize();
        TextureInitialize();
        ModelInitialize();
        ActionRoad::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ZtxImage picture;
        picture.width = picture.height = 64;
        for (auto [file, colour] :
             {std::pair{"Reedfolk-Male", 0xFF30C040u}, std::pair{"Hillkin-Female", 0xFFC04030u}}) {
            picture.argb.assign(64 * 64, colour);
            const std::string dir = m_root.Path() + "/Interface/CharacterFrame";
            std::filesystem::create_directories(dir);
            ASSERT_TRUE(
                WriteFileBytes(dir + "/TemporaryPortrait-" + file + ".ztx", ZtxWrite(picture, ZtxWriteOptions())));
        }
        QFile::RebuildHash();
        std::vector<ChrRacesRec> races(2);
        races[0].m_ID = 1;
        races[0].m_ClientFileString = "Reedfolk";
        races[1].m_ID = 2;
        races[1].m_ClientFileString = "Hillkin";
        ASSERT_TRUE(DBCReloadTable(g_chrRacesDB, races));
    }
    void TearDown() override {
        g_chrRacesDB.Free();
        ActionRoad::TearDown();
        AsyncFileReadWaitAll();
        ModelDestroy();
        AsyncFileReadDestroy();
        TextureDestroy();
    }
    // The portrait the cache holds for a prepared picture.
    static HTEXTURE__* Prepared(const char* file) {
        CSimpleTexture* probe = Texture("HeroPortrait");
        HTEXTURE__* shown = probe->GetTextureHandle();
        SetPortraitTexture(probe, (std::string("Interface\\CharacterFrame\\TemporaryPortrait-") + file).c_str());
        HTEXTURE__* prepared = probe->GetTextureHandle();
        probe->SetTexture(shown);
        return prepared;
    }
    static CSimpleTexture* Texture(const char* name) {
        return dynamic_cast<CSimpleTexture*>(SimpleTextureRegistryGetEntry(name, 0));
    }
    static uint32_t Tint(const char* icon) {
        CImVector colour;
        Texture(icon)->GetVertexColor(colour);
        return colour.value & 0x00FFFFFFu;
    }
};

// The interface shows the player and the target with their portraits and
// bars from the unit functions, an action bar that greys out what cannot be
// used and casts through the spells library, and a key bound in Bindings.xml
// that runs its command.
TEST_F(InterfaceRoad, ShowsBothUnitsAndCastsFromItsBarAndItsKeys) {
    FrameScript_Execute(kShowcaseScript, "showcase");
    CStatus status;
    // A unit frame for the player and one for the target (a round portrait,
    // health and mana bars), action buttons whose icons grey out when the
    // slot cannot be used now, all drawn from the game's own script functions.
    const std::string showcase = "<Ui>\n" + ShowcaseUnitFrame("Hero", "TOPLEFT") + ShowcaseUnitFrame("Foe", "TOP") +
                                 ShowcaseSlot(1, 0) + ShowcaseSlot(2, 40) + ShowcaseSlot(9, 80) + kShowcaseWatcher;
    FrameXML_ProcessBuffer("Interface\\FrameXML\\Showcase.xml", showcase.c_str(), uint32_t(showcase.size()),
                           &status);
    FrameXML_FreeHashNodes();
    ASSERT_NE(Texture("HeroPortrait"), nullptr);
    ASSERT_NE(Texture("ShowcaseSlot2Icon"), nullptr);
    // The faces marked at the units' set-up are ready once the world updates.
    UpdatePortraits();
    EXPECT_EQ(Answer("Showcase_Bar('HeroHealth'), Showcase_Bar('HeroMana')"), "250/300,100/100");
    EXPECT_EQ(Answer("Showcase_Bar('FoeHealth'), Showcase_Bar('FoeMana')"), "0/0,0/0");
    HTEXTURE__* hero = Texture("HeroPortrait")->GetTextureHandle();
    ASSERT_NE(hero, nullptr);
    EXPECT_EQ(hero, Prepared("Reedfolk-Male"));
    EXPECT_EQ(Texture("FoePortrait")->GetTextureHandle(), nullptr);
    // Ember Bolt is castable; Great Ember wants 500 mana of 100.
    EXPECT_EQ(Tint("ShowcaseSlot1Icon"), 0xFFFFFFu);
    EXPECT_EQ(Tint("ShowcaseSlot2Icon"), 0x8080FFu);
    EXPECT_EQ(Tint("ShowcaseSlot9Icon"), 0x666666u);  // a value of no kind is never usable

    // Another player in view becomes the target: its frame fills.
    Ask(kMeet);
    ASSERT_TRUE(Pump([] { return OBJECT_PTR(kRival) != nullptr; }));
    UpdatePortraits();
    CGGameUI::Target(kRival, 0);
    EXPECT_EQ(Answer("Showcase_Bar('FoeHealth'), Showcase_Bar('FoeMana')"), "90/120,40/80");
    HTEXTURE__* foe = Texture("FoePortrait")->GetTextureHandle();
    ASSERT_NE(foe, nullptr);
    EXPECT_EQ(foe, Prepared("Hillkin-Female"));
    EXPECT_NE(foe, hero);

    // The key bound to the file's command casts the first slot's spell.
    const WORLDFRAMEIMPORTS& world = WorldFrameImports();
    ASSERT_NE(world.keyEventToString, nullptr);
    ASSERT_NE(world.execKey, nullptr);
    EXPECT_EQ(Answer("GetBindingAction('1')"), "");
    Run("SetBinding('1', 'LIGHTHOUSE_FIRST_ACTION')");
    EXPECT_EQ(Answer("GetBindingAction('1')"), "LIGHTHOUSE_FIRST_ACTION");
    CKeyEvent key;
    key.data.key = uint32_t(CGUIBindings::KeyCodeOfName("1"));
    char binding[32] = {};
    ASSERT_TRUE(world.keyEventToString(key, binding, sizeof binding));
    EXPECT_STREQ(binding, "1");
    EXPECT_EQ(world.execKey(binding, 0, 1), 1);
    world.execKey(binding, 0, 0);
    std::vector<Bytes> casts = Messages(CMSG_CAST_SPELL);
    ASSERT_EQ(casts.size(), 1u) << Seen();
    EXPECT_EQ(SpellOf(casts[0]), kEmber);
    EndCast();

    // Hurt and drained, the hero's bars follow and the first slot greys
    // out for want of mana.
    Ask(kDrain);
    ASSERT_TRUE(Pump([] { return Answer("Showcase_Bar('HeroMana')") == "10/100"; }))
        << Answer("Showcase_Bar('HeroMana')");
    EXPECT_EQ(Answer("Showcase_Bar('HeroHealth')"), "200/300");
    EXPECT_EQ(Tint("ShowcaseSlot1Icon"), 0x8080FFu);
    CGGameUI::Target(0, 0);
}

// The stable's paperdoll: the selected stabled pet's creature record, once
// the cache holds it, or the pet out as a unit; a frame of another kind or
// a missing one is left alone.
TEST_F(InterfaceRoad, TheStablesPaperdollShowsThePetOrItsCreature) {
    const char kDocument[] = "<Ui><PlayerModel name=\"StablePaperdoll\" parent=\"UIParent\"/></Ui>";
    CStatus status;
    FrameXML_ProcessBuffer("Interface\\FrameXML\\Paperdoll.xml", kDocument, uint32_t(sizeof kDocument - 1), &status);
    FrameXML_FreeHashNodes();
    auto* paperdoll = dynamic_cast<CGCharacterModelBase*>(SimpleFrameRegistryGetEntry("StablePaperdoll", 0));
    ASSERT_NE(paperdoll, nullptr);
    Ask(kMeet);
    ASSERT_TRUE(Pump([] { return OBJECT_PTR(kRival) != nullptr; }));

    // A stable master lists a stabled pet of creature 7301 and the pet out.
    constexpr uint64_t kMaster = 0xF130000000002E50ull;
    Bytes list = Le({{kMaster, 8}, {2, 1}, {1, 1}});
    for (auto [number, creature, flags] : {std::tuple{5u, 7301u, 2u}, std::tuple{6u, 7302u, 0u}}) {
        Bytes pet = Le({{number, 4}, {creature, 4}, {10, 4}});
        pet.push_back('P');
        pet.push_back(0);
        Bytes rest = Le({{1, 4}, {flags, 1}});
        pet.insert(pet.end(), rest.begin(), rest.end());
        list.insert(list.end(), pet.begin(), pet.end());
    }
    Bytes message = Le({{621, 4}});
    message.insert(message.end(), list.begin(), list.end());
    CDataStore store(message.data(), uint32_t(message.size()));
    uint32_t id = 0;
    store.Get(id);
    CGStableInfo::OnStableList(nullptr, 621, 0, &store);
    ASSERT_EQ(CGStableInfo::NumPets(), 1u);

    // The stabled pet: nothing while its record is on its way, the record
    // once it is cached.
    Run("ClickStablePet(1) SetPetStablePaperdoll('StablePaperdoll')");
    EXPECT_EQ(paperdoll->GetCreature(), nullptr);
    CreatureStats_C cat;
    cat.m_name[0] = DBCacheDupString("Reed Cat");
    g_creatureDBCache.AddItem(std::move(cat), 7301);
    Run("SetPetStablePaperdoll('StablePaperdoll')");
    ASSERT_NE(paperdoll->GetCreature(), nullptr);
    EXPECT_EQ(paperdoll->GetCreature(), g_creatureDBCache.GetRecord(7301));
    EXPECT_EQ(paperdoll->GetUnit(), 0u);

    // The pet out, here as a unit that gains experience: the unit itself.
    CGPetInfo::SetPet(kRival, 0);
    Run("ClickStablePet(0) SetPetStablePaperdoll('StablePaperdoll')");
    EXPECT_EQ(paperdoll->GetUnit(), kRival);
    EXPECT_EQ(paperdoll->GetCreature(), nullptr);

    // Frames that are no model frame, or none at all, change nothing.
    Run("SetPetStablePaperdoll('UIParent') SetPetStablePaperdoll('NoSuchFrame')");
    EXPECT_EQ(Answer("SetPetStablePaperdoll(7)"), "");
    EXPECT_EQ(Seen().find("error"), std::string::npos) << Seen();
    EXPECT_NE(Answer("SetPetStablePaperdoll()").find("Usage: SetPetStablePaperdoll"), std::string::npos);
    CGPetInfo::SetPet(0, 0);
    CGStableInfo::CloseStables();
    paperdoll->SetCreature(nullptr);
    g_creatureDBCache.Clear();
}

}  // namespace
