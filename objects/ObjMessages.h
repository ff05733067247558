#ifndef OBJECTS_OBJMESSAGES_H
#define OBJECTS_OBJMESSAGES_H

// The world messages an objects module takes: one {id, handler} table per
// module, put on the world connection when the module starts and taken off
// when it stops. A row without a handler is served by another module, which
// fills it when it is built beside this one; putting the table on skips it.

#include <cstddef>
#include <cstdint>

#include "net/CDataStore.h"
#include "net/ClientServices.h"

// The world-server messages the objects take by name, in id order.
enum OBJMESSAGE : uint32_t {
    SMSG_UPDATE_OBJECT = 169,
    SMSG_DESTROY_OBJECT = 170,
    SMSG_GAMEOBJECT_CUSTOM_ANIM = 179,
    MSG_ATTACKSTART = 321,
    MSG_ATTACKSTOP = 322,
    MSG_BADPOSITION = 323,
    MSG_BADFACING = 324,
    MSG_NOTSTANDING = 325,
    MSG_BADTARGET_DEAD = 326,
    MSG_BADTARGET = 327,
    MSG_ATTACKERSTATEUPDATE = 328,
    SMSG_PAGETEXT = 477,
    SMSG_ITEM_TIME_UPDATE = 488,
    SMSG_ITEM_ENCHANT_TIME_UPDATE = 489,
    SMSG_COMPRESSED_UPDATE_OBJECT = 500,
    MSG_ENVIRONMENTALDAMAGE = 506,
    SMSG_GAMEOBJECT_SPAWN_ANIM = 530,
    SMSG_GAMEOBJECT_DESPAWN_ANIM = 531,
};

struct OBJMESSAGEROW {
    uint32_t id;
    MESSAGE_HANDLER handler;
};

inline void ObjMessagesSet(const OBJMESSAGEROW* rows, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (rows[i].handler != nullptr) {
            ClientServices_SetMessageHandler(rows[i].id, rows[i].handler, nullptr);
        }
    }
}

inline void ObjMessagesClear(const OBJMESSAGEROW* rows, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        ClientServices_ClearMessageHandler(rows[i].id);
    }
}

// Reads values off a message in order; false when it was cut short (the
// values read so far are then not to be used).
template <typename... T>
bool ObjMessageRead(CDataStore* msg, T&... values) {
    msg->Get(values...);
    return !msg->IsOverrun();
}

template <size_t N>
void ObjMessagesSet(const OBJMESSAGEROW (&rows)[N]) {
    ObjMessagesSet(rows, N);
}

template <size_t N>
void ObjMessagesClear(const OBJMESSAGEROW (&rows)[N]) {
    ObjMessagesClear(rows, N);
}

#endif
