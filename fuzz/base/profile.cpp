// Fuzzes the profile reader: the input is a profile file. The sections and
// keys its own lines name are looked up by text and by number, item by item;
// a value the reader gives must fit the buffer it was given.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/Quarn.h"
#include "fuzz/FuzzFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 18)) {
        return 0;
    }
    static const std::string path = FuzzFolder() + "in.ini";
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        return 0;
    }
    std::fwrite(data, 1, size, out);
    std::fclose(out);
    void* profile = ProfileCreate();
    if (ProfileReadFile(profile, path.c_str())) {
        // Names taken from the text as a user would type them.
        std::string text(reinterpret_cast<const char*>(data), size);
        std::string section;
        size_t at = 0;
        for (int lines = 0; at < text.size() && lines < 64; ++lines) {
            size_t end = text.find_first_of("\r\n", at);
            std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
            at = end == std::string::npos ? text.size() : end + 1;
            if (line.size() > 2 && line[0] == '[') {
                section = line.substr(1, line.find(']') == std::string::npos ? std::string::npos : line.find(']') - 1);
                continue;
            }
            size_t eq = line.find('=');
            if (eq == std::string::npos) {
                continue;
            }
            std::string key = line.substr(0, eq);
            for (uint32_t item = 0; item < 4; ++item) {
                char value[16];
                std::memset(value, 0x5A, sizeof value);
                ProfileGetValue(profile, section.c_str(), key.c_str(), value, sizeof value, item);
                if (std::memchr(value, '\0', sizeof value) == nullptr) {
                    std::abort();  // not terminated inside its buffer
                }
                int32_t number = 0;
                ProfileGetValue(profile, section.c_str(), key.c_str(), &number, item);
            }
        }
    }
    ProfileClose(profile);
    unlink(path.c_str());
    return 0;
}
