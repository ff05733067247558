// The active player at vendors and loot: the requests it sends, the vendor
// list and loot slots the answers fill (the merchant and loot panels read
// them), and the rules that decide whether a loot answer is taken.

#include <cstring>

#include "base/Quarn.h"
#include "dbcache/DBCache.h"
#include "objects/GameErrors.h"
#include "objects/GameUI.h"
#include "objects/ObjMgr.h"
#include "objects/player/Player_C.h"
#include "objects/player/PlayerInternal.h"
#include "objects/player/PlayerServices.h"
#include "sound/Sound.h"

using namespace gameerror;
using namespace playerinternal;

// Sends the active player's vendor, loot and gift wrap requests and turns the answers into tables,
// panel updates, error lines and chat text. OnVendorEvent and OnLootEvent receive the answers,
// look up the active player first, then pass the message to a handler by its id. The handlers fill
// two file-wide tables that PlayerVendorItems and the loot getters read. Loot hangs on two player
// fields: m_lootSource holds what was asked for and decides whether an answer is taken, while
// m_unitBeingLooted holds what is open and gates release, slot removal and the money request.
uint64_t CGPlayer_C::s_lastVendorListReceived = 0;
// The paper held from StartGiftWrap until GiftWrap or CancelGiftWrap; zero means no wrap is under
// way.
uint64_t CGPlayer_C::s_giftWrapItem = 0;

namespace {

constexpr uint32_t kChatSystem = 9;
constexpr uint32_t kLootAnim = 50;
constexpr uint32_t kMovingMask = 0x10FF;  // moving, strafing, turning, pitching, falling

// A slot of 0 marks an entry as empty. Clearing resets that field alone, so the other fields of an
// empty entry can be left from an earlier list.
VendorItem s_vendorItems[MAX_VENDOR_ITEMS];
// Indexed by the slot number in the message, not by order of arrival, so gaps between filled slots
// are normal.
LootSlot s_lootSlots[MAX_LOOT_ITEMS];

// --- vendors -----------------------------------------------------------------

void OnVendorInventory(CDataStore* msg) {
    // The old list goes before anything is read, so a message too short for its header leaves an
    // empty list and not the previous vendor's items.
    for (VendorItem& item : s_vendorItems) {
        item.slot = 0;
    }
    uint64_t vendor = 0;
    uint8_t count = 0;
    if (!ObjMessageRead(msg, vendor, count)) {
        return;
    }
    // Names the owner of the table. OnQuantityUpdate and OnBuyFailed compare against it before
    // they change an entry.
    CGPlayer_C::s_lastVendorListReceived = vendor;
    uint8_t reason = 0;
    if (count > 0) {
        // A list longer than the buffer is malformed: the entries past its
        // end are skipped.
        uint32_t kept = count < MAX_VENDOR_ITEMS ? count : MAX_VENDOR_ITEMS;
        for (uint32_t i = 0; i < count; ++i) {
            VendorItem item = {};
            if (!ObjMessageRead(msg, item.slot, item.itemId, item.displayId, item.available, item.price, item.extra,
                                item.stack)) {
                // A cut list is dropped whole.
                for (VendorItem& entry : s_vendorItems) {
                    entry.slot = 0;
                }
                return;
            }
            // The loop runs to count, not kept, so the surplus entries are still consumed from the
            // message; they land in the local item and go no further.
            if (i < kept) {
                s_vendorItems[i] = item;
            }
        }
        count = uint8_t(kept);
    } else {
        // An empty list carries one more byte that says why it is empty.
        if (!ObjMessageRead(msg, reason)) {
            return;
        }
        static const char* const kReasons[] = {"Vendor has no inventory", "I don't think he likes you very much",
                                               "You are too far away", "Vendor is dead", "You can't shop while dead."};
        if (reason < 5) {
            ConsoleWrite(kReasons[reason], COLOR_T(0));
        }
    }
    // An empty list with reason 0 still opens the merchant panel, after its console line. Any
    // other reason leaves the panel alone, and one of 5 or more prints nothing either.
    if (count > 0 || reason == 0) {
        GameUISetMerchant(vendor, s_vendorItems, count);
    }
}

// Result 0 needs no action. Any other result unlocks the item named in the answer, including codes
// without an error text such as 5, so a refused sale does not leave the item locked.
void OnSellResponse(CDataStore* msg) {
    uint64_t vendor = 0, item = 0;
    uint8_t result = 0;
    msg->Get(vendor, item, result);
    if (msg->IsOverrun() || result == 0) {
        return;
    }
    switch (result) {
        case 1: GameUIDisplayError(ERR_ITEM_NOT_FOUND); break;
        case 2: GameUIDisplayError(ERR_VENDOR_NOT_INTERESTED); break;
        case 3: GameUIDisplayError(ERR_VENDOR_HATES_YOU); break;
        case 4: GameUIDisplayError(ERR_NOT_OWNER); break;
        case 6: GameUIDisplayError(ERR_DESTROY_NONEMPTY_BAG); break;
        default: break;
    }
    if (item != 0) {
        GameUIUnlockItem(item);
    }
}

void OnQuantityUpdate(CDataStore* msg) {
    uint64_t vendor = 0;
    uint32_t slot = 0;
    int32_t available = 0;
    if (!ObjMessageRead(msg, vendor, slot, available)) {
        return;
    }
    // Slot numbers mean something only within one vendor's list, so the table changes only for the
    // vendor that filled it. The panel call below is made either way and gets the vendor to judge
    // by.
    if (vendor == CGPlayer_C::s_lastVendorListReceived) {
        for (VendorItem& item : s_vendorItems) {
            if (item.slot == slot) {
                item.available = available;
            }
        }
    }
    GameUIUpdateItemQuantity(vendor, slot, available);
}

void OnBuyFailed(CDataStore* msg) {
    uint64_t vendor = 0;
    uint32_t slot = 0;
    uint8_t reason = 0;
    if (!ObjMessageRead(msg, vendor, slot, reason)) {
        return;
    }
    // Reason 1 also sets the stock to zero in the table; reason 7 shows the same error but leaves
    // the stock as it was.
    if (reason == 1 && vendor == CGPlayer_C::s_lastVendorListReceived) {
        for (VendorItem& item : s_vendorItems) {
            // Empty entries have slot 0, so without the second test a failure that names slot 0
            // would match every one of them and notify the panel each time.
            if (item.slot == slot && slot != 0) {
                item.available = 0;
                GameUIUpdateItemQuantity(vendor, slot, 0);
            }
        }
    }
    switch (reason) {
        case 1:
        case 7: GameUIDisplayError(ERR_VENDOR_SOLD_OUT); break;
        case 2: GameUIDisplayError(ERR_NOT_ENOUGH_MONEY); break;
        case 4: GameUIDisplayError(ERR_VENDOR_HATES_YOU); break;
        case 5: GameUIDisplayError(ERR_VENDOR_TOO_FAR); break;
        case 8: GameUIDisplayError(ERR_ITEM_MAX_COUNT); break;
        // Listed so that reason 6 stays silent and does not reach the default error.
        case 6: break;
        default: GameUIDisplayError(ERR_ITEM_NOT_FOUND); break;
    }
}

// --- loot --------------------------------------------------------------------

void OnLootResponse(CGPlayer_C* player, CDataStore* msg) {
    uint64_t object = 0;
    uint8_t type = 0;
    if (!ObjMessageRead(msg, object, type)) {
        return;
    }
    // An answer is taken if it names the object asked for, or if nothing was asked for and its
    // type is 2 to 4. With m_lootSource 0, type 3 is taken and type 1 refused; with m_lootSource
    // set to one object, an answer for another is refused whatever its type.
    bool accepted = (player->m_lootSource != 0 && player->m_lootSource == object) ||
                    (player->m_lootSource == 0 && type >= 2 && type <= 4);
    if (!accepted) {
        // A refused answer that did open loot is given back with a release request. Type 0 carries
        // only an error, so there is nothing to release.
        if (type != 0) {
            CGPlayer_C::LootRelease(object);
        }
        player->m_lootSource = 0;
        return;
    }
    if (type == 0) {
        uint8_t error = 0;
        msg->Get(error);
        switch (error) {
            case 4: GameUIDisplayError(ERR_LOOT_TOO_FAR); break;
            case 5: GameUIDisplayError(ERR_LOOT_BAD_FACING); break;
            case 6: GameUIDisplayError(ERR_LOOT_LOCKED); break;
            case 8: GameUIDisplayError(ERR_LOOT_NOTSTANDING); break;
            case 9: GameUIDisplayError(ERR_LOOT_STUNNED); break;
            default: GameUIDisplayError(ERR_LOOT_DIDNT_KILL); break;
        }
        // The failure ends the pending request, and the movement animation takes over from the
        // loot animation that LootUnit started.
        player->m_lootSource = 0;
        player->PlayMovementAnim();
        return;
    }
    uint32_t copper = 0;
    uint8_t count = 0;
    if (!ObjMessageRead(msg, copper, count)) {
        return;
    }
    if (OBJECT_PTR(object) == nullptr) {
        GameUIDisplayError(ERR_LOOT_DIDNT_KILL);
        return;
    }
    // From here on OnLootReleased, OnLootSlotRemoved and LootMoney act on this object; while the
    // field is zero, slot removals and money requests are ignored.
    player->m_unitBeingLooted = object;
    std::memset(s_lootSlots, 0, sizeof s_lootSlots);
    // At most 16 entries are taken; the rest of a longer answer stays unread.
    uint32_t entries = count < MAX_LOOT_ITEMS ? count : MAX_LOOT_ITEMS;
    // Unlike a cut vendor list, a cut loot list keeps the entries already stored and the panel
    // still opens. The broken entry stays in the local and never reaches the table.
    for (uint32_t i = 0; i < entries; ++i) {
        uint8_t slot = 0;
        LootSlot entry = {};
        if (!ObjMessageRead(msg, slot, entry.itemId, entry.quantity, entry.displayId, entry.seed,
                            entry.randomPropertiesId)) {
            break;
        }
        // The index comes from the message, so it is checked before the write; an entry with a
        // slot out of range is dropped and the loop goes on.
        if (slot < MAX_LOOT_ITEMS) {
            s_lootSlots[slot] = entry;
        }
    }
    GameUIOpenLoot(object, copper, type);
    // The player may have begun to move while the answer was on its way, in which case the loot
    // just opened is closed again. This mask is narrower than kMovingMask: bit 0x1000 blocks a
    // request in LootUnit but does not close the loot here.
    if ((player->m_move.m_moveFlags & 0xFF) != 0) {
        GameUICloseLoot(1, 1);
    }
}

void OnLootReleased(CGPlayer_C* player, CDataStore* msg) {
    uint64_t object = 0;
    uint8_t released = 0;
    msg->Get(object, released);
    // The object must match the open one, so a late release for an earlier object cannot close the
    // current loot.
    if (msg->IsOverrun() || released == 0 || object != player->m_unitBeingLooted) {
        return;
    }
    player->m_unitBeingLooted = 0;
    player->ClearAnimation(kLootAnim);
    player->PlayMovementAnim();
    GameUICloseLoot(0, 0);
}

void OnLootSlotRemoved(CGPlayer_C* player, CDataStore* msg) {
    uint8_t slot = 0;
    msg->Get(slot);
    if (msg->IsOverrun() || slot >= MAX_LOOT_ITEMS || player->m_unitBeingLooted == 0 ||
        OBJECT_PTR(player->m_unitBeingLooted) == nullptr) {
        return;
    }
    s_lootSlots[slot] = LootSlot{};
    GameUIClearLootSlot(slot);
}

void OnLootMoneyNotify(CDataStore* msg) {
    uint32_t copper = 0;
    msg->Get(copper);
    if (msg->IsOverrun() || copper == 0) {
        return;
    }
    char money[128], text[256];
    PlayerFormatMoney(copper, money, sizeof money);
    QStrFormatText(text, sizeof text, GameUIGetText("LOOT_MONEY_SPLIT"), money);
    GameUIAddChatMessage(text, kChatSystem);
}

void OnSplitMoneyNotify(CGPlayer_C* player, CDataStore* msg) {
    uint64_t looter = 0;
    uint32_t total = 0, share = 0;
    msg->Get(looter, total, share);
    if (msg->IsOverrun() || total == 0 || share == 0) {
        return;
    }
    // The looter's name must be in the cache even for the player's own line; without a record no
    // line is shown.
    const NameCache* name = g_nameDBCache.GetRecord(looter);
    if (name == nullptr) {
        return;
    }
    char totalText[128], shareText[128], text[256];
    PlayerFormatMoney(total, totalText, sizeof totalText);
    // The player's own line gives only the total, while another looter's line gives the name, the
    // total and the share.
    if (looter == player->GetGUID()) {
        QStrFormatText(text, sizeof text, GameUIGetText("SPLIT_MONEY_SPLIT_SELF"), totalText);
    } else {
        PlayerFormatMoney(share, shareText, sizeof shareText);
        QStrFormatText(text, sizeof text, GameUIGetText("SPLIT_MONEY_SPLIT"), name->m_name, totalText, shareText);
    }
    GameUIAddChatMessage(text, kChatSystem);
}

// The member pointer lets one bounds check serve all the unsigned fields. A slot out of range
// reads as 0, the same as an empty one.
uint32_t LootField(uint32_t slot, uint32_t LootSlot::*field) {
    return slot < MAX_LOOT_ITEMS ? s_lootSlots[slot].*field : 0;
}

}  // namespace

// --- the answers ---------------------------------------------------------------

/// The vendor answers; 0 without an active player.
int OnVendorEvent(void*, uint32_t msgId, uint32_t, CDataStore* msg) {
    if (ActivePlayer() == nullptr) {
        SkipRest(msg);
        return 0;
    }
    switch (msgId) {
        case SMSG_VENDOR_INVENTORY: OnVendorInventory(msg); return 1;
        case SMSG_SELL_RESPONSE: OnSellResponse(msg); return 1;
        case SMSG_BUY_QUANTITY_UPDATE: OnQuantityUpdate(msg); return 1;
        case SMSG_BUY_FAILED: OnBuyFailed(msg); return 1;
        default: return 0;
    }
}

/// The loot answers; 0 (the message dropped) without an active player.
int OnLootEvent(void*, uint32_t msgId, uint32_t, CDataStore* msg) {
    CGPlayer_C* player = ActivePlayer();
    if (player == nullptr) {
        SkipRest(msg);
        return 0;
    }
    switch (msgId) {
        case SMSG_LOOT_RESPONSE: OnLootResponse(player, msg); return 1;
        case SMSG_LOOT_RELEASED: OnLootReleased(player, msg); return 1;
        case SMSG_LOOT_SLOT_REMOVED: OnLootSlotRemoved(player, msg); return 1;
        case SMSG_LOOT_MONEY_NOTIFY: OnLootMoneyNotify(msg); return 1;
        // The fields are read and discarded, so this notice consumes its message and changes
        // nothing.
        case SMSG_LOOT_ITEM_NOTIFY: {
            uint64_t guid = 0;
            uint8_t a = 0, b = 0;
            int32_t c = 0;
            char text[64];
            msg->Get(guid, a, b, c);
            msg->GetString(text, sizeof text);
            return 1;
        }
        case SMSG_LOOT_CLEAR_MONEY: GameUICoinsCleared(); return 1;
        case SMSG_LOOT_MONEY_SPLIT: OnSplitMoneyNotify(player, msg); return 1;
        default: return 0;
    }
}

// Points at the live table, which the next vendor list overwrites; readers must skip entries whose
// slot is 0.
const VendorItem* PlayerVendorItems() { return s_vendorItems; }

uint64_t PlayerLastVendorListReceived() { return CGPlayer_C::s_lastVendorListReceived; }

/// "12 Gold, 3 Copper": the non-zero parts, largest first.
void PlayerFormatMoney(uint32_t copper, char* out, uint32_t size) {
    static const char* const kCoins[3] = {"GOLD", "SILVER", "COPPER"};
    // 120003 splits into 12, 0 and 3: 120003 / 10000 is 12, the remainder 3 holds no whole
    // hundred, and 3 are left. The zero part is skipped below, and an amount of 0 gives an empty
    // text.
    const uint32_t parts[3] = {copper / 10000, (copper % 10000) / 100, copper % 100};
    if (size == 0) {
        return;
    }
    out[0] = '\0';
    uint32_t used = 0;
    for (uint32_t i = 0; i < 3; ++i) {
        if (parts[i] == 0 || used + 1 >= size) {
            continue;
        }
        // The comma depends on whether text was written, not on the coin's index, so the first
        // non-zero part never starts with one.
        int n = QStrFormatText(out + used, size - used, used == 0 ? "%d %s" : ", %d %s", int32_t(parts[i]),
                               GameUIGetText(kCoins[i]));
        if (n > 0) {
            // Keeps used at size - 1 or less even if the formatter reports more than fitted. With
            // size 8, used 0 and n 12, used becomes 7 and the remaining parts are skipped.
            used += uint32_t(n) < size - used ? uint32_t(n) : size - used - 1;
        }
    }
}

// --- the loot slots --------------------------------------------------------

uint32_t CGPlayer_C::GetLootItem(uint32_t slot) { return LootField(slot, &LootSlot::itemId); }

uint32_t CGPlayer_C::GetLootItemDisplayID(uint32_t slot) { return LootField(slot, &LootSlot::displayId); }

uint32_t CGPlayer_C::GetLootItemQuantity(uint32_t slot) { return LootField(slot, &LootSlot::quantity); }

// The seed is signed, so LootField cannot serve it and the bounds check is repeated.
int32_t CGPlayer_C::GetLootItemSeed(uint32_t slot) { return slot < MAX_LOOT_ITEMS ? s_lootSlots[slot].seed : 0; }

uint32_t CGPlayer_C::GetLootItemRandomPropertiesID(uint32_t slot) {
    return LootField(slot, &LootSlot::randomPropertiesId);
}

// --- inventory addressing --------------------------------------------------

bool CGPlayer_C::GetPackAndSlot(uint64_t item, uint8_t* bag, uint8_t* slot) const {
    *bag = 255;
    *slot = 255;
    CGObject_C* object = item != 0 ? OBJECT_PTR(item) : nullptr;
    if (object == nullptr || !object->IsA(TYPE_ITEM)) {
        return false;
    }
    uint64_t holder = FieldGUID(static_cast<CGItem_C*>(object)->m_block, ITEM_FIELD_CONTAINED);
    // An item held directly by the player keeps bag at 255, and its slot is its index on the
    // player.
    if (holder == GetGUID()) {
        uint8_t index = GetBagIndex(item);
        *slot = index;
        return index != 255;
    }
    *bag = GetBagIndex(holder);
    // When the lookup fails from here on, slot stays 255 but bag may already be set, so only the
    // return value tells success.
    const CGContainer_C* container = ObjectOf<CGContainer_C>(holder, TYPE_CONTAINER);
    if (container == nullptr) {
        return false;
    }
    uint32_t count = ContainerSlotCount(container);
    // The limit of 255 keeps the index within a byte and clear of 255, which stands for no slot.
    for (uint32_t i = 0; i < count && i < 255; ++i) {
        if (ContainerSlotGUID(container, i) == item) {
            *slot = uint8_t(i);
            return true;
        }
    }
    return false;
}

// --- the requests ------------------------------------------------------------

void CGPlayer_C::SellItem(uint64_t vendor, uint64_t item, uint8_t count) {
    CDataStore msg;
    msg.Put(uint32_t(CMSG_SELL_ITEM)).Put(vendor).Put(item).Put(count);
    Send(msg);
}

void CGPlayer_C::XBuyItem(uint64_t vendor, uint32_t itemId, uint8_t count, uint8_t flag) {
    CDataStore msg;
    msg.Put(uint32_t(CMSG_BUY_ITEM)).Put(vendor).Put(itemId).Put(count).Put(flag);
    Send(msg);
}

void CGPlayer_C::XBuyItemInSlot(uint64_t vendor, uint32_t itemId, uint8_t count, uint64_t bag, uint8_t slot) {
    CDataStore msg;
    // The message order differs from the parameter order: bag and slot go before count.
    msg.Put(uint32_t(CMSG_BUY_ITEM_IN_SLOT)).Put(vendor).Put(itemId).Put(bag).Put(slot).Put(count);
    Send(msg);
}

/// Asks to loot a unit, walking to it first when the range flag asks and it
/// is out of reach.
void CGPlayer_C::LootUnit(uint64_t unit, int rangeFlag) {
    CGObject_C* object = unit != 0 ? OBJECT_PTR(unit) : nullptr;
    if (object == nullptr || !object->IsA(TYPE_UNIT)) {
        return;
    }
    CGUnit_C* target = static_cast<CGUnit_C*>(object);
    if (!CanLoot(target) || !target->CanBeLooted(OsGetAsyncTimeMsPrecise()) ||
        (m_move.m_moveFlags & kMovingMask) != 0) {
        return;
    }
    if (rangeFlag != 0) {
        NVeltrax::C3Vector a = GetPosition(), b = target->GetPosition();
        float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
        // Both sides are squared, so no root is needed: an offset of 3, 4, 0 gives 25. If tracking
        // cannot start, the request is sent from here anyway and the answer decides.
        if (dx * dx + dy * dy + dz * dz > GetPlayerLootReachSq(unit) && SetTrackingTarget(unit, TRACK_LOOT)) {
            return;
        }
    }
    GameUICloseLoot(1, 0);
    CDataStore msg;
    msg.Put(uint32_t(CMSG_LOOT)).Put(unit);
    Send(msg);
    // Without this, OnLootResponse would refuse an answer of type 1 for the unit.
    m_lootSource = unit;
    PlayAnimation(kLootAnim);
}

// A walk to a corpse ends in the loot request.
void PlayerLootOnArrival(uint64_t unit) {
    if (CGPlayer_C* player = ActivePlayer()) {
        // The range flag is 0, so arriving cannot start another walk.
        player->LootUnit(unit, 0);
    }
}

void CGPlayer_C::LootMoney() const {
    // The request names no object, so it is sent only while loot is open.
    if (m_unitBeingLooted == 0) {
        return;
    }
    CDataStore msg;
    msg.Put(uint32_t(CMSG_LOOT_MONEY));
    Send(msg);
}

// Only sends the request. m_unitBeingLooted is cleared by OnLootReleased when the answer comes.
void CGPlayer_C::LootRelease(uint64_t object) {
    CDataStore msg;
    msg.Put(uint32_t(CMSG_LOOT_RELEASE)).Put(object);
    Send(msg);
}

// The table is left as it is; the slot empties when OnLootSlotRemoved gets its notice.
void CGPlayer_C::AutoStoreLootItem(uint8_t lootSlot) {
    CDataStore msg;
    msg.Put(uint32_t(CMSG_AUTOSTORE_LOOT_ITEM)).Put(lootSlot);
    Send(msg);
}

void CGPlayer_C::PutLootInSlot(uint64_t bag, uint8_t slot, uint8_t lootSlot) const {
    CDataStore msg;
    msg.Put(uint32_t(CMSG_STORE_LOOT_IN_SLOT)).Put(GetBagIndex(bag)).Put(slot).Put(lootSlot);
    Send(msg);
}

/// A cast that opens a game object succeeded: its loot is awaited.
void CGPlayer_C::OnLootGameObject(uint64_t object) {
    m_lootSource = object;
    if ((GetUnitFlags() & 0x10000000) == 0) {
        PlayAnimation(kLootAnim);
    }
}

void CGPlayer_C::OpenLootItem(uint64_t item) {
    uint8_t bag = 255, slot = 255;
    GetPackAndSlot(item, &bag, &slot);
    // Lets OnLootResponse take the answer that names this item. OpenWrappedItem sends the same
    // request without setting it.
    m_lootSource = item;
    CDataStore msg;
    msg.Put(uint32_t(CMSG_OPEN_ITEM)).Put(bag).Put(slot);
    Send(msg);
}

void CGPlayer_C::OpenWrappedItem(uint64_t item) const {
    uint8_t bag = 255, slot = 255;
    GetPackAndSlot(item, &bag, &slot);
    SndInterfacePlayInterfaceSound("UnwrapGift");
    CDataStore msg;
    msg.Put(uint32_t(CMSG_OPEN_ITEM)).Put(bag).Put(slot);
    Send(msg);
}

/// Holds the wrapping paper until the player picks the item to wrap.
void CGPlayer_C::StartGiftWrap(uint64_t paper) {
    s_giftWrapItem = paper;
    GameUILockItem(paper);
    GameUISetCursorMode(1);
}

void CGPlayer_C::CancelGiftWrap() {
    const uint64_t paper = s_giftWrapItem;
    s_giftWrapItem = 0;
    if (paper != 0) {
        GameUIUnlockItem(paper);
    }
    // The cursor leaves its wrap mode whether or not a wrap was under way.
    GameUISetCursorMode(0);
}

void CGPlayer_C::GiftWrap(uint64_t item) {
    uint64_t paper = s_giftWrapItem;
    if (paper == 0 || OBJECT_PTR(paper) == nullptr) {
        return;
    }
    uint8_t paperBag = 255, paperSlot = 255, itemBag = 255, itemSlot = 255;
    GetPackAndSlot(paper, &paperBag, &paperSlot);
    GetPackAndSlot(item, &itemBag, &itemSlot);
    CDataStore msg;
    msg.Put(uint32_t(CMSG_WRAP_ITEM)).Put(paperBag).Put(paperSlot).Put(itemBag).Put(itemSlot);
    Send(msg);
    // Undoes both effects of StartGiftWrap, the lock and the cursor mode, as soon as the request
    // is sent and without waiting for an answer.
    GameUIUnlockItem(paper);
    s_giftWrapItem = 0;
    GameUISetCursorMode(0);
}

/// Moves count items of a stack; nothing without a source bag or a count.
void CGPlayer_C::SplitItem(uint64_t srcBag, uint8_t srcSlot, uint64_t dstBag, uint8_t dstSlot, uint8_t count) const {
    if (srcBag == 0 || count == 0) {
        return;
    }
    CDataStore msg;
    msg.Put(uint32_t(CMSG_SPLIT_ITEM)).Put(GetBagIndex(srcBag)).Put(srcSlot).Put(GetBagIndex(dstBag)).Put(dstSlot).Put(count);
    Send(msg);
}

/// Stores an item in a bag; nothing when the bag is neither carried nor the
/// player itself.
void CGPlayer_C::AutoStoreItemInBag(uint64_t srcBag, uint8_t srcSlot, uint64_t dstBag) const {
    if (srcBag == 0) {
        return;
    }
    uint8_t dst = GetBagIndex(dstBag);
    // An index of 255 alone does not mean a bad target, as it is let through for the player's own
    // guid; for any other guid it means the bag is not carried.
    if (dst == 255 && dstBag != GetGUID()) {
        return;
    }
    CDataStore msg;
    msg.Put(uint32_t(CMSG_AUTOSTORE_BAG_ITEM)).Put(GetBagIndex(srcBag)).Put(srcSlot).Put(dst);
    Send(msg);
}
