/*
 * Keeps every live sound in one doubly linked list and drives it from a timed heartbeat. A play
 * call checks limits and file name, links a new object, takes a player from the recycler and loads
 * the file into it. The group volume setters store a factor and mark the affected sounds dirty,
 * and the next volume pass hands the products to the players. The heartbeat advances fades, sends
 * moved 3D positions and frees finished sounds. Volume passes, stops and heartbeats can delete
 * objects, so a pointer kept across them has to be checked with IsActive first. Until Initialize
 * has run, play calls return null.
 */
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "events/Events.h"
#include "platform/Platform.h"
#include "sound/AudioGraph.h"
#include "sound/Players.h"
#include "sound/Sound.h"
#include "sound/SoundInternal.h"

MIDIPlayer Sound::s_midiPlayer;

using NVeltrax::C3Vector;

namespace {

constexpr uint32_t kHeartbeatMs = 50;
// Indexed by category: the largest number of sounds that may be alive in it at once. Category 0 is
// in effect unlimited; category 1 allows one, so a second Play there returns null until the first
// sound is destroyed.
constexpr int32_t kCategoryLimits[NUM_SOUNDCATEGORIES] = {0x7FFFFFFF, 1, 2, 2, 1, 1, 2, 2, 1, 6, 4};

// The list is linked through m_prev and m_next of the sounds themselves, in order of creation.
// Head and tail are both null when it is empty, and count matches its length.
struct SOUNDSTATE {
    Sound* head = nullptr;
    Sound* tail = nullptr;
    uint32_t count = 0;
    int32_t activeInCategory[NUM_SOUNDCATEGORIES] = {};
    float masterVolume = 1.0f;
    float musicVolume = 0.5f;
    float soundVolume = 1.0f;
    float ambienceVolume = 0.5f;
    // Either 0 or 1, kept apart from soundVolume so that unmuting brings back the volume set
    // before.
    float mutingMultiplier = 1.0f;
    C3Vector listenerPosition;
    C3Vector listenerFacing;
    SOUNDPOSITIONCALLBACK positionCallback = nullptr;
    uint32_t lastHeartbeat = 0;
    bool initialized = false;
    bool heartbeatRegistered = false;
    // Read once in Initialize, so a change made after start-up has no effect until the next one.
    bool useLoaderThread = true;
};

SOUNDSTATE s_sound;

// Stands in when no callback is set; it leaves the position as SetPosition stored it.
bool NullPositionUpdateCallback(uint64_t /*handle*/, C3Vector& /*position*/) { return false; }

uint32_t Now() { return EventGetTime(); }

}  // namespace

// Infinity differs from every finite value by more than the 0.01 threshold, so the first position
// update is sent even for a sound at the listener.
Sound::Sound()
    : m_lastDistance(std::numeric_limits<float>::infinity()),
      m_lastAzimuth(std::numeric_limits<float>::infinity()),
      m_lastPolar(std::numeric_limits<float>::infinity()) {}

// ---------------------------------------------------------------------------
// Creation and destruction
// ---------------------------------------------------------------------------

// Refused (null) when the category is full, when a unique sound's file
// already plays, or when the name is neither a WAV nor an MP3 file.
Sound* Sound::Play(SOUNDCATEGORIES category, const char* file, int options, uint32_t loops, bool paused) {
    // The range check has to come before the category is used as an index into the limit and count
    // arrays.
    if (!s_sound.initialized || category < 0 || category >= NUM_SOUNDCATEGORIES) {
        return nullptr;
    }
    if (s_sound.activeInCategory[category] >= kCategoryLimits[category]) {
        return nullptr;
    }
    if (file == nullptr || !SoundFileNameIsSafe(file)) {
        std::printf("[Sound::Play] The file \"%s\" could not be opened.\n", file != nullptr ? file : "");
        std::fflush(stdout);
        return nullptr;
    }
    // The comparison ignores letter case and covers the whole list, whatever category or flags the
    // other sound has.
    if ((static_cast<uint32_t>(options) & SOUNDFLAG_UNIQUE) != 0) {
        for (Sound* s = s_sound.head; s != nullptr; s = s->m_next) {
            if (strcasecmp(s->m_player->GetSource(), file) == 0) {
                return nullptr;
            }
        }
    }
    // Only the text from the last dot counts, so "a.b.WAV" is a WAV file, while a name without a
    // dot is refused.
    const char* dot = std::strrchr(file, '.');
    Player::PlayerType type;
    if (dot != nullptr && strcasecmp(dot, ".wav") == 0) {
        type = Player::PLAYER_WAV;
    } else if (dot != nullptr && strcasecmp(dot, ".mp3") == 0) {
        type = Player::PLAYER_MP3;
    } else {
        std::printf("[Sound::Play] The file \"%s\" could not be opened.\n", file);
        std::fflush(stdout);
        return nullptr;
    }
    Sound* sound = new Sound();
    // Linked before loading, so that a failed load can go through Destroy, which expects a linked
    // sound with a player.
    sound->m_prev = s_sound.tail;
    (s_sound.tail != nullptr ? s_sound.tail->m_next : s_sound.head) = sound;
    s_sound.tail = sound;
    ++s_sound.count;
    sound->m_player = Recycler::New(type);
    bool ok;
    if (type == Player::PLAYER_WAV) {
        WAVPlayer* wav = static_cast<WAVPlayer*>(sound->m_player);
        wav->SetLoopCount(loops);
        ok = wav->SetWAVSource(file);
    } else {
        ok = static_cast<MP3Player*>(sound->m_player)->SetMP3Source(file);
    }
    // The category is still unset here, so Destroy leaves the category count alone; it was not
    // raised yet either.
    if (!ok) {
        Destroy(sound);
        return nullptr;
    }
    // From here on the sound counts against its limit, and Destroy takes it off again through
    // m_category.
    sound->m_category = category;
    ++s_sound.activeInCategory[category];
    // A loop count of 0 means endless: the infinite flag keeps the reaper away. The dirty flag
    // makes the volume pass below send the first volume.
    sound->m_flags = static_cast<uint32_t>(options) | SOUNDFLAG_DIRTY | (loops == 0 ? SOUNDFLAG_INFINITE : 0u);
    // Done before Start, so the first audible samples already have the right volume. The pass
    // covers all sounds and may also delete others whose stopping fade has ended.
    UpdateAllVolumes(Now());
    if (!paused) {
        sound->m_player->Start();
    }
    return sound;
}

Sound* Sound::Play2D(SOUNDCATEGORIES category, const char* file, int options, bool paused) {
    return Play(category, file, options, 1, paused);
}

Sound* Sound::Play3D(SOUNDCATEGORIES category, const char* file, int options, bool paused) {
    return Play(category, file, static_cast<int>(static_cast<uint32_t>(options) | SOUNDFLAG_3D), 1, paused);
}

Sound* Sound::Play2DLooped(SOUNDCATEGORIES category, const char* file, int options, uint32_t loops, bool paused) {
    return Play(category, file, options, loops, paused);
}

Sound* Sound::Play3DLooped(SOUNDCATEGORIES category, const char* file, int options, uint32_t loops, bool paused) {
    return Play(category, file, static_cast<int>(static_cast<uint32_t>(options) | SOUNDFLAG_3D), loops, paused);
}

// Uncounts, unlinks and frees a sound; its player goes back to the recycler.
void Sound::Destroy(Sound* sound) {
    // A category of -1 marks a sound that was never counted, as after a failed load.
    if (sound->m_category != -1) {
        --s_sound.activeInCategory[sound->m_category];
    }
    (sound->m_prev != nullptr ? sound->m_prev->m_next : s_sound.head) = sound->m_next;
    (sound->m_next != nullptr ? sound->m_next->m_prev : s_sound.tail) = sound->m_prev;
    --s_sound.count;
    Recycler::Delete(sound->m_player);
    delete sound;
}

// Takes the pointer by reference and clears it, so the caller is not left with a dangling one. The
// sound must still be alive; null is accepted.
void Sound::KillSound(Sound*& sound) {
    if (sound != nullptr) {
        Destroy(sound);
        sound = nullptr;
    }
}

// Fades out over `seconds` (destroyed when the fade ends), or ends at once.
void Sound::Stop(float seconds) {
    // With 0.01 seconds or less the sound is deleted before the call returns, so the caller must
    // not use it afterwards.
    if (seconds > 0.01f) {
        // With these flags gone the reaper may also free the sound if its player runs out before
        // the fade does.
        m_flags &= ~(SOUNDFLAG_INFINITE | SOUNDFLAG_KEEP);
        m_flags |= SOUNDFLAG_FADING | SOUNDFLAG_STOPAFTERFADE;
        m_fadeStart = Now();
        m_fadeDuration = 1000.0f * seconds;
        // Starting from the current volume avoids a jump when an earlier fade is still under way:
        // stopped at 0.3, it falls from 0.3.
        m_fadeStartVolume = m_volume;
        m_fadeTargetVolume = 0.0f;
        return;
    }
    Destroy(this);
}

// Compares addresses without reading through the pointer, so it may be asked about a deleted
// sound. An address since reused by a newer sound counts as active too.
bool Sound::IsActive(const Sound* sound) {
    for (Sound* s = s_sound.head; s != nullptr; s = s->m_next) {
        if (s == sound) {
            return true;
        }
    }
    return false;
}

// ---------------------------------------------------------------------------
// One sound
// ---------------------------------------------------------------------------

void Sound::SetVolume(float volume) {
    m_volume = SoundUnitVolume(volume);
    // While a fade runs, the fade overwrites this volume at the next update.
    m_flags |= SOUNDFLAG_DIRTY;
    UpdateAllVolumes(Now());
}

// The volume is not sent here, but at the next volume update. A duration of 0 jumps to the target
// at that update.
void Sound::SetFadeIn(float seconds, float target) {
    m_flags |= SOUNDFLAG_FADING;
    m_fadeStart = Now();
    m_fadeDuration = 1000.0f * seconds;
    m_fadeStartVolume = 0.0f;
    m_fadeTargetVolume = SoundUnitVolume(target);
}

// Brings volume and position up to date first; a sound whose stopping fade
// has ended dies there, and nothing of it is touched after that.
bool Sound::SetPaused(bool paused) {
    const float master = s_sound.masterVolume;
    // The three factors must be formed as in UpdateAllVolumes, or the volume would jump when a
    // sound is paused or resumed. False means that the sound is gone and the caller has to drop
    // its pointer.
    if (!UpdateSingleVolume(master * s_sound.musicVolume, s_sound.mutingMultiplier * (master * s_sound.soundVolume),
                            master * s_sound.ambienceVolume, Now())) {
        return false;
    }
    if ((m_flags & SOUNDFLAG_3D) != 0) {
        UpdateSinglePosition();
    }
    if (paused) {
        m_player->Stop();
    } else {
        m_player->Start();
    }
    return true;
}

void Sound::SetFrequency(int hertz) {
    if (m_player->Identify() == Player::PLAYER_WAV) {
        // Negative values become 0 instead of wrapping to a huge unsigned rate.
        static_cast<WAVPlayer*>(m_player)->SetFrequency(hertz > 0 ? static_cast<uint32_t>(hertz) : 0u);
        return;
    }
    std::printf("[Sound::SetFrequency] Don't know how to set frequency of \"%s\", which is player type %d\n",
                m_player->GetSource(), static_cast<int>(m_player->Identify()));
}

// Only stores the position; the player gets it at the next position update, where the callback may
// replace it first.
void Sound::SetPosition(const C3Vector& position, const C3Vector* /*velocity*/) {
    if ((m_flags & SOUNDFLAG_3D) == 0) {
        std::printf("[Sound::SetPosition] Tried to set position of \"%s\", which is not a 3D sound.\n",
                    m_player->GetSource());
        return;
    }
    m_position = position;
}

void Sound::Set3DUpdateHandle(uint64_t handle) {
    if ((m_flags & SOUNDFLAG_3D) == 0) {
        std::printf("[Sound::Set3DUpdateHandle] Tried to set update handle of \"%s\", which is not a 3D sound.\n",
                    m_player->GetSource());
        return;
    }
    m_updateHandle = handle;
}

// The minimum is a floor for the distance sent to the player, applied in UpdateSinglePosition. The
// maximum is ignored.
void Sound::SetDistances(float minimum, float /*maximum*/) {
    if (minimum != m_minDistance) {
        m_minDistance = minimum;
        m_flags |= SOUNDFLAG_DIRTY;
    }
}

bool Sound::IsPlaying() const { return m_player->IsPlaying(); }

const char* Sound::GetFileName() const { return m_player->GetSource(); }

// The factor of the sound's group; with NOMASTER the master is divided out
// again (a master of 0 leaves the factor as it is).
float Sound::GroupFactor(float music, float sfx, float ambience) const {
    float f;
    // The music flag is tested first, so a sound with both flags follows the music volume.
    if ((m_flags & SOUNDFLAG_MUSIC) != 0) {
        f = music;
    } else if ((m_flags & SOUNDFLAG_AMBIENCE) != 0) {
        f = ambience;
    } else {
        f = sfx;
    }
    // With a master of 0.5 and a sound volume of 0.8 the factor arrives as 0.4, and dividing gives
    // 0.8 again. Muting stays in the factor.
    if ((m_flags & SOUNDFLAG_NOMASTER) != 0 && s_sound.masterVolume != 0.0f) {
        f /= s_sound.masterVolume;
    }
    return f;
}

// Works out and sends one sound's volume. m_volume holds the sound's own level without the group
// factor, so a group change never alters it. Returns false when the sound was deleted, after which
// the caller may not touch it.
bool Sound::UpdateSingleVolume(float music, float sfx, float ambience, uint32_t now) {
    const float group = GroupFactor(music, sfx, ambience);
    if ((m_flags & SOUNDFLAG_FADING) != 0) {
        // The unsigned difference stays right when the millisecond clock wraps. A fade from 1.0 to
        // 0 over 2000 ms that began 500 ms ago has t = 0.25 and a volume of 0.75. A duration of 0
        // counts as finished.
        const float t = m_fadeDuration > 0.0f ? static_cast<float>(now - m_fadeStart) / m_fadeDuration : 1.0f;
        if (t < 1.0f) {
            m_volume = t * m_fadeTargetVolume + (1.0f - t) * m_fadeStartVolume;
            m_player->SetVolume(m_volume * group);
        } else if ((m_flags & SOUNDFLAG_STOPAFTERFADE) != 0) {
            Destroy(this);
            return false;
        } else {
            // The final volume is sent just below with the current group factor, so a pending
            // dirty mark is settled as well.
            m_flags &= ~(SOUNDFLAG_FADING | SOUNDFLAG_DIRTY);
            m_volume = m_fadeTargetVolume;
            m_player->SetVolume(m_volume * group);
            // A sound faded to silence is stopped but not deleted here; the reaper decides later,
            // and leaves it if it is infinite or kept.
            if (m_fadeTargetVolume == 0.0f) {
                m_player->Stop();
            }
        }
    } else if ((m_flags & SOUNDFLAG_DIRTY) != 0) {
        m_player->SetVolume(m_volume * group);
        m_flags &= ~SOUNDFLAG_DIRTY;
    }
    return true;
}

// Hands distance, azimuth (relative to the listener's facing) and polar
// angle to the player when one of them moved by more than 0.01.
void Sound::UpdateSinglePosition() {
    (s_sound.positionCallback != nullptr ? s_sound.positionCallback : NullPositionUpdateCallback)(m_updateHandle,
                                                                                                  m_position);
    const C3Vector rel(m_position.x - s_sound.listenerPosition.x, m_position.y - s_sound.listenerPosition.y,
                       m_position.z - s_sound.listenerPosition.z);
    const C3Vector& facing = s_sound.listenerFacing;
    const float facingLength = std::sqrt(facing.x * facing.x + facing.y * facing.y + facing.z * facing.z);
    // Only the horizontal direction of the facing is used; looking up or down does not turn the
    // sound field. A facing shorter than 0.01 has no usable direction and counts as yaw 0.
    const float yaw = facingLength >= 0.01f ? std::atan2(facing.y, facing.x) : 0.0f;
    float d = std::sqrt(rel.x * rel.x + rel.y * rel.y + rel.z * rel.z);
    float azimuth = 0.0f;
    float polar = 0.0f;
    // Closer than 0.01 there is no meaningful direction, and the division by d below could be by
    // zero.
    if (d >= 0.01f) {
        azimuth = std::atan2(rel.y, rel.x);
        float q = rel.z / d;
        // Rounding can push the quotient just past 1 or -1, where acos gives NaN. The polar angle
        // is 0 straight above the listener and pi/2 at the same height.
        q = q < -1.0f ? -1.0f : (q > 1.0f ? 1.0f : q);
        polar = std::acos(q);
    } else {
        d = 0.0f;
    }
    // A listener facing +y has yaw pi/2, so a source along +y ends up at azimuth 0.
    azimuth -= yaw;
    d = d > m_minDistance ? d : m_minDistance;
    if (std::fabs(d - m_lastDistance) > 0.01f || std::fabs(azimuth - m_lastAzimuth) > 0.01f ||
        std::fabs(polar - m_lastPolar) > 0.01f) {
        m_player->Set3DPositionSpherical(d, azimuth, polar);
        // The last values change only when something was sent. Slow movement therefore adds up
        // against the last sent position until it passes the threshold, instead of being lost in
        // small steps.
        m_lastDistance = d;
        m_lastAzimuth = azimuth;
        m_lastPolar = polar;
    }
}

// ---------------------------------------------------------------------------
// Volume factors
// ---------------------------------------------------------------------------

void Sound::UpdateAllVolumes(uint32_t now) {
    // The master goes into all three factors, the muting into the effects factor only. With master
    // 0.5 and sound volume 0.8 the latter is 0.4, or 0 when muted.
    const float master = s_sound.masterVolume;
    const float music = master * s_sound.musicVolume;
    const float sfx = s_sound.mutingMultiplier * (master * s_sound.soundVolume);
    const float ambience = master * s_sound.ambienceVolume;
    for (Sound* s = s_sound.head; s != nullptr;) {
        // Read beforehand, because the update may delete the sound.
        Sound* next = s->m_next;
        s->UpdateSingleVolume(music, sfx, ambience, now);
        s = next;
    }
}

// Marks the sounds whose match with the mask equals `want`. A mask of 0 with false marks every
// sound. Nothing is sent until the next volume pass, so several changes in a row cost one update.
void Sound::UpdateVolumesOnFlaggedSounds(uint32_t mask, bool want) {
    for (Sound* s = s_sound.head; s != nullptr; s = s->m_next) {
        if (((s->m_flags & mask) != 0) == want || (mask == 0 && !want)) {
            s->m_flags |= SOUNDFLAG_DIRTY;
        }
    }
}

void Sound::SetMasterVolume(float v) {
    v = SoundFiniteVolume(v);
    if (v != s_sound.masterVolume) {
        s_sound.masterVolume = v;
        UpdateVolumesOnFlaggedSounds(0, false);
    }
}

void Sound::SetMusicVolume(float v) {
    v = SoundFiniteVolume(v);
    if (v != s_sound.musicVolume) {
        s_sound.musicVolume = v;
        UpdateVolumesOnFlaggedSounds(SOUNDFLAG_MUSIC, true);
    }
}

void Sound::SetSoundVolume(float v) {
    v = SoundFiniteVolume(v);
    if (v != s_sound.soundVolume) {
        s_sound.soundVolume = v;
        // Marks everything that is not music. Ambience sounds are among them and merely get their
        // unchanged volume again.
        UpdateVolumesOnFlaggedSounds(SOUNDFLAG_MUSIC, false);
    }
}

void Sound::SetAmbienceVolume(float v) {
    v = SoundUnitVolume(v);
    if (v != s_sound.ambienceVolume) {
        s_sound.ambienceVolume = v;
        UpdateVolumesOnFlaggedSounds(SOUNDFLAG_AMBIENCE, true);
    }
}

void Sound::MuteSFX(bool mute) {
    const float m = mute ? 0.0f : 1.0f;
    if (m != s_sound.mutingMultiplier) {
        s_sound.mutingMultiplier = m;
        UpdateVolumesOnFlaggedSounds(SOUNDFLAG_MUSIC, false);
    }
}

void Sound::SetSpeakerMode(int mode) { GlobalAUGraph::SetSpeakerMode(mode); }

float Sound::MasterVolume() { return s_sound.masterVolume; }
float Sound::MusicVolume() { return s_sound.musicVolume; }
// Reads 0 while effects are muted, unlike the stored setting.
float Sound::SoundVolume() { return s_sound.soundVolume * s_sound.mutingMultiplier; }
float Sound::AmbienceVolume() { return s_sound.ambienceVolume; }

// ---------------------------------------------------------------------------
// Listener
// ---------------------------------------------------------------------------

void Sound::SetListenerAttributes(const C3Vector& position, const C3Vector* /*velocity*/, const C3Vector& facing,
                                  const C3Vector& /*up*/) {
    // Takes effect at the next position update, which measures all 3D sounds against these two
    // values.
    s_sound.listenerPosition = position;
    s_sound.listenerFacing = facing;
}

void Sound::GetListenerPosition(C3Vector& out) { out = s_sound.listenerPosition; }

void Sound::SetPositionUpdateCallback(SOUNDPOSITIONCALLBACK callback) { s_sound.positionCallback = callback; }

// ---------------------------------------------------------------------------
// Life cycle
// ---------------------------------------------------------------------------

// Creates the streaming cache, the audio graph and the loader thread, and
// runs the heartbeat on the idle event.
int Sound::Initialize() {
    if (s_sound.initialized) {
        return 0;
    }
    g_streamingCache = new StreamingCache();
    GlobalAUGraph::Initialize();
    if (s_sound.useLoaderThread) {
        LoaderThread::Initialize();
    }
    SoundMovieAudioInitialize();
    // Without an event context no heartbeat is registered, and fades, positions and reaping do not
    // run by themselves.
    if (EventGetCurrentContext() != nullptr) {
        EventRegister(EVENT_ID_IDLE, Heartbeat);
        s_sound.heartbeatRegistered = true;
    }
    // No run yet: the first idle event after start-up already runs it.
    s_sound.lastHeartbeat = 0;
    s_sound.initialized = true;
    return 0;
}

// Destroys every sound, then stops the loader thread, the graph and the cache.
void Sound::Shutdown() {
    // Destroy moves the head on, so this ends with an empty list. It has to come before the
    // recycler is cleared, since each sound gives its player back there.
    while (s_sound.head != nullptr) {
        Destroy(s_sound.head);
    }
    if (s_sound.heartbeatRegistered) {
        EventUnregister(EVENT_ID_IDLE, Heartbeat);
        s_sound.heartbeatRegistered = false;
    }
    if (!s_sound.initialized) {
        return;
    }
    SoundMovieAudioShutdown();
    Recycler::Clear();
    LoaderThread::CleanUp();
    GlobalAUGraph::Destroy();
    // Deleted last, after the players, the loader thread and the graph have been shut down.
    delete g_streamingCache;
    g_streamingCache = nullptr;
    s_sound.initialized = false;
}

bool Sound::Initialized() { return s_sound.initialized; }

// At most every 50 ms: volumes and fades, 3D positions, then the reaping
// of finished sounds.
int Sound::Heartbeat(const void* /*data*/, void* /*param*/) {
    const uint32_t now = Now();
    // After a run at 1000 ms, a call at 1050 is skipped and one at 1051 runs. The unsigned
    // difference also holds across a clock wrap.
    if (now - s_sound.lastHeartbeat <= kHeartbeatMs) {
        return 1;
    }
    s_sound.lastHeartbeat = now;
    // Fades go first, so sounds that end here get no position update any more.
    UpdateAllVolumes(now);
    UpdatePositions();
    ReapSounds();
    return 1;
}

void Sound::UpdatePositions() {
    // The next link is read after the position callback has run, so a callback must not destroy
    // the sound it is asked about.
    for (Sound* s = s_sound.head; s != nullptr; s = s->m_next) {
        if ((s->m_flags & SOUNDFLAG_3D) != 0) {
            s->UpdateSinglePosition();
        }
    }
}

void Sound::ReapSounds() {
    for (Sound* s = s_sound.head; s != nullptr;) {
        Sound* next = s->m_next;
        // Infinite and kept sounds stay until they are stopped or killed, even when their player
        // is silent.
        if ((s->m_flags & (SOUNDFLAG_INFINITE | SOUNDFLAG_KEEP)) == 0 && !s->m_player->IsPlaying()) {
            Destroy(s);
        }
        s = next;
    }
}

// Null when no sound is alive.
Sound* Sound::Newest() { return s_sound.tail; }

uint32_t Sound::ActiveCount() { return s_sound.count; }

// An index outside the table gives 0 instead of reading past the array.
int32_t Sound::ActiveInCategory(int32_t category) {
    return category >= 0 && category < NUM_SOUNDCATEGORIES ? s_sound.activeInCategory[category] : 0;
}

void SoundUseLoaderThread(bool use) { s_sound.useLoaderThread = use; }

void SoundRunLoaderPass() { LoaderThread::RunPass(); }

void SoundUseOutputDevice(bool use) { GlobalAUGraph::SetUseDevice(use); }

void SoundPrepareOutput() {
    // The platform's audio is left alone when no device is used or sound is switched off on the
    // command line.
    if (GlobalAUGraph::UsesDevice() && CmdLineGetBool(CMD_NO_SOUND) == 0) {
        PlatformAudioPrepare();
    }
}

void SoundRenderOutput(float* out, uint32_t frames) { GlobalAUGraph::Render(out, frames); }

uint32_t SoundOutputChannels() { return GlobalAUGraph::Channels(); }

void SoundDumpMixer() { GlobalAUGraph::GetMixer().Dump(1); }
