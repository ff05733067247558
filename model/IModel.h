#ifndef MODEL_IMODEL_H
#define MODEL_IMODEL_H

// The model system: model instances behind HMODEL__ handles, created from a
// model file path through the model cache, loaded asynchronously or at once,
// and used by the rest of the client only through the Model* functions.
// Code outside model/ includes this header (and MDLTypes.h for parsed model
// data) only.

#include <cstdint>

#include "base/Quarn.h"
#include "math/Math.h"
#include "model/particles/WeaponTrails.h"
#include "model/scene/ModelScene.h"

class CStatus;
class CGxLight;
struct HTEXTURE__;

//                      handle types
struct HMODEL__;           // a model instance (CModel)
struct HMODELSHARED__;     // the data every instance of one file shares (CModelShared)
struct HANIM__;            // an animation instance (CAnim)
struct HANIMDATA__;        // animation data shared by the instances of one file (CAnimData)
struct HMATERIAL__;        // a material (CMaterial)
struct HMATERIALSHARED__;  // the shared half of a material (CMaterialShared)
struct HCAMERA__;          // a model camera
struct HCOLLISIONDATA__;   // collision mesh of a model file (CCollisionData)

//                      creation
// Load flags of CModelCreate::loadFlags.
enum : uint32_t {
    MODEL_LOAD_SEQUENCE_NAMES = 0x2,  // apply the order of sequenceNames
    MODEL_LOAD_BONE_NAMES = 0x4,      // apply the order of boneNames
    MODEL_LOAD_ANIM_BLENDING = 0x8,
    MODEL_LOAD_HIT_TESTS = 0x20,     // build hit-test shapes
    MODEL_LOAD_CAMERA_NAMES = 0x40,  // apply the order of cameraNames
    MODEL_LOAD_NO_FULL_ALPHA = 0x80,
    MODEL_LOAD_NO_ANIMATION = 0x100,
    MODEL_LOAD_NO_LIGHTS = 0x200,
    MODEL_LOAD_LINEAR_TRACKS = 0x400,
    MODEL_LOAD_SOLID_REPLACEABLE = 0x800,
    MODEL_LOAD_MIP_LINEAR = 0x1000,
    MODEL_LOAD_DEFAULT_MODEL = 0x2000,  // a file that fails gives the default box
    MODEL_LOAD_DEV_TEXTURE_ROOT = 0x4000,
    MODEL_LOAD_BLOCKING = 0x8000,  // read and build a binary file at once
    MODEL_LOAD_ANISOTROPIC = 0x10000,
    MODEL_LOAD_LAYER_FLAG4 = 0x100000,
};

// The caller's creation record; every field may be left zero. The name lists
// are copied by the creation (one kept copy per distinct list), so the
// caller may free them on return.
struct CModelCreate {
    uint32_t loadFlags;
    const char* const* sequenceNames;
    uint32_t numSequenceNames;
    const char* const* boneNames;
    uint32_t numBoneNames;
    const char* const* cameraNames;
    uint32_t numCameraNames;
};

//                      interface: creation and the model cache
HMODEL__* ModelCreate(const char* path, const CModelCreate* create, CStatus* status);
HMODEL__* ModelDuplicate(HMODEL__* model, uint32_t options);
// A loaded model of one mesh from the caller's arrays (copied): one geoset
// of the primitive kind (EGxPrim) drawn with the texture (kept by the model),
// the blend mode, the material flags and the colour. The caller owns the
// handle.
HMODEL__* ModelCreateSimpleMesh(const char* name, uint32_t vertexCount, const NVeltrax::C3Vector* positions,
                                const NVeltrax::C3Vector* normals, const NVeltrax::C2Vector* texCoords,
                                uint32_t primType, const uint16_t* indices, uint32_t indexCount, HTEXTURE__* texture,
                                uint32_t blend, uint32_t materialFlags, NVeltrax::CImVector color,
                                uint32_t replaceableId);
// An opaque sphere about the origin drawn with the texture; null for a
// radius of about 0.
HMODEL__* ModelCreateSolidSphere(float radius, HTEXTURE__* texture);
bool ModelIsLoaded(HMODEL__* model, int withLinks);
// The number of model reads still waiting for room in the staging buffer.
int AsyncModelStatusHandler();
void AsyncModelPollHandler();
bool ModelAllLoaded();
// Closes up to four cache entries idle for 30 s and held by nobody else;
// true when any was closed. `size` is not used.
int ModelCacheUpdate(uint32_t now, uint32_t size, CStatus* status);
void ModelCacheFlush();
// Frees the recycled creation and command records (model system shutdown).
void ModelCreateNodesDestroy();
void ModelCommandsDestroy();


//                      interface: animation and drawing (model/anim, model/scene)
int ModelAdvanceTime(HMODEL__* model);
void ModelAnimate(HMODEL__* model, const NVeltrax::C3Vector& position, float facing, const NVeltrax::C3Vector& axis,
                  float scale, const NVeltrax::C3Vector& cameraPos, const NVeltrax::C3Vector& cameraVector,
                  uint32_t overrideSeqId);
void ModelAnimate(HMODEL__* model, const NVeltrax::C44Matrix& placement, float scale,
                  const NVeltrax::C3Vector& cameraPos, const NVeltrax::C3Vector& cameraVector, uint32_t overrideSeqId);
void ModelAnimateCameras(HMODEL__* model, const NVeltrax::C44Matrix& placement);
int ModelGetObjectPosition(HMODEL__* model, uint32_t objectId, NVeltrax::C3Vector* out);
int ModelGetModelSpacePivot(HMODEL__* model, uint32_t objectId, NVeltrax::C3Vector* out);
void ModelProcessEvents(HMODEL__* model, const NVeltrax::C44Matrix& placement);
// The same under translation(position), rotation(angle about axis), scale.
void ModelProcessEvents(HMODEL__* model, const NVeltrax::C3Vector& position, float angle,
                        const NVeltrax::C3Vector& axis, float scale);
// Whether the object id maps to an object (false while loading).
bool ModelAnimHasObjectId(HMODEL__* model, uint32_t objectId);
// Set-sequence flags.
enum : uint32_t {
    SEQ_SET_RESET = 0x01,
    SEQ_SET_KEEP_TIME = 0x02,
    SEQ_SET_NO_BLEND = 0x04,
    SEQ_SET_KEEP_SCALE = 0x08,
};
int ModelSetSequence(HMODEL__* model, uint32_t seqId, uint32_t flags);
int ModelSetSequence(HMODEL__* model, uint32_t seqId, uint32_t objectId, uint32_t flags);
int ModelSetSequenceFidget(HMODEL__* model, uint32_t seqId, uint32_t variation, uint32_t flags);
int ModelSetRandomSequenceFidget(HMODEL__* model, uint32_t seqId, uint32_t flags);
int ModelMatchPrimarySequence(HMODEL__* model, uint32_t objectId, uint32_t flags);
int ModelMatchSequence(HMODEL__* model, uint32_t sameAsObjectId, uint32_t flags);
int ModelMatchSequence(HMODEL__* model, uint32_t objectId, uint32_t sameAsObjectId, uint32_t flags);
int ModelSetRandomSequenceFidget(HMODEL__* model, uint32_t seqId, uint32_t objectId, uint32_t flags);
int ModelSetSequenceFidget(HMODEL__* model, uint32_t seqId, uint32_t variation, uint32_t objectId, uint32_t flags);
int ModelForceCurrentSequenceTime(HMODEL__* model, int32_t time, int links);
int ModelSetObjectTimeScale(HMODEL__* model, uint32_t objectId, float scale, int links);
void ModelRemoveAllAnimCallbacks(HMODEL__* model, int links);
int ModelResetGlobalSequenceTimes(HMODEL__* model, int links);
int ModelUsesBlending(HMODEL__* model);
int ModelMarkFootstepSequence(HMODEL__* model, uint32_t seqId);
int ModelGetSequenceMoveSpeed(HMODEL__* model, uint32_t seqId, float* moveSpeed);
bool ModelIsSequenceNonLooping(HMODEL__* model, uint32_t seqId);
int ModelGetEventObjectPosition(HMODEL__* model, uint32_t objectId, int local, NVeltrax::C3Vector* out);
int ModelApplyObjectFaceDir(HMODEL__* model, uint32_t objectId, const NVeltrax::C3Vector& direction);
int ModelRemoveObjectFaceDir(HMODEL__* model, uint32_t objectId);
int ModelLockObjectSequence(HMODEL__* model, uint32_t objectId, int lock);
void ModelEnableAnimBlending(HMODEL__* model, int enable);
int ModelForceSequenceTime(HMODEL__* model, uint32_t seqId, int32_t time, int links);
void ModelSetTimeScale(HMODEL__* model, float scale, int links);
void ModelPauseTime(HMODEL__* model, int pause, int links);
using MODELSEQFINISHED = int (*)(uint32_t seqId, void* param);
using MODELANIMEVENT = void (*)(const char* name, const NVeltrax::C3Vector& position, void* param, uint32_t msSinceKey);
void ModelSetSeqFinishedHandler(HMODEL__* model, MODELSEQFINISHED handler, void* param);
void ModelSetSeqFinishedHandler(HMODEL__* model, uint32_t seqId, MODELSEQFINISHED handler, void* param);
void ModelSetEventCallback(HMODEL__* model, MODELANIMEVENT callback, void* param, int links);
bool ModelHasSequenceId(HMODEL__* model, uint32_t seqId);
int ModelGetSequenceDuration(HMODEL__* model, uint32_t seqId, uint32_t* duration);
float ModelGetPrimarySequenceCompletion(HMODEL__* model);
// The id of the sequence the whole model plays; 0 while none is known.
int ModelGetPrimarySequenceId(HMODEL__* model, uint32_t* seqId);
int ModelApplyObjectLookAt(HMODEL__* model, uint32_t objectId, const NVeltrax::C3Vector& point);
int ModelRemoveObjectLookAt(HMODEL__* model, uint32_t objectId);
// The placement standing a model on ground of the given normal by its
// ground-track kind (0 upright, 1 pitched with the slope, 2 along the normal).
bool IModelGetStandingBasis(uint32_t kind, const NVeltrax::C3Vector& normal, float facing, NVeltrax::C3Vector* x,
                            NVeltrax::C3Vector* y, NVeltrax::C3Vector* z);
int ModelGetStandingMatrix(HMODEL__* model, const NVeltrax::C3Vector& position, const NVeltrax::C3Vector& normal,
                           float facing, float scale, NVeltrax::C44Matrix* out);
int ModelForceStandingMatrix(HMODEL__* model, const NVeltrax::C3Vector& position, const NVeltrax::C3Vector& normal,
                             float facing, float scale, uint32_t kind, float weight, NVeltrax::C44Matrix* out);
int ModelAddLink(HMODEL__* model, uint32_t attachmentId, HMODEL__* linked, float scale);
int ModelRemoveLink(HMODEL__* model, uint32_t attachmentId, HMODEL__* linked);
// Removes every link at a point (1 when the point exists or the call is
// recorded), or every link of the model.
int ModelClearLink(HMODEL__* model, uint32_t attachmentId);
void ModelClearAllLinks(HMODEL__* model);
// The models linked at a point, oldest first, each with a reference of the
// caller's own; *entriesInOut gives the room and receives the number stored.
int ModelGetLinkPoint(HMODEL__* model, uint32_t attachmentId, HMODEL__** modelList, uint32_t* entriesInOut);
int ModelHasLinkPoint(HMODEL__* model, uint32_t attachmentId);
int ModelGetNumLinkedAtPoint(HMODEL__* model, uint32_t attachmentId, uint32_t* numLinked);
// The light selection of a model's draws: callback(user data, position,
// camera position, light count), given as an untyped function pointer.
void ModelSetLightSelectCallback(HMODEL__* model, void* callback, void* param, int links);
int ModelGetLightSelectCallback(HMODEL__* model, void** callback, void** param);
void ModelEnableLights(HMODEL__* model, int enable);
uint32_t ModelGetNumLights(HMODEL__* model);
CGxLight* ModelGetLight(HMODEL__* model, uint32_t index);
HCAMERA__* ModelGetCamera(HMODEL__* model, uint32_t cameraId);
// A camera of the caller's own (one reference) and the setters of its values
// (7 position, 8 target; 2 far clip, 3 near clip, 4 field of view, 5 roll).
HCAMERA__* CameraCreate();
int DataMgrSetCoord(HCAMERA__* camera, uint32_t fieldId, const NVeltrax::C3Vector& value, uint32_t keepMask);
int DataMgrSetFloat(HCAMERA__* camera, uint32_t fieldId, float value);
// A camera's coordinate field (7 position, 8 target); 0 when it has none.
int DataMgrGetCoord(HCAMERA__* camera, uint32_t fieldId, NVeltrax::C3Vector* out);
// A camera's float field (5 the roll); 0 when it has none.
float DataMgrGetFloat(HCAMERA__* camera, uint32_t fieldId);
// The device's projection and view from a model camera, for a viewport of
// the rectangle's shape; an orthographic projection of a screen rectangle
// and a view moved by `centre`. The float arguments have no effect.
void CameraSetupWorldProjection(HCAMERA__* camera, const NVeltrax::CRect& rect, float unused);
void CameraSetupScreenProjection(const NVeltrax::CRect& rect, const NVeltrax::C2Vector& centre, float unused);
void ModelSetVertexColor(HMODEL__* model, uint8_t red, uint8_t green, uint8_t blue, int links);
void ModelSetVertexAlpha(HMODEL__* model, float alpha, int32_t blend, int links);
// The first geoset's vertex alpha, 0 to 255 (255 while loading).
uint32_t ModelGetVertexAlpha(HMODEL__* model);
// The first geoset's vertex colour, 0xFFRRGGBB (white while loading).
uint32_t ModelGetVertexColor(HMODEL__* model);
// 1 when the loaded model has a geoset with the id (selection group).
int ModelHasGeoset(HMODEL__* model, uint32_t geosetId);
void ModelSetBlendMode(HMODEL__* model, int32_t blend, int links);
void ModelRestoreBlendMode(HMODEL__* model, int links);
int ModelReplaceTexture(HMODEL__* model, uint32_t replaceableId, HTEXTURE__* texture, int links);
void ModelHideGeosets(HMODEL__* model, uint32_t geosetId, int hide);
void ModelHideGeosetsRange(HMODEL__* model, uint32_t first, uint32_t last, int hide);
void ModelSetEmissiveColor(HMODEL__* model, NVeltrax::CImVector color, int links);
// The emissive colour of the model's first material (0 without one).
NVeltrax::CImVector ModelGetEmissiveColor(HMODEL__* model);
// Feature bits: 0x1 lighting, 0x10 culling, 0x20 fog, 0x40 depth test, 0x80 depth write.
void ModelSetMaterialDisables(HMODEL__* model, uint32_t off, uint32_t on, int links);
void ModelEnableFullAlpha(HMODEL__* model, int enable);
// Geosets drawn by a callback (with the model and the matrix that places
// them); ids stay valid until removed and are never reused. A model still
// loading takes none (the id is left as it was) and is not moved or removed.
using MODELCUSTGEOSETCALLBACK = void (*)(HMODEL__* model, const NVeltrax::C44Matrix& matrix, void* userData);
int ModelCustGeosetAdd(HMODEL__* model, const NVeltrax::C3Vector& position, MODELCUSTGEOSETCALLBACK callback,
                       void* userData, int32_t* id);
int ModelCustGeosetRemove(HMODEL__* model, int32_t id);
// Debug displays drawn with the model: its collision mesh, and the box
// around that mesh. ModelShowModel hides or shows a model and, with
// `recurse`, the models linked at its enabled attachment points.
void ModelShowCollision(HMODEL__* model, int show);
void ModelShowCollisionAaBox(HMODEL__* model, int show);
void ModelShowModel(HMODEL__* model, int show, int recurse);
int ModelCustGeosetMove(HMODEL__* model, int32_t id, const NVeltrax::C3Vector& position);
// Merges the visible geosets of each material into one geoset and hides the
// merged ones; the caller shows the wanted geosets again before the next
// call. 0 for a simple model.
int ModelOptimizeVisibleGeosets(HMODEL__* model);
// The world's projection of 2D-projected geosets (quads) onto the ground:
// callback(world box, colour, texture matrix); null draws them as triangles.
using MODELPROJECT2DCALLBACK = void (*)(const NVeltrax::CAaBox& bounds, NVeltrax::CImVector color,
                                        const NVeltrax::C44Matrix& texMatrix);
void ModelSetProject2dCallback(MODELPROJECT2DCALLBACK callback);
// Debug displays: the current bounding sphere or box as a half-transparent
// cyan model that moves with the model, and the hit-test shapes of a complex
// model as a half-transparent red geoset. The sphere and the hiding of the
// bounds are recorded while the model loads; the others then do nothing.
void ModelShowBoundingSphere(HMODEL__* model);
void ModelShowBoundingBox(HMODEL__* model);
void ModelHideBounds(HMODEL__* model);
int ModelIsShowingBoundingSphere(HMODEL__* model);
void ModelShowHitTestGeometry(HMODEL__* model);
void ModelHideHitTestGeometry(HMODEL__* model);
int ModelIsShowingHitTestGeometry(HMODEL__* model);
// A loaded simple model of a box (half-transparent cyan without a texture).
HMODEL__* ModelCreateBox(const NVeltrax::CAaBox& box, HTEXTURE__* texture, uint32_t blend);
int ModelGetExtents(HMODEL__* model, NVeltrax::CAaBox* box);
// The segment against the model's collision triangles under the placement:
// true with the nearest hit's fraction of the segment (at most 1).
int ModelCollisionVectorIntersect(HMODEL__* model, const NVeltrax::C44Matrix& placement,
                                  const NVeltrax::C3Vector& start, const NVeltrax::C3Vector& end, float& fraction);
// Bounds and hit tests (segments in the space of the last placement).
int ModelGetBounds(HMODEL__* model, NVeltrax::CAaSphere* sphere);
int ModelGetSeqExtents(HMODEL__* model, uint32_t sequence, NVeltrax::CAaBox* box);
int ModelTestSphere(HMODEL__* model, const NVeltrax::C44Matrix& matrix, float scale, int recurse);
// The same with the placement built from position, angle about axis and scale.
int ModelTestSphere(HMODEL__* model, const NVeltrax::C3Vector& position, float angle, const NVeltrax::C3Vector& axis,
                    float scale, int recurse);
int ModelHitTestSphere(HMODEL__* model, float scale, const NVeltrax::C3Vector& start, const NVeltrax::C3Vector& end,
                       int recurse, float* distance);
int ModelHasHitTestVolumes(HMODEL__* model);
// World-space facets of the collision triangles a query box may touch.
int ModelAddCollisionFacets(HMODEL__* model, const NVeltrax::C44Matrix& placement, float scale,
                            const NVeltrax::CAaBox& box, TQGrowableArray<NVeltrax::CFacet>* facets);
void ModelGetCollisionExtents(HMODEL__* model, NVeltrax::CAaBox* box);
int ModelHitTestVolumes(HMODEL__* model, float scale, const NVeltrax::C3Vector& start, const NVeltrax::C3Vector& end,
                        int recurse, float* distance);
// The segment's ray against the drawn triangles of the model (as animated
// this frame); 1 with the distance from start on a hit.
int ModelHitTestGeometry(HMODEL__* model, float scale, const NVeltrax::C3Vector& start, const NVeltrax::C3Vector& end,
                         int recurse, float* distance);
// The scene: place the camera, add animated models, render the passes.
void ModelScenePlaceCamera(const NVeltrax::C3Vector& position, const NVeltrax::C3Vector& facing);
void ModelSceneCalcFrustumPlanes();
int ModelAddToScene(HMODEL__* model, uint32_t flags);
void ModelRenderScene(CStatus* status);
void ModelRenderSceneOpaque(CStatus* status);
void ModelRenderSceneTransparent(CStatus* status);
// Draws the model now; 0 (nothing drawn) when it is not loaded or has no
// bone matrices this frame.
int ModelRender(HMODEL__* model, CStatus* status, uint32_t flags);
// Drawn after the transparent pass: nothing here.
void RenderCollisionInfo();
// No render or animation log is kept: the toggles answer 0 (logging off).
int ModelRenderSceneLogToggle(const char* fileName);
int ModelAnimateLogToggle(const char* fileName);
void ModelRenderSceneLogStop();
// Blocks until the model (and, with `attached`, every model linked to it)
// has loaded and its textures have arrived.
void ModelWaitForLoad(HMODEL__* model, int attached);
// What the world installs at its start: the ground projection of bones
// (range in yards) and of particles (half length of the vertical segment),
// both (vertical segment, out height) -> hit; the particle density (0..1);
// the texture sharpness bias of the model scene.
using MODELGROUNDPROJECTCALLBACK = int (*)(const NVeltrax::C3Segment& segment, float& height);
void AnimSetBoneProjectCallback(MODELGROUNDPROJECTCALLBACK callback, float range);
MODELGROUNDPROJECTCALLBACK AnimGetBoneProjectCallback(float* range);
void ModelSetParticleProjectCallback(MODELGROUNDPROJECTCALLBACK callback, float distance);
MODELGROUNDPROJECTCALLBACK ModelGetParticleProjectCallback(float* distance);
void ModelSetParticleDensity(float density);
// The particle and ribbon emitters their models no longer step: stepped
// (aging out those whose model let go) and queued into the scene once a frame.
void ModelUpdateLooseEmitters(float elapsed, const NVeltrax::C3Vector& cameraPos,
                              const NVeltrax::C3Vector& cameraTarget);
void ModelRenderLooseEmitters();
float ModelGetParticleDensity();
void ModelSceneSetSharpness(float bias);
float ModelSceneSharpness();
// The model system's start-up and shutdown.
void ModelInitialize();
void ModelDestroy();

#endif
