// Fuzzes chat's world messages: chat lines, text emotes, zone attacks,
// channel notices and member lists, the friend, ignore and who lists, the
// whois answers and the name replies that release queued lines, as the
// dispatch hands them to their handlers. The input is a run of messages,
// each a table row (one byte: bit 7 also leaves or enters the world), a
// length (one byte) and that many body bytes. A script state with every
// chat event subscribed receives what is shown.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include <unistd.h>

#include "archive/Archive.h"
#include "base/Quarn.h"
#include "fuzz/FuzzFolder.h"
#include "db/ClientDB.h"
#include "dbcache/DBCache.h"
#include "fuzz/net/FuzzClient.h"
#include "gameui/chat/Chat.h"
#include "ui/FrameScript.h"

namespace {

const uint16_t kIds[] = {
    CHATMSG_RECEIVE,       CHATMSG_TEXT_EMOTE,  CHATMSG_ZONE_UNDER_ATTACK,    CHATMSG_CHANNEL_NOTIFY,
    CHATMSG_CHANNEL_LIST,  CHATMSG_WHO_LIST,    CHATMSG_WHOIS_ANSWER,         CHATMSG_FRIEND_LIST,
    CHATMSG_FRIEND_STATUS, CHATMSG_IGNORE_LIST, CHATMSG_REVERSE_WHOIS_ANSWER, DBCACHE_MSG_NAME_REPLY,
};
constexpr uint32_t kRows = sizeof kIds / sizeof kIds[0];

class Listener : public FrameScript_Object {
public:
    int LookupScriptMethod(lua_State*, const char*) override { return 0; }
};

void CacheName(uint64_t guid, const char* name) {
    NameCache rec{};
    rec.m_guid = guid;
    QStrCopy(rec.m_name, name, sizeof rec.m_name);
    rec.m_race = 1;
    g_nameDBCache.AddItem(rec, guid);
}

void Start() {
    // The file layer over an empty folder of the run's own.
    QFile::SetBasePath(FuzzFolder().c_str());
    QFile::RebuildHash();
    FrameScript_Initialize();
    // Interface texts that ask for more values than they are given.
    FrameScript_Execute(
        "CHAT_SAY_GET = '%s %s %d says: ' WHO_LIST_FORMAT = '%s %d %s %s %s %s %n' "
        "WHO_LIST_GUILD_FORMAT = '%s %d' ZONE_UNDER_ATTACK = '%s %s %d' UNKNOWN = 'Unknown' "
        "function GetText(key, gender, ordinal) return '%d results %s' end",
        "fuzz");
    FrameScript_CreateEvents(ChatEventNames(), CHATEVENT_COUNT);
    static Listener listener;
    FrameScript_Object::SetEventScript(listener.m_onEvent, "local a = arg1", "listener");
    for (uint32_t i = 0; i < CHATEVENT_COUNT; ++i) {
        listener.RegisterScriptEvent(ChatEventNames()[i]);
    }
    CHATHOOKS hooks;
    hooks.activePlayer = [] { return uint64_t(0x11); };
    hooks.zoneText = [] { return "Fernwold"; };
    hooks.playerName = [] { return "Tamsin"; };
    hooks.talkEmote = [](uint64_t, uint32_t) {};
    ChatSetHooks(&hooks);
    DBCache_RegisterHandlers();
    ChatRegisterScriptFunctions();
    std::atexit([] {
        FriendList::Destroy();
        CGChat::ShutdownGame();
        DBCache_ClearHandlers();
        listener.UnregisterAllScriptEvents();
        FrameScript_CreateEvents(nullptr, 0);
        FrameScript_Destroy();
        g_nameDBCache.Clear();
        QFile::Destroy();
        rmdir(FuzzFolder().c_str());
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ClientConnection* client = [] {
        ClientConnection* made = FuzzClientConnection();
        Start();
        return made;
    }();
    CGChat::InitializeGame();
    FriendList::Initialize();
    CGChat::EnterWorld();
    CacheName(0x11, "Tamsin");
    CacheName(0x12, "Orlen");
    FrameScript_Execute("JoinChannelByName('Lanterns') JoinChannelByName('Embers')", "fuzz");
    std::vector<uint8_t> message;
    size_t at = 0;
    while (at + 2 <= size) {
        const uint8_t row = data[at];
        uint32_t length = data[at + 1];
        at += 2;
        if (length > size - at) {
            length = uint32_t(size - at);
        }
        if (row & 0x80) {
            if (row & 0x40) {
                CGChat::EnterWorld();
            } else {
                CGChat::LeaveWorld();
            }
        }
        const uint16_t id = kIds[(row & 0x3F) % kRows];
        message.assign({uint8_t(id), uint8_t(id >> 8)});
        message.insert(message.end(), data + at, data + at + length);
        client->DispatchForTests(message.data(), uint32_t(message.size()));
        at += length;
    }
    CGChat::EnterWorld();
    CGChat::LeaveWorld();
    FriendList::Destroy();
    CGChat::ShutdownGame();
    g_nameDBCache.Clear();
    return 0;
}
