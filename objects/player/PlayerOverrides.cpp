// The player's overrides of the unit's drawing and sounds: the active
// player hidden by the camera, the wait for its items' records, its cries,
// the chest armour's impact kind and foley sound, the worn hand items, the
// name over its head, its idle facing, its ghost and its quest dialog.

#include "db/ClientDB.h"
#include "dbcache/DBCache.h"
#include "dbcache/ItemStats.h"
#include "events/Events.h"
#include "math/Math.h"
#include "model/IModel.h"
#include "objects/appearance/CharComponent.h"
#include "objects/GameUI.h"
#include "objects/ObjMgr.h"
#include "objects/player/PlayerInternal.h"
#include "objects/player/PlayerServices.h"
#include "objects/unit/PlayerNames.h"
#include "sound/Sound.h"

namespace {

constexpr uint32_t kChestSlot = 4;
constexpr int32_t kItemClassArmor = 4;
constexpr uint32_t kItemClassWeapon = 2;
constexpr uint32_t kDisarmed = 0x200000;

// Per sound kind: the chance in percent that a sound not forced plays, and
// its sound category.
struct PLAYERSOUNDDESC {
    uint32_t chance;
    SOUNDCATEGORIES category;
};
const PLAYERSOUNDDESC kPlayerSounds[NUM_UNITSOUNDTYPES] = {
    {35, SOUNDCATEGORY_5},  {100, SOUNDCATEGORY_5}, {30, SOUNDCATEGORY_7},  {100, SOUNDCATEGORY_7},
    {100, SOUNDCATEGORY_0}, {100, SOUNDCATEGORY_0}, {40, SOUNDCATEGORY_0},  {100, SOUNDCATEGORY_0},
    {100, SOUNDCATEGORY_9}, {100, SOUNDCATEGORY_0}, {100, SOUNDCATEGORY_0}, {100, SOUNDCATEGORY_0},
    {100, SOUNDCATEGORY_7}, {100, SOUNDCATEGORY_0}, {100, SOUNDCATEGORY_0}, {100, SOUNDCATEGORY_0},
};

}  // namespace

/// The active player the camera hides is not drawn, but its model's events
/// (footsteps, sounds) still run where it stands.
bool CGPlayer_C::ShouldRender(uint32_t flags) {
    if (Player_C_GetPlayerRender() == 0 && IsActivePlayer()) {
        if (m_model != nullptr) {
            ModelProcessEvents(m_model, GetPosition(), GetFacing(), NVeltrax::C3Vector(0.0f, 0.0f, 1.0f), 1.0f);
        }
        // Its floating texts go on and end as if it were drawn.
        UpdateUnitNameWorldText();
        ObjectSetNotRendering();
        return false;
    }
    return CGUnit_C::ShouldRender(flags);
}

/// Drawn once every worn item's record has come (then for good).
bool CGPlayer_C::IsReadyToDraw() const {
    if (m_readyToDraw != 0) {
        return true;
    }
    if (m_pendingItemLoads != 0) {
        return false;
    }
    const_cast<CGPlayer_C*>(this)->m_readyToDraw = 1;
    return true;
}

/// The record of the item worn on the chest, or null.
const ItemStats_C* CGPlayer_C::GetChestItem() const {
    const CGItem_C* item = playerinternal::ObjectOf<CGItem_C>(m_inventory.GetItemGUID(kChestSlot), TYPE_ITEM);
    return item != nullptr ? item->GetStats() : nullptr;
}

/// The chest item's class, subclass and material, as the unit's item
/// descriptions hold them; without a chest item the unit's (none).
const uint32_t* CGPlayer_C::GetDefendingItem() const {
    const ItemStats_C* chest = GetChestItem();
    if (chest == nullptr) {
        return CGUnit_C::GetDefendingItem();
    }
    m_defendingItem[0] = (uint32_t(chest->m_classID) & 0xFF) | (uint32_t(chest->m_subClassID) & 0xFF) << 8 |
                         (uint32_t(chest->m_material) & 0xFF) << 16;
    m_defendingItem[1] = 0;
    return m_defendingItem;
}

/// The locked target stands for the player's own while the player's melee
/// is on that very unit.
uint64_t CGPlayer_C::GetLocalTarget() const {
    const uint64_t locked = GameUILockedTarget();
    if (locked != 0 && locked == m_combat.IsAttacking()) {
        return locked;
    }
    return CGUnit_C::GetLocalTarget();
}

/// The chest armour's material: 2 for a material of flag 0x2, 1 for 0x4,
/// else 0 (and 0 without chest armour).
uint32_t CGPlayer_C::GetImpactType() const {
    const ItemStats_C* chest = GetChestItem();
    if (chest == nullptr || chest->m_classID != kItemClassArmor) {
        return 0;
    }
    const MaterialRec* material = g_materialDB.GetRecord(chest->m_material);
    if (material == nullptr) {
        return 0;
    }
    return (material->m_Flags & 0x2) ? 2 : (material->m_Flags & 0x4) ? 1 : 0;
}

/// A player's cries by the players' own chances: the voice comes from 2.0
/// above the feet, and the active player's own wound and crush cries (kinds
/// 2, 3 and 12) play in the player's sound category.
void CGPlayer_C::PlayUnitSound(uint32_t soundType, int force) {
    if (soundType >= NUM_UNITSOUNDTYPES) {
        return;
    }
    SOUNDCATEGORIES category = kPlayerSounds[soundType].category;
    if (IsActivePlayer() && (soundType == 2 || soundType == 3 || soundType == 12)) {
        category = SOUNDCATEGORY_8;
    }
    NVeltrax::C3Vector position = GetPosition();
    position.z += 2.0f;
    PlayKindSound(soundType, force, kPlayerSounds[soundType].chance, category, position);
}

/// The chest item's material rustles where the player stands.
void CGPlayer_C::PlayFoleySound() {
    if (const ItemStats_C* chest = GetChestItem()) {
        UnitSoundCalls().playFoley(chest->m_material, GetPosition());
    }
}

/// The map the object manager is on.
int32_t CGPlayer_C::GetNewContinentID() { return int32_t(ClntObjMgrGetMapID()); }

/// The worn item of a hand or the ranged slot as a unit's item description;
/// while disarmed (unless ignoreDisarm) a main-hand weapon is hidden, and an
/// off-hand weapon is when the main hand holds none.
const uint32_t* CGPlayer_C::GetVirtualItem(uint32_t slot, bool ignoreDisarm) const {
    if (slot > 2) {
        return nullptr;
    }
    static uint32_t s_entries[3][2];
    int32_t display = 0;
    if (!GetHandItem(slot, s_entries[slot], &display)) {
        return nullptr;
    }
    if (!ignoreDisarm && (GetUnitFlags() & kDisarmed) && slot < 2) {
        uint32_t main[2] = {};
        const bool mainWeapon = GetHandItem(0, main, &display) && (main[0] & 0xFF) == kItemClassWeapon;
        if ((slot == 0 && mainWeapon) || (slot == 1 && !mainWeapon && (s_entries[1][0] & 0xFF) == kItemClassWeapon)) {
            return nullptr;
        }
    }
    return s_entries[slot];
}

uint32_t CGPlayer_C::GetVirtualItemDisplayID(uint32_t slot) const {
    uint32_t entry[2];
    int32_t display = 0;
    return GetHandItem(slot, entry, &display) ? uint32_t(display) : 0;
}

/// Hidden players show their name only as the locked target.
bool CGPlayer_C::ShouldRenderUnitName(uint32_t mode) const {
    const uint64_t locked = GameUILockedTarget();
    const bool isLocked = locked != 0 && locked == GetGUID();
    if ((FieldByte(m_unit, UNIT_FIELD_BYTES_1, 3) & 0x3) && !isLocked) {
        return false;
    }
    if (GetGUID() == ClntObjMgrGetActivePlayer()) {
        const CVar* own = CVar::Lookup("UnitNameRenderOwn");
        if (own != nullptr && own->GetInt() == 0) {
            return false;
        }
    }
    switch (mode) {
        case 1: return isLocked;
        case 2:
        case 3: return true;
        default: return false;
    }
}

uint32_t CGPlayer_C::UpdateUnitNameString(uint32_t playerMask, uint32_t unitMask, char* buffer, uint32_t size) const {
    const uint32_t mask = GetGUID() == ClntObjMgrGetActivePlayer() ? playerMask : unitMask;
    return CGUnit_C::UpdateUnitNameString(mask, mask, buffer, size);
}

/// A player plays what it asks for, unless mounted or in a form that moves
/// as the creature does.
bool CGPlayer_C::KeepsRequestedAnim() const { return !IsMounted() && !IsShapeShifted(); }

const char* CGPlayer_C::GetUnitName() {
    const uint64_t guid = GetGUID();
    if (const NameCache* name = g_nameDBCache.GetRecord(guid, guid, NameQueryCallback, nullptr)) {
        return name->m_name;
    }
    return GetCreatureName();
}

bool CGPlayer_C::GetComponentAppearance(ComponentData* data) const {
    const uint32_t* player = m_playerData;
    data->race = FieldByte(m_unit, UNIT_FIELD_BYTES_0, 0);
    data->sex = FieldByte(m_unit, UNIT_FIELD_BYTES_0, 2);
    data->skinColor = FieldByte(player, PLAYER_BYTES, 0);
    data->face = FieldByte(player, PLAYER_BYTES, 1);
    data->hairStyle = FieldByte(player, PLAYER_BYTES, 2);
    data->hairColor = FieldByte(player, PLAYER_BYTES, 3);
    data->facialHair = FieldByte(player, PLAYER_BYTES_2, 1);
    return true;
}

bool CGPlayer_C::FacesTargetWhenIdle() const { return !(m_unit[UNIT_FIELD_FLAGS] & 0x8); }

bool CGPlayer_C::ReactsToStandState() const { return GetGUID() == ClntObjMgrGetActivePlayer(); }

bool CGPlayer_C::IsGhost() const { return (FieldByte(m_playerData, PLAYER_BYTES_2, 0) & 0x10) != 0; }

void CGPlayer_C::OnQuestGiverGone(uint64_t giver) {
    if (giver != 0 && PlayerQuestPanel().npc == giver) {
        PlayerQuestGiverFinished();
    }
}
