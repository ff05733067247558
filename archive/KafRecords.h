#ifndef ARCHIVE_KAFRECORDS_H
#define ARCHIVE_KAFRECORDS_H

// The archive layer's records and module state, shared by the archive
// (KafArchive.cpp) and file (KafFile.cpp) halves. Not for other folders.

#include <cstdint>

#include "archive/KafArchive.h"

namespace Quarn {
namespace QFile {

struct ARCHIVEREC : TQLinkedNode<ARCHIVEREC> {
    CCritSect reclock;     // guards sparebuffer
    CCritSect iolock;      // serialises reads of the archive file and readpos
    int32_t refCount = 0;  // under s_archivelock
    char name[256] = {};
    IOUnit* unit = nullptr;
    OSFILEVIEW view = {nullptr, 0};  // the archive file mapped at open; empty when not mapped
    int32_t nodiskfiles = 0;
    int32_t priority = 0;
    _ARCHIVEHEADER header = {};
    uint32_t sectorsize = 0;
    uint32_t archiveoffset = 0;
    uint32_t archivefilesize = 0;
    uint32_t readpos = 0;
    uint8_t* sparebuffer = nullptr;
    _BLOCKENTRY* blocktable = nullptr;
    _HASHENTRY* hashtable = nullptr;
};

struct FILEREC : TQLinkedNode<FILEREC> {
    CCritSect lock;        // held for every read, seek and close
    int32_t refCount = 0;  // under s_filelock
    bool closed = false;   // the handle's own reference was dropped
    char name[256] = {};
    char* diskpath = nullptr;
    IOCursorUnit* cursor = nullptr;
    ARCHIVEREC* archive = nullptr;
    _BLOCKENTRY block = {};
    uint32_t key = 0;
    uint32_t position = 0;
    uint32_t sectorcount = 0;
    uint32_t* sectoroffsets = nullptr;
    int32_t sectoroffsetsloaded = 0;
    uint8_t* readbuffer = nullptr;
    uint32_t readbufferpos = 0;
    uint32_t readbufferlen = 0;
    uint32_t runningcrc = 0;
    int32_t crccheck = 0;
    int32_t crcstate = 1;
    uint32_t crcbytes = 0;
    uint8_t* sectorbuffer = nullptr;
    uint32_t cachedsector = 0xFFFFFFFFu;
    uint32_t cachedlength = 0;
    uint8_t* storedbuffer = nullptr;  // stored bytes of compressed sectors, kept
    uint32_t storedcapacity = 0;
};

// Look-up settings (under s_globcritsect).
struct ARCHIVESETTINGS {
    char basepath[256];
    uint32_t directaccess;
    uint16_t locale;
    uint8_t platform;
};

enum : uint32_t {
    CRCSTATE_OFF = 1,
    CRCSTATE_RUNNING = 2,
    CRCSTATE_COMPLETE = 4,
};

// Look-up results of GetFileBlockEntry.
enum : int {
    LOOKUP_NOT_FOUND = 0,
    LOOKUP_ARCHIVE = 1,
    LOOKUP_DISK = 2,
    LOOKUP_DELETED = 3,
};

extern TQList<ARCHIVEREC> s_archivelist;
extern CCritSect s_archivelock;
extern TQList<FILEREC> s_filelist;
extern CCritSect s_filelock;
extern CCritSect s_globcritsect;
extern ARCHIVESETTINGS s_g;

//                      interface
void AddArchiveRef(ARCHIVEREC* rec);     // caller holds s_archivelock
void RemoveArchiveRef(ARCHIVEREC* rec);  // caller holds s_archivelock
// True while the record is in s_archivelist (caller holds s_archivelock).
bool ArchiveIsListed(const ARCHIVEREC* rec);
FILEREC* GetFilePtr(HQFILE handle);    // adds a reference; null + last error 6
void ReleaseFilePtr(FILEREC* rec);     // drops one; may destroy
void DestroyFileRecord(FILEREC* rec);  // unlinks and frees (caller holds s_filelock)
int GetFileBlockEntry(HQARCHIVE archive, const char* name, uint32_t flags, ARCHIVEREC** archiveOut,
                      _BLOCKENTRY* blockOut, char* diskpath, uint32_t diskpathSize);
// Reads exactly `size` bytes at `offset` through the unit; 38 on a short
// read; a read error of the file is a fatal report naming the archive.
int ReadFileChecked(uint64_t offset, uint32_t* endPosition, IOUnit* unit, void* buffer, uint32_t size,
                    uint32_t* bytesRead, const char* archiveName, uint64_t archiveFileSize);
// ReadFileChecked on the archive's own file (caller holds its iolock):
// ranges that lie wholly inside the archive's view are copied from it, any
// other range (past the mapped end, or no view) is read through the unit.
int ReadArchiveChecked(ARCHIVEREC* rec, uint64_t offset, void* buffer, uint32_t size, uint32_t* bytesRead);
// Loads "(attributes)" of a freshly opened archive into its block table.
void ReadAdditionalAttributes(HQARCHIVE handle, ARCHIVEREC* rec);

}  // namespace QFile
}  // namespace Quarn

#endif
