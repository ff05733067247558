// The sound system's questions, answered from the game clock, the objects,
// the world and the login screens.

#include "app/SoundImports.h"

#include "app/GameTime.h"
#include "glue/GlueMgr.h"
#include "objects/Objects.h"
#include "sound/Sound.h"
#include "world/World.h"
#include "world/WorldQuery.h"

namespace {

// The game clock for the sound's day and night.
bool SoundGameTime(int32_t* hour, int32_t* minute) {
    // Takes the clock by reference, so hour and minute are both read from the game's own time
    // object.
    const ZynTime& time = g_gameTime.Time();
    *hour = time.m_hour;
    *minute = time.m_minute;
    // The outputs are already written when a negative hour or minute makes this false, so callers
    // must go by the result.
    return time.m_hour >= 0 && time.m_minute >= 0;
}

// The object of a GUID while a game runs; null otherwise.
CGObject_C* GameObject(uint64_t guid) {
    // The object manager is tested before the lookup, and a zero GUID gives null without one.
    return guid != 0 && ClntObjMgrGetCurrent() != nullptr ? OBJECT_PTR(guid) : nullptr;
}

CGPlayer_C* ActivePlayer() {
    CGObject_C* object = GameObject(ClntObjMgrGetActivePlayer());
    // The type test has to come before the cast; an object of another type counts as no player.
    return object != nullptr && object->IsA(TYPE_PLAYER) ? static_cast<CGPlayer_C*>(object) : nullptr;
}

bool SoundObjectPosition(uint64_t guid, NVeltrax::C3Vector* position) {
    CGObject_C* object = GameObject(guid);
    if (object == nullptr) {
        return false;
    }
    *position = object->GetPosition();
    return true;
}

bool SoundActivePlayer(NVeltrax::C3Vector* position, int32_t* race, int32_t* sex) {
    // On false the three outputs stay untouched. The race is the lowest byte of its field:
    // 0x01020304 would give 4.
    CGPlayer_C* player = ActivePlayer();
    if (player == nullptr) {
        return false;
    }
    *position = player->GetPosition();
    *race = int32_t(player->GetUnitField(UNIT_FIELD_BYTES_0) & 0xFFu);
    *sex = player->GetNativeSex();
    return true;
}

// The liquids the player hears: the world's first twelve reports.
bool SoundLiquids(float radius, bool flags[12], NVeltrax::C3Vector offsets[12]) {
    CGPlayer_C* player = ActivePlayer();
    if (player == nullptr || player->m_worldObject == nullptr) {
        return false;
    }
    // The loop below reads twelve entries of these arrays, so LIQUID_SOUND_KINDS must not drop
    // under 12.
    int found[CWorldQuery::LIQUID_SOUND_KINDS] = {};
    NVeltrax::C3Vector near[CWorldQuery::LIQUID_SOUND_KINDS];
    float squared[CWorldQuery::LIQUID_SOUND_KINDS] = {};
    CWorld::QueryLiquidSounds(player->m_worldObject, radius, found, near, squared);
    for (int r = 0; r < 12; ++r) {
        flags[r] = found[r] != 0;
        // Offsets are copied whatever the flag says, so test the flag first.
        offsets[r] = near[r];
    }
    return true;
}

bool SoundPlayerInside() {
    CGPlayer_C* player = ActivePlayer();
    // Without a player or its world object the answer is "not inside", and the world is not asked.
    return player != nullptr && player->m_worldObject != nullptr && CWorld::QueryObjectInside(player->m_worldObject);
}

bool GlueScreensActive() { return CGlueMgr::m_initialized != 0 && CGlueMgr::m_suspended == 0; }

}  // namespace

// Stores function pointers only. Game state is read when an entry is called, so the table can be
// filled before a game runs.
void ClientFillSoundImports(SOUNDIMPORTS& imports) {
    imports.gameTime = SoundGameTime;
    imports.objectPosition = SoundObjectPosition;
    imports.activePlayer = SoundActivePlayer;
    imports.queryLiquidSounds = SoundLiquids;
    imports.playerInsideBuilding = SoundPlayerInside;
    imports.glueScreensActive = GlueScreensActive;
}
