// Unit sounds: which column of a creature's sound record holds each sound
// type, the per-type chances and cooldowns shared by all units, the loop
// sound a creature keeps while it lives, stand sounds, foley and the thud of
// a body falling on the ground or into shallow water.

#include <cstring>
#include <vector>

#include "db/ClientDB.h"
#include "events/Events.h"
#include "math/Math.h"
#include "objects/ObjMgr.h"
#include "objects/unit/Unit_C.h"
#include "world/World.h"

using namespace NVeltrax;

namespace {

// One entry per sound type, holding the settings that are the same for every unit. The column
// leads through SoundColumn to the id in the creature's own record.
struct UNITSOUNDDESC {
    SOUNDCATEGORIES category;
    uint32_t cooldown;  // ms
    uint32_t chance;    // plays when a draw 0..100 is at most it
    int32_t column;     // of CreatureSoundDataRec, -1 none
};

// Indexed directly by sound type, so the order of the entries is the numbering callers use. Entry
// 6, for example, reads column 8 (the stand sound), passes a draw of 40 or less and waits 10000
// ms. Entry 7 has column -1, which SoundColumn turns into 0, so that type stays silent.
const UNITSOUNDDESC kSoundTypes[NUM_UNITSOUNDTYPES] = {
    {SOUNDCATEGORY_5, 0, 70, 1},     {SOUNDCATEGORY_5, 0, 100, 2},  {SOUNDCATEGORY_7, 0, 60, 3},
    {SOUNDCATEGORY_7, 0, 100, 4},    {SOUNDCATEGORY_0, 0, 100, 6},  {SOUNDCATEGORY_0, 0, 100, 7},
    {SOUNDCATEGORY_0, 10000, 40, 8}, {SOUNDCATEGORY_0, 0, 100, -1}, {SOUNDCATEGORY_9, 0, 100, 9},
    {SOUNDCATEGORY_0, 0, 100, 10},   {SOUNDCATEGORY_0, 0, 100, 11}, {SOUNDCATEGORY_0, 0, 100, 13},
    {SOUNDCATEGORY_7, 0, 100, 5},    {SOUNDCATEGORY_0, 0, 100, 12}, {SOUNDCATEGORY_0, 0, 100, 25},
    {SOUNDCATEGORY_0, 0, 100, 26},
};

constexpr uint32_t kSizeClasses = 5;

// Sound ids for one pairing of size class and terrain sound group; 0 means no sound, which is also
// what a pairing without a table row keeps.
struct DEATHTHUDSOUNDINFO {
    int32_t ground = 0;
    int32_t liquid = 0;
};

// The wait times belong to the sound type, not to a unit: one creature's stand sound holds back
// the stand sounds of all the others as well.
struct UNITSOUNDSTATE {
    uint32_t nextAllowed[NUM_UNITSOUNDTYPES] = {};
    std::vector<DEATHTHUDSOUNDINFO> deathThuds[kSizeClasses];
    UNITSOUNDCALLS calls = {};
    bool callsSet = false;
};

UNITSOUNDSTATE s_unitSound;

void SharedUnregister(int32_t handle) { SndInterfaceSharedUnregister(handle); }

// Filled by position, so the entries must stay in the field order of UNITSOUNDCALLS. The cast
// picks one overload of SndInterfacePlaySound by its signature.
const UNITSOUNDCALLS kSoundInterface = {
    SndInterfacePlaySoundCategory,
    static_cast<bool (*)(int32_t, const C3Vector&, int32_t, float)>(SndInterfacePlaySound),
    SndInterfacePlayFoleySound,
    SndInterfacePlayFootstepSound,
    SndInterfacePlaySheatheSound,
    SndInterfaceSharedRegister,
    SharedUnregister,
    SndInterfaceSharedSetPos,
    SndInterfacePlaySpellSound,
};

// The value of a column of the creature sound record (0 for a column it
// has no sound in).
int32_t SoundColumn(const CreatureSoundDataRec& r, int32_t column) {
    switch (column) {
        case 1: return r.m_SoundAttackID;
        case 2: return r.m_SoundAttackCriticalID;
        case 3: return r.m_SoundWoundID;
        case 4: return r.m_SoundWoundCriticalID;
        case 5: return r.m_SoundWoundCrushingID;
        case 6: return r.m_SoundDeathID;
        case 7: return r.m_SoundKind5ID;
        case 8: return r.m_SoundStandID;
        case 9: return r.m_SoundFootstepID;
        case 10: return r.m_SoundReaction2ID;
        case 11: return r.m_SoundWngEventID;
        case 12: return r.m_SoundWggEventID;
        case 13: return r.m_SoundReaction0ID;
        // Four consecutive columns map onto one array: column 16 gives m_SoundEventID[2]. No entry
        // of kSoundTypes uses these or column 23; the stand and loop code reads those fields
        // straight from the record.
        case 14:
        case 15:
        case 16:
        case 17: return r.m_SoundEventID[column - 14];
        case 23: return r.m_CreatureLoopSoundID;
        case 25: return r.m_SoundKind14ID;
        case 26: return r.m_SoundLandID;
        default: return 0;
    }
}

void GenerateDeathThudSounds() {
    const int32_t rows = g_terrainTypeSoundsDB.GetNumRecords();
    // Sized by the highest id rather than the row count, so that a terrain sound id can serve as
    // the index: a highest id of 7 gives 8 cells, gaps included.
    const uint32_t n =
        rows > 0 && g_terrainTypeSoundsDB.GetMaxID() >= 0 ? uint32_t(g_terrainTypeSoundsDB.GetMaxID()) + 1 : 0;
    for (std::vector<DEATHTHUDSOUNDINFO>& table : s_unitSound.deathThuds) {
        if (n == 0) {
            table.clear();
            table.shrink_to_fit();
        } else {
            table.resize(n);
        }
    }
    // From the last row to the first: the first row in table order wins.
    for (int32_t r = g_deathThudLookupsDB.GetNumRecords() - 1; r >= 0; --r) {
        const DeathThudLookupsRec* rec = g_deathThudLookupsDB.GetRecordByIndex(r);
        // Rows pointing outside the tables are dropped here, because the indexing below is
        // unchecked.
        if (rec->m_SizeClass < 0 || rec->m_SizeClass >= int32_t(kSizeClasses) || rec->m_TerrainSoundID < 0 ||
            uint32_t(rec->m_TerrainSoundID) >= n) {
            continue;
        }
        DEATHTHUDSOUNDINFO& cell = s_unitSound.deathThuds[rec->m_SizeClass][uint32_t(rec->m_TerrainSoundID)];
        cell.ground = rec->m_SoundID;
        cell.liquid = rec->m_LiquidSoundID;
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// The module
// ---------------------------------------------------------------------------

void UnitSoundInitialize() {
    // Reads both sound tables at once, so their rows must be loaded before this runs.
    GenerateDeathThudSounds();
    SndInterfaceSetPositionCallback();
    const uint32_t now = EventGetTime();
    for (uint32_t& t : s_unitSound.nextAllowed) {
        // Starting from the present clock keeps the signed difference in CheckUnitSoundTimer
        // small. With a start of 0, a clock already past 2^31 ms would give a negative difference
        // and refuse the sound.
        t = now;
    }
    CVar::Register("FootstepSounds", "", 0, "1", nullptr, CATEGORY_DEFAULT, false, nullptr);
}

// Empty tables make UnitDeathThudSound answer 0 from here on. Loop sounds held by units are not
// ended here; that is left to KillCreatureLoopSound.
void UnitSoundShutdown() {
    for (std::vector<DEATHTHUDSOUNDINFO>& table : s_unitSound.deathThuds) {
        table.clear();
        table.shrink_to_fit();
    }
    SndInterfaceClearPositionCallback();
}

bool CheckUnitSoundTimer(uint32_t soundType) {
    if (soundType >= NUM_UNITSOUNDTYPES) {
        return false;
    }
    const uint32_t now = EventGetTime();
    // The signed difference survives the clock's wrap: now 5 against 0xFFFFFFFB gives 10, which is
    // allowed. The comparison is strict, so even a type without cooldown is refused a second time
    // within the same millisecond. For a 10000 ms type, a request at 9000 against a limit of 11000
    // is refused and moves the limit to 19000.
    const bool allowed = int32_t(now - s_unitSound.nextAllowed[soundType]) > 0;
    // A refused request still restarts the wait.
    s_unitSound.nextAllowed[soundType] = now + kSoundTypes[soundType].cooldown;
    return allowed;
}

// Returns 0 for a missing record, an unknown type or an empty column; callers treat all three as
// silence.
int32_t GetSoundID(const CreatureSoundDataRec* record, uint32_t soundType) {
    if (record == nullptr || soundType >= NUM_UNITSOUNDTYPES) {
        return 0;
    }
    return SoundColumn(*record, kSoundTypes[soundType].column);
}

int32_t UnitDeathThudSound(int32_t sizeClass, uint32_t terrainSound, bool inLiquid) {
    if (sizeClass < 0 || sizeClass >= int32_t(kSizeClasses) ||
        terrainSound >= s_unitSound.deathThuds[sizeClass].size()) {
        return 0;
    }
    const DEATHTHUDSOUNDINFO& cell = s_unitSound.deathThuds[sizeClass][terrainSound];
    return inLiquid ? cell.liquid : cell.ground;
}

// The table is copied, so the caller's may go away afterwards; null brings back kSoundInterface.
// Callers use the entries without checking them, so a replacement must fill each one that gets
// called.
void UnitSoundSetCalls(const UNITSOUNDCALLS* calls) {
    s_unitSound.callsSet = calls != nullptr;
    s_unitSound.calls = calls != nullptr ? *calls : UNITSOUNDCALLS{};
}

const UNITSOUNDCALLS& UnitSoundCalls() { return s_unitSound.callsSet ? s_unitSound.calls : kSoundInterface; }

// ---------------------------------------------------------------------------
// A unit's sounds
// ---------------------------------------------------------------------------

const CreatureSoundDataRec* CGUnit_C::GetSoundData() const {
    // While mount sound data is set it replaces the unit's own for all sounds looked up here. The
    // result may be null.
    const void* data = m_mountSoundData != nullptr ? m_mountSoundData : m_soundData;
    return static_cast<const CreatureSoundDataRec*>(data);
}

void CGUnit_C::PlayUnitSound(uint32_t soundType, int force) {
    if (soundType < NUM_UNITSOUNDTYPES) {
        PlayKindSound(soundType, force, kSoundTypes[soundType].chance, kSoundTypes[soundType].category, GetPosition());
    }
}

// The order matters: the draw comes before the timer, so a lost draw does not restart the wait,
// while a request that finds no sound id does. Force skips only the draw, never the cooldown.
void CGUnit_C::PlayKindSound(uint32_t soundType, int force, uint32_t chance, SOUNDCATEGORIES category,
                             const C3Vector& at) {
    if (soundType == UNITSOUND_FOOTSTEP || soundType >= NUM_UNITSOUNDTYPES) {
        return;
    }
    if (!force && CRandom::dice_(101, g_rndSeed) > chance) {
        return;
    }
    if (!CheckUnitSoundTimer(soundType)) {
        return;
    }
    const int32_t id = GetSoundID(GetSoundData(), soundType);
    if (id == 0) {
        return;
    }
    UnitSoundCalls().playSoundCategory(category, id, at, -1, 1.0f);
}

void CGUnit_C::PlayFoleySound() {
    if (m_modelData == nullptr) {
        return;
    }
    UnitSoundCalls().playFoley(m_modelData->m_FoleySoundID, GetPosition());
}

void CGUnit_C::HandlePlayStandSound(uint32_t code, const char* name) {
    // The code's fourth character (codes hold their characters low byte first).
    const char last = char(code >> 24);
    if (last == 'X') {
        // The active player gets no stand sound by this route; other units go through the usual
        // chance and cooldown.
        if (GetGUID() != ClntObjMgrGetActivePlayer()) {
            PlayUnitSound(6, 0);
        }
        return;
    }
    if (name == nullptr || name[0] == '\0' || last < '1' || last > '4') {
        return;
    }
    // Digits '1' to '4' select elements 0 to 3, so '3' plays m_SoundEventID[2]. This path has
    // neither chance nor cooldown and applies to the active player too.
    const int32_t id = GetSoundData() != nullptr ? GetSoundData()->m_SoundEventID[last - '1'] : 0;
    if (id != 0) {
        C3Vector p = GetPosition();
        p.z += 2.0f;
        UnitSoundCalls().playSound(id, p, -1, 1.0f);
    }
}

void CGUnit_C::StartCreatureLoopSound() {
    // A handle of 0 means no loop is held. This test lets CheckLoopSound run repeatedly without
    // registering a second loop and losing the first handle.
    if (m_creatureLoopSound != 0) {
        return;
    }
    const int32_t id = GetSoundData() != nullptr ? GetSoundData()->m_CreatureLoopSoundID : 0;
    if (id > 0) {
        m_creatureLoopSound = UnitSoundCalls().sharedRegister(id, GetPosition());
    }
}

void CGUnit_C::KillCreatureLoopSound() {
    if (m_creatureLoopSound != 0) {
        UnitSoundCalls().sharedUnregister(m_creatureLoopSound);
        // Clearing the handle prevents a second unregister and lets the loop start again if the
        // unit comes back to life.
        m_creatureLoopSound = 0;
    }
}

void CGUnit_C::CheckLoopSound() {
    // Health is read as signed, so a negative value counts as dead.
    if (int32_t(m_unit[UNIT_FIELD_HEALTH]) > 0) {
        StartCreatureLoopSound();
    } else {
        KillCreatureLoopSound();
    }
}

void CGUnit_C::PlayDeathThud() {
    uint32_t type = 0;
    float level = 0.0f;
    const C3Vector p = GetPosition();
    const bool inLiquid = QueryUnitLiquid(&type, &level);
    // Too deep for a thud: with the surface at 10, a body at 7.5 is silent, while one at 8.5 plays
    // the liquid sound.
    if (inLiquid && level - p.z > 2.0f) {
        return;
    }
    // The ground type is held to the length of its size class's array too
    // (one per terrain sound group), whatever the terrain table holds.
    const int32_t size = GetUnitSize();
    if (size < 0 || size >= int32_t(kSizeClasses) || m_groundType < 0 ||
        uint32_t(m_groundType) >= s_unitSound.deathThuds[size].size()) {
        return;
    }
    const TerrainTypeRec* terrain = g_terrainTypeDB.GetRecord(m_groundType);
    if (terrain == nullptr || terrain->m_TerrainSoundID < 0) {
        return;
    }
    // The lookup takes two steps: ground type to terrain record, then that record's sound group to
    // the cell for this size.
    const int32_t id = UnitDeathThudSound(size, uint32_t(terrain->m_TerrainSoundID), inLiquid);
    if (id != 0) {
        UnitSoundCalls().playSound(id, p, -1, 1.0f);
    }
}

bool CGUnit_C::GetVirtualItemInfo(uint32_t slot, VirtualItemInfo* out) const {
    // Slots run from 0 to 2, and a slot without a display id counts as empty. On false, out is
    // left untouched.
    if (slot > 2 || m_unit[UNIT_VIRTUAL_ITEM_SLOT_DISPLAY + slot] == 0) {
        return false;
    }
    // Two words a slot, bytes in message order.
    uint8_t bytes[8];
    for (uint32_t w = 0; w < 2; ++w) {
        const uint32_t v = m_unit[UNIT_VIRTUAL_ITEM_INFO + 2 * slot + w];
        for (uint32_t b = 0; b < 4; ++b) {
            // Shifting makes the result independent of the host's byte order: 0x04030201 always
            // becomes 1, 2, 3, 4. VirtualItemInfo must match this eight-byte layout, as it is
            // filled by a raw copy.
            bytes[4 * w + b] = uint8_t(v >> (8 * b));
        }
    }
    std::memcpy(out, bytes, sizeof bytes);
    return true;
}

bool CGUnit_C::GetWeaponSwingType(bool mainHand, int32_t* type) const {
    const uint32_t slot = mainHand ? 0 : 1;
    // An empty hand is a success with swing type 0. False is kept for an item of a class other
    // than 2 or one without a subclass record, and then type is not written.
    if (m_unit[UNIT_VIRTUAL_ITEM_SLOT_DISPLAY + slot] == 0) {
        *type = 0;
        return true;
    }
    VirtualItemInfo item;
    if (!GetVirtualItemInfo(slot, &item) || item.classId != 2) {
        return false;
    }
    const ItemSubClassRec* rec = SDBItemSubclassGetSubClassRec(item.classId, item.subclass);
    if (rec == nullptr) {
        return false;
    }
    *type = rec->m_WeaponSwingType;
    return true;
}

float CGUnit_C::GetCurrentSpeed() const {
    const uint32_t f = m_move.m_moveFlags;
    if ((f & (MOVEFLAG_FORWARD | MOVEFLAG_BACKWARD | MOVEFLAG_STRAFE_LEFT | MOVEFLAG_STRAFE_RIGHT)) == 0) {
        return 0.0f;
    }
    // Forward wins when both flags are set. Strafing while moving backward still uses the backward
    // speed.
    const bool back = (f & MOVEFLAG_BACKWARD) != 0 && (f & MOVEFLAG_FORWARD) == 0;
    if (f & MOVEFLAG_SWIMMING) {
        return back ? m_move.m_swimBackSpeed : m_move.m_swimSpeed;
    }
    if (back) {
        return m_move.m_runBackSpeed;
    }
    // Walk mode counts only here, so it changes neither swimming nor backward speed.
    return (f & MOVEFLAG_WALK_MODE) ? m_move.m_walkSpeed : m_move.m_runSpeed;
}
