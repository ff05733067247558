#ifndef OBJECTS_MOVEINTERNAL_H
#define OBJECTS_MOVEINTERNAL_H

// What the movement files share and no other room sees: constants, the log
// switch, and the few questions movement asks of the rest of the object
// manager (transports, water, the map's edge). The helpers other rooms share
// with movement are in MoveShared.h.

#include <cstdint>

#include "objects/movement/MoveShared.h"
#include "objects/movement/Movement.h"


constexpr float kMoveSpeedEpsilon = 2.3841858e-07f;
// The fastest a late record may be caught up, in yards per second.
constexpr float kMoveCatchUpLimit = 60.0f;

// Movement log files open in the process. With none, a log line costs one
// test: the hot paths ask MoveLogging() before they build a line's values.
extern int g_moveOpenLogs;
inline bool MoveLogging() { return g_moveOpenLogs != 0; }

inline NVeltrax::C3Vector MoveSplinePoint(const NVeltrax::C3Spline& spline, uint32_t i) { return spline.Point(i); }
// The transport's frame and facing; false when the GUID names none.
bool MovementTransportFrame(uint64_t transport, NVeltrax::C44Matrix& frame, float& facing);
float MovementTransportFacing(uint64_t transport);
// The top of the mover is within 1/36 of the liquid surface, or above it.
bool MovementCloseToWaterSurface(const CMovement& m);
// Keeps a position on the map.
void MovementClampToMap(NVeltrax::C3Vector& position);

#endif
