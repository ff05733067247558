// The base functions that interface scripts get, with the behaviour of the
// script language version the interface was written for: next, pairs and
// ipairs without upvalues, gcinfo with two results, and table sizes that
// honour the field n (unpack, table.getn, table.setn, table.insert,
// table.remove, table.sort).

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <lua.hpp>

#include "base/Quarn.h"
#include "ui/FrameScriptHost.h"
#include "ui/FrameScriptInternal.h"
#include "ui/ScriptPool.h"

namespace {

// Registry slots of the next function (pushed by pairs) and the weak table
// of sizes set with table.setn; both live as long as the state.
int s_nextRef = LUA_NOREF;
int s_ipairsAuxRef = LUA_NOREF;
int s_sizesRef = LUA_NOREF;

int Base_setglobal(lua_State* L) {
    int top = lua_gettop(L);
    if (lua_type(L, 1) == LUA_TSTRING || lua_type(L, 1) == LUA_TNUMBER) {
        lua_pushstring(L, lua_tostring(L, 1));
    } else {
        lua_pushnil(L);
    }
    if (top > 0) {
        lua_pushvalue(L, top);
    } else {
        lua_pushnil(L);
    }
    lua_settable(L, LUA_GLOBALSINDEX);
    return 0;
}

int Base_getglobal(lua_State* L) {
    if (lua_type(L, 1) == LUA_TSTRING || lua_type(L, 1) == LUA_TNUMBER) {
        lua_pushstring(L, lua_tostring(L, 1));
        lua_gettable(L, LUA_GLOBALSINDEX);
    } else {
        lua_pushnil(L);
    }
    return 1;
}

void PrintVariable(lua_State* L, const char* name, int depth);

void PrintLine(const char* indent, const char* name, const char* value) {
    QOutputDebugString("%s%s = %s\n", indent, name, value);
}

// The language names a function only through a call in progress (the name
// its caller used), so the function on top of the stack takes the name of
// its innermost named call, or none when no running call of it is named.
const char* FunctionNameOnStack(lua_State* L) {
    lua_Debug ar;
    for (int level = 0; lua_getstack(L, level, &ar) != 0; ++level) {
        lua_getinfo(L, "nf", &ar);
        bool same = lua_rawequal(L, -1, -2) != 0;
        lua_pop(L, 1);
        if (same && ar.name != nullptr) {
            return ar.name;
        }
    }
    return nullptr;
}

// Prints the value on top of the stack (and pops it).
void PrintVariable(lua_State* L, const char* name, int depth) {
    char indent[128];
    int spaces = depth < 127 ? depth : 127;
    std::memset(indent, ' ', size_t(spaces));
    indent[spaces] = '\0';
    switch (lua_type(L, -1)) {
        case LUA_TNIL: PrintLine(indent, name, "<nil>"); break;
        case LUA_TLIGHTUSERDATA:
        case LUA_TUSERDATA: PrintLine(indent, name, "<userdata>"); break;
        case LUA_TNUMBER:
        case LUA_TSTRING: PrintLine(indent, name, lua_tostring(L, -1)); break;
        case LUA_TTABLE: {
            const char* label = "<table>";
            lua_rawgeti(L, -1, 0);
            if (lua_type(L, -1) == LUA_TLIGHTUSERDATA) {
                FrameScript_Object* object = FrameScript_Object::FindLive(lua_touserdata(L, -1));
                label = (object != nullptr && object->GetName() != nullptr) ? object->GetName() : "<unnamed>";
            }
            lua_pop(L, 1);
            QOutputDebugString("%s%s = %s {\n", indent, name, label);
            if (depth == 0) {
                lua_pushnil(L);
                while (lua_next(L, -2) != 0) {
                    char key[64];
                    if (lua_type(L, -2) == LUA_TNUMBER) {
                        // A number key shows as its integer part; a key beyond
                        // the 32-bit range shows the nearest end of it.
                        QStrPrintf(key, sizeof key, "%d", QSaturate<int32_t>(lua_tonumber(L, -2)));
                    } else if (lua_type(L, -2) == LUA_TSTRING) {
                        QStrCopy(key, lua_tostring(L, -2), sizeof key);
                    } else {
                        QStrPrintf(key, sizeof key, "<%s>", lua_typename(L, lua_type(L, -2)));
                    }
                    PrintVariable(L, key, depth + 1);
                }
            }
            QOutputDebugString("%s}\n", indent);
            break;
        }
        case LUA_TFUNCTION: {
            lua_Debug ar;
            lua_pushvalue(L, -1);
            lua_getinfo(L, ">S", &ar);
            const char* known = FunctionNameOnStack(L);
            if (known != nullptr) {
                QOutputDebugString("%s%s = %s() defined %s:%d\n", indent, name, known, ar.short_src, ar.linedefined);
            } else {
                QOutputDebugString("%s%s = <function> defined %s:%d\n", indent, name, ar.short_src, ar.linedefined);
            }
            break;
        }
        default: {
            char value[32];
            QStrPrintf(value, sizeof value, "<%s>", lua_typename(L, lua_type(L, -1)));
            PrintLine(indent, name, value);
            break;
        }
    }
    lua_pop(L, 1);
}

int Base_debuginfo(lua_State* L) {
    int args = lua_gettop(L);
    QOutputDebugString("// ==========================================================\n");
    lua_Debug ar;
    bool caller = lua_getstack(L, 1, &ar) != 0;
    if (caller) {
        lua_getinfo(L, "S", &ar);
        QOutputDebugString("// DEBUGINFO - %s:%d\n", ar.short_src, ar.linedefined);
    }
    static const char* const kGlobals[] = {"this", "event"};
    for (const char* global : kGlobals) {
        lua_getfield(L, LUA_GLOBALSINDEX, global);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
        } else {
            PrintVariable(L, global, 0);
        }
    }
    for (int i = 1; i <= int(FRAMESCRIPT_MAXARGS); ++i) {
        char name[8];
        QStrPrintf(name, sizeof name, "arg%d", i);
        lua_getfield(L, LUA_GLOBALSINDEX, name);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            break;
        }
        PrintVariable(L, name, 0);
    }
    if (caller) {
        for (int n = 1;; ++n) {
            const char* local = lua_getlocal(L, &ar, n);
            if (local == nullptr) {
                break;
            }
            char name[64];
            QStrCopy(name, local, sizeof name);
            PrintVariable(L, name, 0);
        }
    }
    for (int i = 1; i <= args; ++i) {
        char name[32];
        QStrPrintf(name, sizeof name, "debuginfo[%d]", i);
        lua_pushvalue(L, i);
        PrintVariable(L, name, 0);
    }
    return 0;
}

// An optional script number as an integer in [minimum, maximum] (the
// default when absent); NaN and numbers out of range are the argument's
// usage error.
int CheckOptInteger(lua_State* L, int arg, int absent, int64_t minimum, int64_t maximum, const char* message) {
    if (lua_isnoneornil(L, arg)) {
        return absent;
    }
    int64_t value = 0;
    if (!FrameScript_ToInteger(luaL_checknumber(L, arg), minimum, maximum, &value)) {
        luaL_argerror(L, arg, message);
    }
    return int(value);
}

int Base_error(lua_State* L) {
    int level = CheckOptInteger(L, 2, 1, INT32_MIN, INT32_MAX, "level out of range");
    lua_settop(L, 1);
    if (lua_isstring(L, 1) && level > 0) {
        luaL_where(L, level);
        lua_pushvalue(L, 1);
        lua_concat(L, 2);
    }
    return lua_error(L);
}

int Base_getmetatable(lua_State* L) {
    luaL_checkany(L, 1);
    if (!lua_getmetatable(L, 1)) {
        lua_pushnil(L);
        return 1;
    }
    luaL_getmetafield(L, 1, "__metatable");
    return 1;
}

int Base_setmetatable(lua_State* L) {
    int t = lua_type(L, 2);
    luaL_checktype(L, 1, LUA_TTABLE);
    luaL_argcheck(L, t == LUA_TNIL || t == LUA_TTABLE, 2, "nil or table expected");
    if (luaL_getmetafield(L, 1, "__metatable")) {
        luaL_error(L, "cannot change a protected metatable");
    }
    lua_settop(L, 2);
    lua_setmetatable(L, 1);
    return 1;
}

int Base_next(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_settop(L, 2);
    if (lua_next(L, 1)) {
        return 2;
    }
    lua_pushnil(L);
    return 1;
}

int Base_pairs(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_rawgeti(L, LUA_REGISTRYINDEX, s_nextRef);
    lua_pushvalue(L, 1);
    lua_pushnil(L);
    return 3;
}

// A script number as a table position or size: a whole number with room
// for one step either way. NaN and numbers out of that range are no
// position: the argument's usage error.
int CheckPosition(lua_State* L, int arg) {
    int64_t position = 0;
    if (!FrameScript_ToInteger(luaL_checknumber(L, arg), INT32_MIN + 1, INT32_MAX - 1, &position)) {
        luaL_argerror(L, arg, "position out of range");
    }
    return int(position);
}

// A stored size in the same range; false for any other number, which then
// counts as no size.
bool SizeOf(double value, int* n) {
    int64_t size = 0;
    if (!FrameScript_ToInteger(value, INT32_MIN + 1, INT32_MAX - 1, &size)) {
        return false;
    }
    *n = int(size);
    return true;
}

int Base_ipairsAux(lua_State* L) {
    int i = CheckPosition(L, 2);
    luaL_checktype(L, 1, LUA_TTABLE);
    ++i;
    lua_pushinteger(L, i);
    lua_rawgeti(L, 1, i);
    return lua_isnil(L, -1) ? 0 : 2;
}

int Base_ipairs(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_rawgeti(L, LUA_REGISTRYINDEX, s_ipairsAuxRef);
    lua_pushvalue(L, 1);
    lua_pushinteger(L, 0);
    return 3;
}

int Base_gcinfo(lua_State* L) {
    FRAMESCRIPTPOOLSTATS stats;
    FrameScript_GetPoolStats(stats);
    lua_pushinteger(L, lua_Integer(stats.bytesInUse / 1024));
    lua_pushinteger(L, lua_Integer(stats.threshold / 1024));
    return 2;
}

int Base_type(lua_State* L) {
    luaL_checkany(L, 1);
    lua_pushstring(L, luaL_typename(L, 1));
    return 1;
}

int Base_tonumber(lua_State* L) {
    int base = CheckOptInteger(L, 2, 10, 2, 36, "base out of range");
    if (base == 10) {
        luaL_checkany(L, 1);
        if (lua_isnumber(L, 1)) {
            lua_pushnumber(L, lua_tonumber(L, 1));
            return 1;
        }
    } else {
        const char* s1 = luaL_checkstring(L, 1);
        char* s2 = nullptr;
        unsigned long n = std::strtoul(s1, &s2, base);
        if (s1 != s2) {
            while (*s2 == ' ' || (*s2 >= '\t' && *s2 <= '\r')) {
                ++s2;
            }
            if (*s2 == '\0') {
                lua_pushnumber(L, lua_Number(n));
                return 1;
            }
        }
    }
    lua_pushnil(L);
    return 1;
}

int Base_tostring(lua_State* L) {
    luaL_checkany(L, 1);
    if (luaL_callmeta(L, 1, "__tostring")) {
        return 1;
    }
    switch (lua_type(L, 1)) {
        case LUA_TNUMBER: lua_pushstring(L, lua_tostring(L, 1)); break;
        case LUA_TSTRING: lua_pushvalue(L, 1); break;
        case LUA_TBOOLEAN: lua_pushstring(L, lua_toboolean(L, 1) ? "true" : "false"); break;
        case LUA_TNIL: lua_pushliteral(L, "nil"); break;
        default: lua_pushfstring(L, "%s: %p", luaL_typename(L, 1), lua_topointer(L, 1)); break;
    }
    return 1;
}

int Base_assert(lua_State* L) {
    luaL_checkany(L, 1);
    if (!lua_toboolean(L, 1)) {
        return luaL_error(L, "%s", luaL_optstring(L, 2, "assertion failed!"));
    }
    return lua_gettop(L);
}

// The size of a table as the interface's scripts expect it: the field n
// when it is a number, else a size set with setn, else the count of
// elements before the first nil.
int GetN(lua_State* L, int t) {
    lua_pushliteral(L, "n");
    lua_rawget(L, t);
    int n = 0;
    if (lua_type(L, -1) == LUA_TNUMBER && SizeOf(lua_tonumber(L, -1), &n)) {
        lua_pop(L, 1);
        return n;
    }
    lua_pop(L, 1);
    lua_rawgeti(L, LUA_REGISTRYINDEX, s_sizesRef);
    lua_pushvalue(L, t);
    lua_rawget(L, -2);
    if (lua_type(L, -1) == LUA_TNUMBER && SizeOf(lua_tonumber(L, -1), &n)) {
        lua_pop(L, 2);
        return n;
    }
    lua_pop(L, 2);
    n = 1;
    for (;; ++n) {
        lua_rawgeti(L, t, n);
        bool empty = lua_isnil(L, -1);
        lua_pop(L, 1);
        if (empty) {
            break;
        }
    }
    return n - 1;
}

// Sets the size: the field n when the table has one, else the sizes table.
void SetN(lua_State* L, int t, int n) {
    lua_pushliteral(L, "n");
    lua_rawget(L, t);
    bool hasN = lua_type(L, -1) == LUA_TNUMBER;
    lua_pop(L, 1);
    if (hasN) {
        lua_pushliteral(L, "n");
        lua_pushinteger(L, n);
        lua_rawset(L, t);
        return;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, s_sizesRef);
    lua_pushvalue(L, t);
    lua_pushinteger(L, n);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

int Base_unpack(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    int n = GetN(L, 1);
    if (n <= 0) {
        return 0;
    }
    if (!lua_checkstack(L, n)) {
        return luaL_error(L, "table too big to unpack");
    }
    for (int i = 1; i <= n; ++i) {
        lua_rawgeti(L, 1, i);
    }
    return n;
}

int Table_getn(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    lua_pushinteger(L, GetN(L, 1));
    return 1;
}

int Table_setn(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    SetN(L, 1, CheckPosition(L, 2));
    lua_settop(L, 1);
    return 1;
}

// The array starts at 1: insert and remove refuse a place before it with
// the argument's usage error, since moving every place from there up to
// the array would run on inside one call.
void CheckInArray(lua_State* L, int arg, int pos) {
    if (pos < 1) {
        luaL_argerror(L, arg, "position out of range");
    }
}

// Elements moved between two looks at the run limit. A size a script set
// (the field n, table.setn) can lie far beyond the elements the table
// holds, and moving up to it would otherwise run where the limit cannot
// stop it.
constexpr uint32_t kMovesPerRunCheck = 4096;

void CountMove(lua_State* L, uint32_t& moves) {
    if (++moves % kMovesPerRunCheck == 0) {
        FrameScript_CheckRunLimit(L);
    }
}

int Table_insert(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    int n = GetN(L, 1) + 1;
    int pos = n;
    if (lua_gettop(L) == 2) {
        lua_settop(L, 2);
    } else {
        pos = CheckPosition(L, 2);
        CheckInArray(L, 2, pos);
        if (pos > n) {
            n = pos;
        }
        lua_settop(L, 3);
    }
    SetN(L, 1, n);
    uint32_t moves = 0;
    for (int i = n; i > pos; --i) {
        CountMove(L, moves);
        lua_rawgeti(L, 1, i - 1);
        lua_rawseti(L, 1, i);
    }
    lua_rawseti(L, 1, pos);
    return 0;
}

int Table_remove(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    int n = GetN(L, 1);
    int pos = lua_isnoneornil(L, 2) ? n : CheckPosition(L, 2);
    if (n <= 0) {
        return 0;
    }
    CheckInArray(L, 2, pos);
    SetN(L, 1, n - 1);
    lua_rawgeti(L, 1, pos);
    uint32_t moves = 0;
    for (; pos < n; ++pos) {
        CountMove(L, moves);
        lua_rawgeti(L, 1, pos + 1);
        lua_rawseti(L, 1, pos);
    }
    lua_pushnil(L);
    lua_rawseti(L, 1, n);
    return 1;
}

// The sort: the language's own quicksort, step for step (the same order of
// comparisons and swaps, so the same results and the same errors), over the
// table's size as getn gives it. The language's sort runs no script code
// when it compares with `<` (strings, numbers), so the instruction hook
// never reaches a sort that an adversarial order drives to n^2 comparisons:
// the comparisons are counted here and look at the run limit as they go.
constexpr uint32_t kComparisonsPerRunCheck = 256;

struct SORTSTATE {
    lua_State* L;
    uint32_t comparisons;
};

void SortSet2(lua_State* L, int i, int j) {
    lua_rawseti(L, 1, i);
    lua_rawseti(L, 1, j);
}

/// Whether the value at a precedes the one at b: the order function (slot
/// 2) when there is one, else the language's `<`.
bool SortLess(SORTSTATE& sort, int a, int b) {
    lua_State* L = sort.L;
    if (++sort.comparisons % kComparisonsPerRunCheck == 0) {
        FrameScript_CheckRunLimit(L);
    }
    if (lua_isnil(L, 2)) {
        return lua_lessthan(L, a, b) != 0;
    }
    lua_pushvalue(L, 2);
    lua_pushvalue(L, a - 1);  // -1 for the function
    lua_pushvalue(L, b - 2);  // -2 for the function and a
    lua_call(L, 2, 1);
    const bool less = lua_toboolean(L, -1) != 0;
    lua_pop(L, 1);
    return less;
}

// Recurses into the smaller part only: at most about 32 levels.
void SortRange(SORTSTATE& sort, int l, int u) {
    lua_State* L = sort.L;
    while (l < u) {
        // Orders a[l], a[(l + u) / 2] and a[u].
        lua_rawgeti(L, 1, l);
        lua_rawgeti(L, 1, u);
        if (SortLess(sort, -1, -2)) {
            SortSet2(L, l, u);
        } else {
            lua_pop(L, 2);
        }
        if (u - l == 1) {
            break;
        }
        int i = l + (u - l) / 2;
        lua_rawgeti(L, 1, i);
        lua_rawgeti(L, 1, l);
        if (SortLess(sort, -2, -1)) {
            SortSet2(L, i, l);
        } else {
            lua_pop(L, 1);
            lua_rawgeti(L, 1, u);
            if (SortLess(sort, -1, -2)) {
                SortSet2(L, i, u);
            } else {
                lua_pop(L, 2);
            }
        }
        if (u - l == 2) {
            break;
        }
        // The pivot P = a[i] goes to u - 1: a[l] <= P == a[u - 1] <= a[u].
        lua_rawgeti(L, 1, i);
        lua_pushvalue(L, -1);
        lua_rawgeti(L, 1, u - 1);
        SortSet2(L, i, u - 1);
        i = l;
        int j = u - 1;
        for (;;) {
            // a[l..i] <= P <= a[j..u]
            while (lua_rawgeti(L, 1, ++i), SortLess(sort, -1, -2)) {
                if (i > u) {
                    luaL_error(L, "invalid order function for sorting");
                }
                lua_pop(L, 1);
            }
            while (lua_rawgeti(L, 1, --j), SortLess(sort, -3, -1)) {
                if (j < l) {
                    luaL_error(L, "invalid order function for sorting");
                }
                lua_pop(L, 1);
            }
            if (j < i) {
                lua_pop(L, 3);  // the pivot, a[i] and a[j]
                break;
            }
            SortSet2(L, i, j);
        }
        lua_rawgeti(L, 1, u - 1);
        lua_rawgeti(L, 1, i);
        SortSet2(L, u - 1, i);
        // a[l..i - 1] <= a[i] == P <= a[i + 1..u]: the smaller part is
        // sorted by recursion, the larger one by the loop.
        if (i - l < u - i) {
            j = l;
            i = i - 1;
            l = i + 2;
        } else {
            j = i + 1;
            i = u;
            u = j - 2;
        }
        SortRange(sort, j, i);
    }
}

int Table_sort(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    const int n = GetN(L, 1);
    luaL_checkstack(L, 40, "");
    if (!lua_isnoneornil(L, 2)) {
        luaL_checktype(L, 2, LUA_TFUNCTION);
    }
    lua_settop(L, 2);
    SORTSTATE sort = {L, 0};
    SortRange(sort, 1, n);
    return 0;
}

}  // namespace

/// Registers the 15 base functions as globals, in their table's order.
void FrameScript_RegisterBaseFunctions(lua_State* L) {
    static const luaL_Reg kBase[] = {
        {"setglobal", Base_setglobal},
        {"getglobal", Base_getglobal},
        {"debuginfo", Base_debuginfo},
        {"error", Base_error},
        {"getmetatable", Base_getmetatable},
        {"setmetatable", Base_setmetatable},
        {"next", Base_next},
        {"ipairs", Base_ipairs},
        {"pairs", Base_pairs},
        {"gcinfo", Base_gcinfo},
        {"type", Base_type},
        {"tonumber", Base_tonumber},
        {"tostring", Base_tostring},
        {"assert", Base_assert},
        {"unpack", Base_unpack},
    };
    for (const luaL_Reg& row : kBase) {
        lua_pushcfunction(L, row.func);
        lua_setfield(L, LUA_GLOBALSINDEX, row.name);
    }
    lua_getfield(L, LUA_GLOBALSINDEX, "next");
    s_nextRef = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pushcfunction(L, Base_ipairsAux);
    s_ipairsAuxRef = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_newtable(L);
    lua_newtable(L);
    lua_pushliteral(L, "k");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    s_sizesRef = luaL_ref(L, LUA_REGISTRYINDEX);
}

/// Replaces the size functions of the table library with ones that honour
/// n, and the sort with one the run limit reaches.
void FrameScript_RegisterTableFunctions(lua_State* L) {
    static const luaL_Reg kTable[] = {
        {"getn", Table_getn},
        {"setn", Table_setn},
        {"insert", Table_insert},
        {"remove", Table_remove},
        {"sort", Table_sort},
    };
    lua_getfield(L, LUA_GLOBALSINDEX, "table");
    for (const luaL_Reg& row : kTable) {
        lua_pushcfunction(L, row.func);
        lua_setfield(L, -2, row.name);
    }
    lua_pop(L, 1);
}
