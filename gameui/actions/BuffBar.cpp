// The buff bar: the player's auras as a compact list of up to 56 entries
// that keeps each aura at its place while it lasts, with the time left
// the server reported and whether the player may cancel it. A field
// handler on the player's aura fields rebuilds the list.

#include <lua.hpp>

#include "db/ClientDB.h"
#include "gameui/GameUIInternal.h"
#include "gameui/actions/ActionsInternal.h"
#include "objects/Objects.h"
#include "spells/Spells.h"
#include "ui/FrameScript.h"

using namespace gameui;
using namespace actions;

namespace {

// Aura slots 0 to 31 count as helpful, 32 to 39 as harmful and 40 to 55 as passive. The class
// comes from the slot number alone, not from the spell.
constexpr uint32_t kHelpfulSlots = 32;
constexpr uint32_t kHarmfulEnd = 40;
constexpr uint32_t kByteSlots = 40;  // the level and application fields hold 40 bytes
constexpr int32_t kEffectNoDuration = 35;
constexpr uint32_t kFilterWordChars = 32;

struct BUFFSTATE {
    // Packed from the front: an entry with spell 0 is free, and no used entry follows it. Listed
    // and both passes of UpdateBuffs stop at the first free entry and rely on this.
    CGBuffDesc m_buffs[NUM_BUFF_ENTRIES];
    // Indexed by aura slot, unlike m_buffs, which is indexed by place in the list; an entry's
    // m_auraIndex leads from one to the other.
    uint32_t m_durations[NUM_BUFF_ENTRIES] = {};  // expiry times on the interface's clock
    // Whether an expiry was ever stored for the aura slot. The clock wraps, so no time value could
    // stand for "none".
    bool reported[NUM_BUFF_ENTRIES] = {};
    uint64_t watched = 0;  // the player the field handler is on
};
BUFFSTATE s_bar;

// The handlers watch the spell ids and the flags (the words whose previous
// values the objects keep); a slot's presence is in its flags.
constexpr uint32_t kAuraFieldsOffset = 4 * UNIT_FIELD_AURA;
// The mirror handlers take bytes while the field numbers count 32-bit words, hence the factor 4.
constexpr uint32_t kAuraFieldsLength = 4 * (UNIT_FIELD_AURALEVELS - UNIT_FIELD_AURA);
constexpr uint32_t kAuraFlagsOffset = 4 * UNIT_FIELD_AURAFLAGS;
constexpr uint32_t kAuraFlagsLength = 4 * (UNIT_FIELD_AURASTATE - UNIT_FIELD_AURAFLAGS);

// Reads one byte of a field packed four to a word, lowest first: byte 6 is in word field + 1,
// shifted down by 16.
uint8_t FieldByteOf(const CGUnit_C* unit, uint32_t field, uint32_t byte) {
    return uint8_t(unit->GetUnitField(field + byte / 4) >> (8 * (byte % 4)));
}

/// Present while one of flag bits 1 to 3 is set.
bool Present(const CGUnit_C* unit, uint32_t slot) { return (AuraFlags(unit, slot) & 0xEu) != 0; }

// A negative slot would come out as helpful, so callers must rule out free entries first.
uint32_t ClassOf(int32_t slot) {
    if (slot < int32_t(kHelpfulSlots)) {
        return BUFFFILTER_HELPFUL;
    }
    return slot < int32_t(kHarmfulEnd) ? BUFFFILTER_HARMFUL : BUFFFILTER_PASSIVE;
}

// Matches by spell id, so a spell that sits in two aura slots gets one entry.
bool Listed(int32_t spell) {
    for (const CGBuffDesc& entry : s_bar.m_buffs) {
        if (entry.m_spellID == 0) {
            return false;
        }
        if (entry.m_spellID == spell) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Reads everything anew from the player's fields. A negative slot or no active player makes the
// entry free (index -1, spell 0); the remaining members then keep their former values, so test the
// index or the spell before reading them.
void CGBuffDesc::SetAuraIndex(int32_t slot) {
    m_auraIndex = slot;
    CGUnit_C* player = ActivePlayerUnit();
    if (slot < 0 || slot >= int32_t(NUM_BUFF_ENTRIES) || player == nullptr) {
        m_auraIndex = slot < 0 || player == nullptr ? -1 : m_auraIndex;
        m_spellID = 0;
        return;
    }
    const uint32_t s = uint32_t(slot);
    m_spellID = int32_t(player->GetUnitField(UNIT_FIELD_AURA + s));
    m_level = s < kByteSlots ? FieldByteOf(player, UNIT_FIELD_AURALEVELS, s) : 0;
    // The field holds one less than the count: a byte of 4 means 5 applications. Slots from 40 up
    // have no byte and give 1.
    m_applications = uint8_t((s < kByteSlots ? FieldByteOf(player, UNIT_FIELD_AURAAPPLICATIONS, s) : 0) + 1);
    m_auraFlags = AuraFlags(player, s);
    const SpellRec* rec = SpellOf(m_spellID);
    if (rec == nullptr) {
        return;
    }
    const SpellDurationRec* duration = g_spellDurationDB.GetRecord(rec->m_DurationIndex);
    // No duration record or a negative duration means the aura lasts until cancelled; 0 or 30000
    // leaves the mark at 0.
    m_untilCancelled = duration == nullptr || duration->m_Duration < 0 ? 1 : 0;
    // An aura the player can't cancel is also marked when one of its effects is of this kind,
    // whatever its duration record says.
    if ((m_auraFlags & 1) == 0) {
        for (int32_t effect : rec->m_Effect) {
            if (effect == kEffectNoDuration) {
                m_untilCancelled = 1;
            }
        }
    }
}

void CGBuffBar::InitializeGame() {
    for (CGBuffDesc& entry : s_bar.m_buffs) {
        entry = CGBuffDesc();
        entry.SetAuraIndex(-1);
    }
    for (uint32_t i = 0; i < NUM_BUFF_ENTRIES; ++i) {
        s_bar.m_durations[i] = 0;
        s_bar.reported[i] = false;
    }
    // A game that ended without leaving the world took its objects along.
    s_bar.watched = 0;
}

// Only forgets the player. LeaveWorld takes the handlers off while watched is set, so it has to
// run before this.
void CGBuffBar::ShutdownGame() { s_bar.watched = 0; }

// May be called again for the same player: the handlers are set once per guid, and a change of
// player takes the former ones off first.
void CGBuffBar::EnterWorld() {
    const uint64_t guid = ClntObjMgrGetActivePlayer();
    if (s_bar.watched != guid) {
        LeaveWorld();
        if (guid != 0 && ActivePlayerUnit() != nullptr) {
            ClntObjMgrSetObjMirrorHandler(guid, ID_UNIT, kAuraFieldsOffset, kAuraFieldsLength, AuraUpdateHandler,
                                          nullptr, HANDLER_PRIORITY_LOW);
            ClntObjMgrSetObjMirrorHandler(guid, ID_UNIT, kAuraFlagsOffset, kAuraFlagsLength, AuraUpdateHandler, nullptr,
                                          HANDLER_PRIORITY_LOW);
            s_bar.watched = guid;
        }
    }
    // Fills the list at once instead of waiting for the first field change.
    UpdateBuffs();
}

void CGBuffBar::LeaveWorld() {
    if (s_bar.watched != 0) {
        // Offset, handler and parameter repeat those given in EnterWorld; change them in both
        // places.
        ClntObjMgrUnsetObjMirrorHandler(s_bar.watched, ID_UNIT, kAuraFieldsOffset, AuraUpdateHandler, nullptr);
        ClntObjMgrUnsetObjMirrorHandler(s_bar.watched, ID_UNIT, kAuraFlagsOffset, AuraUpdateHandler, nullptr);
        s_bar.watched = 0;
    }
}

// Serves both field ranges and ignores which words changed, since UpdateBuffs reads all slots
// again.
int CGBuffBar::AuraUpdateHandler(uint64_t, uint32_t, uint32_t, const void*, void*) {
    UpdateBuffs();
    return 1;
}

/// Keeps the entries whose spell is still on the player (refilled from
/// its first slot), closes the gaps, then adds the new auras at the end.
void CGBuffBar::UpdateBuffs() {
    CGUnit_C* player = ActivePlayerUnit();
    if (player == nullptr) {
        return;
    }
    uint32_t i = 0;
    while (i < NUM_BUFF_ENTRIES && s_bar.m_buffs[i].m_spellID != 0) {
        const int32_t spell = s_bar.m_buffs[i].m_spellID;
        int32_t found = -1;
        for (uint32_t slot = 0; slot < kAuraSlots && found < 0; ++slot) {
            if (Present(player, slot) && int32_t(player->GetUnitField(UNIT_FIELD_AURA + slot)) == spell) {
                found = int32_t(slot);
            }
        }
        if (found >= 0) {
            s_bar.m_buffs[i].SetAuraIndex(found);
            ++i;
            continue;
        }
        // With A, B, C listed and B gone, C moves to place 1. i stays at 1, so C is tested next.
        for (uint32_t j = i; j + 1 < NUM_BUFF_ENTRIES; ++j) {
            s_bar.m_buffs[j] = s_bar.m_buffs[j + 1];
        }
        // Without this a full list would never end the loop: at i = 55 nothing is shifted, and the
        // same lost spell would be tested forever.
        s_bar.m_buffs[NUM_BUFF_ENTRIES - 1] = CGBuffDesc();
    }
    for (uint32_t slot = 0; slot < kAuraSlots; ++slot) {
        const int32_t spell = int32_t(player->GetUnitField(UNIT_FIELD_AURA + slot));
        // A spell id alone is not enough: a slot whose flags are 0, or only the cancel bit, counts
        // as empty.
        if (spell == 0 || !Present(player, slot) || Listed(spell)) {
            continue;
        }
        const SpellRec* rec = SpellOf(spell);
        // Spells with either attribute stay out of the list; a spell without a record is still
        // listed.
        if (rec != nullptr && ((rec->m_Attributes & SPELLATTR_HIDDEN) || (rec->m_AttributesEx & 0x10000000u))) {
            continue;
        }
        // The first free entry is the end of the packed list, so kept auras don't move. There are
        // as many entries as aura slots, so one is free for each new spell.
        for (CGBuffDesc& entry : s_bar.m_buffs) {
            if (entry.m_spellID == 0) {
                entry.SetAuraIndex(int32_t(slot));
                break;
            }
        }
    }
    // Fires after each rebuild, even when the list came out the same.
    Signal(EVENT_PLAYER_AURAS_CHANGED);
}

void CGBuffBar::UpdateDuration(uint32_t auraSlot, uint32_t milliseconds) {
    if (auraSlot < NUM_BUFF_ENTRIES) {
        // The sum may wrap past 32 bits; GetBuffTimeLeftByIndex allows for that.
        s_bar.m_durations[auraSlot] = Now() + milliseconds;
        s_bar.reported[auraSlot] = true;
    }
}

// Points into the live list: after the next UpdateBuffs the same entry may hold another aura.
const CGBuffDesc* CGBuffBar::GetBuffByIndex(int32_t index) {
    return index >= 0 && index < int32_t(NUM_BUFF_ENTRIES) ? &s_bar.m_buffs[index] : nullptr;
}

/// The expiry time less now (compared across the clock's wrap), 0 once
/// passed or when the server never reported one.
uint32_t CGBuffBar::GetBuffTimeLeftByIndex(int32_t index) {
    const CGBuffDesc* entry = GetBuffByIndex(index);
    if (entry == nullptr || entry->m_auraIndex < 0 || entry->m_auraIndex >= int32_t(NUM_BUFF_ENTRIES)) {
        return 0;
    }
    const uint32_t slot = uint32_t(entry->m_auraIndex);
    if (!s_bar.reported[slot]) {
        return 0;
    }
    // With an expiry of 0x100 and a clock at 0xFFFFFF00 the difference is 0x200, so 512 ms are
    // left. A passed expiry turns negative and gives 0.
    const int32_t left = int32_t(s_bar.m_durations[slot] - Now());
    return left > 0 ? uint32_t(left) : 0;
}

// Finds the entry with n matches before it (n = 0 is the first). The filter needs at least one
// class bit: CANCELABLE alone matches nothing, and neither do both cancel bits together. index is
// written only on success.
const CGBuffDesc* CGBuffBar::GetBuffByFilter(uint32_t n, uint32_t filter, int32_t* index) {
    uint32_t passed = 0;
    for (uint32_t i = 0; i < NUM_BUFF_ENTRIES; ++i) {
        const CGBuffDesc& entry = s_bar.m_buffs[i];
        if (entry.m_auraIndex < 0 || !(ClassOf(entry.m_auraIndex) & filter)) {
            continue;
        }
        if ((filter & BUFFFILTER_CANCELABLE) && !(entry.m_auraFlags & 1)) {
            continue;
        }
        if ((filter & BUFFFILTER_NOT_CANCELABLE) && (entry.m_auraFlags & 1)) {
            continue;
        }
        if (passed++ == n) {
            *index = int32_t(i);
            return &entry;
        }
    }
    return nullptr;
}

/// The words of the filter, split at blanks or "|"; unknown words count
/// for nothing.
uint32_t CGBuffBar::ParseFilter(const char* text) {
    static const struct {
        const char* word;
        uint32_t bit;
    } kWords[] = {{"HELPFUL", BUFFFILTER_HELPFUL},
                  {"HARMFUL", BUFFFILTER_HARMFUL},
                  {"PASSIVE", BUFFFILTER_PASSIVE},
                  {"CANCELABLE", BUFFFILTER_CANCELABLE},
                  {"NOT_CANCELABLE", BUFFFILTER_NOT_CANCELABLE}};
    // "helpful|cancelable" gives 0x1 | 0x10 = 0x11. Words are compared whole and without regard to
    // case, so NOT_CANCELABLE doesn't also set CANCELABLE. Null or empty text gives 0.
    uint32_t filter = 0;
    const char* cursor = text;
    char word[kFilterWordChars];
    while (cursor != nullptr && *cursor != 0) {
        QStrTokenize(&cursor, word, sizeof word, " |", nullptr);
        for (const auto& row : kWords) {
            if (word[0] != 0 && QStrCmpI(word, row.word) == 0) {
                filter |= row.bit;
            }
        }
    }
    return filter;
}

// ---- script functions ------------------------------------------------------

namespace {

/// A buff index of argument 1 (any number, the fraction cut off); false
/// for one outside the list.
bool BuffIndexArg(lua_State* L, const char* usage, int32_t* index) {
    // Tests the type itself, so a numeric string such as "3" raises the usage error too;
    // luaL_error does not return.
    if (lua_type(L, 1) != LUA_TNUMBER) {
        luaL_error(L, "%s", usage);
    }
    int64_t place = 0;
    if (!FrameScript_ToInteger(lua_tonumber(L, 1), 0, NUM_BUFF_ENTRIES - 1, &place)) {
        return false;
    }
    *index = int32_t(place);
    return true;
}

int Script_GetPlayerBuff(lua_State* L) {
    if (lua_type(L, 1) != LUA_TNUMBER) {
        luaL_error(L, "Usage: GetPlayerBuff(index [, \"filter\"])");
    }
    const double v = lua_tonumber(L, 1);
    // No filter means all three classes, but a filter without a known class word matches nothing.
    const uint32_t filter = lua_isstring(L, 2) ? CGBuffBar::ParseFilter(lua_tostring(L, 2))
                                               : BUFFFILTER_HELPFUL | BUFFFILTER_HARMFUL | BUFFFILTER_PASSIVE;
    int32_t index = -1;
    const CGBuffDesc* entry = nullptr;
    if (int64_t place = 0; FrameScript_ToInteger(v, 0, NUM_BUFF_ENTRIES - 1, &place)) {
        entry = CGBuffBar::GetBuffByFilter(uint32_t(place), filter, &index);
    }
    // Gives the place in the whole list, not the rank within the filter; this is the index the
    // other buff functions take. It can shift when a rebuild closes a gap.
    lua_pushnumber(L, entry != nullptr ? index : -1);
    lua_pushnumber(L, entry != nullptr ? entry->m_untilCancelled : 0);
    return 2;
}

int Script_GetPlayerBuffTexture(lua_State* L) {
    int32_t index = 0;
    const char* icon = nullptr;
    if (BuffIndexArg(L, "Usage: GetPlayerBuffTexture(buffIndex)", &index)) {
        // The index was checked, so the entry is not null. A free entry has spell 0, which has no
        // icon and ends as nil.
        icon = ActionsSpellIcon(CGBuffBar::GetBuffByIndex(index)->m_spellID, false);
    }
    if (icon != nullptr && icon[0] != 0) {
        lua_pushstring(L, icon);
    } else {
        lua_pushnil(L);
    }
    return 1;
}

int Script_GetPlayerBuffTimeLeft(lua_State* L) {
    int32_t index = 0;
    const uint32_t left = BuffIndexArg(L, "Usage: GetPlayerBuffTimeLeft(buffIndex)", &index)
                              ? CGBuffBar::GetBuffTimeLeftByIndex(index)
                              : 0;
    // Scripts get seconds: 1500 ms becomes 1.5.
    lua_pushnumber(L, double(left) / 1000.0);
    return 1;
}

/// Only a helpful aura the player may cancel.
int Script_CancelPlayerBuff(lua_State* L) {
    int32_t index = 0;
    if (!BuffIndexArg(L, "Usage: CancelPlayerBuff(buffIndex)", &index)) {
        return 0;
    }
    const CGBuffDesc* entry = CGBuffBar::GetBuffByIndex(index);
    // The lower bound leaves out free entries, whose index is -1; the flag bit is the one the
    // CANCELABLE filter tests.
    if (entry->m_auraIndex >= 0 && entry->m_auraIndex < int32_t(kHelpfulSlots) && (entry->m_auraFlags & 1)) {
        Spell_C_CancelAura(entry->m_spellID);
    }
    return 0;
}

// Registering and unregistering both use this table, so a function added here is also removed
// again.
const GAMEUISCRIPTFUNCTION kBuffBarFunctions[] = {
    {"GetPlayerBuff", Script_GetPlayerBuff},
    {"GetPlayerBuffTexture", Script_GetPlayerBuffTexture},
    {"GetPlayerBuffTimeLeft", Script_GetPlayerBuffTimeLeft},
    {"CancelPlayerBuff", Script_CancelPlayerBuff},
};

}  // namespace

void BuffBarRegisterScriptFunctions() {
    FrameScript_RegisterFunctions(kBuffBarFunctions);
}

void BuffBarUnregisterScriptFunctions() {
    FrameScript_UnregisterFunctions(kBuffBarFunctions);
}
