// Console variables for the scripts: registering their own (at most 30),
// reading, setting and resetting; the video options that map a slider onto
// engine variables; the screen resolutions; the name plates. The account,
// the password and the server list are out of their reach.

#include <lua.hpp>

#include <string>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <vector>

#include "events/Events.h"
#include "gx/Gx.h"
#include "objects/Objects.h"
#include "gameui/GameUIInternal.h"
#include "ui/FrameScript.h"

using namespace gameui;

namespace {

// Lets Lua scripts read and change settings held in engine variables. The general functions reach
// a variable through ScriptCVar, which filters names, while the video options name fixed variables
// and go through Float and SetNumber directly. The three resolution functions first call
// SetupScreenResolutions, so that a position means the same entry of s_resolutions in each of
// them. The table at the end ties each function to its script name, and SettingsReset gives the
// scripts a fresh allowance of registrations.
constexpr uint32_t EVENT_CVAR_UPDATE = 282;
constexpr uint32_t kMaxScriptCVars = 30;
constexpr uint32_t kScriptCVarCategory = 9;

uint32_t s_scriptCVars = 0;  // reset at every start of the interface

// The variable of a name scripts may touch; a protected or unknown name
// raises the same error, so a script cannot tell the two apart.
CVar* ScriptCVar(lua_State* L, const char* name) {
    CVar* var = GameUIIsProtectedSetting(name) ? nullptr : CVar::Lookup(name);
    if (var == nullptr) {
        char text[512];
        QStrFormat(text, sizeof text, "Couldn't find CVar named '%s'", name);
        // luaL_error does not return to its caller, so the pointer returned below is never null
        // and callers use it without a test.
        luaL_error(L, "%s", text);
    }
    return var;
}

int Script_RegisterCVar(lua_State* L) {
    if (!lua_isstring(L, 1)) {
        luaL_error(L, "Usage: RegisterCVar(\"cvar\" [, default])");
    }
    const char* name = lua_tostring(L, 1);
    // lua_isstring also accepts numbers, so a default of 5 arrives as "5"; nil, booleans and
    // tables fall back to "0".
    const char* value = lua_isstring(L, 2) ? lua_tostring(L, 2) : "0";
    // This test stands before the limit. Registering an existing or protected name again does
    // nothing quietly, uses up none of the 30 places and raises no error even when they are gone.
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
    // The lookup can raise a Lua error, which may leave by a long jump. No std::string has been
    // built yet, so no destructor is skipped.
    CVar* var = ScriptCVar(L, lua_tostring(L, 1));
    std::string value = lua_isstring(L, 2) ? lua_tostring(L, 2) : "0";
    var->Set(value.c_str(), true, false, false);
    // The event carries the third argument and the text just written, not a value read back from
    // the variable. Without a third argument, or before the interface is initialized, the variable
    // is still set but nothing is signalled.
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

// --- video options -----------------------------------------------------------

struct RESOLUTION {
    uint32_t width;
    uint32_t height;
};
// The order matters: scripts name a resolution by its position here, counted from 1.
std::vector<RESOLUTION> s_resolutions;

double NumberArg(lua_State* L, const char* usage) {
    // Tests the exact type, so the string "5" is refused although Lua could convert it. Only the
    // first argument is looked at.
    if (lua_type(L, 1) != LUA_TNUMBER) {
        luaL_error(L, "%s", usage);
    }
    return lua_tonumber(L, 1);
}

// A missing variable reads as 0, so the getters built on this never fail.
float Float(const char* name) {
    CVar* var = CVar::Lookup(name);
    return var != nullptr ? var->GetFloat() : 0.0f;
}

// A whole number of the integer range is written as one, any other finite
// number in full; NaN and the infinities set nothing.
void SetNumber(const char* name, double value) {
    CVar* var = CVar::Lookup(name);
    if (var == nullptr || !std::isfinite(value)) {
        return;
    }
    // Room for the widest finite number "%f" writes.
    char text[400];
    int64_t whole = 0;
    // The comparison catches fractions: 5.0 is written as "5", 2.5 as "2.500000". A whole number
    // beyond 32 bits, such as 3000000000, also takes the "%f" branch, since it would not fit "%d".
    if (FrameScript_ToInteger(value, INT32_MIN, INT32_MAX, &whole) && double(whole) == value) {
        std::snprintf(text, sizeof text, "%d", int32_t(whole));
    } else {
        std::snprintf(text, sizeof text, "%f", value);
    }
    var->Set(text, true, false, false);
}

void SetupScreenResolutions() {
    // The list is built once, on first use. A later change of the widescreen variable has no
    // effect on it.
    if (!s_resolutions.empty()) {
        return;
    }
    CVar* widescreen = CVar::Lookup("widescreen");
    if (widescreen != nullptr && widescreen->GetInt() != 0) {
        TQGrowableArray<CGxMonitorMode> modes;
        GxAdapterMonitorModes(modes);
        for (uint32_t i = 0; i < modes.Count(); ++i) {
            const CGxMonitorMode& m = modes[i];
            // A height of 0 gives the aspect 0, which the next test rejects, so there is no
            // division by zero. The limits let 1280x1024 (1.25) and 1920x1080 (about 1.778)
            // through and drop 2560x1080 (about 2.37).
            float aspect = m.height != 0 ? float(m.width) / float(m.height) : 0.0f;
            if (aspect < 1.248f || aspect > 1.7797778f || m.width < 800 || m.height < 600) {
                continue;
            }
            // Compares with the last size kept, so a run of modes that share one size yields a
            // single entry.
            if (!s_resolutions.empty() && s_resolutions.back().width == m.width &&
                s_resolutions.back().height == m.height) {
                continue;
            }
            s_resolutions.push_back({m.width, m.height});
        }
    }
    // Reached with widescreen off or missing, or when no mode passed the filter. After this the
    // list is never empty.
    if (s_resolutions.empty()) {
        s_resolutions = {{800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}};
    }
}

bool CurrentResolution(uint32_t* width, uint32_t* height) {
    CVar* var = CVar::Lookup("gxResolution");
    int32_t w = 0;
    int32_t h = 0;
    char sep = 0;
    // All three parts must be read: "1024x768" gives 1024, 'x' and 768, while "1024" alone fails
    // and leaves the outputs untouched. One character of any kind may stand between the numbers.
    if (var == nullptr || std::sscanf(var->GetString(), "%d%c%d", &w, &sep, &h) != 3) {
        return false;
    }
    *width = uint32_t(w);
    *height = uint32_t(h);
    return true;
}

// Both tables are indexed by the detail level from 0 to 2 and must keep the same length and order;
// level 1 means 0.04 and 32.
const float kSmallCull[] = {0.07f, 0.04f, 0.01f};
const int32_t kFrillDensity[] = {16, 32, 48};

int Script_GetWorldDetail(lua_State* L) {
    float cull = Float("smallCull");
    // The inverse of kSmallCull, finest step first. A value between two steps counts as the
    // coarser one: 0.03 gives level 1, 0.05 gives level 0. A missing variable reads as 0 and so
    // gives 2.
    lua_pushnumber(L, cull <= 0.01f ? 2 : cull <= 0.04f ? 1 : cull <= 0.07f ? 0 : 2);
    return 1;
}

int Script_SetWorldDetail(lua_State* L) {
    double level = NumberArg(L, "Usage: SetWorldDetail(value)");
    uint32_t slot = 0;
    // Levels count from 0 but FrameScript_ToIndex takes positions from 1, hence the shift up here
    // and down again below: level 2 becomes slot 3 and reads index 2, which is 48 and 0.01.
    if (!FrameScript_ToIndex(level + 1.0, 3, &slot)) {
        luaL_error(L, "value must be in the range 0, 2");
    }
    SetNumber("frillDensity", kFrillDensity[slot - 1]);
    SetNumber("smallCull", double(kSmallCull[slot - 1]));
    return 0;
}

int Script_GetWaterDetail(lua_State* L) {
    lua_pushnumber(L, 0);
    return 1;
}

int Script_SetWaterDetail(lua_State* L) {
    NumberArg(L, "Usage: SetWaterDetail(value)");
    return 0;
}

int Script_GetFarclip(lua_State* L) {
    lua_pushnumber(L, Float("farclip"));
    return 1;
}

int Script_SetFarclip(lua_State* L) {
    SetNumber("farclip", NumberArg(L, "Usage: SetFarclip(value)"));
    return 0;
}

int Script_GetTerrainMip(lua_State* L) {
    CVar* var = CVar::Lookup("alphaLevel");
    // The script's scale runs against the variable's: alphaLevel 0 is reported as 1, and 1 as 0.
    lua_pushnumber(L, 1 - (var != nullptr ? var->GetInt() : 0));
    return 1;
}

int Script_SetTerrainMip(lua_State* L) {
    int64_t mip = 0;
    // The lower limit keeps the subtraction below in range: for INT32_MIN + 2 it yields exactly
    // INT32_MAX, and one less would overflow.
    if (!FrameScript_ToInteger(NumberArg(L, "Usage: SetTerrainMip(value)"), INT32_MIN + 2, INT32_MAX, &mip)) {
        luaL_error(L, "%s", "Usage: SetTerrainMip(value)");
    }
    int32_t level = 1 - int32_t(mip);
    // Both variables get the same level, although the getter reads alphaLevel alone.
    SetNumber("alphaLevel", level);
    SetNumber("shadowLevel", level);
    return 0;
}

int Script_GetDoodadAnim(lua_State* L) {
    lua_pushnumber(L, Float("doodadAnim"));
    return 1;
}

int Script_SetDoodadAnim(lua_State* L) {
    SetNumber("doodadAnim", NumberArg(L, "Usage: SetDoodadAnim(value)"));
    return 0;
}

int Script_GetTexLodBias(lua_State* L) {
    lua_pushnumber(L, Float("texLodBias"));
    return 1;
}

int Script_SetTexLodBias(lua_State* L) {
    SetNumber("texLodBias", NumberArg(L, "Usage: SetTexLodBias(value)"));
    return 0;
}

int Script_GetGamma(lua_State* L) {
    // Scripts see gamma mirrored around 0.5: a variable of 0.75 reads as 0.25, and SetGamma(0.25)
    // writes 0.75 back.
    lua_pushnumber(L, 1.0 - double(Float("gamma")));
    return 1;
}

int Script_SetGamma(lua_State* L) {
    SetNumber("gamma", 1.0 - NumberArg(L, "Usage: SetGamma(value)"));
    return 0;
}

int Script_GetScreenWidth(lua_State* L) {
    int32_t width = 1024;
    if (g_theGxDevicePtr != nullptr) {
        CRect rect;
        GxCapsScreenSize(rect);
        // The reported width never falls below 1024, the value also given without a device; the
        // height has the same floor at 768.
        width = std::max(width, int32_t(rect.maxx - rect.minx));
    }
    lua_pushnumber(L, width);
    return 1;
}

int Script_GetScreenHeight(lua_State* L) {
    int32_t height = 768;
    if (g_theGxDevicePtr != nullptr) {
        CRect rect;
        GxCapsScreenSize(rect);
        height = std::max(height, int32_t(rect.maxy - rect.miny));
    }
    lua_pushnumber(L, height);
    return 1;
}

int Script_GetScreenResolutions(lua_State* L) {
    SetupScreenResolutions();
    // Lua promises a C function only 20 free stack slots, and the list of modes can be longer.
    lua_checkstack(L, int(s_resolutions.size()) + 1);
    for (const RESOLUTION& r : s_resolutions) {
        char text[32];
        std::snprintf(text, sizeof text, "%ux%u", r.width, r.height);
        lua_pushstring(L, text);
    }
    return int(s_resolutions.size());
}

int Script_GetCurrentResolution(lua_State* L) {
    SetupScreenResolutions();
    uint32_t w = 0;
    uint32_t h = 0;
    // Position 1 is also the answer when the current resolution cannot be read or is not in the
    // list.
    uint32_t position = 1;
    if (CurrentResolution(&w, &h)) {
        for (uint32_t i = 0; i < s_resolutions.size(); ++i) {
            if (s_resolutions[i].width == w && s_resolutions[i].height == h) {
                position = i + 1;
                break;
            }
        }
    }
    lua_pushnumber(L, position);
    return 1;
}

int Script_SetScreenResolution(lua_State* L) {
    SetupScreenResolutions();
    if (s_resolutions.empty()) {
        return 0;
    }
    double position = lua_type(L, 1) == LUA_TNUMBER ? lua_tonumber(L, 1) : 1.0;
    uint32_t slot = 0;
    // A position that FrameScript_ToIndex refuses selects the last entry: with four sizes, 2 gives
    // index 1 and 9 gives index 3. A missing or non-number argument has already become 1.
    size_t index = FrameScript_ToIndex(position, uint32_t(s_resolutions.size()), &slot) ? slot - 1
                                                                                          : s_resolutions.size() - 1;
    CVar* var = CVar::Lookup("gxResolution");
    uint32_t w = 0;
    uint32_t h = 0;
    // Asking for the resolution already in use returns here, which spares a needless restart of
    // the graphics. CurrentResolution must run first, because it fills w and h for the comparison.
    if (var == nullptr ||
        (CurrentResolution(&w, &h) && w == s_resolutions[index].width && h == s_resolutions[index].height)) {
        return 0;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%ux%u", s_resolutions[index].width, s_resolutions[index].height);
    // The variable is written before the command is issued, so a restart that reads it finds the
    // new size.
    var->Set(text, true, false, false);
    ConsoleCommandExecute("gxRestart", 0);
    return 0;
}

int Script_ShowNameplates(lua_State*) {
    CGUnit_C::NamePlateShow(true);
    return 0;
}

int Script_HideNameplates(lua_State*) {
    CGUnit_C::NamePlateShow(false);
    return 0;
}

}  // namespace

namespace gameui {
// Only the count goes back to 0; no variable is unregistered here and the resolution list stays.
void SettingsReset() { s_scriptCVars = 0; }

// A const object at namespace scope is private to its source file by default; extern makes the
// table and its count visible to others.
extern const GAMEUISCRIPTFUNCTION kSettingsFunctions[] = {
    {"GetWorldDetail", Script_GetWorldDetail},
    {"SetWorldDetail", Script_SetWorldDetail},
    {"GetWaterDetail", Script_GetWaterDetail},
    {"SetWaterDetail", Script_SetWaterDetail},
    {"GetFarclip", Script_GetFarclip},
    {"SetFarclip", Script_SetFarclip},
    {"GetTerrainMip", Script_GetTerrainMip},
    {"SetTerrainMip", Script_SetTerrainMip},
    {"GetDoodadAnim", Script_GetDoodadAnim},
    {"SetDoodadAnim", Script_SetDoodadAnim},
    {"GetTexLodBias", Script_GetTexLodBias},
    {"SetTexLodBias", Script_SetTexLodBias},
    {"GetGamma", Script_GetGamma},
    {"SetGamma", Script_SetGamma},
    {"GetScreenWidth", Script_GetScreenWidth},
    {"GetScreenHeight", Script_GetScreenHeight},
    {"GetScreenResolutions", Script_GetScreenResolutions},
    {"GetCurrentResolution", Script_GetCurrentResolution},
    {"SetScreenResolution", Script_SetScreenResolution},
    {"ShowNameplates", Script_ShowNameplates},
    {"HideNameplates", Script_HideNameplates},
    {"RegisterCVar", Script_RegisterCVar},
    {"GetCVar", Script_GetCVar},
    {"SetCVar", Script_SetCVar},
    {"SetCVarDefault", Script_SetCVarDefault},
};
extern const uint32_t kSettingsFunctionCount = sizeof kSettingsFunctions / sizeof kSettingsFunctions[0];
}  // namespace gameui
