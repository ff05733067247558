#ifndef GX_CGXDEVICEOPENGL_H
#define GX_CGXDEVICEOPENGL_H

// The OpenGL device: a compatibility-profile context in the game window
// (SDL2 on Mesa), the device-state cache that keeps redundant calls from
// OpenGL, and the API side of every device service. Internal to gx/.

#include <cstdint>

#include "gx/CGxDevice.h"
#include "gx/GxGl.h"

struct PlatformGLWindow;
class CGxVboBroker;
class GlProgramCompiler;

class CGxDeviceOpenGl : public CGxDevice {
public:
    enum EDeviceState : uint32_t {
        Ds_DepthMask = 0,
        Ds_ColorMask = 1,
        Ds_ActiveTexture = 2,
        Ds_TexTarget0 = 3,
        Ds_TexGenS0 = 11,
        Ds_TexGenT0 = 19,
        Ds_TexGenR0 = 27,
        Ds_TexGenQ0 = 35,
        Ds_TexEnvMode0 = 43,
        Ds_VertexAttribArray1 = 51,
        Ds_VertexAttribArray7 = 52,
        Ds_NormalArray = 53,
        Ds_ColorArray = 54,
        Ds_TextureArray0 = 55,
        Ds_PolygonOffsetFill = 64,
        Ds_PolygonOffset = 65,
        Ds_Blend = 66,
        Ds_AlphaTest = 67,
        Ds_RegisterCombiners = 68,
        Ds_PerStageConstants = 69,
        Ds_TextureShader = 70,
        Ds_FragmentProgram = 71,
        Ds_VertexProgram = 72,
        Ds_SeparateSpecular = 73,
        Ds_MatrixMode = 74,
        Ds_BlendFunc = 75,
        Ds_ArrayBuffer = 76,
        Ds_ElementArrayBuffer = 77,
        Ds_CullFace = 78,
        DeviceStates_Last = 79,
    };

    static constexpr uint32_t kNullTmu = 0xFFFFFFFFu;

    //                  interface: replaced operations
    CGxDeviceOpenGl();
    ~CGxDeviceOpenGl() override;
    void ITexMarkAsUpdated(CGxTex* tex) override;
    void IRsSendToHw(EGxRenderState which) override;
    void ISetShaderParamList(CGxShader* shader, uint32_t list, int force) override;
    int DeviceCreate(GXWINDOWPROC windowProc, const CGxFormat& format) override;
    int DeviceCreate(uint32_t hwnd, const CGxFormat& format) override;
    void DeviceDestroy() override;
    int DeviceSetFormat(const CGxFormat& format) override;
    void DeviceSetBaseMipLevel(uint32_t level) override;
    void DeviceSetGamma(float gamma) override;
    void DeviceSetGamma(const CGxGammaRamp& ramp) override;
    void DeviceSetTextureQuality(int32_t quality) override;
    void* DeviceWindow() override;
    void DeviceReadPixels(CiRect& rect, TQGrowableArray<CImVector>& pixels) override;
    void DeviceReadDepths(CiRect& rect, TQGrowableArray<float>& depths) override;
    void DeviceWM(uint32_t message, long a, long b) override;
    void DeviceSetRenderTarget(EGxBuffer buffer, CGxTex* texture, uint32_t selector) override;
    void DeviceSetWarming(int warming) override;
    void DeviceOverride(EGxOverride which, unsigned long value) override;
    void CapsWindowSize(CRect& rect) override;
    void CapsWindowSizeInScreenCoords(CRect& rect) override;
    int CapsIsWindowVisible() override;
    void ScenePresent(uint32_t mask) override;
    void SceneClear(uint32_t mask) override;
    void XformSetProjection(const C44Matrix& matrix) override;
    void XformSetView(const C44Matrix& matrix) override;
    void PrimRender(const CGxBatch* batches, uint32_t count) override;
    void PrimPointSize(float size) override;
    void PrimLineWidth(float width) override;
    void PoolSizeSet(CGxPool* pool, uint32_t bytes) override;
    void PoolDestroy(CGxPool* pool) override;
    void* BufLock(CGxBuf* buf) override;
    int BufUnlock(CGxBuf* buf, uint32_t bytes) override;
    void BufData(CGxBuf* buf, const void* data, uint32_t size, uint32_t offset) override;
    int TexCreate(uint32_t width, uint32_t height, EGxTexFormat format, CGxTexFlags flags, void* userArg,
                  GXTEXUPDATEFUNC userFunc, CGxTex*& out) override;
    void TexDestroy(CGxTex* tex) override;
    void PixelShaderCreate(CGxPixelShader** shaders, const char* name, uint32_t permutations) override;
    void PixelShaderDestroy(CGxPixelShader*& shader) override;
    void VertexShaderCreate(CGxVertexShader** shaders, const char* name, uint32_t permutations) override;
    void VertexShaderDestroy(CGxVertexShader*& shader) override;
    void SetPixelShaderConstants(uint32_t first, const float* values, uint32_t count) override;
    void SetVertexShaderConstants(uint32_t first, const float* values, uint32_t count) override;
    int DevicePlayMovie(const char* path, void* captions) override;

    //                  interface: OpenGL internals
    int IDevAttachGlContext(const CGxFormat& format);
    void IDevRemoveGlContext();
    void ISceneBegin(uint32_t mask);
    void HandleModeChanges();
    void IStateSync();
    void IStateSetContextDefaults();
    void IStateSyncLights();
    void IStateSyncXforms();
    void IStateSyncViewport();
    void IStateSyncVertexPtrs();
    void ISyncNormalArray();
    void IStateSyncIndexPtr();
    void IXformSetProjection();
    void IXformSetModelView(const C44Matrix& m);
    static void IXformGLModelView(const C44Matrix& m, C44Matrix& out);
    void ISetTexGen(uint32_t stage, int32_t gen);
    void DsSet(EDeviceState which, uint32_t value, int force = 0);
    uint32_t DsGet(EDeviceState which) const { return m_ds[which]; }
    void DsInit();
    void BindTexture(CGxTex* tex, uint32_t unit);
    void ITexMarkAsUpdated(CGxTex* tex, uint32_t unit);
    void ITexSetFlags(CGxTex* tex);
    void ITexDownload(CGxTex* tex, uint32_t width, uint32_t height, uint32_t level, uint32_t firstLevel,
                      uint32_t stride, const void* pixels);
    void ITexForceRecreation();
    void CreatePoolAPI(CGxPool* pool);
    void DestroyPoolAPI(CGxPool* pool);
    void DeviceDestroyPoolAPI();
    void IPixelShaderCreate(CGxPixelShader* shader);
    void IVertexShaderCreate(CGxVertexShader* shader);
    void IPixelShaderBind(CGxPixelShader* shader);
    void IVertexShaderBind(CGxVertexShader* shader);
    void IShaderForceRecreation();
    void IShaderSettle(CGxShader* shader) override;
    void ISetGlCaps();
    int PresentationMode() const { return m_presentationMode; }
    bool PoolIsBrokered(const CGxPool* pool) const;
    bool PoolIsVbo(const CGxPool* pool) const;
    PlatformGLWindow* GlWindow() const { return m_glWindow; }
    // Keeps a user resize to the format's aspect and the minimum size.
    static bool ConstrainSize(int32_t* width, int32_t* height, void* param);

private:
    void SendViewport(bool force);
    void* ResolveAddress(CGxBuf* buf, EDeviceState bindState, uint32_t glTarget);
    bool RenderTargetCreate();
    bool DrawsFlipped() const;
    // Warming, and drawing into the window (a render target's draws stay whole).
    bool WarmsDraws() const;
    void RenderTargetRelease();

    // Compiles on another thread; false when the program came back
    // uncompiled and must be compiled here.
    bool ICollectProgram(CGxShader* shader);
    // Binds the program the render state names as OpenGL's current one.
    void IBindNamedFragmentProgram();
    // Started with the first fragment program of a context, ended after it:
    // the running compiles are collected while the context lives, the
    // compiler stopped once it is deleted.
    GlProgramCompiler* IProgramCompiler();
    void ICollectPrograms();
    void IProgramCompilerStop();

    int m_presentationMode = 0;
    PlatformGLWindow* m_glWindow = nullptr;
    GlProgramCompiler* m_programCompiler = nullptr;
    bool m_programCompilerTried = false;
    int m_boundsChanged = 0;
    int m_modeChanged = 0;
    int m_needsQFix = 0;
    int m_forcedDownloads = 0;
    int m_nvidiaClearFix = 0;
    uint32_t m_ds[DeviceStates_Last] = {};
    // Storage policy per (target, usage): broker and VBO flags.
    uint8_t m_poolBroker[GxPoolTargets_Last][GxPoolUsages_Last] = {};
    uint8_t m_poolVbo[GxPoolTargets_Last][GxPoolUsages_Last] = {};
    bool m_vboEnabled = true;
    const void* m_indexAddress = nullptr;
    // The viewport, depth range and scissor box OpenGL has now.
    int32_t m_sentViewport[4] = {-1, -1, -1, -1};
    float m_sentDepthRange[2] = {-1.0f, -1.0f};
    // The clear colour OpenGL has now (0xAARRGGBB), -1 before the first clear.
    int64_t m_sentClearColor = -1;
    // Render target: a framebuffer object with colour and depth storage of
    // the target texture's size; the image is copied into the texture when
    // the target changes.
    int m_renderTargetType = 0;
    uint32_t m_fbo = 0;
    uint32_t m_fboColor = 0;
    uint32_t m_fboDepth = 0;
    uint32_t m_fboWidth = 0;
    uint32_t m_fboHeight = 0;
    float m_gammaValue = 0.0f;
};

#endif
