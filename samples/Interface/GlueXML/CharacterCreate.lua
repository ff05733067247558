-- Character creation: the races and the classes a race may be, the sex,
-- five kinds of looks to cycle, and the name the character is made with.

MAX_CREATE_CHOICES = 8;
CUSTOMIZATION_KINDS = 5;
-- The row of the class list that is chosen. The client's selected class is
-- a class id (GetSelectedClass gives it + 1), not a row: the screen keeps
-- its own row and sets it again whenever the list changes, so the marked
-- row is the class the character is made with.
CharacterCreate_classIndex = 1;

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
    for kind = 1, CUSTOMIZATION_KINDS do
        getglobal("CharacterCreateLook" .. kind .. "Label"):SetText(getglobal("CHAR_CUSTOMIZATION" .. kind) or "");
    end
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
    CharacterCreate_classIndex = 1;
    CharacterCreate_ChooseClass();
    CharacterCreate_Update();
end

-- Sets the screen's class row on the client, the first row when the race's
-- list is shorter.
function CharacterCreate_ChooseClass()
    local count = table.getn({ GetClassesForRace() });
    if ( CharacterCreate_classIndex > count ) then
        CharacterCreate_classIndex = 1;
    end
    SetSelectedClass(CharacterCreate_classIndex);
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
    CharacterCreate_FillChoices("CharacterCreateClass", CharacterCreate_classIndex, GetClassesForRace());
    local sex = GetSelectedSex();
    CharacterCreateMale:SetText(sex == 1 and "> " .. MALE .. " <" or MALE);
    CharacterCreateFemale:SetText(sex == 2 and "> " .. FEMALE .. " <" or FEMALE);
    local race = GetNameForRace() or "";
    local class = ({ GetClassesForRace() })[CharacterCreate_classIndex] or "";
    CharacterCreateSummary:SetText(race .. " " .. class .. ", " .. (sex == 2 and FEMALE or MALE));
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
    CharacterCreate_ChooseClass();
    CharacterCreate_Update();
end

function CharacterCreate_SetClass(index)
    if ( index <= table.getn({ GetClassesForRace() }) ) then
        CharacterCreate_classIndex = index;
        SetSelectedClass(index);
    end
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
