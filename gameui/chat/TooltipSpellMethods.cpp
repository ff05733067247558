// The spell, buff, talent and action methods of the tooltip: none yet, so
// the method table holds the general, item and unit methods alone.

#include "gameui/chat/Tooltip.h"

const TOOLTIPMETHODROWS g_tooltipSpellMethods = {nullptr, 0};
