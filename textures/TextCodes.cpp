// Reading text one code at a time (UTF-8 with `|` escape codes), measuring
// it for a font and height, fitting it to a width, and choosing where lines
// break. Measuring works in the font's pixels and scales at the end.

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "textures/Font.h"

namespace {

const uint32_t s_openers[] = {0x24,   0x28,   0x5B,   0x5C,   0x7B,   0x2018, 0x201C, 0x2035, 0x3008,
                              0x300A, 0x300C, 0x300E, 0x3010, 0x3014, 0x301D, 0xFE59, 0xFE5B, 0xFE5D,
                              0xFF04, 0xFF08, 0xFF3B, 0xFF5B, 0xFFE1, 0xFFE5, 0xFFE6};
const uint32_t s_closers[] = {0x21,   0x25,   0x29,   0x2C,   0x2E,   0x3A,   0x3B,   0x3F,   0x5D,   0x7D,
                              0xB0,   0xB7,   0x2013, 0x2014, 0x2019, 0x201D, 0x2022, 0x2026, 0x2027, 0x2032,
                              0x2033, 0x2103, 0x3001, 0x3002, 0x3009, 0x300B, 0x300D, 0x300F, 0x3011, 0x3015,
                              0x301E, 0x30FC, 0xFE30, 0xFE50, 0xFE51, 0xFE52, 0xFE54, 0xFE55, 0xFE56, 0xFE57,
                              0xFE5A, 0xFE5C, 0xFE5E, 0xFF01, 0xFF05, 0xFF09, 0xFF0C, 0xFF0E, 0xFF1A, 0xFF1B,
                              0xFF1F, 0xFF3D, 0xFF5D, 0xFF70, 0xFF9E, 0xFF9F, 0xFFE0};

// The tables are in ascending order.
template <size_t N>
bool In(const uint32_t (&table)[N], uint32_t c) {
    return std::binary_search(table, table + N, c);
}

// Whether a code below 128 is in the table, by a mask made once.
template <size_t N>
bool InAscii(const uint32_t (&table)[N], uint32_t c) {
    struct Mask {
        uint64_t bits[2] = {};
        explicit Mask(const uint32_t (&t)[N]) {
            for (uint32_t v : t) {
                if (v < 128) {
                    bits[v / 64] |= uint64_t(1) << (v % 64);
                }
            }
        }
    };
    static const Mask mask(table);
    return (mask.bits[c / 64] >> (c % 64)) & 1;
}

// The table lookup, by mask for ASCII.
template <size_t N>
bool InTable(const uint32_t (&table)[N], uint32_t c) {
    return c < 128 ? InAscii(table, c) : In(table, c);
}

bool IsSpace(uint32_t c) {
    if (c < 128) {
        // The classic locale's white space, which every locale keeps for ASCII.
        return c == ' ' || (c >= '\t' && c <= '\r');
    }
    return c < 256 && std::isspace(int(c));
}

bool IsGlyphKind(uint32_t kind) { return kind == CODE_PIPE || kind == CODE_INVALIDCODE; }

// Two characters parsed as one base-16 number, all of them.
bool ParseHexPair(const char* p, uint32_t* value) {
    char pair[3] = {p[0], p[1], 0};
    if (!pair[0] || !pair[1]) {
        return false;
    }
    char* end = nullptr;
    long v = std::strtol(pair, &end, 16);
    if (end != pair + 2) {
        return false;
    }
    *value = uint32_t(v) & 0xFF;
    return true;
}

// Takes a code's bytes from the caller's remaining count; a code longer than
// what remains (hyperlink runs are not bounded by it) ends the walk.
bool Consume(uint32_t& remaining, uint32_t bytes) {
    if (bytes > remaining) {
        remaining = 0;
        return false;
    }
    remaining -= bytes;
    return true;
}

struct Measure {
    uint32_t pixelSize;
    float d;  // pixel height of the measurement
};

Measure MeasureOf(CGxFont* font, float h, uint32_t flags) {
    Measure m;
    m.pixelSize = font->GetPixelSize();
    m.d = (flags & EGxStringFlags_World) ? h : ScreenToPixelHeight(0, h);
    return m;
}

float Step(CGxFont* font, uint32_t p, uint32_t c, uint32_t flags) {
    return (flags & EGxStringFlags_FixedWidth) ? font->ComputeStepFixedWidth(p, c) : font->ComputeStep(p, c);
}

}  // namespace

/// One UTF-8 character; -1 at a NUL, 0x80000000 for a malformed sequence.
uint32_t sgetu8(const uint8_t* text, int* bytes) {
    int count = 0;
    if (bytes) {
        *bytes = 0;
    }
    if (!text || !*text) {
        return 0xFFFFFFFFu;
    }
    uint32_t lead = *text;
    count = 1;
    uint32_t value;
    int more;
    if (lead < 0x80) {
        if (bytes) {
            *bytes = 1;
        }
        return lead;
    } else if (lead >= 0xFC && lead <= 0xFD) {
        value = lead & 0x01;
        more = 5;
    } else if (lead >= 0xF8 && lead <= 0xFB) {
        value = lead & 0x03;
        more = 4;
    } else if (lead >= 0xF0 && lead <= 0xF7) {
        value = lead & 0x07;
        more = 3;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        value = lead & 0x0F;
        more = 2;
    } else if (lead >= 0xC0 && lead <= 0xDF) {
        value = lead & 0x1F;
        more = 1;
    } else {
        if (bytes) {
            *bytes = 1;
        }
        return 0x80000000u;
    }
    bool bad = false;
    for (int i = 1; i <= more; ++i) {
        uint32_t b = text[i];
        if (b == 0) {
            if (bytes) {
                *bytes = count;
            }
            return 0xFFFFFFFFu;
        }
        ++count;
        if ((b & 0xC0) != 0x80) {
            bad = true;
            break;
        }
        value = (value << 6) | (b & 0x3F);
    }
    if (bytes) {
        *bytes = count;
    }
    return bad ? 0x80000000u : value;
}

/// Reads one code: kind, bytes and value (and the colour of a colour code).
uint32_t GxuDetermineQuotedCode(const char* text, uint32_t& bytes, NVeltrax::CImVector* color, uint32_t flags,
                                uint32_t& code, uint32_t remaining) {
    QASSERT(text);
    QASSERT(*text);
    const auto* t = reinterpret_cast<const uint8_t*>(text);
    // Plain ASCII, the common case: the character itself.
    if (t[0] && t[0] < 0x80 && t[0] != '|' && t[0] != 0x0A) {
        code = t[0];
        bytes = 1;
        return CODE_INVALIDCODE;
    }
    int n = 0;
    code = sgetu8(t, &n);
    bytes = uint32_t(n ? n : 1);
    if (code == 0xFFFFFFFFu) {
        return CODE_INVALIDCODE;
    }
    if (code == 0x0A) {
        return CODE_NEWLINE;
    }
    if (code != '|' || (flags & EGxStringFlags_IgnorePipes)) {
        return CODE_INVALIDCODE;
    }
    int n2 = 0;
    uint32_t next = sgetu8(t + 1, &n2);
    auto plainBar = [&]() {
        bytes = 1;
        code = 0x7C;
        return CODE_INVALIDCODE;
    };
    switch (next) {
        case 'c':
        case 'C': {
            if ((flags & EGxStringFlags_IgnoreColors) || remaining < 10) {
                return plainBar();
            }
            uint32_t a, r, g, b;
            if (!ParseHexPair(text + 2, &a) || !ParseHexPair(text + 4, &r) || !ParseHexPair(text + 6, &g) ||
                !ParseHexPair(text + 8, &b)) {
                return plainBar();
            }
            if (color) {
                color->value = 0xFF000000u | r << 16 | g << 8 | b;
            }
            code = next;
            bytes = 10;
            return CODE_COLORSTART;
        }
        case 'H': {
            if (flags & EGxStringFlags_IgnoreHyperlinks) {
                return plainBar();
            }
            const char* p = text + 2;
            while (*p && *p != '|') {
                ++p;
            }
            if (!*p || p[1] != 'h' || p - text == 2 || (p[2] == '|' && p[3] == 'h')) {
                return plainBar();
            }
            code = next;
            bytes = uint32_t(p + 2 - text);
            return CODE_HYPERLINKSTART;
        }
        case 'h':
            if (flags & EGxStringFlags_IgnoreHyperlinks) {
                return plainBar();
            }
            code = next;
            bytes = 2;
            return CODE_HYPERLINKSTOP;
        case 'n':
        case 'N':
            if (flags & EGxStringFlags_IgnoreNewlines) {
                return plainBar();
            }
            code = next;
            bytes = remaining < 2 ? 1 : 2;
            if (remaining < 2) {
                code = 0x7C;
            }
            return CODE_NEWLINE;
        case 'r':
        case 'R':
            if (flags & EGxStringFlags_IgnoreColors) {
                return plainBar();
            }
            code = remaining < 2 ? 0x7C : next;
            bytes = remaining < 2 ? 1 : 2;
            return CODE_COLORSTOP;
        case '|':
            code = 0x7C;
            bytes = 2;
            return remaining < uint32_t(n2) + 1 ? CODE_INVALIDCODE : CODE_PIPE;
        default: return plainBar();
    }
}

/// Whether a line may break between prev and cur.
int CanWrapBetween(uint32_t prev, uint32_t cur, uint32_t flags) {
    if (prev == 0) {
        return 0;
    }
    if (prev == 0x2D) {
        return 1;
    }
    if (cur == 0xFFFFFFFFu) {
        return 1;
    }
    if (IsSpace(prev)) {
        return 0;
    }
    if (IsSpace(cur)) {
        return 1;
    }
    if (InTable(s_openers, prev)) {
        return 0;
    }
    if (InTable(s_closers, cur)) {
        return 0;
    }
    if ((cur >= 0x1100 && cur <= 0x11FF) || (cur >= 0x3000 && cur <= 0xD7AF) || (cur >= 0xF900 && cur <= 0xFAFF) ||
        (cur >= 0xFF00 && cur <= 0xFFDC)) {
        return 1;
    }
    return (flags & EGxStringFlags_WrapAnywhere) ? 1 : 0;
}

/// Width of the widest line of the first `count` bytes.
void InternalGetTextExtent(CGxFont* font, const char* text, uint32_t count, float h, float* extent, uint32_t flags) {
    QARGCHECK(font, __FILE__, __LINE__, "face", );
    QARGCHECK(text, __FILE__, __LINE__, "text", );
    QARGCHECK(extent, __FILE__, __LINE__, "extent", );
    if (h == 0.0f || (flags & EGxStringFlags_FixedSize)) {
        h = GxuFontGetOneToOneHeight(font);
    }
    Measure m = MeasureOf(font, h, flags);
    float w = 0, a = 0, widest = 0;
    uint32_t prev = 0;
    bool havePrev = false;
    uint32_t remaining = count;
    const char* p = text;
    while (*p && remaining) {
        uint32_t bytes, code;
        uint32_t kind = GxuNextQuotedCode(p, bytes, nullptr, flags, code, remaining);
        p += bytes;
        bool more = Consume(remaining, bytes);
        if (kind == CODE_NEWLINE || (IsGlyphKind(kind) && code == 0x0A)) {
            widest = std::max(widest, w + a);
            w = a = 0;
        } else if (IsGlyphKind(kind)) {
            CHARCODEDESC* desc = font->NewCodeDesc(code);
            if (desc) {
                QASSERT(desc->dataValid);
                if (havePrev) {
                    w += Step(font, prev, code, flags);
                }
                a = std::ceil(font->GetCharAdvance(code));
                prev = code;
                havePrev = true;
            }
        }
        if (!more) {
            break;
        }
    }
    widest = std::max(widest, w + a);
    float result = widest * m.d / float(m.pixelSize);
    if (!(flags & EGxStringFlags_World)) {
        result /= float(g_widthPixels);
    }
    *extent = result;
}

void GxuFontGetTextExtent(CGxFont* font, const char* text, uint32_t count, float height, float* extent, float,
                          uint32_t flags) {
    InternalGetTextExtent(font, text, count, height, extent, flags);
}

/// Characters of the text that fit the width; a line break ends the walk.
uint32_t InternalGetMaxCharsWithinWidth(CGxFont* font, const char* text, float h, float maxWidth, uint32_t count,
                                        float* extent, uint32_t flags, uint32_t* usedBytes, float* positions,
                                        float* positionsEnd) {
    QARGCHECK(font, __FILE__, __LINE__, "face", 0);
    QARGCHECK(text, __FILE__, __LINE__, "text", 0);
    QARGCHECK(extent, __FILE__, __LINE__, "extent", 0);
    bool world = flags & EGxStringFlags_World;
    if (!world && (h == 0.0f || (flags & EGxStringFlags_FixedSize))) {
        h = GxuFontGetOneToOneHeight(font);
    }
    Measure m = MeasureOf(font, h, flags);
    float limit = maxWidth * float(g_widthPixels) * float(m.pixelSize) / std::max(m.d, 1.0f) + 1.0f;
    uint32_t L = QSaturate<uint32_t>(limit);
    float scale = m.d / float(m.pixelSize);
    float s = 0, a = 0;
    uint32_t prev = 0, n = 0;
    bool havePrev = false;
    uint32_t remaining = count;
    const char* p = text;
    while (*p && remaining) {
        uint32_t bytes, code;
        uint32_t kind = GxuNextQuotedCode(p, bytes, nullptr, flags, code, remaining);
        if (kind == CODE_NEWLINE) {
            p += std::min(bytes, remaining);
            break;
        }
        if (IsGlyphKind(kind)) {
            CHARCODEDESC* desc = font->NewCodeDesc(code);
            if (!desc) {
                ++n;
            } else {
                QASSERT(desc->dataValid);
                float step = havePrev ? Step(font, prev, code, flags) : 0.0f;
                float adv = std::ceil(font->GetCharAdvance(code));
                if (s + step + adv > float(L)) {
                    break;
                }
                a = adv;
                s += step;
                prev = code;
                havePrev = true;
                ++n;
                if (positions) {
                    QASSERT(positions < positionsEnd);
                    if (positions < positionsEnd) {
                        float x = s * scale;
                        *positions++ = world ? x : x / float(g_widthPixels);
                    }
                }
            }
        }
        bool more = Consume(remaining, bytes);
        p += bytes;
        if (!more) {
            break;
        }
    }
    float result = (s + a) * scale;
    if (!world) {
        result /= float(g_widthPixels);
    }
    *extent = result;
    if (usedBytes) {
        *usedBytes = uint32_t(p - text);
    }
    return n;
}

uint32_t GxuFontGetMaxCharsWithinWidth(CGxFont* font, const char* text, float height, float maxWidth, uint32_t count,
                                       float* extent, float, uint32_t flags) {
    return InternalGetMaxCharsWithinWidth(font, text, height, maxWidth, count, extent, flags, nullptr, nullptr,
                                          nullptr);
}

/// The line's byte length within the fitting bytes, and where the next starts.
uint32_t FindWrappingIndex(const char* text, uint32_t fit, uint32_t flags, const char** next) {
    QASSERT(next);
    if (!text || !*text || fit == 0) {
        *next = text;
        return 0;
    }
    uint32_t b = 0, prev = 0, offset = 0;
    while (offset < fit && text[offset]) {
        uint32_t bytes, code;
        uint32_t kind = GxuNextQuotedCode(text + offset, bytes, nullptr, flags, code, fit - offset);
        if (kind == CODE_NEWLINE) {
            *next = text + offset + bytes;
            uint32_t end = b;
            uint32_t q = b;
            while (q < offset) {
                int n = 0;
                uint32_t c = sgetu8(reinterpret_cast<const uint8_t*>(text + q), &n);
                q += uint32_t(n ? n : 1);
                if (!IsSpace(c)) {
                    end = q;
                }
            }
            return std::min(end, offset);
        }
        if (kind == CODE_INVALIDCODE) {
            if (CanWrapBetween(prev, code, flags)) {
                b = offset;
            }
            prev = code;
        }
        offset += bytes;
    }
    if (text[offset]) {
        uint32_t bytes, code;
        uint32_t kind =
            GxuDetermineQuotedCode(text + offset, bytes, nullptr, flags, code, uint32_t(std::strlen(text + offset)));
        if (kind == CODE_INVALIDCODE && CanWrapBetween(prev, code, flags)) {
            b = offset;
        }
    }
    if (b == 0) {
        b = std::min(fit, offset);
    }
    const char* n = text + b;
    while (*n) {
        int len = 0;
        uint32_t c = sgetu8(reinterpret_cast<const uint8_t*>(n), &len);
        if (c >= 256 || !IsSpace(c)) {
            break;
        }
        n += len;
    }
    *next = n;
    return b;
}

/// The first line of the text: its bytes, width and the next line's start
/// (null when the whole text fits).
void CalcWrapPoint(CGxFont* font, const char* text, float h, float maxWidth, uint32_t* lineBytes, float* lineWidth,
                   const char** next, uint32_t flags) {
    uint32_t len = text ? uint32_t(std::strlen(text)) : 0;
    float width = 0;
    uint32_t fit = 0;
    if (text) {
        InternalGetMaxCharsWithinWidth(font, text, h, maxWidth, len, &width, flags, &fit, nullptr, nullptr);
    }
    if (fit == len) {
        if (lineBytes) {
            *lineBytes = len;
        }
        *lineWidth = width;
        *next = nullptr;
        return;
    }
    uint32_t bytes = FindWrappingIndex(text, fit, flags, next);
    InternalGetTextExtent(font, text, bytes, h, &width, flags);
    if (lineBytes) {
        *lineBytes = bytes;
    }
    *lineWidth = width;
}

/// True when the text holds only ASCII characters that are each a glyph of
/// their own under these flags: no line feed, and no escape code read.
bool GxuTextIsPlain(const char* text, uint32_t length, uint32_t flags) {
    bool pipesAreGlyphs = (flags & EGxStringFlags_IgnorePipes) != 0;
    const auto* t = reinterpret_cast<const uint8_t*>(text);
    for (uint32_t i = 0; i < length; ++i) {
        uint8_t c = t[i];
        if (c >= 0x80 || c == 0x0A || (c == '|' && !pipesAreGlyphs)) {
            return false;
        }
    }
    return true;
}

/// CalcWrapPoint for a plain text (see GxuTextIsPlain) of `length` bytes in
/// one walk: the characters that fit are measured and their glyph places
/// looked up once, the wrap point is found among them, and the line's width
/// comes from the steps already summed; the characters after the wrap point
/// are walked again as the next line's start. Every result equals
/// CalcWrapPoint's: the same steps are summed in the same order, and each
/// width is scaled by the formula of the walk it stands for. `descs` gets
/// the place of each of the line's characters (null where there is none).
void CalcPlainWrapPoint(CGxFont* font, const char* text, uint32_t length, float h, float maxWidth, uint32_t* lineBytes,
                        float* lineWidth, const char** next, uint32_t flags, std::vector<CHARCODEDESC*>& descs) {
    thread_local std::vector<float> s_sums;      // steps summed up to each character
    thread_local std::vector<float> s_advances;  // its advance; -1 without a place
    descs.clear();
    s_sums.clear();
    s_advances.clear();
    bool world = flags & EGxStringFlags_World;
    // The fitting walk (InternalGetMaxCharsWithinWidth).
    float hFit = h;
    if (!world && (hFit == 0.0f || (flags & EGxStringFlags_FixedSize))) {
        hFit = GxuFontGetOneToOneHeight(font);
    }
    Measure m = MeasureOf(font, hFit, flags);
    float limit = maxWidth * float(g_widthPixels) * float(m.pixelSize) / std::max(m.d, 1.0f) + 1.0f;
    float bound = float(QSaturate<uint32_t>(limit));
    float s = 0, a = 0;
    uint32_t prev = 0;
    bool havePrev = false;
    const auto* t = reinterpret_cast<const uint8_t*>(text);
    uint32_t fit = 0;
    for (; fit < length; ++fit) {
        uint32_t code = t[fit];
        CHARCODEDESC* desc = font->NewCodeDesc(code);
        float adv = -1.0f;
        if (desc) {
            float step = havePrev ? Step(font, prev, code, flags) : 0.0f;
            adv = std::ceil(font->GetCharAdvance(code));
            if (s + step + adv > bound) {
                break;
            }
            a = adv;
            s += step;
            prev = code;
            havePrev = true;
        }
        descs.push_back(desc);
        s_sums.push_back(s);
        s_advances.push_back(adv);
    }
    if (fit == length) {
        float result = (s + a) * (m.d / float(m.pixelSize));
        if (!world) {
            result /= float(g_widthPixels);
        }
        *lineBytes = length;
        *lineWidth = result;
        *next = nullptr;
        return;
    }
    // The wrap point (FindWrappingIndex): the last place within the fitting
    // characters, or before the first one that does not fit, where a line
    // may break; without one the line breaks inside the word.
    uint32_t bytes = 0;
    if (fit == 0) {
        *next = text;
    } else {
        // The last break place, found from the end: only the last word is
        // read (the first character never breaks, having no predecessor).
        for (uint32_t i = fit; i > 0; --i) {
            if (CanWrapBetween(t[i - 1], t[i], flags)) {
                bytes = i;
                break;
            }
        }
        if (bytes == 0) {
            bytes = fit;
        }
        const char* n = text + bytes;
        while (*n && IsSpace(uint8_t(*n))) {
            ++n;
        }
        *next = n;
    }
    // The line's width (InternalGetTextExtent): the sum up to its last glyph
    // plus that glyph's advance.
    float hExtent = h;
    if (hExtent == 0.0f || (flags & EGxStringFlags_FixedSize)) {
        hExtent = GxuFontGetOneToOneHeight(font);
    }
    Measure e = MeasureOf(font, hExtent, flags);
    float widest = 0;
    for (uint32_t i = bytes; i-- > 0;) {
        if (s_advances[i] >= 0.0f) {
            widest = std::max(0.0f, s_sums[i] + s_advances[i]);
            break;
        }
    }
    float result = widest * e.d / float(e.pixelSize);
    if (!world) {
        result /= float(g_widthPixels);
    }
    descs.resize(bytes);
    *lineBytes = bytes;
    *lineWidth = result;
}

namespace {

// The next line's start after the line at `p`; never the same position, so
// a character wider than the block takes a line of its own.
const char* NextLine(CGxFont* font, const char* p, float h, float w, uint32_t flags) {
    uint32_t bytes, code;
    uint32_t kind = GxuDetermineQuotedCode(p, bytes, nullptr, flags, code, uint32_t(std::strlen(p)));
    if (kind == CODE_NEWLINE) {
        return p + bytes;
    }
    uint32_t lineBytes = 0;
    float width = 0;
    const char* next = nullptr;
    CalcWrapPoint(font, p, h, w, &lineBytes, &width, &next, flags);
    if (next == p) {
        next = p + bytes;
        while (*next == ' ') {
            ++next;
        }
    }
    return next && *next ? next : (next ? next : nullptr);
}

}  // namespace

/// Line starts of the text wrapped to the block width.
uint32_t GxuFontWrapText(CGxFont* font, const char* text, uint32_t length, float fontHeight, float blockWidth,
                         uint32_t* lineStarts, uint32_t outputListElements, float, uint32_t flags) {
    QASSERT(font);
    QASSERT(outputListElements);
    if (!text || !*text || length == 0 || fontHeight == 0.0f || blockWidth == 0.0f) {
        return 0;
    }
    if (flags & EGxStringFlags_FixedSize) {
        fontHeight = GxuFontGetOneToOneHeight(font);
    }
    uint32_t lines = 0;
    const char* p = text;
    while (p && *p && uint32_t(p - text) < length) {
        if (lines < outputListElements && lineStarts) {
            lineStarts[lines] = uint32_t(p - text);
        }
        ++lines;
        const char* next = NextLine(font, p, fontHeight, blockWidth, flags);
        p = next && *next ? next : nullptr;
        if (next && !*next && next[-1] == '\n') {
            p = nullptr;
        }
    }
    if (text[length - 1] == '\n') {
        if (lines < outputListElements && lineStarts) {
            lineStarts[lines] = length;
        }
        ++lines;
    }
    return lines;
}

/// Height of the wrapped text: n lines and n - 1 gaps.
float GxuFontGetWrappedTextHeight(CGxFont* font, const char* text, float fontHeight, float blockWidth, float spacing,
                                  uint32_t flags) {
    QARGCHECK(font, __FILE__, __LINE__, "face", 0.0f);
    QARGCHECK(text, __FILE__, __LINE__, "text", 0.0f);
    if (!*text) {
        return 0.0f;
    }
    if (flags & EGxStringFlags_FixedSize) {
        fontHeight = GxuFontGetOneToOneHeight(font);
    }
    uint32_t lines = 0;
    const char* p = text;
    while (p && *p) {
        ++lines;
        if (flags & EGxStringFlags_SingleLine) {
            break;
        }
        const char* next = NextLine(font, p, fontHeight, blockWidth, flags);
        p = next && *next ? next : nullptr;
    }
    return lines ? float(lines) * fontHeight + float(lines - 1) * spacing : 0.0f;
}

/// Characters at the end of the text's first line that fit the width; with
/// nothing to measure (no text, no bytes, no width) 0 and `extent` untouched.
uint32_t GxuFontGetMaxCharsWithinWidthFromEnd(CGxFont* font, const char* text, float fontHeight, float blockWidth,
                                              uint32_t count, float* extent, float, uint32_t flags) {
    QASSERT(font);
    if (!font || !text || !*text || count == 0 || blockWidth == 0.0f) {
        return 0;
    }
    // A character takes at least one byte: one start per byte is enough.
    std::vector<float> starts(count, 0.0f);
    float width = 0;
    uint32_t used = 0;
    uint32_t n = InternalGetMaxCharsWithinWidth(font, text, fontHeight, 10000.0f, count, &width, flags, &used,
                                                starts.data(), starts.data() + starts.size());
    if (width <= blockWidth) {
        if (extent) {
            *extent = width;
        }
        return n;
    }
    // The first character starting strictly past the overhang begins the
    // longest tail that fits.
    float overhang = width - blockWidth;
    for (uint32_t i = 0; i < n && i < count; ++i) {
        if (starts[i] > overhang) {
            if (extent) {
                *extent = width - starts[i];
            }
            return n - i;
        }
    }
    if (extent) {
        *extent = 0.0f;
    }
    return 0;
}

/// Copies the text without the code classes of the mask.
const char* GxuFontStripEscapeCodes(const char* text, uint32_t length, uint32_t mask, char* buffer,
                                    uint32_t bufferSize) {
    QASSERT(buffer);
    QASSERT(bufferSize);
    if (!buffer || bufferSize == 0) {
        return text;
    }
    buffer[0] = '\0';
    if (!text) {
        return text;
    }
    // A length of 0 (or an empty text) strips nothing: the buffer gets the
    // whole text as it stands and the text itself is returned.
    if (length == 0 || text[0] == '\0') {
        QStrPrintf(buffer, bufferSize, "%s", text);
        return text;
    }
    uint32_t end = length;
    uint32_t out = 0, i = 0;
    while (i < end && text[i]) {
        uint32_t bytes, code;
        uint32_t kind = GxuDetermineQuotedCode(text + i, bytes, nullptr, 0, code, end - i);
        const char* piece = text + i;
        uint32_t pieceBytes = bytes;
        bool removed = false;
        switch (kind) {
            case CODE_COLORSTART:
            case CODE_COLORSTOP: removed = mask & 0x100; break;
            case CODE_NEWLINE:
                removed = mask & 0x200;
                piece = "\n";
                pieceBytes = 1;
                break;
            case CODE_PIPE:
                removed = mask & 0x800;
                piece = "|";
                pieceBytes = 1;
                break;
            case CODE_HYPERLINKSTART: removed = mask & 0x400; break;
            case CODE_HYPERLINKSTOP:
                removed = mask & 0x400;
                piece = "|h";
                pieceBytes = 2;
                break;
            default: break;
        }
        if (!removed) {
            // A kept code is written only while its bytes in the text would
            // fit, whatever shorter form it is written in.
            if (out + bytes > bufferSize - 1) {
                break;
            }
            std::memcpy(buffer + out, piece, pieceBytes);
            out += pieceBytes;
        }
        i += std::min(bytes, end - i);
    }
    buffer[out] = 0;
    return length ? buffer : text;
}
