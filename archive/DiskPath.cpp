/*
 * Maps game names to names that exist on disk and tests names before they are used there.
 * QFileNativePath normalises into the caller's buffer and tries that spelling first; only a miss
 * leads to convert_case, which lists folders and repairs the same buffer, so a well-spelled path
 * costs a single stat. The name tests look at the string alone: QFileNameIsSafe judges the start
 * and leaves the components to QFileNameLeavesFolder.
 */
#include "archive/DiskPath.h"

#include <dirent.h>
#include <strings.h>

#include <cstring>

#include "base/Quarn.h"

/// Corrects the case of each component from `component` on that is missing.
void convert_case(char* path, char* component) {
    char* start = component;
    while (*start == '/') {
        ++start;
    }
    while (*start != '\0') {
        char* end = std::strchr(start, '/');
        char saved = '\0';
        if (end != nullptr) {
            // Cutting the string here makes `path` name just the components up to this one; the
            // separator is put back before the next one.
            saved = *end;
            *end = '\0';
        }
        struct stat st;
        if (stat(path, &st) != 0) {
            char parent[1024];
            // The parent includes the corrections made so far: in "Foo/bar" with `start` at "bar",
            // plen is 4 and the parent is "Foo/".
            size_t plen = static_cast<size_t>(start - path);
            if (plen == 0) {
                std::strcpy(parent, ".");
            } else if (plen < sizeof parent) {
                std::memcpy(parent, path, plen);
                parent[plen] = '\0';
            } else {
                parent[0] = '\0';
            }
            DIR* dir = parent[0] != '\0' ? opendir(parent) : nullptr;
            if (dir != nullptr) {
                size_t len = std::strlen(start);
                while (struct dirent* entry = readdir(dir)) {
                    // Equal length lets the entry overwrite the component in place.
                    if (std::strlen(entry->d_name) == len && strcasecmp(entry->d_name, start) == 0) {
                        std::memcpy(start, entry->d_name, len);
                        break;
                    }
                }
                closedir(dir);
            }
        }
        if (end == nullptr) {
            break;
        }
        *end = saved;
        start = end + 1;
    }
}

/// Normalises and finds a path on disk.
bool QFileNativePath(const char* path, char* out, uint32_t size, struct stat* st) {
    if (size == 0) {
        return false;
    }
    QStrCopy(out, path, size);
    OsFileConvertSlashes(out);
    struct stat local;
    struct stat* s = st != nullptr ? st : &local;
    if (stat(out, s) == 0) {
        return true;
    }
    convert_case(out, out);
    return stat(out, s) == 0;
}

/// Only the separators change.
void QFileToBackslashes(char* path) {
    for (char* p = path; *p != '\0'; ++p) {
        if (*p == '/') {
            *p = '\\';
        }
    }
}

/// True for an existing regular file.
bool QFileNativeRegular(const char* path, char* out, uint32_t size) {
    struct stat st;
    // `st` is filled only on success, so the mode must be tested second.
    return QFileNativePath(path, out, size, &st) && S_ISREG(st.st_mode);
}

/// True for a relative name without ".." components or control characters.
bool QFileNameIsSafe(const char* name) {
    if (name == nullptr || name[0] == '\0' || name[0] == '\\' || name[0] == '/') {
        return false;
    }
    if (name[1] == ':') {
        return false;
    }
    return !QFileNameLeavesFolder(name);
}

/// Walks the components of the name, either separator ending one.
bool QFileNameLeavesFolder(const char* name) {
    const char* component = name;
    for (const char* p = name;; ++p) {
        // Unsigned, so that bytes from 0x80 up do not turn negative and pass for control
        // characters.
        unsigned char c = static_cast<unsigned char>(*p);
        if (c == '\0' || c == '\\' || c == '/') {
            if (p - component == 2 && component[0] == '.' && component[1] == '.') {
                return true;
            }
            // Tested after the component, so a final ".." counts too: in "a\.." the end is at 4
            // and the component at 2.
            if (c == '\0') {
                return false;
            }
            component = p + 1;
        } else if (c < 0x20 || c == 0x7F) {
            return true;
        }
    }
}
