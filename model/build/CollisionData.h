#ifndef MODEL_BUILD_COLLISIONDATA_H
#define MODEL_BUILD_COLLISIONDATA_H

// A model's collision mesh ("HCOLLISIONDATA"): vertices, three 16-bit
// indices per triangle and one facet normal per triangle, with the box
// around the vertices. Shared by every instance of a file; never changed
// after creation. Every triangle's indices are checked against the vertices
// when the mesh is made, so the walks below never leave the arrays.

#include <cstdint>

#include "model/build/Model.h"

class CCollisionData : public CHandleObject {
public:
    const char* GetObjectName() override { return "HCOLLISIONDATA"; }

    TQFixedArray<C3Vector> m_vertices;
    TQFixedArray<uint16_t> m_triIndices;
    TQFixedArray<C3Vector> m_normals;
    CAaBox m_aaBox;

    // Triangles that may be walked: normals with three valid indices each.
    uint32_t TriangleCount() const;
};

//                      interface
inline CCollisionData* CollisionFromHandle(HCOLLISIONDATA__* handle) {
    return static_cast<CCollisionData*>(HandleObject(reinterpret_cast<HOBJECT__*>(handle)));
}
void ComputeSurfaceNormals(CCollisionData* data, uint32_t triangleCount);
int CollisionDataVectorIntersect(HCOLLISIONDATA__* collide, const C44Matrix& placement, const C3Vector& start,
                                 const C3Vector& end, float& fraction);
int ModelCollisionVectorIntersect(HMODEL__* model, const C44Matrix& placement, const C3Vector& start,
                                  const C3Vector& end, float& fraction);

#endif
