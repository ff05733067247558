// Fuzzes the checked formatter's text form: the input is a text a script or
// a server could define (a name line's wording, a combat message), formatted
// with the names and numbers such texts take into a small and a large
// buffer. The result is terminated, within its buffer and never longer than
// the formatter says.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/String.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) {
        return 0;
    }
    std::string format(reinterpret_cast<const char*>(data), size);
    for (uint32_t bufferSize : {1u, 9u, 260u}) {
        char buffer[261];
        std::memset(buffer, 0x5A, sizeof buffer);
        const int n =
            QStrFormatText(buffer, bufferSize, format.c_str(), "Ashen Wolf", -12, 3000000000u, 0.25, "Den Mother");
        if (n < 0 || uint32_t(n) >= bufferSize || buffer[n] != '\0' || std::strlen(buffer) != size_t(n) ||
            buffer[bufferSize] != 0x5A) {
            std::abort();
        }
    }
    return 0;
}
