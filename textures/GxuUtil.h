#ifndef TEXTURES_GXUUTIL_H
#define TEXTURES_GXUUTIL_H

// Graphics utilities over the device layer: ray tests against a triangle and
// a skinned indexed mesh, perspective and look-at matrices, frustum corners
// and planes with a sphere test, and the light manager behind the GxuLight
// function table. The light manager files the scene's lights in a grid of
// square buckets on the ground plane (point lights, strongest first per
// bucket) and a list of directional lights, and for each drawn object loads
// the device's four light slots from them. Main thread only.

#include <cstdint>

#include "base/Quarn.h"
#include "gx/Gx.h"
#include "math/Math.h"

// A light of the manager; the handle is the light record's address.
struct HGXULIGHT__;
using HGXULIGHT = HGXULIGHT__*;

constexpr uint32_t GXU_LIGHT_SLOTS = 4;  // device light slots 0 to 3

//                      interface: ray tests
int GxuTestRayAndTriangle(const C3Vector& origin, const C3Vector& direction, const C3Vector& a, const C3Vector& b,
                          const C3Vector& c, float& distance);
int GxuTestRayAndMesh(const C3Vector& origin, const C3Vector& direction, const uint8_t* boneIndices,
                      uint32_t boneIndexStride, const uint8_t* boneWeights, uint32_t boneWeightStride,
                      const C44Matrix* bones, uint32_t boneCount, uint32_t posCount, const C3Vector* pos,
                      uint32_t posStride, EGxPrim primType, uint32_t indexCount, const uint16_t* indices,
                      float& distance, uint32_t& triangle);

//                      interface: projection, view and frustum
// Each returns 0 (matrix untouched, last error 87) when its checks fail.
int GxuXformCreateProjection(float fovyInRadians, float aspect, float minZ, float maxZ, C44Matrix& matrix);
int GxuXformCreateLookAtSgCompat(const C3Vector& eye, const C3Vector& target, const C3Vector& up, C44Matrix& matrix);
void GxuXformCalcFrustumCorners(const C44Matrix& view, const C44Matrix& projection, C3Vector corners[8]);
void GxuXformCalcFrustumPlanes(const C44Matrix& viewProjection, C4Vector planes[6]);
int GxuTestSphereAndFrustumPlanes(const C3Vector& center, float radius, const C4Vector planes[6]);

//                      interface: light manager function table
using GXULIGHTINITIALIZE = void (*)();
using GXULIGHTSHUTDOWN = void (*)();
using GXULIGHTCREATE = HGXULIGHT (*)();
using GXULIGHTDESTROY = void (*)(HGXULIGHT light);
using GXULIGHTLOCK = CGxLight* (*)(HGXULIGHT light);
using GXULIGHTUNLOCK = CGxLight* (*)(HGXULIGHT light);
using GXULIGHTSELECT = void (*)(C3Vector position, const C3Vector& origin, uint32_t maximum);
using GXULIGHTENABLE = int (*)(HGXULIGHT light);
using GXULIGHTENABLESET = void (*)(HGXULIGHT light, int enable);
using GXULIGHTSETMAXLIGHTS = void (*)(uint32_t count);
using GXULIGHTBUCKETSIZE = float (*)();
using GXULIGHTBUCKETSIZESET = void (*)(float size);
using GXULIGHTRESETCACHE = void (*)();

extern GXULIGHTINITIALIZE GxuLightInitialize;
extern GXULIGHTSHUTDOWN GxuLightShutdown;
extern GXULIGHTCREATE GxuLightCreate;
extern GXULIGHTDESTROY GxuLightDestroy;
extern GXULIGHTLOCK GxuLightLock;
extern GXULIGHTUNLOCK GxuLightUnlock;
extern GXULIGHTSELECT GxuLightSelect;
extern GXULIGHTENABLE GxuLightEnable;
extern GXULIGHTENABLESET GxuLightEnableSet;
extern GXULIGHTSETMAXLIGHTS GxuLightSetMaxLights;
extern GXULIGHTBUCKETSIZE GxuLightBucketSize;
extern GXULIGHTBUCKETSIZESET GxuLightBucketSizeSet;
extern GXULIGHTRESETCACHE GxuLightResetCache;

void GxuLightFuncsSet(GXULIGHTINITIALIZE initialize, GXULIGHTSHUTDOWN shutdown, GXULIGHTCREATE create,
                      GXULIGHTDESTROY destroy, GXULIGHTLOCK lock, GXULIGHTUNLOCK unlock, GXULIGHTSELECT select,
                      GXULIGHTENABLE enable, GXULIGHTENABLESET enableSet, GXULIGHTSETMAXLIGHTS setMaxLights,
                      GXULIGHTBUCKETSIZE bucketSize, GXULIGHTBUCKETSIZESET bucketSizeSet,
                      GXULIGHTRESETCACHE resetCache);
void GxuLightSelectCallback(void* userArg, C3Vector position, const C3Vector& origin, uint32_t maximum);

// The library's own implementations behind the table.
void IGxuLightInitialize();
void IGxuLightShutdown();
HGXULIGHT IGxuLightCreate();
void IGxuLightDestroy(HGXULIGHT light);
CGxLight* IGxuLightLock(HGXULIGHT light);
CGxLight* IGxuLightUnlock(HGXULIGHT light);
void IGxuLightSelect(C3Vector position, const C3Vector& origin, uint32_t maximum);
int IGxuLightEnable(HGXULIGHT light);
void IGxuLightEnableSet(HGXULIGHT light, int enable);
void IGxuLightSetMaxLights(uint32_t count);
float IGxuLightBucketSize();
void IGxuLightBucketSizeSet(float size);
void IGxuLightResetCache();

// The bucket index of a world coordinate (round half to even of v / size - 0.5).
int32_t GxuLightBucketIndex(float v);
// Points lights filed in the bucket of (x, y), strongest first (tests, debugging):
// fills up to `maxCount` handles and returns how many the bucket holds.
uint32_t GxuLightBucketLights(float x, float y, HGXULIGHT* lights, uint32_t maxCount);

#endif
