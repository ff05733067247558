// The unit script functions: who a unit is, how it stands towards another,
// its health and power. Every row takes a unit token; a yes is 1 and a no
// is nil, and a token that names nothing gives the row's answer for no unit.

#include <lua.hpp>

#include <algorithm>

#include "db/ClientDB.h"
#include "gameui/GameUIInternal.h"
#include "objects/Objects.h"
#include "ui/FrameScript.h"

using namespace gameui;

namespace {

constexpr uint32_t kNotTargetable = 0x02000000;
constexpr uint32_t kPlayerControlled = 0x8;
constexpr uint32_t kPlusMob = 0x40;
constexpr uint32_t kFeignDeath = 0x4000;
constexpr uint32_t kTapped = 0x4;
constexpr uint32_t kTappedByPlayer = 0x8;
constexpr uint32_t kPowerTypes = 5;
constexpr uint32_t kPowerDivisor[kPowerTypes] = {1, 10, 1, 1, 1000};

const char* const kClassifications[] = {"normal", "elite", "rareelite", "worldboss", "rare"};

CGObject_C* ObjectOf(uint64_t guid) {
    if (guid == 0 || ClntObjMgrGetCurrent() == nullptr) {
        return nullptr;
    }
    return OBJECT_PTR(guid);
}

CGUnit_C* UnitOf(uint64_t guid) {
    CGObject_C* object = ObjectOf(guid);
    return object != nullptr && object->IsA(TYPE_UNIT) ? static_cast<CGUnit_C*>(object) : nullptr;
}

uint32_t Byte(uint32_t word, uint32_t n) { return (word >> (8 * n)) & 0xFF; }

// The token of a row that checks its argument: a string, else the usage
// error (which does not return).
const char* Token(lua_State* L, int index, const char* usage) {
    if (!lua_isstring(L, index)) {
        luaL_error(L, "%s", usage);
    }
    return lua_tostring(L, index);
}

// The token of a row without a check: null for a non-string, naming no one.
const char* LooseToken(lua_State* L, int index) { return lua_isstring(L, index) ? lua_tostring(L, index) : nullptr; }

int Yes(lua_State* L, bool yes) {
    if (yes) {
        lua_pushnumber(L, 1);
    } else {
        lua_pushnil(L);
    }
    return 1;
}

int Number(lua_State* L, double value) {
    lua_pushnumber(L, value);
    return 1;
}

int Nils(lua_State* L, int count) {
    for (int i = 0; i < count; ++i) {
        lua_pushnil(L);
    }
    return count;
}

// The two units of a two-token row, both held or the answer for no pair.
bool Pair(lua_State* L, const char* usage, CGUnit_C** first, CGUnit_C** second) {
    if (!lua_isstring(L, 1) || !lua_isstring(L, 2)) {
        luaL_error(L, "%s", usage);
    }
    *first = Script_GetUnitFromName(lua_tostring(L, 1));
    *second = Script_GetUnitFromName(lua_tostring(L, 2));
    return *first != nullptr && *second != nullptr;
}

// The power type's field offset, or none for a type the server sent beyond
// the five power fields.
bool PowerType(const CGUnit_C* unit, uint32_t* type) {
    *type = Byte(unit->GetUnitField(UNIT_FIELD_BYTES_0), 3);
    return *type < kPowerTypes;
}

// --- identity -------------------------------------------------------------------

int Script_UnitExists(lua_State* L) {
    uint64_t guid = Script_GetGUIDFromName(LooseToken(L, 1));
    CGObject_C* object = ObjectOf(guid);
    bool targetable = object != nullptr && object->IsA(TYPE_UNIT) &&
                      (static_cast<CGUnit_C*>(object)->GetUnitFlags() & kNotTargetable) == 0;
    return Yes(L, targetable || (guid != 0 && CGGameUI::IsPartyMember(guid)));
}

int Script_UnitIsUnit(lua_State* L) {
    const char* usage = "Usage: UnitIsUnit(\"unit\", \"otherUnit\")";
    uint64_t first = Script_GetGUIDFromName(Token(L, 1, usage));
    uint64_t second = Script_GetGUIDFromName(Token(L, 2, usage));
    // Two tokens that name no one are not the same unit.
    return Yes(L, first != 0 && first == second);
}

int Script_UnitIsPlayer(lua_State* L) {
    uint64_t guid = Script_GetGUIDFromName(LooseToken(L, 1));
    CGObject_C* object = ObjectOf(guid);
    return Yes(L, (object != nullptr && object->IsA(TYPE_PLAYER)) || (guid != 0 && CGGameUI::IsPartyMember(guid)));
}

int Script_UnitPlayerControlled(lua_State* L) {
    CGUnit_C* unit = Script_GetUnitFromName(LooseToken(L, 1));
    return Yes(L, unit != nullptr && (unit->GetUnitFlags() & kPlayerControlled) != 0);
}

int Script_UnitIsCharmed(lua_State* L) {
    CGUnit_C* unit = Script_GetUnitFromName(LooseToken(L, 1));
    return Yes(L, unit != nullptr && unit->GetCharmedBy() != 0);
}

int Script_UnitIsPlusMob(lua_State* L) {
    CGUnit_C* unit = Script_GetUnitFromName(LooseToken(L, 1));
    return Yes(L, unit != nullptr && (unit->GetUnitFlags() & kPlusMob) != 0);
}

int Script_UnitClassification(lua_State* L) {
    CGUnit_C* unit = Script_GetUnitFromName(LooseToken(L, 1));
    int32_t rank = unit != nullptr ? unit->GetCreatureClassification() : 0;
    if (rank < 0 || rank >= int32_t(sizeof kClassifications / sizeof *kClassifications)) {
        rank = 0;
    }
    lua_pushstring(L, kClassifications[rank]);
    return 1;
}

int Script_UnitName(lua_State* L) {
    uint64_t guid = Script_GetGUIDFromName(Token(L, 1, "Usage: UnitName(\"unit\")"));
    if (guid == 0) {
        return Nils(L, 1);
    }
    const char* name = nullptr;
    if (CGUnit_C* unit = UnitOf(guid)) {
        name = unit->GetUnitName();
    }
    lua_pushstring(L, name != nullptr ? name : "");
    return 1;
}

int Script_UnitSex(lua_State* L) {
    CGUnit_C* unit = Script_GetUnitFromName(Token(L, 1, "Usage: UnitSex(\"unit\")"));
    if (unit == nullptr) {
        return Nils(L, 1);
    }
    return Number(L, Byte(unit->GetUnitField(UNIT_FIELD_BYTES_0), 2));
}

int Script_UnitLevel(lua_State* L) {
    uint64_t guid = Script_GetGUIDFromName(Token(L, 1, "Usage: UnitLevel(\"unit\")"));
    CGUnit_C* unit = UnitOf(guid);
    if (unit == nullptr) {
        return Number(L, 0);
    }
    int32_t level = int32_t(unit->GetUnitField(UNIT_FIELD_LEVEL));
    CGUnit_C* player = UnitOf(ClntObjMgrGetActivePlayer());
    uint32_t drunk = player != nullptr ? Byte(player->GetPlayerField(PLAYER_BYTES_3), 1) : 0;
    if (drunk != 0 && player->CanAttack(unit)) {
        float share = float(std::min(drunk, 100u)) / 100.0f;
        level = std::max(level - int32_t(5.0f * share + 0.5f), 1);
    }
    return Number(L, level);
}

// The display name and internal name of a race or class record, or nil, nil.
template <typename Rec>
int Names(lua_State* L, const Rec* record, const char* internal) {
    if (record == nullptr) {
        return Nils(L, 2);
    }
    lua_pushstring(L, record->m_DisplayName.Get() != nullptr ? record->m_DisplayName.Get() : "");
    lua_pushstring(L, internal != nullptr ? internal : "");
    return 2;
}

int Script_UnitRace(lua_State* L) {
    CGUnit_C* unit = Script_GetUnitFromName(Token(L, 1, "Usage: UnitRace(\"unit\")"));
    if (unit == nullptr) {
        return Nils(L, 2);
    }
    const ChrRacesRec* race = g_chrRacesDB.GetRecord(int32_t(Byte(unit->GetUnitField(UNIT_FIELD_BYTES_0), 0)));
    return Names(L, race, race != nullptr ? race->m_ClientFileString : nullptr);
}

int Script_UnitClass(lua_State* L) {
    CGUnit_C* unit = Script_GetUnitFromName(Token(L, 1, "Usage: UnitClass(\"unit\")"));
    if (unit == nullptr) {
        return Nils(L, 2);
    }
    const ChrClassesRec* rec = g_chrClassesDB.GetRecord(int32_t(Byte(unit->GetUnitField(UNIT_FIELD_BYTES_0), 1)));
    return Names(L, rec, rec != nullptr ? rec->m_Filename : nullptr);
}

int Script_UnitIsTapped(lua_State* L) {
    CGUnit_C* unit = Script_GetUnitFromName(Token(L, 1, "Usage: UnitIsTapped(\"unit\")"));
    return Yes(L, unit != nullptr && (unit->GetUnitField(UNIT_DYNAMIC_FLAGS) & kTapped) != 0);
}

int Script_UnitIsTappedByPlayer(lua_State* L) {
    CGUnit_C* unit = Script_GetUnitFromName(Token(L, 1, "Usage: UnitIsTappedByPlayer(\"unit\")"));
    return Yes(L, unit != nullptr && (unit->GetUnitField(UNIT_DYNAMIC_FLAGS) & kTappedByPlayer) != 0);
}

int Script_UnitFacing(lua_State* L) {
    CGUnit_C* unit = Script_GetUnitFromName(Token(L, 1, "Usage: UnitFacing(\"unit\")"));
    return Number(L, unit != nullptr ? unit->GetFacing() : 0.0f);
}

// --- relations ------------------------------------------------------------------

int Script_UnitReaction(lua_State* L) {
    CGUnit_C *first, *second;
    if (!Pair(L, "Usage: UnitReaction(\"unit\", \"otherUnit\")", &first, &second)) {
        return Nils(L, 1);
    }
    return Number(L, first->UnitReaction(second) + 1);
}

int Script_UnitIsEnemy(lua_State* L) {
    CGUnit_C *first, *second;
    bool pair = Pair(L, "Usage: UnitIsEnemy(\"unit\", \"otherUnit\")", &first, &second);
    return Yes(L, pair && first->UnitReaction(second) <= 1);
}

int Script_UnitIsFriend(lua_State* L) {
    const char* usage = "Usage: UnitIsFriend(\"unit\", \"otherUnit\")";
    const char* firstToken = Token(L, 1, usage);
    const char* secondToken = Token(L, 2, usage);
    uint64_t firstGuid = Script_GetGUIDFromName(firstToken);
    uint64_t secondGuid = Script_GetGUIDFromName(secondToken);
    CGUnit_C* first = UnitOf(firstGuid);
    CGUnit_C* second = UnitOf(secondGuid);
    if (first != nullptr && second != nullptr && first->UnitReaction(second) >= 4) {
        return Yes(L, true);
    }
    // Party members out of range stay the player's friends.
    bool party = (QStrCmpI(firstToken, "player") == 0 && secondGuid != 0 && CGGameUI::IsPartyMember(secondGuid)) ||
                 (QStrCmpI(secondToken, "player") == 0 && firstGuid != 0 && CGGameUI::IsPartyMember(firstGuid));
    return Yes(L, party);
}

int Script_UnitCanCooperate(lua_State* L) {
    CGUnit_C *first, *second;
    bool pair = Pair(L, "Usage: UnitCanCooperate(\"unit\", \"otherUnit\")", &first, &second);
    return Yes(L, pair && first->CanCooperate(second));
}

int Script_UnitCanAssist(lua_State* L) {
    CGUnit_C *first, *second;
    bool pair = Pair(L, "Usage: UnitCanAssist(\"unit\", \"otherUnit\")", &first, &second);
    return Yes(L, pair && first->CanAssist(second));
}

int Script_UnitCanAttack(lua_State* L) {
    CGUnit_C *first, *second;
    bool pair = Pair(L, "Usage: UnitCanAttack(\"unit\", \"otherUnit\")", &first, &second);
    return Yes(L, pair && first->CanAttack(second));
}

// --- health and power -----------------------------------------------------------

int Script_UnitHealth(lua_State* L) {
    CGUnit_C* unit = Script_GetUnitFromName(Token(L, 1, "Usage: UnitHealth(\"unit\")"));
    if (unit == nullptr || (unit->GetUnitFlags() & kFeignDeath) != 0) {
        return Number(L, 0);
    }
    return Number(L, int32_t(unit->GetUnitField(UNIT_FIELD_HEALTH)));
}

int Script_UnitHealthMax(lua_State* L) {
    CGUnit_C* unit = Script_GetUnitFromName(Token(L, 1, "Usage: UnitHealthMax(\"unit\")"));
    return Number(L, unit != nullptr ? int32_t(unit->GetUnitField(UNIT_FIELD_MAXHEALTH)) : 0);
}

int Power(lua_State* L, const char* usage, uint32_t firstField) {
    CGUnit_C* unit = Script_GetUnitFromName(Token(L, 1, usage));
    uint32_t type = 0;
    if (unit == nullptr || !PowerType(unit, &type)) {
        return Number(L, 0);
    }
    return Number(L, unit->GetUnitField(firstField + type) / kPowerDivisor[type]);
}

int Script_UnitMana(lua_State* L) { return Power(L, "Usage: UnitMana(\"unit\")", UNIT_FIELD_POWER1); }

int Script_UnitManaMax(lua_State* L) { return Power(L, "Usage: UnitManaMax(\"unit\")", UNIT_FIELD_MAXPOWER1); }

int Script_UnitPowerType(lua_State* L) {
    CGUnit_C* unit = Script_GetUnitFromName(Token(L, 1, "Usage: UnitPowerType(\"unit\")"));
    return Number(L, unit != nullptr ? Byte(unit->GetUnitField(UNIT_FIELD_BYTES_0), 3) : 0);
}

int Script_UnitIsDead(lua_State* L) {
    CGUnit_C* unit = Script_GetUnitFromName(Token(L, 1, "Usage: UnitIsDead(\"unit\")"));
    return Yes(L, unit != nullptr && (int32_t(unit->GetUnitField(UNIT_FIELD_HEALTH)) <= 0 ||
                                      (unit->GetUnitFlags() & kFeignDeath) != 0));
}

}  // namespace

namespace gameui {
extern const GAMEUISCRIPTFUNCTION kUnitScriptFunctions[] = {
    {"UnitExists", Script_UnitExists},
    {"UnitIsUnit", Script_UnitIsUnit},
    {"UnitIsPlayer", Script_UnitIsPlayer},
    {"UnitPlayerControlled", Script_UnitPlayerControlled},
    {"UnitReaction", Script_UnitReaction},
    {"UnitIsEnemy", Script_UnitIsEnemy},
    {"UnitIsFriend", Script_UnitIsFriend},
    {"UnitCanCooperate", Script_UnitCanCooperate},
    {"UnitCanAssist", Script_UnitCanAssist},
    {"UnitCanAttack", Script_UnitCanAttack},
    {"UnitIsCharmed", Script_UnitIsCharmed},
    {"UnitIsPlusMob", Script_UnitIsPlusMob},
    {"UnitClassification", Script_UnitClassification},
    {"UnitName", Script_UnitName},
    {"UnitHealth", Script_UnitHealth},
    {"UnitHealthMax", Script_UnitHealthMax},
    {"UnitMana", Script_UnitMana},
    {"UnitManaMax", Script_UnitManaMax},
    {"UnitPowerType", Script_UnitPowerType},
    {"UnitIsDead", Script_UnitIsDead},
    {"UnitSex", Script_UnitSex},
    {"UnitLevel", Script_UnitLevel},
    {"UnitRace", Script_UnitRace},
    {"UnitClass", Script_UnitClass},
    {"UnitIsTapped", Script_UnitIsTapped},
    {"UnitIsTappedByPlayer", Script_UnitIsTappedByPlayer},
    {"UnitFacing", Script_UnitFacing},
};
extern const uint32_t kUnitScriptFunctionCount = sizeof kUnitScriptFunctions / sizeof kUnitScriptFunctions[0];
}  // namespace gameui
