/*
 * Turns names, error types and voice macros into sound entries and plays them. Each of the three
 * has its own table, filled from the client databases: interface sounds by name, error speech by
 * sex and type, macro lines by race, kind and sex. The play functions look up an id there and hand
 * it to the shared playing code, so the tables have to be filled first. Error speech also
 * remembers the last type and how often it was repeated. Cinematic sounds bypass the tables and
 * are returned to the caller as objects.
 */
#include <strings.h>

#include <map>
#include <string>
#include <vector>

#include "db/ClientDB.h"
#include "sound/SoundInternal.h"

using NVeltrax::C3Vector;

namespace {

constexpr int32_t kVocalTypes = 68;
constexpr int32_t kMacroKinds = 12;
constexpr int32_t kAnnoyedAfter = 4;

// Makes the map treat names that differ only in letter case as the same key, for both storing and
// finding.
struct CaseLess {
    bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};

// One error type for one sex: two sound ids and the number of files behind the second, counted
// once at loading.
struct VOCALCELL {
    int32_t normal;
    int32_t annoyed;
    int32_t annoyedFiles;
};

struct MACRODESC {
    // Indexed by macro kind, then by sex from 0 to 2; 0 stands where no row gave a sound.
    int32_t sounds[kMacroKinds][3];
};

struct VOCALSTATE {
    std::map<std::string, int32_t, CaseLess> uiSounds;
    int32_t suppressCount = 0;
    VOCALCELL cells[2][kVocalTypes] = {};
    // Valid types run from 0 to 67, so 68 matches none and the first error always starts a new
    // count.
    int32_t lastType = kVocalTypes;
    int32_t annoyed = 0;
    int32_t repeatCount = 0;
    std::vector<MACRODESC> macros;
};

VOCALSTATE s_vocal;

// The position in this list is the macro kind, which is also the category number in the database
// rows. The order must not change.
const char* const kMacroNames[kMacroKinds] = {"HELPME",   "INCOMING", "CHARGE", "FLEE",  "ATTACKMYTARGET", "OUTOFMANA",
                                              "FOLLOWME", "WAITHERE", "HEALME", "CHEER", "OPENFIRE",       "RASPBERRY"};

}  // namespace

// Every SoundEntries row of sound type 2 by its name; a later row of the
// same name (in any letter case) replaces an earlier one.
void InitializeUISounds() {
    s_vocal.uiSounds.clear();
    for (int32_t r = 0; r < g_soundEntriesDB.GetNumRecords(); ++r) {
        const SoundEntriesRec* rec = g_soundEntriesDB.GetRecordByIndex(r);
        if (rec != nullptr && rec->m_SoundType == 2 && rec->m_Name != nullptr && rec->m_Name[0] != '\0') {
            s_vocal.uiSounds[rec->m_Name] = rec->m_ID;
        }
    }
}

void ShutdownUISounds() { s_vocal.uiSounds.clear(); }

void SoundVocalClearFlags() { s_vocal.suppressCount = 0; }

void SndInterfacePlayInterfaceSound(const char* name) {
    // Any suppress count other than 0 silences interface sounds, as does the effects setting.
    if (name == nullptr || name[0] == '\0' || s_vocal.suppressCount != 0 || !SoundCVarOn("MasterSoundEffects")) {
        return;
    }
    auto it = s_vocal.uiSounds.find(name);
    if (it != s_vocal.uiSounds.end()) {
        SndInterfacePlaySound(it->second);
    }
}

// Calls nest: every increase needs its own decrease, and sounds return when the count is back at
// 0.
void SoundInterfaceAddSuppressUISoundCount() { ++s_vocal.suppressCount; }

void SoundInterfaceSubSuppressUISoundCount() { --s_vocal.suppressCount; }

// The error-speech lines of one race, the first matching row winning.
void SndInterfaceInitializeVocalUISounds(int32_t race, int32_t sex) {
    s_vocal.lastType = kVocalTypes;
    s_vocal.annoyed = 0;
    s_vocal.repeatCount = 0;
    for (auto& block : s_vocal.cells) {
        for (VOCALCELL& cell : block) {
            cell = {};
        }
    }
    // The old lines are already cleared here, so an invalid sex leaves the table empty.
    if (sex != 0 && sex != 1) {
        return;
    }
    // Runs from the last row to the first, so the first matching row is written last and stays.
    for (int32_t r = g_vocalUISoundsDB.GetNumRecords() - 1; r >= 0; --r) {
        const VocalUISoundsRec* rec = g_vocalUISoundsDB.GetRecordByIndex(r);
        if (rec == nullptr || rec->m_VocalUISound < 0 || rec->m_VocalUISound >= kVocalTypes || rec->m_RaceID != race) {
            continue;
        }
        // Each row carries both sexes, and both are loaded whatever sex was passed in.
        for (int32_t s = 0; s < 2; ++s) {
            VOCALCELL& cell = s_vocal.cells[s][rec->m_VocalUISound];
            cell.normal = rec->m_SoundID[s];
            cell.annoyed = rec->m_RepeatSoundID[s];
            cell.annoyedFiles = static_cast<int32_t>(SndInterfaceEntryFileCount(cell.annoyed));
        }
    }
}

// The same error four times says the normal line; the fifth time says the
// annoyed line (its files in turn), and the count starts over.
void SndInterfacePlayVocalUISound(int32_t sex, int32_t vocalType) {
    if ((sex != 0 && sex != 1) || !SoundCVarOn("EnableErrorSpeech") || vocalType < 0 || vocalType >= kVocalTypes ||
        !SoundCVarOn("MasterSoundEffects")) {
        return;
    }
    // Another error type starts from zero: after three of one type and one of a second, the first
    // needs the full count again.
    if (vocalType != s_vocal.lastType) {
        s_vocal.annoyed = 0;
        s_vocal.repeatCount = 0;
    }
    s_vocal.lastType = vocalType;
    const VOCALCELL& cell = s_vocal.cells[sex][vocalType];
    if (s_vocal.annoyed != 0) {
        if (s_vocal.repeatCount < cell.annoyedFiles &&
            !InternalPlaySound(SOUNDCATEGORY_1, cell.annoyed, s_vocal.repeatCount)) {
            return;
        }
        s_vocal.annoyed = 0;
        s_vocal.repeatCount = 0;
    }
    if (cell.normal != 0) {
        // A refused sound returns before the count goes up, so only lines that were really played
        // bring the annoyed state nearer.
        if (!InternalPlaySound(SOUNDCATEGORY_1, cell.normal, -1)) {
            return;
        }
        ++s_vocal.repeatCount;
    }
    if (cell.normal == 0 || s_vocal.repeatCount >= kAnnoyedAfter) {
        s_vocal.annoyed = 1;
        s_vocal.repeatCount = 0;
    }
}

// The macro lines by race, kind and native sex (the first matching row wins).
void SndInterfaceRegisterVocalScriptFunctions() {
    const int32_t maxRace = g_chrRacesDB.GetMaxID();
    // One slot more than the highest id, so that a race id can be used as the index directly. Ids
    // without rows keep zeros.
    s_vocal.macros.assign(maxRace >= 0 ? static_cast<size_t>(maxRace) + 1 : 0, MACRODESC{});
    for (int32_t r = g_soundCharacterMacroLinesDB.GetNumRecords() - 1; r >= 0; --r) {
        const SoundCharacterMacroLinesRec* rec = g_soundCharacterMacroLinesDB.GetRecordByIndex(r);
        if (rec == nullptr || rec->m_Category < 0 || rec->m_Category >= kMacroKinds || rec->m_RaceID < 0 ||
            static_cast<size_t>(rec->m_RaceID) >= s_vocal.macros.size() || rec->m_Sex < 0 || rec->m_Sex > 2) {
            continue;
        }
        s_vocal.macros[static_cast<size_t>(rec->m_RaceID)].sounds[rec->m_Category][rec->m_Sex] = rec->m_SoundID;
    }
}

void SndInterfaceUnregisterVocalScriptFunctions() { s_vocal.macros.clear(); }

int32_t SoundVocalMacroKind(const char* name) {
    for (int32_t k = 0; k < kMacroKinds; ++k) {
        if (name != nullptr && strcasecmp(name, kMacroNames[k]) == 0) {
            return k;
        }
    }
    // One past the last kind means "not found"; the functions that take a kind reject it by their
    // range checks.
    return kMacroKinds;
}

// Gives 0 for an index outside the tables, which also covers the time before they are loaded or
// after they are cleared.
static int32_t MacroSound(int32_t race, int32_t sex, int32_t kind) {
    if (race < 0 || static_cast<size_t>(race) >= s_vocal.macros.size() || sex < 0 || sex > 2 || kind < 0 ||
        kind >= kMacroKinds) {
        return 0;
    }
    return s_vocal.macros[static_cast<size_t>(race)].sounds[kind][sex];
}

// The file the active player sends for a macro: the shuffle advances, so
// repeated macros go through the recorded lines.
int32_t SoundInterfaceVocalGetSoundNumber(int32_t kind) {
    if (kind < 0 || kind >= kMacroKinds) {
        return -1;
    }
    const SOUNDIMPORTS& imports = SoundImports();
    C3Vector position;
    int32_t race = -1;
    int32_t sex = -1;
    // Without an import, or without an active player, there is nobody to speak and the result is
    // -1. The position is asked for only because the import requires it.
    if (imports.activePlayer == nullptr || !imports.activePlayer(&position, &race, &sex)) {
        return -1;
    }
    return SoundIDPickSound(MacroSound(race, sex, kind));
}

bool SoundInterfaceVocalMacroPlay(int32_t race, int32_t sex, const C3Vector& position, int32_t kind,
                                  int32_t fileNumber) {
    if (kind < 0 || kind >= kMacroKinds) {
        return false;
    }
    return SndInterfacePlayVocalMacro(MacroSound(race, sex, kind), position, fileNumber);
}

bool SndInterfacePlayVocalMacro(int32_t soundId, const C3Vector& position, int32_t fileNumber) {
    return InternalPlaySound(SOUNDCATEGORY_1, soundId, position, fileNumber, 1.0f);
}

Sound* SndInterfacePlayCinematicSound(int32_t soundId, bool ignoreMaster) {
    SOUNDDEFINITION* def = ISndInterfaceGetSndEntry(soundId);
    if (def == nullptr) {
        return nullptr;
    }
    const char* file = def->GetRandomFileName(false, nullptr, -1);
    // The keep flag stops the reaper from freeing the sound when it ends, so the returned pointer
    // stays valid until the caller stops or kills it.
    const int options = ((def->m_flags & SOUNDENTRY_FLAG_UNIQUE) != 0 ? static_cast<int>(SOUNDFLAG_UNIQUE) : 0) |
                        static_cast<int>(SOUNDFLAG_KEEP) | (ignoreMaster ? static_cast<int>(SOUNDFLAG_NOMASTER) : 0);
    // Created paused, so that frequency and volume are set before anything is heard.
    Sound* sound = Sound::Play2D(SOUNDCATEGORY_0, file, options, true);
    if (sound == nullptr) {
        return nullptr;
    }
    def->SetFrequencyAndVolume(sound, 1.0f, false);
    sound->SetReserved(true);
    // SetPaused returns false when the sound was deleted during its volume update; the pointer is
    // then dead and null is returned.
    return sound->SetPaused(false) ? sound : nullptr;
}
