// The collision debug displays of a model: its collision mesh as a model
// that is animated and drawn with it, and the box around the mesh drawn by a
// custom geoset of the model.

#include <cstring>

#include "gx/Gx.h"
#include "model/build/CollisionData.h"
#include "model/build/ModelBuild.h"
#include "model/build/ModelCommands.h"
#include "model/build/ModelMesh.h"

namespace {

// The box's 12 triangles over the vertices of BuildDisplayBox: the faces
// x = min, y = min, z = min, y = max, x = max, z = max, each wound so that
// its front faces outward.
const uint16_t s_boxIndices[36] = {12, 18, 0,  0,  18, 6,  13, 1, 16, 16, 1, 4,  2,  8,  5,  5,  8,  11,
                                   7,  19, 10, 10, 19, 22, 3,  9, 15, 15, 9, 21, 17, 23, 14, 14, 23, 20};

// The records of `model` for a show command: false when there are none to
// change now, a null handle refused and a loading model's command `kind`
// queued with `show` for when it has loaded.
bool DerefForShow(HMODEL__* model, uint32_t kind, int show, CModelBase** data, CModelShared** shared) {
    if (model == nullptr) {
        QErrSetLastError(87);
        return false;
    }
    if (!IModelDerefHandle(model, data, shared)) {
        EnqueueModelCommand(ModelFromHandle(model), kind, show);
        return false;
    }
    return true;
}

}  // namespace

/// The facet normals of the collision mesh as lines from each triangle's
/// centre, one box-sized step long, handed to ModelGeosetAdd for `model`.
/// Only complex models take added geosets, so the debug model (a simple
/// mesh) keeps its triangles alone; the result is ModelGeosetAdd's.
int CreateCollisionDisplayNormals(const CCollisionData& data, HMODEL__* model) {
    uint32_t triangles = data.TriangleCount();
    if (triangles == 0 || triangles > 0x7FFFu) {
        return 0;  // 16-bit indices hold two ends per triangle
    }
    C3Vector diagonal = data.m_aaBox.t - data.m_aaBox.b;
    float smallest = diagonal.x < diagonal.y ? diagonal.x : diagonal.y;
    smallest = diagonal.z < smallest ? diagonal.z : smallest;
    float length = smallest > 1.0f ? smallest : 1.0f;
    uint32_t count = 2 * triangles;
    TQFixedArray<C3Vector> positions, normals;
    TQFixedArray<C2Vector> uvs;
    TQFixedArray<uint16_t> indices;
    positions.SetCount(count);
    normals.SetCount(count);
    uvs.SetCount(count);
    indices.SetCount(count);
    for (uint32_t t = 0; t < triangles; ++t) {
        const C3Vector& a = data.m_vertices[data.m_triIndices[3 * t]];
        const C3Vector& b = data.m_vertices[data.m_triIndices[3 * t + 1]];
        const C3Vector& c = data.m_vertices[data.m_triIndices[3 * t + 2]];
        C3Vector centre = (a + b + c) * 0.33333334f;
        positions[2 * t] = centre;
        positions[2 * t + 1] = centre + data.m_normals[t] * length;
        for (uint32_t k = 2 * t; k < 2 * t + 2; ++k) {
            normals[k] = C3Vector(0.0f, 0.0f, 0.0f);
            uvs[k] = C2Vector(0.0f, 0.0f);
            indices[k] = uint16_t(k);
        }
    }
    HTEXTURE__* texture = TextureCreateSolid(CImVector(0xFFFF0000u), nullptr);
    int added = ModelGeosetAdd(model, count, positions.Ptr(), normals.Ptr(), uvs.Ptr(), 1, indices.Ptr(), count,
                               texture, 0, 1, CImVector(0xFFFFFFFFu), 0);
    if (texture != nullptr) {
        HandleClose(reinterpret_cast<HOBJECT__*>(texture));
    }
    return added;
}

/// The collision mesh as a half-transparent white model, one vertex per
/// triangle corner so each triangle carries its facet normal; null for a
/// missing handle (last error 87).
HMODEL__* CollisionDataCreateModel(HCOLLISIONDATA__* collide) {
    CCollisionData* data = CollisionFromHandle(collide);
    if (data == nullptr) {
        QErrSetLastError(87);
        return nullptr;
    }
    uint32_t m = data->TriangleCount() * 3;
    TQFixedArray<C3Vector> positions, normals;
    TQFixedArray<C2Vector> uvs;
    TQFixedArray<uint16_t> indices;
    positions.SetCount(m);
    normals.SetCount(m);
    uvs.SetCount(m);
    indices.SetCount(m);
    for (uint32_t i = 0; i < m; ++i) {
        positions[i] = data->m_vertices[data->m_triIndices[i]];
        normals[i] = data->m_normals[i / 3];
        indices[i] = uint16_t(i);
    }
    HTEXTURE__* texture = TextureCreateSolid(CImVector(0x7FFFFFFFu), nullptr);
    HMODEL__* model = ModelCreateSimpleMesh("Collision Debug", m, positions.Ptr(), normals.Ptr(), uvs.Ptr(), 3,
                                            indices.Ptr(), m, texture, 2, 0, CImVector(0xFFFFFFFFu), 0);
    if (texture != nullptr) {
        HandleClose(reinterpret_cast<HOBJECT__*>(texture));
    }
    if (model != nullptr) {
        CreateCollisionDisplayNormals(*data, model);
    }
    return model;
}

/// Shows the collision mesh model with the model (made once per show), or
/// closes it; queued while the model loads.
void ModelShowCollision(HMODEL__* model, int show) {
    CModelBase* data = nullptr;
    CModelShared* shared = nullptr;
    if (!DerefForShow(model, MODQ_SHOW_COLLISION, show, &data, &shared)) {
        return;
    }
    if (show) {
        if (shared->m_collision != nullptr && data->m_collisionDisplayModel == nullptr) {
            data->m_collisionDisplayModel = CollisionDataCreateModel(shared->m_collision);
        }
    } else if (data->m_collisionDisplayModel != nullptr) {
        ModelHandleClose(data->m_collisionDisplayModel);
        data->m_collisionDisplayModel = nullptr;
    }
}

// ---------------------------------------------------------------------------
// The collision box

/// 24 vertices of a box from its four edges along x (at (y, z) = (min, min),
/// (max, min), (min, max), (max, max)) and its face normals (+x, −x, +y, −y,
/// +z, −z): vertex 6e + 3s + c is end s of edge e once for each face through
/// that corner (c = 0 its x face, 1 its y face, 2 its z face) with that
/// face's normal; `indices` receives the box's 36 triangle indices.
void BuildDisplayBox(const C3Vector (&edges)[4][2], const C3Vector (&faceNormals)[6], C3Vector (&positions)[24],
                     C3Vector (&normals)[24], const uint16_t** indices) {
    for (uint32_t e = 0; e < 4; ++e) {
        for (uint32_t s = 0; s < 2; ++s) {
            const uint32_t faces[3] = {s != 0 ? 0u : 1u, (e & 1) != 0 ? 2u : 3u, (e & 2) != 0 ? 4u : 5u};
            for (uint32_t c = 0; c < 3; ++c) {
                positions[6 * e + 3 * s + c] = edges[e][s];
                normals[6 * e + 3 * s + c] = faceNormals[faces[c]];
            }
        }
    }
    *indices = s_boxIndices;
}

/// Draws the box in half-transparent cyan under `matrix`, without writing
/// depth or fog, leaving the device's states and world transform as it
/// found them.
void CollisionDataRenderAABox(const CAaBox& box, const C44Matrix& matrix) {
    const C3Vector& lo = box.b;
    const C3Vector& hi = box.t;
    const C3Vector edges[4][2] = {
        {C3Vector(lo.x, lo.y, lo.z), C3Vector(hi.x, lo.y, lo.z)},
        {C3Vector(lo.x, hi.y, lo.z), C3Vector(hi.x, hi.y, lo.z)},
        {C3Vector(lo.x, lo.y, hi.z), C3Vector(hi.x, lo.y, hi.z)},
        {C3Vector(lo.x, hi.y, hi.z), C3Vector(hi.x, hi.y, hi.z)},
    };
    const C3Vector faceNormals[6] = {C3Vector(1, 0, 0),  C3Vector(-1, 0, 0), C3Vector(0, 1, 0),
                                     C3Vector(0, -1, 0), C3Vector(0, 0, 1),  C3Vector(0, 0, -1)};
    C3Vector positions[24];
    C3Vector normals[24];
    const uint16_t* indices = nullptr;
    BuildDisplayBox(edges, faceNormals, positions, normals, &indices);
    GxRsPush();
    GxRsSet(GxRs_BlendingMode, int32_t(GxBlend_Alpha));
    GxRsSet(GxRs_DepthWrite, int32_t(0));
    GxRsSet(GxRs_MatDiffuse, CImVector(0x8000FFFFu));
    GxRsSet(GxRs_Fogging, int32_t(0));
    GxXformPush(GxXform_World, matrix);
    GxPrimLockVertexPtrs(24, positions, sizeof(C3Vector), normals, sizeof(C3Vector), nullptr, 0, nullptr, 0, nullptr, 0,
                         nullptr, 0);
    GxPrimDrawElements(GxPrim_Triangles, 36, indices);
    GxPrimUnlockVertexPtrs();
    GxXformPop(GxXform_World);
    GxRsPop();
}

/// The custom geoset of the collision box: the box of the model's collision
/// mesh under the model's matrix.
void CollisionDataAABoxRenderCallback(HMODEL__* model, const C44Matrix& matrix, void* userData) {
    (void)userData;
    CModelShared* shared = nullptr;
    if (!IModelDerefHandle(model, &shared) || shared->m_collision == nullptr) {
        return;
    }
    const CCollisionData* collision = CollisionFromHandle(shared->m_collision);
    if (collision != nullptr) {
        CollisionDataRenderAABox(collision->m_aaBox, matrix);
    }
}

/// Shows the collision box as a custom geoset of the model, or removes it;
/// queued while the model loads; a model without collision data shows none.
void ModelShowCollisionAaBox(HMODEL__* model, int show) {
    CModelBase* data = nullptr;
    CModelShared* shared = nullptr;
    if (!DerefForShow(model, MODQ_SHOW_COLLISION_AABOX, show, &data, &shared)) {
        return;
    }
    if (shared->m_collision == nullptr) {
        return;
    }
    if (show) {
        if (data->m_collisionBoxGeosetId == 0xFFFFFFFFu) {
            int32_t id = -1;
            ModelCustGeosetAdd(model, C3Vector(0.0f, 0.0f, 0.0f), CollisionDataAABoxRenderCallback, nullptr, &id);
            data->m_collisionBoxGeosetId = uint32_t(id);
        }
    } else if (data->m_collisionBoxGeosetId != 0xFFFFFFFFu) {
        ModelCustGeosetRemove(model, int32_t(data->m_collisionBoxGeosetId));
        data->m_collisionBoxGeosetId = 0xFFFFFFFFu;
    }
}

namespace {

// The display commands replay through their own functions; the table is
// constant-initialised, so registering at load time is safe.
const bool s_replaysInstalled = [] {
    ModelCommandSetReplay(MODQ_SHOW_COLLISION,
                          [](HMODEL__* model, const CModelModArg* args) { ModelShowCollision(model, args[0].b); });
    ModelCommandSetReplay(MODQ_SHOW_COLLISION_AABOX,
                          [](HMODEL__* model, const CModelModArg* args) { ModelShowCollisionAaBox(model, args[0].b); });
    return true;
}();

}  // namespace
