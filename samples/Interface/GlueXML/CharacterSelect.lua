-- The character screen: the list the world server sent, one selected and
-- shown in the model frame; entering the world takes the selected one.

MAX_CHARACTERS_DISPLAYED = 10;
CharacterSelect_selected = 1;
-- Set when a character has just been made: the list that comes next holds
-- it last, and it is the one selected.
CharacterSelect_selectLast = nil;

function CharacterSelect_OnLoad()
    CharacterSelectEmpty:SetText(NO_CHARACTERS);
    CharacterSelectEnterWorld:SetText(ENTER_WORLD);
    CharacterSelectCreate:SetText(CREATE_NEW_CHARACTER);
    CharacterSelectDelete:SetText(DELETE_CHARACTER);
    CharacterSelectChangeRealm:SetText(CHANGE_REALM);
    CharacterSelectBack:SetText(BACK);
    this:RegisterEvent("CHARACTER_LIST_UPDATE");
    this:RegisterEvent("UPDATE_SELECTED_CHARACTER");
    this:RegisterEvent("SELECT_LAST_CHARACTER");
end

function CharacterSelect_OnShow()
    SetCharSelectModelFrame("CharacterSelectModel");
    -- The stand the selected character is linked onto; the list that
    -- follows puts the character on it.
    SetCharSelectBackground("Sample\\Stand.mdx");
    CharacterSelectModel:SetCamera(0);
    CharacterSelectRealmName:SetText(GetServerName() or "");
    GetCharacterListUpdate();
end

function CharacterSelect_OnEvent(event)
    if ( event == "CHARACTER_LIST_UPDATE" ) then
        CharacterSelect_UpdateList();
        local count = GetNumCharacters();
        if ( count > 0 ) then
            if ( CharacterSelect_selectLast ) then
                CharacterSelect_selected = count;
            elseif ( CharacterSelect_selected > count ) then
                CharacterSelect_selected = 1;
            end
            CharacterSelect_selectLast = nil;
            SelectCharacter(CharacterSelect_selected);
        end
    elseif ( event == "UPDATE_SELECTED_CHARACTER" ) then
        CharacterSelect_selected = tonumber(arg1) or 1;
        CharacterSelect_UpdateList();
    elseif ( event == "SELECT_LAST_CHARACTER" ) then
        CharacterSelect_selectLast = 1;
    end
end

function CharacterSelect_UpdateList()
    local count = GetNumCharacters();
    for i = 1, MAX_CHARACTERS_DISPLAYED do
        local button = getglobal("CharacterSelectCharacter" .. i);
        if ( i <= count ) then
            local name, race, class, level, zone = GetCharacterInfo(i);
            if ( i == CharacterSelect_selected ) then
                name = "> " .. (name or "") .. " <";
            end
            button:SetText(name or "");
            getglobal(button:GetName() .. "Info"):SetText(string.format(CHARACTER_INFO_FORMAT, level or 0, race or "", class or ""));
            button:Show();
        else
            button:Hide();
        end
    end
    if ( count == 0 ) then
        CharacterSelectEmpty:Show();
        CharacterSelectEnterWorld:Disable();
        CharacterSelectDelete:Disable();
    else
        CharacterSelectEmpty:Hide();
        CharacterSelectEnterWorld:Enable();
        CharacterSelectDelete:Enable();
    end
end

function CharacterSelect_OnUpdate()
    UpdateSelectionCustomizationScene();
end

function CharacterSelect_Select(index)
    SelectCharacter(index);
end

function CharacterSelect_EnterWorld()
    if ( GetNumCharacters() > 0 ) then
        EnterWorld();
    end
end

-- Deleting a character asks first, naming it; the answer deletes the one
-- selected when it was asked.
function CharacterSelect_Delete()
    if ( GetNumCharacters() > 0 ) then
        local index = CharacterSelect_selected;
        local name = GetCharacterInfo(index);
        local text = string.gsub(CONFIRM_DELETE_CHARACTER, "%%s", function() return name or ""; end);
        GlueConfirmDialog_Open(text, DELETE, function() DeleteCharacter(index); end);
    end
end

function CharacterSelect_Back()
    DisconnectFromServer();
    SetGlueScreen("login");
end

function CharacterSelect_OnKeyDown(key)
    if ( key == "ESCAPE" ) then
        CharacterSelect_Back();
    elseif ( key == "ENTER" ) then
        CharacterSelect_EnterWorld();
    elseif ( key == "UP" and CharacterSelect_selected > 1 ) then
        SelectCharacter(CharacterSelect_selected - 1);
    elseif ( key == "DOWN" and CharacterSelect_selected < GetNumCharacters() ) then
        SelectCharacter(CharacterSelect_selected + 1);
    end
end
