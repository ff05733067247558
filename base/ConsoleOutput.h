#ifndef BASE_CONSOLEOUTPUT_H
#define BASE_CONSOLEOUTPUT_H

// Console output: lines in one of the console colours, handed to the one
// output hook that holds the console's line buffer (the console screen
// installs it). Any layer may write to the console; without a hook the
// lines are dropped.

#include <cstdint>

using COLOR_T = uint32_t;
enum : uint32_t {
    DEFAULT_COLOR = 0,
    INPUT_COLOR = 1,
    ECHO_COLOR = 2,
    ERROR_COLOR = 3,
    WARNING_COLOR = 4,
    GLOBAL_COLOR = 5,
    ADMIN_COLOR = 6,
    HIGHLIGHT_COLOR = 7,
    BACKGROUND_COLOR = 8,
    NUM_COLORTYPES = 9,
};

// Receives every console line.
using CONSOLEOUTPUT = void (*)(const char* text, COLOR_T color);

//                      interface
void ConsoleWrite(const char* text, COLOR_T color);
void ConsoleWriteA(const char* format, COLOR_T color, ...) __attribute__((format(printf, 1, 3)));
void ConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ConsoleSetOutput(CONSOLEOUTPUT output);

#endif
