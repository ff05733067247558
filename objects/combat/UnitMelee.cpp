// Melee combat state: the client asks the server to start swinging at a
// target (message 319) or to stop (320) and remembers what it asked, so that
// it never asks twice; the active player's combat-mode timer keeps the
// auto-attack in step with the locked target, and the unit idles in the
// ready pose its main-hand weapon calls for.

#include "db/ClientDB.h"
#include "net/NetClient.h"
#include "objects/GameUI.h"
#include "objects/ObjMgr.h"
#include "objects/unit/Unit_C.h"

namespace {


// The ready poses: unarmed, one-handed, two-handed, two-handed long.
enum : int32_t { READY_UNARMED = 25, READY_1H = 26, READY_2H = 27, READY_2HL = 28 };

// The ready pose of a weapon subclass (and inventory type for the
// subclass that may be either).
int32_t ReadyPose(uint32_t subclass, uint32_t inventoryType) {
    switch (subclass) {
        case 0:
        case 4:
        case 7:
        case 11:
        case 14:
        case 15: return READY_1H;
        case 1:
        case 5:
        case 8:
        case 12: return READY_2H;
        case 6:
        case 10: return READY_2HL;
        case 17: return inventoryType == 21 ? READY_1H : (inventoryType == 17 ? READY_2HL : READY_UNARMED);
        default: return READY_UNARMED;
    }
}

// The spell being cast forbids melee (interrupt flag 0x8), or the channel does
// (channel interrupt flag 0x4).
bool CastBlocksMelee(const CGUnit_C& unit) {
    const SpellRec* cast = unit.m_castingSpell != 0 ? g_spellDB.GetRecord(unit.m_castingSpell) : nullptr;
    if (cast != nullptr && (cast->m_InterruptFlags & 0x8)) {
        return true;
    }
    const SpellRec* channel = g_spellDB.GetRecord(int32_t(unit.m_unit[UNIT_CHANNEL_SPELL]));
    return channel != nullptr && (channel->m_ChannelInterruptFlags & 0x4);
}

bool SpellStartsCombat(const SpellRec* spell) {
    const UNITEFFECTIMPORTS& imports = UnitEffectImports();
    return imports.spellInitiatesCombat == nullptr || imports.spellInitiatesCombat(spell);
}

// Asks for a stop when an attack runs or was asked for.
void StopWhenAttacking(CGUnit_C& unit) {
    if (unit.m_combat.IsAttacking() != 0 || unit.m_combat.attackSent != 0) {
        UnitSendAttackStop();
        unit.m_combat.attackStopSent = 1;
    }
}

}  // namespace

void UnitSendAttack(uint64_t target) {
    CDataStore msg;
    msg.Put(CMSG_ATTACKSWING);
    msg.Put(target);
    msg.Finalize();
    ClientServices_Send(&msg);
}

void UnitSendAttackStop() {
    CDataStore msg;
    msg.Put(CMSG_ATTACKSTOP);
    msg.Finalize();
    ClientServices_Send(&msg);
}

/// Targets a victim and asks the server to attack it: a running attack on
/// another target is stopped first, and the start waits until the server
/// has confirmed that stop.
void CGUnit_C::AttackUnit(CGUnit_C* victim) {
    if (victim == nullptr) {
        return;
    }
    const uint64_t target = m_combat.IsAttacking();
    if (target != 0 && target != victim->GetGUID()) {
        UnitSendAttackStop();
        m_combat.attackStopSent = 1;
    }
    GameUITarget(victim->GetGUID(), 0);
    const uint64_t active = ClntObjMgrGetActivePlayer();
    if (GetGUID() != active && UnitFromGUID(active) == nullptr) {
        return;
    }
    const SpellRec* cast = m_castingSpell != 0 ? g_spellDB.GetRecord(m_castingSpell) : nullptr;
    if (cast != nullptr && (cast->m_InterruptFlags & 0x8)) {
        return;
    }
    if (m_combat.IsAttacking() != 0 || m_combat.attackSent != 0) {
        return;
    }
    UnitSendAttack(victim->GetGUID());
    m_combat.SetAttackSent(victim->GetGUID());
}

/// Asks the server to stop attacking.
void CGUnit_C::StopAttack() {
    UnitSendAttackStop();
    m_combat.attackStopSent = 1;
}

/// The active player's combat-mode timer: attacks the locked target while
/// it may, stops while a cast forbids it, and leaves combat mode when there
/// is nothing to fight.
void CGUnit_C::OnCombatModeTimer() {
    CGUnit_C* target = UnitFromGUID(GameUILockedTarget());
    if (target == nullptr) {
        PlayerCombatModeLeave();
        return;
    }
    const bool canFight =
        !IsDeadOrGhost() && !IsMounted() && int32_t(target->m_unit[UNIT_FIELD_HEALTH]) >= 1 && CanAttack(target);
    if (!canFight) {
        PlayerCombatModeLeave();
        StopWhenAttacking(*this);
        return;
    }
    if (!CastBlocksMelee(*this)) {
        const SpellRec* cast = m_castingSpell != 0 ? g_spellDB.GetRecord(m_castingSpell) : nullptr;
        if (m_castingSpell != 0 && !SpellStartsCombat(cast)) {
            // The cast goes on; the attack waits for it.
        } else if (m_combat.IsAttacking() == 0 && m_combat.attackSent == 0) {
            AttackUnit(target);
        }
    } else {
        StopWhenAttacking(*this);
    }
    PlayerCombatModeResetTimer();
}

/// The ready pose while in melee (-1 out of it), played when forced or
/// when the pose changed and a bone was playing the old one.
void CGUnit_C::UpdateCombatStandAnim(bool force) {
    const int32_t old = m_combatStandAnim;
    m_combatStandAnim = -1;
    if (IsInMelee()) {
        m_combatStandAnim = READY_UNARMED;
        const uint32_t* item = GetVirtualItem(0, false);
        if (item != nullptr && (item[0] & 0xFF) == 2) {
            m_combatStandAnim = ReadyPose((item[0] >> 8) & 0xFF, item[0] >> 24);
        }
    }
    if (force || (m_combatStandAnim != old && old >= 0 && ClearAnimation(uint32_t(old)))) {
        PlayStandAnimation();
    }
}
