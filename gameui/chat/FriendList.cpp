// The friend and ignore lists: mirrors of what the server sends, their name
// lookups and sorting, and their script functions. Requests only send
// messages; the lists change when the server's answer arrives.

#include <algorithm>
#include <cstring>

#include <lua.hpp>

#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "dbcache/DBCache.h"
#include "events/Events.h"
#include "gameui/chat/ChatInternal.h"
#include "gameui/chat/FriendListInternal.h"
#include "net/NetClient.h"
#include "ui/FrameScript.h"

namespace {

// Keeps the friend and ignore lists as fixed arrays of slots in one heap-allocated state, where a
// GUID of 0 marks an empty slot. Server messages fill or patch the slots, then ask the name cache
// for each GUID and count the names still missing; the answer that brings a count to zero sorts
// that list and signals the interface. Sorting also packs used slots to the front, which the
// counting functions and the 1-based script indices rely on. Script functions read the slots or
// send requests, and never edit the lists themselves. The state exists only between Initialize and
// Destroy, so the message handlers and name callbacks return early without it.
constexpr uint32_t kFriendRecordMinBytes = 9;  // u64 GUID, u8 online
constexpr uint32_t kIgnoreRecordBytes = 8;

// Owned here: allocated by Initialize, deleted and set back to null by Destroy. Name callbacks can
// outlive it, so they test it before use.
FRIENDLISTSTATE* s_list = nullptr;

// kNoGameError passes through silently, so the name callbacks can hand over their error code
// without asking whether there is one to show. An unset hook also drops the message.
void ShowError(uint32_t error, const char* name) {
    if (error != kNoGameError && ChatHooks().displayError != nullptr) {
        ChatHooks().displayError(error, name);
    }
}

void SendGuid(uint32_t id, uint64_t guid) {
    CDataStore msg;
    msg.Put(id).Put(guid);
    msg.Finalize();
    ClientServices_Send(&msg);
}

// Sorts all 50 slots, not just the used ones, so empty slots left by removals move behind the last
// friend. The order is used before empty, online before offline, named before unnamed, then by
// name without regard to case. An online "bob" therefore comes before an offline "Adam".
void QSortFriends() {
    std::stable_sort(s_list->friends, s_list->friends + kMaxFriends, [](const FRIENDENTRY& a, const FRIENDENTRY& b) {
        if ((a.guid == 0) != (b.guid == 0)) {
            return a.guid != 0;
        }
        // The greater-than test works as online before offline because the handlers store only 0
        // or 1 in this field.
        if (a.online != b.online) {
            return a.online > b.online;
        }
        if (a.name.empty() != b.name.empty()) {
            return !a.name.empty();
        }
        return QStrCmpI(a.name.c_str(), b.name.c_str()) < 0;
    });
}

// The ignore slots hold GUIDs only, so the names are fetched from the cache for each comparison
// and players without a cached name go after the named ones. Packing cannot put a player at or
// past ignoresEnd: there are never more players than slots below that bound.
void QSortIgnore() {
    std::stable_sort(s_list->ignores, s_list->ignores + kMaxIgnores, [](uint64_t a, uint64_t b) {
        if ((a == 0) != (b == 0)) {
            return a != 0;
        }
        const char* na = ChatCachedName(a, false);
        const char* nb = ChatCachedName(b, false);
        if ((na == nullptr) != (nb == nullptr)) {
            return na != nullptr;
        }
        // Two players without names compare as equal here, which keeps the ordering consistent for
        // the sort and leaves their relative order alone.
        return na != nullptr && QStrCmpI(na, nb) < 0;
    });
}

// A GUID of 0 matches the first empty slot. FindOrAddFriend uses that on purpose; elsewhere a zero
// GUID from a message has to be ruled out before a slot is changed.
FRIENDENTRY* FindFriend(uint64_t guid) {
    for (FRIENDENTRY& f : s_list->friends) {
        if (f.guid == guid) {
            return &f;
        }
    }
    return nullptr;
}

// Returns the friend's own slot, or claims the first empty one, or gives null when all 50 are
// taken. A claimed slot was reset when it was emptied, so its name stays empty and its level,
// class and area stay 0 until filled in.
FRIENDENTRY* FindOrAddFriend(uint64_t guid) {
    if (FRIENDENTRY* f = FindFriend(guid)) {
        return f;
    }
    if (FRIENDENTRY* f = FindFriend(0)) {
        f->guid = guid;
        f->online = 0;
        return f;
    }
    return nullptr;
}

// Finishes one name request made through AskName, either for a loaded list or for a status
// message. It stores the name, counts the answer off, and shows the error last, once the list is
// up to date.
void FriendListNameCallbackWithSort(int32_t, const uint64_t& answered, void* param, bool found) {
    if (s_list == nullptr) {
        return;
    }
    const uint64_t guid = answered;
    // The error code travels inside the pointer value itself, so nothing is allocated for the
    // callback and nothing has to be freed.
    const uint32_t error = uint32_t(reinterpret_cast<uintptr_t>(param));
    const char* name = found ? ChatCachedName(guid, false) : nullptr;
    FRIENDENTRY* f = FindFriend(guid);
    if (name != nullptr) {
        if (f != nullptr) {
            f->name = name;
        }
    } else {
        // A plain list load passes kNoGameError and fails quietly. A status message that was
        // waiting for this name falls back to the general friend error, since its own text needs
        // the name.
        if (error != kNoGameError) {
            ShowError(kErrFriendError, nullptr);
        }
        // A friend whose name cannot be found stays in the list under the placeholder text, so the
        // entry can still be selected and removed by index.
        if (f != nullptr) {
            f->name = ChatText("UNKNOWN");
        }
    }
    // AddFriends resets the count to 0 while older requests may be unanswered. Without the first
    // test, such an answer would wrap the unsigned count to 4294967295 and the list would no
    // longer reach its sort.
    if (s_list->friendNamesPending > 0 && --s_list->friendNamesPending == 0) {
        QSortFriends();
        ChatSignal(CHATEVENT_FRIENDLIST_UPDATE);
    }
    if (name != nullptr) {
        char copy[NAMECACHE_NAME_BYTES];
        QStrCopy(copy, name, sizeof copy);
        ShowError(error, copy);
    }
}

// Counts off one ignore name, with the same guard against wrapping below zero. Only the last
// awaited answer sorts and signals, so a list of 20 unknown names causes one update and not 20.
void IgnoreDone() {
    if (s_list->ignoreNamesPending > 0 && --s_list->ignoreNamesPending == 0) {
        QSortIgnore();
        ChatSignal(CHATEVENT_IGNORELIST_UPDATE);
    }
}

// Finishes a name request for an ignored player. Unlike a friend, a player without a name is not
// kept under a placeholder: the server is asked to remove the GUID, and the local slot stays until
// a status message clears it.
void IgnoreListNameCallback(int32_t, const uint64_t& answered, void* param, bool found) {
    if (s_list == nullptr) {
        return;
    }
    const uint64_t guid = answered;
    const uint32_t error = uint32_t(reinterpret_cast<uintptr_t>(param));
    const char* name = found ? ChatCachedName(guid, false) : nullptr;
    if (name != nullptr) {
        char copy[NAMECACHE_NAME_BYTES];
        // Copied out before IgnoreDone sends its signal, so the error text does not depend on the
        // cached record staying as it is meanwhile.
        QStrCopy(copy, name, sizeof copy);
        IgnoreDone();
        ShowError(error, copy);
        return;
    }
    if (error != kNoGameError) {
        ShowError(kErrFriendError, nullptr);
    }
    SendGuid(CHATMSG_REMOVE_IGNORE, guid);
    IgnoreDone();
}

// Returns the record at once when it is cached. Null means the answer is still to come through the
// callback, and the caller must then add one to the matching pending count, because the callback
// takes one off.
const NameCache* AskName(uint64_t guid, DBCACHECALLBACKFN callback, uint32_t error) {
    return g_nameDBCache.GetRecord(guid, guid, callback, reinterpret_cast<void*>(uintptr_t(error)));
}

/// The friend list: every entry is replaced, and those after the message's
/// count are cleared, so no stale friend outlives a shorter list.
int AddFriends(void*, uint32_t, uint32_t, CDataStore* msg) {
    if (s_list == nullptr) {
        return 1;
    }
    uint8_t count = 0;
    msg->Get(count);
    // Limits the record count to what the message can hold at the minimum size: with 20 bytes
    // left, at most 20 / 9 = 2 records are read whatever the count byte says. Online records are
    // longer, so the loop still checks for overrun.
    const uint32_t room = msg->IsOverrun() ? 0 : (msg->Size() - msg->Tell()) / kFriendRecordMinBytes;
    uint32_t n = std::min<uint32_t>({count, kMaxFriends, room});
    for (FRIENDENTRY& f : s_list->friends) {
        f = FRIENDENTRY{};
    }
    // Must come before the name requests below, so that the count covers this list alone.
    s_list->friendNamesPending = 0;
    std::vector<uint64_t> asked;
    for (uint32_t i = 0; i < n; ++i) {
        FRIENDENTRY& f = s_list->friends[i];
        uint8_t online = 0;
        msg->Get(f.guid).Get(online);
        f.online = online != 0 ? 1 : 0;
        // An online friend's record carries three more words, making it 21 bytes instead of 9.
        // Reading them for an offline friend would put every later record out of step.
        if (f.online) {
            uint32_t area = 0, level = 0, cls = 0;
            msg->Get(area).Get(level).Get(cls);
            f.area = int32_t(area);
            f.level = int32_t(level);
            f.cls = int32_t(cls);
        }
        // A record cut off by the end of the message is cleared again and the list ends before it.
        // Whole records read earlier are kept.
        if (msg->IsOverrun()) {
            f = FRIENDENTRY{};
            n = i;
            break;
        }
    }
    for (uint32_t i = 0; i < n; ++i) {
        FRIENDENTRY& f = s_list->friends[i];
        if (const NameCache* rec = AskName(f.guid, FriendListNameCallbackWithSort, kNoGameError)) {
            f.name = rec->m_name;
        } else if (f.guid != 0) {
            // Only real players are waited for. An entry with GUID 0 counts as an empty slot and
            // must not hold back the sort.
            ++s_list->friendNamesPending;
        }
    }
    // With every name cached, or an empty list, no callback will come to finish the job, so the
    // sort and the signal happen here. Otherwise the last name callback does both.
    if (s_list->friendNamesPending == 0) {
        QSortFriends();
        ChatSignal(CHATEVENT_FRIENDLIST_UPDATE);
    }
    return 1;
}

// Replaces the whole ignore list. Zero GUIDs are skipped and the rest packed from slot 0, then
// names are requested in the same way as for friends.
int OnIgnoreList(void*, uint32_t, uint32_t, CDataStore* msg) {
    if (s_list == nullptr) {
        return 1;
    }
    uint8_t count = 0;
    msg->Get(count);
    const uint32_t room = msg->IsOverrun() ? 0 : (msg->Size() - msg->Tell()) / kIgnoreRecordBytes;
    // Not limited to 25 here, because zero GUIDs are dropped while reading and must not use up
    // room. Of 30 records with 6 zeros, all 24 real players are kept.
    const uint32_t n = std::min<uint32_t>(count, room);
    std::fill(s_list->ignores, s_list->ignores + kMaxIgnores, 0);
    s_list->ignoreNamesPending = 0;
    std::vector<uint64_t> kept;
    for (uint32_t i = 0; i < n; ++i) {
        uint64_t guid = 0;
        msg->Get(guid);
        if (guid != 0 && kept.size() < kMaxIgnores) {
            kept.push_back(guid);
        }
    }
    std::copy(kept.begin(), kept.end(), s_list->ignores);
    // The kept GUIDs have no gaps, so their number is also the end of the range IsIgnored has to
    // search.
    s_list->ignoresEnd = uint32_t(kept.size());
    for (uint64_t guid : kept) {
        if (AskName(guid, IgnoreListNameCallback, kNoGameError) == nullptr) {
            ++s_list->ignoreNamesPending;
        }
    }
    if (s_list->ignoreNamesPending == 0) {
        QSortIgnore();
        ChatSignal(CHATEVENT_IGNORELIST_UPDATE);
    }
    return 1;
}

// What to do with one status result: the error to show, and whose name goes with it. The list
// value also picks the name callback and the list to sort and signal.
struct STATUSROW {
    uint32_t error;
    uint8_t list;  // 0 no name, 1 friend, 2 ignore
};

// Indexed directly by the result byte of the status message, 0 to 16, so the order of the rows is
// fixed. Results 6 and 7 share the same text and differ only in whether the added friend is
// online.
const STATUSROW kStatus[] = {
    {kErrFriendDbError, 0},  {kErrFriendListFull, 0}, {kErrFriendOnline, 1},       {kErrFriendOffline, 1},
    {kErrFriendNotFound, 0}, {kErrFriendRemoved, 1},  {kErrFriendAdded, 1},        {kErrFriendAdded, 1},
    {kErrFriendAlready, 1},  {kErrFriendSelf, 0},     {kErrFriendWrongFaction, 0}, {kErrIgnoreFull, 0},
    {kErrIgnoreSelf, 0},     {kErrIgnoreNotFound, 0}, {kErrIgnoreAlready, 2},      {kErrIgnoreAdded, 2},
    {kErrIgnoreRemoved, 2},
};

// Applies one change to a list in three steps: read and check the message, patch the slots, then
// report. When the report needs a name that is not cached, the error, sort and signal are left to
// the name callback.
int HandleStatus(void*, uint32_t, uint32_t, CDataStore* msg) {
    if (s_list == nullptr) {
        return 1;
    }
    uint8_t result = 0;
    uint64_t guid = 0;
    msg->Get(result).Get(guid);
    uint32_t area = 0, level = 0, cls = 0;
    // Only these two results describe an online friend and carry area, level and class.
    if (result == 2 || result == 6) {
        msg->Get(area).Get(level).Get(cls);
    }
    // A message that is too short is dropped before any slot has been touched.
    if (msg->IsOverrun()) {
        return 1;
    }
    const STATUSROW row = result < sizeof kStatus / sizeof kStatus[0] ? kStatus[result] : STATUSROW{kErrFriendError, 0};
    switch (result) {
        case 2: {
            // AddFriends stores GUIDs as sent, so one may occupy several slots. Each of them gets
            // the new details, but only the first is marked online.
            bool first = true;
            for (FRIENDENTRY& f : s_list->friends) {
                if (f.guid == guid && guid != 0) {
                    f.area = int32_t(area);
                    f.level = int32_t(level);
                    f.cls = int32_t(cls);
                    if (first) {
                        f.online = 1;
                        first = false;
                    }
                }
            }
            break;
        }
        case 3:
            // The zero test matters: FindFriend(0) would return an empty slot and change that one.
            if (FRIENDENTRY* f = guid != 0 ? FindFriend(guid) : nullptr) {
                f->online = 0;
            }
            break;
        case 5:
            // Clears every slot with this GUID. The gap this leaves is closed by the next sort,
            // here or in the last pending callback.
            for (FRIENDENTRY& f : s_list->friends) {
                if (f.guid == guid && guid != 0) {
                    f = FRIENDENTRY{};
                }
            }
            break;
        // All three results make sure the friend has a slot. Result 6 marks it online with
        // details, 7 marks it offline, and 8 leaves the state of an existing entry as it is.
        case 6:
        case 7:
        case 8:
            if (FRIENDENTRY* f = guid != 0 ? FindOrAddFriend(guid) : nullptr) {
                if (result == 6) {
                    f->area = int32_t(area);
                    f->level = int32_t(level);
                    f->cls = int32_t(cls);
                    f->online = 1;
                } else if (result == 7) {
                    f->online = 0;
                }
            }
            break;
        case 15:
            // The IsIgnored test keeps a player from taking two slots when the server reports the
            // same addition twice. If all 25 slots are taken, the list stays as it is.
            if (guid != 0 && !FriendList::IsIgnored(guid)) {
                uint64_t* slot = std::find(s_list->ignores, s_list->ignores + kMaxIgnores, uint64_t(0));
                if (slot != s_list->ignores + kMaxIgnores) {
                    *slot = guid;
                    // Grows the search range only when needed. With an end of 5, filling slot 5
                    // raises it to 6, while filling a gap at slot 1 leaves it at 5.
                    s_list->ignoresEnd = std::max(s_list->ignoresEnd, uint32_t(slot - s_list->ignores) + 1);
                }
            }
            break;
        // Leaves ignoresEnd alone, as it is only an upper bound. A GUID of 0 replaces zeros by
        // zeros and changes nothing.
        case 16: std::replace(s_list->ignores, s_list->ignores + kMaxIgnores, guid, uint64_t(0)); break;
        default: break;
    }
    if (row.list == 0) {
        ShowError(row.error, nullptr);
        return 1;
    }
    // The error code goes along as the callback argument, so that the message can be shown with
    // its name once the answer arrives.
    const NameCache* rec = row.list == 1 ? AskName(guid, FriendListNameCallbackWithSort, row.error)
                                         : AskName(guid, IgnoreListNameCallback, row.error);
    if (rec == nullptr) {
        ++(row.list == 1 ? s_list->friendNamesPending : s_list->ignoreNamesPending);
        return 1;
    }
    char name[NAMECACHE_NAME_BYTES];
    QStrCopy(name, rec->m_name, sizeof name);
    // A friend just added has no name in its slot yet. When the name was not cached, the callback
    // stores it instead.
    if (row.error == kErrFriendAdded) {
        if (FRIENDENTRY* f = FindFriend(guid)) {
            f->name = name;
        }
    }
    if (row.list == 1) {
        // While other names are outstanding the sort is left to the last callback, which knows
        // them all. The signal is sent regardless, so the change shows at once.
        if (s_list->friendNamesPending == 0) {
            QSortFriends();
        }
        ChatSignal(CHATEVENT_FRIENDLIST_UPDATE);
    } else {
        if (s_list->ignoreNamesPending == 0) {
            QSortIgnore();
        }
        ChatSignal(CHATEVENT_IGNORELIST_UPDATE);
    }
    ShowError(row.error, name);
    return 1;
}

// Counts up to the first empty slot, so it is right only for a packed list. Between a removal and
// the next sort, a gap at slot 2 gives 2 however many friends follow. Without the state it returns
// 0.
uint32_t UsedFriends() {
    uint32_t n = 0;
    while (s_list != nullptr && n < kMaxFriends && s_list->friends[n].guid != 0) {
        ++n;
    }
    return n;
}

uint32_t UsedIgnores() {
    uint32_t n = 0;
    while (s_list != nullptr && n < kMaxIgnores && s_list->ignores[n] != 0) {
        ++n;
    }
    return n;
}

/// The ignored player of a cached name (case-insensitive), or 0.
uint64_t IgnoredByName(const char* name) {
    // Callers check that the state exists. A player whose name is not cached cannot match, even
    // while ignored.
    for (uint64_t guid : s_list->ignores) {
        const char* cached = guid != 0 ? ChatCachedName(guid, false) : nullptr;
        if (cached != nullptr && QStrCmpI(cached, name) == 0) {
            return guid;
        }
    }
    return 0;
}

/// The name argument of a list call (a usage error when it is no string).
const char* NameArg(lua_State* L, const char* usage) {
    // Lua counts numbers as strings here and lua_tostring converts them, so a call with 12 uses
    // the name "12".
    if (!lua_isstring(L, 1)) {
        FrameScript_DisplayError(L, "%s", usage);
    }
    return lua_tostring(L, 1);
}

// Checks the type only; numeric strings such as "3" pass as well. Each caller has to check the
// range before using the index.
int32_t IndexArg(lua_State* L, const char* usage) {
    if (!lua_isnumber(L, 1)) {
        FrameScript_DisplayError(L, "%s", usage);
    }
    return ChatScriptInteger(L, 1);
}

int Script_GetNumFriends(lua_State* L) {
    lua_pushnumber(L, UsedFriends());
    return 1;
}

// Pushes five values: name, level, class, area and online. The count stays five for an index out
// of range, with placeholder texts, level 1 and offline.
int Script_GetFriendInfo(lua_State* L) {
    const int32_t index = IndexArg(L, "Usage: GetFriendInfo(index)");
    char unknown[64];
    QStrCopy(unknown, ChatText("UNKNOWN"), sizeof unknown);
    if (s_list == nullptr || index < 1 || index > int32_t(kMaxFriends)) {
        lua_pushstring(L, unknown);
        lua_pushnumber(L, 1);
        lua_pushstring(L, unknown);
        lua_pushstring(L, unknown);
        lua_pushnil(L);
        return 5;
    }
    const FRIENDENTRY& f = s_list->friends[index - 1];
    lua_pushstring(L, f.name.empty() ? unknown : f.name.c_str());
    lua_pushnumber(L, f.level);
    const char* cls = SocialClassName(f.cls);
    lua_pushstring(L, cls != nullptr ? cls : unknown);
    const AreaTableRec* area = g_areaTableDB.GetRecord(f.area);
    // Goes up one level, from an area to its parent. If the parent has no record, the area's own
    // name is shown instead.
    if (area != nullptr && area->m_ParentAreaID != 0 && g_areaTableDB.GetRecord(area->m_ParentAreaID) != nullptr) {
        area = g_areaTableDB.GetRecord(area->m_ParentAreaID);
    }
    lua_pushstring(L, area != nullptr ? area->m_AreaName.Get() : unknown);
    // Offline is nil rather than 0, because 0 counts as true in a Lua condition.
    if (f.online) {
        lua_pushnumber(L, 1);
    } else {
        lua_pushnil(L);
    }
    return 5;
}

// The selection is kept as a GUID, not a position, so it stays on the same friend when the list is
// sorted again. An index out of range or an empty slot clears it.
int Script_SetSelectedFriend(lua_State* L) {
    const int32_t index = IndexArg(L, "Usage: SetSelectedFriend(index)");
    if (s_list != nullptr) {
        s_list->selectedFriend = index >= 1 && index <= int32_t(kMaxFriends) ? s_list->friends[index - 1].guid : 0;
    }
    return 0;
}

// Finds the selected GUID's present position, counted from 1. It gives 0 when nothing is selected
// or the friend is no longer in the list.
int Script_GetSelectedFriend(lua_State* L) {
    int32_t position = 0;
    for (uint32_t i = 0; s_list != nullptr && s_list->selectedFriend != 0 && i < kMaxFriends; ++i) {
        if (s_list->friends[i].guid == s_list->selectedFriend) {
            position = int32_t(i + 1);
            break;
        }
    }
    lua_pushnumber(L, position);
    return 1;
}

int Script_AddFriend(lua_State* L) {
    const char* name = NameArg(L, "Usage: AddFriend(\"name\")");
    if (ChatHooks().flagTutorial != nullptr) {
        ChatHooks().flagTutorial(21);
    }
    ChatSendStrings(CHATMSG_ADD_FRIEND, name);
    return 0;
}

int Script_RemoveFriend(lua_State* L) {
    if (s_list == nullptr) {
        return 0;
    }
    // Tests the exact type, unlike lua_isnumber, so the string "3" is treated as a name and only a
    // real number as an index.
    if (lua_type(L, 1) == LUA_TNUMBER) {
        const int32_t index = ChatScriptInteger(L, 1);
        if (index >= 1 && index <= int32_t(kMaxFriends) && s_list->friends[index - 1].guid != 0) {
            SendGuid(CHATMSG_REMOVE_FRIEND, s_list->friends[index - 1].guid);
        }
        return 0;
    }
    if (lua_type(L, 1) != LUA_TSTRING) {
        FrameScript_DisplayError(L, "Usage: RemoveFriend([\"name\"] or [index])");
    }
    const char* name = lua_tostring(L, 1);
    // The request needs a GUID, so the name is looked up among the stored entries. A name that
    // matches none is reported locally and nothing is sent.
    for (const FRIENDENTRY& f : s_list->friends) {
        if (f.guid != 0 && QStrCmpI(f.name.c_str(), name) == 0) {
            SendGuid(CHATMSG_REMOVE_FRIEND, f.guid);
            return 0;
        }
    }
    ShowError(kErrFriendNotFound, nullptr);
    return 0;
}

int Script_ShowFriends(lua_State*) {
    CDataStore msg;
    msg.Put(uint32_t(CHATMSG_FRIEND_LIST_REQUEST));
    msg.Finalize();
    ClientServices_Send(&msg);
    return 0;
}

int Script_GetNumIgnores(lua_State* L) {
    lua_pushnumber(L, UsedIgnores());
    return 1;
}

int Script_GetIgnoreName(lua_State* L) {
    const int32_t index = IndexArg(L, "Usage: GetIgnoreName(index)");
    const char* name = nullptr;
    if (s_list != nullptr && index >= 1 && index <= int32_t(kMaxIgnores)) {
        // Ignore slots store no names, so the text comes from the cache on every call, and the
        // placeholder is used while there is none.
        name = ChatCachedName(s_list->ignores[index - 1], false);
    }
    lua_pushstring(L, name != nullptr ? name : ChatText("UNKNOWN"));
    return 1;
}

int Script_SetSelectedIgnore(lua_State* L) {
    const int32_t index = IndexArg(L, "Usage: SetSelectedIgnore(index)");
    if (s_list != nullptr) {
        // Kept as a GUID for the same reason as the selected friend: each sort can move the player
        // to another slot.
        s_list->selectedIgnore = index >= 1 && index <= int32_t(kMaxIgnores) ? s_list->ignores[index - 1] : 0;
    }
    return 0;
}

int Script_GetSelectedIgnore(lua_State* L) {
    int32_t position = 0;
    for (uint32_t i = 0; s_list != nullptr && s_list->selectedIgnore != 0 && i < kMaxIgnores; ++i) {
        if (s_list->ignores[i] == s_list->selectedIgnore) {
            position = int32_t(i + 1);
            break;
        }
    }
    lua_pushnumber(L, position);
    return 1;
}

// Acts as a switch: a name matching an ignored player sends a removal by GUID, any other name
// sends an addition by name. The choice rests on the local list, so nothing changes until the
// server replies.
int Script_AddOrDelIgnore(lua_State* L) {
    const char* name = NameArg(L, "Usage: AddOrDelIgnore(\"name\")");
    if (s_list == nullptr) {
        return 0;
    }
    const uint64_t guid = IgnoredByName(name);
    if (guid != 0) {
        SendGuid(CHATMSG_REMOVE_IGNORE, guid);
    } else {
        ChatSendStrings(CHATMSG_ADD_IGNORE, name);
    }
    return 0;
}

int Script_AddIgnore(lua_State* L) {
    const char* name = NameArg(L, "Usage: AddIgnore(\"name\")");
    if (s_list == nullptr) {
        return 0;
    }
    // A player known to be ignored already is reported at once, without a message to the server.
    if (IgnoredByName(name) != 0) {
        ShowError(kErrIgnoreAlready, name);
    } else {
        ChatSendStrings(CHATMSG_ADD_IGNORE, name);
    }
    return 0;
}

int Script_DelIgnore(lua_State* L) {
    const char* name = NameArg(L, "Usage: DelIgnore(\"name\")");
    if (s_list == nullptr) {
        return 0;
    }
    // Removal goes by GUID, so a name that cannot be matched to an ignored player ends in a local
    // error and sends nothing.
    const uint64_t guid = IgnoredByName(name);
    if (guid != 0) {
        SendGuid(CHATMSG_REMOVE_IGNORE, guid);
    } else {
        ShowError(kErrIgnoreNotFound, nullptr);
    }
    return 0;
}

struct SCRIPTROW {
    const char* name;
    lua_CFunction function;
};

// Registering and unregistering both walk this table, so a function added here is also taken away
// again. It includes the who list's functions, which are defined elsewhere.
const SCRIPTROW kScriptFunctions[] = {
    {"GetNumFriends", Script_GetNumFriends},
    {"GetFriendInfo", Script_GetFriendInfo},
    {"SetSelectedFriend", Script_SetSelectedFriend},
    {"GetSelectedFriend", Script_GetSelectedFriend},
    {"AddFriend", Script_AddFriend},
    {"RemoveFriend", Script_RemoveFriend},
    {"ShowFriends", Script_ShowFriends},
    {"GetNumIgnores", Script_GetNumIgnores},
    {"GetIgnoreName", Script_GetIgnoreName},
    {"SetSelectedIgnore", Script_SetSelectedIgnore},
    {"GetSelectedIgnore", Script_GetSelectedIgnore},
    {"AddOrDelIgnore", Script_AddOrDelIgnore},
    {"AddIgnore", Script_AddIgnore},
    {"DelIgnore", Script_DelIgnore},
    {"SendWho", Script_SendWho},
    {"GetNumWhoResults", Script_GetNumWhoResults},
    {"GetWhoInfo", Script_GetWhoInfo},
    {"SetWhoToUI", Script_SetWhoToUI},
    {"SortWho", Script_SortWho},
};

struct HANDLERROW {
    uint32_t id;
    MESSAGE_HANDLER handler;
};

// Shared by Initialize and Destroy, so every handler that is set is also cleared. The who list's
// answers are routed from here too.
const HANDLERROW kHandlers[] = {
    {CHATMSG_WHO_LIST, OnWhoList},       {CHATMSG_WHOIS_ANSWER, WhoisResponseHandler},
    {CHATMSG_FRIEND_LIST, AddFriends},   {CHATMSG_FRIEND_STATUS, HandleStatus},
    {CHATMSG_IGNORE_LIST, OnIgnoreList}, {CHATMSG_REVERSE_WHOIS_ANSWER, ReverseWhoisResponseHandler},
};

}  // namespace

// Null before Initialize and after Destroy. The pointer must not be kept across a Destroy, which
// frees the state.
FRIENDLISTSTATE* FriendListState() { return s_list; }

// May be called again without a Destroy: the allocation is reused and its contents reset. The
// state is ready before the handlers are set, so the first message finds empty lists.
void FriendList::Initialize() {
    if (s_list == nullptr) {
        s_list = new FRIENDLISTSTATE();
    }
    *s_list = FRIENDLISTSTATE{};
    for (const HANDLERROW& row : kHandlers) {
        ClientServices_SetMessageHandler(row.id, row.handler, nullptr);
    }
    ConsoleCommandRegister("whois", ConsoleCommand_Whois, CATEGORY_GAME,
                           "Ask the server to do an account/real name lookup on a character name");
    WhoResetSortCriteria();
}

// Clears the handlers before freeing the state, so no message can reach it afterwards. Setting the
// pointer to null makes late name callbacks return early and a second call do nothing.
void FriendList::Destroy() {
    if (s_list == nullptr) {
        return;
    }
    for (const HANDLERROW& row : kHandlers) {
        ClientServices_ClearMessageHandler(row.id);
    }
    ConsoleCommandUnregister("whois");
    delete s_list;
    s_list = nullptr;
}

/// Every received line asks: only the slots up to the last one filled are
/// looked at.
bool FriendList::IsIgnored(uint64_t guid) {
    // GUID 0 is refused first, as it would match any empty slot inside the range. With three
    // players in the first slots only three entries are compared, not 25.
    return s_list != nullptr && guid != 0 &&
           std::find(s_list->ignores, s_list->ignores + s_list->ignoresEnd, guid) != s_list->ignores + s_list->ignoresEnd;
}

void FriendList::RegisterScriptFunctions() {
    FrameScript_RegisterFunctions(kScriptFunctions);
}

void FriendList::UnregisterScriptFunctions() {
    FrameScript_UnregisterFunctions(kScriptFunctions);
}
