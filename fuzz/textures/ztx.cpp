// Fuzzes the ZTX reader: the input is a ZTX file. Every level the reader
// accepts is decoded into each format it offers, into a buffer exactly as
// large as the level needs, and whole chains are filled from each level;
// nothing may be read or written outside the file and the buffers.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "base/Quarn.h"
#include "textures/Textures.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The preferences read on the way (the debug-output switch) are kept for
    // the run; they go before the leak check at exit.
    static const int s_cleanup = std::atexit([] { QuarnDestroy(); });
    (void)s_cleanup;
    if (size > (1u << 21)) {
        return 0;
    }
    CZTXFile ztx;
    if (!ztx.Source(data, uint32_t(size))) {
        return 0;
    }
    const PIXEL_FORMAT formats[] = {PIXEL_ARGB8888, PIXEL_ARGB1555, PIXEL_ARGB4444, PIXEL_RGB565,
                                    PIXEL_DXT1,     PIXEL_DXT3,     PIXEL_DXT5};
    for (uint32_t level = 0; level < ZTX_MAX_LEVELS; ++level) {
        if (!ztx.LevelInFile(level)) {
            continue;
        }
        uint32_t w = ztx.LevelWidth(level);
        uint32_t h = ztx.LevelHeight(level);
        if (uint64_t(w) * h > (1u << 20)) {
            continue;  // decoding is bounded by the file; keep a run short
        }
        for (PIXEL_FORMAT format : formats) {
            uint32_t bytes = CalcLevelSize(level, ztx.m_width, ztx.m_height, format);
            std::vector<uint8_t> out(bytes);
            ztx.Lock2(format, level, out.data(), bytes);
        }
    }
    if (uint64_t(ztx.m_width) * ztx.m_height <= (1u << 18)) {
        for (PIXEL_FORMAT format : {PIXEL_ARGB8888, PIXEL_RGB565, PIXEL_DXT1}) {
            for (uint32_t base = 0; base < 3; ++base) {
                CZTXFile again;
                if (!again.Source(data, uint32_t(size))) {
                    continue;
                }
                MipBits* chain = nullptr;
                again.LockChain2(format, chain, base, 0);
                if (chain != nullptr) {
                    QMemFree(chain, __FILE__, __LINE__, 0);
                }
            }
        }
    }
    return 0;
}
