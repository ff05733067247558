#ifndef UI_WIDGETS_WIDGETSCRIPT_H
#define UI_WIDGETS_WIDGETSCRIPT_H

// Script-method helpers that every widget kind shares: the object a method
// is called on, anchoring by name and sizes in interface units.
//
// Where a frame kind's script methods live, here and in the layers above.
// The interface's own kinds keep theirs in this folder, whether the class is
// in ui/ or here: FrameMethods.cpp for every frame, RegionMethods.cpp for
// textures and font strings, and KindMethods.cpp for each widget kind (a
// kind's close relative may share its file, as the check button shares
// ButtonMethods.cpp and the status bar SliderMethods.cpp). A kind of a layer
// above (gameui/, worldframe/) keeps them in KindMethods.cpp beside its
// class file; a kind with many methods splits them by concern,
// KindConcernMethods.cpp, each file giving its rows to the one table.
// Either way the methods file holds the methods, their rows and the kind's
// RegisterScriptMethods and UnregisterScriptMethods; the class file keeps
// the class and its LookupScriptMethod.
//
// A method finds its object with This<Kind>(L) and checks its arguments
// with the host's helpers: FrameScript_Need* where the usage text is the
// whole error, FrameScript_Check* (and FrameScript_UsageError) where it
// follows the calling script's position. It answers a yes or no with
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
