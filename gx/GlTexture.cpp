#include <cstring>

#include "gx/CGxDeviceOpenGl.h"
#include "gx/GlExtensions.h"
#include "gx/Gx.h"
#include "gx/GxInternal.h"

namespace {

const GLenum s_convertTexFmt[GxTexFormats_Last] = {
    0,
    GL_RGBA8,
    GL_RGBA4,
    GL_RGB5_A1,
    GL_RGB5,
    GL_COMPRESSED_RGBA_S3TC_DXT1_EXT,
    GL_COMPRESSED_RGBA_S3TC_DXT3_EXT,
    GL_COMPRESSED_RGBA_S3TC_DXT5_EXT,
};
const uint32_t s_dataFormatSize[GxTexFormats_Last] = {0, 4, 2, 2, 2, 0, 0, 0};
const GLenum s_convertDataFmt[GxTexFormats_Last] = {0, GL_BGRA, GL_BGRA, GL_BGRA, GL_RGB, 0, 0, 0};
const GLenum s_convertDataType[GxTexFormats_Last] = {
    0,
    GL_UNSIGNED_INT_8_8_8_8_REV,
    GL_UNSIGNED_SHORT_4_4_4_4_REV,
    GL_UNSIGNED_SHORT_1_5_5_5_REV,
    GL_UNSIGNED_SHORT_5_6_5,
    0,
    0,
    0,
};
const GLint s_minFilter[GxTexFilters_Last] = {
    GL_NEAREST,
    GL_LINEAR,
    GL_NEAREST_MIPMAP_NEAREST,
    GL_LINEAR_MIPMAP_NEAREST,
    GL_LINEAR_MIPMAP_LINEAR,
    GL_LINEAR_MIPMAP_LINEAR,
};

bool IsDxt(EGxTexFormat f) { return f >= GxTex_Dxt1 && f <= GxTex_Dxt5; }

// The decoder of DXT data into RGB 565 pixels, installed by the textures
// layer (which owns the block decoders).
GXDXTDECODEFUNC s_dxtDecoder = nullptr;
// Scratch of decoded pixels, grown only.
TQGrowableArray<uint8_t> s_dxtScratch;
// Scratch of 8-bit texels packed into 4-bit ones, grown only.
TQGrowableArray<uint16_t> s_packScratch;

// One channel of 8 bits at 4: the nearest of the 16 levels, as OpenGL
// rounds when it stores such a texel itself.
uint32_t FourBits(uint32_t v) { return (v + 8) / 17; }

// Packs a w x h rectangle of ARGB 8888 texels (rows `stride` bytes apart)
// into ARGB 4444 ones, rows side by side; returns the packed rows.
const uint16_t* PackArgb4444(const uint8_t* from, uint32_t stride, int32_t w, int32_t h) {
    uint32_t count = uint32_t(w) * uint32_t(h);
    if (s_packScratch.Count() < count) {
        s_packScratch.SetCount(count);
    }
    uint16_t* out = s_packScratch.Ptr();
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = from + size_t(y) * stride;
        for (int32_t x = 0; x < w; ++x) {
            uint32_t argb = 0;
            std::memcpy(&argb, row + size_t(x) * 4, sizeof argb);
            *out++ = uint16_t(FourBits(argb >> 24) << 12 | FourBits((argb >> 16) & 0xFF) << 8 |
                              FourBits((argb >> 8) & 0xFF) << 4 | FourBits(argb & 0xFF));
        }
    }
    return s_packScratch.Ptr();
}

}  // namespace

/// Installs the decoder that uncompressed storage of DXT data needs.
void GxTexSetDxtDecoder(GXDXTDECODEFUNC decoder) { s_dxtDecoder = decoder; }

/// The base creation; no OpenGL call here.
int CGxDeviceOpenGl::TexCreate(uint32_t width, uint32_t height, EGxTexFormat format, CGxTexFlags flags, void* userArg,
                               GXTEXUPDATEFUNC userFunc, CGxTex*& out) {
    return CGxDevice::TexCreate(width, height, format, flags, userArg, userFunc, out);
}

/// Deletes the OpenGL name, then the record.
void CGxDeviceOpenGl::TexDestroy(CGxTex* tex) {
    if (tex->m_apiSpecificData != 0) {
        if (m_glWindow != nullptr) {
            GLuint name = tex->m_apiSpecificData;
            GXGL(DeleteTextures)(1, &name);
        }
        tex->m_apiSpecificData = 0;
    }
    for (uint32_t s = 0; s < 8; ++s) {
        if (m_appRenderStates[GxRs_Texture0 + s].m_value.AsPtr() == tex) {
            m_appRenderStates[GxRs_Texture0 + s].m_value = CGxStateBom::FromPtr(nullptr);
            m_hwRenderStates[GxRs_Texture0 + s] = CGxStateBom::FromPtr(nullptr);
        }
    }
    CGxDevice::TexDestroy(tex);
}

/// Binds the texture's name on a unit (kNullTmu: unit 0).
void CGxDeviceOpenGl::BindTexture(CGxTex* tex, uint32_t unit) {
    if (unit == kNullTmu) {
        DsSet(Ds_ActiveTexture, 0);
        IRsForceUpdate(GxRs_Texture0);
        unit = 0;
    }
    GX_ASSERT(DsGet(Ds_ActiveTexture) == unit, "DsGet(Ds_ActiveTexture) == tmuToUse");
    GXGL(BindTexture)(GL_TEXTURE_2D, tex->m_apiSpecificData);
}

/// Performs a pending update on unit 0.
void CGxDeviceOpenGl::ITexMarkAsUpdated(CGxTex* tex) { ITexMarkAsUpdated(tex, kNullTmu); }

/// Fetches the dirty levels through the callback and uploads them.
void CGxDeviceOpenGl::ITexMarkAsUpdated(CGxTex* tex, uint32_t unit) {
    GX_ASSERT(tex != nullptr, "texId");
    if (!m_contextReady || m_glWindow == nullptr) {
        return;
    }
    if (tex->m_needsUpdate) {
        if (tex->m_apiSpecificData == 0) {
            GLuint name = 0;
            GXGL(GenTextures)(1, &name);
            tex->m_apiSpecificData = name;
            BindTexture(tex, unit);
            tex->m_needsFlagUpdate = 1;
            ITexSetFlags(tex);
            if (glSGISTextureLod && IsDxt(tex->m_format)) {
                uint32_t shortEdge = tex->m_width < tex->m_height ? tex->m_width : tex->m_height;
                GX_ASSERT(shortEdge >= 4, "shortEdge >= 4");
                int maxLod = 0;
                while (shortEdge > 4) {
                    shortEdge >>= 1;
                    ++maxLod;
                }
                GXGL(TexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, maxLod);
            }
        } else {
            BindTexture(tex, unit);
            // A texture handed to a new owner (a parked one taken again) may
            // come with other flags: the driver must have them before the
            // pixels, or a level uploaded for mip generation leaves the other
            // levels with the last owner's texels.
            if (tex->m_needsFlagUpdate) {
                ITexSetFlags(tex);
            }
        }
        EGxTexFilter filter = tex->m_flags.Filter();
        bool chain =
            tex->m_flags.BaseMipOnly() || (filter >= GxTex_NearestMipNearest && !tex->m_flags.GenerateMipMaps());
        uint32_t first = 0;
        uint32_t end = 1;
        uint32_t w = tex->m_width;
        uint32_t h = tex->m_height;
        if (chain) {
            uint32_t larger = w > h ? w : h;
            uint32_t count = 1;
            while (larger > 1) {
                larger >>= 1;
                ++count;
            }
            first = m_baseMipLevel < count - 1 ? m_baseMipLevel : count - 1;
            w = QShr32(w, first);
            h = QShr32(h, first);
            w = w ? w : 1;
            h = h ? h : 1;
            end = tex->m_flags.BaseMipOnly() ? first + 1 : count;
        }
        uint32_t stride = 0;
        const void* pixels = nullptr;
        tex->m_userFunc(GxTex_Lock, tex->m_width, tex->m_height, 0, 0, tex->m_userArg, stride, pixels);
        // An owner may wait for its pixels at the lock, and the reads that
        // finish meanwhile upload their own textures, binding them: this
        // texture is bound again on its unit before its levels go up.
        if (unit != kNullTmu) {
            DsSet(Ds_ActiveTexture, unit);
        }
        BindTexture(tex, unit);
        for (uint32_t level = first; level < end; ++level) {
            tex->m_userFunc(GxTex_GetLevel, w, h, 0, level, tex->m_userArg, stride, pixels);
            if (!tex->m_flags.RenderTarget()) {
                ITexDownload(tex, w, h, level, first, stride, pixels);
            }
            if (level == first && tex->m_flags.GenerateMipMaps()) {
                break;
            }
            w = w > 1 ? w >> 1 : 1;
            h = h > 1 ? h >> 1 : 1;
        }
        tex->m_userFunc(GxTex_Unlock, tex->m_width, tex->m_height, 0, 0, tex->m_userArg, stride, pixels);
        if (!tex->m_flags.RenderTarget()) {
            tex->m_needsCreation = 0;
        }
    }
    if (tex->m_needsFlagUpdate) {
        if (tex->m_apiSpecificData != 0) {
            BindTexture(tex, unit == kNullTmu ? kNullTmu : unit);
            ITexSetFlags(tex);
        }
    }
    CGxDevice::ITexMarkAsUpdated(tex);
}

/// Uploads the dirty part of one level.
void CGxDeviceOpenGl::ITexDownload(CGxTex* tex, uint32_t width, uint32_t height, uint32_t level, uint32_t firstLevel,
                                   uint32_t stride, const void* pixels) {
    const CiRect& r = tex->m_updateRect;
    int32_t minX = r.minx >> level;
    int32_t minY = r.miny >> level;
    int32_t maxX = (r.maxx >> level) + 1;
    int32_t maxY = (r.maxy >> level) + 1;
    maxX = maxX < int32_t(width) ? maxX : int32_t(width);
    maxY = maxY < int32_t(height) ? maxY : int32_t(height);
    int32_t w = maxX - minX;
    int32_t h = maxY - minY;
    if (w <= 0 || h <= 0 || pixels == nullptr) {
        return;
    }
    GLint glLevel = GLint(level - firstLevel);
    EGxTexFormat format = tex->m_format;
    GX_ASSERT(format >= GxTex_Argb8888 && format <= GxTex_Dxt5, "texture format");
    if (format < GxTex_Argb8888 || format > GxTex_Dxt5) {
        return;
    }
    if (IsDxt(format)) {
        uint32_t bits = GxTexFormatBitDepth(format);
        GLsizei size = GLsizei(bits * uint32_t(w > 4 ? w : 4) * uint32_t(h > 4 ? h : 4) / 8);
        if (!tex->m_needsCreation && w >= 4 && h >= 4) {
            GXGL(CompressedTexSubImage2D)
            (GL_TEXTURE_2D, glLevel, minX, minY, w, h, s_convertTexFmt[format], size, pixels);
        } else {
            GXGL(CompressedTexImage2D)(GL_TEXTURE_2D, glLevel, s_convertTexFmt[format], w, h, 0, size, pixels);
        }
        return;
    }
    EGxTexFormat dataFormat = tex->m_dataFormat;
    const uint8_t* src = static_cast<const uint8_t*>(pixels);
    int32_t srcMinX = minX;
    int32_t srcMinY = minY;
    if (IsDxt(dataFormat)) {
        // Whole blocks only: the rectangle starts on a block corner.
        minX &= ~3;
        minY &= ~3;
        w = maxX - minX;
        h = maxY - minY;
        if (s_dxtDecoder == nullptr) {
            return;  // nobody installed a decoder: the level stays as it was
        }
        uint32_t outStride = uint32_t(w) * 4;
        if (s_dxtScratch.Count() < uint32_t(w * h * 4)) {
            s_dxtScratch.SetCount(uint32_t(w * h * 4));
        }
        // Rows of DXT data are rows of 4 x 4 blocks of 2 x bits bytes.
        const uint8_t* from = src + size_t(minY / 4) * stride + size_t(minX / 4) * GxTexFormatBitDepth(dataFormat) * 2;
        s_dxtDecoder(dataFormat, uint32_t(w), uint32_t(h), from, stride, s_dxtScratch.Ptr(), outStride);
        src = s_dxtScratch.Ptr();
        dataFormat = GxTex_Argb8888;
        stride = outStride;
        srcMinX = 0;
        srcMinY = 0;
    }
    uint32_t bpp = s_dataFormatSize[dataFormat];
    if (bpp == 0) {
        return;
    }
    GLenum internal = m_textureQuality != 0 ? GL_RGBA8 : s_convertTexFmt[format];
    const void* from = src + size_t(srcMinY) * stride + size_t(srcMinX) * bpp;
    GLint rowLength = GLint(stride / bpp);
    if (internal == GL_RGBA4 && dataFormat == GxTex_Argb8888) {
        // OpenGL would repack the texels into its 4-bit storage one by one,
        // many times slower; handed packed, it stores them as they come.
        from = PackArgb4444(static_cast<const uint8_t*>(from), stride, w, h);
        dataFormat = GxTex_Argb4444;
        rowLength = w;
    }
    GXGL(PixelStorei)(GL_UNPACK_ROW_LENGTH, rowLength);
    if (tex->m_needsCreation) {
        GXGL(TexImage2D)
        (GL_TEXTURE_2D, glLevel, GLint(internal), w, h, 0, s_convertDataFmt[dataFormat], s_convertDataType[dataFormat],
         from);
    } else {
        GXGL(TexSubImage2D)
        (GL_TEXTURE_2D, glLevel, minX, minY, w, h, s_convertDataFmt[dataFormat], s_convertDataType[dataFormat], from);
    }
    GXGL(PixelStorei)(GL_UNPACK_ROW_LENGTH, 0);
}

/// Sends filters, wraps, mip generation and anisotropy of the bound texture.
void CGxDeviceOpenGl::ITexSetFlags(CGxTex* tex) {
    GX_ASSERT(tex->m_needsFlagUpdate, "texId->m_needsFlagUpdate");
    EGxTexFilter filter = tex->m_flags.Filter();
    filter = filter < GxTexFilters_Last ? filter : GxTex_Linear;
    GXGL(TexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, s_minFilter[filter]);
    GXGL(TexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter == GxTex_Nearest ? GL_NEAREST : GL_LINEAR);
    GLint clamp = glExtClampToEdge ? GL_CLAMP_TO_EDGE : GL_CLAMP;
    GXGL(TexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, tex->m_flags.WrapU() ? GL_REPEAT : clamp);
    GXGL(TexParameteri)(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, tex->m_flags.WrapV() ? GL_REPEAT : clamp);
    if (glSGISGenerateMipmap) {
        GXGL(TexParameteri)
        (GL_TEXTURE_2D, GL_GENERATE_MIPMAP_SGIS, tex->m_flags.GenerateMipMaps() ? GL_TRUE : GL_FALSE);
    }
    if (glExtTextureFilterAnisotropic) {
        GXGL(TexParameterf)(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT, float(tex->m_flags.MaxAnisotropy()));
    }
    tex->m_needsFlagUpdate = 0;
}

/// Every texture gives up its OpenGL name and will be rebuilt whole.
void CGxDeviceOpenGl::ITexForceRecreation() {
    for (CGxTex* tex = m_texList.Head(); tex != nullptr; tex = m_texList.Next(tex)) {
        if (tex->m_apiSpecificData == 0) {
            continue;
        }
        if (m_glWindow != nullptr) {
            GLuint name = tex->m_apiSpecificData;
            GXGL(DeleteTextures)(1, &name);
        }
        tex->m_apiSpecificData = 0;
        tex->m_needsCreation = 1;
        tex->m_needsFlagUpdate = 1;
        TexMarkForUpdate(tex, CiRect(), 0);
    }
    for (uint32_t s = 0; s < 8; ++s) {
        if (m_appRenderStates[GxRs_Texture0 + s].m_value.AsPtr() != nullptr) {
            IRsForceUpdate(EGxRenderState(GxRs_Texture0 + s));
        }
    }
}
