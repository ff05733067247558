#ifndef OBJECTS_PLAYER_AREALIST_H
#define OBJECTS_PLAYER_AREALIST_H

// The zone tracker that follows the active player through the world, and
// area names.

#include <cstdint>

#include "math/Vector.h"

class CMapEntity;

// Once per client idle event; every tenth registers the mover's place.
void Player_C_ZoneUpdateHandler();
void AreaListRegisterLocation(const NVeltrax::C3Vector& position, uint32_t mapId, CMapEntity* worldObject);
bool HandleIndoorZoneChange(CMapEntity* worldObject, const char*& zoneName, const char*& subzoneName);
// The next registered place reports its zone again.
void AreaListShutdown();
// The zone's sound settings go to the sound interface (unless a caller puts
// others in, as the tests do with a recorder; null restores it).
struct AREASOUNDCALLS {
    void (*setProviderPrefs)(int32_t normalId, int32_t underwaterId);
    void (*registerNewZoneIntro)(int32_t zoneMusicId, int32_t introId);
    void (*ambienceRegisterNewZone)(int32_t ambienceId);
};
void AreaListSetSoundCalls(const AREASOUNDCALLS* calls);
// The name of an area of the area table (no flags are defined: pass 0);
// false, with the buffer untouched, for an area without a row or a name.
bool AreaListGetName(uint32_t areaId, char* buffer, uint32_t size, uint32_t flags);

#endif
