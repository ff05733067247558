// Small facts about the client for the scripts (keys held, the cursor's
// place, frame rate, network figures, build, locale), screenshots, the
// performance display, running script text, and the file functions that
// scripts are refused.

#include <lua.hpp>

#include <string>

#include "db/ClientDB.h"
#include "events/Events.h"
#include "gameui/GameUIInternal.h"
#include "net/NetClient.h"
#include "objects/Objects.h"
#include "screen/Screen.h"
#include "ui/FrameScript.h"
#include "world/World.h"

using namespace gameui;

namespace {

// Answers script calls with small facts read on the spot from the event, world, network and screen
// libraries, and hands a few actions on to them. A function here pushes its results on the Lua
// stack and returns how many it pushed. The table at the end pairs the names scripts use with
// these functions, and several names may share one function. A screenshot reports through a
// callback that raises one of the two events, not through a return value.
enum : uint32_t { EVENT_SCREENSHOT_SUCCEEDED = 185, EVENT_SCREENSHOT_FAILED = 186 };

// The modifier keys are given by raw value, 0, 1 and 2 for shift, control and alt, so these three
// functions depend on KEY keeping that order.
int Script_IsShiftKeyDown(lua_State* L) { return FrameScript_PushFlag(L, EventIsKeyDown(KEY(0)) != 0); }

int Script_IsControlKeyDown(lua_State* L) { return FrameScript_PushFlag(L, EventIsKeyDown(KEY(1)) != 0); }

int Script_IsAltKeyDown(lua_State* L) { return FrameScript_PushFlag(L, EventIsKeyDown(KEY(2)) != 0); }

// Without an interface root there is no last mouse event to read, and both coordinates come out as
// 0.
int Script_GetCursorPosition(lua_State* L) {
    float x = 0.0f;
    float y = 0.0f;
    if (CSimpleTop::s_instance != nullptr) {
        NDCToDDC(CSimpleTop::s_instance->m_lastMouseEvent.x, CSimpleTop::s_instance->m_lastMouseEvent.y, &x, &y);
    }
    // Both coordinates take the same factor and the same width conversion, so x and y come out in
    // one unit and can be compared with each other.
    float factor = 1024.0f * CoordinateGetAspectCompensation();
    lua_pushnumber(L, DDCToNDCWidth(x * factor));
    lua_pushnumber(L, DDCToNDCWidth(y * factor));
    return 2;
}

int Script_GetFramerate(lua_State* L) {
    lua_pushnumber(L, CWorld::GetFramerate());
    return 1;
}

int Script_GetNetStats(lua_State* L) {
    float in = 0.0f;
    float out = 0.0f;
    uint32_t latency = 0;
    ClientServices_GetNetStats(in, out, latency);
    lua_pushnumber(L, in);
    lua_pushnumber(L, out);
    lua_pushnumber(L, latency);
    return 3;
}

// The build text: the interface's text is never taken as a format.
int Script_GetBuildVersion(lua_State* L) {
    // The lookup may give null, which is replaced below before the text reaches the format call.
    const char* beta = FrameScript_GetText("BETA_BUILD", -1, FRAMESCRIPT_GENDER_NONE);
    char text[256];
    QStrFormatArgs(text, sizeof text, beta != nullptr ? beta : "", nullptr, 0, QSTRFORMAT_TEXT);
    char build[256];
    QStrFormat(build, sizeof build, "%s %s", text, "0.9.1");
    lua_pushstring(L, build);
    return 1;
}

int Script_GetDate(lua_State* L) {
    lua_pushstring(L, "Aug 23 2004");
    return 1;
}

int Script_IsMacClient(lua_State* L) { return FrameScript_PushFlag(L, true); }

int Script_GetLocale(lua_State* L) {
    // The order must follow the numbering of CURRENT_LANGUAGE: 3 gives "deDE", and 6 or more falls
    // through to "xxYY".
    static const char* const kLocales[] = {"enUS", "koKR", "frFR", "deDE", "zhCN", "zhTW"};
    lua_pushstring(L, CURRENT_LANGUAGE < 6 ? kLocales[CURRENT_LANGUAGE] : "xxYY");
    return 1;
}

// With no interface built there is no script to tell, so the result is dropped.
void HandleScreenshot(int success) {
    if (CGGameUI::IsInitialized()) {
        FrameScript_SignalEvent(success != 0 ? EVENT_SCREENSHOT_SUCCEEDED : EVENT_SCREENSHOT_FAILED);
    }
}

int Script_Screenshot(lua_State*) {
    // Reported before the capture is asked for, so a screenshot that fails is reported as well.
    ClientServices_ReportScreenshot();
    ScrnScreenshot(HandleScreenshot);
    return 0;
}

int Script_TogglePerformanceDisplay(lua_State*) {
    ScrnPerfEnable(ScrnPerfIsEnabled() ? 0 : 1);
    return 0;
}

int Script_TogglePerformanceValues(lua_State*) {
    ScrnPerfToggleDisplayedValues();
    return 0;
}

int Script_ResetPerformanceValues(lua_State*) {
    ScrnPerfResetTimePeaks();
    return 0;
}

int Script_RunScript(lua_State* L) {
    if (lua_isstring(L, 1)) {
        // lua_isstring also accepts numbers, which lua_tostring turns into text. The copy keeps
        // the text apart from the Lua stack while the chunk runs.
        std::string text = lua_tostring(L, 1);
        if (!text.empty()) {
            FrameScript_Execute(text.c_str(), text.c_str());
        }
    }
    return 0;
}

// Keeps names callable that do nothing here: a script calling one gets no results instead of the
// error of calling nil.
int Script_Nothing(lua_State*) { return 0; }

int Script_AccessDenied(lua_State* L) {
    // luaL_error leaves by a jump and does not come back, so the return below only satisfies the
    // signature.
    luaL_error(L, "Access Denied");
    return 0;
}

}  // namespace

namespace gameui {
// A const at namespace scope is private to its file by default; extern lets other files link to
// the table.
extern const GAMEUISCRIPTFUNCTION kQueryFunctions[] = {
    {"IsShiftKeyDown", Script_IsShiftKeyDown},
    {"IsControlKeyDown", Script_IsControlKeyDown},
    {"IsAltKeyDown", Script_IsAltKeyDown},
    {"GetCursorPosition", Script_GetCursorPosition},
    {"GetFramerate", Script_GetFramerate},
    {"GetNetStats", Script_GetNetStats},
    {"GetBuildVersion", Script_GetBuildVersion},
    {"GetDate", Script_GetDate},
    {"IsMacClient", Script_IsMacClient},
    {"GetLocale", Script_GetLocale},
    {"Screenshot", Script_Screenshot},
    {"TogglePerformanceDisplay", Script_TogglePerformanceDisplay},
    {"TogglePerformanceValues", Script_TogglePerformanceValues},
    {"ResetPerformanceValues", Script_ResetPerformanceValues},
    {"RunScript", Script_RunScript},
    {"ToggleTris", Script_Nothing},
    {"TogglePortals", Script_Nothing},
    {"ToggleCollision", Script_Nothing},
    {"ToggleCollisionDisplay", Script_Nothing},
    {"GetDebugStats", Script_Nothing},
    {"ReadFile", Script_AccessDenied},
    {"DeleteFile", Script_AccessDenied},
    {"AppendToFile", Script_AccessDenied},
    {"GMRequestPlayerInfo", Script_AccessDenied},
};
// Derived from the table, so a new row needs no second edit.
extern const uint32_t kQueryFunctionCount = sizeof kQueryFunctions / sizeof kQueryFunctions[0];
}  // namespace gameui
