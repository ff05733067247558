// A player's worn items: the hand and ranged items its inventory holds, the
// guild tabard's display, the quiver beside a drawn bow, and the items that
// dress its appearance as its equipment slots change.

#include <cstring>

#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "dbcache/DBCache.h"
#include "model/IModel.h"
#include "objects/appearance/CharComponent.h"
#include "objects/items/Item_C.h"
#include "objects/GameUI.h"
#include "objects/ObjMgr.h"
#include "objects/player/Player_C.h"

namespace {

constexpr uint32_t kEventUnitAttack = 302;

// Equipment slots whose changes dress the model.
constexpr int32_t kDressedSlots[] = {0, 2, 3, 4, 5, 6, 7, 8, 9, 14, 15, 16, 17, 18};
constexpr int32_t kItemClassQuiver = 11;
// The inventory type of a tabard.
constexpr int32_t kInventoryTypeTabard = 19;
// Links a shown quiver clears: what hangs where the quiver goes.
constexpr uint32_t kQuiverClearedLinks[] = {28, 30, 31};

void CloseModel(HMODEL__*& model) {
    if (model != nullptr) {
        HandleClose(reinterpret_cast<HOBJECT__*>(model));
        model = nullptr;
    }
}

// The item record of an item object, asked for when missing (the callback
// dresses the owner once it arrives).
const ItemStats_C* ItemRecordOf(const CGObject_C* item, bool query);

void ItemRecordArrived(int32_t, const uint64_t& guid, void*, bool found) {
    if (!found) {
        return;
    }
    CGObject_C* item = ClntObjMgrObjectPtr(guid, __FILE__, __LINE__);
    if (item == nullptr || !item->IsA(TYPE_ITEM)) {
        return;
    }
    const uint64_t owner = FieldGUID(static_cast<CGItem_C*>(item)->m_block, ITEM_FIELD_OWNER);
    CGObject_C* object = ClntObjMgrObjectPtr(owner, __FILE__, __LINE__);
    if (object != nullptr && object->IsA(TYPE_PLAYER)) {
        static_cast<CGPlayer_C*>(object)->EquipItem(static_cast<CGItem_C*>(item));
    }
}

const ItemStats_C* ItemRecordOf(const CGObject_C* item, bool query) {
    if (item == nullptr || !item->IsA(TYPE_ITEM)) {
        return nullptr;
    }
    const int32_t entry = int32_t(item->GetFields()[OBJECT_FIELD_ENTRY]);
    return g_itemDBCache.GetRecord(entry, item->GetGUID(), query ? ItemRecordArrived : nullptr, nullptr);
}

CGItem_C* ItemObject(uint64_t guid) {
    if (guid == 0) {
        return nullptr;
    }
    CGObject_C* object = ClntObjMgrObjectPtr(guid, __FILE__, __LINE__);
    return object != nullptr && object->IsA(TYPE_ITEM) ? static_cast<CGItem_C*>(object) : nullptr;
}

}  // namespace

bool CGPlayer_C::GetHandItem(uint32_t slot, uint32_t entry[2], int32_t* displayId) const {
    static const int32_t kSlots[3] = {INVSLOT_MAINHAND, INVSLOT_OFFHAND, INVSLOT_RANGED};
    if (slot > 2) {
        return false;
    }
    const ItemStats_C* rec = ItemRecordOf(ItemObject(m_inventory.GetItemGUID(uint32_t(kSlots[slot]))), false);
    if (rec == nullptr || rec->m_displayInfoID <= 0) {
        return false;
    }
    entry[0] = (uint32_t(rec->m_classID) & 0xFF) | (uint32_t(rec->m_subClassID) & 0xFF) << 8 |
               (uint32_t(rec->m_inventoryType) & 0xFF) << 24;
    entry[1] = uint32_t(rec->m_sheatheType) & 0xFF;
    *displayId = rec->m_displayInfoID;
    return true;
}

/// The display of the guild tabard in the tabard slot: a tabard whose
/// display carries the guild design; 0 for anything else.
int32_t CGPlayer_C::GuildTabardDisplay() const {
    const ItemStats_C* rec = ItemRecordOf(ItemObject(m_inventory.GetItemGUID(uint32_t(INVSLOT_TABARD))), false);
    if (rec == nullptr || rec->m_inventoryType != kInventoryTypeTabard || rec->m_displayInfoID <= 0) {
        return 0;
    }
    const ItemDisplayInfoRec* display = g_itemDisplayInfoDB.GetRecord(rec->m_displayInfoID);
    return display != nullptr && (display->m_Flags & 0x1) ? rec->m_displayInfoID : 0;
}

/// The worn items say for themselves what the hands hold.
bool CGPlayer_C::MainHandHidesOffHand() const { return false; }

/// The quiver worn in a bag slot goes where the drawn bow's ammunition hangs.
void CGPlayer_C::ShowQuiver(HMODEL__* model) {
    CCharacterComponent* component = GetCharComponent();
    if (component == nullptr || model == nullptr) {
        return;
    }
    const CGItem_C* quiver =
        m_inventory.FindItemOfClass(kItemClassQuiver, 0, BAGSEARCH_BAGS | BAGSEARCH_NO_CONTAINERS);
    if (quiver != nullptr) {
        for (uint32_t link : kQuiverClearedLinks) {
            ModelClearLink(model, link);
        }
        component->AddItem(ITEMSLOT_QUIVER, quiver->GetDisplayID());
    }
}

void CGPlayer_C::ClearQuiver() {
    if (CCharacterComponent* component = GetCharComponent()) {
        component->RemoveItem(ITEMSLOT_QUIVER);
    }
}

/// Dresses the appearance with the item in every slot that holds it.
void CGPlayer_C::EquipItem(CGItem_C* item) {
    CCharacterComponent* component = GetCharComponent();
    if (item == nullptr || component == nullptr) {
        return;
    }
    const ItemStats_C* rec = ItemRecordOf(item, true);
    if (rec == nullptr || rec->m_displayInfoID <= 0) {
        return;
    }
    for (int32_t slot : kDressedSlots) {
        if (m_inventory.GetItemGUID(uint32_t(slot)) != item->GetGUID()) {
            continue;
        }
        switch (slot) {
            case INVSLOT_RANGED: SetAmmoDisplay(rec->m_displayInfoID, uint32_t(rec->m_inventoryType)); break;
            case INVSLOT_MAINHAND:
            case INVSLOT_OFFHAND: {
                // The trail goes on the item model once it hangs in the hand.
                const uint32_t hand = slot == INVSLOT_MAINHAND ? 0 : 1;
                UpdateHandItem(hand, false);
                if (HMODEL__* model = GetCharacterModel()) {
                    SetWeaponTrail(model, hand);
                    CloseModel(model);
                }
                break;
            }
            case INVSLOT_TABARD: ApplyGuildTabard(); break;
            default: component->AddItemBySlot(INVENTORY_SLOTS(slot), rec->m_displayInfoID); break;
        }
    }
}

void CGPlayer_C::EquipAllItems() {
    for (uint32_t slot = 0; slot < NUM_DRESSED_SLOTS; ++slot) {
        if (CGItem_C* item = ItemObject(m_inventory.GetItemGUID(slot))) {
            EquipItem(item);
        }
    }
}

/// An equipment slot's item changed: the old item's look comes off, the
/// new one's goes on.
int CGPlayer_C::UpdateInventoryComponent(uint32_t offset, const void* previousValue) {
    const uint32_t base = 4 * PLAYER_FIELD_INV_SLOT_HEAD;
    if (offset < base) {
        return 1;
    }
    const uint32_t slot = (offset - base) / 8;
    uint64_t previous = 0;
    std::memcpy(&previous, previousValue, 8);
    const uint64_t current = m_inventory.GetItemGUID(slot);
    if (current == previous) {
        ConsolePrintf("CGPlayer_C::UpdateInventoryComponent prevGuid == currGuid, update ignored");
        return 1;
    }
    CGItem_C* oldItem = ItemObject(previous);
    CGItem_C* newItem = ItemObject(current);
    // The trade-skill and craft lists and the action bar show the new tools.
    GameUIRefreshItemPanel(ITEMPANEL_TRADESKILL_LIST, 0, 0);
    GameUIRefreshItemPanel(ITEMPANEL_CRAFT_LIST, 0, 0);
    for (const CGItem_C* item : {oldItem, newItem}) {
        if (item != nullptr) {
            GameUIRefreshItemPanel(ITEMPANEL_ACTIONBAR_ITEM, 0, item->GetEntryID());
        }
    }
    // A new weapon changes the attack, the combat stance and (main hand)
    // the spells that need it.
    if (slot == INVSLOT_MAINHAND || slot == INVSLOT_OFFHAND) {
        GameUISignalEvent(kEventUnitAttack, "%s", "player");
        UpdateCombatStandAnim(false);
        if (slot == INVSLOT_MAINHAND) {
            GameUIRefresh(GAMEUIREFRESH_SPELLBOOK);
        }
    }
    CCharacterComponent* component = GetCharComponent();
    if (component == nullptr || slot >= NUM_DRESSED_SLOTS) {
        return 1;
    }
    const bool hand = slot == INVSLOT_MAINHAND || slot == INVSLOT_OFFHAND;
    HMODEL__* model = GetCharacterModel();
    if (oldItem != nullptr) {
        if (hand) {
            ClearWeaponTrail(slot == INVSLOT_MAINHAND ? 0 : 1);
            const ItemStats_C* rec = ItemRecordOf(oldItem, false);
            CCharacterComponent::RemoveHandItem(
                model, int32_t(slot), rec != nullptr ? rec->m_sheatheType : 0,
                slot == INVSLOT_OFFHAND && rec != nullptr && rec->m_inventoryType == 14);
        } else {
            component->RemoveItemBySlot(INVENTORY_SLOTS(slot));
        }
    }
    if (newItem != nullptr) {
        EquipItem(newItem);
        if (IsActivePlayer()) {
            GameUIRefreshPlayerAlpha();
        }
        UpdateObjComponentVisuals(newItem);
    } else if (oldItem == nullptr) {
        if (hand) {
            ClearWeaponTrail(slot == INVSLOT_MAINHAND ? 0 : 1);
            CCharacterComponent::ClearHand(model, slot == INVSLOT_MAINHAND ? 0 : 1);
        } else {
            component->RemoveItemBySlot(INVENTORY_SLOTS(slot));
        }
    }
    if (model != nullptr) {
        CloseModel(model);
    }
    // Items that hang from links load again: the next pass gives the hands
    // their trails.
    if (slot == INVSLOT_HEAD || slot == INVSLOT_SHOULDER || hand) {
        m_objectFlags &= ~uint32_t(OBJFLAG_ATTACHMENTS_LOADED);
    }
    GameUIUnitModelUpdate(GetGUID());
    return 1;
}

int CGPlayer_C::OnUpdateInventoryComponent(uint64_t guid, uint32_t offset, uint32_t, const void* previous, void*) {
    CGObject_C* object = ClntObjMgrObjectPtr(guid, __FILE__, __LINE__);
    if (object == nullptr || !object->IsA(TYPE_PLAYER)) {
        return 1;
    }
    return static_cast<CGPlayer_C*>(object)->UpdateInventoryComponent(offset, previous);
}

/// Registers the inventory handlers of the dressed slots.
void PlayerEquipmentInitialize() {
    for (int32_t slot : kDressedSlots) {
        ClntObjMgrSetTypeMirrorHandler(ID_PLAYER, 4 * (PLAYER_FIELD_INV_SLOT_HEAD + 2 * uint32_t(slot)), 8,
                                       CGPlayer_C::OnUpdateInventoryComponent, nullptr, HANDLER_PRIORITY_HIGH);
    }
}

void PlayerEquipmentShutdown() {
    for (int32_t slot : kDressedSlots) {
        ClntObjMgrUnsetTypeMirrorHandler(ID_PLAYER, 4 * (PLAYER_FIELD_INV_SLOT_HEAD + 2 * uint32_t(slot)),
                                         CGPlayer_C::OnUpdateInventoryComponent, nullptr);
    }
}
