#ifndef UI_FRAMEXML_H
#define UI_FRAMEXML_H

// The frame XML loader: tables of contents list frame documents; a document's
// top-level elements include other documents, run scripts, declare templates
// and create frames through the factory table of frame kinds. Region elements
// (Texture, FontString) and Backdrop are read by loaders that their modules
// register here. Everything the loader has to say goes to the caller's sink.

#include <cstdint>

#include "base/Quarn.h"
#include "ui/XMLTree.h"

class CSimpleFrame;
class CSimpleRegion;
class CBackdropGenerator;

using FRAMEFACTORY = CSimpleFrame* (*)(CSimpleFrame* parent);
// Reads one region element of a Layer into a new region of the frame; the
// loader then puts it into the layer (SetFrame with its own shown state).
using REGIONLOADER = CSimpleRegion* (*)(const XMLNode* node, CSimpleFrame* frame, CStatus* status);
// Reads a Backdrop element into a new generator attached to the frame.
using BACKDROPLOADER = CBackdropGenerator* (*)(const XMLNode* node, CSimpleFrame* frame, CStatus* status);

// The loader's default sink: the three-argument Add writes the message to the
// debug output; the ordinary Add only collects.
class CFrameXMLStatus : public CStatus {
public:
    virtual void Add(int severity, const char* format, ...) __attribute__((format(printf, 3, 4)));
    using CStatus::Add;
};

//                      interface
int FrameXML_RegisterFactory(const char* name, FRAMEFACTORY factory);
int FrameXML_RegisterDefault();
void FrameXML_ClearFactories();
// Region kinds ("Texture", "FontString") and the backdrop; null removes.
void FrameXML_RegisterRegionLoader(const char* name, REGIONLOADER loader);
REGIONLOADER FrameXML_FindRegionLoader(const char* name);
void FrameXML_RegisterBackdropLoader(BACKDROPLOADER loader);
BACKDROPLOADER FrameXML_GetBackdropLoader();
CSimpleFrame* FrameXML_CreateFrame(const XMLNode* node, CSimpleFrame* parent, CStatus* status);
int FrameXML_CreateFrames(const char* tocPath, CStatus* status);
int FrameXML_ProcessFile(const char* path, CStatus* status);
// Processes a document already read, as FrameXML_ProcessFile does the file
// at `path` (which names the document and its folder).
int FrameXML_ProcessBuffer(const char* path, const char* text, uint32_t size, CStatus* status);
// A file name a document may give: no "..", no leading separator or drive,
// no control character.
bool FrameXML_SafeFileName(const char* name);
void FrameXML_StoreHashNode(const XMLNode* node, const char* name, CStatus* status);
const XMLNode* FrameXML_FindHashNode(const char* name);
void FrameXML_FreeHashNodes();
int FrameXML_GetDebugLevel();
void FrameXML_SetDebugLevel(int level);
void FrameXML_RegisterLoadProgressCallback(void (*callback)(float, void*), void* param);
CFrameXMLStatus* FrameXML_GetDefaultStatus();

// Applies the template named by the element's inherits attribute through
// `apply` (a layout reader), refusing a template already being applied to
// the same object. Reports a missing template to the sink.
void FrameXML_ApplyInherits(const XMLNode* node, CStatus* status,
                            void (*apply)(void* object, const XMLNode* node, CStatus* status), void* object);

#endif
