// The player's reputation: the 64 slots the server fills and changes, the
// base standings from the faction table, the standing levels the unit
// reaction reads, the at-war flags and the list the reputation window shows.

#include <cstdlib>

#include "db/ClientDB.h"
#include "db/DBFaction.h"
#include "gameui/panels/framework/PanelInternal.h"
#include "gameui/panels/character/Character.h"
#include "net/ClientServices.h"
#include "objects/Objects.h"
#include "objects/combat/CombatLog.h"
#include "ui/FrameScript.h"

using namespace panelskills;
using panelinternal::CheckIndex;
using panelinternal::Signal;

namespace {

// Keeps the player's standing for each reputation slot and serves it to the window's scripts and
// to the unit reaction code. EnterWorld fills the slot map and base values from the player's race
// and class, while server messages, routed by OnMessage, fill the standings and flags. Both meet
// in s_r, where a faction's value is base plus standing. Slots flagged as shown also enter a list,
// whose positions are the indexes scripts pass in. SetAtWar changes the flag here first and then
// tells the server.
enum : uint32_t {
    SMSG_INITIALIZE_FACTIONS = 288,
    SMSG_SET_FACTION_VISIBLE = 289,
    SMSG_SET_FACTION_STANDING = 290,
    CMSG_SET_FACTION_ATWAR = 291,
};
constexpr uint32_t kSlots = MAX_REPUTATION_FACTIONS;
constexpr uint8_t FLAG_SHOWN = 0x1, FLAG_AT_WAR = 0x2;
constexpr uint32_t kFactionTutorial = 15;
// Eight bounds for seven levels: level n runs from entry n up to entry n + 1.
// Script_GetFactionInfo reads both, so a level must lie from 0 to 6.
const int32_t g_factionThreshold[8] = {-4200, -600, -300, 0, 300, 900, 2100, 3300};

// The arrays are indexed by slot, except m_factionSorting, which holds slot numbers in display
// order; just its first m_numFactions entries count.
struct ReputationState {
    int32_t m_factionMap[kSlots] = {};
    int32_t m_factionBase[kSlots] = {};
    int32_t m_factionStandings[kSlots] = {};
    uint8_t m_factionFlags[kSlots] = {};
    int32_t m_factionSorting[kSlots] = {};
    uint32_t m_numFactions = 0;
};
ReputationState s_r;

// Gives -1 when the id has no record or the record's index falls outside the arrays, so callers
// must test for that before indexing s_r.
int32_t SlotOf(int32_t factionId) {
    const FactionRec* rec = g_factionDB.GetRecord(factionId);
    return rec != nullptr && rec->m_reputationIndex >= 0 && rec->m_reputationIndex < int32_t(kSlots)
               ? rec->m_reputationIndex
               : -1;
}

int32_t Value(uint32_t slot) { return s_r.m_factionBase[slot] + s_r.m_factionStandings[slot]; }

int32_t Level(int32_t value) { return FactionStandingReaction(value); }

// qsort passes pointers to list entries, which are slots; each leads through m_factionMap to a
// faction record and its name. The order thus depends on the map, which is why EnterWorld sorts
// again after filling it.
int CompareSlots(const void* pa, const void* pb) {
    const FactionRec* a = g_factionDB.GetRecord(s_r.m_factionMap[*static_cast<const int32_t*>(pa)]);
    const FactionRec* b = g_factionDB.GetRecord(s_r.m_factionMap[*static_cast<const int32_t*>(pb)]);
    return a != nullptr && b != nullptr ? QStrCmpI(a->m_Name.Get(), b->m_Name.Get()) : 0;
}

void QSortFactions() { std::qsort(s_r.m_factionSorting, s_r.m_numFactions, sizeof(int32_t), CompareSlots); }

// Appends a slot to the shown list; the list holds each slot once.
void Show(uint32_t slot) {
    s_r.m_factionFlags[slot] |= FLAG_SHOWN;
    for (uint32_t i = 0; i < s_r.m_numFactions; ++i) {
        if (s_r.m_factionSorting[i] == int32_t(slot)) {
            return;
        }
    }
    // The new slot goes at the end whatever its name, so the list needs QSortFactions before it is
    // in order again.
    if (s_r.m_numFactions < kSlots) {
        s_r.m_factionSorting[s_r.m_numFactions++] = int32_t(slot);
    }
}

/// A count other than the 64 slots stores at most the slots, and never more
/// entries than the message holds.
int OnInitializeFactions(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint32_t count = 0;
    msg->Get(count);
    if (msg->IsOverrun()) {
        return 1;
    }
    // Show appends and skips slots already listed, so the list is emptied first and rebuilt from
    // this message alone.
    s_r.m_numFactions = 0;
    const uint32_t stored = count < kSlots ? count : kSlots;
    // An entry takes five bytes, one of flags and four of value. With 12 bytes left, two entries
    // are read and 2 bytes stay behind.
    for (uint32_t slot = 0; slot < stored && msg->Remaining() >= 5; ++slot) {
        uint8_t flags = 0;
        int32_t value = 0;
        msg->Get(flags).Get(value);
        s_r.m_factionFlags[slot] = flags;
        s_r.m_factionStandings[slot] = value;
        if ((flags & FLAG_SHOWN) != 0) {
            Show(slot);
        }
    }
    return 1;
}

int OnSetFactionVisible(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint32_t slot = 0;
    msg->Get(slot);
    // A slot whose shown flag is already set ends the call with no sort and no event. The range
    // test must come before the flag is read.
    if (msg->IsOverrun() || slot >= kSlots || (s_r.m_factionFlags[slot] & FLAG_SHOWN) != 0) {
        return 1;
    }
    Show(slot);
    QSortFactions();
    Signal(EVENT_UPDATE_FACTION);
    return 1;
}

/// Pairs naming a slot above 63 are read past and dropped.
int OnSetFactionStanding(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint32_t count = 0;
    msg->Get(count);
    if (msg->IsOverrun()) {
        return 1;
    }
    bool resort = false, levelChanged = false;
    for (uint32_t i = 0; i < count && msg->Remaining() >= 8; ++i) {
        uint32_t slot = 0;
        int32_t value = 0;
        msg->Get(slot).Get(value);
        if (slot >= kSlots) {
            continue;
        }
        const int32_t faction = s_r.m_factionMap[slot];
        const int32_t before = Level(Value(slot));
        const uint8_t flags = s_r.m_factionFlags[slot];
        if (value != s_r.m_factionStandings[slot]) {
            // The difference is taken in 64 bits because two 32-bit values can lie further apart
            // than 32 bits hold: 2000000000 less -2000000000 is 4000000000, passed on as
            // INT32_MAX. Just the first pair of a message is reported to the combat log.
            const int64_t delta = int64_t(value) - s_r.m_factionStandings[slot];
            s_r.m_factionStandings[slot] = value;
            if (i == 0) {
                UnitCombatLogFactionChanged(faction, int32_t(delta > INT32_MAX ? INT32_MAX
                                                                               : (delta < INT32_MIN ? INT32_MIN : delta)));
            }
        }
        Show(slot);
        const int32_t after = Level(Value(slot));
        // Levels 0 and 1 force the at-war flag on; rising out of them does not clear it here.
        if (after < 2) {
            s_r.m_factionFlags[slot] |= FLAG_AT_WAR;
        }
        // A changed flag byte marks a slot newly shown, and so appended out of order; a newly set
        // at-war flag counts as well.
        resort = resort || s_r.m_factionFlags[slot] != flags;
        levelChanged = levelChanged || after != before;
    }
    if (resort) {
        QSortFactions();
    }
    if (levelChanged) {
        if (ActivePlayer() != nullptr) {
            CGPlayer_C::UpdateQuestStatusAll();
        }
        Signal(panelinternal::EVENT_QUEST_LOG_UPDATE);
    }
    GameUITriggerTutorial(kFactionTutorial);
    Signal(EVENT_UPDATE_FACTION);
    return 1;
}

int32_t ReactionImport(int32_t factionId) { return CGReputationInfo::GetFactionStandingReaction(factionId); }
bool AtWarImport(int32_t factionId) { return CGReputationInfo::IsAtWar(factionId); }

}  // namespace

void CGReputationInfo::InitializeGame() {
    for (uint32_t id : {SMSG_INITIALIZE_FACTIONS, SMSG_SET_FACTION_VISIBLE, SMSG_SET_FACTION_STANDING}) {
        ClientServices_SetMessageHandler(id, OnMessage, nullptr);
    }
    UNITREACTIONIMPORTS imports = {ReactionImport, AtWarImport};
    UnitReactionSetImports(&imports);
}

int CGReputationInfo::OnMessage(void* param, uint32_t msgId, uint32_t time, CDataStore* msg) {
    switch (msgId) {
        case SMSG_INITIALIZE_FACTIONS: return OnInitializeFactions(param, msgId, time, msg);
        case SMSG_SET_FACTION_VISIBLE: return OnSetFactionVisible(param, msgId, time, msg);
        case SMSG_SET_FACTION_STANDING: return OnSetFactionStanding(param, msgId, time, msg);
        default: return 0;
    }
}

void CGReputationInfo::ShutdownGame() {
    s_r.m_numFactions = 0;
    ClientServices_ClearMessageHandler(SMSG_INITIALIZE_FACTIONS);
    ClientServices_ClearMessageHandler(SMSG_SET_FACTION_VISIBLE);
    ClientServices_ClearMessageHandler(SMSG_SET_FACTION_STANDING);
    UnitReactionSetImports(nullptr);
}

/// The slot map and base values for the player's race and class.
void CGReputationInfo::EnterWorld() {
    const CGPlayer_C* player = ActivePlayer();
    if (player == nullptr) {
        return;
    }
    ReputationBase base;
    FactionBuildReputationBase(int32_t(PlayerRace(player)), int32_t(PlayerClass(player)), &base);
    // Standings and flags are left alone, as they come from the server's messages and not from
    // race and class.
    for (uint32_t i = 0; i < kSlots; ++i) {
        s_r.m_factionMap[i] = base.factionID[i];
        s_r.m_factionBase[i] = base.base[i];
    }
    QSortFactions();
}

int32_t CGReputationInfo::GetFactionStanding(int32_t factionId) {
    const int32_t slot = SlotOf(factionId);
    return slot >= 0 ? Value(uint32_t(slot)) : 0;
}

int32_t CGReputationInfo::GetFactionStandingReaction(int32_t factionId) { return Level(GetFactionStanding(factionId)); }

bool CGReputationInfo::IsAtWar(int32_t factionId) {
    const int32_t slot = SlotOf(factionId);
    return slot >= 0 && (s_r.m_factionFlags[slot] & FLAG_AT_WAR) != 0;
}

void CGReputationInfo::SetAtWar(int32_t factionId, bool atWar) {
    // Peace is refused below -300: a value of -300 may still end the war, -301 may not. An id
    // without a slot reads as 0, passes this test and is stopped by the slot check below.
    if (!atWar && GetFactionStanding(factionId) < -300) {
        return;
    }
    const int32_t slot = SlotOf(factionId);
    if (slot < 0) {
        return;
    }
    if (atWar) {
        s_r.m_factionFlags[slot] |= FLAG_AT_WAR;
    } else {
        s_r.m_factionFlags[slot] &= uint8_t(~FLAG_AT_WAR);
    }
    // The server is told the slot number, not the faction id, followed by 1 or 0 for the new
    // state.
    CDataStore msg;
    msg.Put(uint32_t(CMSG_SET_FACTION_ATWAR)).Put(uint32_t(slot)).Put(uint8_t(atWar ? 1 : 0));
    msg.Finalize();
    ClientServices_Send(&msg);
}

uint32_t CGReputationInfo::NumFactions() { return s_r.m_numFactions; }

// ---------------------------------------------------------------------------
// Script functions

namespace {

int Script_GetNumFactions(lua_State* L) {
    lua_pushnumber(L, s_r.m_numFactions);
    return 1;
}

/// A value outside the level bounds shows a bar clamped to 0 to 1.
int Script_GetFactionInfo(lua_State* L) {
    const uint32_t index = CheckIndex(L, 1, "Usage: GetFactionInfo(index)");
    // Script indexes start at 1 and the list at 0. Entries past m_numFactions are leftovers and
    // must not be read.
    const int32_t slot = index >= 1 && index <= s_r.m_numFactions ? s_r.m_factionSorting[index - 1] : -1;
    const FactionRec* rec = slot >= 0 ? g_factionDB.GetRecord(s_r.m_factionMap[slot]) : nullptr;
    if (rec == nullptr) {
        // Both paths push five values in the same order: name, level, bar, at war, and whether
        // peace is allowed.
        lua_pushnil(L);
        lua_pushnumber(L, 1);
        lua_pushnumber(L, 0);
        lua_pushnil(L);
        lua_pushnil(L);
        return 5;
    }
    const int32_t value = Value(uint32_t(slot));
    const int32_t level = Level(value);
    const double lo = g_factionThreshold[level], hi = g_factionThreshold[level + 1];
    // At level 4 the bounds are 300 and 900, so a value of 600 gives (600 - 300) / 600 = 0.5.
    double bar = (double(value) - lo) / (hi - lo);
    bar = bar < 0.0 ? 0.0 : (bar > 1.0 ? 1.0 : bar);
    lua_pushstring(L, rec->m_Name.Get());
    lua_pushnumber(L, level);
    lua_pushnumber(L, bar);
    FrameScript_PushFlag(L, (s_r.m_factionFlags[slot] & FLAG_AT_WAR) != 0);
    // This is the bound SetAtWar uses, so a script can tell beforehand whether peace would be
    // refused.
    FrameScript_PushFlag(L, value >= -300);
    return 5;
}

int Script_FactionToggleAtWar(lua_State* L) {
    const uint32_t index = CheckIndex(L, 1, "Usage: FactionToggleAtWar(index)");
    if (index >= 1 && index <= s_r.m_numFactions) {
        const int32_t slot = s_r.m_factionSorting[index - 1];
        // Asks for the opposite of the current flag. SetAtWar takes a faction id, so the slot is
        // mapped back first.
        CGReputationInfo::SetAtWar(s_r.m_factionMap[slot], (s_r.m_factionFlags[slot] & FLAG_AT_WAR) == 0);
    }
    return 0;
}

const FrameScript_Method kReputationFunctions[] = {
    {"GetNumFactions", Script_GetNumFactions},
    {"GetFactionInfo", Script_GetFactionInfo},
    {"FactionToggleAtWar", Script_FactionToggleAtWar},
};

}  // namespace

void CGReputationInfo::RegisterScriptFunctions() {
    FrameScript_RegisterFunctions(kReputationFunctions);
}

void CGReputationInfo::UnregisterScriptFunctions() {
    FrameScript_UnregisterFunctions(kReputationFunctions);
}
