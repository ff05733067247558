// The local player's combat mode: entering and leaving it, sheathing, the
// combat-mode and attack-break timers, and the player's side of the melee
// combat messages (the swing reported, the refusals shown as game errors).

#include "db/ClientDB.h"
#include "events/Events.h"
#include "net/NetClient.h"
#include "objects/GameErrors.h"
#include "objects/GameUI.h"
#include "objects/ObjMgr.h"
#include "objects/combat/SpellFeedback.h"
#include "objects/player/Player_C.h"
#include "objects/player/PlayerServices.h"
#include "objects/unit/Unit_C.h"

using namespace gameerror;

namespace {

constexpr uint32_t kTimerMs = 500;
// The auto-attack goes on while the target is closer than 10 yards.
constexpr float kAttackBreakDistanceSq = 100.0f;
constexpr uint32_t kNoCombatFlags = 0x20000 | 0x40000 | 0x400000 | 0x800000;
constexpr uint32_t kUnitStunned = 0x40000;
// Moving forward, backward, strafing or falling: the stand pose waits.
constexpr uint32_t kCombatMoveFlags = 0x100F;
constexpr uint32_t kCombatEndsCast = 0x2;
constexpr int32_t kSpellFailedError = 19;
// m_playerFlags: a swing was reported since the auto-attack started, and
// the two refusals already shown in this combat mode.
constexpr uint32_t kSwingReported = 0x8;
constexpr uint32_t kFacingErrorShown = 0x10;
constexpr uint32_t kPositionErrorShown = 0x20;

enum : uint32_t { EVENT_PLAYER_ENTER_COMBAT = 170, EVENT_PLAYER_LEAVE_COMBAT = 171 };
enum : uint32_t { TUTORIAL_COMBAT = 5, TUTORIAL_LOW_HEALTH = 10, TUTORIAL_LOW_MANA = 11 };

uint64_t s_combatModeTarget = 0;
uint32_t s_combatModeTimer = 0;
uint32_t s_attackBreakTimer = 0;

void KillTimer(uint32_t& timer, EVENTGUIDHANDLER handler, const char* name) {
    if (timer != 0) {
        EventKillTimer(timer, reinterpret_cast<EVENTHANDLER>(reinterpret_cast<void*>(handler)), name);
        timer = 0;
    }
}

float Ratio(uint32_t value, uint32_t maximum) {
    return maximum == 0 ? 0.0f : float(int32_t(value)) / float(int32_t(maximum));
}

}  // namespace

namespace {

CGPlayer_C* ActiveCombatPlayer() {
    CGObject_C* object = OBJECT_PTR(ClntObjMgrGetActivePlayer());
    return object != nullptr && object->IsA(TYPE_PLAYER) ? static_cast<CGPlayer_C*>(object) : nullptr;
}

}  // namespace

void PlayerCombatModeLeave() {
    if (CGPlayer_C* player = ActiveCombatPlayer()) {
        player->CombatModeLeave();
    }
}

void PlayerCombatModeResetTimer() {
    if (CGPlayer_C* player = ActiveCombatPlayer()) {
        player->ResetCombatModeTimer(false);
    }
}

void PlayerCombatShutdown() { CGPlayer_C::KillCombatTimers(); }

bool CGPlayer_C::IsInCombatMode() { return s_combatModeTarget != 0; }

uint64_t CGPlayer_C::CombatModeTarget() { return s_combatModeTarget; }

uint32_t CGPlayer_C::CombatModeTimer() { return s_combatModeTimer; }

uint32_t CGPlayer_C::AttackBreakTimer() { return s_attackBreakTimer; }

/// Ends both timers; the mode itself is forgotten with them.
void CGPlayer_C::KillCombatTimers() {
    KillTimer(s_attackBreakTimer, PlayerAttackBreakHandler, "PlayerAttackBreakHandler");
    KillTimer(s_combatModeTimer, PlayerCombatModeHandler, "PlayerCombatModeHandler");
    s_combatModeTarget = 0;
}

/// Fights a unit: nothing while the player may not fight, and leaving
/// combat mode against a target that cannot be fought.
void CGPlayer_C::CombatModeEnter(uint64_t target) {
    if (!IsActivePlayer() || (GetUnitFlags() & kNoCombatFlags)) {
        return;
    }
    CGUnit_C* unit = UnitFromGUID(target);
    if (unit == nullptr) {
        return;
    }
    if (IsDeadOrGhost() || IsMounted() || int32_t(unit->GetUnitField(UNIT_FIELD_HEALTH)) < 1 || !CanAttack(unit)) {
        if (IsInCombatMode()) {
            CombatModeLeave();
        }
        return;
    }
    const bool wasInCombat = IsInCombatMode();
    if (!wasInCombat) {
        // A cast that combat interrupts ends as the fight starts.
        const SpellRec* casting = m_castingSpell != 0 ? g_spellDB.GetRecord(m_castingSpell) : nullptr;
        if (casting != nullptr && (casting->m_Attributes & kCombatEndsCast) != 0) {
            GameUICancelSpell(1, 1, kSpellFailedError);
        }
        GameUITriggerTutorial(TUTORIAL_COMBAT);
        if (m_castingSpell == 0) {
            PlayMovementAnim();
        }
        if (GetStandState() != 0) {
            ChangeStandState(0);
        }
        if (m_sheathed) {
            SetSheathed(false);
        }
    }
    s_combatModeTarget = target;
    m_playerFlags &= ~(kFacingErrorShown | kPositionErrorShown);
    if (s_combatModeTimer == 0) {
        s_combatModeTimer = EventSetTimer(0, PlayerCombatModeHandler, GetGUID(), nullptr);
    }
    if (CanAutoInteract()) {
        SetTrackingTarget(s_combatModeTarget, TRACK_COMBAT);
    }
    if (!wasInCombat) {
        GameUISignalEvent(EVENT_PLAYER_ENTER_COMBAT);
    }
    if (!(m_move.m_moveFlags & kCombatMoveFlags)) {
        UpdateCombatStandAnim(true);
    }
    GameUICancelAutoRepeat();
}

/// Stops fighting: the timer ends, a running auto-attack is stopped and
/// combat tracking released.
void CGPlayer_C::CombatModeLeave() {
    if (!IsActivePlayer()) {
        return;
    }
    const bool wasInCombat = IsInCombatMode();
    if (wasInCombat) {
        if (Ratio(m_unit[UNIT_FIELD_HEALTH], m_unit[UNIT_FIELD_MAXHEALTH]) < 0.5f) {
            GameUITriggerTutorial(TUTORIAL_LOW_HEALTH);
        }
        if (FieldByte(m_unit, UNIT_FIELD_BYTES_0, 3) == 0 &&
            Ratio(m_unit[UNIT_FIELD_POWER1], m_unit[UNIT_FIELD_MAXPOWER1]) < 0.5f) {
            GameUITriggerTutorial(TUTORIAL_LOW_MANA);
        }
        if (m_castingSpell == 0) {
            PlayMovementAnim();
        }
    }
    s_combatModeTarget = 0;
    KillTimer(s_combatModeTimer, PlayerCombatModeHandler, "PlayerCombatModeHandler");
    if (m_combat.IsAttacking() != 0 || m_combat.attackSent != 0) {
        StopAttack();
    }
    GameUICancelCombatSpell();
    if (IsTracking(1u << TRACK_COMBAT)) {
        ClearTrackingTarget(false, false);
    }
    if (wasInCombat) {
        GameUISignalEvent(EVENT_PLAYER_LEAVE_COMBAT);
    }
    if (!(m_move.m_moveFlags & kCombatMoveFlags)) {
        UpdateCombatStandAnim(true);
    }
}

/// Draws or sheathes the weapons and tells the server; sheathing ends
/// combat mode.
void CGPlayer_C::SetSheathed(bool sheathed) {
    if (!IsActivePlayer() || !IsClientControlled() || m_unit[UNIT_CHANNEL_SPELL] != 0 || IsMounted() ||
        (GetUnitFlags() & kUnitStunned) || int32_t(m_unit[UNIT_FIELD_HEALTH]) <= 0 || m_castingSpell != 0) {
        return;
    }
    if (sheathed && IsInCombatMode()) {
        CombatModeLeave();
    }
    m_sheathed = sheathed ? 1 : 0;
    StartSheathSeq();
    CDataStore msg;
    msg.Put(CMSG_SETSHEATHED);
    msg.Put(uint8_t(sheathed ? 1 : 0));
    msg.Finalize();
    ClientServices_Send(&msg);
}

void CGPlayer_C::ResetCombatModeTimer(bool immediate) {
    if (s_combatModeTimer == 0) {
        s_combatModeTimer = EventSetTimer(immediate ? 0 : kTimerMs, PlayerCombatModeHandler, GetGUID(), nullptr);
    }
}

/// The combat-mode timer: its work is the unit's.
int PlayerCombatModeHandler(const void*, uint64_t player, void*) {
    s_combatModeTimer = 0;
    if (CGUnit_C* unit = UnitFromGUID(player)) {
        unit->OnCombatModeTimer();
    }
    return 1;
}

/// Every 500 ms while the server swings for the player: stops the attack
/// once the target is out of reach after a swing.
int PlayerAttackBreakHandler(const void*, uint64_t player, void* mgr) {
    if (ClntObjMgrGetPlayerType() == PLAYER_BOT) {
        return 1;
    }
    s_attackBreakTimer = 0;
    CGObject_C* object = mgr == ClntObjMgrGetCurrent() ? OBJECT_PTR(player) : nullptr;
    if (object == nullptr || !object->IsA(TYPE_PLAYER) || !static_cast<CGPlayer_C*>(object)->IsActivePlayer()) {
        return 1;
    }
    CGPlayer_C* self = static_cast<CGPlayer_C*>(object);
    if (self->OnAttackBreakHandler()) {
        s_attackBreakTimer = EventSetTimer(kTimerMs, PlayerAttackBreakHandler, player, mgr);
    } else {
        self->StopAttack();
    }
    return 1;
}

bool CGPlayer_C::OnAttackBreakHandler() {
    CGUnit_C* target = UnitFromGUID(m_combat.IsAttacking());
    if (target == nullptr) {
        return false;
    }
    if (!(m_playerFlags & kSwingReported)) {
        return true;
    }
    NVeltrax::C3Vector d = target->GetPosition() - GetPosition();
    return d.x * d.x + d.y * d.y + d.z * d.z < kAttackBreakDistanceSq;
}

void CGPlayer_C::OnAttackStart() {
    m_playerFlags &= ~kSwingReported;
    if (!IsActivePlayer() || ClntObjMgrGetPlayerType() == PLAYER_BOT) {
        return;
    }
    KillTimer(s_attackBreakTimer, PlayerAttackBreakHandler, "PlayerAttackBreakHandler");
    s_attackBreakTimer = EventSetTimer(kTimerMs, PlayerAttackBreakHandler, GetGUID(), ClntObjMgrGetCurrent());
}

void CGPlayer_C::OnAttackStop() {
    m_playerFlags &= ~kSwingReported;
    if (!IsActivePlayer() || ClntObjMgrGetPlayerType() == PLAYER_BOT) {
        return;
    }
    KillTimer(s_attackBreakTimer, PlayerAttackBreakHandler, "PlayerAttackBreakHandler");
}

void CGPlayer_C::OnAttackerStateChange(const ATTACKROUNDINFO& round) {
    if (round.attacker == ClntObjMgrGetActivePlayer()) {
        m_playerFlags |= kSwingReported;
    }
}

/// Struck by an unseen attacker, the player targets it unless a target is locked.
void CGPlayer_C::UnitHit(VICTIMSTATES state, uint64_t attacker) {
    if (state != VICTIMSTATE_MISS && IsActivePlayer() && GameUILockedTarget() == 0) {
        GameUITarget(attacker, 0);
    }
}

void CGPlayer_C::OnBadAttackPosition() {
    if (IsActivePlayer() && !(m_playerFlags & kPositionErrorShown)) {
        GameUIDisplayError(ERR_BADATTACKPOS);
        m_playerFlags |= kPositionErrorShown;
    }
}

void CGPlayer_C::OnBadAttackFacing() {
    if (IsActivePlayer() && !(m_playerFlags & kFacingErrorShown)) {
        GameUIDisplayError(ERR_BADATTACKFACING);
        m_playerFlags |= kFacingErrorShown;
    }
}

void CGPlayer_C::OnNotStanding() {
    if (IsActivePlayer()) {
        GameUIDisplayError(ERR_CANTATTACK_NOTSTANDING);
    }
}

void CGPlayer_C::OnBadAttackTarget() {
    if (IsActivePlayer()) {
        CombatModeLeave();
    }
}

/// The server ends the fight: the active player leaves combat mode.
int OnCancelCombat(void*, uint32_t, uint32_t, CDataStore*) {
    CGObject_C* object = OBJECT_PTR(ClntObjMgrGetActivePlayer());
    if (object != nullptr && object->IsA(TYPE_PLAYER)) {
        static_cast<CGPlayer_C*>(object)->CombatModeLeave();
    }
    return 1;
}

/// Shows the miss and the damage that waited for the player's swing.
void CGPlayer_C::ProcessDeferredSpellFeedback() { ShowDeferredSpellFeedback(); }

/// The swing's feedback is due: the active player shows what waited for it.
void CGPlayer_C::OnSwingFeedbackDue() {
    if (IsActivePlayer()) {
        ProcessDeferredSpellFeedback();
    }
}
