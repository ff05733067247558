// The macro files: the input split in two is read as the cache file and the
// local file, the table written out as the two files and read back into an
// empty table, which must write the same two files again.

#include <cstddef>
#include <cstdint>
#include <string>

#include "gameui/GameUI.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) {
        return 0;
    }
    const char* text = reinterpret_cast<const char*>(data);
    const uint32_t half = uint32_t(size / 2);
    CGUIMacros::Initialize();
    CGUIMacros::ReadMacroText(text, half, 0);
    CGUIMacros::ReadMacroText(text + half, uint32_t(size) - half, 1);
    CGUIMacros::SortMacros();
    const std::string cache = CGUIMacros::MacroText(0);
    const std::string local = CGUIMacros::MacroText(1);
    for (int32_t i = 0; i < CGUIMacros::NumMacros(); ++i) {
        if (CGUIMacros::GetMacroByIndex(i) == nullptr) {
            __builtin_trap();
        }
    }
    CGUIMacros::Shutdown();
    CGUIMacros::Initialize();
    CGUIMacros::ReadMacroText(cache.data(), uint32_t(cache.size()), 0);
    CGUIMacros::ReadMacroText(local.data(), uint32_t(local.size()), 1);
    if (CGUIMacros::MacroText(0) != cache || CGUIMacros::MacroText(1) != local ||
        CGUIMacros::NumServerMacros() > MACRO_MAX_SERVER_MACROS) {
        __builtin_trap();
    }
    CGUIMacros::Shutdown();
    return 0;
}
