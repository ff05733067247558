// Registration of the widget kinds and their method tables.

#include "ui/widgets/SimpleWidgets.h"

#include "ui/FrameXML.h"

// Connects the widget kinds to the rest of the interface in two ways: factories keyed by XML
// element name, and method tables for scripts. The factories are split in two functions so that
// the caller can register the plain frame between them. Twelve kinds are listed, three here and
// nine in the next function, and the same twelve appear in the method registration and its
// counterpart.
void SimpleWidgetsRegisterFactoriesBeforeFrame() {
    FrameXML_RegisterFactory("Button", Create_SimpleButton);
    FrameXML_RegisterFactory("CheckButton", Create_SimpleCheckButton);
    FrameXML_RegisterFactory("EditBox", Create_SimpleEditBox);
}

// The element name can differ from the class name: "ScrollingMessageFrame" belongs with
// CSimpleMessageScrollFrame.
void SimpleWidgetsRegisterFactoriesAfterFrame() {
    FrameXML_RegisterFactory("MessageFrame", Create_SimpleMessageFrame);
    FrameXML_RegisterFactory("Model", Create_SimpleModel);
    FrameXML_RegisterFactory("ScrollFrame", Create_SimpleScrollFrame);
    FrameXML_RegisterFactory("ScrollingMessageFrame", Create_SimpleScrollingMessageFrame);
    FrameXML_RegisterFactory("Slider", Create_SimpleSlider);
    FrameXML_RegisterFactory("SimpleHTML", Create_SimpleHTML);
    FrameXML_RegisterFactory("StatusBar", Create_SimpleStatusBar);
    FrameXML_RegisterFactory("ColorSelect", Create_SimpleColorSelect);
    FrameXML_RegisterFactory("MovieFrame", Create_SimpleMovieFrame);
}

// A new kind needs a line here as well as a factory, otherwise its method table is not filled by
// this call.
void RegisterSimpleWidgetScriptMethods() {
    CSimpleButton::RegisterScriptMethods();
    CSimpleCheckbox::RegisterScriptMethods();
    CSimpleEditBox::RegisterScriptMethods();
    CSimpleHTML::RegisterScriptMethods();
    CSimpleMessageFrame::RegisterScriptMethods();
    CSimpleMessageScrollFrame::RegisterScriptMethods();
    CSimpleModel::RegisterScriptMethods();
    CSimpleScrollFrame::RegisterScriptMethods();
    CSimpleSlider::RegisterScriptMethods();
    CSimpleStatusBar::RegisterScriptMethods();
    CSimpleColorSelect::RegisterScriptMethods();
    CSimpleMovieFrame::RegisterScriptMethods();
}

// Mirrors the list above; a kind added there must be added here for its table to be emptied.
void UnregisterSimpleWidgetScriptMethods() {
    CSimpleButton::UnregisterScriptMethods();
    CSimpleCheckbox::UnregisterScriptMethods();
    CSimpleEditBox::UnregisterScriptMethods();
    CSimpleHTML::UnregisterScriptMethods();
    CSimpleMessageFrame::UnregisterScriptMethods();
    CSimpleMessageScrollFrame::UnregisterScriptMethods();
    CSimpleModel::UnregisterScriptMethods();
    CSimpleScrollFrame::UnregisterScriptMethods();
    CSimpleSlider::UnregisterScriptMethods();
    CSimpleStatusBar::UnregisterScriptMethods();
    CSimpleColorSelect::UnregisterScriptMethods();
    CSimpleMovieFrame::UnregisterScriptMethods();
}
