#ifndef GAMEUI_GAMEUIINTERNAL_H
#define GAMEUI_GAMEUIINTERNAL_H

// The game interface's shared state, for the files of gameui/ alone: the
// controller's record, and the helpers its modules share.

#include <cstdint>

#include "gameui/GameUI.h"

class CVar;
class CSimpleTop;
class CSimpleFrame;
class CGObject_C;
class CGUnit_C;
class CGPlayer_C;

namespace gameui {

struct GAMEUISTATE {
    CSimpleTop* m_simpleTop = nullptr;
    CSimpleFrame* m_UISimpleParent = nullptr;
    CSimpleFrame* m_gameTooltip = nullptr;
    bool m_reloadUI = false;
    bool s_inWorld = false;
    bool initialized = false;
    bool gameStarted = false;
    bool importsFilled = false;
    int32_t m_screenWidth = 0;
    int32_t m_screenHeight = 0;
    float m_aspect = 0.0f;
    int32_t m_areaID = 0;
    int32_t m_restStartTime = 0;
    int32_t m_hasControl = 0;
    uint32_t s_memoryWarningDeadline = 0;
    CVar* s_statusBarCVar = nullptr;
    CVar* s_assistAttackCVar = nullptr;
    CVar* s_minimapZoomCVar = nullptr;
    CVar* s_minimapInsideZoomCVar = nullptr;
    CVar* s_combatLogCVar = nullptr;
    CVar* s_targetNearestDistance = nullptr;
    CVar* unitNameRenderMode = nullptr;
    // the target and the objects the tokens name
    uint64_t m_lockedTarget = 0;
    uint64_t m_lastEnemyTarget = 0;
    uint64_t m_interactTarget = 0;
    uint64_t m_currentObjectTrack = 0;
    GAMEUIPEERS peers;
    GAMEUISOUNDS sounds = {nullptr, nullptr, nullptr, nullptr};
    uint32_t (*clock)() = nullptr;
};

GAMEUISTATE& State();

// The object of a GUID in the current object manager (none for 0 or when
// there is no manager), the unit of it, and the active player.
CGObject_C* ObjectOf(uint64_t guid);
CGUnit_C* UnitOf(uint64_t guid);
CGPlayer_C* ActivePlayer();
CGUnit_C* ActivePlayerUnit();
// A unit can be targeted unless its flags say not; other objects never.
bool CanBeTargetted(const CGObject_C* object);
// The squared distance between two objects.
float DistanceSq(const CGObject_C* a, const CGObject_C* b);

// The interface's millisecond clock.
uint32_t Now();

// Plays through the sound hooks (or the sound library).
void PlayInterfaceSound(const char* name);
void PlayVocalSound(int32_t sex, int32_t vocal);
// Item sound kinds 0 picked up, 1 put down, of an item display record.
void PlayItemSound(uint32_t kind, int32_t displayId);

// A line for the chat frames, and the camera's target, through the peers
// (or chat and the world frame).
void AddChatLine(const char* text, uint32_t chatType);
void SetCameraTarget(uint64_t guid);

// Sends a message of its id and an optional 64-bit GUID.
void SendGuidMessage(uint32_t id, uint64_t guid);

// The state of the targeting module, which the life cycle resets.
void TargetingReset();
// The count of the scripts' own console variables starts again.
void SettingsReset();

// The arguments of the objects' "format of kinds": %s, %d, %u, %f, %c
// read from the list into a table for the checked formatter.
uint32_t ArgsFromKinds(const char* kinds, va_list* args, QSTRARG* table, uint32_t capacity);

}  // namespace gameui

#endif
