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
    elseif ( account ~= "" ) then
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

function AccountLogin_Login()
    local account = AccountLoginAccountEdit:GetText();
    local password = AccountLoginPasswordEdit:GetText();
    if ( account == "" ) then
        AccountLoginAccountEdit:SetFocus();
        return;
    end
    DefaultServerLogin(account, password);
    AccountLoginPasswordEdit:SetText("");
end

function AccountLogin_OnKeyDown(key)
    if ( key == "ESCAPE" ) then
        QuitGame();
    elseif ( key == "ENTER" ) then
        AccountLogin_Login();
    end
end
