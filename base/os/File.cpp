#include "base/os/File.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "base/Bytes.h"
#include "base/Error.h"
#include "base/IOUnit.h"
#include "base/Memory.h"
#include "base/String.h"
#include "platform/Platform.h"

namespace {

constexpr const char* kSource = "OsFile";

// Process records: the install folder (no trailing '/', except for "/") and
// the command-line text. The folder is taken from the running program when
// nobody set it.
char s_exePath[OS_PATH_CHARS];
bool s_exePathSet = false;
char s_commandLine[OS_PATH_CHARS];

// An open file is a cursor unit; the handle type only hides it.
IOCursorUnit* CursorOf(HOSFILE__* file) { return reinterpret_cast<IOCursorUnit*>(file); }

// Reports a misuse of the file layer (a fatal assertion).
void FileAssert(const char* expression, int line) {
    QErrDisplayError(QERR_ASSERTION, kSource, line, expression, false, 1);
}

// The install folder record, found from the running program on first use.
const char* InstallFolder() {
    if (!s_exePathSet) {
        char exe[OS_PATH_CHARS];
        if (PlatformExecutablePath(exe, sizeof(exe))) {
            char* slash = std::strrchr(exe, '/');
            if (slash == exe) {
                slash[1] = '\0';
            } else if (slash != nullptr) {
                *slash = '\0';
            }
            QStrCopy(s_exePath, exe, sizeof(s_exePath));
        } else {
            QStrCopy(s_exePath, ".", sizeof(s_exePath));
        }
        s_exePathSet = true;
    }
    return s_exePath;
}

// Attributes of a native path from lstat or stat; false when missing.
bool NativeAttributes(const char* native, bool followLinks, uint32_t* attributes, uint64_t* size) {
    struct stat st;
    int rc = followLinks ? stat(native, &st) : lstat(native, &st);
    if (rc != 0) {
        return false;
    }
    *attributes = S_ISDIR(st.st_mode) ? OS_FILE_ATTRIBUTE_DIRECTORY : OS_FILE_ATTRIBUTE_NORMAL;
    if (size != nullptr) {
        *size = static_cast<uint64_t>(st.st_size);
    }
    return true;
}

bool IsNativeDirectory(const char* native) {
    struct stat st;
    return stat(native, &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// ---------------------------------------------------------------------------
// Path text

/// Turns a client path into native form in place, the one normaliser of
/// every folder: '\' becomes '/', whole "." components go, doubled
/// slashes fold. Only whole components change: "v1.\a" stays "v1./a".
void OsFileConvertSlashes(char* path) {
    if (path == nullptr) {
        return;
    }
    char* out = path;
    const char* in = path;
    const bool absolute = *in == '/' || *in == '\\';
    while (*in != '\0') {
        char c = *in == '\\' ? '/' : *in;
        if (c == '/') {
            // A leading separator stays (absolute path); others fold.
            if (!(out == path ? !absolute : out[-1] == '/')) {
                *out++ = '/';
            }
            ++in;
            continue;
        }
        const bool atStart = out == path || out[-1] == '/';
        if (c == '.' && atStart && (in[1] == '\0' || in[1] == '/' || in[1] == '\\')) {
            if (in[1] == '\0' && out == path) {
                *out++ = '.';  // "." alone stays the current folder
            }
            in += in[1] == '\0' ? 1 : 2;
            continue;
        }
        *out++ = c;
        ++in;
    }
    *out = '\0';
}

/// Resolves a client path to a native path: absolute paths stand, others go
/// below the install folder. Every mode resolves the same way.
bool build_native_path(const char* path, const char* mode, char* buffer, uint32_t size) {
    (void)mode;
    if (path == nullptr || buffer == nullptr || size == 0) {
        return false;
    }
    char converted[OS_PATH_CHARS];
    QStrCopy(converted, path, sizeof(converted));
    OsFileConvertSlashes(converted);
    if (converted[0] == '/') {
        QStrCopy(buffer, converted, size);
        return true;
    }
    const char* folder = InstallFolder();
    size_t len = std::strlen(folder);
    const char* sep = (len > 0 && folder[len - 1] == '/') ? "" : "/";
    std::snprintf(buffer, size, "%s%s%s", folder, sep, converted);
    return true;
}

/// Length of the path's root: "/" 1, "C:\" 3, "C:" 2, "\\server\share\" up
/// to its second separator after the pair, otherwise 0.
uint32_t OsPathGetRootChars(const char* path) {
    if (path == nullptr || path[0] == '\0') {
        return 0;
    }
    if (path[0] == '/') {
        return 1;
    }
    if (path[1] == ':') {
        return path[2] == '\\' ? 3 : 2;
    }
    if (path[0] == '\\' && path[1] == '\\') {
        const char* first = std::strchr(path + 2, '\\');
        if (first == nullptr) {
            return static_cast<uint32_t>(std::strlen(path));
        }
        const char* second = std::strchr(first + 1, '\\');
        if (second == nullptr) {
            return static_cast<uint32_t>(std::strlen(path));
        }
        return static_cast<uint32_t>(second - path + 1);
    }
    return 0;
}

/// Cuts the last component, keeping its separator (never cutting into the
/// root); returns the root length.
uint32_t OsPathStripFilename(char* path) {
    if (path == nullptr) {
        return 0;
    }
    uint32_t root = OsPathGetRootChars(path);
    char* back = std::strrchr(path, '\\');
    char* fwd = std::strrchr(path, '/');
    char* sep = (back > fwd) ? back : fwd;
    if (sep == nullptr) {
        return root;
    }
    if (static_cast<uint32_t>(sep - path) < root) {
        path[root] = '\0';
    } else {
        sep[1] = '\0';
    }
    return root;
}

/// As OsPathStripFilename after dropping one trailing separator.
uint32_t OsPathStripLastDir(char* path) {
    if (path == nullptr) {
        return 0;
    }
    uint32_t root = OsPathGetRootChars(path);
    size_t len = std::strlen(path);
    if (len > root && (path[len - 1] == '\\' || path[len - 1] == '/')) {
        path[len - 1] = '\0';
    }
    return OsPathStripFilename(path);
}

/// Writes the client path of a font file, "fonts\<name>".
void OsBuildFontFilePath(const char* fontName, char* buffer, uint32_t size) {
    if (buffer == nullptr || size == 0) {
        return;
    }
    std::snprintf(buffer, size, "fonts\\%s", fontName ? fontName : "");
}

// ---------------------------------------------------------------------------
// Process records

/// Copies the install folder, with a trailing '/', into the buffer.
int OsGetExePath(char* buffer, uint32_t size) {
    QARGCHECK(buffer != nullptr, kSource, __LINE__, "buffer", 0);
    if (size == 0) {
        return 0;
    }
    const char* folder = InstallFolder();
    size_t len = std::strlen(folder);
    const char* sep = (len > 0 && folder[len - 1] == '/') ? "" : "/";
    std::snprintf(buffer, size, "%s%s", folder, sep);
    return 1;
}

/// Sets the install folder against which relative paths resolve (program
/// entry does this once; tests point it at a temporary folder). A trailing
/// '/' is dropped; null forgets it, so it is found from the program again.
void OsSetExePath(const char* folder) {
    if (folder == nullptr) {
        s_exePathSet = false;
        s_exePath[0] = '\0';
        return;
    }
    QStrCopy(s_exePath, folder, sizeof(s_exePath));
    size_t len = std::strlen(s_exePath);
    while (len > 1 && s_exePath[len - 1] == '/') {
        s_exePath[--len] = '\0';
    }
    s_exePathSet = true;
}

/// The command-line text kept by program entry (empty until set).
const char* OsGetCommandLine() { return s_commandLine; }

/// Keeps the command-line text, cut at 1023 characters.
void OsSetCommandLine(const char* text) { QStrCopy(s_commandLine, text ? text : "", sizeof(s_commandLine)); }

// ---------------------------------------------------------------------------
// Files

/// Opens or creates a file as a cursor over a file unit; null on failure.
/// The sixth argument is ignored. Share mode and flags are passed on.
HOSFILE__* OsCreateFile(const char* fileName, uint32_t desiredAccess, uint32_t shareMode, uint32_t createDisposition,
                        uint32_t flagsAndAttributes, uint32_t extendedFileType) {
    (void)extendedFileType;
    QARGCHECK(fileName != nullptr, kSource, __LINE__, "fileName", nullptr);
    if (desiredAccess == 0) {
        FileAssert("desiredAccess", __LINE__);
        return nullptr;
    }
    char native[OS_PATH_CHARS];
    build_native_path(fileName, "rb", native, sizeof(native));
    uint32_t attributes = 0;
    bool exists = NativeAttributes(native, true, &attributes, nullptr);

    switch (createDisposition) {
        case OS_CREATE_NEW:
            if (exists) {
                return nullptr;
            }
            createDisposition = OS_CREATE_ALWAYS;
            break;
        case OS_OPEN_ALWAYS: createDisposition = exists ? OS_OPEN_EXISTING : OS_CREATE_ALWAYS; break;
        case OS_TRUNCATE_EXISTING:
            if (!exists) {
                return nullptr;
            }
            createDisposition = OS_CREATE_ALWAYS;
            break;
        default: break;
    }
    // The file unit picks the stdio mode ("wb+"/"wb" to create, "rb+"/"rb"
    // to open) from the mapped disposition and the access.
    if (createDisposition == OS_OPEN_EXISTING) {
        if ((desiredAccess & OS_GENERIC_WRITE) && !exists) {
            return nullptr;
        }
    } else if (createDisposition != OS_CREATE_ALWAYS) {
        FileAssert("(createDisposition == OS_CREATE_ALWAYS) || (createDisposition == OS_OPEN_EXISTING)", __LINE__);
        return nullptr;
    }

    IOFileParam param{native, desiredAccess, shareMode, createDisposition, flagsAndAttributes};
    IOCursorUnit* cursor = IOUnit_Create(IOCursorInterface{}, param);
    return reinterpret_cast<HOSFILE__*>(cursor);
}

/// Reads at the file position; 1 when at least one byte was read.
int OsReadFile(HOSFILE__* file, void* buffer, uint32_t bytesToRead, uint32_t* bytesRead) {
    QARGCHECK(buffer != nullptr, kSource, __LINE__, "buffer", 0);
    QARGCHECK(bytesRead != nullptr, kSource, __LINE__, "bytesRead", 0);
    *bytesRead = 0;
    if (file == nullptr) {
        return 0;
    }
    *bytesRead = CursorOf(file)->Read(buffer, bytesToRead);
    return *bytesRead > 0 ? 1 : 0;
}

/// Writes at the file position; 1 when the bytes were written.
int OsWriteFile(HOSFILE__* file, const void* buffer, uint32_t bytesToWrite, uint32_t* bytesWritten) {
    QARGCHECK(buffer != nullptr, kSource, __LINE__, "buffer", 0);
    QARGCHECK(bytesWritten != nullptr, kSource, __LINE__, "bytesWritten", 0);
    *bytesWritten = 0;
    if (file == nullptr) {
        return 0;
    }
    *bytesWritten = CursorOf(file)->Write(buffer, bytesToWrite);
    return *bytesWritten > 0 ? 1 : 0;
}

/// Moves the file position from the start, the position or the end; the new
/// position, or -1 for a null file.
int64_t OsSetFilePointer(HOSFILE__* file, int64_t distance, uint32_t moveMethod) {
    if (file == nullptr) {
        return -1;
    }
    return CursorOf(file)->Seek(distance, moveMethod);
}

/// The file's size; 0 for a null file or on failure.
uint64_t OsGetFileSize(HOSFILE__* file) {
    if (file == nullptr) {
        return 0;
    }
    int64_t size = 0;
    if (!CursorOf(file)->GetFileSize(&size) || size < 0) {
        return 0;
    }
    return static_cast<uint64_t>(size);
}

/// Closes the file: releases the cursor and the units below it.
void OsCloseFile(HOSFILE__* file) {
    if (file != nullptr) {
        CursorOf(file)->Release();
    }
}

// ---------------------------------------------------------------------------
// File views

/// Maps a regular, non-empty file read-only; 1 with the view filled in, else
/// 0 with an empty view.
int OsMapFileReadOnly(const char* nativePath, OSFILEVIEW* view) {
    QARGCHECK(view != nullptr, kSource, __LINE__, "view", 0);
    *view = {nullptr, 0};
    QARGCHECK(nativePath != nullptr, kSource, __LINE__, "nativePath", 0);
    char path[OS_PATH_CHARS];
    QStrCopy(path, nativePath, sizeof(path));
    OsFileConvertSlashes(path);
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return 0;
    }
    struct stat st;
    void* data = MAP_FAILED;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && static_cast<uint64_t>(st.st_size) <= SIZE_MAX) {
        data = mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
    }
    close(fd);
    if (data == MAP_FAILED) {
        return 0;
    }
    *view = {static_cast<const uint8_t*>(data), static_cast<uint64_t>(st.st_size)};
    return 1;
}

/// Unmaps a view made by OsMapFileReadOnly and empties it; an empty view is
/// left alone.
void OsUnmapFile(OSFILEVIEW* view) {
    if (view == nullptr || view->data == nullptr) {
        return;
    }
    munmap(const_cast<uint8_t*>(view->data), static_cast<size_t>(view->size));
    *view = {nullptr, 0};
}

// ---------------------------------------------------------------------------
// Paths on disk

/// 0x10 for a folder, 0x80 for anything else, 0xFFFFFFFF when missing.
uint32_t OsGetFileAttributes(const char* fileName) {
    QARGCHECK(fileName != nullptr, kSource, __LINE__, "fileName", OS_INVALID_FILE_ATTRIBUTES);
    char native[OS_PATH_CHARS];
    build_native_path(fileName, "r", native, sizeof(native));
    uint32_t attributes = 0;
    if (!NativeAttributes(native, true, &attributes, nullptr)) {
        return OS_INVALID_FILE_ATTRIBUTES;
    }
    return attributes;
}

/// 1 when the path exists and is not a folder.
int OsFileExists(const char* fileName) {
    if (fileName == nullptr || fileName[0] == '\0') {
        return 0;
    }
    uint32_t attributes = OsGetFileAttributes(fileName);
    return (attributes != OS_INVALID_FILE_ATTRIBUTES && (attributes & OS_FILE_ATTRIBUTE_DIRECTORY) == 0) ? 1 : 0;
}

/// 1 when the path exists and is a folder.
int OsDirectoryExists(const char* pathName) {
    if (pathName == nullptr || pathName[0] == '\0') {
        return 0;
    }
    uint32_t attributes = OsGetFileAttributes(pathName);
    return (attributes != OS_INVALID_FILE_ATTRIBUTES && (attributes & OS_FILE_ATTRIBUTE_DIRECTORY) != 0) ? 1 : 0;
}

/// Removes a file (or a link); 1 on success.
int OsDeleteFile(const char* fileName) {
    QARGCHECK(fileName != nullptr, kSource, __LINE__, "fileName", 0);
    char native[OS_PATH_CHARS];
    build_native_path(fileName, "w", native, sizeof(native));
    return unlink(native) == 0 ? 1 : 0;
}

/// Renames a file or folder; 1 on success.
int OsMoveFile(const char* existingFileName, const char* newFileName) {
    QARGCHECK(existingFileName != nullptr, kSource, __LINE__, "existingFileName", 0);
    QARGCHECK(newFileName != nullptr, kSource, __LINE__, "newFileName", 0);
    char from[OS_PATH_CHARS];
    char to[OS_PATH_CHARS];
    build_native_path(existingFileName, "r", from, sizeof(from));
    build_native_path(newFileName, "w", to, sizeof(to));
    return std::rename(from, to) == 0 ? 1 : 0;
}

/// Creates a folder (mode 0755), with its missing parents when asked; 1 when
/// it exists afterwards as a folder.
int OsCreateDirectory(const char* pathName, int createParents) {
    QARGCHECK(pathName != nullptr, kSource, __LINE__, "pathName", 0);
    char native[OS_PATH_CHARS];
    build_native_path(pathName, "w", native, sizeof(native));
    if (IsNativeDirectory(native)) {
        return 1;
    }
    if (createParents) {
        for (char* p = native + 1; *p != '\0'; ++p) {
            if (*p != '/') {
                continue;
            }
            *p = '\0';
            if (!IsNativeDirectory(native)) {
                if (mkdir(native, 0755) != 0 && !(errno == EEXIST && IsNativeDirectory(native))) {
                    *p = '/';
                    return 0;
                }
            }
            *p = '/';
        }
    }
    if (mkdir(native, 0755) == 0) {
        return 1;
    }
    // A trailing '/' makes the walk above create the folder itself.
    return (errno == EEXIST && IsNativeDirectory(native)) ? 1 : 0;
}

namespace {

struct RemoveWalk {
    char folder[OS_PATH_CHARS];  // native folder being emptied, no trailing '/'
};

int RemoveEntry(const OS_FILE_DATA& data, void* param);

// Empties a native folder (entries not named ".x") and removes it.
bool RemoveNativeTree(const char* native) {
    RemoveWalk walk;
    QStrCopy(walk.folder, native, sizeof(walk.folder));
    char pattern[OS_PATH_CHARS];
    int n = std::snprintf(pattern, sizeof(pattern), "%s/*", walk.folder);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(pattern)) {
        return false;
    }
    OsFileListRaw(pattern, RemoveEntry, &walk, 0);
    return rmdir(native) == 0;
}

// Listing callback of the recursive removal. Listed entries come from lstat,
// so a link to a folder is removed as a link and never followed.
int RemoveEntry(const OS_FILE_DATA& data, void* param) {
    const RemoveWalk* walk = static_cast<const RemoveWalk*>(param);
    char path[OS_PATH_CHARS];
    int n = std::snprintf(path, sizeof(path), "%s/%s", walk->folder, data.name);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(path)) {
        return 1;
    }
    if ((data.attributes & OS_FILE_ATTRIBUTE_DIRECTORY) == 0) {
        unlink(path);
        return 0;
    }
    if (std::strcmp(data.name, ".") == 0 || std::strcmp(data.name, "..") == 0) {
        return 0;
    }
    return RemoveNativeTree(path) ? 0 : 1;
}

}  // namespace

/// Removes a folder with its content; 1 when the folder itself was removed.
/// Entries whose names begin with '.' are left, which keeps their folder.
int OsRemoveDirectoryRecurse(const char* pathName, uint32_t flags) {
    (void)flags;
    QARGCHECK(pathName != nullptr, kSource, __LINE__, "pathName", 0);
    char native[OS_PATH_CHARS];
    build_native_path(pathName, "w", native, sizeof(native));
    size_t len = std::strlen(native);
    while (len > 1 && native[len - 1] == '/') {
        native[--len] = '\0';
    }
    return RemoveNativeTree(native) ? 1 : 0;
}

/// Changes the working folder; an empty path succeeds without a change.
int OsSetCurrentDirectory(const char* pathName) {
    QARGCHECK(pathName != nullptr, kSource, __LINE__, "pathName", 0);
    if (pathName[0] == '\0') {
        return 1;
    }
    char converted[OS_PATH_CHARS];
    QStrCopy(converted, pathName, sizeof(converted));
    OsFileConvertSlashes(converted);
    return chdir(converted) == 0 ? 1 : 0;
}

/// The working folder in backslash form without a final separator ("/"
/// gives an empty text), cut to the buffer.
int OsGetCurrentDirectory(uint32_t bufferSize, char* buffer) {
    QARGCHECK(buffer != nullptr, kSource, __LINE__, "buffer", 0);
    if (bufferSize == 0) {
        return 0;
    }
    char cwd[4096];
    if (getcwd(cwd, sizeof(cwd)) == nullptr) {
        buffer[0] = '\0';
        return 0;
    }
    uint32_t n = 0;
    for (const char* p = cwd; *p != '\0' && n < bufferSize - 1; ++p) {
        if (*p == '/' && p[1] == '\0') {
            break;
        }
        buffer[n++] = (*p == '/') ? '\\' : *p;
    }
    buffer[n] = '\0';
    return 1;
}

// ---------------------------------------------------------------------------
// Listing

namespace {

struct FoundEntries {
    OS_FILE_DATA* items = nullptr;
    uint32_t count = 0;
    uint32_t capacity = 0;
};

bool AddEntry(FoundEntries& found, const OS_FILE_DATA& data) {
    if (found.count == found.capacity) {
        uint32_t capacity = found.capacity ? found.capacity * 2 : 16;
        void* grown = QMemReAlloc(found.items, capacity * sizeof(OS_FILE_DATA), kSource, __LINE__, 0);
        if (grown == nullptr) {
            return false;
        }
        found.items = static_cast<OS_FILE_DATA*>(grown);
        found.capacity = capacity;
    }
    found.items[found.count++] = data;
    return true;
}

int CompareEntryNames(const void* a, const void* b, void*) {
    return std::strcmp(static_cast<const OS_FILE_DATA*>(a)->name, static_cast<const OS_FILE_DATA*>(b)->name);
}

}  // namespace

/// Lists the entries of one folder whose names match the pattern's last
/// component (shell wildcards; a leading '.' must be matched by a '.'), in
/// name order, and calls back for each; 1 if a callback stopped the listing.
/// The folder part is taken literally. Entries are looked at with lstat: a
/// link is listed as what it is, never as the folder it points to.
int OsFileListRaw(const char* patternPath, OSFILELISTCALLBACK callback, void* param, int includeHidden) {
    QARGCHECK(patternPath != nullptr, kSource, __LINE__, "pathName", 0);
    char native[OS_PATH_CHARS];
    build_native_path(patternPath, "r", native, sizeof(native));
    char* slash = std::strrchr(native, '/');
    const char* pattern = native;
    char folder[OS_PATH_CHARS];
    if (slash == nullptr) {
        QStrCopy(folder, ".", sizeof(folder));
    } else {
        size_t len = static_cast<size_t>(slash - native);
        if (len == 0) {
            len = 1;  // the root folder
        }
        std::memcpy(folder, native, len);
        folder[len] = '\0';
        pattern = slash + 1;
    }
    if (pattern[0] == '\0') {
        return 0;
    }

    FoundEntries found;
    DIR* dir = opendir(folder);
    if (dir != nullptr) {
        for (dirent* entry = readdir(dir); entry != nullptr; entry = readdir(dir)) {
            if (fnmatch(pattern, entry->d_name, FNM_PERIOD) != 0) {
                continue;
            }
            char full[OS_PATH_CHARS];
            int n = std::snprintf(full, sizeof(full), "%s%s%s", folder,
                                  folder[std::strlen(folder) - 1] == '/' ? "" : "/", entry->d_name);
            if (n < 0 || static_cast<size_t>(n) >= sizeof(full)) {
                continue;
            }
            uint32_t attributes = 0;
            uint64_t size = 0;
            if (!NativeAttributes(full, false, &attributes, &size)) {
                continue;
            }
            OS_FILE_DATA data;
            std::memset(&data, 0, sizeof(data));
            data.size = static_cast<uint32_t>(size);
            if (attributes & OS_FILE_ATTRIBUTE_DIRECTORY) {
                data.attributes = OS_FILE_ATTRIBUTE_DIRECTORY;
            } else if (entry->d_name[0] == '.') {
                data.attributes = OS_FILE_ATTRIBUTE_HIDDEN;
            }
            QStrCopy(data.name, entry->d_name, sizeof(data.name));
            if (!AddEntry(found, data)) {
                break;
            }
        }
        closedir(dir);
    }
    if (found.count > 1) {
        quicksort(found.items, found.count, sizeof(OS_FILE_DATA), CompareEntryNames, nullptr);
    }

    int stopped = 0;
    for (uint32_t i = 0; i < found.count && callback != nullptr; ++i) {
        if (!includeHidden && (found.items[i].attributes & OS_FILE_ATTRIBUTE_HIDDEN)) {
            continue;
        }
        if (callback(found.items[i], param) != 0) {
            stopped = 1;
            break;
        }
    }
    if (found.items != nullptr) {
        QMemFree(found.items, kSource, __LINE__, 0);
    }
    return stopped;
}

/// Lists `pattern` in the folder of `folderPath` (its file name stripped).
int OsFileList(const char* folderPath, const char* pattern, OSFILELISTCALLBACK callback, void* param,
               int includeHidden) {
    QARGCHECK(folderPath != nullptr, kSource, __LINE__, "pathName", 0);
    QARGCHECK(pattern != nullptr, kSource, __LINE__, "fileName", 0);
    char path[OS_PATH_CHARS];
    QStrCopy(path, folderPath, sizeof(path));
    OsPathStripFilename(path);
    size_t len = std::strlen(path);
    QStrCopy(path + len, pattern, sizeof(path) - len);
    return OsFileListRaw(path, callback, param, includeHidden);
}

// ---------------------------------------------------------------------------
// Sorting

namespace {

// Exchanges two elements in 8-byte steps plus a byte tail.
void SwapElements(char* a, char* b, uint32_t size) {
    if (a == b) {
        return;
    }
    uint32_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t x;
        uint64_t y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        std::memcpy(a + i, &y, 8);
        std::memcpy(b + i, &x, 8);
    }
    for (; i < size; ++i) {
        char t = a[i];
        a[i] = b[i];
        b[i] = t;
    }
}

}  // namespace

/// Sorts `count` elements of `elementSize` bytes in place with `compare`.
/// Partitions of more than 8 elements split around their middle element
/// (larger side stacked, smaller side next); smaller ones are sorted by
/// moving their greatest element to the end.
void quicksort(void* base, uint32_t count, uint32_t elementSize, OSSORTCOMPARE compare, void* user) {
    if (base == nullptr || compare == nullptr || count < 2 || elementSize == 0) {
        return;
    }
    char* array = static_cast<char*>(base);
    auto at = [&](uint32_t i) { return array + static_cast<size_t>(i) * elementSize; };

    uint32_t loStack[30];
    uint32_t hiStack[30];
    int depth = 0;
    uint32_t lo = 0;
    uint32_t hi = count - 1;
    for (;;) {
        uint32_t n = hi - lo + 1;
        if (n <= 8) {
            for (uint32_t end = hi; end > lo; --end) {
                uint32_t max = lo;
                for (uint32_t i = lo + 1; i <= end; ++i) {
                    if (compare(at(i), at(max), user) > 0) {
                        max = i;
                    }
                }
                SwapElements(at(max), at(end), elementSize);
            }
        } else {
            SwapElements(at(lo), at(lo + n / 2), elementSize);
            uint32_t i = lo;
            uint32_t j = hi + 1;
            for (;;) {
                do {
                    ++i;
                } while (i <= hi && compare(at(i), at(lo), user) < 0);
                do {
                    --j;
                } while (j > lo && compare(at(j), at(lo), user) > 0);
                if (i >= j) {
                    break;
                }
                SwapElements(at(i), at(j), elementSize);
            }
            SwapElements(at(lo), at(j), elementSize);
            // [lo, j-1] and [j+1, hi] remain; stack the larger.
            uint32_t leftCount = j - lo;
            uint32_t rightCount = hi - j;
            uint32_t smallLo;
            uint32_t smallHi;
            bool smallEmpty;
            if (leftCount > rightCount) {
                loStack[depth] = lo;
                hiStack[depth] = j - 1;
                ++depth;
                smallLo = j + 1;
                smallHi = hi;
                smallEmpty = rightCount == 0;
            } else {
                if (rightCount > 0) {
                    loStack[depth] = j + 1;
                    hiStack[depth] = hi;
                    ++depth;
                }
                smallLo = lo;
                smallHi = j - 1;
                smallEmpty = leftCount == 0;
            }
            if (!smallEmpty && smallHi > smallLo) {
                lo = smallLo;
                hi = smallHi;
                continue;
            }
        }
        if (depth == 0) {
            return;
        }
        --depth;
        lo = loStack[depth];
        hi = hiStack[depth];
    }
}

// ---------------------------------------------------------------------------
// Saving a downloaded buffer

namespace {

// True when a path from downloaded data stays below its base folder: no
// leading separator, no drive prefix, no "." or ".." component and no
// control character.
bool IsSafeRelativePath(const char* path) {
    if (path[0] == '\0' || path[0] == '\\' || path[0] == '/' || path[1] == ':') {
        return false;
    }
    const char* component = path;
    for (const char* p = path;; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c != 0 && c < 0x20) {
            return false;
        }
        if (c == 0 || c == '\\' || c == '/') {
            size_t len = static_cast<size_t>(p - component);
            if ((len == 1 && component[0] == '.') || (len == 2 && component[0] == '.' && component[1] == '.')) {
                return false;
            }
            component = p + 1;
        }
        if (c == 0) {
            return true;
        }
    }
}

// Sets a file's modification time from the trailer's date and time words
// (local time: year-1900, month, day / hour, minute, second).
void SetTrailerDates(const char* native, uint32_t date, uint32_t time) {
    struct tm when;
    std::memset(&when, 0, sizeof(when));
    when.tm_year = static_cast<int>((date >> 16) & 0xFF);
    when.tm_mon = static_cast<int>((date >> 8) & 0xFF) - 1;
    when.tm_mday = static_cast<int>(date & 0xFF);
    when.tm_hour = static_cast<int>((time >> 16) & 0xFF);
    when.tm_min = static_cast<int>((time >> 8) & 0xFF);
    when.tm_sec = static_cast<int>(time & 0xFF);
    when.tm_isdst = -1;
    time_t t = mktime(&when);
    if (t == static_cast<time_t>(-1)) {
        return;
    }
    struct timespec times[2];
    times[0].tv_sec = t;
    times[0].tv_nsec = 0;
    times[1] = times[0];
    utimensat(AT_FDCWD, native, times, 0);
}

}  // namespace

/// Writes a buffer as the file at a native path. A ":VER" trailer (when
/// asked for and present) may drop its 32 bytes from the data and sets the
/// modification time; file type, creator, creation date and Finder flags have
/// no meaning here and are ignored, and resource-fork data is not written
/// (the data file is still created). The data go to a temporary file in the
/// same folder that is renamed over the old file. Returns 0 or an error code.
int32_t SaveFSSpecFromMem(const char* nativePath, const void* data, uint32_t size, int resourceFork, int useTrailer) {
    QARGCHECK(nativePath != nullptr, kSource, __LINE__, "fileName", OS_ERR_PARAM);
    QARGCHECK(data != nullptr || size == 0, kSource, __LINE__, "buffer", OS_ERR_PARAM);
    const uint8_t* bytes = static_cast<const uint8_t*>(data);

    bool trailer = false;
    uint32_t trailerFlags = 0;
    if (useTrailer && !resourceFork && size >= OS_MAC_TRAILER_SIZE &&
        std::memcmp(bytes + size - OS_MAC_TRAILER_SIZE, ":VER", 4) == 0) {
        trailer = true;
        trailerFlags = QLoadU32(bytes + size - OS_MAC_TRAILER_SIZE + 8);
    }
    uint32_t writeSize = size;
    if (trailer && (trailerFlags & OS_MAC_TRAILER_NOT_IN_FILE)) {
        writeSize -= OS_MAC_TRAILER_SIZE;
    }

    // The file's "lock": make an existing read-only file writable.
    struct stat old;
    bool exists = stat(nativePath, &old) == 0;
    if (exists && S_ISDIR(old.st_mode)) {
        return OS_ERR_IS_NOT_FOLDER;
    }
    mode_t mask = umask(0);
    umask(mask);
    mode_t mode = exists ? ((old.st_mode & 07777) | S_IWUSR) : (0666 & ~mask);

    if (resourceFork) {
        if (!exists) {
            int fd = open(nativePath, O_WRONLY | O_CREAT, mode);
            if (fd < 0) {
                return OS_ERR_IO;
            }
            close(fd);
        }
        return 0;
    }

    char temp[OS_PATH_CHARS + 16];
    int n = std::snprintf(temp, sizeof(temp), "%s.XXXXXX", nativePath);
    if (n < 0 || static_cast<size_t>(n) >= sizeof(temp)) {
        return OS_ERR_PARAM;
    }
    int fd = mkstemp(temp);
    if (fd < 0) {
        return OS_ERR_IO;
    }
    int32_t result = 0;
    uint32_t done = 0;
    while (done < writeSize) {
        ssize_t put = write(fd, bytes + done, writeSize - done);
        if (put <= 0) {
            if (put < 0 && errno == EINTR) {
                continue;
            }
            result = OS_ERR_WRITE_FAILED;
            break;
        }
        done += static_cast<uint32_t>(put);
    }
    if (result == 0 && (fchmod(fd, mode) != 0 || fsync(fd) != 0)) {
        result = OS_ERR_IO;
    }
    if (close(fd) != 0 && result == 0) {
        result = OS_ERR_IO;
    }
    if (result == 0 && std::rename(temp, nativePath) != 0) {
        result = OS_ERR_IO;
    }
    if (result != 0) {
        unlink(temp);
        return result;
    }
    if (trailer && (trailerFlags & OS_MAC_TRAILER_DATES)) {
        const uint8_t* t = bytes + size - OS_MAC_TRAILER_SIZE;
        SetTrailerDates(nativePath, QLoadU32(t + 20), QLoadU32(t + 24));
    }
    return 0;
}

/// Saves a buffer at a client path below the install folder (or the system's
/// temporary folder), creating missing folders. The path comes from
/// downloaded data, so a path that could leave its base folder is refused
/// with OS_ERR_PARAM. Returns 0 or an error code.
int32_t SaveFileFromMem(const char* path, const void* data, uint32_t size, int resourceFork, int tempFolder,
                        int useTrailer) {
    QARGCHECK(path != nullptr, kSource, __LINE__, "fileName", OS_ERR_PARAM);
    if (!IsSafeRelativePath(path)) {
        return OS_ERR_PARAM;
    }
    char native[OS_PATH_CHARS];
    if (tempFolder) {
        const char* tmp = std::getenv("TMPDIR");
        QStrCopy(native, (tmp != nullptr && tmp[0] == '/') ? tmp : "/tmp", sizeof(native));
        mkdir(native, 0755);
    } else {
        QStrCopy(native, InstallFolder(), sizeof(native));
    }
    size_t len = std::strlen(native);
    while (len > 1 && native[len - 1] == '/') {
        native[--len] = '\0';
    }

    const char* p = path;
    for (;;) {
        while (*p == '\\' || *p == '/') {
            ++p;
        }
        if (*p == '\0') {
            return OS_ERR_FILE_NOT_FOUND;  // no file name
        }
        const char* end = p;
        while (*end != '\0' && *end != '\\' && *end != '/') {
            ++end;
        }
        size_t partLen = static_cast<size_t>(end - p);
        if (partLen > 254) {
            partLen = 254;
        }
        if (len + 1 + partLen >= sizeof(native)) {
            return OS_ERR_PARAM;
        }
        native[len] = '/';
        std::memcpy(native + len + 1, p, partLen);
        len += 1 + partLen;
        native[len] = '\0';

        const char* next = end;
        while (*next == '\\' || *next == '/') {
            ++next;
        }
        if (*next == '\0') {
            break;  // last component: the file
        }
        struct stat st;
        if (stat(native, &st) == 0) {
            if (!S_ISDIR(st.st_mode)) {
                return OS_ERR_IS_NOT_FOLDER;
            }
        } else if (mkdir(native, 0755) != 0) {
            return OS_ERR_NO_SUCH_FOLDER;
        }
        p = next;
    }
    return SaveFSSpecFromMem(native, data, size, resourceFork, useTrailer);
}

// ---------------------------------------------------------------------------
// Game files for the layers below the file layer

namespace {

OSGAMEFILEREADER s_gameFileReader = {nullptr, nullptr};

// A new block of `bytes` bytes plus a zero byte.
char* TerminatedBlock(uint32_t bytes) {
    char* block = static_cast<char*>(QMemAlloc(bytes + 1, kSource, __LINE__, 0));
    if (block != nullptr) {
        block[bytes] = '\0';
    }
    return block;
}

}  // namespace

/// Installs the file layer's reader (null takes it away).
void OsSetGameFileReader(const OSGAMEFILEREADER* reader) {
    s_gameFileReader = reader != nullptr ? *reader : OSGAMEFILEREADER{nullptr, nullptr};
}

/// Reads a game file whole, through the installed reader first; files of
/// more than `maxBytes` are not read.
void* OsLoadGameFile(const char* name, uint32_t* size, uint32_t maxBytes) {
    QARGCHECK(name != nullptr, kSource, __LINE__, "name", nullptr);
    *size = 0;
    if (s_gameFileReader.load != nullptr) {
        void* data = nullptr;
        uint32_t bytes = 0;
        if (s_gameFileReader.load(name, &data, &bytes)) {
            char* block = bytes <= maxBytes ? TerminatedBlock(bytes) : nullptr;
            if (block != nullptr && bytes != 0) {
                std::memcpy(block, data, bytes);
            }
            s_gameFileReader.unload(data);
            if (block != nullptr) {
                *size = bytes;
            }
            return block;
        }
    }
    HOSFILE__* file =
        OsCreateFile(name, OS_GENERIC_READ, OS_FILE_SHARE_READ, OS_OPEN_EXISTING, OS_FILE_FLAG_SEQUENTIAL_SCAN, 0);
    if (file == nullptr) {
        return nullptr;
    }
    const uint64_t length = OsGetFileSize(file);
    if (length > maxBytes) {
        OsCloseFile(file);
        return nullptr;
    }
    const uint32_t bytes = static_cast<uint32_t>(length);
    char* block = TerminatedBlock(bytes);
    uint32_t read = 0;
    const bool ok = block != nullptr && (bytes == 0 || (OsReadFile(file, block, bytes, &read) && read == bytes));
    OsCloseFile(file);
    if (!ok) {
        if (block != nullptr) {
            QMemFree(block, kSource, __LINE__, 0);
        }
        return nullptr;
    }
    *size = bytes;
    return block;
}
