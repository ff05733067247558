// Item links as scripts hand them to the tooltip: any text is read without
// harm, and the numbers read from a link survive being written into a link
// and read again.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "gameui/GameUI.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    TOOLTIPITEMLINK link;
    if (!TooltipParseItemLink(text.c_str(), &link)) {
        return 0;
    }
    char again[128];
    std::snprintf(again, sizeof again, "item:%d:%d:%d:%d", link.id, link.enchantment, link.randomProperties,
                  link.seed);
    TOOLTIPITEMLINK read;
    if (!TooltipParseItemLink(again, &read) || read.id != link.id || read.enchantment != link.enchantment ||
        read.randomProperties != link.randomProperties || read.seed != link.seed) {
        std::abort();
    }
    return 0;
}
