// The end of a sequence of a unit's model: the bones that played it are
// re-joined or restarted, the few animations with an end of their own run
// it (death, jump, loot, sheathe, mount, stand transitions, ranged holds),
// and the unit goes back to its movement, its cast and its queued
// animation.

#include "db/ClientDB.h"
#include "events/Events.h"
#include "math/Random.h"
#include "model/IModel.h"
#include "objects/unit/Unit_C.h"
#include "objects/unit/UnitAnim.h"

namespace {

// Moves the body from the death animation to a lasting pose: 132 for a swimmer whose model has it,
// else 6. The caller has already cleared the slots that held the ended id, so its priority no
// longer stands in the way of the pose.
void DeathAnimEndHandler(CGUnit_C& unit, uint32_t, uint32_t) {
    // Loot art is added on the first death end alone, as the flag set below bars later ends; the
    // end time is stamped anew on every run.
    if (!(unit.m_renderFlags & UNITRENDER_DEATH_ANIM_ENDED)) {
        // The corpse's loot sparkle waited for the death to end.
        if (int32_t(unit.m_unit[UNIT_FIELD_HEALTH]) <= 0 && (unit.m_unit[UNIT_DYNAMIC_FLAGS] & 0x1)) {
            if (unit.m_displayFlags & UNITSTATE_LOOT_ART) {
                UnitEffectAddLootArt(unit.GetGUID());
            }
            unit.m_displayFlags &= ~uint32_t(UNITSTATE_LOOT_ART);
        }
    }
    unit.m_renderFlags |= UNITRENDER_DEATH_ANIM_ENDED;
    unit.m_deathAnimEndTime = EventGetTime();
    HMODEL__* model = unit.GetCharacterModel();
    if (model == nullptr) {
        return;
    }
    // Neither 132 nor 6 has a link in the fallback table, so the model is asked here before either
    // is requested.
    if ((unit.m_move.m_moveFlags & MOVEFLAG_SWIMMING) && ModelHasSequenceId(model, 132)) {
        unit.PlayAnimation(132);
    } else if (ModelHasSequenceId(model, 6)) {
        unit.PlayAnimation(6);
    } else {
        // No sequence starts here; the record alone changes, so the root still reads as a death
        // pose instead of the 0 the caller left.
        for (int i = 0; i < 4; ++i) {
            unit.m_currentAnims[i] = 1;  // holds the end of "Death"
        }
    }
    HandleClose(reinterpret_cast<HOBJECT__*>(model));
}

void JumpStartEndHandler(CGUnit_C& unit, uint32_t, uint32_t) { unit.PlayAnimation(38); }

// While looting lasts, 50 goes back into the slots the caller just cleared, without starting a
// sequence. Later requests are then weighed against the priority of 50, not of "Stand".
void LootAnimEndHandler(CGUnit_C& unit, uint32_t, uint32_t mask) {
    if (!unit.IsLooting()) {
        return;
    }
    for (int i = 0; i < 4; ++i) {
        if (mask & (1u << i)) {
            unit.m_currentAnims[i] = 50;
        }
    }
}

// Empty, yet its table rows matter: they count 89 and 90 as handled, which keeps the caller from
// choosing a movement animation after them.
void SheatheAnimEndHandler(CGUnit_C&, uint32_t, uint32_t) {}

void MountAnimEndHandler(CGUnit_C& unit, uint32_t, uint32_t) { unit.PlayAnimation(91); }

// Chooses by the stand state at the moment of the end, not by the id that ended, so a state
// changed midway leads to the pose of the new state.
void StandStateAnimEndHandler(CGUnit_C& unit, uint32_t anim, uint32_t) {
    int32_t ended = int32_t(anim);
    switch (unit.GetStandState()) {
        case 0:
            if (unit.m_queuedAnim == ended && (anim == 98 || anim == 101 || anim == 116)) {
                unit.m_queuedAnim = -1;
            }
            break;
        case 1:
            unit.PlayAnimation(97);
            // A queued repeat of the ended transition is dropped, or the caller would play it
            // after the pose: with 96 ended and 96 queued, 97 plays and the queue empties. If
            // PlayAnimation has just queued 97 itself, the test fails and 97 stays.
            if (unit.m_queuedAnim == 96 && anim == 96) {
                unit.m_queuedAnim = -1;
            }
            break;
        case 3:
            unit.PlayAnimation(100);
            if (unit.m_queuedAnim == 99 && anim == 99) {
                unit.m_queuedAnim = -1;
            }
            break;
        case 8:
            unit.PlayAnimation(115);
            if (unit.m_queuedAnim == 114 && anim == 114) {
                unit.m_queuedAnim = -1;
            }
            break;
        default: break;
    }
}

// Turns a finished load into its hold and asks for a finished hold again, so the weapon stays
// raised until something else takes the bones.
void RangedEndHandler(CGUnit_C& unit, uint32_t anim, uint32_t) {
    struct Hold {
        uint32_t ended;
        uint32_t hold;
    };
    static const Hold kHolds[] = {
        {uint32_t(ANIM_LOAD_BOW), uint32_t(ANIM_HOLD_BOW)}, {106, 110}, {112, 111},
        {uint32_t(ANIM_HOLD_BOW), uint32_t(ANIM_HOLD_BOW)}, {110, 110}, {111, 111},
    };
    for (const Hold& h : kHolds) {
        if (h.ended == anim) {
            // The cast animation must move on with the load, since the caller replays it during a
            // cast or channel. With 106 ended and m_castAnim at 106, it becomes 110; left at 106,
            // the loading would start over.
            if (h.ended != h.hold && unit.m_castAnim == int32_t(h.ended)) {
                unit.m_castAnim = int32_t(h.hold);
            }
            if (anim == uint32_t(ANIM_LOAD_BOW)) {
                unit.SetRangedWeaponPullAnim(0);
            }
            unit.PlayAnimation(h.hold);
            return;
        }
    }
}

using ANIMENDHANDLER = void (*)(CGUnit_C& unit, uint32_t anim, uint32_t mask);
struct AnimEndRow {
    uint32_t anim;
    const char* name;
    ANIMENDHANDLER handler;
};
// The first row with the ended id runs, and its presence alone suppresses the caller's
// PlayMovementAnim, even if the handler does nothing. Cast and queued animations still follow.
const AnimEndRow kAnimEnds[] = {
    {1, "Death", DeathAnimEndHandler},
    {37, "JumpStart", JumpStartEndHandler},
    {50, "Loot", LootAnimEndHandler},
    {89, "Sheath", SheatheAnimEndHandler},
    {90, "HipSheath", SheatheAnimEndHandler},
    {91, "Mount", MountAnimEndHandler},
    {96, "SitGroundDown", StandStateAnimEndHandler},
    {98, "SitGroundUp", StandStateAnimEndHandler},
    {99, "SleepDown", StandStateAnimEndHandler},
    {101, "SleepUp", StandStateAnimEndHandler},
    {uint32_t(ANIM_LOAD_BOW), "LoadBow", RangedEndHandler},
    {106, "LoadRifle", RangedEndHandler},
    {uint32_t(ANIM_HOLD_BOW), "HoldBow", RangedEndHandler},
    {110, "HoldRifle", RangedEndHandler},
    {111, "HoldThrown", RangedEndHandler},
    {112, "LoadThrown", RangedEndHandler},
    {114, "KneelStart", StandStateAnimEndHandler},
    {116, "KneelEnd", StandStateAnimEndHandler},
    {131, "Drown", DeathAnimEndHandler},
};

}  // namespace

/// A sequence of one of the unit's models reached its end.
void CGUnit_C::GenericAnimEndHandler(uint32_t anim) {
    // One bit per slot that held the ended id, taken before the slots are cleared: slots 1 and 2
    // give 0x6.
    uint32_t mask = 0;
    for (int i = 0; i < 4; ++i) {
        if (m_currentAnims[i] == int32_t(anim)) {
            mask |= 1u << i;
        }
    }
    if (mask != 0) {
        // Reads slot 0, so it must come before the clearing; the notice below compares the new
        // root animation with this snapshot.
        UnitAnimSnapshotSuppression(*this);
        for (int i = 0; i < 4; ++i) {
            if (mask & (1u << i)) {
                m_currentAnims[i] = 0;
            }
        }
        if (AnimEndedMatchBones(anim, mask)) {
            UpdateWeaponVisibility();
            UnitAnimSuppressionNotice(*this);
        }
        bool handled = false;
        for (const AnimEndRow& row : kAnimEnds) {
            if (row.anim == anim) {
                row.handler(*this, anim, mask);
                handled = true;
                break;
            }
        }
        // A dead unit is kept out here because PlayMovementAnim tests health only after its
        // locomotion choices.
        if (!handled && int32_t(m_unit[UNIT_FIELD_HEALTH]) > 0) {
            PlayMovementAnim();
        }
        // Comes after the movement choice so that the cast pose can take back the bones its
        // priority wins.
        if ((m_unit[UNIT_CHANNEL_SPELL] != 0 || m_castingSpell != 0) && m_castAnim >= 0 &&
            IsAnimationId(m_castAnim)) {
            PlayAnimation(uint32_t(m_castAnim));
        }
        if (m_queuedAnim >= 0) {
            uint32_t queued = uint32_t(m_queuedAnim);
            // Emptied before the call, because PlayAnimation may queue the request again; clearing
            // afterwards would lose it.
            m_queuedAnim = -1;
            PlayAnimation(queued);
        }
        return;
    }
    if (IsMounted() && (m_displayFlags & UNITSTATE_TEMP_CHAR_MODEL) && m_model != nullptr) {
        // The mount's own sequence ended; the rider is left as it is.
        if (ModelIsSequenceNonLooping(m_model, anim)) {
            PlayMovementAnim();
        } else if (const CreatureModelDataRec* modelData = UnitMountModelData(*this)) {
            ObjectModelSetSequence(m_model, anim, 0, modelData->m_ModelName);
        }
        // A flying mount now and then calls out with its wings' beat.
        if (anim == 135 && IsActivePlayer() && (m_unit[UNIT_FIELD_FLAGS] & 0x00100000) &&
            NVeltrax::CRandom::dice_(100, g_rndSeed) <= 45) {
            PlayUnitSound(0, 1);
        }
    }
}

/// Restarts a looping animation on the bones that played it, or joins the
/// bones of a finished split-body animation to what the others play.
bool CGUnit_C::AnimEndedMatchBones(uint32_t anim, uint32_t mask) {
    HMODEL__* model = GetCharacterModel();
    if (model == nullptr) {
        return false;
    }
    bool split = ModelAnimHasObjectId(model, kSpineLow);
    // True tells the caller that bones were restarted or joined; false leaves the cleared slots at
    // 0 for the end handler or movement choice to fill.
    bool result = true;
    if (!ModelIsSequenceNonLooping(model, anim)) {
        if (!split) {
            ObjectModelSetSequence(model, anim, 0, nullptr);
            for (int i = 0; i < 4; ++i) {
                m_currentAnims[i] = int32_t(anim);
            }
            UnitAnimScaleToGroundSpeed(*this);
        } else {
            // The animation restarts on the bone its flags name, and the other bones in the mask
            // follow that one. With flags 0x08 and mask 0x6, the upper body restarts and the right
            // arm is matched to it.
            int b = UnitAnimBone(UnitAnimRecord(anim));
            // Set before the scaling below, which reads the root slot to find the animation and
            // its move speed.
            m_currentAnims[b] = int32_t(anim);
            if (b == ANIMBONE_ROOT) {
                ObjectModelSetSequence(model, anim, 0, nullptr);
                UnitAnimScaleToGroundSpeed(*this);
            } else {
                ObjectModelSetBoneSequence(model, anim, kKeyBones[b], 0, nullptr);
            }
            for (int i = 0; i < 4; ++i) {
                if (i == b || !(mask & (1u << i))) {
                    continue;
                }
                if (i == ANIMBONE_ROOT) {
                    ModelMatchSequence(model, kKeyBones[b], 0);
                } else {
                    ModelMatchSequence(model, kKeyBones[i], kKeyBones[b], 0);
                }
                m_currentAnims[i] = int32_t(anim);
            }
        }
    } else if (((mask & 0x3) == 0x3) || !split) {
        result = false;
    } else if (mask & 0x1) {
        // The upper body still plays something: the legs follow it.
        ModelMatchSequence(model, kSpineLow, 2);
        m_currentAnims[0] = m_currentAnims[1];
        UnitAnimScaleToGroundSpeed(*this);
    } else if (mask & 0x2) {
        // Only the lower spine is matched to the root's sequence, while ended arms get the record
        // too: mask 0x6 with 5 in slot 0 puts 5 in slots 1 and 2.
        ModelMatchPrimarySequence(model, kSpineLow, 2);
        if (mask & 0x4) {
            m_currentAnims[2] = m_currentAnims[0];
        }
        if (mask & 0x8) {
            m_currentAnims[3] = m_currentAnims[0];
        }
        m_currentAnims[1] = m_currentAnims[0];
    } else {
        // Only arms ended, so each rejoins the lower spine and takes over the upper body's id.
        if (mask & 0x4) {
            ModelMatchSequence(model, kKeyBones[ANIMBONE_ARM_R], kSpineLow, 2);
            m_currentAnims[2] = m_currentAnims[1];
        }
        if (mask & 0x8) {
            ModelMatchSequence(model, kKeyBones[ANIMBONE_ARM_L], kSpineLow, 2);
            m_currentAnims[3] = m_currentAnims[1];
        }
    }
    // GetCharacterModel gave a handle of this function's own, so every path past the null check
    // must reach this close.
    HandleClose(reinterpret_cast<HOBJECT__*>(model));
    return result;
}
