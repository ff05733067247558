// Script methods of the button and the check button.

#include <lua.hpp>

#include "base/Quarn.h"
#include "ui/CSimpleFontString.h"
#include "ui/CSimpleTexture.h"
#include "ui/Coordinate.h"
#include "ui/FrameScript.h"
#include "ui/XMLTree.h"
#include "ui/widgets/CSimpleButton.h"
#include "ui/widgets/WidgetScript.h"

namespace {

// A boolean of a script: numbers by their value, strings by the text rule.
int ScriptFlag(lua_State* L, int index) {
    // The strict lua_type test sends the string "1" to the text rule below. For numbers the limit
    // is 1: 1 and 2 give 1, while 0.5 and -1 give 0.
    if (lua_type(L, index) == LUA_TNUMBER) {
        return lua_tonumber(L, index) >= 1.0 ? 1 : 0;
    }
    if (lua_type(L, index) == LUA_TSTRING) {
        return StringToBOOL(lua_tostring(L, index)) ? 1 : 0;
    }
    // Other types count as 0: nil, a missing argument and also a Lua boolean.
    return 0;
}

// Undoes PixelsToDDC: with the initial factors, 0.4 / 0.8 * 1024 is 512, and 512 pixels convert
// back to 0.4.
float ToInterfaceUnits(float length) { return DDCToNDCWidth(length * 1024.0f * CoordinateGetAspectCompensation()); }

// Indexed by CSimpleButtonState, so the order must follow that enumeration. Button_SetButtonState
// searches the same table for the way back.
const char* const kStateNames[NUM_BUTTONSTATES] = {"DISABLED", "NORMAL", "PUSHED"};

int Button_Enable(lua_State* L) {
    // In a call such as button:Enable() Lua puts the object at index 1, so the script's own
    // arguments start at index 2 in all these functions. The returned number is the count of
    // results left on the stack.
    This<CSimpleButton>(L)->Enable(1);
    return 0;
}

int Button_Disable(lua_State* L) {
    This<CSimpleButton>(L)->Enable(0);
    return 0;
}

int Button_IsEnabled(lua_State* L) {
    lua_pushnumber(L, This<CSimpleButton>(L)->IsEnabled() ? 1 : 0);
    return 1;
}

int Button_GetButtonState(lua_State* L) {
    uint32_t state = This<CSimpleButton>(L)->GetButtonState();
    // The range test keeps a state outside the enumeration from indexing past the table.
    lua_pushstring(L, state < NUM_BUTTONSTATES ? kStateNames[state] : "UNKNOWN");
    return 1;
}

int Button_SetButtonState(lua_State* L) {
    static const char kUsage[] = "Usage: SetButtonState(\"state\", lock)";
    CSimpleButton* button = This<CSimpleButton>(L);
    FrameScript_NeedString(L, 2, kUsage);
    const char* name = lua_tostring(L, 2);
    for (uint32_t state = 0; state < NUM_BUTTONSTATES; ++state) {
        if (!QStrCmpI(name, kStateNames[state])) {
            // Without a third argument ScriptFlag gives 0, so the state is set unlocked. With a
            // lock, the mouse handlers of the button leave the state alone until another call
            // clears it.
            button->SetButtonState(CSimpleButtonState(state), ScriptFlag(L, 3));
            return 0;
        }
    }
    FrameScript_DisplayError(L, "%s", kUsage);
}

int Button_SetText(lua_State* L) {
    CSimpleButton* button = This<CSimpleButton>(L);
    FrameScript_NeedText(L, 2, "Usage: SetText(\"text\")");
    const char* text = lua_tostring(L, 2);
    // One text goes to all three font strings, so the caption stays the same when the state
    // changes. Each setter skips a font string the button does not have.
    button->SetTextString(text);
    button->SetDisabledTextString(text);
    button->SetHighlightTextString(text);
    return 0;
}

int Button_SetTextColor(lua_State* L) {
    This<CSimpleButton>(L)->SetTextColor(WidgetScriptColor(L, 2));
    return 0;
}

int Button_SetDisabledTextColor(lua_State* L) {
    This<CSimpleButton>(L)->SetDisabledTextColor(WidgetScriptColor(L, 2));
    return 0;
}

int Button_SetHighlightTextColor(lua_State* L) {
    This<CSimpleButton>(L)->SetHighlightTextColor(WidgetScriptColor(L, 2));
    return 0;
}

// Shared by the three state textures. A string sets the file; anything else, a number included,
// removes the texture of that state.
int SetTextureOfState(lua_State* L, CSimpleButtonState state) {
    CSimpleButton* button = This<CSimpleButton>(L);
    if (lua_type(L, 2) == LUA_TSTRING) {
        button->SetStateTexture(state, lua_tostring(L, 2));
    } else {
        // The cast picks the overload: a bare nullptr would fit the file name version as well and
        // be ambiguous.
        button->SetStateTexture(state, static_cast<CSimpleTexture*>(nullptr));
    }
    return 0;
}

int Button_SetNormalTexture(lua_State* L) { return SetTextureOfState(L, BUTTONSTATE_NORMAL); }

int Button_SetPushedTexture(lua_State* L) { return SetTextureOfState(L, BUTTONSTATE_PUSHED); }

int Button_SetDisabledTexture(lua_State* L) { return SetTextureOfState(L, BUTTONSTATE_DISABLED); }

int Button_SetHighlightTexture(lua_State* L) {
    CSimpleButton* button = This<CSimpleButton>(L);
    // Unlike the state textures, the highlight is not removed by nil: without a string the call
    // does nothing.
    if (lua_type(L, 2) != LUA_TSTRING) {
        return 0;
    }
    // Additive blending is the default, and it also stays when the mode name is unknown, since
    // StringToBlendMode leaves its output alone then.
    EGxBlend blend = GxBlend_Add;
    if (lua_type(L, 3) == LUA_TSTRING) {
        StringToBlendMode(lua_tostring(L, 3), blend);
    }
    // The texture is set up while it belongs to no frame and moves to the button last, so the
    // button receives it with file, blend mode and anchors in place.
    CSimpleTexture* texture = new CSimpleTexture(nullptr, DRAWLAYER_HIGHLIGHT, 1);
    WidgetSetTextureFile(texture, lua_tostring(L, 2));
    texture->SetBlendMode(blend);
    texture->SetAllPoints(button, 1);
    texture->SetFrame(button, DRAWLAYER_HIGHLIGHT, 1);
    return 0;
}

int Button_GetText(lua_State* L) {
    // Reads the normal text in every state, even while the disabled or highlight text is the one
    // on screen. A missing or empty text becomes nil, which a script can test directly.
    CSimpleFontString* text = This<CSimpleButton>(L)->GetNormalText();
    if (text == nullptr || *text->GetText() == '\0') {
        lua_pushnil(L);
    } else {
        lua_pushstring(L, text->GetText());
    }
    return 1;
}

int Button_GetTextWidth(lua_State* L) {
    CSimpleFontString* text = This<CSimpleButton>(L)->GetNormalText();
    // A button without a normal font string reports 0 and not nil, so scripts can calculate with
    // the result.
    lua_pushnumber(L, text != nullptr ? ToInterfaceUnits(text->GetWidth()) : 0.0);
    return 1;
}

int Button_GetTextHeight(lua_State* L) {
    CSimpleFontString* text = This<CSimpleButton>(L)->GetNormalText();
    lua_pushnumber(L, text != nullptr ? ToInterfaceUnits(text->GetHeight()) : 0.0);
    return 1;
}

struct CLICKNAME {
    const char* name;
    uint32_t mask;
};

// Presses use the low byte and each release is its press shifted left by 8, as 0x1 and 0x100 for
// the left button. The mouse handlers of CSimpleButton test b and b << 8 and depend on this
// layout.
const CLICKNAME kClickNames[] = {
    {"LeftButtonDown", 0x1},  {"LeftButtonUp", 0x100},  {"MiddleButtonDown", 0x2}, {"MiddleButtonUp", 0x200},
    {"RightButtonDown", 0x4}, {"RightButtonUp", 0x400}, {"Button4Down", 0x8},      {"Button4Up", 0x800},
    {"Button5Down", 0x10},    {"Button5Up", 0x1000},
};

// Builds a new mask which replaces the old one: "LeftButtonUp" with "RightButtonUp" gives 0x500,
// and a call without arguments gives 0, after which mouse clicks are ignored. Unknown names are
// skipped without an error.
int Button_RegisterForClicks(lua_State* L) {
    CSimpleButton* button = This<CSimpleButton>(L);
    uint32_t mask = 0;
    for (int i = 2; i <= lua_gettop(L); ++i) {
        if (!lua_isstring(L, i)) {
            continue;
        }
        const char* name = lua_tostring(L, i);
        for (const CLICKNAME& click : kClickNames) {
            if (!QStrCmpI(name, click.name)) {
                mask |= click.mask;
            }
        }
    }
    button->SetClickAction(mask);
    return 0;
}

int Button_Click(lua_State* L) {
    CSimpleButton* button = This<CSimpleButton>(L);
    // No argument means the left button, while an unrecognised name passes 0 on to OnClick.
    uint32_t which = MOUSE_BUTTON_LEFT;
    if (lua_type(L, 2) == LUA_TSTRING) {
        const char* name = lua_tostring(L, 2);
        which = !QStrCmpI(name, "LeftButton")     ? MOUSE_BUTTON_LEFT
                : !QStrCmpI(name, "MiddleButton") ? MOUSE_BUTTON_MIDDLE
                : !QStrCmpI(name, "RightButton")  ? MOUSE_BUTTON_RIGHT
                                                  : 0u;
    }
    button->OnClick(which, 1);
    return 0;
}

int Button_LockHighlight(lua_State* L) {
    This<CSimpleButton>(L)->LockHighlight(1);
    return 0;
}

int Button_UnlockHighlight(lua_State* L) {
    This<CSimpleButton>(L)->LockHighlight(0);
    return 0;
}

// LookupScriptMethod searches these before the methods of CSimpleFrame, so an entry here hides a
// frame method of the same name.
const FrameScript_Method kButtonMethods[] = {
    {"Enable", Button_Enable},
    {"Disable", Button_Disable},
    {"IsEnabled", Button_IsEnabled},
    {"GetButtonState", Button_GetButtonState},
    {"SetButtonState", Button_SetButtonState},
    {"SetText", Button_SetText},
    {"SetTextColor", Button_SetTextColor},
    {"SetDisabledTextColor", Button_SetDisabledTextColor},
    {"SetHighlightTextColor", Button_SetHighlightTextColor},
    {"SetNormalTexture", Button_SetNormalTexture},
    {"SetPushedTexture", Button_SetPushedTexture},
    {"SetDisabledTexture", Button_SetDisabledTexture},
    {"SetHighlightTexture", Button_SetHighlightTexture},
    {"GetText", Button_GetText},
    {"GetTextWidth", Button_GetTextWidth},
    {"GetTextHeight", Button_GetTextHeight},
    {"RegisterForClicks", Button_RegisterForClicks},
    {"Click", Button_Click},
    {"LockHighlight", Button_LockHighlight},
    {"UnlockHighlight", Button_UnlockHighlight},
};

int Check_SetChecked(lua_State* L) {
    CSimpleCheckbox* box = This<CSimpleCheckbox>(L);
    // Neither a number nor a string, so also a missing argument, means unchecked.
    int value = 0;
    if (lua_type(L, 2) == LUA_TNUMBER) {
        // Beyond the 32-bit range the integer part is still not 0: checked.
        value = int(FrameScript_ToSaturated(lua_tonumber(L, 2), INT32_MIN, INT32_MAX, 0));
    } else if (lua_type(L, 2) == LUA_TSTRING) {
        value = StringToBOOL(lua_tostring(L, 2)) ? 1 : 0;
    }
    // Without force, setting the value the box already has changes nothing.
    box->SetChecked(value, 0);
    return 0;
}

int Check_GetChecked(lua_State* L) { return FrameScript_PushFlag(L, This<CSimpleCheckbox>(L)->GetChecked()); }

int Check_SetCheckedTexture(lua_State* L) {
    CSimpleCheckbox* box = This<CSimpleCheckbox>(L);
    FrameScript_NeedString(L, 2, "Usage: SetCheckedTexture(\"texture\")");
    box->SetCheckedTexture(lua_tostring(L, 2));
    return 0;
}

int Check_SetDisabledCheckedTexture(lua_State* L) {
    CSimpleCheckbox* box = This<CSimpleCheckbox>(L);
    FrameScript_NeedString(L, 2, "Usage: SetDisabledCheckedTexture(\"texture\")");
    box->SetDisabledCheckedTexture(lua_tostring(L, 2));
    return 0;
}

// Only what a check button adds; its lookup goes on to the button's table, so Enable, SetText and
// the others work on it too.
const FrameScript_Method kCheckMethods[] = {
    {"SetChecked", Check_SetChecked},
    {"GetChecked", Check_GetChecked},
    {"SetCheckedTexture", Check_SetCheckedTexture},
    {"SetDisabledCheckedTexture", Check_SetDisabledCheckedTexture},
};

}  // namespace

void CSimpleButton::RegisterScriptMethods() {
    // The count comes from the array itself, so a new row needs no other change.
    FrameScript_Object::FillScriptMethodTable(kButtonMethods, int(sizeof kButtonMethods / sizeof kButtonMethods[0]),
                                              s_scriptMethods);
}

void CSimpleButton::UnregisterScriptMethods() { FrameScript_Object::EmptyScriptMethodTable(s_scriptMethods); }

void CSimpleCheckbox::RegisterScriptMethods() {
    FrameScript_Object::FillScriptMethodTable(kCheckMethods, int(sizeof kCheckMethods / sizeof kCheckMethods[0]),
                                              s_scriptMethods);
}

void CSimpleCheckbox::UnregisterScriptMethods() { FrameScript_Object::EmptyScriptMethodTable(s_scriptMethods); }
