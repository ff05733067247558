// Console variables for the scripts: registering their own (at most 30),
// reading, setting and resetting. The account, the password and the server
// list are out of their reach.

#include <lua.hpp>

#include <string>

#include "events/Events.h"
#include "gameui/GameUIInternal.h"
#include "ui/FrameScript.h"

using namespace gameui;

namespace {

constexpr uint32_t EVENT_CVAR_UPDATE = 282;
constexpr uint32_t kMaxScriptCVars = 30;
constexpr uint32_t kScriptCVarCategory = 9;

uint32_t s_scriptCVars = 0;

// The variable of a name scripts may touch; a protected or unknown name
// raises the same error, so a script cannot tell the two apart.
CVar* ScriptCVar(lua_State* L, const char* name) {
    CVar* var = GameUIIsProtectedSetting(name) ? nullptr : CVar::Lookup(name);
    if (var == nullptr) {
        char text[512];
        QStrFormat(text, sizeof text, "Couldn't find CVar named '%s'", name);
        luaL_error(L, "%s", text);
    }
    return var;
}

int Script_RegisterCVar(lua_State* L) {
    if (!lua_isstring(L, 1)) {
        luaL_error(L, "Usage: RegisterCVar(\"cvar\" [, default])");
    }
    const char* name = lua_tostring(L, 1);
    const char* value = lua_isstring(L, 2) ? lua_tostring(L, 2) : "0";
    if (GameUIIsProtectedSetting(name) || CVar::Lookup(name) != nullptr) {
        return 0;
    }
    if (s_scriptCVars >= kMaxScriptCVars) {
        luaL_error(L, "Attempted to register too many CVars");
    }
    ++s_scriptCVars;
    CVar::Register(name, nullptr, 0, value, nullptr, kScriptCVarCategory, false, nullptr);
    return 0;
}

int Script_GetCVar(lua_State* L) {
    if (!lua_isstring(L, 1)) {
        luaL_error(L, "Usage: GetCVar(\"cvar\")");
    }
    lua_pushstring(L, ScriptCVar(L, lua_tostring(L, 1))->GetString());
    return 1;
}

int Script_SetCVar(lua_State* L) {
    if (!lua_isstring(L, 1)) {
        luaL_error(L, "Usage: SetCVar(\"cvar\", value [, \"scriptCvar\")");
    }
    CVar* var = ScriptCVar(L, lua_tostring(L, 1));
    std::string value = lua_isstring(L, 2) ? lua_tostring(L, 2) : "0";
    var->Set(value.c_str(), true, false, false);
    if (lua_isstring(L, 3) && CGGameUI::IsInitialized()) {
        FrameScript_SignalEvent(EVENT_CVAR_UPDATE, "%s%s", lua_tostring(L, 3), value.c_str());
    }
    return 0;
}

int Script_SetCVarDefault(lua_State* L) {
    if (!lua_isstring(L, 1)) {
        luaL_error(L, "Usage: SetCVarDefault(\"cvar\")");
    }
    ScriptCVar(L, lua_tostring(L, 1))->Default();
    return 0;
}

}  // namespace

namespace gameui {
extern const GAMEUISCRIPTFUNCTION kSettingsFunctions[] = {
    {"RegisterCVar", Script_RegisterCVar},
    {"GetCVar", Script_GetCVar},
    {"SetCVar", Script_SetCVar},
    {"SetCVarDefault", Script_SetCVarDefault},
};
extern const uint32_t kSettingsFunctionCount = sizeof kSettingsFunctions / sizeof kSettingsFunctions[0];
}  // namespace gameui
