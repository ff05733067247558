#ifndef MODEL_SCENE_DEBUGMESHES_H
#define MODEL_SCENE_DEBUGMESHES_H

// Procedural meshes of the debug displays and placeholder models: a box, a
// capped cylinder and a flat quad, each appended to arrays the caller owns
// (which may already hold other meshes: every new index and batch bound is
// offset by the vertices already there), and the box made into a model.
// Every mesh is a triangle list.

#include <cstdint>

#include "model/build/Model.h"

//                      interface
void CreateBoxGeometry(const CAaBox& box, TQGrowableArray<C3Vector>& positions, TQGrowableArray<C3Vector>& normals,
                       TQGrowableArray<C2Vector>& texCoords, TQGrowableArray<uint16_t>& indices, uint32_t* primType);
// Appends 4 × sides + 2 vertices: the centre at b, the cap ring at b, the
// centre at a, the cap ring at a, then the side rings at b and at a.
// Nothing (0) when a and b coincide.
int GenerateCylinderVerts(const C3Vector& a, const C3Vector& b, float radius, uint32_t sides,
                          TQGrowableArray<C3Vector>& positions, TQGrowableArray<C3Vector>& normals);
// A 16-sided cylinder from a to b (66 vertices, 192 indices, one batch); 1,
// or 0 with nothing appended when a and b coincide.
int CreateCylinderGeometry(const C3Vector& a, const C3Vector& b, float radius, TQGrowableArray<C3Vector>& positions,
                           TQGrowableArray<C3Vector>& normals, TQGrowableArray<C2Vector>& texCoords,
                           TQGrowableArray<uint16_t>& indices, TQGrowableArray<MDLBATCH>& batches);
void CreatePlanarQuadGeometry(const C3Vector& centre, float length, float width, TQGrowableArray<C3Vector>& positions,
                              TQGrowableArray<C3Vector>& normals, TQGrowableArray<C2Vector>& texCoords,
                              TQGrowableArray<uint16_t>& indices, TQGrowableArray<MDLBATCH>& batches);
// A loaded simple model showing the box; without a texture it is
// half-transparent cyan. Null when the model cannot be made.
HMODEL__* CreateModelBoundingBox(const CAaBox& box, HTEXTURE__* texture, uint32_t blend);
HMODEL__* ModelCreateBox(const CAaBox& box, HTEXTURE__* texture, uint32_t blend);

#endif
