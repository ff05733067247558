// The helpers the remote movement files share: angles, the path check,
// launch values, and what movement asks of the object manager and world.

#include <cmath>

#include "objects/movement/MoveInternal.h"
#include "objects/ObjMgr.h"
#include "objects/Object_C.h"
#include "world/World.h"

using namespace NVeltrax;

// ---------------------------------------------------------------------------
// Helpers

float MoveWrapFacing(float facing) {
    if (!std::isfinite(facing)) {
        return 0.0f;
    }
    // At most one turn is added or removed: 7.0 becomes about 0.717, but 20.0 only drops to about
    // 13.717, so angles farther out need MoveNormalizeFacing.
    if (facing > kMoveTwoPi) {
        facing -= kMoveTwoPi;
    } else if (facing < 0.0f) {
        facing += kMoveTwoPi;
    }
    return facing;
}

float MoveNormalizeFacing(float facing) {
    if (!std::isfinite(facing)) {
        return 0.0f;
    }
    // fmod keeps the sign of its input: -7.0 leaves about -0.717, which the added turn brings to
    // about 5.566.
    facing = std::fmod(facing, kMoveTwoPi);
    if (facing < 0.0f) {
        facing += kMoveTwoPi;
    }
    // A tiny negative remainder such as -1e-9 rounds to exactly kMoveTwoPi once the turn is added;
    // returning 0 keeps the upper bound exclusive.
    return facing >= kMoveTwoPi ? 0.0f : facing;
}

bool MoveSplinePathUsable(const C3Vector* points, uint32_t count) {
    if (!C3Spline_CatmullRom::TakesPoints(points, count)) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (!MovePlaceUsable(points[i])) {
            return false;
        }
    }
    return true;
}

float MovementFacingTo(const C3Vector& from, const C3Vector& to) {
    float dx = to.x - from.x;
    float dy = to.y - from.y;
    if (std::fabs(dx) < kMoveFacingEpsilon && std::fabs(dy) < kMoveFacingEpsilon) {
        return 0.0f;
    }
    // atan2 yields angles from -pi to pi, so a target straight along -y gives -pi/2 and is
    // returned as about 4.712. Height plays no part.
    return MoveNormalizeFacing(std::atan2(dy, dx));
}

bool MovementObjectPosition(uint64_t guid, C3Vector& out) {
    if (guid == 0 || ClntObjMgrGetCurrent() == nullptr) {
        return false;
    }
    CGObject_C* object = ClntObjMgrObjectPtr(guid, __FILE__, __LINE__);
    if (object == nullptr) {
        return false;
    }
    // Written before the check, so out may hold an unusable place on a false return; read it only
    // on true.
    out = object->GetPosition();
    return MovePlaceUsable(out);
}

/// The frame and facing of a transport game object; false (the identity and
/// 0) when the GUID names none.
bool MovementTransportFrame(uint64_t transport, C44Matrix& frame, float& facing) {
    facing = MovementGetTransportFacing(transport);
    return MovementGetTransportMtx(transport, frame);
}

// OnSetFacing subtracts this to turn a world angle into one relative to the transport.
float MovementTransportFacing(uint64_t transport) {
    C44Matrix frame;
    float facing = 0.0f;
    MovementTransportFrame(transport, frame, facing);
    return facing;
}

void MovementClampToMap(C3Vector& position) { CWorld::ClampToMap(position); }


bool MoveLaunchUsable(const C2Vector& dir, float xySpeed, float zSpeed) {
    return std::isfinite(dir.x) && std::isfinite(dir.y) && std::isfinite(xySpeed) && std::isfinite(zSpeed) &&
           std::fabs(xySpeed) <= 1000.0f && std::fabs(zSpeed) <= 1000.0f;
}

void CMovement::LeaveMoversAtRest() {
    // Queued events keep a motionless mover linked. Callers clear their motion flags first, as
    // FinishSpline does before StepSplineMover calls this.
    if (!(m_moveFlags & MOVEFLAG_MOTION_MASK) && !m_moveQueue.HasEntries()) {
        m_moverLink.Unlink();
    }
}
