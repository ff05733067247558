#ifndef UI_WIDGETS_CSIMPLEMODEL_H
#define UI_WIDGETS_CSIMPLEMODEL_H

// The model frame: one animated model drawn inside the frame's rectangle
// where the frame's ARTWORK layer is drawn. The model comes from a file or
// from a handle; it is placed by a position, a facing and a scale, seen
// through one of its cameras or a screen projection of the rectangle, lit by
// the frame's light or its own, optionally fogged, and may be driven by a
// script each frame.

#include <cstdint>

#include "gx/Gx.h"
#include "math/Math.h"
#include "ui/CSimpleFrame.h"

struct HMODEL__;
struct HCAMERA__;
struct CModelCreate;

// Light directions and intensities shorter than this count as zero.
constexpr float kModelFrameEpsilon = 1.0f / 4194304.0f;

class CSimpleModel : public CSimpleFrame {
public:
    enum : uint32_t {
        MODELFRAME_LOADED = 0x1,
        MODELFRAME_FOG = 0x2,
        MODELFRAME_CAMERA_PENDING = 0x4,
    };

    //                  interface
    explicit CSimpleModel(CSimpleFrame* parent);
    ~CSimpleModel() override;
    int LookupScriptMethod(lua_State* L, const char* name) override;
    void LoadXML(const XMLNode* node, CStatus* status) override;
    void LoadXML_Scripts(const XMLNode* node, CStatus* status) override;
    void SetAlpha(uint8_t alpha) override;
    void OnFrameRender(CRenderBatch* batch, uint32_t layer) override;
    using CSimpleFrame::OnFrameRender;
    float GetWidth() override;
    float GetHeight() override;
    virtual void UpdateModel();

    void SetModel(HMODEL__* model);
    // False (and no model) when the file gives none.
    bool SetModel(const char* file, const CModelCreate* create, CStatus* status);
    HMODEL__* GetModel() const { return m_model; }
    void SetSequence(uint32_t sequence);
    int SetSequenceTime(uint32_t sequence, int32_t time);
    int AdvanceTime();
    void ReplaceTexture(uint32_t slot, const char* file);
    void SetCamera(HCAMERA__* camera);
    void SetCameraByIndex(uint32_t index);
    // The camera in use (null while none, or while an index waits for the
    // model to load).
    HCAMERA__* GetCamera() const { return m_camera; }
    void SetLight(const CGxLight& light) { m_light = light; }
    const CGxLight& GetLight() const { return m_light; }
    const NVeltrax::C3Vector& GetPosition() const { return m_position; }
    void SetPosition(const NVeltrax::C3Vector& position) { m_position = position; }
    float GetFacing() const { return m_facing; }
    void SetFacing(float facing) { m_facing = facing; }
    float GetModelScale() const { return m_scale; }
    void SetModelScale(float scale) { m_scale = scale; }
    uint32_t GetModelFlags() const { return m_modelFlags; }
    void SetFogColor(const NVeltrax::CImVector& color);
    NVeltrax::CImVector GetFogColor() const { return m_fogColor; }
    void SetFogNear(float value) { m_fogNear = value; }
    void SetFogFar(float value) { m_fogFar = value; }
    float GetFogNear() const { return m_fogNear; }
    float GetFogFar() const { return m_fogFar; }
    void ClearFog() { m_modelFlags &= ~MODELFRAME_FOG; }
    bool ModelJustLoaded() const;
    void FinishLoadingModel();
    // Times the render callback drew the model.
    uint32_t DrawCount() const { return m_draws; }

    static void RegisterScriptMethods();
    static void UnregisterScriptMethods();
    static FRAMESCRIPTMETHODTABLE s_scriptMethods;

private:
    static void RenderModel(void* param);
    static int SequenceFinished(uint32_t sequence, void* param);
    void CloseCamera();
    void CameraPlace(NVeltrax::C3Vector& position, NVeltrax::C3Vector& target) const;

    HMODEL__* m_model = nullptr;
    HCAMERA__* m_camera = nullptr;
    uint32_t m_cameraIndex = 0;
    CGxLight m_light;
    NVeltrax::C3Vector m_position = NVeltrax::C3Vector(0.0f, 0.0f, 0.0f);
    float m_facing = 0.0f;
    float m_scale = 1.0f;
    uint32_t m_modelFlags = 0;
    NVeltrax::CImVector m_fogColor = NVeltrax::CImVector(0xFFFFFFFFu);
    float m_fogNear = 0.0f;
    float m_fogFar = 1.0f;
    NVeltrax::CAaBox m_extents;
    int32_t m_onUpdateModel = FRAMESCRIPT_NOHANDLER;
    int32_t m_onAnimFinished = FRAMESCRIPT_NOHANDLER;
    uint32_t m_draws = 0;
};

CSimpleFrame* Create_SimpleModel(CSimpleFrame* parent);

#endif
