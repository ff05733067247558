// Death, the corpse and resurrection: the release countdown, the corpse's
// place and whether the ghost stands near it, and the player's answers.

#include <lua.hpp>

#include "gameui/GameUIInternal.h"
#include "gameui/feedback/FeedbackInternal.h"
#include "objects/Objects.h"
#include "ui/FrameScript.h"
#include "worldframe/maps/Minimap.h"

using namespace gameui;
using namespace gameerror;

namespace {

enum : uint32_t { EVENT_RESURRECT_REQUEST = 250 };
constexpr uint32_t CMSG_CORPSE_QUERY = 0x214;
constexpr uint32_t CMSG_RECLAIM_CORPSE = 0x1D0;
// Squared, so UpdateCorpseDistance needs no square root: an offset of (24, 32, 0) gives 576 + 1024
// = 1600 and still counts as near.
constexpr float kCorpseRangeSq = 1600.0f;

// Set through SetActiveCorpse and sent by RetrieveCorpse; CorpseForget clears the corpse's place
// but leaves this GUID as it is.
uint64_t s_corpseGUID = 0;

// An event raised before the interface is initialized is lost, not queued, though the callers'
// state has already changed by then.
void Signal(uint32_t slot) {
    if (CGGameUI::IsInitialized()) {
        FrameScript_SignalEvent(slot);
    }
}

// Whole seconds until a clock reading, 0 when none or passed.
uint32_t SecondsUntil(uint32_t at) {
    if (at == 0) {
        return 0;
    }
    // The unsigned difference read as signed survives a wrap of the clock: at 1000 with Now() at
    // 0xFFFFFC18 leaves 2000 ms. It holds for spans below 2^31 ms.
    int32_t left = int32_t(at - Now());
    // Rounds down, so 1999 ms reads as 1 and the last 999 ms already read as 0.
    return left > 0 ? uint32_t(left) / 1000u : 0;
}

int Script_RepopMe(lua_State*) {
    if (CGPlayer_C* player = ActivePlayer()) {
        player->HandleRepopRequest();
    }
    return 0;
}

int Script_AcceptResurrect(lua_State*) {
    CGPlayer_C::AcceptResurrectRequest(1);
    return 0;
}

int Script_DeclineResurrect(lua_State*) {
    CGPlayer_C::AcceptResurrectRequest(0);
    return 0;
}

int Script_AcceptXPLoss(lua_State*) {
    if (CGPlayer_C* player = ActivePlayer()) {
        player->TalkToSpiritHealer(0);
    }
    return 0;
}

int Script_RetrieveCorpse(lua_State*) {
    SendGuidMessage(CMSG_RECLAIM_CORPSE, s_corpseGUID);
    return 0;
}

int Script_NotWhileDeadError(lua_State*) {
    CGGameUI::DisplayError(ERR_PLAYER_DEAD);
    return 0;
}

int Script_ResurrectHasSickness(lua_State* L) {
    if (ResurrectHasSickness() != 0) {
        lua_pushnumber(L, 1);
    } else {
        // Nil rather than 0, because Lua treats the number 0 as true.
        lua_pushnil(L);
    }
    return 1;
}

int Script_GetReleaseTimeRemaining(lua_State* L) {
    // The field is signed but holds a clock reading; the cast gives back the same 32 bits.
    lua_pushnumber(L, SecondsUntil(uint32_t(FeedbackState().m_repopTime)));
    return 1;
}

int Script_GetCorpseRecoveryDelay(lua_State* L) {
    lua_pushnumber(L, SecondsUntil(FeedbackState().m_corpseReclaimDelay));
    return 1;
}

}  // namespace

namespace gameui {
extern const GAMEUISCRIPTFUNCTION kCorpseFunctions[] = {
    {"RepopMe", Script_RepopMe},
    {"AcceptResurrect", Script_AcceptResurrect},
    {"DeclineResurrect", Script_DeclineResurrect},
    {"AcceptXPLoss", Script_AcceptXPLoss},
    {"RetrieveCorpse", Script_RetrieveCorpse},
    {"NotWhileDeadError", Script_NotWhileDeadError},
    {"ResurrectHasSickness", Script_ResurrectHasSickness},
    {"GetReleaseTimeRemaining", Script_GetReleaseTimeRemaining},
    {"GetCorpseRecoveryDelay", Script_GetCorpseRecoveryDelay},
};
extern const uint32_t kCorpseFunctionCount = sizeof kCorpseFunctions / sizeof kCorpseFunctions[0];

FEEDBACKSTATE& FeedbackState() {
    static FEEDBACKSTATE s_state;
    return s_state;
}
}  // namespace gameui

void CGGameUI::SetActiveCorpse(uint64_t guid) { s_corpseGUID = guid; }

/// The player's flags changed: the corpse is forgotten and, for a ghost,
/// asked for again.
void CGGameUI::UpdateCorpseLocation() {
    MinimapSetCorpsePOI(0.0f, 0.0f);
    // Forgetting comes before asking, since an answer of "no corpse" changes nothing in
    // CorpseOnQueryResponse.
    CorpseForget();
    CGPlayer_C* player = ActivePlayer();
    if (player != nullptr && player->IsGhost()) {
        CDataStore msg;
        msg.Put(CMSG_CORPSE_QUERY);
        msg.Finalize();
        ClientServices_Send(&msg);
    }
}

/// Whether the player stands within 40 yards of the corpse; the change is
/// told to the scripts.
void CGGameUI::UpdateCorpseDistance() {
    FEEDBACKSTATE& s = FeedbackState();
    CGPlayer_C* player = ActivePlayer();
    // Stays 0 when the corpse's map is unknown or there is no active player, so losing either one
    // counts as leaving range.
    int32_t inRange = 0;
    if (s.m_corpseMapID >= 0 && player != nullptr) {
        NVeltrax::C3Vector p = player->GetPosition();
        float dx = p.x - s.m_corpsePos[0];
        float dy = p.y - s.m_corpsePos[1];
        float dz = p.z - s.m_corpsePos[2];
        inRange = dx * dx + dy * dy + dz * dz <= kCorpseRangeSq ? 1 : 0;
    }
    if (inRange != s.m_corpseInRange) {
        // Stored before the event goes out, so a handler that leads back here finds no change and
        // the event isn't repeated.
        s.m_corpseInRange = inRange;
        Signal(inRange != 0 ? EVENT_CORPSE_IN_RANGE : EVENT_CORPSE_OUT_OF_RANGE);
    }
}

// Gives map -1 and a zero position while the corpse's place is unknown, so callers must check the
// map first.
void CGGameUI::GetCorpseLocation(int32_t* mapId, float position[3]) {
    *mapId = FeedbackState().m_corpseMapID;
    for (int i = 0; i < 3; ++i) {
        position[i] = FeedbackState().m_corpsePos[i];
    }
}

void CGGameUI::SetRepopTimeLeft(uint32_t milliseconds) {
    uint32_t at = Now() + milliseconds;
    // 0 means no countdown, so an end that wraps to exactly 0 is stored as 1, one millisecond
    // late.
    FeedbackState().m_repopTime = int32_t(at != 0 ? at : 1);
}

void CGGameUI::OpenResurrectRequest(const char* name) {
    if (IsInitialized()) {
        FrameScript_SignalEvent(EVENT_RESURRECT_REQUEST, "%s", name != nullptr ? name : "");
    }
}

void CorpseInitialize() { FeedbackState().m_repopTime = 0; }

void CorpseForget() {
    FEEDBACKSTATE& s = FeedbackState();
    s.m_corpseMapID = -1;
    s.m_corpsePos[0] = s.m_corpsePos[1] = s.m_corpsePos[2] = 0.0f;
    // The place is already cleared when the event fires, and a player who was not in range hears
    // nothing.
    if (s.m_corpseInRange != 0) {
        s.m_corpseInRange = 0;
        Signal(EVENT_CORPSE_OUT_OF_RANGE);
    }
}

/// The corpse query's answer: whether there is a corpse, then its map and
/// place. The minimap marks a corpse on the player's own continent only.
void CorpseOnQueryResponse(CDataStore* msg) {
    uint8_t found = 0;
    msg->Get(found);
    if (found == 0) {
        return;
    }
    int32_t map = 0;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    msg->Get(map);
    msg->Get(x, y, z);
    // Checked before anything is stored, so a message cut short leaves the known place untouched.
    if (msg->IsOverrun()) {
        return;
    }
    FEEDBACKSTATE& s = FeedbackState();
    s.m_corpseMapID = map;
    s.m_corpsePos[0] = x;
    s.m_corpsePos[1] = y;
    s.m_corpsePos[2] = z;
    if (ActivePlayer() != nullptr && map == CGPlayer_C::GetNewContinentID()) {
        MinimapSetCorpsePOI(x, y);
    } else {
        // The place is still kept for a corpse on another map; only the minimap mark is withdrawn.
        MinimapSetCorpsePOI(0.0f, 0.0f);
    }
}

/// The milliseconds until the corpse may be reclaimed; a player standing
/// near it hears of it again.
void CorpseOnReclaimDelay(CDataStore* msg) {
    uint32_t delay = 0;
    msg->Get(delay);
    if (msg->IsOverrun()) {
        return;
    }
    uint32_t at = Now() + delay;
    FeedbackState().m_corpseReclaimDelay = at != 0 ? at : 1;
    // Range has not changed here; the event is repeated so that scripts read the delay again. It
    // follows the store, so GetCorpseRecoveryDelay answers from the new end.
    if (FeedbackState().m_corpseInRange != 0) {
        Signal(EVENT_CORPSE_IN_RANGE);
    }
}
