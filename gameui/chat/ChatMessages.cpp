// The chat wire messages: sending a line, receiving one, text emotes and the
// zone-under-attack notice.

#include <cstring>

#include <lua.hpp>

#include "base/Quarn.h"
#include "db/ClientDB.h"
#include "dbcache/DBCache.h"
#include "gameui/chat/ChatInternal.h"
#include "net/NetClient.h"
#include "objects/Objects.h"
#include "ui/FrameScript.h"

namespace {

constexpr uint32_t kCreatureBytes = 48;
constexpr uint32_t kChannelBytes = 128;
constexpr uint32_t kIncomingTextBytes = 512;
// Room for 255 bytes and the closing zero; longer text from a script is cut.
constexpr uint32_t kOutgoingTextBytes = 256;
constexpr uint32_t kEmoteTargetBytes = 128;
constexpr uint32_t kEmoteLineBytes = 256;
constexpr uint32_t kAttackLineBytes = 1024;
constexpr uint32_t kErrNotInGroup = 64;
constexpr uint32_t kErrChatWhileDead = 230;
constexpr uint32_t kTutorialChat = 22;
constexpr uint32_t kUnitFlagNoTalk = 0x20000000;

// Decides how OnMessageChat reads a message: these types carry a creature name ahead of the GUID,
// the others do not.
bool IsMonsterType(uint32_t type) {
    return type == CHAT_MSG_MONSTER_SAY || type == CHAT_MSG_MONSTER_YELL || type == CHAT_MSG_MONSTER_EMOTE ||
           type == CHAT_MSG_MONSTER_WHISPER;
}

const char* TagText(uint8_t tag) {
    switch (tag) {
        case 1: return "AFK";
        case 2: return "DND";
        case 3: return "GM";
        default: return "";
    }
}

/// The names a script may give as a chat type, with their types.
struct SENDTYPE {
    const char* name;
    uint32_t type;
};
// These are the only types a script can send. Names are compared without letter case, so "say"
// works, while "SYSTEM" ends in the unknown type error.
const SENDTYPE kSendTypes[] = {
    {"SAY", CHAT_MSG_SAY},   {"PARTY", CHAT_MSG_PARTY},     {"GUILD", CHAT_MSG_GUILD}, {"OFFICER", CHAT_MSG_OFFICER},
    {"YELL", CHAT_MSG_YELL}, {"WHISPER", CHAT_MSG_WHISPER}, {"EMOTE", CHAT_MSG_EMOTE}, {"CHANNEL", CHAT_MSG_CHANNEL},
    {"AFK", CHAT_MSG_AFK},   {"DND", CHAT_MSG_DND},
};

/// Checks the "|" escapes of an outgoing line: a doubled bar stays, a colour
/// must be closed (an unclosed one is cut off), any other escape is refused.
bool CheckEscapes(char* text) {
    char* p = text;
    while ((p = std::strchr(p, '|')) != nullptr) {
        if (p[1] == '|') {
            // Steps over both bars, or the second would be read as the start of another escape.
            p += 2;
        } else if (p[1] == 'c') {
            char* close = std::strstr(p + 2, "|r");
            if (close == nullptr) {
                *p = '\0';
                // Everything after the cut is gone, so nothing is left to check.
                return true;
            }
            // Goes on behind the closing mark; escapes inside the coloured part are not looked at.
            p = close + 2;
        } else {
            return false;
        }
    }
    return true;
}

bool IgnoredSender(uint64_t guid) { return guid != 0 && FriendList::IsIgnored(guid); }

// A unit whose flags forbid talking keeps still when its line arrives.
void SpeakerAnimationInView(uint32_t type, uint64_t speaker, const char* text, uint32_t length) {
    // When the talkEmote hook is set, the object lookup and the flag test are left out and the
    // line goes straight to ChatSpeakerAnimation.
    if (ChatHooks().talkEmote == nullptr) {
        CGObject_C* object = speaker != 0 ? OBJECT_PTR(speaker) : nullptr;
        // The type is tested before the cast, since a GUID can belong to an object that is not a
        // unit.
        if (object == nullptr || !object->IsA(TYPE_UNIT) ||
            (static_cast<CGUnit_C*>(object)->GetUnitField(UNIT_FIELD_FLAGS) & kUnitFlagNoTalk) != 0) {
            return;
        }
    }
    ChatSpeakerAnimation(type, speaker, text, length);
}

const char* PlayerName() {
    if (ChatHooks().playerName != nullptr) {
        return ChatHooks().playerName();
    }
    // Looks in the cache without asking for the name. The result is never null here, as
    // AddTextEmoteMessage hands it to strcmp.
    const char* name = ChatCachedName(ChatActivePlayer(), false);
    return name != nullptr ? name : "";
}

void TextEmoteNameQueryCallback(int32_t, const uint64_t& answered, void*, bool) {
    // A copy, so the GUID compared stays the same through the loop whatever becomes of the
    // referenced value.
    const uint64_t guid = answered;
    CHATSTATE& chat = ChatState();
    for (auto it = chat.pendingEmotes.begin(); it != chat.pendingEmotes.end();) {
        // Deferred emotes already had their name and wait for ChatDeliverDeferredEmotes; the
        // others wait for another sender's answer.
        if (it->deferred || it->sender != guid) {
            ++it;
            continue;
        }
        // The name has come but the chat is paused, so the emote changes from waiting for a name
        // to waiting for the world.
        if (ChatCachedName(guid, false) != nullptr && chat.paused) {
            it->deferred = true;
            ++it;
            continue;
        }
        // Copied and taken off the list before it is shown, so showing it does not rely on the
        // list entry. If the answer brought no name, the emote is dropped here.
        const PENDINGTEXTEMOTE emote = *it;
        it = chat.pendingEmotes.erase(it);
        if (ChatCachedName(guid, false) != nullptr) {
            CGChat::AddTextEmoteMessage(emote.sender, emote.emote, emote.target.c_str());
        }
    }
}

// The mask keeps the index within 0 to 15. A missing row and an empty wording both give null,
// which tells AddTextEmoteMessage to try its next variant.
const char* EmoteTextOf(const EmotesTextRec& rec, uint32_t variant) {
    const EmotesTextDataRec* data = g_emotesTextDataDB.GetRecord(rec.m_EmoteText[variant & 15u]);
    const char* text = data != nullptr ? data->m_Text.Get() : nullptr;
    return text != nullptr && text[0] != '\0' ? text : nullptr;
}

}  // namespace

void ChatRegisterMessageHandlers() {
    ClientServices_SetMessageHandler(CHATMSG_CHANNEL_NOTIFY, CGChat::OnChannelNotify, nullptr);
    ClientServices_SetMessageHandler(CHATMSG_CHANNEL_LIST, CGChat::OnChannelList, nullptr);
    ClientServices_SetMessageHandler(CHATMSG_RECEIVE, CGChat::OnMessageChat, nullptr);
    ClientServices_SetMessageHandler(CHATMSG_TEXT_EMOTE, CGChat::OnTextEmote, nullptr);
    ClientServices_SetMessageHandler(CHATMSG_ZONE_UNDER_ATTACK, CGChat::OnZoneUnderAttack, nullptr);
    ChatState().handlersSet = true;
}

void ChatClearMessageHandlers() {
    // Does nothing unless the handlers were registered, so a second call is harmless.
    if (!ChatState().handlersSet) {
        return;
    }
    for (uint32_t id : {CHATMSG_CHANNEL_NOTIFY, CHATMSG_CHANNEL_LIST, CHATMSG_RECEIVE, CHATMSG_TEXT_EMOTE,
                        CHATMSG_ZONE_UNDER_ATTACK}) {
        ClientServices_ClearMessageHandler(id);
    }
    ChatState().handlersSet = false;
}

/// A chat line from the server. A type that names no chat type, an ignored
/// speaker and a message with bytes after its end are dropped.
int CGChat::OnMessageChat(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint8_t type = 0;
    uint32_t language = 0;
    // The reads are chained and checked once afterwards; neither value is used before the overrun
    // test.
    msg->Get(type).Get(language);
    if (msg->IsOverrun() || type >= NUM_SLASH_CMDS) {
        return 1;
    }
    uint64_t guid = 0;
    char text[kIncomingTextBytes];
    const char* said = text;
    uint8_t tagByte = 0;
    const char* sender = nullptr;
    char channel[kChannelBytes];
    channel[0] = '\0';
    const char* tag = nullptr;
    if (IsMonsterType(type)) {
        char creature[kCreatureBytes];
        // A creature name longer than 47 bytes is cut, and the rest is skipped so that the GUID is
        // read from the right place.
        ChatGetString(msg, creature, sizeof creature);
        msg->Get(guid);
        ChatGetString(msg, text, sizeof text);
        msg->Get(tagByte);
        if (msg->IsOverrun() || IgnoredSender(guid)) {
            return 1;
        }
        // The text may name the addressed player: parsed against the name
        // cache. A text whose names are not known yet waits for them with
        // the creature's name; a text that still does not parse is shown
        // as it came.
        char parsed[kIncomingTextBytes];
        const char* shown = text;
        if (QuestParserParseText(text, parsed, sizeof parsed, guid)) {
            shown = parsed;
        } else if (guid != 0 && ChatCachedName(guid, true) == nullptr) {
            // Queued as it came and not deferred: the line still needs a name, and the text has
            // not been parsed.
            CGChat::QueueChatText(type, guid, text, language, false, nullptr, 0, nullptr, creature);
            return 1;
        }
        if (!msg->IsRead()) {
            return 1;
        }
        if (ChatState().paused) {
            // Queued as deferred, with the parsed text if there is one, because the line now waits
            // for the world alone.
            CGChat::QueueChatText(type, guid, shown, language, true, nullptr, 0, nullptr, creature);
            return 1;
        }
        CGChat::AddChatMessage(shown, type, creature, language, nullptr, nullptr, nullptr);
        return 1;
    }
    // Only channel lines carry a channel name, between the language and the GUID. For other types
    // the buffer stays empty, which later counts as no channel.
    if (type == CHAT_MSG_CHANNEL) {
        ChatGetString(msg, channel, sizeof channel);
    }
    msg->Get(guid);
    uint32_t length = 0;
    // The result may point into the message itself, so it must be used or copied before the
    // handler returns.
    said = ChatGetStringInPlace(msg, text, sizeof text, &length);
    msg->Get(tagByte);
    if (msg->IsOverrun()) {
        return 1;
    }
    tag = TagText(tagByte);
    if (IgnoredSender(guid)) {
        // A whisper from an ignored player is answered with a notice that carries the sender's
        // GUID; other ignored lines are dropped without a reply.
        if (type == CHAT_MSG_WHISPER) {
            CDataStore notice;
            notice.Put(uint32_t(CHATMSG_IGNORED_WHISPER)).Put(guid);
            notice.Finalize();
            ClientServices_Send(&notice);
        }
        return 1;
    }
    // A line with GUID 0 has no speaker to look up: it skips the name and the animation and is
    // shown with a null sender.
    if (guid != 0) {
        sender = ChatCachedName(guid, true);
        if (sender == nullptr) {
            // Not deferred, so the line waits for the name just requested.
            ChatQueueLine(type, guid, said, length, language, false, channel, 0, tag);
            return 1;
        }
        // Out of the world no unit is in view: a held line moves its
        // speaker once, when it is shown.
        if (!ChatState().paused) {
            SpeakerAnimationInView(type, guid, said, length);
        }
    }
    if (!msg->IsRead()) {
        return 1;
    }
    if (ChatState().paused) {
        // Deferred: no name is missing any more, and only the pause holds the line back.
        ChatQueueLine(type, guid, said, length, language, true, channel, 0, tag);
        return 1;
    }
    char senderName[NAMECACHE_NAME_BYTES];
    senderName[0] = '\0';
    if (sender != nullptr) {
        // Copied out of the name cache, so the name stays valid while the line is shown, whatever
        // happens to the cache entry.
        QStrCopy(senderName, sender, sizeof senderName);
    }
    ChatAddLine(said, length, type, sender != nullptr ? senderName : nullptr, language,
                channel[0] != '\0' ? channel : nullptr, nullptr, tag);
    return 1;
}

int Script_SendChatMessage(lua_State* L) {
    if (ChatActivePlayer() == 0) {
        return 0;
    }
    if (!lua_isstring(L, 1)) {
        FrameScript_DisplayError(L, "Usage: SendChatMessage(text [,type] [,language] [,targetPlayer])");
    }
    char text[kOutgoingTextBytes];
    QStrCopy(text, lua_tostring(L, 1), sizeof text);
    uint32_t type = CHAT_MSG_SAY;
    if (lua_isstring(L, 2)) {
        const char* name = lua_tostring(L, 2);
        bool known = false;
        for (const SENDTYPE& t : kSendTypes) {
            if (QStrCmpI(t.name, name) == 0) {
                type = t.type;
                known = true;
                break;
            }
        }
        if (!known) {
            FrameScript_DisplayError(L, "Unknown chat type");
        }
    }
    // An empty line is not sent, except for AFK and DND, where empty text has a meaning: it sets
    // the default message or clears the mark.
    if (text[0] == '\0' && type != CHAT_MSG_AFK && type != CHAT_MSG_DND) {
        return 0;
    }
    int32_t language = ChatDefaultLanguage();
    if (lua_isstring(L, 3)) {
        const char* name = lua_tostring(L, 3);
        const LanguagesRec* found = nullptr;
        for (int32_t r = 0; r < g_languagesDB.GetNumRecords() && found == nullptr; ++r) {
            const LanguagesRec* rec = g_languagesDB.GetRecordByIndex(r);
            if (rec->m_Name.Get() != nullptr && QStrCmpI(rec->m_Name.Get(), name) == 0) {
                found = rec;
            }
        }
        if (found == nullptr) {
            FrameScript_DisplayError(L, "Unknown language");
        }
        language = found->m_ID;
    }
    const char* target = lua_isstring(L, 4) ? lua_tostring(L, 4) : nullptr;
    const CHATHOOKS& hooks = ChatHooks();
    if (type == CHAT_MSG_WHISPER && (target == nullptr || target[0] == '\0')) {
        FrameScript_DisplayError(L, "Whisper message missing target player!");
    }
    // Without the inParty hook the player counts as not in a party, so the line is refused.
    if (type == CHAT_MSG_PARTY && !(hooks.inParty != nullptr && hooks.inParty())) {
        if (hooks.displayError != nullptr) {
            hooks.displayError(kErrNotInGroup, nullptr);
        }
        return 0;
    }
    if (type == CHAT_MSG_CHANNEL) {
        if (target == nullptr || target[0] == '\0') {
            FrameScript_DisplayError(L, "Channel send missing channel number");
        }
        const char* name = nullptr;
        // ChatResolveChannelArg would accept a name as well, so the number test comes first: "2"
        // selects joined slot 2, while a plain name converts to 0 and is refused.
        if (QStrToInt(target) == 0 || !ChatResolveChannelArg(target, &name)) {
            FrameScript_DisplayError(L, "Channel not found");
        }
        // From here the target is the channel's name, and that is what goes into the message.
        target = name;
    }
    if (type == CHAT_MSG_AFK || type == CHAT_MSG_DND) {
        const bool afk = type == CHAT_MSG_AFK;
        const bool marked = afk ? ChatIsAway() : ChatIsBusy();
        // Empty text on an unmarked player takes the default message and so sets the mark. On a
        // marked player it stays empty, which clears the mark.
        if (!marked && text[0] == '\0') {
            QStrCopy(text, ChatText(afk ? "DEFAULT_AFK_MESSAGE" : "DEFAULT_DND_MESSAGE"), sizeof text);
        }
        char notice[kOutgoingTextBytes];
        // Chosen after the default was filled in: text at this point means marked, no text means
        // cleared.
        QStrCopy(
            notice,
            ChatText(text[0] != '\0' ? (afk ? "MARKED_AFK" : "MARKED_DND") : (afk ? "CLEARED_AFK" : "CLEARED_DND")),
            sizeof notice);
        CGChat::AddChatMessage(notice, CHAT_MSG_SYSTEM, nullptr, 0, nullptr, nullptr, nullptr);
    }
    // A dead player or ghost can still send to party, guild, officers, a whisper target or a
    // channel; the remaining types stop here with an error.
    if (hooks.isDeadOrGhost != nullptr && hooks.isDeadOrGhost() && type != CHAT_MSG_PARTY && type != CHAT_MSG_GUILD &&
        type != CHAT_MSG_OFFICER && type != CHAT_MSG_WHISPER && type != CHAT_MSG_CHANNEL) {
        if (hooks.displayError != nullptr) {
            hooks.displayError(kErrChatWhileDead, nullptr);
        }
        return 0;
    }
    if (hooks.flagTutorial != nullptr) {
        hooks.flagTutorial(kTutorialChat);
    }
    char expanded[kOutgoingTextBytes];
    // The text is expanded first, then slurred, and its escapes are checked last, so the check
    // sees the very bytes that will be sent.
    ChatParserParseText(text, expanded, sizeof expanded);
    uint32_t drunk = hooks.drunkenness != nullptr ? hooks.drunkenness() : 0;
    if (drunk != 0) {
        // Limited to 100 so that the strength stays within 0 and 1: 35 gives 0.35, and 250 gives
        // 1.0.
        drunk = drunk > 100 ? 100 : drunk;
        // Reads expanded and writes back into text, so both branches leave the final line in text
        // for the check and the send.
        InebriatedParseText(expanded, text, sizeof text, float(drunk) / 100.0f);
    } else {
        QStrCopy(text, expanded, sizeof text);
    }
    if (!CheckEscapes(text)) {
        FrameScript_DisplayError(L, "Invalid escape code in chat message");
    }
    CDataStore msg;
    msg.Put(uint32_t(CHATMSG_SEND)).Put(type).Put(uint32_t(language));
    // The target string stands between the language and the text, and only for these two types.
    if (type == CHAT_MSG_WHISPER || type == CHAT_MSG_CHANNEL) {
        msg.PutString(target);
    }
    msg.PutString(text);
    msg.Finalize();
    ClientServices_Send(&msg);
    return 0;
}

int Script_DoEmote(lua_State* L) {
    if (!lua_isstring(L, 1)) {
        FrameScript_DisplayError(L, "Usage: DoEmote(\"emote\"[, \"target\"])");
    }
    const char* name = lua_tostring(L, 1);
    const EmotesTextRec* emote = nullptr;
    // Goes from the last row to the first, so when several rows share a name the last of them is
    // used.
    for (int32_t r = g_emotesTextDB.GetNumRecords() - 1; r >= 0 && emote == nullptr; --r) {
        const EmotesTextRec* rec = g_emotesTextDB.GetRecordByIndex(r);
        if (rec->m_Name != nullptr && QStrCmpI(rec->m_Name, name) == 0) {
            emote = rec;
        }
    }
    if (emote == nullptr) {
        return 0;
    }
    const CHATHOOKS& hooks = ChatHooks();
    uint64_t target = hooks.lockedTarget != nullptr ? hooks.lockedTarget() : 0;
    if (lua_isstring(L, 2) && lua_tostring(L, 2)[0] != '\0') {
        // A name given by the script replaces the locked target even when no such player is found;
        // the emote then goes out without a target.
        target = hooks.closestPlayer != nullptr ? hooks.closestPlayer(lua_tostring(L, 2)) : 0;
    }
    const uint64_t player = ChatActivePlayer();
    if (player == 0) {
        return 0;
    }
    // An emote aimed at oneself is sent as one without a target.
    if (target == player) {
        target = 0;
    }
    // The hook, when set, takes over the sending entirely, and the player object is not looked up.
    if (hooks.sendTextEmote != nullptr) {
        hooks.sendTextEmote(emote->m_ID, target);
        return 0;
    }
    CGObject_C* object = OBJECT_PTR(player);
    if (object != nullptr && object->IsA(TYPE_PLAYER)) {
        static_cast<CGPlayer_C*>(object)->SendTextEmote(emote, target);
    }
    return 0;
}

int CGChat::OnTextEmote(void*, uint32_t, uint32_t, CDataStore* msg) {
    uint64_t sender = 0;
    int32_t emote = 0;
    char target[kEmoteTargetBytes];
    msg->Get(sender).Get(emote);
    ChatGetString(msg, target, sizeof target);
    if (msg->IsOverrun()) {
        return 1;
    }
    CHATSTATE& chat = ChatState();
    // A miss registers the callback, which later finds the queued emote by its sender.
    const NameCache* name = g_nameDBCache.GetRecord(sender, sender, TextEmoteNameQueryCallback, nullptr);
    if (name != nullptr && !chat.paused) {
        CGChat::AddTextEmoteMessage(sender, emote, target);
        return 1;
    }
    // The last value is the deferred mark: a known name means the emote waits for the world, an
    // unknown one that it waits for TextEmoteNameQueryCallback.
    chat.pendingEmotes.push_back(PENDINGTEXTEMOTE{sender, emote, target, name != nullptr});
    return 1;
}

void ChatDeliverDeferredEmotes() {
    CHATSTATE& chat = ChatState();
    // The pause is tested before every entry, so if it sets in while emotes are being shown, the
    // rest stay queued. Entries still waiting for a name are passed over.
    for (auto it = chat.pendingEmotes.begin(); !chat.paused && it != chat.pendingEmotes.end();) {
        if (!it->deferred) {
            ++it;
            continue;
        }
        const PENDINGTEXTEMOTE emote = *it;
        it = chat.pendingEmotes.erase(it);
        if (ChatCachedName(emote.sender, false) != nullptr) {
            CGChat::AddTextEmoteMessage(emote.sender, emote.emote, emote.target.c_str());
        }
    }
}

/// Renders a text emote from the wording of its variant. The wordings are
/// data: they are filled only through the checked formatter.
void CGChat::AddTextEmoteMessage(uint64_t sender, int32_t emoteId, const char* target) {
    if (target == nullptr) {
        target = "";
    }
    const uint64_t player = ChatActivePlayer();
    const NameCache* senderRec = g_nameDBCache.GetRecord(sender);
    const EmotesTextRec* emote = g_emotesTextDB.GetRecord(emoteId);
    if (player == 0 || senderRec == nullptr || emote == nullptr) {
        return;
    }
    char senderName[NAMECACHE_NAME_BYTES];
    QStrCopy(senderName, senderRec->m_name, sizeof senderName);
    // The variant is a set of bits: 1 when the player is the target, 2 when the player is the
    // sender, 4 when there is no target, and 8 for a sender whose m_sex is 1.
    uint32_t v = 0;
    const bool senderIsMe = sender == player;
    bool targetIsMe = false;
    if (senderIsMe) {
        // The player's own emote does not get bit 1, even if the target name is the player's.
        v |= 2;
    } else if (std::strcmp(target, PlayerName()) == 0) {
        v |= 1;
        targetIsMe = true;
    }
    if (target[0] == '\0') {
        v |= 4;
    }
    const uint32_t f = senderRec->m_sex == 1 ? 8 : 0;
    // The fallback is the wording without a target. For an emote at the player from a sender with
    // m_sex 1, v is 1 and f is 8, so the variants tried are 9, 1, 12 and 4.
    const uint32_t fallback = (v | 4) & ~1u;
    const char* format = EmoteTextOf(*emote, v | f);
    if (format == nullptr) {
        format = EmoteTextOf(*emote, v);
    }
    if (format == nullptr) {
        format = EmoteTextOf(*emote, fallback | f);
    }
    if (format == nullptr) {
        format = EmoteTextOf(*emote, fallback);
    }
    if (format == nullptr) {
        return;
    }
    char line[kEmoteLineBytes];
    // The arguments follow the wording's point of view: the player's own emotes name just the
    // target, those aimed at the player just the sender, and the rest the sender and then the
    // target.
    if (senderIsMe) {
        QStrFormatText(line, sizeof line, format, target);
    } else if (targetIsMe) {
        QStrFormatText(line, sizeof line, format, senderName);
    } else {
        QStrFormatText(line, sizeof line, format, senderName, target);
    }
    ChatSignalLine(CHAT_MSG_TEXT_EMOTE, line, senderName, ChatLanguageName(0), "", "", "", 0, 0, "");
}

int CGChat::OnZoneUnderAttack(void*, uint32_t, uint32_t, CDataStore* msg) {
    int32_t areaId = 0;
    msg->Get(areaId);
    // A message that is too short gives a null area, so it leaves by the same exit as an unknown
    // area.
    const AreaTableRec* area = msg->IsOverrun() ? nullptr : g_areaTableDB.GetRecord(areaId);
    if (area == nullptr) {
        return 1;
    }
    char line[kAttackLineBytes];
    QStrFormatText(line, sizeof line, ChatText("ZONE_UNDER_ATTACK"), area->m_AreaName.Get());
    // Takes the parent when the area has one, and the area itself otherwise, for the comparison
    // with the player's areaID.
    const int32_t zone = area->m_ParentAreaID != 0 ? area->m_ParentAreaID : areaId;
    CHATSTATE& chat = ChatState();
    // Runs by index and tests the size each round, so the loop does not depend on iterators that a
    // change of the channel list would invalidate.
    for (size_t i = 0; i < chat.channels.size(); ++i) {
        const ChatChannel& c = chat.channels[i];
        if (c.number == 0 || c.state != CHANNEL_JOINED) {
            continue;
        }
        // A channel without a row in this table gets no notice.
        const ChatChannelsRec* rec = g_chatChannelsDB.GetRecord(int32_t(c.zoneChannel));
        if (rec == nullptr || (rec->m_Flags & 0x10000) == 0) {
            continue;
        }
        // Rows with this bit get the notice only when the attacked zone is the current areaID;
        // rows without it get it for any zone.
        if ((rec->m_Flags & 0x2) != 0 && zone != chat.areaID) {
            continue;
        }
        if (chat.paused) {
            // Queued once for each matching channel, with speaker 0 and deferred, so it waits for
            // the pause to end and not for a name.
            CGChat::QueueChatText(CHAT_MSG_CHANNEL, 0, line, 0, true, c.name, 0, nullptr);
        } else {
            char name[sizeof c.name];
            // A copy of the name, because c refers into the channel list, and AddChatMessage
            // should not depend on that entry staying in place.
            QStrCopy(name, c.name, sizeof name);
            CGChat::AddChatMessage(line, CHAT_MSG_CHANNEL, nullptr, 0, name, nullptr, nullptr);
        }
    }
    return 1;
}
