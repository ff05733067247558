#ifndef TEXTURES_TEXTURES_H
#define TEXTURES_TEXTURES_H

// Textures and fonts: texture readers (ZTX, TGA), pixel blits and DXT
// decoding, mip chains, the asynchronous file loader, TrueType fonts with
// their glyph cache, text measuring, wrapping and layout, and graphics
// utilities. Code outside textures/ includes this header only.

#include "textures/PixelFormat.h"
#include "textures/Blit.h"
#include "textures/Ztx.h"
#include "textures/Tga.h"
#include "textures/AsyncLoader.h"
#include "textures/Texture.h"
#include "textures/TextureCache.h"
#include "textures/ImageCache.h"
#include "textures/TexLog.h"
#include "textures/GxuUtil.h"
#include "textures/TextString.h"
#include "textures/StringBatch.h"
#include "textures/FontCache.h"

#endif
