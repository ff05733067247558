// The world server's movement messages on the unit side: movement events of
// other units, monster moves (server paths), the forced changes of this
// client's own unit with their acknowledgements, and knockback. Every body
// is read whole and checked before anything changes: a message cut short,
// with bytes left over, or with values no unit can take changes nothing.

#include <algorithm>
#include <cmath>

#include "net/NetClient.h"
#include "objects/movement/MoveInternal.h"
#include "objects/ObjMessages.h"
#include "objects/ObjMgr.h"
#include "objects/unit/Unit_C.h"

using namespace NVeltrax;

namespace {

constexpr float kMonsterMinPath = 0.16666667f;
constexpr uint32_t kUnitStunned = 0x40000;
// Animations a remote move event starts by itself.
constexpr uint32_t kAnimStop = 3;
constexpr uint32_t kAnimJumpStart = 37;
constexpr uint32_t kAnimFall = 40;

unsigned long long G(uint64_t guid) { return (unsigned long long)guid; }

// Reads the rest of a message away, so that nothing is reported as unread.
void SkipRest(CDataStore* msg) {
    const void* at = nullptr;
    if (!msg->IsOverrun() && msg->Remaining() > 0) {
        msg->GetDataInSitu(at, msg->Remaining());
    }
}

bool ReadWhole(const CDataStore* msg) { return !msg->IsOverrun() && msg->Remaining() == 0; }

bool StatusUsable(const CMovementStatus& s) {
    return MovePlaceUsable(s.position) && std::isfinite(s.facing) && std::isfinite(s.pitch);
}

CGUnit_C* UnitPtr(uint64_t guid) {
    if (guid == 0) {
        return nullptr;
    }
    CGObject_C* object = OBJECT_PTR(guid);
    if (object == nullptr || !object->IsA(TYPE_UNIT)) {
        return nullptr;
    }
    return static_cast<CGUnit_C*>(object);
}

// The opening step of the messages that name their unit first: its GUID,
// and the unit (null when the message is cut short or names none).
CGUnit_C* ReadUnit(CDataStore* msg, uint64_t& guid) {
    msg->Get(guid);
    return msg->IsOverrun() ? nullptr : UnitPtr(guid);
}

// A move for a unit that is not there is logged and read past; 0.
int SkipMove(CDataStore* msg, uint64_t guid, uint32_t time, const char* what, const char* why) {
    MovementLogWrite("0x%016llX: Skipping %s (0x%X) for %s guid\n", G(guid), what, time, why);
    SkipRest(msg);
    return 0;
}

int OnUnitMoveEventNoActive(void*, uint32_t msgId, uint32_t time, CDataStore* msg) {
    if (msg == nullptr) {
        return 0;
    }
    uint64_t guid = 0;
    CGUnit_C* unit = ReadUnit(msg, guid);
    return unit != nullptr ? unit->OnMoveEvent(msgId, time, msg) : SkipMove(msg, guid, time, "move", "unknown");
}

// Message 224: addressed to the active player; read and otherwise ignored.
int OnUnitMoveEventActive(void*, uint32_t msgId, uint32_t time, CDataStore* msg) {
    if (msg == nullptr) {
        return 0;
    }
    const uint64_t guid = ClntObjMgrGetActivePlayer();
    CGUnit_C* unit = UnitPtr(guid);
    return unit != nullptr ? unit->OnMoveEvent(msgId, time, msg) : SkipMove(msg, guid, time, "move", "unknown");
}

int OnMonsterMoveEvent(void*, uint32_t, uint32_t time, CDataStore* msg) {
    if (msg == nullptr) {
        return 0;
    }
    uint64_t guid = 0;
    CGUnit_C* unit = ReadUnit(msg, guid);
    if (unit == nullptr) {
        return SkipMove(msg, guid, time, "queued moves", "invalid");
    }
    unit->OnMonsterMove(msg);
    return 1;
}

int OnForceMoveChange(void*, uint32_t msgId, uint32_t time, CDataStore* msg) {
    if (msg == nullptr) {
        return 0;
    }
    uint64_t guid = 0;
    if (CGUnit_C* unit = ReadUnit(msg, guid)) {
        unit->OnForceMoveChange(time, msgId, msg);
    }
    return 1;
}

// Message 237: the active mover is thrown.
int OnKnockBackActive(void*, uint32_t, uint32_t time, CDataStore* msg) {
    if (msg == nullptr) {
        return 1;
    }
    CGUnit_C* unit = UnitPtr(CGUnit_C::m_activeMover);
    if (unit == nullptr) {
        return 1;
    }
    float dx = 0.0f, dy = 0.0f, xy = 0.0f, z = 0.0f;
    msg->Get(dx, dy, xy, z);
    if (!ReadWhole(msg) || !MoveLaunchUsable(C2Vector(dx, dy), xy, z)) {
        MovementLogWrite("0x%016llX: Ignoring a malformed knockback\n", G(unit->GetGUID()));
        return 1;
    }
    unit->m_move.OnLaunchLocal(time, C2Vector(dx, dy), xy, z);
    return 1;
}

// The movement ids this module takes, with their handlers.
const OBJMESSAGEROW kMoveHandlers[] = {
    {181, OnUnitMoveEventNoActive}, {182, OnUnitMoveEventNoActive}, {183, OnUnitMoveEventNoActive},
    {184, OnUnitMoveEventNoActive}, {185, OnUnitMoveEventNoActive}, {186, OnUnitMoveEventNoActive},
    {187, OnUnitMoveEventNoActive}, {188, OnUnitMoveEventNoActive}, {189, OnUnitMoveEventNoActive},
    {190, OnUnitMoveEventNoActive}, {191, OnUnitMoveEventNoActive}, {192, OnUnitMoveEventNoActive},
    {193, OnUnitMoveEventNoActive}, {194, OnUnitMoveEventNoActive}, {195, OnUnitMoveEventNoActive},
    {197, OnUnitMoveEventNoActive}, {199, OnUnitMoveEventNoActive}, {202, OnUnitMoveEventNoActive},
    {203, OnUnitMoveEventNoActive}, {205, OnUnitMoveEventNoActive}, {207, OnUnitMoveEventNoActive},
    {209, OnUnitMoveEventNoActive}, {211, OnUnitMoveEventNoActive}, {213, OnUnitMoveEventNoActive},
    {216, OnUnitMoveEventNoActive}, {217, OnUnitMoveEventNoActive}, {218, OnUnitMoveEventNoActive},
    {219, OnUnitMoveEventNoActive}, {221, OnMonsterMoveEvent},      {222, OnForceMoveChange},
    {223, OnForceMoveChange},       {224, OnUnitMoveEventActive},   {226, OnForceMoveChange},
    {228, OnForceMoveChange},       {230, OnForceMoveChange},       {232, OnForceMoveChange},
    {234, OnUnitMoveEventNoActive}, {235, OnUnitMoveEventNoActive}, {236, OnUnitMoveEventNoActive},
    {237, OnKnockBackActive},       {239, OnUnitMoveEventNoActive}, {240, OnForceMoveChange},
    {241, OnForceMoveChange},       {242, OnForceMoveChange},       {243, OnForceMoveChange},
    {245, OnUnitMoveEventNoActive},
};

}  // namespace

void CGUnit_C::InitializeMovementMessages() { ObjMessagesSet(kMoveHandlers); }

int CGUnit_C::DispatchMovementMessage(uint32_t msgId, uint32_t time, CDataStore* msg) {
    for (const OBJMESSAGEROW& row : kMoveHandlers) {
        if (row.id == msgId) {
            return row.handler(nullptr, msgId, time, msg);
        }
    }
    return 0;
}

void CGUnit_C::ShutdownMovementMessages() { ObjMessagesClear(kMoveHandlers); }

/// One movement event: the record, then the change its id names.
int CGUnit_C::OnMoveEvent(uint32_t msgId, uint32_t /*time*/, CDataStore* msg) {
    CMovementStatus s;
    *msg >> s;
    float value = 0.0f;
    float launch[4] = {};
    bool speedId = msgId == 205 || msgId == 207 || msgId == 209 || msgId == 211 || msgId == 213 || msgId == 216;
    if (speedId) {
        msg->Get(value);
    } else if (msgId == 239) {
        msg->Get(launch[0], launch[1], launch[2], launch[3]);
    }
    // A body cut short, with bytes over, or with a place or angle no unit
    // can take is refused whole (a speed of 0 is refused by its change).
    if (!ReadWhole(msg) || !StatusUsable(s)) {
        MovementLogWrite("0x%016llX: Ignoring malformed move (%u)\n", G(m_guid), msgId);
        SkipRest(msg);
        return 0;
    }
    uint32_t now = OsGetAsyncTimeMsPrecise();
    CMovement& m = m_move;
    bool immobilized = m.m_moveFlags & (MOVEFLAG_IMMOBILIZED | MOVEFLAG_ROOT);
    bool stunned = m_unit[UNIT_FIELD_FLAGS] & kUnitStunned;
    switch (msgId) {
        case 181:
        case 182:
        case 184:
        case 185:
        case 187:
            if (immobilized) {
                MovementLogWrite("0x%016llX: Immobilized\n", G(m_guid));
            } else if (msgId == 187) {
                if (m.OnJump(now, s)) {
                    PlayAnimation(kAnimJumpStart, ANIMBONE_ANY);
                }
            } else if (msgId <= 182) {
                m.OnMoveStart(now, s, msgId == 181);
            } else {
                m.OnStrafeStart(now, s, msgId == 184);
            }
            break;
        case 188:
        case 189:
        case 191:
        case 192:
            if (stunned) {
                MovementLogWrite("0x%016llX: Stunned\n", G(m_guid));
            } else if (msgId <= 189) {
                m.OnTurnStart(now, s, msgId == 188);
            } else {
                m.OnPitchStart(now, s, msgId == 191);
            }
            break;
        case 183:
        case 186:
            if ((msgId == 183 ? m.OnMoveStop(now, s) : m.OnStrafeStop(now, s)) &&
                int32_t(m_unit[UNIT_FIELD_HEALTH]) > 0) {
                PlayAnimation(kAnimStop, ANIMBONE_ANY);
            }
            break;
        case 190: m.OnTurnStop(now, s); break;
        case 193: m.OnPitchStop(now, s); break;
        case 194: m.OnSetRunMode(now, s, true); break;
        case 195: m.OnSetRunMode(now, s, false); break;
        case 197: m.OnTeleport(now, s); break;
        case 199:
            // The queued teleport answers with the bare 199 when the movement
            // pass applies it; answering here as well would acknowledge one
            // teleport twice.
            if (ClntObjMgrGetPlayerType() == 0) {
                m.OnTeleportLocal(now, s.position, s.facing);
            } else if (ClientServices_GetCurrent() != nullptr) {
                CDataStore ack;
                ack.Put(uint32_t(199));
                ack.Finalize();
                ClientServices_Send(&ack);
            }
            break;
        case 202: m.OnSwimStart(now, s); break;
        case 203: m.OnSwimStop(now, s); break;
        case 205: m.OnRunSpeedChange(now, s, value); break;
        case 207: m.OnRunBackSpeedChange(now, s, value); break;
        case 209: m.OnWalkSpeedChange(now, s, value); break;
        case 211: m.OnSwimSpeedChange(now, s, value); break;
        case 213: m.OnSwimBackSpeedChange(now, s, value); break;
        case 216: m.OnTurnRateChange(now, s, value); break;
        case 217:
            // The collision state of this client's own mover is its own.
            if (m_guid == m_activeMover) {
                MovementLogWrite("0x%016llX: Ignoring a collision change for the local mover\n", G(m_guid));
            } else {
                m.EnableCollision(now, s);
            }
            break;
        case 218: m.OnSetFacing(now, s); break;
        case 219: m.OnSetPitch(now, s); break;
        case 234:
            m.Root();
            m.OnHeartBeat(now, s);
            break;
        case 235: m.m_moveFlags &= ~uint32_t(MOVEFLAG_ROOT); break;
        case 236: m.OnHeartBeat(now, s); break;
        case 239:
            m.OnLaunch(now, s, C2Vector(launch[0], launch[1]), launch[2], launch[3]);
            PlayAnimation(kAnimFall, ANIMBONE_ANY);
            break;
        case 245: m.OnHover(now, s); break;
        default: return 0;
    }
    UpdateMovementAnimation(msgId);
    return 1;
}

/// The flyer's debug path after its control points: the unit's place, then
/// the curve through the points about three samples to a unit of its length
/// (at most kDebugCurveSamples, however long the server's path).
void CGUnit_C::AddDebugCurve(const C3Vector& here, const C3Vector* points, uint32_t count) {
    constexpr float kDebugCurveSamples = 4096.0f;
    m_debugPath.Add(1, &here);
    // A path the curve cannot take (points that meet) shows its points only.
    if (!MoveSplinePathUsable(points, count)) {
        return;
    }
    C3Spline_CatmullRom curve;
    curve.SetPoints(points, count);
    const float length = curve.Length();
    if (!(length > 0.0f) || !std::isfinite(length)) {
        return;
    }
    const float step = std::max(1.0f / (3.0f * length), 1.0f / kDebugCurveSamples);
    for (uint32_t i = 0; float(i) * step < 1.0f; ++i) {
        C3Vector at;
        curve.Pos(float(i) * step, at, C3Spline::Eval_Parametric);
        m_debugPath.Add(1, &at);
    }
}

/// A server path: the unit's place and a point behind it lead into the
/// sent points; the speed follows from the path's length and duration.
bool CGUnit_C::OnMonsterMove(CDataStore* msg) {
    C3Vector start;
    msg->Get(start.x, start.y, start.z);
    uint32_t ignored = 0;
    uint8_t kind = 0;
    msg->Get(ignored, kind);
    if (kind > 4) {
        kind = 0;
    }
    C3Vector facePoint;
    uint64_t faceTarget = 0;
    float faceAngle = 0.0f;
    uint32_t flags = 0, duration = 0, count = 0;
    if (kind == 2) {
        msg->Get(facePoint.x, facePoint.y, facePoint.z);
    } else if (kind == 3) {
        msg->Get(faceTarget);
    } else if (kind == 4) {
        msg->Get(faceAngle);
    }
    if (kind != 1) {
        msg->Get(flags, duration, count);
    }
    const void* raw = nullptr;
    bool flyer = flags & 0x200;
    if (kind != 1 && !msg->IsOverrun()) {
        // The count must be at least 1 and fit the bytes the message holds.
        uint64_t need = flyer ? uint64_t(count) * 12 : 12 + uint64_t(count - (count ? 1 : 0)) * 4;
        if (count == 0 || need != msg->Remaining()) {
            MovementLogWrite("0x%016llX: Ignoring a monster move of %u points\n", G(m_guid), count);
            SkipRest(msg);
            return false;
        }
        msg->GetDataInSitu(raw, uint32_t(need));
    }
    if (!ReadWhole(msg) || !MovePlaceUsable(start) || !MovePlaceUsable(facePoint) || !std::isfinite(faceAngle)) {
        MovementLogWrite("0x%016llX: Ignoring a malformed monster move\n", G(m_guid));
        SkipRest(msg);
        return false;
    }
    m_monsterMoveStart = start;
    m_debugPath.SetCount(0);
    m_debugPathControlPoints = 0;
    CMovement& m = m_move;
    // A stop that ended a move or a strafe shows it on a living unit.
    auto stop = [&] {
        if ((m.OnMoveStop() || m.OnStrafeStop()) && int32_t(m_unit[UNIT_FIELD_HEALTH]) > 0) {
            PlayAnimation(kAnimStop, ANIMBONE_ANY);
        }
    };
    if (kind == 1) {
        stop();
        return true;
    }
    // The control points: behind the unit, the unit, the path, the last again.
    TQGrowableArray<C3Vector> points;
    points.SetCount(count + 3);
    C3Vector here = GetPosition();
    float f = GetFacing();
    points[0] = here - C3Vector(std::cos(f), std::sin(f), 0.0f);
    points[1] = here;
    const uint8_t* bytes = static_cast<const uint8_t*>(raw);
    auto floatAt = [&](uint32_t offset) { return QLoadF32(bytes + offset); };
    if (flyer) {
        for (uint32_t i = 0; i < count; ++i) {
            points[2 + i] = C3Vector(floatAt(12 * i), floatAt(12 * i + 4), floatAt(12 * i + 8));
        }
    } else {
        C3Vector dest(floatAt(0), floatAt(4), floatAt(8));
        for (uint32_t i = 0; i + 1 < count; ++i) {
            uint32_t packed = QLoadU32(bytes + 12 + 4 * i);
            int32_t x = int32_t(packed << 21) >> 21;
            int32_t y = int32_t(packed << 10) >> 21;
            int32_t z = int32_t(packed) >> 22;
            points[2 + i] = dest - C3Vector(0.25f * float(x), 0.25f * float(y), 0.25f * float(z));
        }
        points[2 + count - 1] = dest;
    }
    points[count + 2] = points[count + 1];
    for (uint32_t i = 2; i < count + 3; ++i) {
        if (!MovePlaceUsable(points[i])) {
            MovementLogWrite("0x%016llX: Ignoring a monster move off the map\n", G(m_guid));
            return false;
        }
    }
    uint32_t n = count + 3;
    if (n > 4) {
        C3Vector d = points[2] - points[1];
        float len = d.Mag();
        if (len < kMoveFacingEpsilon || C3Vector::Dot(d * (1.0f / len), points[1] - points[2]) >= 0.0f) {
            for (uint32_t i = 2; i + 1 < n; ++i) {
                points[i] = points[i + 1];
            }
            --n;
        }
    }
    float length = 0.0f;
    for (uint32_t i = 1; i + 1 < n; ++i) {
        length += (points[i + 1] - points[i]).Mag();
    }
    float speed = 0.0f;
    if (length > kMonsterMinPath) {
        float cap = m.m_runSpeed * (flyer ? 10.0f : 4.0f);
        speed = duration == 0 ? cap : length / (float(duration) * 0.001f);
        if (speed >= cap) {
            speed = cap;
        }
    }
    bool moved = false;
    if (speed > kMoveFacingEpsilon && std::isfinite(speed)) {
        uint32_t ms = QSaturate<uint32_t>(std::nearbyint(double(length) / double(speed) * 1000.0));
        ms = ms < 1 ? 1 : ms;
        m_debugPath.Add(n, &points[0]);
        m_debugPathControlPoints = n + 1;
        if (flyer) {
            AddDebugCurve(here, &points[0], n);
        }
        moved = m.OnSpline(OsGetAsyncTimeMsPrecise(), &points[0], n, ms, flags);
        if (moved) {
            PlayMovementAnim();
            if (kind == 2) {
                m.OnSplineDoneFace(facePoint);
            } else if (kind == 3) {
                m.OnSplineDoneFace(faceTarget);
            } else if (kind == 4) {
                m.OnSplineDoneFace(faceAngle);
            }
        }
    }
    if (!moved) {
        stop();
        if (kind == 2) {
            m.OnSetFacing(MovementFacingTo(GetPosition(), facePoint));
        } else if (kind == 3) {
            C3Vector at;
            if (MovementObjectPosition(faceTarget, at)) {
                m.OnSetFacing(MovementFacingTo(GetPosition(), at));
            }
        } else if (kind == 4) {
            m.OnSetFacing(faceAngle);
        }
    }
    return true;
}

/// Forced changes of this client's own unit.
void CGUnit_C::OnForceMoveChange(uint32_t time, uint32_t msgId, CDataStore* msg) {
    CMovement& m = m_move;
    float speed = 0.0f;
    if (msgId == 226 || msgId == 228) {
        msg->Get(speed);
    }
    if (!ReadWhole(msg)) {
        MovementLogWrite("0x%016llX: Ignoring a malformed forced change (%u)\n", G(m_guid), msgId);
        SkipRest(msg);
        return;
    }
    switch (msgId) {
        case 222:
        case 223: m.WalkOnWater(time, msgId == 222); break;
        case 240:
        case 241: m.OnFeatherFallLocal(time, msgId == 240); break;
        case 242:
        case 243: m.OnHoverLocal(time, msgId == 242); break;
        case 226: m.OnRunSpeedChangeLocal(time, speed); break;
        case 228: m.OnSwimSpeedChangeLocal(time, speed); break;
        case 230:
            m.Root();
            SendMovementUpdate(time, 231);
            break;
        case 232:
            m.m_moveFlags &= ~uint32_t(MOVEFLAG_ROOT);
            SendMovementUpdate(time, 233);
            break;
        default: break;
    }
}
