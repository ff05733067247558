// The map-object game objects: a building placed for a game object, a lift
// on a loop of key frames and a ship on a taxi path, with the passengers
// they carry and drop.

#include "objects/gameobj/GameObjTransport.h"

#include <cmath>

#include "db/ClientDB.h"
#include "objects/ObjMgr.h"
#include "objects/ObjectFields.h"
#include "objects/player/Player_C.h"
#include "objects/unit/Unit_C.h"
#include "screen/Screen.h"
#include "world/World.h"

using namespace NVeltrax;

namespace {

constexpr float kMoveEpsilon = 2.3841858e-07f;
constexpr float kTwoPi = 6.2831853f;
const char* kShipSequences[4] = {"Stand", "ShipStart", "ShipMoving", "ShipStop"};

// The offset rotated by a rotation quaternion (x, y, z, w), as a row vector;
// a quaternion that is not a rotation (not numbers, far from unit length)
// leaves the offset as it is.
C3Vector RotateByQuaternion(const C3Vector& v, float x, float y, float z, float w) {
    float q = x * x + y * y + z * z + w * w;
    if (!std::isfinite(q) || q < 0.5f || q > 2.0f) {
        return v;
    }
    float r00 = 1 - 2 * (y * y + z * z), r01 = 2 * (x * y + z * w), r02 = 2 * (x * z - y * w);
    float r10 = 2 * (x * y - z * w), r11 = 1 - 2 * (x * x + z * z), r12 = 2 * (y * z + x * w);
    float r20 = 2 * (x * z + y * w), r21 = 2 * (y * z - x * w), r22 = 1 - 2 * (x * x + y * y);
    return C3Vector(v.x * r00 + v.y * r10 + v.z * r20, v.x * r01 + v.y * r11 + v.z * r21,
                    v.x * r02 + v.y * r12 + v.z * r22);
}

SHIPLEGSCREEN s_legScreen;

}  // namespace

void TransportSetLegScreen(const SHIPLEGSCREEN* screen) { s_legScreen = screen != nullptr ? *screen : SHIPLEGSCREEN{}; }

// ---------------------------------------------------------------------------
// CGGameObject_C_Type_MapObj

CGGameObject_C_Type_MapObj::~CGGameObject_C_Type_MapObj() { DeleteWorldObj(); }

/// The display's map object at the GAMEOBJECT place with the owner's facing.
void CGGameObject_C_Type_MapObj::CreateWorldObj(const char** names, uint32_t nameCount, uint64_t guid) {
    if (m_worldObject != nullptr || ClntObjMgrGetPlayerType() != PLAYER_NORMAL) {
        return;
    }
    uint32_t display = m_owner->m_block[GAMEOBJECT_DISPLAYID];
    if (display == 0) {
        return;
    }
    const char* name = "NoName";
    const GameObjectDisplayInfoRec* rec = g_gameObjectDisplayInfoDB.GetRecord(int32_t(display));
    if (rec != nullptr && rec->m_ModelName != nullptr && rec->m_ModelName[0] != 0) {
        name = rec->m_ModelName;
    } else {
        SysMsgPrintf(SYSMSG_FATAL, SYSMSG_CAT_WORLD, "NOOBJECTFILENAME|%d|%d|Game", int32_t(display),
                     int32_t(m_owner->GetFields()[OBJECT_FIELD_ENTRY]));
    }
    m_worldObject = CWorld::ObjectCreate(name, m_owner->GetFieldPosition(), GetFacing(), names, nameCount, 0, 0, guid);
    if (m_worldObject != nullptr) {
        C3Vector p = GetPosition();
        CWorld::ObjectUpdate(m_worldObject, p, GetFacing(), 0);
    }
}

void CGGameObject_C_Type_MapObj::DeleteWorldObj() {
    if (m_worldObject != nullptr) {
        CWorld::ObjectDelete(m_worldObject);
        m_worldObject = nullptr;
    }
}

bool CGGameObject_C_Type_MapObj::WorldObjLoaded() const {
    return m_worldObject != nullptr && CWorld::ObjectIsLoaded(m_worldObject);
}

void CGGameObject_C_Type_MapObj::PostInit() { CreateWorldObj(nullptr, 0, 0); }
void CGGameObject_C_Type_MapObj::Disable() { DeleteWorldObj(); }
void CGGameObject_C_Type_MapObj::PostReenable() { CreateWorldObj(nullptr, 0, 0); }

// ---------------------------------------------------------------------------
// CGGameObject_C_Type_Moving

CGGameObject_C_Type_Moving::CGGameObject_C_Type_Moving(CGGameObject_C* owner) : CGGameObject_C_Type_MapObj(owner) {
    m_passengers.ChangeLinkOffset(OBJ_LINK_OFFSET(CMovement, m_passengerLink));
}

CGGameObject_C_Type_Moving::~CGGameObject_C_Type_Moving() {
    if (m_owner != nullptr) {
        MovementRemoveTransport(m_owner);
    }
    m_passengers.UnlinkAll();
}

/// Every passenger leaves where it stands in the world; called by the
/// moving types while their own place is still there.
void CGGameObject_C_Type_Moving::DropPassengers() {
    C44Matrix frame = MovementTransportFrame(GetPosition(), GetFacing());
    float facing = GetFacing();
    CMovement* mover = m_passengers.Head();
    while (mover != nullptr) {
        CMovement* next = m_passengers.Next(mover);
        mover->LeaveTransport(frame, facing);
        MovementUpdateCameraYaw(mover->Owner(), 0);
        mover = next;
    }
}

/// Leaving range: each passenger starts to fall (the active mover through
/// its queue), then leaves where it stands in the world.
void CGGameObject_C_Type_Moving::DropPassengersFalling() {
    uint32_t now = OsGetAsyncTimeMsPrecise();
    CMovement* mover = m_passengers.Head();
    while (mover != nullptr) {
        CMovement* next = m_passengers.Next(mover);
        if (mover->Owner() == CGUnit_C::m_activeMover) {
            mover->OnFallLocal(now);
        } else {
            mover->OnFall();
        }
        mover = next;
    }
    DropPassengers();
}

bool CGGameObject_C_Type_Moving::IsPointInside(const C3Vector& point) {
    return m_worldObject == nullptr || CWorld::ObjectTestConvexVolume(m_worldObject, point);
}

void CGGameObject_C_Type_Moving::LinkPassenger(CMovement* mover) {
    mover->m_passengerLink.Unlink();
    m_passengers.LinkNode(mover, LINK_BEFORE, nullptr);
}

/// Out of range: the passengers leave (each where it stands in the world),
/// then the transport leaves the list and its world object goes.
void CGGameObject_C_Type_Moving::Disable() {
    DropPassengersFalling();
    MovementRemoveTransport(m_owner);
    DeleteWorldObj();
}

void CGGameObject_C_Type_Moving::MovePassengers(bool release) {
    bool loaded = WorldObjLoaded();
    for (CMovement* mover = m_passengers.Head(); mover != nullptr; mover = m_passengers.Next(mover)) {
        if (release && loaded && mover->IsAwaitingLoad()) {
            mover->UnMarkAwaitingLoad();
        }
        CGObject_C* unit = ClntObjMgrObjectPtr(mover->Owner(), __FILE__, __LINE__);
        if (unit != nullptr && unit->IsA(TYPE_UNIT)) {
            unit->UpdateWorldObject();
        }
    }
}

// ---------------------------------------------------------------------------
// CGGameObject_C_Type_Transport

/// The key frames of the owner's entry (sorted by entry in the table);
/// without two keys the lift stays at its place.
CGGameObject_C_Type_Transport::CGGameObject_C_Type_Transport(CGGameObject_C* owner)
    : CGGameObject_C_Type_Moving(owner) {
    int32_t entry = int32_t(owner->GetFields()[OBJECT_FIELD_ENTRY]);
    int32_t rows = g_transportAnimationDB.GetNumRecords();
    for (int32_t r = 0; r < rows; ++r) {
        const TransportAnimationRec* rec = g_transportAnimationDB.GetRecordByIndex(r);
        if (rec->m_TransportID > entry) {
            break;
        }
        if (rec->m_TransportID == entry) {
            m_firstKeyRow = r;
            m_keys = rec;
            while (r < rows && g_transportAnimationDB.GetRecordByIndex(r)->m_TransportID == entry) {
                ++m_numKeys;
                ++r;
            }
            break;
        }
    }
    if (m_numKeys < 2) {
        SysMsgPrintf(SYSMSG_ERROR, SYSMSG_CAT_OBJECTS, "No key frames found for transport (entry ID: %d)", entry);
    }
    m_position = owner->GetFieldPosition() + GetMovement(OsGetAsyncTimeMsPrecise());
}

/// A lift that goes away lets its passengers off first.
CGGameObject_C_Type_Transport::~CGGameObject_C_Type_Transport() { DropPassengers(); }

const TransportAnimationRec* CGGameObject_C_Type_Transport::Key(uint32_t i) const {
    return g_transportAnimationDB.GetRecordByIndex(m_firstKeyRow + int32_t(i));
}

/// The offset between the two keys around the loop time; the search starts
/// at the last pair and walks at most once round the keys.
C3Vector CGGameObject_C_Type_Transport::GetMovement(uint32_t time) {
    if (m_numKeys < 2) {
        return C3Vector(0.0f, 0.0f, 0.0f);
    }
    uint32_t t = time + m_owner->m_timeOffset;
    uint32_t loop = uint32_t(Key(m_numKeys - 1)->m_TimeIndex);
    if (loop != 0) {
        t %= loop;
    }
    uint32_t cursor = m_keyCursor < m_numKeys ? m_keyCursor : 0;
    uint32_t next = 0;
    bool found = false;
    for (uint32_t step = 0; step < m_numKeys; ++step) {
        next = cursor + 1 < m_numKeys ? cursor + 1 : 0;
        int64_t a = Key(cursor)->m_TimeIndex;
        int64_t b = Key(next)->m_TimeIndex;
        if (a <= int64_t(t) && int64_t(t) < b) {
            found = true;
            break;
        }
        cursor = next;
    }
    C3Vector offset;
    if (found) {
        m_keyCursor = cursor;
        const TransportAnimationRec* ka = Key(cursor);
        const TransportAnimationRec* kb = Key(next);
        float u = float(int64_t(t) - ka->m_TimeIndex) / float(int64_t(kb->m_TimeIndex) - ka->m_TimeIndex);
        offset = C3Vector(ka->m_X, ka->m_Y, ka->m_Z) * (1.0f - u) + C3Vector(kb->m_X, kb->m_Y, kb->m_Z) * u;
    } else {
        // Keys that do not start at 0 or do not rise: the first key holds.
        m_keyCursor = 0;
        const TransportAnimationRec* k0 = Key(0);
        offset = C3Vector(k0->m_X, k0->m_Y, k0->m_Z);
    }
    if (!MovePlaceUsable(offset)) {
        offset = C3Vector(0.0f, 0.0f, 0.0f);
    }
    const uint32_t* f = m_owner->m_block;
    return RotateByQuaternion(offset, FieldFloat(f, GAMEOBJECT_ROTATION), FieldFloat(f, GAMEOBJECT_ROTATION + 1),
                              FieldFloat(f, GAMEOBJECT_ROTATION + 2), FieldFloat(f, GAMEOBJECT_ROTATION + 3));
}

void CGGameObject_C_Type_Transport::PostInit() {
    CreateWorldObj(nullptr, 0, m_owner->GetGUID());
    MovementAddTransport(m_owner);
}

void CGGameObject_C_Type_Transport::PostReenable() {
    CreateWorldObj(nullptr, 0, m_owner->GetGUID());
    MovementAddTransport(m_owner);
}

/// A mover waits for the transport until its world object has loaded.
void CGGameObject_C_Type_Transport::AddPassenger(CMovement* mover) {
    LinkPassenger(mover);
    if (!WorldObjLoaded()) {
        mover->MarkAwaitingLoad();
    }
}

/// The key-frame place now, the speed and direction of the step, and the
/// passengers with it. No time passed gives no speed.
void CGGameObject_C_Type_Transport::UpdateMovement(uint32_t time, float seconds) {
    C3Vector old = m_position;
    m_position = m_owner->GetFieldPosition() + GetMovement(time);
    if (m_worldObject != nullptr) {
        CWorld::ObjectUpdate(m_worldObject, m_position, GetFacing(), 0);
    }
    C3Vector d = m_position - old;
    float length = d.Mag();
    m_speed = seconds > 0.0f && std::isfinite(seconds) ? length / seconds : 0.0f;
    if (length >= kMoveEpsilon) {
        m_direction = d * (1.0f / length);
    }
    MovePassengers(true);
}

// ---------------------------------------------------------------------------
// CGGameObject_C_Type_MapObjTransport

CGGameObject_C_Type_MapObjTransport::CGGameObject_C_Type_MapObjTransport(CGGameObject_C* owner)
    : CGGameObject_C_Type_Moving(owner), m_position(owner->GetFieldPosition()), m_facing(owner->GetFieldFacing()) {
    m_path.m_nodes = &g_taxiPathNodeDB;
}

CGGameObject_C_Type_MapObjTransport::~CGGameObject_C_Type_MapObjTransport() {
    DropPassengers();
    m_path.Clear();
}

/// The path from the record's properties, then the first place at once.
void CGGameObject_C_Type_MapObjTransport::PostInit() {
    CreateWorldObj(kShipSequences, 4, m_owner->GetGUID());
    m_path.m_nodes = &g_taxiPathNodeDB;
    m_path.m_pathId = uint32_t(m_owner->GetPropValue(GO_PROP_TAXI_PATH));
    m_path.m_shipSpeed = float(uint32_t(m_owner->GetPropValue(GO_PROP_MOVE_SPEED)));
    m_path.m_accelRate = float(uint32_t(m_owner->GetPropValue(GO_PROP_ACCEL_RATE)));
    m_path.m_totalTime = 0;
    m_path.BuildLegs();
    MovementAddTransport(m_owner);
    UpdateMovement(OsGetAsyncTimeMsPrecise(), 0.0f);
}

void CGGameObject_C_Type_MapObjTransport::PostReenable() {
    CreateWorldObj(kShipSequences, 4, m_owner->GetGUID());
    m_handlerSet = false;
    m_lastSequence = 4;
    MovementAddTransport(m_owner);
    UpdateMovement(OsGetAsyncTimeMsPrecise(), 0.0f);
}

void CGGameObject_C_Type_MapObjTransport::AddPassenger(CMovement* mover) {
    LinkPassenger(mover);
    if (!WorldObjLoaded()) {
        mover->MarkAwaitingLoad();
    }
    MovementLogWrite("0x%016llX: Attaching to transport (0x%016llX) at position(%g,%g).  Synced time is (0x%08X)\n",
                     (unsigned long long)mover->Owner(), (unsigned long long)m_owner->GetGUID(), double(m_position.x),
                     double(m_position.y), OsGetAsyncTimeMsPrecise() + m_owner->m_timeOffset);
}

/// "ShipStart" goes on to "ShipMoving", "ShipStop" to "Stand"; the others loop.
int CGGameObject_C_Type_MapObjTransport::SequenceFinishedHandler(uint32_t sequence, void* model) {
    if (model == nullptr) {
        return 1;
    }
    uint32_t next = sequence == 1 ? 2u : (sequence == 3 ? 0u : sequence);
    ModelSetRandomSequenceFidget(static_cast<HMODEL__*>(model), next, 0);
    return 1;
}

/// Where the schedule puts the ship now: the leg, the segment, the stop or
/// the distance moved, the spline's frame there. A leg on another map is
/// only remembered; crossing into a new leg with the player aboard loads the
/// world around the player.
void CGGameObject_C_Type_MapObjTransport::UpdateMovement(uint32_t time, float) {
    uint32_t prior = m_lastSequence;
    SHIP_MOVE_STATE state = SHIP_MOVE_STOPPED;
    if (!m_path.Usable()) {
        MovePassengers(true);
        return;
    }
    uint32_t t = (time + m_owner->m_timeOffset) % m_path.m_totalTime;
    uint32_t legIndex = 0;
    while (legIndex < m_path.m_leg.Count() && !(t < m_path.m_leg[legIndex].m_endTime)) {
        ++legIndex;
    }
    if (legIndex == m_path.m_leg.Count()) {
        m_lastLeg = legIndex;
        return;
    }
    const auto& leg = m_path.m_leg[legIndex];
    C3Vector position = leg.m_firstPoint;
    float facing = m_facing;
    if (leg.m_hasSpline) {
        uint32_t at = leg.m_startTime;
        float distance = 0.0f;
        bool waiting = false;
        uint32_t k = 0;
        uint32_t last = leg.m_segments.Count() - 1;
        while (k < last && t >= leg.m_segments[k].m_time) {
            const auto& seg = leg.m_segments[k];
            if (t - seg.m_time < seg.m_pause) {
                distance = seg.m_distance;
                waiting = true;
                break;
            }
            at = seg.m_time + seg.m_pause;
            distance = seg.m_distance;
            ++k;
        }
        if (!waiting) {
            const auto& seg = leg.m_segments[k];
            float elapsed = float(t - at) / 1000.0f;
            float duration = float(seg.m_time - at) / 1000.0f;
            distance += m_path.DistanceMoved(elapsed, duration, state, k != 0, k != last);
        }
        float length = leg.m_spline.Length();
        float u = length > 0.0f ? distance / length : 0.0f;
        u = u < 0.0f ? 0.0f : (u > 1.0f ? 1.0f : u);
        C44Matrix frame;
        leg.m_spline.Frame(u, frame, C3Spline::Eval_Arclength);
        position = C3Vector(frame.m30, frame.m31, frame.m32);
        float fx = -frame.m00, fy = -frame.m01;
        float len = std::sqrt(fx * fx + fy * fy);
        if (len > 1.0e-6f && std::isfinite(len)) {
            facing = std::atan2(fy / len, fx / len);
            if (facing < 0.0f) {
                facing += kTwoPi;
            }
        }
    }
    m_moveState = state;
    if (uint32_t(leg.m_mapId) != ClntObjMgrGetMapID()) {
        m_lastLeg = legIndex;
        return;
    }
    m_position = position;
    m_facing = facing;
    if (m_worldObject != nullptr) {
        CWorld::ObjectUpdate(m_worldObject, m_position, m_facing, 0);
        if (!m_handlerSet && CWorld::ObjectIsLoaded(m_worldObject)) {
            CWorld::ObjectSetSequenceFinishedHandler(m_worldObject, SequenceFinishedHandler, nullptr);
            m_handlerSet = true;
        }
        if (m_handlerSet && state != m_lastSequence) {
            CWorld::ObjectSetSequence(m_worldObject, state, 0);
            m_lastSequence = state;
        }
    }
    MovePassengers(m_handlerSet);
    if (legIndex != m_lastLeg) {
        m_lastLeg = legIndex;
        // The world loads ahead around the unit the camera follows, when it
        // rides this ship.
        const uint64_t followed = CGPlayer_C::GetCameraTarget();
        const CMovement* mover = m_passengers.Head();
        while (mover != nullptr && (followed == 0 || mover->Owner() != followed)) {
            mover = m_passengers.Next(mover);
        }
        CGObject_C* rider = mover != nullptr ? ClntObjMgrObjectPtr(followed, __FILE__, __LINE__) : nullptr;
        if (rider != nullptr && prior != 4) {
            ++m_legPreloads;
            if (s_legScreen.show != nullptr) {
                s_legScreen.show(m_owner->m_objectData[OBJECT_FIELD_ENTRY], legIndex);
            }
            CWorld::Preload(rider->GetPosition());
            CGObject_C::UpdateAllWorldObjects();
            if (s_legScreen.hide != nullptr) {
                s_legScreen.hide();
            }
        }
    }
}
