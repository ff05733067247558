// The spell, buff, talent and action methods of the tooltip: none yet, so
// the method table holds the general, item and unit methods alone, and no
// spell has been shown.

#include "gameui/chat/Tooltip.h"

uint32_t CGTooltip::m_spellID = 0;

const TOOLTIPMETHODROWS g_tooltipSpellMethods = {nullptr, 0};
