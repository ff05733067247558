// Fuzzes device override texts (the hardware table's, gxOverride's and the
// command line's): the input is split at its NUL bytes into texts read one
// after another into one table, as the start reads the table's text and
// then the command line's. Only entries 0 to 5 may be set.

#include <cstdint>
#include <cstring>
#include <string>

#include "gx/Gx.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) {
        return 0;
    }
    std::string input(reinterpret_cast<const char*>(data), size);
    GxOverrideEntry table[GxOverrides_Last + 1];
    table[GxOverrides_Last].set = false;
    for (size_t start = 0; start <= input.size();) {
        const char* text = input.c_str() + start;
        ParseOverrides(text, table);
        start += std::strlen(text) + 1;
    }
    if (table[GxOverrides_Last].set) {
        __builtin_trap();  // written past the table
    }
    return 0;
}
