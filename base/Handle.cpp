#include "base/Handle.h"

#include <cstddef>

#include "base/Error.h"

/// A new object holds no reference until HandleCreate.
CHandleObject::CHandleObject() : m_refcount(0) {}

/// A copy is a new object: it holds no reference.
CHandleObject::CHandleObject(const CHandleObject&) : m_refcount(0) {}

/// A reference count is never copied; the target is left at 0.
CHandleObject& CHandleObject::operator=(const CHandleObject&) {
    m_refcount = 0;
    return *this;
}

CHandleObject::~CHandleObject() {}

/// A name for diagnostics; the base has none.
const char* CHandleObject::GetObjectName() { return nullptr; }

/// Start hook of the per-context base layer; nothing to do.
void HandleInitialize() {}

/// Stop hook of the per-context base layer; nothing to do.
void HandleDestroy() {}

/// Adds the creator's reference and returns the object as a handle. A null
/// object is a fatal argument check.
HOBJECT__* HandleCreate(CHandleObject* object, const char* /*name*/) {
    QARGCHECK(object != nullptr, "Handle", 270, "ptr", nullptr);
    ++object->m_refcount;
    return reinterpret_cast<HOBJECT__*>(object);
}

/// Adds a reference for another keeper; null stays null.
HOBJECT__* HandleDuplicate(HOBJECT__* handle) {
    if (handle != nullptr) {
        ++HandleObject(handle)->m_refcount;
    }
    return handle;
}

/// Drops a reference and deletes the object with its last one. Closing an
/// object without references is fatal; a null handle is ignored.
void HandleClose(HOBJECT__* handle) {
    if (handle == nullptr) {
        return;
    }
    CHandleObject* object = HandleObject(handle);
    if (object->m_refcount <= 0) {
        QErrDisplayError(QERR_ASSERTION, "Base", 118, "m_refcount > 0", false, 1);
        return;
    }
    if (--object->m_refcount == 0) {
        delete object;
    }
}

/// Orders handles by address: (a - b) / 4, negative, zero or positive.
int HandleObjectCompare(HOBJECT__* a, HOBJECT__* b) {
    ptrdiff_t d = (reinterpret_cast<intptr_t>(a) - reinterpret_cast<intptr_t>(b)) / 4;
    if (d > INT32_MAX) {
        return INT32_MAX;
    }
    if (d < INT32_MIN) {
        return INT32_MIN;
    }
    return static_cast<int>(d);
}
