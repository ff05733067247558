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

-- While the menu is open it takes every key, so that the movement keys and
-- the other bindings rest; Escape closes it.
function GameMenu_OnKeyDown(key)
    if ( key == "ESCAPE" ) then
        HideUIPanel(GameMenuFrame);
    end
end

function GameMenu_Logout()
    HideUIPanel(GameMenuFrame);
    if ( Logout ) then
        Logout();
    end
end

-- The settings the menu turns on and off: the setting, its button and its
-- name (left as they are by a client without settings).
GameMenuSettings = {
    { cvar = "MasterSoundEffects", button = "GameMenuButtonSound", text = "SOUND_EFFECTS" },
    { cvar = "EnableMusic", button = "GameMenuButtonMusic", text = "MUSIC" },
};

function GameMenu_UpdateSettings()
    if ( not GetCVar ) then
        return;
    end
    for _, setting in ipairs(GameMenuSettings) do
        local state = GAMEMENU_OFF;
        if ( GetCVar(setting.cvar) == "1" ) then
            state = GAMEMENU_ON;
        end
        getglobal(setting.button):SetText(getglobal(setting.text) .. ": " .. state);
    end
end

function GameMenu_ToggleSetting(cvar)
    if ( not GetCVar or not SetCVar ) then
        return;
    elseif ( GetCVar(cvar) == "1" ) then
        SetCVar(cvar, "0");
    else
        SetCVar(cvar, "1");
    end
    GameMenu_UpdateSettings();
end
