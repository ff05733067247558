// Texture images and queries: file types and alternate names, loading an
// image into an in-memory chain (synchronously by size, or asynchronously
// for the decoded image cache), queries on texture objects, and textures
// created by size whose pixels a callback supplies.

#include <cstdio>
#include <cstring>

#include "textures/Texture.h"
#include "textures/TextureCache.h"
#include "textures/TextureInternal.h"
#include "textures/Ztx.h"

namespace {

// Copies the name, cuts a 4-character extension; true when it was ".tga".
bool SplitName(const char* name, char* buffer) {
    QStrCopy(buffer, name, TEXTURE_NAME_CHARS);
    uint32_t len = QStrLen(buffer);
    if (len < 4 || buffer[len - 4] != '.') {
        return false;
    }
    bool tga = QStrCmpI(buffer + len - 3, "tga") == 0;
    buffer[len - 4] = 0;
    return tga;
}

// Completion of an image read for the decoded image cache: decodes into a
// chain of its own, or leaves the texture without one.
void AsyncLoadImageCallback(void* userArg) {
    CTexture* texture = static_cast<CTexture*>(userArg);
    QASSERT(texture);
    uint32_t size = 0;
    const void* bytes = TextureAsyncBytes(texture, &size);
    CZTXFile ztx;
    if (bytes && ztx.Source(bytes, size)) {
        texture->alphaDepth = ztx.m_alphaDepth;
        if (ztx.m_alphaDepth == 0) {
            texture->stateFlags |= TEXTURE_STATE_OPAQUE;
        }
        uint32_t width = ztx.m_width;
        uint32_t height = ztx.m_height;
        texture->baseMip = 0;
        RequestImageDimensions(&width, &height, &texture->baseMip);
        PIXEL_FORMAT format = texture->pixelFormat;
        if (format == PIXEL_PALETTE) {
            if (ztx.m_alphaDepth == 0) {
                format = PIXEL_RGB565;
            } else if (ztx.m_alphaDepth == 1) {
                format = PIXEL_ARGB1555;
            } else {
                format = PIXEL_ARGB4444;
                texture->alphaDepth = 4;
            }
        } else if (format == PIXEL_ARGB2565 && ztx.m_alphaDepth == 0) {
            format = PIXEL_RGB565;
        }
        texture->pixelFormat = format;
        texture->width = width;
        texture->height = height;
        texture->gxTexFormat = GxTex_Unknown;
        texture->mipBits = TextureAllocMippedImg(format, width, height);
        if (!ztx.LockChain2(format, texture->mipBits, texture->baseMip, 0)) {
            TextureFreeMippedImg(texture->mipBits, format, width, height);
            texture->mipBits = nullptr;
        }
        ztx.Close();
    }
    TextureEndAsyncRead(texture);
}

// A texture of a given size, not entered in the hash.
HTEXTURE__* NewSizedTexture(uint32_t width, uint32_t height, EGxTexFormat format, PIXEL_FORMAT dataFormat,
                            CGxTexFlags flags, void* userArg, GXTEXUPDATEFUNC userFunc, const char* name,
                            int useGlobalFilter) {
    CTexture* texture = new CTexture();
    QASSERT(texture);
    flags = TextureFinalFlags(flags, useGlobalFilter);
    if (!userFunc) {
        userArg = texture;
        userFunc = UpdateTextureDefault;
    }
    texture->gxTex = TextureAllocGxTex(width, height, format, flags, userArg, userFunc, dataFormat);
    QASSERT(texture->gxTex);
    texture->pixelFormat = dataFormat;
    texture->gxTexFormat = format;
    texture->width = width;
    texture->height = height;
    texture->gxTexFlags = flags;
    QStrCopy(texture->name, name ? name : "Unique Texture No Name", TEXTURE_NAME_CHARS);
    return reinterpret_cast<HTEXTURE__*>(HandleCreate(texture, "HTEXTURE"));
}

}  // namespace

/// TGA (1) or ZTX (2) by a 4-character extension from the last '.', else 0.
TEXFILETYPE TextureDiscoverFileType(const char* fileName) {
    const char* dot = fileName ? std::strrchr(fileName, '.') : nullptr;
    if (!dot || QStrLen(dot) != 4) {
        return TEXFILETYPE_UNKNOWN;
    }
    if (QStrCmpI(dot, ".TGA") == 0) {
        return TEXFILETYPE_TGA;
    }
    if (QStrCmpI(dot, ".ZTX") == 0) {
        return TEXFILETYPE_ZTX;
    }
    return TEXFILETYPE_UNKNOWN;
}

/// The other type's name in `buffer` (may be `fileName` itself); returns its type.
TEXFILETYPE TexturePickAlternateFilename(const char* fileName, TEXFILETYPE type, char* buffer, uint32_t size) {
    if (buffer != fileName) {
        QStrCopy(buffer, fileName, size);
    }
    if (type == TEXFILETYPE_UNKNOWN) {
        return TEXFILETYPE_UNKNOWN;
    }
    if (char* dot = std::strrchr(buffer, '.')) {
        *dot = 0;
    }
    const char* ext = nullptr;
    TEXFILETYPE result = type;
    if (type == TEXFILETYPE_TGA) {
        ext = ".ZTX";
        result = TEXFILETYPE_ZTX;
    } else if (type == TEXFILETYPE_ZTX) {
        ext = ".TGA";
        result = TEXFILETYPE_TGA;
    }
    if (ext) {
        uint32_t len = QStrLen(buffer);
        if (len + 5 <= size) {
            std::memcpy(buffer + len, ext, 5);
        }
    }
    return result;
}

/// A new chain of the image (ZTX or TGA, the named type first), owned by the caller.
MipBits* TextureLoadImage(const char* fileName, uint32_t* width, uint32_t* height, PIXEL_FORMAT* dataFormat,
                          int* isOpaque, CStatus* status, uint32_t* alphaBits) {
    TEX_ARGCHECK(fileName, "filename", nullptr);
    TEX_ARGCHECK(width, "width", nullptr);
    TEX_ARGCHECK(height, "height", nullptr);
    TEX_ARGCHECK(dataFormat, "dataFormat", nullptr);
    char stripped[TEXTURE_NAME_CHARS];
    bool tga = SplitName(fileName, stripped);
    PIXEL_FORMAT reported = PIXEL_ARGB8888;
    MipBits* bits = nullptr;
    for (int attempt = 0; attempt < 2 && !bits; ++attempt, tga = !tga) {
        char name[TEXTURE_NAME_CHARS + 4];
        std::snprintf(name, sizeof name, "%s%s", stripped, tga ? ".tga" : ".ztx");
        if (QStrLen(name) >= TEXTURE_NAME_CHARS) {
            continue;
        }
        PIXEL_FORMAT format = PIXEL_PALETTE;
        int ok = tga ? LoadTgaMips(name, bits, width, height, nullptr, isOpaque, alphaBits, &format)
                     : LoadZtxMips(name, bits, width, height, nullptr, isOpaque, alphaBits, &format);
        if (format != PIXEL_PALETTE) {
            reported = format;
        }
        if (!ok && bits) {
            if (bits) {
                QMemFree(bits, __FILE__, __LINE__, 0);
            }
            bits = nullptr;
        }
    }
    if (!bits && status) {
        status->Add(STATUS_FATAL, "Error loading texure file \"%s\": unsupported image format\n", fileName);
    }
    *dataFormat = reported;
    return bits;
}

/// A texture whose ZTX image loads asynchronously into a chain of its own;
/// null when the file cannot be opened.
HTEXTURE__* TextureLoadImage(const char* fileName, PIXEL_FORMAT dataFormat) {
    TEX_ARGCHECK(fileName, "filename", nullptr);
    char name[TEXTURE_NAME_CHARS + 4];
    char stripped[TEXTURE_NAME_CHARS];
    SplitName(fileName, stripped);
    std::snprintf(name, sizeof name, "%s.ztx", stripped);
    CTexture* texture = new CTexture();
    QStrCopy(texture->name, name, TEXTURE_NAME_CHARS);
    texture->pixelFormat = dataFormat;
    if (!TextureStartAsyncRead(texture, name, AsyncLoadImageCallback)) {
        delete texture;
        return nullptr;
    }
    return reinterpret_cast<HTEXTURE__*>(HandleCreate(texture, "HTEXTURE"));
}

/// Frees a chain of TextureLoadImage by size.
void TextureUnloadImage(MipBits* bits) {
    if (bits) {
        QMemFree(bits, __FILE__, __LINE__, 0);
    }
}

namespace {

// With wait, finishes the texture's read; false when it is still pending.
bool AwaitImage(CTexture* texture, int wait) {
    if (texture->asyncObject == nullptr) {
        return true;
    }
    if (!wait) {
        return false;
    }
    QOutputDebugString("AsyncTextureWait: %s\n", texture->name);
    AsyncFileReadWait(texture->asyncObject);
    return true;
}

}  // namespace

/// Size and formats of a texture; 0 without a chain (its read pending, or
/// its decoding failed) when wait is 0.
int TextureGetInfo(HTEXTURE__* handle, uint32_t* width, uint32_t* height, EGxTexFormat* gxTexFormat,
                   PIXEL_FORMAT* dataFormat, int* isOpaque, uint32_t* alphaBits, int wait) {
    QASSERT(handle);
    CTexture* texture = TextureObject(handle);
    // Without a chain (still reading, or decoding failed) only a wait gives
    // an answer.
    if (!texture->mipBits && !wait) {
        return 0;
    }
    if (!texture->mipBits) {
        AwaitImage(texture, wait);
    }
    if (width) {
        *width = texture->width;
    }
    if (height) {
        *height = texture->height;
    }
    if (gxTexFormat) {
        *gxTexFormat = texture->gxTexFormat;
    }
    if (dataFormat) {
        *dataFormat = texture->pixelFormat;
    }
    if (isOpaque) {
        *isOpaque = (texture->stateFlags & TEXTURE_STATE_OPAQUE) ? 1 : 0;
    }
    if (alphaBits) {
        *alphaBits = texture->alphaDepth;
    }
    return 1;
}

/// The texture's decoded chain (null while pending without wait, or when decoding failed).
MipBits* TextureGetMips(HTEXTURE__* handle, int wait) {
    TEX_ARGCHECK(handle, "textureptr", nullptr);
    CTexture* texture = TextureObject(handle);
    if (!texture->mipBits && !AwaitImage(texture, wait)) {
        return nullptr;
    }
    return texture->mipBits;
}

/// Width and height of a texture.
void TextureGetDimensions(HTEXTURE__* handle, uint32_t* width, uint32_t* height) {
    CTexture* texture = TextureObject(handle);
    if (width) {
        *width = texture->width;
    }
    if (height) {
        *height = texture->height;
    }
}

/// A texture of that size whose pixels the caller's callback supplies.
HTEXTURE__* TextureCreate(uint32_t width, uint32_t height, EGxTexFormat format, PIXEL_FORMAT dataFormat,
                          CGxTexFlags flags, void* userArg, GXTEXUPDATEFUNC userFunc, const char* name,
                          int useGlobalFilter) {
    QASSERT(userFunc);
    return NewSizedTexture(width, height, format, dataFormat, flags, userArg, userFunc, name, useGlobalFilter);
}

/// A texture of that size whose pixels are written later (default callback).
HTEXTURE__* TextureCreate(const char* name, uint32_t width, uint32_t height, EGxTexFormat format,
                          PIXEL_FORMAT dataFormat, CGxTexFlags flags, int useGlobalFilter) {
    return NewSizedTexture(width, height, format, dataFormat, flags, nullptr, nullptr, name, useGlobalFilter);
}
