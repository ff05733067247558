#include "base/Unicode.h"

namespace {

// Trailing bytes that follow a UTF-8 lead byte.
inline uint32_t TrailingBytes(uint8_t lead) {
    if (lead < 0xC0) {
        return 0;
    }
    if (lead < 0xE0) {
        return 1;
    }
    if (lead < 0xF0) {
        return 2;
    }
    if (lead < 0xF8) {
        return 3;
    }
    if (lead < 0xFC) {
        return 4;
    }
    return 5;
}

// What the accumulated bytes of a sequence exceed its value by (the lead
// byte's marks and the continuation marks, shifted into place).
constexpr uint32_t kOffsets[6] = {0x00000000u, 0x00003080u, 0x000E2080u, 0x03C82080u, 0xFA082080u, 0x82082080u};
constexpr uint8_t kFirstByteMark[5] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};

constexpr uint32_t kHighFirst = 0xD800, kHighLast = 0xDBFF;
constexpr uint32_t kLowFirst = 0xDC00, kLowLast = 0xDFFF;

inline void Store(uint32_t* out, uint32_t value) {
    if (out) {
        *out = value;
    }
}

// The next UTF-16 character at s with avail units left: its value and the
// units it takes; false when the source ends right after a high surrogate.
inline bool NextUtf16(const uint16_t* s, uint32_t avail, bool unbounded, uint32_t* value, uint32_t* units) {
    uint32_t ch = s[0];
    *units = 1;
    if (ch >= kHighFirst && ch <= kHighLast) {
        if (!unbounded && avail < 2) {
            return false;
        }
        // Unbounded, s[1] exists: at worst it is the terminator.
        const uint32_t next = s[1];
        if (next >= kLowFirst && next <= kLowLast) {
            ch = ((ch - kHighFirst) << 10) + (next - kLowFirst) + 0x10000u;
            *units = 2;
        }
    }
    *value = ch;
    return true;
}

inline uint32_t Utf8Bytes(uint32_t ch) {
    if (ch < 0x80) {
        return 1;
    }
    if (ch < 0x800) {
        return 2;
    }
    if (ch < 0x10000) {
        return 3;
    }
    return 4;
}

}  // namespace

// UTF-8 to UTF-16, up to and including the terminator.
int QUniConvertUTF8to16(uint16_t* dest, uint32_t destUnits, const char* source, uint32_t sourceBytes, uint32_t* written,
                        uint32_t* read) {
    const uint8_t* s = reinterpret_cast<const uint8_t*>(source);
    const bool unbounded = sourceBytes == QUNI_UNBOUNDED;
    uint32_t avail = s ? sourceBytes : 0;
    if (!dest) {
        destUnits = 0;
    }
    uint32_t out = 0;
    uint32_t used = 0;
    int result = -1;
    for (;;) {
        if (!unbounded && avail == 0) {
            result = -1;
            break;
        }
        if (!s) {
            result = -1;
            break;
        }
        const uint32_t n = TrailingBytes(s[used]);
        if (!unbounded && n + 1 > avail) {
            result = -static_cast<int>(n + 1);
            break;
        }
        uint32_t value = 0;
        bool cut = false;
        for (uint32_t k = 0; k <= n; ++k) {
            const uint8_t byte = s[used + k];
            if (unbounded && k > 0 && byte == 0) {
                cut = true;  // the terminator ends the source inside a character
                break;
            }
            value = value * 64u + byte;
        }
        if (cut) {
            result = -static_cast<int>(n + 1);
            break;
        }
        value -= kOffsets[n];
        if (out >= destUnits) {
            result = 1;
            break;
        }
        if (value <= 0xFFFFu) {
            dest[out++] = static_cast<uint16_t>(value);
            if (value == 0) {
                if (n > 0) {
                    used += n + 1;  // an overlong zero is consumed whole
                }
                result = 0;
                break;
            }
        } else if (value <= 0x10FFFFu) {
            if (out + 1 >= destUnits) {
                result = 1;
                break;
            }
            value -= 0x10000u;
            dest[out++] = static_cast<uint16_t>(kHighFirst + (value >> 10));
            dest[out++] = static_cast<uint16_t>(kLowFirst + (value & 0x3FFu));
        } else {
            dest[out++] = 0xFFFD;
        }
        used += n + 1;
        if (!unbounded) {
            avail -= n + 1;
        }
    }
    Store(written, out);
    Store(read, used);
    return result;
}

// UTF-16 to UTF-8, up to and including the terminator.
int QUniConvertUTF16to8(char* dest, uint32_t destBytes, const uint16_t* source, uint32_t sourceUnits, uint32_t* written,
                        uint32_t* read) {
    const bool unbounded = sourceUnits == QUNI_UNBOUNDED;
    uint32_t avail = source ? sourceUnits : 0;
    if (!dest) {
        destBytes = 0;
    }
    uint8_t* d = reinterpret_cast<uint8_t*>(dest);
    uint32_t out = 0;
    uint32_t used = 0;
    int result = -1;
    for (;;) {
        if (!source || (!unbounded && avail == 0)) {
            result = -1;
            break;
        }
        uint32_t ch = 0;
        uint32_t units = 0;
        if (!NextUtf16(source + used, avail, unbounded, &ch, &units)) {
            result = -1;
            break;
        }
        if (ch == 0) {
            if (out < destBytes) {
                d[out++] = 0;
                used += 1;
                result = 0;
            } else {
                result = 1;
            }
            break;
        }
        const uint32_t bytes = Utf8Bytes(ch);
        if (out + bytes > destBytes) {
            result = static_cast<int>(bytes);
            break;
        }
        for (uint32_t k = bytes - 1; k > 0; --k) {
            d[out + k] = static_cast<uint8_t>((ch & 0x3Fu) | 0x80u);
            ch >>= 6;
        }
        d[out] = static_cast<uint8_t>(ch | kFirstByteMark[bytes]);
        out += bytes;
        used += units;
        if (!unbounded) {
            avail -= units;
        }
    }
    Store(written, out);
    Store(read, used);
    return result;
}

// UTF-8 length, terminator included, of a UTF-16 text; -1 without terminator.
int QUniConvertUTF16to8Len(const uint16_t* source, uint32_t sourceUnits, uint32_t* read) {
    if (!source || sourceUnits == 0) {
        Store(read, 0);
        return -1;
    }
    const bool unbounded = sourceUnits == QUNI_UNBOUNDED;
    uint32_t avail = sourceUnits;
    uint32_t used = 0;
    uint32_t total = 0;
    for (;;) {
        if (!unbounded && avail == 0) {
            Store(read, used);
            return -1;
        }
        uint32_t ch = 0;
        uint32_t units = 0;
        if (!NextUtf16(source + used, avail, unbounded, &ch, &units)) {
            Store(read, used);
            return -1;
        }
        used += units;
        if (ch == 0) {
            Store(read, used);
            return static_cast<int>(total + 1);
        }
        total += Utf8Bytes(ch);
        if (!unbounded) {
            avail -= units;
        }
    }
}
