// The world server's movement messages on the unit side: movement events of
// other units, monster moves (server paths), the forced changes of this
// client's own unit with their acknowledgements, and knockback. Every body
// is read whole and checked before anything changes: a message cut short,
// with bytes left over, or with values no unit can take changes nothing.

#include <algorithm>
#include <cmath>

#include "net/NetClient.h"
#include "objects/movement/MoveShared.h"
#include "objects/GameUI.h"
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

// The opening step of the messages that name their unit first: its GUID,
// and the unit (null when the message is cut short or names none).
CGUnit_C* ReadUnit(CDataStore* msg, uint64_t& guid) {
    msg->Get(guid);
    return msg->IsOverrun() ? nullptr : UnitFromGUID(guid);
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

// The active player's own status, without a GUID: read and otherwise ignored.
int OnUnitMoveEventActive(void*, uint32_t msgId, uint32_t time, CDataStore* msg) {
    if (msg == nullptr) {
        return 0;
    }
    const uint64_t guid = ClntObjMgrGetActivePlayer();
    CGUnit_C* unit = UnitFromGUID(guid);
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

// The reactions of the AI, by number: 0 and 2 have a sound each, the others
// none.
enum AI_REACTION : int32_t { AI_REACTION_ALERT = 0, AI_REACTION_HOSTILE = 2, NUM_AI_REACTIONS = 5 };
constexpr uint32_t kSoundAlert = 11;
constexpr uint32_t kSoundHostile = 9;

// A creature reacts: the sound of the reaction, with the sound kind's own
// chance of playing.
int OnUnitReaction(void*, uint32_t msgId, uint32_t, CDataStore* msg) {
    if (msg == nullptr || msgId != SMSG_AI_REACTION) {
        return 1;
    }
    uint64_t guid = 0;
    int32_t reaction = 0;
    msg->Get(guid, reaction);
    if (!ReadWhole(msg)) {
        MovementLogWrite("0x%016llX: Ignoring a malformed reaction\n", G(guid));
        SkipRest(msg);
        return 1;
    }
    CGUnit_C* unit = UnitFromGUID(guid);
    if (unit == nullptr || reaction < 0 || reaction >= NUM_AI_REACTIONS) {
        return 1;
    }
    if (reaction == AI_REACTION_ALERT) {
        unit->PlayUnitSound(kSoundAlert, 0);
    } else if (reaction == AI_REACTION_HOSTILE) {
        unit->PlayUnitSound(kSoundHostile, 0);
    }
    return 1;
}

// Another unit's mount plays its special animation, unless the unit wades
// deeper than half its height; the active player played its own when it
// asked.
int OnSpecialMountAnimEvent(void*, uint32_t, uint32_t time, CDataStore* msg) {
    if (msg == nullptr) {
        return 1;
    }
    uint64_t guid = 0;
    CGUnit_C* unit = ReadUnit(msg, guid);
    if (!ReadWhole(msg)) {
        SkipMove(msg, guid, time, "special mount animation", "malformed");
        return 1;
    }
    if (unit == nullptr) {
        return 1;
    }
    uint32_t type = 0;
    float level = 0.0f;
    const float depth = unit->QueryUnitLiquid(&type, &level) ? level - unit->GetPosition().z : 0.0f;
    if (depth > 0.5f * unit->m_move.m_collisionHeight || unit->IsActivePlayer()) {
        return 1;
    }
    unit->OnSpecialMountAnim();
    return 1;
}

// The server refused the stand state this client set ahead of it: the unit
// shows the state it really has again.
int StandStateChangeFailHandler(void*, uint32_t, uint32_t time, CDataStore* msg) {
    if (msg == nullptr) {
        return 1;
    }
    uint64_t guid = 0;
    uint32_t refused = 0;
    msg->Get(guid, refused);
    if (!ReadWhole(msg)) {
        SkipMove(msg, guid, time, "stand state failure", "malformed");
        return 1;
    }
    CGUnit_C* unit = UnitFromGUID(guid);
    if (unit == nullptr || unit->m_localStandState < 0 || uint32_t(unit->m_localStandState) != refused) {
        return 1;
    }
    unit->m_localStandState = -1;
    const int32_t anim = unit->m_currentAnims[0];
    if ((anim >= 96 && anim <= 101) || (anim >= 114 && anim <= 116)) {
        unit->PlaySitStandStateAnim();
    }
    return 1;
}

// The active mover is thrown.
int OnKnockBackActive(void*, uint32_t, uint32_t time, CDataStore* msg) {
    if (msg == nullptr) {
        return 1;
    }
    CGUnit_C* unit = UnitFromGUID(CGUnit_C::m_activeMover);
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
    {MSG_MOVE_START_FORWARD, OnUnitMoveEventNoActive},
    {MSG_MOVE_START_BACKWARD, OnUnitMoveEventNoActive},
    {MSG_MOVE_STOP, OnUnitMoveEventNoActive},
    {MSG_MOVE_START_STRAFE_LEFT, OnUnitMoveEventNoActive},
    {MSG_MOVE_START_STRAFE_RIGHT, OnUnitMoveEventNoActive},
    {MSG_MOVE_STOP_STRAFE, OnUnitMoveEventNoActive},
    {MSG_MOVE_JUMP, OnUnitMoveEventNoActive},
    {MSG_MOVE_START_TURN_LEFT, OnUnitMoveEventNoActive},
    {MSG_MOVE_START_TURN_RIGHT, OnUnitMoveEventNoActive},
    {MSG_MOVE_STOP_TURN, OnUnitMoveEventNoActive},
    {MSG_MOVE_START_PITCH_UP, OnUnitMoveEventNoActive},
    {MSG_MOVE_START_PITCH_DOWN, OnUnitMoveEventNoActive},
    {MSG_MOVE_STOP_PITCH, OnUnitMoveEventNoActive},
    {MSG_MOVE_SET_RUN_MODE, OnUnitMoveEventNoActive},
    {MSG_MOVE_SET_WALK_MODE, OnUnitMoveEventNoActive},
    {MSG_MOVE_TELEPORT, OnUnitMoveEventNoActive},
    {MSG_MOVE_TELEPORT_ACK, OnUnitMoveEventNoActive},
    {MSG_MOVE_START_SWIM, OnUnitMoveEventNoActive},
    {MSG_MOVE_STOP_SWIM, OnUnitMoveEventNoActive},
    {MSG_MOVE_SET_RUN_SPEED, OnUnitMoveEventNoActive},
    {MSG_MOVE_SET_RUN_BACK_SPEED, OnUnitMoveEventNoActive},
    {MSG_MOVE_SET_WALK_SPEED, OnUnitMoveEventNoActive},
    {MSG_MOVE_SET_SWIM_SPEED, OnUnitMoveEventNoActive},
    {MSG_MOVE_SET_SWIM_BACK_SPEED, OnUnitMoveEventNoActive},
    {MSG_MOVE_SET_TURN_RATE, OnUnitMoveEventNoActive},
    {MSG_MOVE_TOGGLE_COLLISION, OnUnitMoveEventNoActive},
    {MSG_MOVE_SET_FACING, OnUnitMoveEventNoActive},
    {MSG_MOVE_SET_PITCH, OnUnitMoveEventNoActive},
    {SMSG_MONSTER_MOVE, OnMonsterMoveEvent},
    {SMSG_MOVE_WATER_WALK, OnForceMoveChange},
    {SMSG_MOVE_LAND_WALK, OnForceMoveChange},
    {MSG_MOVE_ACTIVE_STATUS, OnUnitMoveEventActive},
    {SMSG_FORCE_RUN_SPEED_CHANGE, OnForceMoveChange},
    {SMSG_FORCE_SWIM_SPEED_CHANGE, OnForceMoveChange},
    {SMSG_FORCE_MOVE_ROOT, OnForceMoveChange},
    {SMSG_FORCE_MOVE_UNROOT, OnForceMoveChange},
    {SMSG_MOVE_ROOT, OnUnitMoveEventNoActive},
    {SMSG_MOVE_UNROOT, OnUnitMoveEventNoActive},
    {MSG_MOVE_HEARTBEAT, OnUnitMoveEventNoActive},
    {SMSG_MOVE_KNOCK_BACK, OnKnockBackActive},
    {MSG_MOVE_KNOCK_BACK, OnUnitMoveEventNoActive},
    {SMSG_MOVE_FEATHER_FALL, OnForceMoveChange},
    {SMSG_MOVE_NORMAL_FALL, OnForceMoveChange},
    {SMSG_MOVE_SET_HOVER, OnForceMoveChange},
    {SMSG_MOVE_UNSET_HOVER, OnForceMoveChange},
    {MSG_MOVE_HOVER, OnUnitMoveEventNoActive},
    {SMSG_AI_REACTION, OnUnitReaction},
    {SMSG_MOUNT_SPECIAL_ANIM, OnSpecialMountAnimEvent},
    {SMSG_STANDSTATE_CHANGE_FAILURE, StandStateChangeFailHandler},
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
    bool speedId = msgId == MSG_MOVE_SET_RUN_SPEED || msgId == MSG_MOVE_SET_RUN_BACK_SPEED ||
                   msgId == MSG_MOVE_SET_WALK_SPEED || msgId == MSG_MOVE_SET_SWIM_SPEED ||
                   msgId == MSG_MOVE_SET_SWIM_BACK_SPEED || msgId == MSG_MOVE_SET_TURN_RATE;
    if (speedId) {
        msg->Get(value);
    } else if (msgId == MSG_MOVE_KNOCK_BACK) {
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
        case MSG_MOVE_START_FORWARD:
        case MSG_MOVE_START_BACKWARD:
        case MSG_MOVE_START_STRAFE_LEFT:
        case MSG_MOVE_START_STRAFE_RIGHT:
        case MSG_MOVE_JUMP:
            if (immobilized) {
                MovementLogWrite("0x%016llX: Immobilized\n", G(m_guid));
            } else if (msgId == MSG_MOVE_JUMP) {
                if (m.OnJump(now, s)) {
                    PlayAnimation(kAnimJumpStart, ANIMBONE_ANY);
                }
            } else if (msgId <= MSG_MOVE_START_BACKWARD) {
                m.OnMoveStart(now, s, msgId == MSG_MOVE_START_FORWARD);
            } else {
                m.OnStrafeStart(now, s, msgId == MSG_MOVE_START_STRAFE_LEFT);
            }
            break;
        case MSG_MOVE_START_TURN_LEFT:
        case MSG_MOVE_START_TURN_RIGHT:
        case MSG_MOVE_START_PITCH_UP:
        case MSG_MOVE_START_PITCH_DOWN:
            if (stunned) {
                MovementLogWrite("0x%016llX: Stunned\n", G(m_guid));
            } else if (msgId <= MSG_MOVE_START_TURN_RIGHT) {
                m.OnTurnStart(now, s, msgId == MSG_MOVE_START_TURN_LEFT);
            } else {
                m.OnPitchStart(now, s, msgId == MSG_MOVE_START_PITCH_UP);
            }
            break;
        case MSG_MOVE_STOP:
        case MSG_MOVE_STOP_STRAFE:
            if ((msgId == MSG_MOVE_STOP ? m.OnMoveStop(now, s) : m.OnStrafeStop(now, s)) &&
                int32_t(m_unit[UNIT_FIELD_HEALTH]) > 0) {
                PlayAnimation(kAnimStop, ANIMBONE_ANY);
            }
            break;
        case MSG_MOVE_STOP_TURN: m.OnTurnStop(now, s); break;
        case MSG_MOVE_STOP_PITCH: m.OnPitchStop(now, s); break;
        case MSG_MOVE_SET_RUN_MODE: m.OnSetRunMode(now, s, true); break;
        case MSG_MOVE_SET_WALK_MODE: m.OnSetRunMode(now, s, false); break;
        case MSG_MOVE_TELEPORT: m.OnTeleport(now, s); break;
        case MSG_MOVE_TELEPORT_ACK:
            // The queued teleport answers with the bare acknowledgement when the movement
            // pass applies it; answering here as well would acknowledge one
            // teleport twice.
            if (ClntObjMgrGetPlayerType() == 0) {
                m.OnTeleportLocal(now, s.position, s.facing);
            } else if (ClientServices_GetCurrent() != nullptr) {
                CDataStore ack;
                ack.Put(uint32_t(MSG_MOVE_TELEPORT_ACK));
                ack.Finalize();
                ClientServices_Send(&ack);
            }
            break;
        case MSG_MOVE_START_SWIM: m.OnSwimStart(now, s); break;
        case MSG_MOVE_STOP_SWIM: m.OnSwimStop(now, s); break;
        case MSG_MOVE_SET_RUN_SPEED: m.OnRunSpeedChange(now, s, value); break;
        case MSG_MOVE_SET_RUN_BACK_SPEED: m.OnRunBackSpeedChange(now, s, value); break;
        case MSG_MOVE_SET_WALK_SPEED: m.OnWalkSpeedChange(now, s, value); break;
        case MSG_MOVE_SET_SWIM_SPEED: m.OnSwimSpeedChange(now, s, value); break;
        case MSG_MOVE_SET_SWIM_BACK_SPEED: m.OnSwimBackSpeedChange(now, s, value); break;
        case MSG_MOVE_SET_TURN_RATE: m.OnTurnRateChange(now, s, value); break;
        case MSG_MOVE_TOGGLE_COLLISION:
            // The collision state of this client's own mover is its own.
            if (m_guid == m_activeMover) {
                MovementLogWrite("0x%016llX: Ignoring a collision change for the local mover\n", G(m_guid));
            } else {
                m.EnableCollision(now, s);
            }
            break;
        case MSG_MOVE_SET_FACING: m.OnSetFacing(now, s); break;
        case MSG_MOVE_SET_PITCH: m.OnSetPitch(now, s); break;
        case SMSG_MOVE_ROOT:
            m.Root();
            m.OnHeartBeat(now, s);
            break;
        case SMSG_MOVE_UNROOT: m.m_moveFlags &= ~uint32_t(MOVEFLAG_ROOT); break;
        case MSG_MOVE_HEARTBEAT: m.OnHeartBeat(now, s); break;
        case MSG_MOVE_KNOCK_BACK:
            m.OnLaunch(now, s, C2Vector(launch[0], launch[1]), launch[2], launch[3]);
            PlayAnimation(kAnimFall, ANIMBONE_ANY);
            break;
        case MSG_MOVE_HOVER: m.OnHover(now, s); break;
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
    if (msgId == SMSG_FORCE_RUN_SPEED_CHANGE || msgId == SMSG_FORCE_SWIM_SPEED_CHANGE) {
        msg->Get(speed);
    }
    if (!ReadWhole(msg)) {
        MovementLogWrite("0x%016llX: Ignoring a malformed forced change (%u)\n", G(m_guid), msgId);
        SkipRest(msg);
        return;
    }
    switch (msgId) {
        case SMSG_MOVE_WATER_WALK:
        case SMSG_MOVE_LAND_WALK: m.WalkOnWater(time, msgId == SMSG_MOVE_WATER_WALK); break;
        case SMSG_MOVE_FEATHER_FALL:
        case SMSG_MOVE_NORMAL_FALL: m.OnFeatherFallLocal(time, msgId == SMSG_MOVE_FEATHER_FALL); break;
        case SMSG_MOVE_SET_HOVER:
        case SMSG_MOVE_UNSET_HOVER: m.OnHoverLocal(time, msgId == SMSG_MOVE_SET_HOVER); break;
        case SMSG_FORCE_RUN_SPEED_CHANGE: m.OnRunSpeedChangeLocal(time, speed); break;
        case SMSG_FORCE_SWIM_SPEED_CHANGE: m.OnSwimSpeedChangeLocal(time, speed); break;
        case SMSG_FORCE_MOVE_ROOT:
            m.Root();
            SendMovementUpdate(time, MSG_FORCE_MOVE_ROOT_ACK);
            // The held keys apply again: rooted, they move nothing.
            GameUIInputUpdatePlayer(time, 1);
            break;
        case SMSG_FORCE_MOVE_UNROOT:
            m.m_moveFlags &= ~uint32_t(MOVEFLAG_ROOT);
            SendMovementUpdate(time, MSG_FORCE_MOVE_UNROOT_ACK);
            GameUIInputUpdatePlayer(time, 1);
            break;
        default: break;
    }
}
