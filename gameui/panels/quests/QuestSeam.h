// What the quests room shows the other rooms, and the one change it takes
// from them: the items of the quest giver's dialog and of the selected quest
// of the log, the giver and the selection; an item count that changed. The
// room's state stays in Quests.h, which no other room includes.
#pragma once

#include <cstdint>

// The item of a "reward", "choice" or "required" row from 0 of the quest
// giver's dialog, and the giver (0: none).
int32_t QuestsDialogItem(const char* type, int32_t index);
uint64_t QuestsDialogGiver();
// The selected quest of the log's "reward" (0 to 3) or "choice" (0 to 5)
// item, and the selected quest.
int32_t QuestsLogItem(const char* type, int32_t index);
int32_t QuestsLogSelection();
// An item's count changed: the objectives that need it are asked for.
void QuestsItemCountChanged(int32_t itemId);
