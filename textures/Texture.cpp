// Texture objects: the texture hash, creation by file name and by colour,
// the TGA and ZTX loaders and update callbacks, and the staging area of
// asynchronous ZTX reads.

#include "textures/Texture.h"

#include <cstdio>
#include <cstring>

#include "archive/Archive.h"
#include "textures/Blit.h"
#include "textures/TextureCache.h"
#include "textures/TextureInternal.h"
#include "textures/Tga.h"
#include "textures/Ztx.h"

MipBits* g_textureMipBits = nullptr;
uint32_t g_textureMipBitsBytes = 0;

namespace {

// The device's decoder of DXT data for uncompressed storage.
void DecodeDxtForDevice(EGxTexFormat format, uint32_t width, uint32_t height, const uint8_t* blocks, uint32_t stride,
                        uint8_t* out, uint32_t outStride) {
    NVeltrax::C2iVector size;
    size.x = int32_t(width);
    size.y = int32_t(height);
    Blit(size, BlitAlpha_None, blocks, stride, BlitFormat(format), out, outStride, BlitFormat_Argb8888);
}

using TEXTUREHASH = TQHashTable<CTextureHash, HASHKEY_TEXTUREFILE>;

TEXTUREHASH s_textureHash;
TEXTURELIST s_textureList;
alignas(16) uint8_t s_asyncBuffer[TEXTURE_ASYNC_BUFFER_SIZE];
uint32_t s_asyncBufferUsed = 0;
int s_asyncPending = 0;
ASYNCOBJECTLIST s_asyncWaitingList;
uint32_t s_defaultColor = TEXTURE_DEFAULT_COLOR;
EGxTexFilter s_textureFilter = GxTex_LinearMipNearest;
uint32_t s_textureMaxAnisotropy = 1;
const char* const s_extensions[2] = {".tga", ".ztx"};

// Folds letter case and slash style as game paths compare.
char FoldChar(char c) {
    if (c == '/') {
        return '\\';
    }
    return (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}

bool NamesEqual(const char* a, const char* b) {
    for (uint32_t i = 0; i < TEXTURE_NAME_CHARS; ++i) {
        if (FoldChar(a[i]) != FoldChar(b[i])) {
            return false;
        }
        if (a[i] == 0) {
            return true;
        }
    }
    return true;
}

uint32_t NameHash(const char* name) { return QStrHash(name, 0, 0); }

}  // namespace

/// The flags with the global filter (when asked) and the anisotropy rule.
CGxTexFlags TextureFinalFlags(CGxTexFlags flags, int useGlobalFilter) {
    EGxTexFilter filter = useGlobalFilter ? s_textureFilter : flags.Filter();
    uint32_t anisotropy = filter == GxTex_Anisotropic ? s_textureMaxAnisotropy : 1;
    return CGxTexFlags(filter, flags.WrapU(), flags.WrapV(), flags.BaseMipOnly(), flags.GenerateMipMaps(),
                       flags.RenderTarget(), anisotropy);
}

namespace {

HTEXTURE__* ToHandle(CTexture* texture) { return reinterpret_cast<HTEXTURE__*>(HandleCreate(texture, "HTEXTURE")); }

// Makes `texture` the solid 8 x 8 texture of `color` in place.
void MakeSolid(CTexture* texture, uint32_t color) {
    texture->gxTex =
        TextureAllocGxTex(8, 8, GxTex_Argb8888, TextureDefaultFlags(), reinterpret_cast<void*>(uintptr_t(color)),
                          GxuUpdateSingleColorTexture, PIXEL_ARGB8888);
    QASSERT(texture->gxTex);
    texture->stateFlags = (color >> 24) >= 0xFE ? TEXTURE_STATE_OPAQUE : 0;
    texture->pixelFormat = PIXEL_ARGB8888;
    texture->width = 8;
    texture->height = 8;
    texture->gxTexFormat = GxTex_Argb8888;
    texture->gxTexFlags = TextureDefaultFlags();
    QStrCopy(texture->name, "Solid Texture", TEXTURE_NAME_CHARS);
}

// The shared decode chain, made on first use: a client that has loaded no
// texture yet keeps no room for one. Its block is taken zero-filled instead
// of patterned: the system hands the pages of so large a block over untouched,
// so the chain costs memory only where decodes write, and a client that has
// decoded only small textures has not paid for the largest.
MipBits* SharedMipBits() {
    if (!g_textureMipBits) {
        g_textureMipBits = static_cast<MipBits*>(QMemAlloc(
            MippedImgCalcSize(PIXEL_ARGB8888, TEXTURE_MAX_DIMENSION, TEXTURE_MAX_DIMENSION), __FILE__, __LINE__,
            QMEM_ZERO));
        QASSERT(g_textureMipBits);
        MippedImgSet(PIXEL_ARGB8888, TEXTURE_MAX_DIMENSION, TEXTURE_MAX_DIMENSION, g_textureMipBits);
    }
    return g_textureMipBits;
}

// Lays the shared chain out for the texture and fills every level with 0xFF.
void FillDefaultChain(CTexture* texture, uint32_t width, uint32_t height) {
    PIXEL_FORMAT format = texture->pixelFormat;
    if (format == PIXEL_PALETTE || format == PIXEL_A8 || format >= NUM_PIXEL_FORMATS ||
        MippedImgCalcSize(format, width, height) > g_textureMipBitsBytes) {
        format = PIXEL_ARGB8888;
    }
    MippedImgSet(format, width, height, SharedMipBits());
    uint32_t levels = CalcLevelCount(width, height);
    for (uint32_t i = 0; i < levels; ++i) {
        std::memset(MipLevel(g_textureMipBits, i), 0xFF, CalcLevelSize(i, width, height, format));
    }
}

// Gives a texture whose file could not refill it the default chain and says
// so in the status log.
void ReplaceWithDefault(CTexture* texture, uint32_t width, uint32_t height) {
    texture->mipBits = SharedMipBits();
    FillDefaultChain(texture, width, height);
    GetGlobalStatusObj()->Add(STATUS_ERROR, "Texture %s not loaded -- replaced with default.\n", texture->name);
}

// Copies a top-down 32-bit TGA image (blue, green, red, alpha) into a level.
void CopyTgaPixels(const uint8_t* src, uint32_t width, uint32_t height, uint8_t* level) {
    uint32_t* dst = reinterpret_cast<uint32_t*>(level);
    for (uint32_t i = 0; i < width * height; ++i) {
        const uint8_t* p = src + 4 * i;
        dst[i] = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    }
}

// Loads predrawn levels from `baseName` + "_mip<n>.tga"; returns the first level not loaded.
uint32_t LoadPredrawnMips(const char* baseName, uint32_t width, uint32_t height, MipBits* bits) {
    uint32_t levels = CalcLevelCount(width, height);
    QASSERT(baseName && bits && levels > 0);
    uint32_t w = width;
    uint32_t h = height;
    for (uint32_t level = 1; level < levels; ++level) {
        w = w > 1 ? w >> 1 : 1;
        h = h > 1 ? h >> 1 : 1;
        // The base name comes from data: it is an argument, never the format.
        char name[TEXTURE_NAME_CHARS + 40];
        std::snprintf(name, sizeof name, "%s_mip%u.tga", baseName, level);
        if (QStrLen(name) >= TEXTURE_NAME_CHARS || !QFile::FileExists(name)) {
            return level;
        }
        CTgaFile tga;
        if (!tga.Open(name) || tga.Width() != w || tga.Height() != h || !tga.LoadImageData(TGA_OPTION_RESOLVE_MAP)) {
            return level;
        }
        if (tga.AlphaBits() == 0 && tga.PixelDepth() == 24 && !tga.AddAlphaChannel(nullptr)) {
            return level;
        }
        tga.SetTopDown(1);
        const uint8_t* pixels = tga.ImageTGA32Pixel();
        if (!pixels) {
            return level;
        }
        CopyTgaPixels(pixels, w, h, MipLevel(bits, level));
    }
    return levels;
}

// A TGA texture: the header is read now, the pixels when the device locks it.
CTexture* CreateTgaTexture(const char* name, CGxTexFlags flags) {
    CTgaFile tga;
    if (!tga.Open(name)) {
        return nullptr;
    }
    uint32_t width = tga.Width();
    uint32_t height = tga.Height();
    if (!TextureSizeAcceptable(width, height)) {
        // A device texture cannot hold it: refused like a file that is not there.
        QErrSetLastError(2);
        return nullptr;
    }
    CTexture* texture = new CTexture();
    texture->alphaDepth = tga.AlphaBits();
    texture->stateFlags = texture->alphaDepth == 0 ? TEXTURE_STATE_OPAQUE : 0;
    texture->gxTexFlags = flags;
    texture->width = width;
    texture->height = height;
    QStrCopy(texture->name, name, TEXTURE_NAME_CHARS);
    texture->gxTex = TextureAllocGxTex(width, height, GxTex_Argb8888, flags, texture, UpdateTgaTexture, PIXEL_ARGB8888);
    QASSERT(texture->gxTex);
    return texture;
}

// Decodes a finished ZTX read and gives the texture its uploaded device texture.
bool PumpZtxTextureAsync(CTexture* texture) {
    uint32_t size = 0;
    const void* bytes = TextureAsyncBytes(texture, &size);
    CZTXFile ztx;
    if (!bytes || !ztx.Source(bytes, size)) {
        texture->status.Add(STATUS_FATAL, "Texture failure: \"%s\" invalid file version\n", texture->name);
        return false;
    }
    texture->alphaDepth = ztx.m_alphaDepth;
    texture->stateFlags = ztx.m_alphaDepth == 0 ? TEXTURE_STATE_OPAQUE : 0;
    uint32_t width = ztx.m_width;
    uint32_t height = ztx.m_height;
    texture->baseMip = 0;
    RequestImageDimensions(&width, &height, &texture->baseMip);
    PIXEL_FORMAT format = PIXEL_ARGB8888;
    BlitFormat deviceFormat = BlitFormat_Argb8888;
    uint32_t filePixelFormat =
        ztx.m_compression == ZTX_COMPRESSION_DIRECT ? ztx.m_pixelFormat : uint32_t(PIXEL_PALETTE);
    bool ok = TextureSizeAcceptable(width, height) &&
              GetTextureFormats(&format, &deviceFormat, filePixelFormat, ztx.m_alphaDepth, GxCaps().m_texFmtDxt != 0) &&
              MippedImgCalcSize(format, width, height) <= g_textureMipBitsBytes;
    if (ok) {
        texture->mipBits = SharedMipBits();
        ok = ztx.LockChain2(format, texture->mipBits, texture->baseMip, 1) != 0;
    }
    if (!ok) {
        texture->status.Add(STATUS_FATAL, "Texture failure: \"%s\" decompression failed.\n", texture->name);
        texture->mipBits = nullptr;
        return false;
    }
    texture->pixelFormat = format;
    texture->width = width;
    texture->height = height;
    texture->gxTexFormat = EGxTexFormat(deviceFormat);
    CGxTexFlags flags = texture->gxTexFlags;
    bool dxt = deviceFormat >= BlitFormat_Dxt1 && deviceFormat <= BlitFormat_Dxt5;
    if (!dxt && GxCaps().m_generateMipMaps && ztx.m_hasMips == 1) {
        flags = CGxTexFlags(flags.Filter(), flags.WrapU(), flags.WrapV(), flags.BaseMipOnly(), 1, flags.RenderTarget(),
                            flags.MaxAnisotropy());
        texture->gxTexFlags = flags;
    }
    texture->gxTex =
        TextureAllocGxTex(width, height, texture->gxTexFormat, flags, texture, UpdateZtxTextureAsync, format);
    GxTexUpdate(texture->gxTex, 0, 0, int32_t(width), int32_t(height), 1);
    texture->mipBits = nullptr;
    ztx.Close();
    return true;
}

// Post-load callback of ZTX textures: decode, or become the default texture.
void AsyncCreateZtxTextureCallback(void* userArg) {
    CTexture* texture = static_cast<CTexture*>(userArg);
    QASSERT(texture);
    if (!PumpZtxTextureAsync(texture)) {
        MakeSolid(texture, s_defaultColor);
    }
    TextureEndAsyncRead(texture);
}

// A ZTX texture whose file is read by the loader; null when it cannot be opened.
CTexture* CreateZtxTexture(const char* name, CGxTexFlags flags) {
    CTexture* texture = new CTexture();
    texture->gxTexFlags = flags;
    QStrCopy(texture->name, name, TEXTURE_NAME_CHARS);
    if (!TextureStartAsyncRead(texture, name, AsyncCreateZtxTextureCallback)) {
        delete texture;
        return nullptr;
    }
    return texture;
}

// After every loader poll: once the whole batch is back, starts the parked reads that fit.
void AsyncTexturePollHandler() {
    QASSERT(s_asyncPending >= 0);
    if (s_asyncPending != 0) {
        return;
    }
    s_asyncBufferUsed = 0;
    uint32_t budget = TEXTURE_ASYNC_BUFFER_SIZE;
    CAsyncObject* object = s_asyncWaitingList.Head();
    while (object) {
        CAsyncObject* next = s_asyncWaitingList.Next(object);
        if (object->size <= budget) {
            s_asyncWaitingList.UnlinkNode(object);
            object->buffer = s_asyncBuffer + s_asyncBufferUsed;
            object->isQueueable = 1;
            static_cast<CTexture*>(object->userArg)->stagingCounted = 1;
            ++s_asyncPending;
            s_asyncBufferUsed += object->size;
            budget -= object->size;
            AsyncFileReadObject(object);
        }
        object = next;
    }
}

// Loads still parked for room in the staging area.
int AsyncTextureStatusHandler() {
    int count = 0;
    for (CAsyncObject* o = s_asyncWaitingList.Head(); o; o = s_asyncWaitingList.Next(o)) {
        ++count;
    }
    return count;
}

}  // namespace

// ---------------------------------------------------------------------------
// Hash key

HASHKEY_TEXTUREFILE::HASHKEY_TEXTUREFILE() : m_name(nullptr) {}

HASHKEY_TEXTUREFILE::HASHKEY_TEXTUREFILE(const char* name, CGxTexFlags flags)
    : m_name(name ? QStrDup(name) : nullptr), m_flags(flags) {}

HASHKEY_TEXTUREFILE::HASHKEY_TEXTUREFILE(const HASHKEY_TEXTUREFILE& source)
    : m_name(source.m_name ? QStrDup(source.m_name) : nullptr), m_flags(source.m_flags) {}

HASHKEY_TEXTUREFILE::~HASHKEY_TEXTUREFILE() {
    if (m_name) {
        QMemFree(m_name, __FILE__, __LINE__, 0);
    }
}

/// Copies the name and flags.
HASHKEY_TEXTUREFILE& HASHKEY_TEXTUREFILE::operator=(const HASHKEY_TEXTUREFILE& source) {
    if (this != &source) {
        if (m_name) {
            QMemFree(m_name, __FILE__, __LINE__, 0);
        }
        m_name = source.m_name ? QStrDup(source.m_name) : nullptr;
        m_flags = source.m_flags;
    }
    return *this;
}

/// Equal flags and names equal ignoring case and slash style (260 characters).
bool HASHKEY_TEXTUREFILE::operator==(const HASHKEY_TEXTUREFILE& other) const {
    return m_flags == other.m_flags && NamesEqual(m_name ? m_name : "", other.m_name ? other.m_name : "");
}

// ---------------------------------------------------------------------------
// CTexture

/// A cleared texture in the list of all textures.
CTexture::CTexture()
    : hashNode(nullptr),
      name{},
      stateFlags(0),
      baseMip(0),
      pixelFormat(PIXEL_PALETTE),
      alphaDepth(0),
      mipBits(nullptr),
      asyncObject(nullptr),
      gxTex(nullptr),
      width(0),
      height(0),
      gxTexFormat(GxTex_Unknown),
      gxTexFlags(TextureDefaultFlags()),
      privateBuffer(nullptr),
      stagingCounted(0) {
    s_textureList.LinkNode(this, LINK_BEFORE, nullptr);
}

/// Leaves the hash and the list, parks the device texture, cancels a pending read.
CTexture::~CTexture() {
    if (hashNode) {
        hashNode->texture = nullptr;
        s_textureHash.Delete(hashNode);
        hashNode = nullptr;
    }
    textureLink.Unlink();
    if (gxTex) {
        TextureFreeGxTex(gxTex);
        gxTex = nullptr;
    }
    if (mipBits && mipBits != g_textureMipBits) {
        TextureFreeMippedImg(mipBits, pixelFormat, width, height);
    }
    mipBits = nullptr;
    if (asyncObject) {
        TextureEndAsyncRead(this);
    }
}

/// The file name the texture loaded (diagnostics).
const char* CTexture::GetObjectName() { return name; }

// ---------------------------------------------------------------------------
// Module

/// The flags of solid and default textures: linear, no options, anisotropy 1.
CGxTexFlags TextureDefaultFlags() { return CGxTexFlags(GxTex_Linear, 0, 0, 0, 0, 0, 1); }

/// The client's global status sink.
CStatus* GetGlobalStatusObj() { return QStatusGetGlobal(); }

/// Sizes the shared decode chain (made on first use) and joins the
/// asynchronous loader.
void TextureInitialize() {
    g_textureMipBitsBytes = MippedImgCalcSize(PIXEL_ARGB8888, TEXTURE_MAX_DIMENSION, TEXTURE_MAX_DIMENSION);
    AsyncFileReadAddPollHandler(AsyncTexturePollHandler);
    AsyncFileReadAddStatusHandler(AsyncTextureStatusHandler);
    GxTexSetDxtDecoder(DecodeDxtForDevice);
}

/// Frees the parked device textures and chains and the shared decode chain.
void TextureDestroy() {
    GxTexSetDxtDecoder(nullptr);
    TextureCacheDestroy();
    if (g_textureMipBits) {
        QMemFree(g_textureMipBits, __FILE__, __LINE__, 0);
    }
    g_textureMipBits = nullptr;
    g_textureMipBitsBytes = 0;
}

/// Does nothing: map loading and world entry call it as a flush point.
void TextureCacheFlush() {}

/// Powers of two from 8 to TEXTURE_MAX_DIMENSION with sides at most 8 times each other.
bool TextureSizeAcceptable(uint32_t width, uint32_t height) {
    return IsPowerOfTwo(width) && IsPowerOfTwo(height) && width >= 8 && height >= 8 && width <= TEXTURE_MAX_DIMENSION &&
           height <= TEXTURE_MAX_DIMENSION && width <= 8 * height && height <= 8 * width;
}

/// Opens the file and queues its read by the staging rule; false when the
/// file cannot be opened or is empty.
bool TextureStartAsyncRead(CTexture* texture, const char* fileName, ASYNCCALLBACK callback) {
    QFile* file = nullptr;
    if (!QFile::Open(fileName, &file)) {
        return false;
    }
    uint32_t size = QFile::GetFileSize(file, nullptr);
    if (size == 0 || size == 0xFFFFFFFFu) {
        // The loader reads at least one byte: an empty file is a missing one.
        QFile::Close(file);
        QErrSetLastError(2);
        return false;
    }
    CAsyncObject* object = AsyncFileReadCreateObject();
    QASSERT(object);
    texture->asyncObject = object;
    object->file = file;
    object->offset = 0;
    object->size = size;
    object->userArg = texture;
    object->userPostloadCallback = callback;
    if (size > TEXTURE_ASYNC_BUFFER_SIZE) {
        // Never fits the staging area: it gets its own buffer and is read at once.
        texture->privateBuffer = static_cast<uint8_t*>(QMemAlloc(size, __FILE__, __LINE__, 0));
        object->buffer = texture->privateBuffer;
        object->isQueueable = 1;
        AsyncFileReadObject(object);
    } else if (TEXTURE_ASYNC_BUFFER_SIZE - s_asyncBufferUsed < size) {
        object->isQueueable = 0;
        s_asyncWaitingList.LinkNode(object, LINK_BEFORE, nullptr);
    } else {
        QASSERT(s_asyncBufferUsed < TEXTURE_ASYNC_BUFFER_SIZE);
        object->buffer = s_asyncBuffer + s_asyncBufferUsed;
        object->isQueueable = 1;
        texture->stagingCounted = 1;
        ++s_asyncPending;
        s_asyncBufferUsed += size;
        AsyncFileReadObject(object);
    }
    return true;
}

/// Closes the read's file, releases its object and buffer and its batch place.
void TextureEndAsyncRead(CTexture* texture) {
    CAsyncObject* object = texture->asyncObject;
    if (!object) {
        return;
    }
    QFile* file = object->file;
    AsyncFileReadDestroyObject(object);
    if (file) {
        QFile::Close(file);
    }
    texture->asyncObject = nullptr;
    if (texture->stagingCounted) {
        texture->stagingCounted = 0;
        --s_asyncPending;
    }
    if (texture->privateBuffer) {
        QMemFree(texture->privateBuffer, __FILE__, __LINE__, 0);
    }
    texture->privateBuffer = nullptr;
}

/// The bytes of the texture's finished read.
const void* TextureAsyncBytes(const CTexture* texture, uint32_t* size) {
    if (!texture->asyncObject) {
        *size = 0;
        return nullptr;
    }
    *size = texture->asyncObject->size;
    return texture->asyncObject->buffer;
}

/// 1 when no texture read waits for room in the staging area.
int TextureAllLoaded() { return s_asyncWaitingList.Head() == nullptr ? 1 : 0; }

/// The list of every texture object.
TEXTURELIST& TextureList() { return s_textureList; }

/// The object behind a texture handle.
CTexture* TextureObject(HTEXTURE__* texture) {
    return static_cast<CTexture*>(HandleObject(reinterpret_cast<HOBJECT__*>(texture)));
}

/// Copies the name, cuts a 4-character extension off; 0 for TGA, 1 otherwise.
uint32_t IdentifyAndStripFileExtension(const char* name, char* buffer) {
    QStrCopy(buffer, name, TEXTURE_NAME_CHARS);
    uint32_t len = QStrLen(buffer);
    if (len < 4 || buffer[len - 4] != '.') {
        return 1;
    }
    char* ext = buffer + len - 4;
    for (int i = 1; i < 4; ++i) {
        ext[i] = FoldChar(ext[i]);
    }
    uint32_t type = std::strcmp(ext + 1, "tga") == 0 ? 0 : 1;
    *ext = 0;
    return type;
}

/// Enters a texture in the hash under its name without extension and its flags.
void HashNewTexture(const char* fileName, CGxTexFlags flags, HTEXTURE__* handle) {
    QASSERT(fileName);
    CTexture* texture = TextureObject(handle);
    QASSERT(texture);
    CTextureHash* node = s_textureHash.New(NameHash(fileName), HASHKEY_TEXTUREFILE(fileName, flags));
    QASSERT(node);
    node->texture = texture;
    texture->hashNode = node;
}

/// The shared texture of a file: found in the hash, or loaded (ZTX or TGA);
/// the shared default texture when neither type loads.
HTEXTURE__* TextureCreate(const char* fileName, CGxTexFlags flags, CStatus* status, int useGlobalFilter) {
    TEX_ARGCHECK(fileName, "fileName", nullptr);
    TEX_ARGCHECK(fileName[0], "fileName[0]", nullptr);
    TEX_ARGCHECK(status, "status", nullptr);
    char stripped[TEXTURE_NAME_CHARS];
    uint32_t type = IdentifyAndStripFileExtension(fileName, stripped);
    flags = TextureFinalFlags(flags, useGlobalFilter);
    HASHKEY_TEXTUREFILE key(stripped, flags);
    if (CTextureHash* node = s_textureHash.Ptr(NameHash(stripped), key)) {
        if (node->texture) {
            return ToHandle(node->texture);
        }
    }
    for (int attempt = 0; attempt < 2; ++attempt, type ^= 1) {
        char name[TEXTURE_NAME_CHARS + 4];
        std::snprintf(name, sizeof name, "%s%s", stripped, s_extensions[type]);
        if (QStrLen(name) >= TEXTURE_NAME_CHARS) {
            continue;
        }
        CTexture* texture = type == 0 ? CreateTgaTexture(name, flags) : CreateZtxTexture(name, flags);
        if (texture) {
            HTEXTURE__* handle = ToHandle(texture);
            HashNewTexture(stripped, flags, handle);
            return handle;
        }
    }
    char text[256];
    text[0] = 0;
    QErrGetErrorStr(QErrGetLastError(), text, sizeof text);
    status->Add(STATUS_FATAL, "Error loading %s file \"%s\": %s\n", "texture", fileName, text);
    QErrSetLastError(0);
    return TextureCreateSolid(CImVector(s_defaultColor), status);
}

/// The shared solid 8 x 8 texture of a colour.
HTEXTURE__* TextureCreateSolid(const CImVector& color, CStatus* /*status*/) {
    HASHKEY_TEXTUREFILE key("", TextureDefaultFlags());
    if (CTextureHash* node = s_textureHash.Ptr(color.value, key)) {
        if (node->texture) {
            return ToHandle(node->texture);
        }
    }
    CTexture* texture = new CTexture();
    MakeSolid(texture, color.value);
    HTEXTURE__* handle = ToHandle(texture);
    CTextureHash* node = s_textureHash.New(color.value, key);
    QASSERT(node);
    node->texture = texture;
    texture->hashNode = node;
    return handle;
}

/// The device texture; with wait it first finishes a pending read and passes
/// the texture's own messages on to `status`.
CGxTex* TextureGetGxTex(HTEXTURE__* handle, int wait, CStatus* status) {
    TEX_ARGCHECK(handle, "textureptr", nullptr);
    CTexture* texture = TextureObject(handle);
    if (texture->gxTex || !wait) {
        return texture->gxTex;
    }
    if (texture->asyncObject) {
        AsyncFileReadWait(texture->asyncObject);
    }
    if (status) {
        status->Add(texture->status);
    }
    return texture->gxTex;
}

/// Nonzero when the names match ignoring case once each has lost its extension.
int TextureIsSame(HTEXTURE__* handle, const char* fileName) {
    TEX_ARGCHECK(handle, "textureptr", 0);
    char given[TEXTURE_NAME_CHARS];
    IdentifyAndStripFileExtension(fileName ? fileName : "", given);
    char own[TEXTURE_NAME_CHARS];
    QStrCopy(own, TextureObject(handle)->name, TEXTURE_NAME_CHARS);
    if (char* dot = std::strrchr(own, '.')) {
        *dot = 0;
    }
    return QStrCmpI(own, given, TEXTURE_NAME_CHARS) == 0 ? 1 : 0;
}

void TextureSetFilterMode(EGxTexFilter filter) { s_textureFilter = filter; }

void TextureSetMaxAnisotropy(uint32_t maxAnisotropy) { s_textureMaxAnisotropy = maxAnisotropy; }

/// Halves both sides while either exceeds the device's largest texture or
/// TEXTURE_MAX_DIMENSION (each side at least 1), counting the dropped levels.
void RequestImageDimensions(uint32_t* width, uint32_t* height, uint32_t* baseMip) {
    uint32_t limit = TEXTURE_MAX_DIMENSION;
    if (g_theGxDevicePtr) {
        uint32_t deviceMax = GxCaps().m_maxTextureSize;
        TEX_ARGCHECK(deviceMax > 0, "systemCaps.m_maxTextureSize > 0", );
        limit = deviceMax < limit ? deviceMax : limit;
    }
    while (*width > limit || *height > limit) {
        *width = *width > 1 ? *width >> 1 : 1;
        *height = *height > 1 ? *height >> 1 : 1;
        ++*baseMip;
    }
}

/// Reads a TGA file and its predrawn levels into a 32-bit chain (the given
/// one, which must be the shared chain, or a new one); missing levels are generated.
int LoadTgaMips(const char* fileName, MipBits*& bits, uint32_t* width, uint32_t* height, EGxTexFormat* gxTexFormat,
                int* isOpaque, uint32_t* alphaBits, PIXEL_FORMAT* dataFormat) {
    QASSERT(fileName);
    CTgaFile tga;
    if (!tga.Open(fileName) || !tga.LoadImageData(TGA_OPTION_ADD_ALPHA | TGA_OPTION_RESOLVE_MAP)) {
        return 0;
    }
    tga.SetTopDown(1);
    const uint8_t* pixels = tga.ImageTGA32Pixel();
    uint32_t w = tga.Width();
    uint32_t h = tga.Height();
    if (!pixels || w == 0 || h == 0) {
        return 0;
    }
    // Mip levels halve both sides: sides that are not powers of two have no
    // chain (the texture road refuses them by size as well).
    if ((w & (w - 1)) != 0 || (h & (h - 1)) != 0) {
        return 0;
    }
    if (bits) {
        QASSERT(bits == g_textureMipBits);
        if (w > TEXTURE_MAX_DIMENSION || h > TEXTURE_MAX_DIMENSION ||
            MippedImgCalcSize(PIXEL_ARGB8888, w, h) > g_textureMipBitsBytes) {
            return 0;
        }
        MippedImgSet(PIXEL_ARGB8888, w, h, bits);
    } else {
        bits = TextureAllocMippedImg(PIXEL_ARGB8888, w, h);
    }
    CopyTgaPixels(pixels, w, h, MipLevel(bits, 0));
    uint32_t alpha = tga.AlphaBits();
    tga.Close();
    char baseName[TEXTURE_NAME_CHARS];
    QStrCopy(baseName, fileName, TEXTURE_NAME_CHARS);
    if (char* dot = std::strrchr(baseName, '.')) {
        *dot = 0;
    }
    uint32_t first = LoadPredrawnMips(baseName, w, h, bits);
    uint32_t levels = CalcLevelCount(w, h);
    if (first < levels) {
        TextureGenerateMips(w, h, first, levels, bits);
    }
    if (width) {
        *width = w;
    }
    if (height) {
        *height = h;
    }
    if (gxTexFormat) {
        *gxTexFormat = GxTex_Argb8888;
    }
    if (isOpaque) {
        *isOpaque = alpha == 0;
    }
    if (alphaBits) {
        *alphaBits = alpha;
    }
    if (dataFormat) {
        *dataFormat = PIXEL_ARGB8888;
    }
    return 1;
}

/// Reads a ZTX file and decodes its chain for the current device, cut to
/// the size limit; a given chain must be the shared chain and big enough.
int LoadZtxMips(const char* fileName, MipBits*& bits, uint32_t* width, uint32_t* height, EGxTexFormat* gxTexFormat,
                int* isOpaque, uint32_t* alphaBits, PIXEL_FORMAT* dataFormat) {
    QASSERT(fileName);
    CZTXFile ztx;
    if (!ztx.Open(fileName)) {
        ztx.Close();
        return 0;
    }
    PIXEL_FORMAT format = PIXEL_ARGB8888;
    BlitFormat deviceFormat = BlitFormat_Argb8888;
    uint32_t filePixelFormat =
        ztx.m_compression == ZTX_COMPRESSION_DIRECT ? ztx.m_pixelFormat : uint32_t(PIXEL_PALETTE);
    bool dxt = g_theGxDevicePtr && GxCaps().m_texFmtDxt != 0;
    if (!GetTextureFormats(&format, &deviceFormat, filePixelFormat, ztx.m_alphaDepth, dxt)) {
        ztx.Close();
        return 0;
    }
    // A reload fills the chain of a texture whose storage is already chosen:
    // palette images are plain ARGB 8888 here.
    if (filePixelFormat == PIXEL_PALETTE) {
        deviceFormat = BlitFormat_Argb8888;
    }
    uint32_t w = ztx.m_width;
    uint32_t h = ztx.m_height;
    uint32_t baseMip = 0;
    RequestImageDimensions(&w, &h, &baseMip);
    if (width) {
        *width = w;
    }
    if (height) {
        *height = h;
    }
    if (gxTexFormat) {
        *gxTexFormat = EGxTexFormat(deviceFormat);
    }
    if (isOpaque) {
        *isOpaque = ztx.m_alphaDepth == 0;
    }
    if (alphaBits) {
        *alphaBits = ztx.m_alphaDepth;
    }
    if (dataFormat) {
        *dataFormat = format;
    }
    if (bits) {
        QASSERT(bits == g_textureMipBits);
        if (MippedImgCalcSize(format, w, h) > g_textureMipBitsBytes) {
            ztx.Close();
            return 0;
        }
    }
    int ok = ztx.LockChain2(format, bits, baseMip, 0);
    ztx.Close();
    return ok;
}

namespace {

// The commands after a file texture's lock: a level of the locked chain
// (rows of ROWBYTES) for the device, or the end of the lock.
void ServeLockedChain(EGxTexCommand command, CTexture* texture, uint32_t level, uint32_t rowBytes, uint32_t& stride,
                      const void*& pixels) {
    switch (command) {
        case GxTex_GetLevel:
            QASSERT(texture->mipBits);
            stride = rowBytes;
            pixels = MipLevel(texture->mipBits, level);
            break;
        case GxTex_Unlock: texture->mipBits = nullptr; break;
        default: break;
    }
}

}  // namespace

/// Update callback of TGA textures: reloads the file at every lock.
void UpdateTgaTexture(EGxTexCommand command, uint32_t width, uint32_t height, uint32_t, uint32_t level, void* userArg,
                      uint32_t& stride, const void*& pixels) {
    CTexture* texture = static_cast<CTexture*>(userArg);
    QASSERT(texture);
    switch (command) {
        case GxTex_Lock: {
            QASSERT(texture->mipBits == 0);
            texture->mipBits = SharedMipBits();
            uint32_t w = 0;
            uint32_t h = 0;
            if (!LoadTgaMips(texture->name, texture->mipBits, &w, &h, nullptr, nullptr, nullptr, nullptr) ||
                w != width || h != height) {
                // A file that changed size since creation cannot fill this texture.
                texture->pixelFormat = PIXEL_ARGB8888;
                ReplaceWithDefault(texture, width, height);
            }
            break;
        }
        default: ServeLockedChain(command, texture, level, width * 4, stride, pixels); break;
    }
}

/// Update callback of ZTX textures: uploads the decoded chain, or reloads the
/// file synchronously when the device locks the texture again.
void UpdateZtxTextureAsync(EGxTexCommand command, uint32_t width, uint32_t height, uint32_t, uint32_t level,
                           void* userArg, uint32_t& stride, const void*& pixels) {
    CTexture* texture = static_cast<CTexture*>(userArg);
    QASSERT(texture);
    switch (command) {
        case GxTex_Lock: {
            if (texture->mipBits) {
                break;
            }
            QOutputDebugString("UpdateZtxTextureAsync(): GxTex_Lock loading: %s\n", texture->name);
            texture->mipBits = SharedMipBits();
            uint32_t w = 0;
            uint32_t h = 0;
            PIXEL_FORMAT format = PIXEL_PALETTE;
            if (!LoadZtxMips(texture->name, texture->mipBits, &w, &h, nullptr, nullptr, nullptr, &format) ||
                w != width || h != height || format != texture->pixelFormat) {
                ReplaceWithDefault(texture, width, height);
            }
            break;
        }
        default:
            ServeLockedChain(command, texture, level, width * PixelFormatBits(texture->pixelFormat) / 8, stride,
                             pixels);
            break;
    }
}

/// Update callback of solid textures: 64 pixels of the colour in the user argument.
void GxuUpdateSingleColorTexture(EGxTexCommand command, uint32_t width, uint32_t, uint32_t, uint32_t, void* userArg,
                                 uint32_t& stride, const void*& pixels) {
    static uint32_t s_pixels[64];
    switch (command) {
        case GxTex_Lock:
            for (uint32_t& p : s_pixels) {
                p = uint32_t(reinterpret_cast<uintptr_t>(userArg));
            }
            break;
        case GxTex_GetLevel:
            stride = width * 4;
            pixels = s_pixels;
            break;
        default: break;
    }
}
