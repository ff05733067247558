#include "db/DBSound.h"

#include "base/Quarn.h"
#include "db/DBClient.h"

namespace {
constexpr int32_t kMaxWeight = 100000000;
}  // namespace

// Returns the folder and the file name joined by one backslash.
std::string SoundFilePath(const char* folder, const char* file) {
    std::string path = folder ? folder : "";
    if (!path.empty() && path.back() != '\\') {
        path += '\\';
    }
    path += file ? file : "";
    return path;
}

// Takes the files of columns 4 to 13 up to the first empty name.
bool SoundEntryFiles::Prepare(const SoundEntriesRec& rec) {
    m_paths.clear();
    m_weights.clear();
    m_total = 0;
    m_next = 0;
    for (uint32_t i = 0; i < SOUND_MAX_FILES; ++i) {
        const char* name = rec.m_FileName[i];
        if (name == nullptr || name[0] == '\0') {
            break;
        }
        m_paths.push_back(SoundFilePath(rec.m_FolderName, name));
        // Weights below 1 count as 1; the cap keeps ten weights summable in 32 bits.
        const int32_t raw = rec.m_FileWeight[i];
        const int32_t w = raw < 1 ? 1 : (raw > kMaxWeight ? kMaxWeight : raw);
        m_weights.push_back(w);
        m_total += w;
    }
    m_left = m_weights;
    return !m_paths.empty();
}

// Returns the full path of file i, or "" outside the list.
const char* SoundEntryFiles::Path(uint32_t i) const { return i < m_paths.size() ? m_paths[i].c_str() : ""; }

// Draws below the weights still in play and takes that file out of the draw;
// once all are out they come back, all but the file just played. An entry
// of one file brings that file straight back.
int32_t SoundEntryFiles::ChooseByWeight(NVeltrax::CRndSeed& seed) {
    if (m_paths.empty()) {
        return -1;
    }
    if (m_total <= 0) {
        m_left = m_weights;
        m_total = 0;
        for (int32_t w : m_weights) {
            m_total += w;
        }
    }
    const int32_t draw = static_cast<int32_t>(NVeltrax::CRandom::dice_(static_cast<uint32_t>(m_total), seed));
    int32_t sum = 0;
    int32_t chosen = static_cast<int32_t>(m_left.size()) - 1;
    for (size_t i = 0; i < m_left.size(); ++i) {
        sum += m_left[i];
        if (sum > draw) {
            chosen = static_cast<int32_t>(i);
            break;
        }
    }
    m_total -= m_left[static_cast<size_t>(chosen)];
    m_left[static_cast<size_t>(chosen)] = 0;
    if (m_total <= 0) {
        for (size_t i = 0; i < m_left.size(); ++i) {
            if (static_cast<int32_t>(i) != chosen) {
                m_left[i] = m_weights[i];
                m_total += m_weights[i];
            }
        }
        if (m_total <= 0) {
            m_left = m_weights;
            m_total = m_weights[static_cast<size_t>(chosen)];
        }
    }
    return chosen;
}

// Returns the next file in file order, wrapping after the last; -1 without files.
int32_t SoundEntryFiles::NextInOrder() {
    if (m_paths.empty()) {
        return -1;
    }
    const int32_t i = static_cast<int32_t>(m_next % m_paths.size());
    m_next = static_cast<uint32_t>((i + 1) % static_cast<int32_t>(m_paths.size()));
    return i;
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
