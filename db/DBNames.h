#ifndef DB_DBNAMES_H
#define DB_DBNAMES_H

// Name validation for characters and guilds, and the profanity patterns that
// also filter chat. Patterns are POSIX extended, case-insensitive regular
// expressions compiled under a fixed UTF-8 locale, so matching does not
// depend on the machine's locale.

#include <cstdint>

enum ZYN_LOCALE : int32_t {
    ZYN_LOCALE_ENUS = 0,
    ZYN_LOCALE_KOKR = 1,
    ZYN_LOCALE_FRFR = 2,
    ZYN_LOCALE_DEDE = 3,
    ZYN_LOCALE_ZHCN = 4,
    ZYN_LOCALE_ZHTW = 5,
};

enum CHARSET : int32_t {
    CHARSET_NONE = 0,
    CHARSET_LATIN = 1,
    CHARSET_HANGUL = 2,
};

enum : int32_t {
    NAME_EMPTY = 0,
    NAME_TOO_SHORT = 1,
    NAME_TOO_LONG = 2,
    NAME_INVALID_CHAR = 3,
    NAME_MIXED_CHARSETS = 4,
    NAME_PROFANE = 5,
    NAME_RESERVED = 6,
    NAME_BAD_UTF8 = 7,
    NAME_VALID = 8,
};

//                      interface
// Compiles the NamesProfanity patterns (after the tables are loaded).
void ValidateNameInitialize();
void ValidateNameDestroy();
int32_t ValidateName(int32_t locale, const uint16_t* extraChars, const char* name, uint32_t* length, int32_t* charset);
int32_t ValidateCharacterName(int32_t locale, const char* name);
int32_t ValidateGuildName(int32_t locale, const char* name);
// Whether any pattern matches anywhere in the text.
bool ProfanityMatches(const char* text);
// Overwrites every match in a chat line with the cycle "!@#$%^&*"; the cycle
// position carries over between calls.
void ProfanityFilterLine(char* line);

#endif
