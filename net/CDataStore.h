#ifndef NET_CDATASTORE_H
#define NET_CDATASTORE_H

// The byte buffer of every world-server message, login-server message and
// cache-file record. A store is filled in a write phase (values appended at
// the end), finalized, then read in a read phase from a position that moves
// forward. Every integer and float is little-endian.
//
// Reading past the end never fails loudly: the store becomes overrun (the
// read position is put one past the size and stays there until Reset), the
// value asked for is left as it was, and the owner can tell afterwards with
// IsRead whether the message was read exactly to its end.
//
// Three storage policies share the interface: CDataStore grows one heap block
// in steps of 256 bytes; ZDataStore takes pooled buffers of 768 and 16384
// bytes; CDataStoreCache<N> keeps its first N bytes inside the object.

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "base/Bytes.h"

void CDataStoreAssertPhase(bool ok, const char* expr, const char* file, int line);

class CDataStore {
public:
    static constexpr uint32_t NONE = 0xFFFFFFFFu;  // m_read in the write phase; m_alloc of a wrapper

    CDataStore();
    // A read-only store over bytes it does not own, already in the read phase.
    CDataStore(const void* data, uint32_t size)
        : m_data(static_cast<uint8_t*>(const_cast<void*>(data))), m_base(0), m_alloc(NONE), m_size(size), m_read(0) {}
    virtual ~CDataStore() { DestroyStorage(); }

    // Makes the store a read-only view of bytes it does not own, already in
    // the read phase; storage it owned is released first.
    void Wrap(const void* data, uint32_t size) {
        if (!IsReadOnly() && m_data) {
            InternalDestroy(m_data, m_base, m_alloc);
        }
        m_data = static_cast<uint8_t*>(const_cast<void*>(data));
        m_base = 0;
        m_alloc = NONE;
        m_size = size;
        m_read = 0;
    }

    CDataStore& Put(uint8_t val) { return PutValue(val); }
    CDataStore& Put(uint16_t val) { return PutValue(val); }
    CDataStore& Put(int16_t val) { return PutValue(val); }
    CDataStore& Put(uint32_t val) { return PutValue(val); }
    CDataStore& Put(int32_t val) { return PutValue(val); }
    CDataStore& Put(float val) { return PutValue(val); }
    CDataStore& Put(uint64_t val) { return PutValue(val); }
    // Several values in one step: one phase and room check for their total
    // width, then each written at its fixed offset (the same bytes as the
    // chain of single puts).
    template <typename T1, typename T2, typename... Ts>
    CDataStore& Put(T1 v1, T2 v2, Ts... rest);
    CDataStore& PutString(const char* text);
    CDataStore& PutArray(const uint8_t* bytes, uint32_t count);
    CDataStore& PutData(const void* bytes, uint32_t count);

    CDataStore& Get(uint8_t& val) { return GetValue(val); }
    CDataStore& Get(uint16_t& val) { return GetValue(val); }
    CDataStore& Get(int16_t& val) { return GetValue(val); }
    CDataStore& Get(uint32_t& val) { return GetValue(val); }
    CDataStore& Get(int32_t& val) { return GetValue(val); }
    CDataStore& Get(float& val) { return GetValue(val); }
    CDataStore& Get(uint64_t& val) { return GetValue(val); }
    CDataStore& Get(int64_t& val) { return GetValue(val); }
    // Several values in one step; when fewer bytes remain than all of them
    // take, the values are read one by one as by single gets, so those that
    // fit are read and the store is overrun at the first that does not. The
    // destinations must not lie inside the store's own buffer.
    template <typename T1, typename T2, typename... Ts>
    CDataStore& Get(T1& v1, T2& v2, Ts&... rest);
    // Copies up to and including the terminator into a buffer of maxChars
    // bytes; a string that does not fit, or one cut off by the end, yields ""
    // and an overrun store.
    CDataStore& GetString(char* text, uint32_t maxChars);
    CDataStore& GetArray(uint8_t* bytes, uint32_t count);
    CDataStore& GetData(void* bytes, uint32_t count);
    // Points at the next count bytes inside the buffer (null when they are not there).
    CDataStore& GetDataInSitu(const void*& data, uint32_t count);

    // Overwrite a value already written (write phase; pos + width <= size).
    CDataStore& Set(uint32_t pos, uint16_t val);
    CDataStore& Set(uint32_t pos, int32_t val);
    CDataStore& Set(uint32_t pos, uint32_t val);

    virtual bool IsRead() const { return m_read == m_size; }
    // Back to an empty write phase; a wrapper lets go of the bytes it viewed.
    virtual void Reset() {
        if ((m_alloc == NONE) | (m_base != 0)) [[unlikely]] {
            ResetWindow();
        }
        m_size = 0;
        m_read = NONE;
    }
    // Ends the write phase; reading starts at the first byte.
    virtual void Finalize() {
        if (m_read != NONE) [[unlikely]] {
            CDataStoreAssertPhase(false, "!IsFinal()", __FILE__, __LINE__);
        }
        m_read = 0;
    }
    virtual void GetBufferParams(const uint8_t** data, uint32_t* size, uint32_t* alloc) const;
    virtual void DetachBuffer(uint8_t** data, uint32_t* size, uint32_t* alloc);
    virtual void* GetHeaderSpace(uint32_t bytes);

    void Unfinalize();
    bool IsFinal() const { return m_read != NONE; }
    bool IsReadOnly() const { return m_alloc == NONE; }
    bool IsOverrun() const { return m_read != NONE && m_read > m_size; }
    uint32_t Size() const { return m_size; }
    uint32_t Tell() const { return m_read; }
    uint32_t Alloc() const { return m_alloc; }
    const uint8_t* Buffer() const { return m_data; }
    // Bytes left to read; 0 in the write phase and once overrun.
    uint32_t Remaining() const { return (m_read == NONE || m_read > m_size) ? 0 : m_size - m_read; }

    CDataStore(const CDataStore&) = delete;
    CDataStore& operator=(const CDataStore&) = delete;

protected:
    // Storage policy. The fetch hooks make [pos, pos + bytes) available and
    // return false when they cannot.
    virtual void InternalInitialize(uint8_t*& data, uint32_t& base, uint32_t& alloc);
    virtual void InternalDestroy(uint8_t*& data, uint32_t& base, uint32_t& alloc);
    virtual bool InternalFetchRead(uint32_t pos, uint32_t bytes, uint8_t*& data, uint32_t& base, uint32_t& alloc);
    virtual bool InternalFetchWrite(uint32_t pos, uint32_t bytes, uint8_t*& data, uint32_t& base, uint32_t& alloc,
                                    const char* file, int line);

    // Called by each class's destructor for its own storage.
    void DestroyStorage() {
        if (!IsReadOnly()) {
            InternalDestroy(m_data, m_base, m_alloc);
        }
    }
    void FetchWrite(uint32_t pos, uint32_t bytes, const char* file, int line);
    bool FetchRead(uint32_t pos, uint32_t bytes);
    void MarkOverrun() { m_read = m_size + 1; }
    // Whether [pos, pos + bytes) lies outside the window [m_base, m_base +
    // m_alloc), for bytes >= 1, in one compare: every window lies inside the
    // 32-bit stream, so a position before the window wraps the offset past
    // any window's end.
    bool OutsideWindow(uint32_t pos, uint32_t bytes) const {
        return uint64_t(uint32_t(pos - m_base)) + bytes > m_alloc;
    }
    void RebaseForReset();
    // A wrapper lets go of its bytes; a window away from the start moves back to it.
    void ResetWindow() {
        if (IsReadOnly()) {
            m_data = nullptr;
            m_alloc = 0;
            m_base = 0;
        }
        if (m_base > 0) {
            RebaseForReset();
        }
    }

    template <typename T>
    CDataStore& PutValue(T val);
    template <typename T>
    CDataStore& GetValue(T& val);

    uint8_t* m_data;   // bytes from m_base on; null when nothing was allocated
    uint32_t m_base;   // stream offset of m_data[0]; always 0 here
    uint32_t m_alloc;  // bytes available in m_data; NONE for a wrapper
    uint32_t m_size;   // bytes written
    uint32_t m_read;   // read position; NONE while writing, m_size + 1 once overrun
};

// Buffers from two shared pools (768 and 16384 bytes), the general heap above
// that. Its statics also serve the connection layer's send and receive buffers.
class ZDataStore : public CDataStore {
public:
    static constexpr uint32_t SMALL_BUFFER_SIZE = 768;
    static constexpr uint32_t LARGE_BUFFER_SIZE = 16384;
    static constexpr uint32_t HEADER_SPACE = 28;

    ZDataStore();
    ~ZDataStore() override;
    void* GetHeaderSpace(uint32_t bytes) override;

    static void StaticInitialize();
    static void StaticDestroy();
    // A buffer of at least size bytes, or null when a pool is exhausted;
    // FreeBuffer needs the same size back, since it selects the pool.
    static void* AllocBuffer(uint32_t size);
    static void FreeBuffer(void* buffer, uint32_t size);

protected:
    void InternalInitialize(uint8_t*& data, uint32_t& base, uint32_t& alloc) override;
    void InternalDestroy(uint8_t*& data, uint32_t& base, uint32_t& alloc) override;
    bool InternalFetchWrite(uint32_t pos, uint32_t bytes, uint8_t*& data, uint32_t& base, uint32_t& alloc,
                            const char* file, int line) override;

private:
    uint8_t* m_poolItem;  // pooled element (32-byte header, then the buffer), or null
};

// The first N bytes live inside the object; more moves them to the heap.
template <uint32_t N>
class CDataStoreCache : public CDataStore {
public:
    CDataStoreCache() { InternalInitialize(m_data, m_base, m_alloc); }
    ~CDataStoreCache() override { DestroyStorage(); }
    void DetachBuffer(uint8_t** data, uint32_t* size, uint32_t* alloc) override;
    bool UsesInnerBuffer() const { return m_data == m_inner; }

protected:
    void InternalInitialize(uint8_t*& data, uint32_t& base, uint32_t& alloc) override {
        data = m_inner;
        base = 0;
        alloc = N;
    }
    void InternalDestroy(uint8_t*& data, uint32_t& base, uint32_t& alloc) override;
    bool InternalFetchWrite(uint32_t pos, uint32_t bytes, uint8_t*& data, uint32_t& base, uint32_t& alloc,
                            const char* file, int line) override;

private:
    uint8_t m_inner[N];
};

// A 16-bit length field taken now and filled in later.
template <typename T>
class Space {
public:
    explicit Space(CDataStore& store) : m_store(store), m_pos(store.Size()) { store.Put(T(0)); }
    void Set(T val) { m_store.Set(m_pos, val); }
    uint32_t Pos() const { return m_pos; }

private:
    CDataStore& m_store;
    uint32_t m_pos;
};

// ---------------------------------------------------------------------------

void CDataStoreAssertPhase(bool ok, const char* expr, const char* file, int line);
void* CDataStoreHeapRealloc(void* block, uint32_t size, const char* file, int line);
void CDataStoreHeapFree(void* block);

template <typename T>
inline CDataStore& CDataStore::PutValue(T val) {
    constexpr uint32_t n = sizeof(T);
    if (m_read != NONE) [[unlikely]] {
        CDataStoreAssertPhase(false, "!IsFinal()", __FILE__, __LINE__);
    }
    uint32_t size = m_size;
    if (OutsideWindow(size, n)) [[unlikely]] {
        FetchWrite(size, n, nullptr, 0);
    }
    // The buffer never overlaps the store's own members. The new size is
    // stored before the bytes: then nothing stands between it and the
    // previous store of the size (a reset's, or the last put's), which the
    // compiler drops when the calls are inlined together.
    uint8_t* __restrict dst = m_data + (size - m_base);
    m_size = size + n;
    std::memcpy(dst, &val, n);
    return *this;
}

template <typename T>
inline CDataStore& CDataStore::GetValue(T& val) {
    constexpr uint32_t n = sizeof(T);
    uint32_t read = m_read;
    // The write phase's NONE also fails the size check.
    if (uint64_t(read) + n > m_size) [[unlikely]] {
        if (read == NONE) {
            CDataStoreAssertPhase(false, "IsFinal()", __FILE__, __LINE__);
        }
        MarkOverrun();
        return *this;
    }
    if (OutsideWindow(read, n)) [[unlikely]] {
        if (!FetchRead(read, n)) {
            MarkOverrun();
            return *this;
        }
    }
    // The position moves before the bytes are loaded, for the same reason
    // as the size in PutValue.
    const uint8_t* src = m_data + (read - m_base);
    m_read = read + n;
    T v;
    std::memcpy(&v, src, n);
    val = v;
    return *this;
}

namespace cdatastore_detail {
// The value types a store reads and writes; anything else is refused at compile time.
template <typename T>
inline constexpr bool kWire = std::is_same_v<T, uint8_t> || std::is_same_v<T, uint16_t> || std::is_same_v<T, int16_t> ||
                              std::is_same_v<T, uint32_t> || std::is_same_v<T, int32_t> || std::is_same_v<T, float> ||
                              std::is_same_v<T, uint64_t> || std::is_same_v<T, int64_t>;

// The destination never overlaps the store's own members: said through the
// restrict pointer, the store's size, position and window stay in registers
// across the run's bytes instead of being reloaded after them.
template <typename... Ts>
inline void StoreFields(uint8_t* __restrict dst, Ts... vals) {
    uint32_t off = 0;
    ((std::memcpy(dst + off, &vals, sizeof vals), off += uint32_t(sizeof vals)), ...);
}

template <typename... Ts>
inline void LoadFields(const uint8_t* __restrict src, Ts&... vals) {
    uint32_t off = 0;
    ((std::memcpy(&vals, src + off, sizeof vals), off += uint32_t(sizeof vals)), ...);
}
}  // namespace cdatastore_detail

template <typename T1, typename T2, typename... Ts>
inline CDataStore& CDataStore::Put(T1 v1, T2 v2, Ts... rest) {
    static_assert(cdatastore_detail::kWire<T1> && cdatastore_detail::kWire<T2> && (cdatastore_detail::kWire<Ts> && ...),
                  "not a wire value type");
    static_assert(!std::is_same_v<T1, int64_t> && !std::is_same_v<T2, int64_t> && (!std::is_same_v<Ts, int64_t> && ...),
                  "int64_t is read but never written");
    constexpr uint32_t n = uint32_t(sizeof(T1) + sizeof(T2) + (sizeof(Ts) + ... + 0));
    if (m_read != NONE) [[unlikely]] {
        CDataStoreAssertPhase(false, "!IsFinal()", __FILE__, __LINE__);
    }
    uint32_t size = m_size;
    if (OutsideWindow(size, n)) [[unlikely]] {
        FetchWrite(size, n, nullptr, 0);
    }
    // The new size is stored first, as in PutValue.
    uint8_t* dst = m_data + (size - m_base);
    m_size = size + n;
    cdatastore_detail::StoreFields(dst, v1, v2, rest...);
    return *this;
}

template <typename T1, typename T2, typename... Ts>
inline CDataStore& CDataStore::Get(T1& v1, T2& v2, Ts&... rest) {
    static_assert(cdatastore_detail::kWire<T1> && cdatastore_detail::kWire<T2> && (cdatastore_detail::kWire<Ts> && ...),
                  "not a wire value type");
    constexpr uint32_t n = uint32_t(sizeof(T1) + sizeof(T2) + (sizeof(Ts) + ... + 0));
    uint32_t read = m_read;
    // The write phase's NONE fails the size check too.
    if (uint64_t(read) + n > m_size || OutsideWindow(read, n)) [[unlikely]] {
        GetValue(v1);
        GetValue(v2);
        (GetValue(rest), ...);
        return *this;
    }
    // The destinations never overlap the buffer: said through the restrict
    // source, it lets adjacent fields be copied as wider words.
    const uint8_t* src = m_data + (read - m_base);
    m_read = read + n;  // before the loads, as in GetValue
    cdatastore_detail::LoadFields(src, v1, v2, rest...);
    return *this;
}

template <uint32_t N>
void CDataStoreCache<N>::DetachBuffer(uint8_t** data, uint32_t* size, uint32_t* alloc) {
    if (m_data == m_inner) {
        uint8_t* copy = nullptr;
        uint32_t copyAlloc = 0;
        if (m_size > 0) {
            copy = static_cast<uint8_t*>(CDataStoreHeapRealloc(nullptr, m_size, __FILE__, __LINE__));
            std::memcpy(copy, m_inner, m_size);
            copyAlloc = m_size;
        }
        if (data) {
            *data = copy;
        }
        if (size) {
            *size = m_size;
        }
        if (alloc) {
            *alloc = copyAlloc;
        }
        Reset();
        return;
    }
    CDataStore::DetachBuffer(data, size, alloc);
    InternalInitialize(m_data, m_base, m_alloc);
}

template <uint32_t N>
void CDataStoreCache<N>::InternalDestroy(uint8_t*& data, uint32_t& base, uint32_t& alloc) {
    if (data && data != m_inner) {
        CDataStoreHeapFree(data);
    }
    data = nullptr;
    base = 0;
    alloc = 0;
}

template <uint32_t N>
bool CDataStoreCache<N>::InternalFetchWrite(uint32_t pos, uint32_t bytes, uint8_t*& data, uint32_t& base,
                                            uint32_t& alloc, const char* file, int line) {
    uint64_t needed64 = uint64_t(pos) + bytes;
    if (needed64 > 0xFFFFFFF0u) {
        return false;
    }
    uint32_t needed = uint32_t(needed64);
    if (data && needed <= alloc) {
        return true;
    }
    if (data == m_inner) {
        uint8_t* block = static_cast<uint8_t*>(CDataStoreHeapRealloc(nullptr, needed, file, line));
        uint32_t keep = pos < alloc ? pos : alloc;
        std::memcpy(block, m_inner, keep);
        data = block;
    } else {
        data = static_cast<uint8_t*>(CDataStoreHeapRealloc(data, needed, file, line));
    }
    base = 0;
    alloc = needed;
    return true;
}

#endif
