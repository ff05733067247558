// The gossip window: the page an NPC's gossip message sends (its options
// and quests), the words chosen from the NPC-text record by weight, and the
// player's choices sent back.

#include <cstring>

#include "dbcache/DBCache.h"
#include "gameui/chat/Chat.h"
#include "gameui/panels/framework/PanelInternal.h"
#include "gameui/panels/framework/Framework.h"
#include "gameui/panels/quests/Quests.h"
#include "math/Math.h"
#include "math/Random.h"
#include "net/ClientServices.h"
#include "objects/Objects.h"
#include "ui/FrameScript.h"
#include "worldframe/maps/Minimap.h"

using namespace panelinternal;

// Takes a gossip page from the network into fixed tables, picks the words to show and sends the
// player's choice back. OnGossipMessage opens the page through SetGossip, fills the option and
// quest tables and calls SetGossipText, which signals EVENT_GOSSIP_SHOW once the NPC-text record
// is here, at once or by way of GossipTextCallback. Scripts then read the tables and answer with
// 1-based indexes. The shared state is m_gossip: non-zero means a page is open, and SetGossip
// alone changes it here. InitializeGame has to run first, since it marks the option slots empty
// and installs the handlers.
uint64_t CGGossipInfo::m_gossip = 0;
char CGGossipInfo::m_gossipText[CGGossipInfo::TEXT_SIZE] = {};
CGGossipInfo::Option CGGossipInfo::m_gossipOptions[CGGossipInfo::MAX_OPTIONS] = {};
// One entry more than MAX_QUESTS: the message handler never fills the last, so a full table still
// ends in a questId of 0.
CGGossipInfo::Quest CGGossipInfo::m_gossipQuests[CGGossipInfo::MAX_QUESTS + 1] = {};

namespace {

// The first is sent by SelectGossipOption, the other three are received; InitializeGame and
// ShutdownGame must name the same three.
enum : uint32_t {
    CMSG_GOSSIP_SELECT_OPTION = 378,
    SMSG_GOSSIP_MESSAGE = 379,
    SMSG_GOSSIP_COMPLETE = 380,
    SMSG_GOSSIP_POI = 546,
};

// Splits the one quest table into the two lists scripts see: status 3 or 4 is active, any other
// value, 0 included, is available.
bool InProgress(int32_t status) { return status == 3 || status == 4; }

CGPlayer_C* ActivePlayer() { return static_cast<CGPlayer_C*>(OBJECT_PTR(ClntObjMgrGetActivePlayer())); }

// An option slot is empty when its id is -1, whatever its text and type still hold; a quest slot
// is empty when its questId is 0, so zeroing the table is enough.
void ClearPage() {
    for (CGGossipInfo::Option& o : CGGossipInfo::m_gossipOptions) {
        o.id = -1;
    }
    std::memset(CGGossipInfo::m_gossipQuests, 0, sizeof CGGossipInfo::m_gossipQuests);
}

}  // namespace

void CGGossipInfo::InitializeGame() {
    // Static storage starts with option ids of 0, which would count as real options, so the slots
    // are set to -1 before a script can list them.
    ClearPage();
    ClientServices_SetMessageHandler(SMSG_GOSSIP_MESSAGE, OnGossipMessage, nullptr);
    ClientServices_SetMessageHandler(SMSG_GOSSIP_COMPLETE, OnGossipComplete, nullptr);
    ClientServices_SetMessageHandler(SMSG_GOSSIP_POI, OnGossipPOI, nullptr);
}

void CGGossipInfo::ShutdownGame() {
    ClientServices_ClearMessageHandler(SMSG_GOSSIP_MESSAGE);
    ClientServices_ClearMessageHandler(SMSG_GOSSIP_COMPLETE);
    ClientServices_ClearMessageHandler(SMSG_GOSSIP_POI);
}

void CGGossipInfo::LeaveWorld() {
    SetGossip(0);
    ClearPage();
}

// A guid opens the page for that NPC and 0 closes it. Closing leaves the option and quest tables
// as they are; the next message or LeaveWorld clears them.
void CGGossipInfo::SetGossip(uint64_t npc) {
    if (npc != 0) {
        // Taking a new target can close the window that was open before, so m_gossip is stored
        // after this call; stored earlier, it could be wiped by that close.
        PanelsSetInteractTarget(npc, PANEL_INTERACT_DIST_SQ);
        m_gossip = npc;
        return;
    }
    if (m_gossip == 0) {
        return;
    }
    const uint64_t old = m_gossip;
    // Cleared before the signal and the target's release, so that a close arriving again from
    // either one finds 0 above and returns without a second event.
    m_gossip = 0;
    Signal(EVENT_GOSSIP_CLOSED);
    PanelsClearInteractTarget(old);
}

/// Options and quests past their tables are read and dropped, so a long
/// page keeps its first entries and nothing after the message's end.
int CGGossipInfo::OnGossipMessage(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint64_t npc = 0;
    uint32_t textId = 0, options = 0;
    msg->Get(npc).Get(textId).Get(options);
    // A header cut short changes nothing: the page open before stays as it was.
    if (msg->IsOverrun()) {
        return 1;
    }
    if (npc != 0) {
        SetGossip(npc);
    } else {
        SetGossip(0);
    }
    ClearPage();
    static char text[TEXT_SIZE];
    // The count comes from the message, so the loop also ends when the data does; a count of 1000
    // with two options behind it runs twice.
    for (uint32_t i = 0; i < options && !msg->IsOverrun() && msg->Remaining() > 0; ++i) {
        uint32_t id = 0, type = 0;
        msg->Get(id).Get(type).GetString(text, sizeof text);
        if (msg->IsOverrun()) {
            break;
        }
        // Tested after the read, not in the loop's condition: the surplus entries must still be
        // consumed or the quest count below would be read from the middle of an option.
        if (i < MAX_OPTIONS) {
            m_gossipOptions[i].id = int32_t(id);
            m_gossipOptions[i].type = int32_t(type);
            QStrCopy(m_gossipOptions[i].text, text, sizeof m_gossipOptions[i].text);
        }
    }
    uint32_t quests = 0;
    msg->Get(quests);
    for (uint32_t i = 0; i < quests && !msg->IsOverrun() && msg->Remaining() > 0; ++i) {
        // Read into a local first, so an entry cut short never reaches the table.
        Quest q = {};
        msg->Get(q.questId).Get(q.status).Get(q.level).GetString(q.title, sizeof q.title);
        if (msg->IsOverrun()) {
            break;
        }
        if (i < MAX_QUESTS) {
            m_gossipQuests[i] = q;
        }
    }
    // With npc 0 the page was closed above and no text is looked up. Otherwise this comes last,
    // because it may signal the show event at once and scripts then read the tables.
    if (m_gossip != 0) {
        SetGossipText(int32_t(textId));
    }
    return 1;
}

int CGGossipInfo::OnGossipComplete(void*, uint32_t, uint32_t, CDataStore*) {
    SetGossip(0);
    return 1;
}

/// The marker goes to the minimap, which the game interface core owns; its
/// fields are read whole so that a short message marks nothing.
int CGGossipInfo::OnGossipPOI(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint32_t first = 0, fourth = 0, fifth = 0;
    float x = 0.0f, y = 0.0f;
    char name[64];
    msg->Get(first).Get(x).Get(y).Get(fourth).Get(fifth).GetString(name, sizeof name);
    if (msg->IsOverrun()) {
        return 1;
    }
    MinimapSetDynamicPOI(DYNAMIC_POI_GOSSIP, first, x, y, fourth, int32_t(fifth), name);
    return 1;
}

void CGGossipInfo::GossipTextCallback(int32_t id, const uint64_t&, void*, bool found) {
    // The record can arrive after the player has closed the page; the answer is then dropped.
    if (m_gossip == 0) {
        return;
    }
    if (found) {
        SetGossipText(id);
    } else {
        SetGossip(0);
    }
}

/// One alternative of the record by weight, among those with a text for
/// the NPC's gender; none closes the page.
void CGGossipInfo::SetGossipText(int32_t textId) {
    // Without the record this returns null and the page waits unseen; GossipTextCallback calls
    // back in here when it comes, or closes the page if there is none.
    const NPCText* record = g_npcTextDBCache.GetRecord(textId, m_gossip, GossipTextCallback);
    if (record == nullptr) {
        return;
    }
    CGObject_C* npc = OBJECT_PTR(m_gossip);
    if (ActivePlayer() == nullptr || npc == nullptr) {
        return;
    }
    uint32_t column = 0;
    if (npc->IsA(TYPE_UNIT)) {
        // Byte 2 of the field holds the gender: 1 reads column 1, any other value column 0. A
        // giver that is not a unit has none, so it takes column 1 just when the first alternative
        // lacks a text in column 0.
        column = ((static_cast<CGUnit_C*>(npc)->GetUnitField(UNIT_FIELD_BYTES_0) >> 16) & 0xFF) == 1 ? 1 : 0;
    } else {
        column = record->m_text[0][0] == nullptr ? 1 : 0;
    }
    float total = 0.0f;
    for (uint32_t i = 0; i < NPCTEXT_OPTIONS; ++i) {
        if (record->m_text[i][column] != nullptr) {
            total += record->m_probability[i];
        }
    }
    // Weighted pick. With weights 1 and 3 and a random value of 0.5, total is 4 and target 2; the
    // running sum is 1 after the first alternative, which is too small, then 4, so the second is
    // chosen.
    const float target = total * (1.0f - NVeltrax::CRandom::float01_(g_rndSeed));
    int32_t chosen = -1;
    float sum = 0.0f;
    for (uint32_t i = 0; i < NPCTEXT_OPTIONS && chosen < 0; ++i) {
        // The same filter and order as in the first loop, so that the last sum comes to total and
        // target cannot lie beyond it.
        if (record->m_text[i][column] == nullptr) {
            continue;
        }
        sum += record->m_probability[i];
        // Equality counts as a hit. If the weights are all 0, target and sum are both 0 and the
        // first alternative with a text is taken.
        if (!(target > sum)) {
            chosen = int32_t(i);
        }
    }
    if (chosen < 0) {
        ConsoleWrite("Missing gossip text!", COLOR_T(0));
        SetGossip(0);
        return;
    }
    if (npc->IsA(TYPE_UNIT)) {
        QUESTGIVEREMOTENODE nodes[NPCTEXT_EMOTES];
        uint32_t count = 0;
        // The emote list ends at its first 0 or when full; an emote after a gap is not played.
        while (count < NPCTEXT_EMOTES && record->m_emote[chosen][count] != 0) {
            nodes[count] = {uint32_t(record->m_emoteDelay[chosen][count]), uint32_t(record->m_emote[chosen][count])};
            ++count;
        }
        if (count > 0) {
            static_cast<CGUnit_C*>(npc)->SetEmoteQueue(nodes, count);
        }
    }
    // The words speak to the player, in the alternative's language as far
    // as the player understands it.
    static char parsed[TEXT_SIZE];
    QuestParserParseText(record->m_text[chosen][column], parsed, sizeof parsed, ClntObjMgrGetActivePlayer());
    const int32_t language = record->m_language[chosen];
    int32_t skill = 0;
    if (language <= 0 || ActivePlayer()->GetLanguageSkill(uint32_t(language), &skill) == 0) {
        skill = 0;
    }
    // Translation writes straight into m_gossipText; a skill of 0 stands for a language the player
    // does not know. A language of 0 or less means the words are copied as they are.
    if (language > 0) {
        CGChat::TranslateMessage(uint32_t(language), skill > 0 ? uint32_t(skill) : 0, parsed, m_gossipText,
                                 sizeof m_gossipText, false);
    } else {
        QStrCopy(m_gossipText, parsed, sizeof m_gossipText);
    }
    // Signalled after the text is in place, since scripts answer the event by reading it.
    Signal(EVENT_GOSSIP_SHOW);
}

// ---------------------------------------------------------------------------
// Script functions

namespace {

const char* TypeName(int32_t type) {
    static const char* const kNames[] = {"gossip", "vendor",   "taxi",   "trainer",      "healer",     "binder",
                                         "banker", "petition", "tabard", "battlemaster", "auctioneer", "gossip"};
    // The table has 12 names, so 3 gives "trainer", 11 gives "gossip" again, and 12 or a negative
    // type gives null, which scripts see as nil.
    return type >= 0 && type < 12 ? kNames[type] : nullptr;
}

// The n-th quest (0-based) of the page that is in progress or on offer.
const CGGossipInfo::Quest* NthQuest(uint32_t n, bool inProgress) {
    for (uint32_t i = 0; i < CGGossipInfo::MAX_QUESTS && CGGossipInfo::m_gossipQuests[i].questId != 0; ++i) {
        const CGGossipInfo::Quest& q = CGGossipInfo::m_gossipQuests[i];
        // n counts down on matching quests alone, as the second test is skipped for the others.
        // With statuses 3, 0 and 4, asking for n = 1 in progress passes the first and returns the
        // third.
        if (InProgress(q.status) == inProgress && n-- == 0) {
            return &q;
        }
    }
    return nullptr;
}

// Pushes title and level for each match and returns the number of values, so three quests give 6;
// the order is the one NthQuest uses to resolve a selection.
int PushQuests(lua_State* L, bool inProgress) {
    int results = 0;
    for (uint32_t i = 0; const CGGossipInfo::Quest* q = NthQuest(i, inProgress); ++i) {
        lua_pushstring(L, q->title);
        lua_pushnumber(L, q->level);
        results += 2;
    }
    return results;
}

}  // namespace

int CGGossipInfo::Script_GetGossipText(lua_State* L) {
    lua_pushstring(L, m_gossipText);
    return 1;
}

int CGGossipInfo::Script_GetGossipOptions(lua_State* L) {
    int results = 0;
    for (const Option& o : m_gossipOptions) {
        if (o.id == -1) {
            continue;
        }
        lua_pushstring(L, o.text);
        const char* name = TypeName(o.type);
        if (name != nullptr) {
            lua_pushstring(L, name);
        } else {
            lua_pushnil(L);
        }
        results += 2;
    }
    return results;
}

int CGGossipInfo::Script_GetGossipAvailableQuests(lua_State* L) { return PushQuests(L, false); }
int CGGossipInfo::Script_GetGossipActiveQuests(lua_State* L) { return PushQuests(L, true); }

int CGGossipInfo::Script_SelectGossipOption(lua_State* L) {
    const uint32_t index = CheckIndex(L, 1, "Usage: SelectGossipOption(index)");
    // Index 0 is refused before 1 is taken from it, which would wrap. The message carries the
    // option's id as the server sent it, not its place in the list, and the page stays open until
    // the server answers.
    if (index >= 1 && index <= MAX_OPTIONS && m_gossipOptions[index - 1].id != -1 && m_gossip != 0) {
        CDataStore msg;
        msg.Put(uint32_t(CMSG_GOSSIP_SELECT_OPTION)).Put(m_gossip).Put(uint32_t(m_gossipOptions[index - 1].id));
        msg.Finalize();
        ClientServices_Send(&msg);
    }
    return 0;
}

/// Status 0 on an offered quest asks to complete it; any other asks for
/// its details. The page closes either way.
int CGGossipInfo::Script_SelectGossipAvailableQuest(lua_State* L) {
    const uint32_t index = CheckIndex(L, 1, "Usage: SelectGossipAvailableQuest(index)");
    const Quest* q = index >= 1 ? NthQuest(index - 1, false) : nullptr;
    if (q == nullptr) {
        return 0;
    }
    if (ActivePlayer() != nullptr) {
        if (q->status != 0) {
            CGPlayer_C::QueryQuest(m_gossip, q->questId);
        } else {
            CGPlayer_C::CompleteQuest(m_gossip, q->questId);
        }
    }
    // Comes after the request because it sets m_gossip to 0, and the request needs the NPC. A bad
    // index has returned before this, leaving the page open.
    SetGossip(0);
    return 0;
}

int CGGossipInfo::Script_SelectGossipActiveQuest(lua_State* L) {
    const uint32_t index = CheckIndex(L, 1, "Usage: SelectGossipActiveQuest(index)");
    const Quest* q = index >= 1 ? NthQuest(index - 1, true) : nullptr;
    if (q == nullptr) {
        return 0;
    }
    if (ActivePlayer() != nullptr) {
        CGPlayer_C::CompleteQuest(m_gossip, q->questId);
    }
    SetGossip(0);
    return 0;
}

int CGGossipInfo::Script_CloseGossip(lua_State*) {
    SetGossip(0);
    return 0;
}

void CGGossipInfo::WalkScriptFunctions(bool registering) {
    // One table serves both directions, so a function added here is also taken away again.
    static const FrameScript_Method rows[] = {
        {"GetGossipText", Script_GetGossipText},
        {"GetGossipOptions", Script_GetGossipOptions},
        {"GetGossipAvailableQuests", Script_GetGossipAvailableQuests},
        {"GetGossipActiveQuests", Script_GetGossipActiveQuests},
        {"SelectGossipOption", Script_SelectGossipOption},
        {"SelectGossipAvailableQuest", Script_SelectGossipAvailableQuest},
        {"SelectGossipActiveQuest", Script_SelectGossipActiveQuest},
        {"CloseGossip", Script_CloseGossip},
    };
    if (registering) {
        FrameScript_RegisterFunctions(rows);
    } else {
        FrameScript_UnregisterFunctions(rows);
    }
}

void CGGossipInfo::RegisterScriptFunctions() { WalkScriptFunctions(true); }
void CGGossipInfo::UnregisterScriptFunctions() { WalkScriptFunctions(false); }
