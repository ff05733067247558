// The equipment of a character by the inventory types of its items, as the
// character-creation outfits give it.

#include "objects/appearance/CharComponent.h"

// Types 5 and 20 share the chest slot, and a type with no case gives -1, which the add and remove
// methods below take as nothing to do.
int32_t CCharacterComponent::ItemSlotOfInventoryType(int32_t inventoryType) {
    switch (inventoryType) {
        case 1: return ITEMSLOT_HELM;
        case 3: return ITEMSLOT_SHOULDER;
        case 4: return ITEMSLOT_SHIRT;
        case 5:
        case 20: return ITEMSLOT_CHEST;
        case 6: return ITEMSLOT_BELT;
        case 7: return ITEMSLOT_PANTS;
        case 8: return ITEMSLOT_BOOTS;
        case 9: return ITEMSLOT_BRACERS;
        case 10: return ITEMSLOT_GLOVES;
        case 19: return ITEMSLOT_TABARD;
        case 16: return ITEMSLOT_CAPE;
        default: return -1;
    }
}

// Works by slot, not by the exact type: passing 20 also takes off a chest item that was added as
// 5.
void CCharacterComponent::RemoveItemByType(int32_t inventoryType) {
    const int32_t slot = ItemSlotOfInventoryType(inventoryType);
    if (slot >= 0) {
        RemoveItem(ITEM_SLOT(slot));
    }
}

void CCharacterComponent::AddItemByType(int32_t inventoryType, int32_t displayId) {
    const int32_t slot = ItemSlotOfInventoryType(inventoryType);
    if (slot < 0) {
        return;
    }
    // Must come before AddItem, since clearing the slot afterwards would take off the new item.
    RemoveItem(ITEM_SLOT(slot));
    AddItem(ITEM_SLOT(slot), displayId);
}
