// Unit, game object and corpse tooltips.

#include "gameui/chat/TooltipInternal.h"

// Remembers the GUID of the unit last given and returns 0 either way; objects and corpses are
// ignored.
int CGTooltip::SetUnit(uint64_t guid) {
    if (guid == m_unitGUID) {
        return 0;
    }
    m_unitGUID = guid;
    return 0;
}

const TOOLTIPMETHODROWS g_tooltipUnitMethods = {nullptr, 0};

void CGTooltip::SetObject(uint64_t) {}
void CGTooltip::SetCorpse(uint64_t) {}
