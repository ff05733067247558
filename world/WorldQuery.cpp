// The world's geometric queries (see the header).

#include <cfloat>
#include <cmath>

#include "db/ClientDB.h"
#include "db/DBArea.h"
#include "map/MapEntity.h"
#include "map/MapObjDef.h"
#include "map/MapQuery.h"
#include "world/WorldFrustum.h"
#include "world/WorldMapObj.h"
#include "world/WorldQuery.h"
#include "world/WorldScene.h"

using namespace NVeltrax;

namespace {

// Answers questions about the world's geometry: ray hits, facets and triangles, area, fog,
// building names and liquids, plus clipping of polygons to a unit box. Most queries check or
// prepare their input and hand the search to CMapQuery, while the building queries start from the
// group an entity is linked to. NDCXform builds the matrix into the unit box in which NDCClip
// works. Some results live in static storage, so NDCClip's output must be used before its next
// call and these functions must not run on two threads at once.
CWorldQuery::ISGHOSTPROC s_isGhost = nullptr;
// The world's starting bit that lets buildings answer the area query.
constexpr uint32_t kEnableMapObjAreas = 0x100;

}  // namespace

bool CWorldQuery::Intersect(const C3Vector& start, const C3Vector& end, C3Vector* ip, float* dist, uint32_t flags) {
    // dist is read as well as written: it must come in as a fraction from 0 to 1. The negated test
    // refuses NaN too.
    if (!ip || !dist || !(*dist >= 0.0f && *dist <= 1.0f)) {
        return false;
    }
    return CMapQuery::VectorIntersect(start, end, ip, dist, flags);
}

bool CWorldQuery::GetFacet(const C3Segment& seg, float& dist, C4Plane& plane, uint32_t flags) {
    if (flags & WQF_liquid) {
        return false;  // liquids are not surfaces here
    }
    return CMapQuery::GetFacet(seg, dist, plane, flags);
}

bool CWorldQuery::GetFacets(const CAaBox& box, CWFacetData* facets, uint32_t flags, uint32_t* resultFlags) {
    QASSERT(facets);
    facets->Empty();
    if (resultFlags) {
        *resultFlags = 0;
    }
    if (!(flags & WQF_walkable)) {
        return CMapQuery::GetFacets(box, facets, flags, resultFlags);
    }
    // Static, so the list's storage is kept between calls.
    static CWFacetData s_all;
    bool ok = CMapQuery::GetFacets(box, &s_all, flags, resultFlags);
    for (uint32_t i = 0; i < s_all.facets.Count(); ++i) {
        const CFacet& f = s_all.facets[i];
        // 0.64278764 is the cosine of 50 degrees, so with unit normals a facet counts as walkable
        // up to that slope. A normal z of 0.7 (about 46 degrees) stays and 0.6 (about 53) is
        // dropped.
        if (f.plane.n.z >= 0.64278764f) {
            *facets->facets.New() = f;
            *facets->guids.New() = i < s_all.guids.Count() ? s_all.guids[i] : 0;
        }
    }
    // The result and resultFlags describe the unfiltered query, so true can come with an empty
    // facet list.
    return ok;
}

bool CWorldQuery::GetFacets(const CWFrustum& frustum, CWFacetData* facets, uint32_t flags, uint32_t* resultFlags) {
    QASSERT(facets);
    CMapObjFrustum f;
    f.planeCount = 6;
    for (uint32_t i = 0; i < 6; ++i) {
        f.planes[i] = frustum.planes[i];
    }
    for (uint32_t i = 0; i < 8; ++i) {
        f.corners[i] = frustum.corners[i];
    }
    return CMapQuery::GetFacets(f, facets, flags, resultFlags);
}

bool CWorldQuery::GetTris(const CAaBox& box, CWTriData& result, uint32_t flags) {
    return CMapQuery::GetTris(box, result, flags);
}

uint32_t CWorldQuery::QueryAreaId(const C3Vector& p) {
    const MapRec* map = g_mapDB.GetRecord(CMap::mapId);
    // A dungeon map with an area of its own answers at once, without any ray.
    if (CMap::bDungeon && map && map->m_AreaTableID != 0) {
        return uint32_t(map->m_AreaTableID);
    }
    AreaProbe probe;
    // The ray starts 0.33 above the point so that a floor exactly at its height is still hit. At z
    // 100 it runs from 100.33 down to -1660.
    const C3Vector p0(p.x, p.y, p.z + 0.33f), p1(p.x, p.y, p.z - 1760.0f);
    ++CMapQuery::cCount;  // a fresh stamp: doodads are tested again
    float tTerrain = 1.0f, tMapObj = 1.0f;
    const bool terrain = CMapQuery::VectorIntersectTerrain(p0, p1, &tTerrain, 0x111, nullptr);
    CMapObj* mapObj = nullptr;
    CMapObjDef* def = nullptr;
    // The building counts unless the terrain is hit first. With a floor 0.33 below the ray's start
    // and terrain 10.33 below, the fractions are about 0.0002 and 0.0059, so the building wins. A
    // tie also goes to the building.
    if ((MapWorldParams().enables & kEnableMapObjAreas) &&
        CMapQuery::VectorIntersectMapObjs(p0, p1, 0x111, 0, &tMapObj, nullptr, &mapObj, &def) && mapObj && def &&
        !(terrain && tMapObj > tTerrain)) {
        probe.hitMapObject = true;
        probe.wmoID = int32_t(mapObj->rootId);
        probe.nameSetID = def->nameSet;
    }
    probe.chunkAreaID = int32_t(CMapQuery::QueryAreaId(p));
    return uint32_t(AreaOfPosition(map, false, probe));
}

void CWorldQuery::SetIsGhostProc(ISGHOSTPROC proc) { s_isGhost = proc; }

bool CWorldQuery::QueryMapObjFog(const CMapEntity* entity, SMOFog::Fogs& fogs, float& value) {
    // A ghost gets no building fog, from the camera or from an entity. Without a registered
    // callback nobody counts as a ghost.
    if (s_isGhost && s_isGhost()) {
        return false;
    }
    if (!entity) {
        return CWorldMapObjs::QueryCameraFog(CWorldScene::camPos, fogs, value) != 0;
    }
    if (!(entity->GetType() & CMapBaseObj::Type_Entity) || !(entity->state0 & 0x80)) {
        return false;
    }
    return entity->QueryMapObjFog(fogs, value) != 0;
}

namespace {

// The pointers may be used only after Find has returned true. A null entity gives false.
struct Inside {
    CMapObjDef* def = nullptr;
    CMapObj* mapObj = nullptr;
    CMapObjDefGroup* defGroup = nullptr;
    CMapObjGroup* group = nullptr;
    bool Find(const CMapEntity* e) { return e && e->GetMapObjAndGroup(def, mapObj, defGroup, group); }
};

}  // namespace

/// Whether the entity is linked to a group of a map object.
bool CWorldQuery::QueryObjectInside(const CMapEntity* entity) {
    Inside in;
    return in.Find(entity);
}

int CWorldQuery::QueryMapObjZoneName(const CMapEntity* entity, const char*& name) {
    Inside in;
    const WMOAreaTableRec* rec = nullptr;
    // Group -1 asks for the row of the whole building, not of one group.
    if (!in.Find(entity) || !SDBWMOAreaTableLookup(int32_t(in.mapObj->rootId), in.def->nameSet, -1, rec)) {
        return 0;
    }
    const char* own = rec->m_AreaName.Get();
    if (own && *own) {
        name = own;
        return 1;
    }
    if (rec->m_AreaTableID == 0) {
        return 0;
    }
    const AreaTableRec* area = g_areaTableDB.GetRecord(rec->m_AreaTableID);
    // Climbs one level only: an area whose parent is 40 gives the name of area 40, and an area
    // without a parent gives its own.
    if (area && area->m_ParentAreaID != 0) {
        area = g_areaTableDB.GetRecord(area->m_ParentAreaID);
    }
    const char* text = area ? area->m_AreaName.Get() : nullptr;
    if (!text) {
        return 0;
    }
    name = text;
    return 1;
}

int CWorldQuery::QueryMapObjSubzoneName(const CMapEntity* entity, const char*& name, uint32_t& groupIndex) {
    Inside in;
    if (!in.Find(entity)) {
        return 0;
    }
    // The lookup runs once per placed group. A miss is stored as an empty string, which differs
    // from null and so stops further lookups. The stored pointer refers to the found text, not to
    // a copy.
    if (!in.defGroup->subzoneName) {
        const char* found =
            SDBWMOAreaTableLookup(int32_t(in.mapObj->rootId), in.def->nameSet, int32_t(in.group->groupId));
        in.defGroup->subzoneName = found ? found : "";
    }
    // Written before the name is tested, so an entity inside an unnamed group still gets its index
    // although the result is 0.
    groupIndex = in.defGroup->groupIndex;
    if (!*in.defGroup->subzoneName) {
        return 0;
    }
    name = in.defGroup->subzoneName;
    return 1;
}

int CWorldQuery::QueryMapObjAreaTable(const CMapEntity* entity, const WMOAreaTableRec*& group,
                                      const WMOAreaTableRec*& building) {
    Inside in;
    if (!in.Find(entity)) {
        return 0;
    }
    const int32_t root = int32_t(in.mapObj->rootId);
    // Both rows are needed for success, so the caller may use them only when the result is 1.
    if (!SDBWMOAreaTableLookup(root, in.def->nameSet, int32_t(in.group->groupId), group)) {
        return 0;
    }
    return SDBWMOAreaTableLookup(root, in.def->nameSet, -1, building) ? 1 : 0;
}

void CWorldQuery::QueryLiquidSounds(const CMapEntity* entity, float radius, int found[LIQUID_SOUND_KINDS],
                                    C3Vector offsets[LIQUID_SOUND_KINDS], float squared[LIQUID_SOUND_KINDS]) {
    for (uint32_t i = 0; i < LIQUID_SOUND_KINDS; ++i) {
        found[i] = 0;
        offsets[i] = C3Vector(0.0f, 0.0f, 0.0f);
        // The largest float makes any real squared distance count as nearer.
        squared[i] = FLT_MAX;
    }
    if (!entity) {
        return;
    }
    uint32_t leastExteriorDepth = 9999;
    if (entity->state0 & 0x80) {
        const auto& links = entity->parentLinkList;
        for (CMapBaseObjLink* link = links.Head(); link; link = links.Next(link)) {
            // The cast below is valid only for group parents, so other links are passed over.
            if (!link->parent || !(link->parent->GetType() & CMapBaseObj::Type_MapObjDefGroup)) {
                continue;
            }
            const CMapObjDefGroup* g = static_cast<const CMapObjDefGroup*>(link->parent);
            const CMapObjDef* def = g->owner;
            if (!def || !def->mapObj) {
                continue;
            }
            // The inverse matrix takes the entity's position from the world into the building's
            // own space.
            def->mapObj->QueryLiquidSounds(g->groupIndex, g->groupIndex, 0, leastExteriorDepth,
                                           entity->position * def->invMat, found, offsets, squared);
        }
        // Still 9999 when no linked group lowered it, which also ends the search here. A depth of
        // 0 or 1 goes on to the terrain.
        if (leastExteriorDepth > 1) {
            return;  // deep inside: the terrain's liquids are not heard
        }
    }
    CMapQuery::QueryLiquidSounds(entity->position, radius, found, offsets, squared);
}

bool CWorldQuery::QueryLiquidStatus(const C3Vector& p, uint32_t& type, float& level, C3Vector& flow) {
    uint32_t flag = 0;
    return CMapQuery::QueryLiquidStatus(p, type, level, flow, flag) != 0;
}

bool CWorldQuery::NDCXform(const C3Vector c[8], C44Matrix& out, bool translate) {
    // The edges from corner 0 to corners 3, 1 and 4 become the unit axes, so the inverse sends
    // corner 0 to (0,0,0) and corner 3 to (1,0,0). For a 10 by 4 by 2 box at (5,5,5), the point
    // (10,7,6) becomes (0.5,0.5,0.5). Without translate the matrix suits directions.
    C3Vector x = c[3] - c[0], y = c[1] - c[0], z = c[4] - c[0];
    C44Matrix m(x.x, x.y, x.z, 0.0f, y.x, y.y, y.z, 0.0f, z.x, z.y, z.z, 0.0f, translate ? c[0].x : 0.0f,
                translate ? c[0].y : 0.0f, translate ? c[0].z : 0.0f, 1.0f);
    float det = m.Determinant();
    // A box with almost no volume has no usable inverse, so out is zeroed.
    if (std::fabs(det) < 2.3841858e-07f) {
        out = C44Matrix(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
        return false;
    }
    out = m.Inverse(det);
    return true;
}

namespace {

constexpr uint32_t kPool = 32;

// A polygon corner with its signed distances to the six box planes, negative outside. p refers to
// a caller's point or to s_pool and owns nothing.
struct ClipPoint {
    C3Vector* p;
    float d[6];
    uint32_t code;
};

C3Vector s_pool[kPool];
ClipPoint s_frames[2][kPool];

void Classify(ClipPoint& cp) {
    const C3Vector& v = *cp.p;
    cp.d[0] = v.x;
    cp.d[1] = 1.0f - v.x;
    cp.d[2] = v.y;
    cp.d[3] = 1.0f - v.y;
    cp.d[4] = v.z;
    cp.d[5] = 1.0f - v.z;
    cp.code = 0;
    for (int i = 0; i < 6; ++i) {
        // A point exactly on a plane counts as inside. An x of 1.25 gives d[1] = -0.25 and sets
        // bit 30.
        if (cp.d[i] < 0.0f) {
            cp.code |= 1u << (31 - i);
        }
    }
}

}  // namespace

// Cuts the polygon by one plane after another, reading one frame and writing the other. On false,
// out and outCount are untouched. On true, the pointers may refer to the caller's points, which
// must outlive the result.
bool CWorldQuery::NDCClip(C3Vector* points, uint32_t count, C3Vector**& out, uint32_t& outCount) {
    static C3Vector* s_out[kPool];
    if (count == 0 || count >= kPool) {
        return false;  // a polygon too large for the clip's tables is refused
    }
    ClipPoint* in = s_frames[0];
    uint32_t all = ~0u, any = 0;
    for (uint32_t i = 0; i < count; ++i) {
        in[i].p = &points[i];
        Classify(in[i]);
        all &= in[i].code;
        any |= in[i].code;
    }
    // A bit common to all points means the whole polygon lies outside one plane.
    if (all) {
        return false;
    }
    if (!any) {
        for (uint32_t i = 0; i < count; ++i) {
            s_out[i] = &points[i];
        }
        out = s_out;
        outCount = count;
        return true;
    }
    // used is not reset between planes, because points cut by an earlier plane may still be
    // corners of the polygon.
    uint32_t used = 0, n = count, frame = 0;
    for (int plane = 0; plane < 6; ++plane) {
        uint32_t bit = 1u << (31 - plane);
        if (!(any & bit)) {
            continue;
        }
        ClipPoint* src = s_frames[frame];
        ClipPoint* dst = s_frames[frame ^ 1];
        uint32_t m = 0;
        // Starting from the last point brings in the closing edge.
        const ClipPoint* prev = &src[n - 1];
        for (uint32_t i = 0; i < n; ++i) {
            const ClipPoint& cur = src[i];
            float g = prev->d[plane], f = cur.d[plane];
            if ((g < 0.0f) != (f < 0.0f)) {
                if (used >= kPool || m >= kPool - 1) {
                    return false;  // more points than the tables hold
                }
                float div = g - f == 0.0f ? 0.0001f : g - f;
                // The crossing is stored before the current point, which keeps the corner order.
                // From x -0.25 to 0.75 at the plane x = 0, g / div is -0.25 / -1 = 0.25, which
                // lands on 0.
                s_pool[used] = *prev->p + (*cur.p - *prev->p) * (g / div);
                dst[m].p = &s_pool[used++];
                Classify(dst[m]);
                ++m;
            }
            if (f >= 0.0f) {
                if (m >= kPool - 1) {
                    return false;
                }
                dst[m++] = cur;
            }
            prev = &cur;
        }
        n = m;
        frame ^= 1;
        if (n == 0) {
            return false;
        }
        // Collected afresh, since the cut removed some points and added others; the next planes
        // are skipped or cut by these codes.
        any = 0;
        for (uint32_t i = 0; i < n; ++i) {
            any |= s_frames[frame][i].code;
        }
    }
    for (uint32_t i = 0; i < n; ++i) {
        s_out[i] = s_frames[frame][i].p;
    }
    out = s_out;
    outCount = n;
    return true;
}
