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

// The world messages the objects take and the active mover sends, by name,
// in id order (0: no message).
enum OBJMESSAGE : uint32_t {
    MSG_NULL_ACTION = 0,
    SMSG_UPDATE_OBJECT = 169,
    SMSG_DESTROY_OBJECT = 170,
    SMSG_GAMEOBJECT_CUSTOM_ANIM = 179,
    MSG_MOVE_START_FORWARD = 181,
    MSG_MOVE_START_BACKWARD = 182,
    MSG_MOVE_STOP = 183,
    MSG_MOVE_START_STRAFE_LEFT = 184,
    MSG_MOVE_START_STRAFE_RIGHT = 185,
    MSG_MOVE_STOP_STRAFE = 186,
    MSG_MOVE_JUMP = 187,
    MSG_MOVE_START_TURN_LEFT = 188,
    MSG_MOVE_START_TURN_RIGHT = 189,
    MSG_MOVE_STOP_TURN = 190,
    MSG_MOVE_START_PITCH_UP = 191,
    MSG_MOVE_START_PITCH_DOWN = 192,
    MSG_MOVE_STOP_PITCH = 193,
    MSG_MOVE_SET_RUN_MODE = 194,
    MSG_MOVE_SET_WALK_MODE = 195,
    MSG_MOVE_TELEPORT = 197,
    MSG_MOVE_TELEPORT_ACK = 199,
    MSG_MOVE_FALL_LAND = 201,
    MSG_MOVE_START_SWIM = 202,
    MSG_MOVE_STOP_SWIM = 203,
    MSG_MOVE_SET_RUN_SPEED = 205,
    MSG_MOVE_SET_RUN_BACK_SPEED = 207,
    MSG_MOVE_SET_WALK_SPEED = 209,
    MSG_MOVE_SET_SWIM_SPEED = 211,
    MSG_MOVE_SET_SWIM_BACK_SPEED = 213,
    MSG_MOVE_ALL_SPEED_CHEAT = 214,
    MSG_MOVE_TURN_RATE_CHEAT = 215,
    MSG_MOVE_SET_TURN_RATE = 216,
    MSG_MOVE_TOGGLE_COLLISION = 217,
    MSG_MOVE_SET_FACING = 218,
    MSG_MOVE_SET_PITCH = 219,
    SMSG_MONSTER_MOVE = 221,
    SMSG_MOVE_WATER_WALK = 222,
    SMSG_MOVE_LAND_WALK = 223,
    MSG_MOVE_ACTIVE_STATUS = 224,
    SMSG_FORCE_RUN_SPEED_CHANGE = 226,
    MSG_FORCE_RUN_SPEED_ACK = 227,
    SMSG_FORCE_SWIM_SPEED_CHANGE = 228,
    MSG_FORCE_SWIM_SPEED_ACK = 229,
    SMSG_FORCE_MOVE_ROOT = 230,
    MSG_FORCE_MOVE_ROOT_ACK = 231,
    SMSG_FORCE_MOVE_UNROOT = 232,
    MSG_FORCE_MOVE_UNROOT_ACK = 233,
    SMSG_MOVE_ROOT = 234,
    SMSG_MOVE_UNROOT = 235,
    MSG_MOVE_HEARTBEAT = 236,
    SMSG_MOVE_KNOCK_BACK = 237,
    MSG_MOVE_KNOCK_BACK_ACK = 238,
    MSG_MOVE_KNOCK_BACK = 239,
    SMSG_MOVE_FEATHER_FALL = 240,
    SMSG_MOVE_NORMAL_FALL = 241,
    SMSG_MOVE_SET_HOVER = 242,
    SMSG_MOVE_UNSET_HOVER = 243,
    MSG_MOVE_HOVER_ACK = 244,
    MSG_MOVE_HOVER = 245,
    MSG_ATTACKSTART = 321,
    MSG_ATTACKSTOP = 322,
    MSG_BADPOSITION = 323,
    MSG_BADFACING = 324,
    MSG_NOTSTANDING = 325,
    MSG_BADTARGET_DEAD = 326,
    MSG_BADTARGET = 327,
    MSG_ATTACKERSTATEUPDATE = 328,
    MSG_MOUNT_SPECIAL_ANIM = 367,
    SMSG_LOG_XPGAIN = 462,
    SMSG_RESISTLOG = 468,
    SMSG_ENCHANTMENTLOG = 469,
    SMSG_PAGETEXT = 477,
    SMSG_ITEM_TIME_UPDATE = 488,
    SMSG_ITEM_ENCHANT_TIME_UPDATE = 489,
    SMSG_PARTYKILLLOG = 499,
    SMSG_COMPRESSED_UPDATE_OBJECT = 500,
    MSG_ENVIRONMENTALDAMAGE = 506,
    SMSG_GAMEOBJECT_SPAWN_ANIM = 530,
    SMSG_GAMEOBJECT_DESPAWN_ANIM = 531,
    SMSG_PERIODICAURALOG = 588,
    SMSG_PROCRESIST = 606,
    SMSG_DISPEL_FAILED = 608,
    MSG_SET_ACTIVE_MOVER = 616,
    MSG_MOVE_MAX_ID = 634,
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
