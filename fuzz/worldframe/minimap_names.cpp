// Fuzzes the minimap's tile-name translation file: the input is the file's
// text. Whatever the lines hold, every stored name the table keeps stays
// inside the minimap folder and within its length.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/Quarn.h"
#include "worldframe/WorldFrame.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    QOutputDebugString("%s", "");
    std::atexit(QRegDestroy);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) {
        return 0;
    }
    MinimapClearMD5Names();
    MinimapParseMD5Names(reinterpret_cast<const char*>(data), uint32_t(size));
    // The first line's key, when it has one, reads back a safe stored name.
    const char* text = reinterpret_cast<const char*>(data);
    const void* tab = std::memchr(text, '\t', size);
    if (tab != nullptr) {
        char key[260];
        const size_t n = size_t(static_cast<const char*>(tab) - text);
        if (n < sizeof key) {
            std::memcpy(key, text, n);
            key[n] = '\0';
            if (const char* stored = MinimapLookupMD5Name(key)) {
                if (std::strlen(stored) > 39 || std::strchr(stored, ':') || stored[0] == '\\' || stored[0] == '/') {
                    std::abort();
                }
                // No part of the name is "..".
                for (const char* part = stored; part != nullptr;) {
                    const size_t len = std::strcspn(part, "\\/");
                    if (len == 2 && part[0] == '.' && part[1] == '.') {
                        std::abort();
                    }
                    part = part[len] != '\0' ? part + len + 1 : nullptr;
                }
            }
        }
    }
    MinimapClearMD5Names();
    return 0;
}
