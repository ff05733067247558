// Ray tests against a model's drawn geometry, skinned with the matrices of
// its last animation this frame; hidden, transparent and unselectable
// geosets are never hit.

#include <cfloat>
#include <cmath>
#include <limits>

#include "model/anim/ModelAnimate.h"
#include "model/build/Model.h"
#include "model/build/ModelBuild.h"

namespace {

// Finds the nearest hit of a ray on a model's skinned triangles. ModelHitTestGeometry turns two
// points into a start and a unit direction, IModelTestRay picks the geosets to test and may
// descend into linked models, and GeosetTestRay tests the batches of one geoset. The same ray is
// passed down unchanged, so distances from different geosets and models compare directly. A
// completed model test that hits nothing reports infinity.
constexpr float kZeroLength = 1.0f / 4194304.0f;  // 2^-22

// Simple and complex models keep their colours in different array types, so the cast must follow
// IsComplex. An index past the end gives null, which GeosetTestRay treats as no hit.
const CGeosetColor* ColorAt(CModelBase* data, uint32_t index) {
    if (data->IsComplex()) {
        auto* c = static_cast<CModelComplex*>(data);
        return index < c->m_geosetColors.Count() ? &c->m_geosetColors[index] : nullptr;
    }
    auto* s = static_cast<CModelSimple*>(data);
    return index < s->m_geosetColors.Count() ? &s->m_geosetColors[index] : nullptr;
}

bool TestSimple(CModelBase* data, CModelShared* shared, const C3Vector& start, const C3Vector& direction,
                float* distance);

}  // namespace

// One geoset against the ray; lowers `distance` on a nearer hit.
int GeosetTestRay(CModelBase* data, const CModelShared* shared, const CGeosetShared& geoset, const C3Vector& start,
                  const C3Vector& direction, float* distance) {
    // Without bone matrices the vertices cannot be placed, so the geoset counts as missed.
    const C44Matrix* bones = MatrixDerefBones(data);
    if (bones == nullptr) {
        return 0;
    }
    const CGeosetColor* color = ColorAt(data, geoset.colorIndex);
    if (color == nullptr || color->m_color.a() == 0 || (geoset.flags & 1)) {
        return 0;
    }
    int hit = 0;
    uint32_t cursor = 0;
    const auto* base = reinterpret_cast<const uint8_t*>(geoset.vertices);
    for (uint32_t b = 0; b < geoset.numBatches; ++b) {
        const MDLBATCH& batch = geoset.batches[b];
        if (batch.m_primitiveType >= 3 && batch.m_indexCount >= 3 &&
            cursor + batch.m_indexCount <= geoset.numPrimitiveIndices) {
            // The offsets follow ModelVertex: weights at byte 12, bone indices at 16, 48 bytes per
            // vertex. A model with no matrices of its own still passes a count of 1.
            float t = 0.0f;
            uint32_t triangle = 0;
            if (GxuTestRayAndMesh(start, direction, base + 16, 48, base + 12, 48, bones,
                                  shared->m_numMatrices != 0 ? shared->m_numMatrices : 1, geoset.numVertices,
                                  &geoset.vertices[0].position, 48, EGxPrim(batch.m_primitiveType), batch.m_indexCount,
                                  geoset.primitiveIndices + cursor, t, triangle) &&
                t < *distance) {
                *distance = t;
                hit = 1;
            }
        }
        // Advances past skipped batches too, because the batches share one index list: counts of
        // 6, 2 and 9 start at 0, 6 and 8.
        cursor += batch.m_indexCount;
    }
    return hit;
}

// A model's geosets (and, with `recurse`, its linked models) against a ray
// of unit direction.
int IModelTestRay(CModelBase* data, CModelShared* shared, const C3Vector& start, const C3Vector& direction,
                  float* distance, int recurse) {
    if (!data->IsComplex()) {
        return TestSimple(data, shared, start, direction, distance) ? 1 : 0;
    }
    auto* complex = static_cast<CModelComplex*>(data);
    *distance = FLT_MAX;
    bool hit = false;
    for (uint32_t i = 0; i < shared->m_numGeosets; ++i) {
        // The hidden flag is looked up by the geoset's position, whereas GeosetTestRay takes the
        // alpha from the entry named by colorIndex.
        if (i < complex->m_geosetColors.Count() && complex->m_geosetColors[i].m_hidden == 0) {
            hit |= GeosetTestRay(data, shared, shared->m_geosets[i], start, direction, distance) != 0;
        }
    }
    for (uint32_t j = 0; j < complex->m_instanceGeosets.Count(); ++j) {
        // Colours of geosets added to the instance follow those of the file: with 3 shared
        // geosets, added geoset 1 uses entry 4.
        uint32_t index = shared->m_numGeosets + j;
        if (index < complex->m_geosetColors.Count() && complex->m_geosetColors[index].m_hidden == 0) {
            hit |= GeosetTestRay(data, shared, complex->m_instanceGeosets[j], start, direction, distance) != 0;
        }
    }
    CModelLinkWalk walk;
    // Enter fails past MODEL_MAX_LINK_DEPTH; this model's own geosets are already tested by then
    // and only its links are left out. The level ends when walk leaves scope.
    if (recurse && walk.Enter()) {
        for (uint32_t p = 0; p < complex->m_attachments.Count(); ++p) {
            LINKLIST& list = complex->m_attachments[p];
            for (LINKUNIQUE* link = list.Head(); link != nullptr; link = list.Next(link)) {
                CModelBase* linked = nullptr;
                CModelShared* linkedShared = nullptr;
                if (!IModelDerefHandle(link->model, &linked, &linkedShared)) {
                    continue;
                }
                // The linked call overwrites its distance, even with infinity on a miss, so it
                // needs its own variable to keep the nearest hit found so far.
                float d = FLT_MAX;
                if (IModelTestRay(linked, linkedShared, start, direction, &d, 1) && d < *distance) {
                    *distance = d;
                    hit = true;
                }
            }
        }
    }
    if (!hit) {
        *distance = std::numeric_limits<float>::infinity();
    }
    return hit ? 1 : 0;
}

namespace {

bool TestSimple(CModelBase* data, CModelShared* shared, const C3Vector& start, const C3Vector& direction,
                float* distance) {
    auto* simple = static_cast<CModelSimple*>(data);
    *distance = FLT_MAX;
    bool hit = false;
    // Both limits are needed, as the colour array and the file's geosets have separate counts.
    for (uint32_t i = 0; i < simple->m_geosetColors.Count() && i < shared->m_numGeosets; ++i) {
        if (simple->m_geosetColors[i].m_hidden == 0) {
            hit |= GeosetTestRay(data, shared, shared->m_geosets[i], start, direction, distance) != 0;
        }
    }
    if (!hit) {
        *distance = std::numeric_limits<float>::infinity();
    }
    return hit;
}

}  // namespace

// The result is a distance from start, not a share of the segment, and end only sets the
// direction: with points 10 apart, a hit 25 away still returns 1 with distance 25. A null argument
// or a model not yet loaded returns 0 without writing distance.
int ModelHitTestGeometry(HMODEL__* model, float scale, const C3Vector& start, const C3Vector& end, int recurse,
                         float* distance) {
    (void)scale;
    CModelBase* data = nullptr;
    CModelShared* shared = nullptr;
    if (model == nullptr || distance == nullptr || !IModelDerefHandle(model, &data, &shared)) {
        return 0;
    }
    C3Vector d = end - start;
    float len = d.Mag();
    if (len < kZeroLength) {
        *distance = std::numeric_limits<float>::infinity();
        return 0;
    }
    // IModelTestRay expects a unit direction; the length check above keeps this division away from
    // zero.
    d *= 1.0f / len;
    return IModelTestRay(data, shared, start, d, distance, recurse);
}
