// The panels' order: how the game interface starts, enters, leaves and
// stops them, their script function tables, the objects' upward entries
// they serve and the closing of the window whose owner was the interaction
// target. The interaction target itself, money and the shared conventions
// are the framework's (framework/).

#include <cmath>
#include <cstdio>
#include <cstring>

#include "db/ClientDB.h"
#include "dbcache/DBCache.h"
#include "gameui/GameUI.h"
#include "gameui/chat/Chat.h"
#include "gameui/panels/PanelOrder.h"
#include "gameui/panels/character/Character.h"
#include "gameui/panels/character/PanelCharacter.h"
#include "gameui/panels/commerce/Commerce.h"
#include "gameui/panels/commerce/PanelTrade.h"
#include "gameui/panels/framework/Framework.h"
#include "gameui/panels/framework/PanelInternal.h"
#include "gameui/panels/groups/Groups.h"
#include "gameui/panels/groups/PanelPetition.h"
#include "gameui/panels/quests/Quests.h"
#include "gameui/panels/skills/Skills.h"
#include "gameui/tooltips/Tooltip.h"
#include "objects/Objects.h"
#include "worldframe/maps/TaxiMap.h"
#include "ui/FrameScript.h"

namespace {


void OpenLoot(uint64_t object, uint32_t copper, uint32_t lootType) {
    CGObject_C* o = OBJECT_PTR(object);
    if (o != nullptr && o->IsA(TYPE_UNIT)) {
        GameUITarget(object, 0);
    }
    CGLootInfo::SetObject(object, copper, lootType);
}

uint64_t LootObject() { return CGLootInfo::Object(); }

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
    imports.setInteractTarget = PanelsSetInteractTarget;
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
// Closing windows

namespace {

// The first window whose owner is `old` closes, in the interface core's
// order.
void CloseWindowsOf(uint64_t old) {
    if (old == 0) {
        return;
    }
    if (CGTradeInfo::TradingPlayer() == old) {
        CGTradeInfo::SetTradePartner(0);
    } else if (CGItemText::Item() == old) {
        CGItemText::SetItem(0, 0);
    } else if (CGGossipInfo::Npc() == old) {
        CGGossipInfo::SetGossip(0);
    } else if (CGQuestInfo::Npc() == old) {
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
void PanelsCloseWindowsOf(uint64_t old) { CloseWindowsOf(old); }
