// The items a unit shows: a creature's virtual items in its hands or on
// their sheaths, the ranged weapon and ammunition of ranged animations, and
// the hands' weapon trails.

#include <cstring>

#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "dbcache/DBCache.h"
#include "model/IModel.h"
#include "objects/appearance/CharComponent.h"
#include "objects/items/Item_C.h"
#include "objects/GameUI.h"
#include "objects/ObjMgr.h"
#include "objects/unit/Unit_C.h"

namespace {

// The flag bit in GetUnitFlags that makes GetVirtualItem hide one hand's weapon and that
// OnDisarmChanged reads to take the same weapon off the model.
constexpr uint32_t kDisarmed = 0x200000;
constexpr int32_t kHandSlots[2] = {INVSLOT_MAINHAND, INVSLOT_OFFHAND};

// An item entry is two 32-bit words read as bytes from the low end up. Byte 3 is entry[0] shifted
// right by 24, and byte 4 is the low byte of entry[1]. CGPlayer_C::GetHandItem packs its words in
// this same layout, so a change here has to be made there as well.
uint8_t EntryByte(const uint32_t* entry, uint32_t byte) { return uint8_t(entry[byte / 4] >> (8 * (byte % 4))); }
uint32_t EntryClass(const uint32_t* e) { return EntryByte(e, 0); }
uint32_t EntrySubclass(const uint32_t* e) { return EntryByte(e, 1); }
uint32_t EntryInvType(const uint32_t* e) { return EntryByte(e, 3); }
uint32_t EntrySheathe(const uint32_t* e) { return EntryByte(e, 4); }

// The link of each hand on the character model, indexed by hand: hand 0 at link 1, hand 1 at link
// 2. TrailOnHeld looks there for the model that gets the trail.
constexpr uint32_t kHandLinks[2] = {1, 2};

// A trail on the item model held at a link of a model; null when nothing
// is held there.
HMODEL__* TrailOnHeld(HMODEL__* model, uint32_t link) {
    HMODEL__* held[1] = {};
    // Passed in as the room in the array and read back as the number of models found, so it must
    // be set before the call.
    uint32_t count = 1;
    if (model == nullptr || !ModelGetLinkPoint(model, link, held, &count) || count == 0) {
        return nullptr;
    }
    WTOBJECT* trail = WeaponTrailCreate(held[0]);
    // The link query hands out a handle that has to be closed here, once the trail has been made
    // on it.
    HandleClose(reinterpret_cast<HOBJECT__*>(held[0]));
    // The cast only suits the type of m_weaponTrails. ClearWeaponTrail casts back and closes it
    // with WeaponTrailClose, so such a pointer must not go to CloseModel.
    return reinterpret_cast<HMODEL__*>(trail);
}

// Takes the pointer by reference and nulls it, so a second call on the same variable does nothing.
// SetAmmoDisplay relies on this to leave m_rangedModel null when no new model follows.
void CloseModel(HMODEL__*& model) {
    if (model != nullptr) {
        HandleClose(reinterpret_cast<HOBJECT__*>(model));
        model = nullptr;
    }
}

}  // namespace

//                      creatures' virtual items

/// The slot's entry, or null without a display id or while disarming hides it.
/// A player answers with its own (a fault of the caller to ask here).
const uint32_t* CGUnit_C::GetVirtualItem(uint32_t slot, bool ignoreDisarm) const {
    QASSERT(!IsA(TYPE_PLAYER));
    if (slot > 2) {
        return nullptr;
    }
    if (m_unit[UNIT_VIRTUAL_ITEM_SLOT_DISPLAY + slot] == 0) {
        return nullptr;
    }
    // Each slot owns two words of the info field, so slot 2 starts at word 4.
    const uint32_t* entry = m_unit + UNIT_VIRTUAL_ITEM_INFO + 2 * slot;
    // Disarming hides at most one hand and leaves the ranged slot alone. With weapons (class 2) in
    // both hands, slot 0 gives null and slot 1 still answers; the off hand's weapon is hidden only
    // when the main hand holds no weapon.
    if (!ignoreDisarm && (GetUnitFlags() & kDisarmed) && slot < 2) {
        const uint32_t* main = m_unit + UNIT_VIRTUAL_ITEM_INFO;
        const bool mainWeapon = m_unit[UNIT_VIRTUAL_ITEM_SLOT_DISPLAY] != 0 && EntryClass(main) == 2;
        if ((slot == 0 && mainWeapon) || (slot == 1 && !mainWeapon && EntryClass(entry) == 2)) {
            return nullptr;
        }
    }
    return entry;
}

// The raw display id, whether or not disarming hides the item; 0 stands for an empty slot or one
// out of range.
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
    // An empty or disarmed hand returns here with the model untouched, so this method only adds.
    // Taking an item off is the work of OnVirtualItemChanged and OnDisarmChanged.
    const uint32_t* entry = GetVirtualItem(slot, false);
    if (entry == nullptr || m_nativeDisplayID != int32_t(m_unit[UNIT_FIELD_DISPLAYID]) || slot > 1) {
        return;
    }
    bool sheathed;
    // With fromSheath, m_sheathed decides and the 0x400 bit is rewritten to agree with it.
    // Otherwise either of the two puts the item on its sheath, which lets UpdateWeaponVisibility
    // sheathe the hands for an animation by setting the bit while m_sheathed stays 0.
    if (fromSheath) {
        sheathed = m_sheathed != 0;
        m_renderFlags = sheathed ? (m_renderFlags | 0x400) : (m_renderFlags & ~0x400u);
    } else {
        sheathed = m_sheathed != 0 || (m_renderFlags & 0x400);
    }
    if (slot == 1 && MainHandHidesOffHand()) {
        return;
    }
    HMODEL__* model = GetCharacterModel();
    if (model == nullptr) {
        return;
    }
    const int32_t link =
        CCharacterComponent::AddHandItem(model, GetVirtualItemDisplayRec(slot), kHandSlots[slot],
                                         int32_t(EntrySheathe(entry)), sheathed, EntryInvType(entry) == 14, false);
    CloseModel(model);
    // A link of -1 means no link was given for the item, so there are no visuals to update.
    if (link != -1) {
        UpdateObjComponentVisuals(link, slot);
    }
}

/// A two-handed main-hand weapon (its subclass says so) leaves the off hand
/// empty.
bool CGUnit_C::MainHandHidesOffHand() const {
    // Asked with disarming in force: a disarmed main-hand weapon gives null here, and the off hand
    // is then free to show.
    const uint32_t* main = GetVirtualItem(0, false);
    // The subclass numbers below are tested for class 2 only; the same number under another class
    // must not empty the off hand.
    if (main == nullptr || EntryClass(main) != 2) {
        return false;
    }
    switch (EntrySubclass(main)) {
        case 1:
        case 5:
        case 6:
        case 8:
        case 10:
        case 12:
        case 17:
        case 20: return true;
        default: return false;
    }
}

/// Follows the whole-body animation: the ranged pose shows the ranged
/// weapon; the animation's weapon flags hide, sheathe or draw the hands.
void CGUnit_C::UpdateWeaponVisibility() {
    const int32_t anim = m_currentAnims[1];
    if (UnitAnimIsRanged(anim)) {
        // Bit 0x800 records that the ranged pose is already dressed, so further updates during it
        // rebuild nothing.
        if (!(m_renderFlags & 0x800)) {
            // 0x400 has to be set before the two UpdateHandItem calls, which read it to move the
            // hand items to their sheaths and make room for the ranged weapon.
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
    // Only the pose bit goes here. 0x400 stays set, so the hands remain sheathed and the ranged
    // weapon stays up until an animation with flag 0x20 draws the hands again.
    m_renderFlags &= ~0x800u;
    const AnimationDataRec* rec = g_animationDataDB.GetRecord(anim);
    const uint32_t flags = rec != nullptr ? rec->m_WeaponFlags : 0;
    // Most animations leave the weapons as they are: no model is taken then.
    if (!(flags & (0x4 | 0x10 | 0x20))) {
        return;
    }
    HMODEL__* model = GetCharacterModel();
    if (model == nullptr) {
        return;
    }
    // The flags are tried in order: 0x4 hides and wins over 0x10, which sheathes, and that wins
    // over 0x20, which draws. Bit 0x200 remembers that the links are hidden, so hiding is done
    // once.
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
            // The ranged weapon comes off before the hands are filled, because it is cleared from
            // link 1 or 2. Done afterwards, this could clear a weapon just drawn into that hand.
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
    // Inventory types 25 and 26 are held at link 1, other ranged items at link 2.
    // ClearRangedEquipment makes the same test, and the two must agree or the weapon stays in the
    // hand.
    const uint32_t inv = EntryInvType(entry);
    CCharacterComponent::AddHandItem(model, GetVirtualItemDisplayRec(2), INVSLOT_RANGED, 0, false, false,
                                     inv == 25 || inv == 26);
    // The ammunition model made by SetAmmoDisplay hangs at link 35 during bow animations only; it
    // is null while no ammunition display is set.
    if (UnitAnimIsBow(m_currentAnims[1]) && m_rangedModel != nullptr) {
        ModelAddLink(model, 35, m_rangedModel, 1.0f);
    }
    if (UnitAnimIsBow(m_currentAnims[1])) {
        ShowQuiver(model);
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
    ClearQuiver();
    CloseModel(model);
}

/// Entry s of the virtual display field changed.
void CGUnit_C::OnVirtualItemChanged(uint32_t slot) {
    // The ranged slot puts nothing in a hand here. It only renews the ammunition model, and an
    // empty slot passes 0 to drop it; the weapon itself appears with the ranged pose.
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
        // The trail is made on the item model found at the hand's link, so the item has to be
        // added first.
        SetWeaponTrail(model, slot);
    } else {
        // Undone in the reverse order: the trail is closed while the item it was made on still
        // hangs there.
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
    // Asked with ignoreDisarm, since the weapon to be taken off or put back is the very one
    // disarming would hide.
    const uint32_t* main = GetVirtualItem(0, true);
    const bool mainWeapon = main != nullptr && EntryClass(main) == 2;
    const uint32_t* off = GetVirtualItem(1, true);
    const bool offWeapon = off != nullptr && EntryClass(off) == 2;
    // The main hand's entry counts only if it holds a weapon, as the loop skips other items.
    // Disarmed with two weapons, the main hand is cleared and the off hand is added again.
    const bool hidden[2] = {disarmed, disarmed && !mainWeapon};
    const uint32_t* entries[2] = {main, off};
    for (uint32_t slot = 0; slot < 2; ++slot) {
        if (!(slot == 0 ? mainWeapon : offWeapon)) {
            continue;
        }
        // A sheathed weapon keeps its place on the sheath even while disarmed; only a drawn one
        // disappears.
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
    // The flags can change for other reasons, so the sheathing sequence starts only when this one
    // bit differs from the stored state.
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
    // The old model is closed and nulled first, so a display id of 0 simply leaves no ammunition.
    CloseModel(m_rangedModel);
    if (displayId != 0) {
        m_rangedModel = CCharacterComponent::MakeAmmoHModel(g_itemDisplayInfoDB.GetRecord(displayId), kind);
    }
    // In the middle of a bow animation the new model is hung at once; otherwise
    // ShowRangedEquipment hangs it when the pose begins.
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
        // A hand that already has a trail keeps it. Clearing OBJFLAG_ATTACHMENTS_LOADED, as the
        // player's equipment change does, is meant to bring this pass round again.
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
    // The old trail is closed before its pointer is overwritten, or its handle would be lost. When
    // the link holds nothing, the slot is left null.
    ClearWeaponTrail(slot);
    m_weaponTrails[slot] = TrailOnHeld(model, kHandLinks[slot]);
}

void CGUnit_C::ClearWeaponTrail(uint32_t slot) {
    if (slot > 1 || m_weaponTrails[slot] == nullptr) {
        return;
    }
    WeaponTrailClose(reinterpret_cast<WTOBJECT*>(m_weaponTrails[slot]));
    m_weaponTrails[slot] = nullptr;
}
