#ifndef OBJECTS_MOVEINTERNAL_H
#define OBJECTS_MOVEINTERNAL_H

// What the movement files share inside objects/: constants, angle helpers,
// the path check, and the few questions movement asks of the rest of the
// object manager (object positions, transports, reports to the unit).

#include <cstdint>

#include "objects/movement/Movement.h"


constexpr float kMoveTwoPi = 6.2831855f;
constexpr float kMoveFacingEpsilon = 9.5367431e-07f;
constexpr float kMoveSpeedEpsilon = 2.3841858e-07f;
// The fastest a late record may be caught up, in yards per second.
constexpr float kMoveCatchUpLimit = 60.0f;

// Movement log files open in the process. With none, a log line costs one
// test: the hot paths ask MoveLogging() before they build a line's values.
extern int g_moveOpenLogs;
inline bool MoveLogging() { return g_moveOpenLogs != 0; }

// Wraps once into [0, 2 pi] (a facing a little out of range).
float MoveWrapFacing(float facing);
// Any finite angle into [0, 2 pi); 0 for one that is not a number.
float MoveNormalizeFacing(float facing);
// True for a path the spline can take: at least 4 points, each on some map,
// no two interior neighbours in one place.
bool MoveSplinePathUsable(const NVeltrax::C3Vector* points, uint32_t count);
inline NVeltrax::C3Vector MoveSplinePoint(const NVeltrax::C3Spline& spline, uint32_t i) { return spline.Point(i); }
// Launch values a mover can take: numbers, speeds within 1000 yards a second.
bool MoveLaunchUsable(const NVeltrax::C2Vector& dir, float xySpeed, float zSpeed);
// The facing from one place toward another (the current one when they meet).
float MovementFacingTo(const NVeltrax::C3Vector& from, const NVeltrax::C3Vector& to);
// The world position of an object; false when there is none.
bool MovementObjectPosition(uint64_t guid, NVeltrax::C3Vector& out);
// The transport's frame and facing; false when the GUID names none.
bool MovementTransportFrame(uint64_t transport, NVeltrax::C44Matrix& frame, float& facing);
float MovementTransportFacing(uint64_t transport);
// The top of the mover is within 1/36 of the liquid surface, or above it.
bool MovementCloseToWaterSurface(const CMovement& m);
// Keeps a position on the map.
void MovementClampToMap(NVeltrax::C3Vector& position);

#endif
