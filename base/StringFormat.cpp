// The printf family: the C library's engine and the library's own formatter
// with positional arguments ("%2$s") and the "I64" size prefix.
//
// The own formatter scans the format once for the class of each argument
// index and fetches the arguments by it; the checked formatter has its
// arguments already. Both then write the format in one pass, reading each
// conversion where it stands: the plain conversions of displayed lines ("%s",
// "%d", "%i", "%u") are written directly, every other is rebuilt from the
// parts the formatter understands (flags, width, precision, one conversion
// character) and handed to the C library, so what reaches it always consumes
// exactly the one value passed with it.

#include <cstdio>
#include <cstring>

#include "base/Error.h"
#include "base/Library.h"
#include "base/String.h"

namespace {

constexpr const char* kSource = "QStr";
constexpr uint32_t kMaxConversions = 256;
constexpr uint32_t kMaxArguments = 256;
constexpr uint32_t kUnboundedLimit = 0x100000;
// Widths and precisions above this are refused: they only spin the C library.
constexpr uint32_t kMaxFieldWidth = 0x100000;

struct Conversion {
    const char* start;  // the '%'
    uint32_t length;    // from the '%' to the conversion character included
    uint32_t argIndex;
    ArgumentSize size;
};

// The class of each argument index a format names, for fetching them.
struct FormatSlots {
    ArgumentSize slotSize[kMaxArguments];
    uint32_t slotCount;  // highest index used + 1
};

// Scans the whole format for the class of each argument index.
void ParseFormat(const char* format, FormatSlots* pf) {
    pf->slotCount = 0;
    uint32_t running = 0;
    const char* p = format;
    while ((p = std::strchr(p, '%')) != nullptr) {
        ++p;
        ArgumentSize size = ARGSIZE_NONE;
        uint32_t index = running;
        if (ParseFormatSpecifier(&p, &size, &index)) {
            running = index + 1;
            if (index < kMaxArguments) {
                // Indexes no conversion names are fetched as ints.
                while (pf->slotCount <= index) {
                    pf->slotSize[pf->slotCount++] = ARGSIZE_INT32;
                }
                pf->slotSize[index] = size;
            }
        }
    }
}

// Reads the conversion whose '%' is at p, the `ordinal`-th of the format
// counting from 0; `running` is the index the next conversion without a
// position takes. Only the first kMaxConversions conversions take arguments.
Conversion ReadConversion(const char* p, uint32_t ordinal, uint32_t* running) {
    const char* q = p + 1;
    ArgumentSize size = ARGSIZE_NONE;
    uint32_t index = *running;
    const bool takesArg = ParseFormatSpecifier(&q, &size, &index);
    if (takesArg) {
        *running = index + 1;
    }
    Conversion c;
    c.start = p;
    c.length = static_cast<uint32_t>(q - p);
    c.argIndex = takesArg && ordinal < kMaxConversions ? index : kMaxArguments;
    c.size = size;
    return c;
}

// The printf specification rebuilt from one conversion's text, or false when
// the text holds anything but flags, width, precision, size prefixes and the
// conversion character (such as '*' or another '%').
bool BuildSpec(const Conversion& c, char* spec, size_t specSize, char* convChar, bool textOnly) {
    if (c.length > 255 || c.length < 2) {
        return false;
    }
    char text[256];
    // Drop the positional prefix: each '$' and the digits right before it.
    uint32_t n = 0;
    for (uint32_t i = 1; i < c.length; ++i) {
        const char ch = c.start[i];
        if (ch == '$') {
            while (n > 0 && text[n - 1] >= '0' && text[n - 1] <= '9') {
                --n;
            }
            continue;
        }
        text[n++] = ch;
    }
    text[n] = 0;

    size_t out = 0;
    spec[out++] = '%';
    const char* p = text;
    while (*p && std::strchr("-+ #0", *p)) {
        if (out + 1 >= specSize) {
            return false;
        }
        spec[out++] = *p++;
    }
    for (int field = 0; field < 2; ++field) {
        if (field == 1) {
            if (*p != '.') {
                break;
            }
            spec[out++] = *p++;
        }
        uint32_t value = 0;
        while (*p >= '0' && *p <= '9') {
            value = value * 10u + static_cast<uint32_t>(*p - '0');
            if (value > kMaxFieldWidth || out + 1 >= specSize) {
                return false;
            }
            spec[out++] = *p++;
        }
    }
    // Size prefixes: the argument's class already says how wide the value is.
    for (;;) {
        if (*p == 'I' && p[1] == '6' && p[2] == '4') {
            p += 3;
        } else if (*p && std::strchr("hlLqjzt", *p)) {
            ++p;
        } else {
            break;
        }
    }
    char conv = *p;
    if (conv == 0 || p[1] != 0) {
        return false;
    }
    switch (conv) {
        case 'C': conv = 'c'; break;
        case 'D': conv = 'd'; break;
        case 'U': conv = 'u'; break;
        case 'S': conv = 's'; break;
        case 'P': conv = 'p'; break;
        default: break;
    }
    if (!std::strchr(textOnly ? "diusf" : "cdiuxXspeEfFgG", conv)) {
        return false;
    }
    if (c.size == ARGSIZE_INT64) {
        spec[out++] = 'l';
        spec[out++] = 'l';
    }
    spec[out++] = conv;
    spec[out] = 0;
    *convChar = conv;
    return true;
}

// Writes text at dest + *written, up to limit; false when it is cut there.
// The text is measured only one past the room: a longer one is cut all the same.
inline bool WriteText(char* dest, uint32_t limit, uint32_t* written, const char* text) {
    const size_t room = limit - *written;
    const size_t length = strnlen(text, room + 1);
    const size_t n = length <= room ? length : room;
    std::memcpy(dest + *written, text, n);
    *written += static_cast<uint32_t>(n);
    return length <= room;
}

// Writes a 32-bit number in decimal, signed for 'd' and 'i', unsigned for
// 'u', at dest + *written, up to limit; false when it is cut there.
inline bool WriteNumber(char* dest, uint32_t limit, uint32_t* written, char conv, int32_t value) {
    char digits[12];
    char* const digitsEnd = digits + sizeof digits;
    char* q = digitsEnd;
    const bool negative = conv != 'u' && value < 0;
    uint32_t v = static_cast<uint32_t>(value);
    if (negative) {
        v = 0u - v;
    }
    do {
        *--q = static_cast<char>('0' + v % 10u);
        v /= 10u;
    } while (v != 0);
    if (negative) {
        *--q = '-';
    }
    const uint32_t length = static_cast<uint32_t>(digitsEnd - q);
    const uint32_t n = length <= limit - *written ? length : limit - *written;
    std::memcpy(dest + *written, q, n);
    *written += n;
    return n == length;
}

// The plain conversions of a line ("%s", "%d", "%i", "%u", with or without
// a position) written directly, as the C library writes them; false for
// any other conversion or argument, which then takes the general road.
bool FormatPlain(char* dest, size_t room, const Conversion& c, const QSTRARG& a, int* result) {
    const char conv = c.start[c.length - 1];
    if (c.length > 2) {
        if (c.start[c.length - 2] != '$') {
            return false;
        }
        for (uint32_t i = 1; i + 2 < c.length; ++i) {
            if (c.start[i] < '0' || c.start[i] > '9') {
                return false;
            }
        }
    }
    if (conv == 's') {
        if (c.size != ARGSIZE_POINTER || a.size != ARGSIZE_POINTER || a.ptr == nullptr) {
            return false;
        }
    } else if ((conv != 'd' && conv != 'i' && conv != 'u') || c.size != ARGSIZE_INT32 || a.size != ARGSIZE_INT32) {
        return false;
    }
    uint32_t written = 0;
    const uint32_t limit = static_cast<uint32_t>(room - 1);
    const bool whole = conv == 's' ? WriteText(dest, limit, &written, static_cast<const char*>(a.ptr))
                                   : WriteNumber(dest, limit, &written, conv, a.i32);
    dest[written] = 0;
    // What snprintf returns for a cut text is at least the room.
    *result = whole ? static_cast<int>(written) : static_cast<int>(room);
    return true;
}

// Formats one conversion into dest (room bytes including the terminator);
// returns what snprintf returns, or 0 when the argument cannot be used.
int FormatOne(char* dest, size_t room, const Conversion& c, const QSTRARG* slots, uint32_t slotCount, bool textOnly) {
    if (c.argIndex < slotCount && c.length >= 2) {
        int plain = 0;
        if (FormatPlain(dest, room, c, slots[c.argIndex], &plain)) {
            return plain;
        }
    }
    char spec[64];
    char conv = 0;
    if (!BuildSpec(c, spec, sizeof spec - 3, &conv, textOnly)) {
        return 0;
    }
    if (c.argIndex >= slotCount) {
        return 0;
    }
    const QSTRARG& a = slots[c.argIndex];
    const bool isSigned = conv == 'd' || conv == 'i';
    switch (c.size) {
        case ARGSIZE_INT32: {
            int32_t v = 0;
            if (a.size == ARGSIZE_INT32) {
                v = a.i32;
            } else if (a.size == ARGSIZE_INT64) {
                v = static_cast<int32_t>(a.i64);
            } else {
                return 0;
            }
            return std::snprintf(dest, room, spec, v);
        }
        case ARGSIZE_INT64: {
            long long v = 0;
            if (a.size == ARGSIZE_INT64) {
                v = a.i64;
            } else if (a.size == ARGSIZE_INT32) {
                v = isSigned ? static_cast<long long>(a.i32) : static_cast<long long>(static_cast<uint32_t>(a.i32));
            } else {
                return 0;
            }
            return std::snprintf(dest, room, spec, v);
        }
        case ARGSIZE_POINTER:
            if (a.size != ARGSIZE_POINTER) {
                return 0;
            }
            if (conv == 's') {
                return std::snprintf(dest, room, spec, static_cast<const char*>(a.ptr));
            }
            if (conv == 'p') {
                return std::snprintf(dest, room, spec, a.ptr);
            }
            return 0;
        case ARGSIZE_DOUBLE:
            if (a.size != ARGSIZE_DOUBLE) {
                return 0;
            }
            return std::snprintf(dest, room, spec, a.dbl);
        default: return 0;
    }
}

// Writes the format with the argument values into dest, at most size - 1
// characters, in one pass; returns the count written.
int WriteFormatted(char* dest, int size, const char* format, const QSTRARG* slots, uint32_t slotCount,
                   bool textOnly = false) {
    if (size <= 0) {
        return 0;
    }
    const uint32_t limit = static_cast<uint32_t>(size) - 1;
    uint32_t written = 0;
    uint32_t running = 0;
    uint32_t ordinal = 0;
    const char* p = format;
    while (*p && written < limit) {
        if (*p != '%') {
            // The literal run up to the next conversion, cut to the room left.
            size_t run = static_cast<size_t>(strchrnul(p, '%') - p);
            if (run > limit - written) {
                run = limit - written;
            }
            std::memcpy(dest + written, p, run);
            written += static_cast<uint32_t>(run);
            p += run;
            continue;
        }
        Conversion c;
        const char ch = p[1];
        const bool plain = ch == 's' || ch == 'd' || ch == 'i' || ch == 'u';
        if (plain) {
            // The common two-character conversions, read without the scan.
            c.start = p;
            c.length = 2;
            c.argIndex = ordinal < kMaxConversions ? running : kMaxArguments;
            c.size = ch == 's' ? ARGSIZE_POINTER : ARGSIZE_INT32;
            ++running;
        } else {
            c = ReadConversion(p, ordinal, &running);
        }
        ++ordinal;
        p = c.start + c.length;
        if (plain && c.argIndex < slotCount && slots[c.argIndex].size == c.size &&
            (ch != 's' || slots[c.argIndex].ptr != nullptr)) {
            const QSTRARG& a = slots[c.argIndex];
            if (!(ch == 's' ? WriteText(dest, limit, &written, static_cast<const char*>(a.ptr))
                            : WriteNumber(dest, limit, &written, ch, a.i32))) {
                break;  // cut at the end of the destination
            }
            continue;
        }
        if (c.size == ARGSIZE_NONE) {
            if (c.length < 2 || c.start[c.length - 1] != '%') {
                break;  // the format ended inside the conversion
            }
            dest[written++] = '%';
            continue;
        }
        const size_t room = limit - written + 1;
        const int n = FormatOne(dest + written, room, c, slots, slotCount, textOnly);
        if (n < 0) {
            continue;
        }
        if (static_cast<uint32_t>(n) >= room) {
            written = limit;  // cut at the end of the destination
            break;
        }
        written += static_cast<uint32_t>(n);
    }
    dest[written] = 0;
    return static_cast<int>(written);
}

// Whether base library option 10 selects the own formatter.
bool UseOwnFormatter() { return QuarnOptionValue(QOPT_OWN_PRINTF) != 0; }

// Shared tail of the bounded print functions: a result that does not fit
// (or a C library error) is cut at size - 1 characters.
int FinishBounded(char* dest, uint32_t size, int result) {
    if (static_cast<uint32_t>(result) < size) {
        return result;
    }
    dest[size - 1] = 0;
    return static_cast<int>(size - 1);
}

}  // namespace

// Formats into dest with at most size - 1 characters; returns the count
// written. Size 0 writes nothing; QSTR_UNBOUNDED formats without a bound.
int QStrVPrintf(char* dest, uint32_t size, const char* format, va_list args) {
    QARGCHECK(dest, kSource, 789, "dest", 0);
    QARGCHECK(format, kSource, 790, "format", 0);
    if (size == 0) {
        return 0;
    }
    const bool own = UseOwnFormatter();
    if (size == QSTR_UNBOUNDED) {
        return own ? vsoprintf(dest, format, args) : std::vsprintf(dest, format, args);
    }
    const int result = own ? vsnoprintf(dest, static_cast<int>(size > 0x7FFFFFFFu ? 0x7FFFFFFFu : size), format, args)
                           : std::vsnprintf(dest, size, format, args);
    return FinishBounded(dest, size, result);
}

// Formats into dest with at most size - 1 characters; returns the count written.
int QStrPrintf(char* dest, uint32_t size, const char* format, ...) {
    QARGCHECK(dest, kSource, 762, "dest", 0);
    QARGCHECK(format, kSource, 763, "format", 0);
    va_list args;
    va_start(args, format);
    const int result = QStrVPrintf(dest, size, format, args);
    va_end(args);
    return result;
}

// Reads one conversion after its '%': its argument class and, with a "n$"
// prefix, its argument index; true when it takes an argument. The cursor ends
// after the conversion character (or at the end of the format).
bool ParseFormatSpecifier(const char** cursor, ArgumentSize* size, uint32_t* argIndex) {
    const char* p = *cursor;
    ArgumentSize cls = ARGSIZE_INT32;
    uint32_t number = 0;
    bool positional = false;
    uint32_t position = 0;
    for (;;) {
        const char c = *p;
        if (c == 0) {
            *size = ARGSIZE_NONE;
            *cursor = p;
            return false;
        }
        ++p;
        if (c >= '0' && c <= '9') {
            if (number < 0x10000000u) {
                number = number * 10u + static_cast<uint32_t>(c - '0');
            }
            continue;
        }
        if (c == '$') {
            position = number ? number - 1 : 0;
            positional = true;
            number = 0;
            continue;
        }
        number = 0;
        if (c == 'l' && *p == 'l') {
            cls = ARGSIZE_INT64;
            ++p;
            continue;
        }
        if (c == 'I' && p[0] == '6' && p[1] == '4') {
            cls = ARGSIZE_INT64;
            p += 2;
            continue;
        }
        switch (c) {
            case 'c':
            case 'C':
            case 'd':
            case 'D':
            case 'i':
            case 'u':
            case 'U':
            case 'x':
            case 'X': *size = cls; break;
            case 's':
            case 'S':
            case 'p':
            case 'P': *size = ARGSIZE_POINTER; break;
            case 'e':
            case 'E':
            case 'f':
            case 'F':
            case 'g':
            case 'G': *size = ARGSIZE_DOUBLE; break;
            case '%':
                *size = ARGSIZE_NONE;
                *cursor = p;
                return false;
            default: continue;
        }
        *cursor = p;
        if (positional) {
            *argIndex = position;
        }
        return true;
    }
}

// The own formatter, bounded by size characters including the terminator.
int vsnoprintf(char* dest, int size, const char* format, va_list args) {
    if (!dest || !format || size <= 0) {
        return 0;
    }
    FormatSlots pf;
    ParseFormat(format, &pf);
    QSTRARG slots[kMaxArguments];
    for (uint32_t i = 0; i < pf.slotCount; ++i) {
        slots[i].size = pf.slotSize[i];
        switch (pf.slotSize[i]) {
            case ARGSIZE_INT64: slots[i].i64 = va_arg(args, long long); break;
            case ARGSIZE_POINTER: slots[i].ptr = va_arg(args, const void*); break;
            case ARGSIZE_DOUBLE: slots[i].dbl = va_arg(args, double); break;
            default:
                slots[i].size = ARGSIZE_INT32;
                slots[i].i32 = va_arg(args, int);
                break;
        }
    }
    return WriteFormatted(dest, size, format, slots, pf.slotCount);
}

// The own formatter with its bound for "unbounded" output.
int vsoprintf(char* dest, const char* format, va_list args) {
    return vsnoprintf(dest, static_cast<int>(kUnboundedLimit), format, args);
}

// The checked formatter over a table of supplied arguments.
int QStrFormatArgs(char* dest, uint32_t size, const char* format, const QSTRARG* args, uint32_t argCount,
                   uint32_t flags) {
    QARGCHECK(dest, kSource, __LINE__, "dest", 0);
    QARGCHECK(format, kSource, __LINE__, "format", 0);
    QARGCHECK(args || !argCount, kSource, __LINE__, "args || !argCount", 0);
    if (size == 0) {
        return 0;
    }
    const uint32_t bound = (size == QSTR_UNBOUNDED) ? kUnboundedLimit : size;
    return WriteFormatted(dest, static_cast<int>(bound), format, args, argCount, (flags & QSTRFORMAT_TEXT) != 0);
}
