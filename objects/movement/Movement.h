#ifndef OBJECTS_MOVEMENT_H
#define OBJECTS_MOVEMENT_H

// Movement: the movement status record and the move update of the wire,
// each unit's movement record with the application of a received move
// update, and the movement module's state (its two logs, the movers in
// motion and the times of the movement passes), one per object manager.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "base/Quarn.h"
#include "math/Math.h"
#include "objects/movement/MoveQueue.h"

class CDataStore;
class CWFacetData;
class CGUnit_C;

enum MOVEFLAGS : uint32_t {
    MOVEFLAG_FORWARD = 0x1,
    MOVEFLAG_BACKWARD = 0x2,
    MOVEFLAG_STRAFE_LEFT = 0x4,
    MOVEFLAG_STRAFE_RIGHT = 0x8,
    MOVEFLAG_TURN_LEFT = 0x10,
    MOVEFLAG_TURN_RIGHT = 0x20,
    MOVEFLAG_PITCH_UP = 0x40,
    MOVEFLAG_PITCH_DOWN = 0x80,
    MOVEFLAG_WALK_MODE = 0x100,
    MOVEFLAG_IMMOBILIZED = 0x200,
    MOVEFLAG_NO_COLLISION = 0x400,
    MOVEFLAG_ROOT = 0x800,
    MOVEFLAG_FALLING = 0x1000,
    MOVEFLAG_FALLING_FAR = 0x2000,
    MOVEFLAG_PENDING_STOP = 0x4000,
    MOVEFLAG_PENDING_STRAFE_STOP = 0x8000,
    MOVEFLAG_PENDING_FORWARD = 0x10000,
    MOVEFLAG_PENDING_BACKWARD = 0x20000,
    MOVEFLAG_PENDING_STRAFE_LEFT = 0x40000,
    MOVEFLAG_PENDING_STRAFE_RIGHT = 0x80000,
    MOVEFLAG_SWIMMING = 0x100000,
    MOVEFLAG_SPLINE = 0x200000,
    MOVEFLAG_SPEED_DIRTY = 0x400000,
    MOVEFLAG_AIR_MOVE_START = 0x800000,
    MOVEFLAG_ONTRANSPORT = 0x1000000,
    MOVEFLAG_STEPPING_UP = 0x2000000,
    MOVEFLAG_AWAITING_LOAD = 0x4000000,
    MOVEFLAG_WATER_WALK = 0x8000000,
    MOVEFLAG_FEATHER_FALL = 0x10000000,
    MOVEFLAG_HOVER = 0x20000000,
};
// Motion, turning, pitching and falling: a mover with any of them is simulated.
constexpr uint32_t MOVEFLAG_MOTION_MASK = 0x10FF;
// The flags the client sends, and those it takes from a received record
// (the rest it keeps).
constexpr uint32_t MOVEFLAG_SEND_MASK = 0x82DFF5FF;
constexpr uint32_t MOVEFLAG_RECEIVE_MASK = 0xBADFC5FF;
constexpr uint32_t MOVEFLAG_KEEP_MASK = 0x45203A00;

enum : uint32_t {
    SPLINEFLAG_FACE_POINT = 0x00010000,
    SPLINEFLAG_FACE_TARGET = 0x00020000,
    SPLINEFLAG_FACE_ANGLE = 0x00040000,
};
// No map reaches this far from the origin: a path point beyond it is not
// taken (its lengths would not fit a float).
constexpr float MOVE_COORD_LIMIT = 1.0e6f;
// The points one spline block may carry: a block's points must fit the
// message, and no message is larger than the frame layer's 8 MiB.
constexpr uint32_t MOVE_SPLINE_MAX_POINTS = (8u << 20) / 12;

// The most a movement log takes before it stops writing (the server
// switches the logs on; a session may run for days).
constexpr uint32_t MOVE_LOG_CAP = 32u << 20;

// A snapshot of one mover, as every movement message carries it.
struct CMovementStatus {
    uint32_t time = 0;
    uint64_t transport = 0;
    uint32_t flags = 0;
    NVeltrax::C3Vector transportPosition;
    float transportFacing = 0.0f;
    NVeltrax::C3Vector position;
    float facing = 0.0f;
    float pitch = 0.0f;
    uint32_t timeFallen = 0;
    float jumpVelocity = 0.0f;
    float jumpCosAngle = 0.0f;
    float jumpSinAngle = 0.0f;
    float jumpXYSpeed = 0.0f;
    float stepUpStartElevation = 0.0f;
};

struct SplineFaceData {
    NVeltrax::C3Vector point;
    uint64_t target = 0;
    float angle = 0.0f;
};

// The movement block of an object update: a status record, the six speeds
// and an optional server spline.
struct CClientMoveUpdate {
    CMovementStatus status;
    float walkSpeed = 0.0f;
    float runSpeed = 0.0f;
    float runBackSpeed = 0.0f;
    float swimSpeed = 0.0f;
    float swimBackSpeed = 0.0f;
    float turnRate = 0.0f;
    uint32_t splineFlags = 0;
    SplineFaceData faceData;
    uint32_t splineStartTime = 0;
    uint32_t splineTime = 0;
    NVeltrax::C3Spline_CatmullRom spline;

    //                  interface
    // Passes over one block without decoding it; false when the block does
    // not fit the store (the store is then overrun).
    static bool Skip(CDataStore* msg);
};

//                      interface: the wire records
// True for a position on some map (every coordinate a number within
// MOVE_COORD_LIMIT); a received place that is not is not taken.
bool MovePlaceUsable(const NVeltrax::C3Vector& p);
// The place and facing a new record keeps of received ones (the origin for
// an unusable place; an angle within [-2 pi, 2 pi], 0 for one that is not a
// number): whatever shows an object from its create block takes these.
NVeltrax::C3Vector MoveKeptPlace(const NVeltrax::C3Vector& p);
float MoveKeptFacing(float angle);
CDataStore& operator<<(CDataStore& msg, const CMovementStatus& status);
CDataStore& operator>>(CDataStore& msg, CMovementStatus& status);
// Reads a whole block; a spline block whose point count does not fit the
// rest of the store leaves the spline empty and the store overrun.
CDataStore& operator>>(CDataStore& msg, CClientMoveUpdate& update);

// A server-driven path of a mover. What the idle pass reads of a running
// path every pass comes first, in its first two lines (HotBytes()); the
// records come from blocks of large pages, each on lines of its own.
struct CMoveSpline final {
    // Server paths (movespline): the segment of the path the mover was last
    // on and what depends only on it, kept between passes; whoever sets the
    // path's points calls PathChanged.
    struct Segment {
        // its four points: x, y, z and a pad of 0, for four-wide arithmetic
        using Points = float[4][4];
        Points points = {};
        uint32_t index = ~0u;  // none found yet
        float start = 0.0f;    // the path's length before it, as the arc-length search sums it
        float end = 0.0f;      // start + length, the same sum
        float length = 0.0f;
        NVeltrax::C3Vector chord;  // from its second point to its third, of unit length unless about 0
        // The path's own length and segment count as they were when the
        // segment was kept: a kept segment stands for a curved path of
        // several segments, and the pass asks the path itself nothing more.
        float pathLength = 0.0f;
        uint32_t segmentCount = 0;
        bool Kept() const { return index != ~0u; }
    };
    Segment segment;
    uint32_t flags = 0;
    uint32_t startTime = 0;
    uint32_t duration = 0;
    SplineFaceData faceData;
    NVeltrax::C3Spline_CatmullRom path;
    void PathChanged() { segment.index = ~0u; }

    //                  interface: the records' blocks
    static void* operator new(size_t bytes);
    static void operator delete(void* record);
    // The bytes of the head the pass reads.
    static constexpr size_t HotBytes() { return sizeof(Segment) + 3 * sizeof(uint32_t); }
};

struct CMovementGlobals;

// The movement record of a unit (the unit's m_move).
class CMovement {
public:
    //                  interface
    CMovement(const NVeltrax::C3Vector& position, float facing, const uint64_t& owner);
    ~CMovement();
    CMovement(const CMovement&) = delete;
    CMovement& operator=(const CMovement&) = delete;
    // Applies a move update (the create block's or a movement block's).
    void SetUpdateInfo(uint32_t time, const CClientMoveUpdate& update, bool activeMover);
    // Applies a status record at once.
    void UpdateStatus(uint32_t time, const CMovementStatus& status);
    // Applies a record; 0 when it is not due yet (it then waits for its pass).
    int UpdateStatusInternal(uint32_t eventTime, const CMovementStatus& status, int32_t* timeDelta, bool applyNow);
    // Puts the mover in or out of the movers list by its motion flags.
    void SetIdleUpdates();
    // Stops moving and forgets the spline and the list links (out of range).
    void Disable();
    void LogUpdateInfo(const CClientMoveUpdate& update);
    NVeltrax::C3Vector GetPosition() const { return m_position; }
    float GetFacing() const { return m_facing; }
    uint64_t Owner() const { return m_owner; }
    bool IsInMoversList() const { return m_moverLink.IsLinked(); }

    //                  transports and passengers (objects/movement/Passenger.cpp)
    // While m_transport is set, the place, facing, anchors, fall and step-up
    // elevations and the spline are in the transport's frame.
    void MarkAwaitingLoad();
    void UnMarkAwaitingLoad();
    bool IsAwaitingLoad() const { return m_moveFlags & MOVEFLAG_AWAITING_LOAD; }
    // Reports a failed movement check with the mover's state (a system
    // message and both logs); the caller goes on refusing the operation.
    void DisplayAssertion(const char* expression, const char* file, int line) const;
    // Leaves (0) or changes transport unless the mover still stands inside
    // its transport; 1 when the record changed.
    int SetTransport(uint64_t transport);
    // A passenger out of its transport's inside leaves it for the world;
    // true when it left.
    bool LeaveTransportForWorld();
    // Attaches, detaches or changes transport, converting every frame-bound
    // field; 1 when the record changed. A GUID that is not a transport is refused.
    int ForceSetTransport(uint64_t transport);
    // Detaches through a frame the caller gives (a transport going away).
    void LeaveTransport(const NVeltrax::C44Matrix& frame, float facing);
    // Takes a received record's transport and its place in that frame as
    // they stand (the record carries both frames); false when it names no
    // transport the client knows.
    bool TakeTransportFromStatus(const CMovementStatus& status);
    // Off the transport a record or a received status no longer names: the
    // passenger list lets go and the wait for its load ends; no coordinate
    // changes (the record holds the world place).
    void DropTransportOfRecord();
    // The place and facing in world coordinates; a mover on no transport is
    // in the world's frame already (its place is asked per unit and frame).
    NVeltrax::C3Vector GetWorldPosition() const { return m_transport != 0 ? TransportWorldPosition() : m_position; }
    float GetWorldFacing() const;
    // The place of a passenger carried into the world's frame (its own
    // place while its transport is unknown).
    NVeltrax::C3Vector TransportWorldPosition() const;

    // What a pass reads and writes of every mover comes first, so that
    // together it takes as few lines as it can; the rest follows.
    const uint64_t& m_owner;
    // The transport beside the place: the world position reads both, for
    // every unit in every frame.
    uint64_t m_transport = 0;
    NVeltrax::C3Vector m_position;
    float m_facing;
    // The unit this record is part of (set by the unit itself); null for a
    // standalone mover, whose end of pass goes through its owner's GUID.
    CGUnit_C* m_unit = nullptr;
    float m_pitch = 0.0f;
    uint32_t m_moveFlags = 0;
    NVeltrax::C3Vector m_anchorPosition;
    float m_anchorFacing;
    float m_anchorPitch = 0.0f;
    uint32_t m_timeMoved = 0;
    float m_jumpVelocity = 0.0f;
    float m_currentSpeed = 0.0f;
    CMoveSpline* m_spline = nullptr;
    TQLink<CMovement> m_moverLink;
    // Local movement (movelocal): the heading plotted from the anchor, the
    // ground under the mover and its queued move events.
    NVeltrax::C3Vector m_direction = NVeltrax::C3Vector(1.0f, 0.0f, 0.0f);
    NVeltrax::C2Vector m_direction2d = NVeltrax::C2Vector(1.0f, 0.0f);
    float m_cosPitch = 1.0f;
    float m_sinPitch = 0.0f;
    NVeltrax::C3Vector m_groundNormal = NVeltrax::C3Vector(0.0f, 0.0f, 1.0f);
    CPlayerMoveQueue m_moveQueue;
    // What a pass reads only of some movers, or not at all: the passenger
    // link (on a transport), the fall (falling), the speeds (after a change
    // of speed), the collision volume (a mover that collides, which a
    // path's flyer does not) and the last status record's times.
    TQLink<CMovement> m_passengerLink;
    uint32_t m_timeFallen = 0;
    float m_fallStartElevation = 0.0f;
    float m_stepUpStartElevation = 0.0f;
    float m_walkSpeed = 0.0f;
    float m_runSpeed = 0.0f;
    float m_runBackSpeed = 0.0f;
    float m_swimSpeed = 0.0f;
    float m_swimBackSpeed = 0.0f;
    float m_turnRate = 0.0f;
    uint32_t m_lastStatusLocalTime = 0;
    uint32_t m_lastStatusServerTime = 0;
    float m_collisionRadius = 0.33333334f;
    float m_collisionHeight = 2.0277779f;
    float m_collisionScale = 1.0f;
    //                  interface: local movement (movelocal; CMovement is
    //                  this record's state machine)
    // Move events (the six creators and the local entry points).
    void AddPlayerMoveEvent(uint32_t time, int32_t kind);
    void AddPlayerMoveEventFacing(uint32_t time, int32_t kind, float facing);
    void AddPlayerMoveEventPitch(uint32_t time, int32_t kind, float pitch);
    void AddPlayerMoveEvent(uint32_t time, int32_t kind, float value, const CMovementStatus* status);
    void AddPlayerMoveEvent(uint32_t time, int32_t kind, const NVeltrax::C3Vector& position, float facing);
    void AddPlayerMoveEvent(uint32_t time, int32_t kind, const NVeltrax::C2Vector& direction, float horizontalSpeed,
                            float verticalSpeed, const CMovementStatus* status);
    void OnMoveStartLocal(uint32_t time, int forward);
    void OnMoveStopLocal(uint32_t time);
    void OnStrafeStartLocal(uint32_t time, int left);
    void OnStrafeStopLocal(uint32_t time);
    void OnJumpLocal(uint32_t time);
    void OnTurnStartLocal(uint32_t time, int left);
    void OnTurnStopLocal(uint32_t time);
    void OnPitchStartLocal(uint32_t time, int up);
    void OnPitchStopLocal(uint32_t time);
    void OnSetRunModeLocal(uint32_t time, int run);
    void OnSetFacingLocal(uint32_t time, float facing);
    void OnSetRawFacingLocal(uint32_t time, float facing);
    void OnSetPitchLocal(uint32_t time, float pitch);
    void OnSwimStartLocal(uint32_t time);
    void OnSwimStopLocal(uint32_t time);
    void OnRunSpeedChangeLocal(uint32_t time, float speed);
    void OnSwimSpeedChangeLocal(uint32_t time, float speed);
    void OnLaunchLocal(uint32_t time, const NVeltrax::C2Vector& direction, float horizontalSpeed, float verticalSpeed);
    void OnFeatherFallLocal(uint32_t time, int on);
    void OnHoverLocal(uint32_t time, int on);
    void OnTeleportLocal(uint32_t time, const NVeltrax::C3Vector& position, float facing);
    void OnFallLocal(uint32_t time);
    void WalkOnWater(uint32_t time, int on);
    // Reports an applied event to the unit (its animation and message).
    void ProcessLocalMoveEvent(uint32_t msgId, int send);

    // State changes.
    int StartMove(int forward);
    int StartStrafe(int left);
    int StopMove();
    int StopStrafe();
    void ForceStopMove();
    void ForceStopStrafe();
    void SetFacing(float facing);
    void SetRawFacing(float facing);
    void SetPitch(float pitch);
    void StartSwim();
    void StopSwim();
    void ToggleCollision(uint32_t time);
    void EnableCollision(int enable);
    void CollisionStateChangedLocal(uint32_t time);
    void CollisionStateChanged();
    void OnFall();
    bool ChangeRunSpeed(float value);
    bool ChangeRunBackSpeed(float value);
    bool ChangeWalkSpeed(float value);
    bool ChangeSwimSpeed(float value);
    bool ChangeSwimBackSpeed(float value);
    bool ChangeTurnRate(float value);
    bool OnRunSpeedChange(float value) { return ChangeRunSpeed(value); }
    bool OnWalkSpeedChange(float value) { return ChangeWalkSpeed(value); }
    bool OnSwimSpeedChange(float value) { return ChangeSwimSpeed(value); }
    bool OnTurnRateChange(float value) { return ChangeTurnRate(value); }
    void Hover(uint32_t time, int on);
    void Teleport(const NVeltrax::C3Vector& position, float facing);
    void Jump();
    void SetFeatherFall(int on);
    void CalcDirection();
    float CalcCurrentSpeed() const;
    float GetCurrentSpeed();
    bool IsJumpingUp() const;
    void UpdateAnchors();
    void RefreshCurrentSpeed();
    void EndSpline();
    bool IsSplineActive() const;
    bool IsBankingSpline() const;
    // Starts a fall unless swimming, falling, without collision or on a
    // banking spline; true when it started.
    bool StartFallIfPossible();
    void JoinMovers();
    bool IsPlayerControlled() const;

    // The collision volume against the world's facets.
    void BuildCollisionVolume(float height, NVeltrax::C4Plane planes[9], NVeltrax::C3Vector vertices[9],
                              uint8_t faces[32]) const;
    bool GetMoveFacets(float distance, uint32_t time, uint32_t simTime, NVeltrax::C3Vector direction);
    float DistanceToMove(const CWFacetData& facets, const NVeltrax::C3Vector& direction, float distance,
                         uint32_t* hitFacet, NVeltrax::C4Plane* touching, uint32_t* touchingCount) const;
    bool IsWalkable(float normalZ) const;
    int SetCollisionBox(const NVeltrax::CAaBox& box, float scale);
    void UpdateCollisionBox() {}

    // Ground movement.
    int PlotUnitMovement(uint32_t timeMoved, NVeltrax::C3Vector* offset);
    int CheckInvalidMove(const NVeltrax::C3Vector& offset, uint32_t time);
    void RequestMove(uint32_t simTime, const NVeltrax::C3Vector& offset);
    void CollideRequestMove(uint32_t time, uint32_t elapsed, const NVeltrax::C3Vector& request);
    uint32_t TraceSurface(uint32_t time, uint32_t simTime, float distance, const NVeltrax::C2Vector& direction);
    int AttemptStepUp(const NVeltrax::C2Vector& direction);
    int WillPassObstacle(const NVeltrax::C3Vector& startPosition);
    NVeltrax::C3Vector CalcRunWalkWalkableObstaclePush(const NVeltrax::C3Vector& direction, float remaining,
                                                       uint32_t facet) const;
    NVeltrax::C3Vector CalcRunWalkBlockingObstaclePush(const NVeltrax::C3Vector& direction, float remaining,
                                                       uint32_t facet) const;
    void SetOrientation();

    // Falling, swimming and launch.
    void StartFalling();
    void StopFalling();
    float GetCurrentFallVelocity() const;
    float CalcFallStartElevation(uint32_t ms) const;
    float GetDistanceFallen() const;
    uint32_t Fall(uint32_t time, uint32_t simTime, float distance, const NVeltrax::C2Vector& direction);
    uint32_t FallDown(uint32_t time, uint32_t simTime, float drop, int commit);
    float TryFallingDown(NVeltrax::C3Vector* move, NVeltrax::C2Vector* push, uint64_t* transport);
    NVeltrax::C2Vector CalcFallObstaclePush(const NVeltrax::C3Vector& direction, float moved, float wanted,
                                            uint32_t facet, const NVeltrax::C4Plane* touching, uint32_t touchingCount);
    NVeltrax::C3Vector GetSteepSurfacePushNormal(uint32_t facet, const NVeltrax::C4Plane* touching,
                                                 uint32_t touchingCount);
    int PlaneTouchesPyramidPoint(const NVeltrax::C4Plane& plane) const;
    uint32_t Swim(uint32_t time, uint32_t simTime, float distance, NVeltrax::C3Vector direction);
    NVeltrax::C3Vector CalcSwimObstaclePush(const CWFacetData& facets, const NVeltrax::C3Vector& direction,
                                            float remaining, uint32_t facet) const;
    void Launch(const NVeltrax::C2Vector& direction, float horizontalSpeed, float verticalVelocity);

    // The idle pass.
    static void MoveUnits(uint32_t now, uint32_t last);
    int MoveLocalPlayer(uint32_t now, uint32_t last);
    // One step; `g` is the movement globals the caller already holds.
    void ApplyMovement(uint32_t time, uint32_t ms, CMovementGlobals* g);
    int UpdatePlayerMovement(uint32_t t);
    void ApplyMoveEvent(const CPlayerMoveEvent& event);
    void HeartBeat(const CPlayerMoveEvent& event);
    void FlushMoveEvent();
    void CallMoveEventHandlers(uint32_t time, uint32_t flagsBefore, int hadJump);
    uint32_t GetMoveEventMsgId(uint32_t flagsBefore, int hadJump) const;
    uint32_t HandlePendingActions();
    // The status record the mover sends for a time.
    void GetMoveStatus(uint32_t time, CMovementStatus& status) const;

    //                  remote movement and server splines (moveremote)
    // Takes a new server path; false (nothing changed) for a path the spline
    // cannot follow: fewer than 4 points, a duration of 0, a point off every
    // map or two interior points in one place.
    bool OnSpline(uint32_t startTime, const NVeltrax::C3Vector* points, uint32_t count, uint32_t duration,
                  uint32_t flags);
    // The displacement from the anchor at a time; 0 when the mover was put
    // on its path directly.
    int PlotUnitSplineMovement(uint32_t time, NVeltrax::C3Vector* out);
    // One step of a spline mover without collision: along its path, and the
    // end of the path once its time has run out.
    void StepSplineMover(uint32_t time);
    // The end of a path: the mover stands at its destination, facing what
    // the path asked for.
    void FinishSpline();
    void TransformSpline(const NVeltrax::C44Matrix& m, float angle);
    void RemoveSpline(uint32_t kind);
    void OnSplineDoneFace(const NVeltrax::C3Vector& point);
    void OnSplineDoneFace(uint64_t target);
    void OnSplineDoneFace(float angle);
    // Faces a world angle at once.
    void OnSetFacing(float worldAngle);
    // Server-driven stops; 1 when the motion changed.
    int OnMoveStop();
    int OnStrafeStop();
    int OnTurnStop();
    int OnPitchStop();
    void PlotVertCircularPosition(float seconds, NVeltrax::C3Vector& out);
    void PlotSpiralPosition(float seconds, NVeltrax::C3Vector& out);

    // A spline object for the mover (made when it has none); pending events
    // are applied and the mover leaves the movers list.
    void AddSpline();
    // A record that arrived late: the mover moves on, with collision, where
    // its plot has got to since, at no more than 60 yards a second.
    void CatchUpLateRecord();

    //                  remote movement: the server's events for a unit this
    //                  client does not move. Each applies the record first, or
    //                  queues it with its change when it is not due yet; the
    //                  int results say whether the change happened now.
    int UpdateStatus(uint32_t time, const CMovementStatus& s, int32_t kind, float value);
    int UpdateStatus(uint32_t time, const CMovementStatus& s, int32_t kind, const NVeltrax::C2Vector& dir,
                     float xySpeed, float zSpeed);
    void OnMoveStart(uint32_t time, const CMovementStatus& s, bool forward);
    int OnMoveStop(uint32_t time, const CMovementStatus& s);
    void OnStrafeStart(uint32_t time, const CMovementStatus& s, bool left);
    int OnStrafeStop(uint32_t time, const CMovementStatus& s);
    int OnJump(uint32_t time, const CMovementStatus& s);
    int OnTurnStart(uint32_t time, const CMovementStatus& s, bool left);
    int OnTurnStop(uint32_t time, const CMovementStatus& s);
    int OnPitchStart(uint32_t time, const CMovementStatus& s, bool up);
    int OnPitchStop(uint32_t time, const CMovementStatus& s);
    void OnSetRunMode(uint32_t time, const CMovementStatus& s, bool run);
    void OnSetFacing(uint32_t time, const CMovementStatus& s);
    void OnSetPitch(uint32_t time, const CMovementStatus& s);
    void OnSwimStart(uint32_t time, const CMovementStatus& s);
    void OnSwimStop(uint32_t time, const CMovementStatus& s);
    void EnableCollision(uint32_t time, const CMovementStatus& s);
    // The six speed changes; a speed of 0 or one that is not a number is
    // refused with a log line (returns 0).
    int OnRunSpeedChange(uint32_t time, const CMovementStatus& s, float speed);
    int OnRunBackSpeedChange(uint32_t time, const CMovementStatus& s, float speed);
    int OnWalkSpeedChange(uint32_t time, const CMovementStatus& s, float speed);
    int OnSwimSpeedChange(uint32_t time, const CMovementStatus& s, float speed);
    int OnSwimBackSpeedChange(uint32_t time, const CMovementStatus& s, float speed);
    int OnTurnRateChange(uint32_t time, const CMovementStatus& s, float rate);
    // A launch; refused for a spline flyer and for values that are not numbers.
    void OnLaunch(uint32_t time, const CMovementStatus& s, const NVeltrax::C2Vector& dir, float xySpeed, float zSpeed);
    void OnHover(uint32_t time, const CMovementStatus& s);
    int OnHeartBeat(uint32_t time, const CMovementStatus& s);
    int OnTeleport(uint32_t time, const CMovementStatus& s);
    void Root();
    void LeaveMoversAtRest();
};

// The movement module's state.
struct CMovementGlobals {
    FILE* moveLog = nullptr;
    FILE* fallLog = nullptr;
    char logFileName[260] = {};
    TQExplicitList<CMovement, QLIST_OFFSET_UNSET> movers;
    // The movers in the order the last idle pass walked them: the next pass
    // asks ahead for the movers it will reach from here while its walk
    // meets them (only asked for, never read: an entry may be gone).
    std::vector<CMovement*> passOrder;
    uint32_t currUpdateTime = 0;
    uint32_t lastUpdateTime = 0;
    bool initialized = false;
    // Local movement (movelocal): the pool of spent move events and the
    // switch that moves every mover without collision.
    TQList<CPlayerMoveEvent> moveEvents;
    uint32_t pooledEvents = 0;
    bool ignoreObstacles = false;
    // moveremote: bytes written to each log since it was opened (bounded by a cap)
    uint32_t moveLogBytes = 0;
    uint32_t fallLogBytes = 0;
    uint32_t logCap = MOVE_LOG_CAP;
};

//                      interface: the module
// The log file name: the registry's "MoveLogFile" (stored as
// "ClientMovement.txt" when missing), its extension replaced by the process
// id as "%04d.txt"; a name without one gets "%04d.txt" appended.
void MovementBuildLogFileName(char* out, uint32_t size);
// Starts the module in the current object manager; false when it runs.
bool MovementInitialize(const char* logFileName);
void MovementDestroy();
CMovementGlobals* MovementGetGlobals();
// The time of the previous movement pass into `time`; 0 (and `time` left
// alone) while the module is not running.
int MovementGetLastUpdateTime(uint32_t* time);
// The fall log's name for a log file name ("a.b.txt" gives "a.b__fall.txt").
void MovementFallLogName(const char* logFileName, char* out, uint32_t size);
// Toggles a log; returns whether it is open afterwards (0 when the module is
// not running).
int MovementToggleLogging();
int MovementToggleFallLogging();
// Log writers: our own formats only, never text from outside as a format.
void MovementLogWrite(const char* format, ...) __attribute__((format(printf, 1, 2)));
void MovementFallLogWrite(const char* format, ...) __attribute__((format(printf, 1, 2)));
void MovementBothLogWrite(const char* format, ...) __attribute__((format(printf, 1, 2)));

//                      interface: transports and passengers (objects/movement/Passenger.cpp)
class CGGameObject_C;
// 0 when no such object is known, else GAMEOBJECT_FLAGS bit 0x8.
uint32_t MovementGameObjIsTransport(uint64_t guid);
// The transport's frame: translated to its place, turned by its facing.
// False (and the identity) when the GUID names no game object.
bool MovementGetTransportMtx(uint64_t guid, NVeltrax::C44Matrix& out);
float MovementGetTransportFacing(uint64_t guid);
bool MovementInsideTransport(uint64_t guid, const NVeltrax::C3Vector& point);
void MovementAddToTransport(CMovement* mover, uint64_t guid);
// The transports the movement pass moves, in the order they were added.
void MovementAddTransport(CGGameObject_C* transport);
void MovementRemoveTransport(CGGameObject_C* transport);
bool MovementIsTransportListed(const CGGameObject_C* transport);
uint32_t MovementTransportCount();
// Moves every listed transport (the movement pass, before the units).
void MovementMoveTransports(uint32_t time, float seconds);
// The frame of a place and facing (translate, then turn about the up axis).
NVeltrax::C44Matrix MovementTransportFrame(const NVeltrax::C3Vector& position, float facing);
// The camera turns with the mover's transport (0: absolute again) when it
// follows that mover; nothing without an active camera.
void MovementUpdateCameraYaw(uint64_t mover, uint64_t transport);
// The world is loaded around a place when the camera follows the mover
// (a far teleport); nothing without an active camera.
void MovementUpdateWorld(uint64_t mover, const NVeltrax::C3Vector& position);
//                      interface: local movement (movelocal)
// The idle handler of the movement pass (idle event, priority 2.0): moves
// every mover of the movers list from the previous pass to now.
int MovementIdleMoveUnits(const void* data, void* param);
// A mover found off the map: a dead active player is bound again by the
// interface; a place that is not a number becomes 0 (at rest); any other
// place is kept.
void MovementFixOutOfBoundsUnit(uint64_t guid);
//                      interface: what movement asks of the units, by GUID
// Declared here and defined by the unit module (the camera target by the
// player's far sight), so that movement never needs the unit's class: a
// GUID that names no unit does nothing and answers null, 0 or false.
void ProcessLocalMoveEvent(uint32_t time, uint64_t guid, uint32_t msgId, int send);
void OnPendingMoveStateChange(uint64_t guid, uint32_t msgId, uint32_t time);
void OnCollideFalling(uint64_t guid, uint32_t time);
void OnCollideFallLand(uint64_t guid, uint32_t time, uint32_t flagsBefore, int jumped);
// The end of a unit's part of the pass: its world entity follows, and it
// starts and stops swimming by the liquid depth.
void OnMoveUpdate(uint64_t guid, uint32_t time);
// The same for the unit a record is part of, with no look-up.
void OnUnitMoveUpdate(CGUnit_C* unit, uint32_t time);
// Asks early for the unit's lines OnUnitMoveUpdate reads: the class's own
// (`stage` 0) and, once those have come, the field words they point at (1).
void OnUnitMoveUpdatePrefetch(const CGUnit_C* unit, int stage);
// The movement record of the unit a GUID names.
CMovement* MovementOfUnit(uint64_t guid);
// The unit's flags say a player moves it (UNIT_FIELD_FLAGS 0x8).
bool MovementUnitPlayerControlled(uint64_t guid);
// The unit is a player's ghost (PLAYER_BYTES_2 byte 0 bit 0x10).
bool MovementUnitGhost(uint64_t guid);
// The unit's death animation has played (it is dead to the eye).
bool MovementUnitDeathShown(uint64_t guid);
// The surface of the liquid the unit stands in at its world place; false
// when it stands in none.
bool MovementUnitLiquidLevel(uint64_t guid, float* level);
// The unit this client moves, and the object the camera follows (0: none).
uint64_t MovementActiveMover();
uint64_t MovementCameraTarget();
// The facets gathered for the current move (solid, and liquid surfaces
// turned downward while swimming).
CWFacetData& MovementMoveFacets();
CWFacetData& MovementLiquidFacets();
// Where the facets come from: the world's box query unless a test installs
// another (null restores the world's).
using MOVEFACETQUERY = bool (*)(const NVeltrax::CAaBox& box, CWFacetData* facets, uint32_t flags);
void MovementSetFacetQuery(MOVEFACETQUERY query);

#endif
