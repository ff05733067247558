#ifndef BASE_INSTANCEID_H
#define BASE_INSTANCEID_H

// Instance ids and instance allocators.
//
// An instance registered in its type's id table gets a 32-bit id (never 0);
// other code keeps the id and looks the instance up with Lock, which keeps
// the instance's stripe locked until Unlock so that it cannot be destroyed
// meanwhile. The stripe of id k is k mod N (N = 8: the low three bits).
// Lookups hold the stripe shared; the code that destroys an instance holds
// it exclusive while it deletes. Lock order: the table's critical section,
// then a stripe lock, then the instance's own locks.
//
// Lock tokens: the stripe (0 to N-1) when held shared, the stripe + 8 when
// held exclusive, -1 when nothing is held.
//
// Instance allocators hand out records of one type from a pool, filled with
// 0xEE before construction and with 0xDD after destruction.

#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "base/DataAllocator.h"
#include "base/Thread.h"
#include "base/containers/List.h"

constexpr int32_t INSTANCEID_NO_LOCK = -1;
constexpr int32_t INSTANCEID_EXCLUSIVE = 8;  // added to the stripe in a token

// The part of an instance that the id table knows: its id and the link of
// its stripe list. Deleted through this base, which unlinks it.
class CInstanceIdNode {
public:
    CInstanceIdNode();
    virtual ~CInstanceIdNode();
    uint32_t Id() const;
    void SetId(uint32_t id);

    CInstanceIdNode(const CInstanceIdNode&) = delete;
    CInstanceIdNode& operator=(const CInstanceIdNode&) = delete;

    TQLink<CInstanceIdNode> m_link;  // unlinked while not registered

protected:
    uint32_t m_id;  // 0: no id yet
};

template <class T>
class TInstanceId : public CInstanceIdNode {};

// The id table of one type, with up to 8 stripes.
class CInstanceIdTable {
public:
    explicit CInstanceIdTable(uint32_t stripes);
    ~CInstanceIdTable();
    uint32_t Insert(CInstanceIdNode* instance);
    CInstanceIdNode* Lock(uint32_t id, int exclusive, int32_t* token);
    void Unlock(int32_t token);
    // Test seam: the next id issued is lastId + 1 (0 is skipped and marks the wrap).
    void SetLastId(uint32_t lastId);

    CInstanceIdTable(const CInstanceIdTable&) = delete;
    CInstanceIdTable& operator=(const CInstanceIdTable&) = delete;

private:
    static constexpr uint32_t kMaxStripes = 8;

    bool IsTaken(uint32_t id);

    QCritSect m_critSect;  // serialises the issuing of ids
    uint32_t m_lastId;
    int32_t m_wrapped;  // 1 for good once the counter passed 0xFFFFFFFF
    uint32_t m_stripes;
    CQRWLock m_rwLocks[kMaxStripes];
    TQList<CInstanceIdNode> m_lists[kMaxStripes];
};

template <class T, uint32_t N>
class TInstanceIdTable : private CInstanceIdTable {
    static_assert(N >= 1 && N <= 8, "a lock token holds the stripe in its low three bits");

public:
    TInstanceIdTable() : CInstanceIdTable(N) {}
    uint32_t Insert(T* instance) { return CInstanceIdTable::Insert(instance); }
    T* Lock(uint32_t id, int exclusive, int32_t* token) {
        return static_cast<T*>(CInstanceIdTable::Lock(id, exclusive, token));
    }
    void Unlock(int32_t token) { CInstanceIdTable::Unlock(token); }
    using CInstanceIdTable::SetLastId;
};

// One id table for the whole type T. Destroying a registered instance
// unlinks it without taking a lock: the destroyer holds its stripe exclusive.
template <class T, uint32_t N>
class TSingletonInstanceId : public TInstanceId<T> {
public:
    static inline TInstanceIdTable<T, N> s_idTable;
};

// A pool of T records; no lock of its own.
template <class T>
class TInstanceAllocator {
    static_assert(alignof(T) <= 8, "pool records are 8-byte aligned");

public:
    explicit TInstanceAllocator(uint32_t recordsPerBlock) : m_pool(static_cast<uint32_t>(sizeof(T)), recordsPerBlock) {}
    template <class... Args>
    T* New(Args&&... args);
    void Delete(T* instance);
    void Clear(const char* file, int line) { m_pool.Clear(file, line); }
    uint32_t DataUsed() const { return m_pool.DataUsed(); }

private:
    CDataAllocator m_pool;
};

// A pool of T records that several threads may use.
template <class T>
class TLockedInstanceAllocator {
public:
    explicit TLockedInstanceAllocator(uint32_t recordsPerBlock) : m_alloc(recordsPerBlock) {}
    template <class... Args>
    T* New(Args&&... args);
    void Delete(T* instance);
    void Clear(const char* file, int line);
    uint32_t DataUsed();

private:
    TInstanceAllocator<T> m_alloc;
    QCritSect m_critSect;
};

// Keeps released instances (an instance plus extra bytes) of at most
// maxKeep bytes in the recycler; frees larger ones. Allocation is AllocData.
template <class T>
class TExtraInstanceRecycler : public CDataRecycler {
public:
    TExtraInstanceRecycler(uint32_t entriesPerChunk, uint32_t maxCount, uint32_t maxKeep)
        : CDataRecycler(entriesPerChunk, maxCount), m_maxKeep(maxKeep) {}
    ~TExtraInstanceRecycler() override {}
    void Clear() override { CDataRecycler::Clear(); }
    // Gives back the memory of an instance of `bytes` bytes (already destroyed).
    void Release(T* instance, uint32_t bytes);

private:
    uint32_t m_maxKeep;
};

// ---------------------------------------------------------------------------

// Returns a constructed instance in a record first filled with 0xEE.
template <class T>
template <class... Args>
T* TInstanceAllocator<T>::New(Args&&... args) {
    void* record = m_pool.GetData(0, "", -2);
    if (record == nullptr) {
        return nullptr;
    }
    std::memset(record, 0xEE, sizeof(T));
    // The compiler may treat stores before a constructor as dead; this keeps
    // the fill, so fields the constructor leaves alone read 0xEE.
    asm volatile("" : : "r"(record) : "memory");
    return new (record) T(std::forward<Args>(args)...);
}

// Destroys the instance, fills its record with 0xDD and returns it to the pool.
template <class T>
void TInstanceAllocator<T>::Delete(T* instance) {
    if (instance == nullptr) {
        return;
    }
    instance->~T();
    std::memset(static_cast<void*>(instance), 0xDD, sizeof(T));
    m_pool.PutData(instance, nullptr, 0);
}

// New under the allocator's lock.
template <class T>
template <class... Args>
T* TLockedInstanceAllocator<T>::New(Args&&... args) {
    m_critSect.Enter();
    T* instance = m_alloc.New(std::forward<Args>(args)...);
    m_critSect.Leave();
    return instance;
}

// Delete under the allocator's lock.
template <class T>
void TLockedInstanceAllocator<T>::Delete(T* instance) {
    m_critSect.Enter();
    m_alloc.Delete(instance);
    m_critSect.Leave();
}

// Clear under the allocator's lock: reports leaked records, frees every block.
template <class T>
void TLockedInstanceAllocator<T>::Clear(const char* file, int line) {
    m_critSect.Enter();
    m_alloc.Clear(file, line);
    m_critSect.Leave();
}

// Records handed out and not returned.
template <class T>
uint32_t TLockedInstanceAllocator<T>::DataUsed() {
    m_critSect.Enter();
    uint32_t used = m_alloc.DataUsed();
    m_critSect.Leave();
    return used;
}

// Frees an instance larger than maxKeep bytes; offers a smaller one to the recycler.
template <class T>
void TExtraInstanceRecycler<T>::Release(T* instance, uint32_t bytes) {
    if (bytes > m_maxKeep) {
        FreeData(instance, nullptr, 0);
    } else {
        PutData(instance, bytes, nullptr, 0);
    }
}

#endif
