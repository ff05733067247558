// Detail doodads (see the header): the models and their reads, the chunk's
// sampling of cells and placement of doodads on the ground planes, the
// baked batches and their recycled buffers, and the alpha pass.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "archive/Archive.h"
#include "base/Bytes.h"
#include "db/ClientDB.h"
#include "map/DetailDoodad.h"
#include "map/Map.h"
#include "map/MapChunk.h"
#include "map/MapInternal.h"
#include "map/MapScene.h"
#include "screen/Screen.h"
#include "textures/Textures.h"

using namespace NVeltrax;

// Scatters small models over the terrain and draws them with a distance fade. Initialize builds a
// sparse list of models indexed by table tag; CreateChunkDoodads picks spots from a chunk's seed
// and hands each to AddDoodad, which starts the model's read on first use. Once the models used
// are loaded, RenderAlpha lets each batch bake its instances into one vertex and one index buffer
// and draws them. Freed instances and buffers go to shared free lists, so chunk instances have to
// be released before Destroy for their buffers to be destroyed with the rest.
std::vector<CDetailDoodadData*> CDetailDoodad::doodadList;
CGxTex* CDetailDoodad::alphaRampTexture = nullptr;
// Both counters count single buffers, so a new pair adds two. Destroy compares them to report
// buffers still held by a live batch.
uint32_t CDetailDoodad::gxBufCreateCount = 0;
uint32_t CDetailDoodad::gxBufDestroyCount = 0;
// Cells sampled for a chunk, not doodads. CreateChunkDoodads clamps it to 1..128, so 0 still
// samples one cell.
uint32_t CDetailDoodad::density = 16;
float CDetailDoodad::distance = 100.0f;
uint32_t CDetailDoodad::alphaRef = 128;

namespace {

constexpr float kCell = 4.1666f;  // the sampling's cell size
// Position 12, normal 12, colour 4 and texture coordinates 8 bytes; it has to agree with
// FillVertices and the GxVBF_PNCT format given in Render.
constexpr uint32_t kVertexBytes = 36;
constexpr uint32_t kTexsSize = 268;
// Largest vertex count of one model; it keeps every index of the model within 16 bits.
constexpr uint32_t kMaxVertices = 0xFFFF;

// Instances here have already given up their buffers in FreeInst, so Clear can delete them without
// losing any.
std::vector<CDetailDoodadInst*> s_instFree;
// Pushed as vertex then index, and so popped as index then vertex. Breaking the pairing would hand
// out a buffer from the wrong kind of pool.
std::vector<CGxBuf*> s_bufFree;  // vertex and index buffers alternating
// Static because RampFill hands out a pointer to it, which has to outlive the call.
uint32_t s_ramp[64 * 8];

// The format has to hold exactly one %s; longer text is cut to the 256-byte buffer.
void Report(const char* format, const char* path) {
    char text[256];
    std::snprintf(text, sizeof text, format, path);
    SysMsgAdd(text, SYSMSG_TYPE(2), 4);
}

// The ramp: every row white, alpha 4 x (63 - x) from 252 down to 0.
void RampFill(EGxTexCommand cmd, uint32_t, uint32_t, uint32_t, uint32_t, void*, uint32_t& pitch, const void*& pixels) {
    if (cmd == GxTex_GetLevel) {
        for (uint32_t y = 0; y < 8; ++y) {
            for (uint32_t x = 0; x < 64; ++x) {
                s_ramp[y * 64 + x] = (uint32_t(4 * (63 - x)) << 24) | 0xFFFFFFu;
            }
        }
        // The pitch is in bytes: 64 texels of 4 bytes, 256 a row.
        pitch = 64 * 4;
        pixels = s_ramp;
    }
}

// A signed real in [-1, 1] from the seed: mantissa bits under exponent 0.
float SignedReal(CRndSeed& seed) {
    uint32_t r = seed.Next();
    float w;
    uint32_t bits = 0x3F800000u | (r & 0x7FFFFFu);
    std::memcpy(&w, &bits, 4);
    return (r & 0x80000000u) ? 2.0f - w : w - 2.0f;
}

// The ground plane of one of the four triangles around a cell's centre
// vertex; false for a triangle without area.
bool CellPlane(const CMapChunk* chunk, uint32_t x, uint32_t y, uint32_t side, C4Plane& plane) {
    // Vertices come in strides of 17: 9 corners of a row, then the 8 cell centres. For x = 7, y =
    // 7 the centre is 135 and the corners are 126, 127, 143 and 144.
    const C3Vector& C = chunk->vertices[17 * y + 9 + x];
    const uint32_t o = 17 * y + x;
    const C3Vector &P00 = chunk->vertices[o], &P10 = chunk->vertices[o + 1], &P01 = chunk->vertices[o + 17],
                   &P11 = chunk->vertices[o + 18];
    C3Vector n;
    // The operands are ordered so that all four triangles wind the same way and their normals face
    // the same side. Swapping one pair would flip that quarter's normal, which FillVertices writes
    // out for lighting.
    switch (side) {
        case 0: n = C3Vector::Cross(P00 - C, P01 - C); break;
        case 1: n = C3Vector::Cross(P10 - C, P00 - C); break;
        case 2: n = C3Vector::Cross(P01 - C, P11 - C); break;
        default: n = C3Vector::Cross(P11 - C, P10 - C); break;
    }
    float len = n.Mag();
    // Written as a negated comparison so that a NaN length is rejected as well.
    if (!(len > 1.19209290e-07f)) {
        return false;
    }
    n = n * (1.0f / len);
    // With this d, a point p on the plane satisfies dot(n, p) + d = 0, which CreateChunkDoodads
    // solves for the height.
    plane = C4Plane(n, -C3Vector::Dot(n, C));
    return true;
}

// Which of the four triangles (M, N) lies in.
uint32_t SideOf(float M, float N) {
    if (M + N <= kCell) {
        return N >= M ? 0 : 1;
    }
    return N >= M ? 2 : 3;
}

}  // namespace

/// The models of the ground-effect doodad table and the alpha ramp.
void CDetailDoodad::Initialize() {
    // Has to come before the list is emptied: it deletes the models, which the list holds as plain
    // pointers.
    Clear();
    doodadList.clear();
    for (int32_t row = 0; row < g_groundEffectDoodadDB.GetNumRecords(); ++row) {
        const GroundEffectDoodadRec* rec = g_groundEffectDoodadDB.GetRecordByIndex(row);
        // The tag becomes the list index, so negative tags are skipped and the upper bound limits
        // the list to 4096 entries. Unused tags in between stay null, which is why users of the
        // list test for it.
        if (!rec || rec->m_doodadIdTag < 0 || rec->m_doodadIdTag > 4095) {
            continue;
        }
        if (size_t(rec->m_doodadIdTag) >= doodadList.size()) {
            doodadList.resize(size_t(rec->m_doodadIdTag) + 1);
        }
        CDetailDoodadData*& data = doodadList[size_t(rec->m_doodadIdTag)];
        // Rows sharing a tag share one entry, and the last row's path wins.
        if (!data) {
            data = new CDetailDoodadData;
        }
        data->fileName = rec->m_DoodadPath ? static_cast<const char*>(rec->m_DoodadPath) : "";
    }
    // Without a device there is no ramp, and RenderAlpha then draws without the fade. An existing
    // ramp is kept when Initialize runs again.
    if (g_theGxDevicePtr != nullptr && !alphaRampTexture) {
        CGxTexFlags flags(GxTex_Linear, 0, 0, 0, 0, 0, 1);
        GxTexCreate(GxTex_2d, 64, 8, 0, GxTex_Argb8888, GxTex_Argb8888, flags, nullptr, RampFill, alphaRampTexture);
        if (alphaRampTexture) {
            GxTexUpdate(alphaRampTexture, 0, 0, 64, 8, 1);
        }
    }
}

void CDetailDoodad::Destroy() {
    Clear();
    for (CGxBuf* buf : s_bufFree) {
        // The pool is read from the buffer first, since the buffer is gone by the time its pool is
        // destroyed. AllocGxBuf gives each buffer a pool of its own.
        CGxPool* pool = buf->m_pool;
        GxBufDestroy(buf);
        GxPoolDestroy(pool);
        ++gxBufDestroyCount;
    }
    s_bufFree.clear();
    if (gxBufCreateCount != gxBufDestroyCount) {
        QOutputDebugString("CDetailDoodad: %u buffers made, %u destroyed\n", gxBufCreateCount, gxBufDestroyCount);
    }
    if (alphaRampTexture) {
        GxTexDestroy(alphaRampTexture);
        alphaRampTexture = nullptr;
    }
}

/// Drops every model (their reads cancelled) and the free instances.
void CDetailDoodad::Clear() {
    for (CDetailDoodadData*& data : doodadList) {
        if (!data) {
            continue;
        }
        if (data->texture) {
            HandleClose(reinterpret_cast<HOBJECT__*>(data->texture));
        }
        if (data->asyncObject) {
            AsyncFileReadWait(data->asyncObject);
        }
        delete[] data->buffer;
        delete data->geom;
        delete data;
        // Entries become null but the list keeps its length, so a kind held by a live batch still
        // indexes it and RenderAlpha finds null there.
        data = nullptr;
    }
    for (CDetailDoodadInst* inst : s_instFree) {
        delete inst;
    }
    s_instFree.clear();
}

CDetailDoodadInst* CDetailDoodad::AllocInst() {
    if (!s_instFree.empty()) {
        CDetailDoodadInst* inst = s_instFree.back();
        s_instFree.pop_back();
        return inst;
    }
    return new CDetailDoodadInst;
}

void CDetailDoodad::FreeInst(CDetailDoodadInst* inst) {
    if (!inst) {
        return;
    }
    // Returns the buffers to their free list and empties both batches, so AllocInst can give the
    // instance out again as it is.
    inst->Free();
    s_instFree.push_back(inst);
}

/// Two recycled buffers grown in place, or two new pools of their sizes.
void CDetailDoodad::AllocGxBuf(uint32_t nv, CGxBuf*& vb, uint32_t ni, CGxBuf*& ib) {
    if (s_bufFree.size() >= 2) {
        ib = s_bufFree.back();
        s_bufFree.pop_back();
        vb = s_bufFree.back();
        s_bufFree.pop_back();
        // Pools grow but never shrink here, so a recycled pair settles at the largest batch it has
        // held. 200 vertices need 7200 bytes; a pool of 9000 is left alone and only the buffer's
        // size is set.
        if (vb->m_pool->m_size < kVertexBytes * nv) {
            GxPoolSizeSet(vb->m_pool, kVertexBytes * nv);
        }
        if (ib->m_pool->m_size < 2 * ni) {
            GxPoolSizeSet(ib->m_pool, 2 * ni);
        }
        GxBufSizeSet(vb, kVertexBytes, nv);
        GxBufSizeSet(ib, 2, ni);
        return;
    }
    CGxPool* vp = GxPoolCreate(GxPoolTarget_Vertex, GxPoolUsage_Static, kVertexBytes * nv);
    CGxPool* ip = GxPoolCreate(GxPoolTarget_Index, GxPoolUsage_Static, 2 * ni);
    vb = GxBufCreate(vp, kVertexBytes, nv, 0);
    ib = GxBufCreate(ip, 2, ni, 0);
    gxBufCreateCount += 2;
}

void CDetailDoodad::FreeGxBuf(CGxBuf*& vb, CGxBuf*& ib) {
    // Buffers are handled as a pair, and a batch without them is left untouched, so freeing twice
    // does no harm.
    if (!vb || !ib) {
        return;
    }
    s_bufFree.push_back(vb);
    s_bufFree.push_back(ib);
    vb = nullptr;
    ib = nullptr;
}

/// The model image: "MDLX", a TEXS chunk of exactly one texture, then a
/// GEOS chunk of one geoset whose vertex records (48 bytes: position at 0,
/// normal at 20, texture coordinates at 32) and 16-bit indices are taken.
bool CDetailDoodad::ParseModel(const uint8_t* data, uint32_t size, std::string& texture, CDetailDoodadGeom& geom,
                               std::string& error) {
    if (!data || size < 4 || std::memcmp(data, "MDLX", 4) != 0) {
        error = "not a model file";
        return false;
    }
    // Model files spell their tags in file order.
    MapChunkCursor cursor(data, size);
    cursor.Seek(4);
    MapChunkRef texs;
    // The exact size also keeps the name read below, 260 bytes from offset 4, inside the chunk.
    if (!cursor.Find(QFourCCLE("TEXS"), texs) || texs.size != kTexsSize) {
        error = "no single texture";
        return false;
    }
    const char* name = reinterpret_cast<const char*>(texs.data + 4);
    size_t nameLen = strnlen(name, 260);
    // A length of 260 means no terminator was found within the field.
    if (nameLen == 0 || nameLen >= 260) {
        error = "bad texture name";
        return false;
    }
    texture.assign(name, nameLen);
    MapChunkRef geos;
    if (!cursor.Find(QFourCCLE("GEOS"), geos)) {
        error = "no geometry";
        return false;
    }
    // Offsets count from the chunk's size field.
    const uint8_t* g = geos.data - 4;
    const uint32_t avail = geos.size + 4;
    if (avail < 72 || QLoadU32(g + 4) != 1 || QLoadU32(g + 52) != 1) {
        error = "not one geoset";
        return false;
    }
    const uint32_t nv = QLoadU32(g + 44), ni = QLoadU32(g + 60);
    // Both counts are checked against the chunk before anything is sized or read by them. With 4
    // vertices and 6 indices the chunk must offer 72 + 192 + 16 + 12 = 292 bytes.
    if (nv == 0 || nv > kMaxVertices || ni == 0 || ni > 3 * kMaxVertices || ni % 3 != 0 ||
        uint64_t(72) + uint64_t(nv) * 48 + 16 + uint64_t(ni) * 2 > avail) {
        error = "geometry out of range";
        return false;
    }
    geom.vertices.resize(nv);
    for (uint32_t i = 0; i < nv; ++i) {
        const uint8_t* v = g + 72 + 48 * i;
        CDetailDoodadVertex& out = geom.vertices[i];
        out.position = C3Vector(QLoadF32(v), QLoadF32(v + 4), QLoadF32(v + 8));
        out.normal = C3Vector(QLoadF32(v + 20), QLoadF32(v + 24), QLoadF32(v + 28));
        out.texCoord = C2Vector(QLoadF32(v + 32), QLoadF32(v + 36));
        if (!std::isfinite(out.position.x) || !std::isfinite(out.position.y) || !std::isfinite(out.position.z)) {
            error = "vertex not a number";
            return false;
        }
    }
    geom.indices.resize(ni);
    const uint8_t* idx = g + 72 + 48 * nv + 16;
    for (uint32_t i = 0; i < ni; ++i) {
        geom.indices[i] = QLoadU16(idx + 2 * i);
        // FillIndices adds an instance's offset to these values unchecked, so an index past the
        // model's vertices has to be refused here.
        if (geom.indices[i] >= nv) {
            error = "index out of range";
            return false;
        }
    }
    return true;
}

/// Starts reading "World\NoDXT\Detail\<name>" (a ".mdl" name reads the
/// ".mdx" file).
int CDetailDoodadData::Load() {
    // A read in flight or a failed model counts as handled, so AddDoodad can call this for each
    // doodad without starting a second read.
    if (asyncObject || failed) {
        return 1;
    }
    char path[300];
    std::snprintf(path, sizeof path, "World\\NoDXT\\Detail\\%s", fileName.c_str());
    size_t len = std::strlen(path);
    // Only the last letter is looked at and replaced: "Grass.mdl" becomes "Grass.mdx".
    if (len && (path[len - 1] == 'l' || path[len - 1] == 'L')) {
        path[len - 1] = 'x';
    }
    char safe[300];
    QFile* file = nullptr;
    if (!MapNormaliseName("detail doodad", path, uint32_t(len + 1), safe, sizeof safe) || !QFile::Open(safe, &file) ||
        !file) {
        Report("CDetailDoodadData::Load(): %s not found", path);
        return 0;
    }
    bufferSize = QFile::GetFileSize(file, nullptr);
    buffer = new uint8_t[bufferSize ? bufferSize : 1];
    asyncObject = AsyncFileReadCreateObject();
    // The file stays open and the buffer stays owned by this model until AsyncPostloadCallback
    // closes the one and deletes the other.
    asyncObject->file = file;
    asyncObject->offset = 0;
    asyncObject->buffer = buffer;
    asyncObject->size = bufferSize;
    asyncObject->userArg = this;
    asyncObject->userPostloadCallback = &CDetailDoodadData::AsyncPostloadCallback;
    // An empty file is never queued. The callback runs at once and marks the model failed, as no
    // parse succeeds on zero bytes.
    if (bufferSize == 0) {
        AsyncPostloadCallback(this);
        return 1;
    }
    AsyncFileReadObject(asyncObject);
    return 1;
}

/// The read has finished (main thread): the model is parsed and kept.
void CDetailDoodadData::AsyncPostloadCallback(void* param) {
    CDetailDoodadData* data = static_cast<CDetailDoodadData*>(param);
    CAsyncObject* object = data->asyncObject;
    // File and byte count are copied out because the object is destroyed before the file is
    // closed.
    QFile* file = object->file;
    uint32_t got = object->bytesRead;
    data->asyncObject = nullptr;
    std::string texture, error;
    CDetailDoodadGeom* geom = new CDetailDoodadGeom;
    if (got == data->bufferSize && CDetailDoodad::ParseModel(data->buffer, data->bufferSize, texture, *geom, error)) {
        data->geom = geom;
        data->texture = CMap::LoadTexture(texture.c_str());
    } else {
        delete geom;
        data->failed = true;
        char text[256];
        std::snprintf(text, sizeof text, "CDetailDoodadData: %s: %s", data->fileName.c_str(),
                      got == data->bufferSize ? error.c_str() : "short read");
        SysMsgAdd(text, SYSMSG_TYPE(2), 4);
    }
    AsyncFileReadDestroyObject(object);
    delete[] data->buffer;
    data->buffer = nullptr;
    // Set on failure too, which stops AddDoodad from calling Load again. Loaded therefore doesn't
    // imply geometry, and RenderAlpha tests geom separately.
    data->loaded = 1;
    QFile::Close(file);
}

/// Samples `density` cells from the chunk's seed and places each cell's
/// doodads of the deciding layer's ground effect on the ground.
void CDetailDoodad::CreateChunkDoodads(CMapChunk* chunk) {
    // A chunk that already has an instance is left alone, even if nothing was placed in it, so it
    // is sampled once until ClearChunkDoodads resets the pointer.
    if (chunk->nLayers == 0 || chunk->detailDoodadInst) {
        return;
    }
    CDetailDoodadInst* inst = AllocInst();
    chunk->detailDoodadInst = inst;
    uint32_t cells[128][2];
    uint32_t n = std::clamp(density, 1u, 128u);
    C4Plane planes[64][4];
    bool havePlanes[64] = {};
    bool planeOk[64][4] = {};
    for (uint32_t i = 0; i < n; ++i) {
        // All cells are drawn from the seed before any placement. The order of draws decides the
        // layout, so adding or moving a Next() call changes where everything lands.
        uint32_t x = chunk->seed.Next() & 7, y = chunk->seed.Next() & 7;
        cells[i][0] = x;
        cells[i][1] = y;
        // The same cell can come up more than once; its four planes are worked out the first time,
        // but it gets doodads each time.
        if (!havePlanes[y * 8 + x]) {
            havePlanes[y * 8 + x] = true;
            for (uint32_t s = 0; s < 4; ++s) {
                planeOk[y * 8 + x][s] = CellPlane(chunk, x, y, s, planes[y * 8 + x][s]);
            }
        }
    }
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t x = cells[i][0], y = cells[i][1];
        if ((chunk->noDetailMap[y] >> x) & 1) {
            continue;
        }
        // One hole bit covers 2 x 2 cells: x = 5, y = 3 tests bit 2 + 4 x 1 = 6.
        if (chunk->holes & (1u << ((x / 2) + 4 * (y / 2)))) {
            continue;
        }
        // Each row of the layer map packs 2 bits per cell, naming one of four layers.
        const CChunkLayer* layer = chunk->layerList[(chunk->layerMap[y] >> (2 * x)) & 3];
        if (!layer || layer->effectId == 0xFFFF) {
            continue;
        }
        const GroundEffectTextureRec* effect = g_groundEffectTextureDB.GetRecord(layer->effectId);
        if (!effect) {
            continue;
        }
        // A density of zero or less falls back to 8 doodads a cell, and larger ones are capped at
        // 64.
        const uint32_t count = effect->m_Density > 0 ? uint32_t(std::min<int32_t>(effect->m_Density, 64)) : 8u;
        for (uint32_t j = 0; j < count; ++j) {
            // Maps [-1, 1] to [0, 4.1666], an offset across the whole cell. Both offsets are drawn
            // before the kind is tested, so an empty slot still uses up its two draws.
            const float M = 2.0833f * (SignedReal(chunk->seed) + 1.0f);
            const float N = 2.0833f * (SignedReal(chunk->seed) + 1.0f);
            // Starting at i shifts the cycle through the four slots from one sampled cell to the
            // next; cell 1 begins with slot 1.
            const int32_t kind = effect->m_DoodadIdTags[(i + j) % 4];
            if (kind < 0) {
                continue;
            }
            const uint32_t side = SideOf(M, N);
            if (!planeOk[y * 8 + x][side]) {
                continue;
            }
            const C4Plane& plane = planes[y * 8 + x][side];
            // 1.92 scales the chunk's 8 cells to 64 shadow columns, 8 to a byte. For x = 2, M = 1
            // that is 1.92 x 9.3332 = 17.9, so column 17: byte 2 of the row, bit 1. The min guards
            // the far edge.
            uint32_t col = std::min(uint32_t(1.92f * (x * kCell + M)), 63u);
            uint32_t row = std::min(uint32_t(1.92f * (y * kCell + N)), 63u);
            uint32_t shadowed = chunk->shadowMap ? (chunk->shadowMap[row * 8 + col / 8] >> (col & 7)) & 1 : 0;
            // World x runs against the cell rows and world y against the columns, hence the swap
            // and the signs.
            C3Vector p(-(y * kCell + N), -(x * kCell + M), 0.0f);
            // A vertical plane has no single height at a point, and the division below would fail.
            if (plane.n.z == 0.0f) {
                continue;
            }
            p.z = -(plane.d + plane.n.x * p.x + plane.n.y * p.y) / plane.n.z;
            inst->AddDoodad(uint32_t(kind), p, shadowed, plane);
        }
    }
}

void CDetailDoodad::ClearChunkDoodads() {
    for (CMapChunk* c = CMap::chunkList.Head(); c; c = CMap::chunkList.Next(c)) {
        if (c->detailDoodadInst) {
            FreeInst(c->detailDoodadInst);
            c->detailDoodadInst = nullptr;
        }
    }
}

/// A doodad of a kind joins the batch of its kind, else the first empty
/// one; a third kind is dropped.
void CDetailDoodadInst::AddDoodad(uint32_t kind, const C3Vector& position, uint32_t shadowed, const C4Plane& plane) {
    if (kind >= CDetailDoodad::doodadList.size()) {
        return;
    }
    CDetailDoodadData* data = CDetailDoodad::doodadList[kind];
    if (!data) {
        return;
    }
    // Placement doesn't wait for the read; the doodad is recorded now and drawn once the model has
    // arrived.
    if (!data->loaded) {
        data->Load();
    }
    CDetailDoodadInstBatch* batch = nullptr;
    for (CDetailDoodadInstBatch& b : batches) {
        if (b.kind == kind) {
            batch = &b;
        }
    }
    if (!batch) {
        for (CDetailDoodadInstBatch& b : batches) {
            if (b.kind == 0xFFFFFFFFu) {
                batch = &b;
                break;
            }
        }
    }
    if (!batch) {
        return;
    }
    batch->kind = kind;
    CDetailDoodadInstAdd add;
    add.shadowed = shadowed;
    add.kind = kind;
    add.position = position;
    add.plane = plane;
    // Render sizes the buffers from the number of adds when it first draws, so a batch has to be
    // complete by then.
    batch->adds.push_back(add);
}

/// The fade ramp's coordinate from the device's eye-space position (which
/// looks down -z, so the depth is -z): (depth - 0.66 D) / (0.33 D), 0 (full
/// alpha) up to 0.66 D and 1 (none) at 0.99 D.
C44Matrix CDetailDoodad::RampMatrix(float D) {
    // With z = -depth the result is depth / (0.33 D) - 2. For D = 100, depth 66 gives 0, 82.5
    // gives 0.5 and 99 gives 1. Eye x and y are zeroed out, which the ramp allows as its rows are
    // all alike. D must not be zero.
    C44Matrix ramp;
    ramp.m00 = 0.0f;
    ramp.m11 = 0.0f;
    ramp.m22 = 0.0f;
    ramp.m20 = -1.0f / (0.33f * D);
    ramp.m30 = -0.66f / 0.33f;
    return ramp;
}

/// Both batches, fading to nothing from 0.66 to 0.99 of the detail
/// distance; nothing while any used model is not loaded.
void CDetailDoodadInst::RenderAlpha() {
    bool any = false;
    for (const CDetailDoodadInstBatch& b : batches) {
        if (b.kind == 0xFFFFFFFFu) {
            continue;
        }
        any = true;
        const CDetailDoodadData* data = CDetailDoodad::doodadList[b.kind];
        // Render and the fill methods use geom unchecked and rely on this test. It comes before
        // GxRsPush, so the early return leaves the state stack balanced.
        if (!data || !data->loaded || !data->geom) {
            return;
        }
    }
    if (!any) {
        return;
    }
    GxRsPush();
    GxRsSet(GxRs_TexBlend0, int32_t(GxTexBlend_Modulate));
    GxRsSet(GxRs_Culling, 0);
    GxRsSet(GxRs_MatDiffuse, CImVector(0xFFFFFFFFu));
    GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_Alpha));
    GxRsSet(GxRs_AlphaRef, int32_t(CDetailDoodad::alphaRef));
    GxRsSet(GxRs_DepthWrite, 1);
    const float D = CDetailDoodad::distance;
    if (CDetailDoodad::alphaRampTexture) {
        // The ramp goes in the second texture stage and multiplies its alpha into the model's
        // texture, with coordinates generated from the view position by RampMatrix.
        GxRsSet(EGxRenderState(GxRs_Texture0 + 1), static_cast<void*>(CDetailDoodad::alphaRampTexture));
        GxRsSet(EGxRenderState(GxRs_TexBlend0 + 1), int32_t(GxTexBlend_Modulate));
        GxRsSet(EGxRenderState(GxRs_TexGen0 + 1), int32_t(GxTexGen_ViewPos));
        GxRsSet(EGxRenderState(GxRs_TexTransform0 + 1), int32_t(GxTS_Transform));
        GxXformPush(EGxXform(GxXform_Tex0 + 1), CDetailDoodad::RampMatrix(D));
    }
    batches[0].Render();
    batches[1].Render();
    if (CDetailDoodad::alphaRampTexture) {
        GxXformPop(EGxXform(GxXform_Tex0 + 1));
    }
    GxRsPop();
}

void CDetailDoodadInst::Free() {
    for (CDetailDoodadInstBatch& b : batches) {
        b.Free();
    }
    idleTime = 0.0f;
}

void CDetailDoodadInst::FreeBufs() {
    for (CDetailDoodadInstBatch& b : batches) {
        b.FreeBufs();
    }
}

/// One draw of every instance of the batch's kind.
void CDetailDoodadInstBatch::Render() {
    if (kind == 0xFFFFFFFFu || adds.empty()) {
        return;
    }
    const CDetailDoodadData* data = CDetailDoodad::doodadList[kind];
    // Without a texture the batch returns before taking any buffers, and tries again on the next
    // call.
    CGxTex* tex = data->texture ? TextureGetGxTex(data->texture, 0, nullptr) : nullptr;
    if (!tex) {
        return;
    }
    const CDetailDoodadGeom& geom = *data->geom;
    if (!vertexBuf) {
        const uint64_t nv = uint64_t(adds.size()) * geom.vertices.size();
        const uint64_t ni = uint64_t(adds.size()) * geom.indices.size();
        // For example, 300 doodads of 220 vertices make 66000. The products are taken in 64 bits
        // so the test sees their true size. Emptying the batch makes later calls return at the
        // top, so the message appears once.
        if (nv >= 0x10000 || ni >= 0x10000) {
            // A batch that cannot be indexed in 16 bits is not drawn.
            QOutputDebugString("CDetailDoodad: a batch of %u doodads is too large; not drawn\n", uint32_t(adds.size()));
            adds.clear();
            return;
        }
        vertexCount = uint32_t(nv);
        indexCount = uint32_t(ni);
        CDetailDoodad::AllocGxBuf(vertexCount, vertexBuf, indexCount, indexBuf);
        // Recycled buffers still hold another batch's contents.
        GxBufInvalidate(vertexBuf);
        GxBufInvalidate(indexBuf);
    }
    // The device may drop a buffer's contents at any time (a lost context,
    // a pool reset): an invalid buffer is filled again before the draw.
    if (!GxBufValid(vertexBuf)) {
        FillVertices();
    }
    if (!GxBufValid(indexBuf)) {
        FillIndices();
    }
    GxRsSet(GxRs_Texture0, static_cast<void*>(tex));
    GxPrimVertexPtr(vertexBuf, GxVBF_PNCT);
    GxPrimIndexPtr(indexBuf);
    // The last argument is the highest vertex used; it can't wrap, since adds isn't empty and
    // ParseModel refuses a model without vertices.
    CGxBatch batch(GxPrim_Triangles, 0, indexCount, 0, vertexCount - 1);
    GxPrimRender(&batch, 1);
}

/// Model vertices moved to each instance, lit like the ground under it
/// (its plane's normal), grey in shadow.
void CDetailDoodadInstBatch::FillVertices() {
    const CDetailDoodadGeom& geom = *CDetailDoodad::doodadList[kind]->geom;
    uint8_t* out = static_cast<uint8_t*>(GxBufLock(vertexBuf));
    if (!out) {
        return;
    }
    for (const CDetailDoodadInstAdd& a : adds) {
        const uint32_t color = a.shadowed ? 0xFFC0C0C0u : 0xFFFFFFFFu;
        for (const CDetailDoodadVertex& v : geom.vertices) {
            // Instances are only moved, not turned or scaled. The model's own normal is left out
            // in favour of the plane's.
            const C3Vector p = v.position + a.position;
            QStoreF32(out + 0, p.x);
            QStoreF32(out + 4, p.y);
            QStoreF32(out + 8, p.z);
            QStoreF32(out + 12, a.plane.n.x);
            QStoreF32(out + 16, a.plane.n.y);
            QStoreF32(out + 20, a.plane.n.z);
            QStoreU32(out + 24, color);
            QStoreF32(out + 28, v.texCoord.x);
            QStoreF32(out + 32, v.texCoord.y);
            out += kVertexBytes;
        }
    }
    GxBufUnlock(vertexBuf, vertexCount * kVertexBytes);
}

void CDetailDoodadInstBatch::FillIndices() {
    const CDetailDoodadGeom& geom = *CDetailDoodad::doodadList[kind]->geom;
    uint8_t* out = static_cast<uint8_t*>(GxBufLock(indexBuf));
    if (!out) {
        return;
    }
    uint32_t k = 0;
    for (size_t a = 0; a < adds.size(); ++a, ++k) {
        for (uint16_t i : geom.indices) {
            // Each instance's vertices follow the previous one's, so with 20 vertices a model,
            // index 5 of instance 2 becomes 45. The cast loses nothing because Render refuses
            // batches of 65536 vertices or more.
            QStoreU16(out, uint16_t(i + k * geom.vertices.size()));
            out += 2;
        }
    }
    GxBufUnlock(indexBuf, indexCount * 2);
}

void CDetailDoodadInstBatch::Free() {
    FreeBufs();
    // This value marks the batch as empty, so AddDoodad can give it to another kind.
    kind = 0xFFFFFFFFu;
    adds.clear();
}

void CDetailDoodadInstBatch::FreeBufs() {
    // Kind and adds are kept, so the next Render takes new buffers and fills them again from the
    // same doodads.
    CDetailDoodad::FreeGxBuf(vertexBuf, indexBuf);
    vertexCount = 0;
    indexCount = 0;
}
