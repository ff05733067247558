-- The vendor's window: the wares with their prices; a left or right click
-- buys one. While it is open, a click on a bag slot sells that item
-- (ContainerFrame.lua).

function MerchantFrame_OnLoad()
    this:RegisterEvent("MERCHANT_SHOW");
    this:RegisterEvent("MERCHANT_UPDATE");
    this:RegisterEvent("MERCHANT_CLOSED");
end

function MerchantFrame_OnEvent(event)
    if ( event == "MERCHANT_SHOW" ) then
        ShowUIPanel(MerchantFrame);
        ShowUIPanel(ContainerFrame1);
        MerchantFrame_Update();
    elseif ( event == "MERCHANT_UPDATE" ) then
        MerchantFrame_Update();
    elseif ( event == "MERCHANT_CLOSED" ) then
        HideUIPanel(MerchantFrame);
    end
end

function MerchantFrame_Update()
    MerchantFrameName:SetText(UnitName("npc") or "");
    local count = GetMerchantNumItems() or 0;
    for index = 1, 6 do
        local button = getglobal("MerchantItem" .. index);
        if ( index <= count ) then
            local name, texture, price = GetMerchantItemInfo(index);
            getglobal(button:GetName() .. "Icon"):SetTexture(texture);
            getglobal(button:GetName() .. "Text"):SetText((name or "") .. "\n" .. FormatMoney(price));
            button:Show();
        else
            button:Hide();
        end
    end
end

function MerchantItem_OnClick()
    BuyMerchantItem(this:GetID());
end

function MerchantFrame_OnHide()
    CloseMerchant();
end
