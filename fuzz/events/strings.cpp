// Fuzzes the strings file: the input is the text of the glue strings file,
// parsed into the strings table. Every name its lines define is looked up;
// a found value is a terminated text of at most one line.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/Quarn.h"
#include "events/Events.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 18)) {
        return 0;
    }
    std::string text(reinterpret_cast<const char*>(data), size);
    MacClient::ParseStrings(text.c_str());
    size_t at = 0;
    for (int lines = 0; at < text.size() && lines < 256; ++lines) {
        size_t end = text.find_first_of("\r\n", at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        std::string name = line.substr(0, line.find(' '));
        if (name.empty() || name.find('\0') != std::string::npos) {
            continue;
        }
        const char* value = MacClient::GetString(name.c_str());
        if (value == nullptr || std::strpbrk(value, "\r\n") != nullptr) {
            std::abort();
        }
    }
    MacClient::ParseStrings(nullptr);
    return 0;
}
