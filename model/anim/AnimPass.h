#ifndef MODEL_ANIM_ANIMPASS_H
#define MODEL_ANIM_ANIMPASS_H

// One animation pass: the current time of every sequence of an animation
// instance turned into one matrix per bone, attachment point and texture
// animation, geoset colours, layer alphas and texture ids, and the state of
// the instance's lights, particle emitters, ribbons and event objects. The
// hierarchy is walked depth first on the world matrix stack, whose top the
// caller has loaded with the model's placement.

#include <cstdint>

#include "model/anim/AnimApi.h"
#include "model/anim/Material.h"

struct HGXULIGHT__;
class CParticleEmitter2;
class CRibbonEmitter;

// Where the results of one pass go; the pass writes only through it.
struct CAnimationData {
    NVeltrax::C44Matrix* boneMtx = nullptr;
    uint32_t numBones = 0;
    NVeltrax::C44Matrix* textureMtx = nullptr;
    uint32_t numTexBones = 0;
    const TQFixedArray<NVeltrax::C3Vector>* pivots = nullptr;
    const TQFixedArray<HGXULIGHT__*>* lights = nullptr;
    const TQFixedArray<CParticleEmitter2*>* emitters2 = nullptr;
    const TQFixedArray<CRibbonEmitter*>* ribbons = nullptr;
    NVeltrax::C44Matrix* attachMtx = nullptr;
    uint32_t numAttached = 0;
    CGeosetColor* geosetColors = nullptr;
    uint32_t numGeosetColors = 0;
    const NVeltrax::C3Vector* cameraPos = nullptr;
    const NVeltrax::C3Vector* cameraVector = nullptr;
    uint8_t* layerAlpha = nullptr;
    uint32_t* textureIds = nullptr;
    uint32_t numLayers = 0;
    uint32_t overrideSeqId = 0xFFFFFFFFu;
};

// The per-pass record; track evaluation reads its InterpInfo part.
struct AnimInfo : InterpInfo {
    NVeltrax::C3Vector worldX, worldY, worldZ;
    NVeltrax::C3Vector worldScale;
    NVeltrax::C3Vector worldTrans;
    const TQFixedArray<NVeltrax::C3Vector>* pivots = nullptr;
    const CAnimationData* data = nullptr;
    NVeltrax::C3Vector cameraVector;
    NVeltrax::C3Vector cameraPos;
};

// Ground projection of bones flagged for it: (segment, out height) -> hit.
using ANIMBONEPROJECTCALLBACK = int (*)(const NVeltrax::C3Segment& segment, float& height);

//                      interface
void AnimAnimateModel(HANIM__* anim, const CAnimationData& data);
void IAnimAnimateModel(CAnim* unique, CAnimData* shared, const CAnimationData& data);
struct HCAMERA__;
void AnimAnimateCameras(HANIM__* anim, const TQFixedArray<HCAMERA__*>& cameras);
void AnimSetBoneProjectCallback(ANIMBONEPROJECTCALLBACK callback, float range);
ANIMBONEPROJECTCALLBACK AnimGetBoneProjectCallback(float* range);
void GetWorldTransform(AnimInfo* info);
// The rotation taking the current frame (without the model's scale) to a
// basis whose x axis points from `from` to `to`; false (and no rotation)
// when the two points coincide.
bool LookAtPoint(const AnimInfo& info, const NVeltrax::C3Vector& from, const NVeltrax::C3Vector& to,
                 NVeltrax::C4Quaternion* q);

#endif
