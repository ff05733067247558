// Script methods of the HTML frame.

#include <lua.hpp>

#include "ui/FrameScript.h"
#include "ui/widgets/CSimpleHTML.h"
#include "ui/widgets/WidgetScript.h"

namespace {

// A number counts as its text; any other value empties the frame.
int HTML_SetText(lua_State* L) {
    CSimpleHTML* frame = This<CSimpleHTML>(L);
    if (lua_type(L, 2) == LUA_TSTRING || lua_type(L, 2) == LUA_TNUMBER) {
        // lua_tostring turns a number on the stack into a string in place, so 12 is set as "12".
        frame->SetText(lua_tostring(L, 2), nullptr);
    } else {
        // Also reached with no argument at all: SetText() clears the frame and raises no script
        // error.
        frame->ClearContent();
    }
    return 0;
}

int HTML_SetTextColor(lua_State* L) {
    This<CSimpleHTML>(L)->SetTextColor(WidgetScriptColor(L, 2));
    return 0;
}

const FrameScript_Method kHTMLMethods[] = {
    {"SetText", HTML_SetText},
    {"SetTextColor", HTML_SetTextColor},
};

}  // namespace

void CSimpleHTML::RegisterScriptMethods() {
    // The row count comes from the array's size, so a method added to the table is registered
    // without a change here.
    FrameScript_Object::FillScriptMethodTable(kHTMLMethods, int(sizeof kHTMLMethods / sizeof kHTMLMethods[0]),
                                              s_scriptMethods);
}

void CSimpleHTML::UnregisterScriptMethods() { FrameScript_Object::EmptyScriptMethodTable(s_scriptMethods); }
