// The battle master's window: the battlefields the master offers (their
// texts from the map table), the one selected, joining one, and the
// announcements of a battlefield won or lost.

#include <vector>

#include "db/ClientDB.h"
#include "events/Events.h"
#include "gameui/panels/framework/PanelInternal.h"
#include "gameui/panels/framework/Framework.h"
#include "gameui/panels/groups/Groups.h"
#include "net/ClientServices.h"
#include "objects/Objects.h"
#include "ui/FrameScript.h"

using namespace panelskills;
using panelinternal::CheckIndex;
using panelinternal::Signal;

namespace {

enum : uint32_t {
    SMSG_BATTLEFIELD_LIST = 571,
    CMSG_BATTLEFIELD_JOIN = 572,
    SMSG_BATTLEFIELD_WIN = 573,
    SMSG_BATTLEFIELD_LOSE = 574,
};
// One entry on the wire is a 4-byte map, a 4-byte instance and a 1-byte flag, so 9 in all. It is
// not sizeof(Battlefield), which may include padding.
constexpr uint32_t kEntryBytes = 9;

struct Battlefield {
    int32_t mapId;
    uint32_t instanceId;
    bool flag;
};

// Not 0 only while a master's window is open; joining sends it along with the chosen instance.
uint64_t m_battleMaster = 0;
std::vector<Battlefield> m_battlefields;
// Holds a map id instead of a row, so the selection can still be found after a new list arrives; 0
// means nothing is selected.
int32_t m_selectedMapID = 0;

/// The count is checked against what the message holds before anything is
/// stored; a list that claims more entries than it carries is dropped.
int OnBattlefieldList(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint64_t master = 0;
    uint32_t count = 0;
    msg->Get(master).Get(count);
    // Dividing what remains avoids the 32-bit overflow of count * 9: a count of 477218589 would
    // multiply to 5 and pass. With 20 bytes left, 20 / 9 allows 2 entries, and a count of 3 drops
    // the message with the old list untouched.
    if (msg->IsOverrun() || count > msg->Remaining() / kEntryBytes) {
        return 1;
    }
    if (master != 0) {
        // The target is set before m_battleMaster because setting it closes the open interaction.
        // If that is this window, CloseBattlefield zeroes m_battleMaster, which would wipe a value
        // stored earlier.
        PanelsSetInteractTarget(master, PANEL_INTERACT_DIST_SQ);
        m_battleMaster = master;
    } else {
        CGBattlefieldInfo::CloseBattlefield();
    }
    m_battlefields.clear();
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t map = 0, instance = 0;
        uint8_t flag = 0;
        msg->Get(map).Get(instance).Get(flag);
        m_battlefields.push_back({int32_t(map), instance, flag != 0});
    }
    Signal(EVENT_BATTLEFIELDS_SHOW);
    return 1;
}

int OnBattlefieldWin(void*, uint32_t, uint32_t, CDataStore*) {
    // The announcement goes through the script function message, run by way of the console;
    // nothing is read from the message itself.
    ConsoleCommandExecute("script message(\"PvP Won!\");", 0);
    return 1;
}

int OnBattlefieldLose(void*, uint32_t, uint32_t, CDataStore*) {
    ConsoleCommandExecute("script message(\"PvP Lost!\");", 0);
    return 1;
}

// Turns a script's row, counted from 1, into an entry; 0, which a negative number also becomes,
// and rows past the end give null. The pointer goes into the vector, so it holds only until the
// list changes.
const Battlefield* EntryAt(lua_State* L, const char* usage) {
    const uint32_t index = CheckIndex(L, 1, usage);
    return index >= 1 && index <= m_battlefields.size() ? &m_battlefields[index - 1] : nullptr;
}

int Script_GetNumBattlefields(lua_State* L) {
    lua_pushnumber(L, double(m_battlefields.size()));
    return 1;
}

/// An entry whose map has no record, or a player without a side, gives
/// nothing.
int Script_GetBattlefieldInfo(lua_State* L) {
    const Battlefield* entry = EntryAt(L, "Usage: GetBattlefieldInfo(index)");
    const CGPlayer_C* player = ActivePlayer();
    // A map that is not null proves that entry and player are not null either, so one test of side
    // covers the later uses of all three.
    const MapRec* map = entry != nullptr && player != nullptr ? g_mapDB.GetRecord(entry->mapId) : nullptr;
    const int32_t side = map != nullptr ? player->GetPVPFactionIndex() : -1;
    if (side != 0 && side != 1) {
        return 0;
    }
    lua_pushstring(L, map->m_MapName.Get());
    lua_pushstring(L, side == 0 ? map->m_BattlefieldText0.Get() : map->m_BattlefieldText1.Get());
    // The 8 returned below counts two texts, the numbers of both arrays and the flag, so the
    // arrays must supply five numbers between them.
    for (int32_t v : map->m_BattlefieldValues) {
        lua_pushnumber(L, v);
    }
    for (float v : map->m_BattlefieldFloats) {
        lua_pushnumber(L, v);
    }
    FrameScript_PushFlag(L, entry->flag);
    return 8;
}

int Script_JoinBattlefield(lua_State* L) {
    const Battlefield* entry = EntryAt(L, "Usage: JoinBattlefield(index)");
    if (entry != nullptr) {
        CDataStore msg;
        msg.Put(uint32_t(CMSG_BATTLEFIELD_JOIN)).Put(m_battleMaster).Put(entry->instanceId);
        msg.Finalize();
        ClientServices_Send(&msg);
    }
    return 0;
}

int Script_SetSelectedBattlefield(lua_State* L) {
    const Battlefield* entry = EntryAt(L, "Usage: SetSelectedBattlefield(index)");
    // A row outside the list clears the selection.
    m_selectedMapID = entry != nullptr ? entry->mapId : 0;
    return 0;
}

int Script_GetSelectedBattlefield(lua_State* L) {
    uint32_t found = 0;
    // With maps 30 and 40 listed and 40 selected, i = 0 leaves found at 0 and i = 1 sets it to 2,
    // which ends the loop. The first row with the map wins; 0 is returned when nothing matches.
    for (uint32_t i = 0; m_selectedMapID != 0 && i < m_battlefields.size() && found == 0; ++i) {
        found = m_battlefields[i].mapId == m_selectedMapID ? i + 1 : 0;
    }
    lua_pushnumber(L, found);
    return 1;
}

int Script_CloseBattlefield(lua_State*) {
    CGBattlefieldInfo::CloseBattlefield();
    return 0;
}

const FrameScript_Method kBattlefieldFunctions[] = {
    {"GetNumBattlefields", Script_GetNumBattlefields},
    {"GetBattlefieldInfo", Script_GetBattlefieldInfo},
    {"JoinBattlefield", Script_JoinBattlefield},
    {"SetSelectedBattlefield", Script_SetSelectedBattlefield},
    {"GetSelectedBattlefield", Script_GetSelectedBattlefield},
    {"CloseBattlefield", Script_CloseBattlefield},
};

}  // namespace

void CGBattlefieldInfo::InitializeGame() {
    for (uint32_t id : {SMSG_BATTLEFIELD_LIST, SMSG_BATTLEFIELD_WIN, SMSG_BATTLEFIELD_LOSE}) {
        ClientServices_SetMessageHandler(id, OnMessage, nullptr);
    }
}

int CGBattlefieldInfo::OnMessage(void* param, uint32_t msgId, uint32_t time, CDataStore* msg) {
    switch (msgId) {
        case SMSG_BATTLEFIELD_LIST: return OnBattlefieldList(param, msgId, time, msg);
        case SMSG_BATTLEFIELD_WIN: return OnBattlefieldWin(param, msgId, time, msg);
        case SMSG_BATTLEFIELD_LOSE: return OnBattlefieldLose(param, msgId, time, msg);
        default: return 0;
    }
}

void CGBattlefieldInfo::ShutdownGame() {
    ClientServices_ClearMessageHandler(SMSG_BATTLEFIELD_LIST);
    ClientServices_ClearMessageHandler(SMSG_BATTLEFIELD_WIN);
    ClientServices_ClearMessageHandler(SMSG_BATTLEFIELD_LOSE);
}

void CGBattlefieldInfo::EnterWorld() { m_selectedMapID = 0; }

void CGBattlefieldInfo::LeaveWorld() {
    CloseBattlefield();
    // Swapping with an empty vector also gives the memory back, which clear() would not do.
    std::vector<Battlefield>().swap(m_battlefields);
}

/// The list and the selection survive a close.
void CGBattlefieldInfo::CloseBattlefield() {
    Signal(EVENT_BATTLEFIELDS_CLOSED);
    const uint64_t master = m_battleMaster;
    // The master is zeroed before the target is cleared, so the framework, when it closes the
    // interaction, no longer finds this window as the target's owner.
    m_battleMaster = 0;
    PanelsClearInteractTarget(master);
}

uint64_t CGBattlefieldInfo::BattleMaster() { return m_battleMaster; }
uint32_t CGBattlefieldInfo::NumBattlefields() { return uint32_t(m_battlefields.size()); }

void CGBattlefieldInfo::RegisterScriptFunctions() {
    FrameScript_RegisterFunctions(kBattlefieldFunctions);
}

void CGBattlefieldInfo::UnregisterScriptFunctions() {
    FrameScript_UnregisterFunctions(kBattlefieldFunctions);
}
