// The map-object code's links to the texture layer, the map's reports and
// the day and night factor.

#include <cstdarg>
#include <cstdio>

#include "map/AaBspDigest.h"
#include "map/CMapObj.h"
#include "map/Map.h"
#include "map/MapInternal.h"
#include "map/MapObjHooks.h"

namespace {

MAPOBJTEXTUREFUNCS s_textureFuncs;
float s_nightFactor = 0.0f;

}  // namespace

void MapObjSetTextureFuncs(const MAPOBJTEXTUREFUNCS* funcs) { s_textureFuncs = funcs ? *funcs : MAPOBJTEXTUREFUNCS(); }

/// The material texture of a name from a map-object file; null for a name
/// the map refuses (absolute, with "..", or too long) or without a loader.
HTEXTURE__* MapObjLoadTexture(const char* fileName) {
    if (!s_textureFuncs.load) {
        return nullptr;
    }
    char name[260];
    uint32_t len = 0;
    while (fileName[len] && len < 1024) {
        ++len;
    }
    if (!MapNormaliseName("map object", fileName, len + 1, name, sizeof(name))) {
        return nullptr;
    }
    return s_textureFuncs.load(name);
}

void MapObjCloseTexture(HTEXTURE__* texture) {
    if (texture && s_textureFuncs.close) {
        s_textureFuncs.close(texture);
    }
}

void MapObjReport(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    CMap::ReportDataError("map object", "%s", text);
}

uint32_t MapObjNightGlow() {
    float f = s_nightFactor < 0.0f ? 0.0f : (s_nightFactor > 1.0f ? 1.0f : s_nightFactor);
    return uint32_t(255.0f * f);
}

void MapObjSetNightFactor(float factor) { s_nightFactor = factor; }

/// The group's BSP data is going away: its leaves' digests go with it.
void MapObjBspDataChanged(const CMapObjGroup* group) {
    if (g_BspDigestCache && group) {
        g_BspDigestCache->Remove(*group);
    }
}
