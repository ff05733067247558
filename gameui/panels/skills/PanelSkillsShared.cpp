// The pieces the trainer, skill, trade-skill and craft windows share: the
// player's skill entries, localised texts as checked formats, the stat
// lines of a created item, reagents and tools.

#include <cstdlib>
#include <cstring>

#include "db/ClientDB.h"
#include "db/DBSpellRules.h"
#include "dbcache/DBCache.h"
#include "gameui/tooltips/Tooltip.h"
#include "gameui/panels/framework/PanelInternal.h"
#include "gameui/panels/skills/PanelSkillsInternal.h"
#include "objects/Objects.h"
#include "spells/Spells.h"
#include "ui/FrameScript.h"

namespace panelskills {

/// Three words per entry: id and step, rank and maximum, modifier and bonus.
SkillEntry PlayerSkillAt(const CGPlayer_C* player, uint32_t index) {
    // An index outside the entries or a null player gives an all-zero entry, so callers see id 0
    // instead of a read past the skill fields.
    SkillEntry e = {};
    if (player == nullptr || index >= SKILL_ENTRIES) {
        return e;
    }
    // Each entry covers three consecutive fields, so entry 2 starts at PLAYER_SKILL_INFO_1_1 + 6.
    // The low half of a word is the first value and the high half the second: a second word of
    // 0x012C0096 gives rank 150 and maxRank 300.
    const uint32_t base = PLAYER_SKILL_INFO_1_1 + 3 * index;
    const uint32_t w0 = player->GetPlayerField(base), w1 = player->GetPlayerField(base + 1),
                   w2 = player->GetPlayerField(base + 2);
    e.id = int32_t(w0 & 0xFFFF);
    e.step = int32_t(w0 >> 16);
    e.rank = int32_t(w1 & 0xFFFF);
    e.maxRank = int32_t(w1 >> 16);
    // The cast to int16_t keeps the sign of the modifier: 0xFFFB becomes -5. The other five halves
    // are widened as unsigned values and cannot come out negative.
    e.modifier = int16_t(w2 & 0xFFFF);
    e.bonus = int32_t(w2 >> 16);
    return e;
}

// Searches the entries from the first and copies the one whose id matches. *out is cleared before
// any check, so after a false result it holds zeros and not what the caller had in it.
bool PlayerSkill(const CGPlayer_C* player, int32_t skillLine, SkillEntry* out) {
    *out = SkillEntry{};
    if (player == nullptr || skillLine == 0) {
        return false;
    }
    for (uint32_t k = 0; k < SKILL_ENTRIES; ++k) {
        const SkillEntry e = PlayerSkillAt(player, k);
        if (e.id == skillLine) {
            *out = e;
            return true;
        }
    }
    return false;
}

// Rows use -1 for a header and 0 for no spell, so ids that are not positive give null without a
// database lookup. Callers can pass a row's spell field unchecked.
const SpellRec* RowSpell(int32_t spell) { return spell > 0 ? g_spellDB.GetRecord(spell) : nullptr; }

// Pushes exactly one value in either case, nil standing for an item that is absent, so a script
// function can return the result directly.
int PushItemIcon(lua_State* L, const ItemStats_C* item) {
    if (item == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    char icon[260];
    panelinternal::ItemIcon(icon, sizeof icon, uint32_t(item->m_displayInfoID));
    lua_pushstring(L, icon);
    return 1;
}

// Header rows (-1) and the 0 that callers pass for a missing row are dropped here, so those
// callers need no check of their own.
void CastRowSpell(int32_t spell) {
    if (spell > 0) {
        Spell_C_CastSpell(spell, nullptr, 0);
    }
}

// Prefers the list name and falls back to the display name when the list name is null or empty.
// The result can still be null or empty, so callers test it before use.
const char* SubClassName(const ItemSubClassRec* rec) {
    if (rec == nullptr) {
        return nullptr;
    }
    const char* name = rec->m_ListName.Get();
    if (name == nullptr || name[0] == '\0') {
        name = rec->m_DisplayName.Get();
    }
    return name;
}

// A linear search on the pair of class and sub-class, because the sub-class number alone does not
// identify a row. The first match wins and null means there is none. Sorting the trade-skill
// groups calls this for each comparison.
const ItemSubClassRec* FindSubClass(int32_t itemClass, int32_t subClass) {
    for (int32_t i = 0; i < g_itemSubClassDB.GetNumRecords(); ++i) {
        const ItemSubClassRec* rec = g_itemSubClassDB.GetRecordByIndex(i);
        if (rec->m_classID == itemClass && rec->m_subClassID == subClass) {
            return rec;
        }
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// The item stat lines

namespace {

constexpr uint32_t kLineSize = 128;
const char* const kRed = "|cffff2020";

// Pushes each line on the Lua stack as it is made and counts it. The count becomes the script
// function's number of results, so nothing else may be pushed and left on the stack while lines
// are being added.
class Lines {
public:
    explicit Lines(lua_State* L) : m_L(L) {}
    // One line, wrapped in red or in two empty strings.
    void Add(const char* text, bool red = false) {
        // The colour codes share these 128 bytes with the text, so a red line has less room for
        // its words than a plain one.
        char line[kLineSize];
        QStrFormat(line, sizeof line, "%s%s%s", red ? kRed : "", text, red ? "|r" : "");
        lua_pushstring(m_L, line);
        ++m_count;
    }
    // Formats the localised text of the key first and then hands the result to Add, so that the
    // colour is wrapped around the finished line and is not part of the format.
    template <typename... T>
    void AddKey(bool red, const char* key, const T&... args) {
        char text[kLineSize];
        FormatKey(text, sizeof text, key, args...);
        Add(text, red);
    }
    int Count() const { return m_count; }

private:
    lua_State* m_L;
    int m_count = 0;
};

// Zero gives '-', so callers test for a nonzero value before they ask for a sign.
char Sign(int32_t v) { return v > 0 ? '+' : '-'; }
// The magnitude of INT32_MIN does not fit in an int32_t and std::abs would be undefined for it, so
// it is clamped to INT32_MAX.
int32_t Abs(int32_t v) { return v == INT32_MIN ? INT32_MAX : std::abs(v); }

void SchoolName(char* out, uint32_t size, int32_t school) {
    char key[32];
    QStrPrintf(key, sizeof key, "SPELL_SCHOOL%d_CAP", int(school));
    QStrCopy(out, KeyText(key), size);
}


}  // namespace

// Pushes one string per line in display order and returns how many there are. Lines that depend on
// the player come last, which lets the function stop early when there is no active player and
// still return a valid count.
int PushItemStatLines(lua_State* L, const ItemStats_C& item) {
    Lines lines(L);
    if (item.m_inventoryType != 0) {
        char key[32];
        QStrPrintf(key, sizeof key, "ITEM_QUALITY%d_DESC", int(item.m_quality));
        const char* text = KeyText(key);
        // KeyText handing back the key pointer itself is taken to mean that there is no text for
        // it, so the raw key is not shown as a quality line.
        if (text != key && text[0] != '\0') {
            lines.Add(text);
        }
    }
    const char* binding = nullptr;
    switch (item.m_bonding) {
        case 1: binding = "ITEM_BIND_ON_PICKUP"; break;
        case 2: binding = "ITEM_BIND_ON_EQUIP"; break;
        case 3: binding = "ITEM_BIND_ON_USE"; break;
        case 4:
        case 5: binding = "ITEM_BIND_QUEST"; break;
        default: break;
    }
    if (binding != nullptr && KeyText(binding)[0] != '\0') {
        lines.Add(KeyText(binding));
    }
    // A limit of 1 has its own wording and a higher one puts the number in the text. Items of
    // class 1 get neither line, whatever their limit.
    if (item.m_maxCount > 0 && item.m_classID != 1) {
        if (item.m_maxCount == 1) {
            lines.Add(KeyText("ITEM_UNIQUE"));
        } else {
            lines.AddKey(false, "ITEM_UNIQUE_MULTIPLE", item.m_maxCount);
        }
    }
    if (item.m_startQuest != 0) {
        lines.Add(KeyText("ITEM_STARTS_QUEST"));
    }
    const ItemSubClassRec* sub = FindSubClass(item.m_classID, item.m_subClassID);
    const char* subName = SubClassName(sub);
    // Inventory type 18 gets a single line joining the slot count and the sub-class name, in place
    // of the separate slot and sub-class lines below. Without a name the line is left out.
    if (item.m_inventoryType == 18) {
        if (subName != nullptr && subName[0] != '\0') {
            lines.AddKey(false, "CONTAINER_SLOTS", item.m_containerSlots, subName);
        }
    } else {
        bool slotRed = false, subRed = false;
        const uint32_t mask = PlayerGetProficiency(uint32_t(item.m_classID));
        // A mask of 0 turns nothing red. For class 2, a sub-class that names another proficiency
        // is tested twice: if its own bit is missing the slot line is red, and the sub-class line
        // is red as well only if the other bit is missing too. In all other cases a missing bit
        // colours the sub-class line alone.
        if (mask != 0 && !MaskBit(mask, uint32_t(item.m_subClassID))) {
            if (item.m_classID == 2 && sub != nullptr && sub->m_ProficiencySubClassID != -1) {
                slotRed = true;
                subRed = !MaskBit(mask, uint32_t(sub->m_ProficiencySubClassID));
            } else {
                subRed = true;
            }
        }
        const char* slot = nullptr;
        // Class 6 shows the name of the item class where other items show their slot. Other items
        // need an inventory type from 1 to 26; outside that range slot stays null and the line is
        // skipped.
        if (item.m_classID == 6) {
            const ItemClassRec* cls = g_itemClassDB.GetRecord(item.m_classID);
            slot = cls != nullptr ? cls->m_ClassName.Get() : nullptr;
        } else if (item.m_inventoryType > 0 && item.m_inventoryType < 27) {
            slot = KeyText(CGTooltip::GetInventoryTypeToken(item.m_inventoryType));
        }
        if (slot != nullptr && slot[0] != '\0') {
            lines.Add(slot, slotRed);
        }
        if (subName != nullptr && subName[0] != '\0') {
            lines.Add(subName, subRed);
        }
    }
    if (item.m_damageMin[0] != 0 || item.m_damageMax[0] != 0) {
        char school[40] = "";
        if (item.m_damageSchool[0] != 0) {
            // The name is limited to 32 of the 40 bytes, which leaves room for the space appended
            // next. With school 0 the buffer stays empty and the damage text follows the numbers
            // directly.
            SchoolName(school, 32, item.m_damageSchool[0]);
            QStrPack(school, " ", sizeof school);
        }
        char text[kLineSize];
        QStrFormat(text, sizeof text, "%d - %d %s%s", item.m_damageMin[0], item.m_damageMax[0], school,
                   KeyText("DAMAGE"));
        lines.Add(text);
        if (item.m_classID == 2) {
            // Integer division drops the remainder, so a delay of 2650 is shown as 26.
            QStrFormat(text, sizeof text, "%s %d", KeyText("SPEED"), item.m_delay / 100);
            lines.Add(text);
        }
    }
    if (item.m_resistance[0] > 0) {
        char text[kLineSize];
        QStrFormat(text, sizeof text, "%d %s", item.m_resistance[0], KeyText("ARMOR"));
        lines.Add(text);
    }
    // Index 0 is the armor handled above, so the comparison takes index 1 as its reference and
    // starts at 2. If all are 10, one line covers them; if all are 0, there is no line; if one
    // differs, each nonzero value gets its own line.
    bool allEqual = true;
    for (uint32_t s = 2; s < NUM_ITEM_RESISTANCES; ++s) {
        allEqual = allEqual && item.m_resistance[s] == item.m_resistance[1];
    }
    if (allEqual) {
        if (item.m_resistance[1] != 0) {
            // The sign and the magnitude are passed separately, so -5 arrives as the character
            // code of '-' and the number 5. The char is widened to int32_t to match an integer
            // argument.
            lines.AddKey(false, "ITEM_RESIST_ALL", int32_t(Sign(item.m_resistance[1])), Abs(item.m_resistance[1]));
        }
    } else {
        for (uint32_t s = 1; s < NUM_ITEM_RESISTANCES; ++s) {
            if (item.m_resistance[s] != 0) {
                char school[32];
                SchoolName(school, sizeof school, int32_t(s));
                lines.AddKey(false, "ITEM_RESIST_SINGLE", int32_t(Sign(item.m_resistance[s])),
                             Abs(item.m_resistance[s]), school);
            }
        }
    }
    // Indexed by the item's stat type. Type 2 has no text, and the loop skips it along with types
    // outside 0 to 7 and stats whose value is 0.
    static const char* const kStatKeys[8] = {"ITEM_MOD_MANA",      "ITEM_MOD_HEALTH",   nullptr,
                                             "ITEM_MOD_AGILITY",   "ITEM_MOD_STRENGTH", "ITEM_MOD_INTELLECT",
                                             "ITEM_MOD_SPIRIT",    "ITEM_MOD_STAMINA"};
    for (uint32_t i = 0; i < NUM_ITEM_STATS; ++i) {
        const int32_t type = item.m_statType[i], value = item.m_statValue[i];
        if (value != 0 && type >= 0 && type < 8 && kStatKeys[type] != nullptr) {
            lines.AddKey(false, kStatKeys[type], int32_t(Sign(value)), Abs(value));
        }
    }
    for (uint32_t i = 0; i < NUM_ITEM_SPELLS; ++i) {
        const SpellRec* spell = item.m_spellID[i] > 0 ? g_spellDB.GetRecord(item.m_spellID[i]) : nullptr;
        if (spell == nullptr) {
            continue;
        }
        char text[kLineSize], charges[64] = "";
        FormatKey(text, sizeof text, "ITEM_SPELL_EFFECT", spell->m_Name.Get());
        // A count of -1 takes the singular text, 0 adds nothing, and other counts are shown by
        // magnitude, so -5 reads as 5 charges. The charge text is appended to the effect text, so
        // a spell takes up one line.
        if (item.m_spellCharges[i] == -1) {
            QStrCopy(charges, KeyText("ITEM_SPELL_CHARGE_SINGLE"), sizeof charges);
        } else if (item.m_spellCharges[i] != 0) {
            FormatKey(charges, sizeof charges, "ITEM_SPELL_CHARGES", Abs(item.m_spellCharges[i]));
        }
        QStrPack(text, charges, sizeof text);
        lines.Add(text);
    }
    const CGPlayer_C* player = ActivePlayer();
    // The restriction, level and skill lines below compare the item with the player, so without
    // one the list ends here with the lines pushed so far.
    if (player == nullptr) {
        return lines.Count();
    }
    // There is room for two lines, so ItemRaceClassLines must not return more than 2.
    ItemRestrictionLine restrictions[2];
    const int restrictionCount = ItemRaceClassLines(uint32_t(item.m_allowableRace), uint32_t(item.m_allowableClass),
                                                    int32_t(PlayerRace(player)), int32_t(PlayerClass(player)),
                                                    restrictions);
    for (int i = 0; i < restrictionCount; ++i) {
        // The cast turns the text array into a pointer. AddKey takes its arguments by reference
        // and would otherwise deduce an array type instead of const char*.
        lines.AddKey(restrictions[i].red, restrictions[i].key, static_cast<const char*>(restrictions[i].text));
    }
    // A required level of 1 adds only the item level line. From 2 upwards a second line names the
    // required level, red while the player is below it: level 9 against 10 is red, 10 is not.
    if (item.m_requiredLevel > 0) {
        lines.AddKey(false, "ITEM_LEVEL", item.m_itemLevel);
        if (item.m_requiredLevel > 1) {
            lines.AddKey(int32_t(player->GetUnitField(UNIT_FIELD_LEVEL)) < item.m_requiredLevel, "ITEM_MIN_LEVEL",
                         item.m_requiredLevel);
        }
    }
    if (item.m_requiredSkill > 0) {
        const SkillLineRec* line = g_skillLineDB.GetRecord(item.m_requiredSkill);
        const char* name = line != nullptr ? line->m_DisplayName.Get() : "UNKNOWN";
        const bool red = player->GetSkillRank(item.m_requiredSkill) < item.m_requiredSkillRank;
        if (item.m_requiredSkillRank != 0) {
            lines.AddKey(red, "ITEM_MIN_SKILL", name, item.m_requiredSkillRank);
        } else {
            lines.AddKey(red, "ITEM_REQ_SKILL", name);
        }
    }
    return lines.Count();
}

// ---------------------------------------------------------------------------
// Reagents, tools and difficulty

uint64_t RecipeQuery(int32_t spell) { return (uint64_t(0xB0000000u) << 32) | uint32_t(spell); }

// Item 0 means that the recipe names no item and returns null without asking the cache. Callers
// must also take null for an item whose record the cache does not have yet.
const ItemStats_C* RecipeItem(int32_t itemId, uint64_t query, void (*callback)(int32_t, const uint64_t&, void*, bool)) {
    if (itemId == 0) {
        return nullptr;
    }
    return g_itemDBCache.GetRecord(itemId, query, callback, nullptr);
}

// The scarcest reagent decides: 7 carried with 2 needed gives 3, 10 carried with 5 needed gives 2,
// so the result is 2. Here n == -1 means that no reagent has been counted yet, and the loop stops
// once n is 0 because it cannot rise again. A spell without reagents, or no active player, gives
// 0.
int32_t NumAvailable(const SpellRec& spell) {
    CGPlayer_C* player = ActivePlayer();
    int32_t n = -1;
    for (uint32_t i = 0; i < 8 && n != 0; ++i) {
        // Skipping a count of 0 also protects the division below.
        if (spell.m_Reagent[i] == 0 || spell.m_ReagentCount[i] == 0) {
            continue;
        }
        const int32_t carried = player != nullptr ? player->m_inventory.GetItemTypeCount(spell.m_Reagent[i], 0) : 0;
        const int32_t q = carried / spell.m_ReagentCount[i];
        n = n == -1 ? q : (q < n ? q : n);
    }
    return n > 0 ? n : 0;
}

uint32_t NumReagents(const SpellRec* spell) {
    uint32_t n = 0;
    for (uint32_t i = 0; spell != nullptr && i < 8; ++i) {
        n += spell->m_Reagent[i] != 0 ? 1 : 0;
    }
    return n;
}

// The reagent number is 1-based and counts only the slots in use, as NumReagents does. With slots
// {A, 0, B}, reagent 2 is B. Number 0, or one past the last, matches nothing. Four values are
// pushed in every case, so the script's results keep their positions.
int PushReagentInfo(lua_State* L, const SpellRec* spell, uint32_t reagent,
                    void (*callback)(int32_t, const uint64_t&, void*, bool)) {
    uint32_t seen = 0;
    for (uint32_t i = 0; spell != nullptr && i < 8; ++i) {
        if (spell->m_Reagent[i] == 0 || ++seen != reagent) {
            continue;
        }
        const ItemStats_C* item = RecipeItem(spell->m_Reagent[i], RecipeQuery(spell->m_ID), callback);
        if (item != nullptr) {
            PushStringOrNil(L, item->m_name[0]);
            char icon[260];
            panelinternal::ItemIcon(icon, sizeof icon, uint32_t(item->m_displayInfoID));
            lua_pushstring(L, icon);
        } else {
            // Only name and icon depend on the item record. The needed and carried counts are
            // still pushed while it is missing.
            lua_pushnil(L);
            lua_pushnil(L);
        }
        lua_pushnumber(L, spell->m_ReagentCount[i]);
        CGPlayer_C* player = ActivePlayer();
        lua_pushnumber(L, player != nullptr ? player->m_inventory.GetItemTypeCount(spell->m_Reagent[i], 0) : 0);
        return 4;
    }
    for (int i = 0; i < 4; ++i) {
        lua_pushnil(L);
    }
    return 4;
}

// Pushes pairs of a name and a flag and returns the number of values, two per tool. The spell
// focus comes first and its flag is a constant 1, since no check of the surroundings is made. A
// tool whose item record is not at hand is left out.
int PushTools(lua_State* L, const SpellRec* spell, void (*callback)(int32_t, const uint64_t&, void*, bool)) {
    CGPlayer_C* player = ActivePlayer();
    if (spell == nullptr || player == nullptr) {
        return 0;
    }
    int results = 0;
    if (spell->m_RequiresSpellFocus != 0) {
        const SpellFocusObjectRec* focus = g_spellFocusObjectDB.GetRecord(spell->m_RequiresSpellFocus);
        if (focus != nullptr) {
            lua_pushstring(L, focus->m_Name.Get());
            lua_pushnumber(L, 1);
            results += 2;
        }
    }
    for (int32_t tool : spell->m_Totem) {
        const ItemStats_C* item = tool != 0 ? RecipeItem(tool, 0, callback) : nullptr;
        if (item == nullptr) {
            continue;
        }
        PushStringOrNil(L, item->m_name[0]);
        FrameScript_PushFlag(L, player->m_inventory.FindItemOfType(tool, 0) != nullptr);
        results += 2;
    }
    return results;
}

/// A lower threshold of 0 sits 25 below the upper one (not below 0).
int32_t Difficulty(int32_t high, int32_t low, int32_t rank) {
    if (low == 0) {
        low = high < 25 ? 0 : high - 25;
    }
    // With high 100 and low 0, low becomes 75 and middle 87. Rank 74 then gives 0, 80 gives 1, 90
    // gives 2 and 100 gives 3. The results index the trade-skill window's difficulty names, and
    // lower numbers sort first.
    const int32_t middle = (low + high) / 2;
    if (rank < low) {
        return 0;
    }
    if (rank < middle) {
        return 1;
    }
    return rank < high ? 2 : 3;
}

}  // namespace panelskills
