// The groups and guilds room of the game panels: duels and the battle
// master's window (the petitions, the guild registrar and the tabard
// designer have PanelPetition.h).
#pragma once

#include <cstdint>

class CDataStore;
struct lua_State;

// Duels between players: the arbiter of the duel asked for or running.
class CGDuelInfo {
public:
    // The handler of the class's world-server messages, by message id.
    static int OnMessage(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
    static void InitializeGame();
    static void ShutdownGame();
    static uint64_t Arbiter();
    static void RegisterScriptFunctions();
    static void UnregisterScriptFunctions();
};

// The battle master's window: the battlefields it offers and joining one.
class CGBattlefieldInfo {
public:
    // The handler of the class's world-server messages, by message id.
    static int OnMessage(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
    static void InitializeGame();
    static void EnterWorld();
    static void LeaveWorld();
    static void ShutdownGame();
    static void CloseBattlefield();
    static uint64_t BattleMaster();
    static uint32_t NumBattlefields();
    static void RegisterScriptFunctions();
    static void UnregisterScriptFunctions();
};
