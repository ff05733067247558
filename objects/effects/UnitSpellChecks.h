#ifndef OBJECTS_EFFECTS_UNITSPELLCHECKS_H
#define OBJECTS_EFFECTS_UNITSPELLCHECKS_H

// Whether the active player or its pet may cast a spell now: what the checks
// and the mover's tracker need of the spells module and the game clock,
// filled by the layer above.

#include <cstdint>

class CGUnit_C;
struct SkillLineAbilityRec;
struct SkillRaceClassInfoRec;
struct SpellRec;

// The ability row that teaches a unit's race and class a spell, or null.
const SkillLineAbilityRec* UnitAbilityOf(const CGUnit_C& unit, int32_t spell);

// ---- spell usability checks: what they need of the spells module and the game clock ----
// What the cancels test is asked about.
enum SPELLCANCELKIND : uint32_t {
    SPELLCANCEL_STUN = 0,
    SPELLCANCEL_SILENCE = 1,
    SPELLCANCEL_PACIFY = 2,
    SPELLCANCEL_FEAR = 3,
    SPELLCANCEL_CONFUSION = 4,
};
// Every entry may be null: no cooldown, cost 0, cancels nothing, reporting
// does nothing, no pet, nothing known, no game clock (the day and night
// rules then refuse nothing), the tracker's arrival casts nothing, and no
// skill or ability rows.
struct UNITSPELLIMPORTS {
    // Whether a spell (of the player, pet 0, or of the pet, 1) or an item
    // (by its entry) is cooling down.
    bool (*spellOnCooldown)(int32_t spell, int pet) = nullptr;
    bool (*itemOnCooldown)(int32_t itemEntry) = nullptr;
    // The spell's cost in the power it uses (pet 0 or 1).
    int32_t (*manaCost)(const SpellRec* spell, int pet) = nullptr;
    // Reports a failed cast of a spell with its reason.
    void (*spellFailed)(int32_t spell, uint32_t reason, int32_t a, int32_t b) = nullptr;
    // Reports a failed taming with its reason.
    void (*petTameFailure)(uint32_t reason) = nullptr;
    // Whether the spell cancels (so may be cast under) a stun, silence...
    bool (*cancels)(const SpellRec* spell, SPELLCANCELKIND kind) = nullptr;
    // The player's pet (0 none).
    uint64_t (*playerPet)() = nullptr;
    // The spell book's known-spell bits (bit n of byte n / 8 is spell n) and
    // their number of bits; the pet's 1024 spell list entries.
    const uint8_t* (*knownSpellBits)(uint32_t* bitCount) = nullptr;
    const int32_t* (*petSpells)() = nullptr;
    // The game clock's hour and minute as minutes of the day (0-1439).
    bool (*gameMinutesOfDay)(int32_t* minutes) = nullptr;
    // What the mover's tracker hands over on arrival: the spell (with its
    // item and target) it walked into range to cast, and the spell whose
    // automatic tracking has ended.
    void (*trackedCast)(int32_t spell, uint64_t item, uint64_t target) = nullptr;
    void (*autoTrackComplete)(int32_t spell) = nullptr;
    // The spell table's rows: the race and class rules of a skill line, the
    // ability row that teaches a race and class a spell, and a pet's ability
    // row of a skill line (null: none).
    const SkillRaceClassInfoRec* (*raceClassInfo)(uint32_t race, uint32_t classId, int32_t skillLine) = nullptr;
    const SkillLineAbilityRec* (*ability)(uint32_t race, uint32_t classId, uint32_t spell) = nullptr;
    const SkillLineAbilityRec* (*petAbility)(int32_t skillLine, uint32_t spell) = nullptr;
};
constexpr uint32_t UNIT_PET_SPELL_SLOTS = 1024;
// Copies the table; null clears it.
void UnitSpellSetImports(const UNITSPELLIMPORTS* imports);
const UNITSPELLIMPORTS& UnitSpellImports();

#endif
