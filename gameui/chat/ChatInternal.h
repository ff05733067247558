#ifndef GAMEUI_CHAT_CHATINTERNAL_H
#define GAMEUI_CHAT_CHATINTERNAL_H

// The chat room's shared state and helpers; for gameui/chat/ alone.

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "gameui/chat/Chat.h"

struct HQLOG__;
struct lua_State;
class CDataStore;

// A line that waits for a name or for the player to enter the world. A
// monster line keeps its creature's name, so the queue delivers it as the
// creature's line. Its texts lie one after another, each ended by a zero
// (the text, the channel, the creature): in the line itself when they fit,
// else in a heap block that a reused line keeps for later long lines. A
// queued line costs one copy of its bytes, and no allocation once the
// queue has held a line as long.
struct PENDINGCHAT {
    static constexpr uint32_t kLocalBytes = 96;

    uint64_t speaker = 0;
    uint64_t second = 0;
    uint32_t type = 0;
    uint32_t language = 0;
    uint32_t textLength = 0;
    uint32_t channelLength = 0;
    uint32_t creatureLength = 0;  // a monster line's speaker; 0 otherwise
    uint32_t heapBytes = 0;
    bool deferred = false;
    char tag[5] = {};
    std::unique_ptr<char[]> heap;
    char local[kLocalBytes];

    uint32_t TextsBytes() const { return textLength + channelLength + creatureLength + 3; }
    const char* Texts() const { return TextsBytes() <= kLocalBytes ? local : heap.get(); }
    const char* Text() const { return Texts(); }
    // The channel, the creature and the tag: null when the line has none.
    const char* Channel() const { return channelLength != 0 ? Texts() + textLength + 1 : nullptr; }
    const char* Creature() const { return creatureLength != 0 ? Texts() + textLength + channelLength + 2 : nullptr; }
    const char* Tag() const { return tag[0] != '\0' ? tag : nullptr; }
};

struct PENDINGTEXTEMOTE {
    uint64_t sender = 0;
    int32_t emote = 0;
    std::string target;
    bool deferred = false;
};

struct CHANNELMEMBER {
    uint64_t guid = 0;
    uint8_t flags = 0;
};

enum CHANNEL_STATE : uint32_t {
    CHANNEL_JOINED = 0,
    CHANNEL_JOINING = 1,
    CHANNEL_CHANGING = 2,
    CHANNEL_SUSPENDED = 3,
};

struct ChatChannel {
    uint32_t number = 0;  // position counted from 1; 0: a free slot
    char name[128] = {};
    std::vector<CHANNELMEMBER> pending;
    uint8_t flags = 0;
    uint32_t zoneChannel = 0;
    uint32_t state = CHANNEL_JOINING;
};

struct ChatColorInfo {
    char name[64];
    uint8_t r, g, b;
};

constexpr uint32_t CHAT_WINDOWS = 10;
constexpr uint32_t CHAT_MESSAGE_GROUPS = 64;
constexpr uint32_t CHAT_WINDOW_CHANNEL_SLOTS = 10;
constexpr uint32_t CHAT_WINDOW_SCRIPTS = 16;

struct CHATWINDOWCHANNEL {
    bool used = false;
    std::string name;
    uint32_t zoneId = 0;  // the zone channel's id, 0 for a custom channel
};

struct ChatWindowInfo {
    char name[32] = {};
    uint8_t messages[CHAT_MESSAGE_GROUPS] = {};
    std::vector<CHATWINDOWCHANNEL> channels;  // free slots stay in place
    int32_t size = 0;
    uint8_t r = 0, g = 0, b = 0, a = 0;
    int32_t locked = 1;
    int32_t docked = 0;
    int32_t shown = 0;
};

struct CHATWINDOWSCRIPT {
    const char* name;
    int (*function)(lua_State* L);
};
extern const CHATWINDOWSCRIPT kChatWindowScripts[CHAT_WINDOW_SCRIPTS];


// The chat's statics, in one record.
struct CHATSTATE {
    bool paused = true;
    bool filterChat = true;
    HQLOG__* log = nullptr;
    int32_t logEnabled = 0;
    std::list<PENDINGCHAT> pending;
    // Nodes of delivered lines, reused by the queue with their strings'
    // room, so a busy channel does not allocate for every line it holds.
    std::list<PENDINGCHAT> spareLines;
    std::list<PENDINGTEXTEMOTE> pendingEmotes;
    std::vector<ChatChannel> channels;
    ChatColorInfo colors[NUM_SLASH_CMDS] = {};
    std::vector<ChatColorInfo> channelColors;
    ChatWindowInfo windows[CHAT_WINDOWS];
    int32_t fileVersion = 1;
    uint32_t zoneChannelMask = 0;
    std::vector<std::string> savedChannels;
    bool loaded = false;
    bool saveChannels = false;
    int32_t areaID = 0;
    bool handlersSet = false;
};

// Inline: every received line reaches it several times.
inline CHATSTATE& ChatState() {
    static CHATSTATE s_chat;
    return s_chat;
}

// The default chat type rows: name and colour.
struct CHATTYPEINFO {
    const char* name;
    uint8_t r, g, b;
};
extern const CHATTYPEINFO kChatTypes[NUM_SLASH_CMDS];
// The global string that formats a type's log prefix ("" for none).
const char* ChatLogPrefixKey(uint32_t type);

// Signals a chat line's event (its nine arguments), or a list event.
void ChatSignalLine(uint32_t event, const char* text, const char* sender, const char* language,
                    const char* channelString, const char* extra1, const char* extra2, int32_t zoneChannel,
                    int32_t number, const char* channelName);
void ChatSignal(uint32_t event);
void ChatSignalColor(const char* name, double r, double g, double b);

// A localised text by key; "" when the interface has none.
const char* ChatText(const char* key);
// The localised name of a language, "" when it has no record.
const char* ChatLanguageName(uint32_t language);

// A cached name of a player GUID, or null; a miss with `query` asks the
// name cache, whose answer comes to CGChat::NameQueryCallback.
const char* ChatCachedName(uint64_t guid, bool query);

// The talk animation of a spoken line (SAY, PARTY, YELL) for its speaker
// in view; the text's length is its own.
void ChatSpeakerAnimation(uint32_t type, uint64_t speaker, const char* text, uint32_t length);
// QueueChatText and AddChatMessage for a text whose length is known.
void ChatQueueLine(uint32_t type, uint64_t speaker, const char* text, uint32_t length, uint32_t language,
                   bool deferred, const char* channel, uint64_t second, const char* tag,
                   const char* creature = nullptr);
void ChatAddLine(const char* text, uint32_t length, uint32_t type, const char* sender, uint32_t language,
                 const char* channel, const char* extra1, const char* extra2);
// CGChat::TranslateMessage for a text whose length is known.
void ChatTranslateText(uint32_t language, uint32_t skill, const char* text, uint32_t textLength, char* buffer,
                       uint32_t size, bool skipTags);

// Reads a zero-terminated string, keeping at most size - 1 bytes; the
// remainder of a longer string is skipped. An unterminated string overruns.
// Returns the length of what was kept.
uint32_t ChatGetString(CDataStore* msg, char* text, uint32_t size);
// The same read, but a string of a read-only message that fits in size
// bytes is returned where it lies (valid while the message is); any other
// is copied into text, which is returned. The length of what is returned
// goes to *length.
const char* ChatGetStringInPlace(CDataStore* msg, char* text, uint32_t size, uint32_t* length);
// Sends a message of the id with the strings after it.
void ChatSendStrings(uint32_t id, const char* first, const char* second = nullptr);

// The active player's seams (hooks, else the object manager's).
uint64_t ChatActivePlayer();
int32_t ChatDefaultLanguage();
bool ChatLanguageSkill(int32_t language, int32_t* skill);
// The away and do-not-disturb marks.
bool ChatIsAway();
bool ChatIsBusy();

// Chat windows (ChatWindows.cpp).
void ChatWindowAddChannel(ChatWindowInfo& win, const char* name, uint32_t zoneId);
void ChatWindowRemoveChannel(ChatWindowInfo& win, const char* name);
void ChatWindowsDefaults();
void ChatWindowsClear();
// Writes the chat settings file (the pending-save flag is cleared first).
void ChatSaveSettings();

// What the other chat files offer one another.
void ChatBuildWordLists();
void ChatClearWordLists();
void ChatRegisterMessageHandlers();
void ChatClearMessageHandlers();
void ChatDestroyChannels();
void ChatDisplayPendingUserLists();
// The joined channel of a name (case-insensitive, state joined), or null.
ChatChannel* ChatFindJoinedChannel(const char* name);
// The channel a script argument names: a leading number n selects joined
// slot n; otherwise the name itself (out: the channel name). False when a
// number names no joined channel.
bool ChatResolveChannelArg(const char* arg, const char** name);

void ChatDeliverDeferredEmotes();

// The text parsers' shared steps (TextParsers.cpp; the append is in Chat.h).
// Gender or plural forms after the letter: "first:second;". Appends the
// chosen form without its trailing blanks and moves past the ";"; a text
// without the two marks inserts nothing and leaves the rest as it is.
void TextParserForms(const char*& p, bool second, char* out, uint32_t size);

// Script functions of the other files.
int Script_SendChatMessage(lua_State* L);
int Script_DoEmote(lua_State* L);
int Script_GetNumLanguages(lua_State* L);
int Script_GetLanguageByIndex(lua_State* L);
int Script_GetDefaultLanguage(lua_State* L);
int Script_JoinChannelByName(lua_State* L);
int Script_LeaveChannelByName(lua_State* L);
int Script_ListChannelByName(lua_State* L);
int Script_ListChannels(lua_State* L);
int Script_GetChannelList(lua_State* L);
int Script_SetChannelPassword(lua_State* L);
int Script_SetChannelOwner(lua_State* L);
int Script_DisplayChannelOwner(lua_State* L);
int Script_GetChannelName(lua_State* L);
int Script_ChannelModerator(lua_State* L);
int Script_ChannelUnmoderator(lua_State* L);
int Script_ChannelMute(lua_State* L);
int Script_ChannelUnmute(lua_State* L);
int Script_ChannelInvite(lua_State* L);
int Script_ChannelKick(lua_State* L);
int Script_ChannelBan(lua_State* L);
int Script_ChannelUnban(lua_State* L);
int Script_ChannelToggleAnnouncements(lua_State* L);
int Script_ChannelModerate(lua_State* L);
int Script_EnumerateServerChannels(lua_State* L);

// The display names the social lists show and sort by: null for an id
// without a row.
const char* SocialRaceName(int32_t id);
const char* SocialClassName(int32_t id);
const char* SocialZoneName(int32_t id);
// Names compared without letter case; a missing name sorts as equal.
int SocialCompareNames(const char* a, const char* b);

#endif
