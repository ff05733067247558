// KAF archives: opening with the header search and the deciphered tables,
// the list of open archives in search order, reference counts, closing and
// the shutdown of the archive layer.

#include <cstring>

#include "archive/DiskPath.h"
#include "archive/IOUnits.h"
#include "archive/KafRecords.h"

namespace Quarn {
namespace QFile {

TQList<ARCHIVEREC> s_archivelist;
CCritSect s_archivelock;
TQList<FILEREC> s_filelist;
CCritSect s_filelock;
CCritSect s_globcritsect;
ARCHIVESETTINGS s_g = {};

namespace {

constexpr const char* kSource = "QFileArchive";

// Frees an archive record and everything it owns.
void DestroyArchiveRecord(ARCHIVEREC* rec) {
    if (rec->m_link.IsLinked()) {
        s_archivelist.UnlinkNode(rec);
    }
    if (rec->unit != nullptr) {
        rec->unit->Release();
    }
    OsUnmapFile(&rec->view);
    if (rec->sparebuffer != nullptr) {
        QMemFree(rec->sparebuffer, kSource, -2, 0);
    }
    if (rec->blocktable != nullptr) {
        QMemFree(rec->blocktable, kSource, -2, 0);
    }
    if (rec->hashtable != nullptr) {
        QMemFree(rec->hashtable, kSource, -2, 0);
    }
    delete rec;
}

// True for names the open takes as absolute paths.
bool IsAbsolute(const char* name) {
    return name[0] == '\\' || name[0] == '/' || std::strstr(name, ":\\") != nullptr ||
           std::strstr(name, "\\\\") != nullptr;
}

// A record that failed to open: gone, with the last error given.
int FailOpen(ARCHIVEREC* rec, uint32_t error) {
    s_archivelock.Enter();
    DestroyArchiveRecord(rec);
    s_archivelock.Leave();
    QErrSetLastError(error);
    return 0;
}

// Reads and checks the tables; false when the archive cannot be used.
bool LoadTables(ARCHIVEREC* rec) {
    const _ARCHIVEHEADER& h = rec->header;
    uint32_t got = 0;
    // Both tables lie inside the archive file: their counts are checked
    // against it before anything is sized from them.
    const uint64_t room = rec->archivefilesize;
    if (uint64_t(h.hashcount) * KAF_HASH_ENTRY_SIZE > room || uint64_t(h.blockcount) * KAF_BLOCK_ENTRY_SIZE > room) {
        return false;
    }
    uint32_t hashBytes = h.hashcount * KAF_HASH_ENTRY_SIZE;
    uint8_t* raw = static_cast<uint8_t*>(QMemAlloc(hashBytes > 0 ? hashBytes : 1, kSource, __LINE__, 0));
    if (!ReadFileChecked(static_cast<uint64_t>(rec->archiveoffset) + h.hashoffset, &rec->readpos, rec->unit, raw,
                         hashBytes, &got, rec->name, rec->archivefilesize)) {
        QMemFree(raw, kSource, __LINE__, 0);
        return false;
    }
    Decipher(raw, hashBytes, Hash(KafConstants::kHashTableKeyName, KafConstants::HASH_KEY));
    rec->hashtable = static_cast<_HASHENTRY*>(
        QMemAlloc(h.hashcount * static_cast<uint32_t>(sizeof(_HASHENTRY)), kSource, __LINE__, 0));
    for (uint32_t i = 0; i < h.hashcount; ++i) {
        KafLoadHashEntry(raw + i * KAF_HASH_ENTRY_SIZE, &rec->hashtable[i]);
    }
    QMemFree(raw, kSource, __LINE__, 0);

    uint32_t blockBytes = h.blockcount * KAF_BLOCK_ENTRY_SIZE;
    raw = static_cast<uint8_t*>(QMemAlloc(blockBytes > 0 ? blockBytes : 1, kSource, __LINE__, 0));
    if (!ReadFileChecked(static_cast<uint64_t>(rec->archiveoffset) + h.blockoffset, &rec->readpos, rec->unit, raw,
                         blockBytes, &got, rec->name, rec->archivefilesize)) {
        QMemFree(raw, kSource, __LINE__, 0);
        return false;
    }
    Decipher(raw, blockBytes, Hash(KafConstants::kBlockTableKeyName, KafConstants::HASH_KEY));
    uint32_t blockRecords = h.blockcount > 0 ? h.blockcount : 1;
    rec->blocktable = static_cast<_BLOCKENTRY*>(
        QMemAlloc(blockRecords * static_cast<uint32_t>(sizeof(_BLOCKENTRY)), kSource, __LINE__, QMEM_ZERO));
    for (uint32_t i = 0; i < h.blockcount; ++i) {
        KafLoadBlockEntry(raw + i * KAF_BLOCK_ENTRY_SIZE, &rec->blocktable[i]);
        if (rec->archiveoffset != 0 && rec->blocktable[i].fileoffset != 0) {
            rec->blocktable[i].fileoffset += rec->archiveoffset;
        }
    }
    QMemFree(raw, kSource, __LINE__, 0);

    // Every named block must exist, and every deletion marker must be named
    // by a slot, which then hides the name.
    uint32_t* map =
        static_cast<uint32_t*>(QMemAlloc(blockRecords * static_cast<uint32_t>(sizeof(uint32_t)), kSource, __LINE__, 0));
    for (uint32_t i = 0; i < blockRecords; ++i) {
        map[i] = 0xFFFFFFFFu;
    }
    bool ok = true;
    for (uint32_t i = 0; i < h.hashcount && ok; ++i) {
        uint32_t block = rec->hashtable[i].blockindex;
        if (block == KAF_HASH_EMPTY || block == KAF_HASH_DELETED) {
            continue;
        }
        if (block >= h.blockcount) {
            ok = false;
            break;
        }
        map[block] = i;
    }
    for (uint32_t b = 0; b < h.blockcount && ok; ++b) {
        if (rec->blocktable[b].flags & KAF_FILE_DELETE_MARKER) {
            if (map[b] >= h.hashcount) {
                ok = false;
                break;
            }
            rec->hashtable[map[b]].deleted = 1;
        }
    }
    QMemFree(map, kSource, __LINE__, 0);
    return ok;
}

// The header search: the first valid header at a multiple of `step`.
bool FindHeader(ARCHIVEREC* rec, uint32_t flags) {
    uint32_t step = (flags & QARCHIVE_KEYED) ? KAF_HEADER_STEP_KEYED : KAF_HEADER_STEP;
    uint8_t* window = static_cast<uint8_t*>(QMemAlloc(4096, kSource, __LINE__, 0));
    uint64_t windowStart = 0;
    uint32_t windowLen = 0;
    bool haveWindow = false;
    bool found = false;
    uint64_t candidate = 0;
    for (;;) {
        if (!haveWindow || candidate < windowStart || candidate >= windowStart + windowLen) {
            uint32_t got = 0;
            if (!rec->unit->Read(window, static_cast<int64_t>(candidate), 4096, &got)) {
                got = 0;
            }
            if (got < KAF_HEADER_SIZE || candidate + KAF_HEADER_SIZE >= rec->archivefilesize) {
                break;
            }
            windowStart = candidate;
            windowLen = got;
            haveWindow = true;
        }
        if (candidate + KAF_HEADER_SIZE > windowStart + windowLen) {
            break;
        }
        if (KafLoadHeader(window + (candidate - windowStart), &rec->header)) {
            found = true;
            break;
        }
        if (flags & QARCHIVE_HEADER_AT_0) {
            break;
        }
        candidate += step;
    }
    QMemFree(window, kSource, __LINE__, 0);
    if (found) {
        rec->archiveoffset = static_cast<uint32_t>(candidate);
    }
    return found;
}

// Opens an archive whose arguments have been checked.
int s_OpenArchive(const char* name, int32_t priority, uint32_t flags, HQARCHIVE* handle, const void* key,
                  uint32_t keyLength) {
    char given[256];
    QStrCopy(given, name, sizeof given);
    char path[1024];
    if (!QFileNativeRegular(given, path, sizeof path)) {
        char joined[1024];
        if (IsAbsolute(given)) {
            QStrCopy(joined, given, sizeof joined);
        } else {
            s_globcritsect.Enter();
            QStrCopy(joined, s_g.basepath[0] != '\0' ? s_g.basepath : ".\\", sizeof joined);
            s_globcritsect.Leave();
            QStrPack(joined, given, sizeof joined);
        }
        QFileNativePath(joined, path, sizeof path, nullptr);
    }
    if (flags & QARCHIVE_REFUSED) {
        QErrSetLastError(QFILE_ERROR_BAD_OPEN_FLAG);
        return 0;
    }
    flags &= ~QARCHIVE_IGNORED;

    IOFileParam fileParam = {path, IO_ACCESS_READ, 1, IO_OPEN_EXISTING, 0x80};
    IOUnit* unit = nullptr;
    if (key != nullptr && keyLength != 0 && (flags & QARCHIVE_KEYED)) {
        IOAlignParam align = {0, 4096, 4, false};
        IOARC4Param arc4 = {key, keyLength, 4096};
        unit = IOUnit_Create(align, arc4, fileParam);
    } else {
        unit = IOUnit_Create(fileParam);
    }
    if (unit == nullptr) {
        QErrSetLastError(QFILE_ERROR_FILE_NOT_FOUND);
        return 0;
    }

    s_archivelock.Enter();
    ARCHIVEREC* rec = QNEW ARCHIVEREC();
    rec->refCount = 1;
    s_archivelock.Leave();
    QStrCopy(rec->name, path, sizeof rec->name);
    rec->unit = unit;
    rec->priority = priority;
    rec->nodiskfiles = (flags & QARCHIVE_NO_DISK_FILES) ? 1 : 0;
    int64_t size = 0;
    unit->GetFileSize(&size);
    rec->archivefilesize = static_cast<uint32_t>(size);
    // Unciphered archives are read by copying from a view of the file. The
    // view must show the file the unit opened: a size that differs (the file
    // was replaced or is growing) keeps every read on the unit.
    if (unit->NextUnit() == nullptr && OsMapFileReadOnly(path, &rec->view) &&
        rec->view.size != static_cast<uint64_t>(size)) {
        OsUnmapFile(&rec->view);
    }

    if (!FindHeader(rec, flags)) {
        return FailOpen(rec, QFILE_ERROR_NOT_AN_ARCHIVE);
    }
    // Look-ups mask the start slot with hashcount - 1, and sectors must be
    // addressable: anything else cannot be read safely.
    rec->sectorsize = KafSectorSize(rec->header.sectorsizeid);
    uint32_t hc = rec->header.hashcount;
    if (rec->sectorsize == 0 || hc == 0 || (hc & (hc - 1)) != 0) {
        return FailOpen(rec, QFILE_ERROR_NOT_AN_ARCHIVE);
    }
    if (!LoadTables(rec)) {
        return FailOpen(rec, QFILE_ERROR_NOT_AN_ARCHIVE);
    }
    // The spare sector buffer comes with the first read that needs a whole
    // sector (a sector may be far larger than any file of the archive).

    s_archivelock.Enter();
    ARCHIVEREC* at = s_archivelist.Head();
    while (at != nullptr && at->priority > priority) {
        at = s_archivelist.Next(at);
    }
    if (at != nullptr) {
        s_archivelist.LinkNode(rec, LINK_BEFORE, at);
    } else {
        s_archivelist.LinkNode(rec, LINK_BEFORE, nullptr);
    }
    s_archivelock.Leave();

    *handle = rec;
    ReadAdditionalAttributes(rec, rec);
    return 1;
}

}  // namespace

/// Adds one reference (s_archivelock held).
void AddArchiveRef(ARCHIVEREC* rec) { ++rec->refCount; }

/// Drops one reference (s_archivelock held); the last one destroys the record.
void RemoveArchiveRef(ARCHIVEREC* rec) {
    if (--rec->refCount == 0) {
        DestroyArchiveRecord(rec);
    }
}

/// True while the record is an open archive (s_archivelock held).
bool ArchiveIsListed(const ARCHIVEREC* rec) {
    for (ARCHIVEREC* at = s_archivelist.Head(); at != nullptr; at = s_archivelist.Next(at)) {
        if (at == rec) {
            return true;
        }
    }
    return false;
}

/// The open archive at `handle` with one more reference, or null (error 6).
ARCHIVEREC* GetArchivePtr(HQARCHIVE handle) {
    if (handle == nullptr) {
        return nullptr;
    }
    s_archivelock.Enter();
    ARCHIVEREC* found = ArchiveIsListed(handle) ? handle : nullptr;
    if (found != nullptr) {
        AddArchiveRef(found);
    }
    s_archivelock.Leave();
    if (found == nullptr) {
        QErrSetLastError(QFILE_ERROR_INVALID_HANDLE);
    }
    return found;
}

/// Drops a reference taken by GetArchivePtr; 0 for null.
int ReleaseArchivePtr(ARCHIVEREC* rec) {
    if (rec == nullptr) {
        return 0;
    }
    s_archivelock.Enter();
    RemoveArchiveRef(rec);
    s_archivelock.Leave();
    return 1;
}

/// Leaves the record's own lock for a scope that entered it.
void LeaveArchiveLock(ARCHIVEREC* rec) { rec->reclock.Leave(); }

/// Reads exactly `size` bytes; a short read fails with 38. A failing read
/// that reaches past the end of the file is a short read too; any other read
/// error of the archive file is fatal.
int ReadFileChecked(uint64_t offset, uint32_t* endPosition, IOUnit* unit, void* buffer, uint32_t size,
                    uint32_t* bytesRead, const char* archiveName, uint64_t archiveFileSize) {
    uint32_t got = 0;
    if (size == 0) {
        *bytesRead = 0;
        *endPosition = static_cast<uint32_t>(offset);
        return 1;
    }
    bool ok = unit->Read(buffer, static_cast<int64_t>(offset), size, &got);
    *bytesRead = got;
    *endPosition = static_cast<uint32_t>(offset + got);
    if (ok && got == size) {
        return 1;
    }
    if (ok || offset + size > archiveFileSize) {
        QErrSetLastError(QFILE_ERROR_HANDLE_EOF);
        return 0;
    }
    QErrDisplayError(0, archiveName, -4, "archive read failed", false, 1);
    QErrSetLastError(QFILE_ERROR_HANDLE_EOF);
    return 0;
}

/// Copies from the view when the whole range lies inside it; otherwise (a
/// range reaching past the mapped end, no view) reads through the unit, so
/// short reads and their errors stay those of the file.
int ReadArchiveChecked(ARCHIVEREC* rec, uint64_t offset, void* buffer, uint32_t size, uint32_t* bytesRead) {
    const OSFILEVIEW& view = rec->view;
    if (view.data != nullptr && size != 0 && offset <= view.size && size <= view.size - offset) {
        std::memcpy(buffer, view.data + offset, size);
        *bytesRead = size;
        rec->readpos = static_cast<uint32_t>(offset + size);
        return 1;
    }
    return ReadFileChecked(offset, &rec->readpos, rec->unit, buffer, size, bytesRead, rec->name, rec->archivefilesize);
}

/// Fills the block table's CRCs, times and MD5s from "(attributes)" when it
/// has exactly the size its flags promise.
void ReadAdditionalAttributes(HQARCHIVE handle, ARCHIVEREC* rec) {
    HQFILE file = nullptr;
    if (!QFileOpenFileEx(handle, "(attributes)", 0, &file)) {
        return;
    }
    uint32_t size = QFileGetFileSize(file, nullptr);
    uint32_t count = rec->header.blockcount;
    uint8_t* data = nullptr;
    // No flags make it larger than this; a larger one is ignored unread.
    uint64_t largest = 8 + 28ull * count;
    if (size != 0xFFFFFFFFu && size >= 8 && size <= largest) {
        data = static_cast<uint8_t*>(QMemAlloc(size, kSource, __LINE__, 0));
        uint32_t got = 0;
        if (!QFileReadFile(file, data, size, &got, nullptr) || got != size) {
            QMemFree(data, kSource, __LINE__, 0);
            data = nullptr;
        }
    }
    QFileCloseFile(file);
    if (data == nullptr) {
        return;
    }
    uint32_t attrFlags = QLoadU32(data + 4);
    uint64_t expected = 8;
    expected += (attrFlags & KAF_ATTR_CRC32) ? 4ull * count : 0;
    expected += (attrFlags & KAF_ATTR_FILETIME) ? 8ull * count : 0;
    expected += (attrFlags & KAF_ATTR_MD5) ? 16ull * count : 0;
    if (expected == size) {
        const uint8_t* p = data + 8;
        if (attrFlags & KAF_ATTR_CRC32) {
            for (uint32_t i = 0; i < count; ++i, p += 4) {
                rec->blocktable[i].crc = QLoadU32(p);
            }
        }
        if (attrFlags & KAF_ATTR_FILETIME) {
            for (uint32_t i = 0; i < count; ++i, p += 8) {
                rec->blocktable[i].filetime = QLoadU64(p);
            }
        }
        if (attrFlags & KAF_ATTR_MD5) {
            for (uint32_t i = 0; i < count; ++i, p += 16) {
                std::memcpy(rec->blocktable[i].md5, p, 16);
            }
        }
    }
    QMemFree(data, kSource, __LINE__, 0);
}

}  // namespace QFile
}  // namespace Quarn

using namespace Quarn::QFile;

/// Opens an archive without a key.
int QFileOpenArchive(const char* name, int32_t priority, uint32_t flags, HQARCHIVE* handle) {
    return QFileOpenArchiveEx(name, priority, flags, handle, nullptr, 0);
}

/// Opens an archive, searching for its header, and links it by priority.
int QFileOpenArchiveEx(const char* name, int32_t priority, uint32_t flags, HQARCHIVE* handle, const void* key,
                       uint32_t keyLength) {
    QARGCHECK(handle != nullptr, "QFileArchive", __LINE__, "handle", 0);
    *handle = nullptr;
    QARGCHECK(name != nullptr, "QFileArchive", __LINE__, "archivename", 0);
    QARGCHECK(*name != '\0', "QFileArchive", __LINE__, "*archivename", 0);
    HashSource();
    return s_OpenArchive(name, priority, flags, handle, key, keyLength);
}

/// Takes an archive out of the search list and drops the open's reference.
int QFileCloseArchive(HQARCHIVE archive) {
    ARCHIVEREC* rec = GetArchivePtr(archive);
    if (rec == nullptr) {
        if (archive == nullptr) {
            QErrSetLastError(QFILE_ERROR_INVALID_HANDLE);
        }
        return 0;
    }
    s_archivelock.Enter();
    if (rec->m_link.IsLinked()) {
        s_archivelist.UnlinkNode(rec);
        RemoveArchiveRef(rec);
    }
    s_archivelock.Leave();
    ReleaseArchivePtr(rec);
    return 1;
}

/// Copies the archive's path (always terminated).
int QFileGetArchiveName(HQARCHIVE archive, char* buffer, uint32_t size) {
    QARGCHECK(buffer != nullptr, "QFileArchive", __LINE__, "buffer", 0);
    if (size != 0) {
        buffer[0] = '\0';
    }
    ARCHIVEREC* rec = GetArchivePtr(archive);
    if (rec == nullptr) {
        return 0;
    }
    if (size != 0) {
        QStrCopy(buffer, rec->name, size);
    }
    ReleaseArchivePtr(rec);
    return 1;
}

/// Closes every file and archive still open, reporting each as a leak.
int QFileDestroy() {
    s_filelock.Enter();
    while (FILEREC* file = s_filelist.Head()) {
        QErrReportNamedResourceLeak("HQFILE", file->name);
        DestroyFileRecord(file);
    }
    s_filelock.Leave();
    s_archivelock.Enter();
    while (ARCHIVEREC* rec = s_archivelist.Head()) {
        QErrReportNamedResourceLeak("HQARCHIVE", rec->name);
        DestroyArchiveRecord(rec);
    }
    s_archivelock.Leave();
    return 1;
}
