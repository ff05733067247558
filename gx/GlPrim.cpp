#include "gx/CGxDeviceOpenGl.h"
#include "gx/GlExtensions.h"
#include "gx/Gx.h"
#include "gx/GxInternal.h"

uint32_t GxBrokerLastSelected(const CGxPool* pool);

namespace {

const GLenum s_primMode[GxPrims_Last] = {GL_POINTS,    GL_LINES,          GL_LINE_STRIP,
                                         GL_TRIANGLES, GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN};
// The indices of a draw's first primitive, for each kind.
const uint32_t s_firstPrimIndices[GxPrims_Last] = {1, 2, 2, 3, 3, 3};
const GLint s_vaSize[4] = {4, 2, 3, 2};
const GLenum s_vaType[4] = {GL_UNSIGNED_BYTE, GL_FLOAT, GL_FLOAT, GL_SHORT};

}  // namespace

/// Resolves where a buffer's data lies for an array or index pointer:
/// binds its buffer object (or none) and returns the offset or address.
void* CGxDeviceOpenGl::ResolveAddress(CGxBuf* buf, EDeviceState bindState, uint32_t /*glTarget*/) {
    CGxPool* pool = buf->m_pool;
    if (PoolIsBrokered(pool)) {
        DsSet(bindState, GxBrokerLastSelected(pool));
        return reinterpret_cast<void*>(uintptr_t(buf->m_base));
    }
    if (PoolIsVbo(pool)) {
        DsSet(bindState, uint32_t(pool->m_apiSpecific));
        return reinterpret_cast<void*>(uintptr_t(buf->m_base));
    }
    DsSet(bindState, 0);
    return reinterpret_cast<uint8_t*>(pool->m_apiSpecific) + buf->m_base;
}

/// Draws the batches from the current sources, unless one of them lost its
/// data.
void CGxDeviceOpenGl::PrimRender(const CGxBatch* batches, uint32_t count) {
    if (m_glWindow == nullptr) {
        return;
    }
    for (uint32_t a = 0; a < GxVAs_Last; ++a) {
        if ((m_primVertexMask & (1u << a)) && (m_primVertexBuf[a] == nullptr || !GxBufValid(m_primVertexBuf[a]) ||
                                               m_primVertexBuf[a]->m_pool->m_apiSpecific == 0)) {
            DbgPrintf("CGxDeviceOpenGl::PrimRender(): invalid buf!\n");
            return;
        }
    }
    if (m_primIndexBuf == nullptr || !GxBufValid(m_primIndexBuf) || m_primIndexBuf->m_pool->m_apiSpecific == 0) {
        DbgPrintf("CGxDeviceOpenGl::PrimRender(): invalid buf!\n");
        return;
    }
    CGxDevice::PrimRender(batches, count);
    IStateSync();
    const bool warming = WarmsDraws();
    for (uint32_t i = 0; i < count; ++i) {
        const CGxBatch& b = batches[i];
        if (b.m_count == 0) {
            continue;
        }
        const void* indices = static_cast<const uint8_t*>(m_indexAddress) + size_t(b.m_start) * 2;
        const uint32_t kind = b.m_primType < GxPrims_Last ? uint32_t(b.m_primType) : 0u;
        GLenum mode = s_primMode[kind];
        const uint32_t n = warming && b.m_count > s_firstPrimIndices[kind] ? s_firstPrimIndices[kind] : b.m_count;
        // A warming draw names no range: the driver would shade every vertex
        // of the batch's range for the one primitive.
        if (g_gxGl.DrawRangeElements != nullptr && !warming) {
            GXGL(DrawRangeElements)(mode, b.m_minIndex, b.m_maxIndex, GLsizei(n), GL_UNSIGNED_SHORT, indices);
        } else {
            GXGL(DrawElements)(mode, GLsizei(n), GL_UNSIGNED_SHORT, indices);
        }
    }
}

/// Binds the arrays of the attributes whose source changed.
void CGxDeviceOpenGl::IStateSyncVertexPtrs() {
    if (!(m_primVertexMask & (1u << GxVA_Color0))) {
        CImVector c = m_appRenderStates[GxRs_MatDiffuse].m_value.GetAsCArgb();
        GXGL(Color4f)(c.r() / 255.0f, c.g() / 255.0f, c.b() / 255.0f, c.a() / 255.0f);
    }
    uint32_t dirty = m_primVertexDirty;
    if (dirty == 0) {
        ISyncNormalArray();
        return;
    }
    for (uint32_t a = 0; a < GxVAs_Last; ++a) {
        if (!(dirty & (1u << a))) {
            continue;
        }
        bool enabled = (m_primVertexMask & (1u << a)) != 0;
        if (a >= GxVA_TexCoord0 && (a - GxVA_TexCoord0) >= m_caps.m_numTmus) {
            continue;
        }
        if (!enabled) {
            GX_ASSERT(a != GxVA_Position, "position array disabled");
            switch (a) {
                case GxVA_BlendWeight: DsSet(Ds_VertexAttribArray1, 0); break;
                case GxVA_BlendIndices: DsSet(Ds_VertexAttribArray7, 0); break;
                case GxVA_Normal: DsSet(Ds_NormalArray, 0); break;
                case GxVA_Color0: DsSet(Ds_ColorArray, 0); break;
                default:
                    if (a >= GxVA_TexCoord0) {
                        DsSet(Ds_ActiveTexture, a - GxVA_TexCoord0);
                        DsSet(EDeviceState(Ds_TextureArray0 + (a - GxVA_TexCoord0)), 0);
                    }
                    break;
            }
            continue;
        }
        CGxBuf* buf = m_primVertexBuf[a];
        const CGxVADesc& d = m_primVertexDesc[a];
        const uint8_t* base = static_cast<const uint8_t*>(ResolveAddress(buf, Ds_ArrayBuffer, GL_ARRAY_BUFFER_ARB));
        const void* ptr = base + d.offset;
        GLint size = s_vaSize[d.type & 3];
        GLenum type = s_vaType[d.type & 3];
        GLsizei stride = GLsizei(d.stride);
        switch (a) {
            case GxVA_Position: GXGL(VertexPointer)(size, type, stride, ptr); break;
            case GxVA_BlendWeight:
            case GxVA_BlendIndices:
                if (glARBVertexProgram) {
                    GXGL(VertexAttribPointerARB)(a == GxVA_BlendWeight ? 1 : 7, size, type, GL_TRUE, stride, ptr);
                }
                DsSet(a == GxVA_BlendWeight ? Ds_VertexAttribArray1 : Ds_VertexAttribArray7, 1);
                break;
            case GxVA_Normal:
                // Enabled by ISyncNormalArray, only while something reads it.
                GXGL(NormalPointer)(type, stride, ptr);
                break;
            case GxVA_Color0:
                // Colours are 0xAARRGGBB words: B, G, R, A in memory.
                GXGL(ColorPointer)(m_caps.m_colorFormat == 1 ? 4 : GL_BGRA, type, stride, ptr);
                DsSet(Ds_ColorArray, 1);
                break;
            default: {
                uint32_t unit = a - GxVA_TexCoord0;
                DsSet(Ds_ActiveTexture, unit);
                GXGL(TexCoordPointer)(size, type, stride, ptr);
                DsSet(EDeviceState(Ds_TextureArray0 + unit), 1);
                break;
            }
        }
    }
    m_primVertexDirty = 0;
    ISyncNormalArray();
}

/// Enables the normal array while the vertices have normals and the draw
/// reads them: lighting, a bound vertex program, or a texture-coordinate
/// generation from normals on an enabled stage. An array that nothing reads
/// changes no pixel, yet the driver keys its generated programs on the
/// arrays enabled, and would build a second copy of the same program.
void CGxDeviceOpenGl::ISyncNormalArray() {
    bool read = m_appRenderStates[GxRs_Lighting].m_value.AsInt() != 0 && MasterEnable(GxMasterEnable_Lighting);
    read = read || DsGet(Ds_VertexProgram) != 0;
    uint32_t units = m_caps.m_numTmus < 8 ? m_caps.m_numTmus : 8;
    for (uint32_t u = 0; u < units && !read; ++u) {
        if (DsGet(EDeviceState(Ds_TexTarget0 + u)) == 0) {
            continue;
        }
        for (uint32_t c = 0; c < 3 && !read; ++c) {
            uint32_t mode = DsGet(EDeviceState(Ds_TexGenS0 + 8 * c + u));
            read = mode == GL_SPHERE_MAP || mode == GL_REFLECTION_MAP || mode == GL_NORMAL_MAP;
        }
    }
    DsSet(Ds_NormalArray, (m_primVertexMask & (1u << GxVA_Normal)) != 0 && read ? 1 : 0);
}

/// Resolves the index address when the index source changed.
void CGxDeviceOpenGl::IStateSyncIndexPtr() {
    if (!m_primIndexDirty || m_primIndexBuf == nullptr) {
        return;
    }
    CGxPool* pool = m_primIndexBuf->m_pool;
    if (PoolIsBrokered(pool)) {
        GX_ASSERT(m_primIndexBuf->m_base == 0, "m_primIndexBuf->m_base == 0");
    }
    m_indexAddress = ResolveAddress(m_primIndexBuf, Ds_ElementArrayBuffer, GL_ELEMENT_ARRAY_BUFFER_ARB);
    m_primIndexDirty = 0;
}

/// Sets the OpenGL point size at once.
void CGxDeviceOpenGl::PrimPointSize(float size) {
    if (m_glWindow != nullptr) {
        GXGL(PointSize)(size);
    }
}

/// Sets the OpenGL line width at once.
void CGxDeviceOpenGl::PrimLineWidth(float width) {
    if (m_glWindow != nullptr) {
        GXGL(LineWidth)(width);
    }
}
