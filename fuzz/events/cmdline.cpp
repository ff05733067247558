// Fuzzes command lines and response files: the input is a command line,
// then (after its first NUL byte) the text of the response file "r.rsp" of
// the install folder, parsed against the shell's two option tables. Option
// values must come back terminated inside their buffers.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/Quarn.h"
#include "events/Events.h"
#include "fuzz/FuzzFolder.h"

namespace {

const std::string& Folder() {
    static const std::string folder = [] {
        std::string path = FuzzFolder();
        OsSetExePath(path.c_str());
        return path;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 8192) {
        return 0;
    }
    const char* text = reinterpret_cast<const char*>(data);
    size_t lineLength = strnlen(text, size);
    std::string line(text, lineLength);
    std::string response =
        lineLength < size ? std::string(text + lineLength + 1, size - lineLength - 1) : std::string();
    std::string path = Folder() + "r.rsp";
    FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        return 0;
    }
    std::fwrite(response.data(), 1, response.size(), out);
    std::fclose(out);

    QCmdReset();
    OsSetCommandLine(line.c_str());
    CmdLineRegisterShellOptions();
    CmdLineProcess();
    for (CMDOPT option : {CMD_DATA_DIR, CMD_LOADFILE, CMD_GAMETYPE, CMD_GX_OVERRIDE}) {
        const char* value = CmdLineGetString(option);
        if (strnlen(value, 260) >= 260) {
            std::abort();
        }
    }
    for (CMDOPT option : {CMD_WINDOWED, CMD_OPENGL, CMD_NO_SOUND}) {
        CmdLineGetBool(option);
    }
    QCmdReset();
    return 0;
}
