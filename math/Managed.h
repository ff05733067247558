#ifndef MATH_MANAGED_H
#define MATH_MANAGED_H

// Managed values: one field of a data manager that other code reads and
// writes by field id, with an optional update callback run when the value is
// read. This is the value side; the data manager that owns the values,
// orders its update list by m_sortKey and runs their updates before a read
// belongs to the model subsystem.

#include <cstdint>

#include "base/Quarn.h"

namespace NVeltrax {

// The link by which a data manager keeps a value in its update list: a
// doubly linked ring through a head link the manager owns. Both pointers are
// null while the value is in no list.
class CManagedLink {
public:
    //                  interface
    CManagedLink() : m_prevLink(nullptr), m_next(nullptr) {}
    CManagedLink(const CManagedLink&) = delete;
    CManagedLink& operator=(const CManagedLink&) = delete;

    bool IsLinked() const { return m_next != nullptr; }
    void MakeHead();
    void LinkBefore(CManagedLink* position);
    void Unlink();
    CManagedLink* Prev() const { return m_prevLink; }
    CManagedLink* Next() const { return m_next; }

private:
    CManagedLink* m_prevLink;
    CManagedLink* m_next;
};

class CBaseManaged {
public:
    enum : uint8_t {
        LINKED = 0x01,  // kept in the data manager's update list
        READONLY = 0x02,
        PENDING = 0x04,  // an update is due before the value is read
        CHANGED = 0x08,  // a new, different value was stored
    };
    enum { DATATYPEIDS = 7 };

    // callback(value, user data, value of the managed type to update in place, time)
    typedef void (*Callback)(CBaseManaged* value, void* userData, void* data, float time);

    //                  interface
    CBaseManaged() = default;
    virtual ~CBaseManaged() { m_link.Unlink(); }
    virtual void Update(float time) { (void)time; }
    virtual void UpdateR(float time) { (void)time; }

    CManagedLink m_link;
    uint8_t m_dataTypeId = 0;
    uint8_t m_flags = 0;
    Callback m_callback = nullptr;
    void* m_userData = nullptr;
    float m_sortKey = 0.0f;
};

template <class T>
class TManaged : public CBaseManaged {
public:
    //                  interface
    explicit TManaged(const T& value) : m_value(value) {}
    // The callback (when set) updates a copy, which is stored through Set_;
    // the pending flag is cleared.
    void Update(float time) override;
    // For a read-only value: the callback may look but not change. A
    // callback that changes its copy is a fatal error and the value stays
    // pending; the value itself is never changed here.
    void UpdateR(float time) override;
    virtual void Set_(const T& value);

    T m_value;
};

// ---------------------------------------------------------------------------

/// An empty ring: the head links to itself.
inline void CManagedLink::MakeHead() {
    m_prevLink = this;
    m_next = this;
}

/// Links this (unlinked first) just before `position` in its ring.
inline void CManagedLink::LinkBefore(CManagedLink* position) {
    Unlink();
    m_next = position;
    m_prevLink = position->m_prevLink;
    m_prevLink->m_next = this;
    position->m_prevLink = this;
}

/// Leaves the ring; does nothing when in none.
inline void CManagedLink::Unlink() {
    if (m_next == nullptr) {
        return;
    }
    m_prevLink->m_next = m_next;
    m_next->m_prevLink = m_prevLink;
    m_prevLink = nullptr;
    m_next = nullptr;
}

/// Stores a value that differs from the current one and marks it changed.
template <class T>
void TManaged<T>::Set_(const T& value) {
    if (value != m_value) {
        m_value = value;
        m_flags |= CHANGED;
    }
}

template <class T>
void TManaged<T>::Update(float time) {
    if (m_callback != nullptr) {
        T copy = m_value;
        m_callback(this, m_userData, &copy, time);
        Set_(copy);
    }
    m_flags &= ~PENDING;
}

template <class T>
void TManaged<T>::UpdateR(float time) {
    if (m_callback != nullptr) {
        T copy = m_value;
        m_callback(this, m_userData, &copy, time);
        if (copy != m_value) {
            QErrPrepareAppFatal("DataMgrInt", __LINE__);
            QErrDisplayAppFatal("%s", "data == saved");
            QErrSetLastError(87);
            return;
        }
    }
    m_flags &= ~PENDING;
}

}  // namespace NVeltrax

#endif
