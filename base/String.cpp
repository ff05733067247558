#include "base/String.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "base/Bytes.h"
#include "base/Error.h"
#include "base/Memory.h"

namespace {

constexpr const char* kSource = "QStr";

// Nibble table of QStrHash; the values are part of every stored hash.
constexpr uint32_t kHashTable[16] = {
    0x486E26EEu, 0xDCAA16B3u, 0xE1918EEFu, 0x202DAFDBu, 0x341C7DC7u, 0x1C365303u, 0x40EF2D37u, 0x65FD5E49u,
    0xD6057177u, 0x904ECE93u, 0x1C38024Fu, 0x98FD323Bu, 0xE3061AE7u, 0xA39B0FA1u, 0x9797F25Fu, 0xE4444563u,
};

// Upper-cases ASCII letters and turns '/' into '\', the folding every path
// hash applies so that one path hashes alike however it is spelled.
inline uint8_t FoldPathChar(uint8_t c) {
    c = static_cast<uint8_t>(c - ((static_cast<uint8_t>(c - 'a') < 26u) ? 32u : 0u));
    return (c == '/') ? static_cast<uint8_t>('\\') : c;
}

// True when c is one of the characters of the set (the terminator never is).
inline bool InSet(const char* set, char c) { return c != 0 && std::strchr(set, c) != nullptr; }

// Entry [i][j] is j * 10^-(i+1): the value of digit j at fraction place i.
struct FractionTable {
    double value[20][10];
    FractionTable() {
        double scale = 1.0;
        for (int i = 0; i < 20; ++i) {
            scale *= 10.0;
            for (int j = 0; j < 10; ++j) {
                value[i][j] = j / scale;
            }
        }
    }
};

// The shared table, built once (thread-safe static initialisation).
const FractionTable& Fractions() {
    static const FractionTable s_table;
    return s_table;
}

}  // namespace

// Copies at most size - 1 characters and terminates; returns the count copied.
uint32_t QStrCopy(char* dest, const char* source, uint32_t size) {
    QARGCHECK(dest, kSource, 552, "dest", 0);
    QARGCHECK(source, kSource, 553, "source", 0);
    if (size == 0) {
        return 0;
    }
    const uint32_t n =
        size == QSTR_UNBOUNDED ? uint32_t(std::strlen(source)) : uint32_t(strnlen(source, size_t(size) - 1));
    std::memmove(dest, source, n);
    dest[n] = 0;
    return n;
}

// Appends source to the string in dest, keeping the whole within size; returns
// the result's length.
uint32_t QStrPack(char* dest, const char* source, uint32_t size) {
    QARGCHECK(dest, kSource, 659, "dest", 0);
    QARGCHECK(source, kSource, 660, "source", 0);
    if (size == 0) {
        return 0;
    }
    uint32_t n = static_cast<uint32_t>(std::strlen(dest));
    const char* s = source;
    if (size == QSTR_UNBOUNDED) {
        while (*s) {
            dest[n++] = *s++;
        }
    } else {
        if (n >= size - 1) {
            return n;
        }
        while (*s && n < size - 1) {
            dest[n++] = *s++;
        }
    }
    dest[n] = 0;
    return n;
}

// Length of the string.
uint32_t QStrLen(const char* string) {
    QARGCHECK(string, kSource, 622, "string", 0);
    return static_cast<uint32_t>(std::strlen(string));
}

// Bounded comparison of at most n characters.
int QStrCmp(const char* string1, const char* string2, uint32_t n) {
    QARGCHECK(string1, kSource, 471, "string1", 1);
    QARGCHECK(string2, kSource, 472, "string2", 1);
    return std::strncmp(string1, string2, n);
}

// Bounded comparison of at most n characters, ignoring case.
int QStrCmpI(const char* string1, const char* string2, uint32_t n) {
    QARGCHECK(string1, kSource, 492, "string1", 1);
    QARGCHECK(string2, kSource, 493, "string2", 1);
    return strncasecmp(string1, string2, n);
}

// First occurrence of ch, or null; searching for 0 gives null.
const char* QStrChr(const char* string, char ch) {
    QARGCHECK(string, kSource, 403, "string", nullptr);
    if (ch == 0) {
        return nullptr;
    }
    return std::strchr(string, ch);
}

// First occurrence of ch, or null; searching for 0 gives null.
char* QStrChr(char* string, char ch) {
    QARGCHECK(string, kSource, 419, "string", nullptr);
    if (ch == 0) {
        return nullptr;
    }
    return std::strchr(string, ch);
}

// Last occurrence of ch, or null; searching for 0 gives null.
const char* QStrChrR(const char* string, char ch) {
    QARGCHECK(string, kSource, 435, "string", nullptr);
    const char* last = nullptr;
    for (; *string; ++string) {
        if (*string == ch) {
            last = string;
        }
    }
    return last;
}

// Last occurrence of ch, or null; searching for 0 gives null.
char* QStrChrR(char* string, char ch) {
    QARGCHECK(string, kSource, 452, "string", nullptr);
    return const_cast<char*>(QStrChrR(static_cast<const char*>(string), ch));
}

namespace {
// First position of string where all of search matches, or null; an empty
// search matches at the start of a non-empty string.
const char* Find(const char* string, const char* search, bool ignoreCase) {
    size_t len = std::strlen(search);
    for (; *string; ++string) {
        int cmp = ignoreCase ? strncasecmp(string, search, len) : std::strncmp(string, search, len);
        if (cmp == 0) {
            return string;
        }
    }
    return nullptr;
}
}  // namespace

// First position where the whole search text matches, or null.
const char* QStrStr(const char* string, const char* search) {
    QARGCHECK(string, kSource, 1111, "string", nullptr);
    QARGCHECK(search, kSource, 1112, "search", nullptr);
    return Find(string, search, false);
}

// First position where the whole search text matches, or null.
char* QStrStr(char* string, const char* search) {
    QARGCHECK(string, kSource, 1125, "string", nullptr);
    QARGCHECK(search, kSource, 1126, "search", nullptr);
    return const_cast<char*>(Find(string, search, false));
}

// First position where the whole search text matches ignoring case, or null.
const char* QStrStrI(const char* string, const char* search) {
    QARGCHECK(string, kSource, 1139, "string", nullptr);
    QARGCHECK(search, kSource, 1140, "search", nullptr);
    return Find(string, search, true);
}

// First position where the whole search text matches ignoring case, or null.
char* QStrStrI(char* string, const char* search) {
    QARGCHECK(string, kSource, 1153, "string", nullptr);
    QARGCHECK(search, kSource, 1154, "search", nullptr);
    return const_cast<char*>(Find(string, search, true));
}

// A copy in a new QMemAlloc block tagged with the caller's file and line.
char* QStrDupA(const char* string, const char* file, int line) {
    QARGCHECK(string, kSource, 596, "string", nullptr);
    size_t len = std::strlen(string);
    char* copy = static_cast<char*>(QMemAlloc(static_cast<uint32_t>(len + 1), file, line, 0));
    if (copy) {
        std::memcpy(copy, string, len + 1);
    }
    return copy;
}

// Lower-cases in place, byte by byte, by the current locale.
void QStrLower(char* string) {
    for (; *string; ++string) {
        *string = static_cast<char>(std::tolower(static_cast<unsigned char>(*string)));
    }
}

// Upper-cases in place, byte by byte, by the current locale.
void QStrUpper(char* string) {
    for (; *string; ++string) {
        *string = static_cast<char>(std::toupper(static_cast<unsigned char>(*string)));
    }
}

// Copies the next token at *string into buffer (cut to bufferchars - 1) and
// advances the cursor past it. A double quote groups blanks into a token only
// when the whitespace set holds the double quote.
void QStrTokenize(const char** string, char* buffer, uint32_t bufferchars, const char* whitespace, bool* quoted) {
    QARGCHECK(string, kSource, 856, "string", );
    QARGCHECK(*string, kSource, 857, "*string", );
    QARGCHECK(buffer || !bufferchars, kSource, 858, "buffer || !bufferchars", );
    QARGCHECK(whitespace, kSource, 859, "whitespace", );

    const bool quotes = std::strchr(whitespace, '"') != nullptr;
    const char* p = *string;
    bool inQuote = false;
    bool sawQuote = false;

    while (InSet(whitespace, *p)) {
        if (quotes && *p == '"') {
            inQuote = true;
            sawQuote = true;
            ++p;
            break;
        }
        ++p;
    }

    uint32_t copied = 0;
    uint32_t seen = 0;
    while (*p) {
        const char c = *p;
        if (quotes && c == '"') {
            sawQuote = true;
            if (inQuote) {
                ++p;
                break;
            }
            if (seen > 0) {
                break;  // left for the next call, where it opens a quote
            }
            inQuote = true;
            ++p;
            continue;
        }
        if (!inQuote && InSet(whitespace, c)) {
            ++p;
            break;
        }
        if (copied + 1 < bufferchars) {
            buffer[copied++] = c;
        }
        ++seen;
        ++p;
    }

    if (bufferchars > 0) {
        buffer[copied] = 0;
    }
    *string = p;
    if (quoted) {
        *quoted = sawQuote;
    }
}

// Optional '-', then decimal digits to the first non-digit; wraps at 32 bits.
int32_t QStrToInt(const char* string) {
    QARGCHECK(string, kSource, 825, "string", 0);
    bool negative = false;
    if (*string == '-') {
        negative = true;
        ++string;
    }
    uint32_t value = 0;
    for (; *string >= '0' && *string <= '9'; ++string) {
        value = value * 10u + static_cast<uint32_t>(*string - '0');
    }
    if (negative) {
        value = 0u - value;
    }
    return static_cast<int32_t>(value);
}

// Decimal digits only; wraps at 32 bits.
uint32_t QStrToUnsigned(const char* string) {
    QARGCHECK(string, kSource, 841, "string", 0);
    uint32_t value = 0;
    for (; *string >= '0' && *string <= '9'; ++string) {
        value = value * 10u + static_cast<uint32_t>(*string - '0');
    }
    return value;
}

// Decimal number with optional sign, fraction and exponent, computed in double.
float QStrToFloat(const char* string) {
    QARGCHECK(string, kSource, 814, "string", 0.0f);
    const FractionTable& table = Fractions();
    bool negative = false;
    if (*string == '-') {
        negative = true;
        ++string;
    }

    double result = 0.0;
    uint32_t pending = 0;
    int pendingDigits = 0;
    for (; *string >= '0' && *string <= '9'; ++string) {
        pending = pending * 10u + static_cast<uint32_t>(*string - '0');
        ++pendingDigits;
        if (pending >= 429496729u) {
            result = result * std::pow(10.0, pendingDigits) + pending;
            pending = 0;
            pendingDigits = 0;
        }
    }
    if (pendingDigits > 0) {
        result = result * std::pow(10.0, pendingDigits) + pending;
    }

    if (*string == '.') {
        ++string;
        for (int i = 0; *string >= '0' && *string <= '9'; ++string, ++i) {
            const int digit = *string - '0';
            if (i < 20) {
                result += table.value[i][digit];
            } else {
                result += digit * std::pow(10.0, -(i + 1));
            }
        }
    }

    if (*string == 'e' || *string == 'E') {
        ++string;
        if (*string == '+') {
            ++string;
        }
        // Zero stays zero: 0 times an overflowing power would be NaN.
        if (result != 0.0) {
            result *= std::pow(10.0, QStrToInt(string));
        }
    }

    if (negative) {
        result = -result;
    }
    // Out of float's range the conversion is undefined in C++; IEEE gives infinity.
    if (std::isfinite(result) && std::fabs(result) > 3.4028234663852886e38) {
        return negative ? -HUGE_VALF : HUGE_VALF;
    }
    return static_cast<float>(result);
}

// Nonzero hash of the text; folds case and slashes unless QSTR_HASH_EXACT.
uint32_t QStrHash(const char* string, uint32_t flags, uint32_t seed) {
    QARGCHECK(string, kSource, 926, "string", 0);
    uint32_t s = seed ? seed : 0x7FED7FEDu;
    uint32_t h = 0xEEEEEEEEu;
    const bool fold = (flags & QSTR_HASH_EXACT) == 0;
    for (const uint8_t* p = reinterpret_cast<const uint8_t*>(string); *p; ++p) {
        uint32_t c = fold ? FoldPathChar(*p) : *p;
        s = (s + h) ^ (kHashTable[c >> 4] - kHashTable[c & 15]);
        h = c + s + 33u * h + 3u;
    }
    return s ? s : 1u;
}

namespace {
// The mixing step of the 1996 lookup2 hash.
inline void Mix(uint32_t& a, uint32_t& b, uint32_t& c) {
    a -= b;
    a -= c;
    a ^= (c >> 13);
    b -= c;
    b -= a;
    b ^= (a << 8);
    c -= a;
    c -= b;
    c ^= (b >> 13);
    a -= b;
    a -= c;
    a ^= (c >> 12);
    b -= c;
    b -= a;
    b ^= (a << 16);
    c -= a;
    c -= b;
    c ^= (b >> 5);
    a -= b;
    a -= c;
    a ^= (c >> 3);
    b -= c;
    b -= a;
    b ^= (a << 10);
    c -= a;
    c -= b;
    c ^= (b >> 15);
}

// FoldPathChar on the four bytes of a word at once. Each test works on the
// low seven bits of a byte, so no sum carries into the next byte; bytes with
// the top bit set are neither letters nor slashes.
inline uint32_t FoldPathWord(uint32_t x) {
    constexpr uint32_t kOnes = 0x01010101u;
    constexpr uint32_t kHigh = 0x80808080u;
    const uint32_t low7 = x & 0x7F7F7F7Fu;
    const uint32_t fromA = low7 + (0x80u - 'a') * kOnes;       // top bit: byte >= 'a'
    const uint32_t pastZ = low7 + (0x80u - 'z' - 1u) * kOnes;  // top bit: byte > 'z'
    const uint32_t lower = (fromA ^ pastZ) & ~x & kHigh;
    x -= lower >> 2;  // 'a'..'z' down by 32
    const uint32_t diff = x ^ (uint32_t('/') * kOnes);
    const uint32_t nonSlash = (((diff & 0x7F7F7F7Fu) + 0x7F7F7F7Fu) | diff) & kHigh;
    const uint32_t slash = ~nonSlash & kHigh;
    return x + (slash >> 7) * uint32_t('\\' - '/');
}
}  // namespace

// Hash-table key hash: bjhash of the folded first 1023 characters. The
// folding happens word by word inside the hash loop, so the text is read
// once (after the length scan) and never copied.
uint32_t QStrHashHT(const char* string) {
    const uint32_t length = static_cast<uint32_t>(strnlen(string, 1023));
    const uint8_t* key = reinterpret_cast<const uint8_t*>(string);
    uint32_t a = 0x9E3779B9u;
    uint32_t b = 0x9E3779B9u;
    uint32_t c = 0;
    uint32_t len = length;
    while (len >= 12) {
        a += FoldPathWord(QLoadU32(key));
        b += FoldPathWord(QLoadU32(key + 4));
        c += FoldPathWord(QLoadU32(key + 8));
        Mix(a, b, c);
        key += 12;
        len -= 12;
    }
    // The tail, zero-padded: zero bytes fold to zero and add nothing, and c's
    // bytes start at 8 since its lowest byte takes the length.
    uint8_t tail[12] = {};
    std::memcpy(tail, key, len);
    c += length;
    a += FoldPathWord(QLoadU32(tail));
    b += FoldPathWord(QLoadU32(tail + 4));
    c += FoldPathWord(QLoadU32(tail + 8)) << 8;
    Mix(a, b, c);
    return c;
}

// The 1996 lookup2 hash of length bytes.
uint32_t bjhash(const uint8_t* key, uint32_t length, uint32_t initval) {
    uint32_t a = 0x9E3779B9u;
    uint32_t b = 0x9E3779B9u;
    uint32_t c = initval;
    uint32_t len = length;
    while (len >= 12) {
        a += QLoadU32(key);
        b += QLoadU32(key + 4);
        c += QLoadU32(key + 8);
        Mix(a, b, c);
        key += 12;
        len -= 12;
    }
    c += length;
    // The lowest byte of c is taken by the length, so c's bytes start at 8.
    switch (len) {
        case 11: c += static_cast<uint32_t>(key[10]) << 24; [[fallthrough]];
        case 10: c += static_cast<uint32_t>(key[9]) << 16; [[fallthrough]];
        case 9: c += static_cast<uint32_t>(key[8]) << 8; [[fallthrough]];
        case 8: b += static_cast<uint32_t>(key[7]) << 24; [[fallthrough]];
        case 7: b += static_cast<uint32_t>(key[6]) << 16; [[fallthrough]];
        case 6: b += static_cast<uint32_t>(key[5]) << 8; [[fallthrough]];
        case 5: b += key[4]; [[fallthrough]];
        case 4: a += static_cast<uint32_t>(key[3]) << 24; [[fallthrough]];
        case 3: a += static_cast<uint32_t>(key[2]) << 16; [[fallthrough]];
        case 2: a += static_cast<uint32_t>(key[1]) << 8; [[fallthrough]];
        case 1: a += key[0]; break;
        default: break;
    }
    Mix(a, b, c);
    return c;
}
