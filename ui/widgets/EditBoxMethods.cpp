// Script methods of the edit box.

#include <lua.hpp>

#include "ui/CSimpleFontString.h"
#include "ui/Coordinate.h"
#include "ui/FrameScript.h"
#include "ui/widgets/CSimpleButton.h"
#include "ui/widgets/CSimpleEditBox.h"
#include "ui/widgets/WidgetScript.h"

namespace {

// The four insets of SetTextInsets, horizontal and vertical, share this width conversion, so equal
// script numbers give equal values. With an aspect compensation of 1, a length of 512 becomes
// NDCToDDCWidth(512) / 1024.
float ToLayoutUnits(double length) {
    return NDCToDDCWidth(float(length)) / (1024.0f * CoordinateGetAspectCompensation());
}

// NaN counts as the lowest number.
int32_t ScriptInteger(double value) { return int32_t(FrameScript_ToSaturated(value, INT32_MIN, INT32_MAX, INT32_MIN)); }

int EditBox_Insert(lua_State* L) {
    CSimpleEditBox* box = This<CSimpleEditBox>(L);
    // Only strings and numbers are inserted; other values are dropped without a script error. The
    // test also keeps a null pointer from reaching Insert, since lua_tostring gives null for other
    // types.
    if (lua_type(L, 2) == LUA_TSTRING || lua_type(L, 2) == LUA_TNUMBER) {
        box->Insert(lua_tostring(L, 2), 1, 0);
    }
    return 0;
}

int EditBox_SetText(lua_State* L) {
    static const char kUsage[] = "Usage: SetText(\"text\")";
    CSimpleEditBox* box = This<CSimpleEditBox>(L);
    FrameScript_NeedArgCount(L, 2, kUsage);
    // Nil skips the text check because it is a valid way to empty the box. A missing argument is
    // not nil to lua_isnil, so the argument count has to be checked first.
    if (!lua_isnil(L, 2)) {
        FrameScript_NeedText(L, 2, kUsage);
    }
    box->SetText(lua_isnil(L, 2) ? "" : lua_tostring(L, 2));
    return 0;
}

int EditBox_GetText(lua_State* L) {
    // lua_pushstring copies the characters, so the script's string does not change with later
    // edits of the box.
    lua_pushstring(L, This<CSimpleEditBox>(L)->GetText());
    return 1;
}

int EditBox_HighlightText(lua_State* L) {
    CSimpleEditBox* box = This<CSimpleEditBox>(L);
    // Each bound has its own default: HighlightText() passes 0 and -1, HighlightText(3) passes 3
    // and -1. lua_isnumber also accepts numeric strings, so "3" works too.
    int32_t start = lua_isnumber(L, 2) ? ScriptInteger(lua_tonumber(L, 2)) : 0;
    int32_t end = lua_isnumber(L, 3) ? ScriptInteger(lua_tonumber(L, 3)) : -1;
    box->HighlightText(start, end);
    return 0;
}

int EditBox_SetTextColor(lua_State* L) {
    This<CSimpleEditBox>(L)->SetTextColor(WidgetScriptColor(L, 2));
    return 0;
}

int EditBox_AddHistoryLine(lua_State* L) {
    static const char kUsage[] = "Usage: AddHistoryLine(\"text\")";
    CSimpleEditBox* box = This<CSimpleEditBox>(L);
    FrameScript_NeedArgCount(L, 2, kUsage);
    FrameScript_NeedText(L, 2, kUsage);
    box->AddHistoryLine(lua_tostring(L, 2));
    return 0;
}

int EditBox_SetTextInsets(lua_State* L) {
    CSimpleEditBox* box = This<CSimpleEditBox>(L);
    FrameScript_NeedNumbers(L, 2, 4, "Usage: SetTextInsets(l, r, t, b)");
    box->SetEditTextInsets(ToLayoutUnits(lua_tonumber(L, 2)), ToLayoutUnits(lua_tonumber(L, 3)),
                           ToLayoutUnits(lua_tonumber(L, 4)), ToLayoutUnits(lua_tonumber(L, 5)));
    return 0;
}

int EditBox_SetFocus(lua_State* L) {
    // Focus is changed through static functions that take the box as an argument, here and in
    // ClearFocus.
    CSimpleEditBox::SetKeyboardFocus(This<CSimpleEditBox>(L));
    return 0;
}

int EditBox_ClearFocus(lua_State* L) {
    CSimpleEditBox::ClearKeyboardFocus(This<CSimpleEditBox>(L));
    return 0;
}

int EditBox_SetMaxLetters(lua_State* L) {
    static const char kUsage[] = "Usage: SetMaxLetters(max)";
    CSimpleEditBox* box = This<CSimpleEditBox>(L);
    FrameScript_NeedArgCount(L, 2, kUsage);
    FrameScript_NeedNumbers(L, 2, 1, kUsage);
    // A number beyond the 32-bit range is limited, not refused: 1e10 arrives as 2147483647.
    box->SetMaxLetters(ScriptInteger(lua_tonumber(L, 2)));
    return 0;
}

int EditBox_SetMaxBytes(lua_State* L) {
    static const char kUsage[] = "Usage: SetMaxBytes(max)";
    CSimpleEditBox* box = This<CSimpleEditBox>(L);
    FrameScript_NeedArgCount(L, 2, kUsage);
    FrameScript_NeedNumbers(L, 2, 1, kUsage);
    // The box keeps its own limit; its font string sizes its buffer itself,
    // so the capacity can change while text is shown.
    box->SetMaxBytes(ScriptInteger(lua_tonumber(L, 2)));
    return 0;
}

// Scripts reach the functions above by the names in this table. A new method needs only a row
// here, as the count is taken from the array's size.
const FrameScript_Method kEditBoxMethods[] = {
    {"Insert", EditBox_Insert},
    {"SetText", EditBox_SetText},
    {"GetText", EditBox_GetText},
    {"HighlightText", EditBox_HighlightText},
    {"SetTextColor", EditBox_SetTextColor},
    {"AddHistoryLine", EditBox_AddHistoryLine},
    {"SetTextInsets", EditBox_SetTextInsets},
    {"SetFocus", EditBox_SetFocus},
    {"ClearFocus", EditBox_ClearFocus},
    {"SetMaxLetters", EditBox_SetMaxLetters},
    {"SetMaxBytes", EditBox_SetMaxBytes},
};

}  // namespace

void CSimpleEditBox::RegisterScriptMethods() {
    FrameScript_Object::FillScriptMethodTable(kEditBoxMethods, int(sizeof kEditBoxMethods / sizeof kEditBoxMethods[0]),
                                              s_scriptMethods);
}

// Empties the same table that RegisterScriptMethods fills, so the two calls belong together as a
// pair.
void CSimpleEditBox::UnregisterScriptMethods() { FrameScript_Object::EmptyScriptMethodTable(s_scriptMethods); }
