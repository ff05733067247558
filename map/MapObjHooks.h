#ifndef MAP_MAPOBJHOOKS_H
#define MAP_MAPOBJHOOKS_H

// What the map-object code needs from around it, in one place: reports on
// bad files, texture loading for materials, the night factor of the day and
// night light, and the notice that a group's BSP data went away (so that
// cached leaf digests of it are dropped). Map objects' own files only.

#include <cstdint>

struct HTEXTURE__;
class CMapObjGroup;

// Texture functions of map-object materials; null entries load nothing
// (tests, tools). The map installs the texture layer's at its start.
struct MAPOBJTEXTUREFUNCS {
    HTEXTURE__* (*load)(const char* fileName) = nullptr;
    void (*close)(HTEXTURE__* texture) = nullptr;
};

//                      interface
void MapObjSetTextureFuncs(const MAPOBJTEXTUREFUNCS* funcs);
HTEXTURE__* MapObjLoadTexture(const char* fileName);
void MapObjCloseTexture(HTEXTURE__* texture);
// A report on a map object's file, to the map's data-error log.
void MapObjReport(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The night glow scale of emissive materials: 255 x the night factor.
uint32_t MapObjNightGlow();
void MapObjSetNightFactor(float factor);
void MapObjBspDataChanged(const CMapObjGroup* group);

#endif
