// The world server's melee combat messages: auto-attack start and stop,
// the refusals of the local player's swing, the attack round and
// environmental damage. Each unit keeps its melee state and the last round
// it swung; the round chooses the attacker's swing and reaches the victim's
// reaction, the player's combat mode and the combat log.

#include "net/NetClient.h"
#include "objects/combat/CombatLog.h"
#include "objects/GameUI.h"
#include "objects/movement/MoveShared.h"
#include "objects/ObjMessages.h"
#include "objects/ObjMgr.h"
#include "objects/unit/Unit_C.h"

namespace {

constexpr OBJMESSAGEROW kCombatMessages[] = {
    {MSG_ATTACKSTART, OnUnitCombatEvent},         {MSG_ATTACKSTOP, OnUnitCombatEvent},
    {MSG_BADPOSITION, OnUnitCombatEvent},         {MSG_BADFACING, OnUnitCombatEvent},
    {MSG_NOTSTANDING, OnUnitCombatEvent},         {MSG_BADTARGET_DEAD, OnUnitCombatEvent},
    {MSG_BADTARGET, OnUnitCombatEvent},           {MSG_ATTACKERSTATEUPDATE, OnUnitCombatEvent},
    {MSG_ENVIRONMENTALDAMAGE, OnUnitCombatEvent},
};
// The victim states that make the victim flinch when the round reacts.
constexpr bool kHitReaction[NUM_VICTIMSTATES] = {false, true, false, false, true, true, false, false, true};
// Bytes of one damage part on the wire.
constexpr uint32_t kPartBytes = 16;
constexpr uint32_t kUnitWeaponsSheathed = 0x40000000;
constexpr uint32_t kItemClassWeapon = 2;
// The last environmental damage type.
constexpr uint8_t kMaxEnvironmentalType = 5;
constexpr uint8_t kFallingDamage = 2;

uint32_t EntryByte(const uint32_t* entry, uint32_t byte) { return (entry[byte / 4] >> (8 * (byte % 4))) & 0xFF; }

bool IsWeapon(const uint32_t* entry) { return entry != nullptr && EntryByte(entry, 0) == kItemClassWeapon; }

// What the combat log reads of a round: each part's school and absorbed
// amount, the second and third state values.
COMBATLOGROUND LogRound(const ATTACKROUNDINFO& round) {
    COMBATLOGROUND log;
    log.hitInfo = round.hitInfo;
    log.attacker = round.attacker;
    log.victim = round.victim;
    log.totalDamage = round.totalDamage;
    for (uint32_t i = 0; i < ATTACKROUND_PARTS && i < COMBATLOGROUND::kParts; ++i) {
        log.parts[i].school = round.school[i];
        log.parts[i].value = round.absorbed[i];
    }
    log.newVictimState = round.newVictimState;
    log.state2 = round.stateValues[1];
    log.state3 = round.stateValues[2];
    log.blocked = round.blocked;
    return log;
}

CGUnit_C* ActivePlayerIf(uint64_t guid) {
    if (guid == 0 || guid != ClntObjMgrGetActivePlayer()) {
        return nullptr;
    }
    return UnitFromGUID(guid);
}

// Two GUIDs, and whether they were there.
bool ReadPair(CDataStore& msg, uint64_t* attacker, uint64_t* victim) {
    msg.Get(*attacker, *victim);
    return !msg.IsOverrun() && *attacker != 0;
}

void OnAttackStart(CDataStore& msg) {
    uint64_t attackerGUID = 0, victim = 0;
    if (!ReadPair(msg, &attackerGUID, &victim) || victim == 0) {
        return;
    }
    CGUnit_C* attacker = UnitFromGUID(attackerGUID);
    if (attacker == nullptr) {
        return;
    }
    attacker->m_combat.attackSent = 0;
    attacker->OnAttackStart();
    attacker->m_combat.SetAttacking(victim);
    attacker->m_combat.attackSent = 0;
    attacker->UpdateCombatStandAnim(true);
}

void OnAttackStopMessage(CDataStore& msg) {
    uint64_t attackerGUID = 0, victim = 0;
    uint32_t turn = 0;
    msg.Get(attackerGUID, victim, turn);
    if (msg.IsOverrun() || attackerGUID == 0) {
        return;
    }
    if (CGUnit_C* attacker = UnitFromGUID(attackerGUID)) {
        attacker->OnAttackStop(victim, int(turn));
    }
}

// A refusal of the player's own swing; nothing for any other attacker.
void OnRefusal(uint32_t msgId, CDataStore& msg) {
    uint64_t attacker = 0, victim = 0;
    if (!ReadPair(msg, &attacker, &victim)) {
        return;
    }
    CGUnit_C* player = ActivePlayerIf(attacker);
    if (player == nullptr) {
        return;
    }
    switch (msgId) {
        case MSG_BADPOSITION: player->OnBadAttackPosition(); break;
        case MSG_BADFACING: player->OnBadAttackFacing(); break;
        case MSG_NOTSTANDING: player->OnNotStanding(); break;
        default: player->OnBadAttackTarget(); break;
    }
}

void OnAttackerStateUpdate(CDataStore& msg) {
    ATTACKROUNDINFO round;
    if (!round.Unpack(msg)) {
        return;
    }
    CGUnit_C* attacker = UnitFromGUID(round.attacker);
    CGUnit_C* victim = UnitFromGUID(round.victim);
    if (attacker != nullptr) {
        attacker->m_combat.attackSent = 0;
        attacker->OnAttackerStateChange(round);
        attacker->PlayCombatAnim(round);
        attacker->SaveAttackRoundInfo(&round);
        if (victim != nullptr) {
            victim->UnitHit(VICTIMSTATES(round.newVictimState), round.attacker);
            if ((round.hitInfo & HITINFO_HIT_REACTION) && round.newVictimState < NUM_VICTIMSTATES &&
                kHitReaction[round.newVictimState]) {
                victim->m_displayFlags |= UNITSTATE_IMPACT_SOUND_DUE;
            }
        } else {
            attacker->m_combat = CCombat();
        }
        if (round.victim == ClntObjMgrGetActivePlayer() && GameUILockedTarget() == 0) {
            GameUITarget(round.attacker, 0);
        }
    } else if (victim != nullptr) {
        // An attacker out of sight: nothing waits for its blow to land.
        victim->PlayCombatVictimAnim(round);
    }
    UnitCombatLog(LogRound(round));
}

void OnEnvironmentalDamage(CDataStore& msg) {
    uint64_t victimGUID = 0;
    uint8_t type = 0;
    int32_t damage = 0;
    msg.Get(victimGUID, type, damage);
    if (msg.IsOverrun() || victimGUID == 0 || type > kMaxEnvironmentalType) {
        return;
    }
    CGUnit_C* victim = UnitFromGUID(victimGUID);
    if (victim == nullptr) {
        return;
    }
    UnitCombatLog(victimGUID, type, damage);
    // A fall shows its landing, not a kit.
    if (type != kFallingDamage) {
        victim->PlayEnvironmentalDamageKit(type);
    }
    if (victimGUID == ClntObjMgrGetActivePlayer()) {
        GameUIShowCombatFeedbackEnvDmg(type, damage);
    }
}

// Whether a round swings at all: not for a dead attacker, a round that
// asks for no swing, nor an off-hand round that did no damage.
bool SwingsInRound(const CGUnit_C& attacker, const ATTACKROUNDINFO& round) {
    return int32_t(attacker.GetUnitField(UNIT_FIELD_HEALTH)) > 0 && !(round.hitInfo & HITINFO_NO_SWING) &&
           !((round.hitInfo & HITINFO_OFFHAND) && round.totalDamage == 0);
}

}  // namespace

/// Stores the unit under attack; a zero GUID is refused.
void CCombat::SetAttacking(uint64_t victim) {
    if (victim != 0) {
        attackTarget = victim;
    }
}

/// Reads a round part by part; every part past the fifth is read past.
bool ATTACKROUNDINFO::Unpack(CDataStore& msg) {
    uint8_t parts = 0;
    msg.Get(hitInfo, attacker, victim, totalDamage, parts);
    for (uint32_t i = 0; i < parts && !msg.IsOverrun(); ++i) {
        if (i >= ATTACKROUND_PARTS) {
            const void* skipped = nullptr;
            msg.GetDataInSitu(skipped, kPartBytes);
            continue;
        }
        msg.Get(school[i], damage[i], damageWhole[i], absorbed[i]);
    }
    msg.Get(newVictimState, stateValues[0], stateValues[1], stateValues[2], blocked);
    if (hitInfo & HITINFO_EXTENDED) {
        msg.Get(extension);
        for (float& value : outcome) {
            msg.Get(value);
        }
        for (uint32_t i = 0; i < ATTACKROUND_PARTS; ++i) {
            msg.Get(minimum[i], maximum[i]);
        }
        msg.Get(multiplier, roundNumber);
    }
    if (msg.IsOverrun() || attacker == 0 || victim == 0 || attacker == victim) {
        return false;
    }
    AdjustAttackRoundInfoVictimState(*this, UnitFromGUID(victim));
    return true;
}

/// A parry needs a drawn weapon in the main hand, a block an item in the
/// off hand; without them the blow was deflected.
void AdjustAttackRoundInfoVictimState(ATTACKROUNDINFO& round, const CGUnit_C* victim) {
    if (victim == nullptr) {
        return;
    }
    if (round.newVictimState == VICTIMSTATE_PARRY) {
        const uint32_t* item = victim->GetVirtualItem(0, false);
        bool drawn = !(victim->GetUnitFlags() & kUnitWeaponsSheathed);
        if (victim->GetVirtualItemDisplayID(0) == 0 || !drawn || !IsWeapon(item)) {
            round.newVictimState = VICTIMSTATE_DEFLECT;
        }
    }
    if (round.totalDamage == 0 && round.blocked != 0) {
        bool shield = victim->GetVirtualItemDisplayID(1) != 0 && victim->GetVirtualItem(1, false) != nullptr;
        round.newVictimState = shield ? VICTIMSTATE_BLOCK : VICTIMSTATE_DEFLECT;
    }
}

/// The handler of every melee combat message; 1 after 321, 322 and 506.
int OnUnitCombatEvent(void*, uint32_t msgId, uint32_t, CDataStore* msg) {
    if (msg == nullptr) {
        return 0;
    }
    switch (msgId) {
        case MSG_ATTACKSTART: OnAttackStart(*msg); return 1;
        case MSG_ATTACKSTOP: OnAttackStopMessage(*msg); return 1;
        case MSG_BADPOSITION:
        case MSG_BADFACING:
        case MSG_NOTSTANDING:
        case MSG_BADTARGET_DEAD:
        case MSG_BADTARGET: OnRefusal(msgId, *msg); return 0;
        case MSG_ATTACKERSTATEUPDATE: OnAttackerStateUpdate(*msg); return 0;
        case MSG_ENVIRONMENTALDAMAGE: OnEnvironmentalDamage(*msg); return 1;
        default: return 0;
    }
}

void UnitCombatClientInitialize() {
    ObjMessagesSet(kCombatMessages);
    UnitCombatLogInitialize();
}

void UnitCombatClientShutdown() {
    ObjMessagesClear(kCombatMessages);
    UnitCombatLogShutdown();
}

/// Off hand: by the off-hand item; main hand: by the weapon's subclass.
/// -1 when the round swings nothing or the weapon has no swing of its own.
int32_t CGUnit_C::GetCombatSwingAnim(const ATTACKROUNDINFO& round) const {
    if (!SwingsInRound(*this, round)) {
        return -1;
    }
    if (round.hitInfo & HITINFO_OFFHAND) {
        const uint32_t* item = GetVirtualItem(1, false);
        if (!IsWeapon(item)) {
            return 117;
        }
        return EntryByte(item, 1) == 15 ? 88 : 87;
    }
    const uint32_t* item = GetVirtualItem(0, false);
    if (!IsWeapon(item)) {
        return 16;
    }
    switch (EntryByte(item, 1)) {
        case 0:
        case 4:
        case 7:
        case 11:
        case 14: return 17;
        case 1:
        case 5:
        case 8:
        case 12: return 18;
        case 6:
        case 10:
        case 20: return 19;
        case 13: return 16;
        case 15: return 85;
        case 17: {
            uint32_t inventoryType = EntryByte(item, 3);
            return inventoryType == 21 ? 17 : inventoryType == 17 ? 19 : -1;
        }
        default: return -1;
    }
}

/// The attacker's swing and its swing sound; a weapon without a swing of
/// its own still sounds.
void CGUnit_C::PlayCombatAnim(const ATTACKROUNDINFO& round) {
    if (!SwingsInRound(*this, round)) {
        return;
    }
    int32_t anim = GetCombatSwingAnim(round);
    if (anim >= 0) {
        PlayAnimation(uint32_t(anim));
    }
    PlayUnitSound((round.hitInfo & HITINFO_CRITICAL) ? 1 : 0, 0);
}

/// The previous round's reaction is due before a new round waits.
void CGUnit_C::SaveAttackRoundInfo(const ATTACKROUNDINFO* round) {
    if (round == nullptr) {
        return;
    }
    CheckPendingVictimFeedback();
    m_attackRound = *round;
    m_displayFlags |= UNITSTATE_ROUND_SAVED;
}

/// The server ended this unit's auto-attack; with the turn flag it faces
/// its victim.
void CGUnit_C::OnAttackStop(uint64_t victim, int turnFlag) {
    OnAttackStop();
    m_combat = CCombat();
    UpdateCombatStandAnim(false);
    if (victim == 0 || turnFlag == 0) {
        return;
    }
    if (CGUnit_C* target = UnitFromGUID(victim)) {
        m_displayFlags |= UNITSTATE_TURN_TO_VICTIM;
        m_attackStopFacing = MovementFacingTo(GetPosition(), target->GetPosition());
    }
}
