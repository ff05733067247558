-- The game's tooltip: the unit under the mouse in the world, above the
-- backpack's corner.

function GameTooltip_OnLoad()
    this:RegisterEvent("UPDATE_MOUSEOVER_UNIT");
end

function GameTooltip_SetDefaultAnchor(tooltip)
    tooltip:SetOwner(UIParent, "ANCHOR_NONE");
    tooltip:SetPoint("BOTTOMRIGHT", "UIParent", "BOTTOMRIGHT", -16, 270);
end

function GameTooltip_OnEvent(event)
    if ( event == "UPDATE_MOUSEOVER_UNIT" and UnitExists("mouseover") ) then
        GameTooltip_SetDefaultAnchor(GameTooltip);
        GameTooltip:SetUnit("mouseover");
        GameTooltip:Show();
    end
end
