// Casting visuals: the caster's side of a spell's visual while it casts
// (the cast animation, the kit's effects at the unit's attach points, its
// sound, camera shake and proc effects), the cast state with its fizzle
// timer and looping sound, and the choice of the visual that fits the unit.

#include "db/ClientDB.h"
#include "events/Events.h"
#include "model/IModel.h"
#include "objects/ObjMgr.h"
#include "objects/effects/UnitEffects.h"
#include "objects/unit/Unit_C.h"

using namespace NVeltrax;

namespace {

constexpr uint32_t kInvTypeTwoHand = 17;

struct KITEFFECTCOLUMN {
    int32_t SpellVisualKitRec::*column;
    UNITEFFECTATTACHPPOINT point;
};
// The kit's effects in the order they play.
const KITEFFECTCOLUMN kCastEffects[] = {
    {&SpellVisualKitRec::m_EffectPoint1, UNITEFFECT_ATTACHHEAD},
    {&SpellVisualKitRec::m_EffectPoint2, UNITEFFECT_ATTACHLEFTHAND},
    {&SpellVisualKitRec::m_EffectPoint3, UNITEFFECT_ATTACHRIGHTHAND},
    {&SpellVisualKitRec::m_EffectPoint0, UNITEFFECT_ATTACHBASE},
    {&SpellVisualKitRec::m_EffectPoint4, UNITEFFECT_ATTACHNONE},
    {&SpellVisualKitRec::m_EffectPoint5, UNITEFFECT_ATTACHBREATH},
    {&SpellVisualKitRec::m_EffectPoint6, UNITEFFECT_ATTACHCHEST},
    {&SpellVisualKitRec::m_EffectPoint7, UNITEFFECT_ATTACHSPECIAL1},
    {&SpellVisualKitRec::m_EffectPoint8, UNITEFFECT_ATTACHSPECIAL2},
    {&SpellVisualKitRec::m_EffectPoint9, UNITEFFECT_ATTACHSPECIAL3},
};

// Whether a cast of the spell that completes leaves its animation to end by itself.
bool LetsCastAnimFinish(int32_t spell) {
    const SpellRec* rec = g_spellDB.GetRecord(spell);
    return rec != nullptr && (rec->m_AttributesEx & 0x4);
}

// The spell's sound: a looping entry of a precast loops at the unit until
// the cast ends, any other plays once at the unit (the sound's rule).
void PlaySpellSound(int32_t soundId, CGUnit_C* unit, int32_t spell, bool precast) {
    const auto play = UnitSoundCalls().playSpellSound;
    const C3Vector position = unit->GetPosition();
    if (play != nullptr && play(soundId, &position, precast) == SPELLSOUND_LOOP) {
        unit->PlaySpellLoopedSound(soundId, spell);
    }
}

}  // namespace

/// Sets the spell whose visuals show; the end of a cast takes away its
/// looping sound, precast effects and, unless it may finish, its animation.
void CGUnit_C::SetCastingSpell(int32_t spell, bool letAnimFinish) {
    if (spell == m_castingSpell) {
        return;
    }
    KillSpellLoopedSound(m_castingSpell);
    if (spell == 0) {
        if (UnitEffectCalls().clearSpellPrecast != nullptr) {
            UnitEffectCalls().clearSpellPrecast(GetGUID(), m_castingSpell);
        }
        bool animHeld = false;
        if (const SpellRec* rec = g_spellDB.GetRecord(m_castingSpell)) {
            if (const SpellVisualRec* visual = g_spellVisualDB.GetRecord(rec->m_SpellVisualID)) {
                const SpellVisualKitRec* kit = g_spellVisualKitDB.GetRecord(visual->m_ChannelKit);
                animHeld = kit != nullptr && kit->m_AnimID >= 0;
            }
        }
        if (m_castAnim != -1 && (!letAnimFinish || !animHeld)) {
            if (IsAnimationId(m_castAnim)) {
                for (int32_t& anim : m_currentAnims) {
                    if (anim == m_castAnim) {
                        anim = 0;
                    }
                }
            }
            m_castAnim = -1;
            PlayMovementAnim();
        }
    }
    m_castingSpell = spell;
}

/// A new cast: the showing one ends, and a timer ends this one if the
/// server never reports its end.
void CGUnit_C::StartSpellFizzleTimer(int32_t spell, uint32_t ms) {
    if (m_castingSpell != 0) {
        CancelSpellFizzleTimer();
        SetCastingSpell(0, false);
    }
    m_spellFizzleTimer = EventSetTimer(ms, SpellFizzleTimer, this);
    SetCastingSpell(spell, false);
}

void CGUnit_C::StopSpellFizzleTimer(int32_t spell, uint8_t stopReason) {
    if (m_castingSpell == 0 || m_castingSpell != spell) {
        return;
    }
    CancelSpellFizzleTimer();
    SetCastingSpell(0, stopReason == 0 && LetsCastAnimFinish(spell));
}

void CGUnit_C::CancelSpellFizzleTimer() {
    if (m_spellFizzleTimer != 0) {
        EventKillTimer(m_spellFizzleTimer, SpellFizzleTimer, "SpellFizzleTimer");
    }
    m_spellFizzleTimer = 0;
}

/// The fizzle timer fired: the cast ends as if it completed. Returns 1.
int CGUnit_C::SpellFizzleTimer(const void*, void* unitPtr) {
    CGUnit_C* unit = static_cast<CGUnit_C*>(unitPtr);
    if (unit == nullptr) {
        return 1;
    }
    unit->m_spellFizzleTimer = 0;
    if (unit->m_castingSpell != 0) {
        unit->SetCastingSpell(0, LetsCastAnimFinish(unit->m_castingSpell));
    }
    return 1;
}

/// Stores a deferred cast stop; clearing a stored one runs its stop now
/// (stop reason 2, failure 0): the fizzle timer stops and a cast tracking
/// of the unit ends without facing its target.
void CGUnit_C::PendingPrecastInterrupt(int32_t spell) {
    if (m_pendingPrecastSpell != 0 && spell == 0) {
        const int32_t stored = m_pendingPrecastSpell;
        StopSpellFizzleTimer(stored, 2);
        if (IsTracking(1u << TRACK_CAST)) {
            ClearTrackingTarget(false, false);
        }
    }
    m_pendingPrecastSpell = spell;
}

/// Plays a precast kit (at the cast's start) or a cast kit (when the spell
/// goes off) on the unit.
void CGUnit_C::PlayCastVisual(bool precast, int32_t spell, const SpellVisualKitRec* kit) {
    if (kit == nullptr) {
        return;
    }
    PlayCastAnim(precast, kit);
    PlaySpellSound(kit->m_SoundID, this, spell, precast);
    const UNITEFFECTCALLS& calls = UnitEffectCalls();
    if (kit->m_ShakeID != 0) {
        UnitEffectPlayCameraShake(uint32_t(kit->m_ShakeID), GetPosition());
    }
    if (calls.addSpellProcOneShotEffects != nullptr) {
        calls.addSpellProcOneShotEffects(this, spell, kit);
    }
    if (calls.playOneShotEffect == nullptr) {
        return;
    }
    for (const KITEFFECTCOLUMN& c : kCastEffects) {
        const int32_t effect = kit->*c.column;
        if (effect != 0) {
            calls.playOneShotEffect(this, effect, c.point, spell, !precast);
        }
    }
}

/// The kit's animation; the special swings take the one that fits the
/// weapon in the main hand.
void CGUnit_C::PlayCastAnim(bool precast, const SpellVisualKitRec* kit) {
    if (kit == nullptr || !IsAnimationId(kit->m_AnimID)) {
        return;
    }
    uint32_t anim = uint32_t(kit->m_AnimID);
    if (anim == 57 || anim == 58 || anim == 118) {
        const uint32_t* main = GetVirtualItem(0, false);
        anim = 118;
        if (main != nullptr) {
            HMODEL__* model = GetCharacterModel();
            uint32_t linked = 0;
            if (model != nullptr && ModelGetNumLinkedAtPoint(model, 1, &linked) && linked > 0) {
                anim = (main[0] >> 24) == kInvTypeTwoHand ? 58 : 57;
            }
            if (model != nullptr) {
                HandleClose(reinterpret_cast<HOBJECT__*>(model));
            }
        }
    }
    PlayAnimation(anim, ANIMBONE_ANY);
    if (precast) {
        m_castAnim = int32_t(anim);
    }
}

bool CGUnit_C::IsPlayingCastAnim() const {
    switch (m_currentAnims[ANIMBONE_UPPER]) {
        case 2:
        case 32:
        case 33:
        case 53:
        case 54: return true;
        default: return false;
    }
}

void CGUnit_C::PlaySpellLoopedSound(int32_t soundId, int32_t spell) {
    if (m_loopedSoundHandle != 0) {
        UnitSoundCalls().sharedUnregister(m_loopedSoundHandle);
        m_loopedSoundHandle = 0;
    }
    const SoundEntriesRec* entry = g_soundEntriesDB.GetRecord(soundId);
    if (entry != nullptr && entry->m_ID != 0) {
        m_loopedSoundSpell = spell;
        m_loopedSoundHandle = UnitSoundCalls().sharedRegister(soundId, GetPosition());
    }
}

/// Stops the looping sound when it is that spell's (-1: whatever spell's).
void CGUnit_C::KillSpellLoopedSound(int32_t spell) {
    if (m_loopedSoundHandle != 0 && (spell == -1 || spell == m_loopedSoundSpell)) {
        UnitSoundCalls().sharedUnregister(m_loopedSoundHandle);
        m_loopedSoundHandle = 0;
    }
}

/// A cancelled spell: the player stops walking to its target, and no cast
/// follows the arrival.
void CGUnit_C::SpellCancelled(int32_t spell) {
    if (TrackType() == TRACK_SPELL_RANGE && TrackSpell() == spell) {
        CGObject_C* active = OBJECT_PTR(ClntObjMgrGetActivePlayer());
        if (active != nullptr && active->IsA(TYPE_UNIT)) {
            static_cast<CGUnit_C*>(active)->ClearTrackingTarget(false, false);
        }
    }
    ClearPendingTrackCast();
}

/// The spell's own visual, with the columns it leaves empty taken from the
/// ranged weapon's visual when the spell lets the weapon supply them.
const SpellVisualRec* CGUnit_C::GetAppropriateSpellVisual(const SpellRec* spell, SpellVisualRec& out) const {
    if (spell == nullptr) {
        return nullptr;
    }
    const SpellVisualRec* own = g_spellVisualDB.GetRecord(spell->m_SpellVisualID);
    const SpellVisualRec* weapon = nullptr;
    if (spell->m_Attributes & 0x2) {
        const ItemDisplayInfoRec* display = g_itemDisplayInfoDB.GetRecord(int32_t(GetVirtualItemDisplayID(2)));
        if (display != nullptr && display->m_SpellVisualID != 0) {
            weapon = g_spellVisualDB.GetRecord(display->m_SpellVisualID);
        }
    }
    if (own == nullptr && weapon == nullptr) {
        return nullptr;
    }
    out = own != nullptr ? *own : SpellVisualRec{};
    if (weapon != nullptr) {
        for (int32_t SpellVisualRec::*column :
             {&SpellVisualRec::m_PrecastKit, &SpellVisualRec::m_CastKit, &SpellVisualRec::m_ImpactKit,
              &SpellVisualRec::m_MissilePathType, &SpellVisualRec::m_MissileDestinationAttachment,
              &SpellVisualRec::m_MissileSound, &SpellVisualRec::m_Column15}) {
            if (out.*column == 0) {
                out.*column = weapon->*column;
            }
        }
        if (out.m_HasMissile == 0 && weapon->m_HasMissile != 0) {
            out.m_HasMissile = 1;
            out.m_MissileModel = weapon->m_MissileModel;
        }
    }
    return &out;
}
