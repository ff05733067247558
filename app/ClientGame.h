#ifndef APP_CLIENTGAME_H
#define APP_CLIENTGAME_H

// Entering and leaving the game world: the object manager for the world
// connection, the per-game subsystems in their fixed order (one table that
// the subsystems still to come fill at their rows), the client's own world
// messages, the map; and world transfers, which rebuild the object
// manager, the movement module and the map.

#include <cstdint>

#include "app/ClientInit.h"
#include "math/Math.h"

class CDataStore;

// The steps of game entry, in order; rows without a function belong to
// subsystems not built yet.
const CLIENTSTEP* ClientGameStartSteps(uint32_t* count);
const CLIENTSTEP* ClientGameStopSteps(uint32_t* count);

//                      interface
// Enters the world on a map at a position; false when the selected realm
// or the connection is missing (nothing is started then).
bool ClientInitializeGame(uint32_t mapId, const NVeltrax::C3Vector& position);
// Leaves the world; nothing when no game is loaded.
void ClientDestroyGame(int toCharacterSelection, int resume, int idle);
bool ClientIsGameLoaded();
int ClientIdle(const void* data, void* param);
void ClientTraceWorldFrame();
// Rebuilds the world on the pending map (world transfer).
void LoadNewWorld(int acknowledge);
// The debug tools' answers (messages 3 and 47), in the client services'
// handler form: the lookup results to the console and the debug output, the
// AI state lines to the game tooltip that waits for them. Both take what
// the message holds and nothing past it; both return 1.
int LookupResultsHandler(void* param, uint32_t id, uint32_t time, CDataStore* msg);
int DebugAIStateHandler(void* param, uint32_t id, uint32_t time, CDataStore* msg);
// Appends the character, map, position, target and aura lines of a report
// while the active player exists.
void ClientReportGameLines(char* report, uint32_t size);

#endif
