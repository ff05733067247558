#ifndef DB_DBDISPLAY_H
#define DB_DBDISPLAY_H

// The display chain of a unit (display, extra display, model, creature sound,
// blood level, size class), model file names, blood spurts and the scale of
// a pet shown beside a character.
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
// Whether a new display must rebuild the unit's model: another display that
// names another model or another creature sound record.
bool CreatureDisplayNeedsRebuild(const CreatureDisplayChain& current, const CreatureDisplayChain& next);
// Model file of a display, or "NoName" (logged) without a display or model.
const char* CreatureModelFileName(int32_t displayID);
// Model file of a game-object display, or "NoName" (logged).
const char* GameObjectModelFileName(int32_t displayID, int32_t entryID);
// Blood-spurt effect id for a violence level 0 to 2 (clamped), front or back,
// ordinary or flagged hit; 0 without a blood record.
int32_t CreatureBloodSpurt(const CreatureDisplayChain& chain, int32_t violence, bool front, bool flaggedHit);
// Family scale of a pet at a level; a family whose two scale levels are
// equal (or reversed) has no span and jumps from the small to the large scale.
float CreatureFamilyScale(const CreatureFamilyRec& family, int32_t level);
// Scale of a pet beside a character: display x model scale, or the family
// scale when larger. False without a display or model record.
bool CharSelectPetScale(int32_t displayID, int32_t family, int32_t level, float* scale);

#endif
