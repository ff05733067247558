#ifndef OBJECTS_UNITEFFECTS_H
#define OBJECTS_UNITEFFECTS_H

// Internal to effects/: the pools of the unit-effects module that its cast,
// impact, missile and storage files share.

#include <cstdint>

#include "math/Math.h"
#include "objects/effects/UnitEffectRecords.h"

//                      interface
// An impact record from its pool (filled with 0xEE), and its return (0xDD).
IMPACTEFFECTDESC* UnitEffectNewImpact();
void UnitEffectFreeImpact(IMPACTEFFECTDESC* desc);
// Destroys every flying missile and empties the missile pool.
void UnitEffectDestroyMissiles();
// Pending records a unit holds at most; a spell message that asks for more
// is dropped, so a server cannot grow one unit's lists without bound.
constexpr uint32_t UNIT_MAX_PENDING_MISSILES = 256;
constexpr uint32_t UNIT_MAX_PENDING_IMPACTS = 256;
constexpr uint32_t UNIT_MAX_DEFERRED_PROC_IMPACTS = 64;
constexpr uint32_t UNIT_MAX_CHAIN_TARGETS = 64;
// Flying missiles in all; a launch beyond it is dropped.
constexpr uint32_t UNIT_MAX_FLYING_MISSILES = 1024;
// The world-scene camera the frame's missiles are drawn for.
void UnitEffectCamera(NVeltrax::C3Vector* position, NVeltrax::C3Vector* target);

#endif
