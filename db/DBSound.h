#ifndef DB_DBSOUND_H
#define DB_DBSOUND_H

// What the sound system makes of the sound rows: the path of a sound
// entry's file, the silence between music pieces, day and night, and the
// liquid loops. The files of an entry and the choice among them are the
// sound system's own (its sound entries).

#include <cstdint>
#include <string>
#include <vector>

#include "db/DBRecords.h"
#include "math/Math.h"

constexpr uint32_t SOUND_NUM_LIQUIDS = 4;
constexpr uint32_t SOUND_NUM_LIQUID_SLOTS = 3;

//                      interface
// Joins a folder and a file name with one backslash (none after an empty
// folder or one that already ends in a backslash).
std::string SoundFilePath(const char* folder, const char* file);
// Game time of day in minutes (0..1439) counts as day from 05:30 up to 21:00.
bool SoundIsDaytime(uint32_t minutesOfDay);
// Silence before the next music piece: minimum + a draw below (maximum -
// minimum), the span taken as 1 when the maximum does not exceed the minimum.
int32_t SoundMusicSilence(const ZoneMusicRec& rec, bool night, NVeltrax::CRndSeed& seed);
// Loop sound ids by liquid kind and slot (bits 2-3 of m_SoundSubType); rows
// with a kind outside 0..3 or slot 3 are skipped; the row nearest the top wins.
void SoundBuildWaterTable(int32_t table[SOUND_NUM_LIQUIDS][SOUND_NUM_LIQUID_SLOTS]);

#endif
