// The one answer every tool gives to "--help" (or "-h") as its first
// argument: its usage and what it does, on standard output.
#pragma once

#include <cstdio>
#include <cstring>

// True (after printing `usage` and `about`) when the command line asks for
// help; the tool then exits with 0.
inline bool ToolAnswersHelp(int argc, char** argv, const char* usage, const char* about) {
    if (argc < 2 || (std::strcmp(argv[1], "--help") != 0 && std::strcmp(argv[1], "-h") != 0)) {
        return false;
    }
    std::printf("usage: %s\n%s\n", usage, about);
    return true;
}
