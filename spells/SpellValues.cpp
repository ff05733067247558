// Spell values with the player's spell modifiers: levels, effect points,
// durations, cast times, costs, ranges and the aimed radius, all in single
// precision with integer results rounded half to even; the small record
// predicates; the modifier and pet-tame messages.

#include <cmath>
#include <cstring>

#include "base/Bytes.h"
#include "spells/SpellsInternal.h"

using namespace spellsinternal;

namespace {

// Derives spell values from record fields, the caster's level in that spell and the player's
// modifiers, fresh on each query, so a changed modifier takes effect at the next call. The two
// tables, flat and percent, are filled by the message handler at the end, and GetSpellModifiers
// sums them for the value functions. The usual path is caster, level, linear formula in 64 bits,
// limit, then modifiers. Functions that take a pet flag leave the modifiers out for a pet, since
// they belong to the player.
constexpr uint32_t kModifierBits = 32;
int32_t s_flat[kModifierBits][MAX_SPELL_MODIFIER];
int32_t s_pct[kModifierBits][MAX_SPELL_MODIFIER];

// The caster of a value: the active player, or with the pet flag its pet
// (the charmed unit, else the summoned one).
CGUnit_C* Caster(int pet) {
    CGPlayer_C* player = ActivePlayer();
    // Without an active player there is no pet either, so the result can be null in both modes.
    // Callers must accept that: LevelOf turns it into level 0 and the mana cost skips its
    // percentage branch.
    if (player == nullptr || !pet) {
        return player;
    }
    uint64_t guid = player->GetUnitGUID(UNIT_FIELD_CHARM);
    if (guid == 0) {
        guid = player->GetUnitGUID(UNIT_FIELD_SUMMON);
    }
    return UnitOf(guid);
}

// Integer division drops the remainder, so rank 299 gives level 59. The type test has to come
// before the cast to CGPlayer_C, which checks nothing itself.
int32_t LevelOf(const CGUnit_C* caster, int32_t spell) {
    if (caster == nullptr) {
        return 0;
    }
    const int32_t rank = caster->IsA(TYPE_PLAYER) ? static_cast<const CGPlayer_C*>(caster)->GetSpellRank(spell)
                                                  : caster->GetSpellRank(spell);
    return rank / 5;
}

int32_t Clamp(int64_t v) { return QSaturate<int32_t>(double(v)); }

// Decides two things in Spell_C_GetMinMaxPoints: how per-level growth is rounded and whether
// SPELLMOD_DAMAGE applies. The index is not checked here, so the caller must keep e below 3.
bool IsDamageEffect(const SpellRec* spell, uint32_t e) {
    const int32_t kind = spell->m_Effect[e], aura = spell->m_EffectAura[e];
    return kind == 2 || kind == 17 || kind == 31 || kind == 58 || aura == 3 || aura == 43;
}

// Aura 39 matches whatever its misc value is, aura 38 only for one of the two mechanics, and the
// attribute bit must be set as well. With aura 38 and misc 12, the stun predicate can be true
// while the fear predicate stays false.
bool Cancels(const SpellRec* spell, int32_t mechanic1, int32_t mechanic2) {
    if (spell == nullptr) {
        return false;
    }
    for (uint32_t e = 0; e < 3; ++e) {
        if (spell->m_Effect[e] != 6) {
            continue;
        }
        const int32_t aura = spell->m_EffectAura[e], misc = spell->m_EffectMiscValue[e];
        if (aura == 39 || (aura == 38 && (misc == mechanic1 || misc == mechanic2))) {
            return (spell->m_AttributesEx & 0x8000u) != 0;
        }
    }
    return false;
}

// Indexed directly by the reason byte of the message, so the order is part of the protocol. Entry
// 0 also serves reasons past the end.
const char* const kTameKeys[] = {
    "PETTAME_UNKNOWNERROR",  "PETTAME_INVALIDCREATURE",     "PETTAME_TOOMANY",       "PETTAME_CREATUREALREADYOWNED",
    "PETTAME_NOTTAMEABLE",   "PETTAME_ANOTHERSUMMONACTIVE", "PETTAME_UNITSCANTTAME", "PETTAME_NOPETAVAILABLE",
    "PETTAME_INTERNALERROR", "PETTAME_TOOHIGHLEVEL",        "PETTAME_DEAD",          "PETTAME_NOTDEAD",
};
constexpr uint32_t kTameFailedError = 229;

}  // namespace

// Sums the modifiers of a kind over the spell's class-mask bits; false
// (the multiplier untouched) when nothing applies.
bool GetSpellModifiers(const SpellRec* spell, uint32_t kind, int32_t& flat, float& multiplier) {
    // Cleared before any check, so flat is defined even when the function returns false.
    flat = 0;
    if (spell == nullptr || kind >= MAX_SPELL_MODIFIER) {
        return false;
    }
    int64_t flatSum = 0, pctSum = 0;
    for (uint32_t bit = 0; bit < kModifierBits; ++bit) {
        // A spell with several mask bits collects the entries of each, and percentages add up
        // rather than compound.
        if (spell->m_ModifierMask & QBit32(bit)) {
            flatSum += s_flat[bit][kind];
            pctSum += s_pct[bit][kind];
        }
    }
    flat = Clamp(flatSum);
    if (flatSum == 0 && pctSum == 0) {
        return false;
    }
    // Percentages are stored as differences from 100: -30 and +10 sum to -20, giving a multiplier
    // of 0.8. A sum below -100 stops at 0, so a value cannot change sign through the multiplier.
    const int64_t scale = pctSum + 100;
    multiplier = float(scale > 0 ? scale : 0) / 100.0f;
    return true;
}

void Spell_C_ModifySpellValue(const SpellRec* spell, int32_t& value, uint32_t kind) {
    int32_t flat = 0;
    float multiplier = 1.0f;
    if (GetSpellModifiers(spell, kind, flat, multiplier)) {
        // The flat part goes in before the percentage: 200 with -20 flat and +10 percent becomes
        // 180, then 198. Adding in 64 bits keeps the sum from overflowing.
        const float sum = float(int64_t(value) + flat);
        value = QRoundI32(sum * multiplier);
    }
}

void Spell_C_ModifySpellValue(const SpellRec* spell, float& value, uint32_t kind) {
    int32_t flat = 0;
    float multiplier = 1.0f;
    if (GetSpellModifiers(spell, kind, flat, multiplier)) {
        value = (value + float(flat)) * multiplier;
    }
}

// Overwrites the stored entry instead of adding to it, so value is the new total for that bit and
// kind. Indices outside the tables are ignored.
void Spell_C_SetSpellModifier(bool pct, uint32_t bit, uint32_t kind, int32_t value) {
    if (bit >= kModifierBits || kind >= MAX_SPELL_MODIFIER) {
        return;
    }
    (pct ? s_pct : s_flat)[bit][kind] = value;
}

void Spell_C_ClearSpellModifiers() {
    std::memset(s_flat, 0, sizeof s_flat);
    std::memset(s_pct, 0, sizeof s_pct);
}

int32_t Spell_C_GetSpellLevel(int32_t spell, int pet) { return LevelOf(Caster(pet), spell); }

// Level 0 means the caster's own level in the spell. Example for a damage effect at level 30 with
// base level 20, 0.25 points per level, one die of 5 sides and 9 base points: growth is 2.5, so
// the minimum is 1 + 2 + 9 = 12 and the maximum is 5 + 3 + 9 = 17.
void Spell_C_GetMinMaxPoints(const SpellRec* spell, uint32_t e, int32_t& minimum, int32_t& maximum, uint32_t level,
                             int pet, int noModifiers) {
    minimum = 0;
    maximum = 0;
    if (spell == nullptr || e >= 3) {
        return;
    }
    const bool damage = IsDamageEffect(spell, e);
    const int32_t aura = spell->m_EffectAura[e];
    const bool periodic = aura == 31 || aura == 32 || aura == 33 || aura == 58;
    int64_t lvl = level != 0 ? int64_t(level) : LevelOf(Caster(pet), spell->m_ID);
    if (spell->m_BaseLevel > 0) {
        lvl -= spell->m_BaseLevel;
    }
    // Below the base level the effect keeps its base numbers. Duration, cast time and cost have no
    // such floor and go on scaling with a negative difference.
    if (lvl < 0) {
        lvl = 0;
    }
    const float g = float(lvl) * spell->m_EffectRealPointsPerLevel[e];
    // Damage widens the span by truncating the minimum and taking the ceiling of the maximum.
    // Other effects round both the same way, so growth of 2.5 adds 2 to each.
    const int64_t gMin = damage ? QSaturate<int32_t>(std::trunc(double(g))) : QRoundI32(g);
    const int64_t gMax = damage ? QSaturate<int32_t>(std::ceil(double(g))) : QRoundI32(g);
    const int64_t dice = int64_t(spell->m_EffectBaseDice[e]) + lvl * spell->m_EffectDicePerLevel[e];
    minimum = Clamp(dice + gMin + spell->m_EffectBasePoints[e]);
    maximum = Clamp(int64_t(spell->m_EffectDieSides[e]) * dice + gMax + spell->m_EffectBasePoints[e]);
    if (pet || noModifiers) {
        return;
    }
    // Each pass rounds to an integer and feeds the next, so the order matters and kinds compound:
    // +10 percent on all points and +10 percent on damage turn 100 into 110, then 121.
    Spell_C_ModifySpellValue(spell, minimum, SPELLMOD_ALL_POINTS);
    Spell_C_ModifySpellValue(spell, maximum, SPELLMOD_ALL_POINTS);
    if (damage) {
        Spell_C_ModifySpellValue(spell, minimum, SPELLMOD_DAMAGE);
        Spell_C_ModifySpellValue(spell, maximum, SPELLMOD_DAMAGE);
    }
    if (periodic) {
        Spell_C_ModifySpellValue(spell, minimum, SPELLMOD_PERIODIC);
        Spell_C_ModifySpellValue(spell, maximum, SPELLMOD_PERIODIC);
    }
}

int32_t Spell_C_GetDuration(const SpellRec* spell, bool pet, bool noModifiers) {
    const SpellDurationRec* rec = spell != nullptr ? g_spellDurationDB.GetRecord(spell->m_DurationIndex) : nullptr;
    if (rec == nullptr) {
        return 0;
    }
    const int64_t l = int64_t(LevelOf(Caster(pet), spell->m_ID)) - spell->m_BaseLevel;
    const int64_t d = int64_t(rec->m_Duration) + int64_t(rec->m_DurationPerLevel) * l;
    // The row's maximum caps only the level formula: 10000 plus 1000 for each of 5 levels, capped
    // at 12000, gives 12000. Modifiers come afterwards and can exceed the cap.
    int32_t value = Clamp(d < rec->m_MaxDuration ? d : rec->m_MaxDuration);
    if (!pet && !noModifiers) {
        Spell_C_ModifySpellValue(spell, value, SPELLMOD_DURATION);
    }
    return value;
}

int32_t Spell_C_GetCastTime(int32_t spellId, int pet) {
    const SpellRec* spell = SpellOf(spellId);
    const SpellCastTimesRec* rec = spell != nullptr ? g_spellCastTimesDB.GetRecord(spell->m_CastingTimeIndex) : nullptr;
    if (rec == nullptr) {
        return 0;
    }
    const int64_t l = int64_t(LevelOf(Caster(pet), spellId)) - spell->m_BaseLevel;
    const int64_t t = int64_t(rec->m_Base) + int64_t(rec->m_PerLevel) * l;
    // Here the row's limit is a floor: 3000 minus 100 for each of 10 levels is 2000, raised to a
    // minimum of 2500. A modifier applied later can still push the result below it, even below 0,
    // so callers must handle negative times.
    int32_t value = Clamp(t > rec->m_Minimum ? t : rec->m_Minimum);
    if (!pet) {
        Spell_C_ModifySpellValue(spell, value, SPELLMOD_CAST_TIME);
    }
    return value;
}

int32_t Spell_C_GetManaCost(int32_t spellId, int pet) {
    const SpellRec* spell = SpellOf(spellId);
    if (spell == nullptr) {
        return -1;
    }
    CGUnit_C* caster = Caster(pet);
    // A percentage cost replaces the fixed one entirely and returns before level scaling and
    // modifiers. 15 percent of 1234 base mana is 185.1, truncated to 185. Without a caster the
    // fixed cost is used.
    if (spell->m_ManaCostPct != 0 && caster != nullptr) {
        const float cost = float(spell->m_ManaCostPct) / 100.0f * float(caster->m_unit[UNIT_FIELD_BASE_MANA]);
        return QSaturate<int32_t>(std::trunc(double(cost)));
    }
    const int64_t l = int64_t(LevelOf(caster, spellId)) - spell->m_BaseLevel;
    int32_t value = Clamp(int64_t(spell->m_ManaCost) + int64_t(spell->m_ManaCostPerLevel) * l);
    if (!pet) {
        Spell_C_ModifySpellValue(spell, value, SPELLMOD_COST);
    }
    return value;
}

int32_t Spell_C_GetManaCostPerSecond(int32_t spellId, int pet) {
    const SpellRec* spell = SpellOf(spellId);
    if (spell == nullptr) {
        return -1;
    }
    // The pet flag only chooses whose level counts; no modifiers apply to this cost for either
    // caster.
    const int64_t l = int64_t(LevelOf(Caster(pet), spellId)) - spell->m_BaseLevel;
    return Clamp(int64_t(spell->m_ManaPerSecond) + int64_t(spell->m_ManaPerSecondPerLevel) * l);
}

void Spell_C_GetMinMaxRange(int32_t spellId, float& minimum, float& maximum) {
    minimum = 0.0f;
    maximum = 0.0f;
    const SpellRec* spell = SpellOf(spellId);
    const SpellRangeRec* rec = spell != nullptr ? g_spellRangeDB.GetRecord(spell->m_RangeIndex) : nullptr;
    if (rec == nullptr) {
        return;
    }
    // Either bit is enough, and this test comes before the melee flag, so it wins when both are
    // set.
    if (spell->m_Attributes & 0x404u) {
        // A next-swing spell reaches as far as any, from 0.
        maximum = 100.0f;
    } else if (rec->m_Flags & 0x1u) {
        // Melee range: the player's melee reach, with the row's maximum for
        // the other side while the player attacks no one.
        if (CGPlayer_C* player = ActivePlayer()) {
            const CGUnit_C* target = UnitOf(player->m_combat.IsAttacking());
            maximum = player->CombatReachTo(target != nullptr ? CGPlayer_C::UnitReach(*target) : rec->m_RangeMax);
        }
    } else {
        minimum = rec->m_RangeMin;
        maximum = rec->m_RangeMax;
    }
    // Runs for all three branches but only on the maximum; the minimum stays as the row gives it.
    Spell_C_ModifySpellValue(spell, maximum, SPELLMOD_RANGE);
}

float Spell_C_GetSpellRadius() {
    const SpellRec* spell = SpellOf(s_spell.currentCast.spell);
    CGPlayer_C* player = ActivePlayer();
    if (spell == nullptr || player == nullptr) {
        return 0.0f;
    }
    // Uses the player's character level, not the spell-rank level of the other functions. The
    // larger radius of the first two effects wins, and a missing row counts as 0.
    const float level = float(player->m_unit[UNIT_FIELD_LEVEL]);
    float best = 0.0f;
    for (uint32_t e = 0; e < 2; ++e) {
        const SpellRadiusRec* rec = g_spellRadiusDB.GetRecord(spell->m_EffectRadiusIndex[e]);
        const float r = rec != nullptr ? rec->m_Radius + rec->m_RadiusPerLevel * level : 0.0f;
        best = r > best ? r : best;
    }
    Spell_C_ModifySpellValue(spell, best, SPELLMOD_RADIUS);
    return best;
}

bool IsShapeshiftSpell(const SpellRec* spell) {
    for (uint32_t e = 0; spell != nullptr && e < 3; ++e) {
        if (spell->m_Effect[e] == 6 && (spell->m_EffectAura[e] == 36 || spell->m_EffectAura[e] == 56)) {
            return true;
        }
    }
    return false;
}

// The 0x404 mask is the one Spell_C_GetMinMaxRange tests for next-swing spells, so the two must
// stay in step.
bool SpellInitiatesCombat(const SpellRec* spell) {
    return spell != nullptr && ((spell->m_Attributes & 0x404u) || (spell->m_AttributesEx & 0x200u));
}

bool Spell_C_CancelsStun(const SpellRec* spell) { return Cancels(spell, 12, 12); }
// Mechanic 60 is shared with the pacify test, so one such effect satisfies both. Predicates with a
// single mechanic pass it twice.
bool Spell_C_CancelsSilence(const SpellRec* spell) { return Cancels(spell, 27, 60); }
bool Spell_C_CancelsPacify(const SpellRec* spell) { return Cancels(spell, 25, 60); }
bool Spell_C_CancelsFear(const SpellRec* spell) { return Cancels(spell, 7, 7); }
bool Spell_C_CancelsConfuse(const SpellRec* spell) { return Cancels(spell, 5, 5); }

void Spell_C_PetTameFailure(uint8_t reason) {
    const char* key = reason < sizeof kTameKeys / sizeof kTameKeys[0] ? kTameKeys[reason] : kTameKeys[0];
    const char* text = GameUIFindText(key);
    char buffer[128];
    QStrCopy(buffer, text != nullptr ? text : "", sizeof buffer);
    // The text goes through a "%s" format so that percent signs in it are not read as conversions.
    GameUIDisplayError(kTameFailedError, "%s", buffer);
}

namespace spellsinternal {

int SetSpellModifier(void*, uint32_t msgId, uint32_t, CDataStore* msg) {
    uint8_t bit = 0, kind = 0;
    int32_t value = 0;
    // The read order is the message layout. The overrun test follows all three reads, so a short
    // message changes no modifier.
    msg->Get(bit).Get(kind).Get(value);
    if (!msg->IsOverrun()) {
        Spell_C_SetSpellModifier(msgId == SMSG_SET_PCT_SPELL_MODIFIER, bit, kind, value);
    }
    return 1;
}

int PetTameFailure(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint8_t reason = 0;
    msg->Get(reason);
    if (!msg->IsOverrun()) {
        Spell_C_PetTameFailure(reason);
    }
    return 1;
}

}  // namespace spellsinternal
