// The queries of one map object in its own coordinates: triangles in a box,
// a frustum or along a segment (through each group's BSP), liquid facets,
// liquid status, and the portal a segment crosses. Results go to the static
// tables of CWTriData; nothing is allocated per query.

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "map/CMapObj.h"

using namespace NVeltrax;

// One set of tables serves all queries: a query appends its batches at the counters, so results of
// several queries add up until Reset sets the counters back. After that the next query writes over
// what older batches pointed at.
uint32_t CWTriData::resultFlags = 0;
uint32_t CWTriData::nBatches = 0;
uint32_t CWTriData::nTriIndices = 0;
uint32_t CWTriData::nVertexIndices = 0;
uint32_t CWTriData::nMatrices = 0;
// A batch holds pointers into the index tables below and into the group's own vertex and normal
// vectors, so it is good only while those vectors keep their storage.
CWTriData::Batch CWTriData::batches[CWTriData::MAX_BATCHES];
uint16_t CWTriData::triIndices[CWTriData::MAX_TRI_INDICES];
uint16_t CWTriData::vertexIndices[CWTriData::MAX_VERTEX_INDICES];
C44Matrix CWTriData::matrices[CWTriData::MAX_MATRICES];

/// Zeroes the five counters before a query.
void CWTriData::Reset() {
    // The tables keep their old contents; GetTrisFromQuery clears a batch slot before it fills it.
    resultFlags = 0;
    nBatches = 0;
    nTriIndices = 0;
    nVertexIndices = 0;
    nMatrices = 0;
}

CWTriData::Batch& CWTriData::GetBatch(uint32_t b) {
    QASSERT(b < nBatches);
    return batches[b];
}

// A batch whose indices did not fit the shared table has a null vertexIndices, so a caller tests
// that first, as TriDataToFacetData does.
uint16_t CWTriData::Batch::GetIndex(uint32_t i) const {
    QASSERT(vertexIndices);
    QASSERT(i < indexCount);
    return vertexIndices[i];
}

// Both lists shrink together because guids[i] belongs to facets[i] and FillGuids takes the guid
// count as the first facet still without one.
void CWFacetData::Empty() {
    facets.SetCount(0);
    guids.SetCount(0);
}

/// The facet of a triangle with its unit normal; a triangle whose cross
/// product is not longer than 2^-23 has no plane and is left out.
bool CWFacetData::AddFacet(const C3Vector& p0, const C3Vector& p1, const C3Vector& p2) {
    // The length of the cross product is twice the triangle's area. Legs of 0.001 at a right angle
    // give 1e-6 and pass, legs of 0.0003 give 9e-8 and add nothing, so fewer facets than triangles
    // can come out.
    if (C3Vector::Cross(p1 - p0, p2 - p0).Mag() <= 1.1920929e-07f) {
        return false;
    }
    CFacet* f = facets.New();
    f->Set(p0, p1, p2);
    return true;
}

// Gives the guid to the facets added since the last fill and leaves earlier entries alone. With 5
// facets and 3 guids, entries 3 and 4 are written.
void CWFacetData::FillGuids(uint64_t guid) {
    uint32_t from = guids.Count();
    if (from >= facets.Count()) {
        return;
    }
    guids.SetCount(facets.Count());
    for (uint32_t i = from; i < guids.Count(); ++i) {
        guids[i] = guid;
    }
}

// Converts all batches gathered since the last Reset, whichever query made them, and tags the new
// facets with one guid. The first parameter has no name because the tables are static.
void TriDataToFacetData(const CWTriData&, CWFacetData& facets, uint64_t guid) {
    uint32_t before = facets.facets.Count();
    for (uint32_t b = 0; b < CWTriData::nBatches; ++b) {
        const CWTriData::Batch& batch = CWTriData::batches[b];
        // This batch found the vertex index table full and has no corners to read.
        if (!batch.vertexIndices) {
            continue;
        }
        // The bound admits whole triples only: with 7 indices the loop takes those at 0 and 3 and
        // leaves the last one.
        for (uint32_t i = 0; i + 2 < batch.indexCount; i += 3) {
            C3Vector p[3];
            for (int k = 0; k < 3; ++k) {
                p[k] = batch.vertices[batch.vertexIndices[i + k]];
                // Without a matrix the vertices are passed on in the group's own coordinates.
                if (batch.matrix) {
                    p[k] = p[k] * *batch.matrix;
                }
            }
            facets.AddFacet(p[0], p[1], p[2]);
        }
    }
    // Facets that an earlier step added without a guid take this one too, even if this call added
    // none.
    if (facets.facets.Count() != before || facets.guids.Count() < facets.facets.Count()) {
        facets.FillGuids(guid);
    }
}

namespace {}  // namespace

// ---------------------------------------------------------------------------
// One group

/// Makes a batch of the query's hit faces; table limits set bit 0 of the
/// result flags and drop the excess.
void CMapObjGroup::GetTrisFromQuery(CWTriData&, BspQuery&, const void* owner, const C44Matrix* matrix, uint32_t flags) {
    // The flags are merged before the early return, so what the walk put into them reaches the
    // caller even when no face was hit.
    CWTriData::resultFlags |= flags;
    const uint32_t hits = BspQuery::hitFaceSub;
    if (hits == 0) {
        return;
    }
    // The last slot stays unused: were the limit 4, the third batch would still be made and the
    // fourth refused.
    if (CWTriData::nBatches + 1 >= CWTriData::MAX_BATCHES) {
        CWTriData::resultFlags |= 1;
        return;
    }
    CWTriData::Batch& b = CWTriData::batches[CWTriData::nBatches++];
    // The slot may still hold a batch from before the last Reset, and the null pointers tested
    // below depend on a fresh one.
    b = CWTriData::Batch{};
    // Starts at the highest 16-bit value so that the first vertex seen lowers it. MapObjParseGroup
    // allows at most 65535 vertices, so 0xFFFF is not itself a vertex number.
    b.minIndex = 0xFFFF;
    b.owner = owner;
    b.matrix = matrix;
    b.vertices = vertices.data();
    b.normals = normals.data();
    // A batch gets room for all of its corners or for none: 10 hits need 30 free entries and one
    // more to spare. This table and the face table are judged apart, so a batch can have one list
    // without the other.
    if (CWTriData::nVertexIndices + 3 * hits < CWTriData::MAX_VERTEX_INDICES) {
        b.vertexIndices = CWTriData::vertexIndices + CWTriData::nVertexIndices;
        CWTriData::nVertexIndices += 3 * hits;
        b.indexCount = uint16_t(3 * hits);
    } else {
        CWTriData::resultFlags |= 1;
    }
    if (CWTriData::nTriIndices + hits < CWTriData::MAX_TRI_INDICES) {
        b.triIndices = CWTriData::triIndices + CWTriData::nTriIndices;
        CWTriData::nTriIndices += hits;
        b.triCount = uint16_t(hits);
    } else {
        CWTriData::resultFlags |= 1;
    }
    // Runs even when neither list had room, because the lowest and highest vertex number are still
    // taken over all hits.
    for (uint32_t i = 0; i < hits; ++i) {
        uint16_t face = BspQuery::hitFaces[i];
        if (b.triIndices) {
            b.triIndices[i] = face;
        }
        for (int k = 0; k < 3; ++k) {
            // Face f owns the entries 3f to 3f + 2, so face 7 reads 21, 22 and 23. The reader has
            // checked that the BSP's faces stay below the polygon count and that three indices
            // exist for each polygon.
            uint16_t v = indices[3 * face + k];
            if (b.vertexIndices) {
                b.vertexIndices[3 * i + k] = v;
            }
            if (v < b.minIndex) {
                b.minIndex = v;
            }
            if (v > b.maxIndex) {
                b.maxIndex = v;
            }
        }
    }
}

// The walk leaves its hits in the static list of BspQuery, GetTrisFromQuery turns them into a
// batch, and the marks on the polygons are cleared last for the next query. A true result means
// faces were hit, not that they fitted the tables; bit 0 of the result flags tells that.
bool CMapObjGroup::GetTris(CWTriData& result, const CAaBox& box, const void* owner, const C44Matrix* matrix,
                           uint32_t mask) {
    uint32_t flagWord = 0;
    BspQuery query(&flagWord);
    BspQueryBox(*this, box, mask, &flagWord);
    GetTrisFromQuery(result, query, owner, matrix, flagWord);
    // Read before the marks are cleared, so the answer does not depend on what the clearing does
    // to the static list.
    bool hit = BspQuery::hitFaceSub > 0;
    BspClearMarks(*this);
    return hit;
}

// Same order of steps as the box query; only the walk through the BSP differs.
bool CMapObjGroup::GetTris(CWTriData& result, const CMapObjFrustum& frustum, const void* owner, const C44Matrix* matrix,
                           uint32_t mask) {
    uint32_t flagWord = 0;
    BspQuery query(&flagWord);
    BspQueryFrustum(*this, frustum, mask, &flagWord);
    GetTrisFromQuery(result, query, owner, matrix, flagWord);
    bool hit = BspQuery::hitFaceSub > 0;
    BspClearMarks(*this);
    return hit;
}

// Here t goes by reference into the walk, so the caller's limit carries over from one group to the
// next. There is no flag word for this walk, hence the null pointer and the 0 passed on as flags.
bool CMapObjGroup::GetTris(CWTriData& result, const C3Segment& seg, float& t, const void* owner,
                           const C44Matrix* matrix, uint32_t mask) {
    BspQuery query(nullptr);
    BspQuerySegment(*this, seg, t, mask);
    bool hit = BspQuery::hitFaceSub > 0;
    if (hit) {
        GetTrisFromQuery(result, query, owner, matrix, 0);
    }
    BspClearMarks(*this);
    return hit;
}

/// Liquid tiles under the box (building coordinates) as world facets.
bool CMapObjGroup::GetLiquidFacets(CWFacetData* facets, const CAaBox& box, const C44Matrix& localToWorld) const {
    // The flag alone is not enough: the reader accepts a liquid chunk with a grid of no tiles, and
    // then there is nothing to index.
    if (!(flags & SMOGroup_Liquid) || liquidTileFlags.empty()) {
        return false;
    }
    // The edge of one tile; the factor 0.24 below is its reciprocal and turns a distance from the
    // corner into a tile number.
    const float kTile = 4.1666665f;
    const float kEps = 0.019444445f;
    // Only x and y are taken relative to the liquid's corner. The heights are compared with the
    // box in building coordinates, so z stays as it is.
    C3Vector rel[2] = {C3Vector(box.b.x - liquidCorner.x, box.b.y - liquidCorner.y, box.b.z),
                       C3Vector(box.t.x - liquidCorner.x, box.t.y - liquidCorner.y, box.t.z)};
    CAaBox local = CAaBox::Bounding(rel, 2);
    // The floor matters left of the corner: a box edge at -2 gives -0.48 and so tile -1, where a
    // plain cast would give 0 and let a box outside the grid touch its first column. A box from 5
    // to 13 covers columns 1 to 3.
    int32_t minC = int32_t(std::floor(0.24f * local.b.x));
    int32_t maxC = int32_t(std::floor(0.24f * local.t.x));
    int32_t minR = int32_t(std::floor(0.24f * local.b.y));
    int32_t maxR = int32_t(std::floor(0.24f * local.t.y));
    // Must come before the clamping, which would otherwise move a box beyond the grid onto its
    // border tiles.
    if (maxC < 0 || maxR < 0 || minC >= liquidTiles.x || minR >= liquidTiles.y) {
        return false;
    }
    if (minC < 0) {
        minC = 0;
    }
    if (minR < 0) {
        minR = 0;
    }
    if (maxC >= liquidTiles.x) {
        maxC = liquidTiles.x - 1;
    }
    if (maxR >= liquidTiles.y) {
        maxR = liquidTiles.y - 1;
    }
    uint32_t before = facets->facets.Count();
    for (int32_t r = minR; r <= maxR; ++r) {
        for (int32_t c = minC; c <= maxC; ++c) {
            if ((liquidTileFlags[r * liquidTiles.x + c] & 0x0F) == LIQUID_NONE) {
                continue;
            }
            // The tile's four corners with their z outcodes.
            C3Vector p[4];
            uint32_t code[4];
            // Vertex rows are liquidVerts.x long, which differs from the tile row length. With 5
            // vertices in a row, the tile at row 1, column 2 has the corners 7, 8, 12 and 13.
            const int32_t vi[4] = {r * liquidVerts.x + c, r * liquidVerts.x + c + 1, (r + 1) * liquidVerts.x + c,
                                   (r + 1) * liquidVerts.x + c + 1};
            const int32_t col[4] = {c, c + 1, c, c + 1};
            const int32_t row[4] = {r, r, r + 1, r + 1};
            for (int k = 0; k < 4; ++k) {
                float h = liquidVertList[vi[k]].height;
                p[k] = C3Vector(liquidCorner.x + kTile * col[k], liquidCorner.y + kTile * row[k], h);
                code[k] = 0;
                // The small margin keeps liquid that lies level with the bottom or top of the box.
                // No x or y bits are needed, as the tile range has dealt with those.
                if (h - box.b.z + kEps < 0.0f) {
                    code[k] |= 4;
                }
                if (box.t.z - h + kEps < 0.0f) {
                    code[k] |= 32;
                }
            }
            // (k, k + W + 1, k + W) and (k, k + 1, k + W + 1).
            const int tris[2][3] = {{0, 3, 2}, {0, 1, 3}};
            for (const auto& tri : tris) {
                // A shared bit means that all three corners are below the box or all above it.
                // Codes 4 and 32 together share none, so a triangle that passes through the whole
                // height is kept.
                if (code[tri[0]] & code[tri[1]] & code[tri[2]]) {
                    continue;
                }
                facets->AddFacet(p[tri[0]] * localToWorld, p[tri[1]] * localToWorld, p[tri[2]] * localToWorld);
            }
        }
    }
    if (facets->facets.Count() == before) {
        return false;
    }
    // Tagging them with 0 now keeps a later FillGuids from giving these facets another guid.
    facets->FillGuids(0);
    return true;
}

/// Whether the point (building coordinates) lies in this group's liquid.
int CMapObjGroup::QueryLiquidStatus(const C3Vector& p, uint32_t& type, float& level, C3Vector& flow) const {
    // A liquid kind on the group itself fills it whole. There is no surface, so the level is the
    // largest float, and no position is tested here; CMapObj::QueryLiquidStatus has already placed
    // the point inside the group's box.
    if (liquid != LIQUID_NONE) {
        type = liquid;
        level = FLT_MAX;
        flow = C3Vector(0.0f, 0.0f, 0.0f);
        return 1;
    }
    if (!(flags & SMOGroup_Liquid) || liquidTileFlags.empty()) {
        return 0;
    }
    float fx = 0.24f * (p.x - liquidCorner.x);
    float fy = 0.24f * (p.y - liquidCorner.y);
    // Written as a negated test so that a NaN coordinate is turned away as well.
    if (!(fx >= 0.0f && fy >= 0.0f)) {
        return 0;
    }
    float flx = std::floor(fx);
    float fly = std::floor(fy);
    // Compared as floats before the casts, since converting a float that does not fit an int32_t
    // is undefined.
    if (flx >= float(liquidTiles.x) || fly >= float(liquidTiles.y)) {
        return 0;
    }
    int32_t i = int32_t(flx);
    int32_t j = int32_t(fly);
    uint8_t tile = liquidTileFlags[j * liquidTiles.x + i];
    uint32_t kind = tile & 0x0F;
    // Looks at the low two bits, so the kinds 1, 5, 9 and 13 are all turned away.
    if (kind == LIQUID_NONE || (kind & 3) == 1) {
        return 0;  // ocean tiles never answer inside a building
    }
    float wx = fx - float(i);
    float wy = fy - float(j);
    auto h = [&](int32_t c, int32_t r) { return liquidVertList[r * liquidVerts.x + c].height; };
    // Interpolates along x on both tile edges, then along y between them. With heights 10 and 12
    // on the first edge, 10 and 16 on the second and the point in the middle, top is 11, bottom 13
    // and the level 12.
    float top = h(i, j) + (h(i + 1, j) - h(i, j)) * wx;
    float bottom = h(i, j + 1) + (h(i + 1, j + 1) - h(i, j + 1)) * wx;
    float lvl = top + (bottom - top) * wy;
    // A point exactly on the surface counts as outside, and the outputs keep their old values
    // whenever 0 is returned.
    if (p.z < lvl) {
        type = kind;
        level = lvl;
        flow = C3Vector(0.0f, 0.0f, 0.0f);
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// The whole map object

bool CMapObj::GetTris(CWTriData& result, const CAaBox& box, const void* owner, const C44Matrix* matrix,
                      uint32_t flags) {
    uint32_t mask = MapObjPolyMask(flags);
    bool hit = false;
    for (uint32_t i = 0; i < groupInfo.size(); ++i) {
        if (!groupInfo[i].bounds.Overlaps(box)) {
            continue;
        }
        if (CMapObjGroup* group = GetGroup(i, 0)) {
            // The call stands left of the || so that it runs for each group; with the operands
            // swapped, the first hit would stop all further groups from adding triangles.
            hit = group->GetTris(result, box, owner, matrix, mask) || hit;
        }
    }
    return hit;
}

bool CMapObj::GetTris(CWTriData& result, const CMapObjFrustum& frustum, const void* owner, const C44Matrix* matrix,
                      uint32_t flags) {
    uint32_t mask = MapObjPolyMask(flags);
    // This box serves only to pass over groups cheaply. A group that touches it can still miss the
    // frustum, which its own BSP walk settles.
    CAaBox bounds = frustum.Bounds();
    bool hit = false;
    for (uint32_t i = 0; i < groupInfo.size(); ++i) {
        if (!groupInfo[i].bounds.Overlaps(bounds)) {
            continue;
        }
        if (CMapObjGroup* group = GetGroup(i, 0)) {
            hit = group->GetTris(result, frustum, owner, matrix, mask) || hit;
        }
    }
    return hit;
}

/// The nearest face along the segment at or before t, over every group the
/// segment meets; each group only reports hits nearer than those before it.
bool CMapObj::GetTris(CWTriData& result, const C3Segment& seg, float& t, const void* owner, const C44Matrix* matrix,
                      uint32_t flags) {
    uint32_t mask = MapObjPolyMask(flags);
    // Only the segment query widens its mask this way; the box and frustum queries ignore this
    // flag.
    if (flags & 0x4000) {
        mask |= 0x40;
    }
    bool hit = false;
    for (uint32_t i = 0; i < groupInfo.size(); ++i) {
        // Tests the full segment, not the part up to t, so a group beyond the nearest hit so far
        // is still entered and has to reject its faces by t.
        if (!CWorldMath::VectorIntersectAABox2(groupInfo[i].bounds, seg.start, seg.end)) {
            continue;
        }
        if (CMapObjGroup* group = GetGroup(i, 0)) {
            // A nearer hit adds its batch without removing those of earlier groups, so several
            // batches may remain after one segment query.
            hit = group->GetTris(result, seg, t, owner, matrix, mask) || hit;
        }
    }
    return hit;
}

// The box is in building coordinates, like the group boxes; the matrix is applied only to the
// corners of the facets that come out.
bool CMapObj::GetLiquidFacets(CWFacetData* facets, const CAaBox& box, const C44Matrix& localToWorld) const {
    bool added = false;
    for (uint32_t i = 0; i < groupInfo.size(); ++i) {
        if (!groupInfo[i].bounds.Overlaps(box)) {
            continue;
        }
        if (const CMapObjGroup* group = GetGroup(i, 0)) {
            added = group->GetLiquidFacets(facets, box, localToWorld) || added;
        }
    }
    return added;
}

/// The first group (in group order, skipping `skipFlags`) whose box holds
/// the point strictly and whose liquid holds it.
int CMapObj::QueryLiquidStatus(uint32_t skipFlags, const C3Vector& p, uint32_t& type, float& level,
                               C3Vector& flow) const {
    for (uint32_t i = 0; i < groupInfo.size(); ++i) {
        const SMOGroupInfo& info = groupInfo[i];
        if (info.flags & skipFlags) {
            continue;
        }
        const CAaBox& b = info.bounds;
        // All six comparisons are strict, so a point on the face shared by two group boxes lies in
        // neither.
        if (!(p.x > b.b.x && p.x < b.t.x && p.y > b.b.y && p.y < b.t.y && p.z > b.b.z && p.z < b.t.z)) {
            continue;
        }
        const CMapObjGroup* group = GetGroup(i, 0);
        if (group && group->QueryLiquidStatus(p, type, level, flow)) {
            return 1;
        }
    }
    return 0;
}

/// The nearest portal the segment crosses at or before t; groups[0] is the
/// group on the side where the segment starts.
bool CMapObj::VectorIntersectPortals(const C3Segment& seg, float& t, uint32_t groups[2]) const {
    C3Vector dir = seg.Direction();
    float length = dir.Mag();
    // A segment without length has no direction, and the division below would fail.
    if (length <= 1.1920929e-07f) {
        return false;
    }
    C3Ray ray(seg.start, dir / length);
    // The ray has a unit direction, so its distances are lengths, while t is a fraction of the
    // segment. For a length of 20 and t = 0.5 the limit is 10; a portal hit at 4 lowers it to 4
    // and t becomes 0.2.
    float limit = t * length;
    bool hit = false;
    for (uint32_t g = 0; g < groupPtrList.size(); ++g) {
        const CMapObjGroup* group = GetGroup(g, 0);
        if (!group || !CWorldMath::VectorIntersectAABox2(groupInfo[g].bounds, seg.start, seg.end)) {
            continue;
        }
        for (uint32_t r = 0; r < group->portalCount; ++r) {
            const SMOPortalRef& ref = portalRefs[group->portalStart + r];
            const SMOPortal& portal = portals[ref.portalIndex];
            float d = 0.0f;
            C3Vector point;
            // A distance equal to the limit passes, so a portal listed by both of its groups is
            // taken again from the second one, whose entry then stands.
            if (!Intersect(ray, portal.plane, &d, &point, 0.1f) || d < 0.0f || d > limit) {
                continue;
            }
            // Crossing the plane is not enough: the point must also lie within the portal's
            // outline, which takes at least three vertices.
            if (portal.count < 3 ||
                !Intersect(point, &portalVertices[portal.startVertex], portal.count, portal.plane.n.MajorAxis())) {
                continue;
            }
            limit = d;
            hit = true;
            float side = portal.plane.DistSigned(seg.start);
            // The sign of ref.side says on which side of the plane group g lies. With side 1 and a
            // start 3 in front of the plane the pair is g, then the neighbour; with a start 3
            // behind it the order is reversed. The neighbour may be 0xFFFF, which the reader lets
            // through.
            bool onThisSide = ref.side > 0 ? side >= 0.0f : side < 0.0f;
            groups[0] = onThisSide ? g : ref.groupIndex;
            groups[1] = onThisSide ? ref.groupIndex : g;
        }
    }
    if (hit) {
        t = limit / length;
    }
    return hit;
}

// ---------------------------------------------------------------------------
// Minimap quads

int CMapObj::QueryMapObjMinimap(uint32_t g, const CAaBox& box, TQStackArray<CMapObjMinimapQuad>& quads,
                                uint32_t capacity) {
    // A new tag makes the marks of earlier queries stale at once, without a pass over the groups
    // to clear them.
    ++sMinimapTag;
    const CMapObjGroup* group = GetGroup(g, 0);
    if (!group) {
        return 0;
    }
    CAaBox clipped = box;
    clipped.t.z = group->bounds.t.z;  // nothing above the group's top
    QueryMapObjMinimapGroup(g, g, clipped, quads, capacity);
    return 1;
}

/// One group's quads, then its portal neighbours whose portal the box meets.
void CMapObj::QueryMapObjMinimapGroup(uint32_t g, uint32_t from, const CAaBox& box,
                                      TQStackArray<CMapObjMinimapQuad>& quads, uint32_t capacity) {
    CMapObjGroup* group = GetGroup(g, 0);
    if (!group || group->minimapTag == sMinimapTag) {
        return;
    }
    // Set before the box test, so a group is handled once per query even if portals lead to it in
    // a ring or it lies outside the box.
    group->minimapTag = sMinimapTag;
    const CAaBox& gb = group->bounds;
    if (box.b.x > gb.t.x || box.b.y > gb.t.y || box.t.x < gb.b.x || box.t.y < gb.b.y) {
        return;
    }
    // Groups with either flag add no quads of their own, but the walk still goes on through their
    // portals.
    if (!(group->flags & (SMOGroup_Exterior | 0x80))) {
        const float ex = gb.t.x - gb.b.x, ey = gb.t.y - gb.b.y;
        auto side = [](float extent) {
            // Rounds twice the extent up to a power of two, holds it between 32 and 256 and halves
            // it. An extent of 50 gives 100, 128 and a side of 64; an extent of 300 gives 600,
            // 1024, then 256 and a side of 128.
            float c = extent > 0.0f ? std::exp2(std::ceil(float(std::log10(2.0f * extent) / std::log10(2.0f)))) : 32.0f;
            c = c >= 256.0f ? 256.0f : (c < 32.0f ? 32.0f : c);
            return c / 2.0f;
        };
        const float sx = side(ex), sy = side(ey);
        auto count = [](float extent) {
            // One quad per 128 begun: an extent of 50 needs 1 quad of side 64, an extent of 300
            // needs 3 of side 128.
            float n = std::ceil(extent / 128.0f);
            return uint32_t(n < 0.0f ? 0.0f : (n > 255.0f ? 255.0f : n));
        };
        const uint32_t nx = count(ex), ny = count(ey);
        const float z = gb.Center().z;
        for (uint32_t i = 0; i < ny; ++i) {
            for (uint32_t j = 0; j < nx; ++j) {
                C3Vector lo(gb.b.x + float(j) * sx, gb.b.y + float(i) * sy, z);
                C3Vector hi = lo + C3Vector(sx, sy, 0.0f);
                // Quads that only touch the box count. Once the array is at capacity further quads
                // are dropped, while the walk itself continues.
                if (hi.x >= box.b.x && hi.y >= box.b.y && lo.x <= box.t.x && lo.y <= box.t.y &&
                    quads.Count() < capacity) {
                    quads.Add(CMapObjMinimapQuad{g, j, i, lo, hi});
                }
            }
        }
    }
    for (uint32_t r = 0; r < group->portalCount; ++r) {
        const SMOPortalRef& ref = portalRefs[group->portalStart + r];
        // 0xFFFF means no group behind the portal, and `from` is the group the walk has just left.
        if (ref.groupIndex == 0xFFFF || ref.groupIndex == from) {
            continue;
        }
        const SMOPortal& portal = portals[ref.portalIndex];
        uint32_t all = portal.count ? 0x3F : 0;
        for (uint32_t v = 0; v < portal.count; ++v) {
            const C3Vector& p = portalVertices[portal.startVertex + v];
            uint32_t code = (p.x < box.b.x ? 0x01u : 0u) | (p.y < box.b.y ? 0x02u : 0u) | (p.z < box.b.z ? 0x04u : 0u) |
                            (p.x > box.t.x ? 0x08u : 0u) | (p.y > box.t.y ? 0x10u : 0u) | (p.z > box.t.z ? 0x20u : 0u);
            // Bits survive only if all vertices lie beyond the same side of the box. Codes 0x01
            // and 0x03 leave 0x01 and the portal is skipped; 0x01 and 0x08 leave 0 and it is
            // followed.
            all &= code;
        }
        if (portal.count && all == 0) {
            QueryMapObjMinimapGroup(ref.groupIndex, g, box, quads, capacity);
        }
    }
}

// ---------------------------------------------------------------------------
// Fog and liquid sounds

namespace {

// The 8-bit colour blend: red, green and blue move by amount/256 of the way.
// The 8-bit blend of the fog colours: amount 255 takes the target's colour
// (the alpha stays), otherwise each channel moves by floor(amount x
// difference / 256), rounding down for a falling channel too.
CImVector BlendColor(const CImVector& from, const CImVector& to, uint32_t amount) {
    if (amount >= 255) {
        return CImVector(from.a(), to.r(), to.g(), to.b());
    }
    auto ch = [amount](uint8_t a, uint8_t b) {
        int d = int(amount) * (int(b) - int(a));
        // Division of ints rounds towards zero, so a falling channel needs the added 255. At
        // amount 128 a step from 10 to 9 has d = -128 and moves by -1, while one from 9 to 10
        // moves by 0.
        int step = d >= 0 ? d / 256 : -((-d + 255) / 256);
        return uint8_t(int(a) + step);
    };
    return CImVector(from.a(), ch(from.r(), to.r()), ch(from.g(), to.g()), ch(from.b(), to.b()));
}

// The blend amount of a weight: 255 w, clamped to 0 and 255.999, truncated.
uint32_t BlendAmount(float w) { return uint32_t(std::clamp(255.0f * w, 0.0f, 255.999f)); }

}  // namespace

int CMapObj::QueryFog(uint32_t g, const C3Vector& p, SMOFog::Fogs& fogs, float& blend) const {
    const CMapObjGroup* group = GetGroup(g, 0);
    // Entry 0 is the base that the others are blended into, so with fewer than two entries there
    // is nothing to place. The outputs are then left as they were.
    if (!group || fogList.size() < 2) {
        return 0;
    }
    SMOFog::Fogs out = fogList[0].fogs;
    struct Entry {
        float d;
        uint32_t index;
    } queue[4];
    // The queue cannot overflow: a group names four fogs and each adds at most one entry.
    uint32_t queued = 0;
    int blendFog = -1;
    float blendDist = 0.0f;
    for (uint8_t index : group->fogs) {
        if (index == 0 || index >= fogList.size()) {
            continue;
        }
        const SMOFog& fog = fogList[index];
        float d = (p - fog.position).Mag();
        if (d >= fog.end) {
            continue;
        }
        // A fog with this flag does not change the colours; it only sets `blend`. If a group names
        // several that reach the point, the last one counts.
        if (fog.flags & 0x01) {
            blendFog = index;
            blendDist = d;
        } else {
            queue[queued++] = Entry{d, index};
        }
    }
    // Farthest first, so the nearest is applied last.
    for (uint32_t i = 1; i < queued; ++i) {
        for (uint32_t j = i; j > 0 && queue[j].d > queue[j - 1].d; --j) {
            std::swap(queue[j], queue[j - 1]);
        }
    }
    for (uint32_t i = 0; i < queued; ++i) {
        const SMOFog& fog = fogList[queue[i].index];
        // The weight is 1 up to the inner radius and falls to 0 at the outer one: start 10, end 30
        // and distance 15 give 0.75. Fogs at or beyond their end were dropped above, so the
        // divisor is greater than zero here.
        float w = queue[i].d < fog.start ? 1.0f : 1.0f - (queue[i].d - fog.start) / (fog.end - fog.start);
        for (int k = 0; k < 2; ++k) {
            SMOFog::Fog& o = out.fog[k];
            const SMOFog::Fog& f = fog.fogs.fog[k];
            o.end += w * (f.end - o.end);
            o.startScalar += w * (f.startScalar - o.startScalar);
            o.color = BlendColor(o.color, f.color, BlendAmount(w));
        }
    }
    if (blendFog >= 0) {
        const SMOFog& fog = fogList[uint32_t(blendFog)];
        // Runs the opposite way to the weights above: 0 up to start, rising to 1 at end, which is
        // also the value without such a fog.
        blend = blendDist < fog.start ? 0.0f : (blendDist - fog.start) / (fog.end - fog.start);
    } else {
        blend = 1.0f;
    }
    fogs = out;
    return 1;
}

// Walks from group to group through the portals while the point lies in their boxes. No group is
// marked as visited, so `depth` is what ends a ring of portals. The caller sets starting values in
// `squared` and `leastExteriorDepth`, since both are only ever lowered; the arrays are indexed by
// liquid kind.
void CMapObj::QueryLiquidSounds(uint32_t g, uint32_t from, uint32_t depth, uint32_t& leastExteriorDepth,
                                const C3Vector& p, int* found, C3Vector* offsets, float* squared) const {
    if (depth > MAX_SOUND_RLEVEL || g >= groupInfo.size()) {
        return;
    }
    const CAaBox& b = groupInfo[g].bounds;
    if (!(p.x > b.b.x && p.x < b.t.x && p.y > b.b.y && p.y < b.t.y && p.z > b.b.z && p.z < b.t.z)) {
        return;
    }
    const CMapObjGroup* group = GetGroup(g, 0);
    if (!group) {
        return;
    }
    if ((group->flags & SMOGroup_Exterior) && depth < leastExteriorDepth) {
        leastExteriorDepth = depth;
    }
    for (int32_t j = 0; j < group->liquidTiles.y; ++j) {
        for (int32_t i = 0; i < group->liquidTiles.x; ++i) {
            uint32_t type = group->liquidTileFlags[size_t(j * group->liquidTiles.x + i)] & 0x0F;
            // Ocean tiles do not belong in buildings: they make no sound.
            if (type == LIQUID_NONE || (type & 3) == 1) {
                continue;
            }
            float h = group->liquidVertList[size_t(j * group->liquidVerts.x + i)].height;
            // Each tile is represented by its first corner, so the distance is to a grid vertex
            // and not to the nearest spot of the surface.
            C3Vector point(group->liquidCorner.x + 4.1666665f * float(i), group->liquidCorner.y + 4.1666665f * float(j),
                           h);
            C3Vector off = point - p;
            // Set for any tile of the kind, near or far; the offset, which runs from the point to
            // the liquid, is replaced only by a nearer one.
            found[type] = 1;
            if (off.SquaredMag() < squared[type]) {
                squared[type] = off.SquaredMag();
                offsets[type] = off;
            }
        }
    }
    for (uint32_t r = 0; r < group->portalCount; ++r) {
        const SMOPortalRef& ref = portalRefs[group->portalStart + r];
        if (ref.groupIndex != 0xFFFF && ref.groupIndex != from) {
            QueryLiquidSounds(ref.groupIndex, g, depth + 1, leastExteriorDepth, p, found, offsets, squared);
        }
    }
}
