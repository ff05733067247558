// What a unit answers about its spells, its creature record and the status
// texts before its name; players answer the spell and status questions
// with their own skills and flags.

#include <algorithm>

#include "db/ClientDB.h"
#include "dbcache/DBCache.h"
#include "objects/unit/Unit_C.h"

namespace {

// The spell attribute of spells whose casting time a creature never waits.
constexpr uint32_t SPELLATTR_RANGED = 0x2;

}  // namespace

/// A creature's rank by its level; a player answers with its own (a fault
/// of the caller to ask here).
int32_t CGUnit_C::GetSpellRank(int32_t spell) const {
    QASSERT(!IsA(TYPE_PLAYER));
    const SpellRec* rec = g_spellDB.GetRecord(spell);
    if (rec == nullptr) {
        return 0;
    }
    int64_t rank = 5 * int64_t(int32_t(GetUnitField(UNIT_FIELD_LEVEL)));
    if (rec->m_MaxLevel > 0) {
        rank = std::min(rank, 5 * int64_t(rec->m_MaxLevel));
    }
    return int32_t(std::clamp<int64_t>(rank, 0, INT32_MAX));
}

/// Base plus per-level time by rank, at least the minimum, slowed or
/// hastened by the cast speed (wide, unclamped).
int64_t CGUnit_C::CastTimeByRank(const SpellCastTimesRec& times, int32_t rank, int32_t castSpeed) {
    int64_t time = int64_t(times.m_Base) + int64_t(times.m_PerLevel) * int64_t(uint32_t(rank) / 5);
    time = std::max<int64_t>(time, times.m_Minimum);
    if (time > 0) {
        time += time * castSpeed / 100;
    }
    return time;
}

/// The time by rank; ranged spells never finish for a creature.
int32_t CGUnit_C::GetSpellCastingTime(int32_t spell) const {
    const SpellRec* rec = g_spellDB.GetRecord(spell);
    const SpellCastTimesRec* times = rec != nullptr ? g_spellCastTimesDB.GetRecord(rec->m_CastingTimeIndex) : nullptr;
    if (times == nullptr) {
        return 0;
    }
    if (rec->m_Attributes & SPELLATTR_RANGED) {
        return INT32_MAX;
    }
    int64_t time = CastTimeByRank(*times, GetSpellRank(spell), int32_t(GetUnitField(UNIT_MOD_CAST_SPEED)));
    return int32_t(std::clamp<int64_t>(time, 0, INT32_MAX));
}

/// A creature finds the spell among its family's two skill lines; a unit
/// without a creature record by its race and class.
int32_t CGUnit_C::GetSpellSkillLine(int32_t spell) const {
    const SkillLineAbilityRec* ability = LookupAbility(spell);
    return ability != nullptr ? ability->m_SkillLine : 0;
}

int32_t CGUnit_C::GetCreatureClassification() const {
    return m_creatureStats != nullptr ? m_creatureStats->m_classification : 0;
}

bool CGUnit_C::IsShapeShifted() const {
    const int32_t form = FieldByte(m_unit, UNIT_FIELD_BYTES_1, 2);
    if (form == 0) {
        return false;
    }
    const SpellShapeshiftFormRec* rec = g_spellShapeshiftFormDB.GetRecord(form);
    return rec != nullptr && (rec->m_Flags & 0x1) == 0;
}

void CGUnit_C::GetAFKText(char* buffer, uint32_t size) const {
    if (size != 0) {
        buffer[0] = '\0';
    }
}

void CGUnit_C::GetDNDText(char* buffer, uint32_t size) const {
    if (size != 0) {
        buffer[0] = '\0';
    }
}

void CGUnit_C::GetGMText(char* buffer, uint32_t size) const {
    if (size != 0) {
        buffer[0] = '\0';
    }
}
