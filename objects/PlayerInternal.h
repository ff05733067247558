#ifndef OBJECTS_PLAYERINTERNAL_H
#define OBJECTS_PLAYERINTERNAL_H

// Helpers of the player's message and request files; objects/ alone.

#include <cstdint>

#include "net/NetClient.h"
#include "objects/ObjMgr.h"
#include "objects/Player_C.h"

namespace playerinternal {

// The active player object, or null.
inline CGPlayer_C* ActivePlayer() {
    uint64_t guid = ClntObjMgrGetActivePlayer();
    CGObject_C* object = guid != 0 ? OBJECT_PTR(guid) : nullptr;
    return object != nullptr && object->IsA(TYPE_PLAYER) ? static_cast<CGPlayer_C*>(object) : nullptr;
}

// An object of a type, or null.
template <class T>
inline T* ObjectOf(uint64_t guid, uint32_t typeMask) {
    CGObject_C* object = guid != 0 ? OBJECT_PTR(guid) : nullptr;
    return object != nullptr && object->IsA(typeMask) ? static_cast<T*>(object) : nullptr;
}

// Finishes and sends a request; 1.
inline int Send(CDataStore& msg) {
    msg.Finalize();
    ClientServices_Send(&msg);
    return 1;
}

// Sends a request of an id and no body; 1.
inline int SendBare(uint32_t id) {
    CDataStore msg;
    msg.Put(id);
    return Send(msg);
}

// Reads a message to its end (a handler that drops what it cannot use).
inline void SkipRest(CDataStore* msg) {
    const void* rest = nullptr;
    if (msg->Remaining() > 0) {
        msg->GetDataInSitu(rest, msg->Remaining());
    }
}

// A container's slot count, bounded by the slots its block holds.
inline uint32_t ContainerSlotCount(const CGContainer_C* container) {
    uint32_t count = container->m_container[CONTAINER_FIELD_NUM_SLOTS];
    uint32_t room = (uint32_t(CONTAINER_BLOCK_WORDS) - uint32_t(CONTAINER_FIELD_SLOT_1)) / 2;
    return count < room ? count : room;
}

inline uint64_t ContainerSlotGUID(const CGContainer_C* container, uint32_t slot) {
    return FieldGUID(container->m_container, uint32_t(CONTAINER_FIELD_SLOT_1) + 2 * slot);
}

}  // namespace playerinternal

#endif
