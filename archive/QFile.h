#ifndef ARCHIVE_QFILE_H
#define ARCHIVE_QFILE_H

// The file layer: the one entry point through which the client reads its
// data files by name. A name is a relative game path ("DBFilesClient\x.dbc",
// case and slash style do not matter). It is found as a loose file in the
// install folder or its data folder, as a compressed loose file (name +
// ".bz"), as a one-file archive on disk (name + ".KAF"), in the open KAF
// archives by priority, or, through an explicit zip archive or an absolute
// name, in a zip file. One record, QFile, hides the kind of source.
//
// Each QFile has a recursive lock held around its reads and seeks, so one
// file may be used from several threads. The settings and the folder hash
// have no lock: they are set and built during start-up.


#include <cstdio>
#include <cstdint>

#include "archive/KafArchive.h"
#include "archive/ZipFile.h"

// The kind of source behind an open file.
enum QFILE_TYPE : int32_t {
    QFILE_TYPE_LOOSE = 0,        // loose file on disk
    QFILE_TYPE_COMPRESSED = 1,   // loose file + ".bz" (24-byte header, zlib stream)
    QFILE_TYPE_ONEFILE_KAF = 2,  // loose file + ".KAF", a one-file archive
    QFILE_TYPE_ARCHIVE = 3,      // file in the open KAF archives
    QFILE_TYPE_ZIP = 4,          // entry of an open zip archive
};

// QFile::OpenEx flags beyond the direct-access bits 0 and 1.
enum : uint32_t {
    QFILE_OPEN_DIRECT_MASK = 3,
    QFILE_OPEN_WANT_MD5 = 0x10000,
};

// An open KAF (type 0, handle an HQARCHIVE) or zip (type 1, a ZipFileArchive*) archive.
struct QArchive {
    uint32_t type;
    void* handle;
};

enum : uint32_t {
    QARCHIVE_TYPE_KAF = 0,
    QARCHIVE_TYPE_ZIP = 1,
};

struct _TASYNCPARAMBLOCK;
struct z_stream_s;

// Header of a compressed loose file.
constexpr uint32_t QFILE_BZ_HEADER_SIZE = 24;
constexpr uint32_t QFILE_BZ_MAGIC = 0x30305A42u;  // "BZ00"

using QFILELISTCALLBACK = int (*)(const char* name, void* param);

class QFile {
public:
    //                  interface: files
    static int Open(const char* name, QFile** file);
    static int OpenEx(QArchive* archive, const char* name, uint32_t flags, QFile** file);
    static int Read(QFile* file, void* buffer, uint32_t bytes, uint32_t* bytesRead, QOVERLAPPED* overlapped,
                    _TASYNCPARAMBLOCK* block);
    static uint32_t GetFileSize(QFile* file, uint32_t* high);
    static uint32_t SetFilePointer(QFile* file, int32_t distance, int32_t* high, uint32_t method);
    static int Close(QFile* file);
    static int Load(QArchive* archive, const char* name, void** buffer, uint32_t* size, uint32_t extraBytes,
                    uint32_t flags, QOVERLAPPED* overlapped);
    static int LoadFile(const char* name, void** buffer, uint32_t* size, uint32_t extraBytes, QOVERLAPPED* overlapped);
    static int Unload(void* buffer);
    static int GetActualFileName(QFile* file, char* buffer, uint32_t size);
    static int List(QArchive* archive, QFILELISTCALLBACK callback, void* param);
    static int OpenArchive(const char* path, int32_t priority, uint32_t flags, QArchive** archive);
    static int CloseArchive(QArchive* archive);
    static int Destroy();

    //                  interface: search settings
    static int FileExists(const char* name);
    static int SetBasePath(const char* path);
    static int GetBasePath(char* buffer, uint32_t size);
    static int SetDataPath(const char* path);
    static int GetDataPath(char* buffer, uint32_t size);
    static int EnableDirectAccess(uint32_t flags);
    static void DisableQFileCheckDisk();
    static void RebuildHash();
    static void* OpenDir(const char* path);
    static void* ReadDir(void* dir);
    static int CloseDir(void* dir);

    //                  interface: asynchronous reads
    static int CreateOverlapped(QOVERLAPPED* overlapped);
    static uint32_t WaitOverlapped(QOVERLAPPED* overlapped);
    static int DestroyOverlapped(QOVERLAPPED* overlapped);
    static int QueueReadRequest(QFile* file, void* buffer, uint32_t bytes, QOVERLAPPED* overlapped);
    static uint32_t ReadProc(void* arg);

    // Fields, in the order of the record. A new record is zero but its type.
    QFILE_TYPE m_type;
    FILE* m_stdioFile;
    QArchive* m_archiveHolder;
    char* m_filename;
    char* m_requestedName;
    uint32_t m_bzSize;
    uint8_t* m_bzBuffer;
    z_stream_s* m_zstream;  // the compression library's stream
    uint32_t m_bzPosition;
    QCritSect m_lock;
    HQFILE m_archiveFile;
    ZipFileFCB* m_zipFile;
    uint8_t m_md5[16];
    uint32_t m_md5Valid;
    uint32_t m_closeWhenDone;
    uint32_t m_asyncCount;

    explicit QFile(QFILE_TYPE type);
    ~QFile();
    QFile(const QFile&) = delete;
    QFile& operator=(const QFile&) = delete;

    // Serves one queued read (the reader thread's work).
    static void DoAsyncRead(struct ASYNCREAD* request);
    // Decompressing read of a ".bz" file.
    static int DoZRead(QFile* file, void* buffer, uint32_t bytes, uint32_t* bytesRead);

private:
    static int RestartZStream(QFile* file);
    static int SkipZ(QFile* file, uint32_t distance);
};

// Reads a 4-byte little-endian value (converted even after a failed read).
template <class T>
int QFileReadTyped(QFile* file, T* value);

//                      search (the loose-file hash)
// Finds a name: the path (disk path for types 0-2, the name for 3 and 4,
// 256 bytes), the type and for type 3 the holding archive.
int FindFile(const char* name, char* path, uint32_t flags, QFILE_TYPE* type, HQARCHIVE* archive);
int OldFindFile(const char* name, char* path, uint32_t size, uint32_t flags, QFILE_TYPE* type);
void BuildFileSystemHash();

//                      start-up and shutdown
// Opens the patch archives and the ten data archives of "Data\" with
// falling priorities into the client's archive table.
void OpenArchives();
// Closes every archive of the table (after the main loop).
void CloseArchives();
// The archive table: `count` slots, null where an archive did not open.
QArchive* const* GetArchiveTable(uint32_t* count);
// The ten data archives of the table by index ("Data\model.KAF" is 0,
// "Data\interface.KAF" 6, "Data\dbc.KAF" 9); null for one that did not open.
constexpr uint32_t NUM_DATA_ARCHIVES = 10;
QArchive* GetDataArchive(uint32_t index);
// Installs this layer as the reader of game files for the layers below it
// (profiles, console scripts); at start-up, with the base path.
void QFileInstallGameFileReader();
// The file layer's shutdown (its reader of game files, the reader thread,
// open files, tables); the process's last step before the base library stops.
void QFileShutdown();
// Empties the file cache's prefetch and uncachable tables.
void BaseFileDestroy();

// Providers of files: an interface nothing else in the client uses yet.
struct ZynFile;
class ZynFileSystemProvider {
public:
    virtual ~ZynFileSystemProvider() = default;
    virtual ZynFile* Open(const char* name) = 0;
    virtual int Close(ZynFile* file) = 0;
};

struct ZynFile {
    ZynFileSystemProvider* provider;
    FILE* stream;
};

// Opens names on disk (through the one case-folding lookup).
class TestFileSystemProvider : public ZynFileSystemProvider {
public:
    ZynFile* Open(const char* name) override;
    int Close(ZynFile* file) override;
};

#endif
