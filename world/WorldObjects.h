#ifndef WORLD_WORLDOBJECTS_H
#define WORLD_WORLDOBJECTS_H

// The world's registry of map objects placed for game objects (transports,
// buildings a game object shows): creation from a file name, moving,
// loading state, collision switch, extents, the convex-volume test and
// deletion. A world object is the address of its placement record.

#include <cstdint>

#include "math/Math.h"

class CMapBaseObj;
class CMapEntity;
struct HMODEL__;

class CWorldObjects {
public:
    //                  interface
    // A placement for a ".wmo" file name (null for other files: their
    // doodads come with the model library).
    static CMapBaseObj* ObjectCreate(const char* fileName, const NVeltrax::C3Vector& position,
                                     float facing, const char** names, uint32_t nameCount, int wait,
                                     int placeNow, uint64_t guid);
    static void         ObjectUpdate(CMapBaseObj* object, NVeltrax::C3Vector& position, float facing,
                                     int snap);
    static int          ObjectIsLoaded(CMapBaseObj* object);
    static void         ObjectEnableCollision(CMapBaseObj* object, int enable);
    static void         ObjectGetExtents(CMapBaseObj* object, NVeltrax::CAaBox& box);
    static bool         ObjectTestConvexVolume(CMapBaseObj* object, const NVeltrax::C3Vector& point);
    static void         ObjectDelete(CMapBaseObj* object);
    // A game object's own model as a map entity, far away until its first
    // update.
    static CMapEntity*  AddObject(uint64_t guid, uint32_t param, HMODEL__* model, uint32_t flags);
    // Moves an entity by a world matrix (and a local box); relinked to the
    // ground when it moved 0.001 squared yards or more.
    static void         UpdateObject(CMapBaseObj* object, const NVeltrax::C44Matrix& matrix,
                                     const NVeltrax::CAaBox& localBox);
    static void         RemoveObject(CMapBaseObj* object);
    // Moves x and y so that the object's turned bounds end on the 25/6-yard grid.
    static void         SnapBaseObjToSubChunk(CMapBaseObj* object, NVeltrax::C3Vector& position, float facing);
};

#endif
