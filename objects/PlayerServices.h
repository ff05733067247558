#ifndef OBJECTS_PLAYERSERVICES_H
#define OBJECTS_PLAYERSERVICES_H

// The active player's services over the world server: the player module's
// start and stop, its table of message handlers, and the state the vendor,
// loot, group, guild and petition answers keep for the interface to read.

#include <cstdint>

#include "net/NetClient.h"

class CGPlayer_C;

// One entry of a vendor's list (slot 0: an empty entry).
struct VendorItem {
    uint32_t    slot;
    uint32_t    itemId;
    uint32_t    displayId;
    int32_t     available;
    int32_t     price;
    int32_t     extra;
    int32_t     stack;
};

// One loot slot (all zero: empty).
struct LootSlot {
    uint32_t    itemId;
    uint32_t    displayId;
    uint32_t    quantity;
    int32_t     seed;
    uint32_t    randomPropertiesId;
};

// One charter offer of a guild registrar.
struct PetitionVendorItem {
    uint32_t    index;
    uint32_t    value1;
    uint32_t    value2;
    int32_t     cost;
    int32_t     flags;
};

constexpr uint32_t MAX_VENDOR_ITEMS   = 128;
constexpr uint32_t MAX_LOOT_ITEMS     = 16;
constexpr uint32_t MAX_PARTY_MEMBERS  = 5;
constexpr uint32_t MAX_PETITION_ITEMS = 10;
constexpr uint32_t MAX_PETITION_SIGNERS = 10;
constexpr uint32_t MAX_GUILD_RANKS    = 10;

// What the player's handlers call in the modules built beside them (taxis,
// the spirit healer, vocal macros, far sight, the loot rule); those modules
// fill the entries. A null entry does nothing.
struct PLAYERSERVICEHOOKS {
    void        (*showTaxiNodes)(CGPlayer_C* player, CDataStore* msg) = nullptr;
    void        (*taxiUpdateAll)() = nullptr;
    void        (*talkToSpiritHealer)(CGPlayer_C* player, uint64_t healer) = nullptr;
    void        (*playVocalMacro)(CGPlayer_C* player, uint16_t macro, uint16_t variant) = nullptr;
    void        (*toggleFarSight)(CGPlayer_C* player) = nullptr;
    bool        (*canLoot)(CGPlayer_C* player, uint64_t unit) = nullptr;  // null: every unit
};
void        PlayerServicesSetHooks(const PLAYERSERVICEHOOKS* hooks);  // null clears
const PLAYERSERVICEHOOKS& PlayerServicesHooks();

// Module start and stop (each game start and end).
void        PlayerClientInitialize();
void        PlayerClientShutdown();
void        PlayerInitializeSounds();
void        PlayerShutdownSounds();
void        PlayerInitializeMessageHandlers();
void        PlayerShutdownMessageHandlers();

// The module's message ids in registration order, with their handlers (null
// for a handler another module supplies).
struct PLAYERMESSAGEROW {
    uint32_t        id;
    MESSAGE_HANDLER handler;
};
const PLAYERMESSAGEROW* PlayerMessageTable(uint32_t* count);

// The handlers of the table.
int         OnPlayerEvent(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int         OnVendorEvent(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int         OnLootEvent(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
// combat mode: the server ends the active player's combat mode (332)
int         OnCancelCombat(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int         OnGroupInvite(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int         OnGroupCancel(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int         OnGroupDecline(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int         OnGroupUninvite(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int         OnGroupNewLeader(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int         OnGroupDestroy(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int         OnGroupList(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int         OnGroupCommandResult(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int         OnGuildInvite(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int         OnGuildDecline(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int         OnGuildInfo(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int         OnGuildEvent(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int         OnGuildCommandResult(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int         OnGuildEmblemError(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int         OnGuildEmblemActivate(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int         OnNpcPetitionEvent(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);

// The state the answers keep, read by the panels.
struct PLAYERBINDPOINT {
    float       x = 0.0f, y = 0.0f, z = 0.0f;
    uint32_t    extra = 0;
    uint32_t    areaId = 0;
    int32_t     valid = 0;
};
const VendorItem*  PlayerVendorItems();          // MAX_VENDOR_ITEMS entries
uint64_t           PlayerLastVendorListReceived();
const PetitionVendorItem* PlayerPetitionVendorItems(uint32_t* count);
const PLAYERBINDPOINT& PlayerBindPoint();
uint64_t           PlayerLastBinder();
int32_t            PlayerGetPendingCinematic();
void               PlayerClearPendingCinematic();
uint32_t           PlayerGetProficiency(uint32_t itemClass);  // 0 for a class above 15
// items: the mask the proficiency answer stores (a class above 15 is dropped)
void               PlayerSetProficiency(uint32_t itemClass, uint32_t subclassMask);
int32_t            PlayerGuildMemberNotify();
// The player module's part of CGPlayer_C::Initialize and Shutdown: the bind
// point's valid flag, the last binder, the vendor list owner, the gift wrap.
void               PlayerServicesReset();
int32_t            Player_C_SetPlayerRender(int32_t render);
int32_t            Player_C_TogglePlayerRender();
int32_t            Player_C_GetPlayerRender();
// The copper text of an amount: "1 Gold, 5 Copper" from the localised
// denominations, largest first, zero parts left out.
void               PlayerFormatMoney(uint32_t copper, char* out, uint32_t size);

#endif
