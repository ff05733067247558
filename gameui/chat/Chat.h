#ifndef GAMEUI_CHAT_CHAT_H
#define GAMEUI_CHAT_CHAT_H

// The chat room of the game interface: every chat line's way to the scripts
// (its chat type's event), the chat log, the queue of lines that wait for a
// speaker's name or for the player to be in the world, languages, the chat
// wire messages and text emotes, chat channels and zone channels, and the
// friend, ignore and who lists. Everything runs on the main thread.
//
// Life order, called by the game interface: CGChat::InitializeGame at game
// start, CGChat::EnterWorld / CGChat::LeaveWorld around each stay in the world,
// CGChat::ShutdownGame at game end; ChatRegisterScriptFunctions and
// ChatUnregisterScriptFunctions with the game's script function loading.
// The same for the friend list (FriendList::Initialize, FriendList::Destroy,
// FriendList::RegisterScriptFunctions, FriendList::UnregisterScriptFunctions)
// and the guild roster (GuildInfo...).

#include <cstddef>
#include <cstdint>
#include <string>

class CGPlayer_C;
struct lua_State;
struct SpellRec;

// The chat types; the same numbers are the type codes of the chat wire messages.
enum SLASH_COMMAND_ID : uint32_t {
    CHAT_MSG_SAY = 0,
    CHAT_MSG_PARTY = 1,
    CHAT_MSG_GUILD = 2,
    CHAT_MSG_OFFICER = 3,
    CHAT_MSG_YELL = 4,
    CHAT_MSG_WHISPER = 5,
    CHAT_MSG_WHISPER_INFORM = 6,
    CHAT_MSG_EMOTE = 7,
    CHAT_MSG_TEXT_EMOTE = 8,
    CHAT_MSG_SYSTEM = 9,
    CHAT_MSG_MONSTER_SAY = 10,
    CHAT_MSG_MONSTER_YELL = 11,
    CHAT_MSG_MONSTER_EMOTE = 12,
    CHAT_MSG_CHANNEL = 13,
    CHAT_MSG_CHANNEL_JOIN = 14,
    CHAT_MSG_CHANNEL_LEAVE = 15,
    CHAT_MSG_CHANNEL_LIST = 16,
    CHAT_MSG_CHANNEL_NOTICE = 17,
    CHAT_MSG_CHANNEL_NOTICE_USER = 18,
    CHAT_MSG_AFK = 19,
    CHAT_MSG_DND = 20,
    CHAT_MSG_IGNORED = 21,
    CHAT_MSG_MONSTER_WHISPER = 26,
    NUM_SLASH_CMDS = 79,
};

// The script events chat signals, by their place in ChatEventNames: the 79
// chat type events first, then the list events.
enum CHATEVENT : uint32_t {
    CHATEVENT_LANGUAGE_LIST_CHANGED = NUM_SLASH_CMDS,
    CHATEVENT_FRIENDLIST_UPDATE,
    CHATEVENT_IGNORELIST_UPDATE,
    CHATEVENT_WHO_LIST_UPDATE,
    CHATEVENT_UPDATE_CHAT_COLOR,
    CHATEVENT_UPDATE_CHAT_WINDOWS,
    CHATEVENT_GUILD_ROSTER_SHOW,
    CHATEVENT_COUNT,
};

// Chat messages of the world server.
enum : uint32_t {
    CHATMSG_WHO = 0x62,
    CHATMSG_WHO_LIST = 0x63,
    CHATMSG_WHOIS = 0x64,
    CHATMSG_WHOIS_ANSWER = 0x65,
    CHATMSG_FRIEND_LIST_REQUEST = 0x66,
    CHATMSG_FRIEND_LIST = 0x67,
    CHATMSG_FRIEND_STATUS = 0x68,
    CHATMSG_ADD_FRIEND = 0x69,
    CHATMSG_REMOVE_FRIEND = 0x6A,
    CHATMSG_IGNORE_LIST = 0x6B,
    CHATMSG_ADD_IGNORE = 0x6C,
    CHATMSG_REMOVE_IGNORE = 0x6D,
    CHATMSG_SEND = 0x95,
    CHATMSG_RECEIVE = 0x96,
    CHATMSG_JOIN_CHANNEL = 0x97,
    CHATMSG_LEAVE_CHANNEL = 0x98,
    CHATMSG_CHANNEL_NOTIFY = 0x99,
    CHATMSG_CHANNEL_LIST_REQUEST = 0x9A,
    CHATMSG_CHANNEL_LIST = 0x9B,
    CHATMSG_TEXT_EMOTE_SEND = 0x102,
    CHATMSG_TEXT_EMOTE = 0x103,
    CHATMSG_REVERSE_WHOIS_ANSWER = 0x1FC,
    CHATMSG_IGNORED_WHISPER = 0x223,
    CHATMSG_ZONE_UNDER_ATTACK = 0x252,
};

// What chat asks of the rest of the game interface and of the active player.
// Every entry may be null: a null entry answers its stated default. The game
// interface fills the table when it starts (ChatSetHooks); the player entries
// default to the active player of the object manager.
struct CHATHOOKS {
    // A game error by number, with the player name its text may take (null: none).
    void (*displayError)(uint32_t error, const char* name) = nullptr;
    void (*triggerTutorial)(uint32_t tutorial) = nullptr;
    void (*flagTutorial)(uint32_t tutorial) = nullptr;
    // Whether the player is in a party (default no).
    bool (*inParty)() = nullptr;
    // The locked target (default none) and the nearest player in view of a name.
    uint64_t (*lockedTarget)() = nullptr;
    uint64_t (*closestPlayer)(const char* name) = nullptr;
    // The current zone's text (default none) and area id (default 0).
    const char* (*zoneText)() = nullptr;
    int32_t (*areaID)() = nullptr;

    // ---- the active player (defaults: the object manager's) ----
    // The active player's GUID, 0 without one.
    uint64_t (*activePlayer)() = nullptr;
    // The player's default language, and its skill in a language: false
    // when the player does not know it.
    int32_t (*defaultLanguage)() = nullptr;
    bool (*languageSkill)(int32_t language, int32_t* skill) = nullptr;
    bool (*isDeadOrGhost)() = nullptr;
    // Drunkenness 0 to 255 and the away and busy marks.
    uint32_t (*drunkenness)() = nullptr;
    bool (*isAway)() = nullptr;
    bool (*isBusy)() = nullptr;
    // The player's unit name (default: the name cache's).
    const char* (*playerName)() = nullptr;
    // Sends the text emote request for an emote id and target.
    void (*sendTextEmote)(int32_t emote, uint64_t target) = nullptr;
    // The player's guild id (0: none) and rank; false without a player.
    bool (*guildOf)(int32_t* guildId, uint32_t* rank) = nullptr;
    // A speaker's talk animation (0 to 4); default: the unit in view plays it.
    void (*talkEmote)(uint64_t speaker, uint32_t animation) = nullptr;
};

class CDataStore;

// The chat core: all static. The life order, adding lines, the queue of
// lines waiting for names or for the world, the chat wire messages,
// languages, channels and the chat settings file.
class CGChat {
public:
    //                  interface: life order
    static void InitializeGame();
    static void EnterWorld();
    static void LeaveWorld();
    static void ShutdownGame();
    // Signals LANGUAGE_LIST_CHANGED: a spell (a language) was learned.
    static void UpdateLanguages();
    // Asks the account data for the character's chat settings; the answer
    // sets the windows, colours and channels and runs the first zone
    // update. Called by the game interface's start, after InitializeGame.
    static void LoadChatSettings();
    // Profanity filtering of the lines shown from now on (the console
    // variable "profanityFilter" sets it whenever it changes).
    static void SetFilterChat(bool on);

    //                  interface: lines
    // The one way a line reaches the chat frames. A type of 79 or more is refused.
    static void AddChatMessage(const char* text, uint32_t type, const char* sender, uint32_t language,
                               const char* channel, const char* extra1, const char* extra2);
    // A text emote line (GAMEUIIMPORTS::addTextEmote and the vocal macros).
    static void AddTextEmoteMessage(uint64_t sender, int32_t emote, const char* target);
    // Renders a text spoken in a language for a listener of a skill; with
    // skipTags a run from '<' to '>' passes unchanged.
    static void TranslateMessage(uint32_t language, uint32_t skill, const char* text, char* buffer, uint32_t size,
                                 bool skipTags);
    // Joins and leaves the zone channels for the current zone and joins the
    // saved channels: after the settings are read, on a zone change, at the
    // end of a cinematic and when the player unit's flags change.
    static void ZoneUpdate();

    //                  the room's own: the queue, the handlers, channels
    static void QueueChatText(uint32_t type, uint64_t speaker, const char* text, uint32_t language, bool deferred,
                              const char* channel, uint64_t second, const char* tag, const char* creature = nullptr);
    static void GetPendingChatMessages();
    static void NameQueryCallback(int32_t id, const uint64_t& guid, void* userData, bool found);
    static void AddChannel(const char* name, uint32_t zoneChannel);
    static int OnMessageChat(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
    static int OnTextEmote(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
    static int OnZoneUnderAttack(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
    static int OnChannelNotify(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
    static int OnChannelList(void* param, uint32_t msgId, uint32_t time, CDataStore* msg);
};

// The friend, ignore and who lists: mirrors of what the server sends.
class FriendList {
public:
    //                  interface
    // Game world entry and exit (the handlers, the whois command, the lists).
    static void Initialize();
    static void Destroy();
    static void RegisterScriptFunctions();
    static void UnregisterScriptFunctions();
    static bool IsIgnored(uint64_t guid);
    // Parses a who filter and sends the query.
    static void SendWho(const char* filter);
};

// The guild roster: a mirror of the server's roster and its ranks.
class CGGuildInfo {
public:
    //                  interface
    // Game start and end: the roster handler and the roster's state.
    static void InitializeGame();
    static void ShutdownGame();
};

//                      interface: set-up
void ChatSetHooks(const CHATHOOKS* hooks);
const CHATHOOKS& ChatHooks();
void ChatRegisterScriptFunctions();
void ChatUnregisterScriptFunctions();
void GuildInfoRegisterScriptFunctions();
void GuildInfoUnregisterScriptFunctions();

//                      interface: events
// The names of the CHATEVENT events, CHATEVENT_COUNT of them.
const char* const* ChatEventNames();
// The game's event slot of every CHATEVENT (CHATEVENT_COUNT entries); null
// goes back to the slots 0 to CHATEVENT_COUNT - 1.
void ChatSetEventSlots(const uint32_t* slots);

//                      interface: lines from the objects, the chat log
// The object layer's form (GAMEUIIMPORTS::addChatMessage): the sender as a
// GUID whose name comes from the name cache (the line waits for it).
void ChatAddObjectMessage(const char* text, uint32_t chatType, uint64_t sender, uint32_t language, const char* channel);
// Whether the chat log is on (ChatFrameLog), and whether its file is open.
bool ChatLogEnabled();
bool ChatLogOpen();

//                      interface: the chat settings file
// The file's reader and writer on text (null text: there is no file).
void ChatReadSettings(const char* text, uint32_t length);
void ChatWriteSettings(std::string* out);

//                      interface: languages and text parsers
// Appends the replacement with the letter case of the spoken word, never
// longer than the spoken word.
void CopyWordCase(char* buffer, const char* spoken, const char* replacement, uint32_t size);
// Each parser writes a terminated result into the buffer and returns true
// when every token was replaced; a token that is not keeps its "$" or "%".
// Quest and creature speech to a player: $n $c $r $b and $g forms.
bool QuestParserParseText(const char* text, char* out, uint32_t size, uint64_t guid);
// A line the player sends: %t and %n become the locked target's name.
bool ChatParserParseText(const char* text, char* out, uint32_t size);
// Drunken speech, drunkenness 0 to 1.
bool InebriatedParseText(const char* text, char* out, uint32_t size, float drunkenness);
// A spell's description (or, with `auraText`, its aura description when it
// has one) with its "$" values: effect points, durations, radii, ranges,
// costs, tick times, values of other spells, the bind location and gender
// and plural forms. `pet` computes for the player's pet without the
// player's modifiers; a caster level of 0 asks the spell's own level; the
// point values are multiplied by `multiplier`; `baseValues` leaves the
// player's modifiers out of durations and points. False for a missing
// record or buffer.
bool SpellParserParseText(const SpellRec* spell, char* out, uint32_t size, bool pet, uint32_t casterLevel,
                          bool auraText, int32_t multiplier, bool baseValues);

//                      interface: channels and the guild
// A joined channel's number by name (0: none).
uint32_t ChatChannelNumber(const char* name);

//                      interface: script numbers and text steps
// A script number as an integer for the chat and tooltip functions: one
// that is no integer in range (NaN, beyond 2^31 - 1 either way) reads as
// 0, which is no index, no slot and no flag. The range leaves room for the
// "- 1" that turns a 1-based index into a slot.
int32_t ChatScriptInteger(lua_State* L, int index);
// Appends at most `count` bytes of `from`, cut at the buffer's end.
void TextParserAppendN(char* out, uint32_t size, const char* from, size_t count);

#endif
