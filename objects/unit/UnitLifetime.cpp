// The unit leaving range and coming back: what Disable parks, what Reenable
// and PostReenable bring back; and the head turning toward the target.

#include <cmath>
#include <set>
#include <string>

#include "db/ClientDB.h"
#include "model/IModel.h"
#include "net/NetClient.h"
#include "objects/GameUI.h"
#include "objects/movement/Movement.h"
#include "objects/ObjMgr.h"
#include "objects/unit/PlayerNames.h"
#include "objects/unit/Unit_C.h"
#include "objects/unit/UnitAnim.h"
#include "screen/SysMsg.h"

using namespace NVeltrax;

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kZeroLength = 2.384185791015625e-07f;
// The cosine of the widest angle (about 40 degrees) the head turns to look.
constexpr float kLookCone = 0.76604003f;
constexpr uint32_t kBreathBone = 21;
constexpr uint32_t kHeadBone = 6;

// The look-at runs every frame: a model file without its breath point is
// reported once, not once a frame.
bool FirstReportOf(const char* file) {
    static std::set<std::string> s_reported;
    return s_reported.insert(file != nullptr ? file : "").second;
}

void SendGUID(uint32_t id, uint64_t guid) {
    CDataStore msg;
    msg.Put(id).Put(guid);
    msg.Finalize();
    ClientServices_Send(&msg);
}

void CloseModel(HMODEL__* model) {
    if (model != nullptr) {
        HandleClose(reinterpret_cast<HOBJECT__*>(model));
    }
}

}  // namespace

/// Out of range: effects, sounds, icons, timers, the plate and the world
/// model go; fields and display records stay for a return.
void CGUnit_C::Disable() {
    BotClientLoseTarget();
    m_chainSpellTargets.Clear();
    UnitBloodRelease(m_bloodSplats);
    KillSpellLoopedSound(-1);
    KillCreatureLoopSound();
    // The pending spell effects play before the unit leaves.
    CheckPendingVictimFeedback();
    CheckPendingMissileRelease(nullptr);
    CheckProcImpactKitEffects();
    CheckPendingImpactKit();
    // unit effects: aura decays end at once
    UnitAuraDecaysFinish(GetGUID());
    m_questGiverStatus = 0;
    m_displayFlags &= ~uint32_t(UNITSTATE_BADLY_WOUNDED);
    UpdateInteractIcon(INTERACTICON_NONE);
    UnitEffectClear(this);
    CancelSpellFizzleTimer();
    NamePlateRelease();
    // A party member stays targeted: the party frames still show it. The
    // target is only cleared, so the nearest-enemy cycle goes on where it was.
    if (!GameUIIsPartyMember(GetGUID())) {
        GameUIClearTarget(GetGUID(), 1);
    }
    if (m_model != nullptr) {
        GameUIRegisterFadeoutModel(GetGUID(), m_model, m_alpha);
    }
    m_move.Disable();
    if (GetGUID() == m_activeMover) {
        StopHeartBeat();
        GameUICameraMakeRelativeTo(0);
        m_activeMover = 0;
    }
    GameUIUnitScriptInRange(GetGUID(), 0);
    CGObject_C::Disable();
    // The trails go; back in range, the first pass after the attachments
    // load gives them again.
    ClearWeaponTrail(0);
    ClearWeaponTrail(1);
    m_objectFlags &= ~uint32_t(OBJFLAG_ATTACHMENTS_LOADED);
    m_rangedStandTime = 0;
    // A camera that follows the unit no longer turns with its transport.
    MovementUpdateCameraYaw(GetGUID(), 0);
}

/// Back in range, during the update message: the name, the facing, the
/// world object, the low-health bit and the fade to the display's opacity.
void CGUnit_C::Reenable() {
    CGObject_C::Reenable();
    UpdateUnitNameText();
    UpdateUnitNameColor();
    const float facing = m_move.GetFacing();
    float smooth = std::isfinite(facing) ? facing : 0.0f;
    if (smooth >= kTwoPi) {
        smooth = smooth - kTwoPi < kTwoPi ? smooth - kTwoPi : std::fmod(smooth, kTwoPi);
    }
    m_smoothFacing = smooth;
    for (float& delta : m_facingDeltas) {
        delta = 0.0f;
    }
    m_displayFacing = facing;
    AddWorldObject();
    UnitUpdateLowHealth(*this);
    DoFade(GetDisplayOpacity(), 1000);
}

/// After every object of the message is back: procs, the loop sound, the
/// movement animation, the target facing, the NPC status queries and the
/// interface's watch.
void CGUnit_C::PostReenable() {
    CGObject_C::PostReenable();
    ReenableSpellProcEffects();
    CheckLoopSound();
    PlayMovementAnim();
    UpdateTargetFacing();
    UpdateInteractIcon(INTERACTICON_NONE);
    QueryNpcStatus();
    GameUIUnitScriptInRange(GetGUID(), 1);
}

/// The interface counts the references by GUID, so that a watch outlives
/// the unit leaving range and coming back; m_scriptRegistered is this
/// object's share.
void CGUnit_C::RegisterScript() {
    ++m_scriptRegistered;
    GameUIUnitScriptReference(GetGUID(), 1);
}

void CGUnit_C::UnregisterScript() {
    if (m_scriptRegistered != 0) {
        --m_scriptRegistered;
    }
    GameUIUnitScriptReference(GetGUID(), 0);
}

/// With an active player: a quest giver asks for its quest status, a flight
/// master not hostile to the player for its taxi status.
void CGUnit_C::QueryNpcStatus() {
    const CGUnit_C* player = UnitFromGUID(ClntObjMgrGetActivePlayer());
    if (player == nullptr) {
        return;
    }
    const uint32_t npcFlags = m_unit[UNIT_NPC_FLAGS];
    if (npcFlags & 0x2) {
        QueryQuestGiverStatus();
    }
    if ((npcFlags & 0x8) && UnitReaction(player) >= 2) {
        SendGUID(CMSG_TAXINODE_STATUS_QUERY, GetGUID());
    }
}

void CGUnit_C::QueryQuestGiverStatus() {
    if (UnitFromGUID(ClntObjMgrGetActivePlayer()) != nullptr) {
        SendGUID(CMSG_QUESTGIVER_STATUS_QUERY, GetGUID());
    }
}

/// A new local target: the active player notes it in the fall log, the
/// server hears of it, and the head turns toward it.
void CGUnit_C::SetLocalTarget(uint64_t guid, bool face) {
    if (guid == m_localTarget) {
        return;
    }
    if (IsActivePlayer()) {
        MovementFallLogWrite("\nLocal target guid set (0x%016llX)\n\n", static_cast<unsigned long long>(guid));
    }
    m_localTarget = guid;
    SendGUID(CMSG_SET_LOCAL_TARGET, guid);
    if (face) {
        UpdateTargetFacing();
    }
}

/// The head follows the target unless the unit's animation keeps it
/// straight (animation flag 0x100) or there is none: then the strafe twist.
void CGUnit_C::UpdateTargetFacing() {
    const uint64_t target = IsActivePlayer() ? GetLocalTarget() : GetUnitGUID(UNIT_FIELD_TARGET);
    const int32_t anim = int32_t(m_unit[UNIT_FIELD_MOUNTDISPLAYID]) > 0 ? m_mountAnim : m_currentAnims[1];
    const bool straight =
        IsAnimationId(anim) && (UnitAnimRecord(uint32_t(anim)).m_Flags & 0x100);
    if (target == 0 || straight) {
        UpdateStrafeRotation();
        return;
    }
    const CGUnit_C* unit = UnitFromGUID(target);
    if (unit != nullptr && unit != this && !m_combat.IsAttacking()) {
        LookAtTarget(unit);
    }
}

/// Turns the head toward the target's breath point when it lies within
/// about 40 degrees of the facing; outside it the look-at ends.
void CGUnit_C::LookAtTarget(const CGUnit_C* target) {
    if (target == nullptr) {
        return;
    }
    const float g = GetFacing();
    const C3Vector forward(std::cos(g), std::sin(g), 0.0f);
    HMODEL__* theirs = const_cast<CGUnit_C*>(target)->GetCharacterModel();
    C3Vector p;
    const bool haveTheirs = theirs != nullptr && ModelGetObjectPosition(theirs, kBreathBone, &p);
    CloseModel(theirs);
    if (!haveTheirs) {
        const char* file = target->GetModelFileName();
        if (FirstReportOf(file)) {
            SysMsgPrintf(SYSMSG_WARNING, SYSMSG_CAT_MODELS, "Model \"%s\" missing attachment %u",
                         file != nullptr ? file : "", kBreathBone);
        }
        return;
    }
    HMODEL__* mine = GetCharacterModel();
    C3Vector q;
    if (mine == nullptr || !ModelGetObjectPosition(mine, kBreathBone, &q)) {
        const char* file = GetModelFileName();
        if (FirstReportOf(file)) {
            SysMsgPrintf(SYSMSG_WARNING, SYSMSG_CAT_MODELS, "Model \"%s\" missing bone %u", file != nullptr ? file : "",
                         kBreathBone);
        }
        CloseModel(mine);
        return;
    }
    C3Vector v(p.x - q.x, p.y - q.y, p.z - q.z);
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length < kZeroLength) {
        CloseModel(mine);
        return;
    }
    v = C3Vector(v.x / length, v.y / length, v.z / length);
    if (v.x * forward.x + v.y * forward.y + v.z * forward.z > kLookCone) {
        if (!ModelApplyObjectLookAt(mine, kHeadBone, p)) {
            SysMsgPrintf(SYSMSG_WARNING, SYSMSG_CAT_ANIMATION, "UNITMISSINGBONE|%s|%d", GetUnitName(),
                         int32_t(kHeadBone));
        }
        m_renderFlags |= 0x4;
    } else if (m_renderFlags & 0x4) {
        ModelRemoveObjectLookAt(mine, kHeadBone);
        m_renderFlags &= ~0x4u;
    }
    CloseModel(mine);
}
