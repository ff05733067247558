// Far sight: the active player looks through another object (a possessed
// creature, a scrying effect). The camera follows the object named by the
// player's far-sight field; the server is told when far sight starts and
// ends, and a possessed creature becomes the unit this client moves.

#include "objects/GameUI.h"
#include "objects/player/PlayerInternal.h"

using namespace playerinternal;

namespace {

constexpr uint32_t kFarSightOn = 0x2;  // m_playerFlags

// The object the world frame's camera follows; 0 while it follows the
// active player.
uint64_t s_cameraTarget = 0;

void SendFarSight(uint8_t on) {
    CDataStore msg;
    msg.Put(CMSG_FAR_SIGHT).Put(on);
    Send(msg);
}

uint64_t ControllerOf(const CGUnit_C& unit) {
    const uint64_t charmer = FieldGUID(unit.m_unit, UNIT_FIELD_CHARMEDBY);
    return charmer != 0 ? charmer : FieldGUID(unit.m_unit, UNIT_FIELD_CREATEDBY);
}

}  // namespace

/// The GUID the camera follows: the active camera's target, else (no camera,
/// or one that follows nothing yet) the far-sight object, else the active
/// player.
uint64_t CGPlayer_C::GetCameraTarget() {
    uint64_t followed = 0;
    if (GameUIActiveCamera(&followed) && followed != 0) {
        return followed;
    }
    return s_cameraTarget != 0 ? s_cameraTarget : ClntObjMgrGetActivePlayer();
}

uint64_t MovementCameraTarget() { return CGPlayer_C::GetCameraTarget(); }

/// Far sight is on while the object the field names exists and the camera
/// does not follow it yet; otherwise it goes off.
void CGPlayer_C::ToggleFarSight() {
    if (!IsActivePlayer()) {
        return;
    }
    const uint64_t guid = FieldGUID(m_playerData, PLAYER_FARSIGHT);
    CGObject_C* object = guid != 0 ? OBJECT_PTR(guid) : nullptr;
    if (object != nullptr && GetCameraTarget() != guid) {
        CombatModeLeave();
        const bool possessed = object->IsA(TYPE_UNIT) && static_cast<CGUnit_C*>(object)->IsPossessed() &&
                               ControllerOf(*static_cast<CGUnit_C*>(object)) == GetGUID();
        SetActiveMover(possessed ? guid : 0);
        if (!(m_playerFlags & kFarSightOn)) {
            SendFarSight(1);
            m_playerFlags |= kFarSightOn;
        }
        s_cameraTarget = guid;
        GameUISetCameraTarget(guid);
        return;
    }
    if (m_playerFlags & kFarSightOn) {
        m_playerFlags &= ~kFarSightOn;
        SendFarSight(0);
    }
    s_cameraTarget = 0;
    GameUISetCameraTarget(0);
    SetActiveMover(GetGUID());
}

/// An object the far-sight field names came into range; nothing while far
/// sight is on already.
void CGPlayer_C::SetFarSightFocus(CGObject_C*) {
    if (!(m_playerFlags & kFarSightOn)) {
        ToggleFarSight();
    }
}

/// The far-sight field changed: far sight follows whether its object exists.
int CGPlayer_C::FarsightChangeHandler(uint64_t guid, uint32_t, uint32_t, const void*, void*) {
    CGPlayer_C* player = ActivePlayer();
    if (player == nullptr || player->GetGUID() != guid) {
        return 1;
    }
    const uint64_t sight = FieldGUID(player->m_playerData, PLAYER_FARSIGHT);
    const bool exists = sight != 0 && OBJECT_PTR(sight) != nullptr;
    const bool on = (player->m_playerFlags & kFarSightOn) != 0;
    if (exists != on) {
        player->ToggleFarSight();
    }
    return 1;
}

/// Hands the far-sight focus to the active player when its field names
/// this object.
void FarSightCheckFocus(CGObject_C* object) {
    CGPlayer_C* player = ActivePlayer();
    if (object == nullptr || player == nullptr) {
        return;
    }
    if (FieldGUID(player->m_playerData, PLAYER_FARSIGHT) == object->GetGUID()) {
        player->SetFarSightFocus(object);
    }
}

/// Game end: the camera follows nobody's far sight.
void FarSightReset() { s_cameraTarget = 0; }
