#ifndef UI_SIMPLEREGISTRY_H
#define UI_SIMPLEREGISTRY_H

// The named-object registry: per context (every caller uses 0), three
// case-sensitive name spaces, for frames, textures and font strings. The
// registry points at the objects and owns none of them.

#include <cstdint>

class CSimpleFrame;
class CSimpleRegion;

//                      interface
int SimpleFrameRegistryAddEntry(const char* name, CSimpleFrame* frame, uint32_t context);
CSimpleFrame* SimpleFrameRegistryGetEntry(const char* name, uint32_t context);
void SimpleFrameRegistryRemoveEntry(const char* name, uint32_t context);
// Textures and font strings are kept by their region base.
int SimpleTextureRegistryAddEntry(const char* name, CSimpleRegion* texture, uint32_t context);
CSimpleRegion* SimpleTextureRegistryGetEntry(const char* name, uint32_t context);
void SimpleTextureRegistryRemoveEntry(const char* name, uint32_t context);
int SimpleFontStringRegistryAddEntry(const char* name, CSimpleRegion* string, uint32_t context);
CSimpleRegion* SimpleFontStringRegistryGetEntry(const char* name, uint32_t context);
void SimpleFontStringRegistryRemoveEntry(const char* name, uint32_t context);
// Destroys every context with its three tables.
void SimpleFrameRegistryClear();

#endif
