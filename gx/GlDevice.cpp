#include <climits>
#include <cstring>

#include "events/Events.h"
#include "gx/CGxDeviceOpenGl.h"
#include "gx/GlExtensions.h"
#include "gx/Gx.h"
#include "gx/GxInternal.h"
#include "platform/Platform.h"

namespace {

// The window's content rectangle when the last windowed context went; the
// next window is made there. Empty at start.
struct SavedRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};
SavedRect s_savedWindowRect;
// The drawing area in screen coordinates.
tagRECT s_screenWindowRect = {0, 0, 0, 0};
// The format's aspect and the smallest and largest window aspect.
float s_aspect[3] = {4.0f / 3.0f, 4.0f / 3.0f, 4.0f / 3.0f};

const char* const kWindowTitle = "Vaelmoor";

}  // namespace

/// Keeps a window size to the aspect limits and at least 800 x 600;
/// returns whether the size changed.
bool GxConstrainWindowSize(int32_t* width, int32_t* height, float minAspect, float maxAspect) {
    int32_t w = *width;
    int32_t h = *height;
    if (float(h) * minAspect > float(w)) {
        h = int32_t(float(w) / maxAspect);
    } else if (float(h) * maxAspect < float(w)) {
        w = int32_t(float(h) * minAspect);
    }
    if (w < 800) {
        w = 800;
        h = int32_t(800.0f / maxAspect);
    }
    if (h < 600) {
        h = 600;
        w = int32_t(600.0f * minAspect);
    }
    bool changed = w != *width || h != *height;
    *width = w;
    *height = h;
    return changed;
}

/// The resize filter of the game window.
bool CGxDeviceOpenGl::ConstrainSize(int32_t* width, int32_t* height, void* /*param*/) {
    return GxConstrainWindowSize(width, height, s_aspect[1], s_aspect[2]);
}

/// The device window's content rectangle in screen coordinates.
int GxDevDefaultWindowRect(tagRECT* rect) {
    *rect = s_screenWindowRect;
    return 1;
}

/// Allocates and constructs the OpenGL device.
CGxDevice* CGxDevice::NewOpenGl() { return new CGxDeviceOpenGl; }

/// The OpenGL part of construction: API, colour order, caches, pools.
CGxDeviceOpenGl::CGxDeviceOpenGl() {
    m_api = GxApi_OpenGl;
    m_caps.m_colorFormat = 0;
    DsInit();
    std::memset(m_poolBroker, 0, sizeof(m_poolBroker));
    std::memset(m_poolVbo, 0, sizeof(m_poolVbo));
    m_poolVbo[GxPoolTarget_Vertex][GxPoolUsage_Static] = 1;
    m_poolVbo[GxPoolTarget_Vertex][GxPoolUsage_Dynamic] = 1;
    m_poolVbo[GxPoolTarget_Vertex][GxPoolUsage_Stream] = 1;
    m_poolBroker[GxPoolTarget_Vertex][GxPoolUsage_Stream] = 1;
    DeviceCreatePools();
    DeviceCreateStreamBufs();
}

/// The context is gone by now (DeviceDestroy removed it).
CGxDeviceOpenGl::~CGxDeviceOpenGl() {
    if (m_glWindow != nullptr) {
        IDevRemoveGlContext();
    }
}

/// Creates the device's context with the format; on failure nothing stays.
int CGxDeviceOpenGl::DeviceCreate(GXWINDOWPROC windowProc, const CGxFormat& format) {
    GX_APPCHECK_R(m_glWindow == nullptr, "m_drawable == 0", 0);
    if (!CGxDevice::DeviceCreate(windowProc, format)) {
        DeviceDestroy();
        return 0;
    }
    return 1;
}

/// Window handles do not exist on this device.
int CGxDeviceOpenGl::DeviceCreate(uint32_t /*hwnd*/, const CGxFormat& /*format*/) {
    GX_ASSERT(false, "!\"CGxDeviceOpenGl::DeviceCreate (uint /*hwnd*/, const CGxFormat& /*format*/)\"");
    return 0;
}

/// Removes the context.
void CGxDeviceOpenGl::DeviceDestroy() {
    CGxDevice::DeviceDestroy();
    IDevRemoveGlContext();
}

/// Replaces the context with one for the new format; on failure the old
/// format is kept and the device has no context.
int CGxDeviceOpenGl::DeviceSetFormat(const CGxFormat& format) {
    Log("CGxDeviceOpenGl::DeviceSetFormat():");
    Log(format);
    CGxFormat previous = m_format;
    float aspect = format.size.y != 0 ? float(format.size.x) / float(format.size.y) : 4.0f / 3.0f;
    s_aspect[0] = s_aspect[1] = s_aspect[2] = aspect;
    CGxDevice::DeviceSetFormat(format);
    IDevRemoveGlContext();
    if (IDevAttachGlContext(format)) {
        DeviceSetGamma(m_gammaValue);
        CGxDevice::DeviceSetFormat(format);
        return 1;
    }
    CGxDevice::DeviceSetFormat(previous);
    return 0;
}

/// Stores the level and rebuilds every texture with it.
void CGxDeviceOpenGl::DeviceSetBaseMipLevel(uint32_t level) {
    CGxDevice::DeviceSetBaseMipLevel(level);
    ITexForceRecreation();
}

/// Stores the quality and rebuilds every texture with it.
void CGxDeviceOpenGl::DeviceSetTextureQuality(int32_t quality) {
    CGxDevice::DeviceSetTextureQuality(quality);
    ITexForceRecreation();
}

/// The SDL window of the context, null without one.
void* CGxDeviceOpenGl::DeviceWindow() { return PlatformGLWindowSdl(m_glWindow); }

/// Window messages do not exist on this device.
void CGxDeviceOpenGl::DeviceWM(uint32_t, long, long) { GX_ASSERT(false, "!\"CGxDeviceOpenGl::DeviceWM()\""); }

/// The current window rectangle.
void CGxDeviceOpenGl::CapsWindowSize(CRect& rect) { rect = m_curWindowRect; }

/// The drawing area in screen coordinates; zeros without a context.
void CGxDeviceOpenGl::CapsWindowSizeInScreenCoords(CRect& rect) {
    if (m_glWindow == nullptr) {
        rect = CRect();
        return;
    }
    int32_t x, y, w, h;
    PlatformGLWindowRect(m_glWindow, &x, &y, &w, &h);
    rect = CRect(float(y), float(x), float(y + h), float(x + w));
}

/// 1 when the current window has an area above one pixel.
int CGxDeviceOpenGl::CapsIsWindowVisible() {
    const CRect& r = m_curWindowRect;
    return (r.maxx - r.minx) * (r.maxy - r.miny) > 1.0f ? 1 : 0;
}

/// Logs the override, then changes the shader target or storage policy.
void CGxDeviceOpenGl::DeviceOverride(EGxOverride which, unsigned long value) {
    Log("CGxDevice::DeviceOverride(): %d set to %d", int(which), int(value));
    CGxDevice::DeviceOverride(which, value);
    switch (which) {
        case GxOverride_PixelShaderTarget:
            GX_ASSERT(value >= unsigned(CGxShader::Target_nvrc) && value <= unsigned(CGxShader::Target_arbfp1),
                      "value >= CGxPixelShader::Target_nvrc && value <= CGxPixelShader::Target_arbfp1");
            m_caps.m_pixelShaderTarget = int32_t(value);
            break;
        case GxOverride_VertexBufferObjects:
            if (value == 0) {
                m_vboEnabled = false;
                glARBVertexBufferObject = 0;
            }
            break;
        case GxOverride_VertexStreamVbo:
            if (value == 0) {
                m_poolVbo[GxPoolTarget_Vertex][GxPoolUsage_Stream] = 0;
            }
            break;
        case GxOverride_IndexStreamVbo:
            if (value == 0) {
                m_poolVbo[GxPoolTarget_Index][GxPoolUsage_Stream] = 0;
            }
            break;
        case GxOverride_VertexStreamBroker:
            if (value != 0) {
                m_poolBroker[GxPoolTarget_Vertex][GxPoolUsage_Stream] = 1;
            }
            break;
        case GxOverride_IndexStreamBroker:
            if (value != 0) {
                m_poolBroker[GxPoolTarget_Index][GxPoolUsage_Stream] = 1;
            }
            break;
        default: break;
    }
}

// ---------------------------------------------------------------------------
// Attach and removal
// ---------------------------------------------------------------------------

/// Makes a window and context for the format; 0 after undoing everything.
int CGxDeviceOpenGl::IDevAttachGlContext(const CGxFormat& format) {
    m_presentationMode = format.window ? 1 : 2;
    if (format.colorFormat != CGxFormat::Fmt_Rgb565 && format.colorFormat != CGxFormat::Fmt_ArgbX888) {
        // A colour format this device cannot make: a failed attach, so the
        // console's fallback ladder can step to a lower format.
        Log("IDevAttachGlContext(): unsupported color format %s", CGxFormat::FormatName(format.colorFormat));
        m_presentationMode = 0;
        return 0;
    }
    PlatformGLRequest request;
    request.title = kWindowTitle;
    request.hidden = false;
    request.colorBits = format.colorFormat == CGxFormat::Fmt_Rgb565 ? 16 : 24;
    switch (format.depthFormat) {
        case CGxFormat::Fmt_Ds160: request.depthBits = 16; break;
        case CGxFormat::Fmt_Ds320: request.depthBits = 32; break;
        default: request.depthBits = 24; break;
    }
    request.refreshRate = format.refreshRate;
    request.vsync = format.vsync;
    if (m_presentationMode == 2) {
        request.fullscreen = true;
        request.x = 0;
        request.y = 0;
        request.width = format.size.x;
        request.height = format.size.y;
    } else {
        request.fullscreen = false;
        if (s_savedWindowRect.width <= 0 || s_savedWindowRect.height <= 0) {
            s_savedWindowRect = SavedRect{INT32_MIN, INT32_MIN, 800, 600};
        }
        int32_t w = s_savedWindowRect.width;
        int32_t h = s_savedWindowRect.height;
        GxConstrainWindowSize(&w, &h, s_aspect[1], s_aspect[2]);
        request.x = s_savedWindowRect.x;
        request.y = s_savedWindowRect.y;
        request.width = w;
        request.height = h;
    }
    char error[256];
    m_glWindow = PlatformGLWindowCreate(request, error, sizeof(error));
    if (m_glWindow == nullptr) {
        Log("CreateNewWindow failed (%s)", error);
        m_presentationMode = 0;
        return 0;
    }
    bool buffers = false;
    if (!GxGlLoad(&buffers)) {
        Log("OpenGL is not properly installed.");
        PlatformGLWindowDestroy(m_glWindow);
        m_glWindow = nullptr;
        m_presentationMode = 0;
        return 0;
    }
    int32_t x, y, w, h;
    PlatformGLWindowRect(m_glWindow, &x, &y, &w, &h);
    if (m_presentationMode == 1) {
        OsInputPostEvent(OS_INPUT_SIZE, w, h, 0, 0);
        PlatformGLWindowSetMinimumSize(m_glWindow, 800, 600);
        PlatformGLWindowSetResizeFilter(m_glWindow, &CGxDeviceOpenGl::ConstrainSize, this);
    }
    s_screenWindowRect = tagRECT{x, y, x + w, y + h};
    OsInputInstallGameWindowHandlers(PlatformGLWindowSdl(m_glWindow));

    // Common steps.
    DeviceSetDefWindow(CRect(0.0f, 0.0f, float(h), float(w)));
    OsSetDefaultWindowRectCallback(&GxDevDefaultWindowRect);
    BindGlExtensions();
    m_renderTargetType = 0;
    m_caps.m_rttFormat[GxTex_Argb8888] = 1;
    m_caps.m_rttNoFlip = 0;
    ISetGlCaps();
    IStateSetContextDefaults();
    IRsSync(1);
    ISceneBegin(3);
    OsOutputDebugString("\n\n ### setting up special cases ### \n\n");
    GxPrepareFontTweaks();
    const char* renderer = reinterpret_cast<const char*>(GXGL(GetString)(GL_RENDERER));
    renderer = renderer != nullptr ? renderer : "";
    auto containsNoCase = [](const char* hay, const char* needle) {
        uint32_t n = uint32_t(std::strlen(needle));
        for (const char* p = hay; *p != '\0'; ++p) {
            if (QStrCmpI(p, needle, n) == 0) {
                return true;
            }
        }
        return false;
    };
    m_needsQFix = containsNoCase(renderer, "Radeon") &&
                  (std::strstr(renderer, "9600") || std::strstr(renderer, "9700") || std::strstr(renderer, "9800"));
    OsOutputDebugString("Gx_NeedsQFix_ATI() => %s\n", m_needsQFix ? "T" : "F");
    m_forcedDownloads = 0;
    OsOutputDebugString("Gx_NeedsForcedDownloads() => %s\n", "F");
    // The clear fix was for an old driver of another system; the version
    // query it needs reports a current system here.
    m_nvidiaClearFix = 0;
    m_contextReady = 1;

    // Announce the new drawing area.
    m_modeChanged = 1;
    OsInputPostEvent(OS_INPUT_SIZE, s_screenWindowRect.right - s_screenWindowRect.left,
                     s_screenWindowRect.bottom - s_screenWindowRect.top, 0, 0);
    m_viewportDirty = 1;
    m_modeChanged = 0;
    m_boundsChanged = 0;
    return 1;
}

/// Gives up the context: OpenGL objects, pools, window and gamma.
void CGxDeviceOpenGl::IDevRemoveGlContext() {
    ICollectPrograms();
    ITexForceRecreation();
    IShaderForceRecreation();
    UnbindGlExtensions();
    if (m_glWindow == nullptr) {
        IProgramCompilerStop();
        m_presentationMode = 0;
        return;
    }
    RenderTargetRelease();
    DeviceDestroyPoolAPI();
    SDL_Window* window = PlatformGLWindowSdl(m_glWindow);
    if (m_presentationMode == 1) {
        int32_t x, y, w, h;
        PlatformGLWindowRect(m_glWindow, &x, &y, &w, &h);
        s_savedWindowRect = SavedRect{x, y, w, h};
    }
    OsInputRemoveGameWindowHandlers(window);
    PlatformDisplayRestoreGamma(window);
    // The compile thread's context goes after the window's and before the
    // window and the video system.
    PlatformGLWindowDeleteContext(m_glWindow);
    IProgramCompilerStop();
    PlatformGLWindowDestroy(m_glWindow);
    m_glWindow = nullptr;
    m_presentationMode = 0;
    m_contextReady = 0;
    for (uint32_t i = 0; i < DeviceStates_Last; ++i) {
        m_ds[i] = 0;
    }
    m_sentViewport[0] = m_sentViewport[1] = m_sentViewport[2] = m_sentViewport[3] = -1;
    m_sentDepthRange[0] = m_sentDepthRange[1] = -1.0f;
    m_sentClearColor = -1;
}

// ---------------------------------------------------------------------------
// Frame
// ---------------------------------------------------------------------------

/// Clears the whole window, keeping the caller's viewport.
void CGxDeviceOpenGl::ISceneBegin(uint32_t mask) {
    float saved[6];
    XformViewport(saved[0], saved[1], saved[2], saved[3], saved[4], saved[5]);
    CGxDevice::XformSetViewport(0.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f);
    SceneClear(mask);
    CGxDevice::XformSetViewport(saved[0], saved[1], saved[2], saved[3], saved[4], saved[5]);
}

/// Clears colour (bit 0) and depth (bit 1) within the viewport.
void CGxDeviceOpenGl::SceneClear(uint32_t mask) {
    if (m_glWindow == nullptr) {
        return;
    }
    CImVector c = MasterEnable(GxMasterEnable_NormalView) ? m_clearColor : CImVector(0xFFFF0000u);
    if (int64_t(c.value) != m_sentClearColor) {
        GXGL(ClearColor)
        (c.r() * (1.0f / 255.0f), c.g() * (1.0f / 255.0f), c.b() * (1.0f / 255.0f), c.a() * (1.0f / 255.0f));
        m_sentClearColor = int64_t(c.value);
    }
    uint32_t depthMask = DsGet(Ds_DepthMask);
    DsSet(Ds_DepthMask, 1);
    IStateSyncViewport();
    GLbitfield bits = 0;
    if (mask & 1) {
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (mask & 2) {
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    if (bits != 0) {
        GXGL(Clear)(bits);
    }
    DsSet(Ds_DepthMask, depthMask);
}

/// Shows the frame, serves size changes and screenshots, clears for the next.
void CGxDeviceOpenGl::ScenePresent(uint32_t mask) {
    int screenshot = m_screenShotRequested;
    CGxDevice::ScenePresent(mask);
    if (m_glWindow == nullptr) {
        return;
    }
    PlatformGLSwap(m_glWindow);
    HandleModeChanges();
    if (screenshot) {
        // The image just shown is in the front buffer now.
        if (PlatformGLDoubleBuffered(m_glWindow)) {
            GXGL(ReadBuffer)(GL_FRONT);
        }
        DeviceScreenShot();
        if (PlatformGLDoubleBuffered(m_glWindow)) {
            GXGL(ReadBuffer)(GL_BACK);
        }
    }
    ISceneBegin(mask);
}

/// Announces a changed drawing area to the input ring and the viewport.
void CGxDeviceOpenGl::HandleModeChanges() {
    int32_t x, y, w, h;
    PlatformGLWindowRect(m_glWindow, &x, &y, &w, &h);
    if (w != int32_t(m_defWindowRect.maxx) || h != int32_t(m_defWindowRect.maxy) || x != s_screenWindowRect.left ||
        y != s_screenWindowRect.top) {
        m_boundsChanged = 1;
        s_screenWindowRect = tagRECT{x, y, x + w, y + h};
        bool onTarget = m_renderTargets[0].m_texture || m_renderTargets[1].m_texture;
        m_defWindowRect = CRect(0.0f, 0.0f, float(h), float(w));
        if (!onTarget) {
            m_curWindowRect = m_defWindowRect;
        }
        OsInputPostEvent(OS_INPUT_CAPTURE_CHANGED, 0, 0, 0, 0);
    }
    if (m_modeChanged || m_boundsChanged) {
        OsInputPostEvent(OS_INPUT_SIZE, s_screenWindowRect.right - s_screenWindowRect.left,
                         s_screenWindowRect.bottom - s_screenWindowRect.top, 0, 0);
        m_viewportDirty = 1;
        m_modeChanged = 0;
    }
    if (m_boundsChanged) {
        PlatformGLWindowUpdateContext(m_glWindow);
        m_boundsChanged = 0;
    }
}

/// Everything a draw needs, in order: render states, lights, polygon mode,
/// transforms, viewport, vertex and index sources.
void CGxDeviceOpenGl::IStateSync() {
    // A texture that stays bound while its pixels or flags change is sent
    // again, so the change shows at this draw rather than at its next bind.
    for (uint32_t u = 0; u < m_caps.m_numTmus && u < 8; ++u) {
        CGxAppRenderState& state = m_appRenderStates[GxRs_Texture0 + u];
        CGxTex* tex = static_cast<CGxTex*>(state.m_value.AsPtr());
        if (tex != nullptr && (tex->m_needsUpdate || tex->m_needsFlagUpdate)) {
            IRsForceUpdate(EGxRenderState(GxRs_Texture0 + u));
        }
    }
    IRsSync(0);
    IStateSyncLights();
    if (m_masterEnables != m_syncedMasterEnables) {
        int on = 0;
        if (NeedsUpdate(m_masterEnables, m_syncedMasterEnables, 0, 0, GxMasterEnable_PolygonFill, on)) {
            GXGL(PolygonMode)(GL_FRONT_AND_BACK, on ? GL_FILL : GL_LINE);
        }
        m_syncedMasterEnables = m_masterEnables;
    }
    IStateSyncXforms();
    SendViewport(false);
    IStateSyncVertexPtrs();
    IStateSyncIndexPtr();
}

/// The defaults of every new context.
void CGxDeviceOpenGl::IStateSetContextDefaults() {
    DsInit();
    GXGL(MatrixMode)(GL_MODELVIEW);
    m_ds[Ds_MatrixMode] = GL_MODELVIEW;
    GXGL(LoadIdentity)();
    const GLfloat planeR[4] = {0.0f, 0.0f, 1.0f, 0.0f};
    const GLfloat planeQ[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    uint32_t units = glMaxTextureUnitsARB < 8 ? glMaxTextureUnitsARB : 8;
    for (uint32_t u = 0; u < units; ++u) {
        DsSet(Ds_ActiveTexture, u, 1);
        GXGL(TexGenfv)(GL_R, GL_EYE_PLANE, planeR);
        GXGL(TexGenfv)(GL_R, GL_OBJECT_PLANE, planeR);
        GXGL(TexGenfv)(GL_Q, GL_EYE_PLANE, planeQ);
        GXGL(TexGenfv)(GL_Q, GL_OBJECT_PLANE, planeQ);
    }
    DsSet(Ds_ActiveTexture, 0, 1);
    for (uint32_t i = 0; i < Gx_MaxLights; ++i) {
        m_lights[i].m_enabled = 0;
        m_lights[i].m_changed = 0xFF;
        m_lights[i].m_applicable = 0xFF;
    }
    const GLfloat zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    GXGL(LightModelfv)(GL_LIGHT_MODEL_AMBIENT, zero);
    GXGL(LightModeli)(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
    IXformSetModelView(m_xforms[GxXform_World].TopRead() * m_xforms[GxXform_View].TopRead());
    m_viewportDirty = 1;
    GXGL(EnableClientState)(GL_VERTEX_ARRAY);
    GXGL(ColorMaterial)(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    GXGL(Enable)(GL_COLOR_MATERIAL);
    GXGL(Enable)(GL_SCISSOR_TEST);
    GXGL(PixelStorei)(GL_UNPACK_ALIGNMENT, 1);
    GXGL(PixelStorei)(GL_PACK_ALIGNMENT, 1);
    m_sentViewport[0] = m_sentViewport[1] = m_sentViewport[2] = m_sentViewport[3] = -1;
    m_sentDepthRange[0] = m_sentDepthRange[1] = -1.0f;
    m_sentClearColor = -1;
    m_primVertexDirty = 0x1FFF;
    m_primIndexDirty = 1;
}

// ---------------------------------------------------------------------------
// Gamma
// ---------------------------------------------------------------------------

/// Remembers the value and, in full screen only, sends its ramps.
void CGxDeviceOpenGl::DeviceSetGamma(float gamma) {
    m_gammaValue = gamma;
    if (gamma > 0.0f) {
        GammaRampFromValue(gamma, m_currentGamma);
    }
    if (gamma > 0.0f && m_presentationMode == 2 && m_glWindow != nullptr) {
        SDL_Window* window = PlatformGLWindowSdl(m_glWindow);
        PlatformDisplaySaveGamma(window);
        PlatformDisplaySetGamma(window, m_currentGamma.red, m_currentGamma.green, m_currentGamma.blue);
    }
}

/// Gives the display its own ramps back; the ramp's values are not used.
void CGxDeviceOpenGl::DeviceSetGamma(const CGxGammaRamp& /*ramp*/) {
    m_gammaValue = 0.0f;
    m_currentGamma = m_systemGamma;
    if (m_glWindow != nullptr) {
        PlatformDisplayRestoreGamma(PlatformGLWindowSdl(m_glWindow));
    }
}
