-- The chat frame: said, whispered, emoted, channel and system lines in their
-- colours; the edit box sends a typed line as said, or as a whisper or emote
-- by its leading command, to a channel by its number ("/1"), joins and leaves
-- channels ("/join NAME PASSWORD", "/leave NAME"), or makes the text emote of
-- another leading word ("/wave"), and each line of a running macro goes the
-- same way.

ChatTypeColor = {
    SAY = { r = 1.0, g = 1.0, b = 1.0 },
    YELL = { r = 1.0, g = 0.25, b = 0.25 },
    WHISPER = { r = 1.0, g = 0.5, b = 1.0 },
    WHISPER_INFORM = { r = 1.0, g = 0.5, b = 1.0 },
    EMOTE = { r = 1.0, g = 0.5, b = 0.25 },
    TEXT_EMOTE = { r = 1.0, g = 0.5, b = 0.25 },
    MONSTER_SAY = { r = 1.0, g = 1.0, b = 0.6 },
    SYSTEM = { r = 1.0, g = 1.0, b = 0.0 },
    CHANNEL = { r = 1.0, g = 0.75, b = 0.75 },
    CHANNEL_JOIN = { r = 1.0, g = 0.75, b = 0.75 },
    CHANNEL_LEAVE = { r = 1.0, g = 0.75, b = 0.75 },
    CHANNEL_LIST = { r = 1.0, g = 0.75, b = 0.75 },
    CHANNEL_NOTICE = { r = 1.0, g = 0.75, b = 0.75 },
    CHANNEL_NOTICE_USER = { r = 1.0, g = 0.75, b = 0.75 },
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

-- The channel commands: each takes the rest of the typed line.
ChannelCommands = {
    ["/join"] = function(rest)
        local _, _, name, password = string.find(rest, "^(%S+)%s*(%S*)");
        if ( name ) then
            JoinChannelByName(name, password, 1);  -- the first (and only) chat window shows it
        end
    end,
    ["/leave"] = function(rest)
        local _, _, name = string.find(rest, "^(%S+)");
        if ( name ) then
            LeaveChannelByName(name);
        end
    end,
    ["/chatlist"] = function(rest)
        local _, _, name = string.find(rest, "^(%S+)");
        if ( name ) then
            ListChannelByName(name);
        else
            ListChannels();
        end
    end,
};
ChannelCommands["/chatleave"] = ChannelCommands["/leave"];
ChannelCommands["/chatwho"] = ChannelCommands["/chatlist"];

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
    this:RegisterEvent("CHAT_MSG_CHANNEL");
    this:RegisterEvent("CHAT_MSG_CHANNEL_JOIN");
    this:RegisterEvent("CHAT_MSG_CHANNEL_LEAVE");
    this:RegisterEvent("CHAT_MSG_CHANNEL_LIST");
    this:RegisterEvent("CHAT_MSG_CHANNEL_NOTICE");
    this:RegisterEvent("CHAT_MSG_CHANNEL_NOTICE_USER");
end

-- A channel's line as shown: "[1. Name] " before the sender's words, a
-- notice's token worded by its string ("CHAT_YOU_JOINED_NOTICE"); arg4 the
-- channel as numbered, arg2 and arg5 the players a notice names. Names
-- from the server go in as values, never as formats.
function ChatFrame_ChannelText(kind)
    local channel = "[" .. (arg4 or "") .. "] ";
    if ( not arg4 or arg4 == "" ) then
        -- The list of joined channels names no channel of its own.
        channel = "";
    end
    if ( kind == "CHANNEL" ) then
        return channel .. (arg2 or "") .. ": " .. (arg1 or "");
    elseif ( kind == "CHANNEL_LIST" ) then
        return channel .. (arg1 or "");
    end
    local token = (kind == "CHANNEL_JOIN" and "JOINED") or (kind == "CHANNEL_LEAVE" and "LEFT") or arg1 or "";
    local format = getglobal("CHAT_" .. token .. "_NOTICE");
    if ( not format ) then
        return channel .. token;
    end
    local values = { arg4 or "", arg2 or "", arg5 or "" };
    local n = 0;
    return (string.gsub(format, "%%s", function() n = n + 1; return values[n] or ""; end));
end

-- arg1 the text, arg2 the sender; a macro's line in arg1 of EXECUTE_CHAT_LINE.
function ChatFrame_OnEvent(event)
    if ( event == "EXECUTE_CHAT_LINE" ) then
        ChatEdit_ParseText(arg1);
        return;
    end
    local kind = string.sub(event, 10);
    local color = ChatTypeColor[kind] or ChatTypeColor.SYSTEM;
    if ( string.sub(kind, 1, 7) == "CHANNEL" ) then
        this:AddMessage(ChatFrame_ChannelText(kind), color.r, color.g, color.b);
        return;
    end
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
    if ( command and ChannelCommands[string.lower(command)] ) then
        ChannelCommands[string.lower(command)](rest);
        return true;
    end
    local number = command and string.find(command, "^/%d+$") and string.sub(command, 2);
    if ( number ) then
        -- Said in the channel of that number.
        if ( rest ~= "" ) then
            SendChatMessage(rest, "CHANNEL", nil, number);
            return true;
        end
        return;
    end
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
