#ifndef TEXTURES_TEXTURE_H
#define TEXTURES_TEXTURE_H

// Texture objects: shared, reference-counted textures asked for by the name
// of a TGA or ZTX file, by colour, or by size. Each owns one device texture
// whose pixels it supplies through the device's update callback. Textures of
// the same file name (case and slash style ignored) and flags are one object
// through the texture hash; TGA files load synchronously, ZTX files through
// the asynchronous loader into a 1 MiB staging area; a texture that cannot be
// loaded becomes the solid 8 x 8 default texture. Everything here runs on the
// main thread.

#include <cstdint>

#include "base/Quarn.h"
#include "gx/Gx.h"
#include "textures/PixelFormat.h"

struct CAsyncObject;
struct HTEXTURE__;
class CTexture;

// Key of the texture hash: the file name without extension (an owned copy),
// compared ignoring case over at most 260 characters, and the flags word.
class HASHKEY_TEXTUREFILE {
public:
    //                  interface
    HASHKEY_TEXTUREFILE();
    HASHKEY_TEXTUREFILE(const char* name, CGxTexFlags flags);
    HASHKEY_TEXTUREFILE(const HASHKEY_TEXTUREFILE& source);
    ~HASHKEY_TEXTUREFILE();
    HASHKEY_TEXTUREFILE& operator=(const HASHKEY_TEXTUREFILE& source);
    bool operator==(const HASHKEY_TEXTUREFILE& other) const;

    char* m_name;
    CGxTexFlags m_flags;
};

class CTextureHash : public TQHashObject<CTextureHash, HASHKEY_TEXTUREFILE> {
public:
    CTexture* texture = nullptr;  // no reference of its own
};

constexpr uint32_t TEXTURE_NAME_CHARS = 260;

enum TEXFILETYPE : uint32_t {
    TEXFILETYPE_UNKNOWN = 0,
    TEXFILETYPE_TGA = 1,
    TEXFILETYPE_ZTX = 2,
};

constexpr uint32_t TEXTURE_STATE_OPAQUE = 1;  // stateFlags bit 0: the image has no alpha

class CTexture : public CHandleObject {
public:
    //                  interface
    CTexture();
    ~CTexture() override;
    const char* GetObjectName() override;

    CTextureHash* hashNode;
    char name[TEXTURE_NAME_CHARS];
    uint32_t stateFlags;
    uint32_t baseMip;
    PIXEL_FORMAT pixelFormat;
    uint32_t alphaDepth;
    MipBits* mipBits;
    CStatus status;
    CAsyncObject* asyncObject;
    CGxTex* gxTex;
    uint32_t width;
    uint32_t height;
    EGxTexFormat gxTexFormat;
    CGxTexFlags gxTexFlags;
    TQLink<CTexture> textureLink;
    uint8_t* privateBuffer;  // read buffer of a file larger than the staging area
    uint8_t stagingCounted;  // the read holds a place in the staging batch
};

// CTexture is not standard layout, so its list finds the link by member.
struct CTextureListLink {
    static constexpr bool kExplicit = false;
    static TQLink<CTexture>* Link(CTexture* node, int32_t) { return &node->textureLink; }
};
using TEXTURELIST = TQList<CTexture, CTextureListLink>;

//                      interface: start-up and shutdown (called by the client start-up list)
void TextureInitialize();
void TextureDestroy();
void TextureCacheFlush();

//                      interface: texture objects
HTEXTURE__* TextureCreate(const char* fileName, CGxTexFlags flags, CStatus* status, int useGlobalFilter);
HTEXTURE__* TextureCreate(uint32_t width, uint32_t height, EGxTexFormat format, PIXEL_FORMAT dataFormat,
                          CGxTexFlags flags, void* userArg, GXTEXUPDATEFUNC userFunc, const char* name,
                          int useGlobalFilter);
HTEXTURE__* TextureCreate(const char* name, uint32_t width, uint32_t height, EGxTexFormat format,
                          PIXEL_FORMAT dataFormat, CGxTexFlags flags, int useGlobalFilter);
HTEXTURE__* TextureCreateSolid(const CImVector& color, CStatus* status);
CGxTex* TextureGetGxTex(HTEXTURE__* texture, int wait, CStatus* status);
int TextureIsSame(HTEXTURE__* texture, const char* fileName);
void TextureSetFilterMode(EGxTexFilter filter);
void TextureSetMaxAnisotropy(uint32_t maxAnisotropy);
void HashNewTexture(const char* fileName, CGxTexFlags flags, HTEXTURE__* texture);
int TextureAllLoaded();
CTexture* TextureObject(HTEXTURE__* texture);
// The list of every texture object, in creation order (texture logs walk it).
TEXTURELIST& TextureList();
CStatus* GetGlobalStatusObj();
// The flags every solid and default texture has: linear filter, no options.
CGxTexFlags TextureDefaultFlags();

//                      interface: names and images
TEXFILETYPE TextureDiscoverFileType(const char* fileName);
TEXFILETYPE TexturePickAlternateFilename(const char* fileName, TEXFILETYPE type, char* buffer, uint32_t size);
// Copies `name` into `buffer` (260), cuts a 4-character extension off and
// returns the type: 0 TGA, 1 ZTX (also without or with another extension).
uint32_t IdentifyAndStripFileExtension(const char* name, char* buffer);
MipBits* TextureLoadImage(const char* fileName, uint32_t* width, uint32_t* height, PIXEL_FORMAT* dataFormat,
                          int* isOpaque, CStatus* status, uint32_t* alphaBits);
HTEXTURE__* TextureLoadImage(const char* fileName, PIXEL_FORMAT dataFormat);
void TextureUnloadImage(MipBits* bits);
int TextureGetInfo(HTEXTURE__* texture, uint32_t* width, uint32_t* height, EGxTexFormat* gxTexFormat,
                   PIXEL_FORMAT* dataFormat, int* isOpaque, uint32_t* alphaBits, int wait);
MipBits* TextureGetMips(HTEXTURE__* texture, int wait);
void TextureGetDimensions(HTEXTURE__* texture, uint32_t* width, uint32_t* height);

//                      interface: file loaders and update callbacks
int LoadTgaMips(const char* fileName, MipBits*& bits, uint32_t* width, uint32_t* height, EGxTexFormat* gxTexFormat,
                int* isOpaque, uint32_t* alphaBits, PIXEL_FORMAT* dataFormat);
int LoadZtxMips(const char* fileName, MipBits*& bits, uint32_t* width, uint32_t* height, EGxTexFormat* gxTexFormat,
                int* isOpaque, uint32_t* alphaBits, PIXEL_FORMAT* dataFormat);
// Halves both sides while either exceeds the device's largest texture or
// TEXTURE_MAX_DIMENSION, counting the dropped levels in baseMip.
void RequestImageDimensions(uint32_t* width, uint32_t* height, uint32_t* baseMip);
void UpdateTgaTexture(EGxTexCommand command, uint32_t width, uint32_t height, uint32_t depth, uint32_t level,
                      void* userArg, uint32_t& stride, const void*& pixels);
void UpdateZtxTextureAsync(EGxTexCommand command, uint32_t width, uint32_t height, uint32_t depth, uint32_t level,
                           void* userArg, uint32_t& stride, const void*& pixels);
void GxuUpdateSingleColorTexture(EGxTexCommand command, uint32_t width, uint32_t height, uint32_t depth, uint32_t level,
                                 void* userArg, uint32_t& stride, const void*& pixels);

// The staging area of ZTX reads and the size every texture file is limited to.
constexpr uint32_t TEXTURE_ASYNC_BUFFER_SIZE = 0x100000;
constexpr uint32_t TEXTURE_DEFAULT_COLOR = 0xFF00FF00u;

#endif
