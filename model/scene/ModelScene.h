#ifndef MODEL_SCENE_MODELSCENE_H
#define MODEL_SCENE_MODELSCENE_H

// The model scene's callback objects: things that are not models (emitters
// a model no longer holds, ribbons, the world's own transparent objects)
// queued into the transparent pass at a position and drawn by a callback.

#include <cstdint>

#include "math/Math.h"

using SCENECALLBACK = void (*)(void* userData, int param);

//                      interface
// Queues a callback object at a world position for this frame. The scene
// sorts every transparent object by its distance from the scene camera in
// one space: a model's points are offsets from the camera (the placement
// given to ModelAnimate has the camera position subtracted), a callback
// object's world position has the scene camera subtracted here.
void ModelAddToScene(const NVeltrax::C3Vector& position, int32_t priorityPlane, SCENECALLBACK callback, void* userData,
                     int param);

void ModelSceneSetSharpness(float bias);
const NVeltrax::C4Vector* ModelSceneFrustumPlanes();
uint32_t ModelSceneOpaqueCount();
uint32_t ModelSceneTransparentCount();
void ModelSceneDestroy();

#endif
