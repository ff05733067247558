#ifndef GAMEUI_GAMEUIINTERNAL_H
#define GAMEUI_GAMEUIINTERNAL_H

// The game interface's shared state, for the files of gameui/ alone: the
// controller's record, and the helpers its modules share.

#include <cstdint>

#include "gameui/GameUI.h"

class CVar;
class CSimpleTop;
class CSimpleFrame;

namespace gameui {

struct GAMEUISTATE {
    CSimpleTop* simpleTop = nullptr;
    CSimpleFrame* uiParent = nullptr;
    CSimpleFrame* gameTooltip = nullptr;
    bool reloadUI = false;
    bool inWorld = false;
    bool initialized = false;
    bool gameStarted = false;
    bool importsFilled = false;
    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
    float aspect = 0.0f;
    int32_t areaID = 0;
    int32_t restStartTime = 0;
    int32_t repopTime = 0;
    int32_t hasControl = 0;
    int32_t inCinematic = 0;
    int32_t corpseMapID = -1;
    float corpsePos[3] = {0.0f, 0.0f, 0.0f};
    uint32_t corpseReclaimDelay = 0;
    int32_t corpseInRange = 0;
    uint32_t memoryWarningDeadline = 0;
    CVar* statusBarCVar = nullptr;
    CVar* assistAttackCVar = nullptr;
    CVar* minimapZoomCVar = nullptr;
    CVar* minimapInsideZoomCVar = nullptr;
    CVar* combatLogCVar = nullptr;
    CVar* targetNearestDistance = nullptr;
    CVar* unitNameRenderMode = nullptr;
    // the target and the objects the tokens name
    uint64_t lockedTarget = 0;
    uint64_t lastEnemyTarget = 0;
    uint64_t interactTarget = 0;
    uint64_t currentObjectTrack = 0;
    // the party's member slots (the party module keeps them)
    uint64_t party[4] = {0, 0, 0, 0};
    GAMEUIPEERS peers;
    GAMEUISOUNDS sounds = {nullptr, nullptr, nullptr};
    uint32_t (*clock)() = nullptr;
};

GAMEUISTATE& State();

// The interface's millisecond clock.
uint32_t Now();

// Plays through the sound hooks (or the sound library).
void PlayInterfaceSound(const char* name);
void PlayVocalSound(int32_t sex, int32_t vocal);

// Sends a message of its id and an optional 64-bit GUID.
void SendGuidMessage(uint32_t id, uint64_t guid);

// The state of the targeting module and the zone texts, which the life
// cycle resets.
void TargetingReset();
void ZoneTextReset();
// The count of the scripts' own console variables starts again.
void SettingsReset();

// The arguments of the objects' "format of kinds": %s, %d, %u, %f, %c
// read from the list into a table for the checked formatter.
uint32_t ArgsFromKinds(const char* kinds, va_list* args, QSTRARG* table, uint32_t capacity);

}  // namespace gameui

#endif
