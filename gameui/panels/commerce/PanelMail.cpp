// The mailbox windows: the send form (recipient, texts, one attached item,
// money or cash on delivery, stationery and package), the inbox the world
// server lists, and every request on a mail, each answered by one command
// result.

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "base/String.h"
#include "db/ClientDB.h"
#include "dbcache/DBCache.h"
#include "events/Events.h"
#include "gameui/panels/framework/PanelInternal.h"
#include "gameui/panels/framework/Framework.h"
#include "gameui/panels/commerce/Commerce.h"
#include "net/ClientServices.h"
#include "objects/Objects.h"
#include "ui/FrameScript.h"

using namespace panelinternal;
using namespace panelservices;
using namespace gameerror;

// The guid of the open mailbox, or zero. CanAsk requires it, and SendMailRequest puts it into the
// requests on a mail.
uint64_t CGMailInfo::m_object = 0;
// The attached item, or zero. It stays locked in its bag while attached; the container and slot
// beside it remember where it came from, so that it can go back onto the cursor.
uint64_t CGMailInfo::m_sendItem = 0;
uint64_t CGMailInfo::m_sendItemContainer = 0;
uint8_t CGMailInfo::m_sendItemSlot = 0;
// Money to enclose. SendMail refuses a mail that has both this and a cash on delivery amount.
int32_t CGMailInfo::m_sendMoney = 0;
int32_t CGMailInfo::m_sendCOD = 0;
// Set when a mail goes out and cleared by its result or by ClearSendState; it keeps a second send
// from starting.
int32_t CGMailInfo::m_sendPending = 0;
// A single flag shared by sending, listing and the requests made through Ask, so one unanswered
// request holds back the others. Both message handlers clear it.
int32_t CGMailInfo::m_commandPending = 0;
// The time from which the inbox may be requested again. Zero is reserved for "no request made
// yet".
uint32_t CGMailInfo::m_nextUpdateTime = 0;
// A pool of owned records that grows but does not shrink before ShutdownGame. Only the first
// m_numInboxItems hold mails; what lies behind them is stale.
std::vector<CGMailInfo::MailboxItemInfo*> CGMailInfo::m_inbox;
int32_t CGMailInfo::m_numInboxItems = 0;
// Owned entries, built once from the stationery table and re-sorted by UpdateStationeryList, so an
// entry's index can change.
std::vector<CGMailInfo::StationeryInfo*> CGMailInfo::m_stationeryList;
int32_t CGMailInfo::m_numStationeries = 0;
// Item records still awaited from the cache. The callback that brings it to zero builds the sorted
// list.
int32_t CGMailInfo::m_pendingStationeryCallbacks = 0;
// A stationery id rather than a list index, because sorting moves the entries. Zero means none is
// chosen.
int32_t CGMailInfo::m_selectedStationery = 0;
int32_t CGMailInfo::m_selectedPackage = 0;

namespace {

enum : uint32_t {
    CMSG_SEND_MAIL = 566,
    SMSG_SEND_MAIL_RESULT = 567,
    CMSG_GET_MAIL_LIST = 568,
    SMSG_MAIL_LIST_RESULT = 569,
    CMSG_MAIL_TAKE_MONEY = 579,
    CMSG_MAIL_TAKE_ITEM = 580,
    CMSG_MAIL_MARK_AS_READ = 581,
    CMSG_MAIL_RETURN_TO_SENDER = 582,
    CMSG_MAIL_DELETE = 583,
    CMSG_MAIL_CREATE_TEXT_ITEM = 584,
};
enum : uint32_t {
    EVENT_MAIL_SHOW = 381,
    EVENT_MAIL_CLOSED = 382,
    EVENT_SEND_MAIL_MONEY_CHANGED = 383,
    EVENT_SEND_MAIL_COD_CHANGED = 384,
    EVENT_MAIL_SEND_INFO_UPDATE = 385,
    EVENT_MAIL_SEND_SUCCESS = 386,
    EVENT_MAIL_INBOX_UPDATE = 387,
};
// The command number that a mail result carries; OnMailCommandResult uses it to tell which request
// was answered.
enum : uint32_t {
    MAIL_SEND = 0,
    MAIL_MONEY_TAKEN = 1,
    MAIL_ITEM_TAKEN = 2,
    MAIL_RETURNED = 3,
    MAIL_DELETED = 4,
    MAIL_MADE_PERMANENT = 5
};
// A starting size, not a limit: OnMailListResult adds records when a longer list arrives.
constexpr uint32_t kInitialRecords = 8;
constexpr uint32_t kPostage = 30;
constexpr uint32_t kInboxRefreshMs = 60000;

using Mail = CGMailInfo::MailboxItemInfo;

CGPlayer_C* ActivePlayer() { return static_cast<CGPlayer_C*>(OBJECT_PTR(ClntObjMgrGetActivePlayer())); }

// Returns 0 without a player, which an amount of 0 would still pass, so callers test for the
// player as well.
uint32_t PlayerMoney() {
    CGPlayer_C* player = ActivePlayer();
    return player != nullptr ? player->GetPlayerField(PLAYER_FIELD_COINAGE) : 0;
}

// Sends without marking a command as pending. Requests that must hold back others go through
// MailScript::Ask instead.
void SendMailRequest(uint32_t id, uint32_t mailId) { SendGuidRequest(id, CGMailInfo::Object(), {mailId}); }

// A mail that may be deleted: a payment, one that cannot go back, one not
// from a player, or one that carries nothing.
bool CanDelete(const Mail& m) {
    // DeleteInboxItem and InboxItemCanDelete share this test, so what scripts are told agrees with
    // what is sent.
    return (m.flags & (CGMailInfo::MAIL_FLAG_NO_RETURN | CGMailInfo::MAIL_FLAG_COD_PAYMENT)) != 0 || m.mailType != 0 ||
           (m.itemId == 0 && m.money == 0);
}

Mail* FindMail(uint32_t mailId) {
    // The search covers the live records only, so a stale one behind the count cannot match.
    for (int32_t i = 0; i < CGMailInfo::NumInboxItems(); ++i) {
        const Mail* m = CGMailInfo::InboxItem(uint32_t(i));
        if (m->mailId == mailId) {
            return const_cast<Mail*>(m);
        }
    }
    return nullptr;
}

// The icon path below the icon folder, at most 259 characters, with an
// optional extension.
void IconFile(char* out, uint32_t size, const char* icon, const char* extension) {
    // Folder and icon are joined by a backslash: folder "A", icon "B" and extension ".ztx" give
    // "A\B.ztx". Without a folder the separator is left out too. The limit applies before the
    // extension, so an output of 264 bytes holds 259 characters, a four-character extension and
    // the terminator.
    const char* folder = ClientDBStringLookup(3);
    const bool hasFolder = folder != nullptr && folder[0] != '\0';
    char path[260];
    QStrPrintf(path, sizeof path, "%s%s%s", hasFolder ? folder : "", hasFolder ? "\\" : "",
               icon != nullptr ? icon : "");
    QStrPrintf(out, size, "%s%s", path, extension);
}

// The return value is the number of results pushed, so a script function can end with this call.
int PushText(lua_State* L, const char* text) {
    if (text != nullptr) {
        lua_pushstring(L, text);
    } else {
        lua_pushnil(L);
    }
    return 1;
}

// The stationery of a list entry and its item record (null when missing).
const ItemStats_C* StationeryItem(const CGMailInfo::StationeryInfo& s) { return ItemRecord(s.itemId); }

// Either the table marks it as always available, or the player carries one. ownedItem is only as
// fresh as the last UpdateStationeryList.
bool StationeryUsable(const CGMailInfo::StationeryInfo& s) { return s.alwaysAvailable != 0 || s.ownedItem != 0; }

// Order: usable before unusable, owned before unowned, entries with an item record before those
// without, then by price, then by name without regard to case. Usable entries have to lead,
// because scripts address the list as 1 to m_numStationeries.
bool QSortStationery(const CGMailInfo::StationeryInfo* a, const CGMailInfo::StationeryInfo* b) {
    const bool ua = StationeryUsable(*a), ub = StationeryUsable(*b);
    if (ua != ub) {
        return ua;
    }
    if (ua && (a->ownedItem != 0) != (b->ownedItem != 0)) {
        return a->ownedItem != 0;
    }
    const ItemStats_C* ra = StationeryItem(*a);
    const ItemStats_C* rb = StationeryItem(*b);
    if (ra == nullptr || rb == nullptr) {
        // When both records are missing neither sorts first, and the stable sort keeps their
        // present order.
        return ra != nullptr && rb == nullptr;
    }
    if (ra->m_buyPrice != rb->m_buyPrice) {
        return ra->m_buyPrice < rb->m_buyPrice;
    }
    return strcasecmp(ra->m_name[0] != nullptr ? ra->m_name[0] : "", rb->m_name[0] != nullptr ? rb->m_name[0] : "") < 0;
}

}  // namespace

// ---------------------------------------------------------------------------
// The life cycle

void CGMailInfo::InitializeGame() {
    for (int32_t i = 0; i < g_stationeryDB.GetNumRecords(); ++i) {
        const StationeryRec* row = g_stationeryDB.GetRecordByIndex(i);
        if (row == nullptr) {
            continue;
        }
        // Bit 0 of the row's flags becomes alwaysAvailable. The owned item starts at 0 and is
        // filled in once there is a player whose bags can be searched.
        m_stationeryList.push_back(
            new StationeryInfo{uint32_t(row->m_ID), uint32_t(row->m_ItemID), row->m_Flags & 1u, 0});
    }
    for (uint32_t i = 0; i < kInitialRecords; ++i) {
        m_inbox.push_back(new MailboxItemInfo{});
    }
    ClientServices_SetMessageHandler(SMSG_SEND_MAIL_RESULT, OnMailCommandResult, nullptr);
    ClientServices_SetMessageHandler(SMSG_MAIL_LIST_RESULT, OnMailListResult, nullptr);
}

// Starts each world session with an empty form and inbox. The fields are zeroed directly rather
// than through ClearSendState, so no item is unlocked here. The stationery entries and pool
// records themselves are kept.
void CGMailInfo::EnterWorld() {
    m_object = 0;
    m_sendItem = 0;
    m_sendItemContainer = 0;
    m_sendItemSlot = 0;
    m_sendMoney = 0;
    m_sendCOD = 0;
    m_sendPending = 0;
    m_selectedStationery = 0;
    m_selectedPackage = 0;
    m_numStationeries = 0;
    m_pendingStationeryCallbacks = 0;
    m_numInboxItems = 0;
    m_nextUpdateTime = 0;
    m_commandPending = 0;
    for (const StationeryInfo* s : m_stationeryList) {
        // A null result means that the record is not at hand and the callback is awaited. With
        // five stationeries and two records missing, the count becomes 2 and the second callback
        // builds the list.
        if (ItemRecord(s->itemId, StationeryItemCallback, nullptr) == nullptr) {
            ++m_pendingStationeryCallbacks;
        }
    }
    // With the records already cached no callback would come to build the list, so it is done
    // here.
    if (m_pendingStationeryCallbacks == 0) {
        UpdateStationeryList();
    }
}

void CGMailInfo::LeaveWorld() {
    ClearSendState();
    for (const StationeryInfo* s : m_stationeryList) {
        // The function and null context must match those given in EnterWorld for the callback to
        // be found. The count is zeroed afterwards, since cancelled callbacks can no longer lower
        // it.
        g_itemDBCache.CancelCallback(int32_t(s->itemId), StationeryItemCallback, nullptr);
    }
    m_pendingStationeryCallbacks = 0;
}

void CGMailInfo::ShutdownGame() {
    for (MailboxItemInfo* m : m_inbox) {
        delete m;
    }
    for (StationeryInfo* s : m_stationeryList) {
        delete s;
    }
    m_inbox.clear();
    m_stationeryList.clear();
    // The counts go to zero along with the vectors, so InboxItem and FindMail find nothing after
    // this.
    m_numInboxItems = 0;
    m_numStationeries = 0;
    ClientServices_ClearMessageHandler(SMSG_SEND_MAIL_RESULT);
    ClientServices_ClearMessageHandler(SMSG_MAIL_LIST_RESULT);
}

/// Unlocks the attached item and empties the whole send form.
void CGMailInfo::ClearSendState() {
    // The lock has to be released before the guid is cleared, as nothing else here remembers the
    // item. No event is raised; callers that need scripts to redraw signal it themselves.
    if (m_sendItem != 0) {
        GameUIUnlockItem(m_sendItem);
    }
    m_sendItem = 0;
    m_sendItemContainer = 0;
    m_sendItemSlot = 0;
    m_sendMoney = 0;
    m_sendCOD = 0;
    m_sendPending = 0;
    m_selectedStationery = 0;
    m_selectedPackage = 0;
}

// The form is emptied before the events go out, so scripts that read it while handling them see no
// leftovers from an earlier mailbox. The show event comes last, after the form has been refreshed.
void CGMailInfo::SetObject(uint64_t mailbox) {
    PanelsSetInteractTarget(mailbox, PANEL_INTERACT_DIST_SQ);
    m_object = mailbox;
    ClearSendState();
    Signal(EVENT_SEND_MAIL_MONEY_CHANGED);
    Signal(EVENT_SEND_MAIL_COD_CHANGED);
    Signal(EVENT_MAIL_SEND_SUCCESS);
    Signal(EVENT_MAIL_SHOW);
}

// The send form is emptied in every case. With quiet set, the event is skipped and m_object and
// the interact target stay as they are.
void CGMailInfo::CloseMail(bool quiet) {
    ClearSendState();
    if (m_object != 0 && !quiet) {
        const uint64_t old = m_object;
        Signal(EVENT_MAIL_CLOSED);
        m_object = 0;
        PanelsClearInteractTarget(old);
    }
}

const CGMailInfo::MailboxItemInfo* CGMailInfo::InboxItem(uint32_t index) {
    // The index counts from 0. Records past the count exist in the pool but are not handed out.
    return index < uint32_t(m_numInboxItems) && index < m_inbox.size() ? m_inbox[index] : nullptr;
}

/// Counts the usable stationeries whose item records are here and puts them
/// first, the owned ones before the rest, cheaper before dearer.
void CGMailInfo::UpdateStationeryList() {
    // Bags can only be searched with a player present; without one, the list and its count stay as
    // they were.
    CGPlayer_C* player = ActivePlayer();
    if (player == nullptr) {
        return;
    }
    m_numStationeries = 0;
    const CGBag_C* bag = ObjectBag(player);
    for (StationeryInfo* s : m_stationeryList) {
        const StationeryRec* row = g_stationeryDB.GetRecord(int32_t(s->stationeryId));
        if (row == nullptr) {
            // the list was built from the same table; a row can only go
            // missing with a table reload, and the entry is then unusable
            s->ownedItem = 0;
            continue;
        }
        const CGItem_C* owned = bag != nullptr ? bag->FindItemOfType(row->m_ItemID, 0) : nullptr;
        // Ownership is worked out afresh on each run, so a stationery used up or picked up since
        // the last one changes its standing before the sort.
        s->ownedItem = owned != nullptr ? owned->GetGUID() : 0;
        // Counted only with an item record, because GetStationeryInfo needs it for the name, icon
        // and price.
        if (StationeryUsable(*s) && StationeryItem(*s) != nullptr) {
            ++m_numStationeries;
        }
    }
    std::stable_sort(m_stationeryList.begin(), m_stationeryList.end(), QSortStationery);
}

void CGMailInfo::MarkAsRead(uint32_t index) {
    // A mail already marked as read sends nothing, so reading it again costs no request. The index
    // counts from 0 here.
    if (index >= uint32_t(m_numInboxItems) || (m_inbox[index]->flags & MAIL_FLAG_READ) != 0) {
        return;
    }
    MailboxItemInfo& m = *m_inbox[index];
    SendMailRequest(CMSG_MAIL_MARK_AS_READ, m.mailId);
    // The flag is set at once, without waiting for a reply.
    m.flags |= MAIL_FLAG_READ;
    // Reading shortens the displayed time to at most 3 days: 29.5 becomes 3, while 1.2 stays.
    // Mails with cash on delivery keep their time.
    if (m.codAmount == 0 && m.daysLeft > 3.0f) {
        m.daysLeft = 3.0f;
    }
    Signal(EVENT_MAIL_INBOX_UPDATE);
}

void CGMailInfo::RemoveMoney(int32_t mailId) {
    Mail* m = FindMail(uint32_t(mailId));
    if (m == nullptr) {
        return;
    }
    // Runs once the server has confirmed the money was taken, so the line is updated here rather
    // than when the request is made.
    m->money = 0;
    // A payment mail has served its purpose once its money is out, so its deletion is requested
    // right away. The line itself goes when the result for that deletion arrives.
    if ((m->flags & MAIL_FLAG_COD_PAYMENT) != 0) {
        SendMailRequest(CMSG_MAIL_DELETE, m->mailId);
    }
    Signal(EVENT_MAIL_INBOX_UPDATE);
}

// ---------------------------------------------------------------------------
// Messages

/// Every mail of the message is read whatever its count says until the
/// message ends; a record cut off by the end is dropped. Mails of ignored
/// players go back (or are deleted) at once and never show.
int CGMailInfo::OnMailListResult(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint8_t count = 0;
    msg->Get(count);
    if (msg->IsOverrun()) {
        return 1;
    }
    // The pool is grown up front so that m_inbox[kept] exists for as many mails as the count byte
    // can announce.
    while (m_inbox.size() < count) {
        m_inbox.push_back(new MailboxItemInfo{});
    }
    uint32_t kept = 0;
    for (uint32_t i = 0; i < count; ++i) {
        // Records are filled at the kept position, not at i. A mail that is skipped leaves kept
        // alone, and the next one overwrites it.
        MailboxItemInfo& m = *m_inbox[kept];
        uint8_t type = 0;
        msg->Get(m.mailId).Get(type);
        m.mailType = type;
        // The record may still hold an earlier mail, and the message carries at most one of these
        // two fields, so both are cleared first.
        m.sender = 0;
        m.senderId = 0;
        // The type decides which sender field follows: a guid for 0, a 32-bit id for 1 and 2,
        // nothing for other values. Reading the wrong width would shift the fields behind it.
        if (type == 0) {
            msg->Get(m.sender);
        } else if (type == 1 || type == 2) {
            msg->Get(m.senderId);
        }
        if (!ReadText(msg, m.subject, sizeof m.subject)) {
            break;
        }
        msg->Get(m.itemTextId).Get(m.packageId).Get(m.stationeryId).Get(m.itemId).Get(m.enchantmentId);
        msg->Get(m.randomPropertyId).Get(m.itemSeed).Get(m.itemCount).Get(m.spellCharges).Get(m.money);
        msg->Get(m.codAmount).Get(m.flags).Get(m.daysLeft);
        if (msg->IsOverrun()) {
            break;
        }
        if (type == 0 && m.sender != 0 && GameUIIsIgnored(m.sender)) {
            // Payments and mails that may not go back are deleted; the rest
            // go back to their sender when they carry something.
            uint32_t request = CMSG_MAIL_DELETE;
            if ((m.flags & (MAIL_FLAG_NO_RETURN | MAIL_FLAG_COD_PAYMENT)) == 0 && (m.itemId != 0 || m.money != 0)) {
                request = CMSG_MAIL_RETURN_TO_SENDER;
            }
            // Sent directly rather than through Ask, so several ignored mails in one list can each
            // get their request.
            SendMailRequest(request, m.mailId);
            continue;
        }
        // Mails not from a player take the first stationery of the sorted list in place of the id
        // they came with, provided that list has entries.
        if (type != 0 && m_numStationeries > 0) {
            m.stationeryId = m_stationeryList[0]->stationeryId;
        }
        // For this type the subject arrives as numbers separated by colons: item id, random
        // property and a subject choice. "123:45:1" gives 123, 45 and 1, which selects the "won"
        // text. Missing parts stay 0.
        if (type == 2) {
            uint32_t parts[3] = {0, 0, 0};
            const char* p = m.subject;
            for (uint32_t& part : parts) {
                // strtoul stops at the colon, and strchr then finds where the next number starts.
                part = uint32_t(std::strtoul(p, nullptr, 10));
                p = std::strchr(p, ':');
                if (p == nullptr) {
                    break;
                }
                ++p;
            }
            static const char* const kSubjects[] = {"AUCTION_OUTBID_MAIL_SUBJECT", "AUCTION_WON_MAIL_SUBJECT",
                                                    "AUCTION_SOLD_MAIL_SUBJECT", "AUCTION_EXPIRED_MAIL_SUBJECT"};
            char name[256];
            // The name is built in a buffer of its own before m.subject, which held the numbers,
            // is overwritten.
            CGItem_C::GetFullItemName(name, sizeof name, int32_t(parts[0]), int32_t(parts[1]));
            // The choice indexes a table of four texts, so 4 and above leave the subject empty
            // instead of reading past its end.
            if (parts[2] < 4) {
                FormatKey(m.subject, sizeof m.subject, kSubjects[parts[2]], name);
            } else {
                m.subject[0] = '\0';
            }
        }
        ++kept;
    }
    // Set only after the loop, and also when it stopped early: the mails read completely up to
    // then are shown.
    m_numInboxItems = int32_t(kept);
    m_commandPending = 0;
    Signal(EVENT_MAIL_INBOX_UPDATE);
    return 1;
}

int CGMailInfo::OnMailCommandResult(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint32_t mailId = 0, command = 0, result = 0, bagResult = 0;
    msg->Get(mailId).Get(command).Get(result);
    // The bag error follows only for result 1. Reading it for other results could run past the
    // message's end and make the overrun test below drop a good answer.
    if (result == 1) {
        msg->Get(bagResult);
    }
    if (msg->IsOverrun()) {
        return 1;
    }
    switch (result) {
        case 0: break;
        case 1: GameUIDisplayError(CGBag_C::GetGameError(bagResult)); break;
        case 2: GameUIDisplayError(ERR_MAIL_TO_SELF); break;
        case 3: GameUIDisplayError(ERR_NOT_ENOUGH_MONEY); break;
        case 4: GameUIDisplayError(ERR_MAIL_TARGET_NOT_FOUND); break;
        case 5: GameUIDisplayError(ERR_PLAYER_WRONG_FACTION); break;
        default: GameUIDisplayError(ERR_MAIL_DATABASE_ERROR); break;
    }
    if (result == 0) {
        // A send result concerns no inbox line, so no lookup is made for it. For the others, null
        // means that the mail is no longer listed, and the cases below then leave the inbox alone.
        Mail* m = command != MAIL_SEND ? FindMail(mailId) : nullptr;
        switch (command) {
            case MAIL_SEND:
                GameUIDisplayError(ERR_MAIL_SENT);
                // The form is emptied only on success; after a refusal its contents stay for
                // another try.
                ClearSendState();
                Signal(EVENT_SEND_MAIL_MONEY_CHANGED);
                Signal(EVENT_SEND_MAIL_COD_CHANGED);
                Signal(EVENT_MAIL_SEND_SUCCESS);
                break;
            case MAIL_MONEY_TAKEN: RemoveMoney(int32_t(mailId)); break;
            case MAIL_ITEM_TAKEN:
                if (m != nullptr) {
                    // An item id of 0 is how the rest of this code knows that a mail carries no
                    // item, so clearing it is enough.
                    m->itemId = 0;
                    Signal(EVENT_MAIL_INBOX_UPDATE);
                }
                break;
            case MAIL_MADE_PERMANENT:
                if (m != nullptr) {
                    m->flags |= MAIL_FLAG_TEXT_ITEM_MADE;
                    Signal(EVENT_MAIL_INBOX_UPDATE);
                }
                break;
            case MAIL_RETURNED:
            case MAIL_DELETED:
                if (m != nullptr) {
                    const uint32_t at = uint32_t(std::find(m_inbox.begin(), m_inbox.end(), m) - m_inbox.begin());
                    // Record contents move down, not the pointers, so the pool still owns each
                    // record exactly once. Removing position 1 of 4 copies 2 to 1 and 3 to 2, and
                    // the count becomes 3.
                    for (uint32_t i = at; i + 1 < uint32_t(m_numInboxItems); ++i) {
                        *m_inbox[i] = *m_inbox[i + 1];
                    }
                    --m_numInboxItems;
                    Signal(EVENT_MAIL_INBOX_UPDATE);
                }
                break;
            default: break;
        }
    }
    // Cleared on failure as well, or a refused mail would block later sends.
    if (command == MAIL_SEND) {
        m_sendPending = 0;
    }
    m_commandPending = 0;
    return 1;
}

// ---------------------------------------------------------------------------
// Cache callbacks

void CGMailInfo::DecrementPendingStationery() {
    // Keeps a surplus callback from taking the count below zero.
    if (m_pendingStationeryCallbacks <= 0) {
        return;
    }
    if (--m_pendingStationeryCallbacks == 0) {
        UpdateStationeryList();
    }
}

// The found argument is ignored on purpose of the count: a record that does not exist also ends a
// wait, and the list would otherwise not be built.
void CGMailInfo::StationeryItemCallback(int32_t, const uint64_t&, void*, bool) { DecrementPendingStationery(); }

// GetSendMailItem answers with nil while the item's record is missing; this event lets scripts ask
// again once it is there.
void CGMailInfo::SendItemQueryCallback(int32_t, const uint64_t&, void*, bool found) {
    if (found) {
        Signal(EVENT_MAIL_SEND_INFO_UPDATE);
    }
}

// Serves the icon, stationery and item lookups of the inbox, whose first answers may be nil. The
// two callbacks below do the same for sender names and mail texts.
void CGMailInfo::InboxItemQueryCallback(int32_t, const uint64_t&, void*, bool found) {
    if (found) {
        Signal(EVENT_MAIL_INBOX_UPDATE);
    }
}

void CGMailInfo::SenderNameQueryCallback(int32_t, const uint64_t&, void*, bool found) {
    if (found) {
        Signal(EVENT_MAIL_INBOX_UPDATE);
    }
}

void CGMailInfo::ItemTextQueryCallback(int32_t, const uint64_t&, void*, bool found) {
    if (found) {
        Signal(EVENT_MAIL_INBOX_UPDATE);
    }
}

// ---------------------------------------------------------------------------
// Script functions

struct MailScript {
    using M = CGMailInfo;

    // The inbox line of an index argument (1-based), or null.
    static M::MailboxItemInfo* Line(lua_State* L, const char* usage, uint32_t* index = nullptr) {
        const uint32_t i = CheckIndex(L, 1, usage);
        if (index != nullptr) {
            *index = i;
        }
        // Index 0 is rejected before the subtraction, which would wrap around on an unsigned
        // value.
        return i >= 1 ? const_cast<M::MailboxItemInfo*>(M::InboxItem(i - 1)) : nullptr;
    }
    // The guard of every request that expects an answer.
    static bool CanAsk() { return M::m_commandPending == 0 && M::m_object != 0; }
    // Callers check CanAsk first. The flag set here stays until a command result or a mail list
    // arrives.
    static void Ask(uint32_t id, const M::MailboxItemInfo& m) {
        SendMailRequest(id, m.mailId);
        M::m_commandPending = 1;
    }

    static int CloseMail(lua_State*) {
        M::CloseMail(false);
        return 0;
    }
    static int ClearSendMail(lua_State*) {
        M::ClearSendState();
        // These are the same three events that a successful send raises, so scripts refresh the
        // emptied form the same way in both cases.
        Signal(EVENT_SEND_MAIL_MONEY_CHANGED);
        Signal(EVENT_SEND_MAIL_COD_CHANGED);
        Signal(EVENT_MAIL_SEND_SUCCESS);
        return 0;
    }
    /// Attaches the cursor's item, or lifts the attachment back onto the
    /// cursor when the cursor is empty.
    static int ClickSendMailItemButton(lua_State*) {
        uint64_t item = 0, container = 0;
        int32_t slot = 0, itemId = 0;
        // Anything on the cursor other than an item, such as money or a spell, is treated as an
        // empty cursor.
        if (GameUIGetCursorItem(&item, &container, &slot, &itemId) != CURSOR_ITEM) {
            item = 0;
        }
        CGItem_C* object = item != 0 ? ItemObjectPtr(item) : nullptr;
        if (object != nullptr) {
            if (object->IsBound()) {
                const ItemStats_C* record = object->GetStats();
                GameUIDisplayError(record != nullptr && (record->m_bonding == 4 || record->m_bonding == 5)
                                       ? ERR_MAIL_QUEST_ITEM
                                       : ERR_MAIL_BOUND_ITEM);
                return 0;
            }
            if (ItemIsConjured(*object)) {
                GameUIDisplayError(ERR_MAIL_CONJURED_ITEM);
                return 0;
            }
            // A bag may be mailed only when empty; the first occupied slot refuses it.
            if (object->IsA(TYPE_CONTAINER)) {
                const CGBag_C* bag = ObjectBag(object);
                for (uint32_t i = 0; bag != nullptr && i < bag->slotCount; ++i) {
                    if (bag->GetItemGUID(i) != 0) {
                        GameUIDisplayError(ERR_MAIL_BAG);
                        return 0;
                    }
                }
            }
        }
        // The new item takes the place of the old one, which moves to the cursor. With an empty
        // cursor, item is 0, so the same path simply lifts the attachment off.
        if (item != M::m_sendItem) {
            const uint64_t previous = M::m_sendItem, previousContainer = M::m_sendItemContainer;
            const int32_t previousSlot = M::m_sendItemSlot;
            M::m_sendItem = item;
            M::m_sendItemContainer = container;
            M::m_sendItemSlot = uint8_t(slot);
            // The new attachment stays locked in its bag until the send
            // form lets it go.
            GameUISetCursorItem(previous, previousContainer, previousSlot, 0);
            Signal(EVENT_MAIL_SEND_INFO_UPDATE);
        } else {
            // Reached when the cursor holds the item already attached, or when both cursor and
            // form are empty.
            GameUIClearCursor(1);
        }
        return 0;
    }
    static int SetSendMailMoney(lua_State* L) {
        const uint32_t amount = CheckIndex(L, 1, "Usage: SetSendMailMoney(amount)");
        // On refusal the earlier amount stays in place, and the nil result tells the script so.
        if (ActivePlayer() == nullptr || PlayerMoney() < amount) {
            GameUIDisplayError(ERR_NOT_ENOUGH_MONEY);
            lua_pushnil(L);
            return 1;
        }
        M::m_sendMoney = int32_t(amount);
        Signal(EVENT_SEND_MAIL_MONEY_CHANGED);
        lua_pushnumber(L, 1);
        return 1;
    }
    static int GetSendMailMoney(lua_State* L) {
        lua_pushnumber(L, M::m_sendMoney);
        return 1;
    }
    static int SetSendMailCOD(lua_State* L) {
        const uint32_t amount = CheckIndex(L, 1, "Usage: SetSendMailCOD(amount)");
        // Cash on delivery makes sense only with an attachment; without one the call changes
        // nothing and raises no event.
        if (M::m_sendItem != 0) {
            M::m_sendCOD = int32_t(amount);
            Signal(EVENT_SEND_MAIL_COD_CHANGED);
        }
        return 0;
    }
    static int GetSendMailCOD(lua_State* L) {
        lua_pushnumber(L, uint32_t(M::m_sendCOD));
        return 1;
    }
    static int GetNumStationeries(lua_State* L) {
        // While item records are still awaited the count stays as it is; otherwise ownership is
        // checked afresh, since the player's bags may have changed.
        if (M::m_pendingStationeryCallbacks == 0) {
            M::UpdateStationeryList();
        }
        lua_pushnumber(L, M::m_numStationeries);
        return 1;
    }
    static int GetStationeryInfo(lua_State* L) {
        const uint32_t index = CheckIndex(L, 1, "Usage: GetStationeryInfo(index)");
        const ItemStats_C* record = nullptr;
        const M::StationeryInfo* s = nullptr;
        // s and record stay null for an index out of range, which gives the same three nils as an
        // entry whose item record is missing.
        if (index >= 1 && index <= uint32_t(M::m_numStationeries) && index <= M::m_stationeryList.size()) {
            s = M::m_stationeryList[index - 1];
            record = StationeryItem(*s);
        }
        if (record == nullptr) {
            lua_pushnil(L);
            lua_pushnil(L);
            lua_pushnil(L);
            return 3;
        }
        PushText(L, record->m_name[0]);
        char icon[260];
        IconFile(icon, sizeof icon, CGItem_C::GetInventoryArt(record->m_displayInfoID), "");
        lua_pushstring(L, icon);
        // A nil price tells scripts that the player already carries this stationery and pays
        // nothing for it.
        if (s->ownedItem != 0) {
            lua_pushnil(L);
        } else {
            lua_pushnumber(L, record->m_buyPrice);
        }
        return 3;
    }
    static int SelectStationery(lua_State* L) {
        const uint32_t index = CheckIndex(L, 1, "Usage: SelectStationery(index)");
        // The id is stored, so the choice survives a re-sort. An index out of range clears the
        // selection.
        M::m_selectedStationery =
            index >= 1 && index <= uint32_t(M::m_numStationeries) && index <= M::m_stationeryList.size()
                ? int32_t(M::m_stationeryList[index - 1]->stationeryId)
                : 0;
        return 0;
    }
    static int GetSelectedStationeryTexture(lua_State* L) {
        const StationeryRec* row =
            M::m_selectedStationery != 0 ? g_stationeryDB.GetRecord(M::m_selectedStationery) : nullptr;
        return PushText(L, row != nullptr ? row->m_Texture : nullptr);
    }
    static int GetNumPackages(lua_State* L) {
        lua_pushnumber(L, g_packageDB.GetNumRecords());
        return 1;
    }
    static const PackageRec* PackageRow(lua_State* L, const char* usage) {
        const uint32_t index = CheckIndex(L, 1, usage);
        // Scripts count from 1 and the table from 0. Both callers handle the null that an index
        // out of range gives.
        return index >= 1 && index <= uint32_t(g_packageDB.GetNumRecords())
                   ? g_packageDB.GetRecordByIndex(int32_t(index - 1))
                   : nullptr;
    }
    static int GetPackageInfo(lua_State* L) {
        const PackageRec* row = PackageRow(L, "Usage: GetPackageInfo(index)");
        if (row == nullptr) {
            lua_pushnil(L);
            lua_pushnil(L);
            lua_pushnumber(L, 0);
            return 3;
        }
        PushText(L, row->m_Name.Get());
        char icon[260];
        IconFile(icon, sizeof icon, row->m_Icon, "");
        lua_pushstring(L, icon);
        lua_pushnumber(L, row->m_Cost);
        return 3;
    }
    static int SelectPackage(lua_State* L) {
        const PackageRec* row = PackageRow(L, "Usage: SelectPackage(index)");
        M::m_selectedPackage = row != nullptr ? row->m_ID : 0;
        return 0;
    }
    static int GetSendMailItem(lua_State* L) {
        CGItem_C* item = M::m_sendItem != 0 ? ItemObjectPtr(M::m_sendItem) : nullptr;
        // The lookup names a callback, so a missing record leads to a later event and a second
        // call. Until then the script gets nil, nil, 0, 0.
        const ItemStats_C* record =
            item != nullptr ? ItemRecord(uint32_t(item->GetEntryID()), M::SendItemQueryCallback) : nullptr;
        if (record == nullptr) {
            lua_pushnil(L);
            lua_pushnil(L);
            lua_pushnumber(L, 0);
            lua_pushnumber(L, 0);
            return 4;
        }
        char name[256];
        item->GetFullItemName(name, sizeof name);
        lua_pushstring(L, name);
        char icon[260];
        IconFile(icon, sizeof icon, CGItem_C::GetInventoryArt(record->m_displayInfoID), "");
        lua_pushstring(L, icon);
        lua_pushnumber(L, item->GetStackCount());
        // Items with inventory type 0 report -1 in place of their quality.
        lua_pushnumber(L, record->m_inventoryType == 0 ? -1 : record->m_quality);
        return 4;
    }
    static int GetSendMailPrice(lua_State* L) {
        // Summed in 64 bits so that large amounts do not wrap. With an unowned stationery at 10, a
        // package at 5 and 100 enclosed, the result is 30 + 10 + 5 + 100 = 145. A cash on delivery
        // amount is not part of it.
        uint64_t postage = kPostage;
        if (M::m_selectedStationery != 0) {
            for (int32_t i = 0; i < M::m_numStationeries && i < int32_t(M::m_stationeryList.size()); ++i) {
                const M::StationeryInfo& s = *M::m_stationeryList[size_t(i)];
                if (int32_t(s.stationeryId) != M::m_selectedStationery) {
                    continue;
                }
                const ItemStats_C* record = StationeryItem(s);
                // A stationery taken from the player's bags adds nothing; only one that must be
                // bought does.
                if (s.ownedItem == 0 && record != nullptr) {
                    postage += uint32_t(record->m_buyPrice);
                }
                break;
            }
        }
        if (M::m_selectedPackage != 0) {
            if (const PackageRec* row = g_packageDB.GetRecord(M::m_selectedPackage)) {
                postage += uint32_t(row->m_Cost);
            }
        }
        lua_pushnumber(L, double(postage + uint32_t(M::m_sendMoney)));
        return 1;
    }
    static int SendMail(lua_State* L) {
        if (!lua_isstring(L, 1)) {
            FrameScript_DisplayError(L, "Usage: SendMail(target, subject, body)");
        }
        const char* recipient = lua_tostring(L, 1);
        const char* subject = lua_isstring(L, 2) ? lua_tostring(L, 2) : nullptr;
        const char* body = lua_isstring(L, 3) ? lua_tostring(L, 3) : "";
        // These refusals are silent. Besides the pending flags, a mail needs a recipient, a
        // subject and a stationery; it may not combine money with cash on delivery, and cash on
        // delivery needs an item.
        if (!CanAsk() || M::m_sendPending != 0 || recipient[0] == '\0' || subject == nullptr || subject[0] == '\0' ||
            M::m_selectedStationery == 0 || (M::m_sendMoney != 0 && M::m_sendCOD != 0) ||
            (M::m_sendCOD != 0 && M::m_sendItem == 0)) {
            return 0;
        }
        CDataStore msg;
        msg.Put(uint32_t(CMSG_SEND_MAIL)).Put(M::m_object);
        msg.PutString(recipient).PutString(subject).PutString(body);
        // The package choice counts only with an item attached; otherwise 0 is sent.
        msg.Put(uint32_t(M::m_selectedStationery)).Put(uint32_t(M::m_sendItem != 0 ? M::m_selectedPackage : 0));
        msg.Put(M::m_sendItem).Put(uint32_t(M::m_sendMoney)).Put(uint32_t(M::m_sendCOD));
        msg.Finalize();
        ClientServices_Send(&msg);
        // Both flags are raised: the first blocks another send, the second the inbox requests as
        // well, until the result arrives.
        M::m_sendPending = 1;
        M::m_commandPending = 1;
        return 0;
    }
    /// At most one inbox request a minute; within the minute the list held
    /// is shown again.
    static int CheckInbox(lua_State*) {
        if (!CanAsk()) {
            return 0;
        }
        const uint32_t now = Now();
        // Comparing the signed difference keeps working when the millisecond clock wraps: with the
        // next time at 0x10 and now at 0xFFFFFFF0, the difference is -32, so the wait goes on.
        if (M::m_nextUpdateTime != 0 && int32_t(now - M::m_nextUpdateTime) < 0) {
            Signal(EVENT_MAIL_INBOX_UPDATE);
            return 0;
        }
        M::m_nextUpdateTime = now + kInboxRefreshMs;
        // A sum that wraps to exactly 0 would read as "no request made yet", so it is moved to 1.
        if (M::m_nextUpdateTime == 0) {
            M::m_nextUpdateTime = 1;
        }
        M::m_commandPending = 1;
        SendGuidRequest(CMSG_GET_MAIL_LIST, M::m_object);
        return 0;
    }
    static int GetInboxNumItems(lua_State* L) {
        lua_pushnumber(L, M::m_numInboxItems);
        return 1;
    }
    static int GetInboxHeaderInfo(lua_State* L) {
        const M::MailboxItemInfo* m = Line(L, "Usage: GetInboxHeaderInfo(index)");
        // The fillers match the types of a real line: four nils for two icons, sender and subject,
        // three zeros for money, cash on delivery and days, and five nils for the flags.
        if (m == nullptr) {
            for (int i = 0; i < 4; ++i) {
                lua_pushnil(L);
            }
            for (int i = 0; i < 3; ++i) {
                lua_pushnumber(L, 0);
            }
            for (int i = 0; i < 5; ++i) {
                lua_pushnil(L);
            }
            return 12;
        }
        char icon[264];
        const PackageRec* package = m->packageId != 0 ? g_packageDB.GetRecord(int32_t(m->packageId)) : nullptr;
        const ItemStats_C* item = m->itemId != 0 ? ItemRecord(m->itemId, M::InboxItemQueryCallback) : nullptr;
        // A package's icon hides that of the item inside; the item's own icon shows only when no
        // package row is found.
        if (package != nullptr) {
            IconFile(icon, sizeof icon, package->m_Icon, ".ztx");
            lua_pushstring(L, icon);
        } else if (item != nullptr) {
            IconFile(icon, sizeof icon, CGItem_C::GetInventoryArt(item->m_displayInfoID), ".ztx");
            lua_pushstring(L, icon);
        } else {
            lua_pushnil(L);
        }
        const StationeryRec* row = g_stationeryDB.GetRecord(int32_t(m->stationeryId));
        const ItemStats_C* paper =
            row != nullptr ? ItemRecord(uint32_t(row->m_ItemID), M::InboxItemQueryCallback) : nullptr;
        if (paper != nullptr) {
            IconFile(icon, sizeof icon, CGItem_C::GetInventoryArt(paper->m_displayInfoID), ".ztx");
            lua_pushstring(L, icon);
        } else {
            lua_pushnil(L);
        }
        // Type 0 looks its sender up by guid, type 2 names the auction house by id, and other
        // types have no name. A name not yet cached is nil until SenderNameQueryCallback signals.
        if (m->mailType == 0) {
            const NameCache* name = g_nameDBCache.GetRecord(m->sender, m->sender, M::SenderNameQueryCallback);
            PushText(L, name != nullptr ? name->m_name : nullptr);
        } else if (m->mailType == 2) {
            const AuctionHouseRec* house = g_auctionHouseDB.GetRecord(int32_t(m->senderId));
            PushText(L, house != nullptr ? house->m_Name.Get() : nullptr);
        } else {
            lua_pushnil(L);
        }
        // A payment mail wraps the stored subject into a longer text, built in a separate buffer
        // so that the stored one stays as received.
        if ((m->flags & M::MAIL_FLAG_COD_PAYMENT) != 0) {
            char subject[512];
            FormatKey(subject, sizeof subject, "COD_PAYMENT", m->subject);
            lua_pushstring(L, subject);
        } else {
            lua_pushstring(L, m->subject);
        }
        lua_pushnumber(L, m->money);
        lua_pushnumber(L, m->codAmount);
        lua_pushnumber(L, m->daysLeft);
        FrameScript_PushFlag(L, m->itemId != 0);
        FrameScript_PushFlag(L, (m->flags & M::MAIL_FLAG_READ) != 0);
        FrameScript_PushFlag(L, (m->flags & M::MAIL_FLAG_NO_RETURN) != 0);
        FrameScript_PushFlag(L, (m->flags & M::MAIL_FLAG_TEXT_ITEM_MADE) != 0);
        FrameScript_PushFlag(L, m->mailType == 0);
        return 12;
    }
    static int GetInboxText(lua_State* L) {
        uint32_t index = 0;
        const M::MailboxItemInfo* m = Line(L, "Usage: GetInboxText(index)", &index);
        if (m == nullptr) {
            lua_pushnil(L);
            lua_pushnil(L);
            lua_pushnil(L);
            return 3;
        }
        // Fetching the text is what counts as reading the mail. MarkAsRead takes an index from 0,
        // hence the subtraction; Line has already ruled out 0.
        M::MarkAsRead(index - 1);
        const ItemTextCache_C* text = nullptr;
        if (m->itemTextId != 0) {
            // The low half of the key is the mail id and the high half depends on its sign: mail 5
            // gives 0x7000000000000005, while an id with the top bit set gets 0xFFFFFFFF above it.
            const uint64_t key =
                (uint64_t(int32_t(m->mailId) < 0 ? 0xFFFFFFFFu : 0x70000000u) << 32) | uint64_t(m->mailId);
            text = g_itemTextDBCache.GetRecord(int32_t(m->itemTextId), key, M::ItemTextQueryCallback);
        }
        PushText(L, text != nullptr ? text->m_text : nullptr);
        const StationeryRec* row = g_stationeryDB.GetRecord(int32_t(m->stationeryId));
        PushText(L, row != nullptr ? row->m_Texture : nullptr);
        // Tells scripts whether the text can still be turned into an item: there has to be one,
        // and it must not have been made already. TakeInboxTextItem tests the same.
        FrameScript_PushFlag(L, m->itemTextId != 0 && (m->flags & M::MAIL_FLAG_TEXT_ITEM_MADE) == 0);
        return 3;
    }
    static int GetInboxItem(lua_State* L) {
        const M::MailboxItemInfo* m = Line(L, "Usage: GetInboxItem(index)");
        const ItemStats_C* record =
            m != nullptr && m->itemId != 0 ? ItemRecord(m->itemId, M::InboxItemQueryCallback) : nullptr;
        if (record == nullptr) {
            lua_pushnil(L);
            lua_pushnil(L);
            lua_pushnumber(L, 0);
            lua_pushnumber(L, 0);
            lua_pushnil(L);
            return 5;
        }
        char name[256];
        CGItem_C::GetFullItemName(name, sizeof name, int32_t(m->itemId), int32_t(m->randomPropertyId));
        lua_pushstring(L, name);
        char icon[260];
        IconFile(icon, sizeof icon, CGItem_C::GetInventoryArt(record->m_displayInfoID), "");
        lua_pushstring(L, icon);
        lua_pushnumber(L, m->itemCount);
        lua_pushnumber(L, record->m_inventoryType == 0 ? -1 : record->m_quality);
        CGPlayer_C* player = ActivePlayer();
        uint32_t error = 0;
        // Without a player the item is reported as usable.
        FrameScript_PushFlag(L, player == nullptr || player->CanUseItem(record, error) != 0);
        return 5;
    }
    static int TakeInboxMoney(lua_State* L) {
        const M::MailboxItemInfo* m = Line(L, "Usage: TakeInboxMoney(index)");
        // The amount stays on the line until the result arrives and RemoveMoney clears it.
        if (m != nullptr && CanAsk() && m->money != 0) {
            Ask(CMSG_MAIL_TAKE_MONEY, *m);
        }
        return 0;
    }
    static int TakeInboxItem(lua_State* L) {
        const M::MailboxItemInfo* m = Line(L, "Usage: TakeInboxItem(index)");
        if (m == nullptr || !CanAsk() || m->itemId == 0) {
            return 0;
        }
        // The cash on delivery price is checked against the player's money before asking. With no
        // price this passes for any player, as the amount is then 0.
        if (ActivePlayer() == nullptr || PlayerMoney() < m->codAmount) {
            GameUIDisplayError(ERR_NOT_ENOUGH_MONEY);
            return 0;
        }
        Ask(CMSG_MAIL_TAKE_ITEM, *m);
        return 0;
    }
    static int TakeInboxTextItem(lua_State* L) {
        const M::MailboxItemInfo* m = Line(L, "Usage: TakeInboxTextItem(index)");
        if (m != nullptr && CanAsk() && m->itemTextId != 0 && (m->flags & M::MAIL_FLAG_TEXT_ITEM_MADE) == 0) {
            Ask(CMSG_MAIL_CREATE_TEXT_ITEM, *m);
        }
        return 0;
    }
    static int ReturnInboxItem(lua_State* L) {
        const M::MailboxItemInfo* m = Line(L, "Usage: ReturnInboxItem(index)");
        // The same conditions under which OnMailListResult sends an ignored player's mail back:
        // from a player, carrying something, and neither a payment nor barred from return.
        if (m != nullptr && CanAsk() && m->mailType == 0 && (m->itemId != 0 || m->money != 0) &&
            (m->flags & (M::MAIL_FLAG_NO_RETURN | M::MAIL_FLAG_COD_PAYMENT)) == 0) {
            Ask(CMSG_MAIL_RETURN_TO_SENDER, *m);
        }
        return 0;
    }
    static int DeleteInboxItem(lua_State* L) {
        const M::MailboxItemInfo* m = Line(L, "Usage: DeleteInboxItem(index)");
        // The line is not removed here; that happens when the server confirms the deletion.
        if (m != nullptr && CanAsk() && CanDelete(*m)) {
            Ask(CMSG_MAIL_DELETE, *m);
        }
        return 0;
    }
    static int InboxItemCanDelete(lua_State* L) {
        const M::MailboxItemInfo* m = Line(L, "Usage: InboxItemCanDelete(index)");
        return FrameScript_PushFlag(L, m != nullptr && CanDelete(*m));
    }

    // Registering and unregistering both use this table, so a function added here is covered by
    // both.
    static constexpr FrameScript_Method kRows[] = {
        {"CloseMail", CloseMail},
        {"ClearSendMail", ClearSendMail},
        {"ClickSendMailItemButton", ClickSendMailItemButton},
        {"SetSendMailMoney", SetSendMailMoney},
        {"GetSendMailMoney", GetSendMailMoney},
        {"SetSendMailCOD", SetSendMailCOD},
        {"GetSendMailCOD", GetSendMailCOD},
        {"GetNumStationeries", GetNumStationeries},
        {"GetStationeryInfo", GetStationeryInfo},
        {"SelectStationery", SelectStationery},
        {"GetSelectedStationeryTexture", GetSelectedStationeryTexture},
        {"GetNumPackages", GetNumPackages},
        {"GetPackageInfo", GetPackageInfo},
        {"SelectPackage", SelectPackage},
        {"GetSendMailItem", GetSendMailItem},
        {"GetSendMailPrice", GetSendMailPrice},
        {"SendMail", SendMail},
        {"CheckInbox", CheckInbox},
        {"GetInboxNumItems", GetInboxNumItems},
        {"GetInboxHeaderInfo", GetInboxHeaderInfo},
        {"GetInboxText", GetInboxText},
        {"GetInboxItem", GetInboxItem},
        {"TakeInboxMoney", TakeInboxMoney},
        {"TakeInboxItem", TakeInboxItem},
        {"TakeInboxTextItem", TakeInboxTextItem},
        {"ReturnInboxItem", ReturnInboxItem},
        {"DeleteInboxItem", DeleteInboxItem},
        {"InboxItemCanDelete", InboxItemCanDelete},
    };
};

void CGMailInfo::RegisterScriptFunctions() {
    FrameScript_RegisterFunctions(MailScript::kRows);
}

void CGMailInfo::UnregisterScriptFunctions() {
    FrameScript_UnregisterFunctions(MailScript::kRows);
}
