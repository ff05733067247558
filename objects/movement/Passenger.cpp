// Transports and passengers: the transport frame, the queries on a
// transport by GUID, attaching to and detaching from a transport with the
// conversion of every frame-bound field of the movement record, the list of
// transports the movement pass moves, the wait for a transport's model, and
// the camera turning with the transport its target rides, and the world
// loaded around the camera's unit after a far teleport.

#include <cmath>

#include "objects/gameobj/GameObjTransport.h"
#include "objects/GameUI.h"
#include "objects/movement/Movement.h"
#include "objects/ObjMgr.h"
#include "objects/Object_C.h"
#include "world/World.h"

using namespace NVeltrax;

namespace {

constexpr float kTwoPi = 6.2831853f;
constexpr float kDirEpsilon = 2.3841858e-07f;

// The transports list, linked through the game object's m_transportLink.
TQExplicitList<CGGameObject_C, QLIST_OFFSET_UNSET>& Transports() {
    static TQExplicitList<CGGameObject_C, QLIST_OFFSET_UNSET> s_transports;
    static bool s_offsetSet = false;
    if (!s_offsetSet) {
        s_transports.ChangeLinkOffset(OBJ_LINK_OFFSET(CGGameObject_C, m_transportLink));
        s_offsetSet = true;
    }
    return s_transports;
}

// A facing brought into [0, 2pi) by one turn; exactly 2pi stays.
float WrapFacing(float f) {
    if (f > kTwoPi) {
        return f - kTwoPi;
    }
    if (f < 0.0f) {
        return f + kTwoPi;
    }
    return f;
}

CGGameObject_C* TransportObject(uint64_t guid) { return guid != 0 ? GameObjectPtr(guid) : nullptr; }

}  // namespace

C44Matrix MovementTransportFrame(const C3Vector& position, float facing) {
    C44Matrix m;
    m.Translate(position);
    m.Rotate(facing, C3Vector(0.0f, 0.0f, 1.0f), true);
    return m;
}

uint32_t MovementGameObjIsTransport(uint64_t guid) {
    CGGameObject_C* object = TransportObject(guid);
    return object != nullptr ? (object->GetFlags() & GO_FLAG_TRANSPORT) : 0;
}

bool MovementGetTransportMtx(uint64_t guid, C44Matrix& out) {
    CGGameObject_C* object = TransportObject(guid);
    if (object == nullptr) {
        out = C44Matrix();
        return false;
    }
    out = MovementTransportFrame(object->GetPosition(), object->GetFacing());
    return true;
}

float MovementGetTransportFacing(uint64_t guid) {
    CGGameObject_C* object = TransportObject(guid);
    return object != nullptr ? object->GetFacing() : 0.0f;
}

bool MovementInsideTransport(uint64_t guid, const C3Vector& point) {
    CGGameObject_C* object = TransportObject(guid);
    return object != nullptr && object->IsPointInside(point);
}

void MovementAddToTransport(CMovement* mover, uint64_t guid) {
    CGGameObject_C* object = TransportObject(guid);
    if (object != nullptr && mover != nullptr) {
        object->m_baseObj->AddPassenger(mover);
    }
}

void MovementAddTransport(CGGameObject_C* transport) {
    if (!transport->m_transportLink.IsLinked()) {
        Transports().LinkNode(transport, LINK_BEFORE, nullptr);
    }
}

void MovementRemoveTransport(CGGameObject_C* transport) { transport->m_transportLink.Unlink(); }

bool MovementIsTransportListed(const CGGameObject_C* transport) { return transport->m_transportLink.IsLinked(); }

uint32_t MovementTransportCount() {
    uint32_t n = 0;
    auto& list = Transports();
    for (CGGameObject_C* t = list.Head(); t != nullptr; t = list.Next(t)) {
        ++n;
    }
    return n;
}

/// Each listed transport moves once; one that leaves the list while it
/// moves does not stop the walk.
void MovementMoveTransports(uint32_t time, float seconds) {
    auto& list = Transports();
    CGGameObject_C* t = list.Head();
    while (t != nullptr) {
        CGGameObject_C* next = list.Next(t);
        t->m_baseObj->UpdateMovement(time, seconds);
        t = next;
    }
}

/// The view turns with the transport the camera's target rides. There is no
/// active camera before the world frame is up (and after it goes): then no
/// view turns, and a server message that moves a unit changes nothing here.
void MovementUpdateCameraYaw(uint64_t mover, uint64_t transport) {
    if (mover == 0 || !GameUIActiveCamera(nullptr)) {
        return;
    }
    if (MovementCameraTarget() == mover) {
        GameUICameraMakeRelativeTo(transport);
    }
}

/// The world loads around a place the camera's unit was moved to, and every
/// object's world entity follows; nothing without an active camera.
void MovementUpdateWorld(uint64_t mover, const C3Vector& position) {
    if (mover == 0 || !GameUIActiveCamera(nullptr) || MovementCameraTarget() != mover) {
        return;
    }
    CWorld::Preload(position);
    CGObject_C::UpdateAllWorldObjects();
}

// ---------------------------------------------------------------------------
// CMovement

void CMovement::MarkAwaitingLoad() {
    m_moveFlags |= MOVEFLAG_AWAITING_LOAD;
    MovementFallLogWrite("0x%016llX: awaiting transport load\n", (unsigned long long)m_owner);
}

void CMovement::UnMarkAwaitingLoad() {
    m_moveFlags &= ~uint32_t(MOVEFLAG_AWAITING_LOAD);
    MovementFallLogWrite("0x%016llX: done awaiting transport load\n", (unsigned long long)m_owner);
}

C3Vector CMovement::TransportWorldPosition() const {
    C44Matrix m;
    if (m_transport != 0 && MovementGetTransportMtx(m_transport, m)) {
        return m_position * m;
    }
    return m_position;
}

float CMovement::GetWorldFacing() const {
    if (m_transport != 0 && TransportObject(m_transport) != nullptr) {
        return WrapFacing(m_facing + MovementGetTransportFacing(m_transport));
    }
    return m_facing;
}

namespace {

// Carries the frame-bound fields of a record through a frame change: places
// as points, facings as angles, heights as the z of a point, the heading by
// the rotation alone, and a spline mover's path.
void ConvertFrame(CMovement& d, const C44Matrix& m, float angle) {
    d.m_position = d.m_position * m;
    d.m_anchorPosition = d.m_anchorPosition * m;
    d.m_facing = WrapFacing(d.m_facing + angle);
    d.m_anchorFacing = WrapFacing(d.m_anchorFacing + angle);
    d.m_fallStartElevation = d.m_fallStartElevation * m.m22 + m.m32;
    d.m_stepUpStartElevation = d.m_stepUpStartElevation * m.m22 + m.m32;
    d.m_direction = C44Matrix::mul3v33m_(d.m_direction, m);
    C2Vector flat(d.m_direction.x, d.m_direction.y);
    float length = std::sqrt(flat.x * flat.x + flat.y * flat.y);
    if (length >= kDirEpsilon && std::isfinite(length)) {
        d.m_direction2d = C2Vector(flat.x / length, flat.y / length);
    }
    if (d.m_spline != nullptr) {
        d.TransformSpline(m, angle);
    }
}

}  // namespace

/// Back to world coordinates through the frame given.
void CMovement::LeaveTransport(const C44Matrix& frame, float facing) {
    MovementFallLogWrite("0x%016llX: detaching from transport.  TP(%g,%g,%g) ", (unsigned long long)m_owner,
                         double(m_position.x), double(m_position.y), double(m_position.z));
    ConvertFrame(*this, frame, facing);
    m_passengerLink.Unlink();
    MovementFallLogWrite("WP(%g,%g,%g)\n", double(m_position.x), double(m_position.y), double(m_position.z));
    m_moveFlags &= ~uint32_t(MOVEFLAG_AWAITING_LOAD);
    MovementFallLogWrite("0x%016llX: done awaiting transport load\n", (unsigned long long)m_owner);
    m_transport = 0;
}

int CMovement::ForceSetTransport(uint64_t transport) {
    if (transport == m_transport) {
        return 0;
    }
    if (transport != 0 && !MovementGameObjIsTransport(transport)) {
        return 0;
    }
    if (m_transport != 0) {
        C44Matrix m;
        if (MovementGetTransportMtx(m_transport, m)) {
            LeaveTransport(m, MovementGetTransportFacing(m_transport));
        } else {
            // The transport has gone: the place is the last one known.
            m_passengerLink.Unlink();
            m_moveFlags &= ~uint32_t(MOVEFLAG_AWAITING_LOAD);
            m_transport = 0;
        }
    }
    if (transport != 0) {
        MovementFallLogWrite("0x%016llX: attaching to transport.  WP(%g,%g,%g) ", (unsigned long long)m_owner,
                             double(m_position.x), double(m_position.y), double(m_position.z));
        C44Matrix m;
        MovementGetTransportMtx(transport, m);
        ConvertFrame(*this, m.AffineInverse(), -MovementGetTransportFacing(transport));
        m_transport = transport;
        MovementAddToTransport(this, transport);
        MovementFallLogWrite("TP(%g,%g,%g)\n", double(m_position.x), double(m_position.y), double(m_position.z));
    }
    m_transport = transport;
    MovementUpdateCameraYaw(m_owner, transport);
    // The active mover tells the server at once (a heartbeat with the new status).
    if (m_owner == MovementActiveMover() && m_owner != 0) {
        CMovementGlobals* g = MovementGetGlobals();
        ::ProcessLocalMoveEvent(g != nullptr ? g->currUpdateTime : 0, m_owner, MSG_MOVE_HEARTBEAT, 1);
    }
    return 1;
}

int CMovement::SetTransport(uint64_t transport) {
    if (transport == 0 && m_transport != 0 && MovementInsideTransport(m_transport, m_position)) {
        return 0;
    }
    return ForceSetTransport(transport);
}

bool CMovement::LeaveTransportForWorld() {
    return m_transport != 0 && m_passengerLink.IsLinked() && SetTransport(0) != 0;
}

bool CMovement::TakeTransportFromStatus(const CMovementStatus& status) {
    if (status.transport == 0 || !MovementGameObjIsTransport(status.transport) ||
        !MovePlaceUsable(status.transportPosition) || !std::isfinite(status.transportFacing)) {
        return false;
    }
    if (status.transport != m_transport) {
        DropTransportOfRecord();
        m_transport = status.transport;
        MovementAddToTransport(this, status.transport);
    }
    m_position = m_anchorPosition = status.transportPosition;
    m_facing = m_anchorFacing = WrapFacing(std::fmod(status.transportFacing, kTwoPi));
    // The step-up height and the fall's start are heights in the frame the
    // mover now stands in.
    if (std::isfinite(status.position.z)) {
        m_stepUpStartElevation -= status.position.z - status.transportPosition.z;
    }
    m_fallStartElevation = CalcFallStartElevation(m_timeFallen);
    return true;
}

void CMovement::DropTransportOfRecord() {
    m_passengerLink.Unlink();
    if (m_transport == 0) {
        return;
    }
    m_transport = 0;
    m_moveFlags &= ~uint32_t(MOVEFLAG_AWAITING_LOAD);
    MovementFallLogWrite("0x%016llX: done awaiting transport load\n", (unsigned long long)m_owner);
}
