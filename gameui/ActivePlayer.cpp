// The interface kept in step with the active player: control of the
// character, life and death, the object the camera follows, and the units
// whose names change.

#include "gameui/GameUIInternal.h"
#include "objects/Objects.h"
#include "spells/Spells.h"
#include "ui/FrameScript.h"

using namespace gameui;

namespace gameui {

CGObject_C* ObjectOf(uint64_t guid) {
    if (guid == 0 || ClntObjMgrGetCurrent() == nullptr) {
        return nullptr;
    }
    return OBJECT_PTR(guid);
}

bool CanBeTargetted(const CGObject_C* object) {
    // The unit flag of a unit that no one may select.
    constexpr uint32_t kNotTargetable = 0x02000000;
    return object != nullptr && object->IsA(TYPE_UNIT) &&
           (static_cast<const CGUnit_C*>(object)->GetUnitFlags() & kNotTargetable) == 0;
}

CGUnit_C* UnitOf(uint64_t guid) {
    CGObject_C* object = ObjectOf(guid);
    return object != nullptr && object->IsA(TYPE_UNIT) ? static_cast<CGUnit_C*>(object) : nullptr;
}

CGPlayer_C* ActivePlayer() {
    CGObject_C* object = ObjectOf(ClntObjMgrGetActivePlayer());
    return object != nullptr && object->IsA(TYPE_PLAYER) ? static_cast<CGPlayer_C*>(object) : nullptr;
}

CGUnit_C* ActivePlayerUnit() { return UnitOf(ClntObjMgrGetActivePlayer()); }

float DistanceSq(const CGObject_C* a, const CGObject_C* b) {
    NVeltrax::C3Vector p = a->GetPosition();
    NVeltrax::C3Vector q = b->GetPosition();
    float dx = p.x - q.x;
    float dy = p.y - q.y;
    float dz = p.z - q.z;
    return dx * dx + dy * dy + dz * dz;
}

}  // namespace gameui

namespace {

enum : uint32_t {
    EVENT_UNIT_NAME_UPDATE = 161,
    EVENT_PLAYER_CONTROL_LOST = 174,
    EVENT_PLAYER_CONTROL_GAINED = 175,
    EVENT_PLAYER_ALIVE = 244,
    EVENT_PLAYER_DEAD = 245,
};

void Signal(uint32_t slot) {
    if (CGGameUI::IsInitialized()) {
        FrameScript_SignalEvent(slot);
    }
}

}  // namespace

/// The player gains or loses control of the character.
void CGGameUI::OnClientControlChanged(int hasControl) {
    GAMEUISTATE& s = State();
    int32_t flag = hasControl != 0 ? 1 : 0;
    if (flag == s.m_hasControl) {
        return;
    }
    s.m_hasControl = flag;
    uint64_t player = ClntObjMgrGetActivePlayer();
    if (flag != 0) {
        if (CGUnit_C::m_activeMover == 0 && player != 0) {
            CGUnit_C::SetActiveMover(player);
        }
        Signal(EVENT_PLAYER_CONTROL_GAINED);
        return;
    }
    if (CGUnit_C::m_activeMover == player) {
        CGUnit_C::SetActiveMover(0);
    }
    ClearClientControls();
    Signal(EVENT_PLAYER_CONTROL_LOST);
}

/// Before a teleport: the cursor and the target are emptied and the spell
/// in progress is cancelled.
void CGGameUI::ClearClientControls() {
    CursorClear(1);
    Target(0, 0);
    Spell_C_CancelSpell(true, true, SPELL_FAILED_ERROR);
}

/// PLAYER_ALIVE or PLAYER_DEAD by the active player's health.
void CGGameUI::UpdateActivePlayer() {
    CGObject_C* object = ObjectOf(ClntObjMgrGetActivePlayer());
    if (object == nullptr || !object->IsA(TYPE_UNIT)) {
        return;
    }
    if (int32_t(static_cast<CGUnit_C*>(object)->GetUnitField(UNIT_FIELD_HEALTH)) > 0) {
        Signal(EVENT_PLAYER_ALIVE);
    } else {
        Signal(EVENT_PLAYER_DEAD);
        CursorClear(1);
    }
}

/// The camera follows the object (0: the active player).
void CGGameUI::ResetCamera(uint64_t guid) {
    uint64_t target = guid != 0 ? guid : ClntObjMgrGetActivePlayer();
    if (ObjectOf(target) != nullptr) {
        SetCameraTarget(target);
    }
}

/// A unit's name changed: its name text and every token's event.
void CGGameUI::UnitNameUpdate(uint64_t guid) {
    CGObject_C* object = ObjectOf(guid);
    if (object != nullptr && object->IsA(TYPE_UNIT)) {
        static_cast<CGUnit_C*>(object)->UpdateUnitNameText();
    }
    UnitTooltipUpdate(guid);
    if (IsInitialized()) {
        Script_SendUnitSignal(guid, int(EVENT_UNIT_NAME_UPDATE));
    }
}

/// The main tooltip shows the unit again when the unit it shows changed.
void CGGameUI::UnitTooltipUpdate(uint64_t guid) {
    CGTooltip* tooltip = CGTooltip::GetGameTooltip();
    if (guid != 0 && tooltip != nullptr && tooltip->m_unitGUID == guid && tooltip->IsVisible()) {
        tooltip->SetUnit(0);
        tooltip->SetUnit(guid);
    }
}

bool CGGameUI::HasControl() { return State().m_hasControl != 0; }
