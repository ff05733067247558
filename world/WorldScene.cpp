// The world scene: the frame's camera state, the distance buckets the map
// fills, culling against the frustum stack and the horizon clip buffer, and
// the opaque render passes in their fixed order.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "map/MapObjDef.h"
#include "textures/Textures.h"
#include "world/DayNight.h"
#include "world/World.h"
#include "world/WorldScene.h"

// Turns a camera position and the map's candidates into the lists drawn in a frame, all kept in
// static state. Update must come first: it clears the last frame's lists and builds the matrices,
// frustum corners and camera plane that the distance, cull and draw steps read. Candidates arrive
// through the Add callbacks registered by Initialize and are sorted into distance buckets. Render
// culls those buckets from near to far, with view rectangles narrowing the frustum and nearer
// terrain raising the horizon line, then drains lists as it draws. The ocean, river and detail
// lists stay filled for RenderAlphaWater and RenderAlpha.
C3Vector CWorldScene::camPos, CWorldScene::camTarg, CWorldScene::camVec;
C4Plane CWorldScene::camPlaneXY;
C44Matrix CWorldScene::mv, CWorldScene::mp, CWorldScene::mvp;
C3Vector CWorldScene::camFrustumCorners[8];
CAaBox CWorldScene::camFrustumBounds;
uint32_t CWorldScene::chunkNearCornerIndex, CWorldScene::chunkFarCornerIndex;
// 15 stands for no liquid; another value is the type found by the last PrepareRenderLiquid.
uint32_t CWorldScene::camLiquid = 15;
CMapEntity* CWorldScene::camTargEntity = nullptr;
CSortTable CWorldScene::sortTable;
// The horizon line: one height per screen column, in the same -1 to 1 range as projected y. Users
// add 1 to a projected x and multiply by 64, so x = -0.5 falls in column 32.
float CWorldScene::clipBuffer[128];
float CWorldScene::cullSmallThreshold = 0.01f;
float CWorldScene::cullDistance = 500.0f;
// Entry 0 holds the whole view of the frame. Entries above it are copies narrowed for one
// rectangle, and frustumIndex tells which one is in force.
CWFrustum CWorldScene::frustumStack[FRUSTUM_STACK];
int32_t CWorldScene::frustumIndex;
SCENEFRUSTUMLIST CWorldScene::frustumFreeList;
C4Plane CWorldScene::vpPlanes[4];
uint32_t CWorldScene::nChunksRendered, CWorldScene::nDoodadsRendered, CWorldScene::nObjectsRendered;
SCENEOBJECTHANDLER CWorldScene::entityHandler = nullptr;
void* CWorldScene::entityHandlerParam = nullptr;
WORLDCAMERA CWorldScene::camera;
void (*CWorldScene::passObserver)(const char* pass);

namespace {

// Takes a world position, since mvp already contains the camera translation. The result is not
// divided by w, so callers can test w before they project.
C4Vector Clip(const C3Vector& p) { return C4Vector(p.x, p.y, p.z, 1.0f) * CWorldScene::mvp; }

void Pass(const char* name) {
    if (CWorldScene::passObserver != nullptr) {
        CWorldScene::passObserver(name);
    }
}

bool Enabled(uint32_t bit) { return (MapWorldParams().enables & bit) != 0; }

// Floor, not truncation, keeps positions just left of the screen out of column 0: -0.01 gives
// -0.64 and then -1, where a plain cast would give 0.
int32_t Floor64(float v) { return int32_t(std::floor(64.0f * v)); }

// Whether some column of left..right lies below top.
int ColumnsHide(float minX, float maxX, float top) {
    // Returns 1 when every covered column stands at or above top, and 0 at the first one below it.
    // With minX 0.5 and maxX 0.75 the columns are 32 to 49; the extra one on the right covers the
    // partly touched edge. A span wholly off the screen leaves left above right and counts as
    // hidden.
    int32_t left = std::max(0, Floor64(minX));
    int32_t right = std::min(127, Floor64(maxX) + 1);
    if (left > right) {
        return 1;
    }
    for (int32_t c = left; c <= right; ++c) {
        if (CWorldScene::clipBuffer[c] < top) {
            return 0;
        }
    }
    return 1;
}

}  // namespace

/// Empties every bucket after the view rectangles were culled.
void CSortTable::Update() {
    for (CSortEntry& e : entries) {
        e.chunks.UnlinkAll();
        e.doodadDefs.UnlinkAll();
        for (SCENELIQUIDLIST& l : e.liquids) {
            l.UnlinkAll();
        }
        // Entities still in a bucket were in reach but seen by no view, so they lose the visible
        // mark and go to the update-only list. The loop ends because linking an entity into the
        // other list takes it out of this one.
        while (CMapEntity* entity = e.entities.Head()) {
            entity->state0 &= uint8_t(~0x40);
            nonVisEntityList.LinkNode(entity, LINK_BEFORE, nullptr);
        }
    }
}

void CWorldScene::Initialize() {
    static const C3Vector kSides[4] = {C3Vector(1.0f, 0.0f, 1.0f), C3Vector(-1.0f, 0.0f, 1.0f),
                                       C3Vector(0.0f, 1.0f, 1.0f), C3Vector(0.0f, -1.0f, 1.0f)};
    for (uint32_t i = 0; i < 4; ++i) {
        C3Vector n = kSides[i];
        n.Normalize();
        vpPlanes[i] = C4Plane(n, 0.0f);
    }
    camLiquid = 15;
    camTargEntity = nullptr;
    camPlaneXY = C4Plane();
    frustumIndex = 0;
    // The table is static, so the pointer handed over stays valid after Initialize returns. Its
    // entries are positional and must keep the order of MAPSCENEFUNCS.
    static const MAPSCENEFUNCS kScene = {
        &CWorldScene::AddMapChunk,       &CWorldScene::AddChunkLiquid, &CWorldScene::AddDoodadDef,
        &CWorldMapObjs::AddMapObjDef,    &CWorldScene::AddMapEntity,   &CWorldScene::ClipBufferUpdate,
        &CWorldMapObjs::ForgetMapObjDef,
    };
    MapSetSceneFuncs(&kScene);
}

void CWorldScene::Destroy() {
    // The release runs before the drain, so frusta it gives back through FreeFrustum are deleted
    // here too. A frustum still held by a caller is not on the list and is not reached.
    CWorldMapObjs::ReleaseFrusta();
    while (CWFrustum* frustum = frustumFreeList.Head()) {
        frustumFreeList.UnlinkNode(frustum);
        delete frustum;
    }
}

CWFrustum* CWorldScene::AllocFrustum() {
    // Reuses the head of the free list and allocates when the list is empty. The frustum returned
    // is on no list and belongs to the caller until FreeFrustum; a reused one keeps its old
    // planes, so they must be set before use.
    CWFrustum* frustum = frustumFreeList.Head();
    if (frustum == nullptr) {
        frustum = new CWFrustum();
        frustumFreeList.LinkNode(frustum, LINK_AFTER, nullptr);
    }
    frustumFreeList.UnlinkNode(frustum);
    return frustum;
}

void CWorldScene::FreeFrustum(CWFrustum* frustum) {
    if (frustum != nullptr) {
        // Null is accepted. The frustum leaves whatever list it is on before it joins the tail of
        // the free list, so the one freed longest ago is handed out first.
        frustum->link.Unlink();
        frustumFreeList.LinkNode(frustum, LINK_BEFORE, nullptr);
    }
}

/// Start of a frame: camera, matrices, frustum corners and the map's view.
void CWorldScene::Update(const C3Vector& p, const C3Vector& t) {
    // Whatever the last frame left undrawn is dropped here, before the map adds this frame's
    // candidates.
    sortTable.visChunkList.UnlinkAll();
    sortTable.visAreaLowList.UnlinkAll();
    sortTable.updateChunkList.UnlinkAll();
    sortTable.visDoodadList.UnlinkAll();
    sortTable.alphaChunkList.UnlinkAll();
    sortTable.visEntityList.UnlinkAll();
    sortTable.nonVisEntityList.UnlinkAll();
    for (SCENELIQUIDLIST& l : sortTable.visLiquids) {
        l.UnlinkAll();
    }
    camPos = p;
    camTarg = t;
    C3Vector v = t - p;
    // A target that coincides with the camera has no direction to normalise, so the view falls
    // back to the x axis.
    if (v.SquaredMag() > 1.0e-12f) {
        v.Normalize();
    } else {
        v = C3Vector(1.0f, 0.0f, 0.0f);
    }
    camVec = v;
    // A vertical plane through the camera, from which bucket distances are measured. Its normal is
    // the horizontal part of the view direction and is not normalised again, so tilt shortens
    // distances: with v = (0.6, 0, -0.8), a point 100 units ahead along x measures 60.
    camPlaneXY = C4Plane(C3Vector(v.x, v.y, 0.0f), -(v.x * p.x + v.y * p.y));
    GxXformView(mv);
    GxXformProjection(mp);
    C44Matrix tr;
    tr.m30 = -p.x;
    tr.m31 = -p.y;
    tr.m32 = -p.z;
    // Vectors are rows, so the translation stands on the left to be applied first: a world point
    // is made relative to the camera and then turned by the device's view matrix. The frustum
    // corners computed from mv below therefore come out in world space.
    mv = tr * mv;
    mvp = mv * mp;
    GxuXformCalcFrustumCorners(mv, mp, camFrustumCorners);
    camFrustumBounds = CAaBox::Bounding(camFrustumCorners, 8);
    frustumIndex = 0;
    // Bit 1 stands for x and bit 0 for y. A target at greater x and smaller y gives near corner 2
    // and far corner 1; an axis on which both are equal adds 0 to both indices.
    chunkNearCornerIndex = 2 * (t.x > p.x) + (t.y > p.y);
    chunkFarCornerIndex = 2 * (t.x < p.x) + (t.y < p.y);
    MAPVIEW& view = MapView();
    view.camPos = p;
    view.camPlaneXY = camPlaneXY;
    view.camFrustumBounds = camFrustumBounds;
    view.chunkNearCornerIndex = chunkNearCornerIndex;
    view.chunkFarCornerIndex = chunkFarCornerIndex;
    // Must stay after the camera position and frustum corners are set, because the liquid probe
    // starts from both.
    PrepareRenderLiquid();
}

/// The liquid the camera is in, probed at the lowest of the camera and the
/// near corners of its frustum.
void CWorldScene::PrepareRenderLiquid() {
    // The near corners can dip below the surface while the camera itself is still above it. Taking
    // the lowest z lets the liquid count as soon as part of the near plane is under, while x and y
    // stay the camera's.
    C3Vector q = camPos;
    for (uint32_t i = 0; i < 4; ++i) {
        q.z = std::min(q.z, camFrustumCorners[i].z);
    }
    // Inside a building its group's own liquid answers, in the building's
    // frame; outdoors the map's.
    uint32_t status = 15;
    if (CWorldMapObjs::camMapObjDef && CWorldMapObjs::camMapObj && CWorldMapObjs::camMapObjGroup) {
        uint32_t type = 15;
        float level = 0.0f;
        C3Vector flow;
        if (CWorldMapObjs::camMapObjGroup->QueryLiquidStatus(q * CWorldMapObjs::camMapObjDef->invMat, type, level,
                                                             flow)) {
            status = type;
        }
    } else {
        uint32_t type = 15;
        float level = 0.0f;
        C3Vector flow;
        if (CWorld::QueryLiquidStatus(q, type, level, flow)) {
            status = type;
        }
    }
    Particulate* particles = CWorld::particulate;
    // Particles are set up on a change of liquid, not on each frame spent in it. The low two bits
    // pick the kind: status 6 gives 2 and the larger scale, status 7 gives 3 and switches the
    // particles off.
    if (status != 15 && status != camLiquid && particles != nullptr) {
        uint32_t liquid = status & 3;
        if (liquid == 3) {
            particles->active = 0;
        } else if ((CWorld::enables & WORLD_ENABLE_WATER_PARTICULATES) != 0) {
            particles->InitParticles(status);
            particles->SetScale(liquid == 2 ? 0.11111111f : 0.027777778f);
            particles->active = 1;
        }
    }
    // Runs on the one frame in which the camera leaves a liquid, since camLiquid still holds the
    // previous frame's value. That is why it is overwritten last.
    if (status == 15 && camLiquid != 15) {
        DayNightSetCameraLiquid(15);
        DayNightForceFullUpdate();
    }
    camLiquid = status;
}

/// The bucket of a camera distance, or -1 beyond the table.
int32_t CWorldScene::Bucket(float distance) {
    // Rounding after taking off just under a half acts as a floor, so a bucket is about 33.3 units
    // deep. Distance 99 gives 2.47 and bucket 2; distance 100 gives 2.50000024 and bucket 3. The
    // negated comparison also sends a NaN to -1, and negative distances, for things across or
    // behind the camera plane, fall into bucket 0.
    double b = std::nearbyint(0.03 * double(distance) - 0.49999976);
    if (!(b < double(SORT_BUCKETS))) {
        return -1;
    }
    return b < 0.0 ? 0 : int32_t(b);
}

void CWorldScene::AddMapChunk(CMapChunk* chunk, float distance) {
    QASSERT(chunk);
    // A chunk beyond the last bucket is not linked and so takes no part in this frame's culling.
    int32_t b = Bucket(distance);
    if (b >= 0) {
        sortTable.entries[b].chunks.LinkNode(chunk, LINK_BEFORE, nullptr);
    }
}

void CWorldScene::AddChunkLiquid(CChunkLiquid* liquid, uint32_t kind) {
    QASSERT(liquid);
    if (kind >= LQ_LAST) {
        return;
    }
    // The idle time is cleared even when the liquid then proves too far for a bucket. The bucket
    // comes from the owning chunk's camDistance, which must be up to date before this call.
    liquid->idleTime = 0.0f;
    int32_t b = Bucket(liquid->owner->camDistance);
    if (b >= 0) {
        sortTable.entries[b].liquids[kind].LinkNode(liquid, LINK_BEFORE, nullptr);
    }
}

// Measures to the near edge of the sphere, so large things are sorted by where they begin. A
// centre 40 units out with radius 10 gives 30 and bucket 0, where the centre alone would give
// bucket 1. The result is negative when the sphere reaches across the plane.
float CWorldScene::SphereDistance(const CAaSphere& sphere) { return camPlaneXY.DistSigned(sphere.c) - sphere.r; }

void CWorldScene::AddDoodadDef(CMapDoodadDef* d) {
    QASSERT(d);
    CAaSphere sphere;
    d->GetBounds(sphere);
    d->camDistance = SphereDistance(sphere);
    int32_t b = Bucket(d->camDistance);
    if (b >= 0) {
        sortTable.entries[b].doodadDefs.LinkNode(d, LINK_BEFORE, nullptr);
    }
}

/// Entities go to the head of their bucket's list.
void CWorldScene::AddMapEntity(CMapEntity* e) {
    QASSERT(e);
    e->camDistance = SphereDistance(e->sphere);
    int32_t b = Bucket(e->camDistance);
    if (b >= 0) {
        sortTable.entries[b].entities.LinkNode(e, LINK_AFTER, nullptr);
    }
}

/// Culls every bucket for one view rectangle (fractions of the view).
void CWorldScene::CullSortTable(const CRect& r) {
    // A view narrower or lower than a hundredth of the screen is skipped whole, its horizon tiles
    // included.
    if (r.maxy - r.miny < 0.01f || r.maxx - r.minx < 0.01f) {
        return;
    }
    if (!FrustumPush()) {
        return;
    }
    FrustumSet(r);
    // Buckets must run near to far, because CullChunks raises the horizon line that later buckets
    // are tested against. Chunks come last within a bucket, so its entities, doodads, buildings
    // and liquids are hidden by terrain of nearer buckets and not by chunks at their own distance.
    for (uint32_t b = 0; b < SORT_BUCKETS; ++b) {
        CSortEntry& e = sortTable.entries[b];
        CullEntitys(&e);
        CullDoodads(&e);
        CWorldMapObjs::CullMapObjDefs(b, r);
        CullChunkLiquid(&e, LQ_OCEAN);
        CullChunkLiquid(&e, LQ_RIVER);
        CullChunkLiquid(&e, LQ_MAGMA);
        CullChunks(&e);
    }
    FrustumPop();
    // Runs after the pop because it pushes a frustum of its own, and after all buckets so that the
    // distant tiles meet the finished horizon line.
    CullHorizon(r);
}

bool CWorldScene::SphereInFrustum(const C3Vector& c, float radius) {
    const CWFrustum& f = Frustum();
    // The planes face inwards, so a sphere is out once its centre lies more than its radius behind
    // one of them. A sphere that just touches a plane is kept.
    for (const C4Plane& p : f.planes) {
        if (p.DistSigned(c) < -radius) {
            return false;
        }
    }
    return true;
}

namespace {

// A culled doodad's clock still runs once a frame when it asks for that.
void CulledDoodadClock(CMapDoodadDef* d) {
    uint32_t frame = MapWorldParams().frameCnt;
    // Several views may cull the same doodad in one frame; the frame number lets its clock advance
    // once for all of them.
    if (d->lastAnimFrame != frame && (d->state0 & 0x01) && d->model) {
        MapModelFuncs().ModelAdvanceTime(d->model);
    }
    d->lastAnimFrame = frame;
}

// A doodad that passes moves from its bucket to the visible list, so a later view does not meet it
// again. One that fails stays where it is and may still be taken by another view. Of the flags 0x5
// the sphere test reads 0x1, which also drops doodads that are tiny on screen.
bool TakeDoodad(CMapDoodadDef* d) {
    CAaSphere sphere;
    d->GetBounds(sphere);
    if (CWorldScene::SphereInFrustum(sphere.c, sphere.r) && CWorldScene::ClipBufferCull(sphere.c, sphere.r, 0x5) == 0) {
        CWorldScene::sortTable.visDoodadList.LinkNode(d, LINK_BEFORE, nullptr);
        ++CWorldScene::nDoodadsRendered;
        return true;
    }
    CulledDoodadClock(d);
    return false;
}

}  // namespace

void CWorldScene::CullEntitys(CSortEntry* e) {
    QASSERT(e);
    const float drawDist = CWorld::unitDrawDist;
    CMapEntity* entity = e->entities.Head();
    while (entity != nullptr) {
        // The successor is read first because linking the entity elsewhere changes its links.
        CMapEntity* next = e->entities.Next(entity);
        // Distance does not depend on the view, so an entity out of reach is settled at once. One
        // that merely fails the frustum or horizon test stays in the bucket for the next view, and
        // CSortTable::Update collects it if none takes it.
        if (entity->camDistance > drawDist) {
            entity->state0 &= uint8_t(~0x40);
            sortTable.nonVisEntityList.LinkNode(entity, LINK_BEFORE, nullptr);
        } else if (SphereInFrustum(entity->sphere.c, entity->sphere.r) &&
                   ClipBufferCull(entity->sphere.c, entity->sphere.r, 0) == 0) {
            entity->state0 |= 0x40;
            sortTable.visEntityList.LinkNode(entity, LINK_BEFORE, nullptr);
        }
        entity = next;
    }
}

void CWorldScene::CullDoodads(CSortEntry* e) {
    QASSERT(e);
    CMapDoodadDef* d = e->doodadDefs.Head();
    while (d != nullptr) {
        CMapDoodadDef* next = e->doodadDefs.Next(d);
        if ((d->model || d->RenderCB) && !(d->flags & CMapBaseObj::Flag_Hidden)) {
            TakeDoodad(d);
        }
        d = next;
    }
}

/// The doodads of a map-object group reached by a portal walk, each taken
/// once however many groups or arrivals reach it.
void CWorldScene::CullDoodads(const MAPCHILDLIST& links) {
    for (CMapBaseObjLink* link = links.Head(); link; link = links.Next(link)) {
        CMapDoodadDef* d = static_cast<CMapDoodadDef*>(link->owner);
        QASSERT(d);
        // A linked sceneLink means the doodad already sits in a list, for instance the visible one
        // after an earlier arrival, and must not be counted twice.
        if (!(d->model || d->RenderCB) || (d->flags & CMapBaseObj::Flag_Hidden) || d->sceneLink.IsLinked()) {
            continue;
        }
        CAaSphere sphere;
        d->GetBounds(sphere);
        d->camDistance = SphereDistance(sphere);
        TakeDoodad(d);
    }
}

/// The entities of a map-object group reached by a portal walk: no horizon
/// test, and one already taken this frame is left alone.
void CWorldScene::CullGroupEntities(const MAPCHILDLIST& links) {
    for (CMapBaseObjLink* link = links.Head(); link; link = links.Next(link)) {
        CMapEntity* entity = static_cast<CMapEntity*>(link->owner);
        if (entity->state0 & 0x40) {
            continue;
        }
        entity->camDistance = SphereDistance(entity->sphere);
        // An entity that fails here is not moved to the update-only list; it stays in whatever
        // list holds it, and another group or view may still take it.
        if (entity->camDistance <= CWorld::unitDrawDist && SphereInFrustum(entity->sphere.c, entity->sphere.r)) {
            entity->state0 |= 0x40;
            sortTable.visEntityList.LinkNode(entity, LINK_BEFORE, nullptr);
        }
    }
}

void CWorldScene::CullChunkLiquid(CSortEntry* e, uint32_t kind) {
    QASSERT(e);
    CChunkLiquid* l = e->liquids[kind].Head();
    while (l != nullptr) {
        CChunkLiquid* next = e->liquids[kind].Next(l);
        CAaBox box = l->GetAaBox();
        if (!FrustumCull(box) && ClipBufferCull(box, 0) == 0) {
            sortTable.visLiquids[kind].LinkNode(l, LINK_BEFORE, nullptr);
        }
        l = next;
    }
}

void CWorldScene::CullChunks(CSortEntry* e) {
    QASSERT(e);
    bool terrainCull = Enabled(WORLD_ENABLE_TERRAIN_CULL);
    CMapChunk* c = e->chunks.Head();
    while (c != nullptr) {
        CMapChunk* next = e->chunks.Next(c);
        // The box first: it shares its cache lines with what the update
        // just read, the hole mask lies far into the chunk.
        if (!FrustumCull(c->aaBox) && c->holes != 0xFFFF && ClipBufferCull(c->aaBox, 0) == 0) {
            ++nChunksRendered;
            if (terrainCull && c->holes == 0) {
                sortTable.updateChunkList.LinkNode(c, LINK_BEFORE, nullptr);
            } else {
                sortTable.visChunkList.LinkNode(c, LINK_BEFORE, nullptr);
            }
        }
        c = next;
    }
    // Chunks without holes raise the line only after the whole bucket has been tested, so chunks
    // of one bucket cannot hide each other whatever their order. Those within a chunk's size of
    // the far clip are drawn but do not raise it. Moving each to the visible list empties this one
    // and ends the loop.
    if (terrainCull) {
        float limit = MapWorldParams().farClip - MAP_CHUNK_SIZE;
        while (CMapChunk* u = sortTable.updateChunkList.Head()) {
            if (u->camDistance < limit) {
                MapChunkUpdateClipBuffer(u);
            }
            sortTable.visChunkList.LinkNode(u, LINK_BEFORE, nullptr);
        }
    }
}

/// Low-resolution tiles around the guard band that the horizon view sees.
void CWorldScene::CullHorizon(const CRect& r) {
    const CiRect& gb = MapWorldParams().gbChunkRect;
    // Sixteen chunks make a tile, and the search reaches three tiles beyond the guard band,
    // clamped to the 64 by 64 table. Chunks 500 to 530 are tiles 31 to 33, so tiles 28 to 36 are
    // examined.
    int32_t minX = std::max(0, (gb.minx >> 4) - 3), maxX = std::min(63, (gb.maxx >> 4) + 3);
    int32_t minY = std::max(0, (gb.miny >> 4) - 3), maxY = std::min(63, (gb.maxy >> 4) + 3);
    C44Matrix proj, view;
    // The horizon view starts 33 units before the camera's far distance so that the two ranges
    // overlap. The lower limits keep near at 1 or more and far beyond near, even for small
    // settings.
    float nearDist = std::max(1.0f, camera.farDist - 33.0f);
    float farDist = std::max(nearDist + 1.0f, MapWorldParams().horizonFarClip);
    if (!GxuXformCreateProjection(camera.fovRadians, camera.aspect, nearDist, farDist, proj)) {
        return;
    }
    GxXformView(view);
    C44Matrix tr;
    tr.m30 = -camPos.x;
    tr.m31 = -camPos.y;
    tr.m32 = -camPos.z;
    view = tr * view;
    C3Vector corners[8];
    GxuXformCalcFrustumCorners(view, proj, corners);
    if (!FrustumPush()) {
        return;
    }
    FrustumSet(corners, r);
    for (int32_t y = minY; y <= maxY; ++y) {
        for (int32_t x = minX; x <= maxX; ++x) {
            CMapAreaLow* low = CMap::areaLowTable[y * 64 + x];
            // A tile already linked was taken by an earlier exterior view of this frame.
            if (low == nullptr || low->sceneLink.IsLinked()) {
                continue;
            }
            if (!FrustumCull(low->bounds) && ClipBufferCull(low->bounds, 0x8) == 0) {
                sortTable.visAreaLowList.LinkNode(low, LINK_BEFORE, nullptr);
            }
        }
    }
    FrustumPop();
}

/// 1 when the sphere hides behind the horizon line (or is too small).
int CWorldScene::ClipBufferCull(const C3Vector& c, float radius, uint32_t flags) {
    // A result of 0 means keep it, so switched-off culling or a radius of nearly zero never hides
    // anything.
    if (!Enabled(WORLD_ENABLE_TERRAIN_CULL) || std::fabs(radius) < 2.384186e-07f) {
        return 0;
    }
    C4Vector p = Clip(c);
    // The radius goes through the projection alone, which gives its extent on both axes before the
    // divide by depth.
    C4Vector s = C4Vector(radius, radius, 0.0f, 1.0f) * mp;
    // Without flag 0x8, anything whose centre is nearer than 50 units counts as visible. The test
    // also stands before the divide, so such callers never divide by a small or negative w.
    if ((flags & 0x8) == 0 && p.w < 50.0f) {
        return 0;
    }
    float rx = s.x / p.w, ry = s.y / p.w;
    float top = std::min(1.0f, p.y / p.w + rx);
    float x = p.x / p.w + 1.0f;
    // Both extents must be under the threshold of 0.01. Radius 1 at w = 200 with projection scales
    // 1 and 1.5 gives 0.005 and 0.0075, and is dropped whatever the horizon line holds.
    if ((flags & 0x1) != 0 && rx < cullSmallThreshold && ry < cullSmallThreshold) {
        return 1;
    }
    return ColumnsHide(x - ry, x + ry, top);
}

int CWorldScene::ClipBufferCull(const CAaBox& box, uint32_t flags) {
    if (!Enabled(WORLD_ENABLE_TERRAIN_CULL)) {
        return 0;
    }
    const float xs[8] = {box.b.x, box.t.x, box.t.x, box.b.x, box.b.x, box.t.x, box.t.x, box.b.x};
    const float ys[8] = {box.b.y, box.b.y, box.t.y, box.t.y, box.b.y, box.b.y, box.t.y, box.t.y};
    float minX = 1e30f, maxX = -1e30f, maxY = -1e30f;
    for (uint32_t i = 0; i < 8; ++i) {
        C4Vector p = Clip(C3Vector(xs[i], ys[i], i < 4 ? box.b.z : box.t.z));
        // One near corner is enough to keep the whole box.
        if ((flags & 0x8) == 0 && p.w < 50.0f) {
            return 0;
        }
        // Reached by callers with flag 0x8, who skip the distance test: a corner level with or
        // behind the eye has no place on the screen, so the box is kept.
        if (p.w <= 0.0f) {
            return 0;
        }
        minX = std::min(minX, p.x / p.w);
        maxX = std::max(maxX, p.x / p.w);
        maxY = std::max(maxY, p.y / p.w);
    }
    // The box is judged by the screen rectangle round its corners. It is hidden only if its
    // highest corner does not rise above the line anywhere across its full width.
    return ColumnsHide(minX + 1.0f, maxX + 1.0f, std::min(1.0f, maxY));
}

/// Raises the horizon line along a polyline of at most 9 points.
void CWorldScene::ClipBufferUpdate(const C3Vector* vertices, const uint16_t* indices, uint32_t count,
                                   const C3Vector& offset) {
    if (!Enabled(WORLD_ENABLE_TERRAIN_CULL) || vertices == nullptr || indices == nullptr) {
        return;
    }
    C4Vector h[9];
    uint32_t n = std::min(count, 9u);
    for (uint32_t i = 0; i < n; ++i) {
        // The offset brings the vertices to world space, which Clip expects. Points after the
        // ninth are ignored.
        C4Vector c = Clip(vertices[indices[i]] + offset);
        h[i] = C4Vector(c.x / c.w + 1.0f, c.y / c.w, c.z, c.w);
    }
    for (uint32_t i = 0; i + 1 < n; ++i) {
        // A segment with an end this close to the eye, or behind it, is left out, so the divided
        // coordinates of such a point never reach the buffer.
        if (h[i].w < 2.7777779f || h[i + 1].w < 2.7777779f) {
            continue;
        }
        // The lower end stands for the whole segment, so the line is never raised above the
        // terrain edge. Ends at x 0.5 and 0.53125 with heights 0.2 and 0.1 raise columns 32 to 34
        // to at least 0.1. A segment wholly off one side leaves a above b after clamping and
        // changes nothing.
        float height = std::min(h[i].y, h[i + 1].y);
        int32_t a = Floor64(h[i].x), b = Floor64(h[i + 1].x);
        if (a > b) {
            std::swap(a, b);
        }
        a = std::max(0, a);
        b = std::min(127, b);
        for (int32_t c = a; c <= b; ++c) {
            clipBuffer[c] = std::max(clipBuffer[c], height);
        }
    }
}

void CWorldScene::ClipBufferReset() {
    for (float& v : clipBuffer) {
        // -1 is the bottom edge of the screen, so an empty line hides nothing that reaches above
        // it.
        v = -1.0f;
    }
}

bool CWorldScene::FrustumPush() {
    if (frustumIndex >= int32_t(FRUSTUM_STACK) - 1) {
        QOutputDebugString("CWorldScene: frustum stack full, view not narrowed\n");
        return false;
    }
    ++frustumIndex;
    // The new entry starts as a copy of the one below, so the frustum stays usable until
    // FrustumSet narrows it. On a false result nothing was pushed and the caller must not pop.
    frustumStack[frustumIndex] = frustumStack[frustumIndex - 1];
    return true;
}

bool CWorldScene::FrustumPop() {
    if (frustumIndex <= 0) {
        QOutputDebugString("CWorldScene: frustum stack popped while empty\n");
        return false;
    }
    --frustumIndex;
    return true;
}

void CWorldScene::FrustumSet(const C3Vector* corners) { Frustum().CalcPlanesFromCorners(corners); }

/// The part of the frustum behind a screen rectangle.
void CWorldScene::FrustumSet(const C3Vector* c, const CRect& r) {
    C3Vector out[8];
    // The first pass cuts the near quad, the second the far one. Corners 1 to 2 and 0 to 3 run
    // along x, 0 to 1 along y, and the output keeps that order because CalcPlanesFromCorners takes
    // whole and narrowed frusta alike. The rectangle (0, 0, 1, 1) gives back the input corners.
    for (uint32_t q = 0; q < 2; ++q) {
        const C3Vector* in = c + 4 * q;
        C3Vector T0 = in[1] + (in[2] - in[1]) * r.minx, T1 = in[1] + (in[2] - in[1]) * r.maxx;
        C3Vector B0 = in[0] + (in[3] - in[0]) * r.minx, B1 = in[0] + (in[3] - in[0]) * r.maxx;
        out[4 * q + 0] = B0 + (T0 - B0) * r.miny;
        out[4 * q + 1] = B0 + (T0 - B0) * r.maxy;
        out[4 * q + 2] = B1 + (T1 - B1) * r.maxy;
        out[4 * q + 3] = B1 + (T1 - B1) * r.miny;
    }
    Frustum().CalcPlanesFromCorners(out);
}

void CWorldScene::FrustumSet(const CRect& r) { FrustumSet(camFrustumCorners, r); }

// True means the box is outside and can be dropped; Cull itself gives 0 for that case.
bool CWorldScene::FrustumCull(const CAaBox& box) { return Frustum().Cull(box) == 0; }

/// The opaque world pass of a frame.
void CWorldScene::Render() {
    GxRsPush();
    // The world's textures take the texture LOD bias on every unit.
    const uint32_t units = g_theGxDevicePtr != nullptr ? std::min<uint32_t>(GxCaps().m_numTmus, 8) : 0;
    for (uint32_t i = 0; i < units; ++i) {
        GxRsSet(EGxRenderState(GxRs_TexLodBias0 + i), -CWorld::texLodBias);
    }
    GxXformPush(GxXform_World);
    nChunksRendered = 0;
    nDoodadsRendered = 0;
    nObjectsRendered = 0;
    FrustumSet(camFrustumCorners);
    CWorldMapObjs::enabled = Enabled(0x100);
    // The viewer must be located before culling, because the result decides between the interior
    // and the exterior path below.
    CWorldMapObjs::LocateViewer(camPos);
    MapView().camMapObjDef = CWorldMapObjs::camMapObjDef;
    Pass("cull");
    ClipBufferReset();
    // Inside a building the outdoors is culled only through the exterior
    // views its portals leave open, each with a fresh horizon line.
    bool inside = CWorldMapObjs::viewerMapObjDef != nullptr;
    CWorldMapObjs::BeginCull();
    if (inside) {
        CWorldMapObjs::CullInterior();
        for (uint32_t i = 0; i < CWorldMapObjs::ExtViewCount(); ++i) {
            ClipBufferReset();
            CullSortTable(CWorldMapObjs::ExtView(i));
        }
    } else {
        // The exterior portal walks run bucket by bucket inside, behind the
        // horizon line of the nearer terrain.
        CullSortTable(CRect(0.0f, 0.0f, 1.0f, 1.0f));
    }
    CWorldMapObjs::EndCull();
    // Must wait until the last view is culled: before that, things left in the buckets can still
    // be picked up by another rectangle.
    sortTable.Update();
    CImVector saved = GxSceneClearColor();
    const DNInfo* dn = DayNightGetInfo();
    bool sky = !inside || CWorldMapObjs::InteriorSky();
    GxSceneSetClearColor(sky ? dn->worldFogColor : dn->mapObjFogColor);
    GxSceneClear(3);
    if (sky) {
        // A skybox a visible group asks for replaces the sky while no other
        // override is on; it goes when no group asks, if it is still ours.
        if (CMapObj::renderSkyboxName != nullptr && dn->overrideSky == nullptr) {
            CMapObj::renderOverrideSky = DayNightSetOverrideSky(CMapObj::renderSkyboxName);
        } else if (CMapObj::renderSkyboxName == nullptr && CMapObj::renderOverrideSky != nullptr &&
                   dn->overrideSky == CMapObj::renderOverrideSky) {
            CMapObj::renderOverrideSky = DayNightSetOverrideSky(nullptr);
        }
        Pass("sky");
        DayNightRenderSky();
        Pass("horizon");
        RenderHorizon();
    }
    // The clear colour was changed for this clear alone, and the caller's is put back before the
    // terrain is drawn.
    GxSceneSetClearColor(saved);
    RenderChunks();
    Pass("mapobjs");
    if (Enabled(0x100)) {
        CWorldMapObjs::Render(camPos);
    }
    RenderMagma();
    GxXformPop(GxXform_World);
    GxRsPop();
    RenderDoodads();
    RenderObjects();
    CWorldMapObjs::EndFrame();
}

/// Each visible doodad: its render callback, its debug displays as the
/// enable bits ask, then its model animated relative to the camera and
/// queued for the frame's model pass (flags 7 beyond the fog end).
void CWorldScene::RenderDoodads() {
    Pass("doodads");
    const MAPMODELFUNCS& models = MapModelFuncs();
    const bool show = Enabled(WORLD_ENABLE_DOODADS);
    const float farFog = MapWorldParams().farFog;
    while (CMapDoodadDef* d = sortTable.visDoodadList.Head()) {
        // Unlinking comes first so that the early continues below still shorten the list and the
        // loop ends.
        d->sceneLink.Unlink();
        if (d->RenderCB) {
            d->RenderCB(d->renderParam, d->worldMat);
        }
        if (!d->model) {
            continue;
        }
        if (models.ModelShowCollision) {
            models.ModelShowCollision(d->model, Enabled(WORLD_ENABLE_SHOW_COLLISION) ? 1 : 0);
        }
        if (models.ModelShowCollisionAaBox) {
            models.ModelShowCollisionAaBox(d->model, Enabled(WORLD_ENABLE_SHOW_COLLISION_BOX) ? 1 : 0);
        }
        if (models.ModelShowModel) {
            models.ModelShowModel(d->model, show ? 1 : 0, 1);
        }
        // ModelAdvanceTime and ModelAnimate are called without a null test, unlike the optional
        // entries around them, so the model table must supply both. A zero result from the first
        // skips the doodad for this frame.
        if (!models.ModelAdvanceTime(d->model)) {
            continue;
        }
        C44Matrix m = d->worldMat;
        m.m30 -= camPos.x;
        m.m31 -= camPos.y;
        m.m32 -= camPos.z;
        models.ModelAnimate(d->model, m, d->scale, camPos, camTarg - camPos, 0xFFFFFFFFu);
        // Animation works relative to the camera, but events get the matrix at its world place, so
        // the camera position is added back first. Events run even with doodads switched off; only
        // the queuing depends on show.
        m.m30 += camPos.x;
        m.m31 += camPos.y;
        m.m32 += camPos.z;
        if (models.ModelProcessEvents) {
            models.ModelProcessEvents(d->model, m);
        }
        if (show) {
            models.ModelAddToScene(d->model, d->camDistance > farFog ? 7u : 0u);
        }
    }
}

/// The game's objects: told which entities were seen (event 1) and which
/// were only updated (event 2); a seen one drawn as an object of the scene
/// casts its blob shadow first.
void CWorldScene::RenderObjects() {
    Pass("objects");
    while (CMapEntity* e = sortTable.visEntityList.Head()) {
        e->sceneLink.Unlink();
        if (!(e->state0 & 0x10) && (e->state1 & 0x80)) {
            // The rotation rows are scaled and the translation made relative to the camera,
            // matching the space the rest of the scene is drawn in.
            const C33Matrix r(e->rotation);
            const float s = e->scale;
            const C44Matrix m(r.m00 * s, r.m01 * s, r.m02 * s, 0.0f, r.m10 * s, r.m11 * s, r.m12 * s, 0.0f, r.m20 * s,
                              r.m21 * s, r.m22 * s, 0.0f, e->position.x - camPos.x, e->position.y - camPos.y,
                              e->position.z - camPos.z, 1.0f);
            ShadowRender(e->model, m, nullptr);
        }
        if (entityHandler) {
            entityHandler(entityHandlerParam, 1, e->guid, e->handlerParam);
        }
        ++nObjectsRendered;
    }
    // These are counted as well, so nObjectsRendered covers seen and update-only entities
    // together. Both lists are drained even when no handler is set.
    while (CMapEntity* e = sortTable.nonVisEntityList.Head()) {
        e->sceneLink.Unlink();
        if (entityHandler) {
            entityHandler(entityHandlerParam, 2, e->guid, e->handlerParam);
        }
        ++nObjectsRendered;
    }
}

namespace {

// The world transform of a chunk's vertices: the chunk's origin relative to
// the camera, as the scene draws everything.
void SetChunkWorld(const CMapChunk* chunk) {
    C44Matrix m;
    m.m30 = chunk->chunkPos.x - CWorldScene::camPos.x;
    m.m31 = chunk->chunkPos.y - CWorldScene::camPos.y;
    m.m32 = chunk->chunkPos.z - CWorldScene::camPos.z;
    GxXformSet(GxXform_World, m);
}

// The chunk's world transform and the map lights nearest it.
void PlaceLitChunk(CMapChunk* chunk) {
    SetChunkWorld(chunk);
    CMapLights::SelectLight(chunk);
}

}  // namespace

void CWorldScene::RenderChunks() {
    Pass("chunks");
    GxRsPush();
    const bool details = Enabled(WORLD_ENABLE_DETAIL_DOODADS_ON) && CDetailDoodad::density > 0;
    while (CMapChunk* c = sortTable.visChunkList.Head()) {
        c->sceneLink.Unlink();
        // Chunks near enough keep their detail doodads for the alpha pass.
        if (details && c->camDistance < CDetailDoodad::distance) {
            // Detail doodads are built the first time the chunk comes within range and kept on the
            // chunk. Creation may still leave the pointer null, so it is tested again before use.
            if (c->detailDoodadInst == nullptr) {
                CDetailDoodad::CreateChunkDoodads(c);
            }
            // A chunk whose layers scatter nothing has nothing to draw.
            if (c->detailDoodadInst != nullptr && !c->detailDoodadInst->Empty()) {
                // The alpha list has its own link in the chunk, separate from the sceneLink
                // released above. A chunk is queued here whether or not the terrain bit below lets
                // it be drawn.
                sortTable.alphaChunkList.LinkNode(c, LINK_BEFORE, nullptr);
            }
        }
        if (Enabled(0x2)) {
            PlaceLitChunk(c);
            MapChunkRender(c);
        }
    }
    GxRsPop();
}

void CWorldScene::RenderMagma() {
    Pass("magma");
    if (sortTable.visLiquids[LQ_MAGMA].Head() == nullptr) {
        return;
    }
    GxRsPush();
    GxRsSet(GxRs_Culling, 0);
    GxRsSet(GxRs_Lighting, 0);
    GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_Opaque));
    while (CChunkLiquid* l = sortTable.visLiquids[LQ_MAGMA].Head()) {
        l->sceneLink.Unlink();
        // With liquids switched off the list is still emptied, here as in the water passes.
        if (Enabled(0x1000000)) {
            PlaceLitChunk(l->owner);
            MapRenderChunkLiquid(l);
        }
    }
    GxRsPop();
}

/// The detail doodads of the chunks drawn this frame, each relative to the
/// camera and lit like its chunk, at a texture LOD bias of 0.5; after them
/// stage 0's bias is 0.5 less the world's.
void CWorldScene::RenderAlpha() {
    Pass("details");
    GxRsPush();
    GxXformPush(GxXform_World);
    GxRsSet(GxRs_TexLodBias0, 0.5f);
    while (CMapChunk* c = sortTable.alphaChunkList.Head()) {
        c->alphaLink.Unlink();
        // The instance is checked again because this pass runs separately from RenderChunks, which
        // queued the chunk.
        if (c->detailDoodadInst == nullptr) {
            continue;
        }
        PlaceLitChunk(c);
        c->detailDoodadInst->RenderAlpha();
    }
    GxRsSet(GxRs_TexLodBias0, 0.5f - CWorld::texLodBias);
    GxXformPop(GxXform_World);
    GxRsPop();
}

void CWorldScene::RenderAlphaWater() {
    // Both water passes blend without writing depth, so their order decides what is laid over
    // what: ocean, then river, then ripples.
    RenderOcean();
    RenderWater();
    CMap::Render0Ripples();
}

namespace {

// One water pass over a kind's list: the states once, then every liquid
// unlinked, and drawn while liquids are switched on. Unit 0 takes the water
// colour, unit 1 the surface at world coordinates times `scale`; rivers
// with the reflective program read the sky on unit 2.
void RenderLiquidList(SCENELIQUIDLIST& list, CGxTex* colorTex, float scale, bool reflective) {
    GxRsPush();
    GxRsSet(GxRs_Culling, 0);
    GxRsSet(GxRs_Texture0, static_cast<void*>(colorTex));
    GxRsSet(EGxRenderState(GxRs_TexGen0 + 1), int32_t(GxTexGen_WorldPos));
    GxRsSet(EGxRenderState(GxRs_TexTransform0 + 1), int32_t(GxTS_Transform));
    GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_Alpha));
    GxRsSet(GxRs_DepthWrite, 0);
    GxRsSet(GxRs_TexBlend0, int32_t(GxTexBlend_Modulate));
    GxRsSet(GxRs_MatDiffuse, CImVector(0xFFFFFFFFu));
    GxRsSet(GxRs_Lighting, 0);
    GxXformPush(GxXform_World);
    // The geometry is drawn relative to the camera: unit 1 reads
    // (position + camera) x scale, the world's own place on the surface.
    C44Matrix surface;
    // With scale 0.11, a camera at x = 100 and a vertex 10 units ahead, the coordinate is (10 +
    // 100) * 0.11 = 12.1. It depends on the world position alone, so the pattern stays in place as
    // the camera moves.
    surface.m00 = surface.m11 = surface.m22 = scale;
    surface.m30 = CWorldScene::camPos.x * scale;
    surface.m31 = CWorldScene::camPos.y * scale;
    surface.m32 = CWorldScene::camPos.z * scale;
    GxXformPush(EGxXform(GxXform_Tex0 + 1), surface);
    bool skyPushed = false;
    if (CMap::enableSpecularWater) {
        GxRsSet(GxRs_MatSpecular, CImVector(0xFFFFFFFFu));
        GxRsSet(GxRs_MatSpecularExp, 6.0f);
        CGxPixelShader* program = CMap::psOcean0_s;
        // The reflective program is used only if it exists and is valid; otherwise rivers share
        // the plain one with the ocean and unit 2 is left alone.
        if (reflective && CMap::psOcean0_sr != nullptr && CMap::psOcean0_sr->m_valid != 0) {
            // The sky at u = 0.5 and v = 0.5 + 0.225 z of unit 2's
            // reflection coordinate.
            GxRsSet(EGxRenderState(GxRs_Texture0 + 2), static_cast<void*>(CMap::skyTexid));
            GxRsSet(EGxRenderState(GxRs_TexGen0 + 2), int32_t(GxTexGen_ReflectionMap));
            GxRsSet(EGxRenderState(GxRs_TexTransform0 + 2), int32_t(GxTS_Transform));
            C44Matrix sky(0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.225f, 1.0f, 0.0f, 0.5f, 0.5f, 0.0f,
                          1.0f);
            GxXformPush(EGxXform(GxXform_Tex0 + 2), sky);
            skyPushed = true;
            program = CMap::psOcean0_sr;
        }
        GxRsSet(GxRs_PixelShader, static_cast<void*>(program));
    } else {
        // Without the program the surface is added on unit 1.
        GxRsSet(GxRs_PixelShader, static_cast<void*>(nullptr));
        GxRsSet(EGxRenderState(GxRs_TexBlend0 + 1), int32_t(GxTexBlend_Add));
    }
    const bool liquids = Enabled(0x01000000u);
    while (CChunkLiquid* l = list.Head()) {
        l->sceneLink.Unlink();
        if (liquids) {
            PlaceLitChunk(l->owner);
            MapRenderChunkLiquid(l);
        }
    }
    // Unit 2's matrix was pushed only on the reflective path, so it is popped on that path alone.
    // The pops undo the pushes in reverse order.
    if (skyPushed) {
        GxXformPop(EGxXform(GxXform_Tex0 + 2));
    }
    GxXformPop(EGxXform(GxXform_Tex0 + 1));
    GxXformPop(GxXform_World);
    GxRsPop();
}

}  // namespace

void CWorldScene::RenderOcean() {
    Pass("ocean");
    SCENELIQUIDLIST& list = sortTable.visLiquids[LQ_OCEAN];
    if (list.Head() != nullptr) {
        // At 0.11 one texture unit spans about 9.1 world units; the river's 0.14 makes that about
        // 7.1.
        RenderLiquidList(list, CMap::oceanDiffTexid, 0.11f, false);
    }
}

void CWorldScene::RenderWater() {
    Pass("river");
    SCENELIQUIDLIST& list = sortTable.visLiquids[LQ_RIVER];
    if (list.Head() != nullptr) {
        RenderLiquidList(list, CMap::riverDiffTexid, 0.14f, true);
    }
}

void CWorldScene::RenderHorizon() {
    if (sortTable.visAreaLowList.Head() == nullptr) {
        return;
    }
    C44Matrix saved, proj;
    GxXformProjection(saved);
    // The same range as in CullHorizon, so tiles are drawn with the projection they were culled
    // for. The list only fills after that projection was built, which is why the result is not
    // tested below.
    float nearDist = std::max(1.0f, camera.farDist - 33.0f);
    float farDist = std::max(nearDist + 1.0f, MapWorldParams().horizonFarClip);
    GxuXformCreateProjection(camera.fovRadians, camera.aspect, nearDist, farDist, proj);
    GxXformSetProjection(proj);
    C44Matrix tr;
    tr.m30 = -camPos.x;
    tr.m31 = -camPos.y;
    tr.m32 = -camPos.z;
    // The tiles are placed by the camera offset alone, so their vertices are taken as world
    // coordinates, without an origin per tile as chunks have.
    GxXformPush(GxXform_World, tr);
    CImVector fog = DayNightGetInfo()->worldFogColor;
    while (CMapAreaLow* low = sortTable.visAreaLowList.Head()) {
        low->sceneLink.Unlink();
        if (Enabled(0x4000000)) {
            MapRenderAreaLow(low, fog);
        }
    }
    GxXformPop(GxXform_World);
    // The saved projection must return, because the terrain drawn next needs the camera's normal
    // depth range.
    GxXformSetProjection(saved);
}
