#ifndef MODEL_SCENE_GEOSETRENDER_H
#define MODEL_SCENE_GEOSETRENDER_H

// Drawing the geosets of one model instance: material layers become render
// states, texture stages and transforms and a colour; skinned geosets are
// skinned into the device's stream buffer on the way.

#include <cstdint>
#include <vector>

#include "model/build/Model.h"

class CStatus;

struct CModelRenderData {
    uint32_t numGeosetColors = 0;
    CGeosetColor* geosetColors = nullptr;
    uint32_t numMaterials = 0;
    HMATERIAL__** materials = nullptr;
    uint32_t numTextures = 0;
    CModelTexture* textures = nullptr;
    CModel* model = nullptr;
    CModelShared* shared = nullptr;
    uint32_t flags = 0;
};

//                      interface
void FillInRenderDataStruct(CModel* model, uint32_t flags, CModelRenderData* out);
// Whether every texture slot has its device texture (without waiting).
bool ModelCheckTextures(const CModelRenderData& rd);
// The same for a model's instance data; with `wait`, each slot's pending
// load is waited for first.
bool ModelCheckTextures(CModelBase* data, int wait);
void RenderGeosetWhole(CModelRenderData* rd, CGeosetShared* geo, CStatus* status);
void RenderGeosetCheckVis(CModelRenderData* rd, CGeosetShared* geo, CStatus* status);
void RenderGeosetSingleLayer(CModelRenderData* rd, CGeosetShared* geo, uint32_t layerIndex, int statesChanged,
                             int newGeoset, CStatus* status);
void RenderSortedGeoset(CModelRenderData* rd, CGeosetShared* geo, uint32_t layerIndex, int newGeoset, CStatus* status);
// The render states of one layer (lighting, fog, depth, culling, blend, stages).
void SendLayerStates(const CModelRenderData& rd, const CTexLayer& layer, CStatus* status);
// The geoset of colour record i (shared first, then the instance's own).
CGeosetShared* GeosetOfRecord(CModel* model, uint32_t i);
NVeltrax::C3Vector ModelSceneCameraPos();
// A 2D-projected geoset (flag 0x10, four vertices) handed to the world's
// projection callback under the current world transform.
void Project2d(const CGeosetShared* geo, const CImVector& color);
float ModelSceneSharpness();
// The bone a rigid geoset (one without the skinned flag 0x20) is drawn
// with: that of its first vertex, bone 0 past the model's matrices.
uint32_t GeosetRigidBone(const CGeosetShared& geo, uint32_t numMatrices);
// Where the drawing puts a shared geoset's vertices under a frame's bone
// matrices (the placement included, the view not): a skinned geoset's each
// by its own bones and weights, a rigid one's all by its one bone. False,
// with none, for a geoset without vertices or a frame without matrices.
bool GeosetPlaceVertices(const CGeosetShared& geo, const NVeltrax::C44Matrix* bones, uint32_t numMatrices,
                         std::vector<NVeltrax::C3Vector>* out);

#endif
