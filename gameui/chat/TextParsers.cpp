// The text parsers of texts that speak to a player: the "$" variables of
// quest and creature speech, the "%t" of a chat line the player sends, and
// drunken speech. Every append is bounded by the caller's buffer.

#include <cstring>

#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "dbcache/DBCache.h"
#include "gameui/chat/ChatInternal.h"
#include "math/Random.h"
#include "objects/Objects.h"

namespace {

// Counts bytes without the terminator; class and race names are cut to it.
constexpr uint32_t kNameChars = 31;
constexpr uint32_t kReparseBytes = 1024;

}  // namespace

// Takes a length because the source is usually a slice of a longer text, without its own
// terminator. `size` is the full capacity: with size 8 and "hello" in `out`, 2 more bytes fit and
// the last holds the terminator. A full buffer is left as it is, and `from` must not overlap the
// free part of `out`.
void TextParserAppendN(char* out, uint32_t size, const char* from, size_t count) {
    const uint32_t used = QStrLen(out);
    if (used + 1 >= size) {
        return;
    }
    const size_t room = size - used - 1;
    const size_t n = count < room ? count : room;
    std::memcpy(out + used, from, n);
    out[used + n] = '\0';
}

namespace {

void Append(char* out, uint32_t size, const char* text) { QStrPack(out, text, size); }

// `unit` and `name` are looked up independently from one guid, and either may be null. Where both
// exist the live unit is read first.
struct QUESTSUBJECT {
    CGUnit_C* unit = nullptr;  // the object in view, when it is a unit
    bool isPlayer = false;
    const NameCache* name = nullptr;
};

// Byte 0 is used as race, 1 as class and 2 as sex. A field of 0x00010204 gives 4, 2 and 1.
uint32_t UnitByte(const CGUnit_C* unit, uint32_t index) {
    return (unit->GetUnitField(UNIT_FIELD_BYTES_0) >> (8 * index)) & 0xFFu;
}

// Works on a local copy, so lowering the case does not touch the database string. Null appends
// nothing.
void AppendLocalName(const char* name, bool lower, char* out, uint32_t size) {
    char cut[kNameChars + 1];
    QStrCopy(cut, name != nullptr ? name : "", sizeof cut);
    if (lower) {
        QStrLower(cut);
    }
    Append(out, size, cut);
}

// Declared ahead because the gender forms call back into the parse that calls them.
bool QuestParse(const char* text, char* out, uint32_t size, uint64_t guid, bool nested);

/// The gender forms at p. The chosen form may hold tokens of its own: the
/// output so far is parsed once more. A nested parse never parses again, so
/// a form or a name that holds "$g" cannot recurse.
void QuestParserGenderConditional(const char*& p, uint32_t sex, char* out, uint32_t size, uint64_t guid, bool nested) {
    TextParserForms(p, sex != 0, out, size);
    // In "$gLord $N:Lady;" with sex 0 the first pass appends "Lord $N", and the second turns "$N"
    // into the name.
    if (!nested) {
        // The copy is required: the parse empties `out` before reading its input, so the same
        // buffer cannot serve as both. It holds at most 1023 bytes of the output so far. The
        // result of the second pass is not passed on, so an unreplaced inner token does not change
        // the caller's result.
        char copy[kReparseBytes];
        QStrCopy(copy, out, sizeof copy);
        QuestParse(copy, out, size, guid, true);
    }
}

/// One quest token at p (the letter); false when it cannot be replaced.
bool QuestParserReplaceText(const char*& p, const QUESTSUBJECT& who, char* out, uint32_t size, uint64_t guid,
                            bool nested) {
    // Without a unit or a name record no token is replaced, not even the line break of "$b".
    if (who.unit == nullptr && who.name == nullptr) {
        return false;
    }
    const NameCache* rec = who.unit != nullptr && !who.isPlayer ? nullptr : who.name;
    const char letter = *p;
    // The case of the letter carries meaning for class and race: "$c" appends the name in lower
    // case, "$C" as the database has it.
    const bool lower = letter >= 'a' && letter <= 'z';
    const auto unitName = [&]() -> const char* {
        if (who.unit != nullptr) {
            const char* name = who.unit->GetUnitName();
            return name != nullptr ? name : "";
        }
        return rec != nullptr ? rec->m_name : "";
    };
    switch (letter | 0x20) {
        case 'b': Append(out, size, "\n"); break;
        case 'n': Append(out, size, unitName()); break;
        case 'c': {
            // The live unit's byte comes first, then the cached record, then 0. An id without a
            // record appends an empty name.
            const int32_t cls = who.unit != nullptr ? int32_t(UnitByte(who.unit, 1))
                                : rec != nullptr    ? int32_t(rec->m_class)
                                                    : 0;
            const ChrClassesRec* row = g_chrClassesDB.GetRecord(cls);
            AppendLocalName(row != nullptr ? row->m_DisplayName.Get() : "", lower, out, size);
            break;
        }
        case 'r': {
            // For a unit that is not a player, the race token gives the unit's name instead.
            if (who.unit != nullptr && !who.isPlayer) {
                Append(out, size, unitName());
                break;
            }
            const int32_t race = who.unit != nullptr ? int32_t(UnitByte(who.unit, 0))
                                 : rec != nullptr    ? int32_t(rec->m_race)
                                                     : 0;
            const ChrRacesRec* row = g_chrRacesDB.GetRecord(race);
            AppendLocalName(row != nullptr ? row->m_DisplayName.Get() : "", lower, out, size);
            break;
        }
        case 'g': {
            const uint32_t sex = who.unit != nullptr ? UnitByte(who.unit, 2) : rec != nullptr ? rec->m_sex : 0;
            // Steps past the letter first, since the form parser expects `p` at the first form.
            ++p;
            QuestParserGenderConditional(p, sex, out, size, guid, nested);
            return true;
        }
        // `p` stays at the letter, so the caller's "$" is followed by the original text.
        default: return false;
    }
    ++p;
    return true;
}

bool QuestParse(const char* text, char* out, uint32_t size, uint64_t guid, bool nested) {
    QUESTSUBJECT who;
    CGObject_C* object = guid != 0 ? OBJECT_PTR(guid) : nullptr;
    // Players are units too, so the unit test covers both and the second test tells them apart.
    if (object != nullptr && object->IsA(TYPE_UNIT)) {
        who.unit = static_cast<CGUnit_C*>(object);
        who.isPlayer = object->IsA(TYPE_PLAYER);
    }
    who.name = guid != 0 ? g_nameDBCache.GetRecord(guid) : nullptr;
    // Emptied before any append; `text` must therefore not point into `out`.
    out[0] = '\0';
    bool ok = true;
    const char* p = text;
    const char* token = nullptr;
    while ((token = std::strchr(p, '$')) != nullptr && token[1] != '\0') {
        TextParserAppendN(out, size, p, size_t(token - p));
        p = token + 1;
        if (!QuestParserReplaceText(p, who, out, size, guid, nested)) {
            Append(out, size, "$");
            ok = false;
        }
    }
    Append(out, size, p);
    return ok;
}

}  // namespace

/// Gender or plural forms after the letter: "first:second;". Appends the
/// chosen form without its trailing blanks and moves past the ";"; a text
/// without the two marks inserts nothing and leaves the rest as it is.
void TextParserForms(const char*& p, bool second, char* out, uint32_t size) {
    // Blanks before the first form are skipped ahead of the check for the marks, so they are
    // dropped even when the marks are missing.
    while (*p == ' ') {
        ++p;
    }
    const char* colon = std::strchr(p, ':');
    // The search starts at the colon, so a ";" ahead of it counts as part of the first form.
    const char* semicolon = colon != nullptr ? std::strchr(colon, ';') : nullptr;
    if (*p == '\0' || semicolon == nullptr) {
        return;
    }
    const char* from = p;
    const char* to = colon;
    // For "boy:girl;x" the second form runs from "g" to the ";", and `p` ends at "x" whichever
    // form was chosen.
    if (second) {
        from = colon + 1;
        while (*from == ' ') {
            ++from;
        }
        to = semicolon;
    }
    // The `to > from` test keeps an empty or all-blank form from walking back past its start.
    while (to > from && to[-1] == ' ') {
        --to;
    }
    TextParserAppendN(out, size, from, size_t(to - from));
    p = semicolon + 1;
}

bool QuestParserParseText(const char* text, char* out, uint32_t size, uint64_t guid) {
    if (text == nullptr || out == nullptr || size == 0) {
        return false;
    }
    return QuestParse(text, out, size, guid, false);
}

namespace {

/// The token at p: %t and %n are the locked target's name.
bool ChatParserReplaceText(const char*& p, char* out, uint32_t size) {
    if ((*p | 0x20) != 't' && (*p | 0x20) != 'n') {
        return false;
    }
    // From here on the token counts as replaced, whatever the target turns out to be.
    ++p;
    // The hook is optional; without it the target is 0 and the "not found" text is appended.
    const uint64_t target = ChatHooks().lockedTarget != nullptr ? ChatHooks().lockedTarget() : 0;
    CGObject_C* object = target != 0 ? OBJECT_PTR(target) : nullptr;
    const NameCache* rec = target != 0 ? g_nameDBCache.GetRecord(target) : nullptr;
    // A live unit's own name wins over the name cache, which serves targets whose object is not at
    // hand.
    if (object != nullptr && object->IsA(TYPE_UNIT)) {
        const char* name = static_cast<CGUnit_C*>(object)->GetUnitName();
        Append(out, size, name != nullptr ? name : "");
    } else if (rec != nullptr) {
        Append(out, size, rec->m_name);
    } else {
        Append(out, size, ChatText("TARGET_TOKEN_NOT_FOUND"));
    }
    return true;
}

}  // namespace

bool ChatParserParseText(const char* text, char* out, uint32_t size) {
    if (text == nullptr || out == nullptr || size == 0) {
        return false;
    }
    out[0] = '\0';
    bool ok = true;
    const char* p = text;
    const char* token = nullptr;
    // A "%" at the very end, as in "100%", is ordinary text and comes out through the final
    // append.
    while ((token = std::strchr(p, '%')) != nullptr && token[1] != '\0') {
        TextParserAppendN(out, size, p, size_t(token - p));
        p = token + 1;
        if (!ChatParserReplaceText(p, out, size)) {
            // In "50% off" the "%" is put back and the text comes out unchanged, but the result is
            // false. Callers should not read false as an empty output.
            Append(out, size, "%");
            ok = false;
        }
    }
    Append(out, size, p);
    return ok;
}

bool InebriatedParseText(const char* text, char* out, uint32_t size, float drunkenness) {
    if (text == nullptr || out == nullptr || size == 0) {
        return false;
    }
    uint32_t used = 0;
    bool wordStart = true;
    // Draws advance the shared random seed. The conditions below call this last, so a draw is
    // spent only where an "h" could be inserted.
    const auto draw = [&] { return NVeltrax::CRandom::float01_(g_rndSeed) < drunkenness; };
    const char* p = text;
    // Keeps one byte free for the terminator; as `used` stays below `size`, the unsigned
    // subtraction cannot wrap.
    while (*p != '\0' && size - used > 1) {
        const char c = *p++;
        out[used++] = c;
        // Saved before the flag is cleared, because the branches below need to know whether this
        // character began a word. A space, or the start of the text, begins one; punctuation does
        // not.
        const bool atStart = wordStart;
        wordStart = false;
        if (c == ' ') {
            wordStart = true;
        } else if ((c == 's' || c == 'S') && atStart) {
            // A word-opening "s" may gain an "h", so "so" becomes "sho"; a doubled "s" or one
            // standing alone before a space is left as it is.
            if (size - used > 1 && *p != 's' && *p != 'S' && *p != ' ' && draw()) {
                out[used++] = 'h';
            }
        } else if (c == 's' || c == 'S') {
            // Elsewhere just an "s" right before a space qualifies: "yes sir" can become "yesh
            // shir", while the middle "s" of "sister" stays.
            if (size - used > 1 && *p == ' ' && draw()) {
                out[used++] = 'h';
            }
        } else if (c == '|' && *p == 'c') {
            // A colour sequence is copied unaltered through its "|r", since an inserted "h" could
            // break the markup inside it. Without a closing "|r" the text is handled as ordinary
            // characters.
            const char* close = std::strstr(p, "|r");
            if (close != nullptr) {
                const char* end = close + 2;
                while (p < end && size - used > 1) {
                    out[used++] = *p++;
                }
                p = end;
            }
        }
    }
    // Must precede the append below, which finds the end of the text by its terminator.
    out[used] = '\0';
    // One further draw against a quarter of the value: at 0.8 the hiccup is added when the draw is
    // below 0.2.
    if (NVeltrax::CRandom::float01_(g_rndSeed) < drunkenness / 4.0f) {
        Append(out, size, " ...hic!");
    }
    return true;
}
