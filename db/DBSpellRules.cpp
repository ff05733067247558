#include "db/DBSpellRules.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/Quarn.h"
#include "db/DBClient.h"

// Effective level from the caster's rank: capped by the spell's level limit.
int32_t SpellEffectiveLevel(const SpellRec& spell, int32_t rank) {
    if (spell.m_MaxLevel > 0 && rank > 5 * spell.m_MaxLevel) {
        rank = 5 * spell.m_MaxLevel;
    }
    return rank < 0 ? 0 : rank / 5;
}

namespace {

// Sums of the flat values and percentages of the spell's modifier groups.
bool ModifierSums(const SpellRec& spell, const SpellModifiers* mods, uint32_t index, double* flat, double* pct) {
    QASSERT(index < MAX_SPELL_MODIFIER);
    *flat = 0.0;
    *pct = 0.0;
    if (mods == nullptr || index >= MAX_SPELL_MODIFIER) {
        return false;
    }
    for (uint32_t b = 0; b < NUM_SPELL_MODIFIER_GROUPS; ++b) {
        if (spell.m_ModifierMask & QBit32(b)) {
            *flat += mods->flat[b][index];
            *pct += mods->pct[b][index];
        }
    }
    return *flat != 0.0 || *pct != 0.0;
}

// (value + flat) x max(0, 100 + pct) / 100, unrounded; the value when nothing applies.
double ApplyModifier(const SpellRec& spell, const SpellModifiers* mods, uint32_t index, double value) {
    double flat;
    double pct;
    if (!ModifierSums(spell, mods, index, &flat, &pct)) {
        return value;
    }
    const double scale = 100.0 + pct;
    return (value + flat) * (scale > 0.0 ? scale : 0.0) / 100.0;
}

}  // namespace

// Applies one spell modifier index, rounding a changed value to nearest.
int32_t SpellApplyModifier(const SpellRec& spell, const SpellModifiers* mods, uint32_t index, int32_t value) {
    double flat;
    double pct;
    if (!ModifierSums(spell, mods, index, &flat, &pct)) {
        return value;
    }
    return QSaturate<int32_t>(std::nearbyint(ApplyModifier(spell, mods, index, value)));
}

// Cost of one cast; a percentage of base mana replaces the level formula.
int32_t SpellGetCost(const SpellRec& spell, int32_t level, int32_t baseMana, const SpellModifiers* mods) {
    if (spell.m_ManaCostPct != 0) {
        return static_cast<int32_t>(static_cast<int64_t>(spell.m_ManaCostPct) * baseMana / 100);
    }
    const int64_t cost = static_cast<int64_t>(spell.m_ManaCost) +
                         static_cast<int64_t>(spell.m_ManaCostPerLevel) * (level - spell.m_BaseLevel);
    return SpellApplyModifier(spell, mods, SPELLMOD_COST, QSaturate<int32_t>(static_cast<double>(cost)));
}

// Cost per second of a channel.
int32_t SpellGetCostPerSecond(const SpellRec& spell, int32_t level) {
    const int64_t cost = static_cast<int64_t>(spell.m_ManaPerSecond) +
                         static_cast<int64_t>(spell.m_ManaPerSecondPerLevel) * (level - spell.m_BaseLevel);
    return QSaturate<int32_t>(static_cast<double>(cost));
}

// Display divisor of a power type: 10 rage, 1000 happiness, else 1.
uint32_t Spell_C_GetPowerDisplayMod(int32_t powerType) { return powerType == 1 ? 10u : powerType == 4 ? 1000u : 1u; }

// Cast time in milliseconds; 0 without a cast-time row.
int32_t SpellGetCastTime(const SpellRec& spell, int32_t level, const SpellModifiers* mods) {
    const SpellCastTimesRec* rec = g_spellCastTimesDB.GetRecord(spell.m_CastingTimeIndex);
    if (rec == nullptr) {
        return 0;
    }
    const int64_t t =
        static_cast<int64_t>(rec->m_Base) + static_cast<int64_t>(rec->m_PerLevel) * (level - spell.m_BaseLevel);
    const int64_t v = t > rec->m_Minimum ? t : rec->m_Minimum;
    return SpellApplyModifier(spell, mods, SPELLMOD_CAST_TIME, QSaturate<int32_t>(static_cast<double>(v)));
}

// Duration in milliseconds; 0 without a duration row.
int32_t SpellGetDuration(const SpellRec& spell, int32_t level, const SpellModifiers* mods) {
    const SpellDurationRec* rec = g_spellDurationDB.GetRecord(spell.m_DurationIndex);
    if (rec == nullptr) {
        return 0;
    }
    const int64_t d = static_cast<int64_t>(rec->m_Duration) +
                      static_cast<int64_t>(rec->m_DurationPerLevel) * (level - spell.m_BaseLevel);
    const int64_t v = d < rec->m_MaxDuration ? d : rec->m_MaxDuration;
    return SpellApplyModifier(spell, mods, SPELLMOD_DURATION, QSaturate<int32_t>(static_cast<double>(v)));
}

// Minimum and maximum range in yards.
void SpellGetRange(const SpellRec& spell, const SpellReach* reach, const SpellModifiers* mods, float* minRange,
                   float* maxRange) {
    *minRange = 0.0f;
    *maxRange = 0.0f;
    const SpellRangeRec* rec = g_spellRangeDB.GetRecord(spell.m_RangeIndex);
    if (rec == nullptr) {
        return;
    }
    float lo = rec->m_RangeMin;
    float hi = rec->m_RangeMax;
    if (spell.m_Attributes & 0x404) {
        hi = 100.0f;
    }
    if ((rec->m_Flags & 0x1) && reach != nullptr) {
        lo = 0.0f;
        if (reach->hasTarget) {
            hi = reach->casterBoundingRadius + reach->casterCombatReach + 1.3333334f + reach->targetBoundingRadius +
                 reach->targetCombatReach;
        }
    }
    *minRange = lo;
    *maxRange = static_cast<float>(ApplyModifier(spell, mods, SPELLMOD_RANGE, hi));
}

// Radius of the targeting circle: the larger of slots 1 and 2.
float SpellGetRadius(const SpellRec& spell, int32_t casterLevel, const SpellModifiers* mods) {
    float best = 0.0f;
    for (uint32_t slot = 0; slot < 2; ++slot) {
        const SpellRadiusRec* rec = g_spellRadiusDB.GetRecord(spell.m_EffectRadiusIndex[slot]);
        if (rec != nullptr) {
            const float r = rec->m_Radius + rec->m_RadiusPerLevel * static_cast<float>(casterLevel);
            best = r > best ? r : best;
        }
    }
    return static_cast<float>(ApplyModifier(spell, mods, SPELLMOD_RADIUS, best));
}

// Whether slot's points count as damage (effects 2, 17, 31, 58; auras 3, 43).
bool SpellIsDamageEffect(const SpellRec& spell, uint32_t slot) {
    if (slot >= 3) {
        return false;
    }
    const int32_t e = spell.m_Effect[slot];
    const int32_t a = spell.m_EffectAura[slot];
    return e == 2 || e == 17 || e == 31 || e == 58 || a == 3 || a == 43;
}

// Minimum and maximum points of an effect slot (0-based).
void SpellGetEffectPoints(const SpellRec& spell, uint32_t slot, int32_t level, const SpellModifiers* mods,
                          int32_t* minPoints, int32_t* maxPoints) {
    *minPoints = 0;
    *maxPoints = 0;
    if (slot >= 3) {
        return;
    }
    int32_t lv = spell.m_BaseLevel > 0 ? level - spell.m_BaseLevel : level;
    if (lv < 0) {
        lv = 0;
    }
    const float e = static_cast<float>(lv) * spell.m_EffectRealPointsPerLevel[slot];
    const int64_t dice = static_cast<int64_t>(spell.m_EffectBaseDice[slot]) +
                         static_cast<int64_t>(lv) * spell.m_EffectDicePerLevel[slot];
    const bool damage = SpellIsDamageEffect(spell, slot);
    const int64_t eLow = damage ? QSaturate<int32_t>(std::trunc(e)) : QRoundI32(e);
    const int64_t eHigh = damage ? QSaturate<int32_t>(std::ceil(e)) : QRoundI32(e);
    int32_t lo = QSaturate<int32_t>(static_cast<double>(dice + spell.m_EffectBasePoints[slot] + eLow));
    int32_t hi = QSaturate<int32_t>(static_cast<double>(static_cast<int64_t>(spell.m_EffectDieSides[slot]) * dice +
                                                        spell.m_EffectBasePoints[slot] + eHigh));
    lo = SpellApplyModifier(spell, mods, SPELLMOD_ALL_POINTS, lo);
    hi = SpellApplyModifier(spell, mods, SPELLMOD_ALL_POINTS, hi);
    if (damage) {
        lo = SpellApplyModifier(spell, mods, SPELLMOD_DAMAGE, lo);
        hi = SpellApplyModifier(spell, mods, SPELLMOD_DAMAGE, hi);
    }
    const int32_t aura = spell.m_EffectAura[slot];
    if (aura == 31 || aura == 32 || aura == 33 || aura == 58) {
        lo = SpellApplyModifier(spell, mods, SPELLMOD_PERIODIC, lo);
        hi = SpellApplyModifier(spell, mods, SPELLMOD_PERIODIC, hi);
    }
    *minPoints = lo;
    *maxPoints = hi;
}

// The form rules: may the spell be cast in form `form` (0 none)?
SPELLFORMRESULT SpellCheckForm(const SpellRec& spell, int32_t form) {
    const SpellShapeshiftFormRec* rec = form != 0 ? g_spellShapeshiftFormDB.GetRecord(form) : nullptr;
    const bool trueForm = form != 0 && !(rec != nullptr && (rec->m_Flags & 0x1));
    const bool listed = form > 0 && (spell.m_ShapeshiftMask & QBit32(static_cast<uint32_t>(form - 1)));
    if (spell.m_ShapeshiftMask != 0 && !listed) {
        if (!((spell.m_AttributesExB & 0x80000) && !trueForm)) {
            return SPELLFORM_ONLY_SHAPESHIFT;
        }
        return SPELLFORM_OK;
    }
    if (trueForm && !listed && (spell.m_Attributes & 0x10000)) {
        return SPELLFORM_NOT_SHAPESHIFT;
    }
    return SPELLFORM_OK;
}

namespace {

// Output cursor that never overflows its buffer.
struct TextOut {
    char* buffer;
    uint32_t size;
    uint32_t length;

    void Append(const char* s, uint32_t n) {
        for (uint32_t i = 0; i < n && length + 1 < size; ++i) {
            buffer[length++] = s[i];
        }
        if (size > 0) {
            buffer[length < size ? length : size - 1] = '\0';
        }
    }
    void Append(const char* s) { Append(s, QStrLen(s)); }
};

// "%g" of a value, through the checked formatter.
void AppendNumber(TextOut& out, double v) {
    char tmp[64];
    QStrFormat(tmp, sizeof tmp, "%g", v);
    out.Append(tmp);
}

const char* Text(const SpellTextContext& c, const char* key) {
    const char* t = c.getText ? c.getText(key, c.param) : nullptr;
    return t ? t : "";
}

}  // namespace

// Replaces "$[/N;|*N;][id]letter[slot]" tokens by the spell's values.
uint32_t SpellParserReplaceText(const char* text, const SpellRec& spell, const SpellTextContext& context, char* out,
                                uint32_t size) {
    TextOut o{out, size, 0};
    if (size > 0) {
        out[0] = '\0';
    }
    if (text == nullptr) {
        return 0;
    }
    const char* p = text;
    while (*p != '\0') {
        if (*p != '$') {
            o.Append(p, 1);
            ++p;
            continue;
        }
        const char* q = p + 1;
        double factor = 1.0;
        if (*q == '/' || *q == '*') {
            const char op = *q;
            char* end = nullptr;
            const long n = std::strtol(q + 1, &end, 10);
            if (end != q + 1 && *end == ';') {
                // A divisor of 0 leaves the values as they are.
                if (op == '*') {
                    factor = static_cast<double>(n);
                } else if (n != 0) {
                    factor = 1.0 / static_cast<double>(n);
                }
                q = end + 1;
            }
        }
        const SpellRec* src = &spell;
        if (*q >= '0' && *q <= '9') {
            char* end = nullptr;
            const long id = std::strtol(q, &end, 10);
            src = g_spellDB.GetRecord(static_cast<int32_t>(id));
            q = end;
        }
        const char letter = *q;
        const char lower = static_cast<char>(letter >= 'A' && letter <= 'Z' ? letter + 32 : letter);
        if (std::strchr("abcdehimnoprstuvxz", lower) == nullptr || letter == '\0') {
            o.Append("$", 1);
            ++p;
            continue;
        }
        ++q;
        uint32_t slot = 0;
        if (*q >= '1' && *q <= '3') {
            slot = static_cast<uint32_t>(*q - '1');
            ++q;
        } else if (*q >= '0' && *q <= '9') {
            ++q;  // a digit outside 1 to 3 means slot 1
        }
        p = q;
        if (src == nullptr) {
            continue;
        }
        const SpellRec& s = *src;
        const SpellModifiers* mods = context.mods;
        int32_t lo = 0;
        int32_t hi = 0;
        switch (lower) {
            case 'a': {
                const SpellRadiusRec* r = g_spellRadiusDB.GetRecord(s.m_EffectRadiusIndex[slot]);
                const int32_t v = r ? QSaturate<int32_t>(r->m_Radius) : 0;
                AppendNumber(o, SpellApplyModifier(s, mods, SPELLMOD_RADIUS, v));
                break;
            }
            case 'b': AppendNumber(o, s.m_EffectTextValueB[slot]); break;
            case 'c': AppendNumber(o, SpellGetCost(s, context.level, context.baseMana, mods)); break;
            case 'd': {
                const int32_t ms = SpellGetDuration(s, context.level, mods);
                char tmp[128];
                if (ms < 1) {
                    o.Append(Text(context, "SPELL_DURATION_UNTIL_CANCELLED"));
                } else if (ms >= 60000) {
                    QStrFormat(tmp, sizeof tmp, Text(context, "SPELL_DURATION_MIN"), ms / 60000.0);
                    o.Append(tmp);
                } else {
                    QStrFormat(tmp, sizeof tmp, Text(context, "SPELL_DURATION_SEC"), ms / 1000.0);
                    o.Append(tmp);
                }
                break;
            }
            case 'e': AppendNumber(o, s.m_EffectTextValueE[slot]); break;
            case 'h': AppendNumber(o, SpellApplyModifier(s, mods, SPELLMOD_TEXT_H, s.m_TextValueH)); break;
            case 'i': AppendNumber(o, s.m_TextValueI); break;
            case 'm':
                SpellGetEffectPoints(s, slot, context.level, mods, &lo, &hi);
                AppendNumber(o, std::fabs((letter == 'M' ? hi : lo) * factor));
                break;
            case 'n': AppendNumber(o, SpellApplyModifier(s, mods, SPELLMOD_TEXT_N, s.m_TextValueN)); break;
            case 's':
            case 'o': {
                SpellGetEffectPoints(s, slot, context.level, mods, &lo, &hi);
                double a = lo * factor;
                double b = hi * factor;
                if (lower == 'o') {
                    const int32_t duration = SpellGetDuration(s, context.level, mods);
                    const int32_t period = s.m_EffectAuraPeriod[slot] != 0 ? s.m_EffectAuraPeriod[slot] : 5000;
                    if (period < 1 || duration < 1) {
                        a = b = 0.0;
                    } else {
                        a = a * duration / period;
                        b = b * duration / period;
                    }
                }
                if (a == b) {
                    AppendNumber(o, std::fabs(a));
                } else {
                    char tmp[128];
                    QStrFormat(tmp, sizeof tmp, Text(context, "SPELL_POINTS_SPREAD_TEMPLATE"),
                               QSaturate<int32_t>(std::fabs(a)), QSaturate<int32_t>(std::fabs(b)));
                    o.Append(tmp);
                }
                break;
            }
            case 'p': AppendNumber(o, SpellGetCostPerSecond(s, context.level)); break;
            case 'r': {
                const SpellRangeRec* r = g_spellRangeDB.GetRecord(s.m_RangeIndex < 2 ? 1 : s.m_RangeIndex);
                const int32_t v = r ? QSaturate<int32_t>(std::ceil(r->m_RangeMax)) : 0;
                AppendNumber(o, SpellApplyModifier(s, mods, SPELLMOD_RANGE, v));
                break;
            }
            case 't': AppendNumber(o, (s.m_ProcFlags & 0x8) ? 5.0 : s.m_EffectAuraPeriod[slot] / 1000.0); break;
            case 'u': AppendNumber(o, s.m_TextValueU); break;
            case 'v': AppendNumber(o, s.m_TextValueV); break;
            case 'x':
                AppendNumber(o, SpellApplyModifier(s, mods, SPELLMOD_TEXT_X, s.m_EffectChainTargets[slot]));
                break;
            case 'z': {
                const AreaTableRec* area = g_areaTableDB.GetRecord(context.bindAreaID);
                o.Append(area ? area->m_AreaName.Get() : Text(context, "HOME_INN"));
                break;
            }
            default: break;
        }
    }
    return o.length;
}

// Walks the rows from the last to the first, so the earliest row of a
// subclass is the one kept.
void SpellBuildWeaponSkillTable(uint32_t numWeaponSubclasses, std::vector<const SpellRec*>* table) {
    table->assign(numWeaponSubclasses, nullptr);
    for (int32_t r = g_spellDB.GetNumRecords() - 1; r >= 0; --r) {
        const SpellRec* spell = g_spellDB.GetRecordByIndex(r);
        const uint32_t mask = spell->m_EquippedItemSubclassMask;
        if ((spell->m_Attributes & 0x40) == 0 || spell->m_EquippedItemClass != 2 || mask == 0 ||
            (mask & (mask - 1)) != 0) {
            continue;
        }
        const uint32_t subclass = static_cast<uint32_t>(__builtin_ctz(mask));
        if (subclass < numWeaponSubclasses) {
            (*table)[subclass] = spell;
        }
    }
}
