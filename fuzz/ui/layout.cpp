// The frame layout file's reader: blocks of "Key: value" lines.

#include <cstddef>
#include <cstdint>

#include "ui/FrameLayout.h"

namespace {

void Block(const PLACEDFRAME& frame, void* param) {
    auto* sum = static_cast<uint32_t*>(param);
    *sum += uint32_t(frame.level) + uint32_t(frame.x) + uint32_t(frame.w) + frame.name[0];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) {
        return 0;
    }
    uint32_t sum = 0;
    FrameLayoutParse(reinterpret_cast<const char*>(data), uint32_t(size), Block, &sum);
    return 0;
}
