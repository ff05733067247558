// Collision meshes from binary images, parsed records and boxes, and the
// segment test against them.

#include "model/build/CollisionData.h"

#include <cfloat>
#include <cmath>

#include "model/build/ModelBuild.h"

namespace {

// Builds collision meshes from a binary image, a parsed record or a plain box, and tests line
// segments against them. Each creation path fills the arrays and the box first and turns the
// object into a handle last. The segment test reads vertices through the indices without checking
// them again, so it depends on the checks made at creation and on TriangleCount as its limit.
// ModelCollisionVectorIntersect only finds the mesh of a loaded model and leaves the geometry to
// CollisionDataVectorIntersect.
constexpr float kZeroLength = 1.0f / 4194304.0f;  // 2^-22

HCOLLISIONDATA__* Publish(CCollisionData* data) {
    return reinterpret_cast<HCOLLISIONDATA__*>(HandleCreate(data, "HCOLLISIONDATA"));
}

void ComputeBox(CCollisionData* data) {
    // Bounding is called with at least one vertex; a mesh without vertices gets a default box.
    data->m_aaBox =
        data->m_vertices.Count() != 0 ? CAaBox::Bounding(data->m_vertices.Ptr(), data->m_vertices.Count()) : CAaBox();
}

// The collision data of a record's arrays; indices that name no vertex keep
// the triangles and normals out, so every walk stays inside.
HCOLLISIONDATA__* FromRecord(const MDLDATA& source) {
    auto* data = new ("HCOLLISIONDATA", 0) CCollisionData;
    uint32_t n = source.m_collisionVertices.Count();
    data->m_vertices.SetCount(n);
    for (uint32_t i = 0; i < n; ++i) {
        data->m_vertices[i] = source.m_collisionVertices[i];
    }
    uint32_t m = source.m_collisionTriIndices.Count();
    // One bad index clears this for the whole mesh. The vertices and box are still kept, but
    // without indices and normals TriangleCount is 0 and no segment can hit.
    bool valid = true;
    for (uint32_t i = 0; i < m; ++i) {
        valid &= source.m_collisionTriIndices[i] < n;
    }
    if (valid) {
        data->m_triIndices.SetCount(m);
        for (uint32_t i = 0; i < m; ++i) {
            data->m_triIndices[i] = source.m_collisionTriIndices[i];
        }
        data->m_normals.SetCount(source.m_collisionNormals.Count());
        for (uint32_t i = 0; i < source.m_collisionNormals.Count(); ++i) {
            data->m_normals[i] = source.m_collisionNormals[i];
        }
    }
    ComputeBox(data);
    return Publish(data);
}

}  // namespace

// The smaller count limits the walk: 36 indices with 12 normals give 12, while 35 indices give 11
// because the division drops the incomplete triangle.
uint32_t CCollisionData::TriangleCount() const {
    uint32_t count = m_normals.Count();
    return m_triIndices.Count() / 3 < count ? m_triIndices.Count() / 3 : count;
}

// Null has two meanings, told apart by damaged: false when the image has no such chunk, true when
// the chunk was refused, which also adds a fatal status.
HCOLLISIONDATA__* CollisionDataCreate(const uint8_t* image, uint32_t size, CStatus* status, bool* damaged) {
    *damaged = false;
    MDLBINCHUNK chunk;
    if (!MDLBinFindChunk(image, size, QFourCCLE("CLID"), &chunk)) {
        return nullptr;
    }
    MDLDATA record;
    bool ok = MDLBinReadRecord(image, size, {QFourCCLE("CLID")}, &record, status);
    // A binary chunk must hold one whole mesh of 16-bit indices.
    uint32_t n = record.m_collisionVertices.Count();
    // With at most 65535 vertices a 16-bit index can reach each of them. A bad index here refuses
    // the chunk, where FromRecord alone would keep the vertices.
    ok = ok && n <= 0xFFFF;
    for (uint32_t i = 0; ok && i < record.m_collisionTriIndices.Count(); ++i) {
        ok = record.m_collisionTriIndices[i] < n;
    }
    if (!ok) {
        status->Add(STATUS_FATAL, "Damaged collision section.\n");
        *damaged = true;
        return nullptr;
    }
    return FromRecord(record);
}

HCOLLISIONDATA__* CollisionDataCreate(const MDLDATA& source) {
    return source.m_collisionVertices.Count() != 0 ? FromRecord(source) : nullptr;
}

HCOLLISIONDATA__* CollisionDataCreate(const CAaBox& box) {
    static const uint16_t s_indices[36] = {4, 6, 0, 0, 6, 2, 4, 0, 5, 5, 0, 1, 0, 2, 1, 1, 2, 3,
                                           2, 6, 3, 3, 6, 7, 1, 3, 5, 5, 3, 7, 5, 7, 4, 4, 7, 6};
    auto* data = new ("HCOLLISIONDATA", 0) CCollisionData;
    data->m_vertices.SetCount(8);
    for (uint32_t i = 0; i < 8; ++i) {
        // The bits of i choose the corner: bit 0 for x, bit 1 for y, bit 2 for z, set meaning the
        // top value. Corner 5 (binary 101) is (t.x, b.y, t.z); s_indices relies on this numbering.
        data->m_vertices[i] =
            C3Vector((i & 1) ? box.t.x : box.b.x, (i & 2) ? box.t.y : box.b.y, (i & 4) ? box.t.z : box.b.z);
    }
    data->m_triIndices.SetCount(36);
    for (uint32_t i = 0; i < 36; ++i) {
        data->m_triIndices[i] = s_indices[i];
    }
    // Must follow the vertices and indices, since the normals are computed from them.
    ComputeSurfaceNormals(data, 12);
    data->m_aaBox = box;
    return Publish(data);
}

// Each index must already name a vertex; only the length of the index list is checked here. The
// winding sets the side a normal faces: the box's first triangle 4, 6, 0 gives a normal along -x,
// out of its low x face.
void ComputeSurfaceNormals(CCollisionData* data, uint32_t triangleCount) {
    data->m_normals.SetCount(triangleCount);
    for (uint32_t t = 0; t < triangleCount && 3 * t + 2 < data->m_triIndices.Count(); ++t) {
        const C3Vector& a = data->m_vertices[data->m_triIndices[3 * t]];
        const C3Vector& b = data->m_vertices[data->m_triIndices[3 * t + 1]];
        const C3Vector& c = data->m_vertices[data->m_triIndices[3 * t + 2]];
        C3Vector n = C3Vector::Cross(b - a, c - a);
        float len = n.Mag();
        // A triangle with almost no area keeps its tiny cross product, which avoids a division by
        // zero.
        if (std::fabs(len) >= kZeroLength) {
            n *= 1.0f / len;
        }
        data->m_normals[t] = n;
    }
}

int CollisionDataVectorIntersect(HCOLLISIONDATA__* collide, const C44Matrix& placement, const C3Vector& start,
                                 const C3Vector& end, float& fraction) {
    fraction = FLT_MAX;
    CCollisionData* data = CollisionFromHandle(collide);
    if (data == nullptr) {
        QErrSetLastError(87);
        return 0;
    }
    C3Vector d = end - start;
    float len = d.Mag();
    // A segment this short has no usable direction; fraction stays FLT_MAX.
    if (len < kZeroLength) {
        return 0;
    }
    d *= 1.0f / len;
    uint32_t triangles = data->TriangleCount();
    for (uint32_t t = 0; t < triangles; ++t) {
        // The corners are moved by placement, so start and end must be given in the space it maps
        // to.
        C3Vector a = data->m_vertices[data->m_triIndices[3 * t]] * placement;
        C3Vector b = data->m_vertices[data->m_triIndices[3 * t + 1]] * placement;
        C3Vector c = data->m_vertices[data->m_triIndices[3 * t + 2]] * placement;
        float dist = 0.0f;
        if (GxuTestRayAndTriangle(start, d, a, b, c, dist) && dist >= 0.0f && dist < fraction) {
            fraction = dist;
        }
    }
    if (fraction >= FLT_MAX) {
        return 0;
    }
    // Turns a distance along the unit direction into a share of the segment: with length 20, a hit
    // at 5 gives 0.25. A hit at 30 gives 1.5, which returns 0 but leaves 1.5 in fraction, so
    // callers must go by the result.
    fraction *= 1.0f / len;
    return fraction <= 1.0f ? 1 : 0;
}

int ModelCollisionVectorIntersect(HMODEL__* model, const C44Matrix& placement, const C3Vector& start,
                                  const C3Vector& end, float& fraction) {
    // Set before the handle is looked up, so a model that is not loaded or has no mesh also leaves
    // FLT_MAX.
    fraction = FLT_MAX;
    CModelShared* shared = nullptr;
    if (!IModelDerefHandle(model, &shared) || shared->m_collision == nullptr) {
        return 0;
    }
    return CollisionDataVectorIntersect(shared->m_collision, placement, start, end, fraction);
}
