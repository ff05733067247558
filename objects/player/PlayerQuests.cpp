// Quest givers and quests: the player's requests in a quest dialogue, the
// giver's answers (greeting, details, progress, reward offer, completion and
// failure), the quest progress lines and a shared quest's confirmation. The
// dialogue's state is kept here for the quest panel to read.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "base/Quarn.h"
#include "dbcache/DBCache.h"
#include "events/Events.h"
#include "objects/GameErrors.h"
#include "objects/GameUI.h"
#include "objects/ObjMgr.h"
#include "objects/player/Player_C.h"
#include "objects/player/PlayerInternal.h"
#include "objects/player/PlayerServices.h"

using namespace gameerror;
using namespace playerinternal;

namespace {

// The page events are signalled once the panel holds that page's data, so a listener may read
// PlayerQuestPanel() at once. The finished event comes after the state has gone back to closed.
enum : uint32_t {
    EVENT_QUEST_GREETING = 270,
    EVENT_QUEST_DETAIL = 271,
    EVENT_QUEST_PROGRESS = 272,
    EVENT_QUEST_COMPLETE = 273,
    EVENT_QUEST_FINISHED = 274,
};

constexpr float kInteractRangeSq = 30.8642f;
// An entry spans three player fields. OnItemCredit steps by 3 and takes the first of them as the
// quest id.
constexpr uint32_t kQuestLogEntries = 20;
constexpr uint32_t kCompletionItems = 5;  // reward items named in a completion line
// The size of what ReadItems takes per record: item id, count and display id. It must change
// together with that read, since the count check divides by it.
constexpr uint32_t kItemRecordBytes = 12;
constexpr uint32_t kQuestShareBusy = 5;

// The one dialogue state that the handlers write and the accessors below expose. The failure
// reason is stored here because QuestFailedCallback runs later and is handed only the quest id.
struct QUESTMODULE {
    QUESTPANEL panel;
    QUESTSTATUSLIST status;
    int32_t failureReason = 0;
};
QUESTMODULE s_quest;

void SendGiverQuest(uint32_t id, uint64_t giver, int32_t quest) { SendValues(id, giver, quest); }

// Reads count item records, keeping the first max; false for a count the
// message cannot hold (nothing is kept then).
bool ReadItems(CDataStore* msg, uint32_t count, QUESTITEM* out, uint32_t max, uint32_t* stored) {
    *stored = 0;
    // Dividing the bytes left keeps the test clear of overflow, where count times 12 could wrap.
    // With 30 bytes left, 30 / 12 allows two records and a count of 3 is refused before anything
    // is read.
    if (count > msg->Remaining() / kItemRecordBytes) {
        SkipRest(msg);
        return false;
    }
    // Records past max are still read and then dropped, so that the next field of the message is
    // found at its right place. A count of 8 with a max of 6 reads eight and stores six.
    for (uint32_t i = 0; i < count; ++i) {
        QUESTITEM item;
        msg->Get(item.itemId, item.count, item.displayId);
        if (i < max) {
            out[i] = item;
            *stored = i + 1;
        }
    }
    return !msg->IsOverrun();
}

// The choice and reward lists of an offer, each behind its count; false
// when either is cut short or counts past the message.
bool ReadOffer(CDataStore* msg, QUESTITEM* choices, uint32_t* numChoices, QUESTITEM* rewards, uint32_t* numRewards) {
    // The same count variable serves both lists in turn, choices first. A failed step stops the
    // chain, so the rewards are not read from a position that is already wrong.
    uint32_t count = 0;
    if (!ObjMessageRead(msg, count) || !ReadItems(msg, count, choices, MAX_QUEST_OFFER_CHOICES, numChoices)) {
        return false;
    }
    return ObjMessageRead(msg, count) && ReadItems(msg, count, rewards, MAX_QUEST_OFFER_REWARDS, numRewards);
}

// Reads count emote records of eight bytes (delay first unless emoteFirst),
// keeping the first four.
bool ReadEmotes(CDataStore* msg, uint32_t count, bool emoteFirst, QUESTGIVEREMOTENODE* out, uint32_t* stored) {
    *stored = 0;
    // Two 32-bit values make a record, hence the 8. A count too large for the bytes left is
    // refused before the loop.
    if (count > msg->Remaining() / 8) {
        SkipRest(msg);
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t a = 0, b = 0;
        msg->Get(a, b);
        if (i < MAX_QUEST_EMOTES) {
            // The node holds the delay first, so a message that sends the emote first has its pair
            // swapped: the values 5, 2000 read with emoteFirst become {2000, 5}.
            out[i] = emoteFirst ? QUESTGIVEREMOTENODE{b, a} : QUESTGIVEREMOTENODE{a, b};
            *stored = i + 1;
        }
    }
    return !msg->IsOverrun();
}

// Emotes belong to units. A giver that is an item or a game object, or that the client does not
// know, is passed over, so callers need not test its type.
void SetGiverEmotes(uint64_t giver, const QUESTGIVEREMOTENODE* nodes, uint32_t count) {
    CGObject_C* object = OBJECT_PTR(giver);
    if (object != nullptr && object->IsA(TYPE_UNIT)) {
        static_cast<CGUnit_C*>(object)->SetEmoteQueue(nodes, count);
    }
}

// --- the quest panel's dialogue -------------------------------------------

// A giver's text for the active player, as the page keeps it.
void ParseGiverText(const char* text, char* out, uint32_t size) {
    GameUIParseQuestText(text, out, size, ClntObjMgrGetActivePlayer());
}

void ClearText(char* text) { text[0] = '\0'; }

// Opens a page on a giver that is an item, a unit or a game object; false
// (nothing changed) for any other or none. Only the greeting empties the
// lists and the texts; the item rows stay for the page's own filling.
bool PanelSetState(uint64_t giver, QUESTPANELSTATE state, const char* text, int32_t quest) {
    CGObject_C* object = OBJECT_PTR(giver);
    // This test comes before any write, so a refused giver leaves the page shown now as it was.
    // Callers must check the result before they fill in rows or signal an event.
    if (object == nullptr || !(object->IsA(TYPE_ITEM) || object->IsA(TYPE_UNIT) || object->IsA(TYPE_GAMEOBJECT))) {
        return false;
    }
    QUESTPANEL& p = s_quest.panel;
    if (state == QUESTPANEL_GREETING) {
        std::fill(std::begin(p.available), std::end(p.available), QUESTLISTENTRY{});
        std::fill(std::begin(p.inProgress), std::end(p.inProgress), QUESTLISTENTRY{});
        p.numAvailable = 0;
        p.numInProgress = 0;
        for (char* t : {p.greetingText, p.questText, p.progressText, p.rewardText, p.title, p.objectives}) {
            ClearText(t);
        }
    }
    // Message texts may be up to 2047 characters, but a page text passes through this buffer first
    // and is then cut to its own field's size.
    char parsed[1024];
    ParseGiverText(text, parsed, sizeof parsed);
    // A text that parses to nothing is stored as one space. An empty page text therefore means
    // that no such page has come since the last greeting or reset.
    if (parsed[0] == '\0') {
        QStrCopy(parsed, " ", sizeof parsed);
    }
    // The text of the opened page alone is replaced. The other pages' texts stay, so going from
    // details to progress keeps the quest text.
    switch (state) {
        case QUESTPANEL_GREETING: QStrCopy(p.greetingText, parsed, sizeof p.greetingText); break;
        case QUESTPANEL_DETAILS: QStrCopy(p.questText, parsed, sizeof p.questText); break;
        case QUESTPANEL_PROGRESS: QStrCopy(p.progressText, parsed, sizeof p.progressText); break;
        case QUESTPANEL_REWARD: QStrCopy(p.rewardText, parsed, sizeof p.rewardText); break;
        default: break;
    }
    // The giver becomes the interaction target before the page is its own:
    // that closes the giver's open page first (QUEST_FINISHED), as any
    // window of the previous target closes.
    GameUISetInteractTarget(giver, kInteractRangeSq);
    p.state = state;
    p.npc = giver;
    p.questId = quest;
    // A choice made on an earlier page is forgotten here. Otherwise OnQuestComplete could name an
    // item picked for another quest.
    p.chosenItem = 0;
    return true;
}

// The objectives of the details page; none stores an empty text.
void PanelSetLogDescription(const char* objectives) {
    QUESTPANEL& p = s_quest.panel;
    // Clearing comes before the test, so a quest without objectives does not show those of the
    // quest before it. Unlike the page texts, these stay truly empty.
    ClearText(p.objectives);
    if (objectives != nullptr && objectives[0] != '\0') {
        char parsed[1024];
        ParseGiverText(objectives, parsed, sizeof parsed);
        QStrCopy(p.objectives, parsed, sizeof p.objectives);
    }
}

void PanelSetTitle(const char* title) {
    QUESTPANEL& p = s_quest.panel;
    // A null title keeps the one already stored, while an empty one is stored as a space.
    if (title != nullptr) {
        QStrCopy(p.title, title[0] != '\0' ? title : " ", sizeof p.title);
    }
}

void PanelAddQuest(const QUESTLISTENTRY& entry, bool inProgress) {
    // The quests in progress leave the last place to an offered one.
    QUESTPANEL& p = s_quest.panel;
    // Both limits are held against the two kinds together, so the order of the greeting's entries
    // decides which are dropped once the list is full. It also keeps each index below its limit,
    // since neither count can exceed the sum.
    const uint32_t shown = p.numAvailable + p.numInProgress;
    if (inProgress) {
        if (shown < MAX_QUESTS_IN_PROGRESS) {
            p.inProgress[p.numInProgress++] = entry;
        }
    } else if (shown < MAX_QUESTS_DISPLAYED) {
        p.available[p.numAvailable++] = entry;
    }
}

// Fills the rows of one kind from the first, the rest empty.
void PanelCopyItems(QUESTITEM* to, uint32_t* count, const QUESTITEM* from, uint32_t n) {
    *count = n < MAX_QUEST_PANEL_ITEMS ? n : MAX_QUEST_PANEL_ITEMS;
    // All rows are written, so nothing of a longer earlier list shows behind a shorter one. With n
    // at 0 the source is never touched and may be null.
    for (uint32_t i = 0; i < MAX_QUEST_PANEL_ITEMS; ++i) {
        to[i] = i < *count ? from[i] : QUESTITEM{};
    }
}

// The details and reward pages: their choices and rewards replace every
// item row; a negative money is what the quest costs.
void PanelAddReward(const char* title, const QUESTITEM* choices, uint32_t numChoices, const QUESTITEM* rewards,
                    uint32_t numRewards, int32_t money, int32_t spell, int32_t closeOnDecline) {
    QUESTPANEL& p = s_quest.panel;
    PanelCopyItems(p.choices, &p.numChoices, choices, numChoices);
    PanelCopyItems(p.rewards, &p.numRewards, rewards, numRewards);
    // These pages have no required items, and a null source with a count of 0 empties those rows.
    PanelCopyItems(p.required, &p.numRequired, nullptr, 0);
    PanelSetTitle(title);
    p.closeOnDecline = closeOnDecline;
    p.rewardMoney = money < 0 ? 0 : money;
    // A money of -500 gives rewardMoney 0 and moneyToGet 500. The negation is done in 64 bits
    // because the lowest 32-bit value has no positive counterpart; that one is capped at
    // INT32_MAX.
    p.moneyToGet = money < 0 ? int32_t(std::min<int64_t>(-int64_t(money), INT32_MAX)) : 0;
    p.rewardSpell = spell;
    // The state set by PanelSetState chooses the event, so that call must have succeeded first. It
    // comes last because listeners read the rows, title and money filled in above.
    GameUISignalEvent(p.state == QUESTPANEL_DETAILS ? EVENT_QUEST_DETAIL : EVENT_QUEST_COMPLETE);
}

// The progress page: its required items replace the required rows only.
void PanelAddItemRequest(const char* title, const QUESTITEM* items, uint32_t numItems, int32_t money,
                         bool completable, int32_t closeOnDecline) {
    QUESTPANEL& p = s_quest.panel;
    PanelCopyItems(p.required, &p.numRequired, items, numItems);
    PanelSetTitle(title);
    // The amount is stored as it comes, without the split by sign that PanelAddReward makes. The
    // reward money and reward spell of an earlier page stay.
    p.moneyToGet = money;
    p.completable = completable;
    p.closeOnDecline = closeOnDecline;
    GameUISignalEvent(EVENT_QUEST_PROGRESS);
}

// --- answers ---------------------------------------------------------------

void OnGiverStatus(CDataStore* msg) {
    uint64_t giver = 0;
    int32_t status = 0;
    if (!ObjMessageRead(msg, giver, status)) {
        return;
    }
    CGUnit_C* unit = ObjectOf<CGUnit_C>(giver, TYPE_UNIT);
    // The status is checked against the enum's range before the cast, so a value outside it never
    // reaches the icon code. The 0x2 flag is the one that QuestUpdateProc also tests before it
    // asks for a unit's status.
    if (unit != nullptr && (unit->GetUnitField(UNIT_NPC_FLAGS) & 0x2) != 0 && status >= 0 &&
        status < int32_t(QUEST_GIVER_NUMITEMS)) {
        unit->UpdateInteractIcon(QUEST_GIVER_STATUS(status));
    }
}

void OnGreeting(CDataStore* msg) {
    uint64_t giver = 0;
    char greeting[512];
    QUESTGIVEREMOTENODE emote = {0, 0};
    uint8_t count = 0;
    msg->Get(giver).GetString(greeting, sizeof greeting).Get(emote.delay, emote.emote, count);
    if (msg->IsOverrun()) {
        return;
    }
    // The entries are gathered here first. A greeting that is cut short returns from the loop with
    // the status list and the panel still as they were.
    QUESTLISTENTRY entries[MAX_QUEST_GREETING];
    uint32_t kept = 0;
    for (uint32_t i = 0; i < count; ++i) {
        QUESTLISTENTRY e;
        msg->Get(e.questId, e.status, e.level).GetString(e.title, sizeof e.title);
        if (msg->IsOverrun()) {
            return;
        }
        // Entries past the limit are read and dropped. The loop runs to the message's own count,
        // so an overrun anywhere in it refuses the whole greeting.
        if (kept < MAX_QUEST_GREETING) {
            entries[kept++] = e;
        }
    }
    QUESTSTATUSLIST& list = s_quest.status;
    list = QUESTSTATUSLIST{};
    list.giver = giver;
    // The greeting state empties the panel's lists, so it must be set before PanelAddQuest fills
    // them. The status list is filled even when the giver cannot be shown.
    const bool shown = PanelSetState(giver, QUESTPANEL_GREETING, greeting, 0);
    for (uint32_t i = 0; i < kept; ++i) {
        list.questIds[i] = entries[i].questId;
        list.statuses[i] = entries[i].status;
        list.levels[i] = entries[i].level;
        if (shown) {
            // Statuses 3 and 4 put a quest among those in progress, and any other status puts it
            // among those offered.
            PanelAddQuest(entries[i], entries[i].status == 3 || entries[i].status == 4);
        }
    }
    list.count = kept;
    SetGiverEmotes(giver, &emote, 1);
    if (shown) {
        GameUISignalEvent(EVENT_QUEST_GREETING);
    }
}

void OnDetails(CDataStore* msg) {
    uint64_t giver = 0;
    int32_t quest = 0, closeOnDecline = 0;
    char title[512], details[2048], objectives[2048];
    msg->Get(giver, quest).GetString(title, sizeof title).GetString(details, sizeof details);
    msg->GetString(objectives, sizeof objectives).Get(closeOnDecline);
    QUESTITEM choices[MAX_QUEST_OFFER_CHOICES], rewards[MAX_QUEST_OFFER_REWARDS];
    uint32_t count = 0, numChoices = 0, numRewards = 0, numEmotes = 0;
    // Nothing outside this function has changed up to here and until the emotes are read, so a
    // message cut short at any point leaves the dialogue alone.
    if (!ReadOffer(msg, choices, &numChoices, rewards, &numRewards)) {
        return;
    }
    int32_t money = 0, spell = 0;
    QUESTGIVEREMOTENODE emotes[MAX_QUEST_EMOTES];
    msg->Get(money, spell, count);
    if (msg->IsOverrun() || !ReadEmotes(msg, count, true, emotes, &numEmotes)) {
        return;
    }
    // The emotes are queued before the page is decided on, so the giver plays them even if the
    // quest is then refused or its page cannot open.
    SetGiverEmotes(giver, emotes, numEmotes);
    // A nonzero npc means that a page is open. A quest shared by another player is then answered
    // as busy and the open page stays, whereas a giver of another type takes over the panel.
    if (ObjectOf<CGPlayer_C>(giver, TYPE_PLAYER) != nullptr && s_quest.panel.npc != 0) {
        CGPlayer_C::AnswerQuestShare(giver, kQuestShareBusy);
        return;
    }
    if (!PanelSetState(giver, QUESTPANEL_DETAILS, details, quest)) {
        return;
    }
    // The objectives go in before PanelAddReward, because that call ends by signalling the details
    // event and a listener would otherwise read the previous quest's objectives.
    PanelSetLogDescription(objectives);
    PanelAddReward(title, choices, numChoices, rewards, numRewards, money, spell, closeOnDecline);
}

void OnProgress(CDataStore* msg) {
    uint64_t giver = 0;
    int32_t quest = 0, closeOnDecline = 0, money = 0;
    char title[512], text[2048];
    QUESTGIVEREMOTENODE emote = {0, 0};
    uint32_t count = 0, numItems = 0;
    msg->Get(giver, quest).GetString(title, sizeof title).GetString(text, sizeof text);
    msg->Get(emote.delay, emote.emote, closeOnDecline, money, count);
    QUESTITEM items[MAX_QUEST_PANEL_ITEMS];
    if (msg->IsOverrun() || !ReadItems(msg, count, items, MAX_QUEST_PANEL_ITEMS, &numItems)) {
        return;
    }
    int32_t flags[4] = {};
    // The flags are read before the panel is touched. All four must be nonzero for the page to
    // count as completable, so 1, 1, 1, 0 shows it as not ready.
    if (!ObjMessageRead(msg, flags[0], flags[1], flags[2], flags[3])) {
        return;
    }
    if (PanelSetState(giver, QUESTPANEL_PROGRESS, text, quest)) {
        PanelAddItemRequest(title, items, numItems, money,
                            flags[0] != 0 && flags[1] != 0 && flags[2] != 0 && flags[3] != 0, closeOnDecline);
    }
    SetGiverEmotes(giver, &emote, 1);
}

void OnRewardOffer(CDataStore* msg) {
    uint64_t giver = 0;
    int32_t quest = 0, closeOnDecline = 0;
    char title[512], text[2048];
    uint32_t count = 0, numEmotes = 0, numChoices = 0, numRewards = 0;
    QUESTGIVEREMOTENODE emotes[MAX_QUEST_EMOTES];
    msg->Get(giver, quest).GetString(title, sizeof title).GetString(text, sizeof text);
    msg->Get(closeOnDecline, count);
    // Here the emotes come ahead of the item lists and each has its delay first. OnDetails has
    // both the other way round, so the two readers cannot share one order.
    if (msg->IsOverrun() || !ReadEmotes(msg, count, false, emotes, &numEmotes)) {
        return;
    }
    QUESTITEM choices[MAX_QUEST_OFFER_CHOICES], rewards[MAX_QUEST_OFFER_REWARDS];
    if (!ReadOffer(msg, choices, &numChoices, rewards, &numRewards)) {
        return;
    }
    int32_t money = 0, unused = 0;
    // The second value is not used, but reading it means that a message ending before it is
    // dropped as incomplete.
    if (!ObjMessageRead(msg, money, unused)) {
        return;
    }
    SetGiverEmotes(giver, emotes, numEmotes);
    if (PanelSetState(giver, QUESTPANEL_REWARD, text, quest)) {
        // This message carries no reward spell for the panel, so 0 replaces the one the details
        // page may have left.
        PanelAddReward(title, choices, numChoices, rewards, numRewards, money, 0, closeOnDecline);
    }
}

void OnQuestInvalid(CDataStore* msg) {
    int32_t reason = 0;
    if (!ObjMessageRead(msg, reason)) {
        return;
    }
    // A known reason gives the player an error line and any other goes to the console. In both
    // cases the dialogue is then closed; only a message without a reason leaves it open.
    switch (reason) {
        case 1: GameUIDisplayError(ERR_QUEST_FAILED_LOW_LEVEL); break;
        case 6: GameUIDisplayError(ERR_QUEST_FAILED_WRONG_RACE); break;
        case 12: GameUIDisplayError(ERR_QUEST_ONLY_ONE_TIMED); break;
        case 19: GameUIDisplayError(ERR_QUEST_FAILED_MISSING_ITEMS); break;
        case 21: GameUIDisplayError(ERR_QUEST_FAILED_NOT_ENOUGH_MONEY); break;
        default: ConsoleWrite("Invalid quest!", COLOR_T(0)); break;
    }
    PlayerQuestGiverFinished();
}

// The completion's quest line and the giver refresh the record allows.
void ShowQuestComplete(const QuestCache& quest, bool refresh) {
    if (quest.m_skipCompleteMessage == 0) {
        GameUIDisplayError(ERR_QUEST_COMPLETE_S, "%s", quest.m_title);
    }
    // OnQuestComplete passes false, since it refreshes the givers itself after closing the
    // dialogue. The callback passes true because that handler had no record to consult. One
    // completion thus refreshes at most once.
    if (refresh && quest.m_skipGiverRefresh == 0) {
        CGPlayer_C::UpdateQuestStatusAll();
    }
}

void QuestCompleteCallback(int32_t id, const uint64_t&, void*, bool found) {
    if (!found) {
        return;
    }
    // The record has arrived by now, so this lookup passes no callback and cannot start a second
    // wait for it.
    if (const QuestCache* quest = g_questDBCache.GetRecord(id)) {
        ShowQuestComplete(*quest, true);
    }
}

void ShowRewardItem(const ItemStats_C& item) {
    // A null name must not reach the %s format, so an empty string stands in for it.
    GameUIDisplayError(ERR_QUEST_REWARD_ITEM_S, "%s", item.m_name[0] != nullptr ? item.m_name[0] : "");
}

void QuestRewardItemCallback(int32_t id, const uint64_t&, void*, bool found) {
    if (!found) {
        return;
    }
    if (const ItemStats_C* item = g_itemDBCache.GetRecord(id)) {
        ShowRewardItem(*item);
    }
}

// A cached item is named at once and any other when its record comes, which may be after the
// dialogue has closed. An id of 0 prints nothing, so callers can pass empty places and an unmade
// choice.
void ShowRewardItemOf(int32_t itemId) {
    if (itemId == 0) {
        return;
    }
    if (const ItemStats_C* item = g_itemDBCache.GetRecord(itemId, 0, QuestRewardItemCallback, nullptr)) {
        ShowRewardItem(*item);
    }
}

void OnQuestComplete(CDataStore* msg) {
    int32_t questId = 0, unused = 0, experience = 0, money = 0;
    uint32_t count = 0;
    msg->Get(questId, unused, experience, money, count);
    // Each reward takes eight bytes, an item id and a count. A count beyond the bytes left ends
    // the handler before any line is shown and leaves the dialogue open.
    if (msg->IsOverrun() || count > msg->Remaining() / 8) {
        SkipRest(msg);
        return;
    }
    int32_t items[kCompletionItems] = {};
    for (uint32_t i = 0; i < count; ++i) {
        int32_t item = 0, itemCount = 0;
        msg->Get(item, itemCount);
        if (i < kCompletionItems) {
            items[i] = item;
        }
    }
    if (msg->IsOverrun()) {
        return;
    }
    // If the record is not cached yet, the title line comes later from the callback, while the
    // experience, money and item lines below do not wait for it.
    const QuestCache* quest = g_questDBCache.GetRecord(questId, 0, QuestCompleteCallback, nullptr);
    if (quest != nullptr) {
        ShowQuestComplete(*quest, false);
    }
    if (experience != 0) {
        GameUIDisplayError(ERR_QUEST_REWARD_EXP_I, "%d", int(experience));
    }
    if (money != 0) {
        char text[128];
        PlayerFormatMoney(uint32_t(money), text, sizeof text);
        GameUIDisplayError(ERR_QUEST_REWARD_MONEY_S, "%s", text);
    }
    for (uint32_t i = 0; i < count && i < kCompletionItems; ++i) {
        ShowRewardItemOf(items[i]);
    }
    // The choice was remembered by item id when the player took the reward. It is cleared once
    // named, so a later completion does not name it again.
    ShowRewardItemOf(s_quest.panel.chosenItem);
    s_quest.panel.chosenItem = 0;
    PlayerQuestGiverFinished();
    // The refresh comes after the dialogue has closed. With the record still on its way this is
    // skipped, and QuestCompleteCallback does it instead.
    if (quest != nullptr && quest->m_skipGiverRefresh == 0) {
        CGPlayer_C::UpdateQuestStatusAll();
    }
}

void ShowQuestFailed(const QuestCache& quest) {
    // The reason comes from the module because this runs both from the handler and from the later
    // callback. Reasons 4 and 48 give two lines, one naming the quest and one for the full bags.
    switch (s_quest.failureReason) {
        case 4:
        case 48:
            GameUIDisplayError(ERR_QUEST_FAILED_BAG_FULL_S, "%s", quest.m_title);
            GameUIDisplayError(ERR_INV_FULL);
            break;
        case 16: GameUIDisplayError(ERR_QUEST_FAILED_MAX_COUNT_S, "%s", quest.m_title); break;
        default: GameUIDisplayError(ERR_QUEST_FAILED_S, "%s", quest.m_title); break;
    }
}

void QuestFailedCallback(int32_t id, const uint64_t&, void*, bool found) {
    if (!found) {
        return;
    }
    if (const QuestCache* quest = g_questDBCache.GetRecord(id)) {
        ShowQuestFailed(*quest);
    }
}

void OnQuestFailed(CDataStore* msg) {
    int32_t questId = 0, reason = 0;
    if (!ObjMessageRead(msg, questId, reason)) {
        return;
    }
    // The reason must be stored before the lookup, since ShowQuestFailed reads it whether the
    // record is at hand or comes later.
    s_quest.failureReason = reason;
    if (const QuestCache* quest = g_questDBCache.GetRecord(questId, 0, QuestFailedCallback, nullptr)) {
        ShowQuestFailed(*quest);
    }
    PlayerQuestGiverFinished();
}

// A name's form for a count: the plural form the interface picks, form 0
// when that one is missing.
const char* CountForm(char* const (&names)[4], int32_t count) {
    const uint32_t form = GameUIPluralIndex(count);
    const char* name = form < 4 ? names[form] : nullptr;
    if (name == nullptr || name[0] == '\0') {
        name = names[0];
    }
    return name != nullptr ? name : "";
}

// Item credits waiting for a quest record, in a ring of fixed records; the
// callback's argument is the record's index and generation, so a record
// reused meanwhile (or dropped at a game's end) is not credited twice.
struct QUESTLOOTRECORD {
    uint32_t generation = 0;
    int32_t item = 0;
    int32_t count = 0;
    bool used = false;
};
constexpr uint32_t kPendingLoots = 32;
QUESTLOOTRECORD s_loots[kPendingLoots];
uint32_t s_nextLoot = 0;
// This counter is raised before use, so no token is 0, and PlayerQuestsReset leaves it running. An
// answer still under way from before a reset therefore cannot match a newer record.
uint32_t s_lootGeneration = 0;

void QuestLootQuestQueryCallback(int32_t id, const uint64_t&, void* param, bool found) {
    const uintptr_t token = reinterpret_cast<uintptr_t>(param);
    QUESTLOOTRECORD& record = s_loots[token % kPendingLoots];
    // With 32 credits waiting, the next one takes over the oldest record. The old answer then
    // finds another generation and is ignored, so its line is not shown.
    if (!record.used || record.generation != uint32_t(token / kPendingLoots)) {
        return;
    }
    // The record is freed whether or not the quest was found, so a failed request does not keep
    // its place marked as used.
    record.used = false;
    if (found) {
        if (const QuestCache* quest = g_questDBCache.GetRecord(id)) {
            CGPlayer_C::OnQuestItemLoot(quest, record.item, record.count);
        }
    }
}

void OnItemCredit(CDataStore* msg) {
    int32_t item = 0, count = 0;
    msg->Get(item, count);
    CGPlayer_C* player = ActivePlayer();
    if (msg->IsOverrun() || player == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < kQuestLogEntries; ++i) {
        const int32_t questId = int32_t(player->GetPlayerField(PLAYER_QUEST_LOG_1_1 + 3 * i));
        if (questId <= 0) {
            continue;
        }
        // The record is filled before the lookup because its token has to go along with the
        // request. The index wraps cleanly even when the counter overflows, as 2^32 is a multiple
        // of 32.
        const uint32_t index = s_nextLoot++ % kPendingLoots;
        QUESTLOOTRECORD& record = s_loots[index];
        record = QUESTLOOTRECORD{++s_lootGeneration, item, count, true};
        // Index and generation share one pointer-sized value. The 34th credit has index 1 and
        // generation 34, which gives 34 * 32 + 1 = 1089; the callback gets back 1089 % 32 = 1 and
        // 1089 / 32 = 34.
        void* token = reinterpret_cast<void*>(uintptr_t(record.generation) * kPendingLoots + index);
        const QuestCache* quest = g_questDBCache.GetRecord(questId, 0, QuestLootQuestQueryCallback, token);
        if (quest != nullptr) {
            // A cached quest is credited right here, so its record is released. The walk ends at
            // the first cached quest that needs the item, while quests without a record are
            // credited by their callbacks.
            record.used = false;
            if (CGPlayer_C::OnQuestItemLoot(quest, item, count)) {
                return;
            }
        }
    }
}

void OnKillCredit(const QuestCache* quest, int32_t entry, int32_t count, int32_t required) {
    // A negative entry names a game object and any other a creature. The quest's own objective
    // text is preferred for objects and is found by comparing the entry with its sign still on.
    if (entry < 0) {
        if (quest != nullptr) {
            for (uint32_t i = 0; i < QUEST_OBJECTIVES; ++i) {
                if (quest->m_objectiveTargets[i] == entry) {
                    GameUIDisplayError(ERR_QUEST_ADD_FOUND_SII, "%s%d%d", quest->m_objectiveTexts[i], int(count),
                                       int(required));
                    return;
                }
            }
        }
        // Clearing the top bit gives the object's id: 0x80000010 becomes 16. This path also serves
        // when the quest record is missing.
        const int32_t objectId = int32_t(uint32_t(entry) & 0x7FFFFFFFu);
        if (const GameObjectStats_C* object = g_gameObjectDBCache.GetRecord(objectId)) {
            GameUIDisplayError(ERR_QUEST_ADD_FOUND_SII, "%s%d%d", CountForm(object->m_name, required), int(count),
                               int(required));
        }
        return;
    }
    // No callback is passed, so a creature whose record is not at hand gets no line for this kill.
    if (const CreatureStats_C* creature = g_creatureDBCache.GetRecord(entry)) {
        GameUIDisplayError(ERR_QUEST_ADD_KILL_SII, "%s%d%d", CountForm(creature->m_name, required), int(count),
                           int(required));
    }
}

}  // namespace

// --- the panel's state -----------------------------------------------------

/// Nothing is open or waiting (each game's start and end).
void PlayerQuestsReset() {
    // The state is replaced without any event and without ending an interaction, so this is no
    // substitute for PlayerQuestGiverFinished while a page is shown.
    s_quest = QUESTMODULE{};
    for (QUESTLOOTRECORD& record : s_loots) {
        record.used = false;
    }
}

// The caller gets the live panel, not a copy. Its contents change with the next answer, so values
// needed later must be copied out.
const QUESTPANEL& PlayerQuestPanel() { return s_quest.panel; }

const QUESTSTATUSLIST& PlayerQuestStatusList() { return s_quest.status; }

int32_t PlayerQuestFailureReason() { return s_quest.failureReason; }

void PlayerQuestChooseReward(int32_t itemId) { s_quest.panel.chosenItem = itemId; }

/// Closes the dialogue after a completion, failure or refusal.
void PlayerQuestGiverFinished() {
    QUESTPANEL& p = s_quest.panel;
    // This makes a second call harmless: the finished event is signalled once per open page, even
    // when closing the interaction leads back here.
    if (p.state == QUESTPANEL_CLOSED) {
        return;
    }
    // The texts, lists and items stay until the next greeting; the
    // interaction with the giver ends once the dialog is gone, so its close
    // finds nothing left to close.
    const uint64_t giver = p.npc;
    // The giver is saved above because npc is cleared before the event and the interaction's end
    // still needs it.
    p.state = QUESTPANEL_CLOSED;
    p.npc = 0;
    GameUISignalEvent(EVENT_QUEST_FINISHED);
    GameUIClearInteractTarget(giver);
}

// --- requests --------------------------------------------------------------

void CGPlayer_C::TalkToGossip(uint64_t giver) { SendValues(CMSG_GOSSIP_HELLO, giver); }

// This request, like accepting and completing, goes out whatever page is shown. Nothing changes in
// the panel until the giver's answer comes back through OnQuestGiverEvent.
void CGPlayer_C::QueryQuest(uint64_t giver, int32_t quest) {
    SendGiverQuest(CMSG_QUESTGIVER_QUERY_QUEST, giver, quest);
}

void CGPlayer_C::AcceptQuest(uint64_t giver, int32_t quest) {
    SendGiverQuest(CMSG_QUESTGIVER_ACCEPT_QUEST, giver, quest);
}

void CGPlayer_C::CompleteQuest(uint64_t giver, int32_t quest) {
    SendGiverQuest(CMSG_QUESTGIVER_COMPLETE_QUEST, giver, quest);
}

/// Hands in the required items: only while the giver shows the progress.
void CGPlayer_C::GiveQuestItems(uint64_t giver, int32_t quest) {
    if (s_quest.panel.state == QUESTPANEL_PROGRESS) {
        SendGiverQuest(CMSG_QUESTGIVER_REQUEST_REWARD, giver, quest);
    }
}

/// Takes the reward (choice: 0-based index): only while the reward is offered.
void CGPlayer_C::GetQuestReward(uint64_t giver, int32_t quest, int32_t choice) {
    QUESTPANEL& p = s_quest.panel;
    if (p.state != QUESTPANEL_REWARD) {
        return;
    }
    // With three choices, index 2 remembers the third item, while 3 or -1 remembers none. The
    // index is sent unchanged either way; what is kept here only serves the completion line.
    p.chosenItem = choice >= 0 && uint32_t(choice) < p.numChoices ? p.choices[choice].itemId : 0;
    SendValues(CMSG_QUESTGIVER_CHOOSE_REWARD, giver, quest, choice);
}

void CGPlayer_C::QuestLogRemoveQuest(uint8_t slot) { SendValues(CMSG_QUESTLOG_REMOVE_QUEST, slot); }

void CGPlayer_C::PushQuestToParty(int32_t quest) { SendValues(CMSG_PUSHQUESTTOPARTY, quest); }

void CGPlayer_C::AnswerQuestShare(uint64_t sharer, uint8_t result) {
    SendValues(MSG_QUEST_PUSH_RESULT, sharer, result);
}

/// The item credit line while the player still lacks some of the item.
bool CGPlayer_C::OnQuestItemLoot(const QuestCache* quest, int32_t item, int32_t count) {
    if (quest == nullptr || item == 0) {
        return false;
    }
    for (uint32_t i = 0; i < QUEST_OBJECTIVES; ++i) {
        if (quest->m_requiredItems[i] != item) {
            continue;
        }
        const ItemStats_C* stats = g_itemDBCache.GetRecord(item);
        CGPlayer_C* player = ActivePlayer();
        if (stats != nullptr && player != nullptr) {
            const int32_t required = quest->m_requiredItemCounts[i];
            const int32_t have = player->m_inventory.GetItemTypeCount(item, BAGSEARCH_BAGS | BAGSEARCH_PACK);
            // The looted count is added to what the bags hold now and capped at the goal: with 6
            // held, 3 looted and 8 required, the line reads 8 of 8. With 8 already held there is
            // no line. The sum is 64-bit so that it cannot overflow.
            if (have < required) {
                const int64_t total = int64_t(have) + count;
                const int32_t shown = total < required ? int32_t(total) : required;
                GameUIDisplayError(ERR_QUEST_ADD_ITEM_SII, "%s%d%d", CountForm(stats->m_name, required), int(shown),
                                   int(required));
            }
        }
        return true;
    }
    return false;
}

// --- handlers --------------------------------------------------------------

/// The quest giver's answers; 0 without an active player.
int OnQuestGiverEvent(void*, uint32_t msgId, uint32_t, CDataStore* msg) {
    QASSERT(msg);
    // The result tells whether the message was taken. One that is cut short still counts as taken,
    // since the handlers drop it themselves.
    if (ActivePlayer() == nullptr) {
        return 0;
    }
    switch (msgId) {
        case SMSG_QUESTGIVER_STATUS: OnGiverStatus(msg); return 1;
        case SMSG_QUESTGIVER_GREETING: OnGreeting(msg); return 1;
        case SMSG_QUESTGIVER_DETAILS: OnDetails(msg); return 1;
        case SMSG_QUESTGIVER_PROGRESS: OnProgress(msg); return 1;
        case SMSG_QUESTGIVER_OFFER_REWARD: OnRewardOffer(msg); return 1;
        case SMSG_QUESTGIVER_QUEST_INVALID: OnQuestInvalid(msg); return 1;
        case SMSG_QUESTGIVER_QUEST_COMPLETE: OnQuestComplete(msg); return 1;
        case SMSG_QUESTGIVER_QUEST_FAILED: OnQuestFailed(msg); return 1;
        case SMSG_QUESTLOG_FULL: GameUIDisplayError(ERR_QUEST_LOG_FULL); return 1;
        default: return 0;
    }
}

/// Quest progress: failures, objectives done, kill, object and item credit.
int OnQuestUpdate(void*, uint32_t msgId, uint32_t, CDataStore* msg) {
    QASSERT(msg);
    // The item credit carries no quest id, so it must branch off before the id is read below.
    if (msgId == SMSG_QUEST_ADD_ITEM) {
        OnItemCredit(msg);
        return 1;
    }
    // The ids from failed to kill credit are treated as one range. One inside it without a case of
    // its own reaches the default and is read as a kill or object credit, so a new id there needs
    // its own case.
    if (msgId < SMSG_QUEST_FAILED || msgId > SMSG_QUEST_ADD_KILL) {
        return 0;
    }
    int32_t questId = 0;
    if (!ObjMessageRead(msg, questId)) {
        return 1;
    }
    // An expired quest shows none of the lines below, whatever the message says.
    const bool expired = GameUIIsQuestExpired(questId);
    const QuestCache* quest = g_questDBCache.GetRecord(questId);
    // A missing record does not end the handling. The failure and objective lines need its texts
    // and are skipped, but a kill credit can still be named from the creature or object record.
    if (quest == nullptr) {
        ConsoleWriteA("Unkown questID (%d) in QuestUpdate", COLOR_T(0), int(questId));
    }
    switch (msgId) {
        case SMSG_QUEST_FAILED:
        case SMSG_QUEST_TIMED_OUT:
            if (quest != nullptr && !expired) {
                GameUIDisplayError(ERR_QUEST_FAILED_S, "%s", quest->m_title);
            }
            break;
        case SMSG_QUEST_OBJECTIVES_DONE:
            if (quest != nullptr && !expired) {
                if (quest->m_eventText[0] != '\0') {
                    GameUIDisplayError(ERR_QUEST_OBJECTIVE_COMPLETE_S, "%s", quest->m_eventText);
                } else {
                    GameUIDisplayError(ERR_QUEST_UNKNOWN_COMPLETE);
                }
            }
            break;
        default: {
            int32_t entry = 0, count = 0, required = 0;
            uint64_t guid = 0;
            msg->Get(entry, count, required, guid);
            if (!msg->IsOverrun() && !expired) {
                OnKillCredit(quest, entry, count, required);
            }
            break;
        }
    }
    return 1;
}

/// A quest another player shares: the panel asks to accept it.
int OnQuestConfirm(void*, uint32_t, uint32_t, CDataStore* msg) {
    QASSERT(msg);
    int32_t questId = 0;
    char title[1024];
    uint64_t sharer = 0;
    msg->Get(questId).GetString(title, sizeof title).Get(sharer);
    // The request goes straight to the interface and leaves the panel's state alone. The title is
    // a local buffer and is valid only during this call.
    if (!msg->IsOverrun()) {
        GameUIConfirmAcceptQuest(questId, title, sharer);
    }
    return 1;
}
