// Effect, aura and enchantment descriptions: one line for one effect of a
// spell or one slot of an item enchantment, from the global string named
// after the kind of effect and filled with its values. The wording lives in
// the interface's global strings; every one of them is filled through the
// checked formatter, so a string that asks for more or other values than
// it is given writes nothing in their place.

#include <cstring>

#include "db/ClientDB.h"
#include "dbcache/DBCache.h"
#include "gameui/chat/Chat.h"
#include "gameui/tooltips/TooltipSpellInternal.h"
#include "spells/Spells.h"

using tooltip::Text;

namespace {

// Lookup, Optional, ProcText and NameSchool take no size and write up to this many bytes, so a
// buffer passed as their out must be at least this large.
constexpr uint32_t kFormatBytes = 64;
// Room for the longest range of two 32-bit numbers: "-2147483648-2147483647" is 22 characters and
// two negative bounds make 23, plus the terminator. The numbered names built in buffers of this
// size, such as "SPELL_SCHOOL%d_NAME", fit with an 11-character number too.
constexpr uint32_t kValueBytes = 32;

// Indexed by the effect number, so the position of an entry is its meaning and the null gaps must
// stay. A null entry makes GetSpellEffectString leave its buffer empty.
const char* const kEffectNames[64] = {
    nullptr,
    "SPELL_EFFECT_INSTAKILL",
    "SPELL_EFFECT_SCHOOL_DAMAGE",
    "SPELL_EFFECT_DUMMY",
    "SPELL_EFFECT_PORTAL_TELEPORT",
    "SPELL_EFFECT_TELEPORT_UNITS",
    nullptr,
    nullptr,
    "SPELL_EFFECT_MANA_DRAIN",
    "SPELL_EFFECT_HEALTH_LEECH",
    "SPELL_EFFECT_HEAL",
    "SPELL_EFFECT_BIND",
    "SPELL_EFFECT_PORTAL",
    "SPELL_EFFECT_RITUAL_BASE",
    "SPELL_EFFECT_RITUAL_SPECIALIZE",
    "SPELL_EFFECT_RITUAL_ACTIVATE_PORTAL",
    nullptr,
    "SPELL_EFFECT_WEAPON_DAMAGE_NOSCHOOL",
    "SPELL_EFFECT_RESURRECT",
    "SPELL_EFFECT_ADD_EXTRA_ATTACKS",
    "SPELL_EFFECT_DODGE",
    "SPELL_EFFECT_EVADE",
    "SPELL_EFFECT_PARRY",
    "SPELL_EFFECT_BLOCK",
    "SPELL_EFFECT_CREATE_ITEM",
    nullptr,
    nullptr,
    nullptr,
    "SPELL_EFFECT_SUMMON",
    "SPELL_EFFECT_LEAP",
    "SPELL_EFFECT_ENERGIZE",
    "SPELL_EFFECT_WEAPON_PERCENT_DAMAGE",
    "SPELL_EFFECT_TRIGGER_MISSILE",
    "SPELL_EFFECT_OPEN_LOCK",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "SPELL_EFFECT_DISPEL",
    "SPELL_EFFECT_LANGUAGE",
    nullptr,
    "SPELL_EFFECT_SUMMON_WILD",
    "SPELL_EFFECT_SUMMON_GUARDIAN",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "SPELL_EFFECT_TRADE_SKILL",
    "SPELL_EFFECT_STEALTH",
    "SPELL_EFFECT_DETECT",
    "SPELL_EFFECT_SUMMON_OBJECT",
    "SPELL_EFFECT_FORCE_CRITICAL_HIT",
    nullptr,
    "SPELL_EFFECT_ENCHANT_ITEM",
    "SPELL_EFFECT_ENCHANT_ITEM_TEMPORARY",
    "SPELL_EFFECT_TAMECREATURE",
    "SPELL_EFFECT_SUMMON_PET",
    nullptr,
    "SPELL_EFFECT_WEAPON_DAMAGE",
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    "SPELL_EFFECT_THREAT",
};

// Indexed by the enchantment slot's kind. Kind 4 starts from the armor name here, but
// GetItemEnchantString swaps in the resistance string when the slot carries a school.
const char* const kEnchantNames[5] = {nullptr, "ITEM_ENCHANTMENT_PROC", "ITEM_ENCHANTMENT_DAMAGE",
                                      "ITEM_ENCHANTMENT_BUFF_EQUIPPED", "ITEM_ENCHANTMENT_ADD_ARMOR"};

// Indexed by the spell's m_PowerType; the token becomes the last part of the string name built for
// aura 85.
const char* const g_powerTokens[5] = {"MANA_POINTS", "RAGE_POINTS", "FOCUS_POINTS", "ENERGY_POINTS",
                                      "HAPPINESS_POINTS"};

// The type comes straight from a spell record and is signed, so both ends are checked before it is
// used as an index.
const char* EffectName(int32_t type) {
    return type >= 0 && type < int32_t(std::size(kEffectNames)) ? kEffectNames[type] : nullptr;
}

/// The name with the detail level's suffix.
void DetailName(char* out, uint32_t size, const char* name, TOOLTIP_DETAIL detail) {
    // A detail outside the known range counts as level 1, the plain name without a suffix.
    // "SPELL_EFFECT_HEAL" thus becomes "SPELL_EFFECT_HEAL_GEN" at level 0 and
    // "SPELL_EFFECT_HEAL_VERBOSE" at level 2.
    const uint32_t level = detail >= TOOLTIP_DETAIL_GENERAL && detail <= TOOLTIP_DETAIL_VERBOSE ? uint32_t(detail) : 1;
    QStrCopy(out, "", size);
    // The suffix forms are our own constants.
    switch (level) {
        case 0: QStrPrintf(out, size, "%s_GEN", name); break;
        case 2: QStrPrintf(out, size, "%s_VERBOSE", name); break;
        default: QStrCopy(out, name, size); break;
    }
}

/// The text of a built name (the name itself when the string is missing).
const char* Lookup(char* out, const char* name, int count) {
    // Falling back to the name makes a missing string visible in the tooltip instead of leaving a
    // blank. Returning out lets the call sit inside the argument list of a formatter call.
    const char* text = Text(name, count);
    QStrCopy(out, text[0] != '\0' ? text : name, kFormatBytes);
    return out;
}

/// The format of a kind's name with the detail suffix, falling back to the name.
const char* Format(char* out, const char* kind, TOOLTIP_DETAIL detail, int count) {
    // Twice the format size, because callers pass kinds that already carry parts such as
    // "_NOSCHOOL_ADD" and the detail suffix still has to fit behind them.
    char name[kFormatBytes * 2];
    DetailName(name, sizeof name, kind, detail);
    return Lookup(out, name, count);
}

/// A string that may be missing: "" then, no fallback.
const char* Optional(char* out, const char* name, int count) {
    // The empty result is a signal: GetAuraEffectString tests it to learn whether a "_NEG" wording
    // exists, which the fallback in Lookup would hide.
    QStrCopy(out, Text(name, count), kFormatBytes);
    return out;
}

// A value or range as text, together with the count handed to the string lookup. The count is the
// number itself for a single value and -1 for a range.
struct VALUES {
    char text[kValueBytes];
    int count;
};

// Takes 64-bit bounds because callers add to or negate 32-bit points first, and negating the
// lowest 32-bit value would overflow in 32 bits. The bounds are clamped only here: (5, 5) gives
// "5" with count 5, (3, 7) gives "3-7" with count -1.
VALUES Values(int64_t minimum, int64_t maximum) {
    VALUES v{};
    const int32_t lo = QSaturate<int32_t>(minimum), hi = QSaturate<int32_t>(maximum);
    if (lo == hi) {
        QStrPrintf(v.text, sizeof v.text, "%d", lo);
        v.count = lo;
    } else {
        QStrPrintf(v.text, sizeof v.text, "%d-%d", lo, hi);
        v.count = -1;
    }
    return v;
}

// Builds the string name from the number, so school 2 reads "SPELL_SCHOOL2_NAME". The out buffer
// must hold kValueBytes, and it is returned so the call can be used directly as a format argument.
const char* SchoolName(char* out, int32_t school) {
    char name[kValueBytes];
    QStrPrintf(name, sizeof name, "SPELL_SCHOOL%d_NAME", school);
    QStrCopy(out, Text(name), kValueBytes);
    return out;
}

/// A record's "Invalid ..." text, for data that names a row the tables lack.
void Invalid(char* buffer, uint32_t size, const char* what, int32_t id) {
    QStrPrintf(buffer, size, "Invalid %s (%d)!  Tell Marten", what, id);
}

/// The format filled with a record's name (after the value text when one
/// is given), or the "Invalid ..." text when the tables lack the record.
void FillNamed(char* buffer, uint32_t size, const char* fmt, const char* values, const char* name, const char* what,
               int32_t id) {
    // A null name means that the row is missing, not that it has no name: Loc turns a null text
    // into "", so an unnamed row still fills the format.
    if (name == nullptr) {
        Invalid(buffer, size, what, id);
    } else if (values != nullptr) {
        // The value text goes first and the name second; strings used with both must ask for them
        // in that order.
        QStrFormatText(buffer, size, fmt, values, name);
    } else {
        QStrFormatText(buffer, size, fmt, name);
    }
}

/// The format filled with the value text, or left unfilled without one.
void FillValues(char* buffer, uint32_t size, const char* fmt, const char* values) {
    if (values != nullptr) {
        QStrFormatText(buffer, size, fmt, values);
    } else {
        QStrFormatText(buffer, size, fmt);
    }
}

const char* SpellName(const SpellRec* spell) { return spelltip::Loc(spell->m_Name); }

// The names of the records effects and auras refer to, null for a record
// the tables lack.
const char* SpellNameOf(int32_t id) {
    const SpellRec* rec = g_spellDB.GetRecord(id);
    return rec != nullptr ? SpellName(rec) : nullptr;
}

/// A cache record's name, or null while the record is on its way.
template <class CACHE, class CALLBACK>
const char* CachedName(CACHE& cache, int32_t id, const SpellRec* spell, CALLBACK callback) {
    // The request is tied to the spell's ID and carries the callback along with the tooltip's
    // m_spellID member, so each kind of cache needs the callback that matches it.
    const auto* rec = cache.GetRecord(id, spelltip::QueryGUID(spell->m_ID), callback, &CGTooltip::m_spellID);
    if (rec == nullptr) {
        // Counts the names this text still waits for. Callers that get null leave their buffer
        // empty instead of showing an "Invalid ..." text, since the record may yet arrive.
        ++spelltip::Outstanding();
        return nullptr;
    }
    // A record that is present but unnamed gives "", which keeps null reserved for a record that
    // is still pending.
    return rec->m_name[0] != nullptr ? rec->m_name[0] : "";
}

// The localised name column of a table's row, null for a row the table
// lacks.
template <class DB, class REC>
const char* RowName(DB& table, int32_t id, DBLocString REC::*column) {
    // The column is passed as a pointer to member, so the record type is deduced from it and one
    // body serves tables with different layouts.
    const REC* rec = table.GetRecord(id);
    return rec != nullptr ? spelltip::Loc(rec->*column) : nullptr;
}

const char* DispelName(int32_t id) { return RowName(g_spellDispelTypeDB, id, &SpellDispelTypeRec::m_Name); }
const char* LanguageName(int32_t id) { return RowName(g_languagesDB, id, &LanguagesRec::m_Name); }
const char* CreatureTypeName(int32_t id) { return RowName(g_creatureTypeDB, id, &CreatureTypeRec::m_DisplayName); }
const char* SkillLineName(int32_t id) { return RowName(g_skillLineDB, id, &SkillLineRec::m_DisplayName); }
const char* FormName(int32_t id) { return RowName(g_spellShapeshiftFormDB, id, &SpellShapeshiftFormRec::m_Name); }
const char* ResourceName(int32_t id) { return RowName(g_lockTypeDB, id, &LockTypeRec::m_EffectText2); }

const char* EffectTypeName(int32_t effect) {
    // Searches row by row because the effect number is matched against m_EnumID, not against the
    // row's position. No match gives null, which FillNamed turns into the "Invalid ..." text.
    for (int32_t r = 0; r < g_spellEffectNamesDB.GetNumRecords(); ++r) {
        const SpellEffectNamesRec* rec = g_spellEffectNamesDB.GetRecordByIndex(r);
        if (rec->m_EnumID == effect) {
            return spelltip::Loc(rec->m_Name);
        }
    }
    return nullptr;
}

// The row of an aura type from the spell visuals' aura-name table, built
// once at start-up; null outside 0..130 or while the table is not built.
const SpellAuraNamesRec* AuraRow(int32_t aura) { return aura >= 0 ? SpellVisualsAuraName(uint32_t(aura)) : nullptr; }

const char* AuraName(int32_t aura) {
    const SpellAuraNamesRec* rec = AuraRow(aura);
    return rec != nullptr ? spelltip::Loc(rec->m_Name) : nullptr;
}

// Chooses among four wordings, with or without a school and with or without "_ADD", and looks the
// format up anew; the one the caller already fetched covers only the plain case.
void SchoolDamage(char* buffer, uint32_t size, const SpellRec* spell, const char* kind, TOOLTIP_DETAIL detail,
                  const VALUES& v) {
    const bool noSchool = spell->m_School == 0;
    char fmt[kFormatBytes];
    char name[kFormatBytes * 2];
    const uint32_t attributes = spell->m_Attributes;
    // The "_ADD" wording needs at least one of the bits 0x400 and 0x2 set and the bit 0x4 clear:
    // 0x400 selects it, 0x404 does not. Without a school the name grows in a fixed order, kind,
    // "_NOSCHOOL", "_ADD", then the detail suffix.
    if ((attributes & 0x402) != 0 && (attributes & 0x4) == 0) {
        QStrPrintf(name, sizeof name, "%s%s_ADD", kind, noSchool ? "_NOSCHOOL" : "");
        Format(fmt, name, detail, v.count);
    } else if (noSchool) {
        QStrPrintf(name, sizeof name, "%s_NOSCHOOL", kind);
        Format(fmt, name, detail, v.count);
    } else {
        Format(fmt, kind, detail, v.count);
    }
    // The number of arguments has to follow the same noSchool test that chose the format, since
    // the "_NOSCHOOL" strings have no place for a school name.
    if (noSchool) {
        QStrFormatText(buffer, size, fmt, v.text);
    } else {
        char school[kValueBytes];
        QStrFormatText(buffer, size, fmt, v.text, SchoolName(school, spell->m_School));
    }
}

// Describes the four summoning effects. The fmt passed in is the ordinary wording for the type,
// kept unless a special single or tamed wording replaces it.
void Summon(char* buffer, uint32_t size, const SpellRec* spell, uint32_t e, int32_t type, int32_t minimum,
            int32_t maximum, TOOLTIP_DETAIL detail, const VALUES& v, const char* fmt) {
    const int32_t creature = spell->m_EffectMiscValue[e];
    const char* name = nullptr;
    // Creature 0 means that no particular creature is named, so nothing is queried and name stays
    // null. For any other number a null name means the record is pending, and the buffer is left
    // as the caller emptied it.
    if (creature != 0) {
        name = CachedName(g_creatureDBCache, creature, spell, TooltipSpellCreatureStatsCallback);
        if (name == nullptr) {
            return;
        }
    }
    char single[kFormatBytes];
    // Types 28 and 56 take this branch whatever their count, so their text never shows one. Types
    // 41 and 42 come here only for exactly one creature: type 41 with 1 to 1 uses the "_SINGLE"
    // string and the name alone, while 2 to 3 fills the ordinary string with "2-3" and the name.
    if ((minimum == 1 && maximum == 1) || type == 28 || type == 56) {
        const char* kind = nullptr;
        if (type == 56 && creature == 0) {
            kind = "SPELL_EFFECT_SUMMON_PET_TAMED";
        } else if (type == 41) {
            kind = "SPELL_EFFECT_SUMMON_WILD_SINGLE";
        } else if (type == 42) {
            kind = "SPELL_EFFECT_SUMMON_GUARDIAN_SINGLE";
        }
        // Type 28, and type 56 with a creature number, match no special wording and keep the
        // caller's format.
        if (kind != nullptr) {
            fmt = Format(single, kind, detail, v.count);
        }
        if (name != nullptr) {
            QStrFormatText(buffer, size, fmt, name);
        } else {
            QStrFormatText(buffer, size, fmt);
        }
    } else if (name != nullptr) {
        QStrFormatText(buffer, size, fmt, v.text, name);
    } else {
        QStrFormatText(buffer, size, fmt);
    }
}

/// The proc event's text ("" when the interface has none); never a format
/// by itself.
const char* ProcText(char* out, const SpellRec* spell) {
    // The whole flag word forms the name, so every combination of flags needs a string of its own:
    // flags 0x14 look up "PROC_EVENT20_DESC".
    char name[kValueBytes];
    QStrPrintf(name, sizeof name, "PROC_EVENT%d_DESC", int32_t(spell->m_ProcFlags));
    QStrCopy(out, Text(name), kFormatBytes);
    return out;
}

/// The proc text with the school name in place of its first "%s". The
/// text is never used as a format: its other marks stay as they are.
void NameSchool(char* out, const char* proc, const char* school) {
    // Only the first mark is replaced: "struck by %s for %s" with "Fire" becomes "struck by Fire
    // for %s". A text without a mark is copied whole.
    const char* mark = std::strstr(proc, "%s");
    if (mark == nullptr) {
        QStrCopy(out, proc, kFormatBytes);
        return;
    }
    // The pieces are appended one after another, so out must start as an empty string. It must
    // also be a different buffer from proc, which is still read after this.
    out[0] = '\0';
    TextParserAppendN(out, kFormatBytes, proc, size_t(mark - proc));
    QStrPack(out, school, kFormatBytes);
    // The offset of 2 steps over the "%s" just replaced.
    QStrPack(out, mark + 2, kFormatBytes);
}

constexpr const char* kProcMissing = "Proc flag not found in global strings. Tell Corwin.";

}  // namespace

namespace spelltip {

// One counter shared by all the texts, returned by reference so that callers can both read and set
// it. CachedName adds one for each record that has not arrived.
uint32_t& Outstanding() {
    static uint32_t s_outstanding = 0;
    return s_outstanding;
}

// Never returns null, so the result can be handed to the formatter unchecked, and null from the
// name helpers keeps its one meaning of a missing row.
const char* Loc(const DBLocString& s) {
    const char* text = s.Get();
    return text != nullptr ? text : "";
}

}  // namespace spelltip

// An aura type without a row, or a row without a key, gets a fixed token. Lookup shows a name that
// has no string, so such an aura is noticeable in the tooltip rather than blank.
const char* GetSpellAuraEffectToken(int32_t auraType) {
    const SpellAuraNamesRec* rec = AuraRow(auraType);
    return rec != nullptr && rec->m_TextKey != nullptr ? rec->m_TextKey : "INVALID_SPELL_AURA_EFFECT";
}

// Writes the line for one of a spell's three effects. Slots with an aura are passed on to
// GetAuraEffectString; for the others the points become a value text, the effect number picks the
// format, and the switch supplies the arguments that format expects. An empty buffer means there
// is nothing to show or that a name is still pending.
void CGTooltip::GetSpellEffectString(char* buffer, uint32_t size, const SpellRec* spell, uint32_t e,
                                     uint32_t casterLevel, int pet, TOOLTIP_DETAIL detail) {
    if (buffer == nullptr || size == 0 || spell == nullptr) {
        return;
    }
    buffer[0] = '\0';
    if (e >= 3) {
        return;
    }
    // The aura takes precedence over the effect type. This test must stay ahead of the one for the
    // general detail, because auras have general wordings and plain effects get none.
    if (spell->m_EffectAura[e] != 0) {
        GetAuraEffectString(buffer, size, spell, e, casterLevel, pet, detail);
        return;
    }
    if (detail == TOOLTIP_DETAIL_GENERAL) {
        return;
    }
    const int32_t type = spell->m_Effect[e];
    int32_t minimum = 0, maximum = 0;
    Spell_C_GetMinMaxPoints(spell, e, minimum, maximum, casterLevel, pet, 1);
    int64_t lo = minimum, hi = maximum;
    // The stored points of these two types are offsets from a base, 1 for type 19 and 100 for type
    // 31. Type 31 with points 25 to 50 reads "125-150". The bounds are 64-bit, so the additions
    // cannot overflow.
    if (type == 19) {
        lo += 1;
        hi += 1;
    } else if (type == 31) {
        lo += 100;
        hi += 100;
    }
    const VALUES v = Values(lo, hi);
    const char* kind = EffectName(type);
    if (kind == nullptr) {
        return;
    }
    char fmt[kFormatBytes];
    // Fetched before the switch for every type; SchoolDamage and Summon may replace it with a more
    // specific wording.
    Format(fmt, kind, detail, v.count);
    const int32_t misc = spell->m_EffectMiscValue[e];
    switch (type) {
        case 1:
        case 3:
        case 4:
        case 5:
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
        case 20:
        case 21:
        case 22:
        case 23:
        case 29:
        case 51:
        case 53:
        // These types are described by their string alone, so no value is passed.
        case 54: QStrFormatText(buffer, size, fmt); break;
        case 8:
        case 9:
        case 10:
        case 17:
        case 18:
        case 19:
        case 30:
        case 31:
        case 48:
        case 49:
        case 55:
        case 58: QStrFormatText(buffer, size, fmt, v.text); break;
        case 2: SchoolDamage(buffer, size, spell, kind, detail, v); break;
        case 24: {
            // The item number sits in its own field, not in the misc value. While the item's
            // record is pending the line stays empty.
            const char* name =
                CachedName(g_itemDBCache, spell->m_EffectItemType[e], spell, TooltipSpellItemStatsCallback);
            if (name != nullptr) {
                QStrFormatText(buffer, size, fmt, name);
            }
            break;
        }
        case 28:
        case 41:
        case 42:
        case 56:
            // Summon compares the bounds with 1 as 32-bit numbers, so they are clamped in the same
            // way as in Values.
            Summon(buffer, size, spell, e, type, QSaturate<int32_t>(lo), QSaturate<int32_t>(hi), detail, v, fmt);
            break;
        case 32: {
            const int32_t trigger = spell->m_EffectTriggerSpell[e];
            FillNamed(buffer, size, fmt, nullptr, SpellNameOf(trigger), "trigger spell", trigger);
            break;
        }
        case 33: {
            const LockTypeRec* lock = g_lockTypeDB.GetRecord(misc);
            if (lock != nullptr) {
                // The lock strings take three values in this order: both effect texts of the lock
                // type, then the value text.
                QStrFormatText(buffer, size, fmt, spelltip::Loc(lock->m_EffectText1),
                               spelltip::Loc(lock->m_EffectText2), v.text);
            } else {
                Invalid(buffer, size, "lock type", misc);
            }
            break;
        }
        case 38: FillNamed(buffer, size, fmt, v.text, DispelName(misc), "dispel type", misc); break;
        case 39: FillNamed(buffer, size, fmt, v.text, LanguageName(misc), "language ID", misc); break;
        // The trade skill's name is the name of the spell itself.
        case 47: QStrFormatText(buffer, size, fmt, SpellName(spell)); break;
        case 50: {
            const char* name = CachedName(g_gameObjectDBCache, misc, spell, TooltipSpellGameObjectStatsCallback);
            if (name != nullptr) {
                QStrFormatText(buffer, size, fmt, name);
            }
            break;
        }
        default: break;
    }
}

// Writes the line for an aura slot. It settles the string token, the school and the signed values
// first, then fetches up to four wordings, swaps in the negative ones where they apply, and lets
// the switch fill the chosen wording. The order matters: the sign is dropped only once a negative
// wording is known to exist, and the value text is built after that.
void CGTooltip::GetAuraEffectString(char* buffer, uint32_t size, const SpellRec* spell, uint32_t e,
                                    uint32_t casterLevel, int pet, TOOLTIP_DETAIL detail) {
    if (buffer == nullptr || size == 0 || spell == nullptr) {
        return;
    }
    buffer[0] = '\0';
    if (e >= 3) {
        return;
    }
    const int32_t aura = spell->m_EffectAura[e];
    const int32_t misc = spell->m_EffectMiscValue[e];
    // Aura 12 has a second wording: either of the two lowest interrupt flags selects the sleep
    // token.
    const char* token =
        aura == 12 && (spell->m_AuraInterruptFlags & 0x3) != 0 ? "SPELL_AURA_MOD_SLEEP" : GetSpellAuraEffectToken(aura);
    // The school: the misc value for auras whose row says so, else the spell's.
    char school[kValueBytes] = "";
    bool hasSchool = false;
    const SpellAuraNamesRec* row = AuraRow(aura);
    // For these rows the misc value alone decides: negative stands for all magical schools,
    // positive names one school, and 0 means none. The spell's own school is not used as a
    // fallback.
    if (row != nullptr && row->m_SpecialMiscValue == 3) {
        if (misc < 0) {
            QStrCopy(school, Text("SPELL_SCHOOLMAGICAL"), sizeof school);
            hasSchool = true;
        } else if (misc != 0) {
            SchoolName(school, misc);
            hasSchool = true;
        }
    } else if (spell->m_School != 0) {
        SchoolName(school, spell->m_School);
        hasSchool = true;
    }
    int32_t minimum = 0, maximum = 0;
    Spell_C_GetMinMaxPoints(spell, e, minimum, maximum, casterLevel, pet, 1);
    int64_t lo = minimum, hi = maximum;
    // Brings the points into the form the text speaks of. Points of 60 become 40 for aura 33, and
    // points of -30 become 30 for aura 9. It has to come before the count and the sign test, which
    // both work on the converted numbers.
    if (aura == 33) {
        lo = 100 - lo;
        hi = 100 - hi;
    } else if (aura == 9) {
        lo = -lo;
        hi = -hi;
    }
    // The same rule as in Values, worked out early because the string lookups need the count
    // before the value text can be built.
    const int count = QSaturate<int32_t>(lo) == QSaturate<int32_t>(hi) ? QSaturate<int32_t>(lo) : -1;
    char mainName[kFormatBytes * 2], name[kFormatBytes * 2], noSchoolName[kFormatBytes * 2];
    char main[kFormatBytes], mainNeg[kFormatBytes], noSchool[kFormatBytes], noSchoolNeg[kFormatBytes];
    // The suffixes have a fixed order. For "SPELL_AURA_MOD_SLEEP" at the verbose level the four
    // names end in "_VERBOSE", "_VERBOSE_NEG", "_NOSCHOOL_VERBOSE" and "_NOSCHOOL_VERBOSE_NEG".
    // The plain forms fall back to their names; the negative forms may come out empty.
    DetailName(mainName, sizeof mainName, token, detail);
    Lookup(main, mainName, count);
    QStrPrintf(name, sizeof name, "%s_NEG", mainName);
    Optional(mainNeg, name, count);
    QStrPrintf(name, sizeof name, "%s_NOSCHOOL", token);
    DetailName(noSchoolName, sizeof noSchoolName, name, detail);
    Lookup(noSchool, noSchoolName, count);
    QStrPrintf(name, sizeof name, "%s_NEG", noSchoolName);
    Optional(noSchoolNeg, name, count);
    bool negated = false;
    // A "_NEG" string words the loss itself, so the number must lose its minus sign: -10 is shown
    // as 10 with that string. Without such a string the ordinary wording keeps the signed number.
    if (QSaturate<int32_t>(hi) < 0 && mainNeg[0] != '\0') {
        QStrCopy(main, mainNeg, sizeof main);
        QStrCopy(noSchool, noSchoolNeg, sizeof noSchool);
        lo = -lo;
        hi = -hi;
        negated = true;
    }
    const VALUES v = Values(lo, hi);
    // The division by 1000 drops the fraction, so a period of 2500 is shown as 2.
    const int32_t tick = int32_t(double(spell->m_EffectAuraPeriod[e]) / 1000.0);
    const bool general = detail == TOOLTIP_DETAIL_GENERAL;
    // The value text the detailed forms add; the general forms leave it out.
    const char* values = general ? nullptr : v.text;
    char proc[kFormatBytes];
    switch (aura) {
        case 2:
        case 6:
        case 10:
        case 16:
        case 17:
        case 18:
        case 19:
        case 28:
        case 31:
        case 32:
        case 33:
        case 34:
        case 35:
        case 46:
        case 47:
        case 48:
        case 49:
        case 50:
        case 51:
        case 52:
        case 54:
        case 55:
        case 57:
        case 58: FillValues(buffer, size, main, values); break;
        case 5:
        case 7:
        case 9:
        case 11:
        case 12:
        case 25:
        case 26:
        case 27:
        case 60:
        case 61:
        case 62:
        case 63:
        case 64:
        case 65:
        case 66:
        case 67:
        case 68:
        case 76:
        case 78:
        case 82:
        case 84:
        case 88: QStrFormatText(buffer, size, main); break;
        case 13:
        case 14:
        case 15:
        case 69:
        case 79:
        case 81:
        case 87:
            // Four ways to fill the string: the general forms omit the value, and the "_NOSCHOOL"
            // forms omit the school. Where both appear, the value comes before the school.
            if (general) {
                hasSchool ? QStrFormatText(buffer, size, main, school) : QStrFormatText(buffer, size, noSchool);
            } else {
                hasSchool ? QStrFormatText(buffer, size, main, v.text, school)
                          : QStrFormatText(buffer, size, noSchool, v.text);
            }
            break;
        case 3:
            // The same four forms as for the school auras above, with the tick length as the last
            // argument in each.
            if (general) {
                hasSchool ? QStrFormatText(buffer, size, main, school, tick)
                          : QStrFormatText(buffer, size, noSchool, tick);
            } else {
                hasSchool ? QStrFormatText(buffer, size, main, v.text, school, tick)
                          : QStrFormatText(buffer, size, noSchool, v.text, tick);
            }
            break;
        case 8:
        case 24:
        case 53:
            if (general) {
                // Aura 24 has a separate general wording for power type 1. It replaces main before
                // the fill, so it receives the tick length like the ordinary one.
                if (aura == 24 && spell->m_PowerType == 1) {
                    QStrCopy(main, Text("SPELL_AURA_PERIODIC_RAGE_GEN"), sizeof main);
                }
                QStrFormatText(buffer, size, main, tick);
            } else {
                QStrFormatText(buffer, size, main, v.text, tick);
            }
            break;
        case 20:
        case 21: QStrCopy(buffer, "ERROR: Bad spell effect!  Tell Marten", size); break;
        case 22:
            // Misc value 0 means armor, which has strings of its own instead of a school name. The
            // negated flag carries over the earlier decision, so the wording matches the sign that
            // the value text now has.
            if (misc == 0) {
                char armor[kFormatBytes], armorNeg[kFormatBytes];
                Format(armor, "SPELL_AURA_MOD_ARMOR", detail, count);
                DetailName(name, sizeof name, "SPELL_AURA_MOD_ARMOR", detail);
                QStrPack(name, "_NEG", sizeof name);
                Optional(armorNeg, name, count);
                FillValues(buffer, size, negated ? armorNeg : armor, values);
            } else {
                general ? QStrFormatText(buffer, size, main, school)
                        : QStrFormatText(buffer, size, main, v.text, school);
            }
            break;
        case 23: {
            const char* trigger = SpellNameOf(spell->m_EffectTriggerSpell[e]);
            if (trigger != nullptr) {
                QStrFormatText(buffer, size, main, trigger, tick);
            } else {
                Invalid(buffer, size, "trigger spell", spell->m_EffectTriggerSpell[e]);
            }
            break;
        }
        case 29:
        case 80: {
            char stat[kValueBytes], statName[kValueBytes];
            // A negative misc value covers all stats with one string; otherwise the number is
            // built into the name, so 3 looks up "SPELL_STAT3_NAME".
            if (misc < 0) {
                QStrCopy(stat, Text("SPELL_STATALL"), sizeof stat);
            } else {
                QStrPrintf(statName, sizeof statName, "SPELL_STAT%d_NAME", misc);
                QStrCopy(stat, Text(statName), sizeof stat);
            }
            general ? QStrFormatText(buffer, size, main, stat) : QStrFormatText(buffer, size, main, v.text, stat);
            break;
        }
        // In the general form values is null, so FillNamed passes the skill's name alone.
        case 30: FillNamed(buffer, size, main, values, SkillLineName(misc), "skill line", misc); break;
        case 36: FillNamed(buffer, size, main, nullptr, FormName(misc), "shapeshift form", misc); break;
        case 37: FillNamed(buffer, size, main, nullptr, EffectTypeName(misc), "spell effect", misc); break;
        case 38: FillNamed(buffer, size, main, nullptr, AuraName(misc), "spell aura", misc); break;
        case 39:
        case 40: QStrFormatText(buffer, size, main, school); break;
        case 41: FillNamed(buffer, size, main, nullptr, DispelName(misc), "dispel type", misc); break;
        case 42: {
            const char* procSpell = SpellNameOf(spell->m_EffectTriggerSpell[e]);
            if (procSpell == nullptr) {
                Invalid(buffer, size, "proc spell", spell->m_EffectTriggerSpell[e]);
                break;
            }
            ProcText(proc, spell);
            if (proc[0] == '\0') {
                QStrFormatText(buffer, size, main, procSpell, kProcMissing);
                break;
            }
            char filled[kFormatBytes];
            const char* text = proc;
            // Either of the flags 0x800 and 0x200 means the event's text has a place for the
            // school. It is filled in beforehand, because the text goes to the formatter as an
            // argument and marks inside it would not be expanded.
            if ((spell->m_ProcFlags & 0xA00) != 0) {
                NameSchool(filled, proc, school);
                text = filled;
            }
            QStrFormatText(buffer, size, main, procSpell, text);
            break;
        }
        case 43:
            ProcText(proc, spell);
            if (proc[0] == '\0') {
                QStrFormatText(buffer, size, main, v.text, school, kProcMissing);
            } else if (general) {
                hasSchool ? QStrFormatText(buffer, size, main, school, proc)
                          : QStrFormatText(buffer, size, noSchool, proc);
            } else {
                hasSchool ? QStrFormatText(buffer, size, main, v.text, school, proc)
                          : QStrFormatText(buffer, size, noSchool, v.text, proc);
            }
            break;
        case 44: FillNamed(buffer, size, main, nullptr, CreatureTypeName(misc), "creature type", misc); break;
        case 45: FillNamed(buffer, size, main, nullptr, ResourceName(misc), "resource type", misc); break;
        case 56: {
            const char* creature = CachedName(g_creatureDBCache, misc, spell, TooltipSpellCreatureStatsCallback);
            if (creature != nullptr) {
                QStrFormatText(buffer, size, main, creature);
            }
            break;
        }
        case 59: FillNamed(buffer, size, main, values, CreatureTypeName(misc), "creature type", misc); break;
        case 75: FillNamed(buffer, size, main, nullptr, LanguageName(misc), "language ID", misc); break;
        case 85: {
            const int32_t power = spell->m_PowerType;
            if (power >= 0 && power < int32_t(std::size(g_powerTokens))) {
                // The power's token follows the detail suffix: power type 1 at the plain level
                // gives the aura's token plus "_RAGE_POINTS". The text is read straight from the
                // strings, so a missing one does not show its name, and an unknown power type
                // leaves the line empty.
                QStrPrintf(name, sizeof name, "%s_%s", mainName, g_powerTokens[power]);
                QStrFormatText(buffer, size, Text(name));
            }
            break;
        }
        default: break;
    }
}

// Writes the line for one of an enchantment's three slots. The kind picks the format, and the
// slot's argument is a spell number for kinds 1 and 3 but a school for kinds 2 and 4. There is no
// general form, and an unused slot of kind 0 gives an empty line.
void CGTooltip::GetItemEnchantString(char* buffer, uint32_t size, const SpellItemEnchantmentRec* enchantment,
                                     uint32_t i, TOOLTIP_DETAIL detail) {
    if (buffer == nullptr || size == 0 || enchantment == nullptr) {
        return;
    }
    buffer[0] = '\0';
    if (i >= 3 || detail == TOOLTIP_DETAIL_GENERAL) {
        return;
    }
    const VALUES v = Values(enchantment->m_EffectPointsMin[i], enchantment->m_EffectPointsMax[i]);
    const int32_t kind = enchantment->m_Effect[i];
    if (kind == 0) {
        return;
    }
    const int32_t arg = enchantment->m_EffectArg[i];
    char fmt[kFormatBytes], school[kValueBytes], name[kFormatBytes * 2];
    const char* kindName = kind > 0 && kind < int32_t(std::size(kEnchantNames)) ? kEnchantNames[kind] : nullptr;
    // The format is set only for kinds that have a name. The cases below that read it are all
    // named in the table, so a new kind that uses fmt needs an entry there as well.
    if (kindName != nullptr) {
        Format(fmt, kindName, detail, -1);
    }
    switch (kind) {
        case 1:
        case 3: FillNamed(buffer, size, fmt, nullptr, SpellNameOf(arg), "enchantment spell", arg); break;
        case 2:
            if (arg != 0) {
                QStrFormatText(buffer, size, fmt, v.text, SchoolName(school, arg));
            } else {
                QStrPrintf(name, sizeof name, "%s_NOSCHOOL", kindName);
                // Format reuses the buffer that held the school wording, which is no longer needed
                // once the slot turns out to have no school.
                QStrFormatText(buffer, size, Format(fmt, name, detail, -1), v.text);
            }
            break;
        case 4:
            if (arg != 0) {
                // The resistance string takes the school first and the value second, the reverse
                // of the damage string above.
                QStrFormatText(buffer, size, Format(fmt, "ITEM_ENCHANTMENT_ADD_RESISTANCE", detail, -1),
                               SchoolName(school, arg), v.text);
            } else {
                QStrFormatText(buffer, size, fmt, v.text);
            }
            break;
        default: QStrCopy(buffer, "Missing tooltip info! Please /bug", size); break;
    }
}
