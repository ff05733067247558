// The local player's inventory moves: equipping the cursor's item, swaps
// and placements, whether the player may use an item, the confirmation of
// items that bind when equipped, and the item times that arrive before
// their items.

#include "objects/items/Container_C.h"

#include <vector>

#include "dbcache/DBCache.h"
#include "net/NetClient.h"
#include "objects/GameUI.h"
#include "objects/ObjMgr.h"
#include "objects/player/Player_C.h"
#include "objects/player/PlayerServices.h"

namespace {

constexpr uint32_t kEventEquipBindConfirm = 259;
constexpr uint32_t kEventAutoEquipBindConfirm = 260;
// CanUseItem leaves this value in its error output when nothing refuses the item.
constexpr uint32_t kNoError = 372;
constexpr uint32_t kErrCantEquipLevel = 1, kErrCantEquipEver = 3, kErrProficiencyNeeded = 4, kErrItemNotFound = 17,
                   kErrCantUseItem = 144;
constexpr int32_t kBindOnEquip = 2;
constexpr int32_t kItemClassAmmo = 6;
// GetBagIndex gives this for the player's own slots and also for a container it can't find, so a
// caller that must tell the two apart has to compare the container's GUID.
constexpr uint8_t kNoBag = 255;
constexpr uint32_t kSkillEntries = 128;
// Item times may come for items that never arrive; at most this many wait.
constexpr size_t kMaxPendingExpirations = 512;

// Moves waiting for an item record or for the player's answer. An entry is free when its
// sourceContainer is 0; entries are freed in place and never shifted, because their indices are
// handed out with the confirmation events.
std::vector<ITEMSWAP> s_itemSwaps;
std::vector<ITEMEXPIRATION> s_pendingItemExpiration;

CGPlayer_C* ActivePlayer() {
    const uint64_t guid = ClntObjMgrGetActivePlayer();
    CGObject_C* object = guid != 0 ? ClntObjMgrObjectPtr(guid, __FILE__, __LINE__) : nullptr;
    // The type is checked before the cast, so callers get either a player or null.
    return object != nullptr && object->IsA(TYPE_PLAYER) ? static_cast<CGPlayer_C*>(object) : nullptr;
}

void SendBytes(uint32_t id, std::initializer_list<uint8_t> bytes) {
    CDataStoreCache<16> msg;
    msg.Put(id);
    for (uint8_t b : bytes) {
        msg.Put(b);
    }
    msg.Finalize();
    ClientServices_Send(&msg);
}

void SendAmmo(int32_t itemId) {
    CDataStoreCache<16> msg;
    msg.Put(uint32_t(CMSG_SET_AMMO)).Put(uint32_t(itemId));
    msg.Finalize();
    ClientServices_Send(&msg);
}

// The index of a free pending equip, appending one when none is free.
uint32_t FindEmptySwapIndex() {
    for (size_t i = 0; i < s_itemSwaps.size(); ++i) {
        if (s_itemSwaps[i].sourceContainer == 0) {
            return uint32_t(i);
        }
    }
    s_itemSwaps.emplace_back();
    return uint32_t(s_itemSwaps.size() - 1);
}

uint32_t StorePendingSwap(uint64_t source, int32_t sourceSlot, uint64_t destination, int32_t destinationSlot,
                          int32_t itemId) {
    const uint32_t index = FindEmptySwapIndex();
    // The reference is taken after FindEmptySwapIndex has done any growing of the vector, which
    // could otherwise leave it dangling.
    ITEMSWAP& e = s_itemSwaps[index];
    e.sourceContainer = source;
    e.sourceSlot = sourceSlot;
    e.destinationContainer = destination;
    e.destinationSlot = destinationSlot;
    e.itemId = itemId;
    return index;
}

// The item at a position: a slot of the container object's slot view.
CGItem_C* ItemAt(uint64_t container, int32_t slot) {
    CGObject_C* object = container != 0 ? ClntObjMgrObjectPtr(container, __FILE__, __LINE__) : nullptr;
    const CGBag_C* bag = ObjectBag(object);
    // A negative slot must be stopped before the cast; one past the end needs no test, since
    // GetItemGUID answers 0 for it.
    return bag != nullptr && slot >= 0 ? ItemObjectPtr(bag->GetItemGUID(uint32_t(slot))) : nullptr;
}

void AutoEquipStatsCallback(int32_t itemId, const uint64_t&, void*, bool success) {
    // Without a record, running the equip again would only ask for the same record once more.
    if (!success || g_itemDBCache.GetRecord(itemId, 0, nullptr, nullptr) == nullptr) {
        return;
    }
    uint64_t item = 0, container = 0;
    int32_t slot = 0, virtualId = 0;
    // The cursor may have changed while the record was on its way, so it is read afresh and the
    // equip goes on only if it still holds an item with this entry id.
    if (GameUIGetCursorItem(&item, &container, &slot, &virtualId) != CURSOR_ITEM) {
        return;
    }
    CGItem_C* object = ItemObjectPtr(item);
    CGPlayer_C* player = ActivePlayer();
    if (object != nullptr && player != nullptr && object->GetEntryID() == itemId) {
        // Passing 0 keeps the bind question: the record is there now, so the second run can decide
        // whether to ask.
        player->AutoEquipCursorItem(0);
    }
}

void SwapItemsStatsCallback(int32_t itemId, const uint64_t&, void*, bool) {
    for (size_t i = 0; i < s_itemSwaps.size(); ++i) {
        // A copy, not a reference: SwapItems can store another pending move, and the vector may
        // then reallocate.
        const ITEMSWAP e = s_itemSwaps[i];
        if (e.sourceContainer == 0 || e.itemId != itemId) {
            continue;
        }
        CGPlayer_C* player = ActivePlayer();
        if (g_itemDBCache.GetRecord(itemId, 0, nullptr, nullptr) != nullptr && player != nullptr) {
            // Re-run before freeing: a confirmation it stores takes another entry.
            s_itemSwaps[i].itemId = 0;
            player->SwapItems(0, e.sourceContainer, e.sourceSlot, e.destinationContainer, e.destinationSlot, 0);
        }
        // The entry is freed even when the record or the player is missing, so that move is
        // dropped and not tried again.
        s_itemSwaps[i] = ITEMSWAP();
    }
}

}  // namespace

uint8_t CGPlayer_C::GetBagIndex(uint64_t container) const {
    if (container == GetGUID()) {
        return kNoBag;
    }
    // A bag is named by the inventory slot it sits in: a bag in slot 20 has index 20. Container 0
    // is never found and gives 255.
    const int32_t slot = m_inventory.FindSlot(container);
    return slot >= 0 && slot < kNoBag ? uint8_t(slot) : kNoBag;
}

/// Equips what the cursor holds: ammunition by id, an item without a
/// container by GUID, any other item by its position.
void CGPlayer_C::AutoEquipCursorItem(int skipBindConfirm) {
    uint64_t itemGuid = 0, container = 0;
    int32_t slot = 0, virtualId = 0;
    const uint32_t kind = GameUIGetCursorItem(&itemGuid, &container, &slot, &virtualId);
    if (kind == CURSOR_VIRTUAL_ITEM) {
        if (virtualId != 0) {
            SendAmmo(virtualId);
            GameUIClearCursor(1);
        }
        return;
    }
    if (kind != CURSOR_ITEM || itemGuid == 0) {
        return;
    }
    // Slots 0 to 22 are the worn and bag slots, so an item picked up from there is already in
    // place and only the cursor is cleared.
    if (container == GetGUID() && slot >= 0 && slot < INVSLOT_PACK_FIRST) {
        GameUIClearCursor(1);
        return;
    }
    if (container == 0) {
        CDataStoreCache<16> msg;
        msg.Put(uint32_t(CMSG_AUTOEQUIP_GROUND_ITEM)).Put(itemGuid);
        msg.Finalize();
        ClientServices_Send(&msg);
        GameUIClearCursor(0);
        return;
    }
    CGItem_C* item = ItemObjectPtr(itemGuid);
    // The slot travels as a single byte, so anything outside 0 to 255 is refused instead of being
    // cut to another slot.
    if (item == nullptr || slot < 0 || slot > 0xFF) {
        return;
    }
    const uint8_t bag = GetBagIndex(container);
    // A bound item has nothing left to confirm. skipBindConfirm is set when ClearPendingEquip runs
    // an accepted equip, which would otherwise ask again without end.
    if (!item->IsBound() && !skipBindConfirm) {
        const ItemStats_C* stats =
            g_itemDBCache.GetRecord(item->GetEntryID(), itemGuid, AutoEquipStatsCallback, nullptr);
        // The record is not cached yet. The cursor keeps the item, and AutoEquipStatsCallback
        // starts the equip over when the record comes.
        if (stats == nullptr) {
            return;
        }
        uint32_t error = kNoError;
        // The question is put only for an item the player can use; otherwise the request goes out
        // unasked, and the local error is not shown.
        if (stats->m_bonding == kBindOnEquip && CanUseItem(stats, error)) {
            // Destination 0 with slot -1 marks an automatic equip; ClearPendingEquip tells it from
            // a swap by that zero.
            const uint32_t index = StorePendingSwap(container, slot, 0, -1, item->GetEntryID());
            GameUISignalEvent(kEventAutoEquipBindConfirm, "%d", int(index));
            return;
        }
    }
    // This comes after the bind question, so unbound ammunition that binds when equipped is
    // confirmed first too.
    if (item->GetClassID() == kItemClassAmmo) {
        SendAmmo(item->GetEntryID());
        GameUIClearCursor(1);
        return;
    }
    SendBytes(CMSG_AUTOEQUIP_ITEM, {bag, uint8_t(slot)});
    GameUIClearCursor(0);
}

/// Moves an item between two positions; the server's update shows the result.
void CGPlayer_C::SwapItems(uint64_t item, uint64_t sourceContainer, int32_t sourceSlot, uint64_t destinationContainer,
                           int32_t destinationSlot, int skipBindConfirm) {
    // A negative source slot is let through here because the branch for a source without a
    // container doesn't use it; it is refused after that branch.
    if (sourceSlot > 0xFF || destinationSlot < 0 || destinationSlot > 0xFF) {
        return;
    }
    // Only this branch reads the item GUID; with a source container the position alone names the
    // item, so other callers can pass 0.
    if (sourceContainer == 0) {
        CDataStoreCache<24> msg;
        msg.Put(uint32_t(CMSG_AUTOEQUIP_ITEM_SLOT))
            .Put(item)
            .Put(GetBagIndex(destinationContainer))
            .Put(uint8_t(destinationSlot));
        msg.Finalize();
        ClientServices_Send(&msg);
        GameUIClearCursor(0);
        return;
    }
    if (sourceSlot < 0) {
        return;
    }
    const uint64_t me = GetGUID();
    const bool sourceWorn = sourceContainer == me && sourceSlot < INVSLOT_PACK_FIRST;
    const bool destinationWorn = destinationContainer == me && destinationSlot < INVSLOT_PACK_FIRST;
    // Binding matters only when exactly one end is a worn or bag slot. Moves between two worn
    // slots, or between two others, go straight to sending.
    if (sourceWorn != destinationWorn) {
        // The item at the unworn end is the one that would become worn, whichever way the swap was
        // asked for. Dragging worn slot 15 onto pack slot 25 therefore checks the item in slot 25.
        const uint64_t otherContainer = sourceWorn ? destinationContainer : sourceContainer;
        const int32_t otherSlot = sourceWorn ? destinationSlot : sourceSlot;
        CGObject_C* object = otherContainer != 0 ? ClntObjMgrObjectPtr(otherContainer, __FILE__, __LINE__) : nullptr;
        if (object == nullptr || ObjectBag(object) == nullptr) {
            return;
        }
        CGItem_C* moving = ItemAt(otherContainer, otherSlot);
        // If the unworn slot is empty the worn item is merely taken off, moving is null, and no
        // question is needed.
        if (moving != nullptr && !moving->IsBound() && !skipBindConfirm) {
            const ItemStats_C* stats =
                g_itemDBCache.GetRecord(moving->GetEntryID(), moving->GetGUID(), SwapItemsStatsCallback, nullptr);
            if (stats == nullptr) {
                // No event is raised for this entry. SwapItemsStatsCallback finds it by item id
                // once the record arrives and runs the swap from the start.
                StorePendingSwap(sourceContainer, sourceSlot, destinationContainer, destinationSlot,
                                 moving->GetEntryID());
                return;
            }
            uint32_t error = kNoError;
            if (stats->m_bonding == kBindOnEquip && CanUseItem(stats, error)) {
                const uint32_t index = StorePendingSwap(sourceContainer, sourceSlot, destinationContainer,
                                                        destinationSlot, moving->GetEntryID());
                // The event carries the entry's index, which is what ClearPendingEquip needs to
                // find the move again.
                GameUISignalEvent(kEventEquipBindConfirm, "%d", int(index));
                return;
            }
        }
    }
    // The short message has no bag bytes, so it serves only when both ends are the player's own
    // slots; two slots of the same bag still need the long one.
    if (sourceContainer != destinationContainer || sourceContainer != me) {
        const uint8_t sourceBag = GetBagIndex(sourceContainer);
        const uint8_t destinationBag = GetBagIndex(destinationContainer);
        // Index 255 also stands for the player's own slots, so a destination container that wasn't
        // found would look like the player in the message.
        if (destinationBag == kNoBag && destinationContainer != me) {
            return;
        }
        // Here the destination pair comes before the source pair, while the short message below
        // puts the source first; the bytes must keep these orders.
        SendBytes(CMSG_SWAP_ITEM, {destinationBag, uint8_t(destinationSlot), sourceBag, uint8_t(sourceSlot)});
    } else {
        SendBytes(CMSG_SWAP_INV_ITEM, {uint8_t(sourceSlot), uint8_t(destinationSlot)});
    }
    GameUIClearCursor(0);
}

/// Level, class and race, proficiency, and the required skill.
int CGPlayer_C::CanUseItem(const ItemStats_C* stats, uint32_t& error) const {
    // The checks run in a fixed order and the first refusal sets the error, so an item failing on
    // both level and class reports the level.
    error = kNoError;
    if (stats == nullptr) {
        error = kErrItemNotFound;
        return 0;
    }
    if (int32_t(GetUnitField(UNIT_FIELD_LEVEL)) < stats->m_requiredLevel) {
        error = kErrCantEquipLevel;
        return 0;
    }
    const uint32_t race = FieldByte(m_unit, UNIT_FIELD_BYTES_0, 0);
    const uint32_t cls = FieldByte(m_unit, UNIT_FIELD_BYTES_0, 1);
    // A class or race of 0 names no bit of the masks.
    const bool classRefused = cls >= 1 && cls <= 32 && (uint32_t(stats->m_allowableClass) & (1u << (cls - 1))) == 0;
    // Bit n of a mask stands for id n + 1: race 4 tests bit 3 (0x8). The bounds keep the shift
    // inside 32 bits.
    const bool raceRefused = race >= 1 && race <= 32 && (uint32_t(stats->m_allowableRace) & (1u << (race - 1))) == 0;
    if (classRefused || raceRefused) {
        error = kErrCantEquipEver;
        return 0;
    }
    // A class the server sent no mask for (0), and a negative class, refuse
    // no subclass; a subclass past the mask's bits has no bit in it.
    const uint32_t proficiency = stats->m_classID >= 0 ? PlayerGetProficiency(uint32_t(stats->m_classID)) : 0;
    if (proficiency != 0 && (proficiency & QBit32(uint32_t(stats->m_subClassID))) == 0) {
        error = kErrProficiencyNeeded;
        return 0;
    }
    // The value stays 0 for a player who is not the active one or has no entry for the skill, so
    // any required rank above 0 then refuses.
    if (stats->m_requiredSkill != 0) {
        int32_t value = 0;
        if (IsActivePlayer()) {
            for (uint32_t k = 0; k < kSkillEntries; ++k) {
                // Each entry takes three words, so entry 2 starts 6 words into the block. The low
                // half of the first word is the skill id.
                const uint32_t* entry = m_playerData + PLAYER_SKILL_INFO_1_1 + 3 * k;
                if (int32_t(entry[0] & 0xFFFF) != stats->m_requiredSkill) {
                    continue;
                }
                const int32_t rank = int32_t(entry[1] & 0xFFFF);
                // Both halves of the third word are signed: 0xFFFB reads as -5. Rank 300 with
                // modifier -5 and bonus 10 gives 305, and a negative sum counts as 0.
                const int32_t modifier = int16_t(entry[2] & 0xFFFF);
                const int32_t bonus = int16_t(entry[2] >> 16);
                value = rank + modifier + bonus;
                value = value < 0 ? 0 : value;
                break;
            }
        }
        if (value < stats->m_requiredSkillRank) {
            error = kErrCantUseItem;
            return 0;
        }
    }
    return 1;
}

/// Accepting runs the move again without asking; refusing unlocks both positions.
void CGPlayer_C::ClearPendingEquip(uint32_t index, int accept) {
    if (index >= s_itemSwaps.size()) {
        return;
    }
    const ITEMSWAP e = s_itemSwaps[index];
    // The entry is copied and freed before anything runs, so a second answer for the same index
    // finds sourceContainer 0 and does nothing, and the rerun may reuse the place.
    s_itemSwaps[index] = ITEMSWAP();
    if (e.sourceContainer == 0) {
        return;
    }
    CGPlayer_C* player = ActivePlayer();
    if (accept) {
        if (player == nullptr) {
            return;
        }
        if (e.destinationContainer != 0) {
            player->SwapItems(0, e.sourceContainer, e.sourceSlot, e.destinationContainer, e.destinationSlot, 1);
        } else if (CGItem_C* item = ItemAt(e.sourceContainer, e.sourceSlot)) {
            // AutoEquipCursorItem works from the cursor alone, and the cursor may have changed
            // while the question was open, so the item is put back on it first.
            GameUISetCursorItem(item->GetGUID(), e.sourceContainer, e.sourceSlot, 1);
            player->AutoEquipCursorItem(1);
        }
        return;
    }
    if (CGItem_C* item = ItemAt(e.sourceContainer, e.sourceSlot)) {
        GameUIUnlockItem(item->GetGUID());
    }
    // For an automatic equip the destination is container 0, where ItemAt returns null, so only
    // the source item is unlocked.
    if (CGItem_C* item = ItemAt(e.destinationContainer, e.destinationSlot)) {
        GameUIUnlockItem(item->GetGUID());
    }
}

/// Takes the item at the container's slot onto the cursor and equips it.
void CGPlayer_C::AutoEquipItem(uint64_t container, int32_t slot, int skipBindConfirm) {
    CGObject_C* object = container != 0 ? ClntObjMgrObjectPtr(container, __FILE__, __LINE__) : nullptr;
    const CGBag_C* bag = ObjectBag(object);
    const uint64_t item = bag != nullptr && slot >= 0 ? bag->GetItemGUID(uint32_t(slot)) : 0;
    if (item == 0) {
        return;
    }
    // The cursor is how the position reaches AutoEquipCursorItem, so this must come first; the
    // checks and messages there then serve both ways of equipping.
    GameUISetCursorItem(item, container, slot, 1);
    AutoEquipCursorItem(skipBindConfirm);
}

/// A bag that holds items goes only into a bag slot of the player or of
/// the bank; otherwise the item's own slot mask decides.
bool CGPlayer_C::ValidateSlot(uint32_t slot, uint64_t item) const {
    CGItem_C* object = ItemObjectPtr(item);
    if (object == nullptr) {
        return false;
    }
    const bool bagSlot = (slot >= 19 && slot <= 22) || (slot >= 63 && slot <= 68);
    if (object->IsA(TYPE_CONTAINER) && !bagSlot) {
        const CGBag_C* bag = ObjectBag(object);
        for (uint32_t i = 0; bag != nullptr && i < bag->slotCount; ++i) {
            // Occupied slots are told by their GUIDs alone, so the bag counts as filled even if
            // the objects of its contents are not present.
            if (bag->GetItemGUID(i) != 0) {
                return false;
            }
        }
    }
    // CanGoInSlot accepts every item for slots from 23 up, so the item's type matters only for the
    // worn and bag slots, 0 to 22.
    return object->CanGoInSlot(slot);
}

//                      item times before their items

/// The node of an item, made when missing; null once the table is full.
ITEMEXPIRATION* CGPlayer_C::GetPendingItemExpirationNode(uint64_t guid) {
    for (ITEMEXPIRATION& node : s_pendingItemExpiration) {
        if (node.guid == guid) {
            return &node;
        }
    }
    if (s_pendingItemExpiration.size() >= kMaxPendingExpirations) {
        return nullptr;
    }
    ITEMEXPIRATION node;
    node.guid = guid;
    s_pendingItemExpiration.push_back(node);
    // The pointer goes into the vector and must be used at once: adding or erasing a node can
    // leave it dangling.
    return &s_pendingItemExpiration.back();
}

void CGPlayer_C::UpdatePendingItemExpiration(uint64_t guid) {
    for (size_t i = 0; i < s_pendingItemExpiration.size(); ++i) {
        if (s_pendingItemExpiration[i].guid != guid) {
            continue;
        }
        CGItem_C* item = ItemObjectPtr(guid);
        if (item == nullptr) {
            // The item is still not there, so its node stays for a later call.
            return;
        }
        const ITEMEXPIRATION node = s_pendingItemExpiration[i];
        // Zero counts as no time stored and is not passed on to the item.
        if (node.durationLeft != 0) {
            item->UpdateExpirationTime(node.durationLeft);
        }
        for (uint32_t slot = 0; slot < NUM_ITEM_ENCHANTMENTS; ++slot) {
            if (node.enchantmentTimeLeft[slot] != 0) {
                item->UpdateEnchantmentTime(slot, node.enchantmentTimeLeft[slot]);
            }
        }
        s_pendingItemExpiration.erase(s_pendingItemExpiration.begin() + long(i));
        // GetPendingItemExpirationNode keeps one node per GUID, so the walk can stop here; going
        // on after the erase would also skip an element.
        return;
    }
}

/// 488: u64 item, u32 seconds left; 489: u64 item, u32 enchantment slot,
/// u32 seconds left. A short message or a slot past 6 is dropped.
int CGPlayer_C::OnItemEvent(void*, uint32_t msgId, uint32_t, CDataStore* msg) {
    uint64_t guid = 0;
    uint32_t slot = 0, seconds = 0;
    msg->Get(guid);
    // The slot lies between the GUID and the seconds, so it must be read here or the slot would be
    // taken for the time.
    if (msgId == SMSG_ITEM_ENCHANT_TIME_UPDATE) {
        msg->Get(slot);
    }
    msg->Get(seconds);
    // The overrun test covers all the reads at once, so none of the values may be used before it.
    if (msg->IsOverrun() || guid == 0 || (msgId != SMSG_ITEM_TIME_UPDATE && msgId != SMSG_ITEM_ENCHANT_TIME_UPDATE)) {
        return 1;
    }
    // The slot indexes the node's enchantment array further down, so it must be in range before
    // that.
    if (msgId == SMSG_ITEM_ENCHANT_TIME_UPDATE && slot >= NUM_ITEM_ENCHANTMENTS) {
        return 1;
    }
    CGItem_C* item = ItemObjectPtr(guid);
    if (item != nullptr) {
        if (msgId == SMSG_ITEM_TIME_UPDATE) {
            item->UpdateExpirationTime(seconds);
        } else {
            item->UpdateEnchantmentTime(slot, seconds);
        }
        return 1;
    }
    // The item has not arrived, so its time waits in a node, and a later message for the same time
    // overwrites the earlier one. With 512 items waiting, a time for a new GUID is dropped.
    if (ITEMEXPIRATION* node = GetPendingItemExpirationNode(guid)) {
        if (msgId == SMSG_ITEM_TIME_UPDATE) {
            node->durationLeft = seconds;
        } else {
            node->enchantmentTimeLeft[slot] = seconds;
        }
    }
    return 1;
}

void CGPlayer_C::ClearPendingItemExpirations() { s_pendingItemExpiration.clear(); }

void CGPlayer_C::InventoryMovesShutdown() {
    // Clearing alone would keep the vectors' capacity; shrink_to_fit asks for the memory back as
    // well.
    s_itemSwaps.clear();
    s_itemSwaps.shrink_to_fit();
    s_pendingItemExpiration.clear();
    s_pendingItemExpiration.shrink_to_fit();
}
