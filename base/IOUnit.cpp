#include "base/IOUnit.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "base/Error.h"
#include "base/Memory.h"
#include "base/String.h"
#include "base/os/File.h"

namespace {

// Reports a misuse of a unit creator as a fatal assertion.
void UnitAssert(const char* expression, int line) {
    QErrDisplayError(QERR_ASSERTION, "IOUnit", line, expression, false, 1);
}

}  // namespace

CCritSect s_decompCrit;

// ---------------------------------------------------------------------------
// IORefcount

/// Makes a unit with one reference over `next` (whose reference it takes).
IORefcount::IORefcount(IORefcount* next) : m_next(next), m_refcount(1) {}

/// Nothing beyond the base: the units below are released by Release.
IORefcount::~IORefcount() = default;

/// Drops one reference of this unit and of each unit below it, deleting each
/// unit whose count reaches zero (the next pointer is read before deletion).
void IORefcount::Release() {
    IORefcount* unit = this;
    while (unit != nullptr) {
        IORefcount* next = unit->m_next;
        if (--unit->m_refcount == 0) {
            delete unit;
        }
        unit = next;
    }
}

/// Adds a reference to this unit alone.
void IORefcount::AddRef() { ++m_refcount; }

/// The number of chain tops that reach this unit.
int32_t IORefcount::RefCount() const { return m_refcount; }

/// The unit below, or null for a bottom unit.
IORefcount* IORefcount::Next() const { return m_next; }

// ---------------------------------------------------------------------------
// IOUnit

/// A unit over `next` (null for a bottom unit).
IOUnit::IOUnit(IOUnit* next) : IORefcount(next) {}

/// Nothing beyond the base.
IOUnit::~IOUnit() = default;

/// The unit below as a unit; every unit of a chain but the top is an IOUnit.
IOUnit* IOUnit::NextUnit() const { return static_cast<IOUnit*>(m_next); }

// ---------------------------------------------------------------------------
// File unit

/// A bottom unit.
IOFileUnit::IOFileUnit() : IOUnit(nullptr) {}

/// Opens the file of `param` as a new bottom unit; null when it cannot be
/// opened. A unit below is a misuse: the file unit ends every chain.
IOFileUnit* IOFileUnit::Create(const IOFileParam& param, IOUnit* below) {
    if (below != nullptr) {
        UnitAssert("!\"IOFileUnit::Create: The File unit should be the last item in the IO chain.\"", __LINE__);
        return nullptr;
    }
    FILE* file = IOStdioFileUnit::Open(param);
    if (file == nullptr) {
        return nullptr;
    }
    return QNEW IOStdioFileUnit(file);
}

/// Maps the disposition to create-always or open-existing and opens the
/// stream with the matching stdio mode; null on failure.
FILE* IOStdioFileUnit::Open(const IOFileParam& param) {
    if (param.ioPath == nullptr) {
        UnitAssert("param.ioPath", __LINE__);
        return nullptr;
    }
    if (param.ioDesiredAccess == 0) {
        UnitAssert("param.ioDesiredAccess", __LINE__);
        return nullptr;
    }
    char path[1024];
    QStrCopy(path, param.ioPath, sizeof(path));
    OsFileConvertSlashes(path);

    struct stat st;
    bool exists = stat(path, &st) == 0;
    uint32_t disposition = param.createDisposition;
    switch (disposition) {
        case IO_CREATE_NEW:
            if (exists) {
                return nullptr;
            }
            disposition = IO_CREATE_ALWAYS;
            break;
        case IO_OPEN_ALWAYS: disposition = exists ? IO_OPEN_EXISTING : IO_CREATE_ALWAYS; break;
        case IO_TRUNCATE_EXISTING:
            if (!exists) {
                return nullptr;
            }
            disposition = IO_CREATE_ALWAYS;
            break;
        default: break;
    }
    const char* mode = nullptr;
    if (disposition == IO_CREATE_ALWAYS) {
        mode = (param.ioDesiredAccess & IO_ACCESS_READ) ? "wb+" : "wb";
    } else if (disposition == IO_OPEN_EXISTING) {
        if (param.ioDesiredAccess & IO_ACCESS_WRITE) {
            if (!exists) {
                return nullptr;
            }
            mode = "rb+";
        } else {
            mode = "rb";
        }
    } else {
        UnitAssert("(createDisposition == IO_CREATE_ALWAYS) || (createDisposition == IO_OPEN_EXISTING)", __LINE__);
        return nullptr;
    }
    return std::fopen(path, mode);
}

/// Takes ownership of an open stream, positioned at its start.
IOStdioFileUnit::IOStdioFileUnit(FILE* file) : m_file(file), m_position(0), m_lastOp(0) {}

/// Closes the stream.
IOStdioFileUnit::~IOStdioFileUnit() {
    if (m_file != nullptr) {
        std::fclose(m_file);
    }
}

/// Puts the stream at `offset` unless it already stands there for a read
/// after a read; false (and the position unknown) when the seek misses.
bool IOStdioFileUnit::Position(int64_t offset) {
    if (offset < 0) {
        m_position = -1;
        return false;
    }
    if (fseeko(m_file, static_cast<off_t>(offset), SEEK_SET) != 0 || ftello(m_file) != static_cast<off_t>(offset)) {
        m_position = -1;
        return false;
    }
    m_position = offset;
    return true;
}

/// Reads at `offset`; see IOUnit::Read for when it succeeds.
bool IOStdioFileUnit::Read(void* buffer, int64_t offset, uint32_t bytes, uint32_t* bytesRead) {
    if (bytesRead != nullptr) {
        *bytesRead = 0;
    }
    if (offset != m_position || m_lastOp != 0) {
        if (!Position(offset)) {
            return false;
        }
    }
    m_lastOp = 0;
    size_t got = bytes ? std::fread(buffer, 1, bytes, m_file) : 0;
    m_position += static_cast<int64_t>(got);
    if (bytesRead != nullptr) {
        *bytesRead = static_cast<uint32_t>(got);
        return got > 0;
    }
    return got == bytes;
}

/// Writes all bytes at `offset`; a short write leaves the position unknown.
bool IOStdioFileUnit::Write(const void* data, int64_t offset, uint32_t bytes) {
    if (offset != m_position || m_lastOp != 1) {
        if (!Position(offset)) {
            return false;
        }
    }
    m_lastOp = 1;
    size_t put = bytes ? std::fwrite(data, 1, bytes, m_file) : 0;
    if (put != bytes) {
        m_position = -1;
        return false;
    }
    m_position += static_cast<int64_t>(put);
    return true;
}

/// Flushes the stream's buffer to the file.
bool IOStdioFileUnit::Flush() {
    m_position = -1;
    return std::fflush(m_file) == 0;
}

/// The file's size from the descriptor (buffered writes flushed first).
bool IOStdioFileUnit::GetFileSize(int64_t* size) {
    m_position = -1;
    if (size == nullptr) {
        return false;
    }
    std::fflush(m_file);
    struct stat st;
    if (fstat(fileno(m_file), &st) != 0) {
        *size = 0;
        return false;
    }
    *size = static_cast<int64_t>(st.st_size);
    return true;
}

/// Cuts or extends the file to `size`.
bool IOStdioFileUnit::SetFileSize(int64_t size) {
    m_position = -1;
    if (size < 0) {
        return false;
    }
    std::fflush(m_file);
    return ftruncate(fileno(m_file), static_cast<off_t>(size)) == 0;
}

/// No native handle on this platform.
uintptr_t IOStdioFileUnit::Win32Handle() { return 0; }

// ---------------------------------------------------------------------------
// Cursor unit

/// A new cursor over `below`; a missing unit below is a misuse.
IOCursorUnit* IOCursorUnit::Create(const IOCursorInterface&, IOUnit* below) {
    if (below == nullptr) {
        UnitAssert("!\"IOCursorUnit::Create: The Cursor unit needs to be followed by another unit.\"", __LINE__);
        return nullptr;
    }
    return QNEW IOCursorUnit(below);
}

/// A cursor at 0 over `below`, taking the caller's reference to it.
IOCursorUnit::IOCursorUnit(IOUnit* below) : IORefcount(below), m_position(0) {}

/// Nothing beyond the base.
IOCursorUnit::~IOCursorUnit() = default;

/// The unit the cursor reads through.
IOUnit* IOCursorUnit::Below() const { return static_cast<IOUnit*>(m_next); }

/// The cursor's position.
int64_t IOCursorUnit::Position() const { return m_position; }

/// Sets the position from the start, the current position or the end.
int64_t IOCursorUnit::Seek(int64_t distance, uint32_t method) {
    switch (method) {
        case SEEK_BEGIN: m_position = distance; break;
        case SEEK_CURRENT: m_position += distance; break;
        case SEEK_END_OF_FILE: {
            int64_t size = 0;
            if (Below()->GetFileSize(&size)) {
                m_position = size + distance;
            }
            break;
        }
        default: break;
    }
    return m_position;
}

/// Reads at the cursor and advances it by the bytes read.
uint32_t IOCursorUnit::Read(void* buffer, uint32_t bytes) {
    uint32_t got = 0;
    Below()->Read(buffer, m_position, bytes, &got);
    m_position += got;
    return got;
}

/// Writes at the cursor; all bytes or 0.
uint32_t IOCursorUnit::Write(const void* data, uint32_t bytes) {
    if (!Below()->Write(data, m_position, bytes)) {
        return 0;
    }
    m_position += bytes;
    return bytes;
}

/// The size the unit below reports.
bool IOCursorUnit::GetFileSize(int64_t* size) { return Below()->GetFileSize(size); }

// ---------------------------------------------------------------------------
// Creators for the chain builder

/// The file unit's creator.
IOUnit* IOUnitMake(const IOFileParam& param, IOUnit* below) { return IOFileUnit::Create(param, below); }

/// The cursor unit's creator.
IOCursorUnit* IOUnitMake(const IOCursorInterface& param, IOUnit* below) { return IOCursorUnit::Create(param, below); }
