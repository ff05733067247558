// Whether a unit may cast a spell now: cooldowns, power, what the spell
// needs of the caster (a pet, no charm, a stance, stealth, daylight, water,
// standing, not mounted) and what the caster suffers (stun, silence, pacify,
// fear, confusion). The first failed condition is reported with its reason.
// Also which spells a unit knows, the ability row of a spell and whether a
// higher rank replaces it.

#include <algorithm>

#include "base/Bytes.h"
#include "db/ClientDB.h"
#include "db/DBSkill.h"
#include "db/DBSpellRules.h"
#include "dbcache/DBCache.h"
#include "objects/GameErrors.h"
#include "objects/GameUI.h"
#include "objects/ObjMgr.h"
#include "objects/effects/UnitSpellChecks.h"
#include "objects/items/Item_C.h"
#include "objects/unit/Unit_C.h"

namespace {

// Spell failure reasons reported here.
enum : uint32_t {
    // These numbers are handed to the spellFailed import unchanged. They are not a running count,
    // so adding a reason must not shift the others.
    SPELL_FAILED_AFFECTING_COMBAT = 0,
    SPELL_FAILED_ALREADY_HAVE_CHARM = 1,
    SPELL_FAILED_ALREADY_HAVE_SUMMON = 2,
    SPELL_FAILED_CASTER_AURASTATE = 12,
    SPELL_FAILED_CONFUSED = 15,
    SPELL_FAILED_DONT_REPORT = 16,
    SPELL_FAILED_FLEEING = 21,
    SPELL_FAILED_ITEM_NOT_READY = 29,
    SPELL_FAILED_MOVING = 35,
    SPELL_FAILED_NOT_MOUNTED = 45,
    SPELL_FAILED_NOT_READY = 46,
    SPELL_FAILED_NOT_SHAPESHIFT = 47,
    SPELL_FAILED_NOT_STANDING = 48,
    SPELL_FAILED_NOT_UNSHEATHED = 51,
    SPELL_FAILED_NO_MOUNTS_ALLOWED = 59,
    SPELL_FAILED_NO_PET = 60,
    SPELL_FAILED_NO_POWER = 61,
    SPELL_FAILED_ONLY_ABOVEWATER = 62,
    SPELL_FAILED_ONLY_DAYTIME = 63,
    SPELL_FAILED_ONLY_MOUNTED = 65,
    SPELL_FAILED_ONLY_NIGHTTIME = 66,
    SPELL_FAILED_ONLY_SHAPESHIFT = 68,
    SPELL_FAILED_ONLY_STEALTHED = 69,
    SPELL_FAILED_ONLY_UNDERWATER = 70,
    SPELL_FAILED_PACIFIED = 72,
    SPELL_FAILED_SILENCED = 76,
    SPELL_FAILED_STUNNED = 80,
};
// The taming failure "PETTAME_TOOMANY".
constexpr uint32_t PETTAME_TOOMANY = 2;

// Attributes (column 5).
enum : uint32_t {
    SPELLATTR_DAYTIME_ONLY = 0x00001000,
    SPELLATTR_NIGHT_ONLY = 0x00002000,
    SPELLATTR_NOT_SHAPESHIFTED = 0x00010000,
    SPELLATTR_ONLY_STEALTHED = 0x00020000,
    SPELLATTR_CASTABLE_MOUNTED = 0x01000000,
    SPELLATTR_CASTABLE_NOT_STANDING = 0x08000000,
    SPELLATTR_NOT_IN_COMBAT = 0x10000000,
};
// More attributes (column 6) and the third word (column 7).
enum : uint32_t {
    SPELLATTREX_NO_CHARM_CHECK = 0x01,
    // Two bits that count only together: HasCondition compares the masked word with the whole
    // value, so 0x40 or 0x04 alone does not bring in column 19.
    SPELLATTREX_CONDITIONS_B = 0x44,
    SPELLATTREXB_CAST_WHILE_MOVING = 0x20,
    SPELLATTREXB_TAMING = 0x10000,
};
// Condition flags (columns 18 and 19) and the interrupt flag (column 17).
enum : uint32_t {
    SPELLCOND_ONLY_MOUNTED = 0x40,
    SPELLCOND_ONLY_ABOVEWATER = 0x80,
    SPELLCOND_ONLY_UNDERWATER = 0x100,
    SPELLCOND_NOT_SHEATHED = 0x200,
    SPELLINTERRUPT_MOVEMENT = 0x01,
};
// Unit flags.
enum : uint32_t {
    UNITFLAG_SILENCED = 0x2000,
    UNITFLAG_PACIFIED = 0x20000,
    UNITFLAG_STUNNED = 0x40000,
    UNITFLAG_IN_COMBAT = 0x80000,
    UNITFLAG_CONFUSED = 0x400000,
    UNITFLAG_FLEEING = 0x800000,
};
enum : int32_t {
    // Effects, auras, targets and prevention types share this enum but not their number range: 6
    // is both SPELLEFFECT_APPLY_AURA and SPELLAURA_MOD_POSSESS. Compare each only with the column
    // of its own sort.
    SPELLEFFECT_APPLY_AURA = 6,
    SPELLEFFECT_SUMMON = 28,
    SPELLEFFECT_LEARN_SPELL = 36,
    SPELLAURA_MOD_CHARM = 2,
    SPELLAURA_MOD_POSSESS = 6,
    SPELLAURA_MOUNTED = 78,
    TARGET_PET = 5,
    PREVENTION_SILENCE = 1,
    PREVENTION_PACIFY = 2,
};
// Tested for any bit, so one of bits 0 to 3, or bit 12, is enough to count as moving.
constexpr uint32_t MOVEFLAG_MOVING_OR_FALLING = 0x100F;
constexpr uint32_t STANDFLAG_STEALTHED = 0x02;
constexpr uint32_t PLAYERBYTE_HAS_TAMED_PET = 0x01;
constexpr uint32_t kNumPowers = 5;
// Daytime: from 5:30 to 21:00, in minutes of the day.
constexpr int32_t kDayStart = 5 * 60 + 30;
// The end is exclusive: minute 330 (5:30) is day, 1259 is still day and 1260 (21:00) is night.
constexpr int32_t kDayEnd = 21 * 60;

// The checks reach cooldowns, costs, the spell book and the clock through these hooks. Each hook
// is optional and is tested for null before it is called.
UNITSPELLIMPORTS s_imports;

// A condition flag of column 18, or of column 19 when column 6 has 0x44.
bool HasCondition(const SpellRec& spell, uint32_t flag) {
    return (spell.m_AuraInterruptFlags & flag) ||
           ((spell.m_AttributesEx & SPELLATTREX_CONDITIONS_B) == SPELLATTREX_CONDITIONS_B &&
            (spell.m_ChannelInterruptFlags & flag));
}

bool Cancels(const SpellRec& spell, SPELLCANCELKIND kind) {
    // Without the hook no spell counts as cancelling anything, so a stunned or silenced unit gets
    // no exception.
    return s_imports.cancels != nullptr && s_imports.cancels(&spell, kind);
}

bool IsActivePlayerUnit(const CGUnit_C& unit) {
    return unit.IsA(TYPE_PLAYER) && unit.GetGUID() == ClntObjMgrGetActivePlayer();
}

bool IsPlayerPet(const CGUnit_C& unit) {
    const uint64_t pet = s_imports.playerPet != nullptr ? s_imports.playerPet() : 0;
    // 0 stands for no pet and is ruled out first, so that it can never match a unit's GUID.
    return pet != 0 && unit.GetGUID() == pet;
}

// Whether the game time lies in the day; false without a clock (the caller
// then refuses nothing).
bool GameMinutes(int32_t* minutes) {
    // Hands back the minute of the day through the pointer; the result only tells whether there
    // was a clock to read.
    return s_imports.gameMinutesOfDay != nullptr && s_imports.gameMinutesOfDay(minutes);
}

}  // namespace

void UnitSpellSetImports(const UNITSPELLIMPORTS* imports) {
    // The struct is copied, so the caller's own need not outlive the call. Null puts back a
    // default-built set.
    s_imports = imports != nullptr ? *imports : UNITSPELLIMPORTS();
}

const UNITSPELLIMPORTS& UnitSpellImports() { return s_imports; }

// Compares the unit's form, byte 2 of UNIT_FIELD_BYTES_1, with what the spell asks for. The reason
// is written only on false, and neither pointer may be null.
bool CGUnit_C::CheckShapeshiftRules(const SpellRec* spell, uint32_t* reason) const {
    const int32_t form = FieldByte(m_unit, UNIT_FIELD_BYTES_1, 2);
    switch (SpellCheckForm(*spell, form)) {
        case SPELLFORM_ONLY_SHAPESHIFT: *reason = SPELL_FAILED_ONLY_SHAPESHIFT; return false;
        case SPELLFORM_NOT_SHAPESHIFT: *reason = SPELL_FAILED_NOT_SHAPESHIFT; return false;
        default: return true;
    }
}

// Runs the checks in a fixed order and stops at the first that fails, so their order decides which
// reason the player sees when several apply. True means that nothing was reported.
bool CGUnit_C::CheckAndReportSpellInhibitFlags(const SpellRec* spell, CGItem_C* item) {
    // Callers look the record up from ids that scripts and the server name:
    // a missing record is refused, silently (there is no id to report).
    if (spell == nullptr) {
        return false;
    }
    const int pet = IsPlayerPet(*this) ? 1 : 0;
    // Reports the reason if a hook is set and returns false either way, so that each check can
    // report and refuse in one statement.
    auto fail = [&](uint32_t reason) {
        if (s_imports.spellFailed != nullptr) {
            s_imports.spellFailed(spell->m_ID, reason, -1, -1);
        }
        return false;
    };

    // A cast from an item looks only at the item's cooldown; the spell's own cooldown and its
    // power cost are checked only without an item.
    if (item != nullptr) {
        const int32_t entry = int32_t(item->m_objectData[OBJECT_FIELD_ENTRY]);
        if (s_imports.itemOnCooldown != nullptr && s_imports.itemOnCooldown(entry)) {
            return fail(SPELL_FAILED_ITEM_NOT_READY);
        }
    } else {
        if (s_imports.spellOnCooldown != nullptr && s_imports.spellOnCooldown(spell->m_ID, pet)) {
            return fail(SPELL_FAILED_NOT_READY);
        }
        const int32_t cost = s_imports.manaCost != nullptr ? s_imports.manaCost(spell, pet) : 0;
        int32_t have = 0;
        // A negative power type is paid from health, and 0 to 4 index the power fields. Any other
        // type leaves have at 0, so a positive cost is refused. A cost equal to what the unit has
        // is accepted.
        if (spell->m_PowerType < 0) {
            have = int32_t(m_unit[UNIT_FIELD_HEALTH]);
        } else if (uint32_t(spell->m_PowerType) < kNumPowers) {
            have = int32_t(m_unit[UNIT_FIELD_POWER1 + uint32_t(spell->m_PowerType)]);
        }
        if (have < cost) {
            return fail(SPELL_FAILED_NO_POWER);
        }
    }

    for (uint32_t e = 0; e < 3; ++e) {
        const int32_t effect = spell->m_Effect[e];
        // This refusal shows its own message with the name of the taught spell instead of going
        // through fail, so spellFailed is not called for it.
        if (effect == SPELLEFFECT_LEARN_SPELL && IsSpellKnown(spell->m_EffectTriggerSpell[e])) {
            const SpellRec* taught = g_spellDB.GetRecord(spell->m_EffectTriggerSpell[e]);
            GameUIDisplayError(gameerror::ERR_SPELL_ALREADY_KNOWN_S, "%s",
                               taught != nullptr ? taught->m_Name.Get() : "UNKNOWN");
            return false;
        }
        const int32_t aura = spell->m_EffectAura[e];
        // A summon or a charm needs both places free unless the spell waives the check. If both
        // are taken, the charm is the reason given.
        if (effect == SPELLEFFECT_SUMMON || aura == SPELLAURA_MOD_POSSESS || aura == SPELLAURA_MOD_CHARM) {
            const bool charm = GetUnitGUID(UNIT_FIELD_CHARM) != 0;
            if ((charm || GetUnitGUID(UNIT_FIELD_SUMMON) != 0) &&
                !(spell->m_AttributesEx & SPELLATTREX_NO_CHARM_CHECK)) {
                return fail(charm ? SPELL_FAILED_ALREADY_HAVE_CHARM : SPELL_FAILED_ALREADY_HAVE_SUMMON);
            }
        }
        // Either a charmed or a summoned unit will do as the pet, so the spell is refused only
        // when both fields are empty.
        if ((spell->m_ImplicitTargetA[e] == TARGET_PET || spell->m_ImplicitTargetB[e] == TARGET_PET) &&
            GetUnitGUID(UNIT_FIELD_CHARM) == 0 && GetUnitGUID(UNIT_FIELD_SUMMON) == 0) {
            return fail(SPELL_FAILED_NO_PET);
        }
    }

    const uint32_t attributes = spell->m_Attributes;
    const int32_t mount = int32_t(m_unit[UNIT_FIELD_MOUNTDISPLAYID]);
    const uint32_t moveFlags = m_move.m_moveFlags;
    const bool swimming = moveFlags & MOVEFLAG_SWIMMING;
    if (HasCondition(*spell, SPELLCOND_NOT_SHEATHED) && m_sheathed != 0) {
        return fail(SPELL_FAILED_NOT_UNSHEATHED);
    }
    if (HasCondition(*spell, SPELLCOND_ONLY_MOUNTED) && mount <= 0) {
        return fail(SPELL_FAILED_ONLY_MOUNTED);
    }
    if (!(attributes & SPELLATTR_CASTABLE_MOUNTED) && mount > 0) {
        return fail(SPELL_FAILED_NOT_MOUNTED);
    }
    // A local stand state overrides the one in the unit's fields; -1 means that there is none. 0
    // is standing, and any other value fails the test below.
    const uint32_t stand =
        m_localStandState != -1 ? uint32_t(m_localStandState) : FieldByte(m_unit, UNIT_FIELD_BYTES_1, 0);
    if (!(attributes & SPELLATTR_CASTABLE_NOT_STANDING) && stand != 0) {
        return fail(SPELL_FAILED_NOT_STANDING);
    }
    int32_t minutes = 0;
    // The clock is read only for spells tied to a time of day. If it gives no time, neither limit
    // is applied.
    if ((attributes & (SPELLATTR_DAYTIME_ONLY | SPELLATTR_NIGHT_ONLY)) && GameMinutes(&minutes)) {
        const bool day = minutes >= kDayStart && minutes < kDayEnd;
        if ((attributes & SPELLATTR_DAYTIME_ONLY) && !day) {
            return fail(SPELL_FAILED_ONLY_DAYTIME);
        }
        if ((attributes & SPELLATTR_NIGHT_ONLY) && day) {
            return fail(SPELL_FAILED_ONLY_NIGHTTIME);
        }
    }
    if (HasCondition(*spell, SPELLCOND_ONLY_UNDERWATER) && !swimming) {
        return fail(SPELL_FAILED_ONLY_UNDERWATER);
    }
    if (HasCondition(*spell, SPELLCOND_ONLY_ABOVEWATER) && swimming) {
        return fail(SPELL_FAILED_ONLY_ABOVEWATER);
    }
    // All three must hold: the spell breaks on movement, a movement bit is set, and the spell
    // lacks the attribute that allows casting on the move.
    if ((spell->m_InterruptFlags & SPELLINTERRUPT_MOVEMENT) && (moveFlags & MOVEFLAG_MOVING_OR_FALLING) &&
        !(spell->m_AttributesExB & SPELLATTREXB_CAST_WHILE_MOVING)) {
        return fail(SPELL_FAILED_MOVING);
    }
    uint32_t reason = 0;
    if (!CheckShapeshiftRules(spell, &reason)) {
        return fail(reason);
    }
    if ((attributes & SPELLATTR_ONLY_STEALTHED) && !(FieldByte(m_unit, UNIT_FIELD_BYTES_1, 3) & STANDFLAG_STEALTHED)) {
        return fail(SPELL_FAILED_ONLY_STEALTHED);
    }
    const uint32_t flags = GetUnitFlags();
    if ((attributes & SPELLATTR_NOT_IN_COMBAT) && (flags & UNITFLAG_IN_COMBAT)) {
        return fail(SPELL_FAILED_AFFECTING_COMBAT);
    }
    // Aura states count from 1 while the bits count from 0, so state 3 tests bit 2. 0 means that
    // the spell asks for none.
    if (spell->m_CasterAuraState > 0 &&
        !(m_unit[UNIT_FIELD_AURASTATE] & QBit32(uint32_t(spell->m_CasterAuraState - 1)))) {
        return fail(SPELL_FAILED_CASTER_AURASTATE);
    }
    for (uint32_t e = 0; e < 3; ++e) {
        if (spell->m_Effect[e] == SPELLEFFECT_APPLY_AURA && spell->m_EffectAura[e] == SPELLAURA_MOUNTED &&
            CanBeMounted() == 0) {
            return fail(SPELL_FAILED_NO_MOUNTS_ALLOWED);
        }
    }
    // The flag sits in the third byte of the field: 0x00010000 >> 16 gives 1. It is read only for
    // the active player. The taming hook gives the real reason, and fail then passes the code for
    // not reporting.
    if ((spell->m_AttributesExB & SPELLATTREXB_TAMING) && IsActivePlayerUnit(*this) &&
        (((GetPlayerField(PLAYER_FIELD_BYTES) >> 16) & 0xFF) & PLAYERBYTE_HAS_TAMED_PET)) {
        if (s_imports.petTameFailure != nullptr) {
            s_imports.petTameFailure(PETTAME_TOOMANY);
        }
        return fail(SPELL_FAILED_DONT_REPORT);
    }
    // These checks apply only while health is above 0. Stun, fear and confusion stop any spell,
    // silence and pacify only those of the matching prevention type; a spell that cancels the
    // state passes.
    if (int32_t(m_unit[UNIT_FIELD_HEALTH]) > 0) {
        if ((flags & UNITFLAG_STUNNED) && !Cancels(*spell, SPELLCANCEL_STUN)) {
            return fail(SPELL_FAILED_STUNNED);
        }
        if (spell->m_PreventionType == PREVENTION_SILENCE && (flags & UNITFLAG_SILENCED) &&
            !Cancels(*spell, SPELLCANCEL_SILENCE)) {
            return fail(SPELL_FAILED_SILENCED);
        }
        if (spell->m_PreventionType == PREVENTION_PACIFY && (flags & UNITFLAG_PACIFIED) &&
            !Cancels(*spell, SPELLCANCEL_PACIFY)) {
            return fail(SPELL_FAILED_PACIFIED);
        }
        if ((flags & UNITFLAG_FLEEING) && !Cancels(*spell, SPELLCANCEL_FEAR)) {
            return fail(SPELL_FAILED_FLEEING);
        }
        if ((flags & UNITFLAG_CONFUSED) && !Cancels(*spell, SPELLCANCEL_CONFUSION)) {
            return fail(SPELL_FAILED_CONFUSED);
        }
    }
    return true;
}

const SkillLineAbilityRec* UnitAbilityOf(const CGUnit_C& unit, int32_t spell) {
    // A negative id is refused before the cast to uint32_t could turn it into a huge one.
    if (s_imports.ability == nullptr || spell < 0) {
        return nullptr;
    }
    return s_imports.ability(FieldByte(unit.m_unit, UNIT_FIELD_BYTES_0, 0), FieldByte(unit.m_unit, UNIT_FIELD_BYTES_0, 1),
                             uint32_t(spell));
}

// The active player is looked up in the spell book's bits and the player's pet in its slots. For
// any other unit the answer is false, whatever it can really cast.
bool CGUnit_C::IsSpellKnown(int32_t spell) const {
    if (spell < 0) {
        return false;
    }
    if (IsActivePlayerUnit(*this)) {
        uint32_t bits = 0;
        // Eight spells share a byte: id 133 is byte 133 >> 3 = 16, bit 133 & 7 = 5.
        const uint8_t* known = s_imports.knownSpellBits != nullptr ? s_imports.knownSpellBits(&bits) : nullptr;
        // A spell id beyond the bits is one the book cannot hold: not known.
        return known != nullptr && uint32_t(spell) < bits && (known[uint32_t(spell) >> 3] & (1u << (spell & 7)));
    }
    if (IsPlayerPet(*this)) {
        const int32_t* spells = s_imports.petSpells != nullptr ? s_imports.petSpells() : nullptr;
        return spells != nullptr &&
               std::find(spells, spells + UNIT_PET_SPELL_SLOTS, spell) != spells + UNIT_PET_SPELL_SLOTS;
    }
    return false;
}

// A unit without creature stats is looked up by two bytes of its own fields, a creature through
// the skill lines of its family. Null means no ability row, which ends the rank chain in
// IsSpellSuperceded.
const SkillLineAbilityRec* CGUnit_C::LookupAbility(int32_t spell) const {
    if (m_creatureStats == nullptr) {
        return UnitAbilityOf(*this, spell);
    }
    const CreatureFamilyRec* family = g_creatureFamilyDB.GetRecord(GetCreatureFamily());
    if (family == nullptr) {
        return nullptr;
    }
    if (s_imports.petAbility == nullptr || spell < 0) {
        return nullptr;
    }
    // A line of 0 is an empty entry and is skipped; the first line with a row for the spell wins.
    for (int32_t line : family->m_SkillLine) {
        if (const SkillLineAbilityRec* rec = line != 0 ? s_imports.petAbility(line, uint32_t(spell)) : nullptr) {
            return rec;
        }
    }
    return nullptr;
}

bool CGUnit_C::IsSpellSuperceded(int32_t spell) const {
    // The rank chain comes from data: a chain longer than the table has rows
    // loops, and ends there.
    const SkillLineAbilityRec* ability = LookupAbility(spell);
    for (int32_t steps = 0;
         ability != nullptr && ability->m_SupercededBySpell > 0 && steps <= g_skillLineAbilityDB.GetNumRecords();
         ++steps) {
        // Each higher rank is tested, not just the next. If 1 leads to 2 and 2 to 3, knowing only
        // 3 still makes 1 superseded. Whether the unit knows the spell it asked about plays no
        // part.
        if (IsSpellKnown(ability->m_SupercededBySpell)) {
            return true;
        }
        ability = LookupAbility(ability->m_SupercededBySpell);
    }
    return false;
}
