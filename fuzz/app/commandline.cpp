// Fuzzes the command-line file: the input is "commandline.txt", split into
// the argument list the entry hands on. The list holds the program name and
// at most 19 tokens, each non-empty, without separators, inside the text.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "app/Shell.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static SHELLARGS args;
    char program[] = "client";
    MacClient::SplitCommandLineFile(program, reinterpret_cast<const char*>(data), uint32_t(size), &args);
    if (args.argc < 1 || args.argc > int(SHELL_COMMANDLINE_TOKENS) + 1 || args.argv[args.argc] != nullptr ||
        args.argv[0] != program) {
        std::abort();
    }
    for (int i = 1; i < args.argc; ++i) {
        const char* token = args.argv[i];
        if (token < args.text || token >= args.text + sizeof args.text || token[0] == '\0' ||
            std::strpbrk(token, " \t\r\n") != nullptr) {
            std::abort();
        }
    }
    return 0;
}
