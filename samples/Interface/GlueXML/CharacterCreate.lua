-- Character creation: the races and the classes a race may be, the sex,
-- five kinds of looks to cycle, and the name the character is made with.

MAX_CREATE_CHOICES = 8;
CUSTOMIZATION_KINDS = 5;

function CharacterCreate_OnLoad()
    CharacterCreateTitle:SetText(CHARACTER_CREATE);
    CharacterCreateRaceLabel:SetText(RACE);
    CharacterCreateClassLabel:SetText(CLASS);
    CharacterCreateNameLabel:SetText(NAME);
    CharacterCreateMale:SetText(MALE);
    CharacterCreateFemale:SetText(FEMALE);
    CharacterCreateRandomize:SetText(RANDOMIZE);
    CharacterCreateCreate:SetText(CHARACTER_CREATE);
    CharacterCreateBack:SetText(BACK);
    -- The scene is in the frame before the first design is drawn.
    SetCharCustomizeFrame("CharacterCreateModel");
    SetCharCustomizeBackground("Sample\\Stand.mdx");
    CharacterCreateModel:SetCamera(0);
end

function CharacterCreate_OnShow()
    SetCharCustomizeFrame("CharacterCreateModel");
    ResetCharCustomize();
    SetCharCustomizeBackground("Sample\\Stand.mdx");
    CharacterCreateModel:SetCamera(0);
    CharacterCreateNameEdit:SetText("");
    CharacterCreateNameEdit:SetFocus();
    CharacterCreate_Update();
end

-- Fills a column of choice buttons with the names given, marking the chosen.
function CharacterCreate_FillChoices(prefix, chosen, ...)
    for i = 1, MAX_CREATE_CHOICES do
        local button = getglobal(prefix .. i);
        local name = arg[i];
        if ( name ) then
            if ( i == chosen ) then
                name = "> " .. name .. " <";
            end
            button:SetText(name);
            button:Show();
        else
            button:Hide();
        end
    end
end

function CharacterCreate_Update()
    CharacterCreate_FillChoices("CharacterCreateRace", GetSelectedRace(), GetAvailableRaces());
    CharacterCreate_FillChoices("CharacterCreateClass", GetSelectedClass(), GetClassesForRace());
    for kind = 1, CUSTOMIZATION_KINDS do
        if ( HasCharCustomization(kind) ) then
            getglobal("CharacterCreateLook" .. kind .. "Left"):Enable();
            getglobal("CharacterCreateLook" .. kind .. "Right"):Enable();
        else
            getglobal("CharacterCreateLook" .. kind .. "Left"):Disable();
            getglobal("CharacterCreateLook" .. kind .. "Right"):Disable();
        end
    end
end

function CharacterCreate_SetRace(index)
    SetSelectedRace(index);
    CharacterCreate_Update();
end

function CharacterCreate_SetClass(index)
    SetSelectedClass(index);
    CharacterCreate_Update();
end

function CharacterCreate_SetSex(sex)
    SetSelectedSex(sex);
    CharacterCreate_Update();
end

function CharacterCreate_Create()
    CreateCharacter(CharacterCreateNameEdit:GetText());
end

function CharacterCreate_OnKeyDown(key)
    if ( key == "ESCAPE" ) then
        SetGlueScreen("charselect");
    elseif ( key == "ENTER" ) then
        CharacterCreate_Create();
    end
end
