// The quest log: the active player's quest-log fields turned into a list
// of quests under their zone or category headers (collapsible), rebuilt
// whenever those fields change, with the selected quest's texts and
// objective lines from the quest cache.

#include <algorithm>
#include <vector>
#include <cstring>
#include <strings.h>

#include "db/ClientDB.h"
#include "dbcache/DBCache.h"
#include "gameui/chat/Chat.h"
#include "gameui/panels/framework/PanelInternal.h"
#include "gameui/panels/quests/Quests.h"
#include "gameui/panels/character/CharacterSeam.h"
#include "net/ClientServices.h"
#include "objects/Objects.h"
#include "ui/FrameScript.h"
#include "worldframe/maps/Minimap.h"

using namespace panelinternal;

// Quests and headers share this one list. In a header entry `header` is 1 and `questId` holds the
// sort type instead of a quest id, so test `header` before using `questId` as a quest. Update
// fills the list, Sort orders it, and the script functions address it by position plus one.
CGQuestLog::Entry CGQuestLog::m_quests[CGQuestLog::MAX_ENTRIES] = {};
uint32_t CGQuestLog::m_numQuests = 0;
// Length of the visible front part of m_quests: Sort moves the quests of collapsed headers behind
// it.
uint32_t CGQuestLog::m_numShownQuests = 0;
// The distinct sort types of the listed quests, in header order once Update has sorted them. A
// type's position here is also its bit number in m_collapseFilter, so the two must change
// together.
int32_t CGQuestLog::m_sortTypes[CGQuestLog::MAX_QUESTS] = {};
uint32_t CGQuestLog::m_numSortTypes = 0;
// A set bit means expanded, a clear bit collapsed; all ones opens every header.
uint32_t CGQuestLog::m_collapseFilter = ~0u;
// Held as a quest id, not a list position, so the selection survives rebuilds and re-sorting; 0
// means none.
int32_t CGQuestLog::m_selectedQuest = 0;
int32_t CGQuestLog::m_abandonQuest = 0;
// Client clock minus server clock in seconds. 0 is reserved for "not known yet".
int32_t CGQuestLog::m_serverTimeOffset = 0;

namespace {

// The mirror handler takes a byte range, so the field index is multiplied by 4. Each log slot
// spans three 4-byte fields (quest id, state, timer end), which gives the 12 bytes per slot below.
constexpr uint32_t kQuestLogOffset = 4 * PLAYER_QUEST_LOG_1_1;
constexpr uint32_t kQuestLogBytes = 12 * CGQuestLog::MAX_QUESTS;
// A bit of a slot's state field, above the first four six-bit objective counters, which fill bits
// 0 to 23.
constexpr uint32_t kEventDone = 1u << 24;
constexpr uint32_t kBagSearch = 8;

uint64_t s_watched = 0;  // the player whose fields the log watches
// Quest records a rebuild asked for and still waits on. While it is above 0 Update returns at
// once, and QuestCallback counts it down.
int32_t s_pending = 0;
// The quests the server said it has no record of in this world: the log
// leaves them out rather than asking again, which would answer a denial
// with a question for as long as the server keeps denying.
std::vector<int32_t> s_denied;
uint32_t s_nextTimeQuery = 0;  // client seconds; 0: none due
constexpr uint32_t CMSG_QUERY_TIME = 460;
constexpr uint32_t SMSG_QUERY_TIME_RESPONSE = 461;
constexpr uint32_t kTimeQueryPeriod = 3600;
constexpr uint32_t kFailedBit = 1u << 25;

// Client seconds since 1970.
uint32_t Now() { return OsGetTime(); }

// The request is the opcode alone. The reply arrives in OnQueryTimeResponse, which sets the clock
// offset and the next due time.
void SendTimeQuery() {
    CDataStore msg;
    msg.Put(CMSG_QUERY_TIME);
    msg.Finalize();
    ClientServices_Send(&msg);
}

// Reads one of a slot's three fields: value 0 is the quest id, 1 the state bits, 2 the timer's end
// in server time. Slot 2, value 1 reads field base + 7. A missing player or a slot out of range
// reads as 0, which callers take as "no timer" or "not failed".
uint32_t SlotField(const CGPlayer_C* player, uint32_t slot, uint32_t value) {
    return player != nullptr && slot < CGQuestLog::MAX_QUESTS
               ? player->GetPlayerField(PLAYER_QUEST_LOG_1_1 + 3 * slot + value)
               : 0;
}

CGPlayer_C* ActivePlayer() { return static_cast<CGPlayer_C*>(OBJECT_PTR(ClntObjMgrGetActivePlayer())); }

// Which field changed does not matter: each change rebuilds the whole list from the player's
// current fields.
int OnQuestLogFields(uint64_t, uint32_t, uint32_t, const void*, void*) {
    CGQuestLog::Update();
    return 1;
}

// Lookup with no callback: a null result has to be handled on the spot, as nothing here is told
// when the record arrives later.
const QuestCache* Record(int32_t questId) { return g_questDBCache.GetRecord(questId); }

// A header bit of the collapse mask; positions of 32 or more hold none.
bool Expanded(uint32_t mask, int32_t position) {
    // With mask ~(1u << 2), position 2 is collapsed and the others are expanded. Testing the range
    // first also keeps the shift below the width of the mask.
    return position < 0 || position >= 32 || (mask & (1u << uint32_t(position))) != 0;
}

// The name of a sort type: an area's (positive), a quest category's
// (negative), or the designers' placeholder for 0.
const char* HeaderName(int32_t sort) {
    // The sign picks the table: 12 looks up area 12, -22 looks up quest category 22. An id without
    // a record gives null, which callers must handle.
    if (sort > 0) {
        const AreaTableRec* area = g_areaTableDB.GetRecord(sort);
        return area != nullptr ? area->m_AreaName.Get() : nullptr;
    }
    if (sort < 0) {
        // The server's most negative sort has no positive counterpart.
        const QuestSortRec* category = sort == INT32_MIN ? nullptr : g_questSortDB.GetRecord(-sort);
        return category != nullptr ? category->m_SortName.Get() : nullptr;
    }
    return "Missing header! (quest designers)";
}

// Ignores case. A missing name compares as empty text, so such headers come before the named ones.
int CompareNames(int32_t a, int32_t b) {
    const char* na = HeaderName(a);
    const char* nb = HeaderName(b);
    return strcasecmp(na != nullptr ? na : "", nb != nullptr ? nb : "");
}

// One objective line of a quest record: its text, kind and whether done.
// A quest has at most its event line, a line per target and per item of
// its objectives, and its reputation line.
constexpr uint32_t kMaxLeaderLines = 1 + 2 * QUEST_OBJECTIVES + 1;
// `type` points at string literals and owns nothing. Scripts receive it as it stands, and
// Script_GetQuestLogLeaderBoard also compares it to recognise the reputation line.
struct LEADERLINE {
    char text[256];
    const char* type;
    bool done;
};

// The name form of a count (the plural rules of the script host), or form 0.
const char* NameForm(char* const* names, int32_t count) {
    // Without a script context form 0 is used. A form outside 0 to 3, or one that is null or
    // empty, falls back to the first name, and a null first name becomes a single space, so the
    // result is never null.
    const int form = FrameScript_HasContext() ? FrameScript_GetPluralIndex(count) : 0;
    const char* name = form >= 0 && form < 4 ? names[form] : nullptr;
    return name != nullptr && name[0] != '\0' ? name : (names[0] != nullptr ? names[0] : " ");
}

// Signals whether or not the record was found; the scripts then read the rows again.
void CacheCallback(int32_t, const uint64_t&, void*, bool) { Signal(EVENT_QUEST_LOG_UPDATE); }

// A quest, or an objective's creature or game object, the log asked for:
// the scripts ask again once it is here; one the server does not know is
// named on the console instead.
constexpr char kInvalidQuest[] = "Invalid quest log entry";
constexpr char kInvalidCreature[] = "Invalid creature in quest";
constexpr char kInvalidObject[] = "Invalid object in quest";
// The message is a template argument, so each text gets its own plain function that fits the
// cache's callback signature without needing user data.
template <const char* kInvalid>
void AskAgainOrName(int32_t, const uint64_t&, void*, bool found) {
    if (found) {
        Signal(EVENT_QUEST_LOG_UPDATE);
    } else {
        ConsoleWrite(kInvalid, COLOR_T(0));
    }
}

// The objective lines of the quest in a log slot, in the log's order; the
// global string templates go through the checked formatter.
uint32_t LeaderLines(const QuestCache& q, uint32_t slot, LEADERLINE* lines, uint32_t capacity) {
    // Builds the lines afresh on each call from the player's fields, the inventory and the caches.
    // Returns how many were written, never more than `capacity`, and 0 without an active player.
    CGPlayer_C* player = ActivePlayer();
    if (player == nullptr) {
        return 0;
    }
    // The state packs one six-bit counter per objective from bit 0 upwards, with flags above them.
    // For example 0x143 is 3 for the first objective (0x143 & 0x3F) and 5 for the second (0x143 >>
    // 6).
    const uint32_t state = player->GetPlayerField(PLAYER_QUEST_LOG_1_1 + 3 * slot + 1);
    uint32_t n = 0;
    if (q.m_eventText[0] != '\0' && n < capacity) {
        QStrCopy(lines[n].text, q.m_eventText, sizeof lines[n].text);
        lines[n].type = "event";
        lines[n].done = (state & kEventDone) != 0;
        ++n;
    }
    for (uint32_t k = 0; k < QUEST_OBJECTIVES && n < capacity; ++k) {
        const int32_t target = q.m_objectiveTargets[k];
        // An empty objective takes no line, but k still advances, so later objectives keep reading
        // their own counter.
        if (target == 0) {
            continue;
        }
        const int32_t required = q.m_objectiveTargetCounts[k];
        const int32_t done = int32_t((state >> (6 * k)) & 0x3F);
        const char* name = " ";
        // Positive targets are creatures. Negative ones are game objects whose id is the value
        // without its top bit: 0x80000005 stands for object 5.
        if (target > 0) {
            // A creature that is not cached still gets its line, with a blank name. Line numbers
            // therefore stay the same while names load, and the callback's signal makes the
            // scripts read the line again.
            const CreatureStats_C* c = g_creatureDBCache.GetRecord(target, 0, AskAgainOrName<kInvalidCreature>);
            name = c != nullptr ? NameForm(c->m_name, required) : " ";
            QStrFormatText(lines[n].text, sizeof lines[n].text, Text("QUEST_MONSTERS_KILLED"), name, int(done),
                           int(required));
            lines[n].type = "monster";
        } else {
            // The quest's own wording for an objective wins over the object's name, and then no
            // object record is needed.
            if (q.m_objectiveTexts[k][0] != '\0') {
                name = q.m_objectiveTexts[k];
            } else {
                const GameObjectStats_C* o =
                    g_gameObjectDBCache.GetRecord(target & 0x7FFFFFFF, 0, AskAgainOrName<kInvalidObject>);
                name = o != nullptr ? NameForm(o->m_name, required) : " ";
            }
            QStrFormatText(lines[n].text, sizeof lines[n].text, Text("QUEST_OBJECTS_FOUND"), name, int(done),
                           int(required));
            lines[n].type = "object";
        }
        lines[n].done = done >= required;
        ++n;
    }
    // Item lines follow the target lines. Their progress comes from the inventory, not from the
    // slot's counters. The quest's source item gets no line.
    for (uint32_t k = 0; k < QUEST_OBJECTIVES && n < capacity; ++k) {
        const int32_t item = q.m_requiredItems[k];
        if (item <= 0 || item == q.m_sourceItem) {
            continue;
        }
        const int32_t required = q.m_requiredItemCounts[k];
        // Capped at the required count, so 12 held of 10 needed shows as 10 of 10.
        const int32_t held = std::min(player->m_inventory.GetItemTypeCount(item, kBagSearch), required);
        const ItemStats_C* record = ItemRecord(uint32_t(item), CacheCallback);
        QStrFormatText(lines[n].text, sizeof lines[n].text, Text("QUEST_ITEMS_NEEDED"),
                       record != nullptr ? NameForm(record->m_name, required) : " ", int(held), int(required));
        lines[n].type = "item";
        lines[n].done = held >= required;
        ++n;
    }
    // No line when the quest names no faction or the faction has no record. This one must stay the
    // last to be written, since Script_GetQuestLogLeaderBoard looks for it at the end.
    const FactionRec* faction = q.m_requiredFaction != 0 ? g_factionDB.GetRecord(q.m_requiredFaction) : nullptr;
    if (faction != nullptr && n < capacity) {
        const int32_t standing = CharacterFactionStanding(q.m_requiredFaction);
        const char* name = faction->m_Name.Get();
        QStrFormatText(lines[n].text, sizeof lines[n].text, Text("QUEST_FACTION_NEEDED"), name != nullptr ? name : " ",
                       int(standing), int(q.m_requiredReputation));
        lines[n].type = "reputation";
        lines[n].done = standing >= q.m_requiredReputation;
        ++n;
    }
    return n;
}

}  // namespace

void CGQuestLog::ResetGameState() {
    // A zero offset makes the remaining time unknown again until the next server reply, and a zero
    // due time means no repeat query is scheduled.
    m_selectedQuest = 0;
    m_abandonQuest = 0;
    m_numQuests = 0;
    m_serverTimeOffset = 0;
    s_nextTimeQuery = 0;
}

void CGQuestLog::InitializeGame() {
    ResetGameState();
    // Has to be in place before EnterWorld sends the time query, or the reply would find no
    // handler. ShutdownGame removes it.
    ClientServices_SetMessageHandler(SMSG_QUERY_TIME_RESPONSE, OnQueryTimeResponse, nullptr);
}

void CGQuestLog::ShutdownGame() {
    m_numQuests = 0;
    ClientServices_ClearMessageHandler(SMSG_QUERY_TIME_RESPONSE);
}

/// The client's clock against the server's, which quest timers count in;
/// asked again an hour later.
int CGQuestLog::OnQueryTimeResponse(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint32_t serverTime = 0;
    msg->Get(serverTime);
    // Checked after the read: a message too short to hold the time changes neither the offset nor
    // the next due time.
    if (msg->IsOverrun()) {
        return 1;
    }
    const uint32_t now = Now();
    // Unsigned subtraction read as signed, so a client that is behind gives a negative offset:
    // client 1000, server 1060 gives -60. Equal clocks are stored as 1, since 0 would mean
    // unknown; that costs one second of accuracy.
    const int32_t offset = int32_t(now - serverTime);
    m_serverTimeOffset = offset != 0 ? offset : 1;
    s_nextTimeQuery = now + kTimeQueryPeriod;
    Signal(EVENT_QUEST_LOG_UPDATE);
    return 1;
}

void CGQuestLog::EnterWorld() {
    // Requests left over from an earlier world must not count here: a positive s_pending would
    // make the Update at the end return without building anything.
    s_pending = 0;
    s_denied.clear();
    // Remembered so that LeaveWorld takes the handler off the same player it was put on.
    s_watched = ClntObjMgrGetActivePlayer();
    if (s_watched != 0) {
        ClntObjMgrSetObjMirrorHandler(s_watched, ID_PLAYER, kQuestLogOffset, kQuestLogBytes, OnQuestLogFields, nullptr,
                                      HANDLER_PRIORITY_LOW);
    }
    SendTimeQuery();
    // Update reads the old mask to carry collapsed headers over, so resetting it first starts the
    // new world with every header expanded.
    m_collapseFilter = ~0u;
    Update();
}

/// A timed quest that has not failed: true with the seconds left (0 or
/// below once run out) when the server's clock is known.
bool CGQuestLog::TimerRunning(const Entry& e, uint32_t now, int32_t* left) {
    // Writes `*left` only when it returns true. Header entries have no timer.
    CGPlayer_C* player = ActivePlayer();
    if (e.header != 0 || player == nullptr) {
        return false;
    }
    // The end is in server time, and adding the offset turns it into client time. With end 5060,
    // offset -60 and now 4990, 10 seconds are left. The subtraction is unsigned and then read as
    // signed, so a past end comes out negative.
    const uint32_t end = SlotField(player, e.slot, 2);
    if (end == 0 || (SlotField(player, e.slot, 1) & kFailedBit) != 0) {
        return false;
    }
    *left = int32_t(end + uint32_t(m_serverTimeOffset) - now);
    return true;
}

// Reports the flag stored on the entry by Update or Script_GetQuestTimers; it does not consult the
// clock itself.
bool CGQuestLog::IsQuestExpiredByID(int32_t questId) {
    for (uint32_t i = 0; i < m_numQuests; ++i) {
        if (m_quests[i].questId == questId) {
            return m_quests[i].header == 0 && m_quests[i].expired != 0;
        }
    }
    return false;
}

// Takes the marker off the minimap when it belongs to this quest. The selection itself is left as
// it is.
void CGQuestLog::ClearQuest(int32_t questId) {
    if (questId != 0 && questId == m_selectedQuest) {
        MinimapSetQuestPOI(0.0f, 0.0f, 0, "");
    }
}

void CGQuestLog::UpdateQuestItem(int32_t itemId) {
    // Signalled for any item, before the early returns, because the item lines read inventory
    // counts when the scripts ask for them.
    Signal(EVENT_QUEST_LOG_UPDATE);
    // Item 0 is turned away because it would match the unused places in a quest's required items.
    if (ActivePlayer() == nullptr || itemId == 0) {
        return;
    }
    for (uint32_t i = 0; i < m_numQuests; ++i) {
        const QuestCache* q = m_quests[i].header == 0 ? Record(m_quests[i].questId) : nullptr;
        if (q != nullptr && std::find(q->m_requiredItems, q->m_requiredItems + QUEST_OBJECTIVES, itemId) !=
                                q->m_requiredItems + QUEST_OBJECTIVES) {
            // One call refreshes the status for all quests, so the search ends at the first quest
            // that needs the item.
            CGPlayer_C::UpdateQuestStatusAll();
            return;
        }
    }
}

void CGQuestLog::LeaveWorld() {
    // The player object may already be gone by now; the handler is removed only while the object
    // can still be found. The watch and the pending state are cleared in either case.
    if (s_watched != 0 && OBJECT_PTR(s_watched) != nullptr) {
        ClntObjMgrUnsetObjMirrorHandler(s_watched, ID_PLAYER, kQuestLogOffset, OnQuestLogFields, nullptr);
    }
    s_watched = 0;
    s_pending = 0;
    s_denied.clear();
}

/// A rebuild waits for the records of the one before; the last arriving
/// record rebuilds.
void CGQuestLog::QuestCallback(int32_t questId, const uint64_t&, void*, bool found) {
    if (!found) {
        ConsoleWrite("Invalid quest log entry", COLOR_T(0));
        // Update skips the ids listed here. Each is kept once, even when the same denial arrives
        // again.
        if (std::find(s_denied.begin(), s_denied.end(), questId) == s_denied.end()) {
            s_denied.push_back(questId);
        }
    }
    // A denial counts as an answer too, otherwise one unknown quest would hold up the list for
    // good. With three records missing, the third answer brings the count to 0 and rebuilds. The
    // count reaches 0 before the call, so Update does not turn itself away.
    if (s_pending > 0 && --s_pending == 0) {
        Update();
    }
}

/// Headers keep their collapsed state by sort type across rebuilds; new
/// headers start expanded.
void CGQuestLog::Update() {
    CGPlayer_C* player = ActivePlayer();
    // A field change that arrives while records are pending is not lost: the rebuild after the
    // last answer reads the fields as they are then.
    if (s_pending > 0 || player == nullptr) {
        return;
    }
    // Collapsed headers are remembered by sort type, not by bit, because a new or vanished header
    // shifts the positions. A collapsed header at position 1 may be at 2 after the rebuild. This
    // must run before the list and the mask are reset.
    int32_t collapsed[MAX_QUESTS];
    uint32_t numCollapsed = 0;
    for (uint32_t i = 0; i < m_numSortTypes; ++i) {
        if (!Expanded(m_collapseFilter, int32_t(i))) {
            collapsed[numCollapsed++] = m_sortTypes[i];
        }
    }
    m_numQuests = 0;
    m_numSortTypes = 0;
    m_collapseFilter = ~0u;
    for (uint32_t slot = 0; slot < MAX_QUESTS; ++slot) {
        // Slots may be empty in between, so an entry keeps its slot number: its list position says
        // nothing about where its fields are.
        const int32_t questId = int32_t(player->GetPlayerField(PLAYER_QUEST_LOG_1_1 + 3 * slot));
        if (questId < 1 || std::find(s_denied.begin(), s_denied.end(), questId) != s_denied.end()) {
            continue;
        }
        const QuestCache* q = g_questDBCache.GetRecord(questId, 0, QuestCallback);
        // The loop goes on after a miss, so one pass asks for all the missing records and lists
        // the quests already known.
        if (q == nullptr) {
            ++s_pending;
            continue;
        }
        int32_t left = 0;
        Entry entry{questId, slot, 0, 0};
        // Marked at build time if the timer has already run out; for an untimed or failed quest
        // TimerRunning is false and the flag stays 0.
        entry.expired = TimerRunning(entry, Now(), &left) && left <= 0 ? 1 : 0;
        m_quests[m_numQuests++] = entry;
        // The first quest of a sort type brings the header in with it. The list can thus take two
        // entries per slot, which MAX_ENTRIES has to allow for. Where the header lands does not
        // matter yet, as Sort places it.
        if (std::find(m_sortTypes, m_sortTypes + m_numSortTypes, q->m_sort) == m_sortTypes + m_numSortTypes) {
            m_sortTypes[m_numSortTypes++] = q->m_sort;
            m_quests[m_numQuests++] = Entry{q->m_sort, 0, 1, 0};
        }
    }
    // Sort type 0, the placeholder header, comes first, and the rest follow by name.
    std::sort(m_sortTypes, m_sortTypes + m_numSortTypes, [](int32_t a, int32_t b) {
        if (a == b) {
            return false;
        }
        if (a == 0 || b == 0) {
            return a == 0;
        }
        return CompareNames(a, b) < 0;
    });
    // Puts the remembered headers' bits at their new positions. The shift requires i to stay below
    // 32, and with it MAX_QUESTS to be no more than 32.
    for (uint32_t i = 0; i < m_numSortTypes; ++i) {
        if (std::find(collapsed, collapsed + numCollapsed, m_sortTypes[i]) != collapsed + numCollapsed) {
            m_collapseFilter &= ~(1u << i);
        }
    }
    // Needs the final order of m_sortTypes and the restored mask, since it reads both.
    Sort();
    Signal(EVENT_QUEST_LOG_UPDATE);
    // The repeat query goes out with the first completed rebuild after it is due, not from a
    // timer. The signed difference keeps the comparison right if the seconds wrap. Clearing the
    // due time stops later rebuilds from sending again before the reply sets a new one.
    if (s_nextTimeQuery != 0 && int32_t(Now() - s_nextTimeQuery) > 0) {
        SendTimeQuery();
        s_nextTimeQuery = 0;
    }
}

/// The position of an entry's sort type among the headers; 0 when it is
/// not listed, -1 when a quest's record is missing.
int32_t CGQuestLog::SortIndex(const Entry& e) {
    // A header's questId already is its sort type; a quest's has to come from its record.
    int32_t sort = e.questId;
    if (e.header == 0) {
        const QuestCache* q = Record(e.questId);
        if (q == nullptr) {
            return -1;
        }
        sort = q->m_sort;
    }
    const int32_t* at = std::find(m_sortTypes, m_sortTypes + m_numSortTypes, sort);
    return at != m_sortTypes + m_numSortTypes ? int32_t(at - m_sortTypes) : 0;
}

/// Headers in their order with their quests by level and title after
/// them; the quests of collapsed headers go last and are not shown.
void CGQuestLog::Sort() {
    // Headers themselves are never hidden, so a collapsed one can still be clicked open. A quest
    // without a record has index -1 and counts as visible.
    auto hidden = [](const Entry& e) {
        const int32_t index = SortIndex(e);
        return e.header == 0 && index >= 0 && index < int32_t(MAX_QUESTS) && !Expanded(m_collapseFilter, index);
    };
    // The keys in turn: visible before hidden, header position, header before its quests, level,
    // then title without regard to case. Two level 10 quests of one zone follow their titles, and
    // a level 12 quest comes after both. The stable sort keeps hidden quests in the order they
    // had.
    std::stable_sort(m_quests, m_quests + m_numQuests, [&](const Entry& a, const Entry& b) {
        const int32_t ia = SortIndex(a), ib = SortIndex(b);
        if (ia < 0 || ib < 0) {
            return false;
        }
        const bool ha = hidden(a), hb = hidden(b);
        if (ha != hb) {
            return hb;
        }
        if (ha) {
            return false;
        }
        if (ia != ib) {
            return ia < ib;
        }
        if (a.header != b.header) {
            return a.header != 0;
        }
        // Both entries are quests at this point, because two headers never share a position.
        // SortIndex found a record for each, so neither pointer is null.
        const QuestCache* qa = Record(a.questId);
        const QuestCache* qb = Record(b.questId);
        if (qa->m_level != qb->m_level) {
            return qa->m_level < qb->m_level;
        }
        return strcasecmp(qa->m_title, qb->m_title) < 0;
    });
    // As the hidden quests are at the end, the count of the others is also the last visible row: 8
    // entries with 3 hidden leave rows 1 to 5.
    m_numShownQuests = m_numQuests;
    for (uint32_t i = 0; i < m_numQuests; ++i) {
        m_numShownQuests -= hidden(m_quests[i]) ? 1 : 0;
    }
}

void CGQuestLog::CollapseHeader(uint32_t index, bool collapse) {
    // A position that is past the end or holds a quest applies to every header at once.
    if (index < m_numQuests && m_quests[index].header != 0) {
        const int32_t* at = std::find(m_sortTypes, m_sortTypes + m_numSortTypes, m_quests[index].questId);
        if (at == m_sortTypes + m_numSortTypes) {
            return;
        }
        // The bit comes from the header's place in m_sortTypes, not from its row: a header in row
        // 7 may be the third sort type and use bit 2.
        const uint32_t bit = 1u << uint32_t(at - m_sortTypes);
        m_collapseFilter = collapse ? (m_collapseFilter & ~bit) : (m_collapseFilter | bit);
    } else {
        m_collapseFilter = collapse ? 0u : ~0u;
    }
    // Collapsing only reorders the entries already there and recounts the visible ones; the
    // player's fields are not read again.
    Sort();
    Signal(EVENT_QUEST_LOG_UPDATE);
}

// ---------------------------------------------------------------------------
// Script functions

namespace {

/// The list position of a header argument (index - 1), with the usage error
/// when it is no number. Every number is a position, 0 and those past the
/// list naming every header, but NaN, which is no index: false.
bool HeaderPosition(lua_State* L, const char* usage, uint32_t* position) {
    const uint32_t index = CheckIndex(L, 1, usage);
    const double given = lua_tonumber(L, 1);
    // NaN fails both comparisons, while any other number passes one. An index of 0 then wraps to
    // the largest position, which CollapseHeader treats as past the list.
    if (!(given >= 0.0 || given < 0.0)) {
        return false;
    }
    *position = index - 1;
    return true;
}

// Finds the selected quest's place in the list. `*slot` receives the position in m_quests, not the
// log slot; callers take the log slot from the entry at that position. Null means nothing is
// selected, the quest is not listed, or its record is not cached.
const QuestCache* Selected(uint32_t* slot) {
    for (uint32_t i = 0; i < CGQuestLog::NumEntries(); ++i) {
        if (CGQuestLog::QuestAt(i) == CGQuestLog::SelectedQuest() && CGQuestLog::SelectedQuest() != 0) {
            if (slot != nullptr) {
                *slot = i;
            }
            return Record(CGQuestLog::SelectedQuest());
        }
    }
    return nullptr;
}

}  // namespace

int32_t CGQuestLog::GetQuestItemID(const char* type, int32_t index) {
    // The index counts from 0 here, unlike the script arguments. An unknown type, an index out of
    // range or no selection gives 0, which callers read as no item.
    const QuestCache* q = type != nullptr && index >= 0 ? Selected(nullptr) : nullptr;
    if (q == nullptr) {
        return 0;
    }
    if (strcasecmp(type, "reward") == 0) {
        return index < int32_t(QUEST_REWARD_ITEMS) ? q->m_rewardItems[index] : 0;
    }
    if (strcasecmp(type, "choice") == 0) {
        return index < int32_t(QUEST_CHOICE_ITEMS) ? q->m_choiceItems[index] : 0;
    }
    return 0;
}

int CGQuestLog::Script_GetNumQuestLogEntries(lua_State* L) {
    // Counts headers and visible quests; quests under collapsed headers are left out.
    lua_pushnumber(L, m_numShownQuests);
    return 1;
}

int CGQuestLog::Script_GetQuestLogTitle(lua_State* L) {
    const uint32_t index = CheckIndex(L, 1, "Usage: GetQuestLogTitle(index)");
    // Checked against the full list, so a quest under a collapsed header can still be read by its
    // index. Outside the list nothing is returned at all, not even nils.
    if (index == 0 || index > m_numQuests) {
        return 0;
    }
    const Entry& e = m_quests[index - 1];
    if (e.header != 0) {
        const char* name = HeaderName(e.questId);
        if (name == nullptr) {
            return 0;
        }
        // Headers and quests return the same five places: title, level, tag, header flag,
        // collapsed flag. A header has level 0 and no tag; a quest has nil for the last two.
        lua_pushstring(L, name);
        lua_pushnumber(L, 0);
        lua_pushnil(L);
        lua_pushnumber(L, 1);
        FrameScript_PushFlag(L, !Expanded(m_collapseFilter, SortIndex(e)));
        return 5;
    }
    // If the record is missing, the call returns nothing now, and the callback's signal brings the
    // scripts back for it.
    const QuestCache* q = g_questDBCache.GetRecord(e.questId, 0, AskAgainOrName<kInvalidQuest>);
    if (q == nullptr) {
        return 0;
    }
    lua_pushstring(L, q->m_title);
    lua_pushnumber(L, q->m_level);
    const QuestInfoRec* tag = q->m_questInfo != 0 ? g_questInfoDB.GetRecord(q->m_questInfo) : nullptr;
    if (tag != nullptr && tag->m_InfoName.Get() != nullptr) {
        lua_pushstring(L, tag->m_InfoName.Get());
    } else {
        lua_pushnil(L);
    }
    lua_pushnil(L);
    lua_pushnil(L);
    return 5;
}

namespace {

void ShowQuestPOI(const QuestCache& q) { MinimapSetQuestPOI(q.m_poiX, q.m_poiY, q.m_poiPriority, q.m_title); }

}  // namespace

void CGQuestLog::QuestSelectQueryCallback(int32_t id, const uint64_t&, void*, bool found) {
    // The selection may have moved on while the record was on its way; a late answer for another
    // quest must not replace the current marker.
    const QuestCache* q = found && id == m_selectedQuest ? Record(id) : nullptr;
    if (q != nullptr) {
        ShowQuestPOI(*q);
    }
}

/// The selected quest's marker shows on the minimap once its record is here.
int CGQuestLog::Script_SelectQuestLogEntry(lua_State* L) {
    const uint32_t index = CheckIndex(L, 1, "Usage: SelectQuestLogEntry(index)");
    if (m_selectedQuest != 0) {
        MinimapSetQuestPOI(0.0f, 0.0f, 0, "");
    }
    if (index >= 1 && index <= m_numQuests && m_quests[index - 1].header == 0) {
        // Set before the lookup, because QuestSelectQueryCallback compares the arriving id with
        // it. Headers cannot be selected.
        m_selectedQuest = m_quests[index - 1].questId;
        if (const QuestCache* q = g_questDBCache.GetRecord(m_selectedQuest, 0, QuestSelectQueryCallback)) {
            ShowQuestPOI(*q);
        }
    }
    return 0;
}

int CGQuestLog::Script_GetQuestLogSelection(lua_State* L) {
    uint32_t position = 0;
    // Scripts count from 1, so position 4 is returned as 5, and 0 says that there is no selection.
    lua_pushnumber(L, Selected(&position) != nullptr ? position + 1 : 0);
    return 1;
}

int CGQuestLog::Script_GetQuestLogQuestText(lua_State* L) {
    const QuestCache* q = Selected(nullptr);
    if (q == nullptr) {
        lua_pushnil(L);
        lua_pushnil(L);
        return 2;
    }
    // Both texts speak to the player: their "$" variables are theirs.
    char text[1024], objectives[1024];
    // The first result comes from m_longText2 and the second from m_longText1; the scripts depend
    // on this order.
    QuestParserParseText(q->m_longText2, text, sizeof text, ClntObjMgrGetActivePlayer());
    QuestParserParseText(q->m_longText1, objectives, sizeof objectives, ClntObjMgrGetActivePlayer());
    lua_pushstring(L, text);
    lua_pushstring(L, objectives);
    return 2;
}

int CGQuestLog::Script_GetNumQuestLeaderBoards(lua_State* L) {
    uint32_t position = 0;
    const QuestCache* q = Selected(&position);
    LEADERLINE lines[kMaxLeaderLines];
    // Builds the lines just to count them, so the number always agrees with what
    // Script_GetQuestLogLeaderBoard finds in the same state.
    lua_pushnumber(L, q != nullptr ? LeaderLines(*q, m_quests[position].slot, lines, std::size(lines)) : 0);
    return 1;
}

int CGQuestLog::Script_GetQuestLogLeaderBoard(lua_State* L) {
    const uint32_t index = CheckIndex(L, 1, "Usage: GetQuestLogLeaderBoard(index)");
    uint32_t position = 0;
    const QuestCache* q = Selected(&position);
    LEADERLINE lines[kMaxLeaderLines];
    const uint32_t n = q != nullptr ? LeaderLines(*q, m_quests[position].slot, lines, std::size(lines)) : 0;
    // The reputation line, always the last, answers every index outside
    // the lines before it.
    const bool reputation = n > 0 && std::strcmp(lines[n - 1].type, "reputation") == 0;
    if ((index == 0 || index > n) && !reputation) {
        lua_pushnil(L);
        lua_pushnil(L);
        lua_pushnil(L);
        return 3;
    }
    const LEADERLINE& line = index == 0 || index > n ? lines[n - 1] : lines[index - 1];
    lua_pushstring(L, line.text);
    lua_pushstring(L, line.type);
    FrameScript_PushFlag(L, line.done);
    return 3;
}

int CGQuestLog::Script_CollapseQuestHeader(lua_State* L) {
    uint32_t position = 0;
    if (HeaderPosition(L, "Usage: CollapseQuestHeader(index)", &position)) {
        CollapseHeader(position, true);
    }
    return 0;
}

int CGQuestLog::Script_ExpandQuestHeader(lua_State* L) {
    uint32_t position = 0;
    if (HeaderPosition(L, "Usage: ExpandQuestHeader(index)", &position)) {
        CollapseHeader(position, false);
    }
    return 0;
}

int CGQuestLog::Script_SetAbandonQuest(lua_State*) {
    // Copies the selection, so that selecting another quest afterwards does not change which one
    // Script_AbandonQuest removes.
    m_abandonQuest = m_selectedQuest;
    return 0;
}

int CGQuestLog::Script_GetAbandonQuestName(lua_State* L) {
    const QuestCache* q = m_abandonQuest != 0 ? Record(m_abandonQuest) : nullptr;
    if (q == nullptr) {
        lua_pushnil(L);
    } else {
        lua_pushstring(L, q->m_title);
    }
    return 1;
}

int CGQuestLog::Script_AbandonQuest(lua_State*) {
    if (m_abandonQuest == 0 || ActivePlayer() == nullptr) {
        return 0;
    }
    // The quest must still be in the list, since its log slot is taken from the entry there. The
    // entry itself is not removed here; it disappears when the changed fields trigger Update.
    // Clearing the id makes a second call do nothing.
    for (uint32_t i = 0; i < m_numQuests; ++i) {
        if (m_quests[i].header == 0 && m_quests[i].questId == m_abandonQuest) {
            CGPlayer_C::QuestLogRemoveQuest(uint8_t(m_quests[i].slot));
            m_abandonQuest = 0;
            break;
        }
    }
    return 0;
}

namespace {

// The leading nonzero item ids of a record's rewards or choices.
uint32_t Leading(const int32_t* ids, uint32_t count) {
    // Stops at the first gap: ids 101, 0, 205 count as 1.
    uint32_t n = 0;
    while (n < count && ids[n] != 0) {
        ++n;
    }
    return n;
}

// Name, icon, count, quality and usable of a reward row whose item record
// is cached; nothing otherwise.
int PushRewardRow(lua_State* L, int32_t itemId, int32_t count) {
    // Item 0 and an uncached item give the same placeholder row of five values, so callers can
    // always unpack it. For an uncached item, CacheCallback signals the scripts to read the row
    // again.
    const ItemStats_C* record = itemId != 0 ? ItemRecord(uint32_t(itemId), CacheCallback) : nullptr;
    if (record == nullptr) {
        lua_pushnil(L);
        lua_pushnil(L);
        lua_pushnumber(L, 1);
        lua_pushnumber(L, 0);
        lua_pushnil(L);
        return 5;
    }
    char icon[260];
    ItemIcon(icon, sizeof icon, uint32_t(record->m_displayInfoID));
    lua_pushstring(L, record->m_name[0] != nullptr ? record->m_name[0] : "");
    lua_pushstring(L, icon);
    lua_pushnumber(L, count);
    lua_pushnumber(L, record->m_inventoryType == 0 ? -1 : record->m_quality);
    const CGPlayer_C* player = ActivePlayer();
    uint32_t error = 0;
    // Without an active player there is nobody to judge by, and the item is shown as usable. The
    // reason CanUseItem gives in `error` is not passed on.
    FrameScript_PushFlag(L, player == nullptr || player->CanUseItem(record, error) != 0);
    return 5;
}

}  // namespace

int CGQuestLog::Script_GetQuestLogRewardMoney(lua_State* L) {
    const QuestCache* q = Selected(nullptr);
    lua_pushnumber(L, q != nullptr ? q->GetRewardMoney() : 0);
    return 1;
}

int CGQuestLog::Script_GetQuestLogRequiredMoney(lua_State* L) {
    const QuestCache* q = Selected(nullptr);
    lua_pushnumber(L, q != nullptr ? q->GetRequiredMoney() : 0);
    return 1;
}

int CGQuestLog::Script_GetQuestLogPushable(lua_State* L) {
    const QuestCache* q = Selected(nullptr);
    // Bit 8 marks a shareable quest; Script_QuestLogPushQuest tests the same bit before sending.
    return FrameScript_PushFlag(L, q != nullptr && (q->m_flags & 8) != 0);
}

/// Only a shareable quest goes to a party the player is in.
int CGQuestLog::Script_QuestLogPushQuest(lua_State*) {
    const QuestCache* q = Selected(nullptr);
    if (q != nullptr && ActivePlayer() != nullptr && (q->m_flags & 8) != 0 && GameUIGetPartyMember(1) != 0) {
        CGPlayer_C::PushQuestToParty(m_selectedQuest);
    }
    return 0;
}

int CGQuestLog::Script_GetNumQuestLogRewards(lua_State* L) {
    const QuestCache* q = Selected(nullptr);
    lua_pushnumber(L, q != nullptr ? Leading(q->m_rewardItems, QUEST_REWARD_ITEMS) : 0);
    return 1;
}

int CGQuestLog::Script_GetNumQuestLogChoices(lua_State* L) {
    const QuestCache* q = Selected(nullptr);
    lua_pushnumber(L, q != nullptr ? Leading(q->m_choiceItems, QUEST_CHOICE_ITEMS) : 0);
    return 1;
}

int CGQuestLog::Script_GetQuestLogRewardInfo(lua_State* L) {
    const uint32_t index = CheckIndex(L, 1, "Usage: GetQuestLogRewardInfo(index)");
    const QuestCache* q = Selected(nullptr);
    // An index beyond the record's places returns nothing, while an empty place within them
    // returns the placeholder row.
    if (q == nullptr || index == 0 || index > QUEST_REWARD_ITEMS) {
        return 0;
    }
    return PushRewardRow(L, q->m_rewardItems[index - 1], q->m_rewardItemCounts[index - 1]);
}

int CGQuestLog::Script_GetQuestLogChoiceInfo(lua_State* L) {
    const uint32_t index = CheckIndex(L, 1, "Usage: GetQuestLogRewardInfo(index)");
    const QuestCache* q = Selected(nullptr);
    if (q == nullptr || index == 0 || index > QUEST_CHOICE_ITEMS) {
        return 0;
    }
    return PushRewardRow(L, q->m_choiceItems[index - 1], q->m_choiceItemCounts[index - 1]);
}

/// Seconds left of the selected quest's timer, once the server's clock is
/// known; nil for an untimed or failed quest.
int CGQuestLog::Script_GetQuestLogTimeLeft(lua_State* L) {
    uint32_t position = 0;
    int32_t left = 0;
    // The offset is tested as well because TimerRunning alone would take an unknown offset as no
    // difference between the clocks.
    if (Selected(&position) == nullptr || m_serverTimeOffset == 0 || !TimerRunning(m_quests[position], Now(), &left)) {
        lua_pushnil(L);
        return 1;
    }
    // One second less than the computed value and never below 0: 90 gives 89, while 1 and a timer
    // already run out both give 0.
    lua_pushnumber(L, left > 0 ? left - 1 : 0);
    return 1;
}

int CGQuestLog::Script_IsCurrentQuestFailed(lua_State* L) {
    uint32_t position = 0;
    if (Selected(&position) == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    const Entry& e = m_quests[position];
    // Two sources count as failure: the expired flag, set from the client's own clock, and the
    // failed bit in the player's fields.
    return FrameScript_PushFlag(L, e.expired != 0 || (SlotField(ActivePlayer(), e.slot, 1) & kFailedBit) != 0);
}

int CGQuestLog::Script_GetQuestLogItemLink(lua_State* L) {
    if (lua_type(L, 1) != LUA_TSTRING || !lua_isnumber(L, 2)) {
        FrameScript_DisplayError(L, "%s", "Usage: GetQuestLogItemLink(\"type\", index)");
    }
    uint32_t index = 0;
    const bool row = FrameScript_ToIndex(lua_tonumber(L, 2), INT32_MAX, &index);
    // GetQuestItemID counts from 0, so the script's index is lowered by one. Index 0 becomes -1,
    // which that function answers with 0, and the result is nil.
    const int32_t itemId = row ? GetQuestItemID(lua_tostring(L, 1), int32_t(index - 1)) : 0;
    const ItemStats_C* record = itemId != 0 ? ItemRecord(uint32_t(itemId)) : nullptr;
    if (record == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    char name[256] = {};
    CGItem_C::GetFullItemName(name, sizeof name, itemId, 0);
    char link[1024];
    ItemLink(link, sizeof link, uint32_t(itemId), record->m_quality, 0, 0, 0, name);
    lua_pushstring(L, link);
    return 1;
}

int CGQuestLog::Script_GetQuestLogRewardSpell(lua_State* L) {
    const QuestCache* q = Selected(nullptr);
    // With no selection, spell 0 is passed on; the helper pushes the results and its return value
    // is their number.
    return QuestsPushRewardSpell(L, q != nullptr ? q->m_rewardSpell : 0);
}

namespace {

void QuestFailedCallback(int32_t, const uint64_t&, void*, bool found);

void ShowQuestFailed(const QuestCache& q) { GameUIDisplayError(gameerror::ERR_QUEST_FAILED_S, "%s", q.m_title); }

// Used when the title was not cached at the moment the timer ran out: the message is shown once
// the record arrives, and dropped if the quest is not found.
void QuestFailedCallback(int32_t id, const uint64_t&, void*, bool found) {
    if (const QuestCache* q = found ? Record(id) : nullptr) {
        ShowQuestFailed(*q);
    }
}

}  // namespace

/// One number per running timer; a timer that ran out is told once and
/// left out from then on.
int CGQuestLog::Script_GetQuestTimers(lua_State* L) {
    const uint32_t now = Now();
    int pushed = 0;
    bool ranOut = false;
    for (uint32_t i = 0; i < m_numQuests; ++i) {
        // A reference, because the expired flag set below has to stay on the list entry for later
        // calls.
        Entry& e = m_quests[i];
        int32_t left = 0;
        if (e.expired != 0 || !TimerRunning(e, now, &left)) {
            continue;
        }
        if (left <= 0) {
            // The flag makes the test above skip this entry next time, so the message is not
            // repeated on each poll.
            e.expired = 1;
            ranOut = true;
            CGPlayer_C::UpdateQuestStatusAll();
            if (const QuestCache* q = g_questDBCache.GetRecord(e.questId, 0, QuestFailedCallback)) {
                ShowQuestFailed(*q);
            }
            continue;
        }
        lua_pushnumber(L, left);
        ++pushed;
    }
    // One signal after the loop, however many timers ran out in this call.
    if (ranOut) {
        Signal(EVENT_QUEST_LOG_UPDATE);
    }
    return pushed;
}

int CGQuestLog::Script_GetQuestIndexForTimer(lua_State* L) {
    const uint32_t wanted = CheckIndex(L, 1, "Usage: GetQuestIndexForTimer(index)");
    const uint32_t now = Now();
    uint32_t seen = 0;
    for (uint32_t i = 0; i < m_numQuests && wanted > 0; ++i) {
        int32_t left = 0;
        // Has to accept the same timers in the same order as Script_GetQuestTimers, so that its
        // nth number and this nth quest belong together. With running timers in rows 3 and 6,
        // index 2 returns 6.
        if (m_quests[i].expired == 0 && TimerRunning(m_quests[i], now, &left) && left > 0 && ++seen == wanted) {
            lua_pushnumber(L, i + 1);
            return 1;
        }
    }
    lua_pushnil(L);
    return 1;
}

/// Registers (or unregisters) the table in row order.
void CGQuestLog::WalkScriptFunctions(bool registering) {
    // One table serves both directions, so the names removed are exactly the names added. A new
    // script function needs just a row here.
    static const FrameScript_Method rows[] = {
        {"GetNumQuestLogEntries", Script_GetNumQuestLogEntries},
        {"GetQuestLogTitle", Script_GetQuestLogTitle},
        {"SelectQuestLogEntry", Script_SelectQuestLogEntry},
        {"GetQuestLogSelection", Script_GetQuestLogSelection},
        {"SetAbandonQuest", Script_SetAbandonQuest},
        {"GetAbandonQuestName", Script_GetAbandonQuestName},
        {"AbandonQuest", Script_AbandonQuest},
        {"GetQuestLogQuestText", Script_GetQuestLogQuestText},
        {"GetNumQuestLeaderBoards", Script_GetNumQuestLeaderBoards},
        {"GetQuestLogLeaderBoard", Script_GetQuestLogLeaderBoard},
        {"GetQuestLogTimeLeft", Script_GetQuestLogTimeLeft},
        {"IsCurrentQuestFailed", Script_IsCurrentQuestFailed},
        {"GetNumQuestLogRewards", Script_GetNumQuestLogRewards},
        {"GetNumQuestLogChoices", Script_GetNumQuestLogChoices},
        {"GetQuestLogRewardInfo", Script_GetQuestLogRewardInfo},
        {"GetQuestLogChoiceInfo", Script_GetQuestLogChoiceInfo},
        {"GetQuestLogItemLink", Script_GetQuestLogItemLink},
        {"GetQuestLogRewardMoney", Script_GetQuestLogRewardMoney},
        {"GetQuestLogRewardSpell", Script_GetQuestLogRewardSpell},
        {"GetQuestLogRequiredMoney", Script_GetQuestLogRequiredMoney},
        {"GetQuestLogPushable", Script_GetQuestLogPushable},
        {"QuestLogPushQuest", Script_QuestLogPushQuest},
        {"GetQuestTimers", Script_GetQuestTimers},
        {"GetQuestIndexForTimer", Script_GetQuestIndexForTimer},
        {"CollapseQuestHeader", Script_CollapseQuestHeader},
        {"ExpandQuestHeader", Script_ExpandQuestHeader},
    };
    if (registering) {
        FrameScript_RegisterFunctions(rows);
    } else {
        FrameScript_UnregisterFunctions(rows);
    }
}

void CGQuestLog::RegisterScriptFunctions() { WalkScriptFunctions(true); }
void CGQuestLog::UnregisterScriptFunctions() { WalkScriptFunctions(false); }
