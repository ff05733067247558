-- The backpack (bag 0): its sixteen slots and the purse. The bag functions
-- may be missing from a client; the slots then stay empty.

function ToggleBackpack()
    if ( ContainerFrame1:IsShown() ) then
        HideUIPanel(ContainerFrame1);
    else
        ShowUIPanel(ContainerFrame1);
    end
end

function ContainerFrame_OnLoad()
    this:RegisterEvent("BAG_UPDATE");
    this:RegisterEvent("PLAYER_MONEY");
    this:RegisterEvent("UNIT_INVENTORY_CHANGED");
    this:RegisterEvent("PLAYER_ENTERING_WORLD");
end

-- Copper as "g s c", the parts that are not 0 (copper alone as "0c").
function FormatMoney(copper)
    copper = copper or 0;
    local gold = math.floor(copper / 10000);
    local silver = math.floor((copper % 10000) / 100);
    local rest = copper % 100;
    local text = "";
    if ( gold > 0 ) then text = text .. gold .. GOLD_AMOUNT_SYMBOL .. " "; end
    if ( silver > 0 ) then text = text .. silver .. SILVER_AMOUNT_SYMBOL .. " "; end
    if ( rest > 0 or text == "" ) then text = text .. rest .. COPPER_AMOUNT_SYMBOL; end
    return text;
end

function ContainerFrame_Update(frame)
    local name = frame:GetName();
    local bag = frame:GetID();
    for slot = 1, 16 do
        local button = getglobal(name .. "Item" .. slot);
        local icon = getglobal(button:GetName() .. "Icon");
        local count = getglobal(button:GetName() .. "Count");
        local texture, itemCount = nil, nil;
        if ( GetContainerItemInfo ) then
            texture, itemCount = GetContainerItemInfo(bag, slot);
        end
        if ( texture ) then
            icon:SetTexture(texture);
            icon:Show();
        else
            icon:Hide();
        end
        if ( itemCount and itemCount > 1 ) then
            count:SetText(itemCount);
        else
            count:SetText("");
        end
    end
    if ( GetMoney ) then
        getglobal(name .. "Money"):SetText(FormatMoney(GetMoney()));
    end
end

-- A left or right click uses the item; with a vendor's window open that
-- sells it.
function ContainerItemButton_OnClick(button)
    if ( UseContainerItem ) then
        UseContainerItem(this:GetParent():GetID(), this:GetID());
    end
end

-- The item of the slot under the mouse, in the tooltip beside the slot.
function ContainerItemButton_OnEnter()
    GameTooltip:SetOwner(this, "ANCHOR_LEFT");
    if ( GameTooltip.SetBagItem ) then
        GameTooltip:SetBagItem(this:GetParent():GetID(), this:GetID());
    end
    GameTooltip:Show();
end
