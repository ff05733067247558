// The trade between two players: the protocol part (the requests sent, the
// server's trade status and window updates, the raw offers of both sides)
// and the panel the scripts read (the partner, the player's items by GUID,
// the partner's items by id, both money amounts, both proposed
// enchantments and both acceptances). For gameui/ alone.
#pragma once

#include <cstdint>

#include "gameui/panels/commerce/CommerceSeam.h"

class CDataStore;
struct lua_State;

//                      interface: the protocol
// TRADE_SLOTS: the seam's.

struct TradeItemData {
    uint32_t itemId;
    uint32_t displayId;
    uint32_t stackCount;
    uint32_t enchantment;
    uint64_t creator;
    int32_t wrapped;
    uint64_t giftCreator;
    int32_t charges;
    int32_t seed;
    uint32_t randomPropertiesId;
};

void Trade_C_Initialize();
void Trade_C_Destroy();
void Trade_C_InitiateTrade(uint64_t target, int useCursorItem);
void Trade_C_BeginTrade();
void Trade_C_PlayerBusy();
void Trade_C_PlayerIgnored();
void Trade_C_AcceptTrade();
void Trade_C_UnacceptTrade();
void Trade_C_CancelTrade();
// Sends the offer of an item the player carries; false when the player or
// the item does not exist.
bool Trade_C_AddItem(uint32_t tradeSlot, uint64_t item, uint64_t container, int32_t slot);
void Trade_C_RemoveItem(uint32_t tradeSlot);
int Trade_C_AddMoney(uint32_t copper);
void Trade_C_RemoveMoney(uint32_t copper);
int Trade_C_SetMoney(uint32_t copper);
int Trade_C_IsInitiator();
uint64_t Trade_C_GetTradeTarget();
int Trade_C_UseCursorItem();
uint32_t Trade_C_GetPlayerTradeGold();
uint32_t Trade_C_GetTargetTradeGold();
int32_t Trade_C_GetProposedEnchantment(uint32_t side);
// The raw offer of a side (0 the player's, 1 the partner's) in a slot 0 to 6.
const TradeItemData* Trade_C_GetItem(uint32_t side, uint32_t slot);
// The two handlers (messages 286 and 287).
int TradeStatusHandler(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
int TradeExtendedStatusHandler(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);

// The objects' calls the trade answers (money offered, item changes),
// chained before the entries already in the table.
struct GAMEUIIMPORTS;
void PanelsChainTrade(GAMEUIIMPORTS& imports);
// The spells' question: an item in the partner's 7th slot.
bool TradeTargetItem();

//                      interface: the panel
class CGTradeInfo {
public:
    static void EnterWorld();
    static void LeaveWorld();
    static void SetTradePartner(uint64_t guid);
    static void HandleTradeMessage(uint32_t status, int32_t result, uint8_t flag, int32_t value);
    static void Update(const TradeItemData* items);
    static void AddCursorItem();
    static void RemovePlayerItem(uint64_t item);
    static void UpdatePlayerItem(uint64_t item);
    static uint64_t TradingPlayer() { return m_tradingPlayer; }
    static uint64_t PlayerItem(uint32_t slot) { return slot < TRADE_SLOTS ? m_playerItems[slot] : 0; }
    static void RegisterScriptFunctions();
    static void UnregisterScriptFunctions();

    // The partner's items by slot 0 to 6 as the panel shows them (id 0:
    // empty), with what makes each one that item; the tooltip reads them.
    static uint32_t m_targetItems[TRADE_SLOTS];
    static uint32_t m_targetItemStackCount[TRADE_SLOTS];
    static uint32_t m_targetItemEnchantment[TRADE_SLOTS];
    static uint64_t m_targetItemCreator[TRADE_SLOTS];
    static int32_t m_targetItemWrapped[TRADE_SLOTS];
    static uint64_t m_targetItemGiftCreator[TRADE_SLOTS];
    static uint32_t m_targetItemRandomPropertiesID[TRADE_SLOTS];
    static int32_t m_targetItemCharges[TRADE_SLOTS];
    static int32_t m_targetItemSeed[TRADE_SLOTS];

private:
    static TradeItemData TargetItemData(uint32_t slot);
    static void SetTargetItem(uint32_t slot, const TradeItemData& item);
    static void SetPlayerAccepted(int32_t accepted);
    static void SetTargetAccepted(int32_t accepted);
    static void ForEachScriptFunction(void (*visit)(const char* name, int (*function)(lua_State*)));
    static void ClearState();
    static void UnlockPlayerItems();
    static void FillSlot(uint32_t slot, uint64_t item, uint64_t container, int32_t containerSlot);
    static void ItemStatsCallback(int32_t id, const uint64_t& guid, void* param, bool found);
    static int Script_CloseTrade(lua_State* L);
    static int Script_ClickTradeButton(lua_State* L);
    static int Script_ClickTargetTradeButton(lua_State* L);
    static int Script_GetTradeTargetItemInfo(lua_State* L);
    static int Script_GetTradeTargetItemLink(lua_State* L);
    static int Script_GetTradePlayerItemInfo(lua_State* L);
    static int Script_GetTradePlayerItemLink(lua_State* L);
    static int Script_AcceptTrade(lua_State* L);
    static int Script_CancelTradeAccept(lua_State* L);
    static int Script_GetPlayerTradeMoney(lua_State* L);
    static int Script_GetTargetTradeMoney(lua_State* L);
    static int Script_PickupTradeMoney(lua_State* L);
    static int Script_AddTradeMoney(lua_State* L);
    static int Script_SetTradeMoney(lua_State* L);

    static uint64_t m_tradingPlayer;
    static int32_t m_playerAccepted;
    static int32_t m_targetAccepted;
    static uint64_t m_playerItems[TRADE_SLOTS];
    static uint64_t m_playerItemBag[TRADE_SLOTS];
    static uint8_t m_playerItemSlot[TRADE_SLOTS];
    static uint32_t m_playerMoney;
    static uint32_t m_targetMoney;
    static int32_t m_playerEnchant;
    static int32_t m_targetEnchant;
};
