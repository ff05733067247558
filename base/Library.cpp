#include "base/Library.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/Error.h"
#include "base/Log.h"
#include "base/Registry.h"
#include "base/Thread.h"
#include "platform/Platform.h"


namespace {

constexpr uint32_t kOptionCount = 11;
constexpr uint32_t kMaxShutdownHooks = 16;

// Option values by id (index 0 unused); option 6 uses both words.
uint32_t s_options[kOptionCount + 1][2];

QSHUTDOWNHOOK s_hooks[kMaxShutdownHooks];
uint32_t s_hookCount = 0;
std::atomic<int> s_debugSwitch{-1};  // -1 until read from the preferences

uint32_t OptionSize(uint32_t id) { return id == QOPT_APP_PAIR ? 8 : 4; }

}  // namespace

/// Starts the library: error reports first, then the logs.
void QuarnInitialize() {
    QErrInitialize();
    QLogInitialize();
}

/// Stops the library: preferences, error handlers, logs, then the shutdown
/// steps of the layers above, in the order they registered.
void QuarnDestroy() {
    QRegDestroy();
    QErrDestroy();
    QLogDestroy();
    for (uint32_t i = 0; i < s_hookCount; ++i) {
        s_hooks[i]();
    }
}

/// Stores an option; false (last error 87) for a wrong size, a read-only or
/// unknown id, or an option 2 value that is not a nonzero power of two.
bool QuarnSetOption(uint32_t id, const void* value, uint32_t size) {
    QARGCHECK(value != nullptr, "QOption", 134, "optval", false);
    QErrSetLastError(QERR_INVALID_PARAM);
    if (size != OptionSize(id)) {
        return false;
    }
    uint32_t words[2] = {0, 0};
    std::memcpy(words, value, size);
    switch (id) {
        case QOPT_POWER_OF_TWO:
            if (words[0] == 0 || (words[0] & (words[0] - 1)) != 0) {
                return false;
            }
            break;
        case QOPT_ARCHIVE_FLAG:
        case QOPT_OWN_PRINTF:
        case QOPT_APP_SWITCH: words[0] = words[0] != 0 ? 1 : 0; break;
        case QOPT_THREAD_ARCHIVE: return false;
        default:
            if (id < 1 || id > kOptionCount) {
                return false;
            }
            break;
    }
    s_options[id][0] = words[0];
    s_options[id][1] = words[1];
    QErrSetLastError(0);
    return true;
}

/// Reads an option into `buffer` and its size into `*size` (in: the room);
/// false (last error 87) for too little room or an unknown id.
bool QuarnGetOption(uint32_t id, void* buffer, uint32_t* size) {
    QARGCHECK(buffer != nullptr, "QOption", 27, "optval", false);
    QARGCHECK(size != nullptr, "QOption", 28, "optlen", false);
    QErrSetLastError(QERR_INVALID_PARAM);
    uint32_t need = OptionSize(id);
    if (*size < need || id < 1 || id > kOptionCount) {
        return false;
    }
    uint32_t source = id == QOPT_THREAD_ARCHIVE ? QOPT_ARCHIVE_FLAG : id;
    std::memcpy(buffer, s_options[source], need);
    *size = need;
    QErrSetLastError(0);
    return true;
}

/// The option's first word, 0 for an unknown id; the last error is untouched.
uint32_t QuarnOptionValue(uint32_t id) {
    if (id < 1 || id > kOptionCount) {
        return 0;
    }
    return s_options[id == QOPT_THREAD_ARCHIVE ? QOPT_ARCHIVE_FLAG : id][0];
}

/// Adds a shutdown step; steps run at the end of QuarnDestroy in this order.
void QuarnRegisterShutdownHook(QSHUTDOWNHOOK hook) {
    if (hook == nullptr) {
        return;
    }
    if (s_hookCount >= kMaxShutdownHooks) {
        QErrDisplayError(QERR_ASSERTION, "Quarn", __LINE__, "s_hookCount < kMaxShutdownHooks", false, 1);
        return;
    }
    s_hooks[s_hookCount++] = hook;
}

/// Starts the program file at `path` directly (no shell, no search of PATH,
/// no arguments; a relative path is taken from the working folder); true
/// when it is running. The command line and the exit
/// callback are not used on this platform.
bool QCreateProcess(const char* path, const char* /*commandLine*/, QPROCESSEXITPROC /*onExit*/, void* /*arg*/) {
    if (path == nullptr || path[0] == '\0') {
        return false;
    }
    // An absolute path only: no search of PATH, no shell.
    return path[0] == '/' && PlatformSpawn(path, nullptr, false);
}

/// The process id.
uint32_t QGetCurrentProcessId() { return static_cast<uint32_t>(getpid()); }

namespace {

bool DebugOutputOn() {
    if (s_debugSwitch.load() < 0) {
        uint32_t value = 0;
        if (!QRegLoadValue("Internal", "OutputDebugString", 0, &value)) {
            value = 0;
        }
        s_debugSwitch = value != 0 ? 1 : 0;
    }
    return s_debugSwitch.load() != 0;
}

void WriteDebugText(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

}  // namespace

/// Prints the formatted text (at most 255 characters) on standard output
/// when the debug switch is on.
void QOutputDebugString(const char* format, ...) {
    if (!DebugOutputOn() || format == nullptr) {
        return;
    }
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    WriteDebugText(text);
}

/// Prints `text` unchanged (cut at 255 characters) when the debug switch is on.
void QOutputDebugStringText(const char* text) {
    if (!DebugOutputOn() || text == nullptr) {
        return;
    }
    char clipped[256];
    std::snprintf(clipped, sizeof clipped, "%s", text);
    WriteDebugText(clipped);
}
