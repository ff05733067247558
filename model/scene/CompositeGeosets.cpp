// Composite geosets: after the caller has chosen which geosets of a complex
// model show, the visible geosets of each material are merged into one
// triangle list of the instance's own, so a model of many optional pieces
// draws with one call per material. The merged geosets are hidden; the
// composites' colour records follow the shared geosets' records.

#include "model/IModel.h"

#include "model/anim/ModelCommandsAnim.h"
#include "model/scene/GeosetRender.h"

using namespace NVeltrax;

namespace {

constexpr uint32_t kTriangles = 3;
constexpr uint32_t kMaxVertices = 65536;  // 16-bit indices
constexpr uint32_t kMaxIndices = 65535;   // a batch's 16-bit index count

/// A geoset that can join a composite: one triangle batch covering all its
/// indices, drawn as triangles (not by the 2D projection, which takes quads).
bool Mergeable(const CGeosetShared& g) {
    return g.numBatches == 1 && g.batches != nullptr && uint32_t(g.batches[0].m_primitiveType) == kTriangles &&
           g.batches[0].m_indexCount == g.numPrimitiveIndices && !(g.flags & 0x10) &&
           g.numVertices != 0 && g.vertices != nullptr;
}

struct CMaterialList {
    TQGrowableArray<uint32_t> geosets;
    uint32_t vertices = 0;
    uint32_t indices = 0;
};

/// A rigid geoset is placed by the bone of its first vertex: rigid pieces of
/// different bones only stay in place in a composite that is skinned.
uint32_t RigidBone(const CGeosetShared& g) { return g.vertices[0].bones[0]; }

}  // namespace

/// Fills `dst` (an empty record) with the listed geosets one after another:
/// their vertices, their indices offset by the vertices before them, one
/// triangle batch, and the mean of their centres.
void BuildCompositeGeoset(CGeosetShared* dst, uint32_t colorIndex, const CGeosetShared* geosets,
                          const TQGrowableArray<uint32_t>& list) {
    const CGeosetShared& first = geosets[list[0]];
    dst->materialId = first.materialId;
    dst->flags = first.flags;
    dst->colorIndex = colorIndex;
    uint32_t vertices = 0, indices = 0;
    for (uint32_t k = 0; k < list.Count(); ++k) {
        const CGeosetShared& g = geosets[list[k]];
        if ((g.flags & 0x20) || (!(first.flags & 0x20) && RigidBone(g) != RigidBone(first))) {
            dst->flags |= 0x20;
        }
        vertices += g.numVertices;
        indices += g.numPrimitiveIndices;
    }
    dst->numVertices = vertices;
    dst->numPrimitiveIndices = indices;
    dst->numBatches = 1;
    dst->Allocate();
    MDLBATCH& batch = dst->batches[0];
    batch = MDLBATCH();
    batch.m_primitiveType = int32_t(kTriangles);
    batch.m_firstIndex = 0;
    batch.m_indexCount = uint16_t(indices);
    batch.m_minVertex = 0;
    batch.m_maxVertex = uint16_t(vertices - 1);
    uint32_t v = 0, i = 0;
    C3Vector centre;
    for (uint32_t k = 0; k < list.Count(); ++k) {
        const CGeosetShared& g = geosets[list[k]];
        std::memcpy(dst->vertices + v, g.vertices, size_t(g.numVertices) * sizeof(ModelVertex));
        for (uint32_t n = 0; n < g.numPrimitiveIndices; ++n) {
            dst->primitiveIndices[i + n] = uint16_t(g.primitiveIndices[n] + v);
        }
        v += g.numVertices;
        i += g.numPrimitiveIndices;
        centre += g.center;
    }
    dst->center = centre * (1.0f / float(list.Count()));
    float radius = 0.0f;
    for (uint32_t k = 0; k < list.Count(); ++k) {
        const CGeosetShared& g = geosets[list[k]];
        float r = (g.center - dst->center).Mag() + g.radius;
        radius = r > radius ? r : radius;
    }
    dst->radius = radius;
}

/// Drops the composites of the last call, then merges the visible geosets of
/// every material that has more than one. A geoset that cannot join (not
/// one triangle list, a material past the count, or a composite that would
/// outgrow 16-bit indices) keeps drawing on its own.
void IModelOptimizeVisibleGeosets(CModelComplex* model, CModelShared* shared) {
    const uint32_t count = shared->m_numGeosets;
    model->m_geosetColors.SetCount(count);
    model->m_instanceGeosets.SetCount(0);
    model->m_flags &= ~MODEL_FLAG_HITTEST_SHOWN;  // its geoset was one of them
    TQFixedArray<CMaterialList> lists;
    lists.SetCount(model->m_materials.Count());
    for (uint32_t i = 0; i < count; ++i) {
        const CGeosetShared& g = shared->m_geosets[i];
        if (model->m_geosetColors[i].m_hidden || g.materialId >= lists.Count() || !Mergeable(g)) {
            continue;
        }
        CMaterialList& list = lists[g.materialId];
        if (list.vertices + g.numVertices > kMaxVertices || list.indices + g.numPrimitiveIndices > kMaxIndices) {
            continue;
        }
        *list.geosets.New() = i;
        list.vertices += g.numVertices;
        list.indices += g.numPrimitiveIndices;
    }
    uint32_t composites = 0;
    for (uint32_t m = 0; m < lists.Count(); ++m) {
        composites += lists[m].geosets.Count() > 1 ? 1 : 0;
    }
    if (composites == 0) {
        return;
    }
    model->m_geosetColors.SetCount(count + composites);
    model->m_instanceGeosets.SetCount(composites);
    uint32_t j = 0;
    for (uint32_t m = 0; m < lists.Count(); ++m) {
        const TQGrowableArray<uint32_t>& list = lists[m].geosets;
        if (list.Count() < 2) {
            continue;
        }
        BuildCompositeGeoset(&model->m_instanceGeosets[j], count + j, shared->m_geosets, list);
        for (uint32_t k = 0; k < list.Count(); ++k) {
            model->m_geosetColors[list[k]].m_hidden = 1;
        }
        ++j;
    }
}

int ModelOptimizeVisibleGeosets(HMODEL__* model) {
    CModelBase* data;
    ModelRef ref = ModelDerefRecord(model, &data, MODQ_OPTIMIZE_VISIBLE_GEOSETS);
    if (ref != MODELREF_LOADED) {
        return ref == MODELREF_LOADING ? 1 : 0;
    }
    if (!data->IsComplex()) {
        return 0;
    }
    IModelOptimizeVisibleGeosets(static_cast<CModelComplex*>(data), ModelObject(model)->shared);
    return 1;
}

void ModelGeosetsInstallReplays() {
    ModelCommandSetReplay(MODQ_OPTIMIZE_VISIBLE_GEOSETS,
                          [](HMODEL__* model, const CModelModArg*) { ModelOptimizeVisibleGeosets(model); });
}
