#include "db/DBSound.h"

#include "base/Quarn.h"
#include "db/DBClient.h"

// Returns the folder and the file name joined by one backslash.
std::string SoundFilePath(const char* folder, const char* file) {
    std::string path = folder ? folder : "";
    if (!path.empty() && path.back() != '\\') {
        path += '\\';
    }
    path += file ? file : "";
    return path;
}

// Returns whether a game time counts as day (05:30 up to 21:00).
bool SoundIsDaytime(uint32_t minutesOfDay) {
    const uint32_t m = minutesOfDay % 1440u;
    return m >= 5u * 60u + 30u && m < 21u * 60u;
}

// Returns the silence before the next piece, in milliseconds.
int32_t SoundMusicSilence(const ZoneMusicRec& rec, bool night, NVeltrax::CRndSeed& seed) {
    const int32_t which = night ? 1 : 0;
    const int64_t lo = rec.m_SilenceMin[which];
    const int64_t hi = rec.m_SilenceMax[which];
    const int64_t span = hi > lo ? hi - lo : 1;
    const uint32_t bounded = span > 0x7FFFFFFF ? 0x7FFFFFFFu : static_cast<uint32_t>(span);
    const int64_t value = lo + NVeltrax::CRandom::dice_(bounded, seed);
    return QSaturate<int32_t>(static_cast<double>(value));
}

// Fills the liquid table from the last row to the first, so the row nearest
// the top of the file wins a repeated kind and slot.
void SoundBuildWaterTable(int32_t table[SOUND_NUM_LIQUIDS][SOUND_NUM_LIQUID_SLOTS]) {
    for (uint32_t k = 0; k < SOUND_NUM_LIQUIDS; ++k) {
        for (uint32_t s = 0; s < SOUND_NUM_LIQUID_SLOTS; ++s) {
            table[k][s] = 0;
        }
    }
    for (int32_t r = g_soundWaterTypeDB.GetNumRecords() - 1; r >= 0; --r) {
        const SoundWaterTypeRec* rec = g_soundWaterTypeDB.GetRecordByIndex(r);
        const uint32_t slot = (static_cast<uint32_t>(rec->m_SoundSubType) >> 2) & 3u;
        if (rec->m_LiquidType < 0 || rec->m_LiquidType >= static_cast<int32_t>(SOUND_NUM_LIQUIDS)) {
            continue;
        }
        if (slot >= SOUND_NUM_LIQUID_SLOTS) {
            ConsolePrintf("SoundWaterType row %d has sound slot 3; ignored", rec->m_ID);
            continue;
        }
        table[rec->m_LiquidType][slot] = rec->m_SoundID;
    }
}
