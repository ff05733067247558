-- The chat frame: said, whispered, emoted and system lines in their colours;
-- the edit box sends a typed line as said, or as a whisper or emote by its
-- leading command, or as the text emote of another leading word ("/wave"),
-- and each line of a running macro goes the same way.

ChatTypeColor = {
    SAY = { r = 1.0, g = 1.0, b = 1.0 },
    YELL = { r = 1.0, g = 0.25, b = 0.25 },
    WHISPER = { r = 1.0, g = 0.5, b = 1.0 },
    WHISPER_INFORM = { r = 1.0, g = 0.5, b = 1.0 },
    EMOTE = { r = 1.0, g = 0.5, b = 0.25 },
    TEXT_EMOTE = { r = 1.0, g = 0.5, b = 0.25 },
    MONSTER_SAY = { r = 1.0, g = 1.0, b = 0.6 },
    SYSTEM = { r = 1.0, g = 1.0, b = 0.0 },
};

-- The format of each kind of line; the sender's name fills it in.
ChatTypeFormat = {
    SAY = "CHAT_SAY_GET",
    YELL = "CHAT_YELL_GET",
    WHISPER = "CHAT_WHISPER_GET",
    WHISPER_INFORM = "CHAT_WHISPER_INFORM_GET",
    EMOTE = "CHAT_EMOTE_GET",
    MONSTER_SAY = "CHAT_MONSTER_SAY_GET",
};

-- A typed line's leading command and the chat type it sends as; a whisper's
-- first word is the one whispered to.
ChatCommands = {
    ["/s"] = "SAY", ["/say"] = "SAY",
    ["/y"] = "YELL", ["/yell"] = "YELL",
    ["/w"] = "WHISPER", ["/whisper"] = "WHISPER",
    ["/e"] = "EMOTE", ["/emote"] = "EMOTE", ["/me"] = "EMOTE",
};

function ChatFrame_OnLoad()
    DEFAULT_CHAT_FRAME = this;
    this:RegisterEvent("CHAT_MSG_SAY");
    this:RegisterEvent("CHAT_MSG_YELL");
    this:RegisterEvent("CHAT_MSG_WHISPER");
    this:RegisterEvent("CHAT_MSG_WHISPER_INFORM");
    this:RegisterEvent("CHAT_MSG_EMOTE");
    this:RegisterEvent("CHAT_MSG_TEXT_EMOTE");
    this:RegisterEvent("CHAT_MSG_SYSTEM");
    this:RegisterEvent("EXECUTE_CHAT_LINE");
    this:RegisterEvent("CHAT_MSG_MONSTER_SAY");
end

-- arg1 the text, arg2 the sender; a macro's line in arg1 of EXECUTE_CHAT_LINE.
function ChatFrame_OnEvent(event)
    if ( event == "EXECUTE_CHAT_LINE" ) then
        ChatEdit_ParseText(arg1);
        return;
    end
    local kind = string.sub(event, 10);
    local color = ChatTypeColor[kind] or ChatTypeColor.SYSTEM;
    local text = arg1 or "";
    local format = ChatTypeFormat[kind];
    if ( format and arg2 ) then
        -- The sender's name is the server's text: it goes in as a value,
        -- never as a format.
        text = string.gsub(getglobal(format), "%%s", function() return arg2; end) .. text;
    end
    this:AddMessage(text, color.r, color.g, color.b);
end

function ChatFrame_OpenChat(text)
    ChatFrameEditBox:Show();
    ChatFrameEditBox:SetText(text or "");
    ChatFrameEditBox:SetFocus();
end

function ChatEdit_Close(editBox)
    editBox:SetText("");
    editBox:ClearFocus();
    editBox:Hide();
end

-- Sends one line as typed; true when it was sent.
function ChatEdit_ParseText(line)
    local text = line or "";
    local kind = "SAY";
    local target = nil;
    local _, _, command, rest = string.find(text, "^(/%S+)%s*(.*)$");
    if ( command and ChatCommands[string.lower(command)] ) then
        kind = ChatCommands[string.lower(command)];
        text = rest;
        if ( kind == "WHISPER" ) then
            _, _, target, text = string.find(rest, "^(%S+)%s*(.*)$");
        end
    elseif ( command ) then
        -- Any other command is a text emote's name, its rest the target's.
        DoEmote(string.upper(string.sub(command, 2)), rest);
        return true;
    end
    if ( text and text ~= "" and (kind ~= "WHISPER" or target) ) then
        SendChatMessage(text, kind, nil, target);
        return true;
    end
end

function ChatEdit_SendText(editBox)
    if ( ChatEdit_ParseText(editBox:GetText()) ) then
        editBox:AddHistoryLine(editBox:GetText());
    end
    ChatEdit_Close(editBox);
end
