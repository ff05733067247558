#ifndef TEXTURES_TEXLOG_H
#define TEXTURES_TEXLOG_H

// Reports of the textures that occupy device memory: every texture object
// with a device texture (size, format, filter, options, memory by category
// of file name), then the parked device textures waiting for reuse. One
// QLogWrite per line into a log the caller opened.

#include <cstdint>

#include "base/Quarn.h"
#include "gx/Gx.h"

//                      interface
void TextureLogTextures(HQLOG__* log);
void TextureLogGxCache(HQLOG__* log);
uint32_t TextureLogCalcSize(EGxTexFormat format, uint32_t filter, uint32_t width, uint32_t height);
int TextureLogSortCallback(const void* elem1, const void* elem2);

#endif
