#ifndef OBJECTS_MOVEMENT_MOVESHARED_H
#define OBJECTS_MOVEMENT_MOVESHARED_H

// The movement helpers the other rooms of objects/ share with movement: the
// angle rules, the checks of a path and of launch values a message carries,
// and an object's place. A seam of objects/: the unit's side of movement and
// the melee include it; the rest of movement's helpers stay in MoveInternal.h.

#include <cstdint>

#include "math/Math.h"

constexpr float kMoveTwoPi = 6.2831855f;
constexpr float kMoveFacingEpsilon = 9.5367431e-07f;

// Wraps once into [0, 2 pi] (a facing a little out of range).
float MoveWrapFacing(float facing);
// Any finite angle into [0, 2 pi); 0 for one that is not a number.
float MoveNormalizeFacing(float facing);
// True for a path the spline can take: at least 4 points, each on some map,
// no two interior neighbours in one place.
bool MoveSplinePathUsable(const NVeltrax::C3Vector* points, uint32_t count);
// Launch values a mover can take: numbers, speeds within 1000 yards a second.
bool MoveLaunchUsable(const NVeltrax::C2Vector& dir, float xySpeed, float zSpeed);
// The facing from one place toward another (the current one when they meet).
float MovementFacingTo(const NVeltrax::C3Vector& from, const NVeltrax::C3Vector& to);
// The world position of an object; false when there is none.
bool MovementObjectPosition(uint64_t guid, NVeltrax::C3Vector& out);

#endif
