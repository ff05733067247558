#ifndef BASE_STRING_H
#define BASE_STRING_H

// The client's string toolkit: zero-terminated 8-bit strings (UTF-8 passes
// through unchanged). Buffer sizes count characters including the terminator;
// QSTR_UNBOUNDED as a size means "no bound" for the copy, append and print
// functions. Pointer arguments are checked with fatal argument reports.
//
// Two printf engines: the C library's and the library's own formatter, which
// adds positional arguments ("%2$s") and the "I64" size prefix. Base library
// option 10 selects the own formatter for the whole process.
//
// Text from data, scripts or the network is never a printf format. A template
// that comes from outside goes through QStrFormat / QStrFormatArgs, which only
// use the arguments the caller supplies: a conversion without a matching
// argument produces nothing.

#include <cstdarg>
#include <cstdint>

constexpr uint32_t QSTR_UNBOUNDED = 0x7FFFFFFFu;

// QStrHash flags: with QSTR_HASH_EXACT the bytes are hashed as they are,
// without it letters are upper-cased and '/' counts as '\'.
enum : uint32_t {
    QSTR_HASH_EXACT = 1,
};

// Argument class of one conversion of the own formatter.
enum ArgumentSize : uint32_t {
    ARGSIZE_INT32 = 0,
    ARGSIZE_POINTER = 1,  // pointer-sized: 64 bits on this target
    ARGSIZE_INT64 = 2,
    ARGSIZE_DOUBLE = 3,
    ARGSIZE_NONE = 4,
};

// One supplied argument of the checked formatter.
struct QSTRARG {
    ArgumentSize size;
    union {
        int32_t i32;
        int64_t i64;
        const void* ptr;
        double dbl;
    };
};

//                      interface
uint32_t QStrCopy(char* dest, const char* source, uint32_t size);
uint32_t QStrPack(char* dest, const char* source, uint32_t size);
uint32_t QStrLen(const char* string);
int QStrCmp(const char* string1, const char* string2, uint32_t n = QSTR_UNBOUNDED);
int QStrCmpI(const char* string1, const char* string2, uint32_t n = QSTR_UNBOUNDED);
const char* QStrChr(const char* string, char ch);
char* QStrChr(char* string, char ch);
const char* QStrChrR(const char* string, char ch);
char* QStrChrR(char* string, char ch);
const char* QStrStr(const char* string, const char* search);
char* QStrStr(char* string, const char* search);
const char* QStrStrI(const char* string, const char* search);
char* QStrStrI(char* string, const char* search);
char* QStrDupA(const char* string, const char* file, int line);
void QStrLower(char* string);
void QStrUpper(char* string);
void QStrTokenize(const char** string, char* buffer, uint32_t bufferchars, const char* whitespace, bool* quoted);
int32_t QStrToInt(const char* string);
uint32_t QStrToUnsigned(const char* string);
float QStrToFloat(const char* string);
uint32_t QStrHash(const char* string, uint32_t flags, uint32_t seed);
uint32_t QStrHashHT(const char* string);
uint32_t bjhash(const uint8_t* key, uint32_t length, uint32_t initval);
int QStrPrintf(char* dest, uint32_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
int QStrVPrintf(char* dest, uint32_t size, const char* format, va_list args) __attribute__((format(printf, 3, 0)));
int vsoprintf(char* dest, const char* format, va_list args);
int vsnoprintf(char* dest, int size, const char* format, va_list args);
bool ParseFormatSpecifier(const char** cursor, ArgumentSize* size, uint32_t* argIndex);

// QStrFormatArgs flags: QSTRFORMAT_TEXT allows only the conversions of a
// displayed text (%s, %d, %i, %u, %f and %%, with flags, width, precision
// and positions): the form for every text a script, a data file or a server
// defines that takes names and numbers.
enum : uint32_t { QSTRFORMAT_TEXT = 1 };

// The checked formatter: formats like vsnoprintf but takes its arguments from
// the table; a conversion whose argument is missing or of another class
// (a string where a number was given), or one the flags do not allow, writes
// nothing.
int QStrFormatArgs(char* dest, uint32_t size, const char* format, const QSTRARG* args, uint32_t argCount,
                   uint32_t flags = 0);
template <typename... T>
int QStrFormat(char* dest, uint32_t size, const char* format, const T&... args);
// The checked formatter with QSTRFORMAT_TEXT.
template <typename... T>
int QStrFormatText(char* dest, uint32_t size, const char* format, const T&... args);

#define QStrDup(string) QStrDupA((string), __FILE__, __LINE__)

// ---------------------------------------------------------------------------

inline QSTRARG QStrArg(int32_t v) {
    QSTRARG a;
    a.size = ARGSIZE_INT32;
    a.i32 = v;
    return a;
}
inline QSTRARG QStrArg(uint32_t v) { return QStrArg(static_cast<int32_t>(v)); }
inline QSTRARG QStrArg(int64_t v) {
    QSTRARG a;
    a.size = ARGSIZE_INT64;
    a.i64 = v;
    return a;
}
inline QSTRARG QStrArg(uint64_t v) { return QStrArg(static_cast<int64_t>(v)); }
inline QSTRARG QStrArg(long long v) { return QStrArg(static_cast<int64_t>(v)); }
inline QSTRARG QStrArg(unsigned long long v) { return QStrArg(static_cast<int64_t>(v)); }
inline QSTRARG QStrArg(double v) {
    QSTRARG a;
    a.size = ARGSIZE_DOUBLE;
    a.dbl = v;
    return a;
}
inline QSTRARG QStrArg(const void* v) {
    QSTRARG a;
    a.size = ARGSIZE_POINTER;
    a.ptr = v;
    return a;
}
inline QSTRARG QStrArg(const char* v) { return QStrArg(static_cast<const void*>(v)); }

template <typename... T>
int QStrFormat(char* dest, uint32_t size, const char* format, const T&... args) {
    if constexpr (sizeof...(T) == 0) {
        return QStrFormatArgs(dest, size, format, nullptr, 0);
    } else {
        const QSTRARG table[] = {QStrArg(args)...};
        return QStrFormatArgs(dest, size, format, table, sizeof...(T));
    }
}

template <typename... T>
int QStrFormatText(char* dest, uint32_t size, const char* format, const T&... args) {
    if constexpr (sizeof...(T) == 0) {
        return QStrFormatArgs(dest, size, format, nullptr, 0, QSTRFORMAT_TEXT);
    } else {
        const QSTRARG table[] = {QStrArg(args)...};
        return QStrFormatArgs(dest, size, format, table, sizeof...(T), QSTRFORMAT_TEXT);
    }
}

#endif
