/*
 * Starts child programs through posix_spawn and remembers their process ids under a mutex until
 * they are reaped. Each start that passes the program check first collects children that have
 * ended, then builds the argument vector and signal attributes, and records the new id only if the
 * spawn succeeded. The one-argument form goes through the same path.
 */
#include "platform/Spawn.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <mutex>
#include <vector>

extern char** environ;

namespace {

constexpr size_t kMaxArguments = 32;

std::mutex s_childrenLock;
std::vector<pid_t> s_children;  // started and not reaped yet

// Reaps the children that have ended; the others stay listed.
void ReapEnded() {
    std::lock_guard<std::mutex> lock(s_childrenLock);
    size_t kept = 0;
    for (pid_t child : s_children) {
        int status = 0;
        // Zero means still running; any other result drops the entry. Waiting on listed ids alone
        // leaves the exit status of other children to their owners. Survivors are packed in place,
        // as kept never passes the read position.
        if (waitpid(child, &status, WNOHANG) == 0) {
            s_children[kept++] = child;
        }
    }
    s_children.resize(kept);
}

bool IsExecutableFile(const char* path) {
    struct stat st;
    // The regular-file test matters because directories can pass the X_OK check too.
    return stat(path, &st) == 0 && S_ISREG(st.st_mode) && access(path, X_OK) == 0;
}

}  // namespace

/// Starts a program with an argument list, without a shell.
bool PlatformSpawn(const char* program, const char* const* arguments, bool searchPath) {
    if (program == nullptr || program[0] == '\0') {
        return false;
    }
    const bool hasSlash = std::strchr(program, '/') != nullptr;
    // A path with a slash must be absolute, so "bin/tool" is refused whatever searchPath says; a
    // bare "tool" passes only with searchPath.
    if (hasSlash ? (program[0] != '/' || !IsExecutableFile(program)) : !searchPath) {
        return false;
    }
    ReapEnded();
    char* argv[kMaxArguments + 2];
    size_t argc = 0;
    argv[argc++] = const_cast<char*>(program);
    for (size_t i = 0; arguments != nullptr && arguments[i] != nullptr; ++i) {
        // argc counts the program name, so 32 arguments bring it to 33 and a 33rd is refused,
        // leaving the last of the 34 entries for the null.
        if (argc > kMaxArguments) {
            return false;
        }
        argv[argc++] = const_cast<char*>(arguments[i]);
    }
    argv[argc] = nullptr;
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0) {
        return false;
    }
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    // Ignored signals and the blocked mask would otherwise survive exec into the child. Both
    // settings take effect only through the flags set below.
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    int rc = hasSlash ? posix_spawn(&pid, program, nullptr, &attributes, argv, environ)
                      : posix_spawnp(&pid, program, nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) {
        return false;
    }
    std::lock_guard<std::mutex> lock(s_childrenLock);
    s_children.push_back(pid);
    return true;
}

/// Starts an absolute-path program with one argument.
bool PlatformSpawnDetached(const char* program, const char* argument) {
    if (program == nullptr || program[0] != '/' || argument == nullptr) {
        return false;
    }
    const char* arguments[] = {argument, nullptr};
    return PlatformSpawn(program, arguments, false);
}
