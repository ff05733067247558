#include "base/Error.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/Memory.h"
#include "base/Registry.h"
#include "base/String.h"
#include "base/containers/List.h"
#include "base/os/File.h"
#include "base/os/Time.h"
#include "platform/Platform.h"

namespace {

// One registered handler.
struct HANDLER : TQLinkedNode<HANDLER> {
    QERRHANDLER handler;
};

constexpr uint32_t kAppTextChars = 1024;
constexpr uint32_t kTitleChars = 128;
constexpr uint32_t kPathChars = 260;
constexpr uint32_t kHeaderChars = 5200;
constexpr uint32_t kMessageChars = 1024;
constexpr int32_t kStackChars = 16384;
constexpr uint32_t kStackFrames = 40;

const char kRuleEquals[] = "=========================================================";
const char kRuleDashes[] = "---------------------------------------------------------";
static_assert(sizeof kRuleEquals == 58 && sizeof kRuleDashes == 58);

std::atomic<bool> s_displaying{false};
std::atomic<pid_t> s_displayingThread{0};  // the thread whose report runs
std::atomic<uint32_t> s_lastError{0};
std::atomic<uint32_t> s_assertOptions{QERR_OPT_CARBON_ALERT | QERR_OPT_STDERR | QERR_OPT_ABORT};
std::atomic<int> s_leakSwitch{-1};  // -1 until read from the preferences
char s_appText[kAppTextChars] = "GenericKorvestaApp";

// The error lock: recursive, since handlers run under it and may ask for the
// last report path; statically made and never destroyed, so reports work
// during static destruction as well.
pthread_mutex_t s_errorLock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
char s_title[kTitleChars];
char s_lastPath[kPathChars];
QERRLOGCALLBACK s_headerCallback = nullptr;
TQList<HANDLER> s_handlers;
const char* s_preparedFile = nullptr;
int s_preparedLine = 0;
pid_t s_preparedPid = 0;
QERRSTACKCRAWL s_crawl = nullptr;

// Report scratch: one report runs at a time (the in-progress flag), and a
// crash path may run on a small signal stack, so these are not locals.
char s_stackText[kStackChars];
char s_headerText[kHeaderChars];
char s_alertText[kMessageChars + kPathChars + 16];

class ErrorLock {
public:
    ErrorLock() { pthread_mutex_lock(&s_errorLock); }
    ~ErrorLock() { pthread_mutex_unlock(&s_errorLock); }
    ErrorLock(const ErrorLock&) = delete;
    ErrorLock& operator=(const ErrorLock&) = delete;
};

// The platform's crawl of every thread. Kept as a frame of its own so that a
// report's own stack reads crawl, this, then QErrDisplayError.
__attribute__((noinline)) void CrawlAllThreads(char* buffer, uint32_t size, const char* prefix, const char* lineEnd,
                                               uint32_t frames) {
    int status = StackCrawl_AllThreads(buffer, static_cast<int32_t>(size), prefix, lineEnd, frames);
    asm volatile("" ::: "memory");  // no tail call: this frame stays on the stack
    (void)status;
}

// Opens a new dated report file in <install folder>/Errors/ (or in the
// install folder itself when Errors cannot be made), writes the
// application's header into it and remembers its path. Null on failure.
FILE* OpenReportFile() {
    char path[kPathChars];
    path[0] = '\0';
    OsGetExePath(path, sizeof path);
    char* slash = std::strrchr(path, '/');
    if (slash != nullptr) {
        slash[1] = '\0';
    } else {
        path[0] = '\0';
    }
    size_t folderEnd = std::strlen(path);
    QStrPack(path, "Errors/", sizeof path);
    if (!OsCreateDirectory(path, 0)) {
        path[folderEnd] = '\0';
    }
    OSSYSTEMTIME now;
    OsGetSystemTime(&now);
    size_t at = std::strlen(path);
    // Two reports in one second must not overwrite each other: the second
    // gets a counter in its name.
    FILE* file = nullptr;
    for (int copy = 1; copy <= 99 && file == nullptr; ++copy) {
        int n = std::snprintf(path + at, sizeof path - at, "%04d-%02d-%02d %02d.%02d.%02d %s", now.wYear, now.wMonth,
                              now.wDay, now.wHour, now.wMinute, now.wSecond, "Error");
        size_t end = at + (n > 0 ? static_cast<size_t>(n) : 0);
        if (end >= sizeof path) {
            return nullptr;
        }
        if (copy == 1) {
            std::snprintf(path + end, sizeof path - end, ".%s", "txt");
        } else {
            std::snprintf(path + end, sizeof path - end, " (%d).%s", copy, "txt");
        }
        file = std::fopen(path, "wx");
        if (file == nullptr && errno != EEXIST) {
            return nullptr;
        }
    }
    if (file == nullptr) {
        return nullptr;
    }
    QERRLOGCALLBACK header;
    {
        ErrorLock lock;
        header = s_headerCallback;
    }
    if (header != nullptr) {
        s_headerText[0] = '\0';
        header(s_headerText, kHeaderChars);
        s_headerText[kHeaderChars - 1] = '\0';
        if (s_headerText[0] != '\0') {
            std::fputs(s_headerText, file);
        }
    }
    ErrorLock lock;
    QStrCopy(s_lastPath, path, sizeof s_lastPath);
    return file;
}

// The abbreviation of the local time zone now, or "GMT".
void TimeZoneName(char* buffer, size_t size) {
    time_t now = time(nullptr);
    struct tm local;
    const char* zone = nullptr;
    if (localtime_r(&now, &local) != nullptr) {
        zone = local.tm_zone;
    }
    std::snprintf(buffer, size, "%s", (zone != nullptr && zone[0] != '\0') ? zone : "GMT");
}

// Writes the report block to one output.
void WriteBlock(FILE* out, uint32_t code, const char* file, int line, const char* message, const OSSYSTEMTIME& local,
                const char* zone) {
    bool exception = line == QERR_EXCEPTION_LINE;
    std::fprintf(out, "\n%s\n%s\n\n", kRuleEquals, exception ? "Exception Raised!" : "Assertion Failed!");
    std::fprintf(out, " App:         %s\n", s_appText);
    if (exception) {
        std::fprintf(out, " Exception:   %s\n", file);
    } else {
        std::fprintf(out, " File:        %s\n", file);
        std::fprintf(out, " Line:        %d\n", line);
    }
    if (code != QERR_ASSERTION) {
        std::fprintf(out, " Error Code:  0x%08X\n", code);
    }
    std::fprintf(out, " Time:        %04d-%02d-%02d %02d.%02d.%02d %s\n\n", local.wYear, local.wMonth, local.wDay,
                 local.wHour, local.wMinute, local.wSecond, zone);
    std::fprintf(out, exception ? " Error:       %s\n\n" : " Assertion:   %s\n\n", message);
    std::fprintf(out, "%s\n", kRuleDashes);
    std::fputs(s_stackText, out);
    std::fprintf(out, "%s\n", kRuleEquals);
    std::fflush(out);
}

// Step 3 of a report after the call stacks: standard error, then the file.
void WriteOutputs(uint32_t options, uint32_t code, const char* file, int line, const char* message) {
    FILE* reportFile = (options & QERR_OPT_FILE) ? OpenReportFile() : nullptr;
    OSSYSTEMTIME local;
    OsGetLocalTime(&local);
    char zone[64];
    TimeZoneName(zone, sizeof zone);
    if (options & QERR_OPT_STDERR) {
        WriteBlock(stderr, code, file, line, message, local, zone);
    }
    if (reportFile != nullptr) {
        WriteBlock(reportFile, code, file, line, message, local, zone);
        std::fclose(reportFile);
    }
}

// Step 4: the handlers, newest first. False when one handled the report.
bool CallHandlers(uint32_t code, const char* file, int line, const char* message) {
    ErrorLock lock;
    for (HANDLER* node = s_handlers.Head(); node != nullptr; node = s_handlers.Next(node)) {
        if (node->handler(code, "Assertion Failed", file, line, message) == 0) {
            return false;
        }
    }
    return true;
}

// Step 5: the alert; its text is the message, a carriage return, file:line.
void ShowAlert(const char* file, int line, const char* message) {
    std::snprintf(s_alertText, sizeof s_alertText, "%s\r%s:%d", message, file, line);
    PlatformMessageBox(PLATFORM_MB_OK, "Assertion Failed!", s_alertText);
}

}  // namespace

/// Reports a failure; returns 1 for a recoverable report (or at once while
/// another report is in progress), otherwise ends the program.
int QErrDisplayError(uint32_t code, const char* file, int line, const char* message, bool recoverable,
                     uint32_t exitCode) {
    // One report at a time. A report made while this thread's own report
    // runs (from a handler or the header writer) returns at once; another
    // thread waits for the running report, which for a fatal one ends the
    // process before the waiting thread may run on.
    const pid_t self = static_cast<pid_t>(syscall(SYS_gettid));
    while (s_displaying.exchange(true)) {
        if (s_displayingThread.load() == self) {
            return 1;
        }
        usleep(1000);
    }
    s_displayingThread = self;
    if (file == nullptr) {
        file = "(unknown)";
    }
    if (message == nullptr) {
        message = "(unknown)";
    }
    uint32_t options = s_assertOptions.load();
    if (options & (QERR_OPT_STDERR | QERR_OPT_FILE)) {
        // Called from here so that the report's own stack shows this function
        // right below the crawl.
        QERRSTACKCRAWL crawl = s_crawl != nullptr ? s_crawl : CrawlAllThreads;
        s_stackText[0] = '\0';
        crawl(s_stackText, kStackChars, "", "\n", kStackFrames);
        s_stackText[kStackChars - 1] = '\0';
        WriteOutputs(options, code, file, line, message);
    }
    bool alert = CallHandlers(code, file, line, message);
    if (alert && (options & (QERR_OPT_CARBON_ALERT | QERR_OPT_PANEL_ALERT))) {
        ShowAlert(file, line, message);
    }
    if (recoverable) {
        s_displayingThread = 0;
        s_displaying = false;
        return 1;
    }
    // A fatal report keeps the others waiting while the process ends.
    if (options & QERR_OPT_ABORT) {
        std::abort();
    }
    std::exit(static_cast<int>(exitCode));
}

/// Formats the message (1024 bytes at most) and reports it.
int QErrDisplayErrorFmt(uint32_t code, const char* file, int line, bool recoverable, uint32_t exitCode,
                        const char* format, ...) {
    char message[kMessageChars];
    va_list args;
    va_start(args, format);
    QStrVPrintf(message, sizeof message, format, args);
    va_end(args);
    return QErrDisplayError(code, file, line, message, recoverable, exitCode);
}

/// Remembers the source of the next fatal application error of this process.
void QErrPrepareAppFatal(const char* file, int line) {
    ErrorLock lock;
    s_preparedFile = file;
    s_preparedLine = line;
    s_preparedPid = getpid();
}

namespace {

// Takes (and clears) the prepared location when this process prepared it.
void TakePrepared(const char** file, int* line) {
    ErrorLock lock;
    *file = nullptr;
    *line = 0;
    if (s_preparedPid == getpid()) {
        *file = s_preparedFile;
        *line = s_preparedLine;
        s_preparedFile = nullptr;
        s_preparedLine = 0;
        s_preparedPid = 0;
    }
}

}  // namespace

/// A fatal report (code 0x85100084) at the prepared location; does not
/// return unless another report is in progress.
void QErrDisplayAppFatal(const char* format, ...) {
    const char* file;
    int line;
    TakePrepared(&file, &line);
    char message[kMessageChars];
    va_list args;
    va_start(args, format);
    QStrVPrintf(message, sizeof message, format, args);
    va_end(args);
    QErrDisplayError(QERR_APP_FATAL, file, line, message, false, 1);
}

/// QErrDisplayAppFatal with `text` as the message, never as a format.
void QErrDisplayAppFatalText(const char* text) {
    const char* file;
    int line;
    TakePrepared(&file, &line);
    QErrDisplayError(QERR_APP_FATAL, file, line, text, false, 1);
}

void QErrArgFatal(const char* source, int line, const char* name) {
    QErrPrepareAppFatal(source, line);
    QErrDisplayAppFatalText(name);
    QErrSetLastError(QERR_INVALID_PARAM);
}

/// The fatal report of a failed value check, the value in decimal, in hex
/// and (when its four bytes are printable) as four characters.
void QErrValueCheckFailed(const char* file, int line, const char* expr, const char* name, int32_t value) {
    const uint32_t bits = static_cast<uint32_t>(value);
    char chars[16] = "";
    bool printable = true;
    for (int shift = 24; shift >= 0; shift -= 8) {
        printable = printable && std::isprint(static_cast<unsigned char>(bits >> shift)) != 0;
    }
    if (printable) {
        std::snprintf(chars, sizeof chars, ", '%c%c%c%c'", static_cast<char>(bits >> 24), static_cast<char>(bits >> 16),
                      static_cast<char>(bits >> 8), static_cast<char>(bits));
    }
    QErrDisplayErrorFmt(QERR_ASSERTION, file, line, false, 1, "\"%s\", %s = %d (0x%08X%s)", expr ? expr : "",
                        name ? name : "", value, bits, chars);
}

/// Stores the process-wide last error.
void QErrSetLastError(uint32_t code) { s_lastError = code; }

/// Returns the process-wide last error.
uint32_t QErrGetLastError() { return s_lastError; }

/// Error texts are not available on this platform: the empty string and 0.
int QErrGetErrorStr(uint32_t /*code*/, char* buffer, uint32_t size) {
    QARGCHECK(buffer != nullptr, "QErrMac", 596, "buffer", 0);
    QARGCHECK(size != 0, "QErrMac", 597, "bufferchars", 0);
    buffer[0] = '\0';
    return 0;
}

/// True while a report is in progress.
bool QErrIsDisplayingError() { return s_displaying; }

/// Sets the App row of reports (at most 1023 characters).
void QErrSetAppCommand(const char* text) { QStrCopy(s_appText, text != nullptr ? text : "", sizeof s_appText); }

/// Stores the title string (at most 127 characters); no report shows it.
void QErrSetLogTitleString(const char* text) {
    ErrorLock lock;
    QStrCopy(s_title, text != nullptr ? text : "", sizeof s_title);
}

/// Sets the function that writes the header of every report file.
void QErrSetLogCallback(QERRLOGCALLBACK callback) {
    ErrorLock lock;
    s_headerCallback = callback;
}

/// Copies the path of the last report file written; false when none was.
bool QErrGetLogLastPath(char* buffer, uint32_t size) {
    ErrorLock lock;
    if (s_lastPath[0] == '\0' || buffer == nullptr || size == 0) {
        return false;
    }
    QStrCopy(buffer, s_lastPath, size);
    return true;
}

/// Adds a handler ahead of the others: the newest is called first.
void QErrRegisterHandler(QERRHANDLER handler) {
    ErrorLock lock;
    HANDLER* node = s_handlers.NewNode(LINK_AFTER, 0, 0);
    if (node != nullptr) {
        node->handler = handler;
    }
}

/// Returns the assert option bits.
uint32_t QErrMacGetAssertOptions() { return s_assertOptions; }

/// Replaces the assert option bits.
void QErrMacSetAssertOptions(uint32_t bits) { s_assertOptions = bits; }

/// Nothing to install on this platform.
void QErrCatchUnhandledExceptions() {}

/// Extra frame texts are not kept on this platform.
void QErrAddFrameText(const char* /*format*/, ...) {}

/// Reports a resource still held at shutdown.
void QErrReportResourceLeak(const char* name) { QErrReportNamedResourceLeak(name, nullptr); }

/// Prints "Quarn Error : handle never released -- NAME (DETAIL)" on standard
/// error when the preferences switch Internal / Debug Memory is on.
void QErrReportNamedResourceLeak(const char* name, const char* detail) {
    if (s_leakSwitch.load() < 0) {
        uint32_t value = 0;
        if (!QRegLoadValue("Internal", "Debug Memory", 0, &value)) {
            value = 0;
        }
        s_leakSwitch = value != 0 ? 1 : 0;
    }
    if (s_leakSwitch.load() == 0) {
        return;
    }
    char text[256];
    if (detail != nullptr && detail[0] != '\0') {
        std::snprintf(text, sizeof text, "%s (%s)", name ? name : "", detail);
    } else {
        std::snprintf(text, sizeof text, "%s", name ? name : "");
    }
    std::fprintf(stderr, "Quarn Error : handle never released -- %s\n", text);
    std::fflush(stderr);
}

/// Replaces the call-stack writer of reports; null restores the default.
void QErrSetStackCrawl(QERRSTACKCRAWL crawl) { s_crawl = crawl; }

/// Makes the call-stack crawl ready before the first report needs it.
int QErrInitialize() {
    StackCrawl_Prepare();
    return 1;
}

/// Frees every handler; later reports call none.
int QErrDestroy() {
    ErrorLock lock;
    s_handlers.Clear();
    return 1;
}
