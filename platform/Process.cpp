/*
 * Finds the running program's path and looks up symbols in libraries opened at run time.
 */
#include "platform/Platform.h"

#include <dlfcn.h>
#include <unistd.h>

/// Reads the link /proc/self/exe into `buffer`, zero-terminated.
bool PlatformExecutablePath(char* buffer, size_t size) {
    if (buffer == nullptr || size == 0) {
        return false;
    }
    ssize_t n = readlink("/proc/self/exe", buffer, size - 1);
    // readlink cuts a long path without notice, so a result that fills the room counts as failure.
    if (n <= 0 || static_cast<size_t>(n) >= size - 1) {
        buffer[0] = '\0';
        return false;
    }
    buffer[n] = '\0';
    return true;
}

void* PlatformLibrarySymbol(void* library, const char* name) {
    return library != nullptr ? dlsym(library, name) : nullptr;
}
