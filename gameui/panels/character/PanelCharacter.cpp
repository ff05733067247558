// The paper doll: the equipment, bag and bank bag slots of the player's
// item array and the ammunition slot, their cursor rules (pick up, swap,
// equip, store into a bag, buy from a merchant into a slot), the character
// window's events and its script functions.

#include "gameui/panels/character/PanelCharacter.h"

#include <strings.h>

#include <initializer_list>

#include "db/ClientDB.h"
#include "dbcache/DBCache.h"
#include "gameui/GameUI.h"
#include "gameui/cursor/Cursor.h"
#include "gameui/models/Models.h"
#include "gameui/panels/framework/PanelInternal.h"
#include "gameui/panels/commerce/CommerceSeam.h"
#include "net/ClientServices.h"
#include "objects/Objects.h"
#include "spells/Spells.h"
#include "ui/CSimpleTexture.h"
#include "ui/FrameScript.h"
#include "ui/widgets/WidgetScript.h"

using namespace panelinternal;

namespace {

// Turns script calls on the player's slots into cursor changes and item requests, and turns item
// changes into events. A script slot number becomes an index from 0, which either goes to
// PickupItem, PutItemInBag or PickupBag, all behind GuardedPlayer, or names an item to read values
// from. Changes come back through UpdateItem, the mirror handlers and the query callbacks, whose
// events let scripts ask again. EnterWorld stores the character points before it sets their
// handler, because the handler reports differences from the stored values.
enum : uint32_t {
    EVENT_UNIT_PVP_UPDATE = 160,
    EVENT_UNIT_NAME_UPDATE = 161,
    EVENT_UNIT_PORTRAIT_UPDATE = 162,
    EVENT_CHARACTER_POINTS_CHANGED = 236,
    EVENT_PLAYER_GUILD_UPDATE = 317,
    EVENT_PLAYERBANKSLOTS_CHANGED = 319,
};
constexpr uint32_t kControlOverride = 0x100000;
constexpr int32_t kItemClassProjectile = 6;
constexpr int32_t kItemClassQuiver = 11;
// Where ammunition is counted and searched for: the pack and the carried bags, so stacks in the
// bank do not count.
constexpr uint32_t kBagsAndPack = BAGSEARCH_PACK | BAGSEARCH_BAGS;

// The two point fields as last seen. EnterWorld fills them and PlayerCharacterPointsUpdateHandler
// takes its differences from them, then moves them on.
uint32_t s_characterPoints[2] = {};

CGPlayer_C* ActivePlayer() { return static_cast<CGPlayer_C*>(OBJECT_PTR(ClntObjMgrGetActivePlayer())); }

// The type is tested before the cast, so a GUID of another kind of object gives null. Bags pass as
// items too, which is why callers test for TYPE_CONTAINER afterwards.
CGItem_C* ItemOf(uint64_t guid) {
    CGObject_C* object = OBJECT_PTR(guid);
    return object != nullptr && object->IsA(TYPE_ITEM) ? static_cast<CGItem_C*>(object) : nullptr;
}

void SignalPlayer(uint32_t slot) { GameUISignalEvent(slot, "%s", "player"); }

// Item id 0 takes the ammunition off the slot; PickupItem sends it when the ammunition moves to
// the cursor.
void SendAmmo(uint32_t itemId) {
    CDataStore msg;
    msg.Put(uint32_t(CMSG_SET_AMMO)).Put(itemId);
    msg.Finalize();
    ClientServices_Send(&msg);
}

// Covers the bank's item slots and its bag slots in one range, so both obey the open bank rule and
// raise the same event.
bool IsBankSlot(int32_t slot) { return slot >= INVSLOT_BANK_FIRST && slot <= INVSLOT_BANKBAG_LAST; }

/// Nothing moves without an active player in control (or one whose unit
/// flags allow the cursor without it, for picking up); bank slots only
/// while the bank is open.
CGPlayer_C* GuardedPlayer(int32_t slot, bool allowOverride) {
    CGPlayer_C* player = ActivePlayer();
    if (player == nullptr) {
        return nullptr;
    }
    // The unit flag stands in for control only where the caller allows it: PickupItem does,
    // PutItemInBag and PickupBag do not.
    const bool override = allowOverride && (player->GetUnitField(UNIT_FIELD_FLAGS) & kControlOverride) != 0;
    if (!CGGameUI::HasControl() && !override) {
        return nullptr;
    }
    if (IsBankSlot(slot) && CommerceBanker() == 0) {
        return nullptr;
    }
    return player;
}

uint32_t AmmoCount(const CGPlayer_C* player, uint32_t ammoId) {
    // Ammunition id 0 means none is chosen and is not looked up. A count below zero would turn
    // into a huge unsigned number, so it becomes 0.
    const int32_t n = ammoId != 0 ? player->m_inventory.GetItemTypeCount(int32_t(ammoId), kBagsAndPack) : 0;
    return n > 0 ? uint32_t(n) : 0;
}

/// The merchant row's item of a merchant item on the cursor, 0 when no
/// merchant is open or the row is not valid.
int32_t CursorMerchantItem(const CURSORCONTENTS& cursor) {
    if (cursor.type != UICURSOR_MERCHANTITEM || CommerceMerchant() == 0) {
        return 0;
    }
    return CommerceMerchantItem(int32_t(cursor.virtualSlot));
}

// ---- script arguments ----

// The slot of a number that is no script slot: below every slot.
constexpr int32_t kNoSlot = -2;

/// Script slots 0 (ammunition), 1 to 23 and 40 to 69, as indexes.
bool ValidScriptSlot(uint32_t slot) { return slot <= 23 || (slot >= 40 && slot <= 69); }

// Turns the script slot into an index by taking 1 off: 20, the first bag, gives 19, and 0, the
// ammunition, gives -1. The name is that of the calling script function, for the error text.
int32_t InventorySlot(lua_State* L, int position, const char* name) {
    if (!lua_isnumber(L, position) || !ValidScriptSlot(ToUnsigned(lua_tonumber(L, position)))) {
        FrameScript_DisplayError(L, "Invalid inventory slot in %s", name);
    }
    return int32_t(ToUnsigned(lua_tonumber(L, position))) - 1;
}

// The script numbers of the carried bags, 20 to 23, and of the bank bags, 64 to 69. As indexes
// they are 19 to 22 and 63 to 68.
bool IsBagScriptSlot(uint32_t slot) { return (slot >= 20 && slot <= 23) || (slot >= 64 && slot <= 69); }

/// The player unit named by the first argument (null for other units),
/// with the usage error when it is missing.
CGPlayer_C* UnitArgument(lua_State* L, const char* usage) {
    if (!lua_isstring(L, 1)) {
        FrameScript_DisplayError(L, "%s", usage);
    }
    CGUnit_C* unit = Script_GetUnitFromName(lua_tostring(L, 1));
    return unit != nullptr && unit->IsA(TYPE_PLAYER) ? static_cast<CGPlayer_C*>(unit) : nullptr;
}

/// The unit's item in a slot (not the ammunition), or null.
CGItem_C* SlotItem(const CGPlayer_C* player, int32_t slot) {
    // The ammunition slot's index is negative and has no entry in the item array, so it must be
    // kept from the unsigned cast. Callers that support ammunition handle that slot before they
    // come here.
    return player != nullptr && slot >= 0 ? ItemOf(player->m_inventory.GetItemGUID(uint32_t(slot))) : nullptr;
}

/// The ammunition record of the active player, asked for when missing.
const ItemStats_C* AmmoRecord(const CGPlayer_C* player) {
    const uint32_t ammo = player->GetPlayerField(PLAYER_AMMO_ID);
    // When the record arrives later, the callback signals an inventory change, and scripts that
    // got no answer can ask again.
    return ammo != 0 ? ItemRecord(ammo, CGCharacterInfo::CharacterInfoItemQueryCallback) : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// The world entry and the item changes

void CGCharacterInfo::EnterWorld() {
    CGPlayer_C* player = ActivePlayer();
    if (player != nullptr) {
        const uint64_t guid = player->GetGUID();
        // Stored before the handler is set, so the first change reports a real difference and not
        // one measured from zero or from an earlier character.
        s_characterPoints[0] = player->GetPlayerField(PLAYER_CHARACTER_POINTS1);
        s_characterPoints[1] = player->GetPlayerField(PLAYER_CHARACTER_POINTS1 + 1);
        // Mirror handlers take byte offsets and lengths, and a field has 4 bytes: the 8 here
        // covers both point fields, the 4 below the single ammunition field.
        ClntObjMgrSetObjMirrorHandler(guid, ID_PLAYER, 4 * PLAYER_CHARACTER_POINTS1, 8,
                                      PlayerCharacterPointsUpdateHandler, nullptr, HANDLER_PRIORITY_LOW);
        ClntObjMgrSetObjMirrorHandler(guid, ID_PLAYER, 4 * PLAYER_AMMO_ID, 4, PlayerAmmoIDUpdateHandler, nullptr,
                                      HANDLER_PRIORITY_LOW);
    }
    // Signalled even when no player object was found, so the windows redraw on every world entry.
    for (uint32_t slot : std::initializer_list<uint32_t>{EVENT_UNIT_NAME_UPDATE, EVENT_UNIT_PORTRAIT_UPDATE,
                                                         EVENT_UNIT_INVENTORY_CHANGED,
                          EVENT_PLAYERBANKSLOTS_CHANGED, EVENT_UNIT_PVP_UPDATE}) {
        SignalPlayer(slot);
    }
}

void CGCharacterInfo::LeaveWorld() {
    CGPlayer_C* player = ActivePlayer();
    if (player == nullptr) {
        return;
    }
    // The offset and the handler must be the same as in EnterWorld, or the handler stays set.
    ClntObjMgrUnsetObjMirrorHandler(player->GetGUID(), ID_PLAYER, 4 * PLAYER_CHARACTER_POINTS1,
                                    PlayerCharacterPointsUpdateHandler, nullptr);
    ClntObjMgrUnsetObjMirrorHandler(player->GetGUID(), ID_PLAYER, 4 * PLAYER_AMMO_ID, PlayerAmmoIDUpdateHandler,
                                    nullptr);
}

void CGCharacterInfo::UpdateItem(uint64_t guid) {
    CGPlayer_C* player = ActivePlayer();
    if (player == nullptr) {
        return;
    }
    int32_t slot = player->m_inventory.FindSlot(guid);
    CGItem_C* item = ItemOf(guid);
    // An item that is not in the player's own slots may lie inside a bag. The search is then
    // repeated with its container, so a stack in the bag at index 19 counts as a change of slot
    // 19.
    if (slot < 0 && item != nullptr && item->GetContainedIn() != player->GetGUID()) {
        slot = player->m_inventory.FindSlot(item->GetContainedIn());
    }
    // Equipment and carried bags, with their contents, raise the inventory event; the bank and its
    // bags raise the bank event.
    if (slot >= 0 && slot <= INVSLOT_BAG_LAST) {
        SignalPlayer(EVENT_UNIT_INVENTORY_CHANGED);
    } else if (IsBankSlot(slot)) {
        // What is left lies in none of those slots, such as an item in the backpack. It matters
        // here only when it is the chosen ammunition, whose count the ammunition slot shows.
        SignalPlayer(EVENT_PLAYERBANKSLOTS_CHANGED);
    } else if (item != nullptr && uint32_t(item->GetEntryID()) == player->GetPlayerField(PLAYER_AMMO_ID)) {
        SignalPlayer(EVENT_UNIT_INVENTORY_CHANGED);
    }
}

int CGCharacterInfo::PlayerCharacterPointsUpdateHandler(uint64_t guid, uint32_t, uint32_t, const void*, void*) {
    CGPlayer_C* player = static_cast<CGPlayer_C*>(OBJECT_PTR(guid));
    if (player == nullptr) {
        return 1;
    }
    const uint32_t now[2] = {player->GetPlayerField(PLAYER_CHARACTER_POINTS1),
                             player->GetPlayerField(PLAYER_CHARACTER_POINTS1 + 1)};
    // The unsigned difference is read as signed, so spending points gives a negative number: from
    // 5 to 3 is reported as -2.
    const int32_t delta[2] = {int32_t(now[0] - s_characterPoints[0]), int32_t(now[1] - s_characterPoints[1])};
    // The new values are stored before the event, so a further change during the event is measured
    // from them and nothing is reported twice.
    s_characterPoints[0] = now[0];
    s_characterPoints[1] = now[1];
    GameUISignalEvent(EVENT_CHARACTER_POINTS_CHANGED, "%d%d", int(delta[0]), int(delta[1]));
    return 1;
}

// The ammunition slot has no item object of its own that could report a change, so the changed
// field raises the inventory event instead.
int CGCharacterInfo::PlayerAmmoIDUpdateHandler(uint64_t, uint32_t, uint32_t, const void*, void*) {
    SignalPlayer(EVENT_UNIT_INVENTORY_CHANGED);
    return 1;
}

void CGCharacterInfo::CharacterInfoItemQueryCallback(int32_t, const uint64_t&, void*, bool found) {
    if (found) {
        SignalPlayer(EVENT_UNIT_INVENTORY_CHANGED);
    }
}

// Runs when a guild record asked for by Script_GetGuildInfo has been answered; the GUID is the one
// passed with that request.
void CGCharacterInfo::GuildNameCallback(int32_t, const uint64_t& guid, void*, bool found) {
    if (!found) {
        return;
    }
    uint32_t count = 0;
    char** tokens = Script_GetNamesFromGUID(guid, count);
    // One player can go by several unit names at once, such as "player" and "target". Each gets
    // its own event, so a script watching any of them updates.
    for (uint32_t i = 0; i < count; ++i) {
        GameUISignalEvent(EVENT_PLAYER_GUILD_UPDATE, "%s", tokens[i]);
    }
}

// ---------------------------------------------------------------------------
// The cursor rules

void CGCharacterInfo::PickupItem(int32_t slot) {
    // Picking up is the one action that passes with the unit flag in place of control.
    CGPlayer_C* player = GuardedPlayer(slot, true);
    if (player == nullptr) {
        return;
    }
    const CURSORCONTENTS& cursor = CursorContents();
    // The ammunition slot holds an item id and no item, so dropping on it sends an id and leaves
    // the stack where it is.
    if (slot == AMMO_SLOT) {
        if (cursor.type == UICURSOR_ITEM && cursor.item != 0) {
            CGItem_C* item = ItemOf(cursor.item);
            if (item != nullptr && item->GetClassID() == kItemClassProjectile) {
                SendAmmo(uint32_t(item->GetEntryID()));
                CursorClear(1);
            } else {
                // An item that is no projectile cannot be ammunition. It goes to the slot that
                // suits it instead, as if equipped without naming one.
                player->AutoEquipCursorItem(0);
                CursorClear(0);
            }
        } else if (cursor.type == UICURSOR_AMMO) {
            SendAmmo(cursor.virtualID);
            CursorClear(1);
        } else {
            const uint32_t ammo = player->GetPlayerField(PLAYER_AMMO_ID);
            // Ammunition can be lifted only while some is carried and its record is known, since
            // the cursor needs the display id. Otherwise the click just clears the cursor.
            const ItemStats_C* record = AmmoCount(player, ammo) > 0 ? ItemRecord(ammo) : nullptr;
            if (record != nullptr) {
                CursorSetVirtualItem(ammo, uint32_t(record->m_displayInfoID), 0, UICURSOR_AMMO);
                // The id was read before this message, so the cursor keeps the ammunition while
                // the slot is emptied. Dropping it back sends the id again.
                SendAmmo(0);
                return;
            }
            CursorClear(1);
        }
        return;
    }
    // A negative slot has no entry in the item array and counts as empty.
    const uint64_t slotItem = slot >= 0 ? player->m_inventory.GetItemGUID(uint32_t(slot)) : 0;
    // Of the other cursor kinds only a merchant's item does something here: one is bought straight
    // into the slot. Anything else stays on the cursor, and the slot's item is not lifted.
    if (cursor.type != UICURSOR_NONE && cursor.type != UICURSOR_ITEM) {
        if (const int32_t itemId = CursorMerchantItem(cursor)) {
            CGPlayer_C::XBuyItemInSlot(CommerceMerchant(), uint32_t(itemId), 1, player->GetGUID(),
                                       uint8_t(slot));
            CursorClear(1);
        }
        return;
    }
    if (cursor.type == UICURSOR_ITEM && cursor.item != slotItem) {
        // A locked item is already part of a pending move, so the swap is refused and the cursor
        // keeps its item.
        if (slotItem != 0 && CGGameUI::IsItemLocked(slotItem)) {
            return;
        }
        if (player->ValidateSlot(uint32_t(slot), cursor.item)) {
            // The source is the place the cursor remembers, the target this slot of the player.
            // The item being replaced, if there is one, is then locked, which makes later clicks
            // on it stop at the check above.
            player->SwapItems(cursor.item, cursor.itemContainer, cursor.itemSlot, player->GetGUID(), slot, 0);
            if (slotItem != 0) {
                CGGameUI::LockItem(slotItem);
            }
            return;
        }
        // The item does not fit this slot. If it came from a bag, the pack or the bank, it is
        // equipped where it belongs; if it was already worn, it is just put down.
        if (cursor.itemContainer != player->GetGUID() || cursor.itemSlot > INVSLOT_LAST_EQUIPPED) {
            player->AutoEquipCursorItem(0);
            return;
        }
        CursorClear(1);
        return;
    }
    // The held item is the one from this very slot, so a second click puts it back.
    if (cursor.type == UICURSOR_ITEM) {
        CursorClear(1);
        return;
    }
    if (slotItem == 0 || CGGameUI::IsItemLocked(slotItem)) {
        return;
    }
    // A spell waiting for an item target takes the click, and the item stays in its slot.
    if (Spell_C_IsTargeting() && Spell_C_CanTargetItems()) {
        CGGameUI::CastItemSpell(slotItem);
        return;
    }
    // The player's GUID and the slot go along as the item's origin, which a later drop uses as the
    // source of its swap. The lock keeps the item from being lifted twice.
    CursorSetItem(slotItem, player->GetGUID(), slot, 1, 0);
    CGGameUI::LockItem(slotItem);
}

// Returns 1 when an item on the cursor was dealt with, and 0 otherwise, also after a purchase.
// Scripts get this as a flag.
int32_t CGCharacterInfo::PutItemInBag(int32_t slot) {
    CGPlayer_C* player = GuardedPlayer(slot, false);
    if (player == nullptr) {
        return 0;
    }
    // The backpack is no item: its slots belong to the player, so the player's GUID stands for it.
    const uint64_t bag = slot == BACKPACK ? player->GetGUID() : player->m_inventory.GetItemGUID(uint32_t(slot));
    // With no bag in the slot there is nothing to store into, so the click follows the rules of an
    // ordinary slot, which can place a held bag there.
    if (bag == 0) {
        PickupItem(slot);
        return 0;
    }
    const CURSORCONTENTS& cursor = CursorContents();
    if (cursor.type == UICURSOR_ITEM && cursor.item != 0) {
        // A bag cannot go into itself; dropping it on its own slot puts it down.
        if (cursor.item == bag) {
            CursorClear(1);
            return 1;
        }
        // Worn items and bags have the player as their container, just like items in the pack.
        // Only the slot tells them apart: a pack item dropped on the backpack is already there,
        // while a worn one goes on to be stored.
        const bool packSlot = cursor.itemSlot >= INVSLOT_PACK_FIRST && cursor.itemSlot <= INVSLOT_PACK_LAST;
        if (cursor.itemContainer == bag && (slot != BACKPACK || packSlot)) {
            CursorClear(1);
            return 1;
        }
        if (slot != BACKPACK) {
            const bool fromBagSlot = cursor.itemContainer == player->GetGUID() &&
                                     cursor.itemSlot >= INVSLOT_BAG_FIRST && cursor.itemSlot <= INVSLOT_BAG_LAST;
            CGItem_C* item = ItemOf(cursor.item);
            // A held bag takes the place of the bag in the slot and is not stored inside it. The
            // backpack cannot be replaced, so it is left out.
            if (fromBagSlot || (item != nullptr && item->IsA(TYPE_CONTAINER))) {
                CGGameUI::LockItem(bag);
                player->SwapItems(cursor.item, cursor.itemContainer, cursor.itemSlot, player->GetGUID(), slot, 0);
                return 1;
            }
        }
        if (cursor.stackSplit != 0) {
            // The count is sent as one byte. A split of 300 is cut to 255; without the limit it
            // would wrap to 44.
            const uint32_t count = cursor.stackSplit < 255 ? cursor.stackSplit : 255;
            player->SplitItem(cursor.itemContainer, uint8_t(cursor.itemSlot), bag, 255, uint8_t(count));
        } else {
            player->AutoStoreItemInBag(cursor.itemContainer, uint8_t(cursor.itemSlot), bag);
        }
        CursorClear(0);
        return 1;
    }
    // A merchant's item is bought into this bag. The cursor is cleared afterwards whatever it
    // held, so a click on a bag drops spells and the like too.
    if (const int32_t itemId = CursorMerchantItem(cursor)) {
        CGPlayer_C::XBuyItemInSlot(CommerceMerchant(), uint32_t(itemId), 1, bag, 255);
    }
    CursorClear(1);
    return 0;
}

void CGCharacterInfo::PickupBag(int32_t slot) {
    CGPlayer_C* player = GuardedPlayer(slot, false);
    if (player == nullptr) {
        return;
    }
    // A held item is put down first, so this function does not swap it with the bag, unlike
    // PickupItem.
    if (CursorContents().type == UICURSOR_ITEM) {
        CursorClear(1);
    }
    const uint64_t bag = player->m_inventory.GetItemGUID(uint32_t(slot));
    if (bag == 0) {
        PickupItem(slot);
        return;
    }
    CGObject_C* object = OBJECT_PTR(bag);
    // The slot's object must be a container and free. A bag already locked by another move is left
    // alone.
    if (object != nullptr && object->IsA(TYPE_CONTAINER) && !CGGameUI::IsItemLocked(bag)) {
        CursorSetItem(bag, player->GetGUID(), slot, 1, 0);
        CGGameUI::LockItem(bag);
    }
}

// ---------------------------------------------------------------------------
// Script functions

namespace {

int Script_GetInventorySlotInfo(lua_State* L) {
    const char* name = lua_isstring(L, 1) ? lua_tostring(L, 1) : nullptr;
    // Walks the slot table and compares names without regard to case. A missing argument skips the
    // walk and ends in the error.
    for (int32_t i = 0; name != nullptr && i < g_paperDollItemFrameDB.GetNumRecords(); ++i) {
        const PaperDollItemFrameRec* row = g_paperDollItemFrameDB.GetRecordByIndex(i);
        if (row != nullptr && row->m_SlotName != nullptr && strcasecmp(row->m_SlotName, name) == 0) {
            lua_pushnumber(L, row->m_SlotNumber);
            lua_pushstring(L, row->m_EmptyTexture != nullptr ? row->m_EmptyTexture : "");
            return 2;
        }
    }
    FrameScript_DisplayError(L, "%s", "Invalid inventory slot in GetInventorySlotInfo");
    return 0;
}

int Script_GetInventoryItemTexture(lua_State* L) {
    CGPlayer_C* unit = UnitArgument(L, "Usage: GetInventoryItemTexture(unit, slot)");
    const int32_t slot = InventorySlot(L, 2, "GetInventoryItemTexture");
    char icon[260];
    if (slot == CGCharacterInfo::AMMO_SLOT) {
        // The icon needs ammunition that is still carried, and only the active player's bags are
        // looked at. For other players the ammunition slot gives nil.
        const ItemStats_C* record = unit != nullptr && unit == ActivePlayer() &&
                                            AmmoCount(unit, unit->GetPlayerField(PLAYER_AMMO_ID)) > 0
                                        ? AmmoRecord(unit)
                                        : nullptr;
        if (record == nullptr) {
            lua_pushnil(L);
            return 1;
        }
        ItemIcon(icon, sizeof icon, uint32_t(record->m_displayInfoID));
        lua_pushstring(L, icon);
        return 1;
    }
    CGItem_C* item = SlotItem(unit, slot);
    if (item == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    ItemIcon(icon, sizeof icon, uint32_t(item->GetDisplayID()));
    lua_pushstring(L, icon);
    return 1;
}

int Script_GetInventoryItemCount(lua_State* L) {
    CGPlayer_C* unit = UnitArgument(L, "Usage: GetInventoryItemCount(unit, slot)");
    const int32_t slot = InventorySlot(L, 2, "GetInventoryItemCount");
    if (unit == nullptr) {
        // No unit and an empty slot both give 1, not 0.
        lua_pushnumber(L, 1);
        return 1;
    }
    if (slot == CGCharacterInfo::AMMO_SLOT) {
        const uint32_t ammo = unit->GetPlayerField(PLAYER_AMMO_ID);
        // With no ammunition chosen the answer is 1, as for an empty slot. Chosen ammunition that
        // has run out gives 0, so a script can tell the two apart.
        lua_pushnumber(L, ammo == 0 ? 1 : AmmoCount(unit, ammo));
        return 1;
    }
    CGItem_C* item = SlotItem(unit, slot);
    if (item == nullptr) {
        lua_pushnumber(L, 1);
        return 1;
    }
    if (item->IsA(TYPE_CONTAINER)) {
        uint32_t total = 0;
        const CGBag_C* bag = ObjectBag(item);
        // A quiver counts the ammunition inside it: stacks of 200, 200 and 50 give 450. Any other
        // bag gives 0.
        if (item->GetClassID() == kItemClassQuiver) {
            for (uint32_t s = 0; bag != nullptr && s < bag->slotCount; ++s) {
                if (CGItem_C* inside = ItemOf(bag->GetItemGUID(s))) {
                    total += inside->GetStackCount();
                }
            }
        }
        lua_pushnumber(L, total);
        return 1;
    }
    lua_pushnumber(L, item->GetStackCount());
    return 1;
}

int Script_GetInventoryItemQuality(lua_State* L) {
    CGPlayer_C* unit = UnitArgument(L, "Usage: GetInventoryItemQuality(unit, slot)");
    const int32_t slot = InventorySlot(L, 2, "GetInventoryItemQuality");
    const ItemStats_C* record = nullptr;
    if (unit != nullptr && slot == CGCharacterInfo::AMMO_SLOT) {
        // Needs only the chosen ammunition's record, so the quality is still known when none is
        // left.
        record = AmmoRecord(unit);
    } else if (CGItem_C* item = SlotItem(unit, slot)) {
        record = item->GetStats();
    }
    if (record == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    // -1 stands for an item whose record has no inventory type, apart from nil for no item or no
    // record yet.
    lua_pushnumber(L, record->m_inventoryType == 0 ? -1 : record->m_quality);
    return 1;
}

int Script_GetInventoryItemCooldown(lua_State* L) {
    CGPlayer_C* unit = UnitArgument(L, "Usage: GetInventoryItemCooldown(unit, slot)");
    const int32_t slot = InventorySlot(L, 2, "GetInventoryItemCooldown");
    CGItem_C* item = SlotItem(unit, slot);
    const ItemStats_C* record = item != nullptr ? item->GetStats() : nullptr;
    uint32_t duration = 0, start = 0;
    int enabled = 0;
    // Spent means that the record gives the first spell charges but this item has none left. An
    // item whose record names no charges is never spent.
    const bool spent = record != nullptr && record->m_spellCharges[0] != 0 &&
                       item->m_block[ITEM_FIELD_SPELL_CHARGES] == 0;
    // The tests run in order, so the item is read only when there is one. Three zeros stand for no
    // cooldown to show.
    if (record == nullptr || record->m_spellID[0] == 0 || spent ||
        !Spell_C_GetItemCooldown(item->GetEntryID(), &duration, &start, &enabled)) {
        lua_pushnumber(L, 0);
        lua_pushnumber(L, 0);
        lua_pushnumber(L, 0);
        return 3;
    }
    // The times are kept in milliseconds and scripts get seconds: 1500 becomes 1.5.
    lua_pushnumber(L, start / 1000.0);
    lua_pushnumber(L, duration / 1000.0);
    lua_pushnumber(L, 1);
    return 3;
}

int Script_GetInventoryItemLink(lua_State* L) {
    CGPlayer_C* unit = UnitArgument(L, "Usage: GetInventoryItemLink(unit, slot)");
    const int32_t slot = InventorySlot(L, 2, "GetInventoryItemLink");
    CGItem_C* item = SlotItem(unit, slot);
    const ItemStats_C* record = item != nullptr ? item->GetStats() : nullptr;
    // Returns no value at all, not a nil, for an empty slot, the ammunition slot or an item whose
    // record is not known.
    if (record == nullptr) {
        return 0;
    }
    const uint32_t* f = item->m_block;
    char name[512], link[1024];
    item->GetFullItemName(name, sizeof name);
    // An item with flag 0x2000 is linked with enchantment 0, even when its enchantment field is
    // set.
    const int32_t enchant = (f[ITEM_FIELD_FLAGS] & 0x2000) != 0 ? 0 : int32_t(f[ITEM_FIELD_ENCHANTMENT]);
    ItemLink(link, sizeof link, uint32_t(item->GetEntryID()), record->m_quality, enchant,
             f[ITEM_FIELD_RANDOM_PROPERTIES_ID], int32_t(f[ITEM_FIELD_PROPERTY_SEED]), name);
    lua_pushstring(L, link);
    return 1;
}

int Script_PickupInventoryItem(lua_State* L) {
    CGCharacterInfo::PickupItem(InventorySlot(L, 1, "PickupInventoryItem"));
    return 0;
}

int Script_UseInventoryItem(lua_State* L) {
    const int32_t slot = InventorySlot(L, 1, "UseInventoryItem");
    // Without control the item stays null and the call does nothing. The ammunition slot cannot be
    // used either, since SlotItem gives null for it.
    CGItem_C* item = CGGameUI::HasControl() ? SlotItem(ActivePlayer(), slot) : nullptr;
    if (item != nullptr) {
        CursorClear(1);
        item->Use(0);
    }
    return 0;
}

int Script_IsInventoryItemLocked(lua_State* L) {
    const int32_t slot = InventorySlot(L, 1, "IsInventoryItemLocked");
    CGItem_C* item = SlotItem(ActivePlayer(), slot);
    // An empty slot and the ammunition slot answer false.
    return FrameScript_PushFlag(L, item != nullptr && CGGameUI::IsItemLocked(item->GetGUID()));
}

int Script_PutItemInBag(lua_State* L) {
    if (!lua_isnumber(L, 1) || !IsBagScriptSlot(ToUnsigned(lua_tonumber(L, 1)))) {
        FrameScript_DisplayError(L, "%s", "Invalid bag slot in PutItemInBag");
    }
    return FrameScript_PushFlag(L, CGCharacterInfo::PutItemInBag(int32_t(ToUnsigned(lua_tonumber(L, 1))) - 1) != 0);
}

int Script_PutItemInBackpack(lua_State* L) {
    // The backpack has no script slot number, so it gets a function of its own that shares
    // PutItemInBag's rules.
    return FrameScript_PushFlag(L, CGCharacterInfo::PutItemInBag(CGCharacterInfo::BACKPACK) != 0);
}

int Script_PickupBagFromSlot(lua_State* L) {
    if (!lua_isnumber(L, 1) || !IsBagScriptSlot(ToUnsigned(lua_tonumber(L, 1)))) {
        FrameScript_DisplayError(L, "%s", "Invalid bag slot in PickupBagFromSlot");
    }
    CGCharacterInfo::PickupBag(int32_t(ToUnsigned(lua_tonumber(L, 1))) - 1);
    return 0;
}

int Script_CursorCanGoInSlot(lua_State* L) {
    const int32_t slot = InventorySlot(L, 1, "CursorCanGoInSlot");
    const CURSORCONTENTS& cursor = CursorContents();
    CGPlayer_C* player = ActivePlayer();
    if (slot == CGCharacterInfo::AMMO_SLOT) {
        return FrameScript_PushFlag(L, cursor.type == UICURSOR_AMMO);
    }
    // ValidateSlot is the same test PickupItem makes before a swap, so the answer agrees with what
    // a drop would do.
    return FrameScript_PushFlag(L, player != nullptr && cursor.type == UICURSOR_ITEM && cursor.item != 0 &&
                           player->ValidateSlot(uint32_t(slot), cursor.item));
}

int Script_ShowInventorySellCursor(lua_State* L) {
    const int32_t slot = InventorySlot(L, 1, "ShowInventorySellCursor");
    // While a spell waits for its target, the cursor's look is left as it is.
    if (Spell_C_IsTargeting()) {
        return 0;
    }
    CGItem_C* item = SlotItem(ActivePlayer(), slot);
    if (item != nullptr && !CGGameUI::IsItemLocked(item->GetGUID())) {
        CursorModelSetSequence(CURSOR_BUY);
    }
    return 0;
}

/// The item's icon as a portrait; the ammunition slot shows the first
/// ammunition item in the bags.
int Script_SetInventoryPortaitTexture(lua_State* L) {
    CSimpleTexture* texture = This<CSimpleTexture>(L);
    if (!lua_isstring(L, 2) || !lua_isnumber(L, 3)) {
        FrameScript_DisplayError(L, "%s", "Usage: SetInventoryPortaitTexture(texure, unit, slot)");
    }
    texture->SetTexture("", 0);
    CGUnit_C* unit = Script_GetUnitFromName(lua_tostring(L, 2));
    CGPlayer_C* player = unit != nullptr && unit->IsA(TYPE_PLAYER) ? static_cast<CGPlayer_C*>(unit) : nullptr;
    // A number that is no script slot names no item: the texture stays clear.
    const uint32_t scriptSlot = ToUnsigned(lua_tonumber(L, 3));
    // A number such as 30 becomes kNoSlot, which SlotItem refuses as negative. Plain subtraction
    // would give 29, an index that scripts may not name.
    const int32_t slot = ValidScriptSlot(scriptSlot) ? int32_t(scriptSlot) - 1 : kNoSlot;
    CGItem_C* item = nullptr;
    if (player != nullptr && slot == CGCharacterInfo::AMMO_SLOT) {
        const uint32_t ammo = player->GetPlayerField(PLAYER_AMMO_ID);
        // Takes the item itself, not its record, so an icon is found only while the ammunition is
        // carried.
        item = ammo != 0 ? player->m_inventory.FindItemOfType(int32_t(ammo), kBagsAndPack) : nullptr;
    } else {
        item = SlotItem(player, slot);
    }
    if (item != nullptr) {
        char icon[260];
        ItemIcon(icon, sizeof icon, uint32_t(item->GetDisplayID()));
        SetPortraitTexture(texture, icon);
    }
    return 0;
}

int Script_GetGuildInfo(lua_State* L) {
    CGPlayer_C* unit = UnitArgument(L, "Usage: GetGuildInfo(\"unit\")");
    const int32_t guildId = unit != nullptr ? int32_t(unit->GetPlayerField(PLAYER_GUILDID)) : 0;
    const uint64_t guid = unit != nullptr ? unit->GetGUID() : 0;
    const GuildStats_C* guild =
        guildId != 0 ? g_guildInfoCache.GetRecord(guildId, guid, CGCharacterInfo::GuildNameCallback) : nullptr;
    const uint32_t rank = unit != nullptr ? unit->GetPlayerField(PLAYER_GUILDRANK) : 0;
    if (guild == nullptr) {
        lua_pushnil(L);
        lua_pushnil(L);
        lua_pushnumber(L, 0);
        return 3;
    }
    lua_pushstring(L, guild->m_name);
    // The rank indexes the array of rank names, so a rank beyond it gets nil for its name while
    // its number is still returned.
    if (rank < GUILD_NUM_RANKS) {
        lua_pushstring(L, guild->m_rankNames[rank]);
    } else {
        lua_pushnil(L);
    }
    lua_pushnumber(L, rank);
    return 3;
}

const FrameScript_Method kRows[] = {
    {"GetInventorySlotInfo", Script_GetInventorySlotInfo},
    {"GetInventoryItemTexture", Script_GetInventoryItemTexture},
    {"GetInventoryItemCount", Script_GetInventoryItemCount},
    {"GetInventoryItemQuality", Script_GetInventoryItemQuality},
    {"GetInventoryItemCooldown", Script_GetInventoryItemCooldown},
    {"GetInventoryItemLink", Script_GetInventoryItemLink},
    {"PickupInventoryItem", Script_PickupInventoryItem},
    {"UseInventoryItem", Script_UseInventoryItem},
    {"IsInventoryItemLocked", Script_IsInventoryItemLocked},
    {"PutItemInBag", Script_PutItemInBag},
    {"PutItemInBackpack", Script_PutItemInBackpack},
    {"PickupBagFromSlot", Script_PickupBagFromSlot},
    {"CursorCanGoInSlot", Script_CursorCanGoInSlot},
    {"ShowInventorySellCursor", Script_ShowInventorySellCursor},
    {"SetInventoryPortaitTexture", Script_SetInventoryPortaitTexture},
    {"GetGuildInfo", Script_GetGuildInfo},
};

// The handler that was in place before this one. It stays null until PanelsChainCharacter runs,
// and also when there was none.
void (*s_previousItemPanel)(uint32_t, uint64_t, int32_t) = nullptr;

void CharacterItemPanel(uint32_t panel, uint64_t guid, int32_t entry) {
    if (panel == ITEMPANEL_CHARACTER_ITEM) {
        CGCharacterInfo::UpdateItem(guid);
    }
    // The earlier handler is called for every panel, including the one dealt with here, so chained
    // rooms miss no refresh.
    if (s_previousItemPanel != nullptr) {
        s_previousItemPanel(panel, guid, entry);
    }
}

}  // namespace

void CGCharacterInfo::RegisterScriptFunctions() {
    FrameScript_RegisterFunctions(kRows);
}

void CGCharacterInfo::UnregisterScriptFunctions() {
    // Takes the same table as the registration, so a function added to kRows is also removed
    // again.
    FrameScript_UnregisterFunctions(kRows);
}

void PanelsChainCharacter(GAMEUIIMPORTS& imports) {
    // A second call must not store this handler as its own predecessor, or each refresh would call
    // itself without end.
    if (imports.refreshItemPanel != CharacterItemPanel) {
        s_previousItemPanel = imports.refreshItemPanel;
        imports.refreshItemPanel = CharacterItemPanel;
    }
}
