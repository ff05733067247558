// Grammar markers of localised texts and script strings.

#include <cstddef>
#include <cstdint>
#include <string>

#include "ui/LanguageRules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 16384) {
        return 0;
    }
    std::string text(reinterpret_cast<const char*>(data), size);
    LanguageProcess(text.c_str());
    LanguageRule1(text.c_str());
    return 0;
}
