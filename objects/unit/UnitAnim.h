#ifndef OBJECTS_UNITANIM_H
#define OBJECTS_UNITANIM_H

// Internal to unit/: the helpers the unit's animation, stand-state, mount
// and anim-end code share. What other rooms ask of the unit's animation is
// in Unit_C.h.

#include <cstdint>

#include "db/ClientDB.h"
#include "objects/unit/Unit_C.h"

struct CreatureModelDataRec;
class CMovement;

//                      interface
// The record of an animation id (a plain priority-0 record when missing).
const AnimationDataRec& UnitAnimRecord(uint32_t anim);
// The anim bone of an animation's body flags.
int UnitAnimBone(const AnimationDataRec& rec);
float UnitCurrentSpeed(const CMovement& move);
float UnitModelScale(const CGUnit_C& unit);
void UnitAnimSnapshotSuppression(CGUnit_C& unit);
void UnitAnimSuppressionNotice(const CGUnit_C& unit);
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


//                      inline definitions: asked many times in every animation change

/// A missing record (or an id past the table) reads as a plain whole-body
/// animation of priority 0.
inline const AnimationDataRec& UnitAnimRecord(uint32_t anim) {
    static const AnimationDataRec kNone = {};
    const AnimationDataRec* rec =
        anim <= MAXID_ANIMATIONDATAENUM ? g_animationDataDB.GetRecord(int32_t(anim)) : nullptr;
    return rec != nullptr ? *rec : kNone;
}

inline int UnitAnimBone(const AnimationDataRec& rec) {
    if (rec.m_Flags & 0x08) {
        return ANIMBONE_UPPER;
    }
    if (rec.m_Flags & 0x02) {
        return ANIMBONE_ARM_R;
    }
    if (rec.m_Flags & 0x04) {
        return ANIMBONE_ARM_L;
    }
    return ANIMBONE_ROOT;
}

#endif
