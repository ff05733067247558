// Combat, footstep, sheath and weapon sounds: the lookup tables that turn a
// weapon hit, a parry, a swing, a step on a terrain or a weapon drawn into a
// sound entry, built from the client tables at start-up, and the plays.
//
// Every table is filled from its last row to its first, so where two rows
// name the same cell the earlier row wins. The rows are data from files:
// a row that names a cell outside its table is left out with a console line
// rather than ending the client.

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "events/Events.h"
#include "sound/SoundInternal.h"

using NVeltrax::C3Vector;

namespace {

// Both array extents and loop bounds: the start-up loop reads columns 0 to 9 of a row's impact
// sound arrays, so this must stay within the width of those record fields.
constexpr uint32_t kImpactKinds = 10;
constexpr uint32_t kWeaponMaterials = 2;
// Upper limit on the length of the footstep vectors: terrain sound ids 0 to 30 can have footsteps,
// higher ones stay silent.
constexpr uint32_t kMaxTerrainSounds = 31;
constexpr uint32_t kItemSoundKinds = 4;
constexpr uint32_t kItemClassWeapon = 2;
constexpr uint32_t kItemClassArmor = 4;
// Added to z by Raised, so a sound asked for at height 10 plays at height 12.
constexpr float kRaise = 2.0f;

// A pair of sound entry ids. 0 marks an empty half, which PlayAt skips, so a freshly built cell is
// silent.
struct WEAPONSOUNDS {
    uint32_t normal = 0;
    uint32_t critical = 0;
};

// The cells of one weapon subclass. The last index is 0 for a non-metal striking weapon and 1 for
// a metal one, as StrikingWeapon works it out from the material's flags.
struct IMPACTSOUNDARRAY {
    WEAPONSOUNDS kinds[kImpactKinds][kWeaponMaterials];
};

// The sounds of one item class, indexed by material id. Both vectors get their length from the
// material table when the class is first met at start-up.
struct SHEATHSOUNDS {
    std::vector<uint32_t> sheathed;    // played when the caller's flag is true
    std::vector<uint32_t> unsheathed;  // when it is false
};

// The sounds of one creature footstep id, indexed by terrain sound id and not by terrain type;
// GetFootstepTerrain turns the one into the other.
struct FOOTSTEPSOUNDS {
    std::vector<uint32_t> dry;
    std::vector<uint32_t> splash;
};

// Impacts are indexed by weapon subclass, sheaths keyed by item class and footsteps by creature
// footstep id. A default-built value is a valid empty state: the plays find no cell in it and stay
// quiet.
struct COMBATSOUNDS {
    std::vector<IMPACTSOUNDARRAY> impacts;
    WEAPONSOUNDS swings[NUM_WEAPONSWING_SOUNDTYPES];
    std::unordered_map<int32_t, SHEATHSOUNDS> sheaths;
    std::unordered_map<int32_t, FOOTSTEPSOUNDS> footsteps;
    uint32_t numTerrains = 0;
};

// Written by the initializers and CombatSoundsShutdown, read by the plays, with no lock here, so
// building or clearing must not overlap a play.
COMBATSOUNDS s_combat;

C3Vector Raised(const C3Vector& p) { return C3Vector(p.x, p.y, p.z + kRaise); }

// A material id without a record counts as not metal.
bool IsMetal(uint32_t material) {
    const MaterialRec* rec = g_materialDB.GetRecord(static_cast<int32_t>(material));
    return rec != nullptr && (rec->m_Flags & 0x1) != 0;
}

// Table length for the largest id of a table (0 when it has no rows).
uint32_t LengthOf(int32_t rows, int32_t maxId) { return rows > 0 && maxId >= 0 ? static_cast<uint32_t>(maxId) + 1 : 0; }

// The common gate for empty cells: table lookups may pass a 0 straight on. Only 0 is stopped, so
// callers with signed ids from records must filter out negative ones before the cast.
void PlayAt(SOUNDCATEGORIES category, uint32_t id, const C3Vector& position, float volume) {
    if (id != 0) {
        SndInterfacePlaySoundCategory(category, static_cast<int32_t>(id), position, -1, volume);
    }
}

// Weapon subclass and material of the striking weapon: the unarmed subclass
// and not metal without one. False when the weapon is no weapon.
bool StrikingWeapon(const VirtualItemInfo* weapon, uint32_t* subclass, uint32_t* material) {
    // No weapon means a bare-handed strike. If the client tables name no unarmed subclass (a
    // negative answer), subclass 0 is used.
    if (weapon == nullptr) {
        int32_t unarmed = ClientDBGetUnarmedWeapon();
        *subclass = unarmed >= 0 ? static_cast<uint32_t>(unarmed) : 0;
        *material = 0;
        return true;
    }
    // On this path the outputs are left as they were, so callers must test the result before using
    // them.
    if (weapon->classId != kItemClassWeapon) {
        ConsolePrintf("Hit sound: the striking item is of class %u, not a weapon", weapon->classId);
        return false;
    }
    *subclass = weapon->subclass;
    *material = IsMetal(weapon->material) ? 1 : 0;
    return true;
}

// Checks all three indices in one place, which lets callers hand over an impact kind unchecked. A
// critical hit with subclass 7, kind 5 and a metal weapon reads impacts[7].kinds[5][1].critical.
void PlayImpact(uint32_t subclass, uint32_t kind, uint32_t material, bool critical, const C3Vector& position) {
    if (subclass >= s_combat.impacts.size() || kind >= kImpactKinds || material >= kWeaponMaterials) {
        return;
    }
    const WEAPONSOUNDS& cell = s_combat.impacts[subclass].kinds[kind][material];
    PlayAt(SOUNDCATEGORY_10, critical ? cell.critical : cell.normal, position, 1.0f);
}

}  // namespace

// ---------------------------------------------------------------------------
// Start-up
// ---------------------------------------------------------------------------

void InitializeWeaponImpactCombatSounds() {
    const uint32_t subclasses = ClientDBGetNumWeaponSubclasses();
    // Replaces whatever an earlier run built, so the function can be called again. With no
    // subclasses the vector stays empty, which the hit and parry plays take as having no table.
    s_combat.impacts.assign(subclasses, IMPACTSOUNDARRAY());
    if (subclasses == 0) {
        return;
    }
    // With rows 2 and 5 on the same subclass and material, row 5 is written first and row 2 then
    // overwrites it.
    for (int32_t r = g_weaponImpactSoundsDB.GetNumRecords() - 1; r >= 0; --r) {
        const WeaponImpactSoundsRec* rec = g_weaponImpactSoundsDB.GetRecordByIndex(r);
        if (rec->m_WeaponSubClassID < 0 || static_cast<uint32_t>(rec->m_WeaponSubClassID) >= subclasses ||
            rec->m_ParrySoundType < 0 || rec->m_ParrySoundType >= static_cast<int32_t>(kWeaponMaterials)) {
            ConsolePrintf("WeaponImpactSounds row %d: weapon subclass %d or material %d out of range; left out",
                          rec->m_ID, rec->m_WeaponSubClassID, rec->m_ParrySoundType);
            continue;
        }
        IMPACTSOUNDARRAY& cells = s_combat.impacts[static_cast<uint32_t>(rec->m_WeaponSubClassID)];
        // A row writes all its kinds, zeros included, so an earlier row with a 0 blanks the sound
        // a later row had put there.
        for (uint32_t k = 0; k < kImpactKinds; ++k) {
            WEAPONSOUNDS& cell = cells.kinds[k][rec->m_ParrySoundType];
            cell.normal = static_cast<uint32_t>(rec->m_ImpactSoundID[k]);
            cell.critical = static_cast<uint32_t>(rec->m_CritImpactSoundID[k]);
        }
    }
}

// Builds the impact table as well as the swings, so one call prepares hits, parries and swooshes.
void InitializeUnitCombatSounds() {
    for (WEAPONSOUNDS& s : s_combat.swings) {
        s = WEAPONSOUNDS();
    }
    for (int32_t r = g_weaponSwingSounds2DB.GetNumRecords() - 1; r >= 0; --r) {
        const WeaponSwingSounds2Rec* rec = g_weaponSwingSounds2DB.GetRecordByIndex(r);
        if (rec->m_SwingType < 0 || rec->m_SwingType >= NUM_WEAPONSWING_SOUNDTYPES || rec->m_Crit < 0 ||
            rec->m_Crit >= 2) {
            continue;
        }
        // A row sets just one half of the cell, chosen by m_Crit; a swing type needs two rows to
        // sound for both normal and critical swings.
        WEAPONSOUNDS& cell = s_combat.swings[rec->m_SwingType];
        (rec->m_Crit != 0 ? cell.critical : cell.normal) = static_cast<uint32_t>(rec->m_SoundID);
    }
    InitializeWeaponImpactCombatSounds();
}

void InitializeSheatheSounds() {
    s_combat.sheaths.clear();
    // Sized by the largest id, not the row count, since ids may have gaps: ids 1, 2 and 9 give
    // length 10. The material table must therefore be loaded before this runs.
    const uint32_t materials = LengthOf(g_materialDB.GetNumRecords(), g_materialDB.GetMaxID());
    for (int32_t r = g_sheatheSoundLookupsDB.GetNumRecords() - 1; r >= 0; --r) {
        const SheatheSoundLookupsRec* rec = g_sheatheSoundLookupsDB.GetRecordByIndex(r);
        auto found = s_combat.sheaths.find(rec->m_ItemClassID);
        // The first row met for a class creates its vectors filled with 0, so materials that no
        // row covers stay silent.
        if (found == s_combat.sheaths.end()) {
            SHEATHSOUNDS node;
            node.sheathed.assign(materials, 0);
            node.unsheathed.assign(materials, 0);
            found = s_combat.sheaths.emplace(rec->m_ItemClassID, std::move(node)).first;
        }
        SHEATHSOUNDS& node = found->second;
        // A material-only row sets one cell, while the other kind fills the whole class, so their
        // order in the table matters. With three materials, a fill of 40 in row 1 and a
        // material-only 50 for material 2 in row 0 give 40, 40, 50; with the two rows swapped the
        // fill runs last and all three are 40.
        if (rec->m_MaterialOnly != 0) {
            if (rec->m_MaterialID >= 0 && static_cast<uint32_t>(rec->m_MaterialID) < materials) {
                node.sheathed[static_cast<uint32_t>(rec->m_MaterialID)] = static_cast<uint32_t>(rec->m_SheatheSoundID);
                node.unsheathed[static_cast<uint32_t>(rec->m_MaterialID)] =
                    static_cast<uint32_t>(rec->m_UnsheatheSoundID);
            }
        } else {
            std::fill(node.sheathed.begin(), node.sheathed.end(), static_cast<uint32_t>(rec->m_SheatheSoundID));
            std::fill(node.unsheathed.begin(), node.unsheathed.end(), static_cast<uint32_t>(rec->m_UnsheatheSoundID));
        }
    }
}

void FootstepTerrainInitialize() {
    s_combat.footsteps.clear();
    uint32_t terrains = LengthOf(g_terrainTypeSoundsDB.GetNumRecords(), g_terrainTypeSoundsDB.GetMaxID());
    // With 35 terrain sounds the length becomes 31, and the range check below then leaves out rows
    // for ids 31 to 34.
    if (terrains > kMaxTerrainSounds) {
        ConsolePrintf("TerrainTypeSounds: %u terrain sounds, only the first %u have footsteps", terrains,
                      kMaxTerrainSounds);
        terrains = kMaxTerrainSounds;
    }
    s_combat.numTerrains = terrains;
    for (int32_t r = g_footstepTerrainLookupDB.GetNumRecords() - 1; r >= 0; --r) {
        const FootstepTerrainLookupRec* rec = g_footstepTerrainLookupDB.GetRecordByIndex(r);
        if (rec->m_TerrainSoundID < 0 || static_cast<uint32_t>(rec->m_TerrainSoundID) >= terrains) {
            ConsolePrintf("FootstepTerrainLookup row %d: terrain sound %d out of range; left out", rec->m_ID,
                          rec->m_TerrainSoundID);
            continue;
        }
        // The vectors are made at the full length at once, so the writes below need no check
        // beyond the one on the terrain sound id.
        auto found = s_combat.footsteps.find(rec->m_CreatureFootstepID);
        if (found == s_combat.footsteps.end()) {
            FOOTSTEPSOUNDS node;
            node.dry.assign(terrains, 0);
            node.splash.assign(terrains, 0);
            found = s_combat.footsteps.emplace(rec->m_CreatureFootstepID, std::move(node)).first;
        }
        found->second.dry[static_cast<uint32_t>(rec->m_TerrainSoundID)] = static_cast<uint32_t>(rec->m_SoundID);
        found->second.splash[static_cast<uint32_t>(rec->m_TerrainSoundID)] =
            static_cast<uint32_t>(rec->m_SplashSoundID);
    }
}

// Assigning a fresh value frees the tables; plays that come later find them empty and do nothing.
void CombatSoundsShutdown() { s_combat = COMBATSOUNDS(); }

// ---------------------------------------------------------------------------
// Plays
// ---------------------------------------------------------------------------

void SndInterfacePlayHitSound(const VirtualItemInfo* weapon, uint32_t impactKind, bool critical,
                              const C3Vector& position) {
    // Empty before start-up, after shutdown or when there are no weapon subclasses; leaving here
    // also avoids the console line for an item that is no weapon.
    if (s_combat.impacts.empty()) {
        return;
    }
    uint32_t subclass = 0;
    uint32_t material = 0;
    if (StrikingWeapon(weapon, &subclass, &material)) {
        PlayImpact(subclass, impactKind, material, critical, position);
    }
}

// The attacker's weapon picks the subclass and material, the parrying item picks the impact kind.
// A bare-handed strike parried by metal armor reads kind 3, material 0 of the unarmed subclass.
void SndInterfacePlayParrySound(const VirtualItemInfo* attacker, const VirtualItemInfo* parrying, bool critical,
                                const C3Vector& position) {
    if (s_combat.impacts.empty() || parrying == nullptr) {
        return;
    }
    uint32_t subclass = 0;
    uint32_t material = 0;
    if (!StrikingWeapon(attacker, &subclass, &material)) {
        return;
    }
    const bool metal = IsMetal(parrying->material);
    // Kind 0 remains for an item that is neither weapon nor armor: that case is reported, and the
    // kind 0 cell is still played if it holds a sound.
    uint32_t kind = 0;
    if (parrying->classId == kItemClassWeapon) {
        kind = metal ? 5 : 6;
    } else if (parrying->classId == kItemClassArmor) {
        kind = metal ? 3 : 4;
    } else {
        ConsolePrintf("Parry sound: the parrying item is of class %u", parrying->classId);
    }
    PlayImpact(subclass, kind, material, critical, Raised(position));
}

// Uses a special sound id rather than a cell of s_combat, so it doesn't depend on the weapon
// tables.
void SndInterfacePlayDeflectedSound(const C3Vector& position) {
    PlayAt(SOUNDCATEGORY_0, static_cast<uint32_t>(SoundSpecialId(SOUNDSPECIAL_SHIELD_WOOD_IMPACT)), Raised(position),
           1.0f);
}

void SndInterfacePlayImmuneOrAbsorbedSound(const C3Vector& position) {
    PlayAt(SOUNDCATEGORY_0, static_cast<uint32_t>(SoundSpecialId(SOUNDSPECIAL_ABSORB_GET_HIT)), Raised(position), 1.0f);
}

// The swing kind is checked here because the swings are a fixed array; a soft swing plays the same
// entry at half volume.
void SndInterfacePlayWeaponSwooshSound(int32_t kind, bool critical, const C3Vector& position, bool soft) {
    if (kind < 0 || kind >= NUM_WEAPONSWING_SOUNDTYPES) {
        return;
    }
    const WEAPONSOUNDS& cell = s_combat.swings[kind];
    PlayAt(SOUNDCATEGORY_6, critical ? cell.critical : cell.normal, position, soft ? 0.5f : 1.0f);
}

// Goes in two steps: the terrain type's record gives a terrain sound id, which indexes the cells
// of the footstep set. If type 12 has terrain sound 4, the answer is cells[4]. Anything missing on
// the way gives 0, which PlayAt skips.
uint32_t GetFootstepTerrain(int32_t footstepSet, uint32_t terrainType, bool splashing) {
    const TerrainTypeRec* terrain = g_terrainTypeDB.GetRecord(static_cast<int32_t>(terrainType));
    // A type above 0x7FFFFFFF turns negative in the cast above, so it is refused whatever the
    // lookup returned.
    if (terrainType > 0x7FFFFFFFu || terrain == nullptr || terrain->m_TerrainSoundID < 0) {
        return 0;
    }
    auto found = s_combat.footsteps.find(footstepSet);
    if (found == s_combat.footsteps.end()) {
        return 0;
    }
    const std::vector<uint32_t>& cells = splashing ? found->second.splash : found->second.dry;
    const uint32_t sound = static_cast<uint32_t>(terrain->m_TerrainSoundID);
    // The vectors may be shorter than the terrain sound table because of the cap at start-up, so a
    // valid record can still name an id past their end.
    return sound < cells.size() ? cells[sound] : 0;
}

void SndInterfacePlayFootstepSound(int32_t footstepSet, const C3Vector& position, uint32_t terrainType, bool splashing,
                                   bool large) {
    if (!SoundCVarOn("MasterSoundEffects")) {
        return;
    }
    C3Vector listener;
    Sound::GetListenerPosition(listener);
    const C3Vector d = position - listener;
    // Squared distances, which spares a square root: 50 units for large, 20 otherwise. An offset
    // of (12, 16, 0) gives 144 + 256 = 400 and still plays; (12, 16, 1) gives 401 and doesn't.
    const float reach = large ? 2500.0f : 400.0f;
    if (d.x * d.x + d.y * d.y + d.z * d.z > reach) {
        return;
    }
    PlayAt(SOUNDCATEGORY_9, GetFootstepTerrain(footstepSet, terrainType, splashing), position, 1.0f);
}

void SndInterfacePlaySheatheSound(const VirtualItemInfo* item, bool sheathed, const C3Vector& position) {
    if (item == nullptr || !SoundCVarOn("MasterSoundEffects")) {
        return;
    }
    auto found = s_combat.sheaths.find(item->classId);
    if (found == s_combat.sheaths.end()) {
        return;
    }
    const std::vector<uint32_t>& cells = sheathed ? found->second.sheathed : found->second.unsheathed;
    // A material id past the length taken at start-up is silent.
    if (item->material < cells.size()) {
        PlayAt(SOUNDCATEGORY_0, cells[item->material], Raised(position), 1.0f);
    }
}

void SndInterfacePlayFoleySound(int32_t material, const C3Vector& position) {
    const MaterialRec* rec = g_materialDB.GetRecord(material);
    // The test for above 0 comes before the cast: a negative id would become a large unsigned
    // number and pass PlayAt's test for 0.
    if (rec != nullptr && rec->m_FoleySoundID > 0) {
        PlayAt(SOUNDCATEGORY_0, static_cast<uint32_t>(rec->m_FoleySoundID), Raised(position), 1.0f);
    }
}

void SndInterfacePlaySplashSound(int32_t soundId, const C3Vector& position) {
    if (soundId > 0) {
        PlayAt(SOUNDCATEGORY_2, static_cast<uint32_t>(soundId), position, 1.0f);
    }
}

// Tells the caller what happened: NONE when the entry or position is missing, LOOP when nothing
// was played here because the sound is a loop, PLAYED when a single play was requested.
SPELLSOUNDRESULT SndInterfacePlaySpellSound(int32_t soundId, const C3Vector* unitPosition, bool looped) {
    const SOUNDDEFINITION* entry = ISndInterfaceGetSndEntry(soundId);
    if (entry == nullptr || unitPosition == nullptr) {
        return SPELLSOUND_NONE;
    }
    // Both conditions are needed: an entry with this flag still plays once when the caller didn't
    // ask for a loop.
    if (looped && (entry->m_flags & 0x200)) {
        return SPELLSOUND_LOOP;
    }
    PlayAt(SOUNDCATEGORY_0, static_cast<uint32_t>(soundId), *unitPosition, 1.0f);
    return SPELLSOUND_PLAYED;
}

void SndInterfacePlaySpellFizzleSound(int32_t spell, const C3Vector* unitPosition) {
    // A null position makes rec null and with it school, so the one test of school below also
    // guards the dereference of unitPosition.
    const SpellRec* rec = unitPosition != nullptr ? g_spellDB.GetRecord(spell) : nullptr;
    const ResistancesRec* school = rec != nullptr ? g_resistancesDB.GetRecord(rec->m_School) : nullptr;
    if (school != nullptr && school->m_FizzleSoundID > 0) {
        PlayAt(SOUNDCATEGORY_0, static_cast<uint32_t>(school->m_FizzleSoundID), *unitPosition, 1.0f);
    }
}

void SndInterfacePlayItemSound(uint32_t kind, int32_t itemDisplayId, bool wrapped) {
    // Must come before the lookup below, where kind indexes the group's sound array.
    if (kind >= kItemSoundKinds) {
        ConsolePrintf("Item sound kind %u out of range", kind);
        return;
    }
    // Wrapped items never reach the display lookup, so itemDisplayId is ignored: kind 1 gives the
    // drop sound, and 0, 2 and 3 all give the pickup sound.
    if (wrapped) {
        const int32_t id =
            SoundSpecialId(kind == 1 ? SOUNDSPECIAL_WRAPPED_ITEM_DROP : SOUNDSPECIAL_WRAPPED_ITEM_PICKUP);
        if (id > 0) {
            SndInterfacePlaySound(id);
        }
        return;
    }
    // The display record names a sound group, and the group holds one sound per kind. A missing
    // record at either step, or an id of 0 or less, means silence.
    const ItemDisplayInfoRec* display = g_itemDisplayInfoDB.GetRecord(itemDisplayId);
    const ItemGroupSoundsRec* group =
        display != nullptr ? g_itemGroupSoundsDB.GetRecord(display->m_GroupSoundID) : nullptr;
    if (group != nullptr && group->m_SoundID[kind] > 0) {
        SndInterfacePlaySound(group->m_SoundID[kind]);
    }
}
