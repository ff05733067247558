#ifndef BASE_HANDLE_H
#define BASE_HANDLE_H

// Reference-counted objects handed out as opaque handles. A handle's value is
// the object's address seen through an opaque type (HOBJECT__ here, typed
// names such as HTEXTURE__ in the subsystems). A creating function constructs
// its object with count 0 and returns HandleCreate(object), so a new handle
// holds one reference; every keeper duplicates it and closes it when done,
// and the last close deletes the object through its virtual destructor.
//
// Counts are plain integers: handles are used on the main thread or under
// the owning subsystem's lock.

#include <cstdint>

struct HOBJECT__;

class CHandleObject {
public:
    CHandleObject();
    CHandleObject(const CHandleObject&);             // count 0: never copied
    CHandleObject& operator=(const CHandleObject&);  // target's count 0
    virtual ~CHandleObject();
    virtual const char* GetObjectName();  // null: no name

    int32_t m_refcount;  // open handles
};

//                      interface
void HandleInitialize();
void HandleDestroy();
HOBJECT__* HandleCreate(CHandleObject* object, const char* name);
HOBJECT__* HandleDuplicate(HOBJECT__* handle);
void HandleClose(HOBJECT__* handle);
int HandleObjectCompare(HOBJECT__* a, HOBJECT__* b);
// The object behind a handle (null for null).
inline CHandleObject* HandleObject(HOBJECT__* handle) { return reinterpret_cast<CHandleObject*>(handle); }

#endif
