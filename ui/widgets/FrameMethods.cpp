// The script methods of every frame: name and parent, level, events, alpha
// and scale, id, draw layers, showing and hiding, raising, moving and sizing
// by the player, edges and size, anchors, input and backdrop colours.

#include <cmath>

#include <lua.hpp>

#include "base/Quarn.h"
#include "ui/CBackdropGenerator.h"
#include "ui/CSimpleFrame.h"
#include "ui/CSimpleTop.h"
#include "ui/Coordinate.h"
#include "ui/FrameScript.h"
#include "ui/XMLTree.h"
#include "ui/widgets/CSimpleButton.h"
#include "ui/widgets/WidgetScript.h"

namespace {

// A whole number of a script number, limited to the 32-bit range.
int32_t Whole(double v) { return int32_t(FrameScript_ToSaturated(v, INT32_MIN, INT32_MAX, 0)); }

// A boolean by the number or string rule; false with `ok` cleared for
// anything else.
bool ScriptBool(lua_State* L, int index, bool& ok) {
    // Set first so that both accepted types can return at once; only the fall-through clears it.
    // Callers must test ok before the result, since false is also the answer for a valid 0.
    ok = true;
    if (lua_type(L, index) == LUA_TNUMBER) {
        return lua_tonumber(L, index) != 0.0;
    }
    if (lua_type(L, index) == LUA_TSTRING) {
        return StringToBOOL(lua_tostring(L, index));
    }
    ok = false;
    return false;
}

// Gives error messages a string for %s even when the frame has no name; such a frame shows up as
// an empty name.
const char* NameOf(const CSimpleFrame* frame) { return frame->GetName() != nullptr ? frame->GetName() : ""; }

// The parent is found by looking up the Lua global that carries its name, so the script gets
// whatever that global holds at the moment. A parent without a name gives nil, just as no parent
// does, and a script cannot tell the two apart.
int Frame_GetParent(lua_State* L) {
    CSimpleFrame* parent = This<CSimpleFrame>(L)->GetParent();
    if (parent != nullptr && parent->GetName() != nullptr) {
        lua_getglobal(L, parent->GetName());
    } else {
        lua_pushnil(L);
    }
    return 1;
}

int Frame_GetName(lua_State* L) {
    CSimpleFrame* frame = This<CSimpleFrame>(L);
    if (frame->GetName() != nullptr) {
        lua_pushstring(L, frame->GetName());
    } else {
        lua_pushnil(L);
    }
    return 1;
}

int Frame_GetFrameLevel(lua_State* L) {
    lua_pushnumber(L, This<CSimpleFrame>(L)->GetFrameLevel());
    return 1;
}

// A negative level is ignored.
int Frame_SetFrameLevel(lua_State* L) {
    CSimpleFrame* frame = This<CSimpleFrame>(L);
    FrameScript_NeedNumbers(L, 2, 1, "Usage: SetFrameLevel(level)");
    int32_t level = Whole(lua_tonumber(L, 2));
    if (level >= 0) {
        frame->SetFrameLevel(level, 0);
    }
    return 0;
}

// An empty event name is ignored.
int Frame_RegisterEvent(lua_State* L) {
    CSimpleFrame* frame = This<CSimpleFrame>(L);
    FrameScript_NeedString(L, 2, "Usage: RegisterEvent(\"event\")");
    // Reading the first character relies on the check above having refused anything that is not
    // text, as lua_tostring gives null for other types.
    if (*lua_tostring(L, 2) != '\0') {
        frame->RegisterScriptEvent(lua_tostring(L, 2));
    }
    return 0;
}

int Frame_UnregisterEvent(lua_State* L) {
    CSimpleFrame* frame = This<CSimpleFrame>(L);
    FrameScript_NeedString(L, 2, "Usage: UnregisterEvent(\"event\")");
    if (*lua_tostring(L, 2) != '\0') {
        frame->UnregisterScriptEvent(lua_tostring(L, 2));
    }
    return 0;
}

int Frame_SetAlpha(lua_State* L) {
    CSimpleFrame* frame = This<CSimpleFrame>(L);
    FrameScript_NeedNumbers(L, 2, 1, "Usage: SetAlpha(alpha)");
    double alpha = lua_tonumber(L, 2);
    // The range test is written as a negation so that NaN, for which both comparisons are false,
    // is refused as well. It also guards the cast below, because converting a double that does not
    // fit uint8_t is undefined.
    if (!(alpha >= 0.0 && alpha <= 1.0)) {
        FrameScript_DisplayError(L, "Alpha must be in the range of 0.0 to 1.0");
    }
    // The cast cuts the fraction off: 0.5 gives 127.5 and is passed on as 127, which on GetAlpha's
    // scale is about 0.498. A script should not expect to read back exactly the number it set.
    frame->SetAlpha(uint8_t(255.0 * alpha));
    return 0;
}

int Frame_GetAlpha(lua_State* L) {
    lua_pushnumber(L, double(This<CSimpleFrame>(L)->GetAlpha()) / 255.0);
    return 1;
}

int Frame_GetScale(lua_State* L) {
    lua_pushnumber(L, This<CSimpleFrame>(L)->GetLayoutScale());
    return 1;
}

int Frame_SetScale(lua_State* L) {
    CSimpleFrame* frame = This<CSimpleFrame>(L);
    FrameScript_NeedNumbers(L, 2, 1, "Usage: SetScale(scale)");
    double scale = lua_tonumber(L, 2);
    // Zero, negative numbers and NaN fail the first test, infinity the second. PushEdge divides by
    // the layout scale, so a scale of zero would leave the edges without a value.
    if (!(scale > 0.0) || !std::isfinite(scale)) {
        FrameScript_DisplayError(L, "Scale must be > 0");
    }
    frame->SetLayoutScale(float(scale), false);
    return 0;
}

int Frame_SetID(lua_State* L) {
    CSimpleFrame* frame = This<CSimpleFrame>(L);
    FrameScript_NeedNumbers(L, 2, 1, "Usage: SetID(ID)");
    frame->SetID(Whole(lua_tonumber(L, 2)));
    return 0;
}

int Frame_GetID(lua_State* L) {
    lua_pushnumber(L, This<CSimpleFrame>(L)->GetID());
    return 1;
}

// Reads the layer for EnableDrawLayer and DisableDrawLayer, so that both treat the argument alike.
// A missing argument, a value that is not a string and an unknown name all mean the artwork layer,
// with no script error.
uint32_t LayerArgument(lua_State* L) {
    uint32_t layer = DRAWLAYER_ARTWORK;
    if (lua_type(L, 2) == LUA_TSTRING && !StringToDrawLayer(lua_tostring(L, 2), layer)) {
        layer = DRAWLAYER_ARTWORK;
    }
    return layer;
}

int Frame_EnableDrawLayer(lua_State* L) {
    CSimpleFrame* frame = This<CSimpleFrame>(L);
    frame->EnableDrawLayer(LayerArgument(L));
    return 0;
}

int Frame_DisableDrawLayer(lua_State* L) {
    CSimpleFrame* frame = This<CSimpleFrame>(L);
    frame->DisableDrawLayer(LayerArgument(L));
    return 0;
}

int Frame_Show(lua_State* L) {
    This<CSimpleFrame>(L)->Show();
    return 0;
}

int Frame_Hide(lua_State* L) {
    This<CSimpleFrame>(L)->Hide();
    return 0;
}

int Frame_IsVisible(lua_State* L) {
    FrameScript_PushFlag(L, This<CSimpleFrame>(L)->IsVisible());
    return 1;
}

int Frame_IsShown(lua_State* L) {
    FrameScript_PushFlag(L, This<CSimpleFrame>(L)->IsShown());
    return 1;
}

int Frame_Raise(lua_State* L) {
    This<CSimpleFrame>(L)->Raise();
    return 0;
}

int Frame_Lower(lua_State* L) {
    This<CSimpleFrame>(L)->Lower();
    return 0;
}

int Frame_SetMinResize(lua_State* L) {
    CSimpleFrame* frame = This<CSimpleFrame>(L);
    FrameScript_NeedNumbers(L, 2, 2, "Usage: SetMinResize(minWidth, minHeight)");
    // SetResizeBounds takes all four bounds at once, so the maximum is read back and passed
    // through unchanged. In the stored pairs, index 1 goes in the width place and index 0 in the
    // height place, the reverse of the script's order.
    frame->SetResizeBounds(PixelsToDDC(float(lua_tonumber(L, 2))), PixelsToDDC(float(lua_tonumber(L, 3))),
                           frame->m_maxResize[1], frame->m_maxResize[0]);
    return 0;
}

int Frame_SetMaxResize(lua_State* L) {
    CSimpleFrame* frame = This<CSimpleFrame>(L);
    FrameScript_NeedNumbers(L, 2, 2, "Usage: SetMaxResize(maxWidth, maxHeight)");
    // The mirror of SetMinResize: the stored minimum is kept, again with index 1 as the width, and
    // only the maximum comes from the script.
    frame->SetResizeBounds(frame->m_minResize[1], frame->m_minResize[0], PixelsToDDC(float(lua_tonumber(L, 2))),
                           PixelsToDDC(float(lua_tonumber(L, 3))));
    return 0;
}

int Frame_StartMoving(lua_State* L) {
    CSimpleFrame* frame = This<CSimpleFrame>(L);
    if (!(frame->GetFrameFlags() & FRAME_FLAG_MOVABLE)) {
        FrameScript_DisplayError(L, "Frame %s is not movable", NameOf(frame));
    }
    CSimpleTop* top = CSimpleTop::s_instance;
    // The top object handles one moved or resized frame at a time. While one is under way this
    // call does nothing and raises no error, so a script cannot take over the drag of another
    // frame.
    if (top != nullptr && top->GetMoveResizeFrame() == nullptr) {
        float x = 0.0f;
        float y = 0.0f;
        EventInputGetMousePosition(&x, &y);
        top->StartMoveOrResizeFrame(frame, MOVERESIZE_SCRIPT, x, y, FRAMEPOINT_CENTER);
    }
    return 0;
}

int Frame_StartSizing(lua_State* L) {
    CSimpleFrame* frame = This<CSimpleFrame>(L);
    if (!(frame->GetFrameFlags() & FRAME_FLAG_RESIZABLE)) {
        FrameScript_DisplayError(L, "Frame %s is not resizable", NameOf(frame));
    }
    FRAMEPOINT point = FRAMEPOINT_BOTTOMRIGHT;
    if (lua_type(L, 2) == LUA_TSTRING) {
        StringToFramePoint(lua_tostring(L, 2), point);
    }
    CSimpleTop* top = CSimpleTop::s_instance;
    // Moving and sizing share the same slot, so a move in progress blocks sizing as well, and the
    // reverse.
    if (top != nullptr && top->GetMoveResizeFrame() == nullptr) {
        float x = 0.0f;
        float y = 0.0f;
        EventInputGetMousePosition(&x, &y);
        top->StartMoveOrResizeFrame(frame, MOVERESIZE_SCRIPT, x, y, point);
    }
    return 0;
}

int Frame_StopMovingOrSizing(lua_State* L) {
    CSimpleFrame* frame = This<CSimpleFrame>(L);
    if (CSimpleTop* top = CSimpleTop::s_instance) {
        // Only the frame being moved or sized can end the operation. On another frame, or when
        // nothing is under way, the call has no effect, so a script may call it without keeping
        // track of the state.
        if (top->GetMoveResizeFrame() == frame) {
            top->StopMoveOrResizeFrame();
        }
    }
    return 0;
}

int Frame_IsUserPlaced(lua_State* L) {
    FrameScript_PushFlag(L, (This<CSimpleFrame>(L)->GetFrameFlags() & FRAME_FLAG_USER_PLACED) != 0);
    return 1;
}

// An edge of the resolved rectangle over the scale, in interface units.
int PushEdge(lua_State* L, float (*edge)(const CRect&)) {
    CSimpleFrame* frame = This<CSimpleFrame>(L);
    CRect rect;
    // GetRect has to come first, as rect is only meaningful once it succeeds; the scale test keeps
    // the division below from dividing by zero. If either fails the script gets nil, not 0, and
    // must be ready for it.
    if (frame->GetRect(&rect) && frame->GetLayoutScale() != 0.0f) {
        lua_pushnumber(L, DDCToPixels(edge(rect) / frame->GetLayoutScale()));
    } else {
        lua_pushnil(L);
    }
    return 1;
}

int Frame_GetCenter(lua_State* L) {
    // Each call pushes one value, a number or nil, so x lies below y and the count of 2 holds in
    // both cases. The lambdas capture nothing, which lets them convert to the plain function
    // pointer PushEdge takes.
    PushEdge(L, [](const CRect& r) { return (r.minx + r.maxx) / 2.0f; });
    PushEdge(L, [](const CRect& r) { return (r.miny + r.maxy) / 2.0f; });
    return 2;
}

int Frame_GetLeft(lua_State* L) {
    return PushEdge(L, [](const CRect& r) { return r.minx; });
}

int Frame_GetRight(lua_State* L) {
    return PushEdge(L, [](const CRect& r) { return r.maxx; });
}

int Frame_GetTop(lua_State* L) {
    // The top edge is maxy and the bottom edge miny: y grows upwards.
    return PushEdge(L, [](const CRect& r) { return r.maxy; });
}

int Frame_GetBottom(lua_State* L) {
    return PushEdge(L, [](const CRect& r) { return r.miny; });
}

int Frame_GetWidth(lua_State* L) { return WidgetScriptGetWidth(L, This<CSimpleFrame>(L)); }

int Frame_SetWidth(lua_State* L) { return WidgetScriptSetWidth(L, This<CSimpleFrame>(L), "Usage: SetWidth(width)"); }

int Frame_GetHeight(lua_State* L) { return WidgetScriptGetHeight(L, This<CSimpleFrame>(L)); }

int Frame_SetHeight(lua_State* L) {
    return WidgetScriptSetHeight(L, This<CSimpleFrame>(L), "Usage: SetHeight(height)");
}

int Frame_SetPoint(lua_State* L) {
    CSimpleFrame* frame = This<CSimpleFrame>(L);
    // The frame is passed twice: as the object to anchor and as the one it must not be anchored
    // to.
    return WidgetScriptSetPoint(L, frame, frame);
}

int Frame_SetAllPoints(lua_State* L) {
    CSimpleFrame* frame = This<CSimpleFrame>(L);
    FrameScript_NeedString(L, 2, "Usage: SetAllPoints(\"frame\")");
    const char* name = lua_tostring(L, 2);
    CLayoutFrame* relative = frame->GetLayoutFrameByName(name);
    // The call below uses relative without another test, so it depends on FrameScript_DisplayError
    // not returning here.
    if (relative == nullptr) {
        FrameScript_DisplayError(L, "Couldn't find frame named '%s'", name);
    }
    frame->SetAllPoints(relative, 1);
    return 0;
}

int Frame_ClearAllPoints(lua_State* L) {
    This<CSimpleFrame>(L)->ClearAllPoints(1);
    return 0;
}

int Frame_RegisterForDrag(lua_State* L) {
    CSimpleFrame* frame = This<CSimpleFrame>(L);
    // The mask is built from this call's arguments alone, so all the buttons wanted must be named
    // in one call. With no arguments the frame is given 0.
    uint32_t buttons = 0;
    for (int i = 2; i <= lua_gettop(L); ++i) {
        const char* name = lua_type(L, i) == LUA_TSTRING ? lua_tostring(L, i) : nullptr;
        // The button is a bit that doubles on each pass: 1, 2, 4. Names matching the first and the
        // third give a mask of 5. A value that is not a string, or a name matching no button, adds
        // nothing and raises no error.
        for (uint32_t button = 1; button <= 4 && name != nullptr; button <<= 1) {
            if (QStrCmpI(name, FrameMouseButtonName(button)) == 0) {
                buttons |= button;
            }
        }
    }
    frame->RegisterForDrag(buttons);
    return 0;
}

int Frame_EnableMouse(lua_State* L) {
    CSimpleFrame* frame = This<CSimpleFrame>(L);
    bool ok = false;
    bool enable = ScriptBool(L, 2, ok);
    // Nil, a Lua boolean or a missing argument is refused here, so EnableMouse(true) raises the
    // usage error while EnableMouse(1) works.
    if (!ok) {
        FrameScript_DisplayError(L, "Usage: EnableMouse(0|1)");
    }
    if (enable) {
        frame->EnableEvent(SIMPLE_EVENT_MOUSE, FRAME_PRIORITY_LEVEL);
    } else {
        frame->DisableEvent(SIMPLE_EVENT_MOUSE);
    }
    return 0;
}

int Frame_EnableKeyboard(lua_State* L) {
    CSimpleFrame* frame = This<CSimpleFrame>(L);
    bool ok = false;
    bool enable = ScriptBool(L, 2, ok);
    if (!ok) {
        FrameScript_DisplayError(L, "Usage: EnableKeyboard(0|1)");
    }
    if (enable) {
        // Keyboard input is made up of two events, keys and characters. Both branches switch them
        // together; otherwise a frame with its keyboard disabled would still be registered for one
        // of them.
        frame->EnableEvent(SIMPLE_EVENT_KEY, FRAME_PRIORITY_LEVEL);
        frame->EnableEvent(SIMPLE_EVENT_CHAR, FRAME_PRIORITY_LEVEL);
    } else {
        frame->DisableEvent(SIMPLE_EVENT_KEY);
        frame->DisableEvent(SIMPLE_EVENT_CHAR);
    }
    return 0;
}

int Frame_SetBackdropColor(lua_State* L) {
    CSimpleFrame* frame = This<CSimpleFrame>(L);
    // Without a backdrop the call does nothing, and the colour arguments are not even read.
    if (CBackdropGenerator* backdrop = frame->GetBackdrop()) {
        backdrop->SetVertexColor(WidgetScriptColor(L, 2));
    }
    return 0;
}

int Frame_SetBackdropBorderColor(lua_State* L) {
    CSimpleFrame* frame = This<CSimpleFrame>(L);
    if (CBackdropGenerator* backdrop = frame->GetBackdrop()) {
        backdrop->SetBorderVertexColor(WidgetScriptColor(L, 2));
    }
    return 0;
}

// The functions above are local to this file, so scripts can reach them only through their rows
// here.
const FrameScript_Method kFrameMethods[] = {
    {"GetParent", Frame_GetParent},
    {"GetName", Frame_GetName},
    {"GetFrameLevel", Frame_GetFrameLevel},
    {"SetFrameLevel", Frame_SetFrameLevel},
    {"RegisterEvent", Frame_RegisterEvent},
    {"UnregisterEvent", Frame_UnregisterEvent},
    {"SetAlpha", Frame_SetAlpha},
    {"GetAlpha", Frame_GetAlpha},
    {"GetScale", Frame_GetScale},
    {"SetScale", Frame_SetScale},
    {"SetID", Frame_SetID},
    {"GetID", Frame_GetID},
    {"EnableDrawLayer", Frame_EnableDrawLayer},
    {"DisableDrawLayer", Frame_DisableDrawLayer},
    {"Show", Frame_Show},
    {"Hide", Frame_Hide},
    {"IsVisible", Frame_IsVisible},
    {"IsShown", Frame_IsShown},
    {"Raise", Frame_Raise},
    {"Lower", Frame_Lower},
    {"SetMinResize", Frame_SetMinResize},
    {"SetMaxResize", Frame_SetMaxResize},
    {"StartMoving", Frame_StartMoving},
    {"StartSizing", Frame_StartSizing},
    {"StopMovingOrSizing", Frame_StopMovingOrSizing},
    {"IsUserPlaced", Frame_IsUserPlaced},
    {"GetCenter", Frame_GetCenter},
    {"GetLeft", Frame_GetLeft},
    {"GetRight", Frame_GetRight},
    {"GetTop", Frame_GetTop},
    {"GetBottom", Frame_GetBottom},
    {"GetWidth", Frame_GetWidth},
    {"SetWidth", Frame_SetWidth},
    {"GetHeight", Frame_GetHeight},
    {"SetHeight", Frame_SetHeight},
    {"SetPoint", Frame_SetPoint},
    {"SetAllPoints", Frame_SetAllPoints},
    {"ClearAllPoints", Frame_ClearAllPoints},
    {"RegisterForDrag", Frame_RegisterForDrag},
    {"EnableMouse", Frame_EnableMouse},
    {"EnableKeyboard", Frame_EnableKeyboard},
    {"SetBackdropColor", Frame_SetBackdropColor},
    {"SetBackdropBorderColor", Frame_SetBackdropBorderColor},
};

}  // namespace

// Anchors self by the script arguments from 2 on. anchorSelf is the object that must not be the
// target, and null turns that check off. Only a direct anchor to itself is caught here, not a ring
// of several frames.
int WidgetScriptSetPoint(lua_State* L, CLayoutFrame* self, const CLayoutFrame* anchorSelf) {
    static const char kUsage[] = "Usage: SetPoint(\"point\" \"frame\" [, relativePoint] [, offsetX, offsetY])";
    FrameScript_NeedString(L, 2, kUsage);
    FrameScript_NeedString(L, 3, kUsage);
    FRAMEPOINT point = FRAMEPOINT_TOPLEFT;
    if (!StringToFramePoint(lua_tostring(L, 2), point)) {
        FrameScript_DisplayError(L, "Unknown frame point");
    }
    const char* name = lua_tostring(L, 3);
    CLayoutFrame* relative = self->GetLayoutFrameByName(name);
    if (relative == nullptr) {
        FrameScript_DisplayError(L, "Couldn't find frame named '%s'", name);
    }
    if (anchorSelf != nullptr && relative == anchorSelf) {
        FrameScript_DisplayError(L, "Error: %s is anchored to itself", name);
    }
    // Without a fourth argument the same point serves on both sides: "TOPLEFT" ties top left to
    // top left, with no offset.
    FRAMEPOINT relativePoint = point;
    float x = 0.0f;
    float y = 0.0f;
    if (lua_isstring(L, 4)) {
        if (!StringToFramePoint(lua_tostring(L, 4), relativePoint)) {
            FrameScript_DisplayError(L, "Unknown frame point");
        }
        // Offsets are read only after a relative point and only as a pair; a number in fifth place
        // alone leaves both at 0.
        if (lua_isnumber(L, 5) && lua_isnumber(L, 6)) {
            x = PixelsToDDC(float(lua_tonumber(L, 5)));
            y = PixelsToDDC(float(lua_tonumber(L, 6)));
        }
    }
    self->SetPoint(point, relative, relativePoint, x, y, 1);
    return 0;
}

int WidgetScriptGetWidth(lua_State* L, CLayoutFrame* self) {
    // The qualified call uses CLayoutFrame's own GetWidth even where a derived class overrides it.
    // A width of 0 counts as not set, and the rectangle then supplies it: minx 0.2 and maxx 0.5
    // give 0.3. If there is no rectangle either, the script gets 0.
    float w = self->CLayoutFrame::GetWidth();
    CRect rect;
    if (w == 0.0f && self->GetRect(&rect)) {
        w = rect.maxx - rect.minx;
    }
    lua_pushnumber(L, DDCToPixels(w));
    return 1;
}

int WidgetScriptGetHeight(lua_State* L, CLayoutFrame* self) {
    float h = self->CLayoutFrame::GetHeight();
    CRect rect;
    // As with the width, the rectangle is asked for only when the height is 0; a height that was
    // set is returned without it.
    if (h == 0.0f && self->GetRect(&rect)) {
        h = rect.maxy - rect.miny;
    }
    lua_pushnumber(L, DDCToPixels(h));
    return 1;
}

// The caller supplies the usage text, so the error can name its own method while the check and the
// conversion stay here.
int WidgetScriptSetWidth(lua_State* L, CLayoutFrame* self, const char* usage) {
    FrameScript_NeedNumbers(L, 2, 1, usage);
    self->SetWidth(PixelsToDDC(float(lua_tonumber(L, 2))));
    return 0;
}

int WidgetScriptSetHeight(lua_State* L, CLayoutFrame* self, const char* usage) {
    FrameScript_NeedNumbers(L, 2, 1, usage);
    self->SetHeight(PixelsToDDC(float(lua_tonumber(L, 2))));
    return 0;
}

void CSimpleFrame::RegisterScriptMethods() {
    FrameScript_Object::FillScriptMethodTable(kFrameMethods, int(sizeof kFrameMethods / sizeof kFrameMethods[0]),
                                              s_scriptMethods);
}

// Works on the same s_scriptMethods that registration fills.
void CSimpleFrame::UnregisterScriptMethods() { FrameScript_Object::EmptyScriptMethodTable(s_scriptMethods); }
