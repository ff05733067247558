/*
 * Chooses and plays the 2D background sound of the world and of the glue screens, with its state
 * in s_music. Zone music runs from ZoneMusicIdle, which starts a track when nextStart is due and
 * sets a new silence when it ends. An intro holds zone music back and script music replaces it.
 * WorldIdle, about once a second, hands over from a finished intro and follows day and night for
 * the ambience. SndInterfaceWorldInitialize must succeed before the world handlers do any work,
 * and SndInterfaceWorldDestroy undoes it.
 */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "db/ClientDB.h"
#include "events/Events.h"
#include "sound/SoundInternal.h"

using NVeltrax::C3Vector;

// -1 means not told yet, so the first SndInterfaceSetGhost call takes effect whichever value it
// brings.
int32_t g_isGhost = -1;
// 0 for day and 1 for night, as returned by DayOrNight. It picks the day or night sound of both
// music and ambience.
int32_t g_currentAmbience = 0;

namespace {

// Special value of nextStart that skips the time comparison.
constexpr uint32_t kAtOnce = 0xFFFFFFFFu;

struct MUSICSTATE {
    // Zone music.
    Sound* scriptMusic = nullptr;
    // Stops new tracks and intros, and holds script music.
    bool paused = false;
    const ZoneMusicRec* ghostSet = nullptr;
    const ZoneMusicRec* zoneSet = nullptr;
    // The set the current track came from, which can differ from zoneSet after a zone change. Null
    // when no track belongs to a set.
    const ZoneMusicRec* playingSet = nullptr;
    Sound* track = nullptr;
    // Time on the EventGetTime clock, in milliseconds, after which the next track may start.
    uint32_t nextStart = kAtOnce;
    NVeltrax::CRndSeed rndSeed;
    bool zoneMusicRegistered = false;
    // Zone intro.
    Sound* intro = nullptr;
    // Zone music held back while an intro plays. ZoneIntroIdler or ZoneIntroStop registers it
    // afterwards.
    int32_t introZoneMusicId = 0;
    int32_t introId = 0;
    int32_t introPriority = -1;
    // Last start time of each intro, indexed by its id. Zero means not played yet.
    std::vector<uint32_t> introStarts;
    // Ambience.
    const SoundAmbienceRec* ambienceRow = nullptr;
    Sound* ambience = nullptr;
    int32_t ambienceId = 0;
    // -1 until the first pause or unpause, so that either one passes the check for no change.
    int32_t ambiencePaused = -1;
    int32_t ghostAmbience = 0;
    int32_t underwaterAmbience = 0;
    // Glue music.
    Sound* glue = nullptr;
    // Kept even when the music is stopped or disabled, so that a later call with an empty name can
    // start it again.
    char glueName[260] = {};
    // The world tick.
    uint32_t tickAccumulator = 0;
    bool worldRegistered = false;
    bool worldStarted = false;
};

MUSICSTATE s_music;

uint32_t Now() { return EventGetTime(); }

// Day from 05:30 up to 21:00 of the game clock; an unknown time is day.
int32_t DayOrNight() {
    const SOUNDIMPORTS& imports = SoundImports();
    int32_t hour = 0;
    int32_t minute = 0;
    if (imports.gameTime == nullptr || !imports.gameTime(&hour, &minute) || hour < 0 || minute < 0) {
        return 0;
    }
    // The clock is passed as minutes since midnight, so 05:30 is 330 and 21:00 is 1260.
    return SoundIsDaytime(static_cast<uint32_t>(hour * 60 + minute)) ? 0 : 1;
}

// Takes the caller's own pointer by reference: if the sound cannot run, the slot is cleared and
// nobody goes on using it.
void Unpause(Sound*& sound) {
    if (sound != nullptr && !sound->SetPaused(false)) {
        sound = nullptr;
    }
}

// The pointer is dropped at once while the sound fades, so the slot is free for a successor that
// overlaps it.
void StopAndForget(Sound*& sound, float seconds) {
    if (sound != nullptr) {
        sound->Stop(seconds);
        sound = nullptr;
    }
}

// ---------------------------------------------------------------------------
// Zone music
// ---------------------------------------------------------------------------

const ZoneMusicRec* WantedSet() { return g_isGhost == 1 ? s_music.ghostSet : s_music.zoneSet; }

// Leaves nextStart alone on failure, so ZoneMusicIdle tries again on its next call. That also
// covers a set with only a day or a night sound: it stays quiet until the other half begins.
void PlayMusic() {
    if (s_music.track != nullptr) {
        return;
    }
    const ZoneMusicRec* set = WantedSet();
    if (set == nullptr) {
        return;
    }
    // The choice is made at the start of a track. A track already playing when night falls runs to
    // its end.
    SOUNDDEFINITION* def = ISndInterfaceGetSndEntry(set->m_SoundID[g_currentAmbience == 1 ? 1 : 0]);
    if (def == nullptr) {
        return;
    }
    const char* file = def->GetRandomFileName(true, nullptr, -1);
    Sound* sound = Sound::Play2D(SOUNDCATEGORY_0, file, static_cast<int>(SOUNDFLAG_MUSIC | SOUNDFLAG_KEEP), true);
    if (sound == nullptr) {
        return;
    }
    sound->SetReserved(true);
    sound->SetVolume(def->m_volume);
    s_music.playingSet = set;
    // Stored before unpausing because Unpause clears this slot if the sound fails.
    s_music.track = sound;
    Unpause(s_music.track);
}

int ZoneMusicIdle(const void* /*data*/, void* /*param*/) {
    if (s_music.paused || s_music.scriptMusic != nullptr) {
        return 1;
    }
    const uint32_t now = Now();
    // The track has ended by itself. Its set decides the silence that follows, so this must run
    // before playingSet is cleared.
    if (s_music.track != nullptr && !s_music.track->IsPlaying()) {
        if (s_music.playingSet != nullptr) {
            s_music.nextStart = now + static_cast<uint32_t>(SoundMusicSilence(*s_music.playingSet,
                                                                              g_currentAmbience == 1, s_music.rndSeed));
        } else {
            s_music.nextStart = now + 6000;
        }
        Sound::KillSound(s_music.track);
        s_music.playingSet = nullptr;
    }
    // The signed difference keeps working when the clock wraps: with nextStart 0xFFFFFFF0 and now
    // 0x10 it is 32, which counts as due.
    if (s_music.track == nullptr &&
        (s_music.nextStart == kAtOnce || static_cast<int32_t>(now - s_music.nextStart) > 0)) {
        PlayMusic();
    }
    return 1;
}

void ZoneMusicRegisterNewZone(int32_t id) {
    const ZoneMusicRec* rec = id > 0 ? g_zoneMusicDB.GetRecord(id) : nullptr;
    // A row with neither a day nor a night sound counts as no music.
    s_music.zoneSet = rec != nullptr && (rec->m_SoundID[0] != 0 || rec->m_SoundID[1] != 0) ? rec : nullptr;
    // Under script music only the zone is noted; ZoneMusicIdle uses it once the script music has
    // gone.
    if (s_music.scriptMusic != nullptr) {
        return;
    }
    const ZoneMusicRec* wanted = WantedSet();
    // A track from the wanted set plays on across the zone border. Otherwise any silence still
    // running is cancelled and the old track fades over 4 seconds. For a ghost the wanted set is
    // the ghost set, so changing zones does not interrupt it.
    if (s_music.track == nullptr || wanted == nullptr || wanted != s_music.playingSet) {
        s_music.nextStart = kAtOnce;
        if (s_music.track != nullptr) {
            StopAndForget(s_music.track, 4.0f);
            s_music.playingSet = nullptr;
        }
    }
}

void ZoneMusicInitialize() {
    if (EventGetCurrentContext() != nullptr) {
        EventRegister(EVENT_ID_IDLE, ZoneMusicIdle);
        s_music.zoneMusicRegistered = true;
    }
    s_music.nextStart = kAtOnce;
    s_music.ghostSet = nullptr;
    for (int32_t r = 0; r < g_zoneMusicDB.GetNumRecords() && s_music.ghostSet == nullptr; ++r) {
        const ZoneMusicRec* rec = g_zoneMusicDB.GetRecordByIndex(r);
        if (rec != nullptr && rec->m_MusicName != nullptr &&
            std::strcmp(rec->m_MusicName, "GhostMusic (DONOTRENAME)") == 0) {
            s_music.ghostSet = rec;
        }
    }
    if (s_music.ghostSet == nullptr) {
        // Data without the ghost set: ghosts hear no music.
        ConsolePrintf("ZoneMusic has no \"GhostMusic (DONOTRENAME)\" row; ghosts play no music");
    }
}

void ZoneMusicShutdown() {
    if (s_music.zoneMusicRegistered) {
        EventUnregister(EVENT_ID_IDLE, ZoneMusicIdle);
        s_music.zoneMusicRegistered = false;
    }
    s_music.zoneSet = nullptr;
    s_music.playingSet = nullptr;
    Sound::KillSound(s_music.track);
    Sound::KillSound(s_music.scriptMusic);
}

// ---------------------------------------------------------------------------
// Zone intro
// ---------------------------------------------------------------------------

void ZoneIntroInitialize() {
    const int32_t maxId = g_zoneIntroMusicTableDB.GetMaxID();
    // One entry more than the highest id lets an id index the table directly: a highest id of 40
    // gives 41 entries. Refilling with zeros also forgets the replay delays.
    s_music.introStarts.assign(maxId >= 0 ? static_cast<size_t>(maxId) + 1 : 0, 0u);
}

// Returns true while an intro is playing, which tells SndInterfaceRegisterNewZoneIntro to hold the
// zone music back.
bool HandleIntroMusic(int32_t introId) {
    const ZoneIntroMusicTableRec* rec = introId > 0 ? g_zoneIntroMusicTableDB.GetRecord(introId) : nullptr;
    // A zone without an intro does not cut off one that is still playing.
    if (rec == nullptr || rec->m_SoundID == 0 || s_music.paused) {
        return s_music.intro != nullptr && s_music.intro->IsPlaying();
    }
    if (g_isGhost == 1) {
        Sound::KillSound(s_music.intro);
        return false;
    }
    if (s_music.intro != nullptr) {
        // The same intro or one of lower priority leaves the current one playing. Equal or higher
        // priority replaces it.
        if (s_music.intro->IsPlaying() && (introId == s_music.introId || rec->m_Priority < s_music.introPriority)) {
            return true;
        }
        StopAndForget(s_music.intro, 3.0f);
    }
    const uint32_t now = Now();
    const size_t slot = static_cast<size_t>(introId);
    const uint32_t last = slot < s_music.introStarts.size() ? s_music.introStarts[slot] : 0u;
    const uint32_t gap = static_cast<uint32_t>(rec->m_ReplayDelayMinutes > 0 ? rec->m_ReplayDelayMinutes : 0) * 60000u;
    // With a delay of 5 minutes the gap is 300000 ms, so an intro started at 100000 may play again
    // from 400000. A negative delay counts as zero.
    if (last != 0 && static_cast<int32_t>(now - (last + gap)) < 0) {
        return false;
    }
    SOUNDDEFINITION* def = ISndInterfaceGetSndEntry(rec->m_SoundID);
    if (def == nullptr) {
        return false;
    }
    const char* file = def->GetRandomFileName(false, nullptr, -1);
    Sound* sound = Sound::Play2D(SOUNDCATEGORY_0, file, static_cast<int>(SOUNDFLAG_MUSIC | SOUNDFLAG_KEEP), true);
    if (sound == nullptr) {
        return false;
    }
    sound->SetReserved(true);
    s_music.introPriority = rec->m_Priority;
    s_music.introId = introId;
    if (slot < s_music.introStarts.size()) {
        // Zero is reserved for an intro that has not played, so a start at time zero is stored as
        // 1.
        s_music.introStarts[slot] = now != 0 ? now : 1u;
    }
    def->SetFrequencyAndVolume(sound, 1.0f, false);
    s_music.intro = sound;
    Unpause(s_music.intro);
    // Unpause may have cleared the slot, and then the zone music must not wait.
    return s_music.intro != nullptr;
}

// Called from WorldIdle, so zone music can follow up to about a second after the intro ends.
void ZoneIntroIdler() {
    if (s_music.intro != nullptr && !s_music.intro->IsPlaying()) {
        Sound::KillSound(s_music.intro);
        ZoneMusicRegisterNewZone(s_music.introZoneMusicId);
    }
}

void ZoneIntroStop() {
    // While an intro plays zoneSet is empty, so the real zone has to be put back here or nothing
    // would play after unpausing.
    ZoneMusicRegisterNewZone(s_music.introZoneMusicId);
    Sound::KillSound(s_music.intro);
}

// Unlike ZoneIntroStop, this does not bring the zone music back, as the world is being torn down.
void ZoneIntroDestroy() {
    Sound::KillSound(s_music.intro);
    s_music.introZoneMusicId = 0;
}

// ---------------------------------------------------------------------------
// Ambience
// ---------------------------------------------------------------------------

void AmbienceInitialize() {
    s_music.ghostAmbience = 0;
    s_music.underwaterAmbience = 0;
    // Searches from the last row to the first, so among rows with the same name the later one
    // wins. An id not found stays 0 and means silence.
    for (int32_t r = g_soundEntriesDB.GetNumRecords() - 1; r >= 0; --r) {
        const SoundEntriesRec* rec = g_soundEntriesDB.GetRecordByIndex(r);
        if (rec == nullptr || rec->m_Name == nullptr) {
            continue;
        }
        if (s_music.ghostAmbience == 0 && std::strcmp(rec->m_Name, "Ghost (DONOTRENAME)") == 0) {
            s_music.ghostAmbience = rec->m_ID;
        }
        if (s_music.underwaterAmbience == 0 && std::strcmp(rec->m_Name, "Underwater (DONOTRENAME)") == 0) {
            s_music.underwaterAmbience = rec->m_ID;
        }
        if (s_music.ghostAmbience != 0 && s_music.underwaterAmbience != 0) {
            break;
        }
    }
}

void UpdateAmbience(bool immediate) {
    int32_t wanted;
    // Ghost comes before underwater, and underwater before the zone's own ambience.
    if (g_isGhost >= 1) {
        wanted = s_music.ghostAmbience;
    } else if (g_underWater >= 1) {
        wanted = s_music.underwaterAmbience;
    } else {
        wanted = s_music.ambienceRow != nullptr ? (g_currentAmbience == 1 ? s_music.ambienceRow->m_NightSoundID
                                                                          : s_music.ambienceRow->m_DaySoundID)
                                                : 0;
    }
    if (s_music.ambience != nullptr) {
        // Makes repeated calls harmless: the sound that is already right neither restarts nor
        // fades again.
        if (s_music.ambienceId == wanted) {
            return;
        }
        if (immediate) {
            Sound::KillSound(s_music.ambience);
        } else {
            // The old sound fades out over the same 5 seconds in which the new one fades in.
            StopAndForget(s_music.ambience, 5.0f);
        }
        s_music.ambienceId = 0;
    }
    if (wanted == 0 || s_music.ambiencePaused == 1) {
        return;
    }
    Sound* sound = SndInterfacePlayLoopedAmbienceSound(wanted);
    if (sound == nullptr) {
        return;
    }
    sound->SetReserved(true);
    if (immediate) {
        sound->SetVolume(1.0f);
    } else {
        sound->SetVolume(0.0f);
        sound->SetFadeIn(5.0f, 1.0f);
    }
    s_music.ambience = sound;
    s_music.ambienceId = wanted;
}

void AmbienceDestroy() {
    s_music.ambienceRow = nullptr;
    Sound::KillSound(s_music.ambience);
    s_music.ambienceId = 0;
}

// A null value is read as 0.
bool AmbienceVolumeHandler(CVar* /*var*/, const char* /*old*/, const char* value, void* /*arg*/) {
    Sound::SetAmbienceVolume(static_cast<float>(std::atof(value != nullptr ? value : "0")));
    return true;
}

bool EnableAmbienceHandler(CVar* /*var*/, const char* /*old*/, const char* value, void* /*arg*/) {
    SndInterfaceAmbiencePause(std::atoi(value != nullptr ? value : "0") == 0);
    return true;
}

// ---------------------------------------------------------------------------
// The world tick
// ---------------------------------------------------------------------------

int WorldIdle(const void* data, void* /*param*/) {
    const EVENT_DATA_IDLE* idle = static_cast<const EVENT_DATA_IDLE*>(data);
    const float seconds = idle != nullptr && idle->elapsedSec > 0.0f ? idle->elapsedSec : 0.0f;
    // The fraction of a millisecond is cut off, so a frame of 16.7 ms counts as 16.
    s_music.tickAccumulator += static_cast<uint32_t>(seconds * 1000.0f);
    if (s_music.tickAccumulator <= 999) {
        return 1;
    }
    // Only one second is taken off and the rest carries over: three frames of 400 ms make 1200,
    // the work runs once and 200 remain. After a long frame the work runs on successive calls
    // until less than 1000 is left.
    s_music.tickAccumulator -= 1000;
    ZoneIntroIdler();
    const int32_t now = DayOrNight();
    if (now != g_currentAmbience) {
        g_currentAmbience = now;
        UpdateAmbience(false);
    }
    return 1;
}

}  // namespace

// ---------------------------------------------------------------------------
// Interface
// ---------------------------------------------------------------------------

void SndInterfaceWorldInitialize() {
    CVar::Register("EnableGroupSpeech", "voice macros", 0, "1", nullptr, CATEGORY_SOUND, false, nullptr);
    CVar::Register("EnableErrorSpeech", "error speech", 0, "1", nullptr, CATEGORY_SOUND, false, nullptr);
    CVar::Register("SoundListenerAtCharacter", "lock listener at character", 0, "1", nullptr, CATEGORY_SOUND, false,
                   nullptr);
    CVar::Register("AmbienceVolume", "Ambience Volume (0.0 to 1.0)", 0, "0.6", AmbienceVolumeHandler, CATEGORY_SOUND,
                   false, nullptr);
    CVar::Register("EnableAmbience", "Enable Ambience", 0, "1", EnableAmbienceHandler, CATEGORY_SOUND, false, nullptr);
    // The console variables above are registered even when sound is off; everything below needs a
    // working sound system.
    if (SoundSwitchedOff() || !Sound::Initialized()) {
        return;
    }
    // Starting with a full second makes the first WorldIdle do its work straight away.
    s_music.tickAccumulator = 1000;
    ZoneMusicInitialize();
    AmbienceInitialize();
    WaterInitializeAmbiences();
    DoodadSoundInitialize();
    if (EventGetCurrentContext() != nullptr) {
        EventRegister(EVENT_ID_IDLE, WorldIdle);
        s_music.worldRegistered = true;
    }
    ZoneIntroInitialize();
    // Must come before UpdateAmbience, which picks the day or night sound by this value.
    g_currentAmbience = DayOrNight();
    UpdateAmbience(false);
    s_music.worldStarted = true;
}

void SndInterfaceWorldDestroy() {
    if (s_music.worldRegistered) {
        EventUnregister(EVENT_ID_IDLE, WorldIdle);
        s_music.worldRegistered = false;
    }
    // Set only at the end of a full initialization, so a second call or one after a skipped start
    // tears nothing down.
    if (!s_music.worldStarted) {
        return;
    }
    ZoneMusicShutdown();
    WaterShutdownAmbiences();
    AmbienceDestroy();
    DoodadSoundDestroy();
    ZoneIntroDestroy();
    s_music.worldStarted = false;
}

void SndInterfaceWorldIdlePass(float elapsedSec) {
    if (!s_music.worldStarted) {
        return;
    }
    EVENT_DATA_IDLE idle = {elapsedSec, Now()};
    // Without an event context the handler was not registered, so it is driven from here instead.
    // The check keeps a registered one from being run a second time.
    if (!s_music.zoneMusicRegistered) {
        ZoneMusicIdle(&idle, nullptr);
    }
    if (!s_music.worldRegistered) {
        WorldIdle(&idle, nullptr);
    }
    WaterHandler(&idle, nullptr);
    DoodadLoopHandler(&idle, nullptr);
}

void SndInterfaceRegisterNewZoneIntro(int32_t zoneMusicId, int32_t introId) {
    // Saved before the intro is tried, because ZoneIntroIdler needs it when the intro ends.
    s_music.introZoneMusicId = zoneMusicId;
    ZoneMusicRegisterNewZone(HandleIntroMusic(introId) ? 0 : zoneMusicId);
}

void SndInterfaceAmbienceRegisterNewZone(int32_t ambienceId) {
    s_music.ambienceRow = ambienceId > 0 ? g_soundAmbienceDB.GetRecord(ambienceId) : nullptr;
    UpdateAmbience(false);
}

void SndInterfaceSetGhost(bool ghost) {
    const int32_t value = ghost ? 1 : 0;
    if (value == g_isGhost) {
        return;
    }
    g_isGhost = value;
    // Script music plays on through the change. Otherwise the track is cut and the new set waits 3
    // seconds.
    if (s_music.scriptMusic == nullptr) {
        Sound::KillSound(s_music.track);
        s_music.playingSet = nullptr;
        s_music.nextStart = Now() + 3000;
    }
    UpdateAmbience(false);
}

void SndInterfaceZoneMusicPause(bool paused) {
    s_music.paused = paused;
    if (s_music.scriptMusic != nullptr) {
        // Script music is held in place and resumes where it was, whereas a zone track is killed
        // below and a new one starts after unpausing.
        if (!s_music.scriptMusic->SetPaused(paused)) {
            s_music.scriptMusic = nullptr;
        }
        return;
    }
    if (paused) {
        ZoneIntroStop();
        Sound::KillSound(s_music.track);
        s_music.playingSet = nullptr;
    }
}

bool SndInterfaceZoneMusicIsPaused() { return s_music.paused; }

void SndInterfaceAmbiencePause(bool paused) {
    const int32_t state = paused ? 1 : 0;
    if (state == s_music.ambiencePaused) {
        return;
    }
    // Must be set before UpdateAmbience, which starts nothing while this is 1.
    s_music.ambiencePaused = state;
    WaterSetPaused(paused);
    if (paused) {
        Sound::KillSound(s_music.ambience);
        s_music.ambienceId = 0;
    } else {
        // Comes back at full volume without a fade, as does a change of going under or out of
        // water.
        UpdateAmbience(true);
    }
}

bool SndInterfaceAmbienceIsPaused() { return s_music.ambiencePaused == 1; }

int32_t SoundAmbiencePausedState() { return s_music.ambiencePaused; }

void AmbienceUnderwaterChanged() {
    if (s_music.worldStarted) {
        UpdateAmbience(true);
    }
}

// ---------------------------------------------------------------------------
// Glue music and script music
// ---------------------------------------------------------------------------

namespace {
// Expects an empty glue slot: it would overwrite the pointer of a sound still playing.
void StartGlueMusic() {
    Sound* sound =
        Sound::Play2DLooped(SOUNDCATEGORY_0, s_music.glueName, static_cast<int>(SOUNDFLAG_NOMASTER), 0, true);
    if (sound == nullptr) {
        return;
    }
    sound->SetReserved(true);
    sound->SetVolume(0.7f);
    s_music.glue = sound;
    Unpause(s_music.glue);
}
}  // namespace

// A null name, or glue screens that are not active, fades the music and forgets its name. A new
// name replaces the current music, and an empty name restarts the remembered one if nothing plays.
void SndInterfaceSetGlueMusic(const char* file) {
    const SOUNDIMPORTS& imports = SoundImports();
    const bool active = imports.glueScreensActive == nullptr || imports.glueScreensActive();
    if (file == nullptr || !active) {
        StopAndForget(s_music.glue, 3.0f);
        s_music.glueName[0] = '\0';
        return;
    }
    if (file[0] != '\0') {
        if (std::strcmp(file, s_music.glueName) == 0 && s_music.glue != nullptr) {
            return;
        }
        // Remembered before the EnableMusic check, so the name is known even if the music does not
        // start now. Names longer than 259 characters are cut.
        std::snprintf(s_music.glueName, sizeof s_music.glueName, "%s", file);
        StopAndForget(s_music.glue, 3.0f);
        if (SoundCVarOn("EnableMusic")) {
            StartGlueMusic();
        }
        return;
    }
    if (s_music.glue == nullptr && s_music.glueName[0] != '\0') {
        StartGlueMusic();
    }
}

// Keeps the name, so SndInterfaceSetGlueMusic with an empty name can start it again.
void SndInterfaceStopGlueMusic(float seconds) { StopAndForget(s_music.glue, seconds); }

void GlueMusicInitialize() {}

void GlueMusicShutdown() {
    Sound::KillSound(s_music.glue);
    s_music.glueName[0] = '\0';
}

// Script music replaces the zone music; the zone music comes back no
// earlier than 6 seconds after it stops.
void SndInterfacePlayLUAMusic(const char* file) {
    StopAndForget(s_music.scriptMusic, 4.0f);
    s_music.nextStart = Now() + 6000;
    if (file == nullptr || file[0] == '\0') {
        return;
    }
    Sound* sound = Sound::Play2DLooped(SOUNDCATEGORY_0, file, static_cast<int>(SOUNDFLAG_MUSIC), 0, true);
    if (sound == nullptr) {
        return;
    }
    sound->SetVolume(1.0f);
    // The zone track is given up only after the new sound was created, so a file that fails to
    // open leaves it playing.
    if (s_music.track != nullptr) {
        StopAndForget(s_music.track, 4.0f);
        s_music.playingSet = nullptr;
    }
    s_music.scriptMusic = sound;
    // While music is paused the sound stays held, and SndInterfaceZoneMusicPause releases it
    // later.
    if (!s_music.paused) {
        Unpause(s_music.scriptMusic);
    }
}

// These pointers may be null and can be dropped by a later idle call or zone change, so callers
// should ask again instead of keeping one.
Sound* SndInterfaceZoneMusicSound() { return s_music.track; }
Sound* SndInterfaceIntroSound() { return s_music.intro; }
Sound* SndInterfaceAmbienceSound() { return s_music.ambience; }
Sound* SndInterfaceGlueMusicSound() { return s_music.glue; }
Sound* SndInterfaceScriptMusicSound() { return s_music.scriptMusic; }
int32_t SndInterfaceCurrentAmbience() { return g_currentAmbience; }
