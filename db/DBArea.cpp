#include "db/DBArea.h"

#include <cmath>

#include "base/Quarn.h"
#include "db/DBClient.h"

namespace {

// The value of the inner record when it is not 0, else the outer one's.
int32_t Inner(int32_t inner, int32_t outer) { return inner != 0 ? inner : outer; }

}  // namespace

// Returns the area of a position from the map record and the probes.
int32_t AreaOfPosition(const MapRec* map, bool globalMapObject, const AreaProbe& probe) {
    if (globalMapObject && map != nullptr && map->m_AreaTableID != 0) {
        return map->m_AreaTableID;
    }
    if (probe.hitMapObject) {
        const WMOAreaTableRec* root = nullptr;
        if (SDBWMOAreaTableLookup(probe.wmoID, probe.nameSetID, -1, root) && root->m_AreaTableID != 0) {
            return root->m_AreaTableID;
        }
    }
    return probe.chunkAreaID;
}

// Returns the sound values of a sub-area falling back to its zone.
AreaSounds AreaChooseSounds(const AreaTableRec* subArea, const AreaTableRec* zone) {
    AreaSounds s;
    const AreaTableRec none{};
    const AreaTableRec& in = subArea ? *subArea : none;
    const AreaTableRec& out = zone ? *zone : none;
    s.providerPrefID = Inner(in.m_SoundProviderPrefID, out.m_SoundProviderPrefID);
    s.providerPrefUnderwaterID = Inner(in.m_SoundProviderPrefUnderwaterID, out.m_SoundProviderPrefUnderwaterID);
    s.ambienceID = Inner(in.m_AmbienceID, out.m_AmbienceID);
    s.zoneMusicID = Inner(in.m_ZoneMusicID, out.m_ZoneMusicID);
    s.introMusicID = Inner(in.m_IntroMusicID, out.m_IntroMusicID);
    return s;
}

// Returns the sound values of a building group falling back to its root row.
AreaSounds AreaChooseSoundsIndoors(const WMOAreaTableRec* group, const WMOAreaTableRec* root) {
    AreaSounds s;
    if (group == nullptr) {
        return s;
    }
    const WMOAreaTableRec none{};
    const WMOAreaTableRec& out = root ? *root : none;
    s.providerPrefID = Inner(group->m_SoundProviderPrefID, out.m_SoundProviderPrefID);
    s.providerPrefUnderwaterID = Inner(group->m_SoundProviderPrefUnderwaterID, out.m_SoundProviderPrefUnderwaterID);
    s.ambienceID = Inner(group->m_AmbienceID, out.m_AmbienceID);
    s.zoneMusicID = Inner(group->m_ZoneMusicID, out.m_ZoneMusicID);
    s.introMusicID = Inner(group->m_IntroMusicID, out.m_IntroMusicID);
    return s;
}


// Breath outdoors: the area's cold flag, or its zone's for a sub-area.
bool AreaBreathOutdoors(int32_t areaID) {
    const AreaTableRec* area = g_areaTableDB.GetRecord(areaID);
    if (area == nullptr) {
        return false;
    }
    if (area->m_Flags & 0x1) {
        return true;
    }
    const AreaTableRec* zone = area->m_ParentAreaID != 0 ? g_areaTableDB.GetRecord(area->m_ParentAreaID) : nullptr;
    return zone != nullptr && (zone->m_Flags & 0x1) != 0;
}

// Breath indoors: the group's own flag when it has flag 0x2, else the root's.
bool AreaBreathIndoors(const WMOAreaTableRec* group, const WMOAreaTableRec* root) {
    if (group == nullptr) {
        return false;
    }
    if (group->m_Flags & 0x2) {
        return (group->m_Flags & 0x1) != 0;
    }
    return root != nullptr && (root->m_Flags & 0x1) != 0;
}
