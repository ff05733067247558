/*
 * Runs two sets of looping 3D sounds from idle handlers, with all state in s_loops. For water,
 * HandleWaterAmbiences queries the liquid around the player, passes the hits to RegisterSubType,
 * and then has UpdateSound move or start one sound per liquid kind, or Silence fade it out. For
 * shared loops, callers register emitter positions under a sound id and hold a handle, while
 * DoodadLoopHandler plays one sound per id at the emitter nearest the listener. Pausing, diving
 * and shutdown drop water sounds directly, outside the idle pass.
 */
#include <cmath>

#include "db/ClientDB.h"
#include "events/Events.h"
#include "sound/SoundInternal.h"

using NVeltrax::C3Vector;

namespace {

constexpr uint32_t kLiquids = 4;
constexpr uint32_t kSubKinds = 3;
constexpr float kQueryRadius = 9.0f;
// Reports closer than the square root of this, about 5.89, count as near. The same root is the
// height given to a near sound.
constexpr float kHalfDiagonalSquared = 34.722222f;
// Distance a water sound may travel per UpdateSound call, so the glide speed depends on how often
// the handler runs. An offset 1.0 away is reached in about six calls.
constexpr float kGlideStep = 0.16666667f;
// Must stay the square of kGlideStep, since UpdateSound compares it with a squared distance.
constexpr float kGlideStepSquared = 0.027777778f;
constexpr uint32_t kMaxLiquidsSounding = 2;
constexpr float kWaterFade = 5.0f;

constexpr uint32_t kLoops = 32;
constexpr uint32_t kEmitters = 256;
constexpr uint32_t kMaxAudibleLoops = 4;
constexpr float kLoopFade = 3.0f;

constexpr uint32_t WATERFLAG_FULL_VOLUME = 0x1;
constexpr uint32_t WATERFLAG_SEEN_UNDERWATER = 0x2;

float LengthSquared(const C3Vector& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }

bool Same(const C3Vector& a, const C3Vector& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// One liquid kind and the single sound it may have. Both offsets are relative to the player, so a
// sound whose offset is at rest still travels with the player. soundOffset trails reportedOffset.
struct LIQUIDINFO {
    Sound* sound = nullptr;
    uint32_t subTypes[kSubKinds] = {};
    // A null record keeps that sub-kind silent; UpdateSound still moves its offset.
    const SoundEntriesRec* records[kSubKinds] = {};
    C3Vector soundOffset[kSubKinds];
    C3Vector reportedOffset[kSubKinds];
    bool nearFlag[kSubKinds] = {};
    // Meaningful only while sound is set. HandleWaterAmbiences compares it with the wanted
    // sub-kind to decide on a change of sound.
    uint32_t playingSubType = 0;

    void RegisterSubType(uint32_t sub, const C3Vector& reported);
    void UpdateSound(uint32_t sub, const C3Vector& player, bool paused, bool fullVolume);
    void Silence();
};

// One sound id shared by up to 256 emitters. A single sound serves them all and jumps to whichever
// active emitter is nearest.
struct LOOPEDDOODADDESC {
    C3Vector positions[kEmitters];
    bool active[kEmitters] = {};
    bool moved[kEmitters] = {};
    // Zero marks a free slot and a positive id one in use. A negated id marks a sound that failed
    // to start: Update skips it and new registrations for that id are refused until the slot is
    // freed.
    int32_t soundId = 0;
    Sound* sound = nullptr;
    // Emitter the sound was last put at. Setting it to -1 forces the next Update to reposition a
    // playing sound.
    int32_t placed = -1;

    bool Update(const C3Vector& listener);
    int32_t GetClosestIndex(const C3Vector& listener) const;
    int32_t FindPreemptSound(const C3Vector& position, const C3Vector& listener) const;
};

struct LOOPSTATE {
    LIQUIDINFO liquids[kLiquids];
    // -1 until WaterSetPaused is first called, which counts as not paused.
    int32_t waterPaused = -1;
    uint32_t waterFlags = 0;
    bool waterRegistered = false;
    LOOPEDDOODADDESC loops[kLoops];
    bool loopsRegistered = false;
};

LOOPSTATE s_loops;

// A near report is placed straight above the player; the sound offset
// follows the report only when this and the previous report were near.
void LIQUIDINFO::RegisterSubType(uint32_t sub, const C3Vector& reported) {
    // For example, a report of (3, 4, 0) has squared length 25, below 34.72, and becomes (0, 0,
    // 5.89). A report of (5, 5, 0) gives 50 and is kept as it is.
    if (sub >= kSubKinds) {
        return;
    }
    ++subTypes[sub];
    const bool isNear = LengthSquared(reported) < kHalfDiagonalSquared;
    const C3Vector offset = isNear ? C3Vector(0.0f, 0.0f, std::sqrt(kHalfDiagonalSquared)) : reported;
    // With a sound playing and the target unchanged there is nothing to move, but nearFlag must
    // still be updated because the next report tests it.
    if (sound != nullptr && Same(offset, reportedOffset[sub])) {
        nearFlag[sub] = isNear;
        return;
    }
    reportedOffset[sub] = offset;
    // Two near reports in a row put the sound straight at its place. In the other cases
    // soundOffset stays behind and UpdateSound closes the gap step by step.
    if (isNear && nearFlag[sub]) {
        soundOffset[sub] = offset;
    }
    nearFlag[sub] = isNear;
}

// Glides the sound toward the last report and starts it (fading in unless
// the water just came back from a dive).
void LIQUIDINFO::UpdateSound(uint32_t sub, const C3Vector& player, bool paused, bool fullVolume) {
    if (sub >= kSubKinds) {
        return;
    }
    C3Vector& at = soundOffset[sub];
    const C3Vector d(reportedOffset[sub].x - at.x, reportedOffset[sub].y - at.y, reportedOffset[sub].z - at.z);
    const float d2 = LengthSquared(d);
    // Beyond one step the offset moves a fixed distance along d. Within one step it lands exactly
    // on the target, which stops it from swinging around it and avoids dividing by a zero length.
    if (d2 > kGlideStepSquared) {
        const float len = std::sqrt(d2);
        const float step = len < kGlideStep ? len : kGlideStep;
        at = C3Vector(at.x + d.x / len * step, at.y + d.y / len * step, at.z + d.z / len * step);
    } else {
        at = reportedOffset[sub];
    }
    const C3Vector world(player.x + at.x, player.y + at.y, player.z + at.z);
    if (sound != nullptr) {
        sound->SetPosition(world, nullptr);
        return;
    }
    // Tested after the glide, so the offset keeps following the reports while no sound may start.
    if (paused || records[sub] == nullptr) {
        return;
    }
    SOUNDDEFINITION* def = ISndInterfaceGetSndEntry(records[sub]->m_ID);
    if (def == nullptr) {
        return;
    }
    const char* file = def->GetRandomFileName(false, nullptr, -1);
    Sound* s = Sound::Play3DLooped(SOUNDCATEGORY_0, file, static_cast<int>(SOUNDFLAG_AMBIENCE), 0, true);
    if (s == nullptr) {
        return;
    }
    def->SetFrequencyAndVolume(s, 1.0f, false);
    def->Set3DParams(s, world);
    // Volume goes to zero before the sound is unpaused, so the fade does not begin with a burst at
    // full level.
    if (!fullVolume) {
        s->SetVolume(0.0f);
    }
    // The pointer is stored only once the sound runs. After a failure sound stays null and a later
    // pass tries again.
    if (!s->SetPaused(false)) {
        return;
    }
    if (!fullVolume) {
        s->SetFadeIn(kWaterFade, 1.0f);
    }
    def->SetReverbProperties(s);
    sound = s;
    playingSubType = sub;
}

void LIQUIDINFO::Silence() {
    if (sound == nullptr) {
        return;
    }
    // A playing sound fades out by itself after the pointer is dropped, so a replacement can start
    // in the same pass and overlap it.
    if (sound->IsPlaying()) {
        sound->Stop(kWaterFade);
        sound = nullptr;
    } else {
        Sound::KillSound(sound);
    }
}

void FreeLiquidSounds() {
    for (LIQUIDINFO& liquid : s_loops.liquids) {
        Sound::KillSound(liquid.sound);
    }
}

// The nearest water of each liquid kind, at most two kinds at once.
void HandleWaterAmbiences() {
    // Returning here leaves existing sounds untouched. That is why ToggleCallback and
    // WaterAmbiencesUnderwaterChanged free them themselves.
    if (!SoundCVarOn("MapWaterSounds") || g_underWater >= 1) {
        return;
    }
    const SOUNDIMPORTS& imports = SoundImports();
    C3Vector player;
    int32_t race = 0;
    int32_t sex = 0;
    if (imports.activePlayer == nullptr || !imports.activePlayer(&player, &race, &sex) ||
        imports.queryLiquidSounds == nullptr) {
        return;
    }
    bool flags[12] = {};
    C3Vector offsets[12];
    if (!imports.queryLiquidSounds(kQueryRadius, flags, offsets)) {
        return;
    }
    // The counts describe one query only. Without this reset a liquid the player has left would
    // keep sounding.
    for (LIQUIDINFO& liquid : s_loops.liquids) {
        for (uint32_t& count : liquid.subTypes) {
            count = 0;
        }
    }
    const bool inside = imports.playerInsideBuilding != nullptr && imports.playerInsideBuilding();
    for (uint32_t r = 0; r < 12; ++r) {
        // The low two bits of the index are the liquid kind and the next two the sub-kind, so r =
        // 9 means kind 1, sub-kind 2. Kind 1 is ignored inside buildings.
        const uint32_t kind = r & 3u;
        if (!flags[r] || (kind == 1 && inside)) {
            continue;
        }
        s_loops.liquids[kind].RegisterSubType((r >> 2) & 3u, offsets[r]);
    }
    const bool paused = s_loops.waterPaused >= 1;
    const bool fullVolume = (s_loops.waterFlags & WATERFLAG_FULL_VOLUME) != 0;
    uint32_t sounding = 0;
    for (LIQUIDINFO& liquid : s_loops.liquids) {
        // Liquids are served in index order, so the lower kinds win the two places and the rest
        // fade out. A liquid takes a place when it has a hit, even if its sound could not start.
        if (sounding >= kMaxLiquidsSounding) {
            liquid.Silence();
            continue;
        }
        int32_t wanted = -1;
        // Picks the lowest sub-kind that was hit, whatever its distance.
        for (uint32_t sub = 0; sub < kSubKinds && wanted < 0; ++sub) {
            if (liquid.subTypes[sub] > 0) {
                wanted = static_cast<int32_t>(sub);
            }
        }
        if (wanted < 0) {
            liquid.Silence();
            continue;
        }
        if (liquid.sound != nullptr && liquid.playingSubType != static_cast<uint32_t>(wanted)) {
            liquid.Silence();
        }
        liquid.UpdateSound(static_cast<uint32_t>(wanted), player, paused, fullVolume);
        ++sounding;
    }
    // Full volume applies to one completed pass. If the function returned early the flag is still
    // set and waits for the next pass that gets here.
    s_loops.waterFlags &= ~WATERFLAG_FULL_VOLUME;
}

bool ToggleCallback(CVar* /*var*/, const char* /*old*/, const char* value, void* /*arg*/) {
    if (value != nullptr && std::atoi(value) == 0) {
        FreeLiquidSounds();
    }
    return true;
}

// ---------------------------------------------------------------------------
// Shared loops
// ---------------------------------------------------------------------------

bool ValidHandle(int32_t handle, uint32_t* loop, uint32_t* emitter) {
    // Handles hold the loop index plus one in the upper bits and the emitter in the lower 16, so
    // loop 2, emitter 5 is 196613. Only ranges are checked, not whether the emitter is registered,
    // so a handle must be dropped after unregistering: its slot can be handed out again.
    if (handle <= 0) {
        return false;
    }
    const int32_t l = (handle >> 16) - 1;
    const int32_t e = handle & 0xFFFF;
    if (l < 0 || l >= static_cast<int32_t>(kLoops) || e >= static_cast<int32_t>(kEmitters)) {
        return false;
    }
    *loop = static_cast<uint32_t>(l);
    *emitter = static_cast<uint32_t>(e);
    return true;
}

float DistanceSquared(const C3Vector& a, const C3Vector& b) {
    return LengthSquared(C3Vector(a.x - b.x, a.y - b.y, a.z - b.z));
}

// Returns -1 when no emitter is active. On equal distances the lower index wins.
int32_t LOOPEDDOODADDESC::GetClosestIndex(const C3Vector& listener) const {
    int32_t best = -1;
    float bestD = 0.0f;
    for (uint32_t i = 0; i < kEmitters; ++i) {
        if (!active[i]) {
            continue;
        }
        const float d = DistanceSquared(positions[i], listener);
        if (best < 0 || d < bestD) {
            best = static_cast<int32_t>(i);
            bestD = d;
        }
    }
    return best;
}

// Returns the first active emitter farther from the listener than the new position, not the
// farthest one, or -1 if none is farther.
int32_t LOOPEDDOODADDESC::FindPreemptSound(const C3Vector& position, const C3Vector& listener) const {
    const float mine = DistanceSquared(position, listener);
    for (uint32_t i = 0; i < kEmitters; ++i) {
        if (active[i] && DistanceSquared(positions[i], listener) > mine) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

// Starts or moves the loop's sound and tells whether it takes one of the audible places. A loop
// that is out of range keeps its sound but returns false, so it does not use up a place.
bool LOOPEDDOODADDESC::Update(const C3Vector& listener) {
    if (soundId <= 0) {
        return false;
    }
    const int32_t nearest = GetClosestIndex(listener);
    if (nearest < 0) {
        return false;
    }
    if (sound != nullptr) {
        // The sound is touched only if its emitter moved or another became the nearest.
        if (moved[nearest] || nearest != placed) {
            sound->SetPosition(positions[nearest], nullptr);
            moved[nearest] = false;
            placed = nearest;
        }
    } else {
        SOUNDDEFINITION* def = ISndInterfaceGetSndEntry(soundId);
        Sound* s = def != nullptr
                       ? Sound::Play3DLooped(SOUNDCATEGORY_0, def->GetRandomFileName(false, nullptr, -1), 0, 0, true)
                       : nullptr;
        if (s == nullptr) {
            // Negating the id stops further attempts on every idle call: id 8 becomes -8 and fails
            // the test at the top from then on.
            soundId = -soundId;
            return false;
        }
        def->SetFrequencyAndVolume(s, 1.0f, false);
        def->Set3DParams(s, positions[nearest]);
        if (!s->SetPaused(false)) {
            soundId = -soundId;
            return false;
        }
        def->SetReverbProperties(s);
        sound = s;
        moved[nearest] = false;
        placed = nearest;
    }
    return sound != nullptr && sound->IsPlaying() && !sound->IsOutOfRange();
}

}  // namespace

// ---------------------------------------------------------------------------
// Water interface
// ---------------------------------------------------------------------------

void WaterInitializeAmbiences() {
    // Overwrites the sound pointers without stopping anything, so earlier sounds must already have
    // been freed by WaterShutdownAmbiences.
    for (LIQUIDINFO& liquid : s_loops.liquids) {
        liquid = LIQUIDINFO();
    }
    int32_t table[SOUND_NUM_LIQUIDS][SOUND_NUM_LIQUID_SLOTS];
    SoundBuildWaterTable(table);
    for (uint32_t k = 0; k < kLiquids; ++k) {
        for (uint32_t s = 0; s < kSubKinds; ++s) {
            s_loops.liquids[k].records[s] = table[k][s] > 0 ? g_soundEntriesDB.GetRecord(table[k][s]) : nullptr;
        }
    }
    CVar::Register("MapWaterSounds", "", 0, "1", ToggleCallback, CATEGORY_DEFAULT, false, nullptr);
    if (EventGetCurrentContext() != nullptr) {
        EventRegister(EVENT_ID_IDLE, WaterHandler);
        s_loops.waterRegistered = true;
    }
    s_loops.waterFlags = 0;
}

void WaterShutdownAmbiences() {
    s_loops.waterPaused = -1;
    FreeLiquidSounds();
    s_loops.waterFlags = 0;
    if (s_loops.waterRegistered) {
        EventUnregister(EVENT_ID_IDLE, WaterHandler);
        s_loops.waterRegistered = false;
    }
}

int WaterHandler(const void* /*data*/, void* /*param*/) {
    HandleWaterAmbiences();
    return 1;
}

void WaterAmbiencesUnderwaterChanged() {
    // The SEEN flag is set by every call, so it really means that an earlier call took place. A
    // first call above water therefore never asks for full volume, whereas going under and coming
    // up again does.
    if (g_underWater < 1 && (s_loops.waterFlags & WATERFLAG_SEEN_UNDERWATER) != 0) {
        s_loops.waterFlags |= WATERFLAG_FULL_VOLUME;
    }
    if (g_underWater >= 1) {
        FreeLiquidSounds();
    }
    s_loops.waterFlags |= WATERFLAG_SEEN_UNDERWATER;
}

void WaterSetPaused(bool paused) {
    const int32_t state = paused ? 1 : 0;
    // Frees only on the change to paused. After unpausing, the next water pass starts the sounds
    // again.
    if (paused && state != s_loops.waterPaused) {
        FreeLiquidSounds();
    }
    s_loops.waterPaused = state;
}

Sound* SndInterfaceWaterSound(uint32_t liquid) { return liquid < kLiquids ? s_loops.liquids[liquid].sound : nullptr; }

// ---------------------------------------------------------------------------
// Shared-loop interface
// ---------------------------------------------------------------------------

void DoodadSoundInitialize() {
    if (EventGetCurrentContext() != nullptr) {
        EventRegister(EVENT_ID_IDLE, DoodadLoopHandler);
        s_loops.loopsRegistered = true;
    }
}

void DoodadSoundDestroy() {
    if (s_loops.loopsRegistered) {
        EventUnregister(EVENT_ID_IDLE, DoodadLoopHandler);
        s_loops.loopsRegistered = false;
    }
    for (LOOPEDDOODADDESC& loop : s_loops.loops) {
        Sound::KillSound(loop.sound);
        // The active flags are left as they are; SndInterfaceSharedRegister clears them when it
        // takes a free slot.
        loop.soundId = 0;
        loop.placed = -1;
    }
}

int DoodadLoopHandler(const void* /*data*/, void* /*param*/) {
    C3Vector listener;
    Sound::GetListenerPosition(listener);
    uint32_t audible = 0;
    for (LOOPEDDOODADDESC& loop : s_loops.loops) {
        // Slots are visited in index order and the first four audible ones win. A later loop fades
        // out but keeps its id and emitters, so Update can start it again when a place opens.
        if (audible < kMaxAudibleLoops) {
            if (loop.Update(listener)) {
                ++audible;
            }
        } else if (loop.sound != nullptr) {
            loop.sound->Stop(kLoopFade);
            loop.sound = nullptr;
            loop.placed = -1;
        }
    }
    return 1;
}

// Returns a handle, or 0 when the id is not positive, its sound failed before, no slot is free, or
// all emitters are taken and none is farther away than the new one.
int32_t SndInterfaceSharedRegister(int32_t soundId, const C3Vector& position) {
    if (soundId <= 0) {
        return 0;
    }
    C3Vector listener;
    Sound::GetListenerPosition(listener);
    int32_t freeLoop = -1;
    int32_t loopIndex = -1;
    int32_t emitter = -1;
    for (uint32_t l = 0; l < kLoops; ++l) {
        LOOPEDDOODADDESC& loop = s_loops.loops[l];
        if (loop.soundId == 0 && freeLoop < 0) {
            freeLoop = static_cast<int32_t>(l);
        }
        if (loop.soundId == -soundId) {
            return 0;
        }
        // A loop already carrying this id is always reused, which keeps one slot and one sound per
        // id.
        if (loop.soundId == soundId) {
            for (uint32_t e = 0; e < kEmitters && emitter < 0; ++e) {
                if (!loop.active[e]) {
                    emitter = static_cast<int32_t>(e);
                }
            }
            if (emitter < 0) {
                emitter = loop.FindPreemptSound(position, listener);
                if (emitter < 0) {
                    return 0;
                }
            }
            loopIndex = static_cast<int32_t>(l);
            break;
        }
    }
    if (loopIndex < 0) {
        if (freeLoop < 0) {
            return 0;
        }
        loopIndex = freeLoop;
        LOOPEDDOODADDESC& loop = s_loops.loops[loopIndex];
        for (bool& a : loop.active) {
            a = false;
        }
        loop.soundId = soundId;
        emitter = 0;
    }
    LOOPEDDOODADDESC& loop = s_loops.loops[loopIndex];
    loop.active[emitter] = true;
    loop.moved[emitter] = true;
    loop.positions[emitter] = position;
    loop.placed = -1;
    // The added one keeps every handle above zero: loop 0, emitter 0 gives 65536.
    return ((loopIndex + 1) << 16) | emitter;
}

bool SndInterfaceSharedSetPos(int32_t handle, const C3Vector& position) {
    uint32_t l;
    uint32_t e;
    if (!ValidHandle(handle, &l, &e)) {
        return false;
    }
    LOOPEDDOODADDESC& loop = s_loops.loops[l];
    loop.active[e] = true;
    loop.moved[e] = !Same(loop.positions[e], position);
    loop.positions[e] = position;
    return loop.moved[e];
}

void SndInterfaceSharedUnregister(int32_t handle) {
    uint32_t l;
    uint32_t e;
    if (!ValidHandle(handle, &l, &e)) {
        return;
    }
    LOOPEDDOODADDESC& loop = s_loops.loops[l];
    loop.active[e] = false;
    // The sound lives as long as one emitter is active. If the nearest has just gone, the next
    // Update moves the sound to another.
    for (bool a : loop.active) {
        if (a) {
            return;
        }
    }
    // Frees the slot and also clears a negative id, so a sound that once failed may be tried
    // again.
    loop.soundId = 0;
    if (loop.sound != nullptr) {
        loop.sound->Stop(kLoopFade);
        loop.sound = nullptr;
    }
    loop.placed = -1;
}

// The result is negative for a loop whose sound could not start, and 0 for a bad handle or a free
// slot.
int32_t SndInterfaceSharedSoundID(int32_t handle) {
    uint32_t l;
    uint32_t e;
    return ValidHandle(handle, &l, &e) ? s_loops.loops[l].soundId : 0;
}

Sound* SndInterfaceSharedLoopSound(int32_t handle) {
    uint32_t l;
    uint32_t e;
    return ValidHandle(handle, &l, &e) ? s_loops.loops[l].sound : nullptr;
}
