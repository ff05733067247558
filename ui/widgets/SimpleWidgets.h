#ifndef UI_WIDGETS_SIMPLEWIDGETS_H
#define UI_WIDGETS_SIMPLEWIDGETS_H

// The widget frame kinds built on the frame: buttons, check buttons, edit
// boxes, message frames, model frames, scroll frames, scrolling message
// frames, sliders, SimpleHTML frames, status bars, colour selects and movie
// frames, with their XML readers and script methods.
//
// Their script methods follow the rule of WidgetScript.h (FrameMethods.cpp
// and RegionMethods.cpp for the frame and the two region kinds).

#include "ui/widgets/CSimpleButton.h"
#include "ui/widgets/CSimpleColorSelect.h"
#include "ui/widgets/CSimpleEditBox.h"
#include "ui/widgets/CSimpleHTML.h"
#include "ui/widgets/CSimpleMessageFrame.h"
#include "ui/widgets/CSimpleMessageScrollFrame.h"
#include "ui/widgets/CSimpleModel.h"
#include "ui/widgets/CSimpleMovieFrame.h"
#include "ui/widgets/CSimpleScrollFrame.h"
#include "ui/widgets/CSimpleSlider.h"

//                      interface
// Registers the widget kinds with the frame loader, in their order around
// the plain frame: the kinds before "Frame", then those after it.
void SimpleWidgetsRegisterFactoriesBeforeFrame();
void SimpleWidgetsRegisterFactoriesAfterFrame();
// The widgets' method tables, filled and emptied with the frame's.
void RegisterSimpleWidgetScriptMethods();
void UnregisterSimpleWidgetScriptMethods();

#endif
