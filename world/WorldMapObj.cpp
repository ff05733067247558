// Viewer location and map-object culling for the scene (see the header).

#include <algorithm>
#include <vector>

#include "map/MapDefs.h"
#include "map/MapObjDef.h"
#include "map/MapObjRender.h"
#include "map/MapQuery.h"
#include "map/MapScene.h"
#include "world/WorldMapObj.h"
#include "world/WorldScene.h"

using namespace NVeltrax;

CMapObjDef* CWorldMapObjs::camMapObjDef = nullptr;
CMapObj* CWorldMapObjs::camMapObj = nullptr;
CMapObjGroup* CWorldMapObjs::camMapObjGroup = nullptr;
CMapObjDef* CWorldMapObjs::viewerMapObjDef = nullptr;
TQGrowableArray<uint32_t> CWorldMapObjs::viewerMapObjGroups;
bool CWorldMapObjs::enabled = true;

namespace {

struct VisibleGroup {
    CMapObjDef* def;
    uint32_t group;
    int sharedTile;
    std::vector<CWFrustum*> frusta;  // the scene's pool, in world space
};

struct Added {
    CMapObjDef* def;
    int32_t bucket;
    bool walked;
};

std::vector<Added> s_added;
std::vector<VisibleGroup> s_visible;
CMapObjDef* s_walked = nullptr;
std::vector<CRect> s_extViews;
bool s_interiorSky = false;

void Push(void*) { CWorldScene::FrustumPush(); }
void Pop(void*) { CWorldScene::FrustumPop(); }
void Narrow(void*, const CRect& view) { CWorldScene::FrustumSet(view); }

// The scene's current frustum, kept in a frustum of the scene's pool.
CWFrustum* TopFrustum() {
    CWFrustum* kept = CWorldScene::AllocFrustum();
    *kept = CWorldScene::Frustum();
    return kept;
}

// Gives a group's kept frusta back to the pool.
void ReleaseGroupFrusta(VisibleGroup& v) {
    for (CWFrustum* f : v.frusta) {
        CWorldScene::FreeFrustum(f);
    }
    v.frusta.clear();
}

void ReleaseVisible() {
    for (VisibleGroup& v : s_visible) {
        ReleaseGroupFrusta(v);
    }
    s_visible.clear();
}

// A kept frustum taken into the building's space.
CMapObjFrustum LocalFrustum(const CWFrustum& top, const CMapObjDef* def) {
    CMapObjFrustum world;
    world.planeCount = 6;
    for (int i = 0; i < 6; ++i) {
        world.planes[i] = top.planes[i];
    }
    for (int i = 0; i < 8; ++i) {
        world.corners[i] = top.corners[i];
    }
    CMapObjFrustum local;
    world.Transform(def->invMat, local);
    return local;
}

bool CullLocalBox(void* param, const CAaBox& box) {
    const CMapObjDef* def = static_cast<const CMapObjDef*>(param);
    return CWorldScene::Frustum().Cull(box, C33Matrix(def->mat), C3Vector(def->mat.m30, def->mat.m31, def->mat.m32)) ==
           0;
}

// Every arrival at a group keeps a copy of the frustum it was seen through.
// The group's doodads and entities are culled against the frustum of each
// arrival.
void ArriveAtGroup(uint32_t group, void* param, int sharedTile) {
    CMapObjDef* def = static_cast<CMapObjDef*>(param);
    bool seen = false;
    for (VisibleGroup& v : s_visible) {
        if (v.def == def && v.group == group) {
            v.frusta.push_back(TopFrustum());
            seen = true;
            break;
        }
    }
    if (!seen) {
        s_visible.push_back(VisibleGroup{def, group, sharedTile, {TopFrustum()}});
    }
    CMapObjDefGroup* g = def->GetDefGroup(group);
    if (!g) {
        return;
    }
    g->camDistance = def->camDistance;
    if (MapWorldParams().enables &
        (WORLD_ENABLE_DOODADS | WORLD_ENABLE_SHOW_COLLISION | WORLD_ENABLE_SHOW_COLLISION_BOX)) {
        CWorldScene::CullDoodads(g->doodadDefLinkList);
    }
    CWorldScene::CullGroupEntities(g->entityLinkList);
}

void StartWalk(CMapObjDef* def, const C3Vector& camPos) {
    CMapObjPortalScene scene;
    scene.push = Push;
    scene.pop = Pop;
    scene.narrow = Narrow;
    scene.cullBox = CullLocalBox;
    scene.param = def;
    CMapObj::SetPortalScene(scene);
    CMapObj::SetGroupRenderCallback(ArriveAtGroup, def);
    CMapObj::localCamPos = camPos * def->invMat;
    CMapObj::curMapObjDef = def;
    s_walked = def;
}

C44Matrix ToClip(const CMapObjDef* def) { return def->mat * CWorldScene::mvp; }

}  // namespace

/// A placement near enough to matter this frame, in the bucket of its
/// sphere's camera distance (none beyond the table).
void CWorldMapObjs::AddMapObjDef(CMapObjDef* def) {
    for (const Added& a : s_added) {
        if (a.def == def) {
            return;
        }
    }
    def->camDistance = CWorldScene::SphereDistance(def->sphere);
    int32_t bucket = CWorldScene::Bucket(def->camDistance);
    if (bucket >= 0) {
        s_added.push_back(Added{def, bucket, false});
    }
}

/// Drops every pointer to a placement the map is freeing: the camera's and
/// the viewer's building, this frame's additions and the visible groups.
void CWorldMapObjs::ForgetMapObjDef(CMapObjDef* def) {
    if (camMapObjDef == def) {
        camMapObjDef = nullptr;
        camMapObj = nullptr;
        camMapObjGroup = nullptr;
    }
    if (viewerMapObjDef == def) {
        viewerMapObjDef = nullptr;
        viewerMapObjGroups.SetCount(0);
    }
    if (MapView().camMapObjDef == def) {
        MapView().camMapObjDef = nullptr;
        MapView().insideMapObjFog = false;
    }
    if (s_walked == def) {
        s_walked = nullptr;
    }
    std::erase_if(s_added, [def](const Added& a) { return a.def == def; });
    std::erase_if(s_visible, [def](VisibleGroup& v) {
        if (v.def != def) {
            return false;
        }
        ReleaseGroupFrusta(v);
        return true;
    });
}

/// The placement and group that hold the camera: the nearest polygon or
/// portal straight below it, unless the terrain lies nearer.
void CWorldMapObjs::LocateViewer(const C3Vector& camPos) {
    viewerMapObjDef = nullptr;
    viewerMapObjGroups.SetCount(0);
    camMapObj = nullptr;
    camMapObjGroup = nullptr;
    camMapObjDef = nullptr;
    if (!enabled) {
        return;
    }
    const C3Vector end = camPos - C3Vector(0.0f, 0.0f, 1760.0f);
    float tT = 1.0f, tO = 1.0f;
    CMapChunk* chunk = nullptr;
    bool terrain = CMapQuery::VectorIntersectTerrain(camPos, end, &tT, 0x100, &chunk);
    CMapObjDef* def = nullptr;
    uint32_t groups[2] = {0xFFFF, 0xFFFF};
    bool inside = CMapQuery::LocateViewerMapObjs(camPos, end, tO, def, groups);
    if (!inside || (terrain && tT < tO)) {
        return;
    }
    CMapObjGroup* group = def->mapObj ? def->mapObj->GetGroup(groups[0], 0) : nullptr;
    if (!group) {
        return;  // the camera's group is still loading: outside for this frame
    }
    camMapObjDef = def;
    camMapObj = def->mapObj;
    camMapObjGroup = group;
    for (const Added& a : s_added) {
        if (a.def == def && a.bucket == 0) {
            viewerMapObjDef = def;
        }
    }
    if (viewerMapObjDef) {
        *viewerMapObjGroups.New() = groups[0];
        if (groups[1] != 0xFFFF && groups[1] != groups[0]) {
            *viewerMapObjGroups.New() = groups[1];
        }
    }
}

/// The interior walk of the viewer's placement, then the exterior walks of
/// the other placements added this frame (placements culled by the view
/// are left out).
void CWorldMapObjs::Cull() {
    BeginCull();
    CullInterior();
    for (uint32_t b = 0; b < SORT_BUCKETS; ++b) {
        CullMapObjDefs(b, CRect(0.0f, 0.0f, 1.0f, 1.0f));
    }
    EndCull();
}

void CWorldMapObjs::BeginCull() {
    ReleaseVisible();
    s_extViews.clear();
    s_interiorSky = false;
    for (Added& a : s_added) {
        a.walked = a.def == viewerMapObjDef;
    }
}

/// The interior walk of the viewer's placement; it leaves the exterior
/// views the outdoors is culled through.
void CWorldMapObjs::CullInterior() {
    if (!viewerMapObjDef) {
        return;
    }
    StartWalk(viewerMapObjDef, CWorldScene::camPos);
    viewerMapObjDef->mapObj->IntRender(ToClip(viewerMapObjDef), viewerMapObjGroups);
    // The exterior walks that follow start their own view lists.
    for (uint32_t i = 0; i < CMapObj::extViewList.Count(); ++i) {
        s_extViews.push_back(CMapObj::extViewList[i]);
    }
    s_interiorSky = CMapObj::renderSky != 0;
}

/// The exterior walks of one bucket's placements that the top frustum and
/// the horizon line leave visible; each placement is walked once a frame
/// (a culled one may still be taken through another view).
void CWorldMapObjs::CullMapObjDefs(uint32_t bucket, const CRect& view) {
    for (Added& a : s_added) {
        if (a.walked || a.bucket != int32_t(bucket)) {
            continue;
        }
        CMapObjDef* def = a.def;
        if (!def->mapObj || !def->mapObj->IsLoaded()) {
            continue;
        }
        if (CWorldScene::FrustumCull(def->aaBox) || CWorldScene::ClipBufferCull(def->aaBox, 0x1) != 0) {
            continue;
        }
        a.walked = true;
        StartWalk(def, CWorldScene::camPos);
        def->mapObj->ExtRender(ToClip(def), view);
    }
}

void CWorldMapObjs::EndCull() {
    CMapObj::SetGroupRenderCallback(nullptr, nullptr);
    CMapObj::SetPortalScene(CMapObjPortalScene());
}

/// Each visible group once per kept frustum, relative to the camera.
void CWorldMapObjs::Render(const C3Vector& camPos) {
    GxXformPush(GxXform_World);
    for (VisibleGroup& v : s_visible) {
        C44Matrix world = v.def->mat;
        world.m30 -= camPos.x;
        world.m31 -= camPos.y;
        world.m32 -= camPos.z;
        GxXformSet(GxXform_World, world);
        if (CMapObjDefGroup* g = v.def->GetDefGroup(v.group)) {
            g->SelectLights(0);
        }
        // Kept from frame to frame: every visible group needs its frusta
        // in its building's frame.
        static std::vector<CMapObjFrustum> local;
        local.clear();
        for (const CWFrustum* f : v.frusta) {
            local.push_back(LocalFrustum(*f, v.def));
        }
        CMapObjRenderGroup(v.def->mapObj, v.group, v.sharedTile, local.data(), uint32_t(local.size()));
    }
    GxXformPop(GxXform_World);
}

void CWorldMapObjs::EndFrame() { s_added.clear(); }

void CWorldMapObjs::ReleaseFrusta() { ReleaseVisible(); }

uint32_t CWorldMapObjs::ExtViewCount() { return uint32_t(s_extViews.size()); }

CRect CWorldMapObjs::ExtView(uint32_t i) { return s_extViews.at(i); }

bool CWorldMapObjs::InteriorSky() { return s_interiorSky; }

uint32_t CWorldMapObjs::VisibleCount() { return uint32_t(s_visible.size()); }

void CWorldMapObjs::Visible(uint32_t i, CMapObjDef** def, uint32_t* group, uint32_t* frusta) {
    const VisibleGroup& v = s_visible.at(i);
    if (def) {
        *def = v.def;
    }
    if (group) {
        *group = v.group;
    }
    if (frusta) {
        *frusta = uint32_t(v.frusta.size());
    }
}

int CWorldMapObjs::QueryCameraFog(const C3Vector& camPos, SMOFog::Fogs& fogs, float& blend) {
    if (!camMapObjDef || !camMapObj || !camMapObjGroup) {
        return 0;
    }
    if ((camMapObjGroup->flags & SMOGroup_ExteriorLit) || camMapObjGroup->liquid != LIQUID_NONE) {
        return 0;
    }
    return camMapObj->QueryFog(camMapObjGroup->index, camPos * camMapObjDef->invMat, fogs, blend);
}
