/*
 * Turns a chat line into what a listener of limited skill sees, working on UTF-8 text in one pass.
 * The word lists are built from the loaded LanguageWords table and hold pointers to its rows, so
 * the build has to follow the load and precede the first translation. The translator splits the
 * text into words and other characters, hashes each word, and lets that hash decide both whether
 * the word stays readable and which row replaces it.
 */
#include "db/DBChat.h"

#include <cstring>

#include "base/Quarn.h"
#include "db/DBClient.h"

void ChatWordLists::Build() {
    m_lists.clear();
    for (int32_t r = 0; r < g_languageWordsDB.GetNumRecords(); ++r) {
        const LanguageWordsRec* rec = g_languageWordsDB.GetRecordByIndex(r);
        const uint32_t len = QStrLen(rec->m_Word);
        if (len > 0) {
            m_lists[{rec->m_LanguageID, len}].push_back(rec);
        }
    }
}

const std::vector<const LanguageWordsRec*>* ChatWordLists::Find(int32_t language, uint32_t length) const {
    auto it = m_lists.find({language, length});
    return it == m_lists.end() ? nullptr : &it->second;
}

namespace {

// Code point and length of the UTF-8 character at p (a stray byte is itself).
uint32_t NextChar(const unsigned char* p, uint32_t* cp) {
    uint32_t len = 1;
    uint32_t v = p[0];
    if (v >= 0xC0 && v < 0xE0) {
        len = 2;
        v &= 0x1F;
    } else if (v >= 0xE0 && v < 0xF0) {
        len = 3;
        v &= 0x0F;
    } else if (v >= 0xF0 && v < 0xF8) {
        len = 4;
        v &= 0x07;
    }
    // The terminating zero fails the continuation test, so a sequence cut off by the end of the
    // text is never read past it. Example: C3 A9 gives 3 << 6 | 0x29 = 233.
    for (uint32_t i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80) {
            *cp = p[0];
            return 1;
        }
        v = (v << 6) | (p[i] & 0x3F);
    }
    *cp = v;
    return len;
}

// Digits and apostrophes end a word, so "don't" is hashed as "don" and "t".
bool IsWordChar(uint32_t c) {
    return (c >= 65 && c <= 90) || (c >= 97 && c <= 122) || (c >= 192 && c <= 221) || (c >= 224 && c <= 255) ||
           c >= 256;
}

// Output that does not fit is dropped, keeping one byte for the terminator; length counts only the
// bytes stored.
struct Out {
    char* buffer;
    uint32_t size;
    uint32_t length;
    void Put(const char* s, uint32_t n) {
        for (uint32_t i = 0; i < n && length + 1 < size; ++i) {
            buffer[length++] = s[i];
        }
        if (size > 0) {
            buffer[length] = '\0';
        }
    }
};

}  // namespace

uint32_t ChatTranslateMessage(const char* text, int32_t language, int32_t skill, bool keepTags,
                              const ChatWordLists& lists, char* out, uint32_t size) {
    Out o{out, size, 0};
    if (size > 0) {
        out[0] = '\0';
    }
    if (text == nullptr) {
        return 0;
    }
    if (language == 0 || skill >= 300) {
        o.Put(text, QStrLen(text));
        return o.length;
    }
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        uint32_t cp;
        uint32_t n = NextChar(p, &cp);
        // A '<' with no '>' after it falls through and is copied as an ordinary character.
        if (keepTags && *p == '<') {
            const char* close = std::strchr(reinterpret_cast<const char*>(p), '>');
            if (close != nullptr) {
                const uint32_t run = static_cast<uint32_t>(close + 1 - reinterpret_cast<const char*>(p));
                o.Put(reinterpret_cast<const char*>(p), run);
                p += run;
                continue;
            }
        }
        if (!IsWordChar(cp)) {
            o.Put(reinterpret_cast<const char*>(p), n);
            p += n;
            continue;
        }
        // A word: a run of letter characters, used up to 256 bytes and never
        // cut inside a character.
        const unsigned char* start = p;
        uint32_t used = 0;
        while (*p && (n = NextChar(p, &cp)) > 0 && IsWordChar(cp)) {
            if (used + n <= 256) {
                used += n;
            }
            p += n;
        }
        char word[257];
        std::memcpy(word, start, used);
        word[used] = '\0';
        const uint32_t h = QStrHash(word, 0, 0);
        // The hash depends on the word alone, so a word once understood stays so as skill rises: a
        // remainder of 120 is readable from skill 121.
        if (static_cast<int32_t>(h % 300) < skill) {
            o.Put(word, used);
            continue;
        }
        const std::vector<const LanguageWordsRec*>* list = nullptr;
        // Takes the longest list no longer than the word, in bytes: a 5-byte word with lists for 3
        // and 4 uses 4.
        for (uint32_t len = used < 18 ? used : 18; len >= 1 && list == nullptr; --len) {
            list = lists.Find(language, len);
        }
        if (list == nullptr || list->empty()) {
            o.Put(word, used);
            continue;
        }
        const char* repl = (*list)[h % list->size()]->m_Word;
        // Letter case follows the original byte by byte, so "Hi" replaced by "ko" gives "Ko".
        for (uint32_t i = 0; repl[i] != '\0' && i < used; ++i) {
            char c = repl[i];
            const bool upper = word[i] >= 'A' && word[i] <= 'Z';
            if (upper && c >= 'a' && c <= 'z') {
                c = static_cast<char>(c - 32);
            } else if (!upper && c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c + 32);
            }
            o.Put(&c, 1);
        }
    }
    return o.length;
}
