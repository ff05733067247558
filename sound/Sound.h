#ifndef SOUND_SOUND_H
#define SOUND_SOUND_H

// The sound system: sound objects played by file name through one 64-input
// 3D mixer on the audio device, and the sound interface that game code
// calls with sound-entry ids (interface sounds, error speech, music,
// ambience, water and shared loops, script functions). Code outside sound/
// includes this header only.

#include <cstdint>

#include "math/Math.h"

class Player;
struct lua_State;

enum SOUNDCATEGORIES : int32_t {
    SOUNDCATEGORY_0 = 0,
    SOUNDCATEGORY_1,
    SOUNDCATEGORY_2,
    SOUNDCATEGORY_3,
    SOUNDCATEGORY_4,
    SOUNDCATEGORY_5,
    SOUNDCATEGORY_6,
    SOUNDCATEGORY_7,
    SOUNDCATEGORY_8,
    SOUNDCATEGORY_9,
    SOUNDCATEGORY_10,
    NUM_SOUNDCATEGORIES
};

enum : uint32_t {
    SOUNDFLAG_UNIQUE = 0x1,
    SOUNDFLAG_MUSIC = 0x2,
    SOUNDFLAG_KEEP = 0x4,
    SOUNDFLAG_AMBIENCE = 0x8,
    SOUNDFLAG_NOMASTER = 0x10,
    SOUNDFLAG_INFINITE = 0x08000000,
    SOUNDFLAG_3D = 0x10000000,
    SOUNDFLAG_STOPAFTERFADE = 0x20000000,
    SOUNDFLAG_FADING = 0x40000000,
    SOUNDFLAG_DIRTY = 0x80000000,
};

struct OSSOUND_REVERB_PROPERTIES;
struct OSSOUND_REVERB_CHANNELPROPERTIES;

// Moves a sound that follows a game object: the handle is the object's id.
using SOUNDPOSITIONCALLBACK = bool (*)(uint64_t handle, NVeltrax::C3Vector& position);

class MIDIPlayer;

// One playing sound file.
class Sound {
public:
    // The engine's one MIDI player; no sound gives it a sequence.
    static MIDIPlayer s_midiPlayer;

    //                  interface: creation (null when refused)
    static Sound* Play(SOUNDCATEGORIES category, const char* file, int options, uint32_t loops, bool paused);
    static Sound* Play2D(SOUNDCATEGORIES category, const char* file, int options, bool paused);
    static Sound* Play3D(SOUNDCATEGORIES category, const char* file, int options, bool paused);
    static Sound* Play2DLooped(SOUNDCATEGORIES category, const char* file, int options, uint32_t loops, bool paused);
    static Sound* Play3DLooped(SOUNDCATEGORIES category, const char* file, int options, uint32_t loops, bool paused);

    //                  interface: one sound
    void Stop(float seconds);
    static void KillSound(Sound*& sound);
    void SetVolume(float volume);
    void SetFadeIn(float seconds, float target);
    // Starts (false) or stops (true) the player; false when the sound's
    // stopping fade had already ended, which destroyed it (the pointer is
    // then invalid).
    bool SetPaused(bool paused);
    void SetFrequency(int hertz);
    void SetPosition(const NVeltrax::C3Vector& position, const NVeltrax::C3Vector* velocity = nullptr);
    void Set3DUpdateHandle(uint64_t handle);
    void SetDistances(float minimum, float maximum);
    bool SetCutoffDistance(float /*distance*/) { return true; }
    static void SetReverbProperties(const OSSOUND_REVERB_PROPERTIES* /*listener*/) {}
    void SetReverbProperties(const OSSOUND_REVERB_CHANNELPROPERTIES* /*channel*/) {}
    void SetReserved(bool /*reserved*/) {}
    bool IsOutOfRange() const { return false; }
    bool IsPlaying() const;
    float GetVolume() const { return m_volume; }
    uint32_t GetFlags() const { return m_flags; }
    const NVeltrax::C3Vector& GetPosition() const { return m_position; }
    Player* GetPlayer() const { return m_player; }
    const char* GetFileName() const;

    //                  interface: volume factors
    static void SetMasterVolume(float v);
    static void SetMusicVolume(float v);
    static void SetSoundVolume(float v);
    static void SetAmbienceVolume(float v);
    static void MuteSFX(bool mute);
    static void SetSpeakerMode(int mode);
    static void UpdateVolumesOnFlaggedSounds(uint32_t mask, bool want);
    static float MasterVolume();
    static float MusicVolume();
    static float SoundVolume();
    static float AmbienceVolume();

    //                  interface: listener and following
    static void SetListenerAttributes(const NVeltrax::C3Vector& position, const NVeltrax::C3Vector* velocity,
                                      const NVeltrax::C3Vector& facing, const NVeltrax::C3Vector& up);
    static void GetListenerPosition(NVeltrax::C3Vector& out);
    static void SetPositionUpdateCallback(SOUNDPOSITIONCALLBACK callback);

    //                  interface: life cycle
    static int Initialize();
    static void Shutdown();
    static bool Initialized();
    static int Heartbeat(const void* data, void* param);
    static void UpdatePositions();
    static void ReapSounds();
    // Number of live sounds, in all and in one category.
    static uint32_t ActiveCount();
    static int32_t ActiveInCategory(int32_t category);
    // Whether a pointer names a live sound.
    static bool IsActive(const Sound* sound);
    // The sound created last that still lives, or null.
    static Sound* Newest();

private:
    static void Destroy(Sound* sound);
    static void UpdateAllVolumes(uint32_t now);
    // false when the sound was destroyed (its stopping fade ended).
    bool UpdateSingleVolume(float music, float sfx, float ambience, uint32_t now);
    void UpdateSinglePosition();
    float GroupFactor(float music, float sfx, float ambience) const;

    Sound* m_prev = nullptr;
    Sound* m_next = nullptr;
    Player* m_player = nullptr;
    uint32_t m_flags = 0;
    float m_volume = 1.0f;
    uint32_t m_fadeStart = 0;
    float m_fadeDuration = 0.0f;
    float m_fadeStartVolume = 0.0f;
    float m_fadeTargetVolume = 0.0f;
    float m_lastDistance;
    float m_lastAzimuth;
    float m_lastPolar;
    NVeltrax::C3Vector m_position;
    float m_minDistance = 0.01f;
    int32_t m_category = -1;
    uint64_t m_updateHandle = 0;

    Sound();
};

// What the sound interface asks of the layers above it (the player, the
// world, the game clock, the login screens), handed over at game start.
// Every entry may be null: the interface then takes the documented default.
struct SOUNDIMPORTS {
    // The game time of day; false when unknown (then it is day).
    bool (*gameTime)(int32_t* hour, int32_t* minute);
    // Position of a game object by its id; false when there is none.
    bool (*objectPosition)(uint64_t guid, NVeltrax::C3Vector* position);
    // The active player: its position, race and native sex; false when none.
    bool (*activePlayer)(NVeltrax::C3Vector* position, int32_t* race, int32_t* sex);
    // The liquids within `radius` of the active player: twelve flags and
    // twelve offsets from the player (report r is liquid kind r & 3, sub-kind
    // (r >> 2) & 3); false when the world cannot say.
    bool (*queryLiquidSounds)(float radius, bool flags[12], NVeltrax::C3Vector offsets[12]);
    // Whether the active player stands inside a building.
    bool (*playerInsideBuilding)();
    // Whether the login screens may play their music (initialised and not suspended).
    bool (*glueScreensActive)();
};

struct SOUNDSCRIPTFUNCTION {
    const char* name;
    int (*function)(lua_State* L);
};

//                      interface: imports
void SoundSetImports(const SOUNDIMPORTS* imports);  // null clears
// The table the module holds (every entry null before the hand-over).
const SOUNDIMPORTS& SoundImports();

//                      interface: start-up and shutdown
void SndInterfaceInitialize();
void SndInterfaceDestroy();
// Whether the start-up ran without `nosound` (the engine is running).
bool SndInterfaceEnabled();
// Where the mixer's output goes: the audio device (the default) or nowhere,
// for callers that render it themselves with SoundRenderOutput.
void SoundUseOutputDevice(bool use);
// Starts the audio driver ahead of the sound's start, beside the caller's
// work (the start opens the device on it); nothing with `nosound` or without
// the output device.
void SoundPrepareOutput();
// Renders the mixer's next frames (interleaved, SoundOutputChannels() each)
// when no device pulls them.
void SoundRenderOutput(float* out, uint32_t frames);
uint32_t SoundOutputChannels();
// With the loader thread off (SoundUseLoaderThread(false) before the
// start-up), callers run its passes themselves.
void SoundUseLoaderThread(bool use);
void SoundRunLoaderPass();
// The mixer table on standard output (the console command "mixer").
void SoundDumpMixer();
// The soundtrack of the movie that plays, as the movie layer decodes it:
// interleaved stereo frames at `rate`; no frames end it. Installed as the
// movie layer's sink while the engine runs.
void SoundMovieAudio(const float* frames, uint32_t count, uint32_t rate);

//                      interface: sound entries (by id)
bool SndInterfacePlaySound(int32_t soundId);
bool SndInterfacePlaySound(int32_t soundId, const NVeltrax::C3Vector& position, int32_t fileIndex, float volumeScale);
bool SndInterfacePlaySoundCategory(SOUNDCATEGORIES category, int32_t soundId, const NVeltrax::C3Vector& position,
                                   int32_t fileIndex, float volumeScale);
Sound* SndInterfacePlayLoopedSound(int32_t soundId, const NVeltrax::C3Vector& position);
Sound* SndInterfacePlayLoopedSound(int32_t soundId, bool ignoreMaster);
Sound* SndInterfacePlayLoopedAmbienceSound(int32_t soundId);
// A looping 3D sound that follows the object with this id and position.
Sound* SndInterfaceCreateSound(uint64_t guid, const NVeltrax::C3Vector& position, int32_t soundId, float fadeInSeconds,
                               int32_t fileIndex);
int32_t SoundIDPickSound(int32_t soundId);
void SndInterfaceSetProviderPrefs(int32_t normalId, int32_t underwaterId);
void SndInterfaceSetUnderwater(bool underwater);
void SndInterfaceSetPositionCallback();
void SndInterfaceClearPositionCallback();
bool SoundInterfaceIsSoundLooping(int32_t soundId, bool* looping);
// Number of files of an entry (0 without a definition).
uint32_t SndInterfaceEntryFileCount(int32_t soundId);

//                      interface: interface sounds and speech
void SndInterfacePlayInterfaceSound(const char* name);
void SoundInterfaceAddSuppressUISoundCount();
void SoundInterfaceSubSuppressUISoundCount();
void SndInterfaceInitializeVocalUISounds(int32_t race, int32_t sex);
void SndInterfacePlayVocalUISound(int32_t sex, int32_t vocalType);
void SndInterfaceRegisterVocalScriptFunctions();
void SndInterfaceUnregisterVocalScriptFunctions();
int32_t SoundInterfaceVocalGetSoundNumber(int32_t kind);
// A received vocal macro of a player of this race and native sex.
bool SoundInterfaceVocalMacroPlay(int32_t race, int32_t sex, const NVeltrax::C3Vector& position, int32_t kind,
                                  int32_t fileNumber);
bool SndInterfacePlayVocalMacro(int32_t soundId, const NVeltrax::C3Vector& position, int32_t fileNumber);
// The macro kind of a script name ("CHEER", any letter case), 12 for none.
int32_t SoundVocalMacroKind(const char* name);
Sound* SndInterfacePlayCinematicSound(int32_t soundId, bool ignoreMaster);

//                      interface: world sound, music and ambience
void SndInterfaceWorldInitialize();
void SndInterfaceWorldDestroy();
void SndInterfaceRegisterNewZoneIntro(int32_t zoneMusicId, int32_t introId);
void SndInterfaceAmbienceRegisterNewZone(int32_t ambienceId);
void SndInterfaceSetGhost(bool ghost);
void SndInterfaceZoneMusicPause(bool paused);
bool SndInterfaceZoneMusicIsPaused();
void SndInterfaceAmbiencePause(bool paused);
bool SndInterfaceAmbienceIsPaused();
void SndInterfaceSetGlueMusic(const char* file);
void SndInterfaceStopGlueMusic(float seconds);
void SndInterfacePlayLUAMusic(const char* file);
// One idle pass of the world sound's handlers (zone music, the world tick,
// water and shared loops) for callers without an event context, which
// otherwise runs them on its idle event; `elapsedSec` since the last pass.
void SndInterfaceWorldIdlePass(float elapsedSec);
// What plays now (null when nothing): the zone track, the intro, the
// ambience, the glue music, the script music.
Sound* SndInterfaceZoneMusicSound();
Sound* SndInterfaceIntroSound();
Sound* SndInterfaceAmbienceSound();
Sound* SndInterfaceGlueMusicSound();
Sound* SndInterfaceScriptMusicSound();
// 0 day, 1 night.
int32_t SndInterfaceCurrentAmbience();

//                      interface: water and shared loops
int32_t SndInterfaceSharedRegister(int32_t soundId, const NVeltrax::C3Vector& position);
bool SndInterfaceSharedSetPos(int32_t handle, const NVeltrax::C3Vector& position);
void SndInterfaceSharedUnregister(int32_t handle);
int32_t SndInterfaceSharedSoundID(int32_t handle);
Sound* SndInterfaceSharedLoopSound(int32_t handle);
Sound* SndInterfaceWaterSound(uint32_t liquid);

//                      interface: combat, footstep, sheath and weapon sounds
// The displayed item of a unit's hand, as the unit's fields carry it.
struct VirtualItemInfo {
    uint8_t classId;  // 2 weapon, 4 armour
    uint8_t subclass;
    uint8_t material;
    uint8_t inventoryType;
    uint8_t sheatheType;
    uint8_t unused[3];
};
enum WEAPONSWING_SOUNDTYPES : int32_t { WEAPONSWING_0 = 0, WEAPONSWING_1, WEAPONSWING_2, NUM_WEAPONSWING_SOUNDTYPES };
// A hit by a weapon (null: unarmed) of an impact kind 0 to 9.
void SndInterfacePlayHitSound(const VirtualItemInfo* weapon, uint32_t impactKind, bool critical,
                              const NVeltrax::C3Vector& position);
void SndInterfacePlayParrySound(const VirtualItemInfo* attacker, const VirtualItemInfo* parrying, bool critical,
                                const NVeltrax::C3Vector& position);
void SndInterfacePlayDeflectedSound(const NVeltrax::C3Vector& position);
void SndInterfacePlayImmuneOrAbsorbedSound(const NVeltrax::C3Vector& position);
void SndInterfacePlayWeaponSwooshSound(int32_t kind, bool critical, const NVeltrax::C3Vector& position, bool soft);
// A step of a footstep set on a terrain type; large units are heard from
// 50 yards, others from 20.
void SndInterfacePlayFootstepSound(int32_t footstepSet, const NVeltrax::C3Vector& position, uint32_t terrainType,
                                   bool splashing, bool large);
void SndInterfacePlaySheatheSound(const VirtualItemInfo* item, bool sheathed, const NVeltrax::C3Vector& position);
void SndInterfacePlayFoleySound(int32_t material, const NVeltrax::C3Vector& position);
void SndInterfacePlaySplashSound(int32_t soundId, const NVeltrax::C3Vector& position);
// A spell's sound at its unit (null: there is none, nothing plays). A
// looping entry asked to loop plays nothing here: the answer tells the
// unit to keep its own looped spell sound.
enum SPELLSOUNDRESULT : int32_t { SPELLSOUND_NONE = 0, SPELLSOUND_PLAYED = 1, SPELLSOUND_LOOP = 2 };
SPELLSOUNDRESULT SndInterfacePlaySpellSound(int32_t soundId, const NVeltrax::C3Vector* unitPosition, bool looped);
// The fizzle of the spell's school at its unit (null: nothing plays).
void SndInterfacePlaySpellFizzleSound(int32_t spell, const NVeltrax::C3Vector* unitPosition);
// Item sound kinds 0 picked up, 1 dropped, 2 used, 3 the fourth; a wrapped
// item plays the wrapped entries.
void SndInterfacePlayItemSound(uint32_t kind, int32_t itemDisplayId, bool wrapped);

//                      interface: script functions
// "PlaySound", "PlayMusic", "PlaySoundFile" and "StopMusic", for the
// interface engine to register and remove by name.
const SOUNDSCRIPTFUNCTION* SoundScriptFunctions(uint32_t* count);

#endif
