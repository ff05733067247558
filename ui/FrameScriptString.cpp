// The string functions that match patterns (find, match, gmatch and its old
// name gfind, gsub), with the language's own pattern rules, on a matcher of
// the host's own: a pattern can backtrack for longer than any run limit
// allows inside one call, where the instruction hook never runs, so the
// matcher counts its steps and looks at the run limit as it goes. The
// repeat (rep) is the host's too, bounded by the state's memory cap.
//
// The matcher unwinds by the language's error (a long jump): its frames hold
// nothing that needs a destructor.

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <lua.hpp>

#include "ui/FrameScriptHost.h"
#include "ui/FrameScriptInternal.h"

namespace {

constexpr char kEscape = '%';
constexpr const char* kSpecials = "^$*+?.([%-";
constexpr ptrdiff_t kCaptureUnfinished = -1;
constexpr ptrdiff_t kCapturePosition = -2;
// Steps of the matcher between two looks at the run limit.
constexpr uint32_t kStepsPerRunCheck = 1024;
// Nested items a pattern may take: each item that can backtrack (a capture,
// an optional or repeated item) is a level of the matcher's own recursion,
// and a pattern is script text of any length.
constexpr int kMaxMatchDepth = 1000;

struct MATCHSTATE {
    const char* srcInit;
    const char* srcEnd;
    lua_State* L;
    int level;
    int depth;
    uint32_t steps;
    struct {
        const char* init;
        ptrdiff_t len;
    } capture[LUA_MAXCAPTURES];
};

/// One step of the matcher; every kStepsPerRunCheck steps the run limit's
/// stop, raised as for any script that runs on.
void Step(MATCHSTATE* ms) {
    if (++ms->steps % kStepsPerRunCheck == 0) {
        FrameScript_CheckRunLimit(ms->L);
    }
}

void BeginMatch(MATCHSTATE* ms, lua_State* L, const char* s, size_t length) {
    ms->L = L;
    ms->srcInit = s;
    ms->srcEnd = s + length;
    ms->level = 0;
    ms->depth = 0;
    ms->steps = 0;
}

int CheckCapture(MATCHSTATE* ms, int l) {
    l -= '1';
    if (l < 0 || l >= ms->level || ms->capture[l].len == kCaptureUnfinished) {
        return luaL_error(ms->L, "invalid capture index");
    }
    return l;
}

int CaptureToClose(MATCHSTATE* ms) {
    int level = ms->level;
    for (level--; level >= 0; level--) {
        if (ms->capture[level].len == kCaptureUnfinished) {
            return level;
        }
    }
    return luaL_error(ms->L, "invalid pattern capture");
}

/// The end of the single-character class at p.
const char* ClassEnd(MATCHSTATE* ms, const char* p) {
    switch (*p++) {
        case kEscape:
            if (*p == '\0') {
                luaL_error(ms->L, "malformed pattern (ends with '%%')");
            }
            return p + 1;
        case '[':
            if (*p == '^') {
                p++;
            }
            do {
                if (*p == '\0') {
                    luaL_error(ms->L, "malformed pattern (missing ']')");
                }
                if (*(p++) == kEscape && *p != '\0') {
                    p++;
                }
            } while (*p != ']');
            return p + 1;
        default: return p;
    }
}

bool MatchClass(int c, int cl) {
    int res = 0;
    switch (std::tolower(cl)) {
        case 'a': res = std::isalpha(c); break;
        case 'c': res = std::iscntrl(c); break;
        case 'd': res = std::isdigit(c); break;
        case 'l': res = std::islower(c); break;
        case 'p': res = std::ispunct(c); break;
        case 's': res = std::isspace(c); break;
        case 'u': res = std::isupper(c); break;
        case 'w': res = std::isalnum(c); break;
        case 'x': res = std::isxdigit(c); break;
        case 'z': res = (c == 0); break;
        default: return cl == c;
    }
    return std::islower(cl) ? res != 0 : res == 0;
}

/// A set [..] from p to its closing bracket at ec.
bool MatchBracketClass(int c, const char* p, const char* ec) {
    bool sig = true;
    if (*(p + 1) == '^') {
        sig = false;
        p++;
    }
    while (++p < ec) {
        if (*p == kEscape) {
            p++;
            if (MatchClass(c, static_cast<unsigned char>(*p))) {
                return sig;
            }
        } else if (*(p + 1) == '-' && p + 2 < ec) {
            p += 2;
            if (static_cast<unsigned char>(*(p - 2)) <= c && c <= static_cast<unsigned char>(*p)) {
                return sig;
            }
        } else if (static_cast<unsigned char>(*p) == c) {
            return sig;
        }
    }
    return !sig;
}

bool SingleMatch(int c, const char* p, const char* ep) {
    switch (*p) {
        case '.': return true;
        case kEscape: return MatchClass(c, static_cast<unsigned char>(*(p + 1)));
        case '[': return MatchBracketClass(c, p, ep - 1);
        default: return static_cast<unsigned char>(*p) == c;
    }
}

const char* Match(MATCHSTATE* ms, const char* s, const char* p);

const char* MatchBalance(MATCHSTATE* ms, const char* s, const char* p) {
    if (*p == '\0' || *(p + 1) == '\0') {
        luaL_error(ms->L, "unbalanced pattern");
    }
    if (*s != *p) {
        return nullptr;
    }
    const int b = *p;
    const int e = *(p + 1);
    int cont = 1;
    while (++s < ms->srcEnd) {
        Step(ms);
        if (*s == e) {
            if (--cont == 0) {
                return s + 1;
            }
        } else if (*s == b) {
            cont++;
        }
    }
    return nullptr;
}

const char* MaxExpand(MATCHSTATE* ms, const char* s, const char* p, const char* ep) {
    ptrdiff_t i = 0;
    while (s + i < ms->srcEnd && SingleMatch(static_cast<unsigned char>(*(s + i)), p, ep)) {
        Step(ms);
        i++;
    }
    // The longest run first, one repetition fewer at each failure.
    while (i >= 0) {
        const char* res = Match(ms, s + i, ep + 1);
        if (res != nullptr) {
            return res;
        }
        i--;
    }
    return nullptr;
}

const char* MinExpand(MATCHSTATE* ms, const char* s, const char* p, const char* ep) {
    for (;;) {
        const char* res = Match(ms, s, ep + 1);
        if (res != nullptr) {
            return res;
        }
        if (s < ms->srcEnd && SingleMatch(static_cast<unsigned char>(*s), p, ep)) {
            s++;
        } else {
            return nullptr;
        }
    }
}

const char* StartCapture(MATCHSTATE* ms, const char* s, const char* p, ptrdiff_t what) {
    const int level = ms->level;
    if (level >= LUA_MAXCAPTURES) {
        luaL_error(ms->L, "too many captures");
    }
    ms->capture[level].init = s;
    ms->capture[level].len = what;
    ms->level = level + 1;
    const char* res = Match(ms, s, p);
    if (res == nullptr) {
        ms->level--;
    }
    return res;
}

const char* EndCapture(MATCHSTATE* ms, const char* s, const char* p) {
    const int l = CaptureToClose(ms);
    ms->capture[l].len = s - ms->capture[l].init;
    const char* res = Match(ms, s, p);
    if (res == nullptr) {
        ms->capture[l].len = kCaptureUnfinished;
    }
    return res;
}

const char* MatchCapture(MATCHSTATE* ms, const char* s, int l) {
    l = CheckCapture(ms, l);
    // A position capture's length is negative: as a size it never fits.
    const size_t len = static_cast<size_t>(ms->capture[l].len);
    if (static_cast<size_t>(ms->srcEnd - s) >= len && std::memcmp(ms->capture[l].init, s, len) == 0) {
        return s + len;
    }
    return nullptr;
}

/// The match of the pattern at p against the text at s: the end of the
/// match, or null. The pattern ends at its first zero byte.
const char* MatchItems(MATCHSTATE* ms, const char* s, const char* p) {
    for (;;) {
        Step(ms);
        switch (*p) {
            case '(':
                if (*(p + 1) == ')') {
                    return StartCapture(ms, s, p + 2, kCapturePosition);
                }
                return StartCapture(ms, s, p + 1, kCaptureUnfinished);
            case ')': return EndCapture(ms, s, p + 1);
            case '\0': return s;
            case '$':
                if (*(p + 1) == '\0') {
                    return s == ms->srcEnd ? s : nullptr;
                }
                break;
            case kEscape:
                if (*(p + 1) == 'b') {
                    s = MatchBalance(ms, s, p + 2);
                    if (s == nullptr) {
                        return nullptr;
                    }
                    p += 4;
                    continue;
                }
                if (*(p + 1) == 'f') {
                    p += 2;
                    if (*p != '[') {
                        luaL_error(ms->L, "missing '[' after '%%f' in pattern");
                    }
                    const char* ep = ClassEnd(ms, p);
                    const char previous = (s == ms->srcInit) ? '\0' : *(s - 1);
                    // At the end of the text *s is the string's closing zero.
                    if (MatchBracketClass(static_cast<unsigned char>(previous), p, ep - 1) ||
                        !MatchBracketClass(static_cast<unsigned char>(*s), p, ep - 1)) {
                        return nullptr;
                    }
                    p = ep;
                    continue;
                }
                if (std::isdigit(static_cast<unsigned char>(*(p + 1)))) {
                    s = MatchCapture(ms, s, static_cast<unsigned char>(*(p + 1)));
                    if (s == nullptr) {
                        return nullptr;
                    }
                    p += 2;
                    continue;
                }
                break;
            default: break;
        }
        // A single-character item, perhaps with a repetition after it.
        const char* ep = ClassEnd(ms, p);
        const bool m = s < ms->srcEnd && SingleMatch(static_cast<unsigned char>(*s), p, ep);
        switch (*ep) {
            case '?': {
                if (m) {
                    const char* res = Match(ms, s + 1, ep + 1);
                    if (res != nullptr) {
                        return res;
                    }
                }
                p = ep + 1;
                continue;
            }
            case '*': return MaxExpand(ms, s, p, ep);
            case '+': return m ? MaxExpand(ms, s + 1, p, ep) : nullptr;
            case '-': return MinExpand(ms, s, p, ep);
            default:
                if (!m) {
                    return nullptr;
                }
                s++;
                p = ep;
                continue;
        }
    }
}

const char* Match(MATCHSTATE* ms, const char* s, const char* p) {
    if (++ms->depth > kMaxMatchDepth) {
        luaL_error(ms->L, "pattern too complex");
    }
    const char* res = MatchItems(ms, s, p);
    ms->depth--;
    return res;
}

/// The plain search: the first place of s2 in s1, or null.
const char* FindPlain(const char* s1, size_t l1, const char* s2, size_t l2) {
    if (l2 == 0) {
        return s1;
    }
    if (l2 > l1) {
        return nullptr;
    }
    l2--;
    l1 = l1 - l2;
    const char* init = nullptr;
    while (l1 > 0 && (init = static_cast<const char*>(std::memchr(s1, *s2, l1))) != nullptr) {
        init++;
        if (std::memcmp(init, s2 + 1, l2) == 0) {
            return init - 1;
        }
        l1 -= size_t(init - s1);
        s1 = init;
    }
    return nullptr;
}

void PushOneCapture(MATCHSTATE* ms, int i, const char* s, const char* e) {
    if (i >= ms->level) {
        if (i == 0) {
            lua_pushlstring(ms->L, s, size_t(e - s));
        } else {
            luaL_error(ms->L, "invalid capture index");
        }
        return;
    }
    const ptrdiff_t l = ms->capture[i].len;
    if (l == kCaptureUnfinished) {
        luaL_error(ms->L, "unfinished capture");
    }
    if (l == kCapturePosition) {
        lua_pushinteger(ms->L, ms->capture[i].init - ms->srcInit + 1);
    } else {
        lua_pushlstring(ms->L, ms->capture[i].init, size_t(l));
    }
}

int PushCaptures(MATCHSTATE* ms, const char* s, const char* e) {
    const int levels = (ms->level == 0 && s != nullptr) ? 1 : ms->level;
    luaL_checkstack(ms->L, levels, "too many captures");
    for (int i = 0; i < levels; i++) {
        PushOneCapture(ms, i, s, e);
    }
    return levels;
}

/// A script number as a string position, relative to the end when negative:
/// 0-based, within 0..length. NaN counts from the start, as the language's
/// own conversion of it does.
size_t StartPosition(lua_State* L, int arg, size_t length) {
    const double value = luaL_optnumber(L, arg, 1);
    const double bound = double(length) + 1;
    double pos = value;
    if (!(pos >= -bound)) {
        pos = 0;  // NaN too
    } else if (pos > bound) {
        pos = bound;
    }
    auto at = static_cast<int64_t>(pos);
    if (at < 0) {
        at += int64_t(length) + 1;
    }
    at = at > 0 ? at - 1 : 0;
    return at > int64_t(length) ? length : size_t(at);
}

int FindAux(lua_State* L, bool find) {
    size_t l1 = 0;
    size_t l2 = 0;
    const char* s = luaL_checklstring(L, 1, &l1);
    const char* p = luaL_checklstring(L, 2, &l2);
    const size_t init = StartPosition(L, 3, l1);
    if (find && (lua_toboolean(L, 4) || std::strpbrk(p, kSpecials) == nullptr)) {
        const char* s2 = FindPlain(s + init, l1 - init, p, l2);
        if (s2 != nullptr) {
            lua_pushinteger(L, s2 - s + 1);
            lua_pushinteger(L, lua_Integer(s2 - s + ptrdiff_t(l2)));
            return 2;
        }
    } else {
        MATCHSTATE ms;
        const bool anchor = *p == '^';
        if (anchor) {
            p++;
        }
        const char* s1 = s + init;
        BeginMatch(&ms, L, s, l1);
        do {
            ms.level = 0;
            const char* res = Match(&ms, s1, p);
            if (res != nullptr) {
                if (find) {
                    lua_pushinteger(L, s1 - s + 1);
                    lua_pushinteger(L, res - s);
                    return PushCaptures(&ms, nullptr, nullptr) + 2;
                }
                return PushCaptures(&ms, s1, res);
            }
        } while (s1++ < ms.srcEnd && !anchor);
    }
    lua_pushnil(L);
    return 1;
}

int String_find(lua_State* L) { return FindAux(L, true); }

int String_match(lua_State* L) { return FindAux(L, false); }

int GmatchAux(lua_State* L) {
    MATCHSTATE ms;
    size_t ls = 0;
    const char* s = lua_tolstring(L, lua_upvalueindex(1), &ls);
    const char* p = lua_tostring(L, lua_upvalueindex(2));
    BeginMatch(&ms, L, s, ls);
    for (const char* src = s + size_t(lua_tointeger(L, lua_upvalueindex(3))); src <= ms.srcEnd; src++) {
        ms.level = 0;
        const char* e = Match(&ms, src, p);
        if (e != nullptr) {
            lua_Integer next = e - s;
            if (e == src) {
                next++;  // an empty match moves on by one
            }
            lua_pushinteger(L, next);
            lua_replace(L, lua_upvalueindex(3));
            return PushCaptures(&ms, src, e);
        }
    }
    return 0;
}

int String_gmatch(lua_State* L) {
    luaL_checkstring(L, 1);
    luaL_checkstring(L, 2);
    lua_settop(L, 2);
    lua_pushinteger(L, 0);
    lua_pushcclosure(L, GmatchAux, 3);
    return 1;
}

void AddString(MATCHSTATE* ms, luaL_Buffer* b, const char* s, const char* e) {
    size_t l = 0;
    // The replacement is a string of the language's: a zero byte ends it,
    // so a lone escape at its end reads that zero.
    const char* news = lua_tolstring(ms->L, 3, &l);
    for (size_t i = 0; i < l; i++) {
        if (news[i] != kEscape) {
            luaL_addchar(b, news[i]);
            continue;
        }
        i++;
        if (!std::isdigit(static_cast<unsigned char>(news[i]))) {
            luaL_addchar(b, news[i]);
        } else if (news[i] == '0') {
            luaL_addlstring(b, s, size_t(e - s));
        } else {
            PushOneCapture(ms, news[i] - '1', s, e);
            luaL_addvalue(b);
        }
    }
}

void AddValue(MATCHSTATE* ms, luaL_Buffer* b, const char* s, const char* e) {
    lua_State* L = ms->L;
    switch (lua_type(L, 3)) {
        case LUA_TNUMBER:
        case LUA_TSTRING: AddString(ms, b, s, e); return;
        case LUA_TFUNCTION: {
            lua_pushvalue(L, 3);
            const int n = PushCaptures(ms, s, e);
            lua_call(L, n, 1);
            break;
        }
        case LUA_TTABLE:
            PushOneCapture(ms, 0, s, e);
            lua_gettable(L, 3);
            break;
        default: break;
    }
    if (!lua_toboolean(L, -1)) {
        lua_pop(L, 1);
        lua_pushlstring(L, s, size_t(e - s));  // the text stays
    } else if (!lua_isstring(L, -1)) {
        luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
    }
    luaL_addvalue(b);
}

/// The most replacements of a gsub: all of them by default; NaN and
/// negative counts make none, a count past the text's places all of them.
int64_t ReplacementCount(lua_State* L, size_t length) {
    if (lua_isnoneornil(L, 4)) {
        return int64_t(length) + 1;
    }
    const double value = luaL_checknumber(L, 4);
    if (!(value >= 0)) {
        return 0;
    }
    return value > double(length) + 1 ? int64_t(length) + 1 : static_cast<int64_t>(value);
}

int String_gsub(lua_State* L) {
    size_t srcl = 0;
    const char* src = luaL_checklstring(L, 1, &srcl);
    const char* p = luaL_checkstring(L, 2);
    const int tr = lua_type(L, 3);
    const int64_t maxS = ReplacementCount(L, srcl);
    const bool anchor = *p == '^';
    if (anchor) {
        p++;
    }
    luaL_argcheck(L, tr == LUA_TNUMBER || tr == LUA_TSTRING || tr == LUA_TFUNCTION || tr == LUA_TTABLE, 3,
                  "string/function/table expected");
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    MATCHSTATE ms;
    BeginMatch(&ms, L, src, srcl);
    int64_t n = 0;
    while (n < maxS) {
        ms.level = 0;
        const char* e = Match(&ms, src, p);
        if (e != nullptr) {
            n++;
            AddValue(&ms, &b, src, e);
        }
        if (e != nullptr && e > src) {
            src = e;
        } else if (src < ms.srcEnd) {
            luaL_addchar(&b, *src++);
        } else {
            break;
        }
        if (anchor) {
            break;
        }
    }
    luaL_addlstring(&b, src, size_t(ms.srcEnd - src));
    luaL_pushresult(&b);
    lua_pushinteger(L, lua_Integer(n));
    return 2;
}

/// string.rep: the text s n times over (none for n below 1). The language's
/// own appends s once per repeat inside one call, so an empty text repeated
/// 2^31 - 1 times runs for seconds where the run limit cannot stop it: here
/// an empty result is made at once, and any other is asked of the state's
/// memory whole, so that one past the state's cap is refused (the
/// language's memory error) before any copy, and the copies take one pass
/// over the result.
int String_rep(lua_State* L) {
    size_t length = 0;
    const char* s = luaL_checklstring(L, 1, &length);
    const int64_t n = FrameScript_ToSaturated(luaL_checknumber(L, 2), 0, INT32_MAX, 0);
    if (length == 0 || n == 0) {
        lua_pushliteral(L, "");
        return 1;
    }
    // Past this no allocation can succeed; the request is refused as any
    // other that is too large.
    const size_t total = uint64_t(n) > (SIZE_MAX / 2) / length ? SIZE_MAX / 2 : length * size_t(n);
    char* result = static_cast<char*>(lua_newuserdata(L, total));
    std::memcpy(result, s, length);
    for (size_t done = length; done < total;) {
        const size_t step = done < total - done ? done : total - done;
        std::memcpy(result + done, result, step);
        done += step;
    }
    lua_pushlstring(L, result, total);
    return 1;
}

}  // namespace

/// Replaces the pattern functions and the repeat of the opened string
/// library with the host's, which the run limit reaches.
void FrameScript_RegisterStringFunctions(lua_State* L) {
    static const luaL_Reg kString[] = {
        {"find", String_find}, {"match", String_match}, {"gmatch", String_gmatch},
        {"gfind", String_gmatch}, {"gsub", String_gsub}, {"rep", String_rep},
    };
    lua_getfield(L, LUA_GLOBALSINDEX, "string");
    for (const luaL_Reg& row : kString) {
        lua_pushcfunction(L, row.func);
        lua_setfield(L, -2, row.name);
    }
    lua_pop(L, 1);
}
