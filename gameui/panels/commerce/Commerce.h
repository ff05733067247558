// The trade and commerce room of the game panels: the vendor, the bank, the
// mailbox and the auction house (the trade window has PanelTrade.h). This
// room alone changes their lists; another room asks them through
// commerce/CommerceSeam.h.
#pragma once

#include <cstdint>
#include <vector>

// Declares the state and entry points of four game windows as classes made only of static members,
// so each window exists once and no object of these classes is needed. Other code reads the state
// through small getters, while script functions and message handlers change it. In the auction
// class the handlers fill fixed lists, the sort and bid functions work on those lists, and two
// friend structs reach the private fields for the scripts and for code shared by the lists. A GUID
// of 0 stands for a closed auction window or an empty sell slot.
class CDataStore;
class CGItem_C;
struct lua_State;
struct VendorItem;

// The vendor window: up to 128 rows with prices, stack sizes and stock.
class CGMerchantInfo {
public:
    static constexpr uint32_t MAX_ITEMS = 128;

    static void EnterWorld();
    static void LeaveWorld();
    static void SetMerchant(uint64_t vendor, const VendorItem* rows, uint32_t count);
    static void UpdateItemQuantity(uint64_t vendor, uint32_t rowId, int32_t available);
    static void CloseMerchant();
    static uint64_t Merchant() { return m_merchant; }
    static int32_t ItemCount() { return m_itemCount; }
    // The item id of list entry 0 .. ItemCount() - 1 (0 for none).
    static int32_t GetItemID(int32_t index);
    static void RegisterScriptFunctions();
    static void UnregisterScriptFunctions();

private:
    static void MerchantItemStatsCallback(int32_t id, const uint64_t& guid, void* param, bool found);
    static const VendorItem* Row(lua_State* L, const char* usage);
    static int Script_CloseMerchant(lua_State* L);
    static int Script_GetMerchantNumItems(lua_State* L);
    static int Script_GetMerchantItemInfo(lua_State* L);
    static int Script_GetMerchantItemLink(lua_State* L);
    static int Script_GetMerchantItemMaxStack(lua_State* L);
    static int Script_PickupMerchantItem(lua_State* L);
    static int Script_BuyMerchantItem(lua_State* L);
    static int Script_ShowMerchantSellCursor(lua_State* L);

    static uint64_t m_merchant;
    static int32_t m_itemCount;
    static int32_t m_callbackCount;
};

// The bank window: the banker's bag slots and their purchase.
class CGBankInfo {
public:
    static void EnterWorld();
    static int BankUpdateHandler(uint64_t guid, uint32_t offset, uint32_t length, const void* previous, void* param);
    static void LeaveWorld();
    // Opens on a banker; 0 closes.
    static void SetBanker(uint64_t banker);
    static uint64_t Banker() { return m_banker; }
    static void RegisterScriptFunctions();
    static void UnregisterScriptFunctions();

private:
    static void WalkScriptFunctions(bool registering);
    static int Script_BankButtonIDToInvSlotID(lua_State* L);
    static int Script_GetNumBankSlots(lua_State* L);
    static int Script_GetBankSlotCost(lua_State* L);
    static int Script_PurchaseSlot(lua_State* L);
    static int Script_CloseBankFrame(lua_State* L);

    static uint64_t m_banker;
};

// The mailbox windows: the send form and the inbox the world server lists.
class CGMailInfo {
public:
    struct MailboxItemInfo {
        uint32_t mailId;
        uint32_t mailType;
        uint64_t sender;
        uint32_t senderId;
        char subject[256];
        uint32_t itemTextId;
        uint32_t packageId;
        uint32_t stationeryId;
        uint32_t itemId;
        uint32_t enchantmentId;
        uint32_t randomPropertyId;
        uint32_t itemSeed;
        uint8_t itemCount;
        uint32_t spellCharges;
        uint32_t money;
        uint32_t codAmount;
        uint32_t flags;  // MAIL_FLAG_...
        float daysLeft;
    };
    struct StationeryInfo {
        uint32_t stationeryId;
        uint32_t itemId;
        uint32_t alwaysAvailable;
        uint64_t ownedItem;
    };
    // Each flag is a bit of its own, so a mail can carry several at once: 0x1 and 0x8 together are
    // stored as 0x9. Test with a bitwise and, not with equality.
    enum : uint32_t {
        MAIL_FLAG_READ = 0x1,
        MAIL_FLAG_NO_RETURN = 0x2,
        MAIL_FLAG_TEXT_ITEM_MADE = 0x4,
        MAIL_FLAG_COD_PAYMENT = 0x8,
    };

    static void InitializeGame();
    static void EnterWorld();
    static void LeaveWorld();
    static void ShutdownGame();
    // Opens the windows on a mailbox.
    static void SetObject(uint64_t mailbox);
    // Resets the send form; unless quiet, an open mailbox closes.
    static void CloseMail(bool quiet);
    static void UpdateStationeryList();
    static void MarkAsRead(uint32_t index);
    static void RemoveMoney(int32_t mailId);
    static int OnMailCommandResult(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
    static int OnMailListResult(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
    static uint64_t Object() { return m_object; }
    // The item attached to the mail being written, 0 for none.
    static uint64_t SendItem() { return m_sendItem; }
    static int32_t NumInboxItems() { return m_numInboxItems; }
    // Callers must test the result for null, as CommerceInboxItem does when it turns null into
    // false.
    static const MailboxItemInfo* InboxItem(uint32_t index);
    static bool CommandPending() { return m_commandPending != 0; }
    static void RegisterScriptFunctions();
    static void UnregisterScriptFunctions();

private:
    static void ClearSendState();
    static void DecrementPendingStationery();
    static void StationeryItemCallback(int32_t id, const uint64_t& guid, void* param, bool found);
    static void SendItemQueryCallback(int32_t id, const uint64_t& guid, void* param, bool found);
    static void InboxItemQueryCallback(int32_t id, const uint64_t& guid, void* param, bool found);
    static void SenderNameQueryCallback(int32_t id, const uint64_t& guid, void* param, bool found);
    static void ItemTextQueryCallback(int32_t id, const uint64_t& guid, void* param, bool found);
    friend struct MailScript;

    static uint64_t m_object;
    static uint64_t m_sendItem;
    static uint64_t m_sendItemContainer;
    static uint8_t m_sendItemSlot;
    static int32_t m_sendMoney;
    static int32_t m_sendCOD;
    static int32_t m_sendPending;
    static int32_t m_commandPending;
    static uint32_t m_nextUpdateTime;
    static std::vector<MailboxItemInfo*> m_inbox;
    static int32_t m_numInboxItems;
    static std::vector<StationeryInfo*> m_stationeryList;
    static int32_t m_numStationeries;
    static int32_t m_pendingStationeryCallbacks;
    static int32_t m_selectedStationery;
    static int32_t m_selectedPackage;
};

// The auction house window: the browse, owner and bidder lists, the item
// offered for sale and the auctions the player was outbid on.
class CGAuctionHouse {
public:
    // The size of one list page and of each entry array. The page requests in the auction script
    // functions multiply the page number by a literal 50, so that number and this one must change
    // together.
    static constexpr uint32_t MAX_AUCTION_LIST_RESULTS = 50;
    static constexpr uint32_t NUM_SORT_TYPES = 7;
    // The values double as positions in the table of sort names that SortArg searches, so a new or
    // moved value needs the same change there.
    enum AUCTION_SORT_TYPE : int32_t {
        AUCTION_SORT_LEVEL = 0,
        AUCTION_SORT_QUALITY = 1,
        AUCTION_SORT_BID = 2,
        AUCTION_SORT_DURATION = 3,
        AUCTION_SORT_BUYOUT = 4,
        AUCTION_SORT_STATUS = 5,
        AUCTION_SORT_NAME = 6,
    };
    // NUM_LISTS also serves as the "no such list" value in CommerceAuctionItem. It must not be
    // passed on as a list, because the lookup behind these functions treats any value but owner
    // and bidder as browse.
    enum LIST : uint32_t { LIST_BROWSE = 0, LIST_OWNER = 1, LIST_BIDDER = 2, NUM_LISTS = 3 };
    // One auction as shown in a list. The fields come from the server's list message, except
    // auctionHouseId and endTime, which ReadList fills in on the client.
    struct AuctionItemInfo {
        int32_t auctionHouseId;
        uint32_t auctionId;
        uint32_t itemId;
        uint32_t enchantmentId;
        uint32_t randomPropertyId;
        uint32_t itemSeed;
        int32_t count;
        uint32_t spellCharges;
        uint64_t owner;
        uint32_t minBid;
        // The least step over currentBid once there is a bid; the first bid needs to reach minBid
        // alone.
        uint32_t minIncrement;
        // 0 means the auction has no buyout.
        uint32_t buyoutPrice;
        // A value of the client's millisecond clock, not a duration: ReadList adds the time left
        // from the message to the current clock.
        uint32_t endTime;
        // 0 while nobody has bid, which the status sort and GetAuctionItemInfo rely on.
        uint64_t highBidder;
        uint32_t currentBid;
    };
    struct OutbidItemInfo {
        int32_t auctionHouseId;
        uint32_t auctionId;
    };
    // One step of a sort order: type is an AUCTION_SORT_TYPE value, and a reversed other than 0
    // turns its direction round.
    struct SortCriterion {
        int32_t type;
        int32_t reversed;
    };

    // Must run before a list message is handled, because it allocates the entries that ReadList
    // writes into. ShutdownGame is its counterpart and frees them.
    static void InitializeGame();
    static void EnterWorld();
    static void LeaveWorld();
    static void ShutdownGame();
    static void CloseAuctionHouse();
    static void SetAuctioneer(uint64_t auctioneer, int32_t auctionHouseId);
    // The argument is the offset of the first entry wanted, not a page number: page 2 is asked for
    // with 100.
    static void GetBidderList(uint32_t start);
    static void AuctionItemExpired(uint32_t auctionId);
    static void AddOutbidID(int32_t auctionHouseId, uint32_t auctionId);
    // Takes a sort type, not a position in the order. Asking for the type that already leads
    // reverses it.
    static void SortItems(int32_t type);
    static void SortOwned(int32_t type);
    static void SortBid(int32_t type);
    static int OnAuctionHello(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
    static int OnAuctionCommandResult(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
    static int OnAuctionList(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
    static int OnOwnerAuctionList(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
    static int OnBidderAuctionList(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
    static int OnBidderNotification(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
    static int OnOwnerNotification(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
    static uint64_t Auctioneer() { return m_auctioneer; }
    // The item offered for sale, 0 for none.
    static uint64_t SellItem() { return m_sellItem; }
    // Counts the entries held here, at most 50; the server's full number is kept apart in the
    // total fields.
    static uint32_t NumEntries(LIST list);
    // Null for an index past the count. The entry is reused storage: a new list message, a sort or
    // a removal can put another auction at that index or in that memory, so keep the auction id
    // rather than the pointer.
    static const AuctionItemInfo* Entry(LIST list, uint32_t index);
    static const SortCriterion* Criteria(LIST list);
    static uint32_t NumOutbid() { return uint32_t(m_numOutbid); }
    // Sorts a list by its criteria (no event).
    static void SortList(LIST list);
    // -1 when a comes first, 1 when b does, 0 when equal.
    static int CheckSortCriteria(const AuctionItemInfo& a, const AuctionItemInfo& b, int32_t type);
    static void RegisterScriptFunctions();
    static void UnregisterScriptFunctions();

private:
    static void ClearSellItem();
    static void ReadList(LIST list, CDataStore* msg);
    static void ListRecordArrived(LIST list);
    static void FireList(LIST list);
    static void ChangeSort(LIST list, int32_t type);
    static void AuctionListItemQueryCallback(int32_t id, const uint64_t& guid, void* param, bool found);
    static void AuctionOwnedItemQueryCallback(int32_t id, const uint64_t& guid, void* param, bool found);
    static void AuctionBidItemQueryCallback(int32_t id, const uint64_t& guid, void* param, bool found);
    static void AuctionSellItemQueryCallback(int32_t id, const uint64_t& guid, void* param, bool found);
    static void AuctionListNameQueryCallback(int32_t id, const uint64_t& guid, void* param, bool found);
    friend struct AuctionScript;
    friend struct AuctionLists;

    // 0 while the window is closed; the script functions that send requests test it first.
    static uint64_t m_auctioneer;
    static int32_t m_auctionHouseID;
    static uint64_t m_sellItem;
    // Where the sell item lies in the player's bags, kept so that the item can go back on the
    // cursor with its origin when it is taken out or swapped.
    static uint64_t m_sellItemContainer;
    static uint8_t m_sellItemSlot;
    // The pointers stay filled from InitializeGame to ShutdownGame, but only the slots below the
    // matching count hold current auctions.
    static AuctionItemInfo* m_itemList[MAX_AUCTION_LIST_RESULTS];
    static AuctionItemInfo* m_ownedList[MAX_AUCTION_LIST_RESULTS];
    static AuctionItemInfo* m_bidList[MAX_AUCTION_LIST_RESULTS];
    static int32_t m_numItems, m_numOwned, m_numBid;
    static int32_t m_numTotalItems, m_numTotalOwned, m_numTotalBid;
    // Position 0 is the leading criterion and the later ones break ties. Each array holds every
    // sort type once, an invariant ChangeSort keeps by moving entries and not adding any.
    static SortCriterion m_listSortCriteria[NUM_SORT_TYPES];
    static SortCriterion m_ownedSortCriteria[NUM_SORT_TYPES];
    static SortCriterion m_bidSortCriteria[NUM_SORT_TYPES];
    // These hold auction ids, not list positions, so a selection survives sorting; -1 means none.
    static int32_t m_selectedListItem, m_selectedOwnedItem, m_selectedBidItem;
    // Item records still awaited for each list. While one is above 0 the update event of that list
    // is held back.
    static int32_t m_pendingListItems, m_pendingOwnedItems, m_pendingBidItems;
    // Request gates: 0 after a request has gone out, 1 when another may be sent.
    static int32_t m_canGetOwnerList, m_canGetBidderList;
    // The clock value from which the next browse query may go out; 0 means at once.
    static uint32_t m_nextQueryTime;
    // Slots are kept and reused; only the first m_numOutbid are in use.
    static std::vector<OutbidItemInfo*> m_outbidList;
    static int32_t m_numOutbid;
    static uint32_t s_ownerListStart;
    static uint32_t s_bidderListStart;
    // Kept from the bid request, since the reply to a placed bid does not repeat the amount.
    static uint32_t s_lastBidAmount;
};

// The deposit of an auction: the rate in percent of the value for every two
// hours of a run time of 120, 480 or 1440 minutes; 0 for any other.
uint32_t CalculateAuctionDeposit(uint32_t rate, uint32_t value, uint32_t runTime);
