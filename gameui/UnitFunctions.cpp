// The unit script functions: who a unit is, how it stands towards another,
// its health, power, combat values and shown auras, and the values only the
// active player has. A yes is 1 and a no is nil; a token that names nothing
// gives the row's answer for no unit.

#include <lua.hpp>

#include <algorithm>
#include <cstring>

#include "db/ClientDB.h"
#include "dbcache/DBCache.h"
#include "gameui/GameUIInternal.h"
#include "objects/Objects.h"
#include "ui/FrameScript.h"

using namespace gameui;

namespace {

// Answers script questions about units by turning a token such as "player" into a GUID or a unit
// and reading the unit's field words. Where the client holds no object, several rows fall back on
// the party's last known stats, so members out of range still have health, power and status. Small
// helpers check arguments, unpack bytes and floats from the fields and push the results; each row
// returns the number of values it pushed. Values that belong to the active player alone are
// guarded by IsActivePlayer or read through ActivePlayerUnit. The rows reach the scripts through
// the table at the end.
constexpr uint32_t kPlayerControlled = 0x8;
constexpr uint32_t kPlusMob = 0x40;
// A unit with this flag reports 0 health and counts as dead in the rows below, while its maximum
// health is still the real one.
constexpr uint32_t kFeignDeath = 0x4000;
// The two tapped bits are tested in UNIT_DYNAMIC_FLAGS, not in the unit flags, which is why
// kTappedByPlayer can share the value 0x8 with kPlayerControlled.
constexpr uint32_t kTapped = 0x4;
constexpr uint32_t kTappedByPlayer = 0x8;
constexpr uint32_t kPowerTypes = 5;
// Indexed by power type, so a type must be checked against kPowerTypes first. The stored amount is
// divided before scripts see it: 450 of type 1 becomes 45, and 5000 of type 4 becomes 5.
constexpr uint32_t kPowerDivisor[kPowerTypes] = {1, 10, 1, 1, 1000};

// The position in the table is the classification number the unit reports, so the order must not
// change.
const char* const kClassifications[] = {"normal", "elite", "rareelite", "worldboss", "rare"};

// Byte 0 is the lowest: Byte(0x01020304, 1) is 0x03. n must stay within 0 to 3, since a shift by
// 32 bits is undefined.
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

// Pushes the value and returns 1, the result count Lua expects, so a row can end with "return
// Number(...)". A double holds every 32-bit integer exactly.
int Number(lua_State* L, double value) {
    lua_pushnumber(L, value);
    return 1;
}

// Rows with two results answer with two nils, so the script gets the same number of values whether
// or not there is a unit.
int Nils(lua_State* L, int count) {
    for (int i = 0; i < count; ++i) {
        lua_pushnil(L);
    }
    return count;
}

// A party member's last known stats, for a token whose unit the client does
// not hold; null for GUID 0 and for anyone outside the party.
const CGPartyInfo::RemoteStats* StatsOf(uint64_t guid) {
    return guid != 0 ? CGPartyInfo::GetRemoteStats(guid) : nullptr;
}

// The maximum must be above 0, so stats that carry no health at all do not read as a death: 0 of 0
// is not dead, 0 of 1200 is.
bool StatsDead(const CGPartyInfo::RemoteStats* stats) {
    return stats != nullptr && stats->maxHealth > 0 && int32_t(stats->health) <= 0;
}

// The same flags word also holds 0x1 for connected and 0x8 for PvP, which later rows read.
bool StatsGhost(const CGPartyInfo::RemoteStats* stats) { return stats != nullptr && (stats->flags & 0x4) != 0; }

// The two units of a two-token row, both held or the answer for no pair.
bool Pair(lua_State* L, const char* usage, CGUnit_C** first, CGUnit_C** second) {
    if (!lua_isstring(L, 1) || !lua_isstring(L, 2)) {
        luaL_error(L, "%s", usage);
    }
    *first = Script_GetUnitFromName(lua_tostring(L, 1));
    *second = Script_GetUnitFromName(lua_tostring(L, 2));
    // Both pointers are written even when the answer is false, and either may then be null.
    // Callers must test the result before using them.
    return *first != nullptr && *second != nullptr;
}

// The power type's field offset, or none for a type the server sent beyond
// the five power fields.
bool PowerType(const CGUnit_C* unit, uint32_t* type) {
    *type = Byte(unit->GetUnitField(UNIT_FIELD_BYTES_0), 3);
    // The type is written in either case; only a true result makes it fit for indexing the power
    // fields and kPowerDivisor.
    return *type < kPowerTypes;
}

// --- identity -------------------------------------------------------------------

int Script_UnitExists(lua_State* L) {
    uint64_t guid = Script_GetGUIDFromName(LooseToken(L, 1));
    // A party member exists even without an object, so the row stays true for members out of
    // range.
    return FrameScript_PushFlag(L, CanBeTargetted(ObjectOf(guid)) || (guid != 0 && CGGameUI::IsPartyMember(guid)));
}

// Compares GUIDs rather than objects, so it also works for units the client does not hold.
int Script_UnitIsUnit(lua_State* L) {
    const char* usage = "Usage: UnitIsUnit(\"unit\", \"otherUnit\")";
    uint64_t first = Script_GetGUIDFromName(Token(L, 1, usage));
    uint64_t second = Script_GetGUIDFromName(Token(L, 2, usage));
    // Two tokens that name no one are not the same unit.
    return FrameScript_PushFlag(L, first != 0 && first == second);
}

int Script_UnitIsPlayer(lua_State* L) {
    uint64_t guid = Script_GetGUIDFromName(LooseToken(L, 1));
    CGObject_C* object = ObjectOf(guid);
    // Party members are players by definition, which answers for those whose object is absent.
    return FrameScript_PushFlag(L, (object != nullptr && object->IsA(TYPE_PLAYER)) || (guid != 0 && CGGameUI::IsPartyMember(guid)));
}

int Script_UnitPlayerControlled(lua_State* L) {
    // The loose token makes a missing or non-string argument answer nil here instead of raising a
    // usage error.
    CGUnit_C* unit = Script_GetUnitFromName(LooseToken(L, 1));
    return FrameScript_PushFlag(L, unit != nullptr && (unit->GetUnitFlags() & kPlayerControlled) != 0);
}

int Script_UnitIsCharmed(lua_State* L) {
    CGUnit_C* unit = Script_GetUnitFromName(LooseToken(L, 1));
    return FrameScript_PushFlag(L, unit != nullptr && unit->GetCharmedBy() != 0);
}

int Script_UnitIsPlusMob(lua_State* L) {
    CGUnit_C* unit = Script_GetUnitFromName(LooseToken(L, 1));
    return FrameScript_PushFlag(L, unit != nullptr && (unit->GetUnitFlags() & kPlusMob) != 0);
}

int Script_UnitClassification(lua_State* L) {
    CGUnit_C* unit = Script_GetUnitFromName(LooseToken(L, 1));
    int32_t rank = unit != nullptr ? unit->GetCreatureClassification() : 0;
    // Always gives a string: no unit and any rank outside the table both read as "normal". Rank 3
    // gives "worldboss", while rank 5 is past the last entry and gives "normal".
    if (rank < 0 || rank >= int32_t(sizeof kClassifications / sizeof *kClassifications)) {
        rank = 0;
    }
    lua_pushstring(L, kClassifications[rank]);
    return 1;
}

// A name the cache did not hold has arrived: whatever shows it asks again.
void NameQueryCallback(int32_t, const uint64_t& guid, void*, bool found) {
    if (found) {
        CGGameUI::UnitNameUpdate(guid);
    }
}

// Where the name comes from depends on the kind of object: units and game objects hold their own,
// items use the item cache, and the rest go through the player name cache. Nil means the token
// names no one; a name not known yet is an empty string.
int Script_UnitName(lua_State* L) {
    uint64_t guid = Script_GetGUIDFromName(Token(L, 1, "Usage: UnitName(\"unit\")"));
    if (guid == 0) {
        return Nils(L, 1);
    }
    CGObject_C* object = ObjectOf(guid);
    const char* name = nullptr;
    if (object != nullptr && object->IsA(TYPE_UNIT)) {
        name = static_cast<CGUnit_C*>(object)->GetUnitName();
    } else if (object != nullptr && object->IsA(TYPE_GAMEOBJECT)) {
        name = static_cast<CGGameObject_C*>(object)->GetName();
    } else if (object != nullptr && object->IsA(TYPE_ITEM)) {
        // Item names are stored per item entry, so the lookup uses the entry field and not the
        // GUID.
        const ItemStats_C* item = g_itemDBCache.GetRecord(int32_t(object->GetFields()[OBJECT_FIELD_ENTRY]));
        name = item != nullptr ? item->m_name[0] : nullptr;
    } else {
        uint64_t owner = guid;
        if (object != nullptr && object->IsA(TYPE_CORPSE)) {
            // A corpse goes by the name of the player who owned it, so the owner's GUID is looked
            // up instead of the corpse's.
            owner = FieldGUID(static_cast<CGCorpse_C*>(object)->m_block, CORPSE_FIELD_OWNER);
        }
        // This branch also serves a GUID without an object, such as a party member out of range.
        // On a miss the row returns "" now, and NameQueryCallback announces the name when it
        // arrives.
        const NameCache* record = g_nameDBCache.GetRecord(owner, owner, NameQueryCallback, nullptr);
        name = record != nullptr ? record->m_name : nullptr;
    }
    lua_pushstring(L, name != nullptr ? name : "");
    return 1;
}

int Script_UnitSex(lua_State* L) {
    CGUnit_C* unit = Script_GetUnitFromName(Token(L, 1, "Usage: UnitSex(\"unit\")"));
    if (unit == nullptr) {
        return Nils(L, 1);
    }
    // UNIT_FIELD_BYTES_0 packs four values: race in byte 0, class in byte 1, sex in byte 2 and
    // power type in byte 3. The rows below unpack the others from the same word.
    return Number(L, Byte(unit->GetUnitField(UNIT_FIELD_BYTES_0), 2));
}

int Script_UnitLevel(lua_State* L) {
    uint64_t guid = Script_GetGUIDFromName(Token(L, 1, "Usage: UnitLevel(\"unit\")"));
    CGUnit_C* unit = UnitOf(guid);
    if (unit == nullptr) {
        // Without an object only a party member's recorded level is used; anyone else reads as
        // level 0.
        const CGPartyInfo::RemoteStats* stats = CGPartyInfo::IsMember(guid) ? StatsOf(guid) : nullptr;
        return Number(L, stats != nullptr ? stats->level : 0);
    }
    int32_t level = int32_t(unit->GetUnitField(UNIT_FIELD_LEVEL));
    CGUnit_C* player = UnitOf(ClntObjMgrGetActivePlayer());
    // drunk stays 0 when there is no active player, which is why the next test can use player
    // without checking it for null.
    uint32_t drunk = player != nullptr ? Byte(player->GetPlayerField(PLAYER_BYTES_3), 1) : 0;
    if (drunk != 0 && player->CanAttack(unit)) {
        // A drunk player sees attackable units as up to 5 levels lower than they are. At 60 the
        // share is 0.6, and 5 * 0.6 + 0.5 truncates to 3, so a level 40 unit shows as 37. Values
        // above 100 count as 100, and the result never falls below 1.
        float share = float(std::min(drunk, 100u)) / 100.0f;
        level = std::max(level - int32_t(5.0f * share + 0.5f), 1);
    }
    return Number(L, level);
}

// The display name and internal name of a race or class record, or nil, nil.
template <typename Rec>
int Names(lua_State* L, const Rec* record, const char* internal) {
    // A missing record gives two nils, but a record with a missing string gives an empty string in
    // that place.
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
    // The internal name must be read here, behind a null check, because Names receives it as a
    // plain argument before it can test the record.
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
    return FrameScript_PushFlag(L, unit != nullptr && (unit->GetUnitField(UNIT_DYNAMIC_FLAGS) & kTapped) != 0);
}

int Script_UnitIsTappedByPlayer(lua_State* L) {
    CGUnit_C* unit = Script_GetUnitFromName(Token(L, 1, "Usage: UnitIsTappedByPlayer(\"unit\")"));
    return FrameScript_PushFlag(L, unit != nullptr && (unit->GetUnitField(UNIT_DYNAMIC_FLAGS) & kTappedByPlayer) != 0);
}

int Script_UnitFacing(lua_State* L) {
    CGUnit_C* unit = Script_GetUnitFromName(Token(L, 1, "Usage: UnitFacing(\"unit\")"));
    // No unit answers 0, which scripts cannot tell from a unit that really faces 0.
    return Number(L, unit != nullptr ? unit->GetFacing() : 0.0f);
}

int Script_UnitInParty(lua_State* L) {
    uint64_t guid = Script_GetGUIDFromName(LooseToken(L, 1));
    // The active player's own GUID counts without a look at the party, so the answer for "player"
    // is yes even when playing alone.
    return FrameScript_PushFlag(L, guid != 0 && (guid == ClntObjMgrGetActivePlayer() || CGGameUI::IsPartyMember(guid)));
}

int Script_UnitIsPartyLeader(lua_State* L) {
    uint64_t guid = Script_GetGUIDFromName(LooseToken(L, 1));
    CGObject_C* object = ObjectOf(guid);
    // A held player object carries the leader mark itself, as bit 0x1 in the low byte of
    // PLAYER_BYTES_2. The party's stored leader GUID covers members without an object.
    bool flagged = object != nullptr && object->IsA(TYPE_PLAYER) &&
                   (Byte(static_cast<CGUnit_C*>(object)->GetPlayerField(PLAYER_BYTES_2), 0) & 0x1) != 0;
    // A token that names no one does not lead an empty party.
    return FrameScript_PushFlag(L, flagged || (guid != 0 && guid == CGPartyInfo::m_leader));
}

int Script_UnitIsPVP(lua_State* L) {
    uint64_t guid = Script_GetGUIDFromName(Token(L, 1, "Usage: UnitIsPVP(\"unit\")"));
    // A held unit decides alone; the recorded party flags are read only when there is no object.
    if (CGUnit_C* unit = UnitOf(guid)) {
        return FrameScript_PushFlag(L, unit->GetPVPEnabled());
    }
    const CGPartyInfo::RemoteStats* stats = StatsOf(guid);
    return FrameScript_PushFlag(L, stats != nullptr && (stats->flags & 0x8) != 0);
}

// Finds a faction template first and then the group its mask belongs to. A held unit names its
// template directly; otherwise the GUID leads through the name cache to a race, and the race to
// its template.
int Script_UnitFactionGroup(lua_State* L) {
    const char* token = Token(L, 1, "Usage: UnitFactionGroup(\"unit\")");
    uint32_t templateId = 0;
    if (CGUnit_C* unit = Script_GetUnitFromName(token)) {
        templateId = unit->GetFactionTemplate();
    } else if (uint64_t guid = Script_GetGUIDFromName(token)) {
        // If the name or the race is unknown, templateId stays 0 and the row answers nil, nil.
        const NameCache* name = g_nameDBCache.GetRecord(guid);
        const ChrRacesRec* race = name != nullptr ? g_chrRacesDB.GetRecord(int32_t(name->m_race)) : nullptr;
        templateId = race != nullptr ? uint32_t(race->m_FactionID) : 0;
    }
    const FactionTemplateRec* faction = templateId != 0 ? g_factionTemplateDB.GetRecord(int32_t(templateId)) : nullptr;
    if (faction == nullptr) {
        return Nils(L, 2);
    }
    // A template whose mask belongs to no group falls through to the two nils at the end.
    if (const FactionGroupRec* group = FactionGroupForMask(uint32_t(faction->m_FactionGroup))) {
        lua_pushstring(L, group->m_InternalName != nullptr ? group->m_InternalName : "");
        // Lua pushes nil for a null string, so a group without a display name still yields two
        // results.
        lua_pushstring(L, group->m_Name.Get());
        return 2;
    }
    return Nils(L, 2);
}

int Script_UnitIsTrivial(lua_State* L) {
    CGUnit_C* unit = Script_GetUnitFromName(Token(L, 1, "Usage: UnitIsTrivial(\"unit\")"));
    return FrameScript_PushFlag(L, unit != nullptr && CGPlayer_C::UnitIsTrivial(unit));
}

// The display name of a creature type or family record, or nil.
template <typename Rec>
int DisplayName(lua_State* L, const Rec* record) {
    // A record without a name gives nil here, whereas Names gives an empty string.
    const char* name = record != nullptr ? record->m_DisplayName.Get() : nullptr;
    if (name == nullptr) {
        return Nils(L, 1);
    }
    lua_pushstring(L, name);
    return 1;
}

int Script_UnitCreatureType(lua_State* L) {
    CGUnit_C* unit = Script_GetUnitFromName(Token(L, 1, "Usage: UnitCreatureType(\"unit\")"));
    // Type 0 stands for none, both for a missing unit and for a unit without a type, and skips the
    // table lookup.
    int32_t type = unit != nullptr ? unit->GetCreatureType() : 0;
    return DisplayName(L, type != 0 ? g_creatureTypeDB.GetRecord(type) : nullptr);
}

int Script_UnitCreatureFamily(lua_State* L) {
    CGUnit_C* unit = Script_GetUnitFromName(Token(L, 1, "Usage: UnitCreatureFamily(\"unit\")"));
    int32_t family = unit != nullptr ? unit->GetCreatureFamily() : 0;
    return DisplayName(L, family != 0 ? g_creatureFamilyDB.GetRecord(family) : nullptr);
}

// --- relations ------------------------------------------------------------------

int Script_UnitReaction(lua_State* L) {
    CGUnit_C *first, *second;
    if (!Pair(L, "Usage: UnitReaction(\"unit\", \"otherUnit\")", &first, &second)) {
        return Nils(L, 1);
    }
    // Shifts the internal scale, which starts at 0, to one that starts at 1 for scripts: the
    // friendly limit of 4 appears to them as 5. The reaction is that of the first unit towards the
    // second, so the order of the tokens matters.
    return Number(L, first->UnitReaction(second) + 1);
}

int Script_UnitIsEnemy(lua_State* L) {
    CGUnit_C *first, *second;
    bool pair = Pair(L, "Usage: UnitIsEnemy(\"unit\", \"otherUnit\")", &first, &second);
    // Internal reactions 0 and 1 are hostile and 4 and above are friendly, so at 2 or 3 a unit is
    // neither enemy nor friend. Testing pair first keeps a null pointer from being used.
    return FrameScript_PushFlag(L, pair && first->UnitReaction(second) <= 1);
}

// Does not use Pair, because the fallback below needs the tokens and the GUIDs even when one of
// the units has no object.
int Script_UnitIsFriend(lua_State* L) {
    const char* usage = "Usage: UnitIsFriend(\"unit\", \"otherUnit\")";
    const char* firstToken = Token(L, 1, usage);
    const char* secondToken = Token(L, 2, usage);
    uint64_t firstGuid = Script_GetGUIDFromName(firstToken);
    uint64_t secondGuid = Script_GetGUIDFromName(secondToken);
    CGUnit_C* first = UnitOf(firstGuid);
    CGUnit_C* second = UnitOf(secondGuid);
    if (first != nullptr && second != nullptr && first->UnitReaction(second) >= 4) {
        return FrameScript_PushFlag(L, true);
    }
    // Party members out of range stay the player's friends.
    bool party = (QStrCmpI(firstToken, "player") == 0 && secondGuid != 0 && CGGameUI::IsPartyMember(secondGuid)) ||
                 (QStrCmpI(secondToken, "player") == 0 && firstGuid != 0 && CGGameUI::IsPartyMember(firstGuid));
    // The party fallback applies only when one token is literally "player", in any letter case.
    // Two other party tokens out of range answer nil.
    return FrameScript_PushFlag(L, party);
}

int Script_UnitCanCooperate(lua_State* L) {
    CGUnit_C *first, *second;
    bool pair = Pair(L, "Usage: UnitCanCooperate(\"unit\", \"otherUnit\")", &first, &second);
    return FrameScript_PushFlag(L, pair && first->CanCooperate(second));
}

int Script_UnitCanAssist(lua_State* L) {
    CGUnit_C *first, *second;
    bool pair = Pair(L, "Usage: UnitCanAssist(\"unit\", \"otherUnit\")", &first, &second);
    return FrameScript_PushFlag(L, pair && first->CanAssist(second));
}

int Script_UnitCanAttack(lua_State* L) {
    CGUnit_C *first, *second;
    // The question is whether the first unit can attack the second; swapping the tokens asks about
    // the other direction.
    bool pair = Pair(L, "Usage: UnitCanAttack(\"unit\", \"otherUnit\")", &first, &second);
    return FrameScript_PushFlag(L, pair && first->CanAttack(second));
}

// --- health and power -----------------------------------------------------------

int Script_UnitHealth(lua_State* L) {
    uint64_t guid = Script_GetGUIDFromName(Token(L, 1, "Usage: UnitHealth(\"unit\")"));
    CGUnit_C* unit = UnitOf(guid);
    if (unit == nullptr) {
        // Without an object the last recorded health of a party member is used, and 0 for anyone
        // else.
        const CGPartyInfo::RemoteStats* stats = StatsOf(guid);
        return Number(L, stats != nullptr ? stats->health : 0);
    }
    // Hides the real health of a unit that feigns death, in agreement with UnitIsDead below.
    if ((unit->GetUnitFlags() & kFeignDeath) != 0) {
        return Number(L, 0);
    }
    return Number(L, int32_t(unit->GetUnitField(UNIT_FIELD_HEALTH)));
}

int Script_UnitHealthMax(lua_State* L) {
    uint64_t guid = Script_GetGUIDFromName(Token(L, 1, "Usage: UnitHealthMax(\"unit\")"));
    if (CGUnit_C* unit = UnitOf(guid)) {
        return Number(L, int32_t(unit->GetUnitField(UNIT_FIELD_MAXHEALTH)));
    }
    const CGPartyInfo::RemoteStats* stats = StatsOf(guid);
    return Number(L, stats != nullptr ? stats->maxHealth : 0);
}

// Shared by the current and maximum rows. For a held unit firstField alone selects which is read,
// while for recorded stats maximum does, so a caller must pass two arguments that agree.
int Power(lua_State* L, const char* usage, uint32_t firstField, bool maximum) {
    uint64_t guid = Script_GetGUIDFromName(Token(L, 1, usage));
    CGUnit_C* unit = UnitOf(guid);
    if (unit == nullptr) {
        const CGPartyInfo::RemoteStats* stats = StatsOf(guid);
        // The type indexes kPowerDivisor, so one outside the table is answered with 0 before the
        // division.
        if (stats == nullptr || stats->powerType >= kPowerTypes) {
            return Number(L, 0);
        }
        return Number(L, (maximum ? stats->maxPower : stats->power) / kPowerDivisor[stats->powerType]);
    }
    uint32_t type = 0;
    if (!PowerType(unit, &type)) {
        return Number(L, 0);
    }
    // The power fields lie side by side in type order, so the type is the offset from the first
    // one. The division is on integers and drops the remainder: 457 of type 1 gives 45.
    return Number(L, unit->GetUnitField(firstField + type) / kPowerDivisor[type]);
}

// Reports whichever power the unit currently uses, not one fixed type; scripts ask UnitPowerType
// to learn which it is.
int Script_UnitMana(lua_State* L) { return Power(L, "Usage: UnitMana(\"unit\")", UNIT_FIELD_POWER1, false); }

int Script_UnitManaMax(lua_State* L) { return Power(L, "Usage: UnitManaMax(\"unit\")", UNIT_FIELD_MAXPOWER1, true); }

int Script_UnitPowerType(lua_State* L) {
    uint64_t guid = Script_GetGUIDFromName(Token(L, 1, "Usage: UnitPowerType(\"unit\")"));
    if (CGUnit_C* unit = UnitOf(guid)) {
        // The raw byte is returned without a range check, so a type of 5 or more is passed on here
        // while UnitMana answers 0 for it.
        return Number(L, Byte(unit->GetUnitField(UNIT_FIELD_BYTES_0), 3));
    }
    const CGPartyInfo::RemoteStats* stats = StatsOf(guid);
    return Number(L, stats != nullptr ? stats->powerType : 0);
}

int Script_UnitIsDead(lua_State* L) {
    uint64_t guid = Script_GetGUIDFromName(Token(L, 1, "Usage: UnitIsDead(\"unit\")"));
    if (CGUnit_C* unit = UnitOf(guid)) {
        // Feigning death counts as dead even though the health field is above 0.
        return FrameScript_PushFlag(L, int32_t(unit->GetUnitField(UNIT_FIELD_HEALTH)) <= 0 || (unit->GetUnitFlags() & kFeignDeath) != 0);
    }
    return FrameScript_PushFlag(L, StatsDead(StatsOf(guid)));
}

int Script_UnitIsGhost(lua_State* L) {
    uint64_t guid = Script_GetGUIDFromName(Token(L, 1, "Usage: UnitIsGhost(\"unit\")"));
    if (CGUnit_C* unit = UnitOf(guid)) {
        // The player test comes first because the ghost bit lies in a player field, which other
        // units do not have.
        return FrameScript_PushFlag(L, unit->IsA(TYPE_PLAYER) && (Byte(unit->GetPlayerField(PLAYER_BYTES_2), 0) & 0x10) != 0);
    }
    return FrameScript_PushFlag(L, StatsGhost(StatsOf(guid)));
}

int Script_UnitIsDeadOrGhost(lua_State* L) {
    uint64_t guid = Script_GetGUIDFromName(Token(L, 1, "Usage: UnitIsDeadOrGhost(\"unit\")"));
    if (CGUnit_C* unit = UnitOf(guid)) {
        // Feign death is added here by hand, so this row agrees with UnitIsDead for a feigning
        // unit.
        return FrameScript_PushFlag(L, unit->IsDeadOrGhost() || (unit->GetUnitFlags() & kFeignDeath) != 0);
    }
    const CGPartyInfo::RemoteStats* stats = StatsOf(guid);
    return FrameScript_PushFlag(L, StatsDead(stats) || StatsGhost(stats));
}

int Script_UnitIsConnected(lua_State* L) {
    uint64_t guid = Script_GetGUIDFromName(Token(L, 1, "Usage: UnitIsConnected(\"unit\")"));
    // A unit the client holds counts as connected without further checks. For the rest the
    // recorded flag decides, and no stats means no.
    if (UnitOf(guid) != nullptr) {
        return FrameScript_PushFlag(L, true);
    }
    const CGPartyInfo::RemoteStats* stats = StatsOf(guid);
    return FrameScript_PushFlag(L, stats != nullptr && (stats->flags & 0x1) != 0);
}

// --- the active player's own values ---------------------------------------------

bool IsActivePlayer(const CGUnit_C* unit) {
    // Accepts null, so rows can pass the lookup result straight in. Callers rely on a true answer
    // to read player fields from the unit.
    return unit != nullptr && unit->IsA(TYPE_PLAYER) && unit->GetGUID() == ClntObjMgrGetActivePlayer();
}

// Some fields hold the bit pattern of a float in an integer word. Copying the bytes keeps the
// pattern: 0x3F800000 becomes 1.0, where a plain conversion would give 1065353216.
float FloatOf(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

int PlayerValue(lua_State* L, const char* usage, uint32_t field) {
    CGUnit_C* unit = Script_GetUnitFromName(Token(L, 1, usage));
    // For any other unit, another player included, the answer is 0.
    return Number(L, IsActivePlayer(unit) ? int32_t(unit->GetPlayerField(field)) : 0);
}

int Script_UnitXP(lua_State* L) { return PlayerValue(L, "Usage: UnitXP(\"unit\")", PLAYER_XP); }

int Script_UnitXPMax(lua_State* L) { return PlayerValue(L, "Usage: UnitXPMax(\"unit\")", PLAYER_NEXT_LEVEL_XP); }

int Script_UnitCharacterPoints(lua_State* L) {
    CGUnit_C* unit = Script_GetUnitFromName(Token(L, 1, "Usage: UnitCharacterPoints(\"unit\")"));
    // own is true only for a non-null unit, which is what allows both reads below without another
    // check.
    bool own = IsActivePlayer(unit);
    lua_pushnumber(L, own ? int32_t(unit->GetPlayerField(PLAYER_CHARACTER_POINTS1)) : 0);
    lua_pushnumber(L, own ? int32_t(unit->GetPlayerField(PLAYER_CHARACTER_POINTS2)) : 0);
    return 2;
}

int Script_GetMoney(lua_State* L) {
    CGUnit_C* player = ActivePlayerUnit();
    // Kept unsigned, so an amount above 2147483647 does not turn negative.
    return Number(L, player != nullptr ? player->GetPlayerField(PLAYER_FIELD_COINAGE) : 0u);
}

int Script_HasFullControl(lua_State* L) {
    CGUnit_C* player = ActivePlayerUnit();
    // Every condition must hold: a player exists without the blocking unit flag, possesses no
    // other unit, is alive, and the interface's own control state is set.
    bool full = player != nullptr && (player->GetUnitFlags() & 0x00100000) == 0 &&
                static_cast<CGPlayer_C*>(player)->GetPossessedUnit() == nullptr &&
                int32_t(player->GetUnitField(UNIT_FIELD_HEALTH)) > 0 && State().m_hasControl != 0;
    return FrameScript_PushFlag(L, full);
}

int Script_GetComboPoints(lua_State* L) {
    CGUnit_C* player = ActivePlayerUnit();
    if (player == nullptr) {
        return Number(L, 0);
    }
    uint32_t klass = Byte(player->GetUnitField(UNIT_FIELD_BYTES_0), 1);
    // Only these two class ids have combo points; other classes answer 0 without a look at the
    // fields.
    if (klass != 4 && klass != 11) {
        return Number(L, 0);
    }
    // The GUID is stored in two consecutive words, low word first. The points count only while
    // that unit is the current target, so choosing another one makes the row answer 0.
    uint64_t comboTarget = uint64_t(player->GetPlayerField(PLAYER__FIELD_COMBO_TARGET)) |
                           uint64_t(player->GetPlayerField(PLAYER__FIELD_COMBO_TARGET + 1)) << 32;
    bool onTarget = comboTarget == State().m_lockedTarget;
    return Number(L, onTarget ? Byte(player->GetPlayerField(PLAYER_FIELD_BYTES), 0) : 0);
}

int Script_IsInGuild(lua_State* L) {
    CGUnit_C* player = ActivePlayerUnit();
    return FrameScript_PushFlag(L, player != nullptr && player->GetPlayerField(PLAYER_GUILDID) != 0);
}

int Script_IsGuildLeader(lua_State* L) {
    CGUnit_C* player = ActivePlayerUnit();
    // The guild id is tested as well, because a rank field of 0 alone could also belong to a
    // player without a guild.
    return FrameScript_PushFlag(L, player != nullptr && player->GetPlayerField(PLAYER_GUILDID) != 0 &&
                      player->GetPlayerField(PLAYER_GUILDRANK) == 0);
}

int Script_IsResting(lua_State* L) {
    CGUnit_C* player = ActivePlayerUnit();
    // The same low byte of PLAYER_BYTES_2 holds the leader bit 0x1 and the ghost bit 0x10 read in
    // earlier rows.
    return FrameScript_PushFlag(L, player != nullptr && (Byte(player->GetPlayerField(PLAYER_BYTES_2), 0) & 0x20) != 0);
}

int Chance(lua_State* L, uint32_t field) {
    CGUnit_C* player = ActivePlayerUnit();
    // The chance is stored as float bits, so it must go through FloatOf. It is passed on unscaled,
    // and is 0 when there is no player.
    return Number(L, player != nullptr ? FloatOf(player->GetPlayerField(field)) : 0.0f);
}

int Script_GetDodgeChance(lua_State* L) { return Chance(L, PLAYER_DODGE_PERCENTAGE); }

int Script_GetBlockChance(lua_State* L) { return Chance(L, PLAYER_BLOCK_PERCENTAGE); }

int Script_GetParryChance(lua_State* L) { return Chance(L, PLAYER_PARRY_PERCENTAGE); }

// --- combat values --------------------------------------------------------------

// The index argument of a row that takes one: the number truncated toward
// zero, or the usage error.
int32_t IndexArg(lua_State* L, const char* usage) {
    // lua_isnumber also accepts a string that reads as a number, so "3" works as an index.
    if (!lua_isstring(L, 1) || !lua_isnumber(L, 2)) {
        luaL_error(L, "%s", usage);
    }
    int64_t index = -1;
    // A number that cannot be converted becomes -1. That lies outside the range of both callers,
    // so it ends in their invalid index error.
    return FrameScript_ToInteger(lua_tonumber(L, 2), -1000000000, 1000000000, &index) ? int32_t(index) : -1;
}

constexpr int32_t kDamageClasses = 7;
constexpr int32_t kStats = 5;

// Pushes base, effective, total and the positive and negative modifiers. Only the active player
// has the modifiers; with a total of 150, +60 and -10, the base is 150 - 60 + 10 = 100. For other
// units the base equals the total, and without a unit all five values are 0.
int Resistance(lua_State* L, CGUnit_C* unit, int32_t index) {
    int32_t base = 0, effective = 0, total = 0, positive = 0, negative = 0;
    if (unit != nullptr) {
        // The index is added straight to the field number, so callers must keep it within 0 to 6;
        // a larger one would read an unrelated field.
        total = int32_t(unit->GetUnitField(UNIT_FIELD_RESISTANCES + index));
        // A total below 0 is shown as 0 here, while the total itself is still returned with its
        // sign.
        effective = std::max(total, 0);
        base = total;
        if (IsActivePlayer(unit)) {
            positive = int32_t(unit->GetPlayerField(PLAYER_FIELD_RESISTANCEBUFFMODSPOSITIVE + index));
            negative = int32_t(unit->GetPlayerField(PLAYER_FIELD_RESISTANCEBUFFMODSNEGATIVE + index));
            base = total - positive - negative;
        }
    }
    for (int32_t value : {base, effective, total, positive, negative}) {
        lua_pushnumber(L, value);
    }
    return 5;
}

int Script_UnitResistance(lua_State* L) {
    int32_t index = IndexArg(L, "Usage: UnitResistance(\"unit\", resistanceIndex)");
    // Resistance indexes start at 0, unlike the stat indexes of UnitStat, which start at 1. The
    // error does not return, so the call below gets a valid index.
    if (index < 0 || index >= kDamageClasses) {
        luaL_error(L, "Invalid resistance index in UnitResistance");
    }
    return Resistance(L, Script_GetUnitFromName(lua_tostring(L, 1)), index);
}

int Script_UnitArmor(lua_State* L) {
    CGUnit_C* unit = Script_GetUnitFromName(Token(L, 1, "Usage: UnitArmor(\"unit\")"));
    int32_t index = int32_t(GetPhysicalDamageClassID());
    // Armour is the resistance of the physical damage class. An id outside the table falls back to
    // 0 instead of raising an error, since the script did not supply it.
    return Resistance(L, unit, index >= 0 && index < kDamageClasses ? index : 0);
}

int Script_UnitStat(lua_State* L) {
    int32_t index = IndexArg(L, "Usage: UnitStat(\"unit\", statIndex)");
    if (index < 1 || index > kStats) {
        luaL_error(L, "Invalid stat index in UnitStat");
    }
    CGUnit_C* unit = Script_GetUnitFromName(lua_tostring(L, 1));
    int32_t stat = 0, positive = 0, negative = 0;
    if (unit != nullptr) {
        // Scripts count stats from 1 and the fields from 0, so index 1 reads UNIT_FIELD_STAT0
        // itself.
        stat = int32_t(unit->GetUnitField(UNIT_FIELD_STAT0 + index - 1));
        if (IsActivePlayer(unit)) {
            positive = int32_t(unit->GetPlayerField(PLAYER_FIELD_POSSTAT0 + index - 1));
            negative = int32_t(unit->GetPlayerField(PLAYER_FIELD_NEGSTAT0 + index - 1));
        }
    }
    // The order is what scripts receive: the stat with its sign, the stat raised to at least 0,
    // then the two modifiers, which are 0 for anyone but the active player.
    for (int32_t value : {stat, std::max(stat, 0), positive, negative}) {
        lua_pushnumber(L, value);
    }
    return 4;
}

// A hand's skill and modifier; a player's never sum below 0.
void PushSkill(lua_State* L, const CGUnit_C* unit, int32_t hand, bool defense) {
    int32_t skill = 0, modifier = 0;
    if (unit != nullptr && unit->IsA(TYPE_PLAYER)) {
        const auto* player = static_cast<const CGPlayer_C*>(unit);
        // The hand matters only for attack skill; the defence row passes 0 and it is not used.
        if (defense) {
            player->GetDefenseSkillRank(&skill, &modifier);
        } else {
            player->GetAttackSkillRank(uint32_t(hand), &skill, &modifier);
        }
    } else if (unit != nullptr) {
        // Other units have no skill ranks here, so the value comes from the level: level 60 gives
        // 300 with a modifier of 0.
        skill = 5 * int32_t(unit->GetUnitField(UNIT_FIELD_LEVEL));
    }
    // Changes only the modifier, so the skill itself is still reported as it is. A skill of 5 with
    // a modifier of -8 is pushed as 5 and -5, which adds up to 0.
    if ((defense || (unit != nullptr && unit->IsA(TYPE_PLAYER))) && skill + modifier < 0) {
        modifier = -skill;
    }
    lua_pushnumber(L, skill);
    lua_pushnumber(L, modifier);
}

int Script_UnitAttackBothHands(lua_State* L) {
    CGUnit_C* unit = Script_GetUnitFromName(Token(L, 1, "Usage: UnitAttackBothHands(\"unit\")"));
    // Each call pushes a skill and a modifier, so the result is hand 0's pair followed by hand 1's
    // pair.
    PushSkill(L, unit, 0, false);
    PushSkill(L, unit, 1, false);
    return 4;
}

int Script_UnitDefense(lua_State* L) {
    CGUnit_C* unit = Script_GetUnitFromName(Token(L, 1, "Usage: UnitDefense(\"unit\")"));
    PushSkill(L, unit, 0, true);
    return 2;
}

int Script_UnitDamage(lua_State* L) {
    CGUnit_C* unit = Script_GetUnitFromName(Token(L, 1, "Usage: UnitDamage(\"unit\")"));
    if (unit == nullptr) {
        // Pushes a zero for each of the five results, so the count matches the normal path below.
        for (int i = 0; i < 5; ++i) {
            lua_pushnumber(L, 0);
        }
        return 5;
    }
    // Minimum and maximum damage are stored as float bits, unlike the two flat modifiers below,
    // which are plain signed integers.
    lua_pushnumber(L, FloatOf(unit->GetUnitField(UNIT_FIELD_MINDAMAGE)));
    lua_pushnumber(L, FloatOf(unit->GetUnitField(UNIT_FIELD_MAXDAMAGE)));
    bool own = IsActivePlayer(unit);
    bool player = unit->IsA(TYPE_PLAYER);
    lua_pushnumber(L, own ? int32_t(unit->GetPlayerField(PLAYER_FIELD_MOD_DAMAGE_DONE_POS)) : 0);
    lua_pushnumber(L, own ? int32_t(unit->GetPlayerField(PLAYER_FIELD_MOD_DAMAGE_DONE_NEG)) : 0);
    // The real multiplier is known only for the active player. Another player reads as 0 and any
    // other unit as 1, which means no change.
    lua_pushnumber(L, own ? FloatOf(unit->GetPlayerField(PLAYER_FIELD_MOD_DAMAGE_DONE_PCT)) : player ? 0.0f : 1.0f);
    return 5;
}

int Script_UnitAttackSpeed(lua_State* L) {
    CGUnit_C* unit = Script_GetUnitFromName(Token(L, 1, "Usage: UnitAttackSpeed(\"unit\")"));
    if (unit == nullptr) {
        lua_pushnumber(L, 0);
        lua_pushnil(L);
        return 2;
    }
    // Attack times are stored in milliseconds and returned in seconds: 2600 gives 2.6.
    lua_pushnumber(L, float(unit->GetUnitField(UNIT_FIELD_BASEATTACKTIME)) / 1000.0f);
    constexpr uint32_t kOffHandSlot = 16;
    bool weapon = false;
    if (unit->IsA(TYPE_PLAYER)) {
        // Each inventory slot holds a 64-bit GUID and so takes two words; slot 16 begins 32 words
        // after the first slot.
        uint32_t field = PLAYER_FIELD_INV_SLOT_HEAD + 2 * kOffHandSlot;
        uint64_t guid = uint64_t(unit->GetPlayerField(field)) | uint64_t(unit->GetPlayerField(field + 1)) << 32;
        CGObject_C* item = ObjectOf(guid);
        // The off hand counts only if the client holds the item there and its class is 2. A
        // shield, an empty slot or an item without an object gives nil as the second result.
        weapon = item != nullptr && item->IsA(TYPE_ITEM) && static_cast<CGItem_C*>(item)->GetClassID() == 2;
    }
    if (weapon) {
        // The word after the main hand's attack time holds the off hand's.
        lua_pushnumber(L, float(unit->GetUnitField(UNIT_FIELD_BASEATTACKTIME + 1)) / 1000.0f);
    } else {
        lua_pushnil(L);
    }
    return 2;
}

int Script_UnitAttackPower(lua_State* L) {
    CGUnit_C* unit = Script_GetUnitFromName(Token(L, 1, "Usage: UnitAttackPower(\"unit\")"));
    bool own = IsActivePlayer(unit);
    // Attack power itself is readable for any unit, while the two modifiers are 0 for anyone but
    // the active player.
    lua_pushnumber(L, unit != nullptr ? int32_t(unit->GetUnitField(UNIT_FIELD_ATTACKPOWER)) : 0);
    lua_pushnumber(L, own ? int32_t(unit->GetPlayerField(PLAYER_FIELD_ATTACKPOWERMODPOS)) : 0);
    lua_pushnumber(L, own ? int32_t(unit->GetPlayerField(PLAYER_FIELD_ATTACKPOWERMODNEG)) : 0);
    return 3;
}

// --- auras ----------------------------------------------------------------------

constexpr uint32_t kBuffSlots = 32;
// The debuff slots follow the buff slots in the same array of aura fields, so they are slots 32 to
// 39.
constexpr uint32_t kDebuffSlots = 8;

// The icon of the index-th shown aura among the slots from first on.
int Aura(lua_State* L, const char* usage, uint32_t first, uint32_t slots, bool buff) {
    if (!lua_isstring(L, 1) || !lua_isnumber(L, 2)) {
        luaL_error(L, "%s", usage);
    }
    CGUnit_C* unit = Script_GetUnitFromName(lua_tostring(L, 1));
    uint32_t index = 0;
    // An index outside the slot range is answered with nil rather than an error, so a script can
    // count upwards until nothing comes back.
    if (!FrameScript_ToIndex(lua_tonumber(L, 2), slots, &index) || unit == nullptr) {
        return Nils(L, 1);
    }
    // Scripts count auras from 1, while shown below starts at 0.
    --index;
    // Buffs are shown only on units the player can assist, unless the unit carries this flag.
    // Debuffs skip the test and are shown on any unit.
    if (buff && (unit->GetUnitFlags() & 0x08000000) == 0) {
        CGUnit_C* player = ActivePlayerUnit();
        if (player == nullptr || !player->CanAssist(unit)) {
            return Nils(L, 1);
        }
    }
    uint32_t shown = 0;
    for (uint32_t slot = first; slot < first + slots; ++slot) {
        int32_t spellId = int32_t(unit->GetUnitField(UNIT_FIELD_AURA + slot));
        // Each slot has 4 flag bits, eight slots to a word. Slot 35 is in word 35 / 8 = 4, shifted
        // by 4 * (35 % 8) = 12 bits.
        uint32_t flags = (unit->GetUnitField(UNIT_FIELD_AURAFLAGS + slot / 8) >> (4 * (slot % 8))) & 0xF;
        const SpellRec* spell = spellId > 0 ? g_spellDB.GetRecord(spellId) : nullptr;
        // Empty slots, unknown spells and auras that must stay hidden are passed over without
        // being counted, so the indexes scripts use have no gaps.
        if (spell == nullptr || (flags & 0xE) == 0 || (spell->m_Attributes & 0x80) != 0 ||
            (spell->m_AttributesEx & 0x10000000) != 0) {
            continue;
        }
        // Counts only shown auras. If slots 0 and 2 are shown and slot 1 is not, script index 2
        // finds slot 2.
        if (shown++ == index) {
            const SpellIconRec* icon = g_spellIconDB.GetRecord(spell->m_SpellIconID);
            // A missing icon ends the search with nil. Moving on to the next aura would return a
            // picture that belongs to another index.
            if (icon == nullptr || icon->m_TextureFilename == nullptr) {
                return Nils(L, 1);
            }
            lua_pushstring(L, icon->m_TextureFilename);
            return 1;
        }
    }
    // Fewer auras are shown than the index asks for.
    return Nils(L, 1);
}

int Script_UnitBuff(lua_State* L) { return Aura(L, "Usage: UnitBuff(\"unit\", index)", 0, kBuffSlots, true); }

int Script_UnitDebuff(lua_State* L) {
    return Aura(L, "Usage: UnitDebuff(\"unit\", index)", kBuffSlots, kDebuffSlots, false);
}

}  // namespace

namespace gameui {
// Pairs the name scripts call with the function that answers it. A new row function must be added
// here to be offered under its name.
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
    {"UnitInParty", Script_UnitInParty},
    {"UnitIsPartyLeader", Script_UnitIsPartyLeader},
    {"UnitIsPVP", Script_UnitIsPVP},
    {"UnitFactionGroup", Script_UnitFactionGroup},
    {"UnitIsTrivial", Script_UnitIsTrivial},
    {"UnitCreatureType", Script_UnitCreatureType},
    {"UnitCreatureFamily", Script_UnitCreatureFamily},
    {"UnitIsGhost", Script_UnitIsGhost},
    {"UnitIsDeadOrGhost", Script_UnitIsDeadOrGhost},
    {"UnitIsConnected", Script_UnitIsConnected},
    {"UnitXP", Script_UnitXP},
    {"UnitXPMax", Script_UnitXPMax},
    {"UnitCharacterPoints", Script_UnitCharacterPoints},
    {"GetMoney", Script_GetMoney},
    {"HasFullControl", Script_HasFullControl},
    {"GetComboPoints", Script_GetComboPoints},
    {"IsInGuild", Script_IsInGuild},
    {"IsGuildLeader", Script_IsGuildLeader},
    {"IsResting", Script_IsResting},
    {"GetDodgeChance", Script_GetDodgeChance},
    {"GetBlockChance", Script_GetBlockChance},
    {"GetParryChance", Script_GetParryChance},
    {"UnitResistance", Script_UnitResistance},
    {"UnitArmor", Script_UnitArmor},
    {"UnitStat", Script_UnitStat},
    {"UnitAttackBothHands", Script_UnitAttackBothHands},
    {"UnitDefense", Script_UnitDefense},
    {"UnitDamage", Script_UnitDamage},
    {"UnitAttackSpeed", Script_UnitAttackSpeed},
    {"UnitAttackPower", Script_UnitAttackPower},
    {"UnitBuff", Script_UnitBuff},
    {"UnitDebuff", Script_UnitDebuff},
};
// Worked out from the table itself, so it follows when rows are added or removed.
extern const uint32_t kUnitScriptFunctionCount = sizeof kUnitScriptFunctions / sizeof kUnitScriptFunctions[0];
}  // namespace gameui
