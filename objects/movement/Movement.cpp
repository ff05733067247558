// The movement records of the wire, a unit's movement record and the
// movement module with its logs.

#include "objects/movement/Movement.h"
#include "objects/movement/MoveInternal.h"

#include <unistd.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "net/NetClient.h"
#include "objects/ObjMgr.h"
#include "screen/SysMsg.h"

using namespace NVeltrax;

/// A position on some map: every coordinate a number within the limit.
bool MovePlaceUsable(const C3Vector& p) {
    return std::fabs(p.x) <= MOVE_COORD_LIMIT && std::fabs(p.y) <= MOVE_COORD_LIMIT &&
           std::fabs(p.z) <= MOVE_COORD_LIMIT;
}

C3Vector MoveKeptPlace(const C3Vector& p) { return MovePlaceUsable(p) ? p : C3Vector(0, 0, 0); }

float MoveKeptFacing(float angle) {
    constexpr float kTwoPi = 6.2831855f;
    if (!std::isfinite(angle)) {
        return 0.0f;
    }
    return std::fabs(angle) > kTwoPi ? std::fmod(angle, kTwoPi) : angle;
}

namespace {

void GetVec(CDataStore& msg, C3Vector& v) { msg.Get(v.x, v.y, v.z); }

// Writes one line unless the log has reached its size; the line that
// reaches it says so, and nothing follows.
void WriteLog(FILE* file, uint32_t& written, uint32_t cap, const char* format, va_list args) {
    if (file == nullptr || written >= cap) {
        return;
    }
    char line[1024];
    int n = std::vsnprintf(line, sizeof line, format, args);
    if (n < 0) {
        return;
    }
    uint32_t len = uint32_t(n) < sizeof line ? uint32_t(n) : uint32_t(sizeof line - 1);
    if (len >= cap - written) {
        static const char kFull[] = "Log size limit reached, logging stopped\n";
        std::fwrite(kFull, 1, sizeof kFull - 1, file);
        written = cap;
    } else {
        std::fwrite(line, 1, len, file);
        written += len;
    }
    std::fflush(file);
}

}  // namespace

// Movement log files open in the process: with none, a log line costs one test.
int g_moveOpenLogs = 0;

// ---------------------------------------------------------------------------
// Wire records

/// Writes a status record; a transport flag without a transport is refused
/// by writing the record without its transport group.
CDataStore& operator<<(CDataStore& msg, const CMovementStatus& s) {
    uint32_t flags = s.flags;
    if ((flags & MOVEFLAG_ONTRANSPORT) && s.transport == 0) {
        flags &= ~uint32_t(MOVEFLAG_ONTRANSPORT);
    }
    msg.Put(flags, s.time, s.position.x, s.position.y, s.position.z, s.facing);
    if (flags & MOVEFLAG_ONTRANSPORT) {
        msg.Put(s.transport);
        msg.Put(s.transportPosition.x, s.transportPosition.y, s.transportPosition.z, s.transportFacing);
    }
    if (flags & MOVEFLAG_SWIMMING) {
        msg.Put(s.pitch);
    }
    if (flags & MOVEFLAG_FALLING) {
        msg.Put(s.timeFallen, s.jumpVelocity, s.jumpCosAngle, s.jumpSinAngle, s.jumpXYSpeed);
    }
    if (flags & MOVEFLAG_STEPPING_UP) {
        msg.Put(s.stepUpStartElevation);
    }
    return msg;
}

/// Reads a status record: no transport gives transport 0, no swimming a
/// pitch of 0; the other absent groups keep their values.
CDataStore& operator>>(CDataStore& msg, CMovementStatus& s) {
    msg.Get(s.flags, s.time);
    GetVec(msg, s.position);
    msg.Get(s.facing);
    if (s.flags & MOVEFLAG_ONTRANSPORT) {
        msg.Get(s.transport);
        GetVec(msg, s.transportPosition);
        msg.Get(s.transportFacing);
    } else {
        s.transport = 0;
    }
    if (s.flags & MOVEFLAG_SWIMMING) {
        msg.Get(s.pitch);
    } else {
        s.pitch = 0.0f;
    }
    if (s.flags & MOVEFLAG_FALLING) {
        msg.Get(s.timeFallen, s.jumpVelocity, s.jumpCosAngle, s.jumpSinAngle, s.jumpXYSpeed);
    }
    if (s.flags & MOVEFLAG_STEPPING_UP) {
        msg.Get(s.stepUpStartElevation);
    }
    return msg;
}

/// Reads a move update; the spline's start time is the local clock minus
/// the time already spent on it.
CDataStore& operator>>(CDataStore& msg, CClientMoveUpdate& u) {
    msg >> u.status;
    msg.Get(u.walkSpeed, u.runSpeed, u.runBackSpeed, u.swimSpeed, u.swimBackSpeed, u.turnRate);
    if (!(u.status.flags & MOVEFLAG_SPLINE)) {
        return msg;
    }
    msg.Get(u.splineFlags);
    if (u.splineFlags & SPLINEFLAG_FACE_POINT) {
        GetVec(msg, u.faceData.point);
    }
    if (u.splineFlags & SPLINEFLAG_FACE_TARGET) {
        msg.Get(u.faceData.target);
    }
    if (u.splineFlags & SPLINEFLAG_FACE_ANGLE) {
        msg.Get(u.faceData.angle);
    }
    int32_t elapsed = 0;
    uint32_t count = 0;
    msg.Get(elapsed, u.splineTime, count);
    u.splineStartTime = OsGetAsyncTimeMsPrecise() - uint32_t(elapsed);
    if (count == 0 || msg.IsOverrun()) {
        return msg;
    }
    // The count is checked against what the store holds before anything
    // is taken from it.
    if (count > msg.Remaining() / 12) {
        const void* none = nullptr;
        msg.GetDataInSitu(none, msg.Remaining() + 1);
        return msg;
    }
    const void* raw = nullptr;
    msg.GetDataInSitu(raw, count * 12);
    if (raw != nullptr) {
        std::vector<C3Vector> points(count);
        std::memcpy(static_cast<void*>(points.data()), raw, size_t(count) * 12);
        // A path the spline cannot take (fewer than four points, a point
        // that is not a number or lies far off any map, two interior points
        // in one place) is
        // dropped: the mover then has no path to follow.
        if (MoveSplinePathUsable(points.data(), count)) {
            u.spline.SetPoints(points.data(), count);
        }
    }
    return msg;
}

/// Skips one move update by its flags.
bool CClientMoveUpdate::Skip(CDataStore* msg) {
    uint32_t flags = 0;
    msg->Get(flags);
    uint32_t skip = 20;
    if (flags & MOVEFLAG_ONTRANSPORT) {
        skip += 24;
    }
    if (flags & MOVEFLAG_SWIMMING) {
        skip += 4;
    }
    if (flags & MOVEFLAG_FALLING) {
        skip += 20;
    }
    if (flags & MOVEFLAG_STEPPING_UP) {
        skip += 4;
    }
    skip += 24;
    const void* at = nullptr;
    msg->GetDataInSitu(at, skip);
    if (flags & MOVEFLAG_SPLINE) {
        uint32_t splineFlags = 0;
        msg->Get(splineFlags);
        uint32_t more = 8;
        if (splineFlags & SPLINEFLAG_FACE_POINT) {
            more += 12;
        }
        if (splineFlags & SPLINEFLAG_FACE_TARGET) {
            more += 8;
        }
        if (splineFlags & SPLINEFLAG_FACE_ANGLE) {
            more += 4;
        }
        msg->GetDataInSitu(at, more);
        uint32_t count = 0;
        msg->Get(count);
        if (count > msg->Remaining() / 12) {
            msg->GetDataInSitu(at, msg->Remaining() + 1);
        } else if (count != 0) {
            msg->GetDataInSitu(at, count * 12);
        }
    }
    return !msg->IsOverrun();
}

// ---------------------------------------------------------------------------
// CMovement

/// A record at a position and facing, owned by the unit whose GUID it reads.
CMovement::CMovement(const C3Vector& position, float facing, const uint64_t& owner)
    : m_owner(owner),
      m_position(MoveKeptPlace(position)),
      m_facing(MoveKeptFacing(facing)),
      m_anchorPosition(m_position),
      m_anchorFacing(m_facing) {
    // No speed is cached yet; a fall would start where the mover stands.
    m_moveFlags = MOVEFLAG_SPEED_DIRTY;
    m_fallStartElevation = m_position.z;
    m_lastStatusLocalTime = OsGetAsyncTimeMsPrecise();
    CalcDirection();
}

/// Leaves the movers list and frees the spline.
CMovement::~CMovement() { Disable(); }

/// Out of range: no motion, no spline, no list.
void CMovement::Disable() {
    m_moveFlags = (m_moveFlags & ~MOVEFLAG_MOTION_MASK) | MOVEFLAG_SPEED_DIRTY;
    delete m_spline;
    m_spline = nullptr;
    m_transport = 0;
    m_moverLink.Unlink();
    m_passengerLink.Unlink();
    m_moveFlags &= ~uint32_t(MOVEFLAG_AWAITING_LOAD);
    MovementFallLogWrite("0x%016llX: done awaiting transport load\n", (unsigned long long)m_owner);
    m_moveQueue.DiscardAll();
}

/// A failed movement check, reported with the mover's whole state in one
/// system message and both logs. Server data can bring a mover here, so
/// the report never ends the client: the caller refuses the operation.
void CMovement::DisplayAssertion(const char* expression, const char* file, int line) const {
    const CMovementGlobals* g = MovementGetGlobals();
    const int32_t simTime = g != nullptr ? int32_t(g->currUpdateTime - g->lastUpdateTime) : 0;
    uint32_t bits[4];
    std::memcpy(&bits[0], &m_position.x, 4);
    std::memcpy(&bits[1], &m_position.y, 4);
    std::memcpy(&bits[2], &m_position.z, 4);
    std::memcpy(&bits[3], &m_facing, 4);
    char text[768];
    std::snprintf(text, sizeof text,
                  "\"%s\"\nguid (0x%016llX) (%s)\nloc (%.7g, %.7g, %.7g) facing (%g degrees)\ntransport "
                  "(0x%016llX)\ntime moved (%u), time fallen (%u), sim time (%d)\nfall start elevation (%.7g), jump "
                  "velocity (%.7g)\n(0x%08X, 0x%08X, 0x%08X) (0x%08X)",
                  expression != nullptr ? expression : "", (unsigned long long)m_owner,
                  m_owner != 0 && m_owner == MovementActiveMover() ? "active mover" : "not active mover",
                  double(m_position.x), double(m_position.y), double(m_position.z), double(m_facing * 57.29578f),
                  (unsigned long long)m_transport, m_timeMoved, m_timeFallen, simTime, double(m_fallStartElevation),
                  double(m_jumpVelocity), bits[0], bits[1], bits[2], bits[3]);
    SysMsgPrintf(SYSMSG_ERROR, SYSMSG_CAT_MOVEMENT, "%s(%d): %s", file != nullptr ? file : "", line, text);
    MovementBothLogWrite("%s(%d): %s\n", file != nullptr ? file : "", line, text);
}

/// Applies a move update: speeds, spline and the status record. A zero
/// speed keeps the speed the record had.
void CMovement::SetUpdateInfo(uint32_t /*time*/, const CClientMoveUpdate& u, bool activeMover) {
    uint32_t now = OsGetAsyncTimeMsPrecise();
    // Events still queued belong to the motion this update replaces.
    while (m_moveQueue.HasEntries()) {
        FlushMoveEvent();
    }
    auto take = [](float& dest, float value) {
        if (std::fabs(value) >= kMoveSpeedEpsilon && std::isfinite(value)) {
            dest = value;
        }
    };
    take(m_walkSpeed, u.walkSpeed);
    take(m_runSpeed, u.runSpeed);
    take(m_runBackSpeed, u.runBackSpeed);
    take(m_swimSpeed, u.swimSpeed);
    take(m_swimBackSpeed, u.swimBackSpeed);
    take(m_turnRate, u.turnRate);
    m_timeMoved = 0;
    MovementFallLogWrite("0x%016llX: resetting move time\n", (unsigned long long)m_owner);
    m_moveFlags = 0;
    if (u.status.flags & MOVEFLAG_SPLINE) {
        AddSpline();
        m_spline->flags = u.splineFlags;
        m_spline->faceData = u.faceData;
        m_spline->startTime = u.splineStartTime;
        m_spline->duration = u.splineTime;
        m_spline->path = u.spline;
        m_spline->PathChanged();
    } else if (m_spline != nullptr) {
        m_moveFlags |= MOVEFLAG_SPEED_DIRTY;
        delete m_spline;
        m_spline = nullptr;
    }
    m_lastStatusLocalTime = now;
    m_lastStatusServerTime = u.status.time;
    UpdateStatus(now, u.status);
    // A unit left at rest settles onto the ground; the active mover's fall
    // waits for its own movement pass.
    if ((m_moveFlags & MOVEFLAG_MOTION_MASK) == 0) {
        if (activeMover) {
            OnFallLocal(m_lastStatusLocalTime);
        } else {
            OnFall();
        }
    }
    MovementUpdateCameraYaw(m_owner, m_transport);
    LogUpdateInfo(u);
}

/// Applies a record now and keeps the movers list right.
void CMovement::UpdateStatus(uint32_t time, const CMovementStatus& status) {
    int32_t delta = 0;
    UpdateStatusInternal(time, status, &delta, true);
    SetIdleUpdates();
}

/// Maps the sender's stamp onto the local clock (at most 500 ms late, 1000 ms
/// early), merges the flags and takes position, facing and pitch.
int CMovement::UpdateStatusInternal(uint32_t eventTime, const CMovementStatus& s, int32_t* timeDelta, bool applyNow) {
    int32_t d = int32_t(s.time - m_lastStatusServerTime);
    if (d < 0) {
        d = 0;
    }
    if ((m_moveFlags & MOVEFLAG_MOTION_MASK) == 0 && !m_moveQueue.HasEntries()) {
        if (int32_t(eventTime - m_lastStatusLocalTime) >= 0) {
            m_lastStatusLocalTime = eventTime;
        }
        m_lastStatusServerTime += uint32_t(d);
        d = 0;
    }
    CMovementGlobals* globals = MovementGetGlobals();
    if (globals != nullptr && int32_t(eventTime - globals->lastUpdateTime) < 0) {
        QErrAddFrameText("eventTime=%d, lastUpdate=%d\n", int(eventTime), int(globals->lastUpdateTime));
        eventTime = globals->lastUpdateTime;
    }
    // In 64 bits: a sender's stamp far from ours must not overflow the difference.
    int64_t wide = int64_t(int32_t(eventTime - m_lastStatusLocalTime)) - int64_t(d);
    int32_t delta = int32_t(wide < -1000 ? -1000 : (wide > 500 ? 500 : wide));
    if (int32_t(eventTime - uint32_t(delta) - m_lastStatusLocalTime) >= 0) {
        m_lastStatusLocalTime = eventTime - uint32_t(delta);
    }
    m_lastStatusServerTime += uint32_t(d);
    if (applyNow) {
        delta = 0;
    } else if (globals != nullptr && int32_t(m_lastStatusLocalTime - globals->lastUpdateTime) > 0) {
        *timeDelta = delta;
        return 0;
    }
    *timeDelta = delta;
    MovementBothLogWrite("0x%016llX: time (0x%08X) updating from (%g,%g,%g) (%g) to (%g,%g,%g) (%g)\n",
                         (unsigned long long)m_owner, eventTime, double(m_position.x), double(m_position.y),
                         double(m_position.z), double(m_facing), double(s.position.x), double(s.position.y),
                         double(s.position.z), double(s.facing));
    m_moveFlags = (s.flags & MOVEFLAG_RECEIVE_MASK) | (m_moveFlags & MOVEFLAG_KEEP_MASK) | MOVEFLAG_SPEED_DIRTY;
    // A place off every map or not a number keeps the mover where it was.
    if (MovePlaceUsable(s.position)) {
        m_position = m_anchorPosition = s.position;
    }
    m_facing = m_anchorFacing = MoveKeptFacing(s.facing);
    m_pitch = m_anchorPitch = MoveKeptFacing(s.pitch);
    m_stepUpStartElevation = std::isfinite(s.stepUpStartElevation) ? s.stepUpStartElevation : 0.0f;
    m_timeMoved = (m_moveFlags & 0xF) ? uint32_t(delta) : 0;
    // A record that names a transport the client knows carries the place in
    // that transport's frame too; any other record leaves the transport.
    if (!TakeTransportFromStatus(s)) {
        DropTransportOfRecord();
    }
    CalcDirection();
    if (m_moveFlags & MOVEFLAG_FALLING) {
        m_fallStartElevation = CalcFallStartElevation(m_timeFallen);
    }
    if (m_timeMoved != 0) {
        CatchUpLateRecord();
    }
    return 1;
}

/// Links a mover with motion into the movers list, unlinks one at rest.
void CMovement::SetIdleUpdates() {
    CMovementGlobals* globals = MovementGetGlobals();
    if ((m_moveFlags & MOVEFLAG_MOTION_MASK) != 0) {
        if (!m_moverLink.IsLinked() && globals != nullptr) {
            globals->movers.LinkNode(this, LINK_BEFORE, nullptr);
        }
    } else {
        m_moverLink.Unlink();
    }
}

/// Writes a received update to the logs.
void CMovement::LogUpdateInfo(const CClientMoveUpdate& u) {
    CMovementGlobals* globals = MovementGetGlobals();
    MovementFallLogWrite("0x%016llX: ___INIT EVENT: time(0x%X) pos(%g,%g,%g)\n", (unsigned long long)m_owner,
                         globals ? globals->lastUpdateTime : 0u, double(u.status.position.x),
                         double(u.status.position.y), double(u.status.position.z));
    static const char* const kMove[4] = {"standing at ", "moving forward from ", "moving backward from ", ""};
    static const char* const kTurn[4] = {"facing ", "turning left from ", "turning right from ", ""};
    MovementLogWrite("0x%016llX: Receive move %s(%g,%g), %s(%g)\n", (unsigned long long)m_owner, kMove[m_moveFlags & 3],
                     double(m_anchorPosition.x), double(m_anchorPosition.y), kTurn[(m_moveFlags >> 4) & 3],
                     double(m_anchorFacing));
}

// ---------------------------------------------------------------------------
// The module

CMovementGlobals* MovementGetGlobals() { return static_cast<CMovementGlobals*>(ClntObjMgrGetMovementGlobals()); }

int MovementGetLastUpdateTime(uint32_t* time) {
    const CMovementGlobals* g = MovementGetGlobals();
    if (g == nullptr || !g->initialized) {
        return 0;
    }
    *time = g->lastUpdateTime;
    return 1;
}

/// The log file name from the registry, with the process id as its
/// extension; a name without a '.' gets the process id appended, so that two
/// clients never share one log.
void MovementBuildLogFileName(char* out, uint32_t size) {
    char name[260] = {};
    if (!QRegLoadString("Vaelmoor\\Client", "MoveLogFile", 0, name, sizeof name) || name[0] == 0) {
        QStrCopy(name, "ClientMovement.txt", sizeof name);
        QRegSaveString("Vaelmoor\\Client", "MoveLogFile", 0, name);
    }
    const char* exten = std::strrchr(name, '.');
    const int stem = exten != nullptr ? int(exten - name) : int(std::strlen(name));
    std::snprintf(out, size, "%.*s%04d.txt", stem, name, int(getpid()));
}

/// The fall log's name: "__fall" before the extension.
void MovementFallLogName(const char* logFileName, char* out, uint32_t size) {
    char stem[260];
    QStrCopy(stem, logFileName, sizeof stem);
    char ext[8] = {};
    char* dot = std::strrchr(stem, '.');
    if (dot != nullptr && std::strlen(dot) <= 4) {
        QStrCopy(ext, dot, sizeof ext);
        *dot = 0;
    }
    std::snprintf(out, size, "%s__fall%s", stem, ext);
}

/// Starts the module in the current object manager.
bool MovementInitialize(const char* logFileName) {
    if (MovementGetGlobals() != nullptr || ClntObjMgrGetCurrent() == nullptr) {
        return false;
    }
    CMovementGlobals* g = new CMovementGlobals;
    g->movers.ChangeLinkOffset(OBJ_LINK_OFFSET(CMovement, m_moverLink));
    QStrCopy(g->logFileName, logFileName ? logFileName : "", sizeof g->logFileName);
    uint32_t now = OsGetAsyncTimeMsPrecise();
    g->currUpdateTime = now;
    g->lastUpdateTime = now;
    g->initialized = true;
    ClntObjMgrSetMovementGlobals(g);
    return true;
}

/// Ends the module: closes the logs and leaves every mover unlinked.
void MovementDestroy() {
    CMovementGlobals* g = MovementGetGlobals();
    if (g == nullptr) {
        return;
    }
    for (FILE* f : {g->moveLog, g->fallLog}) {
        if (f != nullptr) {
            std::fclose(f);
            --g_moveOpenLogs;
        }
    }
    g->movers.UnlinkAll();
    MoveEventPoolDestroy();
    delete g;
    ClntObjMgrSetMovementGlobals(nullptr);
}

int MovementToggleLogging() {
    CMovementGlobals* g = MovementGetGlobals();
    if (g == nullptr) {
        return 0;
    }
    if (g->moveLog != nullptr) {
        std::fclose(g->moveLog);
        g->moveLog = nullptr;
        --g_moveOpenLogs;
    } else {
        g->moveLog = std::fopen(g->logFileName, "wt");
        g->moveLogBytes = 0;
        g_moveOpenLogs += g->moveLog != nullptr;
    }
    return g->moveLog != nullptr;
}

int MovementToggleFallLogging() {
    CMovementGlobals* g = MovementGetGlobals();
    if (g == nullptr) {
        return 0;
    }
    if (g->fallLog != nullptr) {
        std::fclose(g->fallLog);
        g->fallLog = nullptr;
        --g_moveOpenLogs;
    } else {
        char name[272];
        MovementFallLogName(g->logFileName, name, sizeof name);
        g->fallLog = std::fopen(name, "wt");
        g->fallLogBytes = 0;
        g_moveOpenLogs += g->fallLog != nullptr;
    }
    return g->fallLog != nullptr;
}

void MovementLogWrite(const char* format, ...) {
    if (g_moveOpenLogs == 0) {
        return;
    }
    CMovementGlobals* g = MovementGetGlobals();
    if (g == nullptr || g->moveLog == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    WriteLog(g->moveLog, g->moveLogBytes, g->logCap, format, args);
    va_end(args);
}

void MovementFallLogWrite(const char* format, ...) {
    if (g_moveOpenLogs == 0) {
        return;
    }
    CMovementGlobals* g = MovementGetGlobals();
    if (g == nullptr || g->fallLog == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    WriteLog(g->fallLog, g->fallLogBytes, g->logCap, format, args);
    va_end(args);
}

void MovementBothLogWrite(const char* format, ...) {
    if (g_moveOpenLogs == 0) {
        return;
    }
    CMovementGlobals* g = MovementGetGlobals();
    if (g == nullptr) {
        return;
    }
    va_list args;
    va_start(args, format);
    WriteLog(g->fallLog, g->fallLogBytes, g->logCap, format, args);
    va_end(args);
    va_start(args, format);
    WriteLog(g->moveLog, g->moveLogBytes, g->logCap, format, args);
    va_end(args);
}
