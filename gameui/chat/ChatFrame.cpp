// The chat core: adding a line (its event and the chat log), the queue of
// lines waiting for names or for the world, the life order and the chat
// script function table.

#include <cstring>

#include <lua.hpp>

#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "dbcache/DBCache.h"
#include "events/Events.h"
#include "gameui/chat/ChatInternal.h"
#include "net/NetClient.h"
#include "objects/Objects.h"
#include "ui/FrameScript.h"

namespace {

constexpr uint32_t kTextBytes = 256;
constexpr uint32_t kChannelStringBytes = 138;
constexpr uint32_t kPrefixFormatChars = 31;
constexpr uint32_t kPrefixBytes = 112;
constexpr uint32_t kLogLineBytes = 352;
constexpr uint32_t kParsedBytes = 512;
constexpr uint32_t kTutorialWhisper = 16;
constexpr const char* kChatLogFolder = "Logs";
constexpr const char* kChatLogName = "Logs\\ZYNChatLog.txt";

CHATHOOKS s_hooks;

void WriteLog(uint32_t type, const char* sender, uint32_t language, const char* text) {
    CHATSTATE& chat = ChatState();
    if (chat.logEnabled == 0 || chat.log == nullptr) {
        return;
    }
    // The prefix template is interface text: it is filled only through the
    // checked formatter, and the line itself is written literally.
    char format[kPrefixFormatChars + 1];
    QStrCopy(format, ChatText(ChatLogPrefixKey(type)), sizeof format);
    char prefix[kPrefixBytes];
    if (type == CHAT_MSG_SYSTEM) {
        QStrCopy(prefix, format, sizeof prefix);
    } else {
        QStrFormatText(prefix, sizeof prefix, format, sender != nullptr ? sender : "");
    }
    if (language != 0 && ChatActivePlayer() != 0 && int32_t(language) != ChatDefaultLanguage()) {
        const char* name = ChatLanguageName(language);
        if (g_languagesDB.GetRecord(int32_t(language)) != nullptr) {
            char tag[32];
            QStrPrintf(tag, sizeof tag, "[%s] ", name);
            const uint32_t used = QStrLen(prefix);
            QStrCopy(prefix + used, tag, sizeof prefix - used);
        }
    }
    char line[kLogLineBytes];
    QStrPrintf(line, sizeof line, "%s%s", prefix, text);
    QLogWriteText(chat.log, line);
}

void CloseLog() {
    CHATSTATE& chat = ChatState();
    if (chat.log != nullptr) {
        QLogClose(chat.log);
        chat.log = nullptr;
    }
}

// The length of a text of at most `limit` bytes; 0 for null. Most lines
// have no channel and no creature: an empty text is told at its first byte.
uint32_t BoundedLength(const char* text, size_t limit) {
    return text != nullptr && text[0] != '\0' ? uint32_t(strnlen(text, limit)) : 0;
}

// Copies `count` bytes and a zero; returns the byte after the zero.
char* PutText(char* to, const char* from, uint32_t count) {
    if (count != 0) {
        std::memcpy(to, from, count);
    }
    to[count] = '\0';
    return to + count + 1;
}

bool IsMonsterType(uint32_t type) {
    return type == CHAT_MSG_MONSTER_SAY || type == CHAT_MSG_MONSTER_YELL || type == CHAT_MSG_MONSTER_EMOTE ||
           type == CHAT_MSG_MONSTER_WHISPER;
}

/// Shows a queued line whose names are known: a monster line under its
/// creature's name with its text parsed (the raw text when the parse
/// fails), any other line as it came: a player's words are never parsed.
void DeliverQueued(const PENDINGCHAT& line, const char* speakerName, const char* secondName) {
    if (IsMonsterType(line.type) && line.Creature() != nullptr) {
        char parsed[kParsedBytes];
        if (QuestParserParseText(line.Text(), parsed, sizeof parsed, line.speaker)) {
            CGChat::AddChatMessage(parsed, line.type, line.Creature(), line.language, line.Channel(), secondName,
                                   nullptr);
        } else {
            ChatAddLine(line.Text(), line.textLength, line.type, line.Creature(), line.language, line.Channel(),
                        secondName, nullptr);
        }
        return;
    }
    ChatAddLine(line.Text(), line.textLength, line.type, speakerName, line.language, line.Channel(), secondName,
                line.Tag());
}

int Script_ChatFrameLog(lua_State* L) {
    CHATSTATE& chat = ChatState();
    if (lua_isnumber(L, 1)) {
        chat.logEnabled = ChatScriptInteger(L, 1);
        CloseLog();
        if (chat.logEnabled != 0) {
            OsCreateDirectory(kChatLogFolder, 0);
            if (QLogCreate(kChatLogName, 0, &chat.log)) {
                ConsoleWrite("Chat logging enabled", DEFAULT_COLOR);
            } else {
                chat.log = nullptr;
                ConsoleWrite("Error creating chat log..logging disabled", DEFAULT_COLOR);
                chat.logEnabled = 0;
            }
        } else {
            ConsoleWrite("Chat logging disabled", DEFAULT_COLOR);
        }
    }
    if (chat.logEnabled != 0) {
        lua_pushnumber(L, 1);
    } else {
        lua_pushnil(L);
    }
    return 1;
}

struct SCRIPTROW {
    const char* name;
    lua_CFunction function;
};

// The chat script function table: these rows, the chat window rows, and
// EnumerateServerChannels last.
const SCRIPTROW kScriptFunctions[] = {
    {"SendChatMessage", Script_SendChatMessage},
    {"GetNumLaguages", Script_GetNumLanguages},
    {"GetLanguageByIndex", Script_GetLanguageByIndex},
    {"GetDefaultLanguage", Script_GetDefaultLanguage},
    {"DoEmote", Script_DoEmote},
    {"ChatFrameLog", Script_ChatFrameLog},
    {"JoinChannelByName", Script_JoinChannelByName},
    {"LeaveChannelByName", Script_LeaveChannelByName},
    {"ListChannelByName", Script_ListChannelByName},
    {"ListChannels", Script_ListChannels},
    {"GetChannelList", Script_GetChannelList},
    {"SetChannelPassword", Script_SetChannelPassword},
    {"SetChannelOwner", Script_SetChannelOwner},
    {"DisplayChannelOwner", Script_DisplayChannelOwner},
    {"GetChannelName", Script_GetChannelName},
    {"ChannelModerator", Script_ChannelModerator},
    {"ChannelUnmoderator", Script_ChannelUnmoderator},
    {"ChannelMute", Script_ChannelMute},
    {"ChannelUnmute", Script_ChannelUnmute},
    {"ChannelInvite", Script_ChannelInvite},
    {"ChannelKick", Script_ChannelKick},
    {"ChannelBan", Script_ChannelBan},
    {"ChannelUnban", Script_ChannelUnban},
    {"ChannelToggleAnnouncements", Script_ChannelToggleAnnouncements},
    {"ChannelModerate", Script_ChannelModerate},
};

}  // namespace

const CHATHOOKS& ChatHooks() { return s_hooks; }

void ChatSetHooks(const CHATHOOKS* hooks) { s_hooks = hooks != nullptr ? *hooks : CHATHOOKS{}; }

const char* ChatText(const char* key) {
    if (key == nullptr || key[0] == '\0' || !FrameScript_HasContext()) {
        return "";
    }
    const char* text = FrameScript_GetText(key, -1, FRAMESCRIPT_GENDER_NONE);
    return text != nullptr ? text : "";
}

const char* ChatLanguageName(uint32_t language) {
    const LanguagesRec* rec = g_languagesDB.GetRecord(int32_t(language));
    return rec != nullptr && rec->m_Name.Get() != nullptr ? rec->m_Name.Get() : "";
}

const char* ChatCachedName(uint64_t guid, bool query) {
    if (guid == 0) {
        return nullptr;
    }
    const NameCache* rec =
        query ? g_nameDBCache.GetRecord(guid, guid, CGChat::NameQueryCallback, nullptr) : g_nameDBCache.GetRecord(guid);
    return rec != nullptr ? rec->m_name : nullptr;
}

uint64_t ChatActivePlayer() {
    return s_hooks.activePlayer != nullptr ? s_hooks.activePlayer() : ClntObjMgrGetActivePlayer();
}

namespace {
CGPlayer_C* ActivePlayerObject() {
    const uint64_t guid = ClntObjMgrGetActivePlayer();
    CGObject_C* object = guid != 0 ? OBJECT_PTR(guid) : nullptr;
    return object != nullptr && object->IsA(TYPE_PLAYER) ? static_cast<CGPlayer_C*>(object) : nullptr;
}
}  // namespace

int32_t ChatDefaultLanguage() {
    if (s_hooks.defaultLanguage != nullptr) {
        return s_hooks.defaultLanguage();
    }
    const CGPlayer_C* player = ActivePlayerObject();
    return player != nullptr ? player->GetDefaultLanguage() : 0;
}

namespace {
// The player's away (0x02) and do-not-disturb (0x04) marks live in the first
// byte of its second bytes field.
bool ActivePlayerMarked(uint8_t mark) {
    const CGPlayer_C* player = ActivePlayerObject();
    return player != nullptr && (player->GetPlayerField(PLAYER_BYTES_2) & mark) != 0;
}
}  // namespace

bool ChatIsAway() { return s_hooks.isAway != nullptr ? s_hooks.isAway() : ActivePlayerMarked(0x02); }

bool ChatIsBusy() { return s_hooks.isBusy != nullptr ? s_hooks.isBusy() : ActivePlayerMarked(0x04); }

bool ChatLanguageSkill(int32_t language, int32_t* skill) {
    *skill = 0;
    if (s_hooks.languageSkill != nullptr) {
        return s_hooks.languageSkill(language, skill);
    }
    const CGPlayer_C* player = ActivePlayerObject();
    return player != nullptr && language >= 0 && player->GetLanguageSkill(uint32_t(language), skill) != 0;
}

/// Signals the line's event and writes the chat log. The text, the sender and
/// the channel are arguments only: none of them is ever a format.
void CGChat::AddChatMessage(const char* text, uint32_t type, const char* sender, uint32_t language, const char* channel,
                            const char* extra1, const char* extra2) {
    if (text == nullptr) {
        text = "";
    }
    ChatAddLine(text, uint32_t(std::strlen(text)), type, sender, language, channel, extra1, extra2);
}

void ChatAddLine(const char* text, uint32_t length, uint32_t type, const char* sender, uint32_t language,
                 const char* channel, const char* extra1, const char* extra2) {
    if (type >= NUM_SLASH_CMDS) {
        QOutputDebugString("Chat: a line of type %u was refused", type);
        return;
    }
    if (type == CHAT_MSG_EMOTE || type == CHAT_MSG_SYSTEM || type == CHAT_MSG_MONSTER_EMOTE) {
        language = 0;
    }
    char emoteUnknown[kTextBytes];
    if (type == CHAT_MSG_EMOTE && length == 0) {
        length = QStrCopy(emoteUnknown, ChatText("CHAT_EMOTE_UNKNOWN"), sizeof emoteUnknown);
        text = emoteUnknown;
    }
    char buffer[kTextBytes];
    if (language != 0 && sender != nullptr) {
        int32_t skill = 0;
        if (ChatActivePlayer() != 0) {
            ChatLanguageSkill(int32_t(language), &skill);
        }
        ChatTranslateText(language, skill < 0 ? 0 : uint32_t(skill), text, length, buffer, sizeof buffer, false);
    } else {
        const uint32_t kept = length < sizeof buffer ? length : uint32_t(sizeof buffer) - 1;
        std::memcpy(buffer, text, kept);
        buffer[kept] = '\0';
    }
    char channelString[kChannelStringBytes];
    channelString[0] = '\0';
    const ChatChannel* found = nullptr;
    if (channel != nullptr && channel[0] != '\0') {
        for (const ChatChannel& c : ChatState().channels) {
            if (QStrCmpI(c.name, channel) == 0) {
                found = &c;
                break;
            }
        }
        if (found != nullptr) {
            QStrPrintf(channelString, sizeof channelString, "%d. %s", int32_t(found->number), channel);
        } else {
            QStrCopy(channelString, channel, sizeof channelString);
        }
    }
    if (ChatState().filterChat) {
        ProfanityFilterLine(buffer);
    }
    if (type == CHAT_MSG_WHISPER && s_hooks.triggerTutorial != nullptr) {
        s_hooks.triggerTutorial(kTutorialWhisper);
    }
    ChatSignalLine(type, buffer, sender != nullptr ? sender : "", ChatLanguageName(language), channelString,
                   extra1 != nullptr ? extra1 : "", extra2 != nullptr ? extra2 : "",
                   found != nullptr ? int32_t(found->zoneChannel) : 0, found != nullptr ? int32_t(found->number) : 0,
                   found != nullptr ? found->name : "");
    WriteLog(type, sender, language, buffer);
}

/// A line from the objects: a sender GUID whose name the name cache gives;
/// the line waits for the name, and for the world while the player is out.
void ChatAddObjectMessage(const char* text, uint32_t chatType, uint64_t sender, uint32_t language,
                          const char* channel) {
    if (chatType >= NUM_SLASH_CMDS) {
        return;
    }
    const char* name = nullptr;
    if (sender != 0) {
        name = ChatCachedName(sender, true);
        if (name == nullptr) {
            CGChat::QueueChatText(chatType, sender, text, language, false, channel, 0, nullptr);
            return;
        }
    }
    if (ChatState().paused) {
        CGChat::QueueChatText(chatType, sender, text, language, true, channel, 0, nullptr);
        return;
    }
    CGChat::AddChatMessage(text, chatType, name, language, channel, nullptr, nullptr);
}

void CGChat::QueueChatText(uint32_t type, uint64_t speaker, const char* text, uint32_t language, bool deferred,
                           const char* channel, uint64_t second, const char* tag, const char* creature) {
    ChatQueueLine(type, speaker, text, text != nullptr ? uint32_t(std::strlen(text)) : 0, language, deferred, channel,
                  second, tag, creature);
}

void ChatQueueLine(uint32_t type, uint64_t speaker, const char* text, uint32_t length, uint32_t language,
                   bool deferred, const char* channel, uint64_t second, const char* tag, const char* creature) {
    CHATSTATE& chat = ChatState();
    if (chat.spareLines.empty()) {
        chat.spareLines.emplace_back();
    }
    chat.pending.splice(chat.pending.end(), chat.spareLines, chat.spareLines.begin());
    PENDINGCHAT& line = chat.pending.back();
    line.type = type;
    line.speaker = speaker;
    line.language = language;
    line.deferred = deferred;
    line.second = second;
    // The channel name keeps at most 127 bytes, the tag 4.
    line.textLength = text != nullptr ? length : 0;
    line.channelLength = BoundedLength(channel, 127);
    line.creatureLength = BoundedLength(creature, std::string::npos);
    const uint32_t bytes = line.TextsBytes();
    char* to = line.local;
    if (bytes > PENDINGCHAT::kLocalBytes) {
        if (bytes > line.heapBytes) {
            line.heap = std::make_unique_for_overwrite<char[]>(bytes);
            line.heapBytes = bytes;
        }
        to = line.heap.get();
    }
    to = PutText(to, text, line.textLength);
    to = PutText(to, channel, line.channelLength);
    PutText(to, creature, line.creatureLength);
    uint32_t tagLength = 0;
    for (; tag != nullptr && tagLength + 1 < sizeof line.tag && tag[tagLength] != '\0'; ++tagLength) {
        line.tag[tagLength] = tag[tagLength];
    }
    line.tag[tagLength] = '\0';
}

/// Shows the lines held while the player was out of the world, oldest first;
/// a line whose speaker's name is not known yet waits for it.
void CGChat::GetPendingChatMessages() {
    CHATSTATE& chat = ChatState();
    if (chat.paused) {
        return;
    }
    // The whole queue is taken out first: a handler of a line's event may
    // queue lines of its own (from the spare lines, never these), and what
    // is shown goes back to the spare lines in one piece at the end.
    std::list<PENDINGCHAT> batch;
    batch.splice(batch.end(), chat.pending);
    std::list<PENDINGCHAT> waiting;
    for (auto it = batch.begin(); it != batch.end();) {
        PENDINGCHAT& line = *it;
        const char* name = nullptr;
        if (line.deferred && line.speaker != 0 && line.creatureLength == 0) {
            name = ChatCachedName(line.speaker, true);
            if (name == nullptr) {
                line.deferred = false;
            }
        }
        if (!line.deferred) {
            waiting.splice(waiting.end(), batch, it++);
            continue;
        }
        line.deferred = false;
        ChatSpeakerAnimation(line.type, line.speaker, line.Text(), line.textLength);
        if (line.creatureLength != 0) {
            ChatAddLine(line.Text(), line.textLength, line.type, line.Creature(), line.language, line.Channel(),
                        nullptr, nullptr);
        } else {
            ChatAddLine(line.Text(), line.textLength, line.type, name, line.language, line.Channel(), nullptr,
                        line.Tag());
        }
        ++it;
    }
    // The lines still waiting keep their place ahead of any queued meanwhile.
    chat.pending.splice(chat.pending.begin(), waiting);
    chat.spareLines.splice(chat.spareLines.begin(), batch);
}

/// A name answer: the lines waiting for it are shown (or held for the world),
/// a failed query drops them, and the channel member lists are retried.
void CGChat::NameQueryCallback(int32_t, const uint64_t& answered, void*, bool) {
    const uint64_t guid = answered;
    CHATSTATE& chat = ChatState();
    for (auto it = chat.pending.begin(); it != chat.pending.end();) {
        if (it->deferred || (it->speaker != guid && it->second != guid)) {
            ++it;
            continue;
        }
        char speakerName[NAMECACHE_NAME_BYTES] = "";
        char secondName[NAMECACHE_NAME_BYTES] = "";
        const char* speaker = ChatCachedName(it->speaker, false);
        const char* second = it->second != 0 ? ChatCachedName(it->second, false) : nullptr;
        if (speaker != nullptr) {
            QStrCopy(speakerName, speaker, sizeof speakerName);
        }
        if (second != nullptr) {
            QStrCopy(secondName, second, sizeof secondName);
        }
        // A creature's line needs the addressed player's name only to parse
        // its text: when the name cannot be found it shows as it came.
        const bool speakerKnown = speaker != nullptr || it->creatureLength != 0;
        if (speakerKnown && (it->second == 0 || second != nullptr)) {
            // A line held for the world moves its speaker when it is shown.
            if (chat.paused) {
                it->deferred = true;
                ++it;
                continue;
            }
            ChatSpeakerAnimation(it->type, it->speaker, it->Text(), it->textLength);
            std::list<PENDINGCHAT> shown;
            shown.splice(shown.end(), chat.pending, it++);
            DeliverQueued(shown.front(), speaker != nullptr ? speakerName : nullptr,
                          second != nullptr ? secondName : nullptr);
            chat.spareLines.splice(chat.spareLines.begin(), shown);
            continue;
        }
        const bool speakerMissing = speaker == nullptr && it->speaker == guid;
        const bool secondMissing = it->second != 0 && second == nullptr && it->second == guid;
        if (speakerMissing || secondMissing) {
            it = chat.pending.erase(it);
        } else {
            ++it;
        }
    }
    ChatDisplayPendingUserLists();
}

namespace {
constexpr uint32_t kNoTalk = ~0u;

// The talk animation of a spoken line: a laugh word laughs, a yell yells, a
// question or an exclamation shows; kNoTalk for a party line that is no
// laugh.
// The laugh words are interface strings, loaded before the world is
// entered: the list is read from the script state on entering the world
// (and for a script state it was not read from), not for every line.
struct LAUGHWORDS {
    lua_State* context = nullptr;
    std::vector<std::string> words;
};
LAUGHWORDS s_laughWords;

void ReadLaughWords() {
    s_laughWords.words.clear();
    s_laughWords.context = FrameScript_HasContext() ? FrameScript_GetContext() : nullptr;
    for (int32_t n = 1; n < 1000 && s_laughWords.context != nullptr; ++n) {
        char key[32];
        QStrPrintf(key, sizeof key, "LAUGH_WORD%d", n);
        const char* word = ChatText(key);
        if (word[0] == '\0') {
            break;
        }
        s_laughWords.words.emplace_back(word);
    }
}

uint32_t TalkAnimation(uint32_t type, const char* text, uint32_t length) {
    if (FrameScript_HasContext() && s_laughWords.context != FrameScript_GetContext()) {
        ReadLaughWords();
    }
    if (FrameScript_HasContext()) {
        for (const std::string& word : s_laughWords.words) {
            if (QStrCmpI(word.c_str(), text) == 0) {
                return 4;
            }
        }
    }
    if (type == CHAT_MSG_PARTY) {
        return kNoTalk;
    }
    if (type == CHAT_MSG_YELL) {
        return 3;
    }
    const char last = length > 0 ? text[length - 1] : '\0';
    return last == '?' ? 1 : last == '!' ? 2 : 0;
}
}  // namespace

/// The speaker's talk animation for a spoken line. The speaker is found
/// first: a line whose speaker has no unit in view is not looked at.
void ChatSpeakerAnimation(uint32_t type, uint64_t speaker, const char* text, uint32_t length) {
    if ((type != CHAT_MSG_SAY && type != CHAT_MSG_PARTY && type != CHAT_MSG_YELL) || speaker == 0) {
        return;
    }
    CGUnit_C* unit = nullptr;
    if (s_hooks.talkEmote == nullptr) {
        CGObject_C* object = OBJECT_PTR(speaker);
        if (object == nullptr || !object->IsA(TYPE_UNIT)) {
            return;
        }
        unit = static_cast<CGUnit_C*>(object);
    }
    const uint32_t animation = TalkAnimation(type, text, length);
    if (animation == kNoTalk) {
        return;
    }
    if (unit == nullptr) {
        s_hooks.talkEmote(speaker, animation);
    } else {
        unit->RequestTalkEmote(animation);
    }
}

uint32_t ChatGetString(CDataStore* msg, char* text, uint32_t size) {
    text[0] = '\0';
    if (msg->IsOverrun()) {
        return 0;
    }
    if (!msg->IsReadOnly()) {
        // A store that may hold its bytes in windows: one byte at a time.
        uint32_t used = 0;
        for (;;) {
            uint8_t c = 0;
            msg->Get(c);
            if (msg->IsOverrun() || c == 0) {
                break;
            }
            if (used + 1 < size) {
                text[used++] = char(c);
            }
        }
        text[used] = '\0';
        return used;
    }
    // A read-only view holds the whole message in one run.
    const uint8_t* data = msg->Buffer() + msg->Tell();
    const uint32_t left = msg->Remaining();
    const void* end = std::memchr(data, 0, left);
    const void* consumed = nullptr;
    if (end == nullptr) {
        msg->GetDataInSitu(consumed, left + 1);  // no terminator: the read runs past the end
        return 0;
    }
    const uint32_t length = uint32_t(static_cast<const uint8_t*>(end) - data);
    const uint32_t kept = length < size ? length : size - 1;
    std::memcpy(text, data, kept);
    text[kept] = '\0';
    msg->GetDataInSitu(consumed, length + 1);
    return kept;
}

const char* ChatGetStringInPlace(CDataStore* msg, char* text, uint32_t size, uint32_t* length) {
    if (!msg->IsOverrun() && msg->IsReadOnly() && msg->Remaining() > 0 && size > 0) {
        const uint8_t* data = msg->Buffer() + msg->Tell();
        const uint32_t left = msg->Remaining();
        const void* end = std::memchr(data, 0, left < size ? left : size);
        if (end != nullptr) {
            const void* consumed = nullptr;
            *length = uint32_t(static_cast<const uint8_t*>(end) - data);
            msg->GetDataInSitu(consumed, *length + 1);
            return reinterpret_cast<const char*>(data);
        }
    }
    *length = ChatGetString(msg, text, size);
    return text;
}

void ChatSendStrings(uint32_t id, const char* first, const char* second) {
    CDataStore msg;
    msg.Put(id);
    msg.PutString(first != nullptr ? first : "");
    if (second != nullptr) {
        msg.PutString(second);
    }
    msg.Finalize();
    ClientServices_Send(&msg);
}

bool ChatLogEnabled() { return ChatState().logEnabled != 0; }
bool ChatLogOpen() { return ChatState().log != nullptr; }

int32_t ChatScriptInteger(lua_State* L, int index) {
    int64_t n = 0;
    return FrameScript_ToInteger(lua_tonumber(L, index), INT32_MIN + 1, INT32_MAX, &n) ? int32_t(n) : 0;
}

void CGChat::SetFilterChat(bool on) { ChatState().filterChat = on; }

void CGChat::UpdateLanguages() { ChatSignal(CHATEVENT_LANGUAGE_LIST_CHANGED); }

/// Game start: word lists, the filter switch, colours, the default zone
/// channels and the message handlers.
void CGChat::InitializeGame() {
    CHATSTATE& chat = ChatState();
    ChatBuildWordLists();
    const CVar* filter = CVar::LookupRegistered("profanityFilter");
    if (filter != nullptr && filter->GetInt() == 0) {
        chat.filterChat = false;
    }
    for (uint32_t i = 0; i < NUM_SLASH_CMDS; ++i) {
        QStrCopy(chat.colors[i].name, kChatTypes[i].name, sizeof chat.colors[i].name);
        chat.colors[i].r = kChatTypes[i].r;
        chat.colors[i].g = kChatTypes[i].g;
        chat.colors[i].b = kChatTypes[i].b;
    }
    chat.channelColors.clear();
    for (int32_t n = 1; n <= 10; ++n) {
        ChatColorInfo row = chat.colors[CHAT_MSG_CHANNEL];
        QStrPrintf(row.name, sizeof row.name, "CHANNEL%d", n);
        chat.channelColors.push_back(row);
    }
    ChatWindowsDefaults();
    chat.zoneChannelMask = 0;
    for (int32_t r = 0; r < g_chatChannelsDB.GetNumRecords(); ++r) {
        const ChatChannelsRec* rec = g_chatChannelsDB.GetRecordByIndex(r);
        if ((rec->m_Flags & 0x1) == 0) {
            continue;
        }
        // A default channel's id must be 1 to 31; any other row is left out.
        if (rec->m_ID < 1 || rec->m_ID > 31) {
            QOutputDebugString("Chat: default channel %d has no zone channel bit", rec->m_ID);
            continue;
        }
        chat.zoneChannelMask |= 1u << (rec->m_ID - 1);
        ChatWindowAddChannel(chat.windows[0], rec->m_ShortName.Get(), uint32_t(rec->m_ID));
    }
    chat.loaded = false;
    ChatRegisterMessageHandlers();
}

void CGChat::EnterWorld() {
    ReadLaughWords();
    ChatState().paused = false;
    CGChat::GetPendingChatMessages();
    ChatDeliverDeferredEmotes();
}

void CGChat::LeaveWorld() { ChatState().paused = true; }

/// Game end. The log closes and logging reads as off, so the switch and the
/// file agree until ChatFrameLog opens a log again.
void CGChat::ShutdownGame() {
    CHATSTATE& chat = ChatState();
    CloseLog();
    chat.logEnabled = 0;
    ChatClearWordLists();
    chat.pending.clear();
    chat.spareLines.clear();
    ChatDestroyChannels();
    chat.channelColors.clear();
    ChatWindowsClear();
    chat.savedChannels.clear();
    ChatClearMessageHandlers();
}

void ChatRegisterScriptFunctions() {
    FrameScript_RegisterFunctions(kScriptFunctions);
    FrameScript_RegisterFunctions(kChatWindowScripts);
    FrameScript_RegisterFunction("EnumerateServerChannels", Script_EnumerateServerChannels);
}

void ChatUnregisterScriptFunctions() {
    FrameScript_UnregisterFunctions(kScriptFunctions);
    FrameScript_UnregisterFunctions(kChatWindowScripts);
    FrameScript_UnregisterFunction("EnumerateServerChannels");
}
