// Duels between players: the arbiter the server places for a duel names it
// in every answer; the server's duel messages become script events and
// chat lines, and the player starts, accepts and cancels duels.

#include "db/ClientDB.h"
#include "gameui/GameUI.h"
#include "gameui/actions/Actions.h"
#include "gameui/chat/Chat.h"
#include "gameui/panels/framework/PanelInternal.h"
#include "gameui/panels/groups/Groups.h"
#include "net/ClientServices.h"
#include "objects/Objects.h"
#include "spells/Spells.h"
#include "ui/FrameScript.h"

using namespace panelskills;
using panelinternal::Signal;

namespace {

enum : uint32_t {
    SMSG_DUEL_REQUESTED = 357,
    SMSG_DUEL_OUTOFBOUNDS = 358,
    SMSG_DUEL_INBOUNDS = 359,
    SMSG_DUEL_COMPLETE = 360,
    SMSG_DUEL_WINNER = 361,
    CMSG_DUEL_ACCEPTED = 362,
    CMSG_DUEL_CANCELLED = 363,
};
constexpr uint32_t kChatSystem = 9;

// Set by a duel request and back to 0 once the duel is completed or declined for an ignored
// player; 0 means there is no duel to answer for.
uint64_t m_arbiter = 0;

// Accepting and cancelling differ only in the message id. The arbiter is read from m_arbiter at
// the time of the call, so it must be set before and cleared only afterwards.
void Answer(uint32_t id) {
    CDataStore msg;
    msg.Put(id).Put(m_arbiter);
    msg.Finalize();
    ClientServices_Send(&msg);
}

// A duel is asked for by casting the duel spell on the target, not by a message of its own. A
// target that was not found, or a spell book without the spell, gives 0 and nothing is cast.
void CastDuel(uint64_t target) {
    const int32_t spell = CGSpellBook::DuelSpell();
    if (target != 0 && spell != 0) {
        Spell_C_CastSpell(spell, nullptr, target);
    }
}

/// The active player's own request is accepted at once; one from an
/// ignored player is declined without an event.
int OnDuelRequested(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint64_t arbiter = 0, initiator = 0;
    msg->Get(arbiter).Get(initiator);
    if (msg->IsOverrun()) {
        return 1;
    }
    // Stored before the branches because Answer sends m_arbiter.
    m_arbiter = arbiter;
    if (initiator == ClntObjMgrGetActivePlayer()) {
        GameUIDisplayError(gameerror::ERR_DUEL_REQUESTED);
        Answer(CMSG_DUEL_ACCEPTED);
    } else if (GameUIIsIgnored(initiator)) {
        Answer(CMSG_DUEL_CANCELLED);
        // Cleared only after the answer has gone out. From here on OnDuelComplete ignores the end
        // of this duel, so the script hears nothing of it at all.
        m_arbiter = 0;
    } else if (CGUnit_C* unit = UnitOf(initiator)) {
        const char* name = unit->GetUnitName();
        // The slot is tested here by hand because this event carries a text, while Signal takes no
        // argument or an integer. The name is passed as an argument to "%s", so a percent sign in
        // it is not read as a format.
        if (FrameScript_HasContext() && EVENT_DUEL_REQUESTED < FrameScript_GetEventCount()) {
            FrameScript_SignalEvent(EVENT_DUEL_REQUESTED, "%s", name != nullptr ? name : "");
        }
    }
    return 1;
}

int OnDuelOutOfBounds(void*, uint32_t, uint32_t, CDataStore*) {
    Signal(EVENT_DUEL_OUTOFBOUNDS);
    return 1;
}

int OnDuelInBounds(void*, uint32_t, uint32_t, CDataStore*) {
    Signal(EVENT_DUEL_INBOUNDS);
    return 1;
}

int OnDuelComplete(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint8_t finished = 0;
    msg->Get(finished);
    // Without an arbiter the end belongs to no duel the interface knows of, and neither the error
    // nor the event is given.
    if (msg->IsOverrun() || m_arbiter == 0) {
        return 1;
    }
    if (finished == 0) {
        GameUIDisplayError(gameerror::ERR_DUEL_CANCELLED);
    }
    // Zeroed before the event, so whatever runs in answer to it already finds no duel.
    m_arbiter = 0;
    Signal(EVENT_DUEL_FINISHED);
    return 1;
}

/// The winner's and loser's names go into the interface's text through the
/// checked formatter.
int OnDuelWinner(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint8_t retreat = 0;
    // Each name has room for 47 characters and the terminator.
    char first[48], second[48];
    msg->Get(retreat).GetString(first, sizeof first).GetString(second, sizeof second);
    // The overrun test stands before the formatting, so names from a message that was cut short
    // are never shown. m_arbiter is not looked at: the line appears for any duel the server
    // reports.
    if (msg->IsOverrun()) {
        return 1;
    }
    char text[1024];
    FormatKey(text, sizeof text, retreat != 0 ? "DUEL_WINNER_RETREAT" : "DUEL_WINNER_KNOCKOUT",
              static_cast<const char*>(first), static_cast<const char*>(second));
    GameUIAddChatMessage(text, kChatSystem);
    return 1;
}

int Script_StartDuel(lua_State* L) {
    // An argument that is no string is passed over silently here, while StartDuelUnit answers it
    // with a usage error. Lua counts numbers as strings in this test.
    if (lua_isstring(L, 1)) {
        CastDuel(CGGameUI::ClosestObjectMatch(lua_tostring(L, 1), TYPE_UNIT));
    }
    return 0;
}

int Script_StartDuelUnit(lua_State* L) {
    if (!lua_isstring(L, 1)) {
        FrameScript_DisplayError(L, "Usage: StartDuelUnit(\"unit\")");
    }
    CastDuel(Script_GetGUIDFromName(lua_tostring(L, 1)));
    return 0;
}

int Script_AcceptDuel(lua_State*) {
    Answer(CMSG_DUEL_ACCEPTED);
    return 0;
}

int Script_CancelDuel(lua_State*) {
    Answer(CMSG_DUEL_CANCELLED);
    return 0;
}

const FrameScript_Method kDuelFunctions[] = {
    {"StartDuel", Script_StartDuel},
    {"StartDuelUnit", Script_StartDuelUnit},
    {"AcceptDuel", Script_AcceptDuel},
    {"CancelDuel", Script_CancelDuel},
};

// The one list behind registering, dispatching and clearing: a row added here is handled in all
// three places.
const struct {
    uint32_t id;
    int (*handler)(void*, uint32_t, uint32_t, CDataStore*);
} kDuelMessages[] = {
    {SMSG_DUEL_REQUESTED, OnDuelRequested}, {SMSG_DUEL_OUTOFBOUNDS, OnDuelOutOfBounds},
    {SMSG_DUEL_INBOUNDS, OnDuelInBounds},   {SMSG_DUEL_COMPLETE, OnDuelComplete},
    {SMSG_DUEL_WINNER, OnDuelWinner},
};

}  // namespace

void CGDuelInfo::InitializeGame() {
    m_arbiter = 0;
    for (const auto& row : kDuelMessages) {
        ClientServices_SetMessageHandler(row.id, OnMessage, nullptr);
    }
}

// Every row is registered with this same function, so the id has to be looked up again; an id
// outside the table returns 0.
int CGDuelInfo::OnMessage(void* param, uint32_t msgId, uint32_t time, CDataStore* msg) {
    for (const auto& row : kDuelMessages) {
        if (row.id == msgId) {
            return row.handler(param, msgId, time, msg);
        }
    }
    return 0;
}

void CGDuelInfo::ShutdownGame() {
    for (const auto& row : kDuelMessages) {
        ClientServices_ClearMessageHandler(row.id);
    }
    m_arbiter = 0;
}

uint64_t CGDuelInfo::Arbiter() { return m_arbiter; }

void CGDuelInfo::RegisterScriptFunctions() {
    FrameScript_RegisterFunctions(kDuelFunctions);
}

void CGDuelInfo::UnregisterScriptFunctions() {
    FrameScript_UnregisterFunctions(kDuelFunctions);
}
