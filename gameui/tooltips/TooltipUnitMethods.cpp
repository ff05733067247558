// The tooltip's unit method: a unit by its script token.

#include <lua.hpp>

#include "gameui/GameUI.h"
#include "gameui/tooltips/TooltipInternal.h"
#include "ui/widgets/WidgetScript.h"

namespace {

// Hands a script's unit token to the tooltip: the token becomes a GUID, and the script gets 1 only
// when the tooltip accepts that unit.
int CGTooltip_SetUnit(lua_State* L) {
    CGTooltip* tooltip = This<CGTooltip>(L);
    FrameScript_CheckText(L, 2, "Usage: SetUnit(\"unit\")");
    const uint64_t guid = Script_GetGUIDFromName(lua_tostring(L, 2));
    // A token that names no unit leaves the tooltip untouched and returns nothing.
    if (guid == 0) {
        return 0;
    }
    if (tooltip->SetUnit(guid) != 0) {
        lua_pushnumber(L, 1.0);
        return 1;
    }
    return 0;
}

const FrameScript_Method kUnitMethods[] = {
    {"SetUnit", CGTooltip_SetUnit},
};

}  // namespace

const TOOLTIPMETHODROWS g_tooltipUnitMethods = {kUnitMethods, int(sizeof kUnitMethods / sizeof kUnitMethods[0])};
