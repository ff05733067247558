// Collision facets: the triangles of a placed model's collision data that
// can touch a query box, handed out as world-space planes with corners.

#include "model/IModel.h"

#include "model/build/CollisionData.h"
#include "model/build/Model.h"

using namespace NVeltrax;

/// 1 when all three corners lie strictly beyond one face of the box.
int TriangleIsClippedOut(const CAaBox& box, const C3Vector* c) {
    // Touching a face does not count as beyond it: with box.b.x = 0, corners at x = -2, -1 and 0
    // are not rejected here. The test is conservative, since a triangle passing diagonally outside
    // a box edge fails all six checks and is kept.
    if (c[0].x < box.b.x && c[1].x < box.b.x && c[2].x < box.b.x) {
        return 1;
    }
    if (c[0].x > box.t.x && c[1].x > box.t.x && c[2].x > box.t.x) {
        return 1;
    }
    if (c[0].y < box.b.y && c[1].y < box.b.y && c[2].y < box.b.y) {
        return 1;
    }
    if (c[0].y > box.t.y && c[1].y > box.t.y && c[2].y > box.t.y) {
        return 1;
    }
    if (c[0].z < box.b.z && c[1].z < box.b.z && c[2].z < box.b.z) {
        return 1;
    }
    if (c[0].z > box.t.z && c[1].z > box.t.z && c[2].z > box.t.z) {
        return 1;
    }
    return 0;
}

/// Appends the facets of the triangles the box may touch, in their order.
/// Triangles naming a vertex the data does not have are left out.
void CollisionDataAddFacets(HCOLLISIONDATA__* collide, const C44Matrix& placement, float scale, const CAaBox& box,
                            TQGrowableArray<CFacet>* facets) {
    auto* data = static_cast<CCollisionData*>(HandleObject(reinterpret_cast<HOBJECT__*>(collide)));
    QARGCHECK(data != nullptr && facets != nullptr, "CollisionData", __LINE__,
              data == nullptr ? "collide" : "facets", );
    // Dividing by the scale cancels a uniform scale in the placement, so normals keep their
    // length: at scale 2 the matrix is halved. A zero scale gives a zero matrix instead of a
    // division by zero.
    float inv = scale != 0.0f ? 1.0f / scale : 0.0f;
    C33Matrix normalMatrix = C33Matrix(placement) * inv;
    uint32_t triangles = data->TriangleCount();
    uint32_t base = facets->Count();
    // Room for the worst case is made up front, so the array is not resized while the loop holds a
    // reference into it.
    facets->SetCount(base + triangles);
    uint32_t used = 0;
    uint32_t vertexCount = data->m_vertices.Count();
    for (uint32_t i = 0; i < triangles; ++i) {
        uint32_t i0 = data->m_triIndices[3 * i], i1 = data->m_triIndices[3 * i + 1], i2 = data->m_triIndices[3 * i + 2];
        if (i0 >= vertexCount || i1 >= vertexCount || i2 >= vertexCount) {
            continue;
        }
        // A rejected triangle leaves `used` unchanged, so the next candidate overwrites its slot
        // and the kept facets stay contiguous.
        CFacet& f = (*facets)[base + used];
        f.vertices[0] = data->m_vertices[i0] * placement;
        f.vertices[1] = data->m_vertices[i1] * placement;
        f.vertices[2] = data->m_vertices[i2] * placement;
        // The corners are already placed, so the box must be in world space too.
        if (TriangleIsClippedOut(box, f.vertices)) {
            continue;
        }
        f.plane.n = data->m_normals[i] * normalMatrix;
        // Points p on the plane satisfy n·p + d = 0: normal (0, 0, 1) through a corner at z = 5
        // gives d = -5.
        f.plane.d = -C3Vector::Dot(f.plane.n, f.vertices[0]);
        ++used;
    }
    // Drops the unused slots; facets present before the call stay in front.
    facets->SetCount(base + used);
}

// Returns 1 once collision data is found, even if no facet was appended, and 0 with `facets`
// untouched otherwise.
int ModelAddCollisionFacets(HMODEL__* model, const C44Matrix& placement, float scale, const CAaBox& box,
                            TQGrowableArray<CFacet>* facets) {
    CModelShared* shared = nullptr;
    CModelBase* data = nullptr;
    if (model == nullptr || !IModelDerefHandle(model, &data, &shared) || data == nullptr || shared == nullptr ||
        shared->m_collision == nullptr) {
        return 0;
    }
    CollisionDataAddFacets(shared->m_collision, placement, scale, box, facets);
    return 1;
}

// The box is reset before the lookup, so a model without collision data yields a default box. No
// placement is applied to the extents.
void ModelGetCollisionExtents(HMODEL__* model, CAaBox* box) {
    if (box == nullptr) {
        return;
    }
    *box = CAaBox();
    CModelShared* shared = nullptr;
    CModelBase* data = nullptr;
    if (model == nullptr || !IModelDerefHandle(model, &data, &shared) || data == nullptr || shared == nullptr ||
        shared->m_collision == nullptr) {
        return;
    }
    auto* c = static_cast<CCollisionData*>(HandleObject(reinterpret_cast<HOBJECT__*>(shared->m_collision)));
    *box = c->m_aaBox;
}
