// The guild roster: a mirror of the server's roster with the ranks'
// permissions, its sorting, the rank editor and the guild script functions.
// Every change is a request; the server answers with a new roster.

#include <algorithm>
#include <cstring>
#include <vector>

#include <lua.hpp>

#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "dbcache/DBCache.h"
#include "gameui/chat/ChatInternal.h"
#include "net/NetClient.h"
#include "objects/Objects.h"
#include "ui/FrameScript.h"

namespace {

// Holds the guild roster in one static state that each roster message rewrites and then sorts.
// Script functions address members by their 1-based position in the sorted order, while the
// selection is kept by GUID so that it survives a new order. Two sources are combined: ranks,
// permissions and members come from the roster, and rank names come from the guild cache, whose
// late answer signals the interface to read again. The rank editor works on its own copy of the
// flags, filled by choosing a rank and sent as one permission word on saving. Notes and ranks are
// changed by sending a request, never in the local roster.
constexpr uint32_t kGuildRosterMsg = 0x8A;
constexpr uint32_t kSaveRankMsg = 0x22F;
constexpr uint32_t kAddRankMsg = 0x230;
constexpr uint32_t kDelRankMsg = 0x231;
constexpr uint32_t kPublicNoteMsg = 0x232;
constexpr uint32_t kOfficerNoteMsg = 0x233;
constexpr uint32_t kMaxRanks = 10;
constexpr uint32_t kEditorRows = 12;
constexpr uint32_t kMinRankToDelete = 5;
// u64 GUID, u8 online, name (1), u32 rank, u8 level, u8 class, u32 zone,
// u8 group (the shorter of the two tails), two notes (1 each).
constexpr uint32_t kMemberMinBytes = 8 + 1 + 1 + 4 + 1 + 1 + 4 + 1 + 1 + 1;

// The values double as positions in the name table of Script_SortGuildRoster, so both must keep
// the same order.
enum GUILD_SORT_TYPE : uint32_t { SORT_RANK, SORT_LEVEL, SORT_NAME, SORT_ZONE, SORT_CLASS, SORT_GROUP, SORT_ONLINE };

// One roster record. Which of groupState and lastOnline is filled depends on online: the message
// carries only one of the two, and the other stays 0.
struct GuildMemberInfo {
    uint64_t guid = 0;
    char name[48] = {};
    int32_t level = 0;
    int32_t cls = 0;
    int32_t zone = 0;
    uint32_t rank = 0;
    int32_t online = 0;
    int32_t groupState = 0;
    char publicNote[128] = {};
    char officerNote[128] = {};
    // In days, with the time of day as the fraction: 1.5 is a day and a half. Set for offline
    // members only.
    float lastOnline = 0.0f;
};

struct SORTPAIR {
    uint32_t code;
    bool descending;
};

// Everything known about the guild. Only the first numMembers entries of members are valid: the
// vector grows but is not cut when a shorter roster arrives, so its size must not be taken as the
// member count.
struct GUILDSTATE {
    char motd[256] = {};
    uint32_t permissions[kMaxRanks] = {};
    uint32_t numUsedRanks = 0;
    uint32_t numMembers = 0;
    uint32_t numOnline = 0;
    std::vector<GuildMemberInfo> members;
    uint64_t selectedMember = 0;
    int32_t showOffline = 0;
    // Holds each of the seven sort codes exactly once, the most important first. SortRoster relies
    // on this when it moves a code to the front.
    SORTPAIR sortCriteria[7] = {};
    // Counted from 0, with -1 for none. Users cast it to unsigned, which turns -1 into 4294967295,
    // so one upper bound check covers that case too.
    int32_t selectedRank = -1;
    // The flags being edited, zero or nonzero. A row may hold its mask value, such as 0x80,
    // instead of 1, so test it against 0 only.
    int32_t editorEnabled[kEditorRows] = {};
};

GUILDSTATE s_guild;
// Lets ShutdownGame clear the handler only if InitializeGame has set it.
bool s_handlerSet = false;

// The permission bit behind each editor row. The rows do not follow the bit order: row 5 is 0x80
// while row 7 is 0x10. The row numbers used by scripts depend on these positions.
const uint32_t kEditorMasks[kEditorRows] = {0x1,  0x2,  0x4,    0x8,    0x80,   0x100,
                                            0x10, 0x20, 0x1000, 0x2000, 0x4000, 0x8000};

void ResetSort() {
    const uint32_t order[7] = {SORT_RANK, SORT_LEVEL, SORT_NAME, SORT_ZONE, SORT_CLASS, SORT_GROUP, SORT_ONLINE};
    for (uint32_t i = 0; i < 7; ++i) {
        s_guild.sortCriteria[i] = {order[i], false};
    }
}

// Returns a negative value when a comes first in the normal direction. Levels and names rise, but
// ranks and group states fall, so rank 9 comes before rank 0 until the direction is reversed.
int Compare(const GuildMemberInfo& a, const GuildMemberInfo& b, uint32_t code) {
    switch (code) {
        case SORT_RANK: return a.rank > b.rank ? -1 : a.rank < b.rank ? 1 : 0;
        case SORT_LEVEL: return a.level < b.level ? -1 : a.level > b.level ? 1 : 0;
        case SORT_NAME: return QStrCmpI(a.name, b.name);
        case SORT_ZONE: return SocialCompareNames(SocialZoneName(a.zone), SocialZoneName(b.zone));
        case SORT_CLASS: return SocialCompareNames(SocialClassName(a.cls), SocialClassName(b.cls));
        case SORT_GROUP: return a.groupState > b.groupState ? -1 : a.groupState < b.groupState ? 1 : 0;
        // The online order: members online come first and tie with each other, then offline
        // members by how recently they were seen. Someone gone for 0.5 days comes before someone
        // gone for 3.
        default:
            if ((a.online != 0) != (b.online != 0)) {
                return a.online != 0 ? -1 : 1;
            }
            if (a.online != 0) {
                return 0;
            }
            return a.lastOnline < b.lastOnline ? -1 : a.lastOnline > b.lastOnline ? 1 : 0;
    }
}

/// Sorts the members of the last roster; records beyond it are not touched.
void QSortRoster() {
    const uint32_t n = std::min<uint32_t>(s_guild.numMembers, uint32_t(s_guild.members.size()));
    std::stable_sort(s_guild.members.begin(), s_guild.members.begin() + n,
                     [](const GuildMemberInfo& a, const GuildMemberInfo& b) {
                         // With offline members hidden, those online must fill the first positions
                         // whatever the chosen sort. GetNumGuildMembers then reports just
                         // numOnline, and indices 1 to that number reach exactly the members
                         // online.
                         if (s_guild.showOffline == 0 && (a.online != 0) != (b.online != 0)) {
                             return a.online != 0;
                         }
                         // The first criterion that tells the two apart decides, and its direction
                         // flag turns around that criterion alone. A stable sort keeps the present
                         // order of members equal in all seven.
                         for (const SORTPAIR& c : s_guild.sortCriteria) {
                             const int d = Compare(a, b, c.code);
                             if (d != 0) {
                                 return c.descending ? d > 0 : d < 0;
                             }
                         }
                         return false;
                     });
    // Signals after every sort, so callers that change the order need not do it themselves.
    ChatSignal(CHATEVENT_GUILD_ROSTER_SHOW);
}

// Choosing the leading criterion again reverses it. Any other one moves to the front with the
// direction it last had, and the rest keep their order as tie-breakers: from rank, level, name,
// zone, choosing name gives name, rank, level, zone.
void SortRoster(uint32_t code) {
    uint32_t at = 0;
    while (at < 7 && s_guild.sortCriteria[at].code != code) {
        ++at;
    }
    if (at == 0) {
        s_guild.sortCriteria[0].descending = !s_guild.sortCriteria[0].descending;
    } else if (at < 7) {
        const SORTPAIR moved = s_guild.sortCriteria[at];
        // Shifts the criteria ahead of the chosen one back by one place. Source and target
        // overlap, hence memmove; in the example above two pairs move. The chosen pair was saved
        // first, as its place is overwritten.
        std::memmove(s_guild.sortCriteria + 1, s_guild.sortCriteria, at * sizeof(SORTPAIR));
        s_guild.sortCriteria[0] = moved;
    }
    QSortRoster();
}

/// The roster. The rank count is kept to ten words (further words are read
/// past), the member count to the records the message can hold.
int OnGuildRoster(void*, uint32_t, uint32_t, CDataStore* msg) {
    // Cleared before reading, so that a message cut off in its header does not leave the counts of
    // the previous roster standing.
    s_guild.numOnline = 0;
    s_guild.numUsedRanks = 0;
    uint32_t count = 0;
    msg->Get(count);
    ChatGetString(msg, s_guild.motd, sizeof s_guild.motd);
    uint32_t ranks = 0;
    msg->Get(ranks);
    // Without a complete header there is no roster to show: the member count goes to 0 and the
    // function ends without a sort or signal.
    if (msg->IsOverrun()) {
        s_guild.numMembers = 0;
        return 1;
    }
    // A rank count larger than the message could hold is cut to the words left. With 40 bytes
    // remaining, the loop runs 10 times at most, however large the sent count.
    const uint32_t rankRoom = (msg->Size() - msg->Tell()) / 4;
    ranks = std::min(ranks, rankRoom);
    s_guild.numUsedRanks = std::min(ranks, kMaxRanks);
    for (uint32_t i = 0; i < ranks; ++i) {
        uint32_t word = 0;
        msg->Get(word);
        // Words past the tenth are still read, though not stored, because the member records begin
        // after the last of them.
        if (i < kMaxRanks) {
            s_guild.permissions[i] = word;
        }
    }
    // HasPermission checks a rank against the array size, not against numUsedRanks. Zeroing the
    // unused words keeps permissions of an earlier roster from applying to ranks that no longer
    // exist.
    for (uint32_t i = s_guild.numUsedRanks; i < kMaxRanks; ++i) {
        s_guild.permissions[i] = 0;
    }
    // The smallest record takes 23 bytes, so with 100 bytes left at most 4 records are expected.
    // This also bounds the resize below, which would otherwise follow the sent count.
    count = std::min(count, (msg->Size() - msg->Tell()) / kMemberMinBytes);
    if (s_guild.members.size() < count) {
        s_guild.members.resize(count);
    }
    uint32_t read = 0;
    for (; read < count; ++read) {
        // A fresh record for each member, so the tail field that is not sent stays 0 instead of
        // keeping the previous member's value.
        GuildMemberInfo m;
        uint8_t online = 0, level = 0, cls = 0;
        uint32_t rank = 0, zone = 0;
        msg->Get(m.guid).Get(online);
        ChatGetString(msg, m.name, sizeof m.name);
        msg->Get(rank).Get(level).Get(cls).Get(zone);
        m.online = online;
        m.rank = rank;
        m.level = level;
        m.cls = cls;
        m.zone = int32_t(zone);
        // The tail differs in length: one byte of group state when online, a four-byte float when
        // offline. Taking the wrong branch would misread the two notes and all records after them.
        if (online != 0) {
            uint8_t group = 0;
            msg->Get(group);
            m.groupState = group;
        } else {
            msg->Get(m.lastOnline);
        }
        ChatGetString(msg, m.publicNote, sizeof m.publicNote);
        ChatGetString(msg, m.officerNote, sizeof m.officerNote);
        // Checked before storing, so a record cut off by the end of the message is dropped, while
        // the whole ones before it are kept and counted.
        if (msg->IsOverrun()) {
            break;
        }
        s_guild.members[read] = m;
        if (m.online != 0) {
            ++s_guild.numOnline;
        }
    }
    // The number actually read, which may be below the count sent. Entries past it can be left
    // over from an earlier, longer roster.
    s_guild.numMembers = read;
    QSortRoster();
    return 1;
}

// Gives the active player's guild and rank, through the hook if one is set, else from the player
// object. The outputs start as guild 0 and rank 10, which is no valid rank. True only means the
// player was found; callers must still test for guild 0.
bool PlayerGuild(int32_t* guildId, uint32_t* rank) {
    *guildId = 0;
    *rank = kMaxRanks;
    if (ChatHooks().guildOf != nullptr) {
        return ChatHooks().guildOf(guildId, rank);
    }
    const uint64_t guid = ClntObjMgrGetActivePlayer();
    CGObject_C* object = guid != 0 ? OBJECT_PTR(guid) : nullptr;
    // The object may be absent, or not be a player, and the cast below is valid only after both
    // tests.
    if (object == nullptr || !object->IsA(TYPE_PLAYER)) {
        return false;
    }
    const CGPlayer_C* player = static_cast<CGPlayer_C*>(object);
    *guildId = int32_t(player->GetPlayerField(PLAYER_GUILDID));
    *rank = player->GetPlayerField(PLAYER_GUILDRANK);
    return true;
}

// Runs when the guild record arrives. Roster rows read before that came out as nil, so the signal
// gives the interface a reason to read them again.
void GuildRosterCacheCallback(int32_t, const uint64_t&, void*, bool) { ChatSignal(CHATEVENT_GUILD_ROSTER_SHOW); }

/// The player's guild record, asked for when it is not cached.
const GuildStats_C* PlayerGuildRecord() {
    int32_t guildId = 0;
    uint32_t rank = 0;
    if (!PlayerGuild(&guildId, &rank) || guildId == 0) {
        return nullptr;
    }
    // Null while the record is not cached. The callback then signals once the answer is in, so
    // callers can give nil for now and need not wait.
    return g_guildInfoCache.GetRecord(guildId, ChatActivePlayer(), GuildRosterCacheCallback, nullptr);
}

// Tests the player's own rank word for any of the mask's bits. The rank check has to stand before
// the array access: a failed lookup leaves rank at 10, one past the last word.
bool HasPermission(uint32_t mask) {
    int32_t guildId = 0;
    uint32_t rank = 0;
    return PlayerGuild(&guildId, &rank) && guildId != 0 && rank < kMaxRanks && (s_guild.permissions[rank] & mask);
}

// Turns a 1-based script index into a member, or null when out of range. The bound is numMembers,
// not the vector's size, which may include leftover entries. Use the pointer at once, since the
// next sort puts another member in its place.
GuildMemberInfo* MemberArg(lua_State* L, const char* usage) {
    if (!lua_isnumber(L, 1)) {
        FrameScript_DisplayError(L, "%s", usage);
    }
    const int32_t index = ChatScriptInteger(L, 1);
    return index >= 1 && uint32_t(index) <= s_guild.numMembers ? &s_guild.members[size_t(index - 1)] : nullptr;
}

// Numbers pass through as they are, and strings are read as yes or no by StringToBOOL. Every other
// type gives 0, as does a missing argument.
int32_t FlagArg(lua_State* L, int index) {
    if (lua_type(L, index) == LUA_TNUMBER) {
        return ChatScriptInteger(L, index);
    }
    if (lua_type(L, index) == LUA_TSTRING) {
        return StringToBOOL(lua_tostring(L, index)) ? 1 : 0;
    }
    return 0;
}

int Script_GetNumGuildMembers(lua_State* L) {
    // With offline members hidden this is numOnline, which fits the positions because QSortRoster
    // then puts everyone online first.
    lua_pushnumber(L, s_guild.showOffline != 0 ? s_guild.numMembers : s_guild.numOnline);
    return 1;
}

int Script_GetGuildRosterMOTD(lua_State* L) {
    lua_pushstring(L, s_guild.motd);
    return 1;
}

// Pushes ten values in every case: name, rank name, rank index, level, class, zone, group state,
// both notes and online. Scripts unpack them by position, so a branch that gives fewer would shift
// the rest.
int Script_GetGuildRosterInfo(lua_State* L) {
    const GuildMemberInfo* m = MemberArg(L, "Usage: GetGuildRosterInfo(index)");
    const GuildStats_C* guild = ChatActivePlayer() != 0 ? PlayerGuildRecord() : nullptr;
    // The rank name needs the guild record, so until that is cached even a known member is
    // returned as an empty row.
    if (m == nullptr || guild == nullptr) {
        lua_pushnil(L);
        lua_pushnil(L);
        lua_pushnumber(L, 0);
        lua_pushnumber(L, 0);
        for (int i = 0; i < 6; ++i) {
            lua_pushnil(L);
        }
        return 10;
    }
    lua_pushstring(L, m->name);
    // The rank comes from the message unchecked and has to be tested before it is used as an index
    // into the names. The number pushed after it counts from 0.
    if (m->rank < kMaxRanks) {
        lua_pushstring(L, guild->m_rankNames[m->rank]);
    } else {
        lua_pushnil(L);
    }
    lua_pushnumber(L, m->rank);
    lua_pushnumber(L, m->level);
    const char* cls = SocialClassName(m->cls);
    const char* zone = SocialZoneName(m->zone);
    cls != nullptr ? lua_pushstring(L, cls) : lua_pushnil(L);
    zone != nullptr ? lua_pushstring(L, zone) : lua_pushnil(L);
    static const char* const kGroup[] = {"no", "yes", "looking"};
    // A state above 2 has no text and is pushed as nil, which keeps the later values in their
    // places.
    if (m->groupState >= 0 && m->groupState <= 2) {
        lua_pushstring(L, kGroup[m->groupState]);
    } else {
        lua_pushnil(L);
    }
    lua_pushstring(L, m->publicNote);
    lua_pushstring(L, m->officerNote);
    FrameScript_PushFlag(L, m->online != 0);
    return 10;
}

// Splits the days offline into years of 365 days, months of 30, days and hours. For 400.5 days
// that is 1 year with 35.5 left, 1 month with 5.5 left, then 5 days and 12 hours. A member online,
// or a bad index, gives four nils.
int Script_GetGuildRosterLastOnline(lua_State* L) {
    const GuildMemberInfo* m = MemberArg(L, "Usage: GetGuildRosterLastOnline(index)");
    if (m == nullptr || m->online != 0) {
        for (int i = 0; i < 4; ++i) {
            lua_pushnil(L);
        }
        return 4;
    }
    float d = m->lastOnline;
    const int32_t years = QSaturate<int32_t>(d / 365.0f);
    d -= 365.0f * float(years);
    const int32_t months = QSaturate<int32_t>(d / 30.0f);
    d -= 30.0f * float(months);
    const int32_t days = QSaturate<int32_t>(d);
    const int32_t hours = QSaturate<int32_t>(24.0f * (d - float(days)));
    lua_pushnumber(L, years);
    lua_pushnumber(L, months);
    lua_pushnumber(L, days);
    lua_pushnumber(L, hours);
    return 4;
}

// Sends a note only if it differs from the one in the roster, so confirming an unchanged text
// costs no message. The member is named by name, not by GUID, and the local note stays as it is
// until a new roster comes.
int SetNote(lua_State* L, const char* usage, bool officer) {
    if (!lua_isnumber(L, 1) || !lua_isstring(L, 2)) {
        FrameScript_DisplayError(L, "%s", usage);
    }
    const GuildMemberInfo* m = MemberArg(L, usage);
    const char* note = lua_tostring(L, 2);
    if (m != nullptr && std::strcmp(officer ? m->officerNote : m->publicNote, note) != 0) {
        ChatSendStrings(officer ? kOfficerNoteMsg : kPublicNoteMsg, m->name, note);
    }
    return 0;
}

int Script_GuildRosterSetPublicNote(lua_State* L) {
    return SetNote(L, "Usage: GuildRosterSetPublicNote(index, note)", false);
}

int Script_GuildRosterSetOfficerNote(lua_State* L) {
    return SetNote(L, "Usage: GuildRosterSetOfficerNote(index, note)", true);
}

int Script_SetGuildRosterSelection(lua_State* L) {
    const GuildMemberInfo* m = MemberArg(L, "Usage: SetGuildRosterSelection(index)");
    // Stored as a GUID because positions change with every sort. An index out of range clears the
    // selection.
    s_guild.selectedMember = m != nullptr ? m->guid : 0;
    return 0;
}

// Searches for the selected GUID at its present position, counted from 1. The result is 0 when
// nothing is selected or the member has left the roster.
int Script_GetGuildRosterSelection(lua_State* L) {
    int32_t position = 0;
    for (uint32_t i = 0; s_guild.selectedMember != 0 && i < s_guild.numMembers; ++i) {
        if (s_guild.members[i].guid == s_guild.selectedMember) {
            position = int32_t(i + 1);
            break;
        }
    }
    lua_pushnumber(L, position);
    return 1;
}

// One instance per permission mask, so each script name gets a plain function pointer and needs no
// argument or stored value to know its bit.
template <uint32_t Mask>
int Script_Can(lua_State* L) {
    FrameScript_PushFlag(L, HasPermission(Mask));
    return 1;
}

int Script_SortGuildRoster(lua_State* L) {
    if (!lua_isstring(L, 1)) {
        FrameScript_DisplayError(L, "Usgae: SortGuildRoster(\"type\")");
    }
    static const char* const kNames[] = {"rank", "level", "name", "zone", "class", "group", "online"};
    // An unknown type sorts by name. As with "name" itself, repeating the call then reverses the
    // direction.
    uint32_t code = SORT_NAME;
    for (uint32_t i = 0; i < 7; ++i) {
        if (QStrCmpI(kNames[i], lua_tostring(L, 1)) == 0) {
            code = i;
        }
    }
    SortRoster(code);
    return 0;
}

int Script_SetGuildRosterShowOffline(lua_State* L) {
    const int32_t value = FlagArg(L, 1);
    // A change needs a new sort, because hiding offline members also moves everyone online to the
    // front. An equal value skips both the sort and its signal.
    if (value != s_guild.showOffline) {
        s_guild.showOffline = value;
        QSortRoster();
    }
    return 0;
}

int Script_GetGuildRosterShowOffline(lua_State* L) {
    FrameScript_PushFlag(L, s_guild.showOffline != 0);
    return 1;
}

int Script_GuildControlGetNumRanks(lua_State* L) {
    lua_pushnumber(L, s_guild.numUsedRanks);
    return 1;
}

int Script_GuildControlGetRankName(lua_State* L) {
    if (!lua_isnumber(L, 1)) {
        FrameScript_DisplayError(L, "Usage: GuildControlGetRankName(index)");
    }
    const int32_t rank = ChatScriptInteger(L, 1);
    const GuildStats_C* guild = ChatActivePlayer() != 0 ? PlayerGuildRecord() : nullptr;
    // The rank counts from 1 here, so it is reduced by one for the name table. It is checked
    // against the ranks in use, so unused names are not shown.
    if (rank < 1 || uint32_t(rank) > s_guild.numUsedRanks || guild == nullptr) {
        lua_pushnil(L);
    } else {
        lua_pushstring(L, guild->m_rankNames[rank - 1]);
    }
    return 1;
}

// Chooses the rank to edit and loads its permissions into the editor rows, overwriting unsaved
// edits. A rank out of range only clears the selection and leaves the rows as they are.
int Script_GuildControlSetRank(lua_State* L) {
    if (!lua_isnumber(L, 1)) {
        FrameScript_DisplayError(L, "Usage: GuildControlSetRank(rank)");
    }
    const int32_t rank = ChatScriptInteger(L, 1);
    if (rank < 1 || rank > int32_t(kEditorRows)) {
        s_guild.selectedRank = -1;
        return 0;
    }
    s_guild.selectedRank = rank - 1;
    const uint32_t word = uint32_t(rank - 1) < kMaxRanks ? s_guild.permissions[rank - 1] : 0;
    for (uint32_t i = 0; i < kEditorRows; ++i) {
        // A row keeps the masked bit itself: for the word 0x90, row 5 holds 0x80, row 7 holds 0x10
        // and the others hold 0.
        s_guild.editorEnabled[i] = int32_t(word & kEditorMasks[i]);
    }
    return 0;
}

// Reports the selected rank's flags from the last roster, not the edits made with
// GuildControlSetRankFlag. It always returns twelve values; with no rank selected or outside a
// guild they are all off.
int Script_GuildControlGetRankFlags(lua_State* L) {
    int32_t guildId = 0;
    uint32_t rank = 0;
    const bool inGuild = PlayerGuild(&guildId, &rank) && guildId != 0;
    const uint32_t selected = uint32_t(s_guild.selectedRank);
    const uint32_t word = selected < kMaxRanks ? s_guild.permissions[selected] : 0;
    for (uint32_t i = 0; i < kEditorRows; ++i) {
        FrameScript_PushFlag(L, inGuild && (word & kEditorMasks[i]) != 0);
    }
    return int(kEditorRows);
}

// Changes the editor's copy only. Nothing is sent until GuildControlSaveRank, and choosing a rank
// again discards the edit.
int Script_GuildControlSetRankFlag(lua_State* L) {
    if (!lua_isnumber(L, 1)) {
        FrameScript_DisplayError(L, "Usage: GuildControlSetRankFlag(index, enabled)");
    }
    const int32_t row = ChatScriptInteger(L, 1);
    if (row >= 1 && row <= int32_t(kEditorRows)) {
        s_guild.editorEnabled[row - 1] = FlagArg(L, 2);
    }
    return 0;
}

int Script_GuildControlSaveRank(lua_State* L) {
    if (!lua_isstring(L, 1)) {
        FrameScript_DisplayError(L, "Usage: GuildControlSaveRank(name)");
    }
    const char* name = lua_tostring(L, 1);
    const uint32_t selected = uint32_t(s_guild.selectedRank);
    // The bound also catches the state without a selection, as -1 becomes the largest unsigned
    // value. An empty name sends nothing.
    if (name[0] == '\0' || selected >= s_guild.numUsedRanks) {
        return 0;
    }
    // Starts from the rank's present word and changes only the twelve bits the editor knows, so
    // others survive. With 0x41 and only row 2 switched on, bit 0x1 is cleared, 0x2 is set and
    // 0x40 stays, giving 0x42.
    uint32_t word = s_guild.permissions[selected];
    for (uint32_t i = 0; i < kEditorRows; ++i) {
        word = s_guild.editorEnabled[i] != 0 ? word | kEditorMasks[i] : word & ~kEditorMasks[i];
    }
    CDataStore msg;
    msg.Put(kSaveRankMsg).Put(selected).Put(word);
    msg.PutString(name);
    msg.Finalize();
    ClientServices_Send(&msg);
    return 0;
}

int Script_GuildControlAddRank(lua_State* L) {
    if (!lua_isstring(L, 1)) {
        FrameScript_DisplayError(L, "Usage: GuildControlAddRank(name)");
    }
    // Ten ranks are as many as the permission array holds, so a further one is not requested.
    if (lua_tostring(L, 1)[0] != '\0' && s_guild.numUsedRanks < kMaxRanks) {
        ChatSendStrings(kAddRankMsg, lua_tostring(L, 1));
    }
    return 0;
}

int Script_GuildControlDelRank(lua_State*) {
    // A rank can go only while more than five exist: with six the request is sent, with five it is
    // not. The message names no rank.
    if (s_guild.numUsedRanks > kMinRankToDelete) {
        CDataStore msg;
        msg.Put(kDelRankMsg);
        msg.Finalize();
        ClientServices_Send(&msg);
    }
    return 0;
}

// Does nothing, as there is no state to release, but scripts can still call it by its registered
// name.
int Script_CloseGuildRoster(lua_State*) { return 0; }

struct SCRIPTROW {
    const char* name;
    lua_CFunction function;
};

// Used for both registering and unregistering, so the two always match. The masks given to
// Script_Can are the same bits as in kEditorMasks, and a change to one has to be made in the
// other.
const SCRIPTROW kScriptFunctions[] = {
    {"GetNumGuildMembers", Script_GetNumGuildMembers},
    {"GetGuildRosterMOTD", Script_GetGuildRosterMOTD},
    {"GetGuildRosterInfo", Script_GetGuildRosterInfo},
    {"GetGuildRosterLastOnline", Script_GetGuildRosterLastOnline},
    {"GuildRosterSetPublicNote", Script_GuildRosterSetPublicNote},
    {"GuildRosterSetOfficerNote", Script_GuildRosterSetOfficerNote},
    {"SetGuildRosterSelection", Script_SetGuildRosterSelection},
    {"GetGuildRosterSelection", Script_GetGuildRosterSelection},
    {"CanGuildPromote", Script_Can<0x80>},
    {"CanGuildDemote", Script_Can<0x100>},
    {"CanGuildInvite", Script_Can<0x10>},
    {"CanGuildRemove", Script_Can<0x20>},
    {"CanEditMOTD", Script_Can<0x1000>},
    {"CanEditPublicNote", Script_Can<0x2000>},
    {"CanEditOfficerNote", Script_Can<0x8000>},
    {"CanViewOfficerNote", Script_Can<0x4000>},
    {"SortGuildRoster", Script_SortGuildRoster},
    {"SetGuildRosterShowOffline", Script_SetGuildRosterShowOffline},
    {"GetGuildRosterShowOffline", Script_GetGuildRosterShowOffline},
    {"GuildControlGetNumRanks", Script_GuildControlGetNumRanks},
    {"GuildControlGetRankName", Script_GuildControlGetRankName},
    {"GuildControlSetRank", Script_GuildControlSetRank},
    {"GuildControlGetRankFlags", Script_GuildControlGetRankFlags},
    {"GuildControlSetRankFlag", Script_GuildControlSetRankFlag},
    {"GuildControlSaveRank", Script_GuildControlSaveRank},
    {"GuildControlAddRank", Script_GuildControlAddRank},
    {"GuildControlDelRank", Script_GuildControlDelRank},
    {"CloseGuildRoster", Script_CloseGuildRoster},
};

}  // namespace

/// Game start. The message of the day and the permissions go with the rest:
/// nothing of the last game's guild shows before the first roster.
void CGGuildInfo::InitializeGame() {
    s_guild = GUILDSTATE{};
    // Needed after the reset above, which sets all seven criteria to code 0. SortRoster could then
    // find no code but rank, and other sort requests would have no effect.
    ResetSort();
    // Set last, so a roster can arrive only once the state and the sort order are ready.
    ClientServices_SetMessageHandler(kGuildRosterMsg, OnGuildRoster, nullptr);
    s_handlerSet = true;
}

// Stops roster messages first, then empties the list. The message of the day, permissions and sort
// order stay until the next InitializeGame resets them.
void CGGuildInfo::ShutdownGame() {
    if (s_handlerSet) {
        ClientServices_ClearMessageHandler(kGuildRosterMsg);
        s_handlerSet = false;
    }
    s_guild.members.clear();
    // Clearing alone keeps the vector's memory; this asks for it to be given back.
    s_guild.members.shrink_to_fit();
    // Must go to 0 together with the vector, because MemberArg checks indices against this count
    // and would otherwise reach into freed entries.
    s_guild.numMembers = 0;
    s_guild.numOnline = 0;
}

void GuildInfoRegisterScriptFunctions() {
    FrameScript_RegisterFunctions(kScriptFunctions);
}

void GuildInfoUnregisterScriptFunctions() {
    FrameScript_UnregisterFunctions(kScriptFunctions);
}

