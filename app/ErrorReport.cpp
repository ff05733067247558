// The client's header lines of error reports and the launch of the error
// reporter.

#include "app/ErrorReport.h"

#include "app/Shell.h"
#include "base/Quarn.h"
#include "platform/Platform.h"

namespace {

constexpr uint32_t kPathChars = 1024;

char s_reporterPath[kPathChars];

}  // namespace

/// The build line. The zone and object lines (player, targets, tracked
/// objects, cursor item) follow it once the object manager exists; before
/// that a report's header is the build line alone.
void ZynLogHeader(char* buffer, uint32_t size) {
    if (buffer == nullptr || size == 0) {
        return;
    }
    QStrPrintf(buffer, size, "ZynBuild: %d\r\n", SHELL_BUILD_NUMBER);
}

/// Starts the error reporter with the report just written, for reports that
/// end the process; always returns 1 so the report goes on to its alert.
int SendErrorLog(uint32_t code, const char* /*title*/, const char* /*file*/, int /*line*/, const char* /*message*/) {
    // The two recoverable reports of the base library; the process goes on.
    if (code == QERR_INDEX_RANGE || code == QERR_RESOURCE_LEAK) {
        return 1;
    }
    if (s_reporterPath[0] == '\0') {
        return 1;
    }
    char report[260];
    if (!QErrGetLogLastPath(report, sizeof report)) {
        return 1;
    }
    PlatformSpawnDetached(s_reporterPath, report);
    return 1;
}

/// Reads "ErrorReporter" of "Vaelmoor\Client"; only an absolute path is kept.
void ErrorReporterLoadSetting() {
    s_reporterPath[0] = '\0';
    char path[kPathChars];
    if (!QRegLoadString("Vaelmoor\\Client", "ErrorReporter", 0, path, sizeof path)) {
        return;
    }
    if (path[0] == '/') {
        QStrCopy(s_reporterPath, path, sizeof s_reporterPath);
    }
}

/// The reporter's path, "" when none is set.
const char* ErrorReporterPath() { return s_reporterPath; }
