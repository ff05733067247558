// Chat channels: the joined-channel list, zone channels that follow the
// player's zone, the server's channel notices and member lists, and the
// channel script functions.

#include <cstring>

#include <lua.hpp>

#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "dbcache/DBCache.h"
#include "gameui/chat/ChatInternal.h"
#include "net/NetClient.h"
#include "ui/FrameScript.h"

namespace {

// Keeps a list of channel slots in step with the server. Scripts and CGChat::ZoneUpdate add a slot
// in the joining state and send a request, and the server's notice, read by
// CGChat::OnChannelNotify, marks it joined or frees it. A slot's position plus one is its channel
// number, so slots are emptied and reused, not erased one by one. A slot that follows the zone can
// also be changing (renamed for a new zone) or suspended (not offered here). Chat lines run script
// events that may grow the list and move its storage, so code that shows a line copies what it
// needs first or looks the slot up again.
constexpr uint32_t kChannelNameBytes = 128;
constexpr uint32_t kNoticeStringBytes = 256;
// Longest line, without its terminator, that a member list or a channel list may build before it
// is sent and a new one begun.
constexpr uint32_t kListLineChars = 255;
// Room for the prefix character, up to 56 bytes of name and the terminator; a longer name is cut.
constexpr uint32_t kMemberEntryBytes = 58;
constexpr uint32_t kMemberRecordBytes = 9;  // u64 GUID, u8 flags

// The payload that follows the channel name in a notice. OnChannelNotify reads exactly these
// fields, so a wrong kind here would misread the rest of the message.
enum NOTICEFIELDS : uint8_t { NF_NONE, NF_PLAYER, NF_JOINED, NF_NAME, NF_MODE, NF_TWO_PLAYERS };

// How one notice code is handled: the payload to read, the token shown as the line's text, the
// chat type it is sent under, and whether it ends our membership and so frees the slot.
struct NOTICE {
    NOTICEFIELDS fields;
    const char* text;
    uint32_t type;
    bool frees;
};

// Indexed by the notice code from the server, so the order is part of the protocol: an entry
// inserted in the middle shifts the meaning of those after it. OnChannelNotify also tests codes 0,
// 1, 2, 3 and 12 by number. The entries that free a slot carry no player, so they never wait in
// the queue for a name, which would return before the slot is freed.
const NOTICE kNotices[] = {
    {NF_PLAYER, "", CHAT_MSG_CHANNEL_JOIN, false},
    {NF_PLAYER, "", CHAT_MSG_CHANNEL_LEAVE, false},
    {NF_JOINED, "YOU_JOINED", CHAT_MSG_CHANNEL_NOTICE, false},
    {NF_NONE, "YOU_LEFT", CHAT_MSG_CHANNEL_NOTICE, true},
    {NF_NONE, "WRONG_PASSWORD", CHAT_MSG_CHANNEL_NOTICE, true},
    {NF_NONE, "NOT_MEMBER", CHAT_MSG_CHANNEL_NOTICE, true},
    {NF_NONE, "NOT_MODERATOR", CHAT_MSG_CHANNEL_NOTICE, false},
    {NF_PLAYER, "PASSWORD_CHANGED", CHAT_MSG_CHANNEL_NOTICE_USER, false},
    {NF_PLAYER, "OWNER_CHANGED", CHAT_MSG_CHANNEL_NOTICE_USER, false},
    {NF_NAME, "PLAYER_NOT_FOUND", CHAT_MSG_CHANNEL_NOTICE_USER, false},
    {NF_NONE, "NOT_OWNER", CHAT_MSG_CHANNEL_NOTICE, false},
    {NF_NAME, "CHANNEL_OWNER", CHAT_MSG_CHANNEL_NOTICE_USER, false},
    {NF_MODE, "", CHAT_MSG_CHANNEL_NOTICE_USER, false},
    {NF_PLAYER, "ANNOUNCEMENTS_ON", CHAT_MSG_CHANNEL_NOTICE_USER, false},
    {NF_PLAYER, "ANNOUNCEMENTS_OFF", CHAT_MSG_CHANNEL_NOTICE_USER, false},
    {NF_PLAYER, "MODERATION_ON", CHAT_MSG_CHANNEL_NOTICE_USER, false},
    {NF_PLAYER, "MODERATION_OFF", CHAT_MSG_CHANNEL_NOTICE_USER, false},
    {NF_NONE, "MUTED", CHAT_MSG_CHANNEL_NOTICE, false},
    {NF_TWO_PLAYERS, "PLAYER_KICKED", CHAT_MSG_CHANNEL_NOTICE_USER, false},
    {NF_NONE, "BANNED", CHAT_MSG_CHANNEL_NOTICE, true},
    {NF_TWO_PLAYERS, "PLAYER_BANNED", CHAT_MSG_CHANNEL_NOTICE_USER, false},
    {NF_TWO_PLAYERS, "PLAYER_UNBANNED", CHAT_MSG_CHANNEL_NOTICE_USER, false},
    {NF_NAME, "PLAYER_NOT_BANNED", CHAT_MSG_CHANNEL_NOTICE_USER, false},
    {NF_PLAYER, "PLAYER_ALREADY_MEMBER", CHAT_MSG_CHANNEL_NOTICE_USER, false},
    {NF_PLAYER, "INVITE", CHAT_MSG_CHANNEL_NOTICE_USER, false},
    {NF_NONE, "INVITE_WRONG_FACTION", CHAT_MSG_CHANNEL_NOTICE_USER, false},
    {NF_NONE, "WRONG_FACTION", CHAT_MSG_CHANNEL_NOTICE_USER, true},
    {NF_NONE, "INVALID_NAME", CHAT_MSG_CHANNEL_NOTICE_USER, true},
    {NF_NONE, "NOT_MODERATED", CHAT_MSG_CHANNEL_NOTICE_USER, false},
};
constexpr uint32_t kNoticeCount = sizeof kNotices / sizeof kNotices[0];

// Finds a slot in whatever state, ignoring letter case; ChatFindJoinedChannel is the stricter
// search. A freed slot has its name emptied, so it no longer matches its old channel.
ChatChannel* FindChannel(const char* name) {
    for (ChatChannel& c : ChatState().channels) {
        if (QStrCmpI(c.name, name) == 0) {
            return &c;
        }
    }
    return nullptr;
}

const char* ZoneText() {
    const char* text = ChatHooks().zoneText != nullptr ? ChatHooks().zoneText() : nullptr;
    return text != nullptr ? text : "";
}

int32_t AreaID() { return ChatHooks().areaID != nullptr ? ChatHooks().areaID() : 0; }

/// The zone channel's server name in the current zone: its pattern filled
/// through the checked formatter.
void ZoneChannelName(const ChatChannelsRec& rec, char* out, uint32_t size) {
    QStrFormatText(out, size, rec.m_NamePattern.Get(), ZoneText());
}

// A record without bit 0x10 is offered everywhere. With that bit it needs an area whose own flags
// have bit 0x8, so a null area refuses it.
bool OfferedHere(const ChatChannelsRec& rec, const AreaTableRec* area) {
    return (rec.m_Flags & 0x10) == 0 || (area != nullptr && (area->m_Flags & 0x8) != 0);
}

// Writes the settings only when a script join or leave has raised the flag. It runs from the
// server's notices, after the slot has changed, so what is saved reflects the answer and not just
// the request.
void SaveIfAsked() {
    CHATSTATE& chat = ChatState();
    if (chat.saveChannels) {
        ChatSaveSettings();
    }
}

/// Shows one channel's pending members once all their names are known, in
/// lines of at most 255 characters.
void DisplayPendingUserList(ChatChannel& channel) {
    if (channel.pending.empty()) {
        return;
    }
    // One unknown name holds back the whole list. The members stay pending, and a later call tries
    // again from the start.
    for (const CHANNELMEMBER& m : channel.pending) {
        if (ChatCachedName(m.guid, false) == nullptr) {
            return;
        }
    }
    // Name, flags and members are taken out of the slot before a line is shown, because the line's
    // script event may move the list and leave `channel` dangling. Emptying the pending list first
    // also keeps the same members from being shown twice.
    char channelName[kChannelNameBytes];
    QStrCopy(channelName, channel.name, sizeof channelName);
    const std::vector<CHANNELMEMBER> members = std::move(channel.pending);
    channel.pending.clear();
    const uint8_t channelFlags = channel.flags;
    char line[kListLineChars + 1] = "";
    uint32_t length = 0;
    for (size_t i = 0; i < members.size(); ++i) {
        const CHANNELMEMBER& m = members[i];
        // The first match wins, so member flags 0x3 give '*' and not '@'. '#' marks a member
        // without bit 0x4, the bit OnChannelNotify reports as voice, and only when the channel's
        // own flags have 0x2.
        const char prefix = (m.flags & 0x1)                              ? '*'
                            : (m.flags & 0x2)                            ? '@'
                            : ((channelFlags & 0x2) && !(m.flags & 0x4)) ? '#'
                                                                         : ' ';
        char entry[kMemberEntryBytes];
        QStrPrintf(entry, sizeof entry, "%c%s", prefix, ChatCachedName(m.guid, false));
        const bool last = i + 1 == members.size();
        // The comma counts as part of the entry, so it can't overflow the line. With 250
        // characters in the line, a 5-character entry plus comma makes 256 and starts a new line,
        // while the same entry as the last one makes 255 and still fits.
        const uint32_t entryLength = QStrLen(entry) + (last ? 0 : 1);
        if (length + entryLength >= kListLineChars + 1 && length > 0) {
            CGChat::AddChatMessage(line, CHAT_MSG_CHANNEL_LIST, nullptr, 0, channelName, nullptr, nullptr);
            line[0] = '\0';
            length = 0;
        }
        QStrCopy(line + length, entry, sizeof line - length);
        length = QStrLen(line);
        if (!last) {
            QStrCopy(line + length, ",", sizeof line - length);
            length = QStrLen(line);
        }
    }
    if (length > 0) {
        CGChat::AddChatMessage(line, CHAT_MSG_CHANNEL_LIST, nullptr, 0, channelName, nullptr, nullptr);
    }
}

// Shared body of the commands that act on a named player in a channel. lua_isstring also accepts
// numbers, so the channel may be given by number or by name. When the argument names no joined
// slot by number, nothing is sent.
int ChannelPlayerCommand(lua_State* L, uint32_t id, const char* scriptName) {
    if (!lua_isstring(L, 1) || !lua_isstring(L, 2)) {
        FrameScript_DisplayError(L, "Usage: %s(\"channel\", \"name\")", scriptName);
    }
    const char* name = nullptr;
    if (ChatResolveChannelArg(lua_tostring(L, 1), &name)) {
        ChatSendStrings(id, name, lua_tostring(L, 2));
    }
    return 0;
}

// The same for commands that need only the channel.
int ChannelCommand(lua_State* L, uint32_t id, const char* scriptName) {
    if (!lua_isstring(L, 1)) {
        FrameScript_DisplayError(L, "Usage: %s(\"channel\")", scriptName);
    }
    const char* name = nullptr;
    if (ChatResolveChannelArg(lua_tostring(L, 1), &name)) {
        ChatSendStrings(id, name);
    }
    return 0;
}

}  // namespace

// Reserves a slot without telling the server; callers send the join request themselves. A name
// already in the list, in whatever state, is left untouched.
void CGChat::AddChannel(const char* name, uint32_t zoneChannel) {
    CHATSTATE& chat = ChatState();
    if (FindChannel(name) != nullptr) {
        return;
    }
    // The lowest free slot is taken first: with 1 and 3 in use and 2 freed, the new channel
    // becomes number 2. The list grows only when no slot is free.
    size_t slot = 0;
    while (slot < chat.channels.size() && chat.channels[slot].number != 0) {
        ++slot;
    }
    if (slot == chat.channels.size()) {
        chat.channels.emplace_back();
    }
    ChatChannel& c = chat.channels[slot];
    c.number = uint32_t(slot + 1);
    QStrCopy(c.name, name, sizeof c.name);
    c.zoneChannel = zoneChannel;
    c.state = CHANNEL_JOINING;
}

// Finds only channels the server has confirmed; joining, changing and suspended slots are passed
// over.
ChatChannel* ChatFindJoinedChannel(const char* name) {
    for (ChatChannel& c : ChatState().channels) {
        if (c.number != 0 && c.state == CHANNEL_JOINED && QStrCmpI(c.name, name) == 0) {
            return &c;
        }
    }
    return nullptr;
}

uint32_t ChatChannelNumber(const char* name) {
    const ChatChannel* c = name != nullptr ? ChatFindJoinedChannel(name) : nullptr;
    return c != nullptr ? c->number : 0;
}

// Turns a script's channel argument into a name. Text that reads as 0, such as an ordinary name,
// is passed through unchanged and need not be in the list. A number must be that of a joined slot:
// "3" looks at index 2 and fails if that slot is free or not joined. The result points into the
// argument or the slot, so copy it before anything that may change the list.
bool ChatResolveChannelArg(const char* arg, const char** name) {
    const int32_t n = QStrToInt(arg);
    if (n == 0) {
        *name = arg;
        return true;
    }
    std::vector<ChatChannel>& channels = ChatState().channels;
    if (n < 1 || size_t(n) > channels.size()) {
        return false;
    }
    const ChatChannel& c = channels[size_t(n - 1)];
    if (c.number != uint32_t(n) || c.state != CHANNEL_JOINED) {
        return false;
    }
    *name = c.name;
    return true;
}

// Drops the slots and their pending members without sending leave messages.
void ChatDestroyChannels() { ChatState().channels.clear(); }

// Goes by index and reads the size again each round, because showing a list can run scripts that
// add channels and would invalidate an iterator.
void ChatDisplayPendingUserLists() {
    std::vector<ChatChannel>& channels = ChatState().channels;
    for (size_t i = 0; i < channels.size(); ++i) {
        DisplayPendingUserList(channels[i]);
    }
}

/// Leaves and rejoins the zone channels under the new zone's names and joins
/// the wanted zone channels and the saved custom channels.
void CGChat::ZoneUpdate() {
    CHATSTATE& chat = ChatState();
    // Zone channel names are built from the zone text, so nothing is done until both the settings
    // and that text are there. The saved channels then stay waiting for a later call.
    if (!chat.loaded || ZoneText()[0] == '\0') {
        return;
    }
    chat.areaID = AreaID();
    const AreaTableRec* area = g_areaTableDB.GetRecord(chat.areaID);
    if (area == nullptr) {
        return;
    }
    // First pass: slots already held. Custom channels have zone id 0 and are skipped, since their
    // names don't depend on the zone.
    for (size_t i = 0; i < chat.channels.size(); ++i) {
        ChatChannel& c = chat.channels[i];
        const ChatChannelsRec* rec = g_chatChannelsDB.GetRecord(int32_t(c.zoneChannel));
        if (c.number == 0 || c.zoneChannel == 0 || rec == nullptr) {
            continue;
        }
        char name[kNoticeStringBytes];
        ZoneChannelName(*rec, name, sizeof name);
        // An unchanged name means there is nothing to do, except for a suspended slot: it may keep
        // the same name and still be offered again here.
        if (c.state != CHANNEL_SUSPENDED && QStrCmpI(c.name, name) == 0) {
            continue;
        }
        // Only a confirmed membership is left; a suspended slot has already sent its leave. The
        // message needs the old name, so it goes out before the rename below.
        if (c.state == CHANNEL_JOINED) {
            ChatSendStrings(CHATMSG_LEAVE_CHANNEL, c.name);
        }
        if (OfferedHere(*rec, area)) {
            // The state picks the text of the coming join notice: changing shows YOU_CHANGED,
            // joining shows YOU_JOINED. The slot takes the new name at once and keeps its number,
            // so the leave notice for the old name finds no slot and can't free this one.
            c.state = c.state == CHANNEL_SUSPENDED ? CHANNEL_JOINING : CHANNEL_CHANGING;
            QStrCopy(c.name, name, sizeof c.name);
            ChatSendStrings(CHATMSG_JOIN_CHANNEL, c.name, "");
        } else {
            // The old name is kept here on purpose: the leave notice must still find the slot to
            // show SUSPENDED and to leave it in place.
            c.state = CHANNEL_SUSPENDED;
        }
    }
    // Second pass: zone channels the player wants but holds no slot for. Bit id - 1 of the mask
    // stands for a record, so id 3 is 0x4; ids outside 1 to 32 have no bit, and the range test
    // also keeps the shift valid.
    for (int32_t r = 0; r < g_chatChannelsDB.GetNumRecords(); ++r) {
        const ChatChannelsRec* rec = g_chatChannelsDB.GetRecordByIndex(r);
        if (rec->m_ID < 1 || rec->m_ID > 32 || (chat.zoneChannelMask & (1u << (rec->m_ID - 1))) == 0) {
            continue;
        }
        // A freed slot keeps its zone id, so a channel the server refused
        // (not a member, banned, wrong password) is not asked for again at
        // every zone update.
        bool held = false;
        for (const ChatChannel& c : chat.channels) {
            held = held || c.zoneChannel == uint32_t(rec->m_ID);
        }
        char name[kNoticeStringBytes];
        ZoneChannelName(*rec, name, sizeof name);
        if (held || FindChannel(name) != nullptr) {
            continue;
        }
        CGChat::AddChannel(name, uint32_t(rec->m_ID));
        // A wanted channel not offered here still gets a slot, in the suspended state, so the
        // first pass of a later zone update can join it.
        if (OfferedHere(*rec, area)) {
            ChatSendStrings(CHATMSG_JOIN_CHANNEL, name, "");
        } else if (ChatChannel* c = FindChannel(name)) {
            c->state = CHANNEL_SUSPENDED;
        }
    }
    // The saved names are moved out before use, so they are joined once and not again at the next
    // zone change.
    const std::vector<std::string> saved = std::move(chat.savedChannels);
    chat.savedChannels.clear();
    for (const std::string& name : saved) {
        CGChat::AddChannel(name.c_str(), 0);
        ChatSendStrings(CHATMSG_JOIN_CHANNEL, name.c_str(), "");
    }
}

/// A channel notice from the server, shown as a chat line of the notice's
/// token; the notices that end a membership free the channel's slot.
int CGChat::OnChannelNotify(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint8_t code = 0;
    char channel[kChannelNameBytes];
    msg->Get(code);
    ChatGetString(msg, channel, sizeof channel);
    if (msg->IsOverrun()) {
        return 1;
    }
    // A code beyond the table is read as having no payload and is shown as a system line with
    // empty text.
    const NOTICE other = {NF_NONE, "", CHAT_MSG_SYSTEM, false};
    const NOTICE& notice = code < kNoticeCount ? kNotices[code] : other;
    uint64_t first = 0;
    uint64_t second = 0;
    char playerName[kNoticeStringBytes] = "";
    char noticeText[kNoticeStringBytes] = "";
    uint8_t oldFlags = 0;
    uint8_t newFlags = 0;
    switch (notice.fields) {
        case NF_PLAYER: msg->Get(first); break;
        case NF_TWO_PLAYERS: msg->Get(first).Get(second); break;
        case NF_NAME: ChatGetString(msg, playerName, sizeof playerName); break;
        case NF_MODE: msg->Get(first).Get(oldFlags).Get(newFlags); break;
        case NF_JOINED: {
            uint32_t unused = 0;
            msg->Get(unused);
            // The text after the number is optional; it is read only when bytes remain, so a
            // shorter message doesn't count as overrun.
            if (!msg->IsOverrun() && msg->Tell() < msg->Size()) {
                ChatGetString(msg, noticeText, sizeof noticeText);
            }
            break;
        }
        case NF_NONE: break;
    }
    // Checked again after the payload and before a slot is touched, so a truncated notice changes
    // nothing.
    if (msg->IsOverrun()) {
        return 1;
    }
    CHATSTATE& chat = ChatState();
    ChatChannel* slot = FindChannel(channel);
    const char* text = notice.text;
    // Must be read before the slot is marked joined below, which erases the changing state.
    if (code == 2 && slot != nullptr && slot->state == CHANNEL_CHANGING) {
        text = "YOU_CHANGED";
    }
    if (code == 3 && slot != nullptr && slot->state == CHANNEL_SUSPENDED) {
        text = "SUSPENDED";
    }
    // Other players' joins and leaves are shown only for channels we have joined ourselves.
    if ((code == 0 || code == 1) && ChatFindJoinedChannel(channel) == nullptr) {
        return 1;
    }
    // The server accepted our join. The matching slot becomes joined, and a zone channel is also
    // marked as wanted in the mask, so ZoneUpdate takes it up again if it has no slot.
    if (code == 2) {
        for (ChatChannel& c : chat.channels) {
            if (c.number != 0 && c.state != CHANNEL_JOINED && QStrCmpI(c.name, channel) == 0) {
                c.state = CHANNEL_JOINED;
                if (c.zoneChannel >= 1 && c.zoneChannel <= 32) {
                    chat.zoneChannelMask |= 1u << (c.zoneChannel - 1);
                }
                break;
            }
        }
        SaveIfAsked();
    }
    if (code == 12) {
        // The notice is about the member whose mode changed, who is seldom us.
        const char* name = ChatCachedName(first, true);
        if (name == nullptr) {
            return 1;
        }
        // Copied because up to two lines are shown, and the first one's script event may disturb
        // the cached name.
        char sender[NAMECACHE_NAME_BYTES];
        QStrCopy(sender, name, sizeof sender);
        // Shows a line only for a bit that flipped. Old flags 0x02 and new 0x04 give
        // UNSET_MODERATOR and then SET_VOICE; equal flags show nothing.
        const auto changed = [&](uint8_t bit, const char* set, const char* unset) {
            if (!(oldFlags & bit) && (newFlags & bit)) {
                CGChat::AddChatMessage(set, CHAT_MSG_CHANNEL_NOTICE_USER, sender, 0, channel, nullptr, nullptr);
            } else if ((oldFlags & bit) && !(newFlags & bit)) {
                CGChat::AddChatMessage(unset, CHAT_MSG_CHANNEL_NOTICE_USER, sender, 0, channel, nullptr, nullptr);
            }
        };
        changed(0x02, "SET_MODERATOR", "UNSET_MODERATOR");
        changed(0x04, "SET_VOICE", "UNSET_VOICE");
        return 1;
    }
    char firstName[NAMECACHE_NAME_BYTES] = "";
    char secondName[NAMECACHE_NAME_BYTES] = "";
    const char* sender = playerName[0] != '\0' ? playerName : nullptr;
    // The line needs each player's name it mentions. If one is missing, the notice goes to the
    // queue with its GUIDs and the text already chosen, since the slot's state may have changed by
    // the time it is shown.
    if (first != 0) {
        const char* a = ChatCachedName(first, true);
        const char* b = second != 0 ? ChatCachedName(second, true) : nullptr;
        if (a == nullptr || (second != 0 && b == nullptr)) {
            CGChat::QueueChatText(notice.type, first, text, 0, false, channel, second, nullptr);
            return 1;
        }
        QStrCopy(firstName, a, sizeof firstName);
        if (b != nullptr) {
            QStrCopy(secondName, b, sizeof secondName);
        }
        sender = firstName;
    }
    // The line's script event may join a channel and so move the channel
    // list's storage: `slot` is not read past this point.
    const bool suspended = slot != nullptr && slot->state == CHANNEL_SUSPENDED;
    slot = nullptr;
    CGChat::AddChatMessage(text, notice.type, sender, 0, channel, second != 0 ? secondName : nullptr, nullptr);
    // A leave that ZoneUpdate caused by suspending keeps its slot. Otherwise the slot is looked up
    // afresh and emptied in place: number 0 makes it reusable, and the other channels keep their
    // numbers.
    if (notice.frees && !(code == 3 && suspended)) {
        if (ChatChannel* c = FindChannel(channel)) {
            c->number = 0;
            c->name[0] = '\0';
            c->state = CHANNEL_JOINING;
        }
        SaveIfAsked();
    }
    // The text that came with the join notice is shown after the join line itself.
    if (code == 2 && noticeText[0] != '\0') {
        CGChat::AddChatMessage(noticeText, CHAT_MSG_CHANNEL_NOTICE, nullptr, 0, channel, nullptr, nullptr);
    }
    return 1;
}

/// A channel's member list: the members wait for their names, then show. The
/// member count is bounded by the records the message holds.
int CGChat::OnChannelList(void*, uint32_t, uint32_t, CDataStore* msg) {
    char channel[kChannelNameBytes];
    ChatGetString(msg, channel, sizeof channel);
    if (msg->IsOverrun()) {
        return 1;
    }
    CHATSTATE& chat = ChatState();
    // An index is used and not a pointer, as it stays meaningful when the list's storage moves. A
    // value equal to the size means the channel is unknown, and its list is ignored.
    size_t index = chat.channels.size();
    for (size_t i = 0; i < chat.channels.size(); ++i) {
        if (QStrCmpI(chat.channels[i].name, channel) == 0) {
            index = i;
            break;
        }
    }
    if (index == chat.channels.size()) {
        return 1;
    }
    uint8_t flags = 0;
    uint32_t count = 0;
    msg->Get(flags).Get(count);
    if (msg->IsOverrun()) {
        return 1;
    }
    // Whole records left in the message: 40 bytes hold 4 records of 9, so a claimed count of 1000
    // is cut to 4 and the loop below can't read past the end.
    const uint32_t room = (msg->Size() - msg->Tell()) / kMemberRecordBytes;
    if (count > room) {
        count = room;
    }
    chat.channels[index].flags = flags;
    for (uint32_t i = 0; i < count; ++i) {
        CHANNELMEMBER m;
        msg->Get(m.guid).Get(m.flags);
        chat.channels[index].pending.push_back(m);
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t guid = chat.channels[index].pending[chat.channels[index].pending.size() - count + i].guid;
        ChatCachedName(guid, true);
        if (index >= chat.channels.size()) {
            return 1;
        }
    }
    // Shows the list at once when the names are all known; otherwise the members stay pending for
    // ChatDisplayPendingUserLists.
    DisplayPendingUserList(chat.channels[index]);
    return 1;
}

// Takes a name, an optional password and an optional chat window number. Returns the zone channel
// id, which is 0 for a custom channel.
int Script_JoinChannelByName(lua_State* L) {
    if (!lua_isstring(L, 1)) {
        FrameScript_DisplayError(L, "Usage: JoinChannelByName(\"name\")");
    }
    char name[kNoticeStringBytes];
    QStrCopy(name, lua_tostring(L, 1), sizeof name);
    const char* password = lua_isstring(L, 2) ? lua_tostring(L, 2) : "";
    uint32_t zoneChannel = 0;
    // A zone channel's short name is replaced by its full name in the current zone and the
    // password is dropped. Without a zone text that name can't be built, so nothing is sent and
    // nothing returned.
    if (const ChatChannelsRec* rec = ChatFindChannelByShortName(lua_tostring(L, 1))) {
        if (ZoneText()[0] == '\0') {
            return 0;
        }
        zoneChannel = uint32_t(rec->m_ID);
        ZoneChannelName(*rec, name, sizeof name);
        password = "";
    }
    if (lua_isnumber(L, 3)) {
        const int32_t window = ChatScriptInteger(L, 3);
        // Script windows count from 1, the array from 0. The window stores a zone channel by its
        // short name, which stays the same from zone to zone, and the flag has the settings saved
        // once the server answers.
        if (window >= 1 && window <= int32_t(CHAT_WINDOWS)) {
            const ChatChannelsRec* rec = zoneChannel != 0 ? g_chatChannelsDB.GetRecord(int32_t(zoneChannel)) : nullptr;
            ChatWindowAddChannel(ChatState().windows[window - 1], rec != nullptr ? rec->m_ShortName.Get() : name,
                                 zoneChannel);
            ChatState().saveChannels = true;
        }
    }
    // The slot has to exist when the join notice arrives, because OnChannelNotify marks an
    // existing slot and doesn't create one. If the channel is already listed the slot is kept, but
    // the request is still sent.
    CGChat::AddChannel(name, zoneChannel);
    ChatSendStrings(CHATMSG_JOIN_CHANNEL, name, password);
    lua_pushnumber(L, zoneChannel);
    return 1;
}

int Script_LeaveChannelByName(lua_State* L) {
    if (!lua_isstring(L, 1)) {
        FrameScript_DisplayError(L, "Usage: LeaveChannelByName(\"name\")");
    }
    const char* resolved = nullptr;
    if (!ChatResolveChannelArg(lua_tostring(L, 1), &resolved)) {
        return 0;
    }
    // Copied, as the resolved name may point into the channel's slot.
    char name[kNoticeStringBytes];
    QStrCopy(name, resolved, sizeof name);
    char windowName[kNoticeStringBytes];
    QStrCopy(windowName, name, sizeof windowName);
    if (const ChatChannelsRec* rec = ChatFindChannelByShortName(name)) {
        if (ZoneText()[0] == '\0') {
            return 0;
        }
        ZoneChannelName(*rec, name, sizeof name);
        QStrCopy(windowName, rec->m_ShortName.Get(), sizeof windowName);
    }
    for (ChatWindowInfo& win : ChatState().windows) {
        ChatWindowRemoveChannel(win, windowName);
    }
    ChatSendStrings(CHATMSG_LEAVE_CHANNEL, name);
    CHATSTATE& chat = ChatState();
    // Clears the wanted bit, for example 0x4 for zone id 3, so ZoneUpdate doesn't take the channel
    // up again. The slot itself stays until the server's leave notice frees it.
    if (const ChatChannel* c = FindChannel(name)) {
        if (c->zoneChannel >= 1 && c->zoneChannel <= 32) {
            chat.zoneChannelMask &= ~(1u << (c->zoneChannel - 1));
        }
    }
    chat.saveChannels = true;
    return 0;
}

int Script_ListChannelByName(lua_State* L) {
    return ChannelCommand(L, CHATMSG_CHANNEL_LIST_REQUEST, "ListChannelByName");
}

// Shows the joined channels as "[1. name] [2. name] ", with a new line begun when the next entry
// would pass 255 characters.
int Script_ListChannels(lua_State*) {
    char line[kListLineChars + 1] = "";
    for (const ChatChannel& c : ChatState().channels) {
        if (c.number == 0 || c.state != CHANNEL_JOINED) {
            continue;
        }
        char entry[kListLineChars + 1];
        QStrPrintf(entry, sizeof entry, "[%d. %s] ", int32_t(c.number), c.name);
        if (QStrLen(line) + QStrLen(entry) > kListLineChars) {
            CGChat::AddChatMessage(line, CHAT_MSG_CHANNEL_LIST, nullptr, 0, nullptr, nullptr, nullptr);
            line[0] = '\0';
        }
        const uint32_t used = QStrLen(line);
        QStrCopy(line + used, entry, sizeof line - used);
    }
    CGChat::AddChatMessage(line, CHAT_MSG_CHANNEL_LIST, nullptr, 0, nullptr, nullptr, nullptr);
    return 0;
}

// Returns a number and a name for each joined channel, so two channels give four results. Zone
// channels give their short name here, unlike GetChannelName, which returns the slot's full name.
int Script_GetChannelList(lua_State* L) {
    int results = 0;
    for (const ChatChannel& c : ChatState().channels) {
        if (c.number == 0 || c.state != CHANNEL_JOINED) {
            continue;
        }
        // Lua guarantees only a limited number of free stack slots to a C function, so room is
        // asked for before each pair.
        lua_checkstack(L, 2);
        lua_pushnumber(L, c.number);
        const ChatChannelsRec* rec = c.zoneChannel != 0 ? g_chatChannelsDB.GetRecord(int32_t(c.zoneChannel)) : nullptr;
        lua_pushstring(L, rec != nullptr ? rec->m_ShortName.Get() : c.name);
        results += 2;
    }
    return results;
}

int Script_SetChannelPassword(lua_State* L) {
    if (!lua_isstring(L, 1) || !lua_isstring(L, 2)) {
        FrameScript_DisplayError(L, "Usage: SetChannelPassword(\"name\", \"password\")");
    }
    const char* name = nullptr;
    if (ChatResolveChannelArg(lua_tostring(L, 1), &name)) {
        ChatSendStrings(0x9C, name, lua_tostring(L, 2));
    }
    return 0;
}

// The two helpers differ in whether the command needs a player's name besides the channel; the
// message id alone tells the server which action is meant.
int Script_SetChannelOwner(lua_State* L) { return ChannelPlayerCommand(L, 0x9D, "SetChannelOwner"); }
int Script_DisplayChannelOwner(lua_State* L) { return ChannelCommand(L, 0x9E, "DisplayChannelOwner"); }
int Script_ChannelModerator(lua_State* L) { return ChannelPlayerCommand(L, 0x9F, "ChannelModerator"); }
int Script_ChannelUnmoderator(lua_State* L) { return ChannelPlayerCommand(L, 0xA0, "ChannelUnmoderator"); }
int Script_ChannelMute(lua_State* L) { return ChannelPlayerCommand(L, 0xA1, "ChannelMute"); }
int Script_ChannelUnmute(lua_State* L) { return ChannelPlayerCommand(L, 0xA2, "ChannelUnmute"); }
int Script_ChannelInvite(lua_State* L) { return ChannelPlayerCommand(L, 0xA3, "ChannelInvite"); }
int Script_ChannelKick(lua_State* L) { return ChannelPlayerCommand(L, 0xA4, "ChannelKick"); }
int Script_ChannelBan(lua_State* L) { return ChannelPlayerCommand(L, 0xA5, "ChannelBan"); }
int Script_ChannelUnban(lua_State* L) { return ChannelPlayerCommand(L, 0xA6, "ChannelUnban"); }
int Script_ChannelToggleAnnouncements(lua_State* L) { return ChannelCommand(L, 0xA7, "ChannelToggleAnnouncements"); }
int Script_ChannelModerate(lua_State* L) { return ChannelCommand(L, 0xA8, "ChannelModerate"); }

// Returns the number and full name of a joined channel, or 0 and nil. The exact Lua type decides
// the search, so the number 2 looks at slot 2 while the string "2" is sought as a name.
int Script_GetChannelName(lua_State* L) {
    const ChatChannel* found = nullptr;
    if (lua_type(L, 1) == LUA_TNUMBER) {
        // A number that is no integer in range reads as 0, which fails the lower bound below.
        const int32_t n = ChatScriptInteger(L, 1);
        const std::vector<ChatChannel>& channels = ChatState().channels;
        if (n >= 1 && size_t(n) <= channels.size() && channels[size_t(n - 1)].number == uint32_t(n) &&
            channels[size_t(n - 1)].state == CHANNEL_JOINED) {
            found = &channels[size_t(n - 1)];
        }
    } else if (lua_type(L, 1) == LUA_TSTRING) {
        found = ChatFindJoinedChannel(lua_tostring(L, 1));
    } else {
        FrameScript_DisplayError(L, "Usage: GetChannelName([channelIndex] or [channelName])");
    }
    if (found == nullptr) {
        lua_pushnumber(L, 0);
        lua_pushnil(L);
    } else {
        lua_pushnumber(L, found->number);
        lua_pushstring(L, found->name);
    }
    return 2;
}

// Returns the names of the zone channels offered in the current area, joined or not, and no
// results when the area is unknown.
int Script_EnumerateServerChannels(lua_State* L) {
    const AreaTableRec* area = g_areaTableDB.GetRecord(AreaID());
    if (area == nullptr) {
        return 0;
    }
    lua_checkstack(L, g_chatChannelsDB.GetNumRecords() + 1);
    int results = 0;
    for (int32_t r = 0; r < g_chatChannelsDB.GetNumRecords(); ++r) {
        const ChatChannelsRec* rec = g_chatChannelsDB.GetRecordByIndex(r);
        if (!OfferedHere(*rec, area)) {
            continue;
        }
        const char* shortName = rec->m_ShortName.Get();
        // A record without a short name gives its name pattern as it stands, without the zone text
        // filled in.
        lua_pushstring(L, shortName != nullptr && shortName[0] != '\0' ? shortName : rec->m_NamePattern.Get());
        ++results;
    }
    return results;
}
