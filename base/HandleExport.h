#ifndef BASE_HANDLEEXPORT_H
#define BASE_HANDLEEXPORT_H

// Export tables: opaque handles for the objects a table keeps.
//
// A handle is a 32-bit number issued by the table and cast to the handle
// type; inside, it is the object's hash in a reuse hash table keyed by
// nothing, so a lookup is a hash lookup whose hash is the handle. Handle
// values run consecutively from a start derived from the table's address and
// are issued again only after the 32-bit sequence has wrapped, skipping
// values still in use; 0 is never issued. Deleted objects go to the recycle
// list and the next New hands the memory out again, its fields as they were.
//
// TQExportTableSimpleReuse has no lock. TQExportTableSyncReuse adds one plain
// lock that the owner takes around New and Ptr (SyncEnterLock, SyncLeaveLock)
// or that Lock keeps while the object it found is used. Reading and writing
// take the same exclusive lock; the token only records which was asked for:
// 1 for writing, all bits set (-1) for reading, null when no lock is held.

#include <cstdint>
#include <type_traits>

#include "base/containers/Hash.h"

namespace QExportInternal {

// The handle of a 32-bit value; handles are pointer types or integers.
template <class HANDLE>
inline HANDLE ToHandle(uint32_t value) {
    if constexpr (std::is_pointer_v<HANDLE>) {
        return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(value));
    } else {
        return static_cast<HANDLE>(value);
    }
}

// The 32-bit value of a handle.
template <class HANDLE>
inline uint32_t FromHandle(HANDLE handle) {
    if constexpr (std::is_pointer_v<HANDLE>) {
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle));
    } else {
        return static_cast<uint32_t>(handle);
    }
}

// The token of a held lock: 1 for writing, -1 for reading.
template <class LOCKEDHANDLE>
inline LOCKEDHANDLE Token(int forWriting) {
    return reinterpret_cast<LOCKEDHANDLE>(forWriting ? uintptr_t(1) : ~uintptr_t(0));
}

}  // namespace QExportInternal

template <class T, class HANDLE>
class TQExportTableSimpleReuse : public TQHashTableReuse<T, HASHKEY_NONE> {
public:
    //                  interface
    TQExportTableSimpleReuse();
    ~TQExportTableSimpleReuse() override;
    T* New(HANDLE* handle);
    T* Ptr(HANDLE handle) const;
    uint32_t Sequence() const;         // the last value issued
    void SetSequence(uint32_t value);  // test seam: the next New issues value + 1

protected:
    HASHKEY_NONE m_exportKey;
    uint32_t m_sequence;
    int32_t m_wrapped;
};

template <class T, class HANDLE, class LOCKEDHANDLE, class LOCK>
class TQExportTableSyncReuse : public TQExportTableSimpleReuse<T, HANDLE> {
public:
    //                  interface
    void SyncEnterLock(LOCKEDHANDLE* token, int forWriting);
    void SyncLeaveLock(LOCKEDHANDLE token);
    T* Lock(HANDLE handle, LOCKEDHANDLE* token, int forWriting);
    void DeleteUnlock(T* object, LOCKEDHANDLE token);

private:
    LOCK m_lock;  // destroyed before the table's objects
};

// ---------------------------------------------------------------------------

// An empty table whose handles start after (NOT address) AND 0x0FFFFFFF.
template <class T, class HANDLE>
TQExportTableSimpleReuse<T, HANDLE>::TQExportTableSimpleReuse()
    : m_sequence(static_cast<uint32_t>(~reinterpret_cast<uintptr_t>(this)) & 0x0FFFFFFFu), m_wrapped(0) {}

// Recycled objects are freed; objects still in the table are unlinked only.
template <class T, class HANDLE>
TQExportTableSimpleReuse<T, HANDLE>::~TQExportTableSimpleReuse() {}

// Issues the next handle, stores it through `handle` and returns the object
// made (or recycled) under it; its own fields are the owner's to set up.
template <class T, class HANDLE>
T* TQExportTableSimpleReuse<T, HANDLE>::New(HANDLE* handle) {
    for (;;) {
        ++m_sequence;
        if (m_sequence == 0) {
            m_wrapped = 1;
            continue;
        }
        if (m_wrapped && Ptr(QExportInternal::ToHandle<HANDLE>(m_sequence)) != nullptr) {
            continue;
        }
        break;
    }
    if (handle != nullptr) {
        *handle = QExportInternal::ToHandle<HANDLE>(m_sequence);
    }
    T* object = this->InternalNewNode(m_sequence, 0, 0);
    if (object != nullptr) {
        object->m_hash = m_sequence;
        object->m_key = m_exportKey;
    }
    return object;
}

// Returns the object of a handle, or null.
template <class T, class HANDLE>
T* TQExportTableSimpleReuse<T, HANDLE>::Ptr(HANDLE handle) const {
    return TQHashTable<T, HASHKEY_NONE>::Ptr(QExportInternal::FromHandle(handle), m_exportKey);
}

// The last handle value issued.
template <class T, class HANDLE>
uint32_t TQExportTableSimpleReuse<T, HANDLE>::Sequence() const {
    return m_sequence;
}

// Sets the last handle value issued.
template <class T, class HANDLE>
void TQExportTableSimpleReuse<T, HANDLE>::SetSequence(uint32_t value) {
    m_sequence = value;
}

// Enters the table's lock and sets the token of the kind asked for.
template <class T, class HANDLE, class LOCKEDHANDLE, class LOCK>
void TQExportTableSyncReuse<T, HANDLE, LOCKEDHANDLE, LOCK>::SyncEnterLock(LOCKEDHANDLE* token, int forWriting) {
    m_lock.Enter();
    if (token != nullptr) {
        *token = QExportInternal::Token<LOCKEDHANDLE>(forWriting);
    }
}

// Leaves the lock unless the token is null.
template <class T, class HANDLE, class LOCKEDHANDLE, class LOCK>
void TQExportTableSyncReuse<T, HANDLE, LOCKEDHANDLE, LOCK>::SyncLeaveLock(LOCKEDHANDLE token) {
    if (token != nullptr) {
        m_lock.Leave();
    }
}

// Looks a handle up under the lock and keeps the lock only when the object
// is found; otherwise the token is null and the lock free.
template <class T, class HANDLE, class LOCKEDHANDLE, class LOCK>
T* TQExportTableSyncReuse<T, HANDLE, LOCKEDHANDLE, LOCK>::Lock(HANDLE handle, LOCKEDHANDLE* token, int forWriting) {
    m_lock.Enter();
    T* object = this->Ptr(handle);
    if (object == nullptr) {
        m_lock.Leave();
        if (token != nullptr) {
            *token = nullptr;
        }
        return nullptr;
    }
    if (token != nullptr) {
        *token = QExportInternal::Token<LOCKEDHANDLE>(forWriting);
    } else {
        m_lock.Leave();  // no token to leave it with later
    }
    return object;
}

// Removes and recycles an object that Lock returned, then leaves the lock.
// The null result of a failed Lock (with its null token) does nothing.
template <class T, class HANDLE, class LOCKEDHANDLE, class LOCK>
void TQExportTableSyncReuse<T, HANDLE, LOCKEDHANDLE, LOCK>::DeleteUnlock(T* object, LOCKEDHANDLE token) {
    if (object != nullptr) {
        if (object->m_slotLink.IsLinked()) {
            object->m_slotLink.Unlink();
            object->m_nodeLink.Unlink();
        }
        this->InternalDelete(object);
    }
    if (token != nullptr) {
        m_lock.Leave();
    }
}

#endif
