#ifndef ARCHIVE_KAFARCHIVE_H
#define ARCHIVE_KAFARCHIVE_H

// The archive layer's C-style interface: KAF archives opened with a search
// priority, files found by name in the open archives (or, when asked, on
// disk under the base path) and read at any position. Handles are the
// addresses of reference-counted records and are accepted only after they
// have been found again among the open archives or files, so a stale handle
// is refused (last error 6), never followed.
//
// Functions return nonzero on success; on failure 0 and the last error.
// Any thread may use the layer. Lock order: a file's lock, then its
// archive's I/O lock; the list locks are taken only briefly.

#include <cstdint>

#include "archive/KafFormat.h"
#include "base/Quarn.h"

namespace Quarn {
namespace QFile {
struct FILEREC;
using HQFILE = FILEREC*;
}  // namespace QFile
}  // namespace Quarn

using HQARCHIVE = Quarn::QFile::HQARCHIVE;
using HQFILE = Quarn::QFile::HQFILE;

// A caller-owned record of an asynchronous read (see QFile::Read).
struct QOVERLAPPED {
    uint32_t offset;  // where the read starts (0: see QFile::Read)
    QEvent* event;    // signalled when the read has finished
};

// Last-error values of the archive and file layers.
enum : uint32_t {
    QFILE_ERROR_FILE_NOT_FOUND = 2,
    QFILE_ERROR_INVALID_HANDLE = 6,
    QFILE_ERROR_BAD_OPEN_FLAG = 15,
    QFILE_ERROR_HANDLE_EOF = 38,
    QFILE_ERROR_INVALID_PARAMETER = 87,
    QFILE_ERROR_PATH_TOO_LONG = 161,
    QFILE_ERROR_INVALID_FILE_ENTRY = 1006,
    QFILE_ERROR_NOT_AN_ARCHIVE = 0x8510006Cu,
};

// Archive open flags.
enum : uint32_t {
    QARCHIVE_REFUSED = 0x01,  // the open fails with 15
    QARCHIVE_IGNORED = 0x02,
    QARCHIVE_NO_DISK_FILES = 0x04,  // look-ups through it never take a disk file
    QARCHIVE_HEADER_AT_0 = 0x08,    // no header search
    QARCHIVE_KEYED = 0x10,          // with a key: read through the ARC4 unit
};

// Verdicts of QFileAuthenticateArchive.
enum : uint32_t {
    QARCHIVE_AUTH_OK = 0,
    QARCHIVE_AUTH_UNSIGNED = 1,  // carries nothing that can be verified
};

// Seek methods.
enum : uint32_t {
    QFILE_BEGIN = 0,
    QFILE_CURRENT = 1,
    QFILE_END = 2,
};

//                      interface
int QFileOpenArchive(const char* name, int32_t priority, uint32_t flags, HQARCHIVE* handle);
int QFileOpenArchiveEx(const char* name, int32_t priority, uint32_t flags, HQARCHIVE* handle, const void* key,
                       uint32_t keyLength);
int QFileCloseArchive(HQARCHIVE archive);
int QFileGetArchiveName(HQARCHIVE archive, char* buffer, uint32_t size);
int QFileDestroy();
int QFileOpenFile(const char* name, HQFILE* handle);
int QFileOpenFileEx(HQARCHIVE archive, const char* name, uint32_t flags, HQFILE* handle);
int QFileCloseFile(HQFILE file);
int QFileFileExists(const char* name);
int QFileFileExistsEx(HQARCHIVE archive, const char* name, uint32_t flags, Quarn::QFile::ARCHIVEREC** archiveOut);
int QFileReadFile(HQFILE file, void* buffer, uint32_t length, uint32_t* bytesRead, QOVERLAPPED* overlapped);
int QFileReadFileEx2(HQFILE file, void* buffer, uint32_t length, uint32_t* bytesRead, QOVERLAPPED* overlapped,
                     uint32_t unused1, uint32_t unused2);
uint32_t QFileGetFileSize(HQFILE file, uint32_t* high);
uint32_t QFileSetFilePointer(HQFILE file, int32_t distance, int32_t* high, uint32_t method);
int QFileGetFileArchive(HQFILE file, HQARCHIVE* archive);
uint32_t QFileGetFileStartingLocation(HQFILE file);
int QFileGetFileMD5(HQFILE file, uint8_t* md5);
int QFileLoadFileEx(HQARCHIVE archive, const char* name, void** buffer, uint32_t* size, uint32_t extraBytes,
                    uint32_t flags, QOVERLAPPED* overlapped);
int QFileLoadFileEx2(HQARCHIVE archive, const char* name, void** buffer, uint32_t* size, uint32_t extraBytes,
                     uint32_t flags, QOVERLAPPED* overlapped, uint32_t unused);
int QFileUnloadFile(void* buffer);
// Writes the verdict (QARCHIVE_AUTH_*) and returns 1. No signature scheme
// exists yet, so every archive fails closed with QARCHIVE_AUTH_UNSIGNED.
int QFileAuthenticateArchive(HQARCHIVE archive, uint32_t* result);
int QFileEnableDirectAccess(uint32_t flags);
int QFileSetBasePath(const char* path);

#endif
