// Box, cylinder and quad meshes appended to caller arrays, and the box model.
// Each generator grows every array once by what it adds, then fills the new
// elements in place.

#include "model/scene/DebugMeshes.h"

#include <cmath>

#include "model/build/ModelMesh.h"
#include "textures/Textures.h"

using namespace NVeltrax;

namespace {

// Builds triangle lists for a box, a capped cylinder and a flat quad by appending to arrays the
// caller passes in. The position count on entry is the base added to each index, so positions and
// normals must be equally long by then. CreateCylinderGeometry gets its vertices from
// GenerateCylinderVerts and adds indices and a batch, the quad does both itself, and the box adds
// no batch. CreateModelBoundingBox runs the box generator on empty local arrays and hands them to
// ModelCreateSimpleMesh.
constexpr uint32_t kTriangles = 3;
// Lengths at or below this count as zero, which keeps the divisions by a length finite.
constexpr float kEpsilon = 1.19209290e-07f;

// Texture coordinates of the 24 box vertices: per corner its copies for the
// x, y and z faces.
constexpr float s_boxUv[8][3][2] = {
    {{0, 1}, {0, 1}, {0, 0}}, {{0, 1}, {1, 1}, {0, 1}}, {{1, 1}, {1, 1}, {1, 0}}, {{1, 1}, {0, 1}, {1, 1}},
    {{0, 0}, {0, 0}, {0, 0}}, {{0, 0}, {1, 0}, {0, 1}}, {{1, 0}, {1, 0}, {1, 0}}, {{1, 0}, {0, 0}, {1, 1}},
};

// Two triangles per face: minimum x, minimum y, minimum z, maximum y,
// maximum x, maximum z.
constexpr uint16_t s_boxIndices[36] = {
    12, 18, 0,  0,  18, 6,  13, 1, 16, 16, 1, 4,  2,  8,  5,  5,  8,  11,
    7,  19, 10, 10, 19, 22, 3,  9, 15, 15, 9, 21, 17, 23, 14, 14, 23, 20,
};

// Only the first index keeps its 32 bits; the count and the vertex bounds are cut to 16. The
// bounds are inclusive: a cylinder added after another one gets first index 192, minimum 66 and
// maximum 131.
MDLBATCH TriangleBatch(uint32_t firstIndex, uint32_t count, uint32_t minVertex, uint32_t maxVertex) {
    MDLBATCH b;
    b.m_primitiveType = int32_t(kTriangles);
    b.m_firstIndex = firstIndex;
    b.m_indexCount = uint16_t(count);
    b.m_minVertex = uint16_t(minVertex);
    b.m_maxVertex = uint16_t(maxVertex);
    return b;
}

/// A unit vector at right angles to `axis` (itself of unit length): the
/// cross product with (1, 1, 1), or with the x or y axis when the axis lies
/// along that diagonal.
C3Vector Perpendicular(const C3Vector& axis) {
    // A unit axis can be parallel to at most one of these probes, so a later one succeeds where an
    // earlier cross product is near zero.
    const C3Vector probes[3] = {C3Vector(1, 1, 1), C3Vector(1, 0, 0), C3Vector(0, 1, 0)};
    for (const C3Vector& probe : probes) {
        C3Vector p = C3Vector::Cross(axis, probe);
        float len = p.Mag();
        if (len > kEpsilon) {
            return p * (1.0f / len);
        }
    }
    return C3Vector(0, 0, 1);
}

}  // namespace

void CreateBoxGeometry(const CAaBox& box, TQGrowableArray<C3Vector>& positions, TQGrowableArray<C3Vector>& normals,
                       TQGrowableArray<C2Vector>& texCoords, TQGrowableArray<uint16_t>& indices, uint32_t* primType) {
    const uint32_t v = positions.Count();
    const uint32_t i0 = indices.Count();
    positions.SetCount(v + 24);
    normals.SetCount(v + 24);
    texCoords.SetCount(v + 24);
    indices.SetCount(i0 + 36);
    // Bits 0, 1 and 2 of c choose the maximum x, y and z. Corner 5 is therefore maximum x, minimum
    // y, maximum z, and its copies sit at v + 15 to v + 17. Three copies are needed because each
    // adjoining face has its own flat normal.
    for (uint32_t c = 0; c < 8; ++c) {
        C3Vector corner((c & 1) ? box.t.x : box.b.x, (c & 2) ? box.t.y : box.b.y, (c & 4) ? box.t.z : box.b.z);
        for (uint32_t k = 0; k < 3; ++k) {
            uint32_t at = v + 3 * c + k;
            float sign = (c & (1u << k)) ? 1.0f : -1.0f;
            positions[at] = corner;
            normals[at] = C3Vector(k == 0 ? sign : 0.0f, k == 1 ? sign : 0.0f, k == 2 ? sign : 0.0f);
            texCoords[at] = C2Vector(s_boxUv[c][k][0], s_boxUv[c][k][1]);
        }
    }
    // The table counts from this box's first vertex. Its triangles run counter-clockwise seen from
    // outside, so 12, 18, 0 faces minimum x; changing the vertex order means rewriting the table.
    for (uint32_t n = 0; n < 36; ++n) {
        indices[i0 + n] = uint16_t(s_boxIndices[n] + v);
    }
    if (primType != nullptr) {
        *primType = kTriangles;
    }
}

int GenerateCylinderVerts(const C3Vector& a, const C3Vector& b, float radius, uint32_t sides,
                          TQGrowableArray<C3Vector>& positions, TQGrowableArray<C3Vector>& normals) {
    C3Vector axis = b - a;
    float len = axis.Mag();
    // The test is negated so that a length that is not a number is turned away too. Leaving here,
    // before either array grows, is what lets callers treat 0 as nothing appended.
    if (!(len > kEpsilon) || sides == 0) {
        return 0;
    }
    axis = axis * (1.0f / len);
    C3Vector perp = Perpendicular(axis) * radius;
    const uint32_t v = positions.Count();
    positions.SetCount(v + 4 * sides + 2);
    normals.SetCount(v + 4 * sides + 2);
    const C3Vector down = C3Vector() - axis;
    positions[v] = b;
    normals[v] = axis;
    positions[v + sides + 1] = a;
    normals[v + sides + 1] = down;
    // The angle stops one step short of a full turn, so the indices must close the ring. Each ring
    // point is stored twice, with the cap normal and with the radial one, which keeps the rim a
    // hard edge.
    for (uint32_t j = 0; j < sides; ++j) {
        float angle = 6.2831855f * float(j) / float(sides);
        C3Vector offset = C4Quaternion::FromAngleAxis(angle, axis) * perp;
        float olen = offset.Mag();
        // A radius of zero leaves no direction to normalise, so the side normals become zero
        // vectors.
        C3Vector radial = olen > kEpsilon ? offset * (1.0f / olen) : C3Vector();
        positions[v + 1 + j] = b + offset;
        normals[v + 1 + j] = axis;
        positions[v + sides + 2 + j] = a + offset;
        normals[v + sides + 2 + j] = down;
        positions[v + 2 * sides + 2 + j] = b + offset;
        normals[v + 2 * sides + 2 + j] = radial;
        positions[v + 3 * sides + 2 + j] = a + offset;
        normals[v + 3 * sides + 2 + j] = radial;
    }
    return 1;
}

int CreateCylinderGeometry(const C3Vector& a, const C3Vector& b, float radius, TQGrowableArray<C3Vector>& positions,
                           TQGrowableArray<C3Vector>& normals, TQGrowableArray<C2Vector>& texCoords,
                           TQGrowableArray<uint16_t>& indices, TQGrowableArray<MDLBATCH>& batches) {
    const uint32_t v = positions.Count();
    const uint32_t i0 = indices.Count();
    if (!GenerateCylinderVerts(a, b, radius, 16, positions, normals)) {
        return 0;
    }
    texCoords.SetCount(positions.Count());  // the new entries are (0, 0)
    indices.SetCount(i0 + 192);
    // Taken after SetCount because growing may move the storage.
    uint16_t* out = indices.Ptr() + i0;
    auto put = [&](uint32_t x, uint32_t y, uint32_t z) {
        *out++ = uint16_t(x);
        *out++ = uint16_t(y);
        *out++ = uint16_t(z);
    };
    // The remainder closes the ring: at i = 15 the triangle is v + 1, v + 16, v. The other cap
    // lists its ring in the opposite direction, so both wind alike seen from outside.
    for (uint32_t i = 0; i < 16; ++i) {
        put(v + 1 + (i + 1) % 16, v + 1 + i, v);
    }
    for (uint32_t i = 0; i < 16; ++i) {
        put(v + 17, v + 18 + i, v + 18 + (i + 1) % 16);
    }
    for (uint32_t i = 0; i < 16; ++i) {
        uint32_t n = (i + 1) % 16;
        put(v + 50 + n, v + 50 + i, v + 34 + i);
        put(v + 34 + n, v + 50 + n, v + 34 + i);
    }
    *batches.New() = TriangleBatch(i0, 192, v, positions.Count() - 1);
    return 1;
}

void CreatePlanarQuadGeometry(const C3Vector& centre, float length, float width, TQGrowableArray<C3Vector>& positions,
                              TQGrowableArray<C3Vector>& normals, TQGrowableArray<C2Vector>& texCoords,
                              TQGrowableArray<uint16_t>& indices, TQGrowableArray<MDLBATCH>& batches) {
    const uint32_t v = positions.Count();
    const uint32_t i0 = indices.Count();
    texCoords.SetCount(texCoords.Count() + 4);
    // Both triangles run counter-clockwise seen from above, matching the +z normals.
    const uint16_t quad[6] = {0, 2, 1, 1, 2, 3};
    indices.SetCount(i0 + 6);
    for (uint32_t n = 0; n < 6; ++n) {
        indices[i0 + n] = uint16_t(quad[n] + v);
    }
    const float hl = length * 0.5f, hw = width * 0.5f;
    positions.SetCount(v + 4);
    normals.SetCount(v + 4);
    positions[v] = C3Vector(centre.x - hl, centre.y - hw, centre.z);
    positions[v + 1] = C3Vector(centre.x - hl, centre.y + hw, centre.z);
    positions[v + 2] = C3Vector(centre.x + hl, centre.y - hw, centre.z);
    positions[v + 3] = C3Vector(centre.x + hl, centre.y + hw, centre.z);
    for (uint32_t n = 0; n < 4; ++n) {
        normals[v + n] = C3Vector(0, 0, 1);
    }
    *batches.New() = TriangleBatch(i0, 6, v, v + 3);
}

HMODEL__* CreateModelBoundingBox(const CAaBox& box, HTEXTURE__* texture, uint32_t blend) {
    TQGrowableArray<C3Vector> positions, normals;
    TQGrowableArray<C2Vector> uvs;
    TQGrowableArray<uint16_t> indices;
    uint32_t prim = kTriangles;
    CreateBoxGeometry(box, positions, normals, uvs, indices, &prim);
    HTEXTURE__* solid = nullptr;
    if (texture == nullptr) {
        solid = TextureCreateSolid(CImVector(0x7F00FFFFu), nullptr);
        texture = solid;
    }
    HMODEL__* model = ModelCreateSimpleMesh("BoundingBox", positions.Count(), positions.Ptr(), normals.Ptr(), uvs.Ptr(),
                                            prim, indices.Ptr(), indices.Count(), texture, blend,
                                            blend == GxBlend_Alpha ? 0x10u : 0u, CImVector(0xFFFFFFFFu), 0);
    // Closed only after the mesh call has used it; a texture passed in by the caller is never
    // closed here.
    if (solid != nullptr) {
        HandleClose(reinterpret_cast<HOBJECT__*>(solid));
    }
    return model;
}

HMODEL__* ModelCreateBox(const CAaBox& box, HTEXTURE__* texture, uint32_t blend) {
    return CreateModelBoundingBox(box, texture, blend);
}
