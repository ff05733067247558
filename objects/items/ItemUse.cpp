// Using an item: which action a use takes (a quest, a text, loot, a gift,
// a petition, an equipped item's spell, cancelling its aura), the bind
// confirmation, the slots an item fits and the right click.

#include "objects/items/Item_C.h"

#include "db/ClientDB.h"
#include "dbcache/DBCache.h"
#include "net/NetClient.h"
#include "objects/appearance/CharComponent.h"
#include "objects/items/Container_C.h"
#include "objects/GameUI.h"
#include "objects/ObjMgr.h"
#include "objects/player/Player_C.h"

namespace {

constexpr uint32_t kEventUseBindConfirm = 261;
constexpr uint32_t kNoError = 372;
constexpr uint32_t kErrCantEquipLevel = 1;
constexpr uint32_t kErrMustEquipItem = 145;
constexpr uint32_t kErrNoItemsWhileShapeshifted = 334;
constexpr uint32_t kErrCantUseDisarmed = 347;

constexpr int32_t kBindOnUse = 3;
constexpr uint32_t kUnitDisarmed = 0x00200000;
constexpr uint32_t kAuraSlots = 40;

// Record flags.
constexpr int32_t kItemOpensLikeLoot = 0x4, kItemWrapping = 0x200, kItemPetition = 0x2000;

uint64_t s_bindConfirmItem = 0;

CGPlayer_C* ActivePlayer() {
    const uint64_t guid = ClntObjMgrGetActivePlayer();
    CGObject_C* object = guid != 0 ? ClntObjMgrObjectPtr(guid, __FILE__, __LINE__) : nullptr;
    return object != nullptr && object->IsA(TYPE_PLAYER) ? static_cast<CGPlayer_C*>(object) : nullptr;
}

uint8_t EntryClass(const uint32_t* entry) { return entry != nullptr ? uint8_t(entry[0]) : 0; }

// Whether the player wears the use spell's aura with the cancellable flag.
bool HasCancellableAura(const CGPlayer_C* player, int32_t spell) {
    for (uint32_t i = 0; i < kAuraSlots; ++i) {
        if (int32_t(player->GetUnitField(UNIT_FIELD_AURA + i)) != spell) {
            continue;
        }
        const uint8_t flags = FieldByte(player->m_unit, UNIT_FIELD_AURAFLAGS + i / 8, (i / 2) % 4);
        const uint8_t nibble = (i % 2) == 0 ? (flags & 0x0F) : (flags >> 4);
        if (nibble & 0x1) {
            return true;
        }
    }
    return false;
}

}  // namespace

/// The first record spell that triggers on use.
int32_t CGItem_C::GetUseSpell() const {
    const ItemStats_C* stats = GetStats();
    if (stats == nullptr) {
        return 0;
    }
    for (uint32_t i = 0; i < NUM_ITEM_SPELLS; ++i) {
        if (stats->m_spellID[i] != 0 && stats->m_spellTrigger[i] == 0) {
            return stats->m_spellID[i];
        }
    }
    return 0;
}

bool CGItem_C::CanBeUsed() const {
    const ItemStats_C* stats = g_itemDBCache.GetRecord(GetEntryID(), ClntObjMgrGetActivePlayer(), nullptr, nullptr);
    return stats != nullptr && GetUseSpell() != 0;
}

/// Slot 0xFFFFFFFF takes ammunition, slots past the bags take anything; an
/// equipment or bag slot takes the item's inventory type (a type past the
/// table fits no slot).
bool CGItem_C::CanGoInSlot(uint32_t slot) const {
    if (slot == 0xFFFFFFFFu) {
        return GetStats() != nullptr && GetClassID() == 6;
    }
    if (slot >= uint32_t(INVSLOT_PACK_FIRST)) {
        return true;
    }
    const int32_t type = GetInventoryType();
    if (type < 0 || uint32_t(type) >= NUM_INVENTORY_TYPES) {
        return false;
    }
    return (g_ITEMTYPEARRAY[type] & (1u << slot)) != 0;
}

/// Uses the item: the result of the spell cast, or 0 when the use ended
/// another way (refused with its game error, handed to a panel or the
/// player, or waiting for the bind confirmation).
int CGItem_C::Use(int confirmed) {
    if (IsA(TYPE_CONTAINER) || IsLocked()) {
        return 0;
    }
    const ItemStats_C* stats = GetStats();
    CGPlayer_C* player = ActivePlayer();
    if (stats == nullptr || player == nullptr) {
        return 0;
    }
    if (stats->m_startQuest != 0) {
        CGPlayer_C::QueryQuest(GetGUID(), stats->m_startQuest);
        return 0;
    }
    uint32_t error = kNoError;
    if (!player->CanUseItem(stats, error)) {
        if (error == kErrCantEquipLevel) {
            GameUIDisplayError(error, "%d", stats->m_requiredLevel);
        } else if (error < kNoError) {
            GameUIDisplayError(error);
        }
        return 0;
    }
    if (stats->m_pageText != 0 || m_block[ITEM_FIELD_ITEM_TEXT_ID] != 0) {
        GameUISetItemText(GetGUID(), 0);
        return 0;
    }
    if (stats->m_flags & kItemOpensLikeLoot) {
        player->OpenLootItem(GetGUID());
        return 0;
    }
    if (stats->m_flags & kItemWrapping) {
        if (GetItemFlags() & ITEMFLAG_WRAPPED) {
            player->OpenWrappedItem(GetGUID());
        } else {
            player->StartGiftWrap(GetGUID());
        }
        return 0;
    }
    if (stats->m_flags & kItemPetition) {
        CGPlayer_C::RequestPetitionSignatures(GetGUID());
        return 0;
    }
    const int32_t spell = GetUseSpell();
    if (spell == 0) {
        return 0;
    }
    if (stats->m_inventoryType != 0) {
        if (GetContainedIn() != player->GetGUID()) {
            GameUIDisplayError(kErrMustEquipItem);
            return 0;
        }
        const int32_t slot = player->m_inventory.FindSlot(GetGUID());
        const bool disarmed = (player->GetUnitFlags() & kUnitDisarmed) != 0;
        const uint32_t* mainHand = player->GetVirtualItem(0, true);
        const uint32_t* offHand = player->GetVirtualItem(1, true);
        if (slot == INVSLOT_MAINHAND && disarmed && mainHand != nullptr && EntryClass(mainHand) == 2) {
            GameUIDisplayError(kErrCantUseDisarmed);
            return 0;
        }
        if (slot == INVSLOT_OFFHAND && disarmed && EntryClass(mainHand) != 2 && offHand != nullptr &&
            EntryClass(offHand) == 2) {
            GameUIDisplayError(kErrCantUseDisarmed);
            return 0;
        }
        if (slot >= INVSLOT_PACK_FIRST) {
            GameUIDisplayError(kErrMustEquipItem);
            return 0;
        }
    }
    if (player->IsShapeShifted()) {
        GameUIDisplayError(kErrNoItemsWhileShapeshifted);
        return 0;
    }
    const SpellRec* spellRec = g_spellDB.GetRecord(spell);
    if (spellRec != nullptr && spellRec->m_ActiveIconID != 0 && HasCancellableAura(player, spell)) {
        GameUICancelAura(spell);
        return 0;
    }
    if (stats->m_bonding == kBindOnUse && !IsBound() && !confirmed) {
        s_bindConfirmItem = GetGUID();
        GameUISignalEvent(kEventUseBindConfirm);
        return 0;
    }
    return GameUICastSpell(spell, GetGUID(), 0);
}

/// The player confirmed: the remembered item is used when it is still there.
void CGItem_C::ConfirmBindOnUse() {
    const uint64_t guid = s_bindConfirmItem;
    s_bindConfirmItem = 0;
    if (CGItem_C* item = ItemObjectPtr(guid)) {
        item->Use(1);
    }
}

uint64_t CGItem_C::PendingBindConfirm() { return s_bindConfirmItem; }

/// Asks the server to use the item (message 261), unless the player is dead.
void CGItem_C::OnRightClick() {
    CGPlayer_C* player = ActivePlayer();
    if (player == nullptr || player->IsDeadOrGhost()) {
        return;
    }
    CDataStoreCache<16> msg;
    msg.Put(CMSG_ITEM_RIGHT_CLICK).Put(GetGUID());
    msg.Finalize();
    ClientServices_Send(&msg);
}
