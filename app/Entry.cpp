// Program entry: the command-line file, the install folder and the private
// start event run inside the application event loop.

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

#include "app/Shell.h"
#include "base/Quarn.h"
#include "platform/Platform.h"

namespace {

constexpr uint32_t kPathChars = 1024;

SHELLARGS s_fileArgs;

// A fatal assertion of the shell (the expression as its message).
void ShellAssert(const char* expression, int line) {
    QErrDisplayError(QERR_ASSERTION, "MacClient", line, expression, false, 1);
}

bool IsCommandLineSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The folder that holds the program, with its trailing '/', or "" when the
// program's path is not known.
void ProgramFolder(char* buffer, uint32_t size) {
    buffer[0] = '\0';
    if (!PlatformExecutablePath(buffer, size)) {
        buffer[0] = '\0';
        return;
    }
    char* slash = std::strrchr(buffer, '/');
    if (slash == nullptr) {
        buffer[0] = '\0';
        return;
    }
    slash[1] = '\0';
}

// Finds the program as the shell would: a path with a '/' is used as it is;
// otherwise the first executable candidate along PATH (the last candidate
// when none is).
void LocateProgram(const char* program, char* located, uint32_t size) {
    QStrCopy(located, program, size);
    if (std::strchr(program, '/') != nullptr) {
        return;
    }
    const char* path = std::getenv("PATH");
    if (path == nullptr) {
        return;
    }
    const char* home = std::getenv("HOME");
    const char* cursor = path;
    for (;;) {
        const char* end = std::strchr(cursor, ':');
        size_t length = end != nullptr ? static_cast<size_t>(end - cursor) : std::strlen(cursor);
        char entry[kPathChars];
        size_t copy = length < sizeof entry - 1 ? length : sizeof entry - 1;
        std::memcpy(entry, cursor, copy);
        entry[copy] = '\0';
        char candidate[kPathChars];
        candidate[0] = '\0';
        const char* rest = entry;
        if (entry[0] == '~') {
            QStrCopy(candidate, home != nullptr ? home : ".", sizeof candidate);
            ++rest;
        }
        if (std::strlen(rest) >= 2) {
            QStrPack(candidate, rest, sizeof candidate);
            QStrPack(candidate, "/", sizeof candidate);
        }
        QStrPack(candidate, "./", sizeof candidate);
        QStrPack(candidate, program, sizeof candidate);
        QStrCopy(located, candidate, size);
        if (access(candidate, X_OK) == 0) {
            return;
        }
        if (end == nullptr) {
            return;
        }
        cursor = end + 1;
    }
}

// Joins the entries with single blanks, quoting those that hold a blank.
void BuildCommandLineText(char** argv, char* text, uint32_t size) {
    text[0] = '\0';
    for (uint32_t i = 0; argv[i] != nullptr; ++i) {
        if (i > 0) {
            QStrPack(text, " ", size);
        }
        bool quote = std::strchr(argv[i], ' ') != nullptr;
        if (quote) {
            QStrPack(text, "\"", size);
        }
        QStrPack(text, argv[i], size);
        if (quote) {
            QStrPack(text, "\"", size);
        }
    }
}

}  // namespace

/// Sets the application path, the install folder (also the working folder)
/// and the command-line text from a null-terminated argument list.
void OsSetArgs(char** argv, bool setInstallFolder, bool writeDataPath) {
    if (!writeDataPath) {
        ShellAssert("writeDataPath == true", __LINE__);
        return;
    }
    static char* s_noArgs[] = {const_cast<char*>(""), nullptr};
    if (argv == nullptr || argv[0] == nullptr) {
        argv = s_noArgs;
    }
    // The running program's own path stands where the original took the
    // application bundle's.
    char program[kPathChars];
    if (!PlatformExecutablePath(program, sizeof program)) {
        QStrCopy(program, argv[0], sizeof program);
    }
    char appPath[kPathChars];
    if (realpath(program, appPath) == nullptr) {
        QStrCopy(appPath, program, sizeof appPath);
    }
    QErrSetAppCommand(appPath);

    char located[kPathChars];
    LocateProgram(program, located, sizeof located);
    char install[kPathChars];
    if (!setInstallFolder) {
        QStrCopy(install, ".", sizeof install);
    } else {
        char real[PATH_MAX];
        if (realpath(located, real) != nullptr) {
            QStrCopy(install, real, sizeof install);
            char* slash = std::strrchr(install, '/');
            if (slash == install) {
                slash[1] = '\0';
            } else if (slash != nullptr) {
                *slash = '\0';
            }
        } else {
            install[0] = '\0';
        }
    }
    if (install[0] == '\0') {
        if (chdir("/") != 0) {
            // The root always exists; nothing more to do.
        }
    } else if (chdir(install) != 0) {
        ShellAssert("Couldn't change to install directory", __LINE__);
    }
    OsSetExePath(install[0] != '\0' ? install : "/");

    char text[kPathChars];
    BuildCommandLineText(argv, text, sizeof text);
    OsSetCommandLine(text);
}

namespace MacClient {

/// Splits the command-line file's text into the argument list: the program
/// name, then at most 19 tokens separated by blanks, tabs and line ends.
/// Quotes are ordinary characters.
void SplitCommandLineFile(const char* programName, const char* text, uint32_t length, SHELLARGS* args) {
    std::memset(args, 0, sizeof *args);
    if (length > SHELL_COMMANDLINE_BYTES) {
        length = SHELL_COMMANDLINE_BYTES;
    }
    std::memcpy(args->text, text, length);
    args->text[length] = '\0';
    args->argv[0] = const_cast<char*>(programName);
    args->argc = 1;
    char* cursor = args->text;
    while (*cursor != '\0' && args->argc < static_cast<int>(SHELL_COMMANDLINE_TOKENS) + 1) {
        while (*cursor != '\0' && IsCommandLineSeparator(*cursor)) {
            ++cursor;
        }
        if (*cursor == '\0') {
            break;
        }
        args->argv[args->argc++] = cursor;
        while (*cursor != '\0' && !IsCommandLineSeparator(*cursor)) {
            ++cursor;
        }
        if (*cursor != '\0') {
            *cursor++ = '\0';
        }
    }
    args->argv[args->argc] = nullptr;
}

/// Takes the arguments from "commandline.txt" beside the program when that
/// file exists (its tokens replace the process's arguments after the program
/// name), else the process's own; hands them to OsSetArgs.
void SetupCommandLine(int argc, char** argv) {
    (void)argc;
    char path[kPathChars];
    ProgramFolder(path, sizeof path);
    char** list = argv;
    if (path[0] != '\0' && argv != nullptr && argv[0] != nullptr) {
        QStrPack(path, "commandline.txt", sizeof path);
        int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            char buffer[SHELL_COMMANDLINE_BYTES + 1] = {};
            uint32_t got = 0;
            while (got < SHELL_COMMANDLINE_BYTES) {
                ssize_t n = read(fd, buffer + got, SHELL_COMMANDLINE_BYTES - got);
                if (n <= 0) {
                    break;
                }
                got += static_cast<uint32_t>(n);
            }
            close(fd);
            SplitCommandLineFile(argv[0], buffer, got, &s_fileArgs);
            list = s_fileArgs.argv;
        }
    }
    OsSetArgs(list, true, true);
}

/// The start event: the whole client runs here; then the loop ends.
int s_EventLoopEventHandler(uint32_t /*eventClass*/, uint32_t /*eventKind*/, void* /*param*/) {
    CommonMain();
    PlatformAppQuitEventLoop();
    // The preferences were written by the base library's shutdown (the
    // registry writes every file it read or changed).
    return 0;
}

}  // namespace MacClient

/// Entry: arguments, then the start event inside the application event loop.
int ClientMain(int argc, char** argv) {
    MacClient::SetupCommandLine(argc, argv);
    if (PlatformAppInstallHandler(SHELL_START_EVENT_CLASS, SHELL_START_EVENT_KIND, MacClient::s_EventLoopEventHandler,
                                  nullptr)) {
        if (PlatformAppPostEvent(SHELL_START_EVENT_CLASS, SHELL_START_EVENT_KIND, PLATFORM_APP_PRIORITY_HIGH)) {
            PlatformAppRunEventLoop();
        }
        if (!PlatformAppRemoveHandler(SHELL_START_EVENT_CLASS, SHELL_START_EVENT_KIND,
                                      MacClient::s_EventLoopEventHandler)) {
            ShellAssert("junk == noErr", __LINE__);
        }
    }
    return 0;
}
