// What every panel shares: the order in which the game interface starts,
// enters, leaves and stops them, their script function tables, the one
// interaction target with its distance rule, money, and the script argument
// and item link conventions.

#include <cmath>
#include <cstdio>
#include <cstring>

#include "db/ClientDB.h"
#include "dbcache/DBCache.h"
#include "gameui/GameUI.h"
#include "gameui/chat/Chat.h"
#include "gameui/chat/Tooltip.h"
#include "gameui/panels/PanelInternal.h"
#include "gameui/panels/PanelCharacter.h"
#include "gameui/panels/PanelPetition.h"
#include "gameui/panels/PanelSkillsInternal.h"
#include "gameui/panels/PanelTrade.h"
#include "gameui/panels/Panels.h"
#include "objects/Objects.h"
#include "worldframe/maps/TaxiMap.h"
#include "ui/FrameScript.h"

namespace {

const int32_t kDenominations[MAX_CURRENCY_TYPES] = {1, 100, 10000};
bool s_lootInitialized = false;

void OpenLoot(uint64_t object, uint32_t copper, uint32_t lootType) {
    CGObject_C* o = OBJECT_PTR(object);
    if (o != nullptr && o->IsA(TYPE_UNIT)) {
        GameUITarget(object, 0);
    }
    CGLootInfo::SetObject(object, copper, lootType);
}

uint64_t LootObject() { return CGLootInfo::Object(); }

void CloseWindowsOf(uint64_t old, bool keepQuestDialog);

// Set while a quest page closes the other window of its giver.
bool s_keepQuestDialog = false;

// The quest handlers store a page before they name its giver, so a page
// that follows another of the same giver finds the dialog already replaced:
// whichever other window the giver owned closes as a change of target
// would close it, and the giver is the target again. The closing window
// releases the target, and that release must not reach the new page.
void QuestPageInteractTarget(uint64_t giver, float maxDistSq) {
    if (giver == 0 || giver != CGGameUI::GetInteractTarget()) {
        PanelsSetInteractTarget(giver, maxDistSq);
        return;
    }
    s_keepQuestDialog = true;
    CloseWindowsOf(giver, true);
    s_keepQuestDialog = false;
    if (CGGameUI::GetInteractTarget() != giver) {
        PanelsSetInteractTarget(giver, maxDistSq);
    }
}
uint64_t GossipNpc() { return CGGossipInfo::Npc(); }
uint64_t Banker() { return CGBankInfo::Banker(); }
uint64_t ItemTextItem() { return CGItemText::Item(); }

}  // namespace

/// The objects' calls the panels answer; the rest of the table is left as
/// the interface core set it.
void PanelsFillImports(GAMEUIIMPORTS& imports) {
    imports.parseQuestText = [](const char* text, char* out, uint32_t size, uint64_t guid) {
        out[0] = '\0';
        QuestParserParseText(text, out, size, guid);
    };
    imports.interactTarget = PanelsInteractTarget;
    imports.setInteractTarget = QuestPageInteractTarget;
    imports.clearInteractTarget = PanelsClearInteractTarget;
    imports.openLoot = OpenLoot;
    imports.closeLoot = CGLootInfo::CloseLoot;
    imports.clearLootSlot = CGLootInfo::ClearSlot;
    imports.coinsCleared = CGLootInfo::CoinsCleared;
    imports.lootObject = LootObject;
    imports.setGossip = CGGossipInfo::SetGossip;
    imports.gossipNpc = GossipNpc;
    imports.confirmAcceptQuest = CGQuestInfo::ConfirmAcceptQuest;
    imports.clearQuest = CGQuestLog::ClearQuest;
    imports.isQuestExpired = CGQuestLog::IsQuestExpiredByID;
    imports.setItemText = CGItemText::SetItem;
    imports.itemTextItem = ItemTextItem;
    imports.displayItemText = CGItemText::DisplayText;
    imports.setBanker = CGBankInfo::SetBanker;
    imports.banker = Banker;
    imports.setMerchant = CGMerchantInfo::SetMerchant;
    imports.updateItemQuantity = CGMerchantInfo::UpdateItemQuantity;
    imports.setMailObject = CGMailInfo::SetObject;
    imports.petClearActions = CGPetInfo::ClearActions;
    imports.petSetModeAndOrders = CGPetInfo::SetPetModeAndOrders;
    imports.petSetAction = [](uint32_t index, uint32_t action) { CGPetInfo::SetAction(index, action, 0); };
    imports.petSetPet = CGPetInfo::SetPet;
    imports.setTrainer = PanelsSetTrainer;
    PanelsChainRefresh(imports);
    PanelsChainTrade(imports);
    PanelsChainCharacter(imports);
    PanelsChainContainers(imports);
    PanelsFillPetitionImports(imports);
}

// ---------------------------------------------------------------------------
// The interaction target

// The game interface core keeps the one interaction target; the panels
// open and release it through these.
void PanelsSetInteractTarget(uint64_t guid, float maxDistSq) { CGGameUI::SetInteractTarget(guid, maxDistSq); }
void PanelsClearInteractTarget(uint64_t guid) { CGGameUI::ClearInteractTarget(guid); }
void PanelsCloseInteraction() { CGGameUI::CloseInteraction(); }
void PanelsUpdateInteractTarget() { CGGameUI::UpdateInteractTarget(); }
uint64_t PanelsInteractTarget() { return CGGameUI::GetInteractTarget(); }
float PanelsInteractMaxDist() { return CGGameUI::GetInteractMaxDist(); }

namespace {

// The first window whose owner is `old` closes, in the interface core's
// order; with `keepQuestDialog` the quest dialog is passed over (it already
// shows the giver's next page).
void CloseWindowsOf(uint64_t old, bool keepQuestDialog) {
    if (old == 0) {
        return;
    }
    if (CGTradeInfo::TradingPlayer() == old) {
        CGTradeInfo::SetTradePartner(0);
    } else if (CGItemText::Item() == old) {
        CGItemText::SetItem(0, 0);
    } else if (CGGossipInfo::Npc() == old) {
        CGGossipInfo::SetGossip(0);
    } else if (!keepQuestDialog && CGQuestInfo::Npc() == old) {
        CGQuestInfo::CloseQuest();
    } else if (CGMerchantInfo::Merchant() == old) {
        CGMerchantInfo::CloseMerchant();
    } else if (CGTaxiMap::m_unit == old) {
        CGTaxiMap::CloseMap();
    } else if (CGClassTrainer::Trainer() == old) {
        CGClassTrainer::SetTrainer(0, 0);
    } else if (CGBankInfo::Banker() == old) {
        CGBankInfo::SetBanker(0);
    } else if (CGGuildRegistrar::Registrar() == old) {
        CGGuildRegistrar::CloseRegistrar();
    } else if (CGTabardCreationFrame::Vendor() == old) {
        CGTabardCreationFrame::Close();
    } else if (CGMailInfo::Object() == old) {
        CGMailInfo::CloseMail(false);
    } else if (CGAuctionHouse::Auctioneer() == old) {
        CGAuctionHouse::CloseAuctionHouse();
    } else if (CGStableInfo::StableMaster() == old) {
        CGStableInfo::CloseStables();
    } else if (CGBattlefieldInfo::BattleMaster() == old) {
        CGBattlefieldInfo::CloseBattlefield();
    }
}

}  // namespace

/// The first window whose owner is the old interaction target closes, in
/// the interface core's order (the target is already forgotten, so a close
/// that releases it does nothing).
void PanelsCloseWindowsOf(uint64_t old) { CloseWindowsOf(old, s_keepQuestDialog); }

// ---------------------------------------------------------------------------
// Money

void LootInitialize() { s_lootInitialized = true; }
void LootDestroy() { s_lootInitialized = false; }

int32_t CurrencyTotal(const int32_t coins[MAX_CURRENCY_TYPES]) {
    int64_t total = 0;
    for (int32_t i = 0; i < MAX_CURRENCY_TYPES; ++i) {
        total += int64_t(coins[i]) * kDenominations[i];
    }
    return int32_t(uint32_t(uint64_t(total)));
}

void CurrencyBreakdown(int32_t copper, int32_t coins[MAX_CURRENCY_TYPES]) {
    int32_t rest = copper;
    for (int32_t i = MAX_CURRENCY_TYPES - 1; i >= 0; --i) {
        coins[i] = rest >= kDenominations[i] ? rest / kDenominations[i] : 0;
        rest -= coins[i] * kDenominations[i];
    }
}

const char* CurrencyAbbreviation(int32_t denomination) {
    static const char* const kKeys[MAX_CURRENCY_TYPES] = {"COPPER", "SILVER", "GOLD"};
    return denomination >= 0 && denomination < MAX_CURRENCY_TYPES ? kKeys[denomination] : "ERROR_CAPS";
}

// ---------------------------------------------------------------------------
// Shared conventions

namespace panelinternal {

void Signal(uint32_t slot) {
    if (FrameScript_HasContext() && slot < FrameScript_GetEventCount()) {
        FrameScript_SignalEvent(slot);
    }
}

void Signal(uint32_t slot, int32_t value) {
    if (FrameScript_HasContext() && slot < FrameScript_GetEventCount()) {
        FrameScript_SignalEvent(slot, "%d", int(value));
    }
}

uint32_t ToUnsigned(double value) {
    int64_t n = 0;
    if (FrameScript_ToInteger(value, 0, 4294967295, &n)) {
        return uint32_t(n);
    }
    return value > 0.0 ? 4294967295u : 0;
}

int32_t ToSigned(double value) {
    int64_t n = 0;
    if (FrameScript_ToInteger(value, INT32_MIN, INT32_MAX, &n)) {
        return int32_t(n);
    }
    return value > 0.0 ? INT32_MAX : (value < 0.0 ? INT32_MIN : 0);
}

uint32_t CheckIndex(lua_State* L, int position, const char* usage) {
    if (!lua_isnumber(L, position)) {
        FrameScript_DisplayError(L, "%s", usage);
    }
    return ToUnsigned(lua_tonumber(L, position));
}

void ItemLink(char* out, uint32_t size, uint32_t itemId, int32_t quality, int32_t enchant, uint32_t property,
              int32_t seed, const char* name) {
    const uint32_t q = quality >= 0 ? uint32_t(quality) : 0xFFFFFFFFu;
    QStrCopy(out, CGTooltip::GetItemHyperlinkString(int32_t(itemId), q, enchant, int32_t(property), seed, name), size);
}

const ItemStats_C* ItemRecord(uint32_t itemId, void (*callback)(int32_t, const uint64_t&, void*, bool), void* param) {
    return g_itemDBCache.GetRecord(int32_t(itemId), 0, callback, param);
}

namespace {

void IconPath(char* out, uint32_t size, const char* icon) {
    const char* folder = ClientDBStringLookup(3);
    const bool hasFolder = folder != nullptr && folder[0] != '\0';
    std::snprintf(out, size, "%s%s%s", hasFolder ? folder : "", hasFolder ? "\\" : "", icon);
}

}  // namespace

void ItemIcon(char* out, uint32_t size, uint32_t displayId) {
    IconPath(out, size, CGItem_C::GetInventoryArt(int32_t(displayId)));
}

const char* Text(const char* key) {
    if (FrameScript_HasContext()) {
        const char* text = FrameScript_GetText(key, -1, FRAMESCRIPT_GENDER_NONE);
        if (text != nullptr && text[0] != '\0') {
            return text;
        }
    }
    return key;
}

}  // namespace panelinternal
