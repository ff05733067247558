// The minimap frame's script methods: its zoom and its ping.

#include "worldframe/maps/MinimapFrame.h"

#include <lua.hpp>

#include "ui/widgets/WidgetScript.h"

using NVeltrax::C2Vector;

// Binds zoom and ping to Lua. Arguments start at stack index 2, since index 1 is the frame, which
// This checks or fetches first; each function returns how many values it pushed. Zoom goes through
// free functions of the minimap module, a new ping through the frame's own PingLocation.
// RegisterScriptMethods fills s_scriptMethods from the name list, and UnregisterScriptMethods
// empties it.
FRAMESCRIPTMETHODTABLE CGMinimapFrame::s_scriptMethods;

namespace {

int Minimap_GetZoomLevels(lua_State* L) {
    This<CGMinimapFrame>(L);
    lua_pushnumber(L, MinimapGetZoomLevels());
    return 1;
}

int Minimap_GetZoom(lua_State* L) {
    This<CGMinimapFrame>(L);
    lua_pushnumber(L, MinimapGetZoom());
    return 1;
}

int Minimap_SetZoom(lua_State* L) {
    This<CGMinimapFrame>(L);
    FrameScript_NeedNumbers(L, 2, 1, "Usage: SetZoom(level)");
    // Levels past the ends stand at them; NaN is no level: 0.
    const double level = lua_tonumber(L, 2);
    int64_t n = 0;
    // When the conversion fails, 250 becomes 100 and -3 becomes 0; NaN compares false with 100 and
    // so ends at 0 too.
    MinimapSetZoom(FrameScript_ToInteger(level, 0, 100, &n) ? uint32_t(n) : level > 100.0 ? 100u : 0u);
    return 0;
}

int Minimap_PingLocation(lua_State* L) {
    CGMinimapFrame* frame = This<CGMinimapFrame>(L);
    // Both coordinates must be numbers: one alone is ignored, and the ping falls on the player's
    // place.
    const bool at = lua_isnumber(L, 2) && lua_isnumber(L, 3);
    frame->PingLocation(at ? float(lua_tonumber(L, 2)) : 0.0f, at ? float(lua_tonumber(L, 3)) : 0.0f);
    return 0;
}

int Minimap_GetPingPosition(lua_State* L) {
    This<CGMinimapFrame>(L);
    const C2Vector offset = CGMinimapFrame::GetPingOffset();
    lua_pushnumber(L, offset.x);
    lua_pushnumber(L, offset.y);
    return 2;
}

const FrameScript_Method kMinimapMethods[] = {
    {"GetZoomLevels", Minimap_GetZoomLevels},
    {"GetZoom", Minimap_GetZoom},
    {"SetZoom", Minimap_SetZoom},
    {"PingLocation", Minimap_PingLocation},
    {"GetPingPosition", Minimap_GetPingPosition},
};

}  // namespace

void CGMinimapFrame::RegisterScriptMethods() {
    FrameScript_Object::FillScriptMethodTable(kMinimapMethods, int(sizeof kMinimapMethods / sizeof kMinimapMethods[0]),
                                              s_scriptMethods);
}

void CGMinimapFrame::UnregisterScriptMethods() { FrameScript_Object::EmptyScriptMethodTable(s_scriptMethods); }
