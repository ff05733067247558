#ifndef MAP_MAPBASE_H
#define MAP_MAPBASE_H

// The map's object model: every record the streamed map keeps in lists
// (tiles, chunks, placements, groups, doodads, entities, lights) is a
// CMapBaseObj, and each membership of one object in a list of another is a
// CMapBaseObjLink from the link pool. A link counts in its owner's refCount;
// an object is freed only once its parentLinkList is empty.

#include <cstdint>

#include "base/Quarn.h"
#include "math/Math.h"

using NVeltrax::C3Vector;
using NVeltrax::C4Quaternion;
using NVeltrax::CAaBox;
using NVeltrax::CAaSphere;

// Link policy of a TQList whose link is the member M of its nodes (map
// records are not standard layout, so their lists name the member).
template <class T, TQLink<T> T::*M>
struct TMapLink {
    static constexpr bool kExplicit = false;
    static TQLink<T>* Link(T* node, int32_t) { return &(node->*M); }
};

class CMapBaseObj;

class CMapBaseObjLink {
public:
    uint32_t heapIndex = 0;
    CMapBaseObj* owner = nullptr;       // the object the link stands for
    CMapBaseObj* parent = nullptr;      // the object whose list holds it, or null
    TQLink<CMapBaseObjLink> childLink;  // place in the parent's (or the map's) list
    TQLink<CMapBaseObjLink> ownerLink;  // place in the owner's parentLinkList
};

// A parent's list of links (a tile's chunks, a chunk's doodads ...).
using MAPCHILDLIST = TQList<CMapBaseObjLink, TMapLink<CMapBaseObjLink, &CMapBaseObjLink::childLink>>;
// An owner's list of the links that stand for it.
using MAPOWNERLIST = TQList<CMapBaseObjLink, TMapLink<CMapBaseObjLink, &CMapBaseObjLink::ownerLink>>;

class CMapBaseObj {
public:
    enum : uint32_t {
        Type_BaseObj = 0x1,
        Type_Chunk = 0x4,
        Type_MapObjDef = 0x8,
        Type_MapObjDefGroup = 0x10,
        Type_Entity = 0x20,
        Type_DoodadDef = 0x40,
        Type_Light = 0x80,
        Type_WorldDoodad = 0x8000,
    };
    enum : uint16_t {
        Flag_LightsChanged = 0x1,
        Flag_Hidden = 0x4,
        Flag_InteriorLit = 0x8,
        Flag_SunLit = 0x10,
        Flag_LightEnabled = 0x80,
        Flag_Complete = 0x200,
        Flag_NoCollision = 0x800,
    };

    //                  interface
    CMapBaseObj() = default;
    virtual ~CMapBaseObj();
    virtual void SelectLights(int far);
    uint32_t GetType() const { return type; }

    CMapBaseObj(const CMapBaseObj&) = delete;
    CMapBaseObj& operator=(const CMapBaseObj&) = delete;

    uint32_t heapIndex = 0;
    uint32_t type = Type_BaseObj;
    uint16_t flags = 0;
    int16_t refCount = 0;
    MAPOWNERLIST parentLinkList;
    C3Vector position;
    float scale = 0.0f;
    C4Quaternion rotation{0.0f, 0.0f, 0.0f, 1.0f};
    CAaBox aaBox;
    CAaSphere sphere;
    float camDistance = 0.0f;
};

#endif
