// The items a unit shows: a creature's virtual items in its hands or on
// their sheaths, the ranged weapon and ammunition of ranged animations, and
// a player's worn items from its inventory fields.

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
#include "objects/unit/Unit_C.h"

namespace {

constexpr uint32_t kEventUnitAttack = 302;

constexpr uint32_t kDisarmed = 0x200000;
constexpr int32_t kHandSlots[2] = {INVSLOT_MAINHAND, INVSLOT_OFFHAND};
// Equipment slots whose changes dress the model.
constexpr int32_t kDressedSlots[] = {0, 2, 3, 4, 5, 6, 7, 8, 9, 14, 15, 16, 17, 18};

uint8_t EntryByte(const uint32_t* entry, uint32_t byte) { return uint8_t(entry[byte / 4] >> (8 * (byte % 4))); }
uint32_t EntryClass(const uint32_t* e) { return EntryByte(e, 0); }
uint32_t EntrySubclass(const uint32_t* e) { return EntryByte(e, 1); }
uint32_t EntryInvType(const uint32_t* e) { return EntryByte(e, 3); }
uint32_t EntrySheathe(const uint32_t* e) { return EntryByte(e, 4); }

constexpr uint32_t kHandLinks[2] = {1, 2};
constexpr int32_t kItemClassQuiver = 11;
// The inventory type of a tabard.
constexpr int32_t kInventoryTypeTabard = 19;
// Links a shown quiver clears: what hangs where the quiver goes.
constexpr uint32_t kQuiverClearedLinks[] = {28, 30, 31};

// A trail on the item model held at a link of a model; null when nothing
// is held there.
HMODEL__* TrailOnHeld(HMODEL__* model, uint32_t link) {
    HMODEL__* held[1] = {};
    uint32_t count = 1;
    if (model == nullptr || !ModelGetLinkPoint(model, link, held, &count) || count == 0) {
        return nullptr;
    }
    WTOBJECT* trail = WeaponTrailCreate(held[0]);
    HandleClose(reinterpret_cast<HOBJECT__*>(held[0]));
    return reinterpret_cast<HMODEL__*>(trail);
}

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

//                      creatures' virtual items

/// The slot's entry, or null without a display id or while disarming hides it.
const uint32_t* CGUnit_C::GetVirtualItem(uint32_t slot, bool ignoreDisarm) const {
    if (slot > 2) {
        return nullptr;
    }
    if (m_unit[UNIT_VIRTUAL_ITEM_SLOT_DISPLAY + slot] == 0) {
        return nullptr;
    }
    const uint32_t* entry = m_unit + UNIT_VIRTUAL_ITEM_INFO + 2 * slot;
    if (!ignoreDisarm && (GetUnitFlags() & kDisarmed) && slot < 2) {
        const uint32_t* main = m_unit + UNIT_VIRTUAL_ITEM_INFO;
        const bool mainWeapon = m_unit[UNIT_VIRTUAL_ITEM_SLOT_DISPLAY] != 0 && EntryClass(main) == 2;
        if ((slot == 0 && mainWeapon) || (slot == 1 && !mainWeapon && EntryClass(entry) == 2)) {
            return nullptr;
        }
    }
    return entry;
}

uint32_t CGUnit_C::GetVirtualItemDisplayID(uint32_t slot) const {
    if (slot > 2) {
        return 0;
    }
    return m_unit[UNIT_VIRTUAL_ITEM_SLOT_DISPLAY + slot];
}

const ItemDisplayInfoRec* CGUnit_C::GetVirtualItemDisplayRec(uint32_t slot) const {
    return g_itemDisplayInfoDB.GetRecord(int32_t(GetVirtualItemDisplayID(slot)));
}

/// The item of hand 0 or 1 in the hand or on its sheath (only while the
/// native display shows); a creature's off hand stays empty beside a
/// two-handed main-hand weapon.
void CGUnit_C::UpdateHandItem(uint32_t slot, bool fromSheath) {
    const uint32_t* entry = GetVirtualItem(slot, false);
    if (entry == nullptr || m_nativeDisplayID != int32_t(m_unit[UNIT_FIELD_DISPLAYID]) || slot > 1) {
        return;
    }
    bool sheathed;
    if (fromSheath) {
        sheathed = m_sheathed != 0;
        m_renderFlags = sheathed ? (m_renderFlags | 0x400) : (m_renderFlags & ~0x400u);
    } else {
        sheathed = m_sheathed != 0 || (m_renderFlags & 0x400);
    }
    if (slot == 1 && !IsA(TYPE_PLAYER)) {
        const uint32_t* main = GetVirtualItem(0, false);
        if (main != nullptr && EntryClass(main) == 2) {
            switch (EntrySubclass(main)) {
                case 1:
                case 5:
                case 6:
                case 8:
                case 10:
                case 12:
                case 17:
                case 20: return;
                default: break;
            }
        }
    }
    HMODEL__* model = GetCharacterModel();
    if (model == nullptr) {
        return;
    }
    const int32_t link =
        CCharacterComponent::AddHandItem(model, GetVirtualItemDisplayRec(slot), kHandSlots[slot],
                                         int32_t(EntrySheathe(entry)), sheathed, EntryInvType(entry) == 14, false);
    CloseModel(model);
    if (link != -1) {
        UpdateObjComponentVisuals(link, slot);
    }
}

/// Follows the whole-body animation: the ranged pose shows the ranged
/// weapon; the animation's weapon flags hide, sheathe or draw the hands.
void CGUnit_C::UpdateWeaponVisibility() {
    const int32_t anim = m_currentAnims[1];
    if (UnitAnimIsRanged(anim)) {
        if (!(m_renderFlags & 0x800)) {
            m_renderFlags |= 0x800 | 0x400;
            UpdateHandItem(0, false);
            UpdateHandItem(1, false);
            if (HMODEL__* model = GetCharacterModel()) {
                ShowRangedEquipment(model);
                CloseModel(model);
            }
        }
        return;
    }
    m_renderFlags &= ~0x800u;
    const AnimationDataRec* rec = g_animationDataDB.GetRecord(anim);
    const uint32_t flags = rec != nullptr ? rec->m_WeaponFlags : 0;
    HMODEL__* model = GetCharacterModel();
    if (model == nullptr) {
        return;
    }
    if (flags & 0x4) {
        if (!(m_renderFlags & 0x200)) {
            m_renderFlags |= 0x200;
            for (int32_t link : {2, 1, 0}) {
                CCharacterComponent::ShowLink(model, link, 0);
            }
        }
    } else if (flags & 0x10) {
        m_renderFlags &= ~0x200u;
        for (int32_t link : {2, 1, 0}) {
            CCharacterComponent::ShowLink(model, link, 1);
        }
        if (!(m_renderFlags & 0x400)) {
            m_renderFlags |= 0x400;
            UpdateHandItem(0, false);
            UpdateHandItem(1, false);
        }
    } else if (flags & 0x20) {
        m_renderFlags &= ~0x200u;
        for (int32_t link : {2, 1, 0}) {
            CCharacterComponent::ShowLink(model, link, 1);
        }
        if (m_renderFlags & 0x400) {
            m_renderFlags &= ~0x400u;
            ClearRangedEquipment();
            UpdateHandItem(0, false);
            UpdateHandItem(1, false);
        }
    }
    CloseModel(model);
}

void CGUnit_C::ShowRangedEquipment(HMODEL__* model) {
    const uint32_t* entry = GetVirtualItem(2, false);
    if (entry == nullptr || model == nullptr || m_nativeDisplayID != int32_t(m_unit[UNIT_FIELD_DISPLAYID])) {
        return;
    }
    const uint32_t inv = EntryInvType(entry);
    CCharacterComponent::AddHandItem(model, GetVirtualItemDisplayRec(2), INVSLOT_RANGED, 0, false, false,
                                     inv == 25 || inv == 26);
    if (UnitAnimIsBow(m_currentAnims[1]) && m_rangedModel != nullptr) {
        ModelAddLink(model, 35, m_rangedModel, 1.0f);
    }
    // A bow drawn by a player shows the quiver worn in a bag slot.
    CCharacterComponent* component = GetCharComponent();
    if (!UnitAnimIsBow(m_currentAnims[1]) || !IsA(TYPE_PLAYER) || component == nullptr) {
        return;
    }
    const CGItem_C* quiver = static_cast<const CGPlayer_C*>(this)->m_inventory.FindItemOfClass(
        kItemClassQuiver, 0, BAGSEARCH_BAGS | BAGSEARCH_NO_CONTAINERS);
    if (quiver != nullptr) {
        for (uint32_t link : kQuiverClearedLinks) {
            ModelClearLink(model, link);
        }
        component->AddItem(ITEMSLOT_QUIVER, quiver->GetDisplayID());
    }
}

void CGUnit_C::ClearRangedEquipment() {
    HMODEL__* model = GetCharacterModel();
    if (model == nullptr) {
        return;
    }
    ModelClearLink(model, 35);
    if (const uint32_t* entry = GetVirtualItem(2, false)) {
        const uint32_t inv = EntryInvType(entry);
        ModelClearLink(model, inv == 25 || inv == 26 ? 1 : 2);
    }
    if (IsA(TYPE_PLAYER)) {
        if (CCharacterComponent* component = GetCharComponent()) {
            component->RemoveItem(ITEMSLOT_QUIVER);
        }
    }
    CloseModel(model);
}

/// Entry s of the virtual display field changed.
void CGUnit_C::OnVirtualItemChanged(uint32_t slot) {
    if (slot == 2) {
        const uint32_t* entry = GetVirtualItem(2, false);
        SetAmmoDisplay(entry != nullptr ? int32_t(GetVirtualItemDisplayID(2)) : 0,
                       entry != nullptr ? EntryInvType(entry) : 0);
        return;
    }
    if (slot > 1) {
        return;
    }
    HMODEL__* model = GetCharacterModel();
    if (model == nullptr) {
        return;
    }
    if (const uint32_t* entry = GetVirtualItem(slot, false)) {
        CCharacterComponent::AddHandItem(model, GetVirtualItemDisplayRec(slot), kHandSlots[slot],
                                         int32_t(EntrySheathe(entry)), m_sheathed != 0, EntryInvType(entry) == 14,
                                         false);
        SetWeaponTrail(model, slot);
    } else {
        ClearWeaponTrail(slot);
        CCharacterComponent::RemoveHandItem(model, kHandSlots[slot], 0, false);
        CCharacterComponent::ClearHand(model, int32_t(slot));
    }
    CloseModel(model);
}

void CGUnit_C::OnDisarmChanged() {
    HMODEL__* model = GetCharacterModel();
    if (model == nullptr) {
        return;
    }
    const bool disarmed = (GetUnitFlags() & kDisarmed) != 0;
    const uint32_t* main = GetVirtualItem(0, true);
    const bool mainWeapon = main != nullptr && EntryClass(main) == 2;
    const uint32_t* off = GetVirtualItem(1, true);
    const bool offWeapon = off != nullptr && EntryClass(off) == 2;
    const bool hidden[2] = {disarmed, disarmed && !mainWeapon};
    const uint32_t* entries[2] = {main, off};
    for (uint32_t slot = 0; slot < 2; ++slot) {
        if (!(slot == 0 ? mainWeapon : offWeapon)) {
            continue;
        }
        if (!hidden[slot] || m_sheathed != 0) {
            CCharacterComponent::AddHandItem(model, GetVirtualItemDisplayRec(slot), kHandSlots[slot],
                                             int32_t(EntrySheathe(entries[slot])), m_sheathed != 0,
                                             EntryInvType(entries[slot]) == 14, false);
        } else {
            CCharacterComponent::RemoveHandItem(model, kHandSlots[slot], int32_t(EntrySheathe(entries[slot])), false);
        }
    }
    CloseModel(model);
}

void CGUnit_C::OnSheatheChanged() {
    const uint8_t sheathed = (GetUnitFlags() & 0x40000000u) ? 1 : 0;
    if (sheathed == m_sheathed) {
        return;
    }
    m_sheathed = sheathed;
    StartSheathSeq();
}

/// A new ammunition display; the same id again changes nothing.
void CGUnit_C::SetAmmoDisplay(int32_t displayId, uint32_t kind) {
    if (uint32_t(displayId) == m_ammoDisplay) {
        return;
    }
    m_ammoDisplay = uint32_t(displayId);
    CloseModel(m_rangedModel);
    if (displayId != 0) {
        m_rangedModel = CCharacterComponent::MakeAmmoHModel(g_itemDisplayInfoDB.GetRecord(displayId), kind);
    }
    if (m_rangedModel != nullptr && UnitAnimIsBow(m_currentAnims[1])) {
        if (HMODEL__* model = GetCharacterModel()) {
            ModelAddLink(model, 35, m_rangedModel, 1.0f);
            CloseModel(model);
        }
    }
}

//                      weapon trails

/// The first pass after the attachments load gives every empty hand's held
/// model a trail.
int CGUnit_C::UpdateAttachmentLoadStatus() {
    if (!CGObject_C::UpdateAttachmentLoadStatus()) {
        return 0;
    }
    HMODEL__* model = GetCharacterModel();
    for (uint32_t hand = 0; hand < 2; ++hand) {
        if (m_weaponTrails[hand] == nullptr) {
            m_weaponTrails[hand] = TrailOnHeld(model, kHandLinks[hand]);
        }
    }
    if (model != nullptr) {
        CloseModel(model);
    }
    return 1;
}

void CGUnit_C::SetWeaponTrail(HMODEL__* model, uint32_t slot) {
    if (slot > 1) {
        return;
    }
    ClearWeaponTrail(slot);
    m_weaponTrails[slot] = TrailOnHeld(model, kHandLinks[slot]);
}

void CGUnit_C::ClearWeaponTrail(uint32_t slot) {
    if (slot > 1) {
        return;
    }
    WeaponTrailClose(reinterpret_cast<WTOBJECT*>(m_weaponTrails[slot]));
    m_weaponTrails[slot] = nullptr;
}

//                      players' worn items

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
