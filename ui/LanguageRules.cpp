#include "ui/LanguageRules.h"

#include <cstdint>
#include <cstring>

#include "base/Quarn.h"
#include "textures/Textures.h"

namespace {

constexpr uint32_t RULE_BUFFER_UNITS = 4096;

uint16_t s_rewrite[RULE_BUFFER_UNITS];
char s_result[RULE_BUFFER_UNITS];

bool IsDigit(uint32_t c) { return c >= '0' && c <= '9'; }

/// 1 when the character ends in a consonant, 0 when in a vowel, -1 when it
/// decides nothing (spaces, punctuation, other scripts).
int EndsInConsonant(uint32_t c) {
    if (c >= 0xAC00 && c <= 0xD7A3) {
        return (c - 0xAC00) % 28 != 0 ? 1 : 0;
    }
    if (IsDigit(c)) {
        switch (c) {
            case '0':
            case '1':
            case '3':
            case '6':
            case '7':
            case '8': return 1;
            default: return 0;
        }
    }
    if (c < 0x80 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
        switch (c | 0x20) {
            case 'b':
            case 'c':
            case 'k':
            case 'l':
            case 'm':
            case 'n':
            case 'p':
            case 'q':
            case 'x': return 1;
            default: return 0;
        }
    }
    return -1;
}

}  // namespace

/// Rewrites every rule-1 marker in place in the UTF-16 copy; the look-back
/// reads what was already written, so earlier choices count for later ones.
const char* LanguageRule1(const char* text) {
    if (!text) {
        return text;
    }
    QUniConvertUTF8to16(s_rewrite, RULE_BUFFER_UNITS, text, QUNI_UNBOUNDED, nullptr, nullptr);
    s_rewrite[RULE_BUFFER_UNITS - 1] = 0;
    uint32_t length = 0;
    while (s_rewrite[length]) {
        ++length;
    }
    uint32_t in = 0;
    uint32_t out = 0;
    while (in < length) {
        uint16_t c = s_rewrite[in];
        if (c != '|') {
            s_rewrite[out++] = s_rewrite[in++];
            continue;
        }
        if (in + 1 >= length) {
            s_rewrite[out++] = s_rewrite[in++];
            break;
        }
        // Only a bar and the digit 1 with no further digit start the rule;
        // any other character after a bar goes on with it unchanged.
        const bool rule = s_rewrite[in + 1] == '1' && !(in + 2 < length && IsDigit(s_rewrite[in + 2]));
        if (!rule) {
            s_rewrite[out++] = s_rewrite[in++];
            s_rewrite[out++] = s_rewrite[in++];
            continue;
        }
        uint32_t firstStart = in + 2;
        uint32_t firstEnd = firstStart;
        while (firstEnd < length && s_rewrite[firstEnd] != ';') {
            ++firstEnd;
        }
        uint32_t secondStart = firstEnd < length ? firstEnd + 1 : length;
        uint32_t secondEnd = secondStart;
        while (secondEnd < length && s_rewrite[secondEnd] != ';') {
            ++secondEnd;
        }
        bool consonant = false;
        for (uint32_t back = out; back > 0; --back) {
            int verdict = EndsInConsonant(s_rewrite[back - 1]);
            if (verdict >= 0) {
                consonant = verdict == 1;
                break;
            }
        }
        uint32_t from = consonant ? firstStart : secondStart;
        uint32_t to = consonant ? firstEnd : secondEnd;
        // The chosen form never outgrows the marker it replaces, so `out`
        // stays at or behind `in` and the copy reads unwritten units.
        for (uint32_t i = from; i < to; ++i) {
            s_rewrite[out++] = s_rewrite[i];
        }
        in = secondEnd < length ? secondEnd + 1 : length;
    }
    s_rewrite[out] = 0;
    QUniConvertUTF16to8(s_result, sizeof(s_result), s_rewrite, out + 1, nullptr, nullptr);
    s_result[sizeof(s_result) - 1] = 0;
    return s_result;
}

/// Resolves the markers of every known rule; unknown rules stay as written.
const char* LanguageProcess(const char* text) { return LanguageProcess(text, text ? std::strlen(text) : 0); }

const char* LanguageProcess(const char* text, size_t length) {
    if (!text) {
        return text;
    }
    // Only a bar before a digit can start a rule, and most texts (every
    // chat line a frame lays out again) hold none: those are returned
    // without the scan through their characters.
    const char* end = text + length;
    const char* bar = static_cast<const char*>(std::memchr(text, '|', length));
    while (bar != nullptr && !IsDigit(uint8_t(bar[1]))) {
        bar = static_cast<const char*>(std::memchr(bar + 1, '|', size_t(end - (bar + 1))));
    }
    if (bar == nullptr) {
        return text;
    }
    const char* current = text;
    for (uint32_t passes = 0; passes < RULE_BUFFER_UNITS; ++passes) {
        const auto* p = reinterpret_cast<const uint8_t*>(current);
        bool rewritten = false;
        while (*p) {
            int bytes = 0;
            uint32_t c = sgetu8(p, &bytes);
            if (c == 0xFFFFFFFFu) {
                break;
            }
            if (bytes < 1) {
                bytes = 1;
            }
            if (c == '|' && p[1] == '|') {
                p += 2;
                continue;
            }
            if (c == '|' && IsDigit(p[1])) {
                int32_t rule = QStrToInt(reinterpret_cast<const char*>(p + 1));
                const uint8_t* digits = p + 1;
                while (IsDigit(*digits)) {
                    ++digits;
                }
                if (rule == 1) {
                    // A rewrite makes the text shorter by at least the
                    // marker's two characters, so the rescans end; one that
                    // changes nothing ends them too.
                    const char* next = LanguageRule1(current);
                    rewritten = std::strcmp(next, current) != 0;
                    current = next;
                    break;
                }
                p = digits;
                continue;
            }
            p += bytes;
        }
        if (!rewritten) {
            return current;
        }
    }
    return current;
}
