#ifndef OBJECTS_UNITANIM_H
#define OBJECTS_UNITANIM_H

// Internal to unit/: the helpers the unit's animation, stand-state, mount
// and anim-end code share. What other rooms ask of the unit's animation is
// in Unit_C.h.

#include <cstdint>

#include "db/ClientDB.h"
#include "objects/unit/Unit_C.h"
#include "world/World.h"

struct CreatureModelDataRec;
class CMovement;

// The key bone of each anim bone (ANIMBONE_ROOT to ANIMBONE_ARM_L), by its
// place in g_boneNames, and the lower spine the arms re-join.
constexpr uint32_t kKeyBones[4] = {26, 4, 3, 2};
constexpr uint32_t kSpineLow = 4;

//                      interface
// The record of an animation id (a plain priority-0 record when missing).
const AnimationDataRec& UnitAnimRecord(uint32_t anim);
// The anim bone of an animation's body flags.
int UnitAnimBone(const AnimationDataRec& rec);
float UnitModelScale(const CGUnit_C& unit);
// Takes the movement-suppressed bit from the root animation now playing.
void UnitAnimSnapshotSuppression(CGUnit_C& unit);
// After a change: when the root animation's suppression differs from the
// snapshot and the unit is the active mover, the input control applies its
// keys again (UnitAnimSuppressionChanged), so that the mover's own movement
// stops or resumes.
void UnitAnimSuppressionNotice(const CGUnit_C& unit);
void UnitAnimSuppressionChanged();
void UnitAnimScaleToGroundSpeed(CGUnit_C& unit);
const CreatureModelDataRec* UnitMountModelData(const CGUnit_C& unit);
// The root animation (a valid id).
uint32_t UnitRootAnim(const CGUnit_C& unit);
// Death (1), Dead (6), Drown (131) or Drowned (132).
bool UnitAnimIsDeathPose(uint32_t anim);

// Makes the unit's body model report its sequence ends to the unit.
void UnitInstallAnimEnd(CGUnit_C& unit);

// Field-change handlers of the stand state, emote state and mount display.
int StandStateUpdateHandler(uint64_t guid, uint32_t offset, uint32_t length, const void* previous, void* param);
int EmoteStateHandler(uint64_t guid, uint32_t offset, uint32_t length, const void* previous, void* param);
int MountDisplayIDUpdateHandler(uint64_t guid, uint32_t offset, uint32_t length, const void* previous, void* param);


//                      inline definitions: asked many times in every animation change or frame

/// The liquid at a unit's place, its type and level; the frame of every
/// unit asks it while a ripple is due, so it is asked without a call of its
/// own.
inline bool UnitLiquidAt(const NVeltrax::C3Vector& position, uint32_t* type, float* level) {
    NVeltrax::C3Vector flow;
    return CWorld::QueryLiquidStatus(position, *type, *level, flow) && *type != 15;
}

/// A missing record (or an id past the table) reads as a plain whole-body
/// animation of priority 0.
inline const AnimationDataRec& UnitAnimRecord(uint32_t anim) {
    static const AnimationDataRec kNone = {};
    const AnimationDataRec* rec =
        anim <= MAXID_ANIMATIONDATAENUM ? g_animationDataDB.GetRecord(int32_t(anim)) : nullptr;
    return rec != nullptr ? *rec : kNone;
}

/// The upper body (0x08) before the right arm (0x02) before the left (0x04),
/// read from one table by those three bits.
inline int UnitAnimBone(const AnimationDataRec& rec) {
    static constexpr int8_t kBoneOfFlags[8] = {ANIMBONE_ROOT,  ANIMBONE_ARM_R, ANIMBONE_ARM_L, ANIMBONE_ARM_R,
                                               ANIMBONE_UPPER, ANIMBONE_UPPER, ANIMBONE_UPPER, ANIMBONE_UPPER};
    return kBoneOfFlags[(uint32_t(rec.m_Flags) >> 1) & 7];
}

inline void UnitAnimSnapshotSuppression(CGUnit_C& unit) {
    unit.m_renderFlags = unit.AnimSuppressesMovement() ? (unit.m_renderFlags | UNITRENDER_MOVE_SUPPRESSED)
                                                       : (unit.m_renderFlags & ~uint32_t(UNITRENDER_MOVE_SUPPRESSED));
}

inline void UnitAnimSuppressionNotice(const CGUnit_C& unit) {
    const bool before = unit.m_renderFlags & UNITRENDER_MOVE_SUPPRESSED;
    if (before != unit.AnimSuppressesMovement() && unit.GetGUID() != 0 && unit.GetGUID() == CGUnit_C::m_activeMover)
        [[unlikely]] {
        UnitAnimSuppressionChanged();
    }
}

#endif
