// Script methods of the colour picker.

#include <lua.hpp>

#include "ui/FrameScript.h"
#include "ui/widgets/CSimpleColorSelect.h"
#include "ui/widgets/WidgetScript.h"

namespace {

float Number(lua_State* L, int index) { return lua_isnumber(L, index) ? float(lua_tonumber(L, index)) : 0.0f; }

int Color_SetColorHSV(lua_State* L) {
    This<CSimpleColorSelect>(L)->SetColorHSV(Number(L, 2), Number(L, 3), Number(L, 4));
    return 0;
}

int Color_GetColorHSV(lua_State* L) {
    float h = 0.0f, s = 0.0f, v = 0.0f;
    This<CSimpleColorSelect>(L)->GetColorHSV(h, s, v);
    lua_pushnumber(L, h);
    lua_pushnumber(L, s);
    lua_pushnumber(L, v);
    return 3;
}

int Color_SetColorRGB(lua_State* L) {
    This<CSimpleColorSelect>(L)->SetColorRGB(WidgetScriptColor(L, 2));
    return 0;
}

int Color_GetColorRGB(lua_State* L) {
    CImVector c = This<CSimpleColorSelect>(L)->GetColorRGB();
    lua_pushnumber(L, double(c.r()) / 255.0);
    lua_pushnumber(L, double(c.g()) / 255.0);
    lua_pushnumber(L, double(c.b()) / 255.0);
    return 3;
}

const FrameScript_Method kColorMethods[] = {
    {"SetColorHSV", Color_SetColorHSV},
    {"GetColorHSV", Color_GetColorHSV},
    {"SetColorRGB", Color_SetColorRGB},
    {"GetColorRGB", Color_GetColorRGB},
};

}  // namespace

void CSimpleColorSelect::RegisterScriptMethods() {
    FrameScript_Object::FillScriptMethodTable(kColorMethods, int(sizeof kColorMethods / sizeof kColorMethods[0]),
                                              s_scriptMethods);
}

void CSimpleColorSelect::UnregisterScriptMethods() { FrameScript_Object::EmptyScriptMethodTable(s_scriptMethods); }
