// Script methods of the scroll frame.

#include <lua.hpp>

#include "ui/Coordinate.h"
#include "ui/FrameScript.h"
#include "ui/widgets/CSimpleScrollFrame.h"
#include "ui/widgets/WidgetScript.h"

namespace {

// Lets scripts read and move the offsets of a scroll frame. Scripts work in interface units while
// the frame keeps its offsets in DDC units, so the setters convert with PixelsToDDC and the
// getters convert back with DDCToPixels. A new method that handles a distance must do the same, or
// scripts would see two scales.
int Scroll_SetHorizontalScroll(lua_State* L) {
    CSimpleScrollFrame* frame = This<CSimpleScrollFrame>(L);
    FrameScript_NeedNumbers(L, 2, 1, "Usage: SetHorizontalScroll(offset)");
    frame->SetHorizontalScroll(PixelsToDDC(float(lua_tonumber(L, 2))));
    return 0;
}

// The object is checked before the argument, so a wrong object is reported first.
int Scroll_SetVerticalScroll(lua_State* L) {
    CSimpleScrollFrame* frame = This<CSimpleScrollFrame>(L);
    FrameScript_NeedNumbers(L, 2, 1, "Usage: SetVerticalScroll(offset)");
    frame->SetVerticalScroll(PixelsToDDC(float(lua_tonumber(L, 2))));
    return 0;
}

int Scroll_GetHorizontalScroll(lua_State* L) {
    lua_pushnumber(L, DDCToPixels(This<CSimpleScrollFrame>(L)->GetHorizontalScroll()));
    return 1;
}

int Scroll_GetVerticalScroll(lua_State* L) {
    lua_pushnumber(L, DDCToPixels(This<CSimpleScrollFrame>(L)->GetVerticalScroll()));
    return 1;
}

// The ranges can only be read from scripts; the table has no row that sets them.
int Scroll_GetHorizontalScrollRange(lua_State* L) {
    lua_pushnumber(L, DDCToPixels(This<CSimpleScrollFrame>(L)->GetHorizontalScrollRange()));
    return 1;
}

int Scroll_GetVerticalScrollRange(lua_State* L) {
    lua_pushnumber(L, DDCToPixels(This<CSimpleScrollFrame>(L)->GetVerticalScrollRange()));
    return 1;
}

// Computes nothing itself; it only asks the frame for an update through RequestUpdate.
int Scroll_UpdateScrollChildRect(lua_State* L) {
    This<CSimpleScrollFrame>(L)->RequestUpdate();
    return 0;
}

// Maps script names to functions; a name without a row cannot be called from a script.
const FrameScript_Method kScrollMethods[] = {
    {"SetHorizontalScroll", Scroll_SetHorizontalScroll},
    {"SetVerticalScroll", Scroll_SetVerticalScroll},
    {"GetHorizontalScroll", Scroll_GetHorizontalScroll},
    {"GetVerticalScroll", Scroll_GetVerticalScroll},
    {"GetHorizontalScrollRange", Scroll_GetHorizontalScrollRange},
    {"GetVerticalScrollRange", Scroll_GetVerticalScrollRange},
    {"UpdateScrollChildRect", Scroll_UpdateScrollChildRect},
};

}  // namespace

// Takes the row count from the array itself.
void CSimpleScrollFrame::RegisterScriptMethods() {
    FrameScript_Object::FillScriptMethodTable(kScrollMethods, int(sizeof kScrollMethods / sizeof kScrollMethods[0]),
                                              s_scriptMethods);
}

void CSimpleScrollFrame::UnregisterScriptMethods() { FrameScript_Object::EmptyScriptMethodTable(s_scriptMethods); }
