// Tables of contents of add-ons and of the interface: the tag-line reader
// and the interface-version reader, with the localised lines of two locales.

#include <cstddef>
#include <cstdint>

#include "ui/AddOns.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) {
        return 0;
    }
    const char* text = reinterpret_cast<const char*>(data);
    auto n = static_cast<uint32_t>(size);
    for (const char* locale : {"enUS", "deDE"}) {
        UIADDON addon;
        addon.title = "Fuzz";
        AddOnReadTags(addon, text, n, locale);
    }
    AddOnReadInterfaceVersion(text, n);
    return 0;
}
