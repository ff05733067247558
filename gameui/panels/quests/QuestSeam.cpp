// The quests room's answers to the other rooms.

#include "gameui/panels/quests/QuestSeam.h"
#include "gameui/panels/quests/Quests.h"

// Plain forwards that store and check nothing: the dialog questions go to CGQuestInfo, the log
// questions and the item count change to CGQuestLog, with arguments passed on unchanged.
int32_t QuestsDialogItem(const char* type, int32_t index) { return CGQuestInfo::GetQuestItemID(type, index); }

uint64_t QuestsDialogGiver() { return CGQuestInfo::Npc(); }

int32_t QuestsLogItem(const char* type, int32_t index) { return CGQuestLog::GetQuestItemID(type, index); }

int32_t QuestsLogSelection() { return CGQuestLog::SelectedQuest(); }

void QuestsItemCountChanged(int32_t itemId) { CGQuestLog::UpdateQuestItem(itemId); }
