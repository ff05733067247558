#include "gx/CGxDevice.h"
#include "gx/GxInternal.h"

namespace {

const uint32_t s_texFormatBitDepth[GxTexFormats_Last] = {0, 32, 16, 16, 16, 4, 8, 8};

}  // namespace

/// Bits per texel of a storage format (0 outside the table).
uint32_t GxTexFormatBitDepth(EGxTexFormat format) {
    return format < GxTexFormats_Last ? s_texFormatBitDepth[format] : 0;
}

/// Stores the parameters; everything is pending, nothing is in OpenGL.
void CGxTex::Init(EGxTexTarget target, uint32_t width, uint32_t height, uint32_t depth, EGxTexFormat format,
                  EGxTexFormat dataFormat, CGxTexFlags flags, void* userArg, GXTEXUPDATEFUNC userFunc) {
    m_needsUpdate = 1;
    m_needsCreation = 1;
    m_needsFlagUpdate = 1;
    m_lastBoundFrame = 0xFFFFFFFFu;
    m_width = width;
    m_height = height;
    m_depth = depth;
    m_target = target;
    m_format = format;
    m_dataFormat = dataFormat;
    m_flags = flags;
    m_userArg = userArg;
    m_userFunc = userFunc;
    m_apiSpecificData = 0;
    SetWholeDirty();
}

/// The nothing-pending rectangle: uniting it with any rectangle gives that.
void CGxTex::SetNothingPending() { m_updateRect = CiRect(int32_t(m_height), int32_t(m_width), 0, 0); }

/// The whole texture is dirty.
void CGxTex::SetWholeDirty() { m_updateRect = CiRect(0, 0, int32_t(m_height), int32_t(m_width)); }

/// A two-dimensional texture whose data format is its format.
int CGxDevice::TexCreate(uint32_t width, uint32_t height, EGxTexFormat format, CGxTexFlags flags, void* userArg,
                         GXTEXUPDATEFUNC userFunc, CGxTex*& out) {
    return CGxDevice::TexCreate(GxTex_2d, width, height, 0, format, format, flags, userArg, userFunc, out);
}

/// Allocates, initialises, lists and counts a texture; no OpenGL call.
int CGxDevice::TexCreate(EGxTexTarget target, uint32_t width, uint32_t height, uint32_t depth, EGxTexFormat format,
                         EGxTexFormat dataFormat, CGxTexFlags flags, void* userArg, GXTEXUPDATEFUNC userFunc,
                         CGxTex*& out) {
    CGxTex* tex = new CGxTex;
    tex->Init(target, width, height, depth, format, dataFormat, flags, userArg, userFunc);
    m_texList.LinkNode(tex, LINK_BEFORE, nullptr);
    m_perfCounting[GxPerf_Textures] += 1;
    m_perfCounting[GxPerf_TextureBytes] += ITexComputeByteSize(tex, 0xFFFFFFFFu, 0xFFFFFFFFu);
    out = tex;
    return 1;
}

/// Unlinks, uncounts and frees a texture.
void CGxDevice::TexDestroy(CGxTex* tex) {
    m_texList.UnlinkNode(tex);
    m_perfCounting[GxPerf_Textures] -= 1;
    m_perfCounting[GxPerf_TextureBytes] -= ITexComputeByteSize(tex, 0xFFFFFFFFu, 0xFFFFFFFFu);
    for (uint32_t i = 0; i < GxBuffers_Last; ++i) {
        if (m_renderTargets[i].m_texture == tex) {
            m_renderTargets[i].m_texture = nullptr;
        }
        if (m_renderTargets[i].m_pending == tex) {
            m_renderTargets[i].m_pending = nullptr;
        }
    }
    delete tex;
}

/// New flags mark the texture for a flag update.
void CGxDevice::TexSetFlags(CGxTex* tex, CGxTexFlags flags) {
    if (tex->m_flags != flags) {
        tex->m_flags = flags;
        tex->m_needsFlagUpdate = 1;
    }
}

/// A new callback makes the whole texture dirty.
void CGxDevice::TexSetUserData(CGxTex* tex, GXTEXUPDATEFUNC userFunc, void* userArg) {
    tex->m_userFunc = userFunc;
    tex->m_userArg = userArg;
    tex->m_needsUpdate = 1;
    tex->SetWholeDirty();
}

/// Stores the data format; nothing becomes dirty.
void CGxDevice::TexSetDataFormat(CGxTex* tex, EGxTexFormat format) { tex->m_dataFormat = format; }

/// Unites the rectangle with the dirty one (an empty one means all).
void CGxDevice::TexMarkForUpdate(CGxTex* tex, const CiRect& rect, int immediate) {
    tex->m_needsUpdate = 1;
    if (rect.miny < rect.maxy && rect.minx < rect.maxx) {
        CiRect& u = tex->m_updateRect;
        u.miny = rect.miny < u.miny ? rect.miny : u.miny;
        u.minx = rect.minx < u.minx ? rect.minx : u.minx;
        u.maxy = rect.maxy > u.maxy ? rect.maxy : u.maxy;
        u.maxx = rect.maxx > u.maxx ? rect.maxx : u.maxx;
    } else {
        tex->SetWholeDirty();
    }
    if (immediate) {
        ITexMarkAsUpdated(tex);
    }
}

/// Ends an update: counts it and leaves nothing pending.
void CGxDevice::ITexMarkAsUpdated(CGxTex* tex) {
    if (!tex->m_needsUpdate) {
        return;
    }
    m_perfCounting[GxPerf_TexUploads] += 1;
    const CiRect& r = tex->m_updateRect;
    uint32_t w = r.maxx > r.minx ? uint32_t(r.maxx - r.minx) : 0;
    uint32_t h = r.maxy > r.miny ? uint32_t(r.maxy - r.miny) : 0;
    m_perfCounting[GxPerf_TexUploadBytes] += ITexComputeByteSize(tex, w, h);
    tex->m_needsUpdate = 0;
    tex->SetNothingPending();
}

/// Bytes of a texture for the statistics (mip chain for filters 3 and 4).
uint32_t CGxDevice::ITexComputeByteSize(const CGxTex* tex, uint32_t width, uint32_t height) const {
    uint32_t w = width == 0xFFFFFFFFu ? tex->m_width : width;
    uint32_t h = height == 0xFFFFFFFFu ? tex->m_height : height;
    w = QShr32(w, m_baseMipLevel);
    h = QShr32(h, m_baseMipLevel);
    uint32_t bytes = uint32_t(uint64_t(w) * h * GxTexFormatBitDepth(tex->m_format) / 8);
    EGxTexFilter filter = tex->m_flags.Filter();
    if (filter == GxTex_LinearMipNearest || filter == GxTex_LinearMipLinear) {
        uint32_t quarter = bytes / 4;
        w >>= 1;
        h >>= 1;
        while (w != 0 && h != 0) {
            bytes += quarter;
            quarter /= 4;
            w >>= 1;
            h >>= 1;
        }
    }
    return bytes;
}

/// Counts a texture bound for the first time this frame.
void CGxDevice::ITexBind(CGxTex* tex) {
    uint32_t frame = m_perfCounting[GxPerf_FrameNumber];
    if (tex->m_lastBoundFrame != frame) {
        tex->m_lastBoundFrame = frame;
        m_perfCounting[GxPerf_TexBinds] += 1;
        m_perfCounting[GxPerf_TexBindBytes] += ITexComputeByteSize(tex, 0xFFFFFFFFu, 0xFFFFFFFFu);
    }
}
