#ifndef UI_SIMPLEREGIONS_H
#define UI_SIMPLEREGIONS_H

// What the interface draws and how it grows: regions (textures and font
// strings) with their XML readers, backdrops, text blocks and the font
// cache, grammar rules of localised texts, add-ons and the frame layout
// file.

#include "ui/LanguageRules.h"
#include "ui/TextBlock.h"
#include "ui/CSimpleTexture.h"
#include "ui/CSimpleFontString.h"
#include "ui/CBackdropGenerator.h"
#include "ui/AddOns.h"
#include "ui/FrameLayout.h"

//                      interface
// Installs the region and backdrop readers in the frame loader and the
// frame's highlight and backdrop hooks (before any document is loaded);
// the second removes the readers and the highlight factory.
void SimpleRegionsInitialize();
void SimpleRegionsShutdown();
// The method tables of textures and font strings, filled after every set-up
// of the script state and emptied before a flush.
void RegisterSimpleRegionScriptMethods();
void UnregisterSimpleRegionScriptMethods();

#endif
