// Two trackers of the local player's place in the world: the area-trigger
// check, which tells the world server once when the player walks into a
// trigger sphere of the current map (and again only after it left beyond
// 1.1 times the radius); and the zone tracker, which finds the zone and
// subzone under the player (or in the building it stands in), tells the
// server a new zone, starts the zone's music and ambience and hands the
// names to the game interface.

#include <cstdio>

#include "db/ClientDB.h"
#include "db/DBArea.h"
#include "events/Events.h"
#include "net/NetClient.h"
#include "objects/GameUI.h"
#include "objects/movement/Movement.h"
#include "objects/ObjMgr.h"
#include "objects/player/Player_C.h"
#include "objects/player/PlayerInternal.h"
#include "screen/Screen.h"
#include "sound/Sound.h"
#include "world/World.h"

using namespace NVeltrax;
using playerinternal::ActivePlayer;

namespace {

constexpr uint32_t kCheckMs = 100;
constexpr float kLeaveFactor = 1.1f;
constexpr uint32_t kZoneUpdateEvery = 10;

// The trigger rows [first, end) of one map; first is -1 without any.
struct AreaTriggerState {
    uint32_t mapId = 0;
    int32_t first = -1;
    int32_t end = 0;
    int32_t current = 0;
    uint32_t timer = 0;
};
AreaTriggerState s_triggers;

// Where the zone tracker last reported the player (-1: nothing since the
// start or the last shutdown).
struct ZoneState {
    int32_t zoneId = -1;
    int32_t subzoneId = -1;
    int32_t mapId = -1;
    int32_t inside = -1;
    int32_t indoorAreaId = -1;
    uint32_t idleCount = 0;
};
ZoneState s_zone;

float DistanceSq(const C3Vector& p, const AreaTriggerRec& rec) {
    const float dx = p.x - rec.m_X, dy = p.y - rec.m_Y, dz = p.z - rec.m_Z;
    return dx * dx + dy * dy + dz * dz;
}

void KillCheckTimer() {
    if (s_triggers.timer != 0) {
        EventKillTimer(s_triggers.timer, AreaTriggerCheck, "AreaTriggerCheck");
        s_triggers.timer = 0;
    }
}

void Send(uint32_t msgId, uint32_t value) {
    CDataStore msg;
    msg.Put(msgId).Put(value);
    msg.Finalize();
    ClientServices_Send(&msg);
}

const AREASOUNDCALLS kSoundInterface = {SndInterfaceSetProviderPrefs, SndInterfaceRegisterNewZoneIntro,
                                        SndInterfaceAmbienceRegisterNewZone};
AREASOUNDCALLS s_soundCalls = kSoundInterface;

/// Provider preferences, zone music and ambience of a place.
void ApplySounds(const AreaSounds& s) {
    s_soundCalls.setProviderPrefs(s.providerPrefID, s.providerPrefUnderwaterID);
    s_soundCalls.registerNewZoneIntro(s.zoneMusicID, s.introMusicID);
    s_soundCalls.ambienceRegisterNewZone(s.ambienceID);
}

const char* NonEmpty(const char* text) { return text != nullptr && *text != '\0' ? text : nullptr; }

}  // namespace

void AreaListSetSoundCalls(const AREASOUNDCALLS* calls) { s_soundCalls = calls != nullptr ? *calls : kSoundInterface; }

/// The rows of a map: the table is ordered by map, so the range runs from
/// the map's first row to the first row of a larger map; rows of smaller
/// maps inside it are passed over by the check.
void AreaTriggersInitialize(uint32_t mapId) {
    s_triggers.current = 0;
    s_triggers.mapId = mapId;
    s_triggers.first = -1;
    int32_t row = 0;
    const int32_t count = g_areaTriggerDB.GetNumRecords();
    for (; row < count; ++row) {
        const AreaTriggerRec* rec = g_areaTriggerDB.GetRecordByIndex(row);
        if (rec == nullptr) {
            break;
        }
        const uint32_t map = uint32_t(rec->m_ContinentID);
        if (map < mapId) {
            continue;
        }
        if (map > mapId) {
            break;
        }
        if (s_triggers.first == -1) {
            s_triggers.first = row;
        }
    }
    s_triggers.end = row;
    if (s_triggers.first != -1) {
        KillCheckTimer();
        s_triggers.timer = EventSetTimer(kCheckMs, AreaTriggerCheck, nullptr);
    }
}

/// Every 100 ms: the first trigger of the map the living player stands in
/// is reported once, after a heartbeat with the player's fresh position.
int AreaTriggerCheck(const void*, void*) {
    s_triggers.timer = EventSetTimer(kCheckMs, AreaTriggerCheck, nullptr);
    CGPlayer_C* player = ActivePlayer();
    if (player == nullptr || int32_t(player->GetUnitField(UNIT_FIELD_HEALTH)) <= 0) {
        return 1;
    }
    if (ClntObjMgrGetMapID() != s_triggers.mapId) {
        KillCheckTimer();
        AreaTriggersInitialize(ClntObjMgrGetMapID());
    }
    const C3Vector position = player->GetPosition();
    if (s_triggers.current != 0) {
        const AreaTriggerRec* rec = g_areaTriggerDB.GetRecord(s_triggers.current);
        if (rec != nullptr && uint32_t(rec->m_ContinentID) == s_triggers.mapId) {
            const float leave = kLeaveFactor * rec->m_Radius;
            if (DistanceSq(position, *rec) < leave * leave) {
                return 1;
            }
        }
        s_triggers.current = 0;
    }
    if (s_triggers.first < 0) {
        return 1;
    }
    for (int32_t row = s_triggers.first; row < s_triggers.end; ++row) {
        const AreaTriggerRec* rec = g_areaTriggerDB.GetRecordByIndex(row);
        if (rec == nullptr || uint32_t(rec->m_ContinentID) != s_triggers.mapId) {
            continue;
        }
        if (DistanceSq(position, *rec) < rec->m_Radius * rec->m_Radius) {
            player->SendMovementUpdate(EventGetTime(), MSG_MOVE_HEARTBEAT);
            Send(CMSG_AREATRIGGER, uint32_t(rec->m_ID));
            s_triggers.current = rec->m_ID;
            break;
        }
    }
    return 1;
}

void AreaTriggersShutdown() {
    KillCheckTimer();
    s_triggers = AreaTriggerState{};
}

uint32_t AreaTriggerTimer() { return s_triggers.timer; }

int32_t AreaTriggerCurrent() { return s_triggers.current; }

/// Every tenth idle event: the place of the unit the player moves.
void Player_C_ZoneUpdateHandler() {
    if (++s_zone.idleCount < kZoneUpdateEvery) {
        return;
    }
    s_zone.idleCount -= kZoneUpdateEvery;
    CGObject_C* obj = CGUnit_C::m_activeMover != 0 ? OBJECT_PTR(CGUnit_C::m_activeMover) : nullptr;
    if (obj == nullptr || !obj->IsA(TYPE_UNIT)) {
        obj = ActivePlayer();
    }
    if (obj != nullptr) {
        AreaListRegisterLocation(obj->GetPosition(), ClntObjMgrGetMapID(), obj->m_worldObject);
    }
}

void AreaListRegisterLocation(const C3Vector& position, uint32_t mapId, CMapEntity* worldObject) {
    if (worldObject == nullptr) {
        return;
    }
    const int inside = CWorld::QueryObjectInside(worldObject) ? 1 : 0;
    const uint32_t areaId = CWorld::QueryAreaId(position);
    const AreaTableRec* area = areaId != 0 ? g_areaTableDB.GetRecord(int32_t(areaId)) : nullptr;
    if (area == nullptr) {
        return;
    }
    const AreaTableRec* zone = area;
    const AreaTableRec* subzone = nullptr;
    if (area->m_ParentAreaID != 0) {
        zone = g_areaTableDB.GetRecord(area->m_ParentAreaID);
        subzone = area;
        if (zone == nullptr) {
            return;
        }
    }
    const char* ownZoneName = NonEmpty(zone->m_AreaName.Get());
    const char* zoneName = ownZoneName;
    const char* subzoneName = subzone != nullptr ? NonEmpty(subzone->m_AreaName.Get()) : nullptr;
    bool changed = false;
    if (inside) {
        changed = HandleIndoorZoneChange(worldObject, zoneName, subzoneName);
    } else {
        const int32_t zoneId = zone->m_ID;
        const int32_t subzoneId = subzone != nullptr ? subzone->m_ID : 0;
        changed = s_zone.inside != 0 || zoneId != s_zone.zoneId || subzoneId != s_zone.subzoneId ||
                  int32_t(mapId) != s_zone.mapId;
        if (changed) {
            s_zone.zoneId = zoneId;
            s_zone.subzoneId = subzoneId;
            s_zone.mapId = int32_t(mapId);
            ApplySounds(AreaChooseSounds(subzone, zone));
            if (zoneId != 0) {
                Send(CMSG_ZONEUPDATE, uint32_t(zoneId));
            }
        }
    }
    if (changed) {
        GameUINewZoneFeedback(zone->m_ID, NonEmpty(zoneName), NonEmpty(subzoneName), ownZoneName, inside);
        GameUISetMinimapZoneText(subzoneName != nullptr ? subzoneName : zoneName);
        s_zone.inside = inside;
    }
}

/// The building's own zone and subzone names replace the outdoor ones; its
/// sound values apply. False while the player stays in the same group.
bool HandleIndoorZoneChange(CMapEntity* worldObject, const char*& zoneName, const char*& subzoneName) {
    const char* mapObjZone = nullptr;
    const char* mapObjSubzone = nullptr;
    uint32_t indoorAreaId = 0;
    if (!CWorld::QueryMapObjZoneName(worldObject, mapObjZone)) {
        mapObjZone = nullptr;
    }
    if (!CWorld::QueryMapObjSubzoneName(worldObject, mapObjSubzone, indoorAreaId)) {
        mapObjSubzone = nullptr;
    }
    if (s_zone.inside > 0 && int32_t(indoorAreaId) == s_zone.indoorAreaId) {
        return false;
    }
    s_zone.indoorAreaId = int32_t(indoorAreaId);
    if (NonEmpty(mapObjZone) != nullptr && (subzoneName == nullptr || QStrCmpI(subzoneName, mapObjZone) != 0)) {
        zoneName = mapObjZone;
        subzoneName = nullptr;
    }
    if (NonEmpty(mapObjSubzone) != nullptr) {
        subzoneName = mapObjSubzone;
    }
    // A group row without its building's root row still speaks for the
    // group: the query's result says only whether both were found.
    const WMOAreaTableRec* group = nullptr;
    const WMOAreaTableRec* root = nullptr;
    CWorld::QueryMapObjAreaTable(worldObject, group, root);
    ApplySounds(AreaChooseSoundsIndoors(group, root));
    return true;
}

/// The next registration reports again, even in the same zone.
void AreaListShutdown() {
    s_zone.inside = -1;
    s_zone.mapId = -1;
}

namespace {

const AreaTableRec* AreaRecord(int64_t id) {
    return id > 0 && id <= INT32_MAX ? g_areaTableDB.GetRecord(int32_t(id)) : nullptr;
}

}  // namespace

/// The area's name, or with the flag "area, parent" when it lies in a
/// parent area; an empty buffer and false when the id has no record.
bool AreaListGetName(uint32_t areaId, char* buffer, uint32_t size, uint32_t withParent) {
    if (buffer == nullptr || size == 0) {
        return false;
    }
    buffer[0] = '\0';
    const AreaTableRec* area = AreaRecord(areaId);
    if (area == nullptr) {
        return false;
    }
    const char* name = area->m_AreaName.Get() ? area->m_AreaName.Get() : "";
    const AreaTableRec* parent = withParent && area->m_ParentAreaID != 0 ? AreaRecord(area->m_ParentAreaID) : nullptr;
    if (parent != nullptr) {
        const char* parentName = parent->m_AreaName.Get() ? parent->m_AreaName.Get() : "";
        std::snprintf(buffer, size, "%s, %s", name, parentName);
    } else {
        QStrCopy(buffer, name, size);
    }
    return true;
}
