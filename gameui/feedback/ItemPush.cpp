// The item push: an item arriving in the player's bags becomes the
// ITEM_PUSH event and a loot line in chat; another member's looted item a
// loot line. A push whose item record is not cached yet waits for it.

#include <algorithm>
#include <vector>

#include "db/ClientDB.h"
#include "dbcache/DBCache.h"
#include "gameui/GameUIInternal.h"
#include "gameui/chat/Chat.h"
#include "gameui/feedback/Feedback.h"
#include "objects/Objects.h"
#include "ui/FrameScript.h"

using namespace gameui;

namespace {

constexpr uint32_t EVENT_ITEM_PUSH = 238;
constexpr uint32_t kChatLoot = 23;
constexpr uint32_t kBackpack = 255;

struct PENDINGPUSH {
    uint64_t player;
    uint32_t bagSlot;
    int32_t itemId;
    int32_t extra;
    uint32_t randomProperty;
    int32_t pushed;
    int32_t announce;
};
// Pushes waiting for their item records; each is freed when its lookup
// answers, found or not, or when the game ends.
std::vector<PENDINGPUSH*> s_pending;

void Forget(PENDINGPUSH* push) {
    s_pending.erase(std::remove(s_pending.begin(), s_pending.end(), push), s_pending.end());
    delete push;
}

void ItemPushItemStatsCallback(int32_t, const uint64_t&, void* param, bool found) {
    auto* push = static_cast<PENDINGPUSH*>(param);
    if (std::find(s_pending.begin(), s_pending.end(), push) == s_pending.end()) {
        return;  // the game that asked has ended
    }
    PENDINGPUSH copy = *push;
    Forget(push);
    if (found) {
        CGGameUI::OnItemPush(copy.player, copy.bagSlot, copy.itemId, copy.extra, copy.randomProperty, copy.pushed,
                             copy.announce);
    }
}

// One loot line from a localised text: the text is the interface's, so it
// goes through the checked formatter with the values it may name.
void LootLine(const char* key, const QSTRARG* args, uint32_t count) {
    if (!CGGameUI::IsInitialized()) {
        return;
    }
    const char* format = FrameScript_GetText(key, -1, FRAMESCRIPT_GENDER_NONE);
    if (format == nullptr || format[0] == 0) {
        return;
    }
    char line[260];
    QStrFormatArgs(line, sizeof line, format, args, count, QSTRFORMAT_TEXT);
    AddChatLine(line, kChatLoot);
}

// The tutorials of an item arriving in the player's bags: always the bag
// one, then those of a usable, wearable or special item.
void PushTutorials(const ItemStats_C& stats, int32_t itemId) {
    constexpr int32_t kSpecialItem = 6948;
    constexpr uint32_t kEquipSlots = (1u << 23) - 1;
    CGTutorial::TriggerTutorial(TUTORIAL_ITEM_PUSHED);
    for (uint32_t i = 0; i < NUM_ITEM_SPELLS; ++i) {
        if (stats.m_spellID[i] != 0 && stats.m_spellTrigger[i] == 0) {
            CGTutorial::TriggerTutorial(TUTORIAL_ITEM_USABLE);
            break;
        }
    }
    int32_t type = stats.m_inventoryType;
    if (type >= 0 && type < int32_t(NUM_INVENTORY_TYPES) && (g_ITEMTYPEARRAY[type] & kEquipSlots) != 0) {
        CGTutorial::TriggerTutorial(TUTORIAL_ITEM_WEARABLE);
    }
    if (stats.m_classID == 1) {
        CGTutorial::TriggerTutorial(TUTORIAL_ITEM_CLASS1);
    }
    if (itemId == kSpecialItem) {
        CGTutorial::TriggerTutorial(TUTORIAL_ITEM_SPECIAL);
    }
}

}  // namespace

/// An item arrived in a player's bags (or was looted by another member).
void CGGameUI::OnItemPush(uint64_t player, uint32_t bagSlot, int32_t itemId, int32_t extra, uint32_t randomProperty,
                          int32_t pushed, int32_t announce) {
    const ItemStats_C* stats = g_itemDBCache.GetRecord(itemId);
    if (stats == nullptr) {
        auto* push = new PENDINGPUSH{player, bagSlot & 0xFFu, itemId, extra, randomProperty, pushed, announce};
        s_pending.push_back(push);
        if (g_itemDBCache.GetRecord(itemId, player, ItemPushItemStatsCallback, push) != nullptr ||
            std::find(s_pending.begin(), s_pending.end(), push) == s_pending.end()) {
            return;
        }
        // An id the cache never asks for (0) gets no answer: the push is dropped.
        if (itemId == 0) {
            Forget(push);
        }
        return;
    }
    if (ClntObjMgrGetCurrent() == nullptr || OBJECT_PTR(player) == nullptr) {
        return;
    }
    char name[256];
    CGItem_C::GetFullItemName(name, sizeof name, itemId, int32_t(randomProperty));
    // Items of quality 3 and above show in their quality's colour.
    constexpr int32_t kColouredQuality = 3;
    const char* colour =
        stats->m_quality >= kColouredQuality ? CGTooltip::GetItemQualityColorString(uint32_t(stats->m_quality)) : "";
    const char* closing = colour[0] != 0 ? "|r" : "";
    if (player != ClntObjMgrGetActivePlayer()) {
        if (pushed == 0 && announce != 0) {
            const char* unit = GetObjectName(player);
            const QSTRARG args[] = {QStrArg(unit != nullptr ? unit : ""),
                                    QStrArg(colour),
                                    QStrArg(itemId),
                                    QStrArg(0),
                                    QStrArg(randomProperty),
                                    QStrArg(extra),
                                    QStrArg(name),
                                    QStrArg(closing)};
            LootLine("LOOT_ITEM", args, 8);
        }
        return;
    }
    if (IsInitialized()) {
        const char* folder = ClientDBStringLookup(3);
        folder = folder != nullptr ? folder : "";
        const char* art = CGItem_C::GetInventoryArt(stats->m_displayInfoID);
        char icon[260];
        QStrFormat(icon, sizeof icon, "%s%s%s", folder, folder[0] != 0 ? "\\" : "", art != nullptr ? art : "");
        FrameScript_SignalEvent(EVENT_ITEM_PUSH, "%d%s", bagSlot == kBackpack ? 0 : int32_t(bagSlot) + 1, icon);
    }
    if (announce != 0) {
        const QSTRARG args[] = {QStrArg(colour), QStrArg(itemId), QStrArg(0),      QStrArg(randomProperty),
                                QStrArg(extra),  QStrArg(name),   QStrArg(closing)};
        LootLine(pushed != 0 ? "LOOT_ITEM_PUSHED_SELF" : "LOOT_ITEM_SELF", args, 7);
    }
    PushTutorials(*stats, itemId);
}

/// Pushes still waiting are dropped with the game.
void ItemPushReset() {
    for (PENDINGPUSH* push : s_pending) {
        delete push;
    }
    s_pending.clear();
}

uint32_t ItemPushPending() { return uint32_t(s_pending.size()); }
