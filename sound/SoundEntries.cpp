/*
 * Turns the sound tables of the client database into playable definitions, then plays them by
 * entry id through the Sound engine. ISndInterfaceInitialize fills one shared state, s_entries,
 * with the definitions, the file names they point to and the per-sound reverbs. A play looks up
 * its definition, picks a file, creates the sound paused, sets volume, pitch and place, and only
 * then lets it run. The listener's reverb is kept in the same state and is worked out again when
 * the provider ids or the underwater switch change. Lookups made before initialization or after
 * shutdown find nothing, so plays then fail without harm to the caller.
 */
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "archive/Archive.h"
#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "events/Events.h"
#include "math/Math.h"
#include "sound/SoundInternal.h"

using NVeltrax::C3Vector;

// The starting -1 differs from both 0 and 1, so the first SndInterfaceSetUnderwater call takes
// effect whichever value it brings. Until then ApplyListenerReverb treats -1 as not underwater.
int32_t g_underWater = -1;

namespace {

// Two names that differ only in letter case compare as neither less nor greater, so the map holds
// them as one key.
struct CaseLess {
    bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};

struct REVERBINFO {
    // Tells a row that was loaded from a gap in the ids, since a loaded row may hold zeros too.
    bool valid = false;
    OSSOUND_REVERB_CHANNELPROPERTIES properties = {};
};

// Definitions hold bare pointers into names, and so does nameIndex, so names must outlive both.
struct ENTRYSTATE {
    // A slot is null when its id has no row or the row gave no usable file.
    std::vector<std::unique_ptr<SOUNDDEFINITION>> definitions;  // by entry id
    // A deque leaves existing elements in place on push_back, so the c_str pointers handed out
    // stay good. A vector could move its strings when it grows and break them.
    std::deque<std::string> names;                              // every distinct full file name once
    std::map<std::string, const char*, CaseLess> nameIndex;
    std::vector<REVERBINFO> reverbTable;
    int32_t providerNormal = 0;
    int32_t providerUnderwater = 0;
    OSSOUND_REVERB_PROPERTIES listenerReverb = {};
};

ENTRYSTATE s_entries;

template <class T>
T Clamp(T v, T lo, T hi) {
    return v < lo ? lo : (v > hi ? hi : v);
}

int32_t Truncate(float v) { return QSaturate<int32_t>(static_cast<double>(v)); }

// The stored copy of a full file name (one per name in any letter case).
const char* InternName(const std::string& name) {
    // The first spelling seen is the one kept: after "A.wav" is stored, a request for "a.wav"
    // returns the pointer to "A.wav".
    auto it = s_entries.nameIndex.find(name);
    if (it != s_entries.nameIndex.end()) {
        return it->second;
    }
    s_entries.names.push_back(name);
    // The pointer must come from the stored copy, because the caller's string may be a temporary
    // that is soon gone.
    const char* stored = s_entries.names.back().c_str();
    s_entries.nameIndex[name] = stored;
    return stored;
}

// The files of a row, up to its first empty name. A name that leaves the
// data folder (an absolute name or ".." in it) is left out with a message.
void BuildSoundFilesRec(SOUNDDEFINITION& def, const SoundEntriesRec& rec) {
    def.m_totalFrequency = 0;
    def.m_numFiles = 0;
    // Accepted files are packed without gaps. If the second of three names is refused, the third
    // lands in slot 1, so file indexes elsewhere count accepted files and not table columns.
    for (uint32_t i = 0; i < SOUND_ENTRY_MAX_FILES; ++i) {
        const char* file = rec.m_FileName[i];
        if (file == nullptr || file[0] == '\0') {
            break;
        }
        const std::string full = SoundFilePath(rec.m_FolderName, file);
        if (full.size() >= 260 || !SoundFileNameIsSafe(full.c_str())) {
            ConsolePrintf("SoundEntries row %d: the file name \"%s\" is refused", rec.m_ID, full.c_str());
            continue;
        }
        // A weight below 1 becomes 1, so every accepted file can be drawn. The upper limit keeps
        // the sum in range: ten files at 100,000,000 make 1,000,000,000, which still fits an
        // int32_t.
        const int32_t weight = rec.m_FileWeight[i] < 1 ? 1 : std::min(rec.m_FileWeight[i], 100000000);
        SOUNDDEFINITION::FILE& slot = def.m_files[def.m_numFiles++];
        slot.name = InternName(full);
        slot.currentWeight = weight;
        slot.frequency = weight;
        def.m_totalFrequency += weight;
    }
}

void LoadDB() {
    const int32_t maxId = g_soundEntriesDB.GetMaxID();
    s_entries.definitions.clear();
    // The id is used directly as the index, hence one slot more than the highest id. The cast
    // comes before the addition so that the sum is not made in int32_t.
    s_entries.definitions.resize(maxId >= 0 ? static_cast<size_t>(maxId) + 1 : 0);
    for (int32_t r = 0; r < g_soundEntriesDB.GetNumRecords(); ++r) {
        const SoundEntriesRec* rec = g_soundEntriesDB.GetRecordByIndex(r);
        if (rec == nullptr || rec->m_ID < 0 || rec->m_ID > maxId) {
            continue;
        }
        auto def = std::make_unique<SOUNDDEFINITION>();
        *def = {};
        def->m_volume = rec->m_Volume;
        def->m_flags = rec->m_Flags;
        def->m_minDistance = rec->m_MinDistance;
        def->m_cutoffDistance = rec->m_CutoffDistance;
        def->m_reverbId = rec->m_SamplePreferencesID;
        // With -1 here, the first sequential pick steps to file 0.
        def->m_lastIndex = -1;
        BuildSoundFilesRec(*def, *rec);
        // Only definitions with at least one file are stored, so a non-null result of
        // ISndInterfaceGetSndEntry always has a name to play. When two rows share an id, the later
        // one with usable files replaces the earlier.
        if (def->m_numFiles > 0) {
            s_entries.definitions[static_cast<size_t>(rec->m_ID)] = std::move(def);
        }
    }
}

void InitializeSamplePreferences() {
    const int32_t maxId = g_soundSamplePreferencesDB.GetMaxID();
    // Assigning fresh records also drops the valid marks of an earlier load, so ids no longer in
    // the table go back to having no reverb.
    s_entries.reverbTable.assign(maxId >= 0 ? static_cast<size_t>(maxId) + 1 : 0, REVERBINFO());
    for (int32_t r = 0; r < g_soundSamplePreferencesDB.GetNumRecords(); ++r) {
        const SoundSamplePreferencesRec* rec = g_soundSamplePreferencesDB.GetRecordByIndex(r);
        if (rec == nullptr || rec->m_ID < 0 || rec->m_ID > maxId) {
            continue;
        }
        OSSOUND_REVERB_CHANNELPROPERTIES& p = s_entries.reverbTable[static_cast<size_t>(rec->m_ID)].properties;
        p.direct = Clamp(rec->m_Direct, -10000, 1000);
        p.directHF = Clamp(rec->m_DirectHF, -10000, 0);
        p.room = Clamp(rec->m_Room, -10000, 1000);
        p.roomHF = Clamp(rec->m_RoomHF, -10000, 0);
        // The float columns are made integers before the clamp, so the limits are compared as
        // int32_t like those of the integer columns.
        p.obstruction = Clamp(Truncate(rec->m_Obstruction), -10000, 0);
        p.obstructionLFRatio = Clamp(rec->m_ObstructionLFRatio, 0.0f, 1.0f);
        p.occlusion = Clamp(Truncate(rec->m_Occlusion), -10000, 0);
        p.occlusionLFRatio = Clamp(rec->m_OcclusionLFRatio, 0.0f, 1.0f);
        p.occlusionRoomRatio = Clamp(rec->m_OcclusionRoomRatio, 0.0f, 10.0f);
        p.occlusionDirectRatio = Clamp(rec->m_OcclusionDirectRatio, 0.0f, 10.0f);
        p.exclusion = Clamp(Truncate(rec->m_Exclusion), -10000, 0);
        p.exclusionLFRatio = Clamp(rec->m_ExclusionLFRatio, 0.0f, 1.0f);
        p.outsideVolumeHF = Clamp(rec->m_OutsideVolumeHF, -10000, 0);
        p.dopplerFactor = Clamp(rec->m_DopplerFactor, 0.0f, 10.0f);
        // This factor and the flags are fixed at 0 whatever the row says; the other fields come
        // from the row, held to their ranges.
        p.rolloffFactor = 0.0f;
        p.roomRolloffFactor = Clamp(rec->m_RoomRolloffFactor, 0.0f, 10.0f);
        p.airAbsorptionFactor = Clamp(rec->m_AirAbsorptionFactor, 0.0f, 10.0f);
        p.flags = 0;
        s_entries.reverbTable[static_cast<size_t>(rec->m_ID)].valid = true;
    }
}

// The listener reverb of a provider-preferences row, or the reverb-off preset.
OSSOUND_REVERB_PROPERTIES InitializeDesc(const SoundProviderPreferencesRec* rec) {
    // The zero fill matters: neither path below sets the two pan vectors, diffusion or density.
    // The preset also leaves echoDepth, modulationDepth and roomRolloffFactor at 0.
    OSSOUND_REVERB_PROPERTIES p = {};
    if (rec == nullptr) {
        p.environment = 0;
        p.environmentSize = 7.5f;
        p.environmentDiffusion = 1.0f;
        p.room = -10000;
        p.roomHF = -10000;
        p.roomLF = 0;
        p.decayTime = 1.0f;
        p.decayHFRatio = 1.0f;
        p.decayLFRatio = 1.0f;
        p.reflections = -2602;
        p.reflectionsDelay = 0.007f;
        p.reverb = 200;
        p.reverbDelay = 0.011f;
        p.echoTime = 0.25f;
        p.modulationTime = 0.25f;
        p.airAbsorptionHF = -5.0f;
        p.hfReference = 5000.0f;
        p.lfReference = 250.0f;
        p.flags = 0x33F;
        return p;
    }
    p.environment = static_cast<uint32_t>(rec->m_Environment);
    p.environmentSize = rec->m_EnvironmentSize;
    p.environmentDiffusion = rec->m_EnvironmentDiffusion;
    p.room = rec->m_Room;
    p.roomHF = rec->m_RoomHF;
    p.roomLF = rec->m_RoomLF;
    p.decayTime = rec->m_DecayTime;
    p.decayHFRatio = rec->m_DecayHFRatio;
    p.decayLFRatio = rec->m_DecayLFRatio;
    p.reflections = rec->m_Reflections;
    p.reflectionsDelay = rec->m_ReflectionsDelay;
    p.reverb = rec->m_Reverb;
    p.reverbDelay = rec->m_ReverbDelay;
    p.echoTime = rec->m_EchoTime;
    p.echoDepth = rec->m_EchoDepth;
    p.modulationTime = rec->m_ModulationTime;
    p.modulationDepth = rec->m_ModulationDepth;
    p.airAbsorptionHF = rec->m_AirAbsorptionHF;
    p.hfReference = rec->m_HFReference;
    p.lfReference = rec->m_LFReference;
    p.roomRolloffFactor = rec->m_RoomRolloffFactor;
    p.flags = rec->m_Flags;
    return p;
}

void ApplyListenerReverb() {
    // Only a value above 0 selects the underwater row, so the unset -1 and 0 both use the normal
    // one.
    const int32_t id = g_underWater > 0 ? s_entries.providerUnderwater : s_entries.providerNormal;
    // A negative id skips the lookup and so gives the reverb-off preset. Id 0 is still looked up
    // like any other.
    const SoundProviderPreferencesRec* rec = id >= 0 ? g_soundProviderPreferencesDB.GetRecord(id) : nullptr;
    // The result goes into s_entries rather than a local, so the address given to the engine and
    // returned by SoundListenerReverb stays valid after this call.
    s_entries.listenerReverb = InitializeDesc(rec);
    Sound::SetReverbProperties(&s_entries.listenerReverb);
}

// Un-pauses a new sound; false (with the sound killed) when that failed.
bool StartPaused(Sound*& sound) {
    if (!sound->SetPaused(false)) {
        // The parameter is a reference, so this clears the caller's own pointer. Callers must stop
        // using the sound when they get false.
        sound = nullptr;
        return false;
    }
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------
// SOUNDDEFINITION
// ---------------------------------------------------------------------------

// A forced index, the only file, the next in order, or a weighted draw in
// which every file plays once per cycle and the file that ended a cycle
// never starts the next.
const char* SOUNDDEFINITION::GetRandomFileName(bool sequential, int32_t* outIndex, int32_t forcedIndex) {
    // With no files the result is null and outIndex is left as it was.
    if (m_numFiles <= 0) {
        return nullptr;
    }
    // Only -1 means "not forced". With three files, -5 gives file 0 and 7 gives file 2. A forced
    // pick changes neither the weights nor m_lastIndex, and does not write outIndex.
    if (forcedIndex != -1) {
        const int32_t i = forcedIndex < 0 ? 0 : std::min(forcedIndex, m_numFiles - 1);
        return m_files[i].name;
    }
    // A lone file must not reach the weighted draw: the refill at the end of a cycle leaves out
    // the file just played, which here would leave a total of 0.
    if (m_numFiles == 1) {
        if (outIndex != nullptr) {
            *outIndex = 0;
        }
        return m_files[0].name;
    }
    int32_t chosen;
    if (sequential) {
        // With three files the index runs 0, 1, 2, 0. The weighted branch stores its choice in
        // m_lastIndex too, so a sequential pick goes on from whichever file was picked last.
        m_lastIndex = (m_lastIndex + 1) % m_numFiles;
        chosen = m_lastIndex < 0 ? 0 : m_lastIndex;
    } else {
        if (m_totalFrequency <= 0) {
            m_totalFrequency = 0;
            for (int32_t i = 0; i < m_numFiles; ++i) {
                m_files[i].currentWeight = m_files[i].frequency;
                m_totalFrequency += m_files[i].frequency;
            }
        }
        // The draw is matched against running sums of the current weights. With weights 3, 1 and 2
        // the total is 6: a draw of 0 to 2 picks file 0, 3 picks file 1, and 4 or 5 picks file 2.
        const int32_t r =
            static_cast<int32_t>(NVeltrax::CRandom::dice_(static_cast<uint32_t>(m_totalFrequency), g_rndSeed));
        int32_t sum = 0;
        // The last file is the fallback if no running sum exceeds the draw.
        chosen = m_numFiles - 1;
        for (int32_t i = 0; i < m_numFiles; ++i) {
            sum += m_files[i].currentWeight;
            if (r < sum) {
                chosen = i;
                break;
            }
        }
        // The chosen file's weight leaves the pool, so it cannot be drawn again in this cycle.
        // m_totalFrequency must stay equal to the sum of the current weights, or the draw would no
        // longer match the running sums.
        m_totalFrequency -= m_files[chosen].currentWeight;
        m_files[chosen].currentWeight = 0;
        // The pool is empty, so the other files get their full weights back while the one just
        // played stays at 0 until the next refill. With weights 3, 1 and 2 and file 2 played last,
        // the new pool is 3, 1, 0 with total 4. Later cycles are therefore one draw shorter than
        // the first, and two files simply alternate.
        if (m_totalFrequency <= 0) {
            m_totalFrequency = 0;
            for (int32_t i = 0; i < m_numFiles; ++i) {
                m_files[i].currentWeight = i == chosen ? 0 : m_files[i].frequency;
                m_totalFrequency += m_files[i].currentWeight;
            }
        }
        m_lastIndex = chosen;
    }
    if (outIndex != nullptr) {
        *outIndex = chosen;
    }
    return m_files[chosen].name;
}

// The entry's volume (with its random spread) times the scale, clamped to
// 0..1, and its random pitch around 22,050 Hz.
void SOUNDDEFINITION::SetFrequencyAndVolume(Sound* sound, float volumeScale, bool noRandomVolume) const {
    float volume = m_volume;
    if (!noRandomVolume && (m_flags & SOUNDENTRY_FLAG_RANDOM_VOLUME) != 0) {
        // A draw of 0 lowers the volume by 0.15, 15 leaves it alone and 30 raises it by 0.15.
        const int32_t n = static_cast<int32_t>(NVeltrax::CRandom::dice_(31, g_rndSeed));
        volume = m_volume + 0.01f * static_cast<float>(n - 15);
    }
    // The scale is applied after the spread, so a quieter play also gets a proportionally smaller
    // spread.
    volume *= volumeScale;
    sound->SetVolume(SoundUnitVolume(volume));
    if ((m_flags & SOUNDENTRY_FLAG_RANDOM_PITCH) != 0) {
        const int32_t n = static_cast<int32_t>(NVeltrax::CRandom::dice_(31, g_rndSeed));
        // Multiplying before dividing keeps the integer result precise: a draw of 0 gives 18742,
        // 15 gives 22050 and 30 gives 25357. Without the flag no frequency is set here at all.
        sound->SetFrequency(22050 * (85 + n) / 100);
    }
}

void SOUNDDEFINITION::Set3DParams(Sound* sound, const C3Vector& position) const {
    sound->SetPosition(position, nullptr);
    sound->SetCutoffDistance(m_cutoffDistance);
    // Only the near distance comes from the entry; the far one is the same for all. Audible range
    // is governed by the cutoff distance instead.
    sound->SetDistances(m_minDistance, 100000.0f);
}

// An entry whose reverb id has no loaded row passes null on to the engine.
void SOUNDDEFINITION::SetReverbProperties(Sound* sound) const { sound->SetReverbProperties(GetReverbType(m_reverbId)); }

// ---------------------------------------------------------------------------
// Start-up and lookups
// ---------------------------------------------------------------------------

void ISndInterfaceInitialize() {
    // Shutting down first lets this be called again to reload. The reverb table may be filled last
    // because definitions keep only a reverb id, which is looked up at each play.
    ISndInterfaceShutdown();
    LoadDB();
    InitializeUISounds();
    InitializeSheatheSounds();
    InitializeUnitCombatSounds();
    FootstepTerrainInitialize();
    InitializeSamplePreferences();
}

// Definitions and nameIndex are emptied before names, since both point into its strings.
// Definition pointers, file names and reverb pointers obtained earlier are dead after this. The
// provider ids, the listener reverb and the underwater switch are kept.
void ISndInterfaceShutdown() {
    s_entries.definitions.clear();
    ShutdownUISounds();
    CombatSoundsShutdown();
    s_entries.reverbTable.clear();
    s_entries.nameIndex.clear();
    s_entries.names.clear();
}

// The table keeps ownership; callers may hold the pointer only until the next shutdown or
// initialization. It is not const because picking a file changes the weights.
SOUNDDEFINITION* ISndInterfaceGetSndEntry(int32_t id) {
    if (id < 0 || static_cast<size_t>(id) >= s_entries.definitions.size()) {
        return nullptr;
    }
    return s_entries.definitions[static_cast<size_t>(id)].get();
}

// Returns the raw table row, so an entry may have a row here and yet no definition, when none of
// its files were usable. Id 0 counts as no entry.
const SoundEntriesRec* SoundEntryRow(int32_t id) { return id > 0 ? g_soundEntriesDB.GetRecord(id) : nullptr; }

uint32_t SndInterfaceEntryFileCount(int32_t soundId) {
    const SOUNDDEFINITION* def = ISndInterfaceGetSndEntry(soundId);
    return def != nullptr ? static_cast<uint32_t>(def->m_numFiles) : 0u;
}

// Draws a file without playing it. The draw counts in the weighted cycle, and passing the index to
// a play as its fileIndex gives that same file without a second draw. The -1 for an unknown id
// would mean a random pick there.
int32_t SoundIDPickSound(int32_t soundId) {
    SOUNDDEFINITION* def = ISndInterfaceGetSndEntry(soundId);
    if (def == nullptr) {
        return -1;
    }
    int32_t index = -1;
    def->GetRandomFileName(false, &index, -1);
    return index;
}

// The pointer leads into the reverb table, so it holds only until that table is cleared or filled
// again.
const OSSOUND_REVERB_CHANNELPROPERTIES* GetReverbType(int32_t reverbId) {
    if (reverbId < 0 || static_cast<size_t>(reverbId) >= s_entries.reverbTable.size() ||
        !s_entries.reverbTable[static_cast<size_t>(reverbId)].valid) {
        return nullptr;
    }
    return &s_entries.reverbTable[static_cast<size_t>(reverbId)].properties;
}

// Never null. The content is all zeros until ApplyListenerReverb first runs, and later changes
// show through the same pointer.
const OSSOUND_REVERB_PROPERTIES* SoundListenerReverb() { return &s_entries.listenerReverb; }

// When the id is unknown, looping is left unwritten, so callers must check the result first.
bool SoundInterfaceIsSoundLooping(int32_t soundId, bool* looping) {
    const SOUNDDEFINITION* def = ISndInterfaceGetSndEntry(soundId);
    if (def == nullptr) {
        return false;
    }
    *looping = (def->m_flags & SOUNDENTRY_FLAG_LOOPING) != 0;
    return true;
}

// ---------------------------------------------------------------------------
// Plays
// ---------------------------------------------------------------------------

bool SoundInsideCutoffDistance(const C3Vector& position, float cutoff) {
    C3Vector listener;
    Sound::GetListenerPosition(listener);
    const float dx = position.x - listener.x;
    const float dy = position.y - listener.y;
    const float dz = position.z - listener.z;
    // Comparing squares avoids a square root. A point exactly at the cutoff is outside: an offset
    // of 30, 40, 0 gives 2500, which is not below 50 squared. A cutoff of 0 therefore lets nothing
    // through.
    return dx * dx + dy * dy + dz * dz < cutoff * cutoff;
}

static int UniqueOption(const SOUNDDEFINITION& def) {
    return (def.m_flags & SOUNDENTRY_FLAG_UNIQUE) != 0 ? static_cast<int>(SOUNDFLAG_UNIQUE) : 0;
}

bool InternalPlaySound(SOUNDCATEGORIES category, int32_t id, int32_t fileIndex) {
    SOUNDDEFINITION* def = ISndInterfaceGetSndEntry(id);
    if (def == nullptr) {
        return false;
    }
    const char* file = def->GetRandomFileName(false, nullptr, fileIndex);
    // The sound is created paused, so no part of it is heard before its volume and pitch are set.
    Sound* sound = Sound::Play2D(category, file, UniqueOption(*def), true);
    if (sound == nullptr) {
        return false;
    }
    def->SetFrequencyAndVolume(sound, 1.0f, false);
    return StartPaused(sound);
}

bool InternalPlaySound(SOUNDCATEGORIES category, int32_t id, const C3Vector& position, int32_t fileIndex,
                       float volumeScale) {
    SOUNDDEFINITION* def = ISndInterfaceGetSndEntry(id);
    if (def == nullptr) {
        return false;
    }
    // Being out of range counts as success, so true does not prove that a sound is playing. The
    // check comes before the file is picked, so a skipped play does not use up a turn in the
    // weighted cycle.
    if (!SoundInsideCutoffDistance(position, def->m_cutoffDistance)) {
        return true;
    }
    const char* file = def->GetRandomFileName(false, nullptr, fileIndex);
    Sound* sound = Sound::Play3D(category, file, UniqueOption(*def), true);
    if (sound == nullptr) {
        return false;
    }
    def->SetFrequencyAndVolume(sound, volumeScale, false);
    def->Set3DParams(sound, position);
    if (!StartPaused(sound)) {
        return false;
    }
    // Reverb is set only once the sound is running; the return above keeps a killed sound from
    // being touched here.
    def->SetReverbProperties(sound);
    return true;
}

bool SndInterfacePlaySound(int32_t soundId) { return InternalPlaySound(SOUNDCATEGORY_0, soundId, -1); }

bool SndInterfacePlaySound(int32_t soundId, const C3Vector& position, int32_t fileIndex, float volumeScale) {
    return InternalPlaySound(SOUNDCATEGORY_0, soundId, position, fileIndex, volumeScale);
}

bool SndInterfacePlaySoundCategory(SOUNDCATEGORIES category, int32_t soundId, const C3Vector& position,
                                   int32_t fileIndex, float volumeScale) {
    return InternalPlaySound(category, soundId, position, fileIndex, volumeScale);
}

// There is no cutoff check as in the one-shot play, so a loop is created and returned even when
// the listener is far away. It loops whether or not the entry carries the looping flag.
Sound* SndInterfacePlayLoopedSound(int32_t soundId, const C3Vector& position) {
    SOUNDDEFINITION* def = ISndInterfaceGetSndEntry(soundId);
    if (def == nullptr) {
        return nullptr;
    }
    const char* file = def->GetRandomFileName(false, nullptr, -1);
    Sound* sound = Sound::Play3DLooped(SOUNDCATEGORY_0, file, UniqueOption(*def), 0, true);
    if (sound == nullptr) {
        return nullptr;
    }
    def->SetFrequencyAndVolume(sound, 1.0f, false);
    def->Set3DParams(sound, position);
    if (!StartPaused(sound)) {
        return nullptr;
    }
    def->SetReverbProperties(sound);
    return sound;
}

Sound* PlayLooped2DSound(int32_t id, bool ambience, bool ignoreMaster) {
    SOUNDDEFINITION* def = ISndInterfaceGetSndEntry(id);
    if (def == nullptr) {
        return nullptr;
    }
    const char* file = def->GetRandomFileName(false, nullptr, -1);
    // The entry's own unique flag is combined with the options the caller asks for, so neither
    // overrides the other.
    const int options = UniqueOption(*def) | (ambience ? static_cast<int>(SOUNDFLAG_AMBIENCE) : 0) |
                        (ignoreMaster ? static_cast<int>(SOUNDFLAG_NOMASTER) : 0);
    Sound* sound = Sound::Play2DLooped(SOUNDCATEGORY_0, file, options, 0, true);
    if (sound == nullptr) {
        return nullptr;
    }
    def->SetFrequencyAndVolume(sound, 1.0f, false);
    return StartPaused(sound) ? sound : nullptr;
}

Sound* SndInterfacePlayLoopedSound(int32_t soundId, bool ignoreMaster) {
    return PlayLooped2DSound(soundId, false, ignoreMaster);
}

Sound* SndInterfacePlayLoopedAmbienceSound(int32_t soundId) { return PlayLooped2DSound(soundId, true, false); }

Sound* SndInterfaceCreateSound(uint64_t guid, const C3Vector& position, int32_t soundId, float fadeInSeconds,
                               int32_t fileIndex) {
    SOUNDDEFINITION* def = ISndInterfaceGetSndEntry(soundId);
    if (def == nullptr) {
        return nullptr;
    }
    const char* file = def->GetRandomFileName(false, nullptr, fileIndex);
    Sound* sound = Sound::Play3DLooped(SOUNDCATEGORY_0, file, UniqueOption(*def), 0, true);
    if (sound == nullptr) {
        return nullptr;
    }
    // The fade is set while the sound is still paused, so it covers the very start of playback.
    sound->SetFadeIn(fadeInSeconds, 1.0f);
    def->SetFrequencyAndVolume(sound, 1.0f, false);
    def->Set3DParams(sound, position);
    sound->SetPosition(position, nullptr);
    // The guid is the kind of key that SoundPositionCallback turns into a current position.
    sound->Set3DUpdateHandle(guid);
    if (!StartPaused(sound)) {
        return nullptr;
    }
    def->SetReverbProperties(sound);
    return sound;
}

// ---------------------------------------------------------------------------
// Reverb preferences, underwater and object following
// ---------------------------------------------------------------------------

void SndInterfaceSetProviderPrefs(int32_t normalId, int32_t underwaterId) {
    // Both ids are stored before the reverb is applied, so whichever one the underwater switch
    // selects takes effect at once.
    s_entries.providerNormal = normalId;
    s_entries.providerUnderwater = underwaterId;
    ApplyListenerReverb();
}

// Only the ids are reset. The listener reverb already applied stays until ApplyListenerReverb runs
// again.
void ProviderPrefsShutdown() {
    s_entries.providerNormal = 0;
    s_entries.providerUnderwater = 0;
}

void SndInterfaceSetUnderwater(bool underwater) {
    const int32_t value = underwater ? 1 : 0;
    if (value == g_underWater) {
        return;
    }
    // The switch must be set before the calls below, because ApplyListenerReverb reads it to
    // choose the row.
    g_underWater = value;
    AmbienceUnderwaterChanged();
    WaterAmbiencesUnderwaterChanged();
    ApplyListenerReverb();
}

namespace {
bool SoundPositionCallback(uint64_t guid, C3Vector& position) {
    const SOUNDIMPORTS& imports = SoundImports();
    // The lookup fills a local, so the caller's position stays unchanged when the import is not
    // set or does not know the guid.
    C3Vector p;
    if (imports.objectPosition != nullptr && imports.objectPosition(guid, &p)) {
        position = p;
        return true;
    }
    return false;
}
}  // namespace

void SndInterfaceSetPositionCallback() { Sound::SetPositionUpdateCallback(SoundPositionCallback); }

void SndInterfaceClearPositionCallback() { Sound::SetPositionUpdateCallback(nullptr); }

// The four entries found by name (the last row of each name wins).
namespace {
int32_t s_specialIds[4] = {};
// The order must match the SOUNDSPECIAL values, since one index serves both this list and
// s_specialIds.
const char* const kSpecialNames[4] = {"(DONOTRENAME)AbsorbGetHit", "(DONOTRENAME)ShieldWoodImpact",
                                      "(DONOTRENAME)WrappedItemPickup", "(DONOTRENAME)WrappedItemDrop"};
}  // namespace

// The enum's base type is unsigned, so this one comparison also rules out negative values.
int32_t SoundSpecialId(SOUNDSPECIAL which) { return which < 4 ? s_specialIds[which] : 0; }

// Ids are cleared first so that a reload leaves none from an earlier table. The match is
// case-sensitive, unlike that of file names. It reads the raw rows, so an id found here may still
// have no playable definition.
void SoundIDInitialize() {
    for (int32_t& id : s_specialIds) {
        id = 0;
    }
    for (int32_t r = 0; r < g_soundEntriesDB.GetNumRecords(); ++r) {
        const SoundEntriesRec* rec = g_soundEntriesDB.GetRecordByIndex(r);
        for (uint32_t i = 0; i < 4; ++i) {
            if (rec != nullptr && rec->m_Name != nullptr && std::strcmp(rec->m_Name, kSpecialNames[i]) == 0) {
                s_specialIds[i] = rec->m_ID;
            }
        }
    }
}
