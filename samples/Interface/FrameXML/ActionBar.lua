-- The action bar: six buttons at the bottom middle for the first six action
-- slots, each showing its slot's icon and using it when clicked or when its
-- key (1 to 6) is pressed. The action functions may be missing from a
-- client; the bar then stays empty and every use does nothing.

NUM_SAMPLE_ACTION_BUTTONS = 6;

function ActionButton_Update(button)
    local icon = getglobal(button:GetName() .. "Icon");
    local texture = nil;
    if ( GetActionTexture ) then
        texture = GetActionTexture(button:GetID());
    end
    if ( texture ) then
        icon:SetTexture(texture);
        icon:Show();
    else
        icon:Hide();
    end
    ActionButton_UpdateUsable(button);
end

-- A usable action shows at full colour; one short of mana in blue, any
-- other unusable one grey.
function ActionButton_UpdateUsable(button)
    local icon = getglobal(button:GetName() .. "Icon");
    local usable, notEnoughMana = nil, nil;
    if ( IsUsableAction ) then
        usable, notEnoughMana = IsUsableAction(button:GetID());
    end
    if ( usable ) then
        icon:SetVertexColor(1.0, 1.0, 1.0);
    elseif ( notEnoughMana ) then
        icon:SetVertexColor(0.5, 0.5, 1.0);
    else
        icon:SetVertexColor(0.4, 0.4, 0.4);
    end
end

function ActionButton_OnLoad()
    getglobal(this:GetName() .. "HotKey"):SetText(this:GetID());
    this:RegisterEvent("PLAYER_ENTERING_WORLD");
    this:RegisterEvent("ACTIONBAR_SLOT_CHANGED");
    this:RegisterEvent("ACTIONBAR_PAGE_CHANGED");
    this:RegisterEvent("ACTIONBAR_UPDATE_USABLE");
    this:RegisterEvent("ACTIONBAR_UPDATE_STATE");
    this:RegisterEvent("UNIT_MANA");
    ActionButton_Update(this);
end

function ActionButton_OnEvent(event)
    if ( event == "ACTIONBAR_SLOT_CHANGED" and arg1 ~= this:GetID() ) then
        return;
    end
    if ( event == "UNIT_MANA" and arg1 ~= "player" ) then
        return;
    end
    if ( event == "ACTIONBAR_UPDATE_USABLE" or event == "ACTIONBAR_UPDATE_STATE" or event == "UNIT_MANA" ) then
        ActionButton_UpdateUsable(this);
    else
        ActionButton_Update(this);
    end
end

-- The key of a button (ACTIONBUTTON1 to 6) and its click.
function ActionButton_Use(id)
    if ( UseAction ) then
        UseAction(id, 1);
    end
end
