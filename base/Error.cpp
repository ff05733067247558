#include "base/Error.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

std::atomic<bool> s_displaying{false};
std::atomic<uint32_t> s_lastError{0};
uint32_t s_assertOptions = QERR_OPT_CARBON_ALERT | QERR_OPT_STDERR | QERR_OPT_ABORT;
std::recursive_mutex s_errorLock;

struct PreparedFatal {
    const char* file = nullptr;
    int line = 0;
    pid_t pid = 0;
};
PreparedFatal s_prepared;

}  // namespace

/// Reports a failure; returns 1 for a recoverable report (or while another
/// report is in progress), otherwise ends the program.
int QErrDisplayError(uint32_t code, const char* file, int line, const char* message,
                     bool recoverable, uint32_t exitCode) {
    if (s_displaying.exchange(true)) {
        return 1;
    }
    if (!file) {
        file = "(unknown)";
    }
    if (!message) {
        message = "(unknown)";
    }
    if (s_assertOptions & QERR_OPT_STDERR) {
        std::fprintf(stderr, "\n%s\n%s\n\n App:         %s\n File:        %s\n Line:        %d\n",
                     "=========================================================",
                     line == QERR_EXCEPTION_LINE ? "Exception Raised!" : "Assertion Failed!",
                     "GenericKorvestaApp", file, line);
        if (code != QERR_ASSERTION) {
            std::fprintf(stderr, " Error Code:  0x%08X\n", code);
        }
        std::fprintf(stderr, "\n Assertion:   %s\n\n", message);
        std::fflush(stderr);
    }
    s_displaying = false;
    if (recoverable) {
        return 1;
    }
    if (s_assertOptions & QERR_OPT_ABORT) {
        std::abort();
    }
    std::exit(static_cast<int>(exitCode));
}

int QErrDisplayErrorFmt(uint32_t code, const char* file, int line, bool recoverable,
                        uint32_t exitCode, const char* format, ...) {
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    return QErrDisplayError(code, file, line, message, recoverable, exitCode);
}

void QErrPrepareAppFatal(const char* file, int line) {
    std::lock_guard<std::recursive_mutex> lock(s_errorLock);
    s_prepared = {file, line, getpid()};
}

void QErrDisplayAppFatal(const char* format, ...) {
    const char* file = nullptr;
    int line = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(s_errorLock);
        if (s_prepared.pid == getpid()) {
            file = s_prepared.file;
            line = s_prepared.line;
        }
        s_prepared = {};
    }
    char message[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    QErrDisplayError(QERR_APP_FATAL, file, line, message, false, 1);
}

void QErrSetLastError(uint32_t code) { s_lastError = code; }
uint32_t QErrGetLastError() { return s_lastError; }
bool QErrIsDisplayingError() { return s_displaying; }
uint32_t QErrMacGetAssertOptions() { return s_assertOptions; }
void QErrMacSetAssertOptions(uint32_t bits) { s_assertOptions = bits; }
int QErrInitialize() { return 1; }
int QErrDestroy() { return 1; }
