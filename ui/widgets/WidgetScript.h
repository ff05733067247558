#ifndef UI_WIDGETS_WIDGETSCRIPT_H
#define UI_WIDGETS_WIDGETSCRIPT_H

// Script-method helpers that every widget kind shares: the object a method
// is called on, anchoring by name and sizes in interface units.
//
// Where a frame kind's script methods live, here and in the layers above:
// its methods, their method table and its RegisterScriptMethods and
// UnregisterScriptMethods are in KindMethods.cpp beside its class file
// (a kind with many methods splits them by concern, KindConcernMethods.cpp,
// each file giving its rows to the one table); the class file keeps the
// class and its LookupScriptMethod. A method finds its object with
// This<Kind>(L), checks its arguments with FrameScript_Need* where their
// usage error is the whole message, and answers a yes or no with
// FrameScript_PushFlag.

#include "ui/CLayoutFrame.h"
#include "ui/FrameScriptHost.h"

// The object of a script method: its first argument, checked to be a live
// object of kind T; anything else raises the script error.
template <class T>
T* This(lua_State* L) {
    return FrameScript_GetObjectThis<T>(L);
}

// SetPoint(point, frame [, relativePoint [, offsetX, offsetY]]) on `self`;
// `anchorSelf` names the object for the anchored-to-itself check (none skips
// it).
int WidgetScriptSetPoint(lua_State* L, CLayoutFrame* self, const CLayoutFrame* anchorSelf);
// The set width or height, or when 0 the rectangle's, in interface units.
int WidgetScriptGetWidth(lua_State* L, CLayoutFrame* self);
int WidgetScriptGetHeight(lua_State* L, CLayoutFrame* self);
// Sets the width or height from argument 2, or raises the usage text.
int WidgetScriptSetWidth(lua_State* L, CLayoutFrame* self, const char* usage);
int WidgetScriptSetHeight(lua_State* L, CLayoutFrame* self, const char* usage);

#endif
