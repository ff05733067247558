// Fuzzes the body texture pastes with damaged section images: any size,
// pixel format, level count and alpha depth an image may decode to, any
// block and position, pasted into the shared compose buffer. No paste may
// read or write outside the image or the buffer.

#include <cstdint>
#include <cstring>
#include <vector>

#include "objects/Objects.h"
#include "textures/Textures.h"

namespace {

uint32_t Take(const uint8_t*& data, size_t& size, uint32_t bytes) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < bytes && size > 0; ++i, --size) {
        v |= uint32_t(*data++) << (8 * i);
    }
    return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool s_ready = (CCharacterComponent::Initialize(), true);
    (void)s_ready;
    const uint32_t width = 1 + Take(data, size, 2) % 300;
    const uint32_t height = 1 + Take(data, size, 2) % 300;
    const uint32_t kind = Take(data, size, 1);
    const PIXEL_FORMAT format = (kind & 3) == 0 ? PIXEL_RGB565 : ((kind & 3) == 3 ? PIXEL_ARGB8888 : PIXEL_ARGB2565);
    TEXTUREINFO info = {};
    info.width = width;
    info.height = height;
    info.dataFormat = format;
    const uint32_t levels = CalcLevelCount(width, height);
    info.mipCount = 1 + Take(data, size, 1) % levels;
    info.alphaBits = Take(data, size, 1) % 9;
    const int32_t mode = int32_t(Take(data, size, 1) % 3);
    const int32_t dstX = int32_t(Take(data, size, 2) % 300) - 20;
    const int32_t dstY = int32_t(Take(data, size, 2) % 300) - 20;
    const int32_t srcX = int32_t(Take(data, size, 2) % 300) - 20;
    const int32_t srcY = int32_t(Take(data, size, 2) % 300) - 20;
    const int32_t w = int32_t(Take(data, size, 2) % 300) - 20;
    const int32_t h = int32_t(Take(data, size, 2) % 300) - 20;
    // The chain holds exactly the levels of its size; the rest of the input
    // is its texels.
    std::vector<uint8_t> block(MippedImgCalcSize(format, width, height));
    MipBits* bits = reinterpret_cast<MipBits*>(block.data());
    MippedImgSet(format, width, height, bits);
    uint8_t* texels = MipLevel(bits, 0);
    const size_t room = block.size() - size_t(texels - block.data());
    std::memcpy(texels, data, size < room ? size : room);
    CCharacterComponent::Paste(bits, mode, dstX, dstY, srcX, srcY, w, h, info);
    return 0;
}
