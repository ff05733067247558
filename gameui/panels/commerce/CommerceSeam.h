// What the trade and commerce room shows the other rooms, read only: the
// open vendor and the items of its rows, the open banker, the items of the
// trade window, the mail being written and the inbox, and the auction
// house's sell slot and listings. The room's state stays in Commerce.h and
// PanelTrade.h, which no other room includes.
#pragma once

#include <cstdint>

// The trade window's slots; the 7th is not traded, only enchanted.
constexpr uint32_t TRADE_SLOTS = 7;

// An item a list shows without an object of its own: its id and the
// instance values of the listing.
struct COMMERCELISTEDITEM {
    uint32_t itemId;
    uint32_t enchantment;
    uint32_t charges;
    uint32_t randomProperties;
};

// An item the trade partner offers, as the trade window shows it.
struct COMMERCETRADEITEM {
    uint32_t itemId;
    uint32_t enchantment;
    uint64_t creator;
    int32_t wrapped;
    uint64_t giftCreator;
    uint32_t randomProperties;
    int32_t charges;
};

// The open vendor (0: none) and the item of its row from 0 (0: none).
uint64_t CommerceMerchant();
int32_t CommerceMerchantItem(int32_t row);
// The open banker (0: none).
uint64_t CommerceBanker();
// The trade partner (0: no trade), the player's item object of a trade slot
// (0: none), the partner's item of a slot (false: none) and the enchantment
// proposed to a side (0 the partner's items, 1 the player's).
uint64_t CommerceTradePartner();
uint64_t CommerceTradePlayerItem(uint32_t slot);
bool CommerceTradeTargetItem(uint32_t slot, COMMERCETRADEITEM* out);
int32_t CommerceTradeProposedEnchantment(uint32_t side);
// The item object of the mail being written (0: none) and the item of an
// inbox mail from 0 (false: none).
uint64_t CommerceMailSendItem();
bool CommerceInboxItem(uint32_t index, COMMERCELISTEDITEM* out);
// The item object in the auction house's sell slot (0: none) and the item
// of a listing from 0 of the list "owner", "bidder" or "list" (false: none).
uint64_t CommerceAuctionSellItem();
bool CommerceAuctionItem(const char* list, uint32_t index, COMMERCELISTEDITEM* out);
