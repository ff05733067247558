// Model cameras: for a cinematic the game camera flies with camera 0 of an
// animated model placed in the world, instead of following its target.

#include <cmath>

#include "base/Quarn.h"
#include "events/Events.h"
#include "model/IModel.h"
#include "screen/Screen.h"
#include "textures/Textures.h"
#include "worldframe/Camera.h"

using namespace NVeltrax;

// How long SetModelCamera waits for its model before it gives up.
uint32_t CGCamera::s_modelCameraWaitMs = 10000;

namespace {

bool Finite(const C3Vector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

/// Poses the model's cameras under its placement and takes camera 0's
/// place, view and roll. A camera at its own target has no direction and
/// keeps the facing it had; a place the model's data makes no number of
/// leaves the camera where it was (false).
bool CGCamera::PlaceFromModelCamera() {
    ModelAnimateCameras(m_modelCameraModel, m_modelCameraTransform);
    C3Vector from, to;
    if (!DataMgrGetCoord(m_modelCamera, 7, &from) || !DataMgrGetCoord(m_modelCamera, 8, &to) || !Finite(from) ||
        !Finite(to)) {
        return false;
    }
    C3Vector direction = to - from;
    if (direction.Mag() >= kCameraEpsilon) {
        direction.Normalize();
    }
    m_position = from;
    // The model camera's roll tilts the up vector about the world's x axis.
    float roll = DataMgrGetFloat(m_modelCamera, 5);
    if (!std::isfinite(roll)) {
        roll = 0.0f;
    }
    CSimpleCamera::SetFacing(direction, C3Vector(0.0f, std::sin(roll), std::cos(roll)));
    return true;
}

void CGCamera::ClearModelCamera() {
    if (m_modelCameraModel == nullptr) {
        return;
    }
    m_flags &= ~uint32_t(CAMERA_TARGET_LOADED);
    if (m_modelCamera != nullptr) {
        HandleClose(reinterpret_cast<HOBJECT__*>(m_modelCamera));
        m_modelCamera = nullptr;
    }
    HandleClose(reinterpret_cast<HOBJECT__*>(m_modelCameraModel));
    m_modelCameraModel = nullptr;
}

/// The load is waited for, but only for a bounded time: a model whose files
/// never arrive leaves the camera on its target instead of hanging the client.
int CGCamera::SetModelCamera(const char* modelPath, const C3Vector& position, float facing,
                             int (*finished)(uint32_t, void*), void* parameter) {
    ClearModelCamera();
    if (modelPath == nullptr || !std::isfinite(position.x + position.y + position.z + facing)) {
        return 0;
    }
    CStatus status;
    HMODEL__* model = ModelCreate(modelPath, nullptr, &status);
    SysMsgAdd(status, 16);
    if (model == nullptr) {
        return 0;
    }
    m_modelCameraModel = model;
    m_modelCameraTransform = C44Matrix();
    m_modelCameraTransform.Translate(position);
    m_modelCameraTransform.Rotate(facing, C3Vector(0.0f, 0.0f, 1.0f), true);
    const uint32_t start = OsGetAsyncTimeMsPrecise();
    while (!ModelIsLoaded(model, 1)) {
        if (OsGetAsyncTimeMsPrecise() - start >= s_modelCameraWaitMs) {
            ClearModelCamera();
            return 0;
        }
        AsyncFileReadWaitAll();
        if (!ModelIsLoaded(model, 1)) {
            OsSleep(1);
        }
    }
    if (!FinishLoadingModel()) {
        return 0;
    }
    ModelSetSeqFinishedHandler(model, 0, finished, parameter);
    ModelSetSequence(model, 0, 8);
    return 1;
}

void CGCamera::ResetModelCamera() {
    if (m_modelCameraModel != nullptr) {
        ModelSetSequence(m_modelCameraModel, 0, 8);
    }
}

int CGCamera::FinishLoadingModel() {
    m_flags |= CAMERA_TARGET_LOADED;
    m_modelCamera = ModelGetCamera(m_modelCameraModel, 0);
    if (m_modelCamera == nullptr) {
        HandleClose(reinterpret_cast<HOBJECT__*>(m_modelCameraModel));
        m_modelCameraModel = nullptr;
        m_flags &= ~uint32_t(CAMERA_TARGET_LOADED);
        return 0;
    }
    PlaceFromModelCamera();
    return 1;
}

int CGCamera::CalcModelCamera(uint32_t) {
    if (m_modelCameraModel == nullptr) {
        return 0;
    }
    if (!(m_flags & CAMERA_TARGET_LOADED)) {
        if (!ModelIsLoaded(m_modelCameraModel, 1) || !FinishLoadingModel()) {
            return 0;
        }
    }
    if (!ModelAdvanceTime(m_modelCameraModel)) {
        return 0;
    }
    return PlaceFromModelCamera() ? 1 : 0;
}
