-- The loot window: the coins and items of what is looted, one button each;
-- a click takes the slot (the loot buttons do that themselves), and the
-- window closes when the loot does.

function LootFrame_OnLoad()
    this:RegisterEvent("LOOT_OPENED");
    this:RegisterEvent("LOOT_SLOT_CLEARED");
    this:RegisterEvent("LOOT_CLOSED");
end

function LootFrame_OnEvent(event)
    if ( event == "LOOT_OPENED" ) then
        ShowUIPanel(LootFrame);
        LootFrame_Update();
    elseif ( event == "LOOT_SLOT_CLEARED" ) then
        LootFrame_Update();
    elseif ( event == "LOOT_CLOSED" ) then
        HideUIPanel(LootFrame);
    end
end

function LootFrame_Update()
    local count = GetNumLootItems() or 0;
    for index = 1, 4 do
        local button = getglobal("LootButton" .. index);
        local texture, name, quantity = nil, nil, 0;
        if ( index <= count ) then
            texture, name, quantity = GetLootSlotInfo(index);
        end
        if ( texture or (name and name ~= "") ) then
            getglobal(button:GetName() .. "Icon"):SetTexture(texture);
            if ( quantity and quantity > 1 ) then
                name = quantity .. " " .. (name or "");
            end
            getglobal(button:GetName() .. "Text"):SetText(name or "");
            button:Show();
        else
            button:Hide();
        end
    end
end

function LootFrame_OnHide()
    CloseLoot();
end
