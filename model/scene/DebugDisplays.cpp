// Debug displays: a model's current bounding sphere or box as a
// half-transparent cyan model carried along with it, and its hit-test
// shapes as one extra half-transparent red geoset of a complex model, each
// shape following its own bone.

#include "model/IModel.h"

#include "gx/Gx.h"
#include "model/anim/AnimApi.h"
#include "model/anim/ModelCommandsAnim.h"
#include "model/build/ModelMesh.h"
#include "model/scene/DebugMeshes.h"
#include "textures/Textures.h"

using namespace NVeltrax;

namespace {

constexpr uint32_t kBoundsColor = 0x7F00FFFFu;   // half-transparent cyan
constexpr uint32_t kHitTestColor = 0x7FFF0000u;  // half-transparent red

bool Loaded(HMODEL__* model, CModelBase** data, CModelShared** shared) {
    return model != nullptr && IModelDerefHandle(model, data, shared) && *data != nullptr && *shared != nullptr;
}

void CloseBoundsDisplay(CModelBase* data) {
    if (data->m_boundsDisplayModel != nullptr) {
        ModelHandleClose(data->m_boundsDisplayModel);
        data->m_boundsDisplayModel = nullptr;
    }
}

/// The bounds of the primary sequence when the animation keeps bounds per
/// sequence, else the model-wide ones.
const CBoundsData& CurrentBounds(CModelBase* data, CModelShared* shared) {
    uint32_t primary = 0;
    if (shared->m_sequenceBounds.Count() != 0 && data->m_anim != nullptr && AnimNeedsSequenceBounds(data->m_anim) &&
        AnimGetPrimarySequence(data->m_anim, &primary) && primary < shared->m_sequenceBounds.Count()) {
        return shared->m_sequenceBounds[primary];
    }
    return shared->m_bounds;
}

void ReleaseTexture(HTEXTURE__* texture) { HandleClose(reinterpret_cast<HOBJECT__*>(texture)); }

struct CGeosetArrays {
    TQGrowableArray<C3Vector> positions;
    TQGrowableArray<C3Vector> normals;
    TQGrowableArray<C2Vector> texCoords;
    TQGrowableArray<uint16_t> indices;
    TQGrowableArray<uint32_t> boneIndices;  // four 8-bit bone numbers per vertex
    TQGrowableArray<uint32_t> boneWeights;  // four 8-bit weights per vertex
    TQGrowableArray<MDLBATCH> batches;
};

}  // namespace

/// Fills one geoset record from the arrays: a vertex per position with its
/// normal, texture coordinate, bone numbers and weights (byte order of the
/// vertex record), the batches and the indices.
void BuildComplexGeoset(const CGeosetArrays& a, int skinned, uint32_t materialId, uint32_t colorIndex,
                        CGeosetShared* target) {
    target->materialId = materialId;
    target->numVertices = a.positions.Count();
    target->numBatches = a.batches.Count();
    target->numPrimitiveIndices = a.indices.Count();
    target->Allocate();
    C3Vector lo, hi;
    for (uint32_t i = 0; i < target->numVertices; ++i) {
        ModelVertex& v = target->vertices[i];
        v.position = a.positions[i];
        std::memcpy(v.weights, &a.boneWeights[i], 4);
        std::memcpy(v.bones, &a.boneIndices[i], 4);
        v.normal = a.normals[i];
        v.texCoords[0] = a.texCoords[i];
        if (i == 0) {
            lo = hi = v.position;
        }
        lo = C3Vector(std::fmin(lo.x, v.position.x), std::fmin(lo.y, v.position.y), std::fmin(lo.z, v.position.z));
        hi = C3Vector(std::fmax(hi.x, v.position.x), std::fmax(hi.y, v.position.y), std::fmax(hi.z, v.position.z));
    }
    if (target->numBatches != 0) {
        std::memcpy(target->batches, a.batches.Ptr(), size_t(target->numBatches) * sizeof(MDLBATCH));
    }
    target->colorIndex = colorIndex;
    if (skinned) {
        target->flags |= 0x20;
    }
    if (target->numPrimitiveIndices != 0) {
        std::memcpy(target->primitiveIndices, a.indices.Ptr(), size_t(target->numPrimitiveIndices) * 2);
    }
    target->center = (lo + hi) * 0.5f;
    target->radius = (hi - lo).Mag() * 0.5f;
}

/// Appends a texture slot, a material, a white colour record and a geoset
/// of the instance's own built from the arrays; false when the material
/// cannot be made (nothing is added then but the texture slot).
bool IModelGeosetAdd(CModelComplex* model, CModelShared* shared, const CGeosetArrays& a, int skinned,
                     HTEXTURE__* texture, uint32_t blend, uint32_t materialFlags, CImVector color) {
    CModelTexture* slot = model->m_textures.New();
    uint32_t t = model->m_textures.Count() - 1;
    HMATERIAL__* material = BuildSimpleMaterial(*slot, t, texture, blend, materialFlags, 0);
    if (material == nullptr) {
        return false;
    }
    *model->m_materials.New() = material;
    uint32_t m = model->m_materials.Count() - 1;
    // The colour records run over the shared geosets, then over the
    // instance's own, so the new record is the new geoset's.
    model->m_geosetColors.SetCount(shared->m_numGeosets + model->m_instanceGeosets.Count());
    uint32_t c = model->m_geosetColors.Count();
    CGeosetColor* record = model->m_geosetColors.New();
    record->m_color = color;
    CGeosetShared* geoset = model->m_instanceGeosets.New();
    BuildComplexGeoset(a, skinned, m, c, geoset);
    return true;
}

/// The hit-test shapes as one geoset: boxes and planes about their pivots,
/// cylinders and spheres where the shape puts them, every vertex fully
/// weighted to its shape's bone.
void AddHitTestGeometryGeoset(HMODEL__* model, HTEXTURE__* texture) {
    CModelBase* data = nullptr;
    CModelShared* shared = nullptr;
    if (model == nullptr || texture == nullptr) {
        QErrSetLastError(QERR_INVALID_PARAM);
        return;
    }
    if (!Loaded(model, &data, &shared) || !data->IsComplex()) {
        return;
    }
    const uint32_t shapes = shared->m_hitTests.Count();
    if (shapes == 0 || shapes > shared->m_numMatrices || shapes > shared->m_pivots.Count()) {
        return;
    }
    CGeosetArrays a;
    for (uint32_t i = 0; i < shapes; ++i) {
        const CHitTest& h = shared->m_hitTests[i];
        const C3Vector& pivot = shared->m_pivots[shared->m_pivots.Count() - shapes + i];
        const uint32_t bone = shared->m_numMatrices - shapes + i;
        const uint32_t n = a.positions.Count();
        switch (h.m_shapeType) {
            case 0: {
                const uint32_t i0 = a.indices.Count();
                uint32_t prim = 3;
                CreateBoxGeometry(CAaBox(h.m_pointA + pivot, h.m_pointB + pivot), a.positions, a.normals, a.texCoords,
                                  a.indices, &prim);
                MDLBATCH b;
                b.m_primitiveType = int32_t(prim);
                b.m_firstIndex = i0;
                b.m_indexCount = uint16_t(a.indices.Count() - i0);
                b.m_minVertex = uint16_t(n);
                b.m_maxVertex = uint16_t(a.positions.Count() - 1);
                *a.batches.New() = b;
                break;
            }
            case 1:
                CreateCylinderGeometry(h.m_pointA, h.m_pointB, h.m_radius, a.positions, a.normals, a.texCoords,
                                       a.indices, a.batches);
                break;
            case 2:
                CreateSphereGeometry(CAaSphere(h.m_pointA, h.m_radius), a.positions, a.normals, a.texCoords, a.indices,
                                     a.batches);
                break;
            case 3:
                CreatePlanarQuadGeometry(pivot, h.m_pointA.x, h.m_pointA.y, a.positions, a.normals, a.texCoords,
                                         a.indices, a.batches);
                break;
            default: break;
        }
        if (a.positions.Count() > 65536) {
            return;  // past what 16-bit indices reach: no display rather than a wrong one
        }
        const uint32_t added = a.positions.Count() - n;
        a.boneIndices.SetCount(n + added);
        for (uint32_t k = n; k < n + added; ++k) {
            a.boneIndices[k] = bone & 0xFFu;  // first byte: the bone, the others 0
        }
    }
    if (a.positions.Count() == 0) {
        return;
    }
    a.boneWeights.SetCount(a.positions.Count());
    a.texCoords.SetCount(a.positions.Count());
    for (uint32_t k = 0; k < a.positions.Count(); ++k) {
        a.boneWeights[k] = 255u;  // the full weight on the first bone
        a.texCoords[k] = C2Vector(0.0f, 0.0f);
    }
    if (IModelGeosetAdd(static_cast<CModelComplex*>(data), shared, a, shapes > 1 ? 1 : 0, texture, GxBlend_Alpha, 0,
                        CImVector(0xFFFFFFFFu))) {
        data->m_flags |= MODEL_FLAG_HITTEST_SHOWN;
    }
}

void ModelShowBoundingSphere(HMODEL__* model) {
    CModelBase* data;
    if (ModelDerefRecord(model, &data, MODQ_SHOW_BOUNDING_SPHERE) != MODELREF_LOADED) {
        return;
    }
    CModelShared* shared = ModelObject(model)->shared;
    CloseBoundsDisplay(data);
    const CBoundsData& b = CurrentBounds(data, shared);
    HTEXTURE__* texture = TextureCreateSolid(CImVector(kBoundsColor), nullptr);
    if (texture == nullptr) {
        return;
    }
    data->m_boundsDisplayModel = CreateModelBoundingSphere(CAaSphere(b.m_center, b.m_radius), texture, GxBlend_Alpha);
    data->m_flags |= MODEL_FLAG_BOUNDS_SPHERE;
    ReleaseTexture(texture);
}

void ModelShowBoundingBox(HMODEL__* model) {
    CModelBase* data = nullptr;
    CModelShared* shared = nullptr;
    if (!Loaded(model, &data, &shared)) {
        return;
    }
    CloseBoundsDisplay(data);
    const CBoundsData& b = CurrentBounds(data, shared);
    data->m_boundsDisplayModel = CreateModelBoundingBox(CAaBox(b.m_min, b.m_max), nullptr, GxBlend_Alpha);
    data->m_flags &= ~MODEL_FLAG_BOUNDS_SPHERE;
}

void ModelHideBounds(HMODEL__* model) {
    CModelBase* data;
    if (ModelDerefRecord(model, &data, MODQ_HIDE_BOUNDS) != MODELREF_LOADED) {
        return;
    }
    CloseBoundsDisplay(data);
}

int ModelIsShowingBoundingSphere(HMODEL__* model) {
    CModelBase* data = nullptr;
    CModelShared* shared = nullptr;
    return Loaded(model, &data, &shared) && data->m_boundsDisplayModel != nullptr &&
           (data->m_flags & MODEL_FLAG_BOUNDS_SPHERE);
}

/// Builds the bounds display again for the sequence now playing, in the
/// shape it has; nothing when none is shown.
void ModelRebuildBoundsDisplay(HMODEL__* model) {
    CModelBase* data = nullptr;
    CModelShared* shared = nullptr;
    if (!Loaded(model, &data, &shared) || data->m_boundsDisplayModel == nullptr) {
        return;
    }
    if (data->m_flags & MODEL_FLAG_BOUNDS_SPHERE) {
        ModelShowBoundingSphere(model);
    } else {
        ModelShowBoundingBox(model);
    }
}

void ModelShowHitTestGeometry(HMODEL__* model) {
    CModelBase* data = nullptr;
    CModelShared* shared = nullptr;
    if (!Loaded(model, &data, &shared) || (data->m_flags & MODEL_FLAG_HITTEST_SHOWN) ||
        shared->m_hitTests.Count() == 0) {
        return;
    }
    HTEXTURE__* texture = TextureCreateSolid(CImVector(kHitTestColor), nullptr);
    if (texture == nullptr) {
        return;
    }
    AddHitTestGeometryGeoset(model, texture);
    ReleaseTexture(texture);
}

/// Drops the display's geoset and colour record; the texture slot and the
/// material it added stay with the instance.
void ModelHideHitTestGeometry(HMODEL__* model) {
    CModelBase* data = nullptr;
    CModelShared* shared = nullptr;
    if (!Loaded(model, &data, &shared) || !data->IsComplex() || !(data->m_flags & MODEL_FLAG_HITTEST_SHOWN)) {
        return;
    }
    auto* complex = static_cast<CModelComplex*>(data);
    if (complex->m_instanceGeosets.Count() != 0) {
        complex->m_instanceGeosets.SetCount(complex->m_instanceGeosets.Count() - 1);
    }
    if (complex->m_geosetColors.Count() > shared->m_numGeosets) {
        complex->m_geosetColors.SetCount(complex->m_geosetColors.Count() - 1);
    }
    data->m_flags &= ~MODEL_FLAG_HITTEST_SHOWN;
}

int ModelIsShowingHitTestGeometry(HMODEL__* model) {
    CModelBase* data = nullptr;
    CModelShared* shared = nullptr;
    return Loaded(model, &data, &shared) && (data->m_flags & MODEL_FLAG_HITTEST_SHOWN);
}

void ModelDebugInstallReplays() {
    ModelCommandSetReplay(MODQ_SHOW_BOUNDING_SPHERE,
                          [](HMODEL__* model, const CModelModArg*) { ModelShowBoundingSphere(model); });
    ModelCommandSetReplay(MODQ_HIDE_BOUNDS, [](HMODEL__* model, const CModelModArg*) { ModelHideBounds(model); });
}
