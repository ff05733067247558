// Script methods of the slider and the status bar.

#include <lua.hpp>

#include "ui/FrameScript.h"
#include "ui/widgets/CSimpleSlider.h"
#include "ui/widgets/WidgetScript.h"

namespace {

// Gives scripts the range, value and step of a slider, and the range, value and colour of a status
// bar. The templates work on either class because both offer the same range and value calls.
// Setters check their numbers first, then hand them to the frame as floats.
template <class T>
int SetMinMax(lua_State* L) {
    static const char kUsage[] = "Usage: SetMinMaxValues(min, max)";
    T* frame = This<T>(L);
    FrameScript_NeedNumbers(L, 2, 2, kUsage);
    if (!frame->SetMinMaxValues(float(lua_tonumber(L, 2)), float(lua_tonumber(L, 3)))) {
        FrameScript_DisplayError(L, "%s", kUsage);
    }
    return 0;
}

// Pushes the minimum first, so it is the first of the two script results.
template <class T>
int GetMinMax(lua_State* L) {
    T* frame = This<T>(L);
    lua_pushnumber(L, frame->GetMin());
    lua_pushnumber(L, frame->GetMax());
    return 2;
}

// Raises an error only for a missing number; unlike SetMinMax it looks at no answer from the
// frame.
template <class T>
int SetValueOf(lua_State* L) {
    T* frame = This<T>(L);
    FrameScript_NeedNumbers(L, 2, 1, "Usage: SetValue(value)");
    frame->SetValue(float(lua_tonumber(L, 2)));
    return 0;
}

template <class T>
int GetValueOf(lua_State* L) {
    lua_pushnumber(L, This<T>(L)->GetValue());
    return 1;
}

int Slider_SetValueStep(lua_State* L) {
    static const char kUsage[] = "Usage: SetValueStep(value)";
    auto* slider = This<CSimpleSlider>(L);
    FrameScript_NeedNumbers(L, 2, 1, kUsage);
    // A step that the slider refuses raises the same usage text as a missing one.
    if (!slider->SetValueStep(float(lua_tonumber(L, 2)))) {
        FrameScript_DisplayError(L, "%s", kUsage);
    }
    return 0;
}

int Slider_GetValueStep(lua_State* L) {
    lua_pushnumber(L, This<CSimpleSlider>(L)->GetValueStep());
    return 1;
}

// Relies on WidgetScriptColor for the colour from index 2 on, with no usage check here.
int StatusBar_SetStatusBarColor(lua_State* L) {
    This<CSimpleStatusBar>(L)->SetStatusBarColor(WidgetScriptColor(L, 2));
    return 0;
}

const FrameScript_Method kSliderMethods[] = {
    {"SetMinMaxValues", SetMinMax<CSimpleSlider>}, {"GetMinMaxValues", GetMinMax<CSimpleSlider>},
    {"SetValue", SetValueOf<CSimpleSlider>},       {"GetValue", GetValueOf<CSimpleSlider>},
    {"SetValueStep", Slider_SetValueStep},         {"GetValueStep", Slider_GetValueStep},
};

// Has no step rows: only the slider offers a value step.
const FrameScript_Method kStatusBarMethods[] = {
    {"SetMinMaxValues", SetMinMax<CSimpleStatusBar>},   {"GetMinMaxValues", GetMinMax<CSimpleStatusBar>},
    {"SetValue", SetValueOf<CSimpleStatusBar>},         {"GetValue", GetValueOf<CSimpleStatusBar>},
    {"SetStatusBarColor", StatusBar_SetStatusBarColor},
};

}  // namespace

// The two classes register apart, each from its own array and with that array's row count.
void CSimpleSlider::RegisterScriptMethods() {
    FrameScript_Object::FillScriptMethodTable(kSliderMethods, int(sizeof kSliderMethods / sizeof kSliderMethods[0]),
                                              s_scriptMethods);
}

void CSimpleSlider::UnregisterScriptMethods() { FrameScript_Object::EmptyScriptMethodTable(s_scriptMethods); }

void CSimpleStatusBar::RegisterScriptMethods() {
    FrameScript_Object::FillScriptMethodTable(
        kStatusBarMethods, int(sizeof kStatusBarMethods / sizeof kStatusBarMethods[0]), s_scriptMethods);
}

void CSimpleStatusBar::UnregisterScriptMethods() { FrameScript_Object::EmptyScriptMethodTable(s_scriptMethods); }
