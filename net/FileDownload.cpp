/*
 * Receives a file of announced size and MD5 into a partial file and moves it to its final name
 * once the caller asks. Initialize decides between resuming, finding the work already done and
 * starting afresh; Proceed then appends blocks, and GetStatus hashes the file once the counts
 * meet. CompleteDownload must come after that and before Close, because it needs the file still
 * open. The in-memory m_trailer is the shared record of progress, and its received count doubles
 * as the next write offset.
 */
#include "net/FileDownload.h"

#include <md5.h>
#include <sys/statvfs.h>

#include <cstring>

namespace {

// One lock serves all FileDownload objects. It has to be re-entrant, because StopDownload calls
// Close while holding it. Being a function-local static, it is built on first use.
QCritSect& DownloadLock() {
    static QCritSect lock;
    return lock;
}

constexpr uint32_t kMD5Piece = 32768;
constexpr uint64_t kTrailerEvery = 0x100000;

// The caller owns the returned unit and gives it back with Release; a null result means the open
// failed.
IOUnit* OpenFile(const char* path, uint32_t disposition) {
    IOFileParam param = {path, IO_ACCESS_READ | IO_ACCESS_WRITE, 0, disposition, 0};
    return IOFileUnit::Create(param, nullptr);
}

// True when the file system holding `folder` is too small for `bytes`
// altogether (a file of that size could be made sparse, but never filled).
bool LargerThanTheDisk(const char* folder, uint64_t bytes) {
    struct statvfs disk;
    // When the file system can't be queried the answer is false, which leaves the decision to
    // SetFileSize in Initialize.
    if (statvfs(folder, &disk) != 0 || disk.f_frsize == 0) {
        return false;
    }
    // Rounds up to whole blocks without adding to bytes first, so it can't overflow: 4097 bytes on
    // 4096-byte blocks give 1 + 1 = 2. The comparison is with the total block count, not with the
    // free ones.
    uint64_t blocks = bytes / disk.f_frsize + (bytes % disk.f_frsize != 0);
    return blocks > uint64_t(disk.f_blocks);
}

}  // namespace

FileDownload::FileDownload()
    : m_file(nullptr),
      m_partial(false),
      m_status(DOWNLOAD_RUNNING),
      m_error(DOWNLOAD_ERR_NONE),
      m_receivedHere(0),
      m_spaceNeeded(0) {
    std::memset(&m_trailer, 0, sizeof m_trailer);
    m_trailer.magic = DOWNLOAD_TRAILER_MAGIC;
    m_path[0] = 0;
}

FileDownload::~FileDownload() { Destroy(false); }

bool FileDownload::IsBareFileName(const char* name) {
    if (!name || !name[0] || std::strstr(name, "..")) {
        return false;
    }
    for (const char* p = name; *p; ++p) {
        // The cast matters where char is signed: a byte of 0x80 or above would otherwise be
        // negative and count as a control character.
        uint8_t c = uint8_t(*p);
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') {
            return false;
        }
    }
    return true;
}

void FileDownload::PartialPath(char* out, uint32_t size) const { QStrPrintf(out, size, "%s.partial", m_path); }

uint32_t FileDownload::GetStatus() {
    // The hash is taken once, since either outcome moves m_status away from running and later
    // calls return the stored answer. A mismatch changes the status but leaves m_error alone.
    if (m_status == DOWNLOAD_RUNNING && m_file && m_trailer.total == m_trailer.received) {
        QCritSectLock locked(DownloadLock());
        uint8_t sum[16];
        CalculateMD5(m_file, m_trailer.total, sum);
        m_status = std::memcmp(sum, m_trailer.md5, 16) == 0 ? DOWNLOAD_COMPLETE : DOWNLOAD_FAILED;
    }
    return m_status;
}

float FileDownload::GetProgress() const {
    // An announced size of zero would divide by zero, so it reports no progress.
    if (m_trailer.total == 0) {
        return 0.0f;
    }
    return float(double(m_trailer.received) / double(m_trailer.total));
}

void FileDownload::CalculateMD5(IOUnit* file, uint64_t size, uint8_t out[16]) {
    MD5_CTX ctx;
    MD5Init(&ctx);
    uint8_t buffer[kMD5Piece];
    for (uint64_t pos = 0; pos < size;) {
        // The last piece may be short: 70000 bytes are read as 32768, 32768 and 4464.
        uint32_t n = size - pos < kMD5Piece ? uint32_t(size - pos) : kMD5Piece;
        if (!file->Read(buffer, int64_t(pos), n, nullptr)) {
            std::memset(out, 0, 16);
            return;
        }
        MD5Update(&ctx, buffer, n);
        pos += n;
    }
    MD5Final(out, &ctx);
}

// Fields are stored one by one at offsets 0, 4, 8, 24 and 32, so the layout on disk doesn't depend
// on how the compiler pads Trailer. The block sits right behind the data at offset total, and
// received must be up to date before the call.
bool FileDownload::WriteTrailer() {
    uint8_t bytes[DOWNLOAD_TRAILER_SIZE];
    QStoreU32(bytes, m_trailer.magic);
    QStoreU32(bytes + 4, m_trailer.reserved);
    std::memcpy(bytes + 8, m_trailer.md5, 16);
    QStoreU64(bytes + 24, m_trailer.received);
    QStoreU64(bytes + 32, m_trailer.total);
    return m_file && m_file->Write(bytes, int64_t(m_trailer.total), sizeof bytes);
}

// Needs m_file open and the announced MD5 and total already in m_trailer. It accepts two lengths:
// for a total of 1000, 1040 bytes means data plus trailer, and 1000 means the trailer has already
// been cut off. On false m_trailer is unchanged, so the caller can start over with it.
bool FileDownload::ValidateForContinue(bool* complete) {
    *complete = false;
    int64_t size = 0;
    if (!m_file->GetFileSize(&size) || size < 0) {
        return false;
    }
    uint64_t total = m_trailer.total;
    if (uint64_t(size) == total + DOWNLOAD_TRAILER_SIZE) {
        uint8_t bytes[DOWNLOAD_TRAILER_SIZE];
        if (!m_file->Read(bytes, int64_t(total), sizeof bytes, nullptr)) {
            return false;
        }
        Trailer t;
        t.magic = QLoadU32(bytes);
        t.reserved = QLoadU32(bytes + 4);
        std::memcpy(t.md5, bytes + 8, 16);
        t.received = QLoadU64(bytes + 24);
        t.total = QLoadU64(bytes + 32);
        if (t.magic != DOWNLOAD_TRAILER_MAGIC || t.reserved != 0 || std::memcmp(t.md5, m_trailer.md5, 16) != 0 ||
            t.total != total || t.received > t.total) {
            return false;
        }
        // A trailer that claims every byte is believed only if the data hashes to the announced
        // MD5; otherwise the partial file is rejected.
        if (t.received == t.total) {
            uint8_t sum[16];
            CalculateMD5(m_file, total, sum);
            if (std::memcmp(sum, m_trailer.md5, 16) != 0) {
                return false;
            }
            *complete = true;
        }
        m_trailer = t;
        return true;
    }
    // This is the state left when CompleteDownload shortened the file but the rename didn't
    // happen. There is no trailer to read a count from, so only a matching MD5 makes the file
    // usable.
    if (uint64_t(size) == total) {
        uint8_t sum[16];
        CalculateMD5(m_file, total, sum);
        *complete = std::memcmp(sum, m_trailer.md5, 16) == 0;
        if (*complete) {
            m_trailer.received = total;
        }
        return *complete;
    }
    return false;
}

bool FileDownload::Initialize(const char* folder, const char* name, const uint8_t md5[16], uint64_t size,
                              uint64_t* resumeOffset) {
    // Lets go of an earlier download's file, without deleting it, before its path and counters are
    // overwritten.
    Destroy(false);
    m_status = DOWNLOAD_RUNNING;
    m_error = DOWNLOAD_ERR_NONE;
    m_receivedHere = 0;
    std::memset(&m_trailer, 0, sizeof m_trailer);
    m_trailer.magic = DOWNLOAD_TRAILER_MAGIC;
    m_trailer.total = size;
    std::memcpy(m_trailer.md5, md5, 16);
    *resumeOffset = 0;
    // The size cap of 2^62 keeps size plus the trailer positive once cast to int64_t. Both
    // refusals report DOWNLOAD_ERR_NAME.
    if (!IsBareFileName(name) || size > (uint64_t(1) << 62)) {
        m_status = DOWNLOAD_FAILED;
        m_error = DOWNLOAD_ERR_NAME;
        return false;
    }
    QStrPrintf(m_path, sizeof m_path, "%s/%s", folder && *folder ? folder : ".", name);
    // m_path holds at most 259 characters and the suffix adds 8, so 280 is enough with the
    // terminator.
    char partial[280];
    PartialPath(partial, sizeof partial);

    if (OsFileExists(partial)) {
        m_file = OpenFile(partial, IO_OPEN_EXISTING);
        if (m_file) {
            bool complete = false;
            if (ValidateForContinue(&complete)) {
                m_partial = true;
                *resumeOffset = m_trailer.received;
                // The file stays open here, so CompleteDownload can still shorten and rename it
                // although nothing more is to be received.
                if (complete) {
                    m_status = DOWNLOAD_COMPLETE;
                    return false;
                }
                return true;
            }
            m_file->Release();
            m_file = nullptr;
        }
    }
    // With no usable partial file, one already under the final name counts if both length and MD5
    // match; the cheap length test spares hashing a wrong file. m_file stays null in that case, so
    // CompleteDownload has nothing to do.
    if (OsFileExists(m_path)) {
        IOUnit* whole = OpenFile(m_path, IO_OPEN_EXISTING);
        if (whole) {
            int64_t have = 0;
            uint8_t sum[16];
            bool same = whole->GetFileSize(&have) && uint64_t(have) == size;
            if (same) {
                CalculateMD5(whole, size, sum);
                same = std::memcmp(sum, md5, 16) == 0;
            }
            whole->Release();
            if (same) {
                m_status = DOWNLOAD_COMPLETE;
                *resumeOffset = m_trailer.received;
                return false;
            }
        }
    }
    if (LargerThanTheDisk(folder && *folder ? folder : ".", size + DOWNLOAD_TRAILER_SIZE)) {
        m_status = DOWNLOAD_FAILED;
        m_error = DOWNLOAD_ERR_DISK_FULL;
        // Shifting by 20 gives whole mebibytes and the 1 covers the remainder: 5000040 >> 20 is 4,
        // reported as 5.
        m_spaceNeeded = ((size + DOWNLOAD_TRAILER_SIZE) >> 20) + 1;
        return false;
    }
    m_file = OpenFile(partial, IO_CREATE_ALWAYS);
    m_partial = true;
    if (!m_file) {
        m_status = DOWNLOAD_FAILED;
        m_error = DOWNLOAD_ERR_FILE;
        return false;
    }
    // Sets the full length at once, trailer room included, so a lack of space can show before any
    // data arrives. The trailer itself is first written by Proceed or StopDownload.
    if (!m_file->SetFileSize(int64_t(size + DOWNLOAD_TRAILER_SIZE))) {
        m_status = DOWNLOAD_FAILED;
        m_error = DOWNLOAD_ERR_DISK_FULL;
        m_spaceNeeded = ((size + DOWNLOAD_TRAILER_SIZE) >> 20) + 1;
        return false;
    }
    return true;
}

void FileDownload::Proceed(const uint8_t* bytes, uint32_t count) {
    bool failed = false;
    {
        QCritSectLock locked(DownloadLock());
        if (!m_file || m_status != DOWNLOAD_RUNNING) {
            // A block that comes after StopDownload lands here, and m_error keeps the reason set
            // there.
            failed = true;
        } else if (count > m_trailer.total - m_trailer.received) {
            // More than was announced: nothing is written past the total.
            m_status = DOWNLOAD_FAILED;
            m_error = DOWNLOAD_ERR_FILE;
        } else if (count && !m_file->Write(bytes, int64_t(m_trailer.received), count)) {
            failed = true;
        } else {
            // The count moves only after a successful write, and the trailer is written after
            // that, so it doesn't claim bytes whose write failed.
            m_trailer.received += count;
            m_receivedHere += count;
            if (m_receivedHere >= kTrailerEvery || m_trailer.received == m_trailer.total) {
                if (!WriteTrailer()) {
                    m_status = DOWNLOAD_FAILED;
                    m_error = DOWNLOAD_ERR_FILE;
                }
            }
            // The whole-file MD5 is left to GetStatus, on the caller's (main)
            // thread: the network thread only writes.
        }
    }
    if (failed) {
        m_status = DOWNLOAD_FAILED;
    }
}

void FileDownload::StopDownload() {
    QCritSectLock locked(DownloadLock());
    m_status = DOWNLOAD_FAILED;
    m_error = DOWNLOAD_ERR_STOPPED;
    if (m_file) {
        // The trailer must go out before Close drops m_file; it carries the count from which a
        // later Initialize resumes.
        if (!WriteTrailer()) {
            m_error = DOWNLOAD_ERR_FILE;
        }
        Close(false, false);
    }
}

// The file is released before it is deleted or renamed. deleteFile takes precedence over finish,
// and with both false the partial file stays on disk for resuming. An empty m_path means no path
// was ever set, so there is nothing to touch.
void FileDownload::Close(bool deleteFile, bool finish) {
    QCritSectLock locked(DownloadLock());
    if (m_file) {
        m_file->Release();
        m_file = nullptr;
    }
    if (m_path[0]) {
        char partial[280];
        PartialPath(partial, sizeof partial);
        if (deleteFile) {
            OsDeleteFile(m_partial ? partial : m_path);
        } else if (finish && m_partial) {
            if (OsFileExists(m_path)) {
                OsDeleteFile(m_path);
            }
            if (!OsMoveFile(partial, m_path)) {
                m_status = DOWNLOAD_FAILED;
                m_error = DOWNLOAD_ERR_FILE;
            } else {
                // From here on the data lives under m_path, so a later Close with deleteFile
                // removes that file and finish does nothing more.
                m_partial = false;
            }
        }
    }
}

void FileDownload::Destroy(bool deleteFile) { Close(deleteFile, false); }

// The MD5 isn't checked here, so GetStatus must have answered complete first. Shortening comes
// before Close because Close gives up m_file; if it fails, the file keeps its partial name.
void FileDownload::CompleteDownload() {
    if (!m_file) {
        return;
    }
    if (m_file->SetFileSize(int64_t(m_trailer.total))) {
        Close(false, m_partial);
    } else {
        m_status = DOWNLOAD_FAILED;
        m_error = DOWNLOAD_ERR_FILE;
        Close(false, false);
    }
}
