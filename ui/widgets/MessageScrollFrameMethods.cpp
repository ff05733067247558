// Script methods of the scrolling message frame.

#include <lua.hpp>

#include "ui/Coordinate.h"
#include "ui/FrameScript.h"
#include "ui/widgets/CSimpleMessageScrollFrame.h"
#include "ui/widgets/WidgetScript.h"

namespace {

uint8_t Byte(lua_State* L, int index) {
    double x = lua_tonumber(L, index);
    x = x > 1.0 ? 1.0 : (x > 0.0 ? x : 0.0);
    return uint8_t(255.0 * x + 0.5);
}

// A message's id from a script number, for AddMessage and UpdateColorByID
// alike: a whole number short of either end of the 32-bit range.
bool MessageId(double value, int64_t* id) { return FrameScript_ToInteger(value, INT32_MIN + 2, INT32_MAX - 1, id); }

// Packs alpha into the top byte and the three arguments from first on into the bytes below it, in
// order: 1, 0.5, 0 with alpha 1 give 0xFFFF8000. The cast to uint32_t before the shift matters, as
// a large alpha would otherwise reach the sign bit of an int.
CImVector Color(lua_State* L, int first, double alpha) {
    alpha = alpha > 1.0 ? 1.0 : (alpha > 0.0 ? alpha : 0.0);
    return CImVector((uint32_t(uint8_t(255.0 * alpha + 0.5)) << 24) | (uint32_t(Byte(L, first)) << 16) |
                     (uint32_t(Byte(L, first + 1)) << 8) | Byte(L, first + 2));
}

// The sixth argument: a number up to 1 is the colour's alpha (and, truncated,
// the id), a larger number is the id alone with an opaque colour.
int SMF_AddMessage(lua_State* L) {
    CSimpleMessageScrollFrame* frame = This<CSimpleMessageScrollFrame>(L);
    // Unlike AddMessage of the message frame, a number is not accepted as text here.
    if (lua_type(L, 2) != LUA_TSTRING) {
        return 0;
    }
    const char* text = lua_tostring(L, 2);
    if (*text == '\0') {
        return 0;
    }
    if (lua_isnumber(L, 3) && lua_isnumber(L, 4) && lua_isnumber(L, 5)) {
        double alpha = 1.0;
        int32_t id = 0;
        if (lua_isnumber(L, 6)) {
            double sixth = lua_tonumber(L, 6);
            // A sixth argument of 0.5 gives alpha 0.5 and id 0, 1 gives an opaque colour and id 1,
            // and 7 gives an opaque colour and id 7.
            if (sixth <= 1.0) {
                alpha = sixth;
            }
            int64_t whole = 0;
            // A number that MessageId refuses does not stop the message; it is added with id 0.
            id = MessageId(sixth, &whole) ? int32_t(whole) : 0;
        }
        CSimpleFontStringAttributes attributes;
        // This is a copy, so only this message's colour differs and the frame's defaults stay as
        // they are.
        attributes = frame->DefaultAttributes();
        attributes.m_color = Color(L, 3, alpha);
        frame->AddMessage(text, &attributes, id);
    } else {
        // Without a full colour no attributes are passed and the id is 0, so a sixth argument has
        // no effect.
        frame->AddMessage(text, nullptr, 0);
    }
    return 0;
}

int SMF_ScrollUp(lua_State* L) {
    This<CSimpleMessageScrollFrame>(L)->ScrollUp();
    return 0;
}
int SMF_ScrollDown(lua_State* L) {
    This<CSimpleMessageScrollFrame>(L)->ScrollDown();
    return 0;
}
int SMF_PageUp(lua_State* L) {
    This<CSimpleMessageScrollFrame>(L)->PageUp();
    return 0;
}
int SMF_PageDown(lua_State* L) {
    This<CSimpleMessageScrollFrame>(L)->PageDown();
    return 0;
}
int SMF_ScrollToTop(lua_State* L) {
    This<CSimpleMessageScrollFrame>(L)->ScrollToTop();
    return 0;
}
int SMF_ScrollToBottom(lua_State* L) {
    This<CSimpleMessageScrollFrame>(L)->ScrollToBottom();
    return 0;
}

int SMF_SetScrollFromBottom(lua_State* L) {
    CSimpleMessageScrollFrame* frame = This<CSimpleMessageScrollFrame>(L);
    int64_t offset = 0;
    // An offset that cannot be converted is ignored, not limited to the range, and the scroll
    // position is left alone.
    if (lua_isnumber(L, 2) && FrameScript_ToInteger(lua_tonumber(L, 2), INT32_MIN, INT32_MAX, &offset)) {
        frame->SetScrollFromBottom(int32_t(offset));
    }
    return 0;
}

int SMF_AtBottom(lua_State* L) { return FrameScript_PushFlag(L, This<CSimpleMessageScrollFrame>(L)->AtBottom()); }

int SMF_UpdateColorByID(lua_State* L) {
    CSimpleMessageScrollFrame* frame = This<CSimpleMessageScrollFrame>(L);
    if (!lua_isnumber(L, 2) || !lua_isnumber(L, 3) || !lua_isnumber(L, 4) || !lua_isnumber(L, 5)) {
        return 0;
    }
    int64_t id = 0;
    // The conversion is the one AddMessage uses, so a number accepted there gives the same id
    // here. A refused number changes nothing; falling back to 0 would address the messages added
    // without an id.
    if (!MessageId(lua_tonumber(L, 2), &id)) {
        return 0;
    }
    // Here the sixth argument is only the alpha, and it is opaque when left out.
    frame->UpdateColorByID(int32_t(id), Color(L, 3, lua_isnumber(L, 6) ? lua_tonumber(L, 6) : 1.0));
    return 0;
}

int SMF_GetFontHeight(lua_State* L) {
    // Converts back to pixels, the unit SetFontHeight takes, and reads the height from the default
    // attributes.
    lua_pushnumber(L, DDCToPixels(This<CSimpleMessageScrollFrame>(L)->DefaultAttributes().m_textHeight));
    return 1;
}

int SMF_SetFontHeight(lua_State* L) {
    CSimpleMessageScrollFrame* frame = This<CSimpleMessageScrollFrame>(L);
    FrameScript_NeedNumbers(L, 2, 1, "Usage: SetFontHeight(pixelHeight)");
    frame->SetFontHeight(PixelsToDDC(float(lua_tonumber(L, 2))));
    return 0;
}

int SMF_GetNumMessages(lua_State* L) {
    lua_pushnumber(L, This<CSimpleMessageScrollFrame>(L)->GetNumMessages());
    return 1;
}

int SMF_GetNumLinesDisplayed(lua_State* L) {
    lua_pushnumber(L, This<CSimpleMessageScrollFrame>(L)->GetNumDisplayed());
    return 1;
}

int SMF_GetCurrentScroll(lua_State* L) {
    lua_pushnumber(L, This<CSimpleMessageScrollFrame>(L)->GetCurrentScroll());
    return 1;
}

int SMF_GetCurrentLine(lua_State* L) {
    lua_pushnumber(L, This<CSimpleMessageScrollFrame>(L)->GetNewest());
    return 1;
}

const FrameScript_Method kMethods[] = {
    {"AddMessage", SMF_AddMessage},
    {"ScrollUp", SMF_ScrollUp},
    {"ScrollDown", SMF_ScrollDown},
    {"PageUp", SMF_PageUp},
    {"PageDown", SMF_PageDown},
    {"ScrollToTop", SMF_ScrollToTop},
    {"ScrollToBottom", SMF_ScrollToBottom},
    {"SetScrollFromBottom", SMF_SetScrollFromBottom},
    {"AtBottom", SMF_AtBottom},
    {"UpdateColorByID", SMF_UpdateColorByID},
    {"GetFontHeight", SMF_GetFontHeight},
    {"SetFontHeight", SMF_SetFontHeight},
    {"GetNumMessages", SMF_GetNumMessages},
    {"GetNumLinesDisplayed", SMF_GetNumLinesDisplayed},
    {"GetCurrentScroll", SMF_GetCurrentScroll},
    {"GetCurrentLine", SMF_GetCurrentLine},
};

}  // namespace

void CSimpleMessageScrollFrame::RegisterScriptMethods() {
    FrameScript_Object::FillScriptMethodTable(kMethods, int(sizeof kMethods / sizeof kMethods[0]), s_scriptMethods);
}

void CSimpleMessageScrollFrame::UnregisterScriptMethods() {
    // Clears the table filled by RegisterScriptMethods.
    FrameScript_Object::EmptyScriptMethodTable(s_scriptMethods);
}
