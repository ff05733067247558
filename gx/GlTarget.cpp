#include <algorithm>

#include "gx/CGxDeviceOpenGl.h"
#include "gx/GlExtensions.h"
#include "gx/GxInternal.h"

namespace {

const GLenum s_copyTexFmt[GxTexFormats_Last] = {0,       GL_RGBA8, GL_RGBA4, GL_RGB5_A1,
                                                GL_RGB5, GL_RGBA8, GL_RGBA8, GL_RGBA8};

// Reads a clamped window rectangle in FORMAT/TYPE into OUT with the top row
// first; OUT is emptied for an empty rectangle or without a window. The
// window's rows run bottom-up from WINDOWTOP; a render target drawn through
// the flipped projection (TOPFIRST) holds its top row first already.
template <typename T>
void ReadRectTopDown(const CiRect& rect, bool haveWindow, bool topFirst, int32_t windowTop, GLenum format, GLenum type,
                     TQGrowableArray<T>& out) {
    int32_t w = rect.maxx - rect.minx;
    int32_t h = rect.maxy - rect.miny;
    if (w <= 0 || h <= 0 || !haveWindow) {
        out.SetCount(0);
        return;
    }
    out.SetCount(uint32_t(w) * uint32_t(h));
    if (topFirst) {
        GXGL(ReadPixels)(rect.minx, rect.miny, w, h, format, type, out.Ptr());
        return;
    }
    GXGL(ReadPixels)(rect.minx, windowTop - rect.maxy, w, h, format, type, out.Ptr());
    T* data = out.Ptr();
    for (int32_t i = 0; i < h / 2; ++i) {
        T* top = data + size_t(i) * w;
        std::swap_ranges(top, top + w, data + size_t(h - 1 - i) * w);
    }
}

}  // namespace

/// Whether drawing goes through the flipped projection: into a render
/// target, whose image then holds its top row first as a texture's does.
bool CGxDeviceOpenGl::DrawsFlipped() const {
    bool onTarget = m_renderTargets[0].m_texture != nullptr || m_renderTargets[1].m_texture != nullptr;
    return onTarget && !m_caps.m_rttNoFlip;
}

/// Reads a rectangle of the colour buffer as 0xAARRGGBB words, top row first.
void CGxDeviceOpenGl::DeviceReadPixels(CiRect& rect, TQGrowableArray<CImVector>& pixels) {
    ClampRectToWindow(rect);
    ReadRectTopDown(rect, m_glWindow != nullptr, DrawsFlipped(), int32_t(m_curWindowRect.maxy), GL_BGRA,
                    GL_UNSIGNED_INT_8_8_8_8_REV, pixels);
}

/// Reads a rectangle of the depth buffer, top row first.
void CGxDeviceOpenGl::DeviceReadDepths(CiRect& rect, TQGrowableArray<float>& depths) {
    ClampRectToWindow(rect);
    ReadRectTopDown(rect, m_glWindow != nullptr, DrawsFlipped(), int32_t(m_curWindowRect.maxy), GL_DEPTH_COMPONENT,
                    GL_FLOAT, depths);
}

bool CGxDeviceOpenGl::WarmsDraws() const {
    return m_warming && m_renderTargets[0].m_texture == nullptr && m_renderTargets[1].m_texture == nullptr;
}

/// Warming ends with its draws finished: left to be drawn with the next
/// frame's, the driver's threads took about a frame's CPU more over them.
void CGxDeviceOpenGl::DeviceSetWarming(int warming) {
    if (m_warming && !warming && m_glWindow != nullptr) {
        GXGL(Finish)();
    }
    CGxDevice::DeviceSetWarming(warming);
}

/// Makes (or resizes) the framebuffer object that render targets draw into.
bool CGxDeviceOpenGl::RenderTargetCreate() {
    GX_ASSERT(m_renderTargetType != 0, "m_renderTargetType != kRenderTargetType_None");
    if (m_fbo == 0) {
        GXGL(GenFramebuffers)(1, &m_fbo);
        GXGL(GenRenderbuffers)(1, &m_fboColor);
        GXGL(GenRenderbuffers)(1, &m_fboDepth);
        m_fboWidth = 0;
        m_fboHeight = 0;
    }
    return m_fbo != 0;
}

/// Gives up the framebuffer object (context removal).
void CGxDeviceOpenGl::RenderTargetRelease() {
    if (m_fbo != 0 && m_glWindow != nullptr) {
        GXGL(BindFramebuffer)(GL_FRAMEBUFFER, 0);
        GXGL(DeleteFramebuffers)(1, &m_fbo);
        GXGL(DeleteRenderbuffers)(1, &m_fboColor);
        GXGL(DeleteRenderbuffers)(1, &m_fboDepth);
    }
    m_fbo = m_fboColor = m_fboDepth = 0;
    m_fboWidth = m_fboHeight = 0;
    m_renderTargetType = 0;
    for (uint32_t i = 0; i < GxBuffers_Last; ++i) {
        m_renderTargets[i] = CGxRenderTarget();
    }
}

/// Draws into a texture (or back into the window). The image drawn into a
/// target reaches its texture when the target changes.
void CGxDeviceOpenGl::DeviceSetRenderTarget(EGxBuffer buffer, CGxTex* texture, uint32_t selector) {
    if (m_glWindow == nullptr) {
        return;
    }
    if (m_renderTargetType == 0) {
        m_renderTargetType = 1;
        GXGL(Finish)();
        DbgPrintf("Creating Render Target, type = %s\n", "framebuffer object");
        RenderTargetCreate();
        DbgPrintf("Finished Creating Render Target");
    }
    CGxRenderTarget& entry = m_renderTargets[buffer];
    if (entry.m_texture == texture && entry.m_selector == selector) {
        return;
    }
    CGxDevice::DeviceSetRenderTarget(buffer, texture, selector);
    if (entry.m_pending != nullptr) {
        CGxTex* done = entry.m_pending;
        GXGL(Finish)();
        if (done->m_apiSpecificData == 0) {
            GLuint name = 0;
            GXGL(GenTextures)(1, &name);
            done->m_apiSpecificData = name;
            done->m_needsCreation = 1;
            done->m_needsFlagUpdate = 1;
        }
        BindTexture(done, kNullTmu);
        if (done->m_needsFlagUpdate) {
            ITexSetFlags(done);
        }
        GLsizei w = GLsizei(done->m_width);
        GLsizei h = GLsizei(done->m_height);
        if (done->m_needsCreation) {
            GXGL(CopyTexImage2D)(GL_TEXTURE_2D, 0, s_copyTexFmt[done->m_format], 0, 0, w, h, 0);
        } else {
            GXGL(CopyTexSubImage2D)(GL_TEXTURE_2D, 0, 0, 0, 0, 0, w, h);
        }
        done->m_needsCreation = 0;
        entry.m_pending = nullptr;
    }
    if (texture != nullptr) {
        entry.m_pending = texture;
    }
    CGxTex* drawing = m_renderTargets[0].m_pending ? m_renderTargets[0].m_pending : m_renderTargets[1].m_pending;
    if (drawing != nullptr) {
        if (m_fboWidth != drawing->m_width || m_fboHeight != drawing->m_height) {
            GXGL(BindRenderbuffer)(GL_RENDERBUFFER, m_fboColor);
            GXGL(RenderbufferStorage)(GL_RENDERBUFFER, GL_RGBA8, GLsizei(drawing->m_width), GLsizei(drawing->m_height));
            GXGL(BindRenderbuffer)(GL_RENDERBUFFER, m_fboDepth);
            GXGL(RenderbufferStorage)
            (GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, GLsizei(drawing->m_width), GLsizei(drawing->m_height));
            GXGL(BindRenderbuffer)(GL_RENDERBUFFER, 0);
            m_fboWidth = drawing->m_width;
            m_fboHeight = drawing->m_height;
        }
        GXGL(BindFramebuffer)(GL_FRAMEBUFFER, m_fbo);
        GXGL(FramebufferRenderbuffer)(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_fboColor);
        GXGL(FramebufferRenderbuffer)(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_fboDepth);
        GLenum status = GXGL(CheckFramebufferStatus)(GL_FRAMEBUFFER);
        GX_ASSERT(status == GL_FRAMEBUFFER_COMPLETE, "render target framebuffer complete");
    } else {
        GXGL(BindFramebuffer)(GL_FRAMEBUFFER, 0);
    }
    SendViewport(true);
    IXformSetProjection();
}
