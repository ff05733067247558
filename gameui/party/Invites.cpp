// Party and guild invitations to the scripts and their answers, inspecting
// another player, and the guild commands by name.

#include <lua.hpp>

#include "gameui/GameUIInternal.h"
#include "objects/Objects.h"
#include "ui/FrameScript.h"

using namespace gameui;
using namespace gameerror;

namespace {

// Numbers handed to FrameScript_SignalEvent by the three CGGameUI methods at the end. An event is
// picked by number alone, so a changed value would signal a different one.
enum : uint32_t {
    EVENT_PARTY_INVITE_REQUEST = 251,
    EVENT_PARTY_INVITE_CANCEL = 252,
    EVENT_GUILD_INVITE_REQUEST = 253,
};
// SendText puts one of these ids first in a message, ahead of the optional text.
enum : uint32_t {
    CMSG_GUILD_INVITE = 0x82,
    CMSG_GUILD_INFO = 0x87,
    CMSG_GUILD_ROSTER = 0x89,
    CMSG_GUILD_PROMOTE = 0x8B,
    CMSG_GUILD_DEMOTE = 0x8C,
    CMSG_GUILD_LEAVE = 0x8D,
    CMSG_GUILD_REMOVE = 0x8E,
    CMSG_GUILD_DISBAND = 0x8F,
    CMSG_GUILD_LEADER = 0x90,
    CMSG_GUILD_MOTD = 0x91,
};

// The null check runs first, so the active player is not asked for while there is no current
// object manager.
bool HasActivePlayer() { return ClntObjMgrGetCurrent() != nullptr && ClntObjMgrGetActivePlayer() != 0; }

// One message of its id, with the text when one is given.
void SendText(uint32_t id, const char* text) {
    // A null text and an empty one differ here: null leaves a message that holds just the id,
    // while "" would still be put as a string. Callers that want the bare form must pass null.
    CDataStore msg;
    msg.Put(id);
    if (text != nullptr) {
        msg.PutString(text);
    }
    msg.Finalize();
    ClientServices_Send(&msg);
}

// luaL_error does not return, so lua_tostring is reached for a string or a number, which
// lua_isstring accepts as well. The pointer belongs to Lua and holds while the argument stays on
// the stack, so it has to be used before the script function returns.
const char* NameArg(lua_State* L, const char* usage) {
    if (!lua_isstring(L, 1)) {
        luaL_error(L, "%s", usage);
    }
    return lua_tostring(L, 1);
}

// Without an active player the call does nothing and raises no script error. The next three
// functions follow the same pattern.
int Script_AcceptGroup(lua_State*) {
    if (HasActivePlayer()) {
        CGPlayer_C::AcceptGroup();
    }
    return 0;
}

int Script_DeclineGroup(lua_State*) {
    if (HasActivePlayer()) {
        CGPlayer_C::DeclineGroup();
    }
    return 0;
}

int Script_AcceptGuild(lua_State*) {
    if (HasActivePlayer()) {
        CGPlayer_C::AcceptGuild();
    }
    return 0;
}

int Script_DeclineGuild(lua_State*) {
    if (HasActivePlayer()) {
        CGPlayer_C::DeclineGuild();
    }
    return 0;
}

int Script_NotifyInspect(lua_State* L) {
    // The argument is read before the player check, so a wrong one is a usage error even with no
    // active player.
    uint64_t guid = Script_GetGUIDFromName(NameArg(L, "Usage: NotifyInspect(unit)"));
    if (HasActivePlayer()) {
        CGPlayer_C::InspectPlayer(guid);
    }
    return 0;
}

int Script_GuildInviteByName(lua_State* L) {
    const char* name = lua_isstring(L, 1) ? lua_tostring(L, 1) : nullptr;
    // A missing or empty name shows a game error in place of a Lua error, so the calling script
    // runs on.
    if (name == nullptr || name[0] == 0) {
        CGGameUI::DisplayError(ERR_COMMAND_NEEDS_TARGET);
        return 0;
    }
    SendText(CMSG_GUILD_INVITE, name);
    return 0;
}

int Script_GuildUninviteByName(lua_State* L) {
    SendText(CMSG_GUILD_REMOVE, NameArg(L, "Usage: GuildUninviteByName(\"name\")"));
    return 0;
}

int Script_GuildPromoteByName(lua_State* L) {
    SendText(CMSG_GUILD_PROMOTE, NameArg(L, "Usage: GuildPromoteByName(\"name\")"));
    return 0;
}

int Script_GuildDemoteByName(lua_State* L) {
    SendText(CMSG_GUILD_DEMOTE, NameArg(L, "Usage: GuildDemoteByName(\"name\")"));
    return 0;
}

int Script_GuildSetLeaderByName(lua_State* L) {
    const char* name = NameArg(L, "Usage: GuildSetLeaderByName(\"name\")");
    // An empty name or "target" in any case becomes null, which sends the bare id. "Target" gives
    // 0x90 alone, "Abc" gives 0x90 followed by "Abc".
    SendText(CMSG_GUILD_LEADER, name[0] != 0 && QStrCmpI(name, "target") != 0 ? name : nullptr);
    return 0;
}

int Script_GuildSetMOTD(lua_State* L) {
    const char* text = NameArg(L, "Usage: GuildSetMOTD(\"message\")");
    // Empty text sends the id without a string.
    SendText(CMSG_GUILD_MOTD, text[0] != 0 ? text : nullptr);
    return 0;
}

int Script_GuildLeave(lua_State*) {
    SendText(CMSG_GUILD_LEAVE, nullptr);
    return 0;
}

int Script_GuildDisband(lua_State*) {
    SendText(CMSG_GUILD_DISBAND, nullptr);
    return 0;
}

int Script_GuildInfo(lua_State*) {
    SendText(CMSG_GUILD_INFO, nullptr);
    return 0;
}

int Script_GuildRoster(lua_State*) {
    SendText(CMSG_GUILD_ROSTER, nullptr);
    return 0;
}

}  // namespace

namespace gameui {
// A const array at namespace scope has internal linkage in C++; extern is what lets other source
// files link to it.
extern const GAMEUISCRIPTFUNCTION kInviteFunctions[] = {
    {"AcceptGroup", Script_AcceptGroup},
    {"DeclineGroup", Script_DeclineGroup},
    {"AcceptGuild", Script_AcceptGuild},
    {"DeclineGuild", Script_DeclineGuild},
    {"NotifyInspect", Script_NotifyInspect},
    {"GuildInviteByName", Script_GuildInviteByName},
    {"GuildUninviteByName", Script_GuildUninviteByName},
    {"GuildPromoteByName", Script_GuildPromoteByName},
    {"GuildDemoteByName", Script_GuildDemoteByName},
    {"GuildSetLeaderByName", Script_GuildSetLeaderByName},
    {"GuildSetMOTD", Script_GuildSetMOTD},
    {"GuildLeave", Script_GuildLeave},
    {"GuildDisband", Script_GuildDisband},
    {"GuildInfo", Script_GuildInfo},
    {"GuildRoster", Script_GuildRoster},
};
// Bytes of the table over bytes of one row, 15 here, so a new row is counted without a change to
// this line.
extern const uint32_t kInviteFunctionCount = sizeof kInviteFunctions / sizeof kInviteFunctions[0];
}  // namespace gameui

void CGGameUI::OpenPartyInvite(const char* inviter) {
    if (IsInitialized()) {
        // A null pointer must not reach %s, so a null inviter is sent as an empty string. Before
        // the interface is initialized the event is dropped, not kept for later.
        FrameScript_SignalEvent(EVENT_PARTY_INVITE_REQUEST, "%s", inviter != nullptr ? inviter : "");
    }
}

void CGGameUI::CancelPartyInvite() {
    if (IsInitialized()) {
        FrameScript_SignalEvent(EVENT_PARTY_INVITE_CANCEL);
    }
}

void CGGameUI::OpenGuildInvite(const char* inviter, const char* guild) {
    if (IsInitialized()) {
        // The values follow the format in order, inviter first and guild second, and each is
        // replaced by "" on its own when null.
        FrameScript_SignalEvent(EVENT_GUILD_INVITE_REQUEST, "%s%s", inviter != nullptr ? inviter : "",
                                guild != nullptr ? guild : "");
    }
}
