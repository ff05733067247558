// The method tables of the engine's classes, and the frame's own methods.

#include <lua.hpp>

#include "ui/CSimpleFrame.h"
#include "ui/CSimpleTop.h"
#include "ui/FrameScript.h"
#include "ui/widgets/SimpleWidgets.h"

namespace {

CSimpleFrame* This(lua_State* L) {
    return FrameScript_GetObjectThis<CSimpleFrame>(L);
}

int Frame_GetName(lua_State* L) {
    CSimpleFrame* frame = This(L);
    if (frame->GetName() != nullptr) {
        lua_pushstring(L, frame->GetName());
    } else {
        lua_pushnil(L);
    }
    return 1;
}

int Frame_Show(lua_State* L) {
    This(L)->Show();
    return 0;
}

int Frame_Hide(lua_State* L) {
    This(L)->Hide();
    return 0;
}

int Frame_IsShown(lua_State* L) {
    lua_pushboolean(L, This(L)->IsShown());
    return 1;
}

int Frame_IsVisible(lua_State* L) {
    lua_pushboolean(L, This(L)->IsVisible());
    return 1;
}

int Frame_RegisterEvent(lua_State* L) {
    CSimpleFrame* frame = This(L);
    frame->RegisterScriptEvent(luaL_checkstring(L, 2));
    return 0;
}

int Frame_UnregisterEvent(lua_State* L) {
    CSimpleFrame* frame = This(L);
    frame->UnregisterScriptEvent(luaL_checkstring(L, 2));
    return 0;
}

int Frame_GetID(lua_State* L) {
    lua_pushinteger(L, This(L)->GetID());
    return 1;
}

int Frame_SetID(lua_State* L) {
    CSimpleFrame* frame = This(L);
    frame->SetID(int32_t(luaL_checkinteger(L, 2)));
    return 0;
}

int Frame_GetParent(lua_State* L) {
    CSimpleFrame* parent = This(L)->GetParent();
    if (parent != nullptr) {
        parent->PushScriptObject(L);
    } else {
        lua_pushnil(L);
    }
    return 1;
}

int Frame_GetFrameLevel(lua_State* L) {
    lua_pushinteger(L, This(L)->GetFrameLevel());
    return 1;
}

int Frame_SetFrameLevel(lua_State* L) {
    CSimpleFrame* frame = This(L);
    frame->SetFrameLevel(int32_t(luaL_checkinteger(L, 2)), 1);
    return 0;
}

int Frame_EnableMouse(lua_State* L) {
    CSimpleFrame* frame = This(L);
    if (lua_toboolean(L, 2)) {
        frame->EnableEvent(SIMPLE_EVENT_MOUSE, FRAME_PRIORITY_LEVEL);
    } else {
        frame->DisableEvent(SIMPLE_EVENT_MOUSE);
    }
    return 0;
}

int Frame_EnableKeyboard(lua_State* L) {
    CSimpleFrame* frame = This(L);
    if (lua_toboolean(L, 2)) {
        frame->EnableEvent(SIMPLE_EVENT_KEY, FRAME_PRIORITY_LEVEL);
        frame->EnableEvent(SIMPLE_EVENT_CHAR, FRAME_PRIORITY_LEVEL);
    } else {
        frame->DisableEvent(SIMPLE_EVENT_KEY);
        frame->DisableEvent(SIMPLE_EVENT_CHAR);
    }
    return 0;
}

int Frame_RegisterForDrag(lua_State* L) {
    CSimpleFrame* frame = This(L);
    uint32_t buttons = 0;
    for (int i = 2; i <= lua_gettop(L); ++i) {
        const char* name = lua_tostring(L, i);
        for (uint32_t button = 1; button <= 16 && name != nullptr; button <<= 1) {
            if (QStrCmpI(name, FrameMouseButtonName(button)) == 0) {
                buttons |= button;
            }
        }
    }
    frame->RegisterForDrag(buttons);
    return 0;
}

int Frame_StartMoving(lua_State* L) {
    CSimpleFrame* frame = This(L);
    if (CSimpleTop* top = CSimpleTop::s_instance) {
        float x = 0.0f;
        float y = 0.0f;
        EventInputGetMousePosition(&x, &y);
        top->StartMoveOrResizeFrame(frame, MOVERESIZE_SCRIPT, x, y, FRAMEPOINT_CENTER);
    }
    return 0;
}

int Frame_StopMovingOrSizing(lua_State* L) {
    CSimpleFrame* frame = This(L);
    if (CSimpleTop* top = CSimpleTop::s_instance) {
        if (top->GetMoveResizeFrame() == frame) {
            top->StopMoveOrResizeFrame();
        }
    }
    return 0;
}

const FrameScript_Method kFrameMethods[] = {
    {"GetName", Frame_GetName},
    {"Show", Frame_Show},
    {"Hide", Frame_Hide},
    {"IsShown", Frame_IsShown},
    {"IsVisible", Frame_IsVisible},
    {"RegisterEvent", Frame_RegisterEvent},
    {"UnregisterEvent", Frame_UnregisterEvent},
    {"GetID", Frame_GetID},
    {"SetID", Frame_SetID},
    {"GetParent", Frame_GetParent},
    {"GetFrameLevel", Frame_GetFrameLevel},
    {"SetFrameLevel", Frame_SetFrameLevel},
    {"EnableMouse", Frame_EnableMouse},
    {"EnableKeyboard", Frame_EnableKeyboard},
    {"RegisterForDrag", Frame_RegisterForDrag},
    {"StartMoving", Frame_StartMoving},
    {"StopMovingOrSizing", Frame_StopMovingOrSizing},
};

}  // namespace

void CSimpleFrame::RegisterScriptMethods() {
    FrameScript_Object::FillScriptMethodTable(kFrameMethods, int(sizeof kFrameMethods / sizeof kFrameMethods[0]),
                                              s_scriptMethods);
}

void CSimpleFrame::UnregisterScriptMethods() {
    FrameScript_Object::EmptyScriptMethodTable(s_scriptMethods);
}

/// Fills the engine's method tables (after every set-up of the state).
void RegisterSimpleFrameScriptMethods() {
    CSimpleFrame::RegisterScriptMethods();
    RegisterSimpleRegionScriptMethods();
    RegisterSimpleWidgetScriptMethods();
}

/// Empties them (before the state is flushed).
void UnregisterSimpleFrameScriptMethods() {
    CSimpleFrame::UnregisterScriptMethods();
    UnregisterSimpleRegionScriptMethods();
    UnregisterSimpleWidgetScriptMethods();
}
