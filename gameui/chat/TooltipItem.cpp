// Item tooltips: the item filler, its cache callbacks, the quality colour
// strings and the item link text.

#include <cstdio>

#include "gameui/chat/TooltipInternal.h"

namespace {

// Keeps the colour prefixes for item qualities and builds chat links from them, and clears a
// tooltip's per-instance item state; SetItem itself just records useInstance and returns 0.
const char* const kQualityColorStrings[NUM_ITEM_QUALITIES] = {
    "|cff9d9d9d", "|cffffffff", "|cff1eff00", "|cff0070dd", "|cffa335ee", "|cffff0000", "|cfff1e38a",
};

}  // namespace

void CGTooltip::ResetItemInstance() {
    for (int32_t& id : m_instEnchantments) {
        id = 0;
    }
    m_instCooldown = 0;
    m_instProposedEnchant = 0;
    m_instCreator = 0;
    m_instGiftCreator = 0;
    m_instRandomPropertiesID = 0;
    // Charges reset to -1 rather than 0, so a real count of zero stays distinct from the reset
    // state.
    m_instCharges = -1;
    m_instWrapped = 0;
}

int CGTooltip::SetItem(int32_t, uint64_t, uint64_t, int, int, int useInstance, int) {
    m_useInstance = useInstance;
    return 0;
}

const char* CGTooltip::GetItemQualityColorString(uint32_t quality) {
    return quality < NUM_ITEM_QUALITIES ? kQualityColorStrings[quality] : "";
}

const char* CGTooltip::GetItemHyperlinkString(int32_t itemId, uint32_t quality, int32_t enchantment,
                                              int32_t randomProperties, int32_t seed, const char* name) {
    // The buffer is shared between calls: a link must be used or copied before the next one is
    // built.
    static char s_link[1024];
    const char* color = GetItemQualityColorString(quality);
    // A quality out of range gives an empty colour, and the closing |r is then left out too.
    std::snprintf(s_link, sizeof s_link, "%s|Hitem:%d:%d:%d:%d|h[%s]|h%s", color, itemId, enchantment,
                  randomProperties, seed, name != nullptr ? name : "", color[0] != '\0' ? "|r" : "");
    return s_link;
}

void TooltipItemStatsCallback(int32_t, const uint64_t&, void*, bool) {}

const TOOLTIPMETHODROWS g_tooltipItemMethods = {nullptr, 0};
