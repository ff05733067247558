-- The log-in screen. The account last used comes back filled in; the
-- password never stays in a box once it has been sent.

function AccountLogin_OnLoad()
    AccountLoginTitle:SetText(GAME_TITLE);
    AccountLoginAccountLabel:SetText(ACCOUNT_NAME);
    AccountLoginPasswordLabel:SetText(PASSWORD);
    AccountLoginLoginButton:SetText(LOGIN);
    AccountLoginQuitButton:SetText(QUIT);
    AccountLoginNoticeText:SetText(TOS_NOTICE);
    AccountLoginNoticeAccept:SetText(ACCEPT);
end

function AccountLogin_OnShow()
    AccountLoginRealmName:SetText(REALM_NAME .. ": " .. (GetServerName() or ""));
    local account = GetLastAccountName() or "";
    AccountLoginAccountEdit:SetText(account);
    AccountLoginPasswordEdit:SetText("");
    if ( not TOSAccepted() ) then
        AccountLoginNotice:Show();
    else
        AccountLogin_Focus();
    end
end

-- One of the two boxes always has the keys: the password's once an
-- account name is in, else the account name's.
function AccountLogin_Focus()
    if ( AccountLoginAccountEdit:GetText() ~= "" ) then
        AccountLoginPasswordEdit:SetFocus();
    else
        AccountLoginAccountEdit:SetFocus();
    end
end

function AccountLogin_AcceptNotice()
    AcceptTOS();
    AccountLoginNotice:Hide();
    AccountLoginAccountEdit:SetFocus();
end

-- An empty account name or password goes to the client too: its own
-- dialog asks for what is missing.
function AccountLogin_Login()
    local account = AccountLoginAccountEdit:GetText();
    local password = AccountLoginPasswordEdit:GetText();
    if ( account == "" ) then
        AccountLoginAccountEdit:SetFocus();
    end
    DefaultServerLogin(account, password);
    AccountLoginPasswordEdit:SetText("");
end

-- Escape does nothing here: a stray one must not end the client, which the
-- Quit button does, nor take the keys from the box that has them.
function AccountLogin_OnKeyDown(key)
    if ( key == "ENTER" ) then
        AccountLogin_Login();
    end
end
