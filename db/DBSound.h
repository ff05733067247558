#ifndef DB_DBSOUND_H
#define DB_DBSOUND_H

// What the sound system makes of the sound rows: the files of a sound entry
// with their weights and the choice by weight, the music order, the silence
// between music pieces, day and night, and the liquid loops.

#include <cstdint>
#include <string>
#include <vector>

#include "db/DBRecords.h"
#include "math/Math.h"

constexpr uint32_t SOUND_MAX_FILES = 10;
constexpr uint32_t SOUND_NUM_LIQUIDS = 4;
constexpr uint32_t SOUND_NUM_LIQUID_SLOTS = 3;

// The files of one sound entry, prepared once from its row.
class SoundEntryFiles {
public:
    //                  interface
    // Takes the file names up to the first empty one; false when there is none
    // (the entry plays nothing).
    bool Prepare(const SoundEntriesRec& rec);
    uint32_t NumFiles() const { return static_cast<uint32_t>(m_paths.size()); }
    // Full path of file i ("" outside the list).
    const char* Path(uint32_t i) const;
    // Picks a file by weight: no file repeats until every other file of the
    // entry has had its turn; a one-file entry picks its file every time.
    // -1 for an entry without files.
    int32_t ChooseByWeight(NVeltrax::CRndSeed& seed);
    // Music order: the files in file order, starting again after the last.
    int32_t NextInOrder();

private:
    std::vector<std::string> m_paths;
    std::vector<int32_t> m_weights;  // prepared weights, each at least 1
    std::vector<int32_t> m_left;     // weights still in the draw
    int32_t m_total = 0;
    uint32_t m_next = 0;
};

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
