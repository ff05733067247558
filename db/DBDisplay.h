#ifndef DB_DBDISPLAY_H
#define DB_DBDISPLAY_H

// The display chain of a unit (display, extra display, model, creature sound,
// blood level, size class) and its model file name.
//
// Display ids come from the server. An id that finds no record is logged
// and served a default (the first display row, the first model row, size
// class 0, "NoName") so that one bad value never ends the client.

#include <cstdint>

#include "db/DBRecords.h"

// Size classes 0 (small) to 4 of the units code.
constexpr int32_t DB_SIZECLASS_SMALL = 0;
constexpr int32_t DB_NUM_SIZECLASSES = 5;

// The records a unit keeps while its display id stays the same.
struct CreatureDisplayChain {
    const CreatureDisplayInfoRec* display = nullptr;
    const CreatureDisplayInfoExtraRec* extra = nullptr;  // may be missing
    const CreatureModelDataRec* model = nullptr;
    const CreatureSoundDataRec* sound = nullptr;  // may be missing
    const UnitBloodLevelsRec* blood = nullptr;    // missing only without any row
    int32_t sizeClass = DB_SIZECLASS_SMALL;
};

//                      interface
// Resolves a display id for a unit (entry id and name for the log lines);
// false only when the display or model table is empty.
bool CreatureResolveDisplay(int32_t displayID, int32_t entryID, const char* unitName, CreatureDisplayChain* chain);
// Model file of a display, or "NoName" (logged) without a display or model.
const char* CreatureModelFileName(int32_t displayID);

#endif
