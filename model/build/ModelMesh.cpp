// Models made from caller arrays: simple meshes, boxes, spheres, geosets
// added to loaded complex models, and the collision debug display.

#include "model/build/ModelMesh.h"

#include <cmath>

#include "gx/Gx.h"
#include "model/anim/AnimApi.h"
#include "model/build/CollisionData.h"
#include "model/build/ModelBuild.h"
#include "model/build/ModelCommands.h"

namespace {

// Radii smaller than this count as zero, which keeps GenerateSphereVerts from dividing by a
// vanishing length.
constexpr float kZeroLength = 1.0f / 4194304.0f;  // 2^-22

}  // namespace

// The result has no geosets yet and is not marked loaded; ModelCreateSimpleMesh fills it and then
// sets the state.
CModel* IModelCreateSimpleEmpty(const char* name) {
    (void)name;
    auto* model = new (__FILE__, __LINE__) CModel;
    CModelShared* shared = CreateSharedModelData();
    shared->m_numMatrices = 1;
    auto* data = new (__FILE__, __LINE__) CModelSimple;
    model->shared = reinterpret_cast<CModelShared*>(HandleCreate(shared, "HMODELSHARED"));
    model->data = data;
    return model;
}

// Makes the whole content of a simple model: one texture, one material, one colour and one geoset.
// It overwrites m_geosets without releasing an earlier block, so the shared data must be new or
// have gone through ResetSharedModelData.
void FillSimpleMesh(CModelSimple* data, CModelShared* shared, uint32_t vertexCount, const C3Vector* positions,
                    const C3Vector* normals, const C2Vector* texCoords, uint32_t primType, const uint16_t* indices,
                    uint32_t indexCount, HTEXTURE__* texture, uint32_t blend, uint32_t materialFlags, CImVector color,
                    uint32_t replaceableId) {
    shared->m_numMatrices = 1;
    data->m_geosetColors.SetCount(1);
    data->m_materials.SetCount(1);
    data->m_textures.SetCount(1);
    data->m_materials[0] = BuildSimpleMaterial(data->m_textures[0], 0, texture, blend, materialFlags, replaceableId);
    data->m_geosetColors[0] = CGeosetColor();
    data->m_geosetColors[0].m_color = color;
    // Record, vertices, batch and indices share one allocation, at 48 bytes a vertex and 16 for
    // the batch. For a box with 24 vertices and 36 indices, the batch starts 1152 bytes after the
    // record and the indices 1168 bytes after it. These offsets must agree with GetGeosetDataSize.
    uint32_t record = uint32_t(sizeof(CGeosetShared));
    uint32_t bytes = record + GetGeosetDataSize(vertexCount, 1, indexCount);
    auto* block = static_cast<uint8_t*>(IModelAllocA16(bytes, __FILE__, __LINE__));
    std::memset(block, 0, bytes);
    auto* geoset = new (block) CGeosetShared();
    geoset->numVertices = vertexCount;
    geoset->numBatches = 1;
    geoset->numPrimitiveIndices = indexCount;
    geoset->vertices = reinterpret_cast<ModelVertex*>(block + record);
    geoset->batches = reinterpret_cast<MDLBATCH*>(block + record + vertexCount * 48);
    geoset->primitiveIndices = reinterpret_cast<uint16_t*>(block + record + vertexCount * 48 + 16);
    // The geoset's arrays lie inside this block, so freeing m_geosets frees them too; they must
    // not be freed one by one.
    shared->m_geosets = geoset;
    shared->m_numGeosets = 1;
    BuildSimpleGeoset(vertexCount, positions, normals, texCoords, primType, indices, indexCount, 0, geoset);
    IModelComputeBounds(shared);
}

HMODEL__* ModelCreateSimpleMesh(const char* name, uint32_t vertexCount, const C3Vector* positions,
                                const C3Vector* normals, const C2Vector* texCoords, uint32_t primType,
                                const uint16_t* indices, uint32_t indexCount, HTEXTURE__* texture, uint32_t blend,
                                uint32_t materialFlags, CImVector color, uint32_t replaceableId) {
    CModel* model = IModelCreateSimpleEmpty(name);
    FillSimpleMesh(static_cast<CModelSimple*>(model->data), model->shared, vertexCount, positions, normals, texCoords,
                   primType, indices, indexCount, texture, blend, materialFlags, color, replaceableId);
    model->state = CMODEL_LOADED;
    return ModelHandleCreate(model);
}

// Each face has its own four vertices, 24 instead of 8, because the corners need a different
// normal and texture coordinate on each face.
void FillBoxMesh(CModelSimple* data, CModelShared* shared, const CAaBox& box, HTEXTURE__* texture, uint32_t blend) {
    // Four vertices per face, wound so the front faces outward.
    static const uint8_t s_faces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1},
                                          {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
    static const float s_normals[6][3] = {{-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}};
    C3Vector positions[24];
    C3Vector normals[24];
    C2Vector uvs[24];
    uint16_t indices[36];
    static const float s_uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (uint32_t f = 0; f < 6; ++f) {
        for (uint32_t k = 0; k < 4; ++k) {
            // The corner number is a bit mask: bit 0 picks x, bit 1 y and bit 2 z, from box.t when
            // set and box.b when clear. Corner 6 is therefore low x, high y, high z.
            uint32_t c = s_faces[f][k];
            positions[4 * f + k] =
                C3Vector((c & 1) ? box.t.x : box.b.x, (c & 2) ? box.t.y : box.b.y, (c & 4) ? box.t.z : box.b.z);
            normals[4 * f + k] = C3Vector(s_normals[f][0], s_normals[f][1], s_normals[f][2]);
            uvs[4 * f + k] = C2Vector(s_uv[k][0], s_uv[k][1]);
        }
        const uint16_t base = uint16_t(4 * f);
        // The last two corners of each triangle are swapped against the order in s_faces, so that
        // the cross product of its edges points along s_normals. Face 1 has base 4 and gives 4, 6,
        // 5 and 4, 7, 6.
        const uint16_t tri[6] = {base, uint16_t(base + 2), uint16_t(base + 1),
                                 base, uint16_t(base + 3), uint16_t(base + 2)};
        std::memcpy(indices + 6 * f, tri, sizeof tri);
    }
    FillSimpleMesh(data, shared, 24, positions, normals, uvs, 3, indices, 36, texture, blend, 0, CImVector(0xFFFFFFFFu),
                   0);
}

int ModelGeosetAdd(HMODEL__* model, uint32_t vertexCount, const C3Vector* positions, const C3Vector* normals,
                   const C2Vector* texCoords, uint32_t primType, const uint16_t* indices, uint32_t indexCount,
                   HTEXTURE__* texture, uint32_t blend, uint32_t materialFlags, CImVector color,
                   uint32_t replaceableId) {
    CModelBase* data = nullptr;
    CModelShared* shared = nullptr;
    // Unlike ModelShowModel, this does not queue the request: a handle that can't be dereferenced,
    // or a model that is not complex, gives 0 and nothing is added.
    if (!IModelDerefHandle(model, &data, &shared) || !data->IsComplex()) {
        return 0;
    }
    auto* complex = static_cast<CModelComplex*>(data);
    CModelTexture* slot = complex->m_textures.New();
    // The index must belong to the slot just added, as BuildSimpleMaterial receives both.
    uint32_t k = complex->m_textures.Count() - 1;
    HMATERIAL__* material = BuildSimpleMaterial(*slot, k, texture, blend, materialFlags, replaceableId);
    *complex->m_materials.New() = material;
    uint32_t j = complex->m_materials.Count() - 1;
    CGeosetShared* geoset = complex->m_instanceGeosets.New();
    geoset->numVertices = vertexCount;
    geoset->numBatches = 1;
    geoset->numPrimitiveIndices = indexCount;
    // Allocate takes no arguments, so the three counts have to be set before it.
    geoset->Allocate();
    BuildSimpleGeoset(vertexCount, positions, normals, texCoords, primType, indices, indexCount, j, geoset);
    // Colour indices run through the shared geosets first and then the added ones: with 3 shared
    // geosets, the first added one gets 3 and the next 4. This matches the record appended below
    // only while m_geosetColors holds one record per geoset in that same order.
    geoset->colorIndex = shared->m_numGeosets + complex->m_instanceGeosets.Count() - 1;
    CGeosetColor* colorRecord = complex->m_geosetColors.New();
    colorRecord->m_color = color;
    IModelComputeBounds(shared);
    return 1;
}

// ---------------------------------------------------------------------------
// Spheres

int GenerateSphereVerts(const CAaSphere& sphere, uint32_t n, TQGrowableArray<C3Vector>& positions,
                        TQGrowableArray<C3Vector>& normals) {
    float r = sphere.r;
    // This returns before either array grows, so a failed call leaves the caller's data as it was.
    if (std::fabs(r) < kZeroLength) {
        return 0;
    }
    // New vertices go after those already present. Normals are resized from the positions' count,
    // so the two arrays must run in parallel. With n = 15 a sphere takes 227 entries: a pole, 225
    // ring vertices and the other pole.
    uint32_t b = positions.Count();
    positions.SetCount(b + n * n + 2);
    normals.SetCount(b + n * n + 2);
    const C3Vector& c = sphere.c;
    positions[b] = C3Vector(c.x, c.y, c.z + r);
    normals[b] = C3Vector(0, 0, 1);
    positions[b + n * n + 1] = C3Vector(c.x, c.y, c.z - r);
    normals[b + n * n + 1] = C3Vector(0, 0, -1);
    const float pi = 3.1415927f;
    for (uint32_t i = 1; i <= n; ++i) {
        // Dividing by n + 1 keeps the rings off the poles. For n = 15 they are 11.25 degrees
        // apart, and ring 8 is the equator.
        float theta = pi * float(i) / float(n + 1);
        float st = float(std::sin(double(theta)));
        float ct = float(std::cos(double(theta)));
        for (uint32_t j = 0; j < n; ++j) {
            // The angle starts on the +y side and never reaches the full turn, so no seam vertex
            // is stored twice; whoever builds triangles must return to j = 0 to close a ring.
            float phi = 2.0f * float(j) * pi / float(n);
            float sp = float(std::sin(double(phi)));
            float cp = float(std::cos(double(phi)));
            C3Vector o(r * st * sp, r * st * cp, r * ct);
            uint32_t at = b + 1 + (i - 1) * n + j;
            positions[at] = c + o;
            float len = o.Mag();
            normals[at] = C3Vector(o.x / len, o.y / len, o.z / len);
        }
    }
    return 1;
}

// Appends one sphere of 15 rings by 15 vertices as a single triangle strip with its own batch, so
// several spheres can share the arrays. Strip entries are numbered from the sphere's own first
// vertex and shifted at the end.
int CreateSphereGeometry(const CAaSphere& sphere, TQGrowableArray<C3Vector>& positions,
                         TQGrowableArray<C3Vector>& normals, TQGrowableArray<C2Vector>& texCoords,
                         TQGrowableArray<uint16_t>& indices, TQGrowableArray<MDLBATCH>& batches) {
    uint32_t b = positions.Count();
    uint32_t f = indices.Count();
    if (!GenerateSphereVerts(sphere, 15, positions, normals)) {
        return 0;
    }
    texCoords.SetCount(positions.Count());
    // Rings and their vertices both count from 0: R(0, 0) is 1, just after the top pole, and R(14,
    // 14) is 225, just before the bottom pole at 226.
    auto R = [](uint32_t k, uint32_t m) { return uint16_t(1 + 15 * k + m); };
    const uint16_t P0 = 0, P1 = 226;
    TQGrowableArray<uint16_t> strip;
    auto add = [&](uint16_t v) { *strip.New() = v; };
    // Ring vertices alternate with the pole, giving 1, 0, 2, 0, 3 and so on. Every second triangle
    // then uses the pole twice and has no area, while the others form the cap.
    for (uint32_t m = 0; m < 15; ++m) {
        add(R(0, m));
        add(P0);
    }
    add(R(0, 0));
    add(P0);
    // The two extra pole entries bring the strip to 34, so the first band starts at an even
    // position. Strip winding flips with each position, so changing this count would turn the
    // bands after it inside out.
    add(P0);
    add(P0);
    for (uint32_t m = 0; m < 15; ++m) {
        add(R(1, m));
        add(R(0, m));
    }
    add(R(1, 0));
    add(R(0, 0));
    for (uint32_t l = 1; l <= 13; ++l) {
        // Each pass adds 33 entries: this repeat, 30 for the band and 2 to close it. The odd
        // number makes the bands start at odd and even positions in turn (67, 100, 133), which is
        // why the order of the two rings swaps with l to keep the same side facing out.
        add(strip[strip.Count() - 1]);
        for (uint32_t m = 0; m < 15; ++m) {
            if (l & 1) {
                add(R(l, m));
                add(R(l + 1, m));
            } else {
                add(R(l + 1, m));
                add(R(l, m));
            }
        }
        if (l & 1) {
            add(R(l, 0));
            add(R(l + 1, 0));
        } else {
            add(R(l + 1, 0));
            add(R(l, 0));
        }
    }
    add(strip[strip.Count() - 1]);
    // The loop starts at 1 because the repeated last entry already is R(14, 0), the first rim
    // vertex of the bottom cap.
    for (uint32_t m = 1; m < 15; ++m) {
        add(P1);
        add(R(14, m));
    }
    add(P1);
    add(R(14, 0));
    add(P1);
    // Moves the strip onto this sphere's vertices. Indices are 16 bits wide, so b + 226 has to
    // stay within 65535.
    for (uint32_t i = 0; i < strip.Count(); ++i) {
        *indices.New() = uint16_t(strip[i] + b);
    }
    // For empty input arrays the batch covers 527 indices from 0 and vertices 0 to 226.
    MDLBATCH* batch = batches.New();
    batch->m_primitiveType = 4;
    batch->m_firstIndex = f;
    batch->m_indexCount = uint16_t(strip.Count());
    batch->m_minVertex = uint16_t(b);
    batch->m_maxVertex = uint16_t(positions.Count() - 1);
    return 1;
}

HMODEL__* CreateModelBoundingSphere(const CAaSphere& sphere, HTEXTURE__* texture, uint32_t blend) {
    TQGrowableArray<C3Vector> positions, normals;
    TQGrowableArray<C2Vector> uvs;
    TQGrowableArray<uint16_t> indices;
    TQGrowableArray<MDLBATCH> batches;
    // The arrays start empty, so the single batch spans all of them and its primitive type is all
    // that has to be passed on. A radius near zero gives a null model.
    if (!CreateSphereGeometry(sphere, positions, normals, uvs, indices, batches)) {
        return nullptr;
    }
    return ModelCreateSimpleMesh("Bounding Sphere", positions.Count(), positions.Ptr(), normals.Ptr(), uvs.Ptr(),
                                 uint32_t(batches[0].m_primitiveType), indices.Ptr(), indices.Count(), texture, blend,
                                 0, CImVector(0xFFFFFFFFu), 0);
}

HMODEL__* ModelCreateSolidSphere(float radius, HTEXTURE__* texture) {
    return CreateModelBoundingSphere(CAaSphere(C3Vector(), radius), texture, 0);
}

// Brings shared data back to an empty state. Each pointer is nulled once released, so a second
// call skips it.
void ResetSharedModelData(CModelShared* shared) {
    if (shared->m_collision != nullptr) {
        HandleClose(reinterpret_cast<HOBJECT__*>(shared->m_collision));
        shared->m_collision = nullptr;
    }
    if (shared->m_geosets != nullptr) {
        IModelFreeA16(shared->m_geosets, __FILE__, __LINE__);
        shared->m_geosets = nullptr;
    }
    shared->m_numGeosets = 0;
    if (shared->m_indexBuffer != nullptr) {
        GxBufDestroy(shared->m_indexBuffer);
        shared->m_indexBuffer = nullptr;
    }
    if (shared->m_indexPool != nullptr) {
        GxPoolDestroy(shared->m_indexPool);
        shared->m_indexPool = nullptr;
    }
    shared->m_sequenceBounds.Clear();
    shared->m_attachmentIds.Clear();
    shared->m_pivots.Clear();
    shared->m_hitTests.Clear();
    shared->m_emitterObjects.Clear();
    shared->m_ribbonObjects.Clear();
    // FillSimpleMesh sets the matrix count to 1 itself, so it does not depend on the value left
    // here.
    shared->m_numMatrices = 0;
    shared->m_numTexMatrices = 0;
    shared->m_groundTrack = 0;
    shared->m_bounds = CBoundsData();
}

void ModelShowModel(HMODEL__* model, int show, int recurse) {
    CModelBase* data = nullptr;
    if (model == nullptr) {
        QErrSetLastError(87);
        return;
    }
    if (!IModelDerefHandle(model, &data)) {
        // A model that can't be dereferenced yet has the request queued, and the replay registered
        // at the end of the file calls this function again with the same two values.
        EnqueueModelCommand(ModelFromHandle(model), MODQ_SHOW_MODEL, show, recurse);
        return;
    }
    if (show) {
        data->m_flags &= ~MODEL_FLAG_HIDDEN;
    } else {
        data->m_flags |= MODEL_FLAG_HIDDEN;
    }
    // The model's own flag has changed by now, whatever recurse says; only complex models have
    // attachment points to follow.
    if (!recurse || !data->IsComplex()) {
        return;
    }
    auto* complex = static_cast<CModelComplex*>(data);
    CModelLinkWalk walk;
    for (uint32_t i = 0; i < complex->m_attachments.Count() && walk.Enter(); ++i) {
        // A point counts as enabled when the model has no animation or the point has no state
        // entry.
        bool enabled = true;
        if (data->m_anim != nullptr && i < complex->m_attachmentState.Count()) {
            uint8_t& state = complex->m_attachmentState[i];
            // Bit 0 says the answer is known and bit 1 holds it, so 3 is enabled and 1 is
            // disabled. The animation is asked only while bit 0 is clear; after that the stored
            // answer is used.
            if (!(state & 1)) {
                state = AnimIsAttachmentEnabled(data->m_anim, i) ? 3 : 1;
            }
            enabled = (state & 2) != 0;
        }
        // Models on a disabled point keep the flag they have, for hiding as well as for showing.
        if (!enabled) {
            continue;
        }
        LINKLIST& list = complex->m_attachments[i];
        for (LINKUNIQUE* link = list.Head(); link != nullptr; link = list.Next(link)) {
            // Each linked model decides for itself whether to act now or queue the request, so a
            // tree that is only partly loaded still works.
            ModelShowModel(link->model, show, 1);
        }
    }
}

namespace {

// The display commands of this file replay through their own functions;
// the table is constant-initialised, so registering at load time is safe.
const bool s_replaysInstalled = [] {
    // The arguments are read in the order ModelShowModel queues them, show first and recurse
    // second; the two places must change together.
    ModelCommandSetReplay(MODQ_SHOW_MODEL, [](HMODEL__* model, const CModelModArg* args) {
        ModelShowModel(model, args[0].b, args[1].b);
    });
    return true;
}();

}  // namespace
