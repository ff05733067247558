// The quest giver's dialog: the pages the player's quest handlers keep
// (greeting, details, progress, reward), read by scripts and answered with
// the player's choices.

#include <cstring>
#include <strings.h>

#include "db/ClientDB.h"
#include "dbcache/DBCache.h"
#include "gameui/chat/Chat.h"
#include "gameui/panels/framework/PanelInternal.h"
#include "gameui/panels/framework/Framework.h"
#include "gameui/panels/quests/Quests.h"
#include "objects/Objects.h"
#include "ui/FrameScript.h"

using namespace panelinternal;

namespace {

// Lets scripts read the quest dialog and turns the player's choices into calls on CGPlayer_C or
// messages. The page lives in the panel that PlayerQuestPanel returns, read here through a const
// reference; the one value kept here is s_pendingQuest. Plain getters push whatever the panel
// holds, while selecting, accepting, completing and taking the reward first check that the dialog
// is open, the last three also its state. NPC and quest id come from the panel, so a choice must
// be sent before CloseQuest, which ends the dialog and then the interaction.
constexpr uint32_t kAcceptTutorial = 20;
// The bit of UNIT_NPC_FLAGS that DeclineQuest tests to send the player back to the gossip page.
constexpr uint32_t kGossipFlag = 0x1;
constexpr uint32_t kBagSearch = 8;
// An event number, checked against the event count before it is signalled.
constexpr uint32_t kEventQuestAcceptConfirm = 318;
// A message number; it goes first into the packet that Script_ConfirmAcceptQuest sends.
constexpr uint32_t kAcceptSharedQuest = 409;

// Kept apart from the panel, since a share can be asked about with no dialog open.
// ConfirmAcceptQuest sets it, the script's answer sends it, and EnterWorld puts it back to 0.
int32_t s_pendingQuest = 0;  // a quest shared by another player

const QUESTPANEL& Panel() { return PlayerQuestPanel(); }
// Both are needed: a state other than closed without an NPC would leave no one to send the answer
// to.
bool Open() { return Panel().state != QUESTPANEL_CLOSED && Panel().npc != 0; }
bool On(QUESTPANELSTATE state) { return Open() && Panel().state == state; }

CGPlayer_C* ActivePlayer() { return static_cast<CGPlayer_C*>(OBJECT_PTR(ClntObjMgrGetActivePlayer())); }

int PushText(lua_State* L, const char* text) {
    lua_pushstring(L, text);
    return 1;
}

// A double holds any 32-bit integer exactly, so counts, money and levels pass through it
// unchanged.
int PushNumber(lua_State* L, double value) {
    lua_pushnumber(L, value);
    return 1;
}

// The entry of a list by a 1-based index argument, or null.
const QUESTLISTENTRY* ListEntry(lua_State* L, const char* usage, bool inProgress) {
    const uint32_t index = CheckIndex(L, 1, usage);
    const QUESTPANEL& p = Panel();
    const uint32_t count = inProgress ? p.numInProgress : p.numAvailable;
    // The limit is the count of the chosen list, not the size of its array. With two quests, index
    // 2 gives entry 1, while 0 and 3 give null.
    if (index == 0 || index > count) {
        return nullptr;
    }
    return inProgress ? &p.inProgress[index - 1] : &p.available[index - 1];
}

// Runs when an item record asked for by GetQuestItemInfo has been answered; the event lets scripts
// read the rows again, now with name and quality. The found flag is ignored.
void QuestItemStatsCallback(int32_t, const uint64_t&, void*, bool) {
    Signal(275);  // QUEST_ITEM_UPDATE
}

}  // namespace

/// The item of a row of the dialog ("reward", "choice" or "required",
/// compared ignoring case; rows from 0), 0 for none.
int32_t CGQuestInfo::GetQuestItemID(const char* type, int32_t index) {
    const QUESTPANEL& p = Panel();
    // The null test stands first because strcasecmp must not be given a null pointer; an unknown
    // type ends as null too.
    const QUESTITEM* rows = type == nullptr                     ? nullptr
                            : strcasecmp(type, "reward") == 0   ? p.rewards
                            : strcasecmp(type, "choice") == 0   ? p.choices
                            : strcasecmp(type, "required") == 0 ? p.required
                                                                : nullptr;
    // Rows count from 0 here, while the script functions take them from 1. The bound is the
    // array's size, not the number of rows in use.
    return rows != nullptr && index >= 0 && index < int32_t(MAX_QUEST_PANEL_ITEMS) ? rows[index].itemId : 0;
}

void CGQuestInfo::EnterWorld() {
    // Drops whatever quest state was left from the world before, together with the pending share.
    PlayerQuestsReset();
    s_pendingQuest = 0;
}

/// A sharer whose name is not cached asks nothing of the player.
void CGQuestInfo::ConfirmAcceptQuest(int32_t questId, const char* title, uint64_t sharer) {
    // Stored before the name is looked up, so a later share replaces an earlier one even if its
    // question is not shown.
    s_pendingQuest = questId;
    // Asked for without a callback, so the event is not raised later when the name does arrive.
    const NameCache* name = g_nameDBCache.GetRecord(sharer);
    if (name != nullptr && FrameScript_HasContext() && kEventQuestAcceptConfirm < FrameScript_GetEventCount()) {
        FrameScript_SignalEvent(kEventQuestAcceptConfirm, "%s%s", name->m_name, title != nullptr ? title : "");
    }
}

void CGQuestInfo::LeaveWorld() { CloseQuest(); }

// Gives 0 for a closed dialog even if the panel still holds a guid; CloseQuest relies on this to
// do nothing the second time.
uint64_t CGQuestInfo::Npc() { return Open() ? Panel().npc : 0; }

/// Only an open dialog closes; the interaction ends after the dialog is
/// gone, so the target's close finds nothing left to close.
void CGQuestInfo::CloseQuest() {
    // Copied to a local because the panel no longer counts as open once PlayerQuestGiverFinished
    // has run, and the guid is still needed after it.
    const uint64_t npc = Npc();
    if (npc == 0) {
        return;
    }
    PlayerQuestGiverFinished();
    PanelsClearInteractTarget(npc);
}

// ---------------------------------------------------------------------------
// Script functions

int CGQuestInfo::Script_CloseQuest(lua_State*) {
    CloseQuest();
    return 0;
}

int CGQuestInfo::Script_GetTitleText(lua_State* L) { return PushText(L, Panel().title); }
int CGQuestInfo::Script_GetGreetingText(lua_State* L) {
    return PushText(L, Panel().greetingText);
}
int CGQuestInfo::Script_GetQuestText(lua_State* L) {
    return PushText(L, Panel().questText);
}
int CGQuestInfo::Script_GetObjectiveText(lua_State* L) { return PushText(L, Panel().objectives); }
int CGQuestInfo::Script_GetProgressText(lua_State* L) {
    return PushText(L, Panel().progressText);
}
int CGQuestInfo::Script_GetRewardText(lua_State* L) {
    return PushText(L, Panel().rewardText);
}
// The script-side limits for the two lists: valid indexes for title, level and selection run from
// 1 to these counts.
int CGQuestInfo::Script_GetNumAvailableQuests(lua_State* L) { return PushNumber(L, Panel().numAvailable); }
int CGQuestInfo::Script_GetNumActiveQuests(lua_State* L) { return PushNumber(L, Panel().numInProgress); }

int CGQuestInfo::Script_GetAvailableTitle(lua_State* L) {
    const QUESTLISTENTRY* e = ListEntry(L, "Usage: GetAvailableTitle(index)", false);
    if (e == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    return PushText(L, e->title);
}

int CGQuestInfo::Script_GetActiveTitle(lua_State* L) {
    const QUESTLISTENTRY* e = ListEntry(L, "Usage: GetActiveTitle(index)", true);
    if (e == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    return PushText(L, e->title);
}

int CGQuestInfo::Script_GetAvailableLevel(lua_State* L) {
    const QUESTLISTENTRY* e = ListEntry(L, "Usage: GetGetAvailableLevel(index)", false);
    // A bad index gives level 0, where the title functions give nil.
    return PushNumber(L, e != nullptr ? e->level : 0);
}

int CGQuestInfo::Script_GetActiveLevel(lua_State* L) {
    const QUESTLISTENTRY* e = ListEntry(L, "Usage: GetGetActiveLevel(index)", true);
    return PushNumber(L, e != nullptr ? e->level : 0);
}

/// An offered quest of status 0 completes when selected; any other is asked
/// for its details.
int CGQuestInfo::Script_SelectAvailableQuest(lua_State* L) {
    const QUESTLISTENTRY* e = ListEntry(L, "Usage: SelectAvailableQuest(index)", false);
    // The list entry alone is not enough: without an open dialog there is no NPC to name in the
    // request. The dialog is not closed here.
    if (e == nullptr || !Open() || ActivePlayer() == nullptr) {
        return 0;
    }
    if (e->status == 0) {
        CGPlayer_C::CompleteQuest(Panel().npc, e->questId);
    } else {
        CGPlayer_C::QueryQuest(Panel().npc, e->questId);
    }
    return 0;
}

int CGQuestInfo::Script_SelectActiveQuest(lua_State* L) {
    const QUESTLISTENTRY* e = ListEntry(L, "Usage: SelectActiveQuest(index)", true);
    // Quests in progress need no look at their status, unlike the offered ones: selecting one
    // always goes the completion way.
    if (e != nullptr && Open() && ActivePlayer() != nullptr) {
        CGPlayer_C::CompleteQuest(Panel().npc, e->questId);
    }
    return 0;
}

int CGQuestInfo::Script_AcceptQuest(lua_State*) {
    // Accepting works from the details page alone; on the greeting, progress or reward page the
    // call does nothing.
    if (!On(QUESTPANEL_DETAILS) || ActivePlayer() == nullptr) {
        return 0;
    }
    // Sent before the close, as both arguments are read from the panel.
    CGPlayer_C::AcceptQuest(Panel().npc, Panel().questId);
    CloseQuest();
    GameUITriggerTutorial(kAcceptTutorial);
    return 0;
}

/// A gossiping NPC shows its gossip again; an item, a player or a page that
/// closes on decline closes; any other giver shows its greeting again.
int CGQuestInfo::Script_DeclineQuest(lua_State*) {
    if (!Open()) {
        return 0;
    }
    // Held in a local, so the later steps name the same giver whatever the calls between do to the
    // panel.
    const uint64_t giver = Panel().npc;
    CGObject_C* object = OBJECT_PTR(giver);
    CGPlayer_C* player = ActivePlayer();
    // A player is a unit as well, so the gossip branch has to rule players out by the second flag.
    const bool isUnit = object != nullptr && object->IsA(TYPE_UNIT);
    const bool isPlayer = object != nullptr && object->IsA(TYPE_PLAYER);
    // The dialog is not closed in this branch; the gossip page asked for takes over. Without an
    // active player the test fails and the rules below decide.
    if (isUnit && !isPlayer && player != nullptr &&
        (static_cast<CGUnit_C*>(object)->GetUnitField(UNIT_NPC_FLAGS) & kGossipFlag) != 0) {
        CGPlayer_C::TalkToGossip(giver);
        return 0;
    }
    // A giver that is no longer among the known objects closes too, since there is nothing to go
    // back to.
    if (object == nullptr || object->IsA(TYPE_ITEM) || isPlayer || Panel().closeOnDecline != 0) {
        // A shared quest needs an answer to the player who offered it, and it goes out before the
        // dialog is closed.
        if (isPlayer) {
            CGPlayer_C::AnswerQuestShare(giver, 3);
        }
        CloseQuest();
        return 0;
    }
    CDataStore msg;
    // Message 386 with the giver's guid asks for the greeting; the dialog stays open meanwhile.
    msg.Put(uint32_t(386)).Put(giver);
    msg.Finalize();
    ClientServices_Send(&msg);
    return 0;
}

int CGQuestInfo::Script_IsQuestCompletable(lua_State* L) {
    const QUESTPANEL& p = Panel();
    CGPlayer_C* player = ActivePlayer();
    // The panel's own flag is necessary but not enough: the items are counted again below, as the
    // bags may have changed since the page came.
    bool ok = p.completable && player != nullptr;
    // Testing ok first ends the loop at the first shortage and keeps a null player from being
    // used. If 5 of an item are needed and 3 are carried, ok turns false and later rows are not
    // looked at. A row without an item also ends the list.
    for (uint32_t i = 0; ok && i < p.numRequired && p.required[i].itemId != 0; ++i) {
        ok = player->m_inventory.GetItemTypeCount(p.required[i].itemId, kBagSearch) >= p.required[i].count;
    }
    return FrameScript_PushFlag(L, ok);
}

int CGQuestInfo::Script_CompleteQuest(lua_State*) {
    // Hands the items over from the progress page alone. The dialog is left open.
    if (On(QUESTPANEL_PROGRESS) && ActivePlayer() != nullptr) {
        CGPlayer_C::GiveQuestItems(Panel().npc, Panel().questId);
    }
    return 0;
}

/// With choices the choice must name one of them; without, any number
/// below 1 takes the rewards.
int CGQuestInfo::Script_GetQuestReward(lua_State* L) {
    // Any number below 1 (or none) chooses nothing; a huge one is past every choice.
    const double given = lua_isnumber(L, 1) ? lua_tonumber(L, 1) : 0;
    // Turns the 1-based argument into a 0-based choice: 2 gives 1, while 0 or no number gives -1
    // for no choice. Limiting the value before the subtraction keeps a huge number within range,
    // and the 64-bit type leaves room for -1.
    const int64_t choice = FrameScript_ToSaturated(given, 0, INT32_MAX, 0) - 1;
    if (!On(QUESTPANEL_REWARD) || ActivePlayer() == nullptr) {
        return 0;
    }
    const QUESTPANEL& p = Panel();
    if (p.numChoices > 0) {
        // With three choices, 0 to 2 pass, that is 1 to 3 as the script counts. The choice is sent
        // just below, so this check relies on the error call not returning.
        if (choice < 0 || choice >= int64_t(p.numChoices)) {
            FrameScript_DisplayError(L, "Invalid reward choice in GetQuestReward([choice])");
        }
        CGPlayer_C::GetQuestReward(p.npc, p.questId, int32_t(choice));
        return 0;
    }
    // Nothing to choose from, so no argument, 0 and 1 all send 0.
    CGPlayer_C::GetQuestReward(p.npc, p.questId, choice > 0 ? int32_t(choice) : 0);
    return 0;
}

int CGQuestInfo::Script_GetRewardMoney(lua_State* L) { return PushNumber(L, Panel().rewardMoney); }
// Pushes two values on every path, so callers can return its result directly. An unknown spell
// gives nil twice; a spell without an icon still gives its name after a nil.
int QuestsPushRewardSpell(lua_State* L, int32_t spellId) {
    const SpellRec* spell = spellId > 0 ? g_spellDB.GetRecord(spellId) : nullptr;
    if (spell == nullptr) {
        lua_pushnil(L);
        lua_pushnil(L);
        return 2;
    }
    const SpellIconRec* icon = g_spellIconDB.GetRecord(spell->m_SpellIconID);
    if (icon != nullptr && icon->m_TextureFilename != nullptr) {
        lua_pushstring(L, icon->m_TextureFilename);
    } else {
        lua_pushnil(L);
    }
    const char* name = spell->m_Name.Get();
    lua_pushstring(L, name != nullptr ? name : "");
    return 2;
}

// The material number comes from the item's record or from the game object; any other object, null
// included, keeps 0. An item whose record is not here, or a number without a named material, ends
// as nil, so one value is always pushed.
int QuestsPushPageMaterial(lua_State* L, CGObject_C* object) {
    int32_t material = 0;
    if (object != nullptr && object->IsA(TYPE_ITEM)) {
        const ItemStats_C* record = ItemRecord(uint32_t(static_cast<CGItem_C*>(object)->GetEntryID()));
        material = record != nullptr ? record->m_pageMaterial : 0;
    } else if (object != nullptr && object->IsA(TYPE_GAMEOBJECT)) {
        material = static_cast<CGGameObject_C*>(object)->GetPageTextMaterial();
    }
    const PageTextMaterialRec* rec = material > 0 ? g_pageTextMaterialDB.GetRecord(material) : nullptr;
    if (rec == nullptr || rec->m_Name == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    lua_pushstring(L, rec->m_Name);
    return 1;
}

/// The reward spell's icon and name; nil, nil without one.
int CGQuestInfo::Script_GetRewardSpell(lua_State* L) { return QuestsPushRewardSpell(L, Panel().rewardSpell); }

/// The page material behind the text of an item or game object giver.
int CGQuestInfo::Script_GetQuestBackgroundMaterial(lua_State* L) {
    // A closed dialog passes null, which gives nil, as does a giver that is a unit.
    return QuestsPushPageMaterial(L, Open() ? OBJECT_PTR(Panel().npc) : nullptr);
}

int CGQuestInfo::Script_GetQuestMoneyToGet(lua_State* L) {
    return PushNumber(L, Panel().moneyToGet);
}
int CGQuestInfo::Script_GetNumQuestRewards(lua_State* L) { return PushNumber(L, Panel().numRewards); }
int CGQuestInfo::Script_GetNumQuestChoices(lua_State* L) { return PushNumber(L, Panel().numChoices); }
int CGQuestInfo::Script_GetNumQuestItems(lua_State* L) { return PushNumber(L, Panel().numRequired); }

int CGQuestInfo::Script_GetQuestItemInfo(lua_State* L) {
    static const char kInvalid[] = "Invalid quest item in GetQuestItemInfo(\"type\", index)";
    // The type must be a real string: lua_isstring would let a number through as well.
    if (lua_type(L, 1) != LUA_TSTRING || !lua_isnumber(L, 2)) {
        FrameScript_DisplayError(L, "%s", kInvalid);
    }
    const char* type = lua_tostring(L, 1);
    const uint32_t index = ToUnsigned(lua_tonumber(L, 2));
    const QUESTPANEL& p = Panel();
    const QUESTITEM* rows = nullptr;
    if (strcasecmp(type, "reward") == 0) {
        rows = p.rewards;
    } else if (strcasecmp(type, "choice") == 0) {
        rows = p.choices;
    } else if (strcasecmp(type, "required") == 0) {
        rows = p.required;
    }
    // Checked against the array's size, so a row past the number in use is not an error; it
    // reports what that row holds. The row is used right after, so this too relies on the error
    // call not returning.
    if (rows == nullptr || index == 0 || index > MAX_QUEST_PANEL_ITEMS) {
        FrameScript_DisplayError(L, "%s", kInvalid);
    }
    const QUESTITEM& row = rows[index - 1];
    // A record that is not here yet is asked for, and QuestItemStatsCallback signals when it has
    // been answered. Until then the row reads as an empty name, quality 0 and usable, with icon
    // and count already right.
    const ItemStats_C* record =
        row.itemId != 0 ? ItemRecord(uint32_t(row.itemId), QuestItemStatsCallback, nullptr) : nullptr;
    lua_pushstring(L, record != nullptr && record->m_name[0] != nullptr ? record->m_name[0] : "");
    char icon[260];
    // The icon needs the display id alone, which the row itself carries, so it does not wait for
    // the item record.
    ItemIcon(icon, sizeof icon, uint32_t(row.displayId));
    lua_pushstring(L, icon);
    lua_pushnumber(L, row.count);
    // An item with inventory type 0 reports -1 in place of its quality: quality 2 with type 5
    // gives 2, with type 0 gives -1.
    lua_pushnumber(L, record == nullptr ? 0 : (record->m_inventoryType == 0 ? -1 : record->m_quality));
    const CGPlayer_C* player = ActivePlayer();
    uint32_t error = 0;
    // The fifth value is false just when record and player are both known and the player cannot
    // use the item, so a row still loading is not marked unusable.
    FrameScript_PushFlag(L, record == nullptr || player == nullptr || player->CanUseItem(record, error) != 0);
    return 5;
}

int CGQuestInfo::Script_ConfirmAcceptQuest(lua_State*) {
    CDataStore msg;
    // Answers the share stored last by ConfirmAcceptQuest; the message names the quest, not the
    // player who shared it.
    msg.Put(kAcceptSharedQuest).Put(s_pendingQuest);
    msg.Finalize();
    ClientServices_Send(&msg);
    return 0;
}

/// A row with a cached item record links it; a type or index outside the
/// rows names nothing.
int CGQuestInfo::Script_GetQuestItemLink(lua_State* L) {
    if (lua_type(L, 1) != LUA_TSTRING || !lua_isnumber(L, 2)) {
        FrameScript_DisplayError(L, "%s", "Usage: GetQuestItemLink(\"type\", index)");
    }
    const char* type = lua_tostring(L, 1);
    const uint32_t index = ToUnsigned(lua_tonumber(L, 2));
    const QUESTPANEL& p = Panel();
    const QUESTITEM* rows = strcasecmp(type, "reward") == 0     ? p.rewards
                            : strcasecmp(type, "choice") == 0   ? p.choices
                            : strcasecmp(type, "required") == 0 ? p.required
                                                                : nullptr;
    // An index outside the rows leaves row null and ends in nil, unlike GetQuestItemInfo, which
    // raises an error for it.
    const QUESTITEM* row = rows != nullptr && index >= 1 && index <= MAX_QUEST_PANEL_ITEMS ? &rows[index - 1] : nullptr;
    // Looked up without a callback: a record not here gives nil and no event follows from this
    // call. Scripts that call GetQuestItemInfo first have already asked for it.
    const ItemStats_C* record = row != nullptr && row->itemId != 0 ? ItemRecord(uint32_t(row->itemId)) : nullptr;
    if (record == nullptr) {
        lua_pushnil(L);
        return 1;
    }
    char name[256] = {};
    CGItem_C::GetFullItemName(name, sizeof name, row->itemId, 0);
    char link[1024];
    // Quality is taken from the record, which is why a row without one cannot be linked.
    ItemLink(link, sizeof link, uint32_t(row->itemId), record->m_quality, 0, 0, 0, name);
    lua_pushstring(L, link);
    return 1;
}

int CGQuestInfo::Script_QuestChooseRewardError(lua_State*) {
    // Shows the message and leaves the dialog untouched, so the player can still pick a reward.
    GameUIDisplayError(gameerror::ERR_QUEST_MUST_CHOOSE);
    return 0;
}

/// Registers (or unregisters) the table in row order.
void CGQuestInfo::WalkScriptFunctions(bool registering) {
    // Both directions walk this one table, so the names taken away are those that were added; a
    // new script function needs its row here to be reachable.
    static const FrameScript_Method rows[] = {
        {"CloseQuest", Script_CloseQuest},
        {"GetTitleText", Script_GetTitleText},
        {"GetGreetingText", Script_GetGreetingText},
        {"GetQuestText", Script_GetQuestText},
        {"GetObjectiveText", Script_GetObjectiveText},
        {"GetProgressText", Script_GetProgressText},
        {"GetRewardText", Script_GetRewardText},
        {"GetNumAvailableQuests", Script_GetNumAvailableQuests},
        {"GetNumActiveQuests", Script_GetNumActiveQuests},
        {"GetAvailableTitle", Script_GetAvailableTitle},
        {"GetActiveTitle", Script_GetActiveTitle},
        {"GetAvailableLevel", Script_GetAvailableLevel},
        {"GetActiveLevel", Script_GetActiveLevel},
        {"SelectAvailableQuest", Script_SelectAvailableQuest},
        {"SelectActiveQuest", Script_SelectActiveQuest},
        {"AcceptQuest", Script_AcceptQuest},
        {"DeclineQuest", Script_DeclineQuest},
        {"IsQuestCompletable", Script_IsQuestCompletable},
        {"CompleteQuest", Script_CompleteQuest},
        {"GetQuestReward", Script_GetQuestReward},
        {"GetRewardMoney", Script_GetRewardMoney},
        {"GetRewardSpell", Script_GetRewardSpell},
        {"GetQuestMoneyToGet", Script_GetQuestMoneyToGet},
        {"GetNumQuestRewards", Script_GetNumQuestRewards},
        {"GetNumQuestChoices", Script_GetNumQuestChoices},
        {"GetNumQuestItems", Script_GetNumQuestItems},
        {"GetQuestItemInfo", Script_GetQuestItemInfo},
        {"GetQuestItemLink", Script_GetQuestItemLink},
        {"QuestChooseRewardError", Script_QuestChooseRewardError},
        {"ConfirmAcceptQuest", Script_ConfirmAcceptQuest},
        {"GetQuestBackgroundMaterial", Script_GetQuestBackgroundMaterial},
    };
    if (registering) {
        FrameScript_RegisterFunctions(rows);
    } else {
        FrameScript_UnregisterFunctions(rows);
    }
}

void CGQuestInfo::RegisterScriptFunctions() { WalkScriptFunctions(true); }
void CGQuestInfo::UnregisterScriptFunctions() { WalkScriptFunctions(false); }
