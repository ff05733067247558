// The spell text parser: the "$" values of a spell's description and aura
// description. A token reads, after the "$": an optional scale ("/10;" or
// "*2;"), an optional id of another spell whose record supplies the values,
// the letter, and an optional effect digit. Every append is bounded by the
// caller's buffer; global strings that take values go through the checked
// formatter.

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "gameui/chat/ChatInternal.h"
#include "objects/Objects.h"
#include "objects/player/PlayerServices.h"
#include "spells/Spells.h"
#include "ui/FrameScript.h"

namespace {

// Includes the terminator; the longest "%d" result, "-2147483648", needs 12 of these bytes.
constexpr uint32_t kNumberBytes = 32;
constexpr uint32_t kDurationBytes = 64;
constexpr uint32_t kScaleDigits = 7;
constexpr uint32_t kFiveSecondTicks = 0x8;  // proc flags: the tick token counts five-second ticks

// The spell modifier kinds the tokens apply.
enum : uint32_t {
    MOD_CHAIN_VALUE = 4,
    MOD_RANGE = 5,
    MOD_RADIUS = 6,
    MOD_CHAIN_TARGETS = 17,
    MOD_VALUE_H = 18,
};

// The number the plural token reads: set by the numeric tokens, kept from
// one parse to the next.
int32_t s_lastNumber = 0;

// One instance is built per parse and handed by const reference to the token code. `pet` selects
// the pet variant of the lookups and turns the player's spell modifiers off. A `casterLevel` of 0
// means that the level has to be looked up, `multiplier` scales the effect points alone, and
// `spell` is non-null because the entry point rejects null.
struct SPELLPARSE {
    const SpellRec* spell;
    bool pet;
    uint32_t casterLevel;
    int32_t multiplier;
    bool baseValues;
};

// Falls back to an empty string, so callers can format or append the result without a null test.
const char* Text(const char* key) {
    if (!FrameScript_HasContext()) {
        return "";
    }
    const char* text = FrameScript_GetText(key, -1, FRAMESCRIPT_GENDER_NONE);
    return text != nullptr ? text : "";
}

const char* Loc(const DBLocString& s) {
    const char* text = s.Get();
    return text != nullptr ? text : "";
}

// `out` must already hold a terminated string, and `size` is the capacity of the whole buffer, not
// the room left.
void Append(char* out, uint32_t size, const char* text) { QStrPack(out, text, size); }

void AppendInt(char* out, uint32_t size, int32_t value) {
    char number[kNumberBytes];
    QStrPrintf(number, sizeof number, "%d", value);
    Append(out, size, number);
}

// "%g" drops trailing zeros, so 12.0 prints as "12" and 1.5 as "1.5". Whole and fractional values
// can therefore share this path.
void AppendFloat(char* out, uint32_t size, double value) {
    char number[kNumberBytes];
    QStrPrintf(number, sizeof number, "%g", value);
    Append(out, size, number);
}

// `value` is this function's own copy, which the modifier call changes in place; the spell record
// keeps its stored number. For a pet the value comes back unchanged.
int32_t Modified(const SPELLPARSE& ctx, const SpellRec* rec, int32_t value, uint32_t kind) {
    if (!ctx.pet) {
        Spell_C_ModifySpellValue(rec, value, kind);
    }
    return value;
}

// A level given by the caller wins. Otherwise the level of the spell actually named by the token
// is looked up, and a negative answer becomes 0 before the unsigned conversion.
uint32_t Level(const SPELLPARSE& ctx, const SpellRec* rec) {
    if (ctx.casterLevel != 0) {
        return ctx.casterLevel;
    }
    const int32_t level = Spell_C_GetSpellLevel(rec->m_ID, ctx.pet ? 1 : 0);
    return level > 0 ? uint32_t(level) : 0;
}

/// Effect points of the letters m, M, s and o.
void Points(const SPELLPARSE& ctx, const SpellRec* rec, uint32_t effect, char letter, float scale, char* out,
            uint32_t size) {
    int32_t minimum = 0, maximum = 0;
    Spell_C_GetMinMaxPoints(rec, effect, minimum, maximum, Level(ctx, rec), ctx.pet ? 1 : 0, ctx.baseValues ? 1 : 0);
    // The product is formed in 64 bits, since two 32-bit factors can exceed 32 bits.
    int64_t low = int64_t(minimum) * ctx.multiplier;
    int64_t high = int64_t(maximum) * ctx.multiplier;
    // The "o" token shows the total over the whole duration. With 10 points, a duration of 15000
    // and a period of 2000, multiplying first gives 150000 / 2000 = 75; dividing first would lose
    // the half tick and give 70.
    if (letter == 'o') {
        int32_t period = rec->m_EffectAuraPeriod[effect];
        if (period == 0) {
            period = 5000;
        }
        const int32_t duration = Spell_C_GetDuration(rec, ctx.pet, ctx.baseValues);
        // Guards the division below against a zero or negative period, and makes the total 0 for a
        // spell without a positive duration.
        if (period < 1 || duration < 1) {
            low = high = 0;
        } else {
            low = int64_t(int32_t(low)) * duration / period;
            high = int64_t(int32_t(high)) * duration / period;
        }
    }
    // The values stay 32-bit, as the shown numbers and the plural rule take them.
    const int32_t lo = int32_t(low), hi = int32_t(high);
    // Widening before taking the absolute value matters for the smallest 32-bit integer, whose
    // positive counterpart does not fit in 32 bits. Points of -20 are shown as 20.
    const int64_t absLow = std::llabs(int64_t(lo)), absHigh = std::llabs(int64_t(hi));
    // The plural rule gets the unscaled number: "$/10;s1" on 15 points shows 1.5 but stores 15. Of
    // the four letters "m" stores the low end, the others the high end.
    s_lastNumber = int32_t(letter == 'm' ? absLow : absHigh);
    const double shownLow = double(float(absLow) * scale);
    const double shownHigh = double(float(absHigh) * scale);
    if (letter == 'm') {
        AppendFloat(out, size, shownLow);
    } else if (letter == 'M') {
        // "M" prints the high end by itself; "s" and "o" fall through to print one number when
        // both ends agree, or a low and high pair when they differ.
        AppendFloat(out, size, shownHigh);
    } else if (lo == hi) {
        AppendFloat(out, size, shownLow);
    } else {
        char spread[kNumberBytes];
        QStrFormatText(spread, sizeof spread, Text("SPELL_POINTS_SPREAD_TEMPLATE"), shownLow, shownHigh);
        Append(out, size, spread);
    }
}

void Duration(const SPELLPARSE& ctx, const SpellRec* rec, char* out, uint32_t size) {
    const int32_t duration = Spell_C_GetDuration(rec, ctx.pet, ctx.baseValues);
    char text[kDurationBytes];
    // Durations are in milliseconds. Anything below 1 reads as lasting until cancelled, 59999
    // still prints in seconds, and 90000 prints as 1.5 with the minutes text.
    if (duration < 1) {
        QStrCopy(text, Text("SPELL_DURATION_UNTIL_CANCELLED"), sizeof text);
    } else if (duration < 60000) {
        QStrFormatText(text, sizeof text, Text("SPELL_DURATION_SEC"), double(float(duration / 1000.0)));
    } else {
        QStrFormatText(text, sizeof text, Text("SPELL_DURATION_MIN"), double(float(duration / 60000.0)));
    }
    Append(out, size, text);
}

/// The area of the player's bind point, as the server last told it.
uint32_t GetBindAreaID() { return PlayerBindPoint().areaId; }

void BindLocation(char* out, uint32_t size) {
    // An area id without a record falls back to the generic inn text, so the token still prints
    // something.
    const AreaTableRec* area = g_areaTableDB.GetRecord(int32_t(GetBindAreaID()));
    Append(out, size, area != nullptr ? Loc(area->m_AreaName) : Text("HOME_INN"));
}

// Null when there is no active player, when its object cannot be found, or when the object is not
// a unit. The type test has to come before the static_cast.
CGUnit_C* ActiveUnit() {
    const uint64_t guid = ClntObjMgrGetActivePlayer();
    CGObject_C* object = guid != 0 ? OBJECT_PTR(guid) : nullptr;
    return object != nullptr && object->IsA(TYPE_UNIT) ? static_cast<CGUnit_C*>(object) : nullptr;
}

void SpellParserGenderConditional(const char*& p, uint32_t sex, char* out, uint32_t size) {
    // Sex 0 takes the first form, any other value the second. `p` is moved by the callee, so the
    // caller must not advance it again.
    TextParserForms(p, sex != 0, out, size);
}

/// The first form when the script's plural rule gives index 0 for the last number.
void SpellParserPluralConditional(const char*& p, char* out, uint32_t size) {
    // Tokens b, h, i, m, M, s, o, n, r, u, v and x store the number; a, c, d, e, p and t print
    // without storing, so a plural after those follows an earlier number. Without a script context
    // 1 takes the first form and everything else the second. Any index above 0 also means the
    // second form, as there are just two.
    const int index = FrameScript_HasContext() ? FrameScript_GetPluralIndex(s_lastNumber) : (s_lastNumber == 1 ? 0 : 1);
    TextParserForms(p, index != 0, out, size);
}

/// Reads the optional scale prefix at p. False when it is there but has no
/// ";" (nothing consumed).
bool Scale(const char*& p, float& scale) {
    if (*p != '/' && *p != '*') {
        return true;
    }
    const char* end = std::strchr(p + 1, ';');
    if (end == nullptr) {
        return false;
    }
    char digits[kScaleDigits + 1];
    // At most seven characters are converted, which keeps the copy inside `digits`; the rest up to
    // the ";" is skipped.
    const size_t count = size_t(end - (p + 1)) < kScaleDigits ? size_t(end - (p + 1)) : kScaleDigits;
    std::memcpy(digits, p + 1, count);
    digits[count] = '\0';
    const float number = QStrToFloat(digits);
    // Zero or a non-finite number leaves the scale at the caller's 1, so "/0;" neither divides by
    // zero nor blanks the value. "/10;" gives 0.1 and "*2;" gives 2.
    if (number != 0.0f && std::isfinite(number)) {
        scale = *p == '/' ? 1.0f / number : number;
    }
    p = end + 1;
    return true;
}

/// Reads the optional spell id at p; false for an id that names no spell
/// (the digits are consumed).
bool OtherSpell(const char*& p, const SpellRec*& rec) {
    if (*p < '0' || *p > '9') {
        return true;
    }
    const int64_t limit = g_spellDB.GetMaxID();
    int64_t id = 0;
    while (*p >= '0' && *p <= '9') {
        // Accumulation stops once the id passes the table's maximum, so a long run of digits
        // cannot overflow, yet the loop still consumes them all. With a maximum of 50000, "999999"
        // stops growing at 99999 and is rejected below.
        if (id <= limit) {
            id = id * 10 + (*p - '0');
        }
        ++p;
    }
    if (id > limit) {
        return false;
    }
    rec = g_spellDB.GetRecord(int32_t(id));
    return rec != nullptr;
}

/// One token at p (just past the "$"); false when it cannot be replaced,
/// with p left at what the token did not consume.
bool SpellParserReplaceText(const char*& p, const SPELLPARSE& ctx, char* out, uint32_t size) {
    // The scale is parsed for every letter but used by m, M, s and o alone; the others accept the
    // prefix and print unscaled.
    float scale = 1.0f;
    if (!Scale(p, scale)) {
        return false;
    }
    const SpellRec* rec = ctx.spell;
    // On failure the scale and digits are already consumed, so an unknown id in "$99999s1" leaves
    // "$s1" in the output.
    if (!OtherSpell(p, rec)) {
        return false;
    }
    const char letter = *p;
    // A prefix may end the text; stopping here keeps the look-ahead at `p + 1` from reading past
    // the terminator.
    if (letter == '\0') {
        return false;
    }
    // "M" and "m" mean the high and low end, so "M" must escape the case folding that makes the
    // other letters case-insensitive.
    const char lower = letter == 'M' ? 'M' : char(letter | 0x20);
    uint32_t effect = 0;
    const char* next = p + 1;
    // Digits 1 to 3 select effect index 0 to 2; 4 to 9 are consumed but use the first effect.
    // After "g" and "l" a digit belongs to the form text and must stay there.
    if (lower != 'g' && lower != 'l' && *next >= '1' && *next <= '9') {
        effect = *next <= '3' ? uint32_t(*next - '1') : 0;
        ++next;
    }
    switch (lower) {
        case 'a': {
            // The radius is cut to a whole number before the modifier is applied, so 7.9 enters as
            // 7. A missing radius record prints 0 and skips the modifier.
            const SpellRadiusRec* radius = g_spellRadiusDB.GetRecord(rec->m_EffectRadiusIndex[effect]);
            const int32_t value =
                radius != nullptr
                    ? Modified(ctx, rec, QSaturate<int32_t>(std::trunc(double(radius->m_Radius))), MOD_RADIUS)
                    : 0;
            AppendInt(out, size, value);
            break;
        }
        case 'b':
            s_lastNumber = rec->m_EffectTextValueB[effect];
            AppendInt(out, size, s_lastNumber);
            break;
        case 'c': AppendInt(out, size, Spell_C_GetManaCost(rec->m_ID, ctx.pet ? 1 : 0)); break;
        case 'd': Duration(ctx, rec, out, size); break;
        case 'e': AppendFloat(out, size, double(rec->m_EffectTextValueE[effect])); break;
        case 'g': {
            CGUnit_C* player = ActiveUnit();
            // `p` still points at the letter here, so the forms stay in the output as written.
            if (player == nullptr) {
                return false;
            }
            p = next;
            SpellParserGenderConditional(p, (player->GetUnitField(UNIT_FIELD_BYTES_0) >> 16) & 0xFFu, out, size);
            return true;
        }
        case 'h':
            s_lastNumber = Modified(ctx, rec, rec->m_TextValueH, MOD_VALUE_H);
            AppendInt(out, size, s_lastNumber);
            break;
        case 'i':
            s_lastNumber = rec->m_TextValueI;
            AppendInt(out, size, s_lastNumber);
            break;
        case 'l': {
            p = next;
            SpellParserPluralConditional(p, out, size);
            return true;
        }
        case 'm':
        case 'M':
        case 's':
        case 'o': Points(ctx, rec, effect, lower, scale, out, size); break;
        case 'n':
            s_lastNumber = Modified(ctx, rec, rec->m_TextValueN, MOD_CHAIN_VALUE);
            AppendInt(out, size, s_lastNumber);
            break;
        case 'p': AppendInt(out, size, Spell_C_GetManaCostPerSecond(rec->m_ID, ctx.pet ? 1 : 0)); break;
        case 'r': {
            // Range indexes below 2 are looked up as 1.
            const SpellRangeRec* range = g_spellRangeDB.GetRecord(rec->m_RangeIndex < 2 ? 1 : rec->m_RangeIndex);
            float value = 0.0f;
            if (range != nullptr) {
                value = range->m_RangeMax;
                // The modifier works on the float directly because `Modified` takes integers and
                // would drop the fraction.
                if (!ctx.pet) {
                    Spell_C_ModifySpellValue(rec, value, MOD_RANGE);
                }
            }
            // The shown range keeps its fraction while the plural rule gets it rounded up: 4.5
            // prints as 4.5 and stores 5.
            s_lastNumber = QSaturate<int32_t>(std::ceil(double(value)));
            AppendFloat(out, size, double(value));
            break;
        }
        case 't': {
            // Whole seconds, with the fraction dropped: a period of 2500 prints 2.
            const int32_t period = (rec->m_ProcFlags & kFiveSecondTicks) != 0 ? 5000 : rec->m_EffectAuraPeriod[effect];
            AppendInt(out, size, period / 1000);
            break;
        }
        case 'u':
            s_lastNumber = rec->m_TextValueU;
            AppendInt(out, size, s_lastNumber);
            break;
        case 'v':
            s_lastNumber = rec->m_TextValueV;
            AppendInt(out, size, s_lastNumber);
            break;
        case 'x':
            s_lastNumber = Modified(ctx, rec, rec->m_EffectChainTargets[effect], MOD_CHAIN_TARGETS);
            AppendInt(out, size, s_lastNumber);
            break;
        case 'z': BindLocation(out, size); break;
        default: return false;
    }
    // Reached by the tokens that end after the letter and digit; the "g" and "l" cases return
    // earlier because their forms have already moved `p`.
    p = next;
    return true;
}

}  // namespace

// False means either unusable arguments, with `out` untouched, or at least one token left
// unreplaced, in which case `out` still holds the complete text as far as it fits.
bool SpellParserParseText(const SpellRec* spell, char* out, uint32_t size, bool pet, uint32_t casterLevel,
                          bool auraText, int32_t multiplier, bool baseValues) {
    if (spell == nullptr || out == nullptr || size == 0) {
        return false;
    }
    const SPELLPARSE ctx{spell, pet, casterLevel, multiplier, baseValues};
    const char* aura = Loc(spell->m_AuraDescription);
    // An aura text is used when asked for and not empty; otherwise the description stands in.
    const char* text = auraText && aura[0] != '\0' ? aura : Loc(spell->m_Description);
    // The append helpers look for the terminator to find the end, so the buffer must be emptied
    // before the first one.
    out[0] = '\0';
    bool ok = true;
    const char* p = text;
    const char* token = nullptr;
    // A "$" at the very end is no token; the loop stops and the final append copies it with the
    // rest.
    while ((token = std::strchr(p, '$')) != nullptr && token[1] != '\0') {
        TextParserAppendN(out, size, p, size_t(token - p));
        p = token + 1;
        if (!SpellParserReplaceText(p, ctx, out, size)) {
            // The "$" goes back in and scanning resumes at whatever the failed token left at `p`.
            // One bad token does not stop later ones from being replaced.
            Append(out, size, "$");
            ok = false;
        }
    }
    Append(out, size, p);
    return ok;
}
