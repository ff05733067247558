#ifndef MODEL_SCENE_SKINNING_H
#define MODEL_SCENE_SKINNING_H

// Skinning: the vertices of a skinned geoset (each following up to four
// bones) blended by this frame's bone matrices into a device vertex layout.
// The blend matrix is the sum of the bone matrices times weight / 255 over
// the weights up to the first zero one (the first is always used); a vertex
// with the same weight and bone bytes as the one before reuses its matrix.

#include <cstdint>

#include "model/build/Model.h"

struct CGxVertexPN {
    NVeltrax::C3Vector p, n;
};
struct CGxVertexPNT0 {
    NVeltrax::C3Vector p, n;
    NVeltrax::C2Vector t0;
};
struct CGxVertexPNT0T1 {
    NVeltrax::C3Vector p, n;
    NVeltrax::C2Vector t0, t1;
};
static_assert(sizeof(CGxVertexPN) == 24 && sizeof(CGxVertexPNT0) == 32 && sizeof(CGxVertexPNT0T1) == 40);

using SKINFUNC = void (*)(uint32_t count, const ModelVertex* vertices, const NVeltrax::C44Matrix* bones,
                          CGxVertexPNT0* out);

//                      interface
void SkinVerticesPN(uint32_t count, const ModelVertex* v, const NVeltrax::C44Matrix* bones, CGxVertexPN* out);
void SkinVerticesPNT0_cpp(uint32_t count, const ModelVertex* v, const NVeltrax::C44Matrix* bones, CGxVertexPNT0* out);
void SkinVerticesPNT0T1(uint32_t count, const ModelVertex* v, const NVeltrax::C44Matrix* bones, CGxVertexPNT0T1* out);
// The routine of the one-coordinate layout, chosen by ModelRenderInitialize.
extern SKINFUNC s_skinVerticesPNT0;
void ModelRenderInitialize();
void ModelRenderDestroy();
// The bone indices a skinned geoset may address are checked against the
// bone count once per draw; an out-of-range index draws the vertex with
// bone 0.
uint32_t SkinBoneLimit();
void SkinSetBoneLimit(uint32_t count);

#endif
