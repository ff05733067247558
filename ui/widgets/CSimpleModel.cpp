// The model frame: the model and camera handles, loading, the per-frame
// animation step, the drawing callback inside the interface's drawing, and its
// XML reader; the script methods are in ModelMethods.cpp.

#include "ui/widgets/CSimpleModel.h"

#include <cmath>

#include <lua.hpp>

#include "base/Quarn.h"
#include "model/IModel.h"
#include "screen/Screen.h"
#include "textures/Textures.h"
#include "ui/Coordinate.h"
#include "ui/FrameScript.h"
#include "ui/XMLTree.h"
#include "ui/widgets/CSimpleHyperlinkedFrame.h"

using NVeltrax::C3Vector;
using NVeltrax::CImVector;

// Keeps one duplicated model handle and at most one camera handle for a frame, and draws the model
// from a callback queued with the ARTWORK layer. Loading may end long after SetModel returns, so
// several paths check for it and call FinishLoadingModel, which fetches a waiting camera, reads
// the extents and resizes the frame. RenderModel sets the projection, viewport and lights, calls
// UpdateModel to run the script or advance the time and pose the model, then renders it with
// optional fog. The flags in m_modelFlags tie these steps together, and the device state changed
// for the drawing is put back before the callback returns.
FRAMESCRIPTMETHODTABLE CSimpleModel::s_scriptMethods;

namespace {

HOBJECT__* AsObject(void* handle) { return reinterpret_cast<HOBJECT__*>(handle); }

// The light starts disabled, which makes RenderModel use the model's own lights until SetLight
// supplies an enabled one. The white colours and full intensities matter only once it is enabled.
CGxLight DefaultLight() {
    CGxLight light;
    light.m_isEnabled = 0;
    light.m_positional = 1;
    light.m_position = C3Vector(0.0f, 0.0f, 1.0f);
    light.m_ambColor = CImVector(0xFFFFFFFFu);
    light.m_dirColor = CImVector(0xFFFFFFFFu);
    light.m_ambIntensity = 1.0f;
    light.m_dirIntensity = 1.0f;
    return light;
}

}  // namespace

CSimpleFrame* Create_SimpleModel(CSimpleFrame* parent) { return new CSimpleModel(parent); }

CSimpleModel::CSimpleModel(CSimpleFrame* parent) : CSimpleFrame(parent), m_light(DefaultLight()) {}

CSimpleModel::~CSimpleModel() {
    // Dropping the model first takes the sequence handler off it, so a finishing sequence can no
    // longer call back into a frame whose script handlers are being released.
    SetModel(static_cast<HMODEL__*>(nullptr));
    CloseCamera();
    int32_t* slots[] = {&m_onUpdateModel, &m_onAnimFinished};
    WidgetReleaseHandlers(slots, 2);
}

int CSimpleModel::LookupScriptMethod(lua_State* L, const char* name) {
    // The model frame's own table is searched first, so a method here hides one of the same name
    // in CSimpleFrame.
    if (FrameScript_Object::LookupScriptMethod(L, name, s_scriptMethods)) {
        return 1;
    }
    return CSimpleFrame::LookupScriptMethod(L, name);
}

void CSimpleModel::CloseCamera() {
    // While an index is pending, m_camera is null and there is no handle to close. Callers that
    // change the pending flag therefore call this before they do so.
    if (!(m_modelFlags & MODELFRAME_CAMERA_PENDING) && m_camera != nullptr) {
        HandleClose(AsObject(m_camera));
    }
    m_camera = nullptr;
}

void CSimpleModel::SetModel(HMODEL__* model) {
    if (m_model != nullptr) {
        // The handler was registered with this frame as its parameter. It has to come off before
        // the handle is closed, as the model may live on through other handles.
        ModelSetSeqFinishedHandler(m_model, nullptr, nullptr);
        HandleClose(AsObject(m_model));
        m_model = nullptr;
    }
    // A frame drawn before has no model in its batch yet: it is rebuilt.
    NotifyDrawLayerChanged(DRAWLAYER_ARTWORK);
    if (model == nullptr) {
        return;
    }
    // The frame holds a handle of its own, so the caller keeps its handle and still has to close
    // it.
    m_model = reinterpret_cast<HMODEL__*>(HandleDuplicate(AsObject(model)));
    // The frame's alpha is turned from 0..255 into 0..1, so 51 becomes 0.2. A new model knows
    // nothing of an alpha set earlier, so it is passed on here as well as in SetAlpha.
    ModelSetVertexAlpha(m_model, float(GetAlpha()) / 255.0f, 2, 1);
    ModelSetSeqFinishedHandler(m_model, SequenceFinished, this);
    if (ModelIsLoaded(m_model, 1)) {
        FinishLoadingModel();
    } else {
        // The flag may still stand from the model before. Clearing it makes ModelJustLoaded and
        // UpdateModel watch for the end of this load.
        m_modelFlags &= ~MODELFRAME_LOADED;
    }
}

// The model layer's own messages about the file go to the caller's status.
bool CSimpleModel::SetModel(const char* file, const CModelCreate* create, CStatus* status) {
    // A null or empty name takes the present model away and counts as failure, without adding
    // anything to the status.
    if (file == nullptr || *file == '\0') {
        SetModel(static_cast<HMODEL__*>(nullptr));
        return false;
    }
    HMODEL__* model = ModelCreate(file, create, status);
    // A failed creation passes null on, so the old model is gone in that case too. After a success
    // the handle from ModelCreate is closed, because the frame has duplicated it.
    SetModel(model);
    if (model != nullptr) {
        HandleClose(AsObject(model));
    }
    return model != nullptr;
}

bool CSimpleModel::ModelJustLoaded() const {
    // True only between the end of the load and FinishLoadingModel, which sets the flag. This
    // keeps the finishing work to one run for each load.
    return m_model != nullptr && !(m_modelFlags & MODELFRAME_LOADED) && ModelIsLoaded(m_model, 1);
}

void CSimpleModel::FinishLoadingModel() {
    // Carries out a SetCameraByIndex that came before the model was ready. The flag must be
    // cleared, or CloseCamera would later skip closing this handle.
    if (m_modelFlags & MODELFRAME_CAMERA_PENDING) {
        m_modelFlags &= ~MODELFRAME_CAMERA_PENDING;
        m_camera = ModelGetCamera(m_model, m_cameraIndex);
    }
    ModelGetExtents(m_model, &m_extents);
    // Set before Resize, so that a size query made during the resize finds the extents ready and
    // does not start finishing the load again.
    m_modelFlags |= MODELFRAME_LOADED;
    Resize(1);
}

float CSimpleModel::GetWidth() {
    float w = CLayoutFrame::GetWidth();
    // A width given by the layout wins. Only a width of 0 falls back to the model's: extents from
    // -0.5 to 1.5 in x give 2.0, and an unfinished load gives 0.
    if (w != 0.0f) {
        return w;
    }
    if (ModelJustLoaded()) {
        FinishLoadingModel();
    }
    return (m_modelFlags & MODELFRAME_LOADED) ? m_extents.t.x - m_extents.b.x : 0.0f;
}

float CSimpleModel::GetHeight() {
    // Works as GetWidth does, with the y extents in place of the layout's height when that is 0.
    float h = CLayoutFrame::GetHeight();
    if (h != 0.0f) {
        return h;
    }
    if (ModelJustLoaded()) {
        FinishLoadingModel();
    }
    return (m_modelFlags & MODELFRAME_LOADED) ? m_extents.t.y - m_extents.b.y : 0.0f;
}

void CSimpleModel::SetAlpha(uint8_t alpha) {
    CSimpleFrame::SetAlpha(alpha);
    if (m_model != nullptr) {
        // Reads the alpha back through GetAlpha, so the model follows the value the frame reports
        // after the base class has handled the change.
        ModelSetVertexAlpha(m_model, float(GetAlpha()) / 255.0f, 2, 1);
    }
}

void CSimpleModel::SetSequence(uint32_t sequence) {
    if (m_model != nullptr) {
        ModelSetSequence(m_model, sequence, 8);
    }
}

int CSimpleModel::SetSequenceTime(uint32_t sequence, int32_t time) {
    // Without a model the answer is 1, as in AdvanceTime; a 0 is what UpdateModel takes as the
    // sign to stop.
    return m_model != nullptr ? ModelForceSequenceTime(m_model, sequence, time, 0) : 1;
}

int CSimpleModel::AdvanceTime() { return m_model != nullptr ? ModelAdvanceTime(m_model) : 1; }

void CSimpleModel::ReplaceTexture(uint32_t slot, const char* file) {
    if (m_model == nullptr || !WidgetCanDraw()) {
        return;
    }
    CStatus status;
    HTEXTURE__* texture = TextureCreate(file, CGxTexFlags(EGxTexFilter(3), 0, 0, 0, 0, 0, 1), &status, 1);
    // There is no caller's status to fill here, so messages from the texture load are reported
    // through SysMsgAdd.
    SysMsgAdd(status, 4);
    ModelReplaceTexture(m_model, slot, texture, 0);
    if (texture != nullptr) {
        HandleClose(AsObject(texture));
    }
}

void CSimpleModel::SetCamera(HCAMERA__* camera) {
    // Must come before the pending flag is cleared, since CloseCamera reads that flag. An explicit
    // camera also cancels an index still waiting for the load.
    CloseCamera();
    m_modelFlags &= ~MODELFRAME_CAMERA_PENDING;
    if (camera != nullptr) {
        m_camera = reinterpret_cast<HCAMERA__*>(HandleDuplicate(AsObject(camera)));
    }
}

void CSimpleModel::SetCameraByIndex(uint32_t index) {
    // An index has meaning only for a model, so without one the request is dropped rather than
    // remembered.
    if (m_model == nullptr) {
        return;
    }
    CloseCamera();
    if (m_modelFlags & MODELFRAME_LOADED) {
        m_modelFlags &= ~MODELFRAME_CAMERA_PENDING;
        m_camera = ModelGetCamera(m_model, index);
    } else {
        // The cameras cannot be fetched yet. The index is kept for FinishLoadingModel, and a
        // second call before then simply replaces it.
        m_cameraIndex = index;
        m_modelFlags |= MODELFRAME_CAMERA_PENDING;
    }
}

void CSimpleModel::SetFogColor(const CImVector& color) {
    m_fogColor = color;
    m_modelFlags |= MODELFRAME_FOG;
}

int CSimpleModel::SequenceFinished(uint32_t, void* param) {
    // The parameter is the frame registered in SetModel; the function is static because the model
    // layer calls it as a plain function.
    auto* frame = static_cast<CSimpleModel*>(param);
    if (frame->m_onAnimFinished != FRAMESCRIPT_NOHANDLER) {
        FrameScript_Execute(frame->m_onAnimFinished, frame);
    }
    return 1;
}

void CSimpleModel::LoadXML(const XMLNode* node, CStatus* status) {
    CSimpleFrame::LoadXML(node, status);
    if (const char* file = node->GetAttributeByName("file"); file != nullptr && *file) {
        // A bad file only adds a warning; the remaining attributes are still read.
        if (!SetModel(file, nullptr, status)) {
            status->Add(STATUS_WARNING, "Bad model file: %s", file);
        }
    }
    if (const char* value = node->GetAttributeByName("scale"); value != nullptr && *value) {
        float scale = QStrToFloat(value);
        // A scale of 0 or less is refused with a warning and m_scale keeps its value, which is 1.0
        // unless it was set before.
        if (scale > 0.0f) {
            m_scale = scale;
        } else {
            status->Add(STATUS_WARNING, "Invalid model scale: %s", value);
        }
    }
    if (const char* value = node->GetAttributeByName("fogNear"); value != nullptr && *value) {
        // Negative distances become 0, so "-5" gives 0. Neither distance switches fog on; that is
        // done by SetFogColor when a FogColor child is read.
        m_fogNear = std::fmax(0.0f, QStrToFloat(value));
    }
    if (const char* value = node->GetAttributeByName("fogFar"); value != nullptr && *value) {
        m_fogFar = std::fmax(0.0f, QStrToFloat(value));
    }
    if (const XMLNode* fog = node->GetChildByName("FogColor")) {
        CImVector color;
        if (LoadXML_Color(fog, color, status)) {
            SetFogColor(color);
        }
    }
    SetAlpha(GetAlpha());
}

void CSimpleModel::LoadXML_Scripts(const XMLNode* node, CStatus* status) {
    CSimpleFrame::LoadXML_Scripts(node, status);
    static const char* const kNames[] = {"OnUpdateModel", "OnAnimFinished"};
    // Names and slots are matched by position, so both arrays must keep the same order and length.
    int32_t* slots[] = {&m_onUpdateModel, &m_onAnimFinished};
    WidgetCompileHandlers(this, node, kNames, slots, 2);
}

void CSimpleModel::CameraPlace(C3Vector& position, C3Vector& target) const {
    // Without a usable camera both points stay at the origin, which gives callers a view direction
    // of zero length.
    position = C3Vector(0.0f, 0.0f, 0.0f);
    target = C3Vector(0.0f, 0.0f, 0.0f);
    if (m_camera != nullptr && !(m_modelFlags & MODELFRAME_CAMERA_PENDING)) {
        DataMgrGetCoord(m_camera, 7, &position);
        DataMgrGetCoord(m_camera, 8, &target);
    }
}

void CSimpleModel::UpdateModel() {
    if (m_model == nullptr) {
        return;
    }
    if (!(m_modelFlags & MODELFRAME_LOADED) && ModelIsLoaded(m_model, 0)) {
        FinishLoadingModel();
    }
    // With an OnUpdateModel script the time is not advanced here, so the script has to do that
    // itself. The script may also remove the model, hence the second null check.
    if (m_onUpdateModel != FRAMESCRIPT_NOHANDLER) {
        FrameScript_Execute(m_onUpdateModel, this);
        if (m_model == nullptr) {
            return;
        }
    } else if (ModelAdvanceTime(m_model) == 0) {
        return;
    }
    // Posing needs the camera's place, so it waits until the requested camera has been fetched.
    if (m_modelFlags & MODELFRAME_CAMERA_PENDING) {
        return;
    }
    C3Vector cameraPos;
    C3Vector target;
    CameraPlace(cameraPos, target);
    float s = GetLayoutScale();
    // Position and size both follow the layout scale: at 0.5, an x of 2.0 becomes 1.0 and a model
    // scale of 1.5 becomes 0.75.
    ModelAnimate(m_model, C3Vector(m_position.x * s, m_position.y * s, m_position.z * s), m_facing,
                 C3Vector(0.0f, 0.0f, 1.0f), m_scale * s, cameraPos,
                 C3Vector(target.x - cameraPos.x, target.y - cameraPos.y, target.z - cameraPos.z), 0xFFFFFFFFu);
}

void CSimpleModel::OnFrameRender(CRenderBatch* batch, uint32_t layer) {
    CSimpleFrame::OnFrameRender(batch, layer);
    if (m_model != nullptr && layer == DRAWLAYER_ARTWORK) {
        // Only queued here. The model can be replaced or removed before the callback runs, so
        // RenderModel checks it again.
        batch->QueueCallback(RenderModel, this);
    }
}

void CSimpleModel::RenderModel(void* param) {
    auto* frame = static_cast<CSimpleModel*>(param);
    if (frame->m_model == nullptr || g_theGxDevicePtr == nullptr) {
        return;
    }
    CRect rect;
    // A frame that takes its size from the model may have no rectangle until the load is finished.
    // Finishing it resizes the frame, so the rectangle is asked for a second time.
    if (!frame->GetRect(&rect)) {
        if (!frame->ModelJustLoaded()) {
            return;
        }
        frame->FinishLoadingModel();
        if (!frame->GetRect(&rect)) {
            return;
        }
    }
    C44Matrix projection;
    C44Matrix view;
    float vp[6];
    GxXformProjection(projection);
    GxXformView(view);
    GxXformViewport(vp[0], vp[1], vp[2], vp[3], vp[4], vp[5]);
    // From here on every way out must call this, or whatever is drawn next would inherit the
    // model's projection, view and viewport.
    auto restore = [&] {
        GxXformSetProjection(projection);
        GxXformSetView(view);
        GxXformSetViewport(vp[0], vp[1], vp[2], vp[3], vp[4], vp[5]);
    };
    bool camera = frame->m_camera != nullptr && !(frame->m_modelFlags & MODELFRAME_CAMERA_PENDING);
    C3Vector position;
    C3Vector target;
    frame->CameraPlace(position, target);
    if (camera) {
        CameraSetupWorldProjection(frame->m_camera, rect, 0.0f);
    } else {
        CameraSetupScreenProjection(rect, C2Vector(rect.minx, rect.miny), 0.0f);
    }
    float minx = 0.0f, miny = 0.0f, maxx = 0.0f, maxy = 0.0f;
    DDCToNDC(rect.minx, rect.miny, &minx, &miny);
    DDCToNDC(rect.maxx, rect.maxy, &maxx, &maxy);
    // The part below 0 is cut off: -0.2 to 0.3 becomes 0 to 0.3. A rectangle wholly below 0
    // collapses to no width or height, and nothing is drawn.
    minx = std::fmax(minx, 0.0f);
    miny = std::fmax(miny, 0.0f);
    maxx = std::fmax(maxx, 0.0f);
    maxy = std::fmax(maxy, 0.0f);
    if (!(maxx - minx > 0.0f) || !(maxy - miny > 0.0f)) {
        restore();
        return;
    }
    GxXformSetViewport(minx, maxx, miny, maxy, 0.0f, 1.0f);
    GxSceneClear(2);
    if (frame->m_light.m_isEnabled) {
        GxLightSet(0, frame->m_light, C3Vector(0.0f, 0.0f, 0.0f), 1);
        // The frame's light stands alone in slot 0, so the other three slots are switched off in
        // case earlier drawing left them on.
        for (uint32_t slot = 1; slot < 4; ++slot) {
            GxLightEnable(slot, 0);
        }
    } else {
        uint32_t count = ModelGetNumLights(frame->m_model);
        uint32_t slot = 0;
        // Model lights keep their own slot numbers, and a missing or disabled one leaves its slot
        // dark. With two lights, slots 0 and 1 come from the model and the loop below turns off 2
        // and 3.
        for (; slot < count && slot < 4; ++slot) {
            CGxLight* light = ModelGetLight(frame->m_model, slot);
            if (light == nullptr || !light->m_isEnabled) {
                GxLightEnable(slot, 0);
                continue;
            }
            C3Vector offset = camera && light->m_positional ? position : C3Vector(0.0f, 0.0f, 0.0f);
            GxLightSet(slot, *light, offset, 1);
        }
        for (; slot < 4; ++slot) {
            GxLightEnable(slot, 0);
        }
    }
    // May run a script that removes or changes the model, or may finish its load, so the model and
    // its flags are tested only afterwards.
    frame->UpdateModel();
    if (frame->m_model == nullptr || (frame->m_modelFlags & MODELFRAME_CAMERA_PENDING) ||
        !(frame->m_modelFlags & MODELFRAME_LOADED)) {
        restore();
        return;
    }
    // The fog switch is read before the push and set back by hand after the pop, apart from the
    // pushed render states.
    int fogWasOn = GxMasterEnable(GxMasterEnable_Fog);
    GxRsPush();
    if (frame->m_modelFlags & MODELFRAME_FOG) {
        GxMasterEnableSet(GxMasterEnable_Fog, 1);
        GxRsSet(GxRs_Fogging, int32_t(1));
        GxRsSet(GxRs_FogStyle, int32_t(0));
        GxRsSet(GxRs_FogStart, frame->m_fogNear);
        GxRsSet(GxRs_FogEnd, frame->m_fogFar);
        GxRsSet(GxRs_FogColor, frame->m_fogColor);
    } else {
        GxMasterEnableSet(GxMasterEnable_Fog, 0);
    }
    C3Vector direction(target.x - position.x, target.y - position.y, target.z - position.z);
    float length = std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    // Without a camera the direction is zero. It is left as it is, which avoids dividing by a
    // length of 0.
    if (length >= kModelFrameEpsilon) {
        direction = C3Vector(direction.x / length, direction.y / length, direction.z / length);
    }
    void* callback = nullptr;
    void* callbackParam = nullptr;
    ModelGetLightSelectCallback(frame->m_model, &callback, &callbackParam);
    // The model's light selection callback is set aside for this draw, so the lights chosen above
    // stay in charge, and is put back right after the scene is rendered.
    ModelSetLightSelectCallback(frame->m_model, nullptr, nullptr, 0);
    ModelScenePlaceCamera(position, direction);
    ModelAddToScene(frame->m_model, 0);
    ModelRenderScene(nullptr);
    ModelSetLightSelectCallback(frame->m_model, callback, callbackParam, 0);
    ++frame->m_draws;
    GxRsPop();
    GxMasterEnableSet(GxMasterEnable_Fog, fogWasOn);
    restore();
}
