-- The game menu and the interface's windows: Escape closes the open window,
-- or with none open shows the menu.

-- Windows Escape closes, in the order it closes them.
UIPanelWindows = { "LootFrame", "MerchantFrame", "QuestFrame", "ContainerFrame1", "GameMenuFrame" };

function ShowUIPanel(frame)
    if ( frame ) then
        frame:Show();
    end
end

function HideUIPanel(frame)
    if ( frame ) then
        frame:Hide();
    end
end

function ToggleGameMenu()
    if ( ChatFrameEditBox:IsShown() ) then
        ChatEdit_Close(ChatFrameEditBox);
        return;
    end
    for _, name in ipairs(UIPanelWindows) do
        local frame = getglobal(name);
        if ( frame and frame:IsShown() ) then
            HideUIPanel(frame);
            return;
        end
    end
    ShowUIPanel(GameMenuFrame);
end

function GameMenu_Logout()
    HideUIPanel(GameMenuFrame);
    if ( Logout ) then
        Logout();
    end
end
