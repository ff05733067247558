// Terrain chunks: built in place from the MCNK chunk of their tile's image
// (every offset and count checked against the image before use), linked to
// their neighbours, updated each frame (level of detail, idle release,
// submission to the scene) and purged.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "map/DetailDoodad.h"
#include "map/MapDoodadDef.h"
#include "map/MapInternal.h"
#include "map/MapModel.h"
#include "map/MapScene.h"

// Turns one cell of a tile's image into a live terrain chunk and runs it until it is purged.
// Create reads the header through CreatePtrs, then builds vertices, liquids, layers, references
// and textures from the pointers found there, and only then links neighbours and enters the chunk
// in its tile's table. Much of the data stays in the image and is pointed to, so the image must
// outlive the chunk. Update runs per frame on the shared world parameters and view, and GetHeight
// answers queries from the built vertices. Purge must come before destruction, since the
// destructor asserts that nothing is held.
MAPCHUNKREFSHOOKS CMapChunk::refsHooks;

namespace {

// Names the tile for error reports. The first parent link is taken to be the tile's, an assumption
// Create shares; a chunk without such a link is reported under the plain word "tile".
const char* AreaPath(const CMapChunk* chunk) {
    CMapBaseObjLink* link = chunk->parentLinkList.Head();
    if (link != nullptr && link->parent != nullptr) {
        return static_cast<CMapArea*>(link->parent)->path;
    }
    return "tile";
}

}  // namespace

void CMapChunk::Initialize() { MapChunkCreateRenderLists(); }

void CMapChunk::Destroy() { MapChunkRenderDestroy(); }

// The bit is added to the base type, so a chunk's type reads 0x1 | 0x4 = 0x5 and has to be tested
// by mask, not by equality.
CMapChunk::CMapChunk() { type |= Type_Chunk; }

/// Checks that the purge released everything; unlinks what is left.
CMapChunk::~CMapChunk() {
    QASSERT(detailDoodadInst == 0);
    // Each link standing for the chunk counts here, so a nonzero count means some list could still
    // lead to the freed object.
    QASSERT(refCount == 0);
    QASSERT(m_vtxBuf == 0);
    QASSERT(m_idxBuf == 0);
    QASSERT(shaderGxTexture == 0);
    QASSERT(shadowGxTexture == 0);
    for (uint32_t i = 0; i < 4; ++i) {
        QASSERT(liquids[i] == 0);
        QASSERT(layerList[i] == 0);
    }
    doodadDefLinkList.UnlinkAll();
    mapObjDefLinkList.UnlinkAll();
    entityLinkList.UnlinkAll();
    lightLinkList.UnlinkAll();
}

/// Chunks take their lights from the map's light code when it is present;
/// terrain alone is lit by the sun only.
void CMapChunk::SelectLights(int) { CMapLights::SelectChunkLights(this); }

/// Locates the header and the sub-chunks inside the avail bytes at data.
bool CMapChunk::CreatePtrs(uint32_t avail, int /*swap*/) {
    const char* file = AreaPath(this);
    const MapChunkCursor cursor(data, avail);
    MapChunkRef mcnk;
    // Only room for the header is demanded here, not that the whole MCNK fits; each sub-chunk is
    // bounded on its own further down.
    if (!cursor.At(0, mcnk) || mcnk.tag != MapTags::MCNK || mcnk.room < SMCHUNK_SIZE) {
        CMap::ReportDataError(file, "chunk %u: no MCNK chunk with its 128-byte header", tileIndex);
        return false;
    }
    const uint8_t* h = data + MAP_CHUNK_HEADER;
    uint32_t nLayersIn = QLoadU32(h + SMChunkOfs::nLayers);
    m_nDoodadRefs = QLoadU32(h + SMChunkOfs::nDoodadRefs);
    m_nMapObjRefs = QLoadU32(h + SMChunkOfs::nMapObjRefs);
    if (nLayersIn > 4) {
        CMap::ReportDataError(file, "chunk %u: %u layers, at most 4", tileIndex, nLayersIn);
        return false;
    }
    // Bounds both counts before they are summed and multiplied by 4. A count of 0x40000000 would
    // otherwise wrap to 0 bytes in 32 bits, and an empty MCRF would satisfy it. The exact size is
    // compared with MCRF below.
    if (m_nDoodadRefs > avail / 4 || m_nMapObjRefs > avail / 4) {
        CMap::ReportDataError(file, "chunk %u: reference counts exceed the chunk", tileIndex);
        return false;
    }
    // One row per sub-chunk: the header field that holds its offset, the tag expected there, the
    // fewest bytes accepted, and where to put the payload pointer and the bytes available.
    struct Sub {
        uint32_t ofsField;
        uint32_t tag;
        uint32_t need;
        const uint8_t** out;
        uint32_t* outAvail;
    };
    uint32_t shadowAvail = 0;
    uint32_t dummy = 0;
    const uint8_t* shadow = nullptr;
    const uint8_t* sounds = nullptr;
    uint32_t refBytes = (m_nDoodadRefs + m_nMapObjRefs) * 4;
    // Every row must be present with the right tag, even where the need is 0. A zero need leaves
    // the size to a later check: the shadow's is compared below and the alpha map's in
    // CreateLayer. MCSE is only required to exist, as its pointer is not kept.
    const Sub subs[] = {
        {SMChunkOfs::heightOffset, MapTags::MCVT, MAP_CHUNK_VERTS * 4, &m_heights, &dummy},
        {SMChunkOfs::normalOffset, MapTags::MCNR, MAP_NORMALS_BYTES, &m_rawNormals, &dummy},
        {SMChunkOfs::layerOffset, MapTags::MCLY, nLayersIn * SMLAYER_SIZE, &m_layers, &dummy},
        {SMChunkOfs::refOffset, MapTags::MCRF, refBytes, &m_refs, &dummy},
        {SMChunkOfs::shadowOffset, MapTags::MCSH, 0, &shadow, &shadowAvail},
        {SMChunkOfs::alphaOffset, MapTags::MCAL, 0, &alphaData, &alphaAvail},
        {SMChunkOfs::liquidOffset, MapTags::MCLQ, 0, &liquidData, &liquidAvail},
        {SMChunkOfs::soundOffset, MapTags::MCSE, 0, &sounds, &dummy},
    };
    for (const Sub& sub : subs) {
        // Offsets count from the start of the MCNK header, where the cursor begins, and not from
        // its payload.
        uint32_t ofs = QLoadU32(h + sub.ofsField);
        MapChunkRef chunk;
        if (!cursor.At(ofs, chunk) || chunk.tag != sub.tag) {
            CMap::ReportDataError(file, "chunk %u: sub-chunk %s missing at 0x%X", tileIndex, MapTagText(sub.tag).text,
                                  ofs);
            return false;
        }
        // What the sub-chunk may hold: its own size, bounded by the chunk.
        uint32_t have = chunk.Avail();
        if (have < sub.need) {
            CMap::ReportDataError(file, "chunk %u: sub-chunk %s holds %u bytes of %u", tileIndex,
                                  MapTagText(sub.tag).text, have, sub.need);
            return false;
        }
        *sub.out = chunk.data;
        *sub.outAvail = have;
    }
    // Counts the layers built so far, not those in the header; CreateLayer raises it by one for
    // each success.
    nLayers = 0;
    headerFlags = QLoadU32(h + SMChunkOfs::flags);
    // The shadow map needs both the header flag and enough bytes. A short one is dropped without
    // failing the chunk.
    if ((headerFlags & MAPCHUNK_HAS_SHADOW) != 0 && shadowAvail >= MAP_SHADOWMAP_BYTES) {
        shadowMap = shadow;
    } else {
        shadowMap = nullptr;
    }
    return true;
}

/// Outer and inner vertices relative to the chunk position; the bounds.
void CMapChunk::CreateVertices() {
    float g = float(gChunkX);
    // The cell width: the distance from this chunk's edge to the next one's, divided by its 8
    // cells.
    float s = ((MAP_CENTER - MAP_CHUNK_SIZE * g) - (MAP_CENTER - MAP_CHUNK_SIZE * (g + 1.0f))) / 8.0f;
    // Rows alternate between 9 outer vertices on the cell corners and 8 inner ones at the cell
    // centres, 17 indices per pair. For r = 3, c = 2 the row is 1 and inner, so i = 17 + 9 + 2 =
    // 28, placed 1.5 cells down X and 2.5 cells down Y. The last index is 17 * 8 + 8 = 144.
    for (uint32_t r = 0; r < 17; ++r) {
        uint32_t row = r / 2;
        bool inner = (r & 1) != 0;
        uint32_t n = inner ? 8 : 9;
        for (uint32_t c = 0; c < n; ++c) {
            uint32_t i = 17 * row + (inner ? 9 : 0) + c;
            float h = QLoadF32(m_heights + 4 * i);
            // A NaN or infinite height is flattened to 0, since it would otherwise spread into the
            // bounds and spoil every overlap test made with them.
            if (!std::isfinite(h)) {
                h = 0.0f;
            }
            float fr = inner ? float(row) + 0.5f : float(row);
            float fc = inner ? float(c) + 0.5f : float(c);
            vertices[i] = C3Vector(-fr * s, -fc * s, h);
        }
    }
    CAaBox box = CAaBox::Bounding(vertices, MAP_CHUNK_VERTS);
    // The vertices stay relative to the chunk, while the box, the sphere and the corners are in
    // world coordinates.
    aaBox = CAaBox(box.b + chunkPos, box.t + chunkPos);
    sphere.c = aaBox.Center();
    sphere.r = (aaBox.t - sphere.c).Mag();
    occlusionBox = aaBox;
    // Kept for Update, which picks the corners nearest to and farthest from the camera by index.
    for (uint32_t i = 0; i < 4; ++i) {
        cornerPos[i] = vertices[cornerVertexIndex[i]] + chunkPos;
    }
}

/// Builds the chunk from its MCNK chunk (avail bytes from data to the end of
/// what the chunk may use). False (reported) when the data does not fit.
bool CMapChunk::Create(uint8_t* chunkData, uint32_t avail, int swap) {
    QASSERT(chunkData);
    QASSERT(CMap::bActive);
    QASSERT(bLoaded == 0);
    data = chunkData;
    if (!CreatePtrs(avail, swap)) {
        return false;
    }
    const uint8_t* h = data + MAP_CHUNK_HEADER;
    areaId = QLoadU32(h + SMChunkOfs::areaId);
    holes = QLoadU16(h + SMChunkOfs::holes);
    for (uint32_t i = 0; i < 8; ++i) {
        layerMap[i] = QLoadU16(h + SMChunkOfs::layerMap + 2 * i);
        noDetailMap[i] = h[SMChunkOfs::noDetailMap + i];
    }
    chunkPos = C3Vector(QLoadF32(h + SMChunkOfs::position), QLoadF32(h + SMChunkOfs::position + 4),
                        QLoadF32(h + SMChunkOfs::position + 8));
    position = chunkPos;
    CMapBaseObjLink* owner = parentLinkList.Head();
    QASSERT(owner && owner->parent);
    CMapArea* area = static_cast<CMapArea*>(owner->parent);
    // Catches a well-formed MCNK that belongs to another cell.
    if (QLoadU32(h + SMChunkOfs::indexX) != aIndexX || QLoadU32(h + SMChunkOfs::indexY) != aIndexY) {
        CMap::ReportDataError(area->path, "chunk %u: its header names cell (%u, %u)", tileIndex,
                              QLoadU32(h + SMChunkOfs::indexX), QLoadU32(h + SMChunkOfs::indexY));
        return false;
    }
    // The header's position must be the chunk's own corner; a stray one would
    // put the chunk's box (and the culling) anywhere.
    float expectX = MAP_CENTER - MAP_CHUNK_SIZE * float(gChunkY);
    float expectY = MAP_CENTER - MAP_CHUNK_SIZE * float(gChunkX);
    // (Written as "not within" so that a NaN coordinate fails too.)
    if (!std::isfinite(chunkPos.z) || !(std::fabs(chunkPos.x - expectX) <= 1.0f) ||
        !(std::fabs(chunkPos.y - expectY) <= 1.0f)) {
        CMap::ReportDataError(area->path, "chunk %u: its position is not its corner", tileIndex);
        return false;
    }
    CreateVertices();
    for (uint32_t i = 0; i < MAP_CHUNK_VERTS; ++i) {
        const int8_t* n = reinterpret_cast<const int8_t*>(m_rawNormals + 3 * i);
        // Signed bytes scale so that 127 gives 1.0 and -127 gives -1.0; -128 lands slightly
        // beyond, at about -1.008.
        normals[i] = C3Vector(float(n[0]) / 127.0f, float(n[1]) / 127.0f, float(n[2]) / 127.0f);
    }
    if (!CreateLiquids(swap)) {
        return false;
    }
    // The bound comes from the header because nLayers is itself growing inside this loop.
    for (uint32_t i = 0; i < HeaderLayerCount(); ++i) {
        if (!CreateLayer(area, m_layers + SMLAYER_SIZE * i)) {
            return false;
        }
    }
    if (!CreateRefs(area, m_refs, m_nDoodadRefs, m_nMapObjRefs)) {
        return false;
    }
    // Has to precede the texture step below, so that both of its branches find no shadow map when
    // shadows are switched off.
    if (shadowMap != nullptr && (MapWorldParams().enables & WORLD_ENABLE_MAP_SHADOWS) == 0) {
        shadowMap = nullptr;
    }
    // With neither terrain shading mode on, each layer gets its own alpha texture and the shadow a
    // separate one; otherwise a single call handles alpha and shadow for the whole chunk.
    if (!CMap::enableTerrainShader && !CMap::enableSpecularTerrain) {
        for (uint32_t i = 0; i < nLayers; ++i) {
            MapChunkCreateAlphaTex(layerList[i]);
        }
        MapChunkCreateShadowTex(this);
    } else {
        MapChunkCreateAlphaShadow(this);
    }
    CMap::CreateChunkNeighborPtrs(this);
    flags = 0;
    // The seed depends only on the chunk's place on the map, so reloading the chunk repeats the
    // same sequence. For gChunkX = 5 and gChunkY = 2 it is 5 | 131072 = 131077.
    seed.SetSeed(gChunkX | (gChunkY << 16));
    flags |= Flag_LightsChanged;
    CMapLights::FindChunkLights(this);
    // From here on other code can find the chunk through its tile, so this follows every step that
    // can fail.
    area->chunkTable[tileIndex] = this;
    flags |= Flag_Complete;
    return true;
}

// Reads the image afresh, so data must still point into it. The limit of 4 holds only once
// CreatePtrs has accepted the header.
uint32_t CMapChunk::HeaderLayerCount() const { return QLoadU32(data + MAP_CHUNK_HEADER + SMChunkOfs::nLayers); }

/// Checks the chunk's references against the tile's placement tables and
/// hands them to the placement code when it is installed.
bool CMapChunk::CreateRefs(CMapArea* area, const uint8_t* refs, uint32_t nDoodadRefs, uint32_t nMapObjRefs) {
    QASSERT(area);
    QASSERT(refs);
    for (uint32_t i = 0; i < nDoodadRefs; ++i) {
        uint32_t index = QLoadU32(refs + 4 * i);
        if (index >= area->doodadDefCount) {
            CMap::ReportDataError(area->path, "chunk %u: doodad reference %u of %u", tileIndex, index,
                                  area->doodadDefCount);
            return false;
        }
        uint32_t nameIndex = QLoadU32(area->doodadDefs + SMDOODADDEF_SIZE * index);
        if (nameIndex >= area->doodadNameCount ||
            QLoadU32(area->doodadNameOffsets + 4 * nameIndex) >= area->doodadNamesSize) {
            CMap::ReportDataError(area->path, "chunk %u: doodad name %u out of range", tileIndex, nameIndex);
            return false;
        }
    }
    for (uint32_t i = 0; i < nMapObjRefs; ++i) {
        uint32_t index = QLoadU32(refs + 4 * (nDoodadRefs + i));
        if (index >= area->mapObjDefCount) {
            CMap::ReportDataError(area->path, "chunk %u: map-object reference %u of %u", tileIndex, index,
                                  area->mapObjDefCount);
            return false;
        }
        uint32_t nameIndex = QLoadU32(area->mapObjDefs + SMMAPOBJDEF_SIZE * index);
        if (nameIndex >= area->mapObjNameCount ||
            QLoadU32(area->mapObjNameOffsets + 4 * nameIndex) >= area->mapObjNamesSize) {
            CMap::ReportDataError(area->path, "chunk %u: map-object name %u out of range", tileIndex, nameIndex);
            return false;
        }
    }
    // Runs after all references have passed, so the hook never sees an index outside the placement
    // tables. Without a hook the chunk still counts as built.
    if (refsHooks.create != nullptr) {
        refsHooks.create(this, area, refs, nDoodadRefs, nMapObjRefs);
    }
    return true;
}

/// One texture layer: its texture from the tile's list, its alpha map from
/// the chunk's MCAL data.
bool CMapChunk::CreateLayer(CMapArea* area, const uint8_t* record) {
    QASSERT(area && record);
    uint32_t textureId = QLoadU32(record);
    uint32_t layerFlags = QLoadU32(record + 4);
    uint32_t alphaOffset = QLoadU32(record + 8);
    if (textureId >= area->texIdCount) {
        CMap::ReportDataError(area->path, "chunk %u: layer texture %u of %u", tileIndex, textureId, area->texIdCount);
        return false;
    }
    const uint8_t* alpha = nullptr;
    // The first layer takes no alpha map even if its flag asks for one, because nLayers is still 0
    // then.
    if ((layerFlags & MAPLAYER_ALPHAMAP) != 0 && nLayers > 0) {
        // Written as a subtraction so that a huge offset cannot wrap round and appear to fit.
        if (alphaOffset > alphaAvail || alphaAvail - alphaOffset < MAP_ALPHAMAP_BYTES) {
            CMap::ReportDataError(area->path, "chunk %u: alpha map at %u runs past MCAL", tileIndex, alphaOffset);
            return false;
        }
        alpha = alphaData + alphaOffset;
    }
    CChunkLayer* layer = CMap::GetLayer();
    layer->owner = this;
    // Borrowed from the tile, which closes the handle in its own Purge after its chunks are gone.
    // The alpha pointer set below likewise points into the tile's image.
    layer->texture = area->texIdTable[textureId];
    layer->flags = uint16_t(layerFlags);
    layer->effectId = QLoadU16(record + 12);
    layer->alphaMap = alpha;
    if (alpha == nullptr) {
        // Keeps flag and pointer in agreement: a layer marked as having an alpha map always has
        // one here.
        layer->flags &= uint16_t(~MAPLAYER_ALPHAMAP);
    }
    // Stays within the four slots because CreatePtrs refused any header with more than 4 layers.
    layerList[nLayers++] = layer;
    return true;
}

/// Links the chunk with its loaded neighbours both ways.
void CMap::CreateChunkNeighborPtrs(CMapChunk* chunk) {
    QASSERT(chunk);
    CMapBaseObjLink* owner = chunk->parentLinkList.Head();
    QASSERT(owner && owner->parent);
    CMapArea* area = static_cast<CMapArea*>(owner->parent);
    int32_t x = int32_t(chunk->aIndexX), y = int32_t(chunk->aIndexY);
    int32_t ax = area->aIndexX, ay = area->aIndexY;
    // Looks up a chunk of another tile. Tiles off the 64 x 64 map and tiles not yet published both
    // give null.
    auto chunkAt = [](int32_t tx, int32_t ty, int32_t cx, int32_t cy) -> CMapChunk* {
        if (tx < 0 || ty < 0 || tx > 63 || ty > 63) {
            return nullptr;
        }
        CMapArea* a = CMap::areaTable[ty * 64 + tx];
        return a != nullptr ? a->chunkTable[cy * 16 + cx] : nullptr;
    };
    // The order is previous row, next column, next row, previous column. For cell (15, 4) of tile
    // (30, 20), the next column is cell (0, 4) of tile (31, 20): areaTable[1311], chunkTable[64].
    CMapChunk* n[4] = {
        y > 0 ? area->chunkTable[(y - 1) * 16 + x] : chunkAt(ax, ay - 1, x, 15),
        x < 15 ? area->chunkTable[y * 16 + x + 1] : chunkAt(ax + 1, ay, 0, y),
        y < 15 ? area->chunkTable[(y + 1) * 16 + x] : chunkAt(ax, ay + 1, x, 0),
        x > 0 ? area->chunkTable[y * 16 + x - 1] : chunkAt(ax - 1, ay, 15, y),
    };
    for (uint32_t i = 0; i < 4; ++i) {
        chunk->neighbor[i] = n[i];
        if (n[i] != nullptr) {
            // Opposite sides are two apart, so side 1 here is side 3 there. A neighbour that is
            // not loaded yet leaves null, and fills both ends when it is created itself.
            n[i]->neighbor[(i + 2) % 4] = chunk;
        }
    }
}

/// Level of detail, idle release and submission to the scene.
void CMapChunk::Update() {
    const MAPWORLDPARAMS& params = MapWorldParams();
    const MAPVIEW& view = MapView();
    camDistance = view.camPlaneXY.DistSigned(cornerPos[view.chunkNearCornerIndex & 3]);
    lod = params.lodMax;
    if ((params.enables & WORLD_ENABLE_LOD) != 0 && camDistance > params.lodDist) {
        lod = params.lodMin;
    }
    idleTime += params.tickTimeSec;
    // Release is decided before the visibility test resets the timer, so a chunk returning to view
    // after more than 5 seconds first gives up its old buffers and is then submitted in the same
    // call.
    if (idleTime > 5.0f) {
        if (m_vtxBuf != nullptr) {
            MapChunkFreeGxBuf(this);
        }
        // Detail doodads out of view give back their buffers after 5
        // seconds and themselves after 10.
        if (detailDoodadInst != nullptr) {
            if (idleTime > 10.0f) {
                CDetailDoodad::FreeInst(detailDoodadInst);
                detailDoodadInst = nullptr;
            } else {
                detailDoodadInst->FreeBufs();
            }
        }
    }
    const CAaBox& fb = view.camFrustumBounds;
    if (aaBox.Overlaps(fb)) {
        idleTime = 0.0f;
        // The scene receives the far corner's distance, whereas the level of detail above was
        // chosen by the near corner's.
        MapSceneFuncs().AddMapChunk(this, view.camPlaneXY.DistSigned(cornerPos[view.chunkFarCornerIndex & 3]));
        if (doodadDefLinkList.Head() != nullptr) {
            MapAddChunkDoodads(this);
        }
        if (refsHooks.update != nullptr) {
            refsHooks.update(this);
        }
    }
    if ((headerFlags & MAPCHUNK_LIQUID_MASK) == 0) {
        return;
    }
    // Liquids are tested outside the terrain's visibility branch, as each has its own box and idle
    // timer and may be in view when the terrain's box is not.
    for (uint32_t i = 0; i < LQ_LAST; ++i) {
        CChunkLiquid* liquid = liquids[i];
        if (liquid == nullptr) {
            continue;
        }
        liquid->idleTime += params.tickTimeSec;
        if (liquid->vtxBuf != nullptr && liquid->idleTime > 5.0f) {
            liquid->FreeGxBuf();
        }
        if (liquid->GetAaBox().Overlaps(fb)) {
            MapSceneFuncs().AddChunkLiquid(liquid, i);
        }
    }
}

/// Releases everything the chunk holds; it stays allocated.
void CMapChunk::Purge() {
    // The texture is only forgotten, not closed, since the tile owns it. Fields are cleared before
    // the layer goes back so that nothing points at this chunk or the image any more.
    for (uint32_t i = 0; i < 4; ++i) {
        if (CChunkLayer* layer = layerList[i]) {
            MapChunkFreeAlphaTex(layer);
            layer->texture = nullptr;
            layer->flags = 0;
            layer->alphaMap = nullptr;
            layer->owner = nullptr;
            CMap::FreeLayer(layer);
            layerList[i] = nullptr;
        }
    }
    nLayers = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        if (CMapChunk* n = neighbor[i]) {
            // Links are always mutual. Clearing the far end keeps a neighbour that stays loaded
            // from pointing at a freed chunk.
            QASSERT(n->neighbor[(i + 2) % 4] == this);
            n->neighbor[(i + 2) % 4] = nullptr;
            neighbor[i] = nullptr;
        }
    }
    MapChunkFreeGxBuf(this);
    MapChunkFreeShadowTex(this);
    for (uint32_t i = 0; i < LQ_LAST; ++i) {
        if (liquids[i] != nullptr) {
            liquids[i]->Purge();
            CMap::FreeChunkLiquid(liquids[i]);
        }
    }
    sceneLink.Unlink();
    alphaLink.Unlink();
    if (detailDoodadInst != nullptr) {
        CDetailDoodad::FreeInst(detailDoodadInst);
        detailDoodadInst = nullptr;
    }
    // Called while the chunk's link lists are still filled, so the hook can walk them.
    if (refsHooks.purge != nullptr) {
        refsHooks.purge(this);
    }
    MAPCHILDLIST* lists[4] = {&doodadDefLinkList, &mapObjDefLinkList, &entityLinkList, &lightLinkList};
    for (MAPCHILDLIST* list : lists) {
        // The head is fetched anew each time, so the loop ends only because freeing a link takes
        // it off its list.
        while (CMapBaseObjLink* link = list->Head()) {
            CMap::FreeBaseObjLink(link);
        }
    }
    // Drops the links by which others hold the chunk, which the destructor's refCount check
    // depends on.
    while (CMapBaseObjLink* link = parentLinkList.Head()) {
        CMap::FreeBaseObjLink(link);
    }
}

/// Whether the 2 x 2-cell square holding cell (x, y) is a hole.
bool CMapChunk::IsHole(uint32_t cellX, uint32_t cellY) const {
    return (holes & (1u << ((cellX / 2) + 4 * (cellY / 2)))) != 0;
}

/// Height and face normal of the terrain under a world point of the chunk.
bool CMapChunk::GetHeight(float x, float y, float* z, C3Vector* normal) const {
    float s = MAP_CELL_SIZE;
    float fr = (chunkPos.x - x) / s;  // rows follow falling X
    float fc = (chunkPos.y - y) / s;  // columns follow falling Y
    // Allows a thousandth of a cell for rounding at the edges; the negated form rejects NaN as
    // well.
    if (!(fr >= -0.001f && fr <= 8.001f && fc >= -0.001f && fc <= 8.001f)) {
        return false;
    }
    // Clamping puts a point on the far edge into the last cell: fr = 8.0 gives row 7 with v = 1.
    int32_t row = std::min(7, std::max(0, int32_t(std::floor(fr))));
    int32_t col = std::min(7, std::max(0, int32_t(std::floor(fc))));
    if (IsHole(uint32_t(col), uint32_t(row))) {
        return false;
    }
    float v = fr - float(row);
    float u = fc - float(col);
    uint32_t t = uint32_t(row) * 17 + uint32_t(col);
    uint32_t m = uint32_t(row) * 17 + 9 + uint32_t(col);
    uint32_t a, b;
    // Each cell is four triangles around its inner vertex m, and the diagonals decide which one
    // holds the point. For fr = 2.25, fc = 3.5: t = 37, m = 46, v = 0.25, u = 0.5, so this first
    // case applies, with corners 37 and 38. Points on a diagonal go to the earlier case, and both
    // triangles share that edge.
    if (v <= u && v <= 1.0f - u) {
        a = t;
        b = t + 1;  // towards the row above
    } else if (u >= v && u >= 1.0f - v) {
        a = t + 1;
        b = t + 18;  // towards the next column
    } else if (v >= u && v >= 1.0f - u) {
        a = t + 18;
        b = t + 17;  // towards the row below
    } else {
        a = t + 17;
        b = t;  // towards the previous column
    }
    const C3Vector& p0 = vertices[m];
    const C3Vector& p1 = vertices[a];
    const C3Vector& p2 = vertices[b];
    C3Vector n = C3Vector::Cross(p1 - p0, p2 - p0);
    // Turns the normal upwards whatever the order of the corners; the plane itself is unchanged.
    if (n.z < 0.0f) {
        n = -n;
    }
    // After the flip only a vertical or degenerate triangle is left here, and the division by n.z
    // below must not see it.
    if (n.z <= 0.0f) {
        return false;
    }
    C3Vector local(x - chunkPos.x, y - chunkPos.y, 0.0f);
    // Plane through p0 with normal n, solved for z.
    float h = p0.z - (n.x * (local.x - p0.x) + n.y * (local.y - p0.y)) / n.z;
    if (z != nullptr) {
        *z = h + chunkPos.z;
    }
    if (normal != nullptr) {
        // Left until last because the height needs only the ratios of the components, not a unit
        // length.
        n.Normalize();
        *normal = n;
    }
    return true;
}
