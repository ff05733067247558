// The trade and commerce room's answers to the other rooms.

#include <strings.h>

#include "gameui/panels/commerce/Commerce.h"
#include "gameui/panels/commerce/CommerceSeam.h"
#include "gameui/panels/commerce/PanelTrade.h"

// Answers other rooms' questions by reading the trade and commerce classes without changing them.
// Single values are passed straight on from a getter, while item details are copied into a struct
// the caller owns, so no pointer into the lists leaves this room. The functions that fill a struct
// return false when there is no item and then leave the struct untouched, so callers must check
// the result first.
uint64_t CommerceMerchant() { return CGMerchantInfo::Merchant(); }

int32_t CommerceMerchantItem(int32_t row) { return CGMerchantInfo::GetItemID(row); }

uint64_t CommerceBanker() { return CGBankInfo::Banker(); }

uint64_t CommerceTradePartner() { return CGTradeInfo::TradingPlayer(); }

uint64_t CommerceTradePlayerItem(uint32_t slot) { return CGTradeInfo::PlayerItem(slot); }

bool CommerceTradeTargetItem(uint32_t slot, COMMERCETRADEITEM* out) {
    // The slot is tested first, so an index of 7 or more never reaches the arrays. An item id of 0
    // marks an empty slot.
    if (slot >= TRADE_SLOTS || CGTradeInfo::m_targetItems[slot] == 0) {
        return false;
    }
    out->itemId = CGTradeInfo::m_targetItems[slot];
    out->enchantment = CGTradeInfo::m_targetItemEnchantment[slot];
    out->creator = CGTradeInfo::m_targetItemCreator[slot];
    out->wrapped = CGTradeInfo::m_targetItemWrapped[slot];
    out->giftCreator = CGTradeInfo::m_targetItemGiftCreator[slot];
    out->randomProperties = CGTradeInfo::m_targetItemRandomPropertiesID[slot];
    out->charges = CGTradeInfo::m_targetItemCharges[slot];
    return true;
}

int32_t CommerceTradeProposedEnchantment(uint32_t side) { return Trade_C_GetProposedEnchantment(side); }

uint64_t CommerceMailSendItem() { return CGMailInfo::SendItem(); }

bool CommerceInboxItem(uint32_t index, COMMERCELISTEDITEM* out) {
    const CGMailInfo::MailboxItemInfo* mail = CGMailInfo::InboxItem(index);
    if (mail == nullptr) {
        return false;
    }
    *out = {mail->itemId, mail->enchantmentId, mail->spellCharges, mail->randomPropertyId};
    return true;
}

uint64_t CommerceAuctionSellItem() { return CGAuctionHouse::SellItem(); }

bool CommerceAuctionItem(const char* list, uint32_t index, COMMERCELISTEDITEM* out) {
    // NUM_LISTS stays in place when the text matches no list, so an unknown name ends in false and
    // does not fall through to the browse list. The names are matched without regard to case.
    CGAuctionHouse::LIST which = CGAuctionHouse::NUM_LISTS;
    if (strcasecmp(list, "owner") == 0) {
        which = CGAuctionHouse::LIST_OWNER;
    } else if (strcasecmp(list, "bidder") == 0) {
        which = CGAuctionHouse::LIST_BIDDER;
    } else if (strcasecmp(list, "list") == 0) {
        which = CGAuctionHouse::LIST_BROWSE;
    }
    const CGAuctionHouse::AuctionItemInfo* entry =
        which != CGAuctionHouse::NUM_LISTS ? CGAuctionHouse::Entry(which, index) : nullptr;
    if (entry == nullptr) {
        return false;
    }
    *out = {entry->itemId, entry->enchantmentId, entry->spellCharges, entry->randomPropertyId};
    return true;
}
