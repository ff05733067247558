// Logout and quit, bug reports and GM tickets, and the small requests of
// the server or the player's character the scripts make: played time, a
// money split, a random roll, sitting and standing, sheathing, the PvP flag,
// vocal emotes.

#include <lua.hpp>

#include <cctype>

#include "db/ClientDB.h"
#include "db/DBFaction.h"
#include "events/Events.h"
#include "gameui/GameUIInternal.h"
#include "gameui/actions/Actions.h"
#include "gameui/requests/Requests.h"
#include "net/NetClient.h"
#include "net/ClientServices.h"
#include "objects/Objects.h"
#include "spells/Spells.h"
#include "ui/FrameScript.h"

using namespace gameui;

/// The copper of "gold silver copper" (the numbers count from the right);
/// 0 for a text that holds none.
uint32_t SplitMoneyAmount(const char* text) {
    // The sum is kept in 64 bits so that the range test at the end sees the true total: 500000
    // gold is 5000000000 copper, more than 32 bits hold.
    int64_t numbers[3] = {0, 0, 0};
    int count = 0;
    const char* p = text;
    // Reading stops at the first character that is not a digit where a number should start, so a
    // leading blank or sign gives no number at all, "1,2 3" counts as 1, and a fourth number is
    // ignored. The cast matters because isdigit is undefined for negative char values.
    while (count < 3 && std::isdigit(static_cast<unsigned char>(*p))) {
        numbers[count++] = QStrToInt(p);
        // These two loops move p past the digits just converted and the blanks after them; without
        // them the same number would be read again.
        while (std::isdigit(static_cast<unsigned char>(*p))) {
            ++p;
        }
        while (*p == ' ' || *p == '\t') {
            ++p;
        }
    }
    int64_t copper = 0;
    int64_t scale = 1;
    // Going backwards makes the last number copper however many were given: "1 2 3" is 3 + 2 * 100
    // + 1 * 10000 = 10203, and "5 20" is 520, five silver and twenty copper.
    for (int i = count - 1; i >= 0; --i) {
        copper += numbers[i] * scale;
        scale *= 100;
    }
    // A total too large for the message's 32 bits becomes 0 and is not wrapped: "429496 72 95"
    // gives 4294967295 and passes, one copper more gives 0.
    return copper > 0 && copper <= int64_t(0xFFFFFFFFu) ? uint32_t(copper) : 0;
}


namespace {

enum : uint32_t {
    CMSG_PLAYED_TIME = 0x1CA,
    CMSG_SPLIT_MONEY = 0x1CF,
    CMSG_RANDOM_ROLL = 0x1F9,
    CMSG_GM_STATUS = 0x218,
    CMSG_TOGGLE_PVP = 0x251,
};
constexpr uint32_t kChatSystem = 9;
// The position in this table is the number GameUIVocalCategory returns, so the order must hold,
// and its loop bound and its "none" result, both 12, must change with the length.
const char* const kVocalCategories[] = {"HELPME",   "INCOMING", "CHARGE", "FLEE",  "ATTACKMYTARGET", "OUTOFMANA",
                                        "FOLLOWME", "WAITHERE", "HEALME", "CHEER", "OPENFIRE",       "RASPBERRY"};

// Sends a message that is nothing but its id, for requests where the server needs no arguments.
void SendEmpty(uint32_t id) {
    CDataStore msg;
    msg.Put(id);
    msg.Finalize();
    ClientServices_Send(&msg);
}

int Script_Logout(lua_State*) {
    ClientServices_CharacterLogout(false);
    return 0;
}

int Script_Quit(lua_State*) {
    ClientServices_Exit();
    return 0;
}

int Script_CancelLogout(lua_State*) {
    ClientServices_CharacterAbortLogout();
    return 0;
}

int Script_ForceLogout(lua_State*) {
    ClientServices_CharacterForceLogout();
    return 0;
}

// Unlike Quit, this posts a close event and makes no call to the client services itself.
int Script_ForceQuit(lua_State*) {
    EventPostClose();
    return 0;
}

// Shared by the three report functions, which differ in kind (0 bug, 1 suggestion, 2 note) and in
// the two chat lines. A missing or unfit argument becomes an empty text instead of a script error.
int Report(lua_State* L, uint32_t kind, const char* done, const char* failed) {
    const char* first = lua_isstring(L, 1) ? lua_tostring(L, 1) : "";
    const char* second = lua_isstring(L, 2) ? lua_tostring(L, 2) : "";
    bool sent = ClientServices_Report(kind, first, second);
    AddChatLine(sent ? done : failed, kChatSystem);
    return 0;
}

int Script_ReportBug(lua_State* L) { return Report(L, 0, "Bug submitted", "Bug submission failed"); }

int Script_ReportSuggestion(lua_State* L) {
    return Report(L, 1, "Suggestion submitted", "Suggestion submission failed");
}

int Script_ReportNote(lua_State* L) { return Report(L, 2, "Note submitted", "Note submission failed"); }

int Script_GetGMTicket(lua_State*) {
    if (ActivePlayer() != nullptr) {
        CGPlayer_C::GetGMTicket();
    }
    return 0;
}

// A category as scripts count it (from 1) into the byte the message holds.
uint8_t TicketCategory(lua_State* L) {
    uint32_t category = 0;
    // The shift makes 1 into 0 and 256 into 255, which is why 256 is the limit for a byte. A
    // number FrameScript_ToIndex refuses is sent as 0, the same as the script's category 1.
    return FrameScript_ToIndex(lua_tonumber(L, 1), 256, &category) ? uint8_t(category - 1) : 0;
}

int Script_NewGMTicket(lua_State* L) {
    // The type must be a real number, as a string such as "3" is refused, while the text may be a
    // number because lua_isstring accepts one. luaL_error does not return, so the code below sees
    // only fit arguments.
    if (lua_type(L, 1) != LUA_TNUMBER || !lua_isstring(L, 2)) {
        luaL_error(L, "Usage: NewGMTicket(type, text)");
    }
    if (CGPlayer_C* player = ActivePlayer()) {
        player->CreateGMTicket(TicketCategory(L), lua_tostring(L, 2));
    }
    return 0;
}

int Script_UpdateGMTicket(lua_State* L) {
    if (lua_type(L, 1) != LUA_TNUMBER || !lua_isstring(L, 2)) {
        luaL_error(L, "Usage: UpdateGMTicket(type, text)");
    }
    if (ActivePlayer() != nullptr) {
        CGPlayer_C::UpdateGMTicket(TicketCategory(L), lua_tostring(L, 2));
    }
    return 0;
}

int Script_DeleteGMTicket(lua_State*) {
    if (ActivePlayer() != nullptr) {
        CGPlayer_C::DeleteGMTicket();
    }
    return 0;
}

int Script_GetGMStatus(lua_State*) {
    SendEmpty(CMSG_GM_STATUS);
    return 0;
}

int Script_RequestTimePlayed(lua_State*) {
    SendEmpty(CMSG_PLAYED_TIME);
    return 0;
}

int Script_SplitMoney(lua_State* L) {
    uint32_t amount = lua_isstring(L, 1) ? SplitMoneyAmount(lua_tostring(L, 1)) : 0;
    // A missing argument, an amount of zero and a total out of range all arrive here as 0 and
    // raise the usage error, so the message never carries 0.
    if (amount == 0) {
        luaL_error(L, "Usage: SplitMoney(\"gold silver copper\")");
    }
    CDataStore msg;
    msg.Put(CMSG_SPLIT_MONEY);
    msg.Put(amount);
    msg.Finalize();
    ClientServices_Send(&msg);
    return 0;
}

int Script_RandomRoll(lua_State* L) {
    if (!lua_isstring(L, 1) || !lua_isstring(L, 2)) {
        luaL_error(L, "Usage: RandomRoll(\"max\") or RandomRoll(\"min\", \"max\")");
    }
    int32_t minimum = QStrToInt(lua_tostring(L, 1));
    int32_t maximum = QStrToInt(lua_tostring(L, 2));
    // Bad bounds are dropped without an error. 0 to 100 passes, and so does 5 to 5, but 0 to 0, a
    // negative minimum or a maximum below the minimum sends nothing.
    if ((minimum == 0 && maximum == 0) || minimum < 0 || maximum < minimum) {
        return 0;
    }
    CDataStore msg;
    msg.Put(CMSG_RANDOM_ROLL);
    msg.Put(minimum);
    msg.Put(maximum);
    msg.Finalize();
    ClientServices_Send(&msg);
    return 0;
}

int Script_SitOrStand(lua_State*) {
    if (CGPlayer_C* player = ActivePlayer()) {
        // Only state 0 leads to 1; every other state, 3 for example, goes back to 0.
        player->ChangeStandState(player->GetStandState() == 0 ? 1u : 0u);
    }
    return 0;
}

int Script_ToggleSheath(lua_State*) {
    if (CGPlayer_C* player = ActivePlayer()) {
        player->ToggleSheathe();
    }
    return 0;
}

int Script_EnablePVP(lua_State*) {
    SendEmpty(CMSG_TOGGLE_PVP);
    return 0;
}

int Script_GetGMTicketCategories(lua_State* L) {
    int32_t count = g_gMTicketCategoryDB.GetNumRecords();
    // Each category is a separate return value, and Lua guarantees a C function only a small
    // number of free stack slots, so room is made before the pushes.
    luaL_checkstack(L, count > 0 ? count : 1, "too many ticket categories");
    for (int32_t i = 0; i < count; ++i) {
        const GMTicketCategoryRec* rec = g_gMTicketCategoryDB.GetRecordByIndex(i);
        // A missing record still pushes an empty string: the pushes must match the count returned,
        // and later names keep their positions.
        lua_pushstring(L, rec != nullptr ? rec->m_Category.Get() : "");
    }
    return count > 0 ? count : 0;
}

// The spell book's unstuck spell, cast without a target.
int Script_Stuck(lua_State*) {
    Spell_C_CastSpell(CGSpellBook::StuckSpell(), nullptr, 0);
    return 0;
}

// Whose the zone is for the player: "friendly", "hostile" or "contested",
// and the faction that holds it; two nils on a realm without player
// killing, in an unknown zone or without the player's faction.
int Script_GetZonePVPInfo(lua_State* L) {
    const REALM_INFO* realm = ClientServices_GetSelectedRealm();
    const AreaTableRec* area = g_areaTableDB.GetRecord(State().m_areaID);
    CGPlayer_C* player = ActivePlayer();
    const FactionTemplateRec* faction =
        player != nullptr ? g_factionTemplateDB.GetRecord(int32_t(player->GetFactionTemplate())) : nullptr;
    // All the lookups are tested together before any is dereferenced below. Both paths return two
    // values, so scripts can always unpack a pair.
    if (realm == nullptr || realm->type == 0 || area == nullptr || faction == nullptr) {
        lua_pushnil(L);
        lua_pushnil(L);
        return 2;
    }
    static const char* const kStates[] = {"friendly", "hostile", "contested"};
    // The result of FactionZonePVPState is the index, so the names must stay in the order of its
    // values.
    lua_pushstring(L, kStates[FactionZonePVPState(area->m_FactionGroupMask, *faction)]);
    // The holder can be nil even when the state is known, if no faction group fits the zone's
    // mask.
    if (const FactionGroupRec* group = FactionGroupForMask(area->m_FactionGroupMask)) {
        lua_pushstring(L, group->m_Name.Get());
    } else {
        lua_pushnil(L);
    }
    return 2;
}

int Script_GetTimeToWellRested(lua_State* L) {
    lua_pushnil(L);
    return 1;
}

}  // namespace

/// The index of a vocal category's name (12 for none of them).
int32_t GameUIVocalCategory(const char* name) {
    // A null name matches nothing and falls through to 12, while "CHEER" gives 9.
    for (int32_t i = 0; i < 12; ++i) {
        if (name != nullptr && QStrCmpI(name, kVocalCategories[i]) == 0) {
            return i;
        }
    }
    return 12;
}

namespace gameui {
// A const array at namespace scope is local to its source file in C++; extern makes the table and
// its count visible to the code that registers them.
extern const GAMEUISCRIPTFUNCTION kRequestFunctions[] = {
    {"Logout", Script_Logout},
    {"Quit", Script_Quit},
    {"CancelLogout", Script_CancelLogout},
    {"ForceLogout", Script_ForceLogout},
    {"ForceQuit", Script_ForceQuit},
    {"ReportBug", Script_ReportBug},
    {"ReportSuggestion", Script_ReportSuggestion},
    {"ReportNote", Script_ReportNote},
    {"GetGMTicket", Script_GetGMTicket},
    {"NewGMTicket", Script_NewGMTicket},
    {"UpdateGMTicket", Script_UpdateGMTicket},
    {"DeleteGMTicket", Script_DeleteGMTicket},
    {"GetGMStatus", Script_GetGMStatus},
    {"RequestTimePlayed", Script_RequestTimePlayed},
    {"SplitMoney", Script_SplitMoney},
    {"RandomRoll", Script_RandomRoll},
    {"SitOrStand", Script_SitOrStand},
    {"ToggleSheath", Script_ToggleSheath},
    {"EnablePVP", Script_EnablePVP},
    {"GetTimeToWellRested", Script_GetTimeToWellRested},
    {"GetGMTicketCategories", Script_GetGMTicketCategories},
    {"Stuck", Script_Stuck},
    {"GetZonePVPInfo", Script_GetZonePVPInfo},
};
// Derived from the table, so a new row is counted without a change here.
extern const uint32_t kRequestFunctionCount = sizeof kRequestFunctions / sizeof kRequestFunctions[0];
}  // namespace gameui
