#ifndef WORLD_ZONEDEBUG_H
#define WORLD_ZONEDEBUG_H

// Zone debugging: the world server's map of zone ids over the continent, a
// 256 x 256 grid of cells 133.33 yards wide, from which the map renderer
// (with enable bit 0x40000) draws only the zone the player stands in.

#include <cstdint>

class CDataStore;

constexpr uint32_t ZONEDEBUG_CELLS = 256;

//                      interface
// Empties the grid and takes message 11; Destroy lets the message go.
void ZoneDebugInitialize();
void ZoneDebugDestroy();
// Message 11: runs of (zone id u8, count u32) over the grid in row order.
// Runs never write past the grid's end; runs that do not cover it exactly
// are reported and the cells reached keep what was written.
int ReceiveZoneMap(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
// The cell of a world coordinate, (36 v + 614400) / 4800, kept on the grid
// for positions off the map.
uint32_t ProxMapCellPos(float v);
// The zone id of the cell under (x, y), and whether it is the zone of the
// player's position.
uint8_t ZoneDebugZoneAt(float x, float y);
bool ZoneDebugIsInCurrentZone(float x, float y);

#endif
