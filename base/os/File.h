#ifndef BASE_OS_FILE_H
#define BASE_OS_FILE_H

// The OS file layer: a small Windows-shaped file interface over POSIX. The
// rest of the client names files with client paths (relative, backslashes or
// slashes, such as "XVR\Account" or "Logs\x.log"); this layer alone turns them
// into native paths. A path that begins with '/' after slash conversion is
// absolute; every other path is resolved against the install folder.
// Native and client paths live in 1024-byte buffers; longer input is cut.
//
// Results follow the Windows conventions callers expect: 1 for success and 0
// for failure, attributes 0x10 (folder) and 0x80 (file), 0xFFFFFFFF for a
// missing path. POSIX failures are not reported; the caller decides. Null
// arguments are fatal argument reports naming the parameter (source "OsFile");
// if such a report returns, the last error is 87 and the result 0.
//
// The install folder and the command-line text are process records set once
// at start-up (by the program entry) and read back here.

#include <cstdint>

struct HOSFILE__;  // an open file: a cursor unit over a file unit

enum : uint32_t {
    OS_PATH_CHARS = 1024,  // buffer size of native and client paths
};

// Desired access.
enum : uint32_t {
    OS_GENERIC_READ = 0x80000000u,
    OS_GENERIC_WRITE = 0x40000000u,
};

// Share mode bits (passed through; not enforced on this platform).
enum : uint32_t {
    OS_FILE_SHARE_READ = 1,
    OS_FILE_SHARE_WRITE = 2,
};

// Creation dispositions.
enum : uint32_t {
    OS_CREATE_NEW = 1,
    OS_CREATE_ALWAYS = 2,
    OS_OPEN_EXISTING = 3,
    OS_OPEN_ALWAYS = 4,
    OS_TRUNCATE_EXISTING = 5,
};

// Attributes and flags.
enum : uint32_t {
    OS_FILE_ATTRIBUTE_HIDDEN = 0x02,
    OS_FILE_ATTRIBUTE_DIRECTORY = 0x10,
    OS_FILE_ATTRIBUTE_NORMAL = 0x80,
    OS_FILE_FLAG_SEQUENTIAL_SCAN = 0x08000000u,
    OS_INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu,
};

// Origins of OsSetFilePointer.
enum : uint32_t {
    OS_FILE_BEGIN = 0,
    OS_FILE_CURRENT = 1,
    OS_FILE_END = 2,
};

// One entry of a folder listing.
struct OS_FILE_DATA {
    uint32_t size;        // low 32 bits of the file size
    uint32_t attributes;  // 0x10 folder, 0x02 hidden (non-folder named ".x"), else 0
    char name[260];       // last path component, cut at 259 characters
};

// Listing callback: nonzero stops the listing.
using OSFILELISTCALLBACK = int (*)(const OS_FILE_DATA& data, void* param);
// quicksort comparison: <0, 0, >0 as for qsort; `user` is the caller's value.
using OSSORTCOMPARE = int (*)(const void* a, const void* b, void* user);

//                      interface
// Files
HOSFILE__* OsCreateFile(const char* fileName, uint32_t desiredAccess, uint32_t shareMode, uint32_t createDisposition,
                        uint32_t flagsAndAttributes, uint32_t extendedFileType);
int OsReadFile(HOSFILE__* file, void* buffer, uint32_t bytesToRead, uint32_t* bytesRead);
int OsWriteFile(HOSFILE__* file, const void* buffer, uint32_t bytesToWrite, uint32_t* bytesWritten);
int64_t OsSetFilePointer(HOSFILE__* file, int64_t distance, uint32_t moveMethod);
uint64_t OsGetFileSize(HOSFILE__* file);
void OsCloseFile(HOSFILE__* file);

// Read-only views of whole files. A view holds the bytes the file had when
// it was mapped (size checked once, at mapping); it stays valid until
// unmapped, whatever happens to the path. Null when the file is missing,
// empty, not a regular file (a pipe, a device) or cannot be mapped: the
// caller then reads as before. The native path is used as it stands (slashes
// converted). Copies from a view must stay below its size: a file cut short
// after mapping would fault past its new end, which is why only files the
// client never writes (archives) are mapped.
struct OSFILEVIEW {
    const uint8_t* data;
    uint64_t size;
};
int OsMapFileReadOnly(const char* nativePath, OSFILEVIEW* view);
void OsUnmapFile(OSFILEVIEW* view);

// Paths on disk
uint32_t OsGetFileAttributes(const char* fileName);
int OsFileExists(const char* fileName);
int OsDirectoryExists(const char* pathName);
int OsDeleteFile(const char* fileName);
int OsMoveFile(const char* existingFileName, const char* newFileName);
int OsCreateDirectory(const char* pathName, int createParents);
int OsRemoveDirectoryRecurse(const char* pathName, uint32_t flags);
int OsSetCurrentDirectory(const char* pathName);
int OsGetCurrentDirectory(uint32_t bufferSize, char* buffer);

// Listing with shell wildcards (* ? [...])
int OsFileList(const char* folderPath, const char* pattern, OSFILELISTCALLBACK callback, void* param,
               int includeHidden);
int OsFileListRaw(const char* patternPath, OSFILELISTCALLBACK callback, void* param, int includeHidden);

// Game files for the layers below the file layer (profiles, console
// scripts). The file layer installs its reader when the client starts, so
// they are found as every game file is (loose files matched without case,
// then the archives); without a reader, or when it does not find the file,
// the file is read from disk by its client path. The data comes in a new
// QMemAlloc block with a zero byte after it (freed with QMemFree); null
// when the file cannot be read.
struct OSGAMEFILEREADER {
    int (*load)(const char* name, void** data, uint32_t* size);  // 1 when found
    void (*unload)(void* data);
};
void OsSetGameFileReader(const OSGAMEFILEREADER* reader);
void* OsLoadGameFile(const char* name, uint32_t* size, uint32_t maxBytes);

// Path text
uint32_t OsPathGetRootChars(const char* path);
uint32_t OsPathStripFilename(char* path);
uint32_t OsPathStripLastDir(char* path);
void OsFileConvertSlashes(char* path);
bool build_native_path(const char* path, const char* mode, char* buffer, uint32_t size);
void OsBuildFontFilePath(const char* fontName, char* buffer, uint32_t size);

// Process records
int OsGetExePath(char* buffer, uint32_t size);
void OsSetExePath(const char* folder);
const char* OsGetCommandLine();
void OsSetCommandLine(const char* text);

// Sorting
void quicksort(void* base, uint32_t count, uint32_t elementSize, OSSORTCOMPARE compare, void* user);

// Saving a downloaded buffer as a file (returns 0 or an error code below)
int32_t SaveFileFromMem(const char* path, const void* data, uint32_t size, int resourceFork, int tempFolder,
                        int useTrailer);
int32_t SaveFSSpecFromMem(const char* nativePath, const void* data, uint32_t size, int resourceFork, int useTrailer);

// Error codes of SaveFileFromMem (the values of the original platform).
enum : int32_t {
    OS_ERR_WRITE_FAILED = -1,      // short write
    OS_ERR_NO_SUCH_FOLDER = -120,  // a folder of the path is missing and may not be made
    OS_ERR_FILE_NOT_FOUND = -43,
    OS_ERR_IS_NOT_FOLDER = -48,  // a component of the path exists and is not a folder
    OS_ERR_PARAM = -50,
    OS_ERR_IO = -36,
};

// The trailer of a file in a patch archive: 32 bytes at the end of its data.
enum : uint32_t {
    OS_MAC_TRAILER_SIZE = 32,
    OS_MAC_TRAILER_NOT_IN_FILE = 0x1,  // the trailer is not part of the file
    OS_MAC_TRAILER_TYPE = 0x2,         // set type and creator
    OS_MAC_TRAILER_DATES = 0x4,        // set dates
    OS_MAC_TRAILER_FINDER = 0x8,       // set Finder flags (bits 16-31)
};

#endif
