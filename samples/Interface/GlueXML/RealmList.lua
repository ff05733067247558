-- The realm list: each realm a button showing its name, the selected one
-- marked; choosing one moves the account there.

REALM_BUTTONS = 8;

function RealmList_OnLoad()
    RealmListTitle:SetText(REALM_LIST);
    RealmListCancel:SetText(CANCEL);
    this:RegisterEvent("OPEN_REALM_LIST");
end

function RealmList_OnEvent(event)
    if ( event == "OPEN_REALM_LIST" ) then
        RealmList:Show();
        RealmList_Update();
    end
end

function RealmList_Update()
    local count = GetNumRealms() or 0;
    for i = 1, REALM_BUTTONS do
        local button = getglobal("RealmListButton" .. i);
        if ( i <= count ) then
            local kind, name, population, down, selected = GetRealmInfo(i);
            if ( selected ) then
                name = "> " .. (name or "") .. " <";
            end
            button:SetText(name or "");
            button:Show();
        else
            button:Hide();
        end
    end
end

function RealmList_Choose(index)
    RealmList:Hide();
    ChangeRealm(index);
end

function RealmList_Cancel()
    RealmList:Hide();
    CancelRealmListQuery();
end
