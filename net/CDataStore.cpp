/*
 * Holds the slower paths of the message buffer: growth, bulk and string copies, overwriting,
 * handing the buffer over, and the pooled storage of ZDataStore. A put that does not fit the
 * current window goes through FetchWrite to the virtual InternalFetchWrite, which supplies a
 * larger buffer with the old bytes in it; reads go through FetchRead in the same way. m_read
 * separates the phases, and calls made in the wrong one are reported through
 * CDataStoreAssertPhase. Reads that run short mark the store overrun instead, so callers test for
 * that afterwards. The two pool heaps are shared by every ZDataStore and by its static buffer
 * functions.
 */
#include "net/CDataStore.h"

#include "base/Quarn.h"

namespace {

constexpr uint32_t GROW_STEP = 256;
// Bytes in front of each pooled buffer. The first 4 hold the element's index and the other 28 are
// the HEADER_SPACE that GetHeaderSpace gives out.
constexpr uint32_t POOL_HEADER = 32;

// Rounds up to the growth step; false when the result would not fit 32 bits.
bool RoundUp(uint32_t pos, uint32_t bytes, uint32_t* out) {
    // Added in 64 bits so the sum cannot wrap. With pos 250 and 10 bytes, 260 is wanted and 512
    // results; 0 stays 0.
    uint64_t want = uint64_t(pos) + bytes;
    uint64_t rounded = (want + GROW_STEP - 1) / GROW_STEP * GROW_STEP;
    // 0xFFFFFF00 is the largest multiple of 256 that fits 32 bits.
    if (rounded > 0xFFFFFF00u) {
        return false;
    }
    *out = uint32_t(rounded);
    return true;
}

struct ZPools {
    bool initialized = false;
    uint32_t smallHeap = 0;
    uint32_t largeHeap = 0;
};
ZPools s_pools;
QInitCritSect s_poolInitLock;

// Creates both heaps on first use, under the lock so that two threads cannot each create a pair.
// The ids do not change afterwards, which is why PoolAlloc and PoolFree read them without the
// lock.
void EnsurePools() {
    TQScopedLock<QInitCritSect> locked(s_poolInitLock);
    if (!s_pools.initialized) {
        // An element is header plus buffer: 32 + 768 = 800 bytes here and 32 + 16384 = 16416
        // below.
        s_pools.smallHeap =
            ObjectAllocAddHeap(POOL_HEADER + ZDataStore::SMALL_BUFFER_SIZE, 1024, "ZDataStoreSmallBuffer");
        s_pools.largeHeap =
            ObjectAllocAddHeap(POOL_HEADER + ZDataStore::LARGE_BUFFER_SIZE, 32, "ZDataStoreLargeBuffer");
        s_pools.initialized = true;
    }
}

// A pooled element of the heap serving size (768 or 16384), or null.
uint8_t* PoolAlloc(uint32_t bufferSize) {
    EnsurePools();
    // Any value other than the small size selects the large heap, so pass one of the two
    // constants, not a requested byte count.
    uint32_t heap = bufferSize == ZDataStore::SMALL_BUFFER_SIZE ? s_pools.smallHeap : s_pools.largeHeap;
    uint32_t index = 0;
    if (!ObjectAlloc(heap, &index)) {
        return nullptr;
    }
    uint8_t* item = static_cast<uint8_t*>(ObjectPtr(heap, index));
    // Stored inside the element so that PoolFree can work from the pointer alone.
    QStoreU32(item, index);
    return item;
}

// Takes the start of the element, not the buffer 32 bytes further on, and the same size it was
// allocated with; the other size would return the index to the wrong heap.
void PoolFree(uint8_t* item, uint32_t bufferSize) {
    uint32_t heap = bufferSize == ZDataStore::SMALL_BUFFER_SIZE ? s_pools.smallHeap : s_pools.largeHeap;
    ObjectFree(heap, QLoadU32(item));
}

}  // namespace

void CDataStoreAssertPhase(bool ok, const char* expr, const char* file, int line) {
    if (!ok) {
        QErrDisplayError(QERR_ASSERTION, file, line, expr, false, 1);
    }
}

void* CDataStoreHeapRealloc(void* block, uint32_t size, const char* file, int line) {
    // The put paths pass no location, so such allocations are booked under this one.
    if (!file) {
        file = __FILE__;
        line = __LINE__;
    }
    // A null block means a first allocation, so growing code needs no separate case for an empty
    // store.
    if (!block) {
        return QMemAlloc(size, file, line, 0);
    }
    return QMemReAlloc(block, size, file, line, 0);
}

void CDataStoreHeapFree(void* block) { QMemFree(block, __FILE__, __LINE__, 0); }

// --- CDataStore -------------------------------------------------------------

CDataStore::CDataStore() : m_data(nullptr), m_base(0), m_alloc(0), m_size(0), m_read(NONE) {
    // During construction a virtual call reaches only this class's version, so derived classes
    // call their own hook again in their constructors.
    InternalInitialize(m_data, m_base, m_alloc);
}


// Runs the storage hook of the class whose destructor is running; a wrapper owns nothing.


void CDataStore::InternalInitialize(uint8_t*&, uint32_t&, uint32_t&) {}

// Must not be reached by a wrapper: its m_alloc is NONE, not 0, and the viewed bytes would be
// freed. DestroyStorage and Wrap test for that first.
void CDataStore::InternalDestroy(uint8_t*& data, uint32_t& base, uint32_t& alloc) {
    if (alloc && data) {
        QMemFree(data, __FILE__, __LINE__, 0);
    }
    // Clearing all three lets a derived destructor release its storage and the base destructor
    // then run this hook without freeing it twice.
    data = nullptr;
    base = 0;
    alloc = 0;
}

// Everything written is already in memory, so there is nothing to load; a read outside the window
// turns into an overrun.
bool CDataStore::InternalFetchRead(uint32_t, uint32_t, uint8_t*&, uint32_t&, uint32_t&) { return false; }

bool CDataStore::InternalFetchWrite(uint32_t pos, uint32_t bytes, uint8_t*& data, uint32_t& base, uint32_t& alloc,
                                    const char* file, int line) {
    uint32_t want = 0;
    if (!RoundUp(pos, bytes, &want)) {
        return false;
    }
    // Growth keeps the bytes already written. At 254 bytes in a 256-byte block, a 4-byte put wants
    // 258 and gets 512.
    data = static_cast<uint8_t*>(CDataStoreHeapRealloc(data, want, file, line));
    base = 0;
    alloc = want;
    return true;
}

void CDataStore::FetchWrite(uint32_t pos, uint32_t bytes, const char* file, int line) {
    // The read-only test comes first so that the hook never tries to resize memory the store does
    // not own.
    if (IsReadOnly() || !InternalFetchWrite(pos, bytes, m_data, m_base, m_alloc, file, line)) {
        QErrPrepareAppFatal(__FILE__, __LINE__);
        QErrDisplayAppFatal("CDataStore::AssertFetchWrite(%u, %u) failed", pos, bytes);
        return;
    }
    // Checks the hook's promise: the whole range must now lie inside the window, because the
    // caller writes there without another test.
    QASSERT(pos >= m_base);
    QASSERT(uint64_t(pos) + bytes <= uint64_t(m_base) + m_alloc);
}

bool CDataStore::FetchRead(uint32_t pos, uint32_t bytes) {
    if (!InternalFetchRead(pos, bytes, m_data, m_base, m_alloc)) {
        return false;
    }
    QASSERT(pos >= m_base);
    QASSERT(uint64_t(pos) + bytes <= uint64_t(m_base) + m_alloc);
    return true;
}

CDataStore& CDataStore::PutArray(const uint8_t* bytes, uint32_t count) {
    CDataStoreAssertPhase(!IsFinal(), "!IsFinal()", __FILE__, __LINE__);
    // A null pointer is accepted only together with a count of 0.
    QARGCHECK(bytes || !count, __FILE__, __LINE__, "pval || !count", *this);
    if (!count) {
        return *this;
    }
    // The first test also protects the offset below: with m_size under m_base the subtraction
    // would wrap.
    if (m_size < m_base || uint64_t(m_size) + count > uint64_t(m_base) + m_alloc) {
        FetchWrite(m_size, count, nullptr, 0);
    }
    uint8_t* dest = m_data + (m_size - m_base);
    // Bytes the caller already placed at the write position are only counted; memcpy does not
    // allow copying a range onto itself.
    if (dest != bytes) {
        std::memcpy(dest, bytes, count);
    }
    m_size += count;
    return *this;
}

CDataStore& CDataStore::PutData(const void* bytes, uint32_t count) {
    return PutArray(static_cast<const uint8_t*>(bytes), count);
}

CDataStore& CDataStore::PutString(const char* text) {
    QARGCHECK(text, __FILE__, __LINE__, "pval", *this);
    size_t len = std::strlen(text);
    // The length must leave room for the terminator, or len + 1 would wrap to 0 in 32 bits. "abc"
    // is stored as 4 bytes.
    QASSERT(len < 0xFFFFFFFFu);
    return PutArray(reinterpret_cast<const uint8_t*>(text), uint32_t(len + 1));
}

CDataStore& CDataStore::GetArray(uint8_t* bytes, uint32_t count) {
    CDataStoreAssertPhase(IsFinal(), "IsFinal()", __FILE__, __LINE__);
    QARGCHECK(bytes || !count, __FILE__, __LINE__, "pval || !count", *this);
    // An overrun store has m_read at m_size + 1, so the subtraction below would wrap to a huge
    // count.
    if (IsOverrun() || !count) {
        return *this;
    }
    uint32_t left = m_size - m_read;
    // Unlike a single-value get, a short read still delivers what is left: asked for 16 with 10
    // remaining, it copies 10 and then marks the overrun. Test IsOverrun before using the bytes.
    uint32_t piece = count < left ? count : left;
    if (piece) {
        if ((m_read < m_base || uint64_t(m_read) + piece > uint64_t(m_base) + m_alloc) && !FetchRead(m_read, piece)) {
            MarkOverrun();
            return *this;
        }
        std::memcpy(bytes, m_data + (m_read - m_base), piece);
        m_read += piece;
    }
    if (piece < count) {
        MarkOverrun();
    }
    return *this;
}

CDataStore& CDataStore::GetData(void* bytes, uint32_t count) { return GetArray(static_cast<uint8_t*>(bytes), count); }

CDataStore& CDataStore::GetString(char* text, uint32_t maxChars) {
    CDataStoreAssertPhase(IsFinal(), "IsFinal()", __FILE__, __LINE__);
    QARGCHECK(text || !maxChars, __FILE__, __LINE__, "pval || !maxChars", *this);
    // With no room, not even the terminator can be written, so nothing is read and the text is not
    // touched.
    if (!maxChars) {
        return *this;
    }
    if (!IsOverrun()) {
        uint32_t copied = 0;
        bool terminated = false;
        while (copied < maxChars) {
            // The data ended before a terminator was found.
            if (m_read >= m_size) {
                MarkOverrun();
                break;
            }
            if ((m_read < m_base || uint64_t(m_read) + 1 > uint64_t(m_base) + m_alloc) && !FetchRead(m_read, 1)) {
                MarkOverrun();
                break;
            }
            // Copy a run up to the end of the data, the window or the room left.
            const uint8_t* src = m_data + (m_read - m_base);
            // A wrapper's bytes all lie in its one window, so only the data's end limits the run
            // there.
            uint32_t run = m_size - m_read;
            if (!IsReadOnly()) {
                uint32_t windowLeft = m_base + m_alloc - m_read;
                run = run < windowLeft ? run : windowLeft;
            }
            uint32_t room = maxChars - copied;
            run = run < room ? run : room;
            const void* zero = std::memchr(src, 0, run);
            if (zero) {
                // The terminator belongs to the run, so reading goes on behind it: for "hi" the
                // run is 3 bytes.
                run = uint32_t(static_cast<const uint8_t*>(zero) - src) + 1;
                terminated = true;
            }
            std::memcpy(text + copied, src, run);
            copied += run;
            m_read += run;
            if (terminated) {
                break;
            }
        }
        // The room ran out first. With maxChars 4, "abcd" fills all four bytes without its
        // terminator and counts as a failure.
        if (!terminated && !IsOverrun()) {
            MarkOverrun();
        }
    }
    // Replaces any partial copy, and also covers a store that was overrun before the call.
    if (IsOverrun()) {
        text[0] = 0;
    }
    return *this;
}

// Hands out a pointer into the store's own buffer, so nothing is copied and the pointer is good
// only while that buffer stays in place. Either all count bytes are there or none are given.
CDataStore& CDataStore::GetDataInSitu(const void*& data, uint32_t count) {
    CDataStoreAssertPhase(IsFinal(), "IsFinal()", __FILE__, __LINE__);
    data = nullptr;
    // The 64-bit sum keeps a huge count from wrapping past the test. An overrun store fails here
    // even for a count of 0.
    if (uint64_t(m_read) + count > m_size) {
        MarkOverrun();
        return *this;
    }
    if ((m_read < m_base || uint64_t(m_read) + count > uint64_t(m_base) + m_alloc) && !FetchRead(m_read, count)) {
        MarkOverrun();
        return *this;
    }
    data = m_data + (m_read - m_base);
    m_read += count;
    return *this;
}

CDataStore& CDataStore::Set(uint32_t pos, uint16_t val) {
    CDataStoreAssertPhase(!IsFinal(), "!IsFinal()", __FILE__, __LINE__);
    // Only bytes already put can be overwritten; Set does not extend the store. The sum is 64-bit
    // so that a pos near the top of the range does not wrap to a small number.
    CDataStoreAssertPhase(uint64_t(pos) + sizeof val <= m_size, "pos + sizeof(val) <= m_size", __FILE__, __LINE__);
    QStoreU16(m_data + (pos - m_base), val);
    return *this;
}

CDataStore& CDataStore::Set(uint32_t pos, int32_t val) { return Set(pos, uint32_t(val)); }

CDataStore& CDataStore::Set(uint32_t pos, uint32_t val) {
    CDataStoreAssertPhase(!IsFinal(), "!IsFinal()", __FILE__, __LINE__);
    CDataStoreAssertPhase(uint64_t(pos) + sizeof val <= m_size, "pos + sizeof(val) <= m_size", __FILE__, __LINE__);
    QStoreU32(m_data + (pos - m_base), val);
    return *this;
}

// A store whose buffer does not start at stream offset 0 moves back to it.
void CDataStore::RebaseForReset() {
    InternalFetchWrite(0, 0, m_data, m_base, m_alloc, nullptr, 0);
    QASSERT(m_base == 0);
}


// Returns to the write phase with the contents kept, so further puts append at m_size. The read
// position is lost, and the next Finalize starts again at the first byte.
void CDataStore::Unfinalize() {
    CDataStoreAssertPhase(IsFinal(), "IsFinal()", __FILE__, __LINE__);
    CDataStoreAssertPhase(!IsReadOnly(), "!IsReadOnly()", __FILE__, __LINE__);
    m_read = NONE;
}

// Only lets the caller look: the buffer stays with the store, and a later put may move it. Each
// output may be null.
void CDataStore::GetBufferParams(const uint8_t** data, uint32_t* size, uint32_t* alloc) const {
    if (data) {
        *data = m_data;
    }
    if (size) {
        *size = m_size;
    }
    if (alloc) {
        *alloc = m_alloc;
    }
}

void CDataStore::DetachBuffer(uint8_t** data, uint32_t* size, uint32_t* alloc) {
    if (data) {
        *data = m_data;
    }
    if (size) {
        *size = m_size;
    }
    if (alloc) {
        *alloc = m_alloc;
    }
    // With no data and no capacity left, CDataStore::InternalDestroy has nothing to free, so the
    // block is now the caller's to release.
    m_data = nullptr;
    m_alloc = 0;
    Reset();
}

void* CDataStore::GetHeaderSpace(uint32_t) { return nullptr; }

// --- ZDataStore -------------------------------------------------------------

ZDataStore::ZDataStore() : m_poolItem(nullptr) { InternalInitialize(m_data, m_base, m_alloc); }

// Has to release here: by the time the base destructor runs, the virtual call reaches CDataStore's
// hook, which would give a pooled buffer to the general heap.
ZDataStore::~ZDataStore() { DestroyStorage(); }

// Creates the heaps ahead of time; PoolAlloc would otherwise do so on first use.
void ZDataStore::StaticInitialize() { EnsurePools(); }

void ZDataStore::StaticDestroy() {
    // The heaps stay with the object allocator, and so do their ids: a buffer
    // still held when the connection layer stops (a detached link released
    // later) must go back to the heap it came from, and a later start reuses
    // the same two heaps.
}

void* ZDataStore::AllocBuffer(uint32_t size) {
    // The size picks the source: 700 takes a small element, 800 a large one and 20000 a heap
    // block. Only pooled buffers have the 32 header bytes in front.
    if (size <= SMALL_BUFFER_SIZE) {
        uint8_t* item = PoolAlloc(SMALL_BUFFER_SIZE);
        return item ? item + POOL_HEADER : nullptr;
    }
    if (size <= LARGE_BUFFER_SIZE) {
        uint8_t* item = PoolAlloc(LARGE_BUFFER_SIZE);
        return item ? item + POOL_HEADER : nullptr;
    }
    return QMemAlloc(size, __FILE__, __LINE__, 0);
}

void ZDataStore::FreeBuffer(void* buffer, uint32_t size) {
    if (!buffer) {
        return;
    }
    // The same limits as in AllocBuffer, since the buffer itself does not tell where it came from.
    // The header is subtracted to get back to the element's start.
    uint8_t* bytes = static_cast<uint8_t*>(buffer);
    if (size <= SMALL_BUFFER_SIZE) {
        PoolFree(bytes - POOL_HEADER, SMALL_BUFFER_SIZE);
    } else if (size <= LARGE_BUFFER_SIZE) {
        PoolFree(bytes - POOL_HEADER, LARGE_BUFFER_SIZE);
    } else {
        QMemFree(buffer, __FILE__, __LINE__, 0);
    }
}

void* ZDataStore::GetHeaderSpace(uint32_t bytes) {
    if (!m_poolItem || bytes > HEADER_SPACE) {
        return nullptr;
    }
    // The space ends exactly where the data begins, so a header written there and the payload form
    // one run. For 4 bytes that is offset 28; the limit of 28 keeps the index at the front intact.
    return m_poolItem + POOL_HEADER - bytes;
}

void ZDataStore::InternalInitialize(uint8_t*&, uint32_t&, uint32_t&) { m_poolItem = nullptr; }

void ZDataStore::InternalDestroy(uint8_t*& data, uint32_t& base, uint32_t& alloc) {
    if (m_poolItem) {
        // For a pooled buffer the capacity is also the pool selector, so it must still be one of
        // the two sizes.
        QASSERT(alloc == SMALL_BUFFER_SIZE || alloc == LARGE_BUFFER_SIZE);
        PoolFree(m_poolItem, alloc);
        m_poolItem = nullptr;
    } else if (data && alloc) {
        QMemFree(data, __FILE__, __LINE__, 0);
    }
    data = nullptr;
    base = 0;
    alloc = 0;
}

bool ZDataStore::InternalFetchWrite(uint32_t pos, uint32_t bytes, uint8_t*& data, uint32_t& base, uint32_t& alloc,
                                    const char* file, int line) {
    QASSERT(alloc == 0 || alloc == SMALL_BUFFER_SIZE || alloc >= LARGE_BUFFER_SIZE);
    uint32_t want = 0;
    if (!RoundUp(pos, bytes, &want)) {
        return false;
    }
    // The rounded need already fits, so the buffer stays where it is.
    if (want <= alloc && data) {
        return true;
    }
    // The old element is held until its bytes have been copied and is freed at the end.
    uint8_t* oldItem = m_poolItem;
    uint32_t oldAlloc = alloc;
    if (want <= LARGE_BUFFER_SIZE) {
        uint32_t bufferSize = want <= SMALL_BUFFER_SIZE ? SMALL_BUFFER_SIZE : LARGE_BUFFER_SIZE;
        uint8_t* item = PoolAlloc(bufferSize);
        // Nothing has been changed yet, so the store keeps its old buffer and contents.
        if (!item) {
            return false;
        }
        if (data && oldAlloc) {
            // Copies the whole old capacity, not just the bytes written. It fits, because this
            // point is reached only when more than that capacity is wanted.
            std::memcpy(item + POOL_HEADER, data, oldAlloc);
        }
        if (!oldItem && data && oldAlloc) {
            QMemFree(data, __FILE__, __LINE__, 0);
        }
        m_poolItem = item;
        data = item + POOL_HEADER;
        alloc = bufferSize;
    } else if (oldItem) {
        // A pooled element cannot be resized by the general heap, so the data moves to a new
        // block. One byte past 16384 leads here with want = 16640.
        uint8_t* block = static_cast<uint8_t*>(CDataStoreHeapRealloc(nullptr, want, file, line));
        std::memcpy(block, data, oldAlloc);
        m_poolItem = nullptr;
        data = block;
        alloc = want;
    } else {
        // The data is already on the general heap, or there is none yet, so an ordinary resize
        // does.
        data = static_cast<uint8_t*>(CDataStoreHeapRealloc(data, want, file, line));
        alloc = want;
    }
    if (oldItem) {
        // Uses the old capacity, since alloc already describes the new buffer and could name the
        // wrong pool.
        PoolFree(oldItem, oldAlloc);
    }
    base = 0;
    return true;
}
