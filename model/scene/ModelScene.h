#ifndef MODEL_SCENE_MODELSCENE_H
#define MODEL_SCENE_MODELSCENE_H

// The model scene's callback objects: things that are not models (emitters
// a model no longer holds, ribbons, the world's own transparent objects)
// queued into the transparent pass at a position and drawn by a callback.

#include <cstdint>

#include "math/Math.h"

using SCENECALLBACK = void (*)(void* userData, int param);

//                      interface
// Queues a callback object at a camera-relative position for this frame.
void        ModelAddToScene(const NVeltrax::C3Vector& position, int32_t priorityPlane,
                            SCENECALLBACK callback, void* userData, int param);

#endif
