// Languages: the word lists of each language, the translation of speech a
// listener does not understand, and the three language script functions.

#include <cctype>
#include <cstring>
#include <map>
#include <utility>
#include <vector>

#include <lua.hpp>

#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "gameui/chat/ChatInternal.h"
#include "textures/Textures.h"
#include "ui/FrameScript.h"

namespace {

// Each word's hash modulo 300 gives 0 to 299, and the word stays readable when that is below the
// skill. A skill of 150 keeps the words with 0 to 149, and 300 would keep all of them, so from
// there the text is copied unparsed.
constexpr uint32_t kSkillLimit = 300;
constexpr uint32_t kLongestReplacement = 18;
constexpr uint32_t kWordBytes = 256;
// Stands for a character cut short by the end of the text. IsWordCode accepts it, so the stray
// bytes stay in the word they follow.
constexpr uint32_t kMalformed = 0x80000000u;

// (language, word length in bytes) -> the words, in table row order.
std::map<std::pair<uint32_t, uint32_t>, std::vector<const LanguageWordsRec*>> s_wordList;

// Digits, blanks and punctuation end a word, so "don't" is handled as "don", a copied apostrophe,
// and "t".
bool IsWordCode(uint32_t code) {
    return (code >= 65 && code <= 90) || (code >= 97 && code <= 122) || (code >= 192 && code <= 221) ||
           (code >= 224 && code <= 255) || code > 255 || code == kMalformed;
}

/// The code of the character at p and its byte count; never past the end.
uint32_t NextCode(const char* p, int* bytes) {
    uint32_t code = sgetu8(reinterpret_cast<const uint8_t*>(p), bytes);
    // The loops in ChatTranslateText advance by this count, so a count of zero or less would keep
    // them on the same byte for ever.
    if (*bytes <= 0) {
        *bytes = 1;
    }
    // A character that announces three bytes but meets the zero after two is given the count 2, so
    // the caller's next step lands on the terminator and not behind it.
    for (int i = 1; i < *bytes; ++i) {
        if (p[i] == '\0') {
            *bytes = i;
            return kMalformed;
        }
    }
    return code;
}

// Needs used < size on entry, because the closing zero is written at used even when no byte fits.
void Append(char* buffer, uint32_t& used, uint32_t size, const char* bytes, uint32_t count) {
    for (uint32_t i = 0; i < count && used + 1 < size; ++i) {
        buffer[used++] = bytes[i];
    }
    buffer[used] = '\0';
}

const std::vector<const LanguageWordsRec*>* FindList(uint32_t language, uint32_t length) {
    // Uses find, since operator[] would add an empty list for every length that is missed. A
    // returned list has at least one word, so the caller may take a remainder by its size.
    auto it = s_wordList.find({language, length});
    return it != s_wordList.end() && !it->second.empty() ? &it->second : nullptr;
}

/// The index-th language (from 1, in row order) the player knows, or null.
const LanguagesRec* KnownLanguage(int32_t index) {
    int32_t seen = 0;
    for (int32_t r = 0; r < g_languagesDB.GetNumRecords(); ++r) {
        const LanguagesRec* rec = g_languagesDB.GetRecordByIndex(r);
        int32_t skill = 0;
        // The count rises for known languages alone: with rows A, B, C and only A and C known,
        // index 2 gives C. An index of 0 or less matches nothing.
        if (ChatLanguageSkill(rec->m_ID, &skill) && ++seen == index) {
            return rec;
        }
    }
    return nullptr;
}

}  // namespace

void ChatBuildWordLists() {
    // Clearing first keeps a second build from entering every word twice.
    s_wordList.clear();
    for (int32_t r = 0; r < g_languageWordsDB.GetNumRecords(); ++r) {
        const LanguageWordsRec* rec = g_languageWordsDB.GetRecordByIndex(r);
        if (rec->m_Word == nullptr || rec->m_Word[0] == '\0') {
            continue;
        }
        // The lists keep pointers to the table's rows, so those rows must outlive them. Row order
        // matters too: a word's hash picks a position in its list, and another order would pick
        // other replacements.
        s_wordList[{uint32_t(rec->m_LanguageID), QStrLen(rec->m_Word)}].push_back(rec);
    }
}

// With the lists empty, ChatTranslateText finds none for a language and copies its text unchanged.
void ChatClearWordLists() { s_wordList.clear(); }

/// Only ASCII letters change case: a byte of a multi-byte character is copied
/// as it is, so the replacement stays valid UTF-8 where the word list is.
void CopyWordCase(char* buffer, const char* spoken, const char* replacement, uint32_t size) {
    if (buffer == nullptr || spoken == nullptr || replacement == nullptr || size == 0) {
        return;
    }
    // The word is added after what the buffer already holds, so the buffer must be zero-terminated
    // on entry.
    uint32_t used = QStrLen(buffer);
    if (used + 1 >= size) {
        return;
    }
    // Stops at the end of the shorter word. The case goes byte by byte: "HEllo" with the
    // replacement "abcde" gives "ABcde".
    for (uint32_t i = 0; replacement[i] != '\0' && spoken[i] != '\0' && used + 1 < size; ++i) {
        const unsigned char s = static_cast<unsigned char>(spoken[i]);
        const unsigned char c = static_cast<unsigned char>(replacement[i]);
        char out = char(c);
        if (c < 0x80 && s < 0x80) {
            out = char(isupper(s) ? toupper(c) : tolower(c));
        }
        buffer[used++] = out;
    }
    buffer[used] = '\0';
}

void CGChat::TranslateMessage(uint32_t language, uint32_t skill, const char* text, char* buffer, uint32_t size,
                              bool skipTags) {
    if (text == nullptr || buffer == nullptr || size == 0) {
        return;
    }
    ChatTranslateText(language, skill, text, uint32_t(std::strlen(text)), buffer, size, skipTags);
}

void ChatTranslateText(uint32_t language, uint32_t skill, const char* text, uint32_t textLength, char* buffer,
                       uint32_t size, bool skipTags) {
    if (text == nullptr || buffer == nullptr || size == 0) {
        return;
    }
    // A language the listener knows fully, or one without word lists,
    // leaves every word as it is; the word lists are searched last.
    const bool known = language == 0 || skill >= kSkillLimit || ChatActivePlayer() == 0;
    // Keys sort by language first, so the lower bound at length 0 is the language's first list if
    // it has one. Another language there, or the end, means it has none.
    const auto lists = known ? s_wordList.end() : s_wordList.lower_bound({language, 0});
    if (lists == s_wordList.end() || lists->first.first != language) {
        // Leaves room for the zero: 300 bytes into a buffer of 256 keep 255.
        const uint32_t kept = textLength < size ? textLength : size - 1;
        std::memcpy(buffer, text, kept);
        buffer[kept] = '\0';
        return;
    }
    buffer[0] = '\0';
    uint32_t used = 0;
    const char* p = text;
    while (*p != '\0') {
        int bytes = 0;
        uint32_t code = NextCode(p, &bytes);
        if (!IsWordCode(code)) {
            Append(buffer, used, size, p, uint32_t(bytes));
            p += bytes;
            // The "<" is already copied. The tag goes through untranslated up to its ">", or to
            // the end of the text when it is not closed.
            if (code == '<' && skipTags) {
                while (*p != '\0') {
                    code = NextCode(p, &bytes);
                    Append(buffer, used, size, p, uint32_t(bytes));
                    p += bytes;
                    if (code == '>') {
                        break;
                    }
                }
            }
            continue;
        }
        const char* start = p;
        while (*p != '\0') {
            code = NextCode(p, &bytes);
            if (!IsWordCode(code)) {
                break;
            }
            p += bytes;
        }
        uint32_t length = uint32_t(p - start);
        if (length > kWordBytes) {
            length = kWordBytes;
        }
        char word[kWordBytes + 1];
        QStrCopy(word, start, length + 1);
        // The hash depends on the word alone, so at one skill the same word is understood, or
        // replaced by the same other word, each time it is said.
        const uint32_t h = QStrHash(word, 0, 0);
        if (h % kSkillLimit < skill) {
            Append(buffer, used, size, start, uint32_t(p - start));
            continue;
        }
        uint32_t n = length < kLongestReplacement ? length : kLongestReplacement;
        const std::vector<const LanguageWordsRec*>* list = FindList(language, n);
        // Falls back to shorter words: a word of 20 bytes starts at length 18, then tries 17 and
        // so on down to 1.
        while (list == nullptr && n > 1) {
            list = FindList(language, --n);
        }
        // The language has no words of this length or below, so the spoken word stays.
        if (list == nullptr) {
            Append(buffer, used, size, start, uint32_t(p - start));
            continue;
        }
        CopyWordCase(buffer, word, (*list)[h % list->size()]->m_Word, size);
        // CopyWordCase returns no count, so the length is measured again before the next Append.
        used = QStrLen(buffer);
    }
}

int Script_GetNumLanguages(lua_State* L) {
    if (ChatActivePlayer() == 0) {
        return 0;
    }
    int32_t count = 0;
    for (int32_t r = 0; r < g_languagesDB.GetNumRecords(); ++r) {
        int32_t skill = 0;
        if (ChatLanguageSkill(g_languagesDB.GetRecordByIndex(r)->m_ID, &skill)) {
            ++count;
        }
    }
    lua_pushnumber(L, count);
    return 1;
}

int Script_GetLanguageByIndex(lua_State* L) {
    if (!lua_isnumber(L, 1)) {
        FrameScript_DisplayError(L, "Usage: GetLanguageByIndex(index)");
    }
    if (ChatActivePlayer() == 0) {
        return 0;
    }
    // An index past the last known language pushes nothing, so the script gets no value.
    const LanguagesRec* rec = KnownLanguage(ChatScriptInteger(L, 1));
    if (rec == nullptr) {
        return 0;
    }
    lua_pushstring(L, rec->m_Name.Get());
    return 1;
}

int Script_GetDefaultLanguage(lua_State* L) {
    if (ChatActivePlayer() == 0) {
        return 0;
    }
    const LanguagesRec* rec = g_languagesDB.GetRecord(ChatDefaultLanguage());
    if (rec == nullptr) {
        return 0;
    }
    lua_pushstring(L, rec->m_Name.Get());
    return 1;
}
