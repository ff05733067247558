// Geosets: the shared geoset block of a model (records, then each geoset's
// vertices, batches and indices at 16-byte aligned places), built from a
// binary image or a parsed record, the per-instance geoset colours from the
// geoset animations, and the model bounds computed from the vertices.

#include <cmath>

#include "gx/Gx.h"
#include "model/build/Model.h"
#include "model/build/ModelBuild.h"

namespace {

// Record area of a block of `count` geosets; data follows at this offset.
uint32_t RecordBytes(uint32_t count) { return count * uint32_t(sizeof(CGeosetShared)); }

// The shared block of `count` geoset records followed by `dataBytes` of
// their arrays, owned by `shared`; the records are cleared, the arrays too
// when `clearData`.
CGeosetShared* NewGeosetBlock(CModelShared* shared, uint32_t count, uint32_t dataBytes, bool clearData) {
    // The block is records first, then array data. If both are empty, 16 bytes are asked for, so
    // the request is never for zero bytes.
    uint32_t bytes = RecordBytes(count) + dataBytes;
    auto* block = static_cast<uint8_t*>(IModelAllocA16(bytes != 0 ? bytes : 16, __FILE__, __LINE__));
    // Clearing comes before the constructors, so values they set survive. Without clearData the
    // array area holds leftover memory, and the caller has to write every byte of it.
    std::memset(block, 0, clearData ? bytes : RecordBytes(count));
    auto* records = reinterpret_cast<CGeosetShared*>(block);
    for (uint32_t g = 0; g < count; ++g) {
        new (records + g) CGeosetShared();
    }
    shared->m_geosets = records;
    shared->m_numGeosets = count;
    return records;
}

// Points a geoset's arrays (their counts set) at their places in the
// block, from the cursor on: vertices, batches, indices padded to 16 bytes.
void PlaceArrays(CGeosetShared& geoset, uint8_t*& cursor) {
    // Advances the cursor by exactly what the callers counted when sizing the block; if the two
    // sums differed, the last geoset would run past its end. With 4 vertices, 1 batch and 6
    // indices it moves 192 + 16 + 16 = 224 bytes. Vertices and batches are multiples of 16
    // already, so only the indices (12 bytes here) need padding.
    geoset.vertices = reinterpret_cast<ModelVertex*>(cursor);
    cursor += geoset.numVertices * 48;
    geoset.batches = reinterpret_cast<MDLBATCH*>(cursor);
    cursor += geoset.numBatches * 16;
    geoset.primitiveIndices = reinterpret_cast<uint16_t*>(cursor);
    cursor += (geoset.numPrimitiveIndices * 2 + 15) / 16 * 16;
}

// A vertex bound whole to the first matrix, as a model without animation
// draws it.
void BindToRoot(uint8_t* weights, uint8_t* bones) {
    // A weight byte of 255 stands for the full weight; the other three are zero, so their matrix
    // numbers have no effect.
    const uint8_t whole[4] = {255, 0, 0, 0};
    std::memcpy(weights, whole, 4);
    std::memset(bones, 0, 4);
}

// Validates one geoset's batches and indices against its own arrays.
bool CheckGeoset(const CGeosetShared& g, CStatus* status) {
    for (uint32_t b = 0; b < g.numBatches; ++b) {
        const MDLBATCH& batch = g.batches[b];
        // Added in 64 bits, because a first index near the top of 32 bits plus the count would
        // wrap to a small number and pass.
        if (uint64_t(batch.m_firstIndex) + batch.m_indexCount > g.numPrimitiveIndices || batch.m_primitiveType < 0 ||
            batch.m_primitiveType > 5) {
            status->Add(STATUS_FATAL, "Geoset batch %u lies outside its index list.\n", b);
            return false;
        }
    }
    for (uint32_t i = 0; i < g.numPrimitiveIndices; ++i) {
        // In a geoset without vertices this refuses any index at all.
        if (g.primitiveIndices[i] >= g.numVertices) {
            status->Add(STATUS_FATAL, "Geoset index %u names no vertex.\n", i);
            return false;
        }
    }
    return true;
}

}  // namespace

// A geoset colour from an alpha and three components in the colour word's
// order (red, green, blue); false when a value is outside what a byte holds.
bool GeosetColorFromFloats(float alpha, float r, float g, float b, CImVector* color) {
    uint8_t bytes[4];
    const float values[4] = {alpha, r, g, b};
    for (int i = 0; i < 4; ++i) {
        // All four values are converted before the colour is written, so on failure the caller's
        // colour is unchanged.
        if (!ModelFloatToByte(values[i] * 255.0f, &bytes[i])) {
            return false;
        }
    }
    // The alpha goes into the top byte: bytes FF, 10, 20 and 30 give 0xFF102030.
    color->value = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
    return true;
}

bool ModelFloatToByte(float x, uint8_t* out) {
    // Leaves a little room at both ends for rounding: -0.001 times 255 is -0.255 and passes, 1.01
    // times 255 is 257.55 and is refused. The negated form refuses NaN as well, which matters
    // because the conversion below expects a value in range.
    if (!(x >= -0.5f && x <= 256.5f)) {
        return false;
    }
    *out = uint8_t(NVeltrax::CMath::ftol_0_256_(x));
    return true;
}

// ---------------------------------------------------------------------------
// Fast path

namespace {

// The geoset colours of the geoset animations; `count` geosets.
bool LoadGeosetColors(const TQGrowableArray<MDLGEOSETANIMSECTION>& anims, uint32_t count, CModelBase* model,
                      CStatus* status) {
    // SizeGeosetColors must have run with the same count, since the id is checked against it and
    // then used as an index. If two animations name one geoset, the later one wins; a geoset that
    // none names keeps the colour it had.
    for (uint32_t a = 0; a < anims.Count(); ++a) {
        const MDLGEOSETANIMSECTION& anim = anims[a];
        if (anim.m_geosetId >= count) {
            status->Add(STATUS_FATAL, "Geoset animation names geoset %u of %u.\n", anim.m_geosetId, count);
            return false;
        }
        CImVector color;
        if (!GeosetColorFromFloats(anim.m_alpha, anim.m_color.c[2], anim.m_color.c[1], anim.m_color.c[0], &color)) {
            status->Add(STATUS_FATAL, "Geoset animation colour or alpha out of range.\n");
            return false;
        }
        CGeosetColor& target = model->IsComplex() ? static_cast<CModelComplex*>(model)->m_geosetColors[anim.m_geosetId]
                                                  : static_cast<CModelSimple*>(model)->m_geosetColors[anim.m_geosetId];
        target.m_color = color;
        // The alpha is also kept as a float, at full precision, beside its byte in the colour.
        target.m_animAlpha = anim.m_alpha;
    }
    return true;
}

// Sizes the instance's geoset colours; false for too many in a simple model.
bool SizeGeosetColors(CModelBase* model, uint32_t count, CStatus* status) {
    // Complex models take any count, while simple ones have a fixed upper limit. This has to
    // happen before LoadGeosetColors writes into the array.
    if (model->IsComplex()) {
        static_cast<CModelComplex*>(model)->m_geosetColors.SetCount(count);
        return true;
    }
    if (count > SIMPLE_MAX_GEOSETS) {
        status->Add(STATUS_FATAL, "Too many geosets for a simple model.\n");
        return false;
    }
    static_cast<CModelSimple*>(model)->m_geosetColors.SetCount(count);
    return true;
}

// One geoset of the image into its place in the block.
void CopyGeoset(const MDLBINGEOSET& src, uint32_t loadFlags, CGeosetShared& geoset, uint8_t*& cursor) {
    geoset.materialId = src.materialId;
    geoset.center = src.center;
    geoset.radius = src.radius;
    geoset.selectionGroup = src.selectionGroup;
    geoset.colorIndex = src.colorIndex;
    geoset.flags = src.flags;
    // The three counts have to be set before PlaceArrays, which works out the array positions from
    // them.
    geoset.numVertices = src.numVertices;
    geoset.numBatches = src.numBatches;
    geoset.numPrimitiveIndices = src.numIndices;
    PlaceArrays(geoset, cursor);
    src.Vertices(geoset.vertices);
    // The copy above brought the file's weights along; without animation they are replaced by a
    // full binding to matrix 0.
    if (loadFlags & MODEL_LOAD_NO_ANIMATION) {
        for (uint32_t v = 0; v < geoset.numVertices; ++v) {
            BindToRoot(geoset.vertices[v].weights, geoset.vertices[v].bones);
        }
    }
    for (uint32_t b = 0; b < geoset.numBatches; ++b) {
        geoset.batches[b] = src.Batch(b);
    }
    for (uint32_t i = 0; i < geoset.numPrimitiveIndices; ++i) {
        geoset.primitiveIndices[i] = src.Index(i);
    }
    // Clears the gap up to the next 16-byte boundary, the same rounding PlaceArrays uses. With 5
    // indices, entries 5, 6 and 7 are zeroed; with 8, or none, nothing is left to fill.
    for (uint32_t i = geoset.numPrimitiveIndices; (i * 2) % 16 != 0; ++i) {
        geoset.primitiveIndices[i] = 0;
    }
}

}  // namespace

bool LoadAllGeosets(const uint8_t* image, uint32_t size, CModelBase* model, CModelShared* shared, uint32_t loadFlags,
                    CStatus* status, const uint8_t** after) {
    *after = nullptr;
    MDLBINCHUNK chunk;
    // A model without geosets succeeds; *after then stays null, which tells the caller that there
    // is nothing to colour.
    if (!MDLBinFindChunk(image, size, QFourCCLE("GEOS"), &chunk)) {
        return true;
    }
    *after = chunk.data + chunk.size;
    CMdlBinGeosets geosets;
    // Open has to accept the chunk before anything is read from it.
    if (!geosets.Open(chunk.data, chunk.size)) {
        status->Add(STATUS_FATAL, "Error: Section %s overran remaining buffer.\n", "Geoset");
        return false;
    }
    uint32_t count = geosets.Count();
    uint64_t blockData = 0;
    for (uint32_t g = 0; g < count; ++g) {
        uint32_t v = 0, b = 0, i = 0;
        geosets.Counts(g, &v, &b, &i);
        // The same sum PlaceArrays makes for one geoset, in 64 bits so that large counts from the
        // file cannot wrap. These counts decide the size of the allocation, so both places must
        // change together.
        blockData += uint64_t(v) * 48 + uint64_t(b) * 16 + (uint64_t(i) * 2 + 15) / 16 * 16;
        // With at most 65535 vertices the highest index is 65534.
        if (v > 0xFFFF) {
            status->Add(STATUS_FATAL, "Geoset %u has more vertices than 16-bit indices reach.\n", g);
            return false;
        }
    }
    // Keeps the total within what the 32-bit size passed to NewGeosetBlock can hold.
    if (blockData > 0x7FFFFFFF) {
        status->Add(STATUS_FATAL, "Error: Section %s overran remaining buffer.\n", "Geoset");
        return false;
    }
    if (!SizeGeosetColors(model, count, status)) {
        return false;
    }
    // Every byte of the data is written below; only the records and the
    // index padding need clearing.
    CGeosetShared* records = NewGeosetBlock(shared, count, uint32_t(blockData), false);
    uint8_t* cursor = reinterpret_cast<uint8_t*>(records) + RecordBytes(count);
    uint32_t totalIndices = 0;
    // The vertices are checked while they are at hand, against the matrix
    // count the caller has set.
    uint32_t boneLimit = shared->m_numMatrices != 0 ? shared->m_numMatrices : 1;
    MDLBINGEOSET src;
    for (uint32_t g = 0; geosets.Next(&src); ++g) {
        // The instance has exactly one colour per geoset, so a larger index would read past that
        // array.
        if (src.colorIndex >= count) {
            status->Add(STATUS_FATAL, "Geoset %u names geoset colour %u of %u.\n", g, src.colorIndex, count);
            return false;
        }
        // The cursor moves on with each geoset, so they must be copied in file order. The checks
        // follow the copy because they read the arrays in the block.
        CopyGeoset(src, loadFlags, records[g], cursor);
        if (!CheckGeoset(records[g], status) || !CheckGeosetBones(records[g], g, boneLimit, status)) {
            return false;
        }
        totalIndices += records[g].numPrimitiveIndices;
    }
    // The index buffer is optional: without a graphics device, indices or a buffer, the load still
    // succeeds. The batches then keep first indices that count within their own geoset.
    if (g_theGxDevicePtr != nullptr && totalIndices != 0 && totalIndices <= 0x1000000) {
        shared->m_indexPool = GxPoolCreate(GxPoolTarget_Index, GxPoolUsage_Static, totalIndices * 2);
        if (shared->m_indexPool != nullptr) {
            shared->m_indexBuffer = GxBufCreate(shared->m_indexPool, 2, totalIndices, 0);
        }
        if (shared->m_indexBuffer != nullptr) {
            // One buffer serves all geosets, so each first index is moved up by the indices of the
            // geosets before it. If the first geoset has 6 indices, a batch starting at 3 in the
            // second now starts at 9. This must come after CheckGeoset, which compares first
            // indices with the geoset's own list.
            uint32_t before = 0;
            for (uint32_t g = 0; g < count; ++g) {
                for (uint32_t b = 0; b < records[g].numBatches; ++b) {
                    records[g].batches[b].m_firstIndex += before;
                }
                before += records[g].numPrimitiveIndices;
            }
        }
    }
    return true;
}

bool MdxReadGeosets(const uint8_t* image, uint32_t size, uint32_t loadFlags, CModelBase* model, CModelShared* shared,
                    CStatus* status) {
    const uint8_t* after = nullptr;
    if (!LoadAllGeosets(image, size, model, shared, loadFlags, status, &after)) {
        return false;
    }
    if (after == nullptr) {
        return true;
    }
    // Geoset animations are looked for after the geosets only.
    MDLDATA record;
    // The bytes from the end of the geoset chunk to the end of the image, so the reader starts
    // exactly at the next chunk.
    uint32_t left = uint32_t(image + size - after);
    if (!MDLBinReadRecord(after, left, {QFourCCLE("GEOA")}, &record, status)) {
        return false;
    }
    return LoadGeosetColors(record.m_geosetAnims, shared->m_numGeosets, model, status);
}

// ---------------------------------------------------------------------------
// Text path

namespace {

void CreateGeoset(const MDLGEOSETSECTION& src, uint32_t index, uint32_t loadFlags, CGeosetShared& geoset,
                  uint8_t*& cursor) {
    // Counts come from the lengths of the parsed arrays and must be set before PlaceArrays uses
    // them.
    geoset.numVertices = src.m_vertices.Count();
    geoset.numBatches = src.m_batches.Count();
    geoset.numPrimitiveIndices = src.m_indices.Count();
    PlaceArrays(geoset, cursor);
    uint32_t sets = src.m_texCoordSets.Count();
    for (uint32_t v = 0; v < geoset.numVertices; ++v) {
        ModelVertex& vertex = geoset.vertices[v];
        vertex.position = src.m_vertices[v];
        if (loadFlags & MODEL_LOAD_NO_ANIMATION) {
            BindToRoot(vertex.weights, vertex.bones);
        } else {
            // The text form may give fewer weights or bone indices than vertices; the missing ones
            // become zero. Each entry packs four bytes, which are copied as they stand.
            uint32_t w = v < src.m_boneWeights.Count() ? src.m_boneWeights[v] : 0;
            uint32_t b = v < src.m_boneIndices.Count() ? src.m_boneIndices[v] : 0;
            std::memcpy(vertex.weights, &w, 4);
            std::memcpy(vertex.bones, &b, 4);
        }
        vertex.normal = v < src.m_normals.Count() ? src.m_normals[v] : C3Vector();
        // Missing sets stay zero (the block is cleared), never uninitialised.
        for (uint32_t s = 0; s < 2 && s < sets; ++s) {
            if (v < src.m_texCoordSets[s].Count()) {
                vertex.texCoords[s] = src.m_texCoordSets[s][v];
            }
        }
    }
    for (uint32_t b = 0; b < geoset.numBatches; ++b) {
        geoset.batches[b] = src.m_batches[b];
    }
    for (uint32_t i = 0; i < geoset.numPrimitiveIndices; ++i) {
        geoset.primitiveIndices[i] = src.m_indices[i];
    }
    geoset.materialId = src.m_materialId;
    geoset.selectionGroup = src.m_selectionGroup;
    // The geoset's own position serves as its colour index, so it is always below the count the
    // colours were sized for.
    geoset.colorIndex = index;
    CAaBox box(src.m_bounds.m_minimumExtent, src.m_bounds.m_maximumExtent);
    // The centre is worked out from the extents, while the radius is taken from the file as it is.
    geoset.center = box.Center();
    geoset.radius = src.m_bounds.m_boundsRadius;
    geoset.flags = src.m_flags;
}

// A copy with a line along every vertex normal, moving with the skin.
void AddNormalLines(MDLGEOSETSECTION& g) {
    // The line count follows the normals: vertices 0 to n - 1 are the bases, and n to 2n - 1
    // become the tips. Every per-vertex array is brought to that length before the loop, so
    // nothing is resized while p and d refer into the arrays.
    uint32_t n = g.m_normals.Count();
    g.m_vertices.SetCount(2 * n);
    g.m_normals.SetCount(2 * n);
    for (uint32_t s = 0; s < g.m_texCoordSets.Count(); ++s) {
        // Texture coordinates are only lengthened, never cut.
        if (g.m_texCoordSets[s].Count() < 2 * n) {
            g.m_texCoordSets[s].SetCount(2 * n);
        }
    }
    g.m_boneWeights.SetCount(2 * n);
    g.m_boneIndices.SetCount(2 * n);
    for (uint32_t i = 0; i < n; ++i) {
        const C3Vector& p = g.m_vertices[i];
        const C3Vector& d = g.m_normals[i];
        // The tip lies 0.12 along the normal: from (1, 2, 3) with normal (0, 0, 1) it is (1, 2,
        // 3.12). It takes the weights and bones of its base, so both ends move together.
        g.m_vertices[n + i] = C3Vector(p.x + 0.12f * d.x, p.y + 0.12f * d.y, p.z + 0.12f * d.z);
        g.m_normals[n + i] = C3Vector();
        g.m_boneWeights[n + i] = g.m_boneWeights[i];
        g.m_boneIndices[n + i] = g.m_boneIndices[i];
    }
    // The list's length before the additions is where the new batch starts. With 6 indices and 4
    // normals, the pairs 0 4, 1 5, 2 6 and 3 7 are added, and the batch has first index 6, count 8
    // and vertices 0 to 7.
    uint32_t first = g.m_indices.Count();
    for (uint32_t i = 0; i < n; ++i) {
        *g.m_indices.New() = uint16_t(i);
        *g.m_indices.New() = uint16_t(n + i);
    }
    MDLBATCH* batch = g.m_batches.New();
    batch->m_primitiveType = 1;
    batch->m_firstIndex = first;
    batch->m_indexCount = uint16_t(2 * n);
    batch->m_minVertex = 0;
    batch->m_maxVertex = uint16_t(2 * n - 1);
}

}  // namespace

bool MdlReadLoadGeosets(const MDLDATA& data, CModelBase* model, CModelShared* shared, uint32_t loadFlags,
                        CStatus* status) {
    uint32_t count = data.m_geosets.Count();
    bool lines = (loadFlags & 1) != 0;
    uint64_t bytes = RecordBytes(count);
    for (uint32_t g = 0; g < count; ++g) {
        const MDLGEOSETSECTION& src = data.m_geosets[g];
        uint32_t v = src.m_vertices.Count(), b = src.m_batches.Count(), i = src.m_indices.Count();
        // With normal lines the vertices become twice the normals, so that number must fit into 16
        // bits too.
        if (v > 0xFFFF || (lines && src.m_normals.Count() * 2 > 0xFFFF)) {
            status->Add(STATUS_FATAL, "Geoset %u has more vertices than 16-bit indices reach.\n", g);
            return false;
        }
        if (lines && src.m_normals.Count() != 0) {
            uint32_t n = src.m_normals.Count();
            // Counts in advance what AddNormalLines will produce: twice the normals as vertices,
            // one more batch and two more indices per normal. A change there has to be repeated
            // here, or the arrays no longer fit the block.
            bytes += GetGeosetDataSize(2 * n, b + 1, i + 2 * n);
        } else {
            bytes += GetGeosetDataSize(v, b, i);
        }
    }
    // Comes before the exit for an empty model, so that the colour array is set to zero entries as
    // well.
    if (!SizeGeosetColors(model, count, status)) {
        return false;
    }
    if (count == 0) {
        return true;
    }
    // NewGeosetBlock adds the record area itself, so it is taken off the total here. The data is
    // cleared because CreateGeoset writes neither missing texture coordinates nor the padding
    // after the indices.
    CGeosetShared* records = NewGeosetBlock(shared, count, uint32_t(bytes) - RecordBytes(count), true);
    uint8_t* cursor = reinterpret_cast<uint8_t*>(records) + RecordBytes(count);
    for (uint32_t g = 0; g < count; ++g) {
        const MDLGEOSETSECTION& src = data.m_geosets[g];
        if (lines && src.m_normals.Count() != 0) {
            // The parsed data is const and the lines change the geoset's arrays, so they go into a
            // copy that lasts for this one pass.
            MDLGEOSETSECTION copy(src);
            AddNormalLines(copy);
            CreateGeoset(copy, g, loadFlags, records[g], cursor);
        } else {
            CreateGeoset(src, g, loadFlags, records[g], cursor);
        }
        if (!CheckGeoset(records[g], status)) {
            return false;
        }
    }
    return LoadGeosetColors(data.m_geosetAnims, count, model, status);
}

// ---------------------------------------------------------------------------
// Procedural geosets and bounds

void BuildSimpleGeoset(uint32_t vertexCount, const C3Vector* positions, const C3Vector* normals,
                       const C2Vector* texCoords, uint32_t primType, const uint16_t* indices, uint32_t indexCount,
                       uint32_t materialId, CGeosetShared* geoset) {
    // The caller must already have pointed the arrays at enough room: vertexCount vertices, one
    // batch and indexCount indices. The counts in the geoset are not set here. Normals and texture
    // coordinates may be null and then become zero.
    geoset->materialId = materialId;
    for (uint32_t v = 0; v < vertexCount; ++v) {
        ModelVertex& vertex = geoset->vertices[v];
        vertex.position = positions[v];
        vertex.normal = normals != nullptr ? normals[v] : C3Vector();
        vertex.texCoords[0] = texCoords != nullptr ? texCoords[v] : C2Vector();
        vertex.texCoords[1] = C2Vector();
        BindToRoot(vertex.weights, vertex.bones);
    }
    MDLBATCH& batch = geoset->batches[0];
    batch.m_primitiveType = int32_t(primType);
    batch.m_firstIndex = 0;
    // The batch holds its index count in 16 bits, so the caller must stay at or below 65535.
    batch.m_indexCount = uint16_t(indexCount);
    batch.m_minVertex = 0;
    // With no vertices the last one is given as 0; subtracting from zero would have wrapped to
    // 65535.
    batch.m_maxVertex = uint16_t(vertexCount != 0 ? vertexCount - 1 : 0);
    batch.m_reserved = 0;
    if (indexCount != 0) {
        std::memcpy(geoset->primitiveIndices, indices, size_t(indexCount) * 2);
    }
}

float ComputeBoundingRadius(const CGeosetShared* geosets, uint32_t count, const C3Vector& center, float* radius) {
    // Compares squared distances and takes a single root at the end. An offset of (3, 4, 0) gives
    // 25 and so a radius of 5; without any vertices the radius is 0.
    float best = 0.0f;
    for (uint32_t g = 0; g < count; ++g) {
        for (uint32_t v = 0; v < geosets[g].numVertices; ++v) {
            C3Vector d = geosets[g].vertices[v].position - center;
            float s = d.x * d.x + d.y * d.y + d.z * d.z;
            if (s > best) {
                best = s;
            }
        }
    }
    *radius = std::sqrt(best);
    return *radius;
}

void IModelComputeBounds(CModelShared* shared) {
    // The search needs a first vertex to start from; without one, the bounds keep the values they
    // had.
    if (shared == nullptr || shared->m_numGeosets == 0 || shared->m_geosets[0].numVertices == 0) {
        return;
    }
    C3Vector lo = shared->m_geosets[0].vertices[0].position;
    C3Vector hi = lo;
    for (uint32_t g = 0; g < shared->m_numGeosets; ++g) {
        for (uint32_t v = 0; v < shared->m_geosets[g].numVertices; ++v) {
            lo = C3Vector::Min(lo, shared->m_geosets[g].vertices[v].position);
            hi = C3Vector::Max(hi, shared->m_geosets[g].vertices[v].position);
        }
    }
    shared->m_bounds.m_min = lo;
    shared->m_bounds.m_max = hi;
    // The centre of the box must be set before the radius is measured from it. The radius reaches
    // to the farthest vertex, not to a corner of the box: for vertices at x = 0 and x = 2 the
    // centre is at 1 and the radius is 1.
    shared->m_bounds.m_center = CAaBox(lo, hi).Center();
    ComputeBoundingRadius(shared->m_geosets, shared->m_numGeosets, shared->m_bounds.m_center,
                          &shared->m_bounds.m_radius);
}
