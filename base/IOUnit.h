#ifndef BASE_IOUNIT_H
#define BASE_IOUNIT_H

// IO unit chains. A file is read and written through a short stack of units,
// each of which reads and writes through the unit below it; the bottom unit
// talks to the disk. Callers hold only the top unit.
//
// Reference rule: a unit is created with count 1 and takes over its
// creator's reference to the unit below; it adds none. So a unit's count is
// the number of chain tops that reach it, and one Release of a top unit
// drops one reference on every unit of its chain, top first.
//
// The base library provides the reference-counted base, the unit interface,
// the stdio file unit and the cursor unit (the OS file layer opens every file
// as a cursor over a file unit), and the chain builder IOUnit_Create. Other
// unit kinds (a stream cipher, block alignment) are written on this interface
// elsewhere:
//   1. derive from IOUnit and implement its six operations;
//   2. define a parameter record for the kind;
//   3. declare, next to the record (same namespace, so the builder finds it
//      by argument-dependent lookup), a creator
//          IOUnit* IOUnitMake(const MyParam& param, IOUnit* below);
//      that returns a new unit with count 1, or null. On success the unit
//      owns the caller's reference to `below`; on failure it must leave
//      `below` untouched (the builder releases it). A creator checks its
//      place in the chain with a fatal assertion: a bottom unit refuses a
//      non-null `below`, a unit over another refuses a null one.
//   4. IOUnit_Create(myParam, IOFileParam{...}) then builds the chain.
//
// The units have no locks; a chain is used by one thread at a time and its
// owner serialises access.
//
// Also here: the generic heap sort QSort, the swap template TQSwap, the
// decompression lock and the scoped archive pointer of the archive file
// system. (The Huffman node belongs to the archive's decompressor.)

#include <cstdint>
#include <cstdio>

#include "base/Thread.h"


// Creation dispositions of IOFileParam (the OS file layer's OS_CREATE_* have
// the same values).
enum : uint32_t {
    IO_CREATE_NEW = 1,         // fails when the file exists
    IO_CREATE_ALWAYS = 2,      // creates or empties
    IO_OPEN_EXISTING = 3,      // fails when the file is missing
    IO_OPEN_ALWAYS = 4,        // opens, or creates a missing file
    IO_TRUNCATE_EXISTING = 5,  // empties; fails when the file is missing
};

// Desired access bits of IOFileParam.
enum : uint32_t {
    IO_ACCESS_READ = 0x80000000u,
    IO_ACCESS_WRITE = 0x40000000u,
};

class IORefcount {
public:
    //                  interface
    explicit IORefcount(IORefcount* next);
    virtual ~IORefcount();
    // Drops one reference of this unit and of every unit below it.
    void Release();
    // Adds one reference to this unit only (another chain top reaches it).
    void AddRef();
    int32_t RefCount() const;
    IORefcount* Next() const;

    IORefcount(const IORefcount&) = delete;
    IORefcount& operator=(const IORefcount&) = delete;

protected:
    IORefcount* m_next;  // unit below, null for a bottom unit
    int32_t m_refcount;  // 1 at creation
};

class IOUnit : public IORefcount {
public:
    //                  interface
    explicit IOUnit(IOUnit* next);
    ~IOUnit() override;
    // Reads at `offset`. With `bytesRead` the read succeeds when at least one
    // byte arrived (the count is stored); without it only when all arrived.
    virtual bool Read(void* buffer, int64_t offset, uint32_t bytes, uint32_t* bytesRead) = 0;
    // Writes all `bytes` at `offset`; a short write fails.
    virtual bool Write(const void* data, int64_t offset, uint32_t bytes) = 0;
    virtual bool Flush() = 0;
    virtual bool GetFileSize(int64_t* size) = 0;
    virtual bool SetFileSize(int64_t size) = 0;
    // The native handle of the file; 0 on this platform (units forward to
    // the unit below, whose answer is 0).
    virtual uintptr_t Win32Handle() = 0;
    // The unit below as a unit (null for a bottom unit).
    IOUnit* NextUnit() const;
};

// Parameters of the file unit (bottom of every chain).
struct IOFileParam {
    const char* ioPath;           // path, backslashes or slashes
    uint32_t ioDesiredAccess;     // IO_ACCESS_* bits, not 0
    uint32_t shareMode;           // not used by the stdio unit
    uint32_t createDisposition;   // IO_CREATE_NEW ... IO_TRUNCATE_EXISTING
    uint32_t flagsAndAttributes;  // not used by the stdio unit
};

// Selects the cursor unit; it has no parameters.
struct IOCursorInterface {};

// The abstract file unit: the bottom of a chain.
class IOFileUnit : public IOUnit {
public:
    //                  interface
    // A new file unit opened from `param`, or null. `below` must be null.
    static IOFileUnit* Create(const IOFileParam& param, IOUnit* below);

protected:
    IOFileUnit();
};

// File unit over a stdio stream. It remembers where the stream stands and
// whether it last read or wrote, and seeks only when the next request is
// elsewhere or switches direction.
class IOStdioFileUnit : public IOFileUnit {
public:
    //                  interface
    // Opens the stream for `param` (disposition mapped to create-always or
    // open-existing); null when it cannot be opened.
    static FILE* Open(const IOFileParam& param);
    explicit IOStdioFileUnit(FILE* file);
    ~IOStdioFileUnit() override;
    bool Read(void* buffer, int64_t offset, uint32_t bytes, uint32_t* bytesRead) override;
    bool Write(const void* data, int64_t offset, uint32_t bytes) override;
    bool Flush() override;
    bool GetFileSize(int64_t* size) override;
    bool SetFileSize(int64_t size) override;
    uintptr_t Win32Handle() override;

private:
    bool Position(int64_t offset);

    FILE* m_file;
    int64_t m_position;  // where the stream stands, -1 when not known
    uint32_t m_lastOp;   // 0 read, 1 write
};

// A file position over a unit: sequential reads and writes. Its operations
// are not virtual; it is only ever the top of a chain.
class IOCursorUnit : public IORefcount {
public:
    enum SeekMethod : uint32_t { SEEK_BEGIN = 0, SEEK_CURRENT = 1, SEEK_END_OF_FILE = 2 };

    //                  interface
    // A new cursor at 0 over `below`, which must not be null.
    static IOCursorUnit* Create(const IOCursorInterface& param, IOUnit* below);
    explicit IOCursorUnit(IOUnit* below);
    ~IOCursorUnit() override;
    // Moves the cursor; method 2 asks the unit below for the size (the
    // position stays when that fails); other methods change nothing.
    int64_t Seek(int64_t distance, uint32_t method);
    // Bytes read at the cursor (0 at the end or on failure); the cursor advances.
    uint32_t Read(void* buffer, uint32_t bytes);
    // All bytes written at the cursor, or 0; the cursor advances on success.
    uint32_t Write(const void* data, uint32_t bytes);
    bool GetFileSize(int64_t* size);
    int64_t Position() const;
    IOUnit* Below() const;

private:
    int64_t m_position;
};

//                      chain builder
// One creator per unit kind (see the top of this header).
IOUnit* IOUnitMake(const IOFileParam& param, IOUnit* below);
IOCursorUnit* IOUnitMake(const IOCursorInterface& param, IOUnit* below);

// Builds a chain from parameter records, top unit's record first and the
// bottom unit's last. Returns the top unit, or null (with nothing left
// allocated) when any unit cannot be made.
template <class P>
auto IOUnit_Create(const P& bottom) {
    return IOUnitMake(bottom, static_cast<IOUnit*>(nullptr));
}

template <class P1, class P2, class... PS>
auto IOUnit_Create(const P1& top, const P2& next, const PS&... rest) {
    IOUnit* below = IOUnit_Create(next, rest...);
    using Top = decltype(IOUnitMake(top, below));
    if (below == nullptr) {
        return static_cast<Top>(nullptr);
    }
    Top unit = IOUnitMake(top, below);
    if (unit == nullptr) {
        below->Release();
    }
    return unit;
}

//                      sorting
// Exchanges two values.
template <class T>
inline void TQSwap(T& a, T& b) {
    T t = static_cast<T&&>(a);
    a = static_cast<T&&>(b);
    b = static_cast<T&&>(t);
}

// In-place heap sort of `count` elements in ascending order of the 32-bit
// key K::SortKey(element). Keys compare by signed 32-bit difference, so a
// comes before b when key(a) - key(b) < 0: wrapped time stamps still order.
// Not stable.
template <class T, class K>
void QSort(T* array, uint32_t count) {
    if (array == nullptr || count < 2) {
        return;
    }
    auto less = [](const T& a, const T& b) {
        return static_cast<int32_t>(static_cast<uint32_t>(K::SortKey(a)) - static_cast<uint32_t>(K::SortKey(b))) < 0;
    };
    // 1-based sift-down in a heap of m elements.
    auto sift = [&](uint32_t a, uint32_t m) {
        while (2 * a <= m) {
            uint32_t i = 2 * a;
            if (i < m && less(array[i - 1], array[i])) {
                ++i;
            }
            if (!less(array[a - 1], array[i - 1])) {
                return;
            }
            TQSwap(array[a - 1], array[i - 1]);
            a = i;
        }
    };
    for (uint32_t start = count / 2; start >= 1; --start) {
        sift(start, count);
    }
    for (uint32_t m = count; m > 1; --m) {
        TQSwap(array[0], array[m - 1]);
        sift(1, m - 1);
    }
}

//                      archive support
// Held by the archive decompressors while they decompress (the main thread
// and the archive reader thread); lives for the whole process.
extern CCritSect s_decompCrit;


// An archive handle is the address of its record; the archive file system
// finds it again among the open archives before any use, so a stale handle
// is refused, not followed.
namespace Quarn {
namespace QFile {

struct ARCHIVEREC;
using HQARCHIVE = ARCHIVEREC*;

// Defined by the archive file system.
ARCHIVEREC* GetArchivePtr(HQARCHIVE handle);  // adds a reference; null + last error 6
int ReleaseArchivePtr(ARCHIVEREC* rec);       // drops one; accepts null
void LeaveArchiveLock(ARCHIVEREC* rec);       // unlocks the record's critical section

// Holds one reference to an open archive's record for one scope. Code that
// locks the record's critical section sets `m_locked`, so leaving the scope
// unlocks it.
class ArchivePtr {
public:
    //                  interface
    explicit ArchivePtr(HQARCHIVE handle) : m_rec(GetArchivePtr(handle)), m_locked(0) {}
    ~ArchivePtr() {
        Leave();
        ReleaseArchivePtr(m_rec);
    }
    operator ARCHIVEREC*() const { return m_rec; }
    ARCHIVEREC* operator->() const { return m_rec; }
    // The scope has locked the record's critical section; leaving unlocks it.
    void MarkLocked() { m_locked = 1; }
    // Unlocks the record when this scope locked it.
    void Leave() {
        if (m_locked != 0 && m_rec != nullptr) {
            LeaveArchiveLock(m_rec);
        }
        m_locked = 0;
    }

    ArchivePtr(const ArchivePtr&) = delete;
    ArchivePtr& operator=(const ArchivePtr&) = delete;

private:
    ARCHIVEREC* m_rec;
    uint32_t m_locked;
};

}  // namespace QFile
}  // namespace Quarn

#endif
