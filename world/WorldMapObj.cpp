// Viewer location and map-object culling for the scene (see the header).

#include <vector>

#include "map/MapDefs.h"
#include "map/MapObjDef.h"
#include "map/MapObjRender.h"
#include "map/MapQuery.h"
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
    std::vector<CMapObjFrustum> frusta;  // in the building's space
};

std::vector<CMapObjDef*> s_added;
std::vector<VisibleGroup> s_visible;
CMapObjDef* s_walked = nullptr;
std::vector<CRect> s_extViews;
bool s_interiorSky = false;

void Push(void*) { CWorldScene::FrustumPush(); }
void Pop(void*) { CWorldScene::FrustumPop(); }
void Narrow(void*, const CRect& view) { CWorldScene::FrustumSet(view); }

// The scene's current frustum taken into the building's space.
CMapObjFrustum TopFrustum(const CMapObjDef* def) {
    const CWFrustum& top = CWorldScene::Frustum();
    CMapObjFrustum world;
    world.planeCount = 6;
    for (int i = 0; i < 6; ++i) world.planes[i] = top.planes[i];
    for (int i = 0; i < 8; ++i) world.corners[i] = top.corners[i];
    CMapObjFrustum local;
    world.Transform(def->invMat, local);
    return local;
}

bool CullLocalBox(void* param, const CAaBox& box) {
    const CMapObjDef* def = static_cast<const CMapObjDef*>(param);
    return CWorldScene::Frustum().Cull(box, C33Matrix(def->mat), C3Vector(def->mat.m30, def->mat.m31, def->mat.m32)) == 0;
}

// Every arrival at a group keeps a copy of the frustum it was seen through.
void ArriveAtGroup(uint32_t group, void* param, int sharedTile) {
    CMapObjDef* def = static_cast<CMapObjDef*>(param);
    for (VisibleGroup& v : s_visible) {
        if (v.def == def && v.group == group) {
            v.frusta.push_back(TopFrustum(def));
            return;
        }
    }
    s_visible.push_back(VisibleGroup{def, group, sharedTile, {TopFrustum(def)}});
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

C44Matrix ToClip(const CMapObjDef* def) {
    return def->mat * CWorldScene::mvp;
}

}  // namespace

void CWorldMapObjs::AddMapObjDef(CMapObjDef* def) {
    for (CMapObjDef* d : s_added) {
        if (d == def) return;
    }
    s_added.push_back(def);
}

/// The placement and group that hold the camera: the nearest polygon or
/// portal straight below it, unless the terrain lies nearer.
void CWorldMapObjs::LocateViewer(const C3Vector& camPos) {
    viewerMapObjDef = nullptr;
    viewerMapObjGroups.SetCount(0);
    camMapObj = nullptr;
    camMapObjGroup = nullptr;
    camMapObjDef = nullptr;
    if (!enabled) return;
    const C3Vector end = camPos - C3Vector(0.0f, 0.0f, 1760.0f);
    float tT = 1.0f, tO = 1.0f;
    CMapChunk* chunk = nullptr;
    bool terrain = CMapQuery::VectorIntersectTerrain(camPos, end, &tT, 0x100, &chunk);
    CMapObjDef* def = nullptr;
    uint32_t groups[2] = {0xFFFF, 0xFFFF};
    bool inside = CMapQuery::LocateViewerMapObjs(camPos, end, tO, def, groups);
    if (!inside || (terrain && tT < tO)) return;
    CMapObjGroup* group = def->mapObj ? def->mapObj->GetGroup(groups[0], 0) : nullptr;
    if (!group) {
        return;  // the camera's group is still loading: outside for this frame
    }
    camMapObjDef = def;
    camMapObj = def->mapObj;
    camMapObjGroup = group;
    for (CMapObjDef* d : s_added) {
        if (d == def) viewerMapObjDef = def;
    }
    if (viewerMapObjDef) {
        *viewerMapObjGroups.New() = groups[0];
        if (groups[1] != 0xFFFF && groups[1] != groups[0]) *viewerMapObjGroups.New() = groups[1];
    }
}

/// The interior walk of the viewer's placement, then the exterior walks of
/// the other placements added this frame (placements culled by the view
/// are left out).
void CWorldMapObjs::Cull() {
    s_visible.clear();
    s_extViews.clear();
    s_interiorSky = false;
    const C3Vector camPos = CWorldScene::camPos;
    if (viewerMapObjDef) {
        StartWalk(viewerMapObjDef, camPos);
        viewerMapObjDef->mapObj->IntRender(ToClip(viewerMapObjDef), viewerMapObjGroups);
        // The exterior walks below start their own view lists.
        for (uint32_t i = 0; i < CMapObj::extViewList.Count(); ++i) {
            s_extViews.push_back(CMapObj::extViewList[i]);
        }
        s_interiorSky = CMapObj::renderSky != 0;
    }
    for (CMapObjDef* def : s_added) {
        if (def == viewerMapObjDef || !def->mapObj || !def->mapObj->IsLoaded()) continue;
        if (CWorldScene::FrustumCull(def->aaBox)) continue;
        StartWalk(def, camPos);
        def->mapObj->ExtRender(ToClip(def), CRect(0.0f, 0.0f, 1.0f, 1.0f));
    }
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
        CMapObjRenderGroup(v.def->mapObj, v.group, v.sharedTile, v.frusta.data(), uint32_t(v.frusta.size()));
    }
    GxXformPop(GxXform_World);
}

void CWorldMapObjs::EndFrame() {
    s_added.clear();
}

uint32_t CWorldMapObjs::ExtViewCount() {
    return uint32_t(s_extViews.size());
}

CRect CWorldMapObjs::ExtView(uint32_t i) {
    return s_extViews.at(i);
}

bool CWorldMapObjs::InteriorSky() {
    return s_interiorSky;
}

uint32_t CWorldMapObjs::VisibleCount() {
    return uint32_t(s_visible.size());
}

void CWorldMapObjs::Visible(uint32_t i, CMapObjDef** def, uint32_t* group, uint32_t* frusta) {
    const VisibleGroup& v = s_visible.at(i);
    if (def) *def = v.def;
    if (group) *group = v.group;
    if (frusta) *frusta = uint32_t(v.frusta.size());
}

int CWorldMapObjs::QueryCameraFog(const C3Vector& camPos, SMOFog::Fogs& fogs, float& blend) {
    if (!camMapObjDef || !camMapObj || !camMapObjGroup) return 0;
    if ((camMapObjGroup->flags & SMOGroup_ExteriorLit) || camMapObjGroup->liquid != LIQUID_NONE) return 0;
    return camMapObj->QueryFog(camMapObjGroup->index, camPos * camMapObjDef->invMat, fogs, blend);
}
