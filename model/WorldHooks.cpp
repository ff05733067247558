// The model library's settings the world hands it (see the chief header):
// the particle density, and the ground projection of bones and particles.

#include "model/IModel.h"
#include "model/anim/AnimPass.h"
#include "model/particles/ParticleSystem2.h"

void ModelSetParticleScaler(float scale) {
    ParticleSystemManager::SetScaler(scale);
}

float ModelGetParticleScaler() {
    return ParticleSystemManager::GetScaler();
}

namespace {

MODELGROUNDPROJECTCALLBACK s_boneProject = nullptr;
float s_boneProjectRange = 0.0f;

}  // namespace

void ModelSetBoneProjectCallback(MODELGROUNDPROJECTCALLBACK callback, float range) {
    s_boneProject = callback;
    s_boneProjectRange = range;
    AnimSetBoneProjectCallback(callback, range);
}

MODELGROUNDPROJECTCALLBACK ModelGetBoneProjectCallback(float* range) {
    if (range) *range = s_boneProjectRange;
    return s_boneProject;
}

MODELGROUNDPROJECTCALLBACK ModelGetParticleProjectCallback(float* distance) {
    if (distance) *distance = ParticleSystemManager::sm_projectDistance;
    return ParticleSystemManager::sm_projectCallback;
}

void ModelSetParticleProjectCallback(MODELGROUNDPROJECTCALLBACK callback, float distance) {
    ParticleSystemManager::sm_projectCallback = callback;
    ParticleSystemManager::sm_projectDistance = distance;
}
