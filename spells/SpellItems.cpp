// What a cast needs in the bags (tools and reagents) and on the body (the
// required item, with its ammunition); reported through the failure report
// when asked.

#include "dbcache/DBCache.h"
#include "spells/SpellsInternal.h"

using namespace spellsinternal;

namespace {

// Answers whether the player has what a spell asks for, stopping at the first lack. The check then
// returns false and sends a failure report just when the caller wants one, so it can also serve as
// a quiet test. One function looks at tools and reagents in the inventory, the other at the worn
// item and, for some weapons, at ammunition.
constexpr int32_t kWeaponClass = 2;
constexpr int32_t kSlotMainHand = 15;
constexpr int32_t kSlotRanged = 17;

void Report(bool report, const SpellRec* spell, uint8_t reason, int32_t a, int32_t b) {
    if (report) {
        Spell_C_SpellFailed(spell->m_ID, reason, a, b);
    }
}

}  // namespace

// Tools before reagents; the first thing missing is the one reported.
bool Spell_C_HaveSpellTokens(CGPlayer_C* player, const SpellRec* spell, bool report) {
    const CGBag_C& bag = player->m_inventory;
    for (int32_t tool : spell->m_Totem) {
        if (tool != 0 && bag.FindItemOfType(tool, 0) == nullptr) {
            Report(report, spell, SPELL_FAILED_TOTEMS, tool, -1);
            return false;
        }
    }
    for (uint32_t i = 0; i < 8; ++i) {
        const int32_t reagent = spell->m_Reagent[i];
        // A zero reagent marks an unused slot. Tools need just one present, reagents the full
        // count.
        if (reagent != 0 && bag.GetItemTypeCount(reagent, 0) < spell->m_ReagentCount[i]) {
            Report(report, spell, SPELL_FAILED_REAGENTS, reagent, -1);
            return false;
        }
    }
    return true;
}

bool Spell_C_HaveEquippedSpellItems(CGPlayer_C* player, const SpellRec* spell, bool report) {
    // Any one of these lifts the requirement, so the worn items are not searched.
    if ((spell->m_Targets & 0x10u) || spell->m_EquippedItemClass < 0 || spell->m_EquippedItemSubclassMask == 0) {
        return true;
    }
    uint64_t guid = 0;
    int32_t slot = 0;
    CGItem_C* item = player->m_inventory.FindItemOfClass(spell->m_EquippedItemClass,
                                                         int32_t(spell->m_EquippedItemSubclassMask), guid, slot, 1);
    // A weapon worn elsewhere than in the main hand or ranged slot does not satisfy the spell.
    if (item == nullptr ||
        (spell->m_EquippedItemClass == kWeaponClass && slot != kSlotMainHand && slot != kSlotRanged)) {
        Report(report, spell, SPELL_FAILED_EQUIPPED_ITEM_CLASS, spell->m_EquippedItemClass,
               int32_t(spell->m_EquippedItemSubclassMask));
        return false;
    }
    for (int32_t row = 0; row < g_itemSubClassDB.GetNumRecords(); ++row) {
        const ItemSubClassRec* rec = g_itemSubClassDB.GetRecordByIndex(row);
        if (rec != nullptr && rec->m_classID == item->GetClassID() && rec->m_subClassID == item->GetSubtypeID()) {
            // Flag 0x10 on the item's subclass ends the check before ammunition is considered.
            if (rec->m_Flags & 0x10u) {
                return true;
            }
            break;
        }
    }
    const ItemStats_C* stats = g_itemDBCache.GetRecord(item->GetEntryID());
    // A record not in the cache counts as type zero, which passes without ammunition.
    const int32_t ammoType = stats != nullptr ? stats->m_ammoType : 0;
    if (ammoType == 0) {
        return true;
    }
    // The ammunition field is read for the active player alone; another player gets zero and so
    // fails below when the weapon takes ammunition.
    const int32_t ammoId =
        player->GetGUID() == ClntObjMgrGetActivePlayer() ? int32_t(player->GetPlayerField(PLAYER_AMMO_ID)) : 0;
    FINDAMMOPARAM param;
    param.subclass = ammoType;
    param.itemId = ammoId;
    if (ammoId == 0 || player->m_inventory.FindItem(FindAmmoCallback, &param, 0) == nullptr) {
        Report(report, spell, SPELL_FAILED_NEED_AMMO, ammoType, -1);
        return false;
    }
    return true;
}
