// The script-function targets' calls: the global functions a start step
// added to the script host (and the host's own table functions), and calls
// of them with arguments drawn from the input as an add-on or a macro could
// pass them, run under the host's run limit as the client runs scripts.
#pragma once

#include <lua.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "FuzzFolder.h"
#include "archive/Archive.h"
#include "events/Events.h"
#include "net/ClientServices.h"
#include "objects/FuzzWorld.h"
#include "ui/FrameScript.h"
#include "ui/FrameScriptInternal.h"
#include "ui/FrameXML.h"
#include "ui/SimpleRegions.h"

namespace fuzzscript {

// The link the host starts on.
inline ClientConnection*& HostConnection() {
    static ClientConnection* s_connection = nullptr;
    return s_connection;
}

// The script host as a screen's start finds it: the logs as the base
// library's start opens them, the object manager's shared state, an
// unconnected link (as the client holds before it logs in: what the
// functions send goes nowhere), the file layer on the target's own folder
// (what the functions save goes there), the default frame kinds and
// regions, and an error handler that keeps quiet. A call stopped by the run
// limit costs its input no more than that limit, so it is short here. Made
// once; ended at exit.
constexpr uint32_t kFuzzRunLimitMs = 50;

inline void StartHost() {
    QLogInitialize();
    fuzzobjects::World world;
    QFile::SetBasePath(FuzzFolder().c_str());
    ClientServices_Initialize(nullptr);
    HostConnection() = ClientServices_GetCurrent();
    FrameScript_Initialize();
    FrameXML_RegisterDefault();
    SimpleRegionsInitialize();
    FrameScript_Execute("function _ERRORMESSAGE(m) end", "fuzz");
    FrameScript_SetRunLimit(kFuzzRunLimitMs);
}

// A world of the target's harness as the client's is: its manager on the
// host's link.
inline fuzzobjects::World* NewWorld() {
    fuzzobjects::World* world = new fuzzobjects::World();
    ClientServices_SetCurrent(HostConnection());
    return world;
}

inline void StopHost() {
    ClientServices_SetCurrent(HostConnection());
    SimpleRegionsShutdown();
    FrameXML_ClearFactories();
    FrameScript_Destroy();
    ClientServices_Destroy();
    CVar::Destroy();
    QFile::Destroy();
    QLogDestroy();
}

// The names of the global functions written in C, sorted.
inline std::vector<std::string> GlobalFunctions(lua_State* L) {
    std::vector<std::string> names;
    lua_pushnil(L);
    while (lua_next(L, LUA_GLOBALSINDEX) != 0) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_iscfunction(L, -1)) {
            names.emplace_back(lua_tostring(L, -2));
        }
        lua_pop(L, 1);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The library functions of the host's own, by their names in their
// libraries: the table functions (the sizes scripts of the language's older
// version expect) and the string functions that match patterns under the
// run limit.
inline const std::vector<std::string>& HostLibraryFunctions() {
    static const std::vector<std::string> s_names = {"table.getn",  "table.setn",   "table.insert",
                                                     "table.remove", "string.find",  "string.match",
                                                     "string.gmatch", "string.gfind", "string.gsub"};
    return s_names;
}

// Pushes the function a name gives: a global, or a field of a global table
// ("table.insert"); nil for anything else.
inline void PushFunction(lua_State* L, const std::string& name) {
    const size_t dot = name.find('.');
    lua_getglobal(L, name.substr(0, dot).c_str());
    if (dot == std::string::npos) {
        return;
    }
    if (lua_istable(L, -1)) {
        lua_getfield(L, -1, name.c_str() + dot + 1);
    } else {
        lua_pushnil(L);
    }
    lua_remove(L, -2);
}

// The functions in `after` that are not in `before` nor left out.
inline std::vector<std::string> Added(const std::vector<std::string>& before, const std::vector<std::string>& after,
                                      const std::vector<std::string>& leftOut) {
    std::vector<std::string> added;
    for (const std::string& name : after) {
        if (!std::binary_search(before.begin(), before.end(), name) &&
            std::find(leftOut.begin(), leftOut.end(), name) == leftOut.end()) {
            added.push_back(name);
        }
    }
    return added;
}

// One argument: nil, a flag, a raw double (NaN, infinities and huge values
// among them), a small integer, one of the numbers scripts probe a range
// with, a short string, an empty table, the global `frame` names, or a word
// scripts pass often.
inline void PushArgument(lua_State* L, fuzzobjects::Reader& in, const char* frame) {
    static const double kProbes[] = {
        std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(),
        -std::numeric_limits<double>::infinity(),
        0.0,
        -1.0,
        0.5,
        1e10,
        1e300,
        -1e300,
        2147483646.0,
        -2147483646.0,
        2147483648.0,
        -2147483649.0,
        4294967296.0,
    };
    static const char* const kWords[] = {"player", "target", "pet",      "party1",   "party12", "raid1", "mouseover",
                                         "reward", "choice", "required", "HEAD",     "BACK",    "1",     ""};
    switch (in.U8() % 9) {
    case 0:
        lua_pushnil(L);
        break;
    case 1:
        lua_pushboolean(L, in.U8() & 1);
        break;
    case 2: {
        uint64_t bits = uint64_t(in.U32()) | uint64_t(in.U32()) << 32;
        double value;
        std::memcpy(&value, &bits, sizeof value);
        lua_pushnumber(L, value);
        break;
    }
    case 3:
        lua_pushnumber(L, double(int8_t(in.U8())));
        break;
    case 4:
        lua_pushnumber(L, kProbes[in.U8() % (sizeof kProbes / sizeof kProbes[0])]);
        break;
    case 5: {
        char text[64];
        uint32_t length = in.U8() % sizeof text;
        for (uint32_t i = 0; i < length; ++i) {
            text[i] = char(in.U8());
        }
        lua_pushlstring(L, text, length);
        break;
    }
    case 6:
        lua_newtable(L);
        break;
    case 7:
        lua_getglobal(L, frame);
        break;
    default:
        lua_pushstring(L, kWords[in.U8() % (sizeof kWords / sizeof kWords[0])]);
        break;
    }
}

// One call: a function (a little-endian word, modulo the count), an
// argument count (a byte, modulo 6) and the arguments, through the host's
// protected call. Errors the function raises are the script's; the stack is
// left as it was.
inline void Call(lua_State* L, const std::vector<std::string>& functions, fuzzobjects::Reader& in,
                 const char* frame) {
    if (functions.empty()) {
        return;
    }
    uint32_t pick = uint32_t(in.U8()) | uint32_t(in.U8()) << 8;
    int top = lua_gettop(L);
    PushFunction(L, functions[pick % functions.size()]);
    uint32_t count = in.U8() % 6;
    for (uint32_t i = 0; i < count; ++i) {
        PushArgument(L, in, frame);
    }
    FrameScript_PCall(L, int(count), 0, 0);
    lua_settop(L, top);
}

}  // namespace fuzzscript
