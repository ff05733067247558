// Console output through the one output hook.

#include "base/ConsoleOutput.h"

#include <atomic>
#include <cstdarg>

#include "base/String.h"

namespace {

std::atomic<CONSOLEOUTPUT> s_output{nullptr};

}  // namespace

/// Hands a non-empty line to the output hook, when one is installed.
void ConsoleWrite(const char* text, COLOR_T color) {
    CONSOLEOUTPUT output = s_output.load();
    if (text == nullptr || text[0] == '\0' || output == nullptr) {
        return;
    }
    output(text, color);
}

/// Formats a line (at most 1,023 characters) and writes it.
void ConsoleWriteA(const char* format, COLOR_T color, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, color);
    QStrVPrintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    ConsoleWrite(buffer, color);
}

/// Formats a line and writes it in the default colour.
void ConsolePrintf(const char* format, ...) {
    char buffer[1024];
    va_list args;
    va_start(args, format);
    QStrVPrintf(buffer, sizeof(buffer), format, args);
    va_end(args);
    ConsoleWrite(buffer, DEFAULT_COLOR);
}

/// Installs the sink of console lines (null drops them).
void ConsoleSetOutput(CONSOLEOUTPUT output) { s_output.store(output); }
