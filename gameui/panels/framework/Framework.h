// The panel framework, the common floor of the panel rooms: the one
// interaction target with its distance rule and the money table. The rooms'
// shared conventions have PanelInternal.h; the order in which the interface
// core runs the panels has gameui/panels/PanelOrder.h.
#pragma once

#include <cstdint>

//                      interface: the interaction target
// Squared reach of an NPC or object window, and of a trade partner.
constexpr float PANEL_INTERACT_DIST_SQ = 30.8642f;
constexpr float PANEL_TRADE_DIST_SQ = 123.4568f;
// Setting a target closes the open interaction first; a squared distance of
// 0 or less is never checked.
void PanelsSetInteractTarget(uint64_t guid, float maxDistSq);
// Closes the interaction only when the GUID is the current target.
void PanelsClearInteractTarget(uint64_t guid);
// Closes the window whose owner is the target, then forgets the target.
void PanelsCloseInteraction();
// The world frame's layer update: closes the interaction when its object is
// gone or disabled, the active player is missing, or (for anything but an
// item) the squared distance is greater than the stored one.
void PanelsUpdateInteractTarget();
uint64_t PanelsInteractTarget();
float PanelsInteractMaxDist();

//                      interface: money
constexpr int32_t MAX_CURRENCY_TYPES = 3;  // copper, silver, gold
void LootInitialize();
void LootDestroy();
int32_t CurrencyTotal(const int32_t coins[MAX_CURRENCY_TYPES]);
void CurrencyBreakdown(int32_t copper, int32_t coins[MAX_CURRENCY_TYPES]);
// The global string key of a denomination; "ERROR_CAPS" outside 0 to 2.
const char* CurrencyAbbreviation(int32_t denomination);
