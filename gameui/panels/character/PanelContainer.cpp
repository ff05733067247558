// The bag windows: the backpack, the four worn bags, the bank's own slots
// and the six bank bags. The bag objects in the player's bag slots are
// followed through field handlers, so the scripts hear when a bag opens,
// closes or changes; the slot queries and the cursor rules of container
// slots (pick up, split, use, drop) are the bags' script functions.

#include "db/ClientDB.h"
#include "dbcache/DBCache.h"
#include "gameui/GameUI.h"
#include "gameui/actions/Actions.h"
#include "gameui/cursor/Cursor.h"
#include "gameui/models/Models.h"
#include "gameui/panels/framework/PanelInternal.h"
#include "gameui/panels/commerce/CommerceSeam.h"
#include "gameui/panels/quests/QuestSeam.h"
#include "gameui/panels/character/Character.h"
#include "gameui/panels/skills/SkillSeam.h"
#include "objects/Objects.h"
#include "spells/Spells.h"
#include "ui/CSimpleTexture.h"
#include "ui/FrameScript.h"
#include "ui/widgets/WidgetScript.h"

using namespace panelinternal;

// Tracks which bag sits in which bag slot and turns changes in the player's and the bags' fields
// into bag events. EnterWorld hooks the player's bag slots and backpack slots; a change in a bag
// slot runs UpdateContainers, which compares the player's inventory with m_containers and moves
// the handlers from the old bag to the new one. Changes inside the backpack or a listed bag end in
// SlotChanged, which signals the scripts and unlocks the arriving item. Script calls take the
// other direction: ResolveSlot turns their container id and slot number into a GUID and index,
// which PickupItem, SplitItem and UseItem then act on. The worn bags fill the first entries of
// m_containers and the bank bags the rest, so entry i is container id i + 1.
uint64_t CGContainerInfo::m_containers[CGContainerInfo::NUM_CONTAINERS] = {};

namespace {

enum : uint32_t {
    EVENT_BAG_OPEN = 297,
    EVENT_BAG_UPDATE = 298,
    EVENT_BAG_CLOSED = 299,
    EVENT_BAG_UPDATE_COOLDOWN = 300,
};
// A bit of the player's UNIT_FIELD_FLAGS; ControllingPlayer accepts it in place of control.
constexpr uint32_t kControlOverride = 0x100000;
constexpr int32_t kItemClassProjectile = 6;
constexpr uint32_t kBagSlots = 4;  // worn bags; the bank bags follow
// Inclusive range, hence the + 1; the bank count below needs none because its upper bound is the
// first slot after it.
constexpr uint32_t kPackSlots = INVSLOT_PACK_LAST - INVSLOT_PACK_FIRST + 1;
constexpr uint32_t kBankSlots = INVSLOT_BANKBAG_FIRST - INVSLOT_BANK_FIRST;

// The bag events name the container: through the interface core, which
// knows its event table.
void SignalBag(uint32_t slot, int32_t id) { GameUISignalEvent(slot, "%d", int(id)); }

CGPlayer_C* ActivePlayer() { return static_cast<CGPlayer_C*>(OBJECT_PTR(ClntObjMgrGetActivePlayer())); }

// Gives null for GUID 0, for an object the client does not have and for one that is not an item,
// so callers need a single null check. Bags pass through it as well when their name or portrait is
// wanted.
CGItem_C* ItemOf(uint64_t guid) {
    CGObject_C* object = guid != 0 ? OBJECT_PTR(guid) : nullptr;
    return object != nullptr && object->IsA(TYPE_ITEM) ? static_cast<CGItem_C*>(object) : nullptr;
}

// The player's item array index of entry i of the bag list.
uint32_t BagSlotOf(uint32_t i) { return i < kBagSlots ? INVSLOT_BAG_FIRST + i : INVSLOT_BANKBAG_FIRST - kBagSlots + i; }

// Mirror handlers are registered by byte offset, while the field constants count 32-bit words, so
// these helpers multiply by 4. A GUID takes two words, so the next slot starts 8 bytes further on.
// The handlers undo the same arithmetic to find the slot that changed.
uint32_t PackFieldOffset(uint32_t i) { return 4 * (PLAYER_FIELD_PACK_SLOT_1 + 2 * i); }
uint32_t BagFieldOffset() { return 4 * (PLAYER_FIELD_INV_SLOT_HEAD + 2 * INVSLOT_BAG_FIRST); }
uint32_t BankBagFieldOffset() { return 4 * PLAYER_FIELD_BANKBAG_SLOT_1; }
uint32_t ContainerSlotOffset(uint32_t slot) { return 4 * (CONTAINER_FIELD_SLOT_1 + 2 * slot); }

/// The container id of a container GUID: 0 the player, 1 to 10 a bag of
/// the list, -2 any other.
int32_t ContainerIdOf(uint64_t container, const CGPlayer_C* player) {
    if (container == 0) {
        return -2;
    }
    if (player != nullptr && container == player->GetGUID()) {
        return 0;
    }
    for (uint32_t i = 0; i < CGContainerInfo::NUM_CONTAINERS; ++i) {
        if (CGContainerInfo::GetContainerGUIDAt(i) == container) {
            return int32_t(i) + 1;
        }
    }
    return -2;
}

/// One slot of a container as the scripts number them: the container's
/// GUID, the slot's index in it and what it holds.
struct ContainerSlot {
    uint64_t container = 0;
    // Counts from 0, while scripts count slots from 1. For ids 0 and -1 it is an index into the
    // player's whole item array, not into the backpack or bank alone.
    int32_t index = 0;
    uint64_t item = 0;
    bool ownArray = false;  // the player's own item array (ids 0 and -1)
};

// Returns false and leaves out untouched when the slot cannot be resolved; an empty slot still
// succeeds, with item 0. Slot numbers start at 1, so k = 0 is refused before the subtractions
// below could wrap.
bool ResolveSlot(CGPlayer_C* player, int32_t id, uint32_t k, ContainerSlot& out) {
    if (player == nullptr || k == 0) {
        return false;
    }
    if (id == 0 || id == -1) {
        // Summed in 64 bits so that a huge k from a script cannot wrap round to a valid index. For
        // id 0, k = 1 gives INVSLOT_PACK_FIRST and k = 3 gives INVSLOT_PACK_FIRST + 2.
        const uint64_t index = uint64_t(k) + (id == 0 ? INVSLOT_PACK_FIRST - 1 : INVSLOT_BANK_FIRST - 1);
        if (index >= player->m_inventory.slotCount) {
            return false;
        }
        out.container = player->GetGUID();
        out.index = int32_t(index);
        out.item = player->m_inventory.GetItemGUID(uint32_t(index));
        out.ownArray = true;
        return true;
    }
    if (id < 1 || id > int32_t(CGContainerInfo::NUM_CONTAINERS)) {
        return false;
    }
    // GetContainer hides bank bags while no banker is open, so ids 5 and up fail here without a
    // bank check in the callers.
    const uint64_t bagGuid = CGContainerInfo::GetContainer(id - 1);
    const CGBag_C* bag = bagGuid != 0 ? ObjectBag(OBJECT_PTR(bagGuid)) : nullptr;
    if (bag == nullptr || k - 1 >= bag->slotCount) {
        return false;
    }
    out.container = bagGuid;
    out.index = int32_t(k - 1);
    out.item = bag->GetItemGUID(k - 1);
    return true;
}

// Goes by the resolved index, not by the id the script passed. Slots inside bank bags are not
// covered here, because GetContainer already refuses those without a banker.
bool IsOwnBankSlot(const ContainerSlot& slot) { return slot.ownArray && slot.index >= INVSLOT_BANK_FIRST; }

/// The active player when it may move items (in control, or with the unit
/// flag that allows the cursor without it).
CGPlayer_C* ControllingPlayer() {
    CGPlayer_C* player = ActivePlayer();
    if (player == nullptr) {
        return nullptr;
    }
    if (!CGGameUI::HasControl() && (player->GetUnitField(UNIT_FIELD_FLAGS) & kControlOverride) == 0) {
        return nullptr;
    }
    return player;
}

// The two numeric arguments of a slot function, with its usage error.
struct SlotArgs {
    int32_t id;
    uint32_t slot;
};
// Both arguments are converted here so that the slot functions share one rule: the id is signed,
// because -1 names the bank, and the slot is unsigned.
SlotArgs CheckSlotArgs(lua_State* L, const char* usage) {
    if (!lua_isnumber(L, 1) || !lua_isnumber(L, 2)) {
        FrameScript_DisplayError(L, "%s", usage);
    }
    return SlotArgs{ToSigned(lua_tonumber(L, 1)), ToUnsigned(lua_tonumber(L, 2))};
}

/// The item of a script's container slot, or null.
CGItem_C* ScriptSlotItem(lua_State* L, const char* usage, ContainerSlot* where = nullptr) {
    const SlotArgs args = CheckSlotArgs(L, usage);
    ContainerSlot slot;
    if (!ResolveSlot(ActivePlayer(), args.id, args.slot, slot)) {
        return nullptr;
    }
    if (where != nullptr) {
        *where = slot;
    }
    return ItemOf(slot.item);
}

void UpdateTradeLists() {
    SkillsRefreshRecipes();
}

}  // namespace

// ---------------------------------------------------------------------------
// The bag list and its handlers

uint64_t CGContainerInfo::GetContainer(int32_t index) {
    if (index < 0 || index >= int32_t(NUM_CONTAINERS)) {
        return 0;
    }
    if (index >= int32_t(kBagSlots) && CommerceBanker() == 0) {
        return 0;
    }
    return m_containers[index];
}

uint64_t CGContainerInfo::GetContainerGUIDAt(uint32_t index) {
    return index < NUM_CONTAINERS ? m_containers[index] : 0;
}

// The list is zeroed first because UpdateContainers skips entries that have not changed: a GUID
// left from an earlier session would match the inventory and its bag would get no slot handlers.
// Without an active player the list stays empty and nothing is hooked.
void CGContainerInfo::EnterWorld() {
    for (uint64_t& bag : m_containers) {
        bag = 0;
    }
    CGPlayer_C* player = ActivePlayer();
    if (player == nullptr) {
        return;
    }
    const uint64_t guid = player->GetGUID();
    // One handler spans the GUIDs of the four worn bags, 8 bytes each, and a second spans the bank
    // bags. InvUpdateHandler can ignore the offset because it compares the whole list anyway.
    ClntObjMgrSetObjMirrorHandler(guid, ID_PLAYER, BagFieldOffset(), 8 * kBagSlots, InvUpdateHandler, nullptr,
                                  HANDLER_PRIORITY_LOW);
    ClntObjMgrSetObjMirrorHandler(guid, ID_PLAYER, BankBagFieldOffset(), 8 * (NUM_CONTAINERS - kBagSlots),
                                  InvUpdateHandler, nullptr, HANDLER_PRIORITY_LOW);
    // The backpack gets one handler per slot, so that the offset passed to UpdateInvContents names
    // the slot and previous holds just that slot's old GUID.
    for (uint32_t i = 0; i < kPackSlots; ++i) {
        ClntObjMgrSetObjMirrorHandler(guid, ID_PLAYER, PackFieldOffset(i), 8, UpdateInvContents, nullptr,
                                      HANDLER_PRIORITY_LOW);
    }
    // Runs last to pick up the bags already worn, for which no field change may follow.
    UpdateContainers();
}

// Bags are unhooked and closed before the player is looked up, so the scripts hear BAG_CLOSED even
// when the player object is gone. The unset calls below name the same offsets and functions as
// EnterWorld; a handler added there needs its counterpart here.
void CGContainerInfo::LeaveWorld() {
    for (uint32_t i = 0; i < NUM_CONTAINERS; ++i) {
        if (m_containers[i] != 0) {
            RemoveBagHandlers(m_containers[i]);
            SignalBag(EVENT_BAG_CLOSED, int32_t(i) + 1);
        }
    }
    CGPlayer_C* player = ActivePlayer();
    if (player == nullptr) {
        return;
    }
    const uint64_t guid = player->GetGUID();
    for (uint32_t i = 0; i < kPackSlots; ++i) {
        ClntObjMgrUnsetObjMirrorHandler(guid, ID_PLAYER, PackFieldOffset(i), UpdateInvContents, nullptr);
    }
    ClntObjMgrUnsetObjMirrorHandler(guid, ID_PLAYER, BagFieldOffset(), InvUpdateHandler, nullptr);
    ClntObjMgrUnsetObjMirrorHandler(guid, ID_PLAYER, BankBagFieldOffset(), InvUpdateHandler, nullptr);
}

void CGContainerInfo::RemoveBagHandlers(uint64_t bagGuid) {
    const CGBag_C* bag = ObjectBag(OBJECT_PTR(bagGuid));
    // When the bag's object is gone its size is unknown, so every possible slot is unhooked
    // instead.
    const uint32_t slots = bag != nullptr ? bag->slotCount : MAX_CONTAINER_SLOTS;
    for (uint32_t s = 0; s < slots && s < MAX_CONTAINER_SLOTS; ++s) {
        ClntObjMgrUnsetObjMirrorHandler(bagGuid, ID_CONTAINER, ContainerSlotOffset(s), UpdateContainerContents,
                                        nullptr);
    }
}

/// A bag taken out of its slot closes even when another goes in at once;
/// the new bag's slots are followed from now on.
void CGContainerInfo::UpdateContainers() {
    CGPlayer_C* player = ActivePlayer();
    for (uint32_t i = 0; i < NUM_CONTAINERS; ++i) {
        const uint64_t now = player != nullptr ? player->m_inventory.GetItemGUID(BagSlotOf(i)) : 0;
        if (now == m_containers[i]) {
            continue;
        }
        // The old bag goes first: its handlers are found through the GUID that the end of the loop
        // overwrites.
        if (m_containers[i] != 0) {
            RemoveBagHandlers(m_containers[i]);
            SignalBag(EVENT_BAG_CLOSED, int32_t(i) + 1);
        }
        if (now != 0) {
            const CGBag_C* bag = ObjectBag(OBJECT_PTR(now));
            // The loop is bounded by the bag's own size and by MAX_CONTAINER_SLOTS, the same
            // limits RemoveBagHandlers uses, so what is set here can be unset there.
            for (uint32_t s = 0; bag != nullptr && s < bag->slotCount && s < MAX_CONTAINER_SLOTS; ++s) {
                ClntObjMgrSetObjMirrorHandler(now, ID_CONTAINER, ContainerSlotOffset(s), 8, UpdateContainerContents,
                                              nullptr, HANDLER_PRIORITY_LOW);
            }
        }
        m_containers[i] = now;
    }
}

// A bag swapped in or out changes which items the player carries, so the recipe lists are
// refreshed too.
int CGContainerInfo::InvUpdateHandler(uint64_t, uint32_t, uint32_t, const void*, void*) {
    UpdateContainers();
    UpdateTradeLists();
    return 1;
}

/// A slot of the backpack or of a listed bag changed: the bag updates, and
/// an item that really moved in is unlocked.
void CGContainerInfo::SlotChanged(int32_t containerId, uint64_t now, const void* previous) {
    CGActionBar::UpdateUsable();
    if (containerId >= 0) {
        SignalBag(EVENT_BAG_UPDATE, containerId);
    }
    uint64_t before = 0;
    if (previous != nullptr) {
        const auto* words = static_cast<const uint32_t*>(previous);
        // The old field value is two 32-bit words, low word first: words 0x10 and 0x1 make
        // 0x0000000100000010. A null previous leaves before at 0, as if the slot had been empty.
        before = uint64_t(words[0]) | (uint64_t(words[1]) << 32);
    }
    if (before == now) {
        return;
    }
    if (now != 0) {
        // Releases the lock taken when the item was picked up or swapped; the arrival in a new
        // slot is the sign that the move went through.
        CGGameUI::UnlockItem(now);
    }
    // The item that left may still be on an action button, which is found by its entry id. If its
    // object no longer exists this step is skipped.
    if (CGItem_C* old = ItemOf(before)) {
        CGActionBar::UpdateItem(old->GetEntryID());
    }
    UpdateTradeLists();
}

// Turns the byte offset back into a slot: an offset of 4 * (PLAYER_FIELD_PACK_SLOT_1 + 4) gives
// word difference 4, half of it is 2, so the third backpack slot is read. The new GUID comes from
// the inventory, the old one from previous.
int CGContainerInfo::UpdateInvContents(uint64_t guid, uint32_t offset, uint32_t, const void* previous, void*) {
    CGPlayer_C* player = static_cast<CGPlayer_C*>(OBJECT_PTR(guid));
    const uint32_t word = offset / 4;
    uint64_t now = 0;
    if (player != nullptr && word >= PLAYER_FIELD_PACK_SLOT_1) {
        now = player->m_inventory.GetItemGUID(INVSLOT_PACK_FIRST + (word - PLAYER_FIELD_PACK_SLOT_1) / 2);
    }
    SlotChanged(0, now, previous);
    return 1;
}

int CGContainerInfo::UpdateContainerContents(uint64_t guid, uint32_t offset, uint32_t, const void* previous, void*) {
    const CGBag_C* bag = ObjectBag(OBJECT_PTR(guid));
    const uint32_t word = offset / 4;
    const uint64_t now =
        bag != nullptr && word >= CONTAINER_FIELD_SLOT_1 ? bag->GetItemGUID((word - CONTAINER_FIELD_SLOT_1) / 2) : 0;
    // Stays -1 when the bag is not in the list, so SlotChanged sends no event. The list is read
    // directly, which lets bank bags report changes with the bank closed.
    int32_t id = -1;
    for (uint32_t i = 0; i < NUM_CONTAINERS; ++i) {
        if (m_containers[i] == guid) {
            id = int32_t(i) + 1;
        }
    }
    SlotChanged(id, now, previous);
    return 1;
}

// Ignores items owned by others. The container decides the id, so an item the player holds
// directly signals 0 and one in an unlisted container signals nothing.
void CGContainerInfo::UpdateItem(uint64_t guid) {
    CGPlayer_C* player = ActivePlayer();
    CGItem_C* item = ItemOf(guid);
    if (player == nullptr || item == nullptr || item->GetOwner() != player->GetGUID()) {
        return;
    }
    CGActionBar::UpdateUsable();
    const int32_t id = ContainerIdOf(item->GetContainedIn(), player);
    if (id >= 0) {
        SignalBag(EVENT_BAG_UPDATE, id);
    }
}

void CGContainerInfo::UpdateContents(uint64_t container) {
    CGActionBar::UpdateUsable();
    const int32_t id = ContainerIdOf(container, ActivePlayer());
    if (id >= 0) {
        SignalBag(EVENT_BAG_UPDATE, id);
    }
}

void CGContainerInfo::UpdateCooldowns() { GameUISignalEvent(EVENT_BAG_UPDATE_COOLDOWN); }

void CGContainerInfo::OpenContainer(uint64_t container) {
    CGPlayer_C* player = ActivePlayer();
    if (player != nullptr && container == player->GetGUID()) {
        SignalBag(EVENT_BAG_OPEN, 0);
        return;
    }
    // The test for 0 matters because empty list entries are 0 too and would each match.
    for (uint32_t i = 0; container != 0 && i < NUM_CONTAINERS; ++i) {
        if (m_containers[i] == container) {
            SignalBag(EVENT_BAG_OPEN, int32_t(i) + 1);
        }
    }
}

// ---------------------------------------------------------------------------
// The cursor rules

void CGContainerInfo::PickupItem(int32_t id, uint32_t k) {
    CGPlayer_C* player = ControllingPlayer();
    ContainerSlot slot;
    if (player == nullptr || !ResolveSlot(player, id, k, slot)) {
        return;
    }
    if (IsOwnBankSlot(slot) && CommerceBanker() == 0) {
        return;
    }
    const CURSORCONTENTS& cursor = CursorContents();
    if (cursor.type == UICURSOR_LOOTITEM) {
        player->PutLootInSlot(slot.container, uint8_t(slot.index), uint8_t(cursor.virtualSlot));
        CursorClear(1);
        return;
    }
    // The purchase is for one unit and needs the merchant still open and the item still on offer;
    // the cursor is cleared in either case.
    if (cursor.type == UICURSOR_MERCHANTITEM) {
        const int32_t itemId =
            CommerceMerchant() != 0 ? CommerceMerchantItem(int32_t(cursor.virtualSlot)) : 0;
        if (itemId != 0) {
            CGPlayer_C::XBuyItemInSlot(CommerceMerchant(), uint32_t(itemId), 1, slot.container,
                                       uint8_t(slot.index));
        }
        CursorClear(1);
        return;
    }
    // Any other virtual item dropped on a bag slot leaves the cursor.
    if (cursor.type == UICURSOR_ACTIONITEM || cursor.type == UICURSOR_AMMO) {
        CursorClear(1);
        return;
    }
    // Covers an item dropped on a different slot. Dropping it on the slot it came from fails the
    // last test and reaches the CursorClear(1) further down, which puts it back.
    if (cursor.type == UICURSOR_ITEM && cursor.item != 0 && cursor.item != slot.item) {
        if (cursor.stackSplit != 0) {
            // The count travels as one byte, so larger splits are capped: 300 becomes 255 instead
            // of wrapping to 44.
            const uint32_t count = cursor.stackSplit < 255 ? cursor.stackSplit : 255;
            player->SplitItem(cursor.itemContainer, uint8_t(cursor.itemSlot), slot.container, uint8_t(slot.index),
                              uint8_t(count));
            CursorClear(0);
            return;
        }
        // Nothing is asked of the server here, so the cursor keeps the item
        // (and its lock) for another drop.
        if ((slot.item != 0 && cursor.itemContainer == 0) || (slot.item != 0 && CGGameUI::IsItemLocked(slot.item))) {
            return;
        }
        // Both items of a swap are now locked, the cursor's since its pickup. SlotChanged unlocks
        // each as it arrives in its new slot.
        if (slot.item != 0) {
            CGGameUI::LockItem(slot.item);
        }
        player->SwapItems(cursor.item, cursor.itemContainer, cursor.itemSlot, slot.container, slot.index, 0);
        CursorClear(0);
        return;
    }
    // Reached when the cursor's item is the one in this slot: no move is requested.
    if (cursor.type == UICURSOR_ITEM && cursor.item != 0) {
        CursorClear(1);
        return;
    }
    if (cursor.type != UICURSOR_NONE || slot.item == 0) {
        return;
    }
    // A spell waiting for an item target uses the click as its target, so the item is not picked
    // up.
    if (Spell_C_IsTargeting() && Spell_C_CanTargetItems()) {
        CGGameUI::CastItemSpell(slot.item);
        return;
    }
    if (CGPlayer_C::IsGiftWrapping()) {
        player->GiftWrap(slot.item);
        return;
    }
    // A locked item already has a move or sale under way and cannot be picked up again.
    if (!CGGameUI::IsItemLocked(slot.item)) {
        CursorSetItem(slot.item, slot.container, slot.index, 1, 0);
        CGGameUI::LockItem(slot.item);
    }
}

// Only puts part of a stack on the cursor; the split is requested when PickupItem drops it. The
// checks come before the cursor is cleared, so a refused call leaves the cursor as it was.
void CGContainerInfo::SplitItem(int32_t id, uint32_t k, uint32_t amount) {
    CGPlayer_C* player = ControllingPlayer();
    ContainerSlot slot;
    if (player == nullptr || !ResolveSlot(player, id, k, slot) || (IsOwnBankSlot(slot) && CommerceBanker() == 0)) {
        return;
    }
    CGItem_C* item = ItemOf(slot.item);
    if (item == nullptr || CGGameUI::IsItemLocked(slot.item) || amount == 0 || amount > item->GetStackCount()) {
        return;
    }
    CursorClear(1);
    Spell_C_StopTargeting();
    // The whole stack is stored as 0, meaning no split. With 5 in the stack, an amount of 3 makes
    // the later drop a split of 3, while an amount of 5 makes it an ordinary swap.
    CursorSetItem(slot.item, slot.container, slot.index, 1, amount == item->GetStackCount() ? 0 : amount);
    CGGameUI::LockItem(slot.item);
}

/// While a vendor's window is open an item is sold instead of used.
void CGContainerInfo::UseItem(int32_t id, uint32_t k) {
    CGPlayer_C* player = ActivePlayer();
    ContainerSlot slot;
    if (player == nullptr || !ResolveSlot(player, id, k, slot)) {
        return;
    }
    // Comes before the item check, so using an empty slot still empties the cursor.
    CursorClear(1);
    CGItem_C* item = ItemOf(slot.item);
    if (item == nullptr || CGGameUI::IsItemLocked(slot.item)) {
        return;
    }
    if (CommerceMerchant() != 0) {
        CGPlayer_C::SellItem(CommerceMerchant(), slot.item, 0);
        // Locked after the sale request, so that the item cannot be moved, used or sold again in
        // the meantime.
        CGGameUI::LockItem(slot.item);
        return;
    }
    const bool projectile = item->GetClassID() == kItemClassProjectile;
    // Bags and projectiles are equipped, which is why they skip Use and need control of the
    // character below.
    if (!item->IsA(TYPE_CONTAINER) && !projectile) {
        item->Use(0);
        return;
    }
    if (CGGameUI::HasControl()) {
        player->AutoEquipItem(slot.container, slot.index, 0);
        // Projectiles stay unlocked: they are not moved into an equipment slot that would report
        // their arrival.
        if (!projectile) {
            CGGameUI::LockItem(slot.item);
        }
    }
}

// ---------------------------------------------------------------------------
// Script functions

namespace {

int Script_ContainerIDToInventoryID(lua_State* L) {
    if (!lua_isnumber(L, 1)) {
        FrameScript_DisplayError(L, "%s", "Usage: ContainerIDToInventoryID(containerID)");
    }
    const double id = lua_tonumber(L, 1);
    // The bag slots as scripts number them lie in two ranges: id 1 gives 20 and id 4 gives 23,
    // while id 5, the first bank bag, gives 64.
    lua_pushnumber(L, id + (id < 5 ? 19 : 59));
    return 1;
}

// The backpack and the bank's own slots have fixed sizes and need no bag object. A bank bag counts
// 0 slots while no banker is open, as does an empty bag slot or a bad id.
int Script_GetContainerNumSlots(lua_State* L) {
    if (!lua_isnumber(L, 1)) {
        FrameScript_DisplayError(L, "%s", "Usage: GetContainerNumSlots(index)");
    }
    const int32_t id = ToSigned(lua_tonumber(L, 1));
    uint32_t slots = 0;
    if (ActivePlayer() != nullptr) {
        if (id == 0) {
            slots = kPackSlots;
        } else if (id == -1) {
            slots = kBankSlots;
        } else if (id >= 1 && id <= int32_t(CGContainerInfo::NUM_CONTAINERS)) {
            const uint64_t bag = CGContainerInfo::GetContainer(id - 1);
            const CGBag_C* view = bag != 0 ? ObjectBag(OBJECT_PTR(bag)) : nullptr;
            slots = view != nullptr ? view->slotCount : 0;
        }
    }
    lua_pushnumber(L, slots);
    return 1;
}

// Returns nothing for an empty slot, otherwise icon, count, locked, quality and readable. Quality
// is -1 when the record is not cached or the item has no inventory type. An item is readable
// through its record's page text or through a text id of its own.
int Script_GetContainerItemInfo(lua_State* L) {
    CGItem_C* item = ScriptSlotItem(L, "Usage: GetContainerItemInfo(index, slot)");
    if (item == nullptr) {
        return 0;
    }
    char icon[260];
    ItemIcon(icon, sizeof icon, uint32_t(item->GetDisplayID()));
    lua_pushstring(L, icon);
    lua_pushnumber(L, item->GetStackCount());
    FrameScript_PushFlag(L, CGGameUI::IsItemLocked(item->GetGUID()));
    const ItemStats_C* record = item->GetStats();
    lua_pushnumber(L, record == nullptr || record->m_inventoryType == 0 ? -1 : record->m_quality);
    FrameScript_PushFlag(L, (record != nullptr && record->m_pageText != 0) || item->m_block[ITEM_FIELD_ITEM_TEXT_ID] != 0);
    return 5;
}

int Script_GetContainerItemLink(lua_State* L) {
    CGItem_C* item = ScriptSlotItem(L, "Usage: GetContainerItemLink(index, slot)");
    const ItemStats_C* record = item != nullptr ? item->GetStats() : nullptr;
    if (record == nullptr) {
        return 0;
    }
    const uint32_t* f = item->m_block;
    char name[512], link[1024];
    item->GetFullItemName(name, sizeof name);
    // The enchantment is left out of the link when flag 0x2000 is set on the item.
    const int32_t enchant = (f[ITEM_FIELD_FLAGS] & 0x2000) != 0 ? 0 : int32_t(f[ITEM_FIELD_ENCHANTMENT]);
    ItemLink(link, sizeof link, uint32_t(item->GetEntryID()), record->m_quality, enchant,
             f[ITEM_FIELD_RANDOM_PROPERTIES_ID], int32_t(f[ITEM_FIELD_PROPERTY_SEED]), name);
    lua_pushstring(L, link);
    return 1;
}

int Script_GetContainerItemCooldown(lua_State* L) {
    CGItem_C* item = ScriptSlotItem(L, "Usage: GetContainerItemCooldown(index, slot)");
    const ItemStats_C* record = item != nullptr ? item->GetStats() : nullptr;
    uint32_t duration = 0, start = 0;
    int enabled = 0;
    // The record says the item has charges, but this copy has none left, so no cooldown is
    // reported.
    const bool spent =
        record != nullptr && record->m_spellCharges[0] != 0 && item->m_block[ITEM_FIELD_SPELL_CHARGES] == 0;
    if (record == nullptr || record->m_spellID[0] == 0 || spent ||
        !Spell_C_GetItemCooldown(item->GetEntryID(), &duration, &start, &enabled)) {
        lua_pushnumber(L, 0);
        lua_pushnumber(L, 0);
        lua_pushnumber(L, 0);
        return 3;
    }
    // The lookup works in milliseconds and scripts in seconds: 1500 becomes 1.5.
    lua_pushnumber(L, start / 1000.0);
    lua_pushnumber(L, duration / 1000.0);
    lua_pushnumber(L, 1);
    return 3;
}

int Script_PickupContainerItem(lua_State* L) {
    const SlotArgs args = CheckSlotArgs(L, "Usage: PickupContainerItem(index, slot)");
    CGContainerInfo::PickupItem(args.id, args.slot);
    return 0;
}

int Script_SplitContainerItem(lua_State* L) {
    // The amount is checked first, then CheckSlotArgs checks the other two under the same usage
    // text.
    if (!lua_isnumber(L, 3)) {
        FrameScript_DisplayError(L, "%s", "Usage: SplitContainerItem(index, slot, amount)");
    }
    const SlotArgs args = CheckSlotArgs(L, "Usage: SplitContainerItem(index, slot, amount)");
    CGContainerInfo::SplitItem(args.id, args.slot, ToUnsigned(lua_tonumber(L, 3)));
    return 0;
}

int Script_UseContainerItem(lua_State* L) {
    const SlotArgs args = CheckSlotArgs(L, "Usage: UseContainerItem(index, slot)");
    CGContainerInfo::UseItem(args.id, args.slot);
    return 0;
}

int Script_ShowContainerSellCursor(lua_State* L) {
    CGItem_C* item = ScriptSlotItem(L, "Usage: ShowContainerSellCursor(index, slot)");
    // While a spell is choosing its target the cursor belongs to the spell and keeps its look.
    if (Spell_C_IsTargeting()) {
        return 0;
    }
    if (item != nullptr && !CGGameUI::IsItemLocked(item->GetGUID())) {
        CursorModelSetSequence(CURSOR_BUY);
    }
    return 0;
}

int Script_SetBagPortaitTexture(lua_State* L) {
    if (!lua_istable(L, 1) || !lua_isnumber(L, 2)) {
        FrameScript_DisplayError(L, "%s", "Usage: SetBagPortaitTexture(texture, slot)");
    }
    CSimpleTexture* texture = This<CSimpleTexture>(L);
    const int32_t id = ToSigned(lua_tonumber(L, 2));
    if (id < 1 || texture == nullptr) {
        return 0;
    }
    if (id > int32_t(CGContainerInfo::NUM_CONTAINERS)) {
        FrameScript_DisplayError(L, "%s", "Invalid slot in SetBagPortaitTexture");
    }
    // Emptied before the lookup, so a slot without a bag, or a bank bag with the bank closed,
    // shows a blank portrait.
    texture->SetTexture("", 0);
    CGItem_C* bag = ItemOf(CGContainerInfo::GetContainer(id - 1));
    if (bag == nullptr) {
        return 0;
    }
    char icon[260];
    ItemIcon(icon, sizeof icon, uint32_t(bag->GetDisplayID()));
    SetPortraitTexture(texture, icon);
    return 0;
}

// The backpack is no item, so its name comes from the localized strings; the others are named by
// their cached record. An empty slot, a bad id or a missing record gives nil.
int Script_GetBagName(lua_State* L) {
    if (!lua_isnumber(L, 1)) {
        FrameScript_DisplayError(L, "%s", "Usage: GetBagName(index)");
    }
    const int32_t id = ToSigned(lua_tonumber(L, 1));
    if (id == 0) {
        lua_pushstring(L, Text("BACKPACK_TOOLTIP"));
        return 1;
    }
    CGItem_C* bag = id >= 1 && id <= int32_t(CGContainerInfo::NUM_CONTAINERS)
                        ? ItemOf(CGContainerInfo::GetContainer(id - 1))
                        : nullptr;
    const ItemStats_C* record = bag != nullptr ? bag->GetStats() : nullptr;
    if (record == nullptr || record->m_name[0] == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushstring(L, record->m_name[0]);
    return 1;
}

// Registration and removal both use this table, so a function added here is covered by both.
const FrameScript_Method kRows[] = {
    {"ContainerIDToInventoryID", Script_ContainerIDToInventoryID},
    {"GetContainerNumSlots", Script_GetContainerNumSlots},
    {"GetContainerItemInfo", Script_GetContainerItemInfo},
    {"GetContainerItemLink", Script_GetContainerItemLink},
    {"GetContainerItemCooldown", Script_GetContainerItemCooldown},
    {"PickupContainerItem", Script_PickupContainerItem},
    {"SplitContainerItem", Script_SplitContainerItem},
    {"UseContainerItem", Script_UseContainerItem},
    {"ShowContainerSellCursor", Script_ShowContainerSellCursor},
    {"SetBagPortaitTexture", Script_SetBagPortaitTexture},
    {"GetBagName", Script_GetBagName},
};

// The refresh handler that was installed before this one; null when there was none.
void (*s_previousItemPanel)(uint32_t, uint64_t, int32_t) = nullptr;

// Passes every call on, including those handled here, so that handlers further down the chain see
// all panels.
void ContainerItemPanel(uint32_t panel, uint64_t guid, int32_t entry) {
    if (panel == ITEMPANEL_CONTAINER_ITEM) {
        CGContainerInfo::UpdateItem(guid);
    } else if (panel == ITEMPANEL_CONTAINER_CONTENTS) {
        CGContainerInfo::UpdateContents(guid);
    } else if (panel == ITEMPANEL_CONTAINER_COOLDOWNS) {
        CGContainerInfo::UpdateCooldowns();
    } else if (panel == ITEMPANEL_QUESTLOG_ITEM) {
        QuestsItemCountChanged(entry);
    }
    if (s_previousItemPanel != nullptr) {
        s_previousItemPanel(panel, guid, entry);
    }
}

}  // namespace

void CGContainerInfo::RegisterScriptFunctions() {
    FrameScript_RegisterFunctions(kRows);
}

void CGContainerInfo::UnregisterScriptFunctions() {
    FrameScript_UnregisterFunctions(kRows);
}

void PanelsChainContainers(GAMEUIIMPORTS& imports) {
    // Without this test a second call would store ContainerItemPanel as its own predecessor, and
    // the first refresh would recurse without end. openContainer is simply replaced and has no
    // chain.
    if (imports.refreshItemPanel != ContainerItemPanel) {
        s_previousItemPanel = imports.refreshItemPanel;
        imports.refreshItemPanel = ContainerItemPanel;
    }
    imports.openContainer = CGContainerInfo::OpenContainer;
}
