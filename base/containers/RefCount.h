#ifndef BASE_CONTAINERS_REFCOUNT_H
#define BASE_CONTAINERS_REFCOUNT_H

// Reference-counted objects. TRefCnt is the base of shared objects and
// TRefCntPtr holds one reference to one. Counts are plain integers: an object
// and its pointers are used by one thread at a time or under their owner's
// lock. The last reference dropped runs the object's virtual DeleteSelf.

#include <cstdint>

#include "base/Error.h"

class TRefCnt {
public:
    //                  interface
    TRefCnt();
    TRefCnt(const TRefCnt&);             // a copy starts unreferenced
    TRefCnt& operator=(const TRefCnt&);  // keeps this object's own count
    virtual void DeleteSelf();
    virtual ~TRefCnt();

    // References held; raised and lowered by TRefCntPtr and by derived
    // classes that manage their own references.
    int32_t m_refCount;
};

template <class T>
class TRefCntPtr {
public:
    //                  interface
    TRefCntPtr(T* object = nullptr);
    TRefCntPtr(const TRefCntPtr& source);
    TRefCntPtr& operator=(const TRefCntPtr& source);
    ~TRefCntPtr();
    T* operator->() const;
    T& operator*() const;
    T* Ptr() const;

private:
    static void AddRef(T* object);
    static void DropRef(T* object);

    T* m_ptr;
};

// ---------------------------------------------------------------------------

// Creates an unreferenced object.
inline TRefCnt::TRefCnt() : m_refCount(0) {}

// Creates an unreferenced object: references belong to the original.
inline TRefCnt::TRefCnt(const TRefCnt&) : m_refCount(0) {}

// Assigning leaves the count alone: the references are to this object.
inline TRefCnt& TRefCnt::operator=(const TRefCnt&) { return *this; }

// Deletes the object through its virtual destructor.
inline void TRefCnt::DeleteSelf() { delete this; }

// Nothing of its own.
inline TRefCnt::~TRefCnt() {}

// Holds a reference to the object (none for null).
template <class T>
inline TRefCntPtr<T>::TRefCntPtr(T* object) : m_ptr(object) {
    AddRef(object);
}

// Holds another reference to the source's object.
template <class T>
inline TRefCntPtr<T>::TRefCntPtr(const TRefCntPtr& source) : m_ptr(source.m_ptr) {
    AddRef(m_ptr);
}

// Drops the reference held and takes one to the source's object.
template <class T>
inline TRefCntPtr<T>& TRefCntPtr<T>::operator=(const TRefCntPtr& source) {
    T* old = m_ptr;
    AddRef(source.m_ptr);
    m_ptr = source.m_ptr;
    DropRef(old);
    return *this;
}

// Drops the reference; the last one deletes the object.
template <class T>
inline TRefCntPtr<T>::~TRefCntPtr() {
    DropRef(m_ptr);
}

// Returns the object; a null pointer is a failed assertion.
template <class T>
inline T* TRefCntPtr<T>::operator->() const {
    if (m_ptr == nullptr) {
        QErrDisplayError(QERR_ASSERTION, "RefCount", 118, "m_ptr", false, 1);
    }
    return m_ptr;
}

// Returns the object; a null pointer is a failed assertion.
template <class T>
inline T& TRefCntPtr<T>::operator*() const {
    if (m_ptr == nullptr) {
        QErrDisplayError(QERR_ASSERTION, "RefCount", 117, "m_ptr", false, 1);
    }
    return *m_ptr;
}

// Returns the object, or null.
template <class T>
inline T* TRefCntPtr<T>::Ptr() const {
    return m_ptr;
}

// Raises the object's count.
template <class T>
inline void TRefCntPtr<T>::AddRef(T* object) {
    if (object != nullptr) {
        ++object->m_refCount;
    }
}

// Lowers the object's count and runs DeleteSelf at 0.
template <class T>
inline void TRefCntPtr<T>::DropRef(T* object) {
    if (object != nullptr && --object->m_refCount == 0) {
        object->DeleteSelf();
    }
}

#endif
