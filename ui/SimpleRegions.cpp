/*
 * Connects the texture, font string and backdrop code to the frame loader and CSimpleFrame through
 * registered callbacks. Initialisation installs them, and shutdown puts null in place of the
 * readers and the highlight factory. The script method tables are filled and emptied by a separate
 * pair of calls.
 */
#include "ui/SimpleRegions.h"

#include "ui/CSimpleFrame.h"
#include "ui/FrameXML.h"

namespace {

void GenerateBackdrop(CBackdropGenerator* backdrop, const CRect& rect) { backdrop->Generate(&rect); }

// Null is accepted here, since delete ignores it; GenerateBackdrop needs a real object.
void DestroyBackdrop(CBackdropGenerator* backdrop) { delete backdrop; }

}  // namespace

void SimpleRegionsInitialize() {
    FrameXML_RegisterRegionLoader("Texture", LoadXML_Texture);
    FrameXML_RegisterRegionLoader("FontString", LoadXML_String);
    FrameXML_RegisterBackdropLoader(LoadXML_Backdrop);
    CSimpleFrame::s_highlightFactory = CreateHighlightTexture;
    // Filled by position: generate first, destroy second.
    CSimpleFrame::s_backdropOps = {GenerateBackdrop, DestroyBackdrop};
}

/// Documents read from now on get no regions; frames that still stand keep
/// the operations that regenerate and destroy their backdrops.
void SimpleRegionsShutdown() {
    FrameXML_RegisterRegionLoader("Texture", nullptr);
    FrameXML_RegisterRegionLoader("FontString", nullptr);
    FrameXML_RegisterBackdropLoader(nullptr);
    CSimpleFrame::s_highlightFactory = nullptr;
}

void RegisterSimpleRegionScriptMethods() {
    CSimpleTexture::RegisterScriptMethods();
    CSimpleFontString::RegisterScriptMethods();
}

void UnregisterSimpleRegionScriptMethods() {
    CSimpleTexture::UnregisterScriptMethods();
    CSimpleFontString::UnregisterScriptMethods();
}
