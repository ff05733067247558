// The portrait light commands: each input line is the argument text of one
// of the eight commands (picked by the line's first byte), then every light
// is printed.

#include <cstddef>
#include <cstdint>
#include <string>

#include "events/Events.h"
#include "gameui/models/Models.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) {
        return 0;
    }
    static const char* const kCommands[] = {"PLightInfo",     "PLightEnable",   "PLightOmni",      "PLightDirPos",
                                            "PLightAmbColor", "PLightDirColor", "PLightAmbIntens", "PLightDirIntens"};
    ConsoleCommandInitialize();
    PortraitInitialize();
    const std::string input(reinterpret_cast<const char*>(data), size);
    size_t at = 0;
    for (int lines = 0; at < input.size() && lines < 64; ++lines) {
        size_t end = input.find('\n', at);
        std::string line = input.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? input.size() : end + 1;
        if (line.empty()) {
            continue;
        }
        const char* command = kCommands[uint8_t(line[0]) % 8];
        ConsoleCommandExecute((std::string(command) + " " + line.substr(1)).c_str(), 0);
    }
    ConsoleCommandExecute("PLightInfo 0", 0);
    ConsoleCommandExecute("PLightInfo 1", 0);
    PortraitShutdown();
    ConsoleCommandDestroy();
    return 0;
}
