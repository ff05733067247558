#ifndef BASE_ERROR_H
#define BASE_ERROR_H

// The single road for failures that are not handled where they occur: failed
// assertions, fatal application errors, out-of-range indexes, corrupt archive
// data and signals. A report goes to standard error and/or a dated file in the
// Errors folder, registered handlers hear of it, and then the program ends or,
// for a recoverable report, goes on.

#include <cstdarg>
#include <cstdint>

enum : uint32_t {
    QERR_ASSERTION = 0x85100000u,      // failed assertion; message is the expression
    QERR_RESOURCE_LEAK = 0x8510007Eu,  // records leaked by a pool allocator
    QERR_INDEX_RANGE = 0x85100080u,    // array index out of range
    QERR_CORRUPT_DATA = 0x85100083u,   // corrupt archive data
    QERR_APP_FATAL = 0x85100084u,      // fatal application error, exception, signal
    QERR_INVALID_PARAM = 87u,          // last-error value of a failed argument check
    QERR_TOO_MANY_THREADS = 164u,      // last-error value of a thread the full thread table refused
};

enum : uint32_t {
    QERR_OPT_CARBON_ALERT = 1,  // show the report in an alert (takes precedence)
    QERR_OPT_PANEL_ALERT = 2,   // show the report in an alert panel on the main thread
    QERR_OPT_STDERR = 4,        // write the report to standard error
    QERR_OPT_FILE = 8,          // write the report to a new file in Errors/
    QERR_OPT_ABORT = 16,        // end a fatal report with abort instead of exit
};

// Line number that selects the "Exception Raised!" form of a report.
constexpr int QERR_EXCEPTION_LINE = -5;

// handler(code, title, file, line, message); returning 0 means handled.
using QERRHANDLER = int (*)(uint32_t code, const char* title, const char* file, int line, const char* message);
// Writes the application's header text into a buffer of the given size.
using QERRLOGCALLBACK = void (*)(char* buffer, uint32_t size);
// Writes the call stacks of all threads into a buffer. The default is the
// platform's crawl of every thread; QErrSetStackCrawl(nullptr) restores it.
using QERRSTACKCRAWL = void (*)(char* buffer, uint32_t size, const char* linePrefix, const char* lineEnd,
                                uint32_t maxFrames);

//                      interface
int QErrDisplayError(uint32_t code, const char* file, int line, const char* message, bool recoverable,
                     uint32_t exitCode);
int QErrDisplayErrorFmt(uint32_t code, const char* file, int line, bool recoverable, uint32_t exitCode,
                        const char* format, ...) __attribute__((format(printf, 6, 7)));
void QErrPrepareAppFatal(const char* file, int line);
void QErrDisplayAppFatal(const char* format, ...) __attribute__((format(printf, 1, 2)));
// QErrDisplayAppFatal with `text` as the message, unchanged (for text that
// did not come from the program itself).
void QErrDisplayAppFatalText(const char* text);
// A failed argument check: the fatal report naming the parameter at a source
// and line, then last error 87 for when the report returns.
void QErrArgFatal(const char* source, int line, const char* name);
// A failed value check: the fatal assertion (code 0x85100000, exit code 1)
// whose message names the expression and its variable with the value, as
//   "expr", name = -43 (0xFFFFFFD5)
// and, when all four bytes of the value are printable, as characters too:
//   "expr", name = 1094861636 (0x41424344, 'ABCD')
// Returns only while another report is in progress.
void QErrValueCheckFailed(const char* file, int line, const char* expr, const char* name, int32_t value);
void QErrSetLastError(uint32_t code);
uint32_t QErrGetLastError();
int QErrGetErrorStr(uint32_t code, char* buffer, uint32_t size);
bool QErrIsDisplayingError();
void QErrSetAppCommand(const char* text);
void QErrSetLogTitleString(const char* text);
void QErrSetLogCallback(QERRLOGCALLBACK callback);
bool QErrGetLogLastPath(char* buffer, uint32_t size);
void QErrRegisterHandler(QERRHANDLER handler);
uint32_t QErrMacGetAssertOptions();
void QErrMacSetAssertOptions(uint32_t bits);
void QErrCatchUnhandledExceptions();
void QErrAddFrameText(const char* format, ...) __attribute__((format(printf, 1, 2)));
void QErrReportResourceLeak(const char* name);
void QErrReportNamedResourceLeak(const char* name, const char* detail);
void QErrSetStackCrawl(QERRSTACKCRAWL crawl);
int QErrInitialize();
int QErrDestroy();

// An assertion on a programmer error: reports the expression, file and line
// and ends the program. Never used on data from files, scripts or the network.
#define QASSERT(expr) ((expr) ? (void)0 : (void)QErrDisplayError(QERR_ASSERTION, __FILE__, __LINE__, #expr, false, 1))

// An argument check of the base library: a fatal report naming the parameter.
// If the report returns (another report is in progress) the caller sets the
// last error to 87 and returns its failure value.
#define QARGCHECK(cond, source, line, name, failValue) \
    do {                                               \
        if (!(cond)) {                                 \
            QErrArgFatal((source), (line), (name));    \
            return failValue;                          \
        }                                              \
    } while (0)

#endif
