// The file layer's records: opening a name through the search, reading,
// seeking, sizes, closing, whole-file loads, listings and archives.

#include <strings.h>
#include <zlib.h>
#include <sys/stat.h>

#include <cstring>
#include <mutex>

#include "archive/DiskPath.h"
#include "archive/FileLayer.h"

namespace {

// Gives one record, QFile, the same calls for loose files, zlib-compressed ".bz" files, one-file
// archives, open KAF archives and zip entries. OpenEx picks the source, either the archive it is
// handed or whatever FindFile reports, and fills just the fields that source needs; Read,
// SetFilePointer, GetFileSize and Close then branch on those fields. Reads and seeks run under the
// record's own lock, while a read with an overlapped record is queued before the lock is taken.
// Load combines open, size, read and close into one heap buffer that the caller returns through
// Unload. Handles are released in Close and memory in the destructor, so a record that holds a
// handle has to end through Close.
constexpr const char* kSource = "QFile";

// The open flags of QFile::Open: the direct-access bits, or 1 when none are set.
uint32_t DefaultOpenFlags() { return s_fileLayer.directAccess ? (s_fileLayer.directAccess & 3) : 1; }

// The destructor frees these copies with QMemFree. Because this is a function and not a macro,
// __LINE__ is this line for every caller.
char* Dup(const char* text) { return QStrDupA(text, kSource, __LINE__); }

// An all-zero digest counts as no digest: m_md5Valid becomes 1 only when at least one of the 16
// bytes is nonzero, although the bytes are copied either way.
void FetchArchiveMD5(QFile* file) {
    uint8_t md5[16];
    file->m_md5Valid = 0;
    if (QFileGetFileMD5(file->m_archiveFile, md5)) {
        std::memcpy(file->m_md5, md5, 16);
        for (uint8_t b : md5) {
            file->m_md5Valid |= b != 0 ? 1 : 0;
        }
    }
}

// The MD5 of a zip entry from its ".md5" companion entry, when there is one.
void FetchZipMD5(QFile* file, const char* name, unsigned long archive) {
    // The 8 spare bytes leave room for the suffix and its terminator: "ui/a.blp" becomes
    // "ui/a.blp.md5".
    char companion[ZIPFILE_MAX_PATH + 8];
    QStrCopy(companion, name, sizeof companion);
    QStrPack(companion, ".md5", sizeof companion);
    ZipFileFCB* fcb = ZipFileOpenFile(companion, archive);
    if (fcb != nullptr) {
        uint32_t got = 0;
        // The companion holds the digest as 16 raw bytes, not as hex text; a shorter entry leaves
        // the digest marked invalid.
        file->m_md5Valid = ZipFileReadFile(fcb, file->m_md5, 16, &got) && got == 16 ? 1 : 0;
        ZipFileCloseFile(fcb);
    }
}

// Handles one "(listfile)" line, which is not null-terminated and so is copied first. A result of
// 0 tells List to stop.
int ListLine(const char* line, uint32_t length, QFILELISTCALLBACK callback, void* param) {
    char name[260];
    // Longer lines are cut to fit the buffer: a 300-byte line is passed on as its first 259 bytes.
    uint32_t n = length < 259 ? length : 259;
    std::memcpy(name, line, n);
    name[n] = '\0';
    const char* ext = std::strrchr(name, '.');
    if (ext != nullptr && strcasecmp(ext, ".md5") == 0) {
        // A skipped name returns 1 so that the listing goes on; 0 would end it.
        return 1;
    }
    return callback(name, param);
}

}  // namespace

/// A record of one source type; everything else is zero.
QFile::QFile(QFILE_TYPE type)
    : m_type(type),
      m_stdioFile(nullptr),
      m_archiveHolder(nullptr),
      m_filename(nullptr),
      m_requestedName(nullptr),
      m_bzSize(0),
      m_bzBuffer(nullptr),
      m_zstream(nullptr),
      m_bzPosition(0),
      m_archiveFile(nullptr),
      m_zipFile(nullptr),
      m_md5{},
      m_md5Valid(0),
      m_closeWhenDone(0),
      m_asyncCount(0) {}

/// Frees what the record owns; a file with a queued read must not go.
QFile::~QFile() {
    QASSERT(!m_asyncCount);
    if (m_zstream != nullptr) {
        // inflateEnd has to run before the delete, because the stream structure holds the only
        // pointer to zlib's internal state.
        inflateEnd(m_zstream);
        delete m_zstream;
    }
    if (m_filename != nullptr) {
        QMemFree(m_filename, kSource, __LINE__, 0);
    }
    if (m_requestedName != nullptr) {
        QMemFree(m_requestedName, kSource, __LINE__, 0);
    }
    if (m_bzBuffer != nullptr) {
        QMemFree(m_bzBuffer, kSource, __LINE__, 0);
    }
}

// The default flags never contain QFILE_OPEN_WANT_MD5, so files from KAF archives opened this way
// carry no digest, while ".bz" files and zip entries found by the search get theirs unasked.
int QFile::Open(const char* name, QFile** file) { return OpenEx(nullptr, name, DefaultOpenFlags(), file); }

/// Opens a name in an archive or through the search. 0 on failure, else 1
/// (archive files), 2 (loose), 3 (compressed loose) or 4 (zip entry).
int QFile::OpenEx(QArchive* archive, const char* name, uint32_t flags, QFile** file) {
    QASSERT(file != nullptr);
    *file = nullptr;
    if (name == nullptr || name[0] == '\0') {
        return 0;
    }
    // With disk checks off, the caller's direct-access bits are dropped before any look-up sees
    // them.
    if (!s_fileLayer.checkDisk) {
        flags &= ~QFILE_OPEN_DIRECT_MASK;
    }
    bool wantMD5 = (flags & QFILE_OPEN_WANT_MD5) != 0;

    // An explicit archive bypasses FindFile altogether: a name it lacks fails here and is not
    // looked for on disk or in other archives.
    if (archive != nullptr) {
        if (archive->type == QARCHIVE_TYPE_KAF) {
            HQFILE handle = nullptr;
            if (!QFileOpenFileEx(static_cast<HQARCHIVE>(archive->handle), name, 0, &handle)) {
                return 0;
            }
            QFile* f = QNEW QFile(QFILE_TYPE_ARCHIVE);
            f->m_archiveFile = handle;
            f->m_filename = Dup(name);
            if (wantMD5) {
                FetchArchiveMD5(f);
            }
            *file = f;
            return 1;
        }
        if (archive->type == QARCHIVE_TYPE_ZIP) {
            QFile* f = QNEW QFile(QFILE_TYPE_ZIP);
            unsigned long zip = reinterpret_cast<unsigned long>(archive->handle);
            f->m_zipFile = ZipFileOpenFile(name, zip);
            if (f->m_zipFile == nullptr) {
                // A plain delete is enough here because the record holds no open handle yet; later
                // failures go through Close instead.
                delete f;
                return 0;
            }
            f->m_filename = Dup(name);
            if (wantMD5) {
                FetchZipMD5(f, name, zip);
            }
            *file = f;
            return 4;
        }
        return 0;
    }

    char path[256];
    QFILE_TYPE type;
    HQARCHIVE holder = nullptr;
    // From here on `path` is a disk path for loose, ".bz" and one-file sources, but only the name
    // for archive and zip hits, which is why those cases below open by `name`.
    if (!FindFile(name, path, flags, &type, &holder)) {
        return 0;
    }
    // The record is made before its source is opened. A case that fails just leaves `result` at 0,
    // and the shared exit below closes whatever had been set up by then.
    QFile* f = QNEW QFile(type);
    int result = 0;
    switch (type) {
        case QFILE_TYPE_LOOSE:
            f->m_stdioFile = std::fopen(path, "rb");
            if (f->m_stdioFile != nullptr) {
                f->m_filename = Dup(path);
                result = 2;
            }
            break;
        case QFILE_TYPE_COMPRESSED: {
            f->m_stdioFile = std::fopen(path, "rb");
            if (f->m_stdioFile == nullptr) {
                break;
            }
            f->m_filename = Dup(path);
            f->m_requestedName = Dup(name);
            uint32_t len = QStrLen(f->m_filename);
            // Removes the suffix from the stored name only, as the stream is already open:
            // "Data/a.blp.bz" has length 13, so the terminator goes to index 10 and leaves
            // "Data/a.blp".
            if (len >= 3 && strcasecmp(f->m_filename + len - 3, ".bz") == 0) {
                f->m_filename[len - 3] = '\0';
            }
            uint8_t header[QFILE_BZ_HEADER_SIZE];
            // The 24 header bytes are the unpacked size at 0, the magic at 4 and the MD5 at 8.
            // After this read the stream stands at the first compressed byte, where DoZRead
            // starts.
            if (std::fread(header, 1, sizeof header, f->m_stdioFile) != sizeof header ||
                QLoadU32(header + 4) != QFILE_BZ_MAGIC) {
                break;
            }
            // This size is taken from the header and not checked against the stream. GetFileSize
            // reports it, so Load fails if the stream unpacks to less.
            f->m_bzSize = QLoadU32(header);
            std::memcpy(f->m_md5, header + 8, 16);
            f->m_md5Valid = 1;
            f->m_bzPosition = 0;
            f->m_bzBuffer = static_cast<uint8_t*>(QMemAlloc(4096, kSource, __LINE__, 0));
            f->m_zstream = QNEW z_stream();
            // Zeroed fields select zlib's default allocators, and an avail_in of 0 makes the first
            // DoZRead fill the input buffer.
            std::memset(f->m_zstream, 0, sizeof *f->m_zstream);
            int err = inflateInit(f->m_zstream);
            QASSERT(err == 0);
            result = err == 0 ? 3 : 0;
            break;
        }
        case QFILE_TYPE_ONEFILE_KAF: {
            // The holder is attached to the record before the archive is opened, so Close frees it
            // on each failing path as well.
            f->m_archiveHolder = QNEW QArchive{QARCHIVE_TYPE_KAF, nullptr};
            HQARCHIVE one = nullptr;
            if (!QFileOpenArchive(path, 0, 0, &one)) {
                break;
            }
            f->m_archiveHolder->handle = one;
            // A one-file archive stores its file without folders, so "Icons\a.blp" is looked up
            // inside it as "a.blp".
            const char* last = std::strrchr(name, '\\');
            if (!QFileOpenFileEx(one, last != nullptr ? last + 1 : name, 0, &f->m_archiveFile)) {
                QFileCloseArchive(one);
                // Cleared because Close closes any holder handle that is not null, which would
                // close this archive a second time.
                f->m_archiveHolder->handle = nullptr;
                break;
            }
            f->m_filename = Dup(name);
            if (wantMD5) {
                FetchArchiveMD5(f);
            }
            result = 1;
            break;
        }
        case QFILE_TYPE_ARCHIVE:
            // A hit on disk through the direct-access flags opens the same way.
            if (QFileOpenFileEx(holder, name, holder != nullptr ? 0 : flags, &f->m_archiveFile)) {
                f->m_filename = Dup(name);
                if (wantMD5) {
                    FetchArchiveMD5(f);
                }
                result = 1;
            }
            break;
        case QFILE_TYPE_ZIP:
            f->m_zipFile = ZipFileOpenFile(name, 0);
            if (f->m_zipFile != nullptr) {
                f->m_filename = Dup(name);
                FetchZipMD5(f, name, 0);
                result = 4;
            }
            break;
    }
    // Close copes with a partly built record, since it skips each source that is still null.
    if (result == 0) {
        Close(f);
        return 0;
    }
    *file = f;
    return result;
}

/// Decompresses the next bytes of a ".bz" file into the buffer.
int QFile::DoZRead(QFile* file, void* buffer, uint32_t bytes, uint32_t* bytesRead) {
    z_stream* z = file->m_zstream;
    z->next_out = static_cast<Bytef*>(buffer);
    z->avail_out = bytes;
    for (;;) {
        // Input left over from the previous call is used up first. Refilling earlier would
        // overwrite compressed bytes that zlib has not consumed.
        if (z->avail_in == 0) {
            z->next_in = file->m_bzBuffer;
            z->avail_in = static_cast<uInt>(std::fread(file->m_bzBuffer, 1, 4096, file->m_stdioFile));
        }
        int err = inflate(z, Z_SYNC_FLUSH);
        uint32_t produced = bytes - z->avail_out;
        // Tested before the inflate result, so a request filled exactly at the end of the stream
        // succeeds and the end shows up on the next call. A 10000-byte file read in 4096-byte
        // pieces gives 4096, 4096, 1808, and then a result of 0 with 0 bytes.
        if (z->avail_out == 0) {
            file->m_bzPosition += bytes;
            if (bytesRead != nullptr) {
                *bytesRead = bytes;
            }
            return 1;
        }
        if (err == Z_STREAM_END) {
            file->m_bzPosition += produced;
            if (bytesRead != nullptr) {
                *bytesRead = produced;
            }
            return produced > 0 ? 1 : 0;
        }
        // A truncated file ends here too: once fread delivers nothing, inflate can make no
        // progress and returns Z_BUF_ERROR, which stops the loop. Bytes unpacked before the error
        // are still counted and reported, although the result is 0.
        if (err != Z_OK) {
            file->m_bzPosition += produced;
            if (bytesRead != nullptr) {
                *bytesRead = produced;
            }
            return 0;
        }
    }
}

/// Reads at the file position, or queues the read with an overlapped record.
int QFile::Read(QFile* file, void* buffer, uint32_t bytes, uint32_t* bytesRead, QOVERLAPPED* overlapped,
                _TASYNCPARAMBLOCK*) {
    QASSERT(file != nullptr);
    if (bytes == 0) {
        // Nothing is queued for an empty read, so the event is set here; otherwise a caller
        // waiting on it would not be woken.
        if (overlapped != nullptr && overlapped->event != nullptr) {
            overlapped->event->Set();
        }
        if (bytesRead != nullptr) {
            *bytesRead = 0;
        }
        return 1;
    }
    // A queued read leaves *bytesRead untouched and returns before the lock is taken.
    if (overlapped != nullptr) {
        return QueueReadRequest(file, buffer, bytes, overlapped);
    }
    uint32_t count = 0;
    int result = 0;
    file->m_lock.Enter();
    switch (file->m_type) {
        case QFILE_TYPE_LOOSE:
            count = static_cast<uint32_t>(std::fread(buffer, 1, bytes, file->m_stdioFile));
            result = count > 0 ? 1 : 0;
            break;
        case QFILE_TYPE_COMPRESSED: result = DoZRead(file, buffer, bytes, &count); break;
        case QFILE_TYPE_ONEFILE_KAF:
        case QFILE_TYPE_ARCHIVE:
            // A read cut short by the end of the file counts as success once it delivers any byte,
            // so callers that need the full amount must compare the count, as Load does.
            result = QFileReadFileEx2(file->m_archiveFile, buffer, bytes, &count, nullptr, 0, 0) || count > 0;
            break;
        case QFILE_TYPE_ZIP: result = ZipFileReadFile(file->m_zipFile, buffer, bytes, &count) || count > 0; break;
        default: QASSERT(0); break;
    }
    file->m_lock.Leave();
    if (bytesRead != nullptr) {
        *bytesRead = count;
    }
    return result;
}

/// The size's low 32 bits.
uint32_t QFile::GetFileSize(QFile* file, uint32_t* high) {
    QASSERT(file != nullptr);
    switch (file->m_type) {
        case QFILE_TYPE_COMPRESSED: return file->m_bzSize;
        case QFILE_TYPE_ONEFILE_KAF:
        case QFILE_TYPE_ARCHIVE: return QFileGetFileSize(file->m_archiveFile, high);
        case QFILE_TYPE_ZIP: return ZipFileGetFileSize(file->m_zipFile);
        default: {
            if (high != nullptr) {
                *high = 0;
            }
            // fstat leaves the read position alone. A failure gives 0, which a caller cannot tell
            // from an empty file.
            struct stat st;
            if (file->m_stdioFile == nullptr || fstat(fileno(file->m_stdioFile), &st) != 0) {
                return 0;
            }
            return static_cast<uint32_t>(st.st_size);
        }
    }
}

/// Restarts a ".bz" file's decompression at its first byte.
int QFile::RestartZStream(QFile* file) {
    inflateEnd(file->m_zstream);
    // Clearing the structure also discards buffered input, which belongs to the old file position;
    // the next DoZRead then refills from the place set by the seek below.
    std::memset(file->m_zstream, 0, sizeof *file->m_zstream);
    int err = inflateInit(file->m_zstream);
    QASSERT(err == 0);
    // Skips the 24-byte header, as the zlib data begins right after it.
    fseeko(file->m_stdioFile, QFILE_BZ_HEADER_SIZE, SEEK_SET);
    file->m_bzPosition = 0;
    return err == 0;
}

/// Decompresses `distance` bytes into scratch; false when a piece fails.
int QFile::SkipZ(QFile* file, uint32_t distance) {
    uint8_t scratch[4096];
    while (distance != 0) {
        uint32_t piece = distance < sizeof scratch ? distance : static_cast<uint32_t>(sizeof scratch);
        uint32_t got = 0;
        if (!DoZRead(file, scratch, piece, &got) || got == 0) {
            return 0;
        }
        distance -= got < piece ? got : piece;
        // A short piece means the stream ended inside the skip. The call fails, but the position
        // has already moved to the end of the data.
        if (got < piece) {
            return 0;
        }
    }
    return 1;
}

/// Moves the position: the new position, or for zip entries 1 or 0.
uint32_t QFile::SetFilePointer(QFile* file, int32_t distance, int32_t* high, uint32_t method) {
    QASSERT(file != nullptr);
    uint32_t result = 0;
    file->m_lock.Enter();
    switch (file->m_type) {
        case QFILE_TYPE_LOOSE: {
            int whence = method == 0 ? SEEK_SET : (method == 1 ? SEEK_CUR : SEEK_END);
            if (method > 2) {
                QASSERT(0);
                break;
            }
            // The distance is signed, so a negative value moves back from the current position or
            // from the end.
            fseeko(file->m_stdioFile, distance, whence);
            result = static_cast<uint32_t>(ftello(file->m_stdioFile));
            break;
        }
        case QFILE_TYPE_COMPRESSED:
            if (method == 1 && distance > 0) {
                if (!SkipZ(file, static_cast<uint32_t>(distance))) {
                    // These early returns bypass the shared exit, so they have to leave the lock
                    // themselves.
                    file->m_lock.Leave();
                    return 0;
                }
            } else if (method == 0) {
                // A negative absolute target is treated as the start of the file.
                uint32_t target = distance > 0 ? static_cast<uint32_t>(distance) : 0;
                // The zlib stream only runs forward, so going back means unpacking again from the
                // start. Moving from 9000 to 5000 resets the position to 0 and then skips pieces
                // of 4096 and 904 bytes. The reset has to come before the subtraction below, which
                // is unsigned and would wrap.
                if (target < file->m_bzPosition) {
                    RestartZStream(file);
                }
                if (!SkipZ(file, target - file->m_bzPosition)) {
                    file->m_lock.Leave();
                    return 0;
                }
            }
            result = file->m_bzPosition;
            break;
        case QFILE_TYPE_ONEFILE_KAF:
        case QFILE_TYPE_ARCHIVE: result = QFileSetFilePointer(file->m_archiveFile, distance, high, method); break;
        case QFILE_TYPE_ZIP:
            result =
                static_cast<uint32_t>(ZipFileSetFilePointer(file->m_zipFile, distance, static_cast<int32_t>(method)));
            break;
        default: QASSERT(0); break;
    }
    file->m_lock.Leave();
    return result;
}

/// Closes the sources and frees the record.
int QFile::Close(QFile* file) {
    QASSERT(file != nullptr);
    QASSERT(file->m_asyncCount == 0);
    if (file->m_stdioFile != nullptr) {
        std::fclose(file->m_stdioFile);
        file->m_stdioFile = nullptr;
    }
    // The file is closed before the archive that contains it, which for a one-file source is the
    // holder's archive further down.
    if (file->m_archiveFile != nullptr) {
        QFileCloseFile(file->m_archiveFile);
    }
    if (file->m_zipFile != nullptr) {
        ZipFileCloseFile(file->m_zipFile);
    }
    if (file->m_archiveHolder != nullptr) {
        if (file->m_archiveHolder->handle != nullptr) {
            QFileCloseArchive(static_cast<HQARCHIVE>(file->m_archiveHolder->handle));
        }
        delete file->m_archiveHolder;
    }
    delete file;
    return 1;
}

/// Loads a whole file into a new buffer with `extraBytes` zeroed after it;
/// a read that delivers less than the whole file fails.
int QFile::Load(QArchive* archive, const char* name, void** buffer, uint32_t* size, uint32_t extraBytes, uint32_t flags,
                QOVERLAPPED* overlapped) {
    QFile* file = nullptr;
    if (!OpenEx(archive, name, flags, &file)) {
        return 0;
    }
    uint32_t bytes = GetFileSize(file, nullptr);
    // Added in 64 bits so that an overflow can be seen: 0xFFFFFFF0 + 0x20 is 0x100000010 and is
    // refused, where a 32-bit sum would wrap to 0x10 and give a far too small buffer.
    uint64_t total = static_cast<uint64_t>(bytes) + extraBytes;
    if (total > 0xFFFFFFFFull) {
        Close(file);
        return 0;
    }
    // At least one byte is requested, so an empty file also yields a buffer that can be passed to
    // Unload.
    uint8_t* data = static_cast<uint8_t*>(QMemAlloc(total ? static_cast<uint32_t>(total) : 1, kSource, __LINE__, 0));
    std::memset(data + bytes, 0, extraBytes);
    // Set before Read because the reader thread may serve a queued request before Read returns.
    // Load itself does not close the file after a successful overlapped read.
    if (overlapped != nullptr) {
        file->m_closeWhenDone = 1;
    }
    uint32_t got = 0;
    int ok = Read(file, data, bytes, &got, overlapped, nullptr);
    // Only a direct read can be checked for completeness here; `got` stays 0 for a queued one. An
    // overlapped caller therefore receives the buffer before its contents have arrived and must
    // wait before using them.
    if (ok && overlapped == nullptr && got != bytes) {
        ok = 0;
    }
    if (!ok) {
        if (overlapped == nullptr || file->m_asyncCount == 0) {
            Close(file);
        }
        QMemFree(data, kSource, __LINE__, 0);
        return 0;
    }
    *buffer = data;
    if (size != nullptr) {
        *size = bytes;
    }
    if (overlapped == nullptr) {
        Close(file);
    }
    return 1;
}

// Searches with the default flags and without an explicit archive; the buffer rules are those of
// Load.
int QFile::LoadFile(const char* name, void** buffer, uint32_t* size, uint32_t extraBytes, QOVERLAPPED* overlapped) {
    return Load(nullptr, name, buffer, size, extraBytes, DefaultOpenFlags(), overlapped);
}

// Counterpart of Load and LoadFile for the buffers they hand out; null is accepted.
int QFile::Unload(void* buffer) {
    if (buffer != nullptr) {
        QMemFree(buffer, kSource, __LINE__, 0);
    }
    return 1;
}

/// The name as requested for ".bz" files, else the file name.
int QFile::GetActualFileName(QFile* file, char* buffer, uint32_t size) {
    // For loose files m_filename is the disk path that was opened, while for archive and zip files
    // it is the name the caller gave.
    QStrCopy(buffer,
             file->m_requestedName != nullptr ? file->m_requestedName
                                              : (file->m_filename != nullptr ? file->m_filename : ""),
             size);
    return 1;
}

/// Calls back with each file of the archive; KAF archives list their
/// "(listfile)" without ".md5" names.
int QFile::List(QArchive* archive, QFILELISTCALLBACK callback, void* param) {
    QASSERT(archive != nullptr);
    if (archive->type == QARCHIVE_TYPE_ZIP) {
        return ZipFileList(reinterpret_cast<unsigned long>(archive->handle), callback, param);
    }
    if (archive->type != QARCHIVE_TYPE_KAF) {
        return 0;
    }
    void* text = nullptr;
    uint32_t size = 0;
    if (!Load(archive, "(listfile)", &text, &size, 0, 0, nullptr)) {
        return 0;
    }
    const char* p = static_cast<const char*>(text);
    // The text is loaded without extra bytes and has no terminator, so each scan below is bounded
    // by `end`.
    const char* end = p + size;
    while (p < end) {
        const char* line = p;
        while (p < end && *p != '\r' && *p != '\n') {
            ++p;
        }
        // A callback result of 0 ends the listing early, yet List still returns 1 and frees the
        // text.
        if (p > line && ListLine(line, static_cast<uint32_t>(p - line), callback, param) == 0) {
            break;
        }
        // Swallows a whole run of line-end characters, so "\r\n" and blank lines produce no empty
        // names.
        while (p < end && (*p == '\r' || *p == '\n')) {
            ++p;
        }
    }
    Unload(text);
    return 1;
}

/// Opens "*.kaf" (any case) as a KAF archive, anything else as a zip file.
int QFile::OpenArchive(const char* path, int32_t priority, uint32_t flags, QArchive** archive) {
    *archive = nullptr;
    QArchive* rec = QNEW QArchive{QARCHIVE_TYPE_KAF, nullptr};
    const char* ext = std::strrchr(path, '.');
    bool ok;
    // The extension alone decides the type, not the file's contents. Priority and flags reach KAF
    // archives only.
    if (ext != nullptr && strcasecmp(ext, ".kaf") == 0) {
        HQARCHIVE handle = nullptr;
        ok = QFileOpenArchive(path, priority, flags, &handle) != 0;
        rec->handle = handle;
    } else {
        rec->type = QARCHIVE_TYPE_ZIP;
        rec->handle = ZipFileOpenArchive(path);
        ok = rec->handle != nullptr;
    }
    if (!ok) {
        delete rec;
        return 0;
    }
    *archive = rec;
    return 1;
}

int QFile::CloseArchive(QArchive* archive) {
    // The record is deleted even when closing the KAF archive fails, so the caller's pointer is
    // invalid after this call whatever the result.
    int result = 1;
    if (archive->type == QARCHIVE_TYPE_KAF) {
        result = QFileCloseArchive(static_cast<HQARCHIVE>(archive->handle));
    } else {
        ZipFileCloseArchive(reinterpret_cast<unsigned long>(archive->handle));
    }
    delete archive;
    return result;
}

/// Stops the reader thread and empties the folder hash.
int QFile::Destroy() {
    QFileStopReadThread();
    QFileClearHash();
    return 1;
}

// The bytes start as zero, so a read that delivers nothing yields 0, and one that stops after the
// bytes 34 12 yields 0x1234.
template <class T>
int QFileReadTyped(QFile* file, T* value) {
    static_assert(sizeof(T) == 4);
    uint8_t bytes[4] = {};
    int result = QFile::Read(file, bytes, 4, nullptr, nullptr, nullptr);
    *value = static_cast<T>(QLoadU32(bytes));
    return result;
}

// The template body is visible only in this source file, so other files can link against just
// these two types; a further 4-byte type needs its own line here.
template int QFileReadTyped<unsigned int>(QFile* file, unsigned int* value);
template int QFileReadTyped<int>(QFile* file, int* value);

/// Opens a name on disk.
ZynFile* TestFileSystemProvider::Open(const char* name) {
    char path[1024];
    // The name is first resolved to a native path, and a name that cannot be resolved gives null
    // just like a file that cannot be opened.
    if (!QFileNativeRegular(name, path, sizeof path)) {
        return nullptr;
    }
    FILE* stream = std::fopen(path, "rb");
    if (stream == nullptr) {
        return nullptr;
    }
    return QNEW ZynFile{this, stream};
}

// Takes ownership of the record made by Open: both the stream and the record are gone afterwards,
// and `file` must not be null.
int TestFileSystemProvider::Close(ZynFile* file) {
    std::fclose(file->stream);
    delete file;
    return 1;
}
