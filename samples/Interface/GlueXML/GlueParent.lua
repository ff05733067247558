-- The glue screens' parent: one frame per screen name the glue manager
-- sends, and the status dialog it opens, updates and closes.

GlueScreenFrames = {
    login = "AccountLogin",
    charselect = "CharacterSelect",
    charcreate = "CharacterCreate",
};

function GlueParent_OnLoad()
    this:RegisterEvent("SET_GLUE_SCREEN");
    this:RegisterEvent("OPEN_STATUS_DIALOG");
    this:RegisterEvent("UPDATE_STATUS_DIALOG");
    this:RegisterEvent("CLOSE_STATUS_DIALOG");
    this:RegisterEvent("DISCONNECTED_FROM_SERVER");
end

-- Shows the frame of the named screen and hides the others; an unknown name
-- leaves the screens as they are. A screen named again while it is shown
-- runs its hide and show steps again: the glue manager names the character
-- screen anew after a realm change, and only its show step asks for the
-- new realm's characters (and so closes the status dialog).
function SetGlueScreen(name)
    local shown = GlueScreenFrames[name];
    if ( not shown ) then
        return;
    end
    for screen, frameName in pairs(GlueScreenFrames) do
        local frame = getglobal(frameName);
        if ( frame and frameName ~= shown ) then
            frame:Hide();
        end
    end
    local frame = getglobal(shown);
    if ( frame:IsShown() ) then
        frame:Hide();
    end
    frame:Show();
    SetCurrentScreen(name);
end

function GlueParent_OnEvent(event)
    if ( event == "SET_GLUE_SCREEN" ) then
        SetGlueScreen(arg1);
    elseif ( event == "OPEN_STATUS_DIALOG" ) then
        GlueStatusDialog_Open(arg1, arg2);
    elseif ( event == "UPDATE_STATUS_DIALOG" ) then
        if ( arg1 ) then
            GlueStatusDialogText:SetText(arg1);
        end
    elseif ( event == "CLOSE_STATUS_DIALOG" ) then
        GlueStatusDialog:Hide();
    elseif ( event == "DISCONNECTED_FROM_SERVER" ) then
        GlueStatusDialog_Open("OKAY", DISCONNECTED);
        SetGlueScreen("login");
    end
end

-- button: the key of the button's text ("OKAY" or "CANCEL").
function GlueStatusDialog_Open(button, text)
    GlueStatusDialogText:SetText(text or "");
    GlueStatusDialogButton:SetText(getglobal(button or "OKAY") or OKAY);
    GlueStatusDialog:Show();
end

function GlueStatusDialog_OnClick()
    GlueStatusDialog:Hide();
    StatusDialogClick();
end

-- Asks before a step: text the question, accept the accept button's text,
-- onAccept what the accept button runs.
function GlueConfirmDialog_Open(text, accept, onAccept)
    GlueConfirmDialogText:SetText(text or "");
    GlueConfirmDialogAccept:SetText(accept or OKAY);
    GlueConfirmDialogCancel:SetText(CANCEL);
    GlueConfirmDialog.onAccept = onAccept;
    GlueConfirmDialog:Show();
end

function GlueConfirmDialog_OnAccept()
    local onAccept = GlueConfirmDialog.onAccept;
    GlueConfirmDialog.onAccept = nil;
    GlueConfirmDialog:Hide();
    if ( onAccept ) then
        onAccept();
    end
end
