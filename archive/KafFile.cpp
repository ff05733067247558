// Files inside KAF archives (and, when asked, on disk under the base path):
// the look-up by name hash and priority, opening, sector-by-sector reads with
// deciphering, decompression and the optional whole-file CRC, seeks, sizes and
// whole-file loads.

#include <cstring>

#include "archive/Comp.h"
#include "archive/DiskPath.h"
#include "archive/KafRecords.h"

namespace Quarn {
namespace QFile {

namespace {

constexpr const char* kSource = "QFileFile";
// Whole sectors decoded per request of the middle of a read, so the stored
// bytes of one request fit in a small buffer kept by the file.
constexpr uint32_t kMiddleSectors = 16;

// The part of a name after its last '\'.
const char* LastComponent(const char* name) {
    const char* last = name;
    for (const char* p = name; *p != '\0'; ++p) {
        if (*p == '\\') {
            last = p + 1;
        }
    }
    return last;
}

// Disk test of a look-up: the base path with the name's last component
// (bit 1) or the whole name (bit 0). Names that would leave the base folder
// never reach the disk.
bool CheckFileExistsOnDisk(const char* name, uint32_t flags, char* diskpath, uint32_t size) {
    if (!QFileNameIsSafe(name)) {
        return false;
    }
    char base[256];
    s_globcritsect.Enter();
    QStrCopy(base, s_g.basepath[0] != '\0' ? s_g.basepath : ".\\", sizeof base);
    s_globcritsect.Leave();
    char path[1024];
    if (flags & 2) {
        QStrCopy(path, base, sizeof path);
        QStrPack(path, LastComponent(name), sizeof path);
        if (QFileNativeRegular(path, diskpath, size)) {
            return true;
        }
    }
    if (flags & 1) {
        QStrCopy(path, base, sizeof path);
        QStrPack(path, name, sizeof path);
        if (QFileNativeRegular(path, diskpath, size)) {
            return true;
        }
    }
    return false;
}

// Makes sure the file's stored-bytes buffer holds `bytes` (plus the slack
// the decoders may read past a source).
uint8_t* StoredBuffer(FILEREC* file, uint32_t bytes) {
    // At least one whole sector, so single-sector reads never grow it.
    uint32_t need = bytes + QCOMP_SOURCE_SLACK;
    uint32_t whole =
        file->archive->sectorsize < file->block.sizealloc ? file->archive->sectorsize : file->block.sizealloc;
    uint32_t sector = whole + QCOMP_SOURCE_SLACK;
    need = need < sector ? sector : need;
    if (file->storedcapacity < need) {
        if (file->storedbuffer != nullptr) {
            QMemFree(file->storedbuffer, kSource, __LINE__, 0);
        }
        file->storedbuffer = static_cast<uint8_t*>(QMemAlloc(need, kSource, __LINE__, 0));
        file->storedcapacity = need;
    }
    return file->storedbuffer;
}

// Loads, deciphers and checks the sector offset table.
bool LoadSectorOffsets(FILEREC* file) {
    ARCHIVEREC* ar = file->archive;
    uint32_t entries = file->sectorcount + 1;
    if (file->sectoroffsets == nullptr) {
        file->sectoroffsets =
            static_cast<uint32_t*>(QMemAlloc(entries * static_cast<uint32_t>(sizeof(uint32_t)), kSource, __LINE__, 0));
    }
    uint8_t* raw = reinterpret_cast<uint8_t*>(file->sectoroffsets);
    uint32_t got = 0;
    ar->iolock.Enter();
    int ok = ReadArchiveChecked(ar, file->block.fileoffset, raw, entries * 4, &got);
    ar->iolock.Leave();
    if (!ok) {
        return false;
    }
    if (file->block.flags & KAF_FILE_ENCRYPTED) {
        Decipher(raw, entries * 4, file->key - 1);
    }
    uint32_t ss = ar->sectorsize;
    for (uint32_t i = 0; i < entries; ++i) {
        file->sectoroffsets[i] = QLoadU32(raw + i * 4);
    }
    // Offsets must not decrease, and no sector stores more than a sector:
    // a table that breaks either is refused until the next read tries again.
    for (uint32_t i = 1; i < entries; ++i) {
        if (file->sectoroffsets[i] < file->sectoroffsets[i - 1] ||
            file->sectoroffsets[i] - file->sectoroffsets[i - 1] > ss) {
            return false;
        }
    }
    file->sectoroffsetsloaded = 1;
    return true;
}

// Decoded length of sector `index`.
uint32_t SectorLength(const FILEREC* file, uint32_t index) {
    uint32_t ss = file->archive->sectorsize;
    uint64_t start = static_cast<uint64_t>(index) * ss;
    uint64_t left = file->block.sizefile > start ? file->block.sizefile - start : 0;
    return left < ss ? static_cast<uint32_t>(left) : ss;
}

// Decodes one compressed sector into `dest` (exactly `dlen` bytes are
// produced; a short decode leaves zeros). A stored length at or above the
// decoded length is a stored sector: only the decoded length is copied.
bool DecodeSector(FILEREC* file, uint8_t* dest, uint32_t dlen, const uint8_t* src, uint32_t slen) {
    ARCHIVEREC* ar = file->archive;
    uint32_t size = dlen;
    if (slen >= dlen) {
        std::memcpy(dest, src, dlen);
        return true;
    }
    bool ok = true;
    if (slen == 0) {
        // Nothing stored for a sector that decodes to bytes: the archive is corrupt.
        QCompReportCorrupt(ar->name, "empty sector");
        ok = false;
    } else if (file->block.flags & KAF_FILE_COMPRESS) {
        if (file->crccheck && (src[0] & 0xC0)) {
            file->crcstate = CRCSTATE_OFF;
        }
        if (!QCompDecompress2(dest, &size, src, slen, ar->name)) {
            QCompReportCorrupt(ar->name, "QCompDecompress2");
            ok = false;
        }
    } else if (file->block.flags & KAF_FILE_IMPLODE) {
        if (PkwareDecompress(dest, &size, src, slen, ar->name) != 0) {
            QCompReportCorrupt(ar->name, "PkwareDecompress");
            ok = false;
        }
    } else {
        size = slen;
        std::memcpy(dest, src, slen);
    }
    // A decoder that stops short (data of another method, or cut short)
    // has not delivered the sector: corrupt data, never zeros as success.
    if (ok && size < dlen) {
        QCompReportCorrupt(ar->name, "short sector");
        ok = false;
    }
    if (!ok) {
        std::memset(dest, 0, dlen);
        QErrSetLastError(QERR_CORRUPT_DATA);
    }
    return ok;
}

// Reads `bytes` at the sector-aligned position `location`, deciphered and
// decoded into `dest`; returns the bytes decoded.
uint32_t InternalReadAligned(FILEREC* file, uint32_t location, uint32_t bytes, uint8_t* dest) {
    ARCHIVEREC* ar = file->archive;
    uint32_t ss = ar->sectorsize;
    if (location & (ss - 1)) {
        QErrSetLastError(QFILE_ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (bytes == 0) {
        return 0;
    }
    const _BLOCKENTRY& block = file->block;
    bool single = (block.flags & KAF_FILE_SINGLE_UNIT) != 0;
    bool compressed = (block.flags & KAF_FILE_COMPRESS_MASK) != 0;
    bool enciphered = (block.flags & KAF_FILE_ENCRYPTED) != 0;
    if (compressed && !single && !file->sectoroffsetsloaded && !LoadSectorOffsets(file)) {
        return 0;
    }

    uint32_t first = location / ss;
    uint32_t start = 0;
    uint32_t stored = 0;
    uint32_t last = first;
    if (single) {
        if (location != 0 || bytes != block.sizefile) {
            QErrSetLastError(QFILE_ERROR_INVALID_PARAMETER);
            return 0;
        }
        stored = block.sizealloc;
        // Stored bytes the archive file cannot hold would be a short read:
        // refuse them before a buffer of that size is made.
        if (static_cast<uint64_t>(block.fileoffset) + stored > ar->archivefilesize) {
            QErrSetLastError(QFILE_ERROR_HANDLE_EOF);
            return 0;
        }
    } else if (compressed) {
        uint64_t end = (static_cast<uint64_t>(location) + bytes + ss - 1) / ss;
        last = end < file->sectorcount ? static_cast<uint32_t>(end) : file->sectorcount;
        if (last <= first) {
            return 0;
        }
        start = file->sectoroffsets[first];
        stored = file->sectoroffsets[last] - start;
    } else {
        start = location;
        uint32_t left = block.sizefile > location ? block.sizefile - location : 0;
        stored = bytes < left ? bytes : left;
    }

    // Single-unit files decode into a buffer of sizefile bytes, so an
    // uncompressed one never copies more than that.
    uint8_t* buffer;
    if (compressed) {
        buffer = StoredBuffer(file, stored);
    } else if (single && stored > block.sizefile) {
        stored = block.sizefile;
        buffer = dest;
    } else {
        buffer = dest;
    }
    uint32_t got = 0;
    ar->iolock.Enter();
    ReadArchiveChecked(ar, static_cast<uint64_t>(block.fileoffset) + start, buffer, stored, &got);
    ar->iolock.Leave();

    uint32_t decoded = 0;
    uint32_t sectors = 0;
    if (single) {
        if (got < stored) {
            return 0;
        }
        decoded = compressed ? block.sizefile : got;
    } else if (compressed) {
        while (first + sectors < last && file->sectoroffsets[first + sectors + 1] - start <= got) {
            decoded += SectorLength(file, first + sectors);
            ++sectors;
        }
    } else {
        decoded = got;
    }

    if (enciphered) {
        if (single) {
            Decipher(buffer, stored, file->key);
        } else if (compressed) {
            for (uint32_t i = 0; i < sectors; ++i) {
                uint32_t s = file->sectoroffsets[first + i];
                Decipher(buffer + (s - start), file->sectoroffsets[first + i + 1] - s, file->key + first + i);
            }
        } else {
            for (uint32_t off = 0, i = first; off < decoded; off += ss, ++i) {
                uint32_t n = decoded - off < ss ? decoded - off : ss;
                Decipher(buffer + off, n, file->key + i);
            }
        }
    }

    if (compressed) {
        if (single) {
            if (!DecodeSector(file, dest, block.sizefile, buffer, stored)) {
                return 0;
            }
        } else {
            for (uint32_t i = 0; i < sectors; ++i) {
                uint32_t s = file->sectoroffsets[first + i];
                if (!DecodeSector(file, dest + static_cast<size_t>(i) * ss, SectorLength(file, first + i),
                                  buffer + (s - start), file->sectoroffsets[first + i + 1] - s)) {
                    return i * ss;  // the sectors before the corrupt one
                }
            }
        }
    }
    return decoded;
}

// The whole-file CRC before a piece at `position`: a piece out of order
// gives the check up.
void CrcBefore(FILEREC* file, uint32_t position) {
    if (file->crccheck && file->crcstate == CRCSTATE_RUNNING && position != file->crcbytes) {
        file->crcstate = CRCSTATE_OFF;
    }
}

void CrcAfter(FILEREC* file, const uint8_t* data, uint32_t bytes) {
    if (file->crccheck && file->crcstate == CRCSTATE_RUNNING && bytes != 0) {
        CrcBuffer(&file->runningcrc, data, bytes, CRC_ADD);
        file->crcbytes += bytes;
    }
}

// A single-unit file: decoded whole at the first read, then copied.
uint32_t InternalReadUnalignedSolid(FILEREC* file, uint32_t position, uint32_t length, uint8_t* dest) {
    uint32_t size = file->block.sizefile;
    if (file->sectorbuffer == nullptr) {
        file->sectorbuffer = static_cast<uint8_t*>(QMemAlloc(size > 0 ? size : 1, kSource, __LINE__, 0));
        if (size != 0 && InternalReadAligned(file, 0, size, file->sectorbuffer) < size) {
            QMemFree(file->sectorbuffer, kSource, __LINE__, 0);
            file->sectorbuffer = nullptr;
            return 0;
        }
        if (file->crccheck) {
            CrcBuffer(&file->runningcrc, file->sectorbuffer, size, CRC_START | CRC_ADD);
            file->crcbytes = size;
            file->crcstate = CRCSTATE_RUNNING;
        }
    }
    if (position >= size) {
        return 0;
    }
    uint32_t n = length < size - position ? length : size - position;
    std::memcpy(dest, file->sectorbuffer + position, n);
    return n;
}

// Reads the sector at `sectorStart` into the file's sector buffer unless it
// is the cached one; returns its valid bytes.
uint32_t CacheSector(FILEREC* file, uint32_t sectorStart) {
    if (file->cachedsector == sectorStart) {
        return file->cachedlength;
    }
    uint32_t ss = file->archive->sectorsize;
    uint32_t want = ss;
    if (!(file->block.flags & KAF_FILE_COMPRESS_MASK)) {
        uint32_t left = file->block.sizefile - sectorStart;
        want = left < ss ? left : ss;
    }
    uint32_t got = InternalReadAligned(file, sectorStart, want, file->sectorbuffer);
    file->cachedsector = got != 0 ? sectorStart : 0xFFFFFFFFu;
    file->cachedlength = got;
    return got;
}

// Reads `length` bytes at any position: head and tail through the cached
// sector, whole sectors straight into `dest`.
uint32_t InternalReadUnaligned(FILEREC* file, uint32_t position, uint32_t length, uint8_t* dest) {
    if (file->block.flags & KAF_FILE_SINGLE_UNIT) {
        return InternalReadUnalignedSolid(file, position, length, dest);
    }
    ARCHIVEREC* ar = file->archive;
    uint32_t ss = ar->sectorsize;
    if (file->sectorbuffer == nullptr) {
        s_archivelock.Enter();
        bool listed = ArchiveIsListed(ar);
        s_archivelock.Leave();
        if (!listed) {
            QErrDisplayError(QERR_ASSERTION, kSource, __LINE__, "archiveptr != 0", false, 1);
            return 0;
        }
        // A file smaller than a sector decodes into a buffer of its own
        // size; only whole-sector buffers are shared through the spare.
        if (file->block.sizefile < ss) {
            file->sectorbuffer = static_cast<uint8_t*>(
                QMemAlloc(file->block.sizefile > 0 ? file->block.sizefile : 1, kSource, __LINE__, 0));
        } else {
            ar->reclock.Enter();
            file->sectorbuffer = ar->sparebuffer;
            ar->sparebuffer = nullptr;
            ar->reclock.Leave();
            if (file->sectorbuffer == nullptr) {
                file->sectorbuffer = static_cast<uint8_t*>(QMemAlloc(ss, kSource, __LINE__, 0));
            }
        }
    }
    uint32_t size = file->block.sizefile;
    if (position >= size) {
        return 0;
    }
    if (length > size - position) {
        length = size - position;
    }
    if (file->crccheck && position == 0) {
        CrcBuffer(&file->runningcrc, nullptr, 0, CRC_START);
        file->crcbytes = 0;
        file->crcstate = CRCSTATE_RUNNING;
    }

    uint32_t out = 0;
    uint32_t offset = position & (ss - 1);
    if (offset != 0) {
        uint32_t sectorStart = position - offset;
        uint32_t valid = CacheSector(file, sectorStart);
        uint32_t n = ss - offset < length ? ss - offset : length;
        uint32_t take = valid > offset ? (valid - offset < n ? valid - offset : n) : 0;
        CrcBefore(file, position);
        std::memcpy(dest, file->sectorbuffer + offset, take);
        CrcAfter(file, dest, take);
        out += take;
        if (n == length || take < n) {
            return out;
        }
        position += n;
        length -= n;
    }
    // Compressed middles go a few sectors at a time through the file's
    // stored-bytes buffer; uncompressed ones straight into the destination.
    bool compressed = (file->block.flags & KAF_FILE_COMPRESS_MASK) != 0;
    while (length >= ss) {
        uint32_t count = length / ss;
        if (compressed && count > kMiddleSectors) {
            count = kMiddleSectors;
        }
        uint32_t want = count * ss;
        CrcBefore(file, position);
        uint32_t got = InternalReadAligned(file, position, want, dest + out);
        if (got > want) {
            got = want;
        }
        CrcAfter(file, dest + out, got);
        out += got;
        if (got < want) {
            return out;
        }
        position += want;
        length -= want;
    }
    if (length != 0) {
        uint32_t valid = CacheSector(file, position);
        uint32_t take = length < valid ? length : valid;
        CrcBefore(file, position);
        std::memcpy(dest + out, file->sectorbuffer, take);
        CrcAfter(file, dest + out, take);
        out += take;
    }
    return out;
}

}  // namespace

/// The open file at `handle` with one more reference, or null (error 6).
FILEREC* GetFilePtr(HQFILE handle) {
    if (handle == nullptr) {
        QErrSetLastError(QFILE_ERROR_INVALID_HANDLE);
        return nullptr;
    }
    FILEREC* found = nullptr;
    s_filelock.Enter();
    for (FILEREC* at = s_filelist.Head(); at != nullptr; at = s_filelist.Next(at)) {
        if (at == handle) {
            found = at;
            ++found->refCount;
            break;
        }
    }
    s_filelock.Leave();
    if (found == nullptr) {
        QErrSetLastError(QFILE_ERROR_INVALID_HANDLE);
    }
    return found;
}

/// Drops a reference; the last one destroys the record.
void ReleaseFilePtr(FILEREC* rec) {
    s_filelock.Enter();
    if (--rec->refCount == 0) {
        DestroyFileRecord(rec);
    }
    s_filelock.Leave();
}

/// Unlinks and frees a file record; its sector buffer goes back to its
/// archive's spare when that is free.
void DestroyFileRecord(FILEREC* rec) {
    if (rec->m_link.IsLinked()) {
        s_filelist.UnlinkNode(rec);
    }
    if (rec->cursor != nullptr) {
        rec->cursor->Release();
    }
    ARCHIVEREC* ar = rec->archive;
    if (rec->sectorbuffer != nullptr) {
        bool kept = false;
        if (ar != nullptr && !(rec->block.flags & KAF_FILE_SINGLE_UNIT) && rec->block.sizefile >= ar->sectorsize) {
            s_archivelock.Enter();
            bool listed = ArchiveIsListed(ar);
            s_archivelock.Leave();
            if (listed) {
                ar->reclock.Enter();
                if (ar->sparebuffer == nullptr) {
                    ar->sparebuffer = rec->sectorbuffer;
                    kept = true;
                }
                ar->reclock.Leave();
            }
        }
        if (!kept) {
            QMemFree(rec->sectorbuffer, kSource, __LINE__, 0);
        }
    }
    if (rec->sectoroffsets != nullptr) {
        QMemFree(rec->sectoroffsets, kSource, __LINE__, 0);
    }
    if (rec->readbuffer != nullptr) {
        QMemFree(rec->readbuffer, kSource, __LINE__, 0);
    }
    if (rec->storedbuffer != nullptr) {
        QMemFree(rec->storedbuffer, kSource, __LINE__, 0);
    }
    if (rec->diskpath != nullptr) {
        QMemFree(rec->diskpath, kSource, __LINE__, 0);
    }
    if (ar != nullptr) {
        s_archivelock.Enter();
        RemoveArchiveRef(ar);
        s_archivelock.Leave();
    }
    delete rec;
}

/// Finds a name: on disk when the flags allow it, else in the open archives
/// from the highest priority down. 0 not found, 1 archive, 2 disk, 3 deleted.
int GetFileBlockEntry(HQARCHIVE archive, const char* name, uint32_t flags, ARCHIVEREC** archiveOut,
                      _BLOCKENTRY* blockOut, char* diskpath, uint32_t diskpathSize) {
    *archiveOut = nullptr;
    s_globcritsect.Enter();
    uint16_t locale = s_g.locale;
    uint8_t platform = s_g.platform;
    s_globcritsect.Leave();
    ARCHIVEREC* only = nullptr;
    if (archive != nullptr) {
        only = GetArchivePtr(archive);
        if (only == nullptr) {
            return LOOKUP_NOT_FOUND;
        }
    }
    uint32_t bucket = Hash(name, KafConstants::HASH_BUCKET);
    uint32_t hashA = Hash(name, KafConstants::HASH_NAME_A);
    uint32_t hashB = Hash(name, KafConstants::HASH_NAME_B);

    int result = LOOKUP_NOT_FOUND;
    ARCHIVEREC* foundIn = nullptr;
    const _HASHENTRY* chosen = nullptr;
    s_archivelock.Enter();
    ARCHIVEREC* head = s_archivelist.Head();
    if (head == nullptr && (flags & 3) && CheckFileExistsOnDisk(name, flags, diskpath, diskpathSize)) {
        result = LOOKUP_DISK;
    }
    for (ARCHIVEREC* ar = head; ar != nullptr && result == LOOKUP_NOT_FOUND; ar = s_archivelist.Next(ar)) {
        if (only != nullptr && ar != only) {
            continue;
        }
        if ((flags & 3) && !ar->nodiskfiles && CheckFileExistsOnDisk(name, flags, diskpath, diskpathSize)) {
            result = LOOKUP_DISK;
            break;
        }
        uint32_t mask = ar->header.hashcount - 1;
        uint32_t startSlot = bucket & mask;
        uint32_t slot = startSlot;
        const _HASHENTRY* candidate = nullptr;
        do {
            const _HASHENTRY& e = ar->hashtable[slot];
            if (e.blockindex == KAF_HASH_EMPTY) {
                break;
            }
            if (e.namehasha == hashA && e.namehashb == hashB && e.blockindex != KAF_HASH_DELETED) {
                if (e.entryLocale == locale && e.platform == platform) {
                    candidate = &e;
                    break;
                }
                if ((e.entryLocale == 0 || e.entryLocale == locale) && (e.platform == 0 || e.platform == platform)) {
                    candidate = &e;
                }
            }
            slot = (slot + 1) & mask;
        } while (slot != startSlot);
        if (candidate != nullptr) {
            chosen = candidate;
            foundIn = ar;
            result = candidate->deleted ? LOOKUP_DELETED : LOOKUP_ARCHIVE;
        }
    }
    if (result == LOOKUP_ARCHIVE) {
        const _BLOCKENTRY& block = foundIn->blocktable[chosen->blockindex];
        if (!(block.flags & KAF_FILE_EXISTS)) {
            result = LOOKUP_NOT_FOUND;
            QErrSetLastError(QFILE_ERROR_INVALID_FILE_ENTRY);
        } else {
            *blockOut = block;
            AddArchiveRef(foundIn);
            *archiveOut = foundIn;
        }
    } else if (result == LOOKUP_NOT_FOUND || result == LOOKUP_DELETED) {
        QErrSetLastError(QFILE_ERROR_FILE_NOT_FOUND);
    }
    s_archivelock.Leave();
    if (only != nullptr) {
        ReleaseArchivePtr(only);
    }
    return result;
}

}  // namespace QFile
}  // namespace Quarn

using namespace Quarn::QFile;

namespace {

// The look-up flags of a name searched in every archive: the direct-access
// setting's disk bits, and the disk when no archive is open and direct
// access is off.
uint32_t DirectAccessFlags() {
    s_globcritsect.Enter();
    uint32_t direct = s_g.directaccess;
    s_globcritsect.Leave();
    uint32_t flags = direct & 3;
    if (direct == 0) {
        s_archivelock.Enter();
        bool none = s_archivelist.Head() == nullptr;
        s_archivelock.Leave();
        if (none) {
            flags |= 1;
        }
    }
    return flags;
}

// True when a file's block entry fits its archive, so that nothing sized
// from it can exceed what the file holds: the stored bytes lie inside the
// archive file; an uncompressed file is no larger than its stored bytes; a
// compressed one decodes to at most KAF_MAX_EXPANSION bytes per stored byte,
// and a sectored one's offset table fits its stored bytes.
bool BlockFitsArchive(const _BLOCKENTRY& block, const ARCHIVEREC* ar) {
    if (uint64_t(block.fileoffset) + block.sizealloc > ar->archivefilesize) {
        return false;
    }
    if (!(block.flags & KAF_FILE_COMPRESS_MASK)) {
        return block.sizefile <= block.sizealloc;
    }
    if (uint64_t(block.sizefile) > uint64_t(block.sizealloc) * KAF_MAX_EXPANSION) {
        return false;
    }
    if (!(block.flags & KAF_FILE_SINGLE_UNIT)) {
        uint64_t sectors = (uint64_t(block.sizefile) + ar->sectorsize - 1) / ar->sectorsize;
        return (sectors + 1) * 4 <= block.sizealloc;
    }
    return true;
}

}  // namespace

/// Opens a name in every archive with the direct-access flags.
int QFileOpenFile(const char* name, HQFILE* handle) {
    return QFileOpenFileEx(nullptr, name, DirectAccessFlags(), handle);
}

/// Opens a file: 1 in an archive, 2 on disk, 0 on failure.
int QFileOpenFileEx(HQARCHIVE archive, const char* name, uint32_t flags, HQFILE* handle) {
    QARGCHECK(handle != nullptr, kSource, __LINE__, "handle", 0);
    *handle = nullptr;
    QARGCHECK(name != nullptr, kSource, __LINE__, "filename", 0);
    QARGCHECK(*name != '\0', kSource, __LINE__, "*filename", 0);
    HashSource();

    ARCHIVEREC* ar = nullptr;
    _BLOCKENTRY block;
    char diskpath[1024];
    int found = GetFileBlockEntry(archive, name, flags, &ar, &block, diskpath, sizeof diskpath);
    if (found == LOOKUP_NOT_FOUND || found == LOOKUP_DELETED) {
        return 0;
    }
    if (found == LOOKUP_DISK) {
        IOFileParam param = {diskpath, IO_ACCESS_READ, 3, IO_OPEN_EXISTING, 0x08000000u};
        IOCursorUnit* cursor = IOUnit_Create(IOCursorInterface{}, param);
        if (cursor == nullptr) {
            QErrSetLastError(QFILE_ERROR_FILE_NOT_FOUND);
            return 0;
        }
        FILEREC* rec = QNEW FILEREC();
        QStrCopy(rec->name, name, sizeof rec->name);
        rec->diskpath = QStrDupA(diskpath, kSource, __LINE__);
        rec->cursor = cursor;
        rec->refCount = 1;
        rec->crccheck = 0;
        s_filelock.Enter();
        s_filelist.LinkNode(rec, LINK_BEFORE, nullptr);
        s_filelock.Leave();
        *handle = rec;
        return 2;
    }

    if (!BlockFitsArchive(block, ar)) {
        ReleaseArchivePtr(ar);
        QErrSetLastError(QFILE_ERROR_INVALID_FILE_ENTRY);
        return 0;
    }
    FILEREC* rec = QNEW FILEREC();
    QStrCopy(rec->name, name, sizeof rec->name);
    rec->archive = ar;  // takes over the look-up's reference
    rec->block = block;
    rec->key = FileKey(name, block.fileoffset - ar->archiveoffset, block.sizefile, block.flags);
    if (block.flags & KAF_FILE_SINGLE_UNIT) {
        rec->sectorcount = 1;
    } else {
        rec->sectorcount =
            static_cast<uint32_t>((static_cast<uint64_t>(block.sizefile) + ar->sectorsize - 1) / ar->sectorsize);
    }
    rec->readbuffer = static_cast<uint8_t*>(QMemAlloc(4096, kSource, __LINE__, 0));
    rec->crccheck = (QuarnOptionValue(QOPT_ARCHIVE_FLAG) != 0 && block.crc != 0) ? 1 : 0;
    rec->crcstate = CRCSTATE_OFF;
    rec->cachedsector = 0xFFFFFFFFu;
    rec->refCount = 1;
    s_filelock.Enter();
    s_filelist.LinkNode(rec, LINK_BEFORE, nullptr);
    s_filelock.Leave();
    *handle = rec;
    return 1;
}

/// Drops the handle's own reference (once).
int QFileCloseFile(HQFILE file) {
    FILEREC* rec = GetFilePtr(file);
    if (rec == nullptr) {
        return 0;
    }
    rec->lock.Enter();
    s_filelock.Enter();
    bool drop = !rec->closed;
    rec->closed = true;
    if (drop) {
        --rec->refCount;
        if (rec->m_link.IsLinked()) {
            s_filelist.UnlinkNode(rec);
        }
    }
    s_filelock.Leave();
    rec->lock.Leave();
    ReleaseFilePtr(rec);
    return 1;
}

/// Existence test in every archive with the direct-access flags.
int QFileFileExists(const char* name) { return QFileFileExistsEx(nullptr, name, DirectAccessFlags(), nullptr); }

/// 0 not found (or deleted), 1 in an archive (written without a reference), 2 on disk.
int QFileFileExistsEx(HQARCHIVE archive, const char* name, uint32_t flags, ARCHIVEREC** archiveOut) {
    QARGCHECK(name != nullptr, kSource, __LINE__, "filename", 0);
    QARGCHECK(*name != '\0', kSource, __LINE__, "*filename", 0);
    HashSource();
    ARCHIVEREC* ar = nullptr;
    _BLOCKENTRY block;
    char diskpath[1024];
    int found = GetFileBlockEntry(archive, name, flags, &ar, &block, diskpath, sizeof diskpath);
    if (archiveOut != nullptr) {
        *archiveOut = ar;
    }
    if (ar != nullptr) {
        ReleaseArchivePtr(ar);
    }
    if (found == LOOKUP_ARCHIVE) {
        return 1;
    }
    return found == LOOKUP_DISK ? 2 : 0;
}

int QFileReadFile(HQFILE file, void* buffer, uint32_t length, uint32_t* bytesRead, QOVERLAPPED* overlapped) {
    return QFileReadFileEx2(file, buffer, length, bytesRead, overlapped, 0, 0);
}

/// Reads at the file position; 1 when every byte was read, else 0 (38 at
/// the end of the file) with the bytes that were read delivered.
int QFileReadFileEx2(HQFILE file, void* buffer, uint32_t length, uint32_t* bytesRead, QOVERLAPPED* overlapped, uint32_t,
                     uint32_t) {
    if (bytesRead != nullptr) {
        *bytesRead = 0;
    }
    QARGCHECK(buffer != nullptr, kSource, __LINE__, "buffer", 0);
    FILEREC* rec = GetFilePtr(file);
    if (rec == nullptr) {
        return 0;
    }
    uint8_t* out = static_cast<uint8_t*>(buffer);
    int result = 1;
    rec->lock.Enter();
    if (overlapped != nullptr) {
        if (rec->cursor != nullptr) {
            rec->cursor->Seek(overlapped->offset, IOCursorUnit::SEEK_BEGIN);
        } else {
            rec->position = overlapped->offset;
            rec->readbufferpos = rec->readbufferlen = 0;
        }
    }
    if (length == 0) {
        // nothing to read
    } else if (rec->cursor != nullptr) {
        uint32_t got = rec->cursor->Read(out, length);
        if (bytesRead != nullptr) {
            *bytesRead = got;
        }
        if (got < length) {
            QErrSetLastError(QFILE_ERROR_HANDLE_EOF);
        }
        result = got > 0 ? 1 : 0;
    } else {
        uint32_t delivered = 0;
        if (rec->readbufferpos < rec->readbufferlen) {
            uint32_t n = rec->readbufferlen - rec->readbufferpos;
            n = n < length ? n : length;
            std::memcpy(out, rec->readbuffer + rec->readbufferpos, n);
            rec->position += n;
            rec->readbufferpos += n;
            delivered = n;
        }
        if (delivered < length) {
            uint32_t rest = length - delivered;
            uint32_t ss = rec->archive->sectorsize;
            uint32_t n = ss - (rec->position & (ss - 1));
            n = n < 4096 ? n : 4096;
            uint32_t deliver;
            if (rest < n) {
                uint32_t got = InternalReadUnaligned(rec, rec->position, n, rec->readbuffer);
                deliver = rest < got ? rest : got;
                std::memcpy(out + delivered, rec->readbuffer, deliver);
                rec->readbufferpos = deliver;
                rec->readbufferlen = got;
            } else {
                uint32_t got = InternalReadUnaligned(rec, rec->position, rest, out + delivered);
                deliver = rest < got ? rest : got;
                rec->readbufferpos = rec->readbufferlen = 0;
            }
            if (rec->crccheck && rec->crcstate == CRCSTATE_RUNNING && rec->crcbytes >= rec->block.sizefile) {
                CrcBuffer(&rec->runningcrc, nullptr, 0, CRC_FINISH);
                rec->crcstate = CRCSTATE_COMPLETE;
            }
            rec->position += deliver;
            delivered += deliver;
        }
        if (bytesRead != nullptr) {
            *bytesRead = delivered;
        }
        if (delivered < length) {
            QErrSetLastError(QFILE_ERROR_HANDLE_EOF);
            result = 0;
        } else if (rec->crccheck && rec->crcstate == CRCSTATE_COMPLETE && rec->runningcrc != rec->block.crc) {
            rec->crcstate = CRCSTATE_OFF;
            QCompReportCorrupt(rec->name, "file checksum mismatch");
            result = 0;
        }
    }
    rec->lock.Leave();
    ReleaseFilePtr(rec);
    return result;
}

/// The file's size: sizefile, or a disk file's low 32 bits; -1 on failure.
uint32_t QFileGetFileSize(HQFILE file, uint32_t* high) {
    if (high != nullptr) {
        *high = 0;
    }
    FILEREC* rec = GetFilePtr(file);
    if (rec == nullptr) {
        return 0xFFFFFFFFu;
    }
    uint32_t size = rec->block.sizefile;
    if (rec->cursor != nullptr) {
        int64_t disk = 0;
        size = rec->cursor->GetFileSize(&disk) ? static_cast<uint32_t>(disk) : 0xFFFFFFFFu;
    }
    ReleaseFilePtr(rec);
    return size;
}

/// Moves the position; archive positions never go below 0.
uint32_t QFileSetFilePointer(HQFILE file, int32_t distance, int32_t* high, uint32_t method) {
    if (high != nullptr && *high != 0) {
        QErrSetLastError(QFILE_ERROR_INVALID_PARAMETER);
        return 0xFFFFFFFFu;
    }
    FILEREC* rec = GetFilePtr(file);
    if (rec == nullptr) {
        return 0xFFFFFFFFu;
    }
    rec->lock.Enter();
    uint32_t result;
    if (rec->cursor != nullptr) {
        result = static_cast<uint32_t>(rec->cursor->Seek(distance, method));
    } else {
        int64_t pos = rec->position;
        switch (method) {
            case QFILE_BEGIN: pos = distance; break;
            case QFILE_CURRENT: pos = static_cast<int64_t>(rec->position) + distance; break;
            case QFILE_END: pos = static_cast<int64_t>(rec->block.sizefile) + distance; break;
            default: break;
        }
        if (pos < 0) {
            pos = 0;
        } else if (pos > 0xFFFFFFFFll) {
            pos = 0xFFFFFFFFll;
        }
        rec->position = static_cast<uint32_t>(pos);
        rec->readbufferpos = rec->readbufferlen = 0;
        result = rec->position;
    }
    rec->lock.Leave();
    ReleaseFilePtr(rec);
    return result;
}

/// The archive that holds the file (null for a disk file).
int QFileGetFileArchive(HQFILE file, HQARCHIVE* archive) {
    QARGCHECK(archive != nullptr, kSource, __LINE__, "archive", 0);
    FILEREC* rec = GetFilePtr(file);
    if (rec == nullptr) {
        return 0;
    }
    *archive = rec->archive;
    ReleaseFilePtr(rec);
    return 1;
}

/// Absolute offset of the file's data in the archive file.
uint32_t QFileGetFileStartingLocation(HQFILE file) {
    FILEREC* rec = GetFilePtr(file);
    if (rec == nullptr) {
        return 0xFFFFFFFFu;
    }
    uint32_t offset = rec->archive != nullptr ? rec->block.fileoffset : 0;
    ReleaseFilePtr(rec);
    return offset;
}

/// The MD5 from "(attributes)"; 0 when there is none.
int QFileGetFileMD5(HQFILE file, uint8_t* md5) {
    FILEREC* rec = GetFilePtr(file);
    if (rec == nullptr) {
        return 0;
    }
    int result = 0;
    if (rec->archive != nullptr) {
        std::memcpy(md5, rec->block.md5, 16);
        for (uint8_t b : rec->block.md5) {
            result |= b != 0 ? 1 : 0;
        }
    }
    ReleaseFilePtr(rec);
    return result;
}

int QFileLoadFileEx(HQARCHIVE archive, const char* name, void** buffer, uint32_t* size, uint32_t extraBytes,
                    uint32_t flags, QOVERLAPPED* overlapped) {
    return QFileLoadFileEx2(archive, name, buffer, size, extraBytes, flags, overlapped, 0);
}

/// Loads a whole file with zeroed extra bytes after it; 1 when a buffer was returned.
int QFileLoadFileEx2(HQARCHIVE archive, const char* name, void** buffer, uint32_t* size, uint32_t extraBytes,
                     uint32_t flags, QOVERLAPPED* overlapped, uint32_t) {
    QARGCHECK(name != nullptr, kSource, __LINE__, "filename", 0);
    QARGCHECK(buffer != nullptr, kSource, __LINE__, "buffer", 0);
    *buffer = nullptr;
    if (size != nullptr) {
        *size = 0;
    }
    HQFILE file = nullptr;
    if (!QFileOpenFileEx(archive, name, flags, &file)) {
        return 0;
    }
    uint32_t bytes = QFileGetFileSize(file, nullptr);
    uint64_t total = static_cast<uint64_t>(bytes) + extraBytes;
    if (bytes == 0xFFFFFFFFu || total > 0xFFFFFFFFull) {
        QFileCloseFile(file);
        return 0;
    }
    uint8_t* data =
        static_cast<uint8_t*>(QMemAlloc(total > 0 ? static_cast<uint32_t>(total) : 1, kSource, __LINE__, 0));
    uint32_t got = 0;
    int ok = bytes == 0 ? 1 : QFileReadFileEx2(file, data, bytes, &got, overlapped, 0, 0);
    QFileCloseFile(file);
    if (!ok) {
        QMemFree(data, kSource, __LINE__, 0);
        return 0;
    }
    std::memset(data + bytes, 0, extraBytes);
    *buffer = data;
    if (size != nullptr) {
        *size = bytes;
    }
    return 1;
}

/// Frees a buffer of QFileLoadFileEx2.
int QFileUnloadFile(void* buffer) {
    QARGCHECK(buffer != nullptr, kSource, __LINE__, "buffer", 0);
    QMemFree(buffer, kSource, __LINE__, 0);
    return 1;
}

/// No signature scheme exists for these archives yet, so nothing can be
/// verified: every archive gets the failing verdict and callers refuse it.
int QFileAuthenticateArchive(HQARCHIVE archive, uint32_t* result) {
    ARCHIVEREC* rec = GetArchivePtr(archive);
    if (result != nullptr) {
        *result = QARCHIVE_AUTH_UNSIGNED;
    }
    if (rec == nullptr) {
        return 0;
    }
    ReleaseArchivePtr(rec);
    return 1;
}

/// Stores the direct-access flags.
int QFileEnableDirectAccess(uint32_t flags) {
    s_globcritsect.Enter();
    s_g.directaccess = flags;
    s_globcritsect.Leave();
    return 1;
}

/// Sets the base path, ending it with '\'; 161 when it would not fit.
int QFileSetBasePath(const char* path) {
    QARGCHECK(path != nullptr, kSource, __LINE__, "path", 0);
    uint32_t len = QStrLen(path);
    bool needsSlash = len != 0 && path[len - 1] != '\\';
    if (len + (needsSlash ? 1 : 0) + 1 > sizeof s_g.basepath) {
        QErrSetLastError(QFILE_ERROR_PATH_TOO_LONG);
        return 0;
    }
    s_globcritsect.Enter();
    QStrCopy(s_g.basepath, path, sizeof s_g.basepath);
    if (needsSlash) {
        QStrPack(s_g.basepath, "\\", sizeof s_g.basepath);
    }
    s_globcritsect.Leave();
    return 1;
}
