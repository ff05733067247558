#ifndef UI_WIDGETS_WIDGETSCRIPT_H
#define UI_WIDGETS_WIDGETSCRIPT_H

// Script-method helpers that frames and regions share: anchoring by name,
// sizes in interface units, and the method rows of the plain frame, the
// texture and the font string.

#include "ui/CLayoutFrame.h"
#include "ui/FrameScriptHost.h"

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
