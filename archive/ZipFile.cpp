/*
 * Serves the files inside zip archives by name. Opening an archive walks its central directory
 * once, checks the local header of each record and puts an entry per file into one table shared by
 * the open archives. Opening a file looks its name up there and makes an FCB, which carries the
 * position and, for deflated data, a running inflate stream. The FCBs of one archive share its
 * FILE, so a read seeks to its own place first. An I/O or decompression error marks the FCB failed
 * for good, and files must be closed before their archive.
 */
#include "archive/ZipFile.h"

#include <zlib.h>

#include <cstring>

#include "archive/DiskPath.h"

namespace {

// Stream() treats streamRoom as a z_stream; a larger one would run into the input buffer behind
// it, so a misfit stops the build.
static_assert(sizeof(z_stream) <= sizeof(ZipFileFCB::streamRoom) && alignof(z_stream) <= alignof(ZipFileFCB));

// The entry's inflate stream in its room.
z_stream& Stream(ZipFileFCB* fcb) { return *reinterpret_cast<z_stream*>(fcb->streamRoom); }

constexpr const char* kSource = "ZipFile";
constexpr uint32_t kEndRecordSize = 22;
constexpr uint32_t kEndSearch = 65558;  // the end record and the longest comment

TQList<ZipFileArchive> s_zipArchives;
// Closing an archive has to pick its own entries out of this table by their archive pointer.
TQHashTable<ZipFileDirEntry, HASHKEY_CONSTSTRI> s_zipEntries;

// inflate gets its working memory through this pair, so it comes from the base allocator like the
// FCB itself.
voidpf ZipAlloc(voidpf, uInt items, uInt size) {
    return QMemAlloc(static_cast<uint32_t>(static_cast<uint64_t>(items) * size), kSource, __LINE__, QMEM_ZERO);
}

void ZipFree(voidpf, voidpf address) {
    if (address != nullptr) {
        QMemFree(address, kSource, __LINE__, 0);
    }
}

// Reads a stored name of `size` bytes into `name` (ZIPFILE_MAX_PATH bytes),
// with backslashes; false when it does not fit or cannot be read.
bool ReadName(FILE* file, uint32_t size, char* name) {
    // A name of 255 bytes still fits with its terminator; one of 256 is refused, and with it the
    // whole archive.
    if (size >= ZIPFILE_MAX_PATH) {
        return false;
    }
    if (std::fread(name, 1, size, file) != size) {
        return false;
    }
    name[size] = '\0';
    QFileToBackslashes(name);
    return true;
}

// Removes an archive's entries from the table and frees the archive.
void DestroyArchive(ZipFileArchive* archive) {
    ZipFileDirEntry* entry = s_zipEntries.Head();
    while (entry != nullptr) {
        // Taken before the deletion, because the walk cannot go on from a deleted entry.
        ZipFileDirEntry* next = s_zipEntries.Next(entry);
        if (entry->archive == archive) {
            s_zipEntries.Delete(entry);
        }
        entry = next;
    }
    // Null when the open itself failed; ZipFileOpenArchive cleans up through here too.
    if (archive->file != nullptr) {
        std::fclose(archive->file);
    }
    if (archive->m_link.IsLinked()) {
        s_zipArchives.UnlinkNode(archive);
    }
    delete archive;
}

// Finds the end-of-central-directory record in the last 65558 bytes of the
// file; its 22 bytes land in `record`.
bool GetCentralDirectoryHeader(FILE* file, uint8_t* record) {
    if (fseeko(file, 0, SEEK_END) != 0) {
        return false;
    }
    off_t size = ftello(file);
    if (size < static_cast<off_t>(kEndRecordSize)) {
        return false;
    }
    // A file of 100000 bytes is read from offset 34442, one of 1000 bytes from its start.
    off_t start = size > static_cast<off_t>(kEndSearch) ? size - kEndSearch : 0;
    uint32_t length = static_cast<uint32_t>(size - start);
    uint8_t* tail = static_cast<uint8_t*>(QMemAlloc(length, kSource, __LINE__, 0));
    bool found = false;
    if (fseeko(file, start, SEEK_SET) == 0 && std::fread(tail, 1, length, file) == length) {
        // The first signature from the front of the window: a comment after
        // the record may itself hold the signature bytes.
        for (uint32_t at = 0; at + kEndRecordSize <= length; ++at) {
            if (tail[at] == 0x50 && tail[at + 1] == 0x4B && tail[at + 2] == 0x05 && tail[at + 3] == 0x06) {
                std::memcpy(record, tail + at, kEndRecordSize);
                found = true;
                break;
            }
        }
    }
    QMemFree(tail, kSource, __LINE__, 0);
    // Equal pairs mean that the directory starts on this disk and that all its entries are on it,
    // so an archive split over several disks is refused.
    return found && QLoadU16(record + 4) == QLoadU16(record + 6) && QLoadU16(record + 8) == QLoadU16(record + 10);
}

// Reads one central directory record and its local header, and adds the entry.
bool ReadCentralDirectoryFileHeader(ZipFileArchive* archive) {
    FILE* file = archive->file;
    uint8_t cdir[46];
    if (std::fread(cdir, 1, sizeof cdir, file) != sizeof cdir || QLoadU32(cdir) != 0x02014B50u) {
        return false;
    }
    char name[ZIPFILE_MAX_PATH];
    if (!ReadName(file, QLoadU16(cdir + 28), name)) {
        return false;
    }
    // Past the extra field and the comment, the file stands at the next directory record, which
    // `next` remembers below before the jump to the local header.
    if (fseeko(file, static_cast<off_t>(QLoadU16(cdir + 30)) + QLoadU16(cdir + 32), SEEK_CUR) != 0) {
        return false;
    }
    uint32_t method = QLoadU16(cdir + 10);
    // One entry with another method makes the whole archive fail to open.
    if (method != 0 && method != DEFLATED) {
        return false;
    }
    off_t next = ftello(file);
    uint8_t local[30];
    if (fseeko(file, QLoadU32(cdir + 42), SEEK_SET) != 0 || std::fread(local, 1, sizeof local, file) != sizeof local ||
        QLoadU32(local) != 0x04034B50u) {
        return false;
    }
    char localName[ZIPFILE_MAX_PATH];
    if (!ReadName(file, QLoadU16(local + 26), localName)) {
        return false;
    }
    // The extra field is skipped by the local header's own length, which may differ from the
    // directory's. With a local header at 1000, a name of 9 bytes and 20 bytes of extra field, the
    // data starts at 1000 + 30 + 9 + 20 = 1059.
    if (std::strcmp(name, localName) != 0 || fseeko(file, QLoadU16(local + 28), SEEK_CUR) != 0) {
        return false;
    }
    off_t data = ftello(file);
    // dataOffset has 32 bits; the test also catches a failed ftello, which gives -1.
    if (data < 0 || data > 0xFFFFFFFFll) {
        return false;
    }
    uint32_t hash = QStrHashHT(name);
    ZipFileDirEntry* entry = s_zipEntries.InternalNewNode(hash, 0, 0);
    entry->m_hash = hash;
    entry->archive = archive;
    QStrCopy(entry->name, name, sizeof entry->name);
    // The key must point at the entry's own copy, since the local `name` is gone after the return.
    entry->m_key = entry->name;
    entry->dataOffset = static_cast<uint32_t>(data);
    // The sizes come from the directory, because a local header may hold zeros where the writer
    // did not know them yet.
    entry->compressedSize = QLoadU32(cdir + 20);
    entry->uncompressedSize = QLoadU32(cdir + 24);
    entry->compressionMethod = method;
    // Back to the directory: the next call expects to read its record from here.
    return fseeko(file, next, SEEK_SET) == 0;
}

// Starts (or restarts) the raw inflate stream of a deflated entry.
bool StartStream(ZipFileFCB* fcb) {
    // Leaves `position` alone, so after a restart the next read sees how far it must skip. next_in
    // points into the FCB, which therefore must not be copied or moved while the stream lives.
    std::memset(&Stream(fcb), 0, sizeof(z_stream));
    fcb->consumed = 0;
    fcb->produced = 0;
    Stream(fcb).next_in = fcb->input;
    Stream(fcb).avail_in = 0;
    Stream(fcb).zalloc = ZipAlloc;
    Stream(fcb).zfree = ZipFree;
    fcb->flags |= ZIPFCB_NEED_INPUT;
    // Negative window bits select raw deflate data without a zlib header, as zip entries hold it,
    // with a window of 32 KB.
    if (inflateInit2(&Stream(fcb), -15) != Z_OK) {
        return false;
    }
    // Set only after the initialisation worked, so that inflateEnd is never called on a stream
    // that did not start.
    fcb->flags |= ZIPFCB_STREAM;
    return true;
}

// Ends the stream, marks the FCB failed and returns 0 for the caller to pass on. Nothing clears
// the mark, but the FCB still counts as open until ZipFileCloseFile.
int Fail(ZipFileFCB* fcb) {
    if (fcb->flags & ZIPFCB_STREAM) {
        inflateEnd(&Stream(fcb));
        fcb->flags &= ~ZIPFCB_STREAM;
    }
    fcb->flags |= ZIPFCB_FAILED;
    return 0;
}

}  // namespace

/// Opens a zip file and reads its central directory; null when it is not
/// a zip file this reader supports.
ZipFileArchive* ZipFileOpenArchive(const char* path) {
    QASSERT(path != nullptr);
    ZipFileArchive* archive = QNEW ZipFileArchive();
    // Linked before anything can fail, so that DestroyArchive is the one way out for a half-opened
    // archive.
    s_zipArchives.LinkNode(archive, LINK_BEFORE, nullptr);
    char native[1024];
    QFileNativePath(path, native, sizeof native, nullptr);
    archive->file = std::fopen(native, "rb");
    QStrCopy(archive->name, path, sizeof archive->name);
    uint8_t end[kEndRecordSize];
    bool ok = archive->file != nullptr && GetCentralDirectoryHeader(archive->file, end) &&
              fseeko(archive->file, QLoadU32(end + 16), SEEK_SET) == 0;
    // `end` is read only when `ok` holds. A directory with no entries opens as an empty archive.
    for (uint32_t i = 0, total = ok ? QLoadU16(end + 10) : 0; ok && i < total; ++i) {
        ok = ReadCentralDirectoryFileHeader(archive);
    }
    if (!ok) {
        // Also takes back the entries added before the bad record.
        DestroyArchive(archive);
        return nullptr;
    }
    return archive;
}

/// Closes a zip archive whose entries are all closed.
void ZipFileCloseArchive(unsigned long handle) {
    ZipFileArchive* archive = reinterpret_cast<ZipFileArchive*>(handle);
    // An open FCB points at a directory entry, and DestroyArchive deletes those.
    QASSERT(archive->openFileCount == 0);
    DestroyArchive(archive);
}

/// The entry of a name (any case, either slash), or false.
int GetDirEntry(const char* name, ZipFileDirEntry** entry) {
    char key[ZIPFILE_MAX_PATH];
    // ReadName lets no name of this length into the table, so it cannot be found; `*entry` is then
    // left unwritten.
    if (QStrLen(name) >= sizeof key) {
        return 0;
    }
    QStrCopy(key, name, sizeof key);
    QFileToBackslashes(key);
    ZipFileDirEntry* found = s_zipEntries.Ptr(key);
    if (entry != nullptr) {
        *entry = found;
    }
    return found != nullptr ? 1 : 0;
}

/// Opens an entry, of the given archive or (0) of any.
ZipFileFCB* ZipFileOpenFile(const char* name, unsigned long handle) {
    QASSERT(name != nullptr);
    ZipFileDirEntry* entry = nullptr;
    if (!GetDirEntry(name, &entry)) {
        return nullptr;
    }
    ZipFileArchive* archive = reinterpret_cast<ZipFileArchive*>(handle);
    if (archive != nullptr && entry->archive != archive) {
        return nullptr;
    }
    // The zeroed memory gives the FCB its starting state: no flags, position 0.
    ZipFileFCB* fcb = static_cast<ZipFileFCB*>(QMemAlloc(sizeof(ZipFileFCB), kSource, __LINE__, QMEM_ZERO));
    fcb->dirEntry = entry;
    if (entry->compressionMethod == DEFLATED && !StartStream(fcb)) {
        QMemFree(fcb, kSource, __LINE__, 0);
        return nullptr;
    }
    // Counted only once nothing can fail any more, so the error path above has no count to take
    // back.
    ++entry->archive->openFileCount;
    return fcb;
}

/// Reads at the entry's position; a deflated entry skips forward by
/// decompressing. 1 on success with the count, 0 on failure.
int ZipFileReadFile(ZipFileFCB* fcb, void* buffer, uint32_t bytes, uint32_t* bytesRead) {
    QASSERT(fcb != nullptr);
    QASSERT(buffer != nullptr);
    if (bytesRead != nullptr) {
        *bytesRead = 0;
    }
    if (fcb->flags & ZIPFCB_FAILED) {
        return 0;
    }
    ZipFileDirEntry* entry = fcb->dirEntry;
    FILE* file = entry->archive->file;
    if (entry->compressionMethod != DEFLATED) {
        uint32_t left = entry->uncompressedSize > fcb->position ? entry->uncompressedSize - fcb->position : 0;
        uint32_t n = bytes < left ? bytes : left;
        if (fseeko(file, static_cast<off_t>(entry->dataOffset) + fcb->position, SEEK_SET) != 0) {
            return Fail(fcb);
        }
        size_t got = n != 0 ? std::fread(buffer, 1, n, file) : 0;
        // A short read without an error, at the end of a cut-off file, succeeds with the smaller
        // count.
        if (got != n && std::ferror(file)) {
            // The FILE serves the archive's other entries too, so the error must not stay on it.
            std::clearerr(file);
            return Fail(fcb);
        }
        fcb->position += static_cast<uint32_t>(got);
        if (bytesRead != nullptr) {
            *bytesRead = static_cast<uint32_t>(got);
        }
        return 1;
    }
    // A stream that reached its end has given up this flag: a further read returns 0 without
    // marking the FCB failed, and a seek backwards starts the stream anew.
    if (!(fcb->flags & ZIPFCB_STREAM)) {
        return 0;
    }
    // The directory's size is the entry's size: a stream that inflates to
    // more never hands out bytes past it (callers size buffers from it).
    uint32_t room = entry->uncompressedSize > fcb->position ? entry->uncompressedSize - fcb->position : 0;
    if (bytes > room) {
        bytes = room;
    }
    if (bytes == 0) {
        return 1;
    }
    uint8_t* out = static_cast<uint8_t*>(buffer);
    // `produced` never exceeds `position`; the gap left by a seek is decompressed into the
    // caller's buffer and overwritten. With a gap of 40 and a read of 16 bytes, full rounds put
    // out 16, 16 and 8 bytes to drop, then the 16 that count.
    uint32_t skip = fcb->position - fcb->produced;
    auto capacity = [&]() { return (skip != 0 && skip < bytes) ? skip : bytes; };
    Stream(fcb).next_out = out;
    Stream(fcb).avail_out = capacity();
    // `consumed` counts the bytes fetched from the file, not those inflated; what inflate has not
    // used yet waits in `input` for the next read.
    if (fseeko(file, static_cast<off_t>(entry->dataOffset) + fcb->consumed, SEEK_SET) != 0) {
        return Fail(fcb);
    }
    bool ended = false;
    while (Stream(fcb).avail_out != 0) {
        bool inputLeft = true;
        if (Stream(fcb).avail_in == 0) {
            uint32_t left = entry->compressedSize - fcb->consumed;
            uint32_t n = left < sizeof fcb->input ? left : static_cast<uint32_t>(sizeof fcb->input);
            if (n == 0) {
                inputLeft = false;
            } else {
                if (std::fread(fcb->input, 1, n, file) != n) {
                    return Fail(fcb);
                }
                fcb->consumed += n;
                Stream(fcb).next_in = fcb->input;
                Stream(fcb).avail_in = n;
            }
        }
        uInt before = Stream(fcb).avail_out;
        int err = inflate(&Stream(fcb), Z_SYNC_FLUSH);
        uint32_t made = before - Stream(fcb).avail_out;
        if (err == Z_BUF_ERROR && made == 0 && !inputLeft) {
            break;  // all input used and nothing more comes out
        }
        if (err != Z_OK && err != Z_STREAM_END && err != Z_BUF_ERROR) {
            return Fail(fcb);
        }
        fcb->produced += made;
        if (skip != 0) {
            // At zero, capacity() gives the full request and the output starts again at the front
            // of the buffer.
            skip -= made < skip ? made : skip;
            Stream(fcb).next_out = out;
            Stream(fcb).avail_out = capacity();
        }
        if (err == Z_STREAM_END) {
            inflateEnd(&Stream(fcb));
            fcb->flags &= ~(ZIPFCB_NEED_INPUT | ZIPFCB_STREAM);
            ended = true;
            break;
        }
        if (Stream(fcb).avail_out != 0) {
            fcb->flags |= ZIPFCB_NEED_INPUT;
        } else {
            fcb->flags &= ~ZIPFCB_NEED_INPUT;
        }
        // No progress although there was input: going round again would never end.
        if (err == Z_BUF_ERROR && made == 0) {
            return Fail(fcb);
        }
    }
    // While part of the gap is left, the buffer holds only bytes to drop, so nothing counts as
    // read.
    uint32_t count = skip == 0 ? static_cast<uint32_t>(Stream(fcb).next_out - out) : 0;
    fcb->position += count;
    if (bytesRead != nullptr) {
        *bytesRead = count;
    }
    // The compressed data ran out before the stream's end: what was read still succeeds, nothing
    // at all is a failure.
    if (!ended && Stream(fcb).avail_out != 0) {
        return count > 0 ? 1 : 0;
    }
    return 1;
}

/// Moves the position; past the end fails and the FCB then refuses everything.
int ZipFileSetFilePointer(ZipFileFCB* fcb, int32_t offset, int32_t origin) {
    QASSERT(fcb != nullptr);
    QASSERT(origin >= 0 && origin <= 2);
    if (fcb->flags & ZIPFCB_FAILED) {
        return 0;
    }
    // Worked out in 64 bits so that a target before the start shows as negative: position 10 with
    // offset -20 gives -10 and fails. A target equal to the size is allowed.
    int64_t base = origin == 0 ? 0 : (origin == 1 ? fcb->position : fcb->dirEntry->uncompressedSize);
    int64_t target = base + offset;
    if (target < 0 || target > fcb->dirEntry->uncompressedSize) {
        return Fail(fcb);
    }
    uint32_t position = static_cast<uint32_t>(target);
    // inflate cannot run backwards, so the stream starts again from the first byte; a forward seek
    // only moves the position and leaves the work to the next read.
    if (fcb->dirEntry->compressionMethod == DEFLATED && position < fcb->position) {
        if (fcb->flags & ZIPFCB_STREAM) {
            inflateEnd(&Stream(fcb));
            fcb->flags &= ~ZIPFCB_STREAM;
        }
        if (!StartStream(fcb)) {
            return Fail(fcb);
        }
    }
    fcb->position = position;
    return 1;
}

uint32_t ZipFileGetFilePointer(ZipFileFCB* fcb) { return fcb->position; }

uint32_t ZipFileGetFileSize(ZipFileFCB* fcb) { return fcb->dirEntry->uncompressedSize; }

/// Ends the entry's stream and frees it.
void ZipFileCloseFile(ZipFileFCB* fcb) {
    if (fcb == nullptr) {
        return;
    }
    // Goes through the directory entry, so the archive must still be open here.
    --fcb->dirEntry->archive->openFileCount;
    // Not set when the stream already ended in a read or in Fail, so it is not ended twice.
    if (fcb->flags & ZIPFCB_STREAM) {
        inflateEnd(&Stream(fcb));
    }
    QMemFree(fcb, kSource, __LINE__, 0);
}

int ZipFileFileExists(const char* name) { return GetDirEntry(name, nullptr); }

/// Calls back with each entry name of the archive, in the order they were added.
int ZipFileList(unsigned long handle, ZIPFILELISTCALLBACK callback, void* param) {
    ZipFileArchive* archive = reinterpret_cast<ZipFileArchive*>(handle);
    for (ZipFileDirEntry* e = s_zipEntries.Head(); e != nullptr; e = s_zipEntries.Next(e)) {
        // A callback that returns 0 stops the walk, and the result is still 1. The entry is used
        // again after the call to find the next, so the callback must not close the archive.
        if (e->archive == archive && callback(e->name, param) == 0) {
            break;
        }
    }
    return 1;
}
