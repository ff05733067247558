#ifndef WORLD_WORLDMAPOBJ_H
#define WORLD_WORLDMAPOBJ_H

// The scene's side of map objects: which placement and group hold the
// camera, the interior portal walk of that placement and the exterior walks
// of the others added this frame, the frusta kept per visible group, and
// the drawing of those groups once per kept frustum.

#include <cstdint>

#include "base/containers/Array.h"
#include "map/CMapObj.h"
#include "math/Math.h"

class CMapObj;
class CMapObjDef;
class CMapObjGroup;

class CWorldMapObjs {
public:
    //                  interface
    static void AddMapObjDef(CMapObjDef* def);  // the map's scene entry
    // The map frees the placement: nothing of this frame's scene keeps it.
    static void ForgetMapObjDef(CMapObjDef* def);
    static void LocateViewer(const NVeltrax::C3Vector& camPos);
    // One frame's culling as the scene runs it: BeginCull, the interior
    // walk when the camera is inside, the exterior walks bucket by bucket
    // from inside the sort table's culling (behind the horizon line of the
    // nearer terrain), EndCull. Cull does all of it against the top frustum.
    static void Cull();
    static void BeginCull();
    static void CullInterior();
    static void CullMapObjDefs(uint32_t bucket, const NVeltrax::CRect& view);
    static void EndCull();
    static void Render(const NVeltrax::C3Vector& camPos);
    static void EndFrame();
    // Gives every frustum the visible groups keep back to the scene's pool.
    static void ReleaseFrusta();
    // The map-object fog around the camera (after LocateViewer); 0 when the
    // camera is not in a fogged group of a building with two or more fogs.
    static int QueryCameraFog(const NVeltrax::C3Vector& camPos, SMOFog::Fogs& fogs, float& blend);
    // The exterior views (fractions of the view, at most 16) and the sky
    // request of the last Cull's interior walk; none without one.
    static uint32_t ExtViewCount();
    static NVeltrax::CRect ExtView(uint32_t i);
    static bool InteriorSky();
    // Visible groups of the last Cull: count, and group g's placement,
    // index and number of frusta.
    static uint32_t VisibleCount();
    static void Visible(uint32_t i, CMapObjDef** def, uint32_t* group, uint32_t* frusta);

    static CMapObjDef* camMapObjDef;
    static CMapObj* camMapObj;
    static CMapObjGroup* camMapObjGroup;
    static CMapObjDef* viewerMapObjDef;
    static TQGrowableArray<uint32_t> viewerMapObjGroups;
    static bool enabled;  // the world's map-object switch
};

#endif
