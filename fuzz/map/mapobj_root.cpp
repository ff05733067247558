// Fuzz target of the map-object root file reader: any bytes are parsed; a
// file that is accepted is then walked the way the client uses a root
// (doodad sets, bounds, the convex volume, group creation by the cache).

#include <cstddef>
#include <cstdint>
#include <string>

#include "map/CMapObj.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) {
        return 0;
    }
    CMapObj obj;
    std::string error;
    if (MapObjParseRoot(obj, data, uint32_t(size), error)) {
        obj.loaded = true;
        for (uint32_t i = 0; i < obj.doodadDefs.size() + 2; ++i) {
            (void)obj.GetDoodadSet(i);
        }
        for (const SMODoodadDef& d : obj.doodadDefs) {
            (void)obj.doodadNames.at(d.nameOffset);
        }
        for (const SMOPortalRef& ref : obj.portalRefs) {
            const SMOPortal& p = obj.portals.at(ref.portalIndex);
            for (uint32_t v = 0; v < p.count; ++v) {
                (void)obj.portalVertices.at(p.startVertex + v);
            }
        }
        NVeltrax::CAaSphere sphere;
        obj.GetBounds(sphere);
        (void)obj.TestConvexVolume(NVeltrax::C3Vector(1.0f, 2.0f, 3.0f));
        obj.loaded = false;
    }
    return 0;
}
