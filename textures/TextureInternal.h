#ifndef TEXTURES_TEXTUREINTERNAL_H
#define TEXTURES_TEXTUREINTERNAL_H

// State the texture object files share: the shared decode chain and the
// staging rule of asynchronous texture reads. Included by textures/Texture*.cpp only.

#include <cstdint>

#include "textures/AsyncLoader.h"
#include "textures/Texture.h"

// A fatal argument failure of the texture files, naming the failed
// expression; the caller returns failValue.
#define TEX_ARGCHECK(cond, text, failValue)          \
    do {                                             \
        if (!(cond)) {                               \
            QErrPrepareAppFatal(__FILE__, __LINE__); \
            QErrDisplayAppFatal("%s", (text));       \
            QErrSetLastError(QERR_INVALID_PARAM);    \
            return failValue;                        \
        }                                            \
    } while (0)

// The chain every file decode for upload goes into, and its size in bytes.
extern MipBits* g_textureMipBits;
extern uint32_t g_textureMipBitsBytes;

// Sizes a device texture of a texture file may have: powers of two from 8 to
// TEXTURE_MAX_DIMENSION a side, sides at most 8 times each other.
bool TextureSizeAcceptable(uint32_t width, uint32_t height);
// The flags with the global filter (when asked) and the anisotropy rule.
CGxTexFlags TextureFinalFlags(CGxTexFlags flags, int useGlobalFilter);
// Opens a file for an asynchronous read and gives `texture` its read object,
// queued by the staging rule (or with a private buffer for a file larger
// than the staging area). Returns false, with nothing made, for a file that
// cannot be opened or is empty.
bool TextureStartAsyncRead(CTexture* texture, const char* fileName, ASYNCCALLBACK callback);
// Ends a texture's read: closes its file, releases its object and its
// private buffer, and gives back its place in the staging batch.
void TextureEndAsyncRead(CTexture* texture);
// The bytes of a finished read.
const void* TextureAsyncBytes(const CTexture* texture, uint32_t* size);

#endif
