// The auction house window: the browse, owner and bidder lists with their
// sort orders and selections, the item offered for a new auction and its
// deposit, bids, and the notices of bids, wins, sales and expiries.

#include <algorithm>
#include <cstring>
#include <strings.h>
#include <vector>

#include "base/String.h"
#include "db/ClientDB.h"
#include "dbcache/DBCache.h"
#include "gameui/panels/framework/PanelInternal.h"
#include "gameui/panels/framework/Framework.h"
#include "gameui/panels/commerce/Commerce.h"
#include "net/ClientServices.h"
#include "objects/Objects.h"
#include "ui/FrameScript.h"

using namespace panelinternal;
using namespace panelservices;
using namespace gameerror;

using AH = CGAuctionHouse;

// Keeps three auction lists of up to 50 entries, fills them from server messages and lets scripts
// sort, select, bid and sell through them. A list message goes through ReadList, which asks the
// item cache for missing records; the list is sorted and its event signalled once the last answer
// is in. Bid replies and notices then edit single entries in place, and ended auctions are taken
// out. Requests are held back by gates and a query timer, which SetAuctioneer opens and replies
// reopen. InitializeGame must come first, since it allocates the entries and registers the
// handlers.
uint64_t AH::m_auctioneer = 0;
int32_t AH::m_auctionHouseID = 0;
uint64_t AH::m_sellItem = 0;
uint64_t AH::m_sellItemContainer = 0;
uint8_t AH::m_sellItemSlot = 0;
AH::AuctionItemInfo* AH::m_itemList[AH::MAX_AUCTION_LIST_RESULTS] = {};
AH::AuctionItemInfo* AH::m_ownedList[AH::MAX_AUCTION_LIST_RESULTS] = {};
AH::AuctionItemInfo* AH::m_bidList[AH::MAX_AUCTION_LIST_RESULTS] = {};
int32_t AH::m_numItems = 0, AH::m_numOwned = 0, AH::m_numBid = 0;
int32_t AH::m_numTotalItems = 0, AH::m_numTotalOwned = 0, AH::m_numTotalBid = 0;
AH::SortCriterion AH::m_listSortCriteria[AH::NUM_SORT_TYPES] = {};
AH::SortCriterion AH::m_ownedSortCriteria[AH::NUM_SORT_TYPES] = {};
AH::SortCriterion AH::m_bidSortCriteria[AH::NUM_SORT_TYPES] = {};
int32_t AH::m_selectedListItem = -1, AH::m_selectedOwnedItem = -1, AH::m_selectedBidItem = -1;
int32_t AH::m_pendingListItems = 0, AH::m_pendingOwnedItems = 0, AH::m_pendingBidItems = 0;
int32_t AH::m_canGetOwnerList = 0, AH::m_canGetBidderList = 0;
uint32_t AH::m_nextQueryTime = 0;
std::vector<AH::OutbidItemInfo*> AH::m_outbidList;
int32_t AH::m_numOutbid = 0;
uint32_t AH::s_ownerListStart = 0;
uint32_t AH::s_bidderListStart = 0;
uint32_t AH::s_lastBidAmount = 0;

namespace {

// An outgoing message starts with one of these numbers, and the incoming ones are the keys the
// handlers are registered under. Both ends of the connection must agree on them.
enum : uint32_t {
    CMSG_EMOTE = 256,
    MSG_AUCTION_HELLO = 595,
    CMSG_AUCTION_SELL_ITEM = 596,
    CMSG_AUCTION_LIST_ITEMS = 598,
    CMSG_AUCTION_LIST_OWNER_ITEMS = 599,
    CMSG_AUCTION_PLACE_BID = 600,
    SMSG_AUCTION_COMMAND_RESULT = 601,
    SMSG_AUCTION_LIST_RESULT = 602,
    SMSG_AUCTION_OWNER_LIST_RESULT = 603,
    SMSG_AUCTION_BIDDER_NOTIFICATION = 604,
    SMSG_AUCTION_OWNER_NOTIFICATION = 605,
    CMSG_AUCTION_LIST_BIDDER_ITEMS = 610,
    SMSG_AUCTION_BIDDER_LIST_RESULT = 611,
};
enum : uint32_t {
    EVENT_AUCTION_HOUSE_SHOW = 390,
    EVENT_AUCTION_HOUSE_CLOSED = 391,
    EVENT_NEW_AUCTION_UPDATE = 392,
    EVENT_AUCTION_ITEM_LIST_UPDATE = 393,
    EVENT_AUCTION_OWNED_LIST_UPDATE = 394,
    EVENT_AUCTION_BIDDER_LIST_UPDATE = 395,
};
// The size of one entry in a list message, which must match the reads in ReadList: 20 bytes in the
// first group, 28 in the second and 16 in the third make 64.
constexpr uint32_t kEntryBytes = 64;
constexpr uint32_t kQueryIntervalMs = 5000;
constexpr uint32_t kBidExtensionMs = 90000;
constexpr uint32_t kExpiredGraceMs = 10000;
// Also the smallest step by which AddOutbidID grows the list.
constexpr uint32_t kInitialOutbid = 8;
constexpr uint32_t kEmoteAuctionBid = 3;

// The position of a name is its AUCTION_SORT_TYPE value, which SortArg returns as the loop index.
const char* const kSortNames[AH::NUM_SORT_TYPES] = {"level", "quality", "bid", "duration", "buyout", "status", "name"};
// Starting orders, leading criterion first. Each must name all seven types once, because
// ChangeSort ignores a type it cannot find in the order.
const int32_t kBrowseOrder[AH::NUM_SORT_TYPES] = {0, 1, 2, 3, 4, 5, 6};
// The owner and bidder lists start with status, then duration, bid, level, name, quality and
// buyout.
const int32_t kOwnOrder[AH::NUM_SORT_TYPES] = {5, 3, 2, 0, 6, 1, 4};

struct ClassFilter {
    int32_t classId;
    bool hasSubclasses;
};
// Scripts name a class by its place here, counted from 1, so reordering the rows changes what an
// index means: index 3 is class 1. Classes marked false offer no subclasses or inventory types to
// the scripts.
const ClassFilter kClasses[] = {{2, true}, {4, true},  {1, false}, {0, false}, {7, false},
                                {6, true}, {11, true}, {9, false}, {5, false}, {15, false}};
constexpr uint32_t kNumClasses = sizeof kClasses / sizeof kClasses[0];
struct InvTypeFilter {
    int32_t inventoryType;
    const char* key;
};
// Scripts name a row by its place, counted from 1, and the type sent to the server is looked up
// from it. The two differ after the twelfth row: index 13 sends 16 and index 14 sends 23.
const InvTypeFilter kInvTypes[] = {
    {1, "INVTYPE_HEAD"},   {2, "INVTYPE_NECK"},      {3, "INVTYPE_SHOULDER"}, {4, "INVTYPE_BODY"},
    {5, "INVTYPE_CHEST"},  {6, "INVTYPE_WAIST"},     {7, "INVTYPE_LEGS"},     {8, "INVTYPE_FEET"},
    {9, "INVTYPE_WRIST"},  {10, "INVTYPE_HAND"},     {11, "INVTYPE_FINGER"},  {12, "INVTYPE_TRINKET"},
    {16, "INVTYPE_CLOAK"}, {23, "INVTYPE_HOLDABLE"},
};
constexpr uint32_t kNumInvTypes = sizeof kInvTypes / sizeof kInvTypes[0];

CGPlayer_C* ActivePlayer() { return static_cast<CGPlayer_C*>(OBJECT_PTR(ClntObjMgrGetActivePlayer())); }

// The later of two millisecond clock values.
uint32_t Later(uint32_t a, uint32_t b) { return int32_t(a - b) >= 0 ? a : b; }

// Gives an empty string for a missing record or name, so strcasecmp in the name sort is not handed
// a null pointer.
const char* ItemName(const ItemStats_C* record) {
    return record != nullptr && record->m_name[0] != nullptr ? record->m_name[0] : "";
}

// Levels below 1 count as 1, so items with 0 and with 1 compare as equal and show the same level.
int32_t RequiredLevel(const ItemStats_C* record) { return record->m_requiredLevel < 1 ? 1 : record->m_requiredLevel; }

// Compares and does not subtract, because the difference of two unsigned values would wrap: 1 - 2
// would come out as a huge number.
int Compare(uint32_t a, uint32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// The listed subclass rows of a class (ItemSubClass rows of that class
// without the hidden bit), in table order.
std::vector<const ItemSubClassRec*> ListedSubclasses(int32_t classId) {
    // A subclass index from a script is a place in this result, counted from 1. The query, the
    // subclass names and the inventory types all use this function so that the same index means
    // the same row.
    std::vector<const ItemSubClassRec*> rows;
    for (int32_t i = 0; i < g_itemSubClassDB.GetNumRecords(); ++i) {
        const ItemSubClassRec* row = g_itemSubClassDB.GetRecordByIndex(i);
        if (row != nullptr && row->m_classID == classId && (row->m_DisplayFlags & 0x2) == 0) {
            rows.push_back(row);
        }
    }
    return rows;
}

// Searches by the id stored in the row, so a row's place in the table does not matter. Null when
// no row has that id.
const ItemClassRec* ClassRow(int32_t classId) {
    for (int32_t i = 0; i < g_itemClassDB.GetNumRecords(); ++i) {
        const ItemClassRec* row = g_itemClassDB.GetRecordByIndex(i);
        if (row != nullptr && row->m_classID == classId) {
            return row;
        }
    }
    return nullptr;
}

}  // namespace

// The percentage is cut to a whole number before it is multiplied by the two-hour steps, so small
// values lose their fraction first. Rate 5 and value 10000 for 1440 minutes give 500 * 12 = 6000;
// rate 5 and value 30 for 480 minutes give 1 * 4 = 4.
uint32_t CalculateAuctionDeposit(uint32_t rate, uint32_t value, uint32_t runTime) {
    if (runTime != 120 && runTime != 480 && runTime != 1440) {
        return 0;
    }
    // In 64 bits: a dear stack at a high rate would wrap a 32-bit product.
    const uint64_t deposit = uint64_t(rate) * value / 100 * (runTime / 120);
    // A deposit too large for the return type is held at its maximum and does not wrap round to a
    // small number.
    return deposit > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(deposit);
}

// ---------------------------------------------------------------------------
// The life cycle

void AH::InitializeGame() {
    // The 150 entries are allocated once and reused by every list message. Sorting moves the
    // pointers, while reading and removing change the contents.
    for (AuctionItemInfo** list : {m_itemList, m_ownedList, m_bidList}) {
        for (uint32_t i = 0; i < MAX_AUCTION_LIST_RESULTS; ++i) {
            list[i] = new AuctionItemInfo{};
        }
    }
    for (uint32_t i = 0; i < kInitialOutbid; ++i) {
        m_outbidList.push_back(new OutbidItemInfo{});
    }
    m_numOutbid = 0;
    // The starting sort orders are set here and not in EnterWorld, so an order the player picks
    // lasts until the game interface is set up again.
    for (uint32_t i = 0; i < NUM_SORT_TYPES; ++i) {
        m_listSortCriteria[i] = {kBrowseOrder[i], 0};
        m_ownedSortCriteria[i] = {kOwnOrder[i], 0};
        m_bidSortCriteria[i] = {kOwnOrder[i], 0};
    }
    // The handlers are registered after the storage is ready, because a list message writes
    // straight through the entry pointers.
    ClientServices_SetMessageHandler(MSG_AUCTION_HELLO, OnAuctionHello, nullptr);
    ClientServices_SetMessageHandler(SMSG_AUCTION_COMMAND_RESULT, OnAuctionCommandResult, nullptr);
    ClientServices_SetMessageHandler(SMSG_AUCTION_LIST_RESULT, OnAuctionList, nullptr);
    ClientServices_SetMessageHandler(SMSG_AUCTION_OWNER_LIST_RESULT, OnOwnerAuctionList, nullptr);
    ClientServices_SetMessageHandler(SMSG_AUCTION_BIDDER_LIST_RESULT, OnBidderAuctionList, nullptr);
    ClientServices_SetMessageHandler(SMSG_AUCTION_BIDDER_NOTIFICATION, OnBidderNotification, nullptr);
    ClientServices_SetMessageHandler(SMSG_AUCTION_OWNER_NOTIFICATION, OnOwnerNotification, nullptr);
}

// Starts with a closed window, empty lists and no selection. With the pending counts at 0, an item
// record that arrives late has no effect in ListRecordArrived. The sort orders and the outbid
// notices are left as they are.
void AH::EnterWorld() {
    ClearSellItem();
    m_auctioneer = 0;
    m_auctionHouseID = 0;
    m_numItems = m_numOwned = m_numBid = 0;
    m_numTotalItems = m_numTotalOwned = m_numTotalBid = 0;
    m_pendingListItems = m_pendingOwnedItems = m_pendingBidItems = 0;
    m_canGetOwnerList = m_canGetBidderList = 0;
    m_nextQueryTime = 0;
    m_selectedListItem = m_selectedOwnedItem = m_selectedBidItem = -1;
}

void AH::LeaveWorld() { CloseAuctionHouse(); }

void AH::CloseAuctionHouse() {
    // Closing a window that is not open does nothing, so no second closed event is signalled.
    if (m_auctioneer == 0) {
        return;
    }
    // The GUID is copied because the field is zeroed before the interaction target is cleared, and
    // that call needs to know which auctioneer is meant.
    const uint64_t old = m_auctioneer;
    Signal(EVENT_AUCTION_HOUSE_CLOSED);
    m_auctioneer = 0;
    m_auctionHouseID = 0;
    m_canGetOwnerList = m_canGetBidderList = 0;
    PanelsClearInteractTarget(old);
    ClearSellItem();
}

// Undoes InitializeGame. The handlers go first, so that no list message can write into entries
// that are being freed.
void AH::ShutdownGame() {
    for (uint32_t id :
         {MSG_AUCTION_HELLO, SMSG_AUCTION_COMMAND_RESULT, SMSG_AUCTION_LIST_RESULT, SMSG_AUCTION_OWNER_LIST_RESULT,
          SMSG_AUCTION_BIDDER_LIST_RESULT, SMSG_AUCTION_BIDDER_NOTIFICATION, SMSG_AUCTION_OWNER_NOTIFICATION}) {
        ClientServices_ClearMessageHandler(id);
    }
    for (AuctionItemInfo** list : {m_itemList, m_ownedList, m_bidList}) {
        for (uint32_t i = 0; i < MAX_AUCTION_LIST_RESULTS; ++i) {
            delete list[i];
            list[i] = nullptr;
        }
    }
    // With the counts at 0, Entry returns null for any index and the freed slots are not read.
    m_numItems = m_numOwned = m_numBid = 0;
    for (OutbidItemInfo* o : m_outbidList) {
        delete o;
    }
    m_outbidList.clear();
    m_numOutbid = 0;
}

/// Unlocks and forgets the item placed for sale, telling the scripts.
void AH::ClearSellItem() {
    // With nothing placed for sale there is no event, so callers can call this at any time.
    if (m_sellItem == 0) {
        return;
    }
    // The unlock needs the GUID, so it comes before the fields are reset.
    GameUIUnlockItem(m_sellItem);
    m_sellItem = 0;
    m_sellItemContainer = 0;
    m_sellItemSlot = 0;
    Signal(EVENT_NEW_AUCTION_UPDATE);
}

// Opens the window on an auctioneer with empty lists, no query delay and the first page as the one
// to refresh. Owner and bidder lists are not requested here; both gates are opened so that the
// scripts can ask for them.
void AH::SetAuctioneer(uint64_t auctioneer, int32_t auctionHouseId) {
    PanelsSetInteractTarget(auctioneer, PANEL_INTERACT_DIST_SQ);
    m_auctioneer = auctioneer;
    m_auctionHouseID = auctionHouseId;
    m_nextQueryTime = 0;
    m_numItems = m_numOwned = m_numBid = 0;
    m_numTotalItems = m_numTotalOwned = m_numTotalBid = 0;
    s_ownerListStart = 0;
    s_bidderListStart = 0;
    m_canGetOwnerList = m_canGetBidderList = 1;
    // An item left over from an earlier auctioneer is unlocked before the scripts hear that the
    // window is shown.
    ClearSellItem();
    Signal(EVENT_AUCTION_HOUSE_SHOW);
}

// ---------------------------------------------------------------------------
// The lists

namespace {

// Points at the fields of one list, so that reading, sorting and removing are written once for all
// three. Writing through count, total or pending changes the class's own fields.
struct ListView {
    AH::AuctionItemInfo** entries;
    int32_t* count;
    int32_t* total;
    int32_t* pending;
    AH::SortCriterion* criteria;
    uint32_t event;
    DBCACHECALLBACKFN callback;
};

}  // namespace

// Stays outside the unnamed namespace, because the friend declaration in the class names a struct
// at global scope and gives it access to the private fields.
struct AuctionLists {
    static ListView View(AH::LIST list) {
        switch (list) {
            case AH::LIST_OWNER:
                return {AH::m_ownedList,
                        &AH::m_numOwned,
                        &AH::m_numTotalOwned,
                        &AH::m_pendingOwnedItems,
                        AH::m_ownedSortCriteria,
                        EVENT_AUCTION_OWNED_LIST_UPDATE,
                        AH::AuctionOwnedItemQueryCallback};
            case AH::LIST_BIDDER:
                return {AH::m_bidList,
                        &AH::m_numBid,
                        &AH::m_numTotalBid,
                        &AH::m_pendingBidItems,
                        AH::m_bidSortCriteria,
                        EVENT_AUCTION_BIDDER_LIST_UPDATE,
                        AH::AuctionBidItemQueryCallback};
            // Browse, and any value that is neither owner nor bidder.
            default:
                return {AH::m_itemList,
                        &AH::m_numItems,
                        &AH::m_numTotalItems,
                        &AH::m_pendingListItems,
                        AH::m_listSortCriteria,
                        EVENT_AUCTION_ITEM_LIST_UPDATE,
                        AH::AuctionListItemQueryCallback};
        }
    }
};

uint32_t AH::NumEntries(LIST list) { return uint32_t(*AuctionLists::View(list).count); }

// The slots past the count are allocated too but hold old data, so the test is against the count
// and not against the array size.
const AH::AuctionItemInfo* AH::Entry(LIST list, uint32_t index) {
    const ListView v = AuctionLists::View(list);
    return index < uint32_t(*v.count) ? v.entries[index] : nullptr;
}

const AH::SortCriterion* AH::Criteria(LIST list) { return AuctionLists::View(list).criteria; }

// Level, name, bid and duration run from low to high; quality, buyout and status run from high to
// low. Callers turn the sign for a reversed criterion.
int AH::CheckSortCriteria(const AuctionItemInfo& a, const AuctionItemInfo& b, int32_t type) {
    switch (type) {
        case AUCTION_SORT_LEVEL:
        case AUCTION_SORT_QUALITY:
        case AUCTION_SORT_NAME: {
            const ItemStats_C* ra = ItemRecord(a.itemId);
            const ItemStats_C* rb = ItemRecord(b.itemId);
            // Without both records the entries count as equal here, which leaves the decision to
            // the next criterion.
            if (ra == nullptr || rb == nullptr) {
                return 0;
            }
            if (type == AUCTION_SORT_LEVEL) {
                const int32_t la = RequiredLevel(ra), lb = RequiredLevel(rb);
                return la < lb ? -1 : (la > lb ? 1 : 0);
            }
            if (type == AUCTION_SORT_QUALITY) {
                return ra->m_quality > rb->m_quality ? -1 : (ra->m_quality < rb->m_quality ? 1 : 0);
            }
            const int c = strcasecmp(ItemName(ra), ItemName(rb));
            return c < 0 ? -1 : (c > 0 ? 1 : 0);
        }
        // Uses the current bid and not the starting price, so auctions without a bid, which hold
        // 0, come first.
        case AUCTION_SORT_BID: return Compare(a.currentBid, b.currentBid);
        case AUCTION_SORT_DURATION: return Compare(a.endTime, b.endTime);
        // The highest buyout comes first, and auctions without one, which hold 0, come last.
        case AUCTION_SORT_BUYOUT: return -Compare(a.buyoutPrice, b.buyoutPrice);
        case AUCTION_SORT_STATUS: {
            const uint64_t player = ClntObjMgrGetActivePlayer();
            // Rates an entry 2 when the player is the high bidder, 1 when someone else is and 0
            // when nobody is. The result is negated below, so the player's own leading bids come
            // first. The test for a player GUID of 0 keeps a missing player from being taken for a
            // bidder.
            auto status = [&](const AuctionItemInfo& e) {
                return e.highBidder == 0 ? 0 : (player != 0 && e.highBidder == player ? 2 : 1);
            };
            return -Compare(uint32_t(status(a)), uint32_t(status(b)));
        }
        default: return 0;
    }
}

namespace {

// The first criterion that tells two entries apart decides, negated when it
// is reversed.
bool SortsBefore(const AH::AuctionItemInfo* a, const AH::AuctionItemInfo* b, const AH::SortCriterion* criteria) {
    for (uint32_t i = 0; i < AH::NUM_SORT_TYPES; ++i) {
        int r = AH::CheckSortCriteria(*a, *b, criteria[i].type);
        if (criteria[i].reversed != 0) {
            r = -r;
        }
        if (r != 0) {
            return r < 0;
        }
    }
    // Entries equal in all seven criteria are not before each other; the sort needs this answer
    // for equal elements to work at all.
    return false;
}

// The sort takes a comparison with two arguments, so each list has its own function that supplies
// its criteria. All three have the same type, which lets SortList choose one in a single
// expression.
bool QSortItems(const AH::AuctionItemInfo* a, const AH::AuctionItemInfo* b) {
    return SortsBefore(a, b, AH::Criteria(AH::LIST_BROWSE));
}
bool QSortOwned(const AH::AuctionItemInfo* a, const AH::AuctionItemInfo* b) {
    return SortsBefore(a, b, AH::Criteria(AH::LIST_OWNER));
}
bool QSortBid(const AH::AuctionItemInfo* a, const AH::AuctionItemInfo* b) {
    return SortsBefore(a, b, AH::Criteria(AH::LIST_BIDDER));
}

}  // namespace

// Sorts the pointers, not the records. The sort is stable, so entries equal in every criterion
// keep the order they had before.
void AH::SortList(LIST list) {
    const ListView v = AuctionLists::View(list);
    std::stable_sort(v.entries, v.entries + *v.count,
                     list == LIST_OWNER ? QSortOwned : (list == LIST_BIDDER ? QSortBid : QSortItems));
}

// Holds the event back while item records are awaited; ListRecordArrived signals it when the last
// one is in.
void AH::FireList(LIST list) {
    const ListView v = AuctionLists::View(list);
    if (*v.pending == 0) {
        Signal(v.event);
    }
}

/// A list's count must fit the message; entries past the 50 the window
/// holds are read and dropped. A message that does not hold its count is
/// dropped whole and the list stays as it was.
void AH::ReadList(LIST list, CDataStore* msg) {
    const ListView v = AuctionLists::View(list);
    uint32_t count = 0;
    msg->Get(count);
    // The 4 bytes are the total that follows the entries: two entries need 2 * 64 + 4 = 132 bytes
    // after the count. The product is taken in 64 bits because a count of 0x04000000 times 64
    // would wrap to 0 in 32 bits and pass the test.
    if (msg->IsOverrun() || uint64_t(count) * kEntryBytes + 4 > msg->Remaining()) {
        return;
    }
    // Requests still open for the previous contents are cancelled before the entries are
    // overwritten, since their item ids are needed for it. Otherwise an old answer would count
    // down the new list's pending number and the list would be shown too early.
    if (*v.pending > 0) {
        for (int32_t i = 0; i < *v.count; ++i) {
            g_itemDBCache.CancelCallback(int32_t(v.entries[i]->itemId), v.callback, nullptr);
        }
        *v.pending = 0;
    }
    // The clock is read once for the whole message, so entries with the same time left get the
    // same end time.
    const uint32_t now = Now();
    const uint32_t kept = std::min(count, MAX_AUCTION_LIST_RESULTS);
    for (uint32_t i = 0; i < count; ++i) {
        // Entries past the limit are read into this spare one. They cannot be skipped, because the
        // total is read after the last entry.
        AuctionItemInfo scratch{};
        AuctionItemInfo& e = i < kept ? *v.entries[i] : scratch;
        uint32_t itemCount = 0, timeLeft = 0;
        // The order of these reads is the layout of the message and must not change. It adds up to
        // kEntryBytes.
        msg->Get(e.auctionId).Get(e.itemId).Get(e.enchantmentId).Get(e.randomPropertyId).Get(e.itemSeed);
        msg->Get(itemCount).Get(e.spellCharges).Get(e.owner).Get(e.minBid).Get(e.minIncrement).Get(e.buyoutPrice);
        msg->Get(timeLeft).Get(e.highBidder).Get(e.currentBid);
        e.auctionHouseId = m_auctionHouseID;
        e.count = int32_t(itemCount);
        e.endTime = now + timeLeft;
    }
    // The number of matches on the server, which can be larger than the entries sent; it is capped
    // below to fit a signed field.
    uint32_t total = 0;
    msg->Get(total);
    *v.count = int32_t(kept);
    *v.total = int32_t(std::min<uint32_t>(total, 0x7FFFFFFF));
    // One request, and one answer awaited, per item the cache lacks: the
    // entries of one item share it. Asked for after the count is set: a
    // record already cached answers at once and must find the whole list.
    std::vector<decltype(v.entries[0]->itemId)> missing;
    for (uint32_t i = 0; i < kept; ++i) {
        const auto id = v.entries[i]->itemId;
        if (ItemRecord(id) == nullptr && std::find(missing.begin(), missing.end(), id) == missing.end()) {
            missing.push_back(id);
        }
    }
    *v.pending = int32_t(missing.size());
    // The pending number is already set here, because an answer that comes during this loop counts
    // it down.
    for (const auto id : missing) {
        ItemRecord(id, v.callback, nullptr);
    }
    // More entries exist than this message held, so another page may be asked for. With 50 of 120
    // the gate opens; with 12 of 12 it stays shut until something else opens it, such as a placed
    // bid for the bidder list.
    if (list == LIST_OWNER && count != total) {
        m_canGetOwnerList = 1;
    } else if (list == LIST_BIDDER && count != total) {
        m_canGetBidderList = 1;
    }
    // Nothing is left to wait for, so the list is shown now; otherwise the last answer does it.
    if (*v.pending == 0) {
        SortList(list);
        Signal(v.event);
    }
}

// Counts one answer and finishes the list on the last one: with three records missing, the first
// two calls only count and the third sorts and signals. An answer for an unknown item counts as
// well, so one bad id cannot hold the list back. Answers that come when nothing is pending are
// ignored.
void AH::ListRecordArrived(LIST list) {
    const ListView v = AuctionLists::View(list);
    if (*v.pending > 0 && --*v.pending == 0) {
        SortList(list);
        Signal(v.event);
    }
}

// An answer does not say which list asked, so each list has a callback of its own. The same
// function pointer is what ReadList uses to cancel requests.
void AH::AuctionListItemQueryCallback(int32_t, const uint64_t&, void*, bool) { ListRecordArrived(LIST_BROWSE); }
void AH::AuctionOwnedItemQueryCallback(int32_t, const uint64_t&, void*, bool) { ListRecordArrived(LIST_OWNER); }
void AH::AuctionBidItemQueryCallback(int32_t, const uint64_t&, void*, bool) { ListRecordArrived(LIST_BIDDER); }

// The scripts were given placeholder values while the record was missing; this event makes them
// ask again. If the item is unknown there is nothing new to show.
void AH::AuctionSellItemQueryCallback(int32_t, const uint64_t&, void*, bool found) {
    if (found) {
        Signal(EVENT_NEW_AUCTION_UPDATE);
    }
}

// GetAuctionItemInfo returns nil for a bidder whose name is not cached yet, and this event tells
// the scripts to read the entry again.
void AH::AuctionListNameQueryCallback(int32_t, const uint64_t&, void*, bool found) {
    if (found) {
        Signal(EVENT_AUCTION_ITEM_LIST_UPDATE);
    }
}

// Makes a criterion the leading one, or reverses it if it leads already. From level, quality, bid,
// a choice of bid gives bid, level, quality with the rest unchanged; a second choice of bid only
// turns its direction.
void AH::ChangeSort(LIST list, int32_t type) {
    SortCriterion* c = AuctionLists::View(list).criteria;
    uint32_t at = 0;
    while (at < NUM_SORT_TYPES && c[at].type != type) {
        ++at;
    }
    // A type that is not in the order leaves the list alone and signals nothing.
    if (at == NUM_SORT_TYPES) {
        return;
    }
    if (at == 0) {
        c[0].reversed = c[0].reversed != 0 ? 0 : 1;
    } else {
        // The criterion is saved first because the shift overwrites its place, and it keeps the
        // direction it had. The ranges overlap, so memmove is needed and memcpy would not do.
        const SortCriterion moved = c[at];
        std::memmove(&c[1], &c[0], at * sizeof(SortCriterion));
        c[0] = moved;
    }
    SortList(list);
    Signal(AuctionLists::View(list).event);
}

void AH::SortItems(int32_t type) { ChangeSort(LIST_BROWSE, type); }
void AH::SortOwned(int32_t type) { ChangeSort(LIST_OWNER, type); }
void AH::SortBid(int32_t type) { ChangeSort(LIST_BIDDER, type); }

// Takes the auction out of each list that holds it and signals those lists. The totals from the
// server are not changed.
void AH::AuctionItemExpired(uint32_t auctionId) {
    for (LIST list : {LIST_BROWSE, LIST_OWNER, LIST_BIDDER}) {
        const ListView v = AuctionLists::View(list);
        for (int32_t i = 0; i < *v.count; ++i) {
            if (v.entries[i]->auctionId != auctionId) {
                continue;
            }
            // Contents are copied down and the pointers stay, so no slot is lost or held twice.
            // With five entries and the third removed, the fourth and fifth move down and the
            // count becomes 4. The order is kept, so no new sort is needed.
            for (int32_t j = i; j + 1 < *v.count; ++j) {
                *v.entries[j] = *v.entries[j + 1];
            }
            --*v.count;
            FireList(list);
            break;
        }
    }
}

// Notes an auction the player was outbid on until the next bidder list request for that house.
// When the slots are used up their number doubles, from 8 to 16 to 32.
void AH::AddOutbidID(int32_t auctionHouseId, uint32_t auctionId) {
    if (uint32_t(m_numOutbid) >= m_outbidList.size()) {
        const size_t grow = std::max<size_t>(m_outbidList.size(), kInitialOutbid);
        for (size_t i = 0; i < grow; ++i) {
            m_outbidList.push_back(new OutbidItemInfo{});
        }
    }
    *m_outbidList[size_t(m_numOutbid)] = {auctionHouseId, auctionId};
    ++m_numOutbid;
}

/// Sends the outbid auctions of this house with the request and forgets them.
void AH::GetBidderList(uint32_t start) {
    // A request while the gate is shut is dropped, and the notices stay for the next one.
    if (m_canGetBidderList == 0) {
        return;
    }
    std::vector<uint32_t> ids;
    int32_t kept = 0;
    for (int32_t i = 0; i < m_numOutbid; ++i) {
        // Copied by value because the loop also closes the gaps in the same list. With notices for
        // houses 1, 2, 1 and house 1 open, two ids are sent, the notice of house 2 moves to slot 0
        // and one notice remains.
        const OutbidItemInfo o = *m_outbidList[size_t(i)];
        if (o.auctionHouseId == m_auctionHouseID) {
            ids.push_back(o.auctionId);
        } else {
            *m_outbidList[size_t(kept++)] = o;
        }
    }
    m_numOutbid = kept;
    CDataStore msg;
    // The number of ids goes in front of them, so the ids must be collected before the message is
    // built.
    msg.Put(uint32_t(CMSG_AUCTION_LIST_BIDDER_ITEMS)).Put(m_auctioneer).Put(start).Put(uint32_t(ids.size()));
    for (uint32_t id : ids) {
        msg.Put(id);
    }
    msg.Finalize();
    ClientServices_Send(&msg);
    // Remembered so that a placed bid can refresh the same page.
    s_bidderListStart = start;
    m_canGetBidderList = 0;
}

// ---------------------------------------------------------------------------
// Messages

int AH::OnAuctionHello(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint64_t auctioneer = 0;
    uint32_t house = 0;
    msg->Get(auctioneer).Get(house);
    // A message that is too short or names no auctioneer does not open the window, as 0 is the
    // value for closed.
    if (!msg->IsOverrun() && auctioneer != 0) {
        SetAuctioneer(auctioneer, int32_t(house));
    }
    return 1;
}

int AH::OnAuctionList(void*, uint32_t, uint32_t, CDataStore* msg) {
    ReadList(LIST_BROWSE, msg);
    return 1;
}
int AH::OnOwnerAuctionList(void*, uint32_t, uint32_t, CDataStore* msg) {
    ReadList(LIST_OWNER, msg);
    return 1;
}
int AH::OnBidderAuctionList(void*, uint32_t, uint32_t, CDataStore* msg) {
    ReadList(LIST_BIDDER, msg);
    return 1;
}

namespace {

// The first entry of a list with an auction id, or null.
AH::AuctionItemInfo* Find(AH::LIST list, uint32_t auctionId) {
    // Auction ids are looked up one by one, since the order of a list depends on the player's
    // sorting.
    for (uint32_t i = 0; i < AH::NumEntries(list); ++i) {
        const AH::AuctionItemInfo* e = AH::Entry(list, i);
        if (e->auctionId == auctionId) {
            // Entry gives read-only access for other code; the storage itself can be written, and
            // TakeBid needs to change it.
            return const_cast<AH::AuctionItemInfo*>(e);
        }
    }
    return nullptr;
}

}  // namespace

/// A new bid on an entry of a list: its bidder, its amount and an end no
/// sooner than 90 seconds away.
static bool TakeBid(AH::LIST list, uint32_t auctionId, uint64_t bidder, uint32_t bid, bool extend) {
    // Returns whether the list held the auction, so that callers signal only the lists that
    // changed. The list is not sorted again here.
    AH::AuctionItemInfo* e = Find(list, auctionId);
    if (e == nullptr) {
        return false;
    }
    e->highBidder = bidder;
    e->currentBid = bid;
    // An auction with 20 seconds left gets 90 seconds from now, while one with an hour left keeps
    // its end time.
    if (extend) {
        e->endTime = Later(e->endTime, Now() + kBidExtensionMs);
    }
    return true;
}

// Handles the reply to selling and bidding. A result other than 0 shows an error and returns, so
// the code after the switch deals with success alone.
int AH::OnAuctionCommandResult(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint32_t auctionId = 0, action = 0, result = 0, bagResult = 0, bid = 0;
    uint64_t bidder = 0;
    msg->Get(auctionId).Get(action).Get(result);
    // Two results carry extra fields. They must be read before the overrun test so that the test
    // covers them too.
    if (result == 1) {
        msg->Get(bagResult);
    } else if (result == 5) {
        msg->Get(bidder).Get(bid);
    }
    if (msg->IsOverrun()) {
        return 1;
    }
    switch (result) {
        case 0: break;
        case 1: GameUIDisplayError(CGBag_C::GetGameError(bagResult)); return 1;
        case 3: GameUIDisplayError(ERR_NOT_ENOUGH_MONEY); return 1;
        case 4: GameUIDisplayError(ERR_ITEM_NOT_FOUND); return 1;
        // Someone else holds a higher bid, and the reply carries it. The entries shown are
        // corrected from it without a new query, and their end times stay as they are.
        case 5:
            if (m_auctioneer != 0) {
                if (TakeBid(LIST_BROWSE, auctionId, bidder, bid, false)) {
                    FireList(LIST_BROWSE);
                }
                if (TakeBid(LIST_BIDDER, auctionId, bidder, bid, false)) {
                    FireList(LIST_BIDDER);
                }
            }
            GameUIDisplayError(ERR_AUCTION_HIGHER_BID);
            return 1;
        case 7: GameUIDisplayError(ERR_AUCTION_BID_INCREMENT); return 1;
        case 10: GameUIDisplayError(ERR_AUCTION_BID_OWN); return 1;
        default: GameUIDisplayError(ERR_AUCTION_DATABASE_ERROR); return 1;
    }
    // The new auction is on the server, so the owner list is asked for again from the same offset.
    // The gate is shut as for any owner list request.
    if (action == 0) {
        GameUIDisplayError(ERR_AUCTION_STARTED);
        SendGuidRequest(CMSG_AUCTION_LIST_OWNER_ITEMS, m_auctioneer, {s_ownerListStart});
        m_canGetOwnerList = 0;
        ClearSellItem();
    } else if (action == 2) {
        GameUIDisplayError(ERR_AUCTION_BID_PLACED);
        // The player has bid again, so the notice for this auction is removed. This must happen
        // before GetBidderList below, which would send it along.
        for (int32_t i = 0; i < m_numOutbid; ++i) {
            if (m_outbidList[size_t(i)]->auctionId == auctionId) {
                for (int32_t j = i; j + 1 < m_numOutbid; ++j) {
                    *m_outbidList[size_t(j)] = *m_outbidList[size_t(j + 1)];
                }
                --m_numOutbid;
                break;
            }
        }
        // GetBidderList does nothing while its gate is shut, so the gate is opened to make sure
        // the refresh goes out.
        m_canGetBidderList = 1;
        GetBidderList(s_bidderListStart);
        // The reply for a success holds neither the bidder nor the amount, so both are filled in
        // here: the active player and the amount PlaceAuctionBid stored.
        if (m_auctioneer != 0 && TakeBid(LIST_BROWSE, auctionId, ClntObjMgrGetActivePlayer(), s_lastBidAmount, true)) {
            FireList(LIST_BROWSE);
        }
        CDataStore emote;
        emote.Put(uint32_t(CMSG_EMOTE)).Put(kEmoteAuctionBid);
        emote.Finalize();
        ClientServices_Send(&emote);
    }
    return 1;
}

// Tells the player of being outbid, when the bid is above 0, or of having won, when it is 0.
int AH::OnBidderNotification(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint32_t house = 0, auctionId = 0, bid = 0, itemId = 0, property = 0;
    uint64_t bidder = 0;
    msg->Get(house).Get(auctionId).Get(bidder).Get(bid).Get(itemId).Get(property);
    if (msg->IsOverrun()) {
        return 1;
    }
    char name[256];
    CGItem_C::GetFullItemName(name, sizeof name, int32_t(itemId), int32_t(property));
    if (bid > 0) {
        GameUIDisplayError(ERR_AUCTION_OUTBID_S, "%s", name);
        // Noted for every house, not just the open one, because GetBidderList picks out the
        // notices of its own house later.
        AddOutbidID(int32_t(house), auctionId);
        // The lists on screen belong to the open house, so a notice from another one must not
        // touch them.
        if (int32_t(house) == m_auctionHouseID) {
            if (TakeBid(LIST_BIDDER, auctionId, bidder, bid, true)) {
                FireList(LIST_BIDDER);
            }
            if (TakeBid(LIST_BROWSE, auctionId, bidder, bid, true)) {
                FireList(LIST_BROWSE);
            }
        }
    } else {
        GameUIDisplayError(ERR_AUCTION_WON_S, "%s", name);
        // An auction that was won is over and leaves the lists.
        AuctionItemExpired(auctionId);
    }
    return 1;
}

int AH::OnOwnerNotification(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint32_t auctionId = 0, bid = 0, itemId = 0, property = 0;
    uint64_t bidder = 0;
    msg->Get(auctionId).Get(bid).Get(bidder).Get(itemId).Get(property);
    if (msg->IsOverrun()) {
        return 1;
    }
    // A bidder means that a bid came in and the auction goes on, so the entries are updated
    // without a text. Without a bidder the auction has ended: a bid above 0 means sold, 0 means
    // expired.
    if (bidder != 0) {
        if (m_auctioneer != 0) {
            if (TakeBid(LIST_OWNER, auctionId, bidder, bid, true)) {
                FireList(LIST_OWNER);
            }
            if (TakeBid(LIST_BROWSE, auctionId, bidder, bid, true)) {
                FireList(LIST_BROWSE);
            }
        }
        return 1;
    }
    char name[256];
    CGItem_C::GetFullItemName(name, sizeof name, int32_t(itemId), int32_t(property));
    GameUIDisplayError(bid > 0 ? ERR_AUCTION_SOLD_S : ERR_AUCTION_EXPIRED_S, "%s%d", name, int(bid));
    AuctionItemExpired(auctionId);
    return 1;
}

// ---------------------------------------------------------------------------
// Script functions

struct AuctionScript {
    // The list named by a "type" argument; false (with no list) for another
    // text, a usage error for a missing one.
    static bool ListArg(lua_State* L, int position, const char* usage, AH::LIST* list) {
        if (!lua_isstring(L, position)) {
            FrameScript_DisplayError(L, "%s", usage);
        }
        const char* type = lua_tostring(L, position);
        if (strcasecmp(type, "list") == 0) {
            *list = AH::LIST_BROWSE;
        } else if (strcasecmp(type, "owner") == 0) {
            *list = AH::LIST_OWNER;
        } else if (strcasecmp(type, "bidder") == 0) {
            *list = AH::LIST_BIDDER;
        } else {
            return false;
        }
        return true;
    }
    // The entry of a ("type", index) pair, or null.
    static AH::AuctionItemInfo* EntryArg(lua_State* L, const char* usage, AH::LIST* which = nullptr) {
        AH::LIST list = AH::LIST_BROWSE;
        const bool named = ListArg(L, 1, usage, &list);
        const uint32_t index = CheckIndex(L, 2, usage);
        if (which != nullptr) {
            *which = list;
        }
        // Scripts count from 1. Index 0 is refused here because subtracting 1 would wrap it to
        // 0xFFFFFFFF; an index past the end is refused by Entry. The list is handed out through
        // which even when the result is null.
        return named && index >= 1 ? const_cast<AH::AuctionItemInfo*>(AH::Entry(list, index - 1)) : nullptr;
    }
    // The names are matched without regard to case, and -1 stands for an unknown one, so callers
    // must test for a negative result.
    static int32_t SortArg(const char* name) {
        for (int32_t i = 0; i < int32_t(AH::NUM_SORT_TYPES); ++i) {
            if (strcasecmp(name, kSortNames[i]) == 0) {
                return i;
            }
        }
        return -1;
    }
    // Null while the window is closed, so callers must test it before they read the rate.
    static const AuctionHouseRec* House() {
        return AH::m_auctioneer != 0 ? g_auctionHouseDB.GetRecord(AH::m_auctionHouseID) : nullptr;
    }
    static int32_t* Selection(AH::LIST list) {
        return list == AH::LIST_OWNER ? &AH::m_selectedOwnedItem
                                      : (list == AH::LIST_BIDDER ? &AH::m_selectedBidItem : &AH::m_selectedListItem);
    }
    // The signed difference gives the right answer when the millisecond clock wraps: with the time
    // set to 0xFFFFFFF0 and the clock at 0x10, the difference is 32 and a query is allowed.
    static bool CanQuery() { return AH::m_nextQueryTime == 0 || int32_t(Now() - AH::m_nextQueryTime) >= 0; }
    // Without a player object an item counts as usable.
    static bool Usable(const ItemStats_C* record) {
        CGPlayer_C* player = ActivePlayer();
        uint32_t error = 0;
        return player == nullptr || player->CanUseItem(record, error) != 0;
    }
    static void PushIcon(lua_State* L, const ItemStats_C* record) {
        char icon[260];
        ItemIcon(icon, sizeof icon, uint32_t(record->m_displayInfoID));
        lua_pushstring(L, icon);
    }

    static int CloseAuctionHouse(lua_State*) {
        AH::CloseAuctionHouse();
        return 0;
    }
    static int GetAuctionHouseDepositRate(lua_State* L) {
        const AuctionHouseRec* house = House();
        lua_pushnumber(L, house != nullptr ? house->m_DepositRate : 0);
        return 1;
    }
    // Null when no item is placed, when its object is not found or when its record has not
    // arrived. In the last case the callback signals an event once it has, so the scripts can ask
    // again.
    static const ItemStats_C* SellRecord(CGItem_C** item) {
        *item = AH::m_sellItem != 0 ? ItemObjectPtr(AH::m_sellItem) : nullptr;
        return *item != nullptr ? ItemRecord(uint32_t((*item)->GetEntryID()), AH::AuctionSellItemQueryCallback)
                                : nullptr;
    }
    static int CalculateAuctionDeposit(lua_State* L) {
        const uint32_t runTime = CheckIndex(L, 1, "Usage: CalculateAuctionDeposit(runTime)");
        const AuctionHouseRec* house = House();
        CGItem_C* item = nullptr;
        const ItemStats_C* record = house != nullptr ? SellRecord(&item) : nullptr;
        if (record == nullptr) {
            lua_pushnumber(L, 0);
            return 1;
        }
        // The value is that of the whole stack, computed in 64 bits and capped before the call. A
        // price of 2500 for a stack of 20 is 50000; at rate 5 for 480 minutes the deposit is 2500
        // * 4 = 10000.
        const uint64_t value = uint64_t(uint32_t(record->m_sellPrice)) * item->GetStackCount();
        lua_pushnumber(L, ::CalculateAuctionDeposit(uint32_t(house->m_DepositRate),
                                                    value > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(value), runTime));
        return 1;
    }
    // Swaps the item on the cursor with the one in the sell slot. An empty cursor therefore takes
    // the sell item out, and items that cannot be auctioned are refused with an error before
    // anything changes.
    static int ClickAuctionSellItemButton(lua_State*) {
        uint64_t item = 0, container = 0;
        int32_t slot = 0, itemId = 0;
        // Whatever else the cursor holds counts as no item.
        if (GameUIGetCursorItem(&item, &container, &slot, &itemId) != CURSOR_ITEM) {
            item = 0;
        }
        if (CGItem_C* object = item != 0 ? ItemObjectPtr(item) : nullptr) {
            if (object->IsBound()) {
                const ItemStats_C* record = object->GetStats();
                GameUIDisplayError(record != nullptr && (record->m_bonding == 4 || record->m_bonding == 5)
                                       ? ERR_AUCTION_QUEST_ITEM
                                       : ERR_AUCTION_BOUND_ITEM);
                return 0;
            }
            if (ItemIsConjured(*object)) {
                GameUIDisplayError(ERR_AUCTION_CONJURED_ITEM);
                return 0;
            }
            if (object->IsA(TYPE_CONTAINER)) {
                // A bag can be sold when it is empty; the first item found in it refuses the sale.
                const CGBag_C* bag = ObjectBag(object);
                for (uint32_t i = 0; bag != nullptr && i < bag->slotCount; ++i) {
                    if (bag->GetItemGUID(i) != 0) {
                        GameUIDisplayError(ERR_AUCTION_BAG);
                        return 0;
                    }
                }
            }
            if ((object->GetItemFlags() & ITEMFLAG_WRAPPED) != 0) {
                GameUIDisplayError(ERR_AUCTION_WRAPPED_ITEM);
                return 0;
            }
            if (ItemHoldsLoot(*object)) {
                GameUIDisplayError(ERR_AUCTION_LOOT_ITEM);
                return 0;
            }
        }
        if (item != AH::m_sellItem) {
            // The old item and its place are copied before the fields are overwritten, because the
            // cursor takes them over afterwards.
            const uint64_t previous = AH::m_sellItem, previousContainer = AH::m_sellItemContainer;
            const int32_t previousSlot = AH::m_sellItemSlot;
            AH::m_sellItem = item;
            AH::m_sellItemContainer = container;
            AH::m_sellItemSlot = uint8_t(slot);
            // The new sell item stays locked in its bag while it waits to be
            // put up.
            GameUISetCursorItem(previous, previousContainer, previousSlot, 0);
            Signal(EVENT_NEW_AUCTION_UPDATE);
        } else {
            // The item on the cursor is already the one in the slot, or there is neither, so
            // nothing is swapped.
            GameUIClearCursor(1);
        }
        return 0;
    }
    static int GetAuctionSellItemInfo(lua_State* L) {
        CGItem_C* item = nullptr;
        const ItemStats_C* record = SellRecord(&item);
        // Six values are returned in this case too, so that scripts can unpack the same number of
        // results: no name, no icon, a count of 1, a quality of -1, not usable and a price of 0.
        if (record == nullptr) {
            lua_pushnil(L);
            lua_pushnil(L);
            lua_pushnumber(L, 1);
            lua_pushnumber(L, -1);
            lua_pushnil(L);
            lua_pushnumber(L, 0);
            return 6;
        }
        char name[256];
        item->GetFullItemName(name, sizeof name);
        lua_pushstring(L, name);
        PushIcon(L, record);
        lua_pushnumber(L, item->GetStackCount());
        // An item with inventory type 0 reports -1 in place of its quality.
        lua_pushnumber(L, record->m_inventoryType == 0 ? -1 : record->m_quality);
        FrameScript_PushFlag(L, Usable(record));
        // The vendor price of the whole stack. The product is taken in 64 bits, so a dear stack
        // does not wrap.
        lua_pushnumber(L, double(uint64_t(uint32_t(record->m_sellPrice)) * item->GetStackCount()));
        return 6;
    }
    static int StartAuction(lua_State* L) {
        const char* usage = "Usage: StartAuction(minBid, buyoutPrice, runTime)";
        const uint32_t minBid = CheckIndex(L, 1, usage);
        uint32_t buyout = CheckIndex(L, 2, usage);
        const uint32_t runTime = CheckIndex(L, 3, usage);
        // Needs an open window and an item in the sell slot; otherwise the call does nothing.
        if (AH::m_auctioneer == 0 || AH::m_sellItem == 0) {
            return 0;
        }
        // A buyout below the starting bid is raised to it: 300 with a starting bid of 500 becomes
        // 500. 0 stays 0 and means no buyout.
        if (buyout != 0 && buyout < minBid) {
            buyout = minBid;
        }
        // The same three run times that the deposit accepts; any other sends nothing.
        if (runTime != 120 && runTime != 480 && runTime != 1440) {
            return 0;
        }
        // The increment is 0.3 percent of the starting bid, counted in hundreds, rounded to a
        // whole step and at least 100. A bid of 10000 gives 30.5, cut to 30, and so 3000; a bid of
        // 100 gives 0.8, cut to 0, and so the minimum of 100.
        const float steps = 0.5f + 0.003f * float(minBid);
        const uint64_t increment = std::max<uint64_t>(100, 100 * uint64_t(uint32_t(steps)));
        CDataStore msg;
        msg.Put(uint32_t(CMSG_AUCTION_SELL_ITEM)).Put(AH::m_auctioneer).Put(AH::m_sellItem).Put(minBid);
        msg.Put(uint32_t(std::min<uint64_t>(increment, 0xFFFFFFFFull))).Put(buyout).Put(runTime);
        msg.Finalize();
        ClientServices_Send(&msg);
        // The item leaves the sell slot as soon as the request is sent, without waiting for the
        // reply.
        AH::ClearSellItem();
        return 0;
    }
    static int QueryAuctionItems(lua_State* L) {
        // A query that comes too early is dropped without an error; scripts can ask
        // CanSendAuctionQuery first.
        if (AH::m_auctioneer == 0 || !CanQuery()) {
            return 0;
        }
        const char* name = lua_type(L, 1) == LUA_TSTRING ? lua_tostring(L, 1) : "";
        const uint32_t minLevel = lua_isnumber(L, 2) ? ToUnsigned(lua_tonumber(L, 2)) : 0;
        const uint32_t maxLevel = lua_isnumber(L, 3) ? ToUnsigned(lua_tonumber(L, 3)) : 0;
        const uint32_t invIndex = lua_isnumber(L, 4) ? ToUnsigned(lua_tonumber(L, 4)) : 0;
        const uint32_t classIndex = lua_isnumber(L, 5) ? ToUnsigned(lua_tonumber(L, 5)) : 0;
        const uint32_t subIndex = lua_isnumber(L, 6) ? ToUnsigned(lua_tonumber(L, 6)) : 0;
        const uint32_t page = lua_isnumber(L, 7) ? ToUnsigned(lua_tonumber(L, 7)) : 0;
        const uint32_t usable = lua_isnumber(L, 8) ? ToUnsigned(lua_tonumber(L, 8)) : 0;
        // Quality uses 0xFFFFFFFF as "no filter", because 0 is a value of its own. The same marker
        // is used for inventory type, class and subclass when their index is missing or out of
        // range.
        const uint32_t quality = lua_isnumber(L, 9) ? ToUnsigned(lua_tonumber(L, 9)) : 0xFFFFFFFFu;
        const uint32_t invType =
            invIndex >= 1 && invIndex <= kNumInvTypes ? uint32_t(kInvTypes[invIndex - 1].inventoryType) : 0xFFFFFFFFu;
        uint32_t classId = 0xFFFFFFFFu, subclassId = 0xFFFFFFFFu;
        // The subclass is looked up within the chosen class, so a subclass index without a valid
        // class index has no effect.
        if (classIndex >= 1 && classIndex <= kNumClasses) {
            classId = uint32_t(kClasses[classIndex - 1].classId);
            const std::vector<const ItemSubClassRec*> subs = ListedSubclasses(kClasses[classIndex - 1].classId);
            if (subIndex >= 1 && subIndex <= subs.size()) {
                subclassId = uint32_t(subs[subIndex - 1]->m_subClassID);
            }
        }
        CDataStore msg;
        // The server is given an offset in entries, not a page: page 3 is sent as 150.
        msg.Put(uint32_t(CMSG_AUCTION_LIST_ITEMS)).Put(AH::m_auctioneer).Put(uint32_t(uint64_t(page) * 50));
        msg.PutString(name).Put(uint8_t(minLevel)).Put(uint8_t(maxLevel)).Put(invType).Put(classId).Put(subclassId);
        msg.Put(quality).Put(uint8_t(usable));
        msg.Finalize();
        ClientServices_Send(&msg);
        AH::m_nextQueryTime = Now() + kQueryIntervalMs;
        // 0 is the marker for "no delay", so a sum that wraps to exactly 0 is stored as 1 to keep
        // the delay in force.
        if (AH::m_nextQueryTime == 0) {
            AH::m_nextQueryTime = 1;
        }
        return 0;
    }
    // Asks for a page of the player's own auctions, if the gate is open. Pages count from 0.
    static int GetOwnerAuctionItems(lua_State* L) {
        if (AH::m_auctioneer == 0 || AH::m_canGetOwnerList == 0) {
            return 0;
        }
        const uint32_t start = lua_isnumber(L, 1) ? uint32_t(uint64_t(ToUnsigned(lua_tonumber(L, 1))) * 50) : 0;
        SendGuidRequest(CMSG_AUCTION_LIST_OWNER_ITEMS, AH::m_auctioneer, {start});
        // Kept so that the refresh after a new auction asks for the page the player is looking at.
        AH::s_ownerListStart = start;
        AH::m_canGetOwnerList = 0;
        return 0;
    }
    static int GetBidderAuctionItems(lua_State* L) {
        if (AH::m_auctioneer == 0 || AH::m_canGetBidderList == 0) {
            return 0;
        }
        AH::GetBidderList(lua_isnumber(L, 1) ? uint32_t(uint64_t(ToUnsigned(lua_tonumber(L, 1))) * 50) : 0);
        return 0;
    }
    static int GetNumAuctionItems(lua_State* L) {
        AH::LIST list = AH::LIST_BROWSE;
        if (!ListArg(L, 1, "Usage: GetNumAuctionItems(\"type\")", &list)) {
            lua_pushnumber(L, 0);
            lua_pushnumber(L, 0);
            return 2;
        }
        const ListView v = AuctionLists::View(list);
        // The entries held here come first, then the number on the server, from which scripts can
        // work out the pages: 50 and 120 make three pages.
        lua_pushnumber(L, *v.count);
        lua_pushnumber(L, *v.total);
        return 2;
    }
    static int GetAuctionItemInfo(lua_State* L) {
        const AH::AuctionItemInfo* e = EntryArg(L, "Usage: GetAuctionItemInfo(\"type\", index)");
        const ItemStats_C* record = e != nullptr ? ItemRecord(e->itemId) : nullptr;
        // The twelve values are returned here as well, so scripts can unpack the same number
        // whether or not the entry and its record are there.
        if (record == nullptr) {
            lua_pushnil(L);
            lua_pushnil(L);
            lua_pushnumber(L, 1);
            lua_pushnumber(L, -1);
            lua_pushnil(L);
            for (int i = 0; i < 5; ++i) {
                lua_pushnumber(L, 0);
            }
            lua_pushnil(L);
            lua_pushnil(L);
            return 12;
        }
        char name[256];
        CGItem_C::GetFullItemName(name, sizeof name, int32_t(e->itemId), int32_t(e->randomPropertyId));
        lua_pushstring(L, name);
        PushIcon(L, record);
        lua_pushnumber(L, e->count);
        lua_pushnumber(L, record->m_quality);
        FrameScript_PushFlag(L, Usable(record));
        lua_pushnumber(L, RequiredLevel(record));
        lua_pushnumber(L, e->minBid);
        lua_pushnumber(L, e->minIncrement);
        lua_pushnumber(L, e->buyoutPrice);
        lua_pushnumber(L, e->currentBid);
        // The bidder's name may have to be fetched. Until it is cached the value is nil, and the
        // callback signals when it can be read.
        const NameCache* bidder =
            e->highBidder != 0 ? g_nameDBCache.GetRecord(e->highBidder, e->highBidder, AH::AuctionListNameQueryCallback)
                               : nullptr;
        if (bidder != nullptr) {
            lua_pushstring(L, bidder->m_name);
        } else {
            lua_pushnil(L);
        }
        const uint64_t player = ClntObjMgrGetActivePlayer();
        // The test for a player GUID of 0 keeps an entry without an owner from being shown as the
        // player's own.
        FrameScript_PushFlag(L, player != 0 && e->owner == player);
        return 12;
    }
    // Returns a band and not the exact time: 1 below 30 minutes, 2 below 2 hours, 3 below 8 hours
    // and 4 from there on. An auction with 45 minutes left gives 2, and one that is just over
    // gives 1.
    static int GetAuctionItemTimeLeft(lua_State* L) {
        const AH::AuctionItemInfo* e = EntryArg(L, "Usage: GetAuctionItemTimeLeft(\"type\", index)");
        if (e == nullptr) {
            lua_pushnumber(L, 0);
            return 1;
        }
        const uint32_t now = Now();
        // Negative while the auction still runs. Taking the signed difference keeps this right
        // when the clock wraps.
        const int32_t past = int32_t(now - e->endTime);
        if (past < 0) {
            const uint32_t left = e->endTime - now;
            lua_pushnumber(L, left < 1800000 ? 1 : (left < 7200000 ? 2 : (left < 28800000 ? 3 : 4)));
            return 1;
        }
        const uint32_t auctionId = e->auctionId;
        lua_pushnumber(L, 1);
        // An entry is removed only when it is more than 10 seconds past its end, which leaves time
        // for a late bid or notice to arrive. The removal moves the later entries down by one
        // index and signals the list, so e must not be used afterwards.
        if (uint32_t(past) > kExpiredGraceMs) {
            AH::AuctionItemExpired(auctionId);
        }
        return 1;
    }
    // Checks a bid against the entry as known here before it is sent, so that common mistakes get
    // an error at once. The server still answers with a result of its own.
    static int PlaceAuctionBid(lua_State* L) {
        const char* usage = "Usage: PlaceAuctionBid(\"type\", index, bid)";
        const AH::AuctionItemInfo* e = EntryArg(L, usage);
        const uint32_t bid = CheckIndex(L, 3, usage);
        CGPlayer_C* player = ActivePlayer();
        if (e == nullptr || player == nullptr || AH::m_auctioneer == 0) {
            return 0;
        }
        if (bid < e->minBid) {
            GameUIDisplayError(ERR_AUCTION_MIN_BID);
            return 0;
        }
        // An equal bid is refused too. This also stops a bid of 0 on an auction without a bid.
        if (bid <= e->currentBid) {
            GameUIDisplayError(ERR_AUCTION_HIGHER_BID);
            return 0;
        }
        // The increment applies once there is a bid, and reaching the buyout overrides it. With a
        // current bid of 1000 and an increment of 50, 1040 is refused and 1050 accepted; with a
        // buyout of 1030, 1040 passes. The sum is taken in 64 bits so that it cannot wrap.
        if (e->currentBid != 0 && uint64_t(bid) < uint64_t(e->currentBid) + e->minIncrement &&
            !(e->buyoutPrice != 0 && bid >= e->buyoutPrice)) {
            GameUIDisplayError(ERR_AUCTION_BID_INCREMENT);
            return 0;
        }
        if (player->GetPlayerField(PLAYER_FIELD_COINAGE) < bid) {
            GameUIDisplayError(ERR_NOT_ENOUGH_MONEY);
            return 0;
        }
        SendGuidRequest(CMSG_AUCTION_PLACE_BID, AH::m_auctioneer, {e->auctionId, bid});
        // Stored for OnAuctionCommandResult, which puts it into the browse entry when the bid is
        // accepted.
        AH::s_lastBidAmount = bid;
        return 0;
    }
    static int GetAuctionItemClasses(lua_State* L) {
        int pushed = 0;
        for (const ClassFilter& c : kClasses) {
            if (const ItemClassRec* row = ClassRow(c.classId)) {
                lua_pushstring(L, row->m_ClassName.Get());
                ++pushed;
            }
        }
        // Lua takes this as the number of results, so it must count the names pushed and not the
        // rows of the table.
        return pushed;
    }
    static int GetAuctionItemSubClasses(lua_State* L) {
        const uint32_t index = CheckIndex(L, 1, "Usage: GetAuctionItemSubClasses(index)");
        if (index < 1 || index > kNumClasses || !kClasses[index - 1].hasSubclasses) {
            return 0;
        }
        const std::vector<const ItemSubClassRec*> subs = ListedSubclasses(kClasses[index - 1].classId);
        // Lua guarantees a C function 20 free stack slots, and a class may list more subclasses
        // than that.
        lua_checkstack(L, int(subs.size()) + 1);
        for (const ItemSubClassRec* row : subs) {
            // The list name is preferred; a row without one falls back to its display name.
            const char* list = row->m_ListName.Get();
            lua_pushstring(L, list != nullptr && list[0] != '\0' ? list : row->m_DisplayName.Get());
        }
        return int(subs.size());
    }
    static int GetAuctionInvTypes(lua_State* L) {
        const char* usage = "Usage: GetAuctionInvTypes(classIndex, subClassIndex)";
        const uint32_t index = CheckIndex(L, 1, usage);
        const uint32_t sub = CheckIndex(L, 2, usage);
        if (index < 1 || index > kNumClasses || !kClasses[index - 1].hasSubclasses) {
            return 0;
        }
        const std::vector<const ItemSubClassRec*> subs = ListedSubclasses(kClasses[index - 1].classId);
        // A valid subclass without this flag bit offers no inventory types. A subclass index of 0
        // or past the end skips the test, so the whole list is returned for the class.
        if (sub >= 1 && sub <= subs.size() && (subs[sub - 1]->m_Flags & 0x200) == 0) {
            return 0;
        }
        // Pushed in table order, because QueryAuctionItems takes the place of a name in this
        // result as its inventory index.
        for (const InvTypeFilter& t : kInvTypes) {
            lua_pushstring(L, t.key);
        }
        return int(kNumInvTypes);
    }
    static int CanSendAuctionQuery(lua_State* L) { return FrameScript_PushFlag(L, CanQuery()); }
    static int SortAuctionItems(lua_State* L) {
        const char* usage = "Usage: SortAuctionItems(\"type\", \"sort\")";
        AH::LIST list = AH::LIST_BROWSE;
        const bool named = ListArg(L, 1, usage, &list);
        if (!lua_isstring(L, 2)) {
            FrameScript_DisplayError(L, "%s", usage);
        }
        const int32_t type = SortArg(lua_tostring(L, 2));
        // An unknown list or sort name changes nothing and raises no error.
        if (named && type >= 0) {
            AH::ChangeSort(list, type);
        }
        return 0;
    }
    static int SetSelectedAuctionItem(lua_State* L) {
        AH::LIST list = AH::LIST_BROWSE;
        const AH::AuctionItemInfo* e = EntryArg(L, "Usage: SetSelectedAuctionItem(\"type\", index)", &list);
        // EntryArg does not say whether the list name was known, so it is checked again. Without
        // this, an unknown name would leave list at browse and clear that selection. An index
        // without an entry clears the selection of the named list.
        if (lua_isstring(L, 1) && ListArg(L, 1, "", &list)) {
            *Selection(list) = e != nullptr ? int32_t(e->auctionId) : -1;
        }
        return 0;
    }
    // Turns the stored auction id back into a place counted from 1. It is searched on each call
    // because sorting and removals move entries; the result is 0 when nothing is selected or the
    // auction is no longer in the list.
    static int GetSelectedAuctionItem(lua_State* L) {
        AH::LIST list = AH::LIST_BROWSE;
        if (!ListArg(L, 1, "Usage: GetSelectedAuctionItem(\"type\")", &list)) {
            lua_pushnumber(L, 0);
            return 1;
        }
        const int32_t selected = *Selection(list);
        uint32_t place = 0;
        for (uint32_t i = 0; selected != -1 && i < AH::NumEntries(list); ++i) {
            if (int32_t(AH::Entry(list, i)->auctionId) == selected) {
                place = i + 1;
                break;
            }
        }
        lua_pushnumber(L, place);
        return 1;
    }
    static int IsAuctionSortReversed(lua_State* L) {
        const char* usage = "Usage: IsAuctionSortReversed(\"type\", \"sort\")";
        AH::LIST list = AH::LIST_BROWSE;
        const bool named = ListArg(L, 1, usage, &list);
        if (!lua_isstring(L, 2)) {
            FrameScript_DisplayError(L, "%s", usage);
        }
        const int32_t type = SortArg(lua_tostring(L, 2));
        // For an unknown sort name and for "name" the function returns no value at all, which a
        // script sees as nil.
        if (type < 0 || type == AH::AUCTION_SORT_NAME) {
            return 0;
        }
        const AH::SortCriterion* c = AH::Criteria(list);
        for (uint32_t i = 0; named && i < AH::NUM_SORT_TYPES; ++i) {
            if (c[i].type == type) {
                return FrameScript_PushFlag(L, c[i].reversed != 0);
            }
        }
        // Reached for an unknown list name, where the loop does not run.
        return FrameScript_PushFlag(L, false);
    }

    // The names scripts call and the functions behind them. Registering and unregistering use this
    // one table, so a function added here is covered by both.
    static constexpr FrameScript_Method kRows[] = {
        {"CloseAuctionHouse", CloseAuctionHouse},
        {"GetAuctionHouseDepositRate", GetAuctionHouseDepositRate},
        {"CalculateAuctionDeposit", CalculateAuctionDeposit},
        {"ClickAuctionSellItemButton", ClickAuctionSellItemButton},
        {"GetAuctionSellItemInfo", GetAuctionSellItemInfo},
        {"StartAuction", StartAuction},
        {"QueryAuctionItems", QueryAuctionItems},
        {"GetOwnerAuctionItems", GetOwnerAuctionItems},
        {"GetBidderAuctionItems", GetBidderAuctionItems},
        {"GetNumAuctionItems", GetNumAuctionItems},
        {"GetAuctionItemInfo", GetAuctionItemInfo},
        {"GetAuctionItemTimeLeft", GetAuctionItemTimeLeft},
        {"PlaceAuctionBid", PlaceAuctionBid},
        {"GetAuctionItemClasses", GetAuctionItemClasses},
        {"GetAuctionItemSubClasses", GetAuctionItemSubClasses},
        {"GetAuctionInvTypes", GetAuctionInvTypes},
        {"CanSendAuctionQuery", CanSendAuctionQuery},
        {"SortAuctionItems", SortAuctionItems},
        {"SetSelectedAuctionItem", SetSelectedAuctionItem},
        {"GetSelectedAuctionItem", GetSelectedAuctionItem},
        {"IsAuctionSortReversed", IsAuctionSortReversed},
    };
};

void AH::RegisterScriptFunctions() {
    FrameScript_RegisterFunctions(AuctionScript::kRows);
}

void AH::UnregisterScriptFunctions() {
    FrameScript_UnregisterFunctions(AuctionScript::kRows);
}
