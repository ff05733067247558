// The trade between two players. The protocol part sends the player's
// requests and keeps the raw offers the server numbers; the panel keeps
// what the scripts were shown, fires the window's events when either offer
// changes and follows the accept rules: any change of either offer takes
// both acceptances back.

#include "gameui/panels/commerce/PanelTrade.h"

#include <cstring>

#include "dbcache/DBCache.h"
#include "gameui/GameUI.h"
#include "gameui/GameUIInternal.h"
#include "gameui/cursor/Cursor.h"
#include "gameui/feedback/Feedback.h"
#include "gameui/panels/framework/PanelInternal.h"
#include "gameui/panels/framework/Framework.h"
#include "net/ClientServices.h"
#include "objects/Objects.h"
#include "spells/Spells.h"
#include "ui/FrameScript.h"

using namespace panelinternal;

namespace {

// Runs a trade in two layers: free functions send requests and store each side's offer as the
// server reports it, and CGTradeInfo holds what the scripts were last shown. A status message
// updates the protocol state, then goes to HandleTradeMessage, which opens or closes the window
// through SetTradePartner. An extended status replaces one side's offer whole, and Update compares
// the result with the panel's copy and raises events for the differences. The player's own items
// take another path: the panel records them when it sends them, not when the server answers. Money
// appears in the offer only once the server has reported it.
enum : uint32_t {
    CMSG_INITIATE_TRADE = 276,
    CMSG_BEGIN_TRADE = 277,
    CMSG_BUSY_TRADE = 278,
    CMSG_IGNORE_TRADE = 279,
    CMSG_ACCEPT_TRADE = 280,
    CMSG_UNACCEPT_TRADE = 281,
    CMSG_CANCEL_TRADE = 282,
    CMSG_SET_TRADE_ITEM = 283,
    CMSG_CLEAR_TRADE_ITEM = 284,
    CMSG_SET_TRADE_GOLD = 285,
    SMSG_TRADE_STATUS = 286,
    SMSG_TRADE_STATUS_EXTENDED = 287,
};
// The two item events carry a slot number counted from one, and the accept event carries both
// flags, the player's first.
enum : uint32_t {
    EVENT_TRADE_REQUEST_CANCEL = 257,
    EVENT_TRADE_SHOW = 289,
    EVENT_TRADE_CLOSED = 290,
    EVENT_TRADE_UPDATE = 291,
    EVENT_TRADE_ACCEPT_UPDATE = 292,
    EVENT_TRADE_TARGET_ITEM_CHANGED = 293,
    EVENT_TRADE_PLAYER_ITEM_CHANGED = 294,
    EVENT_TRADE_MONEY_CHANGED = 295,
    EVENT_PLAYER_TRADE_MONEY = 296,
    EVENT_PLAYER_MONEY = 177,
};
constexpr uint32_t kChatSystem = 9;

// In these two-element arrays index 0 is the player's side and index 1 the partner's. The state
// index numbers the offer last received for that side; both start at 1 when a trade opens.
uint32_t s_tradeStateIndex[2] = {};
uint32_t s_tradeGold[2] = {};
// The offers as the server last reported them. Scripts read the partner's items from CGTradeInfo's
// copies, which Update brings into line with these.
TradeItemData s_tradeItems[2][TRADE_SLOTS] = {};
int32_t s_proposedEnchantment[2] = {};
// Set by the player's request or by the partner's, before any window exists.
// CGTradeInfo::m_tradingPlayer is nonzero only while the window is open.
uint64_t s_tradeTarget = 0;
// Stays 1 from the player's own request through the whole trade, until a status marked in kForget
// ends it.
int32_t s_initiator = 0;
// Counts only together with s_initiator, which is why it need not be cleared when a trade ends.
int32_t s_useCursorItem = 0;

CGPlayer_C* ActivePlayer() { return static_cast<CGPlayer_C*>(OBJECT_PTR(ClntObjMgrGetActivePlayer())); }

void SendEmpty(uint32_t id) {
    CDataStore msg;
    msg.Put(id);
    msg.Finalize();
    ClientServices_Send(&msg);
}

// The amount is the new total of the offer, not a difference. s_tradeGold[0] is left alone here
// and follows when the server reports the offer.
void SendGold(uint32_t copper) {
    CDataStore msg;
    msg.Put(uint32_t(CMSG_SET_TRADE_GOLD)).Put(copper);
    msg.Finalize();
    ClientServices_Send(&msg);
}

// Clears items and gold of both sides. State indexes and proposed enchantments are not touched;
// status 2 resets those itself.
void ClearOffers() {
    std::memset(s_tradeItems, 0, sizeof s_tradeItems);
    s_tradeGold[0] = s_tradeGold[1] = 0;
}

/// The cached name of a player, or null.
const char* CachedName(uint64_t guid) {
    const NameCache* name = g_nameDBCache.GetRecord(guid);
    return name != nullptr ? name->m_name : nullptr;
}

void ShowInitiated(const char* name) {
    char text[512];
    QStrFormatText(text, sizeof text, Text("ERR_INITIATE_TRADE_S"), name);
    GameUIAddChatMessage(text, kChatSystem);
}

void TradeNameCallback(int32_t, const uint64_t& guid, void*, bool found) {
    // The name can arrive late, so it is announced only if that player is still the trade target.
    if (found && guid == s_tradeTarget) {
        if (const char* name = CachedName(guid)) {
            ShowInitiated(name);
        }
    }
}

/// The error with the partner's name, when this player asked and the
/// partner is known here.
void ErrorWithPartnerName(uint32_t error) {
    if (s_initiator == 0 || OBJECT_PTR(s_tradeTarget) == nullptr) {
        return;
    }
    // An uncached name gives an empty string, so the error still appears, but without the name.
    const char* name = CachedName(s_tradeTarget);
    GameUIDisplayError(error, "%s", name != nullptr ? name : "");
}

// The display id is left out on purpose of the comparison's other side: CGTradeInfo does not store
// it, so TargetItemData gives 0 there, and comparing it would report a change for filled slots at
// every update.
bool SameItem(const TradeItemData& a, const TradeItemData& b) {
    return a.itemId == b.itemId && a.stackCount == b.stackCount && a.enchantment == b.enchantment &&
           a.creator == b.creator && a.wrapped == b.wrapped && a.giftCreator == b.giftCreator &&
           a.charges == b.charges && a.seed == b.seed && a.randomPropertiesId == b.randomPropertiesId;
}

CGItem_C* ItemOf(uint64_t guid) {
    // The type is tested before the cast, so a guid that belongs to something other than an item
    // gives null.
    CGObject_C* object = OBJECT_PTR(guid);
    return object != nullptr && object->IsA(TYPE_ITEM) ? static_cast<CGItem_C*>(object) : nullptr;
}

/// The slot index 1 to 7 of a script argument, or -1 outside it.
int32_t TradeIndex(lua_State* L, const char* usage) {
    // Scripts count from one: 7 becomes 6, the last slot, while 0 and 8 both become -1. Callers
    // must test for -1 before indexing an array.
    const uint32_t index = CheckIndex(L, 1, usage);
    return index >= 1 && index <= TRADE_SLOTS ? int32_t(index - 1) : -1;
}

/// The localised name of a spell, or null.
const char* SpellName(int32_t spell) {
    const SpellRec* rec = spell != 0 ? g_spellDB.GetRecord(spell) : nullptr;
    return rec != nullptr ? rec->m_Name.Get() : nullptr;
}

/// Money on the cursor goes into the player's offer (the cursor empties
/// when the offer takes it); false when the cursor holds no money.
bool OfferCursorMoney(int unlock) {
    const CURSORCONTENTS& cursor = CursorContents();
    if (cursor.type != UICURSOR_MONEY) {
        return false;
    }
    // A refused amount stays on the cursor, yet the result is still true. Callers thus end the
    // click there and do not go on to treat the money as an item.
    if (Trade_C_AddMoney(cursor.money) != 0) {
        CursorClear(unlock);
    }
    return true;
}

/// The results of an empty trade slot: no name or icon, counts of 0, then
/// nils up to `results`.
int PushNoItem(lua_State* L, int results) {
    lua_pushnil(L);
    lua_pushnil(L);
    lua_pushnumber(L, 0);
    lua_pushnumber(L, 0);
    // Four results are already pushed, so 5 results add one nil and 6 add two. The caller returns
    // this count to Lua, so it must match that of its filled slot.
    for (int i = 4; i < results; ++i) {
        lua_pushnil(L);
    }
    return results;
}

void PushStringOrNil(lua_State* L, const char* text) {
    if (text != nullptr && text[0] != '\0') {
        lua_pushstring(L, text);
    } else {
        lua_pushnil(L);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// The protocol

void Trade_C_Initialize() {
    s_tradeTarget = 0;
    s_useCursorItem = 0;
    s_initiator = 0;
    // The handlers are set after the state is reset, so the first message starts from a clean
    // target. Offers are not cleared here but when status 2 opens a trade.
    ClientServices_SetMessageHandler(SMSG_TRADE_STATUS, TradeStatusHandler, nullptr);
    ClientServices_SetMessageHandler(SMSG_TRADE_STATUS_EXTENDED, TradeExtendedStatusHandler, nullptr);
}

void Trade_C_Destroy() {
    ClientServices_ClearMessageHandler(SMSG_TRADE_STATUS);
    ClientServices_ClearMessageHandler(SMSG_TRADE_STATUS_EXTENDED);
}

void Trade_C_InitiateTrade(uint64_t target, int useCursorItem) {
    CDataStore msg;
    msg.Put(uint32_t(CMSG_INITIATE_TRADE)).Put(target);
    msg.Finalize();
    ClientServices_Send(&msg);
    // The target must be stored before the name lookup, because TradeNameCallback compares the
    // answer with s_tradeTarget. A cached name is announced at once, any other when it arrives.
    s_tradeTarget = target;
    s_initiator = 1;
    s_useCursorItem = useCursorItem != 0 ? 1 : 0;
    const NameCache* name = g_nameDBCache.GetRecord(target, target, TradeNameCallback);
    if (name != nullptr) {
        ShowInitiated(name->m_name);
    }
}

void Trade_C_BeginTrade() { SendEmpty(CMSG_BEGIN_TRADE); }
void Trade_C_PlayerBusy() { SendEmpty(CMSG_BUSY_TRADE); }
void Trade_C_PlayerIgnored() { SendEmpty(CMSG_IGNORE_TRADE); }
void Trade_C_UnacceptTrade() { SendEmpty(CMSG_UNACCEPT_TRADE); }
// Only sends the message. The window is closed by SetTradePartner(0), and the target is forgotten
// when a matching status comes in.
void Trade_C_CancelTrade() { SendEmpty(CMSG_CANCEL_TRADE); }

/// The accept names the partner's offer the player saw.
void Trade_C_AcceptTrade() {
    CDataStore msg;
    // The number comes from the last extended status for side 1, or is the 1 set when the trade
    // opened.
    msg.Put(uint32_t(CMSG_ACCEPT_TRADE)).Put(s_tradeStateIndex[1]);
    msg.Finalize();
    ClientServices_Send(&msg);
}

// True means the request was sent, not that the server agreed. The server is told the bag index
// and the slot within it, while the guid serves only to check here that the item exists.
bool Trade_C_AddItem(uint32_t tradeSlot, uint64_t item, uint64_t container, int32_t slot) {
    CGPlayer_C* player = ActivePlayer();
    if (player == nullptr || tradeSlot >= TRADE_SLOTS || ItemOf(item) == nullptr) {
        return false;
    }
    CDataStore msg;
    msg.Put(uint32_t(CMSG_SET_TRADE_ITEM))
        .Put(uint8_t(tradeSlot))
        .Put(player->GetBagIndex(container))
        .Put(uint8_t(slot));
    msg.Finalize();
    ClientServices_Send(&msg);
    return true;
}

void Trade_C_RemoveItem(uint32_t tradeSlot) {
    CDataStore msg;
    msg.Put(uint32_t(CMSG_CLEAR_TRADE_ITEM)).Put(uint8_t(tradeSlot));
    msg.Finalize();
    ClientServices_Send(&msg);
}

/// The sum is checked against the player's money in 64 bits, so a large
/// amount cannot wrap below it.
int Trade_C_AddMoney(uint32_t copper) {
    // Nothing to add counts as taken, so the caller clears the cursor and no message is sent.
    if (copper == 0) {
        return 1;
    }
    CGPlayer_C* player = ActivePlayer();
    const uint64_t total = uint64_t(s_tradeGold[0]) + copper;
    // The whole new total is compared with the player's money, since that still includes what is
    // already offered. With 300 offered and 450 owned, adding 200 makes 500 and is refused.
    if (player == nullptr || uint64_t(player->GetPlayerField(PLAYER_FIELD_COINAGE)) < total) {
        return 0;
    }
    SendGold(uint32_t(total));
    return 1;
}

void Trade_C_RemoveMoney(uint32_t copper) {
    // A sum larger than the offer is ignored, because the unsigned subtraction would wrap to a
    // huge offer.
    if (copper > 0 && copper <= s_tradeGold[0]) {
        SendGold(s_tradeGold[0] - copper);
    }
}

// Replaces the offer where Trade_C_AddMoney adds to it; 0 is allowed and takes all the money back.
int Trade_C_SetMoney(uint32_t copper) {
    CGPlayer_C* player = ActivePlayer();
    if (player == nullptr || player->GetPlayerField(PLAYER_FIELD_COINAGE) < copper) {
        return 0;
    }
    SendGold(copper);
    return 1;
}

int Trade_C_IsInitiator() { return s_initiator; }
uint64_t Trade_C_GetTradeTarget() { return s_tradeTarget; }
int Trade_C_UseCursorItem() { return s_initiator != 0 && s_useCursorItem != 0 ? 1 : 0; }
uint32_t Trade_C_GetPlayerTradeGold() { return s_tradeGold[0]; }
uint32_t Trade_C_GetTargetTradeGold() { return s_tradeGold[1]; }
int32_t Trade_C_GetProposedEnchantment(uint32_t side) { return side < 2 ? s_proposedEnchantment[side] : 0; }

// Null means a side or slot out of range. An empty slot still gives a pointer, to an entry with
// item id 0.
const TradeItemData* Trade_C_GetItem(uint32_t side, uint32_t slot) {
    return side < 2 && slot < TRADE_SLOTS ? &s_tradeItems[side][slot] : nullptr;
}

int TradeStatusHandler(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint32_t status = 0;
    msg->Get(status);
    uint64_t requester = 0;
    int32_t result = 0, value = 0;
    uint8_t flag = 0;
    // Only statuses 1 and 12 carry more fields. Everything is read before any state changes, so a
    // message that is too short has no effect.
    if (status == 1) {
        msg->Get(requester);
    } else if (status == 12) {
        msg->Get(result).Get(flag).Get(value);
    }
    if (msg->IsOverrun()) {
        return 1;
    }
    switch (status) {
        case 1:
            s_tradeTarget = requester;
            break;
        case 2:
            // This must happen before the panel sees status 2: opening the window may add money
            // from the cursor, and gold left from an earlier trade would be counted into the sum.
            s_tradeStateIndex[0] = s_tradeStateIndex[1] = 1;
            ClearOffers();
            s_proposedEnchantment[0] = s_proposedEnchantment[1] = 0;
            break;
        case 3:
        case 8:
        case 12:
        case 14:
            ClearOffers();
            break;
        default:
            break;
    }
    // The panel comes before the forgetting below, because it still needs s_tradeTarget and
    // s_initiator to open the window and to name the partner in errors.
    CGTradeInfo::HandleTradeMessage(status, result, flag, value);
    // Statuses 1, 2, 4, 7 and 9 belong to a trade that goes on and keep the target; the other
    // eleven end it. The range test must stay ahead of the lookup, as the status comes straight
    // from the message.
    static const bool kForget[16] = {true,  false, false, true,  false, true, true, false,
                                     true,  false, true,  true,  true,  true, true, true};
    if (status < 16 && kForget[status]) {
        s_tradeTarget = 0;
        s_initiator = 0;
    }
    return 1;
}

/// One side's whole offer; a side other than 0 or 1, or an item slot
/// above 6, is ignored, and the item list ends with the message.
int TradeExtendedStatusHandler(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint8_t side = 0;
    uint32_t stateIndex = 0, copper = 0;
    int32_t enchant = 0;
    msg->Get(side).Get(stateIndex).Get(copper).Get(enchant);
    if (msg->IsOverrun() || side > 1) {
        return 1;
    }
    // Starts empty, so a slot the message does not list is cleared when the copy replaces the
    // stored offer.
    TradeItemData items[TRADE_SLOTS] = {};
    // Each entry is 57 bytes, so the message length bounds the loop.
    while (!msg->IsRead()) {
        uint8_t slot = 0;
        TradeItemData d{};
        msg->Get(slot).Get(d.itemId).Get(d.displayId).Get(d.stackCount).Get(d.wrapped).Get(d.giftCreator);
        msg->Get(d.enchantment).Get(d.creator).Get(d.charges).Get(d.seed).Get(d.randomPropertiesId);
        // An entry cut short is dropped, but the complete ones before it are kept and stored.
        if (msg->IsOverrun()) {
            break;
        }
        if (slot < TRADE_SLOTS) {
            items[slot] = d;
        }
    }
    s_tradeStateIndex[side] = stateIndex;
    s_tradeGold[side] = copper;
    s_proposedEnchantment[side] = enchant;
    std::memcpy(s_tradeItems[side], items, sizeof items);
    // The partner's items are passed whichever side the message was about. For side 0 the item
    // comparison finds nothing new, and Update picks up gold and enchantment from the statics.
    CGTradeInfo::Update(s_tradeItems[1]);
    return 1;
}

// ---------------------------------------------------------------------------
// The panel

uint64_t CGTradeInfo::m_tradingPlayer = 0;
// Change these through SetPlayerAccepted and SetTargetAccepted, which raise the event; only
// ClearState writes them silently.
int32_t CGTradeInfo::m_playerAccepted = 0;
int32_t CGTradeInfo::m_targetAccepted = 0;
// The player's offered items by guid, with the bag and slot each came from, so that an item can be
// sent again or put back on the cursor. An entry of 0 is an empty slot.
uint64_t CGTradeInfo::m_playerItems[TRADE_SLOTS] = {};
uint64_t CGTradeInfo::m_playerItemBag[TRADE_SLOTS] = {};
uint8_t CGTradeInfo::m_playerItemSlot[TRADE_SLOTS] = {};
// The partner's offer, spread over one array for each field with the same slot index. Items are
// known by id only, so names and icons need the item cache.
uint32_t CGTradeInfo::m_targetItems[TRADE_SLOTS] = {};
uint32_t CGTradeInfo::m_targetItemStackCount[TRADE_SLOTS] = {};
uint32_t CGTradeInfo::m_targetItemEnchantment[TRADE_SLOTS] = {};
uint64_t CGTradeInfo::m_targetItemCreator[TRADE_SLOTS] = {};
int32_t CGTradeInfo::m_targetItemWrapped[TRADE_SLOTS] = {};
uint64_t CGTradeInfo::m_targetItemGiftCreator[TRADE_SLOTS] = {};
uint32_t CGTradeInfo::m_targetItemRandomPropertiesID[TRADE_SLOTS] = {};
int32_t CGTradeInfo::m_targetItemCharges[TRADE_SLOTS] = {};
int32_t CGTradeInfo::m_targetItemSeed[TRADE_SLOTS] = {};
// The amounts last shown to the scripts. They differ from s_tradeGold only until Update has run or
// while ClearOffers has emptied the protocol's side.
uint32_t CGTradeInfo::m_playerMoney = 0;
uint32_t CGTradeInfo::m_targetMoney = 0;
// The spell the player proposes for the partner's last slot; m_targetEnchant is the partner's
// spell for the player's.
int32_t CGTradeInfo::m_playerEnchant = 0;
int32_t CGTradeInfo::m_targetEnchant = 0;

// Writes the fields directly, with no events and no messages, so a new trade does not send a
// withdrawal for an acceptance left from the last one.
void CGTradeInfo::ClearState() {
    m_playerAccepted = m_targetAccepted = 0;
    m_playerMoney = m_targetMoney = 0;
    m_playerEnchant = m_targetEnchant = 0;
    std::memset(m_playerItems, 0, sizeof m_playerItems);
    std::memset(m_playerItemBag, 0, sizeof m_playerItemBag);
    std::memset(m_playerItemSlot, 0, sizeof m_playerItemSlot);
    for (uint32_t i = 0; i < TRADE_SLOTS; ++i) {
        SetTargetItem(i, TradeItemData{});
    }
}

void CGTradeInfo::EnterWorld() {
    m_tradingPlayer = 0;
    ClearState();
}

// Only tells the server; the panel's own fields are reset by the next EnterWorld.
void CGTradeInfo::LeaveWorld() { Trade_C_CancelTrade(); }

// Gathers the arrays back into one record for SameItem. The slot is not checked here, so callers
// must keep it below TRADE_SLOTS.
TradeItemData CGTradeInfo::TargetItemData(uint32_t slot) {
    TradeItemData item{};
    item.itemId = m_targetItems[slot];
    item.stackCount = m_targetItemStackCount[slot];
    item.enchantment = m_targetItemEnchantment[slot];
    item.creator = m_targetItemCreator[slot];
    item.wrapped = m_targetItemWrapped[slot];
    item.giftCreator = m_targetItemGiftCreator[slot];
    item.charges = m_targetItemCharges[slot];
    item.seed = m_targetItemSeed[slot];
    item.randomPropertiesId = m_targetItemRandomPropertiesID[slot];
    return item;
}

// Must store each field that SameItem compares and TargetItemData reads back. One left out would
// look changed at every update and raise the event again and again.
void CGTradeInfo::SetTargetItem(uint32_t slot, const TradeItemData& item) {
    m_targetItems[slot] = item.itemId;
    m_targetItemStackCount[slot] = item.stackCount;
    m_targetItemEnchantment[slot] = item.enchantment;
    m_targetItemCreator[slot] = item.creator;
    m_targetItemWrapped[slot] = item.wrapped;
    m_targetItemGiftCreator[slot] = item.giftCreator;
    m_targetItemCharges[slot] = item.charges;
    m_targetItemSeed[slot] = item.seed;
    m_targetItemRandomPropertiesID[slot] = item.randomPropertiesId;
}

void CGTradeInfo::FillSlot(uint32_t slot, uint64_t item, uint64_t container, int32_t containerSlot) {
    m_playerItems[slot] = item;
    m_playerItemBag[slot] = container;
    m_playerItemSlot[slot] = uint8_t(containerSlot);
}

void CGTradeInfo::UnlockPlayerItems() {
    // The entries stay in place after unlocking. Closing the window keeps them too, so a cancel
    // status that arrives after CloseTrade still finds the items to unlock.
    for (uint64_t item : m_playerItems) {
        if (item != 0) {
            CGGameUI::UnlockItem(item);
        }
    }
}

// A nonzero guid opens the window and zero closes it.
void CGTradeInfo::SetTradePartner(uint64_t guid) {
    if (guid != 0) {
        PanelsSetInteractTarget(guid, PANEL_TRADE_DIST_SQ);
        m_tradingPlayer = guid;
        ClearState();
        // Applies only when the player's own request asked for it. Money is tried first; if the
        // cursor holds money, even a refused amount, the item branch is skipped.
        if (Trade_C_UseCursorItem() != 0 && !OfferCursorMoney(1)) {
            const CURSORCONTENTS& cursor = CursorContents();
            if (cursor.type == UICURSOR_ITEM && cursor.itemContainer != 0) {
                // Copied before CursorClear, so that FillSlot does not depend on what the cursor
                // holds afterwards.
                const uint64_t item = cursor.item, container = cursor.itemContainer;
                const int32_t slot = cursor.itemSlot;
                if (Trade_C_AddItem(0, item, container, slot)) {
                    CursorClear(0);
                    FillSlot(0, item, container, slot);
                }
            }
        }
        // Raised after the first slot is filled, so scripts that read the offer from this event
        // already find the item.
        Signal(EVENT_TRADE_SHOW);
        return;
    }
    if (m_tradingPlayer != 0) {
        const uint64_t old = m_tradingPlayer;
        // Cleared before the event, so during it the money functions give 0, and a CloseTrade call
        // from a handler does not raise the event a second time.
        m_tradingPlayer = 0;
        Signal(EVENT_TRADE_CLOSED);
        PanelsClearInteractTarget(old);
    }
    // Reached with or without an open window, so closing also calls off a request that has not led
    // to a trade yet.
    Trade_C_CancelTrade();
}

/// The player's acceptance: a change is told to the scripts and to the server.
void CGTradeInfo::SetPlayerAccepted(int32_t accepted) {
    // Without this test each offer update would send a withdrawal, since Update calls this with 0
    // every time.
    if (m_playerAccepted == accepted) {
        return;
    }
    m_playerAccepted = accepted;
    GameUISignalEvent(EVENT_TRADE_ACCEPT_UPDATE, "%d%d", int(m_playerAccepted), int(m_targetAccepted));
    if (accepted != 0) {
        Trade_C_AcceptTrade();
    } else {
        Trade_C_UnacceptTrade();
    }
}

// The partner's flag comes from the server, so a change goes to the scripts but no message is sent
// back.
void CGTradeInfo::SetTargetAccepted(int32_t accepted) {
    if (m_targetAccepted != accepted) {
        m_targetAccepted = accepted;
        GameUISignalEvent(EVENT_TRADE_ACCEPT_UPDATE, "%d%d", int(m_playerAccepted), int(m_targetAccepted));
    }
}

void CGTradeInfo::HandleTradeMessage(uint32_t status, int32_t result, uint8_t flag, int32_t) {
    switch (status) {
        case 0:
        case 5:
            ErrorWithPartnerName(gameerror::ERR_PLAYER_BUSY_S);
            break;
        case 1: {
            // The player is the one who asked, so there is no request to answer.
            if (s_initiator != 0) {
                break;
            }
            if (GameUIIsIgnored(s_tradeTarget)) {
                Trade_C_PlayerIgnored();
                break;
            }
            CGObject_C* requester = OBJECT_PTR(s_tradeTarget);
            // A requester with no object here gets no answer at all.
            if (requester == nullptr) {
                break;
            }
            const bool dead = requester->IsA(TYPE_UNIT) && static_cast<CGUnit_C*>(requester)->IsDeadOrGhost();
            // A dead requester or a running cinematic is answered with busy; otherwise the trade
            // begins.
            if (dead || CinematicPlaying()) {
                Trade_C_PlayerBusy();
            } else {
                Trade_C_BeginTrade();
            }
            break;
        }
        case 2:
            SetTradePartner(s_tradeTarget);
            break;
        case 3:
            Signal(EVENT_TRADE_REQUEST_CANCEL);
            UnlockPlayerItems();
            SetTradePartner(0);
            GameUIDisplayError(gameerror::ERR_TRADE_CANCELLED);
            break;
        case 4:
            SetTargetAccepted(1);
            break;
        case 6:
            GameUIDisplayError(gameerror::ERR_GENERIC_NO_TARGET);
            break;
        case 7:
            // Goes through the setter, so if the player had accepted, the withdrawal is also sent
            // to the server.
            SetPlayerAccepted(0);
            SetTargetAccepted(0);
            break;
        case 8:
            UnlockPlayerItems();
            SetTradePartner(0);
            GameUIDisplayError(gameerror::ERR_TRADE_COMPLETE);
            break;
        case 9:
            SetTargetAccepted(0);
            break;
        case 10:
            GameUIDisplayError(gameerror::ERR_TRADE_TOO_FAR);
            break;
        case 11:
            GameUIDisplayError(gameerror::ERR_PLAYER_WRONG_FACTION);
            break;
        case 12: {
            UnlockPlayerItems();
            uint32_t error = CGBag_C::GetGameError(uint32_t(result));
            if (result == 4) {
                error = flag != 0 ? gameerror::ERR_TRADE_BAG_FULL : gameerror::ERR_TRADE_TARGET_BAG_FULL;
            } else if (result == 16) {
                error = flag != 0 ? gameerror::ERR_TRADE_TARGET_MAX_COUNT_EXCEEDED
                                  : gameerror::ERR_TRADE_MAX_COUNT_EXCEEDED;
            }
            // A code outside the table shows no message, but the window is closed all the same.
            if (error < gameerror::GERR_NUM_TYPES) {
                GameUIDisplayError(error);
            }
            SetTradePartner(0);
            break;
        }
        case 13:
            GameUIDisplayError(gameerror::ERR_TRADE_TARGET_DEAD);
            break;
        case 15:
            ErrorWithPartnerName(gameerror::ERR_IGNORING_YOU_S);
            break;
        default:
            break;
    }
}

// Takes TRADE_SLOTS entries. Both acceptances fall first, even if nothing turns out to differ.
// After that each value is stored before its event, so scripts reading it from the handler get the
// new one.
void CGTradeInfo::Update(const TradeItemData* items) {
    SetPlayerAccepted(0);
    SetTargetAccepted(0);
    for (uint32_t i = 0; i < TRADE_SLOTS; ++i) {
        if (!SameItem(TargetItemData(i), items[i])) {
            SetTargetItem(i, items[i]);
            GameUISignalEvent(EVENT_TRADE_TARGET_ITEM_CHANGED, "%d", int(i + 1));
        }
    }
    // The sides cross here: the player's spell applies to the partner's item, so the event is for
    // the target's slot 7, where GetTradeTargetItemInfo reports the spell. The partner's spell
    // below is reported on the player's slot 7.
    if (s_proposedEnchantment[0] != m_playerEnchant) {
        m_playerEnchant = s_proposedEnchantment[0];
        GameUISignalEvent(EVENT_TRADE_TARGET_ITEM_CHANGED, "%d", int(TRADE_SLOTS));
    }
    if (s_proposedEnchantment[1] != m_targetEnchant) {
        m_targetEnchant = s_proposedEnchantment[1];
        GameUISignalEvent(EVENT_TRADE_PLAYER_ITEM_CHANGED, "%d", int(TRADE_SLOTS));
    }
    if (s_tradeGold[0] != m_playerMoney) {
        // A change in the player's own offer raises two events, so displays of the player's money
        // are refreshed along with the trade window.
        m_playerMoney = s_tradeGold[0];
        Signal(EVENT_PLAYER_TRADE_MONEY);
        Signal(EVENT_PLAYER_MONEY);
    }
    if (s_tradeGold[1] != m_targetMoney) {
        m_targetMoney = s_tradeGold[1];
        Signal(EVENT_TRADE_MONEY_CHANGED);
    }
}

void CGTradeInfo::AddCursorItem() {
    const CURSORCONTENTS& cursor = CursorContents();
    if (m_tradingPlayer == 0 || cursor.type != UICURSOR_ITEM || cursor.item == 0) {
        return;
    }
    int32_t empty = -1;
    // The last slot is left out, so an item is never placed there by this route. The search goes
    // on past the first empty slot, because the same item may already be offered in a later one.
    for (uint32_t i = 0; i + 1 < TRADE_SLOTS; ++i) {
        if (m_playerItems[i] == cursor.item) {
            return;
        }
        if (empty < 0 && m_playerItems[i] == 0) {
            empty = int32_t(i);
        }
    }
    // With all the usual slots taken the item simply stays on the cursor.
    if (empty < 0) {
        return;
    }
    const uint64_t item = cursor.item, container = cursor.itemContainer;
    const int32_t slot = cursor.itemSlot;
    if (Trade_C_AddItem(uint32_t(empty), item, container, slot)) {
        FillSlot(uint32_t(empty), item, container, slot);
        GameUISignalEvent(EVENT_TRADE_PLAYER_ITEM_CHANGED, "%d", empty + 1);
        CursorClear(0);
    }
}

void CGTradeInfo::RemovePlayerItem(uint64_t item) {
    // The test for zero matters: empty slots hold 0, so a zero guid would match each of them and
    // send a removal for every one.
    for (uint32_t i = 0; item != 0 && i < TRADE_SLOTS; ++i) {
        if (m_playerItems[i] == item) {
            Trade_C_RemoveItem(i);
            FillSlot(i, 0, 0, 0);
            GameUISignalEvent(EVENT_TRADE_PLAYER_ITEM_CHANGED, "%d", int(i + 1));
        }
    }
}

void CGTradeInfo::UpdatePlayerItem(uint64_t item) {
    for (uint32_t i = 0; item != 0 && i < TRADE_SLOTS; ++i) {
        if (m_playerItems[i] == item) {
            // Sends the item again from the bag and slot recorded when it was offered, so the
            // server looks at its present state. The event is raised only if the request could be
            // sent.
            if (!Trade_C_AddItem(i, item, m_playerItemBag[i], m_playerItemSlot[i])) {
                return;
            }
            GameUISignalEvent(EVENT_TRADE_PLAYER_ITEM_CHANGED, "%d", int(i + 1));
        }
    }
}

void CGTradeInfo::ItemStatsCallback(int32_t, const uint64_t&, void*, bool) {
    // Each answer raises the event, without the counting the vendor window does; answers that
    // arrive after closing are ignored.
    if (m_tradingPlayer != 0) {
        Signal(EVENT_TRADE_UPDATE);
    }
}

// ---------------------------------------------------------------------------
// Script functions

int CGTradeInfo::Script_CloseTrade(lua_State*) {
    SetTradePartner(0);
    // Raised after the partner is cleared, so a script that reads the offered money from this
    // event gets 0.
    Signal(EVENT_PLAYER_TRADE_MONEY);
    return 0;
}

int CGTradeInfo::Script_ClickTradeButton(lua_State* L) {
    const int32_t index = TradeIndex(L, "Usage: ClickTradeButton(index)");
    // Money is handled before the index is tested, so dropping it on any button adds it to the
    // offer.
    if (OfferCursorMoney(1) || index < 0 || m_tradingPlayer == 0) {
        return 0;
    }
    const CURSORCONTENTS& cursor = CursorContents();
    const bool holdsItem = cursor.type == UICURSOR_ITEM && cursor.item != 0;
    const uint64_t item = holdsItem ? cursor.item : 0, container = cursor.itemContainer;
    const int32_t containerSlot = cursor.itemSlot;
    // The last slot is exempt from the checks for bound items and filled bags.
    if (holdsItem && index < int32_t(TRADE_SLOTS) - 1) {
        CGItem_C* object = ItemOf(item);
        if (object != nullptr && object->IsBound()) {
            const ItemStats_C* stats = object->GetStats();
            // This only chooses the message; a bound item is refused either way.
            const bool quest = stats != nullptr && (stats->m_bonding == 4 || stats->m_bonding == 5);
            GameUIDisplayError(quest ? gameerror::ERR_TRADE_QUEST_ITEM : gameerror::ERR_TRADE_BOUND_ITEM);
            return 0;
        }
        if (object != nullptr && object->IsA(TYPE_CONTAINER)) {
            const CGBag_C* bag = ObjectBag(object);
            // A bag may be offered only when empty, so one occupied slot is enough to refuse it.
            for (uint32_t s = 0; bag != nullptr && s < bag->slotCount; ++s) {
                if (bag->GetItemGUID(s) != 0) {
                    GameUIDisplayError(gameerror::ERR_TRADE_BAG);
                    return 0;
                }
            }
        }
    }
    // Read before FillSlot overwrites them. With item A in the slot and B on the cursor, B is sent
    // and recorded, then A goes onto the cursor with its old bag and slot.
    const uint64_t previous = m_playerItems[index], previousBag = m_playerItemBag[index];
    const int32_t previousSlot = m_playerItemSlot[index];
    // Dropping an item on the slot that already offers it only clears the cursor; the offer stands
    // and no message is sent.
    if (holdsItem && item == previous) {
        CursorClear(1);
        return 0;
    }
    bool taken = false;
    if (holdsItem) {
        if (Trade_C_AddItem(uint32_t(index), item, container, containerSlot)) {
            FillSlot(uint32_t(index), item, container, containerSlot);
            GameUISignalEvent(EVENT_TRADE_PLAYER_ITEM_CHANGED, "%d", index + 1);
            taken = true;
        }
    } else {
        Trade_C_RemoveItem(uint32_t(index));
        FillSlot(uint32_t(index), 0, 0, 0);
        GameUISignalEvent(EVENT_TRADE_PLAYER_ITEM_CHANGED, "%d", index + 1);
    }
    // The item the slot took stays locked until the trade ends; the one it
    // gave back goes to the cursor.
    if (previous != 0) {
        CursorSetItem(previous, previousBag, previousSlot, taken ? 0 : 1, 0);
    } else {
        CursorClear(taken ? 0 : 1);
    }
    return 0;
}

int CGTradeInfo::Script_ClickTargetTradeButton(lua_State* L) {
    const int32_t index = TradeIndex(L, "Usage: ClickTargetTradeButton(index)");
    // Money dropped on the partner's side goes into the player's own offer too. Otherwise only the
    // last button does anything; an index of -1 can never match it.
    if (!OfferCursorMoney(1) && index == int32_t(TRADE_SLOTS) - 1) {
        CGGameUI::CastTradeItemSpell();
    }
    return 0;
}

int CGTradeInfo::Script_GetTradeTargetItemInfo(lua_State* L) {
    const int32_t index = TradeIndex(L, "Usage: GetTradeTargetItemInfo(index)");
    const uint32_t id = index >= 0 && m_tradingPlayer != 0 ? m_targetItems[index] : 0;
    // An uncached record is requested here and the slot reads as empty until it arrives;
    // ItemStatsCallback then raises the event on which scripts can ask again.
    const ItemStats_C* stats = id != 0 ? ItemRecord(id, ItemStatsCallback) : nullptr;
    if (stats == nullptr) {
        return PushNoItem(L, 6);
    }
    char name[512], icon[260];
    CGItem_C::GetFullItemName(name, sizeof name, int32_t(id), int32_t(m_targetItemRandomPropertiesID[index]));
    ItemIcon(icon, sizeof icon, uint32_t(stats->m_displayInfoID));
    lua_pushstring(L, name);
    lua_pushstring(L, icon);
    lua_pushnumber(L, m_targetItemStackCount[index]);
    // An item that cannot be worn, with inventory type 0, reports -1 in place of its quality.
    lua_pushnumber(L, stats->m_inventoryType == 0 ? -1 : stats->m_quality);
    uint32_t error = 0;
    CGPlayer_C* player = ActivePlayer();
    FrameScript_PushFlag(L, player != nullptr && player->CanUseItem(stats, error) != 0);
    // Only the last slot can show a spell, and on the partner's item it is the one the player
    // proposed.
    PushStringOrNil(L, index == int32_t(TRADE_SLOTS) - 1 ? SpellName(m_playerEnchant) : nullptr);
    return 6;
}

int CGTradeInfo::Script_GetTradeTargetItemLink(lua_State* L) {
    const int32_t index = TradeIndex(L, "Usage: GetTradeTargetItemLink(index)");
    const uint32_t id = index >= 0 && m_tradingPlayer != 0 ? m_targetItems[index] : 0;
    // Looks up the record without a callback, so an uncached item gives no result and no event
    // follows from this call.
    const ItemStats_C* stats = id != 0 ? ItemRecord(id) : nullptr;
    if (stats == nullptr) {
        return 0;
    }
    const uint32_t properties = m_targetItemRandomPropertiesID[index];
    char name[512], link[1024];
    CGItem_C::GetFullItemName(name, sizeof name, int32_t(id), int32_t(properties));
    ItemLink(link, sizeof link, id, stats->m_quality, int32_t(m_targetItemEnchantment[index]), properties,
             m_targetItemSeed[index], name);
    lua_pushstring(L, link);
    return 1;
}

int CGTradeInfo::Script_GetTradePlayerItemInfo(lua_State* L) {
    const int32_t index = TradeIndex(L, "Usage: GetTradePlayerItemInfo(index)");
    // Read from the live item object, not from the server's offer, so the stack count is the
    // current one. If the object is gone, the slot reads as empty.
    CGItem_C* item = index >= 0 ? ItemOf(m_playerItems[index]) : nullptr;
    const ItemStats_C* stats = item != nullptr ? item->GetStats() : nullptr;
    if (stats == nullptr) {
        return PushNoItem(L, 5);
    }
    char name[512];
    item->GetFullItemName(name, sizeof name);
    lua_pushstring(L, name);
    char icon[260];
    ItemIcon(icon, sizeof icon, uint32_t(item->GetDisplayID()));
    lua_pushstring(L, icon);
    lua_pushnumber(L, item->GetStackCount());
    lua_pushnumber(L, stats->m_inventoryType == 0 ? -1 : stats->m_quality);
    // One result fewer than for the partner's item, as there is no usable flag. The spell shown
    // here is the one the partner proposed.
    PushStringOrNil(L, index == int32_t(TRADE_SLOTS) - 1 ? SpellName(m_targetEnchant) : nullptr);
    return 5;
}

int CGTradeInfo::Script_GetTradePlayerItemLink(lua_State* L) {
    const int32_t index = TradeIndex(L, "Usage: GetTradePlayerItemLink(index)");
    CGItem_C* item = index >= 0 ? ItemOf(m_playerItems[index]) : nullptr;
    const ItemStats_C* stats = item != nullptr ? item->GetStats() : nullptr;
    if (stats == nullptr) {
        return 0;
    }
    const uint32_t* f = item->m_block;
    char name[512], link[1024];
    item->GetFullItemName(name, sizeof name);
    // With this flag set on the item, the link is built without its enchantment.
    const int32_t enchant = (f[ITEM_FIELD_FLAGS] & 0x2000) != 0 ? 0 : int32_t(f[ITEM_FIELD_ENCHANTMENT]);
    ItemLink(link, sizeof link, uint32_t(item->GetEntryID()), stats->m_quality, enchant,
             f[ITEM_FIELD_RANDOM_PROPERTIES_ID], int32_t(f[ITEM_FIELD_PROPERTY_SEED]), name);
    lua_pushstring(L, link);
    return 1;
}

int CGTradeInfo::Script_AcceptTrade(lua_State*) {
    SetPlayerAccepted(1);
    return 0;
}

int CGTradeInfo::Script_CancelTradeAccept(lua_State*) {
    SetPlayerAccepted(0);
    return 0;
}

int CGTradeInfo::Script_GetPlayerTradeMoney(lua_State* L) {
    // Gives the amount Update last recorded, so a sum just sent does not show until the server has
    // reported it.
    lua_pushnumber(L, m_tradingPlayer != 0 ? m_playerMoney : 0);
    return 1;
}

int CGTradeInfo::Script_GetTargetTradeMoney(lua_State* L) {
    lua_pushnumber(L, m_tradingPlayer != 0 ? m_targetMoney : 0);
    return 1;
}

int CGTradeInfo::Script_PickupTradeMoney(lua_State* L) {
    const uint32_t amount = CheckIndex(L, 1, "Usage: PickupTradeMoney(amount)");
    // Checked here as well as in Trade_C_RemoveMoney, which ignores too large a sum silently; the
    // cursor would then show money that never left the offer. Taking 200 from an offer of 500
    // sends 300 and puts 200 on the cursor.
    if (amount > 0 && amount <= Trade_C_GetPlayerTradeGold()) {
        Trade_C_RemoveMoney(amount);
        CursorSetMoney(amount);
    }
    return 0;
}

int CGTradeInfo::Script_AddTradeMoney(lua_State*) {
    OfferCursorMoney(0);
    return 0;
}

int CGTradeInfo::Script_SetTradeMoney(lua_State* L) {
    // The result is dropped: if the player has too little money, the offer stays as it was and the
    // script is not told.
    Trade_C_SetMoney(CheckIndex(L, 1, "Usage: SetTradeMoney(amount)"));
    return 0;
}

// Registering and unregistering both walk this one table, so a row added here is covered by both.
// The visitor is a plain function pointer, so the lambdas passed in cannot capture anything.
void CGTradeInfo::ForEachScriptFunction(void (*visit)(const char* name, lua_CFunction function)) {
    static const struct {
        const char* name;
        lua_CFunction function;
    } kRows[] = {
        {"CloseTrade", Script_CloseTrade},
        {"ClickTradeButton", Script_ClickTradeButton},
        {"ClickTargetTradeButton", Script_ClickTargetTradeButton},
        {"GetTradeTargetItemInfo", Script_GetTradeTargetItemInfo},
        {"GetTradeTargetItemLink", Script_GetTradeTargetItemLink},
        {"GetTradePlayerItemInfo", Script_GetTradePlayerItemInfo},
        {"GetTradePlayerItemLink", Script_GetTradePlayerItemLink},
        {"AcceptTrade", Script_AcceptTrade},
        {"CancelTradeAccept", Script_CancelTradeAccept},
        {"GetPlayerTradeMoney", Script_GetPlayerTradeMoney},
        {"GetTargetTradeMoney", Script_GetTargetTradeMoney},
        {"PickupTradeMoney", Script_PickupTradeMoney},
        {"AddTradeMoney", Script_AddTradeMoney},
        {"SetTradeMoney", Script_SetTradeMoney},
    };
    for (const auto& row : kRows) {
        visit(row.name, row.function);
    }
}

void CGTradeInfo::RegisterScriptFunctions() {
    ForEachScriptFunction([](const char* name, lua_CFunction function) { FrameScript_RegisterFunction(name, function); });
}

void CGTradeInfo::UnregisterScriptFunctions() {
    ForEachScriptFunction([](const char* name, lua_CFunction) { FrameScript_UnregisterFunction(name); });
}

// ---------------------------------------------------------------------------
// The objects' calls

namespace {

// The handler that was in place before the trade's own, or null if there was none.
void (*s_previousItemPanel)(uint32_t, uint64_t, int32_t) = nullptr;

void TradeItemPanel(uint32_t panel, uint64_t guid, int32_t entry) {
    if (panel == ITEMPANEL_TRADE_REMOVE) {
        CGTradeInfo::RemovePlayerItem(guid);
    } else if (panel == ITEMPANEL_TRADE_UPDATE) {
        CGTradeInfo::UpdatePlayerItem(guid);
    }
    // Every call is passed on, including those handled above, so panels chained earlier still see
    // it.
    if (s_previousItemPanel != nullptr) {
        s_previousItemPanel(panel, guid, entry);
    }
}

}  // namespace

void PanelsChainTrade(GAMEUIIMPORTS& imports) {
    imports.tradeOfferedMoney = Trade_C_GetPlayerTradeGold;
    imports.tradeRemoveMoney = Trade_C_RemoveMoney;
    // Keeps a second call from storing TradeItemPanel as its own predecessor, which would make it
    // call itself without end.
    if (imports.refreshItemPanel != TradeItemPanel) {
        s_previousItemPanel = imports.refreshItemPanel;
        imports.refreshItemPanel = TradeItemPanel;
    }
}

bool TradeTargetItem() {
    // True when the partner has put an item in the last slot, the one that ClickTargetTradeButton
    // casts on.
    return CGTradeInfo::TradingPlayer() != 0 && CGTradeInfo::m_targetItems[TRADE_SLOTS - 1] != 0;
}
