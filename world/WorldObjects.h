#ifndef WORLD_WORLDOBJECTS_H
#define WORLD_WORLDOBJECTS_H

// The world's registry of objects placed for game objects: map-object
// placements (transports, buildings a game object shows) and doodads made
// from a file name, doodads of the game's own models, and map entities;
// creation, moving, loading state, collision switch, extents, the
// convex-volume test and release. A world object is the address of its
// map record.

#include <cstdint>

#include "math/Math.h"

class CMapBaseObj;
class CMapDoodadDef;
class CMapEntity;
struct HMODEL__;

class CWorldObjects {
public:
    //                  interface
    // A map-object placement for a name containing ".wmo", a doodad for
    // any other; placed on the sub-chunk grid at once when placeNow is set.
    // The registry holds it until ObjectDelete.
    static CMapBaseObj* ObjectCreate(const char* fileName, const NVeltrax::C3Vector& position, float facing,
                                     const char** names, uint32_t nameCount, int wait, int placeNow, uint64_t guid);
    static void ObjectUpdate(CMapBaseObj* object, NVeltrax::C3Vector& position, float facing, int snap);
    // A map-object placement: its map object and every group loaded;
    // anything else: no model, or its model loaded.
    static int ObjectIsLoaded(CMapBaseObj* object);
    static void ObjectEnableCollision(CMapBaseObj* object, int enable);
    static void ObjectGetExtents(CMapBaseObj* object, NVeltrax::CAaBox& box);
    static bool ObjectTestConvexVolume(CMapBaseObj* object, const NVeltrax::C3Vector& point);
    static HMODEL__* GetModel(CMapBaseObj* object);
    static void ObjectDelete(CMapBaseObj* object);
    // A game object's own model as a map entity, far away until its first
    // update (the entity holds its own reference on the model).
    static CMapEntity* AddObject(uint64_t guid, uint32_t param, HMODEL__* model, uint32_t flags);
    // A doodad for the game's model (its own reference; null for none) at a
    // world matrix. Flags: 0x1 collides with game objects, 0x2 not drawn as
    // a scene object, 0x4 animates while not drawn. The file name is not
    // used. Map unloads leave it: the game removes it with RemoveObject.
    static CMapDoodadDef* AddDoodad(const char* fileName, HMODEL__* model, const NVeltrax::C44Matrix& matrix,
                                    uint32_t flags);
    // Moves an entity by a world matrix (and a local box); relinked to the
    // ground when it moved 0.001 squared yards or more.
    static void UpdateObject(CMapBaseObj* object, const NVeltrax::C44Matrix& matrix, const NVeltrax::CAaBox& localBox);
    // Removes an entity or a doodad the game added.
    static void RemoveObject(CMapBaseObj* object);
    // Moves x and y so that the object's turned bounds end on the 25/6-yard grid.
    static void SnapBaseObjToSubChunk(CMapBaseObj* object, NVeltrax::C3Vector& position, float facing);
};

#endif
