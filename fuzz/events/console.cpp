// Fuzzes the settings file, console scripts and console command lines: the
// input is a "Config.xvr" of an empty settings folder. It is run, written
// back, run again and written again: the second file must equal the first
// (what the client writes it reads back unchanged). Then every line of the
// input is typed as a console command line.

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/Quarn.h"
#include "events/Events.h"
#include "fuzz/FuzzFolder.h"

namespace {

const std::string& Folder() {
    static const std::string folder = [] {
        std::string path = FuzzFolder();
        mkdir((path + "XVR").c_str(), 0755);
        OsSetExePath(path.c_str());
        return path;
    }();
    return folder;
}

// Empties the settings folder, so each input starts from the same state.
void ClearSettings() {
    std::string xvr = Folder() + "XVR/";
    if (DIR* dir = opendir(xvr.c_str())) {
        while (dirent* entry = readdir(dir)) {
            if (entry->d_name[0] != '.') {
                unlink((xvr + entry->d_name).c_str());
            }
        }
        closedir(dir);
    }
}

std::string ReadConfig() {
    std::string text;
    if (FILE* in = std::fopen((Folder() + "XVR/Config.xvr").c_str(), "rb")) {
        char buffer[4096];
        size_t n = 0;
        while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) {
            text.append(buffer, n);
        }
        std::fclose(in);
    }
    return text;
}

void WriteConfig(const std::string& text) {
    if (FILE* out = std::fopen((Folder() + "XVR/Config.xvr").c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), out);
        std::fclose(out);
    }
}

// One start and stop of the settings: runs Config.xvr, writes it back.
std::string RunSettings() {
    ConsoleCommandInitialize();
    CVar::Initialize("Config.xvr");
    CVar::Destroy();
    ConsoleCommandDestroy();
    return ReadConfig();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) {
        return 0;
    }
    ClearSettings();
    const std::string input(reinterpret_cast<const char*>(data), size);
    WriteConfig(input);
    const std::string first = RunSettings();
    ClearSettings();
    WriteConfig(first);
    const std::string second = RunSettings();
    if (second != first) {
        std::fprintf(stderr, "settings changed on the second start:\n--- first\n%s--- second\n%s", first.c_str(),
                     second.c_str());
        std::abort();
    }

    ClearSettings();
    ConsoleCommandInitialize();
    CVar::Initialize("Config.xvr");
    size_t at = 0;
    for (int lines = 0; at < input.size() && lines < 64; ++lines) {
        size_t end = input.find('\n', at);
        std::string line = input.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? input.size() : end + 1;
        ConsoleCommandExecute(line.c_str(), 1);
    }
    for (const char* line : {"end", "cvarlist", "cvar_reset", "cvar_default", "help"}) {
        ConsoleCommandExecute(line, 0);
    }
    CVar::Destroy();
    ConsoleCommandDestroy();
    return 0;
}
