// The party list: member slots, leader, loot method, the looking-for-group
// flag and each member's last known stats; the party events, the party
// script functions and the party requests of the interface.

#include <lua.hpp>

#include <cstring>

#include "dbcache/DBCache.h"
#include "gameui/GameUIInternal.h"
#include "gameui/party/PartyInfo.h"
#include "gameui/settings/Tutorials.h"
#include "net/NetClient.h"
#include "objects/Objects.h"
#include "ui/FrameScript.h"
#include "ui/XMLTree.h"

using namespace gameui;
using namespace gameerror;

namespace {

// Event numbers for Signal and SignalSlot, which drop a number that is not below
// FrameScript_GetEventCount.
enum : uint32_t {
    EVENT_PARTY_MEMBERS_CHANGED = 195,
    EVENT_PARTY_LEADER_CHANGED = 196,
    EVENT_PARTY_MEMBER_ENABLE = 197,
    EVENT_PARTY_MEMBER_DISABLE = 198,
    EVENT_PARTY_LOOT_METHOD_CHANGED = 199,
    EVENT_UPDATE_LFG = 361,
};
// Bits of RemoteStats::flags. AddMember starts a slot with this one or with none, and
// SetMemberStats replaces the whole set.
constexpr uint32_t kFlagConnected = 0x1;
// Marks stats that EnableMember copied from the unit object on this client.
constexpr uint32_t kFlagFilledHere = 0x2;
constexpr uint32_t kFlagGhost = 0x4;
constexpr uint32_t kFlagPvP = 0x8;
// A bit of the unit's own flags, not of RemoteStats::flags; EnableMember translates it to
// kFlagPvP.
constexpr uint32_t kUnitFlagPvP = 0x1000;
// Power types 0 to 4 are valid offsets from UNIT_FIELD_POWER1 and UNIT_FIELD_MAXPOWER1.
constexpr uint32_t kPowerTypes = 5;

// The event is dropped while the interface or the script context is not there. The caller's change
// to the party state stands either way.
void Signal(uint32_t slot) {
    if (CGGameUI::IsInitialized() && FrameScript_HasContext() && slot < FrameScript_GetEventCount()) {
        FrameScript_SignalEvent(slot);
    }
}

// The same guards as Signal, with a member number that callers count from 1.
void SignalSlot(uint32_t slot, int32_t member) {
    if (CGGameUI::IsInitialized() && FrameScript_HasContext() && slot < FrameScript_GetEventCount()) {
        FrameScript_SignalEvent(slot, "%d", member);
    }
}

// Zero marks an empty slot, so a zero GUID has to be turned away before the comparison; otherwise
// it would match the first free slot. With members {A, 0, C, 0}, C gives 2 and 0 gives -1.
int32_t SlotOf(uint64_t guid) {
    for (uint32_t i = 0; guid != 0 && i < PARTY_MEMBER_SLOTS; ++i) {
        if (CGPartyInfo::m_members[i] == guid) {
            return int32_t(i);
        }
    }
    return -1;
}

void RefreshNameColour(uint64_t guid) {
    // A member with no unit object on this client has no name to recolour and is passed over.
    if (CGUnit_C* unit = UnitOf(guid)) {
        unit->UpdateUnitNameColor();
    }
}

// Null stands both for a zero GUID and for a name that is not in the cache, so callers must test
// the result before using it.
const char* CachedName(uint64_t guid) {
    const NameCache* name = guid != 0 ? g_nameDBCache.GetRecord(guid) : nullptr;
    return name != nullptr ? name->m_name : nullptr;
}

// Sends the flag without storing it; both callers set m_lookingForGroup right after.
void SendLookingForGroup(int32_t flag) {
    CDataStore msg;
    msg.Put(uint32_t(CMSG_SET_LOOKING_FOR_GROUP));
    msg.Put(flag);
    msg.Finalize();
    ClientServices_Send(&msg);
}

}  // namespace

// Zero means a free slot. Gaps can occur, since RemoveActivePlayer clears a slot without moving
// the others, so loops must visit all the slots and not stop at the first zero.
uint64_t CGPartyInfo::m_members[PARTY_MEMBER_SLOTS] = {0, 0, 0, 0};
uint64_t CGPartyInfo::m_leader = 0;
// Counted from 0, and -1 when the leader holds no slot, as when the leader is the active player.
int32_t CGPartyInfo::m_leaderIndex = -1;
uint32_t CGPartyInfo::m_lootMethod = LOOT_FREE_FOR_ALL;
uint64_t CGPartyInfo::m_lootMaster = 0;
int32_t CGPartyInfo::m_lookingForGroup = 0;
// Runs parallel to m_members: entry i belongs to the GUID in slot i, and means nothing while that
// slot is empty.
CGPartyInfo::RemoteStats CGPartyInfo::m_remoteStats[PARTY_MEMBER_SLOTS];

// --- life ------------------------------------------------------------------------

/// An empty list; the loot method and master keep their values.
void CGPartyInfo::InitializeGame() {
    // The stats need no clearing, because they are found through a GUID in the list and AddMember
    // resets an entry when it fills the slot. No event is signalled.
    for (uint32_t i = 0; i < PARTY_MEMBER_SLOTS; ++i) {
        CGPartyInfo::m_members[i] = 0;
    }
    m_leader = 0;
    m_leaderIndex = -1;
    m_lookingForGroup = 0;
    // Has to be in place before EnterWorld sends its question, or the answer would find no
    // handler. ShutdownGame takes it out again.
    ClientServices_SetMessageHandler(MSG_LOOKING_FOR_GROUP, OnLFGResponse, nullptr);
}

/// Asks the server for the looking-for-group flag.
void CGPartyInfo::EnterWorld() {
    // The question is the bare id; the answer comes back under the same id to OnLFGResponse.
    CDataStore msg;
    msg.Put(uint32_t(MSG_LOOKING_FOR_GROUP));
    msg.Finalize();
    ClientServices_Send(&msg);
}

// The list is left as it is here; RemoveAll and InitializeGame are what empty it.
void CGPartyInfo::LeaveWorld() {}

void CGPartyInfo::ShutdownGame() { ClientServices_ClearMessageHandler(MSG_LOOKING_FOR_GROUP); }

// --- the list ---------------------------------------------------------------------

/// Puts the GUID in the first empty slot with fresh stats.
void CGPartyInfo::AddMember(uint64_t guid, int connected) {
    // Storing zero would leave the slot free while still signalling a change.
    if (guid == 0) {
        return;
    }
    for (uint32_t i = 0; i < PARTY_MEMBER_SLOTS; ++i) {
        // When all four slots are held the loop runs out and the GUID is dropped without an event.
        if (CGPartyInfo::m_members[i] == 0) {
            CGPartyInfo::m_members[i] = guid;
            // Clears what the slot's former holder left behind, so that its health or position is
            // not read as the new member's.
            m_remoteStats[i] = RemoteStats();
            m_remoteStats[i].flags = connected != 0 ? kFlagConnected : 0;
            // Signalled after the slot and its stats are complete, so a handler that asks for the
            // party finds the new member.
            Signal(EVENT_PARTY_MEMBERS_CHANGED);
            RefreshNameColour(guid);
            return;
        }
    }
}

void CGPartyInfo::RemoveAll() {
    for (uint32_t i = 0; i < PARTY_MEMBER_SLOTS; ++i) {
        RefreshNameColour(CGPartyInfo::m_members[i]);
    }
    for (uint32_t i = 0; i < PARTY_MEMBER_SLOTS; ++i) {
        CGPartyInfo::m_members[i] = 0;
    }
    m_leader = 0;
    m_leaderIndex = -1;
    // One event covers the whole clearing, and it goes out even if the list was already empty.
    Signal(EVENT_PARTY_MEMBERS_CHANGED);
}

void CGPartyInfo::SetLeader(uint64_t guid) {
    // The same leader again ends here, with neither an event nor a new index.
    if (guid == m_leader) {
        return;
    }
    m_leader = guid;
    // The slot is looked up once, at the change, so members should be added before their leader is
    // set. A leader in slot 2 gives index 2, which scripts see as 3.
    m_leaderIndex = SlotOf(guid);
    Signal(EVENT_PARTY_LEADER_CHANGED);
}

// Messages are shown for what differs from the stored values, while the event at the end goes out
// on each call.
void CGPartyInfo::SetLootMethod(uint32_t method, uint64_t master) {
    if (method != m_lootMethod) {
        m_lootMethod = method;
        static const uint32_t kMessages[3] = {ERR_SET_LOOT_FREEFORALL, ERR_SET_LOOT_ROUNDROBIN, ERR_SET_LOOT_MASTER};
        // Guards the table read: a method of 3 or more is stored but shows no message.
        if (method < 3) {
            CGGameUI::DisplayError(kMessages[method]);
        }
    }
    if (master != m_lootMaster) {
        // The new master is announced just for the master method and a cached name. Without
        // either, the change is stored silently.
        const char* name = master != 0 && method == LOOT_MASTER ? CachedName(master) : nullptr;
        if (name != nullptr) {
            CGGameUI::DisplayError(ERR_NEW_LOOT_MASTER_S, name);
        }
        m_lootMaster = master;
    }
    Signal(EVENT_PARTY_LOOT_METHOD_CHANGED);
}

/// A member entering (enable) or leaving the client's view: its unit events
/// follow it, and a member leaving keeps the stats its object last showed.
void CGPartyInfo::EnableMember(uint64_t guid, int enable) {
    int32_t slot = SlotOf(guid);
    // A GUID outside the list is ignored completely, event included.
    if (slot < 0) {
        return;
    }
    // With no unit object there is nothing to register or copy, but the enable or disable event
    // still goes out.
    if (CGUnit_C* unit = UnitOf(guid)) {
        if (enable != 0) {
            CGUnitRegisterScript(guid);
        } else {
            // Copied now because the object's fields can be read while it exists; afterwards
            // GetRemoteStats is where these values are found.
            RemoteStats& stats = m_remoteStats[slot];
            stats.health = unit->GetUnitField(UNIT_FIELD_HEALTH);
            stats.maxHealth = unit->GetUnitField(UNIT_FIELD_MAXHEALTH);
            // The power type is the top byte of the field: 0x03000201 shifted right by 24 gives 3.
            stats.powerType = (unit->GetUnitField(UNIT_FIELD_BYTES_0) >> 24) & 0xFFu;
            // Keeps the field offset in range for an unknown type. Type 3 reads UNIT_FIELD_POWER1
            // + 3; type 7 stays in powerType, but power and maxPower become 0.
            uint32_t type = stats.powerType < kPowerTypes ? stats.powerType : 0;
            stats.power = stats.powerType < kPowerTypes ? unit->GetUnitField(UNIT_FIELD_POWER1 + type) : 0;
            stats.maxPower = stats.powerType < kPowerTypes ? unit->GetUnitField(UNIT_FIELD_MAXPOWER1 + type) : 0;
            stats.level = unit->GetUnitField(UNIT_FIELD_LEVEL);
            // Map and area are this client's own, taken as the member's because its object was
            // present here.
            stats.map = ClntObjMgrGetMapID();
            stats.area = uint32_t(State().m_areaID);
            NVeltrax::C3Vector at = unit->GetPosition();
            stats.position[0] = at.x;
            stats.position[1] = at.y;
            stats.position[2] = at.z;
            // Assigned, not added, so old ghost and PvP bits are gone before the tests below set
            // them anew. A ghost flagged for PvP ends with 0x1 | 0x2 | 0x4 | 0x8 = 0xF.
            stats.flags = kFlagConnected | kFlagFilledHere;
            if (unit->IsA(TYPE_PLAYER) && unit->IsGhost()) {
                stats.flags |= kFlagGhost;
            }
            if ((unit->GetUnitFlags() & kUnitFlagPvP) != 0) {
                stats.flags |= kFlagPvP;
            }
            CGUnitUnregisterScript(guid);
        }
    }
    // Scripts count members from 1, so slot 0 is signalled as 1.
    SignalSlot(enable != 0 ? EVENT_PARTY_MEMBER_ENABLE : EVENT_PARTY_MEMBER_DISABLE, slot + 1);
}

/// The new active player leaves the member slots it held.
void CGPartyInfo::RemoveActivePlayer(uint64_t guid) {
    // Zero is refused because it would match the empty slots. The loop goes on after a match, so a
    // GUID held twice is cleared twice, with an event for each slot.
    for (uint32_t i = 0; guid != 0 && i < PARTY_MEMBER_SLOTS; ++i) {
        if (CGPartyInfo::m_members[i] == guid) {
            CGPartyInfo::m_members[i] = 0;
            Signal(EVENT_PARTY_MEMBERS_CHANGED);
            RefreshNameColour(guid);
        }
    }
}

// The active player counts as a member though it holds no slot, even when the list is empty.
bool CGPartyInfo::IsMember(uint64_t guid) {
    return guid != 0 && (guid == ClntObjMgrGetActivePlayer() || SlotOf(guid) >= 0);
}

// Counts held slots wherever the gaps are: {A, 0, C, 0} gives 2. The active player is not added,
// so a group of three gives 2.
uint32_t CGPartyInfo::NumMembers() {
    uint32_t count = 0;
    for (uint32_t i = 0; i < PARTY_MEMBER_SLOTS; ++i) {
        count += CGPartyInfo::m_members[i] != 0 ? 1 : 0;
    }
    return count;
}

// The pointer leads into the static array, so the caller must not free it, and it will show
// another member's values once the slot is refilled. It is null for the active player too, who has
// no slot.
CGPartyInfo::RemoteStats* CGPartyInfo::GetRemoteStats(uint64_t guid) {
    int32_t slot = SlotOf(guid);
    return slot >= 0 ? &m_remoteStats[slot] : nullptr;
}

/// The player's own GUID for its own name, else the first member whose
/// cached name matches (ignoring case); 0 for none.
uint64_t CGPartyInfo::GetMemberByName(const char* name) {
    if (name == nullptr || name[0] == 0) {
        return 0;
    }
    // The player's own name is tested apart because the slots do not hold it. Without an active
    // player the search goes straight to the members.
    if (CGPlayer_C* player = ActivePlayer()) {
        const char* own = player->GetUnitName();
        if (own != nullptr && QStrCmpI(own, name) == 0) {
            return player->GetGUID();
        }
    }
    for (uint32_t i = 0; i < PARTY_MEMBER_SLOTS; ++i) {
        // Empty slots and members whose names are not cached both yield null, so neither can
        // match.
        const char* cached = CachedName(CGPartyInfo::m_members[i]);
        if (cached != nullptr && QStrCmpI(cached, name) == 0) {
            return CGPartyInfo::m_members[i];
        }
    }
    return 0;
}

// Overwrites the whole entry of a member, including values EnableMember copied from the object. A
// GUID outside the list is ignored.
void CGPartyInfo::SetMemberStats(uint64_t guid, const PARTYMEMBERSTATS& from) {
    RemoteStats* stats = GetRemoteStats(guid);
    if (stats == nullptr) {
        return;
    }
    stats->health = uint32_t(from.health);
    stats->maxHealth = uint32_t(from.maxHealth);
    stats->powerType = from.powerType;
    stats->power = uint32_t(from.power);
    stats->maxPower = uint32_t(from.maxPower);
    stats->level = uint32_t(from.level);
    stats->map = uint32_t(from.zone);
    stats->area = uint32_t(from.extra);
    stats->position[0] = from.x;
    stats->position[1] = from.y;
    stats->position[2] = from.z;
    // The given flags replace the old ones, so kFlagFilledHere is lost unless they carry it.
    stats->flags = uint32_t(from.flags);
}

/// The server's looking-for-group flag; a differing one is agreed to.
int CGPartyInfo::OnLFGResponse(void*, uint32_t, uint32_t, CDataStore* msg) {
    int32_t flag = 0;
    msg->Get(flag);
    // A message too short for the flag changes nothing and signals nothing.
    if (msg->IsOverrun()) {
        return 1;
    }
    // With 0 stored and 1 received, 1 is sent back and stored; a second 1 sends nothing, which
    // keeps the exchange from repeating. The event below follows in both cases.
    if (flag != m_lookingForGroup) {
        SendLookingForGroup(flag);
        m_lookingForGroup = flag;
    }
    Signal(EVENT_UPDATE_LFG);
    return 1;
}

// --- the game interface's entries ------------------------------------------------------

void CGGameUI::AddPartyMember(uint64_t guid, int connected) {
    // A member without a unit object is listed but not registered; EnablePartyMember registers it
    // once its object is there.
    if (guid != 0 && UnitOf(guid) != nullptr) {
        CGUnitRegisterScript(guid);
    }
    CGPartyInfo::AddMember(guid, connected);
}

// The units are unregistered first because the GUIDs are read from the slots that RemoveAll
// clears.
void CGGameUI::RemoveAllPartyMembers() {
    for (uint32_t i = 0; i < PARTY_MEMBER_SLOTS; ++i) {
        uint64_t guid = CGPartyInfo::m_members[i];
        if (guid != 0 && UnitOf(guid) != nullptr) {
            CGUnitUnregisterScript(guid);
        }
    }
    CGPartyInfo::RemoveAll();
}

void CGGameUI::SetPartyLeader(uint64_t guid) { CGPartyInfo::SetLeader(guid); }

void CGGameUI::SetLootMethod(uint32_t method, uint64_t master) { CGPartyInfo::SetLootMethod(method, master); }

void CGGameUI::EnablePartyMember(uint64_t guid, int enable) { CGPartyInfo::EnableMember(guid, enable); }

// --- script functions --------------------------------------------------------------------

namespace {

int Script_GetNumPartyMembers(lua_State* L) {
    lua_pushnumber(L, CGPartyInfo::NumMembers());
    return 1;
}

int Script_GetPartyMember(lua_State* L) {
    // Anything but a real number becomes 0 and fails the range test, including a string such as
    // "2".
    double index = lua_type(L, 1) == LUA_TNUMBER ? lua_tonumber(L, 1) : 0.0;
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // too. The fraction is cut off afterwards: 4.9 becomes 4 and asks for slot 3.
    if (!(index >= 1.0 && index < 5.0)) {
        luaL_error(L, "Usage: GetPartyMember(1-4)");
    }
    return FrameScript_PushFlag(L, CGGameUI::GetPartyMember(uint32_t(index) - 1) != 0);
}

int Script_GetPartyLeaderIndex(lua_State* L) {
    // Turns -1, no slot, into 0 and slots 0 to 3 into 1 to 4.
    lua_pushnumber(L, CGPartyInfo::m_leaderIndex + 1);
    return 1;
}

int Script_IsPartyLeader(lua_State* L) {
    // Without the zero test, having no leader and no active player would compare equal and answer
    // yes.
    return FrameScript_PushFlag(L, CGPartyInfo::m_leader != 0 && CGPartyInfo::m_leader == ClntObjMgrGetActivePlayer());
}

int Script_LeaveParty(lua_State*) {
    if (ActivePlayer() != nullptr) {
        CGPlayer_C::LeaveGroup();
    }
    return 0;
}

int Script_GetLootMethod(lua_State* L) {
    static const char* const kMethods[3] = {"freeforall", "roundrobin", "master"};
    // The stored method and master outlive the list, so with no members they are passed over and
    // the default is answered.
    if (CGPartyInfo::NumMembers() == 0) {
        lua_pushstring(L, "freeforall");
        lua_pushnil(L);
        return 2;
    }
    uint32_t method = CGPartyInfo::m_lootMethod;
    lua_pushstring(L, method < 3 ? kMethods[method] : "ERROR!");
    uint64_t master = CGPartyInfo::m_lootMaster;
    // The second result names the master: 0 for the active player, 1 to 4 for a member slot, nil
    // for no master or one that is not in the list.
    if (master == 0) {
        lua_pushnil(L);
    } else if (master == ClntObjMgrGetActivePlayer()) {
        lua_pushnumber(L, 0);
    } else if (int32_t slot = SlotOf(master); slot >= 0) {
        lua_pushnumber(L, slot + 1);
    } else {
        lua_pushnil(L);
    }
    return 2;
}

// Group and leadership are checked before the arguments, so a player who may not change the method
// gets a game error even when the call itself is malformed.
int Script_SetLootMethod(lua_State* L) {
    if (CGGameUI::GetPartyMember(0) == 0) {
        CGGameUI::DisplayError(ERR_NOT_IN_GROUP);
        return 0;
    }
    if (CGPartyInfo::m_leader == 0 || CGPartyInfo::m_leader != ClntObjMgrGetActivePlayer()) {
        CGGameUI::DisplayError(ERR_NOT_LEADER);
        return 0;
    }
    if (!lua_isstring(L, 1)) {
        luaL_error(L, "Usage: SetLootMethod(\"method\" [,master])");
    }
    const char* text = lua_tostring(L, 1);
    uint32_t method = 0;
    if (QStrCmpI(text, "freeforall") == 0) {
        method = LOOT_FREE_FOR_ALL;
    } else if (QStrCmpI(text, "roundrobin") == 0) {
        method = LOOT_ROUND_ROBIN;
    } else if (QStrCmpI(text, "master") == 0) {
        method = LOOT_MASTER;
    } else {
        // Does not return, so the initial 0 in method is not taken for a choice.
        luaL_error(L, "Invalid loot method");
    }
    // Stays 0 for the other two methods, whose second argument is not read.
    uint64_t master = 0;
    if (method == LOOT_MASTER) {
        const char* name = lua_isstring(L, 2) ? lua_tostring(L, 2) : nullptr;
        if (name == nullptr || name[0] == 0) {
            CGGameUI::DisplayError(ERR_SPECIFY_MASTER_LOOTER);
            return 0;
        }
        master = CGPartyInfo::GetMemberByName(name);
        if (master == 0) {
            // Second try for a member whose name is not cached: a player object matching the name
            // is taken if its GUID belongs to the party. No match gives 0, which IsMember refuses.
            uint64_t seen = CGGameUI::ClosestObjectMatch(name, TYPE_PLAYER);
            master = CGPartyInfo::IsMember(seen) ? seen : 0;
        }
        if (master == 0) {
            CGGameUI::DisplayError(ERR_TARGET_NOT_IN_GROUP_S, name);
            return 0;
        }
    }
    // The choice is passed on as a request; this function does not write m_lootMethod or
    // m_lootMaster.
    if (ActivePlayer() != nullptr) {
        CGPlayer_C::SetLootMethod(method, master);
    }
    return 0;
}

int Script_GetLookingForGroup(lua_State* L) { return FrameScript_PushFlag(L, CGPartyInfo::m_lookingForGroup != 0); }

int Script_SetLookingForGroup(lua_State* L) {
    // An argument that is neither a number nor a string leaves this at 0.
    int32_t flag = 0;
    if (lua_type(L, 1) == LUA_TNUMBER) {
        // A number past 32 bits is still a yes; NaN is a no.
        int64_t value = 0;
        double number = lua_tonumber(L, 1);
        flag = FrameScript_ToInteger(number, INT32_MIN, INT32_MAX, &value) ? int32_t(value) : number == number ? 1 : 0;
    } else if (lua_type(L, 1) == LUA_TSTRING) {
        flag = StringToBOOL(lua_tostring(L, 1)) ? 1 : 0;
    }
    // Only a change is sent, and it is stored at once without waiting for the server. A later
    // answer with the same value then needs no reply from OnLFGResponse.
    if (flag != CGPartyInfo::m_lookingForGroup) {
        SendLookingForGroup(flag);
        CGPartyInfo::m_lookingForGroup = flag;
    }
    return 0;
}

// The unit token of a row (a usage error for anything but a string).
const char* UnitArg(lua_State* L, const char* usage) {
    if (!lua_isstring(L, 1)) {
        luaL_error(L, "%s", usage);
    }
    return lua_tostring(L, 1);
}

// The name goes into the message unchecked, so it must not be null; UnitArg sees to that for the
// callers by raising an error first.
void SendName(uint32_t id, const char* name) {
    CDataStore msg;
    msg.Put(id);
    msg.PutString(name);
    msg.Finalize();
    ClientServices_Send(&msg);
}

int Script_InviteToParty(lua_State* L) {
    uint64_t guid = Script_GetGUIDFromName(UnitArg(L, "Usage: InviteToParty(\"unit\")"));
    // An invitation by unit needs the unit's object on this client; without it the call ends
    // silently.
    if (ActivePlayer() != nullptr && guid != 0 && UnitOf(guid) != nullptr) {
        CGPlayer_C::InviteToGroup(guid);
    }
    return 0;
}

int Script_InviteByName(lua_State* L) {
    const char* name = UnitArg(L, "Usage: InviteByName(\"name\")");
    CGPlayer_C* player = ActivePlayer();
    // With no active player there is no own name to compare, and the invitation is sent as it
    // stands.
    const char* own = player != nullptr ? player->GetUnitName() : nullptr;
    if (own != nullptr && QStrCmpI(own, name) == 0) {
        CGGameUI::DisplayError(ERR_INVITE_SELF);
        return 0;
    }
    SendName(0x6E, name);
    return 0;
}

int Script_UninviteFromParty(lua_State* L) {
    uint64_t guid = Script_GetGUIDFromName(UnitArg(L, "Usage: UninviteFromParty(\"unit\")"));
    // No unit object is asked for here, unlike in InviteToParty, so a member out of view can be
    // removed as well.
    if (ActivePlayer() != nullptr && guid != 0) {
        CGPlayer_C::Uninvite(guid);
    }
    return 0;
}

int Script_UninviteByName(lua_State* L) {
    // The argument is checked before SendName starts its message, so a usage error leaves no
    // message half built.
    SendName(0x75, UnitArg(L, "Usage: UninviteByName(\"name\")"));
    return 0;
}

int Script_PromoteToPartyLeader(lua_State* L) {
    uint64_t guid = Script_GetGUIDFromName(UnitArg(L, "Usage: PromoteToPartyLeader(\"unit\")"));
    // A token that yields no GUID is ignored without an error.
    if (ActivePlayer() != nullptr && guid != 0) {
        CGPlayer_C::SetNewLeader(guid);
    }
    return 0;
}

int Script_PromoteByName(lua_State* L) {
    SendName(0x78, UnitArg(L, "Usage: PromoteByName(\"name\")"));
    return 0;
}

// Registered by the two functions at the end, apart from kPartyGameUIFunctions, which is exported
// with its count.
const GAMEUISCRIPTFUNCTION kPartyFunctions[] = {
    {"GetNumPartyMembers", Script_GetNumPartyMembers},
    {"GetPartyMember", Script_GetPartyMember},
    {"GetPartyLeaderIndex", Script_GetPartyLeaderIndex},
    {"IsPartyLeader", Script_IsPartyLeader},
    {"LeaveParty", Script_LeaveParty},
    {"GetLootMethod", Script_GetLootMethod},
    {"SetLootMethod", Script_SetLootMethod},
    {"GetLookingForGroup", Script_GetLookingForGroup},
    {"SetLookingForGroup", Script_SetLookingForGroup},
};

}  // namespace

namespace gameui {

// The party rows of the game interface's own table.
extern const GAMEUISCRIPTFUNCTION kPartyGameUIFunctions[] = {
    {"InviteToParty", Script_InviteToParty},
    {"InviteByName", Script_InviteByName},
    {"UninviteFromParty", Script_UninviteFromParty},
    {"UninviteByName", Script_UninviteByName},
    {"PromoteToPartyLeader", Script_PromoteToPartyLeader},
    {"PromoteByName", Script_PromoteByName},
};
// Taken from the table's size, 6 rows here, so it follows the table when rows are added or
// removed.
extern const uint32_t kPartyGameUIFunctionCount = sizeof kPartyGameUIFunctions / sizeof kPartyGameUIFunctions[0];

}  // namespace gameui

void PartyInfoRegisterScriptFunctions() {
    FrameScript_RegisterFunctions(kPartyFunctions);
}

// Uses the same table as the registration, so the names taken out are the ones put in.
void PartyInfoUnregisterScriptFunctions() {
    FrameScript_UnregisterFunctions(kPartyFunctions);
}
