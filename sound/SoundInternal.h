#ifndef SOUND_SOUNDINTERNAL_H
#define SOUND_SOUNDINTERNAL_H

// State and helpers shared by the sound interface's source files. Not for
// other folders.

#include <cmath>
#include <cstdint>

#include "sound/Sound.h"

struct SoundEntriesRec;

// A volume as the mixer takes it: 0 to 1, and silence for a value that is
// not a number (settings, scripts and table rows can hold anything).
inline float SoundUnitVolume(float v) { return v >= 0.0f ? (v <= 1.0f ? v : 1.0f) : 0.0f; }
// The master, music and sound volumes pass on as set (a music volume of 1.5
// is louder); only a value that is not a number is silence, and an
// infinite one the end of the range it lies beyond.
inline float SoundFiniteVolume(float v) { return std::isfinite(v) ? v : SoundUnitVolume(v); }

constexpr uint32_t SOUND_ENTRY_MAX_FILES = 10;
constexpr uint32_t SOUNDENTRY_FLAG_UNIQUE = 0x20;
constexpr uint32_t SOUNDENTRY_FLAG_LOOPING = 0x200;
constexpr uint32_t SOUNDENTRY_FLAG_RANDOM_PITCH = 0x400;
constexpr uint32_t SOUNDENTRY_FLAG_RANDOM_VOLUME = 0x800;

// The in-memory form of one sound entry.
struct SOUNDDEFINITION {
    struct FILE {
        const char* name;
        int32_t currentWeight;
        int32_t frequency;
    };

    FILE m_files[SOUND_ENTRY_MAX_FILES];
    float m_volume;
    uint32_t m_flags;
    float m_minDistance;
    float m_cutoffDistance;
    int32_t m_totalFrequency;
    int32_t m_reverbId;
    int32_t m_lastIndex;
    int32_t m_numFiles;

    const char* GetRandomFileName(bool sequential, int32_t* outIndex, int32_t forcedIndex);
    void SetFrequencyAndVolume(Sound* sound, float volumeScale, bool noRandomVolume) const;
    void Set3DParams(Sound* sound, const NVeltrax::C3Vector& position) const;
    void SetReverbProperties(Sound* sound) const;
};

// The per-sound reverb of a sample-preferences row.
struct OSSOUND_REVERB_CHANNELPROPERTIES {
    int32_t direct, directHF, room, roomHF, obstruction;
    float obstructionLFRatio;
    int32_t occlusion;
    float occlusionLFRatio, occlusionRoomRatio, occlusionDirectRatio;
    int32_t exclusion;
    float exclusionLFRatio;
    int32_t outsideVolumeHF;
    float dopplerFactor, rolloffFactor, roomRolloffFactor, airAbsorptionFactor;
    uint32_t flags;
};

// The listener's reverb of a provider-preferences row.
struct OSSOUND_REVERB_PROPERTIES {
    uint32_t environment;
    float environmentSize, environmentDiffusion;
    int32_t room, roomHF, roomLF;
    float decayTime, decayHFRatio, decayLFRatio;
    int32_t reflections;
    float reflectionsDelay, reflectionsPan[3];
    int32_t reverb;
    float reverbDelay, reverbPan[3];
    float echoTime, echoDepth, modulationTime, modulationDepth, airAbsorptionHF;
    float hfReference, lfReference, roomRolloffFactor, diffusion, density;
    uint32_t flags;
};

// Player-state switches: -1 until first set, then 0 or 1.
extern int32_t g_underWater;
extern int32_t g_isGhost;
extern int32_t g_currentAmbience;  // 0 day, 1 night


// The file layer's rule for names from data and scripts.
bool SoundFileNameIsSafe(const char* name);
// Whether a console variable exists and is not 0.
bool SoundCVarOn(const char* name);
struct Hardware;
// The record hardware detection filled, and whether detection has run; the
// mixing buffer's default length by it (a fast processor mixes in shorter
// slices).
bool GetHardware(Hardware* hardware);
const char* SoundBufferSizeDefault(const Hardware* hardware);

// Sound entries (SoundEntries.cpp).
void ISndInterfaceInitialize();
void ISndInterfaceShutdown();
SOUNDDEFINITION* ISndInterfaceGetSndEntry(int32_t id);
const SoundEntriesRec* SoundEntryRow(int32_t id);
bool InternalPlaySound(SOUNDCATEGORIES category, int32_t id, int32_t fileIndex);
bool InternalPlaySound(SOUNDCATEGORIES category, int32_t id, const NVeltrax::C3Vector& position, int32_t fileIndex,
                       float volumeScale);
Sound* PlayLooped2DSound(int32_t id, bool ambience, bool ignoreMaster);
bool SoundInsideCutoffDistance(const NVeltrax::C3Vector& position, float cutoff);
void ProviderPrefsShutdown();
void SoundIDInitialize();
const OSSOUND_REVERB_CHANNELPROPERTIES* GetReverbType(int32_t reverbId);
const OSSOUND_REVERB_PROPERTIES* SoundListenerReverb();

// The entries found by name at start-up (0 when the table has none).
enum SOUNDSPECIAL : uint32_t {
    SOUNDSPECIAL_ABSORB_GET_HIT = 0,
    SOUNDSPECIAL_SHIELD_WOOD_IMPACT = 1,
    SOUNDSPECIAL_WRAPPED_ITEM_PICKUP = 2,
    SOUNDSPECIAL_WRAPPED_ITEM_DROP = 3,
};
int32_t SoundSpecialId(SOUNDSPECIAL which);

// Combat, footstep, sheath and weapon tables (CombatSounds.cpp).
void InitializeSheatheSounds();
void InitializeUnitCombatSounds();
void InitializeWeaponImpactCombatSounds();
void FootstepTerrainInitialize();
void CombatSoundsShutdown();
// The footstep entry of a footstep set on a terrain type (0 none).
uint32_t GetFootstepTerrain(int32_t footstepSet, uint32_t terrainType, bool splashing);

// Interface sounds and speech (SoundVocal.cpp).
void InitializeUISounds();
void ShutdownUISounds();
void SoundVocalClearFlags();

// Music and ambience (SoundMusic.cpp).
void GlueMusicInitialize();
void GlueMusicShutdown();
void AmbienceUnderwaterChanged();
// The ambience paused state: -1 not yet set, 0 running, 1 paused.
int32_t SoundAmbiencePausedState();

// Water and shared loops (SoundLoops.cpp).
void WaterInitializeAmbiences();
void WaterShutdownAmbiences();
void WaterAmbiencesUnderwaterChanged();
void WaterSetPaused(bool paused);
void DoodadSoundInitialize();
void DoodadSoundDestroy();
int WaterHandler(const void* data, void* param);
int DoodadLoopHandler(const void* data, void* param);

// The movie soundtrack's sink (SoundMovie.cpp), with the engine.
void SoundMovieAudioInitialize();
void SoundMovieAudioShutdown();

// Start-up (SoundSettings.cpp): whether `nosound` switched the engine off.
bool SoundSwitchedOff();

#endif
