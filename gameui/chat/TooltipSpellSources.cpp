// What the spell tooltip's script methods read of the player: the spell
// book, the action bar, the buff bar, the talents and the craft window, taken
// from the player's own data (the login spell list, the action buttons the
// server sent, the player's aura fields, the talent tables against the
// known spells).

#include <algorithm>
#include <vector>

#include "db/ClientDB.h"
#include "gameui/chat/TooltipSpellInternal.h"
#include "objects/Objects.h"
#include "spells/Spells.h"

namespace {

// Answers lookups by index for spells, actions, buffs and talents, reading the player's data
// afresh on each call and keeping no state of its own. Buff and talent lookups start from
// ActiveUnit and return an empty result without a player. Action lookups go through ActionValue,
// whose top four bits tell a spell from an item. Talents are found by pairing the class's sorted
// tabs with the talent table.
constexpr uint32_t kAuraSlots = 56;
constexpr uint32_t kAuraByteSlots = 40;  // slots with a level and an application count
constexpr uint32_t kTalentRanks = 9;
constexpr int32_t kAttackEffect = 78;

// Null when there is no active GUID, when its object is not found, or when that object is not a
// player; callers test for this before reading fields.
CGUnit_C* ActiveUnit() {
    const uint64_t guid = ClntObjMgrGetActivePlayer();
    CGObject_C* object = guid != 0 ? OBJECT_PTR(guid) : nullptr;
    return object != nullptr && object->IsA(TYPE_PLAYER) ? static_cast<CGUnit_C*>(object) : nullptr;
}

// Four slots share one 32-bit field, lowest byte first: slot 6 is read from field + 1, bits 16 to
// 23.
uint32_t FieldByteOf(const CGUnit_C* unit, uint32_t field, uint32_t slot) {
    return (unit->GetUnitField(field + slot / 4) >> (8 * (slot % 4))) & 0xFFu;
}

/// The talent tabs of the player's class, in their order.
std::vector<const TalentTabRec*> Tabs(const CGUnit_C* player) {
    std::vector<const TalentTabRec*> tabs;
    const uint32_t cls = (player->GetUnitField(UNIT_FIELD_BYTES_0) >> 8) & 0xFFu;
    // Class 4 gives mask 8. A class outside 1 to 32 gives 0, which matches no tab and avoids an
    // invalid shift.
    const uint32_t bit = cls >= 1 && cls <= 32 ? 1u << (cls - 1) : 0;
    for (int32_t r = 0; r < g_talentTabDB.GetNumRecords(); ++r) {
        const TalentTabRec* tab = g_talentTabDB.GetRecordByIndex(r);
        if ((tab->m_ClassMask & bit) != 0) {
            tabs.push_back(tab);
        }
    }
    // Tabs with equal m_Column14 keep their table order, so a tab index means the same tab on each
    // call.
    std::stable_sort(tabs.begin(), tabs.end(),
                     [](const TalentTabRec* a, const TalentTabRec* b) { return a->m_Column14 < b->m_Column14; });
    return tabs;
}

}  // namespace

namespace spelltip {

int32_t BookSpell(uint32_t index, SPELLBOOK book) {
    if (book == SPELLBOOK_PET || ActiveUnit() == nullptr) {
        return 0;
    }
    uint32_t count = 0;
    const InitialSpellStruct* spells = CGPlayer_C::InitialSpells(&count);
    return index < count ? int32_t(spells[index].spell) : 0;
}

uint32_t ActionValue(uint32_t slot) { return CGPlayer_C::ActionButton(slot); }

bool IsAttackAction(uint32_t slot) {
    const uint32_t value = ActionValue(slot);
    // With the top four bits zero the whole value is the spell ID; an empty slot is ruled out
    // before the lookup.
    const SpellRec* spell = value != 0 && (value >> 28) == 0 ? g_spellDB.GetRecord(int32_t(value)) : nullptr;
    return spell != nullptr && spell->m_Effect[0] == kAttackEffect;
}

void ActionCooldown(uint32_t slot, uint32_t* start, uint32_t* duration, int* enable) {
    *start = *duration = 0;
    *enable = 0;
    const uint32_t value = ActionValue(slot);
    if ((value >> 28) == 8) {
        // The top four bits are exactly 8 here, so clearing the highest bit leaves the bare item
        // ID: 0x80000123 gives 0x123.
        Spell_C_GetItemCooldown(int32_t(value & 0x7FFFFFFFu), duration, start, enable);
    } else if (value != 0 && (value >> 28) == 0) {
        Spell_C_GetSpellCooldown(int32_t(value), 0, duration, start, enable);
    }
}

bool BuffByIndex(uint32_t index, BUFFENTRY* entry) {
    CGUnit_C* player = ActiveUnit();
    if (player == nullptr) {
        return false;
    }
    uint32_t seen = 0;
    for (uint32_t slot = 0; slot < kAuraSlots; ++slot) {
        const int32_t spell = int32_t(player->GetUnitField(UNIT_FIELD_AURA + slot));
        // The || skips seen++ for empty slots, so index counts auras present: with slots 0 and 3
        // filled, index 1 is slot 3.
        if (spell <= 0 || seen++ != index) {
            continue;
        }
        entry->spell = spell;
        // Each slot has four flag bits, eight slots to a field: slot 10 is in the second field,
        // shifted by 8.
        entry->effectMask = (player->GetUnitField(UNIT_FIELD_AURAFLAGS + slot / 8) >> (4 * (slot % 8))) & 0xFu;
        // From slot 40 on, casterLevel and count stay as the caller set them. The stored byte is
        // one below the count, so 0 means one application.
        if (slot < kAuraByteSlots) {
            entry->casterLevel = FieldByteOf(player, UNIT_FIELD_AURALEVELS, slot);
            entry->count = FieldByteOf(player, UNIT_FIELD_AURAAPPLICATIONS, slot) + 1;
        }
        return true;
    }
    return false;
}

const TalentRec* TalentAt(uint32_t tab, uint32_t index) {
    CGUnit_C* player = ActiveUnit();
    if (player == nullptr) {
        return nullptr;
    }
    const std::vector<const TalentTabRec*> tabs = Tabs(player);
    if (tab >= tabs.size()) {
        return nullptr;
    }
    uint32_t seen = 0;
    for (int32_t r = 0; r < g_talentDB.GetNumRecords(); ++r) {
        const TalentRec* talent = g_talentDB.GetRecordByIndex(r);
        // The index counts talents within this tab, in table order, because seen advances on a tab
        // match alone.
        if (talent->m_TabID == tabs[tab]->m_ID && seen++ == index) {
            return talent;
        }
    }
    return nullptr;
}

uint32_t TalentPointsSpent(int32_t tabId) {
    CGUnit_C* player = ActiveUnit();
    if (player == nullptr) {
        return 0;
    }
    uint32_t spent = 0;
    for (int32_t r = 0; r < g_talentDB.GetNumRecords(); ++r) {
        const TalentRec* talent = g_talentDB.GetRecordByIndex(r);
        if (talent->m_TabID != tabId) {
            continue;
        }
        // The search runs from the highest rank down and stops at the first known one: knowing
        // rank 3 adds 3, without adding ranks 1 and 2 again.
        for (uint32_t rank = kTalentRanks; rank >= 1; --rank) {
            if (talent->m_SpellRank[rank - 1] != 0 && player->IsSpellKnown(talent->m_SpellRank[rank - 1])) {
                spent += rank;
                break;
            }
        }
    }
    return spent;
}

int32_t CraftSpell(uint32_t) { return 0; }

}  // namespace spelltip
