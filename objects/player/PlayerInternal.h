#ifndef OBJECTS_PLAYERINTERNAL_H
#define OBJECTS_PLAYERINTERNAL_H

// Helpers of the player's message and request files; objects/ alone.

#include <cstdint>

#include "db/ClientDB.h"
#include "db/DBSkill.h"
#include "net/NetClient.h"
#include "objects/items/Container_C.h"
#include "objects/items/Item_C.h"
#include "objects/ObjMgr.h"
#include "objects/player/Player_C.h"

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

// Sends a request of an id and a body of these values in order; 1.
template <typename... T>
int SendValues(uint32_t id, const T&... values) {
    CDataStore msg;
    msg.Put(id);
    (msg.Put(values), ...);
    return Send(msg);
}

// Reads a message to its end (a handler that drops what it cannot use).
inline void SkipRest(CDataStore* msg) {
    const void* rest = nullptr;
    if (msg->Remaining() > 0) {
        msg->GetDataInSitu(rest, msg->Remaining());
    }
}

// A container's slot count (bounded by its slot view) and the item in a slot.
inline uint32_t ContainerSlotCount(const CGContainer_C* container) { return container->NumSlots(); }

inline uint64_t ContainerSlotGUID(const CGContainer_C* container, uint32_t slot) {
    return container->m_bag.GetItemGUID(slot);
}

// The active player's look and sound as a ghost or alive, by its ghost
// flag: the player's set-up and its flags' change both apply it.
void PlayerGhostPresentation(const CGPlayer_C& player);

// The guild's name text, the tabard save button, the guild events and the
// worn tabard's design: a player's set-up and its guild handlers.
void GuildRefresh(CGPlayer_C* player);

// Asks every friendly flight master in sight for its node status (a new
// taxi path learned); nothing without an active player.
void TaxiUpdateAll();

}  // namespace playerinternal

#endif
