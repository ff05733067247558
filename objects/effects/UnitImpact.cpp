// Impact kits: a spell's impact held on its caster until the caster's
// weapon or spell visibly arrives (its impact animation event), or until
// its animation changes, then played on the victim; the flinch, parry and
// dodge reactions; and the attacker's combat animation events.

#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "events/Events.h"
#include "objects/GameUI.h"
#include "objects/ObjMgr.h"
#include "objects/effects/UnitEffects.h"
#include "objects/unit/Unit_C.h"
#include "sound/Sound.h"

using namespace NVeltrax;

namespace {

constexpr int32_t kShapeshiftAura = 36;
constexpr uint32_t kWeaponsSheathed = 0x40000000u;

// Event names compare by their four-character tags.
constexpr uint32_t Code(const char (&s)[5]) { return QFourCCLE(s); }

// A spell that changes its caster's shape shows no impact.
bool IsShapeshiftSpell(int32_t spell) {
    const SpellRec* rec = g_spellDB.GetRecord(spell);
    if (rec == nullptr) {
        return false;
    }
    for (int32_t aura : rec->m_EffectAura) {
        if (aura == kShapeshiftAura) {
            return true;
        }
    }
    return false;
}

// The impact kit's effects: head, chest, base, and at the unit in the world.
struct IMPACTCOLUMN {
    int32_t SpellVisualKitRec::*column;
    UNITEFFECTATTACHPPOINT point;
};
const IMPACTCOLUMN kImpactEffects[] = {
    {&SpellVisualKitRec::m_EffectPoint1, UNITEFFECT_ATTACHHEAD},
    {&SpellVisualKitRec::m_EffectPoint6, UNITEFFECT_ATTACHCHEST},
    {&SpellVisualKitRec::m_EffectPoint0, UNITEFFECT_ATTACHBASE},
    {&SpellVisualKitRec::m_EffectPoint4, UNITEFFECT_ATTACHNONE},
};

enum : uint32_t {
    HIT_NO_WOUND_SOUND = 0x1,
    HIT_HEAVY_BLOOD = 0x400,
    HIT_ABSORBED = 0x10000,
    HIT_WOUND_SOUND_12 = 0x100000,
};

// The sound interface's view of a virtual item entry.
VirtualItemInfo ItemInfo(const uint32_t* entry) {
    VirtualItemInfo info = {};
    info.classId = uint8_t(entry[0]);
    info.subclass = uint8_t(entry[0] >> 8);
    info.material = uint8_t(entry[0] >> 16);
    info.inventoryType = uint8_t(entry[0] >> 24);
    info.sheatheType = uint8_t(entry[1]);
    return info;
}

// Set while pending impacts play: a kit whose effects reach the same call
// again does nothing the second time.
bool s_playingPendingImpacts = false;

}  // namespace

/// Plays the kit on the victim now, or holds it on this unit, the caster,
/// until its impact event.
void CGUnit_C::SetImpactKitEffect(int32_t spell, CGUnit_C* victim, const SpellVisualKitRec* kit, int immediate) {
    if (victim == nullptr || kit == nullptr || IsShapeshiftSpell(spell)) {
        return;
    }
    if (immediate != 0) {
        victim->PlayImpactKit(spell, kit, true);
        return;
    }
    SaveImpactEffect(victim->GetGUID(), kit, spell);
}

void CGUnit_C::SaveImpactEffect(uint64_t victim, const SpellVisualKitRec* kit, int32_t spell) {
    if (victim == 0 || kit == nullptr) {
        return;
    }
    uint32_t pending = 0;
    for (IMPACTEFFECTDESC* d = m_pendingImpacts.Head(); d != nullptr; d = m_pendingImpacts.Next(d)) {
        ++pending;
    }
    if (pending >= UNIT_MAX_PENDING_IMPACTS) {
        return;
    }
    IMPACTEFFECTDESC* desc = UnitEffectNewImpact();
    desc->victim = victim;
    desc->caster = GetGUID();
    desc->impactKit = kit;
    desc->spell = spell;
    m_pendingImpacts.LinkNode(desc, LINK_BEFORE, nullptr);
}

/// Plays and frees every pending impact of this unit, in the order stored.
void CGUnit_C::CheckPendingImpactKit() {
    if (s_playingPendingImpacts) {
        return;
    }
    s_playingPendingImpacts = true;
    while (IMPACTEFFECTDESC* desc = m_pendingImpacts.Head()) {
        m_pendingImpacts.UnlinkNode(desc);
        CGUnit_C* victim = UnitFromGUID(desc->victim);
        if (victim != nullptr && desc->impactKit != nullptr) {
            victim->PlayImpactKit(desc->spell, desc->impactKit, true);
        }
        UnitEffectFreeImpact(desc);
    }
    s_playingPendingImpacts = false;
}

/// The proc impact kits the spell code stored become pending impacts.
void CGUnit_C::CheckProcImpactKitEffects() {
    if (m_deferredProcImpacts.Count() == 0) {
        return;
    }
    TQGrowableArray<DEFERREDPROCIMPACT> procs;
    procs.Set(m_deferredProcImpacts.Count(), m_deferredProcImpacts.Ptr());
    m_deferredProcImpacts.Clear();
    for (uint32_t i = 0; i < procs.Count(); ++i) {
        SetImpactKitEffect(procs[i].spell, UnitFromGUID(procs[i].target), procs[i].kit, 0);
    }
}

/// The kit on this unit: its effects, camera shake, animation, sound and
/// the spell's proc effects.
void CGUnit_C::PlayImpactKit(int32_t spell, const SpellVisualKitRec* kit, bool playAnim) {
    if (kit == nullptr) {
        return;
    }
    const UNITEFFECTCALLS& calls = UnitEffectCalls();
    if (calls.playOneShotEffect != nullptr) {
        for (const IMPACTCOLUMN& c : kImpactEffects) {
            const int32_t effect = kit->*c.column;
            if (effect != 0) {
                calls.playOneShotEffect(this, effect, c.point, 0, true);
            }
        }
    }
    if (kit->m_ShakeID != 0) {
        UnitEffectPlayCameraShake(uint32_t(kit->m_ShakeID), GetPosition());
    }
    if (playAnim && IsAnimationId(kit->m_AnimID)) {
        PlayAnimation(uint32_t(kit->m_AnimID));
    }
    if (kit->m_SoundID != 0) {
        UnitSoundCalls().playSound(kit->m_SoundID, GetPosition(), -1, 1.0f);
    }
    if (spell != 0 && calls.addSpellProcOneShotEffects != nullptr) {
        calls.addSpellProcOneShotEffects(this, spell, kit);
    }
}

/// The flinch: a wound while alive, the death fall of a dead unit that is
/// not lying dead already.
void CGUnit_C::PlayWoundAnim() {
    if (int32_t(m_unit[UNIT_FIELD_HEALTH]) > 0) {
        PlayAnimation(IsInMelee() ? 9 : 8, ANIMBONE_ANY);
        return;
    }
    const int32_t body = m_currentAnims[0];
    if (body == 1 || body == 6 || body == 131 || body == 132) {
        return;
    }
    PlayAnimation((m_move.m_moveFlags & MOVEFLAG_SWIMMING) ? 131 : 1, ANIMBONE_ANY);
    m_queuedAnim = -1;
}

/// The parry of the main-hand weapon's kind; nothing without a weapon.
void CGUnit_C::PlayParryAnim() {
    if (int32_t(m_unit[UNIT_FIELD_HEALTH]) <= 0) {
        return;
    }
    const uint32_t* main = GetVirtualItem(0, false);
    if (main == nullptr || uint8_t(main[0]) != 2) {
        return;
    }
    switch (uint8_t(main[0] >> 8)) {
        case 0:
        case 4:
        case 7:
        case 11:
        case 14:
        case 15: PlayAnimation(21); break;
        case 1:
        case 5:
        case 8:
        case 12: PlayAnimation(22); break;
        case 6:
        case 10:
        case 17: PlayAnimation(23); break;
        default: break;
    }
}

bool CGUnit_C::IsInMelee() const { return m_combat.IsAttacking() != 0 || (IsActivePlayer() && CombatModeOn()); }

/// A parry without a shown weapon, or a block without an off-hand item, is
/// shown as a deflection.
MISS_REASON CGUnit_C::AdjustVictimState(MISS_REASON reason) const {
    if (reason == MISS_PARRY) {
        const uint32_t* main = GetVirtualItem(0, false);
        const bool weapon = GetVirtualItemDisplayID(0) != 0 && main != nullptr && uint8_t(main[0]) == 2 &&
                            !(GetUnitFlags() & kWeaponsSheathed);
        return weapon ? reason : MISS_DEFLECT;
    }
    if (reason == MISS_BLOCK) {
        return GetVirtualItem(1, true) != nullptr && GetVirtualItemDisplayID(1) != 0 ? reason : MISS_DEFLECT;
    }
    return reason;
}

/// The attacker's combat events.
void CGUnit_C::HandleCombatAnimEvent(const char*, uint32_t code, const C3Vector& position, uint32_t) {
    const bool pending = (m_displayFlags & UNITSTATE_ROUND_SAVED) != 0;
    CGUnit_C* victim = pending ? UnitFromGUID(m_attackRound.victim) : nullptr;
    switch (code) {
        case Code("$AH0"):
        case Code("$AH1"):
        case Code("$AH2"):
        case Code("$AH3"):
            if (victim != nullptr && m_soundData != nullptr) {
                const auto* sounds = static_cast<const CreatureSoundDataRec*>(m_soundData);
                victim->SetCustomAttackSound(sounds->m_CustomAttackSoundID[(code >> 24) - '0'], position);
            }
            [[fallthrough]];
        case Code("$CAH"):
            // The impact: a cast's missiles leave from the event, then what
            // waited for the blow to land plays on its victims.
            if (IsPlayingCastAnim()) {
                CheckPendingMissileRelease(&position);
            }
            if (victim != nullptr && victim != this) {
                m_displayFlags &= ~uint32_t(UNITSTATE_ROUND_SAVED);
                victim->PlayCombatVictimAnim(m_attackRound);
            }
            OnSwingFeedbackDue();
            CheckPendingVictimFeedback();
            CheckPendingImpactKit();
            return;
        case Code("$CPP"):
            // The parry, dodge or block shows at the blow: no wound follows it.
            if (victim == nullptr) {
                return;
            }
            switch (m_attackRound.newVictimState) {
                case VICTIMSTATE_DODGE:
                case VICTIMSTATE_DEFLECT: victim->PlayAnimation(30); break;
                case VICTIMSTATE_PARRY: victim->PlayParryAnim(); break;
                case VICTIMSTATE_BLOCK: victim->PlayAnimation(24); break;
                default: return;
            }
            m_attackRound.hitInfo &= ~uint32_t(HITINFO_HIT_REACTION);
            return;
        case Code("$CSS"): {
            if (!pending) {
                return;
            }
            int32_t swing = 0;
            if (GetWeaponSwingType(!(m_attackRound.hitInfo & HITINFO_OFFHAND), &swing)) {
                SndInterfacePlayWeaponSwooshSound(swing, (m_attackRound.hitInfo & HITINFO_CRITICAL) != 0, position,
                                                  (m_attackRound.hitInfo & HIT_NO_WOUND_SOUND) != 0);
            }
            return;
        }
        case Code("$DTH"):
            PlayDeathThud();
            if (m_modelData != nullptr && m_modelData->m_DeathThudShakeID != 0) {
                UnitEffectPlayCameraShake(uint32_t(m_modelData->m_DeathThudShakeID), GetPosition());
            }
            if (!(m_renderFlags & UNITRENDER_DEATH_ANIM_ENDED)) {
                MaybeTriggerLootEffect(false);
            }
            m_renderFlags |= UNITRENDER_DEATH_ANIM_ENDED;
            return;
        case Code("$BWP"): {
            m_displayFlags |= UNITSTATE_BOW_DRAWN;
            const uint32_t now = EventGetTime();
            if (m_loadBowDuration != 0 && m_loadBowStart != 0xFFFFFFFFu && int32_t(now - m_loadBowStart) >= 1) {
                const int32_t left = int32_t(m_loadBowStart + m_loadBowDuration - now);
                if (left > 0) {
                    SetRangedWeaponPullAnim(uint32_t(left));
                }
            }
            return;
        }
        default: return;
    }
}

// ---- victim feedback ----

/// The saved round's reaction plays on its victim (once).
void CGUnit_C::CheckPendingVictimFeedback() {
    if (!(m_displayFlags & UNITSTATE_ROUND_SAVED)) {
        return;
    }
    m_displayFlags &= ~uint32_t(UNITSTATE_ROUND_SAVED);
    CGUnit_C* victim = UnitFromGUID(m_attackRound.victim);
    if (victim != nullptr && victim != this) {
        victim->PlayCombatVictimAnim(m_attackRound);
    }
    OnSwingFeedbackDue();
}

/// The victim's reaction to a round: the name plate's flash, its sounds,
/// for a blow that makes it react its wound and blood, then the round's
/// feedback and floating text.
void CGUnit_C::PlayCombatVictimAnim(const ATTACKROUNDINFO& round) {
    if (round.totalDamage != 0) {
        TriggerDamageFeedback();
    }
    PlayCombatVictimSound(round);
    if (int32_t(m_unit[UNIT_FIELD_HEALTH]) > 0 && (round.hitInfo & HITINFO_HIT_REACTION) && !IsGhost()) {
        PlayAnimation((round.hitInfo & HITINFO_CRITICAL) ? 10 : IsInMelee() ? 9 : 8, ANIMBONE_ANY);
        if (round.totalDamage != 0 &&
            (round.newVictimState == VICTIMSTATE_HIT || round.newVictimState == VICTIMSTATE_INTERRUPT)) {
            ShowBloodSpurt(UnitFromGUID(round.attacker), (round.hitInfo & HIT_HEAVY_BLOOD) ? 1 : 0);
        }
    }
    if (ShouldShowFeedback(round)) {
        GameUIShowCombatFeedbackAttackRoundInfo(round);
        ShowWorldText(&round);
    }
}

void CGUnit_C::PlayCombatVictimSound(const ATTACKROUNDINFO& round) {
    const C3Vector at = GetPosition();
    switch (round.newVictimState) {
        case VICTIMSTATE_PARRY: PlayParrySound(false, round, at); break;
        case VICTIMSTATE_BLOCK: PlayParrySound(true, round, at); break;
        case VICTIMSTATE_DEFLECT: SndInterfacePlayDeflectedSound(at); break;
        default: break;
    }
    const bool critical = (round.hitInfo & HITINFO_CRITICAL) != 0;
    if ((round.hitInfo & HIT_ABSORBED) || round.newVictimState == VICTIMSTATE_IMMUNE) {
        SndInterfacePlayImmuneOrAbsorbedSound(at);
    } else if (round.hitInfo & HITINFO_HIT_REACTION) {
        if (round.hitInfo & HIT_WOUND_SOUND_12) {
            PlayUnitSound(12, 0);
        } else if (critical) {
            PlayUnitSound(3, 0);
        } else if (!(round.hitInfo & HIT_NO_WOUND_SOUND)) {
            PlayUnitSound(2, 0);
        }
    }
    if (m_displayFlags & UNITSTATE_IMPACT_SOUND_DUE) {
        m_displayFlags &= ~uint32_t(UNITSTATE_IMPACT_SOUND_DUE);
        if (m_customAttackSound == 0xFFFFFFFFu) {
            PlayImpactSound(round.attacker, critical, (round.hitInfo & HITINFO_OFFHAND) ? 1 : 0);
        } else {
            UnitSoundCalls().playSoundCategory(SOUNDCATEGORIES(10), int32_t(m_customAttackSound),
                                               m_customAttackSoundPos, -1, 1.0f);
            m_customAttackSound = 0xFFFFFFFFu;
        }
    }
}

void CGUnit_C::PlayParrySound(bool block, const ATTACKROUNDINFO& round, const C3Vector& position) const {
    const CGUnit_C* attacker = UnitFromGUID(round.attacker);
    const uint32_t* weapon =
        attacker != nullptr ? attacker->GetAttackingWeapon((round.hitInfo & HITINFO_OFFHAND) ? 1 : 0) : nullptr;
    const uint32_t* parrying = GetParryingItem(block);
    if (parrying == nullptr) {
        return;
    }
    const VirtualItemInfo parry = ItemInfo(parrying);
    const VirtualItemInfo swing = weapon != nullptr ? ItemInfo(weapon) : VirtualItemInfo{};
    SndInterfacePlayParrySound(weapon != nullptr ? &swing : nullptr, &parry, (round.hitInfo & HITINFO_CRITICAL) != 0,
                               position);
}

void CGUnit_C::PlayImpactSound(uint64_t attackerGuid, bool critical, uint32_t hand) const {
    const CGUnit_C* attacker = UnitFromGUID(attackerGuid);
    if (attacker == nullptr) {
        return;
    }
    const uint32_t* weapon = attacker->GetAttackingWeapon(hand);
    const VirtualItemInfo info = weapon != nullptr ? ItemInfo(weapon) : VirtualItemInfo{};
    SndInterfacePlayHitSound(weapon != nullptr ? &info : nullptr, GetImpactType(), critical, GetPosition());
}

void CGUnit_C::SetCustomAttackSound(int32_t soundId, const C3Vector& position) {
    m_customAttackSound = uint32_t(soundId);
    m_customAttackSoundPos = position;
}

const uint32_t* CGUnit_C::GetAttackingWeapon(uint32_t hand) const {
    if (GetUnitFlags() & kWeaponsSheathed) {
        return nullptr;
    }
    const uint32_t* item = GetVirtualItem(hand != 0 ? 1 : 0, false);
    return item != nullptr && uint8_t(item[0]) == 2 ? item : nullptr;
}

/// The item that parries (the main hand, when it is a weapon or empty) or
/// blocks (an off-hand weapon or armour).
const uint32_t* CGUnit_C::GetParryingItem(bool block) const {
    const uint32_t* main = GetVirtualItem(0, false);
    if (!block && (main == nullptr || uint8_t(main[0]) == 2)) {
        return main;
    }
    const uint32_t* off = GetVirtualItem(1, false);
    return off != nullptr && (uint8_t(off[0]) == 2 || uint8_t(off[0]) == 4) ? off : nullptr;
}
