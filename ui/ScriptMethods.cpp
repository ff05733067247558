// The method tables of the engine's classes (the frame's own methods are
// the widget layer's).

#include "ui/CSimpleFrame.h"
#include "ui/FrameScript.h"
#include "ui/widgets/SimpleWidgets.h"

/// Fills the engine's method tables (after every set-up of the state).
void RegisterSimpleFrameScriptMethods() {
    RegisterSimpleRegionScriptMethods();
    CSimpleFrame::RegisterScriptMethods();
    RegisterSimpleWidgetScriptMethods();
}

/// Empties them (before the state is flushed).
void UnregisterSimpleFrameScriptMethods() {
    UnregisterSimpleRegionScriptMethods();
    CSimpleFrame::UnregisterScriptMethods();
    UnregisterSimpleWidgetScriptMethods();
}
