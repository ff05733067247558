#ifndef MODEL_BUILD_MODELMESH_H
#define MODEL_BUILD_MODELMESH_H

// Models that are not read from files: simple meshes from caller arrays,
// spheres, boxes, geosets added to loaded models, and the collision debug
// displays.

#include <cstdint>

#include "model/build/Model.h"

class CCollisionData;

//                      interface
CModel* IModelCreateSimpleEmpty(const char* name);
HMODEL__* ModelCreateSimpleMesh(const char* name, uint32_t vertexCount, const C3Vector* positions,
                                const C3Vector* normals, const C2Vector* texCoords, uint32_t primType,
                                const uint16_t* indices, uint32_t indexCount, HTEXTURE__* texture, uint32_t blend,
                                uint32_t materialFlags, CImVector color, uint32_t replaceableId);
// Fills an empty simple model and its shared data with one mesh geoset.
void FillSimpleMesh(CModelSimple* data, CModelShared* shared, uint32_t vertexCount, const C3Vector* positions,
                    const C3Vector* normals, const C2Vector* texCoords, uint32_t primType, const uint16_t* indices,
                    uint32_t indexCount, HTEXTURE__* texture, uint32_t blend, uint32_t materialFlags, CImVector color,
                    uint32_t replaceableId);
// A textured box (24 vertices, outward normals, 12 triangles).
void FillBoxMesh(CModelSimple* data, CModelShared* shared, const CAaBox& box, HTEXTURE__* texture, uint32_t blend);
int ModelGeosetAdd(HMODEL__* model, uint32_t vertexCount, const C3Vector* positions, const C3Vector* normals,
                   const C2Vector* texCoords, uint32_t primType, const uint16_t* indices, uint32_t indexCount,
                   HTEXTURE__* texture, uint32_t blend, uint32_t materialFlags, CImVector color,
                   uint32_t replaceableId);
HMODEL__* ModelCreateSolidSphere(float radius, HTEXTURE__* texture);
HMODEL__* CreateModelBoundingSphere(const CAaSphere& sphere, HTEXTURE__* texture, uint32_t blend);
int CreateSphereGeometry(const CAaSphere& sphere, TQGrowableArray<C3Vector>& positions,
                         TQGrowableArray<C3Vector>& normals, TQGrowableArray<C2Vector>& texCoords,
                         TQGrowableArray<uint16_t>& indices, TQGrowableArray<MDLBATCH>& batches);
int GenerateSphereVerts(const CAaSphere& sphere, uint32_t n, TQGrowableArray<C3Vector>& positions,
                        TQGrowableArray<C3Vector>& normals);
// The collision debug displays (ModelShowCollision, ModelShowCollisionAaBox).
HMODEL__* CollisionDataCreateModel(HCOLLISIONDATA__* collide);
int CreateCollisionDisplayNormals(const CCollisionData& data, HMODEL__* model);
void BuildDisplayBox(const C3Vector (&edges)[4][2], const C3Vector (&faceNormals)[6], C3Vector (&positions)[24],
                     C3Vector (&normals)[24], const uint16_t** indices);
void CollisionDataRenderAABox(const CAaBox& box, const C44Matrix& matrix);
void CollisionDataAABoxRenderCallback(HMODEL__* model, const C44Matrix& matrix, void* userData);


// Empties shared data built in part, so it can be filled again.
void ResetSharedModelData(CModelShared* shared);
bool ModelIsDefault(HMODEL__* model);

#endif
