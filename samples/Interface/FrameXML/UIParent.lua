-- The game's tooltip: the unit or game object under the mouse in the world,
-- above the backpack's corner (the game fills an object's lines itself once
-- the tooltip has its place).

function GameTooltip_OnLoad()
    this:RegisterEvent("UPDATE_MOUSEOVER_UNIT");
    this:RegisterEvent("TOOLTIP_ANCHOR_DEFAULT");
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
    elseif ( event == "TOOLTIP_ANCHOR_DEFAULT" ) then
        GameTooltip_SetDefaultAnchor(GameTooltip);
    end
end

-- The game's refusals in red, its notices in yellow (arg1 the worded text),
-- each drawn for a few seconds before it fades: a message frame keeps a
-- message given no hold time.
UIERRORS_HOLD_TIME = 4;

function UIErrorsFrame_OnLoad()
    this:RegisterEvent("UI_ERROR_MESSAGE");
    this:RegisterEvent("UI_INFO_MESSAGE");
end

function UIErrorsFrame_OnEvent(event)
    if ( event == "UI_ERROR_MESSAGE" ) then
        this:AddMessage(arg1 or "", 1.0, 0.1, 0.1, 1.0, UIERRORS_HOLD_TIME);
    else
        this:AddMessage(arg1 or "", 1.0, 1.0, 0.0, 1.0, UIERRORS_HOLD_TIME);
    end
end
