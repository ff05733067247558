// The game tooltip on the whole road over loopback: the client enters the
// world against our own servers with a test interface whose GameTooltip has
// twenty line slots and a health bar. A table of item records gives its
// lines and colours; the staged creature, chest and corpse give theirs when
// the mouse moves over them; the layout follows its text, its owner, the
// screen's top and the cursor, and fades out; the interface's own scripts
// fill it through its methods; and records that are not there yet fill it
// once they arrive, unless it was hidden in the meantime.

#include "../../app/WorldRoad.h"

#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "archive/Archive.h"
#include "db/DbTestUtil.h"
#include "dbcache/DBCache.h"
#include "dbcache/DBCacheRecord.h"
#include "gameui/GameUI.h"
#include "gameui/party/PartyInfo.h"
#include "gameui/cursor/Cursor.h"
#include "gameui/panels/commerce/PanelTrade.h"
#include "gameui/panels/commerce/Commerce.h"
#include "gameui/panels/quests/Quests.h"
#include "gameui/panels/skills/Skills.h"
#include "gameui/actions/Actions.h"
#include "objects/Objects.h"
#include "textures/Textures.h"
#include "tools/objwrite/ObjWriter.h"
#include "ui/FrameScript.h"

#include "../TooltipRoad.h"

using namespace nettest;
using NVeltrax::CImVector;

namespace {

// Every test finds its objects by these GUIDs through OBJECT_PTR, so they have to differ from each
// other. The update fields carry a GUID as two 32-bit halves, low half first: kPouch goes out as
// 0x00002D41 and then 0x40000000.
constexpr uint64_t kHero = 0x0000000000002D01ull;
constexpr uint64_t kGhost = 0x0000000000002D02ull;  // the corpse's owner, named by the server only
constexpr uint64_t kMaker = 0x0000000000002D03ull;  // an item's creator nobody names
constexpr uint64_t kWolf = 0xF130000000002D10ull;
constexpr uint64_t kChest = 0xF110000000002D20ull;
constexpr uint64_t kCorpse = 0xF101000000002D30ull;
constexpr uint64_t kPet = 0xF140000000002D11ull;       // summoned by the player's spell 900
constexpr uint64_t kGuardian = 0xF130000000002D12ull;  // the player's spell 903 calls it to guard
constexpr uint64_t kHelm = 0x4000000000002D40ull;      // worn in the head slot
constexpr uint64_t kPouch = 0x4000000000002D41ull;     // the backpack's first slot
constexpr uint64_t kSatchel = 0x4000000000002D42ull;   // the first worn bag, of 4 slots
constexpr uint64_t kFlask = 0x4000000000002D43ull;     // in the satchel's second slot
// Links the chest's OBJECT_FIELD_ENTRY in World() to the record that StageTables puts into
// g_gameObjectDBCache under the same number. If the two differed, the chest would have no staged
// name or lock.
constexpr int32_t kChestEntry = 7100;
// This item has to stay out of the records a test stages before it hovers over the chest: the
// hover test expects the tooltip to wait for it. The staged lock names it as its key.
constexpr int32_t kKeyItem = 7300;     // the chest's key, sent by the server when asked
constexpr int32_t kLateItem = 7400;    // an item the server sends when asked
constexpr int32_t kHiddenItem = 7401;  // ... and one more
// Used in two places that must agree: the hero's PLAYER_QUEST_LOG_1_1 field and the quest record
// staged in g_questDBCache.
constexpr int32_t kQuest = 7500;       // in the player's quest log
constexpr int32_t kShirtRecipe = 910;  // a tailoring recipe: a shirt of thread and dye
constexpr int32_t kBaitCraft = 911;    // a craft of the first kind: a collar of bait
// The one area with a staged record. The party test uses 41, which has none, as its area without a
// name.
constexpr int32_t kFernwold = 40;      // the area a party member was last seen in
// Sets how many left and right text pairs InterfaceXml writes into GameTooltip. Enter() then
// expects MaxLines() to report this number, and the script test adds 25 lines to see the last ones
// dropped.
constexpr uint32_t kLines = 20;

// The tooltip takes its wording from these Lua globals, and the expected lines in the tests are
// these templates filled in, so a change here has to be made there too. Some words are chosen to
// be telling: a guardian's title reads "Ward". ITEM_DURATION_MINUTES is not defined here; the test
// of times left sets it itself.
const char* const kGlobalStrings = R"lua(
ITEM_SOULBOUND = "Soulbound"
ITEM_BIND_ON_PICKUP = "Binds when picked up"
ITEM_BIND_ON_EQUIP = "Binds when equipped"
ITEM_BIND_ON_USE = "Binds when used"
ITEM_BIND_QUEST = "Quest Item"
ITEM_UNIQUE = "Unique"
ITEM_UNIQUE_MULTIPLE = "Unique (%d)"
ITEM_CONJURED = "Conjured Item"
ITEM_STARTS_QUEST = "This Item Begins a Quest"
INVTYPE_HEAD = "Head"
INVTYPE_CHEST = "Chest"
INVTYPE_WEAPON = "One-Hand"
INVTYPE_2HWEAPON = "Two-Hand"
INVTYPE_AMMO = "Projectile"
INVTYPE_WEAPONOFFHAND = "Off Hand"
DAMAGE_TEMPLATE = "%d - %d Damage"
SINGLE_DAMAGE_TEMPLATE = "%d Damage"
DAMAGE_TEMPLATE_WITH_SCHOOL = "%d - %d %s Damage"
AMMO_DAMAGE_TEMPLATE = "Adds %.1f damage per second"
SPELL_SCHOOL2_CAP = "Fire"
SPELL_SCHOOL6_CAP = "Arcane"
SPEED = "Speed"
DPS_TEMPLATE = "(%.1f damage per second)"
ARMOR_TEMPLATE = "%d Armor"
SHIELD_BLOCK_TEMPLATE = "%d Block"
ITEM_RESIST_ALL = "%s%d All Resistances"
ITEM_RESIST_SINGLE = "%s%d %s Resistance"
ITEM_MOD_STRENGTH = "%s%d Strength"
ITEM_MOD_AGILITY = "%s%d Agility"
ITEM_MOD_STAMINA = "%s%d Stamina"
ITEM_MOD_SPIRIT = "%s%d Spirit"
ITEM_ENCHANT_TIME_LEFT_MINUTES = "%s (%d min)"
ITEM_SPELL_CHARGES = "%d Charges"
ITEM_SPELL_TRIGGER_ONUSE = "Use:"
ITEM_RANDOM_ENCHANT = "<Random enchantment>"
ITEM_MIN_LEVEL = "Requires Level %d"
ITEM_MIN_SKILL = "Requires %s (%d)"
ITEM_REQ_SKILL = "Requires %s"
ITEM_CREATED_BY = "<Made by %s>"
ITEM_CLASSES_ALLOWED = "Classes: %s"
ITEM_RACES_ALLOWED = "Races: %s"
RACE_CLASS_ONLY = "%s only"
ITEM_COOLDOWN_TIME = "Cooldown remaining: %d min"
ITEM_COOLDOWN_TIME_SEC = "Cooldown remaining: %d sec"
ITEM_UNSELLABLE = "No sell price"
UNKNOWN = "Unknown"
UNIT_LEVEL_TEMPLATE = "Level %d"
UNIT_TYPE_LEVEL_TEMPLATE = "Level %d %s"
UNIT_TYPE_PLUS_LEVEL_TEMPLATE = "Level %d+ %s"
UNIT_TYPE_LETHAL_LEVEL_TEMPLATE = "Level ?? %s"
UNIT_LETHAL_LEVEL_TEMPLATE = "Level ??"
UNIT_LEVEL_DEAD_TEMPLATE = "Level %d (dead)"
UNIT_LETHAL_LEVEL_DEAD_TEMPLATE = "Level ?? (dead)"
UNIT_SKINNABLE = "Skinnable"
HP_TEMPLATE = "%d HP"
RESISTANCE2_NAME = "Fire"
RESISTANCE_TEMPLATE = "%d %s Resistance"
PET_DIET_TEMPLATE = "Diet: %s"
LOCKED = "Locked"
LOCKED_WITH_ITEM = "Requires %s"
CORPSE_TOOLTIP = "Corpse of %s"
UNITNAME_TITLE_PET = "%s's Pet"
UNITNAME_TITLE_MINION = "%s's Minion"
UNITNAME_TITLE_GUARDIAN = "%s's Ward"
UNIT_LEVEL_DEAD_TEMPLATE = "Level %d (dead)"
)lua";

// TooltipWatch writes down each event with its first two arguments, separated by spaces.
// TooltipSeenText joins the entries with "|" and empties the list, so each reading covers just the
// events since the last one. FillFromScript returns the line count and two ownership answers in
// one string, since Global() reads a single value.
const char* const kScripts = R"lua(
TooltipSeen = {}
function TooltipWatch(event, arg1, arg2)
  table.insert(TooltipSeen, event .. (arg1 and (" " .. arg1) or "") .. (arg2 and (" " .. arg2) or ""))
end
function TooltipSeenText()
  local s = ""
  for i = 1, table.getn(TooltipSeen) do s = s .. (i > 1 and "|" or "") .. TooltipSeen[i] end
  TooltipSeen = {}
  return s
end
function TooltipAnchorDefault()
  GameTooltip:SetOwner(UIParent, "ANCHOR_NONE")
  GameTooltip:SetPoint("BOTTOMRIGHT", "UIParent", "BOTTOMRIGHT", -20, 20)
end
function FillFromScript()
  GameTooltip:SetOwner(TooltipOwner, "anchor_right", 4)
  GameTooltip:AddLine("First line")
  GameTooltip:AddLine("Left two", "Right two", 1, 0, 0, 1, 0, 1, 0)
  GameTooltip:AddLine("", "Right only")
  GameTooltip:AddLine(nil, "Not a line")
  GameTooltip:AddLine("Grey", 0.5, 0.5, 0.5, 0.25)
  GameTooltip:Show()
  return GameTooltip:NumLines() .. "," .. tostring(GameTooltip:IsOwned(TooltipOwner)) .. "," ..
    tostring(GameTooltip:IsOwned(UIParent))
end
)lua";

// Builds the whole test interface as one XML text. The first left text sits 8 units inside the
// tooltip's corner and each later one hangs 2 units below the one before. Each right text is
// anchored to the left of its left text; the layout test checks that the tooltip itself moves it
// to the common right edge.
std::string InterfaceXml() {
    std::string lines;
    // Counts from 1 because the numbers become part of the region names, such as
    // GameTooltipTextLeft1, and because line i anchors to line i - 1, which has to be declared
    // before it.
    for (uint32_t i = 1; i <= kLines; ++i) {
        const std::string n = std::to_string(i);
        const std::string anchor =
            i == 1 ? "<Anchor point=\"TOPLEFT\"><Offset><AbsDimension x=\"8\" y=\"-8\"/></Offset></Anchor>"
                   : "<Anchor point=\"TOPLEFT\" relativeTo=\"$parentTextLeft" + std::to_string(i - 1) +
                         "\" relativePoint=\"BOTTOMLEFT\"><Offset><AbsDimension x=\"0\" y=\"-2\"/></Offset></Anchor>";
        lines += "<FontString name=\"$parentTextLeft" + n +
                 "\" font=\"Fonts\\DejaVuSans.ttf\" hidden=\"true\" justifyH=\"LEFT\">"
                 "<FontHeight><AbsValue val=\"12\"/></FontHeight><Anchors>" +
                 anchor + "</Anchors></FontString>";
        lines += "<FontString name=\"$parentTextRight" + n +
                 "\" font=\"Fonts\\DejaVuSans.ttf\" hidden=\"true\" justifyH=\"RIGHT\">"
                 "<FontHeight><AbsValue val=\"12\"/></FontHeight><Anchors><Anchor point=\"RIGHT\" relativeTo=\""
                 "$parentTextLeft" +
                 n + "\" relativePoint=\"LEFT\"/></Anchors></FontString>";
    }
    // The second tooltip gets one pair of texts and no status bar, so the tests can check that
    // MaxLines() counts the pairs found and that GetStatusBar() is null without one.
    const std::string shopping =
        "<FontString name=\"$parentTextLeft1\" font=\"Fonts\\DejaVuSans.ttf\" hidden=\"true\">"
        "<FontHeight><AbsValue val=\"12\"/></FontHeight></FontString>"
        "<FontString name=\"$parentTextRight1\" font=\"Fonts\\DejaVuSans.ttf\" hidden=\"true\">"
        "<FontHeight><AbsValue val=\"12\"/></FontHeight></FontString>";
    // The script file comes first, as the handlers below call its functions, and UIParent precedes
    // the frames that name it as parent. OnEvent logs an event before it answers it, so
    // TOOLTIP_ANCHOR_DEFAULT stands in the log ahead of the CLEAR_TOOLTIP that the default
    // anchoring causes. TooltipOwner sits in the middle of the screen and TopOwner at its top
    // edge, where a tooltip above it has no room.
    return "<Ui>\n<Script file=\"Tooltip.lua\"/>\n"
           "<Frame name=\"UIParent\"><Size><AbsDimension x=\"1024\" y=\"768\"/></Size>"
           "<Anchors><Anchor point=\"TOPLEFT\"/></Anchors></Frame>\n"
           "<Frame name=\"PortraitFrame\" parent=\"UIParent\"><Layers><Layer level=\"ARTWORK\">"
           "<Texture name=\"PortraitProbe\"/></Layer></Layers></Frame>\n"
           "<GameTooltip name=\"GameTooltip\" parent=\"UIParent\" hidden=\"true\"><Layers><Layer level=\"ARTWORK\">" +
           lines +
           "</Layer></Layers><Frames><StatusBar name=\"$parentStatusBar\"><Size><AbsDimension x=\"100\" y=\"8\"/>"
           "</Size><Anchors><Anchor point=\"TOPLEFT\" relativePoint=\"BOTTOMLEFT\"/></Anchors></StatusBar></Frames>"
           "<Scripts><OnLoad>this:RegisterEvent(\"CLEAR_TOOLTIP\"); this:RegisterEvent(\"TOOLTIP_ADD_MONEY\");"
           "this:RegisterEvent(\"TOOLTIP_ANCHOR_DEFAULT\")</OnLoad>"
           "<OnEvent>TooltipWatch(event, arg1, arg2); if event == \"TOOLTIP_ANCHOR_DEFAULT\" then "
           "TooltipAnchorDefault() end</OnEvent></Scripts></GameTooltip>\n"
           "<GameTooltip name=\"ShoppingTooltip\" parent=\"UIParent\" hidden=\"true\"><Layers>"
           "<Layer level=\"ARTWORK\">" +
           shopping +
           "</Layer></Layers></GameTooltip>\n"
           "<Frame name=\"TooltipOwner\" parent=\"UIParent\"><Size><AbsDimension x=\"40\" y=\"40\"/></Size>"
           "<Anchors><Anchor point=\"CENTER\"/></Anchors></Frame>\n"
           "<Frame name=\"TopOwner\" parent=\"UIParent\"><Size><AbsDimension x=\"40\" y=\"40\"/></Size>"
           "<Anchors><Anchor point=\"TOP\"/></Anchors></Frame>\n"
           "</Ui>\n";
}

// Puts the same text in every locale slot, so a test reads it whichever locale the client uses.
// The slots keep the pointer and not a copy, so the text must outlive the record; the callers pass
// string literals.
DBLocString Loc(const char* text) {
    DBLocString s{};
    for (const char*& slot : s.m_text) {
        slot = text;
    }
    return s;
}

// Each reply carries the GUID, low half first, the name with its closing zero, and three more
// numbers. Both names go out as the answer to message 80, and neither is kMaker's, which keeps
// that creator unnamed.
std::vector<Bytes> NameReplies() {
    std::vector<Bytes> out;
    for (auto [guid, name] : {std::pair<uint64_t, const char*>{kHero, "Tamsin"}, {kGhost, "Orrin"}}) {
        Bytes b;
        PutU32(b, uint32_t(guid));
        PutU32(b, uint32_t(guid >> 32));
        // The + 1 takes the terminating zero along; without it the numbers that follow would be
        // read as part of the name.
        b.insert(b.end(), name, name + std::strlen(name) + 1);
        PutU32(b, 1);
        PutU32(b, 0);
        PutU32(b, 1);
        out.push_back(ServerMsg(81, b));
    }
    return out;
}

// Writes the body with the record's own Pack, after the item id, so the reply follows the layout
// of ItemStats_C without a second description of it here. The allowed classes and races stay 0,
// unlike in Record(), and the tests still expect nothing but the name line from these items.
Bytes ItemReply(int32_t id, const char* name, int32_t quality) {
    ItemStats_C rec{};
    rec.m_classID = 4;
    rec.m_inventoryType = 0;
    rec.m_quality = quality;
    rec.m_name[0] = DBCacheDupString(name);
    CDataStore body;
    body.Put(uint32_t(id));
    rec.Pack(body);
    return ServerMsg(88, Bytes(body.Buffer(), body.Buffer() + body.Size()));
}

// Makes the server's script: for each message number the client may send, the replies it gets
// back. Message 61, the login, brings all staged objects in one update. The 600s and 412 are asked
// for by the tests, at the moment they want the change.
WorldServerConfig World() {
    WorldServerConfig wc;
    wc.characters = {{kHero, "Tamsin", 20}};
    objwrite::Movement heroAt;
    heroAt.x = 100.0f;
    heroAt.y = 200.0f;
    objwrite::Movement near = heroAt;
    near.x = 104.0f;
    objwrite::UpdateWriter w;
    // The container is the hero for what is worn or in the backpack, and the satchel for the
    // flask, so the flask is found by way of the bag and not through the hero's own slots.
    struct Held {
        uint64_t guid;
        uint32_t entry;
        uint64_t container;
    };
    for (const Held& h : {Held{kHelm, 8201, kHero}, Held{kPouch, 8200, kHero}, Held{kSatchel, 8203, kHero},
                          Held{kFlask, 8202, kSatchel}}) {
        std::vector<objwrite::Field> f = objwrite::GuidField("ITEM_FIELD_OWNER", kHero);
        for (const objwrite::Field& c : objwrite::GuidField("ITEM_FIELD_CONTAINED", h.container)) {
            f.push_back(c);
        }
        f.push_back({"OBJECT_FIELD_ENTRY", h.entry});
        f.push_back({"ITEM_FIELD_STACK_COUNT", 1});
        const bool bag = h.guid == kSatchel;
        // The satchel has to list its content from its side as well. Slots are GUIDs of two 32-bit
        // fields each, so the second slot starts 2 fields after CONTAINER_FIELD_SLOT_1 and takes
        // offsets 2 and 3.
        if (bag) {
            f.push_back({"CONTAINER_FIELD_NUM_SLOTS", 4});
            f.push_back({"CONTAINER_FIELD_SLOT_1", uint32_t(kFlask), 2});
            f.push_back({"CONTAINER_FIELD_SLOT_1", uint32_t(kFlask >> 32), 3});
        }
        w.Create(bag ? 2 : 1, h.guid, objwrite::Movement{}, objwrite::Base(h.guid, bag ? 7 : 3, f));
    }
    // Race 1, class 1; level 20; a helm on the head, a pouch in the pack and
    // a satchel in the first bag slot.
    std::vector<objwrite::Field> hero = {{"UNIT_FIELD_HEALTH", 250},
                                         {"UNIT_FIELD_MAXHEALTH", 300},
                                         {"UNIT_FIELD_LEVEL", 20},
                                         {"UNIT_FIELD_BYTES_0", 0x00000101}};
    // Inventory slot s takes fields 2s and 2s + 1 from PLAYER_FIELD_INV_SLOT_HEAD on: the pouch in
    // slot 23 goes to 46 and 47. Scripts count from 1, so the helm in slot 0 answers to
    // SetInventoryItem('player', 1), and the pouch is item 1 of bag 0.
    for (auto [slot, guid] : {std::pair<uint32_t, uint64_t>{0, kHelm}, {23, kPouch}, {19, kSatchel}}) {
        hero.push_back({"PLAYER_FIELD_INV_SLOT_HEAD", uint32_t(guid), 2 * slot});
        hero.push_back({"PLAYER_FIELD_INV_SLOT_HEAD", uint32_t(guid >> 32), 2 * slot + 1});
    }
    hero.push_back({"PLAYER_QUEST_LOG_1_1", uint32_t(kQuest), 0});
    w.Create(4, kHero, heroAt, objwrite::Base(kHero, 25, hero), 1);
    // A level-25 beast with its extended information shown: damage 12.5 to
    // 20.2, armour 35, fire resistance 7; skinnable.
    w.Create(3, kWolf, near,
             objwrite::Base(kWolf, 9,
                            {{"UNIT_FIELD_HEALTH", 40},
                             {"UNIT_FIELD_MAXHEALTH", 60},
                             {"UNIT_FIELD_LEVEL", 25},
                             {"UNIT_FIELD_FLAGS", 0x04000000},
                             {"UNIT_DYNAMIC_FLAGS", 0x10},
                             {"UNIT_FIELD_MINDAMAGE", objwrite::FloatBits(12.5f)},
                             {"UNIT_FIELD_MAXDAMAGE", objwrite::FloatBits(20.2f)},
                             {"UNIT_FIELD_RESISTANCES", 35, 0},
                             {"UNIT_FIELD_RESISTANCES", 7, 2}}));
    // The title line depends on two of these fields together: the creator's GUID gives the name
    // before "'s Pet", and the effect of spell 900, staged in StageTables, tells that it is a pet.
    // The guardian below differs in its spell, 903.
    std::vector<objwrite::Field> pet = {{"UNIT_FIELD_HEALTH", 30},
                                        {"UNIT_FIELD_MAXHEALTH", 30},
                                        {"UNIT_FIELD_LEVEL", 10},
                                        {"UNIT_CREATED_BY_SPELL", 900}};
    for (const objwrite::Field& f : objwrite::GuidField("UNIT_FIELD_CREATEDBY", kHero)) {
        pet.push_back(f);
    }
    w.Create(3, kPet, near, objwrite::Base(kPet, 9, pet));
    std::vector<objwrite::Field> guardian = {{"UNIT_FIELD_HEALTH", 20},
                                             {"UNIT_FIELD_MAXHEALTH", 20},
                                             {"UNIT_FIELD_LEVEL", 8},
                                             {"UNIT_CREATED_BY_SPELL", 903}};
    for (const objwrite::Field& f : objwrite::GuidField("UNIT_FIELD_CREATEDBY", kHero)) {
        guardian.push_back(f);
    }
    w.Create(3, kGuardian, near, objwrite::Base(kGuardian, 9, guardian));
    // The chest's fields are written out one by one, where the other objects use objwrite::Base.
    // Its entry leads to the staged record, whose first data value is lock 36, and that lock leads
    // to kKeyItem.
    std::vector<objwrite::Field> chest = objwrite::GuidField("OBJECT_FIELD_GUID", kChest);
    chest.push_back({"OBJECT_FIELD_TYPE", 0x21});
    chest.push_back({"OBJECT_FIELD_ENTRY", uint32_t(kChestEntry)});
    chest.push_back({"OBJECT_FIELD_SCALE_X", objwrite::FloatBits(1.0f)});
    chest.push_back({"GAMEOBJECT_TYPE_ID", 3});
    chest.push_back({"GAMEOBJECT_STATE", 1});
    chest.push_back({"GAMEOBJECT_ROTATION", objwrite::FloatBits(1.0f), 3});
    w.Create(5, kChest, near, chest);
    // No object with the GUID kGhost is created, so the name on the corpse's tooltip can come only
    // from the name cache, after the server has answered.
    std::vector<objwrite::Field> corpse = objwrite::GuidField("CORPSE_FIELD_OWNER", kGhost);
    w.Create(7, kCorpse, near, objwrite::Base(kCorpse, 0x81, corpse));
    wc.replies[61] = {ServerMsg(169, w.Update())};
    wc.replies[80] = NameReplies();
    // Asked with message 600: the player has had far too much to drink.
    objwrite::UpdateWriter drunk;
    // The test waits until the field reads exactly 0x6400, so the value here and the one in the
    // test have to change together.
    drunk.Values(4, kHero, {{"PLAYER_BYTES_3", 0x6400}});
    wc.replies[600] = {ServerMsg(169, drunk.Update())};
    // Asked with message 601: the wolf is wounded.
    objwrite::UpdateWriter wound;
    // Leaves the maximum health alone, so the bar is expected to keep its range of 60 while its
    // value drops from 40 to 25.
    wound.Values(3, kWolf, {{"UNIT_FIELD_HEALTH", 25}});
    wc.replies[601] = {ServerMsg(169, wound.Update())};
    // Asked with message 602: five in the pouch, two charges of three left
    // (charges counted below -1 are used up as the item is).
    objwrite::UpdateWriter stack;
    stack.Values(1, kPouch, {{"ITEM_FIELD_STACK_COUNT", 5}, {"ITEM_FIELD_SPELL_CHARGES", uint32_t(-2)}});
    wc.replies[602] = {ServerMsg(169, stack.Update())};
    // Asked with messages 603 to 606: the wolf turns on the player (faction
    // template 2 against the player's 1) at level 35, then at 34, shaped as
    // a beast (form 1) at 35, and dead.
    const std::vector<std::vector<objwrite::Field>> turns = {
        {{"UNIT_FIELD_FACTIONTEMPLATE", 2}, {"UNIT_FIELD_LEVEL", 35}},
        {{"UNIT_FIELD_LEVEL", 34}},
        {{"UNIT_FIELD_LEVEL", 35}, {"UNIT_FIELD_BYTES_1", 0x00010000}},
        {{"UNIT_FIELD_HEALTH", 0}}};
    // Each reply sends just the fields that change, so the turns build on one another and have to
    // be asked for in order. The beast form from 605 and level 35 still hold when 606 brings the
    // health to 0. The hero's own faction is set once, with the first turn.
    for (uint32_t i = 0; i < turns.size(); ++i) {
        objwrite::UpdateWriter turn;
        if (i == 0) {
            turn.Values(4, kHero, {{"UNIT_FIELD_FACTIONTEMPLATE", 1}});
        }
        turn.Values(3, kWolf, turns[i]);
        wc.replies[603 + i] = {ServerMsg(169, turn.Update())};
    }
    // Asked with message 412: the wolf's wares (one row), as a vendor's list.
    Bytes wares;
    // The seller's GUID comes first, since the test takes the window as open once
    // CGMerchantInfo::Merchant() is the wolf. Then come the number of rows, as one byte, and the
    // row itself, which names item 8200, the pouch.
    PutU32(wares, uint32_t(kWolf));
    PutU32(wares, uint32_t(kWolf >> 32));
    wares.push_back(1);
    for (uint32_t v : {1u, 8200u, 0u, 1u, 20u, 0u, 1u}) {
        PutU32(wares, v);
    }
    wc.replies[412] = {ServerMsg(413, wares)};
    // Message 86 is answered with all three records, whichever one was asked for. A test that
    // waits for one item therefore finds the others in the cache soon after.
    wc.replies[86] = {ItemReply(kKeyItem, "Brass Key", 1), ItemReply(kLateItem, "Late Lantern", 2),
                      ItemReply(kHiddenItem, "Hidden Hat", 3)};
    return wc;
}

// A game-object record: its type, name and data values (the chest's first
// value is its lock).
void GameObjectRecord(int32_t entry, int32_t type, std::vector<int32_t> data, const char* name) {
    // Builds the record as the bytes of a server reply and lets GameObjectStats_C::Unpack read
    // them, so the staged chest goes through the client's own parsing. The u32 helper writes the
    // lowest byte first.
    std::vector<uint8_t> b;
    auto u32 = [&b](uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            b.push_back(uint8_t(v >> (8 * i)));
        }
    };
    u32(uint32_t(type));
    u32(0);
    // The record holds four names in a row and all four are filled with the same one. Each needs
    // its closing zero, or the data values after them would be read from the wrong place.
    for (int i = 0; i < 4; ++i) {
        b.insert(b.end(), name, name + std::strlen(name) + 1);
    }
    // The data values always fill GAMEOBJECT_NUM_DATA places. A caller gives the leading ones and
    // the rest become 0, so {36} means a first value of 36 followed by zeros.
    for (uint32_t i = 0; i < GAMEOBJECT_NUM_DATA; ++i) {
        u32(uint32_t(i < data.size() ? data[i] : 0));
    }
    CDataStore store(b.data(), uint32_t(b.size()));
    GameObjectStats_C rec;
    rec.Unpack(store);
    g_gameObjectDBCache.AddItem(std::move(rec), entry);
}

using tooltiptest::Line;
using tooltiptest::Lines;

// The colours are written as alpha, red, green and blue, from the highest byte down. This gold is
// what a line gets when no colour is given, as "First line" in the script test shows.
constexpr uint32_t kGold = 0xFFFFD200u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
// The red of a requirement the player does not meet. It is not the pure red 0xFFFF0000 that the
// tests expect for a quality of 5 and for an enchantment with a negative id.
constexpr uint32_t kRed = 0xFFFF2020u;
constexpr uint32_t kGreen = 0xFF00FF00u;

// Gives each test the small interface, the staged client tables and caches, and a shortcut to the
// tooltip. A test makes RoadServers from World(), calls Enter() with them, and may then use m_tip,
// m_owner and the staged objects. The tables and caches are global, so what SetUp() stages
// TearDown() has to empty.
class TooltipRoad : public tooltiptest::SmallInterfaceRoad {
protected:
    void SetUp() override {
        WorldRoad::SetUp();
        StartInterface(
            "Tooltip.xml",
            {{"Tooltip.xml", InterfaceXml()}, {"Tooltip.lua", kScripts}, {"GlobalStrings.lua", kGlobalStrings}});
        // A fatal failure inside StartInterface returns from that helper alone, so it is looked
        // for here. Without the check the staging would go on with no interface behind it.
        if (HasFatalFailure()) {
            return;
        }
        DBCache_RegisterHandlers();  // the records the server sends reach the caches
        // The tables have to be filled before a test calls Enter(), because entering the game
        // indexes the spell table by the hero's race and class.
        StageTables();
    }
    void TearDown() override {
        // The game goes first, while the interface and the tables it was started with are still
        // there. A test that failed before entering has no game loaded, hence the question.
        if (ClientIsGameLoaded()) {
            ClientDestroyGame(0, 0, 0);
        }
        // The handlers come off before the caches are emptied, so no record can arrive through
        // them into a cache that was just cleared.
        DBCache_ClearHandlers();
        StopInterface();
        g_itemDBCache.Clear();
        g_nameDBCache.Clear();
        g_gameObjectDBCache.Clear();
        // Reloading a table with no rows returns it to empty, so nothing staged here is found by
        // the next test in the same process.
        Reload(g_chrRacesDB, {});
        Reload(g_chrClassesDB, {});
        Reload(g_itemSubClassDB, {});
        Reload(g_spellItemEnchantmentDB, {});
        Reload(g_skillLineDB, {});
        Reload(g_lockDB, {});
        Reload(g_creatureTypeDB, {});
        Reload(g_resistancesDB, {});
        Reload(g_spellDB, {});
        Reload(g_skillLineAbilityDB, {});
        Reload(g_skillRaceClassInfoDB, {});
        Reload(g_charBaseInfoDB, {});
        Reload(g_areaTableDB, {});
        g_questDBCache.Clear();
        WorldRoad::TearDown();
    }
    static void StageTables() {
        ChrRacesRec human{}, ogre{}, dwarf{};
        human.m_ID = 1;
        human.m_DisplayName = Loc("Human");
        // A race's bit in an item's mask is 1 shifted by its id less one: human 0x1, ogre 0x2,
        // dwarf 0x4. A mask of 0x5 lacks the ogre and still counts as open to everyone, since the
        // ogre is not playable.
        ogre.m_ID = 2;
        ogre.m_Flags = 0x1;  // not playable
        ogre.m_DisplayName = Loc("Ogre");
        dwarf.m_ID = 3;
        dwarf.m_DisplayName = Loc("Dwarf");
        Reload(g_chrRacesDB, {human, ogre, dwarf});
        ChrClassesRec warrior{}, mage{}, rogue{};
        warrior.m_ID = 1;
        warrior.m_DisplayName = Loc("Warrior");
        mage.m_ID = 8;
        mage.m_DisplayName = Loc("Mage");
        rogue.m_ID = 4;
        rogue.m_DisplayName = Loc("Rogue");
        Reload(g_chrClassesDB, {warrior, rogue, mage});
        ItemSubClassRec sword{}, cloth{};
        // The class and subclass match the record of the sword case. Its word "Sword" turns red
        // there because the test gives the player weapon proficiency bit 0 alone, and this type
        // needs bit 7.
        sword.m_classID = 2;
        sword.m_subClassID = 7;
        sword.m_ProficiencySubClassID = -1;
        sword.m_AltProficiencySubClassID = -1;
        sword.m_DisplayName = Loc("Sword");
        sword.m_ID = 1;
        cloth.m_classID = 4;
        cloth.m_subClassID = 1;
        cloth.m_DisplayName = Loc("Cloth");
        cloth.m_ID = 2;
        Reload(g_itemSubClassDB, {sword, cloth});
        // The one enchantment with a row. The item cases use 999 to show that an enchantment id
        // without a row adds no line.
        SpellItemEnchantmentRec sharp{};
        sharp.m_ID = 55;
        sharp.m_Name = Loc("Sharpened +2");
        Reload(g_spellItemEnchantmentDB, {sharp});
        SkillLineRec tailoring{};
        tailoring.m_ID = 197;
        tailoring.m_DisplayName = Loc("Tailoring");
        Reload(g_skillLineDB, {tailoring});
        LockRec lock{};
        // The id is the chest's first data value. The index holds the item that opens the lock,
        // which is where "Requires Brass Key" gets its name once the record for kKeyItem has come.
        lock.m_ID = 36;
        lock.m_Type[0] = 1;
        lock.m_Index[0] = kKeyItem;
        lock.m_Action[0] = 3;
        Reload(g_lockDB, {lock});
        CreatureTypeRec beast{};
        beast.m_ID = 1;
        beast.m_DisplayName = Loc("Beast");
        Reload(g_creatureTypeDB, {beast});
        GameObjectRecord(kChestEntry, 3, {36}, "Sturdy Chest");
        SpellRec summon{};
        summon.m_ID = 900;
        summon.m_Effect[0] = 56;  // summons a pet (a minion with a misc value)
        SpellRec ward{};
        ward.m_ID = 903;
        ward.m_Effect[0] = 42;  // summons a guardian
        // An item's use spell whose text has a value, and skinning at 130.
        SpellRec mend{}, skinning{};
        mend.m_ID = 901;
        mend.m_Description = Loc("Restores $s1 health.");
        mend.m_Effect[0] = 10;
        skinning.m_ID = 902;
        skinning.m_Effect[0] = 95;
        for (auto [spell, e, points] : {std::tuple<SpellRec*, int, int32_t>{&mend, 0, 10}, {&skinning, 0, 130}}) {
            // With one die of one side the roll adds exactly 1, so the base is set one below the
            // wanted value: 9 + 1 makes the 10 in "Restores 10 health.", and 129 + 1 makes a
            // skinning skill of 130.
            spell->m_EffectBaseDice[e] = 1;
            spell->m_EffectDieSides[e] = 1;
            spell->m_EffectBasePoints[e] = points - 1;
        }
        // A tailoring recipe whose reagents stand in its second and third
        // slots, and a craft of the first kind with one reagent.
        SpellRec shirt{}, collar{};
        shirt.m_ID = kShirtRecipe;
        shirt.m_Attributes = 0x20;
        shirt.m_EffectItemType[0] = 8310;
        // The first reagent slot stays empty on purpose. A script's reagent number counts the
        // filled slots: reagent 2 is the dye 8312 from the third slot, and reagent 3 is an error,
        // as the window test checks.
        shirt.m_Reagent[1] = 8311;
        shirt.m_Reagent[2] = 8312;
        collar.m_ID = kBaitCraft;
        // Matches the type that the window test passes to CGCraftInfo::SetCraftType, so the craft
        // window lists this spell.
        collar.m_CastUIType = 1;
        collar.m_EffectItemType[0] = 8313;
        collar.m_Reagent[0] = 8314;
        Reload(g_spellDB, {summon, mend, skinning, shirt, collar, ward});
        SkillLineAbilityRec sewing{};
        sewing.m_ID = 1;
        sewing.m_SkillLine = 197;
        sewing.m_Spell = kShirtRecipe;
        Reload(g_skillLineAbilityDB, {sewing});
        Reload(g_skillRaceClassInfoDB, {SkillRaceClassInfoRec{1, 197, 0, 0, 0, 0, 0, 0}});
        // The hero's race and class, for the spell table the game's start indexes.
        CharBaseInfoRec heroPair{};
        heroPair.m_RaceID = 1;
        heroPair.m_ClassID = 1;
        Reload(g_charBaseInfoDB, {heroPair});
        AreaTableRec fernwold{};
        fernwold.m_ID = kFernwold;
        fernwold.m_AreaName = Loc("Fernwold");
        Reload(g_areaTableDB, {fernwold});
        // One fixed reward and one item to choose from, each in the first place. The window test
        // asks for a second choice and expects an error, so adding one here would break that case.
        QuestCache quest{};
        quest.m_questId = kQuest;
        QStrCopy(quest.m_title, "Lost Cloak", sizeof quest.m_title);
        quest.m_rewardItems[0] = 8302;
        quest.m_rewardItemCounts[0] = 1;
        quest.m_choiceItems[0] = 8303;
        quest.m_choiceItemCounts[0] = 1;
        g_questDBCache.AddItem(quest, kQuest);
        // Seven damage classes, the first physical.
        std::vector<ResistancesRec> schools(7);
        // The index serves as the id, and only the first row has the flag.
        // ClientDBCheckDamageClasses below has to accept this set of rows; if it does not, SetUp
        // fails with the text it wrote.
        for (int32_t i = 0; i < 7; ++i) {
            schools[size_t(i)].m_ID = i;
            schools[size_t(i)].m_Flags = i == 0 ? 1u : 0u;
        }
        Reload(g_resistancesDB, schools);
        char error[256] = "";
        ASSERT_TRUE(ClientDBCheckDamageClasses(error, sizeof error)) << error;
    }
    // The world entered with the player and the staged objects there.
    void Enter(RoadServers& road) {
        m_world = &road.world;
        // Starts the client against the servers and logs the hero in, then runs the loop until all
        // six objects of the update exist. After Enter() the tests can use their pointers without
        // waiting again.
        ASSERT_NE(EnterGame(road), nullptr);
        ClientServices_CharacterLogin(kHero, 0, nullptr);
        ASSERT_TRUE(Pump([] {
            return OBJECT_PTR(kHero) != nullptr && OBJECT_PTR(kWolf) != nullptr && OBJECT_PTR(kChest) != nullptr &&
                   OBJECT_PTR(kCorpse) != nullptr && OBJECT_PTR(kPet) != nullptr && OBJECT_PTR(kGuardian) != nullptr;
        }));
        // The tooltip belongs to the interface and not to the test. It is looked up anew in every
        // test, since each SetUp builds a new interface.
        m_tip = CGTooltip::GetGameTooltip();
        ASSERT_NE(m_tip, nullptr) << "GameTooltip is the game's tooltip kind";
        ASSERT_EQ(m_tip->MaxLines(), kLines);
        m_owner = SimpleFrameRegistryGetEntry("TooltipOwner", 0);
        ASSERT_NE(m_owner, nullptr);
        // Replaces the interface's error function, so an error in a script ends up in
        // TooltipError. The tests set that to nil before a script and read it afterwards, where
        // "nil" means no error was raised.
        FrameScript_Execute("function _ERRORMESSAGE(m) TooltipError = m end", "test");
    }
    // Evaluates a Lua expression by storing its text in the global TooltipText and reading that
    // back; nil comes out as "nil". The expression must not raise an error: the assignment would
    // then not happen and the former value would be read.
    static std::string Global(const char* expression) {
        FrameScript_Execute((std::string("TooltipText = tostring(") + expression + ")").c_str(), "test");
        const char* text = nullptr;
        return FrameScript_GetVariable("TooltipText", &text) ? text : "<none>";
    }
    // Reading also empties the log. Tests call it once for that effect alone before the step whose
    // events they want to check.
    static std::string Seen() { return Global("TooltipSeenText()"); }
    // Stages an item with nothing to show but its name: quality 1 is white, and -1 has all class
    // and race bits set. The result refers to the record inside the cache, so edits through it
    // change what the tooltip will read, until the cache is next cleared. Clearing is the default,
    // so a test that needs several items passes false from the second on.
    static ItemStats_C& Record(int32_t id, const char* name, bool clear = true) {
        if (clear) {
            g_itemDBCache.Clear();
        }
        ItemStats_C rec{};
        rec.m_name[0] = DBCacheDupString(name);
        rec.m_classID = 4;
        rec.m_quality = 1;
        rec.m_allowableClass = -1;
        rec.m_allowableRace = -1;
        g_itemDBCache.AddItem(std::move(rec), id);
        return *g_itemDBCache.GetRecord(id);
    }

    CGTooltip* m_tip = nullptr;
    CSimpleFrame* m_owner = nullptr;
};

// Each case starts from the plain item "Cape", changes its record or the tooltip's instance
// values, and compares all lines with their colours. A line too many fails as surely as a missing
// one, so the cases also show what must not appear.
TEST_F(TooltipRoad, ItemRecordsGiveTheirLinesAndColours) {
    RoadServers road(World());
    Enter(road);
    struct Case {
        const char* name;
        // Two ways to change what is shown: edit changes the cached record, which holds for every
        // item of that id, while instance writes the values of a single item into the tooltip.
        // Giving an instance function also makes the loop pass useInstance as 1.
        void (*edit)(ItemStats_C& rec);
        void (*instance)(CGTooltip* tip);
        std::vector<Line> lines;
    };
    const Case cases[] = {
        {"poor, no binding", [](ItemStats_C& r) { r.m_quality = 0; }, nullptr, {{"Cape", 0xFF9D9D9Du}}},
        {"uncommon, binds on pick-up, unique",
         [](ItemStats_C& r) {
             // Quality 2 picks the green of the name, binding 1 the pick-up wording, and a maximum
             // of 1 the plain "Unique". With a maximum of 3, as in the next case,
             // ITEM_UNIQUE_MULTIPLE writes the number too.
             r.m_quality = 2;
             r.m_bonding = 1;
             r.m_maxCount = 1;
         },
         nullptr,
         {{"Cape", 0xFF1EFF00u}, {"Binds when picked up", kWhite}, {"Unique", kWhite}}},
        {"rare, binds on equip, unique of three",
         [](ItemStats_C& r) {
             r.m_quality = 3;
             r.m_bonding = 2;
             r.m_maxCount = 3;
         },
         nullptr,
         {{"Cape", 0xFF0070DDu}, {"Binds when equipped", kWhite}, {"Unique (3)", kWhite}}},
        {"epic, binds on use",
         [](ItemStats_C& r) { r.m_quality = 4, r.m_bonding = 3; },
         nullptr,
         {{"Cape", 0xFFA335EEu}, {"Binds when used", kWhite}}},
        {"legendary quest item",
         [](ItemStats_C& r) { r.m_quality = 5, r.m_bonding = 4; },
         nullptr,
         {{"Cape", 0xFFFF0000u}, {"Quest Item", kWhite}}},
        {"artifact, another quest binding",
         [](ItemStats_C& r) { r.m_quality = 6, r.m_bonding = 5; },
         nullptr,
         {{"Cape", 0xFFF1E38Au}, {"Quest Item", kWhite}}},
        {"a quality beyond the table shows white",
         [](ItemStats_C& r) { r.m_quality = 9; },
         nullptr,
         {{"Cape", kWhite}}},
        {"cloth chest: slot and type, armour, stats in display order",
         [](ItemStats_C& r) {
             r.m_inventoryType = 5;
             r.m_subClassID = 1;
             // Index 0 of the resistances is the armour, hence "40 Armor". The stats below are
             // given out of order, and the tooltip sorts them for display: strength comes before
             // stamina although it stands second in the record.
             r.m_resistance[0] = 40;
             r.m_statType[0] = 7, r.m_statValue[0] = 5;   // stamina first in the record
             r.m_statType[1] = 4, r.m_statValue[1] = 3;   // strength
             r.m_statType[2] = 6, r.m_statValue[2] = -2;  // spirit, negative
             r.m_statType[3] = 8, r.m_statValue[3] = 9;   // a type with no text
         },
         nullptr,
         {{"Cape", kWhite},
          {"Chest", kWhite, "Cloth", kWhite},
          {"40 Armor", kWhite},
          {"+3 Strength", kWhite},
          {"+5 Stamina", kWhite},
          {"-2 Spirit", kWhite}}},
        {"sword the warrior cannot use: damage, speed, dps",
         [](ItemStats_C& r) {
             r.m_classID = 2, r.m_subClassID = 7, r.m_inventoryType = 13;
             // The delay is in milliseconds: 2500 reads as a speed of 2.50. The average of 10 and
             // 20 is 15, and 15 over 2.5 seconds gives the 6.0 damage per second.
             r.m_damageMin[0] = 10, r.m_damageMax[0] = 20, r.m_delay = 2500;
         },
         nullptr,
         {{"Cape", kWhite},
          {"One-Hand", kWhite, "Sword", kRed},
          {"10 - 20 Damage", kWhite, "Speed 2.50", kWhite},
          {"(6.0 damage per second)", kWhite}}},
        {"fire damage and equal resistances",
         [](ItemStats_C& r) {
             // School 2 takes the wording with a school name, "Fire" from SPELL_SCHOOL2_CAP. With
             // no delay set there is no speed and no damage per second. The loop starts at 1
             // because index 0 is the armour; six equal values become one line.
             r.m_damageMin[0] = 3, r.m_damageMax[0] = 4, r.m_damageSchool[0] = 2;
             for (int s = 1; s <= 6; ++s) {
                 r.m_resistance[s] = 5;
             }
         },
         nullptr,
         {{"Cape", kWhite}, {"3 - 4 Fire Damage", kWhite}, {"+5 All Resistances", kWhite}}},
        {"an off-hand weapon, for a player who cannot wield two",
         [](ItemStats_C& r) { r.m_inventoryType = 22; },
         nullptr,
         {{"Cape", kWhite}, {"Off Hand", kRed}}},
        {"ammunition: the average damage",
         [](ItemStats_C& r) { r.m_classID = 6, r.m_damageMin[0] = 3, r.m_damageMax[0] = 4; },
         nullptr,
         {{"Cape", kWhite}, {"Adds 3.5 damage per second", kWhite}}},
        {"two different resistances",
         [](ItemStats_C& r) {
             // Different values get a line each, in the order of their index, and the zeros
             // between them get none. "Arcane" comes from SPELL_SCHOOL6_CAP, the one string in
             // this interface that has the word.
             r.m_resistance[2] = 5;
             r.m_resistance[6] = -3;
         },
         nullptr,
         {{"Cape", kWhite}, {"+5 Fire Resistance", kWhite}, {"-3 Arcane Resistance", kWhite}}},
        {"an enchantment of an item shown from a link, and one that is gone",
         [](ItemStats_C&) {},
         [](CGTooltip* t) {
             // A positive id gives the enchantment's name in green, the same id negated gives it
             // in red, and 999 has no row and leaves no line.
             t->m_instEnchantments[0] = 55;
             t->m_instEnchantments[1] = -55;
             t->m_instEnchantments[3] = 999;
         },
         {{"Cape", kWhite}, {"Sharpened +2", kGreen}, {"Sharpened +2", 0xFFFF0000u}}},
        {"random enchantment without instance values",
         [](ItemStats_C& r) { r.m_randomProperty = 1; },
         nullptr,
         {{"Cape", kWhite}, {"<Random enchantment>", kGreen}}},
        {"a creator whose name is not known yet leaves no line",
         [](ItemStats_C&) {},
         [](CGTooltip* t) { t->m_instCreator = kMaker; },
         {{"Cape", kWhite}}},
        {"requirements: one class of another, a level and a skill above the player",
         [](ItemStats_C& r) {
             // A class's bit is 1 shifted by its id less one, so 8 gives 0x80. One class and one
             // race together make the single line "Human Mage only", red because the hero is a
             // human warrior. The hero's level of 20 misses 30, and the hero has no tailoring
             // here.
             r.m_allowableClass = 0x80;  // mage (class 8)
             r.m_allowableRace = 1;      // human
             r.m_requiredLevel = 30;
             r.m_requiredSkill = 197;
             r.m_requiredSkillRank = 75;
         },
         nullptr,
         {{"Cape", kWhite}, {"Human Mage only", kRed}, {"Requires Level 30", kRed}, {"Requires Tailoring (75)", kRed}}},
        {"every playable race allowed, a race that is not playable left out: no line",
         [](ItemStats_C& r) { r.m_allowableRace = 0x5; },  // human and dwarf
         nullptr,
         {{"Cape", kWhite}}},
        {"classes allowed for two classes, the player's among them",
         [](ItemStats_C& r) { r.m_allowableClass = 0x9; },  // warrior and rogue
         nullptr,
         {{"Cape", kWhite}, {"Classes: Warrior, Rogue", kWhite}}},
        {"a description in quotes",
         [](ItemStats_C& r) { r.m_description = DBCacheDupString("Smells of %s rain"); },
         nullptr,
         {{"Cape", kWhite}, {"\"Smells of %s rain\"", kGold}}},
        {"a use spell with its text's values",
         [](ItemStats_C& r) { r.m_spellID[0] = 901, r.m_spellTrigger[0] = 0; },
         nullptr,
         {{"Cape", kWhite}, {"Use: Restores 10 health.", kGreen}}},
        {"cooldown of an item with instance values",
         [](ItemStats_C&) {},
         [](CGTooltip* t) { t->m_instCooldown = 60000; },
         {{"Cape", kWhite}, {"Cooldown remaining: 1 min", kWhite}}},
        {"a second past a minute of cooldown is rounded up",
         [](ItemStats_C&) {},
         [](CGTooltip* t) { t->m_instCooldown = 61000; },
         {{"Cape", kWhite}, {"Cooldown remaining: 2 min", kWhite}}},
        {"a cooldown just short of a minute in seconds, rounded down",
         [](ItemStats_C&) {},
         [](CGTooltip* t) { t->m_instCooldown = 59999; },
         {{"Cape", kWhite}, {"Cooldown remaining: 59 sec", kWhite}}},
    };
    // Bit 0 is set and bit 7 is not, so the sword of subclass 7 is a weapon the player cannot use.
    // The setting outlasts the loop and is taken back after it.
    PlayerSetProficiency(2, 0x1);  // axes only
    for (const Case& c : cases) {
        // Record() clears the cache and adds a fresh Cape each time round, so the edits of one
        // case do not reach the next.
        ItemStats_C& rec = Record(8000, "Cape");
        c.edit(rec);
        m_tip->SetOwner(m_owner, ANCHOR_RIGHT, 0.0f);
        // Wipes the instance values the case before may have written. It has to come before
        // c.instance, which would otherwise lose its own values.
        m_tip->ResetItemInstance();
        int useInstance = 0;
        if (c.instance != nullptr) {
            c.instance(m_tip);
            useInstance = 1;
        }
        // The second and third arguments are the query and item GUIDs, left at 0 because no vendor
        // or held item is involved; the price test covers them. The fourth asks for the short
        // form, used after this loop.
        m_tip->SetItem(8000, 0, 0, 0, 0, useInstance, 0);
        EXPECT_EQ(Lines(m_tip), c.lines) << c.name;
        EXPECT_TRUE(m_tip->IsVisible()) << c.name;
        m_tip->HideTooltip();
    }
    PlayerSetProficiency(2, 0);
    // The short form names the item in white whatever its quality.
    Record(8000, "Cape").m_quality = 3;
    m_tip->SetOwner(m_owner, ANCHOR_RIGHT, 0.0f);
    m_tip->SetItem(8000, 0, 0, 1, 0, 0, 0);
    ASSERT_FALSE(Lines(m_tip).empty());
    EXPECT_EQ(Lines(m_tip)[0], Line("Cape", kWhite));
    m_tip->HideTooltip();
    // A template of the interface data is never a printf format: conversions
    // the values do not fit write nothing.
    FrameScript_Execute("ARMOR_TEMPLATE = '%n%s%s%x %d Armor'", "test");
    Record(8000, "Cape").m_resistance[0] = 40;
    m_tip->SetOwner(m_owner, ANCHOR_RIGHT, 0.0f);
    m_tip->SetItem(8000, 0, 0, 0, 0, 0, 0);
    // Two lines, the name and the armour: the odd template still yields its line. The checks after
    // it look for the leftover conversions and not for an exact text.
    ASSERT_EQ(m_tip->NumLines(), 2u);
    const std::string armor = m_tip->LeftString(1)->GetText();
    EXPECT_EQ(armor.find("%n"), std::string::npos) << armor;
    EXPECT_EQ(armor.find("%x"), std::string::npos) << armor;
    EXPECT_NE(armor.find("Armor"), std::string::npos) << armor;
    // The link and the colour strings the item links are made of.
    EXPECT_STREQ(CGTooltip::GetItemHyperlinkString(8000, 3, 55, 0, 7, "Cape"),
                 "|cff0070dd|Hitem:8000:55:0:7|h[Cape]|h|r");
    // Quality 3 wraps the link in the rare colour, the same 0070dd the name line has. Quality 7
    // has no entry in the colour table, so that link comes without a colour and without the
    // closing "|r".
    EXPECT_STREQ(CGTooltip::GetItemHyperlinkString(8000, 7, 0, 0, 0, "Cape"), "|Hitem:8000:0:0:0|h[Cape]|h");
}

// The price shows only while a vendor's window is open and the caller asks
// with a query GUID: "No sell price" for an item that sells for nothing,
// else the interface hears the price of the whole stack, less the charges
// used up.
TEST_F(TooltipRoad, ThePriceLineShowsOnlyAtAVendor) {
    RoadServers road(World());
    Enter(road);
    struct Case {
        const char* name;
        int32_t sellPrice, charges;  // the record's
        uint64_t query, item;
        std::string last;  // the tooltip's last line
        std::string seen;  // what the interface heard after the fill's clearing
    };
    // Empties the event log just before SetItem, so the log then holds the clearing that SetItem
    // does itself and, after it, the money event if there is one. The events of SetOwner and the
    // reset are thrown away with the earlier ones.
    auto fill = [&](const Case& c) {
        ItemStats_C& rec = Record(8200, "Pouch");
        rec.m_sellPrice = c.sellPrice;
        rec.m_spellCharges[0] = c.charges;
        m_tip->SetOwner(m_owner, ANCHOR_RIGHT, 0.0f);
        m_tip->ResetItemInstance();
        Seen();
        m_tip->SetItem(8200, c.query, c.item, 0, 0, 0, 0);
        EXPECT_EQ(Lines(m_tip).back().left, c.last) << c.name;
        EXPECT_EQ(Lines(m_tip).back().leftColor, kWhite) << c.name;
        EXPECT_EQ(Seen(), "CLEAR_TOOLTIP" + (c.seen.empty() ? "" : "|" + c.seen)) << c.name;
        m_tip->HideTooltip();
    };
    const Case closed = {"no vendor", 20, 0, kHero, 0, "Pouch", ""};
    // Runs before the vendor's window opens and has both a price and a query GUID, so the closed
    // window is the one thing that can hold the price back.
    fill(closed);
    // Both answers have to be in before the cases run: the vendor's list opens the window, and the
    // update makes the pouch a stack of five.
    Ask(412);
    ASSERT_TRUE(Pump([] { return CGMerchantInfo::Merchant() == kWolf; }));
    Ask(602);
    ASSERT_TRUE(Pump([] {
        auto* pouch = static_cast<CGItem_C*>(OBJECT_PTR(kPouch));
        return pouch != nullptr && pouch->GetStackCount() == 5;
    }));
    const Case cases[] = {
        {"no query GUID", 20, 0, 0, 0, "Pouch", ""},
        {"sells for nothing", 0, 0, kHero, 0, "No sell price", ""},
        {"a link: one", 20, 0, kHero, 0, "Pouch", "TOOLTIP_ADD_MONEY GameTooltip 20"},
        {"the pouch's five", 20, 0, kHero, kPouch, "Pouch", "TOOLTIP_ADD_MONEY GameTooltip 100"},
        {"two charges of three left: 66.7 rounded", 20, -3, kHero, kPouch, "Pouch", "TOOLTIP_ADD_MONEY GameTooltip 67"},
    };
    // A link has no item GUID and counts as one piece, giving 20. The pouch's five give 5 x 20 =
    // 100. With three charges in the record and two left on the pouch, 100 x 2 / 3 = 66.7 is
    // rounded to 67. Where the record has 0 charges, the pouch's own charges change nothing.
    for (const Case& c : cases) {
        fill(c);
    }
    // The merchant window is static state of CGMerchantInfo and not part of the fixture, so the
    // test closes what it opened.
    CGMerchantInfo::CloseMerchant();
}

// Follows one tooltip through unit, pet, guardian, chest and corpse, then changes the hero and the
// wolf under it. The steps build on one another: the hero stays drunk from message 600 on, keeps
// the skinning spell once learnt, and the wolf is the unit on show when the wound arrives at the
// end.
TEST_F(TooltipRoad, UnitObjectAndCorpseDescribeTheStagedObjects) {
    RoadServers road(World());
    Enter(road);
    // The creature, as the mouse-over script shows it: name, level with its
    // type, the extended information, skinnable beyond the player's skill;
    // the bar follows its health.
    Seen();
    m_tip->SetOwner(m_owner, ANCHOR_RIGHT, 0.0f);
    auto* wolf = static_cast<CGUnit_C*>(OBJECT_PTR(kWolf));
    // The expected name is read from the object itself, as no creature record is staged that could
    // give it one.
    const std::string wolfName = wolf->GetUnitName();
    m_tip->SetUnit(kWolf);
    // The lower damage is rounded down and the upper one up: 12.5 and 20.2 become "12 - 21
    // Damage". "Skinnable" is red here because the hero has no skinning spell yet.
    const std::vector<Line> wolfLines = {{wolfName, kGold},    {"Level 25", kWhite}, {"12 - 21 Damage", kWhite},
                                         {"35 Armor", kWhite}, {"40 HP", kWhite},    {"7 Fire Resistance", kWhite},
                                         {"Skinnable", kRed}};
    EXPECT_EQ(Lines(m_tip), wolfLines);
    EXPECT_TRUE(m_tip->IsVisible());
    ASSERT_NE(m_tip->GetStatusBar(), nullptr);
    EXPECT_TRUE(m_tip->GetStatusBar()->IsShown());
    EXPECT_FLOAT_EQ(m_tip->GetStatusBar()->GetMax(), 60.0f);
    EXPECT_FLOAT_EQ(m_tip->GetStatusBar()->GetValue(), 40.0f);
    // The same unit again changes nothing.
    m_tip->AddLine("extra", nullptr, 0);
    // The extra line is there as a marker. Had the same unit been filled in again, the marker
    // would be gone and the count would be 7, not 8.
    m_tip->SetUnit(kWolf);
    EXPECT_EQ(m_tip->NumLines(), wolfLines.size() + 1);
    // A pet carries its summoner's title.
    m_tip->SetOwner(m_owner, ANCHOR_RIGHT, 0.0f);
    const std::string heroName = static_cast<CGUnit_C*>(OBJECT_PTR(kHero))->GetUnitName();
    auto* pet = static_cast<CGUnit_C*>(OBJECT_PTR(kPet));
    ASSERT_NE(pet, nullptr);
    m_tip->SetUnit(kPet);
    const std::vector<Line> petLines = {
        {pet->GetUnitName(), kGold}, {heroName + "'s Pet", kWhite}, {"Level 10", kWhite}};
    EXPECT_EQ(Lines(m_tip), petLines);
    // A guardian carries its own title.
    auto* guardian = static_cast<CGUnit_C*>(OBJECT_PTR(kGuardian));
    ASSERT_NE(guardian, nullptr);
    // No new owner is set here, unlike before the pet. A different unit replaces the lines by
    // itself.
    m_tip->SetUnit(kGuardian);
    const std::vector<Line> guardianLines = {
        {guardian->GetUnitName(), kGold}, {heroName + "'s Ward", kWhite}, {"Level 8", kWhite}};
    EXPECT_EQ(Lines(m_tip), guardianLines);
    // Hiding drops the unit and its bar.
    m_tip->HideTooltip();
    EXPECT_FALSE(m_tip->GetStatusBar()->IsShown());
    EXPECT_EQ(m_tip->GetOwner(), nullptr);

    // The chest under the mouse: the interface anchors the tooltip by
    // default, and the chest waits for its key's record from the server,
    // which fills it once.
    Seen();
    // The first argument is the object now under the mouse and the second the one that was there
    // before, with 0 for none.
    CGGameUI::HandleObjectTrackChange(kChest, 0);
    // The interface is asked for an anchor first, and its script's SetOwner clears the tooltip
    // once. Filling in the chest clears it a second time.
    EXPECT_EQ(Seen(), "TOOLTIP_ANCHOR_DEFAULT|CLEAR_TOOLTIP|CLEAR_TOOLTIP");
    EXPECT_FALSE(m_tip->IsVisible()) << "waiting for the key";
    ASSERT_TRUE(Pump([&] { return m_tip->IsVisible(); }));
    const std::vector<Line> chestLines = {{"Sturdy Chest", kGold}, {"Requires Brass Key", kWhite}};
    EXPECT_EQ(Lines(m_tip), chestLines);
    // Nothing in this test named this owner; it comes from TooltipAnchorDefault in the interface's
    // script, which ran on the event.
    EXPECT_EQ(m_tip->GetOwner(), CGGameUI::GetUIParent());

    // The corpse: its owner's name comes from the server.
    CGGameUI::HandleObjectTrackChange(kCorpse, kChest);
    // The line count belongs to the condition, because it tells the corpse's single line from the
    // two lines the chest left behind.
    ASSERT_TRUE(Pump([&] { return m_tip->IsVisible() && m_tip->NumLines() == 1; }));
    EXPECT_EQ(Lines(m_tip), std::vector<Line>({{"Corpse of Orrin", kWhite}}));
    // With nothing under the mouse the tooltip starts to fade and is not hidden at once.
    CGGameUI::HandleObjectTrackChange(0, kCorpse);
    EXPECT_TRUE(m_tip->IsFading());

    // Through the drink a level-25 creature looks five levels lower.
    Ask(600);
    ASSERT_TRUE(Pump([] {
        auto* hero = static_cast<CGPlayer_C*>(OBJECT_PTR(kHero));
        return hero != nullptr && hero->GetPlayerField(PLAYER_BYTES_3) == 0x6400;
    }));
    m_tip->SetOwner(m_owner, ANCHOR_RIGHT, 0.0f);
    m_tip->SetUnit(kWolf);
    ASSERT_GE(m_tip->NumLines(), 2u);
    EXPECT_STREQ(m_tip->LeftString(1)->GetText(), "Level 20");

    // With the spell book's skinning spell the line takes the colour of the
    // player's skill against the creature's (130 against 125: optimal).
    CGSpellBook::AddKnownSpell(902, 0, 0, 0);
    // Showing the pet in between is needed: the wolf is already on show, and the same unit again
    // would not be filled in, so the old red line would stay.
    m_tip->SetUnit(kPet);
    m_tip->SetUnit(kWolf);
    ASSERT_EQ(Lines(m_tip).back().left, "Skinnable");
    // The requirement uses the creature's true level, although the drunken hero still reads "Level
    // 20". Five per level gives 125 at level 25, and 130 lies 5 above that. Reckoned from level 20
    // it would be 100, and 30 points above that would show yellow.
    EXPECT_EQ(Lines(m_tip).back().leftColor, 0xFFFF8040u);
    // Below level 20 the requirement is ten per level above 10: 90 at
    // level 19, so 130 is 40 above it; up to level 10 it is 1.
    const uint32_t wolfLevel = wolf->m_unit[UNIT_FIELD_LEVEL];
    for (auto [level, colour] : {std::pair{19u, 0xFFFFFF00u}, std::pair{10u, 0xFF808080u}}) {
        // Writes the level straight into the unit's fields, without a server message, and shows
        // the pet in between again to force a new fill. At level 19 the need is 90 and 130 gives
        // yellow; at level 10 it is 1, and 129 points above that give grey.
        wolf->m_unit[UNIT_FIELD_LEVEL] = level;
        m_tip->SetUnit(kPet);
        m_tip->SetUnit(kWolf);
        ASSERT_EQ(Lines(m_tip).back().left, "Skinnable");
        EXPECT_EQ(Lines(m_tip).back().leftColor, colour) << level;
    }
    // Puts the level the server sent back, so the steps that follow work with the staged wolf.
    wolf->m_unit[UNIT_FIELD_LEVEL] = wolfLevel;
    // The colours of a skill step at the requirement and 25, 50 and 100 points above it.
    for (auto [skill, colour] : std::vector<std::pair<int32_t, uint32_t>>{{99, 0xFFFF2020u},
                                                                          {100, 0xFFFF8040u},
                                                                          {124, 0xFFFF8040u},
                                                                          {125, 0xFFFFFF00u},
                                                                          {149, 0xFFFFFF00u},
                                                                          {150, 0xFF40C040u},
                                                                          {199, 0xFF40C040u},
                                                                          {200, 0xFF808080u}}) {
        // The pairs stand on both sides of each step for a requirement of 100: 99 is red, 100
        // orange, 125 yellow, 150 green and 200 grey.
        EXPECT_EQ(GetDifficultyColor(skill, 100).value, colour) << skill;
    }

    // The wolf is wounded while it is shown: the bar follows.
    EXPECT_FLOAT_EQ(m_tip->GetStatusBar()->GetValue(), 40.0f);
    Ask(601);
    // The tooltip is not filled again after the wait. The bar has to change through the unit's own
    // health update, with its maximum still at 60.
    ASSERT_TRUE(Pump([&] { return wolf->GetUnitField(UNIT_FIELD_HEALTH) == 25; }));
    EXPECT_FLOAT_EQ(m_tip->GetStatusBar()->GetMax(), 60.0f);
    EXPECT_FLOAT_EQ(m_tip->GetStatusBar()->GetValue(), 25.0f);
}

// A creature hostile to the player and 15 or more levels above it shows no
// level: the lethal wording, with its type when the player may see it;
// 14 levels above shows its level.
TEST_F(TooltipRoad, ALethalCreatureShowsTheLethalWording) {
    // The wild faction lists group 1 as its enemy and the hero's faction is in group 1, which
    // makes the wolf hostile. Both rows have to be there before message 603 assigns templates 1
    // and 2.
    FactionTemplateRec mine{}, wild{};
    mine.m_ID = 1;
    mine.m_FactionGroup = 1;
    wild.m_ID = 2;
    wild.m_FactionGroup = 8;
    wild.m_EnemyGroup = 1;
    Reload(g_factionTemplateDB, {mine, wild});
    SpellShapeshiftFormRec beast{};
    // Form 1 points at creature type 1, whose row says "Beast". This is how the wolf gets a type
    // in the third turn, without a creature record.
    beast.m_ID = 1;
    beast.m_CreatureType = 1;  // "Beast"
    Reload(g_spellShapeshiftFormDB, {beast});
    RoadServers road(World());
    Enter(road);
    auto* wolf = static_cast<CGUnit_C*>(OBJECT_PTR(kWolf));
    ASSERT_NE(wolf, nullptr);
    const struct {
        uint32_t ask;
        uint32_t level, bytes1, health;  // the wolf's once the answer is in
        const char* line;
    } turns[] = {{603, 35, 0, 40, "Level ??"},
                 {604, 34, 0, 40, "Level 34"},
                 {605, 35, 0x00010000, 40, "Level ?? Beast"},
                 {606, 35, 0x00010000, 0, "Level ?? (dead)"}};
    for (const auto& t : turns) {
        Ask(t.ask);
        // Waits for all three fields and not just the one that changes, so every turn is checked
        // in the full state its line describes.
        ASSERT_TRUE(Pump([&] {
            return wolf->GetUnitField(UNIT_FIELD_LEVEL) == t.level &&
                   wolf->GetUnitField(UNIT_FIELD_BYTES_1) == t.bytes1 &&
                   wolf->GetUnitField(UNIT_FIELD_HEALTH) == t.health;
        })) << t.ask;
        m_tip->SetOwner(m_owner, ANCHOR_RIGHT, 0.0f);
        m_tip->SetUnit(kWolf);
        ASSERT_GE(m_tip->NumLines(), 2u) << t.ask;
        EXPECT_STREQ(m_tip->LeftString(1)->GetText(), t.line) << t.ask;
        // Hiding makes the tooltip forget the wolf. Without it the next SetUnit would find the
        // same unit on show and leave the old line.
        m_tip->HideTooltip();
    }
    // TearDown() does not touch these two tables, so the test that fills them empties them itself.
    Reload(g_factionTemplateDB, {});
    Reload(g_spellShapeshiftFormDB, {});
}

// Checks the geometry against sizes measured from the texts, so it does not depend on the font's
// exact widths. The tooltip keeps its padding from step to step, and the parts on anchors, cursor
// and fading each begin by giving it a new owner.
TEST_F(TooltipRoad, LayoutFollowsTextOwnerScreenAndCursorAndFades) {
    RoadServers road(World());
    Enter(road);
    // Sized to the widest line plus the border; right texts end at the
    // common right edge; heights stacked with the spacing.
    m_tip->SetOwner(m_owner, ANCHOR_RIGHT, 0.0f);
    m_tip->AddLine("A rather long first line", nullptr, 0);
    m_tip->AddLine("Short", "and a much longer right text", 1);  // a line with a right text never wraps
    EXPECT_EQ(m_tip->LineWraps(1), 0);
    m_tip->ShowTooltip();
    // Sizes and anchors are settled later and not at the call. The test has to run the pending
    // layout before it reads an edge or a width, here and after every later change.
    CLayoutFrame::ResizeAllPending();
    CSimpleFontString* l0 = m_tip->LeftString(0);
    CSimpleFontString* l1 = m_tip->LeftString(1);
    CSimpleFontString* r1 = m_tip->RightString(1);
    // The line with two texts, their gap included, is the widest.
    ASSERT_GT(l1->GetWidth() + r1->GetWidth() + 0.03f, l0->GetWidth());
    // A line with two texts needs both widths and a gap of 0.03 between them, and the widest line
    // sets the inner width. The border adds 0.016 in each direction, and 0.002 separates the two
    // lines in height.
    const float inner = std::fmax(l0->GetWidth(), l1->GetWidth() + r1->GetWidth() + 0.03f);
    EXPECT_NEAR(m_tip->GetWidth(), inner + 0.016f, 1e-4f);
    EXPECT_NEAR(m_tip->GetHeight(), l0->GetHeight() + 0.002f + l1->GetHeight() + 0.016f, 1e-4f);
    EXPECT_NEAR(r1->Right(), l1->Left() + inner, 1e-4f);
    // ANCHOR_RIGHT: the tooltip's bottom left at the owner's top right.
    EXPECT_NEAR(m_tip->Left(), m_owner->Right(), 1e-4f);
    EXPECT_NEAR(m_tip->Bottom(), m_owner->Top(), 1e-4f);
    // Padding widens it and survives a new owner; the minimum width of the
    // script goes with the next line reset.
    m_tip->SetPadding(0.01f);
    // A minimum of 600 is far wider than the texts, so the width has to grow beyond the lines, the
    // border's 0.016 and the padding's 0.01, which together make the 0.026 below.
    m_tip->SetMoneyWidth(600.0f);
    m_tip->CalculateSize();
    const float withMoney = m_tip->GetWidth();
    EXPECT_GT(withMoney, inner + 0.026f - 1e-4f);
    // The new owner drops the money width and the old lines but keeps the padding. With this
    // anchor the tooltip's right edge meets the owner's left edge, and the offset of -0.01 moves
    // it down, below the owner's bottom.
    m_tip->SetOwner(m_owner, ANCHOR_BOTTOMLEFT, -0.01f);
    EXPECT_FLOAT_EQ(m_tip->MoneyWidth(), 0.0f);
    EXPECT_FLOAT_EQ(m_tip->Padding(), 0.01f);
    m_tip->AddLine("A rather long first line", nullptr, 0);
    m_tip->ShowTooltip();
    CLayoutFrame::ResizeAllPending();
    // One line is left, so the width is that text plus 0.016 of border and 0.01 of padding.
    EXPECT_NEAR(m_tip->GetWidth(), l0->GetWidth() + 0.026f, 1e-4f);
    EXPECT_NEAR(m_tip->Right(), m_owner->Left(), 1e-4f);
    EXPECT_LT(m_tip->Top(), m_owner->Bottom() - 1e-4f);
    // A new owner does not clear the padding, so it is taken back by hand before the next part.
    m_tip->SetPadding(0.0f);

    // Above an owner at the top of the screen: moved down to the top edge,
    // keeping its left edge.
    CSimpleFrame* top = SimpleFrameRegistryGetEntry("TopOwner", 0);
    ASSERT_NE(top, nullptr);
    m_tip->HideTooltip();
    m_tip->SetOwner(top, ANCHOR_LEFT, 0.0f);
    m_tip->AddLine("Over the edge", nullptr, 0);
    m_tip->ShowTooltip();
    CLayoutFrame::ResizeAllPending();
    const float left = m_tip->Left();
    // Calculates the size a second time, now that the first layout has given the tooltip a
    // position. The left edge noted before must not change while the top comes to rest on the
    // screen's edge.
    m_tip->CalculateSize();
    CLayoutFrame::ResizeAllPending();
    EXPECT_NEAR(m_tip->Top(), NDCToDDCHeight(1.0f), 1e-4f);
    EXPECT_NEAR(m_tip->Left(), left, 1e-4f);

    // At the cursor: its bottom centre follows the mouse; fading out hides
    // it at once.
    m_tip->HideTooltip();
    m_tip->SetOwner(m_owner, ANCHOR_CURSOR, 0.0f);
    m_tip->AddLine("Follows", nullptr, 0);
    m_tip->ShowTooltip();
    CSimpleTop* root = CGGameUI::GetSimpleTop();
    ASSERT_NE(root, nullptr);
    // Puts the mouse position straight into the root frame, as fractions of the screen. The
    // tooltip reads it on its next OnLayerUpdate, and NDCToDDC turns the same fractions into the
    // layout's units for the comparison.
    root->m_lastMouseEvent.x = 0.25f;
    root->m_lastMouseEvent.y = 0.5f;
    m_tip->OnLayerUpdate(0.0f);
    CLayoutFrame::ResizeAllPending();
    float x = 0.0f;
    float y = 0.0f;
    NDCToDDC(0.25f, 0.5f, &x, &y);
    EXPECT_NEAR(m_tip->CenterX(), x, 1e-4f);
    EXPECT_NEAR(m_tip->Bottom(), y, 1e-4f);
    m_tip->FadeOut();
    EXPECT_FALSE(m_tip->IsVisible());
    EXPECT_FALSE(m_tip->IsFading());

    // Elsewhere it stays opaque for a second, fades over the next, then
    // hides with full alpha and no owner.
    m_tip->SetOwner(m_owner, ANCHOR_RIGHT, 0.0f);
    m_tip->AddLine("Fading", nullptr, 0);
    m_tip->ShowTooltip();
    m_tip->FadeOut();
    // The steps add up to the whole course: after 1.0 second the alpha is still 255, after 1.5 it
    // is half, 127.5 cut to 127, and after 2.0 the tooltip is hidden. The alpha then returns to
    // 255, so the next showing starts opaque.
    m_tip->OnLayerUpdate(1.0f);
    EXPECT_EQ(m_tip->GetAlpha(), 255);
    m_tip->OnLayerUpdate(0.5f);
    EXPECT_EQ(m_tip->GetAlpha(), 127);
    EXPECT_TRUE(m_tip->IsVisible());
    m_tip->OnLayerUpdate(0.5f);
    EXPECT_FALSE(m_tip->IsVisible());
    EXPECT_EQ(m_tip->GetAlpha(), 255);
    EXPECT_EQ(m_tip->GetOwner(), nullptr);

    // Without an owner, or without lines, it never shows.
    m_tip->AddLine("Orphan", nullptr, 0);
    m_tip->ShowTooltip();
    EXPECT_FALSE(m_tip->IsVisible());
    // Setting an owner throws away the line "Orphan" added before it, so this time the owner is
    // there and the lines are missing.
    m_tip->SetOwner(m_owner, ANCHOR_RIGHT, 0.0f);
    m_tip->ShowTooltip();
    EXPECT_FALSE(m_tip->IsVisible());
}

// Calls the tooltip the way an interface does, by Lua methods with their own argument checks. The
// first part compares a whole fill; the table after it mixes good calls with wrong arguments and
// expects the error texts word for word.
TEST_F(TooltipRoad, TheInterfaceScriptsFillTheTooltipThroughItsMethods) {
    RoadServers road(World());
    Enter(road);
    Seen();
    CLayoutFrame::ResizeAllPending();
    // Five AddLine calls give 4 lines, because the one with nil as its left text adds none, while
    // an empty left text with a right text counts. Ownership answers 1 for the owner and nil for
    // any other frame.
    EXPECT_EQ(Global("FillFromScript()"), "4,1,nil") << Global("TooltipError");
    CLayoutFrame::ResizeAllPending();
    EXPECT_EQ(Seen(), "CLEAR_TOOLTIP");
    // Colours a script gives as fractions are rounded to whole bytes: 0.5 becomes 0x80 and an
    // alpha of 0.25 becomes 0x40. A right text without a colour gets the same gold as a left one.
    const std::vector<Line> lines = {{"First line", kGold},
                                     {"Left two", 0xFFFF0000u, "Right two", 0xFF00FF00u},
                                     {"", 0, "Right only", kGold},
                                     {"Grey", 0x40808080u}};
    EXPECT_EQ(Lines(m_tip), lines);
    EXPECT_TRUE(m_tip->IsVisible());
    EXPECT_EQ(m_tip->GetAnchorPoint(), ANCHOR_RIGHT);
    EXPECT_EQ(m_tip->GetOwner(), m_owner);
    EXPECT_NEAR(m_tip->Left(), m_owner->Right(), 1e-4f);
    // The script gave an offset of 4, which lifts the tooltip above the owner's top right corner.
    // It also wrote the anchor in lower case, so the names are matched without regard to case.
    EXPECT_GT(m_tip->Bottom(), m_owner->Top());

    // Each script leaves its results in A and B; an error is the answer.
    struct Case {
        const char* script;
        // Looked for inside the answer and not compared as a whole, so a longer error text around
        // it does no harm.
        const char* answer;
    };
    // The cases run in order on one tooltip and lean on what went before: the first appends to the
    // "First line" left by FillFromScript, and the second link to item 8100 finds that item
    // already shown and leaves the tooltip hidden.
    const Case cases[] = {
        {"GameTooltip:AppendText(' and more'); A = GameTooltipTextLeft1:GetText()", "First line and more,nil"},
        {"GameTooltip:SetOwner(TooltipOwner, 'TOP'); A = GameTooltip:IsVisible(); B = GameTooltip:NumLines()", "nil,0"},
        {"GameTooltip:SetText('Alone', 0, 0, 1); A = GameTooltip:IsVisible(); B = GameTooltip:NumLines()", "1,1"},
        {"GameTooltip:SetHyperlink('ITEM:8100:0:0:0'); A = GameTooltipTextLeft1:GetText(); B = GameTooltip:IsVisible()",
         "Spade,1"},
        {"GameTooltip:SetHyperlink('item:8100'); A = GameTooltip:IsVisible()", "nil,nil"},
        {"GameTooltip:SetHyperlink('spell:133')", "Unknown link type"},
        {"GameTooltip:SetHyperlink('item:0')", "Unknown link type"},
        {"GameTooltip:SetText({})", "Usage: SetText(\"text\" [, color])"},
        {"GameTooltip:SetMoneyWidth('wide')", "Usage: SetMoneyWidth(width)"},
        {"GameTooltip:SetUnit()", "Usage: SetUnit(\"unit\")"},
        {"GameTooltip.ClearLines(5)", "Attempt to find 'this' in non-table object (used '.' instead of ':' ?)"},
        {"GameTooltip:SetOwner(TooltipOwner); GameTooltip:SetText('%s%n%x'); A = GameTooltipTextLeft1:GetText()",
         "%s%n%x,nil"},
        {"GameTooltip:SetUnit('nobody')", "Unknown unit name: nobody"},
    };
    // Has to be staged before the loop, so that the links find the record at once and need no
    // answer from the server.
    Record(8100, "Spade");
    for (const Case& c : cases) {
        FrameScript_Execute("A = nil B = nil TooltipError = nil", "test");
        FrameScript_Execute(c.script, "case");
        const std::string error = Global("TooltipError");
        // An error takes the place of the results, since the script stopped there and A and B may
        // not have been set.
        const std::string answer = error != "nil" ? error : Global("A") + "," + Global("B");
        EXPECT_NE(answer.find(c.answer), std::string::npos) << c.script << " -> " << answer;
    }
    // Too many lines are dropped; a line of two empty texts is no line.
    FrameScript_Execute(
        "GameTooltip:SetOwner(TooltipOwner) for i = 1, 25 do GameTooltip:AddLine('x' .. i) end "
        "GameTooltip:AddLine('', '')",
        "test");
    // All 25 lines were offered but the interface has 20 text pairs, so the rest were dropped
    // without an error.
    EXPECT_EQ(m_tip->NumLines(), kLines);
    CGTooltip* shopping = dynamic_cast<CGTooltip*>(SimpleFrameRegistryGetEntry("ShoppingTooltip", 0));
    ASSERT_NE(shopping, nullptr);
    EXPECT_EQ(shopping->MaxLines(), 1u);
    EXPECT_EQ(shopping->GetStatusBar(), nullptr);
}

// Checks how script numbers map to the staged slots, and the two kinds of failure: a place that is
// empty gives nil, and an argument naming no possible place raises an error.
TEST_F(TooltipRoad, ItemMethodsFindTheItemsWhereTheyAre) {
    RoadServers road(World());
    Enter(road);
    Record(8200, "Pouch");
    Record(8201, "Helm", false);
    Record(8202, "Flask", false);
    struct Case {
        const char* script;
        const char* answer;  // A and B, or the error raised
        const char* first;   // the tooltip's first line afterwards
    };
    // Bag 0 is the backpack and bag 1 the satchel of 4 slots, whose slot 1 is empty and slot 2
    // holds the flask; slot 5 lies past its end. A case begins with SetOwner where the one before
    // left an item on show, because a call that fails need not clear it.
    const Case cases[] = {
        {"A, B = GameTooltip:SetBagItem(0, 1)", "nil,nil", "Pouch"},
        {"GameTooltip:SetOwner(TooltipOwner); A = GameTooltip:SetBagItem(0, 17)", "nil,nil", ""},
        {"A, B = GameTooltip:SetBagItem(1, 2)", "nil,nil", "Flask"},
        {"GameTooltip:SetOwner(TooltipOwner); A = GameTooltip:SetBagItem(1, 1)", "nil,nil", ""},
        {"A = GameTooltip:SetBagItem(1, 5)", "nil,nil", ""},
        {"A = GameTooltip:SetBagItem(3, 1)", "Invalid bag slot in SetBagItem", ""},
        {"A = GameTooltip:SetBagItem(7, 1)", "Invalid bag slot in SetBagItem", ""},
        {"A, B = GameTooltip:SetInventoryItem('player', 1)", "1,nil", "Helm"},
        {"GameTooltip:SetOwner(TooltipOwner); A, B = GameTooltip:SetInventoryItem('player', 24)",
         "Invalid inventory slot in SetInventoryItem", ""},
        {"A, B = GameTooltip:SetInventoryItem('player', 40)", "nil,nil", ""},
        {"A, B = GameTooltip:SetInventoryItem('player', 0)", "nil,nil", ""},
        {"A, B = GameTooltip:SetInventoryItem({}, 1)", "Usage: SetInventoryItem(unit, slot [, nameOnly])", ""},
        {"GameTooltip:SetMerchantItem(1)", "nil,nil", ""},
        {"GameTooltip:SetMerchantItem('x')", "Invalid merchant slot in SetMerchantItem", ""},
        {"GameTooltip:SetLootItem(1)", "nil,nil", ""},
        {"GameTooltip:SetLootItem({})", "Usage: SetLootItem(slot)", ""},
        {"GameTooltip:SetQuestItem('reward', 1)", "Invalid quest item in SetQuestItem(\"type\", index)", ""},
    };
    m_tip->SetOwner(m_owner, ANCHOR_RIGHT, 0.0f);
    for (const Case& c : cases) {
        FrameScript_Execute("A = nil B = nil TooltipError = nil", "test");
        FrameScript_Execute(c.script, "case");
        const std::string error = Global("TooltipError");
        const std::string answer = error != "nil" ? error : Global("A") + "," + Global("B");
        EXPECT_NE(answer.find(c.answer), std::string::npos) << c.script << " -> " << answer;
        const std::vector<Line> lines = Lines(m_tip);
        // The first line tells which item was found. An empty text stands for a tooltip without
        // lines, so the failed calls also prove that nothing was filled in.
        EXPECT_EQ(lines.empty() ? "" : lines[0].left, c.first) << c.script;
    }
    // An inventory portrait takes any number for its slot: one that names
    // no slot (the first past the signed slots among them) shows nothing
    // and ends without a script error. (No device here draws the icon.)
    for (const char* slot : {"1", "24", "2^31", "-2^31", "0/0", "2^53"}) {
        FrameScript_Execute("TooltipError = nil", "test");
        FrameScript_Execute(("SetInventoryPortaitTexture(PortraitProbe, 'player', " + std::string(slot) + ")").c_str(),
                            "case");
        EXPECT_EQ(Global("TooltipError"), "nil") << slot;
    }
}

// A worn item's enchantment and its own life show their times left in
// whole minutes, a part of a minute counting as one.
TEST_F(TooltipRoad, TimesLeftOfAWornItemCountAPartOfAMinuteAsOne) {
    RoadServers road(World());
    Enter(road);
    Record(8201, "Helm", false);
    auto* helm = static_cast<CGItem_C*>(ClntObjMgrObjectPtr(kHelm, __FILE__, __LINE__));
    ASSERT_NE(helm, nullptr);
    FrameScript_Execute("ITEM_DURATION_MINUTES = 'Duration: %d min'", "test");
    // Sets the enchantment and both times on the object itself, without a server message. The
    // enchantment's line needs the field to name 55 as well as the time, as its text is the name
    // with the minutes behind it.
    helm->m_block[ITEM_FIELD_ENCHANTMENT] = 55;
    // The times are given in seconds: 150 is 2.5 minutes and has to show as 3.
    helm->UpdateEnchantmentTime(0, 150);  // two and a half minutes
    helm->UpdateExpirationTime(150);
    m_tip->SetOwner(m_owner, ANCHOR_RIGHT, 0.0f);
    FrameScript_Execute("GameTooltip:SetInventoryItem('player', 1)", "test");
    std::vector<std::string> left;
    for (const Line& line : Lines(m_tip)) {
        // Only the left texts are gathered and searched, so the order of the lines and any others
        // the helm may have do not matter here.
        left.push_back(line.left);
    }
    EXPECT_NE(std::find(left.begin(), left.end(), "Sharpened +2 (3 min)"), left.end()) << testing::PrintToString(left);
    EXPECT_NE(std::find(left.begin(), left.end(), "Duration: 3 min"), left.end()) << testing::PrintToString(left);
    // Takes the times and the enchantment off again, which leaves the helm as the server sent it.
    helm->UpdateEnchantmentTime(0, 0);
    helm->UpdateExpirationTime(0);
    helm->m_block[ITEM_FIELD_ENCHANTMENT] = 0;
}

// The two tooltips wait at the same time, so the one that stays on proves that the answers did
// come while the hidden one proves that it ignored its own.
TEST_F(TooltipRoad, LateRecordsFillOnceAndAHiddenTooltipIsNotTouched) {
    RoadServers road(World());
    Enter(road);
    CGTooltip* shopping = dynamic_cast<CGTooltip*>(SimpleFrameRegistryGetEntry("ShoppingTooltip", 0));
    ASSERT_NE(shopping, nullptr);
    // Both items are asked for; the shopping tooltip is hidden before the
    // records come.
    m_tip->SetOwner(m_owner, ANCHOR_RIGHT, 0.0f);
    m_tip->AddLine("Waiting", nullptr, 0);
    // The return value of 0 says the record is not there yet and has been asked for. The lines
    // already present stay until the fill replaces them.
    EXPECT_EQ(m_tip->SetItem(kLateItem, 0, 0, 0, 0, 0, 0), 0);
    shopping->SetOwner(m_owner, ANCHOR_LEFT, 0.0f);
    EXPECT_EQ(shopping->SetItem(kHiddenItem, 0, 0, 0, 0, 0, 0), 0);
    EXPECT_EQ(Lines(m_tip), std::vector<Line>({{"Waiting", kGold}})) << "unchanged while the record is missing";
    shopping->HideTooltip();
    // Waiting for the hidden item's record matters most: without it the checks on the shopping
    // tooltip could pass merely because its answer had not come. The main tooltip was not shown by
    // hand, so its turning visible marks the fill.
    ASSERT_TRUE(Pump([&] { return g_itemDBCache.GetRecord(kHiddenItem) != nullptr && m_tip->IsVisible(); }));
    EXPECT_EQ(Lines(m_tip), std::vector<Line>({{"Late Lantern", 0xFF1EFF00u}}));
    EXPECT_TRUE(m_tip->IsVisible());
    EXPECT_EQ(shopping->NumLines(), 0u);
    EXPECT_FALSE(shopping->IsVisible());
    EXPECT_EQ(shopping->GetOwner(), nullptr);

    // A corpse whose owner's name is on its way: a tooltip hidden before the
    // name comes stays empty (its name callback is not cancelled by the hide).
    g_nameDBCache.Clear();
    shopping->SetOwner(m_owner, ANCHOR_LEFT, 0.0f);
    shopping->SetCorpse(kCorpse);
    EXPECT_FALSE(shopping->IsVisible());
    shopping->HideTooltip();
    // As above, the name has to have arrived before an empty tooltip means anything.
    ASSERT_TRUE(Pump([] { return g_nameDBCache.GetRecord(kGhost) != nullptr; }));
    EXPECT_EQ(shopping->NumLines(), 0u);
    EXPECT_FALSE(shopping->IsVisible());
}

// The items the service windows list: the quest log's rewards, a recipe's
// item and reagents, the mail being written and the inbox, the item put up
// for auction and the auction list; each with the instance values its list
// keeps, and a clear error for an argument that names nothing.
TEST_F(TooltipRoad, WindowMethodsShowTheItemsTheirListsHold) {
    RoadServers road(World());
    Enter(road);
    Record(8200, "Pouch");
    Record(8201, "Helm", false);
    const std::pair<int32_t, const char*> named[] = {
        {8300, "Mailed Ring"},  {8301, "Auctioned Axe"}, {8302, "Reward Cloak"},
        {8303, "Choice Boots"}, {8310, "Linen Shirt"},   {8311, "Linen Thread"},
        {8312, "Indigo Dye"},   {8313, "Bait Collar"},   {8314, "Fish Bait"}};
    for (auto [id, name] : named) {
        // Adds to the cache without clearing it, so the pouch and the helm from above stay. Each
        // item has quality 1, which is why the cases expect white names.
        Record(id, name, false);
    }
    auto* hero = static_cast<CGPlayer_C*>(OBJECT_PTR(kHero));
    ASSERT_NE(hero, nullptr);
    // The windows' lists: the recipe and the craft learnt, their windows
    // open; the quest selected; a letter and an auction listed by the
    // server; the pouch on a mail and the helm up for sale.
    hero->AddKnownSpell(kShirtRecipe, 0, 0, 0);
    hero->AddKnownSpell(kBaitCraft, 0, 0, 0);
    CGTradeSkillInfo::SetSkillLine(197);
    CGCraftInfo::SetCraftType(1);
    // Finds the row of a spell in a window's list and returns it as text, counted from 1 as
    // scripts do, ready to be put into a script. "0" means not listed. The row is looked up
    // because a list may hold other entries ahead of it.
    auto listed = [](int32_t (*spellAt)(uint32_t), uint32_t count, int32_t spell) {
        for (uint32_t i = 0; i < count; ++i) {
            if (spellAt(i) == spell) {
                return std::to_string(i + 1);
            }
        }
        return std::string("0");
    };
    const std::string recipe = listed(CGTradeSkillInfo::SkillSpell, CGTradeSkillInfo::NumSkills(), kShirtRecipe);
    const std::string craft = listed(CGCraftInfo::SkillSpell, CGCraftInfo::NumSkills(), kBaitCraft);
    ASSERT_NE(recipe, "0");
    ASSERT_NE(craft, "0");
    CGQuestLog::Update();
    uint32_t questRow = 0;
    // Takes the row from the log in the same way, so an entry standing above the quest does not
    // matter. The loop ends as soon as questRow is no longer 0.
    for (uint32_t i = 0; i < CGQuestLog::NumEntries() && questRow == 0; ++i) {
        questRow = CGQuestLog::QuestAt(i) == kQuest ? i + 1 : 0;
    }
    ASSERT_NE(questRow, 0u);
    FrameScript_Execute(("SelectQuestLogEntry(" + std::to_string(questRow) + ")").c_str(), "test");
    // Appends the lowest width bytes of a value, least significant first, so one helper writes the
    // bytes, the 32-bit numbers and the GUIDs of both messages.
    auto le = [](Bytes& b, uint64_t v, int width) {
        for (int i = 0; i < width; ++i) {
            b.push_back(uint8_t(v >> (8 * i)));
        }
    };
    Bytes inbox;
    le(inbox, 1, 1);
    le(inbox, 71, 4);  // mail id
    le(inbox, 0, 1);   // from a player
    le(inbox, kMaker, 8);
    // The subject goes in character by character and is closed by the zero pushed after the loop.
    for (char c : std::string("A ring")) {
        inbox.push_back(uint8_t(c));
    }
    inbox.push_back(0);
    for (auto [v, w] : std::initializer_list<std::pair<uint64_t, int>>{{0, 4},
                                                                       {0, 4},
                                                                       {1, 4},
                                                                       {8300, 4},
                                                                       {55, 4},
                                                                       {0, 4},
                                                                       {0, 4},
                                                                       {1, 1},
                                                                       {3, 4},
                                                                       {0, 4},
                                                                       {0, 4},
                                                                       {0, 4},
                                                                       {objwrite::FloatBits(3.0f), 4}}) {
        // Item 8300 with enchantment 55 comes out of this list as "Mailed Ring" with a green
        // "Sharpened +2". The order and width of the entries have to match what the mail handler
        // reads.
        le(inbox, v, w);
    }
    CDataStore mail(inbox.data(), uint32_t(inbox.size()));
    // Hands the bytes to the message handler directly, so the inbox is filled as by the server but
    // with no message sent and no wait. The auction list below is filled the same way.
    CGMailInfo::OnMailListResult(nullptr, 0, 0, &mail);
    ASSERT_EQ(CGMailInfo::NumInboxItems(), 1);
    Bytes auctions;
    le(auctions, 1, 4);
    for (auto [v, w] : std::initializer_list<std::pair<uint64_t, int>>{{61, 4},
                                                                       {8301, 4},
                                                                       {55, 4},
                                                                       {0, 4},
                                                                       {0, 4},
                                                                       {1, 4},
                                                                       {0, 4},
                                                                       {kMaker, 8},
                                                                       {100, 4},
                                                                       {10, 4},
                                                                       {0, 4},
                                                                       {3600000, 4},
                                                                       {0, 8},
                                                                       {0, 4},
                                                                       {1, 4}}) {
        le(auctions, v, w);
    }
    CDataStore list(auctions.data(), uint32_t(auctions.size()));
    // The answer lands in the browse list, which scripts call "list". The "owner" list stays
    // empty, and a case relies on that.
    CGAuctionHouse::OnAuctionList(nullptr, 0, 0, &list);
    ASSERT_EQ(CGAuctionHouse::NumEntries(CGAuctionHouse::LIST_BROWSE), 1u);
    // An item gets into the mail or the auction by being held on the cursor while the slot is
    // clicked. The third argument is its inventory slot, 23 for the pouch and 0 for the helm, as
    // staged in World().
    CursorSetItem(kPouch, kHero, 23, 0, 1);
    FrameScript_Execute("ClickSendMailItemButton()", "test");
    CursorSetItem(kHelm, kHero, 0, 0, 1);
    FrameScript_Execute("ClickAuctionSellItemButton()", "test");
    ASSERT_EQ(CGMailInfo::SendItem(), kPouch);
    ASSERT_EQ(CGAuctionHouse::SellItem(), kHelm);
    // The trade partner's second slot offers an enchanted ring.
    CGTradeInfo::m_targetItems[1] = 8300;
    CGTradeInfo::m_targetItemEnchantment[1] = 55;

    struct Case {
        std::string script;
        const char* answer;  // A and B, or the error raised
        std::vector<Line> lines;
    };
    const std::vector<Line> none;
    // Quest item kinds and auction lists are given in upper and lower case to show that case does
    // not matter. Without a reagent number a recipe shows the item it makes, while a craft needs
    // one and raises an error. An empty or unknown place mostly answers nil with no lines.
    const Case cases[] = {
        {"GameTooltip:SetQuestLogItem('reward', 1)", "nil,nil", {{"Reward Cloak", kWhite}}},
        {"GameTooltip:SetQuestLogItem('CHOICE', 1)", "nil,nil", {{"Choice Boots", kWhite}}},
        {"GameTooltip:SetQuestLogItem('choice', 2)", "Invalid quest item in SetQuestLogItem(\"type\", index)", none},
        {"GameTooltip:SetQuestLogItem('reward')", "Invalid quest item in SetQuestLogItem(\"type\", index)", none},
        {"GameTooltip:SetTradeSkillItem(" + recipe + ")", "nil,nil", {{"Linen Shirt", kWhite}}},
        {"GameTooltip:SetTradeSkillItem(" + recipe + ", 2)", "nil,nil", {{"Indigo Dye", kWhite}}},
        {"GameTooltip:SetTradeSkillItem(" + recipe + ", 3)",
         "Invalid trade skill item in SetTradeSkillItem(index [,reagent])", none},
        {"GameTooltip:SetTradeSkillItem(99)", "Invalid trade skill item in SetTradeSkillItem(index [,reagent])", none},
        {"GameTooltip:SetCraftItem(" + craft + ", 1)", "nil,nil", {{"Fish Bait", kWhite}}},
        {"GameTooltip:SetCraftItem(" + craft + ")", "Invalid craft item in SetCraftItem(index, reagent)", none},
        {"A = GameTooltip:SetSendMailItem()", "nil,nil", {{"Pouch", kWhite}}},
        {"A = GameTooltip:SetInboxItem(1)", "nil,nil", {{"Mailed Ring", kWhite}, {"Sharpened +2", kGreen}}},
        {"A = GameTooltip:SetInboxItem(2)", "nil,nil", none},
        {"A = GameTooltip:SetInboxItem('first')", "Usage: SetInboxItem(index)", none},
        {"A = GameTooltip:SetTradeTargetItem(2)", "nil,nil", {{"Mailed Ring", kWhite}, {"Sharpened +2", kGreen}}},
        {"A = GameTooltip:SetTradeTargetItem(1)", "nil,nil", none},
        {"A = GameTooltip:SetTradeTargetItem(8)", "nil,nil", none},
        {"A = GameTooltip:SetAuctionSellItem()", "nil,nil", {{"Helm", kWhite}}},
        {"A = GameTooltip:SetAuctionItem('LIST', 1)", "nil,nil", {{"Auctioned Axe", kWhite}, {"Sharpened +2", kGreen}}},
        {"A = GameTooltip:SetAuctionItem('owner', 1)", "nil,nil", none},
        {"A = GameTooltip:SetAuctionItem('market', 1)", "nil,nil", none},
        {"A = GameTooltip:SetAuctionItem(1)", "Usage: SetAuctionItem(\"type\", index)", none},
    };
    for (const Case& c : cases) {
        // Starts each case hidden and empty, so the lines and the visibility checked at the end
        // come from this one call.
        m_tip->HideTooltip();
        m_tip->SetOwner(m_owner, ANCHOR_RIGHT, 0.0f);
        FrameScript_Execute("A = nil B = nil TooltipError = nil", "test");
        FrameScript_Execute(c.script.c_str(), "case");
        const std::string error = Global("TooltipError");
        const std::string answer = error != "nil" ? error : Global("A") + "," + Global("B");
        EXPECT_NE(answer.find(c.answer), std::string::npos) << c.script << " -> " << answer;
        EXPECT_EQ(Lines(m_tip), c.lines) << c.script;
        // The tooltip must be visible exactly when lines are expected: a call that finds nothing
        // may not leave an empty box on the screen.
        EXPECT_EQ(m_tip->IsVisible(), !c.lines.empty()) << c.script;
    }
}

// A party member the client holds no object for shows its name, race and
// class from the name cache, its level and health from its last known
// stats, and where it is while on the player's continent.
TEST_F(TooltipRoad, APartyMemberOutOfRangeShowsItsLastKnownStats) {
    RoadServers road(World());
    Enter(road);
    // Supplies what the name and "Human Warrior" lines need: race 1 and class 1 point at the
    // staged rows. Put in the cache beforehand, it spares the test a wait for the server.
    NameCache orrin{};
    QStrCopy(orrin.m_name, "Orrin", sizeof orrin.m_name);
    orrin.m_guid = kGhost;
    orrin.m_race = 1;
    orrin.m_class = 1;
    g_nameDBCache.AddItem(orrin, kGhost);
    CGPartyInfo::AddMember(kGhost, 1);
    // The stats exist for members of the party, so the member is added first. The pointer is kept
    // and the cases change the stats through it.
    CGPartyInfo::RemoteStats* stats = CGPartyInfo::GetRemoteStats(kGhost);
    ASSERT_NE(stats, nullptr);
    stats->health = 70;
    stats->maxHealth = 90;
    stats->level = 14;
    // Starts on the hero's own continent, whatever its number is, so the cases can leave it by
    // adding 1.
    stats->map = uint32_t(CGPlayer_C::GetNewContinentID());
    stats->area = kFernwold;
    struct Case {
        const char* name;
        void (*edit)(CGPartyInfo::RemoteStats* stats);
        std::vector<Line> lines;
    };
    // The cases change the same stats one after another, so their order counts: the third takes
    // back the 1 that the second added to the map. It still shows no area line, because 41 has no
    // row, and health 0 brings the wording for the dead.
    const Case cases[] = {
        {"on the player's continent",
         [](CGPartyInfo::RemoteStats*) {},
         {{"Orrin", kGold}, {"Human Warrior", kWhite}, {"Level 14", kWhite}, {"Fernwold", kWhite}}},
        {"on another continent",
         [](CGPartyInfo::RemoteStats* s) { s->map += 1; },
         {{"Orrin", kGold}, {"Human Warrior", kWhite}, {"Level 14", kWhite}}},
        {"dead, in an area without a name",
         [](CGPartyInfo::RemoteStats* s) {
             s->map -= 1;
             s->area = 41;
             s->health = 0;
         },
         {{"Orrin", kGold}, {"Human Warrior", kWhite}, {"Level 14 (dead)", kWhite}}},
    };
    for (const Case& c : cases) {
        c.edit(stats);
        // The new owner also makes the tooltip forget the unit. Without it the second case would
        // name the same GUID and keep the lines of the first.
        m_tip->SetOwner(m_owner, ANCHOR_RIGHT, 0.0f);
        m_tip->SetUnit(kGhost);
        EXPECT_EQ(Lines(m_tip), c.lines) << c.name;
        EXPECT_TRUE(m_tip->IsVisible()) << c.name;
        ASSERT_NE(m_tip->GetStatusBar(), nullptr);
        EXPECT_TRUE(m_tip->GetStatusBar()->IsShown()) << c.name;
        EXPECT_FLOAT_EQ(m_tip->GetStatusBar()->GetMax(), 90.0f) << c.name;
        // The bar shows 70 of 90 at first and 0 of 90 in the last case; it stays in view for a
        // dead member.
        EXPECT_FLOAT_EQ(m_tip->GetStatusBar()->GetValue(), float(stats->health)) << c.name;
    }
    // Out of the party it has neither object nor stats: only the bar goes.
    CGPartyInfo::RemoveAll();
    m_tip->SetOwner(m_owner, ANCHOR_RIGHT, 0.0f);
    m_tip->AddLine("kept", nullptr, 0);
    m_tip->SetUnit(kGhost);
    // With nothing known about the GUID the text is left as it was, so the line added by hand
    // survives while the bar of the former member disappears.
    EXPECT_EQ(Lines(m_tip), std::vector<Line>({{"kept", kGold}}));
    EXPECT_FALSE(m_tip->GetStatusBar()->IsShown());
}

}  // namespace
