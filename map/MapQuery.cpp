// The map's collision and position queries over terrain cells and map-object
// placements (see MapQuery.h). Positions off the map are refused (the query
// answers nothing) rather than stopping the program.

#include <algorithm>
#include <cmath>

#include "db/ClientDB.h"
#include "map/Map.h"
#include "map/MapChunk.h"
#include "map/MapLiquid.h"
#include "map/MapDoodadDef.h"
#include "map/MapEntity.h"
#include "map/MapObjDef.h"
#include "map/MapQuery.h"
#include "map/MapScene.h"

using namespace NVeltrax;

// The list is flat: each cell takes two entries, column then row, and s_cellCount counts entries
// rather than cells, so readers step by two. It is static scratch that WalkCells starts afresh, so
// a reader has to finish with it before anything walks another segment.
uint32_t CMapQuery::s_cells[2 * CMapQuery::MAX_CELLS];
uint32_t CMapQuery::s_cellCount = 0;
// The number of the current query. A doodad whose stamp equals it has already been dealt with,
// which is how one linked from several chunks or groups is taken once. The public entry points
// that touch doodads advance it; the helpers below them rely on that and must not advance it
// between their passes.
uint32_t CMapQuery::cCount = 0;
// While this is null, GameObjRecord refuses each entity, so game objects add neither facets nor
// hits.
MAPENTITYCOLLISIONHANDLER CMapQuery::entityCollisionHandler = nullptr;

namespace {

// World x and y run from the map's middle, while map coordinates run from a corner and grow the
// opposite way: map = kCentre - world. The constants hang together: 8192 cells of 4.1666665 make
// up kMapSize, and 0.24, used throughout for yards to cells, is 1 / kCell.
constexpr float kCentre = 17066.666f;
constexpr float kMapSize = 34133.332f;
constexpr float kCell = 4.1666665f;
// Equal to 7/360, the same tolerance that the frustum tests below use.
constexpr float kEps = 0.019444445f;
constexpr int32_t kCells = 8192;

// Offsets from a cell's base vertex b = 17r + c: the four triangles around
// the centre vertex, wound with upward normals.
constexpr uint32_t s_vertexIndex[4][3] = {{17, 9, 0}, {9, 1, 0}, {9, 17, 18}, {9, 18, 1}};
static_assert(s_vertexIndex[2][2] == 18);

// Takes chunk coordinates, 1024 to a side, with 16 x 16 chunks to an area and 64 areas to a row.
// Column 530, row 37 gives area 2 * 64 + 33 = 161 and, inside it, chunk 5 * 16 + 2 = 82. Null
// means off the map or an area or chunk that is not there, and callers have to test for it.
CMapChunk* ChunkAt(int32_t column, int32_t row) {
    if (column < 0 || row < 0 || column >= 1024 || row >= 1024) {
        return nullptr;
    }
    CMapArea* area = CMap::areaTable[(row >> 4) * 64 + (column >> 4)];
    return area ? area->chunkTable[(row & 15) * 16 + (column & 15)] : nullptr;
}

// One bit of the mask covers a block of 2 x 2 cells, four blocks to a row. Row 5, column 2 falls
// in block row 2, block column 1, hence bit 2 * 4 + 1 = 9. The row comes first in the arguments.
bool IsHole(const CMapChunk* chunk, uint32_t r, uint32_t c) {
    return (chunk->holes & (1u << (((r >> 1) & 3) * 4 + ((c >> 1) & 3)))) != 0;
}

// The cell index of a map coordinate: nearest integer of m x 0.24 - 0.5.
int32_t CellOf(float m) {
    // Away from cell borders this equals the floor of m * 0.24: m = 10 gives 1.9, which rounds to
    // cell 2, and 10 * 0.24 is 2.4. Exactly on a border the value ends in .5, and under the
    // default rounding mode lrint then takes the even neighbour.
    float v = m * 0.24f - 0.5f;
    // Keeps lrint within the range of int32_t. Written as a negation so that NaN lands here too
    // and, not being above zero, comes out as -1.
    if (!(v > -1e7f && v < 1e7f)) {
        return v > 0 ? kCells : -1;
    }
    return int32_t(std::lrint(v));
}

// Sets one bit for each face of the box that the point lies beyond by more than kEps. If the codes
// of a triangle's three corners share a bit, the whole triangle is beyond that face and can be
// dropped. The converse does not hold: a triangle that passes may still miss the box near an edge
// or corner.
uint32_t BoxCode(const C3Vector& p, const CAaBox& box) {
    uint32_t code = 0;
    if (std::signbit(p.x - box.b.x + kEps)) {
        code |= 1;
    }
    if (std::signbit(p.y - box.b.y + kEps)) {
        code |= 2;
    }
    if (std::signbit(p.z - box.b.z + kEps)) {
        code |= 4;
    }
    if (std::signbit(box.t.x - p.x + kEps)) {
        code |= 8;
    }
    if (std::signbit(box.t.y - p.y + kEps)) {
        code |= 16;
    }
    if (std::signbit(box.t.z - p.z + kEps)) {
        code |= 32;
    }
    return code;
}

// The query rectangle of a box in cells (rows from x, columns from y);
// false when the box reaches beyond the map.
bool CellRect(const CAaBox& box, CiRect& cells) {
    // The subtraction reverses the axes, so the box's top gives the lowest cell. For world x from
    // 5 to 10, miny is 17056.666, row 4093, and maxy is 17061.666, row 4094.
    float miny = kCentre - box.t.x, minx = kCentre - box.t.y;
    float maxy = kCentre - box.b.x, maxx = kCentre - box.b.y;
    // The upper limits are strict, since a coordinate equal to kMapSize would belong to cell 8192,
    // one past the last. NaN fails the comparisons and is refused as well.
    if (!(miny >= 0.0f && minx >= 0.0f && maxy < kMapSize && maxx < kMapSize)) {
        return false;
    }
    cells = CiRect(CellOf(miny), CellOf(minx), CellOf(maxy), CellOf(maxx));
    return true;
}

// The collision facets of the doodads of a link list that touch the box,
// each doodad once per query (its stamp).
void AddDoodadFacets(const MAPCHILDLIST& list, const CAaBox& box, CWFacetData* facets, bool testCollisionOff) {
    // Doodads are tested in world space, so the box must be the world box even when the list
    // belongs to a map-object group.
    const MAPDOODADMODELFUNCS& funcs = CMapDoodadDef::ModelFuncs();
    for (CMapBaseObjLink* link = list.Head(); link; link = list.Next(link)) {
        if (!(link->owner->GetType() & CMapBaseObj::Type_DoodadDef)) {
            continue;
        }
        CMapDoodadDef* d = static_cast<CMapDoodadDef*>(link->owner);
        // Flag_NoCollision counts only when the caller asks for it: chunk lists pass true, group
        // lists pass false. The stamp check drops doodads already added in this query, and the
        // last tests drop those with no finished model to take facets from.
        if ((testCollisionOff && (d->flags & CMapBaseObj::Flag_NoCollision)) || d->stamp == CMapQuery::cCount ||
            !(d->flags & CMapBaseObj::Flag_Complete) || !d->model || !funcs.AddCollisionFacets) {
            continue;
        }
        CAaBox ext;
        d->GetCollideExt(ext);
        if (!ext.Overlaps(box)) {
            continue;
        }
        // The GUID is filled in straight after the append, before facets of another owner can
        // follow. The stamp is set only once facets have been asked for; a doodad whose extents
        // miss the box is left unstamped and simply misses again if another list holds it.
        funcs.AddCollisionFacets(d->model, d->worldMat, d->scale, box, &facets->facets);
        facets->FillGuids(d->guid);
        d->stamp = CMapQuery::cCount;
    }
}

// One placed model on the segment: with flag 0x1 against its collision mesh
// under its world matrix, otherwise against its drawn triangles (kept
// relative to the camera, so the camera-relative segment p0c-p1c of length
// `length` is used). Lowers `best` to a nearer hit.
bool IntersectPlaced(HMODEL__* model, const C44Matrix& world, float scale, const C3Vector& p0, const C3Vector& p1,
                     const C3Vector& p0c, const C3Vector& p1c, float length, float& best, uint32_t flags) {
    const MAPDOODADMODELFUNCS& funcs = CMapDoodadDef::ModelFuncs();
    // The two tests measure differently: the collision mesh answers with a fraction of the
    // segment, the drawn triangles with a distance that still has to be divided by the length.
    if (flags & 1) {
        float f = 1.0f;
        if (funcs.CollisionVectorIntersect && funcs.CollisionVectorIntersect(model, world, p0, p1, f)) {
            // This branch returns true even when an earlier hit was nearer, because best then just
            // keeps the smaller value. A caller that must know whether the hit improved on its own
            // compares the values, as VectorIntersectTerrain does.
            best = std::min(best, f);
            return true;
        }
        return false;
    }
    float u = 0.0f;
    if (!funcs.HitTestGeometry || length <= 0.0f || !funcs.HitTestGeometry(model, scale, p0c, p1c, &u)) {
        return false;
    }
    // A distance of 5 on a segment of length 20 becomes 0.25. Hits beyond the segment's end or no
    // nearer than best do not count here.
    const float f = u / length;
    if (f <= 1.0f && f < best) {
        best = f;
        return true;
    }
    return false;
}

// The nearest hit of the doodads of a link list on the segment.
bool IntersectDoodads(const MAPCHILDLIST& list, const C3Vector& p0, const C3Vector& p1, float& t, uint32_t flags) {
    const C3Vector p0c = p0 - g_mapView.camPos;
    const C3Vector p1c = p1 - g_mapView.camPos;
    const float length = (p1c - p0c).Mag();
    // Starts from the caller's t, so hits found earlier in the query limit this search too. t
    // itself is written only when something was hit.
    float best = t;
    bool hit = false;
    for (CMapBaseObjLink* link = list.Head(); link; link = list.Next(link)) {
        if (!(link->owner->GetType() & CMapBaseObj::Type_DoodadDef)) {
            continue;
        }
        CMapDoodadDef* d = static_cast<CMapDoodadDef*>(link->owner);
        if ((d->flags & CMapBaseObj::Flag_NoCollision) || !(d->flags & CMapBaseObj::Flag_Complete) ||
            d->stamp == CMapQuery::cCount || !d->model) {
            continue;
        }
        // Stamped before the box test, which is sound because the segment stays the same for the
        // whole query: a doodad it misses here would be missed from the next list as well.
        d->stamp = CMapQuery::cCount;
        if (!CWorldMath::VectorIntersectAABox2(d->aaBox, p0, p1)) {
            continue;
        }
        hit |= IntersectPlaced(d->model, d->worldMat, d->scale, p0, p1, p0c, p1c, length, best, flags);
    }
    if (hit) {
        t = best;
    }
    return hit;
}

// Asks the collision handler about an entity that collides with game
// objects; true when it filled the record.
bool GameObjRecord(const CMapEntity* e, WorldObjCollisionHandlerData& data, uint32_t flags) {
    // Only entities with bit 0x20 of state0 are put to the handler. The record is reset first, so
    // fields the handler leaves alone hold their defaults and not those of the entity before.
    if (!CMapQuery::entityCollisionHandler || !(e->state0 & 0x20)) {
        return false;
    }
    data = WorldObjCollisionHandlerData{};
    return CMapQuery::entityCollisionHandler(e->guid, e->handlerParam, &data, flags) != 0;
}

// The collision facets of the game objects of an entity link list whose
// handler-given bounds touch the box, each tagged with its object's GUID.
void AddGameObjFacets(const MAPCHILDLIST& list, const CAaBox& box, CWFacetData* facets, uint32_t flags) {
    const MAPDOODADMODELFUNCS& funcs = CMapDoodadDef::ModelFuncs();
    for (CMapBaseObjLink* link = list.Head(); link; link = list.Next(link)) {
        if (!(link->owner->GetType() & CMapBaseObj::Type_Entity)) {
            continue;
        }
        const CMapEntity* e = static_cast<const CMapEntity*>(link->owner);
        // The bounds and the matrix come from the handler, not from the entity, so the box test
        // can only follow a successful answer.
        WorldObjCollisionHandlerData data;
        if (!GameObjRecord(e, data, flags) || !data.bounds.Overlaps(box)) {
            continue;
        }
        if (data.model && funcs.AddCollisionFacets) {
            funcs.AddCollisionFacets(data.model, data.matrix, data.scale, box, &facets->facets);
        }
        facets->FillGuids(e->guid);
    }
}

// The nearest hit of the game objects of an entity link list on the
// segment, by the same two tests as doodads.
bool IntersectGameObjs(const MAPCHILDLIST& list, const C3Vector& p0, const C3Vector& p1, float& t, uint32_t flags) {
    if (!CMapQuery::entityCollisionHandler) {
        return false;
    }
    const C3Vector p0c = p0 - g_mapView.camPos;
    const C3Vector p1c = p1 - g_mapView.camPos;
    const float length = (p1c - p0c).Mag();
    float best = t;
    bool hit = false;
    for (CMapBaseObjLink* link = list.Head(); link; link = list.Next(link)) {
        if (!(link->owner->GetType() & CMapBaseObj::Type_Entity)) {
            continue;
        }
        const CMapEntity* e = static_cast<const CMapEntity*>(link->owner);
        WorldObjCollisionHandlerData data;
        // An object without a model cannot be hit. The handler's bounds then spare the model test
        // for objects the segment does not come near.
        if (!GameObjRecord(e, data, flags) || !data.model || !CWorldMath::VectorIntersectAABox2(data.bounds, p0, p1)) {
            continue;
        }
        hit |= IntersectPlaced(data.model, data.matrix, data.scale, p0, p1, p0c, p1c, length, best, flags);
    }
    if (hit) {
        t = best;
    }
    return hit;
}

// Outcode of a point against a frustum's planes, with the scene's
// tolerance of 7/360 yards outside each plane.
uint32_t FrustumCode(const C3Vector& p, const CMapObjFrustum& frustum) {
    // Bit i stands for plane i, so a frustum may have at most 32 planes here. The planes face
    // inwards: a negative distance beyond the tolerance means outside. The codes are combined like
    // those of BoxCode.
    uint32_t code = 0;
    for (uint32_t i = 0; i < frustum.planeCount; ++i) {
        if (frustum.planes[i].DistSigned(p) < -7.0f / 360.0f) {
            code |= 1u << i;
        }
    }
    return code;
}

// False when the box lies wholly behind one plane of the frustum.
bool FrustumMeetsBox(const CMapObjFrustum& frustum, const CAaBox& box) {
    for (uint32_t i = 0; i < frustum.planeCount; ++i) {
        const C4Plane& p = frustum.planes[i];
        // Picks the corner of the box that lies farthest along the plane's normal. For a normal of
        // (0, 0, -1) that is a corner of the bottom face. If even this corner is behind the plane,
        // the whole box is. A box that passes may still lie outside the frustum near an edge where
        // two planes meet.
        C3Vector v(std::signbit(p.n.x) ? box.b.x : box.t.x, std::signbit(p.n.y) ? box.b.y : box.t.y,
                   std::signbit(p.n.z) ? box.b.z : box.t.z);
        if (p.DistSigned(v) < -7.0f / 360.0f) {
            return false;
        }
    }
    return true;
}

// The box in the placement's coordinates: the centre-relative box turned
// by the inverse's rotation, plus the transformed centre.
CAaBox LocalBox(const CMapObjDef* def, const CAaBox& box) {
    // The 3 x 3 matrix carries no translation, so the box is turned about its own centre and the
    // moved centre is added afterwards. The result is axis-aligned in the placement's space and
    // encloses the turned box, so it can be larger than the box given; tests against it may let
    // through extra geometry.
    C3Vector c = box.Center();
    CAaBox rel(box.b - c, box.t - c);
    CAaBox out;
    CWorldMath::TransformAABox(C33Matrix(def->invMat), rel, out);
    C3Vector lc = c * def->invMat;
    return CAaBox(out.b + lc, out.t + lc);
}

// Writes both entries of a pair or neither, so the list never ends in half a cell. Negative
// indices are stored in wrapped form; readers cast back to int32_t and check the range themselves.
void Append(uint32_t column, uint32_t row) {
    if (CMapQuery::s_cellCount + 2 > 2 * CMapQuery::MAX_CELLS) {
        return;  // a walk past the list's end stops there
    }
    CMapQuery::s_cells[CMapQuery::s_cellCount++] = column;
    CMapQuery::s_cells[CMapQuery::s_cellCount++] = row;
}

// Takes a value already scaled to cells and clamps it as CellOf does, with -1 or kCells for
// anything too large to convert. Unlike CellOf it is a true floor, also on borders.
int32_t FloorCell(float v) {
    if (!(v > -1e7f && v < 1e7f)) {
        return v > 0 ? kCells : -1;
    }
    return int32_t(std::floor(v));
}

// The digital walk along the major axis a (b the other), appending
// (column, row) pairs; `columns` says whether a is the column axis.
void WalkMajor(float a0, float b0, float a1, float b1, int32_t ia0, int32_t ib0, int32_t ia1, int32_t ib1,
               bool columns) {
    // The walk itself thinks only in major and minor indices; this puts them back into column and
    // row order, whichever axis is the major one.
    auto put = [columns](int32_t a, int32_t b) {
        if (columns) {
            Append(uint32_t(a), uint32_t(b));
        } else {
            Append(uint32_t(b), uint32_t(a));
        }
    };
    put(ia0, ib0);
    // The caller must make sure that a0 and a1 differ. WalkCells does so by handling runs within
    // one row or one column itself and by passing the longer axis as a.
    float slope = (b1 - b0) / (a1 - a0);
    float intercept = b0 - a0 * slope;
    int32_t step = ia1 > ia0 ? 1 : -1;
    // The border through which the walk leaves the first cell: the upper one going up, the lower
    // one going down.
    float boundary = step > 0 ? kCell * float(ia0 + 1) : kCell * float(ia0);
    int32_t c = ia0, r = ib0;
    // At each border the minor index is worked out afresh. If it has changed, the cell beside the
    // current one is added first, so neighbours in the list share an edge. From (2, 2) to (10, 6)
    // the list is (0,0), (1,0), (1,1), (2,1), (3,1): the loop also crosses the border after the
    // end cell. The count n bounds the loop if the end is never met.
    for (int32_t n = 0; c != ia1 + step && n < int32_t(CMapQuery::MAX_CELLS); ++n) {
        int32_t t = FloorCell(0.24f * (slope * boundary + intercept));
        if (t != r) {
            put(c, t);
        }
        put(c + step, t);
        boundary += kCell * float(step);
        r = t;
        c += step;
    }
    // The last border may have put the walk in another minor cell than the one holding the end
    // point, so that cell is added here.
    if (r != ib1) {
        put(ia1, ib1);
    }
}

// The cells of `cells` (map cells) inside chunk (column, row), in the
// chunk's own rows and columns 0..7.
CiRect ChunkCells(const CiRect& cells, int32_t column, int32_t row) {
    // Cells 4093 to 4100 become rows 5 to 7 in chunk row 511 and rows 0 to 4 in chunk row 512. For
    // a chunk the rectangle does not touch, a minimum ends up above its maximum and the callers'
    // loops do nothing.
    return CiRect(std::max(cells.miny - 8 * row, 0), std::max(cells.minx - 8 * column, 0),
                  std::min(cells.maxy - 8 * row, 7), std::min(cells.maxx - 8 * column, 7));
}

// The terrain facets of the chunk's cells in `local` (from ChunkCells), in
// world coordinates, but for holes and the triangles whose three corners
// `code` (an outcode of a chunk-relative vertex) puts outside one plane.
template <class Code>
void AddCellFacets(const CMapChunk* chunk, const CiRect& local, CWFacetData* facets, Code code) {
    // Codes are taken from chunk-relative vertices, and the chunk's position is added only to
    // facets that are kept. A Code that works in world space has to add the position itself, as
    // the frustum version does.
    const C3Vector origin = chunk->chunkPos;
    for (int32_t r = local.miny; r <= local.maxy; ++r) {
        for (int32_t c = local.minx; c <= local.maxx; ++c) {
            if (IsHole(chunk, uint32_t(r), uint32_t(c))) {
                continue;
            }
            // Vertices are stored as 9 corners followed by 8 centres for each row of cells, hence
            // the stride of 17. For cell b the corners are b, b + 1, b + 17 and b + 18, and the
            // centre is b + 9.
            const uint32_t b = uint32_t(17 * r + c);
            // Indexed by vertex offset, 0 to 18, with only five slots used. The four triangles
            // share these vertices, so each code is worked out once per cell.
            uint32_t codes[19] = {};
            for (uint32_t k : {0u, 9u, 17u, 1u, 18u}) {
                codes[k] = code(chunk->vertices[b + k]);
            }
            for (const auto& tri : s_vertexIndex) {
                if (codes[tri[0]] & codes[tri[1]] & codes[tri[2]]) {
                    continue;
                }
                facets->AddFacet(chunk->vertices[b + tri[0]] + origin, chunk->vertices[b + tri[1]] + origin,
                                 chunk->vertices[b + tri[2]] + origin);
            }
        }
    }
}

}  // namespace

/// The cells the segment passes over (see the header).
void CMapQuery::WalkCells(const C3Vector& p0, const C3Vector& p1) {
    // World x gives the row and world y the column, so gx goes with rows and gy with columns
    // throughout. Cells come out in order from p0 to p1, which GetFacet depends on when it stops
    // at the first cell hit.
    s_cellCount = 0;
    float gx0 = kCentre - p0.x, gy0 = kCentre - p0.y;
    float gx1 = kCentre - p1.x, gy1 = kCentre - p1.y;
    int32_t row0 = FloorCell(0.24f * gx0), col0 = FloorCell(0.24f * gy0);
    int32_t row1 = FloorCell(0.24f * gx1), col1 = FloorCell(0.24f * gy1);
    const float kFlat = 2.384186e-7f;
    // A segment that stays in one column is a plain run of rows. Treating it apart also keeps
    // WalkMajor from dividing by a difference close to zero. A segment within a single cell ends
    // here too, after one entry.
    if (std::fabs(gy1 - gy0) < kFlat || col0 == col1) {
        int32_t step = row1 >= row0 ? 1 : -1;
        for (int32_t r = row0, n = 0; n < int32_t(MAX_CELLS); r += step, ++n) {
            Append(uint32_t(col0), uint32_t(r));
            if (r == row1) {
                break;
            }
        }
    } else if (std::fabs(gx1 - gx0) < kFlat || row0 == row1) {
        int32_t step = col1 >= col0 ? 1 : -1;
        for (int32_t c = col0, n = 0; n < int32_t(MAX_CELLS); c += step, ++n) {
            Append(uint32_t(c), uint32_t(row0));
            if (c == col1) {
                break;
            }
        }
    } else if (std::fabs(gx1 - gx0) < std::fabs(gy1 - gy0)) {
        // The axis with the larger difference becomes the major one, so the minor coordinate moves
        // by at most one cell's width between two borders.
        WalkMajor(gy0, gx0, gy1, gx1, col0, row0, col1, row1, true);
    } else {
        WalkMajor(gx0, gy0, gx1, gy1, row0, col0, row1, col1, false);
    }
}

// ---------------------------------------------------------------------------
// Facets in a box

bool CMapQuery::GetFacets(const CAaBox& box, CWFacetData* facets, uint32_t flags, uint32_t* resultFlags) {
    QASSERT(facets);
    ++CMap::mapGetFacetsCount;
    ++cCount;
    // The result starts empty on each call; nothing from an earlier query is kept.
    facets->Empty();
    if (resultFlags) {
        *resultFlags = 0;
    }
    // Map objects come first, and a false from them ends the query: it means geometry that may
    // matter is not loaded yet, so the facets gathered so far are not a full answer.
    if ((flags & 0x100F0) && !GetFacetsMapObjs(box, facets, flags, resultFlags)) {
        return false;
    }
    // Terrain is left out on such maps, and the query still succeeds with what the map objects
    // gave.
    if (CMap::bDungeon) {
        return true;
    }
    CiRect cells;
    if (!CellRect(box, cells)) {
        return false;  // off the map: nothing there to stand on
    }
    bool ok = true;
    // Dividing by 8 turns cells into chunks. The call stands before && ok, so the remaining chunks
    // are still collected after one has failed, and the caller gets partial facets along with
    // false.
    for (int32_t row = cells.miny >> 3; row <= (cells.maxy >> 3); ++row) {
        for (int32_t col = cells.minx >> 3; col <= (cells.maxx >> 3); ++col) {
            ok = GetChunkFacets(col, row, cells, box, facets, flags) && ok;
        }
    }
    return ok;
}

bool CMapQuery::GetFacetsMapObjs(const CAaBox& box, CWFacetData* facets, uint32_t flags, uint32_t* resultFlags) {
    for (CMapObjDef* def : CMapObjDef::All()) {
        if ((def->flags & CMapBaseObj::Flag_NoCollision) || !def->aaBox.Overlaps(box)) {
            continue;
        }
        CMapObj* mapObj = def->mapObj;
        if (!mapObj) {
            continue;
        }
        // Reported as failure rather than skipped, since the placement's world box does overlap: a
        // caller must not take the lack of facets for empty space. A placement with no linked
        // groups is treated the same way below.
        if (!mapObj->IsLoaded()) {
            return false;
        }
        CAaBox local = LocalBox(def, box);
        if (!mapObj->TestBounds(local)) {
            continue;
        }
        if (!def->groupLinkList.Head()) {
            return false;
        }
        // The triangle store is static and shared. Resetting it for each placement makes the
        // conversion below cover this placement's triangles alone, so that they get its GUID.
        CWTriData::Reset();
        CWTriData tris;
        mapObj->GetTris(tris, local, def, &def->mat, flags);
        TriDataToFacetData(tris, *facets, def->guid);
        if (resultFlags) {
            *resultFlags |= CWTriData::resultFlags;
        }
        if (flags & WQF_liquid) {
            mapObj->GetLiquidFacets(facets, local, def->mat);
        }
        for (CMapBaseObjLink* link = def->groupLinkList.Head(); link; link = def->groupLinkList.Next(link)) {
            CMapObjDefGroup* g = static_cast<CMapObjDefGroup*>(link->owner);
            if (!mapObj->TestGroupBounds(local, g->groupIndex, 0)) {
                continue;
            }
            // A group in reach that has not loaded fails the query, unless it is marked as failed;
            // otherwise one group that cannot load would make queries here fail for good. GetGroup
            // is asked only after IsGroupLoaded has said no.
            if (!mapObj->IsGroupLoaded(g->groupIndex) && !mapObj->GetGroup(g->groupIndex, 1)->failed) {
                return false;
            }
            if (flags & 1) {
                AddDoodadFacets(g->doodadDefLinkList, box, facets, false);
            }
            // The world box goes to doodads and game objects, as their bounds are in world space;
            // local is only for the placement's own geometry. Game objects of a group are added
            // whether or not bit 0x1 is set, while the chunk version requires it for both.
            AddGameObjFacets(g->entityLinkList, box, facets, flags);
        }
    }
    return true;
}

bool CMapQuery::GetChunkFacets(int32_t column, int32_t row, const CiRect& cells, const CAaBox& box, CWFacetData* facets,
                               uint32_t flags) {
    CMapChunk* chunk = ChunkAt(column, row);
    if (!chunk) {
        return false;
    }
    const CiRect localCells = ChunkCells(cells, column, row);
    const C3Vector origin = chunk->chunkPos;
    // A chunk is only shifted, not turned, so moving the box by its position is enough to compare
    // with chunk-relative vertices.
    const CAaBox local(box.b - origin, box.t - origin);
    AddCellFacets(chunk, localCells, facets, [&local](const C3Vector& v) { return BoxCode(v, local); });
    // Terrain and its liquids belong to no object and are tagged with GUID 0. This has to happen
    // before the doodads append facets with GUIDs of their own.
    facets->FillGuids(0);
    if (flags & WQF_liquid) {
        for (const CChunkLiquid* liquid : chunk->liquids) {
            if (!liquid) {
                continue;
            }
            // Each liquid gets a fresh triangle store, so the conversion that follows does not add
            // the previous liquid's triangles again.
            CWTriData::Reset();
            CWTriData tris;
            if (liquid->GetTris(tris, local, localCells)) {
                TriDataToFacetData(tris, *facets, 0);
            }
        }
        facets->FillGuids(0);
    }
    if (flags & 1) {
        AddDoodadFacets(chunk->doodadDefLinkList, box, facets, true);
        AddGameObjFacets(chunk->entityLinkList, box, facets, flags);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Facets in a frustum

bool CMapQuery::GetFacets(const CMapObjFrustum& frustum, CWFacetData* facets, uint32_t flags, uint32_t* resultFlags) {
    QASSERT(facets);
    ++cCount;
    facets->Empty();
    if (resultFlags) {
        *resultFlags = 0;
    }
    const CAaBox bounds = frustum.Bounds();
    CiRect cells;
    // Here a frustum that reaches beyond the map, or a chunk that is not loaded, just adds no
    // terrain. The box version reports both as failure; this one returns whether any facet was
    // found at all.
    if (!CMap::bDungeon && CellRect(bounds, cells)) {
        for (int32_t row = cells.miny >> 3; row <= (cells.maxy >> 3); ++row) {
            for (int32_t col = cells.minx >> 3; col <= (cells.maxx >> 3); ++col) {
                GetChunkFacets(col, row, cells, frustum, facets);
            }
        }
    }
    if (flags & 0xF0) {
        GetFacetsMapObjs(frustum, facets, flags, resultFlags);
    }
    return facets->facets.Count() > 0;
}

/// The map-object pass of a frustum: every placement the frustum meets,
/// through its groups' BSP trees in the placement's frame. Unloaded
/// objects and groups add nothing; the query goes on.
bool CMapQuery::GetFacetsMapObjs(const CMapObjFrustum& frustum, CWFacetData* facets, uint32_t flags,
                                 uint32_t* resultFlags) {
    bool hit = false;
    for (CMapObjDef* def : CMapObjDef::All()) {
        if ((def->flags & CMapBaseObj::Flag_NoCollision) || !FrustumMeetsBox(frustum, def->aaBox) || !def->mapObj) {
            continue;
        }
        CMapObjFrustum local;
        // The planes are carried into the placement's space once, which is cheaper than bringing
        // the geometry of its groups into world space.
        frustum.Transform(def->invMat, local);
        CWTriData::Reset();
        CWTriData tris;
        // The call comes before || hit so that it runs for each placement, even after one has
        // already given triangles.
        hit = def->mapObj->GetTris(tris, local, def, &def->mat, flags) || hit;
        TriDataToFacetData(tris, *facets, def->guid);
        if (resultFlags) {
            *resultFlags |= CWTriData::resultFlags;
        }
    }
    return hit;
}

/// One chunk's cells inside the frustum (outcodes of the frustum's planes),
/// then the collision facets of its doodads within the frustum's bounds.
bool CMapQuery::GetChunkFacets(int32_t column, int32_t row, const CiRect& cells, const CMapObjFrustum& frustum,
                               CWFacetData* facets) {
    CMapChunk* chunk = ChunkAt(column, row);
    if (!chunk) {
        return false;
    }
    // facets already holds what earlier chunks added, so only growth beyond this count tells
    // whether this chunk gave anything.
    const uint32_t before = facets->facets.Count();
    const C3Vector origin = chunk->chunkPos;
    AddCellFacets(chunk, ChunkCells(cells, column, row), facets,
                  [&](const C3Vector& v) { return FrustumCode(v + origin, frustum); });
    facets->FillGuids(0);
    AddDoodadFacets(chunk->doodadDefLinkList, frustum.Bounds(), facets, true);
    return facets->facets.Count() > before;
}

// ---------------------------------------------------------------------------
// Triangles in a box

bool CMapQuery::GetTris(const CAaBox& box, CWTriData& result, uint32_t flags) {
    // Nothing here resets the triangle store: batches are added behind those already in it, and
    // the caller resets it when it wants a fresh set. No doodads are involved, so the query number
    // stays as it is.
    bool hit = false;
    if (flags & 0xF0) {
        for (CMapObjDef* def : CMapObjDef::All()) {
            if ((def->flags & CMapBaseObj::Flag_NoCollision) || !def->mapObj) {
                continue;
            }
            CAaBox local = LocalBox(def, box);
            if (def->mapObj->TestBounds(local)) {
                hit = def->mapObj->GetTris(result, local, def, &def->mat, flags) || hit;
            }
        }
    }
    // Bits 0xF00 stand for terrain and 0x10000 for liquids; without either, the chunks need not be
    // visited.
    if (!(flags & 0x10F00) || CMap::bDungeon) {
        return hit;
    }
    CiRect cells;
    if (!CellRect(box, cells)) {
        return hit;
    }
    for (int32_t row = cells.miny >> 3; row <= (cells.maxy >> 3); ++row) {
        for (int32_t col = cells.minx >> 3; col <= (cells.maxx >> 3); ++col) {
            hit = GetTrisChunk(col, row, cells, box, result, flags) || hit;
        }
    }
    return hit;
}

/// One chunk's terrain cells (flag 0x100) and liquids (flag 0x10000) under
/// the query's cell rectangle; false for a chunk that is not loaded.
bool CMapQuery::GetTrisChunk(int32_t column, int32_t row, const CiRect& cells, const CAaBox& box, CWTriData& result,
                             uint32_t flags) {
    CMapChunk* chunk = ChunkAt(column, row);
    if (!chunk) {
        return false;
    }
    const CiRect local(std::max(cells.miny - 8 * row, 0), std::max(cells.minx - 8 * column, 0),
                       std::min(cells.maxy - 8 * row, 7), std::min(cells.maxx - 8 * column, 7));
    const CAaBox localBox(box.b - chunk->chunkPos, box.t - chunk->chunkPos);
    bool hit = false;
    if (flags & 0x100) {
        hit = GetTrisSubchunk(chunk, local, localBox, result);
    }
    if (flags & WQF_liquid) {
        for (const CChunkLiquid* liquid : chunk->liquids) {
            if (liquid) {
                hit = liquid->GetTris(result, localBox, local) || hit;
            }
        }
    }
    return hit;
}

/// The terrain triangles of the chunk's cells in `cells` (chunk-local
/// rows and columns) that the chunk-local box does not reject, as one
/// batch; true for every accepted triangle, stored or not.
bool CMapQuery::GetTrisSubchunk(CMapChunk* chunk, const CiRect& cells, const CAaBox& local, CWTriData&) {
    const int32_t r0 = cells.miny, r1 = cells.maxy, c0 = cells.minx, c1 = cells.maxx;
    bool hit = false;
    // The batch is made only when the first triangle is accepted, so a chunk with nothing in the
    // box uses up no batch, matrix or indices.
    CWTriData::Batch* batch = nullptr;
    bool refused = false;
    for (int32_t r = r0; r <= r1; ++r) {
        for (int32_t c = c0; c <= c1; ++c) {
            if (IsHole(chunk, uint32_t(r), uint32_t(c))) {
                continue;
            }
            const uint32_t b = uint32_t(17 * r + c);
            uint32_t code[19] = {};
            for (uint32_t k : {0u, 9u, 17u, 1u, 18u}) {
                code[k] = BoxCode(chunk->vertices[b + k], local);
            }
            for (const auto& tri : s_vertexIndex) {
                if (code[tri[0]] & code[tri[1]] & code[tri[2]]) {
                    continue;
                }
                hit = true;
                // Once there was no room for a batch, further triangles are only noted in the
                // return value. The loss itself shows in bit 1 of resultFlags.
                if (refused) {
                    continue;
                }
                if (!batch) {
                    // Room for the worst case: four triangles of three indices for each cell, 768
                    // for a full chunk of 8 x 8. As all of it is reserved at once, the writes
                    // below need no check of their own, and indices left unused remain a gap
                    // before the next batch.
                    uint32_t need = 12u * uint32_t((r1 - r0 + 1) * (c1 - c0 + 1));
                    if (CWTriData::nBatches + 1 >= CWTriData::MAX_BATCHES ||
                        CWTriData::nMatrices + 1 >= CWTriData::MAX_MATRICES ||
                        CWTriData::nVertexIndices + need >= CWTriData::MAX_VERTEX_INDICES) {
                        CWTriData::resultFlags |= 1;
                        refused = true;
                        continue;
                    }
                    batch = &CWTriData::batches[CWTriData::nBatches++];
                    *batch = CWTriData::Batch{};
                    // Starts at the largest 16-bit value so that the first vertex index replaces
                    // it.
                    batch->minIndex = 0xFFFF;
                    batch->owner = chunk;
                    C44Matrix& m = CWTriData::matrices[CWTriData::nMatrices++];
                    m = C44Matrix();
                    m.Translate(chunk->chunkPos);
                    batch->matrix = &m;
                    // The batch refers to the chunk's own arrays and copies nothing, so it is
                    // usable only while the chunk is loaded. The vertices stay chunk-relative, and
                    // the matrix above carries them into the world.
                    batch->vertices = chunk->vertices;
                    batch->normals = chunk->normals;
                    batch->vertexIndices = CWTriData::vertexIndices + CWTriData::nVertexIndices;
                    CWTriData::nVertexIndices += need;
                }
                for (uint32_t k : tri) {
                    // Fits easily in 16 bits: the largest index in a chunk is 17 * 7 + 7 + 18 =
                    // 144.
                    uint16_t v = uint16_t(b + k);
                    batch->vertexIndices[batch->indexCount++] = v;
                    batch->minIndex = std::min(batch->minIndex, v);
                    batch->maxIndex = std::max(batch->maxIndex, v);
                }
                ++batch->triCount;
            }
        }
    }
    return hit;
}

// ---------------------------------------------------------------------------
// The nearest facet along a segment

bool CMapQuery::GetFacet(const C3Segment& seg, float& t, C4Plane& plane, uint32_t flags) {
    // t is a fraction of the segment and works both ways: on entry the farthest hit wanted, on
    // return the nearest one found. Segments shorter than 0.01 are refused before anything is
    // divided by the length, and liquids are not answered here.
    const float length = seg.Direction().Mag();
    if (length < 0.01f || (flags & WQF_liquid)) {
        return false;
    }
    bool hit = false;
    if (flags & 0xFF) {
        for (CMapObjDef* def : CMapObjDef::All()) {
            if ((def->flags & CMapBaseObj::Flag_NoCollision) || !def->mapObj) {
                continue;
            }
            // Both end points go through the same matrix, so a fraction along the local segment is
            // the same fraction along the world segment, and t needs no conversion.
            C3Segment local(seg.start * def->invMat, seg.end * def->invMat);
            CWTriData::Reset();
            CWTriData tris;
            if (!def->mapObj->GetTris(tris, local, t, def, &def->mat, flags)) {
                continue;
            }
            hit = true;
            // The hit is read as the first triangle of the last batch. Its corners go through the
            // batch's matrix, so the plane comes out in world space.
            const CWTriData::Batch& b = CWTriData::GetBatch(CWTriData::nBatches - 1);
            C3Vector p[3];
            for (int k = 0; k < 3; ++k) {
                p[k] = b.vertices[b.vertexIndices[k]] * *b.matrix;
            }
            C3Vector n = C3Vector::Cross(p[1] - p[0], p[2] - p[0]);
            // A triangle with almost no area has no usable normal; the hit still counts, but plane
            // keeps its earlier value.
            if (n.Mag() > 1.1920929e-07f) {
                n.Normalize();
                plane = C4Plane(n, -C3Vector::Dot(n, p[0]));
            }
        }
    }
    if (!(flags & 0xF0F) || CMap::bDungeon) {
        return hit;
    }
    // Only the part of the segment before the map-object hit is walked, as terrain beyond it could
    // not be nearer. If that part is shorter than 0.01, terrain is not tested.
    WalkCells(seg.start, seg.start + seg.Direction() * t);
    if (t * length < 0.01f) {
        return hit;
    }
    const C3Vector dir = seg.Direction() / length;
    CMapChunk* chunk = nullptr;
    int32_t chunkCol = -1, chunkRow = -1;
    for (uint32_t i = 0; i + 1 < s_cellCount; i += 2) {
        int32_t col = int32_t(s_cells[i]), row = int32_t(s_cells[i + 1]);
        if (col < 0 || row < 0 || col >= kCells || row >= kCells) {
            return hit;
        }
        // Neighbouring cells mostly lie in the same chunk, so the chunk is looked up only when it
        // changes. The walk ends at the map's edge or at a chunk that is not loaded, keeping any
        // map-object hit.
        if ((col >> 3) != chunkCol || (row >> 3) != chunkRow) {
            chunkCol = col >> 3;
            chunkRow = row >> 3;
            chunk = ChunkAt(chunkCol, chunkRow);
            if (!chunk) {
                return hit;
            }
        }
        uint32_t r = uint32_t(row & 7), c = uint32_t(col & 7);
        if (IsHole(chunk, r, c)) {
            continue;
        }
        // Moving the ray's start into the chunk's space saves moving the vertices. The direction
        // has length 1, so e is a distance, and e / length is a fraction comparable with t.
        const C3Ray ray(seg.start - chunk->chunkPos, dir);
        const uint32_t b = 17 * r + c;
        bool cellHit = false;
        for (const auto& tri : s_vertexIndex) {
            const uint16_t idx[3] = {uint16_t(b + tri[0]), uint16_t(b + tri[1]), uint16_t(b + tri[2])};
            float e = 0.0f;
            if (!Intersect(ray, chunk->vertices, idx, &e, nullptr, 0.0f)) {
                continue;
            }
            float s = e / length;
            if (s >= 0.0f && s < t) {
                t = s;
                C3Vector p0 = chunk->vertices[idx[0]] + chunk->chunkPos;
                C3Vector n = C3Vector::Cross(chunk->vertices[idx[1]] - chunk->vertices[idx[0]],
                                             chunk->vertices[idx[2]] - chunk->vertices[idx[0]]);
                n.Normalize();
                // The normal is the same in chunk and world space, since a chunk is only shifted,
                // but the plane's distance needs a corner in world space, which is why p0 has the
                // chunk's position added.
                plane = C4Plane(n, -C3Vector::Dot(n, p0));
                cellHit = true;
            }
        }
        // The cells come in order along the segment, so no later one can hold a nearer hit. All
        // four triangles of this cell have been compared by then.
        if (cellHit) {
            return true;
        }
    }
    return hit;
}

// ---------------------------------------------------------------------------
// Segment hits

bool CMapQuery::VectorIntersect(const C3Vector& p0, const C3Vector& p1, C3Vector* ip, float* t, uint32_t flags) {
    QASSERT(ip && t);
    // On entry *t limits how far along the segment a hit may lie; pass 1 for the whole of it.
    // Anything outside 0 to 1, NaN included, is refused.
    if (!(*t >= 0.0f && *t <= 1.0f)) {
        return false;
    }
    ++cCount;
    // Map objects go first and lower *t, so terrain then has to be nearer to replace it. Both
    // passes run under one query number, so a doodad tested in a group is not tested again from a
    // chunk.
    bool hit = (flags & 0xFF) && VectorIntersectMapObjs(p0, p1, flags, 0, t, nullptr, nullptr, nullptr);
    if (flags & 0xF0F) {
        hit = VectorIntersectTerrain(p0, p1, t, flags, nullptr) || hit;
    }
    if (hit) {
        *ip = p0 + (p1 - p0) * *t;
    }
    return hit;
}

bool CMapQuery::VectorIntersectTerrain(const C3Vector& p0, const C3Vector& p1, float* t, uint32_t flags,
                                       CMapChunk** chunkOut) {
    if (CMap::bDungeon) {
        return false;
    }
    WalkCells(p0, p1);
    const C3Vector d = p1 - p0;
    const float length = d.Mag();
    // Checked before the division that makes the direction.
    if (length <= 1.1920929e-07f) {
        return false;
    }
    const C3Vector dir = d / length;
    float best = *t;
    CMapChunk* hitChunk = nullptr;
    CMapChunk* chunk = nullptr;
    int32_t chunkCol = -1, chunkRow = -1;
    for (uint32_t i = 0; i + 1 < s_cellCount; i += 2) {
        int32_t col = int32_t(s_cells[i]), row = int32_t(s_cells[i + 1]);
        // Leaving the map, or meeting a chunk that is not loaded, gives up the terrain pass as a
        // whole: the answer is false and *t stays as it was, since best is copied out only at the
        // end. GetFacet, by contrast, keeps its earlier hit.
        if (col < 0 || row < 0 || col >= kCells || row >= kCells) {
            return false;
        }
        // Masking off the low three bits gives the chunk's first cell. The starting value -1
        // matches no such cell, so the first cell looks its chunk up.
        if ((col & 0x1FF8) != chunkCol || (row & 0x1FF8) != chunkRow) {
            chunkCol = col & 0x1FF8;
            chunkRow = row & 0x1FF8;
            chunk = ChunkAt(col >> 3, row >> 3);
            if (!chunk) {
                return false;
            }
            if (flags & 0xF) {
                // Doodads and game objects are tested once on entering a chunk. A copy of best is
                // passed because the return value alone does not say that the hit is nearer. When
                // it is, hitChunk is cleared, as what was hit is not terrain.
                float td = best;
                if (IntersectDoodads(chunk->doodadDefLinkList, p0, p1, td, flags) && td < best) {
                    best = td;
                    hitChunk = nullptr;
                }
                if (IntersectGameObjs(chunk->entityLinkList, p0, p1, td, flags) && td < best) {
                    best = td;
                    hitChunk = nullptr;
                }
            }
        }
        // Without bit 0x100 the walk only serves to reach the objects linked to the chunks.
        if (!(flags & 0x100)) {
            continue;
        }
        uint32_t r = uint32_t(row & 7), c = uint32_t(col & 7);
        if (IsHole(chunk, r, c)) {
            continue;
        }
        const C3Ray ray(p0 - chunk->chunkPos, dir);
        const uint16_t g = uint16_t(17 * r + c);
        // The same four triangles, with the same winding, as in s_vertexIndex; the first merely
        // starts from another corner. A change to one table has to be made in the other.
        const uint16_t tris[4][3] = {{uint16_t(g + 9), g, uint16_t(g + 17)},
                                     {uint16_t(g + 9), uint16_t(g + 1), g},
                                     {uint16_t(g + 9), uint16_t(g + 17), uint16_t(g + 18)},
                                     {uint16_t(g + 9), uint16_t(g + 18), uint16_t(g + 1)}};
        for (const auto& tri : tris) {
            float u = 0.0f;
            if (Intersect(ray, chunk->vertices, tri, &u, nullptr, 0.01f)) {
                float f = u / length;
                if (f < best && f >= 0.0f) {
                    best = f;
                    hitChunk = chunk;
                }
            }
        }
    }
    // Unlike GetFacet, the walk goes on after a hit, so objects linked to later chunks are
    // compared as well. Only a hit strictly nearer than the limit passed in is reported.
    if (best < *t) {
        *t = best;
        if (chunkOut) {
            *chunkOut = hitChunk;
        }
        return true;
    }
    return false;
}

bool CMapQuery::VectorIntersectMapObjs(const C3Vector& p0, const C3Vector& p1, uint32_t flags, uint32_t excluded,
                                       float* t, SMOPoly* poly, CMapObj** mapObjOut, CMapObjDef** defOut) {
    if (!(*t >= 0.0f && *t <= 1.0f)) {
        return false;
    }
    bool result = false;
    for (CMapObjDef* def : CMapObjDef::All()) {
        CMapObj* mapObj = def->mapObj;
        // Placements that are not loaded are passed over here, while the facet query in a box
        // fails on them.
        if ((def->flags & CMapBaseObj::Flag_NoCollision) || !mapObj || !mapObj->IsLoaded()) {
            continue;
        }
        const C3Vector l0 = p0 * def->invMat, l1 = p1 * def->invMat;
        CAaBox bounds;
        mapObj->GetBounds(bounds);
        if (!CWorldMath::VectorIntersectAABox2(bounds, l0, l1)) {
            continue;
        }
        bool hitHere = false;
        SMOPoly candidate{};
        for (CMapBaseObjLink* link = def->groupLinkList.Head(); link; link = def->groupLinkList.Next(link)) {
            uint32_t i = static_cast<CMapObjDefGroup*>(link->owner)->groupIndex;
            // The group's bounds come from the object's own table, so a group out of reach is
            // rejected before it is asked for.
            if (!CWorldMath::VectorIntersectAABox2(mapObj->groupInfo[i].bounds, l0, l1)) {
                continue;
            }
            CMapObjGroup* group = mapObj->GetGroup(i, 0);
            // excluded is a mask of group flags: a group with any of its bits set is left out, and
            // so are the doodads and game objects linked to it. VectorIntersect passes 0 and
            // leaves out none.
            if (!group || (group->flags & excluded)) {
                continue;
            }
            CWTriData::Reset();
            CWTriData tris;
            uint32_t mask = MapObjPolyMask(flags) | ((flags & 0x4000) ? 0x40u : 0u);
            if (group->GetTris(tris, C3Segment(l0, l1), *t, def, &def->mat, mask)) {
                const CWTriData::Batch& b = CWTriData::GetBatch(0);
                // Batches without triIndices cannot be traced back to a polygon; candidate then
                // stays as it was.
                if (b.triIndices) {
                    candidate = group->polyList[b.triIndices[0]];
                }
                hitHere = true;
            }
            CMapObjDefGroup* g = static_cast<CMapObjDefGroup*>(link->owner);
            // These tests use world space and the doodads' stamps. This method does not advance
            // the query number, so its caller has to do so beforehand, or doodads stamped by the
            // last query would be skipped.
            if ((flags & 0xF) && (IntersectDoodads(g->doodadDefLinkList, p0, p1, *t, flags) ||
                                  IntersectGameObjs(g->entityLinkList, p0, p1, *t, flags))) {
                candidate = SMOPoly{};  // a doodad or game object, not a polygon
                hitHere = true;
            }
        }
        // *t is shared by the placements in turn, and the outputs are overwritten at each one that
        // reports a hit, so they describe the last of these. Without a hit they are not written.
        if (hitHere) {
            result = true;
            if (poly) {
                *poly = candidate;
            }
            if (mapObjOut) {
                *mapObjOut = mapObj;
            }
            if (defOut) {
                *defOut = def;
            }
        }
    }
    return result;
}

/// The nearest floor polygon (class 0x04) of a map-object group on the
/// segment, for linking what stands on it: every placement the segment's
/// box test meets, whatever its collision switch.
bool CMapQuery::LinkIntersectMapObjs(const C3Vector& p0, const C3Vector& p1, float& t, CMapObjDef*& found,
                                     CMapObjDefGroup*& foundGroup) {
    found = nullptr;
    foundGroup = nullptr;
    t = 1.0f;
    for (CMapObjDef* def : CMapObjDef::All()) {
        if (!def->mapObj || !def->TestAABox(p0, p1)) {
            continue;
        }
        const C3Vector l0 = p0 * def->invMat, l1 = p1 * def->invMat;
        for (CMapBaseObjLink* link = def->groupLinkList.Head(); link; link = def->groupLinkList.Next(link)) {
            CMapObjDefGroup* g = static_cast<CMapObjDefGroup*>(link->owner);
            CMapObjGroup* group = def->mapObj->GetGroup(g->groupIndex, 0);
            if (!group || !def->mapObj->TestGroupBounds(l0, l1, g->groupIndex)) {
                continue;
            }
            CWTriData::Reset();
            CWTriData tris;
            // The test works on a copy, and t changes only for a strictly nearer hit. Of two
            // groups hit at the same place, the first one found is kept. As t starts at 1, a hit
            // exactly at the segment's end does not count.
            float tt = t;
            if (group->GetTris(tris, C3Segment(l0, l1), tt, def, &def->mat, 0x4 | 0x80) && tt < t) {
                t = tt;
                found = def;
                foundGroup = g;
            }
        }
    }
    return found != nullptr;
}

/// The placement and groups that hold the segment's start: the nearest
/// polygon below it, or the portal it crosses first; an exterior group
/// counts as outside.
bool CMapQuery::LocateViewerMapObjs(const C3Vector& p0, const C3Vector& p1, float& t, CMapObjDef*& found,
                                    uint32_t groups[2]) {
    // t is not set here: the caller passes in the limit. 0xFFFF stands for no group in both slots.
    found = nullptr;
    groups[0] = groups[1] = 0xFFFF;
    for (CMapObjDef* def : CMapObjDef::All()) {
        CMapObj* mapObj = def->mapObj;
        if ((def->flags & CMapBaseObj::Flag_NoCollision) || !def->TestAABox(p0, p1) || !mapObj) {
            continue;
        }
        const C3Vector l0 = p0 * def->invMat, l1 = p1 * def->invMat;
        for (CMapBaseObjLink* link = def->groupLinkList.Head(); link; link = def->groupLinkList.Next(link)) {
            uint32_t i = static_cast<CMapObjDefGroup*>(link->owner)->groupIndex;
            CMapObjGroup* group = mapObj->GetGroup(i, 0);
            if (!group || !mapObj->TestGroupBounds(l0, l1, i)) {
                continue;
            }
            CWTriData::Reset();
            CWTriData tris;
            if (group->GetTris(tris, C3Segment(l0, l1), t, def, &def->mat, 0x4 | 0x80)) {
                // A polygon below the point names a single group, so a second one left from a
                // portal found earlier is cleared.
                found = def;
                groups[0] = i;
                groups[1] = 0xFFFF;
            }
        }
        // Starts a little past the segment's end. A portal wins even when it lies slightly farther
        // than the polygon: with t at 0.5, one at 0.50005 is taken. The point then lies between
        // two groups, and the second is kept only if it is not exterior.
        float t2 = 1.05f;
        uint32_t pair[2];
        if (mapObj->VectorIntersectPortals(C3Segment(l0, l1), t2, pair) && t2 - t < 1e-4f) {
            t = t2;
            found = def;
            groups[0] = pair[0];
            groups[1] = (pair[1] != 0xFFFF && (mapObj->GetGroupFlags(pair[1]) & SMOGroup_Exterior)) ? 0xFFFF : pair[1];
        }
        // Landing on an exterior group means standing outside, so the find is withdrawn. t stays
        // lowered, so the placements still to come are tested against that nearer limit.
        if (found == def && groups[0] != 0xFFFF && (mapObj->GetGroupFlags(groups[0]) & SMOGroup_Exterior)) {
            found = nullptr;
            groups[0] = groups[1] = 0xFFFF;
        }
    }
    return found != nullptr;
}

int CMapQuery::QueryLiquidStatusMapObjs(const C3Vector& p, uint32_t& type, float& level, C3Vector& flow) {
    for (CMapObjDef* def : CMapObjDef::All()) {
        if (!def->mapObj) {
            continue;
        }
        C3Vector local = p * def->invMat;
        // The first placement that reports liquid at the point settles the answer; later ones are
        // not compared.
        if (def->mapObj->QueryLiquidStatus(0x2000, local, type, level, flow)) {
            // Turns the level from the placement's height into world height through the point (0,
            // 0, level). This relies on x and y adding nothing to z under def->mat. Values of
            // 3.0e38 and above are passed on as they are.
            if (level < 3.0e38f) {
                level = (C3Vector(0.0f, 0.0f, level) * def->mat).z;
            }
            return 1;
        }
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Position queries

namespace {

// Map coordinates of a point (mx from world y, my from world x); false off
// the map square.
bool MapCoords(const C3Vector& p, float& mx, float& my) {
    mx = kCentre - p.y;
    my = kCentre - p.x;
    // The far edges are excluded, so the indices derived from mx and my stay within the map. NaN
    // fails the comparisons.
    return mx >= 0.0f && my >= 0.0f && mx < kMapSize && my < kMapSize;
}

CMapChunk* ChunkAtMap(float mx, float my) {
    // 0.03 is 0.24 / 8: it goes from yards straight to chunks of eight cells.
    int32_t cx = int32_t(std::floor(0.03f * mx));
    int32_t cy = int32_t(std::floor(0.03f * my));
    return ChunkAt(cx, cy);
}

// A point's map coordinates (see MapCoords) and the map cell they fall in.
struct MapPoint {
    float mx = 0.0f, my = 0.0f;
    int32_t ux = 0, uy = 0;
};

// The chunk holding the cell under `p`, with the point's place in `at`;
// null off the map or where no chunk is loaded.
CMapChunk* ChunkUnder(const C3Vector& p, MapPoint& at) {
    if (!MapCoords(p, at.mx, at.my)) {
        return nullptr;
    }
    // ux and uy are cells across the whole map. The low three bits are the cell within its chunk,
    // the rest is the chunk: cell 100 is cell 4 of chunk 12.
    at.ux = int32_t(std::floor(0.24f * at.mx));
    at.uy = int32_t(std::floor(0.24f * at.my));
    return ChunkAt(at.ux >> 3, at.uy >> 3);
}

}  // namespace

int CMapQuery::QueryLiquidStatus(const C3Vector& p, uint32_t& type, float& level, C3Vector& flow, uint32_t& flag) {
    // No flow survives from an earlier query: a point out of liquid has none.
    flow = C3Vector(0.0f, 0.0f, 0.0f);
    // Liquid in a map object goes before the terrain's, so terrain liquid is looked at only where
    // no placement answers.
    if (QueryLiquidStatusMapObjs(p, type, level, flow)) {
        flag = 0;
        return 1;
    }
    MapPoint at;
    CMapChunk* chunk = ChunkUnder(p, at);
    if (!chunk) {
        return 0;
    }
    const float mx = at.mx, my = at.my;
    const int32_t ux = at.ux, uy = at.uy;
    for (CChunkLiquid* liquid : chunk->liquids) {
        if (!liquid) {
            continue;
        }
        uint8_t tile = liquid->Tile(uint32_t(ux & 7), uint32_t(uy & 7));
        // The low four bits of a tile hold its kind, of which the lowest two become the type; bit
        // 0x80 is handed to the caller through flag.
        uint32_t t = tile & 0x0F;
        if (t == LIQUID_NONE) {
            continue;
        }
        // Type 1 is taken as a flat surface at height 0 with no flow, so the height lookup is
        // skipped. A point at or above 0 goes on to the chunk's next liquid.
        if ((t & 3) == 1) {
            if (p.z < 0.0f) {
                type = 1;
                level = 0.0f;
                flow = C3Vector(0.0f, 0.0f, 0.0f);
                flag = tile & 0x80;
                return 1;
            }
            continue;
        }
        float h = 0.0f;
        C3Vector f;
        // The two fractions give the place within the cell: at 100.25 cells the fraction is 0.25
        // in the chunk's cell 4.
        liquid->GetHeightFlow(p, 0.24f * mx - float(ux), 0.24f * my - float(uy), uint32_t(ux & 7), uint32_t(uy & 7), &h,
                              &f);
        // A point exactly at the surface counts as out of the liquid. The first liquid whose
        // surface is above the point is the one reported.
        if (p.z < h) {
            type = t & 3;
            level = h;
            flow = f;
            flag = tile & 0x80;
            return 1;
        }
    }
    return 0;
}

uint32_t CMapQuery::QueryAreaId(const C3Vector& p) {
    float mx = 0.0f, my = 0.0f;
    if (!MapCoords(p, mx, my)) {
        return 0;
    }
    CMapChunk* chunk = ChunkAtMap(mx, my);
    // 0 answers both for a point off the map and for a chunk that is not loaded.
    return chunk ? chunk->areaId : 0;
}

int CMapQuery::QueryShadow(const C3Vector& p) {
    float mx = 0.0f, my = 0.0f;
    if (!MapCoords(p, mx, my)) {
        return 0;
    }
    CMapChunk* chunk = ChunkAtMap(mx, my);
    if (!chunk || !chunk->shadowMap) {
        return 0;
    }
    // 1.92 gives 64 samples along a chunk's side, one bit each and 8 bytes to a row. Sample (85,
    // 130) is read from byte 2 * 8 + 2 = 18, bit 5.
    uint32_t sx = uint32_t(std::floor(1.92f * mx));
    uint32_t sy = uint32_t(std::floor(1.92f * my));
    uint8_t bits = chunk->shadowMap[(sy & 63) * 8 + ((sx >> 3) & 7)];
    return (bits & (1u << (sx & 7))) ? 1 : 0;
}

int CMapQuery::QueryGroundType(const C3Vector& p, uint32_t& groundType) {
    MapPoint at;
    CMapChunk* chunk = ChunkUnder(p, at);
    if (!chunk) {
        return 0;
    }
    uint32_t x = uint32_t(at.ux & 7), y = uint32_t(at.uy & 7);
    // IsHole takes the row first, hence y before x. A hole has no ground to report, and without
    // layers there is nothing to look up.
    if (IsHole(chunk, y, x) || chunk->nLayers == 0) {
        return 0;
    }
    // layerMap has one entry per row of cells with two bits for each cell. For x = 3 the mask is
    // 0xC0, shifted down by 6, giving a layer from 0 to 3, which is checked against the layers the
    // chunk really has.
    uint32_t layer = (chunk->layerMap[y] & (0x3u << (2 * x))) >> (2 * x);
    if (layer >= chunk->nLayers || !chunk->layerList[layer]) {
        return 0;
    }
    uint16_t effect = chunk->layerList[layer]->effectId;
    // 0xFFFF marks a layer without a ground effect. groundType is written only on success, here as
    // in the other early returns.
    if (effect == 0xFFFF) {
        return 0;
    }
    const GroundEffectTextureRec* rec = g_groundEffectTextureDB.GetRecord(effect);
    if (!rec) {
        return 0;
    }
    groundType = uint32_t(rec->m_TerrainType);
    return 1;
}

/// The terrain liquids near a listener: the tiles around the point's tile
/// whose square meets the circle of the radius (in x and y).
void CMapQuery::QueryLiquidSounds(const C3Vector& p, float radius, int* found, C3Vector* offsets, float* squared) {
    float mx = 0.0f, my = 0.0f;
    if (!MapCoords(p, mx, my) || !(radius >= 0.0f)) {
        return;
    }
    // An area tile is 128 cells wide, 16 chunks of 8, so the shift by 7 turns cells into tiles.
    const int32_t tx = (int32_t(std::floor(0.24f * mx)) >> 7) & 63;
    const int32_t ty = (int32_t(std::floor(0.24f * my)) >> 7) & 63;
    const float kTile = 1600.0f / 3.0f;
    // Only the point's tile and its direct neighbours are looked at. That covers radii up to one
    // tile, 1600 / 3 yards, since the tiles beyond lie at least that far away.
    for (int32_t row = std::max(ty - 1, 0); row <= std::min(ty + 1, 63); ++row) {
        for (int32_t col = std::max(tx - 1, 0); col <= std::min(tx + 1, 63); ++col) {
            const CMapArea* area = CMap::areaTable[row * 64 + col];
            if (!area) {
                continue;
            }
            // The tile's square in world x (rows) and y (columns).
            const float x1 = kCentre - kTile * float(row), x0 = x1 - kTile;
            const float y1 = kCentre - kTile * float(col), y0 = y1 - kTile;
            // The distance from the point to the nearest edge of the square, and 0 when the point
            // lies within its span. With dx = 30 and dy = 40 the square is 50 away, so a radius of
            // 50 just reaches it.
            const float dx = p.x < x0 ? x0 - p.x : (p.x > x1 ? p.x - x1 : 0.0f);
            const float dy = p.y < y0 ? y0 - p.y : (p.y > y1 ? p.y - y1 : 0.0f);
            if (dx * dx + dy * dy <= radius * radius) {
                // The same output arrays go to each area in turn. Nothing is cleared here, so the
                // caller sets them up before the query.
                area->QueryLiquidSounds(p, radius, found, offsets, squared);
            }
        }
    }
}
