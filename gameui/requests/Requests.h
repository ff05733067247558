#ifndef GAMEUI_REQUESTS_REQUESTS_H
#define GAMEUI_REQUESTS_REQUESTS_H

// The player's requests from the interface: logout and quit, bug reports
// and GM tickets, the small requests of the server or the character (played
// time, a money split, a random roll, standing, sheathing, the PvP flag,
// vocal emotes), trades the scripts or a click with the cursor's contents
// ask for, and the spell waiting for its target cast on an item. The trade
// protocol's calls come in the table CGGameUI::SetTrade takes.

#include <cstdint>

//                      interface: player requests
uint32_t SplitMoneyAmount(const char* text);
int32_t GameUIVocalCategory(const char* name);

//                      interface: trades from the interface
void GameUIOfferTrade(uint64_t guid);
void GameUICancelTrade();

//                      interface: the item waiting to have its enchantment replaced
void ItemCastsReset();

#endif
