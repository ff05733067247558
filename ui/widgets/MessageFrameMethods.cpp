// Script methods of the message frame.

#include <lua.hpp>

#include "ui/FrameScript.h"
#include "ui/widgets/CSimpleMessageFrame.h"
#include "ui/widgets/WidgetScript.h"

namespace {

int MessageFrame_AddMessage(lua_State* L) {
    auto* frame = This<CSimpleMessageFrame>(L);
    if (lua_type(L, 2) != LUA_TSTRING && lua_type(L, 2) != LUA_TNUMBER) {
        return 0;
    }
    const char* text = lua_tostring(L, 2);
    // Empty text is dropped in the same silent way as a wrong type.
    if (text == nullptr || *text == '\0') {
        return 0;
    }
    CImVector color(0xFFFFFFFFu);
    float hold = 0.0f;
    int32_t keep = 0;
    // The later arguments count only after a full colour. Without numbers at 3, 4 and 5 the
    // message is white, and hold and keep stay 0 even if the script passed them.
    if (lua_isnumber(L, 3) && lua_isnumber(L, 4) && lua_isnumber(L, 5)) {
        color = WidgetScriptColor(L, 3);
        if (lua_isnumber(L, 7)) {
            hold = float(lua_tonumber(L, 7));
            if (lua_isnumber(L, 8)) {
                // Numbers from 1 up become 1 and the rest 0, so 0.5 does not set it. It is read
                // only when argument 7 is a number too.
                keep = lua_tonumber(L, 8) >= 1.0 ? 1 : 0;
            }
        }
    }
    frame->AddMessage(text, color, hold, keep);
    return 0;
}

const FrameScript_Method kMessageFrameMethods[] = {
    {"AddMessage", MessageFrame_AddMessage},
};

}  // namespace

void CSimpleMessageFrame::RegisterScriptMethods() {
    FrameScript_Object::FillScriptMethodTable(
        kMessageFrameMethods, int(sizeof kMessageFrameMethods / sizeof kMessageFrameMethods[0]), s_scriptMethods);
}

void CSimpleMessageFrame::UnregisterScriptMethods() { FrameScript_Object::EmptyScriptMethodTable(s_scriptMethods); }
