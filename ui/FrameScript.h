#ifndef UI_FRAMESCRIPT_H
#define UI_FRAMESCRIPT_H

// The interface engine: the script host with its memory pool, script objects,
// events and localised text; screen coordinates and layout frames; frames and
// the UI root with its strata, input dispatch and render batches; the
// named-object registry; the XML tree, its value readers and the frame XML
// loader; regions, backdrops, text blocks, add-ons and the frame layout
// file. Code outside ui/ includes this header only.

#include "ui/FrameScriptHost.h"
#include "ui/UITypes.h"
#include "ui/Coordinate.h"
#include "ui/CLayoutFrame.h"
#include "ui/CRenderBatch.h"
#include "ui/CSimpleRegion.h"
#include "ui/CSimpleFrame.h"
#include "ui/CSimpleTop.h"
#include "ui/SimpleRegistry.h"
#include "ui/XMLTree.h"
#include "ui/FrameXML.h"
#include "ui/SimpleRegions.h"
#include "ui/widgets/SimpleWidgets.h"

//                      interface: the engine's start and stop in the client
// Method tables of the engine's classes, filled after every set-up of the
// script state and emptied before a flush.
void RegisterSimpleFrameScriptMethods();
void UnregisterSimpleFrameScriptMethods();

#endif
